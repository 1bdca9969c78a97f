// One frame of the text page's animated backdrop: the 200 x 150 per-pixel
// warp through the slope map and colour table, and the picture appended to
// the display list. Items per second is frames per second; the screen needs
// a frame to take at most 0.5 ms.

#include <benchmark/benchmark.h>

#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"
#include "game/menu_screen.hpp"
#include "game/warp_object.hpp"
#include "portrt/memory.hpp"
#include "support/guest_harness.hpp"

namespace {

constexpr uint32_t backdrop = 0x80120248 + 0x104;
constexpr uint32_t dl_buffer = 0x80540000;

uint32_t alloc(test_support::GuestHarness& h, uint32_t bytes) { return h.call(game::heap_alloc, bytes).v0; }

// The backdrop as its creation leaves it, with patterned maps in place of
// the ROM's images (the warp's work does not depend on their values).
void build_backdrop(test_support::GuestHarness& h) {
    uint8_t* rdram = h.rdram();
    using B = game::TextPageBackdrop;
    const B b{rdram, backdrop};
    b.set_shade_map(alloc(h, B::shade_bytes));
    b.set_slope_map(alloc(h, B::slope_bytes));
    b.set_texture(alloc(h, B::texture_bytes));
    b.set_output(0, alloc(h, B::output_bytes));
    b.set_output(1, alloc(h, B::output_bytes));
    for (uint32_t k = 0; k < B::shade_bytes; ++k) portrt::write_u8(rdram, b.shade_map() + k, static_cast<uint8_t>(k * 7));
    for (uint32_t k = 0; k < B::slope_bytes; ++k)
        portrt::write_u8(rdram, b.slope_map() + k, static_cast<uint8_t>((k * 13) % 9 - 4));
    for (uint32_t k = 0; k < B::texture_bytes; ++k) portrt::write_u8(rdram, b.texture() + k, static_cast<uint8_t>(k * 29));
    const game::ImageBuffer table{rdram, b.at(B::colour_table)};
    table.set_pixels(alloc(h, 256 * 256 * 2));
    table.set_width(256);
    table.set_height(256);
    table.set_bytes_per_pixel(2);
    for (uint32_t k = 0; k < 256 * 256; ++k) portrt::write_u16(rdram, table.pixels() + 2 * k, static_cast<uint16_t>(k | 1));
    const uint32_t warp = b.at(B::warp);
    h.call(game::warp_reset, warp);
    h.call(game::warp_set_mode, warp, uint32_t{game::warp_object::mode_grid});
    h.call(game::warp_set_source, warp, b.texture(), 128u, 128u);
    for (uint32_t i = 0; i < 1024; ++i)
        portrt::write_u16(rdram, game::trig_data::sin_quarter_table + 2 * i, static_cast<uint16_t>(i * 32));
}

void BM_TextPageBackdropDraw(benchmark::State& state) {
    test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
    test_support::GuestHarness h;
    uint8_t* rdram = h.rdram();
    h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
    build_backdrop(h);
    uint16_t frame = 0;
    for (auto _ : state) {
        portrt::write_u32(rdram, game::frame_state::frame_dl_write_ptr, dl_buffer);
        portrt::write_u16(rdram, game::frame_state::frame_index, frame);
        frame ^= 1;
        h.call(game::textpage_backdrop_step, backdrop, 2u);
        h.call(game::textpage_backdrop_draw, backdrop);
        benchmark::DoNotOptimize(portrt::read_u32(rdram, game::frame_state::frame_dl_write_ptr));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextPageBackdropDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
