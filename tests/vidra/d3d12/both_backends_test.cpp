// One test body, two devices: drawing, sampling, compute and resolves through
// the render interface on Vulkan and on Direct3D 12 (vkd3d), each with the
// shaders its device consumes, checked pixel by pixel against the CPU.

#include <gtest/gtest.h>

#include <cstring>

#include "dxbc_shaders.hpp"
#include "fullscreen_vert.h"
#include "gpu_fixture.hpp"
#include "render/d3d12/d3d12_backend.hpp"
#include "static_sample_frag.h"
#include "store_comp.h"
#include "triangle_frag.h"
#include "triangle_vert.h"

namespace {

using namespace Vidra;

// The test parameter. It selects the render interface, the shader form handed to it and the
// concrete classes that pipelineBuilt casts to.
enum class Backend { Vulkan, D3D12 };

// A test shader in both forms.
struct ShaderPair {
    // The words are borrowed, not owned: they point into the generated header's array.
    const uint32_t* spirv;
    // Counted in bytes, not in words.
    size_t spirvSize;
    // A function rather than data, so the DXBC bytes are made only in a run on Direct3D 12.
    std::vector<uint8_t> (*dxbc)();
};

// Taking the array by reference keeps its length, so sizeof(words) is 4 * N bytes. With a pointer
// parameter it would be the size of the pointer.
template <size_t N>
ShaderPair pair(const uint32_t (&words)[N], std::vector<uint8_t> (*dxbc)()) {
    return {words, sizeof(words), dxbc};
}

// Rows are taken as tightly packed, four bytes a texel: with width 32, the texel at x = 3, y = 2
// starts at byte (2 * 32 + 3) * 4 = 268. The copy through memcpy avoids reading a byte array
// through a uint32_t pointer.
uint32_t pixelAt(const std::vector<uint8_t>& texels, uint32_t width, uint32_t x, uint32_t y) {
    uint32_t value;
    memcpy(&value, texels.data() + (size_t(y) * width + x) * 4, 4);
    return value;
}

// Red goes into the lowest byte, which on a little-endian machine is the memory order of
// R8G8B8A8_UNORM, so the result compares directly with pixelAt. Yellow, rgba(255, 255, 0, 255), is
// 0xFF00FFFF.
constexpr uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// Overriding createInterface is what turns the shared GPU fixture into a fixture for either
// backend. The helpers below keep the remaining differences, shader form and native pipeline
// handle, out of the test bodies.
class BothBackends : public gpu_test::GpuTest, public testing::WithParamInterface<Backend> {
protected:
    std::unique_ptr<RenderInterface> createInterface() override {
        return GetParam() == Backend::Vulkan ? CreateVulkanInterface() : CreateD3D12Interface();
    }
    // The framebuffer refers to the target, so it goes first, and both go before the base class
    // tears down what they were created from.
    void TearDown() override {
        framebuffer.reset();
        target.reset();
        GpuTest::TearDown();
    }

