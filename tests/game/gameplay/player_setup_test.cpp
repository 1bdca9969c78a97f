// Player set-up and controls: the set-up's order with the player's own copy
// of the seed, the records it leaves, the versus rules, the handicap rows and
// line goal, the tear-down's order, and the pad mapped to the piece's
// requests, speeds, hold, drop and targeting.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/boot.hpp"
#include "game/input_ring.hpp"
#include "game/next_queue.hpp"
#include "game/pad_records.hpp"
#include "game/player_setup.hpp"
#include "portrt/replacements.hpp"
#include "rules_fixture.hpp"

namespace {

using namespace rules_test;
using portrt::read_s16;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;
namespace psc = game::player_setup_calls;
namespace pk = game::player_controls;

// The records the tests build by hand lie at fixed guest addresses, apart from each other so that
// a write to one cannot show up in another. The entry is only an address for the faked allocator
// to return.
constexpr uint32_t setup = 0x80390200;  // the PlayerSetup
constexpr uint32_t versus_state = 0x80390300;
constexpr uint32_t entry = 0x80390400;
constexpr uint32_t pad = game::pad_record::base;

// The set-up's seed word as the routines see it, and each advancing it.
std::vector<std::pair<uint32_t, uint32_t>> seeds;  // {routine, seed value seen}
// SeedArg says which argument points at the seed word, since the position is the routine's own
// affair. The value is recorded before it is advanced to three times itself plus one, so each
// routine in a chain sees a different number and a missed or repeated advance shows. From 1000 the
// chain runs 1000, 3001, 9004.
template <uint32_t Vram, int Args, uint32_t SeedArg>
void seeded(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t word = portrt::arg_u32(ctx, SeedArg);
    seeds.push_back({Vram, read_u32(rdram, word)});
    write_u32(rdram, word, read_u32(rdram, word) * 3 + 1);
    logged<Vram, Args>(rdram, ctx);
}
void fake_layout(uint8_t* rdram, portrt::RegisterContext* ctx) {
    logged<psc::player_layout_setup, 1>(rdram, ctx);
    // The set-up derives the board's cell size from this scale after the layout call: 0xA00 is 10
    // times 256, and the test finds 10 in the record. Reading the scale before the call would miss
    // this value.
    write_u16(rdram, transform + 2, 0xA00);
}
// Returns the origin as two halfwords through the pointer in the first argument. The unequal
// values 12 and 34 would reveal swapped coordinates in the board rectangle.
void fake_origin(uint8_t* rdram, portrt::RegisterContext* ctx) {
    logged<psc::board_view_origin, 2>(rdram, ctx);
    write_u16(rdram, portrt::arg_u32(ctx, 0), 12);
    write_u16(rdram, portrt::arg_u32(ctx, 0) + 2, 34);
}
// Logged by hand because this routine must return the entry's address, which the set-up stores and
// passes to the later versus calls. It takes no arguments, so zeros are logged.
void fake_entry_alloc(uint8_t*, portrt::RegisterContext* ctx) {
    calls.push_back({psc::versus_entry_alloc, 0, 0, 0, 0});
    portrt::set_result(ctx, entry);
}
std::vector<uint32_t> asserts;
void record_assert(uint8_t*, portrt::RegisterContext* ctx) { asserts.push_back(portrt::arg_u32(ctx, 2)); }
// One list for all the release routines, so that their order relative to each other can be
// checked. Each item is a label and the first argument, the record being released.
std::vector<std::pair<std::string, uint32_t>> releases;
void record_noop(uint8_t*, portrt::RegisterContext* ctx) { releases.push_back({"noop", portrt::arg_u32(ctx, 0)}); }
void record_phase_free(uint8_t*, portrt::RegisterContext* ctx) {
    releases.push_back({"phase", portrt::arg_u32(ctx, 0)});
}
void record_board_free(uint8_t*, portrt::RegisterContext* ctx) {
    releases.push_back({"board", portrt::arg_u32(ctx, 0)});
}
void record_shared_empty(uint8_t*, portrt::RegisterContext*) { releases.push_back({"empty", 0}); }
// Serves two routines, the hold box reset and the end of the versus entry's garbage. They share a
// label and are told apart by the address they receive.
void record_release(uint8_t*, portrt::RegisterContext* ctx) {
    releases.push_back({"other", portrt::arg_u32(ctx, 0)});
}
// The faked bag stays empty, so the queue takes nothing from it.
void no_queue_fill(uint8_t*, portrt::RegisterContext*) {}

class PlayerSetup : public Rules {
protected:
    // Replaces what the set-up and the controls call, while the queue, tracker, square set and
    // phase code stay real. The template's number is how many arguments get logged; the rest of a
    // Call is 0, which lets whole calls be compared.
    PlayerSetup() {
        patches.add(game::assert_report, record_assert);
        replace_at(psc::piece_bag_init, seeded<psc::piece_bag_init, 2, 1>);
        patches.add(game::next_queue_fill, no_queue_fill);
        replace_at(psc::hold_box_setup, seeded<psc::hold_box_setup, 4, 1>);
        replace_at(psc::versus_entry_init, seeded<psc::versus_entry_init, 2, 1>);
        log_calls_to<psc::block_transform_init, 2>();
        replace_at(psc::player_layout_setup, fake_layout);
        replace_at(psc::board_view_origin, fake_origin);
        replace_at(psc::versus_entry_alloc, fake_entry_alloc);
        log_calls_to<psc::versus_entry_set_active, 2>();
        log_calls_to<psc::versus_set_target, 2>();
        log_calls_to<psc::versus_set_may_target, 3>();
        log_calls_to<psc::versus_target_prev, 1>();
        log_calls_to<psc::versus_target_next, 1>();
        log_calls_to<psc::hold_box_swap, 2>();
        log_calls_to<psc::piece_hard_drop, 1>();
        // The controls take no arguments and find the player, its phase, the pad and the versus
        // state through these globals, so they must be in place before any call.
        write_u32(rdram(), game::player_setup_data::versus_state, versus_state);
        write_u32(rdram(), game::player_setup_data::current_player_record, player);
        write_u32(rdram(), game::pad_records::current_player_phase, player + pr::phase);
        write_u32(rdram(), game::pad_record::current, pad);
        // One player with index 0 is the default. The versus tests overwrite both before they call
        // the set-up.
        write_u8(rdram(), game::player_setup_data::player_count, 1);
        write_u8(rdram(), game::player_setup_data::current_player_index, 0);
        seeds.clear();
        asserts.clear();
        releases.clear();
    }
    // Fills the PlayerSetup and the versus rule, then runs the real set-up. The handicap at offset
    // 9 is read according to the mode at offset 10: full rows or a line goal. Only calls is
    // cleared, so a test that sets up more than once has to clear asserts itself.
    void setup_player(uint32_t seed, uint8_t handicap, uint8_t mode, uint8_t rule = 0) {
        write_u32(rdram(), setup + 0, seed);
        write_u32(rdram(), setup + 4, 0x80110A00 + 0xE080);
        write_u8(rdram(), setup + 8, 5);
        write_u8(rdram(), setup + 9, handicap);
        write_u8(rdram(), setup + 10, mode);
        write_u8(rdram(), versus_state + 5, rule);
        write_u8(rdram(), versus_state + 0x30, 3);
        calls.clear();
        h.call(game::player_setup, player, setup);
    }
    // fired holds presses and their repeats, held is what is down now, and pressed is what went
    // down this frame. The controls use different words for different actions, so each is given
    // separately.
    void pad_words(uint32_t fired, uint32_t held, uint32_t pressed) {
        write_u32(rdram(), pad + pk::fired, fired);
        write_u32(rdram(), pad + pk::held, held);
        write_u32(rdram(), pad + pk::pressed, pressed);
    }
    // Runs one frame of controls with empty logs, so calls and effects hold that frame alone. The
    // piece's request byte and speed are kept from the frame before.
    void controls() {
        calls.clear();
        effects.clear();
        h.call(game::player_controls_update);
    }
    uint8_t requests() { return read_u8(rdram(), board_test::piece + 2); }
    int16_t fall_speed() { return read_s16(rdram(), board_test::piece + 6); }
};

TEST_F(PlayerSetup, SetsUpInOrderWithItsOwnCopyOfTheSeed) {
    // Ones in the first eight bytes show which of the flags the set-up writes and which it leaves.
    for (uint32_t k = 0; k < 8; k += 4) write_u32(rdram(), player + k, 0xFFFFFFFF);
    write_u32(rdram(), player + pr::frames_played, 77);
    write_u32(rdram(), game::player_stats::play_timer, 0);
    setup_player(1000, 0, 0);
    const std::vector<uint32_t> order = {psc::piece_bag_init, psc::block_transform_init, psc::player_layout_setup,
                                         psc::hold_box_setup,     psc::board_view_origin,     psc::versus_entry_alloc,
                                         psc::versus_entry_init,  psc::versus_entry_set_active};
    // Only the routine addresses are compared here; the arguments are checked one by one below.
    // The order counts because the bag, the hold box and the versus entry draw from one seed in
    // turn.
    std::vector<uint32_t> seen;
    for (const Call& c : calls) seen.push_back(c.vram);
    EXPECT_EQ(seen, order);
    // Each routine advances the set-up's copy in place; the PlayerSetup keeps its seed.
    EXPECT_EQ(seeds, (std::vector<std::pair<uint32_t, uint32_t>>{
                         {psc::piece_bag_init, 1000}, {psc::hold_box_setup, 3001}, {psc::versus_entry_init, 9004}}));
    // The advances went to a private copy, so another player set up from the same PlayerSetup
    // starts from the same 1000.
    EXPECT_EQ(read_u32(rdram(), setup), 1000u);
    EXPECT_EQ(calls[0].a0, player + 0x6690);
    EXPECT_EQ(calls[1], (Call{psc::block_transform_init, transform, 0x80110A00 + 0xE080, 0, 0}));
    EXPECT_EQ(calls[2].a0, 5u);
    // The second argument is the same pointer the bag received, which proves that both advance a
    // single seed word.
    EXPECT_EQ(calls[3], (Call{psc::hold_box_setup, player + 0x51F0, calls[0].a1, 10, 20}));
    EXPECT_EQ(calls[4].a1, player + 0x6750);
    EXPECT_EQ(calls[6].a0, entry);
    EXPECT_EQ(calls[7], (Call{psc::versus_entry_set_active, entry, 0, 0, 0}));

    // What the player's record holds afterwards.
    EXPECT_EQ(read_u32(rdram(), player + 0), 0x01000100u | 0xFF0000u);  // in play, outcome left, alive, not paused
    EXPECT_EQ(read_u8(rdram(), player + 4), 1);                           // input hold-off
    EXPECT_EQ(read_u8(rdram(), player + 8), 1);                           // phase 1
    EXPECT_EQ(read_u32(rdram(), player + 0x674C), entry);
    EXPECT_EQ(read_u32(rdram(), 0x8011FC80), entry);
    EXPECT_EQ(read_u32(rdram(), player + 0x6818), 0u);
    EXPECT_EQ(read_u32(rdram(), player + 0x6838), (12u << 16) | 34u);  // board rect at the view origin
    EXPECT_EQ(read_u16(rdram(), player + 0x683C), 10);                  // cells of the layout's scale
    EXPECT_EQ(read_u32(rdram(), player + 8 + 4), player + 0x51F0);      // the phase's hold box
    EXPECT_EQ(read_u8(rdram(), player + 0x18), 5);                      // end sequence stopped
    EXPECT_EQ(read_u8(rdram(), board_test::piece), 0);                  // no piece yet
    EXPECT_EQ(read_s16(rdram(), board_test::piece + 8), 13);            // fall speed at play time 0
    // With no handicap the tracker's row mark is the bottom row, 19. Each full row given by a
    // handicap lowers it by one.
    EXPECT_EQ(read_u8(rdram(), tracker + 0x3F4), 19);
    // With entries of 18 bytes after a 4-byte head, this is byte 2 of entry 43, which holds the
    // entry's own number.
    EXPECT_EQ(read_u8(rdram(), square_set + 4 + 18 * 43 + 2), 43);
}

// Rule 0 leaves the entry inactive. Rules 1 and 2 activate it and aim at the next player, counting
// round: player 2 of 4 gets 3, player 2 of 3 gets 0. Rule 2 first bars the player from targeting
// itself, and with exactly two players it sets the target a second time. An unknown rule raises an
// assert and makes no versus call.
TEST_F(PlayerSetup, VersusRulesJoinThePlayerAndPickItsTarget) {
    struct Case {
        uint8_t rule, count, index;
        std::vector<Call> expected;
        std::vector<uint32_t> asserts;
    };
    using C = Call;
    const uint32_t active = psc::versus_entry_set_active, target = psc::versus_set_target,
                   may = psc::versus_set_may_target;
    const Case cases[] = {
        {0, 2, 1, {C{active, entry, 0, 0, 0}}, {}},
        {1, 4, 2, {C{active, entry, 1, 0, 0}, C{target, 2, 3, 0, 0}}, {}},
        {2, 3, 2, {C{active, entry, 1, 0, 0}, C{may, 2, 2, 0, 0}, C{target, 2, 0, 0, 0}}, {}},
        {2, 4, 1, {C{active, entry, 1, 0, 0}, C{may, 1, 1, 0, 0}, C{target, 1, 2, 0, 0}}, {}},
        {2, 2, 0, {C{active, entry, 1, 0, 0}, C{may, 0, 0, 0, 0}, C{target, 0, 1, 0, 0}, C{target, 0, 1, 0, 0}}, {}},
        {2, 2, 1, {C{active, entry, 1, 0, 0}, C{may, 1, 1, 0, 0}, C{target, 1, 0, 0, 0}, C{target, 1, 0, 0, 0}}, {}},
        {3, 2, 0, {}, {504}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rule) + "/" + std::to_string(c.count) + "/" + std::to_string(c.index));
        write_u8(rdram(), game::player_setup_data::player_count, c.count);
        write_u8(rdram(), game::player_setup_data::current_player_index, c.index);
        asserts.clear();
        setup_player(1, 0, 0, c.rule);
        std::vector<Call> versus;
        // The set-up's other calls have their own test, so only the three that depend on the rule
        // are kept, in their order.
        for (const Call& k : calls)
            if (k.vram == active || k.vram == target || k.vram == may) versus.push_back(k);
        EXPECT_EQ(versus, c.expected);
        EXPECT_EQ(asserts, c.asserts);
    }
}

