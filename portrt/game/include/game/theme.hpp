#pragma once
// The in-game background themes: the loaded theme's image slots and assets
// for one to four players, the in-game song pick, and the per-frame drawing
// with the players' names and the time and line figures.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct ThemeImageSlot : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 32;
    GUEST_FIELD(uint32_t, image, 0x00)  // tables: image-archive entry; loaded: the image
    GUEST_FIELD(int32_t, x, 0x04)
    GUEST_FIELD(int32_t, y, 0x08)
    GUEST_FIELD(int32_t, red, 0x0C)
    GUEST_FIELD(int32_t, green, 0x10)
    GUEST_FIELD(int32_t, blue, 0x14)
    GUEST_FIELD(int32_t, alpha, 0x18)
    GUEST_FIELD(uint32_t, palette, 0x1C)  // likewise; loaded only for paletted images
};

// ThemeState (static, 0x8011FAE0).
namespace theme_state {
inline constexpr uint32_t address = 0x8011FAE0;
inline constexpr uint32_t slot_a = 0x8011FAE0, slot_b = 0x8011FB00, slot_c = 0x8011FB20;
inline constexpr uint32_t particles = 0x8011FB40;
inline constexpr uint32_t loaded_theme = 0x8011FB5C;                                 // u8
inline constexpr uint32_t pulse_target_x = 0x8011FB60, pulse_target_y = 0x8011FB64;  // s16
}  // namespace theme_state

namespace theme {
inline constexpr uint32_t count = 8;
inline constexpr uint32_t image_archive = 0x273A00;
inline constexpr uint16_t paletted_format = 3;
inline constexpr uint32_t image_format_low_byte = 5;  // of the loaded ImageHeader
// Image tables: {address, bytes per theme}.
inline constexpr uint32_t one_player_table = 0x800D0930, one_player_entry = 96;
inline constexpr uint32_t two_player_table = 0x800D0C30, more_player_entry = 64;
inline constexpr uint32_t more_player_table = 0x800D0E30;
inline constexpr uint32_t models = 0x800D02B8;     // Model[10]
inline constexpr uint32_t anim_sets = 0x800D1030;  // AnimSet[47], 156 bytes each
inline constexpr uint32_t anim_set_size = 156;
constexpr uint32_t model(uint32_t k) { return models + 48 * k; }
constexpr uint32_t anim_set(uint32_t k) { return anim_sets + anim_set_size * k; }
// Theme 0's particle parameter block.
inline constexpr uint8_t particle_width = 17, particle_height = 64;
inline constexpr uint16_t particle_x = 74, particle_y = 208, particle_count = 128;
inline constexpr uint32_t player_count = 0x800CFED4;  // s16
inline constexpr uint32_t screen_state = 0x800CFEE8;  // u8
inline constexpr uint8_t screen_play = 9, screen_demo = 12;
inline constexpr uint32_t save_block_pointer = 0x8011FCF0, save_music_setting = 0x18F0;
inline constexpr uint32_t music_player = 0x80120A70;
inline constexpr uint32_t pick_none = 255, pick_theme_song = 254;
inline constexpr uint32_t first_theme_song = 9, last_theme_song = 15;
}  // namespace theme

namespace theme_draw {
inline constexpr uint32_t near_top_countdown = 0x800D02B0;  // u8
inline constexpr uint32_t near_top_flag = 0x800D02B4;       // u8
inline constexpr uint32_t spin_step = 0x800D04B4;           // f32
inline constexpr uint32_t caption_counter = 0x800D04B8;     // s32, 0-29
inline constexpr uint32_t line_formats[4] = {0x800DD300, 0x800DD304, 0x800DD308, 0x800DD30C};
inline constexpr uint32_t caption = 0x800DD310;
inline constexpr int32_t caption_shown = 20, caption_period = 30;
inline constexpr uint32_t near_top_period = 10;
// The theme pulse: s16[2] each.
inline constexpr uint32_t pulse_scale_x = 0x800D0498, pulse_scale_y = 0x800D049C;
inline constexpr uint32_t pulse_amplitude_x = 0x800D04A0, pulse_amplitude_y = 0x800D04A4;
inline constexpr int16_t pulse_unit = 1024, pulse_start = 100, pulse_step = 64;
inline constexpr uint32_t built_frames = 0x800CFED8;  // u32
}  // namespace theme_draw

portrt::GuestFunction func_80062788;     // a0 theme: loads it for the current player count
portrt::GuestFunction func_800630EC;     // frees the loaded theme
portrt::GuestFunction theme_image_load;  // a0 slot, a1 table descriptor
portrt::GuestFunction theme_image_free;  // a0 slot
portrt::GuestFunction func_80061B18;     // a0 theme: picks and starts the in-game song
portrt::GuestFunction func_800636C0;     // draws the loaded theme, names and figures
portrt::GuestFunction theme_pulse_update, theme_pulse_start, theme_pulse_reset;
portrt::GuestFunction number_cursor_set;  // a0 number, a1 y

}  // namespace game
