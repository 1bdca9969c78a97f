// Ray-tracing pipelines of the Vulkan backend, and the device's preparation of
// acceleration-structure builds and shader binding tables.

#include <cstdio>
#include <cstring>

#include "render/vulkan/vulkan_backend.hpp"
#include "render/vulkan/vulkan_raytracing.hpp"
#include "render/vulkan/vulkan_struct.hpp"

namespace Vidra {

namespace {

// Asks the driver for the sizes of a device build. maxPrimitiveCounts must hold one number for
// each geometry in buildInfo: the bottom-level caller passes an array with one entry per mesh, the
// top-level caller a single instance count.
VkAccelerationStructureBuildSizesInfoKHR buildSizes(const VulkanDevice* device,
                                                    const VkAccelerationStructureBuildGeometryInfoKHR& buildInfo,
                                                    const uint32_t* maxPrimitiveCounts) {
    VkAccelerationStructureBuildSizesInfoKHR sizes =
        vulkanStruct<VkAccelerationStructureBuildSizesInfoKHR>(VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR);
    vkGetAccelerationStructureBuildSizesKHR(device->vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &buildInfo,
                                            maxPrimitiveCounts, &sizes);
    return sizes;
}

}  // namespace

// Translates the plan into Vulkan create structures and builds the pipeline from them. Those
// structures hold raw pointers into the plan and into the local vectors, so all of these must stay
// alive and unmoved until the create call returns.
VulkanRaytracingPipeline::VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc& desc)
    : VulkanPipeline(device, RenderPipelineType::RAYTRACING) {
    // The plan sizes its specialization arrays once, so the stages below may
    // point into them.
    const vkrt::PipelinePlan plan = vkrt::planPipeline(desc);
    // Copied before creation is attempted, so getProgram can resolve names even when no pipeline
    // comes out of it.
    programs = plan.programs;

    // Sized up front with one slot per stage, because stages keep the address of their slot and a
    // growing vector would leave those pointers dangling.
    std::vector<VkSpecializationInfo> specializations(plan.stages.size());
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    stages.reserve(plan.stages.size());
    for (size_t i = 0; i < plan.stages.size(); i++) {
        const vkrt::StagePlan& planned = plan.stages[i];
        VkPipelineShaderStageCreateInfo stage =
            vulkanStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
        stage.stage = planned.stage;
        const auto* shader = static_cast<const VulkanShader*>(planned.shader);
        stage.module = shader != nullptr ? shader->vk : VK_NULL_HANDLE;
        stage.pName = planned.entryPoint.c_str();
        if (planned.specCount > 0) {
            VkSpecializationInfo& specialization = specializations[i];
            specialization.mapEntryCount = planned.specCount;
            // Both pointers start at the stage's own block, which is why the offsets in the map
            // entries count from 0 for each stage.
            specialization.pMapEntries = plan.specEntries.data() + planned.specFirst;
            specialization.dataSize = size_t(planned.specCount) * sizeof(uint32_t);
            specialization.pData = plan.specData.data() + planned.specFirst;
            stage.pSpecializationInfo = &specialization;
        }
        stages.push_back(stage);
    }

    std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups;
    groups.reserve(plan.groups.size());
    // The order must be kept: the indices in programs are positions in this list, and the driver
    // returns the group handles in the same order.
    for (const vkrt::GroupPlan& planned : plan.groups) {
        VkRayTracingShaderGroupCreateInfoKHR group =
            vulkanStruct<VkRayTracingShaderGroupCreateInfoKHR>(VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR);
        group.type = planned.type;
        group.generalShader = planned.generalShader;
        group.closestHitShader = planned.closestHitShader;
        group.anyHitShader = planned.anyHitShader;
        group.intersectionShader = planned.intersectionShader;
        groups.push_back(group);
    }

    // Without the extensions the entry point leads nowhere.
    if (!device->capabilities.raytracing) {
        vulkanReportFailure("vkCreateRayTracingPipelinesKHR", VK_ERROR_FEATURE_NOT_PRESENT);
        return;
    }
    VkRayTracingPipelineCreateInfoKHR createInfo =
        vulkanStruct<VkRayTracingPipelineCreateInfoKHR>(VK_STRUCTURE_TYPE_RAY_TRACING_PIPELINE_CREATE_INFO_KHR);
    createInfo.flags = 0;
    createInfo.stageCount = uint32_t(stages.size());
    createInfo.pStages = stages.data();
    createInfo.groupCount = uint32_t(groups.size());
    createInfo.pGroups = groups.data();
    // Passed on unchecked, so the caller must keep it within the device's maxRayRecursionDepth
    // limit.
    createInfo.maxPipelineRayRecursionDepth = desc.maxRecursionDepth;
    const auto* layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout);
    createInfo.layout = layout != nullptr ? layout->vk : VK_NULL_HANDLE;
    const VkResult res = vkCreateRayTracingPipelinesKHR(device->vk, VK_NULL_HANDLE, VK_NULL_HANDLE, 1, &createInfo,
                                                        nullptr, &vk);
    if (vulkanCreated(res, "vkCreateRayTracingPipelinesKHR", vk)) {
        // Set after a successful creation, since setShaderBindingTableInfo uses it to size the
        // buffer for the group handles.
        groupCount = uint32_t(groups.size());
    }
}

