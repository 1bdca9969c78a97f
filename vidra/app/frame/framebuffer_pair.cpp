// Framebuffer pairs: the runs of draws into one colour/depth image pair.

#include "app/frame/workload.hpp"

#include <algorithm>

namespace Vidra {

namespace {

// Other-mode bits the pair reads.
constexpr uint32_t OtherModeLDepthCompare = 0x10;
constexpr uint32_t OtherModeLDepthUpdate = 0x20;
constexpr uint32_t OtherModeLForceBlend = 0x4000;
// Two bits hold the cycle type. The value 0x200000 has no name here and matches none of the three
// types below, so the checks in this file treat it as neither a fill nor a blending draw.
constexpr uint32_t OtherModeHCycleTypeMask = 0x300000;
constexpr uint32_t OtherModeHOneCycle = 0x000000;
constexpr uint32_t OtherModeHTwoCycle = 0x100000;
constexpr uint32_t OtherModeHFill = 0x300000;
constexpr uint32_t OtherModeHDitherShift = 6;
// Blender mux of each cycle: A = 0, M = blend colour, B = memory alpha.
constexpr uint32_t FirstCycleMuxMask = 0x0CCC0000;
constexpr uint32_t FirstCycleBlendColorMux = 0x0C840000;
// The second cycle's fields sit two bits below the first's: 0x0CCC0000 >> 2 is 0x03330000 and
// 0x0C840000 >> 2 is 0x03210000. Both masks leave out the cycle's topmost field, so that input may
// have any value.
constexpr uint32_t SecondCycleMuxMask = 0x03330000;
constexpr uint32_t SecondCycleBlendColorMux = 0x03210000;

}  // namespace

// Makes the pair reusable without giving up memory. The projections vector is left alone and only
// projectionCount drops to zero, so old entries stay in storage until addProjection resets and
// reuses them.
void FramebufferPair::reset() {
    colorIsDepth = false;
    colorFormatChanged = false;
    depthFormatChanged = false;
    flags = 0;
    displayListAddress = 0;
    displayListCounter = 0;
    projectionCount = 0;
    drawCount = 0;
    depthRead = false;
    depthWrite = false;
    rdramSync = false;
    // Starts true because addDrawCall can only clear it. A pair without draws therefore still
    // reads true, and drawCount tells the two cases apart.
    onlyFillRectangles = true;
    std::fill(std::begin(ditherDrawCounts), std::end(ditherDrawCounts), 0u);
    scissorRect.reset();
    drawRect.reset();
    depthRect.reset();
    discardAddresses.clear();
    startOperations.clear();
    endOperations.clear();
    flushReason = NoReason;
}

// Returns the index of the new last projection, which then receives the draws given to
// addDrawCall. Growing the vector can move its elements, so references to projections must not be
// kept across this call.
uint32_t FramebufferPair::addProjection(uint32_t transformsIndex, ProjectionType type) {
    projectionCount += 1;
    // Reserving twice the need keeps reallocations rare: a fifth projection with room for four
    // reserves ten.
    if (projections.capacity() < projectionCount) {
        projections.reserve(2 * size_t(projectionCount));
    }
    // The vector only grows, so its size is the largest count reached so far and projectionCount
    // is the number in use. Entries at or past projectionCount are leftovers and must not be read.
    if (projections.size() < projectionCount) {
        projections.resize(projectionCount);
    }
    Projection& projection = projections[projectionCount - 1];
    projection.reset();
    projection.transformsIndex = transformsIndex;
    projection.type = type;
    return projectionCount - 1;
}

// Compares with the last projection alone, so after A and then B a second A does not match,
// although A is recorded further back.
bool FramebufferPair::lastProjectionMatches(uint32_t transformsIndex, ProjectionType type) const {
    if (projectionCount == 0) {
        return false;
    }
    const Projection& last = projections[projectionCount - 1];
    return last.type == type && last.transformsIndex == transformsIndex;
}

// Needs at least one addProjection since the last reset, because the draw goes to the last
// projection and a count of zero would make the index wrap around.
void FramebufferPair::addDrawCall(const DrawCall& draw) {
    Projection& projection = projections[projectionCount - 1];
    projection.addDrawCall(draw);
    depthRead = depthRead || (draw.otherModeL & OtherModeLDepthCompare) != 0;
    depthWrite = depthWrite || (draw.otherModeL & OtherModeLDepthUpdate) != 0;
    // A single draw that is not a rectangle in fill mode clears this until the next reset.
    onlyFillRectangles = onlyFillRectangles && projection.type == ProjectionType::Rectangle &&
                         (draw.otherModeH & OtherModeHCycleTypeMask) == OtherModeHFill;
    drawCount += 1;
    // Bits 6 and 7 choose one of four counters; a mode with only 0x80 set counts in
    // ditherDrawCounts[2].
    ditherDrawCounts[(draw.otherModeH >> OtherModeHDitherShift) & 3] += 1;
}

// Framebuffer operations alone keep a pair from being empty, even when it has no draws.
bool FramebufferPair::isEmpty() const { return drawCount == 0 && startOperations.empty() && endOperations.empty(); }

// False only for a pair whose single draw is a rectangle with an active blender cycle set to the
// blend colour mux. More draws, or none, give true at once.
bool FramebufferPair::isNotBlendColorRectangle() const {
    if (drawCount != 1 || projectionCount == 0) {
        return true;
    }
    // The one draw need not be in the first projection, so those without draws are passed over
    // until it turns up.
    for (uint32_t i = 0; i < projectionCount; i++) {
        const Projection& projection = projections[i];
        if (projection.drawCount < 1 || projection.type != ProjectionType::Rectangle) {
            continue;
        }
        const DrawCall& draw = projection.drawCalls[0];
        const uint32_t cycleType = draw.otherModeH & OtherModeHCycleTypeMask;
        const int32_t cycles = cycleType == OtherModeHOneCycle ? 1 : (cycleType == OtherModeHTwoCycle ? 2 : 0);
        // Without force blend the last cycle does not count as active. One-cycle mode then gives 0
        // and the draw is passed over; two-cycle mode gives 1, so only the first cycle's mux is
        // tested.
        const int32_t active = (draw.otherModeL & OtherModeLForceBlend) != 0 ? cycles : std::max(cycles - 1, 0);
        if (active == 0) {
            continue;
        }
        if ((draw.otherModeL & FirstCycleMuxMask) == FirstCycleBlendColorMux) {
            return false;
        }
        if (active == 2 && (draw.otherModeL & SecondCycleMuxMask) == SecondCycleBlendColorMux) {
            return false;
        }
    }
    return true;
}

const char* FramebufferPair::flushReasonText(uint32_t reason) {
    switch (reason) {
    case SamplesColor:
        return "The next framebuffer pair samples from this color image.";
    case SamplesDepth:
        return "The next framebuffer pair samples from this depth image.";
    case ColorImageChanged:
        return "The color image was changed.";
    case DepthImageChanged:
        return "The depth image was changed.";
    case ProcessedAllDisplayLists:
        return "All display lists were processed.";
    default:
        return "No valid reason provided.";
    }
}

}  // namespace Vidra
