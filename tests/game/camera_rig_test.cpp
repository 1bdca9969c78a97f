// The camera rig's block, its rig-only setters and what a fresh rig draws.

#include <gtest/gtest.h>

#include <bit>

#include "engine_fixture.hpp"
#include "game/camera_rig.hpp"
#include "support/function_patch.hpp"

using namespace game;
using engine_test::Commands;
using engine_test::read_commands;
using engine_test::same_commands;
using portrt::read_f32;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;

namespace {

// Exercises the camera rig through guest calls and checks the results as raw words in emulated
// memory. The fixture boots with a known aspect ratio, and each test then works from the address
// that create() returns. That address lies 0x1A0 bytes into one heap block, so the tests subtract
// it and reach every record by fixed offset. They cover the fresh layout, failed allocation, the
// setters on a rig and on an instance lacking its flag, and the display list of a fresh rig.
constexpr float aspect = 1.3125f;
// Gives a float's bit pattern, so that float arguments can be passed to guest calls and float
// fields can sit in tables of words.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

class CameraRig : public engine_test::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        // Planted before boot(), and expected back at camera +0x24 by the layout test.
        rom.f32(camera_rig::aspect, aspect);
        boot();
    }
    uint32_t create() { return h.call(camera_rig_create).v0; }
};

TEST_F(CameraRig, CreateLaysOutTheWholeBlock) {
    // Taken before the rig exists, so the last check can prove that freeing it gives back the
    // whole allocation.
    const uint32_t before = h.call(heap_free_total).v0;
    const uint32_t inst = create();
    ASSERT_NE(inst, 0u);
    uint8_t* m = h.rdram();
    const uint32_t b = inst - 0x1A0;
    EXPECT_EQ(engine_test::block_size(m, b), 5392u);  // 5388 rounded up to 16
    // Instance.
    EXPECT_EQ(read_u32(m, inst), 0x818u);
    EXPECT_EQ(read_u8(m, inst + 4), 0);
    EXPECT_EQ(read_u8(m, inst + 5), 0);
    EXPECT_EQ(read_u16(m, inst + 6), 1);
    EXPECT_EQ(read_u32(m, inst + 8), b + 0x388);
    // Two 4 x 4 identity matrices: elements 0, 5, 10 and 15 are the diagonal.
    for (uint32_t base : {0x0Cu, 0x4Cu})
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(read_f32(m, inst + base + 4 * i), i % 5 == 0 ? 1.0f : 0.0f) << base << " " << i;
    EXPECT_EQ(read_u32(m, inst + 0x1D0), 0u);
    EXPECT_EQ(read_u32(m, inst + 0x1D4), 0x00000001u);
    EXPECT_EQ(read_u32(m, inst + 0x1D8), 800u);
    EXPECT_EQ(read_u32(m, inst + 0x1DC), 1000u);
    // Model record.
    const uint32_t md = b + 0x388;
    // The counts at +0x10 and +0x14 are nodes and lights. A fresh rig has one light and so two
    // nodes, since node 0 is not a light's.
    const std::pair<uint32_t, uint32_t> model_words[] = {
        {0x00, 0xFFFFFFFF}, {0x04, 0}, {0x08, b}, {0x10, 2}, {0x14, 1}, {0x18, 0}, {0x1C, 0}, {0x24, 0},
        {0x28, b + 0x3D4}, {0x2C, 0}, {0x34, b + 0x614}, {0x38, b + 0x724}, {0x48, 0}};
    for (const auto& [off, want] : model_words) EXPECT_EQ(read_u32(m, md + off), want) << "model +" << off;
    // Nodes.
    for (uint32_t i = 0; i < 9; ++i) {
        const uint32_t n = b + 0x3D4 + 64 * i;
        EXPECT_EQ(read_u16(m, n), 0x0100) << i;
        EXPECT_EQ(read_u8(m, n + 2), i == 0 ? 1 : 3) << i;
        EXPECT_EQ(read_u8(m, n + 3), 0) << i;
        EXPECT_EQ(read_u32(m, n + 4), 0u) << i;
        EXPECT_EQ(read_u32(m, n + 8), 0u) << i;
        // Each node owns 392 bytes after the light table. Nine of them from 0x744 end at 1860 +
        // 3528 = 5388, exactly the requested size.
        EXPECT_EQ(read_u32(m, n + 0xC), b + 0x744 + 392 * i) << i;
        // Nine floats per node, zero except the last three of node 0, which are 1.
        for (uint32_t off = 0x10; off <= 0x30; off += 4)
            EXPECT_EQ(read_f32(m, n + off), i == 0 && off >= 0x28 ? 1.0f : 0.0f) << i << " +" << off;
    }
    // Camera.
    const uint32_t c = b + 0x614;
    const std::pair<uint32_t, uint32_t> camera_words[] = {
        {0x00, 0xFFFFFFFF}, {0x04, 0},           {0x10, bits(0.0f)},     {0x14, bits(45.0f)},
        {0x18, bits(1.0f)}, {0x1C, bits(4096.0f)}, {0x20, bits(1.0f)},   {0x24, bits(aspect)},
        {0x28, b + 0x180},  {0x2C, b}};
    for (const auto& [off, want] : camera_words) EXPECT_EQ(read_u32(m, c + off), want) << "camera +" << off;
    // Viewports.
    const uint16_t vp[8] = {800, 600, 1023, 0, 800, 600, 0, 0};
    // Both viewports start alike. Sizes are in quarter pixels and halved, so 800 and 600 describe
    // a 400 x 300 view.
    for (uint32_t v = 0; v < 2; ++v)
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(read_u16(m, b + 0x180 + 16 * v + 2 * i), vp[i]) << v << " " << i;
    // Lights and their table.
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t l = b + 0x644 + 28 * i;
        EXPECT_EQ(read_u32(m, b + 0x724 + 4 * i), l) << i;
        EXPECT_EQ(read_u32(m, l), 0xFFFFFFFFu) << i;
        EXPECT_EQ(read_u32(m, l + 4), 0u) << i;
        for (uint32_t off = 0x08; off <= 0x14; off += 4) EXPECT_EQ(read_f32(m, l + off), 0.75f) << i << " +" << off;
        // Each light record points to its own 32 bytes at the front of the block; eight of them
        // fill 0x80 up to the viewports at 0x180.
        EXPECT_EQ(read_u32(m, l + 0x18), b + 0x80 + 32 * i) << i;
    }
    h.call(camera_rig_free, inst);
    EXPECT_EQ(h.call(heap_free_total).v0, before);
}

