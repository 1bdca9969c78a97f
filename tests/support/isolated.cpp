/*
 * Runs a test body in a forked child process and turns a failure, a fatal signal or a hang in that
 * child into a failure of the calling test.
 */
#include "support/isolated.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace test_support {

void run_isolated(const std::function<void()>& body, std::chrono::milliseconds timeout) {
    // Text still buffered at the fork would be copied into the child and printed by both
    // processes.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0) << "fork failed";
    if (pid == 0) {
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        // No static destructors: threads of the scenario may still be parked.
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            // Blocks until the killed child is reaped, so no zombie is left behind.
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the scenario did not finish within " << timeout.count() << " ms";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFSIGNALED(status)) {
        // The exit status means nothing after a signal, so this case comes first.
        ADD_FAILURE() << "the scenario died from signal " << WTERMSIG(status);
    } else if (WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the scenario failed (exit status " << WEXITSTATUS(status) << ")";
    }
}

}  // namespace test_support
