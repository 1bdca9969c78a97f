/*
 * Typed views over the versus data in guest memory, together with the addresses, layout numbers
 * and entry points that go with them. VersusState is the root: it points to an array of
 * VersusEntry and embeds the IndicatorSet and the TargetRotation at fixed offsets. The
 * IndicatorSet in turn points to its own array of IndicatorRecord, and each VersusEntry embeds one
 * GarbageSource. Accessors work directly on guest bytes, so offsets and record sizes must stay in
 * step with the guest layout.
 */
#pragma once
// Versus play: the GameSession's VersusState with one VersusEntry per player,
// the garbage rows that rise into a well with their hole, the targets each
// player attacks, the common target of rule 1, and the indicators and pulsing
// frame drawn for them.

#include <cstdint>

#include "game/kit.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// Embedded in VersusEntry at 0x14, so its 8 bytes end exactly where the entry's pending byte
// begins. Byte 3 is a gap that keeps the seed word aligned.
struct GarbageSource : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 8;
    static constexpr uint8_t default_rows_per_hole = 12;
    static constexpr uint32_t columns = 10;
    GUEST_FIELD(uint8_t, rows_per_hole, 0x0)
    GUEST_FIELD(uint8_t, hole, 0x1)
    GUEST_FIELD(uint8_t, rows_inserted, 0x2)
    GUEST_FIELD(uint32_t, seed, 0x4)
};

// Entries lie back to back, 36 bytes apart. The last field ends at 0x22, and the two bytes after
// it keep the words of the next entry aligned.
struct VersusEntry : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 36;
    // no_target lies outside the player indexes 0 to 3, so it cannot be mistaken for a player.
    static constexpr uint8_t no_target = 255, default_burst = 5, row_delay = 4;
    // Results of garbage_phase_update.
    static constexpr uint8_t busy = 0, nothing_to_do = 1, delivered = 2, topped_out_result = 3;
    GUEST_FIELD(uint8_t, active, 0x00)
    GUEST_FIELD(uint8_t, phase_running, 0x01)
    GUEST_FIELD(uint8_t, result, 0x02)
    GUEST_FIELD(uint8_t, reserved_byte, 0x03)
    GUEST_FIELD(uint8_t, topped_out, 0x04)
    GUEST_FIELD(uint8_t, rows_this_phase, 0x05)
    GUEST_FIELD(uint8_t, delay, 0x06)
    GUEST_FIELD(uint32_t, received, 0x08)
    GUEST_FIELD(uint32_t, reserved_word, 0x0C)
    GUEST_FIELD(uint8_t, burst, 0x10)
    static constexpr uint32_t source = 0x14;
    GUEST_FIELD(uint8_t, pending, 0x1C)
    GUEST_FIELD(uint8_t, target, 0x1D)
    GUEST_ARRAY(uint8_t, may_target, 0x1E, 4)
    GarbageSource garbage() const { return {rdram(), at(source)}; }
};

// Embedded at 0x30 of VersusState. Its 20 bytes run to 0x44, which is the end of that record.
struct TargetRotation : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 20;
    GUEST_FIELD(uint8_t, target, 0x0)
    GUEST_FIELD(uint8_t, pick_request, 0x1)
    GUEST_ARRAY(int16_t, frame_colour, 0x2, 4)  // r, g, b, a
    GUEST_ARRAY(int16_t, fill_colour, 0xA, 4)   // r, g, b, a
    GUEST_FIELD(uint16_t, angle, 0x12)
};

// Byte 5 is a gap after the four slot bytes, which puts x and y on even offsets.
struct IndicatorRecord : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 12;
    GUEST_FIELD(uint8_t, shown, 0x0)
    GUEST_ARRAY(uint8_t, slot, 0x1, 4)
    GUEST_FIELD(int16_t, x, 0x6)
    GUEST_FIELD(int16_t, y, 0x8)
    GUEST_FIELD(uint8_t, target, 0xA)
};

// Embedded at 0x08 of VersusState, where its 0x28 bytes end at 0x30, the start of the rotation.
// The colours are stored inline, while the records are reached through a guest pointer.
struct IndicatorSet : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x28;
    GUEST_FIELD(uint32_t, records, 0x0)
    GUEST_FIELD(uint8_t, count, 0x4)
    // Colour of player i: four s16 (r, g, b, a) at +6 + 8i.
    static constexpr uint32_t colours = 0x6, colour_size = 8;
    // Player 2, component 1 is read at 0x6 + 16 + 2 = 0x18. Neither index is checked: player must
    // be 0 to 3 and component 0 to 3, since the colours end at 0x26 and the TargetRotation follows
    // soon after.
    int16_t colour(uint32_t player, uint32_t component) const {
        return get<int16_t>(colours + colour_size * player + 2 * component);
    }
    // Uses the same offset formula as colour(), so the two must change together.
    void set_colour(uint32_t player, uint32_t component, int16_t v) const {
        set<int16_t>(colours + colour_size * player + 2 * component, v);
    }
    // Reads the array address from guest memory on each call, so records must be set first. The
    // index is not compared with count; record 2 lies 24 bytes into the array.
    IndicatorRecord record(uint32_t i) const { return {rdram(), records() + IndicatorRecord::record_size * i}; }
};

