// The next-piece queue: the eight paths a layout gives, a fill from the bag,
// the slide with its truncated steps and its end, taking the head, and the
// drawing of each preview's shadow and piece halves.

#include <gtest/gtest.h>

#include <array>

#include "game/boot.hpp"
#include "game/next_queue.hpp"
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

// The offsets below give the queue's shape: eight 14-byte paths from +2, the last four of them for
// shadows from +0x3A, then four 2600-byte slots from +0x78. The head index follows directly, since
// 0x78 + 4 * 2600 = 0x2918, so a changed size moves the addresses behind it.
constexpr uint32_t q = next_queue_at;
constexpr uint32_t bag = player + 0x6690;
constexpr uint32_t layout = 0x80390000;
constexpr uint32_t seed_word = 0x80390100, other_bag = 0x80390200;
// i is the slot's fixed place in memory. It equals the position in the queue only while the head
// is 0; after one take, position 0 is slot 1.
constexpr uint32_t slot(uint32_t i) { return q + 0x78 + 2600 * i; }
constexpr uint32_t piece_path(uint32_t c) { return q + 2 + 14 * c; }
constexpr uint32_t shadow_path(uint32_t c) { return q + 0x3A + 14 * c; }

struct Point {
    int16_t x, y;
};
// Rest points, far and near alphas and scales of the layout under test.
constexpr Point P[4] = {{0x0A00, 0x0100}, {0x0B00, 0x0300}, {0x0B80, 0x0500}, {0x0C00, 0x0700}};
// The digit is the position. Position 1 has no value of its own and gets the mean of the two,
// alpha 160 and scale 164.
constexpr uint8_t A2 = 100, A0 = 220;
constexpr uint16_t S2 = 128, S0 = 200;

// What a single draw call saw. Alpha, position and pivot come from the graphic itself, but
// block_size comes from the transform that all draws share, so it has to be copied during the
// call, before the next slot sets its own size.
struct Drawn {
    uint32_t graphic;
    uint8_t alpha;
    int16_t x, y, pivot_x, pivot_y;
    uint16_t block_size;
};
std::vector<Drawn> drawn;
void record_draw(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t g = portrt::arg_u32(ctx, 0);
    drawn.push_back({g, read_u8(rdram, g), read_s16(rdram, g + 14), read_s16(rdram, g + 16), read_s16(rdram, g + 10),
                     read_s16(rdram, g + 12), read_u16(rdram, transform + 6)});
}
std::vector<std::array<uint32_t, 3>> asserts;
void record_assert(uint8_t*, portrt::RegisterContext* ctx) {
    asserts.push_back({portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2)});
}

class Queue : public Graphic {
protected:
    // Both bags start from the same seed, so other_bag predicts the kinds the queue takes from
    // bag. The seed word is written again before the second init, so it does not matter what the
    // first one left there.
    Queue() {
        write_u32(rdram(), seed_word, 0x1234567);
        h.call(piece_bag_init, bag, seed_word);
        write_u32(rdram(), seed_word, 0x1234567);
        h.call(piece_bag_init, other_bag, seed_word);
        set_layout(P);
        drawn.clear();
        asserts.clear();
    }
    // Writes the layout in the form next_queue_set_layout reads: four x, y halfword pairs, the
    // alphas of positions 2 and 0 as bytes at +16 and +17, then their scales as halfwords at +18
    // and +20.
    void set_layout(const Point (&points)[4]) {
        for (uint32_t k = 0; k < 4; ++k) {
            write_u16(rdram(), layout + 4 * k, static_cast<uint16_t>(points[k].x));
            write_u16(rdram(), layout + 4 * k + 2, static_cast<uint16_t>(points[k].y));
        }
        write_u8(rdram(), layout + 16, A2);
        write_u8(rdram(), layout + 17, A0);
        write_u16(rdram(), layout + 18, S2);
        write_u16(rdram(), layout + 20, S0);
        h.call(next_queue_set_layout, layout);
    }
    // The kinds the same bag hands out, drawn from a twin of it.
    uint8_t twin_next() { return static_cast<uint8_t>(h.call(piece_bag_next, other_bag).v0); }
    uint8_t kind_of(uint32_t s) { return read_u8(rdram(), slot(s)); }
    // Position of the slot's piece half, in units of 256 to a block, as in spawn_column * 256.
    Point at(uint32_t s) { return {read_s16(rdram(), slot(s) + 2), read_s16(rdram(), slot(s) + 4)}; }
    uint8_t head() { return read_u8(rdram(), q + 0x2918); }
    // Counts updates, not frames: the slide test takes two updates as one frame, so a whole slide
    // is frame(20).
    void frame(uint32_t updates) {
        for (uint32_t i = 0; i < updates; ++i) h.call(next_queue_update);
    }
};

