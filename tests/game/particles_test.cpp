// Particle systems: the record and its particles laid out at their offsets,
// the refused sizes, the smoothing rule, moving and respawning, plotting up to
// the first spark outside the map, the two maps chosen by the framebuffer
// index, and the ten drawing commands word for word.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/math_fixed.hpp"
#include "game/particles.hpp"
#include "game/random.hpp"
#include "gamelib_fixture.hpp"
#include "support/display_list.hpp"
#include "support/game_data_planter.hpp"

namespace {

using namespace game;
using portrt::read_s16;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;
using test_support::DlCommands;
using test_support::same_display_list;

// Guest addresses for hand-built records. System record, parameters and loose particles lie 0x100
// bytes apart. A particle takes 20 bytes, so the four that the plotting test writes in a row end
// at 0x80500250.
constexpr uint32_t sys_at = 0x80500000;
constexpr uint32_t params_at = 0x80500100;
constexpr uint32_t particle_at = 0x80500200;
constexpr uint32_t dl_buffer = 0x80540000;
constexpr uint32_t seed = 0x1234ABCD;

// The values one spawn gives for seven draws in order, from the Part's formulas.
struct Spawned {
    // The fields are not in the guest's order: in the record the intensity comes first, at 0x00,
    // and the life last, at 0x12. expect_particle matches them up by offset.
    uint16_t life, intensity;
    int16_t y, y_step, intensity_step;
    uint16_t phase;
    int16_t phase_step, amplitude, amplitude_step, spare;
};
// Recomputes one spawn on the host. The order of the draws matters: life, target height,
// intensity, phase, phase step, amplitude, spare. The y, intensity and amplitude steps are a
// distance divided by the life, so each value covers its distance, short of rounding, by the end
// of that life. The height must not be 0 here, because h * 32 is used as a modulus.
Spawned expected_spawn(const uint32_t r[7], int32_t w, int32_t h) {
    Spawned s{};
    // Gives 15 to 134 frames, so the divisions by life below never meet a zero.
    const int32_t life = static_cast<int32_t>(r[0] % 120 + 15);
    s.life = static_cast<uint16_t>(life);
    // Positions are in 1/256 rows and a spark starts on the last row: for a height of 67 that is
    // 66 << 8 = 16896.
    const int32_t y = (h - 1) << 8;
    s.y = static_cast<int16_t>(y);
    // The target lies in the top eighth of the map, since h * 32 is h / 8 rows in 1/256 units.
    // With h = 67 it is 0 to 2143, so a life of 15 gives a step from (0 - 16896) / 15 = -1126 to
    // (2143 - 16896) / 15 = -983, upwards in both cases.
    s.y_step = static_cast<int16_t>((static_cast<int32_t>(r[1] % static_cast<uint32_t>(h * 32)) - y) / life);
    const int32_t intensity = static_cast<int32_t>((r[2] & 0xFF) << 8);
    s.intensity = static_cast<uint16_t>(intensity);
    // The division truncates towards zero, so the fading cannot run below 0 within the life. The
    // steepest step, -65280 / 15 = -4352, still fits 16 bits.
    s.intensity_step = static_cast<int16_t>(-intensity / life);
    s.phase = static_cast<uint16_t>(r[3] & 0xFFFF);
    s.phase_step = static_cast<int16_t>(static_cast<int32_t>(r[4] & 0x3FF) - 512);
    // A width of 0 would make the modulus 0, hence the guard. Width 17 gives 0 to 2039, in 1/256
    // columns, which is just under 8 columns of sway.
    const int32_t amplitude = w == 0 ? 0 : static_cast<int32_t>(r[5] % static_cast<uint32_t>(w * 120));
    s.amplitude = static_cast<int16_t>(amplitude);
    s.amplitude_step = static_cast<int16_t>(-amplitude / life);
    s.spare = static_cast<int16_t>(static_cast<int32_t>(r[6] & 0x3F) - 31);
    return s;
}

class Particles : public gamelib_test::GameLibrary {
protected:
    // The mode list goes into the ROM before load, and the heap is set up because creating a
    // system allocates from it. The fixed seed makes the draws, and so the spawned values, the
    // same on every run.
    Particles() {
        test_support::GameDataPlanter plant{rom};
        plant.particle_mode_list();
        load();
        h.call(heap_init, game_heap_start, game_heap_size);
        write_u32(h.rdram(), random_state::bit_state, seed);
    }
    uint8_t* rdram() { return h.rdram(); }

