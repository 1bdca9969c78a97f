// Piece spawn, the landing shadow and drawing: the record a spawn fills, what
// the graphic and glow neighbours are handed, when the shadow is rebuilt and
// where it lands, the hints, and the draw order with the shadow's alpha.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

#include "game/cpu_plan.hpp"
#include "game/piece_colours.hpp"
#include "game/piece_graphic.hpp"
#include "piece_fixture.hpp"

namespace {

using namespace game;
using namespace piece_test;
// The neighbours by guest address: the hints (stand-ins) and the graphic and
// glow routines, which names them in the log.
namespace pc {
inline constexpr uint32_t hint_square_completion = 0x8003DDA8, hint_tight_rotation = 0x8003DBC0;
inline constexpr uint32_t piece_graphic_init = 0x800653E4, piece_graphic_step = 0x80064F54;
inline constexpr uint32_t piece_graphic_draw = 0x80064FB0, piece_graphic_fits = 0x800651C8;
inline constexpr uint32_t piece_graphic_any_block_above = 0x80065154;
inline constexpr uint32_t piece_glow_init = 0x8006553C, piece_glow_step = 0x800655C4;
inline constexpr uint32_t piece_glow_on = 0x80065620, piece_glow_off = 0x8006567C;
inline constexpr uint32_t piece_glow_set_highlight = 0x800656CC;
}  // namespace pc
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;

// One logged call. The first four arguments come from registers a0 to a3, and s4 and s5 are the
// fifth and sixth, which the caller leaves on its stack.
struct Call {
    uint32_t vram, a0, a1, a2, a3, s4, s5;
};
// The log and the answers are globals because a patch is a plain function with no room for
// captured state. They outlive a test, so the fixture's constructor empties them.
std::vector<Call> calls;
std::map<uint32_t, std::function<uint32_t(uint8_t*, const Call&)>> answers;  // by routine; 0 when absent

// Each address makes its own instance, which is how a shared body knows which routine it replaces.
// The call is logged first, then the placement is written if this is the graphic's set-up, and
// only then is the answer worked out, so an answer may read that placement from memory.
template <uint32_t Vram>
void fake(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // Under the MIPS calling convention the caller reserves 16 bytes for the four register
    // arguments, so the fifth argument is at sp + 0x10 and the sixth at sp + 0x14.
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[portrt::reg::sp]);
    const Call c{Vram, portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2),
                 portrt::arg_u32(ctx, 3), read_u32(rdram, sp + 0x10), read_u32(rdram, sp + 0x14)};
    calls.push_back(c);
    // The graphic keeps its placement; the piece control reads it.
    if constexpr (Vram == pc::piece_graphic_init) {
        // Position and pivot arrive packed, x in the upper half and y in the lower. They are
        // stored as separate halfwords, pivot at 0x0A and 0x0C and position at 0x0E and 0x10,
        // which is why the tests below read the drawn y at offset 16.
        const uint32_t g = c.a0;
        portrt::write_u8(rdram, g + 0x00, static_cast<uint8_t>(c.s5));
        portrt::write_u32(rdram, g + 0x04, c.a1);
        portrt::write_u16(rdram, g + 0x08, static_cast<uint16_t>(c.s4));
        portrt::write_u16(rdram, g + 0x0A, static_cast<uint16_t>(c.a3 >> 16));
        portrt::write_u16(rdram, g + 0x0C, static_cast<uint16_t>(c.a3));
        portrt::write_u16(rdram, g + 0x0E, static_cast<uint16_t>(c.a2 >> 16));
        portrt::write_u16(rdram, g + 0x10, static_cast<uint16_t>(c.a2));
    }
    // A routine with no answer returns 0, so by default no place fits, no block is above the well
    // and neither hint applies. Tests that need something else must set an answer before the call.
    auto a = answers.find(Vram);
    portrt::set_result(ctx, a == answers.end() ? 0 : a->second(rdram, c));
}

constexpr uint32_t set_size_vram = 0x80070D00;  // block_transform_set_size, called directly

// A graphic is 24 bytes of header and four sprites of 312, 0x4F8 in all, so each glow starts where
// its graphic ends: 0x20 + 0x4F8 = 0x518 and 0x548 + 0x4F8 = 0xA40. The shadow's glow takes 0x20
// bytes from ghost + 0x500, and the shadow's own later fields follow from ghost + 0x520.
constexpr uint32_t graphic = piece_at + 0x20, glow = piece_at + 0x518, ghost = piece_at + 0x540;
constexpr uint32_t ghost_graphic = piece_at + 0x548, ghost_glow = piece_at + 0xA40;

