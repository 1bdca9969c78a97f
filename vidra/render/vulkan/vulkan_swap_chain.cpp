// Swap chains over an SDL window on X11.
#define VK_USE_PLATFORM_XLIB_KHR

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/vulkan/vulkan_backend.hpp"
#include "render/vulkan/vulkan_struct.hpp"

namespace Vidra {

namespace {

// 100 milliseconds, the longest that wait() can hold up its caller for one present.
constexpr uint64_t PresentWaitTimeoutNs = 100000000;

}  // namespace

// Settles what stays fixed for the window: the surface, alpha mode, image count and surface
// format. No chain is made here; needsResize() reports true while there is none, and the first
// successful resize() builds it. A failed step returns early with the object still usable as an
// empty chain.
VulkanSwapChain::VulkanSwapChain(VulkanCommandQueue* commandQueue, RenderWindow renderWindow, uint32_t textureCount,
                                 RenderFormat format)
    : commandQueue(commandQueue), window(renderWindow), format(format) {
    VulkanDevice* device = commandQueue->device;
    const VkInstance instance = device->parentInterface->instanceHandle;

    // The X11 connection and window come from the SDL window when not given.
    if ((window.display == nullptr || window.window == 0) && window.sdlWindow != nullptr) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window.sdlWindow, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
            window.display = info.info.x11.display;
            window.window = info.info.x11.window;
        }
    }
    VkXlibSurfaceCreateInfoKHR surfaceInfo = vulkanStruct<VkXlibSurfaceCreateInfoKHR>(VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR);
    surfaceInfo.dpy = static_cast<Display*>(window.display);
    surfaceInfo.window = ::Window(window.window);
    // A missing display or window is turned into an error code, so it takes the same failure path
    // as a refused surface and Vulkan is never called with null handles.
    VkResult res = surfaceInfo.dpy != nullptr && surfaceInfo.window != 0
                       ? vkCreateXlibSurfaceKHR(instance, &surfaceInfo, nullptr, &surface)
                       : VK_ERROR_INITIALIZATION_FAILED;
    if (res != VK_SUCCESS) {
        surface = VK_NULL_HANDLE;
        vulkanReportFailure("vkCreateXlibSurfaceKHR", res);
        return;
    }

    // Presenting depends on the pairing of queue family and surface, so it can be checked only
    // once the surface exists. On failure the surface is kept for the destructor to release.
    VkBool32 supported = VK_FALSE;
    res = vkGetPhysicalDeviceSurfaceSupportKHR(device->physicalDevice, commandQueue->family, surface, &supported);
    if (res != VK_SUCCESS) {
        vulkanReportFailure("vkGetPhysicalDeviceSurfaceSupportKHR", res);
        return;
    }
    if (!supported) {
        fprintf(stderr, "Command queue does not support present.\n");
        return;
    }

    VkSurfaceCapabilitiesKHR surfaceCapabilities = {};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface, &surfaceCapabilities);
    // Opaque is preferred, so the window's alpha is ignored when blending with the desktop.
    // Inherit leaves that choice to the window system.
    if (surfaceCapabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) {
        compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    } else if (surfaceCapabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR) {
        compositeAlpha = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    } else {
        fprintf(stderr, "No known supported alpha compositing mode\n");
        return;
    }
    const uint32_t minimum = surfaceCapabilities.minImageCount;
    // std::clamp requires its lower bound not to exceed the upper one, which std::max ensures.
    // With limits of 2 and 8, a request for 1 becomes 2 and a request for 3 stays 3.
    const uint32_t maximum = std::max(minimum, surfaceCapabilities.maxImageCount);
    this->textureCount = std::clamp(textureCount, minimum, maximum);

    uint32_t formatCount = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &formatCount, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(formatCount);
    vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &formatCount, formats.data());
    // The second call may return fewer entries than the first one counted, so the vector is cut to
    // what was written.
    formats.resize(formatCount);
    uint32_t modeCount = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &modeCount, nullptr);
    std::vector<VkPresentModeKHR> modes(modeCount);
    vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &modeCount, modes.data());
    modes.resize(modeCount);
    // Only immediate mode needs looking up, because Vulkan guarantees FIFO on any surface that can
    // be presented to.
    immediateModeAvailable = std::find(modes.begin(), modes.end(), VK_PRESENT_MODE_IMMEDIATE_KHR) != modes.end();

    const VkFormat wanted = renderFormatToVk(format);
    bool found = false;
    for (const VkSurfaceFormatKHR& candidate : formats) {
        if (candidate.format != wanted) {
            continue;
        }
        // The first entry with the wanted format is taken, and is replaced only if it is not sRGB
        // nonlinear and a later one is. If the same format is listed with Display P3 and then sRGB
        // nonlinear, the second wins.
        if (!found || (surfaceFormat.colorSpace != VK_COLOR_SPACE_SRGB_NONLINEAR_KHR &&
                       candidate.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)) {
            surfaceFormat = candidate;
        }
        found = true;
    }
    if (!found) {
        // An undefined format is what resize() tests to refuse building a chain.
        surfaceFormat = {};
        fprintf(stderr, "No compatible surface formats were found.\n");
        return;
    }
    // Reached only when the whole setup succeeded, so the queue's set does not list chains that
    // ended early.
    commandQueue->ownSwapChains.insert(this);
}

