// Strings per second of text_draw: 40 characters of a 46-glyph font inside one
// 2D bracket, each glyph a region of the font strip. Items per second is
// strings per second.

#include <benchmark/benchmark.h>

#include "game/font.hpp"
#include "game/frame.hpp"
#include "game/image_draw.hpp"
#include "portrt/memory.hpp"
#include "support/guest_harness.hpp"

namespace {

constexpr uint32_t dl_word = game::frame_state::frame_dl_write_ptr;
constexpr uint32_t dl_buffer = 0x80540000;
constexpr uint32_t image = 0x80510000;
constexpr uint32_t font = 0x80520000;
constexpr uint32_t text = 0x80521000;

void BM_TextDraw40Characters(benchmark::State& state) {
    test_support::GuestHarness h;
    uint8_t* rdram = h.rdram();
    constexpr uint16_t cell_width = 16, cell_height = 12;
    game::ImageHeader header{rdram, image};
    header.set_width(cell_width);
    header.set_height(cell_height * 46);
    header.set_format(2);
    const game::Font f{rdram, font};
    f.set_image(image);
    f.set_cell_width(cell_width);
    f.set_cell_height(cell_height);
    for (uint32_t g = 0; g < 46; ++g) f.set_widths(g, static_cast<int16_t>(6 + g % 8));
    for (uint32_t c = 0; c < 160; ++c) portrt::write_u8(rdram, game::font_data::main_map + c, static_cast<uint8_t>(c % 46));
    h.write_string(text, "THE QUICK BROWN FOX JUMPS OVER LAZY DOGS");  // 40 characters
    portrt::write_u32(rdram, dl_word, dl_buffer);
    h.call(game::sprite_mode_begin, dl_word);
    for (auto _ : state) {
        portrt::write_u32(rdram, dl_word, dl_buffer);
        h.call(game::text_draw, dl_word, font, 10, 20, text, 255, 255, 255, 255);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextDraw40Characters);

}  // namespace
