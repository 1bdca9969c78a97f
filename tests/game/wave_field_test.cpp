// The wave field: the records behind both globals, rest positions and the
// kick's draws (x before y, point by point) read as raw words at the field's
// offsets, straight-line steps ending at the next kick, samples with their
// clamped edges, and the undisturbed fixed-point form.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "game/heap.hpp"
#include "game/random.hpp"
#include "game/wave_field.hpp"
#include "gamelib_fixture.hpp"

namespace {

using namespace game;
using portrt::read_s32;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

constexpr uint32_t field_word = 0x8011FCD4, point_word = 0x8011FCD0;
constexpr uint32_t point_at = 0x80500000, out_at = 0x80500010;

int32_t x_at(const uint8_t* rdram, uint32_t f, uint32_t i, uint32_t j) { return read_s32(rdram, f + 0x0000 + i * 64 + j * 4); }
int32_t y_at(const uint8_t* rdram, uint32_t f, uint32_t i, uint32_t j) { return read_s32(rdram, f + 0x0600 + i * 64 + j * 4); }
int32_t vx_at(const uint8_t* rdram, uint32_t f, uint32_t i, uint32_t j) { return read_s32(rdram, f + 0x0C00 + i * 64 + j * 4); }
int32_t vy_at(const uint8_t* rdram, uint32_t f, uint32_t i, uint32_t j) { return read_s32(rdram, f + 0x1200 + i * 64 + j * 4); }

class WaveField : public gamelib_test::GameLibrary {
protected:
    WaveField() {
        load();
        h.call(heap_init, game_heap_start, game_heap_size);
        write_u32(h.rdram(), random_state::bit_state, 0x0BADF00D);
    }
    uint8_t* rdram() { return h.rdram(); }
    uint32_t field() { return read_u32(rdram(), field_word); }

