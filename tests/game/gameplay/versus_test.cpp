// Versus play: the record each rule sets up, a player's entry, attacks that
// cancel pending rows first, the garbage phase's timing and top-out, the
// rows it inserts with their hole, targets, knock-outs and rule 1's common
// target. Records are read as raw bytes at their offsets.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/random.hpp"
#include "support/isolated.hpp"
#include "versus_fixture.hpp"

namespace {

using namespace versus_test;
using test_support::GameDataPlanter;

// Calls the versus routines one at a time and reads the records they leave behind. A test uses
// start to build the record and join the players, often writes entry bytes directly to reach a
// state quickly, and uses select before routines that work on the current player, such as an
// attack or the garbage phase. Where a result hangs on random numbers, the queue here supplies
// them in order and a counter notes how many were taken.
std::deque<uint32_t> scripted_draws;
uint32_t draws_taken = 0;
// Once the queue is empty each further draw is 0, and it is still counted, so a test can count
// draws without scripting them.
void scripted_rand(uint8_t*, portrt::RegisterContext* ctx) {
    uint32_t v = 0;
    if (!scripted_draws.empty()) {
        v = scripted_draws.front();
        scripted_draws.pop_front();
    }
    ++draws_taken;
    portrt::set_result(ctx, v);
}

class VersusPlay : public Versus {
protected:
    VersusPlay() {
        // The queue and counter are globals that outlive a test, so they are reset for each
        // fixture.
        scripted_draws.clear();
        draws_taken = 0;
    }
    // The patch stays in place for the rest of the test, so later steps can refill scripted_draws
    // directly.
    void script_rand(std::vector<uint32_t> draws) {
        scripted_draws.assign(draws.begin(), draws.end());
        patches.add(game::rand_bits32, scripted_rand);
    }
    // Runs one frame of the phase for the current player. The tests below see 0 while it runs, 1
    // when there is no phase to run, 2 when the delivery is over and 3 on a top-out.
    uint32_t update() { return h.call(game::garbage_phase_update, 1u).v0; }
    // A block in the top row on `block_frame` of a running phase: result 3
    // in that frame, no row inserted, the topped-out byte set.
    void top_out_on(int block_frame) {
        start(2, 2);
        select(1);
        write_u8(rdram(), entry(1) + 0x1C, 3);
        h.call(game::garbage_phase_start);
        for (int frame = 1; frame < block_frame; ++frame) EXPECT_EQ(update(), 0u);
        // Read just before the last update because earlier frames may have delivered: with the
        // block on frame 3, a row has already arrived on frame 1 and 2 of the 3 are left.
        const uint8_t before = pending(1);
        place({{5, 0}}, 1);
        EXPECT_EQ(update(), 3u);
        EXPECT_EQ(pending(1), before);
        EXPECT_EQ(entry_byte(1, 0x04), 1);
        // The block is still in row 0, so the board was not pushed up.
        EXPECT_EQ(kind(5, 0), 1);
    }
};

TEST_F(VersusPlay, SetUpByRule) {
    struct Case {
        uint8_t players, rule;
        uint8_t indicator_count;
        uint8_t shown_and_slots;  // every byte of the records at set-up
    };
    // Rule 0 leaves the indicator bytes at 0, hidden with their slots closed, while rules 1 and 2
    // start them at 1.
    const Case cases[] = {{2, 0, 2, 0}, {4, 0, 4, 0}, {2, 2, 2, 1}, {4, 2, 4, 1}, {1, 1, 1, 1}, {4, 1, 4, 1}};
    script_rand({});
    for (const Case& c : cases) {
        SCOPED_TRACE("players " + std::to_string(c.players) + " rule " + std::to_string(c.rule));
        write_u8(rdram(), game::versus::player_count, c.players);
        write_u8(rdram(), V + 5, c.rule);
        // Refilled for each case, since rule 1 uses up a draw to pick the common target: 7 % 4 is
        // 3 with four players and 7 % 1 is 0 with one.
        scripted_draws = {7};
        h.call(game::versus_setup, V);
        EXPECT_NE(read_u32(rdram(), V), 0u);
        EXPECT_EQ(read_u8(rdram(), V + 4), 0);
        EXPECT_EQ(read_u8(rdram(), V + 0x0C), c.indicator_count);
        EXPECT_NE(read_u32(rdram(), game::versus::image), 0u);
        for (uint32_t i = 0; i < c.indicator_count; ++i)
            for (uint32_t b = 0; b < 5; ++b) EXPECT_EQ(read_u8(rdram(), indicator(i) + b), c.shown_and_slots);
        if (c.rule == 1) {
            EXPECT_EQ(read_u8(rdram(), V + 0x30), 7 % c.players);
            EXPECT_EQ(read_u8(rdram(), V + 0x31), 0);
            // Two colours of four halfwords each: the red of the frame, whose alpha is replaced
            // when it is drawn, and the white tint with alpha 32.
            const int16_t colours[8] = {255, 0, 0, 255, 255, 255, 255, 32};
            for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(read_s16(rdram(), V + 0x32 + 2 * k), colours[k]);
            EXPECT_EQ(read_u16(rdram(), V + 0x42), 0);
        }
        h.call(game::versus_teardown, V);
        EXPECT_EQ(read_u32(rdram(), V), 0u);
        EXPECT_EQ(read_u8(rdram(), V + 4), 0);
        // Teardown puts the rule back to 0, so it has to be written again before every set-up.
        EXPECT_EQ(read_u8(rdram(), V + 5), 0);
    }
    // The four-record layout: positions and player colours with alpha 128.
    start(4, 2);
    const int16_t xs[4] = {61, 145, 230, 314};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read_s16(rdram(), indicator(i) + 6), xs[i]);
        EXPECT_EQ(read_s16(rdram(), indicator(i) + 8), 267);
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(read_s16(rdram(), V + 8 + 6 + 8 * i + 2 * k), GameDataPlanter::versus_player_colours[i][k]);
        EXPECT_EQ(read_s16(rdram(), V + 8 + 6 + 8 * i + 6), 128);
    }
    EXPECT_TRUE(asserted_lines.empty());
}

