// Texture loads from framebuffer memory: the rectangle a load reads, the TMEM
// word ranges filled from framebuffers, tile-copy ids and their operations.
#include "framebuffers/framebuffers.hpp"

#include <algorithm>

namespace Vidra {

namespace {

// Distance in TMEM words between the two halves a 32-bit RGBA texture is split over:
// insertTMEMRegions adds a second node this far up, and findTMEMRegion looks for it there.
constexpr uint32_t UpperHalfWords = 256;

// A default-constructed region counts as empty. Nodes fresh from insertTMEMRegions and nodes cut
// by discardTMEMRegions have no rectangle in this sense, and findTMEMRegion passes over them.
bool rectangleEmpty(const FramebufferTileRegion& region) {
    return region.bottom <= region.top || region.right <= region.left;
}

}  // namespace

// Turns the byte range of a load into a pixel rectangle of fb; region is written only when the
// result is true. With 320 pixels of siz 2 a row has 640 bytes, so a load starting 1300 bytes in
// gives row 2, column byte 20 and left 10.
bool FramebufferManager::computeTileRegion(const Framebuffer& fb, uint32_t loadStart, uint32_t loadEnd,
                                           uint32_t loadWidth, uint32_t loadHeight, FramebufferTileRegion& region) {
    const uint32_t rowBytes = fb.imageRowBytes(fb.width);
    // Rows without bytes would never move the load forward.
    if (rowBytes == 0) {
        return false;
    }
    // Bytes per addressable unit: 1, 1, 2 and 4 for siz 0 to 3. At siz 0 one byte holds two
    // pixels, which pixelScale makes up for below.
    const uint32_t unit = fb.siz == 0 ? 1 : (1u << fb.siz) / 2;
    // Forward by whole framebuffer rows until the load starts inside it.
    uint64_t s = loadStart;
    if (s < fb.addressStart) {
        // Rounds the gap up to whole rows so that the column stays the same: a load 1000 bytes
        // early with 640-byte rows moves by 1280 and starts 280 bytes into the framebuffer.
        s += (uint64_t(fb.addressStart) - s + rowBytes - 1) / rowBytes * rowBytes;
    }
    if (s >= loadEnd || s >= fb.addressEnd) {
        return false;
    }
    const uint64_t offset = s - fb.addressStart;
    // Rows touched before the load or the framebuffer ends, a partial last row included. The check
    // above guarantees that both ends lie past addressStart, so the subtraction cannot wrap.
    const uint64_t endRows = (uint64_t(std::min(fb.addressEnd, loadEnd)) - fb.addressStart + rowBytes - 1) / rowBytes;
    // A start in the middle of a pixel has no left edge in whole pixels.
    if (offset % unit != 0) {
        return false;
    }
    const uint64_t row = offset / rowBytes, column = offset % rowBytes;
    const uint64_t pixelScale = fb.siz == 0 ? 2 : 1;
    const uint64_t left = column / unit * pixelScale;
    uint64_t right;
    if (loadWidth != 0) {
        right = left + loadWidth;
    } else {
        // Without a load width the rectangle runs to the end of the row: in the example, (640 -
        // 20) / 2 + 10 = 320.
        right = ((rowBytes - column) / unit + column / unit) * pixelScale;
    }
    uint64_t bottom;
    if (loadHeight != 0) {
        bottom = row + loadHeight;
    } else {
        const uint64_t loadBytes = loadEnd - s;
        // Less than a row still counts as one row; otherwise a partial last row is dropped, so
        // 1500 bytes of 640-byte rows give 2.
        const uint64_t n = loadBytes < rowBytes ? 1 : loadBytes / rowBytes;
        // A block load of several rows must start at a row's first pixel.
        if (column != 0 && n > 1) {
            return false;
        }
        bottom = row + n;
    }
    right = std::min<uint64_t>(right, fb.width);
    bottom = std::min<uint64_t>({bottom, fb.height, endRows});
    // The clamps can leave nothing, for instance when the start row is at or past fb.height.
    if (bottom <= row || right <= left) {
        return false;
    }
    region.address = fb.addressStart;
    region.siz = fb.siz;
    region.fmt = fb.fmt;
    region.left = uint32_t(left);
    region.top = uint32_t(row);
    region.right = uint32_t(right);
    region.bottom = uint32_t(bottom);
    // Keeps the load's own width even where right was clamped, because findTMEMRegion compares it
    // with the line width of the sampled tile.
    region.width = loadWidth != 0 ? loadWidth : uint32_t(right - left);
    region.ditherPattern = fb.mostUsedDitherPattern();
    return true;
}

// Appends nodes without removing what they overlap; that is the work of discardTMEMRegions. The
// nodes start with no rectangle and tile copy id 0, to be filled in through newRegions. Those
// pointers stay valid while other nodes come and go, since tmemRegions is a std::list, but not
// once their own node is discarded.
void FramebufferManager::insertTMEMRegions(uint32_t framebufferAddress, uint32_t tmemAddress, uint32_t words,
                                           uint32_t mask, bool upperHalf, bool overlap,
                                           std::vector<FramebufferTMEMRegion*>* newRegions) {
    if (newRegions != nullptr) {
        newRegions->clear();
    }
    const uint32_t start = tmemAddress & mask;
    auto append = [&](uint32_t nodeStart) {
        FramebufferTMEMRegion& node = tmemRegions.emplace_back();
        node.start = nodeStart;
        node.end = nodeStart + words;
        node.region.address = framebufferAddress;
        node.overlapsDrawnArea = overlap;
        if (newRegions != nullptr) {
            newRegions->push_back(&node);
        }
    };
    append(start);
    if (upperHalf) {
        append(start + UpperHalfWords);
    }
}

// Removes a word range from the recorded regions, cutting those it covers in part. A range past
// the mask wraps to word 0: with mask 511, address 500 and 20 words, the recursive call takes
// [500, 512) and the rest of this call takes [0, 8).
void FramebufferManager::discardTMEMRegions(uint32_t tmemAddress, uint32_t words, uint32_t mask) {
    const uint64_t limit = uint64_t(mask) + 1;
    uint64_t a = tmemAddress & mask;
    uint64_t e = a + words;
    if (e > limit) {
        discardTMEMRegions(uint32_t(a), uint32_t(limit - a), mask);
        // The limit a keeps the wrapped part from running into the words the recursive call has
        // already handled. That call ends exactly at the limit, so it does not recurse again.
        e = std::min<uint64_t>(words - (limit - a), a);
        a = 0;
    }
    std::vector<FramebufferTMEMRegion> split;
    for (auto it = tmemRegions.begin(); it != tmemRegions.end();) {
        FramebufferTMEMRegion& node = *it;
        if (!(node.start < e && node.end > a)) {
            ++it;
            continue;
        }
        if (node.start >= a && node.end <= e) {
            it = tmemRegions.erase(it);
            continue;
        }
        // What a later load partly overwrote can no longer be sampled as a tile copy.
        node.region = FramebufferTileRegion();
        // A hole in the middle leaves two nodes: discarding [40, 60) from [0, 100) gives [0, 40)
        // and [60, 100). The copy is taken after the rectangle was cleared, so neither part can
        // match a tile, and it joins the list after the walk.
        if (node.start < a && node.end > e) {
            FramebufferTMEMRegion rest = node;
            rest.start = uint32_t(e);
            split.push_back(rest);
            node.end = uint32_t(a);
        } else if (node.start < a) {
            node.end = uint32_t(a);
        } else {
            node.start = uint32_t(e);
        }
        if (node.start >= node.end) {
            it = tmemRegions.erase(it);
        } else {
            ++it;
        }
    }
    for (const FramebufferTMEMRegion& node : split) {
        tmemRegions.push_back(node);
    }
}

// Looks for a tile copy that can stand in for the texels at tmemAddress. The first node in list
// order that holds the address and has a rectangle decides; if it does not fit, the result keeps
// tileCopyId 0 but still carries the overlap flag gathered so far.
TMEMRegionMatch FramebufferManager::findTMEMRegion(uint32_t tmemAddress, uint32_t lineWidth, uint8_t siz,
                                                   uint8_t fmt) const {
    TMEMRegionMatch result;
    const bool rgba32 = siz == 3 && fmt == 0;
    // 32-bit RGBA is looked up by its lower half, so an address in the upper half folds down by
    // 256 words.
    const uint32_t tmem = rgba32 ? (tmemAddress & 255u) : tmemAddress;
    for (const FramebufferTMEMRegion& node : tmemRegions) {
        if (!(node.start <= tmem && tmem < node.end)) {
            continue;
        }
        if (node.overlapsDrawnArea) {
            result.anyOverlapsDrawnArea = true;
        }
        if (rectangleEmpty(node.region)) {
            continue;
        }
        const FramebufferTileRegion& region = node.region;
        uint32_t width = region.right - region.left;
        const uint32_t height = region.bottom - region.top;
        uint32_t line = lineWidth;
        const uint8_t rs = region.siz, rf = region.fmt;
        // The shifts below rely on size differences within 0 to 3.
        if (rs > 3 || siz > 3) {
            return result;
        }
        bool reinterpret;
        // Between two 16-bit sizes, format 0 and the depth format stand for each other without a
        // conversion.
        if (siz == 2 && rs == 2) {
            reinterpret = !(fmt == rf || (fmt == 0 && rf == Framebuffer::DepthFormat) ||
                            (fmt == Framebuffer::DepthFormat && rf == 0));
        } else if (rs == 1) {
            reinterpret = true;
        } else {
            reinterpret = fmt != rf;
        }
        const uint32_t t = region.width;
        // Same line width and pixel size: the copy's dimensions serve unchanged.
        if (t == line && rs == siz) {
        } else if (t < line && rs > siz) {
            // Smaller texels over larger pixels must cover the same bytes per line: a 16-bit load
            // 32 wide sampled as 8-bit needs a line of 64, and the tile width doubles.
            if ((uint64_t(t) << (rs - siz)) != line) {
                return result;
            }
            width <<= (rs - siz);
            reinterpret = true;
        } else if (t > line && rs < siz) {
            // The reverse case: an 8-bit load 64 wide sampled as 16-bit needs a line of 32, and
            // the tile width halves.
            if ((uint64_t(line) << (siz - rs)) != t) {
                return result;
            }
            width >>= (siz - rs);
            line = t >> (siz - rs);
            reinterpret = true;
        } else {
            return result;
        }
        if (rgba32) {
            // Both halves must still be whole and belong to the same copy. If a later load cut or
            // replaced the upper one, its bounds no longer line up and the match fails.
            const bool upperFound = std::any_of(tmemRegions.begin(), tmemRegions.end(), [&](const auto& other) {
                return other.tileCopyId == node.tileCopyId && other.start == node.start + UpperHalfWords &&
                       other.end == node.end + UpperHalfWords;
            });
            if (!upperFound) {
                return result;
            }
        }
        result.tileCopyId = node.tileCopyId;
        result.width = width;
        result.height = height;
        result.line = line;
        // The size and format reported are the framebuffer's, which a reinterpretation needs as
        // its source.
        result.siz = rs;
        result.fmt = rf;
        result.needsReinterpretation = reinterpret;
        return result;
    }
    return result;
}

// Picks a copy left from an earlier generation before making a new id, and stamps it with the
// current one so that it is not handed out twice in a generation. Sizes are compared rounded to
// 32, so 100 x 30 can reuse a 128 x 32 texture.
uint64_t FramebufferManager::allocateTileCopyId(uint32_t width, uint32_t height) {
    const uint32_t roundedWidth = roundUp32(width), roundedHeight = roundUp32(height);
    TileCopy* pastCopy = nullptr;
    for (auto& [id, copy] : tileCopies) {
        if (copy.generation == tileCopyGeneration) {
            continue;
        }
        if (copy.textureWidth == roundedWidth && copy.textureHeight == roundedHeight) {
            pastCopy = &copy;
            break;
        }
        // At the limit, the first copy without a texture, else the first at all.
        if (tileCopies.size() >= TileCopyLimit &&
            (pastCopy == nullptr || (pastCopy->texture != nullptr && copy.texture == nullptr))) {
            pastCopy = &copy;
        }
    }
    if (pastCopy != nullptr) {
        pastCopy->width = width;
        pastCopy->height = height;
        pastCopy->generation = tileCopyGeneration;
        return pastCopy->id;
    }
    // Ids count up from 1 because 0 stands for no tile copy.
    const uint64_t id = tileCopies.empty() ? 1 : tileCopies.rbegin()->first + 1;
    TileCopy& copy = tileCopies[id];
    copy.id = id;
    copy.width = width;
    copy.height = height;
    copy.generation = tileCopyGeneration;
    return id;
}

// Releases the changes and tile copies of the past generation for reuse while keeping their
// textures. Ids handed out before this call may then be given to other requests.
void FramebufferManager::nextGeneration() {
    changePool.reset();
    tileCopyGeneration++;
}

FramebufferOperation FramebufferManager::makeCreateTileCopy(uint64_t id, const FramebufferTileRegion& region) {
    FramebufferOperation operation;
    operation.type = FramebufferOperationType::CreateTileCopy;
    operation.createTileCopy.address = region.address;
    operation.createTileCopy.tileCopyId = id;
    operation.createTileCopy.region = region;
    return operation;
}

// Fills in what its parameters cover; tlutStart has none and keeps its 0 until the caller sets it.
FramebufferOperation FramebufferManager::makeReinterpretTile(uint64_t srcTileCopyId, uint8_t srcSiz, uint8_t srcFmt,
                                                             uint64_t dstTileCopyId, uint8_t dstSiz, uint8_t dstFmt,
                                                             uint8_t ulScaleS, uint8_t ulScaleT, uint2 texelShift,
                                                             uint2 texelMask, uint64_t tlutHash, uint32_t tlutType) {
    FramebufferOperation operation;
    operation.type = FramebufferOperationType::ReinterpretTile;
    FramebufferOperation::ReinterpretTile& r = operation.reinterpretTile;
    r.srcTileCopyId = srcTileCopyId;
    r.srcSiz = srcSiz;
    r.srcFmt = srcFmt;
    r.dstTileCopyId = dstTileCopyId;
    r.dstSiz = dstSiz;
    r.dstFmt = dstFmt;
    r.ulScaleS = ulScaleS;
    r.ulScaleT = ulScaleT;
    r.texelShift = texelShift;
    r.texelMask = texelMask;
    r.tlutHash = tlutHash;
    r.tlutType = tlutType;
    return operation;
}

// Ids start again at 1 afterwards, so an id from before the clear must not be used any more.
void FramebufferManager::clearTileCopies() { tileCopies.clear(); }

}  // namespace Vidra
