// Draws into each kind of target the renderer uses, and depth testing with the
// viewport's depth range, on the machine's Vulkan device; every texel and
// depth value is compared with what the CPU computes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "depth_vert.h"
#include "gpu_fixture.hpp"
#include "triangle_frag.h"
#include "triangle_vert.h"
#include "uint_frag.h"

namespace {

using namespace Vidra;
using gpu_test::GpuTest;

// Taking the array by reference keeps its length in the type, so sizeof(words) is the byte size of
// the whole SPIR-V blob. Passed as a pointer, the same expression would give only the size of the
// pointer.
template <size_t N>
std::unique_ptr<RenderShader> makeShader(RenderDevice& device, const uint32_t (&words)[N]) {
    return device.createShader(words, sizeof(words), "main", RenderShaderFormat::SPIRV);
}

// Splits the 16 bits into sign, 5-bit exponent and 10-bit mantissa, then lets ldexp scale the
// integer mantissa, which is exact in a float. For example 0x3A00 has exponent 14 and mantissa
// 512, giving (1024 + 512) * 2^-11 = 0.75.
float halfToFloat(uint16_t half) {
    const uint32_t exponent = (half >> 10) & 0x1F;
    const uint32_t mantissa = half & 0x3FF;
    const float sign = (half & 0x8000) ? -1.0f : 1.0f;
    // Zero and subnormals have no implicit leading one; a zero mantissa comes out as a zero with
    // its sign kept.
    if (exponent == 0) {
        return sign * std::ldexp(float(mantissa), -24);
    }
    // A NaN returned from here fails any EXPECT_NEAR, since no comparison with it holds.
    if (exponent == 31) {
        return mantissa == 0 ? sign * INFINITY : NAN;
    }
    // The implicit leading one is bit 10, so the value is mantissa * 2^-10 * 2^(exponent - 15),
    // hence the 25.
    return sign * std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
}

// How a target stores its channels.
enum class Encoding { Unorm8, Unorm8Bgra, Unorm16, Half, Float, Uint };

struct TargetFormat {
    RenderFormat format;
    const char* name;
    Encoding encoding;
    // Limits the channels compared per texel, so single-channel formats are never read past their
    // four bytes.
    uint32_t channels;
};

// Channel c of texel `index` read back as a number (integers as their value).
double channelAt(const std::vector<uint8_t>& texels, const TargetFormat& target, size_t index, uint32_t c) {
    // The offset is a plain multiple of the texel size, so `texels` must hold rows with no padding
    // between them.
    const size_t bytes = renderFormatBytesPerBlock(target.format);
    const uint8_t* texel = texels.data() + index * bytes;
    switch (target.encoding) {
    case Encoding::Unorm8: return texel[c];
    // Blue is stored first: c = 0, 1, 2 reads bytes 2, 1, 0, while alpha stays at byte 3.
    case Encoding::Unorm8Bgra: return texel[c == 3 ? 3 : 2 - c];
    case Encoding::Unorm16: {
        uint16_t v;
        // The byte vector gives no typed object to point at, so multi-byte channels are copied out
        // instead of being read through a cast pointer.
        memcpy(&v, texel + 2 * c, 2);
        return v;
    }
    case Encoding::Half: {
        uint16_t v;
        memcpy(&v, texel + 2 * c, 2);
        return halfToFloat(v);
    }
    case Encoding::Float: {
        float v;
        memcpy(&v, texel + 4 * c, 4);
        return v;
    }
    case Encoding::Uint: {
        uint32_t v;
        memcpy(&v, texel + 4 * c, 4);
        // A double holds every 32-bit integer exactly; a float return type would round large
        // values.
        return v;
    }
    }
    return 0;
}

// What the target stores for a colour channel, and how far the device may be
// from it: unsigned normalised values round to the nearest step.
double expectedChannel(Encoding encoding, float value) {
    switch (encoding) {
    case Encoding::Unorm8:
    // The result is in stored steps, the same unit channelAt returns: 0.25 gives 63.75 and so 64.
    // For 0.5 the product is 127.5, halfway between two steps, which std::round takes up to 128.
    case Encoding::Unorm8Bgra: return std::round(value * 255.0);
    case Encoding::Unorm16: return std::round(value * 65535.0);
    // Float, half and integer targets must hold the value itself. The test colours 0.25, 0.5, 0.75
    // and 1 are all exact in a half, so no rounding has to be modelled.
    default: return value;
    }
}
double tolerance(Encoding encoding) {
    return encoding == Encoding::Unorm8 || encoding == Encoding::Unorm8Bgra || encoding == Encoding::Unorm16 ? 1.0
                                                                                                             : 0.0;
}

// makePipeline leaves the layout and the input slot in the fixture because the draw needs them
// again: the layout is bound before the push constants, and the slot is passed along with the
// vertex buffer.
class TargetTest : public GpuTest {
protected:
    void TearDown() override {
        // The layout was created from the device, so it goes before the base class tears down.
        // Left to the member's destructor, it would outlive that step.
        layout.reset();
        GpuTest::TearDown();
    }

