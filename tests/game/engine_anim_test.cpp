/*
 * Builds animation resources on the host, plays them on a guest game thread and checks targets,
 * track values and the node fields they drive. A resource is fetched, attached to an instance,
 * given a weight and a step, and then advanced by the animate call, which steps the tracks and
 * adds their weighted values to the nodes. A binding points at one target and owns a row of
 * 20-byte tracks, one for each bit set in its mask. Tracks hold four slots: a value followed by
 * its successive rates of change. Resources must be added before run, because run writes them into
 * the ROM image and boots from it.
 */
#include <gtest/gtest.h>

#include "engine_fixture.hpp"

using namespace game;
using portrt::call;
using portrt::read_f32;
using portrt::read_u32;
using portrt::write_f32;
using portrt::write_u32;
using test_support::ResourceBuilder;

namespace {

using Key = ResourceBuilder::Key;
using Track = ResourceBuilder::Track;

// Returns the four slots of a track in order, the value first, so one comparison covers both the
// value and its rates.
std::vector<float> slots(const uint8_t* rdram, const AnimTrack& t) {
    std::vector<float> v;
    for (uint32_t i = 0; i < 4; ++i) v.push_back(read_f32(rdram, t.values() + 4 * i));
    return v;
}

// Supplies a model that offers a target for several binding kinds. add_model must run before
// mesh_number is used, since that is where the number is set; a kind 2 binding names its mesh by
// this resource number.
class EngineAnimation : public engine_test::Engine {
protected:
    // Four object nodes, one mesh of two batches, two value-table entries.
    int32_t add_model() {
        ResourceBuilder::Model m;
        m.nodes.resize(4);
        m.nodes[0].flags = node_flag::root;
        ResourceBuilder::Mesh mesh;
        mesh.batches = {ResourceBuilder::Batch{}, ResourceBuilder::Batch{}};
        mesh_number = res.add(ResourceBuilder::mesh_kind, ResourceBuilder::mesh(mesh));
        m.meshes = {mesh_number};
        m.values = {{0.0f, {0, 0}}, {0.0f, {0, 0}}};
        return res.add(ResourceBuilder::model_kind, ResourceBuilder::model(m));
    }
    int32_t add_anim(int32_t model, std::vector<ResourceBuilder::Binding> bindings) {
        return res.add(ResourceBuilder::anim_kind, ResourceBuilder::anim({model, std::move(bindings)}));
    }
    // Kind 1 aims at a node of the model, so the first field, which carries a resource number for
    // meshes and blobs, is left at 0.
    static ResourceBuilder::Binding node_binding(uint32_t node, uint32_t mask, std::vector<Track> tracks) {
        return {0, 1, node, mask, std::move(tracks)};
    }
    int32_t mesh_number = 0;
};

TEST_F(EngineAnimation, BindingResolvesTargetsAndListsNewestFirst) {
    const int32_t model = add_model();
    const Track one{0, 5, {{1, 0x1, {1.0f}}, {5, 0x1, {0.0f}}}};
    const int32_t blob = res.add_blob(std::vector<uint8_t>(32, 0), 0);
    const int32_t anim = add_anim(model, {node_binding(3, 0x1, {one}),
                                          {static_cast<uint32_t>(mesh_number), 2, 1, 0x1, {one}},
                                          {0, 3, 1, 0x1, {one}},
                                          {static_cast<uint32_t>(blob), 0, 4, 0x1, {one}},
                                          {0, 9, 77, 0x1, {one}}});
    const int32_t empty = add_anim(model, {});
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const uint32_t inst = call(rdram, ctx, engine_instance_create, model).v0;
        const uint32_t a = call(rdram, ctx, engine_resource_get, anim).v0;
        const uint32_t e = call(rdram, ctx, engine_resource_get, empty).v0;
        const uint32_t blob_record = call(rdram, ctx, engine_resource_get, blob).v0;
        const EngineModel m{rdram, read_u32(rdram, inst + 8)};
        // Attaching turns the numbers in the bindings into guest addresses and sets flag bit 0.
        // The checks below follow one binding of each kind.
        call(rdram, ctx, engine_instance_attach, inst, a);
        const EngineAnim A{rdram, a};
        EXPECT_EQ(A.instance(), inst);
        EXPECT_EQ(A.model(), m.addr());
        EXPECT_EQ(A.flags() & 1, 1u);
        auto binding = [&](uint32_t i) { return AnimBinding{rdram, A.bindings() + 36 * i}; };
        // Nodes are 64 bytes long, so node 3 starts at 3 x 64 = 192.
        EXPECT_EQ(binding(0).target(), m.nodes() + 192);
        EXPECT_EQ(binding(0).value(), m.nodes() + 192);
        const uint32_t mesh = read_u32(rdram, m.meshes());
        EXPECT_EQ(binding(1).target(), mesh);
        // Batches are 20 bytes long; batch 1 starts at 20, and the animated value lies 4 bytes
        // into it.
        EXPECT_EQ(binding(1).value(), EngineMesh(rdram, mesh).batches() + 20 + 4);
        // Value entries take 8 bytes, which puts entry 1 at offset 8.
        EXPECT_EQ(binding(2).value(), m.values() + 8);
        EXPECT_EQ(binding(3).target(), blob_record);
        EXPECT_EQ(binding(3).value(), blob_record + 4 + 8);
        EXPECT_EQ(binding(4).value(), 77u);  // unknown kinds stay as they are

        // The list head is the word at 0x1D0 of the instance. The newcomer goes to the front and
        // the former head gets a back link to it.
        call(rdram, ctx, engine_instance_attach, inst, e);
        EXPECT_EQ(read_u32(rdram, inst + 0x1D0), e);
        EXPECT_EQ(EngineAnim(rdram, e).next(), a);
        EXPECT_EQ(A.prev(), e);
        EXPECT_EQ(EngineAnim(rdram, e).flags(), 1u);
        call(rdram, ctx, engine_instance_detach, e);
        EXPECT_EQ(read_u32(rdram, inst + 0x1D0), a);
        EXPECT_EQ(A.prev(), 0u);
        EXPECT_EQ(EngineAnim(rdram, e).next(), 0u);
        // Detaching mends the links but keeps the owner recorded in the animation.
        EXPECT_EQ(EngineAnim(rdram, e).instance(), inst);
        call(rdram, ctx, engine_instance_detach, 0u);  // prints nothing, changes nothing

        // A prepared animation is not bound again on a second instance.
        const uint32_t other = call(rdram, ctx, engine_instance_create, model).v0;
        call(rdram, ctx, engine_instance_detach, a);
        call(rdram, ctx, engine_instance_attach, other, a);
        EXPECT_EQ(binding(0).value(), m.nodes() + 192);
        // The targets still point into the first instance's model copy and the owner stays the
        // same, although the animation now hangs in the other instance's list.
        EXPECT_EQ(A.instance(), inst);
        EXPECT_EQ(read_u32(rdram, other + 0x1D0), a);
    });
}