    // The velocities a kick gives from the current positions and the
    // generator's next draws, which are put back afterwards.
    struct Velocities {
        int32_t vx[24][16], vy[24][16];
    };
    Velocities expected_kick() {
        Velocities v{};
        const uint32_t state = read_u32(rdram(), random_state::bit_state);
        for (uint32_t i = 0; i < 24; ++i) {
            for (uint32_t j = 0; j < 16; ++j) {
                const int32_t jx = static_cast<int32_t>(h.call(rand_bits32).v0 & 0x1FFFFF) - 0x100000;
                v.vx[i][j] = (static_cast<int32_t>((j + 7) << 24) / 24 + jx - x_at(rdram(), field(), i, j)) / 32;
                const int32_t jy = static_cast<int32_t>(h.call(rand_bits32).v0 & 0x1FFFFF) - 0x100000;
                v.vy[i][j] = (static_cast<int32_t>((i + 2) << 24) / 24 + jy - y_at(rdram(), field(), i, j)) / 32;
            }
        }
        write_u32(rdram(), random_state::bit_state, state);
        return v;
    }
    void expect_velocities(const Velocities& v) {
        for (uint32_t i = 0; i < 24; ++i)
            for (uint32_t j = 0; j < 16; ++j) {
                ASSERT_EQ(vx_at(rdram(), field(), i, j), v.vx[i][j]) << i << "," << j;
                ASSERT_EQ(vy_at(rdram(), field(), i, j), v.vy[i][j]) << i << "," << j;
            }
    }
};

TEST_F(WaveField, CreateRestsEveryPointAndKicksOnce) {
    write_u32(rdram(), point_word, 0);
    const uint32_t free_before = h.call(heap_free_total).v0;
    // The kick's draws come from the state before the call; the rest
    // positions are in place before it, so they can be predicted by hand.
    const uint32_t state = read_u32(rdram(), random_state::bit_state);
    h.call(wave_field_create);
    const uint32_t f = field(), point = read_u32(rdram(), point_word);
    ASSERT_NE(f, 0u);
    ASSERT_NE(point, 0u);
    EXPECT_EQ(read_u32(rdram(), point), 0u);  // two s16, cleared
    EXPECT_EQ(read_u8(rdram(), f + 0x1800), 32u);

    struct Rest {
        uint32_t i, j;
        int32_t x, y;
    };
    for (const Rest& r : {Rest{0, 0, 0x4AAAAA, 0x155555}, Rest{23, 15, 0xEAAAAA, 0x10AAAAA}, Rest{11, 5, 0x800000, 0x8AAAAA}}) {
        EXPECT_EQ(x_at(rdram(), f, r.i, r.j), r.x) << r.i << "," << r.j;
        EXPECT_EQ(y_at(rdram(), f, r.i, r.j), r.y) << r.i << "," << r.j;
    }
    write_u32(rdram(), random_state::bit_state, state);
    expect_velocities(expected_kick());
    // Draw order: x of point (0, 0), y of (0, 0), x of (0, 1) ...
    write_u32(rdram(), random_state::bit_state, state);
    const int32_t j0x = static_cast<int32_t>(h.call(rand_bits32).v0 & 0x1FFFFF) - 0x100000;
    const int32_t j0y = static_cast<int32_t>(h.call(rand_bits32).v0 & 0x1FFFFF) - 0x100000;
    const int32_t j1x = static_cast<int32_t>(h.call(rand_bits32).v0 & 0x1FFFFF) - 0x100000;
    EXPECT_EQ(vx_at(rdram(), f, 0, 0), j0x / 32);
    EXPECT_EQ(vy_at(rdram(), f, 0, 0), j0y / 32);
    EXPECT_EQ(vx_at(rdram(), f, 0, 1), j1x / 32);

    h.call(wave_field_free);
    EXPECT_EQ(h.call(heap_free_total).v0, free_before);
    EXPECT_EQ(field(), f);  // the pointers keep their old values
    EXPECT_EQ(read_u32(rdram(), point_word), point);
}

TEST_F(WaveField, StepsTravelToTheTargetAndKickAtTheEnd) {
    h.call(wave_field_create);
    const uint32_t f = field();
    int32_t x0[24][16], y0[24][16], vx[24][16], vy[24][16];
    for (uint32_t i = 0; i < 24; ++i)
        for (uint32_t j = 0; j < 16; ++j) {
            x0[i][j] = x_at(rdram(), f, i, j);
            y0[i][j] = y_at(rdram(), f, i, j);
            vx[i][j] = vx_at(rdram(), f, i, j);
            vy[i][j] = vy_at(rdram(), f, i, j);
        }
    h.call(wave_field_step, 0u);
    h.call(wave_field_step, 0xFFFFFFFFu);  // negative: nothing either
    EXPECT_EQ(x_at(rdram(), f, 3, 4), x0[3][4]);
    EXPECT_EQ(read_u8(rdram(), f + 0x1800), 32u);

    h.call(wave_field_step, 31u);
    EXPECT_EQ(read_u8(rdram(), f + 0x1800), 1u);
    EXPECT_EQ(vx_at(rdram(), f, 3, 4), vx[3][4]);  // no kick yet
    const Velocities next = [&] {
        // The last step moves first, then kicks from the moved positions.
        for (uint32_t i = 0; i < 24; ++i)
            for (uint32_t j = 0; j < 16; ++j) {
                write_u32(rdram(), f + i * 64 + j * 4, static_cast<uint32_t>(x0[i][j] + 32 * vx[i][j]));
                write_u32(rdram(), f + 0x600 + i * 64 + j * 4, static_cast<uint32_t>(y0[i][j] + 32 * vy[i][j]));
            }
        Velocities v = expected_kick();
        for (uint32_t i = 0; i < 24; ++i)
            for (uint32_t j = 0; j < 16; ++j) {
                write_u32(rdram(), f + i * 64 + j * 4, static_cast<uint32_t>(x0[i][j] + 31 * vx[i][j]));
                write_u32(rdram(), f + 0x600 + i * 64 + j * 4, static_cast<uint32_t>(y0[i][j] + 31 * vy[i][j]));
            }
        return v;
    }();
    h.call(wave_field_step, 1u);
    EXPECT_EQ(read_u8(rdram(), f + 0x1800), 32u);
    expect_velocities(next);
    for (uint32_t i = 0; i < 24; ++i)
        for (uint32_t j = 0; j < 16; ++j) {
            // Within 31 units of the first target (the truncation of a division by 32).
            const int32_t x = x_at(rdram(), f, i, j), y = y_at(rdram(), f, i, j);
            const int32_t tx = x0[i][j] + 32 * vx[i][j], ty = y0[i][j] + 32 * vy[i][j];
            ASSERT_EQ(x, tx);
            ASSERT_EQ(y, ty);
            const int32_t jitter_bound = 0x100000;
            EXPECT_LE(std::abs(x - static_cast<int32_t>((j + 7) << 24) / 24), jitter_bound + 31);
            EXPECT_LE(std::abs(y - static_cast<int32_t>((i + 2) << 24) / 24), jitter_bound + 31);
        }
}

TEST_F(WaveField, ThirtyTwoStepsLandWithin31UnitsOfTheKicksTarget) {
    // Targets recomputed from the draws of the creation's kick.
    const uint32_t state = read_u32(rdram(), random_state::bit_state);
    h.call(wave_field_create);
    const uint32_t f = field();
    uint32_t after = read_u32(rdram(), random_state::bit_state);
    write_u32(rdram(), random_state::bit_state, state);
    int32_t tx[24][16], ty[24][16];
    for (uint32_t i = 0; i < 24; ++i)
        for (uint32_t j = 0; j < 16; ++j) {
            tx[i][j] = static_cast<int32_t>((j + 7) << 24) / 24 + static_cast<int32_t>(h.call(rand_bits32).v0 & 0x1FFFFF) - 0x100000;
            ty[i][j] = static_cast<int32_t>((i + 2) << 24) / 24 + static_cast<int32_t>(h.call(rand_bits32).v0 & 0x1FFFFF) - 0x100000;
        }
    ASSERT_EQ(read_u32(rdram(), random_state::bit_state), after);
    h.call(wave_field_step, 32u);
    for (uint32_t i = 0; i < 24; ++i)
        for (uint32_t j = 0; j < 16; ++j) {
            ASSERT_LE(std::abs(x_at(rdram(), f, i, j) - tx[i][j]), 31);
            ASSERT_LE(std::abs(y_at(rdram(), f, i, j) - ty[i][j]), 31);
        }
    // Exactly one more kick: 768 more draws.
    for (int k = 0; k < 768; ++k) after = bit_mix(after + 1);
    EXPECT_EQ(read_u32(rdram(), random_state::bit_state), after);
}

TEST_F(WaveField, SamplesPickOneGridPointAndClampAtTheEdges) {
    h.call(wave_field_create);
    const uint32_t f = field();
    for (uint32_t i = 0; i < 24; ++i)
        for (uint32_t j = 0; j < 16; ++j) {
            write_u32(rdram(), f + i * 64 + j * 4, 0x10000 * i + j);
            write_u32(rdram(), f + 0x600 + i * 64 + j * 4, 0x80000000u | (0x10000 * i + j));
        }
    struct Case {
        uint16_t x, y;
        uint32_t row, column;
    };
    const Case cases[] = {
        {0x0100, 0xFF00, 10, 7},   // high bytes 1 and -1
        {0x00FF, 0x0000, 11, 6},   // the low byte is not interpolated
        {0xFA00, 0xF500, 0, 0},    // -6, -11: the top-left point
        {0x0900, 0x0C00, 23, 15},  // 9, 12: the bottom-right point
        // Outside the grid, which the game does not check: the nearest edge point.
        {0xF900, 0xF400, 0, 0},
        {0x7F00, 0x8000, 0, 15},
        {0x8000, 0x7FFF, 23, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.x << " " << c.y);
        write_u32(rdram(), out_at, 0xDEAD);
        h.call(wave_field_sample, f, static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.y), out_at);
        EXPECT_EQ(read_u32(rdram(), out_at), 0x10000 * c.row + c.column);
        EXPECT_EQ(read_u32(rdram(), out_at + 4), 0x80000000u | (0x10000 * c.row + c.column));
        // The lookup samples the field behind the global with the point's two halfwords.
        write_u16(rdram(), point_at, c.x);
        write_u16(rdram(), point_at + 2, c.y);
        write_u32(rdram(), out_at, 0xDEAD);
        h.call(wave_field_lookup, point_at, out_at);
        EXPECT_EQ(read_u32(rdram(), out_at), 0x10000 * c.row + c.column);
    }
}

TEST_F(WaveField, PointToFixedIsTheUndisturbedForm) {
    struct Case {
        int16_t x, y;
        uint32_t fx, fy;
    };
    const Case cases[] = {{0, 0, 0x800000, 0x800000},
                          {-1, 2, 0x7FF600, 0x801400},
                          {0x7FFF, -0x8000, 0x800000 + 0x7FFF * 2560u, 0x800000u - 0x8000u * 2560u}};
    for (const Case& c : cases) {
        write_u16(rdram(), point_at, static_cast<uint16_t>(c.x));
        write_u16(rdram(), point_at + 2, static_cast<uint16_t>(c.y));
        h.call(wave_field_point_to_fixed, point_at, out_at);
        EXPECT_EQ(read_u32(rdram(), out_at), c.fx) << c.x;
        EXPECT_EQ(read_u32(rdram(), out_at + 4), c.fy) << c.y;
    }
}

}  // namespace
