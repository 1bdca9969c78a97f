/*
 * Checks how numbered resources are loaded, relocated, counted and freed in guest memory. A test
 * adds resources to the image, then inside run acquires them and follows the pointers that loading
 * wrote into the records. Shared acquires are counted in a table slot, while private ones make a
 * fresh copy that is released through its record address. Composite kinds, such as models and
 * animations, acquire or allocate further blocks, so these tests compare the free heap total
 * before and after to prove that a release gives back the nested parts too.
 */
#include <gtest/gtest.h>

#include "engine_fixture.hpp"

using namespace game;
using engine_test::block_size;
using engine_test::free_total;
using portrt::call;
using portrt::read_s32;
using portrt::read_u32;
using test_support::ResourceBuilder;

namespace {

uint32_t acquire(uint8_t* rdram, portrt::RegisterContext* ctx, int32_t n) { return call(rdram, ctx, resource_acquire, n).v0; }
uint32_t private_acquire(uint8_t* rdram, portrt::RegisterContext* ctx, int32_t n) {
    return call(rdram, ctx, engine_resource_get, n).v0;
}
// The table is reached through a guest pointer and has 8 bytes per slot: the count at 0 and the
// record address at 4.
uint32_t slot_word(const uint8_t* rdram, int32_t n, uint32_t off) {
    return read_u32(rdram, read_u32(rdram, resources::table) + 8 * static_cast<uint32_t>(n) + off);
}

class EngineResources : public engine_test::Engine {};

TEST_F(EngineResources, NumbersOutsideTheDirectoryGiveZeroWithoutAReadAndCopiesAreNamedBySlot) {
    const std::vector<uint8_t> payload(200, 0x5A);
    const int32_t raw = res.add_blob(payload, 0x20);
    std::vector<uint8_t> text(3000);
    // Seven repeating characters over 3000 bytes make the text, which must come back byte for byte
    // from the packed resource.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = "engine "[i % 7];
    test_support::Bytes blob;
    blob.u32(0);
    blob.u32(0x10);
    blob.append(text);
    const int32_t packed = res.add(res.kinds().blob, blob.data(), true);
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const int32_t count = read_s32(rdram, resources::count);
        // These are the nearest numbers on either side of the valid range, which runs from 0 to
        // count - 1.
        for (int32_t n : {-1, count}) {
            // The transfer log is compared by length, so a read that was started and then dropped
            // would also be noticed.
            const std::size_t before = game_test::transfers().size();
            EXPECT_EQ(private_acquire(rdram, ctx, n), 0u) << n;
            EXPECT_EQ(game_test::transfers().size(), before) << n;
        }
        const uint32_t a = private_acquire(rdram, ctx, raw), b = private_acquire(rdram, ctx, raw);
        EXPECT_NE(a, b);
        for (uint32_t r : {a, b}) {
            // A private copy carries 0xFFFFFFFF where a shared record holds its own number.
            EXPECT_EQ(read_u32(rdram, r + 0), 0xFFFFFFFFu);
            EXPECT_EQ(read_u32(rdram, r + 4), 0u);
            EXPECT_EQ(read_u32(rdram, r + 0xC), r + 0x28);  // the blob fix-up: record + 8 + 0x20
        }
        // The slot keeps the address of the latest copy, but its count stays 0 because private
        // copies are not counted.
        EXPECT_EQ(slot_word(rdram, raw, 4), b);
        EXPECT_EQ(slot_word(rdram, raw, 0), 0u);
        const uint32_t p = private_acquire(rdram, ctx, packed);
        std::vector<uint8_t> got(text.size());
        // The text begins after the 8-byte record head and the two words written in front of it,
        // hence 16.
        portrt::copy_from_guest(rdram, p + 16, got.data(), got.size());
        EXPECT_EQ(got, text);
        const uint32_t data = call(rdram, ctx, blob_acquire_data, raw).v0;  // a shared acquire
        // The call returns the data address, not the record: 8 bytes of head plus the blob's own
        // offset 0x20.
        EXPECT_EQ(data, slot_word(rdram, raw, 4) + 0x28);
        EXPECT_EQ(slot_word(rdram, raw, 0), 1u);
    });
}

