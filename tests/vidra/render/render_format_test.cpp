#include <gtest/gtest.h>

#include "render/render_interface.hpp"

namespace {

using Vidra::RenderFormat;

struct FormatCase {
    RenderFormat format;
    uint32_t bytesPerBlock;
    uint32_t dxgi;
    VkFormat vk;
};

// One row per family and every special case: TYPELESS members, depth formats,
// block-compressed formats and the BGRA format.
const FormatCase formatCases[] = {
    {RenderFormat::UNKNOWN, 1, 0, VK_FORMAT_UNDEFINED},
    {RenderFormat::R32G32B32A32_TYPELESS, 16, 1, VK_FORMAT_R32G32B32A32_SFLOAT},
    {RenderFormat::R32G32B32A32_SINT, 16, 4, VK_FORMAT_R32G32B32A32_SINT},
    {RenderFormat::R32G32B32_FLOAT, 12, 6, VK_FORMAT_R32G32B32_SFLOAT},
    {RenderFormat::R16G16B16A16_UNORM, 8, 11, VK_FORMAT_R16G16B16A16_UNORM},
    {RenderFormat::R16G16B16A16_TYPELESS, 8, 9, VK_FORMAT_R16G16B16A16_SFLOAT},
    {RenderFormat::R32G32_UINT, 8, 17, VK_FORMAT_R32G32_UINT},
    {RenderFormat::R32G32_SINT, 8, 18, VK_FORMAT_R32G32_SINT},
    {RenderFormat::R8G8B8A8_TYPELESS, 4, 27, VK_FORMAT_R8G8B8A8_UNORM},
    {RenderFormat::R8G8B8A8_UNORM, 4, 28, VK_FORMAT_R8G8B8A8_UNORM},
    {RenderFormat::R8G8B8A8_SINT, 4, 32, VK_FORMAT_R8G8B8A8_SINT},
    {RenderFormat::B8G8R8A8_UNORM, 4, 87, VK_FORMAT_B8G8R8A8_UNORM},
    {RenderFormat::R16G16_TYPELESS, 4, 33, VK_FORMAT_R16G16_SFLOAT},
    {RenderFormat::R16G16_SNORM, 4, 37, VK_FORMAT_R16G16_SNORM},
    {RenderFormat::R32_TYPELESS, 4, 39, VK_FORMAT_R32_SFLOAT},
    {RenderFormat::D32_FLOAT, 4, 40, VK_FORMAT_D32_SFLOAT},
    {RenderFormat::R32_UINT, 4, 42, VK_FORMAT_R32_UINT},
    {RenderFormat::R8G8_TYPELESS, 2, 48, VK_FORMAT_R8G8_UNORM},
    {RenderFormat::R16_TYPELESS, 2, 53, VK_FORMAT_R16_SFLOAT},
    {RenderFormat::D16_UNORM, 2, 55, VK_FORMAT_D16_UNORM},
    {RenderFormat::R16_UINT, 2, 57, VK_FORMAT_R16_UINT},
    {RenderFormat::R8_TYPELESS, 1, 60, VK_FORMAT_R8_UNORM},
    {RenderFormat::R8_UINT, 1, 62, VK_FORMAT_R8_UINT},
    {RenderFormat::R8_SINT, 1, 64, VK_FORMAT_R8_SINT},
    {RenderFormat::BC1_TYPELESS, 8, 70, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
    {RenderFormat::BC1_UNORM, 8, 71, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
    {RenderFormat::BC1_UNORM_SRGB, 8, 72, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
    {RenderFormat::BC2_UNORM, 16, 74, VK_FORMAT_BC2_UNORM_BLOCK},
    {RenderFormat::BC3_UNORM_SRGB, 16, 78, VK_FORMAT_BC3_SRGB_BLOCK},
    {RenderFormat::BC4_TYPELESS, 8, 79, VK_FORMAT_BC4_UNORM_BLOCK},
    {RenderFormat::BC4_SNORM, 8, 81, VK_FORMAT_BC4_SNORM_BLOCK},
    {RenderFormat::BC5_SNORM, 16, 84, VK_FORMAT_BC5_SNORM_BLOCK},
    {RenderFormat::BC6H_TYPELESS, 16, 94, VK_FORMAT_BC6H_UFLOAT_BLOCK},
    {RenderFormat::BC6H_UF16, 16, 95, VK_FORMAT_BC6H_UFLOAT_BLOCK},
    {RenderFormat::BC6H_SF16, 16, 96, VK_FORMAT_BC6H_SFLOAT_BLOCK},
    {RenderFormat::BC7_TYPELESS, 16, 97, VK_FORMAT_BC7_UNORM_BLOCK},
    {RenderFormat::BC7_UNORM_SRGB, 16, 99, VK_FORMAT_BC7_SRGB_BLOCK},
};

TEST(RenderFormat, BytesDxgiAndVulkanOfEachFamily) {
    for (const FormatCase& c : formatCases) {
        SCOPED_TRACE(uint32_t(c.format));
        EXPECT_EQ(Vidra::renderFormatBytesPerBlock(c.format), c.bytesPerBlock);
        EXPECT_EQ(Vidra::renderFormatToDXGI(c.format), c.dxgi);
        EXPECT_EQ(Vidra::renderFormatToVk(c.format), c.vk);
    }
}

TEST(RenderFormat, ValuesOutsideTheTable) {
    for (uint32_t value : {74u, 75u, 1000u, 0xFFFFFFFFu}) {
        const auto format = RenderFormat(value);
        EXPECT_EQ(Vidra::renderFormatBytesPerBlock(format), 1u);
        EXPECT_EQ(Vidra::renderFormatToDXGI(format), 0xFFFFFFFFu);
        EXPECT_EQ(Vidra::renderFormatToVk(format), VK_FORMAT_UNDEFINED);
    }
}

// Every format but UNKNOWN has a Vulkan format, the DXGI numbers rise with the
// values (B8G8R8A8_UNORM, placed among the 32-bit formats, aside), and exactly
// formats 53 to 73 are block compressed.
TEST(RenderFormat, WholeTableIsConsistent) {
    uint32_t previousDxgi = 0;
    for (uint32_t value = 1; value < Vidra::renderFormatCount; value++) {
        const auto format = RenderFormat(value);
        SCOPED_TRACE(value);
        EXPECT_NE(Vidra::renderFormatToVk(format), VK_FORMAT_UNDEFINED);
        if (format != RenderFormat::B8G8R8A8_UNORM) {
            EXPECT_GT(Vidra::renderFormatToDXGI(format), previousDxgi);
            previousDxgi = Vidra::renderFormatToDXGI(format);
        }
        EXPECT_EQ(Vidra::renderFormatIsBlockCompressed(format), value >= 53 && value <= 73);
    }
}

TEST(RenderRecords, PlacedFootprintOfBlockCompressedAndPlainFormats) {
    // A 6x6 BC1 image covers 8x8 texels: two blocks of 8 bytes per row of blocks.
    const auto bc1 = Vidra::renderFootprintLayout(RenderFormat::BC1_UNORM, 6, 6, 6);
    EXPECT_EQ(bc1.width, 8u);
    EXPECT_EQ(bc1.height, 8u);
    EXPECT_EQ(bc1.rowPitch, 16u);
    const auto bc7 = Vidra::renderFootprintLayout(RenderFormat::BC7_UNORM, 16, 4, 20);
    EXPECT_EQ(bc7.rowPitch, 5u * 16u);
    const auto rgba = Vidra::renderFootprintLayout(RenderFormat::R8G8B8A8_UNORM, 6, 6, 10);
    EXPECT_EQ(rgba.width, 6u);
    EXPECT_EQ(rgba.height, 6u);
    EXPECT_EQ(rgba.rowPitch, 40u);
}

TEST(RenderRecords, DescriptorSetSizeCountsBoundlessRangeBySize) {
    using Vidra::RenderDescriptorRangeType;
    const Vidra::RenderDescriptorRange ranges[] = {
        {RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr},
        {RenderDescriptorRangeType::SAMPLER, 2, 1, nullptr},
        {RenderDescriptorRangeType::TEXTURE, 16, 2, nullptr},
    };
    Vidra::RenderDescriptorSetDesc desc{ranges, 3, false, 0};
    EXPECT_EQ(Vidra::renderDescriptorSetSize(desc), 19u);
    desc.lastRangeIsBoundless = true;
    desc.boundlessRangeSize = 8192;
    EXPECT_EQ(Vidra::renderDescriptorSetSize(desc), 3u + 8192u);
    desc.boundlessRangeSize = 0;
    EXPECT_EQ(Vidra::renderDescriptorSetSize(desc), 3u);
}

TEST(RenderInterfaceFactories, Direct3D12IsNotSupportedHere) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Vidra::CreateD3D12Interface(), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not supported"), std::string::npos);
}

}  // namespace
