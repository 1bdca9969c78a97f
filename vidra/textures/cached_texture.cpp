// Textures from image files: RGBA32 pixels through an upload buffer, and the
// DDS or PNG bytes of a replacement image.

#include <climits>
#include <cstdio>
#include <cstring>

#include <stb_image.h>

#include "textures/dds.hpp"
#include "textures/file_system.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

namespace {

// The first four of the eight PNG signature bytes, with the first byte lowest, as
// loadTextureFromBytes assembles them.
constexpr uint32_t PNGMagic = 0x474E5089;  // 0x89 "PNG"
// Direct3D 12 requires the rows of a buffer-to-texture copy to start at multiples of 256 bytes.
constexpr uint32_t RowAlignment = 256;

}  // namespace

// Creates the texture, fills an upload buffer from pixels and records the copy on list. rowPitch
// is the byte distance between rows in pixels. On success the buffer passes to *uploadBuffer and
// must live until the GPU has executed list. On failure *uploadBuffer is untouched, but the format
// and size fields have already been overwritten.
bool CachedTexture::setRGBA32(RenderDevice* device, RenderCommandList* list, const uint8_t* pixels, uint32_t width,
                              uint32_t height, uint32_t rowPitch, std::unique_ptr<RenderBuffer>* uploadBuffer) {
    format = RenderFormat::R8G8B8A8_UNORM;
    this->width = width;
    this->height = height;
    mipLevels = 1;
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.format = RenderFormat::R8G8B8A8_UNORM;
    texture = device->createTexture(desc);
    // Rounds up to the next multiple of 256: 100 texels give a pitch of 400 bytes, padded to 512,
    // while 64 texels give 256 and stay as they are.
    const uint64_t paddedPitch = (uint64_t(rowPitch) + RowAlignment - 1) / RowAlignment * RowAlignment;
    RenderBufferDesc bufferDesc;
    bufferDesc.size = paddedPitch * height;
    bufferDesc.heapType = RenderHeapType::UPLOAD;
    std::unique_ptr<RenderBuffer> buffer = device->createBuffer(bufferDesc);
    if (texture == nullptr || buffer == nullptr) {
        return false;
    }
    // Counts the bytes of the padded upload data, not what the device reserves for the texture.
    memorySize = bufferDesc.size;
    auto* mapped = static_cast<uint8_t*>(buffer->map(0, nullptr));
    if (mapped == nullptr) {
        return false;
    }
    // Without padding the source and the buffer have the same layout, so one copy does for all
    // rows.
    if (rowPitch == paddedPitch) {
        std::memcpy(mapped, pixels, paddedPitch * height);
    } else {
        for (uint32_t row = 0; row < height; row++) {
            std::memcpy(mapped + row * paddedPitch, pixels + uint64_t(row) * rowPitch, rowPitch);
        }
    }
    buffer->unmap(0, nullptr);
    // The texture stays in COPY_DEST after the copy. No transition for sampling is recorded here,
    // so that is left to the code that uses the texture.
    const RenderTextureBarrier toCopy(texture.get(), RenderTextureLayout::COPY_DEST);
    list->barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
    // The footprint takes its row width in texels, hence the division by four bytes: a padded
    // pitch of 512 is 128 texels.
    list->copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get(), 0),
                            RenderTextureCopyLocation::PlacedFootprint(buffer.get(), RenderFormat::R8G8B8A8_UNORM,
                                                                       width, height, 1, uint32_t(paddedPitch / 4), 0),
                            0, 0, 0, nullptr);
    *uploadBuffer = std::move(buffer);
    return true;
}

// Tells DDS from PNG by the leading bytes, not by a file name. Anything else, and every failure on
// the way, gives null, and the half-filled CachedTexture is dropped with it.
std::unique_ptr<CachedTexture> loadTextureFromBytes(RenderDevice* device, RenderCommandList* list,
                                                    const std::vector<uint8_t>& bytes,
                                                    std::unique_ptr<RenderBuffer>* uploadBuffer) {
    if (bytes.size() < 4) {
        return nullptr;
    }
    const uint32_t magic =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    auto texture = std::make_unique<CachedTexture>();
    if (magic == DDSMagic) {
        if (!loadDDS(texture.get(), device, list, bytes.data(), bytes.size(), uploadBuffer)) {
            return nullptr;
        }
        return texture;
    }
    // stb_image takes the length as an int, so a longer input has to be refused before the casts
    // below.
    if (magic != PNGMagic || bytes.size() > size_t(INT_MAX)) {
        return nullptr;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // The size comes from the header alone, before any pixel is decoded.
    if (stbi_info_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels) == 0 || width <= 0 ||
        height <= 0 || uint32_t(width) > MaxReplacementDimension || uint32_t(height) > MaxReplacementDimension) {
        return nullptr;
    }
    // A few megabytes of PNG can expand to a gigabyte of texels: the decoded
    // image is held to the limit of a texture image file.
    const uint64_t decodedBytes = uint64_t(width) * uint64_t(height) * 4;
    const uint64_t limit = packFileLimit(PackFileKind::TextureImage);
    if (decodedBytes > limit) {
        std::fprintf(stderr,
                     "A PNG texture image of %d x %d texels needs %llu bytes, over the %llu-byte limit for a texture "
                     "image; it is not decoded.\n",
                     width, height, static_cast<unsigned long long>(decodedBytes),
                     static_cast<unsigned long long>(limit));
        return nullptr;
    }
    // The last argument makes stb_image deliver four channels whatever the file holds, which is
    // why the pitch below is width * 4. channels still receives the file's own count and is not
    // used.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &channels, 4);
    if (pixels == nullptr) {
        return nullptr;
    }
    const bool uploaded = texture->setRGBA32(device, list, pixels, uint32_t(width), uint32_t(height),
                                             uint32_t(width) * 4, uploadBuffer);
    // The pixels are in the upload buffer by now or the upload has failed, so freeing them before
    // the test covers both paths.
    stbi_image_free(pixels);
    if (!uploaded) {
        return nullptr;
    }
    return texture;
}

}  // namespace Vidra
