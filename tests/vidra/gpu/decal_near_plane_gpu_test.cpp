// Textured triangles through an F3DEX2 display list, rendered to RAM on the
// machine's Vulkan device by the uber pipelines and by the specialised ones:
// decals against the depth already drawn, facing the camera in perspective
// and tilted in an orthographic view (drawn again at 2x and 3x), triangles
// reaching towards and behind the camera (with culling, read back from RAM
// where only the triangle drew), and a draw asking for no depth clipping
// past the far plane. The expected pixels come from the scene's own
// geometry: the matrices and viewport as the display list gives them in
// fixed point, projected here in double precision.

#include "rdp_scene_fixture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace gpu_test {
namespace {

using namespace rdp;
using rdp_reference::Command;
using rdp_reference::command;
using rdp_reference::guestHalf;
using rdp_reference::setGuestByte;
using rdp_reference::setGuestHalf;

constexpr uint32_t ImageAddress = 0x100000;
constexpr uint32_t DepthAddress = 0x110000;
constexpr uint32_t TextureAddress = 0x20000;
constexpr uint32_t VertexAddress = 0x30000;
constexpr uint32_t ProjectionAddress = 0x31000;
constexpr uint32_t ModelViewAddress = 0x31040;
constexpr uint32_t ViewportAddress = 0x31080;
constexpr uint32_t Width = 32, Height = 24;
constexpr uint16_t ClearColour = 0x0001;

// The game's render modes (both cycles' words, anti-aliasing off): an opaque
// surface that compares and writes depth, and its decal batches' mode; and
// the opaque mode that writes depth without comparing it.
constexpr uint32_t OpaqueMode = 0x00552070;
constexpr uint32_t DecalMode = 0x00552D50;
constexpr uint32_t DepthCompare = 0x10;
constexpr uint32_t OpaqueWriteOnlyMode = OpaqueMode & ~DepthCompare;
// The depth image's clear values: the far plane, and the nearest depth.
constexpr uint16_t FarDepth = 0xFFFC, NearestDepth = 0x0000;
// F3DEX2 geometry-mode bits of culling.
constexpr uint32_t GeometryCullFront = 0x200, GeometryCullBack = 0x400;
// Their combiners: texel 0 times shade, and its alpha times the primitive's
// or the shade's.
constexpr uint32_t OpaqueCombine[2] = {0xFC121624, 0xFF2FFFFF};
constexpr uint32_t DecalCombine[2] = {0xFC121824, 0xFF33FFFF};

// Distinct opaque 16-bit texels.
uint16_t texel(uint32_t k) { return uint16_t(((k * 37 + 11) & 0x7FFF) << 1 | 1); }

struct Vertex {
    int16_t x, y, z;
    double s, t;  // texels
};

// Perspective from the eye down -z, as rows applied to row vectors:
// clip = (x, y, (a z + b), -z) with near 0.5 and far 16.
constexpr double Near = 0.5, Far = 16.0;

// The scenes' frame and what the renderer made of it, by the pipelines
// ubershadersOnly() names.
class PerspectiveSceneGpuTest : public RdpSceneGpuTest {
protected:
    // The projection and modelview exactly as the s15.16 words give them.
    std::array<std::array<double, 4>, 4> projection{}, modelView{};
    std::vector<Command> list;
    uint32_t vertexCursor = VertexAddress;

    virtual bool ubershadersOnly() const = 0;

    void writeMatrix(uint32_t address, const GuestMatrix& m, GuestMatrix* stored) {
        const GuestMatrix words = writeGuestMatrix(ram(), address, m);
        if (stored != nullptr) {
            *stored = words;
        }
    }

    // The colour image is cleared by a fill rectangle, or in RAM before the
    // frame, so that the frame's colour image holds only what its triangles
    // draw and RAM gets back only the rows they are found to cover.
    enum class ColourClear { Fill, InRam };
    ColourClear colourClear = ColourClear::Fill;

    // Each frame of a scene cleared in RAM starts from the cleared image.
    void clearColourInRam() {
        if (colourClear == ColourClear::InRam) {
            for (uint32_t i = 0; i < Width * Height; i++) {
                setGuestHalf(ram(), ImageAddress + 2 * i, ClearColour);
            }
        }
    }

    void add(uint32_t w0, uint32_t w1) { list.push_back(command(w0, w1)); }
    void add(const Scene& s) { list.insert(list.end(), s.commands.begin(), s.commands.end()); }

