#pragma once
// The menu screen (state 4) with its driver, cursor and page return, the text
// pages (state 16) over their warp backdrop, and the two boot screens (1, 2).

#include <cstdint>

#include "game/fe_pages.hpp"
#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// The fields of a MenuWidget the menu screen and the page return touch.
namespace menu_widget {
inline constexpr uint32_t node = 0x08;       // u32 ProfileNode shown
inline constexpr uint32_t operator_ = 0x5C;  // u8 controller using it, 0xFF nobody
inline constexpr uint32_t sub_state = 0x5D;  // u8
inline constexpr uint32_t kind = 0x60;       // u8
inline constexpr uint32_t delay = 0x62;      // u8
inline constexpr uint8_t nobody = 0xFF;
inline constexpr uint32_t node_flags = 0x0B;  // u8 of the ProfileNode; 0x10 while controller 1 holds it
inline constexpr uint8_t held_by_first = 0x10;
}  // namespace menu_widget

namespace menu_globals {
inline constexpr uint32_t exit_request = 0x800D3CF0;      // u8 `menu_exit_request`
inline constexpr uint32_t scene_index = 0x800D3CF4;       // s32 `menu_scene_index`
inline constexpr uint32_t page_request = 0x800D3CF8;      // u32 `menu_page_request` A
inline constexpr uint32_t page_request_list = 0x800D3CFC;  // u32 `menu_page_request` B
inline constexpr uint32_t cursor = 0x800D3D00;            // s32[4] `menu_cursor`
inline constexpr uint32_t cursor_prev_index = 0x800D3D10;  // s32[4] `menu_cursor_prev_index`
inline constexpr uint32_t start_allowed = 0x800D3D34;     // u8 `menu_start_allowed`
inline constexpr uint32_t reload_request = 0x800D3D88;    // u8 `menu_reload_request`
inline constexpr uint32_t input_lock = 0x800D3D94;        // u8 `menu_input_lock`
inline constexpr uint32_t leave_countdown = 0x800D3D9C;   // u8 `menu_leave_countdown`
inline constexpr uint32_t player_setup_bytes = 0x800D3D98;  // u8[4] `player_setup_bytes`
inline constexpr uint32_t pad_poll_count = 0x800CFED4;    // s16 `pad_poll_count`
inline constexpr uint32_t stage_index = 0x800CF838;       // s8 `stage_index`, bounds the theme
inline constexpr uint32_t step_index = 0x800CF830;        // s8 `step_index`
inline constexpr uint32_t screen_return = 0x801109F0;     // u8 `screen_return`
inline constexpr uint32_t save_block_pointer = 0x8011FCF0;
inline constexpr uint32_t save_song = 0x18EC;             // u32 of the SaveBlock
inline constexpr uint32_t session_versus_mode = 0xE0ED;   // u8 of the GameSession

inline constexpr uint32_t scene = 0x801290D0;             // the FrontEndScene
inline constexpr uint32_t scene_background = 0x10C, scene_view_state = 0x114, scene_page = 0x124;
inline constexpr uint32_t scene_table = 0x8012902C;
inline constexpr uint32_t fonts[3] = {0x80128EB0, 0x80128F28, 0x80128FA0};
inline constexpr uint32_t font_entries[3] = {7, 8, 9};

inline constexpr uint32_t single_page = 0x800D5850, multi_page = 0x800D5D48;
inline constexpr uint32_t reload_page = 0x800D4E1C, reload_list = 0x800D4DD4;
inline constexpr uint32_t profile_list_head = 0x800D2D80;

inline constexpr uint8_t request_none = 0, request_start = 1, request_stage = 2, request_idle = 3,
                         request_backdrop = 4, request_text_pages = 5;
inline constexpr uint8_t leave_frames = 10, leave_close_at = 5;
inline constexpr int32_t theme_max = 7;
inline constexpr int32_t idle_draw_max = 10, idle_demo_max = 7;
inline constexpr uint8_t route_main_menu = 4;
inline constexpr uint32_t demo_level_random = 6;

// The header drawn into the scene's picture while the parts fly in.
inline constexpr uint32_t pipe_sync = 0xE7000000;
inline constexpr uint32_t set_colour_image_rgba16 = 0xFF100000;
inline constexpr uint32_t framebuffer_base = 0x0038AD00, framebuffer_bytes = 240000;

inline constexpr uint8_t effect_move = 1, effect_refused = 3;
}  // namespace menu_globals

// The selectors the page return puts back when their page is left.
namespace page_back {
struct Reset {
    uint32_t page, widget, list;
    uint8_t sub_state, kind;
};
inline constexpr uint32_t name_list_head = 0x800D2D80, second_name_head = 0x800D2DB0, music_list_head = 0x800D2DC8;
inline constexpr Reset resets[4] = {
    {0x800D5850, 0x800D57A4, name_list_head, 0xFE, 0xFD},
    {0x800D5D48, 0x800D5AC4, name_list_head, 0xFE, 0xFD},
    {0x800D5180, 0x800D5014, second_name_head, 0xFE, 0xFC},
    {0x800D4E1C, 0x800D4CDC, music_list_head, 0xF7, 0xF9},
};
inline constexpr uint32_t multi_widget_stride = 100, multi_widgets = 4;
}  // namespace page_back

