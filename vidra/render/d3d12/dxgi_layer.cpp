// The DXGI layer: a vkd3d instance with the window-system extensions and the
// list of its physical devices as adapters.

#include "render/d3d12/dxgi_layer.hpp"

#include <dlfcn.h>

#include <cstring>

namespace Vidra::dxgi {

namespace {

// Optional to vkd3d: instance creation succeeds without them, and a missing one shows up later,
// when the swap chain's functions fail to load.
constexpr const char* OptionalInstanceExtensions[] = {"VK_KHR_surface", "VK_KHR_xlib_surface"};
constexpr const char* OptionalDeviceExtensions[] = {"VK_KHR_swapchain"};

// Sums in 64 bits because a single heap can pass 4 GiB. With an 8 GiB device-local heap and a 16
// GiB host heap the result is 8 GiB.
uint64_t deviceLocalMemory(const VkPhysicalDeviceMemoryProperties& memory) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < memory.memoryHeapCount; i++) {
        if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) total += memory.memoryHeaps[i].size;
    }
    return total;
}

}  // namespace

HRESULT Adapter::GetDesc1(AdapterDesc* desc) const {
    if (desc == nullptr) return E_INVALIDARG;
    *desc = entry.desc;
    return S_OK;
}

// A version of 0 stands for "none reported" and fails before the output is touched. A null output
// is accepted, for callers that only ask whether the interface is supported.
HRESULT Adapter::CheckInterfaceSupport(uint64_t* userModeDriverVersion) const {
    if (entry.userModeDriverVersion == 0) return ErrorUnsupported;
    if (userModeDriverVersion != nullptr) *userModeDriverVersion = entry.userModeDriverVersion;
    return S_OK;
}

// The physical device belongs to the factory's instance, and the adapter keeps only a plain
// pointer to the factory, so the factory must still be alive here.
HRESULT Adapter::CreateDevice(D3D_FEATURE_LEVEL minimumFeatureLevel, const IID& iid, void** device) const {
    if (factory == nullptr || factory->instance == nullptr || entry.physicalDevice == VK_NULL_HANDLE) {
        return E_FAIL;
    }
    vkd3d_optional_device_extensions_info optional = {};
    optional.type = VKD3D_STRUCTURE_TYPE_OPTIONAL_DEVICE_EXTENSIONS_INFO;
    optional.extensions = OptionalDeviceExtensions;
    optional.extension_count = uint32_t(std::size(OptionalDeviceExtensions));

    vkd3d_device_create_info info = {};
    info.type = VKD3D_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.next = &optional;
    info.minimum_feature_level = minimumFeatureLevel;
    info.instance = factory->instance;
    info.vk_physical_device = entry.physicalDevice;
    return vkd3d_create_device(&info, iid, device);
}

Factory::~Factory() {
    // The instance is still null when creation stopped before vkd3d was started.
    if (instance != nullptr) vkd3d_instance_decref(instance);
    // The loader stays mapped: drivers keep process-wide state in it, and
    // unloading it under them loses that state's owner.
}

// The adapter holds its own copy of the list entry and belongs to the caller, who frees it with
// Release. With two devices, indices 0 and 1 succeed and 2 ends the enumeration.
HRESULT Factory::EnumAdapters1(uint32_t index, Adapter** adapter) {
    if (adapter == nullptr) return E_INVALIDARG;
    *adapter = nullptr;
    if (index >= adapters.size()) return DXGI_ERROR_NOT_FOUND;
    *adapter = new Adapter(this, adapters[index]);
    return S_OK;
}