// A path leads one position nearer the head, so its end equals the start of the path before it.
// Shadow alpha is 170/256 of the piece's, rounded down: 220 gives 37400 >> 8 = 146, 160 gives 106
// and 100 gives 66. The head's shadow stays in place and fades out.
TEST_F(Queue, LayoutWritesTheEightPaths) {
    // The head's piece path keeps the end it had.
    write_u16(rdram(), piece_path(0) + 4, 0xA5A5);
    // Neither planted value occurs in P, so finding both afterwards shows that the layout left the
    // head's end point alone. That point depends on the piece's kind, which is known only at the
    // fill.
    write_u16(rdram(), piece_path(0) + 6, 0xB6B6);
    set_layout(P);
    constexpr uint32_t A1 = (A0 + A2) >> 1, S1 = (S0 + S2) >> 1;
    auto sh = [](uint32_t a) { return (a * 170) >> 8; };
    const struct {
        uint32_t at;
        Point start, end;
        uint32_t start_alpha, end_alpha, start_scale, end_scale;
    } paths[] = {
        {piece_path(0), P[0], {static_cast<int16_t>(0xA5A5), static_cast<int16_t>(0xB6B6)}, A0, 255, S0, 256},
        {piece_path(1), P[1], P[0], A1, A0, S1, S0},
        {piece_path(2), P[2], P[1], A2, A1, S2, S1},
        {piece_path(3), P[3], P[2], 0, A2, S2, S2},
        {shadow_path(0), P[0], P[0], sh(A0), 0, S0, S0},
        {shadow_path(1), P[1], P[0], sh(A1), sh(A0), S1, S0},
        {shadow_path(2), P[2], P[1], sh(A2), sh(A1), S2, S1},
        {shadow_path(3), P[3], P[2], 0, sh(A2), S2, S2},
    };
    EXPECT_EQ(sh(A0), 146u);
    for (const auto& p : paths) {
        SCOPED_TRACE(::testing::Message() << std::hex << p.at);
        EXPECT_EQ(read_s16(rdram(), p.at + 0), p.start.x);
        EXPECT_EQ(read_s16(rdram(), p.at + 2), p.start.y);
        EXPECT_EQ(read_s16(rdram(), p.at + 4), p.end.x);
        EXPECT_EQ(read_s16(rdram(), p.at + 6), p.end.y);
        EXPECT_EQ(read_u8(rdram(), p.at + 8), p.start_alpha);
        EXPECT_EQ(read_u8(rdram(), p.at + 9), p.end_alpha);
        EXPECT_EQ(read_u16(rdram(), p.at + 10), p.start_scale);
        EXPECT_EQ(read_u16(rdram(), p.at + 12), p.end_scale);
    }
}

