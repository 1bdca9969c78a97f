// The VI picture on the machine's Vulkan device: each filter draws the
// framebuffer's texture into a 16:9 target, centred with black bars, and the
// pixels match a CPU model of the sampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gpu_fixture.hpp"
#include "shaders/shader_library.hpp"
#include "shaders/vi_renderer.hpp"

namespace {

using namespace Vidra;
using gpu_test::GpuTest;

// Only the size is read by the VI draw; the picture goes into a plain target.
class FixedSizeSwapChain : public RenderSwapChain {
public:
    FixedSizeSwapChain(uint32_t w, uint32_t h) : w(w), h(h) {}
    bool present(uint32_t, RenderCommandSemaphore**, uint32_t) override { return false; }
    void wait() override {}
    bool resize() override { return false; }
    bool needsResize() const override { return false; }
    void setVsyncEnabled(bool) override {}
    bool isVsyncEnabled() const override { return false; }
    uint32_t getWidth() const override { return w; }
    uint32_t getHeight() const override { return h; }
    RenderTexture* getTexture(uint32_t) override { return nullptr; }
    uint32_t getTextureCount() const override { return 0; }
    bool acquireTexture(RenderCommandSemaphore*, uint32_t*) override { return false; }
    RenderWindow getWindow() const override { return {}; }
    bool isEmpty() const override { return false; }
    uint32_t getRefreshRate() const override { return 0; }

private:
    uint32_t w, h;
};

class VIRendererGpuTest : public GpuTest {
protected:
    void TearDown() override {
        renderer.reset();
        library.reset();
        GpuTest::TearDown();
    }
    // An RGBA8 texture of w x h texels, opaque, its colours from rgb(x, y, c).
    template <typename Texel>
    std::unique_ptr<RenderTexture> sourceTexture(uint32_t w, uint32_t h, Texel rgb) {
        std::vector<uint8_t> source(size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                for (uint32_t c = 0; c < 3; ++c) source[(size_t(y) * w + x) * 4 + c] = rgb(x, y, c);
                source[(size_t(y) * w + x) * 4 + 3] = 255;
            }
        }
        if (!library) {
            library = std::make_unique<ShaderLibrary>(false, false);
            library->setupCommonShaders(renderInterface.get(), device.get());
        }
        auto input = makeTexture(w, h, RenderFormat::R8G8B8A8_UNORM, RenderTextureFlag::NONE);
        auto staging = makeBuffer(source.size(), RenderHeapType::UPLOAD, RenderBufferFlag::NONE);
        std::memcpy(staging->map(0, nullptr), source.data(), source.size());
        staging->unmap(0, nullptr);
        run([&](RenderCommandList& commands) {
            const RenderTextureBarrier toCopy(input.get(), RenderTextureLayout::COPY_DEST);
            commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
            commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(input.get()),
                                       RenderTextureCopyLocation::PlacedFootprint(staging.get(),
                                                                                  RenderFormat::R8G8B8A8_UNORM, w, h,
                                                                                  1, w),
                                       0, 0, 0, nullptr);
            const RenderTextureBarrier toRead(input.get(), RenderTextureLayout::SHADER_READ);
            commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
        });
        return input;
    }
    // The VI picture of the w x h source through one filter, read back as
    // BGRA8 from an ow x oh target.
    std::vector<uint8_t> draw(RenderTexture* input, uint32_t w, uint32_t h, const VI& vi, int32_t filtering,
                              uint32_t ow, uint32_t oh) {
        auto target = makeTexture(ow, oh, RenderFormat::B8G8R8A8_UNORM, RenderTextureFlag::RENDER_TARGET);
        const RenderTexture* attachments[] = {target.get()};
        auto framebuffer = device->createFramebuffer({attachments, 1, nullptr, false});
        FixedSizeSwapChain swapChain(ow, oh);
        VIRenderer::RenderParams p;
        p.device = device.get();
        p.source = input;
        p.swapChain = &swapChain;
        p.shaderLibrary = library.get();
        p.sourceScale = {1, 1, 0, 0};
        p.sourceDivisor = 1;
        p.sourceWidth = w;
        p.sourceHeight = h;
        p.filtering = filtering;
        p.vi = &vi;
        run([&](RenderCommandList& commands) {
            const RenderTextureBarrier write(target.get(), RenderTextureLayout::COLOR_WRITE);
            commands.barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &write, 1);
            commands.setFramebuffer(framebuffer.get());
            commands.clearColor(0, RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
            p.commandList = &commands;
            renderer->render(p);
        });
        return readTexture(target.get(), ow, oh, RenderFormat::B8G8R8A8_UNORM);
    }
    std::unique_ptr<ShaderLibrary> library;
    // Holds a descriptor set of the device: it goes before the device does.
    std::unique_ptr<VIRenderer> renderer = std::make_unique<VIRenderer>();
};

