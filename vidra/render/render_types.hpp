/*
 * Supplies the numbers that render descriptions and commands are written in, independent of the
 * graphics API underneath. Single choices are enum classes whose value 0 is UNKNOWN, except in the
 * swizzle, where it is IDENTITY, so a zero-filled field reads as not chosen. Things that can be
 * combined are integer masks built with bitwise or; the masks are plain aliases, so the compiler
 * accepts one kind where another is meant. Formats pass through the conversion functions declared
 * here, and the static asserts hold the numbering that the range test depends on.
 */
#pragma once
// The vocabulary of the render interface: texel formats, enumerations and bit
// masks shared by every backend. Each is a 32-bit value; the backends map them
// to their API's values.

#include <cstdint>

#include <vulkan/vulkan_core.h>

namespace Vidra {

// Named after the DXGI formats they stand for, in DXGI order.
enum class RenderFormat : uint32_t {
    // The numbers are positions in this list, not DXGI's own: BC1_TYPELESS is 53 here and 70
    // there. Conversion therefore goes through renderFormatToDXGI rather than a cast, and a format
    // inserted in the middle renumbers everything after it.
    UNKNOWN = 0,
    R32G32B32A32_TYPELESS, R32G32B32A32_FLOAT, R32G32B32A32_UINT, R32G32B32A32_SINT,
    R32G32B32_TYPELESS, R32G32B32_FLOAT, R32G32B32_UINT, R32G32B32_SINT,
    R16G16B16A16_TYPELESS, R16G16B16A16_FLOAT, R16G16B16A16_UNORM, R16G16B16A16_UINT, R16G16B16A16_SNORM,
    R16G16B16A16_SINT,
    R32G32_TYPELESS, R32G32_FLOAT, R32G32_UINT, R32G32_SINT,
    R8G8B8A8_TYPELESS, R8G8B8A8_UNORM, R8G8B8A8_UINT, R8G8B8A8_SNORM, R8G8B8A8_SINT,
    B8G8R8A8_UNORM,
    R16G16_TYPELESS, R16G16_FLOAT, R16G16_UNORM, R16G16_UINT, R16G16_SNORM, R16G16_SINT,
    R32_TYPELESS, D32_FLOAT, R32_FLOAT, R32_UINT, R32_SINT,
    R8G8_TYPELESS, R8G8_UNORM, R8G8_UINT, R8G8_SNORM, R8G8_SINT,
    R16_TYPELESS, R16_FLOAT, D16_UNORM, R16_UNORM, R16_UINT, R16_SNORM, R16_SINT,
    R8_TYPELESS, R8_UNORM, R8_UINT, R8_SNORM, R8_SINT,
    BC1_TYPELESS, BC1_UNORM, BC1_UNORM_SRGB,
    BC2_TYPELESS, BC2_UNORM, BC2_UNORM_SRGB,
    BC3_TYPELESS, BC3_UNORM, BC3_UNORM_SRGB,
    BC4_TYPELESS, BC4_UNORM, BC4_SNORM,
    BC5_TYPELESS, BC5_UNORM, BC5_SNORM,
    BC6H_TYPELESS, BC6H_UF16, BC6H_SF16,
    BC7_TYPELESS, BC7_UNORM, BC7_UNORM_SRGB,
};
// Stops the build if an insertion moves the block-compressed run. It holds 73 - 53 + 1 = 21
// formats, seven families of three, and renderFormatIsBlockCompressed relies on its two ends.
static_assert(uint32_t(RenderFormat::BC1_TYPELESS) == 53 && uint32_t(RenderFormat::BC7_UNORM_SRGB) == 73);
static_assert(uint32_t(RenderFormat::D32_FLOAT) == 32 && uint32_t(RenderFormat::D16_UNORM) == 43);

// Number of formats; the values run from 0 to renderFormatCount - 1.
inline constexpr uint32_t renderFormatCount = 74;
// A range test works only while the BC formats stay together and in order. R8_SINT at 52 and a
// stray 74 both give false, as does UNKNOWN.
inline constexpr bool renderFormatIsBlockCompressed(RenderFormat format) {
    return format >= RenderFormat::BC1_TYPELESS && format <= RenderFormat::BC7_UNORM_SRGB;
}

// Bytes of one texel, or of one 4x4 block for the block-compressed formats;
// UNKNOWN and values out of range give 1.
uint32_t renderFormatBytesPerBlock(RenderFormat format);
// The DXGI number of the format of the same name; values above 73 give 0xFFFFFFFF.
uint32_t renderFormatToDXGI(RenderFormat format);
// The Vulkan format of the same channel layout; TYPELESS formats take a
// concrete member of their family. UNKNOWN and values out of range give
// VK_FORMAT_UNDEFINED.
VkFormat renderFormatToVk(RenderFormat format);

// GENERAL is 1 as in Vulkan, but SHADER_READ is 2 where Vulkan has 5, so layouts need a mapping
// and not a cast.
enum class RenderTextureLayout : uint32_t {
    UNKNOWN = 0, GENERAL, SHADER_READ, COLOR_WRITE, DEPTH_WRITE, DEPTH_READ, COPY_SOURCE, COPY_DEST,
    RESOLVE_SOURCE, RESOLVE_DEST, PRESENT,
};

// Bit mask; the combinations used are 0, 1, 2, 3 and 4.
using RenderBarrierStages = uint32_t;
namespace RenderBarrierStage {
inline constexpr RenderBarrierStages NONE = 0x0;
inline constexpr RenderBarrierStages GRAPHICS = 0x1;
// Combined with GRAPHICS this gives 3, the one real combination in use; COPY stands alone as 4.
inline constexpr RenderBarrierStages COMPUTE = 0x2;
inline constexpr RenderBarrierStages COPY = 0x4;
}  // namespace RenderBarrierStage

using RenderBufferAccessBits = uint32_t;
namespace RenderBufferAccess {
inline constexpr RenderBufferAccessBits NONE = 0x0;
inline constexpr RenderBufferAccessBits READ = 0x1;
inline constexpr RenderBufferAccessBits WRITE = 0x2;
}  // namespace RenderBufferAccess

enum class RenderCommandListType : uint32_t { UNKNOWN = 0, DIRECT, COMPUTE, COPY };
enum class RenderHeapType : uint32_t { UNKNOWN = 0, DEFAULT, UPLOAD, READBACK };

using RenderBufferFlags = uint32_t;
namespace RenderBufferFlag {
inline constexpr RenderBufferFlags NONE = 0x0;
inline constexpr RenderBufferFlags VERTEX = 0x1;
inline constexpr RenderBufferFlags INDEX = 0x2;
inline constexpr RenderBufferFlags STORAGE = 0x4;
inline constexpr RenderBufferFlags CONSTANT = 0x8;
inline constexpr RenderBufferFlags FORMATTED = 0x10;
inline constexpr RenderBufferFlags ACCELERATION_STRUCTURE = 0x20;
inline constexpr RenderBufferFlags ACCELERATION_STRUCTURE_INPUT = 0x40;
inline constexpr RenderBufferFlags ACCELERATION_STRUCTURE_SCRATCH = 0x80;
inline constexpr RenderBufferFlags SHADER_BINDING_TABLE = 0x100;
// Buffer and texture flags number the same ideas differently: unordered access is 0x200 here and
// 0x8 for textures, while 0x8 here means CONSTANT. Both masks are uint32_t, so mixing them up
// still compiles.
inline constexpr RenderBufferFlags UNORDERED_ACCESS = 0x200;
}  // namespace RenderBufferFlag

using RenderTextureFlags = uint32_t;
namespace RenderTextureFlag {
inline constexpr RenderTextureFlags NONE = 0x0;
inline constexpr RenderTextureFlags RENDER_TARGET = 0x1;
inline constexpr RenderTextureFlags DEPTH_TARGET = 0x2;
inline constexpr RenderTextureFlags STORAGE = 0x4;
inline constexpr RenderTextureFlags UNORDERED_ACCESS = 0x8;
}  // namespace RenderTextureFlag

enum class RenderTextureDimension : uint32_t { UNKNOWN = 0, TEXTURE_1D, TEXTURE_2D, TEXTURE_3D };
enum class RenderTextureViewDimension : uint32_t { UNKNOWN = 0, TEXTURE_1D, TEXTURE_2D, TEXTURE_3D };
enum class RenderTextureArrangement : uint32_t { UNKNOWN = 0, ROW_MAJOR };
// Values equal the Vulkan component swizzles.
enum class RenderSwizzle : uint8_t { IDENTITY = 0, ZERO, ONE, R, G, B, A };

enum class RenderDescriptorRangeType : uint32_t {
    UNKNOWN = 0, CONSTANT_BUFFER, FORMATTED_BUFFER, READ_WRITE_FORMATTED_BUFFER, TEXTURE, READ_WRITE_TEXTURE,
    SAMPLER, STRUCTURED_BUFFER, READ_WRITE_STRUCTURED_BUFFER, BYTE_ADDRESS_BUFFER, READ_WRITE_BYTE_ADDRESS_BUFFER,
    ACCELERATION_STRUCTURE,
};

enum class RenderShaderFormat : uint32_t { UNKNOWN = 0, DXIL, SPIRV, DXBC };

using RenderShaderStageFlags = uint32_t;
namespace RenderShaderStage {
inline constexpr RenderShaderStageFlags NONE = 0x0;
inline constexpr RenderShaderStageFlags VERTEX = 0x1;
inline constexpr RenderShaderStageFlags GEOMETRY = 0x2;
inline constexpr RenderShaderStageFlags PIXEL = 0x4;
inline constexpr RenderShaderStageFlags COMPUTE = 0x8;
inline constexpr RenderShaderStageFlags RAYGEN = 0x10;
inline constexpr RenderShaderStageFlags ANY_HIT = 0x20;
inline constexpr RenderShaderStageFlags CLOSEST_HIT = 0x40;
inline constexpr RenderShaderStageFlags MISS = 0x80;
// The bit above MISS, 0x100, names no stage, so code that walks the stages by shifting must pass
// over it.
inline constexpr RenderShaderStageFlags CALLABLE = 0x200;
}  // namespace RenderShaderStage

// UNKNOWN is treated as ALL.
enum class RenderShaderVisibility : uint32_t { UNKNOWN = 0, ALL, VERTEX, GEOMETRY, PIXEL };
// One above Vulkan's numbers: NEAREST is 1 here, which as a VkFilter would mean linear.
enum class RenderFilter : uint32_t { UNKNOWN = 0, NEAREST, LINEAR };
enum class RenderMipmapMode : uint32_t { UNKNOWN = 0, NEAREST, LINEAR };
enum class RenderTextureAddressMode : uint32_t { UNKNOWN = 0, WRAP, MIRROR, CLAMP, BORDER, MIRROR_ONCE };
enum class RenderBorderColor : uint32_t { UNKNOWN = 0, TRANSPARENT_BLACK, OPAQUE_BLACK, OPAQUE_WHITE };
// Each value is one above its VkCompareOp: LESS is 2 here and 1 in Vulkan, where 2 means equal.
enum class RenderComparisonFunction : uint32_t {
    UNKNOWN = 0, NEVER, LESS, EQUAL, LESS_EQUAL, GREATER, NOT_EQUAL, GREATER_EQUAL, ALWAYS,
};
// A cast to Vulkan would misread these: BACK is 3, which as cull mode flags removes both faces.
enum class RenderCullMode : uint32_t { UNKNOWN = 0, NONE, FRONT, BACK };
// The triangle topologies carry Vulkan's numbers, 3 to 5, but points and lines are one higher,
// because Vulkan starts at 0 and has a line strip at 2.
enum class RenderPrimitiveTopology : uint32_t {
    UNKNOWN = 0, POINT_LIST, LINE_LIST, TRIANGLE_LIST, TRIANGLE_STRIP, TRIANGLE_FAN,
};
// The SRC1 factors read the pixel shader's second colour output (dual-source blending), a feature
// a Vulkan device need not offer.
enum class RenderBlend : uint32_t {
    UNKNOWN = 0, ZERO, ONE, SRC_COLOR, INV_SRC_COLOR, SRC_ALPHA, INV_SRC_ALPHA, DEST_ALPHA, INV_DEST_ALPHA,
    DEST_COLOR, INV_DEST_COLOR, SRC_ALPHA_SAT, BLEND_FACTOR, INV_BLEND_FACTOR, SRC1_COLOR, INV_SRC1_COLOR,
    SRC1_ALPHA, INV_SRC1_ALPHA,
};
enum class RenderBlendOperation : uint32_t { UNKNOWN = 0, ADD, SUBTRACT, REV_SUBTRACT, MIN, MAX };
enum class RenderLogicOperation : uint32_t {
    UNKNOWN = 0, CLEAR, SET, COPY, COPY_INVERTED, NOOP, INVERT, AND, NAND, OR, NOR, XOR, EQUIV, AND_REVERSE,
    AND_INVERTED, OR_REVERSE, OR_INVERTED,
};

using RenderColorWriteEnableBits = uint8_t;
namespace RenderColorWriteEnable {
inline constexpr RenderColorWriteEnableBits RED = 0x1;
inline constexpr RenderColorWriteEnableBits GREEN = 0x2;
inline constexpr RenderColorWriteEnableBits BLUE = 0x4;
inline constexpr RenderColorWriteEnableBits ALPHA = 0x8;
// The sum of the four bits above, 1 + 2 + 4 + 8, which equal Vulkan's colour component bits.
inline constexpr RenderColorWriteEnableBits ALL = 0xF;
}  // namespace RenderColorWriteEnable

enum class RenderInputSlotClassification : uint32_t { UNKNOWN = 0, PER_VERTEX_DATA, PER_INSTANCE_DATA };
enum class RenderTextureCopyType : uint32_t { UNKNOWN = 0, SUBRESOURCE, PLACED_FOOTPRINT };
// TOP_LEVEL is 1, the number Vulkan gives to bottom level, so a cast would turn one kind into the
// other.
enum class RenderAccelerationStructureType : uint32_t { UNKNOWN = 0, TOP_LEVEL, BOTTOM_LEVEL };
enum class RenderPipelineType : uint32_t { UNKNOWN = 0, COMPUTE, GRAPHICS, RAYTRACING };

// One bit per sample count: bit value n stands for n samples.
using RenderSampleCounts = uint32_t;
namespace RenderSampleCount {
inline constexpr RenderSampleCounts COUNT_1 = 0x1;
inline constexpr RenderSampleCounts COUNT_2 = 0x2;
inline constexpr RenderSampleCounts COUNT_4 = 0x4;
inline constexpr RenderSampleCounts COUNT_8 = 0x8;
inline constexpr RenderSampleCounts COUNT_16 = 0x10;
inline constexpr RenderSampleCounts COUNT_32 = 0x20;
// The bits equal Vulkan's sample-count flags. A mask of 0xD, for example, offers 1, 4 and 8
// samples.
inline constexpr RenderSampleCounts COUNT_64 = 0x40;
}  // namespace RenderSampleCount

}  // namespace Vidra