// Replaces every graphic, glow and hint routine the piece code calls here with a logging fake, so
// a test sees which neighbour was called, in what order and with what arguments, while the spawn,
// shadow and draw code itself runs for real.
class PieceSpawn : public Piece {
protected:
    PieceSpawn() {
        patches.add(piece_graphic_init, fake<pc::piece_graphic_init>);
        patches.add(piece_graphic_step, fake<pc::piece_graphic_step>);
        patches.add(piece_graphic_draw, fake<pc::piece_graphic_draw>);
        patches.add(piece_graphic_fits, fake<pc::piece_graphic_fits>);
        patches.add(piece_graphic_any_block_above, fake<pc::piece_graphic_any_block_above>);
        patches.add(piece_glow_init, fake<pc::piece_glow_init>);
        patches.add(piece_glow_step, fake<pc::piece_glow_step>);
        patches.add(piece_glow_on, fake<pc::piece_glow_on>);
        patches.add(piece_glow_off, fake<pc::piece_glow_off>);
        patches.add(piece_glow_set_highlight, fake<pc::piece_glow_set_highlight>);
        patches.add(hint_square_completion, fake<pc::hint_square_completion>);
        patches.add(hint_tight_rotation, fake<pc::hint_tight_rotation>);
        patches.add(block_transform_set_size, fake<set_size_vram>);
        calls.clear();
        answers.clear();
    }
    std::vector<Call> of(uint32_t vram) {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.vram == vram) out.push_back(c);
        return out;
    }
    std::vector<uint32_t> order() {
        std::vector<uint32_t> out;
        for (const Call& c : calls) out.push_back(c.vram);
        return out;
    }
};

uint32_t pack(int x, int y) { return piece::pack(x, y); }

TEST_F(PieceSpawn, SpawnFillsTheRecordAndStartsGraphicAndShadowOnTarget) {
    for (uint8_t kind = 0; kind < 7; ++kind) {
        SCOPED_TRACE(int(kind));
        const Planter::PieceShapeData& s = Planter::piece_shape(kind);
        const uint8_t r = s.initial_rotation;
        // The fill pattern makes bytes that the spawn must leave alone visible, such as bytes 5
        // and 11. The normal speed is set after the fill because the spawn reads it from the
        // record and copies it to the fall speed.
        for (uint32_t off = 0; off < 0x20; off += 4) portrt::write_u32(rdram(), piece_at + off, 0xA5A5A5A5);
        p().set_normal_speed(77);
        p().set_ghost_enabled(1);
        calls.clear();
        h.call(piece_spawn, uint32_t{kind});
        // Positions hold 256 units to a cell, so the column and row kept in the record are x >> 8
        // and y >> 8, while the graphic gets the full values with the spawn offset included.
        const int x = s.spawn_column * 256 + Planter::piece_spawn_offset_x;
        const int y = s.spawn_row * 256 + Planter::piece_spawn_offset_y;
        // Raw words at the record's offsets: state 1, result 0, requests 0, reaches 0;
        // lock delay 20, byte 5 untouched, fall speed 77; normal speed, rotation, byte 11;
        // turn step 0, turn count 0, pivot column; pivot row, column, row, kind; alpha.
        EXPECT_EQ(read_u32(rdram(), piece_at + 0x00), 0x01000000u);
        EXPECT_EQ(read_u32(rdram(), piece_at + 0x04), 0x14A5004Du);
        EXPECT_EQ(read_u32(rdram(), piece_at + 0x08), (77u << 16) | (uint32_t{r} << 8) | 0xA5u);
        EXPECT_EQ(read_u32(rdram(), piece_at + 0x0C), uint32_t{static_cast<uint8_t>(s.pivots[r][0])});
        EXPECT_EQ(read_u32(rdram(), piece_at + 0x10),
                  (uint32_t{static_cast<uint8_t>(s.pivots[r][1])} << 24) | (uint32_t{static_cast<uint8_t>(x >> 8)} << 16) |
                      (uint32_t{static_cast<uint8_t>(y >> 8)} << 8) | kind);
        EXPECT_EQ(read_u8(rdram(), piece_at + 0x14), 255);

        const uint32_t shape = Planter::piece_shape_address(kind);
        // The added 128 puts the pivot in the middle of its cell: pivot column 1 becomes 1 * 256 +
        // 128 = 384.
        const uint32_t pivot = pack(s.pivots[r][0] * 256 + 128, s.pivots[r][1] * 256 + 128);
        const std::vector<Call> inits = of(pc::piece_graphic_init);
        ASSERT_EQ(inits.size(), 2u);
        EXPECT_EQ(inits[0].a0, graphic);
        EXPECT_EQ(inits[0].a1, shape);
        EXPECT_EQ(inits[0].a2, pack(x, y));
        EXPECT_EQ(inits[0].a3, pivot);
        // A quarter turn is 0x4000, so rotation 3 is 0xC000. Only the low half of the stack word
        // is compared, since the angle is a halfword; the alpha below is likewise compared as a
        // byte.
        EXPECT_EQ(inits[0].s4 & 0xFFFF, r * 0x4000u);
        EXPECT_EQ(inits[0].s5 & 0xFF, 255u);
        // The shadow: the piece's drawn x, whole rows, the drawn pivot x.
        EXPECT_EQ(inits[1].a0, ghost_graphic);
        EXPECT_EQ(inits[1].a1, shape);
        // Dropping the fraction of y lines the shadow up with the rows. The logged argument is the
        // value handed over at set-up, so it does not show how far the shadow is lowered
        // afterwards.
        EXPECT_EQ(inits[1].a2, pack(x, (y >> 8) * 256));
        EXPECT_EQ(inits[1].a3, pivot);
        EXPECT_EQ(inits[1].s4 & 0xFFFF, r * 0x4000u);
        EXPECT_EQ(read_u32(rdram(), graphic + 4), shape);
        EXPECT_EQ(read_u32(rdram(), ghost + 0x520), shape);
        EXPECT_EQ(read_u8(rdram(), ghost), 1);
        EXPECT_EQ(read_u8(rdram(), ghost + 0x52A), 1);
        const std::vector<Call> glows = of(pc::piece_glow_init);
        ASSERT_EQ(glows.size(), 2u);
        EXPECT_EQ(glows[0].a0, glow);
        EXPECT_EQ(glows[0].a1, graphic);
        EXPECT_EQ(glows[1].a0, ghost_glow);
        EXPECT_EQ(glows[1].a1, ghost_graphic);
    }
}

