// Frames per second of the theme's particle effect: one update of its
// 17 x 64 system with 64 particles, then the two draws at its two places
// inside the particle bracket. Items per second is frames per second.

#include <benchmark/benchmark.h>

#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/particles.hpp"
#include "portrt/memory.hpp"
#include "support/guest_harness.hpp"

namespace {

constexpr uint32_t dl_word = game::frame_state::frame_dl_write_ptr;
constexpr uint32_t dl_buffer = 0x80540000;
constexpr uint32_t system_at = 0x8011FB40;
constexpr uint32_t params_at = 0x80500000;
constexpr uint32_t sine_quarter_table = 0x800DA850;

void BM_ParticleThemeFrame(benchmark::State& state) {
    test_support::GuestHarness h;
    uint8_t* rdram = h.rdram();
    // A quarter-wave table that sways the sparks (the ROM's is not loaded here).
    for (uint32_t i = 0; i < 1024; ++i) portrt::write_u16(rdram, sine_quarter_table + 2 * i, static_cast<uint16_t>(i * 32));
    h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
    portrt::write_u8(rdram, params_at + 0, 17);
    portrt::write_u8(rdram, params_at + 1, 64);
    portrt::write_u16(rdram, params_at + 2, 74);
    portrt::write_u16(rdram, params_at + 4, 208);
    portrt::write_u16(rdram, params_at + 6, 64);
    if (h.call(game::particle_system_create, system_at, params_at).v0 != 1) {
        state.SkipWithError("the theme's system was refused");
        return;
    }
    uint16_t frame = 0;
    for (auto _ : state) {
        portrt::write_u16(rdram, game::frame_state::frame_index, frame);
        frame ^= 1;
        portrt::write_u32(rdram, dl_word, dl_buffer);
        h.call(game::particle_system_update, system_at);
        h.call(game::particle_mode_begin);
        h.call(game::particle_system_set_origin, system_at, 74, 208);
        h.call(game::particle_system_draw, system_at);
        h.call(game::particle_system_set_origin, system_at, 205, 208);
        h.call(game::particle_system_draw, system_at);
        h.call(game::particle_mode_end);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParticleThemeFrame);

}  // namespace
