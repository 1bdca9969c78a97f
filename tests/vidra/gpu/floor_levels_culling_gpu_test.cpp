// Triangles of an F3DEX2 display list through the whole renderer, rendered to
// RAM on the machine's Vulkan device, each frame drawn once by the uber
// pipelines alone and once by the pipelines specialised for its draws: a
// floor in perspective with three texture levels, each row the level or the
// blend its texels per pixel give under combiners of either cycle type, the
// same floor with a single level under combiners that show the LOD fraction,
// and a wall receding sideways, natively and drawn again at larger scales;
// and back-face culling.
// The expected pixels come from the geometry and the RDP's rules.

#include "rdp_scene_fixture.hpp"

#include "framebuffers/framebuffer_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace gpu_test {
namespace {

using namespace rdp;
using rdp_reference::guestWord;
using rdp_reference::setGuestHalf;

constexpr uint32_t ColorImage = 0x100000;
constexpr uint32_t DepthImage = 0x140000;
constexpr uint32_t VertexAddress = 0x8000;
constexpr uint32_t MatrixAddress = 0x9000;
constexpr uint32_t ProjectionAddress = 0x9040;
constexpr uint32_t ViewportAddress = 0x9100;
constexpr uint32_t TextureAddress = 0x20000;
constexpr uint32_t Background = 0x102030FF;

// F3DEX2 geometry-mode bits.
constexpr uint32_t GeometryShade = 0x4, GeometryCullBack = 0x400;

class PerspectiveDrawGpuTest : public RdpSceneGpuTest {
protected:
    void cmd(uint32_t w0, uint32_t w1) { list.push_back(rdp_reference::command(w0, w1)); }

    void matrix(uint32_t at, const double (&m)[4][4]) {
        GuestMatrix rows;
        for (uint32_t r = 0; r < 4; r++) {
            for (uint32_t c = 0; c < 4; c++) rows[r][c] = m[r][c];
        }
        writeGuestMatrix(ram(), at, rows);
    }
    // Scale x, y, z, then translate x, y, z; x and y in quarter pixels.
    void viewport(int16_t sx, int16_t sy, int16_t sz, int16_t tx, int16_t ty, int16_t tz) {
        const int16_t v[8] = {sx, sy, sz, 0, tx, ty, tz, 0};
        for (uint32_t i = 0; i < 8; i++) setGuestHalf(ram(), ViewportAddress + 2 * i, uint16_t(v[i]));
    }
    // s and t in 10.5 texels.
    void vertex(uint32_t slot, int16_t x, int16_t y, int16_t z, int16_t s, int16_t t, uint32_t rgba = 0xFFFFFFFF) {
        const uint32_t at = VertexAddress + 16 * slot;
        const int16_t v[6] = {x, y, z, 0, s, t};
        for (uint32_t i = 0; i < 6; i++) setGuestHalf(ram(), at + 2 * i, uint16_t(v[i]));
        setGuestHalf(ram(), at + 12, uint16_t(rgba >> 16));
        setGuestHalf(ram(), at + 14, uint16_t(rgba));
    }

    // A width x height 32-bit colour image cleared to the background, its
    // depth image, both matrices and the viewport.
    void begin(uint32_t width, uint32_t height) {
        imageWidth = width;
        imageHeight = height;
        cmd(0xFF000000 | 3u << 19 | (width - 1), ColorImage);
        cmd(0xFE000000, DepthImage);
        cmd(0xED000000, (width * 4) << 12 | (height * 4));
        cmd(0xEF000000 | 3u << 20 | 3u << 6 | 3u << 4, 0);
        cmd(0xF7000000, Background);
        cmd(0xF6000000 | ((width - 1) * 4) << 12 | ((height - 1) * 4), 0);
        cmd(0xDA380007, ProjectionAddress);
        cmd(0xDA380003, MatrixAddress);
        cmd(0xDC080008, ViewportAddress);
    }
    // Untextured one-cycle triangles in the primitive colour, opaque, no depth.
    void primitiveColour(uint32_t geometryMode, uint32_t prim) {
        cmd(0xD9000000, geometryMode);
        cmd(0xD7000000, 0);  // texture off
        cmd(0xFA000000, prim);
        cmd(0xEF000000 | 3u << 6 | 3u << 4, 0x0C080000 | 0x03020000);
        Scene combiner;
        combiner.combine(ColorPrim, AlphaPrim);
        list.push_back(combiner.commands.front());
    }
    void loadVertices(uint32_t count) { cmd(0x01000000 | count << 12 | count << 1, VertexAddress); }
    void triangle(uint32_t a, uint32_t b, uint32_t c) { cmd(0x05000000 | a << 17 | b << 9 | c << 1, 0); }

