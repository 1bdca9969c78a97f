// Set-up's five results on this machine, each in a child process of its own
// with the exact line it prints: success on the CPU Vulkan driver (with the
// validation layer silent), a missing required library, Metal, no Vulkan
// driver at all, and a driver that finds no device.

#include <SDL.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/application/application.hpp"
#include "app/frame/shared_resources.hpp"
#include "gbi/interpreter/state.hpp"
#include "gpu_fixture.hpp"
#include "support/isolated.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace Vidra;
namespace fs = std::filesystem;

constexpr const char* LavapipeDriver = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
// A driver whose hardware this machine does not have: the instance comes up
// and finds no device.
constexpr const char* AbsentHardwareDriver = "/usr/share/vulkan/icd.d/radeon_icd.x86_64.json";

struct SetupCase {
    const char* what;
    SetupResult expected;
    const char* lastLine;  // null: nothing at all on the error stream
    const char* driverFiles;
    std::function<void(Application&)> prepare;
    // Run after a successful set-up, before the Application ends.
    std::function<void(Application&)> afterSetup = nullptr;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string lastLine(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const size_t end = text.size() - 1;
    const size_t start = text.rfind('\n', end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1);
}

class ApplicationSetupTest : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "no X display";
        }
    }

    void runCase(const SetupCase& c) {
        test_support::ScratchDir scratch;
        const fs::path errors = scratch.path() / "stderr.txt";
        test_support::run_isolated([&] {
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("VK_DRIVER_FILES", c.driverFiles, 1);
            unsetenv("VK_ICD_FILENAMES");
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
            gpu_test::takeValidationLog();

            fflush(stderr);
            const int saved = dup(STDERR_FILENO);
            const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(file, STDERR_FILENO);
            close(file);

            SetupResult result;
            {
                Application application(Application::Core{},
                                        ApplicationConfiguration{"vidra", scratch.path() / "vidra", false, false});
                if (c.prepare) {
                    c.prepare(application);
                }
                result = application.setup(0);
                if (result == SetupResult::Success) {
                    EXPECT_NE(application.sharedResources, nullptr);
                    EXPECT_NE(application.swapChain, nullptr);
                    EXPECT_EQ(application.sharedResources->swapChainWidth.load(), application.swapChain->getWidth());
                    EXPECT_EQ(application.createdGraphicsAPI, int32_t(UserConfiguration::GraphicsAPI::Vulkan));
                    // The display-list side's targets and the shared ones
                    // have the sample count the pipelines are built for.
                    EXPECT_EQ(application.state->renderTargetManager.multisampling.sampleCount,
                              application.sharedResources->renderTargetManager.multisampling.sampleCount);
                    if (c.afterSetup) {
                        c.afterSetup(application);
                    }
                    application.end();
                }
            }
            fflush(stderr);
            dup2(saved, STDERR_FILENO);
            close(saved);

            const std::string printed = slurp(errors);
            EXPECT_EQ(int32_t(result), int32_t(c.expected)) << c.what << "\n" << printed;
            if (c.lastLine == nullptr) {
                EXPECT_EQ(printed, "") << c.what;
            } else if (c.expected == SetupResult::Success) {
                EXPECT_EQ(printed, c.lastLine) << c.what;
            } else {
                EXPECT_EQ(lastLine(printed), c.lastLine) << c.what << "\n" << printed;
            }
            if (c.expected == SetupResult::Success) {
                EXPECT_EQ(gpu_test::takeValidationLog(), "") << c.what;
            }
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        });
    }
};

TEST_F(ApplicationSetupTest, SucceedsOnTheCPUDriver) {
    runCase({"lavapipe", SetupResult::Success, nullptr, LavapipeDriver, nullptr});
}

// This driver has no programmable sample positions and gives 1 or 4 samples:
// every setting but none draws single-sampled, which set-up says once (an
// antialiasing change afterwards says nothing more).
TEST_F(ApplicationSetupTest, AnAntialiasingTheDeviceCannotGiveIsSaidOnce) {
    using Antialiasing = UserConfiguration::Antialiasing;
    const struct {
        Antialiasing antialiasing;
        const char* printed;
    } cases[] = {
        {Antialiasing::None, nullptr},
        {Antialiasing::MSAA2X, "Antialiasing 2x is not available on this device; the picture is drawn without it.\n"},
        {Antialiasing::MSAA4X, "Antialiasing 4x is not available on this device; the picture is drawn without it.\n"},
        {Antialiasing::MSAA8X, "Antialiasing 8x is not available on this device; the picture is drawn without it.\n"},
    };
    for (const auto& c : cases) {
        const std::string what = "antialiasing " + std::to_string(int(c.antialiasing));
        runCase({what.c_str(), SetupResult::Success, c.printed, LavapipeDriver,
                 [&c](Application& application) { application.userConfig.antialiasing = c.antialiasing; },
                 [&c](Application& application) {
                     EXPECT_EQ(application.state->renderTargetManager.multisampling.sampleCount, 1u);
                     application.userConfig.antialiasing = c.antialiasing;
                     application.updateMultisampling();
                 }});
    }
}

TEST_F(ApplicationSetupTest, AMissingRequiredLibrary) {
    runCase({"missing library", SetupResult::DynamicLibrariesNotFound,
             "Failed to load dynamic libraries. Make sure the dependencies are next to the Plugin's DLL.\n",
             LavapipeDriver, [](Application&) {
                 DynamicLibraries::table().push_back({"libvidra-no-such-compiler.so", true});
             }});
}

TEST_F(ApplicationSetupTest, Metal) {
    runCase({"Metal", SetupResult::InvalidGraphicsAPI,
             "Metal is not supported on this platform. Please select a different Graphics API.\n", LavapipeDriver,
             [](Application& application) { application.userConfig.graphicsAPI = UserConfiguration::GraphicsAPI::Metal; }});
}

// Direct3D 12 makes an interface and a device here, but the renderer's
// shaders for it would be DXIL, which this platform's Direct3D 12 cannot run.
TEST_F(ApplicationSetupTest, Direct3D12OnLinuxCannotBeInitialised) {
    runCase({"Direct3D 12", SetupResult::GraphicsAPINotFound, "Unable to initialize graphics API.\n", LavapipeDriver,
             [](Application& application) { application.userConfig.graphicsAPI = UserConfiguration::GraphicsAPI::D3D12; }});
}

TEST_F(ApplicationSetupTest, NoInterfaceCanBeMade) {
    runCase({"no Vulkan driver", SetupResult::GraphicsAPINotFound, "Unable to initialize graphics API.\n",
             "/nonexistent/driver.json", nullptr});
}

TEST_F(ApplicationSetupTest, NoDeviceIsUsable) {
    runCase({"no device", SetupResult::GraphicsDeviceNotFound, "Unable to find compatible graphics device.\n",
             AbsentHardwareDriver, nullptr});
}

}  // namespace