TEST_F(EngineAnimation, KeysIntegrateResetAndHoldAtTheEnd) {
    const int32_t model = add_model();
    // A key lists values just for the bits set in its mask, in rising order: mask 0xA with {10,
    // 30} means slot 1 = 10 and slot 3 = 30. The three tracks belong to bits 0 to 2 of the binding
    // mask 0x7.
    const int32_t anim = add_anim(model, {{0, 3, 0, 0x7, {
        Track{0, 4, {{1, 0xF, {1, 2, 3, 4}}, {2, 0xA, {10, 30}}, {4, 0x1, {0}}}},
        Track{3, 2, {{1, 0xA, {5, 6}}, {2, 0x1, {0}}}},
        Track{0, 9, {{1, 0xD, {1, 2, 3}}, {9, 0x1, {0}}}}}}});
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const uint32_t a = call(rdram, ctx, engine_resource_get, anim).v0;
        const AnimBinding b{rdram, EngineAnim{rdram, a}.bindings()};
        const AnimTrack t0{rdram, b.tracks()}, t1{rdram, b.tracks() + 20}, t2{rdram, b.tracks() + 40};
        // Nothing has been attached yet, so the tracks already stand at their first key once the
        // resource has been fetched.
        EXPECT_EQ(slots(rdram, t0), (std::vector<float>{1, 2, 3, 4}));
        call(rdram, ctx, anim_binding_step, b.addr());
        // Each slot takes in the old value of the next one: 1 + 2 = 3, 2 + 3 = 5, 3 + 4 = 7, and
        // the last slot stays 4.
        EXPECT_EQ(slots(rdram, t0), (std::vector<float>{3, 5, 7, 4}));
        EXPECT_EQ(slots(rdram, t2), (std::vector<float>{1, 0, 2, 3}));  // no bit 1: no integration
        EXPECT_EQ(t0.time(), 2);
        call(rdram, ctx, anim_binding_step, b.addr());
        // Key change with mask 0b1010: slot 0 kept (then integrated), 1 set, 2 zeroed, 3 set.
        EXPECT_EQ(slots(rdram, t0), (std::vector<float>{13, 10, 0, 30}));
        EXPECT_EQ(t1.time(), 2);
        // From time 3 the first of these steps reaches the end time 4, and the second one wraps
        // track 0 to its first key. Track 1 reached its end time 2 on the very first step.
        for (int i = 0; i < 2; ++i) call(rdram, ctx, anim_binding_step, b.addr());
        EXPECT_EQ(t1.time(), 2);  // end mode 3 holds
        EXPECT_EQ(t0.time(), 1);  // end mode 0 started again at the end
        EXPECT_EQ(t0.key(), t0.first_key());

        // A reset with first-key mask 0b1010 writes only slots 1 and 3.
        for (uint32_t i = 0; i < 4; ++i) write_f32(rdram, t1.values() + 4 * i, 9.0f);
        call(rdram, ctx, anim_track_reset, t1.addr());
        EXPECT_EQ(slots(rdram, t1), (std::vector<float>{9, 5, 9, 6}));
        EXPECT_EQ(t1.time(), 1);
    });
}