    // Draws the list both ways; the two images, which must be equal.
    std::vector<uint8_t> render() {
        cmd(0xE9000000, 0);
        const uint32_t bytes = imageWidth * imageHeight * 4;
        const UberAndSpecialised images = renderUberAndSpecialised([&] { runDisplayList(list); }, ColorImage, bytes);
        EXPECT_EQ(images.uber, images.specialised) << "uber and specialised pipelines draw different pixels";
        return images.uber;
    }
    // The image keeps the word alignment it had in guest memory.
    static uint32_t pixel(const std::vector<uint8_t>& image, uint32_t width, uint32_t x, uint32_t y) {
        return guestWord(image.data(), 4 * (y * width + x));
    }

    std::vector<rdp_reference::Command> list;
    uint32_t imageWidth = 0, imageHeight = 0;
};

const double Identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// The floor y = -16 seen from the origin down -z, with w the distance D:
// through the viewport row Y = 512 / D. Its t is D texels, so t = 512 / Y, and
// its s a quarter of x, so across a row s moves D / 128 texels per pixel, less
// than t moves down it: the rate is t's. GPUs take it between the two rows of
// each 2 x 2 pixel block, so rows 2q and 2q + 1 share the difference of t
// between the centres of those rows. The wall x = 16 is the same floor turned
// on its side: column X = 512 / D, s = 512 / X, t a quarter of y, so there the
// rate is s's across the screen, shared by columns 2q and 2q + 1.
constexpr uint32_t FloorWidth = 32, FloorHeight = 48;
// The floor's three levels, each one RGBA16 colour, and the texture-detail
// mode with the primitive's minimum.
struct FloorLevels {
    const char* name;
    uint16_t texels[3];
    bool sharpen;
    uint32_t minimum;  // in 32nds of a texel per pixel
};
constexpr uint16_t rgba16(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(r << 11 | g << 6 | b << 1 | 1); }
const FloorLevels flatLevels{"PrimaryColours", {rgba16(31, 0, 0), rgba16(0, 31, 0), rgba16(0, 0, 31)}, false, 0};
// Sharpen extrapolates from level 0 away from level 1 while magnifying, by
// one minus the rate, but never by more than one minus the minimum.
const FloorLevels sharpenedLevels{
    "SharpenWithAMinimumOfHalfATexel", {rgba16(20, 12, 6), rgba16(4, 28, 14), rgba16(2, 6, 30)}, true, 16};
// A 5-bit channel widened to 8 bits as the RDP widens it.
double widened(uint32_t v) { return double(v << 3 | v >> 2); }

// The rate of the 2 x 2 block holding row (or column) i, whose centre lies
// at 512 / D, in a target `factor` times the native size: there D = 512
// factor / i, and the rate is factor times the difference between the two.
double surfaceRate(uint32_t i, double factor = 1.0) {
    const double top = double(i & ~1u) + 0.5;
    return factor * (512.0 * factor / top - 512.0 * factor / (top + 1.0));
}

// The RDP's choice of the two levels at a rate, and the fraction between
// them: with 2^n <= rate < 2^(n + 1), levels n and n + 1 and the fraction
// rate / 2^n - 1; from the last level (2 for the floor's three) on, that
// level for both and the fraction 1, so with a single level any rate of 1 or
// more gives the fraction 1. Magnified, levels 0 and 1 with the fraction 0,
// or with sharpen rate - 1, the rate at least the minimum.
struct LevelPick {
    uint32_t first, second;
    double fraction;
};
LevelPick levelsAt(double rate, bool sharpen, uint32_t minimum, uint32_t last) {
    if (sharpen) rate = std::max(rate, minimum / 32.0);
    if (rate < 1.0) return {0, std::min(1u, last), sharpen ? rate - 1.0 : 0.0};
    uint32_t n = 0;
    while (rate >= double(2u << n)) n++;
    if (n >= last) return {last, last, 1.0};
    return {n, n + 1, rate / double(1u << n) - 1.0};
}
LevelPick levelsAt(double rate, const FloorLevels& levels) {
    return levelsAt(rate, levels.sharpen, levels.minimum, 2);
}

// What a combiner makes of the two texels: the first, the second, or the
// first blended towards the second by the LOD fraction.
enum class Shows { FirstTexel, SecondTexel, LevelBlend };

void expectedColour(double rate, const FloorLevels& levels, Shows shows, double (&rgb)[3]) {
    const LevelPick pick = levelsAt(rate, levels);
    const double fraction = shows == Shows::LevelBlend ? pick.fraction : shows == Shows::SecondTexel ? 1.0 : 0.0;
    for (int c = 0; c < 3; c++) {
        const double a = widened((levels.texels[pick.first] >> (11 - 5 * c)) & 31);
        const double b = widened((levels.texels[pick.second] >> (11 - 5 * c)) & 31);
        rgb[c] = std::clamp(a + (b - a) * fraction, 0.0, 255.0);
    }
}

// A combiner of both cycles; a one-cycle draw runs the second, given the
// same as the first.
struct LevelCombiner {
    uint32_t cycle;  // 0 one-cycle, 1 two-cycle
    Inputs color0, alpha0, color1, alpha1;
    Shows shows;
};
constexpr Inputs ColorTexel1{15, 15, 31, 2}, AlphaTexel1{7, 7, 7, 2};
constexpr Inputs ColorCombined{15, 15, 31, 0}, AlphaCombined{7, 7, 7, 0};
// (TEXEL1 - TEXEL0) x LOD_FRACTION + TEXEL0.
constexpr Inputs ColorLevelBlend{2, 1, 13, 1}, AlphaLevelBlend{2, 1, 0, 1};
// The same blend written for the second cycle, where the texels change places.
constexpr Inputs ColorLevelBlendSwapped{1, 2, 13, 2}, AlphaLevelBlendSwapped{1, 2, 0, 2};
// The game's: the level blend, then times shade (alpha times primitive).
constexpr LevelCombiner gameBlend{
    1, ColorLevelBlend, AlphaLevelBlend, {0, 15, 4, 7}, {0, 7, 3, 7}, Shows::LevelBlend};

rdp_reference::Command combineCommand(const LevelCombiner& k) {
    return rdp_reference::command(
        0xFC000000 | k.color0.a << 20 | k.color0.c << 15 | k.alpha0.a << 12 | k.alpha0.c << 9 | k.color1.a << 5 |
            k.color1.c,
        k.color0.b << 28 | k.color1.b << 24 | k.alpha1.a << 21 | k.alpha1.c << 18 | k.color0.d << 15 |
            k.alpha0.b << 12 | k.alpha0.d << 9 | k.color1.d << 6 | k.alpha1.b << 3 | k.alpha1.d);
}

struct FloorCase {
    const char* name;
    FloorLevels levels;
    LevelCombiner combiner;
    bool sideways;  // the wall instead of the floor
};

void PrintTo(const FloorCase& test, std::ostream* out) { *out << test.name; }

class FloorGpuTest : public PerspectiveDrawGpuTest {
protected:
    static uint32_t surfaceWidth(bool sideways) { return sideways ? FloorHeight : FloorWidth; }
    static uint32_t surfaceHeight(bool sideways) { return sideways ? FloorWidth : FloorHeight; }