    // A pipeline drawing one colour from push constants, with vertices of
    // `positionFormat`.
    std::unique_ptr<RenderPipeline> makePipeline(const RenderShader& vertexShader, const RenderShader& pixelShader,
                                                 RenderFormat colorFormat, RenderFormat depthFormat,
                                                 RenderFormat positionFormat, uint32_t stride) {
        // 16 bytes cover four 32-bit values, either a float colour or four unsigned integers.
        const RenderPushConstantRange range{0, 0, 0, 16, RenderShaderStage::PIXEL};
        RenderPipelineLayoutDesc layoutDesc;
        layoutDesc.pushConstantRanges = &range;
        layoutDesc.pushConstantRangesCount = 1;
        layoutDesc.allowInputLayout = true;
        // Replaces, and so destroys, the layout of the previous call. Both tests keep their
        // pipeline local to one loop iteration, so the old pipeline is gone by then; two pipelines
        // from this method must not be in use together.
        layout = device->createPipelineLayout(layoutDesc);
        slot = {0, stride, RenderInputSlotClassification::PER_VERTEX_DATA};
        element = {"POSITION", 0, 0, positionFormat, 0, 0};
        RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.vertexShader = &vertexShader;
        desc.pixelShader = &pixelShader;
        desc.renderTargetFormat[0] = colorFormat;
        desc.renderTargetCount = 1;
        desc.inputSlots = &slot;
        desc.inputSlotsCount = 1;
        desc.inputElements = &element;
        desc.inputElementsCount = 1;
        desc.depthClipEnabled = true;
        // UNKNOWN stands for a target without depth, and leaves the depth fields at their
        // defaults.
        if (depthFormat != RenderFormat::UNKNOWN) {
            desc.depthTargetFormat = depthFormat;
            desc.depthEnabled = true;
            desc.depthWriteEnabled = true;
            // LESS is strict, so a fragment at equal depth would lose to the one already stored.
            desc.depthFunction = RenderComparisonFunction::LESS;
        }
        auto pipeline = device->createGraphicsPipeline(desc);
        // The cast relies on the device being the Vulkan one. A null handle is recorded as a
        // failure, but the pipeline is still returned and the test goes on.
        EXPECT_NE(static_cast<VulkanGraphicsPipeline*>(pipeline.get())->vk, VK_NULL_HANDLE);
        return pipeline;
    }

    // Packs the floats tightly, so the caller's stride and view size must match: 8 bytes a vertex
    // for two floats, 12 for three. The buffer has to outlive the commands that read it, which is
    // why both tests create theirs outside the format loop.
    std::unique_ptr<RenderBuffer> vertexBuffer(const std::vector<float>& vertices) {
        auto buffer = makeBuffer(vertices.size() * sizeof(float), RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX);
        memcpy(buffer->map(0, nullptr), vertices.data(), vertices.size() * sizeof(float));
        buffer->unmap(0, nullptr);
        return buffer;
    }