    // Depth image cleared (to the far plane unless given), colour image to
    // ClearColour, the camera, and the state every draw of the scenes shares.
    // The modelview scales the model's integer coordinates by modelScale.
    // Orthographic: x and y a quarter, depth -z / 128, w 1.
    void beginFrame(double modelScale = 1.0, bool orthographic = false, uint16_t depthClear = FarDepth,
                    ColourClear clear = ColourClear::Fill) {
        const double a = -(Far + Near) / (Far - Near), b = -2.0 * Far * Near / (Far - Near), k = modelScale;
        if (orthographic) {
            writeMatrix(ProjectionAddress, {{{0.25, 0, 0, 0}, {0, 0.25, 0, 0}, {0, 0, -1.0 / 128, 0}, {0, 0, 0, 1}}},
                        &projection);
        } else {
            writeMatrix(ProjectionAddress, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, a, -1}, {0, 0, b, 0}}}, &projection);
        }
        writeMatrix(ModelViewAddress, {{{k, 0, 0, 0}, {0, k, 0, 0}, {0, 0, k, 0}, {0, 0, 0, 1}}}, &modelView);
        // Scale and translate in quarter pixels (x, y) and the console's depth units.
        const int16_t viewport[8] = {Width / 2 * 4, Height / 2 * 4, 0x1FF, 0, Width / 2 * 4, Height / 2 * 4, 0x1FF, 0};
        for (uint32_t i = 0; i < 8; i++) {
            setGuestHalf(ram(), ViewportAddress + 2 * i, uint16_t(viewport[i]));
        }
        Scene s;
        s.colorImage(RGBA, Bits16, Width, DepthAddress);
        s.scissorPixels(0, 0, Width, Height);
        s.otherMode(Fill, NoTlut);
        s.fillColor(uint32_t(depthClear) << 16 | depthClear);
        s.fillRectangle(0, 0, (Width - 1) * 4, (Height - 1) * 4);
        s.colorImage(RGBA, Bits16, Width, ImageAddress);
        if (clear == ColourClear::Fill) {
            s.fillColor(uint32_t(ClearColour) << 16 | ClearColour);
            s.fillRectangle(0, 0, (Width - 1) * 4, (Height - 1) * 4);
        }
        colourClear = clear;
        clearColourInRam();
        add(s);
        add(0xFE000000, DepthAddress);
        add(0xD9000000, 0);
        add(0xD9FFFFFF, 0x200005);  // depth, shade, smooth; no lighting, no culling
        add(0xDC080008, ViewportAddress);
        add(0xDA380007, ProjectionAddress);
        add(0xDA380003, ModelViewAddress);
        add(0xD7000002, 0x80008000);  // tile 0 on, scales 1/2 against s and t in 10.6
        add(0xFA000000, 0xFFFFFFFF);  // the opaque combiner's alpha is the primitive's
        // One cycle, perspective texturing, point sampling, no dither.
        add(0xEF000000 | 1u << 19 | 6u << 9 | 3u << 6 | 3u << 4, OpaqueMode);
    }

    // A width x height RGBA16 texture of texels first.. into tile 0, wrapped
    // at its size (both powers of two) or clamped.
    void loadTexture(uint32_t first, uint32_t width, uint32_t height, bool wrap) {
        const uint32_t address = TextureAddress + first * 2;
        for (uint32_t k = 0; k < width * height; k++) {
            setGuestHalf(ram(), address + 2 * k, texel(first + k));
        }
        Scene s;
        s.textureImage(RGBA, Bits16, width, address);
        s.tile(7, {RGBA, Bits16, width / 4, 0});
        s.loadTile(7, 0, 0, (width - 1) * 4, (height - 1) * 4);
        TileFields tile{RGBA, Bits16, width / 4, 0};
        if (wrap) {
            tile.masks = uint8_t(std::log2(width));
            tile.maskt = uint8_t(std::log2(height));
        }
        s.tile(0, tile);
        s.tileSize(0, 0, 0, (width - 1) * 4, (height - 1) * 4);
        add(s);
    }

    void drawMode(uint32_t renderMode, const uint32_t combine[2]) {
        add(combine[0], combine[1]);
        add(0xE200001C, renderMode);
    }

    // Loads the vertices (white, opaque) into slots 0.. and draws triangles of them.
    void draw(const std::vector<Vertex>& vertices, const std::vector<std::array<uint32_t, 3>>& triangles) {
        const uint32_t start = vertexCursor;
        for (const Vertex& v : vertices) {
            setGuestHalf(ram(), vertexCursor + 0, uint16_t(v.x));
            setGuestHalf(ram(), vertexCursor + 2, uint16_t(v.y));
            setGuestHalf(ram(), vertexCursor + 4, uint16_t(v.z));
            setGuestHalf(ram(), vertexCursor + 8, uint16_t(int16_t(std::lround(v.s * 64.0))));
            setGuestHalf(ram(), vertexCursor + 10, uint16_t(int16_t(std::lround(v.t * 64.0))));
            for (uint32_t c = 0; c < 4; c++) {
                setGuestByte(ram(), vertexCursor + 12 + c, 0xFF);
            }
            vertexCursor += 16;
        }
        const uint32_t n = uint32_t(vertices.size());
        add(0x01000000 | n << 12 | n << 1, start);
        for (const auto& t : triangles) {
            add(0x05000000 | (t[0] * 2) << 16 | (t[1] * 2) << 8 | t[2] * 2, 0);
        }
    }

    // The frame through the renderer, by the uber pipelines alone, or by
    // specialised ones once the shader cache has built every draw's.
    void render() {
        list.push_back(command(0xE9000000, 0));
        miInterrupt = 0;
        workloadQueue->ubershadersOnly = true;
        runDisplayList(list);
        if (ubershadersOnly() || HasFailure()) {
            return;
        }
        const Vidra::Workload& w = workloadQueue->workloads[workloadQueue->lastWorkloadIndex()];
        std::vector<Vidra::ShaderDescription> descriptions;
        for (uint32_t p = 0; p < w.fbPairCount; p++) {
            const Vidra::FramebufferPair& pair = w.fbPairs[p];
            for (uint32_t i = 0; i < pair.projectionCount; i++) {
                const Vidra::Projection& projection = pair.projections[i];
                for (int32_t d = 0; d < projection.drawCount; d++) {
                    const Vidra::ShaderDescription& desc = projection.drawCalls[size_t(d)].shaderDescription;
                    if (((desc.omH >> 20) & 3) != Fill) {
                        descriptions.push_back(desc);
                    }
                }
            }
        }
        ASSERT_FALSE(descriptions.empty());
        // The test's cache has no workers: the shaders are built here as a
        // worker builds them.
        Vidra::ShaderCache& cache = *shaders.cache;
        for (const Vidra::ShaderDescription& desc : descriptions) {
            if (cache.getRasterShader(desc) == nullptr) {
                auto shader = std::make_unique<Vidra::RasterShader>(
                    cache.device, desc, cache.uberShader->pipelineLayout.get(), cache.shaderFormat,
                    cache.multisampling, cache.compiler.get(), cache.specializableModules);
                ASSERT_NE(shader->pipeline, nullptr);
                std::lock_guard lock(cache.shadersMutex);
                cache.rasterShaders[desc.hash()] = std::move(shader);
            }
        }
        miInterrupt = 0;
        workloadQueue->ubershadersOnly = false;
        clearColourInRam();
        runDisplayList(list);
    }

    uint16_t pixel(uint32_t x, uint32_t y) { return guestHalf(ram(), ImageAddress + 2 * (y * Width + x)); }

    // The screen position of a model point in homogeneous form (X, Y, Zc, W):
    // (X / W, Y / W) is its viewport position in native pixels and Zc / W
    // its depth after the viewport.
    std::array<double, 4> homogeneous(const Vertex& v) const {
        const double p[4] = {double(v.x), double(v.y), double(v.z), 1.0};
        double eye[4] = {0, 0, 0, 0}, clip[4] = {0, 0, 0, 0};
        for (uint32_t c = 0; c < 4; c++) {
            for (uint32_t r = 0; r < 4; r++) {
                eye[c] += p[r] * modelView[r][c];
            }
        }
        for (uint32_t c = 0; c < 4; c++) {
            for (uint32_t r = 0; r < 4; r++) {
                clip[c] += eye[r] * projection[r][c];
            }
        }
        const double sx = Width / 2.0, sy = Height / 2.0, sz = 0x1FF / 1024.0;
        return {clip[0] * sx + sx * clip[3], -clip[1] * sy + sy * clip[3], clip[2] * sz + sz * clip[3], clip[3]};
    }

    // The picture of one triangle against its part in front of the near plane.
    void expectFrontPart(const std::array<Vertex, 3>& corners);
};

