// The Direct3D 12 translation tables, each checked whole.

#include <gtest/gtest.h>

#include "render/d3d12/d3d12_mapping.hpp"

namespace {

using namespace Vidra;

// Compares the functions that turn the renderer's own enums, flags and descriptions into Direct3D
// 12 values with tables written out by hand. Many expected values are plain numbers, so an error
// in the mapping cannot hide behind the same constant on both sides. The tables also hold unknown
// and out-of-range inputs, since the functions answer those with a fallback value. No device is
// created; these are calls on plain values.
TEST(D3D12Mapping, BufferBarrierStates) {
    namespace F = RenderBufferFlag;
    namespace A = RenderBufferAccess;
    namespace S = RenderBarrierStage;
    struct Case {
        RenderBarrierStages stages;
        RenderBufferFlags flags;
        RenderBufferAccessBits access;
        uint32_t state;
    };
    // The order of the rules shows in rows that could match more than one. The acceleration
    // structure flag wins over stage and access. A copy with one access gives 0x400 for writing or
    // 0x800 for reading, even if unordered access is allowed. A copy with both accesses is
    // neither, so it gives 0x8 with the unordered access flag and 0 without it.
    const Case cases[] = {
        {S::COMPUTE, F::ACCELERATION_STRUCTURE, A::READ, 0x400000},
        {S::COPY, F::ACCELERATION_STRUCTURE, A::WRITE, 0x400000},
        {S::COPY, F::NONE, A::WRITE, 0x400},
        {S::COPY, F::UNORDERED_ACCESS, A::WRITE, 0x400},
        {S::COPY, F::NONE, A::READ, 0x800},
        {S::COPY, F::NONE, A::READ | A::WRITE, 0x0},
        {S::COPY, F::UNORDERED_ACCESS, A::READ | A::WRITE, 0x8},
        {S::COMPUTE, F::UNORDERED_ACCESS, A::WRITE, 0x8},
        {S::GRAPHICS, F::UNORDERED_ACCESS, A::READ | A::WRITE, 0x8},
        {S::GRAPHICS | S::COMPUTE, F::NONE, A::READ, 0xC0},
        {S::GRAPHICS, F::VERTEX, A::READ, 0x1},
        {S::GRAPHICS, F::CONSTANT, A::READ, 0x1},
        {S::GRAPHICS, F::INDEX, A::READ, 0x2},
        {S::GRAPHICS, F::VERTEX | F::INDEX, A::READ, 0x1},
        {S::GRAPHICS, F::STORAGE, A::READ, 0x80},
        {S::COMPUTE, F::NONE, A::READ, 0x0},
        {S::COMPUTE, F::NONE, A::WRITE, 0x0},
        {S::NONE, F::NONE, A::NONE, 0x0},
    };
    // For reads, graphics and compute together give 0xC0, the union of the 0x80 and 0x40 shader
    // read bits, before the buffer's kind is looked at. With graphics alone the kind decides, and
    // vertex wins over index: both flags give 0x1, not 0x3.
    for (const Case& c : cases) {
        EXPECT_EQ(d3d12BufferBarrierState(c.stages, c.flags, c.access), c.state)
            << "stages " << c.stages << " flags " << c.flags << " access " << c.access;
    }
}

TEST(D3D12Mapping, TextureBarrierStates) {
    namespace S = RenderBarrierStage;
    using L = RenderTextureLayout;
    struct Case {
        RenderBarrierStages stages;
        RenderTextureLayout layout;
        RenderTextureFlags flags;
        uint32_t state;
    };
    // The layout decides most rows alone. The flags matter for GENERAL, which gives 0x8 only with
    // unordered access, and the stages matter for SHADER_READ. A stage that is neither graphics
    // nor compute, such as COPY, gets both shader read bits, 0xC0. DEPTH_READ adds 0x20 to those
    // bits so that the texture can be tested and sampled at once. The cast value 11 gives 0, as
    // UNKNOWN does.
    const Case cases[] = {
        {S::COMPUTE, L::GENERAL, RenderTextureFlag::UNORDERED_ACCESS, 0x8},
        {S::COMPUTE, L::GENERAL, RenderTextureFlag::STORAGE, 0x0},
        {S::GRAPHICS, L::SHADER_READ, 0, 0x80},
        {S::COMPUTE, L::SHADER_READ, 0, 0x40},
        {S::GRAPHICS | S::COMPUTE, L::SHADER_READ, 0, 0xC0},
        {S::COPY, L::SHADER_READ, 0, 0xC0},
        {S::GRAPHICS, L::COLOR_WRITE, 0, 0x4},
        {S::GRAPHICS, L::DEPTH_WRITE, 0, 0x10},
        {S::GRAPHICS, L::DEPTH_READ, 0, 0xE0},
        {S::COPY, L::COPY_SOURCE, 0, 0x800},
        {S::COPY, L::COPY_DEST, 0, 0x400},
        {S::COPY, L::RESOLVE_SOURCE, 0, 0x2000},
        {S::COPY, L::RESOLVE_DEST, 0, 0x1000},
        {S::GRAPHICS, L::PRESENT, 0, 0x0},
        {S::GRAPHICS, L::UNKNOWN, 0, 0x0},
        {S::GRAPHICS, RenderTextureLayout(11), 0, 0x0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d3d12TextureBarrierState(c.stages, c.layout, c.flags), c.state)
            << "stages " << c.stages << " layout " << uint32_t(c.layout);
    }
}

TEST(D3D12Mapping, BufferCreationStatesFlagsAndHeaps) {
    struct Case {
        RenderHeapType heap;
        RenderBufferFlags flags;
        uint32_t state;
        D3D12_RESOURCE_FLAGS resourceFlags;
        D3D12_HEAP_TYPE heapType;
    };
    // Direct3D 12 fixes the first state of two heaps: upload buffers start in generic read, 0xAC3,
    // and readback buffers in copy destination, 0x400. An acceleration structure must be created
    // in its own state, 0x400000, while its scratch buffer starts at 0; both need unordered access
    // allowed. An unknown heap type is treated as DEFAULT, and vertex or storage flags change
    // nothing.
    const Case cases[] = {
        {RenderHeapType::UPLOAD, 0, 0xAC3, D3D12_RESOURCE_FLAG_NONE, D3D12_HEAP_TYPE_UPLOAD},
        {RenderHeapType::READBACK, 0, 0x400, D3D12_RESOURCE_FLAG_NONE, D3D12_HEAP_TYPE_READBACK},
        {RenderHeapType::DEFAULT, 0, 0x0, D3D12_RESOURCE_FLAG_NONE, D3D12_HEAP_TYPE_DEFAULT},
        {RenderHeapType::UNKNOWN, 0, 0x0, D3D12_RESOURCE_FLAG_NONE, D3D12_HEAP_TYPE_DEFAULT},
        {RenderHeapType(4), 0, 0x0, D3D12_RESOURCE_FLAG_NONE, D3D12_HEAP_TYPE_DEFAULT},
        {RenderHeapType::DEFAULT, RenderBufferFlag::ACCELERATION_STRUCTURE, 0x400000,
         D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, D3D12_HEAP_TYPE_DEFAULT},
        {RenderHeapType::DEFAULT, RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH, 0x0,
         D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, D3D12_HEAP_TYPE_DEFAULT},
        {RenderHeapType::DEFAULT, RenderBufferFlag::UNORDERED_ACCESS, 0x0,
         D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS, D3D12_HEAP_TYPE_DEFAULT},
        {RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX | RenderBufferFlag::STORAGE, 0xAC3,
         D3D12_RESOURCE_FLAG_NONE, D3D12_HEAP_TYPE_UPLOAD},
    };
    for (const Case& c : cases) {
        RenderBufferDesc desc;
        desc.heapType = c.heap;
        desc.flags = c.flags;
        EXPECT_EQ(d3d12BufferInitialState(desc), c.state) << uint32_t(c.heap) << " " << c.flags;
        EXPECT_EQ(d3d12BufferResourceFlags(c.flags), c.resourceFlags) << c.flags;
        EXPECT_EQ(d3d12HeapType(c.heap), c.heapType) << uint32_t(c.heap);
    }
}

TEST(D3D12Mapping, ComponentMappingPacksThreeBitsPerComponent) {
    using S = RenderSwizzle;
    // Each component takes three bits, with bit 12 set as well: 0x1000 | 0 | (1 << 3) | (2 << 6) |
    // (3 << 9) is 0x1688. An empty mapping means identity, the same as naming R, G, B and A in
    // order.
    EXPECT_EQ(d3d12ComponentMapping({}), 0x1688u);
    EXPECT_EQ(d3d12ComponentMapping({S::R, S::G, S::B, S::A}), 0x1688u);
    EXPECT_EQ(d3d12ComponentMapping({S::A, S::B, S::G, S::R}), 0x1000u | 3u | (2u << 3) | (1u << 6) | (0u << 9));
    // Zero and one are encoded as 4 and 5. The unknown swizzle 7 falls back to the identity of its
    // own slot, here 3 for the fourth component.
    EXPECT_EQ(d3d12ComponentMapping({S::ZERO, S::ONE, S::R, S(7)}), 0x1000u | 4u | (5u << 3) | (0u << 6) | (3u << 9));
}

TEST(D3D12Mapping, SamplerEncodings) {
    // One description is changed step by step, so each check depends on the edits before it. The
    // filter is a sum of bits: 0x10 for linear minification, 0x04 for magnification, 0x01 for
    // mipmaps, 0x80 for comparison and 0x40 for anisotropy.
    RenderSamplerDesc desc;
    desc.minFilter = RenderFilter::NEAREST;
    desc.magFilter = RenderFilter::NEAREST;
    desc.mipmapMode = RenderMipmapMode::NEAREST;
    EXPECT_EQ(d3d12SamplerDesc(desc).Filter, 0x00);
    desc.minFilter = RenderFilter::LINEAR;
    EXPECT_EQ(d3d12SamplerDesc(desc).Filter, 0x10);
    desc.magFilter = RenderFilter::LINEAR;
    EXPECT_EQ(d3d12SamplerDesc(desc).Filter, 0x14);
    desc.mipmapMode = RenderMipmapMode::LINEAR;
    EXPECT_EQ(d3d12SamplerDesc(desc).Filter, 0x15);
    desc.comparisonEnabled = true;
    EXPECT_EQ(d3d12SamplerDesc(desc).Filter, 0x95);
    EXPECT_EQ(d3d12SamplerDesc(desc).MaxAnisotropy, 1u);
    desc.anisotropyEnabled = true;
    desc.maxAnisotropy = 8;
    // Anisotropy adds 0x40 to the 0x95 from above and leaves the linear bits set; dropping the
    // comparison bit afterwards gives 0x55.
    EXPECT_EQ(d3d12SamplerDesc(desc).Filter, 0xD5);
    EXPECT_EQ(d3d12SamplerDesc(desc).MaxAnisotropy, 8u);
    desc.comparisonEnabled = false;
    EXPECT_EQ(d3d12SamplerDesc(desc).Filter, 0x55);

    // Modes 1 to 5 keep their number. The unknown 0 and the out-of-range 6 both become 1, because
    // 0 is not a valid native address mode.
    const std::pair<uint32_t, uint32_t> addressModes[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 1}};
    for (auto [mode, native] : addressModes) {
        // The three axes get the same mode here, so this loop checks the translation of each axis
        // but would not notice two axes being swapped.
        desc.addressU = desc.addressV = desc.addressW = RenderTextureAddressMode(mode);
        const D3D12_SAMPLER_DESC sampler = d3d12SamplerDesc(desc);
        EXPECT_EQ(uint32_t(sampler.AddressU), native) << mode;
        EXPECT_EQ(uint32_t(sampler.AddressV), native) << mode;
        EXPECT_EQ(uint32_t(sampler.AddressW), native) << mode;
    }
    for (uint32_t function = 0; function <= 9; function++) {
        desc.comparisonFunc = RenderComparisonFunction(function);
        // Functions 2 to 8 keep their number, while 0, 1 and 9 give 1, the native function that
        // never passes. Comparison is switched off at this point, so the function is translated
        // whether or not it is in use.
        const uint32_t expected = (function >= 2 && function <= 8) ? function : 1;
        EXPECT_EQ(uint32_t(d3d12SamplerDesc(desc).ComparisonFunc), expected) << function;
    }
    // A border colour has two native forms, four floats in an ordinary sampler and an enum in a
    // static one. Both are checked from one row so that they cannot drift apart; the unknown
    // colour is transparent black in each.
    struct Border {
        RenderBorderColor color;
        float rgba[4];
        D3D12_STATIC_BORDER_COLOR staticColor;
    };
    const Border borders[] = {
        {RenderBorderColor::TRANSPARENT_BLACK, {0, 0, 0, 0}, D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK},
        {RenderBorderColor::OPAQUE_BLACK, {0, 0, 0, 1}, D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK},
        {RenderBorderColor::OPAQUE_WHITE, {1, 1, 1, 1}, D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE},
        {RenderBorderColor::UNKNOWN, {0, 0, 0, 0}, D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK},
    };
    for (const Border& b : borders) {
        desc.borderColor = b.color;
        const D3D12_SAMPLER_DESC sampler = d3d12SamplerDesc(desc);
        for (int i = 0; i < 4; i++) EXPECT_EQ(sampler.BorderColor[i], b.rgba[i]) << uint32_t(b.color);
        EXPECT_EQ(d3d12StaticBorderColor(b.color), b.staticColor);
    }
    desc.mipLODBias = 0.5f;
    desc.minLOD = 1.0f;
    desc.maxLOD = 4.0f;
    const D3D12_SAMPLER_DESC sampler = d3d12SamplerDesc(desc);
    EXPECT_EQ(sampler.MipLODBias, 0.5f);
    EXPECT_EQ(sampler.MinLOD, 1.0f);
    EXPECT_EQ(sampler.MaxLOD, 4.0f);
}

