// The vertex half of the RSP: vertex loads recorded into the workload's draw
// data with their transforms, lights, fog, look-at and viewports, triangles
// with their cull order and screen rectangles, vertex modifications, depth
// branches and vertex depth tests.

#include <climits>
#include <cmath>
#include <cstring>

#include "app/core/configuration.hpp"
#include "gbi/interpreter/interpreter.hpp"
#include "gbi/interpreter/state.hpp"
#include "gbi/matrix.hpp"

namespace Vidra {

namespace {

// Keeps a 24-bit address and clears its low two bits, so records start on a word and the swapped
// byte and half offsets stay inside it.
constexpr uint32_t IndexedColorAddressMask = 0xFFFFFC;
constexpr uint32_t OtherModeLDepthUpdate = 0x20;
constexpr uint16_t ModifyColor = 0x10;
constexpr uint16_t ModifyTexcoord = 0x14;
constexpr uint16_t ModifyScreenXY = 0x18;
constexpr uint16_t ModifyScreenZ = 0x1C;
// Light record layout (guest offsets).
constexpr uint32_t LightColorOffset = 0;
// Shares the word of the first colour. With point lighting on, a nonzero value here makes the
// record a point light instead of a directional one.
constexpr uint32_t LightKcOffset = 3;
constexpr uint32_t LightColorCopyOffset = 4;
constexpr uint32_t LightKlOffset = 7;
constexpr uint32_t LightDirectionOffset = 8;
constexpr uint32_t LightKqOffset = 14;
// Previous position of a 24-byte vertex.
constexpr uint32_t PreviousPositionOffset = 16;

// RDRAM words are held in host order, so the bytes of each word are reversed: guest byte 12 is
// read from raw[15], and byte 13 from raw[14].
uint8_t rawByte(const uint8_t* raw, uint32_t offset) { return raw[offset ^ 3]; }

// The offset must be even. Swapping the two halves of a word is enough, because the bytes inside a
// half are already in host order: guest half 8 is read from raw + 10.
int16_t rawHalf(const uint8_t* raw, uint32_t offset) {
    int16_t value;
    std::memcpy(&value, raw + (offset ^ 2), sizeof(value));
    return value;
}

void writeRawHalf(uint8_t* raw, uint32_t offset, int16_t value) { std::memcpy(raw + (offset ^ 2), &value, 2); }

// Treats the point as a row vector with w = 1, so row 3 of the matrix is the translation.
float4 transformPoint(float x, float y, float z, const float4x4& m) {
    float4 r;
    r.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
    r.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
    r.z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
    r.w = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
    return r;
}

// Quarter-pixel coordinate of a screen position. A clip w of 0 gives inf or
// NaN positions: the conversion saturates, and NaN is reported so the
// rectangle is not merged.
int32_t quarterPixels(float v, bool& nan) {
    if (std::isnan(v)) {
        nan = true;
        return 0;
    }
    const float scaled = v * 4.0f;
    // This is the largest float below 2^31. Converting anything from 2^31 up to int32_t is
    // undefined, so the value saturates before the cast.
    if (scaled >= 2147483520.0f) {
        return INT32_MAX;
    }
    if (scaled <= -2147483648.0f) {
        return INT32_MIN;
    }
    return int32_t(scaled);
}

// Rounds up to a whole pixel before scaling, unlike quarterPixels: 10.3 becomes 11 and then 44,
// where quarterPixels gives 41. Right and bottom edges use this so a partly covered pixel stays
// inside the rectangle.
int32_t ceilQuarterPixels(float v, bool& nan) {
    if (std::isnan(v)) {
        nan = true;
        return 0;
    }
    const float c = std::ceil(v);
    // The limit is 2^29, since multiplying by 4 afterwards would overflow int32_t from there on.
    if (c >= 536870912.0f) {
        return INT32_MAX;
    }
    if (c <= -536870912.0f) {
        return INT32_MIN;
    }
    return int32_t(c) * 4;
}

// Appends n elements of the vector to its own end. Elements are found by index on each pass, so
// growth that moves the storage does no harm; at + n must not exceed the size on entry.
template <typename T>
void appendCopy(std::vector<T>& v, size_t at, size_t n) {
    for (size_t i = 0; i < n; i++) {
        v.push_back(v[at + i]);
    }
}

}  // namespace

ProjectionType RSP::currentProjectionType() const {
    // A zero in m[3][3] means w has no constant part and depends on the position, as in a
    // perspective divide. The y scale test keeps an all-zero matrix from counting as perspective.
    const float4x4& p = projStack[viewProjCount - 1];
    return (p.m[3][3] == 0.0f && std::fabs(p.m[1][1]) > 1e-6f) ? ProjectionType::Perspective
                                                                : ProjectionType::Orthographic;
}

void RSP::setVertex(uint32_t address, uint8_t count, uint32_t start) {
    // The first test also keeps start + count from wrapping: a start of 0xFFFFFFFF with a count of
    // 2 would otherwise add up to 1 and pass. Start 250 with count 6 ends at 256 and fits; count 7
    // does not.
    if (start > 255 || start + count > 256) {
        return;
    }
    const uint32_t physical = getRDRAMAddress(address);
    if (!state->rdramRange(physical, uint64_t(count) * VertexBytes)) {
        return;
    }
    // The copy keeps RDRAM's word order, which rawByte and rawHalf expect, and may run over
    // several slots because they are contiguous.
    std::memcpy(vertices[start], state->rdram + physical, size_t(count) * VertexBytes);
    addVertices(start, start + count);
}

void RSP::setVertexIndexedColor(uint32_t address, uint8_t count, uint32_t start) {
    if (start > 255 || start + count > 256) {
        return;
    }
    uint32_t physical = getSegmentAddress(address);
    // With extended RDRAM, an address with the top bit set keeps its low 31 bits; any other is cut
    // to 24 bits. Both are aligned to four bytes.
    physical = (state->extendedRDRAM && (physical & 0x80000000u)) ? (physical & 0x7FFFFFFC)
                                                                  : (physical & IndexedColorAddressMask);
    if (!state->rdramRange(physical, uint64_t(count) * IndexedColorVertexBytes)) {
        return;
    }
    const uint8_t* rdram = state->rdram;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t record = physical + i * IndexedColorVertexBytes;
        // Expands a 12-byte record into the 16-byte slot layout. Bytes 6 and 7 of the slot are not
        // written and keep older contents, which recordVertices does not read.
        uint8_t* slot = vertices[start + i];
        auto half = [&](uint32_t offset) {
            int16_t value;
            std::memcpy(&value, rdram + ((record + offset) ^ 2), 2);
            return value;
        };
        writeRawHalf(slot, 0, half(0));
        writeRawHalf(slot, 2, half(2));
        writeRawHalf(slot, 4, half(4));
        writeRawHalf(slot, 8, half(8));
        writeRawHalf(slot, 10, half(10));
        // Byte 7 of the record is a byte offset from the colour base, so a colour starts at most
        // 255 bytes past it.
        const uint32_t colorAddress = vertexColorBase + rdram[(record + 7) ^ 3];
        // A colour outside RDRAM leaves the slot's colour as it was.
        if (state->rdramRange(colorAddress, 4)) {
            for (uint32_t k = 0; k < 4; k++) {
                slot[(VertexColorOffset + k) ^ 3] = rdram[(colorAddress + k) ^ 3];
            }
        }
    }
    addVertices(start, start + count);
}

