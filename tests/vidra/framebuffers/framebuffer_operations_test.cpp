// Texture loads from framebuffer memory: tile regions, TMEM region lists and
// tile-copy ids, and the operations that copy and reinterpret tiles, recorded
// on the recording device.

#include "framebuffer_fixture.hpp"
#include "textures/texture_cache.hpp"

namespace framebuffer_test {
namespace {

// Most framebuffers here are 320 pixels wide with 16-bit pixels, so a row takes 640 bytes and the
// offsets below are built from that.
constexpr uint32_t Address = 0x100000;

using TileRegionTest = FramebufferFixture;

// The width is listed beside the edges because it can differ from right minus left: a clamped
// region keeps the width that was loaded.
std::vector<uint32_t> rectOf(const FramebufferTileRegion& r) { return {r.left, r.top, r.right, r.bottom, r.width}; }

TEST_F(TileRegionTest, LoadsBecomeRectanglesOfTheFramebuffer) {
    // Ten rows of 640 bytes and then 64 bytes, which is 32 pixels of two bytes: the point (32,
    // 10).
    const uint32_t start = Address + 10 * 640 + 64;
    // A load size of 0 x 0 stands for a block, whose rectangle comes from its byte range. Starting
    // 64 bytes into a row it begins at pixel 32 and runs to the row's end, 288 pixels, though only
    // 100 bytes were loaded. From byte 640 to 1920 it covers rows 1 and 2, so bottom is 3. Three
    // rows starting at byte 2 form no rectangle and are refused.
    const struct {
        const char* name;
        // Sets how bytes become pixels: with 0 byte 5 is pixel 10, with 1 byte 3 is pixel 3, and
        // with 2 byte 3 falls inside a pixel and is refused.
        uint8_t siz;
        // The end is one past the last byte: for the 64 x 32 tile, 31 full rows and then the 128
        // bytes of the last one.
        uint32_t loadStart, loadEnd, loadWidth, loadHeight;
        bool found;
        std::vector<uint32_t> rect;
    } cases[] = {
        {"64x32 tile from (32, 10)", 2, start, start + 31 * 640 + 128, 64, 32, true, {32, 10, 96, 42, 64}},
        {"a row before the framebuffer moves to row 0", 2, Address - 640, Address + 640, 64, 1, true, {0, 0, 64, 1, 64}},
        {"block of 3 rows from byte 2 of a row", 2, Address + 2, Address + 2 + 3 * 640, 0, 0, false, {}},
        {"block shorter than a row", 2, Address + 64, Address + 64 + 100, 0, 0, true, {32, 0, 320, 1, 288}},
        {"block of two whole rows", 2, Address + 640, Address + 3 * 640, 0, 0, true, {0, 1, 320, 3, 320}},
        {"misaligned 16-bit start", 2, Address + 3, Address + 100, 8, 1, false, {}},
        {"odd byte of an 8-bit framebuffer", 1, Address + 3, Address + 100, 8, 1, true, {3, 0, 11, 1, 8}},
        {"4-bit framebuffer doubles positions", 0, Address + 5, Address + 100, 8, 1, true, {10, 0, 18, 1, 8}},
        {"load past the framebuffer", 2, Address + 240 * 640, Address + 241 * 640, 8, 1, false, {}},
        {"load ending before the framebuffer", 2, Address - 100, Address - 10, 8, 1, false, {}},
        {"width clamped to the framebuffer", 2, Address + 600, Address + 1000, 64, 1, true, {300, 0, 320, 1, 64}},
    };
    for (const auto& c : cases) {
        FramebufferManager manager;
        Framebuffer& fb = manager.get(Address, c.siz, 320, 240);
        fb.fmt = 0;
        // Pattern 2 is the only one counted, so the region has to report 2 as its dither pattern.
        fb.ditherPatternCounts[2] = 1;
        FramebufferTileRegion region;
        const bool found = manager.computeTileRegion(fb, c.loadStart, c.loadEnd, c.loadWidth, c.loadHeight, region);
        EXPECT_EQ(found, c.found) << c.name;
        // The rectangle is compared only after a success; a refused load promises nothing about
        // the region's contents.
        if (found && c.found) {
            EXPECT_EQ(rectOf(region), c.rect) << c.name;
            EXPECT_EQ(region.address, Address);
            EXPECT_EQ(region.siz, c.siz);
            EXPECT_EQ(region.ditherPattern, 2u);
        }
    }
    FramebufferManager manager;
    // A width of 0 makes a row of 0 bytes, by which no offset can be divided, so this must be
    // refused even though the load overlaps the address.
    Framebuffer& empty = manager.get(Address, 2, 0, 240);
    FramebufferTileRegion region;
    EXPECT_FALSE(manager.computeTileRegion(empty, Address - 64, Address + 64, 8, 1, region))
        << "rows without bytes fail at once";
}

// Regions are half-open ranges of TMEM words. The mask sets where positions wrap: 511 for the
// whole memory, 255 for one half of it.
TEST_F(TileRegionTest, TmemRegionsInsertSplitAndWrap) {
    FramebufferManager manager;
    std::vector<FramebufferTMEMRegion*> made;
    manager.insertTMEMRegions(Address, 100, 64, 511, false, true, &made);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>({made[0]->start, made[0]->end}), std::vector<uint32_t>({100, 164}));
    EXPECT_EQ(made[0]->region.address, Address);
    EXPECT_TRUE(made[0]->overlapsDrawnArea);
    // Filled in by hand so that the split below has something to keep or drop. The order is
    // address, size, format, left, top, right, bottom, width and dither pattern.
    made[0]->region = {Address, 2, 0, 0, 0, 32, 8, 32, 0};
    made[0]->tileCopyId = 9;