    // The next seven draws of the shared generator, which is then put back.
    void peek_draws(uint32_t r[7]) {
        const uint32_t state = read_u32(rdram(), random_state::bit_state);
        for (int k = 0; k < 7; ++k) r[k] = h.call(rand_bits32).v0;
        write_u32(rdram(), random_state::bit_state, state);
    }
    // Compares the ten halfwords that fill a 20-byte particle: four pairs of a value and its step,
    // then the spare and the life. Intensity, phase and life are read unsigned, the others signed.
    void expect_particle(uint32_t at, const Spawned& s) {
        EXPECT_EQ(read_u16(rdram(), at + 0x00), s.intensity);
        EXPECT_EQ(read_s16(rdram(), at + 0x02), s.intensity_step);
        EXPECT_EQ(read_s16(rdram(), at + 0x04), s.y);
        EXPECT_EQ(read_s16(rdram(), at + 0x06), s.y_step);
        EXPECT_EQ(read_u16(rdram(), at + 0x08), s.phase);
        EXPECT_EQ(read_s16(rdram(), at + 0x0A), s.phase_step);
        EXPECT_EQ(read_s16(rdram(), at + 0x0C), s.amplitude);
        EXPECT_EQ(read_s16(rdram(), at + 0x0E), s.amplitude_step);
        EXPECT_EQ(read_s16(rdram(), at + 0x10), s.spare);
        EXPECT_EQ(read_u16(rdram(), at + 0x12), s.life);
    }
    // Creating a system raises the height byte in place by 3, so the block has to be written again
    // before another create, or the height would grow each time.
    void put_params(uint8_t w, uint8_t hgt, int16_t x, int16_t y, uint16_t count) {
        write_u8(rdram(), params_at + 0, w);
        write_u8(rdram(), params_at + 1, hgt);
        write_u16(rdram(), params_at + 2, static_cast<uint16_t>(x));
        write_u16(rdram(), params_at + 4, static_cast<uint16_t>(y));
        write_u16(rdram(), params_at + 6, count);
    }
    // A system record written at its offsets around caller-owned maps.
    void put_system(uint8_t w, uint8_t hgt, uint32_t map0, uint32_t map1, uint32_t particles = 0, uint16_t count = 0) {
        write_u16(rdram(), sys_at + 0x04, count);
        write_u32(rdram(), sys_at + 0x08, particles);
        write_u32(rdram(), sys_at + 0x0C, map0);
        write_u32(rdram(), sys_at + 0x10, map1);
        write_u8(rdram(), sys_at + 0x14, w);
        write_u8(rdram(), sys_at + 0x15, hgt);
        write_u16(rdram(), sys_at + 0x16, static_cast<uint16_t>(w * hgt));
        write_u16(rdram(), sys_at + 0x18, static_cast<uint16_t>(w * hgt));
    }
    // A particle written at its offsets.
    void put_particle(uint32_t at, uint16_t intensity, int16_t y, uint16_t phase, int16_t amplitude, uint16_t life,
                      int16_t intensity_step = 0, int16_t y_step = 0, int16_t phase_step = 0, int16_t amplitude_step = 0) {
        write_u16(rdram(), at + 0x00, intensity);
        write_u16(rdram(), at + 0x02, static_cast<uint16_t>(intensity_step));
        write_u16(rdram(), at + 0x04, static_cast<uint16_t>(y));
        write_u16(rdram(), at + 0x06, static_cast<uint16_t>(y_step));
        write_u16(rdram(), at + 0x08, phase);
        write_u16(rdram(), at + 0x0A, static_cast<uint16_t>(phase_step));
        write_u16(rdram(), at + 0x0C, static_cast<uint16_t>(amplitude));
        write_u16(rdram(), at + 0x0E, static_cast<uint16_t>(amplitude_step));
        write_u16(rdram(), at + 0x12, life);
    }
    void fill(uint32_t at, uint32_t n, uint8_t v) {
        for (uint32_t i = 0; i < n; ++i) write_u8(rdram(), at + i, v);
    }
};

TEST_F(Particles, CreateBuildsTheThemesSystem) {
    // The height of 64 becomes 67 and the place turns into a top left corner: x = 74 - 17 / 2 = 66
    // and y = 208 - (67 - 3) = 144. The three added rows thus do not move the picture.
    put_params(17, 64, 74, 208, 64);
    // Heap blocks are not cleared: the maps must come out zeroed all the same.
    const uint32_t probe = h.call(heap_alloc, 4096u).v0;
    fill(probe, 4096, 0xAA);
    h.call(heap_free, probe);
    const uint32_t free_before = h.call(heap_free_total).v0;

    std::vector<Spawned> spawns;
    {
        // Replays 64 x 7 draws, particle by particle, as the spawning takes them, then puts the
        // generator back so that the create call below sees the same sequence.
        const uint32_t state = read_u32(rdram(), random_state::bit_state);
        for (int p = 0; p < 64; ++p) {
            uint32_t r[7];
            for (uint32_t& v : r) v = h.call(rand_bits32).v0;
            spawns.push_back(expected_spawn(r, 17, 67));
        }
        write_u32(rdram(), random_state::bit_state, state);
    }

    EXPECT_EQ(h.call(particle_system_create, sys_at, params_at).v0, 1u);
    EXPECT_EQ(read_u8(rdram(), params_at + 1), 67u);  // raised in place
    EXPECT_EQ(read_s16(rdram(), sys_at + 0x00), 66);
    EXPECT_EQ(read_s16(rdram(), sys_at + 0x02), 144);
    EXPECT_EQ(read_u16(rdram(), sys_at + 0x04), 64u);
    EXPECT_EQ(read_u8(rdram(), sys_at + 0x14), 17u);
    EXPECT_EQ(read_u8(rdram(), sys_at + 0x15), 67u);
    EXPECT_EQ(read_u16(rdram(), sys_at + 0x16), 1139u);
    EXPECT_EQ(read_u16(rdram(), sys_at + 0x18), 1139u);
    // Both maps must be clear from the start, as the smoothing reads one of them before anything
    // has been plotted there.
    for (uint32_t m : {read_u32(rdram(), sys_at + 0x0C), read_u32(rdram(), sys_at + 0x10)})
        for (uint32_t i = 0; i < 1139; ++i) ASSERT_EQ(read_u8(rdram(), m + i), 0u) << i;
    const uint32_t array = read_u32(rdram(), sys_at + 0x08);
    for (uint32_t p = 0; p < 64; ++p) {
        SCOPED_TRACE(p);
        expect_particle(array + 20 * p, spawns[p]);
    }
    // Two maps of 1139 bytes and 64 x 20 bytes of particles, in 16-byte granules with their headers.
    EXPECT_EQ(free_before - h.call(heap_free_total).v0, 2 * (1152u + 16) + (1280u + 16));

    // Freeing also zeroes the three pointers, and the free total returns to its earlier value, so
    // none of the blocks is left behind.
    h.call(particle_system_free, sys_at);
    EXPECT_EQ(read_u32(rdram(), sys_at + 0x08), 0u);
    EXPECT_EQ(read_u32(rdram(), sys_at + 0x0C), 0u);
    EXPECT_EQ(read_u32(rdram(), sys_at + 0x10), 0u);
    EXPECT_EQ(h.call(heap_free_total).v0, free_before);
}

TEST_F(Particles, MapsOf4096BytesAreRefusedWithNothingAllocated) {
    struct Case {
        uint8_t w, hgt;
        uint32_t result;
        uint16_t size;
    };
    // The limit is checked after the height is raised: 64 x (61 + 3) = 4096 is refused, while 64 x
    // (60 + 3) = 4032 passes. 255 x 255 = 65025 is the largest size two bytes can give and still
    // fits the 16-bit size fields.
    const Case cases[] = {{64, 61, 0, 4096}, {64, 60, 1, 4032}, {255, 252, 0, 65025 & 0xFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.w) * 1000 + c.hgt);
        // A marker in the particle pointer. A refused create must leave it in place, whereas the
        // raised height and both size fields are written even then.
        write_u32(rdram(), sys_at + 0x08, 0x5A5A5A5A);
        put_params(c.w, c.hgt, 0, 0, 2);
        const uint32_t free_before = h.call(heap_free_total).v0;
        EXPECT_EQ(h.call(particle_system_create, sys_at, params_at).v0, c.result);
        EXPECT_EQ(read_u8(rdram(), params_at + 1), c.hgt + 3u);
        EXPECT_EQ(read_u16(rdram(), sys_at + 0x16), c.size);
        EXPECT_EQ(read_u16(rdram(), sys_at + 0x18), c.size);
        if (c.result == 0) {
            EXPECT_EQ(h.call(heap_free_total).v0, free_before);
            EXPECT_EQ(read_u32(rdram(), sys_at + 0x08), 0x5A5A5A5Au);
        } else {
            h.call(particle_system_free, sys_at);
        }
    }
}