class DecalGpuTest : public PerspectiveSceneGpuTest, public testing::WithParamInterface<bool> {
protected:
    bool ubershadersOnly() const override { return DecalGpuTest::GetParam(); }
};

// An opaque quad, a nearer opaque quad over part of it, then a decal quad in
// the first one's plane reaching past it: the decal shows where its plane
// holds the stored depth, and neither where the nearer quad is nor over the
// cleared background.
TEST_P(DecalGpuTest, DecalsShowOnlyOverTheDepthOfTheirOwnPlane) {
    beginFrame();
    // At z = -4 a unit is 4 pixels across and 3 down, at z = -2 8 and 6; all
    // edges fall on pixel edges, and every texel starts a quarter texel
    // before its pixel, so sampling at the centre or at the corner agrees.
    struct Quad {
        int16_t x0, y0, x1, y1, z;
        uint32_t firstTexel, width, height;
        uint32_t mode;
        const uint32_t* combine;
    };
    const Quad base{-3, -1, 1, 2, -4, 0, 16, 9, OpaqueMode, OpaqueCombine};
    const Quad nearer{0, 0, 1, 1, -2, 144, 8, 6, OpaqueMode, OpaqueCombine};
    const Quad decal{-2, -2, 2, 1, -4, 192, 16, 9, DecalMode, DecalCombine};
    for (const Quad& q : {base, nearer, decal}) {
        loadTexture(q.firstTexel, q.width, q.height, false);
        drawMode(q.mode, q.combine);
        const double s1 = q.width + 0.25, t1 = q.height + 0.25;
        draw({{q.x0, q.y1, q.z, 0.25, 0.25}, {q.x1, q.y1, q.z, s1, 0.25}, {q.x0, q.y0, q.z, 0.25, t1},
              {q.x1, q.y0, q.z, s1, t1}},
             {{0, 1, 2}, {1, 3, 2}});
    }
    render();

    // Screen rectangles of the quads from the projection: left, top, and the
    // texel under each pixel.
    struct Rect {
        double left, top, right, bottom;
        uint32_t firstTexel, width;
        bool holds(uint32_t x, uint32_t y) const {
            return x + 0.5 > left && x + 0.5 < right && y + 0.5 > top && y + 0.5 < bottom;
        }
        uint16_t at(uint32_t x, uint32_t y) const {
            return texel(firstTexel + uint32_t(y + 0.5 - top) * width + uint32_t(x + 0.5 - left));
        }
    };
    auto rect = [&](const Quad& q) {
        const auto ul = homogeneous({q.x0, q.y1, q.z, 0, 0}), lr = homogeneous({q.x1, q.y0, q.z, 0, 0});
        return Rect{ul[0] / ul[3], ul[1] / ul[3], lr[0] / lr[3], lr[1] / lr[3], q.firstTexel, q.width};
    };
    const Rect b = rect(base), n = rect(nearer), d = rect(decal);
    ASSERT_EQ(b.left, 4.0);
    ASSERT_EQ(n.top, 6.0);
    uint32_t wrong = 0, decalPixels = 0;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            uint16_t want = ClearColour;
            const char* what = "background";
            if (n.holds(x, y)) {
                want = n.at(x, y), what = "nearer quad";
            } else if (b.holds(x, y) && d.holds(x, y)) {
                want = d.at(x, y), what = "decal";
                decalPixels++;
            } else if (b.holds(x, y)) {
                want = b.at(x, y), what = "quad under the decal";
            }
            const uint16_t got = pixel(x, y);
            if (got != want && wrong++ < 12) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got << ", want 0x" << want
                              << " (" << what << ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "pixels that differ";
    EXPECT_EQ(decalPixels, 12u * 6u - 4u * 3u);
    EXPECT_EQ(takeValidationLog(), "");
}

