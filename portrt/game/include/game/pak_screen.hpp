#pragma once
// Screen state 14: the note manager of one controller's accessory pak. It
// lists the pak's notes, deletes them on request, reports a pak that would
// not start and offers its file-system check, then hands back to the
// start-up check. Its globals, the note tables, and the pages it draws.

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

namespace pak_screen {
inline constexpr uint32_t init_result = 0x800CFE50;        // u8, 0 = the pak started
inline constexpr uint32_t check_phase = 0x800CFE54;        // s32, phase of the start-up check
inline constexpr uint32_t start_flag = 0x800CFE58;         // u8, opened by a START press
inline constexpr uint32_t check_mask = 0x800CFE5C;         // u8, channels still to be checked
inline constexpr uint32_t pad_poll_count = 0x800CFED4;     // s16
inline constexpr uint32_t substate = 0x800CFEA8;           // s32
inline constexpr uint32_t return_substate = 0x800CFEAC;    // s32, where sub-state 2 goes back to
inline constexpr uint32_t full_flag = 0x800CFEB0;          // u8
inline constexpr uint32_t setup_flag = 0x800CFEB4;         // s32, non-zero: set up on this frame
inline constexpr uint32_t pulses = 0x800CFEB8;             // 3 x {f32 value, f32 step}: A, B, C
inline constexpr uint32_t pulse_size = 8;
inline constexpr uint32_t notes_used = 0x80110580;         // s32
inline constexpr uint32_t channel = 0x80110584;            // s32
inline constexpr uint32_t font_small = 0x80110590;         // image entry 9
inline constexpr uint32_t font_title = 0x80110608;         // image entry 7
inline constexpr uint32_t font_text = 0x80110680;          // image entry 8
inline constexpr uint32_t font_note = 0x801106F8;          // image entry 10, 51 glyphs
inline constexpr uint32_t image = 0x801109C0;              // u32 heap pointer
inline constexpr uint32_t status = 0x801109C4;             // s32 scratch result
inline constexpr uint32_t entry_small = 9, entry_title = 7, entry_text = 8, entry_note = 10, entry_image = 156;

// Game data: the pulses' lower bounds (doubles), reset values and start values.
inline constexpr uint32_t pulse_lower[3] = {0x800DC9B8, 0x800DC9C8, 0x800DC9D8};
inline constexpr uint32_t pulse_reset[3] = {0x800DC9C0, 0x800DC9D0, 0x800DC9E0};
inline constexpr float pulse_a_start = 0.5f;
inline constexpr uint32_t pulse_a_step_start = 0x800DC9E4;  // then B value, B step, C value, C step

// Room for a new note: fewer notes than this and at least this many free bytes.
inline constexpr uint32_t max_notes = 16;
inline constexpr int32_t min_free_bytes = 256;

namespace sub {
inline constexpr int32_t list = 0, delete_ask = 1, delete_failed = 2, leave = 3, empty = 4, init_failed = 5,
                         check_passed = 6, check_failed_first = 7, check_failed_last = 11, no_room = 12, count = 13;
}  // namespace sub
}  // namespace pak_screen

// The note tables one scan fills.
namespace pak_notes {
inline constexpr uint32_t states = 0x80110770;    // 16 x PakNoteState, 32 bytes each
inline constexpr uint32_t results = 0x80110970;   // 16 x s32, below 17 = present
inline constexpr uint32_t map = 0x801109B0;       // 16 x u8, i or 255
inline constexpr uint32_t note_selected = 0x800CFEA4;  // s32, 0..15, 255 = none
inline constexpr uint32_t charset = 0x800CFE60;   // 66 bytes of game data
inline constexpr uint32_t loop_index = 0x801109CC, loop_count = 0x801109D0, line_number = 0x801109D4;
inline constexpr uint32_t text_x = 0x801109D8, text_y = 0x801109DC, center_x = 0x801109E0;
inline constexpr uint32_t count = 16;
inline constexpr int32_t present_below = 17;
inline constexpr uint8_t none = 255;
inline constexpr uint32_t deleted_result = 0x5F;
// Note character codes: below the table a space, above it an asterisk.
inline constexpr uint8_t charset_first = 15, charset_end = 66;
}  // namespace pak_notes

portrt::GuestFunction func_8004AD7C;         // the handler of state 14
portrt::GuestFunction pak_note_select_next;  // no arguments
portrt::GuestFunction pak_note_select_prev;

}  // namespace game
