#pragma once
// The Direct3D 12 ray-tracing path as plain data: the state object's subobject
// list, the program-name set, the native geometry and instance records, and the
// shader binding table's layout. vkd3d has no DXR, so the native calls that
// would consume these are absent here; the plans themselves are complete.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/render_interface.hpp"

namespace Vidra::d3d12rt {

// D3D12_STATE_SUBOBJECT_TYPE values.
enum class SubobjectType : uint32_t {
    StateObjectConfig = 0,
    GlobalRootSignature = 1,
    LocalRootSignature = 2,
    DxilLibrary = 5,
    SubobjectToExportsAssociation = 7,
    RaytracingShaderConfig = 9,
    RaytracingPipelineConfig = 10,
    HitGroup = 11,
};

inline constexpr uint32_t StateObjectFlagAllowAdditions = 0x4;
inline constexpr uint32_t HitGroupTypeTriangles = 0;
inline constexpr uint32_t ShaderIdentifierSize = 32;
inline constexpr uint32_t RootArgumentSize = 8;
inline constexpr uint32_t RecordAlignment = 64;
inline constexpr uint32_t TableAlignment = 256;
inline constexpr uint32_t AccelerationStructureAlignment = 256;

// Which of the pipeline's root signatures a root-signature subobject names.
enum class RootSignatureSource : uint32_t { Unset = 0, PipelineLayout, EmptyGlobal, EmptyLocal };

struct Export {
    std::string name;          // the program name
    std::string exportToRename;  // the library function it is taken from
};

struct Subobject {
    SubobjectType type = SubobjectType::StateObjectConfig;
    // DXIL library
    const RenderShader* library = nullptr;
    std::vector<Export> exports;
    // hit group: an empty import name is an absent one
    std::string hitGroupExport;
    uint32_t hitGroupType = HitGroupTypeTriangles;
    std::string closestHitImport;
    std::string anyHitImport;
    std::string intersectionImport;
    // shader config
    uint32_t maxPayloadSize = 0;
    uint32_t maxAttributeSize = 0;
    // association: the index of the associated subobject in the list
    uint32_t associatedSubobject = 0;
    std::vector<std::string> associatedExports;
    RootSignatureSource rootSignature = RootSignatureSource::Unset;
    // state object config and pipeline config
    uint32_t flags = 0;
    uint32_t maxTraceRecursionDepth = 0;
};

struct StateObjectPlan {
    std::vector<Subobject> subobjects;
    // Programs that get shader identifiers, without duplicates, in the order
    // their identifiers are taken.
    std::vector<std::string> programNames;
};

StateObjectPlan planStateObject(const RenderRaytracingPipelineDesc& desc);

// Bytes of one binding-table record: the identifier and n root arguments, to 64.
uint32_t bindingTableStride(uint32_t rootParameterCount);

// Lays the four groups out in the table and fills every record with its
// program's identifier and the root arguments. Identifiers are read at
// `programIdentifiers[programIndex]` (each 32 bytes); a missing index leaves
// the record's identifier zero.
void layOutBindingTable(RenderShaderBindingTableInfo& info, const RenderShaderBindingGroups& groups,
                        uint32_t rootParameterCount, const std::vector<const void*>& programIdentifiers,
                        const std::vector<uint64_t>& rootArguments);

// Native record sizes.
inline constexpr size_t GeometryDescSize = 56;
inline constexpr size_t InstanceDescSize = 64;
inline constexpr uint32_t GeometryFlagOpaque = 0x1;
inline constexpr uint32_t GeometryFlagNoDuplicateAnyHit = 0x2;
inline constexpr uint32_t BuildFlagPreferFastTrace = 0x4;
inline constexpr uint32_t BuildFlagPreferFastBuild = 0x8;

uint32_t buildFlags(bool preferFastBuild, bool preferFastTrace);

// The GPU address of a buffer reference (0 without a buffer).
using AddressOf = uint64_t (*)(const RenderBufferReference& reference);

// One D3D12_RAYTRACING_GEOMETRY_DESC per mesh into buildData.
void writeGeometryDescs(std::vector<uint8_t>& buildData, const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                        AddressOf addressOf);
// One D3D12_RAYTRACING_INSTANCE_DESC per instance, the whole rounded to 256 bytes.
void writeInstanceDescs(std::vector<uint8_t>& instancesData, const RenderTopLevelASInstance* instances,
                        uint32_t instanceCount, AddressOf addressOf);

inline uint64_t roundUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace Vidra::d3d12rt
