/*
 * Holds the microcode state that display list commands change, and turns vertex loads and
 * triangles into records of the current workload. Matrices, viewports, modes and matrix groups sit
 * in fixed stacks whose counts start at 1. A changed flag marks state the workload has not
 * recorded yet: the next vertex load that needs it appends a record, remembers that record's index
 * and lowers the flag. Vertices store those indices rather than the values, so state must be set
 * before the load that uses it. Triangles name vertex slots, which vertexIndices maps to workload
 * vertices.
 */
#pragma once
// Vidra::RSP: what a graphics microcode keeps in its own memory while it walks
// a display list: segments, matrix stacks, viewports, modes, lights, look-at,
// fog, texture scale, the family's constants and the extended state.

#include <bitset>
#include <cstdint>

#include "framebuffers/framebuffers.hpp"
#include "gbi/draw_records.hpp"
#include "gbi/interpreter/gbi.hpp"

namespace Vidra {

class State;

class RSP {
public:
    static constexpr int32_t ModelViewStackSize = 32;
    static constexpr int32_t ProjectionStackSize = 16;
    static constexpr int32_t ModeStackSize = 16;
    static constexpr int32_t ViewportStackSize = 16;
    static constexpr int32_t GroupStackSize = 256;
    static constexpr uint32_t LightCount = 8;
    // numLights is clamped to this before recording, and one record more than numLights is
    // written, so at most entries 0 to 7 are read.
    static constexpr uint32_t MaxLightIndex = 7;
    static constexpr uint16_t NoOrigin = 0x800;
    static constexpr uint32_t DefaultGeometryMode = 0x00800000;
    static constexpr uint32_t DefaultOtherModeHigh = 0x00080CFF;
    // Guest layout of the records read from RDRAM.
    static constexpr uint32_t MatrixBytes = 64;
    // Sixteen integer halves of two bytes fill bytes 0 to 31, so the fraction halves start here.
    static constexpr uint32_t MatrixFractionOffset = 32;
    static constexpr uint32_t ViewportBytes = 16;
    static constexpr uint32_t ViewportTranslateOffset = 8;
    static constexpr uint32_t LightBytes = 16;
    static constexpr uint32_t LookAtDirectionOffset = 8;

    struct OtherMode {
        uint32_t low = 0;
        uint32_t high = 0;
    };
    using RawVertex = uint8_t[16];
    using RawLight = uint8_t[16];

