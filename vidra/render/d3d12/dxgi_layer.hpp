#pragma once
// The part of DXGI the Direct3D 12 backend needs, over vkd3d's Vulkan instance:
// the factory, its adapter list, device creation on an adapter, and flip-model
// swap chains over X11 windows through vkd3d's Vulkan interop.

#include <cstdint>
#include <string>
#include <vector>

#include "render/d3d12/d3d12_platform.hpp"

namespace Vidra::dxgi {

// DXGI's own code for an unsupported interface or call.
inline constexpr HRESULT ErrorUnsupported = HRESULT(0x887A0004);

inline constexpr uint32_t AdapterFlagRemote = 0x1;
inline constexpr uint32_t AdapterFlagSoftware = 0x2;

// What GetDesc1 reports. The name is kept in UTF-8: the Vulkan driver gives it so.
struct AdapterDesc {
    std::string description;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    uint64_t dedicatedVideoMemory = 0;
    uint32_t flags = 0;
};

// One entry of the factory's adapter list: a physical device of the factory's
// instance and what it reports about itself.
struct AdapterEntry {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    AdapterDesc desc;
    uint64_t userModeDriverVersion = 0;  // 0 when the driver reports none
};

class Factory;
class SwapChain;

// An X11 window: the Display* and the Window.
struct NativeWindow {
    void* display = nullptr;
    unsigned long window = 0;
};

inline constexpr uint32_t SwapChainFlagFrameLatencyWaitableObject = 0x40;
inline constexpr uint32_t WindowAssociationNoAltEnter = 0x2;

// What CreateSwapChainForHwnd takes; the rest of DXGI's description is fixed
// here (one sample, render-target output, stretch, flip-discard, no alpha).
struct SwapChainDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;  // DXGI_FORMAT
    uint32_t bufferCount = 0;
    uint32_t flags = 0;
};

// The frame-latency waitable object: signalled while fewer frames than the
// maximum latency are still being drawn, read from a fence of the presenting queue.
class WaitableObject {
public:
    // WaitForSingleObjectEx with a zero time-out: true when signalled.
    bool poll() const;

    SwapChain* swapChain = nullptr;
};

class Adapter {
public:
    Adapter(Factory* factory, const AdapterEntry& entry) : factory(factory), entry(entry) {}
    HRESULT GetDesc1(AdapterDesc* desc) const;
    // The user-mode driver version, as CheckInterfaceSupport gives it for IDXGIDevice.
    HRESULT CheckInterfaceSupport(uint64_t* userModeDriverVersion) const;
    // D3D12CreateDevice on this adapter.
    HRESULT CreateDevice(D3D_FEATURE_LEVEL minimumFeatureLevel, const IID& iid, void** device) const;
    void Release() { delete this; }

    Factory* factory;
    AdapterEntry entry;
};

class Factory {
public:
    ~Factory();
    // DXGI_ERROR_NOT_FOUND once index runs past the list.
    HRESULT EnumAdapters1(uint32_t index, Adapter** adapter);
    void Release() { delete this; }

    // Creates a flip-model swap chain for the window on the queue.
    HRESULT CreateSwapChainForHwnd(ID3D12CommandQueue* queue, NativeWindow window, const SwapChainDesc& desc,
                                   SwapChain** swapChain);
    // X11 has no Alt+Enter handling to turn off: accepted for any window.
    HRESULT MakeWindowAssociation(NativeWindow window, uint32_t flags);

    vkd3d_instance* instance = nullptr;
    std::vector<AdapterEntry> adapters;
    // The Vulkan loader, opened once for the queries of the adapter list and the swap chain.
    void* vulkanLibrary = nullptr;
    PFN_vkGetInstanceProcAddr getInstanceProcAddr = nullptr;
};

// A flip-model chain over a Vulkan swap chain on the surface of an X11 window.
// The buffers are Direct3D 12 textures of their own, taken in turn as DXGI does
// (0, 1, ... with each present); Present copies the current one into the
// acquired Vulkan image (wrapped as a resource), waits for the queue on a
// fence, and presents under the queue's own Vulkan queue. Vulkan hands out its
// images in an order of its choosing, which is why they are not the buffers.
class SwapChain {
public:
    ~SwapChain();
    // The buffer's resource, with a reference for the caller.
    HRESULT GetBuffer(uint32_t index, const IID& iid, void** resource);
    uint32_t GetCurrentBackBufferIndex() const { return currentIndex; }
    // syncInterval 0 presents without waiting for the display where the surface can.
    HRESULT Present(uint32_t syncInterval, uint32_t flags);
    // Zero width or height takes the window's size. Every reference the caller
    // took with GetBuffer must have been released.
    HRESULT ResizeBuffers(uint32_t bufferCount, uint32_t width, uint32_t height, uint32_t format, uint32_t flags);
    HRESULT SetMaximumFrameLatency(uint32_t latency);
    // Only for chains made with the waitable-object flag.
    WaitableObject* GetFrameLatencyWaitableObject() {
        return (desc.flags & SwapChainFlagFrameLatencyWaitableObject) != 0 ? &waitable : nullptr;
    }
    void Release() { delete this; }

    // A new Vulkan swap chain in place of the current one, its images wrapped.
    HRESULT buildImages();
    // The chain's own buffers at the current size.
    HRESULT buildBuffers();
    // Releases the buffers and the wrapped images.
    void releaseImages();
    D3D12_RESOURCE_DESC imageDesc(uint32_t width, uint32_t height) const;
    // Signals the frame fence on the queue and waits until the GPU has passed it.
    void finishQueuedWork();
    // The acquired image's index; UINT32_MAX when none could be acquired.
    uint32_t acquireImage();

    struct Functions;
    Factory* factory = nullptr;
    ID3D12CommandQueue* queue = nullptr;
    ID3D12Device* device = nullptr;
    NativeWindow window;
    SwapChainDesc desc;
    Functions* vk = nullptr;
    VkDevice vkDevice = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkFence acquireFence = VK_NULL_HANDLE;
    VkPresentModeKHR immediateMode = VK_PRESENT_MODE_FIFO_KHR;
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_FIFO_KHR;
    uint32_t presentedSyncInterval = 1;
    std::vector<ID3D12Resource*> buffers;
    std::vector<ID3D12Resource*> images;
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    ID3D12CommandAllocator* copyAllocator = nullptr;
    ID3D12GraphicsCommandList* copyList = nullptr;
    uint32_t currentIndex = 0;
    ID3D12Fence* frameFence = nullptr;
    uint64_t frameValue = 0;
    uint32_t maximumLatency = 3;
    WaitableObject waitable;
};

// Creates the factory and reads the adapter list; flags must be 0.
HRESULT CreateDXGIFactory2(uint32_t flags, Factory** factory);

}  // namespace Vidra::dxgi
