// A game frame on screen: an F3DEX2 list (detected through a database entry
// of this test) fills the left half of a 320x240 framebuffer red and the right
// half blue; the screen update shows it in a 1000x600 window, which is then
// captured with ImageMagick's import and compared with the picture computed
// here: the 4:3 picture fitted to the window's height between black bars.
// Runs only where the renderer has its present thread and screen update.

#include <SDL.h>
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/application/application.hpp"
#include "app/frame/frame_queues.hpp"
#include "gbi/interpreter/gbi.hpp"
#include "gbi/interpreter/interpreter.hpp"
#include "gbi/interpreter/state.hpp"
#include "hostos/os_task.hpp"
#include "hostos/renderer.hpp"
#include "platform/window.hpp"
#include "skf/vidra_context.hpp"
#include "support/isolated.hpp"
#include "support/scratch_dir.hpp"

// Last: the X11 headers it brings define names the headers above use.
#include <SDL_syswm.h>

namespace {

using namespace Vidra;

constexpr uint32_t ListAddress = 0x10000;
constexpr uint32_t ColorImage = 0x100000;
constexpr uint32_t TextAddress = 0x300000;
constexpr uint32_t DataAddress = 0x301000;
constexpr uint32_t SegmentBytes = 0x80;
constexpr int WindowWidth = 1000;
constexpr int WindowHeight = 600;

struct Rgb {
    int r, g, b;
};

// The window's pixels as 8-bit RGB, read from a binary PPM.
std::vector<uint8_t> readPPM(const std::string& path, int& width, int& height) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    std::vector<uint8_t> pixels(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 3);
    in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
    if (magic != "P6" || maxValue != 255 || !in) {
        pixels.clear();
    }
    return pixels;
}

using Emit = std::function<void(uint32_t, uint32_t)>;
// Commands a test adds after the two fills, with guest memory to place
// their data in.
using Extra = std::function<void(uint8_t* rdram, const Emit& command)>;
// What a test checks in the captured window.
using Check = std::function<void(const std::vector<uint8_t>& pixels, int width, int pictureLeft, int pictureWidth)>;

