// The texture cache on the recording device: what one pass of the texture
// thread asks of the GPU (copy list, then the decode behind the semaphore),
// the slots it enters, the names of its textures, the holds on evicted
// textures, and PNG and DDS bytes made by ImageMagick turned into textures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/render_worker.hpp"
#include "shaders/shader_library.hpp"
#include "support/recording_render_device.hpp"
#include "support/scratch_dir.hpp"
#include "textures/texture_cache.hpp"

using namespace Vidra;

namespace {

// Gives an address as the text the log's argument strings contain, so expected strings can be put
// together from live objects.
std::string pointer(const void* p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

class TextureCacheTest : public testing::Test {
protected:
    // Each member is built from ones above it: the interface from the log, the device from the
    // interface, the workers from the device. Keep this order. A cache is made inside each test
    // instead, so it is gone before the workers it uses.
    test_support::RenderCallLog log;
    test_support::RecordingRenderInterface renderInterface{log};
    std::unique_ptr<RenderDevice> device = renderInterface.createDevice();
    ShaderLibrary library{false, false};
    RenderWorker direct{device.get(), "Texture Direct", RenderCommandListType::DIRECT};
    RenderWorker copy{device.get(), "Texture Copy", RenderCommandListType::COPY};

    void SetUp() override { library.setupCommonShaders(&renderInterface, device.get()); }

    static LoadTile tile(uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette) {
        LoadTile t;
        t.fmt = fmt;
        t.siz = siz;
        t.line = line;
        t.tmem = tmem;
        t.palette = palette;
        return t;
    }

    // Appends the requests in one step, so that one pass of the thread takes them all.
    static void queueBatch(TextureCache& cache, std::vector<TextureUploadRequest> requests) {
        {
            // Held over the whole loop: the texture thread cannot take part of the batch, which
            // would split it into two passes and change the recorded lists. The notification comes
            // after the lock is released, so the woken thread does not have to wait for it.
            std::lock_guard<std::mutex> lock(cache.uploadMutex);
            for (auto& request : requests) {
                cache.uploadQueue.push_back(std::move(request));
            }
        }
        cache.uploadCondition.notify_all();
    }

    static TextureUploadRequest request(uint64_t hash, uint64_t frame, const std::vector<uint8_t>& bytes,
                                        uint32_t width, uint32_t height, uint32_t tlut, const LoadTile& loadTile,
                                        bool decode) {
        // Fills the request directly instead of going through queueUpload, so the bytes reach the
        // thread exactly as given, empty ones included.
        TextureUploadRequest r;
        r.hash = hash;
        r.creationFrame = frame;
        r.bytes = bytes;
        r.width = width;
        r.height = height;
        r.tlut = tlut;
        r.loadTile = loadTile;
        r.decodeTMEM = decode;
        return r;
    }

    // Both workers and the device write to one log. Filtering by object gives the calls of one
    // command list in the order they were recorded.
    std::vector<test_support::RenderCall> callsOn(const void* object) {
        std::vector<test_support::RenderCall> out;
        for (const auto& call : log.calls()) {
            if (call.object == object) {
                out.push_back(call);
            }
        }
        return out;
    }
};

TEST_F(TextureCacheTest, OnePassCopiesThenDecodesAndEntersEverySlot) {
    std::vector<uint8_t> tmem(4096);
    for (size_t i = 0; i < tmem.size(); i++) {
        tmem[i] = uint8_t(i * 13 + 5);
    }
    // Drops what the fixture's setup recorded, so the counts below belong to this cache alone.
    log.clear();
    {
        TextureCache cache(&direct, &copy, 1, &library);
        // The three requests differ on purpose: a decode without a palette, a request with neither
        // bytes nor decode, and a decode with a TLUT and palette 3. The expected lists below
        // follow from these differences.
        queueBatch(cache, {request(0x111, 3, tmem, 16, 9, 0, tile(0, 2, 4, 2, 0), true),
                           request(0x222, 4, {}, 8, 8, 0, tile(4, 1, 1, 0, 0), false),
                           request(0x333, 5, tmem, 24, 8, 0x8000, tile(2, 0, 2, 64, 3), true)});
        cache.waitForUploadQueueEmpty();
        EXPECT_TRUE(cache.uploadQueue.empty());

        CachedTexture* textures[3] = {};
        const uint64_t hashes[3] = {0x111, 0x222, 0x333};
        for (int i = 0; i < 3; i++) {
            // Preset to a value no slot here has, so a call that succeeds without writing the
            // index leads to a null texture and fails.
            uint32_t slot = 99;
            ASSERT_TRUE(cache.touchTextureIndex(hashes[i], 10, &slot)) << i;
            textures[i] = cache.textureAt(slot);
            ASSERT_NE(textures[i], nullptr);
        }
        EXPECT_EQ(cache.textureAt(1000), nullptr);
        EXPECT_EQ(textures[0]->creationFrame, 3u);
        EXPECT_EQ(textures[0]->format, RenderFormat::R8G8B8A8_UNORM);
        // Without a decode the entry has no RGBA texture and reports the format of its TMEM
        // texture.
        EXPECT_EQ(textures[1]->format, RenderFormat::R8_UINT);
        EXPECT_EQ(textures[1]->texture, nullptr);
        EXPECT_TRUE(textures[1]->bytes.empty());
        EXPECT_EQ(textures[2]->tlut, 0x8000u);
        EXPECT_EQ(textures[2]->loadTile.palette, 3);
        EXPECT_EQ(textures[2]->bytes, tmem);

        auto* tmem0 = dynamic_cast<test_support::RecordingTexture*>(textures[0]->tmem.get());
        auto* tmem1 = dynamic_cast<test_support::RecordingTexture*>(textures[1]->tmem.get());
        auto* tmem2 = dynamic_cast<test_support::RecordingTexture*>(textures[2]->tmem.get());
        auto* rgba0 = dynamic_cast<test_support::RecordingTexture*>(textures[0]->texture.get());
        auto* rgba2 = dynamic_cast<test_support::RecordingTexture*>(textures[2]->texture.get());
        // The casts give null for a missing texture as well as for one of another type; stopping
        // here keeps the checks below from dereferencing it.
        ASSERT_TRUE(tmem0 && tmem1 && tmem2 && rgba0 && rgba2);
        EXPECT_EQ(tmem0->desc.dimension, RenderTextureDimension::TEXTURE_1D);
        EXPECT_EQ(tmem0->desc.width, 4096u);
        EXPECT_EQ(tmem0->desc.format, RenderFormat::R8_UINT);
        // A request without bytes: one texel, no copy.
        EXPECT_EQ(tmem1->desc.width, 1u);
        EXPECT_EQ(rgba0->desc.width, 16u);
        EXPECT_EQ(rgba0->desc.height, 9u);
        EXPECT_EQ(rgba0->desc.flags, RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS);
        EXPECT_EQ(rgba0->layout, RenderTextureLayout::SHADER_READ);
        EXPECT_EQ(tmem0->layout, RenderTextureLayout::SHADER_READ);

        // The counters are process-wide: the first texture of the pass gives their start.
        const std::string prefix = "Texture Cache TMEM #";
        // A search that may match at position 0 alone, so this is a test for the prefix. The
        // number after it is parsed next.
        ASSERT_EQ(tmem0->name.rfind(prefix, 0), 0u) << tmem0->name;
        const unsigned long first = std::stoul(tmem0->name.substr(prefix.size()));
        EXPECT_EQ(tmem1->name, prefix + std::to_string(first + 1));
        EXPECT_EQ(tmem2->name, prefix + std::to_string(first + 2));
        const std::string rgbaPrefix = "Texture Cache RGBA32 #";
        ASSERT_EQ(rgba0->name.rfind(rgbaPrefix, 0), 0u) << rgba0->name;
        const unsigned long firstRGBA = std::stoul(rgba0->name.substr(rgbaPrefix.size()));
        // One higher, not two: the request in the middle is not decoded and so uses up no RGBA
        // number, though it does take a TMEM number.
        EXPECT_EQ(rgba2->name, rgbaPrefix + std::to_string(firstRGBA + 1));

        // The copy list: barriers to copy destination, then a copy per request with bytes.
        std::vector<std::string> copyOps;
        std::vector<std::string> copies;
        for (const auto& call : callsOn(copy.commandList.get())) {
            copyOps.push_back(call.op);
            if (call.op == "copyTextureRegion") {
                copies.push_back(call.args);
            }
        }
        // Two copies for three requests. The barrier still names all three TMEM textures, so the
        // one without bytes also goes through the copy layout.
        EXPECT_EQ(copyOps, (std::vector<std::string>{"begin", "barriers", "copyTextureRegion", "copyTextureRegion",
                                                     "end"}));
        ASSERT_EQ(copies.size(), 2u);
        // The added 14 is the length of " subresource 0".
        EXPECT_EQ(copies[0].substr(0, pointer(tmem0).size() + 14), pointer(tmem0) + " subresource 0");
        EXPECT_NE(copies[0].find(" footprint 50 4096 1 1 4096 0 at 0 0 0"), std::string::npos);
        EXPECT_EQ(copies[1].substr(0, pointer(tmem2).size()), pointer(tmem2));
        EXPECT_EQ(callsOn(copy.commandList.get())[1].args, "4 buffers textures " + pointer(tmem0) + ":7 " +
                                                               pointer(tmem1) + ":7 " + pointer(tmem2) + ":7");

        // The direct list: pre-decode barriers, two decodes, final barriers.
        std::vector<std::string> directOps;
        for (const auto& call : callsOn(direct.commandList.get())) {
            directOps.push_back(call.op);
        }
        const std::vector<std::string> decodeOps = {"setPipeline", "setComputePipelineLayout",
                                                    "setComputePushConstants", "setComputeDescriptorSet", "dispatch"};
        // Each decode records five calls. That puts the first at positions 2 to 6 and the second
        // at 7 to 11, with the closing barrier at 12; the indices used below rely on this.
        std::vector<std::string> expectedOps = {"begin", "barriers"};
        expectedOps.insert(expectedOps.end(), decodeOps.begin(), decodeOps.end());
        expectedOps.insert(expectedOps.end(), decodeOps.begin(), decodeOps.end());
        expectedOps.push_back("barriers");
        expectedOps.push_back("end");
        EXPECT_EQ(directOps, expectedOps);
        const auto directCalls = callsOn(direct.commandList.get());
        // All TMEM textures are made readable here, including the one nobody decodes, since no
        // later barrier names it. The two RGBA textures get a different layout for the shader's
        // writes and become readable in the closing barrier.
        EXPECT_EQ(directCalls[1].args, "3 buffers textures " + pointer(tmem0) + ":2 " + pointer(rgba0) + ":1 " +
                                           pointer(tmem1) + ":2 " + pointer(tmem2) + ":2 " + pointer(rgba2) + ":1");
        EXPECT_EQ(directCalls[2].args, pointer(library.textureDecode.pipeline.get()));
        // The group counts are the size divided by 8, rounded up: 16 x 9 gives 2 x 2, and 24 x 8
        // gives 3 x 1. The height of 9 is what shows the rounding.
        EXPECT_EQ(directCalls[6].args, "2 2 1");
        EXPECT_EQ(directCalls[11].args, "3 1 1");
        EXPECT_EQ(directCalls[12].args, "3 buffers textures " + pointer(rgba0) + ":2 " + pointer(rgba2) + ":2");
        auto* list = dynamic_cast<test_support::RecordingCommandList*>(direct.commandList.get());
        ASSERT_EQ(list->pushConstants.size(), 2u);
        auto words = [](const std::vector<uint8_t>& bytes) {
            std::vector<uint32_t> out(bytes.size() / 4);
            std::memcpy(out.data(), bytes.data(), bytes.size());
            return out;
        };
        EXPECT_EQ(words(list->pushConstants[0].second), (std::vector<uint32_t>{16, 9, 0, 2, 16, 32, 0, 0}));
        EXPECT_EQ(words(list->pushConstants[1].second), (std::vector<uint32_t>{24, 8, 2, 0, 512, 16, 0x8000, 3}));

        // Copy work signals the semaphore the direct work waits for; the thread waits for the direct fence.
        auto* semaphore = dynamic_cast<test_support::RecordingCommandSemaphore*>(cache.copySemaphore.get());
        EXPECT_EQ(semaphore->signalled, 1u);
        EXPECT_EQ(semaphore->waited, 1u);
        EXPECT_EQ(log.count("waitForCommandFence"), 1u);
        // Upload buffers of 4096 bytes from the linear upload pool, one per request.
        size_t poolBuffers = 0;
        for (const auto& call : log.named("createBuffer")) {
            if (call.object == cache.uploadPool.get()) {
                EXPECT_EQ(call.args, "4096 2 0 false");
                poolBuffers++;
            }
        }
        EXPECT_EQ(poolBuffers, 3u);
        auto* pool = dynamic_cast<test_support::RecordingPool*>(cache.uploadPool.get());
        EXPECT_TRUE(pool->desc.useLinearAlgorithm);
        EXPECT_TRUE(pool->desc.allowOnlyBuffers);
        EXPECT_EQ(pool->desc.heapType, RenderHeapType::UPLOAD);
        // The cache keeps its upload buffers after the pass, so the bytes of the first request can
        // still be compared here.
        auto* upload0 = dynamic_cast<test_support::RecordingBuffer*>(cache.uploadBuffers[0].get());
        EXPECT_EQ(upload0->memory, tmem);
    }
}

// Upload buffers that cannot be mapped (a device out of memory): the pass
// records no copy from them and still enters every slot, so waits for the
// queue end; the skip is reported once over several passes.
TEST_F(TextureCacheTest, AnUploadBufferThatCannotBeMappedGetsNoCopy) {
    // The device is held through its base type; the cast reaches the switch that makes its buffers
    // refuse to map.
    static_cast<test_support::RecordingRenderDevice*>(device.get())->refuseMaps = true;
    std::vector<uint8_t> tmem(4096);
    for (size_t i = 0; i < tmem.size(); i++) {
        tmem[i] = uint8_t(i * 7 + 1);
    }
    log.clear();
    testing::internal::CaptureStderr();
    {
        TextureCache cache(&direct, &copy, 1, &library);
        queueBatch(cache, {request(0x10, 1, tmem, 8, 8, 0, tile(0, 2, 2, 0, 0), true),
                           request(0x20, 1, tmem, 8, 8, 0, tile(4, 1, 1, 0, 0), false)});
        cache.waitForUploadQueueEmpty();
        // Queued after the first wait, so it is handled in a second pass. Without that, the check
        // for a single message would not cover repeated passes.
        queueBatch(cache, {request(0x30, 2, tmem, 8, 8, 0, tile(0, 2, 2, 0, 0), true)});
        cache.waitForUploadQueueEmpty();
        for (const uint64_t hash : {0x10, 0x20, 0x30}) {
            uint32_t slot = 0;
            ASSERT_TRUE(cache.touchTextureIndex(hash, 3, &slot)) << hash;
            const CachedTexture* texture = cache.textureAt(slot);
            ASSERT_NE(texture, nullptr);
            EXPECT_NE(texture->tmem, nullptr);
            // The copy in main memory does not depend on the upload buffer, so it is complete even
            // though the GPU texture got nothing.
            EXPECT_EQ(texture->bytes, tmem);
        }
        // Three attempts, one per request, show that a refusal does not end the work on later
        // requests. A buffer that was not mapped must not be unmapped either.
        EXPECT_EQ(log.count("map"), 3u);
        EXPECT_EQ(log.count("unmap"), 0u);
        EXPECT_EQ(log.count("copyTextureRegion"), 0u);
        // The decodes still run, over textures that got no bytes.
        EXPECT_EQ(log.count("dispatch"), 2u);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "A texture upload buffer could not be mapped; TMEM uploads that meet one are skipped.\n");
}

TEST_F(TextureCacheTest, ShortTMEMIsDecodedFromAZeroFilledCopyAndLongTMEMIsCut) {
    std::vector<uint8_t> bytes(5000, 0xAB);
    TextureCache cache(&direct, &copy, 1, &library);
    // The first request passes 100 of the 5000 bytes, the second all of them. With the source
    // filled with 0xAB, byte 99 is the last one copied and byte 100 the first of the filler.
    cache.queueUpload(1, 0, bytes.data(), 100, 4, 4, 0, tile(0, 2, 1, 0, 0), true);
    cache.queueUpload(2, 0, bytes.data(), 5000, 4, 4, 0, tile(0, 2, 1, 0, 0), false);
    cache.waitForUploadQueueEmpty();
    uint32_t slot = 0;
    ASSERT_TRUE(cache.touchTextureIndex(1, 0, &slot));
    CachedTexture* shortCopy = cache.textureAt(slot);
    ASSERT_EQ(shortCopy->bytes.size(), 4096u);
    EXPECT_EQ(shortCopy->bytes[99], 0xAB);
    EXPECT_EQ(shortCopy->bytes[100], 0);
    ASSERT_TRUE(cache.touchTextureIndex(2, 0, &slot));
    EXPECT_EQ(cache.textureAt(slot)->bytes.size(), 4096u);
}

TEST_F(TextureCacheTest, EvictedTexturesLiveUntilTheLastHoldEnds) {
    TextureCache cache(&direct, &copy, 1, &library);
    // Requested at frame 10 and never drawn: gone at frame 18.
    cache.queueUpload(0xA, 10, nullptr, 0, 4, 4, 0, tile(0, 2, 1, 0, 0), false);
    cache.queueUpload(0xB, 10, nullptr, 0, 4, 4, 0, tile(0, 2, 1, 0, 0), false);
    cache.waitForUploadQueueEmpty();
    std::vector<uint64_t> evicted;
    // The limit is 8 frames after the request: at frame 17 seven have passed and both textures
    // stay, at frame 18 they go. The texture requested at frame 20 further down goes at 28 for the
    // same reason.
    EXPECT_FALSE(cache.evictUnused(17, &evicted));

    // Holds are counted, so two of them need two releases. The first release below must leave both
    // textures alive, as another holder may still be using them.
    cache.holdEvictedTextures();
    cache.holdEvictedTextures();
    ASSERT_TRUE(cache.evictUnused(18, &evicted));
    EXPECT_EQ(evicted.size(), 2u);
    const size_t textures = log.count("createTexture");
    EXPECT_EQ(cache.textureTable.evictedTextures.size(), 2u);
    cache.releaseEvictedTextures();
    EXPECT_EQ(cache.textureTable.evictedTextures.size(), 2u);
    cache.releaseEvictedTextures();
    EXPECT_TRUE(cache.textureTable.evictedTextures.empty());
    // Ending the holds only destroys; the count taken after the eviction must not have grown.
    EXPECT_EQ(log.count("createTexture"), textures);

    // Evicted while nothing holds them: kept until a release ends a hold.
    cache.queueUpload(0xC, 20, nullptr, 0, 4, 4, 0, tile(0, 2, 1, 0, 0), false);
    cache.waitForUploadQueueEmpty();
    ASSERT_TRUE(cache.evictUnused(28, &evicted));
    EXPECT_EQ(cache.textureTable.evictedTextures.size(), 1u);
    cache.holdEvictedTextures();
    // A hold taken after the eviction covers the texture too: it stays in the list until the
    // release that brings the count back to zero.
    EXPECT_EQ(cache.textureTable.evictedTextures.size(), 1u);
    cache.releaseEvictedTextures();
    EXPECT_TRUE(cache.textureTable.evictedTextures.empty());
    EXPECT_EQ(cache.averageStreamTime(), 0u);
}

TEST_F(TextureCacheTest, WaitsReturnAtOnceWhenNothingIsQueued) {
    TextureCache cache(&direct, &copy, 1, &library);
    cache.waitForUploadQueueEmpty();
    cache.waitForStreamIdle(true);
    // Built without workers, so nothing takes requests from its queue. The wait has to return all
    // the same, and the request is still queued afterwards; waiting for an empty queue here would
    // hang the test.
    TextureCache threadless;
    threadless.queueUpload(1, 0, nullptr, 0, 1, 1, 0, LoadTile{}, false);
    threadless.waitForUploadQueueEmpty();
    EXPECT_EQ(threadless.uploadQueue.size(), 1u);
}

// PNG stores its lengths, sizes and checksums highest byte first. The shift is signed so that it
// can drop below zero and end the loop.
void putBE32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(uint8_t(value >> shift));
    }
}

