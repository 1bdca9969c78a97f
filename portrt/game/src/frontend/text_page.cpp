// The scrolling text page of state 16 and its lines, and the fading image
// reached only through pointers in the game's data.

#include "game/text_page.hpp"

#include "game/boot.hpp"
#include "game/font.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/image_draw.hpp"
#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "game/menu_screen.hpp"
#include "game/session.hpp"
#include "portrt/execution.hpp"

namespace game {

namespace {
namespace td = text_page_data;
// This is the address of the guest word that holds the display list's write pointer, so the draw
// calls below are handed the address and not the pointer's current value.
constexpr uint32_t dl_word = frame_state::frame_dl_write_ptr;

uint32_t line_at(const TextPage& page, uint32_t index) { return page.lines() + TextLine::record_size * index; }

// The sum is made in unsigned arithmetic, which wraps modulo 2^32; the same overflow in signed
// arithmetic would be undefined in C++.
int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
}  // namespace

SKF_GAME_FUNCTION(text_line_init, 0x8007FEF4, 0xBC) {
    const TextLine line{rdram, arg_u32(ctx, 0)};
    const uint32_t start = arg_u32(ctx, 1), font = arg_u32(ctx, 2);
    line.set_font(font);
    line.set_text(start);
    // The span ends at the newline or at the terminator, whichever comes first, and leaves that
    // byte out: "AB\n" gives a count of 2. The width below is measured over this count, so the
    // count has to be stored first.
    line.set_count(static_cast<int32_t>(call(rdram, ctx, text_span_length, start, uint32_t{td::newline}).v0));
    line.set_width(static_cast<int32_t>(call(rdram, ctx, text_width_n, font, start, line.count()).v0));
    line.set_height(Font{rdram, font}.cell_height() + 2);
    // Centres the line by halving the space its width leaves, so 100 spare pixels give an x of 50.
    // A line wider than the screen gets a negative x and hangs over both edges.
    line.set_x(wrap_add(td::screen_width, -line.width()) >> 1);
    // Each line begins at the same height; text_page_update keeps the lines apart by letting the
    // next one move only once the one before it has come in.
    line.set_y(td::start_y);
}

SKF_GAME_FUNCTION(text_line_scroll, 0x8007FDB0, 0xA4) {
    const TextLine line{rdram, arg_u32(ctx, 0)};
    const int32_t pixels = arg_s32(ctx, 1);
    const int32_t bottom = wrap_add(line.y(), line.height());
    uint32_t result = 0;
    // A line whose bottom is already above row 0 is neither moved nor reported again, so result 1
    // comes once per line and the page can count on it.
    if (bottom >= 0) {
        line.set_y(wrap_add(line.y(), -pixels));
        const int32_t moved = wrap_add(line.y(), line.height());
        // The bottom before the move decides which event can happen. Moving one pixel at a time, a
        // line whose bottom goes from start_y to start_y - 1 has come in whole and gives 2; one
        // whose bottom goes from 0 to -1 has left and gives 1. Other moves give 0.
        if (bottom < td::start_y) {
            result = moved < 0 ? 1 : 0;
        } else {
            result = moved < td::start_y ? 2 : 0;
        }
    }
    set_result(ctx, result);
}

SKF_GAME_FUNCTION(text_line_draw, 0x8007FE54, 0xA0) {
    const TextLine line{rdram, arg_u32(ctx, 0)};
    // Lines still waiting at start_y and lines whose bottom has passed above row 0 are left out,
    // matching the limits text_line_scroll uses.
    if (line.y() < td::start_y && wrap_add(line.y(), line.height()) >= 0) {
        call(rdram, ctx, text_draw_n, line.font(), line.text(), line.count(), dl_word, line.x(), line.y(), 255u, 255u,
             255u, 255u);
    }
}

SKF_GAME_FUNCTION(text_page_check_skip, 0x8007FFB8, 0x2C) {
    const TextPage page{rdram, arg_u32(ctx, 0)};
    // Only the first pad's newly pressed buttons count. The flag stays set until text_page_open
    // clears it, and both update and draw test it.
    if (read_u32(rdram, pad_record::of(0) + pad_record::new_buttons) & button::a) page.set_done(1);
}

SKF_GAME_FUNCTION(text_page_open, 0x8007FFE4, 0x178) {
    const TextPage page{rdram, arg_u32(ctx, 0)};
    const uint32_t text = arg_u32(ctx, 1);
    call(rdram, ctx, textpage_backdrop_create, page.at(TextPage::backdrop));
    call(rdram, ctx, font_load, page.at(TextPage::first_font), td::first_font_entry);
    call(rdram, ctx, font_load, page.at(TextPage::second_font), td::second_font_entry);
    // There is one record per newline, so text after the last newline gets no line of its own:
    // "AB\nCD" makes a single record, for "AB".
    page.set_line_count(call(rdram, ctx, text_count_newlines, text).v0);
    page.set_lines(call(rdram, ctx, heap_alloc, TextLine::record_size * page.line_count()).v0);

    // Mended: the game walks on past a last line without its newline, one
    // record beyond the array; the walk stops at the terminator and at the
    // array's end instead.
    uint32_t start = text;
    for (uint32_t i = 0; i < page.line_count() && read_u8(rdram, start) != 0; ++i) {
        // A byte per line number picks the font as an index from first_font: 0 is the first font
        // and 1 is the record directly behind it.
        const uint32_t font = page.at(TextPage::first_font) + Font::record_size * read_u8(rdram, td::line_fonts + i);
        call(rdram, ctx, text_line_init, line_at(page, i), start, font);
        const uint32_t end = call(rdram, ctx, text_find_char, start, uint32_t{td::newline}).v0;
        // The search stops at a newline or at the terminator; only a newline may be stepped over,
        // since the byte after the terminator is no longer part of the text.
        if (read_u8(rdram, end) == 0) break;
        start = end + 1;
    }
    page.set_first_live(0);
    page.set_last_live(0);
    page.set_active(1);
    page.set_done(0);
}

SKF_GAME_FUNCTION(text_page_close, 0x8008015C, 0xE0) {
    const TextPage page{rdram, arg_u32(ctx, 0)};
    if (page.active() == 0) {
        call(rdram, ctx, assert_report, td::close_expr, td::close_file, td::close_line);
        return;
    }
    // The records are visited while their array is still allocated; the array goes back to the
    // heap only afterwards.
    for (uint32_t i = 0; i < page.line_count(); ++i) call(rdram, ctx, noop_store_arg, line_at(page, i));
    call(rdram, ctx, heap_free, page.lines());
    call(rdram, ctx, image_free, page.at(TextPage::second_font));
    call(rdram, ctx, image_free, page.at(TextPage::first_font));
    call(rdram, ctx, textpage_backdrop_free, page.at(TextPage::backdrop));
    page.set_active(0);
}

SKF_GAME_FUNCTION(text_page_update, 0x8008023C, 0x1C4) {
    const TextPage page{rdram, arg_u32(ctx, 0)};
    const int32_t frames = arg_s32(ctx, 1);
    if (page.active() == 0) {
        call(rdram, ctx, assert_report, td::update_expr, td::update_file, td::update_line);
        return;
    }
    // The button is tested before anything moves, so a press ends the page within this same call.
    // A result of 1 tells the caller that the page is over, 0 that it goes on.
    call(rdram, ctx, text_page_check_skip, page.addr());
    if (page.done() != 0) {
        set_result(ctx, 1);
        return;
    }
    // Mended: a page without lines would scroll a line that is not there;
    // it is over at once.
    if (page.line_count() == 0) {
        set_result(ctx, 1);
        return;
    }
    // The backdrop advances one step more than the text: 1 frame gives 2 steps, and 0 frames still
    // gives 1.
    call(rdram, ctx, textpage_backdrop_step, page.addr() + TextPage::backdrop, wrap_add(frames, 1));
    // Each frame is a pass of its own that moves the lines by one pixel, so no line can jump over
    // the edge where it comes in or leaves.
    for (int32_t f = 0; f < frames; ++f) {
        // The bound is read again after each line, so a line that comes in
        // moves in the same pass.
        for (uint32_t i = page.first_live(); i <= page.last_live(); ++i) {
            const uint32_t r = call(rdram, ctx, text_line_scroll, line_at(page, i), 1u).v0;
            // A line that has come in whole releases the next one, up to the last record. The
            // subtraction needs at least one line, which the early return above ensures.
            if (r == 2 && page.last_live() < page.line_count() - 1) page.set_last_live(page.last_live() + 1);
            if (r == 1) page.set_first_live(page.first_live() + 1);
        }
        // When the last line leaves, first_live moves beyond last_live: with 3 lines it becomes 3
        // while last_live stays at 2, and the page is over.
        if (page.last_live() < page.first_live()) {
            set_result(ctx, 1);
            return;
        }
    }
    set_result(ctx, 0);
}

SKF_GAME_FUNCTION(text_page_draw, 0x80080400, 0xF0) {
    const TextPage page{rdram, arg_u32(ctx, 0)};
    if (page.active() == 0) {
        call(rdram, ctx, assert_report, td::draw_expr, td::draw_file, td::draw_line);
        return;
    }
    if (page.done() != 0) return;
    call(rdram, ctx, textpage_backdrop_draw, page.at(TextPage::backdrop));
    call(rdram, ctx, sprite_mode_begin, dl_word);
    // The second bound matters for a page without lines: both live indexes are 0 there, and
    // without it record 0 would be read although none exists.
    for (uint32_t i = page.first_live(); i <= page.last_live() && i < page.line_count(); ++i) {
        call(rdram, ctx, text_line_draw, line_at(page, i));
    }
    call(rdram, ctx, sprite_mode_end, dl_word);
}

SKF_GAME_FUNCTION(fade_image_step, 0x8007FC14, 0x60) {
    const FadeImage fade{rdram, arg_u32(ctx, 0)};
    if (fade.image() == 0) return;
    const uint32_t delta = static_cast<uint32_t>(fade.step()) * arg_u32(ctx, 1);
    // The step is negative after fade_image_start, so the level falls by step times the frames
    // passed, and the clamps below hold it between 0 and full however large that count is.
    int32_t level = static_cast<int32_t>(static_cast<uint32_t>(fade.level()) + delta);
    if (level < 0) level = 0;
    if (level > FadeImage::full) level = FadeImage::full;
    fade.set_level(level);
}

SKF_GAME_FUNCTION(fade_image_draw, 0x8007FC74, 0xA0) {
    const FadeImage fade{rdram, arg_u32(ctx, 0)};
    const uint32_t dl = arg_u32(ctx, 1);
    if (fade.level() == 0 || fade.image() == 0) return;
    call(rdram, ctx, sprite_mode_begin, dl);
    // The level carries eight fraction bits, and what lies above them becomes the last of the four
    // colour values: a level of 0x8000 draws with 128.
    call(rdram, ctx, image_draw, dl, fade.image(), 0u, int32_t{fade.x()}, int32_t{fade.y()}, 255u, 255u, 255u,
         static_cast<uint32_t>(fade.level() >> 8));
    call(rdram, ctx, sprite_mode_end, dl);
}

SKF_GAME_FUNCTION(fade_image_start, 0x8007FD14, 0x60) {
    const FadeImage fade{rdram, arg_u32(ctx, 0)};
    const uint32_t position = arg_u32(ctx, 2);
    const int32_t frames = arg_s32(ctx, 3);
    fade.set_image(arg_u32(ctx, 1));
    write_u32(rdram, fade.at(0x04), position);
    fade.set_level(FadeImage::full);
    // Zero frames is caught by a break ahead of the division, which would be undefined for a
    // divisor of 0.
    if (frames == 0) portrt::do_break(td::fade_zero_frames_break);
    // The quotient is cut towards zero, so a remainder can be left after the given number of
    // frames; the fade then runs on until the clamp in fade_image_step brings the level to 0.
    fade.set_step(-FadeImage::full / frames);
}

// Only the pointer is dropped here and no free call is made, so the image's memory stays the
// business of whoever allocated it. With a null image, both step and draw return at once.
SKF_GAME_FUNCTION(fade_image_clear, 0x8007FD74, 0x10) {
    const FadeImage fade{rdram, arg_u32(ctx, 0)};
    fade.set_level(0);
    fade.set_step(0);
    fade.set_image(0);
}

SKF_GAME_FUNCTION(fade_image_release, 0x8007FD84, 0x2C) { call(rdram, ctx, fade_image_clear, arg_u32(ctx, 0)); }

}  // namespace game