TEST_F(PieceSpawn, SpawnPointPivotAndAngleOfEveryKind) {
    constexpr uint32_t out = 0x80310000;
    for (uint32_t kind = 0; kind < 7; ++kind) {
        const Planter::PieceShapeData& s = Planter::piece_shape(kind);
        const uint8_t r = s.initial_rotation;
        // The two packed results are written through the pointer passed first, and the same
        // pointer must come back in v0. The angle and rotation are returned directly in v0.
        EXPECT_EQ(h.call(piece_spawn_position, out, kind).v0, out);
        EXPECT_EQ(read_u32(rdram(), out), pack(s.spawn_column * 256 + Planter::piece_spawn_offset_x,
                                               s.spawn_row * 256 + Planter::piece_spawn_offset_y))
            << kind;
        EXPECT_EQ(h.call(piece_spawn_pivot, out, kind).v0, out);
        EXPECT_EQ(read_u32(rdram(), out), pack(s.pivots[r][0] * 256 + 128, s.pivots[r][1] * 256 + 128)) << kind;
        EXPECT_EQ(h.call(piece_spawn_angle, kind).v0, r * 0x4000u) << kind;
        EXPECT_EQ(h.call(piece_spawn_rotation, kind).v0, r) << kind;
    }
}

std::vector<uint16_t> highlight;
TEST_F(PieceSpawn, GlowHighlightIsTheKindsSetBlendedTowardTheSpawnSet) {
    // The six halfwords are copied while the call is running, so the test sees what the glow was
    // handed even if that memory is reused later.
    answers[pc::piece_glow_set_highlight] = [](uint8_t* rdram, const Call& c) {
        for (uint32_t i = 0; i < 6; ++i) highlight.push_back(read_u16(rdram, c.a1 + 2 * i));
        return 0u;
    };
    constexpr uint8_t kind = 3;
    highlight.clear();
    h.call(piece_spawn, uint32_t{kind});
    ASSERT_EQ(of(pc::piece_glow_set_highlight).size(), 1u);
    EXPECT_EQ(of(pc::piece_glow_set_highlight)[0].a0, glow);
    ASSERT_EQ(highlight.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        const int c = Planter::piece_colour(kind, i), t = Planter::piece_named_colour(5, i);  // 0x800D0014
        // Moves each component 192/255 of the way to the spawn set, with the division truncating
        // toward zero. From 0 toward 255 this gives 192; from 100 toward 0, -19200 / 255 is -75,
        // which gives 25.
        EXPECT_EQ(highlight[i], c + (t - c) * 192 / 255) << i;
        // The kind's own set is left as it was.
        EXPECT_EQ(read_u16(rdram(), Planter::piece_colours_address(kind) + 2 * i), c);
    }
}