    std::unique_ptr<RenderShader> shader(const ShaderPair& shaders) {
        // Each interface names the form its device consumes; the test hands it that form.
        EXPECT_EQ(renderInterface->getCapabilities().shaderFormat,
                  GetParam() == Backend::Vulkan ? RenderShaderFormat::SPIRV : RenderShaderFormat::DXBC);
        if (GetParam() == Backend::Vulkan) {
            return device->createShader(shaders.spirv, shaders.spirvSize, "main", RenderShaderFormat::SPIRV);
        }
        // The bytes are kept in a local so that they stay alive for the whole createShader call. A
        // temporary used only for data() would be gone before the call began.
        const std::vector<uint8_t> bytes = shaders.dxbc();
        return device->createShader(bytes.data(), bytes.size(), "main", renderInterface->getCapabilities().shaderFormat);
    }
    // createGraphicsPipeline and createComputePipeline return an object that says nothing about
    // success by itself, so the native handle inside is examined. The casts are unchecked and hold
    // only because the parameter names the backend that made the pipeline.
    bool pipelineBuilt(const RenderPipeline& pipeline) const {
        if (GetParam() == Backend::Vulkan) {
            // The type is read through the common base first. It decides between the compute and
            // the graphics class, and the wrong cast would read a different object's layout.
            if (static_cast<const VulkanPipeline&>(pipeline).type == RenderPipelineType::COMPUTE) {
                return static_cast<const VulkanComputePipeline&>(pipeline).vk != VK_NULL_HANDLE;
            }
            return static_cast<const VulkanGraphicsPipeline&>(pipeline).vk != VK_NULL_HANDLE;
        }
        if (static_cast<const D3D12Pipeline&>(pipeline).type == RenderPipelineType::COMPUTE) {
            return static_cast<const D3D12ComputePipeline&>(pipeline).pipelineState != nullptr;
        }
        return static_cast<const D3D12GraphicsPipeline&>(pipeline).pipelineState != nullptr;
    }
    // Must run before beginPass, which uses both the target and its framebuffer. A sample count
    // above one makes a target that has to be resolved before it can be compared pixel by pixel.
    void makeTarget(uint32_t width, uint32_t height, uint32_t sampleCount = 1) {
        target = makeTexture(width, height, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET, sampleCount);
        const RenderTexture* attachments[] = {target.get()};
        framebuffer = device->createFramebuffer({attachments, 1, nullptr, false});
    }
    // The target has to be in the COLOR_WRITE layout before it is cleared or drawn to, so the
    // barrier comes first. Viewport and scissor cover the whole target, and neither is part of the
    // pipeline, so both are set for each recording.
    void beginPass(RenderCommandList& commands, uint32_t width, uint32_t height) {
        const RenderTextureBarrier barrier(target.get(), RenderTextureLayout::COLOR_WRITE);
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        commands.setFramebuffer(framebuffer.get());
        const RenderViewport viewport{0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
        const RenderRect scissor{0, 0, int32_t(width), int32_t(height)};
        commands.setViewports(&viewport, 1);
        commands.setScissors(&scissor, 1);
    }

    std::unique_ptr<RenderTexture> target;
    std::unique_ptr<RenderFramebuffer> framebuffer;
};

TEST_P(BothBackends, DrawsATriangleWithVertexBufferAndPushConstants) {
    constexpr uint32_t W = 32, H = 32;
    makeTarget(W, H);
    auto vertexShader = shader(pair(triangle_vert, dxbc_shaders::triangleVertex));
    auto pixelShader = shader(pair(triangle_frag, dxbc_shaders::trianglePixel));
    // Sixteen bytes, the four floats of color, visible to the pixel stage only.
    const RenderPushConstantRange range{0, 0, 0, 16, RenderShaderStage::PIXEL};
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = &range;
    layoutDesc.pushConstantRangesCount = 1;
    // On Direct3D 12 a root signature must explicitly permit an input layout. A pipeline that
    // reads vertex attributes could not be created without it.
    layoutDesc.allowInputLayout = true;
    auto layout = device->createPipelineLayout(layoutDesc);
    // The stride of 8 is the size of one R32G32_FLOAT position, the slot's only element.
    const RenderInputSlot slot{0, 8, RenderInputSlotClassification::PER_VERTEX_DATA};
    const RenderInputElement element{"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0};
    RenderGraphicsPipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout.get();
    pipelineDesc.vertexShader = vertexShader.get();
    pipelineDesc.pixelShader = pixelShader.get();
    pipelineDesc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    pipelineDesc.renderTargetCount = 1;
    pipelineDesc.inputSlots = &slot;
    pipelineDesc.inputSlotsCount = 1;
    pipelineDesc.inputElements = &element;
    pipelineDesc.inputElementsCount = 1;
    pipelineDesc.depthClipEnabled = true;
    auto pipeline = device->createGraphicsPipeline(pipelineDesc);
    ASSERT_TRUE(pipelineBuilt(*pipeline));

    // Top-left, top-right and bottom-left corners: the upper-left half.
    const float vertices[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
    auto vertexBuffer = makeBuffer(sizeof(vertices), RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX);
    memcpy(vertexBuffer->map(0, nullptr), vertices, sizeof(vertices));
    vertexBuffer->unmap(0, nullptr);
    const float color[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    run([&](RenderCommandList& commands) {
        beginPass(commands, W, H);
        // The blue clear comes before the draw, so every pixel the triangle leaves alone has a
        // known value to be compared with.
        commands.clearColor(0, {0.0f, 0.0f, 1.0f, 1.0f}, nullptr, 0);
        commands.setPipeline(pipeline.get());
        commands.setGraphicsPipelineLayout(layout.get());
        commands.setGraphicsPushConstants(0, color);
        const RenderVertexBufferView view{RenderBufferReference(vertexBuffer.get()), sizeof(vertices)};
        commands.setVertexBuffers(0, &view, 1, &slot);
        commands.drawInstanced(3, 1, 0, 0);
    });

    // A pixel is covered when its centre lies inside, x + y < W; centres on the
    // diagonal itself are left out (the fill rules of the two APIs agree elsewhere).
    const auto texels = readTexture(target.get(), W, H, RenderFormat::R8G8B8A8_UNORM);
    uint32_t covered = 0;
    for (uint32_t y = 0; y < H; y++) {
        for (uint32_t x = 0; x < W; x++) {
            // The sum is x + y + 1: for x = 10, y = 20 it is 31 and the pixel is inside, for x =
            // 10, y = 21 it is 32 and lies on the diagonal. Halves are exact in a float, so the
            // equality test below is reliable.
            const float sum = float(x) + 0.5f + float(y) + 0.5f;
            if (sum == float(W)) continue;
            const bool inside = sum < float(W);
            covered += inside;
            EXPECT_EQ(pixelAt(texels, W, x, y), inside ? rgba(255, 255, 0, 255) : rgba(0, 0, 255, 255))
                << x << "," << y;
        }
    }
    // The rows hold 31, 30, ... 0 covered pixels, together 32 * 31 / 2 = 496. The count makes sure
    // the comparison really met both colours and did not skip its way past the triangle.
    EXPECT_EQ(covered, W * (W - 1) / 2);
}

// The texture in the set's view table, the sampler fixed in the layout (a
// static sampler on Direct3D 12, an immutable one on Vulkan).
TEST_P(BothBackends, SamplesATextureThroughADescriptorTableAndAFixedSampler) {
    makeTarget(4, 4);
    const uint32_t texels[4] = {rgba(10, 20, 30, 255), rgba(40, 50, 60, 255), rgba(70, 80, 90, 255),
                                rgba(100, 110, 120, 255)};
    auto upload = makeBuffer(sizeof(texels), RenderHeapType::UPLOAD);
    memcpy(upload->map(0, nullptr), texels, sizeof(texels));
    upload->unmap(0, nullptr);
    auto image = makeTexture(2, 2, RenderFormat::R8G8B8A8_UNORM, 0);

    RenderSamplerDesc samplerDesc;
    samplerDesc.minFilter = samplerDesc.magFilter = RenderFilter::LINEAR;
    samplerDesc.mipmapMode = RenderMipmapMode::NEAREST;
    samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = RenderTextureAddressMode::CLAMP;
    auto sampler = device->createSampler(samplerDesc);
    // The array is reached through ranges and setDesc, which are used twice, for the descriptor
    // set and for the pipeline layout, so it has to live until both exist.
    const RenderSampler* fixed[] = {sampler.get()};
    // The sampler range carries a pointer to its sampler and is thereby fixed; the texture range
    // has none and is filled through the set.
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::SAMPLER, 1, 0, fixed},
                                            {RenderDescriptorRangeType::TEXTURE, 1, 1, nullptr}};
    // The set and the layout are built from the same description, which is what makes the set fit
    // the table the pipeline expects.
    const RenderDescriptorSetDesc setDesc{ranges, 2, false, 0};
    auto set = device->createDescriptorSet(setDesc);
    // Index 1 is the texture, since the fixed sampler still occupies index 0. The SHADER_READ
    // layout named here is the one the image has to be in when drawing, and the second barrier
    // below brings it there.
    set->setTexture(1, image.get(), RenderTextureLayout::SHADER_READ, nullptr);

    auto vertexShader = shader(pair(fullscreen_vert, dxbc_shaders::fullscreenVertex));
    auto pixelShader = shader(pair(static_sample_frag, dxbc_shaders::staticSamplePixel));
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.descriptorSetDescs = &setDesc;
    layoutDesc.descriptorSetDescsCount = 1;
    auto layout = device->createPipelineLayout(layoutDesc);
    auto pipeline = makeTargetPipeline(layout.get(), vertexShader.get(), pixelShader.get());
    ASSERT_TRUE(pipelineBuilt(*pipeline));

    run([&](RenderCommandList& commands) {
        // The image goes to COPY_DEST for the upload and to SHADER_READ before the pass. The
        // second barrier also makes the draw wait for the copied texels.
        const RenderTextureBarrier toCopy(image.get(), RenderTextureLayout::COPY_DEST);
        commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        commands.copyTextureRegion(
            RenderTextureCopyLocation::Subresource(image.get()),
            RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8G8B8A8_UNORM, 2, 2, 1, 2));
        const RenderTextureBarrier toRead(image.get(), RenderTextureLayout::SHADER_READ);
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
        beginPass(commands, 4, 4);
        commands.setPipeline(pipeline.get());
        commands.setGraphicsPipelineLayout(layout.get());
        commands.setGraphicsDescriptorSet(set.get(), 0);
        // Three vertices without a vertex buffer: the vertex shader has to produce the corners
        // itself, so the layout above does not ask for an input layout.
        commands.drawInstanced(3, 1, 0, 0);
    });
    // The centre of a 2x2 texture filtered linearly is the mean of its four texels.
    const auto result = readTexture(target.get(), 4, 4, RenderFormat::R8G8B8A8_UNORM);
    // Per channel the mean is (10 + 40 + 70 + 100) / 4 = 55, (20 + 50 + 80 + 110) / 4 = 65 and (30
    // + 60 + 90 + 120) / 4 = 75. All sixteen pixels are expected to hold it, whatever their
    // position.
    const uint32_t mean = rgba(55, 65, 75, 255);
    for (uint32_t y = 0; y < 4; y++) {
        for (uint32_t x = 0; x < 4; x++) {
            const uint32_t value = pixelAt(result, 4, x, y);
            for (int c = 0; c < 4; c++) {
                // Filtering hardware works with limited weight precision, so a channel may be off
                // by one. The channels are taken apart because a tolerance on the packed value
                // would cover red only.
                EXPECT_NEAR(int((value >> (8 * c)) & 0xFF), int((mean >> (8 * c)) & 0xFF), 1) << x << "," << y;
            }
        }
    }
}

TEST_P(BothBackends, ComputeShaderWritesABufferWithPushConstants) {
    constexpr uint32_t Count = 200;
    auto compute = shader(pair(store_comp, dxbc_shaders::storeCompute));
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr},
                                            {RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 1, nullptr}};
    const RenderDescriptorSetDesc setDesc{ranges, 2, false, 0};
    // Whole four-word rows: a DXBC constant buffer is declared in rows, and vkd3d
    // declares the Vulkan push-constant block of the row's size.
    const RenderPushConstantRange range{0, 0, 0, 16, RenderShaderStage::COMPUTE};
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = &range;
    layoutDesc.pushConstantRangesCount = 1;
    layoutDesc.descriptorSetDescs = &setDesc;
    layoutDesc.descriptorSetDescsCount = 1;
    auto layout = device->createPipelineLayout(layoutDesc);
    auto pipeline = device->createComputePipeline({layout.get(), compute.get(), nullptr, 0});
    ASSERT_TRUE(pipelineBuilt(*pipeline));

