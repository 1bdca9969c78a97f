/*
 * Checks how settings, command-line switches and environment variables become a graphics
 * configuration, a window geometry, status output and the callback table handed to hostos. The
 * conversion tests pass in a local Settings, whereas the set-up test edits the process-wide
 * skf::settings(), runs frontend_setup, inspects the globals and callbacks it filled, and then
 * puts the defaults back. Environment variables are shared by the process as well, so the SKF_
 * ones are unset after use. SDL's failure to start is checked in a child because it ends the
 * process.
 */
#include "skf/frontend.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hostos/errors.hpp"
#include "skf/audio.hpp"
#include "skf/controls.hpp"
#include "skf/overlay.hpp"

namespace {

using hostos::renderer::GraphicsApi;
using hostos::renderer::GraphicsConfig;

// Builds an argument list as main would receive it. The pointers refer to the strings in args,
// which is a copy, and hold only until this function returns. No null pointer follows the last
// one, so the callee has to go by the count.
GraphicsConfig config_for(const skf::Settings& s, std::vector<std::string> args, bool& fullscreen) {
    // The program name goes in before any pointer is taken, since inserting it later would move
    // the strings.
    args.insert(args.begin(), "skf");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return skf::graphics_config_from(s, static_cast<int>(argv.size()), argv.data(), fullscreen);
}

// The parts of GraphicsConfig under test, as plain values. The case rows below are positional, so
// the order here has to match both them and fields().
struct Fields {
    bool developer;
    int resolution, window, api, aspect, msaa, refresh, refresh_value;
};

Fields fields(const GraphicsConfig& c) {
    return {c.developer_mode, c.resolution_mode,   c.window_mode,      static_cast<int>(c.api),
            c.aspect_mode,    c.msaa_mode,         c.refresh_rate_mode, c.refresh_rate_value};
}

bool operator==(const Fields& a, const Fields& b) {
    return a.developer == b.developer && a.resolution == b.resolution && a.window == b.window && a.api == b.api &&
           a.aspect == b.aspect && a.msaa == b.msaa && a.refresh == b.refresh && a.refresh_value == b.refresh_value;
}

}  // namespace

TEST(Frontend, GraphicsConfigFromSettingsAndSwitches) {
    struct Case {
        const char* name;
        void (*edit)(skf::Settings&);
        std::vector<std::string> args;
        Fields want;
        bool fullscreen;
    };
    // Switches are applied over the settings, and the later of two competing ones wins: after
    // --vulkan --d3d12 --msaa8 --msaa2 the row expects api 1 and msaa 1. Unknown arguments,
    // wrongly cased switches among them, change nothing.
    const std::vector<Case> cases = {
        {"defaults", [](skf::Settings&) {}, {}, {false, 2, 0, 0, 0, 0, 0, 60}, false},
        {"settings",
         [](skf::Settings& s) {
             s.developer_mode = true;
             s.resolution = "2x";
             s.fullscreen = true;
             s.renderer = "vulkan";
             s.aspect_ratio = "widescreen";
             s.antialiasing = "8x";
             s.refresh_rate = "manual";
             s.refresh_rate_value = 144;
         },
         {},
         {true, 1, 1, 2, 1, 3, 2, 144},
         true},
        {"other words",
         [](skf::Settings& s) {
             s.resolution = "native";
             s.renderer = "d3d12";
             s.antialiasing = "4x";
             s.refresh_rate = "display";
         },
         {},
         {false, 0, 0, 1, 0, 2, 1, 60},
         false},
        {"last switch wins", [](skf::Settings&) {}, {"--vulkan", "--d3d12", "--msaa8", "--msaa2"},
         {false, 2, 0, 1, 0, 1, 0, 60}, false},
        {"switches are case-sensitive", [](skf::Settings&) {}, {"--Vulkan", "--MSAA4", "rom.z64", "--game", "skf"},
         {false, 2, 0, 0, 0, 0, 0, 60}, false},
        {"windowed over the setting", [](skf::Settings& s) { s.fullscreen = true; }, {"--windowed"},
         {false, 2, 0, 0, 0, 0, 0, 60}, false},
        {"the rest",
         [](skf::Settings&) {},
         {"--fullscreen", "--native-res", "--widescreen", "--developer", "--display-refresh", "--msaa4"},
         {true, 0, 1, 0, 1, 2, 1, 60},
         true},
    };
    for (const Case& c : cases) {
        skf::Settings s;
        c.edit(s);
        // Starts with the wrong value, so the check below passes only if graphics_config_from
        // writes the flag itself.
        bool fullscreen = !c.fullscreen;
        const GraphicsConfig g = config_for(s, c.args, fullscreen);
        // The fields are compared as a whole, so a failure names the case but not the field that
        // differs.
        EXPECT_TRUE(fields(g) == c.want) << c.name;
        EXPECT_EQ(fullscreen, c.fullscreen) << c.name;
        EXPECT_EQ(g.downsample_factor, 1);
        EXPECT_EQ(g.extended_aspect_mode, 0);
        EXPECT_EQ(g.high_precision_framebuffer_mode, 0);
    }
}

