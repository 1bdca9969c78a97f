// Draw-call assembly: the flush of the draw being gathered into its
// framebuffer pair, the application of pending attributes with the draw's
// tile records, the end of a framebuffer pair and the combiner decoding that
// decides how many tiles a draw samples.

#include <algorithm>
#include <cmath>

#include "app/core/configuration.hpp"
#include "gbi/interpreter/interpreter.hpp"
#include "gbi/interpreter/state.hpp"

namespace Vidra {

namespace {

// These masks and shifts apply to the high other-mode word on its own. Where both words are packed
// into 64 bits, as combinerUsesTexel() expects, 32 has to be added to each shift.
constexpr uint32_t OtherModeHTextureLOD = 1u << 16;
constexpr uint32_t OtherModeHTLUTMask = 0xC000;
constexpr uint32_t OtherModeHCycleShift = 20;
constexpr uint32_t CycleOne = 0;
[[maybe_unused]] constexpr uint32_t CycleTwo = 1;
constexpr uint32_t CycleCopy = 2;
constexpr uint32_t CycleFill = 3;
constexpr uint32_t GeometryModePointLighting = 0x00400000;
constexpr uint32_t ClampBit = 2;
// RGBA32 texels are split between the two halves of TMEM, so such a tile is measured within one
// half, at 2 bytes per texel, against half the limit.
constexpr uint32_t RGBA32TMEMLimit = 2048;
constexpr uint32_t TMEMLimit = 4096;

constexpr uint32_t bit(DrawAttribute attribute) { return 1u << uint32_t(attribute); }

// The width must stay below 32, since shifting a 32-bit one by 32 is undefined. The callers here
// pass 3 to 5.
uint32_t field(uint32_t word, uint32_t shift, uint32_t width) { return (word >> shift) & ((1u << width) - 1u); }

// Raw selector fields of one cycle, in the set-combine command's layout.
struct CycleSelectors {
    uint32_t colorA, colorB, colorC, colorD;
    uint32_t alphaA, alphaB, alphaC, alphaD;
};

// The low half of the combiner is the command's first word and the high half its second. The
// values are returned by position, so their order must match the struct: colour A to D, then alpha
// A to D.
CycleSelectors selectors(uint64_t combiner, bool secondCycle) {
    const uint32_t w0 = uint32_t(combiner);
    const uint32_t w1 = uint32_t(combiner >> 32);
    if (!secondCycle) {
        return {field(w0, 20, 4), field(w1, 28, 4), field(w0, 15, 5), field(w1, 15, 3),
                field(w0, 12, 3), field(w1, 12, 3), field(w0, 9, 3),  field(w1, 9, 3)};
    }
    return {field(w0, 5, 4), field(w1, 24, 4), field(w0, 0, 5), field(w1, 6, 3),
            field(w1, 21, 3), field(w1, 3, 3), field(w1, 18, 3), field(w1, 0, 3)};
}

// Raw values 0 to 5 mean the same in every slot and pass straight through, so the shared colour
// identifiers must keep those numbers. Above that the meaning depends on the slot. In slot 2, raw
// 6 to 14 move up by one (6 becomes 7, 14 becomes 15), and values without an input of their own
// read as zero.
uint32_t mapColor(uint32_t slot, uint32_t raw) {
    switch (slot) {
    case 0:
        if (raw <= 5) return raw;
        return raw == 6 ? ColorOne : (raw == 7 ? ColorNoise : ColorZero);
    case 1:
        if (raw <= 5) return raw;
        return raw == 6 ? ColorCenter : (raw == 7 ? ColorK4 : ColorZero);
    case 2:
        if (raw <= 5) return raw;
        if (raw <= 14) return raw + 1;
        return raw == 15 ? ColorK5 : ColorZero;
    default:
        if (raw <= 5) return raw;
        return raw == 6 ? ColorOne : ColorZero;
    }
}

// Slot 2 is the multiplier and has its own table: raw 0 selects the LOD fraction there and raw 6
// the primitive LOD fraction, while in the other slots 0 passes through and 6 is one.
uint32_t mapAlpha(uint32_t slot, uint32_t raw) {
    if (slot == 2) {
        if (raw == 0) return AlphaLODFraction;
        if (raw <= 5) return raw;
        return raw == 6 ? AlphaPrimLODFraction : AlphaZero;
    }
    if (raw <= 5) return raw;
    return raw == 6 ? AlphaOne : AlphaZero;
}

// Whether one examined cycle reads texel n through any of its selectors.
bool cycleReadsTexel(uint64_t combiner, bool secondCycle, uint32_t texel) {
    const uint32_t color = texel == 0 ? ColorTexel0 : ColorTexel1;
    const uint32_t colorAlpha = texel == 0 ? ColorTexel0Alpha : ColorTexel1Alpha;
    const uint32_t alpha = texel == 0 ? AlphaTexel0 : AlphaTexel1;
    // Colour slots can read a texel's colour or its alpha, so both identifiers are compared. A
    // selector counts even when the formula would multiply it by zero; the equation itself is not
    // evaluated.
    for (uint32_t slot = 0; slot < 4; slot++) {
        const uint32_t c = combinerColorInput(combiner, slot, secondCycle);
        if (c == color || c == colorAlpha) {
            return true;
        }
        if (combinerAlphaInput(combiner, slot, secondCycle) == alpha) {
            return true;
        }
    }
    return false;
}

// 1 / 2^n for n up to 10, 2^(16 - n) from 11 on.
float shiftFactor(uint8_t shift) {
    // Shift 0 leaves coordinates alone and 10 divides by 1024; from 11 on the factor enlarges,
    // with 11 giving 32 and 15 giving 2. The cap at 15 keeps the unsigned subtraction below from
    // wrapping.
    if (shift <= 10) {
        return 1.0f / float(1u << shift);
    }
    return float(1u << (16 - std::min<uint32_t>(shift, 15)));
}

// 0 wrap, 1 mirror, 2 clamp.
uint32_t samplerMode(uint8_t cm, uint8_t mask) {
    // A zero mask gives no period to wrap or mirror over, so it forces clamping. Clamp also wins
    // over mirror: cm 3 yields 2.
    const uint32_t mode = cm | (mask == 0 ? ClampBit : 0u);
    return (mode & ClampBit) ? 2u : (mode & 1u);
}

// True when clamping at the tile rectangle and repeating at the mask give the same size, so that
// one sampler mode can stand for both. Corners are in quarter texels: mask 5 with ul 0 and lr 124
// gives 31 + 1 - 0 = 32, which matches 1 << 5, whereas lr 60 gives 16 and does not. With no mask
// or no clamp there is only one limit, hence nothing to disagree.
bool directionConsistent(uint8_t cm, uint8_t mask, uint16_t ul, uint16_t lr) {
    if (mask == 0 || (cm & ClampBit) == 0) {
        return true;
    }
    const int32_t extent = (int32_t(lr) >> 2) + 1 - (int32_t(ul) >> 2);
    return extent == int32_t(1u << std::min<uint32_t>(mask, 15));
}

// Texels one direction can reach, the smaller of the mask period and the clamped rectangle. With
// ul 0, lr 60 and mask 5, clamping gives min(32, 16) = 16, and without the clamp bit the result is
// 32. The rectangle counts as at least one texel even when lr lies before ul, which
// updateDrawTiles() relies on when it subtracts a row.
uint16_t sampleExtent(uint8_t mask, uint8_t cm, uint16_t ul, uint16_t lr) {
    uint32_t clampExtent = 0xFFFF;
    if (mask == 0 || (cm & ClampBit) != 0) {
        clampExtent = uint32_t(std::max((int32_t(lr) - int32_t(ul) + 4) / 4, 1));
    }
    const uint32_t maskExtent = mask != 0 ? (1u << std::min<uint32_t>(mask, 15)) : 0xFFFF;
    return uint16_t(std::min(maskExtent, clampExtent));
}

}  // namespace

// Slots 0 to 3 are the inputs A, B, C and D; larger numbers wrap around through the mask.
uint32_t combinerColorInput(uint64_t colorCombiner, uint32_t slot, bool secondCycle) {
    const CycleSelectors s = selectors(colorCombiner, secondCycle);
    const uint32_t raw[4] = {s.colorA, s.colorB, s.colorC, s.colorD};
    return mapColor(slot & 3, raw[slot & 3]);
}

uint32_t combinerAlphaInput(uint64_t colorCombiner, uint32_t slot, bool secondCycle) {
    const CycleSelectors s = selectors(colorCombiner, secondCycle);
    const uint32_t raw[4] = {s.alphaA, s.alphaB, s.alphaC, s.alphaD};
    return mapAlpha(slot & 3, raw[slot & 3]);
}

// Copy mode takes texel 0 whatever the combiner says, and fill mode takes none. In one-cycle mode
// without oneCycleAsCycle0, a read of either texel is reported as texel 0 and texel 1 is never
// reported, so a caller counting tiles gets at most one.
bool combinerUsesTexel(uint64_t colorCombiner, uint64_t otherMode, uint32_t texel, bool oneCycleAsCycle0) {
    // The cycle type sits in bits 20 and 21 of the high word, which are bits 52 and 53 of the
    // packed value.
    const uint32_t cycleType = uint32_t(otherMode >> (32 + OtherModeHCycleShift)) & 3;
    if (cycleType == CycleCopy) {
        return texel == 0;
    }
    if (cycleType == CycleFill) {
        return false;
    }
    if (cycleType == CycleOne && !oneCycleAsCycle0) {
        return texel == 0 && (cycleReadsTexel(colorCombiner, true, 0) || cycleReadsTexel(colorCombiner, true, 1));
    }
    if (cycleType == CycleOne) {
        // Examined once, through the second cycle's selectors, as cycle 0.
        return cycleReadsTexel(colorCombiner, true, texel);
    }
    // In the second cycle the two texels change places.
    return cycleReadsTexel(colorCombiner, false, texel) || cycleReadsTexel(colorCombiner, true, texel ^ 1);
}

// Copies the gathered draw into the newest framebuffer pair and resets what accumulates per draw.
// The early exits leave the gathered draw as it is, so changed attributes and load counts keep
// adding up until a draw with triangles is stored.
void State::flush() {
    if (drawCall.triangleCount == 0) {
        return;
    }
    Workload& workload = currentWorkload();
    if (workload.fbPairCount == 0) {
        return;
    }
    FramebufferPair& pair = workload.fbPairs[workload.fbPairCount - 1];
    if (pair.projectionCount == 0) {
        return;
    }
    // These RSP values have no attribute bit in updateDrawCall(), so they are picked up here,
    // before the draw is copied into the pair.
    drawCall.cullBothMask = rsp->cullBoth;
    drawCall.shadingSmoothMask = rsp->shadingSmooth;
    drawCall.NoN = rsp->NoN ? 1 : 0;
    drawCall.instanceIndex = workload.drawCallCount++;
    // Must come before the S2D bookkeeping below, which takes drawCount - 1 as the index of the
    // draw just added.
    pair.addDrawCall(drawCall);
    Projection& projection = pair.projections[pair.projectionCount - 1];
    // A nonzero key means an S2D command is being recorded. Its first draw fixes where the command
    // starts, and later ones only raise the count.
    if (s2dCommand.key != 0) {
        if (s2dCommand.drawCallCount == 0) {
            s2dCommand.framebufferPairIndex = workload.fbPairCount - 1;
            s2dCommand.projectionIndex = pair.projectionCount - 1;
            s2dCommand.drawCallIndex = uint32_t(projection.drawCount - 1);
        }
        s2dCommand.drawCallCount++;
    }
    if (lightEstimateEnabled && drawUsesLights) {
        const GBITable* table = context.interpreter != nullptr ? context.interpreter->activeTable : nullptr;
        // Point lighting needs both a microcode table that supports it and the geometry mode bit
        // of the current stack entry.
        const bool pointLighting = table != nullptr && table->pointLighting != 0 &&
                                   (rsp->geometryModeStack[rsp->geometryModeCount - 1] & GeometryModePointLighting);
        for (int32_t i = 0; i < rsp->numLights; i++) {
            projection.lightEstimate.addLight(*this, uint8_t(i), pointLighting);
        }
        // The ambient light is the entry directly after the numLights ordinary ones.
        projection.lightEstimate.addAmbientLight(*this, uint8_t(rsp->numLights));
    }
    // Mode 1 opens a vertex depth test span and mode 2 closes it. Only draws in between reserve
    // output indices, three per triangle, so 10 triangles add 30. This has to run before
    // triangleCount is cleared.
    if (drawCall.vertexTestZMode == 1) {
        vertexTestZActive = true;
    } else if (drawCall.vertexTestZMode == 2) {
        vertexTestZActive = false;
    } else if (vertexTestZActive) {
        workload.outputIndexCount += 3 * drawCall.triangleCount;
    }
    // Only per-draw accumulators are reset. Colours, modes and tile records stay, because
    // updateDrawCall() rewrites just the attributes marked as pending.
    drawCall.triangleCount = 0;
    drawCall.changedAttributes.bits = 0;
    drawCall.minWorldIndex = NoWorldIndex;
    drawCall.maxWorldIndex = 0;
    drawCall.dsdx = 0;
    drawCall.dtdy = 0;
    drawCall.loadOperationIndex = 0;
    drawCall.loadOperationCount = 0;
}

// Closes the gathered draw before new attributes reach it. The result says whether attributes were
// pending, not whether a draw was stored, and the bits stay set until updateDrawCall() clears
// them.
bool State::flushIfPending() {
    if (pendingAttributes.bits == 0) {
        return false;
    }
    flush();
    return true;
}

// Writes into the same drawCall that flush() copies out, so triangles gathered under the old
// attributes must be flushed first or they would take on the new ones.
void State::updateDrawCall() {
    const uint32_t pending = pendingAttributes.bits;
    RDP& r = *rdp;
    RSP& s = *rsp;
    DrawCall& d = drawCall;
    if (pending & bit(DrawAttribute::Combine)) {
        d.colorCombiner = r.combineStack[r.combineDepth];
    }
    if (pending & bit(DrawAttribute::OtherMode)) {
        d.otherModeL = r.otherMode.low;
        d.otherModeH = r.otherMode.high;
    }
    if (pending & bit(DrawAttribute::GeometryMode)) {
        d.geometryMode = s.geometryModeStack[s.geometryModeCount - 1];
    }
    if (pending & bit(DrawAttribute::PrimColor)) {
        d.primColor = r.primColorStack[r.primColorDepth];
        // The LOD values have no stack depth of their own; they follow the primitive colour's.
        d.primLOD = {r.primLODStack[r.primColorDepth].x, r.primLODStack[r.primColorDepth].y};
    }
    if (pending & bit(DrawAttribute::PrimDepth)) {
        d.primDepth = {r.primDepthStack[r.primDepthDepth].x, r.primDepthStack[r.primDepthDepth].y};
    }
    if (pending & bit(DrawAttribute::EnvColor)) {
        d.envColor = r.envColorStack[r.envColorDepth];
    }
    if (pending & bit(DrawAttribute::FogColor)) {
        d.fogColor = r.fogColorStack[r.fogColorDepth];
    }
    if (pending & bit(DrawAttribute::FillColor)) {
        d.fillColor = r.fillColorStack[r.fillColorDepth];
    }
    if (pending & bit(DrawAttribute::BlendColor)) {
        d.blendColor = r.blendColorStack[r.blendColorDepth];
    }
    if (pending & bit(DrawAttribute::Convert)) {
        std::copy(std::begin(r.convertK), std::end(r.convertK), std::begin(d.convertK));
    }
    if (pending & bit(DrawAttribute::Key)) {
        d.keyCenter = {r.keyCenter.x, r.keyCenter.y, r.keyCenter.z};
        d.keyScale = {r.keyScale.x, r.keyScale.y, r.keyScale.z};
    }
    if (pending & bit(DrawAttribute::Scissor)) {
        d.scissor = r.scissorStack[r.scissorDepth];
        d.scissorMode = r.scissorModeStack[r.scissorDepth];
        d.scissorLeftOrigin = r.lastScissorOriginLeft;
        d.scissorRightOrigin = r.lastScissorOriginRight;
    }
    // Has to follow the combiner and other-mode copies above, because updateDrawTiles() reads both
    // from the draw and not from the RDP.
    if (pending & (bit(DrawAttribute::Combine) | bit(DrawAttribute::OtherMode) | bit(DrawAttribute::Texture))) {
        updateDrawTiles();
    }
    if (pending & bit(DrawAttribute::Lights)) {
        drawUsesLights = s.numLights > 0;
    }
    if (pending & bit(DrawAttribute::ObjRenderMode)) {
        d.objRenderMode = s.objRenderMode;
    }
    if (pending & bit(DrawAttribute::Extended)) {
        d.vertexTestZMode = s.vertexTestZMode;
        d.vertexTestZIndex = s.vertexTestZIndex;
    }
    if (pending & bit(DrawAttribute::ExtendedFlags)) {
        d.extendedFlags = r.extendedFlags;
    }

    // Each draw replays the loads recorded since the previous draw took its own.
    Workload& workload = currentWorkload();
    // With 7 loads recorded and 4 already assigned, a fresh draw gets count 3 and index 4. If 2
    // more arrive before the draw is stored, the count grows to 5 and the index stays at 9 - 5 =
    // 4, so the range remains contiguous.
    const uint32_t loads = uint32_t(workload.drawData.loadOperations.size());
    d.loadOperationCount += loads - workload.assignedLoadOperationCount;
    d.loadOperationIndex = loads - d.loadOperationCount;
    workload.assignedLoadOperationCount = loads;
    // Kept with the draw the attributes were applied to, so the debugger
    // shows what changed just before it.
    d.changedAttributes.bits |= pending;
    pendingAttributes.bits = 0;
}

// Appends new tile records on each call instead of changing old ones, so draws already stored keep
// the records their tileIndex points to.
void State::updateDrawTiles() {
    DrawCall& d = drawCall;
    const uint64_t otherMode = (uint64_t(d.otherModeH) << 32) | d.otherModeL;
    uint32_t count;
    // With texture LOD on, the level count decides and the combiner is not consulted. Otherwise
    // texel 1 is tested first: it lives in the second tile, so reading it takes two records even
    // if texel 0 is unused.
    if (d.otherModeH & OtherModeHTextureLOD) {
        count = d.textureLevels;
    } else if (combinerUsesTexel(d.colorCombiner, otherMode, 1, false)) {
        count = 2;
    } else if (combinerUsesTexel(d.colorCombiner, otherMode, 0, false)) {
        count = 1;
    } else {
        count = 0;
    }
    d.tileCount = count;
    if (count == 0) {
        return;
    }

    DrawData& data = currentWorkload().drawData;
    // The two arrays run in parallel and share one index, so they must always be resized together.
    d.tileIndex = uint32_t(data.rdpTiles.size());
    data.rdpTiles.resize(d.tileIndex + count);
    data.tileReferences.resize(d.tileIndex + count);
    // Without an emulator configuration, GPU copies count as enabled.
    const bool gpuCopies = context.emulatorConfig == nullptr || context.emulatorConfig->framebufferCopyWithGPU;
    for (uint32_t i = 0; i < count; i++) {
        // Tile numbers wrap at eight: a base tile of 7 with two tiles uses 7 and then 0.
        const uint32_t tileNumber = (d.textureTile + i) & 7;
        const TileDescriptor& t = rdp->tiles[tileNumber];
        DrawCallTile& D = data.tileReferences[d.tileIndex + i];
        RDPTile& G = data.rdpTiles[d.tileIndex + i];
        D = DrawCallTile{};
        G = RDPTile{};
        // A tile without a line size keeps its default records. The slot still exists, so the
        // tiles after it keep their positions.
        if (t.line == 0) {
            continue;
        }
        D.valid = true;
        D.tile = t;
        D.tlut = d.otherModeH & OtherModeHTLUTMask;
        const bool rgba32 = t.siz == 3 && t.fmt == 0;
        const uint32_t texelsShift = (rgba32 ? 5u : 4u) - std::min<uint32_t>(t.siz, 3);
        D.lineWidth = uint16_t(uint32_t(t.line) << texelsShift);
        D.sampleWidth = sampleExtent(t.masks, t.cms, t.uls, t.lrs);
        D.sampleHeight = sampleExtent(t.maskt, t.cmt, t.ult, t.lrt);
        const uint64_t rowBytes = (uint64_t(D.sampleWidth) << std::min<uint32_t>(t.siz, 2)) / 2;
        const uint64_t spanBytes = rowBytes + (uint64_t(D.sampleHeight) * 8 - 8) * t.line;
        D.beyondTMEM = spanBytes > (rgba32 ? RGBA32TMEMLimit : TMEMLimit);

        G.fmt = t.fmt;
        G.siz = t.siz;
        G.palette = t.palette;
        // The line and TMEM address are in 64-bit words, and the record holds bytes.
        G.stride = int32_t(t.line) * 8;
        G.address = int32_t(t.tmem) * 8;
        G.masks = t.masks != 0 ? int32_t(1u << std::min<uint32_t>(t.masks, 15)) : 0;
        G.maskt = t.maskt != 0 ? int32_t(1u << std::min<uint32_t>(t.maskt, 15)) : 0;
        G.shifts = shiftFactor(t.shifts);
        G.shiftt = shiftFactor(t.shiftt);
        G.uls = float(t.uls);
        G.ult = float(t.ult);
        G.cms = t.cms | (t.masks == 0 ? ClampBit : 0u);
        G.cmt = t.cmt | (t.maskt == 0 ? ClampBit : 0u);
        // With texturing off, the lower corner is set to the upper one and both directions clamp,
        // which narrows the tile to a single texel.
        if (d.textureOn) {
            G.lrs = float(t.lrs);
            G.lrt = float(t.lrt);
        } else {
            G.lrs = float(t.uls);
            G.lrt = float(t.ult);
            G.cms |= ClampBit;
            G.cmt |= ClampBit;
        }
        const bool consistent =
            directionConsistent(t.cms, t.masks, t.uls, t.lrs) && directionConsistent(t.cmt, t.maskt, t.ult, t.lrt);

        const TMEMRegionMatch region = framebufferManager.findTMEMRegion(t.tmem, D.lineWidth, t.siz, t.fmt);
        D.fromFramebuffer = region.anyOverlapsDrawnArea;
        bool nativeCandidate;
        // A tile copy ID of 0 means no copy matches, so the texture is identified by the hash of
        // its RDRAM data.
        if (!gpuCopies || region.tileCopyId == 0) {
            D.tileCopyUsable = false;
            D.textureHash = rdp->tileRDRAMHashes[tileNumber];
            nativeCandidate = consistent;
        } else {
            D.tileCopyUsable = true;
            // Here textureHash carries the tile copy's ID and not a content hash, so
            // tileCopyUsable must be checked before the field is interpreted.
            D.textureHash = region.tileCopyId;
            D.copyWidth = uint16_t(region.width);
            D.copyHeight = uint16_t(region.height);
            D.copySiz = region.siz;
            D.copyFmt = region.fmt;
            D.needsReinterpretation = D.tlut != 0 || region.needsReinterpretation;
            // A copy that needs reinterpretation, including any tile read through a TLUT, is kept
            // from a native sampler even when its clamps agree.
            nativeCandidate = consistent && !D.needsReinterpretation;
        }
        if (nativeCandidate) {
            // Packs the two modes into 1 to 9, S counting in threes: mirror in S with clamp in T
            // gives 1 + 3 * 1 + 2 = 6. Other tiles keep the default value.
            G.nativeSampler = 1 + 3 * samplerMode(t.cms, t.masks) + samplerMode(t.cmt, t.maskt);
        }
    }
}

// Finishes the newest pair, and does nothing if that pair was already submitted. It does not call
// flush(), so a draw still being gathered is not part of the pair when its rectangles are read
// here.
void State::submitFramebufferPair(uint32_t flushReason) {
    Workload& workload = currentWorkload();
    if (workload.fbPairCount <= workload.submittedFbPairCount) {
        return;
    }
    const uint32_t pairIndex = workload.fbPairCount - 1;
    FramebufferPair& pair = workload.fbPairs[pairIndex];
    pair.flushReason = flushReason;
    // The waiting operations and discards move to this pair and the queues are emptied, so each is
    // attached to one pair only.
    pair.startOperations.insert(pair.startOperations.end(), pendingFramebufferOperations.begin(),
                                pendingFramebufferOperations.end());
    pair.discardAddresses.insert(pair.discardAddresses.end(), pendingDiscardedFramebuffers.begin(),
                                 pendingDiscardedFramebuffers.end());
    pendingFramebufferOperations.clear();
    pendingDiscardedFramebuffers.clear();

    if (!pair.drawRect.isEmpty()) {
        const uint32_t width = pair.colorWidth;
        // Rows are counted from the top of the image down to the lower edge of the drawn area, not
        // just over its height, because the written range starts at the framebuffer's address.
        const uint32_t rows = uint32_t(std::max(pair.drawRect.bottom(true), 0));
        auto usedWidth = [&](const FixedRect& area) {
            // Once more than one row is covered, the range in memory spans full rows. A single row
            // ends at the right edge: at width 320 with the edge at 100, one row uses 100 texels
            // and two rows use 320.
            return rows > 1 ? width : std::min(uint32_t(std::max(area.right(true), 0)), width);
        };
        const uint32_t colorUsed = usedWidth(pair.drawRect);
        Framebuffer& color = framebufferManager.get(pair.colorAddress, pair.colorSiz, width, rows);
        // The flags have to be read before they are cleared on the next line, otherwise the change
        // would be lost to this pair.
        pair.colorFormatChanged = color.widthChanged || color.sizChanged || color.overlapped;
        color.clearFormatChangeFlags();
        color.addDitherPatternCounts(pair.ditherDrawCounts);

        Framebuffer* depth = nullptr;
        uint32_t depthUsed = 0;
        if (pair.depthRead || pair.depthWrite) {
            depthUsed = pair.depthRect.isEmpty() ? 0 : usedWidth(pair.depthRect);
            // The color reference is still used after this second get(), so the manager must not
            // move existing framebuffers when it returns another one.
            depth = &framebufferManager.get(pair.depthAddress, 2, width, rows);
            pair.depthFormatChanged = depth->widthChanged || depth->sizChanged || depth->overlapped;
            depth->clearFormatChangeFlags();
            if (pairIndex > 0) {
                FramebufferPair& previous = workload.fbPairs[pairIndex - 1];
                // A preceding pair that only filled rectangles in a 16-bit image at this depth
                // address was clearing the depth buffer, which is known only now that the address
                // is used for depth.
                if (previous.drawCount > 0 && previous.onlyFillRectangles && previous.colorSiz == 2 &&
                    previous.colorAddress == pair.depthAddress) {
                    previous.flags |= FramebufferPair::FlagClearedNextDepth;
                }
            }
        }
        if (pair.colorFormatChanged || pair.depthFormatChanged) {
            pair.rdramSync = true;
        }

        // Colour and depth share one timestamp, so neither write of the pair counts as newer than
        // the other.
        const uint64_t timestamp = framebufferManager.nextTimestamp();
        // Sizes are computed in 64 bits and capped before narrowing. maxBytes only grows, while
        // the CPU-written span shrinks by what was drawn and stops at zero: 1000 bytes less a
        // 600-byte write leaves 400.
        auto recordWrite = [&](Framebuffer& fb, uint32_t used, uint8_t format) {
            const uint64_t bytes64 = uint64_t(fb.imageRowBytes(used)) * fb.height;
            const uint32_t bytes = uint32_t(std::min<uint64_t>(bytes64, UINT32_MAX));
            fb.maxBytes = std::max(fb.maxBytes, bytes);
            fb.cpuWrittenBytes = fb.cpuWrittenBytes > bytes ? fb.cpuWrittenBytes - bytes : 0;
            fb.fmt = format;
            fb.lastWriteTimestamp = timestamp;
            framebufferManager.markOverlapped(fb, fb.addressStart, uint32_t(fb.addressStart + uint64_t(bytes)));
        };
        recordWrite(color, colorUsed, pair.colorFmt);
        // Depth that was only read gets no new timestamp or format and marks no overlaps.
        if (depth != nullptr && pair.depthWrite && depthUsed != 0) {
            recordWrite(*depth, depthUsed, Framebuffer::DepthFormat);
        }
    }

    // Runs for pairs with an empty draw rectangle as well, so they too count as submitted and the
    // check at the top holds for them.
    pair.displayListAddress = displayListAddress;
    pair.displayListCounter = displayListCounter;
    rdp->colorImageChanged = true;
    rdp->depthImageChanged = true;
    workload.submittedFbPairCount++;
}

}  // namespace Vidra
