#pragma once
// Block drawing in guest memory: a player's BlockTransform made current and
// set up by the game, a tile table whose entry m is a recognisable 128-byte
// tile, the board's warp object in its 8 x 8 mode over a patterned source,
// the wave field, the block batch's planted data, and a display-list capture.
// The player's display pool and falling list are made on request.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../gamelib_fixture.hpp"
#include "game/block_draw.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/warp_object.hpp"
#include "game/wave_field.hpp"
#include "portrt/memory.hpp"
#include "support/display_list.hpp"
#include "support/function_patch.hpp"
#include "support/game_data_planter.hpp"

namespace block_draw_test {

using test_support::DlCommand;
using test_support::DlCommands;

inline constexpr uint32_t player = 0x80400000;  // a scratch PlayerRecord
inline constexpr uint32_t transform = player + 0x7D0;
inline constexpr uint32_t pool = player + 0x3BC0, falling = player + 0x3BCC, serial = player + 0x3BD4;
inline constexpr uint32_t warp = 0x80410000, warp_source = 0x80420000;
inline constexpr uint32_t tile_area = 0x80500000;
inline constexpr uint32_t tile_of(uint32_t mask) { return 0x80350000 + 128 * mask; }
inline constexpr uint8_t tile_byte(uint32_t mask, uint32_t k) { return static_cast<uint8_t>((mask * 5 + k * 3) & 0x3F); }
inline constexpr uint32_t sprite = 0x80430000, sprite2 = 0x80430200, pose = 0x80431000;
inline constexpr uint32_t dl_buffer = 0x80700000;

// Display-list words of the block commands.
inline constexpr DlCommand pipe_sync{0xE7000000, 0}, tile_sync{0xE8000000, 0}, load_sync{0xE6000000, 0};
inline DlCommands load_one(uint32_t texture, uint32_t t) {
    return {tile_sync,
            {0xF5900000, 0x07000000},
            load_sync,
            {0xFD900FFF, texture},
            {0xF3000000, 0x0701F800},
            {0xD7000002 | t << 8, 0x80008000},
            tile_sync,
            {0xF5880200, t << 24 | 0x00080200},
            {0xF2000000, t << 24 | 0x0001C01C}};
}
inline DlCommands load_two(uint32_t a, uint32_t b, uint32_t t) {
    const uint32_t t2 = (t + 1) & 7;
    return {load_sync,
            tile_sync,
            {0xF5900000, 0x07000000},
            load_sync,
            {0xFD900FFF, a},
            {0xF3000000, 0x0701F800},
            tile_sync,
            {0xF5900008, 0x07000000},
            load_sync,
            {0xFD900FFF, b},
            {0xF3000000, 0x0701F800},
            {0xD7000002 | t << 8, 0x80008000},
            tile_sync,
            {0xF5880200, t << 24 | 0x00080200},
            {0xF2000000, t << 24 | 0x0001C01C},
            tile_sync,
            {0xF5880208, t2 << 24 | 0x00080200},
            {0xF2000000, t2 << 24 | 0x0001C01C}};
}
inline constexpr DlCommand one_cycle{0xE3000A01, 0}, two_cycle{0xE3000A01, 0x00100000};
inline constexpr DlCommand combiner_one{0xFC50FEA1, 0x33FDF6FB}, combiner_two{0xFC267EA0, 0x13FCF8FB};
inline constexpr DlCommand opaque{0xE200001C, 0x00552048}, translucent{0xE200001C, 0x005041C8};

inline DlCommands& operator+=(DlCommands& a, const DlCommands& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class BlockDrawing : public gamelib_test::GameLibrary {
protected:
    // `more_data` plants further sets before the boot copy is loaded.
    explicit BlockDrawing(void (*more_data)(test_support::GameDataPlanter&) = nullptr) {
        test_support::GameDataPlanter planter(rom);
        planter.block_draw_data();
        if (more_data != nullptr) more_data(planter);
        load();
        h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
        uint8_t* m = h.rdram();
        portrt::write_u32(m, game::block_draw::current_transform, transform);
        portrt::write_u32(m, game::block_objects::current_pool, pool);
        portrt::write_u32(m, game::block_objects::current_falling, falling);
        portrt::write_u32(m, game::block_objects::current_serial, serial);
        portrt::write_u32(m, game::block_draw::tile_area_pointer, tile_area);
        for (uint32_t mask = 0; mask < 256; ++mask) {
            portrt::write_u32(m, tile_area + game::block_draw::tile_table + 4 * mask, tile_of(mask));
            for (uint32_t k = 0; k < 128; ++k) portrt::write_u8(m, tile_of(mask) + k, tile_byte(mask, k));
        }
        for (uint32_t k = 0; k < 128 * 128; ++k) portrt::write_u8(m, warp_source + k, static_cast<uint8_t>(k * 13 + 1));
        h.call(game::warp_set_mode, warp, uint32_t{game::warp_object::mode_cell_8x8});
        h.call(game::warp_set_source, warp, warp_source, 128u, 128u);
        h.call(game::wave_field_create);
        h.call(game::block_transform_init, transform, warp);
        capture.restart();  // the boot copy cleared the pointer word
    }
    uint8_t* rdram() { return h.rdram(); }

    // The transform a board of `scale` at screen `position` gets from its layout.
    void place(uint32_t scale, int32_t x, int32_t y) {
        h.call(game::block_transform_set_scale, scale);
        h.call(game::block_transform_set_origin, 0x500, 0xA00);
        h.call(game::block_transform_set_offset, x, y);
        h.call(game::block_transform_update);
    }
    // A sprite set up by the game with the colours {low r, g, b, high r, g, b} (x16).
    void make_sprite(uint32_t s, const int16_t (&colours)[6]) {
        const uint32_t set = 0x80432000;
        for (uint32_t k = 0; k < 6; ++k) portrt::write_u16(rdram(), set + 2 * k, static_cast<uint16_t>(colours[k]));
        h.call(game::block_sprite_init, s);
        h.call(game::block_sprite_set_colours, s, set);
    }
    void set_pose(uint32_t at, int16_t x, int16_t y, int16_t dx = 0, int16_t dy = 0, uint16_t angle = 0) {
        for (uint32_t k = 0; k < 18; k += 2) portrt::write_u16(rdram(), at + k, 0);
        portrt::write_u16(rdram(), at + 0, static_cast<uint16_t>(dx));
        portrt::write_u16(rdram(), at + 2, static_cast<uint16_t>(dy));
        portrt::write_u16(rdram(), at + 6, static_cast<uint16_t>(x));
        portrt::write_u16(rdram(), at + 8, static_cast<uint16_t>(y));
        portrt::write_u16(rdram(), at + 16, angle);
    }
    DlCommands take() { return capture.take(); }

    test_support::DisplayListCapture capture{h.rdram(), game::frame_state::frame_dl_write_ptr, dl_buffer};
    test_support::FunctionPatches patches;
};

}  // namespace block_draw_test
