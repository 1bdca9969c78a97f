#pragma once
// Runs a scenario in a child process of its own. Scenarios that start host
// threads which never end (game threads parked at exit, the idle loop, the
// Timer Thread) leave nothing behind in the test process, and a scenario that
// hangs is killed and reported instead of stalling the suite.

#include <chrono>
#include <functional>

namespace test_support {

// Forks, runs `body` in the child and waits for it. The calling test fails
// when the child fails an expectation, dies, or is still running after
// `timeout`. Expectation messages are printed by the child as they happen.
void run_isolated(const std::function<void()>& body, std::chrono::milliseconds timeout = std::chrono::seconds(60));

// For scenarios that start the whole renderer, which builds its pipelines on
// the CPU driver: beside the rest of the suite on a loaded machine that alone
// can take a minute or more. The watchdog is there for a hang, not for speed.
inline constexpr std::chrono::seconds renderer_scenario_timeout{240};

}  // namespace test_support
