// The RSP half of the display-list state: stacks, matrices with the
// projection split, viewports, lights, look-at, fog and matrix groups.

#include "gbi/interpreter/rsp.hpp"

#include <climits>
#include <cmath>
#include <cstring>

#include "gbi/interpreter/state.hpp"
#include "gbi/matrix.hpp"

namespace Vidra {

namespace {

constexpr float FixedToFloat = 1.52587890625e-05f;  // 2^-16

// Guest (big-endian) halfword at a physical address.
uint16_t guestHalf(const uint8_t* rdram, uint32_t address) {
    // RDRAM is held as 32-bit words in host order, so on a little-endian host the two halfwords of
    // a word lie swapped: guest address 0x100 is found at 0x102.
    uint16_t value;
    std::memcpy(&value, rdram + (address ^ 2), sizeof(value));
    return value;
}

int8_t guestByte(const uint8_t* rdram, uint32_t address) { return int8_t(rdram[address ^ 3]); }

// Truncated toward zero; a product of matrices can leave the s15.16 range,
// so the conversion saturates instead of overflowing.
int32_t fixedElement(float element) {
    const float scaled = element * 65536.0f;
    if (std::isnan(scaled)) {
        return 0;
    }
    // As a float, 2147483647 rounds up to 2^31, so this test catches exactly the values too large
    // for the cast, which would be undefined for them. NaN fails every such comparison and is
    // therefore handled first.
    if (scaled >= 2147483647.0f) {
        return INT32_MAX;
    }
    if (scaled <= -2147483648.0f) {
        return INT32_MIN;
    }
    return int32_t(scaled);
}

}  // namespace

// Replaces one half of an element's s15.16 form and keeps the other. For 1.5, which is 0x00018000,
// an integer half of 2 gives 0x00028000 or 2.5, and a fraction half of 0x4000 gives 0x00014000 or
// 1.25.
float writeFixedHalf(float element, uint16_t half, bool integerHalf) {
    const uint32_t fixed = uint32_t(fixedElement(element));
    const uint32_t combined = integerHalf ? ((uint32_t(half) << 16) | (fixed & 0xFFFF)) : ((fixed & 0xFFFF0000u) | half);
    return float(int32_t(combined)) * FixedToFloat;
}

RSP::RSP(State* state) : state(state) {
    for (int32_t i = 0; i < GroupStackSize; i++) {
        modelViewGroupStack[i] = MatrixGroup{};
        projectionGroupStack[i] = MatrixGroup{};
    }
    reset();
}

// Stack counts restart at 1, not 0: the current entry is read at count - 1 without a test, and the
// pops keep the bottom entry.
void RSP::reset() {
    modelViewCount = 1;
    for (int32_t i = 0; i < ModelViewStackSize; i++) {
        modelViewStack[i] = float4x4{};
        modelViewSegmentedAddress[i] = 0;
        modelViewPhysicalAddress[i] = 0;
    }
    viewProjCount = 1;
    viewStack[0] = float4x4{};
    projStack[0] = float4x4{};
    viewProjStack[0] = float4x4{};
    invViewProjStack[0] = float4x4{};
    modelViewProj = float4x4{};
    modelViewProjChanged = false;
    modelViewProjForced = false;
    projectionIndex = -1;
    viewProjIndex = worldIndex = fogIndex = lightIndex = lookAtIndex = 0;
    lightCount = 0;
    projectionChanged = false;
    invViewProjValid = false;
    viewportChanged = false;
    viewportCount = 1;
    viewportStack[0] = RSPViewport{};
    geometryModeCount = 1;
    geometryModeStack[0] = DefaultGeometryMode;
    otherModeCount = 1;
    otherModeStack[0] = OtherMode{0, DefaultOtherModeHigh};
    std::memset(vertices, 0, sizeof(vertices));
    std::memset(vertexIndices, 0, sizeof(vertexIndices));
    usedVertices.reset();
    std::memset(lights, 0, sizeof(lights));
    numLights = 0;
    fogRecord = lightRecord = lightRecordCount = lookAtRecord = 0;
    vertexColorBase = 0;
    fogChanged = true;
    lightsChanged = false;
    lookAtChanged = true;
    for (int i = 0; i < 3; i++) {
        lookAtX[i] = lookAtY[i] = 0.0f;
    }
    fogMultiplier = fogOffset = 0.0f;
    textureTile = textureLevels = textureOn = 0;
    textureScaleS = textureScaleT = 0;
    std::memset(segments, 0, sizeof(segments));
    resetExtended();
}

void RSP::resetExtended() {
    viewportOrigin = NoOrigin;
    viewportOffsetX = viewportOffsetY = 0;
    vertexTestZMode = 0;
    vertexTestZIndex = 0;
    lastViewportOrigin = NoOrigin;
    modelViewGroupCount = 1;
    modelViewGroupStack[0] = MatrixGroup{};
    projectionGroupCount = 1;
    projectionGroupStack[0] = MatrixGroup{};
    modelViewGroupChanged = projectionGroupChanged = false;
    modelViewGroupRecord = projectionGroupRecord = 0;
    forceBranch = false;
}

void RSP::setGBI(const GBITable& table) {
    // A key missing from the table gives 0. A zero mask never matches the params tested in matrix,
    // so a table without a push bit, for example, simply never pushes.
    auto constant = [&](int key) -> uint32_t {
        auto it = table.constants.find(key);
        return it == table.constants.end() ? 0 : uint32_t(it->second);
    };
    cullBoth = constant(ConstantCullBoth);
    cullFront = constant(ConstantCullFront);
    mtxProjection = constant(ConstantMtxProjection);
    mtxLoad = constant(ConstantMtxLoad);
    mtxPush = constant(ConstantMtxPush);
    shadingSmooth = constant(ConstantShadingSmooth);
    NoN = table.flags.noN != 0;
}

void RSP::setNoN(bool value) {
    if (value != NoN) {
        state->flush();
        NoN = value;
    }
}

// Bits 24 to 27 choose a segment, whose base is added to the 24-bit offset. With segment 6 at
// 0x200000, 0x06001000 becomes 0x201000. In extended RDRAM mode an address with the top bit set is
// already direct and passes unchanged.
uint32_t RSP::getSegmentAddress(uint32_t address) const {
    if (state->extendedRDRAM && (address & 0x80000000u)) {
        return address;
    }
    return (address & 0xFFFFFF) + segments[(address >> 24) & 0xF];
}

// Gives an offset into the rdram array, which the readers still check with rdramRange. Normal
// addresses are cut to 24 bits and down to a multiple of 8, so 0x0020100C gives 0x00201008;
// extended ones just lose the top bit.
uint32_t RSP::getRDRAMAddress(uint32_t address) const {
    const uint32_t translated = getSegmentAddress(address);
    if (state->extendedRDRAM && (translated & 0x80000000u)) {
        return translated & 0x7FFFFFFF;
    }
    return translated & 0xFFFFF8;
}

void RSP::setSegment(uint32_t index, uint32_t address) { segments[index & 0xF] = address; }

// Each element is split in memory: the integer halves come first and the fraction halves follow at
// MatrixFractionOffset. An integer half of 0xFFFF with fraction 0x8000 joins to 0xFFFF8000, which
// is -0.5. If the range check fails, m is left untouched.
bool RSP::readMatrix(uint32_t physicalAddress, float4x4& m) const {
    if (!state->rdramRange(physicalAddress, MatrixBytes)) {
        return false;
    }
    const uint8_t* rdram = state->rdram;
    for (uint32_t r = 0; r < 4; r++) {
        for (uint32_t c = 0; c < 4; c++) {
            const uint32_t offset = (r * 4 + c) * 2;
            const uint16_t integer = guestHalf(rdram, physicalAddress + offset);
            const uint16_t fraction = guestHalf(rdram, physicalAddress + MatrixFractionOffset + offset);
            m.m[r][c] = float(int32_t((uint32_t(integer) << 16) | fraction)) * FixedToFloat;
        }
    }
    return true;
}

// Loads or multiplies the matrix at address into the projection or model-view stack. New matrices
// are multiplied on the left, so they act on a vertex before what the stack already holds. An
// unreadable address leaves all state alone.
void RSP::matrix(uint32_t address, uint8_t params) {
    const uint32_t physical = getRDRAMAddress(address);
    float4x4 M;
    if (!readMatrix(physical, M)) {
        return;
    }
    if (params & mtxProjection) {
        const int32_t i = viewProjCount - 1;
        if (params & mtxLoad) {
            viewProjStack[i] = M;
            // The combined matrix is kept exactly as loaded, with its view and projection parts
            // beside it. A matrix that needs no split counts wholly as projection, with an
            // identity view.
            if (needsProjectionSplit(M)) {
                decomposeProjection(M, viewStack[i], projStack[i]);
            } else {
                projStack[i] = M;
                viewStack[i] = float4x4::identity();
            }
        } else {
            viewProjStack[i] = multiply(M, viewProjStack[i]);
            // An affine factor goes into the view; since it multiplies from the left, a view times
            // projection that matched the combined matrix still does. An identity would change
            // nothing either way.
            if (isAffine(M) && !isIdentity(M)) {
                viewStack[i] = multiply(M, viewStack[i]);
            } else {
                projStack[i] = multiply(M, projStack[i]);
            }
        }
        viewProjSegmentedAddress[i] = address;
        viewProjPhysicalAddress[i] = physical;
        projectionChanged = true;
        invViewProjValid = false;
    } else {
        // The push copies the top before the load or multiply changes it. On a full stack the push
        // is dropped but the matrix is still applied, so it replaces or modifies the top entry.
        if ((params & mtxPush) && modelViewCount < ModelViewStackSize) {
            modelViewStack[modelViewCount] = modelViewStack[modelViewCount - 1];
            modelViewCount++;
        }
        const int32_t top = modelViewCount - 1;
        modelViewStack[top] = (params & mtxLoad) ? M : multiply(M, modelViewStack[top]);
        modelViewSegmentedAddress[top] = address;
        modelViewPhysicalAddress[top] = physical;
    }
    modelViewProjChanged = true;
}

// Stops at the bottom entry, so a count of 5 on a stack of 3 removes 2. The product is marked
// stale only if something was removed.
void RSP::popMatrix(uint32_t count) {
    for (uint32_t i = 0; i < count && modelViewCount > 1; i++) {
        modelViewCount--;
        modelViewProjChanged = true;
    }
}

// No change flags are set, because the new top equals the old one; popping sets them, since a
// different matrix may come into force.
void RSP::pushProjectionMatrix() {
    if (viewProjCount >= ProjectionStackSize) {
        return;
    }
    const int32_t i = viewProjCount - 1;
    viewStack[i + 1] = viewStack[i];
    projStack[i + 1] = projStack[i];
    viewProjStack[i + 1] = viewProjStack[i];
    invViewProjStack[i + 1] = invViewProjStack[i];
    viewProjSegmentedAddress[i + 1] = viewProjSegmentedAddress[i];
    viewProjPhysicalAddress[i + 1] = viewProjPhysicalAddress[i];
    viewProjCount++;
}

void RSP::popProjectionMatrix() {
    if (viewProjCount > 1) {
        viewProjCount--;
        modelViewProjChanged = true;
        projectionChanged = true;
        invViewProjValid = false;
    }
}

// The 16-bit wrap folds negative offsets into range: 0xFF80 becomes 0 and addresses the model-view
// matrix, 0xFFC0 becomes 0x40 for the view-projection matrix, and 0 becomes 0x80 for the combined
// one. Anything above 0xBF lies outside these three 64-byte ranges and is ignored.
void RSP::insertMatrix(uint32_t offset, uint32_t value) {
    const uint16_t c = uint16_t(offset + 0x80);
    if (c > 0xBF) {
        return;
    }
    float4x4* target;
    uint32_t d;
    if (c >= 0x80) {
        target = &modelViewProj;
        modelViewProjForced = true;
        d = c - 0x80;
    } else if (c >= 0x40) {
        target = &viewProjStack[viewProjCount - 1];
        projectionChanged = true;
        invViewProjValid = false;
        d = c - 0x40;
    } else {
        target = &modelViewStack[modelViewCount - 1];
        d = c;
    }
    // The first 32 bytes of a matrix are integer halves, the rest fractions, with 8 bytes to a
    // row. Offset 0x24 thus gives d = 36, a fraction; less 32 it is 4, which is row 0, column 2,
    // and the word fills columns 2 and 3.
    const bool integerHalf = d < 32;
    if (!integerHalf) {
        d -= 32;
    }
    const uint32_t row = d >> 3;
    const uint32_t column = (d >> 1) & 3;
    float& first = target->m[row][column];
    first = writeFixedHalf(first, uint16_t(value >> 16), integerHalf);
    // Column 3 is the last of a row: the pair stays inside the 4x4 matrix.
    if (column + 1 < 4) {
        float& second = target->m[row][column + 1];
        second = writeFixedHalf(second, uint16_t(value & 0xFFFF), integerHalf);
    }
}

// Replaces the combined product until it is next computed. Clearing modelViewProjChanged cancels a
// pending recomputation that would overwrite the forced matrix.
void RSP::forceMatrix(uint32_t address) {
    float4x4 M;
    if (!readMatrix(getRDRAMAddress(address), M)) {
        return;
    }
    modelViewProj = M;
    modelViewProjChanged = false;
    modelViewProjForced = true;
}

void RSP::computeModelViewProjection() {
    modelViewProj = multiply(modelViewStack[modelViewCount - 1], viewProjStack[viewProjCount - 1]);
    modelViewProjChanged = false;
    modelViewProjForced = false;
}

void RSP::setModelViewProjectionChanged(bool value) { modelViewProjChanged = value; }

void RSP::setGeometryMode(uint32_t bits) {
    geometryModeStack[geometryModeCount - 1] |= bits;
    state->markAttribute(DrawAttribute::GeometryMode);
}

void RSP::clearGeometryMode(uint32_t bits) {
    geometryModeStack[geometryModeCount - 1] &= ~bits;
    state->markAttribute(DrawAttribute::GeometryMode);
}

// The mask is applied before the new bits, so a bit in orBits ends up set even if andMask drops
// it: 0x5 with mask 0x4 and bits 0x2 gives 0x6.
void RSP::modifyGeometryMode(uint32_t andMask, uint32_t orBits) {
    uint32_t& top = geometryModeStack[geometryModeCount - 1];
    top = (top & andMask) | orBits;
    state->markAttribute(DrawAttribute::GeometryMode);
}

void RSP::pushGeometryMode() {
    if (geometryModeCount < ModeStackSize) {
        geometryModeStack[geometryModeCount] = geometryModeStack[geometryModeCount - 1];
        geometryModeCount++;
    }
}

void RSP::popGeometryMode() {
    if (geometryModeCount > 1) {
        geometryModeCount--;
        state->markAttribute(DrawAttribute::GeometryMode);
    }
}

// OtherMode is built as low then high, while the RDP call takes high then low.
void RSP::sendOtherMode() {
    const OtherMode& top = otherModeTop();
    state->rdp->setOtherMode(top.high, top.low);
}

void RSP::setOtherMode(uint32_t high, uint32_t low) {
    otherModeStack[otherModeCount - 1] = OtherMode{low, high};
    sendOtherMode();
}

namespace {
// The data must already be shifted into place and limited to the field, as it is merged without
// masking. Clearing 2 bits at shift 4 in 0xFF leaves 0xCF, and data 0x10 makes it 0xDF.
uint32_t replaceBits(uint32_t word, uint32_t length, uint32_t shift, uint32_t data) {
    const uint32_t field = length >= 32 ? 0xFFFFFFFFu : ((1u << length) - 1u);
    const uint32_t mask = shift >= 32 ? 0 : (field << shift);
    return (word & ~mask) | data;
}
}  // namespace

void RSP::setOtherModeL(uint32_t length, uint32_t shift, uint32_t data) {
    OtherMode& top = otherModeStack[otherModeCount - 1];
    top.low = replaceBits(top.low, length, shift, data);
    sendOtherMode();
}

void RSP::setOtherModeH(uint32_t length, uint32_t shift, uint32_t data) {
    OtherMode& top = otherModeStack[otherModeCount - 1];
    top.high = replaceBits(top.high, length, shift, data);
    sendOtherMode();
}

void RSP::pushOtherMode() {
    if (otherModeCount < ModeStackSize) {
        otherModeStack[otherModeCount] = otherModeStack[otherModeCount - 1];
        otherModeCount++;
    }
}

void RSP::popOtherMode() {
    if (otherModeCount > 1) {
        otherModeCount--;
        sendOtherMode();
    }
}

void RSP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    state->rdp->setColorImage(fmt, siz, width, getSegmentAddress(address));
}

