// Frames per second of the rotating backdrop in its trail mode: the image
// grid over the previous frame, the camera rig, the spiral of 350
// billboards and the spot texture. Items per second is frames per second.

#include <benchmark/benchmark.h>

#include "game/backdrop.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "portrt/memory.hpp"
#include "support/guest_harness.hpp"

namespace {

constexpr uint32_t dl_buffer = 0x80540000;

// The math library's sine and cosine constants (the ROM's are not loaded here).
void write_trig(uint8_t* rdram) {
    const double poly[4] = {-1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0};
    for (uint32_t k = 0; k < 4; ++k) {
        portrt::write_f64(rdram, 0x800E14E8 + 8 * k, poly[k]);
        portrt::write_f64(rdram, 0x800E1538 + 8 * k, poly[k]);
    }
    for (uint32_t base : {0x800E1508u, 0x800E1558u}) {
        portrt::write_f64(rdram, base, 1.0 / 3.141592653589793);
        portrt::write_f64(rdram, base + 8, 3.141592653589793);
        portrt::write_f64(rdram, base + 16, 0.0);
    }
    for (uint32_t i = 0; i < 1024; ++i) portrt::write_u16(rdram, 0x800DA850 + 2 * i, static_cast<uint16_t>(i * 32));
}

void BM_BackdropTrailFrame(benchmark::State& state) {
    test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
    test_support::GuestHarness h;
    uint8_t* rdram = h.rdram();
    write_trig(rdram);
    namespace b = game::backdrop;
    portrt::write_f32(rdram, b::ds, 0.01f);
    portrt::write_f32(rdram, b::dtheta, 0.02f);
    portrt::write_f32(rdram, b::dw, 0.005f);
    portrt::write_f64(rdram, b::theta_wrap, 6.283185307179586);
    portrt::write_f64(rdram, b::theta_wrap_amount, 6.283185307179586);
    portrt::write_f32(rdram, b::size_start, 1.0f);
    portrt::write_f64(rdram, b::size_factor, 0.995);
    portrt::write_f64(rdram, b::spiral_angle, 3.141592653589793 / 180.0);
    portrt::write_f64(rdram, b::spiral_radius, 1.004);
    portrt::write_f64(rdram, b::hue_step, 0.002);
    for (uint32_t k = 0; k < 3; ++k) portrt::write_f32(rdram, b::trail_scale + 4 * k, 1.02f);
    portrt::write_f32(rdram, b::trail_angle, 0.01f);
    portrt::write_f32(rdram, b::orbit_ranges + 0xC, 1.0f);
    h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
    h.call(game::backdrop3d_create, 1u);
    uint16_t frame = 0;
    for (auto _ : state) {
        portrt::write_u16(rdram, game::frame_state::frame_index, frame);
        frame ^= 1;
        benchmark::DoNotOptimize(h.call(game::backdrop3d_draw, dl_buffer).v0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BackdropTrailFrame);

}  // namespace
