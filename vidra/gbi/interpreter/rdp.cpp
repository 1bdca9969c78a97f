// The RDP half of the display-list state: register setters, the 16-deep
// colour, combiner and scissor stacks, origins, and the bookkeeping that ends
// a framebuffer pair when an image changes or a load reads what it drew.

#include "gbi/interpreter/rdp.hpp"

#include <algorithm>
#include <cstring>

#include "gbi/interpreter/state.hpp"

namespace Vidra {

namespace {

// Ordinary image registers keep 24 address bits, a 16 MB range. The wider mask drops only bit 31,
// the marker of an extended address.
constexpr uint32_t ImageAddressMask = 0xFFFFFF;
constexpr uint32_t ExtendedImageAddressMask = 0x7FFFFFFF;

// The active slot d of a stack grows into d + 1 when there is room.
template <typename T>
void pushSlot(T* stack, int32_t& depth) {
    // Depth runs from 1 to StackSize. At 15 the copy lands in slot 16, the last element of the
    // StackSize + 1 array. At 16 the push is dropped, so the next pop goes to slot 15 and not back
    // to the values held at that push.
    if (depth <= RDP::StackSize - 1) {
        stack[depth + 1] = stack[depth];
        depth++;
    }
}

// Slot 1 is the floor and cannot be popped. The result tells the caller whether another slot
// became active, so a pop without a matching push marks no attribute.
bool popSlot(int32_t& depth) {
    if (depth >= 2) {
        depth--;
        return true;
    }
    return false;
}

}  // namespace

// Red sits in the top byte. Dividing by 255 maps 0xFF to exactly 1.0, so 0xFF800000 becomes about
// {1.0, 0.502, 0, 0}.
float4 rgba32ToFloat4Channels(uint32_t rgba) {
    return {float((rgba >> 24) & 0xFF) / 255.0f, float((rgba >> 16) & 0xFF) / 255.0f,
            float((rgba >> 8) & 0xFF) / 255.0f, float(rgba & 0xFF) / 255.0f};
}

uint8_t rdpCommandLength(uint32_t opcode) {
    if (opcode == 0x24 || opcode == 0x25) {
        return 2;
    }
    // A triangle starts with 4 words of edges; bit 2 of the opcode adds 8 words of shade, bit 1
    // adds 8 of texture and bit 0 adds 2 of depth. Opcode 0x0F gives 4 + 8 + 8 + 2 = 22 words, or
    // 176 bytes, which fits in PartialCommandBytes.
    if (opcode >= 0x08 && opcode <= 0x0F) {
        return uint8_t(4 + ((opcode & 4) ? 8 : 0) + ((opcode & 2) ? 8 : 0) + ((opcode & 1) ? 2 : 0));
    }
    return 1;
}

RDP::RDP(State* state) : state(state) {
    for (FixedRect& scissor : scissorStack) {
        scissor = FixedRect{};
    }
    // The special lengths sit at the six-bit opcodes of raw lists: index 0x24 holds 2, while 0xE4
    // holds 1. A command byte has to be masked with 0x3F before the lookup.
    for (uint32_t i = 0; i < 256; i++) {
        commandLengths[i] = rdpCommandLength(i);
    }
}

// Returns each stack to depth 1 and rewrites that slot. Deeper slots keep old values, which cannot
// become active because a push overwrites a slot before the depth reaches it. Clearing the partial
// counters also drops a raw command that was still waiting for its remaining words.
void RDP::reset() {
    combineDepth = envColorDepth = primColorDepth = primDepthDepth = 1;
    blendColorDepth = fogColorDepth = fillColorDepth = scissorDepth = 1;
    combineStack[1] = 0;
    envColorStack[1] = primColorStack[1] = primLODStack[1] = primDepthStack[1] = float4{};
    blendColorStack[1] = fogColorStack[1] = float4{};
    fillColorStack[1] = 0;
    // Scissor coordinates are quarter pixels, so 8192 opens a square of 2048 pixels.
    scissorStack[1] = FixedRect{0, 0, 8192, 8192};
    scissorModeStack[1] = 0;
    otherMode.low = otherMode.high = 0;
    std::memset(convertK, 0, sizeof(convertK));
    keyCenter = keyScale = float4{};
    partialBytes = partialMissing = 0;
    resetOrigins();
}

void RDP::setCommandTable(GBITable* table) { rawCommandTable = table; }

// With extended RDRAM, 0x81000000 becomes 0x01000000; without it, the 24-bit mask turns the same
// address into 0. Image setters store the masked form, so later comparisons and overlap tests work
// on plain RDRAM offsets.
uint32_t RDP::maskImageAddress(uint32_t address) const {
    if (state->extendedRDRAM && (address & 0x80000000u)) {
        return address & ExtendedImageAddressMask;
    }
    return address & ImageAddressMask;
}

void RDP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    address = maskImageAddress(address);
    // Setting the same image again must not raise the flag, or the next updateFramebufferPair
    // would split the pair for nothing. The flag stays up once raised, so going from A to B and
    // back to A still starts a new pair.
    if (colorImage.fmt == fmt && colorImage.siz == siz && colorImage.width == width && colorImage.address == address) {
        return;
    }
    colorImage = ColorImage{address, fmt, siz, width};
    colorImageChanged = true;
}

