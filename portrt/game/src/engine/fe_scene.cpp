// The front-end scene's record, its 64 tiles and 16 parts: creation, the
// tile geometry, the parts' tiles and centres, and the release of the arrays.

#include "game/fe_scene.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/rom_archive.hpp"

namespace game {
namespace {

FrontEndPart part_of(uint8_t* rdram, const FrontEndScene& s, uint32_t p) {
    return FrontEndPart{rdram, s.parts() + FrontEndPart::record_size * p};
}

uint32_t tile_at(const FrontEndScene& s, uint32_t i) { return s.tiles() + FrontEndTile::record_size * i; }

}  // namespace

// Entry -1 means the caller already has the page image and passes its address as argument 4; any
// other number is loaded from the archive into a new heap block. The view is created last, and its
// first step frees the arrays named by the scene's tile and part words, so these must be 0 or hold
// live blocks on entry.
SKF_GAME_FUNCTION(fe_scene_create, 0x8008F280, 0xE0) {
    const FrontEndScene s{rdram, arg_u32(ctx, 0)};
    const int32_t entry = arg_s32(ctx, 1);
    if (entry == -1) {
        s.set_page_image(stack_arg_u32(rdram, ctx, 4));
    } else {
        const uint32_t size = call(rdram, ctx, archive_entry_size, fe_scene::image_archive, entry).v0;
        const uint32_t block = call(rdram, ctx, heap_alloc, size).v0;
        s.set_page_image(block);
        call(rdram, ctx, archive_load_entry, fe_scene::image_archive, block, entry);
    }
    s.set_width(arg_s32(ctx, 2));
    s.set_height(arg_s32(ctx, 3));
    s.set_state(0);
    s.set_unused_134(0);
    s.set_target(0.0f);
    s.set_unused_120(0);
    call(rdram, ctx, fe_scene_view_create, s.addr());
}

SKF_GAME_FUNCTION(fe_scene_view_create, 0x8009F2DC, 0x5C) {
    const FrontEndScene s{rdram, arg_u32(ctx, 0)};
    // Arrays of a view not released yet go first, so that none is lost.
    call(rdram, ctx, fe_scene_view_free, s.addr());
    // The order matters from here on: the tiles must have their vertices before the parts are
    // assigned, because assigning computes each part's centre from those vertices.
    s.set_tiles(call(rdram, ctx, heap_alloc, FrontEndScene::tiles_size).v0);
    s.set_parts(call(rdram, ctx, heap_alloc, FrontEndScene::parts_size).v0);
    call(rdram, ctx, fe_scene_tiles_build, s.addr());
    call(rdram, ctx, fe_scene_parts_assign, fe_scene::tile_map, s.addr());
}

// Releases the tile and part arrays but not the page image. Zeroing each word allows repeated
// calls and lets fe_scene_part_reset see that no parts exist.
SKF_GAME_FUNCTION(fe_scene_view_free, 0x8009F338, 0x70) {
    const FrontEndScene s{rdram, arg_u32(ctx, 0)};
    if (s.tiles() != 0) {
        call(rdram, ctx, heap_free, s.tiles());
        s.set_tiles(0);
    }
    if (s.parts() != 0) {
        call(rdram, ctx, heap_free, s.parts());
        s.set_parts(0);
    }
}

// Lays the 64 tiles out as an 8 by 8 grid, row by row, each 100 units wide, spanning -400 to 400
// on both axes. Tile 10 is row 1, column 2: x runs from -200 to -100, y from -300 to -200, and the
// horizontal texture coordinate from 128 * w to 192 * w.
SKF_GAME_FUNCTION(fe_scene_tiles_build, 0x8009DFF8, 0x454) {
    const FrontEndScene s{rdram, arg_u32(ctx, 0)};
    const int32_t w = static_cast<int32_t>(read_u32(rdram, fe_scene::tile_width));
    const int32_t h = static_cast<int32_t>(read_u32(rdram, fe_scene::tile_height));
    for (uint32_t i = 0; i < FrontEndScene::tile_count; ++i) {
        const int32_t r = static_cast<int32_t>(i / 8), c = static_cast<int32_t>(i % 8);
        // The four corners go round the tile's edge, starting at low x and low y, and each pairs
        // its position with the matching corner of the texture cell.
        const int32_t v[4][4] = {{100 * c - 400, 100 * r - 400, 64 * (w * c), 64 * (h * r)},
                                 {100 * c - 300, 100 * r - 400, 64 * (w * (c + 1)), 64 * (h * r)},
                                 {100 * c - 300, 100 * r - 300, 64 * (w * (c + 1)), 64 * (h * (r + 1))},
                                 {100 * c - 400, 100 * r - 300, 64 * (w * c), 64 * (h * (r + 1))}};
        const uint32_t t = tile_at(s, i);
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t a = t + FrontEndTile::vertex_size * k;
            // Negative positions keep their two's complement bits in the unsigned cast: -400 is
            // stored as 65136, so readers have to cast back to int16_t.
            write_u16(rdram, a + 0, static_cast<uint16_t>(v[k][0]));
            write_u16(rdram, a + 2, static_cast<uint16_t>(v[k][1]));
            write_u16(rdram, a + 4, 0);
            write_u16(rdram, a + 6, 0);
            write_u16(rdram, a + 8, static_cast<uint16_t>(v[k][2]));
            write_u16(rdram, a + 10, static_cast<uint16_t>(v[k][3]));
        }
    }
}

