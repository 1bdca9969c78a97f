// Host-thread names (truncated to the host's 15-byte limit, never refused)
// and thread ids.

#include <gtest/gtest.h>

#include <pthread.h>

#include <string>
#include <thread>

#include "platform/thread.hpp"
#include "platform/window.hpp"

namespace {

// Names a fresh thread and reads back what the host kept.
std::string name_seen_by_host(const std::string& name) {
    std::string seen;
    std::thread t([&] {
        // The name is set from inside the new thread, so the thread that runs the tests keeps its
        // own name. The 64-byte buffer is longer than any expected result, so a shortened name in
        // `seen` was cut when it was set and not when it was read back.
        platform::set_current_thread_name(name);
        char buf[64] = {};
        if (pthread_getname_np(pthread_self(), buf, sizeof buf) == 0) seen = buf;
        else seen = "<getname failed>";
    });
    t.join();
    return seen;
}

}  // namespace

TEST(PlatformThread, NamesAreTruncatedToFifteenBytes) {
    struct Case {
        std::string name;
        std::string kept;
    };
    // The third and fourth rows sit on either side of the limit: 15 bytes stay whole, 16 lose the
    // last one.
    const Case cases[] = {
        {"VI", "VI"},
        {"", ""},
        {"exactly15bytes!", "exactly15bytes!"},
        {"sixteen bytes!!!", "sixteen bytes!!"},
        {"Game Thread 0x80123456 (main)", "Game Thread 0x8"},
    };
    for (const Case& c : cases) EXPECT_EQ(name_seen_by_host(c.name), c.kept) << "name \"" << c.name << "\"";
}

TEST(PlatformThread, ThreadIdsDifferPerThreadAndStayPut) {
    const uint32_t main_id = platform::current_thread_id();
    EXPECT_EQ(platform::current_thread_id(), main_id);
    uint32_t other = 0;
    std::thread t([&] { other = platform::current_thread_id(); });
    t.join();
    // `other` starts at 0, so this also fails if the thread never stored an id.
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, main_id);
}