// The order matters: views refer to the chain's images, and the chain must be gone before its
// surface. The texture objects are destroyed after this body, with null views and no ownership, so
// they release nothing twice.
VulkanSwapChain::~VulkanSwapChain() {
    VulkanDevice* device = commandQueue->device;
    releaseImageViews();
    if (vk != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(device->vk, vk, nullptr);
    }
    if (surface != VK_NULL_HANDLE) {
        vkDestroySurfaceKHR(device->parentInterface->instanceHandle, surface, nullptr);
    }
    commandQueue->ownSwapChains.erase(this);
}

// Nulling each view lets this run again from a later resize or the destructor without destroying a
// view twice.
void VulkanSwapChain::releaseImageViews() {
    for (auto& texture : textures) {
        if (texture->imageView != VK_NULL_HANDLE) {
            vkDestroyImageView(commandQueue->device->vk, texture->imageView, nullptr);
            texture->imageView = VK_NULL_HANDLE;
        }
    }
}

// The textures stay (callers may still hold them) but name no image of a
// destroyed chain.
void VulkanSwapChain::dropChain() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(commandQueue->device->vk, vk, nullptr);
        vk = VK_NULL_HANDLE;
    }
    for (auto& texture : textures) {
        texture->vk = VK_NULL_HANDLE;
    }
}

// Reports 0 by 0 for a minimized window or when there is no SDL window, which resize() treats as
// nothing to draw to. Sizes are in pixels, which on scaled displays can differ from window units.
void VulkanSwapChain::windowClientSize(uint32_t* clientWidth, uint32_t* clientHeight) const {
    int w = 0;
    int h = 0;
    if (window.sdlWindow != nullptr && (SDL_GetWindowFlags(window.sdlWindow) & SDL_WINDOW_MINIMIZED) == 0) {
        SDL_GetWindowSizeInPixels(window.sdlWindow, &w, &h);
    }
    *clientWidth = uint32_t(std::max(w, 0));
    *clientHeight = uint32_t(std::max(h, 0));
}

// Queues the image at textureIndex, which must have come from acquireTexture, to be shown once the
// semaphores are signalled. False means there is no chain or the present failed, for instance
// because the surface is out of date.
bool VulkanSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores,
                              uint32_t waitSemaphoreCount) {
    if (vk == VK_NULL_HANDLE) {
        return false;
    }
    thread_local std::vector<VkSemaphore> waits;
    waits.clear();
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        waits.push_back(static_cast<VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
    }
    VkPresentInfoKHR presentInfo = vulkanStruct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    presentInfo.waitSemaphoreCount = uint32_t(waits.size());
    presentInfo.pWaitSemaphores = waits.empty() ? nullptr : waits.data();
    presentInfo.swapchainCount = 1;
    presentInfo.pSwapchains = &vk;
    presentInfo.pImageIndices = &textureIndex;
    VkPresentIdKHR presentIdInfo = vulkanStruct<VkPresentIdKHR>(VK_STRUCTURE_TYPE_PRESENT_ID_KHR);
    // The id must grow with each present on a chain, and wait() later uses it to name an earlier
    // frame. It lives in a member and advances even if the present then fails.
    if (commandQueue->device->capabilities.presentWait) {
        presentId++;
        presentIdInfo.swapchainCount = 1;
        presentIdInfo.pPresentIds = &presentId;
        presentInfo.pNext = &presentIdInfo;
    }
    VkResult res;
    {
        // Vulkan requires access to a queue to be serialized, and this queue is shared, so the
        // present takes the queue's submit mutex. The scope releases it as soon as the call
        // returns.
        std::lock_guard lock(*commandQueue->sharedQueue->submitMutex);
        res = vkQueuePresentKHR(commandQueue->sharedQueue->vk, &presentInfo);
    }
    // A suboptimal present still reached the screen, so it counts as success.
    return res == VK_SUCCESS || res == VK_SUBOPTIMAL_KHR;
}

