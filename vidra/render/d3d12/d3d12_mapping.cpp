// The Direct3D 12 translation tables of the render interface's values.

#include "render/d3d12/d3d12_mapping.hpp"

namespace Vidra {

// Turns the render interface's enums, flags and descriptions into Direct3D 12 values, with
// functions that keep no state. Some use a switch; others rely on the numbers of both enums lining
// up and range-check or shift them, so renumbering a render enum breaks them. Input that matches
// no case gets a default instead of an error. In the buffer barrier function the tests run in
// order and the first match decides.
uint32_t d3d12BufferBarrierState(RenderBarrierStages stages, RenderBufferFlags flags, RenderBufferAccessBits access) {
    // An acceleration structure has to stay in its one state for its whole life, so stages and
    // access are ignored.
    if (flags & RenderBufferFlag::ACCELERATION_STRUCTURE) return D3D12StateRaytracingAccelerationStructure;
    // Copies are tested before unordered access, so a copy write to an unordered-access buffer
    // becomes COPY_DEST.
    if (stages == RenderBarrierStage::COPY && access == RenderBufferAccess::WRITE) return D3D12_RESOURCE_STATE_COPY_DEST;
    if (stages == RenderBarrierStage::COPY && access == RenderBufferAccess::READ) {
        return D3D12_RESOURCE_STATE_COPY_SOURCE;
    }
    // The write bit is masked instead of compared, so read-write access lands here too, while a
    // pure read falls through.
    if ((flags & RenderBufferFlag::UNORDERED_ACCESS) && (access & RenderBufferAccess::WRITE)) {
        return D3D12_RESOURCE_STATE_UNORDERED_ACCESS;
    }
    // Direct3D 12 splits shader reads into pixel and non-pixel states, so a read from both stages
    // needs both bits.
    if (stages == (RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE) && access == RenderBufferAccess::READ) {
        return D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    }
    if (stages == RenderBarrierStage::GRAPHICS && access == RenderBufferAccess::READ) {
        // Vertex and constant buffers share one Direct3D 12 state, hence the joint test.
        if (flags & (RenderBufferFlag::VERTEX | RenderBufferFlag::CONSTANT)) {
            return D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER;
        }
        if (flags & RenderBufferFlag::INDEX) return D3D12_RESOURCE_STATE_INDEX_BUFFER;
        return D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    }
    return D3D12_RESOURCE_STATE_COMMON;
}

// The layout decides the state; stages matter just for SHADER_READ and flags just for GENERAL.
uint32_t d3d12TextureBarrierState(RenderBarrierStages stages, RenderTextureLayout layout, RenderTextureFlags flags) {
    switch (layout) {
    case RenderTextureLayout::GENERAL:
        return (flags & RenderTextureFlag::UNORDERED_ACCESS) ? D3D12_RESOURCE_STATE_UNORDERED_ACCESS
                                                             : D3D12_RESOURCE_STATE_COMMON;
    case RenderTextureLayout::SHADER_READ:
        // The stage mask is compared whole: graphics or compute alone narrows the state, and a mix
        // of the two gets both bits.
        if (stages == RenderBarrierStage::GRAPHICS) return D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
        if (stages == RenderBarrierStage::COMPUTE) return D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
        return D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    case RenderTextureLayout::COLOR_WRITE: return D3D12_RESOURCE_STATE_RENDER_TARGET;
    case RenderTextureLayout::DEPTH_WRITE: return D3D12_RESOURCE_STATE_DEPTH_WRITE;
    case RenderTextureLayout::DEPTH_READ:
        // The shader-read bits let a depth texture be sampled while it is bound for read-only
        // depth testing.
        return D3D12_RESOURCE_STATE_DEPTH_READ | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
               D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    case RenderTextureLayout::COPY_SOURCE: return D3D12_RESOURCE_STATE_COPY_SOURCE;
    case RenderTextureLayout::COPY_DEST: return D3D12_RESOURCE_STATE_COPY_DEST;
    case RenderTextureLayout::RESOLVE_SOURCE: return D3D12_RESOURCE_STATE_RESOLVE_SOURCE;
    case RenderTextureLayout::RESOLVE_DEST: return D3D12_RESOURCE_STATE_RESOLVE_DEST;
    default: return D3D12_RESOURCE_STATE_COMMON;
    }
}

uint32_t d3d12BufferInitialState(const RenderBufferDesc& desc) {
    uint32_t state = D3D12_RESOURCE_STATE_COMMON;
    if (desc.flags & RenderBufferFlag::ACCELERATION_STRUCTURE) state |= D3D12StateRaytracingAccelerationStructure;
    // Direct3D 12 fixes the starting state by heap type: upload resources must be in GENERIC_READ
    // and readback resources in COPY_DEST.
    if (desc.heapType == RenderHeapType::UPLOAD) state |= D3D12_RESOURCE_STATE_GENERIC_READ;
    else if (desc.heapType == RenderHeapType::READBACK) state |= D3D12_RESOURCE_STATE_COPY_DEST;
    return state;
}

// Builds write acceleration structures and their scratch memory through unordered access, so those
// buffers get the flag without asking for it.
D3D12_RESOURCE_FLAGS d3d12BufferResourceFlags(RenderBufferFlags flags) {
    constexpr RenderBufferFlags unordered = RenderBufferFlag::ACCELERATION_STRUCTURE |
                                            RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH |
                                            RenderBufferFlag::UNORDERED_ACCESS;
    return (flags & unordered) ? D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS : D3D12_RESOURCE_FLAG_NONE;
}

D3D12_HEAP_TYPE d3d12HeapType(RenderHeapType type) {
    switch (type) {
    case RenderHeapType::UPLOAD: return D3D12_HEAP_TYPE_UPLOAD;
    case RenderHeapType::READBACK: return D3D12_HEAP_TYPE_READBACK;
    default: return D3D12_HEAP_TYPE_DEFAULT;
    }
}

// Packs the four swizzles from red in the lowest bits to alpha in the highest. A swizzle without a
// case keeps its component in place through value = i. The identity mapping gives 0 + (1 << 3) +
// (2 << 6) + (3 << 9) = 1672, and 5768 with bit 12 set.
uint32_t d3d12ComponentMapping(const RenderComponentMapping& mapping) {
    const RenderSwizzle swizzles[4] = {mapping.r, mapping.g, mapping.b, mapping.a};
    uint32_t packed = 1u << 12;
    for (uint32_t i = 0; i < 4; i++) {
        uint32_t value;
        switch (swizzles[i]) {
        case RenderSwizzle::ZERO: value = D3D12_SHADER_COMPONENT_MAPPING_FORCE_VALUE_0; break;
        case RenderSwizzle::ONE: value = D3D12_SHADER_COMPONENT_MAPPING_FORCE_VALUE_1; break;
        case RenderSwizzle::R: value = D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_0; break;
        case RenderSwizzle::G: value = D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_1; break;
        case RenderSwizzle::B: value = D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_2; break;
        case RenderSwizzle::A: value = D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_3; break;
        default: value = i; break;
        }
        packed |= value << (3 * i);
    }
    return packed;
}

namespace {

// Values 2 to 5 are cast straight across because both enums must agree there; any other value, 0
// and 1 included, becomes WRAP.
D3D12_TEXTURE_ADDRESS_MODE addressMode(RenderTextureAddressMode mode) {
    const uint32_t value = uint32_t(mode);
    return (value >= 2 && value <= 5) ? D3D12_TEXTURE_ADDRESS_MODE(value) : D3D12_TEXTURE_ADDRESS_MODE_WRAP;
}

}  // namespace

D3D12_COMPARISON_FUNC d3d12ComparisonFunc(RenderComparisonFunction function) {
    const uint32_t value = uint32_t(function);
    return (value >= 2 && value <= 8) ? D3D12_COMPARISON_FUNC(value) : D3D12_COMPARISON_FUNC_NEVER;
}

// Anisotropic filtering replaces the three separate filter choices; otherwise the filter is built
// from bits. The comparison function is filled in either way, though Direct3D 12 uses it just with
// a comparison filter.
D3D12_SAMPLER_DESC d3d12SamplerDesc(const RenderSamplerDesc& desc) {
    D3D12_SAMPLER_DESC sampler = {};
    if (desc.anisotropyEnabled) {
        sampler.Filter = desc.comparisonEnabled ? D3D12_FILTER_COMPARISON_ANISOTROPIC : D3D12_FILTER_ANISOTROPIC;
    } else {
        uint32_t filter = 0;
        // The bits follow the D3D12_FILTER layout: linear for all three gives 0x10 + 0x04 + 0x01 =
        // 0x15, and comparison raises it to 0x95.
        if (desc.minFilter == RenderFilter::LINEAR) filter |= 0x10;
        if (desc.magFilter == RenderFilter::LINEAR) filter |= 0x04;
        if (desc.mipmapMode == RenderMipmapMode::LINEAR) filter |= 0x01;
        if (desc.comparisonEnabled) filter |= 0x80;
        sampler.Filter = D3D12_FILTER(filter);
    }
    sampler.AddressU = addressMode(desc.addressU);
    sampler.AddressV = addressMode(desc.addressV);
    sampler.AddressW = addressMode(desc.addressW);
    sampler.MipLODBias = desc.mipLODBias;
    sampler.MaxAnisotropy = desc.anisotropyEnabled ? desc.maxAnisotropy : 1;
    sampler.ComparisonFunc = d3d12ComparisonFunc(desc.comparisonFunc);
    switch (desc.borderColor) {
    // The descriptor starts zeroed, which already is transparent black, so opaque black needs just
    // its alpha.
    case RenderBorderColor::OPAQUE_BLACK: sampler.BorderColor[3] = 1.0f; break;
    case RenderBorderColor::OPAQUE_WHITE:
        for (float& c : sampler.BorderColor) c = 1.0f;
        break;
    default: break;
    }
    sampler.MinLOD = desc.minLOD;
    sampler.MaxLOD = desc.maxLOD;
    return sampler;
}

D3D12_STATIC_BORDER_COLOR d3d12StaticBorderColor(RenderBorderColor color) {
    switch (color) {
    case RenderBorderColor::OPAQUE_WHITE: return D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE;
    case RenderBorderColor::OPAQUE_BLACK: return D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK;
    default: return D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK;
    }
}

D3D12_SHADER_VISIBILITY d3d12ShaderVisibility(RenderShaderVisibility visibility) {
    switch (visibility) {
    case RenderShaderVisibility::VERTEX: return D3D12_SHADER_VISIBILITY_VERTEX;
    case RenderShaderVisibility::GEOMETRY: return D3D12_SHADER_VISIBILITY_GEOMETRY;
    case RenderShaderVisibility::PIXEL: return D3D12_SHADER_VISIBILITY_PIXEL;
    default: return D3D12_SHADER_VISIBILITY_ALL;
    }
}

// Types without a case become shader resource views, so a new writable type has to join the UAV
// group.
D3D12_DESCRIPTOR_RANGE_TYPE d3d12DescriptorRangeType(RenderDescriptorRangeType type) {
    switch (type) {
    case RenderDescriptorRangeType::CONSTANT_BUFFER: return D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
    case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_TEXTURE:
    case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
    case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER: return D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
    case RenderDescriptorRangeType::SAMPLER: return D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
    default: return D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    }
}

// D3D12_BLEND has no 12 or 13, so values from 12 on move up by two: 12 becomes 14 and 17 becomes
// 19. Values 2 to 11 pass unchanged.
D3D12_BLEND d3d12Blend(RenderBlend blend) {
    const uint32_t value = uint32_t(blend);
    if (value >= 2 && value <= 11) return D3D12_BLEND(value);
    if (value >= 12 && value <= 17) return D3D12_BLEND(value + 2);
    return D3D12_BLEND_ZERO;
}

D3D12_BLEND_OP d3d12BlendOp(RenderBlendOperation operation) {
    const uint32_t value = uint32_t(operation);
    return (value >= 2 && value <= 5) ? D3D12_BLEND_OP(value) : D3D12_BLEND_OP_ADD;
}

// D3D12_LOGIC_OP starts at 0 with CLEAR, so values shift down by one: 2 becomes 1 and 16 becomes
// 15. Value 1 reaches CLEAR through the default.
D3D12_LOGIC_OP d3d12LogicOp(RenderLogicOperation operation) {
    const uint32_t value = uint32_t(operation);
    return (value >= 2 && value <= 16) ? D3D12_LOGIC_OP(value - 1) : D3D12_LOGIC_OP_CLEAR;
}

D3D_PRIMITIVE_TOPOLOGY d3d12Topology(RenderPrimitiveTopology topology) {
    switch (topology) {
    case RenderPrimitiveTopology::POINT_LIST: return D3D_PRIMITIVE_TOPOLOGY_POINTLIST;
    case RenderPrimitiveTopology::LINE_LIST: return D3D_PRIMITIVE_TOPOLOGY_LINELIST;
    case RenderPrimitiveTopology::TRIANGLE_LIST: return D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    case RenderPrimitiveTopology::TRIANGLE_STRIP: return D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
    default: return D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    }
}

// This is the coarse class a pipeline state wants, whereas d3d12Topology gives the exact one for a
// command list; triangle lists and strips therefore share a value.
D3D12_PRIMITIVE_TOPOLOGY_TYPE d3d12TopologyType(RenderPrimitiveTopology topology) {
    switch (topology) {
    case RenderPrimitiveTopology::POINT_LIST: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
    case RenderPrimitiveTopology::LINE_LIST: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE;
    case RenderPrimitiveTopology::TRIANGLE_LIST:
    case RenderPrimitiveTopology::TRIANGLE_STRIP: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    default: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED;
    }
}

}  // namespace Vidra