void RSP::setVertexWithVelocity(uint32_t address, uint8_t count, uint32_t start) {
    if (start > 255 || start + count > 256) {
        return;
    }
    const uint32_t physical = getRDRAMAddress(address);
    if (!state->rdramRange(physical, uint64_t(count) * VelocityVertexBytes)) {
        return;
    }
    // Velocities go in before the vertices themselves. That keeps the arrays parallel only because
    // the checks above guarantee that exactly count vertices will be recorded.
    std::vector<int16_t>& vel = state->currentWorkload().drawData.vertexVelocities;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* record = state->rdram + physical + i * VelocityVertexBytes;
        for (uint32_t k = 0; k < 3; k++) {
            // Movement since the previous position: x = 100 with a previous x of 90 gives 10. The
            // cast wraps differences that do not fit 16 bits.
            vel.push_back(int16_t(rawHalf(record, 2 * k) - rawHalf(record, PreviousPositionOffset + 2 * k)));
        }
        std::memcpy(vertices[start + i], record, VertexBytes);
    }
    addVerticesWithVelocity(start, start + count);
}

void RSP::addVertices(uint32_t begin, uint32_t end) { recordVertices(begin, end, false); }

void RSP::addVerticesWithVelocity(uint32_t begin, uint32_t end) { recordVertices(begin, end, true); }

