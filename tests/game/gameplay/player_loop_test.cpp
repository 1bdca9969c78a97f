// The player phase machine with the sub-record owners scripted: which
// routine each phase calls, how each result moves the machine and whether the
// move takes effect in the same frame; the end request, the player's update
// and draw order, and the countdown word.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "../gamelib_fixture.hpp"
#include "game/block_draw.hpp"
#include "game/board.hpp"
#include "game/cpu_plan.hpp"
#include "game/board_anim.hpp"
#include "game/boot.hpp"
#include "game/error_report.hpp"
#include "game/hold_box.hpp"
#include "game/line_clears.hpp"
#include "game/next_queue.hpp"
#include "game/piece.hpp"
#include "game/player_loop.hpp"
#include "game/player_setup.hpp"
#include "game/player_stats.hpp"
#include "game/squares.hpp"
#include "game/versus.hpp"
#include "portrt/functions.hpp"
#include "support/function_patch.hpp"

namespace {

using namespace game;
// The routines the machine calls, by guest address: those not translated yet
// and those of the piece and the player rules, which it calls directly.
namespace pc {
using namespace game::player_calls;
inline constexpr uint32_t cpu_note_garbage_hole = 0x8004376C, cpu_request_plan = 0x8004370C;
inline constexpr uint32_t piece_update = 0x800677B8, piece_spawn = 0x80067DD8, piece_draw = 0x80067D50;
inline constexpr uint32_t next_queue_slide_start = 0x800688E0, next_queue_update = 0x80068904;
inline constexpr uint32_t next_queue_take = 0x80068B18, next_queue_draw = 0x80068940;
inline constexpr uint32_t hold_box_unlock = 0x80066464, hold_box_update = 0x80066160, hold_box_draw = 0x800661A0;
inline constexpr uint32_t player_fall_speed_update = 0x80052904;
inline constexpr uint32_t square_set_step = 0x8006AD0C;
inline constexpr uint32_t line_tracker_mark_piece_rows = 0x80069EC0;
inline constexpr uint32_t line_tracker_mark_all_rows = 0x80069E84;
inline constexpr uint32_t line_tracker_step = 0x80069FB8;
inline constexpr uint32_t end_sequence_update = 0x80053040;
inline constexpr uint32_t end_sequence_start = 0x800532E4;
inline constexpr uint32_t end_sequence_init = 0x80053390;
inline constexpr uint32_t end_sequence_stop = 0x80053400;
inline constexpr uint32_t end_sequence_draw = 0x80053280;
inline constexpr uint32_t player_controls_update = 0x80053F50;
inline constexpr uint32_t player_stats_update = 0x800529BC;
inline constexpr uint32_t square_set_update = 0x8006ADEC;
inline constexpr uint32_t player_stats_draw = 0x80052A00;
inline constexpr uint32_t square_set_draw = 0x8006AE58;
inline constexpr uint32_t falling_blocks_step_all = 0x8006EFEC, block_objects_follow_all = 0x8006EC4C;
inline constexpr uint32_t board_view_apply = 0x8005FC78, block_objects_draw_all = 0x8006ECC0;
}  // namespace pc
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using portrt::write_u8;

// One logged call: the guest address of the routine and its first three argument words. A routine
// that takes fewer arguments leaves whatever the registers held in the rest, so a check on such a
// call copies that field from the log instead of expecting a fixed value.
struct Call {
    uint32_t vram, a0, a1, a2;
    bool operator==(const Call&) const = default;
};
std::vector<Call> log_;
std::map<uint32_t, std::deque<uint32_t>> script;  // results by routine, one per call; 0 when empty

// A replacement receives only memory and registers, so the routine's address is a template
// argument and each instantiation logs its own identity. The arguments are logged before the
// result is set. The result is the front of this routine's queue in script; once the queue runs
// out the routine returns 0, which is why tests script only the results that move the machine.
template <uint32_t Vram>
void fake(uint8_t*, portrt::RegisterContext* ctx) {
    log_.push_back({Vram, portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2)});
    uint32_t v = 0;
    auto& q = script[Vram];
    if (!q.empty()) v = q.front(), q.pop_front();
    portrt::set_result(ctx, v);
}
// The line tracker and the queue report through their records.
void fake_line_step(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // The generic fake leaves the scripted result in gpr[2], the result register. The next line
    // copies it to byte 1 of the current tracker record, where the machine looks for it, so a
    // scripted 2 reads there as 2.
    fake<pc::line_tracker_step>(rdram, ctx);
    write_u8(rdram, read_u32(rdram, player_loop::current_line_tracker) + 1, static_cast<uint8_t>(ctx->gpr[2]));
}
// The same pattern as the line tracker: the scripted result is also stored in byte 1 of the
// current queue record. Scripting 1 therefore makes the queue ready, and an empty script leaves it
// not ready.
void fake_queue_update(uint8_t* rdram, portrt::RegisterContext* ctx) {
    fake<pc::next_queue_update>(rdram, ctx);
    write_u8(rdram, read_u32(rdram, player_loop::current_next_queue) + 1, static_cast<uint8_t>(ctx->gpr[2]));
}
// Replaces player_board_refresh in the tests that run the whole player update. It logs under the
// routine's address so that its place in the order can be checked, with a2 fixed at 0, and it
// takes nothing from script.
void no_refresh(uint8_t*, portrt::RegisterContext* ctx) {
    log_.push_back({0x8006D1B0, portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), 0});
}
// Both kinds of report share one list so that their order shows too. An assert is identified by
// its third argument and a fatal error by its first.
std::vector<uint32_t> reports;
void record_assert(uint8_t*, portrt::RegisterContext* ctx) { reports.push_back(portrt::arg_u32(ctx, 2)); }
void record_fatal(uint8_t*, portrt::RegisterContext* ctx) { reports.push_back(portrt::arg_u32(ctx, 0)); }