// A decal over a quad tilted in depth, in a plane offset from the quad's by
// a few depth units: shown where the offset lies within the decal range
// (the larger of the decal's own depth change per pixel and the primitive
// delta z, at least one step), else the quad shows through.
struct TiltCase {
    const char* name;
    int16_t offset;   // the decal's plane, in model z units towards the eye
    uint16_t primDz;  // the primitive delta z, in its 1 / 65535 steps
};
const TiltCase tiltCases[] = {
    {"OffsetWithinItsDepthSlope", 1, 0},
    {"OffsetBeyondItsDepthSlope", -8, 0},
    {"OffsetWithinThePrimitiveDeltaZ", -8, 0x1000},
};

// Near the edge of the range (three fifths of it), so a range taken per
// output pixel at 2x or 3x instead of per native pixel leaves it out.
const TiltCase scaledTiltCases[] = {
    {"OffsetWithinItsDepthSlopeNearItsEdge", 3, 0},
    {"OffsetBeyondItsDepthSlope", -8, 0},
    {"OffsetWithinThePrimitiveDeltaZ", -8, 0x1000},
};

class TiltedDecalSceneGpuTest : public PerspectiveSceneGpuTest {
protected:
    // The tilted quad in quadMode and the decal over it, each 16 x 9 texels
    // 1:1 over pixels 4 to 20 across and 6 to 15 down, the coordinates
    // starting texelStart texels into the first texel. Returns the first
    // texel of the layer that shows, as the decal range the case's depths
    // give decides it.
    uint32_t drawTiltedDecal(const TiltCase& c, double texelStart, uint32_t quadMode);

    // The texel a native pixel shows: the layer's, inside the quad.
    static uint16_t expectedTexel(uint32_t shown, uint32_t x, uint32_t y, bool* inside) {
        *inside = x >= 4 && x < 20 && y >= 6 && y < 15;
        return *inside ? texel(shown + (y - 6) * 16 + (x - 4)) : ClearColour;
    }
};

uint32_t TiltedDecalSceneGpuTest::drawTiltedDecal(const TiltCase& c, double texelStart, uint32_t quadMode) {
    beginFrame(1.0, true);
    add(0xEE000000, c.primDz);
    // x -3 to 1 and y -1 to 2 cover pixels 4 to 20 across and 6 to 15 down;
    // z runs from -40 at the left to 40 at the right.
    const int16_t zl = -40, zr = 40;
    const int16_t dz = c.offset;
    struct Layer {
        uint32_t firstTexel;
        uint32_t mode;
        const uint32_t* combine;
        int16_t offset;
    };
    const double s0 = texelStart, s1 = 16 + texelStart, t1 = 9 + texelStart;
    for (const Layer& l : {Layer{0, quadMode, OpaqueCombine, 0}, Layer{192, DecalMode, DecalCombine, dz}}) {
        loadTexture(l.firstTexel, 16, 9, false);
        drawMode(l.mode, l.combine);
        const int16_t left = int16_t(zl + l.offset), right = int16_t(zr + l.offset);
        draw({{-3, 2, left, s0, s0}, {1, 2, right, s1, s0}, {-3, -1, left, s0, t1}, {1, -1, right, s1, t1}},
             {{0, 1, 2}, {1, 3, 2}});
    }
    render();

    // Depths after the viewport, from the projection as stored.
    auto depth = [&](int16_t z) {
        const auto h = homogeneous({0, 0, z, 0, 0});
        return h[2] / h[3];
    };
    const double slope = std::fabs(depth(zr) - depth(zl)) / 16.0;
    const double range = std::max({slope, c.primDz / 65535.0, 1.0 / 65535.0});
    const double apart = std::fabs(depth(int16_t(zl + dz)) - depth(zl));
    EXPECT_GT(std::fabs(apart - range), range * 0.2) << "the case sits on the range's edge";
    return apart <= range ? 192 : 0;
}