TEST_F(EngineAnimation, PlaybackBlendsByWeightAndStepsByTheStepByte) {
    const int32_t model = add_model();
    auto position_anim = [&](float x) {
        // Mask 0x9 has bit 0 for the first angle and bit 3 for the first position component, so
        // the first track turns the node and the second moves it. Key mask 0x3 gives a starting
        // value and a rate per frame.
        return add_anim(model, {node_binding(0, 0x9, {Track{0, 20, {{1, 0x3, {1.0f, 0.5f}}, {20, 0x1, {0}}}},
                                                       Track{0, 20, {{1, 0x3, {x, 1.0f}}, {20, 0x1, {0}}}}})});
    };
    const int32_t first = position_anim(4.0f), second = position_anim(8.0f);
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        // Taken before anything is created, so that the last check can tell whether all of it was
        // given back.
        const uint32_t free0 = engine_test::free_total(rdram, ctx);
        const uint32_t inst = call(rdram, ctx, engine_instance_create, model).v0;
        const uint32_t a = call(rdram, ctx, engine_resource_get, first).v0;
        const uint32_t b = call(rdram, ctx, engine_resource_get, second).v0;
        call(rdram, ctx, engine_instance_attach, inst, a);
        call(rdram, ctx, engine_instance_attach, inst, b);
        EngineAnim{rdram, a}.set_weight(0.25f);
        EngineAnim{rdram, b}.set_weight(0.75f);
        const EngineNode node{rdram, EngineModel{rdram, read_u32(rdram, inst + 8)}.nodes()};
        const EngineInstance I{rdram, inst};

        // Step 0: nothing moves, nothing is cleared, the counter stays.
        node.set_angles(0, 99.0f);
        call(rdram, ctx, engine_instance_animate, inst);
        EXPECT_EQ(node.angles(0), 99.0f);
        EXPECT_EQ(I.frame(), 1);

        call(rdram, ctx, engine_anim_set_step, inst, 2u);
        call(rdram, ctx, engine_instance_animate, inst);
        // Two frames of integration (x += 1 per frame for the second track), then one blend:
        // angle: 0.25 x (1 + 0.5 x 2) + 0.75 x (1 + 0.5 x 2); x: 0.25 x (4 + 2) + 0.75 x (8 + 2).
        EXPECT_FLOAT_EQ(node.angles(0), 2.0f);
        EXPECT_FLOAT_EQ(node.position(0), 0.25f * 6.0f + 0.75f * 10.0f);
        // Rates are blended like values: 0.25 x 0.5 + 0.75 x 0.5 = 0.5 for the angle, and 0.25 +
        // 0.75 = 1 for the position.
        EXPECT_FLOAT_EQ(read_f32(rdram, node.state() + 0x158), 0.5f);   // angle delta
        EXPECT_FLOAT_EQ(read_f32(rdram, node.state() + 0x140), 1.0f);   // position delta
        EXPECT_EQ(I.frame(), 3);
        const AnimTrack t(rdram, AnimBinding(rdram, EngineAnim(rdram, a).bindings()).tracks());
        EXPECT_EQ(t.time(), 3);

        // Weight 0: tracks still advance and targets are cleared, nothing is added.
        EngineAnim{rdram, a}.set_weight(0.0f);
        EngineAnim{rdram, b}.set_weight(0.0f);
        call(rdram, ctx, engine_instance_animate, inst);
        EXPECT_EQ(node.position(0), 0.0f);
        // The step is still 2, so the time goes from 3 to 5 even with no weight.
        EXPECT_EQ(t.time(), 5);

        // The node queries: a binding chain the data put on the node.
        node.set_bindings(AnimBinding{rdram, EngineAnim{rdram, a}.bindings()}.addr());
        const uint32_t out = engine_test::Engine::scratch;
        call(rdram, ctx, engine_node_track_frame, inst, out, 0u, 0x8u);
        // The query finds the track through its mask bit, here the position track, and stores the
        // track's time as an integer.
        EXPECT_EQ(read_u32(rdram, out), 5u);
        call(rdram, ctx, engine_node_track_frame, inst, out, 0u, 0x2u);
        // Bit 0x2 is not in the binding's mask 0x9, so there is no such track and the answer is 0.
        EXPECT_EQ(read_u32(rdram, out), 0u);
        EngineAnim{rdram, a}.set_weight(2.0f);
        call(rdram, ctx, engine_node_track_sum, node.addr(), out, out + 12, out + 24);
        // At time 5 the track has gained 1 in each of four frames since its start at 4, so it
        // holds 8, doubled by the weight of 2.
        EXPECT_EQ(read_f32(rdram, out), 2.0f * (4.0f + 4.0f));  // the position track's value
        EXPECT_EQ(read_f32(rdram, out + 12), 2.0f * 1.0f);      // its delta
        EXPECT_EQ(read_f32(rdram, out + 4), 0.0f);
        node.set_bindings(0);
        call(rdram, ctx, engine_node_track_sum, node.addr(), out, out + 12, out + 24);
        // With no binding chain the sums still write their three output vectors, nine floats in
        // all, as zeros instead of leaving old contents.
        for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(read_f32(rdram, out + 4 * i), 0.0f);

        // Rewind: counter 1, step 0, every track back at its first key.
        call(rdram, ctx, engine_anim_rewind, inst);
        EXPECT_EQ(I.frame(), 1);
        EXPECT_EQ(I.step(), 0);
        EXPECT_EQ(t.time(), 1);
        EXPECT_EQ(read_f32(rdram, t.values()), 1.0f);

        call(rdram, ctx, engine_resource_release, a);
        call(rdram, ctx, engine_resource_release, b);
        call(rdram, ctx, engine_instance_free, inst);
        call(rdram, ctx, engine_instance_free, 0u);
        // Equal totals show that the instance, its private model and both animations went back to
        // the heap. Freeing instance 0 just before changes nothing.
        EXPECT_EQ(engine_test::free_total(rdram, ctx), free0);
    });
}

