// Calls per second of the 2D drawers in their steady state inside one
// bracket: format and colour cached, so each call appends its strip and the
// closing pipe sync. Items per second is calls per second.

#include <benchmark/benchmark.h>

#include "game/frame.hpp"
#include "game/image_draw.hpp"
#include "portrt/memory.hpp"
#include "support/guest_harness.hpp"

namespace {

constexpr uint32_t dl_word = game::frame_state::frame_dl_write_ptr;
constexpr uint32_t dl_buffer = 0x80540000;
constexpr uint32_t image = 0x80510000;

void put_image(uint8_t* rdram, uint16_t w, uint16_t h, uint16_t format) {
    game::ImageHeader header{rdram, image};
    header.set_width(w);
    header.set_height(h);
    header.set_format(format);
}

void BM_ImageDraw32x16(benchmark::State& state) {
    test_support::GuestHarness h;
    put_image(h.rdram(), 32, 16, 0);
    portrt::write_u32(h.rdram(), dl_word, dl_buffer);
    h.call(game::sprite_mode_begin, dl_word);
    for (auto _ : state) {
        portrt::write_u32(h.rdram(), dl_word, dl_buffer);
        h.call(game::image_draw, dl_word, image, 0u, 10, 20, 255, 255, 255, 255);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImageDraw32x16);

// One glyph of a 16 x 552 font strip: columns 0-9 of a 12-row cell.
void BM_ImageRegionDrawGlyph(benchmark::State& state) {
    test_support::GuestHarness h;
    put_image(h.rdram(), 16, 552, 2);
    portrt::write_u32(h.rdram(), dl_word, dl_buffer);
    h.call(game::sprite_mode_begin, dl_word);
    int32_t glyph = 0;
    for (auto _ : state) {
        portrt::write_u32(h.rdram(), dl_word, dl_buffer);
        const int32_t top = 12 * glyph;
        h.call(game::image_region_draw, dl_word, image, 0, top, 9, top + 11, 10, 20, 255, 255, 255, 255);
        glyph = (glyph + 1) % 46;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImageRegionDrawGlyph);

}  // namespace
