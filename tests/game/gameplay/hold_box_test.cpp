// The hold box: where it stands by player count and theme, its set-up from
// the seed, a swap with both flights to their ends and the spawn on arrival,
// the destination image's fades and drawing, and the traps of bad records.

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <vector>

#include "game/error_report.hpp"
#include "game/hold_box.hpp"
#include "game/piece_colours.hpp"
#include "game/random.hpp"
#include "graphic_fixture.hpp"
#include "support/function_patch.hpp"

namespace {

using namespace game;
using namespace graphic_test;
using portrt::read_s16;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

constexpr uint32_t box = player + 0x51F0;
constexpr uint32_t flying(uint32_t i) { return box + 2632 * i; }
constexpr uint32_t seed_word = 0x80390000, out = 0x80390010;

struct Drawn {
    uint32_t graphic;
    uint8_t alpha;
    int16_t x, y, pivot_x, pivot_y;
    uint16_t angle, block_size;
};
std::vector<Drawn> drawn;
void record_draw(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t g = portrt::arg_u32(ctx, 0);
    drawn.push_back({g, read_u8(rdram, g), read_s16(rdram, g + 14), read_s16(rdram, g + 16), read_s16(rdram, g + 10),
                     read_s16(rdram, g + 12), read_u16(rdram, g + 8), read_u16(rdram, transform + 6)});
}
std::vector<std::array<uint32_t, 2>> fatals;
void record_fatal(uint8_t*, portrt::RegisterContext* ctx) { fatals.push_back({portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1)}); }

class Box : public Graphic {
protected:
    Box() {
        write_u8(rdram(), 0x8011EF20, 1);
        write_u8(rdram(), 0x8011EF21, 0);
        drawn.clear();
        fatals.clear();
    }
    void setup(uint32_t seed, uint8_t theme = 2) {
        write_u32(rdram(), seed_word, seed);
        h.call(hold_box_setup, box, seed_word, 10u, 20u, uint32_t{theme});
    }
    std::vector<uint8_t> bytes(uint32_t at, uint32_t n) {
        std::vector<uint8_t> v(n);
        for (uint32_t i = 0; i < n; ++i) v[i] = read_u8(rdram(), at + i);
        return v;
    }
    std::pair<int, int> pair_at(uint32_t at) { return {read_s16(rdram(), at), read_s16(rdram(), at + 2)}; }
};

TEST_F(Box, PositionByPlayerCountAndTheme) {
    const struct {
        uint8_t count, index, theme;
        bool converted;      // the table's pixels go through the transform as quarter pixels
        uint32_t players, table_theme, table_index;
        int x, y;            // the point written otherwise
    } cases[] = {
        {1, 0, 2, true, 1, 2, 0, 0, 0},
        {1, 3, 7, true, 1, 7, 0, 0, 0},
        {2, 0, 5, true, 2, 5, 0, 0, 0},
        {2, 1, 5, true, 2, 5, 1, 0, 0},
        {3, 2, 0, false, 0, 0, 0, 2048, -576},
        {4, 0, 6, false, 0, 0, 0, 2048, -576},
        {4, 3, 6, false, 0, 0, 0, 2048, -576},
        {0, 0, 1, false, 0, 0, 0, 0x1111, 0x2222},  // left as it was
        {5, 0, 1, false, 0, 0, 0, 0x1111, 0x2222},
        // A theme byte outside the eight themes reads theme 0.
        {1, 0, 8, true, 1, 0, 0, 0, 0},
        {2, 1, 200, true, 2, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.count) << " players, index " << int(c.index) << ", theme " << int(c.theme));
        write_u32(rdram(), out, 0x11112222);
        block_log.clear();
        h.call(hold_box_position, out, uint32_t{c.count}, uint32_t{c.index}, uint32_t{c.theme});
        const std::vector<BlockCall> conversions = calls_to(bc::block_screen_xy_to_grid);
        if (c.converted) {
            ASSERT_EQ(conversions.size(), 1u);
            const int x = Planter::hold_box_x(c.players, c.table_theme, c.table_index) * 4;
            const int y = Planter::hold_box_y(c.players, c.table_theme, c.table_index) * 4;
            EXPECT_EQ(conversions[0].a0, out);
            EXPECT_EQ(static_cast<int32_t>(conversions[0].a1), x);
            EXPECT_EQ(static_cast<int32_t>(conversions[0].a2), y);
        } else {
            EXPECT_TRUE(conversions.empty());
            EXPECT_EQ(pair_at(out), (std::pair{c.x, c.y}));
        }
    }
}