// Brings the workload's records up to date in dependency order, then appends one entry per vertex
// to each parallel array. Matrix groups come before the transforms that name them, and all indices
// are settled before the vertex loop copies them.
void RSP::recordVertices(uint32_t begin, uint32_t end, bool velocity) {
    end = std::min<uint32_t>(end, 256);
    if (begin >= end) {
        return;
    }
    Workload& workload = state->currentWorkload();
    DrawData& data = workload.drawData;

    // Must run before the world transform is appended, because that entry stores
    // modelViewGroupRecord.
    if (modelViewGroupChanged) {
        modelViewGroupRecord = uint32_t(data.transformGroups.size());
        data.transformGroups.push_back(modelViewGroupStack[modelViewGroupCount - 1]);
        modelViewGroupChanged = false;
    }

    const int32_t top = modelViewCount - 1;
    bool worldAppended = false;
    if (modelViewProjChanged) {
        // The model-view matrix is the left factor because points are row vectors: they pass
        // through it first and through the view-projection second.
        modelViewProj = multiply(modelViewStack[top], viewProjStack[viewProjCount - 1]);
        modelViewProjChanged = false;
        modelViewProjForced = false;
        worldIndex = uint16_t(data.worldTransforms.size());
        data.worldTransforms.push_back(modelViewStack[top]);
        worldAppended = true;
    } else if (modelViewProjForced) {
        // Only the final product is known here, so the world matrix is recovered as modelViewProj
        // times the inverse view-projection. Multiplying it by the view-projection again gives
        // back the forced matrix.
        modelViewProjForced = false;
        const int32_t p = viewProjCount - 1;
        if (!invViewProjValid) {
            // A view-projection with no inverse leaves a default float4x4 in its place. The result
            // still counts as valid, so the inversion is not retried on later loads.
            if (!invert(viewProjStack[p], invViewProjStack[p])) {
                invViewProjStack[p] = float4x4{};
            }
            invViewProjValid = true;
        }
        worldIndex = uint16_t(data.worldTransforms.size());
        data.worldTransforms.push_back(multiply(modelViewProj, invViewProjStack[p]));
        worldAppended = true;
    }
    if (worldAppended) {
        // The size is read before the push below, so it is the index of the entry about to be
        // added. The four arrays that follow gain one entry per world transform and must stay in
        // step with worldTransforms.
        workload.addressTransforms.emplace(modelViewPhysicalAddress[top], uint32_t(data.worldTransformGroups.size()));
        data.worldTransformGroups.push_back(modelViewGroupRecord);
        data.worldSegmentedAddresses.push_back(modelViewSegmentedAddress[top]);
        data.worldPhysicalAddresses.push_back(modelViewPhysicalAddress[top]);
        // worldIndices has one entry per vertex, so its size is the index of the first vertex that
        // will use this transform.
        data.worldFirstVertices.push_back(uint32_t(data.worldIndices.size()));
    }

    if (projectionIndex < 0 || projectionChanged || viewportChanged) {
        // The flush comes before viewProjIndex and projectionIndex move on, so it still sees the
        // projection of the earlier triangles.
        state->flush();
        addCurrentProjection(currentProjectionType());
    }

    const uint32_t geometry = geometryModeTop();
    if (geometry & GeometryLighting) {
        // Light changes made while lighting is off stay flagged and are recorded by the first load
        // that has it on.
        if (lightsChanged) {
            const GBITable* table =
                state->context.interpreter != nullptr ? state->context.interpreter->activeTable : nullptr;
            const bool pointLighting =
                table != nullptr && table->pointLighting != 0 && (geometry & GeometryPointLighting) != 0;
            const int32_t count = std::min<int32_t>(numLights, int32_t(MaxLightIndex));
            lightRecord = int32_t(data.lights.size());
            // One record more than numLights is stored: with numLights = 2, entries 0 to 2 are
            // written and the count is 3.
            lightRecordCount = count + 1;
            for (int32_t i = 0; i <= count; i++) {
                const uint8_t* raw = lights[i];
                RSPLight light;
                light.col = {rawByte(raw, LightColorOffset) / 255.0f, rawByte(raw, LightColorOffset + 1) / 255.0f,
                             rawByte(raw, LightColorOffset + 2) / 255.0f};
                light.colc = {rawByte(raw, LightColorCopyOffset) / 255.0f,
                              rawByte(raw, LightColorCopyOffset + 1) / 255.0f,
                              rawByte(raw, LightColorCopyOffset + 2) / 255.0f};
                // A point light holds a 16-bit position at bytes 8 to 13, while a directional
                // light holds a signed byte vector at 8 to 10. Reading one as the other would give
                // a meaningless vector.
                if (pointLighting && rawByte(raw, LightKcOffset) != 0) {
                    light.posDir = {float(rawHalf(raw, LightDirectionOffset)),
                                    float(rawHalf(raw, LightDirectionOffset + 2)),
                                    float(rawHalf(raw, LightDirectionOffset + 4))};
                    light.kc = rawByte(raw, LightKcOffset);
                    light.kl = rawByte(raw, LightKlOffset);
                    light.kq = rawByte(raw, LightKqOffset);
                } else {
                    light.posDir = {float(int8_t(rawByte(raw, LightDirectionOffset))),
                                    float(int8_t(rawByte(raw, LightDirectionOffset + 1))),
                                    float(int8_t(rawByte(raw, LightDirectionOffset + 2)))};
                }
                data.lights.push_back(light);
            }
            state->markAttribute(DrawAttribute::Lights);
            lightsChanged = false;
        }
        lightIndex = uint16_t(lightRecord);
        lightCount = uint8_t(lightRecordCount);
    } else {
        lightIndex = 0;
        lightCount = 0;
    }

    if (geometry & GeometryFog) {
        if (fogChanged) {
            fogRecord = int32_t(data.fogs.size());
            data.fogs.push_back({fogMultiplier, fogOffset});
            fogChanged = false;
        }
        // Shifted by one so that 0 can mean no fog: the first record is stored as 1.
        fogIndex = uint16_t(fogRecord + 1);
    } else {
        fogIndex = 0;
    }

    // Texture generation takes effect only with lighting also on; the bit alone leaves the
    // vertex's own coordinates in use.
    const bool textureGen = (geometry & GeometryLighting) && (geometry & GeometryTextureGen);
    if (textureGen) {
        if (lookAtChanged) {
            lookAtRecord = int32_t(data.lookAts.size());
            data.lookAts.push_back({{lookAtX[0], lookAtX[1], lookAtX[2]}, {lookAtY[0], lookAtY[1], lookAtY[2]}});
            lookAtChanged = false;
        }
        // Packs two flags and the record index. Record 2 with the linear form gives 1 + 2 + 8 =
        // 11.
        lookAtIndex = uint16_t(1 + 2 * ((geometry & GeometryTextureGenLinear) ? 1 : 0) + 4 * lookAtRecord);
    } else {
        lookAtIndex = 0;
    }

    const RSPViewport& viewport = viewportStack[viewportCount - 1];
    for (uint32_t i = begin; i < end; i++) {
        const uint8_t* v = vertices[i];
        const int16_t x = rawHalf(v, 0), y = rawHalf(v, 2), z = rawHalf(v, 4);
        // Read before this vertex is pushed, so it is the vertex's own index in the parallel
        // arrays.
        const uint32_t index = uint32_t(data.worldIndices.size());
        data.vertexPositions.insert(data.vertexPositions.end(), {x, y, z});
        if (!velocity) {
            data.vertexVelocities.insert(data.vertexVelocities.end(), {0, 0, 0});
        }
        for (uint32_t k = 0; k < 4; k++) {
            data.vertexColors.push_back(rawByte(v, VertexColorOffset + k));
        }
        data.viewProjIndices.push_back(viewProjIndex);
        data.worldIndices.push_back(worldIndex);
        data.fogIndices.push_back(fogIndex);
        data.lightIndices.push_back(lightIndex);
        data.lightCounts.push_back(lightCount);
        data.lookAtIndices.push_back(lookAtIndex);
        vertexIndices[i] = index;
        // No triangle uses the new vertex yet, so modifyVertex may change it in place.
        usedVertices.reset(i);

        const float4 clip = transformPoint(float(x), float(y), float(z), modelViewProj);
        data.transformedPositions.push_back(clip);
        // Clip y grows upwards and screen y downwards, hence the negated y term.
        data.screenPositions.push_back({clip.x / clip.w * viewport.scale.x + viewport.translate.x,
                                        -clip.y / clip.w * viewport.scale.y + viewport.translate.y,
                                        clip.z / clip.w * viewport.scale.z + viewport.translate.z, 0.0f});

        if (textureGen) {
            // The raw scales are stored in place of coordinates, which are not taken from the
            // vertex in this mode.
            data.vertexTexcoords.insert(data.vertexTexcoords.end(), {float(textureScaleS), float(textureScaleT)});
        } else {
            const int32_t s = rawHalf(v, 8), t = rawHalf(v, 10);
            // Removes 16 fraction bits of the scale and 5 of the coordinate. For s = 1024 (32
            // texels) and scale 0x8000 (one half), 33554432 / 2^21 = 16. The product of a signed
            // and an unsigned 16-bit value fits int32_t.
            constexpr float TexcoordScale = 1.0f / float(1u << 21);
            data.vertexTexcoords.insert(data.vertexTexcoords.end(),
                                        {float(s * int32_t(textureScaleS)) * TexcoordScale,
                                         float(t * int32_t(textureScaleT)) * TexcoordScale});
        }
    }
}

