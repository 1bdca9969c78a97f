/*
 * Checks how the render state of a mesh batch becomes display list commands. The fixture
 * hand-builds a model, mesh, batch, texture and fog record in guest memory and stores their
 * addresses in a state record. A reset puts defaults into that record and its copy; emit then
 * derives new values from the batch and leaves out certain commands whose values match the copy.
 * The state outlives a call, so a test resets before a first emit and skips the reset when it
 * wants to see what a repeat leaves out.
 */
#include <gtest/gtest.h>
#include <bit>

#include "engine_fixture.hpp"

using namespace game;
using engine_test::Commands;
using engine_test::read_commands;
using engine_test::same_commands;
using portrt::read_u32;
using portrt::write_f32;
using portrt::write_u32;

namespace {

// The copy takes the 0x60 bytes directly before the record, which is the span copy_is_current()
// compares.
constexpr uint32_t state = 0x801293F0, emitted = 0x80129390;
// The batch address is odd on purpose: its fields have to be read and written without assuming
// alignment.
constexpr uint32_t model = 0x80530000, mesh = 0x80530100, batch = 0x80530201, texture = 0x80530300,
                   fog = 0x80530400, dl = 0x80540000;

class RenderState : public engine_test::Engine {
protected:
    RenderState() {
        load();
        portrt::fill_guest(h.rdram(), model, 0, 0x500);
        // The record points 0x10 bytes into the model, so the fog pointer that set_fog() writes at
        // model + 0x30 lies 0x20 past the stored address.
        write_u32(h.rdram(), state + 0x04, model + 0x10);
        write_u32(h.rdram(), state + 0x0C, mesh);
        write_u32(h.rdram(), state + 0x14, batch);
        write_u32(h.rdram(), state + 0x10, 0);
    }
    // Layout of a batch: a flag word, then red, green, blue and transparency as floats.
    // Transparency 0 means opaque and gives alpha 0xFF.
    void set_batch(uint32_t flags, float r, float g, float b, float transparency) {
        write_u32_unaligned(h.rdram(), batch, flags);
        const float v[4] = {r, g, b, transparency};
        for (uint32_t i = 0; i < 4; ++i) write_u32_unaligned(h.rdram(), batch + 4 + 4 * i, std::bit_cast<uint32_t>(v[i]));
    }
    void set_texture(int16_t format, uint8_t flags, uint8_t levels, uint16_t w = 32, uint16_t hgt = 64) {
        portrt::write_u16(h.rdram(), texture + 8, static_cast<uint16_t>(format));
        portrt::write_u16(h.rdram(), texture + 0xA, w);
        portrt::write_u16(h.rdram(), texture + 0xC, hgt);
        portrt::write_u8(h.rdram(), texture + 0xE, flags);
        portrt::write_u8(h.rdram(), texture + 0xF, levels);
        // The texture stays attached until this word is set to 0 again, so a later batch in the
        // same test would still see it.
        write_u32(h.rdram(), state + 0x10, texture);
    }
    void set_fog(float start, float end) {
        write_u32(h.rdram(), model + 0x30, fog);
        // Start and end come first, then four colour floats. The 0.5 becomes 0x7F, since 127.5 is
        // cut and not rounded.
        const float v[6] = {start, end, 1.0f, 0.5f, 0.0f, 1.0f};
        for (uint32_t i = 0; i < 6; ++i) write_f32(h.rdram(), fog + 4 * i, v[i]);
    }
    Commands reset() {
        const uint32_t end = h.call(mesh_state_reset, dl).v0;
        return read_commands(h.rdram(), dl, end);
    }
    Commands emit() {
        const uint32_t end = h.call(mesh_batch_state_emit, dl).v0;
        return read_commands(h.rdram(), dl, end);
    }
    bool copy_is_current() const {
        for (uint32_t i = 0; i < 0x60; i += 4)
            if (read_u32(h.rdram(), state + i) != read_u32(h.rdram(), emitted + i)) return false;
        return true;
    }
};

TEST_F(RenderState, ResetPutsTheDefaultsIntoRecordCopyAndList) {
    // A different pattern in each word below 0x3C shows that the reset leaves that part alone. It
    // also overwrites the pointers set by the fixture, so this test doesn't emit a batch.
    for (uint32_t i = 0; i < 0x3C; i += 4) write_u32(h.rdram(), state + i, 0xA0000000 + i);
    const Commands want{{0xD9F2FFFF, 0},          {0xD9FFFFFF, 0x00220405}, {0xE3000A01, 0},
                        {0xFA000000, 0},          {0xE200001C, 0x00552078}, {0xE3001201, 0x00002000}};
    EXPECT_EQ(h.call(mesh_state_reset, dl).v0, dl + 48);
    EXPECT_TRUE(same_commands(read_commands(h.rdram(), dl, dl + 48), want));
    // A second reset sends the full list again, although nothing has changed since the first.
    EXPECT_TRUE(same_commands(reset(), want));
    for (uint32_t i = 0; i < 0x3C; i += 4) EXPECT_EQ(read_u32(h.rdram(), state + i), 0xA0000000 + i);
    // The fields mirror the list. 0x3C holds the geometry bits to set and 0x40 those to clear: the
    // complement of 0xF2FFFF in 24 bits is 0x0D0000. The last two fields combine to the render
    // mode 0x00552078.
    const uint32_t fields[][2] = {{0x3C, 0x00220405}, {0x40, 0x000D0000}, {0x44, 0x2000}, {0x48, 0},
                                  {0x4C, 0},          {0x50, 0x00442078}, {0x54, 0x00112078}};
    for (const auto& f : fields) EXPECT_EQ(read_u32(h.rdram(), state + f[0]), f[1]) << std::hex << f[0];
    EXPECT_TRUE(copy_is_current());
}

TEST_F(RenderState, TexturedFoggyBatchWordForWordThenOnlyWhatChanged) {
    set_texture(2, 0, 0);
    set_fog(100.0f, 600.0f);
    // Colours outside 0 to 1 are clamped: 1.5, -0.5 and 0.5 become FF, 00 and 7F.
    set_batch(0x014, 1.5f, -0.5f, 0.5f, 0.0f);
    reset();
    const Commands first = emit();
    // The fog factors come from a range of 600 - 100 = 500: 128000 / 500 = 256, and (500 - 100) *
    // 256 / 500 = 204.8, cut to 204. Fog also moves bit 0x10000 from the cleared geometry bits to
    // the set ones, turning 0x0D0000 into 0x0C0000 and 0x220405 into 0x230405. No filter command
    // appears because the reset already sent the same value.
    const Commands want{
        {0xD7000002, 0x80008000},
        {0xE7000000, 0},
        {0xF8000000, 0xFF7F00FF},
        {0xDB080000, 256u << 16 | 204u},
        {0xD9000000 | (~0x000C0000u & 0xFFFFFF), 0},
        {0xD9FFFFFF, 0x00230405},
        {0xFA000000, 0xFF007FFF},
        {0xFC121604, 0xFF0FFFFF},
        {0xE3000A01, 0x00100000},
        {0xE200001C, 0xC8000000 | (0x00112078 & ~0x8u)},
    };
    EXPECT_TRUE(same_commands(first, want));
    EXPECT_TRUE(copy_is_current());
    // The same batch again: no geometry, filter or colour.
    Commands again = want;
    // Entries 4 to 6 are the two geometry commands and the colour. The others are sent again even
    // when unchanged.
    again.erase(again.begin() + 4, again.begin() + 7);
    EXPECT_TRUE(same_commands(emit(), again));
    // Point sampling alone changes the filter command only.
    set_batch(0x094, 1.5f, -0.5f, 0.5f, 0.0f);
    Commands filtered = again;
    // The filter command belongs before the combiner, which is entry 4 once the three have gone.
    filtered.insert(filtered.begin() + 4, {0xE3001201, 0});
    EXPECT_TRUE(same_commands(emit(), filtered));
}

TEST_F(RenderState, FogEndsThatTruncateAlikeGiveNoFactors) {
    // Both ends are cut to 5, so the range is 0 and can't be divided by. The fog colour and
    // geometry bit are still sent, but the factors are left out.
    set_fog(5.2f, 5.9f);
    set_batch(0, 1, 1, 1, 0);
    reset();
    const Commands got = emit();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[1].first, 0xF8000000u);
    for (const auto& c : got) EXPECT_NE(c.first, 0xDB080000u);
    EXPECT_EQ(read_u32(h.rdram(), state + 0x3C) & 0x10000, 0x10000u);
}

