#pragma once
// A renderer set up as the application's display-list side is, rendering to
// RAM on the machine's Vulkan device, with guest memory of its own; and the
// RDP command builder the pixel tests write their scenes with. A scene is one
// raw RDP command list; it reaches the renderer as that raw list or as the
// same frame in an F3DEX2 display list, and the CPU model of the rasteriser
// runs it over a copy of the same memory for the expected pixels.

#include "gpu_fixture.hpp"

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/configuration.hpp"
#include "app/core/render_worker.hpp"
#include "app/frame/frame_queues.hpp"
#include "gbi/interpreter/interpreter.hpp"
#include "gbi/interpreter/state.hpp"
#include "shaders/shader_library.hpp"
#include "support/rdp_reference.hpp"
#include "support/renderer_shaders.hpp"
#include "textures/texture_cache.hpp"

namespace gpu_test {

namespace rdp {

using rdp_reference::Command;
using rdp_reference::command;

enum Format : uint32_t { RGBA = 0, CI = 2, IA = 3, I = 4 };
enum Size : uint32_t { Bits4 = 0, Bits8 = 1, Bits16 = 2, Bits32 = 3 };
enum Cycle : uint32_t { OneCycle = 0, Copy = 2, Fill = 3 };
enum Tlut : uint32_t { NoTlut = 0, TlutRgba16 = 2, TlutIa16 = 3 };
constexpr uint8_t Wrap = 0, Mirror = 1, Clamp = 2;

// Combiner inputs for (A - B) * C + D.
struct Inputs {
    uint32_t a, b, c, d;
};
constexpr Inputs ColorTexel0{15, 15, 31, 1};
constexpr Inputs ColorPrim{15, 15, 31, 3};
constexpr Inputs ColorEnv{15, 15, 31, 5};
constexpr Inputs AlphaTexel0{7, 7, 7, 1};
constexpr Inputs AlphaPrim{7, 7, 7, 3};
constexpr Inputs AlphaEnv{7, 7, 7, 5};

struct TileFields {
    uint32_t fmt, siz, line, tmem, palette = 0;
    uint8_t cms = 0, masks = 0, shifts = 0, cmt = 0, maskt = 0, shiftt = 0;
};

// RDP commands in the order they are added; coordinates in quarter pixels
// unless a name says pixels.
class Scene {
public:
    std::vector<Command> commands;