// The next target is the index plus one, modulo the player count, so a count of 0 divides by zero.
// The translated code must stop at the game's own trap instead of leaving the result to the host.
TEST_F(PlayerSetup, NextTargetWithNoPlayersTrapsAsTheGamesDivisionDoes) {
    write_u8(rdram(), game::player_setup_data::player_count, 0);
    // The death test matches its pattern against stderr, while the trap's message goes to stdout.
    // The redirect runs inside the tested statement, so it affects the child process and not the
    // test run.
    auto stdout_to_stderr = [] { dup2(2, 1); };
    EXPECT_EXIT((stdout_to_stderr(), setup_player(1, 0, 0, 2)), ::testing::ExitedWithCode(1),
                "Encountered break at original vram 0x80054A40");
}

TEST_F(PlayerSetup, HandicapGivesFullRowsOrALineGoalByMode) {
    // The game has this routine at two addresses, and both must lead to the same host function, or
    // callers of one address would miss the translation.
    EXPECT_EQ(portrt::get_function(0x80054588), portrt::get_function(0x8005464C));
    EXPECT_EQ(portrt::get_function(0x8005464C), &game::player_handicap_rows);
    // Rows given for each handicap in modes 0 and 1. The steps grow after 6, so handicap 7 gives 8
    // rows and handicap 9 gives 12.
    const uint8_t table[10] = {0, 1, 2, 3, 4, 5, 6, 8, 10, 12};
    struct Case {
        uint8_t mode, handicap;
        uint32_t rows, goal;
    };
    // Mode 2 gives no rows but a goal of 150 lines plus 10 for each handicap: 4 gives 190 and 9
    // gives 240. In mode 3 the handicap changes nothing, so even 9 leaves the marker value in the
    // goal.
    const Case cases[] = {{0, 0, 0, 0xAAAA}, {0, 3, 3, 0xAAAA}, {1, 9, 12, 0xAAAA}, {1, 7, 8, 0xAAAA},
                          {2, 0, 0, 150},    {2, 9, 0, 240},    {2, 4, 0, 190},    {3, 9, 0, 0xAAAA}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.handicap));
        // Checks the case list against the row table, not the game, so a typing slip in a case
        // fails here first.
        EXPECT_EQ(c.rows, c.mode < 2 ? table[c.handicap] : 0u);
        // Each case needs an empty well and a reset tracker, since rows left by the case before
        // would be counted as this one's.
        fresh_well();
        h.call(game::line_tracker_reset);
        // Marker values that the routine never writes in these cases: finding one afterwards means
        // the field was left alone.
        write_u32(rdram(), player + pr::line_goal, 0xAAAA);
        write_u32(rdram(), player + pr::countdown, 0x5555);
        write_u8(rdram(), setup + 9, c.handicap);
        write_u8(rdram(), setup + 10, c.mode);
        h.call(game::player_apply_handicap, player, setup);
        // Every cell is checked, so the rows must be full and must lie at the bottom. With 12
        // rows, rows 8 to 19 hold kind 6, rows 0 to 7 hold kind 7, and the tracker's mark is 19 -
        // 12 = 7.
        for (int32_t r = 0; r < 20; ++r)
            for (int32_t col = 0; col < 10; ++col)
                ASSERT_EQ(kind(col, r), r >= 20 - static_cast<int32_t>(c.rows) ? 6 : 7) << col << "," << r;
        EXPECT_EQ(read_u8(rdram(), tracker + 0x3F4), 19 - c.rows);
        EXPECT_EQ(read_u32(rdram(), player + pr::line_goal), c.goal);
        // The countdown is zeroed only when the handicap did something: it added rows, or mode 2
        // set a goal. Mode 0 with handicap 0 keeps 0x5555.
        const bool touched = c.rows > 0 || c.mode == 2;
        EXPECT_EQ(read_u32(rdram(), player + pr::countdown), touched ? 0u : 0x5555u);
    }
    EXPECT_TRUE(asserts.empty());
}

