// TMEM loads: the load commands record what they load, and the full sync
// replays the records byte for byte with the console's odd-row word swap, the
// split of 32-bit RGBA texels over both TMEM halves and the fourfold copies
// of palette entries. Also the texture-image queries of S2DEX backgrounds.

// The streaming state lives on the stack, which needs its full declaration.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>

#include "app/core/configuration.hpp"
#include "gbi/format_string.hpp"
#include "gbi/interpreter/rdp.hpp"
#include "gbi/interpreter/state.hpp"
#include "textures/texture_cache.hpp"

namespace Vidra {

namespace {

// Each load runs in two passes over the same span arithmetic. When the command is decoded, the
// load method stores the coordinates in the tile, calls its apply method with trackOnly set, which
// only informs the framebuffer manager, and appends a record to the workload. Later
// replayLoadOperation calls the same apply method with trackOnly clear, and that pass copies guest
// bytes into tmem. The replay takes its input from the record and not from tiles or textureImage,
// but it does read rdram as it stands at that moment. Records have to be replayed in the order
// they were made, because later loads may overwrite the same TMEM words.
constexpr uint32_t WordBytes = 8;
constexpr uint32_t TMEMAddressMask = 0xFFF;
constexpr uint32_t HalfAddressMask = 0x7FF;
constexpr uint32_t UpperHalf = 0x800;
constexpr uint32_t OddRowSwap = 4;
constexpr uint32_t SplitWordMask = 255;
constexpr uint32_t WordMask = 511;
constexpr uint32_t BlockTexelLimit = 2048;
constexpr uint32_t DxtRowShift = 11;
constexpr uint32_t DxtFractionMask = 0x7FF;

// A split load puts half of every source word into each TMEM half, so its target address advances
// 4 bytes per 8 source bytes. That is why the word counts below shift by 2 instead of 3 for it.
bool isSplit(const TileDescriptor& tile) { return tile.fmt == 0 && tile.siz == 3; }

// Texels per 64-bit word are 1 << this.
int64_t texelsPerWordShift(uint8_t siz) { return 4 - int64_t(siz & 3); }

// Bytes per image row. Shifting left by siz and then right by one covers half-byte texels too: a
// width of 320 gives 160 at siz 0, 640 at siz 2 and 1280 at siz 3.
int64_t imageStride(const TextureImage& image) { return (int64_t(image.width) << image.siz) >> 1; }

int64_t imageOffset(const TextureImage& image, int64_t s, int64_t t) {
    return int64_t(image.address) + ((s << image.siz) >> 1) + imageStride(image) * t;
}

// The span of one tile or TLUT load, from its 10.2 coordinates.
struct TileSpan {
    // Guest byte addresses, with end exclusive. They are signed 64-bit, so that sums cannot wrap
    // before clampAddress or readGuestBytes has judged them.
    int64_t start = 0;
    int64_t end = 0;
    int64_t stride = 0;
    int64_t perRow = 0;  // words per row, or entries per row for a TLUT
    int64_t rows = 0;
};

// Dividing by 4 drops the fraction of the 10.2 coordinates, and both end texels are included. With
// siz 2 and s from 0 to 31, perRow is (31 >> 2) + 1 = 8 words. If lrt lies above ult, rows is zero
// or negative and the replay loops do not run.
TileSpan tileSpan(const TileDescriptor& tile, const TextureImage& image, uint16_t uls, uint16_t ult, uint16_t lrs,
                  uint16_t lrt) {
    const int64_t s0 = uls / 4, s1 = lrs / 4, t0 = ult / 4, t1 = lrt / 4;
    TileSpan span;
    span.stride = imageStride(image);
    span.start = imageOffset(image, s0, t0);
    span.perRow = ((s1 - s0) >> texelsPerWordShift(tile.siz)) + 1;
    span.rows = t1 - t0 + 1;
    // The last row counts only with the words it loads, not with a full stride. A stride of 640,
    // 32 rows and 8 words per row end at start + 640 * 31 + 64 = start + 19904.
    span.end = span.start + span.stride * (span.rows - 1) + WordBytes * span.perRow;
    return span;
}

TileSpan tlutSpan(const TileDescriptor& tile, const TextureImage& image) {
    TileSpan span = tileSpan(tile, image, tile.uls, tile.ult, tile.lrs, tile.lrt);
    // A TLUT is counted in entries instead of words, so the perRow from tileSpan is replaced. With
    // uls 0 and lrs 1020 this gives 255 - 0 + 1 = 256 entries.
    span.perRow = int64_t(tile.lrs / 4) - int64_t(tile.uls / 4) + 1;
    span.end = span.start + span.stride * (span.rows - 1) + WordBytes * span.perRow;
    return span;
}

struct BlockSpan {
    int64_t start = 0;
    int64_t end = 0;
    int64_t words = 0;
};

// Block coordinates are whole texels, so nothing is divided by 4 here. The source is one
// contiguous run, and ult only moves its start. With siz 2, uls 0 and lrs 1023 there are (1023 >>
// 2) + 1 = 256 words, or 2048 bytes.
BlockSpan blockSpan(const TileDescriptor& tile, const TextureImage& image) {
    BlockSpan span;
    span.start = imageOffset(image, tile.uls, tile.ult);
    span.words = ((int64_t(tile.lrs) - int64_t(tile.uls)) >> texelsPerWordShift(tile.siz)) + 1;
    span.end = span.start + WordBytes * span.words;
    return span;
}

// The framebuffer manager is given unsigned 32-bit values. Clamping turns a negative address into
// 0 and an oversized one into UINT32_MAX, where a plain cast would wrap to an unrelated address.
uint32_t clampAddress(int64_t address) { return uint32_t(std::clamp<int64_t>(address, 0, UINT32_MAX)); }
uint32_t clampCount(int64_t count) { return uint32_t(std::clamp<int64_t>(count, 0, UINT32_MAX)); }

// Guest byte a lies at rdram + (a ^ 3); bytes outside guest memory are not read.
bool readGuestBytes(const State& state, int64_t address, uint8_t* out, uint32_t count) {
    if (address < 0) {
        return false;
    }
    // The range is widened to whole 32-bit words before the check, because the ^ 3 below can touch
    // any byte of a word. For address 5 and count 2 the bytes read are 6 and 5, and the checked
    // range is 4 to 8.
    const uint64_t first = uint64_t(address) & ~uint64_t(3);
    const uint64_t last = (uint64_t(address) + count + 3) & ~uint64_t(3);
    if (!state.rdramRange(first, last - first)) {
        return false;
    }
    for (uint32_t k = 0; k < count; k++) {
        out[k] = state.rdram[(uint64_t(address) + k) ^ 3];
    }
    return true;
}

// Without an emulator configuration the GPU copies count as enabled, whereas developerMode below
// counts as off without a user configuration.
bool framebufferCopyWithGPU(const State& state) {
    return state.context.emulatorConfig == nullptr || state.context.emulatorConfig->framebufferCopyWithGPU;
}

bool developerMode(const State& state) {
    return state.context.userConfig != nullptr && state.context.userConfig->developerMode;
}

}  // namespace

void RDP::loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    tile &= 7;
    TileDescriptor& t = tiles[tile];
    // The coordinates are stored before the range check, so a refused load still changes the tile
    // descriptor.
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    if (lrs < uls) {
        return;
    }
    Workload& workload = state->currentWorkload();
    // Taken before the record is appended, so it equals the index that the record will have in
    // loadOperations. The debugger messages refer to the load by this index.
    const uint32_t number = uint32_t(workload.drawData.loadOperations.size());
    if (developerMode(*state) && t.siz != textureImage.siz) {
        Workload::DebuggerMessage message;
        formatString(message.text,
                     "Load Operation #%u: RDP::loadTile called with texture image siz %u and tile descriptor #%u "
                     "with siz %u. Pixel size mismatch might not work correctly.",
                     number, unsigned(textureImage.siz), unsigned(tile), unsigned(t.siz));
        message.index = number;
        workload.debuggerMessages.push_back(std::move(message));
    }
    // Tracking works on the tile as just updated, since applyLoadTile takes its coordinates from
    // the descriptor and not from separate arguments.
    applyLoadTile(t, textureImage, true);
    workload.drawData.loadOperations.push_back(
        {LoadOperationType::Tile, t, textureImage, tile, uls, ult, lrs, lrt});
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt) {
    tile &= 7;
    TileDescriptor& t = tiles[tile];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    // A block has no lower coordinate, so lrt carries dxt instead. applyLoadBlock reads it back
    // from there at replay.
    t.lrt = dxt;
    // Nothing is recorded for a reversed range or when lrs reaches 2048. The highest accepted lrs
    // is 2047.
    if (lrs < uls || lrs >= BlockTexelLimit) {
        return;
    }
    Workload& workload = state->currentWorkload();
    const uint32_t number = uint32_t(workload.drawData.loadOperations.size());
    if (developerMode(*state) && t.siz != textureImage.siz) {
        Workload::DebuggerMessage message;
        formatString(message.text,
                     "Load Operation #%u: RDP::loadBlock called with texture image siz %u and tile descriptor #%u "
                     "with siz %u. Pixel size mismatch might not work correctly.",
                     number, unsigned(textureImage.siz), unsigned(tile), unsigned(t.siz));
        message.index = number;
        workload.debuggerMessages.push_back(std::move(message));
    }
    applyLoadBlock(t, textureImage, true);
    workload.drawData.loadOperations.push_back(
        {LoadOperationType::Block, t, textureImage, tile, uls, ult, lrs, dxt});
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    tile &= 7;
    TileDescriptor& t = tiles[tile];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    // Unlike the other two loads there is no early return here. A reversed s range is recorded as
    // well, and its replay has no entries to write.
    Workload& workload = state->currentWorkload();
    const uint32_t number = uint32_t(workload.drawData.loadOperations.size());
    if (developerMode(*state)) {
        if (textureImage.siz != 2) {
            Workload::DebuggerMessage message;
            formatString(message.text,
                         "Load Operation #%u: RDP::loadTLUT called with incorrect texture image siz %u. Loading "
                         "TLUTs that don't use 16-bit formats might not work correctly.",
                         number, unsigned(textureImage.siz));
            message.index = number;
            workload.debuggerMessages.push_back(std::move(message));
        }
        // This check is independent of the one above, so one load can leave two messages with the
        // same index.
        if (t.siz != 0) {
            Workload::DebuggerMessage message;
            formatString(message.text,
                         "Load Operation #%u: RDP::loadTLUT called with incorrect tile descriptor #%u with siz %u. "
                         "Loading TLUTs that don't use 4-bit formats as their tile size might not work correctly.",
                         number, unsigned(tile), unsigned(t.siz));
            message.index = number;
            workload.debuggerMessages.push_back(std::move(message));
        }
    }
    applyLoadTLUT(t, textureImage, true);
    workload.drawData.loadOperations.push_back(
        {LoadOperationType::TLUT, t, textureImage, tile, uls, ult, lrs, lrt});
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::applyLoadTile(const TileDescriptor& tile, const TextureImage& image, bool trackOnly) {
    const TileSpan span = tileSpan(tile, image, tile.uls, tile.ult, tile.lrs, tile.lrt);
    const bool split = isSplit(tile);
    if (trackOnly) {
        // Word addresses wrap at 256 for a split load, because each TMEM half holds 2048 bytes,
        // and at 512 otherwise.
        const uint32_t mask = split ? SplitWordMask : WordMask;
        const int64_t words =
            (WordBytes * int64_t(tile.line) * (span.rows - 1) + (span.perRow << (split ? 2 : 3))) >> 3;
        const uint32_t start = clampAddress(span.start), end = clampAddress(span.end);
        checkFramebufferRead(start, end);
        // The old regions in this range are discarded before recordFramebufferLoad enters new ones
        // for the same words. The reverse order would discard the new entries.
        state->framebufferManager.discardTMEMRegions(tile.tmem, clampCount(words), mask);
        const uint32_t width = uint32_t(tile.line) << (texelsPerWordShift(tile.siz) + (split ? 1 : 0));
        recordFramebufferLoad(tile.tmem, clampCount(words), mask, start, end, width, clampCount(span.rows), split,
                              true);
        return;
    }
    uint8_t s[WordBytes];
    for (int64_t r = 0; r < span.rows; r++) {
        // XOR with 4 exchanges the two 32-bit halves of a 64-bit word on odd rows. In row 1 the
        // byte meant for b + 0 lands at b + 4.
        const uint32_t x = OddRowSwap * uint32_t(r & 1);
        const int64_t rowSource = span.start + r * span.stride;
        if (split) {
            const uint32_t a =
                uint32_t((WordBytes * tile.tmem + WordBytes * uint64_t(tile.line) * uint64_t(r)) & HalfAddressMask);
            for (int64_t w = 0; w < span.perRow; w++) {
                // A word outside guest memory leaves its TMEM bytes as they were. The target
                // address is computed from w, so the following words still land in their own
                // places.
                if (!readGuestBytes(*state, rowSource + int64_t(WordBytes) * w, s, WordBytes)) {
                    continue;
                }
                const uint32_t b = uint32_t(a + 4 * uint64_t(w)) & HalfAddressMask;
                // Each source word holds two texels. The red and green bytes go to the lower half,
                // and the blue and alpha bytes go to the same offset in the upper half.
                tmem[(b + 0) ^ x] = s[0];
                tmem[(b + 1) ^ x] = s[1];
                tmem[(b + 2) ^ x] = s[4];
                tmem[(b + 3) ^ x] = s[5];
                tmem[((b + 0) ^ x) | UpperHalf] = s[2];
                tmem[((b + 1) ^ x) | UpperHalf] = s[3];
                tmem[((b + 2) ^ x) | UpperHalf] = s[6];
                tmem[((b + 3) ^ x) | UpperHalf] = s[7];
            }
        } else {
            const uint32_t a =
                uint32_t((WordBytes * tile.tmem + WordBytes * uint64_t(tile.line) * uint64_t(r)) & TMEMAddressMask);
            for (int64_t w = 0; w < span.perRow; w++) {
                if (!readGuestBytes(*state, rowSource + int64_t(WordBytes) * w, s, WordBytes)) {
                    continue;
                }
                // b is a multiple of 8 after the wrap, so adding k and swapping stay inside one
                // word and need no further mask.
                const uint32_t b = uint32_t(a + WordBytes * uint64_t(w)) & TMEMAddressMask;
                for (uint32_t k = 0; k < WordBytes; k++) {
                    tmem[(b + k) ^ x] = s[k];
                }
            }
        }
    }
}

void RDP::applyLoadBlock(const TileDescriptor& tile, const TextureImage& image, bool trackOnly) {
    const BlockSpan span = blockSpan(tile, image);
    const bool split = isSplit(tile);
    if (trackOnly) {
        const uint32_t mask = split ? SplitWordMask : WordMask;
        // The words cover one half of TMEM for a split load: 256 source words occupy 128 words in
        // each half.
        const int64_t words = (span.words << (split ? 2 : 3)) >> 3;
        const uint32_t start = clampAddress(span.start), end = clampAddress(span.end);
        checkFramebufferRead(start, end);
        state->framebufferManager.discardTMEMRegions(tile.tmem, clampCount(words), mask);
        // A block carries no row length, so width and height are passed on as 0.
        recordFramebufferLoad(tile.tmem, clampCount(words), mask, start, end, 0, 0, split, true);
        return;
    }
    const uint32_t dxt = tile.lrt;
    // The mask wraps the start address inside the half or the whole TMEM and keeps it on an 8-byte
    // boundary, which the swap by XOR relies on.
    uint32_t a = (WordBytes * tile.tmem) & (split ? 0x7F8u : 0xFF8u);
    uint32_t x = 0;
    uint32_t counter = 0;
    uint8_t s[WordBytes];
    for (int64_t i = 0; i < span.words; i++) {
        // Only the copy depends on the read. The row counter and the address advance below in
        // either case, so unreadable words do not shift the rest of the block.
        if (readGuestBytes(*state, span.start + int64_t(WordBytes) * i, s, WordBytes)) {
            if (split) {
                tmem[(a + 0) ^ x] = s[0];
                tmem[(a + 1) ^ x] = s[1];
                tmem[(a + 2) ^ x] = s[4];
                tmem[(a + 3) ^ x] = s[5];
                tmem[((a + 0) ^ x) | UpperHalf] = s[2];
                tmem[((a + 1) ^ x) | UpperHalf] = s[3];
                tmem[((a + 2) ^ x) | UpperHalf] = s[6];
                tmem[((a + 3) ^ x) | UpperHalf] = s[7];
            } else {
                for (uint32_t k = 0; k < WordBytes; k++) {
                    tmem[(a + k) ^ x] = s[k];
                }
            }
        }
        // dxt is a row fraction in units of 1/2048. With dxt 256 the counter reaches 2048 after 8
        // words, so the swap flips from the ninth word on. With dxt 0 the whole block counts as
        // one even row.
        counter += dxt;
        const uint32_t rowsCrossed = counter >> DxtRowShift;
        counter &= DxtFractionMask;
        // A dxt of 2048 or more can cross several rows at one word. Only an odd number of
        // crossings changes the swap, since two flips cancel out.
        if (rowsCrossed & 1) {
            x ^= OddRowSwap;
        }
        const uint32_t rowAdvance = WordBytes * uint32_t(tile.line) * rowsCrossed;
        a = split ? (a + rowAdvance + 4) & HalfAddressMask : (a + rowAdvance + WordBytes) & TMEMAddressMask;
    }
}

void RDP::applyLoadTLUT(const TileDescriptor& tile, const TextureImage& image, bool trackOnly) {
    const TileSpan span = tlutSpan(tile, image);
    const bool split = isSplit(tile);
    if (trackOnly) {
        const uint32_t mask = split ? SplitWordMask : WordMask;
        const int64_t words = (32 * int64_t(tile.line) * (span.rows - 1) + (span.perRow << (split ? 0 : 1))) >> 3;
        const uint32_t start = clampAddress(span.start), end = clampAddress(span.end);
        checkFramebufferRead(start, end);
        state->framebufferManager.discardTMEMRegions(tile.tmem, clampCount(words), mask);
        // A palette load does its own lookup instead of calling recordFramebufferLoad, because it
        // registers regions without making a tile copy.
        Framebuffer* fb = state->framebufferManager.findMostRecentOverlapping(start, end);
        if (fb != nullptr && framebufferCopyWithGPU(*state)) {
            const uint64_t fbEnd = fb->addressStart + uint64_t(fb->imageRowBytes(fb->width)) * fb->maxHeight;
            const bool overlap = fb->addressStart < end && fbEnd > start;
            // 512 words are the whole TMEM, so a longer load is capped there.
            state->framebufferManager.insertTMEMRegions(fb->addressStart, tile.tmem,
                                                        std::min<uint32_t>(clampCount(words), 512), mask, split,
                                                        overlap, nullptr);
        }
        return;
    }
    const uint32_t halfMask = split ? HalfAddressMask : TMEMAddressMask;
    const uint32_t baseMask = split ? 0x7F8u : 0xFF8u;
    uint8_t entry[2];
    for (int64_t r = 0; r < span.rows; r++) {
        const uint32_t x = OddRowSwap * uint32_t(r & 1);
        // Rows lie 32 * line bytes apart here, four times the step of a tile load, in keeping with
        // the fourfold copies.
        uint32_t a = uint32_t((((WordBytes * tile.tmem) & baseMask) + 32 * uint64_t(tile.line) * uint64_t(r)) &
                              halfMask);
        for (int64_t e = 0; e < span.perRow; e++) {
            const bool readable = readGuestBytes(*state, span.start + r * span.stride + 2 * e, entry, 2);
            // An entry fills 4 bytes in each half, as its two bytes repeated twice. The odd-row
            // swap matters here, since it exchanges neighbouring entries.
            if (split) {
                if (readable) {
                    for (uint32_t k = 0; k < 4; k++) {
                        const uint32_t b = ((a + k) ^ x) & HalfAddressMask;
                        tmem[b] = entry[k & 1];
                        tmem[b | UpperHalf] = entry[k & 1];
                    }
                }
                a = (a + 4) & HalfAddressMask;
            } else {
                if (readable) {
                    // Four copies fill the whole 64-bit word, so entry bytes F8 01 become F8 01 F8
                    // 01 F8 01 F8 01. The swap keeps even and odd offsets apart and therefore does
                    // not change the result.
                    for (uint32_t j = 0; j < 4; j++) {
                        tmem[((a + 2 * j) ^ x) & TMEMAddressMask] = entry[0];
                        tmem[((a + 2 * j + 1) ^ x) & TMEMAddressMask] = entry[1];
                    }
                }
                a = (a + WordBytes) & TMEMAddressMask;
            }
        }
    }
}

void RDP::replayLoadOperation(const LoadOperation& load) {
    // Remembers the load under its starting TMEM word, wrapped to 0 through 511. A later load that
    // starts at the same word replaces it.
    tmemLoadOperations[load.tile.tmem & WordMask] = load;
    switch (load.type) {
        case LoadOperationType::Tile: applyLoadTile(load.tile, load.texture, false); break;
        case LoadOperationType::Block: applyLoadBlock(load.tile, load.texture, false); break;
        case LoadOperationType::TLUT: applyLoadTLUT(load.tile, load.texture, false); break;
    }
}

// Links the loaded TMEM words to the framebuffer that their source bytes come from. It does
// nothing if no framebuffer overlaps the source or if GPU copies are off.
void RDP::recordFramebufferLoad(uint16_t tmemAddress, uint32_t words, uint32_t mask, uint32_t start, uint32_t end,
                                uint32_t width, uint32_t height, bool upperHalf, bool wantTileCopy) {
    FramebufferManager& manager = state->framebufferManager;
    Framebuffer* fb = manager.findMostRecentOverlapping(start, end);
    if (fb == nullptr || !framebufferCopyWithGPU(*state)) {
        return;
    }
    FramebufferTileRegion region;
    const bool hasRegion = wantTileCopy && manager.computeTileRegion(*fb, start, end, width, height, region);
    const uint64_t fbEnd = fb->addressStart + uint64_t(fb->imageRowBytes(fb->width)) * fb->maxHeight;
    // Both ranges are half-open, so a framebuffer that only touches the start or end of the load
    // does not count as overlapping.
    const bool overlap = fb->addressStart < end && fbEnd > start;
    const uint32_t cappedWords = std::min<uint32_t>(words, 512);
    // Without a computable rectangle the words are still tied to the framebuffer, but they get no
    // tile copy id.
    if (!hasRegion) {
        manager.insertTMEMRegions(fb->addressStart, tmemAddress, cappedWords, mask, upperHalf, overlap, nullptr);
        return;
    }
    manager.insertTMEMRegions(fb->addressStart, tmemAddress, cappedWords, mask, upperHalf, overlap, &newTMEMRegions);
    const uint64_t id = manager.allocateTileCopyId(region.right - region.left, region.bottom - region.top);
    // The nodes share one id and one region, so the single copy operation queued below serves them
    // all.
    for (FramebufferTMEMRegion* node : newTMEMRegions) {
        node->region = region;
        node->tileCopyId = id;
    }
    state->pendingFramebufferOperations.push_back(FramebufferManager::makeCreateTileCopy(id, region));
}

// Asks whether a tile load with these coordinates could be taken from a framebuffer. It leaves the
// tile descriptor unchanged and records no load.
bool RDP::textureImageFromFramebuffer(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    if (lrs < uls || !framebufferCopyWithGPU(*state)) {
        return false;
    }
    const TileDescriptor& t = tiles[tile & 7];
    const TileSpan span = tileSpan(t, textureImage, uls, ult, lrs, lrt);
    const uint32_t start = clampAddress(span.start), end = clampAddress(span.end);
    checkFramebufferRead(start, end);
    FramebufferManager& manager = state->framebufferManager;
    Framebuffer* fb = manager.findMostRecentOverlapping(start, end);
    if (fb == nullptr) {
        return false;
    }
    // Matches the width rule of applyLoadTile: siz 3 with fmt 0 gives four texels per line word,
    // and any other fmt with siz 3 gives two.
    const uint32_t widthShift = t.siz == 3 ? (t.fmt == 0 ? 2 : 1) : uint32_t(texelsPerWordShift(t.siz));
    FramebufferTileRegion region;
    // Only success or failure is of interest here, so the computed region is dropped.
    return manager.computeTileRegion(*fb, start, end, uint32_t(t.line) << widthShift, clampCount(span.rows),
                                     region);
}

bool RDP::findTextureImageReplacement(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt,
                                      uint8_t siz, uint8_t fmt, uint16_t extraA, uint16_t extraB, uint64_t* hash) {
    // Rows running backwards would give a negative length: refused like an empty width.
    if (lrs < uls || lrt < ult) {
        return false;
    }
    const TileDescriptor& t = tiles[tile & 7];
    const int64_t s0 = uls / 4, s1 = lrs / 4, t0 = ult / 4, t1 = lrt / 4;
    const int64_t start = imageOffset(textureImage, s0, t0);
    // Full strides up to the last row plus the words of that row, the same extent that tileSpan
    // gives. The bytes between the rows are part of it and so influence the hash.
    const int64_t length =
        imageStride(textureImage) * (t1 - t0) + WordBytes * ((s1 - s0) >> texelsPerWordShift(t.siz)) + WordBytes;
    // The sign is tested before the cast, which would turn a negative start into a huge unsigned
    // address.
    if (start < 0 || !state->rdramRange(uint64_t(start), uint64_t(length))) {
        return false;
    }
    XXH3_state_t hashState;
    XXH3_64bits_reset(&hashState);
    // The bytes are hashed in the order in which they lie in rdram, without the ^ 3 of
    // readGuestBytes. Changing that order would change the hashes and miss existing replacements.
    XXH3_64bits_update(&hashState, state->rdram + start, size_t(length));
    // The 16-bit values are written low byte first, so the hash does not depend on the byte order
    // of the host or on struct padding.
    const uint8_t trailer[6] = {siz, fmt, uint8_t(extraA), uint8_t(extraA >> 8), uint8_t(extraB), uint8_t(extraB >> 8)};
    XXH3_64bits_update(&hashState, trailer, sizeof(trailer));
    *hash = XXH3_64bits_digest(&hashState);
    TextureCache* cache = state->context.textureCache;
    // The hash has been handed out by now even if there is no cache or no replacement. The early
    // returns above leave *hash untouched.
    return cache != nullptr && cache->replacementExists(*hash);
}

}  // namespace Vidra