HRESULT CreateDXGIFactory2(uint32_t flags, Factory** result) {
    if (result == nullptr) return E_INVALIDARG;
    *result = nullptr;
    if (flags != 0) return DXGI_ERROR_INVALID_CALL;

    auto* factory = new Factory();
    factory->vulkanLibrary = dlopen("libvulkan.so.1", RTLD_NOW | RTLD_LOCAL);
    if (factory->vulkanLibrary != nullptr) {
        factory->getInstanceProcAddr =
            reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(factory->vulkanLibrary, "vkGetInstanceProcAddr"));
    }
    // One check covers both a library that did not open and a symbol that was not found, as the
    // pointer stays null in either case.
    if (factory->getInstanceProcAddr == nullptr) {
        delete factory;
        return ErrorUnsupported;
    }

    vkd3d_optional_instance_extensions_info optional = {};
    optional.type = VKD3D_STRUCTURE_TYPE_OPTIONAL_INSTANCE_EXTENSIONS_INFO;
    optional.extensions = OptionalInstanceExtensions;
    optional.extension_count = uint32_t(std::size(OptionalInstanceExtensions));

    vkd3d_instance_create_info info = {};
    info.type = VKD3D_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.next = &optional;
    // Fence events handed to this instance's devices are signalled through this callback, so they
    // must be vkd3d events.
    info.pfn_signal_event = vkd3d_signal_event;
    // The width of WCHAR differs between platforms, and vkd3d needs it to read the wide strings
    // passed to it.
    info.wchar_size = sizeof(WCHAR);
    info.pfn_vkGetInstanceProcAddr = factory->getInstanceProcAddr;
    HRESULT hr = vkd3d_create_instance(&info, &factory->instance);
    if (FAILED(hr)) {
        // Cleared so that the destructor does not drop a reference that was never obtained.
        factory->instance = nullptr;
        delete factory;
        return hr;
    }

    // These queries go through the same loader entry point that vkd3d was given, so the handles
    // they return match its instance.
    VkInstance vkInstance = vkd3d_instance_get_vk_instance(factory->instance);
    auto enumerate = reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(
        factory->getInstanceProcAddr(vkInstance, "vkEnumeratePhysicalDevices"));
    auto properties = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(
        factory->getInstanceProcAddr(vkInstance, "vkGetPhysicalDeviceProperties"));
    auto memoryProperties = reinterpret_cast<PFN_vkGetPhysicalDeviceMemoryProperties>(
        factory->getInstanceProcAddr(vkInstance, "vkGetPhysicalDeviceMemoryProperties"));
    if (enumerate == nullptr || properties == nullptr || memoryProperties == nullptr) {
        delete factory;
        return ErrorUnsupported;
    }
    uint32_t count = 0;
    // The first call only asks for the count, the second fills the array and may lower the count,
    // hence the resize after it.
    enumerate(vkInstance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    if (count > 0) enumerate(vkInstance, &count, devices.data());
    devices.resize(count);

    for (VkPhysicalDevice physicalDevice : devices) {
        VkPhysicalDeviceProperties props = {};
        properties(physicalDevice, &props);
        VkPhysicalDeviceMemoryProperties memory = {};
        memoryProperties(physicalDevice, &memory);
        AdapterEntry entry;
        entry.physicalDevice = physicalDevice;
        // The name sits in a fixed-size array; the bound keeps the read inside it.
        entry.desc.description.assign(props.deviceName, strnlen(props.deviceName, sizeof(props.deviceName)));
        entry.desc.vendorId = props.vendorID;
        entry.desc.deviceId = props.deviceID;
        entry.desc.dedicatedVideoMemory = deviceLocalMemory(memory);
        // The CPU Vulkan driver is the only device on the machines this runs
        // on, so it counts as hardware here; a Windows software adapter has no
        // counterpart in Vulkan.
        entry.desc.flags = 0;
        // Widened from Vulkan's 32-bit value and kept in the driver's own encoding; 0 makes
        // CheckInterfaceSupport report the interface as unsupported.
        entry.userModeDriverVersion = props.driverVersion;
        factory->adapters.push_back(entry);
    }
    *result = factory;
    return S_OK;
}

}  // namespace Vidra::dxgi