    // The floor's (or the wall's) display list, drawn both ways; the image.
    std::vector<uint8_t> drawFloor(const FloorLevels& levels, const LevelCombiner& combiner = gameBlend,
                                   bool sideways = false) {
        Surface surface;
        surface.texel = [&](uint32_t level, uint32_t) { return levels.texels[level]; };
        surface.sharpen = levels.sharpen;
        surface.minimum = levels.minimum;
        surface.combiner = combiner;
        surface.sideways = sideways;
        return drawSurface(surface);
    }

    // What a floor (or wall) draw is given: its levels' texels, each level 4 x
    // 4 RGBA16, texel k of a level at s = k % 4, t = k / 4; the texture-detail
    // mode; the combiner and its constant colours.
    struct Surface {
        std::function<uint16_t(uint32_t level, uint32_t k)> texel;
        uint32_t levelCount = 3;
        bool sharpen = false;
        uint32_t minimum = 0;  // in 32nds of a texel per pixel
        LevelCombiner combiner = gameBlend;
        bool sideways = false;
        uint32_t prim = 0xFFFFFFFF, env = 0;
    };
    std::vector<uint8_t> drawSurface(const Surface& surface) {
        const bool sideways = surface.sideways;
        // Near 4, far 2048.
        const double n = 4, f = 2048;
        const double projection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -(f + n) / (f - n), -1},
                                         {0, 0, -2 * f * n / (f - n), 0}};
        matrix(ProjectionAddress, projection);
        matrix(MatrixAddress, Identity);
        // From D = 512 (row or column 1) to D = 8 (64, past the image's
        // edge): corners on whole quarter pixels, where the RDP's coordinates lie.
        if (sideways) {
            viewport(FloorWidth * 2 * 2, FloorWidth * 2 * 2, 511, 0, FloorWidth / 2 * 4, 511);
            vertex(0, 16, -1000, -512, 512 * 32, -250 * 32);
            vertex(1, 16, 1000, -512, 512 * 32, 250 * 32);
            vertex(2, 16, 1000, -8, 8 * 32, 250 * 32);
            vertex(3, 16, -1000, -8, 8 * 32, -250 * 32);
        } else {
            viewport(FloorWidth * 2 * 2, FloorWidth * 2 * 2, 511, FloorWidth / 2 * 4, 0, 511);
            vertex(0, -1000, -16, -512, -250 * 32, 512 * 32);
            vertex(1, 1000, -16, -512, 250 * 32, 512 * 32);
            vertex(2, 1000, -16, -8, 250 * 32, 8 * 32);
            vertex(3, -1000, -16, -8, -250 * 32, 8 * 32);
        }
        for (uint32_t level = 0; level < surface.levelCount; level++) {
            for (uint32_t k = 0; k < 16; k++) {
                setGuestHalf(ram(), TextureAddress + 32 * level + 2 * k, surface.texel(level, k));
            }
        }

