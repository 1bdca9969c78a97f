// The low-mip cache reader: every entry's mip levels are copied straight out
// of one upload buffer that holds the whole file.

#include "textures/low_mip_cache.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "textures/dds.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

namespace {

// Entry offsets.
constexpr uint64_t VersionOffset = 4;
// These offsets count from the start of an entry, and each field is a 32-bit little-endian number.
constexpr uint64_t WidthOffset = 8;
constexpr uint64_t HeightOffset = 12;
constexpr uint64_t FormatOffset = 16;
constexpr uint64_t MipCountOffset = 20;
constexpr uint64_t NameLengthOffset = 24;
// Also the size of the fixed header. From here come n level sizes, n row pitches, the name, and
// then the level data.
constexpr uint64_t ArraysOffset = 28;

constexpr uint64_t LevelAlignment = 512;

uint32_t readU32(const uint8_t* data, uint64_t offset) {
    return uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 | uint32_t(data[offset + 2]) << 16 |
           uint32_t(data[offset + 3]) << 24;
}

// 1000 rounded up to 512 gives 1024, and 1024 stays as it is.
uint64_t roundUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

uint64_t ceilDiv(uint64_t value, uint64_t divisor) {
    return (value + divisor - 1) / divisor;
}

// A texture built but not yet registered. Until the whole file has passed, the list of these is
// the only owner, so an early return destroys them all.
struct Kept {
    std::string name;
    std::unique_ptr<CachedTexture> texture;
};

// A copy held back until the whole file has passed. The texture is named by index because the kept
// list may move its elements as it grows.
struct NotedCopy {
    size_t kept;  // index into the kept list
    uint32_t level;
    RenderTextureCopyLocation source;
};

}  // namespace

