// How the Vulkan backend translates the interface's values and makes its
// set-up choices, without a GPU.

#include <gtest/gtest.h>

#include <unordered_set>

#include "render/vulkan/vulkan_mapping.hpp"

namespace {

using namespace Vidra;

// Passes interface values, flag masks and made-up device properties to the backend's mapping and
// selection functions and compares the results with Vulkan constants. Most tests are tables walked
// by a loop; they hold raw numbers that are cast to the interface's types, which lets them include
// values no enumerator has. The selection tests cover preference, ties and the fallback when
// nothing fits. The queue test at the end is the one that builds up state: each attachment it
// records changes the next choice.
TEST(VulkanMapping, BarrierStageMasks) {
    struct Case {
        RenderBarrierStages stages;
        bool raytracing;
        VkPipelineStageFlags expected;
    };
    // Stages combine by OR: 0x7CE | 0x800 = 0xFCE. Ray tracing widens the compute mask by
    // 0x2200000 and leaves the copy mask as it was.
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
    // Values 6 and 8 share one Vulkan layout, as do 7 and 9, so the interface's layout cannot be
    // recovered from the Vulkan one. 11 is past the last layout and gives UNDEFINED, the same as
    // 0.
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
    // Types 7 to 10 are all storage buffers to Vulkan. The rows for 0 and 12 lie just outside the
    // valid range and give MAX_ENUM.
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
    // Both vectors have one entry per descriptor, not per range. For these counts the ranges read
    // 0 1 1 1 1 2 2 and the starts 0 1 1 1 1 5 5.
    const VulkanDescriptorIndexMap map = buildDescriptorIndexMap({1, 4, 2});
    ASSERT_EQ(map.rangeIndex.size(), 7u);
    const struct {
        uint32_t index, range, element;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {3, 1, 2}, {4, 1, 3}, {5, 2, 0}, {6, 2, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(map.rangeIndex[c.index], c.range) << c.index;
        // The element is the distance from the start of its range: index 6 minus start 5 is
        // element 1 of the samplers.
        EXPECT_EQ(c.index - map.rangeStart[c.index], c.element) << c.index;
    }
    EXPECT_TRUE(buildDescriptorIndexMap({}).rangeIndex.empty());
    // An empty range takes up no index, so the range of three after it still starts at 0.
    EXPECT_EQ(buildDescriptorIndexMap({0, 3}).rangeStart, (std::vector<uint32_t>{0, 0, 0}));
}

TEST(VulkanMapping, DeviceRanking) {
    using T = VkPhysicalDeviceType;
    const struct {
        std::vector<T> types;
        // A position in types, or -1 when no device in the list is acceptable.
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
    // The rows show that a discrete GPU beats an integrated one wherever it stands, a virtual one
    // beats a CPU, and equals go to the first. A CPU is accepted when nothing better exists, but
    // OTHER and the unknown type 7 are passed over.
    for (const auto& c : cases) {
        EXPECT_EQ(choosePhysicalDevice(c.types), c.chosen);
    }
}

TEST(VulkanMapping, QueueFamilyChoice) {
    const VkQueueFlags all = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    // Each family offers less than the one before it. The result lists the graphics, compute and
    // transfer families in that order, and each kind of work goes to the family with the fewest
    // other abilities.
    const std::vector<VkQueueFamilyProperties> dedicated = {
        {all | VK_QUEUE_SPARSE_BINDING_BIT, 16, 0, {}},
        {VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 2, 0, {}},
        {VK_QUEUE_TRANSFER_BIT, 1, 0, {}},
    };
    EXPECT_EQ(chooseQueueFamilies(dedicated), (std::array<uint32_t, 3>{0, 1, 2}));
    // A single family that can do everything serves all three roles.
    EXPECT_EQ(chooseQueueFamilies({{all, 1, 0, {}}}), (std::array<uint32_t, 3>{0, 0, 0}));
    // Equal flags: more queues wins, then the lower index.
    const std::vector<VkQueueFamilyProperties> twins = {
        {all, 1, 0, {}}, {VK_QUEUE_TRANSFER_BIT, 1, 0, {}}, {VK_QUEUE_TRANSFER_BIT, 2, 0, {}},
        {VK_QUEUE_TRANSFER_BIT, 2, 0, {}}};
    // Family 0 is the only one able to compute. For transfer, families 2 and 3 have two queues
    // against one in family 1, and 2 is the lower index.
    EXPECT_EQ(chooseQueueFamilies(twins), (std::array<uint32_t, 3>{0, 0, 2}));
    // No family qualifies: family 0.
    EXPECT_EQ(chooseQueueFamilies({{VK_QUEUE_SPARSE_BINDING_BIT, 1, 0, {}}}), (std::array<uint32_t, 3>{0, 0, 0}));
}

TEST(VulkanMapping, MissingExtensionsCountCoreVersionsAsPresent) {
    const std::unordered_set<std::string> required = {"VK_KHR_swapchain", "VK_EXT_scalar_block_layout",
                                                      "VK_EXT_descriptor_indexing"};
    // Descriptor indexing is left out of the reported set, so whether it counts as missing depends
    // on the API version alone.
    const std::unordered_set<std::string> reported = {"VK_KHR_swapchain", "VK_EXT_scalar_block_layout"};
    EXPECT_EQ(missingExtensions(required, reported, VK_API_VERSION_1_1),
              (std::vector<std::string>{"VK_EXT_descriptor_indexing"}));
    // Vulkan 1.2 took descriptor indexing into the core, so a 1.2 device has it without reporting
    // the extension.
    EXPECT_TRUE(missingExtensions(required, reported, VK_API_VERSION_1_2).empty());
    // A swap chain is never part of the core API.
    EXPECT_EQ(missingExtensions(required, {}, VK_API_VERSION_1_3), (std::vector<std::string>{"VK_KHR_swapchain"}));
}

TEST(VulkanMapping, PreferHDRAboveHalfAGibibyte) {
    EXPECT_FALSE(preferHDRFor(0));
    // 0x20000000 bytes is exactly 512 MiB. The limit itself does not qualify; one byte more does.
    EXPECT_FALSE(preferHDRFor(0x20000000));
    EXPECT_TRUE(preferHDRFor(0x20000001));
}

TEST(VulkanMapping, BufferAndTextureUsage) {
    using namespace RenderBufferFlag;
    // The heap adds transfer usage to what the flags ask for: both directions for DEFAULT, source
    // for UPLOAD, destination for READBACK and none for UNKNOWN. STORAGE with FORMATTED also
    // yields a storage texel buffer, which neither flag gives alone.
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
    // UNORDERED_ACCESS adds nothing to a texture; the storage usage comes from the STORAGE flag,
    // as the next check shows.
    EXPECT_EQ(textureUsage(RenderTextureFlag::UNORDERED_ACCESS), always);
    EXPECT_EQ(textureUsage(RenderTextureFlag::RENDER_TARGET | RenderTextureFlag::STORAGE),
              always | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_STORAGE_BIT);
    EXPECT_EQ(textureUsage(RenderTextureFlag::DEPTH_TARGET), always | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
}

// Each translation table whole, with the values just outside it, which map to
// the Vulkan type's MAX_ENUM (IDENTITY for swizzles).
template <typename From, typename To, size_t N>
void expectTable(const std::pair<uint32_t, To> (&rows)[N], const char* name) {
    // From appears in no parameter, so each caller must name it, while To and N are deduced from
    // the array. The cast to From is what selects the toVk overload.
    for (const auto& [value, expected] : rows) {
        EXPECT_EQ(toVk(From(value)), expected) << name << " " << value;
    }
}

TEST(VulkanMapping, SamplerTables) {
    // The valid values begin at 1 while VK_FILTER_NEAREST is 0, so a plain cast would be off by
    // one, and a zeroed field is not a valid filter.
    const std::pair<uint32_t, VkFilter> filters[] = {
        {0, VK_FILTER_MAX_ENUM}, {1, VK_FILTER_NEAREST}, {2, VK_FILTER_LINEAR}, {3, VK_FILTER_MAX_ENUM}};
    expectTable<RenderFilter>(filters, "filter");
    const std::pair<uint32_t, VkSamplerMipmapMode> mipmapModes[] = {{0, VK_SAMPLER_MIPMAP_MODE_MAX_ENUM},
                                                                    {1, VK_SAMPLER_MIPMAP_MODE_NEAREST},
                                                                    {2, VK_SAMPLER_MIPMAP_MODE_LINEAR},
                                                                    {3, VK_SAMPLER_MIPMAP_MODE_MAX_ENUM}};
    expectTable<RenderMipmapMode>(mipmapModes, "mipmap mode");
    const std::pair<uint32_t, VkSamplerAddressMode> addressModes[] = {
        {0, VK_SAMPLER_ADDRESS_MODE_MAX_ENUM},
        {1, VK_SAMPLER_ADDRESS_MODE_REPEAT},
        {2, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT},
        {3, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE},
        {4, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER},
        {5, VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE},
        {6, VK_SAMPLER_ADDRESS_MODE_MAX_ENUM},
    };
    expectTable<RenderTextureAddressMode>(addressModes, "address mode");
    // Here too the order is the same as in Vulkan but one higher: NEVER is 1 in the interface and
    // 0 in Vulkan.
    const std::pair<uint32_t, VkCompareOp> compareOps[] = {
        {0, VK_COMPARE_OP_MAX_ENUM},      {1, VK_COMPARE_OP_NEVER},
        {2, VK_COMPARE_OP_LESS},          {3, VK_COMPARE_OP_EQUAL},
        {4, VK_COMPARE_OP_LESS_OR_EQUAL}, {5, VK_COMPARE_OP_GREATER},
        {6, VK_COMPARE_OP_NOT_EQUAL},     {7, VK_COMPARE_OP_GREATER_OR_EQUAL},
        {8, VK_COMPARE_OP_ALWAYS},        {9, VK_COMPARE_OP_MAX_ENUM},
    };
    expectTable<RenderComparisonFunction>(compareOps, "comparison");
    // No constant shift works for this table. Vulkan puts integer variants between the float
    // colours, so 1, 2 and 3 become 0, 2 and 4.
    const std::pair<uint32_t, VkBorderColor> borderColors[] = {
        {0, VK_BORDER_COLOR_MAX_ENUM},
        {1, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK},
        {2, VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK},
        {3, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE},
        {4, VK_BORDER_COLOR_MAX_ENUM},
    };
    expectTable<RenderBorderColor>(borderColors, "border colour");
}

TEST(VulkanMapping, GraphicsPipelineTables) {
    // The order differs from Vulkan's as well as the start: 5 to 8 are the alpha factors and 9 and
    // 10 the destination colour, whereas Vulkan lists the destination colour before the alpha
    // factors. Each value needs its own case.
    const std::pair<uint32_t, VkBlendFactor> blends[] = {
        {0, VK_BLEND_FACTOR_MAX_ENUM},
        {1, VK_BLEND_FACTOR_ZERO},
        {2, VK_BLEND_FACTOR_ONE},
        {3, VK_BLEND_FACTOR_SRC_COLOR},
        {4, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR},
        {5, VK_BLEND_FACTOR_SRC_ALPHA},
        {6, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA},
        {7, VK_BLEND_FACTOR_DST_ALPHA},
        {8, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA},
        {9, VK_BLEND_FACTOR_DST_COLOR},
        {10, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR},
        {11, VK_BLEND_FACTOR_SRC_ALPHA_SATURATE},
        {12, VK_BLEND_FACTOR_CONSTANT_COLOR},
        {13, VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR},
        {14, VK_BLEND_FACTOR_SRC1_COLOR},
        {15, VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR},
        {16, VK_BLEND_FACTOR_SRC1_ALPHA},
        {17, VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA},
        {18, VK_BLEND_FACTOR_MAX_ENUM},
    };
    expectTable<RenderBlend>(blends, "blend");
    // Ordered unlike Vulkan's list: SET is 2 here, while in Vulkan it is the last operation, 15.
    const std::pair<uint32_t, VkLogicOp> logicOps[] = {
        {0, VK_LOGIC_OP_MAX_ENUM},    {1, VK_LOGIC_OP_CLEAR},         {2, VK_LOGIC_OP_SET},
        {3, VK_LOGIC_OP_COPY},        {4, VK_LOGIC_OP_COPY_INVERTED}, {5, VK_LOGIC_OP_NO_OP},
        {6, VK_LOGIC_OP_INVERT},      {7, VK_LOGIC_OP_AND},           {8, VK_LOGIC_OP_NAND},
        {9, VK_LOGIC_OP_OR},          {10, VK_LOGIC_OP_NOR},          {11, VK_LOGIC_OP_XOR},
        {12, VK_LOGIC_OP_EQUIVALENT}, {13, VK_LOGIC_OP_AND_REVERSE},  {14, VK_LOGIC_OP_AND_INVERTED},
        {15, VK_LOGIC_OP_OR_REVERSE}, {16, VK_LOGIC_OP_OR_INVERTED},  {17, VK_LOGIC_OP_MAX_ENUM},
    };
    expectTable<RenderLogicOperation>(logicOps, "logic op");
    const std::pair<uint32_t, VkBlendOp> blendOps[] = {
        {0, VK_BLEND_OP_MAX_ENUM}, {1, VK_BLEND_OP_ADD}, {2, VK_BLEND_OP_SUBTRACT}, {3, VK_BLEND_OP_REVERSE_SUBTRACT},
        {4, VK_BLEND_OP_MIN},      {5, VK_BLEND_OP_MAX}, {6, VK_BLEND_OP_MAX_ENUM},
    };
    expectTable<RenderBlendOperation>(blendOps, "blend op");
    // The expected type is the flags type, since Vulkan's cull mode is a bit mask; the invalid
    // rows use the MAX_ENUM of its flag-bits type.
    const std::pair<uint32_t, VkCullModeFlags> cullModes[] = {
        {0, VK_CULL_MODE_FLAG_BITS_MAX_ENUM}, {1, VK_CULL_MODE_NONE}, {2, VK_CULL_MODE_FRONT_BIT},
        {3, VK_CULL_MODE_BACK_BIT},           {4, VK_CULL_MODE_FLAG_BITS_MAX_ENUM},
    };
    expectTable<RenderCullMode>(cullModes, "cull mode");
    // There is no row for Vulkan's line strip. That gap makes the numbers agree from the triangle
    // list, 3 in both, although points and line lists are one apart.
    const std::pair<uint32_t, VkPrimitiveTopology> topologies[] = {
        {0, VK_PRIMITIVE_TOPOLOGY_MAX_ENUM},       {1, VK_PRIMITIVE_TOPOLOGY_POINT_LIST},
        {2, VK_PRIMITIVE_TOPOLOGY_LINE_LIST},      {3, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST},
        {4, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP}, {5, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN},
        {6, VK_PRIMITIVE_TOPOLOGY_MAX_ENUM},
    };
    expectTable<RenderPrimitiveTopology>(topologies, "topology");
    const std::pair<uint32_t, VkVertexInputRate> inputRates[] = {{0, VK_VERTEX_INPUT_RATE_MAX_ENUM},
                                                                 {1, VK_VERTEX_INPUT_RATE_VERTEX},
                                                                 {2, VK_VERTEX_INPUT_RATE_INSTANCE},
                                                                 {3, VK_VERTEX_INPUT_RATE_MAX_ENUM}};
    expectTable<RenderInputSlotClassification>(inputRates, "input rate");
}

TEST(VulkanMapping, TextureTables) {
    // One table serves three functions, because the texture and view dimensions use the same
    // numbers.
    const struct {
        uint32_t dimension;
        VkImageType imageType;
        VkImageViewType viewType;
    } dimensions[] = {
        {0, VK_IMAGE_TYPE_MAX_ENUM, VK_IMAGE_VIEW_TYPE_MAX_ENUM}, {1, VK_IMAGE_TYPE_1D, VK_IMAGE_VIEW_TYPE_1D},
        {2, VK_IMAGE_TYPE_2D, VK_IMAGE_VIEW_TYPE_2D},             {3, VK_IMAGE_TYPE_3D, VK_IMAGE_VIEW_TYPE_3D},
        {4, VK_IMAGE_TYPE_MAX_ENUM, VK_IMAGE_VIEW_TYPE_MAX_ENUM},
    };
    for (const auto& d : dimensions) {
        // The two texture functions have names of their own because both take a
        // RenderTextureDimension, and overloads cannot differ by return type alone.
        EXPECT_EQ(toVkImageType(RenderTextureDimension(d.dimension)), d.imageType) << d.dimension;
        EXPECT_EQ(toVkImageViewType(RenderTextureDimension(d.dimension)), d.viewType) << d.dimension;
        EXPECT_EQ(toVk(RenderTextureViewDimension(d.dimension)), d.viewType) << d.dimension;
    }
    // The swizzle values are the Vulkan ones; anything else reads the component itself.
    const std::pair<uint32_t, VkComponentSwizzle> swizzles[] = {
        {0, VK_COMPONENT_SWIZZLE_IDENTITY}, {1, VK_COMPONENT_SWIZZLE_ZERO},     {2, VK_COMPONENT_SWIZZLE_ONE},
        {3, VK_COMPONENT_SWIZZLE_R},        {4, VK_COMPONENT_SWIZZLE_G},        {5, VK_COMPONENT_SWIZZLE_B},
        {6, VK_COMPONENT_SWIZZLE_A},        {7, VK_COMPONENT_SWIZZLE_IDENTITY}, {255, VK_COMPONENT_SWIZZLE_IDENTITY},
    };
    expectTable<RenderSwizzle>(swizzles, "swizzle");
    // Usage by texture flag: transfer both ways and sampling always.
    const VkImageUsageFlags always =
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    // Each flag is tested alone, so a usage bit that belongs to another flag would show up here.
    const std::pair<RenderTextureFlags, VkImageUsageFlags> usages[] = {
        {0, always},
        {RenderTextureFlag::RENDER_TARGET, always | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT},
        {RenderTextureFlag::DEPTH_TARGET, always | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT},
        {RenderTextureFlag::STORAGE, always | VK_IMAGE_USAGE_STORAGE_BIT},
        {RenderTextureFlag::UNORDERED_ACCESS, always},
    };
    for (const auto& [flags, usage] : usages) {
        EXPECT_EQ(textureUsage(flags), usage) << flags;
    }
}

// Only the three unsigned formats of 32, 16 and 8 bits are index formats.
TEST(VulkanMapping, IndexTypeOfEveryFormat) {
    // The loop runs one past the last format on purpose: renderFormatCount itself must also give
    // MAX_ENUM.
    for (uint32_t value = 0; value <= renderFormatCount; value++) {
        const auto format = RenderFormat(value);
        // Signed and typeless formats of the same widths, such as R32_SINT and R16_TYPELESS, fall
        // through to MAX_ENUM.
        const VkIndexType expected = format == RenderFormat::R32_UINT   ? VK_INDEX_TYPE_UINT32
                                     : format == RenderFormat::R16_UINT ? VK_INDEX_TYPE_UINT16
                                     : format == RenderFormat::R8_UINT  ? VK_INDEX_TYPE_UINT8_EXT
                                                                        : VK_INDEX_TYPE_MAX_ENUM;
        EXPECT_EQ(toVkIndexType(format), expected) << value;
    }
}

TEST(VulkanMapping, ShaderStageBits) {
    // Bit 0x100 lies between two translated stages but has no Vulkan stage of its own, so it gives
    // 0 and must not shift the callable bit after it.
    const std::pair<RenderShaderStageFlags, VkShaderStageFlags> bits[] = {
        {0x1, VK_SHADER_STAGE_VERTEX_BIT},           {0x2, VK_SHADER_STAGE_GEOMETRY_BIT},
        {0x4, VK_SHADER_STAGE_FRAGMENT_BIT},         {0x8, VK_SHADER_STAGE_COMPUTE_BIT},
        {0x10, VK_SHADER_STAGE_RAYGEN_BIT_KHR},      {0x20, VK_SHADER_STAGE_ANY_HIT_BIT_KHR},
        {0x40, VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR}, {0x80, VK_SHADER_STAGE_MISS_BIT_KHR},
        {0x100, 0},                                  {0x200, VK_SHADER_STAGE_CALLABLE_BIT_KHR},
    };
    // Collects the expected bits of every row, so that the all-ones mask below can be compared
    // with exactly their union.
    VkShaderStageFlags all = 0;
    for (const auto& [stage, expected] : bits) {
        EXPECT_EQ(toVkShaderStages(stage), expected) << stage;
        all |= expected;
    }
    // Bits combine, and bits beyond the table add nothing.
    EXPECT_EQ(toVkShaderStages(0xFFFFFFFFu), all);
    // Uses the named stages in place of raw bits, which ties PIXEL to Vulkan's fragment stage.
    EXPECT_EQ(toVkShaderStages(RenderShaderStage::PIXEL | RenderShaderStage::COMPUTE),
              VkShaderStageFlags(VK_SHADER_STAGE_FRAGMENT_BIT | VK_SHADER_STAGE_COMPUTE_BIT));
}

// Every buffer flag alone (no heap), then every heap type with no flag.
TEST(VulkanMapping, BufferUsageByFlagAndByHeap) {
    using namespace RenderBufferFlag;
    // Added for the three acceleration-structure flags and the binding table, whose buffers are
    // referred to by device address. The plain buffer flags must not gain it.
    const VkBufferUsageFlags address = VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    const std::pair<RenderBufferFlags, VkBufferUsageFlags> flags[] = {
        {VERTEX, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT},
        {INDEX, VK_BUFFER_USAGE_INDEX_BUFFER_BIT},
        {STORAGE, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT},
        {CONSTANT, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT},
        {FORMATTED, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT},
        {ACCELERATION_STRUCTURE, VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR | address},
        {ACCELERATION_STRUCTURE_INPUT, VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR | address},
        {ACCELERATION_STRUCTURE_SCRATCH, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | address},
        {SHADER_BINDING_TABLE, VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR | address},
        {UNORDERED_ACCESS, 0},
    };
    for (const auto& [flag, usage] : flags) {
        EXPECT_EQ(bufferUsage(flag, RenderHeapType::UNKNOWN), usage) << flag;
    }
    // An upload heap is only copied from and a readback heap only copied to, while the default
    // heap allows both. The values 0 and 4 add nothing.
    const std::pair<uint32_t, VkBufferUsageFlags> heaps[] = {
        {0, 0},
        {1, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT},
        {2, VK_BUFFER_USAGE_TRANSFER_SRC_BIT},
        {3, VK_BUFFER_USAGE_TRANSFER_DST_BIT},
        {4, 0},
    };
    for (const auto& [heap, usage] : heaps) {
        EXPECT_EQ(bufferUsage(0, RenderHeapType(heap)), usage) << heap;
    }
}

TEST(VulkanMapping, SampleLocationsSpanTheDeviceRange) {
    // Over this range one step is a sixteenth: -8 gives the minimum, 7 gives 15 / 16 = 0.9375, and
    // 0 is eight steps up at 0.5.
    EXPECT_FLOAT_EQ(sampleLocationCoordinate(-8, 0.0f, 0.9375f), 0.0f);
    EXPECT_FLOAT_EQ(sampleLocationCoordinate(7, 0.0f, 0.9375f), 0.9375f);
    EXPECT_FLOAT_EQ(sampleLocationCoordinate(0, 0.0f, 0.9375f), 0.5f);
}

TEST(VulkanMapping, SpecializationData) {
    // Each pair is a constant's ID and its value as a raw 32-bit word. The IDs 5 and 9 have a gap,
    // so an offset computed from the ID would be wrong.
    const RenderSpecConstant constants[] = {{5, 1}, {9, 0x3F800000}};
    const VulkanSpecialization specialization(constants, 2);
    ASSERT_NE(specialization.get(), nullptr);
    ASSERT_EQ(specialization.get()->mapEntryCount, 2u);
    const VkSpecializationMapEntry* entries = specialization.get()->pMapEntries;
    EXPECT_EQ(entries[0].constantID, 5u);
    // Offsets follow the position in the list at four bytes each: the first constant is at 0, the
    // second at 4, and the data is 2 * 4 = 8 bytes long.
    EXPECT_EQ(entries[0].offset, 0u);
    EXPECT_EQ(entries[1].constantID, 9u);
    EXPECT_EQ(entries[1].offset, 4u);
    EXPECT_EQ(entries[1].size, 4u);
    EXPECT_EQ(specialization.get()->dataSize, 8u);
    EXPECT_EQ(static_cast<const uint32_t*>(specialization.get()->pData)[1], 0x3F800000u);
    // With no constants get returns null, which Vulkan accepts in a shader stage as no
    // specialization.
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
    // Chooses a queue and then records the attachment itself, since leastSharedQueue only picks a
    // slot. The IDs become pointers that serve as distinct keys and must not be dereferenced;
    // starting at 1 keeps them non-null.
    auto attach = [&](uintptr_t id) {
        const uint32_t slot = Vidra::leastSharedQueue(queues);
        queues[slot].attachedQueues.insert(reinterpret_cast<Vidra::VulkanCommandQueue*>(id));
        return slot;
    };
    std::vector<uint32_t> slots;
    for (uintptr_t id = 1; id <= 6; id++) {
        slots.push_back(attach(id));
    }
    // The first four go to empty queues in index order. With one attachment everywhere the tie
    // goes to the lowest index again, so the fifth and sixth take 0 and 1.
    EXPECT_EQ(slots, (std::vector<uint32_t>{0, 1, 2, 3, 0, 1}));
    // ID 3 was the only one on queue 2. Removing it leaves the counts at 2, 2, 0 and 1, so the
    // next attachment must return to queue 2.
    queues[2].attachedQueues.erase(reinterpret_cast<Vidra::VulkanCommandQueue*>(3));
    EXPECT_EQ(attach(7), 2u);

    std::vector<Vidra::VulkanSharedQueue> single(1);
    EXPECT_EQ(Vidra::leastSharedQueue(single), 0u);
}

}  // namespace