        begin(surfaceWidth(sideways), surfaceHeight(sideways));
        // The 4 x 4 RGBA16 levels, tile n repeating level n at shift n.
        for (uint32_t level = 0; level < surface.levelCount; level++) {
            cmd(0xFD000000 | 2u << 19 | 3, TextureAddress + 32 * level);
            cmd(0xF5000000 | 2u << 19 | 1u << 9 | 4 * level, 7u << 24);
            cmd(0xF4000000, 7u << 24 | (3 * 4) << 12 | (3 * 4));
            cmd(0xF5000000 | 2u << 19 | 1u << 9 | 4 * level,
                level << 24 | 2u << 14 | level << 10 | 2u << 4 | level);
            cmd(0xF2000000, level << 24 | (3 * 4) << 12 | (3 * 4));
        }
        cmd(0xD9000000, GeometryShade);
        // Tile 0 and the levels after it, on.
        cmd(0xD7000000 | (surface.levelCount - 1) << 11 | 2, 0xFFFFFFFF);
        cmd(0xFA000000 | surface.minimum << 8, surface.prim);
        cmd(0xFB000000, surface.env);
        // Perspective texture coordinates, texture LOD, point sampling, no
        // dither; both blender cycles pass the pixel on; no depth.
        cmd(0xEF000000 | surface.combiner.cycle << 20 | 1u << 19 | uint32_t(surface.sharpen) << 17 | 1u << 16 |
                6u << 9 | 3u << 6 | 3u << 4,
            0x0F0A0000);
        list.push_back(combineCommand(surface.combiner));
        loadVertices(4);
        triangle(0, 1, 2);
        triangle(0, 2, 3);
        return render();
    }

    // The pixels from `first` on, `stride` bytes apart, that are not near the
    // level blend at the rate.
    static uint32_t wrongPixels(const uint8_t* first, uint32_t count, size_t stride, double rate,
                                const std::string& where) {
        double rgb[3];
        expectedColour(rate, flatLevels, Shows::LevelBlend, rgb);
        uint32_t wrong = 0;
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t* p = first + stride * i;
            bool close = p[3] == 0xFF;
            for (int c = 0; c < 3; c++) close = close && std::abs(double(p[c]) - rgb[c]) <= 3.0;
            if (!close && wrong++ < 4) {
                ADD_FAILURE() << where << ", pixel " << i << ", at " << rate << " texels per pixel: (" << int(p[0])
                              << ", " << int(p[1]) << ", " << int(p[2]) << ", " << int(p[3]) << "), want about ("
                              << rgb[0] << ", " << rgb[1] << ", " << rgb[2] << ")";
            }
        }
        return wrong;
    }
};

class FloorLevelsGpuTest : public FloorGpuTest, public testing::WithParamInterface<FloorCase> {};

TEST_P(FloorLevelsGpuTest, EachRowShowsTheBlendOfItsTexelsPerPixel) {
    const FloorCase& test = GetParam();
    const std::vector<uint8_t> image = drawFloor(test.levels, test.combiner, test.sideways);
    const uint32_t width = surfaceWidth(test.sideways), height = surfaceHeight(test.sideways);

    uint32_t wrong = 0;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            // Rows down the floor, columns across the wall.
            const uint32_t along = test.sideways ? x : y;
            double rgb[3];
            expectedColour(surfaceRate(along), test.levels, test.combiner.shows, rgb);
            const uint32_t got = pixel(image, width, x, y);
            bool close = (got & 0xFF) == 0xFF;
            for (int c = 0; c < 3; c++) {
                close = close && std::abs(double((got >> (24 - 8 * c)) & 0xFF) - rgb[c]) <= 3.0;
            }
            // Row (or column) 0's centre lies beyond the far edge.
            if (along == 0) close = got == Background;
            if (!close && wrong++ < 12) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") at " << surfaceRate(along)
                              << " texels per pixel is 0x" << std::hex << got << std::dec << ", want about ("
                              << rgb[0] << ", " << rgb[1] << ", " << rgb[2] << ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(takeValidationLog(), "");
}