void RSP::setDepthImage(uint32_t address) { state->rdp->setDepthImage(getSegmentAddress(address)); }

void RSP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    state->rdp->setTextureImage(fmt, siz, width, getSegmentAddress(address));
}

void RSP::setViewport(uint32_t address) {
    setViewportAlign(address, viewportOrigin, viewportOffsetX, viewportOffsetY);
}

// The x and y values are in quarter pixels, so a raw 640 means 160. Origin and offsets are applied
// to the raw value before the division, so an offset of 8 moves the viewport by 2 pixels.
void RSP::setViewportAlign(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY) {
    const uint32_t physical = getRDRAMAddress(address);
    if (!state->rdramRange(physical, ViewportBytes)) {
        return;
    }
    const uint8_t* rdram = state->rdram;
    auto s16 = [&](uint32_t offset) { return int32_t(int16_t(guestHalf(rdram, physical + offset))); };
    RSPViewport& viewport = viewportStack[viewportCount - 1];
    viewport.scale = {float(s16(0)) / 4.0f, float(s16(2)) / 4.0f, float(s16(4)) / 1024.0f};
    const int32_t x = state->rdp->applyOrigin(s16(ViewportTranslateOffset), origin);
    viewport.translate = {float(offsetX + x) / 4.0f, float(offsetY + s16(ViewportTranslateOffset + 2)) / 4.0f,
                          float(s16(ViewportTranslateOffset + 4)) / 1024.0f};
    lastViewportOrigin = origin;
    viewportChanged = true;
}

