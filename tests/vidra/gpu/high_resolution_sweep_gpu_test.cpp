// Tiles read at their own resolution, a texture pack's replacement (a PNG and
// a DDS with mipmaps, twice and four times the tile's size) and a GPU tile
// copy of a drawn framebuffer, through every rectangle size from 1 to 12 pixels on
// each axis at once: rectangles at odd and even positions, starting on and
// between texels, through tiles whose upper-left corners lie on and between
// texels, stepping one texel per pixel and two or a half where the size
// allows, point-sampled and filtered, drawn again at a scale by the uber and
// by the specialised pipelines. Every output pixel is checked against the
// texel its centre falls in, computed in exact rational arithmetic from the
// rectangle's edges in output pixels; a centre on a texel's edge belongs to
// the texel after it. Every texel of every texture differs from the others.

#include "rdp_scene_fixture.hpp"

#include <numeric>
#include <set>

#include "framebuffers/framebuffer_renderer.hpp"
#include "support/scratch_dir.hpp"

namespace gpu_test {
namespace {

using namespace rdp;
using namespace Vidra;
using rdp_reference::setGuestHalf;
namespace fs = std::filesystem;

constexpr uint32_t ImageAddress = 0x100000;
constexpr uint32_t SourceImageAddress = 0x140000;
constexpr uint32_t TextureAddress = 0x20000;
constexpr uint32_t ClearColour32 = 0x0A0B0C0D;

// ---- Exact arithmetic ----

struct Fraction {
    int64_t num = 0, den = 1;
};
Fraction reduced(int64_t num, int64_t den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const int64_t g = std::gcd(num < 0 ? -num : num, den);
    return g > 1 ? Fraction{num / g, den / g} : Fraction{num, den};
}
Fraction operator+(Fraction a, Fraction b) { return reduced(a.num * b.den + b.num * a.den, a.den * b.den); }
Fraction operator-(Fraction a, Fraction b) { return reduced(a.num * b.den - b.num * a.den, a.den * b.den); }
Fraction operator*(Fraction a, Fraction b) { return reduced(a.num * b.num, a.den * b.den); }
Fraction operator/(Fraction a, Fraction b) { return reduced(a.num * b.den, a.den * b.num); }
bool operator<(Fraction a, Fraction b) { return a.num * b.den < b.num * a.den; }
Fraction whole(int64_t v) { return {v, 1}; }
int64_t floorOf(Fraction a) { return a.num >= 0 ? a.num / a.den : -((-a.num + a.den - 1) / a.den); }
double valueOf(Fraction a) { return double(a.num) / double(a.den); }

// ---- The rectangles ----

// A texture rectangle in whole native pixels, its start in 10.5 texels, its
// steps in 5.10 texels per pixel, and the tile it reads.
struct Rect {
    uint32_t x, y, w, h;
    int16_t s, t, dsdx, dtdy;
    uint32_t tile;
    bool filtered;
};

constexpr uint32_t BlockSide = 104;  // one block of 144 rectangles, each filter one block
constexpr uint32_t ImageW = 2 * BlockSide, ImageH = BlockSide;
constexpr int16_t Unit = 1 << 10;

// Every width and height from 1 to 12, each size at odd and even positions on
// both axes, two pixels apart, once point-sampled and once filtered. Tiles,
// starts and steps vary from rectangle to rectangle (`tiles` tiles are there
// to read through); every rectangle reads at most 16 texels from texel 0.
std::vector<Rect> sweepRects(uint32_t tiles) {
    static const int16_t fractions[4] = {0, 4, 8, 16};  // of 32: edges at scales 4, 2 and 3
    std::vector<Rect> rects;
    for (uint32_t block = 0; block < 2; block++) {
        uint32_t n = 0;
        uint32_t y = 1;
        for (uint32_t h = 1; h <= 12; h++) {
            uint32_t x = block * BlockSide + 1;
            for (uint32_t w = 1; w <= 12; w++, n++) {
                Rect r{};
                r.x = x + (h & 1);
                r.y = y + (w & 1);
                r.w = w;
                r.h = h;
                r.tile = n % tiles;
                r.s = int16_t((n / 3 % 3) * 32 + fractions[n % 4]);
                r.t = int16_t((n / 5 % 3) * 32 + fractions[(n / 4 + 1) % 4]);
                r.dsdx = n % 7 == 5 && w <= 6 ? 2 * Unit : n % 7 == 6 ? Unit / 2 : Unit;
                r.dtdy = n % 5 == 3 && h <= 6 ? 2 * Unit : n % 5 == 4 ? Unit / 2 : Unit;
                r.filtered = block == 1;
                rects.push_back(r);
                x += w + 2;
            }
            y += h + 2;
        }
    }
    return rects;
}

// Point sampling or the three-point filter, no dither, no depth, no blending.
void otherMode(Scene& s, bool filtered) {
    s.otherMode(OneCycle, NoTlut);
    const uint64_t mode = s.commands.back();
    s.commands.back() = rdp_reference::command(uint32_t(mode >> 32) | (filtered ? 2u : 0u) << 12, uint32_t(mode));
}

void drawRects(Scene& s, const std::vector<Rect>& rects) {
    bool filtered = false;
    for (const Rect& r : rects) {
        if (r.filtered != filtered) {
            filtered = r.filtered;
            otherMode(s, filtered);
        }
        s.textureRectangle(r.x * 4, r.y * 4, (r.x + r.w) * 4, (r.y + r.h) * 4, r.tile, r.s, r.t, r.dsdx, r.dtdy);
    }
}

// The main image, 32-bit, cleared in fill mode.
void beginImage(Scene& s) {
    s.colorImage(RGBA, Bits32, ImageW, ImageAddress);
    s.scissorPixels(0, 0, ImageW, ImageH);
    s.otherMode(Fill, NoTlut);
    s.fillColor(ClearColour32);
    s.fillRectangle(0, 0, (ImageW - 1) * 4, (ImageH - 1) * 4);
    otherMode(s, false);
    s.combine(ColorTexel0, AlphaTexel0);
}

// An output scale kn / kd.
struct Scale {
    int64_t kn, kd;
};

// How a rectangle reads its tile's texture at a scale: `ratio` texture texels
// per tile texel, whose levels halve; the tile's upper-left corner in quarter
// texels.
struct Reading {
    Scale scale;
    int64_t ratio;
    int64_t side;  // of level 0
    uint32_t levels;
    int64_t cornerS, cornerT;
};

// One axis of a rectangle drawn at a scale: its edges in output pixels, as
// the renderer places them. At a whole scale they are the native edges
// scaled; at another, a rectangle with unit steps keeps the native edges
// moved by a sixteenth of a pixel, and any other has them rounded.
struct Axis {
    Fraction first, last;
};
Axis axisOf(uint32_t start, uint32_t size, Scale k, bool unitSteps) {
    const Fraction a = whole(start) * Fraction{k.kn, k.kd}, b = whole(start + size) * Fraction{k.kn, k.kd};
    if (k.kd == 1) {
        return {a, b};
    }
    if (unitSteps) {
        return {a + Fraction{1, 16}, b + Fraction{1, 16}};
    }
    return {whole(floorOf(a + Fraction{1, 2})), whole(floorOf(b + Fraction{1, 2}))};
}

// The sample of output pixel p along one axis, in level-0 texture texels: the
// rectangle's coordinate, affine from its start at the first edge, at the
// pixel's centre, less the tile's corner, times the ratio.
Fraction textureCoordinate(const Axis& axis, uint32_t p, uint32_t size, int16_t start, int16_t step,
                           const Reading& r, int64_t corner) {
    const Fraction centre = Fraction{2 * int64_t(p) + 1, 2};
    const Fraction across = (centre - axis.first) / (axis.last - axis.first);  // 0 to 1
    const Fraction length = Fraction{int64_t(step), 1024} * whole(size);        // texels
    const Fraction s = Fraction{start, 32} + across * length - Fraction{corner, 4};
    return s * whole(r.ratio);
}

// The level a rectangle reads: the nearest one to its level-0 texels per
// output pixel along the axis that steps faster, its steps over the output
// pixels its edges span.
uint32_t levelOf(const Rect& rect, const Reading& r, const Axis& ax, const Axis& ay) {
    if (r.levels <= 1) {
        return 0;
    }
    const Fraction rateS = Fraction{rect.dsdx, 1024} * whole(rect.w) / (ax.last - ax.first);
    const Fraction rateT = Fraction{rect.dtdy, 1024} * whole(rect.h) / (ay.last - ay.first);
    const double exact = std::log2(valueOf(std::max(rateS, rateT) * whole(r.ratio)));
    EXPECT_GT(std::abs(exact - std::floor(exact) - 0.5), 0.01) << "a rate halfway between two levels";
    return uint32_t(std::clamp<int64_t>(std::llround(exact), 0, r.levels - 1));
}

using TexelOf = std::function<Rgba(uint32_t level, int64_t s, int64_t t)>;

// The colour output pixel (px, py) of `rect` shows: the texel its sample
// falls in, or, filtered, the RDP's three-point blend of the texels around
// the sample less half a texel. Texels past the tile's edges clamp.
std::string checkPixel(const Rect& rect, const Reading& r, uint32_t px, uint32_t py, Rgba got, const TexelOf& texel) {
    const bool unit = rect.dsdx == Unit && rect.dtdy == Unit;
    const Axis ax = axisOf(rect.x, rect.w, r.scale, unit), ay = axisOf(rect.y, rect.h, r.scale, unit);
    const uint32_t level = levelOf(rect, r, ax, ay);
    const Fraction levelScale{1, int64_t(1) << level};
    const int64_t side = std::max<int64_t>(r.side >> level, 1);
    const Fraction u = textureCoordinate(ax, px, rect.w, rect.s, rect.dsdx, r, r.cornerS) * levelScale;
    const Fraction v = textureCoordinate(ay, py, rect.h, rect.t, rect.dtdy, r, r.cornerT) * levelScale;
    auto at = [&](int64_t s, int64_t t) {
        return texel(level, std::clamp<int64_t>(s, 0, side - 1), std::clamp<int64_t>(t, 0, side - 1));
    };
    const std::string where = " at (" + std::to_string(valueOf(u)) + ", " + std::to_string(valueOf(v)) +
                              ") of level " + std::to_string(level);
    if (!rect.filtered) {
        const Rgba want = at(floorOf(u), floorOf(v));
        const std::string problem = unlessEqual(got, want);
        return problem.empty() ? problem : problem + where;
    }
    const Fraction cu = u - Fraction{1, 2}, cv = v - Fraction{1, 2};
    const int64_t s0 = floorOf(cu), t0 = floorOf(cv);
    const double fu = valueOf(cu - whole(s0)), fv = valueOf(cv - whole(t0));
    const Rgba t00 = at(s0, t0), t10 = at(s0 + 1, t0), t01 = at(s0, t0 + 1), t11 = at(s0 + 1, t0 + 1);
    for (int c = 0; c < 4; c++) {
        const double want = fu + fv < 1.0
                                ? t00[c] + fu * (t10[c] - t00[c]) + fv * (t01[c] - t00[c])
                                : t11[c] + (1.0 - fu) * (t01[c] - t11[c]) + (1.0 - fv) * (t10[c] - t11[c]);
        if (std::abs(double(got[c]) - want) > 1.5) {
            return describe(got) + ", channel " + std::to_string(c) + " want " + std::to_string(want) + where;
        }
    }
    return {};
}

class HighResolutionSweepGpuTest : public RdpSceneGpuTest {
protected:
    // The frame's pair drawn again at a scale by one kind of pipeline;
    // `fillCopy` writes the texels of its tile copies.
    std::vector<uint8_t> renderAt(uint32_t pairIndex, Scale k, bool ubershadersOnly,
                                  const std::function<void(TileCopy&)>& fillCopy = nullptr) {
        ScaledRender render;
        render.pairIndex = pairIndex;
        render.width = ImageW;
        render.height = ImageH;
        render.colorSiz = Bits32;
        render.factor = uint32_t(k.kn);
        render.divisor = uint32_t(k.kd);
        render.ubershadersOnly = ubershadersOnly;
        render.fillCopy = fillCopy;
        return renderScaled(render);
    }

