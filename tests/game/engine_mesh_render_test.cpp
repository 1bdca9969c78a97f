/*
 * Checks the display list the engine writes for model instances against command words built by
 * hand. Each test assembles a model from resources, creates an instance in emulated RDRAM, runs
 * the update and then func_800A7EFC, which returns the end of the list it wrote at dl_buffer. The
 * words between the two addresses are read back and compared in order. Matrices, light blocks and
 * look-ats are double-buffered, so the expected addresses depend on the instance's current slot,
 * and the update must run before each draw that checks freshly computed data.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixture.hpp"

using namespace game;
using engine_test::Commands;
using engine_test::read_commands;
using engine_test::same_commands;
using portrt::call;
using portrt::read_u32;
using portrt::read_u8;
using test_support::ResourceBuilder;

namespace {

// Clears the top three address bits, so 0x800D6208 becomes 0x000D6208. Segment bases and display
// list calls are expected in this form, while matrix, light and viewport words keep the full
// address.
constexpr uint32_t phys(uint32_t a) { return a & 0x1FFFFFFF; }

// Adds a model builder and the two command runs that recur in the expected lists. The tests index
// into the output by the lengths of these runs, 19 words for the camera and 6 for the reset, so
// changing either shifts those indices.
class MeshRender : public engine_test::Engine {
protected:
    // Camera node, `lights` light nodes and one object root at (3, 0, 0).
    int32_t add_model(uint32_t lights, bool camera, std::vector<uint16_t> commands) {
        // Nodes go in as camera, then lights, then object, and the stream addresses them by that
        // index. With a camera and one light the object is node 2, hence 0x0202 in the first test
        // and byte offset 128 at 64 bytes a node.
        ResourceBuilder::Model m;
        if (camera) {
            m.camera = res.add(ResourceBuilder::camera_kind, ResourceBuilder::camera(60.0f, 1.0f, 100.0f, 1.5f));
            ResourceBuilder::Node c;
            c.kind = 4;
            // On a camera node the angles act as the eye position: the billboard test's expected
            // direction only works out with the eye at (0, 0, 10).
            c.angles[2] = 10.0f;
            m.nodes.push_back(c);
        }
        for (uint32_t i = 0; i < lights; ++i) {
            ResourceBuilder::Node l;
            l.kind = 3;
            // Neighbouring lights get their nonzero component on different axes, so a light paired
            // with the wrong node shows up in its direction bytes.
            l.angles[i % 3] = 2.0f;
            m.nodes.push_back(l);
            // The first argument is the intensity and the other three the colour. Two of these lie
            // outside 0 to 1 on purpose, to exercise the clamp at both ends.
            m.lights.push_back(res.add_light(0.5f, 1.5f, 0.25f, -1.0f));
        }
        ResourceBuilder::Node object;
        object.flags = node_flag::root;
        object.position[0] = 3.0f;
        m.nodes.push_back(object);
        ResourceBuilder::Mesh mesh;
        mesh.batches = {ResourceBuilder::Batch{}, ResourceBuilder::Batch{0, 1, 1, 1, 1.0f}};
        m.meshes = {res.add(ResourceBuilder::mesh_kind, ResourceBuilder::mesh(mesh))};
        ResourceBuilder::Texture t;
        m.textures = {res.add(res.kinds().dl, ResourceBuilder::texture(t))};
        m.values = {{7.9f, {-5, 5}}, {7.9f, {250, 5}}};
        m.commands = std::move(commands);
        return res.add(ResourceBuilder::model_kind, ResourceBuilder::model(m), true);
    }

    // Expects 16 fixed state words, then three that point into the camera. The projection matrix
    // (64 bytes a slot) and the perspective normalisation (a halfword a slot) follow the slot; the
    // viewport is shared by both.
    static Commands camera_block(uint8_t* rdram, const EngineCamera& cam, uint32_t slot) {
        Commands c{{0xE2001E01, 0},          {0xE2001D00, 0},          {0xE3001A01, 0x00000020},
                   {0xE3001801, 0x00000080}, {0xE3001700, 0},          {0xE3001402, 0x00000C00},
                   {0xE3001201, 0x00002000}, {0xE3000F00, 0x00010000}, {0xE3001001, 0},
                   {0xE3000D01, 0},          {0xE3000C00, 0x00080000}, {0xE3000A01, 0},
                   {0xE200001C, 0x00552078}, {0xFA000000, 0xFFFFFF80}, {0xFCFFFFFF, 0xFFFE793C},
                   {0xE3000800, 0}};
        c.push_back({0xDA380007, cam.matrices() + 64 * slot});
        // The value is read back from the camera after the draw, so this checks that the right
        // slot's halfword was used, not that the number itself is correct.
        c.push_back({0xDB0E0000, portrt::read_u16(rdram, cam.addr() + 8 + 2 * slot)});
        c.push_back({0xDC080008, cam.viewport()});
        return c;
    }
    // Expected after the lights, or directly after the opening sync when camera and lights are
    // off. Of the two geometry mode words, the first only clears bits and the second only sets
    // them.
    static Commands reset_block() {
        return {{0xD9F2FFFF, 0},          {0xD9FFFFFF, 0x00220405}, {0xE3000A01, 0},
                {0xFA000000, 0},          {0xE200001C, 0x00552078}, {0xE3001201, 0x00002000}};
    }
};

TEST_F(MeshRender, OneLightModelDrawsWordForWordAndAlternatesSlots) {
    const int32_t model = add_model(1, true, {0x0400, 0x0202, 0x01FF, 0x0500, 0x0100, 0x0300, 0x0301, 0x0501, 0x0900});
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const uint32_t inst = call(rdram, ctx, engine_instance_create, model).v0;
        const EngineModel m{rdram, read_u32(rdram, inst + 8)};
        const EngineCamera cam{rdram, m.camera()};
        const EngineLight light{rdram, read_u32(rdram, m.lights())};
        const EngineMesh mesh{rdram, read_u32(rdram, m.meshes())};
        const DlResource tex{rdram, read_u32(rdram, m.textures())};
        const EngineNode object{rdram, m.nodes() + 128};
        const Commands texture_call{{0xDB06002C, phys(tex.addr() + 8)}, {0xDE000000, phys(tex.display_list())}};
        // Two frames cover both buffers. After each one the slot byte at offset 4 of the instance
        // must already name the other slot, which the next pass then expects.
        for (uint32_t slot : {0u, 1u}) {
            call(rdram, ctx, engine_obj_update, inst);
            const uint32_t dl = engine_test::Engine::dl_buffer;
            const uint32_t end = call(rdram, ctx, func_800A7EFC, dl, inst).v0;
            EXPECT_EQ(read_u8(rdram, inst + 4), slot ^ 1);
            const uint32_t b = light.blocks() + 16 * slot;
            Commands want{{0xE7000000, 0}};
            for (const auto& c : camera_block(rdram, cam, slot)) want.push_back(c);
            // The lone light goes to offset 9 * 8 = 72, the second light position, and a fixed
            // block at 0x800D6208 fills the first at 48. As the count is 24 * 1, the microcode
            // takes the position after the one directional light as ambient, so the model's light
            // acts as ambient.
            want.push_back({0xDC08090A, b});
            want.push_back({0xDC08060A, 0x800D6208});
            want.push_back({0xDB020000, 24});
            for (const auto& c : reset_block()) want.push_back(c);
            // A segment word's low offset is four times the segment number: 0x28 sets segment 10
            // to the vertices, and 0x2C in the texture call sets segment 11.
            want.push_back({0xDB060028, phys(mesh.vertices())});
            want.push_back({0xDA380003, object.state() + 64 * slot});
            want.push_back({0xD7000000, 0});
            for (const auto& c : Commands{{0xE7000000, 0},
                                          {0xD9D2FBFF, 0},
                                          {0xD9FFFFFF, 0x00020005},
                                          {0xFA000000, 0xFFFFFFFF},
                                          {0xFC323864, 0xFF73FFFF},
                                          {0xE3000A01, 0},
                                          {0xE200001C, 0x00552070},
                                          {0xDE000000, phys(read_u32(rdram, mesh.display_lists()))}})
                want.push_back(c);
            // The texture call is expected twice in a row with no state words in between, and the
            // mesh's own list is called just once in the whole stream.
            for (int i = 0; i < 2; ++i)
                for (const auto& c : texture_call) want.push_back(c);
            want.push_back({0xD7000000, 0});
            EXPECT_TRUE(same_commands(read_commands(rdram, dl, end), want)) << "slot " << slot;
            // The light block: colour clamped, times intensity and K; direction from row 2.
            const uint8_t colour[3] = {127, 31, 0};
            // With 255 as the factor, 1.5 clamps to 1 and gives 0.5 * 255 = 127.5, cut to 127;
            // 0.25 gives 31.875, cut to 31; -1 clamps to 0. Each colour is stored twice, at
            // offsets 0 and 4.
            for (uint32_t c = 0; c < 3; ++c) {
                EXPECT_EQ(read_u8(rdram, b + c), colour[c]) << c;
                EXPECT_EQ(read_u8(rdram, b + 4 + c), colour[c]) << c;
            }
            // With one light the update's light pass takes no node, so its
            // world matrix is still the zeroed one of the load.
            for (uint32_t a = 8; a < 11; ++a) EXPECT_EQ(read_u8(rdram, b + a), 0) << a;
            EXPECT_EQ(MeshRenderState(rdram, MeshRenderState::address).lights(0), light.addr());
            EXPECT_EQ(MeshRenderState(rdram, MeshRenderState::address).lights(1), 0u);
            EXPECT_EQ(MeshRenderState(rdram, MeshRenderState::address).model_tables(), 0u);
            // The object's render matrix: world with its translation x16.
            EXPECT_EQ(portrt::read_f32(rdram, object.state() + 0xB0), 48.0f);
            EXPECT_EQ(object.flags() & 0x2, 0x2);
        }
    });
}

TEST_F(MeshRender, LightCountsCameraSwitchesAndNoCamera) {
    const int32_t three = add_model(3, true, {});
    const int32_t bare = add_model(2, false, {0x0200, 0x0500});
    const int32_t many = add_model(9, true, {});
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const uint32_t dl = engine_test::Engine::dl_buffer;
        const uint32_t inst = call(rdram, ctx, engine_instance_create, three).v0;
        const EngineModel m{rdram, read_u32(rdram, inst + 8)};
        call(rdram, ctx, engine_obj_update, inst);
        uint32_t end = call(rdram, ctx, func_800A7EFC, dl, inst).v0;
        Commands got = read_commands(rdram, dl, end);
        // Index 20 is the first light word: one sync plus the 19 camera words come before it.
        // Three lights and their count word make the four taken here.
        Commands lights(got.begin() + 20, got.begin() + 24);
        Commands want;
        // The command holds the light's offset divided by 8, so lights 0, 1 and 2 give 6, 9 and
        // 12. The count is 24 * 2 because the last of the three is the ambient one.
        for (uint32_t i = 0; i < 3; ++i)
            want.push_back({0xDC080000 | ((48 + 24 * i) / 8) << 8 | 0x0A, EngineLight{rdram, read_u32(rdram, m.lights() + 4 * i)}.blocks()});
        want.push_back({0xDB020000, 48});
        EXPECT_TRUE(same_commands(lights, want));

        // Camera off and lights off: neither block, the light slots cleared.
        call(rdram, ctx, engine_obj_camera_off, inst);
        call(rdram, ctx, engine_obj_set_flag80, inst);
        // There is no update before this draw, so the change in output comes from the two calls
        // above alone. The model's stream is empty, which leaves just the sync and the reset.
        end = call(rdram, ctx, func_800A7EFC, dl, inst).v0;
        got = read_commands(rdram, dl, end);
        Commands want_off{{0xE7000000, 0}};
        for (const auto& c : reset_block()) want_off.push_back(c);
        EXPECT_TRUE(same_commands(got, want_off));
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(MeshRenderState(rdram, MeshRenderState::address).lights(i), 0u);

        // More than eight lights: the light table's eight are loaded.
        const uint32_t crowd = call(rdram, ctx, engine_instance_create, many).v0;
        call(rdram, ctx, engine_obj_update, crowd);
        end = call(rdram, ctx, func_800A7EFC, dl, crowd).v0;
        got = read_commands(rdram, dl, end);
        // The eighth light sits at 48 + 24 * 7 = 216, encoded as 27. The count word and the start
        // of the reset block must follow at once, which proves that the ninth light was not
        // loaded.
        EXPECT_EQ(got[20 + 7].first, 0xDC080000u | ((48 + 24 * 7) / 8) << 8 | 0x0A);
        EXPECT_EQ(got[20 + 8], (engine_test::Command{0xDB020000, 24 * 7}));
        EXPECT_EQ(got[20 + 9].first, 0xD9F2FFFFu);

        // No camera: the light nodes start at node 0; the stream's node command
        // selects a node before any mesh and scales by 1.0, and its batch
        // command, without a mesh, draws nothing.
        const uint32_t b = call(rdram, ctx, engine_instance_create, bare).v0;
        const EngineModel bm{rdram, read_u32(rdram, b + 8)};
        call(rdram, ctx, engine_obj_update, b);
        end = call(rdram, ctx, func_800A7EFC, dl, b).v0;
        got = read_commands(rdram, dl, end);
        // One sync, two lights with their count, six reset words and one matrix. The assert leaves
        // the lambda on a mismatch, before the indexing below could run past the end.
        ASSERT_EQ(got.size(), 1u + 3u + 6u + 1u);
        EXPECT_EQ(got[1].first, 0xDC08060Au);
        EXPECT_EQ(portrt::read_s8(rdram, EngineLight{rdram, read_u32(rdram, bm.lights())}.blocks() + 8), 90);  // node 0: x
        // Node 1 has a nonzero y angle, yet this byte stays 0: the last light gets no direction
        // from its node, just as the only light got none in the first test.
        EXPECT_EQ(portrt::read_s8(rdram, EngineLight{rdram, read_u32(rdram, bm.lights() + 4)}.blocks() + 9), 0);
        EXPECT_EQ(got.back(), (engine_test::Command{0xDA380003, EngineNode{rdram, bm.nodes()}.state()}));
    });
}

TEST_F(MeshRender, ReflectionBatchesLoadLookAtsAndBillboardsFaceTheEye) {
    ResourceBuilder::Model m;
    m.camera = res.add(ResourceBuilder::camera_kind, ResourceBuilder::camera(60.0f, 1.0f, 100.0f, 1.5f));
    m.nodes.resize(2);
    m.nodes[0].kind = 4;
    m.nodes[0].angles[2] = 10.0f;
    m.nodes[1].flags = node_flag::root | node_flag::billboard;
    m.nodes[1].position[0] = 3.0f;
    for (float& s : m.nodes[1].scale) s = 2.0f;
    ResourceBuilder::Mesh mesh;
    mesh.batches = {ResourceBuilder::Batch{0x001}};
    m.meshes = {res.add(ResourceBuilder::mesh_kind, ResourceBuilder::mesh(mesh))};
    m.commands = {0x0400, 0x0201, 0x0500};
    const int32_t model = res.add(ResourceBuilder::model_kind, ResourceBuilder::model(m));
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const uint32_t inst = call(rdram, ctx, engine_instance_create, model).v0;
        const EngineModel em{rdram, read_u32(rdram, inst + 8)};
        const EngineMesh me{rdram, read_u32(rdram, em.meshes())};
        const uint32_t dl = engine_test::Engine::dl_buffer;
        for (uint32_t slot : {0u, 1u}) {
            call(rdram, ctx, engine_obj_update, inst);
            const uint32_t end = call(rdram, ctx, func_800A7EFC, dl, inst).v0;
            const Commands got = read_commands(rdram, dl, end);
            ASSERT_GE(got.size(), 3u);
            // Each slot holds two 16-byte look-at blocks. They load to offsets 0 and 3 * 8 = 24,
            // below the first light at 48, and must come before the mesh list that uses them.
            const uint32_t la = me.look_at_blocks() + 32 * slot;
            EXPECT_TRUE(same_commands(Commands(got.end() - 3, got.end()),
                                      {{0xDC08000A, la},
                                       {0xDC08030A, la + 16},
                                       {0xDE000000, phys(read_u32(rdram, me.display_lists()))}}));
            EXPECT_NE(read_u32(rdram, la + 8) | read_u32(rdram, la + 24), 0u);  // direction bytes written
        }
        // The billboard's render matrix: rows scaled by the node's scale, row 2 towards the eye.
        // The up axis is the world row 1 as it is (length 2 here, from the node's own scale),
        // so the up and back rows carry it twice.
        const uint32_t render = EngineNode{rdram, em.nodes() + 64}.state() + node_state::render;
        // The vector from the object at (3, 0, 0) to the eye at (0, 0, 10) is (-3, 0, 10), and its
        // squared length is 9 + 100 = 109.
        const float d[3] = {-3.0f / std::sqrt(109.0f), 0.0f, 10.0f / std::sqrt(109.0f)};
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(portrt::read_f32(rdram, render + 0x20 + 4 * static_cast<uint32_t>(c)), 4.0f * d[c], 1e-5) << c;
            EXPECT_NEAR(portrt::read_f32(rdram, render + 0x10 + 4 * static_cast<uint32_t>(c)), c == 1 ? 4.0f : 0.0f, 1e-5);
        }
        // The right row carries the scale once, giving about 2 * 0.958 = 1.916, unlike the other
        // two rows. The translation below is not scaled at all, just 3 * 16 = 48.
        EXPECT_NEAR(portrt::read_f32(rdram, render + 0x00), 2.0f * d[2], 1e-5);
        EXPECT_EQ(portrt::read_f32(rdram, render + 0x30), 48.0f);
        EXPECT_EQ(portrt::read_f32(rdram, render + 0x3C), 1.0f);
    });
}

}  // namespace