// Records the top view and projection with the viewport if either has changed, then adds the
// projection to the current framebuffer pair. With neither flag up, the existing viewProjIndex is
// reused, as when a pair does not yet have this projection last.
void RSP::addCurrentProjection(ProjectionType type) {
    Workload& workload = state->currentWorkload();
    DrawData& data = workload.drawData;
    // Comes first because the transform entry below stores projectionGroupRecord.
    if (projectionGroupChanged) {
        projectionGroupRecord = uint32_t(data.transformGroups.size());
        data.transformGroups.push_back(projectionGroupStack[projectionGroupCount - 1]);
        projectionGroupChanged = false;
    }
    if (projectionChanged || viewportChanged) {
        const int32_t p = viewProjCount - 1;
        viewProjIndex = uint16_t(data.viewTransforms.size());
        workload.addressTransforms.emplace(viewProjPhysicalAddress[p],
                                           uint32_t(data.viewProjTransformGroups.size()));
        data.viewTransforms.push_back(viewStack[p]);
        data.projTransforms.push_back(projStack[p]);
        data.viewProjTransforms.push_back(viewProjStack[p]);
        data.viewProjTransformGroups.push_back(projectionGroupRecord);
        data.viewports.push_back(viewportStack[viewportCount - 1]);
        data.viewportOrigins.push_back(lastViewportOrigin);
        projectionChanged = false;
        viewportChanged = false;
    }
    FramebufferPair& pair = workload.fbPairs[workload.currentFramebufferPairIndex()];
    projectionIndex = int32_t(pair.addProjection(viewProjIndex, type));
}

