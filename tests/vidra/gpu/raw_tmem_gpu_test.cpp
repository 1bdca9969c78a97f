// Tiles whose texels can run past the end of TMEM are sampled from the raw
// TMEM bytes instead of a decoded texture. Each scene draws one texture twice
// from the same TMEM, 1:1: through a tile that fits TMEM (the decoded path)
// and through the same tile with a clamp edge a thousand rows down (the raw
// path); both must equal the CPU model of the rasteriser and each other, for
// every format, palette kind and TLUT setting; and again drawn past the
// tiles' clamp edge across, where both repeat the last texel of each row.

#include "rdp_scene_fixture.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace gpu_test {
namespace {

using namespace rdp;
using rdp_reference::guestWord;
using rdp_reference::setGuestByte;
using rdp_reference::setGuestHalf;

constexpr uint32_t ImageAddress = 0x100000;
constexpr uint32_t TextureAddress = 0x20000;
constexpr uint32_t PaletteAddress = 0x21000;
constexpr uint32_t Width = 32, Height = 24;
// A clamp edge this far down makes the tile's span pass TMEM's 4 KiB.
constexpr uint32_t FarRow = 1000;

struct Case {
    const char* name;
    uint32_t fmt, siz;
    uint32_t tlut;  // other-mode TLUT type
    uint32_t palette = 0;
    uint32_t tmem = 0;     // TMEM word of the texture
    uint32_t height = 8;   // texel rows
    // False where the model leaves the texel's meaning open; the two paths
    // are still held to each other.
    bool modelled = true;
};

// Texels per row: every row is 8 bytes of a 4- or 8-bit texture, 16 bytes of
// a 16-bit one and 32 bytes of a 32-bit one.
uint32_t texelsPerRow(const Case& c) { return c.siz == Bits4 ? 16 : 8; }
uint32_t rowBytes(const Case& c) { return c.siz == Bits4 ? 8 : 8u << (c.siz - 1); }
// TMEM words per row: a 32-bit RGBA row keeps half its bytes in each half.
uint32_t tileLine(const Case& c) { return (c.fmt == RGBA && c.siz == Bits32 ? rowBytes(c) / 2 : rowBytes(c)) / 8; }

const Case cases[] = {
    {"Rgba16", RGBA, Bits16, NoTlut},
    {"Rgba16WithATlutOn", RGBA, Bits16, TlutRgba16},
    {"Ia16", IA, Bits16, NoTlut},
    {"Rgba32", RGBA, Bits32, NoTlut},
    // Rows 16 to 19 wrap from the end of TMEM's lower half to its start.
    {"Rgba32WrappingInTheLowerHalf", RGBA, Bits32, NoTlut, 0, 0xE0, 20},
    {"Ia32", IA, Bits32, NoTlut},
    {"I32", I, Bits32, NoTlut},
    {"Ci4Rgba16Palette", CI, Bits4, TlutRgba16, 5},
    {"Ci4Ia16Palette", CI, Bits4, TlutIa16, 9},
    {"Ci8Rgba16Palette", CI, Bits8, TlutRgba16},
    {"Ci8Ia16Palette", CI, Bits8, TlutIa16},
    {"Ci8WithoutTlut", CI, Bits8, NoTlut},
    {"Ci4WithoutTlut", CI, Bits4, NoTlut, 3, 0, 8, false},
    {"I4", I, Bits4, NoTlut},
    {"Ia4", IA, Bits4, NoTlut},
    {"I8", I, Bits8, NoTlut},
    {"Ia8", IA, Bits8, NoTlut},
    {"I4ThroughAnIa16Palette", I, Bits4, TlutIa16, 2},
    {"Ia4ThroughAnRgba16Palette", IA, Bits4, TlutRgba16, 14},
    {"I8ThroughAnRgba16Palette", I, Bits8, TlutRgba16},
    {"Ia8ThroughAnIa16Palette", IA, Bits8, TlutIa16},
};

// Texture bytes that differ from texel to texel (4-bit rows each a different
// turn of the sixteen values), and 256 palette entries that differ from each
// other, their RGBA16 alpha bit alternating.
void writeTextureAndPalette(uint8_t* ram, const Case& c) {
    const uint32_t bytes = rowBytes(c) * c.height;
    for (uint32_t k = 0; k < bytes; k++) {
        const uint32_t row = k / rowBytes(c);
        // Bytes 256 apart differ too, so no two 32-bit texels are alike.
        uint8_t value = uint8_t(k * 73 + 41 + (k / 256) * 17);
        if (c.siz == Bits4) {
            const uint32_t first = 2 * (k % rowBytes(c)) + row;
            value = uint8_t(((7 * first) & 15) << 4 | ((7 * (first + 1)) & 15));
        }
        setGuestByte(ram, TextureAddress + k, value);
    }
    for (uint32_t i = 0; i < 256; i++) {
        setGuestHalf(ram, PaletteAddress + 2 * i, uint16_t(((i * 0x9E37 + 0x1234) & 0xFFFE) | (i & 1)));
    }
}

// Both rectangles are drawnWidth texels wide, the tiles' width unless given.
Scene rawTmemScene(const Case& c, uint32_t drawnWidth = 0) {
    Scene s;
    s.colorImage(RGBA, Bits32, Width, ImageAddress);
    s.scissorPixels(0, 0, Width, Height);
    s.otherMode(Fill, NoTlut);
    s.fillColor(0x0A0B0C0D);
    s.fillRectangle(0, 0, (Width - 1) * 4, (Height - 1) * 4);
    s.otherMode(OneCycle, c.tlut);
    s.combine(ColorTexel0, AlphaTexel0);
    if (c.tlut != NoTlut) {
        // 256 entries for 8-bit texels; a 4-bit tile's palette is its 16.
        const uint32_t entries = c.siz == Bits4 ? 16 : 256;
        const uint32_t first = c.siz == Bits4 ? 16 * c.palette : 0;
        s.textureImage(RGBA, Bits16, entries, PaletteAddress + 2 * first);
        s.tile(7, {RGBA, Bits4, 0, 256 + first});
        s.loadTlut(7, entries);
    }
    // 4-bit texels are loaded as the 8-bit image of the same bytes.
    const uint32_t loadSiz = c.siz == Bits4 ? Bits8 : c.siz;
    const uint32_t loadWidth = c.siz == Bits4 ? 8 : texelsPerRow(c);
    s.textureImage(c.fmt, loadSiz, loadWidth, TextureAddress);
    s.tile(7, {c.fmt, loadSiz, tileLine(c), c.tmem});
    s.loadTile(7, 0, 0, (loadWidth - 1) * 4, (c.height - 1) * 4);
    const uint32_t w = texelsPerRow(c);
    TileFields fields{c.fmt, c.siz, tileLine(c), c.tmem, c.palette};
    fields.cms = fields.cmt = Clamp;
    s.tile(0, fields);
    s.tileSize(0, 0, 0, (w - 1) * 4, (c.height - 1) * 4);
    s.tile(1, fields);
    s.tileSize(1, 0, 0, (w - 1) * 4, (FarRow - 1) * 4);
    const uint32_t drawn = drawnWidth != 0 ? drawnWidth : w;
    s.textureRectangle(0, 4, drawn * 4, (1 + c.height) * 4, 0, 0, 0, 1 << 10, 1 << 10);
    s.textureRectangle(16 * 4, 4, (16 + drawn) * 4, (1 + c.height) * 4, 1, 0, 0, 1 << 10, 1 << 10);
    s.fullSync();
    return s;
}

class RawTmemGpuTest : public RdpSceneGpuTest, public testing::WithParamInterface<size_t> {
protected:
    // The scene drawn drawnWidth texels across (the tiles' width unless
    // given): the model's picture, one draw through each path, and the two
    // rectangles alike over their drawn width.
    void expectBothPaths(const Case& c, uint32_t drawnWidth = 0);
};

TEST_P(RawTmemGpuTest, GivesTheTexelsOfTheDecodedPath) { expectBothPaths(cases[GetParam()]); }

void RawTmemGpuTest::expectBothPaths(const Case& c, uint32_t drawnWidth) {
    writeTextureAndPalette(ram(), c);
    const Scene scene = rawTmemScene(c, drawnWidth);
    const uint32_t drawn = drawnWidth != 0 ? drawnWidth : texelsPerRow(c);
    std::vector<uint8_t> expected;
    if (c.modelled) {
        expected = runOnReference(scene);
    }
    runOnRenderer(scene, ListForm::RawRdp);
    if (c.modelled) {
        expectImage(expected, ImageAddress, Width, Height, Bits32, c.name);
    }

    const Vidra::Workload& work = workloadQueue->workloads[workloadQueue->lastWorkloadIndex()];
    uint32_t decoded = 0, raw = 0;
    for (const Vidra::DrawCallTile& tile : work.drawData.tileReferences) {
        if (tile.valid) {
            (tile.beyondTMEM ? raw : decoded)++;
        }
    }
    EXPECT_EQ(decoded, 1u) << "one draw samples a decoded texture";
    EXPECT_EQ(raw, 1u) << "one draw samples raw TMEM";

    uint32_t differing = 0;
    for (uint32_t y = 1; y < 1 + c.height; y++) {
        for (uint32_t x = 0; x < drawn; x++) {
            const uint32_t fromDecoded = guestWord(ram(), ImageAddress + 4 * (y * Width + x));
            const uint32_t fromRaw = guestWord(ram(), ImageAddress + 4 * (y * Width + 16 + x));
            if (fromDecoded != fromRaw && differing++ < 8) {
                ADD_FAILURE() << "texel (" << x << ", " << y - 1 << "): raw TMEM gives 0x" << std::hex << fromRaw
                              << ", the decoded texture 0x" << fromDecoded;
            }
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(takeValidationLog(), "");
}

// Four texels past the clamp edge across: the decoded texture ends at that
// edge, raw TMEM runs on into the next row's bytes. One format of each TMEM
// layout with eight texels a row (so both rectangles still fit their halves
// of the image): 16-bit, 32-bit split between the halves, 8-bit through a
// palette, and 8-bit.
class RawTmemPastTheClampEdgeGpuTest : public RawTmemGpuTest {};

TEST_P(RawTmemPastTheClampEdgeGpuTest, RepeatsTheLastTexelOfEachRow) {
    const Case& c = cases[GetParam()];
    ASSERT_EQ(texelsPerRow(c), 8u);
    expectBothPaths(c, texelsPerRow(c) + 4);
}

std::vector<size_t> casesNamed(std::initializer_list<std::string_view> names) {
    std::vector<size_t> indices;
    for (size_t i = 0; i < std::size(cases); i++) {
        if (std::find(names.begin(), names.end(), cases[i].name) != names.end()) {
            indices.push_back(i);
        }
    }
    return indices;
}

std::string caseName(const testing::TestParamInfo<size_t>& info) { return cases[info.param].name; }

INSTANTIATE_TEST_SUITE_P(Formats, RawTmemGpuTest, testing::Range(size_t(0), std::size(cases)), caseName);
INSTANTIATE_TEST_SUITE_P(
    Formats, RawTmemPastTheClampEdgeGpuTest,
    testing::ValuesIn(casesNamed({"Rgba16", "Rgba32WrappingInTheLowerHalf", "Ci8Rgba16Palette", "Ia8"})), caseName);

}  // namespace
}  // namespace gpu_test
