#pragma once
// The part of DXGI the Direct3D 12 backend needs, over vkd3d's Vulkan instance:
// the factory, its adapter list and device creation on an adapter.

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

    vkd3d_instance* instance = nullptr;
    std::vector<AdapterEntry> adapters;
    // The Vulkan loader, opened once for the queries of the adapter list and the swap chain.
    void* vulkanLibrary = nullptr;
    PFN_vkGetInstanceProcAddr getInstanceProcAddr = nullptr;
};

// Creates the factory and reads the adapter list; flags must be 0.
HRESULT CreateDXGIFactory2(uint32_t flags, Factory** factory);

}  // namespace Vidra::dxgi