TEST_F(Queue, FillTakesFourKindsAndPutsEverySlotAtItsPathStart) {
    // Odd values in both flags tell a byte the fill left alone from one it set to 0.
    write_u8(rdram(), q + 0, 0xA5);
    write_u8(rdram(), q + 1, 0xA6);
    h.call(next_queue_fill, bag);
    EXPECT_EQ(head(), 0);
    EXPECT_EQ(read_u8(rdram(), q + 0x291A), 255);
    EXPECT_EQ(read_u32(rdram(), q + 0x291C), bag);
    EXPECT_EQ(read_u8(rdram(), q + 0), 0xA5);  // sliding and ready are the slide's
    EXPECT_EQ(read_u8(rdram(), q + 1), 0xA6);
    for (uint32_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        // One twin draw per slot: the kinds agree only if the fill draws for slot 0 first and slot
        // 3 last.
        const uint8_t kind = twin_next();
        const Planter::PieceShapeData& d = Planter::piece_shape(kind);
        EXPECT_EQ(kind_of(s), kind);
        EXPECT_EQ(read_u8(rdram(), slot(s) + 1), d.initial_rotation);
        const uint32_t g = slot(s) + 32, shadow = slot(s) + 1304;
        EXPECT_EQ(read_u8(rdram(), shadow), kind);
        EXPECT_EQ(read_u32(rdram(), g + 4), Planter::piece_shape_address(kind));
        EXPECT_EQ(read_u32(rdram(), shadow + 24 + 4), Planter::piece_shape_address(kind));
        // The graphic's rotation is a 16-bit angle with 0x4000 to the quarter turn, so rotation 3
        // would be 0xC000.
        EXPECT_EQ(read_u16(rdram(), g + 8), d.initial_rotation * 0x4000);
        EXPECT_EQ(read_u8(rdram(), g), 0);
        EXPECT_EQ(read_u8(rdram(), shadow + 24), 0);

        // Raw halfwords of the piece half: x, y, dx, dy, pivot, pivot steps, scale, step, alpha, step.
        const PreviewPath path{rdram(), piece_path(s)};
        int16_t want[12];
        want[0] = P[s].x, want[1] = P[s].y;
        want[4] = d.box_pivot_x, want[5] = d.box_pivot_y;
        // The head leaves the queue for the well, so its target is the spawn cell of its kind and
        // its pivot travels from the box pivot to the pivot of its initial rotation, the + 128
        // being half a block. The other slots keep the box pivot, hence their zero pivot steps.
        if (s == 0) {
            const int tx = d.spawn_column * 256 + Planter::piece_spawn_offset_x;
            const int ty = d.spawn_row * 256 + Planter::piece_spawn_offset_y;
            const int qx = d.pivots[d.initial_rotation][0] * 256 + 128, qy = d.pivots[d.initial_rotation][1] * 256 + 128;
            want[2] = static_cast<int16_t>((tx - P[0].x) / 20), want[3] = static_cast<int16_t>((ty - P[0].y) / 20);
            want[6] = static_cast<int16_t>((qx - d.box_pivot_x) / 20), want[7] = static_cast<int16_t>((qy - d.box_pivot_y) / 20);
        } else {
            // A slide has 20 steps and the division drops the remainder toward zero: slot 1 goes
            // from x 0x0B00 to 0x0A00, a distance of -256, at -12 a step and not -12.8.
            want[2] = static_cast<int16_t>((P[s - 1].x - P[s].x) / 20), want[3] = static_cast<int16_t>((P[s - 1].y - P[s].y) / 20);
            want[6] = 0, want[7] = 0;
        }
        want[8] = static_cast<int16_t>(path.start_scale());
        want[9] = static_cast<int16_t>((path.end_scale() - path.start_scale()) / 20);
        // Alpha carries four fraction bits so that small changes survive the division by 20. The
        // head goes from 220 to 255, that is 3520 to 4080, at 28 a step, or 1.75 units of alpha.
        want[10] = static_cast<int16_t>(path.start_alpha() << 4);
        want[11] = static_cast<int16_t>((path.end_alpha() * 16 - path.start_alpha() * 16) / 20);
        for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(read_s16(rdram(), slot(s) + 2 + 2 * i), want[i]) << "halfword " << i;

        // The shadow half: x, y, dx, dy, scale, step, alpha, step from its own path.
        const PreviewPath sp{rdram(), shadow_path(s)};
        // The shadow half has no pivot words, so its scale follows the position steps at +10,
        // where the piece half has its scale at +18. The head gets no spawn target here: its
        // shadow path starts and ends at P0, so both position steps are 0.
        const int16_t swant[8] = {sp.start_x(), sp.start_y(), static_cast<int16_t>((sp.end_x() - sp.start_x()) / 20),
                                  static_cast<int16_t>((sp.end_y() - sp.start_y()) / 20), static_cast<int16_t>(sp.start_scale()),
                                  static_cast<int16_t>((sp.end_scale() - sp.start_scale()) / 20),
                                  static_cast<int16_t>(sp.start_alpha() << 4),
                                  static_cast<int16_t>((sp.end_alpha() * 16 - sp.start_alpha() * 16) / 20)};
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(read_s16(rdram(), shadow + 2 + 2 * i), swant[i]) << "shadow halfword " << i;
    }
    // At rest the last place is transparent, its shadow too.
    EXPECT_EQ(read_s16(rdram(), slot(3) + 22), 0);
    EXPECT_EQ(read_s16(rdram(), slot(3) + 1304 + 14), 0);
}

