// The framebuffer renderer's texture slots: the copied slot table, the GPU
// tiles it completes (checked as raw words at the record's offsets) and the
// texture-array, common and index sets on the recording device.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/frame/workload.hpp"
#include "framebuffer_fixture.hpp"
#include "framebuffers/framebuffer_renderer.hpp"
#include "textures/texture_cache.hpp"

namespace framebuffer_test {
namespace {

using test_support::RecordedDescriptor;
using test_support::RecordingDescriptorSet;

uint32_t wordAt(const GPUTile& tile, size_t offset) {
    uint32_t word;
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(&tile) + offset, 4);
    return word;
}
float floatAt(const GPUTile& tile, size_t offset) {
    float value;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(&tile) + offset, 4);
    return value;
}
void putWord(GPUTile& tile, size_t offset, uint32_t word) {
    std::memcpy(reinterpret_cast<uint8_t*>(&tile) + offset, &word, 4);
}

// GPU tile offsets.
constexpr size_t UlScale = 0, TcScale = 8, TexelShift = 16, TexelMask = 24, TextureIndex = 32, Dimensions = 36,
                 Flags = 48;

class FramebufferRendererTexturesTest : public FramebufferFixture {
protected:
    void SetUp() override {
        FramebufferFixture::SetUp();
        renderer.commonSet = std::make_unique<RasterCommonDescriptorSet>(library, false, &device);
    }

    // A cached texture with an image, entered into a cache's table under hash.
    CachedTexture* addTextureTo(TextureCache& into, uint64_t hash, uint32_t width, uint32_t height,
                                uint64_t frame = 0) {
        auto* cached = new CachedTexture();
        RenderTextureDesc desc;
        desc.width = width;
        desc.height = height;
        desc.format = RenderFormat::R8G8B8A8_UNORM;
        cached->texture = device.createTexture(desc);
        cached->width = width;
        cached->height = height;
        cached->mipLevels = 1;
        into.textureTable.add(hash, frame, cached);
        return cached;
    }
    CachedTexture* addTexture(uint64_t hash, uint32_t width = 16, uint32_t height = 8) {
        return addTextureTo(cache, hash, width, height);
    }
    void addTextures(uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            addTexture(0x1000 + cache.textureTable.textures.size());
        }
    }

    RecordingDescriptorSet& textureSet() { return *static_cast<RecordingDescriptorSet*>(renderer.textureSet->get()); }
    const RecordedDescriptor& textureEntry(uint32_t slot) {
        return textureSet().descriptors.at(renderer.textureSet->gTextures + slot);
    }
    const RecordedDescriptor& tmemEntry(uint32_t slot) {
        return static_cast<RecordingDescriptorSet*>(renderer.tmemSet->get())->descriptors.at(renderer.tmemSet->gTMEM + slot);
    }
    // One workload's GPU tiles: one naming the cache's texture in each slot
    // given, then one for the tile copy of the given id when there is one.
    std::vector<GPUTile> resolveSlots(const std::vector<uint32_t>& slots, FramebufferManager* manager = nullptr,
                                      uint64_t copyId = 0) {
        std::vector<DrawCallTile> tiles;
        for (uint32_t slot : slots) {
            DrawCallTile& t = tiles.emplace_back();
            t.valid = true;
            t.textureHash = cache.textureTable.hashes.at(slot);
        }
        if (manager != nullptr) {
            DrawCallTile& t = tiles.emplace_back();
            t.valid = true;
            t.tileCopyUsable = true;
            t.textureHash = copyId;
        }
        std::vector<GPUTile> gpu(tiles.size());
        renderer.updateTextureCache(&cache);
        renderer.resolveTextureReferences(tiles.data(), uint32_t(tiles.size()), gpu.data(), manager, &cache, 1);
        return gpu;
    }
    // setTexture calls made on the texture array since the last clear of the log.
    size_t textureWrites() {
        size_t n = 0;
        for (const RenderCall& call : log.named("setTexture")) {
            n += call.object == renderer.textureSet->get() ? 1 : 0;
        }
        return n;
    }
    void update() {
        renderer.updateTextureCache(&cache);
        renderer.updateTextureDescriptorSet(&worker, drawBuffers);
    }

    TextureCache cache;
    FramebufferRenderer renderer{&worker, false, 0, &library};
    BufferPair drawBuffers[Workload::DrawBufferCount];
};