TEST_F(EngineResources, SharedRecordsAreCountedAndFreedAtZero) {
    const int32_t light = res.add_light(1.0f, 0.5f, 0.25f, 1.0f);
    ResourceBuilder::Model m;
    m.nodes.resize(2);
    const int32_t model = res.add(ResourceBuilder::model_kind, ResourceBuilder::model(m));
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const uint32_t free0 = free_total(rdram, ctx);
        const uint32_t r = acquire(rdram, ctx, light);
        EXPECT_EQ(acquire(rdram, ctx, light), r);
        EXPECT_EQ(read_u32(rdram, r), static_cast<uint32_t>(light));
        EXPECT_EQ(slot_word(rdram, light, 0), 2u);
        EXPECT_EQ(call(rdram, ctx, resource_refcount, light).v0, 2u);
        // The result tells whether the record was freed: 0 while one reference remains, 1 when the
        // last one goes and the slot's address is cleared.
        EXPECT_EQ(call(rdram, ctx, resource_unref, light).v0, 0u);
        EXPECT_EQ(call(rdram, ctx, resource_record_of, light).v0, r);
        EXPECT_EQ(call(rdram, ctx, resource_unref, light).v0, 1u);
        EXPECT_EQ(slot_word(rdram, light, 4), 0u);
        EXPECT_EQ(free_total(rdram, ctx), free0);

        // A shared re-acquire counts up without attaching again: no second work buffer.
        const uint32_t mr = acquire(rdram, ctx, model);
        // The first acquire has already paid for record and work buffer, so an unchanged total
        // proves that the second allocated nothing.
        const uint32_t after_first = free_total(rdram, ctx);
        EXPECT_EQ(acquire(rdram, ctx, model), mr);
        EXPECT_EQ(free_total(rdram, ctx), after_first);
        // The release by number goes through the kind: twice frees record and work buffer.
        call(rdram, ctx, func_800AA470, model);
        EXPECT_EQ(slot_word(rdram, model, 0), 1u);
        call(rdram, ctx, func_800AA470, model);
        EXPECT_EQ(slot_word(rdram, model, 0), 0u);
        EXPECT_EQ(free_total(rdram, ctx), free0);
        // A slot at count 0 is left alone, whatever the kind.
        call(rdram, ctx, func_800AA470, model);
        EXPECT_EQ(read_s32(rdram, read_u32(rdram, resources::table) + 8 * static_cast<uint32_t>(model)), 0);

        acquire(rdram, ctx, light);
        private_acquire(rdram, ctx, light);  // private copies are left to their owner
        // The purge clears the slot although a shared reference is still counted. The free total
        // is not compared here, since the private copy remains allocated.
        call(rdram, ctx, resource_table_purge);
        EXPECT_EQ(slot_word(rdram, light, 0), 0u);
        EXPECT_EQ(slot_word(rdram, light, 4), 0u);
    });
}

TEST_F(EngineResources, SimpleKindsFixTheirOffsets) {
    ResourceBuilder::Texture t;
    // Four words of list take 0x10 bytes. After the 16-byte head, the list therefore sits at 0x10
    // and what follows it at 0x20, both counted from 8 bytes into the record.
    t.display_list = {0xE7000000, 0, 0xDF000000, 0};
    const int32_t tex = res.add(res.kinds().dl, ResourceBuilder::texture(t));
    const int32_t cam = res.add(ResourceBuilder::camera_kind, ResourceBuilder::camera(60.0f, 1.0f, 100.0f, 1.5f));
    const int32_t light = res.add_light(2.0f, 1.0f, 0.0f, 0.0f, true);
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const uint32_t r = private_acquire(rdram, ctx, tex);
        EXPECT_EQ(read_u32(rdram, r + 0x10), r + 8 + 0x10);  // the list right after the 16-byte head
        EXPECT_EQ(read_u32(rdram, read_u32(rdram, r + 0x10)), 0xE7000000u);
        EXPECT_EQ(read_u32(rdram, r + 0x14), r + 8 + 0x20);
        const uint32_t c = private_acquire(rdram, ctx, cam);
        // A camera's offsets are counted from 16 bytes into the record, not from 8 as for textures
        // and blobs.
        EXPECT_EQ(read_u32(rdram, c + 0x28), c + 16 + 0x20);
        // This word stays 0 in a lone camera. A model that owns the camera points it into its work
        // buffer, as it does with the word at 0x18 of a light.
        EXPECT_EQ(read_u32(rdram, c + 0x2C), 0u);
        EXPECT_EQ(portrt::read_f32(rdram, c + 0x14), 60.0f);
        const uint32_t l = private_acquire(rdram, ctx, light);  // no fix-up for lights
        EXPECT_EQ(portrt::read_f32(rdram, l + 8), 2.0f);
        EXPECT_EQ(read_u32(rdram, l + 0x18), 0u);
    });
}