void RDP::setDepthImage(uint32_t address) {
    address = maskImageAddress(address);
    if (address != depthImageAddress) {
        depthImageAddress = address;
        depthImageChanged = true;
    }
}

void RDP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    // A new load source does not end the framebuffer pair. Reads of rendered pixels are caught by
    // address in checkFramebufferRead instead.
    textureImage = TextureImage{maskImageAddress(address), fmt, siz, width};
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::setCombine(uint64_t combine) {
    // Only the active slot is written, so values saved below it by a push survive. The other
    // stacked setters follow the same rule.
    combineStack[combineDepth] = combine;
    state->markAttribute(DrawAttribute::Combine);
}

void RDP::setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemAddress, uint8_t palette,
                  uint8_t cmt, uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts) {
    // The mask keeps the index inside the eight descriptors. The bounds uls to lrt are left alone
    // here, just as setTileSize leaves the format fields alone.
    TileDescriptor& t = tiles[tile & 7];
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmemAddress;
    t.palette = palette;
    t.cmt = cmt;
    t.cms = cms;
    t.maskt = maskt;
    t.masks = masks;
    t.shiftt = shiftt;
    t.shifts = shifts;
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    TileDescriptor& t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    state->markAttribute(DrawAttribute::Texture);
}

void RDP::setTileRDRAMHash(uint8_t tile, uint64_t hash) {
    tileRDRAMHashes[tile & 7] = hash;
    state->markAttribute(DrawAttribute::Texture);
}

// Zero is the stored value for a tile without a hash.
void RDP::clearTileRDRAMHash(uint8_t tile) { setTileRDRAMHash(tile, 0); }

void RDP::setEnvColor(uint32_t rgba) {
    envColorStack[envColorDepth] = rgba32ToFloat4Channels(rgba);
    state->markAttribute(DrawAttribute::EnvColor);
}

void RDP::setBlendColor(uint32_t rgba) {
    blendColorStack[blendColorDepth] = rgba32ToFloat4Channels(rgba);
    state->markAttribute(DrawAttribute::BlendColor);
}

void RDP::setFogColor(uint32_t rgba) {
    fogColorStack[fogColorDepth] = rgba32ToFloat4Channels(rgba);
    state->markAttribute(DrawAttribute::FogColor);
}

void RDP::setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t rgba) {
    primColorStack[primColorDepth] = rgba32ToFloat4Channels(rgba);
    // The LOD values share primColorDepth with the colour and have no counter of their own. A
    // lodFraction of 128 gives 0.5, and 255 gives about 0.996, so 1.0 is not reached; a minLevel
    // of 16 also gives 0.5.
    primLODStack[primColorDepth].x = float(lodFraction) / 256.0f;
    primLODStack[primColorDepth].y = float(minLevel) / 32.0f;
    state->markAttribute(DrawAttribute::PrimColor);
}

void RDP::setFillColor(uint32_t value) {
    // The word stays packed because its meaning depends on the colour image: a 16-bit image takes
    // two pixels from it, a 32-bit image one.
    fillColorStack[fillColorDepth] = value;
    state->markAttribute(DrawAttribute::FillColor);
}

void RDP::setOtherMode(uint32_t high, uint32_t low) {
    otherMode.high = high;
    otherMode.low = low;
    state->markAttribute(DrawAttribute::OtherMode);
}

void RDP::setPrimDepth(uint16_t z, uint16_t dz) {
    // Bit 15 of z is dropped, so 0x7FFF maps to 1.0 and 0x8000 to 0. The delta keeps all 16 bits.
    primDepthStack[primDepthDepth].x = float(z & 0x7FFF) / 32767.0f;
    primDepthStack[primDepthDepth].y = float(dz) / 65535.0f;
    state->markAttribute(DrawAttribute::PrimDepth);
}

void RDP::setScissor(uint8_t mode, uint16_t ulx, uint16_t uly, uint16_t lrx, uint16_t lry) {
    setScissorWithOrigin(mode, ulx, uly, lrx, lry, scissorOrigin);
}

