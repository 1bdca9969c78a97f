// The move planner and the input issuer: the step list written as raw bytes
// in the CpuPlayer, the choice between ranks and between the falling and the
// held piece, the pacing and every command of the issuer.

#include "cpu_plan_fixture.hpp"
#include "game/hold_box.hpp"
#include "game/key_repeat.hpp"
#include "game/play_clock.hpp"

namespace {

using namespace cpu_test;
namespace cpl = game::cpu_player;

// Runs the move planner with its neighbours replaced by models, then the input issuer with the
// planner replaced as well. The models answer from the globals board, ranks, square_best and
// square_found, so a test sets those, calls the routine and reads back the step list at byte 5 of
// the record: an index byte, then four bytes per step. Planner resets the globals and the record
// before each test; Issuer builds on it and records the game actions. Calls and memory persist
// within a test, so table cases clear or rewrite what they check.
constexpr uint32_t pad0 = 0x8011EF30, repeat_set = pad0 + 0x28;
constexpr uint32_t hold_box_at = player_at + 0x51F0;

// Board, ranking and path answers of the planner's neighbours.
struct Board {
    uint32_t occupied = 0;
    // Passed back as a byte through the first argument. A smaller value is a higher stack: 12 is
    // harmless, 6 means danger and 3 also sets stack_high.
    uint8_t top = 20;
};
inline Board board;
struct Rank {
    int16_t score;
    uint8_t column, row, rotation;
};
// Index 0 answers for the falling piece, index 1 for the held one. The best entry comes first,
// since the planner picks by position.
inline std::vector<Rank> ranks[2];
inline int16_t square_best[2] = {0, 0};
inline bool square_found[2] = {false, false};

void take_model(uint8_t* m, portrt::RegisterContext* ctx) {
    portrt::write_u8(m, portrt::arg_u32(ctx, 0), board.top);
    portrt::set_result(ctx, board.occupied);
}
// Rewrites 200 entries of eight bytes, with the score at 0 and column, row and rotation at 2, 3
// and 4. Entries past the given list get -32768 at {0, 0, 0}, so nothing of an earlier ranking can
// be picked up.
void fill_ranks(uint8_t* m, const std::vector<Rank>& list) {
    for (uint32_t n = 0; n < 200; ++n) {
        const Rank r = n < list.size() ? list[n] : Rank{-32768, 0, 0, 0};
        portrt::write_u16(m, ranked_at + 8 * n, static_cast<uint16_t>(r.score));
        portrt::write_u8(m, ranked_at + 8 * n + 2, r.column);
        portrt::write_u8(m, ranked_at + 8 * n + 3, r.row);
        portrt::write_u8(m, ranked_at + 8 * n + 4, r.rotation);
    }
}
// Both slots are ranked into the same memory, so the held piece's call overwrites the falling
// piece's list. The planner has to take the falling placement and score before it ranks the held
// piece.
void rank_model(uint8_t* m, portrt::RegisterContext* ctx) {
    recorder<cc::cpu_rank_placements>(m, ctx);
    fill_ranks(m, ranks[portrt::arg_u32(ctx, 1) & 1]);
}
void square_rank_model(uint8_t* m, portrt::RegisterContext* ctx) {
    const uint32_t slot = portrt::arg_u32(ctx, 0) & 1;
    calls_seen.push_back({0x80040500, {slot}});
    fill_ranks(m, square_found[slot] ? std::vector<Rank>{{square_best[slot], 7, 17, 3}} : std::vector<Rank>{});
    portrt::set_result(ctx, square_found[slot] ? 1 : 0);
}
void get_model(uint8_t* m, portrt::RegisterContext* ctx) {
    const uint32_t e = ranked_at + 8 * (portrt::arg_u32(ctx, 0) & 0xFF), d = portrt::arg_u32(ctx, 1);
    for (uint32_t i = 0; i < 3; ++i) portrt::write_u8(m, d + i, portrt::read_u8(m, e + 2 + i));
}
void steps_reset_model(uint8_t* m, portrt::RegisterContext* ctx) {
    const uint32_t list = portrt::arg_u32(ctx, 0);
    portrt::write_u8(m, list, 0);
    for (uint32_t i = 0; i < 3; ++i) portrt::write_u8(m, list + 1 + i, static_cast<uint8_t>(portrt::arg_u32(ctx, 1 + i)));
    // The fifth argument, the step's command, comes on the stack at offset 0x10, above the 16
    // bytes reserved for the four register arguments.
    portrt::write_u8(m, list + 4, static_cast<uint8_t>(portrt::read_u32(m, static_cast<uint32_t>(ctx->gpr[29]) + 0x10)));
}
// The path moves the trial piece; the planner puts it back.
void path_model(uint8_t* m, portrt::RegisterContext* ctx) {
    recorder<cc::cpu_path_plan>(m, ctx);
    const game::PieceRecord p = game::PieceRecord::current(m);
    // Column, row and rotation all differ from the fixture's 5, 0 and 1, so a missed restore of
    // one of them shows.
    p.set_column(0);
    p.set_row(13);
    p.set_rotation(2);
    portrt::set_result(ctx, 1);
}

class Planner : public CpuPlan {
protected:
    Planner() {
        board = {};
        ranks[0] = ranks[1] = {};
        square_found[0] = square_found[1] = false;
        square_best[0] = square_best[1] = 0;
        patches.add(game::cpu_board_copy_take, take_model);
        patches.add(game::cpu_collect_placements, recorder<cc::cpu_collect_placements>);
        patches.add(game::cpu_rank_placements, rank_model);
        patches.add(game::cpu_ranked_get, get_model);
        patches.add(game::cpu_steps_reset, steps_reset_model);
        patches.add(game::cpu_path_plan, path_model);
        patches.add(game::square_mode_rank, square_rank_model);
        // Fills the 99-byte record before the fields are set, so bytes the planner leaves alone
        // can be told from zeros it wrote.
        for (uint32_t i = 0; i < 99; ++i) portrt::write_u8(m(), record_at + i, 0xAA);
        portrt::write_u8(m(), record_at + cpl::player_index, 0);
        portrt::write_u8(m(), record_at + cpl::flags, 0);
        // The danger limit for occupied cells: 150 cells are within it, 151 are crowded.
        portrt::write_u8(m(), record_at + cpl::crowding, 150);
        portrt::write_u8(m(), record_at + cpl::input_delay, 0);
        portrt::write_u8(m(), record_at + cpl::plan_state, cpl::plan_made);
        portrt::write_u8(m(), game::cpu_player::hole_column, static_cast<uint8_t>(-1));
        portrt::write_u8(m(), game::cpu_player::delay_frames, 0);
        game::PieceRecord p = game::PieceRecord::current(m());
        p.set_kind(2);
        p.set_column(5);
        p.set_row(0);
        p.set_rotation(1);
        // The same kind as the falling piece, which keeps the held piece out of the ranking; tests
        // that want it ranked set kind 4.
        set_held(2);
    }
    void set_held(uint8_t kind) {
        const game::HoldBox box{m(), hold_box_at};
        box.set_boxed(1);
        game::FlyingPiece{m(), box.flying(1)}.set_kind(kind);
    }
    std::vector<uint32_t> list_bytes(uint32_t steps) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < 1 + 4 * steps; ++i) out.push_back(portrt::read_u8(m(), record_at + 5 + i));
        return out;
    }
    std::vector<uint32_t> spawned() {
        std::vector<uint32_t> out;
        for (const Recorded& r : of(0x80067DD8)) out.push_back(r.args[0]);
        return out;
    }
};

