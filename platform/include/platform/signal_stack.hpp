#pragma once
// An alternate signal stack for the calling thread, so that a fatal-signal
// handler installed with SA_ONSTACK (the crash reporter) still runs when the
// thread's own stack has overflowed.

#include <cstddef>

namespace platform {

// Room for the crash reporter's handler: its stack walk, symbol lookups and
// formatted lines.
inline constexpr std::size_t thread_signal_stack_size = 256 * 1024;

// Gives the calling thread an alternate signal stack of at least
// thread_signal_stack_size bytes. A thread that has one that large already
// keeps it; a smaller one (a sanitizer runtime's) is put back when the
// thread ends, and the stack given here is freed then. False when the host
// refused the memory or the stack.
bool give_thread_signal_stack();

}  // namespace platform
