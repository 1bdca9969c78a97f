// Whole games with the computer player through the session, the real piece
// routines and the real planner and issuer: the demo game plays itself, each
// piece locking on the placement its plan chose, the same seeds give the same
// game, a press on pad 0 ends the demo; and a two-player game against the
// computer runs to its end without a fatal report.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "../gamelib_fixture.hpp"
#include "game/block_tiles.hpp"
#include "game/board.hpp"
#include "game/boot.hpp"
#include "game/cpu_plan.hpp"
#include "game/error_report.hpp"
#include "game/font.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/input_ring.hpp"
#include "game/piece.hpp"
#include "game/play_clock.hpp"
#include "game/player_loop.hpp"
#include "game/player_stats.hpp"
#include "game/random.hpp"
#include "game/save_data.hpp"
#include "game/session.hpp"
#include "game/squares.hpp"
#include "game/theme.hpp"
#include "game/versus.hpp"
#include "game/warp_object.hpp"
#include "portrt/entry_hooks.hpp"
#include "support/function_patch.hpp"
#include "support/game_data_planter.hpp"

namespace {

using namespace game;
using portrt::read_s8;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using portrt::write_u8;
namespace s = session;
namespace pr = player_record;
using Planter = test_support::GameDataPlanter;

constexpr uint32_t cpu_plan_move_vram = 0x80042B88, piece_write_to_board_vram = 0x80066CC8;
constexpr uint32_t save_block = 0x80380000, handicaps = 0x80390000, images = 0x80391000;
constexpr uint32_t display_list = 0x80700000;
constexpr uint32_t seed_word = 0x18F4;  // SaveBlock: the stamp the session seeds every player from

// A cell of the board as {column, row}.
using Cell = std::pair<int, int>;
using Cells = std::array<Cell, 4>;

struct Plan {
    uint8_t column;
    int8_t row;
    uint8_t rotation;
    bool swap;
};
struct Lock {
    uint8_t kind;
    Cells cells;
    uint8_t player;
};

// Filled by the entry hooks while the game runs.
bool plan_made = false;
std::vector<Lock> locks;
std::vector<uint32_t> fatal_reports;

void note_plan(uint8_t*, portrt::RegisterContext*) { plan_made = true; }
// The piece's cells are stored at +21 before it is written into the board.
void note_lock(uint8_t* rdram, portrt::RegisterContext*) {
    const uint32_t p = read_u32(rdram, piece::current);
    Lock lock{read_u8(rdram, p + 19), {}, read_u8(rdram, s::current_player)};
    for (uint32_t b = 0; b < 4; ++b) lock.cells[b] = {read_s8(rdram, p + 21 + 2 * b), read_s8(rdram, p + 22 + 2 * b)};
    std::sort(lock.cells.begin(), lock.cells.end());
    locks.push_back(lock);
}
void record_fatal(uint8_t*, portrt::RegisterContext* ctx) { fatal_reports.push_back(portrt::arg_u32(ctx, 0)); }
void no_op(uint8_t*, portrt::RegisterContext*) {}
void fake_highlight_load(uint8_t* rdram, portrt::RegisterContext*) { write_u32(rdram, squares::highlight_image, images); }
void fake_banner_load(uint8_t* rdram, portrt::RegisterContext*) {
    for (uint32_t k = 0; k < 3; ++k) write_u32(rdram, end_sequence::banner_images + 4 * k, images);
}

// The cells a piece of `kind` covers at a plan's placement.
Cells placement_cells(uint8_t kind, const Plan& plan) {
    Cells cells{};
    for (uint32_t b = 0; b < 4; ++b) {
        const auto [dx, dy] = Planter::piece_block_offset(kind, plan.rotation, b);
        cells[b] = {plan.column + dx, plan.row + dy};
    }
    std::sort(cells.begin(), cells.end());
    return cells;
}

class CpuGame : public gamelib_test::GameLibrary {
protected:
    CpuGame() {
        Planter planter(rom);
        planter.player_rules();
        planter.block_tile_shapes();
        planter.piece_data();
        planter.computer_player();
        planter.preview_starts();
        planter.hold_box_positions();
        planter.block_draw_data();
        planter.preview_tables();
        planter.versus_play();
        load();
        h.call(heap_init, game_heap_start, game_heap_size);
        // Loaders that read the ROM's archives by DMA on the game thread, and
        // the background theme with its models, are not part of these games.
        for (portrt::GuestFunction* loader : {&warp_effect_create, &font_load, &save_block_store, &versus_image_load,
                                              &func_80062788, &func_800630EC, &func_800636C0, &func_80061B18, &sfx_play})
            patches.add(loader, no_op);
        patches.add(square_highlight_image_load, fake_highlight_load);
        patches.add(end_banner_images_load, fake_banner_load);
        patches.add(fatal_error_report, record_fatal);
        patches.add(assert_report, record_fatal);
        portrt::register_entry_hook(cpu_plan_move_vram, note_plan);
        portrt::register_entry_hook(piece_write_to_board_vram, note_lock);
        portrt::write_u16(rdram(), images, 48);
        portrt::write_u16(rdram(), images + 2, 16);
        write_u32(rdram(), s::save_block_pointer, save_block);
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t ring = pad_record::of(i) + pad_record::ring;
            h.call(input_ring_create, ring);
            write_u32(rdram(), pad_record::of(i) + pad_record::pad_state, InputRing{rdram(), ring}.pad_state());
            write_u8(rdram(), handicaps + i, 0);
        }
        write_u32(rdram(), s::frame_step, 1);
        write_u8(rdram(), s::address + s::game_mode, 0);
        // The gameplay sine table the start-up builds, and the screen the boards are cut to.
        for (uint32_t i = 0; i < 1024; ++i)
            portrt::write_u16(rdram(), 0x8011F270 + 2 * i,
                              static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::sin(i * M_PI / 512) * 16384))));
        write_u32(rdram(), 0x800CFD68, 400);
        write_u32(rdram(), 0x800CFD6C, 300);
        plan_made = false;
        locks.clear();
        fatal_reports.clear();
    }
    ~CpuGame() override {
        portrt::register_entry_hook(cpu_plan_move_vram, nullptr);
        portrt::register_entry_hook(piece_write_to_board_vram, nullptr);
    }
    uint8_t* rdram() { return h.rdram(); }

    // A game of `players` with fixed seeds for the bag, the hold box and the
    // shared generator.
    void start(uint32_t players, uint8_t screen_state, uint32_t seed) {
        write_u32(rdram(), save_block + seed_word, seed);
        for (uint32_t k = 0; k < 5; ++k) write_u32(rdram(), random_state::lcg_state + 4 * k, seed * 7 + k);
        write_u8(rdram(), s::screen_state, screen_state);
        portrt::write_u16(rdram(), s::player_count_setting, static_cast<uint16_t>(players));
        h.call(session_setup, players, handicaps);
        const uint32_t warp = s::address + s::warp;
        const uint32_t source = h.call(heap_alloc, 128u * 128u).v0;
        for (uint32_t k = 0; k < 128 * 128; ++k) write_u8(rdram(), source + k, static_cast<uint8_t>(k * 13 + 1));
        h.call(warp_grid_set, warp + warp_object::grid, 8u, 8u, 1u);
        h.call(warp_set_mode, warp, uint32_t{warp_object::mode_cell_8x8});
        h.call(warp_set_source, warp, source, 128u, 128u);
    }
    uint32_t record() { return read_u32(rdram(), cpu_player::record_pointer); }
    // Step k of the computer player's list, read at its offsets in the record.
    uint8_t step_byte(uint32_t k, uint32_t field) { return read_u8(rdram(), record() + 6 + 4 * k + field); }

    // One frame as the play screens run it: update, then draw (which leaves
    // the last drawn player selected for the next frame's issuer).
    void frame(uint32_t pad0_pressed = 0) {
        write_u32(rdram(), pad_record::of(0) + pad_record::new_buttons, pad0_pressed);
        // The frame builder advances the play clock by one frame.
        h.call(play_clock_add, 1u);
        h.call(session_update, s::address);
        write_u32(rdram(), frame_state::frame_dl_write_ptr, display_list);
        h.call(session_draw, s::address);
        if (plan_made) {
            plan_made = false;
            const int8_t index = read_s8(rdram(), record() + cpu_player::steps);
            const bool swap = index >= 0 && index < 10 && step_byte(static_cast<uint32_t>(index), 3) == cpu_steps::swap;
            plans.push_back({step_byte(1, 0), static_cast<int8_t>(step_byte(1, 1)), step_byte(1, 2), swap});
        }
    }

    std::vector<Plan> plans;
    test_support::FunctionPatches patches;
};

