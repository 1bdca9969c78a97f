/*
 * Fills in texture copy locations and works out two sizes: the region a buffer footprint covers
 * and the number of descriptors a set reserves. The functions share no state and check no
 * arguments, so a range array must really be as long as its count.
 */
#include "render/render_interface.hpp"

#include <cstdio>

namespace Vidra {

RenderTextureCopyLocation RenderTextureCopyLocation::Subresource(const RenderTexture* texture,
                                                                 uint32_t subresourceIndex) {
    // buffer stays null here, as texture does in PlacedFootprint, so type tells which pointer to
    // follow.
    RenderTextureCopyLocation location;
    location.texture = texture;
    location.type = RenderTextureCopyType::SUBRESOURCE;
    location.subresourceIndex = subresourceIndex;
    return location;
}

RenderTextureCopyLocation RenderTextureCopyLocation::PlacedFootprint(const RenderBuffer* buffer, RenderFormat format,
                                                                     uint32_t width, uint32_t height, uint32_t depth,
                                                                     uint32_t rowWidth, uint64_t offset) {
    RenderTextureCopyLocation location;
    location.buffer = buffer;
    location.type = RenderTextureCopyType::PLACED_FOOTPRINT;
    location.placedFootprint.format = format;
    location.placedFootprint.width = width;
    location.placedFootprint.height = height;
    location.placedFootprint.depth = depth;
    location.placedFootprint.rowWidth = rowWidth;
    location.placedFootprint.offset = offset;
    return location;
}

RenderFootprintLayout renderFootprintLayout(RenderFormat format, uint32_t width, uint32_t height, uint32_t rowWidth) {
    RenderFootprintLayout layout;
    const uint32_t bytes = renderFormatBytesPerBlock(format);
    if (renderFormatIsBlockCompressed(format)) {
        // Rounds up to a multiple of four: 10 gives 13 & ~3 = 12, while 12 stays 12.
        layout.width = (width + 3) & ~3u;
        layout.height = (height + 3) & ~3u;
        // The pitch counts blocks: a rowWidth of 10 is 13 / 4 = 3 blocks, 24 bytes at 8 bytes per
        // block. Casting before the multiplication keeps the product 64-bit.
        layout.rowPitch = uint64_t((rowWidth + 3) / 4) * bytes;
    } else {
        layout.width = width;
        layout.height = height;
        layout.rowPitch = uint64_t(rowWidth) * bytes;
    }
    return layout;
}

uint32_t renderDescriptorSetSize(const RenderDescriptorSetDesc& desc) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        // A boundless range's own count is ignored: counts 2 and 1 with a boundlessRangeSize of
        // 512 total 514.
        const bool boundless = desc.lastRangeIsBoundless && i + 1 == desc.descriptorRangesCount;
        total += boundless ? desc.boundlessRangeSize : desc.descriptorRanges[i].count;
    }
    return total;
}

}  // namespace Vidra