    void colorImage(uint32_t fmt, uint32_t siz, uint32_t width, uint32_t address) {
        add(0xFF000000 | fmt << 21 | siz << 19 | (width - 1), address);
    }
    void textureImage(uint32_t fmt, uint32_t siz, uint32_t width, uint32_t address) {
        add(0xFD000000 | fmt << 21 | siz << 19 | (width - 1), address);
    }
    void tile(uint32_t index, const TileFields& t) {
        add(0xF5000000 | t.fmt << 21 | t.siz << 19 | t.line << 9 | t.tmem,
            index << 24 | t.palette << 20 | uint32_t(t.cmt) << 18 | uint32_t(t.maskt) << 14 |
                uint32_t(t.shiftt) << 10 | uint32_t(t.cms) << 8 | uint32_t(t.masks) << 4 | t.shifts);
    }
    void loadTile(uint32_t index, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
        add(0xF4000000 | uls << 12 | ult, index << 24 | lrs << 12 | lrt);
    }
    void loadBlock(uint32_t index, uint32_t lastTexel, uint32_t dxt) {
        add(0xF3000000, index << 24 | lastTexel << 12 | dxt);
    }
    void loadTlut(uint32_t index, uint32_t entries) { add(0xF0000000, index << 24 | ((entries - 1) * 4) << 12); }
    void tileSize(uint32_t index, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt) {
        add(0xF2000000 | uls << 12 | ult, index << 24 | lrs << 12 | lrt);
    }
    // Pixels x0 <= x < x1, y0 <= y < y1.
    void scissorPixels(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        add(0xED000000 | (x0 * 4) << 12 | (y0 * 4), (x1 * 4) << 12 | (y1 * 4));
    }
    // Point sampling, no dither, no depth and no blending: the combiner's
    // colour reaches the image as it is.
    void otherMode(uint32_t cycle, uint32_t tlut) {
        add(0xEF000000 | cycle << 20 | tlut << 14 | 6u << 9 | 3u << 6 | 3u << 4, 0);
    }
    // The same inputs in both cycles, as one-cycle lists give them.
    void combine(Inputs color, Inputs alpha) {
        add(0xFC000000 | color.a << 20 | color.c << 15 | alpha.a << 12 | alpha.c << 9 | color.a << 5 | color.c,
            color.b << 28 | color.b << 24 | alpha.a << 21 | alpha.c << 18 | color.d << 15 | alpha.b << 12 |
                alpha.d << 9 | color.d << 6 | alpha.b << 3 | alpha.d);
    }
    void primColor(uint32_t rgba) { add(0xFA000000, rgba); }
    void envColor(uint32_t rgba) { add(0xFB000000, rgba); }
    void fillColor(uint32_t value) { add(0xF7000000, value); }
    void fillRectangle(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
        add(0xF6000000 | lrx << 12 | lry, ulx << 12 | uly);
    }
    // s and t in 10.5 texels, dsdx and dtdy in 5.10 texels per pixel.
    void textureRectangle(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry, uint32_t tileIndex, int16_t s,
                          int16_t t, int16_t dsdx, int16_t dtdy, bool flip = false) {
        add((flip ? 0xE5000000 : 0xE4000000) | lrx << 12 | lry, tileIndex << 24 | ulx << 12 | uly);
        commands.push_back(command(uint32_t(uint16_t(s)) << 16 | uint16_t(t),
                                   uint32_t(uint16_t(dsdx)) << 16 | uint16_t(dtdy)));
    }
    void fullSync() { add(0xE9000000, 0); }

private:
    void add(uint32_t w0, uint32_t w1) { commands.push_back(command(w0, w1)); }
};

}  // namespace rdp

enum class ListForm { RawRdp, F3dex2 };
inline const char* listFormName(ListForm form) { return form == ListForm::RawRdp ? "RawRdp" : "F3dex2"; }

// The renderer set up as the application's display-list side is, rendering to
// RAM on the machine's Vulkan device, over guest memory of its own unless a
// test gives its own before SetUp. What differs between tests (the options
// below, the configurations' fields) is set in their constructors, before
// SetUp reads it.
class RamRendererGpuTest : public GpuTest {
protected:
    static constexpr uint64_t RAMBytes = 0x200000;

    struct RendererOptions {
        // The library's colour targets are 16 bits per channel.
        bool highPrecisionColor = false;
        // A texture cache with its two workers; else an empty cache.
        bool textureWorkers = true;
    };

    void SetUp() override;
    void TearDown() override;

    uint8_t* ram() { return memory != nullptr ? memory : reinterpret_cast<uint8_t*>(storage.data()); }

    RendererOptions rendererOptions;
    uint8_t* memory = nullptr;
    uint32_t memoryBytes = RAMBytes;
    std::vector<uint64_t> storage = std::vector<uint64_t>(RAMBytes / 8, 0);
    uint32_t miInterrupt = 0;
    std::unique_ptr<Vidra::RenderWorker> worker;
    std::unique_ptr<Vidra::RenderWorker> textureDirect;
    std::unique_ptr<Vidra::RenderWorker> textureCopy;
    test_support::RendererShaders shaders;
    std::unique_ptr<Vidra::BufferUploader> drawDataUploader;
    std::unique_ptr<Vidra::BufferUploader> transformsUploader;
    std::unique_ptr<Vidra::BufferUploader> tilesUploader;
    std::unique_ptr<Vidra::WorkloadQueue> workloadQueue = std::make_unique<Vidra::WorkloadQueue>();
    std::unique_ptr<Vidra::PresentQueue> presentQueue = std::make_unique<Vidra::PresentQueue>();
    std::unique_ptr<Vidra::TextureCache> textureCache;
    Vidra::EmulatorConfiguration emulator;
    Vidra::EnhancementConfiguration enhancement;
    Vidra::UserConfiguration user;
    Vidra::Interpreter interpreter;
    std::unique_ptr<Vidra::State> state;
};

// A matrix in guest memory as the microcode reads it: the integer halves,
// then the fraction halves, of its s15.16 entries. Returns the values those
// words hold.
using GuestMatrix = std::array<std::array<double, 4>, 4>;
GuestMatrix writeGuestMatrix(uint8_t* ram, uint32_t address, const GuestMatrix& m);

// One texel as the renderer's RGBA8 targets and a pack's images hold it.
using Rgba = std::array<uint8_t, 4>;
using RgbaAt = std::function<Rgba(uint32_t x, uint32_t y)>;
// A 32-bit RGBA word's channels, red first.
inline Rgba rgbaOfWord(uint32_t w) { return {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)}; }
inline std::string describe(Rgba c) {
    return std::to_string(c[0]) + "/" + std::to_string(c[1]) + "/" + std::to_string(c[2]) + "/" + std::to_string(c[3]);
}
// Empty for a right texel, else what it is and what it should be.
inline std::string unlessEqual(Rgba got, Rgba want) {
    return got == want ? std::string() : describe(got) + ", want " + describe(want);
}