constexpr uint32_t p = 0x80400000;  // the current PlayerRecord
constexpr uint32_t r = p + 8;       // its PlayerPhase


// Runs the real phase machine over faked routines. The fakes do none of the game's work, so a
// record byte that changes during a frame was written by the machine itself, except byte 1 of the
// tracker and queue records, which their fakes fill.
class PhaseMachine : public gamelib_test::GameLibrary {
protected:
    PhaseMachine() {
        load();
        patches.add(next_queue_slide_start, fake<pc::next_queue_slide_start>);
        patches.add(piece_update, fake<pc::piece_update>);
        patches.add(player_fall_speed_update, fake<pc::player_fall_speed_update>);
        patches.add(square_set_step, fake<pc::square_set_step>);
        patches.add(line_tracker_mark_piece_rows, fake<pc::line_tracker_mark_piece_rows>);
        patches.add(garbage_phase_start, fake<pc::garbage_phase_start>);
        patches.add(func_8006CB10, fake<pc::board_anim_step>);
        patches.add(line_tracker_mark_all_rows, fake<pc::line_tracker_mark_all_rows>);
        patches.add(garbage_phase_update, fake<pc::garbage_phase_update>);
        patches.add(cpu_note_garbage_hole, fake<pc::cpu_note_garbage_hole>);
        patches.add(next_queue_take, fake<pc::next_queue_take>);
        patches.add(piece_spawn, fake<pc::piece_spawn>);
        patches.add(hold_box_unlock, fake<pc::hold_box_unlock>);
        patches.add(cpu_request_plan, fake<pc::cpu_request_plan>);
        patches.add(end_sequence_update, fake<pc::end_sequence_update>);
        patches.add(end_sequence_start, fake<pc::end_sequence_start>);
        patches.add(end_sequence_draw, fake<pc::end_sequence_draw>);
        patches.add(player_controls_update, fake<pc::player_controls_update>);
        patches.add(hold_box_update, fake<pc::hold_box_update>);
        patches.add(player_stats_update, fake<pc::player_stats_update>);
        patches.add(falling_blocks_step_all, fake<pc::falling_blocks_step_all>);
        patches.add(block_objects_follow_all, fake<pc::block_objects_follow_all>);
        patches.add(square_set_update, fake<pc::square_set_update>);
        patches.add(board_view_apply, fake<pc::board_view_apply>);
        patches.add(block_objects_draw_all, fake<pc::block_objects_draw_all>);
        patches.add(piece_draw, fake<pc::piece_draw>);
        patches.add(hold_box_draw, fake<pc::hold_box_draw>);
        patches.add(next_queue_draw, fake<pc::next_queue_draw>);
        patches.add(player_stats_draw, fake<pc::player_stats_draw>);
        patches.add(square_set_draw, fake<pc::square_set_draw>);
        patches.add(line_tracker_step, fake_line_step);
        patches.add(next_queue_update, fake_queue_update);
        uint8_t* m = h.rdram();
        // The machine reaches its sub-records through global pointers, so each one must point into
        // the player record at p before a frame runs. The record is the one the tests inspect, so
        // writes made through these globals can be checked at p plus an offset.
        write_u32(m, 0x8011F220, r);
        write_u32(m, player_loop::current_piece, p + player_record::piece);
        write_u32(m, player_loop::current_next_queue, p + player_record::next_queue);
        write_u32(m, player_loop::current_line_tracker, p + player_record::line_tracker);
        write_u32(m, player_loop::current_square_set, p + player_record::square_set);
        write_u32(m, player_loop::current_board_anim, p + player_record::board_anim);
        write_u32(m, player_loop::current_stats, p + player_record::stats);
        // One step per frame is the default; the double-frame tests write 2 here. The screen state
        // below is the ordinary one, and 12 selects the demo's behaviour.
        write_u32(m, player_loop::frame_step, 1);
        write_u8(m, player_loop::screen_state, 9);
        // The phase record keeps its own pointer to the hold box at offset 4, where
        // player_phase_init would have put it. These tests skip that call, so the pointer is
        // written by hand.
        write_u32(m, r + 4, p + player_record::hold_box);
        // The log, the script and the reports are namespace variables that outlive a fixture
        // object, so leftovers of an earlier test have to be dropped here.
        log_.clear();
        script.clear();
        reports.clear();
    }
    test_support::FunctionPatches patches;
    uint8_t* rdram() { return h.rdram(); }
    uint8_t phase() { return read_u8(rdram(), r); }
    void set_phase(uint8_t v) { write_u8(rdram(), r, v); }
    // One frame of the machine; the routines it called, in order.
    std::vector<uint32_t> frame() {
        log_.clear();
        // Only the log was cleared. The phase, the records and unused script entries carry over,
        // which lets a test run several frames in a row.
        h.call(func_80053C70, r, 1u);
        std::vector<uint32_t> out;
        for (const Call& c : log_) out.push_back(c.vram);
        return out;
    }
};

