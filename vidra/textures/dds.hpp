#pragma once
// DDS replacement images: the header's format and layout, the DXGI format
// tables, and the reader that turns a file into a texture with every mip level.

#include <cstdint>
#include <memory>

#include "render/render_interface.hpp"

namespace Vidra {

struct CachedTexture;

struct DDSDescriptor {
    enum Type : uint32_t { Type1D = 0, Type2D = 1, Type3D = 2, TypeCube = 3 };

    uint32_t format = 0;  // DXGI
    uint32_t type = Type2D;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t mipCount = 1;
    uint32_t bitsPerTexel = 0;  // per 4 x 4 block for the block formats
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
    uint32_t headerSize = 0;
};

inline constexpr uint32_t DDSMagic = 0x20534444;  // "DDS "
inline constexpr uint32_t DDSHeaderSize = 128;
inline constexpr uint32_t DDSExtendedHeaderSize = 148;
// Replacement images larger than this in either dimension are refused before
// anything is allocated for them.
inline constexpr uint32_t MaxReplacementDimension = 16384;

// True when the header is refused: the magic is wrong, the data is shorter than
// the header, or a cube map without all six faces is declared without the
// extension header.
bool decodeDDSHeader(const uint8_t* data, uint64_t size, DDSDescriptor* out);

// Fills texture from a whole DDS file, writing the upload data into a new buffer
// stored in *uploadBuffer and recording the copies on list. False, creating
// nothing, for a refused header, a format without a render format, a volume or
// cube map, sizes above MaxReplacementDimension, more mip levels than the size
// allows, or mip data past the end of the file.
bool loadDDS(CachedTexture* texture, RenderDevice* device, RenderCommandList* list, const uint8_t* data,
             uint64_t size, std::unique_ptr<RenderBuffer>* uploadBuffer);

// The render format of the same name, UNKNOWN for DXGI formats without one.
RenderFormat dxgiFormatToRenderFormat(uint32_t dxgiFormat);
// Bits of one texel, or of one 4 x 4 block for the block formats; 0 for unknown formats.
uint32_t dxgiFormatBitsPerTexel(uint32_t dxgiFormat);
void dxgiFormatBlockSize(uint32_t dxgiFormat, uint32_t* width, uint32_t* height);

}  // namespace Vidra
