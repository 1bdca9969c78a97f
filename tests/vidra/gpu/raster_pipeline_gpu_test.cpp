// The built-in raster shaders on the machine's Vulkan device: every uber and
// post-blend pipeline creates cleanly, and rectangles drawn by the uber
// pipelines and by specialised ones match a CPU model of the combiner, the
// blender, alpha compare, the texture filters and texels read from decoded
// textures and raw TMEM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "app/core/render_worker.hpp"
#include "framebuffers/framebuffer_renderer.hpp"
#include "gpu_fixture.hpp"
#include "shaders/descriptor_sets.hpp"
#include "shaders/raster_shader_uber.hpp"
#include "shaders/shader_cache.hpp"
#include "shaders/shader_library.hpp"
#include "shaders/spirv_specializer.hpp"
#include "textures/texture_cache.hpp"

namespace {

using namespace Vidra;
using gpu_test::GpuTest;

// The target is larger than the rectangle drawn on it, which covers x 2 to 9 and y 4 to 11. The
// border left around it lets expectModel catch pixels written outside the rectangle. The same two
// values size the viewport, the scissor and the framebuffer constants, so they must change
// together.
constexpr uint32_t W = 16, H = 16;

// Byte offsets of the GPU records the raster shaders read.
namespace RDPParamsAt {
// These must agree byte for byte with the record the shaders read. Stride is both the size of the
// uploaded buffer and the element size of the structured view in draw(). Fields the fixture does
// not set stay zero.
constexpr size_t Stride = 128, primColor = 0, primLOD = 16, primDepth = 24, envColor = 32, fogColor = 48,
                 blendColor = 64, keyCenter = 80, keyScale = 92, convertK = 104;
}
namespace RDPTileAt {
// Sixteen fields of four bytes each, 0 to 60, which gives the stride of 64. Some hold integers and
// others floats: the shifts and the corners are floats, while siz, stride, cms and cmt are
// integers.
constexpr size_t Stride = 64, fmt = 0, siz = 4, stride = 8, address = 12, palette = 16, masks = 20, maskt = 24,
                 shifts = 28, shiftt = 32, uls = 36, ult = 40, lrs = 44, lrt = 48, cms = 52, cmt = 56,
                 nativeSampler = 60;
}
namespace GPUTileAt {
// ulScale, tcScale, texelShift and texelMask are pairs of four-byte values. textureDimensions
// takes three floats, bytes 36 to 47, which is why flags starts at 48 and the record ends at 52.
constexpr size_t Stride = 52, ulScale = 0, tcScale = 8, texelShift = 16, texelMask = 24, textureIndex = 32,
                 textureDimensions = 36, flags = 48;
}
namespace RenderIndicesAt {
constexpr size_t Stride = 20, instanceIndex = 0, faceIndicesStart = 4, rdpTileIndex = 8, rdpTileCount = 12,
                 highlightColor = 16;
}

// The type of the argument decides how many bytes are written and in which encoding. A float field
// therefore needs 1.0f, because a plain 1 would store the integer's bit pattern. There is no range
// check: offset plus the value's size must lie within the vector.
template <typename T>
void put(std::vector<uint8_t>& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}
void putColor(std::vector<uint8_t>& bytes, size_t offset, const float (&c)[4]) {
    for (int i = 0; i < 4; ++i) put(bytes, offset + 4 * i, c[i]);
}

// One combiner cycle's selectors: colour (a - b) * c + d and alpha likewise.
struct Cycle {
    // The order of the members matters, since the cases fill this by position: four colour
    // selectors, then the four alpha ones.
    uint32_t a, b, c, d, aa, ab, ac, ad;
};
// The two combiner words from the selectors of both cycles, as the RDP packs
// them: the set-combine command's first word (low) and second word (high).
std::pair<uint32_t, uint32_t> combiner(const Cycle& first, const Cycle& second) {
    // Nothing masks the selectors, so one too wide for its field would spill into its neighbour.
    // With texel 0 times primitive in both cycles, a = 1, c = 3, aa = 1 and ac = 3, and this word
    // comes to 0x119623.
    const uint32_t ccL = (first.a << 20) | (first.c << 15) | (first.aa << 12) | (first.ac << 9) | (second.a << 5) |
                         second.c;
    // The second cycle's alpha A and C sit in this word, although the first cycle's are in the
    // other one. For texel 0 times primitive in both cycles, with zero selectors in B and D, the
    // result is 0xFF2FFFFF.
    const uint32_t ccH = (first.b << 28) | (second.b << 24) | (second.aa << 21) | (second.ac << 18) |
                         (first.d << 15) | (first.ab << 12) | (first.ad << 9) | (second.d << 6) | (second.ab << 3) |
                         second.ad;
    return {ccL, ccH};
}
// Colour and alpha selectors that read nothing (zero) in A, B and C.
constexpr uint32_t ZeroA = 15, ZeroB = 15, ZeroC = 31, ZeroD = 7, ZeroAlpha = 7;
// The same numbers serve as colour and alpha selectors in the cases below. Combined reads the
// previous cycle's result, so it appears in second-cycle selectors.
constexpr uint32_t Combined = 0, Texel0 = 1, Prim = 3, Shade = 4, Env = 5;

// Each selector is two bits wide, for the blend p * a + m * b. The first cycle's fields lie two
// bits above the second's, so the words of both cycles can be joined with OR. For example, (3, 2,
// 0, 0) gives 0xC8000000 for cycle 0 and 0x32000000 for cycle 1.
uint32_t blender(uint32_t p, uint32_t a, uint32_t m, uint32_t b, int cycle) {
    const uint32_t shift = cycle == 0 ? 2 : 0;
    return (p << (28 + shift)) | (a << (24 + shift)) | (m << (20 + shift)) | (b << (16 + shift));
}
// This bit and the alpha compare mode belong to the low other-mode word, the third value of a
// case's description. TwoCycle belongs to the high word, the fourth value.
constexpr uint32_t ForceBlend = 1u << 14;
constexpr uint32_t AlphaCompareThreshold = 1;
constexpr uint32_t TwoCycle = 1u << 20;

struct Vec4 {
    float v[4];
};
// Clamping comes first, as a model may return values outside 0 to 1. Halves round away from zero,
// so 0.5 becomes 127.5 and then 128; expectModel's tolerance of one step absorbs a target that
// rounds the other way.
int toByte(float f) { return static_cast<int>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); }

