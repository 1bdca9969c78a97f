// Rendering on the machine's Vulkan device: clears, a triangle from a
// pipeline built with shaders compiled at build time, compute, texture
// uploads, descriptor arrays and resolves, each checked pixel by pixel against
// what the CPU computes.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <thread>

#include "fill_comp.h"
#include "fullscreen_vert.h"
#include "gpu_fixture.hpp"
#include "sample_frag.h"
#include "triangle_frag.h"
#include "triangle_vert.h"

namespace {

using namespace Vidra;
using gpu_test::GpuTest;

// Taking the array by reference keeps its length in the type, so `sizeof(words)` is the size of
// the whole shader in bytes. With a pointer parameter it would be the size of the pointer.
template <size_t N>
std::unique_ptr<RenderShader> makeShader(RenderDevice& device, const uint32_t (&words)[N]) {
    return device.createShader(words, sizeof(words), "main", RenderShaderFormat::SPIRV);
}

// Expects tightly packed rows of four-byte texels and does no bounds check. In a 16-wide image,
// pixel (2, 1) starts at byte (1 * 16 + 2) * 4 = 72. The memcpy avoids reading a uint32_t through
// a byte pointer.
uint32_t pixelAt(const std::vector<uint8_t>& texels, uint32_t width, uint32_t x, uint32_t y) {
    uint32_t value;
    memcpy(&value, texels.data() + (size_t(y) * width + x) * 4, 4);
    return value;
}

// Red goes in the lowest byte, so on a little-endian machine the value equals the four R, G, B, A
// bytes as they lie in memory, which is how pixelAt loads them. Opaque red is 0xFF0000FF.
constexpr uint32_t rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// Holds the one render target most of these tests draw into. A test calls makeTarget first and
// records toColorWrite at the start of a list, before setting the framebuffer, because a barrier
// would close an open render pass.
class RenderTest : public GpuTest {
protected:
    // The framebuffer refers to the target, so it goes first. Both are released before the base
    // class tears down what they were created from.
    void TearDown() override {
        framebuffer.reset();
        target.reset();
        GpuTest::TearDown();
    }

    // A render target in COLOR_WRITE with its framebuffer.
    void makeTarget(uint32_t width, uint32_t height, uint32_t sampleCount = 1) {
        target = makeTexture(width, height, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET, sampleCount);
        const RenderTexture* attachments[] = {target.get()};
        framebuffer = device->createFramebuffer({attachments, 1, nullptr, false});
        // A failed ASSERT in a helper returns from the helper only; the calling test is marked as
        // failed but carries on.
        ASSERT_EQ(framebuffer->getWidth(), width);
        ASSERT_EQ(framebuffer->getHeight(), height);
    }
    void toColorWrite(RenderCommandList& commands) {
        const RenderTextureBarrier barrier(target.get(), RenderTextureLayout::COLOR_WRITE);
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
    }
    // A layout of one push-constant range and, if given, one descriptor set.
    std::unique_ptr<RenderPipelineLayout> makeLayout(const RenderPushConstantRange& range,
                                                     const RenderDescriptorSetDesc* setDesc = nullptr) {
        RenderPipelineLayoutDesc layoutDesc;
        // Stores the address of the caller's range, which may be a temporary in the call
        // expression, so the description must not outlive this function.
        layoutDesc.pushConstantRanges = &range;
        layoutDesc.pushConstantRangesCount = 1;
        layoutDesc.descriptorSetDescs = setDesc;
        // The count follows the pointer, so leaving out the set description gives a layout without
        // descriptor sets.
        layoutDesc.descriptorSetDescsCount = setDesc != nullptr ? 1 : 0;
        return device->createPipelineLayout(layoutDesc);
    }