// Only stores the alignment; the viewport in force changes when setViewport next runs.
void RSP::setViewportAlignment(uint16_t origin, int16_t offsetX, int16_t offsetY) {
    viewportOrigin = origin;
    viewportOffsetX = offsetX;
    viewportOffsetY = offsetY;
}

void RSP::pushViewport() {
    if (viewportCount < ViewportStackSize) {
        viewportStack[viewportCount] = viewportStack[viewportCount - 1];
        viewportCount++;
    }
}

void RSP::popViewport() {
    if (viewportCount > 1) {
        viewportCount--;
        viewportChanged = true;
    }
}

// The bytes are copied in their host word layout, without reordering, so code reading single bytes
// from lights must account for the swapped order.
void RSP::setLight(uint8_t index, uint32_t address) {
    if (index > MaxLightIndex) {
        return;
    }
    const uint32_t physical = getRDRAMAddress(address);
    if (!state->rdramRange(physical, LightBytes)) {
        return;
    }
    std::memcpy(lights[index], state->rdram + physical, LightBytes);
    lightsChanged = true;
}

void RSP::setLightColor(uint8_t index, uint32_t color) {
    if (index > MaxLightIndex) {
        return;
    }
    // Words lie in host order, so the colour word is stored as it stands.
    std::memcpy(lights[index], &color, 4);
    std::memcpy(lights[index] + 4, &color, 4);
    lightsChanged = true;
}

