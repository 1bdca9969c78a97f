// Textured and filled rectangles through the whole renderer, rendered to RAM
// on the machine's Vulkan device, against the CPU model of the rasteriser:
// each scene as a raw RDP list and as an F3DEX2 display list, every pixel of
// the colour image as guest memory holds it; each scene drawn alike by the
// uber pipelines and by the specialised ones; rectangles drawn again at 2x
// and 4x resolution, each sample against the native pixel it falls in; and
// every scene again at 2x, 3x, 4x and 2.5x with each filter and upscale-2D
// setting, against its scale-1 picture or its texels' colours; and the alpha
// compare against the blend colour at its threshold and a step below it.
// Every texel of a scene differs from every other, so a wrong scale, offset,
// order or palette shows.

#include "rdp_scene_fixture.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>

namespace gpu_test {
namespace {

using namespace rdp;
using rdp_reference::setGuestByte;
using rdp_reference::setGuestHalf;
using rdp_reference::setGuestWord;

constexpr uint32_t ImageAddress = 0x100000;
constexpr uint32_t SourceImageAddress = 0x110000;
constexpr uint32_t TextureAddress = 0x20000;
constexpr uint32_t PaletteAddress = 0x21000;
constexpr uint32_t Width = 32, Height = 24;

// Distinct 16-bit texels whose alpha bit alternates.
uint16_t rgba16Texel(uint32_t k) { return uint16_t(((k * 37 + 11) & 0x7FFF) << 1 | (k & 1)); }

void writeRgba16Texture(uint8_t* ram, uint32_t width, uint32_t height) {
    for (uint32_t k = 0; k < width * height; k++) {
        setGuestHalf(ram, TextureAddress + 2 * k, rgba16Texel(k));
    }
}

// The image cleared in fill mode to a colour no texel has, then the mode,
// combiner and scissor the scene draws with.
void begin(Scene& s, uint32_t siz, uint32_t cycle, uint32_t tlut) {
    s.colorImage(RGBA, siz, Width, ImageAddress);
    s.scissorPixels(0, 0, Width, Height);
    s.otherMode(Fill, NoTlut);
    s.fillColor(siz == Bits16 ? 0x00010001 : 0x0A0B0C0D);
    s.fillRectangle(0, 0, (Width - 1) * 4, (Height - 1) * 4);
    s.otherMode(cycle, tlut);
    s.combine(ColorTexel0, AlphaTexel0);
}

// An 8 x 8 RGBA16 texture through load tile into tile 0, clamped at its edges.
void loadRgba16Texture(Scene& s) {
    s.textureImage(RGBA, Bits16, 8, TextureAddress);
    s.tile(7, {RGBA, Bits16, 2, 0});
    s.loadTile(7, 0, 0, 7 * 4, 7 * 4);
    s.tile(0, {RGBA, Bits16, 2, 0});
    s.tileSize(0, 0, 0, 7 * 4, 7 * 4);
}

struct Case {
    const char* name;
    uint32_t siz;  // of the colour image
    std::function<void(uint8_t* ram, Scene& scene)> build;
    // Whether the scene first draws an 8 x 8 16-bit image at SourceImageAddress
    // and then reads it as texels: from the GPU's copy or from RDRAM.
    enum class Source { None, TileCopy, Ram } source = Source::None;
};

// The source image of the framebuffer-read scenes, and its 256-entry palette.
void writeSourceImageAndPalette(uint8_t* ram) {
    for (uint32_t k = 0; k < 64; k++) {
        setGuestHalf(ram, TextureAddress + 2 * k, uint16_t((2 * k) << 8 | (2 * k + 1)));
    }
    for (uint32_t i = 0; i < 256; i++) {
        setGuestHalf(ram, PaletteAddress + 2 * i, uint16_t(i * 0x9E37 + 0x1234));
    }
}

// Draws the source image, then the main image's clear and the palette load.
void drawSourceImage(Scene& s) {
    s.colorImage(RGBA, Bits16, 8, SourceImageAddress);
    s.scissorPixels(0, 0, 8, 8);
    s.otherMode(Copy, NoTlut);
    loadRgba16Texture(s);
    s.textureRectangle(0, 0, 7 * 4, 7 * 4, 0, 0, 0, 4 << 10, 1 << 10);
    begin(s, Bits16, Copy, TlutRgba16);
    s.textureImage(RGBA, Bits16, 256, PaletteAddress);
    s.tile(7, {RGBA, Bits4, 0, 256});
    s.loadTlut(7, 256);
}

const Case cases[] = {
    {"OneToOne", Bits16,
     [](uint8_t* ram, Scene& s) {
         writeRgba16Texture(ram, 8, 8);
         begin(s, Bits16, OneCycle, NoTlut);
         loadRgba16Texture(s);
         s.textureRectangle(3 * 4, 2 * 4, 11 * 4, 10 * 4, 0, 0, 0, 1 << 10, 1 << 10);
     }},
    {"MagnifiedTwice", Bits32,
     [](uint8_t* ram, Scene& s) {
         // IA16 (intensity 4k + 1, alpha 255 - 3k) through a block load.
         for (uint32_t k = 0; k < 64; k++) {
             setGuestHalf(ram, TextureAddress + 2 * k, uint16_t((4 * k + 1) << 8 | (255 - 3 * k)));
         }
         begin(s, Bits32, OneCycle, NoTlut);
         s.textureImage(IA, Bits16, 1, TextureAddress);
         s.tile(7, {IA, Bits16, 0, 0});
         s.loadBlock(7, 63, 1024);
         s.tile(0, {IA, Bits16, 2, 0});
         s.tileSize(0, 0, 0, 7 * 4, 7 * 4);
         s.textureRectangle(5 * 4, 1 * 4, 21 * 4, 17 * 4, 0, 0, 0, 1 << 9, 1 << 9);
     }},
    {"Flipped", Bits32,
     [](uint8_t* ram, Scene& s) {
         // An 8 x 4 I8 texture drawn 4 wide and 8 high: s runs down, t across.
         for (uint32_t k = 0; k < 32; k++) {
             setGuestByte(ram, TextureAddress + k, uint8_t(7 * k + 3));
         }
         begin(s, Bits32, OneCycle, NoTlut);
         s.textureImage(I, Bits8, 8, TextureAddress);
         s.tile(7, {I, Bits8, 1, 0});
         s.loadTile(7, 0, 0, 7 * 4, 3 * 4);
         s.tile(0, {I, Bits8, 1, 0});
         s.tileSize(0, 0, 0, 7 * 4, 3 * 4);
         s.textureRectangle(6 * 4, 4 * 4, 10 * 4, 12 * 4, 0, 0, 0, 1 << 10, 1 << 10, true);
     }},
    {"WrappedTile", Bits32,
     [](uint8_t* ram, Scene& s) {
         // A 4 x 4 RGBA32 texture repeated over 12 x 10 pixels from texel (1, 2).
         for (uint32_t k = 0; k < 16; k++) {
             setGuestWord(ram, TextureAddress + 4 * k,
                          (16 * k + 5) << 24 | (250 - 13 * k) << 16 | (7 * k + 100) << 8 | (11 * k + 20));
         }
         begin(s, Bits32, OneCycle, NoTlut);
         s.textureImage(RGBA, Bits32, 4, TextureAddress);
         s.tile(7, {RGBA, Bits32, 1, 0});
         s.loadTile(7, 0, 0, 3 * 4, 3 * 4);
         TileFields wrapped{RGBA, Bits32, 1, 0};
         wrapped.masks = wrapped.maskt = 2;
         s.tile(0, wrapped);
         s.tileSize(0, 0, 0, 3 * 4, 3 * 4);
         s.textureRectangle(2 * 4, 3 * 4, 14 * 4, 13 * 4, 0, 1 << 5, 2 << 5, 1 << 10, 1 << 10);
     }},
    {"MirroredTileThroughAnIa16Palette", Bits32,
     [](uint8_t* ram, Scene& s) {
         // 8 x 8 CI8 texels, 256 IA16 palette entries, mirrored over 24 x 20 pixels.
         for (uint32_t k = 0; k < 64; k++) {
             setGuestByte(ram, TextureAddress + k, uint8_t(5 * k + 17));
         }
         for (uint32_t i = 0; i < 256; i++) {
             setGuestHalf(ram, PaletteAddress + 2 * i, uint16_t((i ^ 0x5A) << 8 | (255 - i)));
         }
         begin(s, Bits32, OneCycle, TlutIa16);
         s.textureImage(RGBA, Bits16, 256, PaletteAddress);
         s.tile(7, {RGBA, Bits4, 0, 256});
         s.loadTlut(7, 256);
         s.textureImage(CI, Bits8, 8, TextureAddress);
         s.tile(7, {CI, Bits8, 1, 0});
         s.loadTile(7, 0, 0, 7 * 4, 7 * 4);
         TileFields mirrored{CI, Bits8, 1, 0};
         mirrored.cms = mirrored.cmt = Mirror;
         mirrored.masks = mirrored.maskt = 3;
         s.tile(0, mirrored);
         s.tileSize(0, 0, 0, 7 * 4, 7 * 4);
         s.textureRectangle(1 * 4, 2 * 4, 25 * 4, 22 * 4, 0, 0, 0, 1 << 10, 1 << 10);
     }},
    {"ShiftedTile", Bits16,
     [](uint8_t* ram, Scene& s) {
         // Shift 1 halves s, so one texel covers two pixels across; shift 15
         // doubles t against a step of half a texel, so rows stay 1:1.
         writeRgba16Texture(ram, 8, 8);
         begin(s, Bits16, OneCycle, NoTlut);
         loadRgba16Texture(s);
         TileFields shifted{RGBA, Bits16, 2, 0};
         shifted.shifts = 1;
         shifted.shiftt = 15;
         s.tile(0, shifted);
         s.textureRectangle(3 * 4, 4 * 4, 19 * 4, 12 * 4, 0, 0, 0, 1 << 10, 1 << 9);
     }},
    {"CopyModeCi4WithAnRgba16Palette", Bits16,
     [](uint8_t* ram, Scene& s) {
         // 8 x 2 CI4 texels, a permutation of 0-15, through palette 3.
         for (uint32_t k = 0; k < 16; k += 2) {
             setGuestByte(ram, TextureAddress + k / 2, uint8_t(((7 * k + 3) & 15) << 4 | ((7 * (k + 1) + 3) & 15)));
         }
         for (uint32_t i = 0; i < 16; i++) {
             setGuestHalf(ram, PaletteAddress + 2 * i, uint16_t((i * 0x0842 + 0x1084) | (i & 1)));
         }
         begin(s, Bits16, Copy, TlutRgba16);
         s.textureImage(RGBA, Bits16, 16, PaletteAddress);
         s.tile(7, {RGBA, Bits4, 0, 256 + 16 * 3});
         s.loadTlut(7, 16);
         s.textureImage(CI, Bits8, 4, TextureAddress);
         s.tile(7, {CI, Bits8, 1, 0});
         s.loadTile(7, 0, 0, 3 * 4, 1 * 4);
         s.tile(0, {CI, Bits4, 1, 0, 3});
         s.tileSize(0, 0, 0, 7 * 4, 1 * 4);
         s.textureRectangle(4 * 4, 4 * 4, 11 * 4, 5 * 4, 0, 0, 0, 4 << 10, 1 << 10);
     }},
    {"TopBetweenTwoPixels", Bits16,
     [](uint8_t* ram, Scene& s) {
         writeRgba16Texture(ram, 8, 8);
         begin(s, Bits16, OneCycle, NoTlut);
         loadRgba16Texture(s);
         // Top at 5.5: drawn from row 6 on, one texel row further down.
         s.textureRectangle(2 * 4, 5 * 4 + 2, 10 * 4, 12 * 4 + 2, 0, 0, 0, 1 << 10, 1 << 10);
     }},
    {"PartlyOutsideTheScissor", Bits16,
     [](uint8_t* ram, Scene& s) {
         writeRgba16Texture(ram, 8, 8);
         begin(s, Bits16, OneCycle, NoTlut);
         loadRgba16Texture(s);
         s.scissorPixels(4, 3, 20, 12);
         s.textureRectangle(0, 0, 8 * 4, 8 * 4, 0, 0, 0, 1 << 10, 1 << 10);
         s.textureRectangle(15 * 4, 8 * 4, 23 * 4, 16 * 4, 0, 0, 0, 1 << 10, 1 << 10);
     }},
    {"FortyTexturesInOneFrame", Bits16,
     [](uint8_t* ram, Scene& s) {
         // More textures than a fixed texture array holds (lavapipe's holds
         // 31): forty 2 x 2 RGBA16 textures, every texel distinct, each drawn
         // 1:1 in a cell of its own, ten to a row.
         for (uint32_t t = 0; t < 40; t++) {
             for (uint32_t k = 0; k < 4; k++) {
                 setGuestHalf(ram, TextureAddress + 8 * t + 2 * k, rgba16Texel(4 * t + k));
             }
         }
         begin(s, Bits16, OneCycle, NoTlut);
         for (uint32_t t = 0; t < 40; t++) {
             s.textureImage(RGBA, Bits16, 2, TextureAddress + 8 * t);
             s.tile(7, {RGBA, Bits16, 1, 0});
             s.loadTile(7, 0, 0, 1 * 4, 1 * 4);
             s.tile(0, {RGBA, Bits16, 1, 0});
             s.tileSize(0, 0, 0, 1 * 4, 1 * 4);
             const uint32_t x = 1 + (t % 10) * 3, y = 1 + (t / 10) * 3;
             s.textureRectangle(x * 4, y * 4, (x + 2) * 4, (y + 2) * 4, 0, 0, 0, 1 << 10, 1 << 10);
         }
     }},
    {"ConstantColours", Bits32,
     [](uint8_t*, Scene& s) {
         begin(s, Bits32, OneCycle, NoTlut);
         s.primColor(0x11223344);
         s.envColor(0x55667788);
         s.combine(ColorPrim, AlphaPrim);
         s.fillRectangle(2 * 4, 2 * 4, 10 * 4, 6 * 4);
         s.combine(ColorEnv, AlphaEnv);
         s.fillRectangle(12 * 4, 3 * 4, 20 * 4, 9 * 4);
     }},
    {"HalfTexelStart", Bits16,
     [](uint8_t* ram, Scene& s) {
         // From (0.5, 0.5): a pixel's corner reads texel (i, j), its centre (i + 1, j + 1).
         writeRgba16Texture(ram, 8, 8);
         begin(s, Bits16, OneCycle, NoTlut);
         loadRgba16Texture(s);
         s.textureRectangle(3 * 4, 2 * 4, 10 * 4, 9 * 4, 0, 1 << 4, 1 << 4, 1 << 10, 1 << 10);
     }},
    {"ShrunkTwoToOne", Bits16,
     [](uint8_t* ram, Scene& s) {
         // Two texels per pixel: a pixel's corner reads texel 2i, its centre 2i + 1.
         writeRgba16Texture(ram, 8, 8);
         begin(s, Bits16, OneCycle, NoTlut);
         loadRgba16Texture(s);
         s.textureRectangle(4 * 4, 4 * 4, 8 * 4, 8 * 4, 0, 0, 0, 2 << 10, 2 << 10);
     }},
    {"ClampedPastItsEdgeOnBothAxes", Bits32,
     [](uint8_t* ram, Scene& s) {
         // A 6 x 5 tile of the loaded 8 x 8 texels, masked at 8 so only its
         // clamp bits stop it wrapping, drawn 12 x 10 from its corner: the
         // texels past its edge exist and differ from the last ones.
         writeRgba16Texture(ram, 8, 8);
         begin(s, Bits32, OneCycle, NoTlut);
         loadRgba16Texture(s);
         TileFields clamped{RGBA, Bits16, 2, 0};
         clamped.cms = clamped.cmt = Clamp;
         clamped.masks = clamped.maskt = 3;
         s.tile(0, clamped);
         s.tileSize(0, 0, 0, 5 * 4, 4 * 4);
         s.textureRectangle(2 * 4, 3 * 4, 14 * 4, 13 * 4, 0, 0, 0, 1 << 10, 1 << 10);
     }},
    {"ClampedPastBothEdgesOfATileWithAnUpperLeftCorner", Bits32,
     [](uint8_t* ram, Scene& s) {
         // Tile (2, 1)-(6, 5): s and t from 0 start two texels and one texel
         // before its corner, and run past its far edge.
         writeRgba16Texture(ram, 8, 8);
         begin(s, Bits32, OneCycle, NoTlut);
         loadRgba16Texture(s);
         TileFields clamped{RGBA, Bits16, 2, 0};
         clamped.cms = clamped.cmt = Clamp;
         clamped.masks = clamped.maskt = 3;
         s.tile(0, clamped);
         s.tileSize(0, 2 * 4, 1 * 4, 6 * 4, 5 * 4);
         s.textureRectangle(3 * 4, 2 * 4, 13 * 4, 11 * 4, 0, 0, 0, 1 << 10, 1 << 10);
     }},
    {"ClampedPastItsEdgeWithASmallerMask", Bits32,
     [](uint8_t* ram, Scene& s) {
         // A 6 x 7 tile masked at 4 texels, mirrored across and wrapped down,
         // drawn 10 x 10 from its corner: past its clamp edge it repeats the
         // masked last texel (2 across, 2 down), not the masked texel after it.
         writeRgba16Texture(ram, 8, 8);
         begin(s, Bits32, OneCycle, NoTlut);
         loadRgba16Texture(s);
         TileFields clamped{RGBA, Bits16, 2, 0};
         clamped.cms = Clamp | Mirror;
         clamped.cmt = Clamp;
         clamped.masks = clamped.maskt = 2;
         s.tile(0, clamped);
         s.tileSize(0, 0, 0, 5 * 4, 6 * 4);
         s.textureRectangle(2 * 4, 3 * 4, 12 * 4, 13 * 4, 0, 0, 0, 1 << 10, 1 << 10);
     }},
    {"WrappedTileWithAnUpperLeftCorner", Bits16,
     [](uint8_t* ram, Scene& s) {
         // Tile (1, 3)-(7, 7) wrapping every 4 texels, from texel (2, 5).
         writeRgba16Texture(ram, 8, 8);
         begin(s, Bits16, OneCycle, NoTlut);
         loadRgba16Texture(s);
         TileFields wrapped{RGBA, Bits16, 2, 0};
         wrapped.masks = wrapped.maskt = 2;
         s.tile(0, wrapped);
         s.tileSize(0, 1 * 4, 3 * 4, 7 * 4, 7 * 4);
         s.textureRectangle(4 * 4, 3 * 4, 14 * 4, 12 * 4, 0, 2 << 5, 5 << 5, 1 << 10, 1 << 10);
     }},
    {"ColourIndexedReadOfAFramebuffer", Bits16,
     [](uint8_t* ram, Scene& s) {
         // The source image, whose pixel k holds the bytes 2k and 2k + 1, is
         // loaded as it was drawn, 16-bit, and read as 16 x 8 CI8 texels.
         writeSourceImageAndPalette(ram);
         drawSourceImage(s);
         s.textureImage(CI, Bits16, 8, SourceImageAddress);
         s.tile(7, {CI, Bits16, 2, 0});
         s.loadTile(7, 0, 0, 7 * 4, 7 * 4);
         s.tile(0, {CI, Bits8, 2, 0});
         s.tileSize(0, 0, 0, 15 * 4, 7 * 4);
         s.textureRectangle(6 * 4, 5 * 4, 21 * 4, 12 * 4, 0, 0, 0, 4 << 10, 1 << 10);
     },
     Case::Source::TileCopy},
    {"ColourIndexedLoadOfAFramebufferAsEightBit", Bits16,
     [](uint8_t* ram, Scene& s) {
         // The same image loaded as 8-bit texels: the load's rows do not match
         // a copy of the framebuffer, so its texels are the bytes in RDRAM.
         writeSourceImageAndPalette(ram);
         drawSourceImage(s);
         s.textureImage(CI, Bits8, 16, SourceImageAddress);
         s.tile(7, {CI, Bits8, 2, 0});
         s.loadTile(7, 0, 0, 15 * 4, 7 * 4);
         s.tile(0, {CI, Bits8, 2, 0});
         s.tileSize(0, 0, 0, 15 * 4, 7 * 4);
         s.textureRectangle(6 * 4, 5 * 4, 21 * 4, 12 * 4, 0, 0, 0, 4 << 10, 1 << 10);
     },
     Case::Source::Ram},
};

class RectangleReferenceGpuTest : public RdpSceneGpuTest,
                                 public testing::WithParamInterface<std::tuple<size_t, ListForm>> {};

TEST_P(RectangleReferenceGpuTest, DrawsThePixelsOfTheReference) {
    const Case& c = cases[std::get<0>(GetParam())];
    Scene scene;
    c.build(ram(), scene);
    scene.fullSync();
    const std::vector<uint8_t> expected = runOnReference(scene);
    runOnRenderer(scene, std::get<1>(GetParam()));
    expectImage(expected, ImageAddress, Width, Height, c.siz, c.name);
    if (c.source != Case::Source::None) {
        expectImage(expected, SourceImageAddress, 8, 8, Bits16, std::string(c.name) + " (source image)");
        // The path the texels took: the GPU's copy of that image, reinterpreted
        // through the palette, or the bytes the frame wrote back to RDRAM.
        const Vidra::Workload& w = workloadQueue->workloads[workloadQueue->lastWorkloadIndex()];
        bool fromFramebuffer = false, copied = false;
        for (const Vidra::DrawCallTile& tile : w.drawData.tileReferences) {
            fromFramebuffer = fromFramebuffer || (tile.valid && tile.fromFramebuffer);
            copied = copied || (tile.valid && tile.tileCopyUsable && tile.needsReinterpretation);
        }
        EXPECT_TRUE(fromFramebuffer) << "no draw sampled what the frame drew";
        EXPECT_EQ(copied, c.source == Case::Source::TileCopy) << "texels from a reinterpreted tile copy";
    }
    EXPECT_EQ(takeValidationLog(), "");
}

INSTANTIATE_TEST_SUITE_P(Scenes, RectangleReferenceGpuTest,
                         testing::Combine(testing::Range(size_t(0), std::size(cases)),
                                          testing::Values(ListForm::RawRdp, ListForm::F3dex2)),
                         [](const testing::TestParamInfo<std::tuple<size_t, ListForm>>& info) {
                             return std::string(cases[std::get<0>(info.param)].name) + "_" +
                                    listFormName(std::get<1>(info.param));
                         });

// Each scene drawn once by the uber pipelines alone and once by the
// pipelines specialised for its draws: the same image, byte for byte.
class UberAndSpecialisedRectangleGpuTest : public RdpSceneGpuTest, public testing::WithParamInterface<size_t> {};

TEST_P(UberAndSpecialisedRectangleGpuTest, DrawTheSamePixels) {
    const Case& c = cases[GetParam()];
    Scene scene;
    c.build(ram(), scene);
    scene.fullSync();
    const uint32_t bytes = Width * Height * (c.siz == Bits32 ? 4 : 2);
    const UberAndSpecialised images =
        renderUberAndSpecialised([&] { runOnRenderer(scene, ListForm::F3dex2); }, ImageAddress, bytes);
    EXPECT_EQ(images.uber, images.specialised) << c.name;
    EXPECT_EQ(takeValidationLog(), "");
}

INSTANTIATE_TEST_SUITE_P(Scenes, UberAndSpecialisedRectangleGpuTest, testing::Range(size_t(0), std::size(cases)),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(cases[info.param].name);
                         });

using namespace Vidra;

// Rectangles at 1:1, magnified twice, flipped and wrapped from one texture,
// into a 32-bit image whose pixels a render target holds exactly.
Scene scaledScene(uint8_t* ram) {
    writeRgba16Texture(ram, 8, 8);
    Scene s;
    begin(s, Bits32, OneCycle, NoTlut);
    loadRgba16Texture(s);
    TileFields wrapped{RGBA, Bits16, 2, 0};
    wrapped.masks = wrapped.maskt = 2;
    s.tile(1, wrapped);
    s.tileSize(1, 0, 0, 7 * 4, 7 * 4);
    s.textureRectangle(1 * 4, 1 * 4, 9 * 4, 9 * 4, 0, 0, 0, 1 << 10, 1 << 10);
    s.textureRectangle(11 * 4, 1 * 4, 27 * 4, 17 * 4, 0, 0, 0, 1 << 9, 1 << 9);
    s.textureRectangle(1 * 4, 12 * 4, 9 * 4, 20 * 4, 0, 0, 0, 1 << 10, 1 << 10, true);
    s.textureRectangle(20 * 4, 18 * 4, 30 * 4, 23 * 4, 1, 1 << 5, 0, 1 << 10, 1 << 10);
    s.fullSync();
    return s;
}

class ScaledRectangleGpuTest : public RdpSceneGpuTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(ScaledRectangleGpuTest, EachSampleShowsTheNativePixelItFallsIn) {
    const uint32_t factor = GetParam();
    const Scene scene = scaledScene(ram());
    const std::vector<uint8_t> expected = runOnReference(scene);
    runOnRenderer(scene, ListForm::RawRdp);
    expectImage(expected, ImageAddress, Width, Height, Bits32, "native");
    const std::vector<uint8_t> texels = renderScaled(ImageAddress, Width, Height, factor);
    ASSERT_EQ(texels.size(), size_t(Width * factor * Height * factor * 4));
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < Height * factor; y++) {
        for (uint32_t x = 0; x < Width * factor; x++) {
            const uint32_t want =
                rdp_reference::guestWord(expected.data(), ImageAddress + 4 * ((y / factor) * Width + x / factor));
            const uint8_t* t = &texels[4 * (size_t(y) * Width * factor + x)];
            const uint32_t got = uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | t[3];
            if (got != want && wrong++ < 10) {
                ADD_FAILURE() << "sample (" << x << ", " << y << ") of native pixel (" << x / factor << ", "
                              << y / factor << ") is 0x" << std::hex << got << ", want 0x" << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "samples that differ at " << factor << "x";
    EXPECT_EQ(takeValidationLog(), "");
}

INSTANTIATE_TEST_SUITE_P(ResolutionScale, ScaledRectangleGpuTest, testing::Values(2u, 4u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return std::to_string(info.param) + "x";
                         });

// How a scene's rectangles are filtered: the texture filter each of its
// one-cycle other modes gets, and the user's three-point filter setting
// (without it, filter 2 is the four-texel bilinear filter).
struct Sampling {
    const char* name;
    uint32_t filter;
    bool threePoint;
};
const Sampling samplings[] = {{"Point", 0, true}, {"Average", 3, true}, {"Bilinear", 2, false}};

Scene withFilter(const Scene& scene, uint32_t filter) {
    Scene s = scene;
    for (size_t i = 0; i < s.commands.size(); i++) {
        uint32_t w0 = uint32_t(s.commands[i] >> 32);
        const uint32_t op = w0 >> 24;
        if (op == 0xE4 || op == 0xE5) {
            i++;  // the rectangle's second word
        } else if (op == 0xEF && ((w0 >> 20) & 3) < 2) {
            w0 = (w0 & ~(3u << 12)) | filter << 12;
            s.commands[i] = rdp_reference::command(w0, uint32_t(s.commands[i]));
        }
    }
    return s;
}

// Output scales factor / divisor.
struct Scale {
    uint32_t factor, divisor;
};
constexpr Scale scales[] = {{2, 1}, {3, 1}, {4, 1}, {5, 2}};

// The native pixel whose area holds output pixel p's centre at a scale of
// factor / divisor. A centre on the edge between two native pixels belongs to
// the first, as a rectangle whose edge falls there covers it.
uint32_t nativePixel(uint32_t p, Scale scale) {
    return ((2 * p + 1) * scale.divisor + 2 * scale.factor - 1) / (2 * scale.factor) - 1;
}

// A pixel of the colour target within a footprint's colours; a 16-bit image's
// colour channels compare as the 5-bit values the target holds them at.
bool withinFootprint(const uint8_t* pixel, const rdp_reference::Footprint& f, uint32_t siz) {
    const uint8_t low[4] = {f.low.r, f.low.g, f.low.b, f.low.a};
    const uint8_t high[4] = {f.high.r, f.high.g, f.high.b, f.high.a};
    bool inside = true;
    for (int c = 0; c < 4; c++) {
        const uint32_t drop = siz == Bits16 && c < 3 ? 3 : 0;
        inside = inside && (pixel[c] >> drop) >= (low[c] >> drop) && (pixel[c] >> drop) <= (high[c] >> drop);
    }
    return inside;
}

using Upscale2D = UserConfiguration::Upscale2D;

class UpscaledRectangleGpuTest : public RdpSceneGpuTest,
                                 public testing::WithParamInterface<std::tuple<size_t, ListForm, size_t>> {};

// Each scene drawn at 2x, 3x, 4x and 2.5x under each upscale-2D setting. A
// rectangle drawn at the native resolution (Original; ScaledOnly with unit
// steps) shows, at every output pixel, the scale-1 pixel whose area holds the
// pixel's centre, exactly, whatever the filter; any other rectangle's pixel
// stays within the colours of the texels around its native pixel's area.
TEST_P(UpscaledRectangleGpuTest, EachPixelFollowsTheScaleOnePicture) {
    const Case& c = cases[std::get<0>(GetParam())];
    const ListForm form = std::get<1>(GetParam());
    const Sampling& sampling = samplings[std::get<2>(GetParam())];
    const uint32_t bytes = c.siz == Bits32 ? 4 : 2;
    user.threePointFiltering = sampling.threePoint;
    const std::pair<Upscale2D, const char*> modes[] = {
        {Upscale2D::Original, "Original"}, {Upscale2D::ScaledOnly, "ScaledOnly"}, {Upscale2D::All, "All"}};
    for (const auto& [mode, modeName] : modes) {
        SCOPED_TRACE(modeName);
        user.upscale2D = mode;
        Scene built;
        c.build(ram(), built);
        Scene scene = withFilter(built, sampling.filter);
        scene.fullSync();
        std::vector<uint8_t> expected(ram(), ram() + memoryBytes);
        rdp_reference::Rdp model(expected.data(), uint32_t(expected.size()));
        model.run(scene.commands);
        runOnRenderer(scene, form);
        // No workload thread runs here: free the slot the full sync handed on,
        // as that thread would, so the next setting's frame does not wait for it.
        {
            std::lock_guard<std::mutex> lock(workloadQueue->cursorMutex);
            workloadQueue->readCursor = (workloadQueue->writeCursor + 3) & 3;
        }
        workloadQueue->slotFreed.notify_all();
        // A filter between texels is outside what the model predicts pixel for pixel.
        if (model.unsupported.empty()) {
            expectImage(expected, ImageAddress, Width, Height, c.siz, "scale 1");
        }
        const std::vector<uint8_t> scaleOne = renderScaled(ImageAddress, Width, Height, 1);
        for (const Scale scale : scales) {
            const std::vector<uint8_t> texels = renderScaled(ImageAddress, Width, Height, scale.factor, scale.divisor);
            const uint32_t w = Width * scale.factor / scale.divisor, h = Height * scale.factor / scale.divisor;
            ASSERT_EQ(texels.size(), size_t(w) * h * 4);
            uint32_t wrong = 0;
            for (uint32_t y = 0; y < h; y++) {
                for (uint32_t x = 0; x < w; x++) {
                    const uint32_t nx = nativePixel(x, scale), ny = nativePixel(y, scale);
                    const auto found = model.footprints.find(ImageAddress + bytes * (ny * Width + nx));
                    ASSERT_NE(found, model.footprints.end()) << "native pixel " << nx << ", " << ny;
                    const rdp_reference::Footprint& f = found->second;
                    const bool atNative = !f.textured || mode == Upscale2D::Original ||
                                          (mode == Upscale2D::ScaledOnly && f.unitSteps);
                    const uint8_t* got = &texels[4 * (size_t(y) * w + x)];
                    const uint8_t* want = &scaleOne[4 * (size_t(ny) * Width + nx)];
                    const bool right = atNative ? std::equal(got, got + 4, want) : withinFootprint(got, f, c.siz);
                    if (!right && wrong++ < 6) {
                        ADD_FAILURE() << scale.factor << "/" << scale.divisor << "x pixel (" << x << ", " << y
                                      << ") of native (" << nx << ", " << ny << ") is " << int(got[0]) << " "
                                      << int(got[1]) << " " << int(got[2]) << " " << int(got[3])
                                      << (atNative ? ", the scale-1 pixel " : ", outside ") << int(want[0]) << " "
                                      << int(want[1]) << " " << int(want[2]) << " " << int(want[3]);
                    }
                }
            }
            EXPECT_EQ(wrong, 0u) << "pixels that differ at " << scale.factor << "/" << scale.divisor << "x";
        }
    }
    EXPECT_EQ(takeValidationLog(), "");
}

// The scenes the display-list side draws in one framebuffer; a tile copy and
// what it samples need the source image drawn at the same scale.
std::vector<size_t> singleImageScenes() {
    std::vector<size_t> indices;
    for (size_t i = 0; i < std::size(cases); i++) {
        if (cases[i].source == Case::Source::None) {
            indices.push_back(i);
        }
    }
    return indices;
}

INSTANTIATE_TEST_SUITE_P(Scenes, UpscaledRectangleGpuTest,
                         testing::Combine(testing::ValuesIn(singleImageScenes()),
                                          testing::Values(ListForm::RawRdp, ListForm::F3dex2),
                                          testing::Range(size_t(0), std::size(samplings))),
                         [](const testing::TestParamInfo<std::tuple<size_t, ListForm, size_t>>& info) {
                             return std::string(cases[std::get<0>(info.param)].name) + "_" +
                                    listFormName(std::get<1>(info.param)) + "_" +
                                    samplings[std::get<2>(info.param)].name;
                         });

// The alpha compare against the blend colour: a pixel is kept when its alpha
// is at or above the blend colour's. Each case draws two rectangles of flat
// alpha, one exactly at the blend colour's alpha and one a step below it,
// over a cleared 32-bit image, by the uber pipelines alone and by the
// specialised ones; the first is drawn, the second leaves the image as it
// was. The alpha comes from the primitive or the environment colour, in one
// cycle or from the first of two.
struct AlphaCompareCase {
    const char* name;
    uint32_t cycle;  // OneCycle or TwoCycles
    bool fromEnvironment;  // else from the primitive colour
    uint8_t threshold;  // the blend colour's alpha
};

void PrintTo(const AlphaCompareCase& test, std::ostream* out) { *out << test.name; }

constexpr uint32_t TwoCycles = 1;
constexpr Inputs ColorCombined{15, 15, 31, 0}, AlphaCombined{7, 7, 7, 0};

// Set combine with the given inputs for each cycle.
Command combineCycles(Inputs color0, Inputs alpha0, Inputs color1, Inputs alpha1) {
    return command(0xFC000000 | color0.a << 20 | color0.c << 15 | alpha0.a << 12 | alpha0.c << 9 | color1.a << 5 |
                       color1.c,
                   color0.b << 28 | color1.b << 24 | alpha1.a << 21 | alpha1.c << 18 | color0.d << 15 |
                       alpha0.b << 12 | alpha0.d << 9 | color1.d << 6 | alpha1.b << 3 | alpha1.d);
}

const AlphaCompareCase alphaCompareCases[] = {
    {"OneCycleHalfAlphaPrimitive", OneCycle, false, 0x80},
    {"OneCycleOpaquePrimitive", OneCycle, false, 0xFF},
    {"OneCycleLowestStepEnvironment", OneCycle, true, 0x01},
    {"OneCycleClearThresholdPrimitive", OneCycle, false, 0x00},
    {"TwoCyclesHalfAlphaEnvironment", TwoCycles, true, 0x80},
    {"TwoCyclesOpaqueEnvironment", TwoCycles, true, 0xFF},
    {"TwoCyclesLowestStepPrimitive", TwoCycles, false, 0x01},
    {"TwoCyclesClearThresholdEnvironment", TwoCycles, true, 0x00},
};

class AlphaCompareGpuTest : public RdpSceneGpuTest, public testing::WithParamInterface<AlphaCompareCase> {};

TEST_P(AlphaCompareGpuTest, APixelAtTheBlendAlphaIsDrawnAndOneAStepBelowIsNot) {
    const AlphaCompareCase& test = GetParam();
    constexpr uint32_t Background = 0x0A0B0C0D;
    // Pixels [x0, x1) x [y0, y1), their colour and whether the compare keeps them.
    struct Rectangle {
        uint32_t x0, y0, x1, y1;
        uint32_t rgba;
        bool drawn;
    };
    std::vector<Rectangle> rectangles = {{2, 4, 14, 20, 0xC0408000u | test.threshold, true}};
    if (test.threshold > 0) {
        rectangles.push_back({18, 4, 30, 20, 0x30D06000u | uint32_t(test.threshold - 1), false});
    }

    Scene s;
    s.colorImage(RGBA, Bits32, Width, ImageAddress);
    s.scissorPixels(0, 0, Width, Height);
    s.otherMode(Fill, NoTlut);
    s.fillColor(Background);
    s.fillRectangle(0, 0, (Width - 1) * 4, (Height - 1) * 4);
    // No dither; alpha compare against the blend colour, both blender cycles
    // passing the pixel on.
    s.commands.push_back(command(0xEF000000 | test.cycle << 20 | 6u << 9 | 3u << 6 | 3u << 4, 0x0F0A0000 | 1));
    s.commands.push_back(command(0xF9000000, 0x11223300 | test.threshold));
    const Inputs color = test.fromEnvironment ? ColorEnv : ColorPrim;
    const Inputs alpha = test.fromEnvironment ? AlphaEnv : AlphaPrim;
    if (test.cycle == TwoCycles) {
        s.commands.push_back(combineCycles(color, alpha, ColorCombined, AlphaCombined));
    } else {
        s.combine(color, alpha);
    }
    for (const Rectangle& r : rectangles) {
        if (test.fromEnvironment) {
            s.envColor(r.rgba);
        } else {
            s.primColor(r.rgba);
        }
        s.fillRectangle(r.x0 * 4, r.y0 * 4, r.x1 * 4, r.y1 * 4);
    }
    s.fullSync();

    const UberAndSpecialised images = renderUberAndSpecialised([&] { runOnRenderer(s, ListForm::F3dex2); },
                                                               ImageAddress, Width * Height * 4);
    for (const bool uber : {true, false}) {
        const std::vector<uint8_t>& image = uber ? images.uber : images.specialised;
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                uint32_t want = Background;
                for (const Rectangle& r : rectangles) {
                    if (r.drawn && x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) want = r.rgba;
                }
                const uint32_t got = rdp_reference::guestWord(image.data(), 4 * (y * Width + x));
                if (got != want && wrong++ < 4) {
                    ADD_FAILURE() << (uber ? "uber" : "specialised") << ", pixel (" << x << ", " << y << ") is 0x"
                                  << std::hex << got << ", want 0x" << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << (uber ? "uber" : "specialised") << " pipelines";
    }
    EXPECT_EQ(takeValidationLog(), "");
}

INSTANTIATE_TEST_SUITE_P(Thresholds, AlphaCompareGpuTest, testing::ValuesIn(alphaCompareCases),
                         [](const testing::TestParamInfo<AlphaCompareCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace gpu_test