// Mask 0x1B has bits 0, 1, 3 and 4, so the tracks are not numbered like the bits. For 0x10 three
// set bits lie below it (0, 1 and 3; bit 2 does not count), which selects track 3 and its time
// 103.
TEST_F(EngineAnimation, NodeTrackFrameSkipsTheTracksBelowTheBit) {
    const int32_t model = add_model();
    std::vector<Track> tracks;
    for (int16_t end : {11, 12, 13, 14}) tracks.push_back(Track{3, end, {{1, 0x1, {0}}, {end, 0x1, {0}}}});
    const int32_t anim = add_anim(model, {node_binding(1, 0x1B, tracks)});
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const uint32_t inst = call(rdram, ctx, engine_instance_create, model).v0;
        const uint32_t a = call(rdram, ctx, engine_resource_get, anim).v0;
        const AnimBinding b{rdram, EngineAnim{rdram, a}.bindings()};
        // Times of 100 to 103 tell the tracks apart, so the answer itself names the track that was
        // found.
        for (uint32_t i = 0; i < 4; ++i) AnimTrack{rdram, b.tracks() + 20 * i}.set_time(static_cast<int16_t>(100 + i));
        // The offset 64 is node 1, the same node the two queries ask for by number.
        EngineNode{rdram, EngineModel{rdram, read_u32(rdram, inst + 8)}.nodes() + 64}.set_bindings(b.addr());
        const uint32_t out = engine_test::Engine::scratch;
        call(rdram, ctx, engine_node_track_frame, inst, out, 1u, 0x10u);
        EXPECT_EQ(read_u32(rdram, out), 103u);
        call(rdram, ctx, engine_node_track_frame, inst, out, 1u, 0x1u);
        EXPECT_EQ(read_u32(rdram, out), 100u);
    });
}

}  // namespace
