#include <algorithm>
#include <cstdio>

#include "render/vulkan/vulkan_backend.hpp"
#include "render/vulkan/vulkan_struct.hpp"
#include "render/vulkan/vulkan_mapping.hpp"

namespace Vidra {

namespace {

constexpr uint32_t MaxQueuesPerFamily = 4;

bool has(const VulkanExtensionSet& set, const char* name) { return set.count(name) != 0; }

}  // namespace

VulkanDevice::VulkanDevice(VulkanInterface* renderInterface) : parentInterface(renderInterface) {
    description.name = "Unknown";
    const VkInstance instance = parentInterface->instanceHandle;

    uint32_t deviceCount = 0;
    vkEnumeratePhysicalDevices(instance, &deviceCount, nullptr);
    std::vector<VkPhysicalDevice> physicalDevices(deviceCount);
    vkEnumeratePhysicalDevices(instance, &deviceCount, physicalDevices.data());
    physicalDevices.resize(deviceCount);
    if (physicalDevices.empty()) {
        fprintf(stderr, "Unable to find devices that support Vulkan.\n");
        return;
    }

    std::vector<VkPhysicalDeviceType> types;
    std::vector<VkPhysicalDeviceProperties> properties(physicalDevices.size());
    for (size_t i = 0; i < physicalDevices.size(); i++) {
        vkGetPhysicalDeviceProperties(physicalDevices[i], &properties[i]);
        types.push_back(properties[i].deviceType);
    }
    const int chosen = choosePhysicalDevice(types);
    if (chosen < 0) {
        fprintf(stderr, "Unable to find a device with the required features.\n");
        return;
    }
    physicalDevice = physicalDevices[size_t(chosen)];
    description.name = properties[size_t(chosen)].deviceName;
    description.vendorId = properties[size_t(chosen)].vendorID;
    description.driverVersion = properties[size_t(chosen)].driverVersion;
    apiVersion = std::min(parentInterface->applicationInfo.apiVersion, properties[size_t(chosen)].apiVersion);

    // Extensions: a required one that became part of the core API at the
    // version the device is used at counts as present.
    uint32_t extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> extensions(extensionCount);
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &extensionCount, extensions.data());
    extensions.resize(extensionCount);
    VulkanExtensionSet reported;
    VulkanExtensionSet availableOptional;
    for (const VkExtensionProperties& extension : extensions) {
        reported.insert(extension.extensionName);
        if (has(OptionalDeviceExtensions, extension.extensionName)) {
            availableOptional.insert(extension.extensionName);
        }
    }
    const std::vector<std::string> absentRequired = missingExtensions(RequiredDeviceExtensions, reported, apiVersion);
    if (!absentRequired.empty()) {
        for (const std::string& name : absentRequired) {
            fprintf(stderr, "Missing required extension: %s.\n", name.c_str());
        }
        fprintf(stderr, "Unable to create device. Required extensions are missing.\n");
        return;
    }

    vkGetPhysicalDeviceProperties(physicalDevice, &deviceProperties);

