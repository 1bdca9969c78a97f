// DXGI swap chains over X11 windows: a Vulkan surface and swap chain on vkd3d's
// instance and device, its images wrapped as Direct3D 12 resources, presented
// under the Direct3D 12 queue's own Vulkan queue.

#include "render/d3d12/dxgi_layer.hpp"

#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

#include <algorithm>
#include <thread>

namespace Vidra::dxgi {

// Vulkan entry points for the window system and the acquire fence, fetched at run time through the
// factory's loader. Each chain owns one table, and its destructor calls through it, so the table
// is freed last.
struct SwapChain::Functions {
    PFN_vkCreateXlibSurfaceKHR createXlibSurface = nullptr;
    PFN_vkDestroySurfaceKHR destroySurface = nullptr;
    PFN_vkGetPhysicalDeviceSurfaceSupportKHR surfaceSupport = nullptr;
    PFN_vkGetPhysicalDeviceSurfaceCapabilitiesKHR surfaceCapabilities = nullptr;
    PFN_vkGetPhysicalDeviceSurfacePresentModesKHR surfacePresentModes = nullptr;
    PFN_vkGetDeviceProcAddr getDeviceProcAddr = nullptr;
    PFN_vkCreateSwapchainKHR createSwapchain = nullptr;
    PFN_vkDestroySwapchainKHR destroySwapchain = nullptr;
    PFN_vkGetSwapchainImagesKHR getSwapchainImages = nullptr;
    PFN_vkAcquireNextImageKHR acquireNextImage = nullptr;
    PFN_vkQueuePresentKHR queuePresent = nullptr;
    PFN_vkCreateFence createFence = nullptr;
    PFN_vkDestroyFence destroyFence = nullptr;
    PFN_vkWaitForFences waitForFences = nullptr;
    PFN_vkResetFences resetFences = nullptr;

