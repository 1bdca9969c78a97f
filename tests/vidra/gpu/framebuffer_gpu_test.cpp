// Framebuffer transfers, change draws, resolves and tile copies on the
// machine's Vulkan device with the library's own pipelines: changed-pixel
// counts, masks, and the pixels and RDRAM words that come back.

#include "gpu_fixture.hpp"

#include <cstring>
#include <unordered_set>

#include "app/core/render_worker.hpp"
#include "framebuffers/framebuffers.hpp"
#include "shaders/shader_library.hpp"
#include "support/renderer_shaders.hpp"

namespace gpu_test {
namespace {

using namespace Vidra;

// A whole frame is 320 * 240 = 76800 pixels, the number the first upload below has to report as
// changed.
constexpr uint32_t Width = 320;
constexpr uint32_t Height = 240;
constexpr uint32_t Address = 0x100000;

RenderMultisampling samples(uint32_t count) {
    RenderMultisampling ms;
    ms.sampleCount = count;
    return ms;
}

// RDRAM of one 16-bit framebuffer, written as the game's host-order words.
struct Rdram {
    // Two bytes per pixel make 153600 bytes, all zero at first. The partial readback test relies
    // on this: a pixel that was never written reads as 0.
    Rdram() : bytes(Width * Height * 2) {}
    // Console pixel p is the high half of its word when p is even.
    void setPixel(uint32_t p, uint16_t value) {
        uint32_t word;
        std::memcpy(&word, bytes.data() + (p / 2) * 4, 4);
        // Pixel 4 is the high half of word 2 (shift 16) and pixel 5 the low half of the same word
        // (shift 0).
        const uint32_t shift = (p % 2 == 0) ? 16 : 0;
        // Only the addressed half is cleared before the new value goes in, so the other pixel in
        // the word keeps its colour.
        word = (word & ~(0xFFFFu << shift)) | (uint32_t(value) << shift);
        std::memcpy(bytes.data() + (p / 2) * 4, &word, 4);
    }
    uint16_t pixel(uint32_t p) const {
        uint32_t word;
        std::memcpy(&word, bytes.data() + (p / 2) * 4, 4);
        return uint16_t(p % 2 == 0 ? word >> 16 : word);
    }
    std::vector<uint8_t> bytes;
};

// The product wraps modulo 2^32 and its upper half is the pixel: p = 0 gives 0 and p = 1 gives
// 0x9E37. Neighbours differ strongly, so a shifted or swapped pixel shows up in the comparisons.
uint16_t patternPixel(uint32_t p) { return uint16_t((p * 2654435761u) >> 16); }

// The RGBA8 a 16-bit RGBA pixel decodes to.
std::array<uint8_t, 4> rgba8Of(uint16_t c) {
    // Repeats the top three bits below the five, so the full range is reached: 0 stays 0, 16
    // becomes 132 and 31 becomes 255.
    auto expand = [](uint32_t c5) { return uint8_t((c5 << 3) | (c5 >> 2)); };
    // Red is in bits 15 to 11, green in 10 to 6, blue in 5 to 1 and alpha in bit 0. 0x9E37 splits
    // into 19, 24, 27 and 1, which gives {156, 198, 222, 255}.
    return {expand((c >> 11) & 31), expand((c >> 6) & 31), expand((c >> 1) & 31), uint8_t((c & 1) ? 255 : 0)};
}

class FramebufferGpuTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so it has to be
        // checked here before the device is used.
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        worker = std::make_unique<RenderWorker>(device.get(), "Framebuffer Test", RenderCommandListType::DIRECT);
    }
    // The worker and the library were set up on the device, so they go before the base class
    // destroys it.
    void TearDown() override {
        worker.reset();
        library.reset();
        GpuTest::TearDown();
    }
    // Each call destroys the previous library, so a reference from an earlier call must not be
    // used afterwards. The GPU must also be done with the old pipelines, which finish() ensures.
    ShaderLibrary& makeLibrary(const RenderMultisampling& ms, bool hardwareResolve = false) {
        library = std::make_unique<ShaderLibrary>(false, hardwareResolve);
        test_support::setupRendererShaders(*library, renderInterface.get(), device.get(), ms);
        return *library;
    }
    // Commands recorded by a test take effect only here. Textures and readbacks may be examined
    // once this has returned.
    void finish() {
        worker->commandList->end();
        worker->execute();
        worker->wait();
    }
    // A colour target holding the pattern, drawn from an uncompared change.
    void fillWithPattern(RenderTarget& target, Framebuffer& fb, FramebufferChangePool& pool, const Rdram& rdram) {
        FramebufferChange* change = fb.createChangeFromData(worker.get(), pool, 1, 0, rdram.bytes.data(), Height,
                                                            library.get());
        // On failure this leaves the helper alone, before the null change would be dereferenced.
        ASSERT_NE(change, nullptr);
        target.copyFromChanges(worker.get(), *change, Width, Height, 0, library.get());
    }

    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<RenderWorker> worker;
};

