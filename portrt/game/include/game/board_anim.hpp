/*
 * Lays out one 104-byte guest record that holds the animation's whole state, so it can advance a
 * few frames per call. BoardAnim carries the state number and the result, and embeds the row
 * sweeps, the wave sweep and the cascade at fixed offsets. The three stages each have a start
 * state followed by a step state, numbered in that order. The small structs are views onto the
 * same guest bytes, not separate storage.
 */
#pragma once
// The show an enclosed piece sets off: flashes that run from the piece to
// the walls along its rows, flash waves up and down the board from the rows
// found full, and the cascade that drops the swept blocks into the gaps.

#include <cstdint>

#include "game/kit.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct RowSweep : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    // The stride must stay even: the s16 fields sit at even offsets, and record i begins at 0x08 +
    // 20 * i, so an odd size would misalign them in every second record.
    static constexpr uint32_t record_size = 20;
    GUEST_FIELD(uint8_t, done, 0)
    GUEST_FIELD(uint8_t, full, 1)
    GUEST_FIELD(int8_t, row, 2)
    GUEST_FIELD(int8_t, left_column, 3)
    GUEST_FIELD(int8_t, right_column, 4)
    GUEST_FIELD(int16_t, left_position, 6)
    GUEST_FIELD(int16_t, right_position, 8)
    GUEST_FIELD(int16_t, left_step, 10)
    GUEST_FIELD(int16_t, right_step, 12)
    GUEST_FIELD(int8_t, left_current, 14)
    GUEST_FIELD(int8_t, right_current, 15)
    GUEST_FIELD(uint8_t, left_running, 16)
    GUEST_FIELD(uint8_t, right_running, 17)
    GUEST_FIELD(uint8_t, left_at_wall, 18)
    GUEST_FIELD(uint8_t, right_at_wall, 19)
};

struct WaveSweep : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    // Nine bytes with no padding. Only byte fields are used, so the record can start at the odd
    // offset 0x59.
    static constexpr uint32_t record_size = 9;
    static constexpr uint8_t frames_per_row = 6;
    GUEST_FIELD(uint8_t, running, 0)
    GUEST_FIELD(int8_t, up_row, 1)
    GUEST_FIELD(int8_t, down_row, 2)
    GUEST_FIELD(uint8_t, up_running, 3)
    GUEST_FIELD(uint8_t, down_running, 4)
    GUEST_FIELD(uint8_t, up_counter, 5)
    GUEST_FIELD(uint8_t, down_counter, 6)
    GUEST_FIELD(uint8_t, up_start, 7)
    GUEST_FIELD(uint8_t, down_start, 8)
};

struct CascadeStep : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 6;
    static constexpr uint8_t frames_per_row = 4;
    GUEST_FIELD(uint8_t, running, 0)
    GUEST_FIELD(int8_t, current_row, 1)
    GUEST_FIELD(int8_t, start_copy, 2)
    GUEST_FIELD(uint8_t, counter, 3)
    GUEST_FIELD(int8_t, last_row, 4)
    GUEST_FIELD(int8_t, start_row, 5)
};

struct BoardAnim : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 104;
    // Value 1 has no name here; the numbers are stored in guest memory, so they can't be
    // renumbered to close the gap.
    static constexpr uint8_t idle = 0, check = 2, start_rows = 3, step_rows = 4, start_waves = 5, step_waves = 6,
                             start_cascade = 7, step_cascade = 8;
    static constexpr uint8_t running = 0, finished_still = 1, finished_moved = 2;
    // The parts are packed end to end: four sweeps fill 0x08 to 0x57, row_count is 0x58, the waves
    // take 0x59 to 0x61 and the cascade 0x62 to 0x67, which ends the 104 bytes.
    static constexpr uint32_t rows_offset = 0x08, waves_offset = 0x59, cascade_offset = 0x62;
    // A piece has four cells, so it spans at most four rows. row(i) does not check i: row(4) would
    // land on row_count at 0x58.
    static constexpr uint8_t row_sweeps = 4;
    GUEST_FIELD(uint8_t, state, 0x00)
    GUEST_FIELD(uint8_t, result, 0x01)
    GUEST_FIELD(uint8_t, yield, 0x02)
    GUEST_FIELD(uint32_t, piece, 0x04)
    GUEST_FIELD(uint8_t, row_count, 0x58)
    RowSweep row(uint32_t i) const { return {rdram(), at(rows_offset + RowSweep::record_size * i)}; }
    WaveSweep waves() const { return {rdram(), at(waves_offset)}; }
    CascadeStep cascade() const { return {rdram(), at(cascade_offset)}; }
};

namespace board_anim {
inline constexpr uint32_t current = 0x8011FBC0;  // u32: the current player's BoardAnim
inline constexpr uint32_t pause_enable = 0x800CFF50;
inline constexpr uint32_t flash_colours = 0x800CFFFC;
inline constexpr uint32_t flash_frames = 8, rest_frames = 16, unflash_frames = 8;
inline constexpr uint32_t piece_cells = 21;  // four {s8 column, s8 row} pairs in the PieceRecord
inline constexpr uint32_t sound_start = 8, sound_rows = 20, sound_waves = 21;
inline constexpr int32_t sweep_frames = 30;
// Both ends lie off the board, whose rows are 0 to 19: each is three rows past the nearest edge
// row.
inline constexpr int8_t up_end = -3, down_end = 22;
inline constexpr uint32_t jump_vram = 0x8006CB54, jump_table = 0x800DD7A0;
inline constexpr uint32_t height_message = 0x800DD780, height_detail = 0x800DD794;
}  // namespace board_anim

portrt::GuestFunction func_8006CB10;  // a0 BoardAnim, a1 frames -> v0 result
portrt::GuestFunction board_anim_check, piece_is_enclosed, group_can_shift, board_anim_start_rows, row_sweep_start,
    board_anim_step_rows, row_sweep_step, row_sweep_step_left, row_sweep_step_right, row_sweep_cancel,
    cell_rest_colours, board_anim_start_waves, board_top_occupied_row, board_bottom_occupied_row, wave_sweep_start,
    board_anim_step_waves, wave_sweep_step, wave_sweep_step_up, wave_sweep_step_down, row_flash, row_unflash,
    board_anim_start_cascade, cascade_start, board_anim_step_cascade, cascade_step, row_drop_blocks;

}  // namespace game