    // Stops at the first missing name and returns false, leaving the later pointers null. It runs
    // before the chain creates any surface, swap chain or Vulkan fence, so after a failure the
    // destructor finds only null handles and calls none of these pointers.
    bool load(PFN_vkGetInstanceProcAddr getInstanceProcAddr, VkInstance instance, VkDevice device) {
        const auto instanceFunction = [&](auto& pointer, const char* name) {
            pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(getInstanceProcAddr(instance, name));
            return pointer != nullptr;
        };
        // vkGetDeviceProcAddr comes last in this group because the device functions below are
        // looked up through it.
        if (!instanceFunction(createXlibSurface, "vkCreateXlibSurfaceKHR") ||
            !instanceFunction(destroySurface, "vkDestroySurfaceKHR") ||
            !instanceFunction(surfaceSupport, "vkGetPhysicalDeviceSurfaceSupportKHR") ||
            !instanceFunction(surfaceCapabilities, "vkGetPhysicalDeviceSurfaceCapabilitiesKHR") ||
            !instanceFunction(surfacePresentModes, "vkGetPhysicalDeviceSurfacePresentModesKHR") ||
            !instanceFunction(getDeviceProcAddr, "vkGetDeviceProcAddr")) {
            return false;
        }
        const auto deviceFunction = [&](auto& pointer, const char* name) {
            pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(getDeviceProcAddr(device, name));
            return pointer != nullptr;
        };
        // The swap-chain names resolve only if the device was created with VK_KHR_swapchain, which
        // Adapter::CreateDevice requests as optional.
        return deviceFunction(createSwapchain, "vkCreateSwapchainKHR") &&
               deviceFunction(destroySwapchain, "vkDestroySwapchainKHR") &&
               deviceFunction(getSwapchainImages, "vkGetSwapchainImagesKHR") &&
               deviceFunction(acquireNextImage, "vkAcquireNextImageKHR") &&
               deviceFunction(queuePresent, "vkQueuePresentKHR") && deviceFunction(createFence, "vkCreateFence") &&
               deviceFunction(destroyFence, "vkDestroyFence") && deviceFunction(waitForFences, "vkWaitForFences") &&
               deviceFunction(resetFences, "vkResetFences");
    }
};

// Compares the fence with the last value signalled, without blocking. With a maximum latency of 3,
// two values may be outstanding: at frameValue 5 it returns true once the fence has reached 3.
bool WaitableObject::poll() const {
    const SwapChain& chain = *swapChain;
    const uint64_t inFlightAllowed = chain.maximumLatency > 0 ? chain.maximumLatency - 1 : 0;
    // Also keeps the subtraction below from wrapping: at frameValue 1 with 2 allowed, 1 - 2 would
    // become a huge unsigned number that the fence never reaches.
    if (chain.frameValue <= inFlightAllowed) return true;
    return chain.frameFence->GetCompletedValue() >= chain.frameValue - inFlightAllowed;
}

HRESULT Factory::MakeWindowAssociation(NativeWindow, uint32_t) { return S_OK; }

// Builds the chain step by step. On each failure the half-built chain is deleted, and its
// destructor releases just the handles that are set. The queue, the factory and the X11 display
// are kept as plain pointers without a reference, so they must outlive the chain.
HRESULT Factory::CreateSwapChainForHwnd(ID3D12CommandQueue* queue, NativeWindow window, const SwapChainDesc& desc,
                                        SwapChain** result) {
    if (result == nullptr) return E_INVALIDARG;
    *result = nullptr;
    // Flip-model chains need at least two buffers, so that one can be drawn while another is
    // shown.
    if (queue == nullptr || window.display == nullptr || window.window == 0 || desc.bufferCount < 2 ||
        instance == nullptr || getInstanceProcAddr == nullptr) {
        return DXGI_ERROR_INVALID_CALL;
    }
    auto* chain = new SwapChain();
    chain->factory = this;
    chain->queue = queue;
    chain->window = window;
    chain->desc = desc;
    chain->waitable.swapChain = chain;
    chain->vk = new SwapChain::Functions();
    // GetDevice adds a reference, which the chain keeps and its destructor releases.
    HRESULT hr = queue->GetDevice(__vkd3d_uuidof<ID3D12Device>(), reinterpret_cast<void**>(&chain->device));
    if (FAILED(hr)) {
        // Cleared so that the destructor does not release a device it never got.
        chain->device = nullptr;
        delete chain;
        return hr;
    }
    chain->vkDevice = vkd3d_get_vk_device(chain->device);
    chain->physicalDevice = vkd3d_get_vk_physical_device(chain->device);
    const VkInstance vkInstance = vkd3d_instance_get_vk_instance(instance);
    if (!chain->vk->load(getInstanceProcAddr, vkInstance, chain->vkDevice)) {
        delete chain;
        return DXGI_ERROR_INVALID_CALL;
    }
    VkXlibSurfaceCreateInfoKHR surfaceInfo = {};
    surfaceInfo.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    surfaceInfo.dpy = static_cast<Display*>(window.display);
    surfaceInfo.window = window.window;
    if (chain->vk->createXlibSurface(vkInstance, &surfaceInfo, nullptr, &chain->surface) != VK_SUCCESS) {
        chain->surface = VK_NULL_HANDLE;
        delete chain;
        return DXGI_ERROR_INVALID_CALL;
    }
    // Presenting happens on this queue's Vulkan queue, so its family must be able to present to
    // this very surface.
    VkBool32 supported = VK_FALSE;
    chain->vk->surfaceSupport(chain->physicalDevice, vkd3d_get_vk_queue_family_index(queue), chain->surface,
                              &supported);
    VkFenceCreateInfo fenceInfo = {};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    // The fence is created unsignalled, as vkAcquireNextImageKHR requires, and only if the family
    // can present.
    if (!supported || chain->vk->createFence(chain->vkDevice, &fenceInfo, nullptr, &chain->acquireFence) != VK_SUCCESS) {
        chain->acquireFence = VK_NULL_HANDLE;
        delete chain;
        return DXGI_ERROR_INVALID_CALL;
    }
    // Starts at 0 like frameValue, so the first finishQueuedWork signals 1 and the two count in
    // step.
    hr = chain->device->CreateFence(0, D3D12_FENCE_FLAG_NONE, __vkd3d_uuidof<ID3D12Fence>(),
                                    reinterpret_cast<void**>(&chain->frameFence));
    if (FAILED(hr)) {
        chain->frameFence = nullptr;
        delete chain;
        return hr;
    }
    // A command list runs only on a queue of its own type, so the chain has to be created on a
    // direct queue.
    hr = chain->device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                               __vkd3d_uuidof<ID3D12CommandAllocator>(),
                                               reinterpret_cast<void**>(&chain->copyAllocator));
    if (SUCCEEDED(hr)) {
        hr = chain->device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, chain->copyAllocator, nullptr,
                                              __vkd3d_uuidof<ID3D12GraphicsCommandList>(),
                                              reinterpret_cast<void**>(&chain->copyList));
    }
    // Covers both calls above; if only the list failed, the destructor still releases the
    // allocator.
    if (FAILED(hr)) {
        delete chain;
        return hr;
    }
    // A new list is open for recording, while Present begins with Reset, which needs a closed one.
    chain->copyList->Close();
    uint32_t modeCount = 0;
    chain->vk->surfacePresentModes(chain->physicalDevice, chain->surface, &modeCount, nullptr);
    std::vector<VkPresentModeKHR> modes(modeCount);
    chain->vk->surfacePresentModes(chain->physicalDevice, chain->surface, &modeCount, modes.data());
    // If the surface lacks this mode, immediateMode stays FIFO, which Vulkan requires surfaces to
    // support, and a sync interval of 0 then waits for the display like any other.
    if (std::find(modes.begin(), modes.end(), VK_PRESENT_MODE_IMMEDIATE_KHR) != modes.end()) {
        chain->immediateMode = VK_PRESENT_MODE_IMMEDIATE_KHR;
    }
    // The images come first: buildImages replaces a zero width or height in desc with the window's
    // size, and buildBuffers creates its textures from that result.
    hr = chain->buildImages();
    if (SUCCEEDED(hr)) hr = chain->buildBuffers();
    if (FAILED(hr)) {
        delete chain;
        return hr;
    }
    *result = chain;
    return S_OK;
}

