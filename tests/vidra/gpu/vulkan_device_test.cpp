// The Vulkan interface and device on the machine's driver.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpu_fixture.hpp"

namespace {

using namespace Vidra;
using gpu_test::GpuTest;

TEST_F(GpuTest, InterfaceAndDeviceOnTheCpuDriver) {
    EXPECT_EQ(renderInterface->getCapabilities().shaderFormat, RenderShaderFormat::SPIRV);
    const RenderDeviceDescription& description = device->getDescription();
    EXPECT_NE(description.name.find("llvmpipe"), std::string::npos) << description.name;
    EXPECT_NE(description.driverVersion, 0u);
    const RenderDeviceCapabilities& capabilities = device->getCapabilities();
    EXPECT_GE(capabilities.maxTextureSize, 4096u);
    EXPECT_FALSE(capabilities.raytracing);
    EXPECT_FALSE(capabilities.raytracingStateUpdate);
    EXPECT_EQ(capabilities.preferHDR, description.dedicatedVideoMemory > 0x20000000);
    // The CPU driver has no descriptor indexing; its boundless ranges become bounded arrays.
    EXPECT_FALSE(capabilities.descriptorIndexing);
    EXPECT_GT(vulkanDevice().boundedDescriptorArraySize(VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE), 0u);

    const RenderSampleCounts color = device->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(color, vulkanDevice().deviceProperties.limits.framebufferColorSampleCounts);
    EXPECT_TRUE(color & RenderSampleCount::COUNT_1);
    EXPECT_EQ(device->getSampleCountsSupported(RenderFormat::D32_FLOAT),
              vulkanDevice().deviceProperties.limits.framebufferDepthSampleCounts);
    EXPECT_EQ(device->getSampleCountsSupported(RenderFormat::D16_UNORM),
              vulkanDevice().deviceProperties.limits.framebufferDepthSampleCounts);
}

// The fixture's check would miss every fault if the layer were not listening.
TEST_F(GpuTest, ValidationErrorsReachTheLog) {
    RenderSamplerDesc desc;
    desc.mipLODBias = 1.0e6f;  // far beyond any device's bias limit
    auto sampler = device->createSampler(desc);
    sampler.reset();
    EXPECT_NE(gpu_test::takeValidationLog().find("Validation Error"), std::string::npos);
}

TEST_F(GpuTest, EachDeviceIsChosenAnewAndQueuesShareTheFamilyQueues) {
    auto second = renderInterface->createDevice();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getDescription().name, device->getDescription().name);
    second.reset();

    // Queues of one type spread over the family's queues, least shared first.
    auto& device = vulkanDevice();
    const uint32_t family = device.familyForType[0];
    const size_t queueCount = device.familyQueues[family].sharedQueues.size();
    ASSERT_GE(queueCount, 1u);
    std::vector<std::unique_ptr<RenderCommandQueue>> queues;
    for (size_t i = 0; i < queueCount + 1; i++) {
        queues.push_back(device.createCommandQueue(RenderCommandListType::UNKNOWN));
        EXPECT_EQ(static_cast<VulkanCommandQueue*>(queues.back().get())->family, family);
        EXPECT_EQ(static_cast<VulkanCommandQueue*>(queues.back().get())->slot, (i + 1) % queueCount);
    }
}

// A driver that reports the ray-tracing extensions, simulated over the CPU
// driver: the extensions are added to what it reports and taken out again of
// what reaches it, so the device is made for real.
const char* const spoofedExtensions[] = {"VK_KHR_acceleration_structure", "VK_KHR_ray_tracing_pipeline",
                                         "VK_KHR_pipeline_library", "VK_KHR_deferred_host_operations"};
constexpr uint32_t SpoofedGroupAlignment = 64;

bool isSpoofed(const char* name) {
    for (const char* spoofed : spoofedExtensions) {
        if (strcmp(name, spoofed) == 0) {
            return true;
        }
    }
    return false;
}

PFN_vkEnumerateDeviceExtensionProperties realEnumerate = nullptr;
VkResult VKAPI_PTR enumerateWithRayTracing(VkPhysicalDevice physicalDevice, const char* layer, uint32_t* count,
                                           VkExtensionProperties* properties) {
    uint32_t realCount = 0;
    realEnumerate(physicalDevice, layer, &realCount, nullptr);
    std::vector<VkExtensionProperties> all(realCount);
    realEnumerate(physicalDevice, layer, &realCount, all.data());
    all.resize(realCount);
    for (const char* name : spoofedExtensions) {
        VkExtensionProperties extension = {};
        strcpy(extension.extensionName, name);
        extension.specVersion = 1;
        all.push_back(extension);
    }
    if (properties == nullptr) {
        *count = uint32_t(all.size());
        return VK_SUCCESS;
    }
    const uint32_t written = std::min<uint32_t>(*count, uint32_t(all.size()));
    std::copy_n(all.begin(), written, properties);
    *count = written;
    return written < all.size() ? VK_INCOMPLETE : VK_SUCCESS;
}

