#pragma once
// The runtime's started game (its id, its thread-init callback and the game
// status) is process-wide. A test that starts a game in the test process holds
// one of these, so the test begins as a fresh process does and hands the same
// on to the tests after it, whose isolated children inherit the process.

namespace test_support {

class NoGameStarted {
public:
    NoGameStarted() { reset(); }
    ~NoGameStarted() { reset(); }
    NoGameStarted(const NoGameStarted&) = delete;
    NoGameStarted& operator=(const NoGameStarted&) = delete;

private:
    static void reset();
};

}  // namespace test_support