// Also runs on half-built chains, so handles are checked before use. The GPU is drained first,
// then objects go before what they depend on: wrapped images before the swap chain, the swap chain
// before the surface, Vulkan objects before the device.
SwapChain::~SwapChain() {
    // Without the fence the chain has not submitted anything, so there is nothing to wait for.
    if (frameFence != nullptr) {
        finishQueuedWork();
        frameFence->Release();
    }
    // The Vulkan swap chain owns the underlying images, so the resources wrapping them have to go
    // first.
    releaseImages();
    if (swapchain != VK_NULL_HANDLE) vk->destroySwapchain(vkDevice, swapchain, nullptr);
    if (copyList != nullptr) copyList->Release();
    if (copyAllocator != nullptr) copyAllocator->Release();
    if (acquireFence != VK_NULL_HANDLE) vk->destroyFence(vkDevice, acquireFence, nullptr);
    if (surface != VK_NULL_HANDLE) {
        // Needs the factory's instance, so the factory may be released only after its chains.
        vk->destroySurface(vkd3d_instance_get_vk_instance(factory->instance), surface, nullptr);
    }
    if (device != nullptr) device->Release();
    delete vk;
}

// Shared by the buffers and the wrapped images so that they differ in size alone; the copy in
// Present relies on both having the same format and sample count.
D3D12_RESOURCE_DESC SwapChain::imageDesc(uint32_t width, uint32_t height) const {
    D3D12_RESOURCE_DESC resourceDesc = {};
    resourceDesc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    resourceDesc.Width = width;
    resourceDesc.Height = height;
    resourceDesc.DepthOrArraySize = 1;
    resourceDesc.MipLevels = 1;
    resourceDesc.Format = DXGI_FORMAT(desc.format);
    resourceDesc.SampleDesc.Count = 1;
    resourceDesc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    resourceDesc.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    return resourceDesc;
}