PFN_vkGetPhysicalDeviceProperties2 realProperties2 = nullptr;
void VKAPI_PTR propertiesWithRayTracing(VkPhysicalDevice physicalDevice, VkPhysicalDeviceProperties2* properties) {
    auto* next = static_cast<VkBaseOutStructure*>(properties->pNext);
    if (next != nullptr && next->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR) {
        auto* rayTracing = reinterpret_cast<VkPhysicalDeviceRayTracingPipelinePropertiesKHR*>(next);
        properties->pNext = rayTracing->pNext;
        realProperties2(physicalDevice, properties);
        properties->pNext = rayTracing;
        rayTracing->shaderGroupBaseAlignment = SpoofedGroupAlignment;
        return;
    }
    realProperties2(physicalDevice, properties);
}

PFN_vkCreateDevice realCreateDevice = nullptr;
bool rayTracingFeaturesAsked = false;
VkResult VKAPI_PTR createDeviceWithoutRayTracing(VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo* info,
                                                 const VkAllocationCallbacks* callbacks, VkDevice* device) {
    VkDeviceCreateInfo stripped = *info;
    std::vector<const char*> names;
    for (uint32_t i = 0; i < info->enabledExtensionCount; i++) {
        if (!isSpoofed(info->ppEnabledExtensionNames[i])) {
            names.push_back(info->ppEnabledExtensionNames[i]);
        }
    }
    stripped.enabledExtensionCount = uint32_t(names.size());
    stripped.ppEnabledExtensionNames = names.data();
    // Unlink the feature records of the spoofed extensions (and the device
    // addresses they bring) from the chain.
    auto* link = reinterpret_cast<VkBaseOutStructure*>(&stripped);
    while (link->pNext != nullptr) {
        const VkStructureType type = link->pNext->sType;
        if (type == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR ||
            type == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR ||
            type == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES) {
            rayTracingFeaturesAsked = true;
            link->pNext = link->pNext->pNext;
        } else {
            link = link->pNext;
        }
    }
    return realCreateDevice(physicalDevice, &stripped, callbacks, device);
}

// Nothing ray-tracing is built, so a device whose driver has the extensions
// still reports no ray tracing.
TEST_F(GpuTest, RayTracingExtensionsDoNotMakeARayTracingDevice) {
    realEnumerate = vkEnumerateDeviceExtensionProperties;
    realProperties2 = vkGetPhysicalDeviceProperties2;
    realCreateDevice = vkCreateDevice;
    vkEnumerateDeviceExtensionProperties = &enumerateWithRayTracing;
    vkGetPhysicalDeviceProperties2 = &propertiesWithRayTracing;
    vkCreateDevice = &createDeviceWithoutRayTracing;
    rayTracingFeaturesAsked = false;
    auto spoofed = renderInterface->createDevice();
    vkEnumerateDeviceExtensionProperties = realEnumerate;
    vkGetPhysicalDeviceProperties2 = realProperties2;
    vkCreateDevice = realCreateDevice;
    ASSERT_NE(spoofed, nullptr);
    auto& spoofedDevice = *static_cast<VulkanDevice*>(spoofed.get());
    ASSERT_NE(spoofedDevice.vk, VK_NULL_HANDLE);
    // The device did take the extensions for real ones.
    EXPECT_TRUE(rayTracingFeaturesAsked);
    EXPECT_EQ(spoofedDevice.rayTracingProperties.shaderGroupBaseAlignment, SpoofedGroupAlignment);
    EXPECT_FALSE(spoofed->getCapabilities().raytracing);
}

// Set-up failures come back as null results with the reason on stderr.
TEST(VulkanSetupFailure, NoDriverGivesNullWithAMessage) {
    EXPECT_EXIT(
        {
            setenv("VK_DRIVER_FILES", "/nonexistent/driver.json", 1);
            unsetenv("VK_ICD_FILENAMES");
            unsetenv("VK_INSTANCE_LAYERS");
            auto renderInterface = CreateVulkanInterface();
            const bool noDevice = renderInterface == nullptr || renderInterface->createDevice() == nullptr;
            std::exit(noDevice ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        "Missing required extension: VK_KHR_surface|vkCreateInstance failed with error code 0x|Unable to find devices");
}

}  // namespace