// SetUp uploads these colours and the models compute with them, so changing one moves both sides
// of the comparison. The channels differ from one another, which makes a swapped channel or a
// wrong colour source show up.
const float primColor[4] = {0.5f, 0.75f, 1.0f, 0.5f};
const float envColor[4] = {0.125f, 0.25f, 0.0f, 0.0f};
const float fogColor[4] = {1.0f, 0.0f, 0.5f, 1.0f};
// The alpha is the threshold of the alpha compare case. The shade ramp passes it between two pixel
// centres, 0.4375 at x = 5 and 0.5625 at x = 6, so no pixel depends on how equality is treated.
const float blendColor[4] = {0.0f, 0.0f, 0.0f, 0.5f};
const float clearColor[4] = {0.0f, 0.0f, 1.0f, 1.0f};
// Texel (i, j) of the 4 x 4 texture of slot 0; red is not linear in i and j,
// so the three-point and bilinear filters tell apart.
Vec4 texel(int i, int j) {
    // For i and j from 0 to 3 each channel is a whole number of 255ths within 0 to 255, so storing
    // it as a byte loses nothing. At pixel (3, 5) red blends 20, 60, 60 and 45 with both fractions
    // 0.25: the three-point filter gives 40 and the bilinear one about 36.6, well beyond the
    // tolerance.
    return {{(25.0f * float(i * j) + 40.0f * float(i ^ j) + 20.0f) / 255.0f, (50.0f * j + 30.0f) / 255.0f, 200.0f / 255.0f,
             (255.0f - 40.0f * float(i + j)) / 255.0f}};
}

// The rectangle drawn: native pixels [RectX0, RectX1) x [RectY0, RectY1), its
// texture coordinates running 0..4 texels across it, and its shade colour
// with an alpha that grows from 0 to 1 left to right.
constexpr float RectX0 = 2, RectX1 = 10, RectY0 = 4, RectY1 = 12;
const float shadeColor[3] = {0.25f, 0.5f, 0.75f};
Vec4 shadeAt(uint32_t x) {
    // The ramp is taken at the pixel's centre, as the rasteriser interpolates it: 0.0625 at x = 2
    // and 0.9375 at x = 9. It is linear because every vertex has w = 1.
    return {{shadeColor[0], shadeColor[1], shadeColor[2], (float(x) + 0.5f - RectX0) / (RectX1 - RectX0)}};
}
// Eight pixels span four texels, so each texel covers two by two pixels. Centres fall a quarter
// texel from an edge, at 0.25, 0.75, 1.25 and so on, so small interpolation errors cannot pick a
// neighbour. The pixel must lie inside the rectangle, since texel() does no clamping.
Vec4 texelAt(uint32_t x, uint32_t y) {
    const float s = (float(x) + 0.5f - RectX0) / (RectX1 - RectX0) * 4.0f;
    const float t = (float(y) + 0.5f - RectY0) / (RectY1 - RectY0) * 4.0f;
    return texel(int(std::floor(s)), int(std::floor(t)));
}

// The filtered texel at a pixel: corners at texel centres, clamped to the
// 4 x 4 tile; the RDP's three-point filter or a four-texel bilinear one.
Vec4 filteredAt(uint32_t x, uint32_t y, bool bilinear) {
    // The half texel taken off makes whole numbers stand for texel centres. At x = 2 this gives
    // -0.25, so the left neighbour is texel -1 and the fraction 0.75.
    const float s = (float(x) + 0.5f - RectX0) / (RectX1 - RectX0) * 4.0f - 0.5f;
    const float t = (float(y) + 0.5f - RectY0) / (RectY1 - RectY0) * 4.0f - 0.5f;
    const int i = int(std::floor(s)), j = int(std::floor(t));
    // Subtracting the floor keeps the fraction positive for negative coordinates too: -0.25 gives
    // 0.75. Truncation would give -0.25 and extrapolate at the left and top edges.
    const float fx = s - std::floor(s), fy = t - std::floor(t);
    // Clamping each corner by itself repeats the border texel, matching the clamp mode set on the
    // tile in SetUp. Texel -1 and texel 0 then read the same, so the blend along that axis is flat
    // at the edge.
    auto at = [](int a, int b) { return texel(std::clamp(a, 0, 3), std::clamp(b, 0, 3)); };
    const Vec4 t00 = at(i, j), t10 = at(i + 1, j), t01 = at(i, j + 1), t11 = at(i + 1, j + 1);
    Vec4 r;
    for (int c = 0; c < 4; ++c) {
        if (bilinear) {
            r.v[c] = (t00.v[c] * (1 - fx) + t10.v[c] * fx) * (1 - fy) + (t01.v[c] * (1 - fx) + t11.v[c] * fx) * fy;
        } else if (fx + fy < 1.0f) {
            // Lower triangle of the texel square: start from the upper-left corner and add a step
            // along each axis. The lower-right texel takes no part, which is what sets this apart
            // from the bilinear result.
            r.v[c] = t00.v[c] + fx * (t10.v[c] - t00.v[c]) + fy * (t01.v[c] - t00.v[c]);
        } else {
            // Upper triangle, measured back from the lower-right corner. Fractions here are 0.25
            // or 0.75, so a sum of exactly 1 does occur and lands in this branch. Both formulas
            // give fx * t10 + (1 - fx) * t01 on that diagonal, so the choice there does not change
            // the value.
            r.v[c] = t11.v[c] + (1 - fx) * (t01.v[c] - t11.v[c]) + (1 - fy) * (t10.v[c] - t11.v[c]);
        }
    }
    return r;
}

// What a case expects for a covered pixel; nullopt: the pixel keeps the target.
using Model = std::function<std::optional<Vec4>(uint32_t x, uint32_t y)>;

// The description is filled by position: the two combiner words, the low and high other-mode
// words, then the render flags. The model is called only for pixels inside the rectangle.
struct Case {
    const char* name;
    ShaderDescription desc;
    Model model;
    // The tile is read from raw TMEM bytes instead of the decoded texture.
    bool rawTmem = false;
};