// The entries field is a guest address, whereas the indicators and the rotation are part of this
// record's own 0x44 bytes.
struct VersusState : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x44;
    static constexpr uint8_t rule_none = 0, rule_common = 1, rule_chosen = 2;
    GUEST_FIELD(uint32_t, entries, 0x00)
    GUEST_FIELD(uint8_t, handed_out, 0x04)
    GUEST_FIELD(uint8_t, rule, 0x05)
    static constexpr uint32_t indicators = 0x08, rotation = 0x30;
    // Follows the entries pointer anew on each call, so a view taken earlier keeps the old address
    // if the array is replaced. Entry 3 starts 108 bytes into the array.
    VersusEntry entry(uint32_t i) const { return {rdram(), entries() + VersusEntry::record_size * i}; }
    // Follows no pointer: the set lies inside this record, as does the rotation below.
    IndicatorSet indicator_set() const { return {rdram(), at(indicators)}; }
    TargetRotation target_rotation() const { return {rdram(), at(rotation)}; }
};

namespace versus {
// The 0x44-byte record placed here ends at 0x8011EB2C, exactly where the players array starts, so
// it has no room to grow.
inline constexpr uint32_t state_address = 0x8011EAE8;
// Globals written when a player is selected.
inline constexpr uint32_t state = 0x8011FC70, current_entry = 0x8011FC80;
inline constexpr uint32_t player_count = 0x8011EF20, current_player = 0x8011EF21;  // u8
inline constexpr uint32_t players = 0x8011EB2C;  // GameSession u32[4] PlayerRecord addresses
// Matches the four-element may_target, slot and layout4_x arrays and the four inline colours; a
// larger value would index past them.
inline constexpr uint32_t max_players = 4;
// Assertion texts and lines.
inline constexpr uint32_t may_target_expr = 0x800DDA80, may_target_file = 0x800DDA90, may_target_line = 96;
inline constexpr uint32_t setup_expr = 0x800DD9F0, setup_file = 0x800DDA08, setup_line = 276;
inline constexpr uint32_t teardown_expr = 0x800DDA14, teardown_file = 0x800DDA2C, teardown_line = 307;
// Indicators, mark image and frame.
inline constexpr uint32_t image = 0x8011FC90;  // u32 `versus_image`
inline constexpr uint32_t image_archive = 0x273A00, image_entry = 80;
inline constexpr uint32_t slot_offsets = 0x800D05E0;   // 4 x {s16 dx, s16 dy}
// Three bytes per player with no alpha, unlike the four s16 of an IndicatorSet colour. The 12
// bytes end where closed_colour begins.
inline constexpr uint32_t player_colours = 0x800D05F0; // 4 x {u8 r, g, b}
inline constexpr uint32_t closed_colour = 0x800D05FC;  // {u8 r, g, b}
// The gaps are 84, 85 and 84 pixels, so the positions are listed instead of computed from one
// spacing.
inline constexpr int16_t layout4_x[4] = {61, 145, 230, 314};
inline constexpr int16_t layout4_y = 267, colour_alpha = 128;
// A stored value of 400 means pixel 100.
inline constexpr uint32_t board_view_x = 0x6800;  // s16 in the PlayerRecord, quarter pixels
inline constexpr int32_t bar_top = 228, bar_bottom = 230, bar_width = 80;
inline constexpr int32_t frame2_bottom = 243, frame2_width = 100, frame2_height = 200;
// With this bottom and height the frame's top is at 228 - 160 = 68, and its bottom meets bar_top.
inline constexpr int32_t frame4_bottom = 228, frame4_width = 80, frame4_height = 160, frame_side = 3;
inline constexpr int32_t pulse_base = 160;
// A 16-bit angle stepped by this amount wraps to its start after 65536 / 2048 = 32 steps.
inline constexpr uint16_t pulse_step = 0x800;
inline constexpr uint32_t create_three_expr = 0x800DDAA0, create_three_file = 0x800DDAB8, create_three_line = 399;
inline constexpr uint32_t create_count_expr = 0x800DDAC4, create_count_file = 0x800DDADC, create_count_line = 407;
inline constexpr uint32_t draw_rule_message = 0x800DDA38, draw_rule_detail = 0x800DDA5C;
inline constexpr uint32_t frame_count_message = 0x800DDAF0, frame_count_detail = 0x800DDB14;
}  // namespace versus

// Versus state, entries and targets.
portrt::GuestFunction versus_setup, versus_teardown, versus_entry_alloc, versus_entry_init, versus_entry_set_active,
    versus_entry_end_garbage, versus_entry_set_target, versus_entry_set_may_target, versus_entry_may_target,
    versus_entry_receive, versus_active_count, versus_set_may_target, versus_set_target, versus_get_target,
    versus_may_target, versus_target_prev, versus_target_next, versus_target_cycle, versus_knock_out, versus_attack,
    versus_note_line_clear, versus_entry_current;
// Garbage phase and rows.
portrt::GuestFunction garbage_phase_start, garbage_phase_update, garbage_phase_step, garbage_source_init,
    garbage_source_new_hole, garbage_row_insert;
// Rule 1's common target.
portrt::GuestFunction rotation_init, rotation_advance, rotation_pick;
// Indicators and the target frame.
portrt::GuestFunction versus_draw, indicator_init, indicator_set_slot, indicator_fill, indicator_set_slot_of,
    indicator_set_close_slot, indicator_set_fill_all, indicator_set_layout4, indicator_set_create, indicator_set_free,
    indicator_draw, indicator_bars_draw, indicator_set_draw, versus_image_load, versus_image_free,
    rotation_update_draw, rotation_frame_draw_2p, rotation_frame_draw_4p;

}  // namespace game