    // The vertex methods dereference this without a check, so it must point at a live State before
    // they run.
    State* state = nullptr;
    float4x4 modelViewStack[ModelViewStackSize];
    uint32_t modelViewSegmentedAddress[ModelViewStackSize] = {};
    uint32_t modelViewPhysicalAddress[ModelViewStackSize] = {};
    // A count, not an index: the top is entry count - 1, so the count must stay at 1 or more. The
    // other stacks work the same way.
    int32_t modelViewCount = 1;
    float4x4 viewStack[ProjectionStackSize];
    float4x4 projStack[ProjectionStackSize];
    float4x4 viewProjStack[ProjectionStackSize];
    // Filled on demand, when a forced matrix needs a world transform. invViewProjValid is one flag
    // for the whole stack, so it must be lowered when the top changes.
    float4x4 invViewProjStack[ProjectionStackSize];
    uint32_t viewProjSegmentedAddress[ProjectionStackSize] = {};
    uint32_t viewProjPhysicalAddress[ProjectionStackSize] = {};
    int32_t viewProjCount = 1;
    uint16_t viewProjIndex = 0;
    uint16_t worldIndex = 0;
    // 0 means no fog; otherwise the fog record's index plus 1.
    uint16_t fogIndex = 0;
    uint16_t lightIndex = 0;
    // 0 means no texture generation. Otherwise bit 0 is set, bit 1 selects the linear form and the
    // record index starts at bit 2.
    uint16_t lookAtIndex = 0;
    uint8_t lightCount = 0;
    bool projectionChanged = false;
    bool invViewProjValid = false;
    bool viewportChanged = false;
    float4x4 modelViewProj;
    bool modelViewProjChanged = false;
    // Says modelViewProj was set directly and is not the product of the stacks. If
    // modelViewProjChanged is also up, that one wins and the forced matrix is overwritten.
    bool modelViewProjForced = false;
    // Negative until a projection has been added, which makes the next vertex load add one even
    // when no flag is up.
    int32_t projectionIndex = -1;
    RSPViewport viewportStack[ViewportStackSize];
    int32_t viewportCount = 1;
    // Raw guest records in the word order of RDRAM: guest byte n sits at n ^ 3 and a half at n ^
    // 2.
    RawVertex vertices[256] = {};
    // Workload vertex last recorded for each slot. An entry can be out of range for the current
    // workload, so it is compared with the vertex count before use.
    uint32_t vertexIndices[256] = {};
    // Set when a triangle has used the slot's current workload vertex. Such a vertex must be
    // copied before it is modified, or triangles already recorded would change too.
    std::bitset<256> usedVertices;
    RawLight lights[LightCount] = {};
    int32_t numLights = 0;
    int32_t fogRecord = 0;
    int32_t lightRecord = 0;
    int32_t lightRecordCount = 0;
    int32_t lookAtRecord = 0;
    uint32_t vertexColorBase = 0;
    bool fogChanged = false;
    bool lightsChanged = false;
    bool lookAtChanged = false;
    float lookAtX[3] = {};
    float lookAtY[3] = {};
    OtherMode otherModeStack[ModeStackSize];
    int32_t otherModeCount = 1;
    uint32_t geometryModeStack[ModeStackSize] = {};
    int32_t geometryModeCount = 1;
    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;
    uint8_t textureOn = 0;
    uint16_t textureScaleS = 0;
    uint16_t textureScaleT = 0;
    uint32_t objRenderMode = 0;
    float fogMultiplier = 0.0f;
    float fogOffset = 0.0f;
    bool NoN = false;
    // Mask of both cull bits in the geometry mode. While it is 0, no triangle is dropped or left
    // out of the rectangles for its facing.
    uint32_t cullBoth = 0;
    uint32_t cullFront = 0;
    uint32_t mtxProjection = 0;
    uint32_t mtxLoad = 0;
    uint32_t mtxPush = 0;
    uint32_t shadingSmooth = 0;
    uint32_t segments[16] = {};
    uint8_t objBuffer[256] = {};
    uint32_t objStatus[4] = {};
    uint8_t objLoadState = 0;
    uint16_t viewportOrigin = NoOrigin;
    int16_t viewportOffsetX = 0;
    int16_t viewportOffsetY = 0;
    // 1 while the triangle that starts a depth test is added, 2 for the one that ends it, and 0
    // otherwise.
    uint8_t vertexTestZMode = 0;
    // A workload index rather than a slot, so reloading the slot during the test does not change
    // which vertex ends it.
    uint32_t vertexTestZIndex = 0;
    uint16_t lastViewportOrigin = NoOrigin;
    MatrixGroup modelViewGroupStack[GroupStackSize];
    int32_t modelViewGroupCount = 1;
    bool modelViewGroupChanged = false;
    uint32_t modelViewGroupRecord = 0;
    MatrixGroup projectionGroupStack[GroupStackSize];
    int32_t projectionGroupCount = 1;
    bool projectionGroupChanged = false;
    uint32_t projectionGroupRecord = 0;
    bool forceBranch = false;

    explicit RSP(State* state);

    void reset();
    void resetExtended();
    void setGBI(const GBITable& table);
    void setNoN(bool value);

    uint32_t getSegmentAddress(uint32_t address) const;
    uint32_t getRDRAMAddress(uint32_t address) const;
    void setSegment(uint32_t index, uint32_t address);

    void matrix(uint32_t address, uint8_t params);
    void popMatrix(uint32_t count);
    void pushProjectionMatrix();
    void popProjectionMatrix();
    void insertMatrix(uint32_t offset, uint32_t value);
    void forceMatrix(uint32_t address);
    void computeModelViewProjection();
    void setModelViewProjectionChanged(bool value);

    void setGeometryMode(uint32_t bits);
    void clearGeometryMode(uint32_t bits);
    void modifyGeometryMode(uint32_t andMask, uint32_t orBits);
    void pushGeometryMode();
    void popGeometryMode();
    void setOtherMode(uint32_t high, uint32_t low);
    void setOtherModeL(uint32_t length, uint32_t shift, uint32_t data);
    void setOtherModeH(uint32_t length, uint32_t shift, uint32_t data);
    void pushOtherMode();
    void popOtherMode();

    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);

