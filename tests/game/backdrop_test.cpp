// The rotating backdrop: what create builds, the trail and its START
// toggle, the breathing value's bounds and a heap that repeated creates keep.

#include <gtest/gtest.h>

#include <bit>

#include "engine_fixture.hpp"
#include "game/backdrop.hpp"
#include "game/billboard.hpp"
#include "game/frame.hpp"
#include "game/input_ring.hpp"
#include "game/session.hpp"
#include "support/function_patch.hpp"

using namespace game;
using engine_test::Commands;
using engine_test::read_commands;
using portrt::read_f32;
using portrt::read_u32;
using portrt::write_f32;
using portrt::write_u32;

namespace {

// File scope because the patch takes a plain function, which has no fixture to count in; SetUp
// sets it back to 0 so that each test reads only its own waits.
int waits = 0;
void count_wait(uint8_t*, portrt::RegisterContext*) { ++waits; }

class Backdrop : public engine_test::Engine {
protected:
    static constexpr uint32_t pad = 0x80570000;
    // The constants go into rom before boot(); a test that changes one later has to call load()
    // again, as the orbit test does. Most are exact binary fractions, so the tests can compare
    // sums and products with ==.
    void SetUp() override {
        Engine::SetUp();
        rom.f32(backdrop::alpha_birth, 0.75f);
        rom.f32(backdrop::alpha_death, 0.25f);
        rom.f32(backdrop::s, 0.0f);
        rom.f32(backdrop::ds, 0.25f);
        rom.f32(backdrop::dtheta, 0.1f);
        rom.f32(backdrop::dw, 0.125f);
        rom.f64(backdrop::theta_wrap, 6.0);
        rom.f64(backdrop::theta_wrap_amount, 6.0);
        rom.f32(backdrop::orbit_ranges + 0xC, 1.0f);
        rom.f32(backdrop::size_start, 1.0f);
        rom.f64(backdrop::size_factor, 0.5);
        rom.f64(backdrop::hue_step, 0.01);
        for (uint32_t k = 0; k < 3; ++k) rom.f32(backdrop::trail_scale + 4 * k, 1.01f);
        rom.f32(backdrop::trail_angle, 0.02f);
        boot();
        // Pad record 0 is pointed at the fixture's own pad words: the toggle test writes the
        // current buttons at pad and the previous ones at pad + 4.
        write_u32(h.rdram(), pad_record::of(0) + pad_record::pad_state, pad);
        waits = 0;
    }
    // The draw returns the address just past its last command, so the result minus dl_buffer is
    // the length in bytes.
    uint32_t draw() { return h.call(backdrop3d_draw, dl_buffer).v0; }
    // Held as a member, the patch is in place before SetUp runs and lasts for the whole test;
    // wait_frame is then counted instead of run.
    test_support::FunctionPatch no_wait{game::wait_frame, count_wait};
};

TEST_F(Backdrop, CreateBuildsRigPoolTextureAndGrid) {
    uint8_t* m = h.rdram();
    // The argument has a bit set above the low byte, yet the trail mode must read 1 and not 0x101.
    h.call(backdrop3d_create, 0x101u);
    EXPECT_EQ(read_u32(m, backdrop::trail_mode), 1u);
    const uint32_t rig = read_u32(m, backdrop::rig), pool = read_u32(m, backdrop::pool);
    // The camera is two pointers away: the word at rig + 8 leads to a block whose word at 0x34 is
    // the camera's address.
    const uint32_t cam = read_u32(m, read_u32(m, rig + 8) + 0x34);
    EXPECT_EQ(read_f32(m, cam + 0x14), 110.0f);
    EXPECT_EQ(read_f32(m, cam + 0x18), 0.01f);
    EXPECT_EQ(read_f32(m, cam + 0x1C), 64.0f);
    // Counts, addresses and floats share one table because the floats are compared by their bit
    // patterns. The lifetime at 0xD4 equals the 350 billboards at 0xC0, and bit 0 at 0x118 makes
    // each billboard use its own size.
    const std::pair<uint32_t, uint32_t> words[] = {
        {0xC0, 350},        {0xD0, backdrop::texture}, {0xD4, 350},
        {0xD8, 0},          {0xE8, std::bit_cast<uint32_t>(2.0f)},
        {0xDC, std::bit_cast<uint32_t>(0.5f)}, {0xEC, std::bit_cast<uint32_t>(0.5f)},
        {0xE0, std::bit_cast<uint32_t>(1.0f)}, {0xF0, std::bit_cast<uint32_t>(1.0f)},
        {0x104, std::bit_cast<uint32_t>(0.75f)}, {0x108, std::bit_cast<uint32_t>(0.25f)},
        {0x10C, std::bit_cast<uint32_t>(2.0f)}, {0x110, std::bit_cast<uint32_t>(0.25f)},
        {0x114, std::bit_cast<uint32_t>(1.0f)}, {0x118, 1}};
    for (const auto& [off, want] : words) EXPECT_EQ(read_u32(m, pool + off), want) << "+" << std::hex << off;
    // Sizes 1 + 0, 0.5, 0.25 ... and ages 0, 1, 2 ...
    for (uint32_t k = 0; k < 3; ++k) {
        // Start 1.0 and factor 0.5 give 1.0, 0.5 and 0.25. Powers of two are exact in a float, so
        // equality is a fair test.
        EXPECT_EQ(read_f32(m, pool + 0x120 + 40 * k), 1.0f / float(1 << k));
        EXPECT_EQ(read_u32(m, pool + 0x120 + 40 * k + 0x1C), k);
    }
    // This descriptor word is the address of the list read below, whose 56 bytes are seven
    // commands of 8.
    EXPECT_EQ(read_u32(m, backdrop::texture + 0x10), 0x800D3060u);
    EXPECT_EQ(read_u32(m, backdrop::texture + 0x14), 0x8011FD10u);
    EXPECT_EQ(read_commands(m, 0x800D3060, 0x800D3060 + 56),
              (Commands{{0xFD900000, 0x0B04CCC4}, {0xF5900000, 0x07010040}, {0xE6000000, 0},
                        {0xF3000000, 0x0707F400}, {0xE7000000, 0}, {0xF5880400, 0x00010040},
                        {0xF2000000, 0x0003C03C}}));
    const uint32_t grid = read_u32(m, backdrop::grid);
    EXPECT_EQ(read_u32(m, grid), 400u);
    EXPECT_EQ(read_u32(m, grid + 4), 300u);
    // A first create has no earlier pool to replace, so it must not wait for a frame; the next
    // test counts the waits of creates that do replace one.
    EXPECT_EQ(waits, 0);
}

// The baseline is taken after the first create, because that one only allocates. Each later create
// must give back as much as it takes, or the total would drift over the 20 rounds.
TEST_F(Backdrop, RepeatedCreatesKeepTheHeapsFreeTotal) {
    h.call(backdrop3d_create, 1u);
    const uint32_t after_first = h.call(heap_free_total).v0;
    for (int i = 0; i < 20; ++i) h.call(backdrop3d_create, 0u);
    EXPECT_EQ(h.call(heap_free_total).v0, after_first);
    // There were 21 creates but only 20 waits: one for each create that found an earlier backdrop.
    EXPECT_EQ(waits, 20);
}

TEST_F(Backdrop, TrailDrawsTheOtherFrameBufferAndStartTogglesOnItsEdgeInState13) {
    uint8_t* m = h.rdram();
    h.call(backdrop3d_create, 1u);
    for (uint32_t index : {0u, 1u}) {
        portrt::write_u16(m, frame_state::frame_index, static_cast<uint16_t>(index));
        const uint32_t end = draw();
        const Commands got = read_commands(m, dl_buffer, end);
        // An ASSERT, so that a short list ends the test here instead of got[14] being read past
        // its end.
        ASSERT_GT(got.size(), 14u);
        EXPECT_EQ(got[0], (engine_test::Command{0xD9F9F9FA, 0}));
        EXPECT_EQ(got[11], (engine_test::Command{0xFA000000, 0xFAFAFAC0}));
        // The source is the buffer that the frame index does not name: index 0 expects 0x8038AD00
        // + 240000 and index 1 expects 0x8038AD00 itself.
        EXPECT_EQ(got[14], (engine_test::Command{0xFD10018F, 0x8038AD00u + (index ^ 1) * 240000u}));
    }
    const uint32_t grid = read_u32(m, backdrop::grid);
    // Two draws have run and the grid still holds 1.01 and 0.02, so a draw sets these values and
    // does not accumulate them.
    EXPECT_EQ(read_f32(m, grid + 0x134), 1.01f);
    EXPECT_EQ(read_f32(m, grid + 0x140), 0.02f);

    struct Step { uint8_t state; uint32_t now, before; uint32_t mode_after; };
    // The rows depend on their order, since each starts from the mode the row before it left, and
    // the first from create's 1. Only state 13 with 0x1000 set now and clear before flips the
    // mode: 1 to 0 in the third row, back to 1 in the last.
    const Step steps[] = {
        {12, 0x1000, 0, 1},       // another screen: nothing
        {13, 0x1000, 0x1000, 1},  // held: nothing
        {13, 0x1000, 0, 0},       // pressed: off
        {13, 0x0000, 0x1000, 0},  // released
        {13, 0x1000, 0, 1},       // pressed again: on
    };
    for (const Step& s : steps) {
        portrt::write_u8(m, session::screen_state, s.state);
        write_u32(m, pad, s.now);
        write_u32(m, pad + 4, s.before);
        draw();
        EXPECT_EQ(read_u32(m, backdrop::trail_mode), s.mode_after) << int(s.state) << " " << s.now << s.before;
    }
    // Without the trail the frame starts with the camera's commands.
    write_u32(m, backdrop::trail_mode, 0);
    // Leaving state 13 keeps the pad words of the last step, which still show a fresh press, from
    // switching the trail on again during this draw.
    portrt::write_u8(m, session::screen_state, 0);
    const uint32_t end = draw();
    EXPECT_NE(read_u32(m, dl_buffer), 0xD9F9F9FAu);
    // 350 billboards behind the camera and the pool's three commands.
    EXPECT_GT(end - dl_buffer, 24u + 56u * 350u);
}

TEST_F(Backdrop, BreathingValueBouncesAtOneButNotAtMinusOne) {
    uint8_t* m = h.rdram();
    h.call(backdrop3d_create, 0u);
    struct Case { float s, ds, s_after, ds_after; };
    for (const Case& c : {Case{0.75f, 0.25f, 0.75f, -0.25f}, Case{0.5f, 0.25f, 0.75f, 0.25f},
                          Case{-0.75f, -0.25f, -1.0f, -0.25f}, Case{-1.0f, -0.25f, -1.0f, 0.25f}}) {
        // Both values are set for each case, because the draw before has changed them.
        write_f32(m, backdrop::s, c.s);
        write_f32(m, backdrop::ds, c.ds);
        draw();
        EXPECT_EQ(read_f32(m, backdrop::s), c.s_after) << c.s;
        EXPECT_EQ(read_f32(m, backdrop::ds), c.ds_after) << c.s;
    }
    // w wraps above 1.0; the pool's hue ramp follows it.
    write_f32(m, backdrop::w, 0.9375f);
    draw();
    EXPECT_EQ(read_f32(m, backdrop::w), 0.0625f);
    const uint32_t pool = read_u32(m, backdrop::pool);
    EXPECT_EQ(read_f32(m, pool + 0xD8), 0.9375f);
    // The ramp's ends lie 1.5 apart after a draw, 0.9375 + 1.5, where create left them at 0 and
    // 2.0.
    EXPECT_EQ(read_f32(m, pool + 0xE8), 2.4375f);
}

// Each pair of range words is given equal ends, so the draw itself can only be 1.0 or 2.0 and the
// factor of 1 or 3 is all that varies. The load() is needed because SetUp has already booted with
// the old constants.
TEST_F(Backdrop, OrbitStepIsOneOrThreeTimesItsDraw) {
    uint8_t* m = h.rdram();
    rom.f32(backdrop::orbit_ranges + 4, 1.0f);
    rom.f32(backdrop::orbit_ranges + 8, 1.0f);
    rom.f32(backdrop::orbit_ranges + 0x14, 2.0f);
    rom.f32(backdrop::orbit_ranges + 0x18, 2.0f);
    load();
    // The factor may differ from call to call, so eight rounds over five orbits check 80 steps;
    // the test accepts either factor and does not require both to turn up.
    for (int round = 0; round < 8; ++round) {
        h.call(backdrop_orbits_init);
        for (uint32_t k = 0; k < 5; ++k) {
            const float a = read_f32(m, backdrop::orbits + 28 * k + 8), b = read_f32(m, backdrop::orbits + 28 * k + 0x18);
            EXPECT_TRUE(a == 1.0f || a == 3.0f) << a;
            EXPECT_TRUE(b == 2.0f || b == 6.0f) << b;
        }
    }
}

}  // namespace