constexpr uint32_t FW = 32, FH = 24;      // the framebuffer in the texture
constexpr uint32_t TW = 40, TH = 30;      // the texture holds more than the framebuffer
constexpr uint32_t OW = 1280, OH = 720;   // the window

uint8_t texel(uint32_t x, uint32_t y, uint32_t c) {
    const uint32_t v[3] = {(x * 7 + y * 3) & 0xFF, (x * 40 + 17) & 0xFF, (y * 50 + 90) & 0xFF};
    return uint8_t(v[c] * ((x / 3 + y / 2) % 2 ? 1 : 0) + (c == 2 ? 20 : 0));
}

TEST_F(VIRendererGpuTest, EachFilterFillsTheCentredAreaAndLeavesBlackBars) {
    auto input = sourceTexture(TW, TH, texel);

    // A 32 x 24 picture: 474 half-lines at vertical scale 0x63 (23 lines, a multiple of four: 24).
    VI vi;
    vi.status = 0x3202;
    vi.width = FW;
    vi.hStart = 0x006C02EC;
    vi.vStart = 0x002501FF;
    vi.xScale = 0x200;
    vi.yScale = 0x063;
    ASSERT_EQ(vi.framebufferSize(), (VI::Size{FW, FH}));

    for (int32_t filtering : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "filtering " << filtering);
        const std::vector<uint8_t> pixels = draw(input.get(), TW, TH, vi, filtering, OW, OH);
        // The 4:3 area is x 160 to 1120; 30 window pixels per framebuffer pixel.
        uint32_t bad = 0;
        for (uint32_t y = 0; y < OH; y += 3) {
            for (uint32_t x = 0; x < OW; x += 3) {
                const uint8_t* bgra = &pixels[(size_t(y) * OW + x) * 4];
                float expected[3] = {0, 0, 0};
                float tolerance = 1.0f;
                if (x >= 160 && x < 1120) {
                    const float u = (float(x) + 0.5f - 160.0f) / 960.0f * FW;
                    const float v = (float(y) + 0.5f) / 720.0f * FH;
                    const int32_t cx = int32_t(std::floor(u)), cy = int32_t(std::floor(v));
                    const float fx = u - float(cx), fy = v - float(cy);
                    // Away from texel edges every filter shows the texel itself.
                    const bool inside = fx > 0.25f && fx < 0.75f && fy > 0.25f && fy < 0.75f;
                    // The outermost texels blend with the sampler's border, whose colour is the sampler's affair.
                    if (x < 190 || x >= 1090 || y < 30 || y >= OH - 30) continue;
                    if (filtering != 0) {
                        // The linear filters blend only texels next to the one the pixel falls in.
                        for (uint32_t c = 0; c < 3; ++c) {
                            float lo = 255, hi = 0;
                            for (int32_t dy = -1; dy < 2; ++dy) {
                                for (int32_t dx = -1; dx < 2; ++dx) {
                                    const float t = texel(uint32_t(cx + dx), uint32_t(cy + dy), c);
                                    lo = std::min(lo, t);
                                    hi = std::max(hi, t);
                                }
                            }
                            const float got = bgra[2 - c];
                            if ((got < lo - 1 || got > hi + 1) && bad++ < 10) {
                                ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << got
                                              << " outside " << lo << ".." << hi;
                            }
                        }
                        continue;
                    } else if (filtering == 0 || inside) {
                        for (uint32_t c = 0; c < 3; ++c) expected[c] = texel(uint32_t(cx), uint32_t(cy), c);
                    } else {
                        continue;  // pixel scaling blends across edges; only the plateaus are exact
                    }
                    if (filtering == 0 && !inside && (fx < 0.02f || fx > 0.98f || fy < 0.02f || fy > 0.98f)) {
                        continue;  // exactly on a texel edge the rounding may go either way
                    }
                }
                for (uint32_t c = 0; c < 3; ++c) {
                    if (std::fabs(float(bgra[2 - c]) - expected[c]) > tolerance && bad++ < 10) {
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << int(bgra[2 - c])
                                      << " expected " << expected[c];
                    }
                }
            }
        }
        EXPECT_EQ(bad, 0u);
        // The bars are black.
        for (uint32_t x : {0u, 100u, 159u, 1120u, 1279u}) {
            const uint8_t* bgra = &pixels[(size_t(360) * OW + x) * 4];
            EXPECT_EQ(bgra[0] | bgra[1] | bgra[2], 0) << x;
        }
    }
}

