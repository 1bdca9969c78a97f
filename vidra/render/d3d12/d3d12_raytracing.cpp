// Ray tracing: the state-object plan, binding tables and build records. vkd3d
// offers no DXR interface (no ID3D12Device5, no ID3D12GraphicsCommandList4), so
// the device reports ray tracing absent, pipeline creation reports the device's
// answer for the interface, and builds and dispatches record nothing.

#include "render/d3d12/d3d12_raytracing.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "render/d3d12/d3d12_backend.hpp"
#include "render/d3d12/d3d12_mapping.hpp"

namespace Vidra {

namespace d3d12rt {

namespace {

// Prepares ray tracing data on the CPU: a description of the state object, the bytes of shader
// binding tables, and the geometry and instance records for acceleration structure builds. The
// helpers in d3d12rt work on plain data and get GPU addresses through a callback, while the device
// methods at the end supply addresses, descriptor handles and layouts. Planning records library
// exports first, then folds hit group functions into their groups, and the remaining names are
// what a program can be addressed by. A binding table combines a pipeline's identifiers with the
// root arguments of its descriptor sets, so the layout's parameter numbering must match the one
// used there.
void addName(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// Hit group functions are optional, so a null name is accepted and removes nothing; so does a name
// that is not in the list.
void removeName(std::vector<std::string>& names, const char* name) {
    if (name == nullptr) return;
    names.erase(std::remove(names.begin(), names.end(), std::string(name)), names.end());
}

// Copying bytes avoids any alignment demand on the target, which is a position inside a byte
// vector.
void put32(uint8_t* at, uint32_t value) { memcpy(at, &value, 4); }
void put64(uint8_t* at, uint64_t value) { memcpy(at, &value, 8); }

}  // namespace

// Builds the list of subobjects in order, because associations refer to others by their index in
// it. With two libraries and one hit group these take indices 0 to 2, the shader config is 3 and
// its association 4, the local root signature is 5 and its association 6, and the remaining four
// follow as 7 to 10.
StateObjectPlan planStateObject(const RenderRaytracingPipelineDesc& desc) {
    StateObjectPlan plan;
    // Holds every library export, including the functions that hit groups later take out of
    // programNames, because the local root signature is associated with the functions themselves.
    std::vector<std::string> symbolNames;
    for (uint32_t i = 0; i < desc.librariesCount; i++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[i];
        Subobject subobject;
        subobject.type = SubobjectType::DxilLibrary;
        subobject.library = library.shader;
        for (uint32_t s = 0; s < library.symbolsCount; s++) {
            const RenderRaytracingPipelineLibrarySymbol& symbol = library.symbols[s];
            const char* importName = symbol.importName != nullptr ? symbol.importName : "";
            // A symbol without an export name is exported under its import name.
            const std::string name = symbol.exportName != nullptr ? symbol.exportName : importName;
            subobject.exports.push_back({name, importName});
            symbolNames.push_back(name);
            addName(plan.programNames, name);
        }
        plan.subobjects.push_back(std::move(subobject));
    }
    for (uint32_t i = 0; i < desc.hitGroupsCount; i++) {
        const RenderRaytracingPipelineHitGroup& group = desc.hitGroups[i];
        Subobject subobject;
        subobject.type = SubobjectType::HitGroup;
        subobject.hitGroupExport = group.hitGroupName != nullptr ? group.hitGroupName : "";
        subobject.hitGroupType = HitGroupTypeTriangles;
        if (group.closestHitName != nullptr) subobject.closestHitImport = group.closestHitName;
        if (group.anyHitName != nullptr) subobject.anyHitImport = group.anyHitName;
        if (group.intersectionName != nullptr) subobject.intersectionImport = group.intersectionName;
        // Libraries have all been read by now, so the functions removed next are already in the
        // list, whichever library they came from.
        addName(plan.programNames, subobject.hitGroupExport);
        // Functions of a hit group are reached only through it.
        removeName(plan.programNames, group.closestHitName);
        removeName(plan.programNames, group.anyHitName);
        removeName(plan.programNames, group.intersectionName);
        plan.subobjects.push_back(std::move(subobject));
    }

    Subobject shaderConfig;
    shaderConfig.type = SubobjectType::RaytracingShaderConfig;
    shaderConfig.maxPayloadSize = desc.maxPayloadSize;
    shaderConfig.maxAttributeSize = desc.maxAttributeSize;
    plan.subobjects.push_back(shaderConfig);

    Subobject shaderConfigAssociation;
    shaderConfigAssociation.type = SubobjectType::SubobjectToExportsAssociation;
    // The index is that of the entry just pushed, so nothing may be inserted between a subobject
    // and its association. The same holds for the local root signature below.
    shaderConfigAssociation.associatedSubobject = uint32_t(plan.subobjects.size() - 1);
    // Copied after the hit groups are processed, so it names the groups and the free-standing
    // programs, not the functions inside groups.
    shaderConfigAssociation.associatedExports = plan.programNames;
    plan.subobjects.push_back(shaderConfigAssociation);

    Subobject localRoot;
    localRoot.type = SubobjectType::LocalRootSignature;
    localRoot.rootSignature = RootSignatureSource::PipelineLayout;
    plan.subobjects.push_back(localRoot);

    Subobject localRootAssociation;
    localRootAssociation.type = SubobjectType::SubobjectToExportsAssociation;
    localRootAssociation.associatedSubobject = uint32_t(plan.subobjects.size() - 1);
    localRootAssociation.associatedExports = symbolNames;
    plan.subobjects.push_back(localRootAssociation);

    Subobject globalRoot;
    globalRoot.type = SubobjectType::GlobalRootSignature;
    globalRoot.rootSignature = RootSignatureSource::EmptyGlobal;
    plan.subobjects.push_back(globalRoot);

    // Associated with nothing: the default local root signature of the other exports.
    Subobject emptyLocalRoot;
    emptyLocalRoot.type = SubobjectType::LocalRootSignature;
    emptyLocalRoot.rootSignature = RootSignatureSource::EmptyLocal;
    plan.subobjects.push_back(emptyLocalRoot);

    Subobject stateConfig;
    stateConfig.type = SubobjectType::StateObjectConfig;
    // Without this flag a state object cannot be extended later, so it follows the pipeline's wish
    // for updates.
    stateConfig.flags = desc.stateUpdateEnabled ? StateObjectFlagAllowAdditions : 0;
    plan.subobjects.push_back(stateConfig);

    Subobject pipelineConfig;
    pipelineConfig.type = SubobjectType::RaytracingPipelineConfig;
    pipelineConfig.maxTraceRecursionDepth = desc.maxRecursionDepth;
    plan.subobjects.push_back(pipelineConfig);
    return plan;
}

// A record is the shader identifier followed by one 8-byte argument per root parameter, rounded up
// to the record alignment. With DXR's 32-byte identifier and 32-byte record alignment, three
// parameters need 32 + 24 = 56 bytes and the stride becomes 64. The sum is done in 64 bits before
// narrowing.
uint32_t bindingTableStride(uint32_t rootParameterCount) {
    return uint32_t(roundUp(ShaderIdentifierSize + RootArgumentSize * uint64_t(rootParameterCount), RecordAlignment));
}

void layOutBindingTable(RenderShaderBindingTableInfo& info, const RenderShaderBindingGroups& groups,
                        uint32_t rootParameterCount, const std::vector<const void*>& programIdentifiers,
                        const std::vector<uint64_t>& rootArguments) {
    const uint32_t stride = bindingTableStride(rootParameterCount);
    // Both arrays list the groups in the same order, so index g pairs a group with its placement,
    // and this order is also the order in the buffer.
    const RenderShaderBindingGroup* inputs[] = {&groups.rayGen, &groups.miss, &groups.hitGroup, &groups.callable};
    RenderShaderBindingGroupInfo* outputs[] = {&info.groups.rayGen, &info.groups.miss, &info.groups.hitGroup,
                                               &info.groups.callable};
    uint64_t total = 0;
    for (int g = 0; g < 4; g++) {
        *outputs[g] = {};
        // An empty group keeps the zeroed placement and takes no space. With a stride of 64, one
        // ray generation program and two miss programs, the offsets are 0 and 64 and the total is
        // 192.
        if (inputs[g]->pipelineProgramsCount == 0) continue;
        outputs[g]->offset = total;
        outputs[g]->stride = stride;
        outputs[g]->size = uint64_t(stride) * inputs[g]->pipelineProgramsCount;
        outputs[g]->startIndex = 0;
        total += outputs[g]->size;
    }
    // Emptied before resizing so that every byte becomes zero; resizing alone would keep the old
    // contents of a reused table, and records rely on zeros where nothing is copied.
    info.tableBufferData.clear();
    info.tableBufferData.resize(size_t(roundUp(total, TableAlignment)), 0);
    // Limited by both the arguments given and the parameter count, so the copy neither reads past
    // the vector nor writes past the record.
    const size_t argumentBytes = std::min<size_t>(rootArguments.size(), rootParameterCount) * RootArgumentSize;
    for (int g = 0; g < 4; g++) {
        for (uint32_t j = 0; j < inputs[g]->pipelineProgramsCount; j++) {
            uint8_t* record = info.tableBufferData.data() + outputs[g]->offset + uint64_t(stride) * j;
            const uint32_t programIndex = inputs[g]->pipelinePrograms[j].programIndex;
            // An unknown program leaves its identifier zero, which DXR treats as a null shader:
            // the record is present but nothing runs for it.
            if (programIndex < programIdentifiers.size() && programIdentifiers[programIndex] != nullptr) {
                memcpy(record, programIdentifiers[programIndex], ShaderIdentifierSize);
            }
            // Every record gets the same arguments, since they come from the descriptor sets and
            // not from the program.
            if (argumentBytes > 0) memcpy(record + ShaderIdentifierSize, rootArguments.data(), argumentBytes);
        }
    }
}

uint32_t buildFlags(bool preferFastBuild, bool preferFastTrace) {
    return (preferFastBuild ? BuildFlagPreferFastBuild : 0) | (preferFastTrace ? BuildFlagPreferFastTrace : 0);
}

// Writes each record at fixed byte offsets that follow the DXR geometry description for triangles,
// as the headers do not declare that structure. An offset changed here shifts what the driver
// would read. The vector is replaced and zeroed, so old contents do not survive.
void writeGeometryDescs(std::vector<uint8_t>& buildData, const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                        AddressOf addressOf) {
    constexpr uint32_t TypeTriangles = 0;
    buildData.assign(GeometryDescSize * meshCount, 0);
    for (uint32_t i = 0; i < meshCount; i++) {
        const RenderBottomLevelASMesh& mesh = meshes[i];
        uint8_t* desc = buildData.data() + GeometryDescSize * i;
        put32(desc + 0, TypeTriangles);
        // Any-hit shaders are limited to one call per triangle for every mesh; the opaque flag,
        // which skips them, depends on the mesh.
        put32(desc + 4, GeometryFlagNoDuplicateAnyHit | (mesh.isOpaque ? GeometryFlagOpaque : 0));
        put64(desc + 8, 0);  // no transform
        put32(desc + 16, renderFormatToDXGI(mesh.indexFormat));
        put32(desc + 20, renderFormatToDXGI(mesh.vertexFormat));
        put32(desc + 24, mesh.indexCount);
        put32(desc + 28, mesh.vertexCount);
        // A mesh without an index buffer gets address 0 here.
        put64(desc + 32, addressOf(mesh.indexBuffer));
        put64(desc + 40, addressOf(mesh.vertexBuffer));
        put64(desc + 48, mesh.vertexStride);
    }
}

void writeInstanceDescs(std::vector<uint8_t>& instancesData, const RenderTopLevelASInstance* instances,
                        uint32_t instanceCount, AddressOf addressOf) {
    // The product is widened to 64 bits before multiplying, so a large instance count does not
    // wrap. Zero instances give an empty vector.
    instancesData.assign(size_t(roundUp(InstanceDescSize * uint64_t(instanceCount), TableAlignment)), 0);
    for (uint32_t i = 0; i < instanceCount; i++) {
        const RenderTopLevelASInstance& instance = instances[i];
        uint8_t* desc = instancesData.data() + InstanceDescSize * i;
        // The transform fills the first 48 bytes, a 3x4 matrix of floats, which is why the packed
        // fields start at 48.
        memcpy(desc, instance.transform, sizeof(instance.transform));
        // Two fields share each word: the low 24 bits and the high 8. Instance 5 with mask 0xFF
        // becomes 0xFF000005. The masks cut off larger values, so an ID of 0x1000001 would arrive
        // as 1 instead of spilling into the instance mask.
        put32(desc + 48, (instance.instanceID & 0xFFFFFF) | (instance.instanceMask & 0xFF) << 24);
        put32(desc + 52, (instance.instanceContributionToHitGroupIndex & 0xFFFFFF) | (instance.flags & 0xFF) << 24);
        put64(desc + 56, addressOf(instance.bottomLevelAS));
    }
}

}  // namespace d3d12rt

namespace {

// Passed as the address callback to the record writers. A missing buffer or one without a native
// resource gives 0, and the offset is then ignored so that the result stays a recognizable null
// address.
uint64_t bufferAddress(const RenderBufferReference& reference) {
    const auto* buffer = static_cast<const D3D12Buffer*>(reference.buffer);
    if (buffer == nullptr || buffer->resource == nullptr) return 0;
    return buffer->resource->GetGPUVirtualAddress() + reference.offset;
}

}  // namespace

D3D12RaytracingPipeline::D3D12RaytracingPipeline(D3D12Device* device, const RenderRaytracingPipelineDesc& desc,
                                                 const RenderPipeline* previousPipeline)
    : D3D12Pipeline(device, RenderPipelineType::RAYTRACING), pipelineLayout(desc.pipelineLayout) {
    plan = d3d12rt::planStateObject(desc);
    // State objects need ID3D12Device5 (additions ID3D12Device7): the failure
    // is the device's own answer for it. A device that has it still gets no
    // state object, since this backend has no declarations to call it through.
    const bool addition = previousPipeline != nullptr && desc.stateUpdateEnabled;
    const HRESULT answer = d3d12InterfaceAnswer(device->d3d, addition ? D3D12IidDevice7 : D3D12IidDevice5);
    d3d12ReportFailure(addition ? "AddToStateObject" : "CreateStateObject", FAILED(answer) ? answer : E_NOTIMPL);
}

// A name that is not registered gives UnknownProgram and not an index, so callers can tell it from
// program 0.
RenderPipelineProgram D3D12RaytracingPipeline::getProgram(const std::string& name) const {
    const auto found = programIndexByName.find(name);
    return {found != programIndexByName.end() ? found->second : UnknownProgram};
}

std::unique_ptr<RenderPipeline> D3D12Device::createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                      const RenderPipeline* previousPipeline) {
    // The object is returned even though its constructor reports a failure, so a non-null result
    // does not mean that rays can be traced.
    return std::make_unique<D3D12RaytracingPipeline>(this, desc, previousPipeline);
}

// Without the prebuild query the sizes stay 0: nothing can be built here.
void D3D12Device::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo,
                                            const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                            bool preferFastBuild, bool preferFastTrace) {
    // The records hold GPU addresses taken now, so the mesh buffers must already exist and must
    // not be recreated before the records are used.
    d3d12rt::writeGeometryDescs(buildInfo.buildData, meshes, meshCount, bufferAddress);
    buildInfo.meshCount = meshCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    buildInfo.scratchSize = 0;
    buildInfo.accelerationStructureSize = 0;
}