// Texel (s, t) of the RGBA16 tile in raw TMEM: 5-bit channels and a 1-bit alpha.
uint16_t tmemTexel(int s, int t) {
    // The factors vary the channels from texel to texel and the masks keep each within five bits:
    // green at t = 3 is 32, which wraps to 0. Alpha forms a checkerboard. Texel (1, 0) has 10, 5,
    // 3 and 1, packed as 0x5147.
    const uint32_t r = (s * 7 + 3) & 31, g = (t * 9 + 5) & 31, b = ((s + t) * 3) & 31, a = (s + t) & 1;
    return uint16_t((r << 11) | (g << 6) | (b << 1) | a);
}
Vec4 tmemTexelAt(uint32_t x, uint32_t y) {
    const float s = (float(x) + 0.5f - RectX0) / (RectX1 - RectX0) * 4.0f;
    const float t = (float(y) + 0.5f - RectY0) / (RectY1 - RectY0) * 4.0f;
    const uint16_t v = tmemTexel(int(std::floor(s)), int(std::floor(t)));
    // Five-bit channels are scaled so that 31 becomes full intensity, and the single alpha bit
    // becomes 0 or 1.
    return {{float((v >> 11) & 31) / 31.0f, float((v >> 6) & 31) / 31.0f, float((v >> 1) & 31) / 31.0f,
             float(v & 1)}};
}

// TheRendererTextureArrayDrawsTheWorkloadsTexturesAndBlanksPastIt takes its case from this list by
// position and then checks the name, so a case inserted before the second one makes that test stop
// at its assertion.
std::vector<Case> cases() {
    std::vector<Case> list;
    {
        // With A, B and C reading zero, (0 - 0) * 0 + D passes the shade through. Both cycles get
        // the same selectors, so a one-cycle draw gives the same result whichever set it reads.
        const auto [ccL, ccH] = combiner({ZeroA, ZeroB, ZeroC, Shade, ZeroAlpha, ZeroAlpha, ZeroAlpha, Shade},
                                         {ZeroA, ZeroB, ZeroC, Shade, ZeroAlpha, ZeroAlpha, ZeroAlpha, Shade});
        list.push_back({"shade only", {ccL, ccH, 0, 0, RenderFlags::smoothShading | RenderFlags::noDepthClip},
                        [](uint32_t x, uint32_t) { return std::optional<Vec4>(shadeAt(x)); }});
    }
    {
        const Cycle t0xPrim{Texel0, ZeroB, Prim, ZeroD, Texel0, ZeroAlpha, Prim, ZeroAlpha};
        const auto [ccL, ccH] = combiner(t0xPrim, t0xPrim);
        list.push_back({"texel0 x primitive",
                        {ccL, ccH, 0, 0, RenderFlags::smoothShading | RenderFlags::usesTexel0},
                        [](uint32_t x, uint32_t y) {
                            const Vec4 t = texelAt(x, y);
                            Vec4 r;
                            for (int c = 0; c < 4; ++c) r.v[c] = t.v[c] * primColor[c];
                            return std::optional<Vec4>(r);
                        }});
    }
    {
        // Texel 0 alone, with the other mode's bilinear filter: the three-point
        // filter, or four texels where linear filtering is asked for.
        const Cycle t0{ZeroA, ZeroB, ZeroC, Texel0, ZeroAlpha, ZeroAlpha, ZeroAlpha, Texel0};
        const auto [ccL, ccH] = combiner(t0, t0);
        // The filter field sits at bits 12 and 13 of the high other-mode word. The other cases
        // leave it zero, which is point sampling.
        const uint32_t bilinearFilter = 2u << 12;
        list.push_back({"three-point filter",
                        {ccL, ccH, 0, bilinearFilter, RenderFlags::smoothShading | RenderFlags::usesTexel0},
                        [](uint32_t x, uint32_t y) { return std::optional<Vec4>(filteredAt(x, y, false)); }});
        // The words are those of the three-point case; the linearFiltering flag alone tells the
        // two apart, so a difference between their pixels comes from that flag.
        list.push_back({"linear filter",
                        {ccL, ccH, 0, bilinearFilter,
                         RenderFlags::smoothShading | RenderFlags::usesTexel0 | RenderFlags::linearFiltering},
                        [](uint32_t x, uint32_t y) { return std::optional<Vec4>(filteredAt(x, y, true)); }});
    }
    {
        const Cycle t0xPrim{Texel0, ZeroB, Prim, ZeroD, Texel0, ZeroAlpha, Prim, ZeroAlpha};
        const auto [ccL, ccH] = combiner(t0xPrim, t0xPrim);
        // The description equals that of the decoded-texture case. What sends the read to TMEM is
        // the tile data that draw() binds when the last member is true, so one pipeline has to
        // handle both sources.
        list.push_back({"raw TMEM texel0 x primitive",
                        {ccL, ccH, 0, 0, RenderFlags::smoothShading | RenderFlags::usesTexel0},
                        [](uint32_t x, uint32_t y) {
                            const Vec4 t = tmemTexelAt(x, y);
                            Vec4 r;
                            for (int c = 0; c < 4; ++c) r.v[c] = t.v[c] * primColor[c];
                            return std::optional<Vec4>(r);
                        },
                        true});
    }
    {
        // First cycle texel0 x shade, second (combined x primitive) + environment;
        // flat shading, so the flat-colour modules draw it.
        const auto [ccL, ccH] = combiner({Texel0, ZeroB, Shade, ZeroD, Texel0, ZeroAlpha, Prim, ZeroAlpha},
                                         {Combined, ZeroB, Prim, Env, Combined, ZeroAlpha, Prim, ZeroAlpha});
        // Leaving out smoothShading selects flat shading. The shade colour is the same at all six
        // vertices, so the model can use it as a constant.
        list.push_back({"two cycle",
                        {ccL, ccH, 0, TwoCycle, RenderFlags::usesTexel0},
                        [](uint32_t x, uint32_t y) {
                            const Vec4 t = texelAt(x, y);
                            // Alpha takes no shade: the flat colour's alpha is each triangle's first vertex's.
                            const float factor[4] = {shadeColor[0], shadeColor[1], shadeColor[2], primColor[3]};
                            Vec4 r;
                            for (int c = 0; c < 4; ++c) {
                                const float first = std::clamp(t.v[c] * factor[c], 0.0f, 1.0f);
                                // The environment is added to colour alone, because the second
                                // cycle's alpha D reads zero. At pixel (2, 4) green is 30 / 255 *
                                // 0.5 * 0.75 + 0.25, which is byte 75.
                                r.v[c] = first * primColor[c] + (c < 3 ? envColor[c] : 0.0f);
                            }
                            return std::optional<Vec4>(r);
                        }});
    }
    {
        // Primitive colour fogged by the shade alpha: fog x shade alpha + pixel x (1 - shade alpha).
        const auto [ccL, ccH] = combiner({ZeroA, ZeroB, ZeroC, Prim, ZeroAlpha, ZeroAlpha, ZeroAlpha, Prim},
                                         {ZeroA, ZeroB, ZeroC, Prim, ZeroAlpha, ZeroAlpha, ZeroAlpha, Prim});
        // P = 3 is the fog colour, A = 2 the shade alpha, M = 0 the incoming pixel and B = 0 one
        // minus A. With both cycles and the force bit the word is 0xFA004000.
        const uint32_t omL = blender(3, 2, 0, 0, 0) | blender(3, 2, 0, 0, 1) | ForceBlend;
        list.push_back({"fog blend",
                        {ccL, ccH, omL, 0, RenderFlags::smoothShading},
                        [](uint32_t x, uint32_t) {
                            const float a = shadeAt(x).v[3];
                            Vec4 r;
                            for (int c = 0; c < 3; ++c) r.v[c] = fogColor[c] * a + primColor[c] * (1.0f - a);
                            // The blender mixes colour only; the alpha written is the combiner's,
                            // here the primitive's.
                            r.v[3] = primColor[3];
                            return std::optional<Vec4>(r);
                        }});
    }
    {
        // Shade blended over the target by its alpha: the memory colour goes
        // through the dual-source blend.
        const auto [ccL, ccH] = combiner({ZeroA, ZeroB, ZeroC, Shade, ZeroAlpha, ZeroAlpha, ZeroAlpha, Shade},
                                         {ZeroA, ZeroB, ZeroC, Shade, ZeroAlpha, ZeroAlpha, ZeroAlpha, Shade});
        // M = 1 selects the colour already in the target, weighted by one minus the pixel's alpha.
        // At x = 2, where alpha is 0.0625, blue becomes 0.75 * 0.0625 + 1 * 0.9375, about 0.984,
        // so most of the clear colour remains.
        const uint32_t omL = blender(0, 0, 1, 0, 0) | blender(0, 0, 1, 0, 1) | ForceBlend;
        list.push_back({"memory blend",
                        {ccL, ccH, omL, 0, RenderFlags::smoothShading},
                        [](uint32_t x, uint32_t) {
                            const Vec4 s = shadeAt(x);
                            Vec4 r;
                            for (int c = 0; c < 3; ++c) r.v[c] = s.v[c] * s.v[3] + clearColor[c] * (1.0f - s.v[3]);
                            r.v[3] = s.v[3];
                            return std::optional<Vec4>(r);
                        }});
    }
    {
        // Pixels whose alpha is below the blend colour's 0.5 are dropped.
        const auto [ccL, ccH] = combiner({ZeroA, ZeroB, ZeroC, Shade, ZeroAlpha, ZeroAlpha, ZeroAlpha, Shade},
                                         {ZeroA, ZeroB, ZeroC, Shade, ZeroAlpha, ZeroAlpha, ZeroAlpha, Shade});
        list.push_back({"alpha compare",
                        {ccL, ccH, AlphaCompareThreshold, 0, RenderFlags::smoothShading},
                        [](uint32_t x, uint32_t) {
                            const Vec4 s = shadeAt(x);
                            // An empty result makes expectModel want the clear colour. Columns 2
                            // to 5 are dropped and 6 to 9 are drawn.
                            return s.v[3] >= blendColor[3] ? std::optional<Vec4>(s) : std::nullopt;
                        }});
    }
    return list;
}

