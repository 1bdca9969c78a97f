// The shader library on the machine's Vulkan device: every entry creates
// cleanly, reconfiguring keeps or replaces the multisampled entries, and the
// passes the game's frames use produce the pixels and words a CPU model gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "gpu_fixture.hpp"
#include "shaders/descriptor_sets.hpp"
#include "shaders/shader_library.hpp"
#include "support/renderer_shaders.hpp"

namespace {

using namespace Vidra;
using gpu_test::GpuTest;

// CPU models of the console's pixel words.
float depthToFloat(uint16_t z) {
    // The word holds a 3-bit exponent at the top, an 11-bit mantissa below it, and two low bits
    // that this model drops. Words that differ only in those two bits therefore give the same
    // depth.
    const uint32_t e = (z >> 13) & 7, m = (z >> 2) & 0x7FF;
    // Each exponent starts at 0x40000 - (0x40000 >> e), and the mantissa step halves as e grows
    // until it reaches 1 at e = 6. The subtraction may wrap below zero, but unsigned arithmetic is
    // modulo 2^32, so adding 0x40000 restores the value. For 0x8000, e = 4 and m = 0 give 0x3C000,
    // about 0.9375; 0xFFFC gives 0x3FFFF, exactly 1.0 after the division.
    const uint32_t value = (m << std::max(6 - int(e), 0)) - (0x40000u >> e) + 0x40000u;
    return float(value) / 262143.0f;
}

std::array<uint8_t, 4> rgba16ToRgba8(uint16_t c) {
    // Repeating the top three bits in the low ones maps 0 to 0 and 31 to 255, so full intensity
    // stays full. A plain shift would end at 248. For example 16 becomes 128 | 4 = 132, and 132 >>
    // 3 gives 16 again, so rgba8ToRgba16 without dither undoes the widening.
    auto widen = [](uint32_t v) { return uint8_t((v << 3) | (v >> 2)); };
    return {widen(c >> 11), widen((c >> 6) & 31), widen((c >> 1) & 31), uint8_t((c & 1) ? 255 : 0)};
}

uint16_t rgba8ToRgba16(const uint8_t* c, uint32_t dither = 0) {
    // The dither is added before the low three bits are cut, and the sum stops at 255. Without
    // that limit 250 + 7 = 257 would narrow to 32, which needs a sixth bit and would spill into
    // the neighbouring field of the packed word.
    auto narrow = [dither](uint8_t v) { return uint32_t(std::min(uint32_t(v) + dither, 255u) >> 3); };
    // Alpha takes no dither. It becomes one bit with its threshold at 128, so 200 gives 1 and 10
    // gives 0.
    return uint16_t((narrow(c[0]) << 11) | (narrow(c[1]) << 6) | (narrow(c[2]) << 1) | (c[3] >= 128 ? 1 : 0));
}

RenderMultisampling samples(uint32_t count) {
    // Only the sample count is set, and the other members keep their defaults. The four-sample
    // configurations in these tests therefore carry no sample positions of their own.
    RenderMultisampling ms;
    ms.sampleCount = count;
    return ms;
}

// Entry numbers, counted from 1, whose pipeline and layout a library set up at one sample is
// expected to leave null. A change to the numbering of the library's entries must be carried over
// here.
bool multisampledOnly(uint32_t entry) { return entry == 29 || entry == 30 || entry == 33; }

class ShaderLibraryGpuTest : public GpuTest {
protected:
    void TearDown() override {
        // The library's pipelines, layouts and samplers were created from the fixture's device, so
        // they are released before the base class takes down what it owns.
        library.reset();
        GpuTest::TearDown();
    }
    ShaderLibrary& makeLibrary(bool highPrecisionColor, const RenderMultisampling& ms) {
        // Assigning the new library destroys the previous one, so a reference or raw pointer taken
        // from an earlier call dangles from here on. Tests that loop over configurations fetch the
        // reference again in each pass and build their descriptor sets from it.
        library = std::make_unique<ShaderLibrary>(highPrecisionColor, false);
        test_support::setupRendererShaders(*library, renderInterface.get(), device.get(), ms);
        return *library;
    }
    // A texture filled with `bytes` (rows of width x texel size), left in shader-read layout.
    std::unique_ptr<RenderTexture> filledTexture(uint32_t width, uint32_t height, RenderFormat format,
                                                 const void* bytes, uint32_t texelSize,
                                                 RenderTextureFlags flags = RenderTextureFlag::NONE) {
        auto texture = makeTexture(width, height, format, flags);
        // Rows are packed with no padding between them, which is why the footprint below gives its
        // row width as the texture width. The staging buffer dies when this function returns, so
        // the method relies on run having finished the copy by then.
        auto staging = upload(bytes, size_t(width) * height * texelSize, RenderBufferFlag::NONE);
        run([&](RenderCommandList& commands) {
            // The copy needs the texture in the copy-destination layout. Its earlier contents do
            // not matter, because the region covers the whole texture.
            const RenderTextureBarrier toCopy(texture.get(), RenderTextureLayout::COPY_DEST);
            commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
            commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                                       RenderTextureCopyLocation::PlacedFootprint(staging.get(), format, width, height,
                                                                                  1, width),
                                       0, 0, 0, nullptr);
            const RenderTextureBarrier toRead(texture.get(), RenderTextureLayout::SHADER_READ);
            // Both stages are named because the texture may be sampled by a draw, as in the copy
            // and video interface tests, or by a dispatch, as in the readback and reinterpretation
            // tests.
            commands.barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
        });
        return texture;
    }
    // A default-heap buffer holding `bytes`, in the read state.
    std::unique_ptr<RenderBuffer> deviceBuffer(const void* bytes, size_t size, RenderBufferFlags flags) {
        auto buffer = makeBuffer(size, RenderHeapType::DEFAULT, flags);
        auto staging = upload(bytes, size, RenderBufferFlag::NONE);
        run([&](RenderCommandList& commands) {
            // The buffer goes to the write state for the copy and to the read state afterwards,
            // ready for a compute shader to read. A test that lets a shader write the buffer has
            // to record its own write barrier first, as the readback tests do for their output.
            const RenderBufferBarrier toWrite(buffer.get(), RenderBufferAccess::WRITE);
            commands.barriers(RenderBarrierStage::COPY, &toWrite, 1, nullptr, 0);
            commands.copyBuffer(buffer.get(), staging.get());
            const RenderBufferBarrier toRead(buffer.get(), RenderBufferAccess::READ);
            commands.barriers(RenderBarrierStage::COMPUTE, &toRead, 1, nullptr, 0);
        });
        return buffer;
    }
    std::vector<uint8_t> readDeviceBuffer(RenderBuffer* buffer, size_t size) {
        auto readback = makeBuffer(size, RenderHeapType::READBACK);
        run([&](RenderCommandList& commands) {
            // This barrier makes the writes of earlier dispatches visible to the copy. The copy
            // call takes no length, so callers pass the full size of the buffer, which makes the
            // readback buffer exactly as large as its source.
            const RenderBufferBarrier toRead(buffer, RenderBufferAccess::READ);
            commands.barriers(RenderBarrierStage::COPY, &toRead, 1, nullptr, 0);
            commands.copyBuffer(readback.get(), buffer);
        });
        return readBuffer(readback.get(), size);
    }
    std::unique_ptr<RenderFramebuffer> framebufferOf(RenderTexture* color, RenderTexture* depth = nullptr) {
        // One colour attachment is always bound, even when only depth matters. That is why the
        // depth tests create a dummy colour texture of the same size and move it to the
        // colour-write layout along with the depth texture.
        const RenderTexture* attachments[] = {color};
        return device->createFramebuffer({attachments, 1, depth, false});
    }
    // One full-screen draw of a library graphics entry over (0, 0, width, height).
    template <typename Constants>
    void drawEntry(RenderCommandList& commands, const LibraryPipeline& entry, RenderFramebuffer* framebuffer,
                   RenderDescriptorSetBase& set, uint32_t width, uint32_t height, const Constants* constants) {
        // The attachments must already be in their write layouts and the inputs in shader-read
        // layout, because no barrier is recorded here. Callers put the transitions just before the
        // call, in the same command list.
        commands.setFramebuffer(framebuffer);
        setArea(commands, 0, 0, int32_t(width), int32_t(height));
        commands.setPipeline(entry.pipeline.get());
        commands.setGraphicsPipelineLayout(entry.pipelineLayout.get());
        commands.setGraphicsDescriptorSet(set.get(), 0);
        if (constants != nullptr) commands.setGraphicsPushConstants(0, constants);
        // No vertex or index buffer is bound, so the vertex shader has only the vertex number to
        // work from. One triangle that reaches past the viewport covers the whole area, with no
        // diagonal seam such as two triangles would have.
        commands.drawInstanced(3, 1, 0, 0);
    }
    // The palette as the texture cache holds it: the whole of TMEM, where a
    // palette load leaves each 16-bit entry k, high byte first, four times in
    // the word at 2048 + 8 k. Entry k is 0x0843 x k: all 256 differ, and no
    // entry's bytes sit where another entry's would.
    static uint16_t paletteEntry(uint32_t k) { return uint16_t(k * 0x0843u); }
    std::unique_ptr<RenderTexture> tmemPalette() {
        constexpr uint32_t TMEMBytes = 4096;
        // The 256 entries of 8 bytes fill exactly the upper 2048 bytes, so this filler survives
        // only in the lower half. A lookup that forgets the palette's start offset reads 0xEE
        // bytes and not a plausible zero.
        std::vector<uint8_t> palette(TMEMBytes, 0xEE);
        for (uint32_t k = 0; k < 256; ++k) {
            for (uint32_t copy = 0; copy < 4; ++copy) {
                // For k = 3 the entry is 0x18C9, so bytes 2072 to 2079 hold 0x18, 0xC9 four times
                // over. The high byte comes first whatever the byte order of the host, since each
                // byte is stored on its own.
                palette[2048 + k * 8 + copy * 2] = uint8_t(paletteEntry(k) >> 8);
                palette[2048 + k * 8 + copy * 2 + 1] = uint8_t(paletteEntry(k));
            }
        }
        // The palette is a one-dimensional texture with one byte per texel, so a texel's position
        // is its TMEM byte address. The tlutStart constants used later are addresses of this kind.
        RenderTextureDesc paletteDesc;
        paletteDesc.dimension = RenderTextureDimension::TEXTURE_1D;
        paletteDesc.width = TMEMBytes;
        paletteDesc.height = 1;
        paletteDesc.format = RenderFormat::R8_UINT;
        auto tlut = device->createTexture(paletteDesc);
        auto paletteBytes = upload(palette.data(), palette.size(), RenderBufferFlag::NONE);
        run([&](RenderCommandList& commands) {
            const RenderTextureBarrier toCopy(tlut.get(), RenderTextureLayout::COPY_DEST);
            commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
            commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(tlut.get()),
                                       RenderTextureCopyLocation::PlacedFootprint(paletteBytes.get(),
                                                                                  RenderFormat::R8_UINT, TMEMBytes, 1,
                                                                                  1, TMEMBytes),
                                       0, 0, 0, nullptr);
            const RenderTextureBarrier toRead(tlut.get(), RenderTextureLayout::SHADER_READ);
            // Only compute is named as the consuming stage, because the reinterpretation dispatch
            // is the one user of this texture.
            commands.barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
        });
        return tlut;
    }
    // One reinterpretation of `source` into `destination` (width x height) with `constants`.
    void dispatchReinterpret(ShaderLibrary& lib, RenderTexture* source, RenderTexture* tlut,
                             RenderTexture* destination, uint32_t width, uint32_t height, const uint32_t* constants) {
        // Source and palette must already be in shader-read layout, as filledTexture and
        // tmemPalette leave them; only the destination is moved here. The constants pointer must
        // lead to the 15 words that both callers fill.
        FramebufferReinterpretDescriptorSet set(device.get());
        set.get()->setTexture(set.gInputColor, source, RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gInputTLUT, tlut, RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gOutput, destination, RenderTextureLayout::GENERAL);
        run([&](RenderCommandList& commands) {
            // Writing to a storage image needs the general layout. The destination is then
            // overwritten texel by texel, so it may be newly created.
            const RenderTextureBarrier general(destination, RenderTextureLayout::GENERAL);
            commands.barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &general, 1);
            commands.setPipeline(lib.reinterpret.pipeline.get());
            commands.setComputePipelineLayout(lib.reinterpret.pipelineLayout.get());
            commands.setComputeDescriptorSet(set.get(), 0);
            commands.setComputePushConstants(0, constants);
            // The group counts are rounded up for groups of 8 x 8 texels. A destination 12 wide
            // needs two groups across, and one only 4 wide or 1 high would get zero groups, and so
            // no output, if the division rounded down.
            commands.dispatch((width + 7) / 8, (height + 7) / 8, 1);
        });
    }
    static void setArea(RenderCommandList& commands, int32_t x, int32_t y, int32_t width, int32_t height) {
        // Viewport and scissor cover the same rectangle, so the oversized triangle is cut exactly
        // at the edge of the area. The depth range is the full 0 to 1, which leaves written depths
        // unscaled.
        const RenderViewport viewport{float(x), float(y), float(width), float(height), 0.0f, 1.0f};
        const RenderRect scissor{x, y, x + width, y + height};
        commands.setViewports(&viewport, 1);
        commands.setScissors(&scissor, 1);
    }
    // Holds the library of the current configuration. It is empty until a test calls makeLibrary,
    // and TearDown empties it again before the device goes away.
    std::unique_ptr<ShaderLibrary> library;
};