// Kinds 0, 1 and 4 dispatch through the tables, for any assignment.
class EngineResourcesOtherKinds : public engine_test::Engine {
protected:
    // The builder is replaced before anything is added, since resources added to the old one would
    // be lost with it. Under this assignment blobs become kind 4 and lights kind 1.
    EngineResourcesOtherKinds() { res = ResourceBuilder(ResourceBuilder::KindAssignment{4, 0, 1}); }
};

TEST_F(EngineResourcesOtherKinds, TablesDecideWhatTheSmallKindsAre) {
    const int32_t blob = res.add_blob(std::vector<uint8_t>(64, 1), 0x20);
    const int32_t light = res.add_light(1.0f, 1.0f, 1.0f, 1.0f);
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        EXPECT_EQ(call(rdram, ctx, resource_kind_of, blob).v0, 4u);
        const uint32_t b = private_acquire(rdram, ctx, blob);
        EXPECT_EQ(read_u32(rdram, b + 0xC), b + 0x28);
        EXPECT_EQ(call(rdram, ctx, resource_kind_of, light).v0, 1u);
        EXPECT_EQ(portrt::read_f32(rdram, private_acquire(rdram, ctx, light) + 8), 1.0f);
    });
}

// ---- composite kinds ----

class ModelResources : public engine_test::Engine {
protected:
    // The second batch carries the flags under test, so a loader that looked at the first batch
    // alone would miss them. Flags 0x1 and 0x2 make the mesh need 64 + 32 runtime bytes, while 0x4
    // needs none. A frame table adds a writable copy of the vertices at 16 bytes each.
    int32_t add_mesh(uint32_t vertices, bool frames, uint32_t batch_flags) {
        ResourceBuilder::Mesh mesh;
        mesh.vertex_count = vertices;
        mesh.frame_table = frames;
        mesh.batches = {ResourceBuilder::Batch{}, ResourceBuilder::Batch{batch_flags}};
        return res.add(ResourceBuilder::mesh_kind, ResourceBuilder::mesh(mesh), true);
    }
};