// Each level one colour, so that the level a texel comes from shows; the
// floor reaches past its last level in its far rows. In the second cycle
// texel 0 reads the second texel and texel 1 the first.
const FloorCase floorCases[] = {
    {"PrimaryColours", flatLevels, gameBlend, false},
    {"SharpenWithAMinimumOfHalfATexel", sharpenedLevels, gameBlend, false},
    {"TwoCycleFirstCycleTexel0", flatLevels,
     {1, ColorTexel0, AlphaTexel0, ColorCombined, AlphaCombined, Shows::FirstTexel}, false},
    {"TwoCycleFirstCycleTexel1", flatLevels,
     {1, ColorTexel1, AlphaTexel1, ColorCombined, AlphaCombined, Shows::SecondTexel}, false},
    {"TwoCycleSecondCycleTexel0", flatLevels,
     {1, ColorPrim, AlphaPrim, ColorTexel0, AlphaTexel0, Shows::SecondTexel}, false},
    {"TwoCycleSecondCycleTexel1", flatLevels,
     {1, ColorPrim, AlphaPrim, ColorTexel1, AlphaTexel1, Shows::FirstTexel}, false},
    {"TwoCycleSecondCycleLevelBlend", flatLevels,
     {1, ColorPrim, AlphaPrim, ColorLevelBlendSwapped, AlphaLevelBlendSwapped, Shows::LevelBlend}, false},
    {"OneCycleTexel0", flatLevels, {0, ColorTexel0, AlphaTexel0, ColorTexel0, AlphaTexel0, Shows::FirstTexel}, false},
    {"OneCycleTexel1", flatLevels, {0, ColorTexel1, AlphaTexel1, ColorTexel1, AlphaTexel1, Shows::SecondTexel}, false},
    {"OneCycleLevelBlend", flatLevels,
     {0, ColorLevelBlend, AlphaLevelBlend, ColorLevelBlend, AlphaLevelBlend, Shows::LevelBlend}, false},
    {"SharpenTexel0", sharpenedLevels,
     {1, ColorTexel0, AlphaTexel0, ColorCombined, AlphaCombined, Shows::FirstTexel}, false},
    {"SharpenTexel1", sharpenedLevels,
     {1, ColorTexel1, AlphaTexel1, ColorCombined, AlphaCombined, Shows::SecondTexel}, false},
    {"WallRecedingSideways", flatLevels, gameBlend, true},
    {"WallRecedingSidewaysTexel0", flatLevels,
     {1, ColorTexel0, AlphaTexel0, ColorCombined, AlphaCombined, Shows::FirstTexel}, true},
};

INSTANTIATE_TEST_SUITE_P(Levels, FloorLevelsGpuTest, testing::ValuesIn(floorCases),
                         [](const testing::TestParamInfo<FloorCase>& info) { return std::string(info.param.name); });

// The floor (or the wall) with texture LOD on and a single level: from one
// texel per pixel on the rate is at the last level, so the LOD fraction is 1
// there, between one and two texels per pixel as well as beyond, and 0
// magnified. Each combiner moves from the environment colour towards a texel
// or the primitive colour by the fraction, so the fraction itself shows.
enum class Towards { Texel, Primitive };
struct OneLevelCase {
    const char* name;
    LevelCombiner combiner;
    Towards towards;
    uint32_t prim, env;
    bool sideways;
};

void PrintTo(const OneLevelCase& test, std::ostream* out) { *out << test.name; }

// Texel k of the level: no two alike, and every channel at least 24 of 31, so
// that over a black environment a fraction short of 1 gives none of them.
uint16_t oneLevelTexel(uint32_t k) { return rgba16(24 + (k & 7), 24 + 7 * (k >> 3), 24 + ((5 * k) & 7)); }

// (TEXEL0 - ENV) x LOD_FRACTION + ENV, the same towards the primitive colour,
// and towards texel 1, which the second cycle reads from the first texel;
// alpha one.
constexpr Inputs ColorTexel0ByFraction{1, 5, 13, 5}, ColorPrimByFraction{3, 5, 13, 5},
    ColorTexel1ByFraction{2, 5, 13, 5}, AlphaOne{7, 7, 7, 6};

class OneLevelFloorGpuTest : public FloorGpuTest, public testing::WithParamInterface<OneLevelCase> {};

