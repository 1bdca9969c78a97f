// Naming and prioritising of renderer threads, and the render hooks.

#include "app/core/timing.hpp"

#include "app/core/paths.hpp"
#include "platform/thread.hpp"

namespace Vidra {

namespace {

// Set by an embedding host before set-up; nothing in this program does.
RenderHookInit renderHookInit = nullptr;
RenderHookDraw renderHookDraw = nullptr;
RenderHookDeinit renderHookDeinit = nullptr;

}  // namespace

int32_t threadPriorityValue(ThreadPriority level) {
    switch (level) {
    case ThreadPriority::Idle:
        return -15;
    case ThreadPriority::Lowest:
        return -2;
    case ThreadPriority::Low:
        return -1;
    case ThreadPriority::Normal:
        return 0;
    case ThreadPriority::High:
        return 1;
    case ThreadPriority::Highest:
        return 2;
    }
    return 0;
}

void setCurrentThreadName(const std::string& utf8Name) {
    try {
        // The name must be valid text, as the platform's wide description requires.
        (void)win32::Utf8ToUtf16(utf8Name);
    } catch (const std::exception&) {
        return;
    }
    platform::set_current_thread_name(utf8Name);
}

bool setCurrentThreadPriority(ThreadPriority level) {
    const int32_t priority = threadPriorityValue(level);
    if (priority >= 0) {
        return true;
    }
    return platform::lower_current_thread_priority(-priority);
}

RenderHookInit getRenderHookInit() { return renderHookInit; }
RenderHookDraw getRenderHookDraw() { return renderHookDraw; }
RenderHookDeinit getRenderHookDeinit() { return renderHookDeinit; }

}  // namespace Vidra