    std::unique_ptr<RenderTexture> target;
    // Declared after the target, so that default destruction would also release it first.
    std::unique_ptr<RenderFramebuffer> framebuffer;
};

// Clears everything red and then two rectangles green within the same pass. Every pixel is
// checked, so a rectangle one pixel too large or too small on any side is caught.
TEST_F(RenderTest, ClearsWholeTargetAndRectanglesExcludingRightAndBottomEdges) {
    constexpr uint32_t W = 16, H = 8;
    makeTarget(W, H);
    // The first covers x 2 to 5 and y 1 to 2. The second is a single column at x = 10 with y 5 to
    // 7, and touches the bottom of the target.
    const RenderRect rects[] = {{2, 1, 6, 3}, {10, 5, 11, 8}};
    run([&](RenderCommandList& commands) {
        toColorWrite(commands);
        commands.setFramebuffer(framebuffer.get());
        commands.clearColor(0, {1.0f, 0.0f, 0.0f, 1.0f}, nullptr, 0);
        commands.clearColor(0, {0.0f, 1.0f, 0.0f, 1.0f}, rects, 2);
    });
    const auto texels = readTexture(target.get(), W, H, RenderFormat::R8G8B8A8_UNORM);
    for (uint32_t y = 0; y < H; y++) {
        for (uint32_t x = 0; x < W; x++) {
            // Spells out the half-open rectangles by hand, independently of RenderRect. The second
            // needs no upper limit for y, since it ends at H.
            const bool inRect = (x >= 2 && x < 6 && y >= 1 && y < 3) || (x == 10 && y >= 5);
            EXPECT_EQ(pixelAt(texels, W, x, y), inRect ? rgba(0, 255, 0, 255) : rgba(255, 0, 0, 255))
                << x << "," << y;
        }
    }
}

// Takes a triangle through the whole graphics path: vertex buffer, input layout, push constants,
// viewport and scissor. The result is compared with a coverage rule worked out on the CPU.
TEST_F(RenderTest, DrawsATriangleWithVertexBufferAndPushConstants) {
    constexpr uint32_t W = 32, H = 32;
    makeTarget(W, H);
    auto vertexShader = makeShader(*device, triangle_vert);
    auto pixelShader = makeShader(*device, triangle_frag);
    // 16 bytes for the pixel shader, the size of the four floats in `color` that are pushed below.
    const RenderPushConstantRange range{0, 0, 0, 16, RenderShaderStage::PIXEL};
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = &range;
    layoutDesc.pushConstantRangesCount = 1;
    layoutDesc.allowInputLayout = true;
    auto layout = device->createPipelineLayout(layoutDesc);

    // The stride of 8 bytes is one R32G32_FLOAT position, with no padding between vertices.
    const RenderInputSlot slot{0, 8, RenderInputSlotClassification::PER_VERTEX_DATA};
    const RenderInputElement element{"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0};
    RenderGraphicsPipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout.get();
    pipelineDesc.vertexShader = vertexShader.get();
    pipelineDesc.pixelShader = pixelShader.get();
    // Has to match the format of the target made above, since the pipeline is used inside that
    // framebuffer's render pass.
    pipelineDesc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    pipelineDesc.renderTargetCount = 1;
    pipelineDesc.inputSlots = &slot;
    pipelineDesc.inputSlotsCount = 1;
    pipelineDesc.inputElements = &element;
    pipelineDesc.inputElementsCount = 1;
    pipelineDesc.depthClipEnabled = true;
    auto pipeline = device->createGraphicsPipeline(pipelineDesc);
    ASSERT_NE(static_cast<VulkanGraphicsPipeline*>(pipeline.get())->vk, VK_NULL_HANDLE);
    // The name passed here is made up, and the program index is still expected to be 0.
    EXPECT_EQ(pipeline->getProgram("anything").programIndex, 0u);

    // Top-left, top-right and bottom-left corners: the upper-left half.
    const float vertices[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
    auto vertexBuffer = makeBuffer(sizeof(vertices), RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX);
    // Upload memory is written before the list is submitted, so the draw finds the vertices
    // without a copy or a barrier.
    memcpy(vertexBuffer->map(0, nullptr), vertices, sizeof(vertices));
    vertexBuffer->unmap(0, nullptr);

    const float color[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    run([&](RenderCommandList& commands) {
        toColorWrite(commands);
        commands.setFramebuffer(framebuffer.get());
        // Fills the background blue first, so that pixels outside the triangle have a known colour
        // to be checked against.
        commands.clearColor(0, {0.0f, 0.0f, 1.0f, 1.0f}, nullptr, 0);
        commands.setPipeline(pipeline.get());
        commands.setGraphicsPipelineLayout(layout.get());
        commands.setGraphicsPushConstants(0, color);
        const RenderVertexBufferView view{RenderBufferReference(vertexBuffer.get()), sizeof(vertices)};
        // The slot description goes in again with the view; it is the same object the pipeline was
        // built from, so the two strides agree.
        commands.setVertexBuffers(0, &view, 1, &slot);
        const RenderViewport viewport{0.0f, 0.0f, float(W), float(H), 0.0f, 1.0f};
        const RenderRect scissor{0, 0, int32_t(W), int32_t(H)};
        commands.setViewports(&viewport, 1);
        commands.setScissors(&scissor, 1);
        commands.drawInstanced(3, 1, 0, 0);
    });

    // CPU reference: a pixel is covered when its centre lies inside, x + y < W;
    // centres on the diagonal itself are left out.
    const auto texels = readTexture(target.get(), W, H, RenderFormat::R8G8B8A8_UNORM);
    uint32_t covered = 0;
    for (uint32_t y = 0; y < H; y++) {
        for (uint32_t x = 0; x < W; x++) {
            // Halves and small integers are exact in float, so the comparison with W is reliable.
            // The skipped centres are those with x + y = 31, where coverage hangs on the
            // rasterizer's edge rule.
            const float sum = float(x) + 0.5f + float(y) + 0.5f;
            if (sum == float(W)) {
                continue;
            }
            const bool inside = sum < float(W);
            covered += inside;
            EXPECT_EQ(pixelAt(texels, W, x, y), inside ? rgba(255, 255, 0, 255) : rgba(0, 0, 255, 255))
                << x << "," << y;
        }
    }
    // Guards the reference itself: inside means x + y <= 30, which gives 1 + 2 + ... + 31 = 496
    // pixels, or 32 * 31 / 2.
    EXPECT_EQ(covered, W * (W - 1) / 2);
}

// Has a compute shader fill a buffer from two push constants and a specialization constant, then
// copies the result to readback memory and checks each element.
TEST_F(RenderTest, ComputeShaderWritesABufferWithSpecializationAndPushConstants) {
    constexpr uint32_t Count = 200;
    auto shader = makeShader(*device, fill_comp);
    // Range 0 is not read by the shader: the buffer is flat index 1, binding 1.
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr},
                                            {RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, 1, 1, nullptr}};
    const RenderDescriptorSetDesc setDesc{ranges, 2, false, 0};
    // The layout and the set below are built from the same description, which keeps them
    // compatible when the set is bound. The 8 bytes hold the two constants.
    auto layout = makeLayout({0, 0, 0, 8, RenderShaderStage::COMPUTE}, &setDesc);
    // Gives constant 3 the value 1000, which returns below as the offset added to every element.
    const RenderSpecConstant spec{3, 1000};
    auto pipeline = device->createComputePipeline({layout.get(), shader.get(), &spec, 1});
    ASSERT_NE(static_cast<VulkanComputePipeline*>(pipeline.get())->vk, VK_NULL_HANDLE);

    auto values = makeBuffer(Count * 4, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    auto readback = makeBuffer(Count * 4, RenderHeapType::READBACK);
    auto set = device->createDescriptorSet(setDesc);
    // Index 0 belongs to the unused constant buffer range and is left unwritten. The size of 0
    // selects the whole buffer.
    set->setBuffer(1, values.get(), 0, nullptr, nullptr);

    // The factor and the number of elements. The factor reappears in the expected value below.
    const uint32_t constants[2] = {7, Count};
    run([&](RenderCommandList& commands) {
        commands.setPipeline(pipeline.get());
        commands.setComputePipelineLayout(layout.get());
        commands.setComputePushConstants(0, constants);
        commands.setComputeDescriptorSet(set.get(), 0);
        // Rounds up, so a partly filled last group is dispatched too: (200 + 63) / 64 = 4 groups.
        commands.dispatch((Count + 63) / 64, 1, 1);
        // Without this barrier the copy could run before the shader's writes are finished and
        // visible to it.
        const RenderBufferBarrier barrier(values.get(), RenderBufferAccess::READ);
        commands.barriers(RenderBarrierStage::COPY, &barrier, 1, nullptr, 0);
        commands.copyBuffer(readback.get(), values.get());
    });
    const auto bytes = readBuffer(readback.get(), Count * 4);
    for (uint32_t i = 0; i < Count; i++) {
        uint32_t value;
        memcpy(&value, bytes.data() + i * 4, 4);
        // The last element, for instance, is 199 * 7 + 1000 = 2393. ASSERT stops at the first
        // wrong value instead of reporting up to 200 of them.
        ASSERT_EQ(value, i * 7 + 1000) << i;
    }
}

// Four 1x1 textures uploaded from one buffer, read through a texture array
// whose flat descriptor indices start after the sampler's.
TEST_F(RenderTest, SamplesTheTextureArrayElementOfItsFlatIndex) {
    makeTarget(4, 4);
    // Four distinct colours, so that reading the wrong array element cannot give the expected
    // result.
    const uint32_t colors[4] = {rgba(10, 20, 30, 255), rgba(40, 50, 60, 255), rgba(70, 80, 90, 255),
                                rgba(100, 110, 120, 255)};
    auto upload = makeBuffer(sizeof(colors), RenderHeapType::UPLOAD);
    memcpy(upload->map(0, nullptr), colors, sizeof(colors));
    upload->unmap(0, nullptr);
    std::vector<std::unique_ptr<RenderTexture>> textures;
    for (int i = 0; i < 4; i++) {
        textures.push_back(makeTexture(1, 1, RenderFormat::R8G8B8A8_UNORM, 0));
    }

    RenderSamplerDesc samplerDesc;
    // Nearest filtering returns a texel unchanged, which allows an exact comparison.
    samplerDesc.minFilter = samplerDesc.magFilter = RenderFilter::NEAREST;
    samplerDesc.mipmapMode = RenderMipmapMode::NEAREST;
    samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = RenderTextureAddressMode::CLAMP;
    auto sampler = device->createSampler(samplerDesc);
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::SAMPLER, 1, 0, nullptr},
                                            {RenderDescriptorRangeType::TEXTURE, 4, 1, nullptr}};
    const RenderDescriptorSetDesc setDesc{ranges, 2, false, 0};
    auto set = device->createDescriptorSet(setDesc);
    set->setSampler(0, sampler.get());
    for (uint32_t i = 0; i < 4; i++) {
        // Flat index 0 is the sampler, so texture i sits at 1 + i. The layout given is the one the
        // textures will have when the draw runs, not the one they are in now.
        set->setTexture(1 + i, textures[i].get(), RenderTextureLayout::SHADER_READ, nullptr);
    }

    auto vertexShader = makeShader(*device, fullscreen_vert);
    auto pixelShader = makeShader(*device, sample_frag);
    auto layout = makeLayout({0, 0, 0, 4, RenderShaderStage::PIXEL}, &setDesc);
    auto pipeline = makeTargetPipeline(layout.get(), vertexShader.get(), pixelShader.get());

    // Uploads the textures again in every round and changes just the pushed index, so the only
    // difference between rounds is the element that is sampled. From the second round on, the
    // textures come from SHADER_READ back to COPY_DEST.
    for (uint32_t index = 0; index < 4; index++) {
        run([&](RenderCommandList& commands) {
            std::vector<RenderTextureBarrier> toCopy;
            for (auto& texture : textures) {
                toCopy.emplace_back(texture.get(), RenderTextureLayout::COPY_DEST);
            }
            commands.barriers(RenderBarrierStage::COPY, nullptr, 0, toCopy.data(), 4);
            for (uint32_t i = 0; i < 4; i++) {
                // Each texture takes four bytes of the upload buffer: texture 3 starts at byte 12.
                commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(textures[i].get()),
                                           RenderTextureCopyLocation::PlacedFootprint(
                                               upload.get(), RenderFormat::R8G8B8A8_UNORM, 1, 1, 1, 1, i * 4));
            }
            std::vector<RenderTextureBarrier> toRead;
            for (auto& texture : textures) {
                toRead.emplace_back(texture.get(), RenderTextureLayout::SHADER_READ);
            }
            // The target joins the four textures in one barrier call, hence the count of 5. This
            // has to precede setFramebuffer and the draw, as a barrier ends the render pass.
            toRead.emplace_back(target.get(), RenderTextureLayout::COLOR_WRITE);
            commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toRead.data(), 5);
            commands.setFramebuffer(framebuffer.get());
            commands.setPipeline(pipeline.get());
            commands.setGraphicsPipelineLayout(layout.get());
            commands.setGraphicsDescriptorSet(set.get(), 0);
            commands.setGraphicsPushConstants(0, &index);
            const RenderViewport viewport{0.0f, 0.0f, 4.0f, 4.0f, 0.0f, 1.0f};
            const RenderRect scissor{0, 0, 4, 4};
            commands.setViewports(&viewport, 1);
            commands.setScissors(&scissor, 1);
            // No vertex buffer is bound, so the shader has to make the three vertices without one.
            commands.drawInstanced(3, 1, 0, 0);
        });
        const auto texels = readTexture(target.get(), 4, 4, RenderFormat::R8G8B8A8_UNORM);
        // One pixel is enough, since the whole target is drawn from a single 1x1 texture.
        EXPECT_EQ(pixelAt(texels, 4, 1, 2), colors[index]) << index;
    }
}