TEST_P(OneLevelFloorGpuTest, EachRowShowsTheLodFractionOfItsTexelsPerPixel) {
    const OneLevelCase& test = GetParam();
    Surface surface;
    surface.texel = [](uint32_t, uint32_t k) { return oneLevelTexel(k); };
    surface.levelCount = 1;
    surface.combiner = test.combiner;
    surface.sideways = test.sideways;
    surface.prim = test.prim;
    surface.env = test.env;
    const std::vector<uint8_t> image = drawSurface(surface);
    const uint32_t width = surfaceWidth(test.sideways), height = surfaceHeight(test.sideways);

    auto channel = [](uint32_t rgba, int c) { return double((rgba >> (24 - 8 * c)) & 0xFF); };
    // What the combiner gives from colour `towards` at the fraction.
    auto combinedFrom = [&](uint32_t got, const double (&towards)[3], double fraction) {
        bool close = (got & 0xFF) == 0xFF;
        for (int c = 0; c < 3; c++) {
            const double want = channel(test.env, c) + (towards[c] - channel(test.env, c)) * fraction;
            close = close && std::abs(channel(got, c) - want) <= 3.0;
        }
        return close;
    };
    uint32_t wrong = 0, betweenOneAndTwo = 0;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const uint32_t along = test.sideways ? x : y;
            const double rate = surfaceRate(along);
            const double fraction = levelsAt(rate, false, 0, 0).fraction;
            const uint32_t got = pixel(image, width, x, y);
            bool close = false;
            if (along == 0) {
                // Its centre lies beyond the far edge.
                close = got == Background;
            } else if (test.towards == Towards::Primitive) {
                const double prim[3] = {channel(test.prim, 0), channel(test.prim, 1), channel(test.prim, 2)};
                close = combinedFrom(got, prim, fraction);
            } else {
                // Whichever texel the pixel reads, it is one of the level's.
                for (uint32_t k = 0; k < 16 && !close; k++) {
                    const uint16_t t = oneLevelTexel(k);
                    const double texel[3] = {widened((t >> 11) & 31), widened((t >> 6) & 31), widened((t >> 1) & 31)};
                    close = combinedFrom(got, texel, fraction);
                }
            }
            betweenOneAndTwo += along != 0 && rate >= 1.0 && rate < 2.0;
            if (!close && wrong++ < 12) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") at " << rate << " texels per pixel is 0x"
                              << std::hex << got << std::dec << ", want the LOD fraction " << fraction;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GE(betweenOneAndTwo, 6 * FloorWidth) << "the surface has rows between one and two texels per pixel";
    EXPECT_EQ(takeValidationLog(), "");
}

const OneLevelCase oneLevelCases[] = {
    {"OneCycleTexel0",
     {0, ColorTexel0ByFraction, AlphaOne, ColorTexel0ByFraction, AlphaOne, Shows::LevelBlend}, Towards::Texel,
     0xFFFFFFFF, 0x000000FF, false},
    {"TwoCycleFirstCyclePrimitive",
     {1, ColorPrimByFraction, AlphaOne, ColorCombined, AlphaCombined, Shows::LevelBlend}, Towards::Primitive,
     0xE0A060FF, 0x204080FF, false},
    {"TwoCycleSecondCycleTexel1",
     {1, ColorPrim, AlphaPrim, ColorTexel1ByFraction, AlphaOne, Shows::LevelBlend}, Towards::Texel, 0xFFFFFFFF,
     0x000000FF, false},
    {"WallRecedingSidewaysTexel0",
     {0, ColorTexel0ByFraction, AlphaOne, ColorTexel0ByFraction, AlphaOne, Shows::LevelBlend}, Towards::Texel,
     0xFFFFFFFF, 0x000000FF, true},
};

INSTANTIATE_TEST_SUITE_P(OneLevel, OneLevelFloorGpuTest, testing::ValuesIn(oneLevelCases),
                         [](const testing::TestParamInfo<OneLevelCase>& info) {
                             return std::string(info.param.name);
                         });

// The floor's last frame drawn again by a framebuffer renderer of its own
// into targets `factor` times the native size, by the uber pipelines alone or
// by the specialised ones. Its rate counts native pixels, which are `factor`
// target pixels: in target row Y the floor has t = 512 factor / Y, and the
// rate is factor times the difference of t between the two rows of the
// target's 2 x 2 block, so at every scale the same distance shows the same
// blend. The wall's rate is the same across target columns.
class ScaledFloorGpuTest : public FloorGpuTest, public testing::WithParamInterface<float> {
protected:
    std::vector<uint8_t> renderFloor(float factor, bool ubershadersOnly, bool sideways = false) {
        ScaledRender render;
        render.width = surfaceWidth(sideways);
        render.height = surfaceHeight(sideways);
        render.factor = uint32_t(std::lround(factor * 2.0f));
        render.divisor = 2;
        render.ubershadersOnly = ubershadersOnly;
        return renderScaled(render);
    }
};