TEST_F(Particles, ZeroSizedMapsSpawnWithoutDividing) {
    // Width 0 is accepted (0 bytes a map); the sway range is then empty. A
    // height byte of 253 wraps to 0, which empties the target range too.
    struct Case {
        uint8_t w, hgt;
    };
    // Both cases give maps of 0 bytes, yet create answers 1 and still spawns the particle.
    for (const Case c : {Case{0, 64}, Case{17, 253}}) {
        SCOPED_TRACE(int(c.w));
        uint32_t r[7];
        peek_draws(r);
        put_params(c.w, c.hgt, 10, 20, 1);
        EXPECT_EQ(h.call(particle_system_create, sys_at, params_at).v0, 1u);
        const uint32_t p = read_u32(rdram(), sys_at + 0x08);
        // The same 8-bit wrap as in the guest: 253 + 3 = 256 becomes 0.
        const uint8_t hgt = static_cast<uint8_t>(c.hgt + 3);
        EXPECT_EQ(read_u16(rdram(), p + 0x12), r[0] % 120 + 15);
        if (c.w == 0) {
            EXPECT_EQ(read_s16(rdram(), p + 0x0C), 0);
            EXPECT_EQ(read_s16(rdram(), p + 0x0E), 0);
        } else {
            EXPECT_EQ(hgt, 0u);
            const int32_t life = static_cast<int32_t>(r[0] % 120 + 15);
            // With height 0 the start is (0 - 1) << 8 = -256 and the target is 0, so the step is
            // 256 / life, for example 17 for a life of 15. expected_spawn cannot be used here, as
            // it would take a remainder by 0.
            EXPECT_EQ(read_s16(rdram(), p + 0x06), static_cast<int16_t>(256 / life));
        }
        h.call(particle_system_free, sys_at);
    }
}