TEST_F(Box, SetupBoxesTheSeedsNextKindAtRestAndAllowsASwap) {
    constexpr uint32_t seed = 0x00C0FFEE;
    for (uint32_t off = 0; off < 0x14A0; off += 4) write_u32(rdram(), box + off, 0xA5A5A5A5);
    setup(seed);
    const uint32_t next = scramble_bits32_value(seed);
    const uint8_t kind = static_cast<uint8_t>(next % 7);
    const Planter::PieceShapeData& d = Planter::piece_shape(kind);
    const int bx = Planter::hold_box_x(1, 2, 0) * 4, by = Planter::hold_box_y(1, 2, 0) * 4;
    EXPECT_EQ(read_u32(rdram(), seed_word), next);
    // Raw: box position; boxed 0, swap allowed 1, flight 16; entry: no shape, 10 x 20.
    EXPECT_EQ(read_u32(rdram(), box + 0x1490), (uint32_t(bx) << 16) | uint32_t(by));
    EXPECT_EQ(read_u32(rdram(), box + 0x1494) >> 8, 0x000110u);
    EXPECT_EQ(read_u32(rdram(), box + 0x1498), 0u);
    EXPECT_EQ(read_u16(rdram(), box + 0x149C), 0x0A14u);
    // Flying piece 0 rests in the box at three quarters size; piece 1 is idle.
    const uint32_t f = flying(0);
    EXPECT_EQ(read_u8(rdram(), f), 1);
    EXPECT_EQ(read_u8(rdram(), f + 1), kind);
    EXPECT_EQ(read_u16(rdram(), f + 2), d.initial_rotation * 0x4000);
    EXPECT_EQ(read_s16(rdram(), f + 6), 192);
    EXPECT_EQ(pair_at(f + 10), (std::pair<int, int>{d.box_pivot_x, d.box_pivot_y}));
    EXPECT_EQ(pair_at(f + 18), (std::pair{bx, by}));
    for (uint32_t off : {4u, 8u, 14u, 16u, 22u, 24u}) EXPECT_EQ(read_s16(rdram(), f + off), 0) << off;
    EXPECT_EQ(read_u8(rdram(), f + 26), 0);
    EXPECT_EQ(read_u8(rdram(), flying(1)), 0);
    // Its glow is off, the highlight its kind's set blended half way toward the glow target.
    EXPECT_EQ(read_u8(rdram(), f + 0x518), 0);
    GuestFrame frame(h.ctx(), 16);
    for (uint32_t i = 0; i < 6; ++i) write_u16(rdram(), frame.addr(0) + 2 * i, static_cast<uint16_t>(Planter::piece_colour(kind, i)));
    h.call(colour_set_blend, frame.addr(0), 0x800D0014u, 128u);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(read_u16(rdram(), f + 0x518 + 2 + 2 * i), read_u16(rdram(), frame.addr(0) + 2 * i));
    // The destination image: on, full alpha factor, level 0 rising by 170 toward 2720, scale 192.
    const uint32_t di = f + 0x538;
    EXPECT_EQ(read_u32(rdram(), di + 0), 0x01FF0000u);
    EXPECT_EQ(read_u32(rdram(), di + 4), (170u << 16) | 2720u);
    EXPECT_EQ(read_s16(rdram(), di + 8), 192);
    EXPECT_EQ(pair_at(di + 0x10 + 14), (std::pair{bx + 128, by + 128}));
    EXPECT_EQ(read_u8(rdram(), di + 0x10), 255);

    // Two players set up from the same seed value start with the same kind.
    const uint32_t other = 0x80398000;
    write_u32(rdram(), seed_word, seed);
    h.call(hold_box_setup, other, seed_word, 10u, 20u, 2u);
    EXPECT_EQ(read_u8(rdram(), other + 1), kind);
}