// Callers that replace existing images must run finishQueuedWork first, since the old images are
// released here while the queue might still use them.
HRESULT SwapChain::buildImages() {
    for (ID3D12Resource* image : images) image->Release();
    images.clear();
    const VkSwapchainKHR oldSwapchain = swapchain;
    swapchain = VK_NULL_HANDLE;
    VkSurfaceCapabilitiesKHR capabilities = {};
    if (vk->surfaceCapabilities(physicalDevice, surface, &capabilities) != VK_SUCCESS) return DXGI_ERROR_INVALID_CALL;
    // The window's size where the surface has one: DXGI takes the client area.
    if (desc.width == 0 || desc.height == 0) {
        // One zero dimension is enough to replace both: 800 x 0 in a 1280 x 720 window becomes
        // 1280 x 720. The result stays in desc, so later rebuilds keep that buffer size even if
        // the window changes.
        desc.width = capabilities.currentExtent.width;
        desc.height = capabilities.currentExtent.height;
    }
    // 0xFFFFFFFF is Vulkan's mark for a surface without a size of its own; a minimised window can
    // report 0.
    if (desc.width == 0 || desc.height == 0 || desc.width == 0xFFFFFFFF) return DXGI_ERROR_INVALID_CALL;
    // At least as many images as buffers, within the surface's limits. Two buffers with a minimum
    // of 3 give 3 images; four buffers with a maximum of 3 also give 3.
    uint32_t imageCount = std::max(desc.bufferCount, capabilities.minImageCount);
    // A maximum of 0 means the surface sets no upper limit.
    if (capabilities.maxImageCount != 0) imageCount = std::min(imageCount, capabilities.maxImageCount);

    VkSwapchainCreateInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = surface;
    info.minImageCount = imageCount;
    info.imageFormat = vkd3d_get_vk_format(DXGI_FORMAT(desc.format));
    info.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    // X11 surfaces report the window's current size as both limits, so the images get that size
    // whatever desc asks for: a 1920-wide chain on a window shrunk to 1280 gets 1280-wide images.
    info.imageExtent = {std::clamp(desc.width, capabilities.minImageExtent.width, capabilities.maxImageExtent.width),
                        std::clamp(desc.height, capabilities.minImageExtent.height, capabilities.maxImageExtent.height)};
    info.imageArrayLayers = 1;
    // Transfer destination is what the copy in Present needs; colour attachment matches the
    // render-target flag in imageDesc.
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                      VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = capabilities.currentTransform;
    // Opaque where offered, otherwise the lowest supported bit: a mask of binary 1100 ANDed with
    // its negation gives 0100. Vulkan accepts exactly one bit here.
    info.compositeAlpha = (capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
                              ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                              : VkCompositeAlphaFlagBitsKHR(capabilities.supportedCompositeAlpha &
                                                            -capabilities.supportedCompositeAlpha);
    info.presentMode = presentMode;
    info.clipped = VK_TRUE;
    // Lets the driver reuse the old chain's resources and hand the surface over to the new one.
    info.oldSwapchain = oldSwapchain;
    if (info.imageFormat == VK_FORMAT_UNDEFINED) return DXGI_ERROR_INVALID_CALL;
    const VkResult created = vk->createSwapchain(vkDevice, &info, nullptr, &swapchain);
    // The old chain is retired by the create call even when that call fails, so it is destroyed in
    // both cases.
    if (oldSwapchain != VK_NULL_HANDLE) vk->destroySwapchain(vkDevice, oldSwapchain, nullptr);
    if (created != VK_SUCCESS) {
        swapchain = VK_NULL_HANDLE;
        return DXGI_ERROR_INVALID_CALL;
    }
    // The images follow the window; the buffers keep their size until ResizeBuffers.
    imageWidth = info.imageExtent.width;
    // Present clips its copy to this size, which can differ from the one in desc.
    imageHeight = info.imageExtent.height;

    // The driver may create more images than the minimum asked for, so the real count is read
    // back.
    uint32_t count = 0;
    vk->getSwapchainImages(vkDevice, swapchain, &count, nullptr);
    std::vector<VkImage> vkImages(count);
    vk->getSwapchainImages(vkDevice, swapchain, &count, vkImages.data());
    const D3D12_RESOURCE_DESC resourceDesc = imageDesc(imageWidth, imageHeight);
    for (VkImage image : vkImages) {
        vkd3d_image_resource_create_info resourceInfo = {};
        resourceInfo.type = VKD3D_STRUCTURE_TYPE_IMAGE_RESOURCE_CREATE_INFO;
        resourceInfo.vk_image = image;
        resourceInfo.desc = resourceDesc;
        // The images start in PRESENT; a transition to PRESENT leaves them presentable.
        resourceInfo.flags = VKD3D_RESOURCE_INITIAL_STATE_TRANSITION | VKD3D_RESOURCE_PRESENT_STATE_TRANSITION;
        resourceInfo.present_state = D3D12_RESOURCE_STATE_PRESENT;
        ID3D12Resource* resource = nullptr;
        const HRESULT hr = vkd3d_create_image_resource(device, &resourceInfo, &resource);
        // Images wrapped so far stay in the list and are released by the next rebuild,
        // releaseImages or the destructor.
        if (FAILED(hr)) return hr;
        images.push_back(resource);
    }
    return S_OK;
}

// The buffers are created in PRESENT, the state from which Present's first barrier starts.
// Counting restarts at index 0, so a caller must ask for the current index again after a resize.
HRESULT SwapChain::buildBuffers() {
    for (ID3D12Resource* buffer : buffers) buffer->Release();
    buffers.clear();
    const D3D12_RESOURCE_DESC resourceDesc = imageDesc(desc.width, desc.height);
    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    for (uint32_t i = 0; i < desc.bufferCount; i++) {
        ID3D12Resource* buffer = nullptr;
        const HRESULT hr = device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &resourceDesc,
                                                           D3D12_RESOURCE_STATE_PRESENT, nullptr,
                                                           __vkd3d_uuidof<ID3D12Resource>(),
                                                           reinterpret_cast<void**>(&buffer));
        if (FAILED(hr)) return hr;
        buffers.push_back(buffer);
    }
    currentIndex = 0;
    return S_OK;
}

