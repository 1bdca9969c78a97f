// Billboard pools: the block as created, the emit ring, the update's life
// count and the batched draw, word for word.

#include <gtest/gtest.h>

#include <bit>

#include "engine_fixture.hpp"
#include "game/billboard.hpp"
#include "game/math_fixed.hpp"
#include "game/rect_draw.hpp"

using namespace game;
using engine_test::Commands;
using engine_test::read_commands;
using engine_test::same_commands;
using portrt::read_f32;
using portrt::read_u16;
using portrt::read_u32;
using portrt::write_f32;
using portrt::write_u32;

namespace {

// Pool fields are read as words and floats are passed to the setters as words, so expected and
// passed floats both go through their bit patterns.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
constexpr float drag = 0.5f;
// An alpha of 1.0 becomes 255 and 0.5 becomes 127.5, which is cut to 0x7F in the draw test.
constexpr double colour_scale = 255.0;

class Billboards : public engine_test::Engine {
protected:
    static constexpr uint32_t inst = 0x80560000;
    // The drag and colour constants are put in rom before boot(), the descriptor and camera in
    // memory after it.
    void SetUp() override {
        Engine::SetUp();
        rom.f32(billboard_data::drag, drag);
        rom.f64(billboard_data::colour_scale, colour_scale);
        boot();
        // Width and height differ, 32 by 16, so that swapping them in the quad's texture
        // coordinates would fail the create test.
        portrt::write_u16(h.rdram(), soft_spot::descriptor + 0xA, 32);
        portrt::write_u16(h.rdram(), soft_spot::descriptor + 0xC, 16);
        // A camera instance whose camera matrix is 2 x identity.
        for (uint32_t e = 0; e < 16; ++e)
            write_f32(h.rdram(), inst + EngineInstance::camera_matrix + 4 * e, e % 5 == 0 ? 2.0f : 0.0f);
        // The instance's first word holds its flags; 0 selects the plain set-up list.
        write_u32(h.rdram(), inst, 0);
    }
    // Position (x, 2, 3) goes to scratch and velocity (1, -1, 0.25) to scratch + 16. The call
    // returns the address of the billboard it filled. Anything a test kept in those scratch words
    // is overwritten.
    uint32_t emit(uint32_t pool, float x) {
        write_f32(h.rdram(), scratch, x);
        write_f32(h.rdram(), scratch + 4, 2.0f);
        write_f32(h.rdram(), scratch + 8, 3.0f);
        write_f32(h.rdram(), scratch + 16, 1.0f);
        write_f32(h.rdram(), scratch + 20, -1.0f);
        write_f32(h.rdram(), scratch + 24, 0.25f);
        return h.call(billboard_emit, pool, scratch, scratch + 16).v0;
    }
};

TEST_F(Billboards, CreateOfThreeTakes800BytesWithTheSoftSpotTexture) {
    uint8_t* m = h.rdram();
    const uint32_t p = h.call(billboard_pool_create, 3u, 0u).v0;
    ASSERT_NE(p, 0u);
    // The header's 288 bytes and three billboards of 40 make 408, rounded up to 416; two 64-byte
    // matrices for each billboard add 384, which gives 800.
    EXPECT_EQ(engine_test::block_size(m, p), 800u);
    // 0xC4 is the start of the billboards; 0xC8 and 0xCC hold the emit cursor as an index and as
    // an address, which must always agree. 0xD4 is the lifetime.
    const std::pair<uint32_t, uint32_t> words[] = {
        {0xC0, 3},           {0xC4, p + 0x120},     {0xC8, 0},           {0xCC, p + 0x120},
        {0xD0, soft_spot::descriptor},               {0xD4, 60},          {0xD8, bits(0.0f)},
        {0xDC, bits(1.0f)},  {0xE0, bits(0.0f)},    {0xE8, bits(0.0f)},  {0xEC, bits(1.0f)},
        {0xF0, bits(0.0f)},  {0xF8, bits(0.0f)},    {0xFC, bits(0.0f)},  {0x100, bits(0.0f)},
        {0x104, bits(0.5f)}, {0x108, bits(0.5f)},   {0x10C, bits(16.0f)}, {0x110, bits(16.0f)},
        {0x114, bits(drag)}, {0x118, 0},            {0x11C, 0}};
    for (const auto& [off, want] : words) EXPECT_EQ(read_u32(m, p + off), want) << "+" << std::hex << off;
    // Each row is x, y, z, a zero, then the two texture coordinates at 64 units per texel, so a
    // width of 32 gives 2048. Vertices are 16 bytes apart and only the first 12 bytes are
    // compared.
    const int16_t quad[4][6] = {{-256, 256, 0, 0, 0, 0},
                                {256, 256, 0, 0, 32 * 64, 0},
                                {256, -256, 0, 0, 32 * 64, 16 * 64},
                                {-256, -256, 0, 0, 0, 16 * 64}};
    for (uint32_t v = 0; v < 4; ++v)
        for (uint32_t k = 0; k < 6; ++k)
            EXPECT_EQ(int16_t(read_u16(m, p + 0x80 + 16 * v + 2 * k)), quad[v][k]) << v << " " << k;
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t b = p + 0x120 + 40 * i;
        EXPECT_EQ(read_u32(m, b), bits(1.0f));
        // A life count of -1 marks a free billboard; 0 already means live.
        EXPECT_EQ(int32_t(read_u32(m, b + 0x1C)), -1);
        // All A matrices come first, then all B matrices: for i = 1 they are at p + 480 and p +
        // 672. Having two lets one render write a set while leaving the set of the render before
        // it alone.
        EXPECT_EQ(read_u32(m, b + 0x20), p + 416 + 64 * i);
        EXPECT_EQ(read_u32(m, b + 0x24), p + 416 + 192 + 64 * i);
    }
    // A texture passed in is used as is.
    portrt::write_u16(m, scratch + 0xA, 8);
    portrt::write_u16(m, scratch + 0xC, 4);
    const uint32_t q = h.call(billboard_pool_create, 1u, scratch).v0;
    EXPECT_EQ(read_u32(m, q + 0xD0), scratch);
    // The width shows in vertex 1 at 0x90 and the height in vertex 2 at 0xA0: 8 x 64 = 512 and 4 x
    // 64 = 256.
    EXPECT_EQ(int16_t(read_u16(m, q + 0x90 + 8)), 8 * 64);
    EXPECT_EQ(int16_t(read_u16(m, q + 0xA0 + 10)), 4 * 64);
}