void RSP::setLightCount(uint8_t count) {
    numLights = count > MaxLightIndex ? int32_t(MaxLightIndex) : count;
    lightsChanged = true;
}

void RSP::setLookAt(uint8_t which, uint32_t address) {
    const uint32_t physical = getRDRAMAddress(address);
    if (!state->rdramRange(physical, LightBytes)) {
        return;
    }
    const float x = guestByte(state->rdram, physical + LookAtDirectionOffset);
    const float y = guestByte(state->rdram, physical + LookAtDirectionOffset + 1);
    const float z = guestByte(state->rdram, physical + LookAtDirectionOffset + 2);
    float* target = which == 1 ? lookAtY : lookAtX;
    // A zero direction has no length to divide by and is stored as zero. Others become unit
    // vectors: (0, 3, 4) has length 5 and gives (0, 0.6, 0.8).
    if (x == 0.0f && y == 0.0f && z == 0.0f) {
        target[0] = target[1] = target[2] = 0.0f;
    } else {
        const float length = std::sqrt(x * x + y * y + z * z);
        target[0] = x / length;
        target[1] = y / length;
        target[2] = z / length;
    }
    lookAtChanged = true;
}

void RSP::setLookAtVectors(const float3& x, const float3& y) {
    lookAtX[0] = x.x;
    lookAtX[1] = x.y;
    lookAtX[2] = x.z;
    lookAtY[0] = y.x;
    lookAtY[1] = y.y;
    lookAtY[2] = y.z;
    lookAtChanged = true;
}