void RDP::setScissorWithOrigin(uint8_t mode, uint16_t ulx, uint16_t uly, uint16_t lrx, uint16_t lry,
                               const RDPOrigin& origin) {
    // An origin is a fraction of the image width in 1/1024 steps, and the result is in quarter
    // pixels. With width 320, origin 0x400 gives (320 * 1024) >> 8 = 1280, the right edge at pixel
    // 320. None and larger values add nothing.
    auto adj = [&](uint16_t o) -> int32_t {
        return o >= RDPOrigin::None ? 0 : int32_t((uint32_t(colorImage.width) * o) >> 8);
    };
    // The upper bound is tested first, so the value narrowed to 32 bits already lies within the
    // bounds. With the default INT_MIN to INT_MAX bounds this simply saturates.
    auto clampX = [&](int64_t v) -> int32_t {
        return v > origin.bounds.lrx ? origin.bounds.lrx : int32_t(std::max<int64_t>(v, origin.bounds.ulx));
    };
    auto clampY = [&](int64_t v) -> int32_t {
        return v > origin.bounds.lry ? origin.bounds.lry : int32_t(std::max<int64_t>(v, origin.bounds.uly));
    };
    // Sums in 64 bits: offsets from extended commands may be near the 32-bit limits.
    scissorStack[scissorDepth] =
        FixedRect{clampX(int64_t(ulx) + origin.offsetUlx + adj(origin.left)), clampY(int64_t(uly) + origin.offsetUly),
                  clampX(int64_t(lrx) + origin.offsetLrx + adj(origin.right)),
                  clampY(int64_t(lry) + origin.offsetLry)};
    scissorModeStack[scissorDepth] = mode;
    lastScissorOriginLeft = origin.left;
    lastScissorOriginRight = origin.right;
    state->markAttribute(DrawAttribute::Scissor);
}

void RDP::setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5) {
    convertK[0] = k0;
    convertK[1] = k1;
    convertK[2] = k2;
    convertK[3] = k3;
    convertK[4] = k4;
    convertK[5] = k5;
    state->markAttribute(DrawAttribute::Convert);
}

void RDP::setKeyR(uint8_t center, uint8_t scale, uint16_t) {
    keyCenter.x = float(center) / 255.0f;
    keyScale.x = float(scale) / 255.0f;
    state->markAttribute(DrawAttribute::Key);
}

void RDP::setKeyGB(uint8_t centerG, uint8_t scaleG, uint16_t, uint8_t centerB, uint8_t scaleB) {
    keyCenter.y = float(centerG) / 255.0f;
    keyScale.y = float(scaleG) / 255.0f;
    keyCenter.z = float(centerB) / 255.0f;
    keyScale.z = float(scaleB) / 255.0f;
    state->markAttribute(DrawAttribute::Key);
}

void RDP::setExtendedFlag0(bool value) {
    // Bit 0, bits 1-2 and bit 3 have separate setters, and each clears only its own bits before
    // writing. A value of 3 for the middle field sets 6.
    extendedFlags = (extendedFlags & ~1u) | (value ? 1u : 0u);
    state->markAttribute(DrawAttribute::ExtendedFlags);
}

void RDP::setExtendedFlags1to2(uint8_t value) {
    extendedFlags = (extendedFlags & ~6u) | (uint32_t(value & 3) << 1);
    state->markAttribute(DrawAttribute::ExtendedFlags);
}

void RDP::setExtendedFlag3(bool value) {
    extendedFlags = (extendedFlags & ~8u) | (value ? 8u : 0u);
    state->markAttribute(DrawAttribute::ExtendedFlags);
}

// A push copies the active slot, so the effective value stays the same and no attribute is marked;
// only pops and setters mark one.
void RDP::pushCombine() { pushSlot(combineStack, combineDepth); }
void RDP::pushEnvColor() { pushSlot(envColorStack, envColorDepth); }
void RDP::pushPrimColor() {
    // Both stacks share one counter. The first push works on a copy, so the second still starts
    // from the old depth; advancing the counter twice would leave the two stacks out of step.
    int32_t depth = primColorDepth;
    pushSlot(primLODStack, depth);
    pushSlot(primColorStack, primColorDepth);
}
void RDP::pushBlendColor() { pushSlot(blendColorStack, blendColorDepth); }
void RDP::pushFogColor() { pushSlot(fogColorStack, fogColorDepth); }
void RDP::pushFillColor() { pushSlot(fillColorStack, fillColorDepth); }
void RDP::pushScissor() {
    int32_t depth = scissorDepth;
    pushSlot(scissorModeStack, depth);
    pushSlot(scissorStack, scissorDepth);
}

