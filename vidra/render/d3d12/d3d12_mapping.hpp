#pragma once
// Translations from render-interface values to Direct3D 12 values, as plain
// functions so that each table can be checked whole.

#include <cstdint>

#include "render/d3d12/d3d12_platform.hpp"
#include "render/render_records.hpp"

namespace Vidra {

// Resource state a buffer barrier asks for.
uint32_t d3d12BufferBarrierState(RenderBarrierStages stages, RenderBufferFlags flags, RenderBufferAccessBits access);
// Resource state a texture barrier asks for.
uint32_t d3d12TextureBarrierState(RenderBarrierStages stages, RenderTextureLayout layout, RenderTextureFlags flags);
// State a new buffer starts in.
uint32_t d3d12BufferInitialState(const RenderBufferDesc& desc);
D3D12_RESOURCE_FLAGS d3d12BufferResourceFlags(RenderBufferFlags flags);
D3D12_HEAP_TYPE d3d12HeapType(RenderHeapType type);

// The shader-component mapping packed as Direct3D 12 does: three bits per
// component and bit 12 always set.
uint32_t d3d12ComponentMapping(const RenderComponentMapping& mapping);

D3D12_SAMPLER_DESC d3d12SamplerDesc(const RenderSamplerDesc& desc);
D3D12_STATIC_BORDER_COLOR d3d12StaticBorderColor(RenderBorderColor color);
D3D12_SHADER_VISIBILITY d3d12ShaderVisibility(RenderShaderVisibility visibility);
D3D12_DESCRIPTOR_RANGE_TYPE d3d12DescriptorRangeType(RenderDescriptorRangeType type);

D3D12_BLEND d3d12Blend(RenderBlend blend);
D3D12_BLEND_OP d3d12BlendOp(RenderBlendOperation operation);
D3D12_LOGIC_OP d3d12LogicOp(RenderLogicOperation operation);
D3D12_COMPARISON_FUNC d3d12ComparisonFunc(RenderComparisonFunction function);
D3D_PRIMITIVE_TOPOLOGY d3d12Topology(RenderPrimitiveTopology topology);
D3D12_PRIMITIVE_TOPOLOGY_TYPE d3d12TopologyType(RenderPrimitiveTopology topology);

// Whether a newly enumerated adapter replaces the one already chosen.
inline bool d3d12AdapterReplaces(bool haveChosen, uint64_t chosenMemory, uint64_t newMemory) {
    return !haveChosen || newMemory > chosenMemory;
}
// HDR is preferred above 512 MiB of dedicated video memory.
inline bool d3d12PrefersHDR(uint64_t dedicatedVideoMemory) {
    return dedicatedVideoMemory > 512ull * 1024 * 1024;
}

struct D3D12RaytracingSupport {
    bool raytracing = false;
    bool stateUpdate = false;
};
// The options-5 tier says what the hardware can do; the device's answers for
// the ray-tracing interfaces say whether this Direct3D 12 lets the backend
// reach it. Additions to a state object need tier 1.1 and ID3D12Device7.
inline D3D12RaytracingSupport d3d12RaytracingSupport(bool options5Answered, uint32_t raytracingTier,
                                                     HRESULT device5Answer, HRESULT commandList4Answer,
                                                     HRESULT device7Answer) {
    D3D12RaytracingSupport support;
    support.raytracing = options5Answered && raytracingTier >= D3D12_RAYTRACING_TIER_1_0 &&
                         SUCCEEDED(device5Answer) && SUCCEEDED(commandList4Answer);
    support.stateUpdate =
        support.raytracing && raytracingTier > D3D12_RAYTRACING_TIER_1_0 && SUCCEEDED(device7Answer);
    return support;
}

}  // namespace Vidra