TEST_F(Billboards, EmitRingsRoundAndUpdateCountsLife) {
    uint8_t* m = h.rdram();
    const uint32_t p = h.call(billboard_pool_create, 3u, 0u).v0;
    // The cursor after each emit: it moves on by one and returns from 2 to 0.
    const uint32_t cursors[4] = {1, 2, 0, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        // Emit fills the billboard under the cursor and then advances. The fourth call lands on
        // slot 0 again although that one is still live, so a full pool overwrites its oldest and
        // never refuses.
        EXPECT_EQ(emit(p, float(i)), p + 0x120 + 40 * (i % 3)) << i;
        EXPECT_EQ(read_u32(m, p + 0xC8), cursors[i]) << i;
        EXPECT_EQ(read_u32(m, p + 0xCC), p + 0x120 + 40 * cursors[i]) << i;
    }
    EXPECT_EQ(read_f32(m, p + 0x120 + 4), 3.0f);  // the fourth replaced the first
    // Zero addresses mean zeros.
    const uint32_t b = h.call(billboard_emit, p, 0u, 0u).v0;
    // Offsets 4 to 0x18 are the position and velocity floats; the loop stops before the life count
    // at 0x1C.
    for (uint32_t off = 4; off < 0x1C; off += 4) EXPECT_EQ(read_f32(m, b + off), 0.0f) << off;

    // One billboard in its own pool: lifetime 4, acceleration and drag.
    const uint32_t q = h.call(billboard_pool_create, 2u, 0u).v0;
    h.call(billboard_pool_set_lifetime, q, 4);
    h.call(billboard_pool_set_accel, q, bits(2.0f), bits(0.0f), bits(-4.0f));
    const uint32_t one = emit(q, 1.0f);
    // The second slot is never emitted; the 7.0 written to it shows whether an update touches free
    // billboards.
    const uint32_t dead = q + 0x120 + 40;
    write_f32(m, dead + 4, 7.0f);
    h.call(billboard_pool_update, q);
    EXPECT_EQ(read_u32(m, one + 0x1C), 1u);
    // The position moves by the old velocity before that changes. Were the velocity updated first,
    // to 1.5, x would be 2.5 here. The acceleration is added before the drag is applied.
    EXPECT_EQ(read_f32(m, one + 4), 2.0f);        // 1 + 1
    EXPECT_EQ(read_f32(m, one + 8), 1.0f);        // 2 - 1
    EXPECT_EQ(read_f32(m, one + 0x10), 1.5f);     // (1 + 2) x 0.5
    EXPECT_EQ(read_f32(m, one + 0x18), -1.875f);  // (0.25 - 4) x 0.5
    h.call(billboard_pool_update, q);
    h.call(billboard_pool_update, q);
    EXPECT_EQ(read_u32(m, one + 0x1C), 3u);
    const float x = read_f32(m, one + 4);
    // The count would go from 3 to the lifetime of 4, so it becomes -1 instead. A billboard with
    // lifetime 4 thus moves in three updates.
    h.call(billboard_pool_update, q);
    EXPECT_EQ(int32_t(read_u32(m, one + 0x1C)), -1);
    EXPECT_EQ(read_f32(m, one + 4), x);  // the update that kills it does not move it
    EXPECT_EQ(read_f32(m, dead + 4), 7.0f);
    EXPECT_EQ(int32_t(read_u32(m, dead + 0x1C)), -1);
}