    // One element more than the shader writes, to show the count is kept.
    auto values = makeBuffer((Count + 1) * 4, RenderHeapType::DEFAULT,
                             RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS);
    // The storage buffer lives in a DEFAULT heap, which the CPU does not map, so its content
    // reaches the test through this READBACK buffer. Both have the same size because copyBuffer is
    // given no region.
    auto readback = makeBuffer((Count + 1) * 4, RenderHeapType::READBACK);
    auto set = device->createDescriptorSet(setDesc);
    // The buffer is viewed as elements of four bytes, one uint32_t each.
    const RenderBufferStructuredView words{4, 0};
    set->setBuffer(1, values.get(), (Count + 1) * 4, &words, nullptr);

    // Factor, element count and offset, in the order that gives i * 7 + 1000 below; the fourth
    // word fills the row.
    const uint32_t constants[4] = {7, Count, 1000, 0};
    run([&](RenderCommandList& commands) {
        const RenderBufferBarrier toWrite(values.get(), RenderBufferAccess::WRITE);
        commands.barriers(RenderBarrierStage::COMPUTE, &toWrite, 1, nullptr, 0);
        commands.setPipeline(pipeline.get());
        commands.setComputePipelineLayout(layout.get());
        commands.setComputePushConstants(0, constants);
        commands.setComputeDescriptorSet(set.get(), 0);
        // The division rounds up to whole groups of 64: (200 + 63) / 64 = 4 groups, which is 256
        // invocations for 200 elements. The count in the constants is what keeps the surplus 56
        // from writing.
        commands.dispatch((Count + 63) / 64, 1, 1);
        // Without this barrier the copy could read the buffer before the shader's writes are
        // finished and visible.
        const RenderBufferBarrier toRead(values.get(), RenderBufferAccess::READ);
        commands.barriers(RenderBarrierStage::COPY, &toRead, 1, nullptr, 0);
        commands.copyBuffer(readback.get(), values.get());
    });
    const auto bytes = readBuffer(readback.get(), (Count + 1) * 4);
    for (uint32_t i = 0; i < Count; i++) {
        uint32_t value;
        memcpy(&value, bytes.data() + i * 4, 4);
        // For i = 3 the value is 1021, for the last i = 199 it is 2393. ASSERT stops at the first
        // mismatch instead of printing up to 200 of them.
        ASSERT_EQ(value, i * 7 + 1000) << i;
    }
}

