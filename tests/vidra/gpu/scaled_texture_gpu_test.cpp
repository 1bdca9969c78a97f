// Textures with more texels than their tile, drawn at the resolutions players
// see: a texture pack's replacements (a PNG twice and a DDS with mipmaps four
// times the tile's size), GPU tile copies of a drawn framebuffer and their
// colour-indexed reinterpretation. A frame is rendered to RAM at the native
// resolution, then its pair is drawn again at a scale with the tile copies
// taken at that scale, and every sample is checked against the texel the
// rules give it. Every texel of every texture differs from the others.

#include "rdp_scene_fixture.hpp"

#include <functional>
#include <unordered_set>

#include "framebuffers/framebuffer_renderer.hpp"
#include "support/scratch_dir.hpp"

namespace gpu_test {
namespace {

using namespace rdp;
using namespace Vidra;
using rdp_reference::guestHalf;
using rdp_reference::guestWord;
using rdp_reference::setGuestHalf;
namespace fs = std::filesystem;

constexpr uint32_t ImageAddress = 0x100000;
constexpr uint32_t SourceImageAddress = 0x110000;
constexpr uint32_t TextureAddress = 0x20000;
constexpr uint32_t PaletteAddress = 0x21000;
constexpr uint32_t Width = 32, Height = 24;
constexpr uint32_t ClearColour32 = 0x0A0B0C0D;

Rgba rgbaOfHalf(uint16_t c) {
    auto expand = [](uint32_t c5) { return uint8_t((c5 << 3) | (c5 >> 2)); };
    return {expand((c >> 11) & 31), expand((c >> 6) & 31), expand((c >> 1) & 31), uint8_t((c & 1) ? 255 : 0)};
}

// The main image cleared in fill mode, then the mode and combiner of the scene.
void begin(Scene& s, uint32_t siz, uint32_t cycle, uint32_t filter = 0) {
    s.colorImage(RGBA, siz, Width, ImageAddress);
    s.scissorPixels(0, 0, Width, Height);
    s.otherMode(Fill, NoTlut);
    s.fillColor(siz == Bits16 ? 0x00010001 : ClearColour32);
    s.fillRectangle(0, 0, (Width - 1) * 4, (Height - 1) * 4);
    s.otherMode(cycle, NoTlut);
    if (filter != 0) {
        // The same mode with the texture filter field set.
        const uint64_t mode = s.commands.back();
        s.commands.back() = rdp_reference::command(uint32_t(mode >> 32) | filter << 12, uint32_t(mode));
    }
    s.combine(ColorTexel0, AlphaTexel0);
}

class ScaledTextureGpuTest : public RdpSceneGpuTest {
protected:
    // Pair `pairIndex` of the frame the display-list side rendered to RAM,
    // drawn again `factor` times the native size; `fillCopy` writes the
    // texels of its tile copies in place of the copy draws.
    std::vector<uint8_t> renderPair(uint32_t pairIndex, uint32_t factor,
                                    const std::function<void(TileCopy&)>& fillCopy = nullptr) {
        const Workload& w = workloadQueue->workloads[workloadQueue->lastWorkloadIndex()];
        ScaledRender render;
        render.pairIndex = pairIndex;
        render.width = Width;
        render.height = Height;
        render.colorSiz = pairIndex < w.fbPairCount ? uint32_t(w.fbPairs[pairIndex].colorSiz) : uint32_t(Bits32);
        render.factor = factor;
        render.fillCopy = fillCopy;
        return renderScaled(render);
    }