TEST_F(FramebufferRendererTexturesTest, TableCopyTakesEverySlotListAndEmptiesTheTileLists) {
    CachedTexture* first = addTexture(0xA);
    addTexture(0xB);
    CachedTexture* third = addTexture(0xC);
    TextureTable& table = cache.textureTable;
    CachedTexture replacement;
    table.replacements[2] = &replacement;
    // Slot 1 freed: its texture goes, its version stays.
    delete table.textures[1];
    table.textures[1] = nullptr;
    table.freeSlots = {1};
    table.generation = 41;
    table.replacementsEnabled = false;
    renderer.tileCopyBindings.push_back({});
    renderer.pendingTextureBarriers.emplace_back();

    renderer.updateTextureCache(&cache);
    EXPECT_EQ(renderer.slotVersions, (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_EQ(renderer.slotTextures, (std::vector<CachedTexture*>{first, nullptr, third}));
    EXPECT_EQ(renderer.slotReplacements, (std::vector<CachedTexture*>{nullptr, nullptr, &replacement}));
    EXPECT_EQ(renderer.freeSlots, (std::vector<uint32_t>{1}));
    EXPECT_EQ(renderer.textureCount, 3u);
    EXPECT_EQ(renderer.textureGeneration, 41u);
    EXPECT_FALSE(renderer.replacementsEnabled);
    EXPECT_TRUE(renderer.tileCopyBindings.empty());
    EXPECT_TRUE(renderer.pendingTextureBarriers.empty());
    table.replacements[2] = nullptr;
    // The table mutex is free again.
    EXPECT_TRUE(cache.tableMutex.try_lock());
    cache.tableMutex.unlock();
}

TEST_F(FramebufferRendererTexturesTest, TextureSetGrowsToHalfAgainOnlyWhenOutgrown) {
    struct Step {
        uint32_t slots;
        uint32_t entries;
        bool sameSet;
    };
    const Step steps[] = {{100, 151, false}, {150, 151, true}, {151, 228, false}};
    const RenderDescriptorSet* previous = nullptr;
    for (const Step& step : steps) {
        addTextures(step.slots - uint32_t(cache.textureTable.textures.size()));
        update();
        EXPECT_EQ(renderer.textureSet->boundlessSize, step.entries) << step.slots;
        EXPECT_EQ(textureSet().boundlessRangeSize, step.entries) << step.slots;
        EXPECT_EQ(renderer.textureSet->get() == previous, step.sameSet) << step.slots;
        previous = renderer.textureSet->get();
        EXPECT_EQ(renderer.boundSlotVersions.size(), step.slots);
    }
    // The recreated set holds every slot again.
    for (uint32_t slot = 0; slot < 151; slot++) {
        ASSERT_EQ(textureEntry(slot).resource, cache.textureTable.textures[slot]->texture.get()) << slot;
        EXPECT_EQ(textureEntry(slot).textureLayout, RenderTextureLayout::SHADER_READ);
    }
}

TEST_F(FramebufferRendererTexturesTest, SlotsAreRewrittenOnlyWhenTheirVersionAndTheGenerationMoved) {
    addTextures(4);
    update();
    EXPECT_EQ(textureWrites(), 4u);

    log.clear();
    update();
    EXPECT_EQ(textureWrites(), 0u) << "nothing changed";

    // Slot 2 gets a new texture: only it is written.
    TextureTable& table = cache.textureTable;
    delete table.textures[2];
    table.textures[2] = nullptr;
    table.freeSlots.push_back(2);
    CachedTexture* newer = addTexture(0xBEEF);
    ASSERT_EQ(table.versions[2], 2u);
    log.clear();
    update();
    EXPECT_EQ(textureWrites(), 1u);
    EXPECT_EQ(textureEntry(2).resource, newer->texture.get());

    // A version change without a generation change is not seen.
    table.versions[1]++;
    log.clear();
    update();
    EXPECT_EQ(textureWrites(), 0u);
}

TEST_F(FramebufferRendererTexturesTest, FlippingReplacementsRebindsEverySlotEvenWithTheSameGeneration) {
    addTextures(3);
    TextureTable& table = cache.textureTable;
    CachedTexture replacement;
    RenderTextureDesc desc;
    desc.width = 64;
    desc.height = 64;
    replacement.texture = device.createTexture(desc);
    table.replacements[1] = &replacement;
    table.replacementsEnabled = false;
    update();
    EXPECT_EQ(textureEntry(1).resource, table.textures[1]->texture.get());

    table.replacementsEnabled = true;
    log.clear();
    update();
    EXPECT_EQ(textureWrites(), 3u);
    EXPECT_EQ(textureEntry(0).resource, table.textures[0]->texture.get());
    EXPECT_EQ(textureEntry(1).resource, replacement.texture.get());
    table.replacements[1] = nullptr;
}

TEST_F(FramebufferRendererTexturesTest, TileCopiesTakeFreeSlotsFromTheBackThenNewOnes) {
    addTextures(14);
    cache.textureTable.freeSlots = {7, 12};
    FramebufferManager manager;
    struct Copy {
        uint64_t id;
        uint32_t width;
        uint32_t height;
        uint8_t ulScaleS;
        uint8_t ulScaleT;
    };
    const Copy copies[] = {{5, 640, 480, 1, 0}, {6, 640, 240, 0, 1}, {9, 320, 240, 1, 1}};
    for (const Copy& c : copies) {
        TileCopy& copy = manager.tileCopies[c.id];
        copy.id = c.id;
        RenderTextureDesc desc;
        desc.width = c.width + 32;
        desc.height = c.height + 32;
        copy.texture = device.createTexture(desc);
        copy.textureWidth = c.width + 32;
        copy.textureHeight = c.height + 32;
        copy.width = c.width;
        copy.height = c.height;
        copy.ulScaleS = c.ulScaleS;
        copy.ulScaleT = c.ulScaleT;
        copy.texelShift = {3, 4};
        copy.texelMask = {0xFFFFFFFE, 0xFFFFFFFC};
    }
    std::vector<DrawCallTile> tiles(4);
    std::vector<GPUTile> gpu(4);
    for (size_t i = 0; i < 3; i++) {
        tiles[i].valid = true;
        tiles[i].tileCopyUsable = true;
        tiles[i].textureHash = copies[i].id;
        tiles[i].copyWidth = 320;
        tiles[i].copyHeight = 240;
        putWord(gpu[i], Flags, 0xABCD0018);
    }
    // A tile copy the manager does not have leaves the record as the State wrote it.
    tiles[3] = tiles[0];
    tiles[3].textureHash = 77;
    putWord(gpu[3], TextureIndex, 0x55);
    const GPUTile untouched = gpu[3];

    renderer.updateTextureCache(&cache);
    renderer.resolveTextureReferences(tiles.data(), 4, gpu.data(), &manager, &cache, 1);

    struct Expected {
        uint32_t slot;
        float tcS, tcT, ulS, ulT;
    };
    const Expected expected[] = {{12, 2.0f, 2.0f, 2.0f, 1.0f}, {7, 2.0f, 1.0f, 1.0f, 1.0f}, {14, 1.0f, 1.0f, 1.0f, 1.0f}};
    for (size_t i = 0; i < 3; i++) {
        const GPUTile& g = gpu[i];
        const Expected& e = expected[i];
        EXPECT_EQ(wordAt(g, TextureIndex), e.slot) << i;
        EXPECT_EQ(floatAt(g, TcScale), e.tcS) << i;
        EXPECT_EQ(floatAt(g, TcScale + 4), e.tcT) << i;
        EXPECT_EQ(floatAt(g, UlScale), e.ulS) << i;
        EXPECT_EQ(floatAt(g, UlScale + 4), e.ulT) << i;
        EXPECT_EQ(wordAt(g, TexelShift), 3u);
        EXPECT_EQ(wordAt(g, TexelShift + 4), 4u);
        EXPECT_EQ(wordAt(g, TexelMask), 0xFFFFFFFEu);
        EXPECT_EQ(wordAt(g, TexelMask + 4), 0xFFFFFFFCu);
        EXPECT_EQ(floatAt(g, Dimensions), float(copies[i].width + 32));
        EXPECT_EQ(floatAt(g, Dimensions + 4), float(copies[i].height + 32));
        EXPECT_EQ(floatAt(g, Dimensions + 8), 1.0f);
        // The low five bits become 7; the rest stay.
        EXPECT_EQ(wordAt(g, Flags), 0xABCD0007u) << i;
        ASSERT_LT(i, renderer.tileCopyBindings.size());
        EXPECT_EQ(renderer.tileCopyBindings[i].slot, e.slot);
        EXPECT_EQ(renderer.tileCopyBindings[i].texture, manager.tileCopies[copies[i].id].texture.get());
        EXPECT_EQ(renderer.pendingTextureBarriers[i].texture, manager.tileCopies[copies[i].id].texture.get());
        EXPECT_EQ(renderer.pendingTextureBarriers[i].layout, RenderTextureLayout::SHADER_READ);
    }
    EXPECT_EQ(renderer.tileCopyBindings.size(), 3u);
    EXPECT_EQ(renderer.textureCount, 15u);
    EXPECT_TRUE(renderer.freeSlots.empty());
    EXPECT_EQ(std::memcmp(&gpu[3], &untouched, sizeof(GPUTile)), 0);

    // The copies are bound over the slots; the cache's textures come back to
    // them once the cache fills them again.
    renderer.updateTextureDescriptorSet(&worker, drawBuffers);
    EXPECT_EQ(textureEntry(12).resource, manager.tileCopies[5].texture.get());
    EXPECT_EQ(textureEntry(14).resource, manager.tileCopies[9].texture.get());
    EXPECT_EQ(renderer.boundSlotVersions[12], 0u);
    cache.textureTable.freeSlots = {7, 12};
    delete cache.textureTable.textures[12];
    cache.textureTable.textures[12] = nullptr;
    CachedTexture* back = addTexture(0xF00D);
    update();
    EXPECT_EQ(textureEntry(12).resource, back->texture.get());
    // The free slot another copy took no longer names it either, though the
    // cache's generation did not change: a copy's texture may be gone by the
    // next draw. (Slot 14, past the table, is not read by any draw; the
    // partially bound array may keep it.)
    for (const auto& [id, copy] : manager.tileCopies) {
        EXPECT_NE(textureEntry(7).resource, copy.texture.get()) << "copy " << id;
    }
    const uint32_t generation = cache.textureTable.generation;
    update();
    EXPECT_EQ(cache.textureTable.generation, generation);
    EXPECT_EQ(textureEntry(12).resource, back->texture.get());
}

TEST_F(FramebufferRendererTexturesTest, TMEMTexturesTakeTheCacheSlotAndFlags) {
    addTexture(0x10, 32, 16);
    addTexture(0x20, 8, 8);
    TextureTable& table = cache.textureTable;
    CachedTexture replacement;
    replacement.mipLevels = 3;
    table.replacements[1] = &replacement;
    table.replacementDimensions[1] = {128, 128, 1};
    table.scales[1] = {4.0f, 4.0f};
    table.shiftHalf[1] = true;

    struct Case {
        const char* name;
        uint64_t hash;
        bool beyondTMEM;
        bool valid;
        uint32_t slot;
        float scale;
        float width;
        uint32_t flags;  // after 0xFFFFFFC0 | bits 0 and 2 set on entry
    };
    const Case cases[] = {
        {"cached", 0x10, false, true, 0, 1.0f, 32.0f, 0xFFFFFFC0},
        {"cached beyond TMEM", 0x10, true, true, 0, 1.0f, 32.0f, 0xFFFFFFC8},
        {"replaced, mipmapped, half shift: beyond TMEM ignored", 0x20, true, true, 1, 4.0f, 128.0f, 0xFFFFFFF2},
        {"unknown hash", 0x99, true, true, 0, 1.0f, 5.0f, 0xFFFFFFC8},
        {"unused tile", 0x10, false, false, 0x77, 9.0f, 5.0f, 0xFFFFFFC5},
    };
    for (const Case& c : cases) {
        DrawCallTile tile;
        tile.valid = c.valid;
        tile.textureHash = c.hash;
        tile.beyondTMEM = c.beyondTMEM;
        GPUTile g;
        putWord(g, Flags, 0xFFFFFFC5);
        putWord(g, TextureIndex, 0x77);
        g.tcScale = {9.0f, 9.0f};
        g.textureDimensions = {5.0f, 5.0f, 5.0f};
        g.texelMask = {0, 0};
        renderer.updateTextureCache(&cache);
        renderer.resolveTextureReferences(&tile, 1, &g, nullptr, &cache, 3);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wordAt(g, TextureIndex), c.slot);
        EXPECT_EQ(floatAt(g, TcScale), c.scale);
        EXPECT_EQ(wordAt(g, Flags), c.flags);
        EXPECT_EQ(floatAt(g, Dimensions), c.width);
        if (c.valid) {
            EXPECT_EQ(floatAt(g, UlScale), c.scale);
            EXPECT_EQ(wordAt(g, TexelShift), 0u);
            EXPECT_EQ(wordAt(g, TexelMask), 0xFFFFFFFFu);
            EXPECT_EQ(wordAt(g, TexelMask + 4), 0xFFFFFFFFu);
        }
    }
    table.replacements[1] = nullptr;
}

TEST_F(FramebufferRendererTexturesTest, CommonAndIndexSetsBindTheWorkloadBuffers) {
    auto makePair = [&](BufferPair& pair, uint64_t size) {
        pair.gpuBuffer = device.createBuffer({size, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE, false});
        pair.allocatedSize = size;
    };
    makePair(drawBuffers[Workload::BufferRdpParams], 1280);
    makePair(drawBuffers[Workload::BufferRdpTiles], 640);
    makePair(drawBuffers[Workload::BufferGpuTiles], 520);
    makePair(drawBuffers[Workload::BufferShaderDescriptions], 200);
    makePair(drawBuffers[Workload::BufferFaceIndices], 4096);
    makePair(renderer.renderIndicesBuffers, 400);
    makePair(renderer.frameParamsBuffers, 256);
    OutputBuffer outputs[Workload::OutputBufferCount];
    for (uint32_t i = 0; i < Workload::OutputBufferCount; i++) {
        outputs[i].capacity = 1024 * (i + 1);
        outputs[i].buffer =
            device.createBuffer({outputs[i].capacity, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE, false});
    }
    update();
    renderer.updateIndexDescriptorSet(&worker, drawBuffers, outputs);

    struct Binding {
        const char* name;
        uint32_t descriptor;
        const RenderBuffer* buffer;
        uint64_t size;
        bool structured;
        uint32_t stride;
    };
    const auto& common = *static_cast<RecordingDescriptorSet*>(renderer.commonSet->get());
    const auto& index = *static_cast<RecordingDescriptorSet*>(renderer.indexSet->get());
    const uint32_t* b = renderer.commonSet->bindingIndex;
    const Binding commonBindings[] = {
        {"FrParams", b[1], renderer.frameParamsBuffers.gpuBuffer.get(), 12, false, 0},
        {"instanceRDPParams", b[2], drawBuffers[Workload::BufferRdpParams].gpuBuffer.get(), 0, true, 128},
        {"RDPTiles", b[3], drawBuffers[Workload::BufferRdpTiles].gpuBuffer.get(), 0, true, 64},
        {"GPUTiles", b[4], drawBuffers[Workload::BufferGpuTiles].gpuBuffer.get(), 0, true, 52},
        {"instanceRenderIndices", b[5], renderer.renderIndicesBuffers.gpuBuffer.get(), 0, true, 20},
        {"DynamicRenderParams", b[6], drawBuffers[Workload::BufferShaderDescriptions].gpuBuffer.get(), 0, true, 20},
    };
    const Binding indexBindings[] = {
        {"screenPos", renderer.indexSet->screenPos, outputs[0].buffer.get(), 0, true, 16},
        {"srcFaceIndices", renderer.indexSet->srcFaceIndices,
         drawBuffers[Workload::BufferFaceIndices].gpuBuffer.get(), 4096, true, 4},
        {"dstFaceIndices", renderer.indexSet->dstFaceIndices, outputs[6].buffer.get(), 7168, true, 4},
    };
    auto check = [](const RecordingDescriptorSet& set, const Binding& binding) {
        SCOPED_TRACE(binding.name);
        const RecordedDescriptor& d = set.descriptors.at(binding.descriptor);
        EXPECT_EQ(d.kind, RecordedDescriptor::Kind::BUFFER);
        EXPECT_EQ(d.resource, binding.buffer);
        EXPECT_EQ(d.bufferSize, binding.size);
        EXPECT_EQ(d.hasStructuredView, binding.structured);
        if (binding.structured) {
            EXPECT_EQ(d.structuredView.structureByteStride, binding.stride);
        }
        EXPECT_EQ(d.formattedView, nullptr);
    };
    for (const Binding& binding : commonBindings) check(common, binding);
    for (const Binding& binding : indexBindings) check(index, binding);

    // The index set is made once.
    const RenderDescriptorSet* made = renderer.indexSet->get();
    renderer.updateIndexDescriptorSet(&worker, drawBuffers, outputs);
    EXPECT_EQ(renderer.indexSet->get(), made);
}

// Without descriptor indexing the array has a few entries and the cache
// many more slots: each workload's textures take the first entries in the
// order its tiles first name them, whatever their slots, and every other
// entry shows the dummy, the last one always (clamped indices land there).
TEST_F(FramebufferRendererTexturesTest, WithoutDescriptorIndexingAWorkloadsTexturesTakeTheFirstEntries) {
    device.capabilities.descriptorIndexing = false;
    device.capabilities.boundedTextureArraySize = 8;
    addTextures(40);
    const TextureTable& table = cache.textureTable;
    auto slotTexture = [&](uint32_t slot) { return static_cast<const RenderTexture*>(table.textures[slot]->texture.get()); };
    FramebufferManager manager;
    TileCopy& copy = manager.tileCopies[5];
    RenderTextureDesc desc;
    desc.width = 32;
    desc.height = 32;
    copy.texture = device.createTexture(desc);

    // Tiles naming slots 35, 3, 35 and 20, then a tile copy.
    std::vector<GPUTile> gpu = resolveSlots({35, 3, 35, 20}, &manager, 5);
    std::vector<uint32_t> entries;
    for (const GPUTile& g : gpu) entries.push_back(wordAt(g, TextureIndex));
    EXPECT_EQ(entries, (std::vector<uint32_t>{0, 1, 0, 2, 3}));
    renderer.updateTextureDescriptorSet(&worker, drawBuffers);
    ASSERT_EQ(renderer.textureSet->boundlessSize, 8u);
    ASSERT_EQ(textureSet().descriptors.size(), 8u);
    const RenderTexture* dummy = renderer.textureArrayDummy.get();
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(recorded(dummy)->layout, RenderTextureLayout::SHADER_READ);
    const RenderTexture* first[8] = {slotTexture(35), slotTexture(3), slotTexture(20), copy.texture.get(),
                                     dummy,           dummy,          dummy,          dummy};
    for (uint32_t e = 0; e < 8; e++) {
        EXPECT_EQ(textureEntry(e).resource, first[e]) << e;
        EXPECT_EQ(textureEntry(e).textureLayout, RenderTextureLayout::SHADER_READ) << e;
        EXPECT_EQ(tmemEntry(e).resource, renderer.tmemDummy.get()) << e;
    }

    // The next workload names slot 20 alone: the copy and the other textures
    // are gone from the array (they may be destroyed before its draws).
    gpu = resolveSlots({20});
    EXPECT_EQ(wordAt(gpu[0], TextureIndex), 0u);
    renderer.updateTextureDescriptorSet(&worker, drawBuffers);
    for (uint32_t e = 0; e < 8; e++) {
        EXPECT_EQ(textureEntry(e).resource, e == 0 ? slotTexture(20) : dummy) << e;
    }

    // Nine textures in one workload, each tile on its own: the first seven
    // take page 0's usable entries, the other two go on in page 1.
    testing::internal::CaptureStderr();
    gpu = resolveSlots({30, 31, 32, 33, 34, 35, 36, 37, 38});
    entries.clear();
    for (const GPUTile& g : gpu) entries.push_back(wordAt(g, TextureIndex));
    EXPECT_EQ(entries, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 0, 1}));
    renderer.updateTextureDescriptorSet(&worker, drawBuffers);
    EXPECT_EQ(textureEntry(6).resource, slotTexture(36));
    EXPECT_EQ(textureEntry(7).resource, dummy);
    ASSERT_EQ(renderer.extraTexturePages.size(), 1u);
    const RasterTextureArrayDescriptorSet& page1 = *renderer.extraTexturePages[0].textures;
    auto page1Entry = [&](uint32_t e) {
        return static_cast<RecordingDescriptorSet*>(page1.get())->descriptors.at(page1.gTextures + e).resource;
    };
    EXPECT_EQ(page1Entry(0), slotTexture(37));
    EXPECT_EQ(page1Entry(1), slotTexture(38));
    for (uint32_t e = 2; e < 8; e++) {
        EXPECT_EQ(page1Entry(e), dummy) << e;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // More slots never re-create the fixed array.
    const RenderDescriptorSet* made = renderer.textureSet->get();
    addTextures(300);
    resolveSlots({330});
    renderer.updateTextureDescriptorSet(&worker, drawBuffers);
    EXPECT_EQ(renderer.textureSet->get(), made);
    EXPECT_EQ(textureEntry(0).resource, slotTexture(330));
}