// The GPU must have finished all work that uses the pipeline before it is destroyed.
VulkanRaytracingPipeline::~VulkanRaytracingPipeline() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
    }
}

// The value found is a group index, the same number that layOutBindingTable takes as programIndex
// to pick a handle. Unknown names give UnknownProgram.
RenderPipelineProgram VulkanRaytracingPipeline::getProgram(const std::string& name) const {
    const auto found = programs.find(name);
    return {found != programs.end() ? found->second : UnknownProgram};
}

// The pipeline is built from desc alone; the second argument has no influence. An object is
// returned even if Vulkan refused the creation, in which case the constructor has reported the
// failure.
std::unique_ptr<RenderPipeline> VulkanDevice::createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                       const RenderPipeline*) {
    return std::make_unique<VulkanRaytracingPipeline>(this, desc);
}

// Without ray tracing the records carry the counts and preferences only: the
// device has no addresses or sizes to give.
void VulkanDevice::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo,
                                             const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                             bool preferFastBuild, bool preferFastTrace) {
    if (!capabilities.raytracing) {
        // Clears the sizes and build data that an earlier call may have left in the record.
        buildInfo = {};
        buildInfo.meshCount = meshCount;
        buildInfo.preferFastBuild = preferFastBuild;
        buildInfo.preferFastTrace = preferFastTrace;
        return;
    }
    // Per-thread scratch space that keeps its capacity between calls. Leftovers do no harm, as the
    // loop writes all meshCount slots of both vectors.
    thread_local std::vector<uint32_t> primitiveCounts;
    thread_local std::vector<VkAccelerationStructureGeometryKHR> geometries;
    primitiveCounts.resize(meshCount);
    geometries.resize(meshCount);
    uint32_t primitiveTotal = 0;
    for (uint32_t i = 0; i < meshCount; i++) {
        const RenderBottomLevelASMesh& mesh = meshes[i];
        VkAccelerationStructureGeometryKHR geometry =
            vulkanStruct<VkAccelerationStructureGeometryKHR>(VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR);
        geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
        // The first flag promises at most one any-hit call per primitive and ray. Opaque geometry
        // skips any-hit shaders by default.
        geometry.flags = VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR | (mesh.isOpaque ? VK_GEOMETRY_OPAQUE_BIT_KHR : 0);
        VkAccelerationStructureGeometryTrianglesDataKHR& triangles = geometry.geometry.triangles;
        triangles = vulkanStruct<VkAccelerationStructureGeometryTrianglesDataKHR>(
            VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR);
        triangles.vertexFormat = renderFormatToVk(mesh.vertexFormat);
        // Only the address is recorded, so the buffer must stay alive and in place until the build
        // has run on the GPU; the same holds for the index buffer.
        triangles.vertexData.deviceAddress = bufferDeviceAddress(mesh.vertexBuffer);
        triangles.vertexStride = mesh.vertexStride;
        // Vulkan wants the highest vertex index, not the count: 100 vertices give 99.
        triangles.maxVertex = mesh.vertexCount - 1;
        if (mesh.indexBuffer.buffer != nullptr) {
            triangles.indexType = vkrt::indexType(mesh.indexFormat);
            triangles.indexData.deviceAddress = bufferDeviceAddress(mesh.indexBuffer);
        } else {
            // Without indices, each run of three consecutive vertices forms a triangle, in line
            // with primitiveCount dividing the vertex count.
            triangles.indexType = VK_INDEX_TYPE_NONE_KHR;
        }
        geometries[i] = geometry;
        primitiveCounts[i] = vkrt::primitiveCount(mesh);
        // Two indexed meshes with 12 and 30 indices add 4 and 10, for a total of 14.
        primitiveTotal += primitiveCounts[i];
    }

    // Needed for the size query alone and not stored. Its pGeometries points into the per-thread
    // vector, which the next call overwrites, so buildData gets copies of the geometries instead.
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo =
        vulkanStruct<VkAccelerationStructureBuildGeometryInfoKHR>(VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR);
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    geometryInfo.flags = vkrt::buildFlags(preferFastBuild, preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.geometryCount = meshCount;
    geometryInfo.pGeometries = geometries.data();
    const VkAccelerationStructureBuildSizesInfoKHR sizes = buildSizes(this, geometryInfo, primitiveCounts.data());

    buildInfo.meshCount = meshCount;
    buildInfo.primitiveCount = primitiveTotal;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    // Rounded up to the next multiple of 256, so a reported 1000 bytes become 1024.
    buildInfo.scratchSize = vkrt::roundUp(sizes.buildScratchSize, vkrt::SizeAlignment);
    buildInfo.accelerationStructureSize = vkrt::roundUp(sizes.accelerationStructureSize, vkrt::SizeAlignment);
    buildInfo.buildData.resize(vkrt::bottomLevelBuildDataSize(meshCount));
    // With no meshes the vectors may have null data pointers, which memcpy must not be given even
    // for zero bytes.
    if (meshCount > 0) {
        memcpy(buildInfo.buildData.data(), geometries.data(), sizeof(VkAccelerationStructureGeometryKHR) * meshCount);
        // The counts follow directly after the last geometry; whoever reads buildData must find
        // them with the same offset function.
        memcpy(buildInfo.buildData.data() + vkrt::bottomLevelPrimitiveCountsOffset(meshCount), primitiveCounts.data(),
               sizeof(uint32_t) * meshCount);
    }
}

// Fills instancesBufferData with records in the layout Vulkan reads, then queries the sizes. The
// bytes stay in host memory here, so they still have to reach a GPU buffer before the build.
void VulkanDevice::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo,
                                          const RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                          bool preferFastBuild, bool preferFastTrace) {
    if (!capabilities.raytracing) {
        buildInfo = {};
        buildInfo.instanceCount = instanceCount;
        buildInfo.preferFastBuild = preferFastBuild;
        buildInfo.preferFastTrace = preferFastTrace;
        return;
    }
    // Exactly one record per instance. Vulkan fixes the record at 64 bytes, so 3 instances take
    // 192.
    buildInfo.instancesBufferData.resize(size_t(instanceCount) * sizeof(VkAccelerationStructureInstanceKHR));
    for (uint32_t i = 0; i < instanceCount; i++) {
        const RenderTopLevelASInstance& instance = instances[i];
        VkAccelerationStructureInstanceKHR record = {};
        // Copied byte for byte, so the caller's transform must already be a row-major 3x4 float
        // matrix, 48 bytes in all.
        memcpy(record.transform.matrix, instance.transform, sizeof(record.transform.matrix));
        // The record packs this into 24 bits and the mask into 8. Higher bits are dropped, so an
        // instanceID of 0x1000001 arrives in the shader as 1.
        record.instanceCustomIndex = instance.instanceID & 0xFFFFFF;
        record.mask = instance.instanceMask & 0xFF;
        record.instanceShaderBindingTableRecordOffset = instance.instanceContributionToHitGroupIndex & 0xFFFFFF;
        record.flags = instance.flags & 0xFF;
        // The address is fixed at this moment, so the bottom-level structure must exist already;
        // if it is replaced later, the records have to be written again.
        record.accelerationStructureReference = bottomLevelStructureAddress(instance.bottomLevelAS);
        memcpy(buildInfo.instancesBufferData.data() + size_t(i) * sizeof(record), &record, sizeof(record));
    }

    VkAccelerationStructureGeometryKHR geometry =
        vulkanStruct<VkAccelerationStructureGeometryKHR>(VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR);
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances = vulkanStruct<VkAccelerationStructureGeometryInstancesDataKHR>(
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR);
    // The records lie back to back in the buffer, as written above, rather than behind a list of
    // pointers. The size query does not need the address of the instance data, so none is set.
    geometry.geometry.instances.arrayOfPointers = VK_FALSE;
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo =
        vulkanStruct<VkAccelerationStructureBuildGeometryInfoKHR>(VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR);
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    geometryInfo.flags = vkrt::buildFlags(preferFastBuild, preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    // A top-level structure has a single geometry holding all instances, and its primitive count
    // is the instance count. That is why the address of one integer is enough for the query below.
    geometryInfo.geometryCount = 1;
    geometryInfo.pGeometries = &geometry;
    const VkAccelerationStructureBuildSizesInfoKHR sizes = buildSizes(this, geometryInfo, &instanceCount);

    buildInfo.instanceCount = instanceCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    buildInfo.scratchSize = vkrt::roundUp(sizes.buildScratchSize, vkrt::SizeAlignment);
    buildInfo.accelerationStructureSize = vkrt::roundUp(sizes.accelerationStructureSize, vkrt::SizeAlignment);
}

// Reads the handles of all groups from the pipeline and lets layOutBindingTable arrange them. Each
// early return leaves tableInfo as it was, so it may still describe an earlier table. The
// descriptor set arguments have no effect on the result.
void VulkanDevice::setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo,
                                             const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline,
                                             RenderDescriptorSet**, uint32_t) {
    const auto* vulkanPipeline = static_cast<const VulkanPipeline*>(pipeline);
    // The type is checked through the base class first, because the downcast below is valid for
    // ray-tracing pipelines alone. A null or different pipeline returns without a report.
    if (vulkanPipeline == nullptr || vulkanPipeline->type != RenderPipelineType::RAYTRACING) {
        return;
    }
    const auto* raytracingPipeline = static_cast<const VulkanRaytracingPipeline*>(pipeline);
    // Only a pipeline that was created has handles to read.
    if (!capabilities.raytracing || raytracingPipeline->vk == VK_NULL_HANDLE) {
        vulkanReportFailure("vkGetRayTracingShaderGroupHandlesKHR", capabilities.raytracing
                                                                        ? VK_ERROR_INITIALIZATION_FAILED
                                                                        : VK_ERROR_FEATURE_NOT_PRESENT);
        return;
    }
    const uint32_t handleSize = rayTracingProperties.shaderGroupHandleSize;
    thread_local std::vector<uint8_t> handles;
    // The exact size matters: layOutBindingTable derives the handle count from it, so leftovers of
    // a larger pipeline would pass as valid handles. With 32-byte handles and 5 groups this is 160
    // bytes.
    handles.resize(size_t(handleSize) * raytracingPipeline->groupCount);
    // Reading from group 0 onwards puts the handle of group n at n * handleSize, so a program
    // index needs no translation.
    const VkResult res = vkGetRayTracingShaderGroupHandlesKHR(vk, raytracingPipeline->vk, 0,
                                                              raytracingPipeline->groupCount, handles.size(),
                                                              handles.data());
    if (res != VK_SUCCESS) {
        vulkanReportFailure("vkGetRayTracingShaderGroupHandlesKHR", res);
        return;
    }
    const uint32_t stride = vkrt::bindingTableStride(handleSize, rayTracingProperties.shaderGroupHandleAlignment,
                                                     rayTracingProperties.shaderGroupBaseAlignment);
    vkrt::layOutBindingTable(tableInfo, groups, handles, handleSize, stride);
}

}  // namespace Vidra