TEST_F(RenderTest, ResolvesAMultisampledTarget) {
    // Stated as a requirement: a device without 4x support for this format fails here, before a
    // target is made with an unsupported count.
    ASSERT_TRUE(device->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM) & RenderSampleCount::COUNT_4);
    makeTarget(8, 8, 4);
    auto resolved = makeTexture(8, 8, RenderFormat::R8G8B8A8_UNORM, 0);
    // The left four columns. The edge lies on a pixel boundary, so all samples of a pixel agree
    // and the resolved colours are exactly white or black.
    const RenderRect half{0, 0, 4, 8};
    run([&](RenderCommandList& commands) {
        toColorWrite(commands);
        commands.setFramebuffer(framebuffer.get());
        commands.clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f}, nullptr, 0);
        commands.clearColor(0, {1.0f, 1.0f, 1.0f, 1.0f}, &half, 1);
        // Both textures are moved to their resolve layouts together. The barrier also ends the
        // render pass, outside of which a resolve command has to be recorded.
        const RenderTextureBarrier barriers[] = {{target.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                                 {resolved.get(), RenderTextureLayout::RESOLVE_DEST}};
        commands.barriers(RenderBarrierStage::COPY, nullptr, 0, barriers, 2);
        commands.resolveTexture(resolved.get(), target.get());
    });
    const auto texels = readTexture(resolved.get(), 8, 8, RenderFormat::R8G8B8A8_UNORM);
    // One pixel from each half: x = 1 lies in the white part and x = 6 in the black one.
    EXPECT_EQ(pixelAt(texels, 8, 1, 1), rgba(255, 255, 255, 255));
    EXPECT_EQ(pixelAt(texels, 8, 6, 7), rgba(0, 0, 0, 255));
}

