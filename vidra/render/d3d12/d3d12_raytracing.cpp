// Ray tracing: vkd3d offers none, so the device reports it absent and these
// operations leave their records as they are.

#include "render/d3d12/d3d12_backend.hpp"

namespace Vidra {

std::unique_ptr<RenderPipeline> D3D12Device::createRaytracingPipeline(const RenderRaytracingPipelineDesc&,
                                                                      const RenderPipeline*) {
    return std::make_unique<D3D12Pipeline>(this, RenderPipelineType::RAYTRACING);
}

void D3D12Device::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo&, const RenderBottomLevelASMesh*, uint32_t,
                                            bool, bool) {}

void D3D12Device::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo&, const RenderTopLevelASInstance*, uint32_t, bool,
                                         bool) {}

void D3D12Device::setShaderBindingTableInfo(RenderShaderBindingTableInfo&, const RenderShaderBindingGroups&,
                                            const RenderPipeline*, RenderDescriptorSet**, uint32_t) {}

}  // namespace Vidra
