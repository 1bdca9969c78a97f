// Frames per second of session_update in a four-player game in play: every
// player's controls, phase machine, board refresh, stats and squares, and
// the session's pads and rules, on wells with blocks and squares in them.
// The loaders of images, fonts and the save block are left out (they only
// run at set-up); what is not translated yet runs as its stand-in.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "game/block_tiles.hpp"
#include "game/board.hpp"
#include "game/font.hpp"
#include "game/heap.hpp"
#include "game/input_ring.hpp"
#include "game/player_loop.hpp"
#include "game/player_stats.hpp"
#include "game/save_data.hpp"
#include "game/session.hpp"
#include "game/squares.hpp"
#include "game/theme.hpp"
#include "game/versus.hpp"
#include "game/warp_object.hpp"
#include "portrt/memory.hpp"
#include "support/board_scene.hpp"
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
void highlight_image(uint8_t* rdram, portrt::RegisterContext*) {
    write_u32(rdram, game::squares::highlight_image, image);
}
void banner_images(uint8_t* rdram, portrt::RegisterContext*) {
    for (uint32_t k = 0; k < 3; ++k) write_u32(rdram, game::end_sequence::banner_images + 4 * k, image);
}

void BM_SessionUpdateFourPlayers(benchmark::State& state) {
    test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
    test_support::GuestHarness h;
    uint8_t* rdram = h.rdram();
    test_support::RomFixture rom;
    test_support::GameDataPlanter planter(rom);
    planter.player_rules();
    test_support::BoardScene::plant(planter);  // pieces, block drawing, previews and hold box
    rom.load_boot_copy(rdram);
    h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
    test_support::FunctionPatches patches;
    // Loaders that read the ROM's archives, and the background theme with its
    // models, are not what this measures.
    for (portrt::GuestFunction* loader :
         {&game::warp_effect_create, &game::font_load, &game::save_block_store,
          &game::versus_image_load, &game::func_80062788, &game::func_800630EC, &game::func_800636C0})
        patches.add(loader, no_op);
    patches.add(game::square_highlight_image_load, highlight_image);
    patches.add(game::end_banner_images_load, banner_images);
    portrt::write_u16(rdram, image, 48);
    write_u32(rdram, s::save_block_pointer, save_block);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t ring = game::pad_record::of(i) + game::pad_record::ring;
        h.call(game::input_ring_create, ring);
        write_u32(rdram, game::pad_record::of(i) + game::pad_record::pad_state, game::InputRing{rdram, ring}.pad_state());
        write_u8(rdram, handicaps + i, static_cast<uint8_t>(2 * i));  // rows of handicap blocks in the wells
    }
    // Nobody steers, so the wells fill up: a game that leaves play is set up
    // again outside the timing.
    const auto start_game = [&] {
        write_u32(rdram, s::frame_step, 1);
        write_u8(rdram, s::screen_state, 9);
        write_u8(rdram, s::address + s::game_mode, 0);
        h.call(game::session_setup, 4u, handicaps);
        // A live square in each well, so the squares' update has work.
        for (uint32_t i = 0; i < 4; ++i) {
            h.call(game::player_select, i);
            const uint32_t set = read_u32(rdram, game::squares::current_set);
            write_u8(rdram, set + game::SquareSet::squares, game::BoardSquare::mixed);
            h.call(game::square_highlight_start, set + game::SquareSet::squares + game::BoardSquare::highlight, 0u, 11u);
        }
    };
    start_game();
    for (auto _ : state) {
        h.call(game::session_update, s::address);
        if (portrt::read_u8(rdram, s::address + s::state) != s::playing) {
            state.PauseTiming();
            h.call(game::session_teardown, s::address);
            start_game();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    h.call(game::session_teardown, s::address);
}
BENCHMARK(BM_SessionUpdateFourPlayers);

}  // namespace