TEST_F(PieceSpawn, HintsAskedAtTheShadowsLandingPlaceLightTheShadowsGlow) {
    // The shadow lands with its pivot in row 17.
    answers[pc::piece_graphic_fits] = [](uint8_t* rdram, const Call& c) {
        return portrt::read_s16(rdram, c.a0 + 16) <= 17 * 256 ? 1u : 0u;
    };
    const struct {
        uint32_t square, tight;
        // The second hint is asked only when the first says no, and either one is enough to light
        // the glow. With square 1 the tight rotation is therefore not asked at all.
        bool tight_asked, glow;
    } cases[] = {{0, 0, true, false}, {1, 0, false, true}, {0, 1, true, true}};
    for (const auto& c : cases) {
        answers[pc::hint_square_completion] = [&](uint8_t*, const Call&) { return c.square; };
        answers[pc::hint_tight_rotation] = [&](uint8_t*, const Call&) { return c.tight; };
        calls.clear();
        h.call(piece_spawn, 6u);  // spawns turned twice
        const std::vector<Call> asked = of(pc::hint_square_completion);
        ASSERT_EQ(asked.size(), 1u);
        // The hint gets the column, the landing row and the rotation, here 4, 17 and 2.
        EXPECT_EQ(asked[0].a0, 4u);
        EXPECT_EQ(asked[0].a1, 17u);
        EXPECT_EQ(asked[0].a2, 2u);
        EXPECT_EQ(of(pc::hint_tight_rotation).size(), c.tight_asked ? 1u : 0u);
        const std::vector<Call> on = of(pc::piece_glow_on);
        EXPECT_EQ(on.size(), c.glow ? 1u : 0u);
        if (!on.empty()) {
            EXPECT_EQ(on[0].a0, ghost_glow);
        }
        EXPECT_TRUE(of(pc::piece_glow_off).empty());  // the spawn never switches it off
    }
}

TEST_F(PieceSpawn, FirstUpdateNeitherTurnsTheGraphicNorMovesItsPivot) {
    for (uint8_t kind = 0; kind < 7; ++kind) {
        // The spawn must leave the drawn angle and pivot equal to those of the rotation it stores.
        // If they differed, the step below would start closing the gap and the piece would appear
        // to turn or shift on its first frame.
        h.call(piece_spawn, uint32_t{kind});
        const uint16_t angle = p().drawn_angle();
        const int16_t px = p().drawn_pivot_x(), py = p().drawn_pivot_y();
        EXPECT_EQ(angle, p().rotation() * 0x4000) << int(kind);
        EXPECT_EQ(px, p().pivot_column() * 256 + 128) << int(kind);
        EXPECT_EQ(py, p().pivot_row() * 256 + 128) << int(kind);
        step();
        EXPECT_EQ(p().drawn_angle(), angle) << int(kind);
        EXPECT_EQ(p().drawn_pivot_x(), px) << int(kind);
        EXPECT_EQ(p().drawn_pivot_y(), py) << int(kind);
    }
}

