/*
 * Checks engine instances from creation to update: flags and fog, mesh values and the commands
 * emitted for them, node transforms, camera, lights and hierarchies. Tests either build a model
 * resource and work on a game thread through run, or plant nodes and instances straight into guest
 * memory and call single routines. An instance points to its own copy of the model, whose nodes
 * each have a state block, where the update leaves a world matrix and a render matrix with
 * translations 16 times as large. Matrices are row based: rows 0 to 2 are the axes, row 3 is the
 * translation. The fourth column of the axis rows can carry scales that are kept apart from the
 * rotation.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixture.hpp"
#include "game/math_fixed.hpp"
#include "game/math_float.hpp"

using namespace game;
using engine_test::Command;
using engine_test::Commands;
using engine_test::free_total;
using engine_test::read_commands;
using engine_test::same_commands;
using portrt::call;
using portrt::call_at;
using portrt::read_f32;
using portrt::read_s16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_f32;
using portrt::write_u32;
using test_support::ResourceBuilder;

namespace {

float element(const uint8_t* rdram, uint32_t m, int r, int c) { return read_f32(rdram, m + float_matrix4::element(r, c)); }

// Measures one axis over its first three elements, which gives the scale baked into that axis. A
// scale carried in the fourth column does not count.
float row_length(const uint8_t* rdram, uint32_t m, int r) {
    const float x = element(rdram, m, r, 0), y = element(rdram, m, r, 1), z = element(rdram, m, r, 2);
    return std::sqrt(x * x + y * y + z * z);
}

// Leaves the fourth element unchecked, since in rows 0 to 2 it may hold a scale; tests that care
// compare it themselves.
void expect_row(const uint8_t* rdram, uint32_t m, int r, float x, float y, float z, const char* what) {
    EXPECT_NEAR(element(rdram, m, r, 0), x, 1e-5) << what << " row " << r;
    EXPECT_NEAR(element(rdram, m, r, 1), y, 1e-5) << what << " row " << r;
    EXPECT_NEAR(element(rdram, m, r, 2), z, 1e-5) << what << " row " << r;
}

class EngineInstances : public engine_test::Engine {
protected:
    // Lays the nodes out in the order the update expects: the camera first, then the lights, then
    // the objects. A light node sits at 1 + i and an object at 1 + lights + i, and the tests
    // address them by these numbers.
    int32_t add_camera_model(float near, float far, uint32_t lights, uint32_t objects) {
        const int32_t cam = res.add(ResourceBuilder::camera_kind, ResourceBuilder::camera(60.0f, near, far, 1.5f));
        ResourceBuilder::Model m;
        m.camera = cam;
        m.nodes.resize(1 + lights + objects);
        m.nodes[0].kind = 4;
        // For a kind 4 node the three angle fields hold the eye and the position fields the
        // target, which stays 0 here.
        m.nodes[0].angles[2] = 10.0f;  // eye (0, 0, 10), target 0
        for (uint32_t i = 0; i < lights; ++i) {
            m.lights.push_back(res.add_light(1.0f, 1, 1, 1));
            m.nodes[1 + i].kind = 3;
            // For a kind 3 node the angle fields hold a direction; its length does not matter, as
            // it gets normalised.
            m.nodes[1 + i].angles[2] = 2.0f;
        }
        for (uint32_t i = 0; i < objects; ++i) {
            // The update starts its walk at nodes marked as roots, so an object without this flag
            // or a parent would not be reached.
            m.nodes[1 + lights + i].flags = node_flag::root;
            m.nodes[1 + lights + i].position[0] = 3.0f;
        }
        return res.add(ResourceBuilder::model_kind, ResourceBuilder::model(m));
    }
};

TEST_F(EngineInstances, CreationFlagsFogAndSetters) {
    const int32_t model = add_camera_model(1.0f, 100.0f, 0, 2);
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const uint32_t free0 = free_total(rdram, ctx);
        // No resource has the number 999, so creation returns 0 and the heap total must be what it
        // was before.
        EXPECT_EQ(call(rdram, ctx, engine_instance_create, 999u).v0, 0u);
        EXPECT_EQ(free_total(rdram, ctx), free0);  // nothing left behind

        const uint32_t inst = call(rdram, ctx, engine_instance_create, model).v0;
        ASSERT_NE(inst, 0u);
        EXPECT_EQ(read_u32(rdram, inst + 0x000), 0u);
        EXPECT_EQ(read_u8(rdram, inst + 0x004), 0);
        EXPECT_EQ(read_u8(rdram, inst + 0x005), 0);
        EXPECT_EQ(portrt::read_u16(rdram, inst + 0x006), 1);
        EXPECT_EQ(read_u32(rdram, inst + 0x1D0), 0u);
        EXPECT_EQ(read_u32(rdram, read_u32(rdram, inst + 0x008)), 0xFFFFFFFFu);  // a private model copy
        // The model matrix at 0x0C and the camera matrix at 0x4C both start as identity; every
        // fifth element, starting with element 0, lies on the diagonal.
        for (uint32_t m : {0x00Cu, 0x04Cu})
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ(read_f32(rdram, inst + m + 4 * static_cast<uint32_t>(i)), i % 5 == 0 ? 1.0f : 0.0f);

        // Every switch and its twin address.
        struct Switch {
            uint32_t set, clear, bit;
        };
        // Bits 0x40 and 0x80 appear twice because two pairs of guest addresses operate the same
        // switch. Calling by address reaches each entry separately.
        for (const Switch s : {Switch{0x800A4590, 0x800A45A0, 0x04}, Switch{0x800A45B4, 0x800A45C4, 0x08},
                               Switch{0x800A45D8, 0x800A45E8, 0x10}, Switch{0x800A45FC, 0x800A460C, 0x20},
                               Switch{0x800A4090, 0x800A40A0, 0x40}, Switch{0x800A4620, 0x800A4630, 0x40},
                               Switch{0x800A40B4, 0x800A40C4, 0x80}, Switch{0x800A4644, 0x800A4654, 0x80},
                               Switch{0x800A4908, 0x800A4918, 0x100}, Switch{0x800A4668, 0x800A4678, 0x200},
                               Switch{0x800A4B58, 0x800A4B68, 0x4000}}) {
            // The outer bits are set beforehand, so a switch that overwrote the word instead of
            // changing its own bit would be caught.
            write_u32(rdram, inst, 0x80000001);
            call_at(rdram, ctx, s.set, inst);
            EXPECT_EQ(read_u32(rdram, inst), 0x80000001u | s.bit) << std::hex << s.set;
            call_at(rdram, ctx, s.clear, inst);
            EXPECT_EQ(read_u32(rdram, inst), 0x80000001u) << std::hex << s.clear;
        }
        // Slot 3 is stored as 1; the update test reads the second camera matrix for that slot.
        call(rdram, ctx, engine_obj_set_slot, inst, 3u);
        EXPECT_EQ(read_u8(rdram, inst + 4), 1);

        struct Fog {
            int32_t near, far, want_near, want_far, mult, offset;
        };
        // The range is first limited to 0 to 1000 and an empty one widened by 1: 0, 0 becomes 0, 1
        // and 500, 500 becomes 499, 500. The multiplier is 128000 / (far - near) and the offset
        // (500 - near) x 256 / (far - near). For 600, 100 that is 128000 / -500 = -256 and -25600
        // / -500 = 51.2, cut to 51.
        for (const Fog f : {Fog{0, 0, 0, 1, 128000, 128000}, Fog{500, 500, 499, 500, 128000, 256},
                            Fog{-20, 2000, 0, 1000, 128, 128}, Fog{600, 100, 600, 100, -256, 51}}) {
            call(rdram, ctx, engine_obj_set_fog_range, inst, f.near, f.far);
            EXPECT_EQ(portrt::read_s32(rdram, inst + 0x1D8), f.want_near) << f.near;
            EXPECT_EQ(portrt::read_s32(rdram, inst + 0x1DC), f.want_far) << f.near;
            EXPECT_EQ(portrt::read_s32(rdram, inst + 0x1E0), f.mult) << f.near;
            EXPECT_EQ(portrt::read_s32(rdram, inst + 0x1E4), f.offset) << f.near;
        }
        // Channels are clamped to a byte and packed with the first one on top: -5 becomes 00, 300
        // becomes FF, then 80 and FF.
        call(rdram, ctx, engine_obj_set_fog_color, inst, -5, 300, 128, 255);
        EXPECT_EQ(read_u32(rdram, inst + 0x1D4), 0x00FF80FFu);
    });
}

TEST_F(EngineInstances, MeshValuesColoursAndEmitters) {
    ResourceBuilder::Mesh plain;
    plain.batches = {ResourceBuilder::Batch{}, ResourceBuilder::Batch{}};
    ResourceBuilder::Mesh framed = plain;
    // The two meshes are alike except for this table, which later decides whether the emitter can
    // choose between two buffers.
    framed.frame_table = true;
    const int32_t m0 = res.add(ResourceBuilder::mesh_kind, ResourceBuilder::mesh(plain));
    const int32_t m1 = res.add(ResourceBuilder::mesh_kind, ResourceBuilder::mesh(framed));
    ResourceBuilder::Texture t;
    const int32_t tex = res.add(res.kinds().dl, ResourceBuilder::texture(t));
    ResourceBuilder::Model m;
    m.nodes.resize(1);
    m.meshes = {m0, m1};
    m.textures = {tex};
    const int32_t model = res.add(ResourceBuilder::model_kind, ResourceBuilder::model(m));
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const uint32_t inst = call(rdram, ctx, engine_instance_create, model).v0;
        const EngineModel em{rdram, read_u32(rdram, inst + 8)};
        const uint32_t mesh0 = read_u32(rdram, em.meshes()), mesh1 = read_u32(rdram, em.meshes() + 4);
        // With two meshes the valid numbers are 0 and 1, so these are the nearest ones outside;
        // neither mesh may change.
        for (int32_t bad : {-1, 2}) {
            call(rdram, ctx, engine_mesh_set_value, inst, bad, 0.5f);
            EXPECT_EQ(read_f32(rdram, mesh0 + 0x10), 0.0f);
            EXPECT_EQ(read_f32(rdram, mesh1 + 0x10), 0.0f);
        }
        call(rdram, ctx, engine_mesh_set_value, inst, 1, 0.5f);
        EXPECT_EQ(read_f32(rdram, mesh1 + 0x10), 0.5f);

        // Colours go byte by byte into a batch that starts off a word boundary.
        const uint32_t colour = engine_test::Engine::scratch;
        for (uint32_t i = 0; i < 4; ++i) write_f32(rdram, colour + 4 * i, 0.25f * static_cast<float>(i + 1));
        call(rdram, ctx, engine_mesh_set_color, inst, 0u, 1u, colour);
        const uint32_t batch = read_u32(rdram, mesh0 + 0x2C) + 20;
        // Batches are 20 bytes long, yet this one does not start on a word boundary, so ordinary
        // word reads would not do. The assertion keeps the test from passing on an aligned batch
        // by accident.
        ASSERT_NE(batch % 4, 0u);
        EXPECT_EQ(read_f32_unaligned(rdram, batch + 4), 0.25f);
        EXPECT_EQ(read_f32_unaligned(rdram, batch + 8), 0.5f);
        EXPECT_EQ(read_f32_unaligned(rdram, batch + 12), 0.75f);
        // The fourth component is stored as 1 minus the given value: 1.0 goes in and 0.0 is found,
        // and the 0.0 given next comes back as 1.0.
        EXPECT_EQ(read_f32_unaligned(rdram, batch + 16), 0.0f);
        write_f32(rdram, colour + 12, 0.0f);
        call(rdram, ctx, engine_mesh_set_color, inst, 0u, 1u, colour);
        EXPECT_EQ(read_f32_unaligned(rdram, batch + 16), 1.0f);

        const uint32_t dl = engine_test::Engine::dl_buffer;
        const uint32_t texture = read_u32(rdram, em.textures());
        // An emitter returns the address after its last command, which is where the next one goes
        // on. Two commands of 8 bytes make 16.
        EXPECT_EQ(call(rdram, ctx, engine_dl_resource_emit, dl, texture).v0, dl + 16);
        // Addresses in commands lose their top three bits, so 0x80500000 is written as 0x00500000.
        // The expected words apply the same mask.
        EXPECT_TRUE(same_commands(read_commands(rdram, dl, dl + 16),
                                  {{0xDB06002C, (texture + 8) & 0x1FFFFFFF},
                                   {0xDE000000, read_u32(rdram, texture + 0x10) & 0x1FFFFFFF}}));
        // The emitter records the resource it handled last in a global, which holds until it is
        // cleared.
        EXPECT_EQ(read_u32(rdram, engine_globals::last_dl_resource), texture);
        call(rdram, ctx, engine_dl_last_clear);
        EXPECT_EQ(read_u32(rdram, engine_globals::last_dl_resource), 0u);

        // Gives the two list commands a mesh should emit, one per batch, read from the mesh's own
        // table of list addresses.
        auto lists = [&](uint32_t mesh) {
            const uint32_t table = read_u32(rdram, mesh + 0x1C);
            return Commands{{0xDE000000, read_u32(rdram, table) & 0x1FFFFFFF},
                            {0xDE000000, read_u32(rdram, table + 4) & 0x1FFFFFFF}};
        };
        struct Case {
            uint32_t mesh, choice, buffer_word;
        };
        // The choice counts only for the mesh with a frame table: choice 1 takes the word at 0x24
        // there, while the plain mesh stays with the one at 0x20.
        for (const Case c : {Case{mesh0, 1, mesh0 + 0x20}, Case{mesh1, 0, mesh1 + 0x20}, Case{mesh1, 1, mesh1 + 0x24}}) {
            const uint32_t end = call(rdram, ctx, engine_mesh_emit, dl, c.mesh, c.choice).v0;
            Commands want{{0xDB060028, read_u32(rdram, c.buffer_word) & 0x1FFFFFFF}};
            for (const Command& l : lists(c.mesh)) want.push_back(l);
            EXPECT_TRUE(same_commands(read_commands(rdram, dl, end), want)) << c.choice;
        }
    });
}

// ---- node transform kinds, planted directly ----

class NodeKinds : public engine_test::Engine {
protected:
    static constexpr uint32_t node = 0x80530000, out = 0x80530100;
    // Reloads the library and builds a zeroed 64-byte node with its kind at offset 2 and the
    // floats from offset 0x10 on. Fields that are not listed stay 0, so a short list leaves out
    // scale or pivot.
    void plant(uint8_t kind, std::initializer_list<float> floats) {
        load();
        portrt::fill_guest(h.rdram(), node, 0, 64);
        portrt::write_u8(h.rdram(), node + 2, kind);
        uint32_t at = node + 0x10;
        for (float f : floats) {
            write_f32(h.rdram(), at, f);
            at += 4;
        }
        // The output is filled with a NaN pattern, so an element the routine does not write fails
        // a float comparison, and the kind 5 case can recognise the pattern.
        for (uint32_t i = 0; i < 16; ++i) write_u32(h.rdram(), out + 4 * i, 0x7F800001);
    }
};

TEST_F(NodeKinds, DirectionsLookAtsScaleColumnsAndBaking) {
    // A zero direction cannot be normalised, so row 2 falls back to (0, 1, 0). The direction (0,
    // 0, 2) below comes out with length 1.
    plant(3, {0, 0, 0});
    h.call(func_800A5660, node, out);
    expect_row(h.rdram(), out, 2, 0, 1, 0, "kind 3 zero");
    expect_row(h.rdram(), out, 0, 0, 0, 0, "kind 3 zero");
    EXPECT_EQ(element(h.rdram(), out, 3, 3), 1.0f);
    plant(3, {0, 0, 2});
    h.call(func_800A5660, node, out);
    expect_row(h.rdram(), out, 2, 0, 0, 1, "kind 3 (0, 0, 2)");

    // The fields are eye, target and one further float. With eye and target equal there is no view
    // direction, and the rows take fixed values instead while the eye still becomes the
    // translation.
    plant(4, {5, 6, 7, 5, 6, 7, 0});
    h.call(func_800A5660, node, out);
    expect_row(h.rdram(), out, 2, 0, 0, -1, "kind 4 eye = target");
    expect_row(h.rdram(), out, 0, -1, 0, 0, "kind 4 eye = target");
    expect_row(h.rdram(), out, 3, 5, 6, 7, "kind 4 eye");

    // The floats are angles, position (1, 2, 3) and scale (2, 3, 4). The axis rows stay at length
    // 1 and their scales go into the fourth column.
    plant(2, {0, 0, 0, 1, 2, 3, 2, 3, 4});
    h.call(func_800A5660, node, out);
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(row_length(h.rdram(), out, r), 1.0f, 1e-6);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(element(h.rdram(), out, r, 3), static_cast<float>(r + 2));
    expect_row(h.rdram(), out, 3, 1, 2, 3, "kind 2 position");
    // Source and destination are the same matrix. Baking multiplies each axis row by its fourth
    // element and clears that element, so row 0 ends with length 2 and a 0 there.
    h.call(mtx_bake_scale, out, out);
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(row_length(h.rdram(), out, r), static_cast<float>(r + 2), 1e-5);
        EXPECT_EQ(element(h.rdram(), out, r, 3), 0.0f);
    }
    EXPECT_EQ(element(h.rdram(), out, 3, 3), 1.0f);

    // Kind 1 subtracts the pivot through the scaled rows; a kind above 4 writes nothing.
    plant(1, {0, 0, 0, 10, 10, 10, 2, 1, 1, 1, 1, 1});
    h.call(func_800A5660, node, out);
    // Position 10 minus the pivot 1 times the scale (2, 1, 1) leaves 8, 9 and 9.
    expect_row(h.rdram(), out, 3, 8, 9, 9, "kind 1 pivot");
    plant(5, {1, 2, 3});
    h.call(func_800A5660, node, out);
    EXPECT_EQ(read_u32(h.rdram(), out), 0x7F800001u);
}

// A child scaled through an ordinary matrix product would be stretched along the parent's axes.
// Here the parent's (2, 1, 1) goes to the child's own axes: after a quarter turn the child's x
// axis lies along the parent's y and still has length 2, where the plain product would give it 1
// and stretch the y axis instead.
TEST_F(NodeKinds, AParentsScaleMovesAndScalesItsChildWithoutShear) {
    constexpr uint32_t parent = 0x80531000, child = 0x80531040, children = 0x80531080;
    constexpr uint32_t parent_state = 0x80532000, child_state = 0x80533000, world = 0x80534000;
    load();
    // One fill covers the parent, the child and the array of child pointers, which follow one
    // another in these 0x100 bytes.
    portrt::fill_guest(h.rdram(), parent, 0, 0x100);
    auto put = [&](uint32_t at, std::initializer_list<float> fs) {
        for (float f : fs) {
            write_f32(h.rdram(), at, f);
            at += 4;
        }
    };
    portrt::write_u8(h.rdram(), parent + 2, 2);
    // The byte at 3 is the number of children, the word at 4 points to the array of child
    // addresses and the word at 0xC to the node's state block.
    portrt::write_u8(h.rdram(), parent + 3, 1);
    write_u32(h.rdram(), parent + 4, children);
    write_u32(h.rdram(), parent + 0xC, parent_state);
    put(parent + 0x28, {2, 1, 1});
    write_u32(h.rdram(), children, child);
    // Node angles are stored in the engine's own unit. Dividing a quarter turn in radians by the
    // factor gives the stored value that the engine multiplies back to pi / 2.
    const float quarter = static_cast<float>((3.14159265358979323846 / 2) / engine_angle_factor);
    put(child + 0x10, {0, 0, quarter, 1, 0, 0, 1, 1, 1});
    write_u32(h.rdram(), child + 0xC, child_state);
    h.call(mtx_identity_float, world);
    // The walk expects scales in the fourth column, where a plain identity has zeros for its axis
    // rows.
    h.call(mtx_copy_unit_scale, world, world);  // as the update passes its root
    h.call(engine_node_walk, parent, world);
    const uint32_t cw = child_state + node_state::world;
    // The child's offset of 1 along x is doubled by the parent's scale, giving 2.
    expect_row(h.rdram(), cw, 3, 2, 0, 0, "child position");
    EXPECT_NEAR(row_length(h.rdram(), cw, 0), 2.0f, 1e-5);
    EXPECT_NEAR(row_length(h.rdram(), cw, 1), 1.0f, 1e-5);
    // The absolute value leaves the direction of the turn open; this test is about lengths.
    EXPECT_NEAR(std::fabs(element(h.rdram(), cw, 0, 1)), 2.0f, 1e-5);  // the x axis turned onto the parent's y
    // Of the two tested flag bits the walk sets 0x10 and leaves 0x2 clear, which in the tests
    // below marks camera and light nodes.
    EXPECT_EQ(portrt::read_u16(h.rdram(), child) & 0x12, 0x10);
}

// ---- the update ----

TEST_F(EngineInstances, UpdateBuildsCameraLightsAndHierarchies) {
    // The two models push the clip range against opposite limits. For the first, near 0.01 is
    // raised to 2 and far 64 x 16 gives 1024. For the second, 4000 x 16 = 64000 is held at 32000,
    // and near 1 comes out as 4.
    const int32_t clamped_low = add_camera_model(0.01f, 64.0f, 3, 2);
    const int32_t clamped_high = add_camera_model(1.0f, 4000.0f, 0, 1);
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        // The expected matrices are built here with the library's own routines, so the comparisons
        // can be exact to the bit.
        const uint32_t reference = engine_test::Engine::scratch;
        struct Case {
            int32_t model;
            float near, far;
        };
        for (const Case c : {Case{clamped_low, 2.0f, 1024.0f}, Case{clamped_high, 4.0f, 32000.0f}}) {
            const uint32_t inst = call(rdram, ctx, engine_instance_create, c.model).v0;
            call(rdram, ctx, engine_obj_set_slot, inst, 1u);
            call(rdram, ctx, engine_obj_update, inst);
            const EngineModel m{rdram, read_u32(rdram, inst + 8)};
            const EngineCamera cam{rdram, m.camera()};
            call(rdram, ctx, mtx_perspective_float, reference, reference + 0x40, cam.fov(), cam.aspect(), c.near, c.far, 2.0f);
            for (uint32_t i = 0; i < 16; ++i)
                EXPECT_EQ(read_u32(rdram, inst + 0x10C + 4 * i), read_u32(rdram, reference + 4 * i)) << c.far << " " << i;
            // The perspective routine also yields a 16-bit value next to its matrix; the update
            // has to store the same one in the camera record.
            EXPECT_EQ(portrt::read_u16(rdram, m.camera() + 0x0A), portrt::read_u16(rdram, reference + 0x40));
            // Camera world placement: eye (0, 0, 10), looking down -z; the render copy carries x16.
            const uint32_t s0 = EngineNode{rdram, m.nodes()}.state();
            expect_row(rdram, inst + 0x4C, 3, 0, 0, 10, "camera matrix");
            expect_row(rdram, s0 + node_state::render, 3, 0, 0, 160, "render camera");
            // The view is the inverse of the camera matrix, so the eye at z = 10 becomes a shift
            // of -10, and the render copy's is -160.
            expect_row(rdram, inst + 0x8C, 3, 0, 0, -10, "view");
            expect_row(rdram, inst + 0xCC, 3, 0, 0, -160, "render view");
            EXPECT_EQ((EngineNode{rdram, m.nodes()}.flags()) & 0x2, 0x2);
            // The fixed-point camera matrix of slot 1: projection x render view.
            call(rdram, ctx, mtx_mul_full, reference + 0x80, reference, inst + 0xCC);
            call(rdram, ctx, mtx_float_to_fixed, reference + 0x80, reference + 0xC0);
            // The camera keeps one 64-byte fixed-point matrix per slot, so slot 1 starts at offset
            // 64.
            for (uint32_t i = 0; i < 16; ++i)
                EXPECT_EQ(read_u32(rdram, cam.matrices() + 64 + 4 * i), read_u32(rdram, reference + 0xC0 + 4 * i));
        }
    });
}

// The pass starts at node 0, or at node 1 when the model has a camera, and takes one node fewer
// than there are lights. Three lights without a camera cover nodes 0 and 1; two lights with a
// camera cover just node 1.
TEST_F(EngineInstances, LightPassTakesLightCountMinusOneNodes) {
    // No camera, three lights: nodes 0 and 1 are light nodes; node 3 is a root.
    ResourceBuilder::Model m;
    m.nodes.resize(4);
    for (int i = 0; i < 3; ++i) {
        m.nodes[static_cast<std::size_t>(i)].kind = 3;
        m.lights.push_back(res.add_light(1, 1, 1, 1));
    }
    m.nodes[2].flags = node_flag::root;  // the third light node is reached as a root
    m.nodes[3].flags = node_flag::root;
    m.nodes[3].position[1] = 4.0f;
    const int32_t lit = res.add(ResourceBuilder::model_kind, ResourceBuilder::model(m));
    const int32_t with_camera = add_camera_model(1.0f, 100.0f, 2, 0);
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const uint32_t inst = call(rdram, ctx, engine_instance_create, lit).v0;
        call(rdram, ctx, engine_obj_update, inst);
        const EngineModel model{rdram, read_u32(rdram, inst + 8)};
        auto node = [&](uint32_t i) { return EngineNode{rdram, model.nodes() + 64 * i}; };
        // Flag 0x2 marks nodes done by the light pass, while the two root nodes gain 0x10 from the
        // walk.
        EXPECT_EQ(node(0).flags(), 0x2);
        EXPECT_EQ(node(1).flags(), 0x2);
        EXPECT_EQ(node(2).flags(), 0x110);
        EXPECT_EQ(node(3).flags(), 0x110);
        // These light nodes were given no direction, so they show the (0, 1, 0) fallback.
        expect_row(rdram, node(0).state() + node_state::render, 2, 0, 1, 0, "light direction");
        expect_row(rdram, node(3).state() + node_state::world, 3, 0, 4, 0, "root");

        // Offsetting moves camera and light nodes only, the render copy by 16 v.
        const uint32_t v = engine_test::Engine::scratch;
        for (uint32_t k = 0; k < 3; ++k) write_f32(rdram, v + 4 * k, 1.0f + static_cast<float>(k));
        call(rdram, ctx, engine_obj_offset_nodes, inst, v);
        expect_row(rdram, node(0).state() + node_state::world, 3, 1, 2, 3, "offset light");
        expect_row(rdram, node(0).state() + node_state::render, 3, 16, 32, 48, "offset light render");
        expect_row(rdram, node(3).state() + node_state::world, 3, 0, 4, 0, "root untouched");
        // The reset takes the current positions as reference, and nothing moves before the
        // measurement, so every node's displacement is 0.
        call(rdram, ctx, engine_obj_track_reset, inst);
        call(rdram, ctx, engine_obj_track_displacement, inst);
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(read_f32(rdram, node(i).state() + 0x17C + 4 * k), 0.0f);
        float pos[3];
        // The result overwrites v, which is no longer needed as the offset. Node 3 sits at y = 4.
        call(rdram, ctx, engine_node_get_world_position, inst, v, 3u);
        for (uint32_t k = 0; k < 3; ++k) pos[k] = read_f32(rdram, v + 4 * k);
        EXPECT_EQ(pos[1], 4.0f);

        // Camera off: node 0 and the view are left alone; the light node is node 1.
        const uint32_t cam_inst = call(rdram, ctx, engine_instance_create, with_camera).v0;
        call(rdram, ctx, engine_obj_camera_off, cam_inst);
        // A marker in the view matrix: an update that still built the camera would overwrite it.
        write_f32(rdram, cam_inst + 0x8C, 42.0f);
        call(rdram, ctx, engine_obj_update, cam_inst);
        const EngineModel cm{rdram, read_u32(rdram, cam_inst + 8)};
        EXPECT_EQ(read_f32(rdram, cam_inst + 0x8C), 42.0f);
        EXPECT_EQ((EngineNode{rdram, cm.nodes()}.flags()), 0);
        EXPECT_EQ((EngineNode{rdram, cm.nodes() + 64}.flags()), 0x2);
        // Node 2 is the second light node. The pass stops before it and it is no root, so its
        // flags stay 0.
        EXPECT_EQ((EngineNode{rdram, cm.nodes() + 128}.flags()), 0);

        // Under a parent, the model matrix counts only with flag 0x04.
        const uint32_t parent = engine_test::Engine::scratch + 0x100;
        call(rdram, ctx, mtx_identity_float, parent);
        // Offset 0x34 is the y translation, so the parent moves its contents up by 5.
        write_f32(rdram, parent + 0x34, 5.0f);
        // The model matrix gets an x of 100, which the first call must ignore and the second must
        // include. The root's own 4 plus the parent's 5 gives y = 9 both times.
        call(rdram, ctx, engine_obj_set_position, inst, 100.0f, 0.0f, 0.0f);
        call(rdram, ctx, engine_obj_update_under, inst, parent);
        expect_row(rdram, node(3).state() + node_state::world, 3, 0, 9, 0, "under, flag clear");
        call(rdram, ctx, engine_obj_set_flag04, inst);
        call(rdram, ctx, engine_obj_update_under, inst, parent);
        expect_row(rdram, node(3).state() + node_state::world, 3, 100, 9, 0, "under, flag set");
    });
}

TEST_F(EngineInstances, CameraLookAtViewportsAndDefaults) {
    const int32_t model = add_camera_model(1.0f, 100.0f, 0, 1);
    ResourceBuilder::Model bare;
    bare.nodes.resize(1);
    const int32_t camera_less = res.add(ResourceBuilder::model_kind, ResourceBuilder::model(bare));
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const uint32_t inst = call(rdram, ctx, engine_instance_create, model).v0;
        // The stored side vector is turned to z first, so finding x there afterwards proves that
        // the look-at call saved its own.
        write_f32(rdram, engine_globals::side_vector, 0.0f);
        write_f32(rdram, engine_globals::side_vector + 8, 1.0f);
        // The arguments are eye, target and up. Row 2 points from the target back to the eye, here
        // along +z.
        call(rdram, ctx, engine_cam_look_at, inst, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
        const uint32_t cm = inst + 0x4C;
        expect_row(rdram, cm, 0, 1, 0, 0, "side");
        expect_row(rdram, cm, 1, 0, 1, 0, "up");
        expect_row(rdram, cm, 2, 0, 0, 1, "back");
        expect_row(rdram, cm, 3, 0, 0, 10, "eye");
        for (int r = 0; r < 3; ++r) EXPECT_EQ(element(rdram, cm, r, 3), 0.0f);
        EXPECT_EQ(element(rdram, cm, 3, 3), 1.0f);
        EXPECT_EQ(read_f32(rdram, engine_globals::side_vector), 1.0f);
        EXPECT_EQ(read_f32(rdram, engine_globals::side_vector + 8), 0.0f);
        // Up along the view: the saved side vector stands in.
        call(rdram, ctx, engine_cam_look_at_y_up, inst, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        expect_row(rdram, cm, 0, 1, 0, 0, "kept side");
        expect_row(rdram, cm, 2, 0, 1, 0, "back along y");

        call(rdram, ctx, engine_cam_set_viewport_rect, inst, 0.0f, 0.0f, 400.0f, 300.0f);
        const uint32_t vp = EngineCamera{rdram, EngineModel{rdram, read_u32(rdram, inst + 8)}.camera()}.viewport();
        // Half the size and the centre are both stored times 4: 400 / 2 x 4 = 800 and 300 / 2 x 4
        // = 600.
        EXPECT_EQ((std::vector<int>{read_s16(rdram, vp), read_s16(rdram, vp + 2), read_s16(rdram, vp + 8), read_s16(rdram, vp + 10)}),
                  (std::vector<int>{800, 600, 800, 600}));
        EXPECT_EQ(read_s16(rdram, vp + 4), 511);  // z is not the engine's
        // This one takes the model record, not the instance, and stores half of the given numbers:
        // 10 and 20 become 5 and 10.
        call(rdram, ctx, engine_cam_set_viewport_half, read_u32(rdram, inst + 8), 10, 20, 0, 0);
        EXPECT_EQ((std::vector<int>{read_s16(rdram, vp), read_s16(rdram, vp + 2), read_s16(rdram, vp + 8), read_s16(rdram, vp + 10)}),
                  (std::vector<int>{5, 10, 5, 10}));
        call(rdram, ctx, engine_cam_set_viewport, inst, 0x80123450u);
        EXPECT_EQ(read_u32(rdram, EngineModel{rdram, read_u32(rdram, inst + 8)}.camera() + 0x28), 0x80123450u);
        call(rdram, ctx, engine_cam_set_fov, inst, 110.0f);
        call(rdram, ctx, engine_cam_set_clip, inst, 0.01f, 64.0f);
        EXPECT_EQ(call(rdram, ctx, engine_cam_get_fov, inst).f0, 110.0f);
        // The getters return what was set, even values the update replaces when it builds the
        // projection; that adjustment does not show in the camera record.
        EXPECT_EQ(call(rdram, ctx, engine_cam_get_near, inst).f0, 0.01f);
        EXPECT_EQ(call(rdram, ctx, engine_cam_get_far, inst).f0, 64.0f);
        EXPECT_EQ(call(rdram, ctx, engine_cam_node, inst).v0, (EngineModel{rdram, read_u32(rdram, inst + 8)}.nodes()));

        const uint32_t bare_inst = call(rdram, ctx, engine_instance_create, camera_less).v0;
        // A copy of the whole 488-byte instance, compared after the setters to show that without a
        // camera they write nothing into it.
        std::vector<uint32_t> before(488 / 4);
        for (uint32_t i = 0; i < before.size(); ++i) before[i] = read_u32(rdram, bare_inst + 4 * i);
        for (uint32_t setter : {0x800A4364u, 0x800A4438u, 0x800A4570u, 0x800A4480u}) call_at(rdram, ctx, setter, bare_inst, 3.0f);
        call(rdram, ctx, engine_cam_set_clip, bare_inst, 1.0f, 2.0f);
        call(rdram, ctx, engine_cam_set_viewport_rect, bare_inst, 0.0f, 0.0f, 1.0f, 1.0f);
        for (uint32_t i = 0; i < before.size(); ++i) EXPECT_EQ(read_u32(rdram, bare_inst + 4 * i), before[i]);
        // Without a camera the getters answer with fixed defaults, and the node query with 0.
        EXPECT_EQ(call(rdram, ctx, engine_cam_get_fov, bare_inst).f0, 75.0f);
        EXPECT_EQ(call(rdram, ctx, engine_cam_get_near, bare_inst).f0, 16.0f);
        EXPECT_EQ(call(rdram, ctx, engine_cam_get_far, bare_inst).f0, 16000.0f);
        EXPECT_EQ(call(rdram, ctx, engine_cam_get_extra, bare_inst).f0, 0.0f);
        EXPECT_EQ(call(rdram, ctx, engine_cam_get_aspect, bare_inst).f0, engine_default_aspect);
        EXPECT_EQ(call(rdram, ctx, engine_cam_node, bare_inst).v0, 0u);
    });
}

}  // namespace

namespace {

// The model- and camera-matrix operations on an instance planted in memory.
class MatrixOps : public engine_test::Engine {
protected:
    static constexpr uint32_t inst = 0x80535000, axis = 0x80536000, source = 0x80536100;
    // Plants an instance that has no model: a zeroed record with identity as model and camera
    // matrix. That is enough for the matrix operations, and no heap or game thread is needed.
    MatrixOps() {
        load();
        portrt::fill_guest(h.rdram(), inst, 0, EngineInstance::record_size);
        h.call(mtx_identity_float, inst + EngineInstance::model_matrix);
        h.call(mtx_identity_float, inst + EngineInstance::camera_matrix);
    }
};

TEST_F(MatrixOps, TranslationsScalesAndUnturnedRotations) {
    // Pairs a matrix offset with the five operations that work on it, so the model and the camera
    // matrix go through the same checks.
    struct Target {
        uint32_t offset;
        portrt::GuestFunction *set_position, *translate, *move_local, *set_rotation, *rotate;
    };
    for (const Target t : {Target{EngineInstance::model_matrix, engine_obj_set_position, engine_obj_translate,
                                  engine_obj_move_local, engine_obj_set_rotation, engine_obj_rotate},
                           Target{EngineInstance::camera_matrix, engine_cam_set_position, engine_cam_translate,
                                  engine_cam_move_local, engine_cam_set_rotation, engine_cam_rotate}}) {
        const uint32_t m = inst + t.offset;
        h.call(t.set_position, inst, 1.0f, 2.0f, 3.0f);
        h.call(t.translate, inst, 1.0f, 1.0f, 1.0f);
        expect_row(h.rdram(), m, 3, 2, 3, 4, "translated");
        write_f32(h.rdram(), m + 0x04, 2.0f);  // row 0 = (1, 2, 0)
        // A local move adds multiples of the matrix's own rows: (2, 3, 4) + 1 x (1, 2, 0) + 1 x
        // (0, 1, 0) = (3, 6, 4). Had it used the world axes, y would be 4.
        h.call(t.move_local, inst, 1.0f, 1.0f, 0.0f);
        expect_row(h.rdram(), m, 3, 3, 6, 4, "moved along rows 0 and 1");
        // Row 0 goes back to a plain axis, so the slant does not carry into the rotation checks.
        write_f32(h.rdram(), m + 0x04, 0.0f);
        // Setting a rotation replaces the axis rows and keeps the translation, while rotate adds a
        // turn to what is there. With zero angles both must leave unit axes.
        h.call(t.set_rotation, inst, 0.0f, 0.0f, 0.0f);
        expect_row(h.rdram(), m, 0, 1, 0, 0, "unturned");
        expect_row(h.rdram(), m, 3, 3, 6, 4, "translation kept");
        h.call(t.rotate, inst, 0.0f, 0.0f, 0.0f);
        expect_row(h.rdram(), m, 3, 3, 6, 4, "rotated by nothing");
        EXPECT_EQ(element(h.rdram(), m, 3, 3), 1.0f);
    }
    const uint32_t m = inst + EngineInstance::model_matrix;
    h.call(engine_obj_scale, inst, 2.0f, 3.0f, 4.0f);
    for (int r = 0; r < 3; ++r) EXPECT_FLOAT_EQ(row_length(h.rdram(), m, r), static_cast<float>(r + 2));
    // Setting replaces the scale instead of multiplying it: row 0 had length 2 and ends at 5, not
    // 10.
    h.call(engine_obj_set_scale, inst, 5.0f, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(row_length(h.rdram(), m, 0), 5.0f);
    EXPECT_FLOAT_EQ(row_length(h.rdram(), m, 1), 1.0f);
    EXPECT_FLOAT_EQ(row_length(h.rdram(), m, 2), 0.5f);
    for (uint32_t k = 0; k < 3; ++k) write_f32(h.rdram(), axis + 4 * k, k == 1 ? 1.0f : 0.0f);
    // Setting a rotation about an axis also drops the old scale, so row 0 returns from length 5 to
    // 1. The rotate call further down keeps the 3 put there by the scale call.
    h.call(engine_obj_set_rotation_axis, inst, axis, 0.0f);
    expect_row(h.rdram(), m, 0, 1, 0, 0, "axis, angle 0");
    h.call(engine_obj_scale, inst, 3.0f, 1.0f, 1.0f);
    h.call(engine_obj_rotate_axis, inst, axis, 0.0f);
    expect_row(h.rdram(), m, 0, 3, 0, 0, "turned by nothing about an axis");
    // The 3x3 part is the library's axis matrix, the rest stays.
    h.call(engine_obj_set_rotation_axis_xyz, inst, 0.0f, 0.6f, 0.8f, 0.0f);
    // The engine routine takes the axis first and the angle last; the library routine has the
    // angle before the axis.
    h.call(mtx_rotate_axis_float, source, 0.0f, 0.0f, 0.6f, 0.8f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(element(h.rdram(), m, r, c), element(h.rdram(), source, r, c)) << r << c;
    expect_row(h.rdram(), m, 3, 3, 6, 4, "translation kept");
    // Sixteen different values make a swapped or skipped element visible when the whole matrix is
    // copied into the camera matrix at 0x4C.
    for (uint32_t i = 0; i < 16; ++i) write_f32(h.rdram(), source + 4 * i, static_cast<float>(i));
    h.call(engine_cam_set_matrix, inst, source);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(read_f32(h.rdram(), inst + 0x4C + 4 * i), static_cast<float>(i));
}

}  // namespace
