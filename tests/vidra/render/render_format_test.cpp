// Render formats: their bytes, DXGI and Vulkan values, and the placed-footprint
// layout and descriptor counts computed from them.

#include <gtest/gtest.h>

#include <iterator>

#include "render/render_interface.hpp"

namespace {

using Vidra::RenderFormat;

// Checks the format functions and the size calculations built on them against fixed numbers. Each
// row of the table joins a format's raw value and enumerator to its expected byte size, DXGI
// number and Vulkan format, and one test walks all rows. Two more tests go beyond the rows: one
// passes values past the end, the other checks relations between neighbouring formats. The
// remaining tests compute copy footprints and descriptor-set sizes by hand-checked examples and
// ask a created render interface for its shader format.
struct FormatCase {
    // The row's own position, kept apart from the enumerator so that a misplaced row and a
    // renumbered enumerator each fail on their own check.
    uint32_t value;
    RenderFormat format;
    uint32_t bytesPerBlock;
    // Not derivable from value: the two agree up to 18, but 19 is DXGI 27, and B8G8R8A8_UNORM is
    // 24 here and 87 in DXGI.
    uint32_t dxgi;
    // Several formats may share one entry, as R32_TYPELESS and R32_FLOAT do, so the mapping cannot
    // be turned round.
    VkFormat vk;
};

// All 74 formats in value order: the DXGI format of the same name with its
// DXGI number, the Vulkan format of the same channels and numeric type (a
// TYPELESS format takes SFLOAT, UNORM or, for BC6H, UFLOAT), and the bytes of
// one texel or 4x4 block.
const FormatCase formatTable[] = {
    {0, RenderFormat::UNKNOWN, 1, 0, VK_FORMAT_UNDEFINED},
    {1, RenderFormat::R32G32B32A32_TYPELESS, 16, 1, VK_FORMAT_R32G32B32A32_SFLOAT},
    {2, RenderFormat::R32G32B32A32_FLOAT, 16, 2, VK_FORMAT_R32G32B32A32_SFLOAT},
    {3, RenderFormat::R32G32B32A32_UINT, 16, 3, VK_FORMAT_R32G32B32A32_UINT},
    {4, RenderFormat::R32G32B32A32_SINT, 16, 4, VK_FORMAT_R32G32B32A32_SINT},
    {5, RenderFormat::R32G32B32_TYPELESS, 12, 5, VK_FORMAT_R32G32B32_SFLOAT},
    {6, RenderFormat::R32G32B32_FLOAT, 12, 6, VK_FORMAT_R32G32B32_SFLOAT},
    {7, RenderFormat::R32G32B32_UINT, 12, 7, VK_FORMAT_R32G32B32_UINT},
    {8, RenderFormat::R32G32B32_SINT, 12, 8, VK_FORMAT_R32G32B32_SINT},
    {9, RenderFormat::R16G16B16A16_TYPELESS, 8, 9, VK_FORMAT_R16G16B16A16_SFLOAT},
    {10, RenderFormat::R16G16B16A16_FLOAT, 8, 10, VK_FORMAT_R16G16B16A16_SFLOAT},
    {11, RenderFormat::R16G16B16A16_UNORM, 8, 11, VK_FORMAT_R16G16B16A16_UNORM},
    {12, RenderFormat::R16G16B16A16_UINT, 8, 12, VK_FORMAT_R16G16B16A16_UINT},
    {13, RenderFormat::R16G16B16A16_SNORM, 8, 13, VK_FORMAT_R16G16B16A16_SNORM},
    {14, RenderFormat::R16G16B16A16_SINT, 8, 14, VK_FORMAT_R16G16B16A16_SINT},
    {15, RenderFormat::R32G32_TYPELESS, 8, 15, VK_FORMAT_R32G32_SFLOAT},
    {16, RenderFormat::R32G32_FLOAT, 8, 16, VK_FORMAT_R32G32_SFLOAT},
    {17, RenderFormat::R32G32_UINT, 8, 17, VK_FORMAT_R32G32_UINT},
    {18, RenderFormat::R32G32_SINT, 8, 18, VK_FORMAT_R32G32_SINT},
    {19, RenderFormat::R8G8B8A8_TYPELESS, 4, 27, VK_FORMAT_R8G8B8A8_UNORM},
    {20, RenderFormat::R8G8B8A8_UNORM, 4, 28, VK_FORMAT_R8G8B8A8_UNORM},
    {21, RenderFormat::R8G8B8A8_UINT, 4, 30, VK_FORMAT_R8G8B8A8_UINT},
    {22, RenderFormat::R8G8B8A8_SNORM, 4, 31, VK_FORMAT_R8G8B8A8_SNORM},
    {23, RenderFormat::R8G8B8A8_SINT, 4, 32, VK_FORMAT_R8G8B8A8_SINT},
    {24, RenderFormat::B8G8R8A8_UNORM, 4, 87, VK_FORMAT_B8G8R8A8_UNORM},
    {25, RenderFormat::R16G16_TYPELESS, 4, 33, VK_FORMAT_R16G16_SFLOAT},
    {26, RenderFormat::R16G16_FLOAT, 4, 34, VK_FORMAT_R16G16_SFLOAT},
    {27, RenderFormat::R16G16_UNORM, 4, 35, VK_FORMAT_R16G16_UNORM},
    {28, RenderFormat::R16G16_UINT, 4, 36, VK_FORMAT_R16G16_UINT},
    {29, RenderFormat::R16G16_SNORM, 4, 37, VK_FORMAT_R16G16_SNORM},
    {30, RenderFormat::R16G16_SINT, 4, 38, VK_FORMAT_R16G16_SINT},
    {31, RenderFormat::R32_TYPELESS, 4, 39, VK_FORMAT_R32_SFLOAT},
    {32, RenderFormat::D32_FLOAT, 4, 40, VK_FORMAT_D32_SFLOAT},
    {33, RenderFormat::R32_FLOAT, 4, 41, VK_FORMAT_R32_SFLOAT},
    {34, RenderFormat::R32_UINT, 4, 42, VK_FORMAT_R32_UINT},
    {35, RenderFormat::R32_SINT, 4, 43, VK_FORMAT_R32_SINT},
    {36, RenderFormat::R8G8_TYPELESS, 2, 48, VK_FORMAT_R8G8_UNORM},
    {37, RenderFormat::R8G8_UNORM, 2, 49, VK_FORMAT_R8G8_UNORM},
    {38, RenderFormat::R8G8_UINT, 2, 50, VK_FORMAT_R8G8_UINT},
    {39, RenderFormat::R8G8_SNORM, 2, 51, VK_FORMAT_R8G8_SNORM},
    {40, RenderFormat::R8G8_SINT, 2, 52, VK_FORMAT_R8G8_SINT},
    {41, RenderFormat::R16_TYPELESS, 2, 53, VK_FORMAT_R16_SFLOAT},
    {42, RenderFormat::R16_FLOAT, 2, 54, VK_FORMAT_R16_SFLOAT},
    {43, RenderFormat::D16_UNORM, 2, 55, VK_FORMAT_D16_UNORM},
    {44, RenderFormat::R16_UNORM, 2, 56, VK_FORMAT_R16_UNORM},
    {45, RenderFormat::R16_UINT, 2, 57, VK_FORMAT_R16_UINT},
    {46, RenderFormat::R16_SNORM, 2, 58, VK_FORMAT_R16_SNORM},
    {47, RenderFormat::R16_SINT, 2, 59, VK_FORMAT_R16_SINT},
    {48, RenderFormat::R8_TYPELESS, 1, 60, VK_FORMAT_R8_UNORM},
    {49, RenderFormat::R8_UNORM, 1, 61, VK_FORMAT_R8_UNORM},
    {50, RenderFormat::R8_UINT, 1, 62, VK_FORMAT_R8_UINT},
    {51, RenderFormat::R8_SNORM, 1, 63, VK_FORMAT_R8_SNORM},
    {52, RenderFormat::R8_SINT, 1, 64, VK_FORMAT_R8_SINT},
    {53, RenderFormat::BC1_TYPELESS, 8, 70, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
    {54, RenderFormat::BC1_UNORM, 8, 71, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
    {55, RenderFormat::BC1_UNORM_SRGB, 8, 72, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
    {56, RenderFormat::BC2_TYPELESS, 16, 73, VK_FORMAT_BC2_UNORM_BLOCK},
    {57, RenderFormat::BC2_UNORM, 16, 74, VK_FORMAT_BC2_UNORM_BLOCK},
    {58, RenderFormat::BC2_UNORM_SRGB, 16, 75, VK_FORMAT_BC2_SRGB_BLOCK},
    {59, RenderFormat::BC3_TYPELESS, 16, 76, VK_FORMAT_BC3_UNORM_BLOCK},
    {60, RenderFormat::BC3_UNORM, 16, 77, VK_FORMAT_BC3_UNORM_BLOCK},
    {61, RenderFormat::BC3_UNORM_SRGB, 16, 78, VK_FORMAT_BC3_SRGB_BLOCK},
    {62, RenderFormat::BC4_TYPELESS, 8, 79, VK_FORMAT_BC4_UNORM_BLOCK},
    {63, RenderFormat::BC4_UNORM, 8, 80, VK_FORMAT_BC4_UNORM_BLOCK},
    {64, RenderFormat::BC4_SNORM, 8, 81, VK_FORMAT_BC4_SNORM_BLOCK},
    {65, RenderFormat::BC5_TYPELESS, 16, 82, VK_FORMAT_BC5_UNORM_BLOCK},
    {66, RenderFormat::BC5_UNORM, 16, 83, VK_FORMAT_BC5_UNORM_BLOCK},
    {67, RenderFormat::BC5_SNORM, 16, 84, VK_FORMAT_BC5_SNORM_BLOCK},
    {68, RenderFormat::BC6H_TYPELESS, 16, 94, VK_FORMAT_BC6H_UFLOAT_BLOCK},
    {69, RenderFormat::BC6H_UF16, 16, 95, VK_FORMAT_BC6H_UFLOAT_BLOCK},
    {70, RenderFormat::BC6H_SF16, 16, 96, VK_FORMAT_BC6H_SFLOAT_BLOCK},
    {71, RenderFormat::BC7_TYPELESS, 16, 97, VK_FORMAT_BC7_UNORM_BLOCK},
    {72, RenderFormat::BC7_UNORM, 16, 98, VK_FORMAT_BC7_UNORM_BLOCK},
    {73, RenderFormat::BC7_UNORM_SRGB, 16, 99, VK_FORMAT_BC7_SRGB_BLOCK},
};

TEST(RenderFormat, WholeTableOfBytesDxgiAndVulkanFormats) {
    // A format added to the enumeration without a row here stops the test before any row is
    // compared.
    ASSERT_EQ(std::size(formatTable), size_t(Vidra::renderFormatCount));
    for (size_t i = 0; i < std::size(formatTable); i++) {
        const FormatCase& c = formatTable[i];
        SCOPED_TRACE(c.value);
        // This check and the next one together prove that format number i sits in row i, with no
        // gap and no duplicate.
        EXPECT_EQ(c.value, i);
        EXPECT_EQ(uint32_t(c.format), c.value);
        EXPECT_EQ(Vidra::renderFormatBytesPerBlock(c.format), c.bytesPerBlock);
        EXPECT_EQ(Vidra::renderFormatToDXGI(c.format), c.dxgi);
        EXPECT_EQ(Vidra::renderFormatToVk(c.format), c.vk);
    }
}

// 74 is the first value past the last format. Such values fall back to one byte, to 0xFFFFFFFF for
// DXGI and to the undefined Vulkan format; the DXGI result differs from UNKNOWN, which gives 0.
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
    // Starts at the DXGI number of UNKNOWN, so the first comparison is 1 > 0.
    uint32_t previousDxgi = 0;
    // Begins at 1 because UNKNOWN is the one format that maps to VK_FORMAT_UNDEFINED.
    for (uint32_t value = 1; value < Vidra::renderFormatCount; value++) {
        const auto format = RenderFormat(value);
        SCOPED_TRACE(value);
        EXPECT_NE(Vidra::renderFormatToVk(format), VK_FORMAT_UNDEFINED);
        // This format's 87 stands between 32 and 33. It must also stay out of previousDxgi, or the
        // 33 of the next format would fail the comparison.
        if (format != RenderFormat::B8G8R8A8_UNORM) {
            EXPECT_GT(Vidra::renderFormatToDXGI(format), previousDxgi);
            previousDxgi = Vidra::renderFormatToDXGI(format);
        }
        // Compares in both directions, so a plain format reported as compressed fails just as a
        // missed compressed one does.
        EXPECT_EQ(Vidra::renderFormatIsBlockCompressed(format), value >= 53 && value <= 73);
    }
}

TEST(RenderRecords, PlacedFootprintOfBlockCompressedAndPlainFormats) {
    // A 6x6 BC1 image covers 8x8 texels: two blocks of 8 bytes per row of blocks.
    const auto bc1 = Vidra::renderFootprintLayout(RenderFormat::BC1_UNORM, 6, 6, 6);
    EXPECT_EQ(bc1.width, 8u);
    EXPECT_EQ(bc1.height, 8u);
    // The pitch follows from the last argument, the row width in texels: 6 rounds up to two
    // blocks, and 2 * 8 = 16 bytes.
    EXPECT_EQ(bc1.rowPitch, 16u);
    // The row width of 20 differs from the image width of 16 on purpose: 20 / 4 = 5 blocks per
    // row, where the image width would give 4.
    const auto bc7 = Vidra::renderFootprintLayout(RenderFormat::BC7_UNORM, 16, 4, 20);
    EXPECT_EQ(bc7.rowPitch, 5u * 16u);
    // A plain format keeps 6 by 6 unrounded, and the pitch is 10 texels * 4 bytes = 40. No
    // alignment is added to the pitch at this stage.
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
    // With no boundless range the declared counts are summed: 1 + 2 + 16 = 19.
    Vidra::RenderDescriptorSetDesc desc{ranges, 3, false, 0};
    EXPECT_EQ(Vidra::renderDescriptorSetSize(desc), 19u);
    // Once the last range is boundless, its count of 16 is ignored and boundlessRangeSize is added
    // to the 1 + 2 before it.
    desc.lastRangeIsBoundless = true;
    desc.boundlessRangeSize = 8192;
    EXPECT_EQ(Vidra::renderDescriptorSetSize(desc), 3u + 8192u);
    // A boundless size of zero is taken as it is; the declared 16 does not come back as a
    // fallback, which leaves 3.
    desc.boundlessRangeSize = 0;
    EXPECT_EQ(Vidra::renderDescriptorSetSize(desc), 3u);
}

TEST(RenderInterfaceFactories, Direct3D12InterfaceReportsDXBC) {
    // The factory needs only the Vulkan loader, not a device. vkd3d consumes DXBC, not DXIL.
    auto renderInterface = Vidra::CreateD3D12Interface();
    // Fatal on null, since the next line calls through the pointer.
    ASSERT_NE(renderInterface, nullptr);
    EXPECT_EQ(renderInterface->getCapabilities().shaderFormat, Vidra::RenderShaderFormat::DXBC);
}

}  // namespace