TEST_F(Particles, SmoothingSumsFourTexelsOfTheOtherMap) {
    // W 4, H 3: row 0 and row 1 are smoothed from rows 0-2 of the other map;
    // columns 0 and 3 and the last row keep what they held.
    constexpr uint32_t map0 = 0x80501000, map1 = 0x80502000;
    put_system(4, 3, map0, map1);
    struct Case {
        uint8_t above, left_below, below, right_below;
        uint8_t result;
    };
    // The rule is sum / 4 - 4, rounded down and held at 0. A sum of 19 gives 4 - 4 = 0 and 20
    // gives 5 - 4 = 1; 1020 gives 251; 15 would give -1 and becomes 0; 100 gives 21.
    const Case cases[] = {{4, 5, 5, 5, 0},     {5, 5, 5, 5, 1},   {0, 0, 16, 0, 0},
                          {255, 255, 255, 255, 251}, {15, 0, 0, 0, 0}, {100, 0, 0, 0, 21}};
    for (uint16_t index : {0, 1}) {
        // The framebuffer index picks the map that is written; the other one is the source.
        // Running both values shows that the roles really swap.
        const uint32_t current = index == 0 ? map0 : map1, other = index == 0 ? map1 : map0;
        write_u16(rdram(), frame_state::frame_index, index);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "index " << index << " sum " << c.above + c.left_below + c.below + c.right_below);
            fill(current, 12, 0x77);
            fill(other, 12, 0);
            // Texel (0, 1) of the current map reads (0, 1), (1, 0), (1, 1), (1, 2) of the other.
            write_u8(rdram(), other + 1, c.above);
            write_u8(rdram(), other + 4, c.left_below);
            write_u8(rdram(), other + 5, c.below);
            write_u8(rdram(), other + 6, c.right_below);
            h.call(particle_map_diffuse, sys_at);
            EXPECT_EQ(read_u8(rdram(), current + 1), c.result);
            // Columns 0 and 3 of the two upper rows, then the whole last row. Offsets 2, 5 and 6
            // are smoothed as well, so they are left out of this check.
            const uint8_t untouched[] = {0, 3, 4, 7, 8, 9, 10, 11};
            for (uint8_t k : untouched) EXPECT_EQ(read_u8(rdram(), current + k), 0x77u) << int(k);
        }
    }
}