Framebuffer framebuffer16() {
    Framebuffer fb;
    fb.addressStart = Address;
    fb.siz = 2;
    fb.width = Width;
    fb.height = Height;
    return fb;
}

// Uploads the same RDRAM three times to one framebuffer: everything is new, then 37 pixels differ,
// then nothing does. The counts are checked while the list is still being recorded, the mask and
// values after it has run.
TEST_F(FramebufferGpuTest, ComparedUploadsCountAndMarkTheChangedPixels) {
    ShaderLibrary& lib = makeLibrary(samples(1));
    Framebuffer fb = framebuffer16();
    FramebufferChangePool pool;
    Rdram rdram;
    for (uint32_t p = 0; p < Width * Height; p++) {
        rdram.setPixel(p, patternPixel(p));
    }
    worker->commandList->begin();
    FramebufferChange* first = pool.use(worker.get(), false, Width, Height, false);
    EXPECT_EQ(fb.copyRDRAMToChange(worker.get(), first, rdram.bytes.data(), Height, 0, false, &lib), 76800u);

    std::vector<uint32_t> changed;
    for (uint32_t i = 0; i < 37; i++) {
        // Gives pixels 5, 1002 and so on up to 35897: distinct, ascending and inside the frame.
        // The step is odd, so both halves of the words are hit in turn.
        const uint32_t p = i * 997 + 5;
        changed.push_back(p);
        // Inverting every bit guarantees that the new value differs from the old one.
        rdram.setPixel(p, uint16_t(~rdram.pixel(p)));
    }
    FramebufferChange* second = pool.use(worker.get(), false, Width, Height, false);
    EXPECT_EQ(fb.copyRDRAMToChange(worker.get(), second, rdram.bytes.data(), Height, 0, false, &lib), 37u);
    FramebufferChange* third = pool.use(worker.get(), false, Width, Height, false);
    EXPECT_EQ(fb.copyRDRAMToChange(worker.get(), third, rdram.bytes.data(), Height, 0, false, &lib), 0u);
    finish();

    // Read with 256 rows, though the frame has 240. Rows are 320 texels wide, so texel p is pixel
    // p, and the loop below stops before the extra rows.
    const std::vector<uint8_t> mask = readTexture(second->maskTexture.get(), 320, 256, RenderFormat::R8_UINT);
    std::vector<uint32_t> marked;
    for (uint32_t p = 0; p < Width * Height; p++) {
        if (mask[p] != 0) {
            marked.push_back(p);
        }
    }
    // Both lists ascend, so equality rules out missed pixels as well as extra ones.
    EXPECT_EQ(marked, changed);
    const std::vector<uint8_t> values = readTexture(second->valueTexture.get(), 320, 256, RenderFormat::R8G8B8A8_UNORM);
    // The first, a middle and the last changed pixel: 5, 19945 and 35897.
    for (uint32_t p : {changed[0], changed[20], changed[36]}) {
        const auto expected = rgba8Of(rdram.pixel(p));
        EXPECT_EQ(std::vector<uint8_t>(values.begin() + 4 * p, values.begin() + 4 * p + 4),
                  std::vector<uint8_t>(expected.begin(), expected.end()))
            << "pixel " << p;
    }
    EXPECT_EQ(takeValidationLog(), "");
}

TEST_F(FramebufferGpuTest, ChangesDrawnIntoATargetReadBackIntoRdramInGuestWordOrder) {
    ShaderLibrary& lib = makeLibrary(samples(1));
    Framebuffer fb = framebuffer16();
    fb.ditherPatternCounts[3] = 1;  // no dither: 16-bit colours come back exactly
    FramebufferChangePool pool;
    Rdram rdram;
    for (uint32_t p = 0; p < Width * Height; p++) {
        rdram.setPixel(p, patternPixel(p));
    }
    RenderTarget target(Address, RenderTarget::UsageColor, samples(1), false);
    worker->commandList->begin();
    target.setupColor(worker.get(), Width, Height);
    target.clearColorTarget(worker.get());
    fillWithPattern(target, fb, pool, rdram);
    fb.transfer.resetTransfers();
    // Two readbacks go into the same list, the whole frame and rows 100 to 199. Their data can be
    // copied to RDRAM only after finish().
    fb.recordReadback(worker.get(), &target, Width, 0, Height, 0, 1, &lib);
    fb.recordReadback(worker.get(), &target, Width, 100, 200, 0, 1, &lib);
    finish();

    Rdram whole, rows;
    fb.copyReadbackToRDRAM(whole.bytes.data(), whole.bytes.size(), Width, 0, Height);
    EXPECT_EQ(whole.bytes, rdram.bytes) << "every word as the game wrote it";
    fb.copyReadbackToRDRAM(rows.bytes.data(), rows.bytes.size(), Width, 100, 200);
    // Samples both sides of each edge of the half-open range: 99 and 200 must stay 0, 100 and 199
    // must hold the pattern.
    for (uint32_t y : {0u, 99u, 100u, 199u, 200u, 239u}) {
        const bool inside = y >= 100 && y < 200;
        EXPECT_EQ(rows.pixel(y * Width + 7), inside ? rdram.pixel(y * Width + 7) : 0) << "row " << y;
    }

    // The readback's rows are the comparison base now: the same RDRAM counts no change.
    worker->commandList->begin();
    FramebufferChange* change = pool.use(worker.get(), false, Width, Height, false);
    EXPECT_EQ(fb.copyRDRAMToChange(worker.get(), change, rdram.bytes.data(), Height, 0, false, &lib), 0u);
    finish();
    EXPECT_EQ(takeValidationLog(), "");
}

