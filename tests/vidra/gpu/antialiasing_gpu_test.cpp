// Every antialiasing setting on the machine's Vulkan device, which has no
// programmable sample positions: the display-list side's render-to-RAM
// targets take the sample count its pipelines are built for, so a textured
// rectangle draws the reference's pixels with the validation layer silent.

#include "rdp_scene_fixture.hpp"

#include <string>

#include "shaders/shader_cache.hpp"

namespace gpu_test {
namespace {

using namespace rdp;
using Vidra::UserConfiguration;

// The 128 bytes of texels and the 32 x 24 x 4 bytes of image lie well apart in RAM, so drawing
// cannot overwrite its own source.
constexpr uint32_t ImageAddress = 0x100000;
constexpr uint32_t TextureAddress = 0x20000;
constexpr uint32_t Width = 32, Height = 24;

class AntialiasingGpuTest : public RdpSceneGpuTest,
                            public testing::WithParamInterface<UserConfiguration::Antialiasing> {
protected:
    // GoogleTest runs the constructor before SetUp, so the setting is in place before any SetUp
    // reads it.
    AntialiasingGpuTest() { user.antialiasing = GetParam(); }
};

TEST_P(AntialiasingGpuTest, TheStateDrawsWithThePipelinesSampleCount) {
    ASSERT_FALSE(device->getCapabilities().sampleLocations)
        << "a driver with programmable sample positions draws multisampled; this test is for one without";
    // Distinct 16-bit texels, alpha bit set, over a clear no texel equals.
    for (uint32_t k = 0; k < 64; k++) {
        // The largest product, 63 * 37 + 11 = 2342, stays under the 15-bit mask, so no two texels
        // coincide.
        rdp_reference::setGuestHalf(ram(), TextureAddress + 2 * k, uint16_t(((k * 37 + 11) & 0x7FFF) << 1 | 1));
    }
    Scene s;
    s.colorImage(RGBA, Bits32, Width, ImageAddress);
    s.scissorPixels(0, 0, Width, Height);
    s.otherMode(Fill, NoTlut);
    s.fillColor(0x0A0B0C0D);
    // Coordinates are in quarter pixels, and fill mode includes the last pixel, hence Width - 1
    // and Height - 1.
    s.fillRectangle(0, 0, (Width - 1) * 4, (Height - 1) * 4);
    s.otherMode(OneCycle, NoTlut);
    s.combine(ColorTexel0, AlphaTexel0);
    s.textureImage(RGBA, Bits16, 8, TextureAddress);
    // Eight 16-bit texels are 16 bytes, a line of 2 64-bit words. Tile 7 loads and tile 0 draws
    // from the same texture memory, so format and line must agree.
    s.tile(7, {RGBA, Bits16, 2, 0});
    s.loadTile(7, 0, 0, 7 * 4, 7 * 4);
    s.tile(0, {RGBA, Bits16, 2, 0});
    s.tileSize(0, 0, 0, 7 * 4, 7 * 4);
    // Unlike the fill, one-cycle mode leaves out the right and bottom edges: 5 to 13 is 8 pixels.
    // The steps of 1 << 10 are one texel a pixel, so the whole 8 x 8 texture shows once.
    s.textureRectangle(5 * 4, 3 * 4, 13 * 4, 11 * 4, 0, 0, 0, 1 << 10, 1 << 10);
    s.fullSync();
    const std::vector<uint8_t> expected = runOnReference(s);
    runOnRenderer(s, ListForm::RawRdp);

    // Vulkan needs a pipeline and its targets to agree on the sample count. Without programmable
    // positions each setting must come down to 1, even the 8x one.
    EXPECT_EQ(state->renderTargetManager.multisampling.sampleCount, shaders.cache->multisampling.sampleCount);
    EXPECT_EQ(state->renderTargetManager.multisampling.sampleCount, 1u);
    EXPECT_FALSE(state->renderTargetManager.multisampling.sampleLocationsEnabled);
    EXPECT_EQ(state->sampleCountIndex, 0u);
    expectImage(expected, ImageAddress, Width, Height, Bits32, "frame");
    EXPECT_EQ(takeValidationLog(), "");
}

// Test names must be unique within the suite. A further setting needs its own case, since default
// would name it None a second time.
std::string settingName(const testing::TestParamInfo<UserConfiguration::Antialiasing>& info) {
    switch (info.param) {
    case UserConfiguration::Antialiasing::MSAA2X: return "TwoSamples";
    case UserConfiguration::Antialiasing::MSAA4X: return "FourSamples";
    case UserConfiguration::Antialiasing::MSAA8X: return "EightSamples";
    default: return "None";
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, AntialiasingGpuTest,
                         testing::Values(UserConfiguration::Antialiasing::None, UserConfiguration::Antialiasing::MSAA2X,
                                         UserConfiguration::Antialiasing::MSAA4X,
                                         UserConfiguration::Antialiasing::MSAA8X),
                         settingName);

}  // namespace
}  // namespace gpu_test
