// Root signatures (push constants first, then a view table and a sampler table
// per set) and compute and graphics pipeline states.

#include <cstdio>

#include "render/d3d12/d3d12_backend.hpp"
#include "render/d3d12/d3d12_mapping.hpp"

namespace Vidra {

// Turns the renderer's layout and pipeline descriptions into native root signatures and pipeline
// state objects. A layout has to be built first: it numbers root parameters in the order they are
// pushed, records where each set's tables landed, and holds the root signature that the pipeline
// constructors then borrow. Constructors return no status; a failed create call leaves the native
// pointer null, so a caller must look at that pointer to learn whether creation worked. The
// destructors release only what exists, which makes a failed object fine to destroy.
D3D12PipelineLayout::D3D12PipelineLayout(D3D12Device* device, const RenderPipelineLayoutDesc& desc)
    : device(device), setCount(desc.descriptorSetDescsCount) {
    // These lists keep their capacity from one layout to the next on the same thread, so they must
    // be emptied first or the previous layout's parameters would leak into this one. The native
    // descriptions hold raw pointers into them until serialization is done.
    thread_local std::vector<D3D12_ROOT_PARAMETER> rootParameters;
    thread_local std::vector<D3D12_STATIC_SAMPLER_DESC> staticSamplers;
    thread_local std::vector<D3D12_DESCRIPTOR_RANGE> viewRanges;
    thread_local std::vector<D3D12_DESCRIPTOR_RANGE> samplerRanges;
    rootParameters.clear();
    staticSamplers.clear();
    viewRanges.clear();
    samplerRanges.clear();

    // Push constants take the first root indices, so push constant range i is root parameter i
    // whatever the sets contain.
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; i++) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        D3D12_ROOT_PARAMETER parameter = {};
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        parameter.Constants.ShaderRegister = range.binding;
        parameter.Constants.RegisterSpace = range.set;
        // The size is in bytes and the root signature counts 32-bit values, so it is rounded up:
        // 12 bytes give 15 / 4 = 3 values, 13 bytes give 16 / 4 = 4.
        parameter.Constants.Num32BitValues = (range.size + 3) / 4;
        parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
        rootParameters.push_back(parameter);
        pushConstantRanges.push_back(range);
    }

    // Tables point into the range lists, so they are sized before filling.
    size_t viewRangeTotal = 0;
    size_t samplerRangeTotal = 0;
    // This counting pass must sort ranges by the same tests as the filling pass below, which
    // indexes the lists without a bounds check. Sampler ranges with immutable samplers are counted
    // in neither list because they become static samplers. Growing a list later would move its
    // storage and leave the tables already written pointing at freed memory.
    for (uint32_t j = 0; j < desc.descriptorSetDescsCount; j++) {
        const RenderDescriptorSetDesc& set = desc.descriptorSetDescs[j];
        for (uint32_t r = 0; r < set.descriptorRangesCount; r++) {
            const RenderDescriptorRange& range = set.descriptorRanges[r];
            if (range.type == RenderDescriptorRangeType::SAMPLER) {
                if (range.immutableSampler == nullptr) samplerRangeTotal++;
            } else {
                viewRangeTotal++;
            }
        }
    }
    viewRanges.resize(viewRangeTotal);
    samplerRanges.resize(samplerRangeTotal);

    size_t viewRangeNext = 0;
    size_t samplerRangeNext = 0;
    for (uint32_t j = 0; j < desc.descriptorSetDescsCount; j++) {
        const RenderDescriptorSetDesc& set = desc.descriptorSetDescs[j];
        // Marks where this set's ranges begin, so that the difference after the loop is the number
        // of ranges the set added. A difference of zero means the set gets no table of that kind.
        const size_t setViewFirst = viewRangeNext;
        const size_t setSamplerFirst = samplerRangeNext;
        // Offsets restart for every set because they count from the start of that set's own table.
        // Views and samplers count apart, since D3D12 keeps samplers in a separate heap: view
        // ranges of 2 and 3 descriptors with a sampler range between them get view offsets 0 and 2
        // and sampler offset 0.
        uint32_t viewOffset = 0;
        uint32_t samplerOffset = 0;
        for (uint32_t r = 0; r < set.descriptorRangesCount; r++) {
            const RenderDescriptorRange& range = set.descriptorRanges[r];
            const bool last = r + 1 == set.descriptorRangesCount;
            // UINT_MAX is how D3D12 spells an unbounded range. Only the last range may be one,
            // because a range after it would have no known offset; the running offsets below
            // therefore advance by range.count and not by this value.
            const uint32_t count = (last && set.lastRangeIsBoundless) ? UINT_MAX : range.count;
            // Immutable samplers are baked into the root signature and occupy no descriptor, so
            // neither offset advances here.
            if (range.type == RenderDescriptorRangeType::SAMPLER && range.immutableSampler != nullptr) {
                for (uint32_t s = 0; s < range.count; s++) {
                    // The array must hold range.count live samplers, as each entry is dereferenced
                    // without a null check.
                    const auto* sampler = static_cast<const D3D12Sampler*>(range.immutableSampler[s]);
                    D3D12_STATIC_SAMPLER_DESC staticSampler = {};
                    staticSampler.Filter = sampler->samplerDesc.Filter;
                    staticSampler.AddressU = sampler->samplerDesc.AddressU;
                    staticSampler.AddressV = sampler->samplerDesc.AddressV;
                    staticSampler.AddressW = sampler->samplerDesc.AddressW;
                    staticSampler.MipLODBias = sampler->samplerDesc.MipLODBias;
                    staticSampler.MaxAnisotropy = sampler->samplerDesc.MaxAnisotropy;
                    staticSampler.ComparisonFunc = sampler->samplerDesc.ComparisonFunc;
                    // A static sampler takes its border colour from a fixed enumeration instead of
                    // four floats, so the colour cannot be copied from samplerDesc like the fields
                    // around it.
                    staticSampler.BorderColor = d3d12StaticBorderColor(sampler->borderColor);
                    staticSampler.MinLOD = sampler->samplerDesc.MinLOD;
                    staticSampler.MaxLOD = sampler->samplerDesc.MaxLOD;
                    // Each sampler of the range gets a register of its own: binding 4 with a count
                    // of 3 fills registers 4, 5 and 6.
                    staticSampler.ShaderRegister = range.binding + s;
                    staticSampler.RegisterSpace = j;
                    staticSampler.ShaderVisibility = d3d12ShaderVisibility(sampler->shaderVisibility);
                    staticSamplers.push_back(staticSampler);
                }
            } else if (range.type == RenderDescriptorRangeType::SAMPLER) {
                D3D12_DESCRIPTOR_RANGE& out = samplerRanges[samplerRangeNext++];
                out.RangeType = D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
                out.NumDescriptors = count;
                out.BaseShaderRegister = range.binding;
                // The set's position in the description is its register space, while push
                // constants above name their space themselves through range.set.
                out.RegisterSpace = j;
                out.OffsetInDescriptorsFromTableStart = samplerOffset;
                samplerOffset += range.count;
            } else {
                D3D12_DESCRIPTOR_RANGE& out = viewRanges[viewRangeNext++];
                out.RangeType = d3d12DescriptorRangeType(range.type);
                out.NumDescriptors = count;
                out.BaseShaderRegister = range.binding;
                out.RegisterSpace = j;
                out.OffsetInDescriptorsFromTableStart = viewOffset;
                viewOffset += range.count;
            }
        }
        // The index is recorded even when no table follows, so that the list can be indexed by
        // set. With one push constant range, a set of views and samplers, then a set of samplers
        // only, the view indices are 1 and 3 and the sampler indices 2 and 3. The second set's
        // view index really names its sampler table, so readers must check that the set has views
        // before using it.
        viewTableRootIndex.push_back(uint32_t(rootParameters.size()));
        if (viewRangeNext > setViewFirst) {
            D3D12_ROOT_PARAMETER parameter = {};
            parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
            parameter.DescriptorTable.NumDescriptorRanges = UINT(viewRangeNext - setViewFirst);
            parameter.DescriptorTable.pDescriptorRanges = &viewRanges[setViewFirst];
            parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
            rootParameters.push_back(parameter);
        }
        samplerTableRootIndex.push_back(uint32_t(rootParameters.size()));
        if (samplerRangeNext > setSamplerFirst) {
            D3D12_ROOT_PARAMETER parameter = {};
            parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
            parameter.DescriptorTable.NumDescriptorRanges = UINT(samplerRangeNext - setSamplerFirst);
            parameter.DescriptorTable.pDescriptorRanges = &samplerRanges[setSamplerFirst];
            parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
            rootParameters.push_back(parameter);
        }
    }
    // Stored before serialization, so the count is known even when the root signature fails; the
    // shader binding table code sizes its records from it.
    rootParameterCount = uint32_t(rootParameters.size());

    D3D12_ROOT_SIGNATURE_DESC rootDesc = {};
    rootDesc.NumParameters = rootParameterCount;
    rootDesc.pParameters = rootParameters.empty() ? nullptr : rootParameters.data();
    rootDesc.NumStaticSamplers = UINT(staticSamplers.size());
    rootDesc.pStaticSamplers = staticSamplers.empty() ? nullptr : staticSamplers.data();
    // Collected as a plain integer because the local flag is a constant of this backend and not an
    // enumerator of the header's flag type.
    uint32_t flags = D3D12_ROOT_SIGNATURE_FLAG_NONE;
    if (desc.isLocal) flags |= D3D12RootSignatureFlagLocal;
    if (desc.allowInputLayout) flags |= D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    rootDesc.Flags = D3D12_ROOT_SIGNATURE_FLAGS(flags);

    ID3DBlob* signature = nullptr;
    ID3DBlob* error = nullptr;
    HRESULT hr = D3D12SerializeRootSignature(&rootDesc, D3D_ROOT_SIGNATURE_VERSION_1_0, &signature, &error);
    if (FAILED(hr)) {
        // The error blob is optional, so its text is read only when there is one.
        const char* text = error != nullptr ? static_cast<const char*>(error->GetBufferPointer()) : "";
        fprintf(stderr, "%s\n", text);
        if (error != nullptr) error->Release();
        if (signature != nullptr) signature->Release();
        return;
    }
    // Serialization can hand out a message blob on success too, and it is owned here either way.
    if (error != nullptr) error->Release();
    hr = device->d3d->CreateRootSignature(0, signature->GetBufferPointer(), signature->GetBufferSize(),
                                          d3d12Iid<ID3D12RootSignature>(), reinterpret_cast<void**>(&rootSignature));
    // The device needs the serialized bytes only during the call, so the blob is released before
    // the result is examined and both outcomes are covered.
    signature->Release();
    if (FAILED(hr)) {
        rootSignature = nullptr;
        d3d12ReportFailure("CreateRootSignature", hr);
    }
}

