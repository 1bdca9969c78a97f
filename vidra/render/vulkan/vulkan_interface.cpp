/*
 * Loads the Vulkan loader, creates one instance and makes devices on it. The constructor works in
 * a fixed order: loader, extension list, check of the required names, instance, then the
 * instance's functions. It returns no error, so a failure is printed to stderr and shows up as a
 * null instanceHandle. CreateVulkanInterface turns that into a null result, and createDevice does
 * the same with the device's vk handle. The early returns never assign instanceHandle, so it has
 * to start out null.
 */
#include <cstdio>

#include "render/vulkan/vulkan_backend.hpp"
#include "render/vulkan/vulkan_struct.hpp"
#include "render/vulkan/vulkan_mapping.hpp"

namespace Vidra {

// The surface extension is the one of the window system the renderer's SDL
// windows live on (X11).
const VulkanExtensionSet RequiredInstanceExtensions = {"VK_KHR_surface", "VK_KHR_xlib_surface"};
// With no names here availableOptional stays empty. A name added to this set is enabled only when
// the loader reports it, and its absence is not an error.
const VulkanExtensionSet OptionalInstanceExtensions = {};
const VulkanExtensionSet RequiredDeviceExtensions = {"VK_KHR_swapchain", "VK_EXT_scalar_block_layout",
                                                     "VK_EXT_descriptor_indexing"};
const VulkanExtensionSet OptionalDeviceExtensions = {
    "VK_KHR_acceleration_structure", "VK_KHR_ray_tracing_pipeline", "VK_KHR_pipeline_library",
    "VK_KHR_deferred_host_operations", "VK_EXT_sample_locations", "VK_EXT_load_store_op_none",
    "VK_KHR_present_id", "VK_KHR_present_wait", "VK_GOOGLE_display_timing", "VK_EXT_layer_settings"};

// Error results are negative, so the cast prints their two's complement:
// VK_ERROR_INITIALIZATION_FAILED, -3, appears as 0xFFFFFFFD.
void vulkanReportFailure(const char* call, VkResult result) {
    fprintf(stderr, "%s failed with error code 0x%X.\n", call, unsigned(result));
}

VulkanInterface::VulkanInterface() {
    // Has to come before any other Vulkan call, because volk's function pointers are null until it
    // succeeds.
    if (volkInitialize() != VK_SUCCESS) {
        vulkanReportFailure("volkInitialize", VK_ERROR_INITIALIZATION_FAILED);
        return;
    }

    applicationInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    applicationInfo.pApplicationName = "Vidra";
    applicationInfo.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    applicationInfo.pEngineName = "Vidra";
    applicationInfo.engineVersion = VK_MAKE_VERSION(1, 0, 0);
    applicationInfo.apiVersion = VK_API_VERSION_1_2;

    uint32_t extensionCount = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> extensions(extensionCount);
    vkEnumerateInstanceExtensionProperties(nullptr, &extensionCount, extensions.data());
    // The second call writes back how many entries it filled, which can be fewer than the first
    // call counted.
    extensions.resize(extensionCount);

    // Starts with every required name and strikes out those reported, so what remains is missing.
    // If only VK_KHR_surface is reported, VK_KHR_xlib_surface is left and gets printed.
    VulkanExtensionSet absentRequired = RequiredInstanceExtensions;
    VulkanExtensionSet availableOptional;
    for (const VkExtensionProperties& extension : extensions) {
        absentRequired.erase(extension.extensionName);
        if (OptionalInstanceExtensions.count(extension.extensionName) != 0) {
            availableOptional.insert(extension.extensionName);
        }
    }
    if (!absentRequired.empty()) {
        for (const std::string& name : absentRequired) {
            fprintf(stderr, "Missing required extension: %s.\n", name.c_str());
        }
        fprintf(stderr, "Unable to create instance. Required extensions are missing.\n");
        return;
    }

    std::vector<const char*> enabledNames;
    // Iterating by reference matters: the stored c_str pointers must point into the sets, which
    // live past vkCreateInstance, and not into a loop copy.
    for (const std::string& name : RequiredInstanceExtensions) {
        enabledNames.push_back(name.c_str());
    }
    for (const std::string& name : availableOptional) {
        enabledNames.push_back(name.c_str());
    }

    VkInstanceCreateInfo createInfo = vulkanStruct<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    createInfo.pApplicationInfo = &applicationInfo;
    createInfo.enabledExtensionCount = uint32_t(enabledNames.size());
    createInfo.ppEnabledExtensionNames = enabledNames.data();
    const VkResult res = vkCreateInstance(&createInfo, nullptr, &instanceHandle);
    if (res != VK_SUCCESS) {
        instanceHandle = VK_NULL_HANDLE;
        vulkanReportFailure("vkCreateInstance", res);
        return;
    }

    volkLoadInstance(instanceHandle);
    capabilities.shaderFormat = RenderShaderFormat::SPIRV;
}

VulkanInterface::~VulkanInterface() {
    // After a failed construction vkDestroyInstance may itself be a null pointer, since
    // volkLoadInstance is what loads it.
    if (instanceHandle != VK_NULL_HANDLE) {
        vkDestroyInstance(instanceHandle, nullptr);
    }
}

// Vulkan wants an instance's child objects gone before the instance, so the device must be
// destroyed before this interface.
std::unique_ptr<RenderDevice> VulkanInterface::createDevice() {
    auto device = std::make_unique<VulkanDevice>(this);
    if (device->vk == VK_NULL_HANDLE) {
        return nullptr;
    }
    return device;
}

const RenderInterfaceCapabilities& VulkanInterface::getCapabilities() const { return capabilities; }

std::unique_ptr<RenderInterface> CreateVulkanInterface() {
    auto renderInterface = std::make_unique<VulkanInterface>();
    if (renderInterface->instanceHandle == VK_NULL_HANDLE) {
        return nullptr;
    }
    return renderInterface;
}

}  // namespace Vidra
