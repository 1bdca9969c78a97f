#pragma once
// Vidra::RDP: the rasteriser's registers and TMEM as the display list sets
// them, the RDP command handlers of both table modes and the command lengths
// of raw lists.

#include <climits>
#include <cstdint>
#include <vector>

#include "framebuffers/framebuffers.hpp"
#include "gbi/draw_records.hpp"
#include "gbi/fixed_rect.hpp"
#include "gbi/interpreter/gbi.hpp"

namespace Vidra {

class State;

struct RDPOrigin {
    static constexpr uint16_t None = 0x800;

    uint16_t left = None;
    uint16_t right = None;
    int32_t offsetUlx = 0;
    int32_t offsetUly = 0;
    int32_t offsetLrx = 0;
    int32_t offsetLry = 0;
    FixedRect bounds{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
};

struct ColorImage {
    uint32_t address = 0;
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0;
};

class RDP {
public:
    static constexpr int32_t StackSize = 16;
    static constexpr uint32_t TMEMBytes = 4096;
    static constexpr uint32_t PartialCommandBytes = 256;

    uint8_t tmem[TMEMBytes] = {};
    TextureImage textureImage;
    TileDescriptor tiles[8];
    uint64_t tileRDRAMHashes[8] = {};
    ColorImage colorImage;
    bool colorImageChanged = false;
    uint32_t depthImageAddress = 0;
    bool depthImageChanged = false;
    RDPOrigin rectOrigin;
    RDPOrigin scissorOrigin;
    uint16_t lastScissorOriginLeft = RDPOrigin::None;
    uint16_t lastScissorOriginRight = RDPOrigin::None;
    uint32_t extendedFlags = 0;
    LoadOperation tmemLoadOperations[512];
    GBITable* rawCommandTable = nullptr;
    uint8_t commandLengths[256] = {};
    State* state = nullptr;
    struct {
        uint32_t low = 0;
        uint32_t high = 0;
    } otherMode;
    // Slot d (1..16) is active when the depth counter equals d; index 0 is unused.
    uint64_t combineStack[StackSize + 1] = {};
    float4 envColorStack[StackSize + 1];
    float4 primColorStack[StackSize + 1];
    float4 primLODStack[StackSize + 1];
    float4 primDepthStack[StackSize + 1];
    float4 blendColorStack[StackSize + 1];
    float4 fogColorStack[StackSize + 1];
    uint32_t fillColorStack[StackSize + 1] = {};
    FixedRect scissorStack[StackSize + 1];
    uint8_t scissorModeStack[StackSize + 1] = {};
    int32_t combineDepth = 1;
    int32_t envColorDepth = 1;
    int32_t primColorDepth = 1;
    int32_t primDepthDepth = 1;
    int32_t blendColorDepth = 1;
    int32_t fogColorDepth = 1;
    int32_t fillColorDepth = 1;
    int32_t scissorDepth = 1;
    int32_t convertK[6] = {};
    float4 keyCenter;
    float4 keyScale;
    uint32_t partialBytes = 0;
    uint32_t partialMissing = 0;
    alignas(8) uint8_t partialCommand[PartialCommandBytes] = {};
    std::vector<const DisplayList*> triangleCommands;
    std::vector<float4> trianglePositions;
    std::vector<float4> triangleColors;
    std::vector<float2> triangleTexcoords;
    std::vector<FramebufferTMEMRegion*> newTMEMRegions;

    explicit RDP(State* state);

