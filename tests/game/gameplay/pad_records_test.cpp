// PadRecords: clearing and numbering as the start-up does, the input reset,
// the check of the current-pad pointer, the gameplay start-up and the phase
// setter of the current player.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/block_tiles.hpp"
#include "game/error_report.hpp"
#include "game/heap.hpp"
#include "game/input_ring.hpp"
#include "game/key_repeat.hpp"
#include "game/pad_records.hpp"
#include "game/piece_colours.hpp"
#include "../gamelib_fixture.hpp"
#include "portrt/functions.hpp"
#include "support/function_patch.hpp"

namespace {

using namespace game;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;

// Log shared by the three recorders below. The fatal one adds its message address and the table
// builders add 1 and 2, so the contents show what ran, how often and in which order.
std::vector<uint32_t> calls;
void record_fatal(uint8_t*, portrt::RegisterContext* ctx) { calls.push_back(portrt::arg_u32(ctx, 0)); }
void record_scale(uint8_t*, portrt::RegisterContext*) { calls.push_back(1); }
void record_colours(uint8_t*, portrt::RegisterContext*) { calls.push_back(2); }

class PadRecords : public gamelib_test::GameLibrary {
protected:
    PadRecords() {
        load();
        h.call(heap_init, game_heap_start, game_heap_size);
        calls.clear();
    }
    uint8_t* rdram() { return h.rdram(); }
};

TEST_F(PadRecords, StartUpClearsAndNumbersTheFourRecords) {
    // The filler makes a halfword that pads_clear misses stand out. The loop relies on the records
    // lying back to back, with of(4) as the end of the last one.
    for (uint32_t a = pad_record::of(0); a < pad_record::of(4); a += 4) write_u32(rdram(), a, 0xA5A5A5A5);
    h.call(pads_clear);
    for (uint32_t i = 0; i < 4; ++i) {
        // pad_set_id is given only the number and writes it through the current-pad pointer, so
        // the pointer has to be moved before each call.
        write_u32(rdram(), pad_record::current, pad_record::of(i));
        h.call(pad_set_id, i);
    }
    // Checked after all four ids are written, so an id that landed in a neighbour's record would
    // show as well. The id is the first halfword; the rest stays 0.
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t off = 0; off < pad_record::size; off += 2)
            EXPECT_EQ(read_u16(rdram(), pad_record::of(i) + off), off == 0 ? i : 0u) << i << " +" << off;
}

TEST_F(PadRecords, TheBootReachesTheTranslatedStartUp) {
    // Calls by address go through this lookup. It has to return the same functions the other tests
    // call directly, or those tests would say nothing about what the start-up runs.
    EXPECT_EQ(portrt::get_function(0x80053538), &pads_clear);
    EXPECT_EQ(portrt::get_function(0x80053500), &gameplay_static_init);
    EXPECT_EQ(portrt::get_function(0x800535A0), &pad_set_id);
}

TEST_F(PadRecords, InputResetForgetsButtonsButKeepsThePreviousWord) {
    const uint32_t pad = pad_record::of(2);
    h.call(input_ring_create, pad + pad_record::ring);
    const InputRing ring{rdram(), pad + pad_record::ring};
    // The reset is handed only the record, so the record must already point to the ring's pad
    // state for the buttons there to be cleared.
    write_u32(rdram(), pad + pad_record::pad_state, ring.pad_state());
    const uint32_t sample = 0x80300000;
    ControllerSample{rdram(), sample}.set_buttons(button::a | button::start);
    h.call(input_ring_push, ring.addr(), sample);
    ASSERT_EQ(static_cast<int16_t>(h.call(input_ring_count, ring.addr()).v0), 1);

    const ButtonRepeatSet set{rdram(), pad + pad_record::repeat_set};
    h.call(button_repeat_configure, set.addr(), button::a, 8, 4);
    // One update with the button down is enough to set fired. The held and pad words are then
    // written by hand, so that each of the three has something to lose in the reset.
    h.call(button_repeat_update, set.addr(), button::a, 1);
    ASSERT_NE(set.fired(), 0u);
    set.set_held_word(button::a);
    set.set_pad_word(button::a);
    PadState state{rdram(), ring.pad_state()};
    state.set_buttons(button::a);
    write_u32(rdram(), pad + pad_record::new_buttons, button::a);
    // b and not a, so the word that survives cannot be mistaken for one of those the reset clears.
    write_u32(rdram(), pad + pad_record::last_buttons, button::b);

    h.call(pad_input_reset, pad);
    EXPECT_EQ(read_u32(rdram(), pad + pad_record::new_buttons), 0u);
    EXPECT_EQ(state.buttons(), 0u);
    EXPECT_EQ(set.fired(), 0u);
    EXPECT_EQ(set.held_word(), 0u);
    EXPECT_EQ(set.pad_word(), 0u);
    for (uint32_t bit = 0; bit < ButtonRepeatSet::buttons; ++bit)
        EXPECT_EQ(read_u8(rdram(), set.counter(bit)), 0u) << bit;
    EXPECT_EQ(static_cast<int16_t>(h.call(input_ring_count, ring.addr()).v0), 0);
    EXPECT_EQ(read_u32(rdram(), pad + pad_record::last_buttons), button::b);
}