    // Cuts [120, 130) out of [100, 164), leaving a node on each side. Both keep the tile copy id
    // and the drawn-area flag, but their region is reset, because the old rectangle no longer
    // describes either piece.
    manager.discardTMEMRegions(120, 10, 511);
    std::vector<std::vector<uint32_t>> ranges;
    for (const FramebufferTMEMRegion& node : manager.tmemRegions) {
        ranges.push_back({node.start, node.end, node.region.right, node.region.address, uint32_t(node.tileCopyId),
                          node.overlapsDrawnArea});
    }
    EXPECT_EQ(ranges, (std::vector<std::vector<uint32_t>>{{100, 120, 0, 0, 9, 1}, {130, 164, 0, 0, 9, 1}}));

    FramebufferManager upper;
    // With the upper-half flag one insert makes two nodes: 300 & 255 is 44, giving [44, 108), and
    // the same range 256 words higher is [300, 364). The vector still held a node from the first
    // insert, so a size of 2 also shows that the call starts the list over.
    upper.insertTMEMRegions(Address, 300, 64, 255, true, false, &made);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(std::vector<uint32_t>({made[0]->start, made[0]->end, made[1]->start, made[1]->end}),
              std::vector<uint32_t>({44, 108, 300, 364}));

    FramebufferManager wrap;
    // The list of created nodes is optional; null is passed where nobody needs it.
    wrap.insertTMEMRegions(Address, 500, 12, 511, false, false, nullptr);
    wrap.insertTMEMRegions(Address, 0, 8, 511, false, false, nullptr);
    wrap.insertTMEMRegions(Address, 0, 20, 511, false, false, nullptr);
    wrap.insertTMEMRegions(Address, 200, 20, 511, false, false, nullptr);
    // 500 + 20 runs 8 words past the end at 512, so the discard goes on from word 0. It removes
    // the node at 500, takes the first 8 words off [0, 20) and leaves [200, 220) alone.
    wrap.discardTMEMRegions(500, 20, 511);
    ranges.clear();
    for (const FramebufferTMEMRegion& node : wrap.tmemRegions) {
        ranges.push_back({node.start, node.end});
    }
    EXPECT_EQ(ranges, (std::vector<std::vector<uint32_t>>{{8, 20}, {200, 220}}))
        << "[500, 512) and [0, 8) are discarded";
}

TEST_F(TileRegionTest, SampledTilesMatchRegionsByLineSizeAndFormat) {
    // Builds a manager holding one 16-row region at word 0. With upperHalf set it is inserted with
    // mask 255 and so gets a second node at word 256, and both nodes receive the same region and
    // copy id.
    auto managerWith = [](uint8_t siz, uint8_t fmt, uint32_t width, bool upperHalf) {
        auto manager = std::make_unique<FramebufferManager>();
        std::vector<FramebufferTMEMRegion*> made;
        manager->insertTMEMRegions(Address, 0, 64, upperHalf ? 255 : 511, upperHalf, true, &made);
        for (FramebufferTMEMRegion* node : made) {
            node->region = {Address, siz, fmt, 0, 0, width, 16, width, 0};
            node->tileCopyId = 3;
        }
        return manager;
    };
    // A tile matches when its line covers as many bits as the region's row. For 32 pixels of 16
    // bits that is 512 bits: 64 texels of 8 bits or 16 texels of 32 bits fit, while 48 texels of 8
    // bits give 384 and do not. Among the matches, the 16-bit RGBA tile is used as it is, even on
    // depth; the other combinations listed need reinterpretation.
    const struct {
        const char* name;
        uint8_t regionSiz, regionFmt;
        uint32_t regionWidth;
        uint32_t line;
        uint8_t siz, fmt;
        uint64_t tileCopyId;
        uint32_t width, matchedLine;
        bool reinterpret;
    } cases[] = {
        {"16-bit RGBA tile on 16-bit depth", 2, 5, 32, 32, 2, 0, 3, 32, 32, false},
        {"16-bit RGBA tile on 16-bit RGBA", 2, 0, 32, 32, 2, 0, 3, 32, 32, false},
        {"16-bit IA tile on 16-bit RGBA", 2, 0, 32, 32, 2, 3, 3, 32, 32, true},
        {"8-bit tile on an 8-bit region", 1, 2, 32, 32, 1, 2, 3, 32, 32, true},
        {"8-bit CI tile twice as wide on 16-bit", 2, 0, 32, 64, 1, 2, 3, 64, 64, true},
        {"32-bit tile half as wide on 16-bit", 2, 0, 32, 16, 3, 3, 3, 16, 16, true},
        {"line that fits no size", 2, 0, 32, 48, 1, 2, 0, 0, 0, false},
        {"same size, other line", 2, 0, 32, 16, 2, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        auto manager = managerWith(c.regionSiz, c.regionFmt, c.regionWidth, false);
        const TMEMRegionMatch match = manager->findTMEMRegion(10, c.line, c.siz, c.fmt);
        EXPECT_EQ(match.tileCopyId, c.tileCopyId) << c.name;
        // Holds for the cases without a match too: the flag only tells that drawn memory lies
        // under the address, whatever the line or size.
        EXPECT_TRUE(match.anyOverlapsDrawnArea) << c.name;
        // Id 0 means no match, and the remaining fields are then not looked at.
        if (c.tileCopyId != 0) {
            EXPECT_EQ(std::vector<uint32_t>({match.width, match.height, match.line, match.needsReinterpretation}),
                      std::vector<uint32_t>({c.width, 16, c.matchedLine, c.reinterpret}))
                << c.name;
            // Size and format are those of the region, not of the sampled tile, since they
            // describe what has to be converted from.
            EXPECT_EQ(match.siz, c.regionSiz);
            EXPECT_EQ(match.fmt, c.regionFmt);
        }
    }

    auto rgba32 = managerWith(3, 0, 32, true);
    // Word 266 lies in the upper node [256, 320), so the lookup may start in either half as long
    // as both are there.
    EXPECT_EQ(rgba32->findTMEMRegion(256 + 10, 32, 3, 0).tileCopyId, 3u) << "both halves present";
    // The last node is the one at word 256. A 32-bit tile needs both halves, so the lower one
    // alone gives no match.
    rgba32->tmemRegions.pop_back();
    EXPECT_EQ(rgba32->findTMEMRegion(10, 32, 3, 0).tileCopyId, 0u) << "upper half missing";

    FramebufferManager none;
    EXPECT_EQ(none.findTMEMRegion(10, 32, 2, 0).tileCopyId, 0u);
    EXPECT_FALSE(none.findTMEMRegion(10, 32, 2, 0).anyOverlapsDrawnArea);
}

TEST_F(TileRegionTest, TileCopyIdsAreUniquePerGenerationAndReused) {
    FramebufferManager manager;
    // Ids start at 1, which leaves 0 free to mean that there is no copy.
    EXPECT_EQ(manager.allocateTileCopyId(64, 32), 1u);
    EXPECT_EQ(manager.allocateTileCopyId(64, 32), 2u);
    EXPECT_EQ(manager.tileCopies[1].generation, 0u);
    // Sizes and textures are set by hand in place of prepareOperations(), because reuse is decided
    // by the size of the texture a copy already has.
    manager.tileCopies[1].textureWidth = 64;
    manager.tileCopies[1].textureHeight = 32;
    manager.tileCopies[1].texture = device.createTexture(RenderTextureDesc());
    manager.tileCopies[2].textureWidth = 128;
    manager.tileCopies[2].textureHeight = 32;
    manager.tileCopies[2].texture = device.createTexture(RenderTextureDesc());
    // Copies handed out earlier stay taken until the generation changes; from here on those with a
    // fitting texture can be given out again.
    manager.nextGeneration();
    // Sizes are rounded up to multiples of 32 before comparing: 40 x 20 becomes 64 x 32, the
    // texture of copy 1.
    EXPECT_EQ(manager.allocateTileCopyId(40, 20), 1u) << "same rounded size as copy 1";
    // The copy keeps the requested width; only the texture's size is rounded.
    EXPECT_EQ(manager.tileCopies[1].width, 40u);
    // Copy 2 is free but 128 wide, which is not equal to 64, so a new id is made rather than a
    // larger texture used.
    EXPECT_EQ(manager.allocateTileCopyId(40, 20), 3u) << "copy 1 is taken in this generation";
    EXPECT_EQ(manager.allocateTileCopyId(200, 20), 4u);
    manager.nextGeneration();
    // Copies 3 and 4 never got a texture, so no size is theirs: each request
    // of another size takes a new id.
    EXPECT_EQ(manager.allocateTileCopyId(300, 300), 5u);
    EXPECT_EQ(manager.allocateTileCopyId(10, 10), 6u);
    // Copy 6 was handed out in this same generation and cannot serve twice, even for an equal
    // size.
    EXPECT_EQ(manager.allocateTileCopyId(10, 10), 7u);
    EXPECT_EQ(manager.allocateTileCopyId(100, 1), 2u) << "128 x 32 like copy 2";
    EXPECT_EQ(manager.tileCopyGeneration, 2u);

    const FramebufferTileRegion region{Address, 2, 0, 10, 20, 74, 52, 64, 1};
    const FramebufferOperation create = FramebufferManager::makeCreateTileCopy(7, region);
    EXPECT_EQ(create.type, FramebufferOperationType::CreateTileCopy);
    EXPECT_EQ(create.createTileCopy.address, Address);
    EXPECT_EQ(create.createTileCopy.tileCopyId, 7u);
    EXPECT_EQ(rectOf(create.createTileCopy.region), (std::vector<uint32_t>{10, 20, 74, 52, 64}));
    // The arguments are the source's id, size and format, the same for the destination, the two
    // scale flags, shift, mask, palette hash and palette type. Many are plain integers that the
    // compiler would let a caller swap, so the fields are checked one by one.
    const FramebufferOperation reinterpret =
        FramebufferManager::makeReinterpretTile(7, 2, 0, 8, 1, 2, 1, 1, {1, 2}, {3, 4}, 0xABCD, 1);
    const FramebufferOperation::ReinterpretTile& r = reinterpret.reinterpretTile;
    EXPECT_EQ(reinterpret.type, FramebufferOperationType::ReinterpretTile);
    // Widened to 64 bits so that fields of different types fit in one list; the palette hash needs
    // the full width.
    EXPECT_EQ(std::vector<uint64_t>({r.srcTileCopyId, r.srcSiz, r.srcFmt, r.dstTileCopyId, r.dstSiz, r.dstFmt,
                                     r.ulScaleS, r.ulScaleT, r.texelShift.x, r.texelShift.y, r.texelMask.x,
                                     r.texelMask.y, r.tlutHash, r.tlutType}),
              std::vector<uint64_t>({7, 2, 0, 8, 1, 2, 1, 1, 1, 2, 3, 4, 0xABCD, 1}));
}

// Checks the numbers together with the names, so inserting a type in the middle of the enumeration
// fails here.
TEST(FramebufferOperationNameTest, NamesOfTheOperationTypes) {
    const struct {
        FramebufferOperationType type;
        uint32_t value;
        const char* name;
    } table[] = {
        {FramebufferOperationType::WriteChanges, 1, "WriteChanges"},
        {FramebufferOperationType::CreateTileCopy, 2, "CreateTileCopy"},
        {FramebufferOperationType::ReinterpretTile, 3, "ReinterpretTile"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(uint32_t(row.type), row.value);
        EXPECT_STREQ(framebufferOperationTypeName(row.type), row.name);
    }
}

using FramebufferOperationsTest = FramebufferFixture;

TEST_F(TileRegionTest, TileCopyIdsStopGrowingAtTheLimitButKeepEqualSizedReuse) {
    FramebufferManager manager;
    // A full map from past generations: copies without textures, and copy 900
    // with a 64 x 32 one.
    for (size_t i = 0; i < FramebufferManager::TileCopyLimit; i++) {
        // All ids are taken in generation 0, so each call makes a new one and the map ends with
        // ids 1 to the limit.
        manager.allocateTileCopyId(8, 8);
    }
    ASSERT_EQ(manager.tileCopies.size(), FramebufferManager::TileCopyLimit);
    // A match far from the start: the search for an equal size has to go through the copies before
    // it settles for one without a texture.
    manager.tileCopies[900].textureWidth = 64;
    manager.tileCopies[900].textureHeight = 32;
    manager.tileCopies[900].texture = device.createTexture(RenderTextureDesc());
    manager.tileCopies[1].textureWidth = 32;
    manager.tileCopies[1].textureHeight = 32;
    manager.tileCopies[1].texture = device.createTexture(RenderTextureDesc());
    manager.nextGeneration();
    // The order matters, as each request takes a copy away from those after it. 50 x 30 rounds to
    // 64 x 32 and gets 900, so 60 x 20, which rounds to the same, finds it gone and falls back to
    // 4. Copy 1 is passed over for 200 x 200 because it has a texture of another size, and is
    // still there for 20 x 20.
    const struct {
        uint32_t width, height;
        uint64_t id;
        const char* why;
    } requests[] = {
        {50, 30, 900, "the copy of equal rounded size, though not the first"},
        {200, 200, 2, "no equal size: the first past copy without a texture"},
        {200, 200, 3, "copy 2 is taken in this generation"},
        {60, 20, 4, "copy 900 is taken: the next past copy without a texture"},
        {20, 20, 1, "copy 1 holds a 32 x 32 texture"},
    };
    for (const auto& r : requests) {
        EXPECT_EQ(manager.allocateTileCopyId(r.width, r.height), r.id) << r.why;
        // A reused copy must take on the new request's size and the current generation, or it
        // could be handed out a second time.
        EXPECT_EQ(manager.tileCopies[r.id].width, r.width) << r.why;
        EXPECT_EQ(manager.tileCopies[r.id].generation, 1u) << r.why;
    }
    EXPECT_EQ(manager.tileCopies.size(), FramebufferManager::TileCopyLimit);
    // Once every copy is handed out in this generation, ids grow again.
    for (size_t i = 5; i < FramebufferManager::TileCopyLimit; i++) {
        manager.allocateTileCopyId(8, 8);
    }
    // The limit is a point from which reuse is preferred, not a hard stop: two users of one
    // generation never share a copy.
    EXPECT_EQ(manager.allocateTileCopyId(8, 8), FramebufferManager::TileCopyLimit + 1);
}

TEST_F(FramebufferOperationsTest, TileCopiesScaleTheirRegionAndClipTheDrawToTheTarget) {
    // The region is 64 x 32 at (10, 20). At scale 3 it becomes 192 x 96 at (30, 60), which is
    // already a multiple of 32. At 2.5 it is 160 x 80 at (25, 50), and the texture's height is
    // rounded up from 80 to 96.
    const struct {
        float scale;
        uint32_t width, height, left, top, textureWidth, textureHeight;
    } cases[] = {{3.0f, 192, 96, 30, 60, 192, 96}, {2.5f, 160, 80, 25, 50, 160, 96}};
    for (const auto& c : cases) {
        FramebufferManager manager;
        RenderTargetManager targets;
        Framebuffer& fb = manager.get(Address, 2, 320, 240);
        // Selects the colour target, whose key below ends in the same 1; the depth test further
        // down uses 2 for both.
        fb.lastWriteType = 1;
        const FramebufferOperation op =
            FramebufferManager::makeCreateTileCopy(1, {Address, 2, 0, 10, 20, 74, 52, 64, 0});
        std::unordered_set<RenderTarget*> resized;
        // Only creates and resizes resources: it works out each copy's size and texture and
        // collects the targets it had to grow. Drawing is left to performOperations(), which
        // relies on these results.
        manager.prepareOperations(&worker, {op}, {c.scale, c.scale}, targets, resized);
        const TileCopy& tc = manager.tileCopies.at(1);
        EXPECT_EQ(std::vector<uint32_t>({tc.width, tc.height, tc.left, tc.top, tc.offset.x, tc.offset.y,
                                         tc.textureWidth, tc.textureHeight}),
                  std::vector<uint32_t>({c.width, c.height, c.left, c.top, c.left, c.top, c.textureWidth,
                                         c.textureHeight}));
        EXPECT_EQ(tc.ulScaleS, 1u);
        EXPECT_EQ(tc.ulScaleT, 1u) << "t scales as s does";
        // With all bits set the mask leaves texel positions as they are, as a plain copy needs.
        EXPECT_EQ(tc.texelMask.x, 0xFFFFFFFFu);
        EXPECT_EQ(recorded(tc.texture.get())->desc.flags, RenderTextureFlag::RENDER_TARGET |
                                                              RenderTextureFlag::STORAGE |
                                                              RenderTextureFlag::UNORDERED_ACCESS);
        // The key is the address, the width, the pixel size and the kind of write, so this finds
        // the very target that the preparation made.
        RenderTarget& target = targets.get({Address, 320, 2, 1});
        // The target did not exist before, so giving it its first size counts as a resize, and the
        // copy notes it as well.
        EXPECT_EQ(resized, std::unordered_set<RenderTarget*>{&target});
        EXPECT_TRUE(tc.colorTargetResized);
        EXPECT_EQ(target.resolutionScale.x, c.scale);
        EXPECT_EQ(tc.resolutionScale, (float2{c.scale, c.scale}));
    }

    // A region past the target's right edge is clipped in the draw but keeps its full width.
    const struct {
        uint32_t left, right;
        std::vector<std::string> viewports;
        std::vector<uint32_t> constants;
    } clips[] = {
        {300, 330, {"1 [0,0,20,32,0,1]"}, {floatBits(300), floatBits(20), floatBits(20), floatBits(32)}},
        {330, 340, {}, {}},
    };
    for (const auto& c : clips) {
        FramebufferManager manager;
        RenderTargetManager targets;
        Framebuffer& fb = manager.get(Address, 2, 320, 240);
        fb.lastWriteType = 1;
        const FramebufferOperation op =
            FramebufferManager::makeCreateTileCopy(1, {Address, 2, 0, c.left, 20, c.right, 52, c.right - c.left, 0});
        std::unordered_set<RenderTarget*> resized;
        manager.prepareOperations(&worker, {op}, {1.0f, 1.0f}, targets, resized);
        // Drops what the preparation recorded, so the viewports and constants read below belong to
        // the draw.
        log.clear();
        listOf().pushConstants.clear();
        manager.performOperations(&worker, manager.changePool, nullptr, &library, nullptr, {op}, targets, 0, 0);
        // Later reinterpretation and sampling go by the region's full width, so clipping may
        // shorten the draw but not the copy.
        EXPECT_EQ(manager.tileCopies.at(1).width, c.right - c.left);
        EXPECT_EQ(args("setViewports"), c.viewports) << c.left;
        if (!c.constants.empty()) {
            EXPECT_EQ(pushedWords(0), c.constants);
        } else {
            EXPECT_EQ(log.count("drawInstanced"), 0u) << "a rectangle wholly outside the target draws nothing";
        }
    }
}

// One copy is drawn from the target and then read by two reinterpretations. The draw has to come
// first with a barrier after it, or the dispatches would read a texture not yet written;
// dispatches that do not depend on each other can share their barriers and pipeline.
TEST_F(FramebufferOperationsTest, DrawsRunBeforeDispatchesWithSharedBarriers) {
    FramebufferManager manager;
    RenderTargetManager targets;
    Framebuffer& fb = manager.get(Address, 2, 320, 240);
    fb.lastWriteType = 1;
    // Added to the destination's id in word 9 of the dispatch constants, which gives 7 for copy 2
    // and 8 for copy 3.
    manager.writeTimestamp = 5;
    // The source is 200 pixels of 16 bits. Read as 8-bit texels it is 400 wide, each step moving
    // half a source pixel; read as 32-bit texels it is 100 wide, each step moving two.
    const std::vector<FramebufferOperation> ops = {
        FramebufferManager::makeCreateTileCopy(1, {Address, 2, 0, 0, 0, 200, 16, 200, 2}),
        FramebufferManager::makeReinterpretTile(1, 2, 0, 2, 1, 2, 1, 1, {0, 0}, {7, 7}, 0, 0),
        FramebufferManager::makeReinterpretTile(1, 2, 0, 3, 3, 0, 0, 1, {0, 0}, {7, 7}, 0, 0),
    };
    std::unordered_set<RenderTarget*> resized;
    manager.prepareOperations(&worker, ops, {1.0f, 1.0f}, targets, resized);
    const TileCopy& wide = manager.tileCopies.at(2);
    const TileCopy& narrow = manager.tileCopies.at(3);
    EXPECT_EQ(wide.width, 400u);
    EXPECT_FLOAT_EQ(wide.sampleScale, 0.5f);
    EXPECT_EQ(narrow.width, 100u);
    EXPECT_FLOAT_EQ(narrow.sampleScale, 2.0f);
    EXPECT_EQ(wide.ulScaleS, 1u);
    EXPECT_EQ(narrow.ulScaleS, 0u);
    EXPECT_EQ(narrow.ulScaleT, 1u) << "ulScaleT is taken over as ulScaleS is";
    // The pattern was given only with the first operation's region, so it must have passed from
    // copy 1 to the copy made from it.
    EXPECT_EQ(wide.ditherPattern, 2u);

    log.clear();
    listOf().pushConstants.clear();
    manager.performOperations(&worker, manager.changePool, nullptr, &library, nullptr, ops, targets, 0, 0);
    const RenderTarget& target = targets.get({Address, 320, 2, 1});
    std::vector<std::string> sequence;
    for (const std::string& op : log.ops()) {
        // Viewports, descriptor bindings and other calls are left out, so the list shows only the
        // order that matters here.
        if (op == "drawInstanced" || op == "dispatch" || op == "barriers" || op == "setPipeline") {
            sequence.push_back(op);
        }
    }
    // The grown target's clear and the dummy palette's first barrier come while the operations are walked.
    EXPECT_EQ(sequence, (std::vector<std::string>{"barriers", "barriers", "barriers", "setPipeline", "drawInstanced",
                                                  "barriers", "barriers", "setPipeline", "dispatch", "dispatch",
                                                  "barriers"}));
    const std::vector<std::string> barriers = args("barriers");
    ASSERT_EQ(barriers.size(), 6u);
    // The first barrier belongs to clearing the new target. The second prepares the dummy palette,
    // needed because neither reinterpretation names a palette.
    EXPECT_EQ(barriers[1], "2 buffers textures " + pointer(manager.dummyPaletteTexture.get()) + ":2");
    const std::string destination = pointer(manager.tileCopies.at(1).texture.get());
    // Copy 1 is made ready to be drawn into and the target to be read, in one call. After the draw
    // the copy goes from 3 to 2, the same state the target has while it is read.
    EXPECT_EQ(barriers[2], "1 buffers textures " + destination + ":3 " + pointer(target.getResolvedTexture()) + ":2");
    EXPECT_EQ(barriers[3], "3 buffers textures " + destination + ":2");
    // Both destinations are in a single barrier ahead of the two dispatches.
    EXPECT_EQ(barriers[4], "2 buffers textures " + pointer(wide.texture.get()) + ":1 " +
                               pointer(narrow.texture.get()) + ":1");
    EXPECT_EQ(args("setViewports"), std::vector<std::string>{"1 [0,0,200,16,0,1]"});
    EXPECT_EQ(args("setScissors"), std::vector<std::string>{"1 [0,0,200,16]"});
    // Groups cover 8 x 8 texels and are rounded up: 400 / 8 is 50, 100 / 8 is 12.5 and takes 13,
    // and 16 rows take 2.
    EXPECT_EQ(args("dispatch"), (std::vector<std::string>{"50 2 1", "13 2 1"}));

    // One block for the draw and one for each dispatch, in recording order.
    ASSERT_EQ(listOf().pushConstants.size(), 3u);
    EXPECT_EQ(pushedWords(0), (std::vector<uint32_t>{floatBits(0), floatBits(0), floatBits(200), floatBits(16)}));
    // Size and sample scale come first, then source size and format, destination size and format,
    // the palette format and the dither pattern. The palette format is 0 as there is no palette
    // hash. The last two words are the palette's start and the source's resolution scale.
    EXPECT_EQ(pushedWords(1), (std::vector<uint32_t>{400, 16, floatBits(0.5f), 2, 0, 1, 2, 0, 2, 2 + 5, 0, 0, 0, 0, floatBits(1.0f)}));
    EXPECT_EQ(pushedWords(2), (std::vector<uint32_t>{100, 16, floatBits(2.0f), 2, 0, 3, 0, 0, 2, 3 + 5, 0, 0, 0, 0, floatBits(1.0f)}));

    ASSERT_NE(manager.dummyPaletteTexture, nullptr);
    const RecordingTexture* palette = recorded(manager.dummyPaletteTexture.get());
    EXPECT_EQ(palette->desc.dimension, RenderTextureDimension::TEXTURE_1D);
    EXPECT_EQ(palette->desc.width, 4u);
    EXPECT_EQ(palette->desc.format, RenderFormat::R8_UINT);
    // Each dispatch has a descriptor set of its own, since both are recorded before either runs
    // and changing a shared set would affect the first.
    EXPECT_EQ(manager.reinterpretDescriptorSetsUsed, 2u);
    // The shader's palette slot must be bound even when no palette is read, which is what the
    // dummy is for.
    const auto* set = static_cast<const test_support::RecordingDescriptorSet*>(manager.reinterpretDescriptorSets[0]->get());
    EXPECT_EQ(set->descriptors.at(manager.reinterpretDescriptorSets[0]->gInputTLUT).resource,
              static_cast<const void*>(palette));
}

TEST_F(FramebufferOperationsTest, APaletteTheCacheDoesNotHoldBindsTheDummy) {
    FramebufferManager manager;
    RenderTargetManager targets;
    // Made by hand, so no draw comes before the reinterpretation and the dispatch constants are
    // the first ones pushed.
    TileCopy& source = manager.tileCopies[1];
    source.id = 1;
    source.width = 32;
    source.height = 8;
    source.textureWidth = 32;
    source.textureHeight = 32;
    source.texture = device.createTexture(RenderTextureDesc());
    const std::vector<FramebufferOperation> ops = {
        FramebufferManager::makeReinterpretTile(1, 2, 0, 2, 1, 2, 1, 1, {0, 0}, {7, 7}, 0x1234, 1)};
    std::unordered_set<RenderTarget*> resized;
    // Left empty, so the lookup of hash 0x1234 has to fail.
    TextureCache cache;
    manager.prepareOperations(&worker, ops, {1, 1}, targets, resized);
    listOf().pushConstants.clear();
    manager.performOperations(&worker, manager.changePool, nullptr, &library, &cache, ops, targets, 0, 0);
    ASSERT_NE(manager.dummyPaletteTexture, nullptr);
    const auto* set = static_cast<const test_support::RecordingDescriptorSet*>(manager.reinterpretDescriptorSets[0]->get());
    EXPECT_EQ(set->descriptors.at(manager.reinterpretDescriptorSets[0]->gInputTLUT).resource,
              static_cast<const void*>(manager.dummyPaletteTexture.get()));
    // Word 7 follows the operation and not the lookup: type 1 gives 2 even though the dummy is
    // bound, where a hash of 0 gave 0.
    EXPECT_EQ(pushedWords(0)[7], 2u) << "tlutFormat is the type + 1 with a palette hash";

    // A source without a texture is skipped.
    manager.tileCopies[1].texture.reset();
    log.clear();
    // The preparation has to run again, because it is the step that looks for the texture and
    // marks the copy to be skipped; performing only obeys the mark.
    manager.prepareOperations(&worker, ops, {1, 1}, targets, resized);
    EXPECT_TRUE(manager.tileCopies[1].skip);
    manager.performOperations(&worker, manager.changePool, nullptr, &library, &cache, ops, targets, 0, 0);
    EXPECT_EQ(log.count("dispatch"), 0u);
}

TEST_F(FramebufferOperationsTest, APaletteTheCacheHoldsBindsItsTMEMBytesAndWhereItsEntriesStart) {
    FramebufferManager manager;
    RenderTargetManager targets;
    TileCopy& source = manager.tileCopies[1];
    source.id = 1;
    source.width = 32;
    source.height = 8;
    source.textureWidth = 32;
    source.textureHeight = 32;
    // Different from the scale of 1 given to the preparation, so the last constant shows which of
    // the two is used.
    source.resolutionScale = {3.0f, 3.0f};
    source.texture = device.createTexture(RenderTextureDesc());
    // A palette as the tracker uploads it: undecoded, so only TMEM's bytes exist.
    TextureCache cache;
    auto* palette = new CachedTexture();
    RenderTextureDesc tmemDesc;
    tmemDesc.dimension = RenderTextureDimension::TEXTURE_1D;
    tmemDesc.width = 4096;
    tmemDesc.format = RenderFormat::R8_UINT;
    palette->tmem = device.createTexture(tmemDesc);
    const void* paletteBytes = palette->tmem.get();
    // Stored under the hash that the operation names, so this time the lookup succeeds.
    cache.textureTable.add(0x5678, 0, palette);
    FramebufferOperation op = FramebufferManager::makeReinterpretTile(1, 2, 0, 2, 0, 2, 1, 1, {0, 0}, {7, 7}, 0x5678,
                                                                      0xC000);
    // Set separately, as the factory has no parameter for it. Palettes start at byte 2048 of the
    // 4096, and those of 16 entries lie 128 bytes apart, so palette 3 starts at 2432.
    op.reinterpretTile.tlutStart = 2048 + 128 * 3;
    const std::vector<FramebufferOperation> ops = {op};
    std::unordered_set<RenderTarget*> resized;
    manager.prepareOperations(&worker, ops, {1, 1}, targets, resized);
    listOf().pushConstants.clear();
    manager.performOperations(&worker, manager.changePool, nullptr, &library, &cache, ops, targets, 0, 0);
    const auto* set = static_cast<const test_support::RecordingDescriptorSet*>(manager.reinterpretDescriptorSets[0]->get());
    EXPECT_EQ(set->descriptors.at(manager.reinterpretDescriptorSets[0]->gInputTLUT).resource, paletteBytes);
    // The dummy is created only when a binding needs it, and here none does.
    EXPECT_EQ(manager.dummyPaletteTexture, nullptr);
    const std::vector<uint32_t> words = pushedWords(0);
    // Stops the test before the words up to index 14 are read from a shorter block.
    ASSERT_EQ(words.size(), 15u);
    EXPECT_EQ(words[7], 0xC001u) << "tlutFormat is the type + 1";
    EXPECT_EQ(words[13], 2048u + 128 * 3) << "palette 3 of a 4-bit texture";
    EXPECT_EQ(words[14], floatBits(3.0f)) << "the source copy's resolution scale";
}

TEST_F(FramebufferOperationsTest, WriteChangesDrawIntoDrawnFramebuffersOnly) {
    FramebufferManager manager;
    RenderTargetManager targets;
    FramebufferChangePool pool;
    Framebuffer& fb = manager.get(Address, 2, 320, 240);
    RenderTarget& target = targets.get({Address, 320, 2, 1});
    // Given its full size beforehand, so that drawing a change does not first have to grow the
    // target.
    target.setupColor(&worker, 320, 240);
    FramebufferChange* change = pool.use(&worker, false, 320, 240, false);
    FramebufferOperation op;
    op.type = FramebufferOperationType::WriteChanges;
    op.writeChanges = {Address, change->id};
    // Copies of the good operation with one field wrong each, so a missing draw can be put down to
    // that field.
    FramebufferOperation unknownChange = op;
    unknownChange.writeChanges.changeId = 99;
    FramebufferOperation unknownFramebuffer = op;
    unknownFramebuffer.writeChanges.address = 0x300000;

    log.clear();
    // The framebuffer's write type is still 0, so no target holds its picture and the change has
    // nothing to be drawn into.
    manager.prepareAndPerformOperations(&worker, pool, &library, nullptr, {op}, targets, {1, 1}, 0);
    EXPECT_EQ(log.count("drawInstanced"), 0u) << "never drawn by the GPU";
    // From here the framebuffer counts as drawn, which leaves the unknown change and the unknown
    // address as the only reasons for the next call to draw nothing.
    fb.lastWriteType = 1;
    manager.prepareAndPerformOperations(&worker, pool, &library, nullptr, {unknownChange, unknownFramebuffer},
                                        targets, {1, 1}, 0);
    EXPECT_EQ(log.count("drawInstanced"), 0u);
    manager.prepareAndPerformOperations(&worker, pool, &library, nullptr, {op}, targets, {1, 1}, 0);
    // The log was not cleared between the calls, so exactly one entry also confirms that the
    // earlier ones drew nothing. Three vertices are one triangle, and the viewport limits it to
    // the framebuffer.
    EXPECT_EQ(args("drawInstanced"), std::vector<std::string>{"3 1 0 0"});
    EXPECT_EQ(args("setViewports"), std::vector<std::string>{"1 [0,0,320,240,0,1]"});
}

TEST_F(FramebufferOperationsTest, TileCopyOfAGrownTargetLoadsItFromTheSnapshot) {
    FramebufferManager manager;
    RenderTargetManager targets;
    Framebuffer& fb = manager.get(Address, 2, 320, 240);
    fb.lastWriteType = 1;
    RDRAMCopyStore store;
    // As large as the framebuffer: 240 rows of 640 bytes.
    std::vector<uint8_t> snapshot(640 * 240);
    store.add(0, Address, snapshot.data(), uint32_t(snapshot.size()));
    const FramebufferOperation op = FramebufferManager::makeCreateTileCopy(1, {Address, 2, 0, 0, 0, 32, 32, 32, 0});
    std::unordered_set<RenderTarget*> resized;
    // The target is new, so it grows here and has no picture yet. The later draw therefore has to
    // fill it from memory before the tile can be copied out of it.
    manager.prepareOperations(&worker, {op}, {2, 2}, targets, resized);
    log.clear();
    manager.performOperations(&worker, manager.changePool, &store, &library, nullptr, {op}, targets, 0, 0);
    std::vector<std::string> sequence;
    for (const std::string& name : log.ops()) {
        if (name == "clearColor" || name == "dispatch" || name == "drawInstanced") {
            sequence.push_back(name);
        }
    }
    EXPECT_EQ(sequence, (std::vector<std::string>{"clearColor", "dispatch", "drawInstanced", "drawInstanced"}))
        << "clear, convert the snapshot, draw it, then the tile copy";
    // The converted snapshot takes one change from the manager's own pool, the same kind of object
    // that WriteChanges draws.
    EXPECT_EQ(manager.changePool.changes.size(), 1u);
}

TEST_F(FramebufferOperationsTest, ATileCopyOfADepthWriteReinterpretsTheModifiedRectangleFirst) {
    FramebufferManager manager;
    RenderTargetManager targets;
    Framebuffer& fb = manager.get(Address, 2, 320, 240);
    // The newest pixels are in the depth target, while a tile copy reads the colour target, so
    // they have to be carried over first.
    fb.lastWriteType = 2;
    // Left and top are rounded down and right and bottom up: 41 / 4 is 10.25 and gives 11, 22 / 4
    // is 5.5 and gives 6. The viewport then starts at (2, 1) and measures 9 x 5.
    fb.modifiedRect = FixedRect(8, 4, 41, 22);  // output pixels in quarters: [2, 11) x [1, 6)
    RenderTarget& color = targets.get({Address, 320, 2, 1});
    RenderTarget& depth = targets.get({Address, 320, 2, 2});
    // Both targets already have their size, so nothing is resized and the log holds no clears or
    // snapshot loads.
    color.setupColor(&worker, 320, 240);
    depth.setupDepth(&worker, 320, 240);
    const FramebufferOperation op = FramebufferManager::makeCreateTileCopy(1, {Address, 2, 0, 0, 0, 32, 32, 32, 0});
    std::unordered_set<RenderTarget*> resized;
    manager.prepareOperations(&worker, {op}, {1, 1}, targets, resized);
    EXPECT_TRUE(resized.empty());
    log.clear();
    manager.performOperations(&worker, manager.changePool, nullptr, &library, nullptr, {op}, targets, 0, 0);
    const std::vector<std::string> viewports = args("setViewports");
    // Two draws: the conversion, limited to the modified rectangle, and then the tile copy itself.
    ASSERT_EQ(viewports.size(), 2u);
    EXPECT_EQ(viewports[0], "1 [2,1,9,5,0,1]");
    EXPECT_EQ(args("setPipeline")[0], pointer(library.depthToColor.pipeline.get()));
    // The conversion uses up the pending depth write: the type goes back to 0 and the rectangle to
    // null, so no modified area is left over for a later copy.
    EXPECT_EQ(fb.lastWriteType, 0u);
    EXPECT_TRUE(fb.modifiedRect.isNull());
}

}  // namespace
}  // namespace framebuffer_test
