// Render targets, their manager and the framebuffer cache on the recording
// device: sizes, names, copies, resolves, clears and downsampling as recorded.

#include <xxhash.h>

#include "framebuffer_fixture.hpp"

namespace framebuffer_test {
namespace {

// Drives render targets, their manager and the framebuffer cache against a device that logs calls
// instead of drawing. A typical test sets up targets, clears the log, runs one operation and
// compares the logged arguments, written as strings in which objects appear by pointer. The
// worker, shader library, device and log come from the fixture and are shared by all steps of a
// test. Push constants are kept on the command list and cleared separately from the log, so a test
// that reads entry 0 again has to empty them first.
constexpr uint32_t Address = 0x100000;

RenderMultisampling samples(uint32_t count) {
    RenderMultisampling ms;
    ms.sampleCount = count;
    return ms;
}

using RenderTargetRecordingTest = FramebufferFixture;

// The steps run in order on one target, each starting from the size the last one left. Every axis
// keeps the larger of its old and new extent, so asking for 640x200 after 320x240 makes a 640x240
// texture. The revision goes up only when a texture is made, and a request for 0x0 changes
// nothing.
TEST_F(RenderTargetRecordingTest, ResizeGrowsOnlyAndNamesEachNewTexture) {
    RenderTarget color(Address, RenderTarget::UsageColor, samples(1), false);
    const struct {
        uint32_t width, height;
        bool recreated;
        uint32_t textureWidth, textureHeight;
        uint64_t revision;
    } steps[] = {
        {320, 240, true, 320, 240, 1},
        {320, 200, false, 320, 240, 1},
        {640, 200, true, 640, 240, 2},
        {0, 0, false, 640, 240, 2},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(color.resize(&worker, step.width, step.height), step.recreated) << step.width << "x" << step.height;
        const RecordingTexture* texture = recorded(color.texture.get());
        // Stops the test here, as the lines below read through the pointer.
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->desc.width, step.textureWidth);
        EXPECT_EQ(texture->desc.height, step.textureHeight);
        EXPECT_EQ(color.width, step.textureWidth);
        EXPECT_EQ(color.height, step.textureHeight);
        EXPECT_EQ(color.textureRevision, step.revision);
    }
    const RecordingTexture* texture = recorded(color.texture.get());
    // The number in the name is the target's address in decimal: 0x100000 is 1048576.
    EXPECT_EQ(texture->name, "Render Target Color #1048576");
    EXPECT_EQ(texture->desc.format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(texture->desc.flags, RenderTextureFlag::RENDER_TARGET);
    EXPECT_TRUE(texture->desc.committed);
    ASSERT_TRUE(texture->hasClearValue);
    EXPECT_EQ(texture->clearValue.color.a, 1.0f);
    // A single-sample target has no separate resolved texture; the getter hands out the main
    // texture instead.
    EXPECT_EQ(color.resolvedTexture, nullptr);
    EXPECT_EQ(color.getResolvedTexture(), color.texture.get());

    // The high precision flag is set here too, yet the depth format stays D32_FLOAT; the flag only
    // changes the colour format, as the last target shows.
    RenderTarget depth(Address, RenderTarget::UsageDepth, samples(1), true);
    EXPECT_TRUE(depth.isEmpty());
    EXPECT_EQ(depth.getResolvedTexture(), nullptr);
    EXPECT_TRUE(depth.resize(&worker, 320, 240));
    const RecordingTexture* depthTexture = recorded(depth.texture.get());
    EXPECT_EQ(depthTexture->name, "Render Target Depth #1048576");
    EXPECT_EQ(depthTexture->desc.format, RenderFormat::D32_FLOAT);
    EXPECT_EQ(depthTexture->desc.flags, RenderTextureFlag::DEPTH_TARGET);
    EXPECT_EQ(depthTexture->clearValue.depth, 1.0f);

    RenderTarget precise(Address, RenderTarget::UsageColor, samples(1), true);
    precise.setupColor(&worker, 8, 8);
    EXPECT_EQ(recorded(precise.texture.get())->desc.format, RenderFormat::R16G16B16A16_UNORM);
}

// A target with four samples owns a second, single-sample texture, and the resolve fills it either
// with a draw or with the device's resolve call, depending on library.hardwareResolve. Both paths
// run only while a resolve is pending and clear the flag afterwards.
TEST_F(RenderTargetRecordingTest, MultisampledColourResolvesByDrawOrByTheCopyEngine) {
    for (const bool hardware : {false, true}) {
        SCOPED_TRACE(hardware ? "hardware resolve" : "draw resolve");
        // The flag lives in the fixture's shared library, so it is set before each target is made
        // and resolved.
        library.hardwareResolve = hardware;
        RenderTarget target(Address, RenderTarget::UsageColor, samples(4), false);
        target.setupColor(&worker, 64, 32);
        ASSERT_NE(target.resolvedTexture, nullptr);
        const RecordingTexture* resolved = recorded(target.resolvedTexture.get());
        EXPECT_EQ(resolved->name, "Render Target Color Resolved #1048576");
        EXPECT_EQ(resolved->desc.multisampling.sampleCount, 1u);
        EXPECT_EQ(recorded(target.texture.get())->desc.multisampling.sampleCount, 4u);
        EXPECT_EQ(target.getResolvedTexture(), target.resolvedTexture.get());
        EXPECT_EQ(target.getResolvedTextureView(), target.resolvedTextureView.get());

        // Setting up the textures logs calls of its own; they are dropped so that the next check
        // sees only the resolve.
        log.clear();
        target.resolveTarget(&worker, &library);
        EXPECT_TRUE(log.calls().empty()) << "nothing pending, nothing resolved";
        target.markResolvePending();
        target.resolveTarget(&worker, &library);
        EXPECT_FALSE(target.resolvePending);
        if (hardware) {
            // The destination is logged first and the source second.
            EXPECT_EQ(args("resolveTexture"),
                      std::vector<std::string>{pointer(target.resolvedTexture.get()) + " " + pointer(target.texture.get())});
            EXPECT_EQ(log.count("drawInstanced"), 0u);
        } else {
            EXPECT_EQ(log.count("resolveTexture"), 0u);
            EXPECT_EQ(args("setFramebuffer"), std::vector<std::string>{pointer(target.resolvedFramebuffer.get())});
            EXPECT_EQ(args("setViewports"), std::vector<std::string>{"1 [0,0,64,32,0,1]"});
            // Three vertices in one instance: the draw path resolves with a single triangle over
            // the 64x32 viewport.
            EXPECT_EQ(args("drawInstanced"), std::vector<std::string>{"3 1 0 0"});
            ASSERT_EQ(listOf().pushConstants.size(), 1u);
            // The rectangle is pushed as floats, so the words are compared with the bit patterns
            // of 0, 0, 64 and 32.
            EXPECT_EQ(pushedWords(0), (std::vector<uint32_t>{floatBits(0), floatBits(0), floatBits(64), floatBits(32)}));
            EXPECT_EQ(recorded(target.resolvedFramebuffer.get())->colorAttachments,
                      std::vector<const RenderTexture*>{target.resolvedTexture.get()});
        }
        // Leaves no entry behind for the next pass, whose draw would be checked as entry 0 and as
        // the only one.
        listOf().pushConstants.clear();
    }

    RenderTarget single(Address, RenderTarget::UsageColor, samples(1), false);
    single.setupColor(&worker, 64, 32);
    single.markResolvePending();
    log.clear();
    single.resolveTarget(&worker, &library);
    // With nothing to resolve into, the call returns before touching the flag, so code must not
    // take the flag being set as a sign of unresolved samples.
    EXPECT_TRUE(single.resolvePending) << "a single-sample target keeps its pending resolve";
    EXPECT_TRUE(log.calls().empty());
}

// Each side is the native size times its scale, held between 1 and 16384: 320 * 4.5 = 1440, a
// scale of 0 gives 1 instead of an empty texture, and 320 * 1000 is cut to the upper bound. Among
// these cases only the scale 4x3 leaves a horizontal misalignment.
TEST_F(RenderTargetRecordingTest, ScaledSizesAndMisalignment) {
    const struct {
        uint32_t width, height;
        float2 scale;
        uint32_t scaledWidth, scaledHeight;
        int32_t misalignX;
    } cases[] = {
        {320, 240, {4.5f, 3.0f}, 1440, 720, 0},
        {320, 240, {4.0f, 3.0f}, 1280, 720, 2},
        {320, 240, {3.0f, 3.0f}, 960, 720, 0},
        {320, 240, {0.0f, 0.0f}, 1, 1, 0},
        {320, 240, {1000.0f, 1000.0f}, 16384, 16384, 0},
        {320, 240, {1.0f, 1.0f}, 320, 240, 0},
    };
    for (const auto& c : cases) {
        uint32_t w = 0, h = 0;
        // Starts at -1, which no case expects, so an output that is never written shows up.
        int32_t misalign = -1;
        RenderTarget::computeScaledSize(c.width, c.height, c.scale, w, h, misalign);
        EXPECT_EQ(std::vector<int64_t>({w, h, misalign}),
                  std::vector<int64_t>({c.scaledWidth, c.scaledHeight, c.misalignX}))
            << "scale " << c.scale.x << "x" << c.scale.y;
    }
    // 320 * 1.503 = 480.96 is raised to the even width 482, and the scale is worked back from it
    // as 482 / 320 = 1.50625. 320 * 1.5 = 480 is even already, so that scale comes back unchanged.
    // Only x is adjusted.
    const float2 even = RenderTarget::computeEvenResolutionScale(320, {1.503f, 1.0f});
    EXPECT_FLOAT_EQ(even.x, 482.0f / 320.0f);
    EXPECT_FLOAT_EQ(even.x, 1.50625f);
    EXPECT_EQ(even.y, 1.0f);
    EXPECT_FLOAT_EQ(RenderTarget::computeEvenResolutionScale(320, {1.5f, 2.0f}).x, 1.5f);
}

// The texture is the target's size divided by the multiplier and rounded down, 1280 / 3 = 426.
// Groups cover 8x8 pixels and are rounded up so that the last columns are not lost: 426 / 8 =
// 53.25 becomes 54, and 240 / 8 = 30.
TEST_F(RenderTargetRecordingTest, DownsampleMakesATextureForEachMultiplierAndDispatchesItsGroups) {
    RenderTarget target(Address, RenderTarget::UsageColor, samples(1), false);
    target.setupColor(&worker, 1280, 720);
    target.invMisalignX = 1;
    const struct {
        // The second step repeats the first multiplier to show that the texture is reused, and the
        // third changes it to force a new one.
        uint32_t multiplier, width, height;
        std::string groups;
    } steps[] = {{3, 426, 240, "54 30 1"}, {3, 426, 240, "54 30 1"}, {2, 640, 360, "80 45 1"}};
    const RenderTexture* previous = nullptr;
    for (size_t i = 0; i < std::size(steps); i++) {
        const auto& step = steps[i];
        target.downsampleMultiplier = step.multiplier;
        log.clear();
        // Without this, entry 0 would still be the first step's constants.
        listOf().pushConstants.clear();
        target.downsampleTarget(&worker, &library);
        const RecordingTexture* texture = recorded(target.downsampledTexture.get());
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->desc.width, step.width);
        EXPECT_EQ(texture->desc.height, step.height);
        EXPECT_EQ(texture->desc.flags, RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS);
        EXPECT_EQ(texture->name, "Render Target Downsampled");
        EXPECT_EQ(target.downsampledTextureMultiplier, step.multiplier);
        EXPECT_EQ(args("dispatch"), std::vector<std::string>{step.groups});
        // Target size, the multiplier for both axes, then the invMisalignX of 1 set above and a
        // closing 0.
        EXPECT_EQ(pushedWords(0), (std::vector<uint32_t>{1280, 720, step.multiplier, step.multiplier, 1, 0}));
        EXPECT_EQ(log.count("createTexture"), i == 1 ? 0u : 1u) << "kept while the multiplier stays";
        if (i == 1) {
            EXPECT_EQ(target.downsampledTexture.get(), previous);
        }
        previous = target.downsampledTexture.get();
    }
}

// Changes are scaled evenly by the smaller of the two scales, and the space left on the other axis
// is split in half. At 4x3 the 320x20 change is drawn as 960x60, moved right by (1280 - 960) / 2 =
// 160, and row 10 starts at 10 * 3 = 30. At 3x4 row 10 starts at 40, and the 20 rows span 80
// pixels for a 60 pixel image, so 10 more give 50.
TEST_F(RenderTargetRecordingTest, ChangesAreDrawnAtTheSmallerScaleCentredAlongTheOther) {
    const struct {
        float2 scale;
        // The viewport holds x, y, width and height, the scissor left, top, right and bottom: 160
        // + 960 = 1120 and 30 + 60 = 90.
        std::string viewport, scissor;
    } cases[] = {
        {{4.0f, 3.0f}, "1 [160,30,960,60,0,1]", "1 [160,30,1120,90]"},
        {{3.0f, 4.0f}, "1 [0,50,960,60,0,1]", "1 [0,50,960,110]"},
        {{2.5f, 2.5f}, "1 [0,25,800,50,0,1]", "1 [0,25,800,75]"},
    };
    FramebufferChangePool pool;
    // The change belongs to the pool and is only borrowed here; one change serves all the scales.
    FramebufferChange* change = pool.use(&worker, false, 320, 20, false);
    for (const auto& c : cases) {
        RenderTarget target(Address, RenderTarget::UsageColor, samples(1), false);
        target.setupColor(&worker, 1280, 960);
        target.resolutionScale = {c.scale.x, c.scale.y, 0.0f, 0.0f};
        log.clear();
        listOf().pushConstants.clear();
        target.copyFromChanges(&worker, *change, 320, 20, 10, &library);
        EXPECT_EQ(args("setViewports"), std::vector<std::string>{c.viewport});
        EXPECT_EQ(args("setScissors"), std::vector<std::string>{c.scissor});
        EXPECT_EQ(pushedWords(0), (std::vector<uint32_t>{320, 20}));
        EXPECT_EQ(args("setPipeline"), std::vector<std::string>{pointer(library.changeDrawColor.pipeline.get())});
        EXPECT_EQ(args("setGraphicsDescriptorSet"),
                  std::vector<std::string>{pointer(change->drawDescriptorSet->get()) + " 0"});
        // The target and both textures of the change move together in one barrier call.
        EXPECT_EQ(args("barriers"), std::vector<std::string>{
                                        "1 buffers textures " + pointer(target.texture.get()) + ":3 " +
                                        pointer(change->valueTexture.get()) + ":2 " +
                                        pointer(change->maskTexture.get()) + ":2"});
        // Drawing changes marks the target for a resolve even though it has a single sample.
        EXPECT_TRUE(target.resolvePending);
    }

    // The second argument asks the pool for a depth change, which selects the depth pipeline
    // below.
    FramebufferChange* depthChange = pool.use(&worker, true, 320, 20, false);
    RenderTarget depth(Address, RenderTarget::UsageDepth, samples(1), false);
    depth.setupDepth(&worker, 320, 240);
    log.clear();
    depth.copyFromChanges(&worker, *depthChange, 320, 20, 0, &library);
    // Depth is drawn with a dummy colour texture attached, made on demand, so the framebuffer has
    // both a colour and a depth attachment.
    ASSERT_NE(depth.dummyTexture, nullptr);
    EXPECT_EQ(recorded(depth.dummyTexture.get())->name, "Render Target Dummy");
    EXPECT_EQ(args("setPipeline"), std::vector<std::string>{pointer(library.changeDrawDepth.pipeline.get())});
    const RecordingFramebuffer* fb = recorded(depth.textureFramebuffer.get());
    EXPECT_EQ(fb->colorAttachments, std::vector<const RenderTexture*>{depth.dummyTexture.get()});
    EXPECT_EQ(fb->depthAttachment, depth.texture.get());
}

// The pipeline follows from the kinds of source and destination, and only copies that cross from
// one kind to the other are carried out. The destination is the object the method is called on.
TEST_F(RenderTargetRecordingTest, CopiesBetweenColourAndDepthOnlyAndClears) {
    RenderTarget color(Address, RenderTarget::UsageColor, samples(1), true);
    RenderTarget depth(Address, RenderTarget::UsageDepth, samples(1), true);
    RenderTarget other(Address + 0x1000, RenderTarget::UsageColor, samples(1), true);
    color.setupColor(&worker, 640, 480);
    depth.setupDepth(&worker, 640, 480);
    other.setupColor(&worker, 640, 480);

    log.clear();
    color.copyFromTarget(&worker, depth, 8, 16, 100, 50, &library);
    EXPECT_EQ(args("setPipeline"), std::vector<std::string>{pointer(library.depthToColor.pipeline.get())});
    EXPECT_EQ(args("barriers"), std::vector<std::string>{"1 buffers textures " + pointer(color.texture.get()) + ":3 " +
                                                         pointer(depth.texture.get()) + ":2"});
    EXPECT_EQ(args("setViewports"), std::vector<std::string>{"1 [8,16,100,50,0,1]"});
    // The rectangle arrives as position and size, and the scissor needs its far edges: 8 + 100 =
    // 108 and 16 + 50 = 66.
    EXPECT_EQ(args("setScissors"), std::vector<std::string>{"1 [8,16,108,66]"});
    // The descriptor set is the source's own, since the source is the texture being read.
    EXPECT_EQ(args("setGraphicsDescriptorSet"),
              std::vector<std::string>{pointer(depth.targetCopyDescriptorSet->get()) + " 0"});
    EXPECT_EQ(pushedWords(0), std::vector<uint32_t>{1}) << "usesHDR";
    EXPECT_EQ(args("drawInstanced"), std::vector<std::string>{"3 1 0 0"});
    EXPECT_TRUE(color.resolvePending);

    log.clear();
    depth.copyFromTarget(&worker, color, 0, 0, 640, 480, &library);
    EXPECT_EQ(args("setPipeline"), std::vector<std::string>{pointer(library.colorToDepth.pipeline.get())});
    // Writing depth brings in the dummy colour texture, so the barrier covers three textures where
    // the copy to colour needed two.
    EXPECT_EQ(args("barriers"), std::vector<std::string>{"1 buffers textures " + pointer(depth.texture.get()) + ":4 " +
                                                         pointer(color.texture.get()) + ":2 " +
                                                         pointer(depth.dummyTexture.get()) + ":3"});

    log.clear();
    other.copyFromTarget(&worker, color, 0, 0, 640, 480, &library);
    depth.copyFromTarget(&worker, depth, 0, 0, 640, 480, &library);
    EXPECT_TRUE(log.calls().empty()) << "colour from colour and depth from depth record nothing";
    // A copy that records nothing must not ask for a resolve either.
    EXPECT_FALSE(other.resolvePending);

    log.clear();
    color.clearColorTarget(&worker);
    depth.clearDepthTarget(&worker);
    // Alpha is cleared to 1 and depth to 1, the same values the textures were created with as
    // their clear values.
    EXPECT_EQ(args("clearColor"), std::vector<std::string>{"0 0 0 0 1 0"});
    EXPECT_EQ(args("clearDepth"), std::vector<std::string>{"true 1 0"});
}

// The region is the smaller extent on each axis: 1280x720 into 960x800 leaves 960x720. The output
// also takes over the scale, multiplier and misalignment, since its pixels now follow the source's
// layout; the odd values 7 and 9 show that all four scale components are copied.
TEST_F(RenderTargetRecordingTest, ResolveFromTargetCopiesTheCommonRectangleAndTakesTheScaling) {
    library.hardwareResolve = true;
    RenderTarget source(Address, RenderTarget::UsageColor, samples(4), false);
    RenderTarget output(0, RenderTarget::UsageColor, samples(1), false);
    source.setupColor(&worker, 1280, 720);
    output.setupColor(&worker, 960, 800);
    source.resolutionScale = {4.0f, 3.0f, 7.0f, 9.0f};
    source.downsampleMultiplier = 2;
    source.misalignX = 2;
    source.invMisalignX = 1;
    log.clear();
    output.resolveFromTarget(&worker, source, &library);
    EXPECT_EQ(args("resolveTextureRegion"),
              std::vector<std::string>{pointer(output.texture.get()) + " 0 0 " + pointer(source.texture.get()) +
                                       " 1 [0,0,960,720]"});
    EXPECT_EQ(output.resolutionScale, (float4{4.0f, 3.0f, 7.0f, 9.0f}));
    EXPECT_EQ(output.downsampleMultiplier, 2u);
    EXPECT_EQ(output.misalignX, 2);
    EXPECT_EQ(output.invMisalignX, 1);
}

// The last word of a key is the usage, so colour and depth at one address are two targets. The
// first get makes an empty target and later ones return the same object. The test holds its
// references while more keys are added, so adding targets must not move existing ones.
TEST_F(RenderTargetRecordingTest, ManagerKeysOverridesAndPrecision) {
    RenderTargetManager manager;
    const RenderTargetKey colorKey{Address, 320, 2, 1}, depthKey{Address, 320, 2, 2};
    RenderTarget& color = manager.get(colorKey);
    RenderTarget& depth = manager.get(depthKey);
    EXPECT_NE(&color, &depth);
    EXPECT_TRUE(color.isEmpty());
    EXPECT_EQ(color.id, Address);
    EXPECT_EQ(depth.usage, 2u);
    EXPECT_EQ(&manager.get(colorKey), &color);
    // The map is keyed by the hash of the key's 16 bytes, so the key must not contain padding.
    EXPECT_EQ(manager.targets.count(XXH3_64bits(&colorKey, 16)), 1u);

    RenderTarget borrowed(0, RenderTarget::UsageColor, samples(1), false);
    // The manager keeps a plain pointer to a target it does not own, so borrowed has to outlive
    // the override.
    manager.setOverride(colorKey, &borrowed);
    EXPECT_EQ(&manager.get(colorKey), &borrowed);
    // The second argument looks past the override to the manager's own target.
    EXPECT_EQ(&manager.get(colorKey, true), &color);
    const RenderTargetKey fresh{Address, 640, 2, 1};
    // This key has an override but no target of its own yet; looking past the override makes one.
    manager.setOverride(fresh, &borrowed);
    RenderTarget& made = manager.get(fresh, true);
    EXPECT_NE(&made, &borrowed);
    manager.removeOverride(colorKey);
    EXPECT_EQ(&manager.get(colorKey), &color);

    // The setting reaches only targets made afterwards: color keeps its format, and the new key
    // with 3 in its third word gets high precision.
    manager.setHighPrecisionColor(true);
    EXPECT_FALSE(color.highPrecisionColor);
    EXPECT_TRUE(manager.get({Address, 320, 3, 1}).highPrecisionColor);
}

// The key is 36 bytes: 16 for colour, 16 for depth and a last word of 4. The hash runs over all of
// them, so the parts without a depth target must be zero, or equal keys would hash differently.
TEST_F(RenderTargetRecordingTest, FramebufferCacheKeysAndEntries) {
    uint8_t expected[36];
    std::memset(expected, 0, sizeof(expected));
    const RenderTargetKey colorKey{Address, 320, 2, 1}, depthKey{0x200000, 320, 2, 2};
    const uint32_t colorWords[4] = {Address, 320, 2, 1};
    std::memcpy(expected, colorWords, 16);
    const RenderFramebufferKey colorOnly = RenderFramebufferKey::make(colorKey, nullptr);
    EXPECT_EQ(std::memcmp(&colorOnly, expected, 36), 0);
    EXPECT_EQ(colorOnly.hash(), XXH3_64bits(expected, 36));
    const RenderFramebufferKey pair = RenderFramebufferKey::make(colorKey, &depthKey, 7);
    const uint32_t depthWords[5] = {0x200000, 320, 2, 2, 7};
    // Overwrites the 20 bytes after the colour part, four depth words and the 7 at offset 32; the
    // colour words from before stay in place.
    std::memcpy(expected + 16, depthWords, 20);
    EXPECT_EQ(std::memcmp(&pair, expected, 36), 0);

    RenderTarget color(Address, RenderTarget::UsageColor, samples(1), false);
    RenderTarget depth(0x200000, RenderTarget::UsageDepth, samples(1), false);
    color.setupColor(&worker, 320, 240);
    depth.setupDepth(&worker, 320, 240);
    RenderFramebufferCache cache(&device);
    RenderFramebufferCache::Entry& single = cache.get(colorOnly, &color, nullptr);
    const RecordingFramebuffer* fb = recorded(single.framebuffer.get());
    EXPECT_EQ(fb->colorAttachments, std::vector<const RenderTexture*>{color.texture.get()});
    EXPECT_EQ(fb->depthAttachment, nullptr);
    EXPECT_EQ(single.readOnlyDepthFramebuffer, nullptr);
    // The entry notes the texture revisions it was built from: 1 after one set-up, and 0 where
    // there is no depth target.
    EXPECT_EQ(single.colorRevision, 1u);
    EXPECT_EQ(single.depthRevision, 0u);

    // With depth, an entry holds two framebuffers over the same textures, one that can write depth
    // and one that only reads it.
    RenderFramebufferCache::Entry& both = cache.get(pair, &color, &depth);
    ASSERT_NE(both.readOnlyDepthFramebuffer, nullptr);
    EXPECT_TRUE(recorded(both.readOnlyDepthFramebuffer.get())->depthAttachmentReadOnly);
    EXPECT_FALSE(recorded(both.framebuffer.get())->depthAttachmentReadOnly);
    EXPECT_EQ(&cache.get(pair, &color, &depth), &both) << "an existing entry is returned as it is";

    // Growing replaces the depth texture, so framebuffers built on the old one are out of date.
    // Discarding the target removes the pair's entry and leaves the colour-only one; the reference
    // both must not be used after this.
    ASSERT_TRUE(depth.resize(&worker, 640, 480));
    cache.discardTarget(&depth);
    EXPECT_EQ(cache.entries.size(), 1u);
    RenderFramebufferCache::Entry& renewed = cache.get(pair, &color, &depth);
    EXPECT_EQ(recorded(renewed.framebuffer.get())->depthAttachment, depth.texture.get());
    // The new entry is built on the second depth texture and notes its revision.
    EXPECT_EQ(renewed.depthRevision, 2u);
    cache.reset();
    EXPECT_TRUE(cache.entries.empty());
}

}  // namespace
}  // namespace framebuffer_test
