// A thread's own alternate signal stack: given when it has none or a small
// one, kept when it has one as large, freed when the thread ends.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "platform/signal_stack.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define SIGNAL_STACK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIGNAL_STACK_TEST_ASAN 1
#endif
#endif

namespace {

struct Seen {
    bool given = false;
    stack_t after{};
    void* prior = nullptr;
};

// Runs the helper on a fresh thread that first installs a stack of
// `prior_size` bytes (0: leaves the thread as it starts), and puts that
// thread's start-up stack back before it ends when it kept its own.
Seen on_fresh_thread(std::size_t prior_size) {
    Seen seen;
    if (prior_size != 0) {
        seen.prior = mmap(nullptr, prior_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (seen.prior == MAP_FAILED) {
            ADD_FAILURE() << "no memory for the thread's own stack";
            seen.prior = nullptr;
            return seen;
        }
    }
    bool kept = false;
    std::thread t([&] {
        stack_t start{};
        sigaltstack(nullptr, &start);
        if (prior_size != 0) {
            stack_t mine{};
            mine.ss_sp = seen.prior;
            mine.ss_size = prior_size;
            sigaltstack(&mine, nullptr);
        }
        seen.given = platform::give_thread_signal_stack();
        sigaltstack(nullptr, &seen.after);
        kept = prior_size != 0 && seen.after.ss_sp == seen.prior;
        if (kept) {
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
    // A replaced stack is the thread's again when it ends; the sanitizer
    // runtime frees whatever stack a thread ends with, as its own.
#if defined(SIGNAL_STACK_TEST_ASAN)
    const bool freed_with_the_thread = !kept;
#else
    const bool freed_with_the_thread = false;
#endif
    if (seen.prior != nullptr && !freed_with_the_thread) munmap(seen.prior, prior_size);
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
        {"a smaller one of its own", 64 * 1024, false},
        {"one a page short", platform::thread_signal_stack_size - 4096, false},
        {"one as large of its own", platform::thread_signal_stack_size, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Seen seen = on_fresh_thread(c.prior_size);
        EXPECT_TRUE(seen.given);
        EXPECT_EQ(seen.after.ss_flags & SS_DISABLE, 0);
        EXPECT_GE(seen.after.ss_size, platform::thread_signal_stack_size);
        if (c.kept) {
            EXPECT_EQ(seen.after.ss_sp, seen.prior);
            continue;
        }
        if (c.prior_size != 0) {
            EXPECT_NE(seen.after.ss_sp, seen.prior);
        }
        EXPECT_FALSE(mapped(seen.after.ss_sp, seen.after.ss_size)) << "the stack is freed when its thread ends";
    }
}
