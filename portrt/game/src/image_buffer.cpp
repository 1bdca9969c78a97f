// CPU-side images: the screen blend of a column and a row colour list into an
// RGBA 5551 texture, and the release of a record's first-word heap buffer.

#include <algorithm>
#include <cstdint>

#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/kit.hpp"

namespace game {

namespace {

constexpr uint32_t blend_bytes_per_pixel = 2;

// Screen blend of one channel: a + (255 - a) * b / 255, never above 255.
uint32_t screen(uint32_t a, uint32_t b) { return a + (255 - a) * b / 255; }

}  // namespace

SKF_GAME_FUNCTION(image_screen_blend_rgba16, 0x80075480, 0x228) {
    const ImageBuffer destination{rdram, arg_u32(ctx, 0)};
    const ImageBuffer columns{rdram, arg_u32(ctx, 1)}, rows{rdram, arg_u32(ctx, 2)};
    destination.set_width(columns.height());
    destination.set_height(rows.height());
    const uint32_t width = destination.width(), height = destination.height();
    // Mended: the pixels are always written 2 bytes each, so the buffer holds
    // at least that much whatever bytes per pixel the caller set.
    const uint32_t bytes_per_pixel = std::max<uint32_t>(destination.bytes_per_pixel(), blend_bytes_per_pixel);
    const uint32_t pixels = call(rdram, ctx, heap_alloc, width * height * bytes_per_pixel).v0;
    destination.set_pixels(pixels);

    const uint32_t column_colours = columns.pixels(), row_colours = rows.pixels();
    for (uint32_t r = 0; r < height; ++r) {
        const uint32_t row = row_colours + 3 * r;
        for (uint32_t c = 0; c < width; ++c) {
            const uint32_t column = column_colours + 3 * c;
            const uint32_t red = screen(read_u8(rdram, column + 0), read_u8(rdram, row + 0));
            const uint32_t green = screen(read_u8(rdram, column + 1), read_u8(rdram, row + 1));
            const uint32_t blue = screen(read_u8(rdram, column + 2), read_u8(rdram, row + 2));
            write_u16(rdram, pixels + blend_bytes_per_pixel * (r * width + c),
                      static_cast<uint16_t>((red >> 3) << 11 | (green >> 3) << 6 | (blue >> 3) << 1 | 1));
        }
    }
    set_result(ctx, 0u);
}

SKF_GAME_FUNCTION(image_free, 0x800756A8, 0x38) {
    const uint32_t record = arg_u32(ctx, 0);
    call(rdram, ctx, heap_free, read_u32(rdram, record));
    write_u32(rdram, record, 0);
}

// The game holds the same routine a second time; both addresses share it.
SKF_TABLE_ENTRY(0x800773D0, 0x38, image_free);

}  // namespace game