TEST_P(ScaledFloorGpuTest, EachRowShowsTheBlendOfItsTexelsPerNativePixel) {
    const float factor = GetParam();
    drawFloor(flatLevels);
    const uint32_t targetW = uint32_t(FloorWidth * factor), targetH = uint32_t(FloorHeight * factor);
    for (const bool ubershadersOnly : {true, false}) {
        const std::vector<uint8_t> texels = renderFloor(factor, ubershadersOnly);
        ASSERT_EQ(texels.size(), size_t(targetW) * targetH * 4);
        uint32_t wrong = 0;
        // Rows up to a pixel past the far edge, at target row `factor`, are left out.
        for (uint32_t y = uint32_t(std::ceil(factor)) + 1; y < targetH; y++) {
            wrong += wrongPixels(&texels[size_t(y) * targetW * 4], targetW, 4, surfaceRate(y, factor),
                                 std::string(ubershadersOnly ? "uber" : "specialised") + ", target row " +
                                     std::to_string(y));
        }
        EXPECT_EQ(wrong, 0u) << (ubershadersOnly ? "uber" : "specialised") << " at " << factor << "x";
    }
    EXPECT_EQ(takeValidationLog(), "");
}

TEST_P(ScaledFloorGpuTest, EachColumnOfAWallRecedingSidewaysShowsTheBlendOfItsTexelsPerNativePixel) {
    const float factor = GetParam();
    drawFloor(flatLevels, gameBlend, true);
    const uint32_t targetW = uint32_t(FloorHeight * factor), targetH = uint32_t(FloorWidth * factor);
    for (const bool ubershadersOnly : {true, false}) {
        const std::vector<uint8_t> texels = renderFloor(factor, ubershadersOnly, true);
        ASSERT_EQ(texels.size(), size_t(targetW) * targetH * 4);
        uint32_t wrong = 0;
        // Columns up to a pixel past the far edge, at target column `factor`, are left out.
        for (uint32_t x = uint32_t(std::ceil(factor)) + 1; x < targetW; x++) {
            wrong += wrongPixels(&texels[size_t(x) * 4], targetH, size_t(targetW) * 4, surfaceRate(x, factor),
                                 std::string(ubershadersOnly ? "uber" : "specialised") + ", target column " +
                                     std::to_string(x));
        }
        EXPECT_EQ(wrong, 0u) << (ubershadersOnly ? "uber" : "specialised") << " at " << factor << "x";
    }
    EXPECT_EQ(takeValidationLog(), "");
}

INSTANTIATE_TEST_SUITE_P(ResolutionScale, ScaledFloorGpuTest, testing::Values(2.0f, 2.5f, 4.0f),
                         [](const testing::TestParamInfo<float>& info) {
                             return std::to_string(int(info.param)) + "_" +
                                    std::to_string(int(info.param * 10) % 10) + "x";
                         });

// Two triangles in primitive colour, identity matrices and the viewport
// X = x + 16, Y = 12 - y: on the left one whose corners run counter-clockwise
// on the screen, on the right one whose corners run clockwise. Culling back
// faces drops the clockwise one, with either pipeline.
struct CullCase {
    const char* name;
    uint32_t geometryMode;
    bool clockwiseDrawn;
};

const CullCase cullCases[] = {
    {"CullingBackFaces", GeometryShade | GeometryCullBack, false},
    {"NoCulling", GeometryShade, true},
};

class CullingGpuTest : public PerspectiveDrawGpuTest, public testing::WithParamInterface<CullCase> {};