    // Feature query.
    const bool presentExtensions =
        has(availableOptional, "VK_KHR_present_wait") && has(availableOptional, "VK_KHR_present_id");
    VkPhysicalDevicePresentWaitFeaturesKHR presentWaitFeatures = vulkanStruct<VkPhysicalDevicePresentWaitFeaturesKHR>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR);
    VkPhysicalDevicePresentIdFeaturesKHR presentIdFeatures = vulkanStruct<VkPhysicalDevicePresentIdFeaturesKHR>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR);
    VkPhysicalDeviceScalarBlockLayoutFeatures scalarBlockLayoutFeatures = vulkanStruct<VkPhysicalDeviceScalarBlockLayoutFeatures>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SCALAR_BLOCK_LAYOUT_FEATURES);
    VkPhysicalDeviceDescriptorIndexingFeatures descriptorIndexingFeatures = vulkanStruct<VkPhysicalDeviceDescriptorIndexingFeatures>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES);
    VkPhysicalDeviceFeatures2 features = vulkanStruct<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    scalarBlockLayoutFeatures.pNext = &descriptorIndexingFeatures;
    if (presentExtensions) {
        presentWaitFeatures.pNext = &presentIdFeatures;
        presentIdFeatures.pNext = &scalarBlockLayoutFeatures;
        features.pNext = &presentWaitFeatures;
    } else {
        features.pNext = &scalarBlockLayoutFeatures;
    }
    vkGetPhysicalDeviceFeatures2(physicalDevice, &features);

    const bool descriptorIndexing = descriptorIndexingFeatures.descriptorBindingPartiallyBound &&
                                    descriptorIndexingFeatures.descriptorBindingVariableDescriptorCount &&
                                    descriptorIndexingFeatures.runtimeDescriptorArray;
    const bool scalarBlockLayout = scalarBlockLayoutFeatures.scalarBlockLayout;
    const bool presentWait =
        presentExtensions && presentIdFeatures.presentId && presentWaitFeatures.presentWait;

    // Ray tracing.
    const bool raytracing = has(availableOptional, "VK_KHR_ray_tracing_pipeline");
    VkPhysicalDeviceAccelerationStructureFeaturesKHR accelerationStructureFeatures = vulkanStruct<VkPhysicalDeviceAccelerationStructureFeaturesKHR>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR);
    VkPhysicalDeviceBufferDeviceAddressFeatures bufferDeviceAddressFeatures = vulkanStruct<VkPhysicalDeviceBufferDeviceAddressFeatures>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES);
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR rayTracingPipelineFeatures = vulkanStruct<VkPhysicalDeviceRayTracingPipelineFeaturesKHR>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR);
    void* creationChain = nullptr;
    if (raytracing) {
        rayTracingProperties = vulkanStruct<std::remove_reference_t<decltype(rayTracingProperties)>>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR);
        VkPhysicalDeviceProperties2 properties2 = vulkanStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
        properties2.pNext = &rayTracingProperties;
        vkGetPhysicalDeviceProperties2(physicalDevice, &properties2);
        accelerationStructureFeatures.accelerationStructure = VK_TRUE;
        bufferDeviceAddressFeatures.bufferDeviceAddress = VK_TRUE;
        rayTracingPipelineFeatures.rayTracingPipeline = VK_TRUE;
        accelerationStructureFeatures.pNext = &bufferDeviceAddressFeatures;
        bufferDeviceAddressFeatures.pNext = &rayTracingPipelineFeatures;
        creationChain = &accelerationStructureFeatures;
    }

    if (has(availableOptional, "VK_EXT_sample_locations")) {
        sampleLocationLimits = vulkanStruct<std::remove_reference_t<decltype(sampleLocationLimits)>>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SAMPLE_LOCATIONS_PROPERTIES_EXT);
        VkPhysicalDeviceProperties2 properties2 = vulkanStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
        properties2.pNext = &sampleLocationLimits;
        vkGetPhysicalDeviceProperties2(physicalDevice, &properties2);
    }

    // The creation chain, built from its end.
    if (descriptorIndexing) {
        descriptorIndexingFeatures.pNext = creationChain;
        creationChain = &descriptorIndexingFeatures;
    }
    if (scalarBlockLayout) {
        scalarBlockLayoutFeatures.pNext = creationChain;
        creationChain = &scalarBlockLayoutFeatures;
    }
    if (presentWait) {
        presentIdFeatures.pNext = creationChain;
        presentWaitFeatures.pNext = &presentIdFeatures;
        creationChain = &presentWaitFeatures;
    }

    // Queue families.
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &familyCount, families.data());
    families.resize(familyCount);
    familyForType = chooseQueueFamilies(families);
    familyQueues.resize(families.size());

    static const float priorities[MaxQueuesPerFamily] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<VkDeviceQueueCreateInfo> queueInfos;
    std::vector<uint32_t> distinctFamilies(familyForType.begin(), familyForType.end());
    std::sort(distinctFamilies.begin(), distinctFamilies.end());
    distinctFamilies.erase(std::unique(distinctFamilies.begin(), distinctFamilies.end()), distinctFamilies.end());
    for (uint32_t family : distinctFamilies) {
        if (family >= families.size()) {
            continue;
        }
        VkDeviceQueueCreateInfo queueInfo = vulkanStruct<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
        queueInfo.queueFamilyIndex = family;
        queueInfo.queueCount = std::min(families[family].queueCount, MaxQueuesPerFamily);
        queueInfo.pQueuePriorities = priorities;
        queueInfos.push_back(queueInfo);
        familyQueues[family].sharedQueues.resize(queueInfo.queueCount);
    }

    // Required extensions that are part of the core API are not named when
    // the device does not report them.
    std::vector<const char*> enabledNames;
    for (const std::string& name : RequiredDeviceExtensions) {
        if (reported.count(name) != 0) {
            enabledNames.push_back(name.c_str());
        }
    }
    for (const std::string& name : availableOptional) {
        enabledNames.push_back(name.c_str());
    }

    VkDeviceCreateInfo createInfo = vulkanStruct<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    createInfo.pNext = creationChain;
    createInfo.queueCreateInfoCount = uint32_t(queueInfos.size());
    createInfo.pQueueCreateInfos = queueInfos.data();
    createInfo.enabledExtensionCount = uint32_t(enabledNames.size());
    createInfo.ppEnabledExtensionNames = enabledNames.data();
    createInfo.pEnabledFeatures = &features.features;
    const VkResult res = vkCreateDevice(physicalDevice, &createInfo, nullptr, &vk);
    if (!vulkanCreated(res, "vkCreateDevice", vk)) return;

    for (uint32_t family = 0; family < familyQueues.size(); family++) {
        for (uint32_t index = 0; index < familyQueues[family].sharedQueues.size(); index++) {
            vkGetDeviceQueue(vk, family, index, &familyQueues[family].sharedQueues[index].vk);
        }
    }

    memoryAllocator = std::make_unique<VulkanMemoryAllocator>(physicalDevice, vk, raytracing);
    const VkPhysicalDeviceMemoryProperties& memory = memoryAllocator->memoryProperties();
    for (uint32_t heap = 0; heap < memory.memoryHeapCount; heap++) {
        if (memory.memoryHeaps[heap].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) {
            description.dedicatedVideoMemory = std::max(description.dedicatedVideoMemory, memory.memoryHeaps[heap].size);
        }
    }

    capabilities.raytracing = raytracing;
    capabilities.raytracingStateUpdate = false;
    capabilities.sampleLocations = has(availableOptional, "VK_EXT_sample_locations");
    capabilities.descriptorIndexing = descriptorIndexing;
    capabilities.scalarBlockLayout = scalarBlockLayout;
    capabilities.presentWait = presentWait;
    capabilities.displayTiming = has(availableOptional, "VK_GOOGLE_display_timing");
    capabilities.maxTextureSize = deviceProperties.limits.maxImageDimension2D;
    capabilities.preferHDR = preferHDRFor(description.dedicatedVideoMemory);
    capabilities.boundedTextureArraySize =
        descriptorIndexing ? 0 : boundedDescriptorArraySize(VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
    hasLoadStoreOpNone = has(availableOptional, "VK_EXT_load_store_op_none");
}

