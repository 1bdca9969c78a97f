// The port's renderer context over a real window on the X server (Xvfb in
// CI) and the CPU Vulkan driver: it comes up on Vulkan, reports its scale and
// refresh rate, applies a window-mode change and shuts down, in a child.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/application/application.hpp"
#include "app/frame/shared_resources.hpp"
#include "hostos/renderer.hpp"
#include "platform/window.hpp"
#include "skf/vidra_context.hpp"
#include "support/isolated.hpp"
#include "support/scratch_dir.hpp"

// Last: the X11 headers it brings define names the headers above use.
#include <SDL_syswm.h>

namespace {

using hostos::renderer::GraphicsApi;
using hostos::renderer::GraphicsConfig;

// The display check runs in the parent, where GTEST_SKIP can mark the test itself as skipped. The
// rest runs in the isolated body because it changes state shared by the whole process: environment
// variables, SDL's video subsystem and the global graphics configuration.
TEST(VidraContextWindow, ComesUpOnVulkanAndShutsDown) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    test_support::ScratchDir scratch;
    test_support::run_isolated([&] {
        // SDL picks its video driver during SDL_InitSubSystem, and the Vulkan loader looks for
        // drivers when it is first used, so these variables must be set before either happens. The
        // final 1 replaces a value inherited from the caller.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("VK_DRIVER_FILES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
        setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_Window* window = SDL_CreateWindow("Stackfall", 0, 0, 960, 720, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr);
        SDL_SysWMinfo info;
        // SDL_GetWindowWMInfo requires the caller to fill in the version first, and info is
        // otherwise uninitialised here.
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11);
        platform::NativeWindow native{window, info.info.x11.display, info.info.x11.window};

        GraphicsConfig options;
        options.resolution_mode = 2;  // automatic: the window's scale
        options.api = GraphicsApi::Auto;
        {
            // The lock covers just this assignment and is released before the context is created.
            std::lock_guard<std::mutex> lock(hostos::renderer::graphics_config_mutex());
            hostos::renderer::get_graphics_config() = options;
        }
        // 8 MiB of zeroed guest memory. It is declared outside the context's block, as is native,
        // so both outlive the context that receives their addresses.
        std::vector<uint8_t> rdram(0x800000);
        {
            auto context = skf::create_vidra_context(rdram.data(), hostos::WindowHandle{&native, 7}, true);
            ASSERT_TRUE(context->valid()) << context->get_setup_result();
            EXPECT_EQ(context->get_setup_result(), hostos::renderer::setup_success);
            EXPECT_EQ(context->get_chosen_api(), GraphicsApi::Vulkan);
            auto& vidra = static_cast<skf::VidraContext&>(*context);
            ASSERT_NE(vidra.application, nullptr);
            EXPECT_TRUE(vidra.application->userConfig.developerMode);
            EXPECT_EQ(vidra.application->userConfig.displayBuffering, 1);
            EXPECT_EQ(vidra.application->appWindow->window.sdlWindow, window);
            // The scale follows the swap chain's height, once it is known.
            const uint32_t height = vidra.application->sharedResources->swapChainHeight.load();
            // The division rounds up to whole multiples of 240 lines: a height of 720 gives 959 /
            // 240 = 3, while 721 gives 960 / 240 = 4. A height still at 0 means a scale of 1.
            EXPECT_EQ(context->get_resolution_scale(), height == 0 ? 1.0f : float(std::max(1u, (height + 239) / 240)));
            EXPECT_EQ(context->get_display_framerate(), vidra.application->appWindow->getRefreshRate());

            GraphicsConfig fullscreen = options;
            fullscreen.window_mode = 1;
            // Passing the same configuration as old and new must report no change; only the
            // differing window mode returns true.
            EXPECT_FALSE(context->update_config(options, options));
            EXPECT_TRUE(context->update_config(options, fullscreen));
            EXPECT_TRUE(vidra.application->appWindow->fullScreen);
            {
                std::lock_guard<std::mutex> lock(vidra.application->sharedResources->configurationMutex);
                EXPECT_TRUE(vidra.application->sharedResources->userConfigChanged);
                EXPECT_TRUE(vidra.application->sharedResources->discardRenderTargets);
            }
            context->enable_instant_present();
            {
                std::lock_guard<std::mutex> lock(vidra.application->sharedResources->configurationMutex);
                EXPECT_EQ(vidra.application->sharedResources->enhancementConfig.presentationMode,
                          Vidra::EnhancementConfiguration::PresentationMode::PresentEarly);
            }
            context->shutdown();
            // After shutdown the device is gone, but the application object and its window wrapper
            // remain until the context is destroyed at the end of this block.
            EXPECT_EQ(vidra.application->device, nullptr);
            EXPECT_NE(vidra.application->appWindow, nullptr);
        }
        // The context is already destroyed here, so nothing it owns outlives the SDL window it was
        // drawing to.
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }, test_support::renderer_scenario_timeout);
}

}  // namespace
