#pragma once
// The 2D microcodes' background and object-texture commands, written against
// the RDP operations they issue so that the same sequence the console's
// microcode would produce reaches the RDP, the texture cache and the
// replacement packs.

#include <cstdint>

#include "gbi/fixed_rect.hpp"

namespace Vidra {

class State;
struct GBITable;

void setupS2DEX(GBITable& table);
void setupS2DEX2(GBITable& table);
void resetS2DEX(State* state);
void resetS2DEX2(State* state);

namespace s2dex {

// The 40-byte background record (guest offsets).
struct BackgroundRecord {
    static constexpr uint32_t Size = 40;
    static constexpr uint32_t OffsetImageX = 0;
    static constexpr uint32_t OffsetImageW = 2;
    static constexpr uint32_t OffsetFrameX = 4;
    static constexpr uint32_t OffsetFrameW = 6;
    static constexpr uint32_t OffsetImageY = 8;
    static constexpr uint32_t OffsetImageH = 10;
    static constexpr uint32_t OffsetFrameY = 12;
    static constexpr uint32_t OffsetFrameH = 14;
    static constexpr uint32_t OffsetImagePtr = 16;
    static constexpr uint32_t OffsetImageLoad = 20;
    static constexpr uint32_t OffsetImageFmt = 22;
    static constexpr uint32_t OffsetImageSiz = 23;
    static constexpr uint32_t OffsetImagePal = 24;
    static constexpr uint32_t OffsetImageFlip = 26;
    static constexpr uint32_t OffsetScaleW = 28;
    static constexpr uint32_t OffsetScaleH = 30;  // tmemH for the copied background
    static constexpr uint32_t OffsetImageYOrigin = 32;

    uint16_t imageX = 0;
    uint16_t imageW = 0;
    int16_t frameX = 0;
    uint16_t frameW = 0;
    uint16_t imageY = 0;
    uint16_t imageH = 0;
    int16_t frameY = 0;
    uint16_t frameH = 0;
    uint32_t imagePtr = 0;
    uint16_t imageLoad = 0;
    uint8_t imageFmt = 0;
    uint8_t imageSiz = 0;
    uint16_t imagePal = 0;
    uint16_t imageFlip = 0;
    uint16_t scaleW = 0;
    uint16_t scaleH = 0;
    int32_t imageYOrigin = 0;

    uint16_t tmemH() const { return scaleH; }
    // From guest memory laid out as the console sees it (words in host order).
    static BackgroundRecord read(const uint8_t* bytes);
};

// The 24-byte texture-load part at the start of every object record.
struct ObjectTextureLoad {
    static constexpr uint32_t Size = 24;
    static constexpr uint32_t OffsetType = 0;
    static constexpr uint32_t OffsetImage = 4;
    static constexpr uint32_t OffsetTmem = 8;
    static constexpr uint32_t OffsetSize = 10;
    static constexpr uint32_t OffsetLine = 12;
    static constexpr uint32_t OffsetSid = 14;
    static constexpr uint32_t OffsetFlag = 16;
    static constexpr uint32_t OffsetMask = 20;

    uint32_t type = 0;
    uint32_t image = 0;
    uint16_t tmem = 0;
    uint16_t size = 0;
    uint16_t line = 0;
    uint16_t sid = 0;
    uint32_t flag = 0;
    uint32_t mask = 0;

    static ObjectTextureLoad read(const uint8_t* bytes);
};

// The RDP operations the commands issue, in the order they issue them.
class Operations {
public:
    virtual ~Operations() = default;
    virtual void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) = 0;
    virtual void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette,
                         uint8_t cmt, uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts) = 0;
    virtual void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) = 0;
    virtual void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) = 0;
    virtual void loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt) = 0;
    virtual void loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) = 0;
    virtual void textureRectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s,
                                  int16_t t, int16_t dsdx, int16_t dtdy, bool flip) = 0;
    virtual bool findTextureImageReplacement(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt,
                                             uint8_t siz, uint8_t fmt, uint16_t imageLoad, uint16_t imagePal,
                                             uint64_t* hash) = 0;
    virtual bool textureImageFromFramebuffer(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) = 0;
    virtual void setTileRDRAMHash(uint8_t tile, uint64_t hash) = 0;
    virtual void clearTileRDRAMHash(uint8_t tile) = 0;
    virtual void beginS2DCommand(uint64_t hash) = 0;
    virtual void endS2DCommand() = 0;
};

// What the background commands read besides their record.
struct BackgroundContext {
    uint32_t base = 0;                // the image's segment-resolved address
    uint32_t textureImageAddress = 0;  // base resolved once more, as the copied background's first image register
    bool framebufferFastPath = true;
    bool fixBilerpMismatch = true;
    uint32_t objRenderMode = 0;
    uint32_t otherModeHigh = 0;
    FixedRect scissor;
};

void copiedBackground(const BackgroundRecord& bg, const BackgroundContext& context, Operations& ops);
void scaledBackground(const BackgroundRecord& bg, const BackgroundContext& context, Operations& ops);

// The load through status slot objStatus[(sid >> 2) & 0x3F]; imageAddress is
// the segment-resolved texel address.
void objectTextureLoad(const ObjectTextureLoad& load, uint32_t imageAddress, uint32_t (&objStatus)[4],
                       uint8_t& objLoadState, Operations& ops);

}  // namespace s2dex

}  // namespace Vidra