// Each case is a test of its own: the fixture's workload queue holds three frames.
class TiltedDecalGpuTest : public TiltedDecalSceneGpuTest,
                           public testing::WithParamInterface<std::tuple<size_t, bool>> {
protected:
    bool ubershadersOnly() const override { return std::get<1>(TiltedDecalGpuTest::GetParam()); }
};

TEST_P(TiltedDecalGpuTest, ADecalOverATiltedQuadShowsWithinItsDecalRange) {
    // Every texel starts a quarter texel before its pixel, so sampling at the
    // centre or at the corner agrees.
    const uint32_t shown = drawTiltedDecal(tiltCases[std::get<0>(GetParam())], 0.25, OpaqueMode);
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            bool inside;
            const uint16_t want = expectedTexel(shown, x, y, &inside);
            const uint16_t got = pixel(x, y);
            if (got != want && wrong++ < 8) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got << ", want 0x" << want
                              << (inside ? (shown != 0 ? " (decal)" : " (quad under the decal)") : " (background)");
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "pixels that differ";
    EXPECT_EQ(takeValidationLog(), "");
}

// The same frame drawn again at 2x and 3x, by the uber pipelines alone or by
// the specialised ones: the decal range is the depth change per native
// pixel, so each output pixel shows what its native pixel shows. The frame
// is drawn to RAM by both first (so the frame drawn again has its
// specialised pipelines built) and checked there natively. The quad only
// writes depth here, as the frame drawn again starts from a depth target of
// its own; its coordinates start on texel edges, so every output pixel's
// centre lies inside its native pixel's texel.
class ScaledTiltedDecalGpuTest : public TiltedDecalSceneGpuTest,
                                 public testing::WithParamInterface<std::tuple<size_t, uint32_t, bool>> {
protected:
    bool ubershadersOnly() const override { return false; }
};

