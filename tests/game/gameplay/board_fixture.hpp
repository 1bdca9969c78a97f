#pragma once
// A player's well in guest memory: the current-player globals pointed at a
// scratch PlayerRecord, a grid built by the game's own set-up, shape colour
// sets in the ROM, a tile table whose entry for mask m is the 128-byte tile at
// tile_of(m), and the tile setter and sound player replaced by recorders.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "../gamelib_fixture.hpp"
#include "game/block_draw.hpp"
#include "game/board.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "portrt/functions.hpp"
#include "support/function_patch.hpp"

namespace board_test {

struct TileSet {
    uint32_t sprite, tile;
    bool operator==(const TileSet&) const = default;
};
struct Sound {
    uint32_t player, set, effect;
    bool operator==(const Sound&) const = default;
};
inline std::vector<TileSet> tiles;
inline std::vector<Sound> sounds;
inline void record_tile(uint8_t*, portrt::RegisterContext* ctx) {
    tiles.push_back({portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1)});
}
inline void record_sound(uint8_t*, portrt::RegisterContext* ctx) {
    sounds.push_back({portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2)});
}

inline constexpr uint32_t player = 0x80400000;  // a scratch PlayerRecord
inline constexpr uint32_t piece = player + 0x830;
inline constexpr uint32_t grid = player + 0x3BD8;
inline constexpr uint32_t tile_area = 0x80500000;
// The tiles the table points at: one zeroed 128-byte tile per mask, inside
// the 4 MiB of RAM the sprites accept as tile addresses.
inline constexpr uint32_t tile_of(uint32_t mask) { return 0x80350000 + 128 * mask; }
inline constexpr uint32_t shapes = 0x800D1000;  // where the synthetic shapes lie
inline constexpr uint32_t colours(uint32_t kind) { return 0x800D2000 + 12 * kind; }

class Board : public gamelib_test::GameLibrary {
protected:
    // `plant` adds game data to the ROM image before it is loaded.
    explicit Board(const std::function<void(test_support::RomFixture&)>& plant = {}) {
        if (plant) plant(rom);
        for (uint32_t k = 0; k < 7; ++k) {
            rom.u32(game::board::shape_table + 4 * k, shapes + 32 * k);
            rom.u32(shapes + 32 * k + game::board::shape_colours, colours(k));
        }
        load();
        h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
        uint8_t* m = h.rdram();
        portrt::write_u32(m, game::board::current_grid, grid);
        portrt::write_u32(m, 0x8011FBF0, player + 0x3BC0);  // display pool
        portrt::write_u32(m, 0x8011FC00, player + 0x3BCC);  // falling list
        portrt::write_u32(m, game::board::current_serial, player + 0x3BD4);
        portrt::write_u32(m, game::board::current_squares, player + 0x44C);
        portrt::write_u32(m, game::board::current_tile_area, tile_area);
        for (uint32_t mask = 0; mask < 256; ++mask)
            portrt::write_u32(m, tile_area + game::board::tile_table + 4 * mask, tile_of(mask));
        patches.add(game::block_sprite_set_tile, record_tile);
        patches.add(game::sfx_play, record_sound);
        const uint32_t bag = 0x80380000;
        h.call(game::block_pool_create, 220u, 0x80380100u);
        h.call(game::falling_list_create, 200u);
        h.call(game::board_grid_init, grid);
        (void)bag;
        tiles.clear();
        sounds.clear();
    }
    uint8_t* rdram() { return h.rdram(); }
    // A new well and block layer, as a player's set-up makes them: the
    // display objects of the blocks put before go back with the old pool.
    void fresh_well() {
        h.call(game::falling_list_free);
        h.call(game::block_pool_free);
        h.call(game::block_pool_create, 220u, 0x80380100u);
        h.call(game::falling_list_create, 200u);
        h.call(game::board_grid_init, grid);
    }
    uint32_t cell(int32_t c, int32_t r) { return h.call(game::board_cell_get, c, r).v0; }
    game::BlockCell view(int32_t c, int32_t r) { return {rdram(), cell(c, r)}; }
    uint8_t kind(int32_t c, int32_t r) { return view(c, r).kind(); }
    uint32_t refresh_count() { return portrt::read_u16(rdram(), grid + 0x1606); }
    uint8_t pool_count(uint32_t slot) {
        return portrt::read_u8(rdram(), portrt::read_u32(rdram(), grid + 0x1608) + slot);
    }
    // The cells of the circle through `start`, walked by next (at most 300).
    std::vector<uint32_t> circle(uint32_t start) {
        std::vector<uint32_t> out;
        uint32_t at = start;
        do {
            out.push_back(at);
            at = portrt::read_u32(rdram(), at + 4);
        } while (at != start && out.size() < 300);
        return out;
    }
    // Places count pairs {column, row} of one kind through the game's placement.
    void place(std::vector<std::pair<int8_t, int8_t>> pairs, uint8_t k) {
        const uint32_t at = 0x80390000, record = 0x80390100;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            portrt::write_u8(rdram(), at + 2 * static_cast<uint32_t>(i), static_cast<uint8_t>(pairs[i].first));
            portrt::write_u8(rdram(), at + 2 * static_cast<uint32_t>(i) + 1, static_cast<uint8_t>(pairs[i].second));
        }
        portrt::write_u32(rdram(), record, at);
        portrt::write_u8(rdram(), record + 4, k);
        portrt::write_u8(rdram(), record + 5, static_cast<uint8_t>(pairs.size()));
        h.call(game::board_place_blocks, record);
    }

    test_support::FunctionPatches patches;
};

}  // namespace board_test