// Blocks until the present before the latest one is shown, which keeps the CPU from running far
// ahead of the display. After present 5 it waits for 4. With fewer than two presents there is no
// earlier one to wait for. The result is ignored, so a timeout just lets the caller go on.
void VulkanSwapChain::wait() {
    if (commandQueue->device->capabilities.presentWait && presentId >= 2 && vk != VK_NULL_HANDLE) {
        vkWaitForPresentKHR(commandQueue->device->vk, vk, presentId - 1, PresentWaitTimeoutNs);
    }
}

// Builds or rebuilds the chain for the current window size and requested present mode. Nothing
// here waits for the GPU, so work using the old images must have finished before the call. On
// false, callers should use isEmpty() to learn whether there is anything to draw to.
bool VulkanSwapChain::resize() {
    // The members are overwritten even when the size is zero. A minimized window thus makes
    // isEmpty() true while the old chain stays alive, and restoring it makes needsResize() see a
    // different size.
    windowClientSize(&width, &height);
    if (width == 0 || height == 0) {
        return false;
    }
    // Construction ended early: no surface or format to build a chain from.
    if (surface == VK_NULL_HANDLE || surfaceFormat.format == VK_FORMAT_UNDEFINED) {
        return false;
    }
    VulkanDevice* device = commandQueue->device;
    // The views must go before the chain that owns their images is destroyed.
    releaseImageViews();

    chainCreateInfo = vulkanStruct<std::remove_reference_t<decltype(chainCreateInfo)>>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    chainCreateInfo.surface = surface;
    chainCreateInfo.minImageCount = textureCount;
    chainCreateInfo.imageFormat = surfaceFormat.format;
    chainCreateInfo.imageColorSpace = surfaceFormat.colorSpace;
    chainCreateInfo.imageExtent = {width, height};
    chainCreateInfo.imageArrayLayers = 1;
    chainCreateInfo.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    chainCreateInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    chainCreateInfo.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    chainCreateInfo.compositeAlpha = compositeAlpha;
    chainCreateInfo.presentMode = requestedPresentMode;
    chainCreateInfo.clipped = VK_TRUE;
    // Passing the old chain lets the driver reuse its resources while the surface moves to the new
    // one. On the first call it is null, meaning nothing is replaced.
    chainCreateInfo.oldSwapchain = vk;
    VkSwapchainKHR newChain = VK_NULL_HANDLE;
    VkResult res = vkCreateSwapchainKHR(device->vk, &chainCreateInfo, nullptr, &newChain);
    if (res != VK_SUCCESS) {
        // The old chain was handed over as the one to replace, which retires
        // it even when the new one is refused, and its views are gone: it can
        // no longer be presented, so there is no chain until a resize succeeds.
        dropChain();
        vulkanReportFailure("vkCreateSwapchainKHR", res);
        return false;
    }
    // Recorded only after creation succeeds, so needsResize() keeps comparing against the mode
    // actually in use.
    currentPresentMode = requestedPresentMode;
    // The old chain is destroyed only now, because it had to be valid while serving as
    // oldSwapchain.
    dropChain();
    vk = newChain;

    uint32_t imageCount = 0;
    vkGetSwapchainImagesKHR(device->vk, vk, &imageCount, nullptr);
    if (imageCount < textureCount) {
        dropChain();
        fprintf(stderr, "Image count differs from the texture count.\n");
        return false;
    }
    // The driver may create more images than the minimum asked for: a request for 2 can give 3,
    // and later resizes then ask for 3. Since smaller counts are rejected above, the count does
    // not shrink from one resize to the next.
    textureCount = imageCount;
    std::vector<VkImage> images(imageCount);
    res = vkGetSwapchainImagesKHR(device->vk, vk, &imageCount, images.data());
    if (res != VK_SUCCESS) {
        dropChain();
        vulkanReportFailure("vkGetSwapchainImagesKHR", res);
        return false;
    }

    textures.resize(textureCount);
    for (uint32_t i = 0; i < textureCount; i++) {
        // Existing texture objects are refilled in place, so pointers handed out by getTexture()
        // stay valid across a resize even though the image and view behind them change.
        if (!textures[i]) {
            textures[i] = std::make_unique<VulkanTexture>();
        }
        VulkanTexture& texture = *textures[i];
        texture.device = device;
        texture.vk = images[i];
        // The images belong to the chain, so the texture's destructor must not free them.
        texture.ownership = false;
        texture.allocation = nullptr;
        texture.imageFormat = surfaceFormat.format;
        // Fresh images have undefined contents and layout, so the tracked state from the previous
        // chain must be forgotten or later barriers would start from the wrong layout.
        texture.textureLayout = RenderTextureLayout::UNKNOWN;
        texture.barrierStages = 0;
        texture.desc = {};
        texture.desc.dimension = RenderTextureDimension::TEXTURE_2D;
        texture.desc.width = width;
        texture.desc.height = height;
        texture.desc.depth = 1;
        texture.desc.mipLevels = 1;
        texture.desc.format = format;
        texture.desc.flags = RenderTextureFlag::RENDER_TARGET;
        texture.imageSubresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageViewCreateInfo viewInfo = vulkanStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        viewInfo.image = images[i];
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = surfaceFormat.format;
        viewInfo.subresourceRange = texture.imageSubresourceRange;
        res = vkCreateImageView(device->vk, &viewInfo, nullptr, &texture.imageView);
        // A failed view does not fail the resize: the texture is left without a view and the loop
        // continues, so true does not promise that each texture has one.
        if (res != VK_SUCCESS) {
            texture.imageView = VK_NULL_HANDLE;
            vulkanReportFailure("vkCreateImageView", res);
        }
    }
    return true;
}