TEST(Frontend, WindowGeometry) {
    struct Case {
        int x, y;
        const char* env;
        skf::WindowGeometry want;
    };
    const int c = SDL_WINDOWPOS_CENTERED;
    // A setting of -1 centres that axis alone, so 100, -1 fixes x and centres y. SKF_WINDOW
    // replaces position and size together, and only when it gives four numbers: "10,20,800" is
    // ignored as a whole and the settings stand. Inside the variable, -1 is a real coordinate and
    // does not centre.
    const Case cases[] = {
        {-1, -1, nullptr, {c, c, 1280, 960}},
        {100, -1, nullptr, {100, c, 1280, 960}},
        {0, 16384, nullptr, {0, 16384, 1280, 960}},
        {-1, -1, "-1,-1,800,600", {-1, -1, 800, 600}},
        {5, 5, "10,20,800", {5, 5, 1280, 960}},
        {5, 5, "a,b,c,d", {5, 5, 1280, 960}},
    };
    for (const Case& k : cases) {
        skf::Settings s;
        s.window_x = k.x;
        s.window_y = k.y;
        if (k.env) {
            setenv("SKF_WINDOW", k.env, 1);
        } else {
            // Rows without a value need the variable gone, or the one from an earlier row or the
            // caller's environment would decide the result.
            unsetenv("SKF_WINDOW");
        }
        const skf::WindowGeometry g = skf::window_geometry(s);
        // env may be null here; gtest prints a null character pointer as (null).
        EXPECT_EQ(g.x, k.want.x) << k.env;
        EXPECT_EQ(g.y, k.want.y) << k.env;
        EXPECT_EQ(g.width, k.want.width) << k.env;
        EXPECT_EQ(g.height, k.want.height) << k.env;
    }
    unsetenv("SKF_WINDOW");
}

TEST(Frontend, StatusLinesComeEverySecondThenEveryTenSeconds) {
    uint32_t* vi = hostos::get_vi_registers();
    // The status line prints these registers as eight hex digits, apart from the width, which is
    // decimal: 0x200 appears as 00000200, but 320 stays 320.
    vi[hostos::kViControl] = 0x311E;
    vi[hostos::kViOrigin] = 0x38AD80;
    vi[hostos::kViWidth] = 320;
    vi[hostos::kViHStart] = 0x006C02EC;
    vi[hostos::kViVStart] = 0x002501FF;
    vi[hostos::kViXScale] = 0x200;
    vi[hostos::kViYScale] = 0x400;
    skf::renderer_counters().display_lists = 1234;
    skf::renderer_counters().screen_updates = 2468;
    testing::internal::CaptureStdout();
    // The time is passed in as milliseconds, so a minute goes by without waiting. Steps of 250 ms
    // make four calls a second, which shows that a line does not come with each call.
    for (uint32_t t = 0; t <= 61000; t += 250) skf::update_frame(t);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();

    std::vector<std::string> status;
    size_t pos = 0;
    // pos moves on to the end of each line found, so the next search starts behind it.
    while ((pos = out.find("[status] t=", pos)) != std::string::npos) {
        const size_t end = out.find('\n', pos);
        status.push_back(out.substr(pos, end - pos));
        pos = end;
    }
    ASSERT_EQ(status.size(), 30u + 4u);  // 0 s .. 29 s, then 30, 40, 50 and 60 s
    EXPECT_EQ(status[0],
              "[status] t=  0.0s display_lists=1234 screen_updates=2468 VI status=0000311E origin=0038AD80 width=320 "
              "hstart=006C02EC vstart=002501FF xscale=00000200 yscale=00000400");
    EXPECT_EQ(status[29].substr(0, 18), "[status] t= 29.0s ");
    EXPECT_EQ(status[30].substr(0, 18), "[status] t= 30.0s ");
    EXPECT_EQ(status[33].substr(0, 18), "[status] t= 60.0s ");
    // Both lines are searched for as one string, so the audio line has to follow the status line
    // directly. Its zero counters assume that no test earlier in this process has queued audio.
    EXPECT_NE(out.find("[status] t=  0.0s display_lists=1234 screen_updates=2468 VI status=0000311E origin=0038AD80 "
                       "width=320 hstart=006C02EC vstart=002501FF xscale=00000200 yscale=00000400\n"
                       "[audio]  stream: game 48000 Hz -> device 48000 Hz, frames_in=0 buffers=0 dropped=0 "
                       "underruns=0 queued=0.0 ms\n"),
              std::string::npos)
        << out.substr(0, 400);
}

