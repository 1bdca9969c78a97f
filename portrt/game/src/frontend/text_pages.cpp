// The text pages (state 16): a page of text scrolls up over the menu scene
// and a warped, slowly turning picture; the string routines that split the
// text into lines.

#include "game/copy_fill.hpp"
#include "game/display_list.hpp"
#include "game/fe_pages.hpp"
#include "game/fe_scene.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/image_draw.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"
#include "game/menu_screen.hpp"
#include "game/rom_archive.hpp"
#include "game/screen_flow.hpp"
#include "game/text_page.hpp"
#include "game/warp_object.hpp"

namespace game {

namespace {
namespace tp = text_pages;
namespace mg = menu_globals;
namespace sf = screen_flow;
namespace wo = warp_object;
using Backdrop = TextPageBackdrop;
constexpr uint32_t dl_word = frame_state::frame_dl_write_ptr;

uint32_t alloc(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t bytes) {
    return call(rdram, ctx, heap_alloc, bytes).v0;
}

// Each cell: the height step down, then the step right; column 199 is flat.
void build_slope_map(uint8_t* rdram, uint32_t heights, uint32_t slopes) {
    constexpr uint32_t w = Backdrop::width, h = Backdrop::height;
    for (uint32_t y = 0; y + 1 < h; ++y) {
        for (uint32_t x = 0; x + 1 < w; ++x) {
            // The loops stop one row and one column early because each cell also reads the
            // neighbour below it and the one to its right.
            const uint8_t here = read_u8(rdram, heights + w * y + x);
            const uint32_t cell = slopes + 2 * (w * y + x);
            // The difference is kept in one byte and wraps modulo 256: a height of 3 above a
            // height of 5 gives 254, which is -2 when read as a signed byte.
            write_u8(rdram, cell, static_cast<uint8_t>(here - read_u8(rdram, heights + w * (y + 1) + x)));
            write_u8(rdram, cell + 1, static_cast<uint8_t>(here - read_u8(rdram, heights + w * y + x + 1)));
        }
        // The last column has no neighbour to its right, so both of its bytes are set to 0, the
        // downward step included.
        write_u8(rdram, slopes + 2 * (w * y + w - 1), 0);
        write_u8(rdram, slopes + 2 * (w * y + w - 1) + 1, 0);
    }
    // Mended: the game never computes the last row, which the warp still
    // reads; it is flat like the last column instead of stale heap bytes.
    for (uint32_t x = 0; x < 2 * w; ++x) write_u8(rdram, slopes + 2 * w * (h - 1) + x, 0);
}

uint32_t find_char(const uint8_t* rdram, uint32_t text, uint8_t c) {
    // The result is the address of the first match or of the terminator, never null, so a caller
    // tells the two apart by reading the byte there, as text_page_open does.
    uint32_t p = text;
    while (read_u8(rdram, p) != c && read_u8(rdram, p) != 0) ++p;
    return p;
}
}  // namespace

SKF_GAME_FUNCTION(textpages_screen_update, 0x80083470, 0xF0) {
    // The step word carries the screen from call to call: 0 opens, 1 runs the page, 2 closes. Each
    // call does one step, so nothing of the page is drawn in the call that opens it or the one
    // that closes it.
    switch (read_s32(rdram, tp::step)) {
        case 0:
            call(rdram, ctx, textpages_screen_open);
            write_u32(rdram, tp::step, 1);
            break;
        case 1:
            call(rdram, ctx, menu_driver);
            // The page is told that one frame has passed on each call. When it reports its end it
            // is not drawn again, and closing waits for the next call.
            if (call(rdram, ctx, text_page_update, tp::page, 1u).v0 == 1) {
                write_u32(rdram, tp::step, 2);
            } else {
                call(rdram, ctx, text_page_draw, tp::page);
            }
            break;
        case 2:
            // The page gives back its lines, fonts and backdrop before the scene is closed and the
            // menu's scene is opened in its place.
            call(rdram, ctx, text_page_close, tp::page);
            call(rdram, ctx, textpages_screen_close);
            call(rdram, ctx, fe_scene_open, tp::return_list, tp::return_second_list);
            write_u8(rdram, sf::screen_state, sf::state::menus);
            write_u8(rdram, sf::frame_clear_flag, 1);
            // Going back to 0 makes the next entry to this state open the screen afresh.
            write_u32(rdram, tp::step, 0);
            break;
        default: break;
    }
}

SKF_GAME_FUNCTION(textpages_screen_open, 0x80083320, 0x130) {
    call(rdram, ctx, wait_frame);
    const uint32_t background = alloc(rdram, ctx, tp::background_bytes);
    write_u32(rdram, tp::background, background);
    // The buffer is zeroed before the scene receives it, because memory from the heap may still
    // hold older data.
    call(rdram, ctx, fill_halfwords, background, tp::background_halfwords, 0u);
    call(rdram, ctx, fe_scene_create, mg::scene, -1, tp::scene_width, tp::scene_height, background);
    call(rdram, ctx, fe_scene_load_assets, mg::scene, tp::page_list, tp::page_second_list);
    write_u32(rdram, mg::scene_index, 0);
    write_u32(rdram, mg::page_request_list, 0);
    write_u32(rdram, mg::scene + mg::scene_view_state, 0);
    // The text's address is read once, here, so tp::text has to be set before the screen's first
    // step runs.
    call(rdram, ctx, text_page_open, tp::page, read_u32(rdram, tp::text));
}

SKF_GAME_FUNCTION(textpages_screen_close, 0x80083450, 0x20) { call(rdram, ctx, fe_scene_close); }

SKF_GAME_FUNCTION(textpage_backdrop_create, 0x800804F0, 0x25C) {
    const Backdrop b{rdram, arg_u32(ctx, 0)};
    // The height map is scratch memory: it only feeds build_slope_map and is freed right after, so
    // the backdrop keeps no pointer to it.
    const uint32_t heights = alloc(rdram, ctx, Backdrop::shade_bytes);
    b.set_slope_map(alloc(rdram, ctx, Backdrop::slope_bytes));
    b.set_shade_map(alloc(rdram, ctx, Backdrop::shade_bytes));
    b.set_strip_a(alloc(rdram, ctx, Backdrop::strip_bytes));
    b.set_texture(alloc(rdram, ctx, Backdrop::texture_bytes));
    b.set_strip_b(alloc(rdram, ctx, Backdrop::strip_bytes));
    b.set_output(0, alloc(rdram, ctx, Backdrop::output_bytes));
    b.set_output(1, alloc(rdram, ctx, Backdrop::output_bytes));
    call(rdram, ctx, wait_frame);
    const auto load = [&](uint32_t into, uint32_t entry) {
        call(rdram, ctx, archive_load_entry, rom_archive::images, into, entry);
    };
    load(b.shade_map(), Backdrop::shade_entry);
    load(b.strip_a(), Backdrop::strip_a_entry);
    load(heights, Backdrop::height_entry);
    load(b.texture(), Backdrop::texture_entry);
    load(b.strip_b(), Backdrop::strip_b_entry);
    // This has to run between the load of the heights and their release below.
    build_slope_map(rdram, heights, b.slope_map());
    call(rdram, ctx, heap_free, heights);

    const ImageBuffer table{rdram, b.at(Backdrop::colour_table)};
    write_u8(rdram, table.at(8), 0);
    table.set_bytes_per_pixel(2);
    GuestFrame frame(ctx, 0x20);
    // The two strip headers are 0x10 bytes each and live in the guest's stack frame, since the
    // blend takes guest addresses. They are gone when this function returns, so nothing may keep
    // pointing at them.
    const ImageBuffer strip_a{rdram, frame.addr(0)}, strip_b{rdram, frame.addr(0x10)};
    for (const ImageBuffer& strip : {strip_a, strip_b}) {
        // Stack memory holds leftovers, so the whole header is cleared before the fields that
        // matter are set; clearing it later would wipe the height.
        for (uint32_t k = 0; k < 0x10; k += 4) write_u32(rdram, strip.at(k), 0);
        strip.set_height(256);
        write_u8(rdram, strip.at(4), 0);
    }
    strip_a.set_pixels(b.strip_a());
    strip_b.set_pixels(b.strip_b());
    // The table is built from both strips, so their headers and pixels must be complete by now.
    call(rdram, ctx, image_screen_blend_rgba16, table.addr(), strip_a.addr(), strip_b.addr());

    const uint32_t warp = b.at(Backdrop::warp);
    // The reset comes before the mode and the source, as it would otherwise undo them.
    call(rdram, ctx, warp_reset, warp);
    call(rdram, ctx, warp_set_mode, warp, uint32_t{wo::mode_grid});
    call(rdram, ctx, warp_set_source, warp, b.texture(), wo::source_side, wo::source_side);
    b.set_phase0(0);
    b.set_phase1(0);
    b.set_phase2(0);
}

SKF_GAME_FUNCTION(textpage_backdrop_free, 0x8008074C, 0xC0) {
    const Backdrop b{rdram, arg_u32(ctx, 0)};
    // The colour table is released as an image, while the seven buffers below came straight from
    // heap_alloc and go back with heap_free. A buffer added in textpage_backdrop_create has to
    // join that list.
    call(rdram, ctx, image_free, b.at(Backdrop::colour_table));
    for (const uint32_t buffer : {b.slope_map(), b.output(0), b.output(1), b.strip_a(), b.shade_map(), b.texture(),
                                  b.strip_b()})
        call(rdram, ctx, heap_free, buffer);
    call(rdram, ctx, warp_clear, b.at(Backdrop::warp));
}

SKF_GAME_FUNCTION(textpage_backdrop_step, 0x8008080C, 0x50) {
    const Backdrop b{rdram, arg_u32(ctx, 0)};
    const uint32_t n = arg_u32(ctx, 1);
    // The phases are 16 bits wide and wrap, so 65530 plus 10 gives 4. Because of that wrap, one
    // call with n ends on the same values as n calls with 1.
    b.set_phase0(static_cast<uint16_t>(b.phase0() + Backdrop::step0 * n));
    b.set_phase1(static_cast<uint16_t>(b.phase1() + Backdrop::step1 * n));
    b.set_phase2(static_cast<uint16_t>(b.phase2() + Backdrop::step2 * n));
}

SKF_GAME_FUNCTION(textpage_backdrop_draw, 0x8008085C, 0x214) {
    const Backdrop b{rdram, arg_u32(ctx, 0)};
    // The two outputs are chosen by the frame index, so that the warp does not write into the
    // picture that the other frame's display list refers to.
    const uint32_t image = b.output(read_u16(rdram, frame_state::frame_index));
    const ImageHeader header{rdram, image};
    header.set_width(Backdrop::width);
    header.set_height(Backdrop::height);
    header.set_format(0);
    header.set_reserved(0);

    const uint32_t grid = b.at(Backdrop::grid);
    // The pixels start behind the 8-byte image header filled in above.
    write_u32(rdram, grid + 0x04, image + 8);
    // Three separate phases drive the motion: s shifts the picture sideways, c shifts it both
    // ways, and v changes its extent.
    const int32_t s = static_cast<int32_t>(call(rdram, ctx, sin_fixed, uint32_t{b.phase0()}).v0) * 128;
    const int32_t c = static_cast<int32_t>(call(rdram, ctx, cos_fixed, uint32_t{b.phase1()}).v0) * 128;
    const int32_t v = static_cast<int32_t>(call(rdram, ctx, sin_fixed, uint32_t{b.phase2()}).v0) * 128;
    const int32_t k = Backdrop::span, a = s + (c >> 1);
    // The values are four pairs of coordinates: a start point, one a span to the side, one a span
    // down, and one between them. With s, c and v at 0 and a span of 1000 they are (0, 0), (1000,
    // 0), (0, 1000) and (500, 500). The shift rounds down and the division rounds towards zero, so
    // they differ for odd negative sums and are not interchangeable.
    const int32_t corners[8] = {a, c, a + v + k, c, a, c + v + k, (a + v + k) >> 1, (v + k) / 2 + c};
    for (uint32_t i = 0; i < 8; ++i) write_u32(rdram, grid + 0x24 + 4 * i, static_cast<uint32_t>(corners[i]));
    call(rdram, ctx, warp_grid_set, grid, Backdrop::width, Backdrop::height, 2u);
    write_u32(rdram, grid + 0x08, b.shade_map());
    write_u32(rdram, grid + 0x00, b.slope_map());
    const uint32_t warp = b.at(Backdrop::warp);
    // The routine's address is read from the warp object itself, so textpage_backdrop_create must
    // have set the object up, and the grid must be filled in before this call.
    call_at(rdram, ctx, read_u32(rdram, warp + wo::cell_routine), warp);

    // The scissor command goes into the display list ahead of the image, since it affects only
    // what is drawn after it.
    DisplayListWriter{rdram, dl_word}.append(Backdrop::scissor_w0, Backdrop::scissor_w1);
    call(rdram, ctx, sprite_mode_begin, dl_word);
    // The third argument is where the title screen passes a palette; this picture has none and
    // passes 0.
    call(rdram, ctx, image_draw, dl_word, image, 0u, Backdrop::draw_x, Backdrop::draw_y, 255u, 255u, 255u, 255u);
    call(rdram, ctx, sprite_mode_end, dl_word);
}

SKF_GAME_FUNCTION(text_find_char, 0x80080A70, 0x48) {
    set_result(ctx, find_char(rdram, arg_u32(ctx, 0), static_cast<uint8_t>(arg_u32(ctx, 1))));
}

SKF_GAME_FUNCTION(text_span_length, 0x80080AB8, 0x50) {
    const uint32_t text = arg_u32(ctx, 0);
    // The length leaves out the character that was found. Without a match it reaches up to the
    // terminator, so it is then the length of the whole text.
    set_result(ctx, find_char(rdram, text, static_cast<uint8_t>(arg_u32(ctx, 1))) - text);
}

SKF_GAME_FUNCTION(text_count_newlines, 0x80080B08, 0x48) {
    uint32_t n = 0;
    // The comparison adds 1 for a newline and 0 for any other byte: "A\nB\n" gives 2, "A\nB" gives
    // 1 and an empty text gives 0.
    for (uint32_t p = arg_u32(ctx, 0); read_u8(rdram, p) != 0; ++p) n += read_u8(rdram, p) == '\n';
    set_result(ctx, n);
}

}  // namespace game