TEST_F(Particles, MoveStepsEveryValueAndRespawnsAtTheEndOfLife) {
    // Steps are added once per call: 0x8000 - 0x100 = 0x7F00, 0x1000 - 0x20 = 0x0FE0, 0xFFF0 +
    // 0x30 = 0x0020 in 16 bits, 100 - 3 = 97, and the life goes from 5 to 4.
    put_particle(particle_at, 0x8000, 0x1000, 0xFFF0, 100, 5, -0x100, -0x20, 0x30, -3);
    put_particle(particle_at + 20, 0x4000, 0x0800, 0, 50, 1);
    uint32_t r[7];
    peek_draws(r);  // the first particle draws nothing, the second all seven
    h.call(particles_move, particle_at, 2u, 17u, 67u);

    EXPECT_EQ(read_u16(rdram(), particle_at + 0x00), 0x7F00u);
    EXPECT_EQ(read_s16(rdram(), particle_at + 0x04), 0x0FE0);
    EXPECT_EQ(read_u16(rdram(), particle_at + 0x08), 0x0020u);  // 16-bit wrap-around
    EXPECT_EQ(read_s16(rdram(), particle_at + 0x0C), 97);
    EXPECT_EQ(read_u16(rdram(), particle_at + 0x12), 4u);
    // The second one reached life 0 and spawned afresh.
    expect_particle(particle_at + 20, expected_spawn(r, 17, 67));
}

TEST_F(Particles, PlotStopsAtTheFirstSparkOutsideTheMap) {
    constexpr uint32_t map = 0x80503000;
    constexpr uint32_t w = 17, hgt = 67;
    fill(map, w * hgt, 0);
    const int32_t sine = static_cast<int16_t>(h.call(sin_fixed, 0x1000u).v0);
    // The column is the middle one, 17 / 2 = 8, plus the sway. The shift by 23 removes 15 bits of
    // the sine and the 8 fraction bits of the amplitude, so 2000 moves a spark by less than 8
    // columns and this one stays inside the map.
    const int32_t sx = ((sine * 2000) >> 23) + 8;
    ASSERT_NE(sx, 8);  // the wobble moves it off the centre column
    // The high byte of the intensity is what gets plotted, so 0xC3FF shows as 0xC3.
    put_particle(particle_at + 0, 0xC3FF, 66 << 8, 0x1000, 2000, 9);       // bottom row, swayed
    // The fraction of a row is dropped, not rounded: 10 and 255/256 is still row 10.
    put_particle(particle_at + 20, 0x4400, 10 << 8 | 0xFF, 0, 0, 9);       // row 10, centre
    put_particle(particle_at + 40, 0x5500, -1, 0, 0, 9);                   // row -1: stops here
    // Row 20 is inside the map, so a plotter that skipped the outside spark and went on would
    // leave 0x66 there.
    put_particle(particle_at + 60, 0x6600, 20 << 8, 0, 0, 9);              // never plotted
    h.call(particles_plot, particle_at, 4u, w, hgt, map);
    EXPECT_EQ(read_u8(rdram(), map + 66 * w + static_cast<uint32_t>(sx)), 0xC3u);
    EXPECT_EQ(read_u8(rdram(), map + 10 * w + 8), 0x44u);
    EXPECT_EQ(read_u8(rdram(), map + 20 * w + 8), 0u);

    // Out to the right, and past the bottom row, stop the plotting the same way.
    struct Case {
        int16_t y, amplitude;
        uint16_t phase;
    };
    // Row 67 is one past the last row, 66. An amplitude of 0x7FFF is almost 128 columns, far more
    // than the map has on either side of its centre.
    for (const Case c : {Case{67 << 8, 0, 0}, Case{0, 0x7FFF, 0x4000}, Case{0, 0x7FFF, 0xC000}}) {
        fill(map, w * hgt, 0);
        put_particle(particle_at, 0x1100, c.y, c.phase, c.amplitude, 9);
        // A valid spark behind the bad one; its texel staying 0 is the sign that plotting ended.
        put_particle(particle_at + 20, 0x4400, 10 << 8, 0, 0, 9);
        h.call(particles_plot, particle_at, 2u, w, hgt, map);
        EXPECT_EQ(read_u8(rdram(), map + 10 * w + 8), 0u) << c.y << " " << c.phase;
    }
}

