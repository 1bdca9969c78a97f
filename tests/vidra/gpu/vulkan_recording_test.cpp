// What the Vulkan backend hands the driver: the calls are observed by
// wrapping the loaded entry points, while the real device still runs them
// under the validation layer.

#include <gtest/gtest.h>

#include <cstring>

#include "gpu_fixture.hpp"

namespace {

using namespace Vidra;
using gpu_test::GpuTest;

// Replaces one loaded entry point for the life of the object.
template <typename F>
class EntryPointHook {
public:
    // The slot is copied to `original` before it is overwritten, because the replacement forwards
    // through that global and may be called as soon as the slot changes.
    EntryPointHook(F& slot, F replacement, F& original) : slot_(slot), saved_(slot) {
        original = slot;
        slot_ = replacement;
    }
    // Puts back the pointer saved at construction, not the one in the `original` global. Two hooks
    // on one slot would have to be destroyed in reverse order of creation, which scoped locals do.
    ~EntryPointHook() { slot_ = saved_; }

private:
    // A reference, so that the assignments reach the global function pointer that the backend
    // calls through. The slot must outlive the hook.
    F& slot_;
    F saved_;
};

// Owns copies of the image barriers, because the arrays passed to a Vulkan command need to stay
// valid only until the call returns. Of the buffer barriers only the count is kept.
struct BarrierCall {
    VkPipelineStageFlags src, dst;
    std::vector<VkImageMemoryBarrier> images;
    uint32_t bufferCount;
};
PFN_vkCmdPipelineBarrier originalBarrier;
std::vector<BarrierCall> barrierCalls;
// Vulkan entry points are plain function pointers, which can carry no state, so this recorder and
// the ones below keep what they see in namespace globals. Each takes its notes and then forwards
// the arguments unchanged, so the device still does the real work.
void VKAPI_PTR recordBarrier(VkCommandBuffer cb, VkPipelineStageFlags src, VkPipelineStageFlags dst,
                             VkDependencyFlags flags, uint32_t memoryCount, const VkMemoryBarrier* memory,
                             uint32_t bufferCount, const VkBufferMemoryBarrier* buffers, uint32_t imageCount,
                             const VkImageMemoryBarrier* images) {
    // With an imageCount of 0 the range is empty and the call is still recorded, which is how
    // buffer-only barriers show up in the list. The copy is shallow: a pNext chain must not be
    // followed later.
    barrierCalls.push_back({src, dst, std::vector<VkImageMemoryBarrier>(images, images + imageCount), bufferCount});
    originalBarrier(cb, src, dst, flags, memoryCount, memory, bufferCount, buffers, imageCount, images);
}

PFN_vkCmdBeginRenderPass originalBeginRenderPass;
// Goes up when the command is recorded, not when the GPU runs it, so a test can check it between
// two commands of the same list.
int renderPassBegins = 0;
void VKAPI_PTR recordBeginRenderPass(VkCommandBuffer cb, const VkRenderPassBeginInfo* info, VkSubpassContents c) {
    renderPassBegins++;
    originalBeginRenderPass(cb, info, c);
}

PFN_vkCmdClearAttachments originalClear;
// One inner vector per call, so `clearCalls[1][0]` is the first rectangle of the second clear.
std::vector<std::vector<VkClearRect>> clearCalls;
void VKAPI_PTR recordClear(VkCommandBuffer cb, uint32_t count, const VkClearAttachment* attachments,
                           uint32_t rectCount, const VkClearRect* rects) {
    clearCalls.emplace_back(rects, rects + rectCount);
    originalClear(cb, count, attachments, rectCount, rects);
}

// Flattened form of one VkWriteDescriptorSet. The layout starts at MAX_ENUM because
// VK_IMAGE_LAYOUT_UNDEFINED is a value that a test expects, so it could not also mean that no
// image info was given.
struct DescriptorWrite {
    uint32_t binding, element;
    VkDescriptorType type;
    VkDeviceSize offset = 0, range = 0;
    VkImageLayout layout = VK_IMAGE_LAYOUT_MAX_ENUM;
};
PFN_vkUpdateDescriptorSets originalUpdate;
std::vector<DescriptorWrite> descriptorWrites;
void VKAPI_PTR recordUpdate(VkDevice device, uint32_t count, const VkWriteDescriptorSet* writes, uint32_t copyCount,
                            const VkCopyDescriptorSet* copies) {
    for (uint32_t i = 0; i < count; i++) {
        // Fills the first three fields only; offset, range and layout keep their defaults unless
        // one of the info pointers below is set.
        DescriptorWrite w{writes[i].dstBinding, writes[i].dstArrayElement, writes[i].descriptorType};
        // Relies on the backend leaving the info pointer that does not apply null. Just the first
        // info is read, so an entry describes a write of one descriptor.
        if (writes[i].pBufferInfo != nullptr) {
            w.offset = writes[i].pBufferInfo->offset;
            w.range = writes[i].pBufferInfo->range;
        }
        if (writes[i].pImageInfo != nullptr) {
            w.layout = writes[i].pImageInfo->imageLayout;
        }
        descriptorWrites.push_back(w);
    }
    originalUpdate(device, count, writes, copyCount, copies);
}

PFN_vkCreateDescriptorPool originalCreatePool;
std::vector<std::vector<VkDescriptorPoolSize>> poolSizes;
// Besides noting the pool sizes, this checks that every pool created under the hook holds exactly
// one set and has no creation flags. The checks are EXPECT, since the ASSERT macros return without
// a value and cannot be used in a function that returns VkResult.
VkResult VKAPI_PTR recordCreatePool(VkDevice device, const VkDescriptorPoolCreateInfo* info,
                                    const VkAllocationCallbacks* callbacks, VkDescriptorPool* pool) {
    EXPECT_EQ(info->maxSets, 1u);
    EXPECT_EQ(info->flags, 0u);
    poolSizes.emplace_back(info->pPoolSizes, info->pPoolSizes + info->poolSizeCount);
    return originalCreatePool(device, info, callbacks, pool);
}

PFN_vkCreateRenderPass originalCreateRenderPass;
// Deep enough a copy of the create info to be examined after the call: the attachment array and
// the references of the first subpass.
struct RenderPassCall {
    std::vector<VkAttachmentDescription> attachments;
    std::vector<VkAttachmentReference> colors;
    // Must be read before `depth`, which is zeroed when there is no depth reference and would then
    // look like a reference to attachment 0.
    bool hasDepth;
    VkAttachmentReference depth;
};
std::vector<RenderPassCall> renderPasses;
VkResult VKAPI_PTR recordCreateRenderPass(VkDevice device, const VkRenderPassCreateInfo* info,
                                          const VkAllocationCallbacks* callbacks, VkRenderPass* pass) {
    // Takes the first subpass alone, so the records say nothing about later subpasses or about
    // dependencies.
    const VkSubpassDescription& subpass = info->pSubpasses[0];
    RenderPassCall call{{info->pAttachments, info->pAttachments + info->attachmentCount},
                        {subpass.pColorAttachments, subpass.pColorAttachments + subpass.colorAttachmentCount},
                        subpass.pDepthStencilAttachment != nullptr,
                        {}};
    if (call.hasDepth) {
        call.depth = *subpass.pDepthStencilAttachment;
    }
    renderPasses.push_back(call);
    return originalCreateRenderPass(device, info, callbacks, pass);
}

PFN_vkCmdCopyBufferToImage originalCopyToImage;
std::vector<VkBufferImageCopy> imageCopies;
void VKAPI_PTR recordCopyToImage(VkCommandBuffer cb, VkBuffer buffer, VkImage image, VkImageLayout layout,
                                 uint32_t count, const VkBufferImageCopy* regions) {
    // Regions of all calls are appended to one flat list, so the boundaries between calls are lost
    // and the size counts regions, not calls.
    imageCopies.insert(imageCopies.end(), regions, regions + count);
    originalCopyToImage(cb, buffer, image, layout, count, regions);
}

// Fixture for tests that read the recorders' globals. It installs no hooks itself: each test
// creates those it needs, at the point from which calls should count.
class RecordingTest : public GpuTest {
protected:
    // The records outlive a test because they are namespace globals, so they are emptied here.
    // This happens after the base set-up, so nothing recorded earlier can shift the indices a test
    // checks.
    void SetUp() override {
        GpuTest::SetUp();
        barrierCalls.clear();
        renderPassBegins = 0;
        clearCalls.clear();
        descriptorWrites.clear();
        poolSizes.clear();
        renderPasses.clear();
        imageCopies.clear();
    }
};

// Each barrier's source stages should come from the stages named when the same resource was last
// prepared. The checks therefore compare the destination of one recorded call with the source of
// the next for that resource.
TEST_F(RecordingTest, BarriersTakeSourceStagesFromWhatEachResourceWasPreparedFor) {
    auto texture = makeTexture(4, 4, RenderFormat::R8G8B8A8_UNORM, 0);
    auto buffer = makeBuffer(256, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    // Installed after the resources are made, so that only barriers recorded from here on are
    // counted.
    EntryPointHook hook(vkCmdPipelineBarrier, &recordBarrier, originalBarrier);
    run([&](RenderCommandList& commands) {
        const RenderTextureBarrier toCopy(texture.get(), RenderTextureLayout::COPY_DEST);
        commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        const RenderTextureBarrier toRead(texture.get(), RenderTextureLayout::SHADER_READ);
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);  // unchanged layout
        const RenderBufferBarrier bufferBarrier(buffer.get(), RenderBufferAccess::WRITE);
        commands.barriers(RenderBarrierStage::COMPUTE, &bufferBarrier, 1, nullptr, 0);
        commands.barriers(RenderBarrierStage::COPY, &bufferBarrier, 1, nullptr, 0);
        commands.barriers(RenderBarrierStage::COPY, nullptr, 0, nullptr, 0);  // records nothing
    });
    // Six calls are made and five recorded. The repeated SHADER_READ barrier still reaches the
    // driver; the last call, which names no resource, does not.
    ASSERT_EQ(barrierCalls.size(), 5u);
    // A fresh texture has not been prepared for anything, so there is no stage to wait for and its
    // old contents are given up through the UNDEFINED layout.
    EXPECT_EQ(barrierCalls[0].src, VkPipelineStageFlags(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT));
    EXPECT_EQ(barrierCalls[0].dst, 0x5000u | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    EXPECT_EQ(barrierCalls[0].images[0].oldLayout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(barrierCalls[0].images[0].newLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // The mask 0x5000 was the destination of call 0 and is now the source of call 1, with top of
    // pipe in place of bottom of pipe.
    EXPECT_EQ(barrierCalls[1].src, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT | 0x5000u);
    EXPECT_EQ(barrierCalls[1].dst, 0x7CEu | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    EXPECT_EQ(barrierCalls[1].images[0].oldLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // Old and new layout are equal here, so the barrier changes no layout but still orders the
    // accesses on either side of it.
    EXPECT_EQ(barrierCalls[2].images[0].oldLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(barrierCalls[2].images[0].newLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(barrierCalls[3].dst, 0x2800u);  // compute without ray tracing, plus bottom of pipe
    EXPECT_EQ(barrierCalls[3].bufferCount, 1u);
    // The buffer was prepared for COMPUTE in call 3, so the COPY barrier waits for the compute
    // stage.
    EXPECT_EQ(barrierCalls[4].src, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    // The texture object keeps the layout of its last barrier. The later barriers named only the
    // buffer, so SHADER_READ must still stand.
    EXPECT_EQ(static_cast<VulkanTexture*>(texture.get())->textureLayout, RenderTextureLayout::SHADER_READ);
}

// Follows the lazy opening of render passes: setting a framebuffer only stores it, the first clear
// begins the pass, and a real barrier ends it. The expectations inside the lambda work because the
// begin hook fires while commands are being recorded.
TEST_F(RecordingTest, RenderPassOpensAtTheFirstDrawOrClearAndClosesAtBarriers) {
    auto target = makeTexture(8, 4, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    const RenderTexture* attachments[] = {target.get()};
    auto framebuffer = device->createFramebuffer({attachments, 1, nullptr, false});
    EntryPointHook beginHook(vkCmdBeginRenderPass, &recordBeginRenderPass, originalBeginRenderPass);
    EntryPointHook clearHook(vkCmdClearAttachments, &recordClear, originalClear);
    const RenderTextureBarrier toWrite(target.get(), RenderTextureLayout::COLOR_WRITE);
    run([&](RenderCommandList& commands) {
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);
        commands.setFramebuffer(framebuffer.get());
        EXPECT_EQ(renderPassBegins, 0);
        // No rectangles means the whole target, so the recorded extent must be the full 8 by 4.
        commands.clearColor(0, {}, nullptr, 0);
        // Edges are left, top, right and bottom, with the last two exclusive: the width is 3 - 1 =
        // 2 and the height 4 - 1 = 3, which is what the recorded extent is checked against below.
        const RenderRect rect{1, 1, 3, 4};
        commands.clearColor(0, {}, &rect, 1);
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, nullptr, 0);  // leaves the pass open
        // Still one begin after two clears and an empty barrier call, so both clears share a pass.
        EXPECT_EQ(renderPassBegins, 1);
        commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);  // closes it
        EXPECT_EQ(static_cast<VulkanCommandList&>(commands).activeRenderPass, VK_NULL_HANDLE);
        // The framebuffer is not set again: it has to survive the barrier for this clear to open a
        // second pass on it.
        commands.clearColor(0, {}, nullptr, 0);
        EXPECT_EQ(renderPassBegins, 2);
    });
    ASSERT_EQ(clearCalls.size(), 3u);
    EXPECT_EQ(clearCalls[0][0].rect.extent.width, 8u);
    EXPECT_EQ(clearCalls[0][0].rect.extent.height, 4u);
    EXPECT_EQ(clearCalls[1][0].rect.offset.x, 1);
    EXPECT_EQ(clearCalls[1][0].rect.extent.width, 2u);
    EXPECT_EQ(clearCalls[1][0].rect.extent.height, 3u);
    EXPECT_EQ(clearCalls[1][0].layerCount, 1u);
    // Once the run is over, the list must hold no pointer to the framebuffer, which is a local of
    // this test and goes away with it.
    EXPECT_EQ(static_cast<VulkanCommandList*>(list.get())->targetFramebuffer, nullptr);
}

// A flat index counts descriptors through the ranges in order. Here the constant buffer is 0, the
// textures are 1 to 4, the samplers 5 and 6, the structured buffer 7 and the byte address buffers
// 8 and 9. Each write must turn such an index back into a binding and an array element.
TEST_F(RecordingTest, DescriptorWritesFollowTheFlatIndices) {
    EntryPointHook updateHook(vkUpdateDescriptorSets, &recordUpdate, originalUpdate);
    EntryPointHook poolHook(vkCreateDescriptorPool, &recordCreatePool, originalCreatePool);
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr},
                                            {RenderDescriptorRangeType::TEXTURE, 4, 1, nullptr},
                                            {RenderDescriptorRangeType::SAMPLER, 2, 2, nullptr},
                                            {RenderDescriptorRangeType::STRUCTURED_BUFFER, 1, 3, nullptr},
                                            {RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER, 2, 4, nullptr}};
    auto set = device->createDescriptorSet({ranges, 5, false, 0});
    ASSERT_EQ(poolSizes.size(), 1u);
    // Summed per type, so the check holds whether the pool lists a type once or several times. The
    // three storage buffers are one structured plus two byte address buffers. Comparing whole maps
    // also rules out any further type.
    std::map<VkDescriptorType, uint32_t> sizes;
    for (const VkDescriptorPoolSize& size : poolSizes[0]) {
        sizes[size.type] += size.descriptorCount;
    }
    EXPECT_EQ(sizes, (std::map<VkDescriptorType, uint32_t>{{VK_DESCRIPTOR_TYPE_SAMPLER, 2},
                                                           {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 4},
                                                           {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1},
                                                           {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 3}}));

    auto constants = makeBuffer(256, RenderHeapType::UPLOAD, RenderBufferFlag::CONSTANT);
    auto storage = makeBuffer(1024, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    auto texture = makeTexture(4, 4, RenderFormat::R8G8B8A8_UNORM, 0);
    auto sampler = device->createSampler({});
    // A size of 0 stands for the rest of the buffer, and the recorded range is the actual 256
    // bytes.
    set->setBuffer(0, constants.get(), 0, nullptr, nullptr);
    // Flat index 3 less the texture range's first index 1 gives element 2 of binding 1.
    set->setTexture(3, texture.get(), RenderTextureLayout::RESOLVE_SOURCE, nullptr);
    set->setTexture(4, texture.get(), RenderTextureLayout::UNKNOWN, nullptr);
    set->setSampler(5, sampler.get());
    set->setSampler(6, nullptr);  // no call
    // Stride 16 and first element 10 give a byte offset of 160. With size 0 the range is what
    // remains, 1024 - 160 = 864 bytes.
    const RenderBufferStructuredView view{16, 10};
    set->setBuffer(7, storage.get(), 0, &view, nullptr);
    // Flat index 9 less the range's first index 8 gives element 1 of binding 4; the explicit size
    // of 64 becomes the range.
    set->setBuffer(9, storage.get(), 64, nullptr, nullptr);
    set->setBuffer(10, storage.get(), 0, nullptr, nullptr);  // past the end: ignored
    // Eight calls less the null sampler and the index past the end leave six writes, in call
    // order.
    ASSERT_EQ(descriptorWrites.size(), 6u);
    const auto& w = descriptorWrites;
    EXPECT_EQ(w[0].type, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
    EXPECT_EQ(w[0].range, 256u);
    EXPECT_EQ(w[1].binding, 1u);
    EXPECT_EQ(w[1].element, 2u);
    EXPECT_EQ(w[1].layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    EXPECT_EQ(w[2].element, 3u);
    EXPECT_EQ(w[2].layout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(w[3].binding, 2u);
    EXPECT_EQ(w[3].element, 0u);
    EXPECT_EQ(w[3].type, VK_DESCRIPTOR_TYPE_SAMPLER);
    EXPECT_EQ(w[4].binding, 3u);
    EXPECT_EQ(w[4].offset, 160u);
    EXPECT_EQ(w[4].range, 1024u - 160u);
    EXPECT_EQ(w[5].binding, 4u);
    EXPECT_EQ(w[5].element, 1u);
    EXPECT_EQ(w[5].range, 64u);
    // The transfer and undefined layouts written above are no layouts a
    // sampled image may be read in: the layer says so, and nothing else.
    const std::string log = gpu_test::takeValidationLog();
    // Counts how often a text occurs in the captured log. Each search resumes one character after
    // the last hit, which ends the loop when nothing more is found.
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            n++;
        }
        return n;
    };
    EXPECT_EQ(count("Validation Error: [ VUID-VkWriteDescriptorSet-descriptorType-04149 ]"), 2u);
    // The general text is part of the specific message counted above, so a total of two means that
    // there was no other error.
    EXPECT_EQ(count("Validation Error"), 2u) << log;
}

// Without descriptor indexing, a range marked boundless has to become an ordinary array of a fixed
// size. The test checks that size in the layout, in the pool and at the last index that can be
// written.
TEST_F(RecordingTest, BoundlessRangeIsABoundedArrayWithoutDescriptorIndexing) {
    // A precondition, not a skip: on a device that reports descriptor indexing this test fails at
    // once, since the fallback would not be exercised.
    ASSERT_FALSE(device->getCapabilities().descriptorIndexing);
    EntryPointHook poolHook(vkCreateDescriptorPool, &recordCreatePool, originalCreatePool);
    // Asked of the device instead of being written out, as the fallback size is the backend's own
    // choice. The expectations use this value, not the 8192 in the range or the 16 in the set
    // description.
    const uint32_t bound = vulkanDevice().boundedDescriptorArraySize(VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::SAMPLER, 1, 0, nullptr},
                                            {RenderDescriptorRangeType::TEXTURE, 8192, 1, nullptr}};
    auto set = device->createDescriptorSet({ranges, 2, true, 16});
    auto& vulkanSet = static_cast<VulkanDescriptorSet&>(*set);
    ASSERT_NE(vulkanSet.vk, VK_NULL_HANDLE);
    EXPECT_FALSE(vulkanSet.layout->variableLastRange);
    EXPECT_EQ(vulkanSet.layout->bindings[1].descriptorCount, bound);
    // One flat index for the sampler, then one for each element of the bounded array.
    EXPECT_EQ(vulkanSet.layout->descriptorRangeIndex.size(), 1u + bound);
    ASSERT_EQ(poolSizes.size(), 1u);
    uint32_t images = 0;
    for (const VkDescriptorPoolSize& size : poolSizes[0]) {
        images += size.type == VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE ? size.descriptorCount : 0;
    }
    EXPECT_EQ(images, bound);

    // A pipeline layout holds the same array at two set numbers within the limits.
    const RenderDescriptorSetDesc setDescs[] = {{ranges, 2, true, 0}, {ranges, 2, true, 0}};
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.descriptorSetDescs = setDescs;
    layoutDesc.descriptorSetDescsCount = 2;
    auto layout = device->createPipelineLayout(layoutDesc);
    EXPECT_NE(static_cast<VulkanPipelineLayout*>(layout.get())->vk, VK_NULL_HANDLE);

    auto texture = makeTexture(1, 1, RenderFormat::R8G8B8A8_UNORM, 0);
    // Installed only now, so `descriptorWrites` holds nothing but the writes of the two calls
    // below.
    EntryPointHook updateHook(vkUpdateDescriptorSets, &recordUpdate, originalUpdate);
    // The sampler takes flat index 0, so index `bound` is the array's last element, `bound - 1`,
    // and the next index must be dropped without a write.
    set->setTexture(bound, texture.get(), RenderTextureLayout::SHADER_READ, nullptr);
    set->setTexture(bound + 1, texture.get(), RenderTextureLayout::SHADER_READ, nullptr);  // beyond the array
    ASSERT_EQ(descriptorWrites.size(), 1u);
    EXPECT_EQ(descriptorWrites[0].element, bound - 1);
}

TEST_F(RecordingTest, FramebufferPassesListColourThenDepthAttachments) {
    // Has to be in place before the framebuffers are made, because their render passes are created
    // along with them.
    EntryPointHook hook(vkCreateRenderPass, &recordCreateRenderPass, originalCreateRenderPass);
    auto color0 = makeTexture(16, 8, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
    auto color1 = makeTexture(32, 32, RenderFormat::R16G16B16A16_FLOAT, RenderTextureFlag::RENDER_TARGET);
    auto depth = makeTexture(24, 12, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);

    // With no colour attachments the size comes from the depth texture, and the depth reference
    // moves to attachment 0.
    auto depthOnly = device->createFramebuffer({nullptr, 0, depth.get(), false});
    EXPECT_EQ(depthOnly->getWidth(), 24u);
    EXPECT_EQ(depthOnly->getHeight(), 12u);
    ASSERT_EQ(renderPasses.size(), 1u);
    EXPECT_EQ(renderPasses[0].attachments.size(), 1u);
    EXPECT_EQ(renderPasses[0].depth.attachment, 0u);
    EXPECT_EQ(renderPasses[0].attachments[0].stencilLoadOp, VK_ATTACHMENT_LOAD_OP_LOAD);

    // The three textures differ in size on purpose, to show which one decides. The first, 16 by 8,
    // also fits inside the other two, as Vulkan requires of a framebuffer's size.
    const RenderTexture* colors[] = {color0.get(), color1.get()};
    auto both = device->createFramebuffer({colors, 2, depth.get(), true});
    EXPECT_EQ(both->getWidth(), 16u);  // the first colour attachment's size
    ASSERT_EQ(renderPasses.size(), 2u);
    // A reference into the vector, so it must not be used after another pass is recorded: the
    // push_back may move the elements. The creation further down comes after its last use.
    const RenderPassCall& pass = renderPasses[1];
    ASSERT_EQ(pass.attachments.size(), 3u);
    EXPECT_EQ(pass.attachments[0].format, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(pass.attachments[1].format, VK_FORMAT_R16G16B16A16_SFLOAT);
    EXPECT_EQ(pass.attachments[2].format, VK_FORMAT_D32_SFLOAT);
    EXPECT_EQ(pass.colors[1].attachment, 1u);
    EXPECT_EQ(pass.depth.attachment, 2u);
    // The `true` passed to createFramebuffer asks for read-only depth, which must show in both the
    // reference's layout and the attachment's initial layout.
    EXPECT_EQ(pass.depth.layout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    EXPECT_EQ(pass.attachments[2].initialLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    // Read-only depth uses the NONE load op where the device has it and falls back to LOAD, which
    // also keeps the contents.
    const VkAttachmentLoadOp expectedLoad =
        vulkanDevice().hasLoadStoreOpNone ? VK_ATTACHMENT_LOAD_OP_NONE_EXT : VK_ATTACHMENT_LOAD_OP_LOAD;
    EXPECT_EQ(pass.attachments[2].loadOp, expectedLoad);
    for (const VkAttachmentDescription& attachment : pass.attachments) {
        EXPECT_EQ(attachment.flags, 0u);
    }

    // The pass the pipelines are made against has no depth reference without a depth format.
    const VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    // Created through the backend's helper while the hook is still active, so its record is the
    // last in the list.
    VkRenderPass plain = createVulkanRenderPass(&vulkanDevice(), &format, 1, VK_FORMAT_UNDEFINED, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(plain, VK_NULL_HANDLE);
    EXPECT_FALSE(renderPasses.back().hasDepth);
    // This raw handle has no owning object, so the test destroys it itself.
    vkDestroyRenderPass(vulkanDevice().vk, plain, nullptr);
}

// BC1 stores blocks of 4 by 4 texels, and a 6 by 6 image does not fill whole ones. The layout of
// the source buffer must be rounded up while the copied extent must not.
TEST_F(RecordingTest, BlockCompressedUploadsRoundTheBufferImageToWholeBlocks) {
    VkFormatProperties properties;
    vkGetPhysicalDeviceFormatProperties(vulkanDevice().physicalDevice, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, &properties);
    // Block-compressed formats are an optional feature in Vulkan, so a device without them skips
    // the test.
    if ((properties.optimalTilingFeatures & VK_FORMAT_FEATURE_TRANSFER_DST_BIT) == 0) {
        GTEST_SKIP() << "no BC1 textures on this device";
    }
    auto texture = makeTexture(6, 6, RenderFormat::BC1_UNORM, 0);
    // Six texels need two blocks each way, so the data is four blocks of 8 bytes.
    auto upload = makeBuffer(4 * 8, RenderHeapType::UPLOAD);
    EntryPointHook hook(vkCmdCopyBufferToImage, &recordCopyToImage, originalCopyToImage);
    run([&](RenderCommandList& commands) {
        const RenderTextureBarrier toCopy(texture.get(), RenderTextureLayout::COPY_DEST);
        commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                                   RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::BC1_UNORM, 6,
                                                                              6, 1, 6, 0),
                                   0, 0, 0, nullptr);
    });
    ASSERT_EQ(imageCopies.size(), 1u);
    // 6 rounded up to a multiple of 4 is 8. Vulkan wants the row length and image height in
    // texels, yet as multiples of the block size.
    EXPECT_EQ(imageCopies[0].bufferRowLength, 8u);
    EXPECT_EQ(imageCopies[0].bufferImageHeight, 8u);
    // The extent stays 6 by 6: a partial block is allowed where the copy reaches the edge of the
    // image.
    EXPECT_EQ(imageCopies[0].imageExtent.width, 6u);
    EXPECT_EQ(imageCopies[0].imageExtent.height, 6u);
}

TEST_F(RecordingTest, MemoryIsSharedInBlocksAndPoolsPlaceTheirTextures) {
    VulkanMemoryAllocator& allocator = *vulkanDevice().memoryAllocator;
    const size_t before = allocator.blockCount();
    std::vector<std::unique_ptr<RenderBuffer>> buffers;
    for (int i = 0; i < 64; i++) {
        buffers.push_back(makeBuffer(4096, RenderHeapType::UPLOAD));
    }
    // 64 buffers of 4096 bytes are 256 KiB, which may take at most one new block. The bound is not
    // exact because a block that already exists may have room for them.
    EXPECT_LE(allocator.blockCount(), before + 1);
    // Every buffer keeps its own bytes in the shared block.
    for (size_t i = 0; i < buffers.size(); i++) {
        auto* bytes = static_cast<uint8_t*>(buffers[i]->map(0, nullptr));
        ASSERT_NE(bytes, nullptr);
        // Each buffer gets its own number as fill. All are written before any is read back, so
        // overlapping ranges would show as a wrong first or last byte.
        memset(bytes, int(i), 4096);
    }
    for (size_t i = 0; i < buffers.size(); i++) {
        auto* bytes = static_cast<uint8_t*>(buffers[i]->map(0, nullptr));
        EXPECT_EQ(bytes[0], uint8_t(i));
        EXPECT_EQ(bytes[4095], uint8_t(i));
        // Unmapped twice to balance two maps, one from the writing loop, which leaves the buffer
        // mapped, and one from this loop.
        buffers[i]->unmap(0, nullptr);
        buffers[i]->unmap(0, nullptr);
    }
    buffers.clear();

    RenderBufferDesc committed;
    committed.size = 1024;
    committed.heapType = RenderHeapType::READBACK;
    committed.committed = true;
    // Counted again after the buffers above are released, since that may have changed the number
    // of blocks.
    const size_t beforeCommitted = allocator.blockCount();
    auto dedicated = device->createBuffer(committed);
    // A committed buffer gets a block of its own even though 1024 bytes would fit in a shared one,
    // and the block goes away with the buffer.
    EXPECT_EQ(allocator.blockCount(), beforeCommitted + 1);
    dedicated.reset();
    EXPECT_EQ(allocator.blockCount(), beforeCommitted);

    RenderPoolDesc poolDesc;
    poolDesc.heapType = RenderHeapType::DEFAULT;
    poolDesc.minBlockCount = 1;
    poolDesc.useLinearAlgorithm = true;
    auto pool = device->createPool(poolDesc);
    ASSERT_NE(static_cast<VulkanPool*>(pool.get())->vk, nullptr);
    RenderTextureDesc textureDesc;
    textureDesc.dimension = RenderTextureDimension::TEXTURE_2D;
    textureDesc.width = textureDesc.height = 64;
    textureDesc.format = RenderFormat::R8G8B8A8_UNORM;
    auto first = pool->createTexture(textureDesc);
    auto second = pool->createTexture(textureDesc);
    auto* a = static_cast<VulkanTexture*>(first.get());
    auto* b = static_cast<VulkanTexture*>(second.get());
    ASSERT_NE(a->allocation, nullptr);
    ASSERT_NE(b->allocation, nullptr);
    // Both textures must lie in one block, with the second starting at or after the end of the
    // first. A gap is allowed for alignment.
    EXPECT_EQ(a->allocation->block, b->allocation->block);
    EXPECT_GE(b->allocation->offset, a->allocation->offset + a->allocation->size);
    RenderBufferDesc bufferDesc;
    bufferDesc.size = 4096;
    bufferDesc.heapType = RenderHeapType::UPLOAD;
    auto pooledBuffer = pool->createBuffer(bufferDesc);  // allocated like any buffer
    EXPECT_NE(static_cast<VulkanBuffer*>(pooledBuffer.get())->allocation->block, a->allocation->block);
    EXPECT_NE(pooledBuffer->map(0, nullptr), nullptr);
    pooledBuffer->unmap(0, nullptr);

    // A default-heap buffer is not mappable: null with the message.
    auto deviceLocal = makeBuffer(64, RenderHeapType::DEFAULT);
    testing::internal::CaptureStderr();
    void* mapped = deviceLocal->map(0, nullptr);
    const std::string message = testing::internal::GetCapturedStderr();
    // Either outcome is accepted, depending on the device's memory. A failed map must leave its
    // message on stderr, while a successful one has to be undone.
    if (mapped == nullptr) {
        EXPECT_NE(message.find("vmaMapMemory failed with error code 0x"), std::string::npos);
    } else {
        deviceLocal->unmap(0, nullptr);  // the CPU device's memory is all host-visible
    }
}

}  // namespace