// A valid 8-bit grey PNG of width x height, its pixels in stored deflate
// blocks: the sizes at the limit are past what the installed ImageMagick's
// policy lets it write.
std::vector<uint8_t> greyPNG(uint32_t width, uint32_t height) {
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < height; y++) {
        // Each PNG row starts with its filter type, and 0 means the bytes are stored as they are.
        // The grey value is y * 40 cut to 8 bits, so row 1 is 40 and row 7 is 280 - 256 = 24.
        raw.push_back(0);
        raw.insert(raw.end(), width, uint8_t(y * 40));
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    // A stored block has a 16-bit length, so longer data is split at 65535 bytes. The first byte
    // marks the last block, and the length is followed by its complement. The 16385 x 2049 raw
    // bytes of the largest image here take 513 blocks.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const auto n = uint16_t(std::min<size_t>(65535, raw.size() - at));
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + ptrdiff_t(at), raw.begin() + ptrdiff_t(at + n));
        if (raw.empty()) break;
    }
    // Adler-32 of the uncompressed rows, which ends a zlib stream. It is stored highest byte
    // first, unlike the block lengths above.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    putBE32(z, (b << 16) | a);
    auto crc = [](const uint8_t* data, size_t size) {
        uint32_t c = 0xFFFFFFFF;
        for (size_t i = 0; i < size; i++) {
            c ^= data[i];
            for (int k = 0; k < 8; k++) {
                // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the
                // polynomial is applied just when the bit shifted out is 1.
                c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
            }
        }
        return ~c;
    };
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& body) {
        putBE32(png, uint32_t(body.size()));
        // Noted after the length is written: the chunk's CRC covers its type and body but not its
        // length.
        const size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), body.begin(), body.end());
        putBE32(png, crc(png.data() + start, png.size() - start));
    };
    std::vector<uint8_t> header;
    putBE32(header, width);
    putBE32(header, height);
    // Bit depth 8, colour type 0 for grey, then the standard compression and filter methods and no
    // interlacing.
    header.insert(header.end(), {8, 0, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", z);
    chunk("IEND", {});
    return png;
}

class TextureBytesTest : public testing::Test {
protected:
    test_support::RenderCallLog log;
    test_support::RecordingRenderDevice device{log};
    test_support::RecordingCommandList list{log, RenderCommandListType::COPY};
    test_support::ScratchDir scratch;

    // Runs ImageMagick's convert with the arguments and returns the output file's bytes.
    std::vector<uint8_t> convert(const std::string& arguments, const std::string& output,
                                 const std::string& format = "") {
        // The format prefix, such as rgba:, selects the encoder whatever the extension says. A
        // failed run is reported by an EXPECT, as an ASSERT cannot be used in a function that
        // returns a value.
        const std::string path = (scratch.path() / output).string();
        const std::string command = "convert " + arguments + " '" + format + path + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(TextureBytesTest, PNGPixelsMatchImageMagicksRowsInAPaddedUpload) {
    const std::vector<uint8_t> png =
        convert("-seed 7 -size 5x3 plasma:fractal -alpha set -channel A -evaluate set 60% +channel", "image.png",
                "PNG32:");
    // Made from the PNG just written and not from a second plasma image, so both sides of the
    // comparison come from the same pixels.
    const std::vector<uint8_t> rgba =
        convert("'" + (scratch.path() / "image.png").string() + "' -depth 8", "image.rgba", "rgba:");
    ASSERT_EQ(rgba.size(), 5u * 3 * 4);
    std::unique_ptr<RenderBuffer> upload;
    std::unique_ptr<CachedTexture> texture = loadTextureFromBytes(&device, &list, png, &upload);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(texture->width, 5u);
    EXPECT_EQ(texture->height, 3u);
    EXPECT_EQ(texture->mipLevels, 1u);
    // A row is 5 x 4 = 20 bytes, padded to 256, and three rows make 768. The copy footprint gives
    // the same pitch in texels, 256 / 4 = 64.
    EXPECT_EQ(texture->memorySize, 768u);
    auto* buffer = dynamic_cast<test_support::RecordingBuffer*>(upload.get());
    ASSERT_EQ(buffer->memory.size(), 768u);
    for (uint32_t row = 0; row < 3; row++) {
        EXPECT_TRUE(std::equal(rgba.begin() + row * 20, rgba.begin() + row * 20 + 20, buffer->memory.begin() + row * 256))
            << row;
    }
    EXPECT_NE(log.named("copyTextureRegion")[0].args.find("footprint 20 5 3 1 64 0"), std::string::npos);
    EXPECT_EQ(dynamic_cast<test_support::RecordingTexture*>(texture->texture.get())->layout,
              RenderTextureLayout::COPY_DEST);
}

TEST_F(TextureBytesTest, OversizedPNGAndOtherDataAreRefused) {
    std::unique_ptr<RenderBuffer> upload;
    // The largest width and the largest height, each with a small other side: 16384 is still
    // accepted, and 16385 is refused below.
    for (const auto& [width, height] : {std::pair{16384u, 2u}, std::pair{1u, 16384u}}) {
        std::unique_ptr<CachedTexture> largest = loadTextureFromBytes(&device, &list, greyPNG(width, height), &upload);
        ASSERT_NE(largest, nullptr) << width << " x " << height;
        EXPECT_EQ(largest->width, width);
        EXPECT_EQ(largest->height, height);
        auto* buffer = dynamic_cast<test_support::RecordingBuffer*>(upload.get());
        // The row pitch is rounded up to 256 bytes: 65536 for the wide image, 256 for the one that
        // is a single texel wide. The last row shows that the whole image was decoded, and its
        // fourth byte that grey without alpha becomes opaque.
        const size_t lastRow = size_t(height - 1) * ((width * 4 + 255) / 256 * 256);
        EXPECT_EQ(buffer->memory[lastRow], uint8_t((height - 1) * 40));
        EXPECT_EQ(buffer->memory[lastRow + 3], 255);
    }
    log.clear();
    // The loop left a buffer here; it must be empty for the null checks after each refusal to mean
    // anything.
    upload.reset();
    const std::vector<uint8_t> tooWide = greyPNG(16385, 1);
    const std::vector<uint8_t> tooTall = greyPNG(1, 16385);
    // 32 MiB of grey texels that decode to one row more than 128 MiB of RGBA.
    const std::vector<uint8_t> tooManyTexels = greyPNG(16384, 2049);
    // A header claiming 100000 x 100000 in front of no pixel data: refused from the header alone.
    std::vector<uint8_t> claimed = convert("-size 1x1 xc:red", "claimed.png");
    // Keeps the 8-byte signature and the 25-byte IHDR chunk. Width and height are at bytes 16 to
    // 23, and 0x000186A0 is 100000.
    claimed.resize(33);
    const uint8_t huge[8] = {0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0};
    std::memcpy(&claimed[16], huge, 8);
    const std::vector<uint8_t> brokenPNG = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
    const std::vector<uint8_t> gif = convert("-size 2x2 xc:blue", "image.gif");
    const std::vector<uint8_t> brokenDDS = {'D', 'D', 'S', ' ', 0, 0};
    const std::vector<uint8_t>* refused[] = {&tooWide, &tooTall, &tooManyTexels, &claimed, &brokenPNG, &gif, &brokenDDS};
    testing::internal::CaptureStderr();
    for (const std::vector<uint8_t>* bytes : refused) {
        EXPECT_EQ(loadTextureFromBytes(&device, &list, *bytes, &upload), nullptr);
        EXPECT_EQ(upload, nullptr);
    }
    // Exactly one message for seven refusals: 16384 x 2049 x 4 is 134283264 bytes, 65536 over the
    // limit. The other inputs must be refused without printing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "A PNG texture image of 16384 x 2049 texels needs 134283264 bytes, over the 134217728-byte limit for a "
              "texture image; it is not decoded.\n");
    EXPECT_EQ(loadTextureFromBytes(&device, &list, {}, &upload), nullptr);
    EXPECT_EQ(log.count("copyTextureRegion"), 0u);
}

TEST_F(TextureBytesTest, DDSBytesGoToTheDDSReader) {
    const std::vector<uint8_t> dds = convert("-size 8x8 xc:green -define dds:compression=dxt1 -define dds:mipmaps=0",
                                             "image.dds");
    std::unique_ptr<RenderBuffer> upload;
    std::unique_ptr<CachedTexture> texture = loadTextureFromBytes(&device, &list, dds, &upload);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, RenderFormat::BC1_UNORM);
    EXPECT_EQ(texture->mipLevels, 1u);
    ASSERT_NE(upload, nullptr);
    auto* buffer = dynamic_cast<test_support::RecordingBuffer*>(upload.get());
    // Two rows of 16 bytes of blocks, padded to 256 each.
    ASSERT_EQ(buffer->memory.size(), 512u);
    // The DDS header takes 128 bytes, and the two block rows follow directly, 16 bytes each. In
    // the upload the second one starts at 256.
    EXPECT_TRUE(std::equal(dds.begin() + 128, dds.begin() + 144, buffer->memory.begin()));
    EXPECT_TRUE(std::equal(dds.begin() + 144, dds.begin() + 160, buffer->memory.begin() + 256));
}

}  // namespace