// Adds a shader library with its samplers to the GPU fixture. The samplers come from the device,
// so the library is made after the base SetUp and released before the base TearDown.
class RasterPipelineTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        library = std::make_unique<ShaderLibrary>(false, false);
        library->createSamplers(device.get());
    }
    void TearDown() override {
        library.reset();
        GpuTest::TearDown();
    }

    std::unique_ptr<ShaderLibrary> library;
};

TEST_F(RasterPipelineTest, EveryUberPostBlendAndSpecialisedPipelineCreates) {
    // The draw tests build their texture arrays with 32 entries and fill each of them, so a
    // different bound on the device has to be noticed here first.
    EXPECT_EQ(device->getCapabilities().boundedTextureArraySize, 32u) << "lavapipe bounds its texture arrays";
    RenderMultisampling fourWithoutPositions;
    fourWithoutPositions.sampleCount = 4;
    for (const RenderMultisampling& ms : {RenderMultisampling(), fourWithoutPositions}) {
        RasterShaderUber uber(device.get(), RenderShaderFormat::SPIRV, ms, library.get(), 3);
        // The pipelines must be finished before the pointers below are read.
        uber.waitForPipelines();
        for (uint32_t i = 0; i < RasterShaderUber::PipelineCount; ++i) {
            EXPECT_NE(uber.pipelines[i], nullptr) << ms.sampleCount << " samples, pipeline " << i;
        }
        EXPECT_NE(uber.postBlendNoiseAddPipeline, nullptr);
        EXPECT_NE(uber.postBlendNoiseSubtractPipeline, nullptr);
        EXPECT_NE(uber.postBlendNoiseSubtractNegativePipeline, nullptr);
        // Specialised pipelines from each vertex and pixel module of this sample count.
        SpirvShader modules[RasterShader::SpecializableModuleCount];
        parseSpecializableModules(modules);
        // One description is built with and without smooth shading, so that both the smooth and
        // the flat modules get specialised. Its high other-mode word, 0x00100000, is the two-cycle
        // bit.
        for (uint32_t flags : {RenderFlags::smoothShading, 0u}) {
            const ShaderDescription desc{0xFF2FFFFFu, 0x00FFFFFFu, 0x00504240u, 0x00100000u, flags};
            // The specialised pipeline borrows the uber shader's layout, so the uber object has to
            // outlive it. Declaring it inside the loop guarantees that.
            RasterShader shader(device.get(), desc, uber.pipelineLayout.get(), RenderShaderFormat::SPIRV, ms, nullptr,
                                modules);
            EXPECT_NE(shader.pipeline, nullptr) << ms.sampleCount << " samples, flags " << flags;
        }
        EXPECT_EQ(gpu_test::takeValidationLog(), "") << ms.sampleCount << " samples";
    }
}