// The tiles of one draw lie in one page of a fixed array: a draw whose new
// textures do not fit in what is left of the page starts the next one whole,
// and each draw record learns its page. A draw naming more textures than a
// page holds draws the rest blank, and says so once.
TEST_F(FramebufferRendererTexturesTest, WithoutDescriptorIndexingADrawsTilesStayInOnePage) {
    device.capabilities.descriptorIndexing = false;
    device.capabilities.boundedTextureArraySize = 8;  // 7 usable entries a page
    addTextures(20);
    const TextureTable& table = cache.textureTable;
    auto slotTexture = [&](uint32_t slot) { return static_cast<const RenderTexture*>(table.textures[slot]->texture.get()); };
    // Records (tile index, tile count): five one-tile draws, a draw of three
    // tiles (two new textures and slot 0 again), a draw of no texture, a draw
    // of two tiles.
    const std::vector<std::pair<uint32_t, uint32_t>> draws = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1},
                                                              {5, 3}, {0, 0}, {8, 2}};
    renderer.drawRecords.resize(draws.size());
    for (const auto& [first, count] : draws) {
        renderer.renderIndices.push_back({0, 0, first, count, 0});
    }
    // Slots 10-14, then 15, 16, 10 (fits: 5 + 2 new = 7), then 17 and 10 (17
    // does not fit: page 1, where 10 takes an entry again).
    std::vector<GPUTile> gpu = resolveSlots({10, 11, 12, 13, 14, 15, 16, 10, 17, 10});
    std::vector<uint32_t> entries;
    for (const GPUTile& g : gpu) entries.push_back(wordAt(g, TextureIndex));
    EXPECT_EQ(entries, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 0, 0, 1}));
    const uint32_t any = FramebufferRenderer::AnyTexturePage;
    EXPECT_EQ(renderer.recordTexturePage, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, any, 1}));
    renderer.updateTextureDescriptorSet(&worker, drawBuffers);
    ASSERT_EQ(renderer.extraTexturePages.size(), 1u);
    const RasterTextureArrayDescriptorSet& page1 = *renderer.extraTexturePages[0].textures;
    const auto& page1Entries = static_cast<RecordingDescriptorSet*>(page1.get())->descriptors;
    EXPECT_EQ(page1Entries.at(page1.gTextures + 0).resource, slotTexture(17));
    EXPECT_EQ(page1Entries.at(page1.gTextures + 1).resource, slotTexture(10));
    EXPECT_EQ(textureEntry(5).resource, slotTexture(15));
    EXPECT_EQ(textureEntry(6).resource, slotTexture(16));

    // One draw of eight textures: the first seven take the entries, the
    // eighth the dummy's, and it is said once however many workloads do it.
    renderer.renderIndices = {{0, 0, 0, 8, 0}};
    renderer.drawRecords.resize(1);
    renderer.recordTexturePage.clear();
    testing::internal::CaptureStderr();
    for (int pass = 0; pass < 2; pass++) {
        gpu = resolveSlots({0, 1, 2, 3, 4, 5, 6, 7});
        entries.clear();
        for (const GPUTile& g : gpu) entries.push_back(wordAt(g, TextureIndex));
        EXPECT_EQ(entries, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
        renderer.updateTextureDescriptorSet(&worker, drawBuffers);
    }
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed,
              "The texture array holds 7 textures on this device; a draw's textures past that many are drawn blank.\n");
    EXPECT_EQ(renderer.recordTexturePage, (std::vector<uint32_t>{0}));
    EXPECT_EQ(textureEntry(7).resource, renderer.textureArrayDummy.get());
}