TEST_P(CullingGpuTest, ABackFacingTriangleIsDrawnOnlyWithoutCulling) {
    constexpr uint32_t W = 32, H = 24, Prim = 0xC08060FF;
    matrix(ProjectionAddress, Identity);
    matrix(MatrixAddress, Identity);
    viewport(4, 4, 511, W / 2 * 4, H / 2 * 4, 511);
    // Screen corners (2, 2), (2, 18), (14, 2) and (18, 2), (30, 2), (18, 18).
    struct Corner {
        int16_t X, Y;
    };
    const Corner corners[6] = {{2, 2}, {2, 18}, {14, 2}, {18, 2}, {30, 2}, {18, 18}};
    for (uint32_t i = 0; i < 6; i++) {
        vertex(i, int16_t(corners[i].X - int16_t(W / 2)), int16_t(int16_t(H / 2) - corners[i].Y), 0, 0, 0);
    }
    begin(W, H);
    primitiveColour(GetParam().geometryMode, Prim);
    loadVertices(6);
    triangle(0, 1, 2);
    triangle(3, 4, 5);
    const std::vector<uint8_t> image = render();

    // Pixels whose centres lie more than a pixel inside a triangle, or
    // outside both, decide; the edges' own rules are not what is checked.
    auto inside = [](const Corner* t, double x, double y, double margin) {
        bool all = true;
        for (int e = 0; e < 3; e++) {
            const Corner& a = t[e];
            const Corner& b = t[(e + 1) % 3];
            const double ex = b.X - a.X, ey = b.Y - a.Y;
            // Distance of the centre from the edge, positive on the triangle's side.
            const Corner& c = t[(e + 2) % 3];
            const double side = (c.X - a.X) * ey - (c.Y - a.Y) * ex;
            const double d = ((x - a.X) * ey - (y - a.Y) * ex) / std::sqrt(ex * ex + ey * ey);
            all = all && (side > 0 ? d : -d) > margin;
        }
        return all;
    };
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < H; y++) {
        for (uint32_t x = 0; x < W; x++) {
            const double cx = x + 0.5, cy = y + 0.5;
            const bool inLeft = inside(corners, cx, cy, 1.0), inRight = inside(corners + 3, cx, cy, 1.0);
            const bool outside = !inside(corners, cx, cy, -1.0) && !inside(corners + 3, cx, cy, -1.0);
            uint32_t want;
            if (inLeft || (inRight && GetParam().clockwiseDrawn)) {
                want = Prim;
            } else if (inRight || outside) {
                want = Background;
            } else {
                continue;
            }
            const uint32_t got = pixel(image, W, x, y);
            if (got != want && wrong++ < 12) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got << ", want 0x" << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(takeValidationLog(), "");
}

INSTANTIATE_TEST_SUITE_P(GeometryModes, CullingGpuTest, testing::ValuesIn(cullCases),
                         [](const testing::TestParamInfo<CullCase>& info) { return std::string(info.param.name); });

// A triangle whose depth runs past the far plane (or in front of the near
// one) towards its right corner: identity matrices give w = 1 and depth
// (z * 511 + 511) / 1024, so with z 0 at the left edge x = 2 and z = 3 (or
// -3) at the right corner x = 30 the depth leaves [0, 1] at x = 2 + 28 *
// 513 / 511 / 3 (or 2 + 28 / 3). Depth clipping is on: the part beyond is
// cut by either pipeline, not drawn at a clamped depth by one of them.
struct DepthRangeCase {
    const char* name;
    int16_t rightDepth;
    double cutX;
};

const DepthRangeCase depthRangeCases[] = {
    {"PastTheFarPlane", 3, 2.0 + 28.0 * 513.0 / 511.0 / 3.0},
    {"InFrontOfTheNearPlane", -3, 2.0 + 28.0 / 3.0},
};

class DepthRangeGpuTest : public PerspectiveDrawGpuTest, public testing::WithParamInterface<DepthRangeCase> {};

TEST_P(DepthRangeGpuTest, ATriangleLeavingTheDepthRangeIsCutWhereItLeavesIt) {
    constexpr uint32_t W = 32, H = 24, Prim = 0x40C080FF;
    matrix(ProjectionAddress, Identity);
    matrix(MatrixAddress, Identity);
    viewport(4, 4, 511, W / 2 * 4, H / 2 * 4, 511);
    // Screen corners (2, 2), (2, 22) and (30, 12).
    vertex(0, -14, 10, 0, 0, 0);
    vertex(1, -14, -10, 0, 0, 0);
    vertex(2, 14, 0, GetParam().rightDepth, 0, 0);
    begin(W, H);
    primitiveColour(GeometryShade, Prim);
    loadVertices(3);
    triangle(0, 1, 2);
    const std::vector<uint8_t> image = render();

    uint32_t drawn = 0, cut = 0, wrong = 0;
    for (uint32_t y = 0; y < H; y++) {
        for (uint32_t x = 0; x < W; x++) {
            const double cx = x + 0.5, cy = y + 0.5;
            // Inside the triangle by more than a pixel: right of x = 2 and
            // between the two edges that meet at (30, 12).
            const double halfHeight = 10.0 * (30.0 - cx) / 28.0;
            if (cx < 3.0 || std::fabs(cy - 12.0) > halfHeight - 1.5) {
                continue;
            }
            uint32_t want;
            if (cx < GetParam().cutX - 1.0) {
                want = Prim;
                drawn++;
            } else if (cx > GetParam().cutX + 1.0) {
                want = Background;
                cut++;
            } else {
                continue;
            }
            const uint32_t got = pixel(image, W, x, y);
            if (got != want && wrong++ < 12) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got << ", want 0x" << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(drawn, 20u);
    EXPECT_GT(cut, 20u);
    EXPECT_EQ(takeValidationLog(), "");
}

INSTANTIATE_TEST_SUITE_P(Planes, DepthRangeGpuTest, testing::ValuesIn(depthRangeCases),
                         [](const testing::TestParamInfo<DepthRangeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gpu_test