TEST_F(Particles, UpdateReadsTheOtherMapAndPlotsIntoTheCurrentOne) {
    put_params(17, 64, 74, 208, 1);
    ASSERT_EQ(h.call(particle_system_create, sys_at, params_at).v0, 1u);
    const uint32_t map0 = read_u32(rdram(), sys_at + 0x0C), map1 = read_u32(rdram(), sys_at + 0x10);
    const uint32_t p = read_u32(rdram(), sys_at + 0x08);
    // A particle on its last frame: it respawns in this update and is plotted
    // on the bottom row with its new values.
    put_particle(p, 0x1000, 5 << 8, 0, 0, 1);
    write_u16(rdram(), frame_state::frame_index, 1);
    // The source texel lies directly below (9, 5), so it is the only one of the four that is not
    // 0: 80 / 4 - 4 = 16.
    write_u8(rdram(), map0 + 17 * 10 + 5, 80);  // the other map, smoothed into row 9 of map 1
    uint32_t r[7];
    peek_draws(r);
    h.call(particle_system_update, sys_at);

    const Spawned s = expected_spawn(r, 17, 67);
    expect_particle(p, s);
    // The phase and amplitude are used as spawned: a particle that has just respawned is plotted
    // without taking a step first.
    const int32_t sine = static_cast<int16_t>(h.call(sin_fixed, static_cast<uint32_t>(s.phase)).v0);
    const int32_t sx = ((sine * s.amplitude) >> 23) + 8;
    ASSERT_GE(sx, 0);
    ASSERT_LT(sx, 17);
    // Smoothing leaves the last row alone, so the spark plotted there is found at full strength.
    EXPECT_EQ(read_u8(rdram(), map1 + 66 * 17 + static_cast<uint32_t>(sx)), s.intensity >> 8);
    EXPECT_EQ(read_u8(rdram(), map1 + 17 * 9 + 5), 80 / 4 - 4);
    for (uint32_t i = 0; i < 17 * 67; ++i)
        if (i != 17 * 10 + 5) {
            ASSERT_EQ(read_u8(rdram(), map0 + i), 0u) << i;  // map 0 is only read
        }

    // The draw uses the same map.
    test_support::DisplayListCapture capture(rdram(), frame_state::frame_dl_write_ptr, dl_buffer);
    h.call(particle_system_draw, sys_at);
    const DlCommands cmds = capture.take();
    ASSERT_EQ(cmds.size(), 10u);
    // The first command carries the address of the texture, which must be the map just plotted,
    // not the one it was smoothed from.
    EXPECT_EQ(cmds[0].w1, map1);
    h.call(particle_system_free, sys_at);
}