// A texture evicted and destroyed between workloads leaves no entry of the
// fixed array naming it once a workload no longer draws it, though the
// cache's generation did not change.
TEST_F(FramebufferRendererTexturesTest, WithoutDescriptorIndexingAnEvictedTextureLeavesTheArray) {
    device.capabilities.descriptorIndexing = false;
    device.capabilities.boundedTextureArraySize = 8;
    for (uint64_t hash : {0xA0u, 0xB0u, 0xC0u}) {
        addTextureTo(cache, hash, 4, 4);
    }
    resolveSlots({0, 1, 2});
    renderer.updateTextureDescriptorSet(&worker, drawBuffers);
    ASSERT_EQ(textureEntry(0).resource, cache.textureTable.textures[0]->texture.get());
    uint32_t slot;
    float2 scale;
    float3 dimensions;
    bool replaced, mipmaps, half;
    cache.touchTexture(0xB0, 20, &slot, &scale, &dimensions, &replaced, &mipmaps, &half);
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(cache.evictUnused(28, &evicted));
    ASSERT_EQ(evicted.size(), 2u);
    cache.textureTable.destroyEvictedTextures();

    const std::vector<GPUTile> gpu = resolveSlots({1});
    EXPECT_EQ(wordAt(gpu[0], TextureIndex), 0u);
    renderer.updateTextureDescriptorSet(&worker, drawBuffers);
    EXPECT_EQ(textureEntry(0).resource, cache.textureTable.textures[1]->texture.get());
    for (uint32_t e = 1; e < 8; e++) {
        EXPECT_EQ(textureEntry(e).resource, renderer.textureArrayDummy.get()) << e;
        EXPECT_EQ(tmemEntry(e).resource, renderer.tmemDummy.get()) << e;
    }
}

