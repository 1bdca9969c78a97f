/*
 * Translates the renderer's own format numbers into block sizes, DXGI format numbers and Vulkan
 * formats. A single constant table holds all three, and each function uses the enum value directly
 * as the row index, so the rows must stay in exactly the enum's order. An index beyond the table
 * gets a fallback value instead of a read past its end. The table is fixed at compile time and
 * nothing here changes state, so the functions can be called from any thread and in any order.
 */
#include "render/render_types.hpp"

#include <array>

namespace Vidra {

namespace {

// One table row. The array's length is renderFormatCount: too many rows fail to compile, but with
// too few the remaining ones are silently zero-filled, giving 0 bytes and an undefined format. A
// new enum value therefore needs its row added at the same position.
struct FormatInfo {
    // Bytes per texel for plain formats, and per 4 x 4 texel block for the BC formats: 4 for
    // R8G8B8A8_UNORM, 8 for BC1, 16 for BC7.
    uint32_t bytesPerBlock;
    // The DXGI_FORMAT number. It is stored because it cannot be derived from the row: the numbers
    // skip formats that are not listed, such as 28 followed by 30, and B8G8R8A8_UNORM with 87 sits
    // between 32 and 33.
    uint32_t dxgi;
    // Vulkan has no typeless formats, so those rows name a concrete one, usually the float or
    // UNORM member of the family. R32_TYPELESS thus gives the colour format R32_SFLOAT; only
    // D32_FLOAT gives the depth format.
    VkFormat vk;
};

// One row per RenderFormat, in value order.
constexpr std::array<FormatInfo, renderFormatCount> formatTable = {{
    {1, 0, VK_FORMAT_UNDEFINED},                          // UNKNOWN
    {16, 1, VK_FORMAT_R32G32B32A32_SFLOAT},               // R32G32B32A32_TYPELESS
    {16, 2, VK_FORMAT_R32G32B32A32_SFLOAT},               // R32G32B32A32_FLOAT
    {16, 3, VK_FORMAT_R32G32B32A32_UINT},                 // R32G32B32A32_UINT
    {16, 4, VK_FORMAT_R32G32B32A32_SINT},                 // R32G32B32A32_SINT
    {12, 5, VK_FORMAT_R32G32B32_SFLOAT},                  // R32G32B32_TYPELESS
    {12, 6, VK_FORMAT_R32G32B32_SFLOAT},                  // R32G32B32_FLOAT
    {12, 7, VK_FORMAT_R32G32B32_UINT},                    // R32G32B32_UINT
    {12, 8, VK_FORMAT_R32G32B32_SINT},                    // R32G32B32_SINT
    {8, 9, VK_FORMAT_R16G16B16A16_SFLOAT},                // R16G16B16A16_TYPELESS
    {8, 10, VK_FORMAT_R16G16B16A16_SFLOAT},               // R16G16B16A16_FLOAT
    {8, 11, VK_FORMAT_R16G16B16A16_UNORM},                // R16G16B16A16_UNORM
    {8, 12, VK_FORMAT_R16G16B16A16_UINT},                 // R16G16B16A16_UINT
    {8, 13, VK_FORMAT_R16G16B16A16_SNORM},                // R16G16B16A16_SNORM
    {8, 14, VK_FORMAT_R16G16B16A16_SINT},                 // R16G16B16A16_SINT
    {8, 15, VK_FORMAT_R32G32_SFLOAT},                     // R32G32_TYPELESS
    {8, 16, VK_FORMAT_R32G32_SFLOAT},                     // R32G32_FLOAT
    {8, 17, VK_FORMAT_R32G32_UINT},                       // R32G32_UINT
    {8, 18, VK_FORMAT_R32G32_SINT},                       // R32G32_SINT
    {4, 27, VK_FORMAT_R8G8B8A8_UNORM},                    // R8G8B8A8_TYPELESS
    {4, 28, VK_FORMAT_R8G8B8A8_UNORM},                    // R8G8B8A8_UNORM
    {4, 30, VK_FORMAT_R8G8B8A8_UINT},                     // R8G8B8A8_UINT
    {4, 31, VK_FORMAT_R8G8B8A8_SNORM},                    // R8G8B8A8_SNORM
    {4, 32, VK_FORMAT_R8G8B8A8_SINT},                     // R8G8B8A8_SINT
    {4, 87, VK_FORMAT_B8G8R8A8_UNORM},                    // B8G8R8A8_UNORM
    {4, 33, VK_FORMAT_R16G16_SFLOAT},                     // R16G16_TYPELESS
    {4, 34, VK_FORMAT_R16G16_SFLOAT},                     // R16G16_FLOAT
    {4, 35, VK_FORMAT_R16G16_UNORM},                      // R16G16_UNORM
    {4, 36, VK_FORMAT_R16G16_UINT},                       // R16G16_UINT
    {4, 37, VK_FORMAT_R16G16_SNORM},                      // R16G16_SNORM
    {4, 38, VK_FORMAT_R16G16_SINT},                       // R16G16_SINT
    {4, 39, VK_FORMAT_R32_SFLOAT},                        // R32_TYPELESS
    {4, 40, VK_FORMAT_D32_SFLOAT},                        // D32_FLOAT
    {4, 41, VK_FORMAT_R32_SFLOAT},                        // R32_FLOAT
    {4, 42, VK_FORMAT_R32_UINT},                          // R32_UINT
    {4, 43, VK_FORMAT_R32_SINT},                          // R32_SINT
    {2, 48, VK_FORMAT_R8G8_UNORM},                        // R8G8_TYPELESS
    {2, 49, VK_FORMAT_R8G8_UNORM},                        // R8G8_UNORM
    {2, 50, VK_FORMAT_R8G8_UINT},                         // R8G8_UINT
    {2, 51, VK_FORMAT_R8G8_SNORM},                        // R8G8_SNORM
    {2, 52, VK_FORMAT_R8G8_SINT},                         // R8G8_SINT
    {2, 53, VK_FORMAT_R16_SFLOAT},                        // R16_TYPELESS
    {2, 54, VK_FORMAT_R16_SFLOAT},                        // R16_FLOAT
    {2, 55, VK_FORMAT_D16_UNORM},                         // D16_UNORM
    {2, 56, VK_FORMAT_R16_UNORM},                         // R16_UNORM
    {2, 57, VK_FORMAT_R16_UINT},                          // R16_UINT
    {2, 58, VK_FORMAT_R16_SNORM},                         // R16_SNORM
    {2, 59, VK_FORMAT_R16_SINT},                          // R16_SINT
    {1, 60, VK_FORMAT_R8_UNORM},                          // R8_TYPELESS
    {1, 61, VK_FORMAT_R8_UNORM},                          // R8_UNORM
    {1, 62, VK_FORMAT_R8_UINT},                           // R8_UINT
    {1, 63, VK_FORMAT_R8_SNORM},                          // R8_SNORM
    {1, 64, VK_FORMAT_R8_SINT},                           // R8_SINT
    {8, 70, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},              // BC1_TYPELESS
    {8, 71, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},              // BC1_UNORM
    {8, 72, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},               // BC1_UNORM_SRGB
    {16, 73, VK_FORMAT_BC2_UNORM_BLOCK},                  // BC2_TYPELESS
    {16, 74, VK_FORMAT_BC2_UNORM_BLOCK},                  // BC2_UNORM
    {16, 75, VK_FORMAT_BC2_SRGB_BLOCK},                   // BC2_UNORM_SRGB
    {16, 76, VK_FORMAT_BC3_UNORM_BLOCK},                  // BC3_TYPELESS
    {16, 77, VK_FORMAT_BC3_UNORM_BLOCK},                  // BC3_UNORM
    {16, 78, VK_FORMAT_BC3_SRGB_BLOCK},                   // BC3_UNORM_SRGB
    {8, 79, VK_FORMAT_BC4_UNORM_BLOCK},                   // BC4_TYPELESS
    {8, 80, VK_FORMAT_BC4_UNORM_BLOCK},                   // BC4_UNORM
    {8, 81, VK_FORMAT_BC4_SNORM_BLOCK},                   // BC4_SNORM
    {16, 82, VK_FORMAT_BC5_UNORM_BLOCK},                  // BC5_TYPELESS
    {16, 83, VK_FORMAT_BC5_UNORM_BLOCK},                  // BC5_UNORM
    {16, 84, VK_FORMAT_BC5_SNORM_BLOCK},                  // BC5_SNORM
    {16, 94, VK_FORMAT_BC6H_UFLOAT_BLOCK},                // BC6H_TYPELESS
    {16, 95, VK_FORMAT_BC6H_UFLOAT_BLOCK},                // BC6H_UF16
    {16, 96, VK_FORMAT_BC6H_SFLOAT_BLOCK},                // BC6H_SF16
    {16, 97, VK_FORMAT_BC7_UNORM_BLOCK},                  // BC7_TYPELESS
    {16, 98, VK_FORMAT_BC7_UNORM_BLOCK},                  // BC7_UNORM
    {16, 99, VK_FORMAT_BC7_SRGB_BLOCK},                   // BC7_UNORM_SRGB
}};

}  // namespace

// For BC formats, round the size up to whole blocks before multiplying: a 256 x 256 BC1 level is
// 64 x 64 blocks of 8 bytes, or 32768 bytes. A value outside the table gives 1, the same as
// UNKNOWN, so the result can be used as a divisor.
uint32_t renderFormatBytesPerBlock(RenderFormat format) {
    const auto index = uint32_t(format);
    return index < renderFormatCount ? formatTable[index].bytesPerBlock : 1;
}

// The fallback is all ones rather than 0, because 0 is the valid DXGI number of UNKNOWN; callers
// can tell the two cases apart.
uint32_t renderFormatToDXGI(RenderFormat format) {
    const auto index = uint32_t(format);
    return index < renderFormatCount ? formatTable[index].dxgi : 0xFFFFFFFFu;
}

// UNKNOWN and values outside the table both give VK_FORMAT_UNDEFINED, so one check catches either.
// The mapping cannot be reversed, as a typeless format and its typed counterpart share a Vulkan
// format.
VkFormat renderFormatToVk(RenderFormat format) {
    const auto index = uint32_t(format);
    return index < renderFormatCount ? formatTable[index].vk : VK_FORMAT_UNDEFINED;
}

}  // namespace Vidra
