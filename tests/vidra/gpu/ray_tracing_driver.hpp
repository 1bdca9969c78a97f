#pragma once
// A driver that reports the ray-tracing extensions, simulated over the CPU
// driver: the extensions are added to what it reports and taken out again of
// what reaches it, so the device is made for real and all but the ray-tracing
// entry points run on the CPU driver under the validation layer.

#include <memory>

#include "render/vulkan/vulkan_backend.hpp"

namespace gpu_test {

// The ray-tracing pipeline properties the simulated driver reports.
inline constexpr uint32_t SimulatedHandleSize = 32;
inline constexpr uint32_t SimulatedHandleAlignment = 32;
inline constexpr uint32_t SimulatedBaseAlignment = 64;

struct SimulatedRayTracingDevice {
    std::unique_ptr<Vidra::RenderDevice> device;
    // The creation chain asked for the acceleration-structure and
    // ray-tracing-pipeline features.
    bool rayTracingFeaturesAsked = false;
};

SimulatedRayTracingDevice createSimulatedRayTracingDevice(Vidra::RenderInterface& renderInterface);

}  // namespace gpu_test
