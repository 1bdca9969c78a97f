#pragma once
// The GPU fixture with a shown SDL window on the X server (Xvfb in CI), of
// the title, place and size a test names. Without a display the test is
// skipped.

#include <SDL.h>
#include <gtest/gtest.h>

#include "gpu_fixture.hpp"

namespace gpu_test {

struct WindowPlace {
    const char* title;
    int x;
    int y;
    int width;
    int height;
};

class WindowGpuTest : public GpuTest {
protected:
    explicit WindowGpuTest(WindowPlace place) : place(place) {}

    void SetUp() override {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            GTEST_SKIP() << "no display: " << SDL_GetError();
        }
        window = SDL_CreateWindow(place.title, place.x, place.y, place.width, place.height, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        GpuTest::SetUp();
    }
    void TearDown() override {
        if (device != nullptr) {
            waitForDevice();
            GpuTest::TearDown();
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // Everything the device was given has finished before the fixture lets it go.
    virtual void waitForDevice() { vkDeviceWaitIdle(vulkanDevice().vk); }

    // Resizes the window and waits until the chain sees the new size.
    void resizeWindow(Vidra::RenderSwapChain& swapChain, int width, int height) {
        SDL_SetWindowSize(window, width, height);
        SDL_PumpEvents();
        for (int i = 0; i < 100 && !swapChain.needsResize(); i++) {
            SDL_Delay(10);
            SDL_PumpEvents();
        }
        ASSERT_TRUE(swapChain.needsResize());
    }

    // Records the swap-chain image cleared to `color` through `framebuffer`,
    // then what `drawOver` adds, and the image made ready to present; the list
    // runs after `acquired` and signals `drawn` (either may be null) and is
    // waited for.
    template <typename DrawOver>
    void clearForPresent(Vidra::RenderTexture* texture, const Vidra::RenderFramebuffer* framebuffer,
                         Vidra::RenderColor color, Vidra::RenderCommandSemaphore* acquired,
                         Vidra::RenderCommandSemaphore* drawn, DrawOver drawOver) {
        list->begin();
        const Vidra::RenderTextureBarrier toWrite(texture, Vidra::RenderTextureLayout::COLOR_WRITE);
        list->barriers(Vidra::RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);
        list->setFramebuffer(framebuffer);
        list->clearColor(0, color, nullptr, 0);
        drawOver(*list);
        const Vidra::RenderTextureBarrier toPresent(texture, Vidra::RenderTextureLayout::PRESENT);
        list->barriers(Vidra::RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
        list->end();
        const Vidra::RenderCommandList* lists[] = {list.get()};
        Vidra::RenderCommandSemaphore* waits[] = {acquired};
        Vidra::RenderCommandSemaphore* signals[] = {drawn};
        queue->executeCommandLists(lists, 1, acquired != nullptr ? waits : nullptr, acquired != nullptr ? 1 : 0,
                                   drawn != nullptr ? signals : nullptr, drawn != nullptr ? 1 : 0, fence.get());
        queue->waitForCommandFence(fence.get());
    }
    void clearForPresent(Vidra::RenderTexture* texture, const Vidra::RenderFramebuffer* framebuffer,
                         Vidra::RenderColor color, Vidra::RenderCommandSemaphore* acquired,
                         Vidra::RenderCommandSemaphore* drawn) {
        clearForPresent(texture, framebuffer, color, acquired, drawn, [](Vidra::RenderCommandList&) {});
    }

    const WindowPlace place;
    SDL_Window* window = nullptr;
};

}  // namespace gpu_test
