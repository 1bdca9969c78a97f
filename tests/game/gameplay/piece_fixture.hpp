#pragma once
// The falling piece of one player in guest memory: the planted piece data, the
// current-player globals pointed at a scratch PlayerRecord whose well the
// game's own set-up builds, the sound player replaced by a recorder, and
// helpers that put a piece on the board at a given place.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "../gamelib_fixture.hpp"
#include "game/block_draw.hpp"
#include "game/board.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/piece.hpp"
#include "portrt/functions.hpp"
#include "support/function_patch.hpp"
#include "support/game_data_planter.hpp"

namespace piece_test {

using Cell = std::pair<int, int>;  // {column, row}
using Cells = std::set<Cell>;

inline std::vector<uint32_t> sounds;  // effect numbers played on the play set
inline void record_sound(uint8_t*, portrt::RegisterContext* ctx) {
    if (portrt::arg_u32(ctx, 0) == game::piece::sfx_player && portrt::arg_u32(ctx, 1) == game::piece::play_sfx_set)
        sounds.push_back(portrt::arg_u32(ctx, 2) & 0xFF);
}

inline constexpr uint32_t player = 0x80400000;  // a scratch PlayerRecord
inline constexpr uint32_t piece_at = player + 0x830;
inline constexpr uint32_t grid = player + 0x3BD8;
inline constexpr uint32_t tile_area = 0x80500000;
inline constexpr uint32_t tile_of(uint32_t mask) { return 0x80350000 + 128 * mask; }  // zeroed tiles

using Planter = test_support::GameDataPlanter;

class Piece : public gamelib_test::GameLibrary {
protected:
    Piece() {
        Planter(rom).piece_data();
        Planter(rom).preview_starts();
        Planter(rom).hold_box_positions();
        load();
        h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
        uint8_t* m = h.rdram();
        portrt::write_u32(m, game::piece::current, piece_at);
        portrt::write_u32(m, game::board::current_grid, grid);
        portrt::write_u32(m, 0x8011FBF0, player + 0x3BC0);  // display pool
        portrt::write_u32(m, 0x8011FC00, player + 0x3BCC);  // falling list
        portrt::write_u32(m, game::board::current_serial, player + 0x3BD4);
        portrt::write_u32(m, game::board::current_squares, player + 0x44C);
        portrt::write_u32(m, game::board::current_tile_area, tile_area);
        for (uint32_t mask = 0; mask < 256; ++mask)
            portrt::write_u32(m, tile_area + game::board::tile_table + 4 * mask, tile_of(mask));
        // The player's block transform, blocks a cell in size, as its set-up leaves it.
        portrt::write_u32(m, 0x8011FC10, player + 0x7D0);
        portrt::write_u16(m, player + 0x7D0 + 6, 256);
        patches.add(game::sfx_play, record_sound);
        h.call(game::block_pool_create, 220u, 0x80380100u);
        h.call(game::falling_list_create, 200u);
        h.call(game::board_grid_init, grid);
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
    game::PieceRecord p() { return {rdram(), piece_at}; }

    // A falling piece of `kind` with its pivot on board cell (column, row),
    // at rest there (drawn placement on its targets), lock delay 20.
    void put(uint8_t kind, int column, int row, uint8_t rotation = 0, int16_t speed = 256) {
        const game::PieceRecord r = p();
        const game::PieceShape shape{rdram(), game::PieceShape::of_kind(rdram(), kind)};
        r.set_state(game::piece::falling);
        r.set_result(0);
        r.set_requests(0);
        r.set_reaches(0);
        r.set_lock_delay(20);
        r.set_fall_speed(speed);
        r.set_normal_speed(speed);
        r.set_kind(kind);
        r.set_rotation(rotation);
        r.set_pivot_column(shape.pivot_column(rotation));
        r.set_pivot_row(shape.pivot_row(rotation));
        r.set_column(static_cast<int8_t>(column));
        r.set_row(static_cast<int8_t>(row));
        r.set_turn_count(0);
        r.set_turn_step(0);
        r.set_shape(shape.addr());
        r.set_drawn_x(static_cast<int16_t>(column * 256));
        r.set_drawn_y(static_cast<int16_t>(row * 256));
        r.set_drawn_pivot_x(static_cast<int16_t>(shape.pivot_column(rotation) * 256 + 128));
        r.set_drawn_pivot_y(static_cast<int16_t>(shape.pivot_row(rotation) * 256 + 128));
        r.set_drawn_angle(static_cast<uint16_t>(rotation * 0x4000));
        // A spawned piece's shadow and graphic know the shape; the shadow is rebuilt from it.
        game::GhostPiece{rdram(), r.at(game::PieceRecord::ghost)}.set_shape(shape.addr());
    }

    // The cells the planted shape covers with its pivot on (column, row), from
    // the shape data and the quarter-turn rule, independent of the game code.
    static Cells shape_cells(uint8_t kind, int column, int row, uint8_t rotation) {
        const Planter::PieceShapeData& s = Planter::piece_shape(kind);
        static constexpr int sc[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
        const int sn = sc[rotation & 3][0], cs = sc[rotation & 3][1];
        Cells out;
        for (const auto& b : s.blocks) {
            const int dx = b[0] - s.pivots[rotation & 3][0], dy = b[1] - s.pivots[rotation & 3][1];
            out.insert({column + cs * dx - sn * dy, row + sn * dx + cs * dy});
        }
        return out;
    }
    // The cells the game's block mapping gives for the current piece.
    Cells piece_cells() {
        game::GuestFrame frame(h.ctx(), 8);
        Cells out;
        for (uint32_t b = 0; b < 4; ++b) {
            h.call(game::piece_block_cell, b, frame.addr(0));
            out.insert({portrt::read_s8(rdram(), frame.addr(0)), portrt::read_s8(rdram(), frame.addr(0) + 1)});
        }
        return out;
    }

    void fill(int column, int row, uint8_t kind = 3) { h.call(game::board_cell_put, column, row, uint32_t{kind}); }
    uint8_t kind_at(int column, int row) {
        return portrt::read_u8(rdram(), h.call(game::board_cell_get, column, row).v0 + 1);
    }
    uint8_t step(uint32_t steps = 1) { return static_cast<uint8_t>(h.call(game::piece_update, piece_at, steps).v0); }

    test_support::FunctionPatches patches;
};

}  // namespace piece_test