namespace text_pages {
inline constexpr uint32_t step = 0x800D3330;        // s32: 0 open, 1 run, 2 close
inline constexpr uint32_t background = 0x80120240;  // u32
inline constexpr uint32_t page = 0x80120248;        // TextPage
inline constexpr uint32_t text = 0x800D31F0;        // u32 pointer to the text
inline constexpr uint32_t backdrop_offset = 0x104;  // TextPageBackdrop inside the TextPage
inline constexpr uint32_t background_bytes = 0x3A988, background_halfwords = 120004;
inline constexpr int32_t scene_width = 400, scene_height = 300;
inline constexpr uint32_t page_list = 0x800D6138, page_second_list = 0x800D6128;
inline constexpr uint32_t return_list = 0x800D53C8, return_second_list = 0x800D5378;
}  // namespace text_pages

// The animated picture behind a text page.
struct TextPageBackdrop : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint32_t, shade_map, 0x00)
    GUEST_FIELD(uint32_t, strip_a, 0x04)
    GUEST_FIELD(uint32_t, slope_map, 0x08)
    GUEST_FIELD(uint32_t, texture, 0x0C)
    GUEST_FIELD(uint32_t, strip_b, 0x10)
    GUEST_ARRAY(uint32_t, output, 0x14, 2)
    static constexpr uint32_t warp = 0x1C;         // WarpObject
    static constexpr uint32_t colour_table = 0x24;  // the WarpObject's ImageBuffer
    static constexpr uint32_t grid = 0x30;          // the WarpObject's grid
    GUEST_FIELD(uint16_t, phase0, 0x7C)
    GUEST_FIELD(uint16_t, phase1, 0x7E)
    GUEST_FIELD(uint16_t, phase2, 0x80)

    static constexpr uint32_t width = 200, height = 150;
    static constexpr uint32_t shade_bytes = width * height, slope_bytes = 2 * width * height;
    static constexpr uint32_t strip_bytes = 768, texture_bytes = 128 * 128;
    static constexpr uint32_t output_bytes = 8 + 2 * width * height;
    static constexpr uint32_t shade_entry = 67, strip_a_entry = 68, height_entry = 69, texture_entry = 70,
                              strip_b_entry = 71;
    static constexpr uint16_t step0 = 129, step1 = 53, step2 = 17;
    static constexpr int32_t draw_x = 103, draw_y = 70;
    static constexpr uint32_t scissor_w0 = 0xED000000, scissor_w1 = 0x0063C4AC;
    static constexpr int32_t span = 0xF00000;  // 240.0 in 16.16
};

// The two boot screens' globals.
namespace model_screen {
inline constexpr uint32_t model = 0x800D32E0;  // `model_screen_model`
inline constexpr uint32_t end_value = 0x800D3310, leaving = 0x800D3318, setup = 0x800D331C;
inline constexpr uint32_t frames = 0x800D3320, fading_in = 0x800D3324;
inline constexpr int32_t skip_after = 60;
inline constexpr float fade_in_frames = 100.0f, fade_out_frames = 20.0f;
}  // namespace model_screen
namespace logo_pictures {
inline constexpr uint32_t entries = 0x800D32C0;  // u32 per picture, then its palette entry
inline constexpr uint32_t step = 0x800D32C8, shown = 0x800D32CC;
inline constexpr uint32_t picture = 0x80120210, palette = 0x80120214, hold = 0x80120218;
inline constexpr int32_t hold_frames = 300, skip_below = 240;
inline constexpr float fade_frames = 10.0f;
}  // namespace logo_pictures

portrt::GuestFunction menu_screen_update, menu_driver;
portrt::GuestFunction menu_cursor_prev, menu_cursor_next;  // a0 scene, a1 cursor, a2 previous-cursor word -> v0
portrt::GuestFunction menu_page_back;                      // a0 scene
portrt::GuestFunction textpages_screen_update, textpages_screen_open, textpages_screen_close;
portrt::GuestFunction textpage_backdrop_create, textpage_backdrop_free, textpage_backdrop_draw;  // a0 backdrop
portrt::GuestFunction textpage_backdrop_step;  // a0 backdrop, a1 steps
portrt::GuestFunction text_find_char;          // a0 string, a1 byte -> v0 address
portrt::GuestFunction text_span_length;        // a0 string, a1 byte -> v0 length
portrt::GuestFunction text_count_newlines;     // a0 string -> v0
portrt::GuestFunction model_screen_update, model_screen_open, model_screen_close, func_80080B50;

}  // namespace game
