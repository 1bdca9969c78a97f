// The inspector host over a real SDL window on the X server (Xvfb in CI) and
// the CPU Vulkan device with the validation layer on.

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../gpu/window_fixture.hpp"
#include "inspector/inspector.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace Vidra;

class InspectorTest : public gpu_test::WindowGpuTest {
protected:
    // Away from the corner where other window tests on the same display put
    // theirs, so that the capture sees this window only.
    InspectorTest() : WindowGpuTest({"Vidra inspector", 900, 740, Width, Height}) {}

    std::unique_ptr<RenderSwapChain> makeSwapChain() {
        RenderWindow renderWindow;
        renderWindow.sdlWindow = window;
        auto swapChain = queue->createSwapChain(renderWindow, 2, RenderFormat::B8G8R8A8_UNORM);
        EXPECT_TRUE(swapChain->resize());
        return swapChain;
    }

    // One GUI frame holding a single window at a fixed place.
    static void buildTestFrame(Inspector& inspector) {
        inspector.newFrame();
        ImGui::SetNextWindowPos(ImVec2(WindowX, WindowY));
        ImGui::SetNextWindowSize(ImVec2(200, 120));
        ImGui::Begin("Test");
        ImGui::End();
        inspector.endFrame();
    }

    static constexpr int Width = 320;
    static constexpr int Height = 240;
    static constexpr float WindowX = 40.0f;
    static constexpr float WindowY = 30.0f;
};

SDL_Event eventOfType(uint32_t type) {
    SDL_Event event = {};
    event.type = type;
    switch (type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: event.key.keysym.scancode = SDL_SCANCODE_A; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: event.button.button = SDL_BUTTON_LEFT; break;
    case SDL_MOUSEWHEEL: event.wheel.y = 1; break;
    case SDL_TEXTINPUT: event.text.text[0] = 'a'; break;
    case SDL_WINDOWEVENT: event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED; break;
    default: break;
    }
    return event;
}

// Mouse events follow the mouse capture alone, key events the keyboard
// capture alone; text input and window events are never taken.
TEST_F(InspectorTest, SdlEventsAreConsumedExactlyWhenTheGuiCapturesTheirDevice) {
    Inspector inspector(nullptr, nullptr, 2, window);
    ASSERT_TRUE(inspector.hasPlatformBackend());
    EXPECT_FALSE(inspector.hasRendererBackend());
    buildTestFrame(inspector);

    enum Device { Mouse, Keyboard, Neither };
    const struct {
        uint32_t type;
        Device device;
    } table[] = {
        {0x400, Mouse}, {0x401, Mouse},    {0x402, Mouse},   {0x403, Mouse},
        {0x300, Keyboard}, {0x301, Keyboard}, {SDL_TEXTINPUT, Neither}, {SDL_WINDOWEVENT, Neither},
    };
    for (const bool mouseCaptured : {false, true}) {
        for (const bool keyboardCaptured : {false, true}) {
            for (const auto& row : table) {
                ImGuiIO& io = ImGui::GetIO();
                io.WantCaptureMouse = mouseCaptured;
                io.WantCaptureKeyboard = keyboardCaptured;
                const SDL_Event event = eventOfType(row.type);
                const bool expected = row.device == Mouse      ? mouseCaptured
                                      : row.device == Keyboard ? keyboardCaptured
                                                               : false;
                EXPECT_EQ(inspector.handleSdlEvent(&event), expected)
                    << std::hex << row.type << " mouse " << mouseCaptured << " keyboard " << keyboardCaptured;
            }
        }
    }
    // Without a window there is no backend to take anything.
    Inspector windowless(nullptr, nullptr, 2, nullptr);
    ImGui::GetIO().WantCaptureKeyboard = true;
    const SDL_Event key = eventOfType(SDL_KEYDOWN);
    EXPECT_FALSE(windowless.handleSdlEvent(&key));
    EXPECT_FALSE(windowless.handleWindowMessage(0x100, 0, 0));
}