TEST_F(Particles, DrawAndModeBracketWordForWord) {
    constexpr uint32_t map0 = 0x80501000, map1 = 0x80502000;
    put_system(17, 67, map0, map1);
    h.call(particle_system_set_origin, sys_at, 74, 208);
    EXPECT_EQ(read_s16(rdram(), sys_at + 0x00), 66);
    EXPECT_EQ(read_s16(rdram(), sys_at + 0x02), 144);

    test_support::DisplayListCapture capture(rdram(), frame_state::frame_dl_write_ptr, dl_buffer);
    for (uint16_t index : {0, 1}) {
        write_u16(rdram(), frame_state::frame_index, index);
        h.call(particle_mode_begin);
        h.call(particle_system_draw, sys_at);
        h.call(particle_system_set_origin, sys_at, 205, 208);
        h.call(particle_system_draw, sys_at);
        h.call(particle_mode_end);
        const uint32_t map = index == 0 ? map0 : map1;
        // The ten commands for one map drawn with its top left corner at (x, y). Coordinates are
        // in quarter pixels, hence the factors of 4. The texture is loaded with 67 rows but the
        // rectangle is 64 high, so the last three rows, where sparks are born, stay off the
        // screen.
        auto draw = [&](uint32_t x, uint32_t y) -> DlCommands {
            return {{0xFD880010, map},
                    {0xF5880600, 0x07000000},  // (17 + 7) / 8 = 3 words a line
                    {0xE6000000, 0},
                    {0xF4000000, 0x07040108},  // (4 x 16, 4 x 66)
                    {0xE7000000, 0},
                    {0xF5880600, 0},
                    {0xF2000000, 0x00040108},
                    {0xE4000000 | (4 * (x + 17)) << 12 | (4 * (y + 64)), (4 * x) << 12 | (4 * y)},
                    {0xE1000000, 0},
                    {0xF1000000, 0x04000400}};
        };
        // The bracket adds one command in front, a call to the planted mode list, and two behind.
        // Both draws sit inside a single bracket.
        DlCommands expected{{0xDE000000, 0x800D0610}};
        for (const DlCommands& d : {draw(66, 144), draw(197, 144)}) expected.insert(expected.end(), d.begin(), d.end());
        expected.push_back({0xE7000000, 0});
        expected.push_back({0xE3000A01, 0});
        EXPECT_TRUE(same_display_list(expected, capture.take())) << index;
        // The rectangle of the first place spans (66, 144) to (83, 208).
        EXPECT_EQ(expected[8].w0, 0xE4000000u | (83u * 4) << 12 | 208u * 4);
        // Puts the first place back, since the second draw moved the origin and the next round
        // expects to start at (66, 144).
        h.call(particle_system_set_origin, sys_at, 74, 208);
    }

    // Coordinates are masked to 12 bits: a map left of the screen edge wraps.
    h.call(particle_system_set_origin, sys_at, 0, 0);
    h.call(particle_system_draw, sys_at);
    const DlCommands cmds = capture.take();
    // The corner is (-8, -64). In quarter pixels -32 becomes 0xFE0 and -256 becomes 0xF00 after
    // the mask. Earlier commands were already taken, so index 7 counts from this draw.
    EXPECT_EQ(cmds[7].w1, ((4u * -8) & 0xFFF) << 12 | ((4u * -64) & 0xFFF));
}

TEST_F(Particles, SeedFillsTheLastRowOfTheOtherMap) {
    constexpr uint32_t map0 = 0x80501000, map1 = 0x80502000;
    put_system(6, 4, map0, map1);
    fill(map0, 24, 0x11);
    fill(map1, 24, 0x11);
    // Index 0 makes map 0 the current map, so the seeding goes to map 1, the one the smoothing
    // reads.
    write_u16(rdram(), frame_state::frame_index, 0);
    uint32_t r[7];
    peek_draws(r);
    h.call(particle_map_seed, sys_at);
    for (uint32_t c = 0; c < 6; ++c) {
        // The last row starts at 3 x 6 = 18. Columns 1 to 4 take the low byte of one draw each, in
        // order, and the two edge columns keep their old value.
        EXPECT_EQ(read_u8(rdram(), map1 + 18 + c), c == 0 || c == 5 ? 0x11u : (r[c - 1] & 0xFF)) << c;
        EXPECT_EQ(read_u8(rdram(), map0 + 18 + c), 0x11u);
    }
    for (uint32_t i = 0; i < 18; ++i) EXPECT_EQ(read_u8(rdram(), map1 + i), 0x11u);
}

}  // namespace