// Builds a new library for each sample count and walks its numbered entries. Because each library
// starts empty, the multisampled-only entries are expected to be null at one sample; a library
// first set up at four samples and then reconfigured behaves differently, as the next test shows.
TEST_F(ShaderLibraryGpuTest, EveryEntryCreatesAtOneSampleAndAtFourWithoutPositions) {
    for (const RenderMultisampling& ms : {samples(1), samples(4)}) {
        ShaderLibrary& lib = makeLibrary(false, ms);
        // Entries are numbered from 1 up to and including EntryCount, so starting at 0 or stopping
        // one short would ask for the wrong set.
        for (uint32_t n = 1; n <= ShaderLibrary::EntryCount; ++n) {
            const LibraryPipeline* e = lib.entry(n);
            if (ms.sampleCount == 1 && multisampledOnly(n)) {
                // Pipeline and layout must be absent together. A layout without its pipeline would
                // mean that the entry was half created.
                EXPECT_EQ(e->pipeline, nullptr) << "entry " << n;
                EXPECT_EQ(e->pipelineLayout, nullptr) << "entry " << n;
                continue;
            }
            EXPECT_NE(e->pipeline, nullptr) << ms.sampleCount << " samples, entry " << n;
            EXPECT_NE(e->pipelineLayout, nullptr) << ms.sampleCount << " samples, entry " << n;
        }
        for (uint32_t i = 0; i < SamplerSet::Count; ++i) {
            EXPECT_NE(lib.linearSamplers.at(i), nullptr);
            EXPECT_NE(lib.nearestSamplers.at(i), nullptr);
        }
        // Creation can return objects and still draw complaints from the validation layer, so the
        // log has to be empty as well. The check sits inside the loop so that a failure names the
        // sample count.
        EXPECT_EQ(gpu_test::takeValidationLog(), "") << ms.sampleCount << " samples";
    }
}

TEST_F(ShaderLibraryGpuTest, ReconfiguringKeepsOrReplacesTheMultisampledEntries) {
    ShaderLibrary& lib = makeLibrary(false, samples(4));
    // These plain pointers serve as identities: each is compared with what the library holds after
    // the second setup, and none of them is dereferenced.
    const RenderPipeline* fourSample[3] = {lib.colorToDepthMS.pipeline.get(), lib.depthToColorMS.pipeline.get(),
                                           lib.textureCopyMS.pipeline.get()};
    const RenderPipeline* common = lib.textureCopy.pipeline.get();
    const RenderPipeline* changeDraw = lib.changeDrawColor.pipeline.get();

    // Going from four samples to one must leave the multisampled-only entries as they were and not
    // clear them. The entries that exist at both counts but depend on the count, such as
    // changeDrawColor, are rebuilt, and those common to all counts, such as textureCopy, stay the
    // same objects.
    lib.setupMultisamplingShaders(renderInterface.get(), device.get(), samples(1));
    EXPECT_EQ(lib.colorToDepthMS.pipeline.get(), fourSample[0]);
    EXPECT_EQ(lib.depthToColorMS.pipeline.get(), fourSample[1]);
    EXPECT_EQ(lib.textureCopyMS.pipeline.get(), fourSample[2]);
    EXPECT_NE(lib.changeDrawColor.pipeline.get(), changeDraw);
    EXPECT_EQ(lib.textureCopy.pipeline.get(), common);

    // The kept 4-sample resolve still draws a 4-sample texture into one sample.
    auto source = makeTexture(4, 4, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET, 4);
    auto target = makeTexture(4, 4, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    const RenderTexture* sourceAttachments[] = {source.get()};
    const RenderTexture* targetAttachments[] = {target.get()};
    auto sourceFramebuffer = device->createFramebuffer({sourceAttachments, 1, nullptr, false});
    auto targetFramebuffer = device->createFramebuffer({targetAttachments, 1, nullptr, false});
    TextureCopyDescriptorSet set(device.get());
    // The set names the layout the texture will have when the draw reads it. At this point the
    // texture is not in that layout yet; the second barrier below brings it there.
    set.get()->setTexture(set.gInput, source.get(), RenderTextureLayout::SHADER_READ);
    run([&](RenderCommandList& commands) {
        const RenderTextureBarrier write(source.get(), RenderTextureLayout::COLOR_WRITE);
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &write, 1);
        commands.setFramebuffer(sourceFramebuffer.get());
        // Clearing gives all four samples of a pixel the same green, so the expected result is
        // plain green whether the shader averages the samples or picks one of them.
        commands.clearColor(0, {0.0f, 1.0f, 0.0f, 1.0f}, nullptr, 0);
        // The source must leave the colour-write layout after the clear and before the draw
        // samples it, and the target must enter that layout before it is bound. One barrier call
        // does both between the two uses.
        const RenderTextureBarrier barriers[] = {{source.get(), RenderTextureLayout::SHADER_READ},
                                                 {target.get(), RenderTextureLayout::COLOR_WRITE}};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 2);
        commands.setFramebuffer(targetFramebuffer.get());
        setArea(commands, 0, 0, 4, 4);
        commands.setPipeline(lib.textureCopyMS.pipeline.get());
        commands.setGraphicsPipelineLayout(lib.textureCopyMS.pipelineLayout.get());
        commands.setGraphicsDescriptorSet(set.get(), 0);
        // The first two values are the origin of the source rectangle and the last two its size,
        // the same order as in the rectangle test below.
        const float constants[4] = {0.0f, 0.0f, 4.0f, 4.0f};
        commands.setGraphicsPushConstants(0, constants);
        commands.drawInstanced(3, 1, 0, 0);
    });
    const std::vector<uint8_t> pixels = readTexture(target.get(), 4, 4, RenderFormat::R8G8B8A8_UNORM);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_EQ(pixels[i + 0], 0);
        EXPECT_EQ(pixels[i + 1], 255);
        EXPECT_EQ(pixels[i + 3], 255);
    }
}