D3D12PipelineLayout::~D3D12PipelineLayout() {
    if (rootSignature != nullptr) rootSignature->Release();
}

// Gives a default program for any name; the ray tracing pipeline has its own lookup by name.
RenderPipelineProgram D3D12Pipeline::getProgram(const std::string&) const { return {}; }

namespace {

// The result points into the shader's own bytes, so the shader must stay alive until the create
// call returns. A null shader gives an empty bytecode, which D3D12 takes as a stage that is not
// used, as with an absent geometry shader.
D3D12_SHADER_BYTECODE shaderBytes(const RenderShader* shader) {
    if (shader == nullptr) return {};
    const auto* d3dShader = static_cast<const D3D12Shader*>(shader);
    return {d3dShader->bytes.data(), d3dShader->bytes.size()};
}

// Null comes back both for a missing layout and for a layout whose root signature could not be
// created. No reference is added.
ID3D12RootSignature* rootSignatureOf(const RenderPipelineLayout* layout) {
    return layout != nullptr ? static_cast<const D3D12PipelineLayout*>(layout)->rootSignature : nullptr;
}

}  // namespace

D3D12ComputePipeline::D3D12ComputePipeline(D3D12Device* device, const RenderComputePipelineDesc& desc)
    : D3D12Pipeline(device, RenderPipelineType::COMPUTE) {
    D3D12_COMPUTE_PIPELINE_STATE_DESC stateDesc = {};
    stateDesc.pRootSignature = rootSignatureOf(desc.pipelineLayout);
    stateDesc.CS = shaderBytes(desc.computeShader);
    // Nothing is printed on failure here; the null pipelineState is the only sign of it.
    if (FAILED(device->d3d->CreateComputePipelineState(&stateDesc, d3d12Iid<ID3D12PipelineState>(),
                                                       reinterpret_cast<void**>(&pipelineState)))) {
        pipelineState = nullptr;
    }
}