TEST_F(Box, SwapFliesBothPiecesAndSpawnsTheBoxedKindWhenItArrives) {
    setup(0x5EED);
    for (int frame = 0; frame < 16; ++frame) h.call(hold_box_update, box, 1u);  // the box's copy fades in
    const uint8_t boxed_kind = read_u8(rdram(), flying(0) + 1);
    const uint8_t falling_kind = boxed_kind == 3 ? 4 : 3;
    put(falling_kind, 4, 6, 1);
    p().set_drawn_x(0x0480);
    p().set_drawn_angle(0x5000);  // the falling piece is mid-turn
    const int px = p().drawn_x(), py = p().drawn_y();
    const auto box_at = pair_at(box + 0x1490);
    block_log.clear();
    h.call(hold_box_swap, box, piece_at);

    EXPECT_EQ(p().state(), 0);
    EXPECT_EQ(read_u8(rdram(), box + 0x1494), 1);
    EXPECT_EQ(read_u8(rdram(), box + 0x1495), 0);
    // The boxed piece flies to the board's entry place in 16 frames, full size.
    const uint32_t b = flying(0), o = flying(1);
    EXPECT_EQ(read_u8(rdram(), b), 2);
    EXPECT_EQ(read_u8(rdram(), b + 26), 16);
    EXPECT_EQ(read_s16(rdram(), b + 8), (256 - 192) / 16);
    EXPECT_EQ(read_s16(rdram(), b + 0x538 + 4), -170);  // its copy at the box fades out
    // The falling piece flies from where it was drawn to the box, turning to its resting angle.
    const Planter::PieceShapeData& d = Planter::piece_shape(falling_kind);
    EXPECT_EQ(read_u8(rdram(), o), 1);
    EXPECT_EQ(read_u8(rdram(), o + 1), falling_kind);
    EXPECT_EQ(pair_at(o + 18), (std::pair{px, py}));
    EXPECT_EQ(read_u16(rdram(), o + 2), 0x5000);
    EXPECT_EQ(read_s16(rdram(), o + 4), (d.initial_rotation * 0x4000 - 0x5000) / 16);
    EXPECT_EQ(read_s16(rdram(), o + 22), (box_at.first - px) / 16);
    EXPECT_EQ(read_s16(rdram(), o + 24), (box_at.second - py) / 16);
    EXPECT_EQ(read_s16(rdram(), o + 8), (192 - 256) / 16);
    EXPECT_EQ(read_u8(rdram(), o + 0x538), 1);
    // ... and glows now that a swap is not allowed.
    EXPECT_EQ(read_u8(rdram(), o + 0x518), 1);

    // A second swap before the next piece does nothing.
    const std::vector<uint8_t> before = bytes(box, 0x14A0);
    put(falling_kind, 4, 6, 1);
    const std::vector<uint8_t> piece_now = bytes(piece_at, 0x40);
    h.call(hold_box_swap, box, piece_at);
    EXPECT_EQ(bytes(box, 0x14A0), before);
    EXPECT_EQ(bytes(piece_at, 0x40), piece_now);
    p().set_state(0);

    // Fifteen frames without a piece; the boxed kind spawns in the sixteenth.
    for (int frame = 1; frame <= 16; ++frame) {
        h.call(hold_box_update, box, 1u);
        EXPECT_EQ(p().state(), frame == 16 ? 1 : 0) << "frame " << frame;
    }
    EXPECT_EQ(p().kind(), boxed_kind);
    EXPECT_EQ(read_u8(rdram(), b), 0);
    EXPECT_EQ(read_u8(rdram(), o), 1);
    // The piece in the box stands at start + 16 steps, off the box by the remainders.
    EXPECT_EQ(read_s16(rdram(), o + 18), px + 16 * ((box_at.first - px) / 16));
    EXPECT_EQ(read_u16(rdram(), o + 2), static_cast<uint16_t>(0x5000 + 16 * ((d.initial_rotation * 0x4000 - 0x5000) / 16)));
    EXPECT_EQ(read_s16(rdram(), o + 6), 192);
    EXPECT_EQ(read_u8(rdram(), o + 26), 0);
    // The copy at the box has faded in.
    EXPECT_EQ(read_s16(rdram(), o + 0x538 + 2), 2720);

    h.call(hold_box_unlock, box);
    EXPECT_EQ(read_u8(rdram(), box + 0x1495), 1);
    EXPECT_EQ(read_u8(rdram(), o + 0x518), 0);
}

