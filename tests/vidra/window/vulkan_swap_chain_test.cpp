// Swap chains over a real SDL window on the X server (Xvfb in CI), presented
// through the CPU Vulkan device with the validation layer on.

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "../gpu/window_fixture.hpp"

namespace {

using namespace Vidra;

class SwapChainTest : public gpu_test::WindowGpuTest {
protected:
    SwapChainTest() : WindowGpuTest({"Vidra swap chain", 0, 0, 320, 240}) {}

    // Clears the acquired image and presents it; false when either step fails.
    bool drawAndPresent(RenderSwapChain& swapChain) {
        uint32_t index = 0;
        auto acquired = device->createCommandSemaphore();
        auto drawn = device->createCommandSemaphore();
        if (!swapChain.acquireTexture(acquired.get(), &index)) {
            return false;
        }
        RenderTexture* texture = swapChain.getTexture(index);
        const RenderTexture* attachments[] = {texture};
        auto framebuffer = device->createFramebuffer({attachments, 1, nullptr, false});
        clearForPresent(texture, framebuffer.get(), {0.0f, 0.5f, 1.0f, 1.0f}, acquired.get(), drawn.get());
        RenderCommandSemaphore* signals[] = {drawn.get()};
        const bool presented = swapChain.present(index, signals, 1);
        vkDeviceWaitIdle(vulkanDevice().vk);
        return presented;
    }
};

PFN_vkCreateSwapchainKHR realCreateSwapchain = nullptr;
VkResult VKAPI_PTR refuseSwapchain(VkDevice, const VkSwapchainCreateInfoKHR*, const VkAllocationCallbacks*,
                                   VkSwapchainKHR*) {
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

TEST_F(SwapChainTest, ResizesAcquiresDrawsAndPresents) {
    RenderWindow renderWindow;
    renderWindow.sdlWindow = window;
    auto swapChain = queue->createSwapChain(renderWindow, 2, RenderFormat::B8G8R8A8_UNORM);
    EXPECT_TRUE(swapChain->needsResize());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_TRUE(swapChain->isVsyncEnabled());
    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_FALSE(swapChain->isEmpty());
    EXPECT_EQ(swapChain->getWidth(), 320u);
    EXPECT_EQ(swapChain->getHeight(), 240u);
    ASSERT_GE(swapChain->getTextureCount(), 2u);
    EXPECT_NE(swapChain->getWindow().display, nullptr);

    std::vector<std::unique_ptr<RenderFramebuffer>> framebuffers;
    for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
        const RenderTexture* attachments[] = {swapChain->getTexture(i)};
        framebuffers.push_back(device->createFramebuffer({attachments, 1, nullptr, false}));
        EXPECT_EQ(framebuffers.back()->getWidth(), 320u);
    }
    auto acquired = device->createCommandSemaphore();
    auto drawn = device->createCommandSemaphore();
    for (int frame = 0; frame < 4; frame++) {
        uint32_t index = 0;
        ASSERT_TRUE(swapChain->acquireTexture(acquired.get(), &index));
        ASSERT_LT(index, swapChain->getTextureCount());
        clearForPresent(swapChain->getTexture(index), framebuffers[index].get(), {0.2f * float(frame), 0.5f, 0.0f, 1.0f},
                        acquired.get(), drawn.get());
        RenderCommandSemaphore* signals[] = {drawn.get()};
        swapChain->wait();
        EXPECT_TRUE(swapChain->present(index, signals, 1));
    }

    // A change of the vertical-sync request takes effect at the next resize.
    const bool immediate = static_cast<VulkanSwapChain*>(swapChain.get())->immediateModeAvailable;
    swapChain->setVsyncEnabled(false);
    EXPECT_EQ(swapChain->needsResize(), immediate);
    EXPECT_TRUE(swapChain->isVsyncEnabled());
    vkDeviceWaitIdle(vulkanDevice().vk);
    framebuffers.clear();
    ASSERT_TRUE(swapChain->resize());
    EXPECT_EQ(swapChain->isVsyncEnabled(), !immediate);

    // The window grows: the chain follows at its next resize.
    SDL_SetWindowSize(window, 400, 300);
    SDL_PumpEvents();
    for (int i = 0; i < 100 && !swapChain->needsResize(); i++) {
        SDL_Delay(10);
        SDL_PumpEvents();
    }
    ASSERT_TRUE(swapChain->needsResize());
    ASSERT_TRUE(swapChain->resize());
    EXPECT_EQ(swapChain->getWidth(), 400u);
    EXPECT_EQ(swapChain->getTexture(0)->createTextureView({RenderFormat::B8G8R8A8_UNORM,
                                                           RenderTextureViewDimension::TEXTURE_2D, 1, 0, {}})
                  .get() != nullptr,
              true);
}

// A refused rebuild after a size change leaves no chain: the retired one is
// not kept as if it were usable, and the caller keeps being asked to resize
// until a rebuild succeeds.
TEST_F(SwapChainTest, RefusedRebuildLeavesNoChainUntilALaterResizeSucceeds) {
    RenderWindow renderWindow;
    renderWindow.sdlWindow = window;
    auto swapChain = queue->createSwapChain(renderWindow, 2, RenderFormat::B8G8R8A8_UNORM);
    auto& chain = *static_cast<VulkanSwapChain*>(swapChain.get());
    ASSERT_TRUE(swapChain->resize());
    ASSERT_TRUE(drawAndPresent(*swapChain));

    resizeWindow(*swapChain, 360, 280);
    realCreateSwapchain = vkCreateSwapchainKHR;
    vkCreateSwapchainKHR = &refuseSwapchain;
    testing::internal::CaptureStderr();
    const bool rebuilt = swapChain->resize();
    const std::string errors = testing::internal::GetCapturedStderr();
    vkCreateSwapchainKHR = realCreateSwapchain;
    EXPECT_FALSE(rebuilt);
    EXPECT_NE(errors.find("vkCreateSwapchainKHR failed with error code 0xFFFFFFFE."), std::string::npos) << errors;
    EXPECT_EQ(chain.vk, VK_NULL_HANDLE);
    EXPECT_TRUE(swapChain->needsResize());
    EXPECT_TRUE(swapChain->isEmpty());
    // Nothing can be acquired from a chain that is not there, and the textures
    // no longer name images of the destroyed one.
    auto semaphore = device->createCommandSemaphore();
    uint32_t index = 0;
    EXPECT_FALSE(swapChain->acquireTexture(semaphore.get(), &index));
    for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
        EXPECT_EQ(static_cast<VulkanTexture*>(swapChain->getTexture(i))->vk, VK_NULL_HANDLE) << i;
    }
    // Asking again without a size change still asks for a resize.
    EXPECT_TRUE(swapChain->needsResize());

    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_FALSE(swapChain->isEmpty());
    EXPECT_EQ(swapChain->getWidth(), 360u);
    EXPECT_EQ(swapChain->getHeight(), 280u);
    EXPECT_TRUE(drawAndPresent(*swapChain));
}

}  // namespace
