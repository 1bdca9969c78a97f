/*
 * Checks how run_thread_entry prepares a guest thread: it builds a fresh register context, runs
 * the current game's thread-init callback if there is one, then calls the function registered at
 * the given address. The two callbacks copy the context they receive into the shared seen record,
 * which the tests clear just before a run. A game must be registered and started before its
 * callback can take effect.
 */
#include <gtest/gtest.h>

#include "portrt/context.hpp"
#include "portrt/execution.hpp"
#include "portrt/functions.hpp"
#include "portrt/game.hpp"
#include "support/no_game_started.hpp"

using namespace portrt;

namespace {

// Holds whole copies of the context, so later changes to the live registers do not alter what was
// seen at each point.
struct Seen {
    RegisterContext at_init;
    RegisterContext at_entry;
    int init_calls = 0;
    int entry_calls = 0;
} seen;

void thread_init(uint8_t*, RegisterContext* ctx) {
    seen.at_init = *ctx;
    ++seen.init_calls;
    ctx->gpr[reg::s0] = 0x1234;  // the entry function sees what the init left
}

void thread_body(uint8_t*, RegisterContext* ctx) {
    seen.at_entry = *ctx;
    ++seen.entry_calls;
}

}  // namespace

TEST(ThreadEntry, FreshContextThreadInitThenEntry) {
    const test_support::NoGameStarted no_game;
    constexpr uint32_t entry_vram = 0x80123450;
    GameEntry game;
    game.display_name = "Thread Entry Test";
    game.game_id = "test.thread.entry";
    game.thread_init_callback = thread_init;
    register_game(game);
    start_game("test.thread.entry", "");
    set_function_at_vram(entry_vram, thread_body);
    // Cleared after the setup, so the counts cover only the run below.
    seen = {};

    // Sign extension makes this 0xFFFFFFFF803FFFF0, the form in which a 64-bit register holds the
    // address.
    const uint64_t sp = sign_extend32(0x803FFFF0);
    const uint64_t arg = sign_extend32(0x80200000);
    // A null memory pointer is enough, because neither callback touches guest memory.
    run_thread_entry(nullptr, entry_vram, sp, arg);

    ASSERT_EQ(seen.init_calls, 1);
    ASSERT_EQ(seen.entry_calls, 1);
    const RegisterContext& c = seen.at_init;
    // Only sp and a0 may be set; any other value would have leaked in from outside the fresh
    // context.
    for (int r = 0; r < 32; ++r) {
        uint64_t expected = r == reg::sp ? sp : r == reg::a0 ? arg : 0;
        EXPECT_EQ(c.gpr[r], expected) << "r" << r;
        EXPECT_EQ(c.fpr[r].u64, 0u) << "f" << r;
    }
    EXPECT_EQ(c.hi, 0u);
    EXPECT_EQ(c.lo, 0u);
    EXPECT_EQ(c.status, 0u);
    EXPECT_EQ(c.fr_mode, 0);
    // The 0x1234 left by thread_init shows that both callbacks work on the same register state.
    EXPECT_EQ(seen.at_entry.gpr[reg::s0], 0x1234u);
    EXPECT_EQ(seen.at_entry.gpr[reg::sp], sp);
}

TEST(ThreadEntry, WithoutThreadInitTheEntryRunsDirectly) {
    const test_support::NoGameStarted no_game;
    constexpr uint32_t entry_vram = 0x80123460;
    GameEntry game;
    game.display_name = "Thread Entry Without Init";
    game.game_id = "test.thread.noinit";
    register_game(game);
    start_game("test.thread.noinit", "");
    set_function_at_vram(entry_vram, thread_body);
    seen = {};
    run_thread_entry(nullptr, entry_vram, sign_extend32(0x80300000), 7);
    EXPECT_EQ(seen.init_calls, 0);
    EXPECT_EQ(seen.entry_calls, 1);
    EXPECT_EQ(seen.at_entry.gpr[reg::a0], 7u);
}

// The thread-init callback follows the current game: none once the game is
// cleared (an exit request) or when the current id names no registered game.
TEST(ThreadEntry, ThreadInitFollowsTheCurrentGame) {
    const test_support::NoGameStarted no_game;
    constexpr uint32_t entry_vram = 0x80123470;
    GameEntry game;
    game.display_name = "Thread Entry Follows";
    game.game_id = "test.thread.follows";
    game.thread_init_callback = thread_init;
    register_game(game);
    set_function_at_vram(entry_vram, thread_body);
    struct Step {
        const char* what;
        void (*make_current)();
        int init_calls;
    };
    // The steps depend on their order. The last one restarts the first game after an unknown id,
    // so a callback lookup remembered from an earlier step would fail.
    const Step steps[] = {
        {"game started", [] { start_game("test.thread.follows", ""); }, 1},
        {"game cleared", [] { clear_current_game_id(); }, 0},
        {"unknown game", [] { start_game("test.thread.unregistered", ""); }, 0},
        {"started again", [] { start_game("test.thread.follows", ""); }, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.make_current();
        // The counters add up across runs, so each step has to start from zero.
        seen = {};
        run_thread_entry(nullptr, entry_vram, sign_extend32(0x80300000), 0);
        EXPECT_EQ(seen.init_calls, s.init_calls);
        EXPECT_EQ(seen.entry_calls, 1);
    }
    // Leaves no current game behind for tests that run later in the process.
    clear_current_game_id();
}