    void reset();
    void setCommandTable(GBITable* table);

    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setCombine(uint64_t combine);
    void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette, uint8_t cmt,
                 uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts);
    void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void setTileRDRAMHash(uint8_t tile, uint64_t hash);
    void clearTileRDRAMHash(uint8_t tile);
    void setEnvColor(uint32_t rgba);
    void setBlendColor(uint32_t rgba);
    void setFogColor(uint32_t rgba);
    void setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t rgba);
    void setFillColor(uint32_t value);
    void setOtherMode(uint32_t high, uint32_t low);
    void setPrimDepth(uint16_t z, uint16_t dz);
    void setScissor(uint8_t mode, uint16_t ulx, uint16_t uly, uint16_t lrx, uint16_t lry);
    void setScissorWithOrigin(uint8_t mode, uint16_t ulx, uint16_t uly, uint16_t lrx, uint16_t lry,
                              const RDPOrigin& origin);
    void setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5);
    void setKeyR(uint8_t center, uint8_t scale, uint16_t width);
    void setKeyGB(uint8_t centerG, uint8_t scaleG, uint16_t widthG, uint8_t centerB, uint8_t scaleB);
    void setExtendedFlag0(bool value);
    void setExtendedFlags1to2(uint8_t value);
    void setExtendedFlag3(bool value);

    void pushCombine();
    void pushEnvColor();
    void pushPrimColor();
    void pushBlendColor();
    void pushFogColor();
    void pushFillColor();
    void pushScissor();
    void popCombine();
    void popEnvColor();
    void popPrimColor();
    void popBlendColor();
    void popFogColor();
    void popFillColor();
    void popScissor();

    void setRectOrigin(const RDPOrigin& origin);
    void setScissorOrigin(const RDPOrigin& origin);
    void resetOrigins();
    int32_t applyOrigin(int32_t x, uint16_t origin) const;

    // The load commands store the coordinates in the tile, do the framebuffer
    // bookkeeping and record the load; TMEM changes only when the full sync
    // replays the records.
    void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt);
    void loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // With trackOnly the framebuffer bookkeeping of the load, else its copy into tmem.
    void applyLoadTile(const TileDescriptor& tile, const TextureImage& image, bool trackOnly);
    void applyLoadBlock(const TileDescriptor& tile, const TextureImage& image, bool trackOnly);
    void applyLoadTLUT(const TileDescriptor& tile, const TextureImage& image, bool trackOnly);
    // Keeps the record as the last load at its TMEM address, then copies it into tmem.
    void replayLoadOperation(const LoadOperation& load);
    void recordFramebufferLoad(uint16_t tmemAddress, uint32_t words, uint32_t mask, uint32_t start, uint32_t end,
                               uint32_t width, uint32_t height, bool upperHalf, bool wantTileCopy);
    // Whether the texture image region comes from a framebuffer that can be copied as a tile.
    bool textureImageFromFramebuffer(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // Hashes the texture image region in guest memory and asks the texture
    // cache for a replacement; false without writing hash for an empty or
    // unreadable region.
    bool findTextureImageReplacement(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt,
                                     uint8_t siz, uint8_t fmt, uint16_t extraA, uint16_t extraB, uint64_t* hash);
    // Rectangles in quarter pixels; s, t signed 10.5 texels, dsdx, dtdy signed 5.10.
    void fillRectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void fillRectangleWithOrigin(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const RDPOrigin& origin);
    void textureRectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                          int16_t dsdx, int16_t dtdy, bool flip);
    void textureRectangleWithOrigin(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s,
                                    int16_t t, int16_t dsdx, int16_t dtdy, bool flip, const RDPOrigin& origin);
    void drawRectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx,
                       int16_t dtdy, bool flip, const RDPOrigin& origin);
    // One raw triangle command (opcode 0x08-0x0F) with its coefficient blocks,
    // all of its words readable.
    void drawRawTriangle(const DisplayList* command, uint32_t opcode);
    void drawTriangles(uint32_t count, const float4* positions, const float2* texcoords, const float4* colors,
                       uint8_t tile, uint8_t level);
    // Widens the texel bounds of the current draw's tile records.
    void extendTileCoordinateBounds(float s, float t);

    void checkFramebufferRead(uint32_t start, uint32_t end);
    void updateFramebufferPair();

    // The address mask of image registers: 31 bits for an extended address, else 24.
    uint32_t maskImageAddress(uint32_t address) const;

    static void setupRDPCommands(GBITable& table, bool displayListMode);
};

// Command lengths of raw RDP lists in 64-bit words, by opcode.
uint8_t rdpCommandLength(uint32_t opcode);

// RGBA word (R in bits 24-31) as four channels in 0..1.
float4 rgba32ToFloat4Channels(uint32_t rgba);

}  // namespace Vidra