TEST_F(PieceSpawn, ShadowIsRebuiltOnlyWhenAnglePivotXOrDrawnXChange) {
    h.call(ghost_piece_init, ghost, Planter::piece_shape_address(2), 1u);
    // The remembered values start at 0xFFFF, which none of the placements below uses, so the first
    // placement counts as a change and builds the graphic.
    EXPECT_EQ(read_u16(rdram(), ghost + 0x524), 0xFFFF);
    EXPECT_EQ(read_u16(rdram(), ghost + 0x526), 0xFFFF);
    EXPECT_EQ(read_u16(rdram(), ghost + 0x528), 0xFFFF);
    // The order of the cases matters, since each placement is compared with what the earlier ones
    // left behind. The drawn x goes from 1024 to 960 and stays there, so the next two cases change
    // only the pivot x and then only the angle. The changed flag also serves as the expected
    // number of set-up calls.
    const struct {
        const char* what;
        int x, y, pivot_x, pivot_y;
        uint16_t angle;
        uint8_t changed;
    } cases[] = {
        {"first placement", 1024, 0, 384, 384, 0, 1},   {"same again", 1024, 0, 384, 384, 0, 0},
        {"only the row", 1024, 2560, 384, 384, 0, 0},   {"only the pivot y", 1024, 0, 384, 640, 0, 0},
        {"drawn x", 960, 0, 384, 384, 0, 1},            {"pivot x", 960, 0, 320, 384, 0, 1},
        {"angle", 960, 0, 320, 384, 0x4000, 1},
    };
    for (const auto& c : cases) {
        calls.clear();
        h.call(ghost_piece_place, ghost, pack(c.x, c.y), pack(c.pivot_x, c.pivot_y), uint32_t{c.angle});
        EXPECT_EQ(read_u8(rdram(), ghost + 0x52A), c.changed) << c.what;
        ASSERT_EQ(of(pc::piece_graphic_init).size(), c.changed) << c.what;
        ASSERT_EQ(of(pc::piece_glow_init).size(), c.changed) << c.what;
        if (c.changed) {
            EXPECT_EQ(of(pc::piece_graphic_init)[0].a0, ghost_graphic);
            EXPECT_EQ(of(pc::piece_graphic_init)[0].a1, Planter::piece_shape_address(2));
            EXPECT_EQ(of(pc::piece_glow_init)[0].a0, ghost_glow);
            EXPECT_EQ(of(pc::piece_glow_init)[0].a1, ghost_graphic);
        }
    }
}

TEST_F(PieceSpawn, ShadowDropsByWholeCellsToTheLastPlaceThatFits) {
    // Starting from y = 512, each try adds 256 and the first one that fails is taken back. With a
    // limit of 2560, the try at 2816 fails and the shadow rests at 2560. With 767, the first try
    // at 768 already fails, and with -1000 nothing fits, so in both cases it stays at 512.
    const struct {
        int limit, want;
    } cases[] = {{10 * 256, 10 * 256}, {-1000, 2 * 256}, {2 * 256 + 255, 2 * 256}};
    for (const auto& c : cases) {
        answers[pc::piece_graphic_fits] = [&](uint8_t* rdram, const Call& call) {
            EXPECT_EQ(call.a0, ghost_graphic);
            return portrt::read_s16(rdram, call.a0 + 16) <= c.limit ? 1u : 0u;
        };
        portrt::write_u16(rdram(), ghost_graphic + 16, 2 * 256);
        h.call(ghost_piece_drop, ghost);
        EXPECT_EQ(portrt::read_s16(rdram(), ghost_graphic + 16), c.want) << c.limit;
    }
}

TEST_F(PieceSpawn, ASideStepRebuildsTheShadowEachSlideStepAndAFallDoesNot) {
    h.call(piece_spawn, 2u);
    p().set_requests(piece::request_right);
    // The drawn x takes four steps to slide across one column, and each of them rebuilds the
    // shadow and asks the hints again. The last two steps leave the drawn x alone, so nothing is
    // rebuilt. With the default answers of 0, each rebuild switches the shadow's glow off as well
    // as the piece's own.
    const struct {
        uint8_t changed;
        std::size_t hints;
    } want[] = {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {0, 0}};
    for (const auto& w : want) {
        calls.clear();
        step();
        EXPECT_EQ(read_u8(rdram(), ghost + 0x52A), w.changed);
        EXPECT_EQ(of(pc::hint_square_completion).size(), w.hints);
        // The shadow's glow is switched only with a rebuild; the piece's own every step.
        EXPECT_EQ(of(pc::piece_glow_off).size(), w.hints + 1);
    }
    // The request was set once, so it moves the piece a single column although six steps have run.
    EXPECT_EQ(p().column(), 5);
}

TEST_F(PieceSpawn, PieceGlowsWhileItsShadowHasABlockAboveTheWell) {
    h.call(piece_spawn, 2u);
    // Going from 1 to 0 and back to 1 shows that the glow follows each answer and does not latch.
    // The drawn x, pivot and angle are unchanged since the spawn, so the shadow is not rebuilt and
    // the one glow call logged per update is the piece's own.
    for (const uint32_t above : {1u, 0u, 1u}) {
        answers[pc::piece_graphic_any_block_above] = [&](uint8_t*, const Call& c) {
            EXPECT_EQ(c.a0, ghost_graphic);
            EXPECT_EQ(c.a1, 0u);
            return above;
        };
        calls.clear();
        h.call(piece_update_ghost, piece_at, 1u);
        const std::vector<Call> on = of(pc::piece_glow_on), off = of(pc::piece_glow_off);
        ASSERT_EQ((above ? on : off).size(), 1u);
        EXPECT_EQ((above ? on : off)[0].a0, glow);
        EXPECT_TRUE((above ? off : on).empty());
    }
}

