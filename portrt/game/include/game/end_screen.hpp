#pragma once
// The end-of-game screen (state 10): results revealed column by column, the
// unsaved profiles written back to the players' accessory-pak notes, then the
// hand-over to the stage scene or the menus.

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

namespace end_screen {
inline constexpr uint32_t entered = 0x800D0140;       // u32 `end_screen_entered`
inline constexpr uint32_t quit = 0x800D0144;          // u32 `end_screen_quit`
inline constexpr uint32_t pak_status = 0x800D0148;    // u8 `pak_save_status`
inline constexpr uint32_t timeout = 0x800D014C;       // u32 `end_screen_timeout`
inline constexpr uint32_t frames = 0x800D0150;        // u32 `end_screen_frames`
inline constexpr uint32_t pak_channel = 0x800D0154;   // u8 `pak_save_channel`
inline constexpr uint32_t leave_frames = 0x800D0158;  // u8 `end_screen_leave_frames`
inline constexpr uint32_t mark_image = 0x8011F240;    // u32 `end_mark_image`
inline constexpr uint32_t background = 0x8011F250;    // u32 `end_background`
inline constexpr uint32_t box_image = 0x8011F258;     // u32 `end_box_image`
inline constexpr uint32_t unsaved = 0x8011F254;       // u8 `players_with_unsaved_profile`

namespace pak_state {
inline constexpr uint8_t try_save = 0, not_started = 1, write_failed = 2, not_found = 3;
}

inline constexpr uint32_t mark_entry = 85, box_entry = 156;
inline constexpr uint32_t background_bytes = 240008, background_halfwords = 120004;
inline constexpr uint32_t scene_lists[2] = {0x800D6010, 0x800D5FE8};
inline constexpr uint32_t timeout_frames = 3000, reveal_frames = 120, level_from_list = 91;
inline constexpr uint8_t leave_frames_reset = 2;

// Where the screen goes next: menu asset lists and the stage scene's return.
struct NextScreen {
    uint32_t list_a, list_b;
    uint8_t screen_return;
};
inline constexpr NextScreen next_first{0x800D5850, 0x800D5808, 5};
inline constexpr NextScreen next_second{0x800D5D48, 0x800D5CE8, 6};

// Texts and formats of the game's data image.
inline constexpr uint32_t note_name_format = 0x800DD0A0;
inline constexpr uint32_t level_format = 0x800DD210, score_format = 0x800DD214;
inline constexpr uint32_t shared_one_format = 0x800DD244, shared_format = 0x800DD254;
inline constexpr uint32_t shared_many_one_format = 0x800DD218, shared_many_format = 0x800DD22C;
inline constexpr uint8_t note_name_codes[9] = {0x2C, 0x2D, 0x1A, 0x1C, 0x24, 0x1F, 0x1A, 0x25, 0x25};
inline constexpr uint32_t note_tries = 16;
}  // namespace end_screen

portrt::GuestFunction end_screen_frame, end_screen_setup, end_screen_teardown;

}  // namespace game