TEST_F(VersusPlay, MarkImageIsLoadedAfterAFrameAndFreedWithTheRecord) {
    write_u8(rdram(), game::versus::player_count, 4);
    write_u8(rdram(), V + 5, 2);
    h.call(game::versus_setup, V);
    const uint32_t image = read_u32(rdram(), game::versus::image);
    EXPECT_EQ(frames_waited, 1);
    // The size query is logged with destination 0, then the load goes into the block that the
    // image pointer now names.
    EXPECT_EQ(archive_reads, (std::vector<ArchiveRead>{{0x273A00, 0, 80}, {0x273A00, image, 80}}));
    EXPECT_EQ(read_u16(rdram(), image), 8);  // the mark's header: 8 x 8
    EXPECT_EQ(read_u16(rdram(), image + 2), 8);
    // The addresses must be saved here, because teardown clears the entries pointer.
    const uint32_t entries = read_u32(rdram(), V), records = read_u32(rdram(), V + 8);
    h.call(game::versus_teardown, V);
    // The entries, the indicator records and the image went back to the heap:
    // the next set-up gets the same blocks.
    write_u8(rdram(), V + 5, 2);
    h.call(game::versus_setup, V);
    EXPECT_EQ(read_u32(rdram(), V), entries);
    EXPECT_EQ(read_u32(rdram(), V + 8), records);
    EXPECT_EQ(read_u32(rdram(), game::versus::image), image);
}

TEST_F(VersusPlay, RuleOutsideTheThreeAsserts) {
    write_u8(rdram(), game::versus::player_count, 2);
    write_u8(rdram(), V + 5, 3);
    h.call(game::versus_setup, V);
    h.call(game::versus_teardown, V);
    // The recording fake returns, so set-up carries on after its report and leaves rule 3 in place
    // for teardown to report as well.
    EXPECT_EQ(asserted_lines, (std::vector<uint32_t>{276, 307}));
}