TEST(Frontend, SetupFillsConfigurationControlsAndCallbacks) {
    // SDL's dummy driver lets an audio device open on a machine without sound. It has to be chosen
    // before frontend_setup starts the audio.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SKF_AUTOPRESS", "1", 1);
    setenv("SKF_OVERLAY", "0", 1);
    // This is a reference, so the edits below reach the settings that frontend_setup works from.
    skf::Settings& s = skf::settings();
    s.fullscreen = true;
    s.renderer = "vulkan";
    s.show_fps = true;
    s.show_timer = false;
    s.volume = 50;
    s.audio_latency = 8;
    // --windowed contradicts the fullscreen setting above on purpose; the checks expect window
    // mode 0 and fullscreen_state false.
    std::vector<std::string> args = {"skf", "--msaa4", "--windowed"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    const skf::FrontendCallbacks cb = skf::frontend_setup(static_cast<int>(argv.size()), argv.data());
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("SKF_AUTOPRESS");
    unsetenv("SKF_OVERLAY");

    EXPECT_NE(out.find("[input] keyboard layout classic: a=X, b=C, hold=Q, "), std::string::npos) << out;
    EXPECT_NE(out.find("[audio] device 48000 Hz, 512-frame buffer, driver dummy, stream resampler\n"),
              std::string::npos)
        << out;
    const GraphicsConfig& g = hostos::renderer::get_graphics_config();
    EXPECT_EQ(g.api, GraphicsApi::Vulkan);
    EXPECT_EQ(g.msaa_mode, 2);
    EXPECT_EQ(g.window_mode, 0);
    EXPECT_FALSE(skf::fullscreen_state);
    EXPECT_TRUE(skf::autopress_enabled);
    // SKF_OVERLAY=0 has to win over show_fps = true.
    EXPECT_FALSE(skf::overlay_fps_enabled.load());
    EXPECT_FALSE(skf::overlay_timer_enabled.load());
    const skf::AudioStats a = skf::audio_get_stats();
    EXPECT_EQ(a.device_rate, 48000u);

    // The table, group by group.
    EXPECT_EQ(cb.renderer.get_graphics_api_name, nullptr);
    EXPECT_EQ(cb.gfx.create_gfx, &skf::create_gfx);
    EXPECT_EQ(cb.gfx.create_window, &skf::create_window);
    EXPECT_EQ(cb.gfx.update_gfx, &skf::update_gfx);
    EXPECT_EQ(cb.audio.queue_samples, &skf::audio_queue_samples);
    EXPECT_EQ(cb.audio.get_frames_remaining, &skf::audio_frames_remaining);
    EXPECT_EQ(cb.audio.set_frequency, &skf::audio_set_game_rate);
    // Unlike its neighbours, this entry is not compared with a named function. It only has to be
    // set and callable.
    ASSERT_NE(cb.input.poll_input, nullptr);
    cb.input.poll_input();
    EXPECT_EQ(cb.input.get_input, &skf::get_input);
    EXPECT_EQ(cb.input.set_rumble, &skf::set_rumble);
    EXPECT_EQ(cb.input.get_connected_device_info, &skf::get_connected_device_info);
    EXPECT_EQ(cb.events.vi_callback, nullptr);
    EXPECT_EQ(cb.events.gfx_init_callback, nullptr);
    EXPECT_EQ(cb.error.message_box, &skf::show_message_box);
    // Holds the table to 15 pointers, so that adding a callback stops the build here until the
    // checks above are looked at again.
    static_assert(sizeof(skf::FrontendCallbacks) == 15 * sizeof(void*));

    // Toggling fullscreen hands a copy with the new window mode to the renderer.
    skf::toggle_fullscreen();
    EXPECT_TRUE(skf::fullscreen_state);
    EXPECT_EQ(hostos::renderer::get_graphics_config().window_mode, 1);
    // The antialiasing mode from --msaa4 has to survive the toggle, which shows that the rest of
    // the configuration is carried over.
    EXPECT_EQ(hostos::renderer::get_graphics_config().msaa_mode, 2);
    // Restores the defaults so that later tests in this process do not inherit the edits.
    skf::settings() = skf::Settings{};
}

TEST(Frontend, SdlThatCannotStartEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child only, so the bad driver name does not reach other tests. The
    // last argument is matched against the child's stderr.
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            skf::create_gfx();
        },
        testing::ExitedWithCode(1), "Failed to initialise SDL2: ");
}

// The runtime prints a message-box text before the port's box shows it: the
// text reaches stderr once.
TEST(FrontendErrors, AMessageBoxTextIsPrintedOnce) {
    // No display: the box itself cannot open, so nothing waits for a click.
    const char* display = std::getenv("DISPLAY");
    // Copied because changing the environment may invalidate the pointer from getenv. After that,
    // display is only compared with null, which tells an unset variable from an empty one.
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    // With the port's box registered, hostos::message_box involves both the runtime's printing and
    // the callback. If both printed the text, it would appear twice in err.
    hostos::set_error_callbacks(hostos::ErrorHandlingCallbacks{skf::show_message_box});
    testing::internal::CaptureStderr();
    hostos::message_box("Error opening stored ROM! Please restart this program.");
    const std::string err = testing::internal::GetCapturedStderr();
    hostos::set_error_callbacks(hostos::ErrorHandlingCallbacks{});
    if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(err, "Error opening stored ROM! Please restart this program.\n");
}
