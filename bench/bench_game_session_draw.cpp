// Host time of one session_draw of four full boards (20 rows of blocks each,
// less a hole here and there): every board's view, scissor and batch of
// resting blocks, each loading its stored texture; then the same frame with
// every block moving, so that every block's texture is rendered again through
// the warp object. The play background is left out (its own code draws it).
// Items per second is frames per second.

#include <benchmark/benchmark.h>

#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/session.hpp"
#include "game/theme.hpp"
#include "portrt/memory.hpp"
#include "support/board_scene.hpp"
#include "support/function_patch.hpp"
#include "support/game_data_planter.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"

namespace {

constexpr uint32_t dl_buffer = 0x80700000;

void no_theme(uint8_t*, portrt::RegisterContext*) {}

void session_draw_four_boards(benchmark::State& state, bool moving) {
    test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
    test_support::GuestHarness h;
    test_support::RomFixture rom;
    test_support::GameDataPlanter planter(rom);
    test_support::BoardScene::plant(planter);
    rom.load_boot_copy(h.rdram());
    test_support::FunctionPatch theme(game::func_800636C0, no_theme);
    uint8_t* rdram = h.rdram();
    h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
    portrt::write_u32(rdram, 0x800CFD68, 400);
    portrt::write_u32(rdram, 0x800CFD6C, 300);
    test_support::BoardScene::build(h, 4, 3, 20);
    // A first frame renders every new block's texture once.
    portrt::write_u32(rdram, game::frame_state::frame_dl_write_ptr, dl_buffer);
    h.call(game::session_draw, game::session::address);
    // Nothing follows between the frames, so the moving flags stay set.
    if (moving)
        for (uint32_t p = 0; p < 4; ++p) test_support::BoardScene::set_moving(h, p, 1);
    for (auto _ : state) {
        portrt::write_u32(rdram, game::frame_state::frame_dl_write_ptr, dl_buffer);
        h.call(game::session_draw, game::session::address);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SessionDrawFourBoardsAtRest(benchmark::State& state) { session_draw_four_boards(state, false); }
void BM_SessionDrawFourBoardsMoving(benchmark::State& state) { session_draw_four_boards(state, true); }
BENCHMARK(BM_SessionDrawFourBoardsAtRest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SessionDrawFourBoardsMoving)->Unit(benchmark::kMicrosecond);

}  // namespace