void RSP::drawIndexedTri(uint32_t a, uint32_t b, uint32_t c) { addTriangle(a, b, c, false); }

void RSP::addTriangle(uint32_t a, uint32_t b, uint32_t c, bool workloadIndices) {
    const uint32_t geometry = geometryModeTop();
    if (cullBoth != 0 && (geometry & cullBoth) == cullBoth) {
        return;
    }
    DrawData& data = state->currentWorkload().drawData;
    const uint64_t vertexCount = data.worldIndices.size();
    uint32_t order[3] = {a, b, c};
    // Front culling swaps the first and last corners, which reverses the winding, so the one sign
    // test further down serves both cull modes: 1, 2, 3 becomes 3, 2, 1.
    if ((geometry & cullBoth) == cullFront) {
        order[0] = c;
        order[2] = a;
    }
    uint32_t v[3];
    // All three corners are checked before any draw state changes, so a dropped triangle leaves
    // nothing half recorded.
    for (uint32_t k = 0; k < 3; k++) {
        if (!workloadIndices && order[k] > 255) {
            return;
        }
        v[k] = workloadIndices ? order[k] : vertexIndices[order[k]];
        if (v[k] >= vertexCount) {
            return;
        }
    }

    RDP& rdp = *state->rdp;
    // Runs before the current pair is looked up, so the projection and the rectangles below go to
    // the pair this triangle draws into.
    rdp.updateFramebufferPair();
    Workload& workload = state->currentWorkload();
    const ProjectionType type = currentProjectionType();
    {
        FramebufferPair& pair = workload.fbPairs[workload.currentFramebufferPairIndex()];
        if (!pair.lastProjectionMatches(viewProjIndex, type)) {
            state->flush();
            addCurrentProjection(type);
        }
    }
    DrawCall& draw = state->drawCall;
    if (draw.textureOn != textureOn || draw.textureTile != textureTile || draw.textureLevels != textureLevels) {
        draw.textureOn = textureOn;
        draw.textureTile = textureTile;
        draw.textureLevels = textureLevels;
        state->markAttribute(DrawAttribute::Texture);
    }
    // Pending attribute changes are settled before the triangle is added, so it is counted under
    // the new state and not with the triangles before it.
    if (state->flushIfPending()) {
        state->updateDrawCall();
    }
    // Only slot triangles mark use, since the bits are per slot and a workload index names none.
    if (!workloadIndices) {
        for (uint32_t k = 0; k < 3; k++) {
            usedVertices.set(order[k]);
        }
    }
    for (uint32_t k = 0; k < 3; k++) {
        rdp.extendTileCoordinateBounds(data.vertexTexcoords[2 * size_t(v[k])], data.vertexTexcoords[2 * size_t(v[k]) + 1]);
        data.faceIndices.push_back(v[k]);
        const uint16_t world = data.worldIndices[v[k]];
        // Widens the range of world transforms that the draw call refers to.
        draw.minWorldIndex = std::min(draw.minWorldIndex, world);
        draw.maxWorldIndex = std::max(draw.maxWorldIndex, world);
    }

    const float4& p0 = data.screenPositions[v[0]];
    const float4& p1 = data.screenPositions[v[1]];
    const float4& p2 = data.screenPositions[v[2]];
    // Mend: a triangle reaching from in front of the camera to behind it is
    // drawn clipped at w = 0, and that part's projection has no bound, while
    // its corners' screen positions (the one behind mirrored) neither bound
    // it nor give its winding. Its rectangle is the whole scissor.
    uint32_t inFront = 0;
    for (uint32_t k = 0; k < 3; k++) {
        inFront += data.transformedPositions[v[k]].w > 0.0f ? 1u : 0u;
    }
    const bool crossesCameraPlane = inFront == 1 || inFront == 2;
    // The cross product is negative for a clockwise triangle with y pointing down: (0,0), (10,0),
    // (0,10) gives -100 and is culled. Zero area is kept. Culling here affects only the
    // rectangles; the faces are recorded either way.
    const bool culled = !crossesCameraPlane && (geometry & cullBoth) != 0 &&
                        (p1.y - p0.y) * (p2.x - p0.x) - (p2.y - p0.y) * (p1.x - p0.x) < 0.0f;
    const FixedRect& scissor = rdp.scissorStack[rdp.scissorDepth];
    if (!culled && !scissor.isNull()) {
        FramebufferPair& pair = workload.fbPairs[workload.currentFramebufferPairIndex()];
        // The scissor is merged even when the triangle's own rectangle turns out empty or NaN.
        pair.scissorRect.merge(scissor);
        FixedRect rect;
        bool nan = false;
        if (crossesCameraPlane) {
            rect = scissor;
        } else {
            // Corners at x = 10.3 and 20.1 give the edges 41 and 84 in quarter pixels.
            for (const float4* p : {&p0, &p1, &p2}) {
                rect.ulx = std::min(rect.ulx, quarterPixels(p->x, nan));
                rect.uly = std::min(rect.uly, quarterPixels(p->y, nan));
                rect.lrx = std::max(rect.lrx, ceilQuarterPixels(p->x, nan));
                rect.lry = std::max(rect.lry, ceilQuarterPixels(p->y, nan));
            }
        }
        if (!nan) {
            const FixedRect clipped = scissor.intersection(rect);
            if (!clipped.isNull()) {
                pair.drawRect.merge(clipped);
                // The depth rectangle grows only when the draw updates depth, and it takes the
                // same clipped area.
                if (otherModeTop().low & OtherModeLDepthUpdate) {
                    pair.depthRect.merge(clipped);
                }
            }
        }
    }
    // Counted even when culled, because three face indices were already pushed and the count must
    // match them.
    draw.triangleCount++;
}