TEST_F(PadRecords, TheCurrentPointerCheckAcceptsExactlyTheFourRecords) {
    test_support::FunctionPatch fatal(fatal_error_report, record_fatal);
    // Only the exact start of a record passes. The rejected pointers are the end of the last
    // record, an address inside record 1, one below record 0 and null, so a plain range check
    // would not be enough.
    const struct {
        uint32_t pointer;
        bool accepted;
    } cases[] = {{pad_record::of(0), true},     {pad_record::of(1), true},  {pad_record::of(2), true},
                 {pad_record::of(3), true},     {pad_record::of(4), false}, {pad_record::of(1) + 4, false},
                 {pad_record::of(0) - 184, false}, {0, false}};
    for (const auto& c : cases) {
        calls.clear();
        write_u32(rdram(), pad_record::current, c.pointer);
        h.call(pad_current_check);
        // A rejected pointer gives exactly one report, which carries the message's address; an
        // accepted one gives none.
        EXPECT_EQ(calls, c.accepted ? std::vector<uint32_t>{} : std::vector<uint32_t>{pad_records::bad_pad_message})
            << std::hex << c.pointer;
    }
}

TEST_F(PadRecords, GameplayStartUpSetsOnePlayerAndBuildsTheTablesOnce) {
    test_support::FunctionPatch scale(block_tile_masks_scale, record_scale);
    test_support::FunctionPatch colours(piece_colours_scale, record_colours);
    // Starts at 3 so that the 1 read back can only come from the start-up.
    write_u16(rdram(), pad_records::player_count_setting, 3);
    h.call(gameplay_static_init);
    EXPECT_EQ(read_u16(rdram(), pad_records::player_count_setting), 1u);
    EXPECT_EQ(calls, (std::vector<uint32_t>{1, 2}));  // the tile shapes, then the piece colours
    // The Q14 sine table: 0 at entry 0, one quarter turn at entry 256.
    constexpr uint32_t sine_table = 0x8011F270;
    EXPECT_EQ(static_cast<int16_t>(read_u16(rdram(), sine_table)), 0);
    // Entries are signed halfwords, 1024 to a full turn, with 16384 for 1.0. Entry 768 is three
    // quarter turns, -16384, held as 0xC000, hence the cast before the comparison. The tolerance
    // of 1 allows for rounding.
    EXPECT_NEAR(static_cast<int16_t>(read_u16(rdram(), sine_table + 2 * 256)), 16384, 1);
    EXPECT_NEAR(static_cast<int16_t>(read_u16(rdram(), sine_table + 2 * 768)), -16384, 1);
}

TEST_F(PadRecords, PhaseSetWritesTheCurrentPlayersPhaseByte) {
    constexpr uint32_t phase = 0x80310008;
    write_u32(rdram(), pad_records::current_player_phase, phase);
    // A whole word is planted to show that a single byte changes. The byte at the phase address is
    // the top one of the word, so 0x09 becomes 0x01 and 0xAABBCC stays.
    write_u32(rdram(), phase, 0x09AABBCC);
    h.call(player_phase_set, 1);
    EXPECT_EQ(read_u32(rdram(), phase), 0x01AABBCCu);
}

}  // namespace