VulkanDevice::~VulkanDevice() {
    memoryAllocator.reset();
    if (vk != VK_NULL_HANDLE) {
        vkDestroyDevice(vk, nullptr);
    }
}

uint32_t VulkanDevice::boundedDescriptorArraySize(VkDescriptorType type) const {
    const VkPhysicalDeviceLimits& limits = deviceProperties.limits;
    uint32_t limit = 0;
    switch (type) {
    case VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE:
    case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
    case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER:
        limit = std::min(limits.maxPerStageDescriptorSampledImages, limits.maxDescriptorSetSampledImages);
        break;
    case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
    case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER:
        limit = std::min(limits.maxPerStageDescriptorStorageImages, limits.maxDescriptorSetStorageImages);
        break;
    case VK_DESCRIPTOR_TYPE_SAMPLER:
        limit = std::min(limits.maxPerStageDescriptorSamplers, limits.maxDescriptorSetSamplers);
        break;
    case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
        limit = std::min(limits.maxPerStageDescriptorUniformBuffers, limits.maxDescriptorSetUniformBuffers);
        break;
    case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
        limit = std::min(limits.maxPerStageDescriptorStorageBuffers, limits.maxDescriptorSetStorageBuffers);
        break;
    default:
        limit = 4;
        break;
    }
    return std::max(limit / 4, 1u);
}

std::unique_ptr<RenderDescriptorSet> VulkanDevice::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    return std::make_unique<VulkanDescriptorSet>(this, desc);
}

std::unique_ptr<RenderShader> VulkanDevice::createShader(const void* data, uint64_t size, const char* entryPointName,
                                                         RenderShaderFormat format) {
    return std::make_unique<VulkanShader>(this, data, size, entryPointName, format);
}

std::unique_ptr<RenderSampler> VulkanDevice::createSampler(const RenderSamplerDesc& desc) {
    return std::make_unique<VulkanSampler>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createComputePipeline(const RenderComputePipelineDesc& desc) {
    return std::make_unique<VulkanComputePipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> VulkanDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    return std::make_unique<VulkanGraphicsPipeline>(this, desc);
}

std::unique_ptr<RenderCommandQueue> VulkanDevice::createCommandQueue(RenderCommandListType type) {
    return std::make_unique<VulkanCommandQueue>(this, type);
}

std::unique_ptr<RenderBuffer> VulkanDevice::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<VulkanBuffer>(this, desc);
}

std::unique_ptr<RenderTexture> VulkanDevice::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<VulkanTexture>(this, nullptr, desc);
}

std::unique_ptr<RenderAccelerationStructure> VulkanDevice::createAccelerationStructure(
    const RenderAccelerationStructureDesc& desc) {
    return std::make_unique<VulkanAccelerationStructure>(this, desc);
}

std::unique_ptr<RenderPool> VulkanDevice::createPool(const RenderPoolDesc& desc) {
    return std::make_unique<VulkanPool>(this, desc);
}