TEST_F(ModelResources, WorkBufferIsCarvedInOrder) {
    const int32_t cam = res.add(ResourceBuilder::camera_kind, ResourceBuilder::camera(60.0f, 1.0f, 100.0f, 1.5f));
    const int32_t l0 = res.add_light(1.0f, 1, 1, 1), l1 = res.add_light(1.0f, 1, 1, 1);
    const int32_t plain = add_mesh(6, false, 0x4);       // no frames, no texture generation
    const int32_t framed = add_mesh(10, true, 0x2);      // 160-byte copy, both runtime blocks
    ResourceBuilder::Texture t;
    const int32_t tex = res.add(res.kinds().dl, ResourceBuilder::texture(t));
    const int32_t spare = res.add_light(3.0f, 0, 0, 0);
    ResourceBuilder::Model m;
    m.nodes.resize(5);
    // Nodes 3 and 4 are children of node 0, which shows that child indexes turn into node
    // addresses.
    m.nodes[0].children = {3, 4};
    m.camera = cam;
    m.lights = {l0, l1};
    m.meshes = {plain, framed};
    m.textures = {tex};
    m.subtable = true;
    // The -1 stands for no attachment and must become 0, while 3 becomes the address of node 3,
    // that is 3 * 64 = 0xC0 past the first.
    m.sub.attachments = {-1, 3};
    m.sub.ref_lists = {{spare}};
    const int32_t model = res.add(ResourceBuilder::model_kind, ResourceBuilder::model(m), true);
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const uint32_t free0 = free_total(rdram, ctx);
        const uint32_t r = private_acquire(rdram, ctx, model);
        const uint32_t buffer = read_u32(rdram, r + 0x08);
        const uint32_t nodes = read_u32(rdram, r + 0x28);
        // 392 x 5 nodes + 128 camera + 2 x 32 lights, then the framed mesh's
        // copy from an 8-aligned start, then its 64 + 32 bytes.
        const uint32_t copy_at = (392 * 5 + 128 + 64 + 7) & ~7u;
        const uint32_t size = copy_at + 160 + 96;
        // 2152 + 160 + 96 = 2408 bytes, which the heap rounds up to a multiple of 16: 2416.
        EXPECT_EQ(block_size(rdram, buffer), (size + 15) & ~15u);
        for (uint32_t i = 0; i < 5; ++i) {
            // A node record is 64 bytes, but its share of the work buffer is 392, so the two
            // addresses advance at different rates.
            EXPECT_EQ(read_u32(rdram, nodes + 64 * i + 0x0C), buffer + 392 * i) << i;
            EXPECT_EQ(read_u32(rdram, buffer + 392 * i + 0x140), 0u);
            EXPECT_EQ(read_u32(rdram, buffer + 392 * i + 0x16C), 0u);
        }
        EXPECT_EQ(read_u32(rdram, read_u32(rdram, nodes + 4)), nodes + 3 * 64);
        EXPECT_EQ(read_u32(rdram, read_u32(rdram, nodes + 4) + 4), nodes + 4 * 64);
        const uint32_t camera = read_u32(rdram, r + 0x34);
        EXPECT_EQ(read_u32(rdram, camera + 0x2C), buffer + 392 * 5);
        const uint32_t lights = read_u32(rdram, r + 0x38);
        EXPECT_EQ(read_u32(rdram, read_u32(rdram, lights) + 0x18), buffer + 392 * 5 + 128);
        // Lights take 32 bytes apiece, so the second starts at 128 + 32 = 160 after the node
        // blocks.
        EXPECT_EQ(read_u32(rdram, read_u32(rdram, lights + 4) + 0x18), buffer + 392 * 5 + 160);
        const uint32_t meshes = read_u32(rdram, r + 0x3C);
        const uint32_t m0 = read_u32(rdram, meshes), m1 = read_u32(rdram, meshes + 4);
        // The same word has two meanings: it keeps the vertex count in a mesh without frames and
        // becomes the address of the vertex copy in one with them.
        EXPECT_EQ(read_u32(rdram, m0 + 0x24), 6u);  // no frame table: the count stays
        EXPECT_EQ(read_u32(rdram, m0 + 0x08), 0u);
        EXPECT_EQ(read_u32(rdram, m0 + 0x0C), 0u);
        EXPECT_EQ(read_u32(rdram, m1 + 0x24), buffer + copy_at);
        EXPECT_EQ((buffer + copy_at) % 8, 0u);
        // 40 words are the 160 bytes of ten vertices. The copy starts out equal to the original,
        // which stays reachable at 0x20.
        for (uint32_t w = 0; w < 40; ++w)
            EXPECT_EQ(read_u32(rdram, buffer + copy_at + 4 * w), read_u32(rdram, read_u32(rdram, m1 + 0x20) + 4 * w));
        EXPECT_EQ(read_u32(rdram, m1 + 0x08), buffer + copy_at + 160);
        // The second runtime block follows the 64 bytes of the first: 160 + 64 = 224.
        EXPECT_EQ(read_u32(rdram, m1 + 0x0C), buffer + copy_at + 224);
        // The frame table: type 2 entries get an address, type 1 keep their offset.
        const uint32_t frames = read_u32(rdram, m1 + 0x28), entries = read_u32(rdram, frames + 8);
        EXPECT_EQ(read_u32(rdram, entries + 4), 0x40u);
        EXPECT_EQ(read_u32(rdram, entries + 12), m1 + 16 + 0x44);
        // Sub-table: node attachments and acquired reference lists.
        const uint32_t sub = read_u32(rdram, r + 0x2C);
        const uint32_t att = read_u32(rdram, sub + 0x14);
        EXPECT_EQ(read_u32(rdram, att), 0u);
        EXPECT_EQ(read_u32(rdram, att + 8), nodes + 0xC0);
        const uint32_t refs = read_u32(rdram, sub + 0x18);
        // Two pointers are followed here: the reference entry leads to a list, whose first word is
        // the acquired record. The value 3.0 was given to this light alone, so it identifies the
        // record.
        const uint32_t spare_copy = read_u32(rdram, read_u32(rdram, refs + 0x14));
        EXPECT_EQ(portrt::read_f32(rdram, spare_copy + 8), 3.0f);
        EXPECT_EQ(read_u32(rdram, read_u32(rdram, r + 0x40)), call(rdram, ctx, resource_record_of, tex).v0);

        // The release takes the record address, because a private copy has no count that a release
        // by number could use.
        call(rdram, ctx, model_release, r);
        EXPECT_EQ(free_total(rdram, ctx), free0);  // sub-resources and reference copies included
    });
}