TEST(D3D12Mapping, BlendLogicTopologyAndRangeTables) {
    // The index is the renderer's value. The native numbers skip 12 and 13, so from index 12 on
    // they are two higher: 12 becomes 14 and 17 becomes 19. A plain cast would be wrong for those.
    const uint32_t blends[18] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19};
    for (uint32_t value = 0; value < 18; value++) {
        // The unknown value 0 shares native 1, the zero factor, with value 1, so the table's first
        // entry is not used as the expectation.
        const uint32_t expected = value < 2 ? 1 : blends[value];
        EXPECT_EQ(uint32_t(d3d12Blend(RenderBlend(value))), expected) << value;
    }
    EXPECT_EQ(d3d12Blend(RenderBlend(18)), D3D12_BLEND_ZERO);
    for (uint32_t value = 0; value <= 6; value++) {
        // Operations 2 to 5 keep their number; 0, 1 and 6 give 1, which is addition.
        const uint32_t expected = (value >= 2 && value <= 5) ? value : 1;
        EXPECT_EQ(uint32_t(d3d12BlendOp(RenderBlendOperation(value))), expected) << value;
    }
    for (uint32_t value = 0; value <= 17; value++) {
        // Native logic operations start at 0 and the renderer's known ones at 1, hence the shift
        // by one: 2 becomes 1 and 16 becomes 15. Unknown and out-of-range values give 0.
        const uint32_t expected = (value >= 2 && value <= 16) ? value - 1 : 0;
        EXPECT_EQ(uint32_t(d3d12LogicOp(RenderLogicOperation(value))), expected) << value;
    }
    // The native list has line strips at 3, which the renderer's enum lacks, so its triangle list
    // 3 becomes 4 and its strip 4 becomes 5.
    const std::pair<uint32_t, uint32_t> topologies[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 0}, {6, 0}};
    // A pipeline only needs the kind of primitive, so triangle lists and strips both become 3
    // here, although the table above keeps them apart.
    const std::pair<uint32_t, uint32_t> topologyTypes[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 0}, {6, 0}};
    for (auto [value, native] : topologies) {
        EXPECT_EQ(uint32_t(d3d12Topology(RenderPrimitiveTopology(value))), native) << value;
    }
    for (auto [value, native] : topologyTypes) {
        EXPECT_EQ(uint32_t(d3d12TopologyType(RenderPrimitiveTopology(value))), native) << value;
    }
    using T = RenderDescriptorRangeType;
    // Read-only resources become SRV ranges and the READ_WRITE types become UAV ranges, whatever
    // the kind of buffer or texture. Constant buffers and samplers have ranges of their own, and
    // the unknown type falls back to SRV.
    const std::pair<T, D3D12_DESCRIPTOR_RANGE_TYPE> ranges[] = {
        {T::UNKNOWN, D3D12_DESCRIPTOR_RANGE_TYPE_SRV},
        {T::CONSTANT_BUFFER, D3D12_DESCRIPTOR_RANGE_TYPE_CBV},
        {T::FORMATTED_BUFFER, D3D12_DESCRIPTOR_RANGE_TYPE_SRV},
        {T::READ_WRITE_FORMATTED_BUFFER, D3D12_DESCRIPTOR_RANGE_TYPE_UAV},
        {T::TEXTURE, D3D12_DESCRIPTOR_RANGE_TYPE_SRV},
        {T::READ_WRITE_TEXTURE, D3D12_DESCRIPTOR_RANGE_TYPE_UAV},
        {T::SAMPLER, D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER},
        {T::STRUCTURED_BUFFER, D3D12_DESCRIPTOR_RANGE_TYPE_SRV},
        {T::READ_WRITE_STRUCTURED_BUFFER, D3D12_DESCRIPTOR_RANGE_TYPE_UAV},
        {T::BYTE_ADDRESS_BUFFER, D3D12_DESCRIPTOR_RANGE_TYPE_SRV},
        {T::READ_WRITE_BYTE_ADDRESS_BUFFER, D3D12_DESCRIPTOR_RANGE_TYPE_UAV},
        {T::ACCELERATION_STRUCTURE, D3D12_DESCRIPTOR_RANGE_TYPE_SRV},
    };
    for (auto [type, native] : ranges) EXPECT_EQ(d3d12DescriptorRangeType(type), native) << uint32_t(type);
    // Unknown visibility becomes ALL, the widest choice, so the binding can be seen by each stage.
    const std::pair<RenderShaderVisibility, D3D12_SHADER_VISIBILITY> visibilities[] = {
        {RenderShaderVisibility::UNKNOWN, D3D12_SHADER_VISIBILITY_ALL},
        {RenderShaderVisibility::ALL, D3D12_SHADER_VISIBILITY_ALL},
        {RenderShaderVisibility::VERTEX, D3D12_SHADER_VISIBILITY_VERTEX},
        {RenderShaderVisibility::GEOMETRY, D3D12_SHADER_VISIBILITY_GEOMETRY},
        {RenderShaderVisibility::PIXEL, D3D12_SHADER_VISIBILITY_PIXEL},
    };
    for (auto [visibility, native] : visibilities) EXPECT_EQ(d3d12ShaderVisibility(visibility), native);
}

TEST(D3D12Mapping, AdapterChoiceAndHDRPreference) {
    // When the first argument is false there is nothing to beat, so a candidate with 0 is still
    // accepted. Once it is true, the last number must be strictly greater than the middle one; on
    // a tie the earlier choice stays.
    EXPECT_TRUE(d3d12AdapterReplaces(false, 0, 0));
    EXPECT_FALSE(d3d12AdapterReplaces(true, 1024, 1024));
    EXPECT_FALSE(d3d12AdapterReplaces(true, 1024, 512));
    EXPECT_TRUE(d3d12AdapterReplaces(true, 1024, 1025));
    // The limit is 512 times 1024 times 1024 and is exclusive: the exact value gives false and one
    // more gives true.
    EXPECT_FALSE(d3d12PrefersHDR(536870912ull));
    EXPECT_TRUE(d3d12PrefersHDR(536870913ull));
}

}  // namespace