TEST_F(PieceSpawn, ShadowStepsItsGlowOnceAndItsBlocksPerFrame) {
    h.call(ghost_piece_step, ghost, 3u);
    EXPECT_EQ(order(), (std::vector<uint32_t>{pc::piece_glow_step, pc::piece_graphic_step, pc::piece_graphic_step,
                                              pc::piece_graphic_step}));
    EXPECT_EQ(calls[0].a0, ghost_glow);
    for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i].a0, ghost_graphic);
}

// A glow step that uses a1 for its own calls, as a lit glow's does.
void glow_step_using_a1(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // The frame count reaches ghost_piece_step in a1, a register that any callee may overwrite.
    // The count has to be kept elsewhere before the glow step is called, or the number of graphic
    // steps would come from this leftover value.
    fake<pc::piece_glow_step>(rdram, ctx);
    ctx->gpr[portrt::reg::a1] = 0x75D2A3D4;
}

TEST_F(PieceSpawn, ShadowStepsItsFramesWhateverTheGlowStepLeavesInA1) {
    // Takes over from the plain fake that the fixture's constructor set for the same routine.
    patches.add(piece_glow_step, glow_step_using_a1);
    h.call(ghost_piece_step, ghost, 2u);
    EXPECT_EQ(order(), (std::vector<uint32_t>{pc::piece_glow_step, pc::piece_graphic_step, pc::piece_graphic_step}));
}

TEST_F(PieceSpawn, DrawShowsTheShadowFirstAtThreeEighthsOfTheAlpha) {
    using V = std::vector<uint32_t>;
    const struct {
        const char* what;
        uint8_t state, enabled, alpha;
        uint32_t fits;
        V drawn;  // a0 of each graphic draw
        // The shadow's alpha is alpha * 3 / 8 rounded down: 255 gives 95 and 128 gives 48. It is
        // written even when the shadow is off or does not fit, and only the draw is skipped. In
        // states other than 1 nothing is written, so it keeps the 0 set before the call.
        uint8_t shadow_alpha;
    } cases[] = {
        {"shadow and piece", 1, 1, 255, 1, {ghost_graphic, graphic}, 95},
        {"half alpha", 1, 1, 128, 1, {ghost_graphic, graphic}, 48},
        {"shadow off", 1, 0, 255, 1, {graphic}, 95},
        {"shadow does not fit", 1, 1, 255, 0, {graphic}, 95},
        {"no piece", 0, 1, 255, 1, {}, 0},
        {"locked out", 2, 1, 255, 1, {}, 0},
    };
    for (const auto& c : cases) {
        answers[pc::piece_graphic_fits] = [&](uint8_t*, const Call&) { return c.fits; };
        p().set_state(c.state);
        p().set_alpha(c.alpha);
        portrt::write_u8(rdram(), ghost, c.enabled);
        // Both alpha bytes are cleared first, so a value left by the previous case cannot pass for
        // one written by this draw.
        portrt::write_u8(rdram(), ghost_graphic, 0);
        portrt::write_u8(rdram(), graphic, 0);
        calls.clear();
        h.call(piece_draw, piece_at);
        V drawn;
        for (const Call& k : of(pc::piece_graphic_draw)) drawn.push_back(k.a0);
        EXPECT_EQ(drawn, c.drawn) << c.what;
        EXPECT_EQ(read_u8(rdram(), ghost_graphic), c.shadow_alpha) << c.what;
        EXPECT_EQ(read_u8(rdram(), graphic), c.state == 1 ? c.alpha : 0) << c.what;
        if (c.state == 1) {
            ASSERT_FALSE(calls.empty());
            // The block size must be set to 256, a whole block, before either graphic is drawn,
            // because the block transform is shared and scales the offsets of every block drawn
            // through it.
            EXPECT_EQ(calls[0].vram, set_size_vram) << c.what;
            EXPECT_EQ(calls[0].a0, 256u) << c.what;
        } else {
            EXPECT_TRUE(calls.empty()) << c.what;
        }
    }
}

}  // namespace
