// The front end on a real X display (Xvfb in CI).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hostos/renderer.hpp"
#include "platform/window.hpp"
#include "portrt/start.hpp"
#include "skf/frontend.hpp"
#include "skf/overlay.hpp"
#include "support/isolated.hpp"

namespace {

// Each test runs in a child: the front end opens SDL's video and its window
// once for the process and keeps them, and a later test that forks would
// otherwise share that X connection with its child, which breaks it for both.
class FrontendWindow : public testing::Test {
protected:
    // Skips before touching the environment when there is no display. The variables set here are
    // inherited by the child that each test body starts.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    // frontend_setup, create_gfx and create_window as the runtime calls them.
    hostos::WindowHandle start(std::vector<std::string> args = {}) {
        // The program name goes in before any pointer is taken, because inserting later could move
        // the strings that `argv` points to. The pointers are good only while `args` lives, that
        // is, until this function returns.
        args.insert(args.begin(), "skf");
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        testing::internal::CaptureStdout();
        const skf::FrontendCallbacks cb = skf::frontend_setup(static_cast<int>(argv.size()), argv.data());
        void* gfx = cb.gfx.create_gfx();
        // The order matters: the window is created from the value that `create_gfx` returned.
        const hostos::WindowHandle handle = cb.gfx.create_window(gfx);
        std::fflush(stdout);
        setup_output_ = testing::internal::GetCapturedStdout();
        return handle;
    }

    // Queues a key press as SDL would deliver it; nothing reacts until the next `update`. The
    // window must exist already, since its id goes into the event.
    static void push_key(SDL_Keycode key, bool repeat, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        e.key.keysym.mod = mod;
        e.key.windowID = SDL_GetWindowID(skf::frontend_window());
        // `SDL_PushEvent` returns 1 only when the event was queued; 0 means a filter dropped it. A
        // failed assertion leaves this helper but not the calling test.
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }

    // Runs one front-end frame at the time `now`, in milliseconds, and returns what it printed.
    static std::string update(uint32_t now) {
        testing::internal::CaptureStdout();
        skf::update_frame(now);
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }

    static int window_mode() {
        std::lock_guard lock(hostos::renderer::graphics_config_mutex());
        return hostos::renderer::get_graphics_config().window_mode;
    }

    std::string setup_output_;
};

}  // namespace

TEST_F(FrontendWindow, OpensItsWindowAndFormatsTheTitle) {
    test_support::run_isolated([&] {
        setenv("SKF_WINDOW", "10,20,800,600", 1);
        const hostos::WindowHandle handle = start();
        // The variable is needed only while `start` runs. The last two of its four numbers are the
        // width and height checked below.
        unsetenv("SKF_WINDOW");
        EXPECT_NE(setup_output_.find("[sdl] 0 gamepad(s) connected\n"), std::string::npos) << setup_output_;

        SDL_Window* window = skf::frontend_window();
        ASSERT_NE(window, nullptr);
        // The handle carries a pointer to the platform's `NativeWindow`, not to the SDL window,
        // which is one of its members.
        const auto* native = static_cast<const platform::NativeWindow*>(handle.window);
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->sdl_window, window);
        EXPECT_NE(native->x11_display, nullptr);
        EXPECT_NE(native->x11_window, 0ul);
        EXPECT_EQ(handle.thread_id, platform::current_thread_id());
        EXPECT_STREQ(SDL_GetWindowTitle(window), "Stackfall");
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
        EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE, 0u);

        skf::RendererCounters& c = skf::renderer_counters();
        // Counts and rates are set by hand so that the title can be compared exactly. It shows one
        // decimal, so 59.94 becomes 59.9.
        c.display_lists = 1234;
        c.screen_updates = 1300;
        c.display_list_rate = 59.94f;
        c.screen_update_rate = 60.0f;
        const std::string out = update(5000);
        EXPECT_STREQ(SDL_GetWindowTitle(window), "Stackfall  |  59.9 fps  |  60.0 VI/s  |  frame 1234");
        EXPECT_EQ(out.rfind("[status] t=  5.0s display_lists=1234 screen_updates=1300 VI status=", 0), 0u) << out;
        EXPECT_NE(out.find("\n[audio]  stream: game 48000 Hz -> device 48000 Hz, frames_in=0 "), std::string::npos)
            << out;

        // The title is refreshed every half second, not on every update.
        c.display_lists = 1300;
        // 400 ms after the refresh at 5000 the title must still show frame 1234; at 5500 the half
        // second is complete and 1300 appears.
        update(5400);
        EXPECT_STREQ(SDL_GetWindowTitle(window), "Stackfall  |  59.9 fps  |  60.0 VI/s  |  frame 1234");
        update(5500);
        EXPECT_STREQ(SDL_GetWindowTitle(window), "Stackfall  |  59.9 fps  |  60.0 VI/s  |  frame 1300");
    });
}