// The resources of one draw, bound as the framebuffer renderer binds them.
class RasterDrawTest : public RasterPipelineTest {
protected:
    void SetUp() override {
        RasterPipelineTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the code below would go on with a fixture that is not set up.
        if (HasFatalFailure()) return;
        uber = std::make_unique<RasterShaderUber>(device.get(), RenderShaderFormat::SPIRV, RenderMultisampling(),
                                                  library.get(), 2);
        uber->waitForPipelines();
        parseSpecializableModules(modules);

        common = std::make_unique<RasterCommonDescriptorSet>(*library, false, device.get());
        textures = std::make_unique<RasterTextureArrayDescriptorSet>(32, device.get());
        tmem = std::make_unique<RasterTextureArrayDescriptorSet>(32, device.get());
        framebufferSet = std::make_unique<RasterFramebufferDescriptorSet>(device.get());

        // Slot 0 holds the test texture; every other slot of both arrays gets
        // a texture too, since the device has no partially bound arrays.
        std::vector<uint8_t> texels(4 * 4 * 4);
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 4; ++i) {
                const Vec4 t = texel(i, j);
                for (int c = 0; c < 4; ++c) texels[(j * 4 + i) * 4 + c] = uint8_t(toByte(t.v[c]));
            }
        }
        texelUpload = upload(texels.data(), texels.size(), RenderBufferFlag::NONE);
        texture = makeTexture(4, 4, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::NONE);
        // TMEM is bound as a one-dimensional texture of 4096 unsigned bytes, so the shader fetches
        // single bytes by address and decodes the texel itself.
        RenderTextureDesc tmemDesc;
        tmemDesc.dimension = RenderTextureDimension::TEXTURE_1D;
        tmemDesc.width = 4096;
        tmemDesc.height = 1;
        tmemDesc.format = RenderFormat::R8_UINT;
        tmemTexture = device->createTexture(tmemDesc);
        for (uint32_t slot = 0; slot < 32; ++slot) {
            textures->descriptorSet->setTexture(textures->gTextures + slot, texture.get(),
                                                RenderTextureLayout::SHADER_READ);
            tmem->descriptorSet->setTexture(tmem->gTMEM + slot, tmemTexture.get(), RenderTextureLayout::SHADER_READ);
        }

        std::vector<uint8_t> frame(256, 0);
        put(frame, 8, 1.0f);
        frameParams = upload(frame.data(), frame.size(), RenderBufferFlag::CONSTANT);
        // Width, height and two factors of 1, followed by a zero word: the 20 bytes draw() binds.
        // The buffer is larger than the bound range, as is the frame buffer above, of which 12
        // bytes are bound.
        std::vector<uint8_t> fb(256, 0);
        put(fb, 0, float(W));
        put(fb, 4, float(H));
        put(fb, 8, 1.0f);
        put(fb, 12, 1.0f);
        framebufferParams = upload(fb.data(), fb.size(), RenderBufferFlag::CONSTANT);

        std::vector<uint8_t> rdp(RDPParamsAt::Stride, 0);
        putColor(rdp, RDPParamsAt::primColor, primColor);
        putColor(rdp, RDPParamsAt::envColor, envColor);
        putColor(rdp, RDPParamsAt::fogColor, fogColor);
        putColor(rdp, RDPParamsAt::blendColor, blendColor);
        rdpParams = upload(rdp.data(), rdp.size(), RenderBufferFlag::STORAGE);

        // One 4 x 4 RGBA32 tile at the origin, clamped, point sampled, as the
        // draw assembly writes it: shift factors of 1 and the lower-right
        // corner in quarter texels.
        std::vector<uint8_t> tile(RDPTileAt::Stride, 0);
        put(tile, RDPTileAt::fmt, 0);
        put(tile, RDPTileAt::siz, 3);
        put(tile, RDPTileAt::shifts, 1.0f);
        put(tile, RDPTileAt::shiftt, 1.0f);
        // The corner names the last texel and not the size: (4 - 1) * 4 = 12 quarter texels.
        put(tile, RDPTileAt::lrs, 12.0f);
        put(tile, RDPTileAt::lrt, 12.0f);
        put(tile, RDPTileAt::cms, 2);
        put(tile, RDPTileAt::cmt, 2);
        rdpTiles = upload(tile.data(), tile.size(), RenderBufferFlag::STORAGE);
        std::vector<uint8_t> gpuTile(GPUTileAt::Stride, 0);
        put(gpuTile, GPUTileAt::ulScale, 1.0f);
        put(gpuTile, GPUTileAt::ulScale + 4, 1.0f);
        put(gpuTile, GPUTileAt::tcScale, 1.0f);
        put(gpuTile, GPUTileAt::tcScale + 4, 1.0f);
        // A mask of all ones keeps every bit of the texel coordinate.
        put(gpuTile, GPUTileAt::texelMask, 0xFFFFFFFFu);
        put(gpuTile, GPUTileAt::texelMask + 4, 0xFFFFFFFFu);
        put(gpuTile, GPUTileAt::textureIndex, 0u);
        put(gpuTile, GPUTileAt::textureDimensions, 4.0f);
        put(gpuTile, GPUTileAt::textureDimensions + 4, 4.0f);
        put(gpuTile, GPUTileAt::textureDimensions + 8, 1.0f);
        gpuTiles = upload(gpuTile.data(), gpuTile.size(), RenderBufferFlag::STORAGE);
        // The same tile as RGBA16 texels in raw TMEM, 8 bytes a line from address 0.
        put(tile, RDPTileAt::siz, 2);
        // Four texels of two bytes make a line of 8 bytes. The tile vectors are reused here, so
        // these changes must stay below the uploads of rdpTiles and gpuTiles; otherwise the
        // decoded-texture cases would be given the raw TMEM settings.
        put(tile, RDPTileAt::stride, 8);
        rawTmemTiles = upload(tile.data(), tile.size(), RenderBufferFlag::STORAGE);
        put(gpuTile, GPUTileAt::flags, 1u << 3);
        rawTmemGpuTiles = upload(gpuTile.data(), gpuTile.size(), RenderBufferFlag::STORAGE);
        // TMEM as the RDP lays it out: big-endian texels, odd lines with their
        // 32-bit words swapped.
        std::vector<uint8_t> tmemBytes(4096, 0);
        for (int t = 0; t < 4; ++t) {
            for (int s = 0; s < 4; ++s) {
                // The exclusive or with 4 swaps the two 32-bit words of an odd line. Texel (1, 1)
                // moves from byte 10 to byte 14 and texel (2, 1) from 12 to 8, while even lines
                // keep their addresses.
                const size_t address = size_t(t * 8 + s * 2) ^ ((t & 1) != 0 ? 4u : 0u);
                tmemBytes[address] = uint8_t(tmemTexel(s, t) >> 8);
                tmemBytes[address + 1] = uint8_t(tmemTexel(s, t));
            }
        }
        tmemUpload = upload(tmemBytes.data(), tmemBytes.size(), RenderBufferFlag::NONE);
        std::vector<uint8_t> indices(RenderIndicesAt::Stride, 0);
        put(indices, RenderIndicesAt::instanceIndex, 0u);
        put(indices, RenderIndicesAt::rdpTileIndex, 0u);
        put(indices, RenderIndicesAt::rdpTileCount, 1u);
        renderIndices = upload(indices.data(), indices.size(), RenderBufferFlag::STORAGE);

        // Two triangles over the rectangle: position (x, y, z, w), texture
        // coordinates in texels, colours with the alpha ramp.
        const float x0 = RectX0, x1 = RectX1, y0 = RectY0, y1 = RectY1;
        // The two triangles share the diagonal from upper right to lower left. Their first
        // vertices lie on opposite sides, with ramp alphas 0 and 1, so a flat-shaded draw has no
        // single shade alpha over the rectangle.
        const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
        float positions[6][4], uvs[6][2], colours[6][4];
        for (int v = 0; v < 6; ++v) {
            // Both values run from 0 to 1 across the rectangle. They give texture coordinates of 0
            // to 4, and the horizontal one is also the alpha ramp that shadeAt reproduces.
            const float u = (corners[v][0] - x0) / (x1 - x0), t = (corners[v][1] - y0) / (y1 - y0);
            positions[v][0] = corners[v][0];
            positions[v][1] = corners[v][1];
            positions[v][2] = 0.0f;
            positions[v][3] = 1.0f;
            uvs[v][0] = u * 4.0f;
            uvs[v][1] = t * 4.0f;
            colours[v][0] = shadeColor[0];
            colours[v][1] = shadeColor[1];
            colours[v][2] = shadeColor[2];
            colours[v][3] = u;
        }
        positionBuffer = upload(positions, sizeof(positions), RenderBufferFlag::VERTEX);
        uvBuffer = upload(uvs, sizeof(uvs), RenderBufferFlag::VERTEX);
        colourBuffer = upload(colours, sizeof(colours), RenderBufferFlag::VERTEX);

        color = makeTexture(W, H, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
        depth = makeTexture(W, H, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
        // What decal draws compare with; these draws only need it bound, as the
        // renderer binds a dummy for every draw that is not a decal.
        backgroundDepth = makeTexture(W, H, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET);
        framebufferSet->descriptorSet->setTexture(framebufferSet->gBackgroundDepth, backgroundDepth.get(),
                                                  RenderTextureLayout::DEPTH_READ);
        const RenderTexture* attachments[] = {color.get()};
        framebuffer = device->createFramebuffer({attachments, 1, depth.get(), false});

        // The uploads are recorded once for the whole fixture. The textures stay in the copy
        // layout afterwards, and the barriers in draw() move them to the shader-read layout.
        run([&](RenderCommandList& commands) {
            const RenderTextureBarrier toCopy[] = {{texture.get(), RenderTextureLayout::COPY_DEST},
                                                   {tmemTexture.get(), RenderTextureLayout::COPY_DEST}};
            commands.barriers(RenderBarrierStage::COPY, nullptr, 0, toCopy, 2);
            commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(texture.get()),
                                       RenderTextureCopyLocation::PlacedFootprint(
                                           texelUpload.get(), RenderFormat::R8G8B8A8_UNORM, 4, 4, 1, 4, 0));
            commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(tmemTexture.get()),
                                       RenderTextureCopyLocation::PlacedFootprint(
                                           tmemUpload.get(), RenderFormat::R8_UINT, 4096, 1, 1, 4096, 0));
        });
    }

    void TearDown() override {
        // The framebuffer goes before its attachments, the descriptor sets before the buffers and
        // textures they name, and the uber shader before the base class releases the library it
        // was built from. After an early return from SetUp the pointers are null and resetting
        // them does nothing.
        framebuffer.reset();
        color.reset();
        depth.reset();
        backgroundDepth.reset();
        common.reset();
        textures.reset();
        tmem.reset();
        framebufferSet.reset();
        for (auto* buffer : {&texelUpload, &tmemUpload, &rawTmemTiles, &rawTmemGpuTiles, &frameParams, &framebufferParams, &rdpParams, &rdpTiles, &gpuTiles,
                             &renderIndices, &positionBuffer, &uvBuffer, &colourBuffer}) {
            buffer->reset();
        }
        texture.reset();
        tmemTexture.reset();
        uber.reset();
        RasterPipelineTest::TearDown();
    }

    // Draws the rectangle with the pipeline and the case's description and
    // returns the target's texels.
    std::vector<uint8_t> draw(RenderPipeline* pipeline, const Case& c) {
        // This buffer belongs to a single draw. It has to live until the commands have run, and
        // the next call binds its own buffer in its place.
        auto params = upload(&c.desc, sizeof(c.desc), RenderBufferFlag::STORAGE);
        RenderDescriptorSet* set = common->descriptorSet.get();
        set->setBuffer(common->bindingIndex[1], frameParams.get(), 12);
        const RenderBufferStructuredView rdpView{RDPParamsAt::Stride, 0};
        set->setBuffer(common->bindingIndex[2], rdpParams.get(), 0, &rdpView);
        const RenderBufferStructuredView tileView{RDPTileAt::Stride, 0};
        // This and the matching choice for binding 4 must switch together: the raw TMEM flag is in
        // one record, and the texel size and line length it depends on are in the other.
        set->setBuffer(common->bindingIndex[3], c.rawTmem ? rawTmemTiles.get() : rdpTiles.get(), 0, &tileView);
        const RenderBufferStructuredView gpuTileView{GPUTileAt::Stride, 0};
        set->setBuffer(common->bindingIndex[4], c.rawTmem ? rawTmemGpuTiles.get() : gpuTiles.get(), 0,
                       &gpuTileView);
        const RenderBufferStructuredView indicesView{RenderIndicesAt::Stride, 0};
        set->setBuffer(common->bindingIndex[5], renderIndices.get(), 0, &indicesView);
        // The element size of 20 is the description's five four-byte values.
        const RenderBufferStructuredView paramsView{20, 0};
        set->setBuffer(common->bindingIndex[6], params.get(), 0, &paramsView);
        framebufferSet->descriptorSet->setBuffer(framebufferSet->FbParams, framebufferParams.get(), 20);

        run([&](RenderCommandList& commands) {
            const RenderTextureBarrier barriers[] = {{color.get(), RenderTextureLayout::COLOR_WRITE},
                                                     {depth.get(), RenderTextureLayout::DEPTH_WRITE},
                                                     {texture.get(), RenderTextureLayout::SHADER_READ},
                                                     {tmemTexture.get(), RenderTextureLayout::SHADER_READ},
                                                     {backgroundDepth.get(), RenderTextureLayout::DEPTH_READ}};
            commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, barriers, 5);
            commands.setFramebuffer(framebuffer.get());
            // Clearing at every draw gives each case the same starting target. The memory blend
            // model and the pixels dropped by alpha compare both rely on this colour.
            commands.clearColor(0, {clearColor[0], clearColor[1], clearColor[2], clearColor[3]}, nullptr, 0);
            commands.clearDepth(true, 1.0f);
            commands.setPipeline(pipeline);
            // The uber layout also fits the specialised pipelines, which are created with it. That
            // is why one set of bindings serves whichever pipeline is passed in.
            commands.setGraphicsPipelineLayout(uber->pipelineLayout.get());
            commands.setGraphicsDescriptorSet(common->descriptorSet.get(), 0);
            commands.setGraphicsDescriptorSet(textures->descriptorSet.get(), 1);
            commands.setGraphicsDescriptorSet(tmem->descriptorSet.get(), 2);
            commands.setGraphicsDescriptorSet(framebufferSet->descriptorSet.get(), 3);
            const uint32_t pushConstants[3] = {0, 0, 0};
            commands.setGraphicsPushConstants(0, pushConstants);
            // Sizes are for six vertices: 16 bytes of position, 8 of texture coordinates and 16 of
            // colour each. The order has to follow the slots of the input layout.
            const RenderVertexBufferView views[] = {
                {RenderBufferReference(positionBuffer.get()), 6 * 16},
                {RenderBufferReference(uvBuffer.get()), 6 * 8},
                {RenderBufferReference(colourBuffer.get()), 6 * 16}};
            commands.setVertexBuffers(0, views, 3, RasterShader::inputLayout.slots);
            const RenderViewport viewport{0.0f, 0.0f, float(W), float(H), 0.0f, 1.0f};
            const RenderRect scissor{0, 0, int32_t(W), int32_t(H)};
            commands.setViewports(&viewport, 1);
            commands.setScissors(&scissor, 1);
            commands.drawInstanced(6, 1, 0, 0);
        });
        return readTexture(color.get(), W, H, RenderFormat::R8G8B8A8_UNORM);
    }

    // Every pixel against the case's model inside the rectangle and the clear colour outside.
    void expectModel(const std::vector<uint8_t>& texels, const Case& c, const char* road) {
        // The loops stop once eight mismatches are counted, so a wholly wrong image does not flood
        // the log. A pixel's four channels are finished first, so up to eleven can be reported.
        int mismatches = 0;
        for (uint32_t y = 0; y < H && mismatches < 8; ++y) {
            for (uint32_t x = 0; x < W && mismatches < 8; ++x) {
                const bool inside = x >= RectX0 && x < RectX1 && y >= RectY0 && y < RectY1;
                std::optional<Vec4> want;
                if (inside) want = c.model(x, y);
                // Pixels outside the rectangle and pixels the model drops end up here alike, as
                // both must still show the clear colour.
                if (!want) want = Vec4{{clearColor[0], clearColor[1], clearColor[2], clearColor[3]}};
                const uint8_t* p = texels.data() + (size_t(y) * W + x) * 4;
                for (int ch = 0; ch < 4; ++ch) {
                    if (std::abs(int(p[ch]) - toByte(want->v[ch])) > 1) {
                        ADD_FAILURE() << c.name << " (" << road << ") at " << x << "," << y << " channel " << ch
                                      << ": " << int(p[ch]) << ", model " << toByte(want->v[ch]);
                        ++mismatches;
                    }
                }
            }
        }
    }

    // The uber shader also supplies the pipeline layout for every draw. The descriptor sets refer
    // to the buffers and textures below, so those must stay alive while draws use them.
    std::unique_ptr<RasterShaderUber> uber;
    SpirvShader modules[RasterShader::SpecializableModuleCount];
    std::unique_ptr<RasterCommonDescriptorSet> common;
    std::unique_ptr<RasterTextureArrayDescriptorSet> textures, tmem;
    std::unique_ptr<RasterFramebufferDescriptorSet> framebufferSet;
    std::unique_ptr<RenderBuffer> texelUpload, tmemUpload, rawTmemTiles, rawTmemGpuTiles, frameParams, framebufferParams, rdpParams, rdpTiles, gpuTiles,
        renderIndices, positionBuffer, uvBuffer, colourBuffer;
    std::unique_ptr<RenderTexture> texture, tmemTexture, color, depth, backgroundDepth;
    std::unique_ptr<RenderFramebuffer> framebuffer;
};