void RSP::setFog(int16_t multiplier, int16_t offset) {
    fogMultiplier = float(multiplier);
    fogOffset = float(offset);
    fogChanged = true;
}

void RSP::setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT) {
    textureTile = tile;
    // Stored as a count, while level counts from 0, so level 0 gives 1.
    textureLevels = uint8_t(level + 1);
    textureOn = on;
    textureScaleS = scaleS;
    textureScaleT = scaleT;
}

void RSP::setVertexColorBase(uint32_t address) { vertexColorBase = getRDRAMAddress(address); }

void RSP::setObjRenderMode(uint32_t mode) {
    objRenderMode = mode;
    state->markAttribute(DrawAttribute::ObjRenderMode);
}

// Serves two cases. Without edit it sets the top group of a stack for matrices to come. With edit,
// id is a matrix address, and the groups of transforms already recorded from that address in the
// current workload are changed.
void RSP::setMatrixGroup(uint32_t id, bool push, bool projection, uint8_t enabled, uint8_t translationMode,
                         uint8_t rotationMode, uint8_t scaleMode, uint8_t skewMode, uint8_t perspectiveMode,
                         uint8_t vertexMode, uint8_t tileMode, uint8_t orderMode, uint8_t editable, bool edit) {
    auto writeModes = [&](MatrixGroup& group) {
        group.enabled = enabled;
        group.translationMode = translationMode;
        group.rotationMode = rotationMode;
        group.scaleMode = scaleMode;
        group.skewMode = skewMode;
        group.perspectiveMode = perspectiveMode;
        group.vertexMode = vertexMode;
        group.tileMode = tileMode;
        group.orderMode = orderMode;
        group.editable = editable;
    };
    if (!edit) {
        MatrixGroup* stack = projection ? projectionGroupStack : modelViewGroupStack;
        int32_t& count = projection ? projectionGroupCount : modelViewGroupCount;
        // A pushed entry is not copied from the one below, since its id and modes are written
        // next. When the stack is full, the current top is overwritten instead.
        if (push && count < GroupStackSize) {
            count++;
        }
        MatrixGroup& top = stack[count - 1];
        top.id = id;
        writeModes(top);
        (projection ? projectionGroupChanged : modelViewGroupChanged) = true;
        return;
    }

    Workload& workload = state->currentWorkload();
    DrawData& data = workload.drawData;
    const uint32_t physical = getRDRAMAddress(id);
    // One address can have produced several transforms in a workload, so every match is visited.
    auto range = workload.addressTransforms.equal_range(physical);
    for (auto it = range.first; it != range.second; ++it) {
        const uint32_t k = it->second;
        uint32_t groupIndex;
        if (projection && k < data.viewProjTransformGroups.size()) {
            groupIndex = data.viewProjTransformGroups[k];
        } else if (k < data.worldTransformGroups.size()) {
            groupIndex = data.worldTransformGroups[k];
        } else {
            continue;
        }
        if (groupIndex >= data.transformGroups.size()) {
            continue;
        }
        MatrixGroup& group = data.transformGroups[groupIndex];
        // The editable field is itself among the modes written, so an edit that passes another
        // value than 1 closes the group to later edits.
        if (group.editable == 1) {
            writeModes(group);
        }
    }
}

// The bottom group stays, and the changed flag is raised only when an entry was removed.
void RSP::popMatrixGroup(uint8_t count, bool projection) {
    int32_t& groupCount = projection ? projectionGroupCount : modelViewGroupCount;
    for (uint32_t i = 0; i < count && groupCount > 1; i++) {
        groupCount--;
        (projection ? projectionGroupChanged : modelViewGroupChanged) = true;
    }
}

void RSP::setForceBranch(bool value) { forceBranch = value; }

}  // namespace Vidra