TEST_P(BothBackends, ResolvesAMultisampledTargetWhereOffered) {
    // The result is a bit mask of sample counts. A device without the four-sample bit for this
    // format skips the test rather than failing it.
    if (!(device->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM) & RenderSampleCount::COUNT_4)) {
        GTEST_SKIP() << "the device has no four-sample targets";
    }
    makeTarget(8, 8, 4);
    auto resolved = makeTexture(8, 8, RenderFormat::R8G8B8A8_UNORM, 0);
    const RenderRect half{0, 0, 4, 8};
    run([&](RenderCommandList& commands) {
        beginPass(commands, 8, 8);
        commands.clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f}, nullptr, 0);
        // The rectangle gives left, top, right and bottom with the far edges excluded, so columns
        // 0 to 3 turn white over the black of the first clear. Its edge lies between pixels, so
        // the four samples of any pixel agree and resolving gives exact black or white, with no
        // grey to allow for.
        commands.clearColor(0, {1.0f, 1.0f, 1.0f, 1.0f}, &half, 1);
        const RenderTextureBarrier barriers[] = {{target.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                                 {resolved.get(), RenderTextureLayout::RESOLVE_DEST}};
        // Source and destination need different layouts for a resolve, and both are changed in one
        // call before it is recorded.
        commands.barriers(RenderBarrierStage::COPY, nullptr, 0, barriers, 2);
        commands.resolveTexture(resolved.get(), target.get());
    });
    const auto texels = readTexture(resolved.get(), 8, 8, RenderFormat::R8G8B8A8_UNORM);
    for (uint32_t y = 0; y < 8; y++) {
        for (uint32_t x = 0; x < 8; x++) {
            EXPECT_EQ(pixelAt(texels, 8, x, y), x < 4 ? rgba(255, 255, 255, 255) : rgba(0, 0, 0, 255)) << x << "," << y;
        }
    }
}

// The lambda gives the runs readable names ending in /Vulkan and /D3D12 instead of an index.
// GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Devices, BothBackends, testing::Values(Backend::Vulkan, Backend::D3D12),
                         [](const testing::TestParamInfo<Backend>& info) {
                             return info.param == Backend::Vulkan ? "Vulkan" : "D3D12";
                         });

}  // namespace
