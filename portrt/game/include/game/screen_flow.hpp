#pragma once
// The screen-state machine: the dispatcher the frame builder runs once per
// frame, its globals, the play states under it, the title and the timed intro.

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

namespace screen_flow {
inline constexpr uint32_t screen_state = 0x800CFEE8;           // u8 `ScreenState`
inline constexpr uint32_t menu_return_countdown = 0x800D0554;  // s32, frames left in state 17
inline constexpr uint32_t screen_return = 0x801109F0;          // u8, where states 7 and 8 go back to
inline constexpr uint32_t frame_clear_flag = 0x800CFD48;       // u8
inline constexpr uint32_t demo_frame_count = 0x800D0550;       // s32
inline constexpr uint32_t stage_index = 0x800CF838;            // s8, stages completed

inline constexpr uint8_t state_count = 18;
inline constexpr int32_t menu_return_frames = 30;
inline constexpr int32_t demo_frames = 4000;

// The states the code here writes or acts on.
namespace state {
inline constexpr uint8_t title = 0, logo_pictures = 1, boot_screen = 2, intro = 3, menus = 4, stage_scene = 7,
                         stage_gallery = 8, play = 9, end_screen = 10, paused = 11, demo = 12, backdrop = 13,
                         pak_screen = 14, text_pages = 16, menu_return = 17;
}  // namespace state

}  // namespace screen_flow

// The title screen's globals.
namespace title_screen {
inline constexpr uint32_t step = 0x800D02A0;           // u32 `title_step`, 0-8, never reset
inline constexpr uint32_t logo_image = 0x8011FAD0;     // u32 `title_logo_image`
inline constexpr uint32_t logo_palette = 0x8011FAD4;   // u32 `title_logo_palette`
inline constexpr uint32_t logo_x = 0x8011FAD8;         // s32 `title_logo_x`
inline constexpr uint32_t logo_y = 0x8011FADC;         // s32 `title_logo_y`
inline constexpr uint32_t logo_entry = 75, logo_palette_entry = 76;
inline constexpr uint32_t unblank_step = 7, draw_step = 8;
inline constexpr uint32_t music_volume = 0x6000;
}  // namespace title_screen

// The timed intro's globals and its cue table.
namespace intro {
inline constexpr uint32_t model = 0x800D31A0;          // `intro_model`, a Model
inline constexpr uint32_t end_frame = 0x800D31D0;      // s32 `intro_end_frame`
inline constexpr uint32_t phase = 0x800D31D8;          // s32 `intro_phase`, 0-10
inline constexpr uint32_t cue = 0x800D31DC;            // s32 `intro_cue`, 1-12 armed
inline constexpr uint32_t enter_flag = 0x800D31E0;     // s32 `intro_enter_flag`
inline constexpr uint32_t hold_frames = 0x800D31E4;    // s32 `intro_hold_frames`
inline constexpr uint32_t still_image = 0x80120200;    // u32 `intro_still_image`
inline constexpr uint32_t still_palette = 0x80120204;  // u32 `intro_still_palette`
inline constexpr uint32_t still_entry = 0, still_palette_entry = 1;
inline constexpr int32_t first_cue = 1, last_cue = 12, no_cue = 13;
inline constexpr float fade_frames = 20.0f;
inline constexpr int32_t skip_after = 60, hold_limit = 300;
inline constexpr int32_t blank_first = 5, hand_over = 10;
// Model frame at which cue k (1-12) fires; it plays effect k - 1 of the intro set.
inline constexpr uint16_t cue_frames[12] = {4, 816, 1067, 1272, 1605, 1885, 2060, 2733, 2789, 2987, 3340, 3750};
}  // namespace intro

// Dispatcher and trace points.
portrt::GuestFunction func_8006CF14;     // the screen-state dispatcher
portrt::GuestFunction debug_checkpoint;  // a0, a1 labels; empty
// Play states: handlers of states 9, 11, 12 and 13.
portrt::GuestFunction play_frame, pause_frame, demo_frame, backdrop_frame;
// Title (state 0) and intro (state 3).
portrt::GuestFunction func_80061740;
portrt::GuestFunction func_8007F344, intro_setup, intro_teardown;

}  // namespace game
