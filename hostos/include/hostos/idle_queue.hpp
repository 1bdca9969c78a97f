#pragma once
// The queue that host threads wait on with a timeout. Such a thread wakes on
// every timeout to check the exit flag or a deadline; spinning before each
// of those waits would burn a core's time for nothing, so its semaphore parks
// at once.

#include <blockingconcurrentqueue.h>

namespace hostos {

struct IdleWaitTraits : moodycamel::ConcurrentQueueDefaultTraits {
    static const int MAX_SEMA_SPINS = 0;
};

template <typename T>
using IdleWaitQueue = moodycamel::BlockingConcurrentQueue<T, IdleWaitTraits>;

}  // namespace hostos