class RdpSceneGpuTest : public RamRendererGpuTest {
protected:
    // The scene as a raw list walked to its end, or as an F3DEX2 display list
    // whose texture rectangles carry their second word in the two RDP half
    // words, ended by its end command.
    void runOnRenderer(const rdp::Scene& scene, ListForm form);
    // An F3DEX2 display list of these commands and its end command.
    void runDisplayList(const std::vector<rdp_reference::Command>& commands);
    // The CPU model's memory after the scene ran over a copy of today's memory;
    // the test fails when the scene relies on what the model leaves open.
    std::vector<uint8_t> runOnReference(const rdp::Scene& scene);
    // Every pixel of a width x height image at address, and 16 bytes past it,
    // equal between the renderer's memory and the expected memory.
    void expectImage(const std::vector<uint8_t>& expected, uint32_t address, uint32_t width, uint32_t height,
                     uint32_t siz, const std::string& what);
    // The last frame the display-list side rendered, one framebuffer of
    // width x height pixels at address, drawn again by a framebuffer renderer
    // of its own into targets `factor` / `divisor` times the native size: the
    // colour target's texels, RGBA8.
    std::vector<uint8_t> renderScaled(uint32_t address, uint32_t width, uint32_t height, uint32_t factor,
                                      uint32_t divisor = 1);
    // The same for any pair of the frame: its width x height colour image
    // drawn into a target `factor` / `divisor` times the native size by the
    // pipelines ubershadersOnly names. The pair's tile copies are sized at
    // that scale, `fillCopy` (when given) writes their texels in place of the
    // copy draws, and its reinterpretations run on them.
    struct ScaledRender {
        uint32_t pairIndex = 0;
        uint32_t width = 0, height = 0;
        uint32_t colorSiz = rdp::Bits32;
        uint32_t factor = 1, divisor = 1;
        bool ubershadersOnly = true;
        std::function<void(Vidra::TileCopy&)> fillCopy;
    };
    std::vector<uint8_t> renderScaled(const ScaledRender& render);

    // `run` drawing a frame from the same memory with the uber pipelines
    // only, and again, once every description it asked for is built, with
    // each draw's specialised pipeline: the bytes of [address, address +
    // bytes) after each.
    struct UberAndSpecialised {
        std::vector<uint8_t> uber, specialised;
    };
    UberAndSpecialised renderUberAndSpecialised(const std::function<void()>& run, uint32_t address, uint32_t bytes);
    // Builds, on this thread, every shader the cache has been asked for.
    void buildRequestedShaders();

    // Writes texel(x, y) into each texel of a tile copy's texture and leaves
    // it for the shaders to read.
    void fillCopyTexels(Vidra::TileCopy& copy, const RgbaAt& texel);
    // A texture pack in `pack`: vidra.json naming the image "replaced" for
    // each hash with the shift ("none" or "half"), and the image, side x side
    // texels of `texel`, made by ImageMagick as a PNG or as an uncompressed
    // DDS with every mip level down to 1 x 1. `levels` gets each level as the
    // file holds it, the first the image itself.
    void writeReplacementPack(const std::filesystem::path& pack, const std::set<uint64_t>& hashes, const char* shift,
                              uint32_t side, bool dds, const RgbaAt& texel, std::vector<std::vector<Rgba>>& levels);
    // Loads the pack and waits, a minute at most, until every hash has its
    // image bound, `side` texels wide with `levelCount` levels.
    void bindReplacementPack(const std::filesystem::path& pack, const std::set<uint64_t>& hashes, uint32_t side,
                             size_t levelCount);

    uint32_t listAddress = 0x1000;
};

}  // namespace gpu_test