// The game's 2D mode (400 texels over the 640 dots, 304 rows over the 474
// half-lines) in a 1200 x 900 window: three pixels per texel across, about
// 2.96 down. Pixel scaling blends only across a texel's edges, one output
// pixel wide, so a pixel whose centre lies more than 0.6 output pixels inside
// its texel shows that texel, and no pixel shows anything of a texel that is
// not its own or a neighbour. Every texel its own colour, so a texel drawn a
// place off or mixed with one further away shows. Shrunk, the pass still
// shows what lies under each pixel.
TEST_F(VIRendererGpuTest, PixelScalingShowsEachTexelOfTheGameModeSharpMagnifiedAndInPlaceShrunk) {
    constexpr uint32_t W = 400, H = 299, OW2 = 1200, OH2 = 900;
    const auto colour = [](uint32_t x, uint32_t y, uint32_t c) {
        const uint32_t v[3] = {x & 0xFF, y & 0xFF, (x >> 8) * 128 + (y >> 8) * 64 + (x + 2 * y) % 64};
        return uint8_t(v[c]);
    };
    auto input = sourceTexture(W, H, colour);
    VI vi;
    vi.status = 0x00013016;
    vi.width = W;
    vi.hStart = 0x006C02EC;
    vi.vStart = 0x002501FF;
    vi.xScale = 0x280;
    vi.yScale = 0x510;
    ASSERT_EQ(vi.framebufferSize(), (VI::Size{400, 304}));
    const std::vector<uint8_t> pixels = draw(input.get(), W, H, vi, 2, OW2, OH2);
    const float sx = float(OW2) / 400.0f, sy = float(OH2) / 304.0f;  // output pixels per texel
    uint32_t sharp = 0, bad = 0;
    for (uint32_t y = 3; y + 3 < uint32_t(float(H) * sy); ++y) {
        for (uint32_t x = 3; x + 3 < OW2; ++x) {
            const float u = (float(x) + 0.5f) / sx, v = (float(y) + 0.5f) / sy;
            const int32_t cx = int32_t(u), cy = int32_t(v);
            const float fx = u - float(cx), fy = v - float(cy);
            const bool inside = std::min(fx, 1.0f - fx) * sx > 0.6f && std::min(fy, 1.0f - fy) * sy > 0.6f;
            const uint8_t* bgra = &pixels[(size_t(y) * OW2 + x) * 4];
            for (uint32_t c = 0; c < 3; ++c) {
                const int got = bgra[2 - c];
                int lo = 255, hi = 0;
                for (int32_t dy = -1; dy < 2; ++dy) {
                    for (int32_t dx = -1; dx < 2; ++dx) {
                        const int32_t tx = std::clamp(cx + dx, 0, int32_t(W) - 1), ty = std::clamp(cy + dy, 0, int32_t(H) - 1);
                        lo = std::min(lo, int(colour(uint32_t(tx), uint32_t(ty), c)));
                        hi = std::max(hi, int(colour(uint32_t(tx), uint32_t(ty), c)));
                    }
                }
                const int own = colour(uint32_t(cx), uint32_t(cy), c);
                const bool fits = inside ? std::abs(got - own) <= 1 : got >= lo - 1 && got <= hi + 1;
                if (!fits && bad++ < 8) {
                    ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << c << ": " << got
                                  << (inside ? " where its texel has " + std::to_string(own)
                                             : " outside " + std::to_string(lo) + ".." + std::to_string(hi))
                                  << " (texel " << cx << ", " << cy << ")";
                }
            }
            sharp += inside;
        }
    }
    EXPECT_EQ(bad, 0u);
    // One pixel of each texel across and one or two of each row down.
    EXPECT_GT(sharp, 398u * 290u);

    // Shrunk into a 200 x 150 window the sampler filters over each pixel's
    // footprint of about two texels each way: a pixel shows only texels
    // within two of its centre.
    const std::vector<uint8_t> shrunk = draw(input.get(), W, H, vi, 2, 200, 150);
    uint32_t far = 0;
    for (uint32_t y = 2; y < 145; ++y) {
        for (uint32_t x = 2; x < 198; ++x) {
            const int32_t cx = int32_t((float(x) + 0.5f) * 2.0f), cy = int32_t((float(y) + 0.5f) * 304.0f / 150.0f);
            const uint8_t* bgra = &shrunk[(size_t(y) * 200 + x) * 4];
            for (uint32_t c = 0; c < 3; ++c) {
                int lo = 255, hi = 0;
                for (int32_t dy = -2; dy <= 2; ++dy) {
                    for (int32_t dx = -2; dx <= 2; ++dx) {
                        const int32_t tx = std::clamp(cx + dx, 0, int32_t(W) - 1), ty = std::clamp(cy + dy, 0, int32_t(H) - 1);
                        lo = std::min(lo, int(colour(uint32_t(tx), uint32_t(ty), c)));
                        hi = std::max(hi, int(colour(uint32_t(tx), uint32_t(ty), c)));
                    }
                }
                const int got = bgra[2 - c];
                if ((got < lo - 1 || got > hi + 1) && far++ < 8) {
                    ADD_FAILURE() << "shrunk pixel " << x << ", " << y << " channel " << c << ": " << got << " outside "
                                  << lo << ".." << hi;
                }
            }
        }
    }
    EXPECT_EQ(far, 0u);
}

}  // namespace