// Stands in for the allocator: register 2 is v0, the MIPS return value, so the caller sees a null
// block.
void no_memory(uint8_t*, portrt::RegisterContext* ctx) { ctx->gpr[2] = 0; }

TEST_F(CameraRig, CreateReturnsZeroWithoutMemory) {
    // Patched after SetUp has booted the game, so only the rig's own allocation fails.
    test_support::FunctionPatch patch(game::heap_alloc, no_memory);
    EXPECT_EQ(create(), 0u);
}

TEST_F(CameraRig, SettersWorkOnRigsOnly) {
    const uint32_t inst = create();
    uint8_t* m = h.rdram();
    const uint32_t b = inst - 0x1A0, md = b + 0x388;
    struct Count { int32_t n, nodes, lights; };
    // The light count is capped at 8 and the node count is one more: 3 gives 4 nodes, while 9 and
    // 100 both give 9.
    for (const Count& k : {Count{0, 1, 0}, Count{3, 4, 3}, Count{8, 9, 8}, Count{9, 9, 8}, Count{100, 9, 8}}) {
        h.call(camera_rig_set_light_count, inst, k.n);
        EXPECT_EQ(read_u32(m, md + 0x10), uint32_t(k.nodes)) << k.n;
        EXPECT_EQ(read_u32(m, md + 0x14), uint32_t(k.lights)) << k.n;
    }
    // Index 9 wraps to light record 1 and node 2.
    h.call(camera_rig_set_light_direction, inst, 9u, bits(1.5f), bits(-2.0f), bits(3.25f));
    // Scans all nine nodes, so a write to a neighbour of node 2 would show as well.
    for (uint32_t i = 0; i < 9; ++i)
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(read_f32(m, b + 0x3D4 + 64 * i + 0x10 + 4 * k),
                      i == 2 ? (k == 0 ? 1.5f : k == 1 ? -2.0f : 3.25f) : 0.0f) << i << " " << k;
    h.call(camera_rig_set_light_color, inst, 9u, bits(0.1f), bits(0.2f), bits(0.3f), bits(0.4f));
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t l = b + 0x644 + 28 * i;
        // The fourth argument is stored first, ahead of the other three in their order.
        const float want[4] = {0.4f, 0.1f, 0.2f, 0.3f};
        for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(read_f32(m, l + 8 + 4 * k), i == 1 ? want[k] : 0.75f) << i << k;
    }
    h.call(camera_rig_set_viewport, inst, bits(10.0f), bits(20.0f), bits(110.5f), bits(220.25f));
    // The arguments are two opposite corners. The scale is twice their difference, (110.5 - 10) *
    // 2 = 201, and the centre twice their sum, (10 + 110.5) * 2 = 241. Vertically 400.5 and 480.5
    // are stored as 400 and 480.
    const int16_t vp[8] = {201, 400, 1023, 0, 241, 480, 0, 0};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(int16_t(read_u16(m, b + 0x180 + 2 * i)), vp[i]) << i;
    h.call(camera_rig_set_viewport, inst, bits(0.0f), bits(0.0f), bits(400.0f), bits(300.0f));
    const int16_t full[4] = {800, 600, 800, 600};
    // Skips the depth and padding halfwords: i = 0, 1 read the scale at +0 and +2, i = 2, 3 the
    // centre at +8 and +10.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(int16_t(read_u16(m, b + 0x180 + (i < 2 ? 2 * i : 8 + 2 * (i - 2)))), full[i]) << i;

    // Another instance without the rig flag: a copy of the rig's block is left byte for byte.
    const uint32_t other = h.call(heap_alloc, 5388u).v0;
    for (uint32_t i = 0; i < 5388; i += 4) portrt::write_u32(m, other + i, read_u32(m, b + i));
    const uint32_t oinst = other + 0x1A0;
    // 0x818 without bit 0x800, the flag that marks a rig.
    portrt::write_u32(m, oinst, 0x018);
    // The copied pointers still lead into the original block. Redirecting these makes a setter
    // that ignored the flag write into the copy, where the comparison below would catch it.
    portrt::write_u32(m, oinst + 8, other + 0x388);
    portrt::write_u32(m, other + 0x388 + 0x28, other + 0x3D4);
    portrt::write_u32(m, other + 0x388 + 0x34, other + 0x614);
    portrt::write_u32(m, other + 0x388 + 0x38, other + 0x724);
    portrt::write_u32(m, other + 0x614 + 0x28, other + 0x180);
    for (uint32_t i = 0; i < 8; ++i) portrt::write_u32(m, other + 0x724 + 4 * i, other + 0x644 + 28 * i);
    std::vector<uint32_t> snapshot;
    // Taken after the pointers are redirected, so those edits don't count as changes.
    for (uint32_t i = 0; i < 5388; i += 4) snapshot.push_back(read_u32(m, other + i));
    const uint32_t free_before = h.call(heap_free_total).v0;
    h.call(camera_rig_set_light_count, oinst, 5);
    h.call(camera_rig_set_light_direction, oinst, 1u, bits(9.0f), bits(9.0f), bits(9.0f));
    h.call(camera_rig_set_light_color, oinst, 1u, bits(9.0f), bits(9.0f), bits(9.0f), bits(9.0f));
    h.call(camera_rig_set_viewport, oinst, bits(1.0f), bits(1.0f), bits(9.0f), bits(9.0f));
    h.call(camera_rig_free, oinst);
    // An unchanged total shows that the free call released nothing for an unflagged instance.
    EXPECT_EQ(h.call(heap_free_total).v0, free_before);
    for (uint32_t i = 0; i < 5388; i += 4) EXPECT_EQ(read_u32(m, other + i), snapshot[i / 4]) << "+" << i;
}