TEST_F(FrontendWindow, HotkeysActOnFirstPressOnly) {
    test_support::run_isolated([&] {
        skf::settings().fullscreen = true;
        skf::settings().escape_quits = false;
        // The command line wins over the saved setting: fullscreen is on in the settings, but the
        // window starts windowed.
        start({"--windowed"});
        EXPECT_FALSE(skf::fullscreen_state);
        EXPECT_EQ(window_mode(), 0);
        // The overlay's starting value is not assumed; the steps below expect it either equal to
        // this one or flipped.
        const bool fps = skf::overlay_fps_enabled.load();

        struct Step {
            SDL_Keycode key;
            bool repeat;
            Uint16 mod;
            bool fullscreen;
            bool fps_flipped;
        };
        // The rows form one sequence: each gives the state expected after its key, starting from
        // what the rows before it left. Reordering or removing a row changes what the later ones
        // must expect.
        const Step steps[] = {
            {SDLK_F11, false, KMOD_NONE, true, false},      // the first F11 turns fullscreen on
            {SDLK_F11, true, KMOD_NONE, true, false},       // holding it does nothing more
            {SDLK_F3, false, KMOD_NONE, true, true},
            {SDLK_F3, true, KMOD_NONE, true, true},
            {SDLK_RETURN, false, KMOD_NONE, true, true},
            {SDLK_RETURN, false, KMOD_LALT, false, true},  // Alt+Enter
            {SDLK_RETURN, true, KMOD_RALT, false, true},
            {SDLK_ESCAPE, false, KMOD_NONE, false, true},  // escape_quits is off
            {SDLK_F5, false, KMOD_NONE, false, true},
        };
        for (const Step& s : steps) {
            push_key(s.key, s.repeat, s.mod);
            update(100);
            EXPECT_EQ(skf::fullscreen_state, s.fullscreen) << SDL_GetKeyName(s.key);
            // The renderer's `window_mode` must follow the front end's own flag, 1 for fullscreen
            // and 0 for windowed.
            EXPECT_EQ(window_mode(), s.fullscreen ? 1 : 0) << SDL_GetKeyName(s.key);
            EXPECT_EQ(skf::overlay_fps_enabled.load(), s.fps_flipped ? !fps : fps) << SDL_GetKeyName(s.key);
        }
        // None of the keys above may ask for an exit, Escape included, because `escape_quits` is
        // off.
        EXPECT_FALSE(portrt::exit_requested());

        // Closing the window asks the runtime to stop.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        ASSERT_EQ(SDL_PushEvent(&quit), 1);
        update(200);
        EXPECT_TRUE(portrt::exit_requested());
        skf::settings() = skf::Settings{};
    });
}

TEST_F(FrontendWindow, HeldEscapeQuits) {
    test_support::run_isolated([&] {
        skf::settings().escape_quits = true;
        start();
        // Unlike the F11 and F3 hotkeys, which ignore repeats, Escape acts on a repeat even with
        // no first press before it.
        push_key(SDLK_ESCAPE, true);  // a repeat also quits
        update(100);
        EXPECT_TRUE(portrt::exit_requested());
    });
}