TEST_F(Box, DestinationImageFadesInAndOutAndDrawsAtItsLevel) {
    constexpr uint32_t di = 0x80394000;
    h.call(destination_image_reset, di);
    h.call(destination_image_start, di, 2u, piece::pack(0x100, 0x200), piece::pack(0x180, 0x180), 0x4000u, 160u, 16u);
    EXPECT_EQ(read_s16(rdram(), di + 4), 170);
    std::vector<int> levels;
    for (int i = 0; i < 17; ++i) {
        h.call(destination_image_step, di, 1u);
        levels.push_back(read_s16(rdram(), di + 2));
    }
    EXPECT_EQ(levels[15], 2720);
    EXPECT_EQ(levels[14], 2550);
    EXPECT_EQ(levels[16], 2720);
    EXPECT_EQ(read_s16(rdram(), di + 4), 0);
    EXPECT_EQ(read_u8(rdram(), di), 1);  // stays on at its target

    // Drawn at level >> 4 with the full factor, else factor x level >> 12; at its own block size.
    test_support::FunctionPatch patch(piece_graphic_draw, record_draw);
    h.call(destination_image_draw, di);
    write_u8(rdram(), di + 1, 128);
    h.call(destination_image_draw, di);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].graphic, di + 0x10);
    EXPECT_EQ(drawn[0].alpha, 170);
    EXPECT_EQ(drawn[1].alpha, (128 * 2720) >> 12);
    EXPECT_EQ(drawn[0].block_size, 160);
    EXPECT_EQ(drawn[0].x, 0x180);
    EXPECT_EQ(drawn[0].y, 0x280);

    // A fade out over 16 frames, in steps of 3 frames: the last step snaps to 0.
    h.call(destination_image_fade_out, di, 16u);
    EXPECT_EQ(read_s16(rdram(), di + 4), -170);
    for (int i = 0; i < 5; ++i) h.call(destination_image_step, di, 3u);
    EXPECT_EQ(read_s16(rdram(), di + 2), 2720 - 15 * 170);
    h.call(destination_image_step, di, 3u);
    EXPECT_EQ(read_s16(rdram(), di + 2), 0);
    EXPECT_EQ(read_s16(rdram(), di + 4), 0);
    // Off, it neither moves nor draws.
    h.call(destination_image_reset, di);
    drawn.clear();
    h.call(destination_image_draw, di);
    EXPECT_TRUE(drawn.empty());
}