void RDP::popCombine() {
    if (popSlot(combineDepth)) state->markAttribute(DrawAttribute::Combine);
}
void RDP::popEnvColor() {
    if (popSlot(envColorDepth)) state->markAttribute(DrawAttribute::EnvColor);
}
void RDP::popPrimColor() {
    // Lowering the shared counter brings back colour and LOD values together.
    if (popSlot(primColorDepth)) state->markAttribute(DrawAttribute::PrimColor);
}
void RDP::popBlendColor() {
    if (popSlot(blendColorDepth)) state->markAttribute(DrawAttribute::BlendColor);
}
void RDP::popFogColor() {
    if (popSlot(fogColorDepth)) state->markAttribute(DrawAttribute::FogColor);
}
void RDP::popFillColor() {
    if (popSlot(fillColorDepth)) state->markAttribute(DrawAttribute::FillColor);
}
void RDP::popScissor() {
    if (popSlot(scissorDepth)) state->markAttribute(DrawAttribute::Scissor);
}

void RDP::setRectOrigin(const RDPOrigin& origin) { rectOrigin = origin; }

void RDP::setScissorOrigin(const RDPOrigin& origin) { scissorOrigin = origin; }

void RDP::resetOrigins() {
    rectOrigin = RDPOrigin{};
    scissorOrigin = RDPOrigin{};
    lastScissorOriginLeft = lastScissorOriginRight = RDPOrigin::None;
}

int32_t RDP::applyOrigin(int32_t x, uint16_t origin) const {
    if (origin >= RDPOrigin::None) {
        return x;
    }
    // Same scale as in setScissorWithOrigin: with width 320, origin 0x200 moves x by 640 quarter
    // pixels, or 160 pixels.
    return x + int32_t((uint32_t(colorImage.width) * origin) / 256);
}

// Ends the current pair when the bytes [start, end) overlap what it has drawn, so the reader can
// get finished pixels. Without a pair, or with an empty draw rectangle, there is nothing to wait
// for.
void RDP::checkFramebufferRead(uint32_t start, uint32_t end) {
    Workload& workload = state->currentWorkload();
    if (workload.fbPairCount == 0) {
        return;
    }
    const FramebufferPair& pair = workload.fbPairs[workload.currentFramebufferPairIndex()];
    if (pair.drawRect.isEmpty()) {
        return;
    }
    // Whole rows are compared, ignoring the left and right edges, so a read beside the drawn
    // columns also counts. Both ranges are half-open: a read that ends where the first row begins
    // does not overlap.
    auto overlaps = [&](uint32_t address, const FixedRect& area, uint64_t rowBytes) {
        const uint64_t first = address + rowBytes * uint64_t(std::max(area.top(false), 0));
        const uint64_t last = address + rowBytes * uint64_t(std::max(area.bottom(true), 0));
        return first < end && last > start;
    };
    // The shift by siz counts half bytes per row: width 320 with siz 2 gives (320 << 2) >> 1 = 640
    // bytes.
    const uint64_t colorRowBytes = (uint64_t(pair.colorWidth) << pair.colorSiz) >> 1;
    if (overlaps(pair.colorAddress, pair.drawRect, colorRowBytes)) {
        // No register changed, but the raised flag makes the next updateFramebufferPair open a
        // fresh pair for later draws.
        colorImageChanged = true;
    } else if (pair.depthWrite && !pair.depthRect.isEmpty() &&
               overlaps(pair.depthAddress, pair.depthRect, uint64_t(pair.colorWidth) * 2)) {
        depthImageChanged = true;
    } else {
        return;
    }
    state->flush();
    state->submitFramebufferPair(colorImageChanged ? FramebufferPair::SamplesColor : FramebufferPair::SamplesDepth);
}

void RDP::updateFramebufferPair() {
    if (!colorImageChanged && !depthImageChanged) {
        return;
    }
    // Pending draws belong to the old images, so they are flushed into the old pair before it is
    // submitted and the new one is added. Image setters only raise flags, so several changes
    // before this call cost one new pair, built from the latest registers.
    state->flush();
    state->submitFramebufferPair(colorImageChanged ? FramebufferPair::ColorImageChanged
                                                   : FramebufferPair::DepthImageChanged);
    state->currentWorkload().addFramebufferPair(colorImage.address, colorImage.fmt, colorImage.siz, colorImage.width,
                                                depthImageAddress);
    // Cleared only after both flags have served to choose the reason above, where colour wins if
    // both images changed.
    colorImageChanged = false;
    depthImageChanged = false;
    state->markAttribute(DrawAttribute::FramebufferChange);
}

}  // namespace Vidra