    // Builds the specialised pipeline of every description the frame asked
    // for, and checks that every textured draw has one.
    void buildSpecialisedPipelines() {
        buildRequestedShaders();
        const Workload& w = workloadQueue->workloads[workloadQueue->lastWorkloadIndex()];
        for (uint32_t p = 0; p < w.fbPairCount; p++) {
            for (uint32_t j = 0; j < w.fbPairs[p].projectionCount; j++) {
                const Projection& projection = w.fbPairs[p].projections[j];
                for (int32_t d = 0; d < projection.drawCount; d++) {
                    const DrawCall& call = projection.drawCalls[d];
                    if (((call.otherModeH >> 20) & 3) != 3) {
                        ASSERT_NE(shaders.cache->getRasterShader(call.shaderDescription), nullptr);
                    }
                }
            }
        }
    }

    // Every output pixel of the image at scale k against the rectangle whose
    // edges hold its centre, or the clear colour; returns the wrong pixels.
    static uint32_t checkImage(const std::vector<uint8_t>& texels, const std::vector<Rect>& rects,
                               const std::function<Reading(const Rect&)>& readingOf, Scale k, const TexelOf& texel,
                               const std::string& what) {
        const uint32_t w = uint32_t(ImageW * k.kn / k.kd), h = uint32_t(ImageH * k.kn / k.kd);
        EXPECT_EQ(texels.size(), size_t(w) * h * 4);
        if (texels.size() != size_t(w) * h * 4) {
            return 1;
        }
        std::vector<int32_t> owner(size_t(w) * h, -1);
        for (size_t i = 0; i < rects.size(); i++) {
            const Rect& r = rects[i];
            const bool unit = r.dsdx == Unit && r.dtdy == Unit;
            const Axis ax = axisOf(r.x, r.w, k, unit), ay = axisOf(r.y, r.h, k, unit);
            // Covered: the centre on or past the first edge and before the last.
            auto covered = [](const Axis& a, uint32_t limit) {
                const int64_t from = -floorOf(Fraction{1, 2} - a.first), to = -floorOf(Fraction{1, 2} - a.last);
                return std::pair<uint32_t, uint32_t>(uint32_t(std::clamp<int64_t>(from, 0, limit)),
                                                     uint32_t(std::clamp<int64_t>(to, 0, limit)));
            };
            const auto [x0, x1] = covered(ax, w);
            const auto [y0, y1] = covered(ay, h);
            for (uint32_t y = y0; y < y1; y++) {
                for (uint32_t x = x0; x < x1; x++) {
                    owner[size_t(y) * w + x] = int32_t(i);
                }
            }
        }
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < h; y++) {
            for (uint32_t x = 0; x < w; x++) {
                const uint8_t* t = &texels[4 * (size_t(y) * w + x)];
                const Rgba got{t[0], t[1], t[2], t[3]};
                const int32_t o = owner[size_t(y) * w + x];
                std::string problem;
                if (o < 0) {
                    problem = unlessEqual(got, rgbaOfWord(ClearColour32));
                } else {
                    problem = checkPixel(rects[size_t(o)], readingOf(rects[size_t(o)]), x, y, got, texel);
                }
                if (!problem.empty() && wrong++ < 8) {
                    const Rect* r = o >= 0 ? &rects[size_t(o)] : nullptr;
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ")"
                                  << (r ? " of the " + std::to_string(r->w) + " x " + std::to_string(r->h) +
                                              " rectangle at (" + std::to_string(r->x) + ", " +
                                              std::to_string(r->y) + ")"
                                        : std::string())
                                  << ": " << problem;
                }
            }
        }
        return wrong;
    }
};

// ---- Replacements ----

constexpr uint32_t TileSide = 16;
// The second tile's upper-left corner, in quarter texels: between texels on both axes.
constexpr uint32_t CornerS = 1, CornerT = 2;

// Distinct replacement texels growing with x in red and with y in green, so
// a blend of neighbours lies between them and a texel from elsewhere does not.
Rgba replacementTexel(uint32_t side, uint32_t x, uint32_t y) {
    const uint32_t step = 256 / side;
    return {uint8_t(x * step + step / 2), uint8_t(y * step + step / 4), uint8_t((x * 13 + y * 29) & 255), 255};
}

// A 16 x 16 RGBA16 texture read through two tiles, one with its corner at
// (0, 0), one between texels; the pack replaces both.
Scene replacementScene(uint8_t* ram, const std::vector<Rect>& rects) {
    for (uint32_t k = 0; k < TileSide * TileSide; k++) {
        setGuestHalf(ram, TextureAddress + 2 * k, uint16_t(((k * 37 + 11) & 0x7FFF) << 1 | 1));
    }
    Scene s;
    beginImage(s);
    s.textureImage(RGBA, Bits16, TileSide, TextureAddress);
    const uint32_t line = TileSide * 2 / 8;
    s.tile(7, {RGBA, Bits16, line, 0});
    s.loadTile(7, 0, 0, (TileSide - 1) * 4, (TileSide - 1) * 4);
    s.tile(0, {RGBA, Bits16, line, 0});
    s.tileSize(0, 0, 0, (TileSide - 1) * 4, (TileSide - 1) * 4);
    s.tile(1, {RGBA, Bits16, line, 0});
    s.tileSize(1, CornerS, CornerT, CornerS + (TileSide - 1) * 4, CornerT + (TileSide - 1) * 4);
    drawRects(s, rects);
    s.fullSync();
    return s;
}

struct SweepCase {
    const char* name;
    enum class Source { Png, Dds, TileCopy } source;
    uint32_t ratio;  // replacement texels per tile texel
    std::vector<Scale> scales;
};

const SweepCase sweepCases[] = {
    {"Png2xAt2xAnd4x", SweepCase::Source::Png, 2, {{2, 1}, {4, 1}}},
    {"Png4xAt2xAnd4x", SweepCase::Source::Png, 4, {{2, 1}, {4, 1}}},
    {"Dds2xAt2xAnd4x", SweepCase::Source::Dds, 2, {{2, 1}, {4, 1}}},
    {"Dds4xAt2xAnd4x", SweepCase::Source::Dds, 4, {{2, 1}, {4, 1}}},
    // Between levels: 1.6 texels per pixel read from the level of 0.8.
    {"Dds4xAt2_5x", SweepCase::Source::Dds, 4, {{5, 2}}},
    {"TileCopyAt2xAnd3x", SweepCase::Source::TileCopy, 0, {{2, 1}, {3, 1}}},
};

class HighResolutionSweep : public HighResolutionSweepGpuTest, public testing::WithParamInterface<size_t> {
protected:
    void sweepReplacement(const SweepCase& c);
    void sweepTileCopy(const SweepCase& c);
};

std::string scaleName(Scale k) {
    return k.kd == 1 ? std::to_string(k.kn) + "x" : std::to_string(k.kn) + "/" + std::to_string(k.kd) + "x";
}

void HighResolutionSweep::sweepReplacement(const SweepCase& c) {
    const bool dds = c.source == SweepCase::Source::Dds;
    const uint32_t ratio = c.ratio;
    const uint32_t side = TileSide * ratio;
    const std::vector<Rect> rects = sweepRects(2);
    runOnRenderer(replacementScene(ram(), rects), ListForm::RawRdp);
    const Workload& w = workloadQueue->workloads[workloadQueue->lastWorkloadIndex()];
    std::set<uint64_t> hashes;
    for (const DrawCallTile& tile : w.drawData.tileReferences) {
        if (tile.valid && tile.textureHash != 0) {
            hashes.insert(tile.textureHash);
        }
    }
    ASSERT_FALSE(hashes.empty());

    // The pack: vidra.json naming the image by each tile's hash, the image made by a real tool.
    test_support::ScratchDir scratch;
    const fs::path pack = scratch.path() / "pack";
    std::vector<std::vector<Rgba>> levels;
    ASSERT_NO_FATAL_FAILURE(writeReplacementPack(
        pack, hashes, "none", side, dds, [&](uint32_t x, uint32_t y) { return replacementTexel(side, x, y); },
        levels));
    ASSERT_NO_FATAL_FAILURE(bindReplacementPack(pack, hashes, side, levels.size()));

    buildSpecialisedPipelines();
    const TexelOf texel = [&](uint32_t level, int64_t s, int64_t t) {
        const int64_t levelSide = std::max<int64_t>(side >> level, 1);
        return levels[level][size_t(t * levelSide + s)];
    };
    for (const Scale k : c.scales) {
        auto readingOf = [&](const Rect& rect) {
            Reading r;
            r.scale = k;
            r.ratio = ratio;
            r.side = side;
            r.levels = uint32_t(levels.size());
            r.cornerS = rect.tile == 1 ? CornerS : 0;
            r.cornerT = rect.tile == 1 ? CornerT : 0;
            return r;
        };
        for (const bool uber : {true, false}) {
            const std::string what = scaleName(k) + (uber ? ", uber" : ", specialised");
            const std::vector<uint8_t> texels = renderAt(0, k, uber);
            EXPECT_EQ(checkImage(texels, rects, readingOf, k, texel, what), 0u) << what;
        }
    }
    EXPECT_EQ(takeValidationLog(), "");
    textureCache->unloadReplacements();
}

// ---- Tile copies ----

// The source image, 20 x 18 16-bit, drawn by the GPU from an RDRAM texture.
constexpr uint32_t SourceW = 20, SourceH = 18;
// The region the tile loads from it, which becomes the tile copy.
constexpr uint32_t CopyLeft = 2, CopyTop = 1;

Scene tileCopyScene(uint8_t* ram, const std::vector<Rect>& rects) {
    for (uint32_t k = 0; k < SourceW * SourceH; k++) {
        setGuestHalf(ram, TextureAddress + 2 * k, uint16_t(((k * 53 + 7) & 0x7FFF) << 1 | 1));
    }
    Scene s;
    s.colorImage(RGBA, Bits16, SourceW, SourceImageAddress);
    s.scissorPixels(0, 0, SourceW, SourceH);
    s.otherMode(Copy, NoTlut);
    s.textureImage(RGBA, Bits16, SourceW, TextureAddress);
    s.tile(7, {RGBA, Bits16, SourceW * 2 / 8, 0});
    s.loadTile(7, 0, 0, (SourceW - 1) * 4, (SourceH - 1) * 4);
    s.tile(0, {RGBA, Bits16, SourceW * 2 / 8, 0});
    s.tileSize(0, 0, 0, (SourceW - 1) * 4, (SourceH - 1) * 4);
    s.textureRectangle(0, 0, (SourceW - 1) * 4, (SourceH - 1) * 4, 0, 0, 0, 4 << 10, 1 << 10);

    beginImage(s);
    s.textureImage(RGBA, Bits16, SourceW, SourceImageAddress);
    const uint32_t line = TileSide * 2 / 8;
    s.tile(7, {RGBA, Bits16, line, 0});
    s.loadTile(7, CopyLeft * 4, CopyTop * 4, (CopyLeft + TileSide - 1) * 4, (CopyTop + TileSide - 1) * 4);
    s.tile(0, {RGBA, Bits16, line, 0});
    s.tileSize(0, CopyLeft * 4, CopyTop * 4, (CopyLeft + TileSide - 1) * 4, (CopyTop + TileSide - 1) * 4);
    drawRects(s, rects);
    s.fullSync();
    return s;
}

// Distinct output-resolution pixels of a copy.
Rgba copyTexel(uint32_t x, uint32_t y) {
    return {uint8_t(x * 5 + 1), uint8_t(y * 5 + 2), uint8_t((x * 11 + y * 23) & 255), 255};
}

void HighResolutionSweep::sweepTileCopy(const SweepCase& c) {
    // The rectangles read inside the copied region, from its corner on.
    std::vector<Rect> rects = sweepRects(1);
    for (Rect& r : rects) {
        r.s = int16_t(r.s + CopyLeft * 32);
        r.t = int16_t(r.t + CopyTop * 32);
    }
    runOnRenderer(tileCopyScene(ram(), rects), ListForm::RawRdp);
    const Workload& w = workloadQueue->workloads[workloadQueue->lastWorkloadIndex()];
    ASSERT_EQ(w.fbPairCount, 2u);
    uint32_t copiedTiles = 0, tiles = 0;
    for (const DrawCallTile& tile : w.drawData.tileReferences) {
        tiles += tile.valid ? 1 : 0;
        copiedTiles += tile.valid && tile.tileCopyUsable && !tile.needsReinterpretation ? 1 : 0;
    }
    // The source image's own rectangle reads RDRAM.
    ASSERT_EQ(copiedTiles + 1, tiles) << "every rectangle samples the framebuffer's tile copy";
    buildSpecialisedPipelines();

    for (const Scale k : c.scales) {
        auto readingOf = [&](const Rect&) {
            Reading r;
            r.scale = k;
            r.ratio = k.kn;
            r.side = int64_t(TileSide) * k.kn;
            r.levels = 1;
            r.cornerS = CopyLeft * 4;
            r.cornerT = CopyTop * 4;
            return r;
        };
        const TexelOf texel = [](uint32_t, int64_t s, int64_t t) { return copyTexel(uint32_t(s), uint32_t(t)); };
        for (const bool uber : {true, false}) {
            uint32_t copies = 0;
            const std::vector<uint8_t> texels = renderAt(1, k, uber, [&](TileCopy& copy) {
                EXPECT_EQ(copy.width, TileSide * k.kn);
                EXPECT_EQ(copy.height, TileSide * k.kn);
                fillCopyTexels(copy, copyTexel);
                copies++;
            });
            EXPECT_EQ(copies, 1u);
            const std::string what = scaleName(k) + (uber ? ", uber" : ", specialised");
            EXPECT_EQ(checkImage(texels, rects, readingOf, k, texel, what), 0u) << what;
        }
    }
    EXPECT_EQ(takeValidationLog(), "");
}

TEST_P(HighResolutionSweep, EveryPixelShowsTheTexelItsCentreFallsIn) {
    const SweepCase& c = sweepCases[GetParam()];
    if (c.source == SweepCase::Source::TileCopy) {
        sweepTileCopy(c);
    } else {
        sweepReplacement(c);
    }
}

INSTANTIATE_TEST_SUITE_P(Textures, HighResolutionSweep, testing::Range(size_t(0), std::size(sweepCases)),
                         [](const testing::TestParamInfo<size_t>& info) { return sweepCases[info.param].name; });

}  // namespace
}  // namespace gpu_test
