/*
 * Swaps three global Vulkan entry points for wrappers while one device is created, then puts the
 * saved ones back. The wrappers add ray-tracing extensions and pipeline properties to what the
 * driver reports, and strip the matching extensions and features from the create call before the
 * driver sees it. They reach the real functions through file-level pointers, so these must be
 * filled before the swap. What the creation chain asked for comes back through a file-level flag,
 * which is copied into the result.
 */
#include "ray_tracing_driver.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gpu_test {

namespace {

// Used in both directions: each name here is added on enumeration and removed on device creation,
// so a name added to the list is handled at both ends.
const char* const simulatedExtensions[] = {"VK_KHR_acceleration_structure", "VK_KHR_ray_tracing_pipeline",
                                           "VK_KHR_pipeline_library", "VK_KHR_deferred_host_operations"};

bool isSimulated(const char* name) {
    for (const char* simulated : simulatedExtensions) {
        if (strcmp(name, simulated) == 0) {
            return true;
        }
    }
    return false;
}

PFN_vkEnumerateDeviceExtensionProperties realEnumerate = nullptr;
PFN_vkGetPhysicalDeviceProperties2 realProperties2 = nullptr;
PFN_vkCreateDevice realCreateDevice = nullptr;
bool featuresAsked = false;

VkResult VKAPI_PTR enumerateWithRayTracing(VkPhysicalDevice physicalDevice, const char* layer, uint32_t* count,
                                           VkExtensionProperties* properties) {
    uint32_t realCount = 0;
    realEnumerate(physicalDevice, layer, &realCount, nullptr);
    std::vector<VkExtensionProperties> all(realCount);
    realEnumerate(physicalDevice, layer, &realCount, all.data());
    // The second call writes back how many entries it filled, so the vector is cut to that before
    // the simulated names are appended.
    all.resize(realCount);
    for (const char* name : simulatedExtensions) {
        VkExtensionProperties extension = {};
        strcpy(extension.extensionName, name);
        extension.specVersion = 1;
        all.push_back(extension);
    }
    if (properties == nullptr) {
        *count = uint32_t(all.size());
        return VK_SUCCESS;
    }
    // Vulkan's two-call rule: with room for 3 of 10 extensions, 3 are copied, the count is set to
    // 3 and VK_INCOMPLETE is returned.
    const uint32_t written = std::min<uint32_t>(*count, uint32_t(all.size()));
    std::copy_n(all.begin(), written, properties);
    *count = written;
    return written < all.size() ? VK_INCOMPLETE : VK_SUCCESS;
}

void VKAPI_PTR propertiesWithRayTracing(VkPhysicalDevice physicalDevice, VkPhysicalDeviceProperties2* properties) {
    auto* next = static_cast<VkBaseOutStructure*>(properties->pNext);
    if (next != nullptr && next->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR) {
        auto* rayTracing = reinterpret_cast<VkPhysicalDeviceRayTracingPipelinePropertiesKHR*>(next);
        // The driver is handed the chain without this structure, and the caller's chain is
        // restored afterwards. The structure is recognised only at the head of the chain.
        properties->pNext = rayTracing->pNext;
        realProperties2(physicalDevice, properties);
        properties->pNext = rayTracing;
        rayTracing->shaderGroupHandleSize = SimulatedHandleSize;
        rayTracing->shaderGroupHandleAlignment = SimulatedHandleAlignment;
        rayTracing->shaderGroupBaseAlignment = SimulatedBaseAlignment;
        rayTracing->maxRayRecursionDepth = 31;
        return;
    }
    realProperties2(physicalDevice, properties);
}

// Buffer device addresses are core and the CPU driver has them, so their
// feature stays in the chain.
VkResult VKAPI_PTR createDeviceWithoutRayTracing(VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo* info,
                                                 const VkAllocationCallbacks* callbacks, VkDevice* device) {
    VkDeviceCreateInfo stripped = *info;
    std::vector<const char*> names;
    for (uint32_t i = 0; i < info->enabledExtensionCount; i++) {
        if (!isSimulated(info->ppEnabledExtensionNames[i])) {
            names.push_back(info->ppEnabledExtensionNames[i]);
        }
    }
    stripped.enabledExtensionCount = uint32_t(names.size());
    stripped.ppEnabledExtensionNames = names.data();
    bool accelerationStructure = false;
    bool pipeline = false;
    // VkDeviceCreateInfo starts with sType and pNext like the structures chained to it, so the
    // copy itself serves as the first link and a feature at the head is unlinked like the rest.
    auto* link = reinterpret_cast<VkBaseOutStructure*>(&stripped);
    while (link->pNext != nullptr) {
        const VkStructureType type = link->pNext->sType;
        if (type == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR ||
            type == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR) {
            accelerationStructure = accelerationStructure || type == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR;
            pipeline = pipeline || type == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR;
            // The walk stays on the same link after an unlink, so two feature structures in a row
            // are both tested and removed.
            link->pNext = link->pNext->pNext;
        } else {
            link = link->pNext;
        }
    }
    featuresAsked = accelerationStructure && pipeline;
    return realCreateDevice(physicalDevice, &stripped, callbacks, device);
}

}  // namespace

SimulatedRayTracingDevice createSimulatedRayTracingDevice(Vidra::RenderInterface& renderInterface) {
    realEnumerate = vkEnumerateDeviceExtensionProperties;
    realProperties2 = vkGetPhysicalDeviceProperties2;
    realCreateDevice = vkCreateDevice;
    vkEnumerateDeviceExtensionProperties = &enumerateWithRayTracing;
    vkGetPhysicalDeviceProperties2 = &propertiesWithRayTracing;
    vkCreateDevice = &createDeviceWithoutRayTracing;
    featuresAsked = false;
    SimulatedRayTracingDevice simulated;
    simulated.device = renderInterface.createDevice();
    simulated.rayTracingFeaturesAsked = featuresAsked;
    // The entry points are shared by the whole program, so they are restored before returning and
    // devices made later reach the real driver.
    vkEnumerateDeviceExtensionProperties = realEnumerate;
    vkGetPhysicalDeviceProperties2 = realProperties2;
    vkCreateDevice = realCreateDevice;
    return simulated;
}

}  // namespace gpu_test