    std::unique_ptr<RenderPipelineLayout> layout;
    // The pipeline description points at this and at `element`, so both are members rather than
    // temporaries.
    RenderInputSlot slot;
    RenderInputElement element;
};

// Every colour-target format the renderer draws into: the upper-left half of
// the target gets the colour, the rest keeps the cleared zero.
TEST_F(TargetTest, DrawsIntoEachColorTargetFormat) {
    const TargetFormat formats[] = {
        {RenderFormat::R8G8B8A8_UNORM, "R8G8B8A8_UNORM", Encoding::Unorm8, 4},
        {RenderFormat::B8G8R8A8_UNORM, "B8G8R8A8_UNORM", Encoding::Unorm8Bgra, 4},
        {RenderFormat::R16G16B16A16_UNORM, "R16G16B16A16_UNORM", Encoding::Unorm16, 4},
        {RenderFormat::R16G16B16A16_FLOAT, "R16G16B16A16_FLOAT", Encoding::Half, 4},
        {RenderFormat::R32G32B32A32_FLOAT, "R32G32B32A32_FLOAT", Encoding::Float, 4},
        {RenderFormat::R32_FLOAT, "R32_FLOAT", Encoding::Float, 1},
        {RenderFormat::R32_UINT, "R32_UINT", Encoding::Uint, 1},
    };
    // The target has to be square: the check below takes x + y + 1 = W as the triangle's long
    // edge, which holds only when W equals H.
    constexpr uint32_t W = 8, H = 8;
    // Four different values, so that swapped channels show up as a mismatch.
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // 0xDEADBEEF is not exact in a float, so a detour through floating point would change it.
    // R32_UINT has one channel, so only this first word is compared.
    const uint32_t words[4] = {0xDEADBEEFu, 7, 8, 9};
    auto vertexShader = makeShader(*device, triangle_vert);
    auto colorShader = makeShader(*device, triangle_frag);
    auto uintShader = makeShader(*device, uint_frag);
    // Top-left, top-right and bottom-left corners.
    auto vertices = vertexBuffer({-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f});

    for (const TargetFormat& target : formats) {
        SCOPED_TRACE(target.name);
        const bool integer = target.encoding == Encoding::Uint;
        auto texture = makeTexture(W, H, target.format, RenderTextureFlag::RENDER_TARGET);
        const RenderTexture* attachments[] = {texture.get()};
        auto framebuffer = device->createFramebuffer({attachments, 1, nullptr, false});
        auto pipeline = makePipeline(*vertexShader, integer ? *uintShader : *colorShader, target.format,
                                     RenderFormat::UNKNOWN, RenderFormat::R32G32_FLOAT, 8);
        run([&](RenderCommandList& commands) {
            // The new texture has to be in the colour-write layout before the clear and the draw
            // touch it.
            const RenderTextureBarrier toWrite(texture.get(), RenderTextureLayout::COLOR_WRITE);
            commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);
            commands.setFramebuffer(framebuffer.get());
            commands.clearColor(0, {0.0f, 0.0f, 0.0f, 0.0f}, nullptr, 0);
            commands.setPipeline(pipeline.get());
            commands.setGraphicsPipelineLayout(layout.get());
            // The two arrays have different element types, so one branch is cast to const void* to
            // give the conditional a common type.
            commands.setGraphicsPushConstants(0, integer ? static_cast<const void*>(words) : color);
            // 24 bytes are three vertices of two floats.
            const RenderVertexBufferView view{RenderBufferReference(vertices.get()), 24};
            commands.setVertexBuffers(0, &view, 1, &slot);
            const RenderViewport viewport{0.0f, 0.0f, float(W), float(H), 0.0f, 1.0f};
            const RenderRect scissor{0, 0, int32_t(W), int32_t(H)};
            commands.setViewports(&viewport, 1);
            commands.setScissors(&scissor, 1);
            commands.drawInstanced(3, 1, 0, 0);
        });
        const auto texels = readTexture(texture.get(), W, H, target.format);
        // Stops the test on a wrong size, because the loops below index `texels` without a bounds
        // check.
        ASSERT_EQ(texels.size(), size_t(W) * H * renderFormatBytesPerBlock(target.format));
        for (uint32_t y = 0; y < H; y++) {
            for (uint32_t x = 0; x < W; x++) {
                // Centres on the diagonal itself are left out.
                const float sum = float(x) + float(y) + 1.0f;
                // The sum is (x + 0.5) + (y + 0.5), a small whole number that a float holds
                // exactly, so == is reliable. Texel (3, 4) gives 8 and is skipped; (3, 3) gives 7
                // and lies inside.
                if (sum == float(W)) {
                    continue;
                }
                const bool inside = sum < float(W);
                for (uint32_t c = 0; c < target.channels; c++) {
                    const double expected =
                        !inside ? 0.0 : integer ? double(words[c]) : expectedChannel(target.encoding, color[c]);
                    EXPECT_NEAR(channelAt(texels, target, size_t(y) * W + x, c), expected,
                                tolerance(target.encoding))
                        << x << "," << y << " channel " << c;
                }
            }
        }
    }
}