TEST_F(Queue, SlideRunTwoStepsAFrameEndsOnTheTenthFrame) {
    h.call(next_queue_fill, bag);
    std::array<Point, 4> start{};
    std::array<int16_t, 4> dx{}, dy{};
    // The steps are read before the slide so that the end can be worked out from them. Comparing
    // with the path ends would fail, because 20 truncated steps can stop short.
    for (uint32_t s = 0; s < 4; ++s) {
        start[s] = at(s);
        dx[s] = read_s16(rdram(), slot(s) + 6);
        dy[s] = read_s16(rdram(), slot(s) + 8);
    }
    frame(2);  // at rest nothing moves
    EXPECT_EQ(at(1).x, start[1].x);
    h.call(next_queue_slide_start);
    EXPECT_EQ(read_u8(rdram(), q), 1);
    // Twenty steps at two updates a frame last ten frames. Sliding must drop to 0 and ready rise
    // to 1 in the same tenth frame, not one after the other.
    EXPECT_EQ(read_u8(rdram(), q + 0x2919), 20);
    for (int f = 1; f <= 10; ++f) {
        frame(2);
        EXPECT_EQ(read_u8(rdram(), q + 1), f == 10 ? 1 : 0) << "frame " << f;
        EXPECT_EQ(read_u8(rdram(), q), f == 10 ? 0 : 1) << "frame " << f;
    }
    for (uint32_t s = 0; s < 4; ++s) {
        EXPECT_EQ(at(s).x, static_cast<int16_t>(start[s].x + 20 * dx[s]));
        EXPECT_EQ(at(s).y, static_cast<int16_t>(start[s].y + 20 * dy[s]));
    }
    // The head's shadow stays at P0 and has faded to nothing... up to the truncated step.
    EXPECT_EQ(read_s16(rdram(), slot(0) + 1304 + 2), P[0].x);
    // The shadow starts at 146 << 4 = 2336 and its step is -2336 / 20 = -116. Twenty steps take
    // off 2320 and leave 16, which is an alpha of 1 and not 0.
    const int16_t a0s = static_cast<int16_t>(((A0 * 170) >> 8) << 4);
    EXPECT_EQ(read_s16(rdram(), slot(0) + 1304 + 14), static_cast<int16_t>(a0s + 20 * ((0 - a0s) / 20)));
    frame(1);  // the slide is over
    EXPECT_EQ(at(1).x, static_cast<int16_t>(start[1].x + 20 * dx[1]));
}

TEST_F(Queue, TruncatedStepsMissTheEndUntilThePlacementPutsThemBack) {
    // Slot 1 has to go from (0, 0) to (19, -25). The x distance is below one unit a step, so x
    // never moves, and y loses 5 of its 25.
    const Point uneven[4] = {{19, -25}, {0, 0}, {0x0B80, 0x0500}, {0x0C00, 0x0700}};
    set_layout(uneven);
    h.call(next_queue_fill, bag);
    EXPECT_EQ(read_s16(rdram(), slot(1) + 6), 0);   // 19 / 20
    EXPECT_EQ(read_s16(rdram(), slot(1) + 8), -1);  // -25 / 20
    h.call(next_queue_slide_start);
    frame(20);
    EXPECT_EQ(at(1).x, 0);
    EXPECT_EQ(at(1).y, -20);
    // Placement puts a slot at the start of the path for its present position. No take has moved
    // the head, so slot 1 is still position 1 and returns to (0, 0) instead of going on to (19,
    // -25).
    h.call(next_queue_place, q);
    EXPECT_EQ(at(1).x, 0);
    EXPECT_EQ(at(1).y, 0);
}

TEST_F(Queue, TakeHandsOutTheHeadAndShowsTheNewKindLast) {
    h.call(next_queue_fill, bag);
    uint8_t kinds[5];
    // The fill uses four kinds and the take draws the fifth, so kinds[4] has to turn up in the
    // slot that was just emptied.
    for (uint8_t& k : kinds) k = twin_next();
    h.call(next_queue_slide_start);
    frame(20);
    EXPECT_EQ(h.call(next_queue_take).v0, kinds[0]);
    // The ring turns by moving the head, not by copying slots: slot 1 becomes position 0, and slot
    // 0, refilled, becomes position 3.
    EXPECT_EQ(head(), 1);
    EXPECT_EQ(kind_of(0), kinds[4]);
    EXPECT_EQ(read_u8(rdram(), q + 1), 1);  // take leaves ready as it was
    // Former position 1 stands at P0; the refilled slot is position 3, transparent.
    EXPECT_EQ(at(1).x, P[0].x);
    EXPECT_EQ(at(1).y, P[0].y);
    EXPECT_EQ(at(0).x, P[3].x);
    EXPECT_EQ(read_s16(rdram(), slot(0) + 22), 0);
    // The next slide's first step clears ready.
    h.call(next_queue_slide_start);
    frame(1);
    EXPECT_EQ(read_u8(rdram(), q + 1), 0);
}