TEST_F(Billboards, RenderDrawsNewestFirstAndTogglesThePhase) {
    uint8_t* m = h.rdram();
    const uint32_t p = h.call(billboard_pool_create, 3u, 0u).v0;
    const uint32_t tex = read_u32(m, p + 0xD0);
    const uint32_t dl = dl_buffer;
    // Nothing live: texture and set-up only, 24 bytes.
    uint32_t end = h.call(billboard_pool_render, dl, p, inst).v0;
    EXPECT_EQ(end - dl, 24u);
    EXPECT_EQ(read_u32(m, dl + 16), 0xDE000000u);
    EXPECT_EQ(read_u32(m, dl + 20), billboard_data::setup_plain);
    // Bit 2 is the phase. It flips on every render, even one that draws nothing.
    EXPECT_EQ(read_u32(m, p + 0x118), 0x4u);
    write_u32(m, inst, instance_flag::billboard_alt);
    end = h.call(billboard_pool_draw, dl, p, inst).v0;
    // The draw puts one 8-byte matrix command in front of the render's 24 bytes, which is why the
    // set-up address is now at dl + 28 instead of dl + 20.
    EXPECT_EQ(end - dl, 32u);
    EXPECT_TRUE(same_commands(read_commands(m, dl, dl + 8), {{0xDA380003, billboard_data::modelview}}));
    EXPECT_EQ(read_u32(m, dl + 28), billboard_data::setup_alt);
    EXPECT_EQ(read_u32(m, p + 0x118), 0x0u);
    write_u32(m, inst, 0);

    const uint32_t first = emit(p, 1.0f);
    const uint32_t second = emit(p, 5.0f);
    write_u32(m, second + 0x1C, 30);  // halfway through its life
    // Size and alpha both run from their birth value to 0 over the lifetime, so at age 30 of 60
    // each is halved: 16.0 and 0.5.
    h.call(billboard_pool_set_size, p, bits(32.0f), bits(0.0f));
    h.call(billboard_pool_set_alpha, p, bits(1.0f), bits(0.0f));
    end = h.call(billboard_pool_render, dl, p, inst).v0;
    // Seven commands, 56 bytes, for each of the two live billboards; the free third slot adds
    // nothing.
    ASSERT_EQ(end - dl, 24u + 56u * 2);
    EXPECT_EQ(read_u32(m, p + 0x118), 0x4u);
    // Phase 0 writes the B matrices; alpha 1.0 at birth, 0.5 half-way.
    const uint32_t grey = 0xFFFFFF7F;
    // The second words of the first two commands are copied from the output itself, so the
    // comparison checks only their first words.
    Commands want{{0xDB06002C, read_commands(m, dl, dl + 8)[0].second},
                  {0xDE000000, read_commands(m, dl + 8, dl + 16)[0].second},
                  {0xDE000000, billboard_data::setup_plain}};
    // Second comes before first: the list runs from the newest emit back to the oldest.
    for (const auto& [b, colour] : {std::pair{second, grey}, std::pair{first, 0xFFFFFFFFu}}) {
        for (const auto& c : Commands{{0xDA380000, read_u32(m, b + 0x24)}, {0xE7000000, 0}, {0xFA000000, colour},
                                      {0x01004008, p + 0x80},                {0x05000204, 0}, {0x05040600, 0},
                                      {0xD8380002, 0x40}})
            want.push_back(c);
    }
    EXPECT_TRUE(same_commands(read_commands(m, dl, end), want));
    EXPECT_EQ(read_u32(m, 0x800D6204), tex);
    // The matrix of the newest: camera x 2 scaled by 16 / 16 = 1, position x 16.
    // Size at age 30 of 60: 32 x 0.5 = 16, factor 1.0.
    for (uint32_t e = 0; e < 16; ++e)
        write_f32(m, scratch + 4 * e, e == 12 ? 80.0f : e == 13 ? 32.0f : e == 14 ? 48.0f : e % 5 == 0 ? 2.0f : 0.0f);
    // The expected matrix goes through the game's own conversion, so its rounding matches and the
    // words can be compared exactly. The translation is the position times 16: 5, 2, 3 become 80,
    // 32, 48.
    h.call(mtx_float_to_fixed, scratch, scratch + 0x100);
    for (uint32_t w = 0; w < 16; ++w)
        EXPECT_EQ(read_u32(m, read_u32(m, second + 0x24) + 4 * w), read_u32(m, scratch + 0x100 + 4 * w)) << w;

    // The next render writes the A matrices; own sizes replace the ramp.
    write_u32(m, p + 0x118, 0x4 | 0x1);
    end = h.call(billboard_pool_render, dl, p, inst).v0;
    // The matrix address is the second word of the first command after the 24 set-up bytes.
    EXPECT_EQ(read_u32(m, dl + 24 + 4), read_u32(m, second + 0x20));
    EXPECT_EQ(read_u32(m, p + 0x118), 0x1u);
    // Own size 1.0: factor 1/16 of the camera's 2.0 on the diagonal.
    for (uint32_t e = 0; e < 16; ++e)
        write_f32(m, scratch + 4 * e, e == 12 ? 80.0f : e == 13 ? 32.0f : e == 14 ? 48.0f : e == 15 ? 2.0f
                                                                              : e % 5 == 0 ? 0.125f : 0.0f);
    // The size scales only the first three diagonal elements, 2.0 / 16 = 0.125. The translation
    // stays at 80, 32, 48 and the last element at 2.0.
    h.call(mtx_float_to_fixed, scratch, scratch + 0x100);
    for (uint32_t w = 0; w < 16; ++w)
        EXPECT_EQ(read_u32(m, read_u32(m, second + 0x20) + 4 * w), read_u32(m, scratch + 0x100 + 4 * w)) << w;
}

// The first 0x80 bytes of a pool are two 64-byte matrix slots, ahead of the quad. Phase 0 converts
// the given matrix into the slot at p and phase 4 into the one at p + 64, and the list must load
// the slot just written.
TEST_F(Billboards, DrawPlacedLoadsTheMatrixOfThePhaseSlot) {
    uint8_t* m = h.rdram();
    const uint32_t p = h.call(billboard_pool_create, 1u, 0u).v0;
    for (uint32_t e = 0; e < 16; ++e) write_f32(m, scratch + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
    for (uint32_t phase : {0u, 4u}) {
        // Set explicitly for each round, because the render inside the draw flips it.
        write_u32(m, p + 0x118, phase);
        const uint32_t slot = p + (phase ? 64 : 0);
        const uint32_t end = h.call(billboard_pool_draw_placed, dl_buffer, p, inst, scratch).v0;
        EXPECT_EQ(end - dl_buffer, 32u);
        EXPECT_TRUE(same_commands(read_commands(m, dl_buffer, dl_buffer + 8), {{0xDA380003, slot}}));
        EXPECT_EQ(read_u32(m, slot), 0x00010000u);  // identity's first fixed word
    }
}

}  // namespace
