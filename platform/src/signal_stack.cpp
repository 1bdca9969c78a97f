#include "platform/signal_stack.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

namespace platform {

namespace {

struct OwnedSignalStack {
    void* base = nullptr;
    stack_t previous{};
};

// Plain data: a thread-local object with a destructor would be registered
// through an allocation, and thread starts run this before they let their
// creator go on (a fork at that moment must not find an allocator lock held).
thread_local OwnedSignalStack t_signal_stack;

// Runs among the thread's key destructors; a sanitizer runtime ends its own
// thread state after them, and finds the stack it had set up back in place.
void release_signal_stack(void* owned) {
    auto* stack = static_cast<OwnedSignalStack*>(owned);
    if ((stack->previous.ss_flags & SS_DISABLE) != 0) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    } else {
        stack->previous.ss_flags = 0;
        sigaltstack(&stack->previous, nullptr);
    }
    munmap(stack->base, thread_signal_stack_size);
    stack->base = nullptr;
}

bool release_key(pthread_key_t* key) {
    static pthread_key_t made;
    static const bool ok = pthread_key_create(&made, release_signal_stack) == 0;
    *key = made;
    return ok;
}

}  // namespace

bool give_thread_signal_stack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0) return false;
    if ((current.ss_flags & SS_DISABLE) == 0 && current.ss_size >= thread_signal_stack_size) return true;
    pthread_key_t key;
    if (!release_key(&key)) return false;
    void* base = mmap(nullptr, thread_signal_stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return false;
    stack_t stack{};
    stack.ss_sp = base;
    stack.ss_size = thread_signal_stack_size;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(base, thread_signal_stack_size);
        return false;
    }
    t_signal_stack.base = base;
    t_signal_stack.previous = current;
    if (pthread_setspecific(key, &t_signal_stack) != 0) {
        release_signal_stack(&t_signal_stack);
        return false;
    }
    return true;
}

}  // namespace platform
