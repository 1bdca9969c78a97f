// The Vulkan interface and device on the machine's driver.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gpu_fixture.hpp"
#include "ray_tracing_driver.hpp"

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

// A device whose driver reports the ray-tracing extensions enables them with
// their features and offers ray tracing.
TEST_F(GpuTest, RayTracingExtensionsMakeARayTracingDevice) {
    gpu_test::SimulatedRayTracingDevice simulated = gpu_test::createSimulatedRayTracingDevice(*renderInterface);
    ASSERT_NE(simulated.device, nullptr);
    auto& simulatedDevice = *static_cast<VulkanDevice*>(simulated.device.get());
    ASSERT_NE(simulatedDevice.vk, VK_NULL_HANDLE);
    // The device did take the extensions for real ones.
    EXPECT_TRUE(simulated.rayTracingFeaturesAsked);
    EXPECT_EQ(simulatedDevice.rayTracingProperties.shaderGroupBaseAlignment, gpu_test::SimulatedBaseAlignment);
    EXPECT_EQ(simulatedDevice.rayTracingProperties.shaderGroupHandleSize, gpu_test::SimulatedHandleSize);
    EXPECT_TRUE(simulated.device->getCapabilities().raytracing);
    EXPECT_FALSE(simulated.device->getCapabilities().raytracingStateUpdate);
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