TEST_F(ModelResources, CameraLessModelsAndFailedEntries) {
    const int32_t mesh = add_mesh(4, false, 0x1);
    ResourceBuilder::Model m;
    m.nodes.resize(2);
    m.meshes = {mesh, 999};  // the second number names no resource
    m.lights = {998};
    const int32_t model = res.add(ResourceBuilder::model_kind, ResourceBuilder::model(m));
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const uint32_t free0 = free_total(rdram, ctx);
        const uint32_t r = private_acquire(rdram, ctx, model);
        EXPECT_EQ(read_u32(rdram, r + 0x34), 0u);
        const uint32_t buffer = read_u32(rdram, r + 0x08);
        // The missing light, mesh and camera take no space: 784 bytes for two nodes and 96 for the
        // good mesh make 880, already a multiple of 16. Room for one light would have raised it to
        // 912.
        EXPECT_EQ(block_size(rdram, buffer), ((392 * 2 + 96) + 15) & ~15u);
        // The entry that could not be loaded is left at 0, so the release has to pass over it.
        EXPECT_EQ(read_u32(rdram, read_u32(rdram, r + 0x3C) + 4), 0u);
        const uint32_t m0 = read_u32(rdram, read_u32(rdram, r + 0x3C));
        EXPECT_EQ(read_u32(rdram, m0 + 0x08), buffer + 392 * 2);
        call(rdram, ctx, model_release, r);
        EXPECT_EQ(free_total(rdram, ctx), free0);
    });
}

TEST_F(ModelResources, AnimationsGetStateSlotsFromTheirFirstKeys) {
    ResourceBuilder::Anim a;
    // The model number is stored as given and not loaded: the record still holds 7 below.
    a.model = 7;
    ResourceBuilder::Binding b;
    b.mask = 0x3;
    // The second value of a track is its end time, and a key gives a time, a mask and the values
    // the mask selects. In the second track the end is 1, so the key at time 5 lies past it.
    b.tracks = {ResourceBuilder::Track{0, 3, {{1, 0x5, {2.0f, 7.0f}}, {3, 0x1, {9.0f}}}},
                ResourceBuilder::Track{0, 1, {{1, 0x1, {4.0f}}, {5, 0x1, {6.0f}}}}};
    a.bindings = {b};
    const int32_t anim = res.add(ResourceBuilder::anim_kind, ResourceBuilder::anim(a), true);
    run([&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        const uint32_t free0 = free_total(rdram, ctx);
        const uint32_t r = private_acquire(rdram, ctx, anim);
        EXPECT_EQ(read_u32(rdram, r + 0x14), 0u);
        EXPECT_EQ(portrt::read_f32(rdram, r + 0x18), 1.0f);
        EXPECT_EQ(read_u32(rdram, r + 0x08), 0u);
        EXPECT_EQ(read_u32(rdram, r + 0x0C), 0u);
        EXPECT_EQ(read_u32(rdram, r + 0x20), 7u);
        const uint32_t binding = read_u32(rdram, r + 0x28);
        EXPECT_EQ(read_u32(rdram, binding + 0x04), 0u);
        EXPECT_EQ(read_u32(rdram, binding + 0x08), 0u);
        // The binding points back to the animation that owns it.
        EXPECT_EQ(read_u32(rdram, binding + 0x20), r);
        const uint32_t tracks = read_u32(rdram, binding + 0x1C);
        const uint32_t state = read_u32(rdram, tracks + 0x10);
        // Two tracks with four floats each need 32 bytes, and the second track's part starts 16
        // bytes in.
        EXPECT_EQ(block_size(rdram, state), 32u);
        EXPECT_EQ(read_u32(rdram, tracks + 20 + 0x10), state + 16);
        // Mask 0x5 has bits 0 and 2, so 2.0 and 7.0 go to the first and third float and the gaps
        // stay 0. Mask 0x1 puts 4.0 in the second track's first float. The later keys' 9.0 and 6.0
        // must not appear.
        const float want[8] = {2.0f, 0.0f, 7.0f, 0.0f, 4.0f, 0.0f, 0.0f, 0.0f};
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(portrt::read_f32(rdram, state + 4 * i), want[i]) << i;
        EXPECT_EQ(portrt::read_s16(rdram, tracks + 6), 1);
        // The current key of a fresh track is the first in its list.
        EXPECT_EQ(read_u32(rdram, tracks + 8), read_u32(rdram, tracks + 0xC));
        // The second track's first key has its end time: the walk stops there.
        const uint32_t keys1 = read_u32(rdram, tracks + 20 + 0xC);
        // Keys are 8 bytes apart with a reference at 4. The first was turned into a guest address,
        // while the one past the end time still holds its small file offset.
        EXPECT_GT(read_u32(rdram, keys1 + 4), 0x80000000u);
        EXPECT_LT(read_u32(rdram, keys1 + 8 + 4), 0x1000u);
        call(rdram, ctx, engine_resource_release, r);
        // The separately allocated state block has to go with the record, or the total would fall
        // short.
        EXPECT_EQ(free_total(rdram, ctx), free0);
    });
}

}  // namespace