// Drops only the chain's own references and leaves the Vulkan swap chain in place, so that
// buildImages can pass it on as the old one. The GPU must be done with the resources.
void SwapChain::releaseImages() {
    for (ID3D12Resource* buffer : buffers) buffer->Release();
    buffers.clear();
    for (ID3D12Resource* image : images) image->Release();
    images.clear();
}

// The signal is queued behind all work submitted so far, so once the fence reaches the new value
// that work is complete. With frameValue at 4 it signals 5 and yields until the fence reads at
// least 5.
void SwapChain::finishQueuedWork() {
    queue->Signal(frameFence, ++frameValue);
    // vkd3d has no timed event wait: the fence is polled.
    while (frameFence->GetCompletedValue() < frameValue) std::this_thread::yield();
}

// Blocks until the image is really free to write. The wait is on the CPU through a fence, since
// the copy is submitted with ExecuteCommandLists, which takes no Vulkan semaphore.
uint32_t SwapChain::acquireImage() {
    uint32_t index = 0;
    const VkResult acquired =
        vk->acquireNextImage(vkDevice, swapchain, UINT64_MAX, VK_NULL_HANDLE, acquireFence, &index);
    // A suboptimal result still delivers an image and signals the fence, so it counts as success.
    if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR) return UINT32_MAX;
    vk->waitForFences(vkDevice, 1, &acquireFence, VK_TRUE, UINT64_MAX);
    // The next acquire needs the fence unsignalled again.
    vk->resetFences(vkDevice, 1, &acquireFence);
    // The index is used directly on images, so one beyond the list is reported as a failed
    // acquire.
    return index < images.size() ? index : UINT32_MAX;
}

HRESULT SwapChain::GetBuffer(uint32_t index, const IID& iid, void** resource) {
    if (resource == nullptr) return E_INVALIDARG;
    *resource = nullptr;
    if (index >= buffers.size()) return DXGI_ERROR_INVALID_CALL;
    // QueryInterface adds the caller's reference, which must be released before ResizeBuffers.
    return buffers[index]->QueryInterface(iid, resource);
}