TEST_F(CameraRig, FreshRigDrawsCameraOneLightPairAndTheResetCommands) {
    const uint32_t inst = create();
    uint8_t* m = h.rdram();
    const uint32_t b = inst - 0x1A0;
    const uint32_t dl = engine_test::Engine::dl_buffer;
    // The draw returns the address just past its last command, which bounds the list read back.
    const uint32_t end = h.call(engine_instance_draw, dl, inst).v0;
    const Commands got = read_commands(m, dl, end);
    // Built after the draw, because the halfword at camera +8 is read from memory as it stands
    // then. The 24 in the 0xDB020000 command is the size of one light, hence a count of one.
    Commands want{{0xE7000000, 0},          {0xE2001E01, 0},          {0xE2001D00, 0},
                  {0xE3001A01, 0x00000020}, {0xE3001801, 0x00000080}, {0xE3001700, 0},
                  {0xE3001402, 0x00000C00}, {0xE3001201, 0x00002000}, {0xE3000F00, 0x00010000},
                  {0xE3001001, 0},          {0xE3000D01, 0},          {0xE3000C00, 0x00080000},
                  {0xE3000A01, 0},          {0xE200001C, 0x00552078}, {0xFA000000, 0xFFFFFF80},
                  {0xFCFFFFFF, 0xFFFE793C}, {0xE3000800, 0},          {0xDA380007, b},
                  {0xDB0E0000, read_u16(m, b + 0x614 + 8)},           {0xDC080008, b + 0x180},
                  {0xDC08090A, b + 0x80},   {0xDC08060A, 0x800D6208}, {0xDB020000, 24},
                  {0xD9F2FFFF, 0},          {0xD9FFFFFF, 0x00220405}, {0xE3000A01, 0},
                  {0xFA000000, 0},          {0xE200001C, 0x00552078}, {0xE3001201, 0x00002000}};
    // Must stop the test on a short list, or begin() + want.size() below would run past the end of
    // got.
    ASSERT_GE(got.size(), want.size());
    EXPECT_TRUE(same_commands(Commands(got.begin(), got.begin() + want.size()), want));
    // Whatever follows the expected commands is not compared word for word; it just must not load
    // a matrix, call a mesh list or load vertices, since a fresh rig has no mesh to show.
    for (std::size_t i = want.size(); i < got.size(); ++i) {
        const uint8_t op = got[i].first >> 24;
        EXPECT_NE(op, 0xDA) << "matrix at " << i;
        EXPECT_NE(op, 0xDE) << "mesh list at " << i;
        EXPECT_NE(op, 0x01) << "vertices at " << i;
    }
}

}  // namespace