TEST_F(Queue, DrawShowsShadowThenPieceOfEverySlotAndLeavesFullSizeAndAlpha) {
    test_support::FunctionPatch patch(piece_graphic_draw, record_draw);
    h.call(next_queue_fill, bag);
    for (uint32_t queue_alpha : {255u, 128u}) {
        SCOPED_TRACE(queue_alpha);
        write_u8(rdram(), q + 0x291A, static_cast<uint8_t>(queue_alpha));
        drawn.clear();
        block_log.clear();
        h.call(next_queue_draw);
        // Shadow and piece for each of four slots. The indices up to drawn[7] rely on this count,
        // so a wrong one has to end the test here.
        ASSERT_EQ(drawn.size(), 8u);
        for (uint32_t s = 0; s < 4; ++s) {
            SCOPED_TRACE(s);
            const Drawn& shadow = drawn[2 * s];
            const Drawn& piece = drawn[2 * s + 1];
            const int16_t sa = read_s16(rdram(), slot(s) + 1304 + 14), pa = read_s16(rdram(), slot(s) + 22);
            auto alpha = [&](int16_t a) {
                // The shift by 12 drops the four fraction bits and divides by 256, so a stored
                // 3520 gives 110 at queue alpha 128. 255 is a case of its own: the product would
                // give 219, not the full 220.
                return static_cast<uint8_t>(queue_alpha == 255 ? a >> 4 : (static_cast<int32_t>(queue_alpha) * a) >> 12);
            };
            EXPECT_EQ(shadow.graphic, slot(s) + 1304 + 24);
            // The shadow is drawn half a block, 128 units, away from its stored position on both
            // axes; the piece is drawn exactly at its own.
            EXPECT_EQ(shadow.x, read_s16(rdram(), slot(s) + 1304 + 2) + 128);
            EXPECT_EQ(shadow.y, read_s16(rdram(), slot(s) + 1304 + 4) + 128);
            EXPECT_EQ(shadow.alpha, alpha(sa));
            EXPECT_EQ(shadow.block_size, read_u16(rdram(), slot(s) + 1304 + 10));
            EXPECT_EQ(piece.graphic, slot(s) + 32);
            EXPECT_EQ(piece.x, at(s).x);
            EXPECT_EQ(piece.y, at(s).y);
            EXPECT_EQ(piece.pivot_x, read_s16(rdram(), slot(s) + 10));
            EXPECT_EQ(piece.pivot_y, read_s16(rdram(), slot(s) + 12));
            EXPECT_EQ(piece.alpha, alpha(pa));
            EXPECT_EQ(piece.block_size, read_u16(rdram(), slot(s) + 18));
        }
        EXPECT_EQ(drawn[1].alpha, queue_alpha == 255 ? A0 : (queue_alpha * (A0 << 4)) >> 12);
        EXPECT_EQ(drawn[7].alpha, 0);  // position 3 at rest
        ASSERT_GE(block_log.size(), 2u);
        const BlockCall& size = block_log[block_log.size() - 2];
        const BlockCall& alpha = block_log.back();
        // Block size and alpha outlive the queue's drawing, so its last two calls must restore 256
        // and 255. Without them the next blocks drawn would inherit the last slot's values, here
        // an alpha of 0.
        EXPECT_EQ(size.vram, bc::block_transform_set_size);
        EXPECT_EQ(size.a0, 256u);
        EXPECT_EQ(alpha.vram, bc::block_set_alpha);
        EXPECT_EQ(alpha.a0, 255u);
    }
}

TEST_F(Queue, APositionOutsideTheRingIsAnAssertion) {
    test_support::FunctionPatch patch(assert_report, record_assert);
    h.call(next_queue_fill, bag);
    // One word covers both the x and y halfwords. Slot 2 stands at P2 while the paths passed below
    // are those of position 1, so a call that went on after its report would change this word.
    const uint32_t before = read_u32(rdram(), slot(2) + 2);
    // Positions run from 0 to 3, so 4 is the first one outside. The recorder returns normally,
    // which lets the test look at the slot afterwards.
    h.call(preview_start_path, slot(2), piece_path(1), shadow_path(1), 4u);
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_EQ(asserts[0], (std::array<uint32_t, 3>{0x800DD580, 0x800DD588, 231}));
    EXPECT_EQ(read_u32(rdram(), slot(2) + 2), before);
}

}  // namespace