TEST_F(RasterDrawTest, UberAndSpecialisedPipelinesMatchTheCpuModel) {
    for (const Case& c : cases()) {
        // The description decides three switches, and these pick the uber pipeline. The combiner
        // and the other modes reach that pipeline as data, through the parameter buffer in draw().
        const RasterShader::PipelineSwitches s = RasterShader::switchesFor(c.desc);
        const std::vector<uint8_t> uberTexels =
            draw(uber->getPipeline(s.depthTest, s.depthWrite, s.coverageAdd), c);
        expectModel(uberTexels, c, "uber");

        RasterShader specialised(device.get(), c.desc, uber->pipelineLayout.get(), RenderShaderFormat::SPIRV,
                                 RenderMultisampling(), nullptr, modules);
        ASSERT_NE(specialised.pipeline, nullptr) << c.name;
        const std::vector<uint8_t> specialisedTexels = draw(specialised.pipeline.get(), c);
        expectModel(specialisedTexels, c, "specialised");
        int different = 0;
        // This is stricter than the two model checks together. If the model says 100, an uber
        // value of 99 and a specialised one of 101 both pass there, but they differ by 2 and are
        // counted here.
        for (size_t i = 0; i < uberTexels.size(); ++i) different += std::abs(uberTexels[i] - specialisedTexels[i]) > 1;
        EXPECT_EQ(different, 0) << c.name << ": specialised and uber pixels differ";
        EXPECT_EQ(gpu_test::takeValidationLog(), "") << c.name;
    }
}

