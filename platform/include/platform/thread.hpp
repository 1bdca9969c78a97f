#pragma once
// Host-thread naming and priorities.

#include <string_view>

namespace platform {

// Names the calling thread. Names longer than the host limit are truncated.
void set_current_thread_name(std::string_view name);

// Requests a scheduling hint for the calling thread; a no-op where the host
// does not allow it without privileges.
enum class ThreadPriority { Low, Normal, High, Critical };
void set_current_thread_priority(ThreadPriority priority);

// Raises the calling thread's nice value to `nice` (1 to 19) when it is below
// that; lowering a thread's priority needs no privilege. False when the host
// refused.
bool lower_current_thread_priority(int nice);

}  // namespace platform