TEST_P(ScaledTiltedDecalGpuTest, EachPixelShowsTheLayerItsNativePixelShows) {
    const uint32_t factor = std::get<1>(GetParam());
    const uint32_t shown = drawTiltedDecal(scaledTiltCases[std::get<0>(GetParam())], 0.0, OpaqueWriteOnlyMode);
    ASSERT_FALSE(HasFailure());
    uint32_t wrongNative = 0;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            bool inside;
            if (pixel(x, y) != expectedTexel(shown, x, y, &inside)) {
                wrongNative++;
            }
        }
    }
    ASSERT_EQ(wrongNative, 0u) << "native pixels that differ";
    ScaledRender scaled;
    scaled.pairIndex = 1;
    scaled.width = Width;
    scaled.height = Height;
    scaled.colorSiz = Bits16;
    scaled.factor = factor;
    scaled.ubershadersOnly = std::get<2>(GetParam());
    const std::vector<uint8_t> texels = renderScaled(scaled);
    ASSERT_EQ(texels.size(), size_t(Width) * factor * Height * factor * 4);
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < Height * factor; y++) {
        for (uint32_t x = 0; x < Width * factor; x++) {
            bool inside;
            const uint16_t want = expectedTexel(shown, x / factor, y / factor, &inside);
            // The 16-bit image's colour as the 8-bit target holds it: each
            // 5-bit channel in its top bits, alpha full or none.
            const uint8_t* t = &texels[4 * (size_t(y) * Width * factor + x)];
            const uint16_t got = uint16_t((t[0] >> 3) << 11 | (t[1] >> 3) << 6 | (t[2] >> 3) << 1 | (t[3] >> 7));
            if (got != want && wrong++ < 8) {
                ADD_FAILURE() << factor << "x pixel (" << x << ", " << y << ") is 0x" << std::hex << got
                              << ", want 0x" << want
                              << (inside ? (shown != 0 ? " (decal)" : " (quad under the decal)") : " (background)");
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "pixels that differ at " << factor << "x";
    EXPECT_EQ(takeValidationLog(), "");
}

// Triangles reaching towards the eye: the pixels drawn are those whose line
// of sight meets the triangle in front of the near plane, where the
// microcode's clipping cuts it (w above the near distance, so in front of
// the camera), each the texel its perspective-correct coordinate names; none
// lie where a corner's mirrored projection would pull the triangle.
struct NearCase {
    const char* name;
    std::array<Vertex, 3> corners;  // in quarter units of the eye's space
};
const NearCase nearCases[] = {
    // A floor below the eye whose third corner lies behind the camera.
    {"CornerBehindTheCamera", {{{-4, -4, -8, 0, 0}, {4, -4, -8, 16, 0}, {0, -4, 8, 8, 32}}}},
    // A floor just below the eye whose third corner is nearer than the near
    // plane (w = 0.25) but in front of the camera: the plane's cut is on screen.
    {"CornerInsideTheNearPlane", {{{-4, -1, -8, 0, 0}, {4, -1, -8, 8, 0}, {0, -1, -1, 4, 6}}}},
};

class NearPlaneGpuTest : public PerspectiveSceneGpuTest,
                         public testing::WithParamInterface<std::tuple<size_t, bool>> {
protected:
    bool ubershadersOnly() const override { return std::get<1>(NearPlaneGpuTest::GetParam()); }
};

TEST_P(NearPlaneGpuTest, ATriangleReachingTowardsTheEyeShowsOnlyItsPartBeyondTheNearPlane) {
    const NearCase& c = nearCases[std::get<0>(GetParam())];
    beginFrame(0.25);
    loadTexture(0, 8, 8, true);
    drawMode(OpaqueMode, OpaqueCombine);
    draw(std::vector<Vertex>(c.corners.begin(), c.corners.end()), {{0, 1, 2}});
    render();
    expectFrontPart(c.corners);
}

void PerspectiveSceneGpuTest::expectFrontPart(const std::array<Vertex, 3>& corners) {
    // Screen point p sees the triangle when e = (p.x, p.y, 1) M^-1, M's rows
    // the corners' homogeneous (X, Y, W), is positive in all three: e / sum(e)
    // are then the barycentrics of the point it sees and 1 / sum(e) its w.
    // That point's homogeneous depth, e . Zc / sum(e), is at or above 0 in
    // front of the near plane; the sign of e . Zc tells, linear in p as the
    // edges are.
    double m[3][3], zc[3];
    for (uint32_t i = 0; i < 3; i++) {
        const auto h = homogeneous(corners[i]);
        m[i][0] = h[0], m[i][1] = h[1], m[i][2] = h[3];
        zc[i] = h[2];
    }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    ASSERT_NE(det, 0.0);
    // Four linear functions of the screen point: the three edges and the near plane.
    double f[4][3];
    for (uint32_t i = 0; i < 3; i++) {
        for (uint32_t j = 0; j < 3; j++) {
            const uint32_t r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            f[j][i] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    }
    for (uint32_t i = 0; i < 3; i++) {
        f[3][i] = f[0][i] * zc[0] + f[1][i] * zc[1] + f[2][i] * zc[2];
    }
    struct Seen {
        bool front;
        bool cut;       // meets the triangle, behind the near plane
        double margin;  // pixels to the nearest of the four lines
        double s, t;
    };
    auto seen = [&](double x, double y) {
        Seen r{true, false, 1e9, 0, 0};
        double e[4], sum = 0;
        for (uint32_t j = 0; j < 4; j++) {
            e[j] = f[j][0] * x + f[j][1] * y + f[j][2];
            r.margin = std::min(r.margin, std::fabs(e[j]) / std::hypot(f[j][0], f[j][1]));
        }
        const bool meets = e[0] > 0 && e[1] > 0 && e[2] > 0;
        r.front = meets && e[3] > 0;
        r.cut = meets && !r.front;
        for (uint32_t j = 0; j < 3; j++) {
            sum += e[j];
        }
        for (uint32_t j = 0; j < 3; j++) {
            r.s += e[j] / sum * corners[j].s;
            r.t += e[j] / sum * corners[j].t;
        }
        return r;
    };
    auto wrapped = [](double c) { return uint32_t(int32_t(std::floor(c)) & 7); };
    // A coordinate this close to a texel edge names either texel.
    auto nearEdge = [](double c) { return std::fabs(c - std::round(c)) < 0.02; };

    uint32_t wrong = 0, inside = 0, checkedTexels = 0;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            const Seen centre = seen(x + 0.5, y + 0.5);
            if (centre.margin < 0.01) {
                continue;
            }
            const uint16_t got = pixel(x, y);
            if (!centre.front) {
                if (got != ClearColour && wrong++ < 12) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is drawn: 0x" << std::hex << got << ", but it "
                                  << (centre.cut ? "sees the triangle nearer than the near plane" : "is outside");
                }
                continue;
            }
            inside++;
            if (got == ClearColour) {
                if (wrong++ < 12) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") of the front part is not drawn";
                }
                continue;
            }
            // Checked where the pixel's centre and its corner name one texel,
            // so the check holds whichever of the two the sampler takes.
            const Seen corner = seen(x, y);
            const uint32_t s = wrapped(centre.s), t = wrapped(centre.t);
            if (s == wrapped(corner.s) && t == wrapped(corner.t) && !nearEdge(centre.s) && !nearEdge(centre.t)) {
                checkedTexels++;
                const uint16_t want = texel(t * 8 + s);
                if (got != want && wrong++ < 12) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got << ", want texel ("
                                  << std::dec << s << ", " << t << ") 0x" << std::hex << want << " at (" << std::dec
                                  << centre.s << ", " << centre.t << ")";
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "pixels that differ";
    EXPECT_GT(inside, 40u) << "the scene shows too little of the triangle";
    EXPECT_GT(checkedTexels * 3, inside) << "too few pixels name one texel";
    EXPECT_EQ(takeValidationLog(), "");
}

// A floor below the eye with one corner in front of the camera and two
// behind it: only a strip of it shows, from the front corner down to where
// the near plane cuts it across the whole screen, while the corners behind
// project (mirrored) above the front corner. The colour image is cleared in
// RAM, so RAM gets back only the rows the renderer finds the triangle
// covering. Culling is on: the triangle in either winding, under the culling
// that drops the facing its front part shows and under the one that keeps it.
struct BehindCase {
    const char* name;
    bool reversed;  // the corners behind given in the other order
    uint32_t culling;
};
const BehindCase behindCases[] = {
    {"CullingBackFaces", false, GeometryCullBack},
    {"CullingFrontFaces", false, GeometryCullFront},
    {"ReversedCullingBackFaces", true, GeometryCullBack},
    {"ReversedCullingFrontFaces", true, GeometryCullFront},
};

class BehindTheCameraGpuTest : public PerspectiveSceneGpuTest,
                               public testing::WithParamInterface<std::tuple<size_t, bool>> {
protected:
    bool ubershadersOnly() const override { return std::get<1>(BehindTheCameraGpuTest::GetParam()); }
};

TEST_P(BehindTheCameraGpuTest, ATriangleWithOneCornerInFrontShowsItsFrontPartWhenItsFacingIsKept) {
    const BehindCase& c = behindCases[std::get<0>(GetParam())];
    // In the eye's space (a quarter of the model's units) the floor lies at
    // y = -0.25, the front corner 2 in front of the eye, the two behind 2
    // behind it and 2 to either side; s follows x and t the distance.
    std::array<Vertex, 3> corners = {{{0, -1, -8, 0.25, 0.25}, {-8, -1, 8, -7.75, 8.25}, {8, -1, 8, 8.25, 8.25}}};
    if (c.reversed) {
        std::swap(corners[1], corners[2]);
    }
    beginFrame(0.25, false, FarDepth, ColourClear::InRam);
    add(0xD9FFFFFF, c.culling);
    loadTexture(0, 8, 8, true);
    drawMode(OpaqueMode, OpaqueCombine);
    draw(std::vector<Vertex>(corners.begin(), corners.end()), {{0, 1, 2}});
    render();

    // The part in front of the camera winds as the homogeneous corners do
    // (w is positive all over it): the sign of the determinant of their rows
    // (X, Y, W), negative where they run counter-clockwise on the screen,
    // whose y runs down. Culling back faces keeps those, as the microcode's
    // front faces.
    double m[3][3];
    for (uint32_t i = 0; i < 3; i++) {
        const auto h = homogeneous(corners[i]);
        m[i][0] = h[0], m[i][1] = h[1], m[i][2] = h[3];
    }
    ASSERT_GT(homogeneous(corners[0])[3], 0.0);
    ASSERT_LT(homogeneous(corners[1])[3], 0.0);
    ASSERT_LT(homogeneous(corners[2])[3], 0.0);
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    const bool frontFacing = det < 0.0;
    const bool kept = c.culling == GeometryCullBack ? frontFacing : !frontFacing;
    if (kept) {
        expectFrontPart(corners);
        return;
    }
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            const uint16_t got = pixel(x, y);
            if (got != ClearColour && wrong++ < 8) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") of the culled triangle is drawn: 0x" << std::hex
                              << got;
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "pixels drawn";
    EXPECT_EQ(takeValidationLog(), "");
}

// A quad tilted in depth in the orthographic view (w 1), from inside the
// depth range at its left to past the far plane at its right. A draw that
// asks for no depth clipping (a microcode build without near clipping) is cut
// at w = 0 only: its part past the far plane is drawn too, at the depth
// clamped to the far plane's; with depth clipping that part is cut. The quad
// writes depth without comparing it over a depth image cleared to the
// nearest depth, so the depth image in RAM holds what it wrote.
class FarPlaneGpuTest : public PerspectiveSceneGpuTest, public testing::WithParamInterface<std::tuple<bool, bool>> {
protected:
    bool ubershadersOnly() const override { return std::get<1>(FarPlaneGpuTest::GetParam()); }
};

TEST_P(FarPlaneGpuTest, ADrawWithoutDepthClippingShowsItsPartPastTheFarPlaneAtTheFarDepth) {
    const bool noDepthClipping = std::get<0>(GetParam());
    state->rsp->setNoN(noDepthClipping);
    beginFrame(1.0, true, NearestDepth);
    loadTexture(0, 16, 9, false);
    drawMode(OpaqueWriteOnlyMode, OpaqueCombine);
    // x -3 to 1 and y -1 to 2 cover pixels 4 to 20 across and 6 to 15 down;
    // z runs from -64 at the left to -320 at the right.
    const int16_t zl = -64, zr = -320;
    draw({{-3, 2, zl, 0.25, 0.25}, {1, 2, zr, 16.25, 0.25}, {-3, -1, zl, 0.25, 9.25}, {1, -1, zr, 16.25, 9.25}},
         {{0, 1, 2}, {1, 3, 2}});
    render();

    // The depth after the viewport at a pixel's centre, linear across the quad.
    auto depthAt = [&](double x) {
        const auto l = homogeneous({0, 0, zl, 0, 0}), r = homogeneous({0, 0, zr, 0, 0});
        return l[2] / l[3] + (r[2] / r[3] - l[2] / l[3]) * (x - 4.0) / 16.0;
    };
    ASSERT_LT(depthAt(4.0), 1.0);
    ASSERT_GT(depthAt(20.0), 1.0);
    uint32_t wrong = 0, past = 0;
    uint16_t pastDepth = 0, frontDepth = 0;
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            const bool inside = x >= 4 && x < 20 && y >= 6 && y < 15;
            const double d = depthAt(x + 0.5), margin = (depthAt(x + 1.0) - depthAt(x)) / 2.0;
            if (inside && std::fabs(d - 1.0) < margin) {
                continue;
            }
            const bool beyond = inside && d > 1.0;
            const bool drawn = inside && (!beyond || noDepthClipping);
            const uint16_t want = drawn ? texel((y - 6) * 16 + (x - 4)) : ClearColour;
            const uint16_t got = pixel(x, y);
            const uint16_t stored = guestHalf(ram(), DepthAddress + 2 * (y * Width + x));
            const char* what = !inside ? " (outside)" : beyond ? " (past the far plane)" : " (in front of it)";
            if (got != want && wrong++ < 8) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got << ", want 0x" << want
                              << what;
            }
            if (!drawn && stored != NearestDepth && wrong++ < 8) {
                ADD_FAILURE() << "depth (" << x << ", " << y << ") is 0x" << std::hex << stored << ", not drawn"
                              << what;
            }
            if (drawn && beyond) {
                // One depth all over the part past the plane.
                if (past++ == 0) {
                    pastDepth = stored;
                } else if (stored != pastDepth && wrong++ < 8) {
                    ADD_FAILURE() << "depth (" << x << ", " << y << ") past the far plane is 0x" << std::hex
                                  << stored << ", elsewhere there 0x" << pastDepth;
                }
            } else if (drawn) {
                frontDepth = std::max(frontDepth, stored);
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "pixels that differ";
    if (noDepthClipping) {
        EXPECT_GT(past, 50u) << "pixels past the far plane";
        EXPECT_GE(pastDepth, frontDepth) << "the part past the far plane lies in front of the part before it";
        EXPECT_NE(pastDepth, NearestDepth) << "no depth written past the far plane";
    }
    EXPECT_EQ(takeValidationLog(), "");
}

const char* pipelinesName(bool ubershadersOnly) { return ubershadersOnly ? "UbershadersOnly" : "Specialised"; }

INSTANTIATE_TEST_SUITE_P(Pipelines, DecalGpuTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return pipelinesName(info.param); });

INSTANTIATE_TEST_SUITE_P(Scenes, TiltedDecalGpuTest,
                         testing::Combine(testing::Range(size_t(0), std::size(tiltCases)), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
                             return std::string(tiltCases[std::get<0>(info.param)].name) + "_" +
                                    pipelinesName(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Scenes, NearPlaneGpuTest,
                         testing::Combine(testing::Range(size_t(0), std::size(nearCases)), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
                             return std::string(nearCases[std::get<0>(info.param)].name) + "_" +
                                    pipelinesName(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Scales, ScaledTiltedDecalGpuTest,
                         testing::Combine(testing::Range(size_t(0), std::size(scaledTiltCases)),
                                          testing::Values(2u, 3u), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<size_t, uint32_t, bool>>& info) {
                             return std::string(scaledTiltCases[std::get<0>(info.param)].name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "x_" +
                                    pipelinesName(std::get<2>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Windings, BehindTheCameraGpuTest,
                         testing::Combine(testing::Range(size_t(0), std::size(behindCases)), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<size_t, bool>>& info) {
                             return std::string(behindCases[std::get<0>(info.param)].name) + "_" +
                                    pipelinesName(std::get<1>(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(DepthClipping, FarPlaneGpuTest, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                             return std::string(std::get<0>(info.param) ? "WithoutDepthClipping_"
                                                                        : "WithDepthClipping_") +
                                    pipelinesName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace gpu_test
