// The recording device the renderer's tests stand on: it must log calls in
// order with their arguments and keep the state callers rely on.

#include <gtest/gtest.h>

#include "support/recording_render_device.hpp"

namespace {

using namespace Vidra;
using test_support::RecordingRenderDevice;
using test_support::RecordingTexture;
using test_support::RenderCallLog;

// Drives a device whose objects write their calls into a shared RenderCallLog, then checks both
// that log and the state the objects keep. The log holds each call's name, arguments and target
// object; the state is read by casting an interface pointer to its recording type. The log is
// declared before the device so that it outlives the objects reporting to it. The tests cover the
// order of a frame's calls, the storage of descriptors and push constants, and a swap chain that
// reacts to its window's size.
TEST(RecordingRenderDevice, RecordsAFrameInOrderAndTracksLayouts) {
    RenderCallLog log;
    test_support::RecordingRenderInterface renderInterface(log);
    std::unique_ptr<RenderDevice> device = renderInterface.createDevice();
    ASSERT_NE(device, nullptr);

    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = 320;
    desc.height = 240;
    desc.format = RenderFormat::R8G8B8A8_UNORM;
    desc.flags = RenderTextureFlag::RENDER_TARGET;
    auto texture = device->createTexture(desc);
    const RenderTexture* attachments[] = {texture.get()};
    auto framebuffer = device->createFramebuffer({attachments, 1, nullptr, false});
    // The description passed to createFramebuffer has no size of its own; 320 by 240 comes from
    // the attached texture.
    EXPECT_EQ(framebuffer->getWidth(), 320u);
    EXPECT_EQ(framebuffer->getHeight(), 240u);

    auto queue = device->createCommandQueue(RenderCommandListType::DIRECT);
    auto list = queue->createCommandList(RenderCommandListType::DIRECT);
    auto fence = device->createCommandFence();
    // Drops whatever the creation calls logged, so that the expected list can start with "begin".
    log.clear();

    list->begin();
    // Besides being logged, the barrier must leave COLOR_WRITE as the texture's recorded layout,
    // checked at the end.
    const RenderTextureBarrier barrier(texture.get(), RenderTextureLayout::COLOR_WRITE);
    list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
    list->setFramebuffer(framebuffer.get());
    const RenderRect rect{0, 0, 16, 8};
    list->clearColor(0, {1.0f, 0.0f, 0.0f, 1.0f}, &rect, 1);
    list->drawInstanced(3, 1, 0, 0);
    list->end();
    const RenderCommandList* lists[] = {list.get()};
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    queue->waitForCommandFence(fence.get());

    const std::vector<std::string> expected = {"begin", "barriers", "setFramebuffer", "clearColor",
                                               "drawInstanced", "end", "executeCommandLists", "waitForCommandFence"};
    EXPECT_EQ(log.ops(), expected);
    EXPECT_EQ(log.named("drawInstanced")[0].args, "3 1 0 0");
    // The text lists the attachment, the four colour components, the number of rectangles and then
    // each rectangle in brackets.
    EXPECT_EQ(log.named("clearColor")[0].args, "0 1 0 0 1 1 [0,0,16,8]");
    EXPECT_EQ(log.named("drawInstanced")[0].object, list.get());
    EXPECT_EQ(static_cast<RecordingTexture*>(texture.get())->layout, RenderTextureLayout::COLOR_WRITE);
    auto* recordedFence = static_cast<test_support::RecordingCommandFence*>(fence.get());
    // The fence counts: one submission that names it and one wait.
    EXPECT_EQ(recordedFence->signalled, 1u);
    EXPECT_EQ(recordedFence->waited, 1u);
}

TEST(RecordingRenderDevice, KeepsDescriptorWritesAndPushConstantBytes) {
    RenderCallLog log;
    RecordingRenderDevice device(log);
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr},
                                            {RenderDescriptorRangeType::TEXTURE, 8192, 1, nullptr}};
    // The last range is boundless, so the size 16 given here replaces its declared count of 8192,
    // and the set has 1 + 16 = 17 slots.
    auto set = device.createDescriptorSet({ranges, 2, true, 16});
    auto* recordedSet = static_cast<test_support::RecordingDescriptorSet*>(set.get());
    ASSERT_EQ(recordedSet->descriptors.size(), 17u);

    RenderTextureDesc desc;
    desc.width = desc.height = 4;
    auto texture = device.createTexture(desc);
    // Indices run across all ranges: slot 0 is the constant buffer and 16 is the last of the
    // sixteen textures.
    set->setTexture(16, texture.get(), RenderTextureLayout::SHADER_READ, nullptr);
    set->setTexture(17, texture.get(), RenderTextureLayout::SHADER_READ, nullptr);  // past the end: logged only
    set->setSampler(0, nullptr);
    EXPECT_EQ(recordedSet->descriptors[16].resource, texture.get());
    EXPECT_EQ(recordedSet->descriptors[16].textureLayout, RenderTextureLayout::SHADER_READ);
    // The null sampler set above leaves slot 0 without a recorded kind.
    EXPECT_EQ(recordedSet->descriptors[0].kind, test_support::RecordedDescriptor::Kind::NONE);
    EXPECT_EQ(log.count("setTexture"), 2u);

    const RenderPushConstantRange range{0, 0, 0, 8, RenderShaderStage::COMPUTE};
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = &range;
    layoutDesc.pushConstantRangesCount = 1;
    auto layout = device.createPipelineLayout(layoutDesc);
    auto queue = device.createCommandQueue(RenderCommandListType::COMPUTE);
    auto list = queue->createCommandList(RenderCommandListType::COMPUTE);
    auto* recordedList = static_cast<test_support::RecordingCommandList*>(list.get());
    const uint32_t data[2] = {0x11223344, 0x55667788};
    // The push-constant call below passes no size. The eight bytes recorded match the range in
    // this layout, so the layout is set first.
    list->setComputePipelineLayout(layout.get());
    list->setComputePushConstants(0, data);
    ASSERT_EQ(recordedList->pushConstants.size(), 1u);
    EXPECT_EQ(recordedList->pushConstants[0].second.size(), 8u);
    // The bytes are kept in memory order, so on a little-endian machine the lowest byte of
    // 0x11223344 comes first.
    EXPECT_EQ(recordedList->pushConstants[0].second[0], 0x44);
}

TEST(RecordingRenderDevice, SwapChainFollowsTheWindowSize) {
    RenderCallLog log;
    RecordingRenderDevice device(log);
    auto queue = device.createCommandQueue(RenderCommandListType::DIRECT);
    auto swapChain = queue->createSwapChain({}, 2, RenderFormat::B8G8R8A8_UNORM);
    auto* recorded = static_cast<test_support::RecordingSwapChain*>(swapChain.get());
    // A new chain starts empty and asks for a resize; it can hand out textures only after resize
    // has succeeded.
    EXPECT_TRUE(swapChain->needsResize());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->needsResize());
    // Starts at a value that is not a valid index for two textures, so reading 0 proves that
    // acquireTexture wrote it.
    uint32_t index = 99;
    EXPECT_TRUE(swapChain->acquireTexture(nullptr, &index));
    EXPECT_EQ(index, 0u);
    recorded->windowWidth = 0;  // minimised
    EXPECT_TRUE(swapChain->needsResize());
    // With a zero width the resize fails and leaves the chain empty, so the acquire that follows
    // must fail as well.
    EXPECT_FALSE(swapChain->resize());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_FALSE(swapChain->acquireTexture(nullptr, &index));
}

}  // namespace