TEST_F(VersusPlay, EntryIsResetAndSeededAndTheSeedAdvances) {
    start(2, 2);
    const uint32_t e = entry(1);
    // Filling the entry with 0xAB makes any listed byte that the reset fails to write show up.
    for (uint32_t b = 0; b < entry_size; ++b) write_u8(rdram(), e + b, 0xAB);
    // The seed is above the signed 32-bit range, so the hole also checks for an unsigned
    // remainder: 4000000007 % 10 is 7.
    const uint32_t seed_word = 0x80398000, seed = 4000000007u;
    write_u32(rdram(), seed_word, seed);
    select(1);
    h.call(game::versus_entry_init, e, seed_word);
    const std::vector<std::pair<uint32_t, uint8_t>> bytes = {
        {0x00, 0}, {0x01, 0}, {0x03, 0}, {0x04, 0}, {0x10, 5},  {0x14, 12}, {0x15, seed % 10},
        {0x16, 0}, {0x1C, 0}, {0x1D, 1}, {0x1E, 1}, {0x1F, 1}, {0x20, 1},  {0x21, 1}};
    for (const auto& [offset, value] : bytes) EXPECT_EQ(read_u8(rdram(), e + offset), value) << "offset " << offset;
    EXPECT_EQ(read_u32(rdram(), e + 0x08), 0u);
    EXPECT_EQ(read_u32(rdram(), e + 0x0C), 0u);
    EXPECT_EQ(read_u32(rdram(), e + 0x18), seed);
    // The entry keeps the seed it was given, and the shared word moves on to the scrambled value.
    EXPECT_EQ(read_u32(rdram(), seed_word), game::scramble_bits32_value(seed));
}