// Copies the current buffer into an acquired image, waits for the copy, presents, and moves on to
// the next buffer. The flags are ignored. The caller must have put the buffer back in the PRESENT
// state and submitted its drawing on the same queue.
HRESULT SwapChain::Present(uint32_t syncInterval, uint32_t) {
    if (swapchain == VK_NULL_HANDLE || buffers.empty()) return DXGI_ERROR_INVALID_CALL;
    presentedSyncInterval = syncInterval;
    // Vulkan fixes the present mode per swap chain: a change of interval makes
    // new images. The buffers are the chain's own and stay as they are.
    const VkPresentModeKHR wanted = syncInterval == 0 ? immediateMode : VK_PRESENT_MODE_FIFO_KHR;
    // Going from interval 1 to 0 rebuilds when the surface has immediate mode. Going from 1 to 2
    // does not, since both use FIFO.
    if (wanted != presentMode) {
        // buildImages releases the old images, so the queue must be finished with them.
        finishQueuedWork();
        presentMode = wanted;
        if (FAILED(buildImages())) return DXGI_ERROR_INVALID_CALL;
    }
    uint32_t imageIndex = acquireImage();
    if (imageIndex == UINT32_MAX) {
        // Out of date (the window changed under the chain): new images, once.
        finishQueuedWork();
        if (FAILED(buildImages())) return DXGI_ERROR_INVALID_CALL;
        imageIndex = acquireImage();
        if (imageIndex == UINT32_MAX) return DXGI_ERROR_INVALID_CALL;
    }

    ID3D12Resource* buffer = buffers[currentIndex];
    ID3D12Resource* image = images[imageIndex];
    // An allocator may be reset only when the GPU has finished its commands; the wait at the end
    // of the previous submission ensures that.
    copyAllocator->Reset();
    copyList->Reset(copyAllocator, nullptr);
    D3D12_RESOURCE_BARRIER barriers[2] = {};
    const auto transition = [](D3D12_RESOURCE_BARRIER& barrier, ID3D12Resource* resource,
                               D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after) {
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
        barrier.Transition.pResource = resource;
        barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
        barrier.Transition.StateBefore = before;
        barrier.Transition.StateAfter = after;
    };
    transition(barriers[0], buffer, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_COPY_SOURCE);
    transition(barriers[1], image, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_COPY_DEST);
    copyList->ResourceBarrier(2, barriers);
    // Only the overlap is copied while the window and the buffers differ in size.
    D3D12_TEXTURE_COPY_LOCATION destination = {};
    destination.pResource = image;
    destination.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    D3D12_TEXTURE_COPY_LOCATION source = {};
    source.pResource = buffer;
    source.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    // Measured from the top-left corner. A 1920 x 1080 buffer and a 1280 x 720 image copy 1280 x
    // 720; an 800 x 600 buffer in a 1024 x 768 image copies 800 x 600, and the copy leaves the
    // rest of the image unwritten.
    const D3D12_BOX box = {0, 0, 0, std::min(desc.width, imageWidth), std::min(desc.height, imageHeight), 1};
    copyList->CopyTextureRegion(&destination, 0, 0, 0, &source, &box);
    // The image must be back in PRESENT before Vulkan can present it, and the buffer must be there
    // for its next turn.
    transition(barriers[0], buffer, D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_STATE_PRESENT);
    transition(barriers[1], image, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_PRESENT);
    copyList->ResourceBarrier(2, barriers);
    // Errors made while recording are reported only by Close, so it is checked before anything is
    // submitted.
    if (FAILED(copyList->Close())) return DXGI_ERROR_INVALID_CALL;
    ID3D12CommandList* lists[] = {copyList};
    queue->ExecuteCommandLists(1, lists);
    // Vulkan's present waits for nothing by itself: the copy must be done first.
    finishQueuedWork();

    // No wait semaphores are given, because finishQueuedWork has already waited for the copy.
    VkPresentInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    info.swapchainCount = 1;
    info.pSwapchains = &swapchain;
    info.pImageIndices = &imageIndex;
    // Holds vkd3d's lock on the queue, as Vulkan forbids using one from two threads at once. It
    // has to be released before the result is checked, or an early return would leave the queue
    // locked.
    VkQueue vkQueue = vkd3d_acquire_vk_queue(queue);
    const VkResult presented = vk->queuePresent(vkQueue, &info);
    vkd3d_release_vk_queue(queue);
    if (presented != VK_SUCCESS && presented != VK_SUBOPTIMAL_KHR) return DXGI_ERROR_INVALID_CALL;
    // Advances only after a successful present, so a failed one leaves the same buffer current.
    // Three buffers give 0, 1, 2, 0.
    currentIndex = (currentIndex + 1) % uint32_t(buffers.size());
    return S_OK;
}

// A count or format of 0 keeps the present value, while width, height and flags are always
// replaced. The new images are built before the buffers because they settle a zero size.
HRESULT SwapChain::ResizeBuffers(uint32_t bufferCount, uint32_t width, uint32_t height, uint32_t format,
                                 uint32_t flags) {
    // The GPU may still be reading the buffers and images that are released next.
    finishQueuedWork();
    releaseImages();
    if (bufferCount != 0) desc.bufferCount = bufferCount;
    if (format != 0) desc.format = format;
    desc.width = width;
    desc.height = height;
    desc.flags = flags;
    HRESULT hr = buildImages();
    if (SUCCEEDED(hr)) hr = buildBuffers();
    // Leaves no partial set behind: with the buffer list empty, GetBuffer and Present return
    // DXGI_ERROR_INVALID_CALL until a later resize succeeds.
    if (FAILED(hr)) releaseImages();
    return hr;
}

// Takes effect at the next poll of the waitable object, which reads the value directly; Present
// does not use it. The lower bound of 1 leaves room for at least one frame.
HRESULT SwapChain::SetMaximumFrameLatency(uint32_t latency) {
    if (latency < 1 || latency > 16) return DXGI_ERROR_INVALID_CALL;
    maximumLatency = latency;
    return S_OK;
}

}  // namespace Vidra::dxgi