void showGameFrames(const Extra& extra, const Check& check) {
    test_support::ScratchDir scratch;
    test_support::run_isolated([&] {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("VK_DRIVER_FILES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
        setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Window* window = SDL_CreateWindow("Stackfall", 0, 0, WindowWidth, WindowHeight, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11);
        platform::NativeWindow native{window, info.info.x11.display, info.info.x11.window};
        {
            std::lock_guard<std::mutex> lock(hostos::renderer::graphics_config_mutex());
            hostos::renderer::get_graphics_config() = hostos::renderer::GraphicsConfig{};
            hostos::renderer::get_graphics_config().resolution_mode = 0;
        }

        std::vector<uint64_t> storage(State::DefaultRDRAMSize / 8);
        uint8_t* rdram = reinterpret_cast<uint8_t*>(storage.data());
        auto context = std::make_unique<skf::VidraContext>(rdram, hostos::WindowHandle{&native, 0}, false);
        ASSERT_TRUE(context->valid());
        ASSERT_NE(context->application, nullptr);
        Application& application = *context->application;

        // The microcode: two segments only this test's database knows as F3DEX2.
        for (uint32_t i = 0; i < SegmentBytes; i++) {
            rdram[TextAddress + i] = uint8_t(i * 7 + 1);
            rdram[DataAddress + i] = uint8_t(i * 13 + 5);
        }
        GBI record{"test F3DEX2", GBIUcode::F3DEX2, {}, 0};
        GBISegment text;
        text.size = SegmentBytes;
        text.hash = XXH3_64bits(rdram + TextAddress, SegmentBytes);
        text.gbis[0] = &record;
        text.gbiCount = 1;
        GBISegment data = text;
        data.hash = XXH3_64bits(rdram + DataAddress, SegmentBytes);
        const GBIDatabase database{std::span<const GBI>(&record, 1), std::span<const GBISegment>(&text, 1),
                                   std::span<const GBISegment>(&data, 1)};
        application.interpreter->database = &database;

        uint32_t cursor = ListAddress;
        auto command = [&](uint32_t w0, uint32_t w1) {
            std::memcpy(rdram + cursor, &w0, 4);
            std::memcpy(rdram + cursor + 4, &w1, 4);
            cursor += 8;
        };
        command(0xFF100000 | (320 - 1), ColorImage);
        command(0xED000000, (320u * 4 << 12) | (240u * 4));
        command(0xE3001001, 0x00300000);  // fill cycle
        command(0xF7000000, 0xF801F801);  // red, RGBA 5551 twice
        command(0xF6000000 | (159u << 14) | (239u << 2), 0);
        command(0xF7000000, 0x003F003F);  // blue
        command(0xF6000000 | (319u << 14) | (239u << 2), (160u << 14));
        if (extra) extra(rdram, command);
        command(0xE9000000, 0);
        command(0xDF000000, 0);

        uint32_t* vi = hostos::get_vi_registers();
        vi[hostos::kViControl] = 0x3202;
        vi[hostos::kViOrigin] = ColorImage + 320 * 2;
        vi[hostos::kViWidth] = 320;
        vi[hostos::kViIntr] = 2;
        vi[hostos::kViVSync] = 525;
        vi[hostos::kViHSync] = 3093;
        vi[hostos::kViLeap] = 0x0C150C15;
        vi[hostos::kViHStart] = (108 << 16) | 748;
        vi[hostos::kViVStart] = (37 << 16) | 511;
        vi[hostos::kViVBurst] = 0x000E0204;
        vi[hostos::kViXScale] = 0x200;
        vi[hostos::kViYScale] = 0x400;

        hostos::OSTask task{};
        task.type = hostos::task_type_graphics;
        task.microcode = TextAddress;
        task.microcode_data = DataAddress;
        task.data = ListAddress;
        for (int frame = 0; frame < 4; frame++) {
            context->send_dl(&task);
            context->update_screen();
            application.presentQueue->waitForPresentId(application.state->presentId);
            SDL_PumpEvents();
        }
        application.presentQueue->waitForIdle();

        const std::string capture = (scratch.path() / "window.ppm").string();
        const std::string commandLine =
            "import -depth 8 -window " + std::to_string(native.x11_window) + " '" + capture + "' 2>/dev/null";
        ASSERT_EQ(std::system(commandLine.c_str()), 0);
        int width = 0;
        int height = 0;
        const std::vector<uint8_t> pixels = readPPM(capture, width, height);
        ASSERT_EQ(width, WindowWidth);
        ASSERT_EQ(height, WindowHeight);
        ASSERT_FALSE(pixels.empty());

        // The 4:3 picture fitted to the height: 800x600 from x = 100.
        const int pictureLeft = (WindowWidth - WindowHeight * 4 / 3) / 2;
        const int pictureWidth = WindowHeight * 4 / 3;
        check(pixels, width, pictureLeft, pictureWidth);

        context->shutdown();
        context.reset();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }, test_support::renderer_scenario_timeout);
}

void expectNear(const uint8_t* p, Rgb expected, const char* what) {
    constexpr int Tolerance = 12;
    EXPECT_NEAR(p[0], expected.r, Tolerance) << what;
    EXPECT_NEAR(p[1], expected.g, Tolerance) << what;
    EXPECT_NEAR(p[2], expected.b, Tolerance) << what;
}

TEST(VidraFrameWindow, TheGamesFillsAppearFittedBetweenBlackBars) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    showGameFrames(nullptr, [](const std::vector<uint8_t>& pixels, int width, int pictureLeft, int pictureWidth) {
        struct Sample {
            int x, y;
            Rgb expected;
            const char* what;
        };
        const Sample samples[] = {
            {pictureLeft / 2, WindowHeight / 2, {0, 0, 0}, "left bar"},
            {pictureLeft + pictureWidth / 4, WindowHeight / 4, {255, 0, 0}, "left half, top"},
            {pictureLeft + pictureWidth / 4, WindowHeight * 3 / 4, {255, 0, 0}, "left half, bottom"},
            {pictureLeft + pictureWidth * 3 / 4, WindowHeight / 4, {0, 0, 255}, "right half, top"},
            {pictureLeft + pictureWidth * 3 / 4, WindowHeight * 3 / 4, {0, 0, 255}, "right half, bottom"},
            {WindowWidth - pictureLeft / 2, WindowHeight / 2, {0, 0, 0}, "right bar"},
        };
        for (const Sample& sample : samples) {
            expectNear(&pixels[(size_t(sample.y) * size_t(width) + size_t(sample.x)) * 3], sample.expected,
                       sample.what);
        }
    });
}