// The settings file name is the path's UTF-8 bytes, the GUI reads it from the
// process-wide copy, and the layout is written there when the inspector goes.
TEST_F(InspectorTest, NonAsciiIniPathIsStoredAsUtf8) {
    test_support::ScratchDir scratch;
    const std::filesystem::path folder = scratch.path() / std::filesystem::path(u8"Einstellungen \u00fc \u8a2d\u5b9a");
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "gui.ini";
    const std::string expected = scratch.path().string() + "/Einstellungen \xC3\xBC \xE8\xA8\xAD\xE5\xAE\x9A/gui.ini";
    {
        Inspector inspector(nullptr, nullptr, 2, window);
        inspector.setIniPath(file);
        EXPECT_EQ(Inspector::iniFileName(), expected);
        ASSERT_NE(ImGui::GetIO().IniFilename, nullptr);
        EXPECT_EQ(ImGui::GetIO().IniFilename, Inspector::iniFileName().c_str());
        EXPECT_EQ(inspector.iniPath, file);
        buildTestFrame(inspector);
    }
    EXPECT_EQ(Inspector::iniFileName(), expected);
    std::ifstream stream(file);
    ASSERT_TRUE(stream.good()) << expected;
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[Window][Test]"), std::string::npos) << text;
}

TEST(InspectorVulkanCheck, NonZeroResultIsPrintedInHexAndCarriesOn) {
    testing::internal::CaptureStderr();
    Inspector::checkVulkanResult(0);
    Inspector::checkVulkanResult(-4);
    Inspector::checkVulkanResult(-1000001004);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ImGui Vulkan Backend failed with error code 0xFFFFFFFC.\n"
              "ImGui Vulkan Backend failed with error code 0xC4653214.\n");
}

