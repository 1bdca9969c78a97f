#include "platform/thread.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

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

bool lower_current_thread_priority(int nice) {
    // On Linux the nice value of a thread id is the thread's own.
    const id_t thread = id_t(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (current == -1 && errno != 0) {
        return false;
    }
    if (current >= nice) {
        return true;
    }
    return setpriority(PRIO_PROCESS, thread, nice) == 0;
}

}  // namespace platform
