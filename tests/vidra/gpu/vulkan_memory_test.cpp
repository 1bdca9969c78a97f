// Memory pools of the Vulkan backend on the machine's driver: where a pool's
// blocks are made, which resources use them and how far a pool may grow.

#include <gtest/gtest.h>

#include <string>

#include "gpu_fixture.hpp"
#include "render/vulkan/vulkan_memory.hpp"

namespace {

using namespace Vidra;
using gpu_test::GpuTest;

class PoolTest : public GpuTest {
protected:
    VulkanMemoryAllocator& allocator() { return *vulkanDevice().memoryAllocator; }
    static VulkanMemoryPool* nativePool(RenderPool& pool) { return static_cast<VulkanPool&>(pool).vk; }

    RenderTextureDesc textureDesc(uint32_t width, uint32_t height, RenderTextureArrangement arrangement) {
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = width;
        desc.height = height;
        desc.depth = 1;
        desc.mipLevels = 1;
        desc.format = RenderFormat::R8G8B8A8_UNORM;
        desc.textureArrangement = arrangement;
        return desc;
    }
};

// The pool's one minimum block is where its textures go, of either tiling; a
// pool buffer is not placed in the pool; a texture that does not fit the one
// block the pool may have is refused instead of growing the pool.
TEST_F(PoolTest, TexturesUseTheMinimumBlockAndThePoolStaysWithinItsMaximum) {
    const size_t blocksBefore = allocator().blockCount();
    RenderPoolDesc desc;
    desc.heapType = RenderHeapType::DEFAULT;
    desc.minBlockCount = 1;
    desc.maxBlockCount = 1;
    auto pool = device->createPool(desc);
    VulkanMemoryPool* native = nativePool(*pool);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(allocator().poolBlockCount(native), 1u);
    EXPECT_EQ(allocator().blockCount(), blocksBefore + 1);

    auto optimal = pool->createTexture(textureDesc(256, 256, RenderTextureArrangement::UNKNOWN));
    auto linear = pool->createTexture(textureDesc(64, 64, RenderTextureArrangement::ROW_MAJOR));
    ASSERT_NE(static_cast<VulkanTexture*>(optimal.get())->vk, VK_NULL_HANDLE);
    ASSERT_NE(static_cast<VulkanTexture*>(linear.get())->vk, VK_NULL_HANDLE);
    const VulkanAllocation* optimalMemory = static_cast<VulkanTexture*>(optimal.get())->allocation;
    const VulkanAllocation* linearMemory = static_cast<VulkanTexture*>(linear.get())->allocation;
    EXPECT_EQ(optimalMemory->block, linearMemory->block);
    // Neighbours of different tiling never share a granularity page.
    const VkDeviceSize granularity =
        std::max<VkDeviceSize>(vulkanDevice().deviceProperties.limits.bufferImageGranularity, 1);
    for (const VulkanAllocation* piece : {optimalMemory, linearMemory}) {
        EXPECT_EQ(piece->offset % granularity, 0u);
        EXPECT_EQ(piece->size % granularity, 0u);
    }
    EXPECT_EQ(allocator().poolBlockCount(native), 1u);
    EXPECT_EQ(allocator().blockCount(), blocksBefore + 1);

    RenderBufferDesc bufferDesc;
    bufferDesc.size = 4096;
    bufferDesc.heapType = RenderHeapType::DEFAULT;
    auto buffer = pool->createBuffer(bufferDesc);
    ASSERT_NE(static_cast<VulkanBuffer*>(buffer.get())->vk, VK_NULL_HANDLE);
    EXPECT_NE(static_cast<VulkanBuffer*>(buffer.get())->allocation->block, optimalMemory->block);
    EXPECT_EQ(allocator().poolBlockCount(native), 1u);

    // Larger than the default block: it would need a second block.
    testing::internal::CaptureStderr();
    auto tooLarge = pool->createTexture(textureDesc(4096, 4160, RenderTextureArrangement::UNKNOWN));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(static_cast<VulkanTexture*>(tooLarge.get())->vk, VK_NULL_HANDLE);
    EXPECT_NE(errors.find("vmaCreateImage failed with error code 0xFFFFFFFE."), std::string::npos) << errors;
    EXPECT_EQ(allocator().poolBlockCount(native), 1u);

    // Emptied, the pool keeps its minimum.
    optimal.reset();
    linear.reset();
    EXPECT_EQ(allocator().poolBlockCount(native), 1u);
    tooLarge.reset();
    const size_t withPool = allocator().blockCount();
    pool.reset();
    EXPECT_EQ(allocator().blockCount(), withPool - 1);
}

// Images of both tilings, alternately, fill a pool of small blocks: the pool
// as a whole never holds more blocks than its maximum.
TEST_F(PoolTest, MaximumHoldsForBothTilingsTogether) {
    VulkanAllocationRequest search;
    search.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    uint32_t memoryType = 0;
    ASSERT_EQ(allocator().findMemoryTypeIndex(0xFFFFFFFFu, search, &memoryType), VK_SUCCESS);
    constexpr VkDeviceSize BlockSize = 1 << 20;
    constexpr uint32_t MaxBlocks = 2;
    VulkanMemoryPool* pool = nullptr;
    ASSERT_EQ(allocator().createPool(memoryType, false, BlockSize, 0, MaxBlocks, &pool), VK_SUCCESS);
    EXPECT_EQ(allocator().poolBlockCount(pool), 0u);

    struct Image {
        VkImage image;
        VulkanAllocation* allocation;
    };
    std::vector<Image> images;
    VkResult last = VK_SUCCESS;
    VulkanAllocationRequest request;
    request.pool = pool;
    // 128 x 256 texels of 4 bytes: a quarter of a block, or a little more.
    for (int i = 0; i < 32 && last == VK_SUCCESS; i++) {
        VkImageCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = VK_FORMAT_R8G8B8A8_UNORM;
        info.extent = {128, 256, 1};
        info.mipLevels = 1;
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = i % 2 == 0 ? VK_IMAGE_TILING_OPTIMAL : VK_IMAGE_TILING_LINEAR;
        info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        Image made = {};
        last = allocator().createImage(info, request, &made.image, &made.allocation);
        if (last == VK_SUCCESS) {
            images.push_back(made);
        }
        EXPECT_LE(allocator().poolBlockCount(pool), MaxBlocks) << i;
    }
    EXPECT_EQ(last, VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(allocator().poolBlockCount(pool), MaxBlocks);
    // Both blocks were filled, by images of both tilings.
    EXPECT_GE(images.size(), 4u);
    for (const Image& made : images) {
        allocator().destroyImage(made.image, made.allocation);
    }
    allocator().destroyPool(pool);
}

}  // namespace