TEST_F(Box, FlyingPieceDrawsItsPlacementAtItsScaleAndNothingWhenIdle) {
    test_support::FunctionPatch patch(piece_graphic_draw, record_draw);
    setup(0x77);
    const uint32_t f = flying(0);
    write_u16(rdram(), f + 2, 0x1234);
    write_u16(rdram(), f + 10, 0x0111);
    write_u16(rdram(), f + 12, 0x0222);
    write_u16(rdram(), f + 18, 0x0333);
    write_u16(rdram(), f + 20, 0x0444);
    h.call(hold_box_draw, box);
    ASSERT_EQ(drawn.size(), 2u);  // the copy at the box, then the piece; piece 1 is idle
    EXPECT_EQ(drawn[0].graphic, f + 0x538 + 0x10);
    EXPECT_EQ(drawn[0].alpha, 0);  // its level has not risen yet
    EXPECT_EQ(drawn[1].graphic, f + 0x20);
    EXPECT_EQ(drawn[1].angle, 0x1234);
    EXPECT_EQ(drawn[1].pivot_x, 0x111);
    EXPECT_EQ(drawn[1].pivot_y, 0x222);
    EXPECT_EQ(drawn[1].x, 0x333);
    EXPECT_EQ(drawn[1].y, 0x444);
    EXPECT_EQ(drawn[1].block_size, 192);
}

TEST_F(Box, TweenStepsStopAtTheFramesLeft) {
    constexpr uint32_t f = 0x80396000;
    h.call(flying_piece_init, f, 0u, piece::pack(100, -50), piece::pack(0, 0), 0xF000u, 256u);
    h.call(flying_piece_tween_start, f, piece::pack(117, -67), piece::pack(32, -32), 0x1000u, 200u, 16u);
    // Steps truncate toward zero: 17 / 16 = 1, -17 / 16 = -1, 2, -2, (0x1000 - 0xF000) / 16, -56 / 16.
    EXPECT_EQ(read_s16(rdram(), f + 22), 1);
    EXPECT_EQ(read_s16(rdram(), f + 24), -1);
    EXPECT_EQ(read_s16(rdram(), f + 14), 2);
    EXPECT_EQ(read_s16(rdram(), f + 16), -2);
    EXPECT_EQ(read_s16(rdram(), f + 4), (0x1000 - 0xF000) / 16);
    EXPECT_EQ(read_s16(rdram(), f + 8), -3);
    h.call(flying_piece_tween_step, f, 10u);
    EXPECT_EQ(read_u8(rdram(), f + 26), 6);
    EXPECT_EQ(read_s16(rdram(), f + 18), 110);
    h.call(flying_piece_tween_step, f, 10u);  // only the six frames left
    EXPECT_EQ(read_u8(rdram(), f + 26), 0);
    EXPECT_EQ(read_s16(rdram(), f + 18), 116);
    EXPECT_EQ(read_s16(rdram(), f + 20), -66);
    EXPECT_EQ(read_s16(rdram(), f + 6), 256 - 48);
    EXPECT_EQ(read_u16(rdram(), f + 2), static_cast<uint16_t>(0xF000 + 16 * ((0x1000 - 0xF000) / 16)));
    h.call(flying_piece_tween_step, f, 10u);
    EXPECT_EQ(read_s16(rdram(), f + 18), 116);
}

TEST_F(Box, AnUnknownStateIsFatalAndAZeroFlightTraps) {
    test_support::FunctionPatch patch(fatal_error_report, record_fatal);
    constexpr uint32_t f = 0x80396000;
    h.call(flying_piece_init, f, 0u, 0u, 0u, 0u, 256u);
    write_u8(rdram(), f, 3);
    h.call(flying_piece_update, f, 1u);
    ASSERT_EQ(fatals.size(), 1u);
    EXPECT_EQ(fatals[0], (std::array<uint32_t, 2>{0x800DD4C0, 0x800DD4D8}));

    auto stdout_to_stderr = [] { dup2(2, 1); };
    EXPECT_EXIT((stdout_to_stderr(), h.call(flying_piece_tween_start, f, 0u, 0u, 0u, 0u, 0u)),
                ::testing::ExitedWithCode(1), "Encountered break at original vram 0x80065E20");
    EXPECT_EXIT((stdout_to_stderr(), h.call(destination_image_fade_out, f + 0x538, 0u)), ::testing::ExitedWithCode(1),
                "Encountered break at original vram 0x80065720");
}

}  // namespace
