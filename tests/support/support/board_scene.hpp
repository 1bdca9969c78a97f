#pragma once
// Boards of a game in guest memory, ready to be drawn: the game session with
// one to four players, the connected-block tiles built by the game from the
// planted shapes, the board warp object over a patterned source, the wave
// field, and per player the block transform, the split-screen layout and the
// block layer of the game's own set-up with the bag, the next-piece queue and
// the hold box, and rows of blocks put on the well.
// Header only: the game code is linked by the executables that use it.

#include <cmath>
#include <cstdint>

#include "game/block_draw.hpp"
#include "game/block_tiles.hpp"
#include "game/board.hpp"
#include "game/format.hpp"
#include "game/heap.hpp"
#include "game/hold_box.hpp"
#include "game/kit.hpp"
#include "game/piece.hpp"
#include "game/player_loop.hpp"
#include "game/session.hpp"
#include "game/warp_object.hpp"
#include "game/wave_field.hpp"
#include "portrt/memory.hpp"
#include "support/game_data_planter.hpp"
#include "support/guest_harness.hpp"

namespace test_support {

class BoardScene {
public:
    static constexpr uint32_t bag_offset = 0x6690;   // the player's PieceBag
    static constexpr uint32_t seed_offset = 0x6844;  // an unused word of the PlayerRecord

    // The ROM data the boards read: the block batch's list, the preview
    // tables, the piece shapes with their colour sets and the tile shapes.
    static void plant(GameDataPlanter& planter) {
        planter.block_draw_data();
        planter.preview_tables();
        planter.piece_data();
        planter.block_tile_shapes();
        planter.preview_starts();
        planter.hold_box_positions();
    }

    // Builds the session and its players after the boot copy is loaded and
    // the heap set up; `rows` bottom rows of every well hold blocks whose
    // kinds follow the column and row.
    static void build(GuestHarness& h, uint32_t players, uint32_t theme, uint32_t rows) {
        namespace s = game::session;
        uint8_t* m = h.rdram();
        const uint32_t session = s::address;
        portrt::write_u8(m, session + s::active, 1);
        portrt::write_u8(m, session + s::state, s::playing);
        portrt::write_u8(m, session + s::player_count, static_cast<uint8_t>(players));
        portrt::write_u8(m, session + s::theme, static_cast<uint8_t>(theme));
        portrt::write_u8(m, s::global_player_count, static_cast<uint8_t>(players));
        // The gameplay sine table the start-up builds (Q14, one period), that turns pieces.
        for (uint32_t i = 0; i < 1024; ++i)
            portrt::write_u16(m, 0x8011F270 + 2 * i,
                              static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::sin(i * M_PI / 512) * 16384))));
        h.call(game::block_tile_masks_scale);
        h.call(game::block_tile_table_build, session + s::tile_area);
        const uint32_t warp = session + s::warp;
        const uint32_t source = h.call(game::heap_alloc, 128u * 128u).v0;
        for (uint32_t k = 0; k < 128 * 128; ++k) portrt::write_u8(m, source + k, static_cast<uint8_t>(k * 13 + 1));
        h.call(game::warp_grid_set, warp + game::warp_object::grid, 8u, 8u, 1u);
        h.call(game::warp_set_mode, warp, uint32_t{game::warp_object::mode_cell_8x8});
        h.call(game::warp_set_source, warp, source, 128u, 128u);
        h.call(game::wave_field_create);
        for (uint32_t i = 0; i < players; ++i) {
            const uint32_t p = h.call(game::heap_alloc, game::player_record::size).v0;
            h.call(game::mem_zero, p, game::player_record::size);
            portrt::write_u32(m, session + s::players + 4 * i, p);
            h.call(game::player_select, i);
            h.call(game::block_transform_init, p + game::player_record::block_transform, warp);
            h.call(game::player_layout_setup, theme);
            // The bag and the hold box start from one seed, as the player's set-up has them.
            const uint32_t seed = p + seed_offset;
            portrt::write_u32(m, seed, 0x5EED0000u + i);
            h.call(game::piece_bag_init, p + bag_offset, seed);
            h.call(game::player_board_reset, p + game::player_record::piece, p + bag_offset,
                   p + game::player_record::block_transform);
            h.call(game::hold_box_setup, p + game::player_record::hold_box, seed, 10u, 20u, theme);
            for (uint32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < 10; ++c) {
                    const int32_t row = 19 - static_cast<int32_t>(r);
                    if ((c + row + static_cast<int32_t>(i)) % 7 == 3) continue;  // a hole here and there
                    h.call(game::board_cell_put, c, row, static_cast<uint32_t>((c / 2 + row + i) % 7));
                }
            h.call(game::player_board_refresh, p + game::player_record::piece, 1u);
        }
    }

    // The display objects in use of player i's pool, and their moving flags.
    static void set_moving(GuestHarness& h, uint32_t player, uint8_t moving) {
        uint8_t* m = h.rdram();
        const uint32_t p = portrt::read_u32(m, game::session::address + game::session::players + 4 * player);
        const uint32_t pool = p + game::player_record::display_pool;
        const uint32_t objects = portrt::read_u32(m, pool);
        const uint32_t capacity = portrt::read_u8(m, pool + 4);
        for (uint32_t o = 0; o < capacity; ++o) {
            const uint32_t at = objects + game::block_objects::object_size * o;
            if (portrt::read_u8(m, at) != 0) portrt::write_u8(m, at + game::block_objects::moving, moving);
        }
    }
};

}  // namespace test_support