// Two full-target quads with depth test LESS into a viewport whose depth range
// is [0.25, 0.75]: the first slopes from z 0 at the left edge to 1 at the
// right, the second is flat at z 0.5. The flat one wins exactly where the
// slope lies behind it, the right half; its depth 0.5 is what is left there.
// Swapping the range's ends would mirror both the colours and the depths.
TEST_F(TargetTest, DepthTestAndViewportDepthRangeOnEachDepthFormat) {
    // With an even width no texel centre falls where the quads meet: column 7 has z 0.46875 and
    // column 8 has 0.53125, so there is no tie to settle.
    constexpr uint32_t W = 16, H = 4;
    constexpr float MinDepth = 0.25f, MaxDepth = 0.75f;
    const struct {
        RenderFormat format;
        const char* name;
        double step;  // one unit of the stored value
    } depthFormats[] = {
        {RenderFormat::D32_FLOAT, "D32_FLOAT", 0.0},
        {RenderFormat::D16_UNORM, "D16_UNORM", 1.0 / 65535.0},
    };
    auto vertexShader = makeShader(*device, depth_vert);
    auto pixelShader = makeShader(*device, triangle_frag);
    // Two triangles with the same winding share the edge from bottom left to top right. Since z
    // depends only on x, both lie in one plane and the slope has no crease along that edge.
    auto quad = [](float leftZ, float rightZ) {
        return std::vector<float>{-1.0f, -1.0f, leftZ, 1.0f, -1.0f, rightZ, -1.0f, 1.0f, leftZ,
                                  -1.0f, 1.0f,  leftZ, 1.0f, -1.0f, rightZ, 1.0f,  1.0f, rightZ};
    };
    auto slope = vertexBuffer(quad(0.0f, 1.0f));
    auto flat = vertexBuffer(quad(0.5f, 0.5f));
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};

    for (const auto& depth : depthFormats) {
        SCOPED_TRACE(depth.name);
        auto color = makeTexture(W, H, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
        auto depthTexture = makeTexture(W, H, depth.format, RenderTextureFlag::DEPTH_TARGET);
        const RenderTexture* attachments[] = {color.get()};
        auto framebuffer = device->createFramebuffer({attachments, 1, depthTexture.get(), false});
        auto pipeline = makePipeline(*vertexShader, *pixelShader, RenderFormat::R8G8B8A8_UNORM, depth.format,
                                     RenderFormat::R32G32B32_FLOAT, 12);
        run([&](RenderCommandList& commands) {
            const RenderTextureBarrier toWrite[] = {{color.get(), RenderTextureLayout::COLOR_WRITE},
                                                    {depthTexture.get(), RenderTextureLayout::DEPTH_WRITE}};
            commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toWrite, 2);
            commands.setFramebuffer(framebuffer.get());
            commands.clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f}, nullptr, 0);
            // The clear value lies beyond the viewport's far depth of 0.75, so the first quad
            // passes everywhere.
            commands.clearDepth(true, 1.0f, nullptr, 0);
            commands.setPipeline(pipeline.get());
            commands.setGraphicsPipelineLayout(layout.get());
            const RenderViewport viewport{0.0f, 0.0f, float(W), float(H), MinDepth, MaxDepth};
            const RenderRect scissor{0, 0, int32_t(W), int32_t(H)};
            commands.setViewports(&viewport, 1);
            commands.setScissors(&scissor, 1);
            // The slope goes first, so the flat quad has to be rejected on the left and accepted
            // on the right. Without a working depth test it would cover the whole target in green.
            for (const auto& [buffer, colour] : {std::pair{slope.get(), red}, std::pair{flat.get(), green}}) {
                commands.setGraphicsPushConstants(0, colour);
                // 72 bytes are six vertices of three floats.
                const RenderVertexBufferView view{RenderBufferReference(buffer), 72};
                commands.setVertexBuffers(0, &view, 1, &slot);
                commands.drawInstanced(6, 1, 0, 0);
            }
        });
        const auto texels = readTexture(color.get(), W, H, RenderFormat::R8G8B8A8_UNORM);
        const auto depths = readTexture(depthTexture.get(), W, H, depth.format);
        for (uint32_t y = 0; y < H; y++) {
            for (uint32_t x = 0; x < W; x++) {
                const size_t index = size_t(y) * W + x;
                // Depth is sampled at the texel centre. Column 0 has z 0.03125 and depth 0.265625;
                // column 8 has z 0.53125 and depth 0.515625, just behind the flat quad's 0.5.
                const double z = (double(x) + 0.5) / W;
                const double slopeDepth = MinDepth + z * (MaxDepth - MinDepth);
                const double flatDepth = MinDepth + 0.5 * (MaxDepth - MinDepth);
                const bool flatWins = flatDepth < slopeDepth;
                uint32_t pixel;
                memcpy(&pixel, texels.data() + index * 4, 4);
                // Read as a little-endian word, red is the lowest byte and alpha the highest, so
                // opaque red is 0xFF0000FF. Both colours use only 0 and 1, which are exact in 8
                // bits, so no tolerance is needed.
                EXPECT_EQ(pixel, flatWins ? 0xFF00FF00u : 0xFF0000FFu) << x << "," << y;
                double stored;
                if (depth.format == RenderFormat::D32_FLOAT) {
                    float value;
                    memcpy(&value, depths.data() + index * 4, 4);
                    stored = value;
                } else {
                    // D16 texels take two bytes, and dividing by 65535 brings them back to the 0
                    // to 1 range.
                    uint16_t value;
                    memcpy(&value, depths.data() + index * 2, 2);
                    stored = value / 65535.0;
                }
                // D32_FLOAT has step 0, so 1e-6 leaves room for interpolation error. D16 gets one
                // full step, about 1.5e-5, which it needs because 0.5 falls between the stored
                // values 32767 and 32768.
                EXPECT_NEAR(stored, flatWins ? flatDepth : slopeDepth, std::max(depth.step, 1e-6)) << x << "," << y;
            }
        }
    }
}

}  // namespace