D3D12ComputePipeline::~D3D12ComputePipeline() {
    if (pipelineState != nullptr) pipelineState->Release();
}

D3D12GraphicsPipeline::D3D12GraphicsPipeline(D3D12Device* device, const RenderGraphicsPipelineDesc& desc)
    : D3D12Pipeline(device, RenderPipelineType::GRAPHICS) {
    // The pipeline state stores only the class of primitive (point, line, triangle), so the exact
    // topology is kept beside it.
    topology = d3d12Topology(desc.primitiveTopology);

    D3D12_GRAPHICS_PIPELINE_STATE_DESC stateDesc = {};
    stateDesc.pRootSignature = rootSignatureOf(desc.pipelineLayout);
    stateDesc.VS = shaderBytes(desc.vertexShader);
    stateDesc.GS = shaderBytes(desc.geometryShader);
    stateDesc.PS = shaderBytes(desc.pixelShader);
    // The rest of the description starts zeroed, and a zero sample mask would discard every
    // sample, so all bits are set explicitly.
    stateDesc.SampleMask = UINT_MAX;
    stateDesc.SampleDesc.Count = desc.multisampling.sampleCount;
    stateDesc.SampleDesc.Quality = 0;
    stateDesc.PrimitiveTopologyType = d3d12TopologyType(desc.primitiveTopology);
    stateDesc.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    // Clockwise triangles count as front faces, which decides what the FRONT and BACK cull modes
    // below remove.
    stateDesc.RasterizerState.FrontCounterClockwise = FALSE;
    stateDesc.RasterizerState.DepthClipEnable = desc.depthClipEnabled;
    stateDesc.DepthStencilState.DepthEnable = desc.depthEnabled;
    stateDesc.DepthStencilState.DepthWriteMask =
        desc.depthWriteEnabled ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
    stateDesc.DepthStencilState.DepthFunc = d3d12ComparisonFunc(desc.depthFunction);
    stateDesc.DepthStencilState.StencilEnable = FALSE;
    // The native description has fixed-size target arrays, so the count is clamped before it is
    // used as an index; targets beyond the limit are dropped without a message. Slots past the
    // count keep format zero, DXGI_FORMAT_UNKNOWN, as D3D12 requires of them.
    const uint32_t targetCount = std::min(desc.renderTargetCount, RenderGraphicsPipelineDesc::MaxRenderTargets);
    stateDesc.NumRenderTargets = targetCount;
    stateDesc.BlendState.AlphaToCoverageEnable = desc.alphaToCoverageEnabled;
    stateDesc.BlendState.IndependentBlendEnable = FALSE;
    for (uint32_t i = 0; i < targetCount; i++) {
        stateDesc.RTVFormats[i] = DXGI_FORMAT(renderFormatToDXGI(desc.renderTargetFormat[i]));
        const RenderBlendDesc& blend = desc.renderTargetBlend[i];
        D3D12_RENDER_TARGET_BLEND_DESC& target = stateDesc.BlendState.RenderTarget[i];
        target.BlendEnable = blend.blendEnabled;
        target.LogicOpEnable = desc.logicOpEnabled;
        target.SrcBlend = d3d12Blend(blend.srcBlend);
        target.DestBlend = d3d12Blend(blend.dstBlend);
        target.BlendOp = d3d12BlendOp(blend.blendOp);
        target.SrcBlendAlpha = d3d12Blend(blend.srcBlendAlpha);
        target.DestBlendAlpha = d3d12Blend(blend.dstBlendAlpha);
        target.BlendOpAlpha = d3d12BlendOp(blend.blendOpAlpha);
        target.LogicOp = d3d12LogicOp(desc.logicOp);
        target.RenderTargetWriteMask = blend.renderTargetWriteMask;
    }
    stateDesc.DSVFormat = DXGI_FORMAT(renderFormatToDXGI(desc.depthTargetFormat));

    // A value outside the three modes ends the constructor before anything native is created and
    // before inputSlots is filled.
    switch (desc.cullMode) {
    case RenderCullMode::NONE: stateDesc.RasterizerState.CullMode = D3D12_CULL_MODE_NONE; break;
    case RenderCullMode::FRONT: stateDesc.RasterizerState.CullMode = D3D12_CULL_MODE_FRONT; break;
    case RenderCullMode::BACK: stateDesc.RasterizerState.CullMode = D3D12_CULL_MODE_BACK; break;
    default: return;
    }

    std::vector<D3D12_INPUT_ELEMENT_DESC> elements;
    for (uint32_t i = 0; i < desc.inputElementsCount; i++) {
        const RenderInputElement& input = desc.inputElements[i];
        D3D12_INPUT_ELEMENT_DESC element = {};
        // Only the pointer is taken, so the semantic names must outlive the create call at the
        // end.
        element.SemanticName = input.semanticName;
        element.SemanticIndex = input.semanticIndex;
        element.Format = DXGI_FORMAT(renderFormatToDXGI(input.format));
        element.InputSlot = input.slotIndex;
        element.AlignedByteOffset = input.alignedByteOffset;
        element.InputSlotClass = D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
        // The step rate belongs to the slot in the renderer's description but to each element in
        // D3D12, so the slot is looked up by its index field, not its array position. The first
        // match decides. An element whose slot is not listed stays per-vertex with step rate 0,
        // the only rate D3D12 accepts for that class.
        for (uint32_t s = 0; s < desc.inputSlotsCount; s++) {
            if (desc.inputSlots[s].index != input.slotIndex) continue;
            if (desc.inputSlots[s].classification == RenderInputSlotClassification::PER_INSTANCE_DATA) {
                element.InputSlotClass = D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA;
                element.InstanceDataStepRate = 1;
            }
            break;
        }
        elements.push_back(element);
    }
    stateDesc.InputLayout.NumElements = UINT(elements.size());
    stateDesc.InputLayout.pInputElementDescs = elements.empty() ? nullptr : elements.data();
    // A copy is kept because the description's array belongs to the caller.
    inputSlots.assign(desc.inputSlots, desc.inputSlots + desc.inputSlotsCount);

    if (FAILED(device->d3d->CreateGraphicsPipelineState(&stateDesc, d3d12Iid<ID3D12PipelineState>(),
                                                        reinterpret_cast<void**>(&pipelineState)))) {
        pipelineState = nullptr;
    }
}

D3D12GraphicsPipeline::~D3D12GraphicsPipeline() {
    if (pipelineState != nullptr) pipelineState->Release();
}

}  // namespace Vidra