TEST_F(ShaderLibraryGpuTest, TextureCopyDrawsTheRectangleItsConstantsName) {
    constexpr uint32_t S = 8, W = 4, H = 3;
    std::vector<uint8_t> source(S * S * 4);
    // With i below 64, each channel takes a different value in each texel: 4i and 255 - i do not
    // wrap, 7i wraps but 7 is odd, and i | 0x80 only adds a bit that i never has. A texel fetched
    // from the wrong place therefore shows up in every channel.
    for (uint32_t i = 0; i < S * S; ++i) {
        source[i * 4 + 0] = uint8_t(i * 4);
        source[i * 4 + 1] = uint8_t(255 - i);
        source[i * 4 + 2] = uint8_t(i * 7);
        source[i * 4 + 3] = uint8_t(i | 0x80);
    }
    for (const bool highPrecision : {false, true}) {
        SCOPED_TRACE(highPrecision);
        ShaderLibrary& lib = makeLibrary(highPrecision, samples(1));
        // The target uses the library's own colour format, because the pipeline was built for it.
        // High precision switches that format to 16 bits per channel, which is why the comparison
        // below reads 8 bytes per pixel in that case.
        const RenderFormat format = lib.colorFormat();
        auto input = filledTexture(S, S, RenderFormat::R8G8B8A8_UNORM, source.data(), 4);
        auto target = makeTexture(W, H, format, RenderTextureFlag::RENDER_TARGET);
        auto framebuffer = framebufferOf(target.get());
        TextureCopyDescriptorSet set(device.get());
        set.get()->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
        // The rectangle starts at column 2 and row 3 and is as large as the target, so it ends at
        // column 5 and row 5, well inside the 8 x 8 source. Unequal offsets and sizes reveal an
        // exchange of x and y.
        const float constants[4] = {2.0f, 3.0f, float(W), float(H)};
        run([&](RenderCommandList& commands) {
            const RenderTextureBarrier write(target.get(), RenderTextureLayout::COLOR_WRITE);
            commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &write, 1);
            drawEntry(commands, lib.textureCopy, framebuffer.get(), set, W, H, constants);
        });
        const std::vector<uint8_t> pixels = readTexture(target.get(), W, H, format);
        for (uint32_t y = 0; y < H; ++y) {
            for (uint32_t x = 0; x < W; ++x) {
                // Target pixel (0, 0) comes from texel 3 x 8 + 2 = 26, whose channels are 104,
                // 229, 182 and 154.
                const uint8_t* expected = &source[((y + 3) * S + x + 2) * 4];
                for (uint32_t c = 0; c < 4; ++c) {
                    // Sixteen-bit channels are put together from their low and high byte.
                    const uint32_t value = highPrecision ? uint32_t(pixels[(y * W + x) * 8 + c * 2]) |
                                                               uint32_t(pixels[(y * W + x) * 8 + c * 2 + 1]) << 8
                                                         : pixels[(y * W + x) * 4 + c];
                    // Widening an 8-bit normalized value to 16 bits multiplies it by 65535 / 255 =
                    // 257, so 104 is expected as 26728. The factor is a whole number, which is why
                    // an exact comparison holds.
                    ASSERT_EQ(value, highPrecision ? expected[c] * 257u : expected[c]) << x << "," << y << " " << c;
                }
            }
        }
        library.reset();
    }
}

