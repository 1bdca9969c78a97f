// How the Vulkan backend translates the interface's values and makes its
// set-up choices, without a GPU.

#include <gtest/gtest.h>

#include <unordered_set>

#include "render/vulkan/vulkan_mapping.hpp"

namespace {

using namespace Vidra;

TEST(VulkanMapping, BarrierStageMasks) {
    struct Case {
        RenderBarrierStages stages;
        bool raytracing;
        VkPipelineStageFlags expected;
    };
    const Case cases[] = {
        {RenderBarrierStage::NONE, false, 0},
        {RenderBarrierStage::GRAPHICS, false, 0x7CE},
        {RenderBarrierStage::COMPUTE, false, 0x800},
        {RenderBarrierStage::COMPUTE, true, 0x2200800},
        {RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, false, 0xFCE},
        {RenderBarrierStage::COPY, false, 0x5000},
        {RenderBarrierStage::COPY, true, 0x5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stages);
        EXPECT_EQ(barrierStageMask(c.stages, c.raytracing), c.expected);
    }
}

TEST(VulkanMapping, TextureLayouts) {
    const std::pair<uint32_t, VkImageLayout> cases[] = {
        {0, VK_IMAGE_LAYOUT_UNDEFINED},
        {1, VK_IMAGE_LAYOUT_GENERAL},
        {2, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {3, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
        {4, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL},
        {5, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
        {6, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL},
        {7, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
        {8, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL},
        {9, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
        {10, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR},
        {11, VK_IMAGE_LAYOUT_UNDEFINED},
    };
    for (const auto& [layout, expected] : cases) {
        EXPECT_EQ(toVk(RenderTextureLayout(layout)), expected) << layout;
    }
}

TEST(VulkanMapping, DescriptorTypes) {
    const std::pair<uint32_t, VkDescriptorType> cases[] = {
        {1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER},        {2, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER},
        {3, VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER},  {4, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE},
        {5, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE},         {6, VK_DESCRIPTOR_TYPE_SAMPLER},
        {7, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},        {8, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
        {9, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},        {10, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
        {11, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR}, {0, VK_DESCRIPTOR_TYPE_MAX_ENUM},
        {12, VK_DESCRIPTOR_TYPE_MAX_ENUM},
    };
    for (const auto& [type, expected] : cases) {
        EXPECT_EQ(toVk(RenderDescriptorRangeType(type)), expected) << type;
    }
}

// Ranges {constant buffer 1, texture 4, sampler 2}: index 3 is element 2 of
// the texture range, index 5 element 0 of the sampler range.
TEST(VulkanMapping, FlatDescriptorIndices) {
    const VulkanDescriptorIndexMap map = buildDescriptorIndexMap({1, 4, 2});
    ASSERT_EQ(map.rangeIndex.size(), 7u);
    const struct {
        uint32_t index, range, element;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {3, 1, 2}, {4, 1, 3}, {5, 2, 0}, {6, 2, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(map.rangeIndex[c.index], c.range) << c.index;
        EXPECT_EQ(c.index - map.rangeStart[c.index], c.element) << c.index;
    }
    EXPECT_TRUE(buildDescriptorIndexMap({}).rangeIndex.empty());
    EXPECT_EQ(buildDescriptorIndexMap({0, 3}).rangeStart, (std::vector<uint32_t>{0, 0, 0}));
}

TEST(VulkanMapping, DeviceRanking) {
    using T = VkPhysicalDeviceType;
    const struct {
        std::vector<T> types;
        int chosen;
    } cases[] = {
        {{VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU}, 1},
        {{VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU}, 0},
        {{VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU}, 0},
        {{VK_PHYSICAL_DEVICE_TYPE_CPU, VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU}, 1},
        {{VK_PHYSICAL_DEVICE_TYPE_CPU}, 0},
        {{VK_PHYSICAL_DEVICE_TYPE_OTHER}, -1},
        {{T(7), VK_PHYSICAL_DEVICE_TYPE_CPU}, 1},
        {{}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choosePhysicalDevice(c.types), c.chosen);
    }
}

TEST(VulkanMapping, QueueFamilyChoice) {
    const VkQueueFlags all = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    const std::vector<VkQueueFamilyProperties> dedicated = {
        {all | VK_QUEUE_SPARSE_BINDING_BIT, 16, 0, {}},
        {VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 2, 0, {}},
        {VK_QUEUE_TRANSFER_BIT, 1, 0, {}},
    };
    EXPECT_EQ(chooseQueueFamilies(dedicated), (std::array<uint32_t, 3>{0, 1, 2}));
    EXPECT_EQ(chooseQueueFamilies({{all, 1, 0, {}}}), (std::array<uint32_t, 3>{0, 0, 0}));
    // Equal flags: more queues wins, then the lower index.
    const std::vector<VkQueueFamilyProperties> twins = {
        {all, 1, 0, {}}, {VK_QUEUE_TRANSFER_BIT, 1, 0, {}}, {VK_QUEUE_TRANSFER_BIT, 2, 0, {}},
        {VK_QUEUE_TRANSFER_BIT, 2, 0, {}}};
    EXPECT_EQ(chooseQueueFamilies(twins), (std::array<uint32_t, 3>{0, 0, 2}));
    // No family qualifies: family 0.
    EXPECT_EQ(chooseQueueFamilies({{VK_QUEUE_SPARSE_BINDING_BIT, 1, 0, {}}}), (std::array<uint32_t, 3>{0, 0, 0}));
}

TEST(VulkanMapping, MissingExtensionsCountCoreVersionsAsPresent) {
    const std::unordered_set<std::string> required = {"VK_KHR_swapchain", "VK_EXT_scalar_block_layout",
                                                      "VK_EXT_descriptor_indexing"};
    const std::unordered_set<std::string> reported = {"VK_KHR_swapchain", "VK_EXT_scalar_block_layout"};
    EXPECT_EQ(missingExtensions(required, reported, VK_API_VERSION_1_1),
              (std::vector<std::string>{"VK_EXT_descriptor_indexing"}));
    EXPECT_TRUE(missingExtensions(required, reported, VK_API_VERSION_1_2).empty());
    // A swap chain is never part of the core API.
    EXPECT_EQ(missingExtensions(required, {}, VK_API_VERSION_1_3), (std::vector<std::string>{"VK_KHR_swapchain"}));
}

TEST(VulkanMapping, PreferHDRAboveHalfAGibibyte) {
    EXPECT_FALSE(preferHDRFor(0));
    EXPECT_FALSE(preferHDRFor(0x20000000));
    EXPECT_TRUE(preferHDRFor(0x20000001));
}

TEST(VulkanMapping, BufferAndTextureUsage) {
    using namespace RenderBufferFlag;
    const struct {
        RenderBufferFlags flags;
        RenderHeapType heap;
        VkBufferUsageFlags usage;
    } cases[] = {
        {STORAGE | FORMATTED, RenderHeapType::UNKNOWN,
         VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT |
             VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT},
        {FORMATTED, RenderHeapType::UNKNOWN, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT},
        {VERTEX | INDEX, RenderHeapType::DEFAULT,
         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT |
             VK_BUFFER_USAGE_TRANSFER_DST_BIT},
        {CONSTANT, RenderHeapType::UPLOAD, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT},
        {0, RenderHeapType::READBACK, VK_BUFFER_USAGE_TRANSFER_DST_BIT},
        {UNORDERED_ACCESS, RenderHeapType::UNKNOWN, 0},
        {ACCELERATION_STRUCTURE_SCRATCH, RenderHeapType::UNKNOWN,
         VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bufferUsage(c.flags, c.heap), c.usage) << c.flags;
    }
    const VkImageUsageFlags always =
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    EXPECT_EQ(textureUsage(0), always);
    EXPECT_EQ(textureUsage(RenderTextureFlag::UNORDERED_ACCESS), always);
    EXPECT_EQ(textureUsage(RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::STORAGE),
              always | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_STORAGE_BIT);
    EXPECT_EQ(textureUsage(RenderTextureFlag::DEPTH_TARGET), always | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
}

TEST(VulkanMapping, SamplerAndBlendValuesOutsideTheirTablesBecomeMaxEnum) {
    EXPECT_EQ(toVk(RenderBorderColor(0)), VK_BORDER_COLOR_MAX_ENUM);
    EXPECT_EQ(toVk(RenderBorderColor(4)), VK_BORDER_COLOR_MAX_ENUM);
    EXPECT_EQ(toVk(RenderBorderColor::OPAQUE_WHITE), VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE);
    EXPECT_EQ(toVk(RenderBorderColor::TRANSPARENT_BLACK), VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK);
    EXPECT_EQ(toVk(RenderTextureAddressMode::MIRROR_ONCE), VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE);
    EXPECT_EQ(toVk(RenderTextureAddressMode(6)), VK_SAMPLER_ADDRESS_MODE_MAX_ENUM);
    EXPECT_EQ(toVk(RenderComparisonFunction::ALWAYS), VK_COMPARE_OP_ALWAYS);
    EXPECT_EQ(toVk(RenderComparisonFunction(0)), VK_COMPARE_OP_MAX_ENUM);
    EXPECT_EQ(toVk(RenderBlend(0)), VK_BLEND_FACTOR_MAX_ENUM);
    EXPECT_EQ(toVk(RenderBlend(18)), VK_BLEND_FACTOR_MAX_ENUM);
    EXPECT_EQ(toVk(RenderBlend::INV_SRC1_ALPHA), VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA);
    EXPECT_EQ(toVk(RenderBlend::BLEND_FACTOR), VK_BLEND_FACTOR_CONSTANT_COLOR);
    EXPECT_EQ(toVk(RenderLogicOperation(0)), VK_LOGIC_OP_MAX_ENUM);
    EXPECT_EQ(toVk(RenderLogicOperation(17)), VK_LOGIC_OP_MAX_ENUM);
    EXPECT_EQ(toVk(RenderLogicOperation::EQUIV), VK_LOGIC_OP_EQUIVALENT);
    EXPECT_EQ(toVk(RenderBlendOperation::REV_SUBTRACT), VK_BLEND_OP_REVERSE_SUBTRACT);
    EXPECT_EQ(toVk(RenderCullMode::BACK), VkCullModeFlags(VK_CULL_MODE_BACK_BIT));
    EXPECT_EQ(toVk(RenderCullMode::NONE), VkCullModeFlags(VK_CULL_MODE_NONE));
    EXPECT_EQ(toVk(RenderPrimitiveTopology::TRIANGLE_FAN), VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN);
    EXPECT_EQ(toVkIndexType(RenderFormat::R16_UINT), VK_INDEX_TYPE_UINT16);
    EXPECT_EQ(toVkIndexType(RenderFormat::R32_UINT), VK_INDEX_TYPE_UINT32);
    EXPECT_EQ(toVkIndexType(RenderFormat::R32_FLOAT), VK_INDEX_TYPE_MAX_ENUM);
}

TEST(VulkanMapping, SwizzlesAndShaderStages) {
    EXPECT_EQ(toVk(RenderSwizzle::IDENTITY), VK_COMPONENT_SWIZZLE_IDENTITY);
    EXPECT_EQ(toVk(RenderSwizzle::R), VK_COMPONENT_SWIZZLE_R);
    EXPECT_EQ(toVk(RenderSwizzle::A), VK_COMPONENT_SWIZZLE_A);
    EXPECT_EQ(toVk(RenderSwizzle(7)), VK_COMPONENT_SWIZZLE_IDENTITY);
    EXPECT_EQ(toVkShaderStages(RenderShaderStage::PIXEL | RenderShaderStage::COMPUTE),
              VkShaderStageFlags(VK_SHADER_STAGE_FRAGMENT_BIT | VK_SHADER_STAGE_COMPUTE_BIT));
    EXPECT_EQ(toVkShaderStages(0x100), 0u);
    EXPECT_EQ(toVkShaderStages(RenderShaderStage::CALLABLE), VkShaderStageFlags(VK_SHADER_STAGE_CALLABLE_BIT_KHR));
}

TEST(VulkanMapping, SampleLocationsSpanTheDeviceRange) {
    EXPECT_FLOAT_EQ(sampleLocationCoordinate(-8, 0.0f, 0.9375f), 0.0f);
    EXPECT_FLOAT_EQ(sampleLocationCoordinate(7, 0.0f, 0.9375f), 0.9375f);
    EXPECT_FLOAT_EQ(sampleLocationCoordinate(0, 0.0f, 0.9375f), 0.5f);
}

TEST(VulkanMapping, SpecializationData) {
    const RenderSpecConstant constants[] = {{5, 1}, {9, 0x3F800000}};
    const VulkanSpecialization specialization(constants, 2);
    ASSERT_NE(specialization.get(), nullptr);
    ASSERT_EQ(specialization.get()->mapEntryCount, 2u);
    const VkSpecializationMapEntry* entries = specialization.get()->pMapEntries;
    EXPECT_EQ(entries[0].constantID, 5u);
    EXPECT_EQ(entries[0].offset, 0u);
    EXPECT_EQ(entries[1].constantID, 9u);
    EXPECT_EQ(entries[1].offset, 4u);
    EXPECT_EQ(entries[1].size, 4u);
    EXPECT_EQ(specialization.get()->dataSize, 8u);
    EXPECT_EQ(static_cast<const uint32_t*>(specialization.get()->pData)[1], 0x3F800000u);
    EXPECT_EQ(VulkanSpecialization(nullptr, 0).get(), nullptr);
}

}  // namespace

#include "render/vulkan/vulkan_backend.hpp"

namespace {

// Command queues attach to the least shared queue of their family, the lowest
// index among equals, so a freed queue is the first to be reused.
TEST(VulkanQueueAttachment, SpreadsRoundRobinAndReusesFreedQueues) {
    std::vector<Vidra::VulkanSharedQueue> queues(4);
    std::vector<Vidra::VulkanCommandQueue*> attached;
    auto attach = [&](uintptr_t id) {
        const uint32_t slot = Vidra::leastSharedQueue(queues);
        queues[slot].attachedQueues.insert(reinterpret_cast<Vidra::VulkanCommandQueue*>(id));
        return slot;
    };
    std::vector<uint32_t> slots;
    for (uintptr_t id = 1; id <= 6; id++) {
        slots.push_back(attach(id));
    }
    EXPECT_EQ(slots, (std::vector<uint32_t>{0, 1, 2, 3, 0, 1}));
    queues[2].attachedQueues.erase(reinterpret_cast<Vidra::VulkanCommandQueue*>(3));
    EXPECT_EQ(attach(7), 2u);

    std::vector<Vidra::VulkanSharedQueue> single(1);
    EXPECT_EQ(Vidra::leastSharedQueue(single), 0u);
}

}  // namespace