void RSP::modifyVertex(uint16_t slot, uint16_t where, uint32_t value) {
    if (slot > 255) {
        return;
    }
    DrawData& data = state->currentWorkload().drawData;
    if (vertexIndices[slot] >= data.worldIndices.size()) {
        return;
    }
    // Copy on write: the vertex is duplicated at the end of every per-vertex array and the slot is
    // pointed at the copy. An array left out here would put later vertices out of step.
    if (usedVertices.test(slot)) {
        const size_t from = vertexIndices[slot];
        appendCopy(data.vertexPositions, 3 * from, 3);
        appendCopy(data.vertexVelocities, 3 * from, 3);
        appendCopy(data.vertexColors, 4 * from, 4);
        appendCopy(data.vertexTexcoords, 2 * from, 2);
        appendCopy(data.viewProjIndices, from, 1);
        appendCopy(data.worldIndices, from, 1);
        appendCopy(data.fogIndices, from, 1);
        appendCopy(data.lightIndices, from, 1);
        appendCopy(data.lightCounts, from, 1);
        appendCopy(data.lookAtIndices, from, 1);
        appendCopy(data.transformedPositions, from, 1);
        appendCopy(data.screenPositions, from, 1);
        vertexIndices[slot] = uint32_t(data.worldIndices.size() - 1);
        usedVertices.reset(slot);
    }
    const size_t v = vertexIndices[slot];
    switch (where) {
    case ModifyColor:
        // The value holds red in its top byte and alpha in its lowest: 0xFF800040 gives 255, 128,
        // 0 and 64. Fog and light indices are cleared below so the new colour is used as given.
        data.vertexColors[4 * v] = uint8_t(value >> 24);
        data.vertexColors[4 * v + 1] = uint8_t(value >> 16);
        data.vertexColors[4 * v + 2] = uint8_t(value >> 8);
        data.vertexColors[4 * v + 3] = uint8_t(value);
        data.fogIndices[v] = 0;
        data.lightIndices[v] = 0;
        data.lightCounts[v] = 0;
        break;
    case ModifyTexcoord:
        // Signed halves with five fraction bits, so 0x0040 is 2.0. The texture scale is not
        // applied, and clearing lookAtIndices stops generated coordinates from replacing these.
        data.vertexTexcoords[2 * v] = float(int16_t(value >> 16)) / 32.0f;
        data.vertexTexcoords[2 * v + 1] = float(int16_t(value & 0xFFFF)) / 32.0f;
        data.lookAtIndices[v] = 0;
        break;
    case ModifyScreenXY:
        // The key is twice the vertex index for x and y, and one more for z: vertex 5 uses 10 and
        // 11. The raw value is stored beside it.
        data.modifyEntries.insert(data.modifyEntries.end(), {uint32_t(2 * v), value});
        // Quarter pixels, x in the upper half: 0x01400050 gives x = 80 and y = 20. The clip
        // position is unchanged, so branchW and the camera plane test still use the original w.
        data.screenPositions[v].x = float(int16_t(value >> 16)) / 4.0f;
        data.screenPositions[v].y = float(int16_t(value & 0xFFFF)) / 4.0f;
        break;
    case ModifyScreenZ:
        data.modifyEntries.insert(data.modifyEntries.end(), {uint32_t(2 * v + 1), value});
        // Signed 16.16 fixed point: 0x00018000 gives 1.5.
        data.screenPositions[v].z = float(int32_t(value)) / 65536.0f;
        break;
    default:
        break;
    }
}