// A paletted texture rectangle as the game's menus draw one: an 8-bit
// colour-indexed strip with an RGBA16 palette, one cycle, the texel's own
// colour and alpha blended over what is there. Through the whole application
// it lands in its place and in its colour: the rectangle's quad placed by its
// viewport, the combiner's words read in the order the interpreter gives them.
TEST(VidraFrameWindow, APalettedTextureRectangleShowsOverTheFills) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    constexpr uint32_t Palette = 0x200000, Image = 0x201000;
    const Extra strip = [](uint8_t* rdram, const Emit& command) {
        auto putByte = [&](uint32_t a, uint8_t v) { rdram[a ^ 3] = v; };
        for (uint32_t i = 0; i < 256; i++) {
            putByte(Palette + 2 * i, 0x07);  // opaque green: 0x07C1
            putByte(Palette + 2 * i + 1, 0xC1);
        }
        for (uint32_t k = 0; k < 320 * 6; k++) putByte(Image + k, uint8_t(k * 7 + 0x17));
        command(0xE7000000, 0);
        command(0xFD100000, Palette);                    // the palette's image, RGBA 16-bit
        command(0xF5000100, 0x07000000);                 // load tile at TMEM word 256
        command(0xF0000000, 0x07000000 | (255u << 14));  // load 256 palette entries
        command(0xE7000000, 0);
        command(0xFD500000, Image);                                        // the strip, as 16-bit words
        command(0xF5500000, 0x07000000);                                   // load tile
        command(0xF3000000, 0x07000000 | ((320u * 6 / 2 - 1) << 12));      // load block
        command(0xE7000000, 0);
        command(0xF5480000 | ((320u / 8) << 9), 0x00080200);  // tile 0: CI 8-bit, 40 words a row, clamped
        command(0xF2000000, (1276u << 12) | 20u);            // 320x6 texels
        command(0xE300001F, 0x0000BCFF);                     // one cycle, RGBA16 palette
        command(0xE200001F, 0x00504241);                     // blend over memory
        command(0xFCFFFFFF, 0xFFFCF279);                     // texel colour and alpha
        command(0xD7000002, 0xFFFFFFFF);                     // texturing on
        command(0xE4000000 | (1280u << 12) | 120u, 96u);     // 320x6 at row 24
        command(0xE1000000, 0);
        command(0xF1000000, (1024u << 16) | 1024u);
    };
    showGameFrames(strip, [](const std::vector<uint8_t>& pixels, int width, int pictureLeft, int pictureWidth) {
        // Rows 24-29 of 240 are window rows 60-74; the strip covers both fills.
        for (int x : {pictureLeft + pictureWidth / 4, pictureLeft + pictureWidth * 3 / 4}) {
            expectNear(&pixels[(size_t(67) * size_t(width) + size_t(x)) * 3], {0, 255, 0}, "strip");
        }
    });
}

}  // namespace