// The two low flag bits choose the rank: bit 0 takes the best, bit 1 alone the second and neither
// the third. Danger overrides them with the best. In the crowded case 151 cells exceed 150, so
// flags 0 yield column 1 instead of 3.
TEST_F(Planner, PicksTheCharactersRankAndWritesTheSteps) {
    struct Case {
        const char* what;
        uint8_t flags;
        Board board;
        int8_t hole;
        uint8_t column;  // of the rank taken
        uint32_t danger;
        // Top 6 is danger alone, top 3 also sets stack_high. hurry comes from more than 90 cells
        // or from a high stack, so 91 cells hurry without being in danger.
        uint8_t stack_high, hurry;
    };
    ranks[0] = {{90, 1, 18, 0}, {80, 2, 17, 1}, {70, 3, 16, 2}};
    const Case cases[] = {
        {"third best", 0x00, {10, 12}, -1, 3, 0, 0, 0},
        {"second best", 0x02, {10, 12}, -1, 2, 0, 0, 0},
        {"best", 0x03, {10, 12}, -1, 1, 0, 0, 0},
        {"crowded", 0x00, {151, 12}, -1, 1, 1, 0, 1},
        {"stack near the top", 0x00, {10, 6}, -1, 1, 1, 0, 0},
        {"garbage hole pending", 0x00, {10, 12}, 4, 1, 1, 0, 0},
        {"91 cells hurry", 0x00, {91, 12}, -1, 3, 0, 0, 1},
        {"90 cells", 0x00, {90, 12}, -1, 3, 0, 0, 0},
        {"stack high", 0x00, {10, 3}, -1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls_seen.clear();
        board = c.board;
        portrt::write_u8(m(), record_at + cpl::flags, c.flags);
        portrt::write_u8(m(), game::cpu_player::hole_column, static_cast<uint8_t>(c.hole));
        h.call(game::cpu_plan_move);
        const Rank& r = ranks[0][c.column - 1];
        // Index 1, the final step {0, -1, 4, 6}, then the target with command 0. The path model
        // adds no steps, so this is the list as the planner hands it to the path search.
        EXPECT_EQ(list_bytes(2), (std::vector<uint32_t>{1, 0, 0xFF, 4, 6, r.column, r.row, r.rotation, 0}));
        EXPECT_EQ(portrt::read_u8(m(), game::cpu_player::stack_high), c.stack_high);
        EXPECT_EQ(portrt::read_u8(m(), game::cpu_player::hurry), c.hurry);
        const auto ranked = of(cc::cpu_rank_placements);
        ASSERT_EQ(ranked.size(), 1u);  // the held kind is the falling kind: not ranked
        EXPECT_EQ(ranked[0].args[0], c.danger);
        EXPECT_EQ(static_cast<int32_t>(ranked[0].args[2]), c.hole);
        const auto collected = of(cc::cpu_collect_placements);
        ASSERT_EQ(collected.size(), 2u);
        EXPECT_EQ(collected[1].args[0], 1u);
        EXPECT_EQ(collected[1].args[1], c.stack_high);
        // The held kind is spawned for collecting, then the falling kind again. Ranking the held
        // piece adds a second such pair.
        EXPECT_EQ(spawned(), (std::vector<uint32_t>{2, 2}));
        // The path plan's moves are undone.
        const game::PieceRecord p = game::PieceRecord::current(m());
        EXPECT_EQ(std::make_tuple(p.column(), p.row(), p.rotation()), std::make_tuple(int8_t{5}, int8_t{0}, uint8_t{1}));
    }
}

// A win of the held piece puts a swap step on top of the list. Steps are carried out from the
// index downwards, so index 2 makes the swap come before the move to the target. The swap step
// keeps the falling kind, 2, in its column byte, and its row and rotation bytes stay at 0xAA.
TEST_F(Planner, TheHeldPieceWinsOnlyWithAHigherScore) {
    struct Case {
        const char* what;
        std::vector<Rank> falling, held;
        std::vector<uint32_t> steps;  // the list's first 13 bytes
        std::vector<uint32_t> spawns;
    };
    // 20 against 10 takes the held piece, 20 against 20 does not. With both lists empty, -32768
    // ties with itself and the falling piece gets {0, 0, 0}; a held score of -5 beats an empty
    // list.
    const Case cases[] = {
        {"held scores higher", {{10, 1, 18, 0}}, {{20, 8, 18, 3}},
         {2, 0, 0xFF, 4, 6, 8, 18, 3, 0, 2, 0xAA, 0xAA, 5}, {4, 2, 4, 2}},
        {"a tie keeps the falling piece", {{20, 1, 18, 0}}, {{20, 8, 18, 3}},
         {1, 0, 0xFF, 4, 6, 1, 18, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA}, {4, 2, 4, 2}},
        {"nothing ranked: the cleared entry", {}, {},
         {1, 0, 0xFF, 4, 6, 0, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA}, {4, 2, 4, 2}},
        {"only the held piece ranked", {}, {{-5, 9, 16, 1}},
         {2, 0, 0xFF, 4, 6, 9, 16, 1, 0, 2, 0xAA, 0xAA, 5}, {4, 2, 4, 2}},
    };
    portrt::write_u8(m(), record_at + cpl::flags, 0x01);
    set_held(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls_seen.clear();
        // Starts at byte 5 to keep the fields before the list. Without the refill, a swap step
        // from the case before would remain where 0xAA is expected.
        for (uint32_t i = 5; i < 99; ++i) portrt::write_u8(m(), record_at + i, 0xAA);
        ranks[0] = c.falling;
        ranks[1] = c.held;
        h.call(game::cpu_plan_move);
        EXPECT_EQ(list_bytes(3), c.steps);
        EXPECT_EQ(spawned(), c.spawns);
        EXPECT_EQ(game::PieceRecord::current(m()).kind(), 2u);
    }
}

// Flag 0x08 turns on the square search, which replaces the ordinary ranking when it finds a site.
// 32767 is the largest 16-bit score, so the held slot cannot beat it and is not asked, although it
// has a site too.
TEST_F(Planner, SquareCompletionIsTakenWithoutTheHeldPiece) {
    portrt::write_u8(m(), record_at + cpl::flags, 0x08);
    set_held(4);
    square_found[0] = true;
    square_best[0] = 32767;
    square_found[1] = true;
    square_best[1] = 32767;
    h.call(game::cpu_plan_move);
    EXPECT_EQ(list_bytes(2), (std::vector<uint32_t>{1, 0, 0xFF, 4, 6, 7, 17, 3, 0}));
    EXPECT_EQ(of(0x80040500).size(), 1u);
    EXPECT_TRUE(of(cc::cpu_rank_placements).empty());

    // A lower square score for the falling piece: the held piece's site wins.
    calls_seen.clear();
    // Now the held slot is asked, and 60 beats 40. Both slots offer {7, 17, 3}, so only the index
    // 2 and the swap step tell which piece won.
    square_best[0] = 40;
    square_best[1] = 60;
    h.call(game::cpu_plan_move);
    EXPECT_EQ(list_bytes(3), (std::vector<uint32_t>{2, 0, 0xFF, 4, 6, 7, 17, 3, 0, 2, 0xAA, 0xAA, 5}));
    EXPECT_EQ(spawned(), (std::vector<uint32_t>{4, 2, 4, 2}));

    // In danger squares are not looked at.
    calls_seen.clear();
    board = {151, 12};
    h.call(game::cpu_plan_move);
    EXPECT_TRUE(of(0x80040500).empty());
    EXPECT_EQ(of(cc::cpu_rank_placements).size(), 2u);
}

// The issuer.
inline uint32_t clock_frames = 1;
void clock_model(uint8_t*, portrt::RegisterContext* ctx) { portrt::set_result(ctx, clock_frames); }
// Call marks rather than addresses: 1 to 6 lie far below the addresses of recorded routines, so
// actions() can pick them out with one comparison.
constexpr uint32_t shift_left_vram = 1, shift_right_vram = 2, rotate_vram = 3, drop_vram = 4, swap_vram = 5,
                   plan_vram = 6;

// Sets up a live player 0 on the current pad and replaces the planner with a recorder, so the
// steps come from step(). Delay 0 with one frame per update lets each update act.
class Issuer : public Planner {
protected:
    Issuer() {
        clock_frames = 1;
        patches.add(game::play_clock_frames, clock_model);
        patches.add(game::piece_shift_left, recorder<shift_left_vram>);
        patches.add(game::piece_shift_right, recorder<shift_right_vram>);
        patches.add(game::piece_rotate, recorder<rotate_vram>);
        patches.add(game::piece_hard_drop, recorder<drop_vram>);
        patches.add(game::hold_box_swap, recorder<swap_vram>);
        patches.add(game::cpu_plan_move, recorder<plan_vram>);
        portrt::write_u8(m(), record_at + 5, 0);  // step 0 carried out
        portrt::write_u32(m(), game::pad_record::current, pad0);
        portrt::write_u8(m(), player_at + 2, 1);
        game::PieceRecord p = game::PieceRecord::current(m());
        p.set_state(1);
        p.set_normal_speed(20);
        p.set_fall_speed(20);
    }
    void step(uint32_t k, uint8_t column, int8_t row, uint8_t rotation, uint8_t command) {
        // The index byte comes first, so step k fills record bytes 6 + 4 * k onwards: step 1 is at
        // 10 to 13.
        const uint32_t at = record_at + 5 + 4 * k;
        portrt::write_u8(m(), at + 1, column);
        portrt::write_u8(m(), at + 2, static_cast<uint8_t>(row));
        portrt::write_u8(m(), at + 3, rotation);
        portrt::write_u8(m(), at + 4, command);
    }
    void update() { h.call(game::func_8004311C); }
    std::vector<uint32_t> actions() {
        std::vector<uint32_t> out;
        for (const Recorded& r : calls_seen)
            if (r.vram <= plan_vram) out.push_back(r.vram);
        return out;
    }
};

// Each update adds the clock's frames to delay_frames, acts once the sum exceeds the delay and
// then starts again from 0. With delay 5 the sums 1 to 5 wait and 6 acts, giving updates 6 and 12.
// The final step does not complete, so it drops both times.
TEST_F(Issuer, DelayFiveStepsEverySixthUpdate) {
    portrt::write_u8(m(), record_at + cpl::input_delay, 5);
    portrt::write_u8(m(), record_at + cpl::flags, cpl::flag_hard_drop);
    step(0, 0, -1, 4, 6);
    std::vector<uint32_t> drops_at;
    for (uint32_t u = 1; u <= 13; ++u) {
        calls_seen.clear();
        update();
        if (!actions().empty()) drops_at.push_back(u);
    }
    EXPECT_EQ(drops_at, (std::vector<uint32_t>{6, 12}));
    // The pacing sum is one byte.
    portrt::write_u8(m(), record_at + cpl::input_delay, 255);
    // 250 + 10 is 260, kept as 4 in a byte. 4 does not exceed the delay of 255, so the issuer
    // waits and the sum is not reset.
    portrt::write_u8(m(), game::cpu_player::delay_frames, 250);
    clock_frames = 10;
    update();
    EXPECT_EQ(portrt::read_u8(m(), game::cpu_player::delay_frames), 4u);
}

// An update needs the pad of the record's player to be current, that player alive and a plan state
// other than idle. State 1 calls the planner, becomes 2 and acts in the same update; if the pad or
// the alive check fails, the request stays at 1.
TEST_F(Issuer, RunsOnlyForTheComputersLivePlayerWithAPlan) {
    step(0, 0, -1, 4, 6);
    portrt::write_u8(m(), record_at + cpl::flags, cpl::flag_hard_drop);
    struct Case {
        const char* what;
        uint32_t pad;
        uint8_t alive, plan_state;
        std::vector<uint32_t> actions;
        uint8_t state_after;
    };
    const Case cases[] = {
        {"planned", pad0, 1, 2, {drop_vram}, 2},
        {"plan requested", pad0, 1, 1, {plan_vram, drop_vram}, 2},
        {"another player current", pad0 + 184, 1, 1, {}, 1},
        {"not alive", pad0, 0, 1, {}, 1},
        {"idle", pad0, 1, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls_seen.clear();
        portrt::write_u32(m(), game::pad_record::current, c.pad);
        portrt::write_u8(m(), player_at + 2, c.alive);
        portrt::write_u8(m(), record_at + cpl::plan_state, c.plan_state);
        update();
        EXPECT_EQ(actions(), c.actions);
        EXPECT_EQ(portrt::read_u8(m(), record_at + cpl::plan_state), c.state_after);
    }
}

// In these cases a bit besides 0x1000 clears the words at 0x84 and 0x88, while 0x1000 alone leaves
// both as they were. Pressed together with 0x8000, 0x1000 is cleared too.
TEST_F(Issuer, ThePadKeepsOnlyTheStartButton) {
    step(0, 0, -1, 4, 6);
    struct Case {
        uint32_t held, second;
        bool cleared;
    };
    for (const Case& c : {Case{0x8000, 0x0200, true}, Case{0x1000, 0, false}, Case{0, 0x1000, false},
                          Case{0x1000 | 0x8000, 0, true}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.held << " " << c.second);
        portrt::write_u32(m(), repeat_set + 0x84, 0xFFFF);
        portrt::write_u32(m(), repeat_set + 0x88, c.held);
        portrt::write_u32(m(), repeat_set + 0x8C, c.second);
        update();
        EXPECT_EQ(portrt::read_u32(m(), repeat_set + 0x84), c.cleared ? 0u : 0xFFFFu);
        EXPECT_EQ(portrt::read_u32(m(), repeat_set + 0x88), c.cleared ? 0u : c.held);
    }
}

// A step either keeps its index while it acts or waits, or finds its goal reached and lowers the
// index without acting. A shift that arrives at the target column therefore still leaves index 1;
// completion is noticed only by a later update.
TEST_F(Issuer, EachCommandActsOrCompletes) {
    struct Case {
        const char* what;
        // Bit 4 allows the hard drop, bit 5 the fall speed 256 on the final step, bit 6 the speed
        // 64 and bit 7 double shifts. hurry works like bits 4, 6 and 7 together.
        uint8_t flags, hurry;
        // Start value of both speeds. 20 is raised to 64, while 60 is already fast enough and
        // stays 60.
        int16_t speed;
        // For command 5 the column byte holds the kind to swap away: 2 matches the piece and
        // swaps, 4 does not match and counts as done.
        uint8_t column, rotation, kind;
        // Descend waits for row 10 and is done at row 3, where the piece stands. In the final step
        // -1 goes with the hard drop and 12 with the faster fall.
        int8_t row;
        uint8_t command;
        // A double shift does not pass the target: from column 5, target 7 takes two shifts and
        // target 6 only one.
        std::vector<uint32_t> actions;
        int8_t index_after;
        // Speed 64 goes into both fields, 256 into the fall speed alone. With flags 0x60, bit 5
        // wins over bit 6.
        int16_t normal_after, fall_after;
    };
    // The piece: column 5, row 3, rotation 1, kind 2; the step is index 1.
    const Case cases[] = {
        {"descend waits", 0, 0, 20, 5, 1, 0, 10, 0, {}, 1, 20, 20},
        {"descend speeds up with bit 6", 0x40, 0, 20, 5, 1, 0, 10, 0, {}, 1, 64, 64},
        {"descend speeds up in a hurry", 0, 1, 20, 5, 1, 0, 10, 0, {}, 1, 64, 64},
        {"a fast piece is not slowed", 0x40, 0, 60, 5, 1, 0, 10, 0, {}, 1, 60, 60},
        {"descend done", 0x40, 0, 20, 5, 1, 0, 3, 0, {}, 0, 20, 20},
        {"right once", 0, 0, 20, 8, 1, 0, 0, 1, {shift_right_vram}, 1, 20, 20},
        {"right twice with bit 7", 0x80, 0, 20, 7, 1, 0, 0, 1, {shift_right_vram, shift_right_vram}, 1, 20, 20},
        {"right once when one is left", 0x80, 0, 20, 6, 1, 0, 0, 1, {shift_right_vram}, 1, 20, 20},
        {"right twice in a hurry", 0, 1, 20, 9, 1, 0, 0, 1, {shift_right_vram, shift_right_vram}, 1, 20, 20},
        {"right done", 0, 0, 20, 5, 1, 0, 0, 1, {}, 0, 20, 20},
        {"left once", 0, 0, 20, 2, 1, 0, 0, 2, {shift_left_vram}, 1, 20, 20},
        {"left twice", 0x80, 0, 20, 0, 1, 0, 0, 2, {shift_left_vram, shift_left_vram}, 1, 20, 20},
        {"left done past the target", 0, 0, 20, 6, 1, 0, 0, 2, {}, 0, 20, 20},
        {"turn +1", 0, 0, 20, 5, 3, 0, 0, 3, {rotate_vram}, 1, 20, 20},
        {"turn -1 done", 0, 0, 20, 5, 1, 0, 0, 4, {}, 0, 20, 20},
        {"swap the falling kind", 0, 0, 20, 2, 0, 0, 0, 5, {swap_vram}, 1, 20, 20},
        {"swap done", 0, 0, 20, 4, 0, 0, 0, 5, {}, 0, 20, 20},
        {"final waits", 0, 0, 20, 0, 4, 0, -1, 6, {}, 1, 20, 20},
        {"final hard drop with bit 4", 0x10, 0, 20, 0, 4, 0, -1, 6, {drop_vram}, 1, 20, 20},
        {"final hard drop in a hurry", 0, 1, 20, 0, 4, 0, -1, 6, {drop_vram}, 1, 20, 20},
        {"final 256 with bit 5", 0x60, 0, 20, 0, 4, 0, 12, 6, {}, 1, 20, 256},
        {"final 64 with bit 6", 0x40, 0, 20, 0, 4, 0, 12, 6, {}, 1, 64, 64},
        {"final: a fast piece keeps its speed", 0x60, 0, 80, 0, 4, 0, 12, 6, {}, 1, 80, 80},
        {"command 7 does nothing", 0xFF, 1, 20, 9, 3, 0, 19, 7, {}, 1, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        calls_seen.clear();
        game::PieceRecord p = game::PieceRecord::current(m());
        p.set_column(5);
        p.set_row(3);
        p.set_rotation(1);
        p.set_kind(2);
        p.set_normal_speed(c.speed);
        p.set_fall_speed(c.speed);
        portrt::write_u8(m(), record_at + cpl::flags, c.flags);
        portrt::write_u8(m(), game::cpu_player::hurry, c.hurry);
        portrt::write_u8(m(), record_at + 5, static_cast<uint8_t>(1));
        step(1, c.column, c.row, c.rotation, c.command);
        update();
        EXPECT_EQ(actions(), c.actions);
        EXPECT_EQ(portrt::read_s8(m(), record_at + 5), c.index_after);
        EXPECT_EQ(p.normal_speed(), c.normal_after);
        EXPECT_EQ(p.fall_speed(), c.fall_after);
        if (!of(rotate_vram).empty()) {
            EXPECT_EQ(static_cast<int32_t>(of(rotate_vram)[0].args[1]), 1);
        }
        if (!of(swap_vram).empty()) {
            EXPECT_EQ(of(swap_vram)[0].args[0], hold_box_at);
            EXPECT_EQ(of(swap_vram)[0].args[1], piece_at);
        }
    }
}

}  // namespace