// Fakes replace even the routines that do nothing, so that calls to them can be seen. The versus
// entry is reached through the pointer in the player's record, which therefore has to be set
// before the tear-down.
TEST_F(PlayerSetup, TearDownReleasesInOrder) {
    patches.add(game::noop_store_arg, record_noop);
    patches.add(game::player_phase_free, record_phase_free);
    patches.add(game::player_board_free, record_board_free);
    patches.add(portrt::shared_empty_function, record_shared_empty);
    replace_at(psc::hold_box_reset, record_release);
    replace_at(psc::versus_entry_end_garbage, record_release);
    write_u32(rdram(), player + pr::versus_entry, entry);
    h.call(game::player_teardown, player);
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"noop", player + 0x6840},  {"phase", player + 8},      {"other", player + 0x51F0},
        {"board", player + 0x830},  {"noop", player + 0x7D0},   {"other", entry},
        {"empty", 0},               {"noop", player + 0x6690},  {"noop", player + 0x6808},
    };
    EXPECT_EQ(releases, expected);
}

TEST_F(PlayerSetup, ControlsMapThePadToThePiece) {
    // Byte 0 marks a falling piece, without which the pad moves nothing. Offset 8 is the normal
    // fall speed and offset 6 the current one, so a soft drop can be undone by copying the first
    // over the second.
    write_u8(rdram(), board_test::piece, 1);
    write_u16(rdram(), board_test::piece + 8, 40);
    write_u16(rdram(), board_test::piece + 6, 40);
    // The first frame after set-up or a resume ignores the pad.
    write_u8(rdram(), player + 4, 1);
    // Every bit is set, yet nothing may happen: the hold-off stops a button still down from a menu
    // from acting at once. It lasts one call, which clears it.
    pad_words(0xFFFF, 0xFFFF, 0xFFFF);
    controls();
    EXPECT_EQ(read_u8(rdram(), player + 4), 0);
    EXPECT_EQ(requests(), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(effects.empty());

    // The request byte has one bit each for left, right, A and B. A fired button sets its bit, and
    // a button no longer held clears it, so 0x1B with only A held becomes 0x08. The clearing wins
    // over the setting, so a button fired but already released leaves 0. Bits outside these four,
    // such as 0xE4, are untouched.
    struct Case {
        const char* name;
        uint32_t fired, held, pressed;
        uint8_t requests_before, requests_after;
    };
    const Case cases[] = {
        {"left", pk::dpad_left, pk::dpad_left, 0, 0, 0x01},
        {"right", pk::dpad_right, pk::dpad_right, 0, 0, 0x02},
        {"A", pk::button_a, pk::button_a, 0, 0, 0x08},
        {"B", pk::button_b, pk::button_b, 0, 0, 0x10},
        {"held between repeats keeps the request", 0, pk::dpad_left | pk::button_a, 0, 0x09, 0x09},
        {"released clears it", 0, pk::button_a, 0, 0x1B, 0x08},
        {"other bits stay", 0, 0, 0, 0xE4, 0xE4},
        {"fired and released in one frame", pk::dpad_right, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_u8(rdram(), board_test::piece + 2, c.requests_before);
        pad_words(c.fired, c.held, c.pressed);
        controls();
        EXPECT_EQ(requests(), c.requests_after);
        EXPECT_TRUE(effects.empty());
    }

    // Soft drop: pressed plays the sound, held keeps the speed, released restores it.
    pad_words(0, pk::dpad_down, pk::dpad_down);
    controls();
    EXPECT_EQ(fall_speed(), 256);
    EXPECT_EQ(effects, (std::vector<uint32_t>{14}));
    pad_words(0, pk::dpad_down, 0);
    controls();
    EXPECT_EQ(fall_speed(), 256);
    EXPECT_TRUE(effects.empty());
    // With down released the current speed returns to the 40 stored at offset 8. Pressing again
    // plays the sound again, so nothing blocks a second drop.
    pad_words(0, 0, 0);
    controls();
    EXPECT_EQ(fall_speed(), 40);
    pad_words(0, pk::dpad_down, pk::dpad_down);
    controls();
    EXPECT_EQ(effects, (std::vector<uint32_t>{14}));

    // Hold and hard drop.
    pad_words(0, pk::button_l | pk::dpad_up, pk::button_l | pk::dpad_up);
    controls();
    EXPECT_EQ(calls, (std::vector<Call>{{psc::hold_box_swap, player + 0x51F0, board_test::piece, 0, 0},
                                        {psc::piece_hard_drop, board_test::piece, 0, 0, 0}}));
    EXPECT_EQ(effects, (std::vector<uint32_t>{1, 14}));

    // Without a falling piece the pad moves nothing.
    write_u8(rdram(), board_test::piece, 0);
    write_u8(rdram(), board_test::piece + 2, 0);
    pad_words(0xFFFF, 0xFFFF, 0xFFFF & ~pk::c_left & ~pk::c_right);
    controls();
    EXPECT_EQ(requests(), 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(effects.empty());
}

// Turning the target needs rule 2 and at least three players, since with two there is only one
// opponent. The cases stand on both sides of the limit, 3 and 2, and try the other rules with 4
// players.
TEST_F(PlayerSetup, CButtonsTurnTheTargetWithMoreThanTwoPlayersUnderRuleTwo) {
    struct Case {
        uint8_t count, rule;
        bool turns;
    };
    for (const Case& c : {Case{3, 2, true}, Case{4, 2, true}, Case{2, 2, false}, Case{4, 1, false},
                          Case{4, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.rule));
        write_u8(rdram(), game::player_setup_data::player_count, c.count);
        write_u8(rdram(), game::player_setup_data::current_player_index, 2);
        write_u8(rdram(), versus_state + 5, c.rule);
        // Both buttons are pressed at once, so both calls must appear, previous before next. Each
        // is given the player's own index, 2, and not the index of its target.
        pad_words(0, 0, pk::c_left | pk::c_right);
        controls();
        const std::vector<Call> expected =
            c.turns ? std::vector<Call>{{psc::versus_target_prev, 2, 0, 0, 0}, {psc::versus_target_next, 2, 0, 0, 0}}
                    : std::vector<Call>{};
        EXPECT_EQ(calls, expected);
    }
}

}  // namespace