// The framebuffer renderer's texture array as it fills it from a workload's
// tiles on this device, which has no descriptor indexing: the entry a tile
// naming the cached texture gets draws what the hand-bound array draws, and
// a tile naming a free slot, or an index past the array, samples the blank
// dummy, with no validation message.
TEST_F(RasterDrawTest, TheRendererTextureArrayDrawsTheWorkloadsTexturesAndBlanksPastIt) {
    ASSERT_FALSE(device->getCapabilities().descriptorIndexing);
    const std::vector<Case> all = cases();
    const Case& c = all[1];
    ASSERT_STREQ(c.name, "texel0 x primitive");
    const RasterShader::PipelineSwitches s = RasterShader::switchesFor(c.desc);
    RenderPipeline* pipeline = uber->getPipeline(s.depthTest, s.depthWrite, s.coverageAdd);
    // The baseline is drawn before the tile's texture index is changed and while the fixture's own
    // array is bound.
    const std::vector<uint8_t> handBound = draw(pipeline, c);

    std::vector<uint8_t> texels(4 * 4 * 4);
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const Vec4 t = texel(i, j);
            for (int ch = 0; ch < 4; ++ch) texels[(j * 4 + i) * 4 + ch] = uint8_t(toByte(t.v[ch]));
        }
    }
    RenderWorker worker(device.get(), "Workload Graphics", RenderCommandListType::DIRECT);
    TextureCache cache;
    FramebufferRenderer renderer(&worker, false, 1, library.get());
    std::unique_ptr<RenderBuffer> texelsUploads[2];
    // Slot 0 is free, slot 1 holds the texture, as the texture thread leaves it.
    run([&](RenderCommandList& commands) {
        // Both entries get the same texels, under hashes 0x10 and 0x11 in slots 0 and 1. The
        // staging buffers are kept outside the lambda because the copies run after it returns.
        for (uint32_t k = 0; k < 2; ++k) {
            auto* cached = new CachedTexture();
            ASSERT_TRUE(cached->setRGBA32(device.get(), &commands, texels.data(), 4, 4, 16, &texelsUploads[k]));
            const RenderTextureBarrier toRead(cached->texture.get(), RenderTextureLayout::SHADER_READ);
            commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
            cache.textureTable.add(0x10 + k, 0, cached);
        }
    });
    // The entry is deleted once the recorded copies have been run. Clearing the pointer keeps the
    // table from holding a dangling one, and the free list records that the slot is empty.
    delete cache.textureTable.textures[0];
    cache.textureTable.textures[0] = nullptr;
    cache.textureTable.freeSlots = {0};
    // One tile names the texture in slot 1, one a hash the cache does not
    // hold, which takes slot 0, free here.
    DrawCallTile tiles[2];
    GPUTile resolved[2];
    for (DrawCallTile& t : tiles) t.valid = true;
    // 0x11 is the hash of the texture in slot 1; 0x99 matches neither entry added above.
    tiles[0].textureHash = 0x11;
    tiles[1].textureHash = 0x99;
    worker.commandList->begin();
    renderer.updateTextureCache(&cache);
    // The indices returned are positions in the renderer's own array, in the order the tiles ask
    // for textures, and not cache slots: the first tile gets 0 although its texture is in slot 1.
    // The descriptor set is updated afterwards because its contents follow from these references.
    renderer.resolveTextureReferences(tiles, 2, resolved, nullptr, &cache, 1);
    EXPECT_EQ(resolved[0].textureIndex, 0u);
    EXPECT_EQ(resolved[1].textureIndex, 1u);
    renderer.updateTextureDescriptorSet(&worker, nullptr);
    worker.commandList->end();
    worker.execute();
    worker.wait();
    EXPECT_EQ(renderer.textureSet->boundlessSize, device->getCapabilities().boundedTextureArraySize);

    // Overwrites one field of the tile record in place, leaving the rest as SetUp wrote it. This
    // is done between draws, when the previous one has already been read back.
    auto setTextureIndex = [&](uint32_t index) {
        auto* bytes = static_cast<uint8_t*>(gpuTiles->map(0, nullptr));
        std::memcpy(bytes + GPUTileAt::textureIndex, &index, 4);
        gpuTiles->unmap(0, nullptr);
    };
    // draw() binds whatever `textures` holds, so swapping puts the renderer's array under the same
    // draw code. In the fixture's array every slot has the test texture, and a wrong index would
    // go unnoticed there. The swap is undone below so that each owner releases its own set.
    std::swap(textures, renderer.textureSet);
    setTextureIndex(resolved[0].textureIndex);
    const std::vector<uint8_t> fromCache = draw(pipeline, c);
    expectModel(fromCache, c, "renderer's array");
    // Far beyond the 32 entries of the array, so the shader has to handle an index with no
    // descriptor behind it.
    setTextureIndex(100000);
    const std::vector<uint8_t> pastTheArray = draw(pipeline, c);
    setTextureIndex(resolved[1].textureIndex);
    const std::vector<uint8_t> freeSlot = draw(pipeline, c);
    std::swap(textures, renderer.textureSet);

    int different = 0;
    for (size_t i = 0; i < handBound.size(); ++i) different += std::abs(handBound[i] - fromCache[i]) > 1;
    EXPECT_EQ(different, 0);
    // A blank texel times the primitive colour: the rectangle comes out black
    // where the texture has colour, the same for a free slot and past the array.
    const size_t inside = (size_t(RectY0 + 1) * W + size_t(RectX0) + 1) * 4;
    // The pixel compared is (3, 5), which shows texel (0, 0). Its blue is 200 and the primitive's
    // blue is 1, so the cached texture gives a colour clearly different from black.
    EXPECT_NE(std::vector<uint8_t>(fromCache.begin() + inside, fromCache.begin() + inside + 3),
              std::vector<uint8_t>(pastTheArray.begin() + inside, pastTheArray.begin() + inside + 3));
    // The whole images are compared, so the free slot and the index past the end must agree in
    // alpha and outside the rectangle as well.
    EXPECT_EQ(pastTheArray, freeSlot);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(pastTheArray[inside + ch], 0) << ch;
    EXPECT_EQ(gpu_test::takeValidationLog(), "");
}

} // namespace