// Marks a single red pixel in a blue source, then copies it once as a whole texture and once as a
// shifted region. The position of the red pixel shows whether the offsets were applied.
TEST_F(RenderTest, CopiesTexturesWithEveryMipAndRegions) {
    auto source = makeTexture(8, 4, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto copy = makeTexture(8, 4, RenderFormat::R8G8B8A8_UNORM, 0);
    auto part = makeTexture(8, 4, RenderFormat::R8G8B8A8_UNORM, 0);
    const RenderTexture* attachments[] = {source.get()};
    auto sourceFramebuffer = device->createFramebuffer({attachments, 1, nullptr, false});
    // Left, top, front, then right, bottom, back, the last three exclusive: a region of 2 by 2
    // texels at (2, 1).
    const RenderBox box{2, 1, 0, 4, 3, 1};
    run([&](RenderCommandList& commands) {
        const RenderTextureBarrier toWrite(source.get(), RenderTextureLayout::COLOR_WRITE);
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);
        commands.setFramebuffer(sourceFramebuffer.get());
        commands.clearColor(0, {0.0f, 0.0f, 1.0f, 1.0f}, nullptr, 0);
        // One pixel wide and high, at (2, 1), which is the top-left texel of the box above.
        const RenderRect corner{2, 1, 3, 2};
        commands.clearColor(0, {1.0f, 0.0f, 0.0f, 1.0f}, &corner, 1);
        const RenderTextureBarrier barriers[] = {{source.get(), RenderTextureLayout::COPY_SOURCE},
                                                 {copy.get(), RenderTextureLayout::COPY_DEST},
                                                 {part.get(), RenderTextureLayout::COPY_DEST}};
        commands.barriers(RenderBarrierStage::COPY, nullptr, 0, barriers, 3);
        commands.copyTexture(copy.get(), source.get());
        // The box goes to (5, 2), so source (2, 1) lands on (5, 2) and source (3, 2) on (6, 3).
        // Only these four texels of `part` are written, so the checks below stay within them.
        commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(part.get()),
                                   RenderTextureCopyLocation::Subresource(source.get()), 5, 2, 0, &box);
    });
    const auto whole = readTexture(copy.get(), 8, 4, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(pixelAt(whole, 8, 2, 1), rgba(255, 0, 0, 255));
    EXPECT_EQ(pixelAt(whole, 8, 7, 3), rgba(0, 0, 255, 255));
    const auto placed = readTexture(part.get(), 8, 4, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(pixelAt(placed, 8, 5, 2), rgba(255, 0, 0, 255));
    EXPECT_EQ(pixelAt(placed, 8, 6, 3), rgba(0, 0, 255, 255));
}

// Submits batches without command lists, which still have to signal and wait, and then submits
// from two threads at once. There are no expectations for the second part: it passes if the waits
// return and nothing is reported.
TEST_F(RenderTest, FencesAndSemaphoresOrderSubmissionsEvenWithoutLists) {
    auto semaphore = device->createCommandSemaphore();
    RenderCommandSemaphore* semaphores[] = {semaphore.get()};
    // Signals the semaphore and nothing else. The next call waits for it and signals the fence, so
    // the wait on the fence covers both submissions.
    queue->executeCommandLists(nullptr, 0, nullptr, 0, semaphores, 1, nullptr);
    queue->executeCommandLists(nullptr, 0, semaphores, 1, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());
    // The fence was reset by the wait and serves the next submission.
    queue->executeCommandLists(nullptr, 0, nullptr, 0, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());

    // Two threads submit through queues that share the family's queues.
    auto otherQueue = device->createCommandQueue(RenderCommandListType::DIRECT);
    auto otherList = otherQueue->createCommandList(RenderCommandListType::DIRECT);
    auto otherFence = device->createCommandFence();
    // Waiting for the fence in each round is what allows the list and the fence to be used again
    // in the next one. Each thread is given its own queue object, list and fence, so the only
    // things shared lie underneath them.
    auto submitMany = [](RenderCommandQueue* submitQueue, RenderCommandList* submitList, RenderCommandFence* f) {
        for (int i = 0; i < 20; i++) {
            submitList->begin();
            submitList->end();
            const RenderCommandList* lists[] = {submitList};
            submitQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, f);
            submitQueue->waitForCommandFence(f);
        }
    };
    std::thread other(submitMany, otherQueue.get(), otherList.get(), otherFence.get());
    submitMany(queue.get(), list.get(), fence.get());
    // Joined before the end of the test, because the thread uses raw pointers to objects that the
    // locals above own.
    other.join();
}