// Sends each word through the colour form, into a depth target and back to colour in one command
// list. The intermediate depth is checked against depthToFloat and the final colour against the
// starting colour, so two conversions that are wrong in matching ways still fail.
TEST_F(ShaderLibraryGpuTest, ColourAndDepthCopiesConvertThroughTheConsolesDepthWords) {
    constexpr uint32_t W = 4, H = 2;
    // Depth words with their dz bits clear, so that they survive the round trip.
    const uint16_t words[W * H] = {0x0000, 0x1234 & 0xFFFC, 0x5678 & 0xFFFC, 0x8000, 0xA5A4, 0xC000, 0xE004, 0xFFFC};
    std::vector<uint8_t> colours(W * H * 4);
    for (uint32_t i = 0; i < W * H; ++i) {
        // The word is stored as the colour it would have as a 16-bit pixel. For example 0x8000 has
        // red 16 and becomes (132, 0, 0, 0); the shader has to narrow it to 0x8000 again before it
        // can read it as a depth.
        const std::array<uint8_t, 4> c = rgba16ToRgba8(words[i]);
        std::copy(c.begin(), c.end(), colours.begin() + i * 4);
    }
    ShaderLibrary& lib = makeLibrary(false, samples(1));
    auto colourInput = filledTexture(W, H, RenderFormat::R8G8B8A8_UNORM, colours.data(), 4);
    auto depth = makeTexture(W, H, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
    auto dummy = makeTexture(W, H, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto colourOutput = makeTexture(W, H, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto depthFramebuffer = framebufferOf(dummy.get(), depth.get());
    auto colourFramebuffer = framebufferOf(colourOutput.get());
    TextureCopyDescriptorSet fromColour(device.get());
    TextureCopyDescriptorSet fromDepth(device.get());
    fromColour.get()->setTexture(fromColour.gInput, colourInput.get(), RenderTextureLayout::SHADER_READ);
    fromDepth.get()->setTexture(fromDepth.gInput, depth.get(), RenderTextureLayout::SHADER_READ);
    // Zero goes with the library made above without high-precision colour, whose targets have 8
    // bits per channel.
    const uint32_t usesHDR = 0;
    run([&](RenderCommandList& commands) {
        const RenderTextureBarrier toDepth[] = {{depth.get(), RenderTextureLayout::DEPTH_WRITE},
                                                {dummy.get(), RenderTextureLayout::COLOR_WRITE}};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toDepth, 2);
        commands.setFramebuffer(depthFramebuffer.get());
        // None of the words decodes to 0.5, so a pixel the draw misses cannot pass. The words also
        // lie on both sides of 0.5, so a pipeline that still compared against the old depth, in
        // either direction, would lose some of them.
        commands.clearDepth(true, 0.5f);
        drawEntry(commands, lib.colorToDepth, depthFramebuffer.get(), fromColour, W, H, &usesHDR);
        // The second draw samples the depth the first one wrote, so the depth texture must change
        // from attachment to shader input between them.
        const RenderTextureBarrier toColour[] = {{depth.get(), RenderTextureLayout::SHADER_READ},
                                                 {colourOutput.get(), RenderTextureLayout::COLOR_WRITE}};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toColour, 2);
        drawEntry(commands, lib.depthToColor, colourFramebuffer.get(), fromDepth, W, H, &usesHDR);
    });
    const std::vector<uint8_t> depthBytes = readTexture(depth.get(), W, H, RenderFormat::D32_FLOAT);
    const std::vector<uint8_t> roundTrip = readTexture(colourOutput.get(), W, H, RenderFormat::R8G8B8A8_UNORM);
    for (uint32_t i = 0; i < W * H; ++i) {
        float d;
        std::memcpy(&d, &depthBytes[i * 4], 4);
        // The comparison allows a few units in the last place, since CPU and GPU may round the
        // division by 262143 differently.
        EXPECT_FLOAT_EQ(d, depthToFloat(words[i])) << "word " << std::hex << words[i];
        for (uint32_t c = 0; c < 4; ++c) {
            EXPECT_EQ(roundTrip[i * 4 + c], colours[i * 4 + c]) << "word " << std::hex << words[i] << " channel " << c;
        }
    }
}

TEST_F(ShaderLibraryGpuTest, VideoInterfaceStretchesTheFramebufferIntoTheSwapChainFormat) {
    // T is the width and height of the texture, V those of the visible part and O those of the
    // output. The visible part is smaller than the texture, so a shader that stretched the whole
    // texture would show the wrong texels.
    constexpr uint32_t T = 4, V = 2, O = 8;
    std::vector<uint8_t> source(T * T * 4);
    for (uint32_t i = 0; i < T * T; ++i) {
        source[i * 4 + 0] = uint8_t(40 + i * 10);
        source[i * 4 + 1] = uint8_t(200 - i * 5);
        source[i * 4 + 2] = uint8_t(i * 3);
        source[i * 4 + 3] = 17;
    }
    auto input = filledTexture(T, T, RenderFormat::R8G8B8A8_UNORM, source.data(), 4);
    auto target = makeTexture(O, O, RenderFormat::B8G8R8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto framebuffer = framebufferOf(target.get());
    // High-precision colour changes the library's targets, not the swap chain's.
    for (const auto& [highPrecision, gamma] : {std::pair{false, 1.0f}, std::pair{true, 0.45454544f}}) {
        SCOPED_TRACE(testing::Message() << "highPrecisionColor " << highPrecision << ", gamma " << gamma);
        ShaderLibrary& lib = makeLibrary(highPrecision, samples(1));
        // The set is built around a sampler owned by the current library, so it has to be created
        // again after each makeLibrary call and cannot be shared between the two passes.
        VIDescriptorSet set(lib.nearestSamplers.borderBorder.get(), device.get());
        set.get()->setTexture(set.gInput, input.get(), RenderTextureLayout::SHADER_READ);
        // The framebuffer is the top-left 2 x 2 of the texture, shown over 8 x 8 pixels.
        const float constants[5] = {float(V), float(V), float(T), float(T), gamma};
        run([&](RenderCommandList& commands) {
            const RenderTextureBarrier write(target.get(), RenderTextureLayout::COLOR_WRITE);
            commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &write, 1);
            drawEntry(commands, lib.videoInterfaceNearest, framebuffer.get(), set, O, O, constants);
        });
        const std::vector<uint8_t> pixels = readTexture(target.get(), O, O, RenderFormat::B8G8R8A8_UNORM);
        for (uint32_t y = 0; y < O; ++y) {
            for (uint32_t x = 0; x < O; ++x) {
                // Multiplying before dividing keeps the integer result right: the factor V / O on
                // its own would be zero. Each visible texel covers a 4 x 4 block, so output pixel
                // (5, 2) takes column 10 / 8 = 1 and row 4 / 8 = 0, which is texel 1.
                const uint8_t* texel = &source[((y * V / O) * T + x * V / O) * 4];
                const uint8_t* bgra = &pixels[(y * O + x) * 4];
                for (uint32_t c = 0; c < 3; ++c) {
                    // The curve applies to the normalized value. Texel 1 has red 50, which stays
                    // 50 at gamma 1 and becomes about 121.6 at the second gamma. The tolerance of
                    // one step covers the rounding to 8 bits.
                    const float expected = std::pow(texel[c] / 255.0f, gamma) * 255.0f;
                    // The target stores blue first, so channel c of the source sits at byte 2 - c.
                    EXPECT_NEAR(bgra[2 - c], expected, 1.0f) << x << "," << y << " channel " << c;
                }
                // The source alpha is 17 throughout, so a result of 255 shows that the shader
                // writes an opaque pixel and does not pass the alpha on.
                EXPECT_EQ(bgra[3], 255) << x << "," << y;
            }
        }
    }
}

TEST_F(ShaderLibraryGpuTest, ReadbackWritesTheTargetsRowsAsConsoleWords) {
    constexpr uint32_t W = 4, H = 4;
    std::vector<uint8_t> colours(W * H * 4);
    for (uint32_t i = 0; i < W * H; ++i) {
        colours[i * 4 + 0] = uint8_t(i * 16 + 3);
        colours[i * 4 + 1] = uint8_t(250 - i * 9);
        colours[i * 4 + 2] = uint8_t(i * 11 + 6);
        // Odd pixels lie above the alpha threshold of 128 and even ones below it, so both values
        // of the alpha bit appear in the 16-bit words.
        colours[i * 4 + 3] = uint8_t(i % 2 ? 200 : 10);
    }
    ShaderLibrary& lib = makeLibrary(false, samples(1));
    auto target = filledTexture(W, H, RenderFormat::R8G8B8A8_UNORM, colours.data(), 4);
    FramebufferReadbackInputDescriptorSet input(device.get());
    input.get()->setTexture(input.gInput, target.get(), RenderTextureLayout::SHADER_READ);

    struct Case {
        uint32_t siz, rowStart, rowEnd, dither;
    };
    const uint32_t magicSquare[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
    // The first case covers the full height with no dither expected, the second writes only rows 1
    // and 2 with the dither pattern, and the third writes 32-bit pixels to the last two rows. Row
    // ends are exclusive.
    for (const Case& c : {Case{2, 0, H, 3}, Case{2, 1, 3, 0}, Case{3, 2, H, 3}}) {
        SCOPED_TRACE(testing::Message() << "siz " << c.siz << " rows " << c.rowStart << "-" << c.rowEnd);
        const uint32_t bytesPerPixel = c.siz == 2 ? 2 : 4;
        const size_t size = W * H * bytesPerPixel;
        // Rows outside the requested range must still hold this pattern after the dispatch, which
        // shows that a partial readback leaves its neighbours alone.
        const std::vector<uint8_t> fill(size, 0xCD);
        auto output = deviceBuffer(fill.data(), size,
                                   RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED | RenderBufferFlag::UNORDERED_ACCESS);
        // The format of the view decides how wide a store through it is, so it has to follow siz:
        // 16 bits per element for 2, and 32 bits for 3.
        auto view = output->createBufferFormattedView(c.siz == 2 ? RenderFormat::R16_UINT : RenderFormat::R32_UINT);
        FramebufferReadbackOutputDescriptorSet outputSet(device.get());
        outputSet.get()->setBuffer(outputSet.gOutput, output.get(), size, nullptr, view.get());
        // The fourth word is a number of rows and not the end row, so rows 1 to 3 are passed as
        // start 1 and count 2.
        const uint32_t constants[9] = {0, c.rowStart, W, c.rowEnd - c.rowStart, 0, c.siz, c.dither, 0, 0};
        run([&](RenderCommandList& commands) {
            const RenderBufferBarrier write(output.get(), RenderBufferAccess::WRITE);
            commands.barriers(RenderBarrierStage::COMPUTE, &write, 1, nullptr, 0);
            commands.setPipeline(lib.readbackColor.pipeline.get());
            commands.setComputePipelineLayout(lib.readbackColor.pipelineLayout.get());
            commands.setComputePushConstants(0, constants);
            // The output set binds at index 0 and the input set at index 1. The depth readback
            // further down uses the same arrangement with its own pipeline.
            commands.setComputeDescriptorSet(outputSet.get(), 0);
            commands.setComputeDescriptorSet(input.get(), 1);
            commands.dispatch(1, 1, 1);
        });
        const std::vector<uint8_t> bytes = readDeviceBuffer(output.get(), size);
        for (uint32_t y = 0; y < H; ++y) {
            for (uint32_t x = 0; x < W; ++x) {
                // A row is found at its own index y and not relative to rowStart, so a partial
                // readback is expected to put each row where a full one would.
                const uint8_t* word = &bytes[(y * W + x) * bytesPerPixel];
                const uint8_t* colour = &colours[(y * W + x) * 4];
                if (y < c.rowStart || y >= c.rowEnd) {
                    for (uint32_t b = 0; b < bytesPerPixel; ++b) EXPECT_EQ(word[b], 0xCD) << x << "," << y;
                    continue;
                }
                if (c.siz == 3) {
                    // A 32-bit pixel is the four 8-bit channels in the order red, green, blue,
                    // alpha, with nothing rounded and no dither.
                    for (uint32_t b = 0; b < 4; ++b) EXPECT_EQ(word[b], colour[b]) << x << "," << y << " byte " << b;
                    continue;
                }
                // A dither value of 0 selects the 4 x 4 pattern, indexed by the pixel's position;
                // the 3 in the first case expects plain truncation. Pixel (2, 1) holds 99, 196, 72
                // and 10 and gets 5 added: red rises from 12 to 13 and green from 24 to 25, so the
                // word is 0x6E52 and not 0x6612.
                const uint32_t dither = c.dither == 0 ? magicSquare[(y & 3) * 4 + (x & 3)] : 0;
                const uint16_t expected = rgba8ToRgba16(colour, dither);
                // The words lie in memory with the high byte first, so they are put together by
                // hand and not copied into a host integer.
                EXPECT_EQ((word[0] << 8) | word[1], expected) << x << "," << y;
            }
        }
    }
}

// Runs the converting pass in its comparing and non-comparing variants, for colour (fmt 0) and for
// depth (fmt 5). Both input buffers stay the same across the four passes; the output textures are
// new each time, and the counter is shared and reset on the GPU.
TEST_F(ShaderLibraryGpuTest, RdramChangeConvertsAndMarksTheChangedPixels) {
    constexpr uint32_t W = 4, H = 2;
    // Console-order bytes of 16-bit pixels, as the upload leaves them.
    const uint16_t current[W * H] = {0xF801, 0x07C1, 0x003F, 0xFFFF, 0x0001, 0x8421, 0x1234, 0xFFFC};
    uint16_t next[W * H];
    std::copy(std::begin(current), std::end(current), next);
    // This differs from the current word only in the lowest bit. As a depth both words decode to
    // the same value, yet the pixel must be marked, so the comparison has to work on the words and
    // not on the converted values.
    next[2] = 0x003E;
    next[5] = 0xA5A5;
    auto bigEndian = [](const uint16_t* words) {
        std::vector<uint8_t> bytes(W * H * 2);
        for (uint32_t i = 0; i < W * H; ++i) {
            bytes[i * 2] = uint8_t(words[i] >> 8);
            bytes[i * 2 + 1] = uint8_t(words[i]);
        }
        return bytes;
    };
    ShaderLibrary& lib = makeLibrary(false, samples(1));
    const RenderBufferFlags formatted = RenderBufferFlag::FORMATTED | RenderBufferFlag::STORAGE;
    const std::vector<uint8_t> nextBytes = bigEndian(next), currentBytes = bigEndian(current);
    auto newInput = deviceBuffer(nextBytes.data(), nextBytes.size(), formatted);
    auto curInput = deviceBuffer(currentBytes.data(), currentBytes.size(), formatted);
    auto newView = newInput->createBufferFormattedView(RenderFormat::R16_UINT);
    auto curView = curInput->createBufferFormattedView(RenderFormat::R16_UINT);
    const uint32_t zero = 0;
    // One counter serves all four passes and keeps its value between them, so each command list
    // must clear it before counting.
    auto counter = deviceBuffer(&zero, 4, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);

    for (const uint32_t fmt : {0u, 5u}) {
        for (const bool compare : {true, false}) {
            SCOPED_TRACE(testing::Message() << "fmt " << fmt << (compare ? " compared" : " not compared"));
            // The format follows the kind of value the pass produces: one float for depth, four
            // normalized bytes for colour.
            const RenderFormat valueFormat = fmt == 5 ? RenderFormat::R32_FLOAT : RenderFormat::R8G8B8A8_UNORM;
            const RenderTextureFlags storage = RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS;
            auto value = makeTexture(W, H, valueFormat, storage);
            auto mask = makeTexture(W, H, RenderFormat::R8_UINT, storage);
            FramebufferUploadDescriptorSet uploadSet(device.get());
            const RenderBufferStructuredView counterView{4, 0};
            uploadSet.get()->setBuffer(uploadSet.gNewInput, newInput.get(), nextBytes.size(), nullptr, newView.get());
            uploadSet.get()->setBuffer(uploadSet.gCurInput, curInput.get(), currentBytes.size(), nullptr, curView.get());
            uploadSet.get()->setBuffer(uploadSet.gOutputCount, counter.get(), 4, &counterView, nullptr);
            FramebufferChangeWriteDescriptorSet changeSet(device.get());
            // Both value outputs are bound to one texture, so whichever of them the shader writes
            // for this fmt lands where the test reads it back.
            changeSet.get()->setTexture(changeSet.gOutputChangeColor, value.get(), RenderTextureLayout::GENERAL);
            changeSet.get()->setTexture(changeSet.gOutputChangeDepth, value.get(), RenderTextureLayout::GENERAL);
            changeSet.get()->setTexture(changeSet.gOutputChangeBoolean, mask.get(), RenderTextureLayout::GENERAL);
            FramebufferUploadCountDescriptorSet countSet(device.get());
            countSet.get()->setBuffer(countSet.gOutputCount, counter.get(), 4, &counterView, nullptr);
            const LibraryPipeline& entry = compare ? lib.rdramChangeCompare : lib.rdramChange;
            const uint32_t constants[9] = {0, 0, W, H, fmt, 2, 0, 0, 0};
            run([&](RenderCommandList& commands) {
                const RenderBufferBarrier write(counter.get(), RenderBufferAccess::WRITE);
                commands.barriers(RenderBarrierStage::COMPUTE, &write, 1, nullptr, 0);
                // The reset has to come before the pass that counts. Left out, the second
                // comparing pass would add its two changes to what the earlier passes left behind.
                commands.setPipeline(lib.uploadCountReset.pipeline.get());
                commands.setComputePipelineLayout(lib.uploadCountReset.pipelineLayout.get());
                commands.setComputeDescriptorSet(countSet.get(), 0);
                commands.dispatch(1, 1, 1);
                const RenderTextureBarrier general[] = {{value.get(), RenderTextureLayout::GENERAL},
                                                        {mask.get(), RenderTextureLayout::GENERAL}};
                // Repeating the counter's write barrier makes the second dispatch wait for the
                // first, so it counts from the cleared value. The same call brings both new
                // textures into the layout that storage writes need.
                commands.barriers(RenderBarrierStage::COMPUTE, &write, 1, general, 2);
                commands.setPipeline(entry.pipeline.get());
                commands.setComputePipelineLayout(entry.pipelineLayout.get());
                commands.setComputeDescriptorSet(uploadSet.get(), 0);
                commands.setComputeDescriptorSet(changeSet.get(), 1);
                commands.setComputePushConstants(0, constants);
                commands.dispatch(1, 1, 1);
            });
            const std::vector<uint8_t> values = readTexture(value.get(), W, H, valueFormat);
            const std::vector<uint8_t> marks = readTexture(mask.get(), W, H, RenderFormat::R8_UINT);
            uint32_t count;
            std::memcpy(&count, readDeviceBuffer(counter.get(), 4).data(), 4);
            // Pixels 2 and 5 are the two that differ. The count is compared only for the variant
            // that looks for changes.
            if (compare) {
                EXPECT_EQ(count, 2u);
            }
            for (uint32_t i = 0; i < W * H; ++i) {
                const bool changed = next[i] != current[i];
                // The condition groups as (not compare, or changed), then 1 or 0. Without
                // comparison each pixel is marked, even where the words are equal.
                EXPECT_EQ(marks[i], !compare || changed ? 1 : 0) << "pixel " << i;
                if (fmt == 5) {
                    float d;
                    std::memcpy(&d, &values[i * 4], 4);
                    // The value is checked for unmarked pixels too, so the pass must convert each
                    // pixel of the rectangle and not just the changed ones.
                    EXPECT_FLOAT_EQ(d, depthToFloat(next[i])) << "pixel " << i;
                } else {
                    const std::array<uint8_t, 4> expected = rgba16ToRgba8(next[i]);
                    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(values[i * 4 + c], expected[c]) << "pixel " << i;
                }
            }
        }
    }
}

TEST_F(ShaderLibraryGpuTest, DepthReadbackWritesCompressedDepthWords) {
    constexpr uint32_t W = 4, H = 2;
    // The two low bits are clear because the conversion to a float drops them, and they could not
    // be recovered on the way back. The exponent is 2 and the mantissa 0x59E.
    const uint16_t word = 0x5678 & 0xFFFC;
    ShaderLibrary& lib = makeLibrary(false, samples(1));
    auto depth = makeTexture(W, H, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
    auto dummy = makeTexture(W, H, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto framebuffer = framebufferOf(dummy.get(), depth.get());
    const size_t size = W * H * 2;
    // Both bytes of the expected word are nonzero, so a pixel the shader does not write cannot
    // match by chance.
    const std::vector<uint8_t> fill(size, 0);
    auto output = deviceBuffer(fill.data(), size,
                               RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED | RenderBufferFlag::UNORDERED_ACCESS);
    auto view = output->createBufferFormattedView(RenderFormat::R16_UINT);
    FramebufferReadbackOutputDescriptorSet outputSet(device.get());
    outputSet.get()->setBuffer(outputSet.gOutput, output.get(), size, nullptr, view.get());
    FramebufferReadbackInputDescriptorSet input(device.get());
    input.get()->setTexture(input.gInput, depth.get(), RenderTextureLayout::SHADER_READ);
    // The layout is that of the colour readback, here with depth format 5 at 16 bits over the full
    // 4 x 2 area.
    const uint32_t constants[9] = {0, 0, W, H, 5, 2, 3, 0, 0};
    run([&](RenderCommandList& commands) {
        const RenderTextureBarrier write[] = {{depth.get(), RenderTextureLayout::DEPTH_WRITE},
                                              {dummy.get(), RenderTextureLayout::COLOR_WRITE}};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, write, 2);
        commands.setFramebuffer(framebuffer.get());
        // A clear is enough to set a known depth, with no draw needed. The value is 219616 /
        // 262143, about 0.838, and the shader has to round it back to the same 18-bit number to
        // find exponent 2 and mantissa 0x59E again.
        commands.clearDepth(true, depthToFloat(word));
        const RenderTextureBarrier read(depth.get(), RenderTextureLayout::SHADER_READ);
        const RenderBufferBarrier outputWrite(output.get(), RenderBufferAccess::WRITE);
        // The clear must be finished and the depth readable before the dispatch samples it, and
        // the output buffer must be writable. One call covers both.
        commands.barriers(RenderBarrierStage::COMPUTE, &outputWrite, 1, &read, 1);
        commands.setPipeline(lib.readbackDepth.pipeline.get());
        commands.setComputePipelineLayout(lib.readbackDepth.pipelineLayout.get());
        commands.setComputePushConstants(0, constants);
        commands.setComputeDescriptorSet(outputSet.get(), 0);
        commands.setComputeDescriptorSet(input.get(), 1);
        commands.dispatch(1, 1, 1);
    });
    const std::vector<uint8_t> bytes = readDeviceBuffer(output.get(), size);
    for (uint32_t i = 0; i < W * H; ++i) EXPECT_EQ((bytes[i * 2] << 8) | bytes[i * 2 + 1], word) << "pixel " << i;
}

// Each case views a row of pixels at another size. Going to smaller pixels cuts each word from its
// high end, and going to larger ones joins neighbours with the left one on top. The 16-bit words
// and the 8-bit bytes are the same data, so the cases mirror each other.
TEST_F(ShaderLibraryGpuTest, ReinterpretCutsAndJoinsConsoleWords) {
    ShaderLibrary& lib = makeLibrary(false, samples(1));
    const RenderTextureFlags storage = RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS;
    auto tlut = tmemPalette();

    const uint16_t words[2] = {0xA5C3, 0x1E71};
    std::vector<uint8_t> sixteen(2 * 4);
    for (uint32_t i = 0; i < 2; ++i) {
        const std::array<uint8_t, 4> c = rgba16ToRgba8(words[i]);
        std::copy(c.begin(), c.end(), sixteen.begin() + i * 4);
    }
    const uint8_t bytes[4] = {0xA5, 0xC3, 0x1E, 0x71};
    std::vector<uint8_t> eight(4 * 4);
    // An intensity pixel carries its byte in all four channels, so the expected result does not
    // depend on which channel the shader reads.
    for (uint32_t i = 0; i < 4; ++i) std::fill(eight.begin() + i * 4, eight.begin() + i * 4 + 4, bytes[i]);

    struct Case {
        const char* name;
        // Points at one of the two local pixel vectors above, which must stay alive and unchanged
        // while the cases run.
        const std::vector<uint8_t>* source;
        uint32_t sourceWidth, srcSiz, srcFmt, dstWidth, dstSiz, dstFmt, tlutFormat, tlutStart;
        std::vector<std::array<uint8_t, 4>> expected;
    };
    // tlutFormat is the other-mode TLUT field + 1: 0x8001 RGBA16, 0xC001 IA16.
    constexpr uint32_t RGBA16 = 0x8001, IA16 = 0xC001;
    auto intensity = [](uint8_t i) { return std::array<uint8_t, 4>{i, i, i, i}; };
    auto paletteColour = [](uint32_t k) { return rgba16ToRgba8(paletteEntry(k)); };
    // Read as IA16, an entry gives its high byte as intensity and its low byte as alpha. Entry
    // 0x1E is 0xF7DA, so its colour is (0xF7, 0xF7, 0xF7, 0xDA).
    auto paletteIA = [](uint32_t k) {
        const uint16_t v = paletteEntry(k);
        const uint8_t i = uint8_t(v >> 8);
        return std::array<uint8_t, 4>{i, i, i, uint8_t(v)};
    };
    // 4-bit indices into palette 3 are entries 48 + index.
    auto ci4 = [&](uint32_t n) { return paletteColour(48 + n); };
    const Case cases[] = {
        {"16-bit colour as 8-bit intensity", &sixteen, 2, 2, 0, 4, 1, 4, 0, 0,
         {intensity(0xA5), intensity(0xC3), intensity(0x1E), intensity(0x71)}},
        {"16-bit colour as 8-bit indices with an RGBA16 palette", &sixteen, 2, 2, 0, 4, 1, 2, RGBA16, 2048,
         {paletteColour(0xA5), paletteColour(0xC3), paletteColour(0x1E), paletteColour(0x71)}},
        {"16-bit colour as 8-bit indices with an IA16 palette", &sixteen, 2, 2, 0, 4, 1, 2, IA16, 2048,
         {paletteIA(0xA5), paletteIA(0xC3), paletteIA(0x1E), paletteIA(0x71)}},
        {"16-bit colour as 4-bit indices into RGBA16 palette 3", &sixteen, 2, 2, 0, 8, 0, 2, RGBA16, 2048 + 128 * 3,
         {ci4(0xA), ci4(0x5), ci4(0xC), ci4(0x3), ci4(0x1), ci4(0xE), ci4(0x7), ci4(0x1)}},
        {"8-bit intensity as 16-bit colour", &eight, 4, 1, 4, 2, 2, 0, 0, 0,
         {rgba16ToRgba8(0xA5C3), rgba16ToRgba8(0x1E71)}},
    };
    // At scale k both copies hold k output pixels per native pixel: a source
    // of whole native pixels gives each native result k times over.
    std::vector<std::pair<const Case*, uint32_t>> runs;
    for (const Case& c : cases) {
        for (const uint32_t k : {1u, 2u, 3u}) {
            runs.emplace_back(&c, k);
        }
    }
    for (const auto& [scene, k] : runs) {
        const Case& c = *scene;
        SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(k));
        std::vector<uint8_t> scaledSource;
        // Each native texel is repeated k times, which is what a copy rendered at scale k holds
        // when it shows whole native pixels.
        for (uint32_t x = 0; x < c.sourceWidth * k; ++x) {
            const auto texel = c.source->begin() + (x / k) * 4;
            scaledSource.insert(scaledSource.end(), texel, texel + 4);
        }
        const uint32_t dstWidth = c.dstWidth * k;
        auto source = filledTexture(c.sourceWidth * k, 1, RenderFormat::R8G8B8A8_UNORM, scaledSource.data(), 4);
        auto destination = makeTexture(dstWidth, 1, RenderFormat::R8G8B8A8_UNORM, storage);
        uint32_t constants[15] = {dstWidth, 1, 0, c.srcSiz, c.srcFmt, c.dstSiz, c.dstFmt,
                                  c.tlutFormat, 3, 0, 0, 0, 0, c.tlutStart, 0};
        const float sampleScale = c.dstSiz > c.srcSiz ? 2.0f : 0.5f;
        // The constants are an array of 32-bit words, but the shader reads slots 2 and 14 as
        // floats. Copying the bytes keeps the bit pattern, where an assignment would convert the
        // number to an integer.
        std::memcpy(&constants[2], &sampleScale, 4);
        const float resolutionScale = float(k);
        std::memcpy(&constants[14], &resolutionScale, 4);
        dispatchReinterpret(lib, source.get(), tlut.get(), destination.get(), dstWidth, 1, constants);
        const std::vector<uint8_t> pixels = readTexture(destination.get(), dstWidth, 1, RenderFormat::R8G8B8A8_UNORM);
        for (uint32_t x = 0; x < dstWidth; ++x) {
            // Dividing by k finds the native pixel. At scale 3 the first case has 12 output
            // texels, and texel 7 belongs to native pixel 2, whose value is 0x1E.
            for (uint32_t ch = 0; ch < 4; ++ch) EXPECT_EQ(pixels[x * 4 + ch], c.expected[x / k][ch]) << x << " " << ch;
        }
    }
}

// At a scale s = p / q both copies hold s output texels per native pixel, and
// every texel of the source copy holds its own bytes. The centre of output
// texel x, at (2x + 1) / 2, lies in native texel n = floor((2x + 1) / 2s), at
// r / 2p of its width with r = (2x + 1) q mod 2p; n's bits lie in native
// source pixel m, which is read at the same fraction of its width: at
// output coordinate (m + r / 2p) s = (2pm + r) / 2q. A point on an edge
// between texels belongs to the texel on its right.
TEST_F(ShaderLibraryGpuTest, ColourIndexedReadsTakeTheSourceAtTheSamePlaceInsideTheNativePixel) {
    ShaderLibrary& lib = makeLibrary(false, samples(1));
    const RenderTextureFlags storage = RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS;
    auto tlut = tmemPalette();
    // A native width of 6 stays a whole number of texels at each scale below: 5 / 2 gives 15
    // source texels, and 30 or 60 output texels depending on the case.
    constexpr uint32_t RGBA16 = 0x8001, NativeWidth = 6, Rows = 3;
    struct Case {
        const char* name;
        uint32_t srcSiz, dstSiz, tlutStart;
    };
    const Case cases[] = {
        {"16-bit colour as 8-bit indices", 2, 1, 2048},
        {"32-bit colour as 8-bit indices", 3, 1, 2048},
        {"16-bit colour as 4-bit indices into palette 5", 2, 0, 2048 + 128 * 5},
    };
    struct Scale {
        uint32_t p, q;
    };
    const Scale scales[] = {{1, 1}, {2, 1}, {3, 1}, {5, 2}};
    for (const Case& c : cases) {
        for (const Scale& scale : scales) {
            SCOPED_TRACE(std::string(c.name) + " at scale " + std::to_string(scale.p) + "/" + std::to_string(scale.q));
            // Each step of siz doubles the pixel: 0 is 4 bits, 1 is 8, 2 is 16 and 3 is 32.
            const uint32_t srcBits = 4u << c.srcSiz, dstBits = 4u << c.dstSiz;
            const uint32_t srcWidth = NativeWidth * scale.p / scale.q;
            const uint32_t dstWidth = NativeWidth * (srcBits / dstBits) * scale.p / scale.q;
            // Every byte of every source texel differs from every other
            // (167 is odd, so j -> 167 j + 13 permutes the bytes).
            const uint32_t srcBytes = srcBits / 8;
            // The bytes are distinct only while no more than 256 are needed. The largest source
            // here is 32-bit at scale 3, with 18 x 3 x 4 = 216 bytes; a larger scale or more rows
            // would fail here and not weaken the test silently.
            ASSERT_LE(srcWidth * Rows * srcBytes, 256u);
            std::vector<uint32_t> words(srcWidth * Rows);
            std::vector<uint8_t> texels;
            for (uint32_t i = 0; i < words.size(); ++i) {
                for (uint32_t b = 0; b < srcBytes; ++b) {
                    // The first byte ends up highest, matching the order in which indices are cut
                    // out of the word later. The first 16-bit word is made of 13 and 180 and is
                    // 0x0DB4.
                    words[i] = (words[i] << 8) | ((i * srcBytes + b) * 167u + 13u) % 256u;
                }
                // A 32-bit texel stores its word directly, one byte per channel. A 16-bit word has
                // to pass through the 8-bit channels, which loses nothing because narrowing undoes
                // the widening.
                const std::array<uint8_t, 4> rgba =
                    srcBits == 16 ? rgba16ToRgba8(uint16_t(words[i]))
                                  : std::array<uint8_t, 4>{uint8_t(words[i] >> 24), uint8_t(words[i] >> 16),
                                                           uint8_t(words[i] >> 8), uint8_t(words[i])};
                texels.insert(texels.end(), rgba.begin(), rgba.end());
            }
            auto source = filledTexture(srcWidth, Rows, RenderFormat::R8G8B8A8_UNORM, texels.data(), 4);
            auto destination = makeTexture(dstWidth, Rows, RenderFormat::R8G8B8A8_UNORM, storage);
            uint32_t constants[15] = {dstWidth, Rows, 0, c.srcSiz, 0, c.dstSiz, 2, RGBA16, 3, 0, 0, 0, 0,
                                      c.tlutStart, 0};
            // This is the number of source pixels per output pixel in native terms: 0.5 for 16 to
            // 8 bits, and 0.25 for 32 to 8 and for 16 to 4.
            const float sampleScale = float(dstBits) / float(srcBits);
            const float resolutionScale = float(scale.p) / float(scale.q);
            std::memcpy(&constants[2], &sampleScale, 4);
            std::memcpy(&constants[14], &resolutionScale, 4);
            dispatchReinterpret(lib, source.get(), tlut.get(), destination.get(), dstWidth, Rows, constants);
            const std::vector<uint8_t> pixels =
                readTexture(destination.get(), dstWidth, Rows, RenderFormat::R8G8B8A8_UNORM);

            uint32_t wrong = 0;
            for (uint32_t y = 0; y < Rows; ++y) {
                for (uint32_t x = 0; x < dstWidth; ++x) {
                    // Integer arithmetic keeps the edge cases exact. At scale 5 / 2 with 16-bit
                    // pixels read as 8-bit, x = 8 gives 17 x 2 = 34, so n = 3 and r = 4; the
                    // source pixel is m = 1 and the column is (10 + 4) / 4 = 3. A float version
                    // could land on either side of a texel edge.
                    const uint32_t n = (2 * x + 1) * scale.q / (2 * scale.p);
                    const uint32_t r = (2 * x + 1) * scale.q % (2 * scale.p);
                    const uint32_t m = n * dstBits / srcBits;
                    const uint32_t column = (2 * scale.p * m + r) / (2 * scale.q);
                    // The native pixel's first index is in the word's high bits.
                    const uint32_t shift = srcBits - dstBits - n * dstBits % srcBits;
                    const uint32_t index = (words[y * srcWidth + column] >> shift) & ((1u << dstBits) - 1);
                    const std::array<uint8_t, 4> expected =
                        rgba16ToRgba8(paletteEntry((c.tlutStart - 2048) / 8 + index));
                    const uint8_t* got = &pixels[(y * dstWidth + x) * 4];
                    // The counter goes up at each mismatch, because it is evaluated only when the
                    // colours differ, but just the first six are printed. The check after the
                    // loops then reports the total.
                    if (!std::equal(expected.begin(), expected.end(), got) && wrong++ < 6) {
                        ADD_FAILURE() << "texel (" << x << ", " << y << ") of native texel " << n << ": expected "
                                      << "source texel " << column << " index " << index;
                    }
                }
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
    EXPECT_EQ(gpu_test::takeValidationLog(), "");
}

// Runs the vertex pass and then the position-modifying pass in one command list. Vertex 0 takes
// the plain path through each feature and vertex 1 the one with everything switched on, so both
// branches are covered by a single dispatch.
TEST_F(ShaderLibraryGpuTest, RspPassesTransformLightFogAndModifyVertices) {
    ShaderLibrary& lib = makeLibrary(false, samples(1));
    const RenderBufferFlags texel = RenderBufferFlag::FORMATTED | RenderBufferFlag::STORAGE;
    const RenderBufferFlags structured = RenderBufferFlag::STORAGE;
    const RenderBufferFlags output = RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS;

    // Vertex 0: unlit, untextured by generation, no fog. Vertex 1: moving (half
    // way back at weight 0.5), one directional light plus ambient, fog, and
    // generated texture coordinates.
    const int16_t pos[6] = {10, 20, 0, 0, 0, 8};
    const int16_t vel[6] = {0, 0, 0, 2, 0, 0};
    const float tc[4] = {3.5f, 7.25f, 1984.0f, 1984.0f};
    const uint8_t col[8] = {255, 128, 0, 64, 0, 0, 127, 200};
    // The world indices count from 0 and pick different matrices. The fog buffer holds a single
    // entry, which vertex 1 reaches with index 1 while 0 means no fog, so fog indices count from
    // 1.
    const uint16_t viewProjIndices[2] = {0, 0}, worldIndices[2] = {0, 1}, fogIndices[2] = {0, 1};
    const uint16_t lightIndices[2] = {0, 0}, lookAtIndices[2] = {0, 1};
    // Two lights for vertex 1 are one directional light followed by the ambient one. The last two
    // bytes only fill the buffer up to four.
    const uint8_t lightCounts[4] = {0, 2, 0, 0};
    const float viewport[6] = {160, 120, 0.5f, 160, 120, 0.5f};
    const float fog[2] = {20.0f, 10.0f};
    // Nine floats and three words make 48 bytes, which must match the stride given for the light
    // buffer further down.
    struct Light {
        float posDir[3], col[3], colc[3];
        uint32_t kc, kl, kq;
    };
    const Light lights[2] = {{{0, 0, 127}, {0.5f, 0.25f, 1.0f}, {0, 0, 0}, 0, 0, 0},
                             {{0, 0, 0}, {0.1f, 0.2f, 0.3f}, {0, 0, 0}, 0, 0, 0}};
    const float lookAt[6] = {0, 0, 1, 1, 0, 0};
    // Row-major matrices applied to row vectors.
    const float viewProj[16] = {0.1f, 0, 0, 0, 0, 0.05f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0.25f, 1};
    const float world[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                             1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 0, 0, 1};

    auto posBuffer = deviceBuffer(pos, sizeof(pos), texel);
    auto velBuffer = deviceBuffer(vel, sizeof(vel), texel);
    auto tcBuffer = deviceBuffer(tc, sizeof(tc), texel);
    auto colBuffer = deviceBuffer(col, sizeof(col), texel);
    auto viewProjIndexBuffer = deviceBuffer(viewProjIndices, 4, texel);
    auto worldIndexBuffer = deviceBuffer(worldIndices, 4, texel);
    auto fogIndexBuffer = deviceBuffer(fogIndices, 4, texel);
    auto lightIndexBuffer = deviceBuffer(lightIndices, 4, texel);
    auto lightCountBuffer = deviceBuffer(lightCounts, 4, texel);
    auto lookAtIndexBuffer = deviceBuffer(lookAtIndices, 4, texel);
    auto viewportBuffer = deviceBuffer(viewport, sizeof(viewport), structured);
    auto fogBuffer = deviceBuffer(fog, sizeof(fog), structured);
    auto lightBuffer = deviceBuffer(lights, sizeof(lights), structured);
    auto lookAtBuffer = deviceBuffer(lookAt, sizeof(lookAt), structured);
    auto viewProjBuffer = deviceBuffer(viewProj, sizeof(viewProj), structured);
    auto worldBuffer = deviceBuffer(world, sizeof(world), structured);
    const std::vector<uint8_t> zeros(64, 0);
    auto dstPos = deviceBuffer(zeros.data(), 32, output);
    auto dstTc = deviceBuffer(zeros.data(), 16, output);
    auto dstCol = deviceBuffer(zeros.data(), 32, output);
    // Vertex 0's x and y become (-8, 40) / 4; vertex 1's z becomes 1.5.
    const uint32_t modify[4] = {0, (uint32_t(uint16_t(-8)) << 16) | 40u, 3, 0x00018000};
    auto modifyBuffer = deviceBuffer(modify, sizeof(modify), texel);

    // Owns the formatted views until the test ends, since the descriptor sets refer to them while
    // the commands run. The returned raw pointers stay valid when the vector grows, because only
    // the owning pointers move.
    std::vector<std::unique_ptr<RenderBufferFormattedView>> views;
    auto viewOf = [&](RenderBuffer* buffer, RenderFormat format) {
        views.push_back(buffer->createBufferFormattedView(format));
        return views.back().get();
    };
    RSPProcessDescriptorSet process(device.get());
    RenderDescriptorSet* p = process.get();
    p->setBuffer(process.srcPos, posBuffer.get(), sizeof(pos), nullptr, viewOf(posBuffer.get(), RenderFormat::R16_SINT));
    p->setBuffer(process.srcVel, velBuffer.get(), sizeof(vel), nullptr, viewOf(velBuffer.get(), RenderFormat::R16_SINT));
    p->setBuffer(process.srcTc, tcBuffer.get(), sizeof(tc), nullptr, viewOf(tcBuffer.get(), RenderFormat::R32_FLOAT));
    p->setBuffer(process.srcCol, colBuffer.get(), sizeof(col), nullptr, viewOf(colBuffer.get(), RenderFormat::R8_UINT));
    // Colour and normal share one buffer. The unsigned view reads vertex 0's bytes as a colour,
    // and the signed view reads vertex 1's first three bytes as the normal (0, 0, 127).
    p->setBuffer(process.srcNorm, colBuffer.get(), sizeof(col), nullptr, viewOf(colBuffer.get(), RenderFormat::R8_SINT));
    const std::pair<uint32_t, RenderBuffer*> indexStreams[] = {
        {process.srcViewProjIndices, viewProjIndexBuffer.get()}, {process.srcWorldIndices, worldIndexBuffer.get()},
        {process.srcFogIndices, fogIndexBuffer.get()},           {process.srcLightIndices, lightIndexBuffer.get()},
        {process.srcLookAtIndices, lookAtIndexBuffer.get()}};
    for (const auto& [index, buffer] : indexStreams) {
        p->setBuffer(index, buffer, 4, nullptr, viewOf(buffer, RenderFormat::R16_UINT));
    }
    p->setBuffer(process.srcLightCounts, lightCountBuffer.get(), 4, nullptr,
                 viewOf(lightCountBuffer.get(), RenderFormat::R8_UINT));
    // The strides must match the element sizes of the arrays above: 24 bytes for a viewport or a
    // look-at pair, 8 for fog, 48 for a light, 64 for a matrix, and 16 for a position or colour.
    const RenderBufferStructuredView s24{24, 0}, s8{8, 0}, s48{48, 0}, s64{64, 0}, s16{16, 0};
    p->setBuffer(process.rspViewportVector, viewportBuffer.get(), sizeof(viewport), &s24);
    p->setBuffer(process.rspFogVector, fogBuffer.get(), sizeof(fog), &s8);
    p->setBuffer(process.rspLightVector, lightBuffer.get(), sizeof(lights), &s48);
    p->setBuffer(process.rspLookAtVector, lookAtBuffer.get(), sizeof(lookAt), &s24);
    p->setBuffer(process.viewProjTransforms, viewProjBuffer.get(), sizeof(viewProj), &s64);
    p->setBuffer(process.worldTransforms, worldBuffer.get(), sizeof(world), &s64);
    p->setBuffer(process.dstPos, dstPos.get(), 32, &s16);
    p->setBuffer(process.dstTc, dstTc.get(), 16, &s8);
    p->setBuffer(process.dstCol, dstCol.get(), 32, &s16);
    RSPModifyDescriptorSet modifySet(device.get());
    modifySet.get()->setBuffer(modifySet.srcModifyPos, modifyBuffer.get(), sizeof(modify), nullptr,
                               viewOf(modifyBuffer.get(), RenderFormat::R32_UINT));
    modifySet.get()->setBuffer(modifySet.screenPos, dstPos.get(), 32, &s16);

    struct {
        uint32_t vertexStart, vertexCount;
        float prevFrameWeight, curFrameWeight;
    } processConstants{0, 2, 0.0f, 0.5f};
    const uint32_t modifyCount = 2;
    run([&](RenderCommandList& commands) {
        const RenderBufferBarrier writes[] = {{dstPos.get(), RenderBufferAccess::WRITE},
                                              {dstTc.get(), RenderBufferAccess::WRITE},
                                              {dstCol.get(), RenderBufferAccess::WRITE}};
        commands.barriers(RenderBarrierStage::COMPUTE, writes, 3, nullptr, 0);
        commands.setPipeline(lib.rspProcess.pipeline.get());
        commands.setComputePipelineLayout(lib.rspProcess.pipelineLayout.get());
        commands.setComputePushConstants(0, &processConstants);
        commands.setComputeDescriptorSet(process.get(), 0);
        commands.dispatch(1, 1, 1);
        // Only the first of the three barriers is repeated, because the second pass touches
        // positions alone. It must wait for the first pass: in the other order the transformed
        // positions would overwrite the modified ones.
        commands.barriers(RenderBarrierStage::COMPUTE, writes, 1, nullptr, 0);
        commands.setPipeline(lib.rspModify.pipeline.get());
        commands.setComputePipelineLayout(lib.rspModify.pipelineLayout.get());
        commands.setComputePushConstants(0, &modifyCount);
        commands.setComputeDescriptorSet(modifySet.get(), 0);
        commands.dispatch(1, 1, 1);
    });
    auto floats = [&](RenderBuffer* buffer, size_t count) {
        const std::vector<uint8_t> bytes = readDeviceBuffer(buffer, count * 4);
        std::vector<float> values(count);
        std::memcpy(values.data(), bytes.data(), count * 4);
        return values;
    };
    const std::vector<float> screen = floats(dstPos.get(), 8), uv = floats(dstTc.get(), 4), rgba = floats(dstCol.get(), 8);
    // Vertex 0: clip (1, 1, 0.25, 1) -> screen (320, 0, 0.625), then x and y modified.
    const float expectedScreen[8] = {-2.0f, 10.0f, 0.625f, 1.0f, 208.0f, 120.0f, 1.5f, 1.0f};
    // Vertex 0 passes its coordinates through. For vertex 1 the normal has dot products 1 and 0
    // with the two look-at vectors, so the factors (1 + 1) / 2 and (0 + 1) / 2 scale 1984 / 64 =
    // 31 to 31 and 15.5.
    const float expectedTc[4] = {3.5f, 7.25f, 31.0f, 15.5f};
    // Vertex 1: ambient + light x (n . l = 1), blue clamped; fog alpha (4.25 x 20 + 10) / 255.
    const float expectedCol[8] = {1.0f, 128 / 255.0f, 0.0f, 64 / 255.0f, 0.6f, 0.45f, 1.0f, 95 / 255.0f};
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(screen[i], expectedScreen[i], 1e-4f) << "position " << i;
        EXPECT_NEAR(rgba[i], expectedCol[i], 1e-5f) << "colour " << i;
    }
    for (uint32_t i = 0; i < 4; ++i) EXPECT_NEAR(uv[i], expectedTc[i], 1e-4f) << "texture coordinate " << i;
}

// Tests one vertex in front of the stored depth and one behind it, and copies the same six face
// indices under each result into separate halves of the output.
TEST_F(ShaderLibraryGpuTest, VertexTestZKeepsOrDropsTheGuardedFaces) {
    ShaderLibrary& lib = makeLibrary(false, samples(1));
    constexpr uint32_t W = 8, H = 8;
    auto depth = makeTexture(W, H, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
    auto dummy = makeTexture(W, H, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto framebuffer = framebufferOf(dummy.get(), depth.get());
    // Screen positions at output scale 2: vertex 0 in front of the 0.5 depth, vertex 1 behind it.
    const float screen[8] = {1.0f, 2.0f, 0.25f, 1.0f, 3.0f, 1.0f, 0.75f, 1.0f};
    const uint32_t faces[6] = {5, 6, 7, 8, 9, 10};
    // Tells indices that the shader wrote as zero apart from indices it did not write at all; the
    // second group is expected to be the former.
    const std::vector<uint32_t> fill(12, 0xEEEEEEEEu);
    auto screenBuffer = deviceBuffer(screen, sizeof(screen), RenderBufferFlag::STORAGE);
    auto faceBuffer = deviceBuffer(faces, sizeof(faces), RenderBufferFlag::STORAGE);
    auto output = deviceBuffer(fill.data(), fill.size() * 4, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);
    const RenderBufferStructuredView s16{16, 0}, s4{4, 0};
    RasterIndexDescriptorSet indices(device.get());
    indices.get()->setBuffer(indices.screenPos, screenBuffer.get(), sizeof(screen), &s16);
    indices.get()->setBuffer(indices.srcFaceIndices, faceBuffer.get(), sizeof(faces), &s4);
    indices.get()->setBuffer(indices.dstFaceIndices, output.get(), fill.size() * 4, &s4);
    RasterFramebufferDescriptorSet framebufferSet(device.get());
    framebufferSet.get()->setTexture(framebufferSet.gBackgroundDepth, depth.get(), RenderTextureLayout::SHADER_READ);
    struct {
        float resolutionScale[2];
        uint32_t vertexIndex, srcIndexStart, dstIndexStart, indexCount;
    } tests[2] = {{{2.0f, 2.0f}, 0, 0, 0, 6}, {{2.0f, 2.0f}, 1, 0, 6, 6}};
    run([&](RenderCommandList& commands) {
        const RenderTextureBarrier write[] = {{depth.get(), RenderTextureLayout::DEPTH_WRITE},
                                              {dummy.get(), RenderTextureLayout::COLOR_WRITE}};
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, write, 2);
        commands.setFramebuffer(framebuffer.get());
        commands.clearDepth(true, 0.5f);
        const RenderTextureBarrier read(depth.get(), RenderTextureLayout::SHADER_READ);
        const RenderBufferBarrier outputWrite(output.get(), RenderBufferAccess::WRITE);
        commands.barriers(RenderBarrierStage::COMPUTE, &outputWrite, 1, &read, 1);
        commands.setPipeline(lib.rspVertexTestZ.pipeline.get());
        commands.setComputePipelineLayout(lib.rspVertexTestZ.pipelineLayout.get());
        commands.setComputeDescriptorSet(indices.get(), 0);
        commands.setComputeDescriptorSet(framebufferSet.get(), 1);
        // The two dispatches need no barrier between them because their output ranges, 0 to 5 and
        // 6 to 11, do not overlap. Each push records its own constants in the command list before
        // its dispatch.
        for (const auto& constants : tests) {
            commands.setComputePushConstants(0, &constants);
            commands.dispatch(1, 1, 1);
        }
    });
    const std::vector<uint8_t> bytes = readDeviceBuffer(output.get(), fill.size() * 4);
    std::vector<uint32_t> result(fill.size());
    std::memcpy(result.data(), bytes.data(), bytes.size());
    // The visible vertex keeps its faces as they were. The hidden one gets six zeros, which are
    // triangles with three equal corners and so cover no pixels, and the index count of a later
    // draw can stay the same.
    EXPECT_EQ(result, (std::vector<uint32_t>{5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0, 0}));
}

} // namespace
