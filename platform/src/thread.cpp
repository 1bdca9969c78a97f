#include "platform/thread.hpp"

#include <pthread.h>

#include <string>

namespace platform {

void set_current_thread_name(std::string_view name) {
    // Linux allows 15 characters plus the terminator.
    std::string truncated(name.substr(0, 15));
    pthread_setname_np(pthread_self(), truncated.c_str());
}

void set_current_thread_priority(ThreadPriority) {
    // Raising priority needs privileges on Linux; the scheduler copes without.
}

}  // namespace platform
