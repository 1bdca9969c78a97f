// A thread's own alternate signal stack: given when it has none or a small
// one, kept when it has one as large, freed when the thread ends.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/signal_stack.hpp"

namespace {

struct Seen {
    bool given = false;
    stack_t after{};
};

// Runs the helper on a fresh thread that first installs a stack of
// `prior_size` bytes (0: leaves the thread as it starts), and puts that
// thread's start-up stack back before it ends when it replaced it.
Seen on_fresh_thread(std::size_t prior_size, std::vector<uint8_t>& prior) {
    Seen seen;
    std::thread t([&] {
        stack_t start{};
        sigaltstack(nullptr, &start);
        if (prior_size != 0) {
            prior.assign(prior_size, 0);
            stack_t mine{};
            mine.ss_sp = prior.data();
            mine.ss_size = prior.size();
            sigaltstack(&mine, nullptr);
        }
        seen.given = platform::give_thread_signal_stack();
        sigaltstack(nullptr, &seen.after);
        if (prior_size != 0 && seen.after.ss_sp == prior.data()) {
            if ((start.ss_flags & SS_DISABLE) == 0) {
                start.ss_flags = 0;
                sigaltstack(&start, nullptr);
            } else {
                stack_t off{};
                off.ss_flags = SS_DISABLE;
                sigaltstack(&off, nullptr);
            }
        }
    });
    t.join();
    return seen;
}

bool mapped(const void* base, std::size_t size) {
    return msync(const_cast<void*>(base), size, MS_ASYNC) == 0 || errno != ENOMEM;
}

}  // namespace

TEST(PlatformSignalStack, EachThreadGetsOneOfItsOwnFreedAtItsEnd) {
    struct Case {
        const char* what;
        std::size_t prior_size;
        bool kept;  // the thread's own stack stays
    };
    const Case cases[] = {
        // None, or a sanitizer runtime's smaller one.
        {"as the thread starts", 0, false},
        {"one as large of its own", platform::thread_signal_stack_size, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> prior;
        const Seen seen = on_fresh_thread(c.prior_size, prior);
        EXPECT_TRUE(seen.given);
        EXPECT_EQ(seen.after.ss_flags & SS_DISABLE, 0);
        EXPECT_GE(seen.after.ss_size, platform::thread_signal_stack_size);
        if (c.kept) {
            EXPECT_EQ(seen.after.ss_sp, prior.data());
            continue;
        }
        EXPECT_NE(seen.after.ss_sp, prior.data());
        EXPECT_FALSE(mapped(seen.after.ss_sp, seen.after.ss_size)) << "the stack is freed when its thread ends";
    }
}