void D3D12Device::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo,
                                         const RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                         bool preferFastBuild, bool preferFastTrace) {
    // The bottom-level structures' buffers must exist by now, since their addresses are written
    // into the records.
    d3d12rt::writeInstanceDescs(buildInfo.instancesBufferData, instances, instanceCount, bufferAddress);
    buildInfo.instanceCount = instanceCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    buildInfo.scratchSize = 0;
    buildInfo.accelerationStructureSize = 0;
}

void D3D12Device::setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo,
                                            const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline,
                                            RenderDescriptorSet** descriptorSets, uint32_t descriptorSetCount) {
    const auto* raytracing = static_cast<const D3D12RaytracingPipeline*>(pipeline);
    const auto* layout = raytracing != nullptr ? static_cast<const D3D12PipelineLayout*>(raytracing->pipelineLayout)
                                               : nullptr;
    // Without a pipeline or layout the records shrink to the identifier alone, and the loop over
    // sets does not run.
    const uint32_t parameterCount = layout != nullptr ? layout->rootParameterCount : 0;
    thread_local std::vector<uint64_t> rootArguments;
    // Zeroed for every call because the vector is reused on this thread. Parameters that no set
    // fills, push constants among them, stay 0.
    rootArguments.assign(parameterCount, 0);
    // Bounded by both counts, because the root index lists have one entry for each set of the
    // layout.
    for (uint32_t i = 0; layout != nullptr && i < descriptorSetCount && i < layout->setCount; i++) {
        const auto* set = static_cast<const D3D12DescriptorSet*>(descriptorSets[i]);
        if (set == nullptr) continue;
        const uint32_t viewIndex = layout->viewTableRootIndex[i];
        // The layout records an index even for a set without a view table, and that index may
        // belong to another parameter or lie one past the end. Both tests are needed: the first
        // avoids overwriting another table's handle, the second writing outside the vector.
        if (set->viewAllocation.count > 0 && viewIndex < parameterCount) {
            // A table argument is the 64-bit GPU handle of the set's first descriptor in the
            // shader-visible heap.
            rootArguments[viewIndex] = viewHeapAllocator->getShaderGPUHandleAt(set->viewAllocation.offset).ptr;
        }
        const uint32_t samplerIndex = layout->samplerTableRootIndex[i];
        if (set->samplerAllocation.count > 0 && samplerIndex < parameterCount) {
            rootArguments[samplerIndex] =
                samplerHeapAllocator->getShaderGPUHandleAt(set->samplerAllocation.offset).ptr;
        }
    }
    // Gives the call below a vector to refer to when there is no pipeline; being static and empty,
    // it is shared by all calls, and each record's identifier then stays zero.
    static const std::vector<const void*> noIdentifiers;
    d3d12rt::layOutBindingTable(tableInfo, groups, parameterCount,
                                raytracing != nullptr ? raytracing->programIdentifiers : noIdentifiers, rootArguments);
}

}  // namespace Vidra