    void setViewport(uint32_t address);
    void setViewportAlign(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY);
    void setViewportAlignment(uint16_t origin, int16_t offsetX, int16_t offsetY);
    void pushViewport();
    void popViewport();

    // An index above 7 is ignored and a count above 7 clamped, so the eight
    // light records stay intact.
    void setLight(uint8_t index, uint32_t address);
    void setLightColor(uint8_t index, uint32_t color);
    void setLightCount(uint8_t count);
    void setLookAt(uint8_t which, uint32_t address);
    void setLookAtVectors(const float3& x, const float3& y);
    void setFog(int16_t multiplier, int16_t offset);
    void setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT);
    void setVertexColorBase(uint32_t address);
    void setObjRenderMode(uint32_t mode);

    void setMatrixGroup(uint32_t id, bool push, bool projection, uint8_t enabled, uint8_t translationMode,
                        uint8_t rotationMode, uint8_t scaleMode, uint8_t skewMode, uint8_t perspectiveMode,
                        uint8_t vertexMode, uint8_t tileMode, uint8_t orderMode, uint8_t editable, bool edit);
    void popMatrixGroup(uint8_t count, bool projection);
    void setForceBranch(bool value);

    // Vertex loads; a load that does not fit slots 0-255, or whose records
    // do not lie wholly inside RDRAM, is ignored.
    void setVertex(uint32_t address, uint8_t count, uint32_t start);
    void setVertexIndexedColor(uint32_t address, uint8_t count, uint32_t start);
    void setVertexWithVelocity(uint32_t address, uint8_t count, uint32_t start);
    void addVertices(uint32_t begin, uint32_t end);
    // The caller must already have appended three velocity components per vertex, since this path
    // adds none.
    void addVerticesWithVelocity(uint32_t begin, uint32_t end);
    void addCurrentProjection(ProjectionType type);
    void drawIndexedTri(uint32_t a, uint32_t b, uint32_t c);
    // A triangle naming a vertex the workload does not hold is dropped.
    void addTriangle(uint32_t a, uint32_t b, uint32_t c, bool workloadIndices);
    void modifyVertex(uint16_t slot, uint16_t where, uint32_t value);
    // A slot above 255 never branches.
    void branchZ(uint32_t address, uint16_t slot, uint32_t z, const DisplayList** command);
    void branchW(uint32_t address, uint16_t slot, uint32_t z, const DisplayList** command);
    void vertexTestZ(uint8_t slot);
    void endVertexTestZ();
    // Perspective when the projection top has no w row term and a y scale.
    ProjectionType currentProjectionType() const;

    // The 64-byte s15.16 matrix at a physical address; false (and m untouched)
    // when it does not lie wholly inside RDRAM.
    bool readMatrix(uint32_t physicalAddress, float4x4& m) const;

    static constexpr uint32_t VertexBytes = 16;
    static constexpr uint32_t IndexedColorVertexBytes = 12;
    static constexpr uint32_t VelocityVertexBytes = 24;
    static constexpr uint32_t VertexColorOffset = 12;
    static constexpr uint32_t GeometryLighting = 0x00020000;
    static constexpr uint32_t GeometryFog = 0x00010000;
    static constexpr uint32_t GeometryTextureGen = 0x00040000;
    static constexpr uint32_t GeometryTextureGenLinear = 0x00080000;
    static constexpr uint32_t GeometryPointLighting = 0x00400000;

    uint32_t geometryModeTop() const { return geometryModeStack[geometryModeCount - 1]; }

private:
    void recordVertices(uint32_t begin, uint32_t end, bool velocity);
    // Leaves the command pointer alone unless the condition holds or branches are forced.
    void branchIf(bool condition, uint32_t address, const DisplayList** command);
    const OtherMode& otherModeTop() const { return otherModeStack[otherModeCount - 1]; }
    void sendOtherMode();
};

// One half of an element in s15.16 fixed point.
float writeFixedHalf(float element, uint16_t half, bool integerHalf);

}  // namespace Vidra
