// The scrolling text panel: a window of lines of a stage's text, or of the
// stage's ranking in three columns, drawn with its first and last lines
// clipped to the window so that it moves one pixel row at a time.

#include "game/text_scroller.hpp"

#include <cstdint>

#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/game_results.hpp"
#include "game/kit.hpp"
#include "game/play_clock.hpp"
#include "game/save_data.hpp"

namespace game {

namespace {

namespace st = text_scroller_state;
namespace td = text_scroller_data;

constexpr uint32_t dl = frame_state::frame_dl_write_ptr;
// The formatted text and its terminator must fit in this, as the formatting calls are given no
// size.
constexpr uint32_t text_bytes = 128;  // one formatted line
// Eight name bytes and their terminator need nine; twelve keeps the buffers that follow it in the
// frame at a multiple of four.
constexpr uint32_t name_copy_bytes = 12;
constexpr uint32_t frames_per_row = 8;
constexpr uint8_t window_lines = 4, ranking_window_lines = 15;
// These lines are there even when the ranking is empty; each filled row adds two more.
constexpr uint8_t ranking_fixed_lines = 19;
constexpr int32_t column1_x = 57, column2_x = 85, column3_right = 330;

// The ranking's lines: a heading, spacers, then one line per rank and a spacer.
namespace ranking_text {
constexpr uint32_t heading[3] = {0x800DB690, 0x800DB694, 0x800DB6A8};
constexpr uint32_t subheading[3] = {0x800DB6AC, 0x800DB6B0, 0x800DB6B8};
constexpr uint32_t rule[3] = {0x800DB6EC, 0x800DB6F0, 0x800DB6F4};  // lines 1 and 3
constexpr uint32_t entry[3] = {0x800DB6CC, 0x800DB6D0, 0x800DB6D8};  // rank, name, points
constexpr uint32_t no_entry[3] = {0x800DB6C0, 0x800DB6C4, 0x800DB6C8};
constexpr uint32_t spacer[3] = {0x800DB6E0, 0x800DB6E4, 0x800DB6E8};
// Entries stand on the even lines from 4 to 22, which makes room for ten ranks; the odd lines
// between them are spacers.
constexpr uint32_t first_entry_line = 4, entry_lines_end = 24;
}  // namespace ranking_text

uint32_t save_block(uint8_t* rdram) { return read_u32(rdram, save_globals::save_block_ptr); }

// The rank is not checked against the table's size, so callers have to keep it within the rows
// that exist.
uint32_t ranking_row(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t stage, uint32_t rank) {
    const uint32_t table = call(rdram, ctx, stage_table_address, save_block(rdram), stage).v0;
    return table + HighScoreEntry::record_size * rank;
}

bool filled(uint8_t* rdram, uint32_t row) {
    const HighScoreEntry e{rdram, row};
    // Both values must be nonzero; a row with only one of them set counts as empty.
    return e.score() != 0 && e.identity_a() != 0;
}

uint8_t next_line(uint8_t line, uint8_t count) {
    // Also wraps an index already past the end, as a text under four lines leaves.
    return static_cast<uint8_t>(line + 1) >= count ? 0 : static_cast<uint8_t>(line + 1);
}

uint32_t text_line(uint8_t* rdram, uint8_t line) {
    // Two lookups are needed: the panel's id selects a table of line pointers, and the line number
    // selects the string in it. The line must be below the count for that id.
    const uint32_t lines = read_u32(rdram, td::text_lines + 4 * uint32_t{read_u8(rdram, st::id)});
    return read_u32(rdram, lines + 4 * uint32_t{line});
}

void draw_rows(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t font, int32_t x, int32_t y, uint32_t text,
               uint32_t first, uint32_t last) {
    call(rdram, ctx, text_draw_row_range, dl, font, x, y, text, 255u, 255u, 255u, 255u, first, last);
}

// One line of text clipped to rows first..last, or whole when `whole`.
void draw_text_line(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t font, uint32_t format, uint8_t line,
                    int32_t y, bool whole, uint32_t first, uint32_t last) {
    // The buffer lies in the guest's stack frame because the formatter and the text drawing take
    // guest addresses; it is valid only until this function returns.
    GuestFrame frame(ctx, text_bytes);
    const uint32_t text = frame.addr(0);
    call(rdram, ctx, format_to_buffer, text, format, text_line(rdram, line));
    const int32_t x = read_u8(rdram, st::x);
    if (whole) {
        call(rdram, ctx, text_draw, dl, font, x, y, text, 255u, 255u, 255u, 255u);
    } else {
        draw_rows(rdram, ctx, font, x, y, text, first, last);
    }
}

void draw_line(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t font, uint32_t format, uint8_t line, int32_t y,
               bool whole, uint32_t first, uint32_t last) {
    if (read_u8(rdram, st::mode) == td::ranking) {
        // The ranking takes no format and no whole flag. Middle lines pass rows 0 to h - 1
        // instead, which covers them fully. It also ignores the stored x, since its columns have
        // fixed places.
        call(rdram, ctx, stage_ranking_line_draw, font, uint32_t{line}, y & 0xFFFF, first & 0xFFFF, last & 0xFFFF);
    } else {
        draw_text_line(rdram, ctx, font, format, line, y, whole, first, last);
    }
}

}  // namespace

SKF_GAME_FUNCTION(text_scroller_setup, 0x800476F0, 0x1D0) {
    const uint8_t id = static_cast<uint8_t>(arg_u32(ctx, 0));
    const uint8_t mode = static_cast<uint8_t>(arg_u32(ctx, 1));
    write_u8(rdram, st::id, id);
    uint8_t count = 0, visible = 0;
    if (mode == 0) {
        write_u8(rdram, st::x, 115);
        write_u8(rdram, st::y, 195);
        visible = window_lines;
        count = read_u8(rdram, td::text_line_counts + id);
    } else if (mode == td::ranking) {
        write_u8(rdram, st::y, 50);
        visible = ranking_window_lines;
        // Counting stops at the first empty row, so the ranking is taken to be filled from the top
        // without gaps.
        uint32_t n = 0;
        while (n < SaveBlock::ranking_rows && filled(rdram, ranking_row(rdram, ctx, id, n))) ++n;
        // Three filled rows give 2 * 3 + 19 = 25 lines.
        count = static_cast<uint8_t>(2 * n + ranking_fixed_lines);
    } else {
        write_u8(rdram, st::x, 80);
        write_u8(rdram, st::y, 30);
        visible = window_lines;
        count = read_u8(rdram, td::text_line_counts + id);
    }
    write_u8(rdram, st::visible, visible);
    write_u8(rdram, st::line_count, count);
    write_u8(rdram, st::top_line, static_cast<uint8_t>(count - visible));
    write_u8(rdram, st::mode, mode);
    // Both counters restart, so a new panel begins on a whole line with a full eight frames until
    // its first move.
    write_u8(rdram, st::row_offset, 0);
    write_u8(rdram, st::frames, 0);
}

SKF_GAME_FUNCTION(text_scroller_draw, 0x80047C58, 0x3C8) {
    const uint32_t font = arg_u32(ctx, 0);
    const uint8_t count = read_u8(rdram, st::line_count);
    // A panel without lines (never set up, or an empty text) draws nothing.
    if (count == 0) return;
    const uint32_t h = static_cast<uint16_t>(Font{rdram, font}.cell_height()) & 0xFF;
    const uint32_t r = read_u8(rdram, st::row_offset);
    uint8_t top = read_u8(rdram, st::top_line);
    // A text shorter than its window starts past its end; it wraps to line 0.
    if (top >= count) top = 0;
    uint8_t line = top;
    uint8_t y = read_u8(rdram, st::y);

    // The top line shows only its rows from r down. With a cell height of 12 and r at 5 that is 7
    // rows, and the next line therefore starts 12 - 5 = 7 pixels lower.
    draw_line(rdram, ctx, font, td::first_line, line, y, false, r, h - 1);
    y = static_cast<uint8_t>(y + h - r);
    line = next_line(line, count);
    // One line of the window is the clipped top one, so a window of 4 draws 3 whole lines here and
    // then the clipped line below them.
    const uint8_t middle = static_cast<uint8_t>(read_u8(rdram, st::visible) - 1);
    for (uint32_t i = 0; i < middle; ++i) {
        draw_line(rdram, ctx, font, td::middle_line, line, y, true, 0, h - 1);
        line = next_line(line, count);
        y = static_cast<uint8_t>(y + h);
    }
    // The line coming in at the bottom shows rows 0 to r, so it grows as the top line shrinks.
    draw_line(rdram, ctx, font, td::last_line, line, y, false, 0, r);

    // One row per eight frames, however many frames this call covers.
    uint8_t frames = static_cast<uint8_t>(read_u8(rdram, st::frames) + call(rdram, ctx, play_clock_frames).v0);
    if (frames >= frames_per_row) {
        // The rest is carried over to the next call: 13 frames move the text by one row and leave
        // 5. A call moves it by one row at most, so a larger surplus is worked off in later calls.
        frames = static_cast<uint8_t>(frames - frames_per_row);
        uint8_t rows = static_cast<uint8_t>(r + 1);
        // An offset of a whole cell shows the same as the next line at offset 0, so the top line
        // advances and the offset restarts. The picture is already drawn by now; the change shows
        // from the next call on.
        if (rows == h) {
            rows = 0;
            write_u8(rdram, st::top_line, next_line(top, count));
        }
        write_u8(rdram, st::row_offset, rows);
    }
    write_u8(rdram, st::frames, frames);
}

SKF_GAME_FUNCTION(stage_ranking_line_draw, 0x800478C0, 0x398) {
    namespace rt = ranking_text;
    const uint32_t font = arg_u32(ctx, 0);
    const uint32_t line = arg_u32(ctx, 1) & 0xFF;
    const int32_t y = static_cast<int32_t>(arg_u32(ctx, 2) & 0xFFFF);
    const uint32_t first = arg_u32(ctx, 3) & 0xFFFF;
    // The fifth argument does not fit in the four argument registers, so it is read from the
    // caller's stack.
    const uint32_t last = stack_arg_u32(rdram, ctx, 4) & 0xFFFF;
    const uint32_t stage = read_u8(rdram, st::id);

    // One frame holds the name copy at 0 and the three column texts behind it, at 12, 140 and 268.
    GuestFrame frame(ctx, name_copy_bytes + 3 * text_bytes);
    const uint32_t name = frame.addr(0);
    const uint32_t text[3] = {frame.addr(name_copy_bytes), frame.addr(name_copy_bytes + text_bytes),
                              frame.addr(name_copy_bytes + 2 * text_bytes)};
    // No values are passed along with these formats, so the strings must not ask for any.
    const auto plain = [&](const uint32_t (&formats)[3]) {
        for (uint32_t i = 0; i < 3; ++i) call(rdram, ctx, format_to_buffer, text[i], formats[i]);
    };
    if (line == 0) {
        plain(rt::heading);
    } else if (line == 2) {
        plain(rt::subheading);
    } else if (line == 1 || line == 3) {
        plain(rt::rule);
    } else if (line < rt::entry_lines_end && (line - rt::first_entry_line) % 2 == 0) {
        const uint32_t d = (line - rt::first_entry_line) / 2;
        const uint32_t row = ranking_row(rdram, ctx, stage, d);
        if (filled(rdram, row)) {
            // The stored name goes through an 8-byte copy with its own end, so a
            // name without one in a tampered save cannot run the format past the row.
            for (uint32_t i = 0; i < HighScoreEntry::name_length; ++i)
                write_u8(rdram, name + i, read_u8(rdram, row + HighScoreEntry::name_offset + i));
            write_u8(rdram, name + HighScoreEntry::name_length, 0);
            call(rdram, ctx, format_to_buffer, text[0], rt::entry[0], d + 1);
            call(rdram, ctx, format_to_buffer, text[1], rt::entry[1], name);
            call(rdram, ctx, format_to_buffer, text[2], rt::entry[2], HighScoreEntry{rdram, row}.score());
        } else {
            // An empty row still fills its line, with the placeholder texts, so the lines below it
            // keep their places.
            plain(rt::no_entry);
        }
    } else {
        plain(rt::spacer);
    }
    draw_rows(rdram, ctx, font, column1_x, y, text[0], first, last);
    draw_rows(rdram, ctx, font, column2_x, y, text[1], first, last);
    // The points are aligned to the right, so their width has to be measured after formatting: a
    // text 40 pixels wide starts at 330 - 40 = 290.
    const uint32_t width = call(rdram, ctx, text_width, font, text[2]).v0;
    draw_rows(rdram, ctx, font, static_cast<int32_t>((column3_right - width) & 0xFFFF), y, text[2], first, last);
}

}  // namespace game