// Eviction frees a slot without a new generation, and the evicted texture is
// destroyed once no GPU work holds it: the entry it held must show a live
// texture again before the next draw binds the set, and so must a tile
// copy's slot once the copy is gone. (A fixed array: above.)
TEST_F(FramebufferRendererTexturesTest, AnEvictedSlotAndAFormerTileCopySlotShowTheDummy) {
    {
        TextureCache fresh;
        FramebufferRenderer r{&worker, false, 0, &library};
        for (uint64_t hash : {0xA0u, 0xB0u, 0xC0u}) {
            addTextureTo(fresh, hash, 4, 4);
        }
        // Slot 1 is drawn until frame 20; slots 0 and 2 never.
        uint32_t slot;
        float2 scale;
        float3 dimensions;
        bool replaced, mipmaps, half;
        fresh.touchTexture(0xB0, 20, &slot, &scale, &dimensions, &replaced, &mipmaps, &half);
        ASSERT_EQ(slot, 1u);
        auto entry = [&](uint32_t s) {
            return static_cast<RecordingDescriptorSet*>(r.textureSet->get())->descriptors.at(r.textureSet->gTextures + s);
        };
        auto tmemEntry = [&](uint32_t s) {
            return static_cast<RecordingDescriptorSet*>(r.tmemSet->get())->descriptors.at(r.tmemSet->gTMEM + s);
        };
        r.updateTextureCache(&fresh);
        RenderTextureDesc copyDesc;
        copyDesc.width = 32;
        copyDesc.height = 32;
        std::unique_ptr<RenderTexture> copy = device.createTexture(copyDesc);
        r.tileCopyBindings.push_back({copy.get(), 3, nullptr});
        r.textureCount = 4;
        r.updateTextureDescriptorSet(&worker, drawBuffers);
        ASSERT_EQ(entry(0).resource, fresh.textureTable.textures[0]->texture.get());
        ASSERT_EQ(entry(3).resource, copy.get());
        const uint32_t generation = fresh.textureTable.generation;

        std::vector<uint64_t> evicted;
        ASSERT_TRUE(fresh.evictUnused(28, &evicted));
        EXPECT_EQ(evicted.size(), 2u);
        EXPECT_EQ(fresh.textureTable.generation, generation);
        fresh.textureTable.destroyEvictedTextures();
        copy.reset();

        r.updateTextureCache(&fresh);
        r.updateTextureDescriptorSet(&worker, drawBuffers);
        const RenderTexture* dummy = r.textureArrayDummy.get();
        ASSERT_NE(dummy, nullptr);
        for (uint32_t s : {0u, 2u, 3u}) {
            EXPECT_EQ(entry(s).resource, dummy) << s;
            EXPECT_EQ(tmemEntry(s).resource, r.tmemDummy.get()) << s;
        }
        EXPECT_EQ(entry(1).resource, fresh.textureTable.textures[1]->texture.get());

        // A new texture in a freed slot is bound there.
        CachedTexture* again = addTextureTo(fresh, 0xD0, 8, 8, 30);
        r.updateTextureCache(&fresh);
        r.updateTextureDescriptorSet(&worker, drawBuffers);
        const uint32_t reused = fresh.textureTable.slotByHash.at(0xD0);
        EXPECT_EQ(entry(reused).resource, again->texture.get());
    }
}

// A workload without some list (no textured draw, so no GPU tiles) still
// leaves every list of the common set bound: a raster shader reads them all,
// and a binding never written makes its draw invalid.
TEST_F(FramebufferRendererTexturesTest, ListsAWorkloadDoesNotHaveAreBoundToAnEmptyBuffer) {
    addTextures(1);
    update();  // no draw buffer, no render indices made yet
    ASSERT_NE(renderer.emptyListBuffer, nullptr);
    const auto& common = *static_cast<RecordingDescriptorSet*>(renderer.commonSet->get());
    const uint32_t* b = renderer.commonSet->bindingIndex;
    for (uint32_t binding : {2u, 3u, 4u, 5u, 6u}) {
        const RecordedDescriptor& d = common.descriptors.at(b[binding]);
        EXPECT_EQ(d.kind, RecordedDescriptor::Kind::BUFFER) << binding;
        EXPECT_EQ(d.resource, renderer.emptyListBuffer.get()) << binding;
    }
}

}  // namespace
}  // namespace framebuffer_test
