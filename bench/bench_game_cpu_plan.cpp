// Time of one cpu_plan_move, the computer player's plan for a new piece: the
// board copy, the placement search for the falling and the held piece, the
// square-building and normal rankings and the path of the chosen placement,
// on an empty board, a mid-game board and a crowded board with overhangs.
// The goal is under 2 ms per plan.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/board.hpp"
#include "game/cpu_plan.hpp"
#include "game/font.hpp"
#include "game/heap.hpp"
#include "game/input_ring.hpp"
#include "game/piece.hpp"
#include "game/player_stats.hpp"
#include "game/save_data.hpp"
#include "game/session.hpp"
#include "game/squares.hpp"
#include "game/theme.hpp"
#include "game/versus.hpp"
#include "game/warp_object.hpp"
#include "support/function_patch.hpp"
#include "support/game_data_planter.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"

namespace {

using portrt::read_u32;
using portrt::write_u32;
using portrt::write_u8;
namespace s = game::session;

constexpr uint32_t save_block = 0x80380000, handicaps = 0x80390000, image = 0x80391000;

void no_op(uint8_t*, portrt::RegisterContext*) {}
// Takes the place of an image loader: nothing is read from the ROM, but the pointer the loader
// would leave behind is set to the small planted image.
void highlight_image(uint8_t* rdram, portrt::RegisterContext*) {
    write_u32(rdram, game::squares::highlight_image, image);
}
// All three banner pointers share the one planted image.
void banner_images(uint8_t* rdram, portrt::RegisterContext*) {
    for (uint32_t k = 0; k < 3; ++k) write_u32(rdram, game::end_sequence::banner_images + 4 * k, image);
}

// The bottom rows of each board, top to bottom: '#' a block, '.' empty.
const std::vector<std::string> empty_board = {};
// Six rows of ten cells, the last one being the bottom of the board. Each row has at least one
// gap, so none is complete when it is placed.
const std::vector<std::string> mid_game_board = {
    "......#...",
    "#....###..",
    "##..####.#",
    "###.######",
    "####.#####",
    "#########.",
};
// Twelve rows with covered holes, so the placement search meets gaps that a straight drop cannot
// reach.
const std::vector<std::string> crowded_board = {
    "..##......",
    "..#...##..",
    "#.#..###..",
    "#....#.#.#",
    "##.###.#.#",
    "##..##...#",
    "#.####.###",
    "###..#####",
    "####.#####",
    "##.######.",
    "#.#######.",
    "###.######",
};

// Builds a complete one-player session on every call, because the library may call the function
// several times while it settles on an iteration count. The rows are passed by pointer, which
// works because the boards live as long as the program.
void BM_CpuPlanMove(benchmark::State& state, const std::vector<std::string>* rows) {
    test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
    test_support::GuestHarness h;
    uint8_t* rdram = h.rdram();
    test_support::RomFixture rom;
    test_support::GameDataPlanter planter(rom);
    // Each planter call writes into the ROM fixture, so all of them have to come before
    // load_boot_copy puts the data into guest memory.
    planter.player_rules();
    planter.block_tile_shapes();
    planter.piece_data();
    planter.computer_player();
    planter.preview_starts();
    planter.hold_box_positions();
    planter.block_draw_data();
    planter.preview_tables();
    rom.load_boot_copy(rdram);
    h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
    test_support::FunctionPatches patches;
    for (portrt::GuestFunction* loader : {&game::warp_effect_create, &game::font_load, &game::save_block_store,
                                          &game::versus_image_load, &game::func_80062788, &game::func_800630EC,
                                          &game::func_800636C0})
        patches.add(loader, no_op);
    patches.add(game::square_highlight_image_load, highlight_image);
    patches.add(game::end_banner_images_load, banner_images);
    portrt::write_u16(rdram, image, 48);
    write_u32(rdram, s::save_block_pointer, save_block);
    const uint32_t ring = game::pad_record::of(0) + game::pad_record::ring;
    h.call(game::input_ring_create, ring);
    // The pad record refers to the state kept inside the ring, so the ring must be created first.
    write_u32(rdram, game::pad_record::of(0) + game::pad_record::pad_state, game::InputRing{rdram, ring}.pad_state());
    write_u8(rdram, handicaps, 0);
    write_u32(rdram, s::frame_step, 1);
    write_u8(rdram, s::screen_state, 9);
    write_u8(rdram, s::address + s::game_mode, 0);
    h.call(game::session_setup, 1u, handicaps);
    // The board, piece and plan calls below take no player argument; they work on the player and
    // pad selected here.
    h.call(game::player_select, 0u);
    h.call(game::pad_select, 0u);
    // The demo's character: square building and hard drops, level 2 of the table.
    h.call(game::cpu_players_create, 1u, 0u, 2u);
    // Aligns the picture with the floor of the 20-row board: 6 rows fill rows 14 to 19, 12 rows
    // fill 8 to 19, and an empty board starts at 20 and places nothing.
    const int first = 20 - static_cast<int>(rows->size());
    for (std::size_t r = 0; r < rows->size(); ++r)
        for (int c = 0; c < 10; ++c)
            if ((*rows)[r][c] == '#') h.call(game::board_cell_put, c, first + static_cast<int>(r), 3u);

    uint32_t kind = 0;
    for (auto _ : state) {
        // A plan is made for a newly spawned piece, so each pass spawns one with the clock
        // stopped. The loop itself puts no cells on the board, which keeps the position the same
        // from plan to plan.
        state.PauseTiming();
        h.call(game::piece_spawn, kind);
        // Steps of 3 visit every kind as long as the count is not a multiple of 3; seven kinds
        // would come in the order 0, 3, 6, 2, 5, 1, 4. The average then covers all shapes instead
        // of one.
        kind = (kind + 3) % game::piece::kind_count;
        state.ResumeTiming();
        h.call(game::cpu_plan_move);
    }
    state.SetItemsProcessed(state.iterations());
    // Runs while the harness and the patches still exist, since it is a guest call that may need
    // both.
    h.call(game::session_teardown, s::address);
}
BENCHMARK_CAPTURE(BM_CpuPlanMove, EmptyBoard, &empty_board)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CpuPlanMove, MidGameBoard, &mid_game_board)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CpuPlanMove, CrowdedBoardWithOverhangs, &crowded_board)->Unit(benchmark::kMicrosecond);

}  // namespace
