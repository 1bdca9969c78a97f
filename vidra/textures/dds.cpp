// DDS headers, the DXGI format tables and the DDS reader.

#include "textures/dds.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "textures/texture_cache.hpp"

namespace Vidra {

namespace {

// Header offsets.
constexpr uint32_t FlagsOffset = 8;
// All offsets count from the start of the file, with the four magic bytes included.
constexpr uint32_t HeightOffset = 12;
constexpr uint32_t WidthOffset = 16;
constexpr uint32_t DepthOffset = 24;
constexpr uint32_t MipCountOffset = 28;
constexpr uint32_t PixelFlagsOffset = 80;
constexpr uint32_t FourCCOffset = 84;
constexpr uint32_t BitCountOffset = 88;
constexpr uint32_t RedMaskOffset = 92;
constexpr uint32_t GreenMaskOffset = 96;
constexpr uint32_t BlueMaskOffset = 100;
constexpr uint32_t AlphaMaskOffset = 104;
constexpr uint32_t Caps2Offset = 112;
// The extension header follows the 128-byte base header. These three fields may be read only after
// the size has been checked against DDSExtendedHeaderSize.
constexpr uint32_t DXGIFormatOffset = 128;
constexpr uint32_t DimensionOffset = 132;
constexpr uint32_t MiscFlagOffset = 136;

constexpr uint32_t HeaderFlagDepth = 0x800000;
constexpr uint32_t PixelFourCC = 0x4;
constexpr uint32_t PixelRGB = 0x40;
constexpr uint32_t PixelLuminance = 0x20000;
constexpr uint32_t PixelAlpha = 0x2;
constexpr uint32_t PixelBumpDuDv = 0x80000;
constexpr uint32_t Caps2CubeMap = 0x200;
// The cube map bit 0x200 together with the six face bits 0x400 to 0x8000.
constexpr uint32_t Caps2AllFaces = 0xFE00;
constexpr uint32_t Caps2Volume = 0x200000;
constexpr uint32_t MiscCubeMap = 0x2;
constexpr uint32_t DimensionTexture1D = 2;
constexpr uint32_t DimensionTexture2D = 3;
constexpr uint32_t DimensionTexture3D = 4;

// The Direct3D 12 alignments for placed copies: 256 bytes for each row and 512 for the start of
// each level.
constexpr uint32_t RowAlignment = 256;
constexpr uint32_t LevelAlignment = 512;

// Takes four characters and the terminator. The first character goes into the lowest byte, so the
// result compares directly with what readU32 returns.
constexpr uint32_t fourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// Reads a little-endian value byte by byte, so neither the alignment of data nor the host's byte
// order matters. It does not check bounds: the caller must know that offset + 4 lies within the
// data.
uint32_t readU32(const uint8_t* data, uint32_t offset) {
    return uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 | uint32_t(data[offset + 2]) << 16 |
           uint32_t(data[offset + 3]) << 24;
}

struct FourCCFormat {
    uint32_t code;
    uint32_t format;
};

// The FourCC field can hold a plain number instead of four letters, which the numeric entries
// match. DXT2 and DXT3 share one format, as do DXT4 and DXT5, so the difference between
// premultiplied and straight alpha is not passed on.
constexpr FourCCFormat fourCCFormats[] = {
    {fourCC("DXT1"), 71}, {fourCC("DXT2"), 74}, {fourCC("DXT3"), 74}, {fourCC("DXT4"), 77}, {fourCC("DXT5"), 77},
    {fourCC("ATI1"), 80}, {fourCC("BC4U"), 80}, {fourCC("BC4S"), 81}, {fourCC("ATI2"), 83}, {fourCC("BC5U"), 83},
    {fourCC("BC5S"), 84}, {fourCC("RGBG"), 68}, {fourCC("GRGB"), 69}, {fourCC("YUY2"), 107}, {23, 85},
    {25, 86},             {26, 115},            {28, 61},             {31, 24},             {36, 11},
    {110, 13},            {111, 54},            {112, 34},            {113, 10},            {114, 41},
    {115, 16},            {116, 2},
};

constexpr uint32_t AnyMask = 0xFFFFFFFF;  // in the alpha column: the alpha mask is not compared

// One uncompressed layout. The flag, the bit count and the masks must all be equal for it to
// apply, apart from an alpha column of AnyMask.
struct MaskFormat {
    uint32_t flag;
    uint32_t bits;
    uint32_t r, g, b, a;
    uint32_t format;
};

// Searched from the top, and the first match wins. The alpha mask can decide alone: 32 bits with
// red in 0xFF0000 give 87 when alpha is 0xFF000000 and 88 when it is 0.
constexpr MaskFormat maskFormats[] = {
    {PixelRGB, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 86},
    {PixelRGB, 16, 0xF800, 0x7E0, 0x1F, 0, 85},
    {PixelRGB, 16, 0xF00, 0xF0, 0xF, 0xF000, 115},
    {PixelRGB, 24, 0xFF0000, 0xFF00, 0xFF, AnyMask, 88},
    {PixelRGB, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 28},
    {PixelRGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 87},
    {PixelRGB, 32, 0xFF0000, 0xFF00, 0xFF, 0, 88},
    {PixelRGB, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 24},
    {PixelRGB, 32, 0xFFFF, 0xFFFF0000, 0, 0, 35},
    {PixelRGB, 32, 0xFFFFFFFF, 0, 0, 0, 41},
    {PixelLuminance, 8, 0xFF, 0, 0, 0, 61},
    {PixelLuminance, 8, 0xFF, 0, 0, 0xFF00, 49},
    {PixelLuminance, 16, 0xFF, 0, 0, 0xFF00, 49},
    {PixelLuminance, 16, 0xFFFF, 0, 0, 0, 56},
    {PixelBumpDuDv, 16, 0xFF, 0xFF00, 0, 0, 51},
    {PixelBumpDuDv, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 31},
    {PixelBumpDuDv, 32, 0xFFFF, 0xFFFF0000, 0, 0, 37},
};

// Finds the DXGI number for a header without the extension. A FourCC takes precedence and the
// masks are then not looked at. The result 0 means no match. Its entry in dxgiBits is 0 as well,
// which makes loadDDS refuse the image.
uint32_t formatFromPixelFormat(const uint8_t* data) {
    const uint32_t flags = readU32(data, PixelFlagsOffset);
    if (flags & PixelFourCC) {
        const uint32_t code = readU32(data, FourCCOffset);
        for (const FourCCFormat& entry : fourCCFormats) {
            if (entry.code == code) {
                return entry.format;
            }
        }
        return 0;
    }
    const uint32_t bits = readU32(data, BitCountOffset);
    const uint32_t r = readU32(data, RedMaskOffset);
    const uint32_t g = readU32(data, GreenMaskOffset);
    const uint32_t b = readU32(data, BlueMaskOffset);
    const uint32_t a = readU32(data, AlphaMaskOffset);
    uint32_t flag = 0;
    // Several flags can be set at once, and the order of this list decides: RGB comes before
    // luminance, and both before alpha. With none of them set the flag stays 0, which matches no
    // entry.
    for (uint32_t candidate : {PixelRGB, PixelLuminance, PixelAlpha, PixelBumpDuDv}) {
        if (flags & candidate) {
            flag = candidate;
            break;
        }
    }
    // Alpha-only images are told by their bit count alone; their masks are not compared.
    if (flag == PixelAlpha) {
        return bits == 8 ? 65 : 0;
    }
    for (const MaskFormat& entry : maskFormats) {
        if (entry.flag == flag && entry.bits == bits && entry.r == r && entry.g == g && entry.b == b &&
            (entry.a == AnyMask || entry.a == a)) {
            return entry.format;
        }
    }
    return 0;
}

// Bits per texel (per block for the block formats) of DXGI formats 0 to 115.
constexpr std::array<uint8_t, 116> dxgiBits = {
    0,   128, 128, 128, 128, 96, 96, 96, 96, 64, 64, 64, 64, 64, 64, 64,  // 0-15
    64,  64,  64,  64,  64,  64, 64, 32, 32, 32, 32, 32, 32, 32, 32, 32,  // 16-31
    32,  32,  32,  32,  32,  32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,  // 32-47
    16,  16,  16,  16,  16,  16, 16, 16, 16, 16, 16, 16, 8,  8,  8,  8,   // 48-63
    8,   8,   1,   32,  16,  16, 64, 64, 64, 128, 128, 128, 128, 128, 128, 64,  // 64-79
    64,  64,  128, 128, 128, 16, 16, 32, 32, 32, 32, 32, 32, 32, 128, 128,  // 80-95
    128, 128, 128, 128, 32,  32, 64, 12, 24, 24, 12, 16, 32, 32, 12, 8,   // 96-111
    8,   8,   16,  16,                                                      // 112-115
};

// The two ranges of DXGI numbers stored as 4 x 4 blocks. For these the entry in dxgiBits counts a
// whole block, so the sizes in loadDDS are right only while this function and that table agree.
bool isBlockFormat(uint32_t format) {
    return (format >= 70 && format <= 84) || (format >= 94 && format <= 99);
}

// Works for any alignment above zero, not only powers of two.
uint64_t roundUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

uint64_t ceilDiv(uint64_t value, uint64_t divisor) {
    return (value + divisor - 1) / divisor;
}

// Counts the halvings of the larger side down to 1, plus the top level. For 100 x 40 the sides are
// 100, 50, 25, 12, 6, 3 and 1, so 7 levels.
uint32_t fullMipChain(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    for (uint32_t largest = std::max(width, height); largest > 1; largest >>= 1) {
        levels++;
    }
    return levels;
}

}  // namespace

RenderFormat dxgiFormatToRenderFormat(uint32_t dxgiFormat) {
    // The render formats are named after the DXGI formats they stand for, so
    // the table is the inverse of theirs.
    static const std::array<RenderFormat, 128> table = [] {
        // Entries no render format maps to keep the enum's zero value. If two render formats gave
        // the same DXGI number, the later one would stand.
        std::array<RenderFormat, 128> inverse{};
        for (uint32_t i = 1; i < renderFormatCount; i++) {
            const uint32_t dxgi = renderFormatToDXGI(RenderFormat(i));
            if (dxgi < inverse.size()) {
                inverse[dxgi] = RenderFormat(i);
            }
        }
        return inverse;
    }();
    return dxgiFormat < table.size() ? table[dxgiFormat] : RenderFormat::UNKNOWN;
}

uint32_t dxgiFormatBitsPerTexel(uint32_t dxgiFormat) {
    return dxgiFormat < dxgiBits.size() ? dxgiBits[dxgiFormat] : 0;
}

void dxgiFormatBlockSize(uint32_t dxgiFormat, uint32_t* width, uint32_t* height) {
    const uint32_t side = isBlockFormat(dxgiFormat) ? 4 : 1;
    *width = side;
    *height = side;
}

// Returns true for a refusal, the opposite of loadDDS. *out is written only at the end, so a
// refused header leaves it as it was. An unknown format is not refused here; it shows as
// bitsPerTexel 0, which the caller has to check.
bool decodeDDSHeader(const uint8_t* data, uint64_t size, DDSDescriptor* out) {
    if (data == nullptr || size < DDSHeaderSize || readU32(data, 0) != DDSMagic) {
        return true;
    }
    DDSDescriptor d;
    // Zero is raised to one in all four fields, so a header that leaves the depth or the mip count
    // empty describes one slice and one level.
    d.height = std::max(readU32(data, HeightOffset), 1u);
    d.width = std::max(readU32(data, WidthOffset), 1u);
    d.depth = std::max(readU32(data, DepthOffset), 1u);
    d.mipCount = std::max(readU32(data, MipCountOffset), 1u);
    d.type = DDSDescriptor::Type2D;
    d.format = 0;
    const uint32_t pixelFlags = readU32(data, PixelFlagsOffset);
    // With the DX10 code the format and dimension come from the extension header, and the old
    // masks and caps are ignored.
    if ((pixelFlags & PixelFourCC) && readU32(data, FourCCOffset) == fourCC("DX10")) {
        if (size < DDSExtendedHeaderSize) {
            return true;
        }
        d.format = readU32(data, DXGIFormatOffset);
        switch (data[DimensionOffset]) {
            case DimensionTexture3D: d.type = DDSDescriptor::Type3D; break;
            case DimensionTexture2D:
                d.depth = 1;
                if (readU32(data, MiscFlagOffset) & MiscCubeMap) {
                    d.type = DDSDescriptor::TypeCube;
                }
                break;
            case DimensionTexture1D:
                d.depth = 1;
                d.type = DDSDescriptor::Type1D;
                break;
            // Other dimension values keep the Type2D set above.
            default: break;
        }
        d.headerSize = DDSExtendedHeaderSize;
    } else {
        d.format = formatFromPixelFormat(data);
        const uint32_t caps2 = readU32(data, Caps2Offset);
        // The volume test comes first, so a header that declares both a volume and a cube map is
        // taken as Type3D.
        if ((readU32(data, FlagsOffset) & HeaderFlagDepth) || (caps2 & Caps2Volume)) {
            d.type = DDSDescriptor::Type3D;
        } else if (caps2 & Caps2CubeMap) {
            if ((caps2 & Caps2AllFaces) != Caps2AllFaces) {
                return true;
            }
            d.type = DDSDescriptor::TypeCube;
        }
        d.headerSize = DDSHeaderSize;
    }
    d.bitsPerTexel = dxgiFormatBitsPerTexel(d.format);
    dxgiFormatBlockSize(d.format, &d.blockWidth, &d.blockHeight);
    *out = d;
    return false;
}

// Works in three stages: check the header and lay out every level, create and fill the buffer,
// then record the copies. A failed texture, buffer or mapping also returns false. texture and
// *uploadBuffer are assigned only after everything has succeeded. The buffer must outlive the
// execution of list, and the texture is left in COPY_DEST.
bool loadDDS(CachedTexture* texture, RenderDevice* device, RenderCommandList* list, const uint8_t* data,
             uint64_t size, std::unique_ptr<RenderBuffer>* uploadBuffer) {
    DDSDescriptor d;
    if (decodeDDSHeader(data, size, &d)) {
        return false;
    }
    const RenderFormat renderFormat = dxgiFormatToRenderFormat(d.format);
    // Volumes would be read as their first slice and cube maps have no
    // texture dimension here: neither can be shown as the pack meant it.
    if (renderFormat == RenderFormat::UNKNOWN || d.bitsPerTexel == 0 || d.type == DDSDescriptor::Type3D ||
        d.type == DDSDescriptor::TypeCube) {
        return false;
    }
    // The mip limit also bounds the work below: at 16384 texels a full chain has 15 levels, so the
    // levels vector stays small and the shifts by i stay well under 32.
    if (d.width > MaxReplacementDimension || d.height > MaxReplacementDimension ||
        d.mipCount > fullMipChain(d.width, d.height) || (d.type == DDSDescriptor::Type1D && d.height > 1)) {
        return false;
    }
    // Block formats need a top level of whole blocks, so 10 x 10 texels become 12 x 12. Other
    // formats have a block side of 1 and keep their size.
    const uint32_t paddedWidth = uint32_t(roundUp(d.width, d.blockWidth));
    const uint32_t paddedHeight = uint32_t(roundUp(d.height, d.blockHeight));

    // rowBytes and sourceOffset describe the tightly packed file; paddedRow and uploadOffset
    // describe the aligned upload buffer. rows counts block rows for the block formats.
    struct Level {
        uint64_t rowBytes, rows, paddedRow, uploadOffset, sourceOffset;
    };
    std::vector<Level> levels(d.mipCount);
    uint64_t uploadSize = 0;
    uint64_t sourceBits = 0;
    for (uint32_t i = 0; i < d.mipCount; i++) {
        const uint64_t w = std::max(d.width >> i, 1u);
        const uint64_t h = std::max(d.height >> i, 1u);
        Level& level = levels[i];
        // A DXT1 level 10 texels wide has 3 blocks of 64 bits, so 24 bytes. Adding 7 rounds up to
        // a whole byte for formats under 8 bits per texel.
        level.rowBytes = (ceilDiv(w, d.blockWidth) * d.bitsPerTexel + 7) / 8;
        level.rows = ceilDiv(std::max(paddedHeight >> i, 1u), d.blockHeight);
        level.paddedRow = roundUp(level.rowBytes, RowAlignment);
        // A level can end between two multiples of 512, because its rows are aligned to 256 only.
        // If the earlier levels end at 7936, the next one starts at 8192.
        level.uploadOffset = roundUp(uploadSize, LevelAlignment);
        uploadSize = level.uploadOffset + level.rows * level.paddedRow;
        level.sourceOffset = d.headerSize + sourceBits / 8;
        // The file position advances by the level's own height, while rows comes from the padded
        // height and can be larger: a height of 9 pads to 12, so level 1 has 6 / 4, rounded up to
        // 2 block rows, against 1 for its own height of 4. That is why the check below uses rows
        // and not this sum.
        sourceBits += ceilDiv(w, d.blockWidth) * ceilDiv(h, d.blockHeight) * d.bitsPerTexel;
    }
    // The copies read whole rows of every level, padded height included.
    for (const Level& level : levels) {
        // With both sides held to 16384 these 64-bit products and sums cannot wrap.
        if (level.sourceOffset + level.rows * level.rowBytes > size) {
            return false;
        }
    }

    RenderTextureDesc desc;
    desc.dimension = d.type == DDSDescriptor::Type1D ? RenderTextureDimension::TEXTURE_1D
                                                     : RenderTextureDimension::TEXTURE_2D;
    desc.width = paddedWidth;
    desc.height = paddedHeight;
    desc.depth = 1;
    desc.mipLevels = uint16_t(d.mipCount);
    desc.format = renderFormat;
    std::unique_ptr<RenderTexture> image = device->createTexture(desc);
    RenderBufferDesc bufferDesc;
    bufferDesc.size = uploadSize;
    bufferDesc.heapType = RenderHeapType::UPLOAD;
    std::unique_ptr<RenderBuffer> buffer = device->createBuffer(bufferDesc);
    if (image == nullptr || buffer == nullptr) {
        return false;
    }
    auto* mapped = static_cast<uint8_t*>(buffer->map(0, nullptr));
    if (mapped == nullptr) {
        return false;
    }
    // Zeroes the gaps after each row and between levels, which the copies below do not write.
    std::memset(mapped, 0, uploadSize);
    for (const Level& level : levels) {
        const uint8_t* source = data + level.sourceOffset;
        uint8_t* target = mapped + level.uploadOffset;
        // For a multiple of 256 paddedRow equals rowBytes, so the level can be copied in one
        // piece.
        if (level.rowBytes % RowAlignment == 0) {
            std::memcpy(target, source, level.rows * level.rowBytes);
        } else {
            for (uint64_t row = 0; row < level.rows; row++) {
                std::memcpy(target + row * level.paddedRow, source + row * level.rowBytes, level.rowBytes);
            }
        }
    }
    buffer->unmap(0, nullptr);

    const RenderTextureBarrier toCopy(image.get(), RenderTextureLayout::COPY_DEST);
    list->barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    const uint32_t bytesPerBlock = renderFormatBytesPerBlock(renderFormat);
    for (uint32_t i = 0; i < d.mipCount; i++) {
        const Level& level = levels[i];
        // The footprint wants the padded row in texels. For DXT1 a row of 256 bytes is 32 blocks
        // of 8 bytes, so 128 texels.
        const auto rowWidth = uint32_t(ceilDiv(level.paddedRow, bytesPerBlock) * d.blockWidth);
        list->copyTextureRegion(RenderTextureCopyLocation::Subresource(image.get(), i),
                                RenderTextureCopyLocation::PlacedFootprint(
                                    buffer.get(), renderFormat, std::max(paddedWidth >> i, 1u),
                                    std::max(paddedHeight >> i, 1u), 1, rowWidth, level.uploadOffset),
                                0, 0, 0, nullptr);
    }

    // From here on nothing can fail. The size stored is the padded one, so a 10 x 10
    // block-compressed image reports 12 x 12.
    texture->texture = std::move(image);
    texture->width = paddedWidth;
    texture->height = paddedHeight;
    texture->mipLevels = d.mipCount;
    texture->format = renderFormat;
    texture->memorySize = uploadSize;
    *uploadBuffer = std::move(buffer);
    return true;
}

}  // namespace Vidra
