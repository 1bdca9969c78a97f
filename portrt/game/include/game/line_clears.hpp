#pragma once
// The line tracker: the scan of dirty rows for full ones, their points and
// garbage, the row effects it starts and waits for, and the line total.

#include <cstdint>

#include "game/kit.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct LineTracker : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 1016;
    static constexpr uint32_t row_effects = 0x2C, row_effect_size = 48;
    static constexpr uint8_t idle = 0, scan = 1, start_clears = 2, run_effects = 3;
    static constexpr uint8_t busy = 0, no_full_row = 1, rows_cleared = 2;
    GUEST_FIELD(uint8_t, state, 0x000)
    GUEST_FIELD(uint8_t, result, 0x001)
    GUEST_FIELD(uint8_t, pass_done, 0x002)
    GUEST_FIELD(uint32_t, total_lines, 0x3EC)
    GUEST_FIELD(uint32_t, rows_found, 0x3F0)
    GUEST_FIELD(uint8_t, last_row, 0x3F4)
    uint32_t dirty_at(int32_t row) const { return at(3 + 2 * static_cast<uint32_t>(row)); }
    uint32_t full_at(int32_t row) const { return at(4 + 2 * static_cast<uint32_t>(row)); }
    uint32_t row_effect(int32_t row) const { return at(row_effects + row_effect_size * static_cast<uint32_t>(row)); }
};

namespace line_clears {
inline constexpr uint32_t current_tracker = 0x8011FB90, current_piece = 0x8011FB70;
inline constexpr uint32_t current_stats = 0x8011EF10, current_grid = 0x8011FBD0;
inline constexpr uint32_t current_player_index = 0x8011EF21;
inline constexpr uint32_t square_rows = 0x800D0540;  // u8: rows with squares in the clear going on
inline constexpr uint32_t piece_kind = 19, piece_cells = 21;
inline constexpr uint32_t stats_score = 0x14;
inline constexpr uint8_t bonus_kind = 5;
inline constexpr uint32_t mixed_points = 5, one_kind_points = 10;
inline constexpr uint8_t effect_plain = 1, effect_mixed = 2, effect_one_kind = 3, effect_bonus = 4;
inline constexpr uint32_t last_row_assert_line = 297;
inline constexpr uint32_t last_row_expression = 0x800DD640, last_row_file = 0x800DD65C;
inline constexpr uint8_t default_last_row = 19;
}  // namespace line_clears

// Routines of groups not translated yet; their stand-ins hold these.
namespace line_clear_calls {
inline constexpr uint32_t versus_attack = 0x80073030, versus_note_line_clear = 0x80072300;
inline constexpr uint32_t row_effect_reset = 0x80069668, row_effect_start = 0x800696F4;
inline constexpr uint32_t row_effect_step = 0x8006952C;
}  // namespace line_clear_calls

portrt::GuestFunction line_tracker_reset, line_tracker_set_last_row, line_tracker_mark_piece_rows,
    line_tracker_mark_all_rows, line_tracker_step;
portrt::GuestFunction line_tracker_state_scan, line_tracker_state_clear, line_tracker_state_effects,
    line_tracker_scan;                  // a0 LineTracker
portrt::GuestFunction board_row_is_full;  // a0 unused, a1 row -> v0 1 / 0
portrt::GuestFunction row_count_squares;  // a0 row, a1 square type -> v0 squares

}  // namespace game