// Combiner, cycle type and render mode of each batch kind.
TEST_F(RenderState, CombinerCycleAndRenderModeTable) {
    struct Case {
        const char* what;
        bool textured;
        int16_t format;
        uint8_t tex_flags, levels;
        bool fog;
        uint32_t flags;
        float transparency;
        uint32_t c0, c1, cycle, mode;
    };
    // Fog, reflection and texture levels need two cycles (0x100000); the other rows use one.
    // One-cycle rows combine the two halves of a render mode, while two-cycle rows put a fog or
    // pass mode in the first half. Batch flag 0x040 keeps bit 0x8, 0x100 selects the decal modes,
    // and 0x200 removes the depth bits 0x30.
    const Case cases[] = {
        {"untextured", false, 0, 0, 0, false, 0, 0, 0xFC323864, 0xFF73FFFF, 0, (0x00442078 | 0x00112078) & ~8u},
        {"untextured fog", false, 0, 0, 0, true, 0x040, 0, 0xFCFFFE64, 0xFF7071FF, 0x100000, 0xC8000000 | 0x00112078},
        {"reflection", true, 2, 0, 0, false, 0x001, 0, 0xFCFFFE04, 0xFF0CF3FF, 0x100000, 0x0C080000 | (0x00112078 & ~8u)},
        {"levels", true, 2, 0, 2, false, 0x100, 0, 0xFC26A004, 0x1F0C93FF, 0x100000, 0x0C080000 | (0x00112D58 & ~8u)},
        {"levels fog", true, 2, 0x40, 0, true, 0, 0, 0xFC26A004, 0x1F0C93FF, 0x100000, 0xC8000000 | (0x00112078 & ~8u)},
        {"fog decal", true, 2, 0, 0, true, 0x100, 0, 0xFC1217FF, 0xFFFFFE3C, 0x100000, 0xC8000000 | (0x00112D58 & ~8u)},
        {"decal", true, 2, 0, 0, false, 0x140, 0, 0xFC121824, 0xFF33FFFF, 0, 0x00442D58 | 0x00112D58},
        {"plain", true, 2, 0, 0, false, 0x040, 0, 0xFC121624, 0xFF2FFFFF, 0, 0x00442078 | 0x00112078},
        {"alpha texture ci", true, 3, 0x20, 0, false, 0x040, 0, 0xFC121624, 0xFF2FFFFF, 0, 0x004049F8 | 0x001049F8},
        {"alpha texture rgba", true, 2, 0x20, 0, false, 0x040, 0, 0xFC121624, 0xFF2FFFFF, 0, 0x00443078 | 0x00113078},
        {"alpha texture decal", true, 2, 0x20, 0, false, 0x140, 0, 0xFC121824, 0xFF33FFFF, 0, 0x00404DD8 | 0x00104DD8},
        {"translucent", true, 2, 0, 0, false, 0x040, 0.5f, 0xFC121624, 0xFF2FFFFF, 0, 0x004049F8 | 0x001049F8},
        {"translucent no z", true, 2, 0, 0, false, 0x340, 0.5f, 0xFC121824, 0xFF33FFFF, 0, (0x00404DD8 | 0x00104DD8) & ~0x30u},
    };
    for (const Case& c : cases) {
        // Texture and fog are attached only by rows that ask for them, so what the previous row
        // left must be detached first.
        write_u32(h.rdram(), state + 0x10, 0);
        write_u32(h.rdram(), model + 0x30, 0);
        if (c.textured) set_texture(c.format, c.tex_flags, c.levels);
        if (c.fog) set_fog(10, 20);
        set_batch(c.flags, 1, 1, 1, c.transparency);
        reset();
        const Commands got = emit();
        ASSERT_GE(got.size(), 3u) << c.what;
        // The number of commands before them varies, but the combiner, cycle type and render mode
        // come last, so they are counted from the end. The size check above keeps the unsigned
        // subtraction from wrapping.
        const auto& comb = got[got.size() - 3];
        EXPECT_EQ(comb.first, c.c0) << c.what;
        EXPECT_EQ(comb.second, c.c1) << c.what;
        EXPECT_EQ(got[got.size() - 2].second, c.cycle) << c.what;
        EXPECT_EQ(got.back().second, c.mode) << c.what;
    }
    // A reflection batch scales the texture by its size and keeps the level.
    set_texture(2, 0x40, 3, 32, 64);
    set_batch(0x003, 1, 1, 1, 0);
    reset();
    // The scale is the size shifted left by 6: width 32 gives 0x800 and height 64 gives 0x1000. An
    // ordinary batch, checked next, uses the fixed scale 0x8000 and one level less, 2 where this
    // one has 3.
    EXPECT_EQ(emit().front(), (engine_test::Command{0xD7000002 | 3u << 11, 32u << 22 | 64u << 6}));
    set_batch(0, 1, 1, 1, 0);
    reset();
    EXPECT_EQ(emit().front(), (engine_test::Command{0xD7000002 | 2u << 11, 0x80008000}));
}

}  // namespace