std::unique_ptr<RenderPipelineLayout> VulkanDevice::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
    return std::make_unique<VulkanPipelineLayout>(this, desc);
}

std::unique_ptr<RenderCommandFence> VulkanDevice::createCommandFence() {
    return std::make_unique<VulkanCommandFence>(this);
}

std::unique_ptr<RenderCommandSemaphore> VulkanDevice::createCommandSemaphore() {
    return std::make_unique<VulkanCommandSemaphore>(this);
}

std::unique_ptr<RenderFramebuffer> VulkanDevice::createFramebuffer(const RenderFramebufferDesc& desc) {
    return std::make_unique<VulkanFramebuffer>(this, desc);
}

const RenderDeviceCapabilities& VulkanDevice::getCapabilities() const { return capabilities; }

const RenderDeviceDescription& VulkanDevice::getDescription() const { return description; }

RenderSampleCounts VulkanDevice::getSampleCountsSupported(RenderFormat format) const {
    if (format == RenderFormat::D16_UNORM || format == RenderFormat::D32_FLOAT) {
        return deviceProperties.limits.framebufferDepthSampleCounts;
    }
    return deviceProperties.limits.framebufferColorSampleCounts;
}

// Acceleration structures.

VulkanAccelerationStructure::VulkanAccelerationStructure(VulkanDevice* device,
                                                         const RenderAccelerationStructureDesc& desc)
    : device(device), type(desc.type) {
    if (!device->capabilities.raytracing || vkCreateAccelerationStructureKHR == nullptr) {
        vulkanReportFailure("vkCreateAccelerationStructureKHR", VK_ERROR_FEATURE_NOT_PRESENT);
        return;
    }
    const auto* placeBuffer = static_cast<const VulkanBuffer*>(desc.buffer.buffer);
    VkAccelerationStructureCreateInfoKHR createInfo = vulkanStruct<VkAccelerationStructureCreateInfoKHR>(VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR);
    createInfo.buffer = placeBuffer != nullptr ? placeBuffer->vk : VK_NULL_HANDLE;
    createInfo.offset = desc.buffer.offset;
    createInfo.size = desc.size;
    switch (desc.type) {
    case RenderAccelerationStructureType::TOP_LEVEL:
        createInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
        break;
    case RenderAccelerationStructureType::BOTTOM_LEVEL:
        createInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
        break;
    default:
        createInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_MAX_ENUM_KHR;
        break;
    }
    const VkResult res = vkCreateAccelerationStructureKHR(device->vk, &createInfo, nullptr, &vk);
    if (vulkanCreated(res, "vkCreateAccelerationStructureKHR", vk) &&
        desc.type == RenderAccelerationStructureType::BOTTOM_LEVEL) {
        buffer = createInfo.buffer;
        offset = createInfo.offset;
        device->registerBottomLevelStructure(this);
    }
}

VulkanAccelerationStructure::~VulkanAccelerationStructure() {
    if (vk != VK_NULL_HANDLE) {
        device->unregisterBottomLevelStructure(this);
        vkDestroyAccelerationStructureKHR(device->vk, vk, nullptr);
    }
}

void VulkanDevice::registerBottomLevelStructure(const VulkanAccelerationStructure* structure) {
    const std::lock_guard<std::mutex> lock(bottomLevelStructuresMutex);
    bottomLevelStructures[{structure->buffer, structure->offset}] = structure;
}

void VulkanDevice::unregisterBottomLevelStructure(const VulkanAccelerationStructure* structure) {
    const std::lock_guard<std::mutex> lock(bottomLevelStructuresMutex);
    const auto found = bottomLevelStructures.find({structure->buffer, structure->offset});
    if (found != bottomLevelStructures.end() && found->second == structure) {
        bottomLevelStructures.erase(found);
    }
}

VkDeviceAddress VulkanDevice::bottomLevelStructureAddress(const RenderBufferReference& reference) const {
    const auto* buffer = static_cast<const VulkanBuffer*>(reference.buffer);
    if (buffer == nullptr) {
        return 0;
    }
    VkAccelerationStructureKHR handle = VK_NULL_HANDLE;
    {
        const std::lock_guard<std::mutex> lock(bottomLevelStructuresMutex);
        const auto found = bottomLevelStructures.find({buffer->vk, reference.offset});
        if (found == bottomLevelStructures.end()) {
            return 0;
        }
        handle = found->second->vk;
    }
    VkAccelerationStructureDeviceAddressInfoKHR info = vulkanStruct<VkAccelerationStructureDeviceAddressInfoKHR>(
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_DEVICE_ADDRESS_INFO_KHR);
    info.accelerationStructure = handle;
    return vkGetAccelerationStructureDeviceAddressKHR(vk, &info);
}

}  // namespace Vidra
