// Sprites and paletted sprites: loaded from the image archive onto the game
// heap, drawn into the frame's display list, unscaled or scaled.

#include <cstdint>

#include "game/display_list.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/kit.hpp"
#include "game/rom_archive.hpp"
#include "game/sprite.hpp"

namespace game {

namespace {

// Keeps sprite records in guest memory whose image and palette fields point to heap buffers filled
// from the archive. Loading waits for the frame, sizes and allocates a buffer, then reads the
// entry into it; drawing hands the record's fields to the image drawers. A plain sprite needs
// sprite_init before its load, which sets nothing but the image, while the paletted load fills in
// the whole record itself.
inline constexpr uint32_t pipe_sync = 0xE7000000;

// Only reserves a heap block as large as the entry and returns its guest address; the caller still
// has to load the data into it.
uint32_t load_image_entry(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t entry) {
    const uint32_t size = call(rdram, ctx, archive_entry_size, rom_archive::images, entry).v0;
    return call(rdram, ctx, heap_alloc, size).v0;
}

void load_sprite(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const Sprite sprite{rdram, arg_u32(ctx, 0)};
    const uint32_t entry = arg_u32(ctx, 1);
    call(rdram, ctx, wait_frame);
    const uint32_t image = load_image_entry(rdram, ctx, entry);
    sprite.set_image(image);
    call(rdram, ctx, archive_load_entry, rom_archive::images, image, entry);
}

// Widens with the sign, so a sprite partly off the left edge at x = -1 is passed as 0xFFFFFFFF and
// not as 65535.
uint32_t sign_word(int16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); }

}  // namespace

// The image address is set to 0 without freeing anything, so calling this on a loaded sprite loses
// its buffer.
SKF_GAME_FUNCTION(sprite_init, 0x80057080, 0x30) {
    const Sprite sprite{rdram, arg_u32(ctx, 0)};
    sprite.set_image(0);
    sprite.set_x(0);
    sprite.set_y(0);
    sprite.set_red(255);
    sprite.set_green(255);
    sprite.set_blue(255);
    sprite.set_alpha(255);
}

SKF_GAME_FUNCTION(sprite_load, 0x800570B0, 0x64) { load_sprite(rdram, ctx); }

// The game carries an identical copy of sprite_load; it stays a function of
// its own so that a mod patching one leaves the other alone.
SKF_GAME_FUNCTION(func_8007FBB0, 0x8007FBB0, 0x64) { load_sprite(rdram, ctx); }

// The record keeps the old address after the free, so the sprite must be loaded again before it is
// drawn.
SKF_GAME_FUNCTION(sprite_free, 0x80057114, 0x2C) {
    call(rdram, ctx, heap_free, Sprite{rdram, arg_u32(ctx, 0)}.image());
}

SKF_GAME_FUNCTION(sprite_draw, 0x80057140, 0x94) {
    const Sprite sprite{rdram, arg_u32(ctx, 0)};
    const DisplayListWriter dl(rdram, frame_state::frame_dl_write_ptr);
    dl.append(pipe_sync, 0);
    // The drawer gets the address of the same write pointer, so its commands follow the sync; the
    // 0 after the image takes the place of a palette.
    call(rdram, ctx, image_draw, frame_state::frame_dl_write_ptr, sprite.image(), 0u, sign_word(sprite.x()),
         sign_word(sprite.y()), uint32_t{sprite.red()}, uint32_t{sprite.green()}, uint32_t{sprite.blue()},
         uint32_t{sprite.alpha()});
}

SKF_GAME_FUNCTION(paletted_sprite_load, 0x800571D4, 0x124) {
    const PalettedSprite sprite{rdram, arg_u32(ctx, 0)};
    const uint32_t image_entry = arg_u32(ctx, 1), palette_entry = arg_u32(ctx, 2);
    call(rdram, ctx, wait_frame);
    const uint32_t image_size = call(rdram, ctx, archive_entry_size, rom_archive::images, image_entry).v0;
    const uint32_t palette_size = call(rdram, ctx, archive_entry_size, rom_archive::images, palette_entry).v0;
    sprite.set_image(call(rdram, ctx, heap_alloc, image_size).v0);
    call(rdram, ctx, archive_load_entry, rom_archive::images, sprite.image(), image_entry);
    // The palette is an archive entry like the image and gets a heap block of its own, which is
    // why paletted_sprite_free releases two.
    sprite.set_palette(call(rdram, ctx, heap_alloc, palette_size).v0);
    call(rdram, ctx, archive_load_entry, rom_archive::images, sprite.palette(), palette_entry);
    sprite.set_x(0);
    sprite.set_y(0);
    sprite.set_scale_x(PalettedSprite::unit_scale);
    sprite.set_scale_y(PalettedSprite::unit_scale);
    sprite.set_alpha(255);
    sprite.set_blue(255);
    sprite.set_green(255);
    sprite.set_red(255);
}

SKF_GAME_FUNCTION(paletted_sprite_free, 0x800572F8, 0x40) {
    const PalettedSprite sprite{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, heap_free, sprite.image());
    call(rdram, ctx, heap_free, sprite.palette());
}

SKF_GAME_FUNCTION(paletted_sprite_draw, 0x80057338, 0x128) {
    const PalettedSprite sprite{rdram, arg_u32(ctx, 0)};
    const DisplayListWriter dl(rdram, frame_state::frame_dl_write_ptr);
    dl.append(pipe_sync, 0);
    const uint32_t x = sign_word(sprite.x()), y = sign_word(sprite.y());
    const uint32_t r = sprite.red(), g = sprite.green(), b = sprite.blue(), a = sprite.alpha();
    // Both axes must be at unit scale for the plain drawer; if just one differs, the scaled drawer
    // receives both factors.
    if (sprite.scale_x() == PalettedSprite::unit_scale && sprite.scale_y() == PalettedSprite::unit_scale) {
        call(rdram, ctx, image_draw, frame_state::frame_dl_write_ptr, sprite.image(), sprite.palette(), x, y, r, g, b,
             a);
    } else {
        call(rdram, ctx, image_draw_scaled, frame_state::frame_dl_write_ptr, sprite.image(), sprite.palette(), x, y,
             r, g, b, a, sign_word(sprite.scale_x()), sign_word(sprite.scale_y()));
    }
}

}  // namespace game