// Works in two passes: the first checks entries, creates textures and notes copies, the second
// records commands and fills the outputs. Each failure return lies in the first pass, so list,
// textures, *uploadBuffer and *totalBytes are untouched by a refused file.
bool LowMipCache::load(RenderDevice* device, RenderCommandList* list, const uint8_t* data, uint64_t size,
                       std::unique_ptr<RenderBuffer>* uploadBuffer, LowMipTextureMap* textures,
                       uint64_t* totalBytes) {
    if (data == nullptr || size == 0) {
        return false;
    }
    RenderBufferDesc bufferDesc;
    bufferDesc.size = size;
    bufferDesc.heapType = RenderHeapType::UPLOAD;
    std::unique_ptr<RenderBuffer> buffer = device->createBuffer(bufferDesc);
    if (buffer == nullptr) {
        return false;
    }
    void* mapped = buffer->map(0, nullptr);
    if (mapped == nullptr) {
        return false;
    }
    // The file lands at offset 0 of the buffer, so a file offset found below is also the buffer
    // offset of that level.
    std::memcpy(mapped, data, size);
    buffer->unmap(0, nullptr);

    std::vector<Kept> kept;
    std::vector<NotedCopy> copies;
    uint64_t bytes = 0;
    uint64_t p = 0;
    while (p < size) {
        if (size - p < ArraysOffset || readU32(data, p) != Magic || readU32(data, p + VersionOffset) > MaxVersion) {
            return false;
        }
        const uint32_t width = readU32(data, p + WidthOffset);
        const uint32_t height = readU32(data, p + HeightOffset);
        const uint32_t format = readU32(data, p + FormatOffset);
        const uint64_t n = readU32(data, p + MipCountOffset);
        const uint64_t nameLength = readU32(data, p + NameLengthOffset);
        // The counts were widened to 64 bits, so 8 * n cannot overflow even for the largest 32-bit
        // n.
        if (ArraysOffset + 8 * n + nameLength > size - p) {
            return false;
        }
        const uint64_t sizes = p + ArraysOffset;
        const uint64_t pitches = sizes + 4 * n;
        std::string name(reinterpret_cast<const char*>(data + pitches + 4 * n), nameLength);
        // Done before the lookup below, so that the name has the '/' form the map's keys use.
        std::replace(name.begin(), name.end(), '\\', '/');
        // Running end of what has been consumed. With a header at 0, two levels and a 10-byte name
        // it starts at 54; level 0 goes to 512, and if it holds 1000 bytes level 1 goes to 1536.
        uint64_t q = pitches + 4 * n + nameLength;
        // Level i's data at the next 512-byte boundary, inside the file.
        auto nextLevel = [&](uint64_t i, uint64_t* offset) {
            const uint64_t levelSize = readU32(data, sizes + 4 * i);
            *offset = roundUp(q, LevelAlignment);
            if (*offset > size || levelSize > size - *offset) {
                return false;
            }
            q = *offset + levelSize;
            return true;
        };

        if (textures->count(name) != 0) {
            // A skipped entry stores no total length, so its levels must still be walked to find
            // where the next entry starts.
            for (uint64_t i = 0; i < n; i++) {
                uint64_t offset;
                if (!nextLevel(i, &offset)) {
                    return false;
                }
            }
            p = q;
            continue;
        }

        const RenderFormat renderFormat = dxgiFormatToRenderFormat(format);
        const bool blocks = renderFormatIsBlockCompressed(renderFormat);
        const uint32_t blockSide = blocks ? 4 : 1;
        const uint32_t bytesPerBlock = renderFormatBytesPerBlock(renderFormat);
        // Length of a full mip chain: 256 by 64 halves eight times from 256 to 1, giving 9.
        // Holding n to this also keeps the shifts by i below in range.
        uint32_t chain = 1;
        for (uint32_t largest = std::max(width, height); largest > 1; largest >>= 1) {
            chain++;
        }
        if (renderFormat == RenderFormat::UNKNOWN || width == 0 || height == 0 ||
            width > MaxReplacementDimension || height > MaxReplacementDimension || n == 0 || n > chain) {
            return false;
        }

        auto texture = std::make_unique<CachedTexture>();
        texture->format = renderFormat;
        texture->width = width;
        texture->height = height;
        texture->mipLevels = uint32_t(n);
        // The index this texture will have once it is pushed after its levels; the copies noted in
        // the loop rely on nothing else being pushed before it.
        const size_t keptIndex = kept.size();
        for (uint32_t i = 0; i < n; i++) {
            uint64_t offset;
            if (!nextLevel(i, &offset)) {
                return false;
            }
            const uint64_t levelSize = readU32(data, sizes + 4 * i);
            const uint64_t pitch = readU32(data, pitches + 4 * i);
            // The shorter side reaches 0 first and is held at 1: level 7 of 256 by 64 is 2 by 1.
            const uint32_t w = std::max(width >> i, 1u);
            const uint32_t h = std::max(height >> i, 1u);
            // The pitch turned from bytes into texels, as the footprint takes it: 256 bytes at 8
            // per 4 by 4 block is 32 blocks, or 128 texels.
            const uint64_t rowWidth = ceilDiv(pitch, bytesPerBlock) * blockSide;
            const uint64_t rows = ceilDiv(h, blockSide);
            // The last row needs only its own bytes, not a full pitch. A 100 by 100 level with
            // 8-byte blocks has 25 rows of 200 bytes, so at a pitch of 256 it needs 24 * 256 + 200
            // = 6344 bytes.
            const uint64_t rowBytes = ceilDiv(w, blockSide) * bytesPerBlock;
            // The copy reads rows of `pitch` bytes: each must hold a whole
            // row of the level, and all of them must lie in the level's data.
            if (pitch % bytesPerBlock != 0 || rowWidth < w || rowWidth > UINT32_MAX ||
                (rows - 1) * pitch + rowBytes > levelSize) {
                return false;
            }
            copies.push_back({keptIndex, i,
                              RenderTextureCopyLocation::PlacedFootprint(buffer.get(), renderFormat, w, h, 1,
                                                                         uint32_t(rowWidth), offset)});
            texture->memorySize += levelSize;
        }
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = width;
        desc.height = height;
        desc.depth = 1;
        desc.mipLevels = uint16_t(n);
        desc.format = renderFormat;
        texture->texture = device->createTexture(desc);
        if (texture->texture == nullptr) {
            return false;
        }
        bytes += texture->memorySize;
        kept.push_back({std::move(name), std::move(texture)});
        // The next entry starts right after the last level's data, with no rounding up.
        p = q;
    }

    // A later entry of the same name replaces an earlier one; the earlier
    // one's copies are dropped with it, so nothing is recorded for a texture
    // that is gone before the list runs.
    std::unordered_map<std::string, size_t> registered;
    // Later indices overwrite earlier ones, so with the same name at 0 and 2 the map holds 2, and
    // only that index passes the comparisons below.
    for (size_t i = 0; i < kept.size(); i++) {
        registered[kept[i].name] = i;
    }
    std::vector<RenderTextureBarrier> barriers;
    for (size_t i = 0; i < kept.size(); i++) {
        if (registered[kept[i].name] == i) {
            barriers.emplace_back(kept[i].texture->texture.get(), RenderTextureLayout::COPY_DEST);
        } else {
            bytes -= kept[i].texture->memorySize;
        }
    }
    if (!barriers.empty()) {
        // One call moves all surviving textures to the copy layout, and it must be recorded before
        // the copies that write to them.
        list->barriers(RenderBarrierStage::COPY, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    }
    for (const NotedCopy& copy : copies) {
        const Kept& owner = kept[copy.kept];
        if (registered[owner.name] == copy.kept) {
            list->copyTextureRegion(RenderTextureCopyLocation::Subresource(owner.texture->texture.get(), copy.level),
                                    copy.source, 0, 0, 0, nullptr);
        }
    }
    // Textures move out of the kept list only now, because the copy loop above still reads them
    // through it.
    for (auto& [name, index] : registered) {
        LowMipTexture& entry = (*textures)[name];
        entry.texture = std::move(kept[index].texture);
        // The texture is left in the copy layout, so its first use must still move it to the
        // shader-read one.
        entry.transitioned = false;
    }
    *totalBytes += bytes;
    *uploadBuffer = std::move(buffer);
    // The recorded copies read from the upload buffer, so the caller has to keep it alive until
    // the list has finished running.
    return true;
}

}  // namespace Vidra
