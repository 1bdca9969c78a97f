#pragma once
// The scrolling text panel of the stage scene screen: a window of a few lines
// of a stage's text, or of a stage's ranking, moving up one pixel row every
// eight frames and starting over after the last line.

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

// The one panel, kept in guest bytes.
namespace text_scroller_state {
inline constexpr uint32_t mode = 0x800E1F90;         // 0 text low, 1 text high, 2 stage ranking
inline constexpr uint32_t top_line = 0x800E1F91;     // first (partly) visible line
inline constexpr uint32_t row_offset = 0x800E1F92;   // rows of the top line scrolled away
inline constexpr uint32_t frames = 0x800E1F93;       // frame accumulator
inline constexpr uint32_t x = 0x800E1F94;            // of the text (modes 0 and 1)
inline constexpr uint32_t y = 0x800E1F95;            // top of the window
inline constexpr uint32_t id = 0x800E1F96;           // text id, or the stage in mode 2
inline constexpr uint32_t visible = 0x800E1F97;      // lines in the window
inline constexpr uint32_t line_count = 0x800E1F98;   // lines of the content
}  // namespace text_scroller_state

namespace text_scroller_data {
inline constexpr uint32_t text_lines = 0x800CFD18;        // u32 by id: array of line string pointers
inline constexpr uint32_t text_line_counts = 0x800CFB60;  // u8 by id
inline constexpr uint32_t first_line = 0x800DB6F8, middle_line = 0x800DB6FC, last_line = 0x800DB700;
inline constexpr uint8_t ranking = 2;
}  // namespace text_scroller_data

portrt::GuestFunction text_scroller_setup;      // a0 u8 id or stage, a1 u8 mode
portrt::GuestFunction text_scroller_draw;       // a0 Font; inside the 2D bracket
// a0 Font, a1 u8 line, a2 u16 y, a3 u16 first row; sp+0x10 u16 last row.
portrt::GuestFunction stage_ranking_line_draw;

}  // namespace game