// True when there is no chain, when the window size has changed, or when vsync was switched since
// the chain was built. While a window stays minimized both sizes are 0, so an existing chain does
// not ask for a rebuild on account of its size.
bool VulkanSwapChain::needsResize() const {
    if (vk == VK_NULL_HANDLE) {
        return true;
    }
    uint32_t clientWidth = 0;
    uint32_t clientHeight = 0;
    windowClientSize(&clientWidth, &clientHeight);
    if (clientWidth != width || clientHeight != height) {
        return true;
    }
    return requestedPresentMode != currentPresentMode;
}

// This only records the wish, because the present mode is fixed when a chain is created; it takes
// effect at the next successful resize(). Without immediate mode the call changes nothing.
void VulkanSwapChain::setVsyncEnabled(bool vsyncEnabled) {
    if (immediateModeAvailable) {
        requestedPresentMode = vsyncEnabled ? VK_PRESENT_MODE_FIFO_KHR : VK_PRESENT_MODE_IMMEDIATE_KHR;
    }
}

// Reports the mode of the last chain built, so it lags behind setVsyncEnabled() until the resize.
bool VulkanSwapChain::isVsyncEnabled() const { return currentPresentMode == VK_PRESENT_MODE_FIFO_KHR; }

uint32_t VulkanSwapChain::getWidth() const { return width; }

uint32_t VulkanSwapChain::getHeight() const { return height; }

RenderTexture* VulkanSwapChain::getTexture(uint32_t textureIndex) {
    return textureIndex < textures.size() ? textures[textureIndex].get() : nullptr;
}

uint32_t VulkanSwapChain::getTextureCount() const { return textureCount; }

// Waits without a time limit for a free image and writes its index. The semaphore is signalled
// when the image is ready, so rendering to it must wait on that semaphore.
bool VulkanSwapChain::acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) {
    if (vk == VK_NULL_HANDLE || signalSemaphore == nullptr) {
        return false;
    }
    const VkResult res = vkAcquireNextImageKHR(commandQueue->device->vk, vk, UINT64_MAX,
                                               static_cast<VulkanCommandSemaphore*>(signalSemaphore)->vk,
                                               VK_NULL_HANDLE, textureIndex);
    // With a suboptimal result the image is acquired and the semaphore will be signalled, so it
    // has to be used like any other.
    return res == VK_SUCCESS || res == VK_SUBOPTIMAL_KHR;
}

RenderWindow VulkanSwapChain::getWindow() const { return window; }

bool VulkanSwapChain::isEmpty() const { return vk == VK_NULL_HANDLE || width == 0 || height == 0; }

// Returns the display rate in hertz, or 0 if it cannot be learned.
uint32_t VulkanSwapChain::getRefreshRate() const {
    VkRefreshCycleDurationGOOGLE duration = {};
    // The function pointer is null when the extension was not loaded, so it is tested before the
    // call and treated as a missing extension.
    const VkResult res = vk != VK_NULL_HANDLE && vkGetRefreshCycleDurationGOOGLE != nullptr
                             ? vkGetRefreshCycleDurationGOOGLE(commandQueue->device->vk, vk, &duration)
                             : VK_ERROR_EXTENSION_NOT_PRESENT;
    if (res != VK_SUCCESS || duration.refreshDuration == 0) {
        // A zero duration can come with VK_SUCCESS, so a generic error is reported in place of a
        // success code.
        vulkanReportFailure("vkGetRefreshCycleDurationGOOGLE", res != VK_SUCCESS ? res : VK_ERROR_UNKNOWN);
        return 0;
    }
    // The duration is in nanoseconds: 16666667 gives about 59.9999, which rounds to 60. Plain
    // truncation would give 59.
    return uint32_t(std::lround(1e9 / double(duration.refreshDuration)));
}

}  // namespace Vidra