using V = std::vector<uint32_t>;

// Each case gives a starting phase, scripted results, the exact calls of one frame and the phase
// it ends in. In the longest, the animation's 1 marks the piece's rows and enters 5, the tracker's
// 1 starts garbage and enters 6, the garbage's 1 starts the slide and enters 7, and the unscripted
// queue returns 0, so the frame ends there. Other moves set the phase but leave its work for the
// next frame, as 5 to 3 does.
TEST_F(PhaseMachine, PhasesMoveByResultsInTheFrameTheTableGives) {
    const struct {
        const char* what;
        uint8_t from;
        std::map<uint32_t, std::deque<uint32_t>> results;
        V calls;
        uint8_t to;
    } cases[] = {
        {"start slides the queue in, next frame", 1, {}, {pc::next_queue_slide_start}, 7},
        {"queue not ready: wait", 7, {{pc::next_queue_update, {0}}}, {pc::next_queue_update}, 7},
        {"queue ready: spawn, then the piece runs at once", 7, {{pc::next_queue_update, {1}}},
         {pc::next_queue_update, pc::next_queue_take, pc::piece_spawn, pc::hold_box_unlock, pc::cpu_request_plan,
          pc::piece_update},
         2},
        {"a lock runs 2 -> 3 -> 4", 2, {{pc::piece_update, {1}}, {pc::square_set_step, {1}}},
         {pc::piece_update, pc::player_fall_speed_update, pc::square_set_step, pc::board_anim_step}, 4},
        {"then 4 -> 5 -> 6 -> 7 in one frame", 4,
         {{pc::board_anim_step, {1}}, {pc::line_tracker_step, {1}}, {pc::garbage_phase_update, {1}}},
         {pc::board_anim_step, pc::line_tracker_mark_piece_rows, pc::line_tracker_step, pc::garbage_phase_start,
          pc::garbage_phase_update, pc::next_queue_slide_start, pc::next_queue_update},
         7},
        {"a cascade marks every row", 4, {{pc::board_anim_step, {2}}},
         {pc::board_anim_step, pc::line_tracker_mark_all_rows, pc::line_tracker_step}, 5},
        {"a square's wait ends: lines at once", 3, {{pc::square_set_step, {2}}},
         {pc::square_set_step, pc::line_tracker_mark_piece_rows, pc::line_tracker_step}, 5},
        {"the full scan ends: garbage next frame", 3, {{pc::square_set_step, {3}}},
         {pc::square_set_step, pc::garbage_phase_start}, 6},
        {"rows cleared: a full scan next frame", 5, {{pc::line_tracker_step, {2}}}, {pc::line_tracker_step}, 3},
        {"garbage with a hole: the queue next frame", 6, {{pc::garbage_phase_update, {2}}},
         {pc::garbage_phase_update, pc::cpu_note_garbage_hole, pc::next_queue_slide_start}, 7},
        {"a lock-out stays in 2", 2, {{pc::piece_update, {2}}}, {pc::piece_update}, 2},
        {"an overflow stays in 6", 6, {{pc::garbage_phase_update, {3}}}, {pc::garbage_phase_update}, 6},
        {"phase 0 runs nothing", 0, {}, {}, 0},
        {"nor does phase 9", 9, {}, {}, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // These are the topped-out byte and the end-request byte. The lock-out case can leave the
        // first set, and an end request would change where a finished line scan goes, so both
        // start at 0 in every case.
        write_u8(rdram(), r + 3, 0);
        write_u8(rdram(), r + 0xC, 0);
        // Assigning the whole map also throws away results the previous case did not use.
        script = c.results;
        set_phase(c.from);
        EXPECT_EQ(frame(), c.calls);
        EXPECT_EQ(phase(), c.to);
    }
}

// Follows one piece over consecutive frames and checks what the machine writes besides the phase.
// The first frame goes 2, 3, 4: the lock puts 1 in the square set's first byte, and the square
// step's 1 gives the board animation the piece's address and state 2. The unscripted animation
// returns 0, so the phase stays 4 for the next frame.
TEST_F(PhaseMachine, ResultsWriteTheirRecords) {
    set_phase(2);
    script = {{pc::piece_update, {1}}, {pc::square_set_step, {1}}};
    frame();
    EXPECT_EQ(read_u8(rdram(), p + player_record::square_set), 1u);
    EXPECT_EQ(read_u32(rdram(), p + player_record::board_anim + 4), p + player_record::piece);
    EXPECT_EQ(read_u8(rdram(), p + player_record::board_anim), 2u);
    // piece_update receives the piece and the frame step of 1. Its a2 is compared with itself
    // because it is no argument of the call.
    EXPECT_EQ(log_[0], (Call{pc::piece_update, p + player_record::piece, 1, log_[0].a2}));
    EXPECT_EQ(log_[1].a0, p + player_record::stats);

    // Cleared first so that the 1 found afterwards must come from this frame, in which the
    // animation ends and line marking begins. The tracker's 0 then holds the machine in phase 5.
    write_u8(rdram(), player_loop::pause_enable, 0);
    script = {{pc::board_anim_step, {1}}, {pc::line_tracker_step, {0}}};
    frame();
    EXPECT_EQ(read_u8(rdram(), player_loop::pause_enable), 1u);
    EXPECT_EQ(read_u8(rdram(), p + player_record::line_tracker), 1u);

    // The tracker's 2 means rows were cleared. The square set gets 3, the full scan, but its step
    // does not run until the next frame.
    script = {{pc::line_tracker_step, {2}}};
    frame();
    EXPECT_EQ(read_u8(rdram(), p + player_record::square_set), 3u);

    // The lock-out marks the player topped out; the update reports it at once.
    set_phase(2);
    // player_update does nothing for a player out of play, so byte 0 must be 1, and byte 2 marks
    // the player alive. The lock-out then sets the topped-out byte, p + 0xB, which is the phase
    // record's byte 3, and the same call returns 1 while the phase stays 2.
    write_u8(rdram(), p, 1);
    write_u8(rdram(), p + 2, 1);
    script = {{pc::piece_update, {2}}};
    test_support::FunctionPatch refresh(player_board_refresh, no_refresh);
    EXPECT_EQ(h.call(player_update, p).v0, 1u);
    EXPECT_EQ(read_u8(rdram(), p + 0xB), 1u);
    EXPECT_EQ(phase(), 2u);
}

// An end request may arrive in the middle of any work, here a line scan. The first request sets
// the byte at r + 0xC, starts the sequence with its code and moves to phase 8 straight away. The
// second finds that byte set and is ignored, so the log holds one start with code 1 and not 0.
TEST_F(PhaseMachine, AnEndRequestTakesOverOnceAndKeepsTheFirstCode) {
    set_phase(5);
    script = {{pc::line_tracker_step, {0}}};
    frame();  // a line clear is running
    log_.clear();
    h.call(player_request_end, r, 1u);
    h.call(player_request_end, r, 0u);
    EXPECT_EQ(log_, (std::vector<Call>{{pc::end_sequence_start, r + 0x10, 1, 1}}));
    EXPECT_EQ(phase(), 8u);
    EXPECT_EQ(read_u8(rdram(), r + 0xC), 1u);
    script = {{pc::end_sequence_update, {0}}};
    EXPECT_EQ(frame(), V{pc::end_sequence_update});
    EXPECT_EQ(phase(), 8u);
    // When the sequence reports 1 the machine goes to phase 0 and sets finished, the byte at r +
    // 1, which the player's update reads to take the player out of play.
    script = {{pc::end_sequence_update, {1}}};
    frame();
    EXPECT_EQ(phase(), 0u);
    EXPECT_EQ(read_u8(rdram(), r + 1), 1u);
    // A line scan done while the end is requested goes to the end, not to garbage.
    write_u8(rdram(), r + 0xC, 1);
    set_phase(5);
    // With no end requested this result would start the garbage phase in the same frame. Here the
    // request byte sends it to phase 8, and the sequence's update waits for the next frame.
    script = {{pc::line_tracker_step, {1}}};
    EXPECT_EQ(frame(), V{pc::line_tracker_step});
    EXPECT_EQ(phase(), 8u);
}

// A frame in phase 0 normally clears the finished byte, as the last lines show with screen state
// 9; in state 12 it stays 1. The last argument of the sequence's start also depends on the state:
// 1 in ordinary play, 0 here.
TEST_F(PhaseMachine, TheDemoKeepsFinishedAndStartsTheEndWithoutHolding) {
    write_u8(rdram(), player_loop::screen_state, 12);
    write_u8(rdram(), r + 1, 1);
    set_phase(0);
    frame();
    EXPECT_EQ(read_u8(rdram(), r + 1), 1u);
    log_.clear();
    h.call(player_request_end, r, 2u);
    EXPECT_EQ(log_, (std::vector<Call>{{pc::end_sequence_start, r + 0x10, 2, 0}}));
    write_u8(rdram(), player_loop::screen_state, 9);
    set_phase(0);
    frame();
    EXPECT_EQ(read_u8(rdram(), r + 1), 0u);
}

// With a frame step of 2 the queue is updated twice, returning 0 and then 1. The spawn that
// follows happens once, and the new piece gets a single update with step 2 instead of two updates,
// so nothing is taken from the queue twice.
TEST_F(PhaseMachine, ADoubleFrameStepsTheQueueTwiceButChainsOnce) {
    write_u32(rdram(), player_loop::frame_step, 2);
    set_phase(7);
    script = {{pc::next_queue_update, {0, 1}}};
    EXPECT_EQ(frame(), (V{pc::next_queue_update, pc::next_queue_update, pc::next_queue_take, pc::piece_spawn,
                          pc::hold_box_unlock, pc::cpu_request_plan, pc::piece_update}));
    EXPECT_EQ(log_.back().a1, 2u);
}

// Results outside the range a phase knows are reported, not ignored: garbage result 4 raises an
// assert, and queue result 2 a fatal error. The recorders return to the machine, so both frames
// finish and one test can check both.
TEST_F(PhaseMachine, BadResultsReachTheReports) {
    test_support::FunctionPatch a(assert_report, record_assert);
    test_support::FunctionPatch f(fatal_error_report, record_fatal);
    set_phase(6);
    script = {{pc::garbage_phase_update, {4}}};
    frame();
    set_phase(7);
    script = {{pc::next_queue_update, {2}}};
    frame();
    EXPECT_EQ(reports, (V{253, 0x800DCE3C}));
}

TEST_F(PhaseMachine, PlayerUpdateRunsItsStepsInOrderAndReportsItsOutcome) {
    test_support::FunctionPatch refresh(player_board_refresh, no_refresh);
    write_u8(rdram(), p, 1);
    write_u8(rdram(), p + 2, 1);
    write_u32(rdram(), player_loop::frame_step, 2);
    // Phase 0 calls no routine, so the log holds the steps of the player's update alone.
    set_phase(0);
    log_.clear();
    EXPECT_EQ(h.call(player_update, p).v0, 0u);
    V calls;
    for (const Call& c : log_) calls.push_back(c.vram);
    // With a frame step of 2 the falling blocks step and the block objects follow, and then the
    // pair repeats; the two steps are not batched before one follow. The hold box is called once
    // and given the step count of 2 instead.
    EXPECT_EQ(calls, (V{pc::player_controls_update, pc::hold_box_update, 0x8006D1B0, pc::player_stats_update,
                        pc::falling_blocks_step_all, pc::block_objects_follow_all, pc::falling_blocks_step_all,
                        pc::block_objects_follow_all, pc::square_set_update}));
    EXPECT_EQ(log_[1], (Call{pc::hold_box_update, p + 0x51F0, 2, log_[1].a2}));
    EXPECT_EQ(log_[2].a0, p + 0x830);
    EXPECT_EQ(log_[3].a0, p + 0x6808);
    EXPECT_EQ(log_[8].a0, p + 0x44C);

    // Paused: controls and machine run, the sub-records wait, outcome 2.
    h.call(player_set_paused, p, 1u);
    log_.clear();
    EXPECT_EQ(h.call(player_update, p).v0, 2u);
    // The single call is player_controls_update, since the machine in phase 0 adds none. Outcome 2
    // is both returned and stored in the record's byte 1.
    EXPECT_EQ(log_.size(), 1u);
    EXPECT_EQ(read_u8(rdram(), p + 1), 2u);
    // Resuming clears the paused byte and sets byte 4, the input hold-off, which makes the next
    // controls update ignore the pad for a frame.
    h.call(player_set_paused, p, 0u);
    EXPECT_EQ(read_u8(rdram(), p + 3), 0u);
    EXPECT_EQ(read_u8(rdram(), p + 4), 1u);

    // The end sequence finishing takes the player out of play; then nothing runs.
    set_phase(8);
    // The sequence's 1 makes the machine set finished, and the same update clears the in-play
    // byte. The next update returns 1 before it reaches even the controls, so its log is empty.
    script = {{pc::end_sequence_update, {1}}};
    h.call(player_update, p);
    EXPECT_EQ(read_u8(rdram(), p), 0u);
    log_.clear();
    EXPECT_EQ(h.call(player_update, p).v0, 1u);
    EXPECT_TRUE(log_.empty());
}

// The order matters because later draws go over earlier ones. The end sequence comes last and is
// drawn only because the request byte is set first; the piece gets its own record at p + 0x830.
TEST_F(PhaseMachine, PlayerDrawOrder) {
    write_u8(rdram(), r + 0xC, 1);
    log_.clear();
    h.call(player_draw, p);
    V calls;
    for (const Call& c : log_) calls.push_back(c.vram);
    EXPECT_EQ(calls, (V{pc::board_view_apply, pc::block_objects_draw_all, pc::piece_draw, pc::hold_box_draw,
                        pc::next_queue_draw, pc::player_stats_draw, pc::square_set_draw, pc::end_sequence_draw}));
    EXPECT_EQ(log_[2].a0, p + 0x830);
    EXPECT_EQ(log_[7].a0, r + 0x10);
}

TEST_F(PhaseMachine, InitStoresThePointersAndFreeStopsTheSequence) {
    // Only this test calls the sequence's init and stop, so their fakes are added here and not in
    // the fixture.
    patches.add(end_sequence_init, fake<pc::end_sequence_init>);
    patches.add(end_sequence_stop, fake<pc::end_sequence_stop>);
    // Filling the first 16 bytes with ones shows which of them init writes. Guest words are
    // big-endian, so 0x00FFFF00 means that bytes 0 and 3 were cleared and bytes 1 and 2 were left
    // alone.
    for (uint32_t k = 0; k < 0x10; k += 4) write_u32(rdram(), r + k, 0xFFFFFFFF);
    log_.clear();
    h.call(player_phase_init, r, 0x80450000u, 0x80450010u, p + 0x6838);
    EXPECT_EQ(read_u32(rdram(), r + 0), 0x00FFFF00u);  // phase 0, topped out 0; finished and pass-done kept
    EXPECT_EQ(read_u32(rdram(), r + 4), 0x80450000u);
    EXPECT_EQ(read_u32(rdram(), r + 8), 0x80450010u);
    EXPECT_EQ(read_u8(rdram(), r + 0xC), 0u);
    EXPECT_EQ(log_, (std::vector<Call>{{pc::end_sequence_init, r + 0x10, p + 0x6838, 0x80450010u}}));
    log_.clear();
    h.call(player_phase_draw, r);  // no end requested: nothing drawn
    set_phase(5);
    h.call(player_phase_free, r);
    EXPECT_EQ(phase(), 0u);
    // The log was last cleared before the draw call, so finding only the stop also proves that
    // drawing without a request calls nothing.
    EXPECT_EQ(log_, (std::vector<Call>{{pc::end_sequence_stop, r + 0x10, log_[0].a1, log_[0].a2}}));
}

// A step subtracts and stops at 0, returning 1 once it gets there. From 5, a step of 3 leaves 2
// and returns 0; the next would give -1, so the word becomes 0 and the result is 1.
TEST_F(PhaseMachine, CountdownWord) {
    const uint32_t w = p + 0x6840;
    h.call(countdown_set, w, 5u);
    EXPECT_EQ(h.call(countdown_done, w).v0, 0u);
    EXPECT_EQ(h.call(countdown_step, w, 3u).v0, 0u);
    EXPECT_EQ(read_u32(rdram(), w), 2u);
    EXPECT_EQ(h.call(countdown_step, w, 3u).v0, 1u);
    EXPECT_EQ(read_u32(rdram(), w), 0u);
    h.call(countdown_set, w, 0x80000000u);  // signed compare: a "negative" word goes to 0
    // Subtracting first would wrap 0x80000000 to 0x7FFFFFFF, a large positive count that looks
    // unfinished. The result of 1 shows that the word is compared with the step as it stands.
    EXPECT_EQ(h.call(countdown_step, w, 1u).v0, 1u);
}

}  // namespace