// A frame of one-pixel draws, each with its own scissor and colour, recorded
// twice: the second recording reuses the command memory the first one gave
// back, and the recycled commands still draw every pixel in its own colour.
TEST_F(RenderTest, RecordingAFrameAgainTakesNoHeapMemoryAndDrawsTheSame) {
    constexpr uint32_t W = 16, H = 16;
    makeTarget(W, H);
    auto vertexShader = makeShader(*device, fullscreen_vert);
    auto pixelShader = makeShader(*device, triangle_frag);
    auto layout = makeLayout({0, 0, 0, 16, RenderShaderStage::PIXEL});
    auto pipeline = makeTargetPipeline(layout.get(), vertexShader.get(), pixelShader.get());

    // i runs from 0 to 255, so red alone already tells all pixels apart. Blue wraps at 256: i =
    // 100 gives 100, 155 and 703 - 512 = 191.
    auto colorOf = [](uint32_t i) { return rgba(uint8_t(i), uint8_t(255 - i), uint8_t(i * 7 + 3), 255); };
    auto recordFrame = [&](RenderCommandList& commands) {
        toColorWrite(commands);
        commands.setFramebuffer(framebuffer.get());
        commands.setPipeline(pipeline.get());
        commands.setGraphicsPipelineLayout(layout.get());
        const RenderViewport viewport{0.0f, 0.0f, float(W), float(H), 0.0f, 1.0f};
        commands.setViewports(&viewport, 1);
        for (uint32_t i = 0; i < W * H; i++) {
            const int32_t x = int32_t(i % W), y = int32_t(i / W);
            // Each draw covers the whole viewport, and the one-pixel scissor limits it to its own
            // pixel. A scissor or colour taken from another draw would show up as a wrong pixel.
            const RenderRect scissor{x, y, x + 1, y + 1};
            commands.setScissors(&scissor, 1);
            const uint32_t c = colorOf(i);
            // Dividing by 255 is undone when the value is stored in an 8-bit normalized channel,
            // so the pixel can be compared exactly with colorOf(i).
            const float color[4] = {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                                    float((c >> 16) & 0xFF) / 255.0f, 1.0f};
            commands.setGraphicsPushConstants(0, color);
            commands.drawInstanced(3, 1, 0, 0);
        }
    };
    // Bound to the memory object that the list points to, so the counters read later are live
    // values. It holds only as long as the list keeps that object.
    const VulkanCommandMemory& memory = *static_cast<VulkanCommandList*>(list.get())->commandMemory;
    run(recordFrame);
    // Taken after the first frame, which may still need memory from the heap. Only the second
    // frame is held to taking none.
    const uint64_t heapBefore = memory.heapAllocations();
    const uint64_t allocationsBefore = memory.allocations();
    run(recordFrame);
    // The driver keeps the recorded commands in the pool's memory...
    EXPECT_GE(memory.allocations() - allocationsBefore, uint64_t(W * H));
    // ...and the second frame found all of it in the free lists.
    EXPECT_EQ(memory.heapAllocations(), heapBefore);

    const auto texels = readTexture(target.get(), W, H, RenderFormat::R8G8B8A8_UNORM);
    for (uint32_t i = 0; i < W * H; i++) {
        // Reads what the second run left behind, so it checks commands recorded into recycled
        // memory. Index i maps to column i % W and row i / W, as in recordFrame.
        EXPECT_EQ(pixelAt(texels, W, i % W, i / W), colorOf(i)) << i;
    }
}

}  // namespace