TEST_F(VersusPlay, AttackCancelsOwnPendingRowsFirst) {
    struct Case {
        const char* name;
        uint8_t rule, own_pending;
        uint32_t rows;
        uint8_t own_after, target_after;
    };
    const Case cases[] = {
        {"3 pending, attack 2: 1 left, nothing sent", 2, 3, 2, 1, 0},
        {"3 pending, attack 4: none left, 1 sent", 2, 3, 4, 0, 1},
        {"3 pending, attack 3: none left, nothing sent", 2, 3, 3, 0, 0},
        {"nothing pending: all sent", 2, 0, 4, 0, 4},
        {"no attack", 2, 3, 0, 3, 0},
        {"rule 0 sends nothing", 0, 3, 4, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(2, c.rule);
        write_u8(rdram(), entry(0) + 0x1C, c.own_pending);
        select(0);
        h.call(game::versus_attack, c.rows);
        EXPECT_EQ(pending(0), c.own_after);
        EXPECT_EQ(pending(1), c.target_after);
        // Pending and received agree here because both began at 0 and player 1 delivers nothing in
        // between.
        EXPECT_EQ(received(1), c.target_after);
        h.call(game::versus_teardown, V);
    }
}

TEST_F(VersusPlay, AttackWithoutATargetOrAtItselfSendsNothing) {
    start(2, 2);
    select(0);
    // 255 means no target.
    write_u8(rdram(), entry(0) + 0x1D, 255);
    h.call(game::versus_attack, 3u);
    write_u8(rdram(), entry(0) + 0x1D, 0);
    h.call(game::versus_attack, 3u);
    EXPECT_EQ(pending(0), 0);
    EXPECT_EQ(pending(1), 0);
    // An inactive attacker sends nothing either.
    write_u8(rdram(), entry(0) + 0x1D, 1);
    write_u8(rdram(), entry(0), 0);
    h.call(game::versus_attack, 3u);
    EXPECT_EQ(pending(1), 0);
}

TEST_F(VersusPlay, PendingWrapsAtAByteReceivedDoesNot) {
    start(2, 2);
    write_u8(rdram(), entry(1) + 0x1C, 250);
    write_u32(rdram(), entry(1) + 0x08, 0xFFFFFFF0u);
    h.call(game::versus_entry_receive, entry(1), 10u);
    // 250 + 10 is 260, which leaves 4 in a byte; the 32-bit total has room for the same 10 rows.
    EXPECT_EQ(pending(1), 4);
    EXPECT_EQ(received(1), 0xFFFFFFFAu);
}

TEST_F(VersusPlay, SevenPendingRowsArriveFiveFramesApartFiveAtATime) {
    start(2, 2, 1000003);  // hole 3
    select(1);
    write_u8(rdram(), entry(1) + 0x1C, 7);
    place({{0, 19}}, 2);  // a block that rises with the rows
    // An empty script makes every filled cell come from a draw of 0, and what matters here is the
    // count taken.
    script_rand({});
    h.call(game::garbage_phase_start);
    EXPECT_EQ(entry_byte(1, 0x01), 1);
    std::vector<int> arrivals;
    std::vector<uint32_t> results;
    for (int frame = 1; frame <= 21; ++frame) {
        const uint8_t before = pending(1);
        results.push_back(update());
        // A drop in the pending count marks the frame in which a row arrived.
        if (pending(1) != before) arrivals.push_back(frame);
    }
    // Five frames separate the rows, and the fifth, in frame 21, ends the phase with result 2
    // although two rows are still pending.
    EXPECT_EQ(arrivals, (std::vector<int>{1, 6, 11, 16, 21}));
    EXPECT_EQ(results.back(), 2u);
    results.pop_back();
    EXPECT_EQ(results, std::vector<uint32_t>(20, 0u));
    EXPECT_EQ(pending(1), 2);
    EXPECT_EQ(entry_byte(1, 0x05), 5);
    // The block began in row 19, so five rows lift it to row 14.
    EXPECT_EQ(kind(0, 14), 2);  // five rows higher
    for (int r = 15; r < 20; ++r) {
        EXPECT_EQ(kind(3, r), game::BlockCell::kind_empty) << "row " << r;
        EXPECT_NE(kind(4, r), game::BlockCell::kind_empty) << "row " << r;
    }
    EXPECT_EQ(draws_taken, 45u);  // nine filled columns per row
    // The next phase delivers the other two, the first in its first frame.
    h.call(game::garbage_phase_start);
    EXPECT_EQ(update(), 0u);
    for (int frame = 2; frame < 6; ++frame) EXPECT_EQ(update(), 0u);
    // This is the phase's sixth frame, when the second and last row arrives.
    EXPECT_EQ(update(), 2u);
    EXPECT_EQ(pending(1), 0);
    // Nothing pending: the phase does not run.
    h.call(game::garbage_phase_start);
    EXPECT_EQ(entry_byte(1, 0x01), 0);
    EXPECT_EQ(update(), 1u);
}

TEST_F(VersusPlay, GarbageRowTakesOneDrawPerFilledColumnInColumnOrder) {
    start(1, 2, 1000006);  // hole 6
    select(0);
    script_rand({100, 101, 102, 103, 104, 105, 106, 107, 108});
    h.call(game::garbage_row_insert, entry(0) + 0x14);
    // A filled cell's kind is its draw % 7, so 100 gives 2. Column 6 is the hole and takes no
    // draw, which is why 106 lands in column 7.
    const uint8_t expected[10] = {100 % 7, 101 % 7, 102 % 7, 103 % 7, 104 % 7, 105 % 7, 7, 106 % 7, 107 % 7, 108 % 7};
    for (int c = 0; c < 10; ++c) EXPECT_EQ(kind(c, 19), expected[c]) << "column " << c;
    for (int c = 0; c < 10; ++c) EXPECT_EQ(kind(c, 18), game::BlockCell::kind_empty);
    EXPECT_EQ(entry_byte(0, 0x16), 1);
}

// A block in the top row ends the delivery in that frame, waiting or not.

TEST_F(VersusPlay, BlockInTheTopRowTopsOutOnTheFirstFrame) { top_out_on(1); }
// Frame 3 lies between the arrivals of frames 1 and 6, so the top row is checked even when no row
// is due.
TEST_F(VersusPlay, BlockInTheTopRowTopsOutWhileWaiting) { top_out_on(3); }

TEST_F(VersusPlay, RuleZeroDeliversNothing) {
    start(2, 0);
    select(1);
    write_u8(rdram(), entry(1) + 0x1C, 4);
    h.call(game::garbage_phase_start);
    // Starting the phase under rule 0 throws the pending rows away instead of keeping them for
    // later.
    EXPECT_EQ(pending(1), 0);
    EXPECT_EQ(update(), 1u);
    EXPECT_EQ(entry_byte(1, 0x02), 1);
}

TEST_F(VersusPlay, HoleMovesAfterTheTwelfthRowAndAgainOnlyWhenTheCounterComesRound) {
    const uint32_t seed = 1000004;
    start(1, 2, seed);
    select(0);
    // The source sits inside the entry: the hole is at +1, the row counter at +2 and the seed at
    // +4.
    const uint32_t source = entry(0) + 0x14;
    const uint32_t first_hole = seed % 10, second_seed = game::scramble_bits32_value(seed);
    for (int row = 1; row <= 12; ++row) {
        h.call(game::garbage_row_insert, source);
        EXPECT_EQ(kind(static_cast<int32_t>(first_hole), 19), game::BlockCell::kind_empty) << "row " << row;
    }
    // The move happens as the twelfth row goes in, so the thirteenth is the first to use the new
    // hole.
    EXPECT_EQ(read_u8(rdram(), source + 1), second_seed % 10);
    EXPECT_EQ(read_u32(rdram(), source + 4), second_seed);
    h.call(game::garbage_row_insert, source);
    EXPECT_EQ(kind(static_cast<int32_t>(second_seed % 10), 19), game::BlockCell::kind_empty);
    EXPECT_EQ(read_u8(rdram(), source + 2), 13);  // never reset
    // Only when the byte comes round to 12 does the hole move again.
    write_u8(rdram(), source + 2, 255);
    h.call(game::garbage_row_insert, source);
    // The counter wraps from 255 to 0 and the seed is unchanged, so passing a high count does not
    // move the hole.
    EXPECT_EQ(read_u8(rdram(), source + 2), 0);
    EXPECT_EQ(read_u32(rdram(), source + 4), second_seed);
    // From 11 the next row brings the counter to 12, which scrambles the seed again.
    write_u8(rdram(), source + 2, 11);
    h.call(game::garbage_row_insert, source);
    EXPECT_EQ(read_u32(rdram(), source + 4), game::scramble_bits32_value(second_seed));
}

TEST_F(VersusPlay, TargetMoves) {
    struct Case {
        const char* name;
        uint8_t start;
        uint8_t allowed[4];
        portrt::GuestFunction* move;
        uint8_t expected;
    };
    // The allowed bytes are given by slot. In the first case the search goes down from 3, passes
    // closed slots 2 and 1 and stops at 0.
    const Case cases[] = {
        {"prev skips a closed slot", 3, {1, 0, 0, 1}, game::versus_target_prev, 0},
        {"prev at the lowest allowed stays", 0, {1, 1, 1, 1}, game::versus_target_prev, 0},
        {"next skips a closed slot", 0, {1, 0, 1, 1}, game::versus_target_next, 2},
        {"next at the highest allowed stays", 2, {1, 1, 1, 0}, game::versus_target_next, 2},
        {"cycle wraps to the lowest", 3, {0, 1, 0, 1}, game::versus_target_cycle, 1},
        {"cycle with no other allowed stays", 2, {0, 0, 1, 0}, game::versus_target_cycle, 2},
        {"cycle from a closed target with none allowed stays", 2, {0, 0, 0, 0}, game::versus_target_cycle, 2},
    };
    start(4, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_u8(rdram(), entry(0) + 0x1D, c.start);
        for (uint32_t i = 0; i < 4; ++i) write_u8(rdram(), entry(0) + 0x1E + i, c.allowed[i]);
        h.call(c.move, 0u);
        EXPECT_EQ(target(0), c.expected);
        // The start value is written straight into the entry, past the indicator, so the indicator
        // is compared only when a move has updated it.
        if (c.expected != c.start) {
            EXPECT_EQ(read_u8(rdram(), indicator(0) + 10), c.expected);
        }
    }
    // A target outside the players (none) is looked for from the highest one.
    write_u8(rdram(), entry(0) + 0x1D, 255);
    for (uint32_t i = 0; i < 4; ++i) write_u8(rdram(), entry(0) + 0x1E + i, i == 2);
    h.call(game::versus_target_prev, 0u);
    EXPECT_EQ(target(0), 2);
}

TEST_F(VersusPlay, InactivePlayersTargetsAreLeftAlone) {
    start(2, 2);
    write_u8(rdram(), entry(0), 0);
    // Player 0 was made inactive above, so neither its entry nor its indicator takes the new
    // target.
    h.call(game::versus_set_target, 0u, 0u);
    EXPECT_EQ(target(0), 1);
    EXPECT_EQ(read_u8(rdram(), indicator(0) + 10), 1);
}

TEST_F(VersusPlay, KnockOutUnderRuleTwoMovesEveryTargetOffThePlayer) {
    start(4, 2);
    EXPECT_EQ((std::vector<uint8_t>{target(0), target(1), target(2), target(3)}), (std::vector<uint8_t>{1, 2, 3, 0}));
    h.call(game::versus_knock_out, V, 2u);
    EXPECT_EQ(entry_byte(2, 0), 0);
    // The slot is closed in all four entries, including that of the player who is out.
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(entry_byte(k, 0x1E + 2), 0) << "entry " << k;
    EXPECT_EQ(target(1), 3);
    // The indicator is hidden and its slots closed, but the target byte keeps its old 3, so
    // readers must look at the shown byte first.
    EXPECT_EQ(indicator_bytes(2), (std::vector<uint8_t>{0, 0, 0, 0, 0, 3}));
    for (uint32_t k : {0u, 1u, 3u}) EXPECT_EQ(read_u8(rdram(), indicator(k) + 1 + 2), 0) << "indicator " << k;
    EXPECT_EQ(indicator_bytes(1), (std::vector<uint8_t>{1, 1, 0, 0, 1, 3}));
    h.call(game::versus_knock_out, V, 3u);
    // The search from 3 wraps round to 0, the lowest slot still open to player 1.
    EXPECT_EQ(target(1), 0);
    EXPECT_EQ(target(0), 1);
}

TEST_F(VersusPlay, KnockedOutTargetStaysWhenNoOtherIsAllowed) {
    start(2, 2);
    h.call(game::versus_knock_out, V, 1u);
    // Player 0 may not aim at itself, so there is nowhere to move and the target stays on the
    // inactive player, who still collects the rows of a later attack.
    EXPECT_EQ(target(0), 1);
    select(0);
    h.call(game::versus_attack, 2u);
    EXPECT_EQ(pending(1), 2);
}

TEST_F(VersusPlay, RuleOneCommonTarget) {
    // Two active players: the common target's clear sends nothing and the
    // pick makes the other player the target of both.
    script_rand({1});
    start(2, 1);
    EXPECT_EQ(read_u8(rdram(), V + 0x30), 1);
    EXPECT_EQ(target(0), 1);
    EXPECT_EQ(target(1), 1);
    select(1);
    h.call(game::versus_attack, 3u);
    h.call(game::versus_note_line_clear, 1u);
    // Player 1 is its own target under this rule, and an attack on oneself is dropped.
    EXPECT_EQ(pending(0), 0);
    EXPECT_EQ(read_u8(rdram(), V + 0x31), 1);
    h.call(game::rotation_pick, V + 0x30);
    EXPECT_EQ(read_u8(rdram(), V + 0x30), 0);
    EXPECT_EQ(read_u8(rdram(), V + 0x31), 0);
    EXPECT_EQ(target(0), 0);
    EXPECT_EQ(target(1), 0);
    // Another player's clear raises nothing.
    h.call(game::versus_note_line_clear, 1u);
    EXPECT_EQ(read_u8(rdram(), V + 0x31), 0);
    // One active player: the request stays raised and nothing changes.
    h.call(game::versus_knock_out, V, 1u);
    // Player 0 is the common target by now, so this knock-out raises the request.
    h.call(game::versus_knock_out, V, 0u);
    EXPECT_EQ(read_u8(rdram(), V + 0x31), 1);
    // Making player 1 active again by hand leaves exactly one active player for the pick.
    write_u8(rdram(), entry(1), 1);
    h.call(game::rotation_pick, V + 0x30);
    EXPECT_EQ(read_u8(rdram(), V + 0x31), 1);
    EXPECT_EQ(read_u8(rdram(), V + 0x30), 0);
}

TEST_F(VersusPlay, RuleOnePickAmongSeveralAdvancesPastInactivePlayers) {
    // The first draw is used by set-up to choose player 0, the second by the pick.
    script_rand({0, 5});
    start(4, 1);
    EXPECT_EQ(read_u8(rdram(), V + 0x30), 0);
    // With four active players the draw 5 gives 5 % 3 + 1 = 3 steps.
    h.call(game::rotation_pick, V + 0x30);
    EXPECT_EQ(read_u8(rdram(), V + 0x30), 3);
    for (uint32_t p = 0; p < 4; ++p) EXPECT_EQ(target(p), 3);
    // Player 1 out: it keeps its target; steps skip it.
    write_u8(rdram(), entry(1), 0);
    scripted_draws = {1};  // 1 % 2 + 1 = 2 steps: 3 -> 0 -> 2
    h.call(game::rotation_pick, V + 0x30);
    EXPECT_EQ(read_u8(rdram(), V + 0x30), 2);
    // The pick hands the new target to active players only.
    EXPECT_EQ(target(1), 3);
    EXPECT_EQ(target(0), 2);
    // A knock-out of the common target asks for a new one.
    h.call(game::versus_knock_out, V, 2u);
    EXPECT_EQ(read_u8(rdram(), V + 0x31), 1);
}

TEST_F(VersusPlay, MayTargetOutsideTheFourPlayersAsserts) {
    start(2, 2);
    // The word at 0x20 covers the last two slots and the two bytes after them, so it would show a
    // stray write for slot 4.
    const uint32_t before = read_u32(rdram(), entry(0) + 0x20);
    h.call(game::versus_entry_set_may_target, entry(0), 4u, 0u);
    EXPECT_EQ(asserted_lines, (std::vector<uint32_t>{96}));
    EXPECT_EQ(read_u32(rdram(), entry(0) + 0x20), before);
}

TEST_F(VersusPlay, NoPlayersTrapsInTheRotation) {
    struct Case {
        portrt::GuestFunction* routine;
        const char* message;
    };
    for (const Case& c : {Case{game::rotation_init, "break at original vram 0x800743F8"},
                          Case{game::rotation_advance, "break at original vram 0x80073BD0"}}) {
        write_u8(rdram(), game::versus::player_count, 0);
        // The exit check runs the call in a child process and matches only what that prints to
        // stderr, so stdout is sent there first. The pattern ties each trap to its own routine.
        EXPECT_EXIT((dup2(2, 1), h.call(c.routine, V + 0x30)), ::testing::ExitedWithCode(1), c.message);
    }
}

}  // namespace