TEST_F(FramebufferGpuTest, MultisampledTargetsResolveToTheDrawnPixels) {
    // Each round builds its own library, target and pool, and finish() waits for the GPU before
    // they are destroyed or replaced.
    for (const bool hardware : {false, true}) {
        SCOPED_TRACE(hardware ? "hardware resolve" : "draw resolve");
        ShaderLibrary& lib = makeLibrary(samples(4), hardware);
        Framebuffer fb = framebuffer16();
        FramebufferChangePool pool;
        Rdram rdram;
        for (uint32_t p = 0; p < Width * Height; p++) {
            // Setting bit 0 makes every pixel opaque, so only the colours vary.
            rdram.setPixel(p, patternPixel(p) | 1);
        }
        RenderTarget target(Address, RenderTarget::UsageColor, samples(4), false);
        worker->commandList->begin();
        target.setupColor(worker.get(), Width, Height);
        target.clearColorTarget(worker.get());
        fillWithPattern(target, fb, pool, rdram);
        target.resolveTarget(worker.get(), &lib);
        finish();
        EXPECT_FALSE(target.resolvePending);
        const std::vector<uint8_t> pixels =
            readTexture(target.resolvedTexture.get(), Width, Height, RenderFormat::R8G8B8A8_UNORM);
        // Mismatches are counted and checked once, so a broken resolve gives one failure instead
        // of up to 76800. Bytes are compared without tolerance.
        uint32_t wrong = 0;
        for (uint32_t p = 0; p < Width * Height; p++) {
            const auto expected = rgba8Of(rdram.pixel(p));
            wrong += std::memcmp(pixels.data() + 4 * p, expected.data(), 4) != 0;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(takeValidationLog(), "");
    }
}

// Goes through the managers instead of a single framebuffer: prepareOperations sizes the target,
// then performOperations fills it from the snapshot and records the tile copy.
TEST_F(FramebufferGpuTest, TileCopiesOfAGrownTargetHoldTheSnapshotsRectangle) {
    ShaderLibrary& lib = makeLibrary(samples(1));
    FramebufferManager manager;
    RenderTargetManager targets;
    Framebuffer& fb = manager.get(Address, 2, Width, Height);
    fb.lastWriteType = 1;
    Rdram rdram;
    for (uint32_t p = 0; p < Width * Height; p++) {
        rdram.setPixel(p, patternPixel(p));
    }
    // The rectangle runs from (10, 20) to the exclusive corner (42, 36), hence the 32 x 16 copy
    // expected below. The leading 1 is the id it is looked up by.
    const FramebufferOperation op = FramebufferManager::makeCreateTileCopy(1, {Address, 2, 0, 10, 20, 42, 36, 32, 0});
    std::unordered_set<RenderTarget*> resized;
    worker->commandList->begin();
    manager.prepareOperations(worker.get(), {op}, {1.0f, 1.0f}, targets, resized);
    RenderTarget& target = targets.get({Address, Width, 2, 1});
    // Shows that the key found the very target prepareOperations grew, not a fresh one.
    ASSERT_EQ(resized.count(&target), 1u);
    // A grown target is cleared and starts from the pair's RDRAM snapshot.
    RDRAMCopyStore store;
    store.add(0, Address, rdram.bytes.data(), uint32_t(rdram.bytes.size()));
    manager.performOperations(worker.get(), manager.changePool, &store, &lib, nullptr, {op}, targets, 0, 0);
    finish();
    const TileCopy& tc = manager.tileCopies.at(1);
    // Fatal, because the readback below assumes a 32 x 32 texture. The copy fills only the upper
    // 16 rows of it.
    ASSERT_EQ(std::vector<uint32_t>({tc.width, tc.height, tc.textureWidth, tc.textureHeight}),
              std::vector<uint32_t>({32, 16, 32, 32}));
    const std::vector<uint8_t> pixels = readTexture(tc.texture.get(), 32, 32, RenderFormat::R8G8B8A8_UNORM);
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < 16; y++) {
        for (uint32_t x = 0; x < 32; x++) {
            // Texel (0, 0) of the copy is frame pixel 20 * 320 + 10 = 6410.
            const auto expected = rgba8Of(rdram.pixel((20 + y) * Width + 10 + x));
            wrong += std::memcmp(pixels.data() + 4 * (y * 32 + x), expected.data(), 4) != 0;
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(takeValidationLog(), "");
}

}  // namespace
}  // namespace gpu_test
