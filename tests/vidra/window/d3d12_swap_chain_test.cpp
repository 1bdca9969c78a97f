// The Direct3D 12 swap chain over a real SDL window on the X server (Xvfb in
// CI), through vkd3d's Vulkan interop with the validation layer on: what is
// presented is read back from the window itself.

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "../gpu/window_fixture.hpp"
#include "render/d3d12/d3d12_backend.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace Vidra;

class D3D12SwapChainTest : public gpu_test::WindowGpuTest {
protected:
    D3D12SwapChainTest() : WindowGpuTest({"Vidra D3D12 swap chain", 0, 0, 320, 240}) {}
    std::unique_ptr<RenderInterface> createInterface() override { return CreateD3D12Interface(); }
    void SetUp() override {
        WindowGpuTest::SetUp();
        if (window != nullptr) SDL_PumpEvents();
    }
    // The device is not a Vulkan one; each present has been waited for.
    void waitForDevice() override {}

    // Clears the current back buffer and presents it.
    bool clearAndPresent(RenderSwapChain& swapChain, RenderColor color, uint32_t* presentedIndex = nullptr) {
        uint32_t index = 0;
        if (!swapChain.acquireTexture(nullptr, &index)) return false;
        if (presentedIndex != nullptr) *presentedIndex = index;
        RenderTexture* texture = swapChain.getTexture(index);
        const RenderTexture* attachments[] = {texture};
        auto framebuffer = device->createFramebuffer({attachments, 1, nullptr, false});
        clearForPresent(texture, framebuffer.get(), color, nullptr, nullptr);
        swapChain.wait();
        return swapChain.present(index, nullptr, 0);
    }

    // The window's pixel as 0xRRGGBB, read from the X server.
    uint32_t windowPixel(RenderSwapChain& swapChain, int x, int y) {
        const RenderWindow native = swapChain.getWindow();
        auto* display = static_cast<Display*>(native.display);
        XSync(display, False);
        XImage* image = XGetImage(display, native.window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return 0xFFFFFFFF;
        const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    // Presents `color` until the window shows it at (x, y). Other tests' windows
    // on the same server may lie over ours for a moment: ours is raised and the
    // frame presented again, a bounded number of times.
    bool presentUntilShown(RenderSwapChain& swapChain, RenderColor color, uint32_t pixel, int x, int y) {
        const RenderWindow native = swapChain.getWindow();
        for (int attempt = 0; attempt < 50; attempt++) {
            XRaiseWindow(static_cast<Display*>(native.display), native.window);
            if (!clearAndPresent(swapChain, color)) return false;
            if (windowPixel(swapChain, x, y) == pixel) return true;
            SDL_Delay(20);
        }
        ADD_FAILURE() << "the window never showed 0x" << std::hex << pixel << " at " << std::dec << x << "," << y
                      << "; it shows 0x" << std::hex << windowPixel(swapChain, x, y);
        return false;
    }

};

TEST_F(D3D12SwapChainTest, PresentsToTheWindowCyclesBuffersAndResizes) {
    RenderWindow renderWindow;
    renderWindow.sdlWindow = window;
    auto swapChain = queue->createSwapChain(renderWindow, 2, RenderFormat::B8G8R8A8_UNORM);
    ASSERT_NE(swapChain, nullptr);
    ASSERT_FALSE(swapChain->isEmpty());
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_TRUE(swapChain->isVsyncEnabled());
    EXPECT_EQ(swapChain->getWidth(), 320u);
    EXPECT_EQ(swapChain->getHeight(), 240u);
    EXPECT_EQ(swapChain->getRefreshRate(), 0u);
    ASSERT_EQ(swapChain->getTextureCount(), 2u);
    const auto& chain = static_cast<const D3D12SwapChain&>(*swapChain);
    ASSERT_NE(chain.d3d, nullptr);
    EXPECT_EQ(chain.d3d->maximumLatency, 1u);
    ASSERT_NE(chain.waitableObject, nullptr);
    for (uint32_t i = 0; i < 2; i++) {
        const auto& texture = static_cast<const D3D12Texture&>(*swapChain->getTexture(i));
        EXPECT_NE(texture.resource, nullptr);
        EXPECT_EQ(texture.textureLayout, RenderTextureLayout::PRESENT);
        EXPECT_EQ(texture.targetHeapCount, 1u);
    }

    // Each present moves on to the next buffer, as DXGI's flip model does.
    for (uint32_t frame = 0; frame < 4; frame++) {
        uint32_t index = 99;
        ASSERT_TRUE(clearAndPresent(*swapChain, {0.0f, 0.0f, 0.0f, 1.0f}, &index));
        EXPECT_EQ(index, frame % 2);
        EXPECT_TRUE(chain.waitableObject->poll());
    }
    // The window shows what was cleared, corner to corner.
    const struct {
        RenderColor color;
        uint32_t pixel;
        int x, y;
    } frames[] = {{{1.0f, 0.0f, 0.0f, 1.0f}, 0xFF0000, 10, 10},
                  {{0.0f, 1.0f, 0.0f, 1.0f}, 0x00FF00, 319, 239},
                  {{0.0f, 0.0f, 1.0f, 1.0f}, 0x0000FF, 0, 239},
                  {{1.0f, 1.0f, 0.0f, 1.0f}, 0xFFFF00, 319, 0}};
    for (const auto& frame : frames) {
        EXPECT_TRUE(presentUntilShown(*swapChain, frame.color, frame.pixel, frame.x, frame.y));
    }

    swapChain->setVsyncEnabled(false);
    EXPECT_FALSE(swapChain->isVsyncEnabled());
    EXPECT_TRUE(presentUntilShown(*swapChain, {1.0f, 0.0f, 1.0f, 1.0f}, 0xFF00FF, 100, 100));
    EXPECT_EQ(chain.d3d->presentedSyncInterval, 0u);
    EXPECT_EQ(chain.d3d->presentMode, chain.d3d->immediateMode);

    // The textures stay the same objects with new buffers of the new size.
    RenderTexture* first = swapChain->getTexture(0);
    resizeWindow(*swapChain, 400, 300);
    // Before the resize the old buffers still present, into the window's corner.
    EXPECT_TRUE(presentUntilShown(*swapChain, {1.0f, 1.0f, 1.0f, 1.0f}, 0xFFFFFF, 10, 10));
    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_EQ(swapChain->getWidth(), 400u);
    EXPECT_EQ(swapChain->getHeight(), 300u);
    EXPECT_EQ(swapChain->getTexture(0), first);
    EXPECT_EQ(static_cast<const D3D12Texture&>(*first).desc.width, 400u);
    EXPECT_EQ(static_cast<const D3D12Texture&>(*first).textureLayout, RenderTextureLayout::PRESENT);
    EXPECT_TRUE(presentUntilShown(*swapChain, {0.0f, 1.0f, 1.0f, 1.0f}, 0x00FFFF, 399, 299));
}

TEST_F(D3D12SwapChainTest, AWindowWithoutX11IsReportedAndLeavesAnEmptyChain) {
    testing::internal::CaptureStderr();
    auto swapChain = queue->createSwapChain(RenderWindow{}, 2, RenderFormat::B8G8R8A8_UNORM);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CreateSwapChainForHwnd failed with error code 0x887A0001.\n");
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_TRUE(swapChain->needsResize());
    EXPECT_FALSE(swapChain->present(0, nullptr, 0));
    EXPECT_FALSE(swapChain->resize());
    swapChain->wait();
}

}  // namespace