PFN_vkGetInstanceProcAddr realGetInstanceProcAddr = nullptr;
PFN_vkCreateDescriptorPool realCreateDescriptorPool = nullptr;
VkResult VKAPI_PTR refusePipelines(VkDevice, VkPipelineCache, uint32_t, const VkGraphicsPipelineCreateInfo*,
                                   const VkAllocationCallbacks*, VkPipeline* pipelines) {
    pipelines[0] = VK_NULL_HANDLE;
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}
PFN_vkVoidFunction VKAPI_PTR lookUpRefusingPipelines(VkInstance instance, const char* name) {
    if (std::string(name) == "vkCreateGraphicsPipelines") {
        return reinterpret_cast<PFN_vkVoidFunction>(&refusePipelines);
    }
    return realGetInstanceProcAddr(instance, name);
}
VkResult VKAPI_PTR refusePool(VkDevice, const VkDescriptorPoolCreateInfo*, const VkAllocationCallbacks*,
                              VkDescriptorPool*) {
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

// A set-up that cannot finish leaves no renderer backend: frames are still
// built and drawing records nothing, where the backend would have asserted or
// drawn with a null pipeline.
TEST_F(InspectorTest, FailedRendererSetUpLeavesNoBackendAndDrawsNothing) {
    auto swapChain = makeSwapChain();
    struct Case {
        const char* name;
        const char* printed;
    };
    for (const Case& c : {Case{"pool", "vkCreateDescriptorPool failed with error code 0xFFFFFFFE."},
                          Case{"pipeline", "ImGui Vulkan Backend failed with error code 0xFFFFFFFF."}}) {
        SCOPED_TRACE(c.name);
        realGetInstanceProcAddr = vkGetInstanceProcAddr;
        realCreateDescriptorPool = vkCreateDescriptorPool;
        if (std::string(c.name) == "pool") {
            vkCreateDescriptorPool = &refusePool;
        } else {
            vkGetInstanceProcAddr = &lookUpRefusingPipelines;
        }
        testing::internal::CaptureStderr();
        auto inspector = std::make_unique<Inspector>(device.get(), swapChain.get(), 1, window);
        const std::string errors = testing::internal::GetCapturedStderr();
        vkGetInstanceProcAddr = realGetInstanceProcAddr;
        vkCreateDescriptorPool = realCreateDescriptorPool;
        EXPECT_NE(errors.find(c.printed), std::string::npos) << errors;
        EXPECT_FALSE(inspector->hasRendererBackend());
        EXPECT_EQ(inspector->vulkanObjects, nullptr);
        buildTestFrame(*inspector);
        list->begin();
        inspector->draw(list.get());
        list->end();
        inspector.reset();
    }
    EXPECT_EQ(gpu_test::takeValidationLog(), "");
}

// Reads the window back from the X server with ImageMagick: 8-bit RGB rows.
std::vector<uint8_t> captureWindow(SDL_Window* window, int Width, int Height, const std::filesystem::path& png) {
    SDL_RaiseWindow(window);
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    const std::filesystem::path raw = std::filesystem::path(png).replace_extension(".rgb");
    const std::string geometry = std::to_string(Width) + "x" + std::to_string(Height) + "+" + std::to_string(x) + "+" +
                                 std::to_string(y);
    const std::string command = "import -window root -crop " + geometry + " '" + png.string() + "' && convert '" +
                                png.string() + "' -depth 8 'rgb:" + raw.string() + "'";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    std::ifstream stream(raw, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// A GUI frame drawn over a cleared swap-chain image and presented: the title
// bar of the focused test window shows the dark style's active title colour,
// the rest of the window the clear colour.
TEST_F(InspectorTest, DrawsTheLastFrameIntoTheSwapChain) {
    auto swapChain = makeSwapChain();
    ASSERT_FALSE(swapChain->isEmpty());
    Inspector inspector(device.get(), swapChain.get(), 1, window);
    ASSERT_TRUE(inspector.hasRendererBackend());
    ASSERT_NE(inspector.vulkanObjects, nullptr);
    EXPECT_EQ(gpu_test::takeValidationLog(), "");

    std::vector<std::unique_ptr<RenderFramebuffer>> framebuffers;
    for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
        const RenderTexture* attachments[] = {swapChain->getTexture(i)};
        framebuffers.push_back(device->createFramebuffer({attachments, 1, nullptr, false}));
    }
    auto acquired = device->createCommandSemaphore();
    auto drawn = device->createCommandSemaphore();
    const auto present = [&] {
        uint32_t index = 0;
        ASSERT_TRUE(swapChain->acquireTexture(acquired.get(), &index));
        clearForPresent(swapChain->getTexture(index), framebuffers[index].get(), {0.0f, 0.5f, 1.0f, 1.0f},
                        acquired.get(), drawn.get(), [&](RenderCommandList& commands) { inspector.draw(&commands); });
        RenderCommandSemaphore* signals[] = {drawn.get()};
        ASSERT_TRUE(swapChain->present(index, signals, 1));
        vkDeviceWaitIdle(vulkanDevice().vk);
    };
    // Before any finished frame there is nothing to draw.
    present();
    buildTestFrame(inspector);
    // A list with no target bound gets no GUI draws outside a pass.
    list->begin();
    inspector.draw(list.get());
    list->end();
    EXPECT_EQ(gpu_test::takeValidationLog(), "");
    // Both images carry the frame, whichever the capture sees.
    present();
    present();
    EXPECT_EQ(gpu_test::takeValidationLog(), "");

    const std::filesystem::path png = std::filesystem::current_path() / "inspector_frame.png";
    std::vector<uint8_t> pixels;
    const auto at = [&](int x, int y) {
        const size_t offset = (size_t(y) * Width + size_t(x)) * 3;
        return std::vector<int>{pixels[offset], pixels[offset + 1], pixels[offset + 2]};
    };
    const ImVec4 active = ImGui::GetStyle().Colors[ImGuiCol_TitleBgActive];
    const std::vector<int> title = {int(active.x * 255.0f + 0.5f), int(active.y * 255.0f + 0.5f),
                                    int(active.z * 255.0f + 0.5f)};
    const auto near = [](const std::vector<int>& a, const std::vector<int>& b) {
        for (size_t i = 0; i < 3; i++) {
            if (std::abs(a[i] - b[i]) > 1) return false;
        }
        return true;
    };
    // The X server shows a put image when it gets to it: ask again for a while.
    for (int attempt = 0; attempt < 40; attempt++) {
        pixels = captureWindow(window, Width, Height, png);
        ASSERT_EQ(pixels.size(), size_t(Width) * Height * 3) << "ImageMagick could not capture the window";
        if (near(at(200, int(WindowY) + 9), title)) break;
        SDL_Delay(50);
        present();
    }
    const std::vector<int> clear = {0, 128, 255};
    EXPECT_TRUE(near(at(200, int(WindowY) + 9), title))
        << at(200, int(WindowY) + 9)[0] << "," << at(200, int(WindowY) + 9)[1] << "," << at(200, int(WindowY) + 9)[2];
    EXPECT_TRUE(near(at(300, 220), clear)) << at(300, 220)[0] << "," << at(300, 220)[1] << "," << at(300, 220)[2];
    EXPECT_TRUE(near(at(10, 10), clear));
    // The window body is neither colour: the picture is not one colour.
    EXPECT_FALSE(near(at(140, 100), clear));
    EXPECT_FALSE(near(at(140, 100), title));
    EXPECT_EQ(gpu_test::takeValidationLog(), "");
}

}  // namespace