void RSP::branchIf(bool condition, uint32_t address, const DisplayList** command) {
    const EnhancementConfiguration* enhancement = state->context.enhancementConfig;
    const bool forced = forceBranch || (enhancement != nullptr && enhancement->f3dexForceBranch);
    // The pointer is set one command before the target, which relies on the interpreter stepping
    // forward once the handler returns.
    if (forced || condition) {
        *command = reinterpret_cast<const DisplayList*>(state->rdram + getRDRAMAddress(address)) - 1;
    }
}

void RSP::branchZ(uint32_t address, uint16_t slot, uint32_t z, const DisplayList** command) {
    if (slot > 255) {
        return;
    }
    const std::vector<float4>& screen = state->currentWorkload().drawData.screenPositions;
    const uint32_t v = vertexIndices[slot];
    // Compares on a scale of 1024 against a 16.16 threshold. A screen z of 0.5 gives 512, which is
    // not below z = 0x02000000 (also 512), so there is no branch. An index outside the workload
    // fails the test, but a forced branch is still taken.
    const bool test = v < screen.size() && screen[v].z * 1024.0f < float(z) * (1.0f / 65536.0f);
    branchIf(test, address, command);
}

void RSP::branchW(uint32_t address, uint16_t slot, uint32_t z, const DisplayList** command) {
    if (slot > 255) {
        return;
    }
    const std::vector<float4>& clip = state->currentWorkload().drawData.transformedPositions;
    const uint32_t v = vertexIndices[slot];
    // The threshold is taken as a plain integer against clip w, with no fixed-point scaling, and
    // equality does not branch.
    const bool test = v < clip.size() && clip[v].w < float(z);
    branchIf(test, address, command);
}

void RSP::vertexTestZ(uint8_t slot) {
    // The mode is set and marked before the triangle is added, then cleared and marked again, so
    // the test triangle is kept apart from those around it. Its three equal corners cover no area
    // and serve to carry the vertex.
    vertexTestZMode = 1;
    vertexTestZIndex = vertexIndices[slot];
    state->markAttribute(DrawAttribute::Extended);
    addTriangle(slot, slot, slot, false);
    vertexTestZMode = 0;
    state->markAttribute(DrawAttribute::Extended);
}

void RSP::endVertexTestZ() {
    vertexTestZMode = 2;
    state->markAttribute(DrawAttribute::Extended);
    // Passes a workload index, hence the true: the slot may hold another vertex by now. An index
    // outside the current workload makes addTriangle drop the triangle.
    addTriangle(vertexTestZIndex, vertexTestZIndex, vertexTestZIndex, true);
    vertexTestZMode = 0;
    state->markAttribute(DrawAttribute::Extended);
}

}  // namespace Vidra