// Distributes the tiles among the parts. Each map byte holds the part in its high four bits and
// the group in its low four, so 0x3A puts the tile in part 3 with group 10.
SKF_GAME_FUNCTION(fe_scene_parts_assign, 0x8009DBEC, 0x208) {
    const uint32_t map = arg_u32(ctx, 0);
    const FrontEndScene s{rdram, arg_u32(ctx, 1)};
    // Every slot has to be marked free first, since the next loop looks for the first free slot
    // and would otherwise find leftover heap contents.
    for (uint32_t p = 0; p < FrontEndScene::part_count; ++p)
        for (uint32_t k = 0; k < 4; ++k) part_of(rdram, s, p).set_tile(k, FrontEndPart::free_slot);
    for (uint32_t i = 0; i < FrontEndScene::tile_count; ++i) {
        const uint8_t b = read_u8(rdram, map + i);
        const FrontEndPart part = part_of(rdram, s, b >> 4);
        for (uint32_t k = 0; k < 4; ++k) {
            // Tiles are visited in ascending order and fill slots 0 to 3. Without the break one
            // tile would take all remaining slots. A fifth tile for the same part finds none free
            // and is dropped, and its group is not stored.
            if (part.tile(k) == FrontEndPart::free_slot) {
                part.set_tile(k, static_cast<uint8_t>(i));
                part.set_group(b & 0xF);
                break;
            }
        }
    }
    // Runs only after the whole map is read, because a centre depends on all of the part's slots.
    for (uint32_t p = 0; p < FrontEndScene::part_count; ++p) {
        call(rdram, ctx, fe_scene_part_centre, s.addr(), p);
        call(rdram, ctx, fe_scene_part_reset, s.addr(), p);
    }
}

SKF_GAME_FUNCTION(fe_scene_part_centre, 0x8009D948, 0x2A4) {
    const FrontEndScene s{rdram, arg_u32(ctx, 0)};
    const FrontEndPart part = part_of(rdram, s, arg_u32(ctx, 1));
    int32_t sum_x = 0, sum_y = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint8_t i = part.tile(k);
        // A free slot names no tile: it adds nothing rather than reading past the array.
        if (i >= FrontEndScene::tile_count) continue;
        const uint32_t t = tile_at(s, i);
        sum_x += static_cast<int16_t>(read_u16(rdram, t)) + static_cast<int16_t>(read_u16(rdram, t + 16));
        sum_y += static_cast<int16_t>(read_u16(rdram, t + 2)) + static_cast<int16_t>(read_u16(rdram, t + 18));
    }
    // Four tiles contribute two values each, hence the shift by three. It rounds down, not toward
    // zero: -2400 gives -300, but -2401 gives -301.
    part.set_centre(0, static_cast<float>(sum_x >> 3));
    part.set_centre(1, static_cast<float>(sum_y >> 3));
    part.set_centre(2, 0.0f);
}

SKF_GAME_FUNCTION(fe_scene_part_reset, 0x8009DE40, 0x1B8) {
    const FrontEndScene s{rdram, arg_u32(ctx, 0)};
    // Mend: once the fly-in has ended the parts are freed and their word is
    // 0, yet A on a plain element of the settled page still clears them; the
    // reset then writes through address 0. With no parts there is nothing to
    // reset.
    if (s.parts() == 0) return;
    // Puts the part at rest: motion, angles, spin, offset and speed become 0 and it counts as
    // done. Its tiles, group and centre are kept.
    const FrontEndPart part = part_of(rdram, s, arg_u32(ctx, 1));
    for (uint32_t k = 0; k < 3; ++k) {
        part.set_motion(k, 0.0f);
        part.set_angles(k, 0.0f);
        part.set_spin(k, 0.0f);
    }
    part.set_offset(0.0f);
    part.set_speed(0.0f);
    part.set_done(1);
}

// Resets all parts of the scene; if the arrays are already released, each call returns without
// writing.
SKF_GAME_FUNCTION(fe_scene_parts_clear, 0x8009DDF4, 0x4C) {
    const uint32_t s = arg_u32(ctx, 0);
    for (uint32_t p = 0; p < FrontEndScene::part_count; ++p) call(rdram, ctx, fe_scene_part_reset, s, p);
}

}  // namespace game
