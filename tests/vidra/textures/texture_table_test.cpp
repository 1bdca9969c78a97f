// The texture slot table: slots and their reuse, lookups with and without
// replacements, and eviction whose patience follows a texture's time in use.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "textures/texture_cache.hpp"
#include "textures/texture_table.hpp"

using namespace Vidra;

namespace {

// Feeds a TextureTable made-up frame numbers and checks the per-slot arrays it keeps in step, such
// as textures, hashes, versions, scales and LRU positions. add gives a texture a slot, touch looks
// it up by hash and moves it to the front of the LRU list, and evict walks that list from the back
// and reports the hashes it drops. Because touch changes the state that evict reads, the order of
// these calls decides each outcome. Textures made here with new are handed to add, and the tests
// do not delete them.
CachedTexture* texture(uint32_t width, uint32_t height, uint32_t mipLevels = 0) {
    auto* t = new CachedTexture;
    t->width = width;
    t->height = height;
    t->mipLevels = mipLevels;
    return t;
}

// The defaults are values a successful lookup in these tests would not leave in all fields, such
// as index 99 and scale -1, so an output that touch did not write shows up in the comparison.
struct Lookup {
    bool found = false;
    uint32_t index = 99;
    float2 scale{-1, -1};
    float3 dimensions{-1, -1, -1};
    bool hasReplacement = true;
    bool hasMipmaps = true;
    bool shiftHalf = true;
};

Lookup touch(TextureTable& table, uint64_t hash, uint64_t frame) {
    Lookup l;
    l.found = table.touch(hash, frame, &l.index, &l.scale, &l.dimensions, &l.hasReplacement, &l.hasMipmaps,
                          &l.shiftHalf);
    return l;
}

TEST(TextureTable, ATextureNeverDrawnGoesAfterEightFrames) {
    // Two starting frames show that patience counts from the frame passed to add: 7 unused frames
    // keep the texture and 8 evict it, whether counting starts at 0 or at 1000.
    for (uint64_t f : {uint64_t(0), uint64_t(1000)}) {
        TextureTable table;
        table.add(0xA, f, texture(8, 8));
        std::vector<uint64_t> evicted;
        EXPECT_FALSE(table.evict(f + 7, &evicted));
        EXPECT_TRUE(evicted.empty());
        EXPECT_TRUE(touch(table, 0xA, f + 7).found) << "still there at f + 7";
        // The lookup just moved lastUse to f + 7; start again from a fresh table for f + 8.
        TextureTable again;
        again.add(0xA, f, texture(8, 8));
        EXPECT_TRUE(again.evict(f + 8, &evicted));
        EXPECT_EQ(evicted, std::vector<uint64_t>{0xA});
        EXPECT_FALSE(touch(again, 0xA, f + 8).found);
        // The slot is emptied in place rather than erased, so other slots keep their indices. Its
        // number goes to freeSlots, and an LRU position of end() marks it as not in the list.
        EXPECT_EQ(again.textures[0], nullptr);
        EXPECT_EQ(again.hashes[0], 0u);
        EXPECT_EQ(again.evictedTextures.size(), 1u) << "kept until the holds end";
        EXPECT_EQ(again.freeSlots, std::vector<uint32_t>{0});
        EXPECT_EQ(again.lruPositions[0], again.lru.end());
    }
}

TEST(TextureTable, ATextureDrawnFor300FramesSurvives128UnusedFrames) {
    TextureTable table;
    table.add(0xB, 100, texture(8, 8));
    std::vector<uint64_t> evicted;
    // Use spans frames 100 to 400, and the last use is 400. At 527 the texture has been idle for
    // 127 frames and stays; at 528 it reaches 128 and goes, against 8 for one that was never
    // drawn.
    for (uint64_t frame = 100; frame <= 400; frame++) {
        ASSERT_TRUE(touch(table, 0xB, frame).found);
        ASSERT_FALSE(table.evict(frame, &evicted));
    }
    EXPECT_FALSE(table.evict(527, &evicted));
    EXPECT_TRUE(table.evict(528, &evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{0xB});
}

TEST(TextureTable, ASlotUsedThisFrameStopsTheWalk) {
    TextureTable table;
    table.add(1, 0, texture(4, 4));  // old, unused: evictable at 20
    table.add(2, 0, texture(4, 4));
    table.add(3, 0, texture(4, 4));
    // The frames run backwards here, 20 and then 5, so list order differs from age. Texture 1 has
    // been idle for 15 frames at frame 20, yet it sits in front of texture 2, where the walk has
    // already stopped.
    touch(table, 2, 20);  // front: 2, 3, 1
    touch(table, 1, 5);   // front: 1, 2, 3; 3 is oldest, then 2 used at 20 stops the walk
    std::vector<uint64_t> evicted;
    EXPECT_TRUE(table.evict(20, &evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{3});
    EXPECT_TRUE(touch(table, 1, 20).found) << "lies in front of the slot used this frame: waits";
}

TEST(TextureTable, FreedSlotsAreReusedLastFreedFirstAndCountVersions) {
    TextureTable table;
    table.add(1, 0, texture(4, 4));
    table.add(2, 0, texture(4, 4));
    table.add(3, 0, texture(4, 4));
    EXPECT_EQ(table.generation, 3u);
    touch(table, 2, 0);
    touch(table, 1, 0);  // LRU from the back: 3, 2, 1
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(table.evict(100, &evicted));
    EXPECT_EQ(evicted, (std::vector<uint64_t>{3, 2, 1}));
    // Slots are pushed in the order of eviction, and add takes from the back of this list, so slot
    // 0 is the next to be handed out.
    EXPECT_EQ(table.freeSlots, (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_EQ(table.generation, 3u) << "eviction changes no generation";

    table.add(9, 100, texture(16, 32));
    EXPECT_EQ(table.slotByHash.at(9), 0u) << "the last freed slot first";
    // Slot 0 was filled twice, first by hash 1 and now by hash 9. Eviction alone adds nothing,
    // which is why slot 1 still reads 1.
    EXPECT_EQ(table.versions[0], 2u);
    EXPECT_EQ(table.versions[1], 1u);
    EXPECT_EQ(table.generation, 4u);
    EXPECT_EQ(table.textures.size(), 3u) << "no slot grows while one is free";
    const Lookup l = touch(table, 9, 101);
    EXPECT_TRUE(l.found);
    EXPECT_EQ(l.index, 0u);
    EXPECT_EQ(l.dimensions, (float3{16, 32, 1}));
    EXPECT_EQ(l.scale, (float2{1, 1}));
    EXPECT_FALSE(l.hasReplacement);
    EXPECT_FALSE(l.hasMipmaps);
    EXPECT_FALSE(l.shiftHalf);
}

TEST(TextureTable, UnknownHashesFindNothingAndBindNothing) {
    TextureTable table;
    const Lookup l = touch(table, 5, 0);
    EXPECT_FALSE(l.found);
    // A miss still writes index 0, which is also a valid slot, so callers must check the result of
    // touch before using the index.
    EXPECT_EQ(l.index, 0u);
    EXPECT_EQ(l.scale, (float2{1, 1}));
    EXPECT_TRUE(l.hasReplacement) << "left as the caller had it";
    CachedTexture replacement;
    table.setReplacement(5, &replacement, true, true);
    EXPECT_EQ(table.generation, 0u);
    EXPECT_EQ(table.packs.referenceCount(&replacement), 0u);
}

TEST(TextureTable, ReplacementsBindWithScaleAndAreReportedOnlyWhileEnabled) {
    TextureTable table;
    table.add(7, 0, texture(32, 16));
    // A pooled pack image, which is what slots take references on.
    auto* pooled = new CachedTexture();
    CachedTexture& replacement = *pooled;
    replacement.width = 128;
    replacement.height = 32;
    replacement.mipLevels = 3;
    // The pool must know the image before setReplacement can count a reference on it.
    table.packs.addTexture(pooled, 0, "r.png", true);
    table.setReplacement(7, &replacement, true, true);
    EXPECT_EQ(table.versions[0], 2u);
    EXPECT_EQ(table.generation, 2u);
    EXPECT_EQ(table.packs.referenceCount(&replacement), 1u);

    Lookup l = touch(table, 7, 1);
    EXPECT_TRUE(l.hasReplacement);
    // Scale is replacement size over original size: 128 / 32 = 4 across and 32 / 16 = 2 down.
    EXPECT_EQ(l.scale, (float2{4, 2}));
    EXPECT_EQ(l.dimensions, (float3{128, 32, 3}));
    EXPECT_TRUE(l.hasMipmaps);
    EXPECT_TRUE(l.shiftHalf);

    // The switch affects lookups and leaves the binding alone: the slot's version is still 2
    // further down.
    table.replacementsEnabled = false;
    l = touch(table, 7, 2);
    EXPECT_FALSE(l.hasReplacement);
    EXPECT_EQ(l.dimensions, (float3{32, 16, 1}));
    EXPECT_EQ(l.scale, (float2{1, 1}));
    table.replacementsEnabled = true;

    // The same replacement again with another shift changes only the shift.
    table.setReplacement(7, &replacement, false, false);
    EXPECT_FALSE(table.shiftHalf[0]);
    // The last argument now asks for no reference, but the one already taken stays recorded.
    // Losing this flag would leave nothing to tell the next rebind that a reference must be
    // released.
    EXPECT_TRUE(table.replacementReferenced[0]);
    EXPECT_EQ(table.versions[0], 2u);
    EXPECT_EQ(table.generation, 2u);
    EXPECT_EQ(table.packs.referenceCount(&replacement), 1u);

    // Another replacement releases the first one's reference.
    CachedTexture second;
    second.width = 64;
    second.height = 64;
    second.mipLevels = 1;
    table.setReplacement(7, &second, false, false);
    EXPECT_EQ(table.packs.referenceCount(&replacement), 0u);
    EXPECT_EQ(table.packs.referenceCount(&second), 0u) << "bound without a reference";
    EXPECT_EQ(table.versions[0], 3u);
    EXPECT_FALSE(touch(table, 7, 3).hasMipmaps);
}

TEST(TextureTable, EvictingASlotReleasesItsReplacementsReference) {
    TextureTable table;
    table.add(7, 0, texture(8, 8));
    auto* pooled = new CachedTexture();
    CachedTexture& replacement = *pooled;
    replacement.width = 16;
    replacement.height = 16;
    table.packs.addTexture(pooled, 0, "r.png", true);
    table.setReplacement(7, &replacement, false, true);
    ASSERT_EQ(table.packs.referenceCount(&replacement), 1u);
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(table.evict(50, &evicted));
    EXPECT_EQ(table.packs.referenceCount(&replacement), 0u);
    EXPECT_EQ(table.replacements[0], nullptr);
    EXPECT_FALSE(table.replacementReferenced[0]);
    // The scale was 16 / 8 = 2 while the replacement was bound. It goes back to 1 so that the next
    // texture in this slot does not inherit it.
    EXPECT_EQ(table.scales[0], (float2{1, 1}));
}

}  // namespace
