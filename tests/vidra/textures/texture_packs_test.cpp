// The packs' image pool: keys, reference counts, eviction of the least
// recently unreferenced image, images entered twice, unpooled images, unload,
// and the replacement search across sources with their own hash versions.

#include <gtest/gtest.h>

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "textures/texture_cache.hpp"
#include "textures/texture_hash.hpp"
#include "textures/texture_packs.hpp"

using namespace Vidra;

namespace {

// The byte count is only a number for the pool's sums and no memory of that size is set aside. The
// tests can therefore use round figures such as 100, whatever the width and height.
CachedTexture* image(uint64_t bytes, uint32_t size = 16) {
    auto* texture = new CachedTexture();
    texture->memorySize = bytes;
    texture->width = size;
    texture->height = size;
    texture->mipLevels = 1;
    return texture;
}

// Slots are 8 x 8, so the scale of a replacement is easy to follow: an image 32 wide gives 32 / 8
// = 4.
CachedTexture* slotTexture() {
    auto* texture = new CachedTexture();
    texture->width = 8;
    texture->height = 8;
    return texture;
}

ResolvedReplacement record(uint32_t fileSystemIndex, uint64_t hash, const std::string& path) {
    ResolvedReplacement r;
    r.fileSystemIndex = fileSystemIndex;
    r.hash = hash;
    r.relativePath = path;
    r.operation = TextureOperation::Stream;
    return r;
}

TEST(TexturePacks, ImagesAreKeyedByTheHashOfIndexAndPath) {
    const std::string path = "tex/a.png";
    // The key covers the source index as four bytes, lowest first, and then the path without a
    // closing zero. Index 3 gives 3, 0, 0, 0.
    std::vector<uint8_t> bytes = {3, 0, 0, 0};
    bytes.insert(bytes.end(), path.begin(), path.end());
    EXPECT_EQ(TexturePacks::imageKey(3, path), XXH3_64bits(bytes.data(), bytes.size()));
    TexturePacks packs;
    CachedTexture* a = image(10);
    packs.addTexture(a, 3, path, true);
    EXPECT_EQ(packs.images.count(XXH3_64bits(bytes.data(), bytes.size())), 1u);
    EXPECT_EQ(packs.getTexture(3, path), a);
    // The same path under another source is another image, so two packs can hold files of the same
    // name.
    EXPECT_EQ(packs.getTexture(2, path), nullptr);
    // A pooled image that no slot refers to counts as cached but not as used.
    EXPECT_EQ(packs.cachedBytes, 10u);
    EXPECT_EQ(packs.usedBytes, 0u);
}

TEST(TexturePacks, ThePoolEvictsTheLongestUnreferencedAndNeverAReferencedImage) {
    struct Case {
        uint64_t limit;
        std::vector<int> evicted;  // indices into the three images
        uint64_t cachedAfter;
    };
    // The pool holds 300 bytes, of which 100 are referenced. A limit of 250 is met by dropping b,
    // which leaves 200; 150 needs c to go as well, which leaves 100. With a limit of 0 the
    // referenced image still stays, so the pool may remain above its limit.
    for (const Case& c : std::vector<Case>{{1000, {}, 300}, {250, {1}, 200}, {150, {1, 2}, 100}, {0, {1, 2}, 100}}) {
        SCOPED_TRACE(c.limit);
        TextureTable table;
        TexturePacks& packs = table.packs;
        packs.requestedPaths.resize(1);
        CachedTexture* images[3] = {image(100), image(100), image(100)};
        const char* paths[3] = {"a.png", "b.png", "c.png"};
        for (int i = 0; i < 3; i++) {
            table.add(uint64_t(i + 1), 0, slotTexture());
            // The path is entered by hand, as a stream request would leave it. Eviction has to
            // take it out again, or the file would count as already asked for and never be read a
            // second time.
            packs.requestedPaths[0].insert(paths[i]);
            table.addPackTexture(images[i], 0, paths[i], true);
            table.setReplacement(uint64_t(i + 1), images[i], false, true);
        }
        EXPECT_EQ(packs.usedBytes, 300u);
        EXPECT_TRUE(packs.unreferenced.empty());
        // b's slot takes another image in one pass, c's in the next, which
        // releases their references in that order.
        CachedTexture standIn;
        standIn.width = 8;
        standIn.height = 8;
        table.setReplacement(2, &standIn, false, false);
        table.setReplacement(3, &standIn, false, false);
        // The image released last stands at the front and eviction takes from the back. With b
        // released before c, b is the first to go.
        EXPECT_EQ(packs.unreferenced, (std::list<CachedTexture*>{images[2], images[1]}));
        EXPECT_EQ(packs.usedBytes, 100u);

        packs.poolLimit = c.limit;
        // Evicted images are handed to the caller and not deleted by the pool. The test owns them
        // from here on and deletes them below.
        std::vector<CachedTexture*> evicted;
        packs.applyPoolLimit(&evicted);
        std::vector<CachedTexture*> expected;
        for (int i : c.evicted) {
            expected.push_back(images[i]);
        }
        EXPECT_EQ(evicted, expected);
        EXPECT_EQ(packs.cachedBytes, c.cachedAfter);
        EXPECT_EQ(packs.usedBytes, 100u);
        EXPECT_EQ(packs.getTexture(0, "a.png"), images[0]) << "referenced, so never evicted";
        for (int i : c.evicted) {
            EXPECT_EQ(packs.getTexture(0, paths[i]), nullptr);
            EXPECT_EQ(packs.requestedPaths[0].count(paths[i]), 0u) << "streamed again when needed";
            delete images[i];
        }
        EXPECT_EQ(packs.requestedPaths[0].count("a.png"), 1u);
        table.replacements[1] = table.replacements[2] = nullptr;
    }
}

TEST(TexturePacks, AnImageEnteredTwiceHandsItsSlotsToTheNewOneAndIsReleased) {
    TextureTable table;
    table.add(1, 0, slotTexture());
    CachedTexture* first = image(40, 16);
    CachedTexture* second = image(60, 32);
    table.addPackTexture(first, 0, "a.png", true);
    // The first image is bound with a reference, which must pass to the second one along with the
    // slot.
    table.setReplacement(1, first, true, true);
    const uint32_t version = table.versions[0];
    table.addPackTexture(second, 0, "a.png", true);
    EXPECT_EQ(table.replacements[0], second);
    // The scale follows the new image: 32 / 8 = 4, where the first one gave 16 / 8 = 2.
    EXPECT_EQ(table.scales[0], (float2{4, 4}));
    EXPECT_GT(table.versions[0], version);
    EXPECT_EQ(table.packs.referenceCount(second), 1u);
    EXPECT_EQ(table.packs.referenceCount(first), 0u);
    // The replaced image goes to the table's list of evicted textures, and its 40 bytes leave both
    // sums, so 60 remain and not 100.
    EXPECT_EQ(table.evictedTextures, (std::vector<CachedTexture*>{first}));
    EXPECT_EQ(table.packs.cachedBytes, 60u);
    EXPECT_EQ(table.packs.usedBytes, 60u);
    EXPECT_EQ(table.packs.images.size(), 1u);
    EXPECT_EQ(table.packs.imageByTexture.count(first), 0u);
}

TEST(TexturePacks, AnEvictedImageLeavesTheSlotsThatShowItWithoutAReference) {
    // A record changed to Preload after loading reads its image into the pool
    // and binds it without a reference, so the pool may evict it while shown.
    TextureTable table;
    table.add(1, 0, slotTexture());
    table.add(2, 0, slotTexture());
    CachedTexture* shown = image(100);
    CachedTexture* kept = image(100);
    table.addPackTexture(shown, 0, "shown.png", true);
    table.addPackTexture(kept, 0, "kept.png", true);
    // The last argument decides whether the binding holds a reference: "shown" is bound without
    // one and may be evicted, "kept" has one and may not.
    table.setReplacement(1, shown, false, false);
    table.setReplacement(2, kept, false, true);
    const uint32_t version = table.versions[0];
    table.packs.poolLimit = 0;
    table.applyPoolLimit();
    EXPECT_EQ(table.replacements[0], nullptr);
    // The slot falls back to its own texture: no replacement, a scale of 1 and a new version.
    // Without this step it would keep a pointer to an image that has been given up for release.
    EXPECT_EQ(table.versions[0], version + 1);
    EXPECT_EQ(table.scales[0], (float2{1, 1}));
    EXPECT_EQ(table.replacements[1], kept);
    EXPECT_EQ(table.evictedTextures, (std::vector<CachedTexture*>{shown}));
}

TEST(TexturePacks, ReferencesToUnpooledImagesChangeNothing) {
    TexturePacks packs;
    CachedTexture* preloaded = image(50);
    packs.addTexture(preloaded, 0, "p.png", false);
    packs.usedBytes = packs.cachedBytes = 50;  // what the loader adds for a preloaded image
    // Two references are added and one is removed. If they were counted, one would remain, but for
    // an unpooled image the count stays 0.
    packs.addReference(preloaded);
    packs.addReference(preloaded);
    packs.removeReference(preloaded);
    EXPECT_EQ(packs.referenceCount(preloaded), 0u);
    EXPECT_EQ(packs.usedBytes, 50u);
    EXPECT_TRUE(packs.unreferenced.empty());
    packs.poolLimit = 0;
    std::vector<CachedTexture*> evicted;
    packs.applyPoolLimit(&evicted);
    EXPECT_TRUE(evicted.empty()) << "unpooled images stay until unload";
    // This texture was never added to the packs. Removing and adding references for it must both
    // pass without effect.
    CachedTexture stranger;
    packs.removeReference(&stranger);
    packs.addReference(&stranger);
    EXPECT_EQ(packs.usedBytes, 50u);
}

TEST(TexturePacks, UnloadReleasesEveryImageAndEmptiesThePacks) {
    TexturePacks packs;
    CachedTexture* pooled = image(10);
    CachedTexture* preloaded = image(20);
    packs.addTexture(pooled, 0, "a.png", true);
    packs.addTexture(preloaded, 1, "b.png", false);
    auto* lowMip = image(5);
    // The low-mip image is owned by its record. Unloading has to move it into the released list,
    // so that the deletion below is the only one.
    packs.lowMipTextures["c.png"].texture.reset(lowMip);
    packs.fileSystems.resize(2);
    packs.resolvedMaps.resize(2);
    packs.fileSystemHashVersions = {5, 2};
    packs.hashVersionsInUse = {2, 5};
    packs.waitingLoads.resize(2);
    packs.sources.resize(2);
    packs.editable = true;
    packs.poolLimit = 77;
    packs.database.config.hashVersion = 3;
    const uint64_t generation = packs.loadGeneration;
    std::vector<CachedTexture*> released;
    packs.unload(&released);
    EXPECT_EQ(released.size(), 3u);
    for (CachedTexture* t : {pooled, preloaded, lowMip}) {
        EXPECT_NE(std::find(released.begin(), released.end(), t), released.end());
    }
    // Only the place of the low-mip image is fixed. The other two may come in either order, which
    // is why they are searched for.
    EXPECT_EQ(released.back(), lowMip) << "low-mip images after the others";
    EXPECT_TRUE(packs.images.empty());
    EXPECT_TRUE(packs.imageByTexture.empty());
    EXPECT_TRUE(packs.unreferenced.empty());
    EXPECT_TRUE(packs.lowMipTextures.empty());
    EXPECT_TRUE(packs.fileSystems.empty());
    EXPECT_TRUE(packs.resolvedMaps.empty());
    EXPECT_TRUE(packs.fileSystemHashVersions.empty());
    EXPECT_TRUE(packs.hashVersionsInUse.empty());
    EXPECT_TRUE(packs.waitingLoads.empty());
    EXPECT_TRUE(packs.sources.empty());
    EXPECT_FALSE(packs.editable);
    EXPECT_EQ(packs.usedBytes, 0u);
    EXPECT_EQ(packs.cachedBytes, 0u);
    // The pool limit and the database outlive an unload, unlike everything tied to a source.
    EXPECT_EQ(packs.poolLimit, 77u);
    EXPECT_EQ(packs.database.config.hashVersion, 3u);
    // A generation noted before the unload no longer matches, so work begun for the old packs can
    // be told from work for new ones.
    EXPECT_NE(packs.loadGeneration, generation);
    for (CachedTexture* t : released) {
        delete t;
    }
}

TEST(TexturePacks, TheNewestSourceWinsAndEachIsSearchedWithItsOwnHashVersion) {
    std::vector<uint8_t> tmem(TMEMCopyBytes);
    // Neighbouring bytes differ in this pattern, so reading a row from a shifted place changes the
    // hash.
    for (size_t i = 0; i < tmem.size(); i++) {
        tmem[i] = uint8_t(i * 7 + 1);
    }
    LoadTile tile;
    tile.fmt = 0;
    tile.siz = 2;
    tile.line = 4;  // rows of 12 bytes, 32 apart: odd rows end in half a word, read differently from version 4 on
    const uint64_t current = hashTmemTexture(tmem.data(), tile, 6, 4, 0, 5);
    const uint64_t older = hashTmemTexture(tmem.data(), tile, 6, 4, 0, 2);
    // The test rests on this: with equal hashes, a search that ignored the version of each source
    // would pass too.
    ASSERT_NE(current, older);

    TexturePacks packs;
    packs.resolvedMaps.resize(2);
    packs.fileSystemHashVersions = {2, 5};
    packs.hashVersionsInUse = {2, 5};
    // Inside the lambda "older" is the flag that decides whether TMEM may be hashed again for
    // other versions, and it hides the hash of the same name outside. An onlyHash of 0 accepts any
    // hash.
    auto search = [&](bool older, uint64_t onlyHash = 0) {
        ResolvedReplacement found;
        if (!packs.findReplacement(current, 6, 4, 0, tile, tmem, older, onlyHash, &found)) {
            return std::string("none");
        }
        return std::to_string(found.fileSystemIndex) + ":" + found.relativePath;
    };
    EXPECT_EQ(search(true), "none");
    packs.resolvedMaps[0][older] = record(0, older, "v2.png");
    EXPECT_EQ(search(true), "0:v2.png") << "the version-2 source found by its own hash";
    EXPECT_EQ(search(false), "none") << "without TMEM, every source is searched with the hash given";
    packs.resolvedMaps[1][current] = record(1, current, "v5.png");
    EXPECT_EQ(search(true), "1:v5.png") << "the later source first";
    // Without the filter the version-5 source would win. Limited to the older hash, the search
    // passes over it and reaches source 0.
    EXPECT_EQ(search(true, older), "0:v2.png") << "only the hash asked for";
    EXPECT_EQ(search(true, 0x1234), "none");
    EXPECT_TRUE(packs.replacementExists(older));
    EXPECT_TRUE(packs.replacementExists(current));
    EXPECT_FALSE(packs.replacementExists(0x1234));

    // Two sources naming one hash: the later one's record.
    packs.fileSystemHashVersions = {5, 5};
    packs.hashVersionsInUse = {5};
    packs.resolvedMaps[0][current] = record(0, current, "early.png");
    EXPECT_EQ(search(true), "1:v5.png");
}

TEST(TexturePacks, RemovingUnusedEntriesKeepsPathsAndResolvedHashes) {
    TexturePacks packs;
    packs.resolvedMaps.resize(1);
    auto entry = [](const char* path, const char* hash) {
        TextureDatabaseEntry e;
        e.path = path;
        e.hashes.vidra = hash;
        return e;
    };
    // The entries cover four cases: 1 has a path, 2 has none but is resolved to a file, 3 is
    // resolved with an empty file name, and 4 is not resolved at all. The first two are kept; an
    // empty name counts as no file.
    packs.database.textures = {entry("a", "1"), entry("", "2"), entry("", "3"), entry("", "4")};
    packs.resolvedMaps[0][2] = record(0, 2, "x.png");
    packs.resolvedMaps[0][3] = record(0, 3, "");
    packs.removeUnusedEntries();
    ASSERT_EQ(packs.database.textures.size(), 2u);
    EXPECT_EQ(packs.database.textures[0].hashes.vidra, "1");
    EXPECT_EQ(packs.database.textures[1].hashes.vidra, "2");
    // The test fills only the list of entries, so the map from hash to position is built by the
    // removal. It must give positions in the shortened list, where hash 2 is at index 1.
    EXPECT_EQ(packs.database.hashMap.at(2), 1u);
    EXPECT_EQ(packs.database.hashMap.count(4), 0u);
}

}  // namespace