// The demo: the menu's cpu_players_create(1, 0, 6) on a one-player session in
// screen state 12, played until `pieces` have locked.
struct DemoRun {
    std::vector<Plan> plans;
    std::vector<Lock> locks;
    int frames = 0;
};

class CpuDemo : public CpuGame {
protected:
    DemoRun play_demo(uint32_t seed, std::size_t pieces) {
        start(1, s::demo_screen, seed);
        h.call(cpu_players_create, 1u, 0u, 6u);
        DemoRun run;
        while (locks.size() < pieces && run.frames < 6000) {
            frame();
            ++run.frames;
        }
        run.plans = plans;
        run.locks = locks;
        return run;
    }
};

// While the stack is low every piece's path is open; near the top a planned
// path may be cut off by the real piece's fall, so only the first pieces are
// held to their plans.
TEST_F(CpuDemo, EveryPieceLocksOnThePlacementItsPlanChose) {
    constexpr std::size_t pieces = 20;
    const DemoRun run = play_demo(0x1234567, pieces);
    EXPECT_TRUE(fatal_reports.empty());
    ASSERT_EQ(run.locks.size(), pieces) << "after " << run.frames << " frames";
    ASSERT_GE(run.plans.size(), pieces);
    // Player 0 is the computer player, with the demo's character.
    EXPECT_EQ(read_u8(rdram(), record() + cpu_player::player_index), 0);
    EXPECT_EQ(read_u8(rdram(), record() + cpu_player::flags) & 0x18, 0x18);
    EXPECT_EQ(read_u8(rdram(), record() + cpu_player::input_delay), 5);
    std::size_t swaps = 0, turns = 0;
    for (std::size_t i = 0; i < pieces; ++i) {
        const Plan& plan = run.plans[i];
        EXPECT_EQ(run.locks[i].cells, placement_cells(run.locks[i].kind, plan))
            << "piece " << i << " kind " << int{run.locks[i].kind} << " planned at (" << int{plan.column} << ", "
            << int{plan.row} << ") rotation " << int{plan.rotation};
        swaps += plan.swap ? 1 : 0;
        turns += plan.rotation != Planter::piece_shape(run.locks[i].kind).initial_rotation ? 1 : 0;
    }
    // The run took the held piece and turned pieces, so those steps were played too.
    EXPECT_GT(swaps, 0u);
    EXPECT_GT(turns, 0u);
    const uint32_t p = read_u32(rdram(), s::address + s::players);
    EXPECT_EQ(read_u8(rdram(), p + pr::alive), 1);
}

