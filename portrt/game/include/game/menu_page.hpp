#pragma once
// The menu page engine: reveals a page of MenuElements over the front-end
// scene, draws texts, images, cyclers, sliders and player slots, moves the
// focus, runs the elements' callbacks and leaves the page with a fade.

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

// Element fields beyond the shared MenuElement view.
namespace menu_element {
inline constexpr uint32_t font = 0x20;      // u8 index into menu_font_table
inline constexpr uint32_t callback = 0x28;  // u32 guest address
inline constexpr uint32_t target = 0x2C;    // u32: go, the page to open; element 0, B leaves
inline constexpr uint32_t data = 0x30;      // u32: the callback's argument
inline constexpr uint16_t text = 0x0001, image = 0x0002, button = 0x0004, disabled = 0x0008, go = 0x0010,
                          centred = 0x0040, player_slot = 0x0200, cycler = 0x0400, live = 0x0800,
                          slider = 0x1000, end = 0x8000;
}  // namespace menu_element

// MenuChoiceSet, the data of a cycler.
namespace menu_choice_set {
inline constexpr uint32_t count = 0x00;    // u8
inline constexpr uint32_t choices = 0x04;  // u32: 36-byte choice records
inline constexpr uint32_t is_image = 0x08;  // u32: a word per choice
inline constexpr uint32_t current = 0x0C;  // u8
inline constexpr uint32_t choice_size = 36;
// Inside a choice record.
inline constexpr uint32_t picture = 0x00, palette = 0x04, x = 0x08, y = 0x0C, red = 0x10, green = 0x14, blue = 0x18;
}  // namespace menu_choice_set

// MenuSlider, the data of a slider.
namespace menu_slider {
inline constexpr uint32_t count = 0x00;  // u8 segments
inline constexpr uint32_t frame = 0x04, frame_palette = 0x08, x = 0x0C, y = 0x10;
inline constexpr uint32_t red = 0x14, green = 0x18, blue = 0x1C, alpha = 0x20;
inline constexpr uint32_t segments = 0x24, segment_size = 36;
// Inside a segment.
inline constexpr uint32_t seg_image = 0x04, seg_palette = 0x08, seg_x = 0x0C, seg_y = 0x10, seg_red = 0x14,
                          seg_green = 0x18, seg_blue = 0x1C;
inline constexpr uint32_t value = 0x3B0;  // u8: the last lit segment
// Segments that fit before the value byte.
inline constexpr uint32_t max_segments = (value - segments) / segment_size;
}  // namespace menu_slider

namespace menu_page {
inline constexpr uint32_t pulse = 0x800D3E24, pulse_step = 0x800D3E28;            // f32
inline constexpr uint32_t reveal = 0x800D3E2C, reveal_step = 0x800D3E30;          // f32
inline constexpr uint32_t leaving = 0x800D3E34;                                   // s32: 0, 1 back, 2 forward
inline constexpr uint32_t idle_frames = 0x800D3D2C;                               // s32
inline constexpr uint32_t on_main_page = 0x800D3D30;                              // u8
inline constexpr uint32_t pad_check_countdown = 0x800D3E40;                       // s32
inline constexpr uint32_t font_table = 0x800D3D3C;                                // u32[] Font pointers
inline constexpr uint32_t skip_input = 0x800CFEE4;                                // u8 `menu_skip_input`
inline constexpr uint32_t parts_word = 0x800D3D20, pressed_word = 0x800D3D90;     // u32, for the page code
inline constexpr uint32_t leave_done = 0x800D3D24;                                // u8
inline constexpr uint32_t pulse_floor = 0x800E03D8, pulse_floor_value = 0x800E03E0;  // f64, f32
inline constexpr uint32_t confirm_green = 0x800E03E8, confirm_blue = 0x800E03F0;     // f64

inline constexpr uint32_t main_page = 0x800D3FF8;
inline constexpr uint32_t main_versus_flags = 0x800D40FC, main_versus_alpha = 0x800D40F4;  // element 4
inline constexpr uint16_t versus_enabled = 0x51, versus_disabled = 0x59;
inline constexpr uint32_t versus_element = 4, versus_fallback = 3;
inline constexpr uint32_t disabled_alpha = 100;
inline constexpr int32_t idle_limit = 1000, pad_check_every = 8;
inline constexpr float leave_fade_frames = 9.0f;

// The two player-setup pages.
inline constexpr uint32_t single_confirm = 6, multi_confirm = 9;
inline constexpr uint32_t multi_first_slot = 3, multi_lower = 7;
inline constexpr uint32_t single_slot = 0x800D57A4, multi_slots = 0x800D5AC4, slot_stride = 100;
inline constexpr uint32_t grid_rows = 0x800D3DA0, grid_columns = 15, grid_row_count = 3;
inline constexpr int32_t multi_grid_base = 0x98, single_grid_base = 0x84;
inline constexpr uint32_t entry_cursor_image = 0x8012901C, badge_pak = 0x80129020, badge_other = 0x80129024;
inline constexpr uint32_t font7 = 0x80128EB0, font8 = 0x80128F28;

// Messages of a missing callback: text and detail.
inline constexpr uint32_t main_button_message = 0x800E026C, main_button_detail = 0x800E0284;
inline constexpr uint32_t button_message = 0x800E0290, button_detail = 0x800E02A8;
inline constexpr uint32_t slider_down_message = 0x800E0224, slider_down_detail = 0x800E023C;
inline constexpr uint32_t slider_up_message = 0x800E0248, slider_up_detail = 0x800E0260;

inline constexpr uint8_t effect_change = 1, effect_button = 2, effect_refused = 3, effect_go = 4, effect_back = 5;

// Flag names of the flag dump, in the order printed, then the closing text.
struct FlagName {
    uint16_t flag;
    uint32_t text;
};
inline constexpr FlagName flag_names[14] = {
    {0x0001, 0x800E02B4}, {0x0002, 0x800E02C0}, {0x0004, 0x800E02CC}, {0x0008, 0x800E02D8}, {0x0010, 0x800E02E4},
    {0x0020, 0x800E02F0}, {0x0040, 0x800E02FC}, {0x0080, 0x800E0308}, {0x0100, 0x800E0314}, {0x0200, 0x800E0320},
    {0x0400, 0x800E0330}, {0x0800, 0x800E033C}, {0x1000, 0x800E0348}, {0x8000, 0x800E0354},
};
inline constexpr uint32_t flag_dump_end = 0x800E0360;
}  // namespace menu_page

portrt::GuestFunction menu_page_frame;  // a0 FrontEndScene
portrt::GuestFunction menu_flags_dump;  // a0 flag word

}  // namespace game
