#pragma once
// Scrolling text pages (a text split into lines that rise from below the
// screen over the text-page backdrop) and fading images.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// `TextPage`: 0x104 bytes, then the page's TextPageBackdrop.
struct TextPage : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint8_t, active, 0x00)
    GUEST_FIELD(uint8_t, done, 0x01)  // A pressed on controller 0
    static constexpr uint32_t first_font = 0x04, second_font = 0x7C;  // Fonts
    GUEST_FIELD(uint32_t, line_count, 0xF4)
    GUEST_FIELD(uint32_t, lines, 0xF8)       // TextLine array on the heap
    GUEST_FIELD(uint32_t, first_live, 0xFC)  // lines before it have left the top
    GUEST_FIELD(uint32_t, last_live, 0x100)  // lines up to it have started to scroll
    static constexpr uint32_t backdrop = 0x104;
};

// `TextLine`: one line of a page, 28 bytes.
struct TextLine : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 28;
    GUEST_FIELD(uint32_t, font, 0x00)
    GUEST_FIELD(uint32_t, text, 0x04)
    GUEST_FIELD(int32_t, count, 0x08)
    GUEST_FIELD(int32_t, width, 0x0C)
    GUEST_FIELD(int32_t, height, 0x10)
    GUEST_FIELD(int32_t, x, 0x14)
    GUEST_FIELD(int32_t, y, 0x18)
};

// `FadeImage`: an image fading out in place, 16 bytes.
struct FadeImage : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint32_t, image, 0x00)  // ImageHeader, 0 = none
    GUEST_FIELD(int16_t, x, 0x04)
    GUEST_FIELD(int16_t, y, 0x06)
    GUEST_FIELD(int32_t, level, 0x08)   // 0..0xFF00, alpha = level >> 8
    GUEST_FIELD(int32_t, step, 0x0C)    // added to the level per frame
    static constexpr int32_t full = 0xFF00;
};

namespace text_page_data {
inline constexpr uint32_t line_fonts = 0x800D3200;  // u8 per line: 0 first font, 1 second
inline constexpr uint32_t first_font_entry = 9, second_font_entry = 8;
inline constexpr int32_t screen_width = 400, start_y = 300;
inline constexpr uint8_t newline = 10;
// Texts of the inactive-page reports: expression, file, line.
inline constexpr uint32_t update_expr = 0x800DE9B4, update_file = 0x800DE9CC, update_line = 452;
inline constexpr uint32_t draw_expr = 0x800DE9DC, draw_file = 0x800DE9F4, draw_line = 502;
inline constexpr uint32_t close_expr = 0x800DE96C, close_file = 0x800DE984, close_line = 416;
// The game divides by the frame count unchecked; ours traps here instead.
inline constexpr uint32_t fade_zero_frames_break = 0x8007FD40;
}  // namespace text_page_data

portrt::GuestFunction text_page_open;        // a0 TextPage, a1 text
portrt::GuestFunction text_page_update;      // a0 TextPage, a1 frames -> v0 1 when done
portrt::GuestFunction text_page_draw;        // a0 TextPage
portrt::GuestFunction text_page_close;       // a0 TextPage
portrt::GuestFunction text_page_check_skip;  // a0 TextPage
portrt::GuestFunction text_line_init;        // a0 TextLine, a1 line start, a2 Font
portrt::GuestFunction text_line_scroll;      // a0 TextLine, a1 pixels -> v0 0, 1 left the top, 2 cleared the bottom
portrt::GuestFunction text_line_draw;        // a0 TextLine
// a0 FadeImage, a1 image, a2 x << 16 | y, a3 frames.
portrt::GuestFunction fade_image_start;
portrt::GuestFunction fade_image_step;     // a0 FadeImage, a1 frames
portrt::GuestFunction fade_image_draw;     // a0 FadeImage, a1 address of the display-list pointer
portrt::GuestFunction fade_image_clear;    // a0 FadeImage
portrt::GuestFunction fade_image_release;  // a0 FadeImage

}  // namespace game
