// The backdrop's other routines: close frees the pool once, the row's
// counters wrap, the torus leaves an empty pool alone, the ripple phase wraps.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "game/backdrop.hpp"
#include "game/billboard.hpp"
#include "game/fe_scene.hpp"
#include "game/frame.hpp"
#include "game/session.hpp"
#include "support/function_patch.hpp"

using namespace game;
using engine_test::read_commands;
using portrt::read_f32;
using portrt::read_u32;
using portrt::write_u32;

namespace {

int waits = 0, opens = 0;
// Starts at a value that no test expects, so reading 0 later shows that the call really passed 0.
// SetUp resets the two counters but not this.
uint32_t open_arg = 99;
void count_wait(uint8_t*, portrt::RegisterContext*) { ++waits; }
// Stands in for the opening of the main menu: it counts the call and keeps its first argument, and
// no menu is built.
void record_open(uint8_t*, portrt::RegisterContext* ctx) {
    ++opens;
    open_arg = portrt::arg_u32(ctx, 0);
}

class BackdropVariants : public engine_test::Engine {
protected:
    // Only the three ripple constants for the phase are given values, and they must be in rom
    // before boot().
    void SetUp() override {
        Engine::SetUp();
        rom.f64(backdrop_variants::ripple + 24, 0.5);  // phase step
        rom.f64(backdrop_variants::ripple + 32, 1.0);  // wrap above
        rom.f64(backdrop_variants::ripple + 40, 1.0);  // by
        boot();
        waits = opens = 0;
    }
    test_support::FunctionPatch no_wait{game::wait_frame, count_wait};
    test_support::FunctionPatch no_open{game::fe_scene_open_main, record_open};
};

TEST_F(BackdropVariants, CloseFreesThePoolOnceAndOpensTheMainMenu) {
    uint8_t* m = h.rdram();
    h.call(backdrop3d_create, 0u);
    const uint32_t before = h.call(heap_free_total).v0;
    // Any nonzero value would do; it makes the clearing by close visible.
    portrt::write_u8(m, backdrop_variants::menu_action, 7);
    h.call(backdrop_close);
    // A first create does not wait, so this single wait belongs to the close.
    EXPECT_EQ(waits, 1);
    // The pointer must be cleared along with the free, since the next create frees whatever pool
    // it still finds there.
    EXPECT_EQ(read_u32(m, backdrop::pool), 0u);
    EXPECT_GT(h.call(heap_free_total).v0, before);
    EXPECT_EQ(portrt::read_u8(m, backdrop_variants::menu_action), 0);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(open_arg, 0u);
    EXPECT_EQ(portrt::read_u8(m, session::screen_state), 4);
    // A create after the close frees the rig and grid and nothing twice.
    h.call(backdrop3d_create, 0u);
    // The first create after the close rebuilds everything and the second replaces it. One full
    // set is then live, as when before was read, so the totals must match; a lost or doubly freed
    // block would shift them.
    h.call(backdrop3d_create, 0u);
    EXPECT_EQ(h.call(heap_free_total).v0, before);
}

// The two counters wrap differently. The scroll runs 4094, 4095, 0, 1, so it stays within 12 bits.
// The angle runs 359, 360, 1, 2: 360 is kept, and the step after it gives 1, not 0.
TEST_F(BackdropVariants, RowsDrawWrapsTheirCounters) {
    uint8_t* m = h.rdram();
    write_u32(m, backdrop_variants::scroll, 4094);
    write_u32(m, backdrop_variants::row_angle, 359);
    const uint32_t angles[] = {360, 1, 2};
    const uint32_t scrolls[] = {4095, 0, 1};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t end = h.call(backdrop_rows_draw, dl_buffer).v0;
        // 26 commands, 208 bytes: two before the tile size at index 2, seven up to the colour at
        // index 9, then two for each of the eight rows.
        ASSERT_EQ(end - dl_buffer, 8u * (2 + 1 + 7 + 16));
        EXPECT_EQ(read_u32(m, backdrop_variants::row_angle), angles[i]);
        EXPECT_EQ(read_u32(m, backdrop_variants::scroll), scrolls[i]);
        const auto got = read_commands(m, dl_buffer, end);
        // The scroll fills two neighbouring 12-bit fields, so 1 gives 0xF2001001 and 4095 gives
        // 0xF2FFFFFF. A scroll of 4096 would spill into the next field, hence the wrap.
        EXPECT_EQ(got[2].first, 0xF2000000u | scrolls[i] << 12 | scrolls[i]);
        EXPECT_EQ(got[9], (engine_test::Command{0xFA000000, 0xFFFFFF80}));
        for (uint32_t k = 0; k < 8; ++k) {
            // Each row has its own 64-byte matrix, while the list called after it is the same for
            // all eight.
            EXPECT_EQ(got[10 + 2 * k], (engine_test::Command{0xDA380003, 0x8011FEB0 + 64 * k}));
            EXPECT_EQ(got[11 + 2 * k], (engine_test::Command{0xDE000000, 0x800D3108}));
        }
    }
}

TEST_F(BackdropVariants, TorusLeavesAnEmptyPoolAndCountsAgesDown) {
    uint8_t* m = h.rdram();
    const uint32_t empty = h.call(billboard_pool_create, 0u, 0u).v0;
    std::vector<uint32_t> before;
    for (uint32_t i = 0; i < 0x120; i += 4) before.push_back(read_u32(m, empty + i));
    // With a count of 0 the layout must return without writing. The 0x120 bytes compared are the
    // pool's whole header, and the arguments are nonzero so that a stray write would be likely to
    // show.
    h.call(backdrop_torus_layout, empty, 1.0f, 2.0f, 3.0f, 4.0f);
    for (uint32_t i = 0; i < 0x120; i += 4) EXPECT_EQ(read_u32(m, empty + i), before[i / 4]);
    const uint32_t pool = h.call(billboard_pool_create, 3u, 0u).v0;
    h.call(backdrop_torus_layout, pool, 1.0f, 2.0f, 3.0f, 0.0f);
    // The ages run 3, 2, 1, opposite to create's rising 0, 1, 2; the first billboard gets the full
    // count and the last gets 1, never 0.
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(read_u32(m, pool + 0x120 + 40 * k + 0x1C), 3 - k);
    // u = v = 0 for the first: x = 3 + 2, z = 0.
    EXPECT_EQ(read_f32(m, pool + 0x120 + 4), 5.0f);
    EXPECT_EQ(read_f32(m, pool + 0x120 + 12), 0.0f);
}

TEST_F(BackdropVariants, RipplePhaseWrapsAndTheTextureIsShared) {
    uint8_t* m = h.rdram();
    // The phase starts at 0 and steps by 0.5. Reaching 1.0 does not wrap, as only a value above
    // 1.0 does; the third step makes 1.5, less 1.0 is 0.5.
    for (float want : {0.5f, 1.0f, 0.5f}) {
        h.call(backdrop_ripple_update);
        EXPECT_EQ(read_f32(m, backdrop_variants::ripple_phase), want);
    }
    // A marker byte in the backdrop's own spot texture: its disappearance shows that the ripple
    // writes to that same memory.
    portrt::write_u8(m, backdrop::spot, 0x5A);
    h.call(backdrop_ripple_update);
    EXPECT_NE(portrt::read_u8(m, backdrop::spot), 0x5A);  // zero constants give 0 everywhere
}

}  // namespace