TEST_F(CpuDemo, TheSameSeedsPlayTheSameGame) {
    constexpr std::size_t pieces = 20;
    const DemoRun first = play_demo(0xBEEF, pieces);
    h.call(session_teardown, s::address);
    plans.clear();
    locks.clear();
    const DemoRun second = play_demo(0xBEEF, pieces);
    ASSERT_EQ(first.locks.size(), pieces);
    ASSERT_EQ(second.locks.size(), pieces);
    EXPECT_EQ(first.frames, second.frames);
    for (std::size_t i = 0; i < pieces; ++i) {
        EXPECT_EQ(first.locks[i].kind, second.locks[i].kind) << i;
        EXPECT_EQ(first.locks[i].cells, second.locks[i].cells) << i;
    }
}

TEST_F(CpuDemo, APressOnPadZeroEndsTheDemo) {
    play_demo(0x55, 3);
    write_u32(rdram(), s::demo_counter, 7);
    frame();
    EXPECT_EQ(read_u32(rdram(), s::demo_counter), 7u);
    frame(0x8000);
    EXPECT_EQ(read_u32(rdram(), s::demo_counter), 4000u);
}

// Player 0 is a human who never touches the controller: its pieces pile up
// in the middle while the computer (player 1) clears rows and sends garbage,
// until player 0 tops out and the game ends.
TEST_F(CpuGame, ATwoPlayerGameAgainstTheComputerRunsToItsEnd) {
    write_u8(rdram(), s::address + s::versus + 5, 2);
    start(2, 9, 0xC0FFEE);
    h.call(cpu_players_create, 2u, 0u, 3u);
    EXPECT_EQ(read_u8(rdram(), record() + cpu_player::player_index), 1);
    const uint32_t p0 = read_u32(rdram(), s::address + s::players);
    int frames = 0;
    while (read_u8(rdram(), p0 + pr::alive) != 0 && frames < 20000) {
        frame();
        ++frames;
    }
    ASSERT_EQ(read_u8(rdram(), p0 + pr::alive), 0) << "after " << frames << " frames";
    // The computer moved its pieces: it locked some of them away from the spawn column.
    std::size_t cpu_locks = 0, moved = 0;
    for (const Lock& lock : locks) {
        if (lock.player != 1) continue;
        ++cpu_locks;
        moved += std::none_of(lock.cells.begin(), lock.cells.end(), [](const Cell& c) { return c.first == 5; }) ? 1 : 0;
    }
    EXPECT_GE(plans.size(), cpu_locks);
    EXPECT_GT(cpu_locks, 10u);
    EXPECT_GT(moved, 3u);
    // Once the end sequence has run, START dismisses the game.
    for (int k = 0; k < 400 && read_u8(rdram(), s::address + s::state) != s::over; ++k)
        frame(k > 300 ? s::start_button : 0);
    EXPECT_EQ(read_u8(rdram(), s::address + s::state), s::over);
    EXPECT_EQ(h.call(session_player_won, s::address, 1u).v0, 1u);
    EXPECT_EQ(h.call(session_player_won, s::address, 0u).v0, 0u);
    EXPECT_TRUE(fatal_reports.empty());
    h.call(session_finish);
    h.call(session_teardown, s::address);
    EXPECT_EQ(record(), 0u);
}

}  // namespace