    // Every sample of a factor-times image against `check`, which returns
    // an empty string for a right sample; the first few wrong ones are named.
    static void expectSamples(const std::vector<uint8_t>& texels, uint32_t factor,
                              const std::function<std::string(uint32_t x, uint32_t y, Rgba got)>& check) {
        ASSERT_EQ(texels.size(), size_t(Width * factor * Height * factor * 4));
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < Height * factor; y++) {
            for (uint32_t x = 0; x < Width * factor; x++) {
                const uint8_t* t = &texels[4 * (size_t(y) * Width * factor + x)];
                const std::string problem = check(x, y, {t[0], t[1], t[2], t[3]});
                if (!problem.empty() && wrong++ < 10) {
                    ADD_FAILURE() << "sample (" << x << ", " << y << ") at " << factor << "x: " << problem;
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << "samples that differ at " << factor << "x";
    }
};

// ---- Replacement textures ----

// Distinct replacement texels that grow with x in red and with y in green, so
// a blend of neighbours lies between them and a texel from elsewhere does not.
Rgba replacementTexel(uint32_t size, uint32_t x, uint32_t y) {
    const uint32_t step = size == 16 ? 13 : 7;
    return {uint8_t(x * step + 3), uint8_t(y * step + 5), uint8_t((x * 13 + y * 29) & 255), 255};
}

// The 8 x 8 RGBA16 texture the pack replaces: a 1:1 rectangle at (3, 2), the
// same texture shrunk 2:1 into 4 x 4 pixels at (14, 2), and 1:1 through a tile
// mirrored every 8 texels over 16 x 10 pixels at (3, 12), into a 32-bit image.
constexpr uint32_t OneToOneX = 3, OneToOneY = 2, ShrunkX = 14, ShrunkY = 2, MirroredX = 3, MirroredY = 12;

Scene replacedScene(uint8_t* ram, uint32_t filter) {
    for (uint32_t k = 0; k < 64; k++) {
        setGuestHalf(ram, TextureAddress + 2 * k, uint16_t(((k * 37 + 11) & 0x7FFF) << 1 | 1));
    }
    Scene s;
    begin(s, Bits32, OneCycle, filter);
    s.textureImage(RGBA, Bits16, 8, TextureAddress);
    s.tile(7, {RGBA, Bits16, 2, 0});
    s.loadTile(7, 0, 0, 7 * 4, 7 * 4);
    s.tile(0, {RGBA, Bits16, 2, 0});
    s.tileSize(0, 0, 0, 7 * 4, 7 * 4);
    s.textureRectangle(OneToOneX * 4, OneToOneY * 4, (OneToOneX + 8) * 4, (OneToOneY + 8) * 4, 0, 0, 0, 1 << 10,
                       1 << 10);
    s.textureRectangle(ShrunkX * 4, ShrunkY * 4, (ShrunkX + 4) * 4, (ShrunkY + 4) * 4, 0, 0, 0, 2 << 10, 2 << 10);
    TileFields mirrored{RGBA, Bits16, 2, 0};
    mirrored.cms = mirrored.cmt = Mirror;
    mirrored.masks = mirrored.maskt = 3;
    s.tile(1, mirrored);
    s.tileSize(1, 0, 0, 7 * 4, 7 * 4);
    s.textureRectangle(MirroredX * 4, MirroredY * 4, (MirroredX + 16) * 4, (MirroredY + 10) * 4, 1, 0, 0, 1 << 10,
                       1 << 10);
    s.fullSync();
    return s;
}

struct ReplacementCase {
    const char* name;
    bool dds;  // else PNG
    uint32_t factor;
    bool filtered;
    bool shiftHalf;
};
const ReplacementCase replacementCases[] = {
    {"Png2xAt2xPoint", false, 2, false, false},
    {"Dds4xAt4xPoint", true, 4, false, false},
    {"Png2xAt4xPointShiftedHalf", false, 4, false, true},
    {"Png2xAt4xFiltered", false, 4, true, false},
    {"Dds4xAt2xFiltered", true, 2, true, false},
};

class ReplacementScaleGpuTest : public ScaledTextureGpuTest, public testing::WithParamInterface<size_t> {};

TEST_P(ReplacementScaleGpuTest, SamplesTheReplacementAtItsOwnResolution) {
    const ReplacementCase& c = replacementCases[GetParam()];
    const uint32_t size = c.dds ? 32 : 16;  // the replacement's side, the tile's being 8
    runOnRenderer(replacedScene(ram(), c.filtered ? 2 : 0), ListForm::RawRdp);
    const Workload& w = workloadQueue->workloads[workloadQueue->lastWorkloadIndex()];
    uint64_t hash = 0;
    for (const DrawCallTile& tile : w.drawData.tileReferences) {
        if (tile.valid && tile.textureHash != 0) {
            ASSERT_TRUE(hash == 0 || hash == tile.textureHash) << "the three rectangles sample one texture";
            hash = tile.textureHash;
        }
    }
    ASSERT_NE(hash, 0u);

    // The pack: vidra.json naming the image by the tile's hash, the image made by a real tool.
    test_support::ScratchDir scratch;
    const fs::path pack = scratch.path() / "pack";
    std::vector<std::vector<Rgba>> levels;
    ASSERT_NO_FATAL_FAILURE(writeReplacementPack(
        pack, {hash}, c.shiftHalf ? "half" : "none", size, c.dds,
        [&](uint32_t x, uint32_t y) { return replacementTexel(size, x, y); }, levels));
    ASSERT_NO_FATAL_FAILURE(bindReplacementPack(pack, {hash}, size, levels.size()));

    const uint32_t k = c.factor;
    const std::vector<uint8_t> texels = renderPair(0, k);
    // Texel coordinates of the replacement per output pixel: r replacement
    // texels per tile texel, the tile's texels 1:1 or 2:1 over native pixels.
    const float r = float(size) / 8.0f;
    expectSamples(texels, k, [&](uint32_t x, uint32_t y, Rgba got) -> std::string {
        const float cx = (float(x) + 0.5f) / float(k), cy = (float(y) + 0.5f) / float(k);
        float step = 0, u = 0, v = 0;
        bool mirror = false;
        if (cx >= OneToOneX && cx < OneToOneX + 8 && cy >= OneToOneY && cy < OneToOneY + 8) {
            step = 1;
            u = (cx - OneToOneX) * r;
            v = (cy - OneToOneY) * r;
        } else if (cx >= ShrunkX && cx < ShrunkX + 4 && cy >= ShrunkY && cy < ShrunkY + 4) {
            step = 2;
            u = (cx - ShrunkX) * 2 * r;
            v = (cy - ShrunkY) * 2 * r;
        } else if (cx >= MirroredX && cx < MirroredX + 16 && cy >= MirroredY && cy < MirroredY + 10) {
            step = 1;
            mirror = true;
            u = (cx - MirroredX) * r;
            v = (cy - MirroredY) * r;
        } else {
            return unlessEqual(got, rgbaOfWord(ClearColour32));
        }
        if (c.shiftHalf) {
            u -= 0.5f;
            v -= 0.5f;
        }
        // The level whose texels are one output pixel apart, or the nearest one.
        uint32_t level = 0;
        const float texelsPerPixel = step * r / float(k);
        if (c.dds) {
            level = uint32_t(std::lround(std::log2(texelsPerPixel)));
        }
        if (level >= levels.size()) {
            return "no level for " + std::to_string(texelsPerPixel) + " texels a pixel";
        }
        const int32_t side = int32_t(size >> level);
        u /= float(1 << level);
        v /= float(1 << level);
        // The mirrored tile repeats its 8 texels, every other time reversed.
        auto place = [&](int32_t c) {
            if (!mirror) {
                return std::clamp(c, 0, side - 1);
            }
            const int32_t period = int32_t(std::floor(float(c) / float(side)));
            const int32_t inside = c - period * side;
            return (period & 1) != 0 ? side - 1 - inside : inside;
        };
        auto at = [&](int32_t s, int32_t t) {
            s = place(s);
            t = place(t);
            return levels[level][size_t(t) * size_t(side) + size_t(s)];
        };
        if (!c.filtered) {
            return unlessEqual(got, at(int32_t(std::floor(u)), int32_t(std::floor(v))));
        }
        // Filtered: each channel between those of the four texels around the sample.
        const int32_t s0 = int32_t(std::floor(u - 0.5f)), t0 = int32_t(std::floor(v - 0.5f));
        for (int ch = 0; ch < 4; ch++) {
            int low = 255, high = 0;
            for (const Rgba n : {at(s0, t0), at(s0 + 1, t0), at(s0, t0 + 1), at(s0 + 1, t0 + 1)}) {
                low = std::min<int>(low, n[ch]);
                high = std::max<int>(high, n[ch]);
            }
            if (got[ch] + 1 < low || got[ch] > high + 1) {
                return describe(got) + ", channel " + std::to_string(ch) + " outside " + std::to_string(low) + ".." +
                       std::to_string(high) + " of the texels around (" + std::to_string(u) + ", " +
                       std::to_string(v) + ") of level " + std::to_string(level);
            }
        }
        return {};
    });
    EXPECT_EQ(takeValidationLog(), "");
    textureCache->unloadReplacements();
}

INSTANTIATE_TEST_SUITE_P(Packs, ReplacementScaleGpuTest, testing::Range(size_t(0), std::size(replacementCases)),
                         [](const testing::TestParamInfo<size_t>& info) { return replacementCases[info.param].name; });

// ---- Tile copies and their reinterpretation ----

// The source image, 8 x 8 16-bit, drawn by the GPU, then the main image's clear.
void drawSourceImage(Scene& s) {
    s.colorImage(RGBA, Bits16, 8, SourceImageAddress);
    s.scissorPixels(0, 0, 8, 8);
    s.otherMode(Copy, NoTlut);
    s.textureImage(RGBA, Bits16, 8, TextureAddress);
    s.tile(7, {RGBA, Bits16, 2, 0});
    s.loadTile(7, 0, 0, 7 * 4, 7 * 4);
    s.tile(0, {RGBA, Bits16, 2, 0});
    s.tileSize(0, 0, 0, 7 * 4, 7 * 4);
    s.textureRectangle(0, 0, 7 * 4, 7 * 4, 0, 0, 0, 4 << 10, 1 << 10);
}

void writeSourceTexels(uint8_t* ram) {
    for (uint32_t k = 0; k < 64; k++) {
        setGuestHalf(ram, TextureAddress + 2 * k, uint16_t((2 * k) << 8 | (2 * k + 1)));
    }
    for (uint32_t i = 0; i < 256; i++) {
        setGuestHalf(ram, PaletteAddress + 2 * i, uint16_t(i * 0x9E37 + 0x1234));
    }
}

// The copy read back 1:1 as RGBA16 texels from its upper-left corner (2, 1):
// its tile starts there, so the rectangle's first sample is the copy's first.
constexpr uint32_t CopyLeft = 2, CopyTop = 1, CopyRectX = 4, CopyRectY = 3, CopyW = 6, CopyH = 7;

Scene tileCopyScene(uint8_t* ram, uint32_t cycle) {
    writeSourceTexels(ram);
    Scene s;
    drawSourceImage(s);
    begin(s, cycle == Copy ? Bits16 : Bits32, cycle);
    s.textureImage(RGBA, Bits16, 8, SourceImageAddress);
    s.tile(7, {RGBA, Bits16, 2, 0});
    s.loadTile(7, CopyLeft * 4, CopyTop * 4, (CopyLeft + CopyW - 1) * 4, (CopyTop + CopyH - 1) * 4);
    s.tile(0, {RGBA, Bits16, 2, 0});
    s.tileSize(0, CopyLeft * 4, CopyTop * 4, (CopyLeft + CopyW - 1) * 4, (CopyTop + CopyH - 1) * 4);
    if (cycle == Copy) {
        s.textureRectangle(CopyRectX * 4, CopyRectY * 4, (CopyRectX + CopyW - 1) * 4, (CopyRectY + CopyH - 1) * 4, 0,
                           int16_t(CopyLeft << 5), int16_t(CopyTop << 5), 4 << 10, 1 << 10);
    } else {
        s.textureRectangle(CopyRectX * 4, CopyRectY * 4, (CopyRectX + CopyW) * 4, (CopyRectY + CopyH) * 4, 0,
                           int16_t(CopyLeft << 5), int16_t(CopyTop << 5), 1 << 10, 1 << 10);
    }
    s.fullSync();
    return s;
}

// Distinct output-resolution pixels of a copy.
Rgba copyTexel(uint32_t x, uint32_t y) {
    return {uint8_t(x * 5 + 1), uint8_t(y * 5 + 2), uint8_t((x * 11 + y * 23) & 255), 255};
}

class TileCopyScaleGpuTest : public ScaledTextureGpuTest,
                             public testing::WithParamInterface<std::tuple<uint32_t, uint32_t>> {};

TEST_P(TileCopyScaleGpuTest, ShowsTheCopysOwnPixelsAtTheirPlaces) {
    const auto [cycle, k] = GetParam();
    const Scene scene = tileCopyScene(ram(), cycle);
    const uint32_t siz = cycle == Copy ? Bits16 : Bits32;
    const std::vector<uint8_t> expected = runOnReference(scene);
    runOnRenderer(scene, ListForm::RawRdp);
    expectImage(expected, ImageAddress, Width, Height, siz, "native");
    const Workload& w = workloadQueue->workloads[workloadQueue->lastWorkloadIndex()];
    ASSERT_EQ(w.fbPairCount, 2u);
    bool copied = false;
    for (const DrawCallTile& tile : w.drawData.tileReferences) {
        copied = copied || (tile.valid && tile.tileCopyUsable && !tile.needsReinterpretation);
    }
    ASSERT_TRUE(copied) << "the rectangle samples the framebuffer's tile copy";

    uint32_t copies = 0;
    const std::vector<uint8_t> texels = renderPair(1, k, [&](TileCopy& copy) {
        EXPECT_EQ(copy.width, CopyW * k);
        EXPECT_EQ(copy.height, CopyH * k);
        fillCopyTexels(copy, copyTexel);
        copies++;
    });
    EXPECT_EQ(copies, 1u);
    expectSamples(texels, k, [&](uint32_t x, uint32_t y, Rgba got) -> std::string {
        if (x >= CopyRectX * k && x < (CopyRectX + CopyW) * k && y >= CopyRectY * k && y < (CopyRectY + CopyH) * k) {
            return unlessEqual(got, copyTexel(x - CopyRectX * k, y - CopyRectY * k));
        }
        const uint32_t a = ImageAddress + ((y / k) * Width + x / k) * (siz == Bits32 ? 4 : 2);
        return unlessEqual(got, siz == Bits32 ? rgbaOfWord(guestWord(expected.data(), a))
                                              : rgbaOfHalf(guestHalf(expected.data(), a)));
    });
    EXPECT_EQ(takeValidationLog(), "");
}

INSTANTIATE_TEST_SUITE_P(Scales, TileCopyScaleGpuTest,
                         testing::Combine(testing::Values(uint32_t(OneCycle), uint32_t(Copy)), testing::Values(2u, 3u)),
                         [](const testing::TestParamInfo<std::tuple<uint32_t, uint32_t>>& info) {
                             return std::string(std::get<0>(info.param) == Copy ? "CopyMode" : "OneCycle") + "_" +
                                    std::to_string(std::get<1>(info.param)) + "x";
                         });

// The source image loaded as it was drawn, 16-bit, and read as 16 x 8 CI8
// texels through an RGBA16 palette, in copy mode.
Scene colourIndexedScene(uint8_t* ram) {
    writeSourceTexels(ram);
    Scene s;
    drawSourceImage(s);
    begin(s, Bits16, Copy);
    s.otherMode(Copy, TlutRgba16);
    s.textureImage(RGBA, Bits16, 256, PaletteAddress);
    s.tile(7, {RGBA, Bits4, 0, 256});
    s.loadTlut(7, 256);
    s.textureImage(CI, Bits16, 8, SourceImageAddress);
    s.tile(7, {CI, Bits16, 2, 0});
    s.loadTile(7, 0, 0, 7 * 4, 7 * 4);
    s.tile(0, {CI, Bits8, 2, 0});
    s.tileSize(0, 0, 0, 15 * 4, 7 * 4);
    s.textureRectangle(6 * 4, 5 * 4, 21 * 4, 12 * 4, 0, 0, 0, 4 << 10, 1 << 10);
    s.fullSync();
    return s;
}

class ColourIndexedScaleGpuTest : public ScaledTextureGpuTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(ColourIndexedScaleGpuTest, EqualsTheNativePictureRepeated) {
    const uint32_t k = GetParam();
    const Scene scene = colourIndexedScene(ram());
    const std::vector<uint8_t> expected = runOnReference(scene);
    runOnRenderer(scene, ListForm::RawRdp);
    expectImage(expected, ImageAddress, Width, Height, Bits16, "native");
    expectImage(expected, SourceImageAddress, 8, 8, Bits16, "native source image");
    const Workload& w = workloadQueue->workloads[workloadQueue->lastWorkloadIndex()];
    ASSERT_EQ(w.fbPairCount, 2u);

    // The copy holds the source's whole native pixels, each k x k times.
    const std::vector<uint8_t> texels = renderPair(1, k, [&](TileCopy& copy) {
        EXPECT_EQ(copy.width, 8 * k);
        fillCopyTexels(copy, [&](uint32_t x, uint32_t y) {
            return rgbaOfHalf(guestHalf(expected.data(), SourceImageAddress + ((y / k) * 8 + x / k) * 2));
        });
    });
    expectSamples(texels, k, [&](uint32_t x, uint32_t y, Rgba got) {
        return unlessEqual(got, rgbaOfHalf(guestHalf(expected.data(), ImageAddress + ((y / k) * Width + x / k) * 2)));
    });
    EXPECT_EQ(takeValidationLog(), "");
}

// A copy whose every output texel holds its own word: each texel of the
// rectangle (6, 5)-(21, 12) shows the byte of the copy's texel at the same
// place inside the native pixel that holds it, the high byte for an even
// native texel, through the palette.
TEST_P(ColourIndexedScaleGpuTest, ReadsTheCopysTexelAtTheSamePlaceInsideTheNativePixel) {
    const uint32_t k = GetParam();
    const Scene scene = colourIndexedScene(ram());
    const std::vector<uint8_t> expected = runOnReference(scene);
    runOnRenderer(scene, ListForm::RawRdp);
    expectImage(expected, ImageAddress, Width, Height, Bits16, "native");

    // Along a row both bytes differ from texel to texel (37 and 101 are odd).
    auto word = [](uint32_t x, uint32_t y) {
        return uint16_t(((x * 37 + y * 11 + 5) & 255) << 8 | ((x * 101 + y * 59 + 17) & 255));
    };
    const std::vector<uint8_t> texels = renderPair(1, k, [&](TileCopy& copy) {
        EXPECT_EQ(copy.width, 8 * k);
        fillCopyTexels(copy, [&](uint32_t x, uint32_t y) { return rgbaOfHalf(word(x, y)); });
    });
    expectSamples(texels, k, [&](uint32_t x, uint32_t y, Rgba got) {
        if (x >= 6 * k && x < 22 * k && y >= 5 * k && y < 13 * k) {
            const uint32_t u = x - 6 * k, v = y - 5 * k, n = u / k;
            const uint16_t source = word(n / 2 * k + u % k, v);
            const uint32_t index = n % 2 == 0 ? source >> 8 : source & 255;
            return unlessEqual(got, rgbaOfHalf(guestHalf(expected.data(), PaletteAddress + 2 * index)));
        }
        return unlessEqual(got, rgbaOfHalf(guestHalf(expected.data(), ImageAddress + ((y / k) * Width + x / k) * 2)));
    });
    EXPECT_EQ(takeValidationLog(), "");
}

INSTANTIATE_TEST_SUITE_P(Scales, ColourIndexedScaleGpuTest, testing::Values(2u, 3u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return std::to_string(info.param) + "x";
                         });

// A tile that samples past the rectangle its load copied, 12 texels of 16-bit
// rows 8 wide: the copy cannot stand in, so the texels are the ones the load
// put in TMEM from RDRAM (where the frame wrote the source image back), the
// rows' ends reading on into the next row.
TEST_F(ScaledTextureGpuTest, ATileCopyTooSmallForItsTileDrawsTheTexelsOfRdram) {
    writeSourceTexels(ram());
    Scene s;
    drawSourceImage(s);
    begin(s, Bits32, OneCycle);
    s.textureImage(RGBA, Bits16, 8, SourceImageAddress);
    s.tile(7, {RGBA, Bits16, 2, 0});
    s.loadTile(7, 0, 0, 7 * 4, 7 * 4);
    TileFields wide{RGBA, Bits16, 2, 0};
    wide.cms = wide.cmt = Clamp;
    s.tile(0, wide);
    s.tileSize(0, 0, 0, 11 * 4, 6 * 4);
    s.textureRectangle(5 * 4, 4 * 4, 17 * 4, 11 * 4, 0, 0, 0, 1 << 10, 1 << 10);
    s.fullSync();
    const std::vector<uint8_t> expected = runOnReference(s);
    runOnRenderer(s, ListForm::RawRdp);
    expectImage(expected, SourceImageAddress, 8, 8, Bits16, "source image");
    expectImage(expected, ImageAddress, Width, Height, Bits32, "image");
    const Workload& w = workloadQueue->workloads[workloadQueue->lastWorkloadIndex()];
    bool fromFramebuffer = false, copied = false;
    for (const DrawCallTile& tile : w.drawData.tileReferences) {
        fromFramebuffer = fromFramebuffer || (tile.valid && tile.fromFramebuffer);
        copied = copied || (tile.valid && tile.tileCopyUsable);
    }
    EXPECT_TRUE(fromFramebuffer) << "the rectangle reads what the frame drew";
    EXPECT_FALSE(copied) << "the copy is too small for the tile";
    EXPECT_EQ(takeValidationLog(), "");
}

}  // namespace
}  // namespace gpu_test
