// Vulkan ray tracing, call by call: the CPU driver has no ray tracing, so a
// device whose driver claims the extensions is made on it and the ray-tracing
// entry points (and the buffer addresses they take) are replaced by recorders
// that keep what each call was given. Everything else runs on the CPU driver
// under the validation layer.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fill_comp.h"
#include "gpu_fixture.hpp"
#include "ray_tracing_driver.hpp"
#include "store_comp.h"

namespace {

using namespace Vidra;
using gpu_test::GpuTest;

// Turns a made-up number into a Vulkan handle that can be compared and stored in sets but refers
// to no driver object. Pipelines are numbered from 0xF00D0000 and acceleration structures from
// 0xA5000000, so the two kinds cannot be confused in a failure message.
template <typename Handle>
Handle fakeHandle(uint64_t value) {
    return reinterpret_cast<Handle>(uintptr_t(value));
}

// One shader stage as it stood during the pipeline creation call. Vulkan lets the caller free its
// create-info arrays as soon as the call returns, so the entry point and the specialization data
// are owned copies. pNext stays a raw pointer and is only fit for a null check.
struct StageCall {
    VkStructureType sType;
    const void* pNext;
    VkPipelineShaderStageCreateFlags flags;
    VkShaderStageFlagBits stage;
    VkShaderModule module;
    std::string entryPoint;
    // True when the stage came with a VkSpecializationInfo at all. Without it, a null pointer and
    // a pointer to an empty specialization would look alike, because both leave the vectors below
    // empty.
    bool specialized;
    std::vector<VkSpecializationMapEntry> specEntries;
    std::vector<uint32_t> specData;
    // Size in bytes as the caller gave it. specData holds whole 32-bit words only, so a size that
    // is not a multiple of 4 shows up here and not there.
    size_t specDataSize;
};

// One create info of a vkCreateRayTracingPipelinesKHR call. A call with several infos gives
// several entries, each repeating the call's own count in createInfoCount.
struct PipelineCall {
    VkDevice device;
    VkDeferredOperationKHR deferredOperation;
    VkPipelineCache cache;
    uint32_t createInfoCount;
    VkRayTracingPipelineCreateInfoKHR info;  // its pointers are not followed after the call
    std::vector<StageCall> stages;
    std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups;
};

// One size query. The geometry pointers inside info belong to the caller and may dangle once the
// query has returned, so checks read the copies in geometries, with maxPrimitiveCounts holding one
// number for each of them.
struct SizesCall {
    VkAccelerationStructureBuildTypeKHR buildType;
    VkAccelerationStructureBuildGeometryInfoKHR info;
    std::vector<VkAccelerationStructureGeometryKHR> geometries;
    std::vector<uint32_t> maxPrimitiveCounts;
};

// One recorded build. ranges runs parallel to geometries: entry i tells how many primitives of
// geometry i are built and where they start.
struct BuildCall {
    VkAccelerationStructureBuildGeometryInfoKHR info;
    std::vector<VkAccelerationStructureGeometryKHR> geometries;
    std::vector<VkAccelerationStructureBuildRangeInfoKHR> ranges;
};

struct TraceCall {
    VkStridedDeviceAddressRegionKHR rayGen, miss, hit, callable;
    uint32_t width, height, depth;
};

// One request for shader group handles, with the byte size of the destination that the caller
// claimed to have.
struct HandlesCall {
    VkPipeline pipeline;
    uint32_t firstGroup, groupCount;
    size_t dataSize;
};

// One acceleration-structure descriptor write, which the CPU driver does not get to see. nextType
// is the type of the first structure in the pNext chain, or 0 when there is no chain. structures
// is filled only if that first entry is the acceleration-structure one.
struct StructureWrite {
    VkDescriptorSet set;
    uint32_t binding, element, descriptorCount;
    VkStructureType nextType;
    std::vector<VkAccelerationStructureKHR> structures;
};

// A push that names at least one ray-tracing stage. The bytes are copied because the command takes
// its values when it is recorded, and the caller may change them right after.
struct PushCall {
    VkPipelineLayout layout;
    VkShaderStageFlags stages;
    uint32_t offset, size;
    std::vector<uint8_t> bytes;
};

struct DescriptorBindCall {
    VkPipelineLayout layout;
    uint32_t firstSet;
    std::vector<VkDescriptorSet> sets;
    uint32_t dynamicOffsetCount;
};

// Stage masks exactly as the renderer asked for them, before the stages unknown to the CPU driver
// are taken out.
struct BarrierCall {
    VkPipelineStageFlags src, dst;
};

// The two pipeline stages that exist only with ray tracing. The same mask serves to strip barriers
// on their way to the CPU driver and to decide which barriers count as ray-tracing calls.
constexpr VkPipelineStageFlags RayTracingPipelineStages =
    VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
// The six shader stages of ray tracing. A push constant call naming one of them is kept by the
// recorder, and the push constant ranges of a layout lose these bits before the CPU driver sees
// them.
constexpr VkShaderStageFlags RayTracingShaderStages =
    VK_SHADER_STAGE_RAYGEN_BIT_KHR | VK_SHADER_STAGE_ANY_HIT_BIT_KHR | VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR |
    VK_SHADER_STAGE_MISS_BIT_KHR | VK_SHADER_STAGE_INTERSECTION_BIT_KHR | VK_SHADER_STAGE_CALLABLE_BIT_KHR;

// What the simulated driver answers and what it was asked.
struct Recorder {
    // The one device the recorders expect to be called with. It has to be set before any recorded
    // call, since most of them compare their device argument with it.
    VkDevice device = VK_NULL_HANDLE;
    // The address to answer for each buffer. A buffer that is not listed fails the test when its
    // address is asked for, so an unexpected query cannot pass unnoticed.
    std::map<VkBuffer, VkDeviceAddress> bufferAddresses;
    // The answers for pipeline creation and the group handle query. The recorders read them at
    // each call, so a test can turn success into failure between two calls.
    VkResult pipelineResult = VK_SUCCESS;
    VkResult handlesResult = VK_SUCCESS;

    std::vector<PipelineCall> pipelineCalls;
    // Destroying a pipeline adds it to the second set without removing it from the first. Equal
    // sets therefore mean that everything created was also destroyed. The two structure sets below
    // work the same way.
    std::set<VkPipeline> createdPipelines, destroyedPipelines;
    std::vector<HandlesCall> handlesCalls;
    std::vector<SizesCall> sizesCalls;
    std::vector<VkAccelerationStructureCreateInfoKHR> structureCalls;
    std::set<VkAccelerationStructureKHR> createdStructures, destroyedStructures;
    std::vector<BuildCall> buildCalls;
    std::vector<TraceCall> traceCalls;
    std::vector<std::pair<VkPipelineBindPoint, VkPipeline>> bindCalls;
    // Only the number of buffer address queries is kept, as their answers come from
    // bufferAddresses.
    size_t addressCalls = 0;
    std::vector<VkAccelerationStructureDeviceAddressInfoKHR> structureAddressCalls;
    std::vector<StructureWrite> structureWrites;
    std::vector<PushCall> rayTracingPushes;
    std::vector<DescriptorBindCall> rayTracingDescriptorBinds;
    std::vector<BarrierCall> barrierCalls;

    // Adds up the calls that only ray tracing should cause, so that zero proves none was reached.
    // Barriers need a filter because the recorder keeps ordinary ones too: only those naming a
    // stage of RayTracingPipelineStages count. The created sets are left out, since each creation
    // already has its entry in pipelineCalls or structureCalls.
    size_t callCount() const {
        size_t rayTracingBarriers = 0;
        for (const BarrierCall& barrier : barrierCalls) {
            rayTracingBarriers += ((barrier.src | barrier.dst) & RayTracingPipelineStages) != 0 ? 1 : 0;
        }
        return pipelineCalls.size() + destroyedPipelines.size() + handlesCalls.size() + sizesCalls.size() +
               structureCalls.size() + destroyedStructures.size() + buildCalls.size() + traceCalls.size() +
               bindCalls.size() + addressCalls + structureAddressCalls.size() + structureWrites.size() +
               rayTracingPushes.size() + rayTracingDescriptorBinds.size() + rayTracingBarriers;
    }
};
// Vulkan entry points are plain functions without a user pointer, so the recorders reach their
// Recorder through this global. They use it without a null check: it is valid only while a
// RecordedEntryPoints object lives.
Recorder* recorder = nullptr;

// Every byte of every group handle differs.
uint8_t handleByte(uint32_t group, uint32_t byte) { return uint8_t(0x11 + group * gpu_test::SimulatedHandleSize + byte); }

// The simulated driver keeps each structure apart from the buffer range it
// was made over, as a real driver may.
VkDeviceAddress structureAddress(VkAccelerationStructureKHR structure) {
    // Undoes the numbering of recordCreateStructure to spread the structures 0x10000 apart. The
    // first handle, 0xA5000000, gives 0xAD00000040 and the second, 0xA5000001, gives 0xAD00010040.
    // Both lie far from the buffer addresses the tests hand out, so a buffer address used in place
    // of a structure address cannot match by chance.
    return 0xAD00000000 + 0x10000 * (uint64_t(uintptr_t(structure)) - 0xA5000000) + 0x40;
}

// The entry points that were loaded before the recorders took their place. Only functions that
// ordinary rendering needs as well are here, because their recorders pass on whatever has nothing
// to do with ray tracing. The pure ray-tracing functions are answered without any driver behind
// them.
PFN_vkDestroyPipeline realDestroyPipeline = nullptr;
PFN_vkCmdBindPipeline realBindPipeline = nullptr;
PFN_vkCreateDescriptorSetLayout realCreateSetLayout = nullptr;
PFN_vkCreateDescriptorPool realCreatePool = nullptr;
PFN_vkUpdateDescriptorSets realUpdateSets = nullptr;
PFN_vkCreatePipelineLayout realCreatePipelineLayout = nullptr;
PFN_vkCmdPushConstants realPushConstants = nullptr;
PFN_vkCmdBindDescriptorSets realBindDescriptorSets = nullptr;
PFN_vkCmdPipelineBarrier realPipelineBarrier = nullptr;

// Copies each create info with its stages and groups, then answers with a made-up pipeline or with
// the refusal set in pipelineResult. Shader modules are noted by handle and not looked into, which
// is why compute shaders can stand in for ray-tracing ones in these tests.
VkResult VKAPI_PTR recordCreatePipelines(VkDevice device, VkDeferredOperationKHR deferredOperation,
                                         VkPipelineCache cache, uint32_t count,
                                         const VkRayTracingPipelineCreateInfoKHR* infos,
                                         const VkAllocationCallbacks*, VkPipeline* pipelines) {
    for (uint32_t i = 0; i < count; i++) {
        PipelineCall call{device, deferredOperation, cache, count, infos[i], {}, {}};
        for (uint32_t s = 0; s < infos[i].stageCount; s++) {
            const VkPipelineShaderStageCreateInfo& stage = infos[i].pStages[s];
            // A missing entry point name becomes the text "<null>", because building a std::string
            // from a null pointer is undefined. The comparison with the expected name then fails
            // in a readable way.
            StageCall stageCall{stage.sType, stage.pNext, stage.flags, stage.stage, stage.module,
                                stage.pName != nullptr ? stage.pName : "<null>", stage.pSpecializationInfo != nullptr,
                                {}, {}, 0};
            if (const VkSpecializationInfo* spec = stage.pSpecializationInfo) {
                stageCall.specEntries.assign(spec->pMapEntries, spec->pMapEntries + spec->mapEntryCount);
                stageCall.specDataSize = spec->dataSize;
                // Whole words only, so the copy below cannot run past the caller's data. Two
                // constants make 8 bytes and therefore two words.
                stageCall.specData.resize(spec->dataSize / 4);
                memcpy(stageCall.specData.data(), spec->pData, stageCall.specData.size() * 4);
            }
            call.stages.push_back(stageCall);
        }
        call.groups.assign(infos[i].pGroups, infos[i].pGroups + infos[i].groupCount);
        // Recorded before the result is looked at, so a refused creation still counts as a call.
        // The refusal test relies on this when it expects two calls and one created pipeline.
        recorder->pipelineCalls.push_back(call);
        if (recorder->pipelineResult != VK_SUCCESS) {
            // Vulkan hands back null handles for pipelines that could not be made, and the code
            // under test has to cope with exactly that.
            pipelines[i] = VK_NULL_HANDLE;
            continue;
        }
        // The set only grows, so its size gives a number not used before: 0xF00D0000, then
        // 0xF00D0001 and so on, even after earlier pipelines were destroyed.
        pipelines[i] = fakeHandle<VkPipeline>(0xF00D0000 + recorder->createdPipelines.size());
        recorder->createdPipelines.insert(pipelines[i]);
    }
    return recorder->pipelineResult;
}

// Tells simulated pipelines from real ones by looking the handle up in createdPipelines. A
// simulated handle must stop here, since the CPU driver would take it for a pointer of its own.
// Everything else, null included, goes on to the real function, which accepts null.
void VKAPI_PTR recordDestroyPipeline(VkDevice device, VkPipeline pipeline, const VkAllocationCallbacks* callbacks) {
    if (recorder->createdPipelines.count(pipeline) != 0) {
        EXPECT_EQ(device, recorder->device);
        recorder->destroyedPipelines.insert(pipeline);
        return;
    }
    realDestroyPipeline(device, pipeline, callbacks);
}

// Writes the handles one after another without padding, as the real query does, each filled with
// the pattern of handleByte. A refusal returns before the destination is touched.
VkResult VKAPI_PTR recordGroupHandles(VkDevice device, VkPipeline pipeline, uint32_t firstGroup, uint32_t groupCount,
                                      size_t dataSize, void* data) {
    EXPECT_EQ(device, recorder->device);
    recorder->handlesCalls.push_back({pipeline, firstGroup, groupCount, dataSize});
    if (recorder->handlesResult != VK_SUCCESS) {
        return recorder->handlesResult;
    }
    auto* bytes = static_cast<uint8_t*>(data);
    for (uint32_t g = 0; g < groupCount; g++) {
        for (uint32_t b = 0; b < gpu_test::SimulatedHandleSize; b++) {
            const size_t at = size_t(g) * gpu_test::SimulatedHandleSize + b;
            // A destination that is too small is filled only as far as it goes. The group number
            // counts from firstGroup, so a query that starts later gets the later groups' patterns
            // and not those of group 0.
            if (at < dataSize) bytes[at] = handleByte(firstGroup + g, b);
        }
    }
    return VK_SUCCESS;
}

// Copies the geometries out of a build info while the caller's memory is still valid. Vulkan
// allows them as one array or as an array of pointers, with the other member null, so both forms
// are read.
std::vector<VkAccelerationStructureGeometryKHR> geometriesOf(const VkAccelerationStructureBuildGeometryInfoKHR& info) {
    std::vector<VkAccelerationStructureGeometryKHR> geometries;
    for (uint32_t g = 0; g < info.geometryCount; g++) {
        geometries.push_back(info.pGeometries != nullptr ? info.pGeometries[g] : *info.ppGeometries[g]);
    }
    return geometries;
}

// Sizes that are not multiples of 256, different for the two levels.
constexpr VkDeviceSize BottomStructureSize = 1000, BottomScratchSize = 3001;
// The code under test is expected to round sizes up to multiples of 256, and these values make the
// rounding visible: 1000 becomes 1024, 3001 becomes 3072, 513 becomes 768 and 257 becomes 512.
// Since the four results differ, a mix-up of structure and scratch or of the two levels shows as
// well.
constexpr VkDeviceSize TopStructureSize = 513, TopScratchSize = 257;

// Answers a size query by level alone and ignores the geometry, so the expected sizes do not
// change with the meshes a test uses.
void VKAPI_PTR recordBuildSizes(VkDevice device, VkAccelerationStructureBuildTypeKHR buildType,
                                const VkAccelerationStructureBuildGeometryInfoKHR* info,
                                const uint32_t* maxPrimitiveCounts, VkAccelerationStructureBuildSizesInfoKHR* sizes) {
    EXPECT_EQ(device, recorder->device);
    EXPECT_EQ(sizes->sType, VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR);
    // The primitive counts come as a bare pointer whose length is the geometry count, one entry
    // for each geometry. Given two pointers, the braces pick the vector's range constructor and
    // copy that many numbers.
    recorder->sizesCalls.push_back({buildType, *info, geometriesOf(*info),
                                    {maxPrimitiveCounts, maxPrimitiveCounts + info->geometryCount}});
    const bool bottom = info->type == VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    sizes->accelerationStructureSize = bottom ? BottomStructureSize : TopStructureSize;
    sizes->buildScratchSize = bottom ? BottomScratchSize : TopScratchSize;
    // Far smaller than either build scratch size. If this were taken as the scratch size by
    // mistake, rounding would give 256, which is neither 3072 nor 512.
    sizes->updateScratchSize = 7;
}

// Hands out made-up structures numbered from 0xA5000000 upwards in order of creation.
// structureAddress computes its result from this numbering, so the two have to change together.
// The create info is copied whole, which lets a test check buffer, offset, size and type later.
VkResult VKAPI_PTR recordCreateStructure(VkDevice device, const VkAccelerationStructureCreateInfoKHR* info,
                                         const VkAllocationCallbacks*, VkAccelerationStructureKHR* structure) {
    EXPECT_EQ(device, recorder->device);
    recorder->structureCalls.push_back(*info);
    *structure = fakeHandle<VkAccelerationStructureKHR>(0xA5000000 + recorder->createdStructures.size());
    recorder->createdStructures.insert(*structure);
    return VK_SUCCESS;
}

// There is no real function to pass on to, as the CPU driver makes no acceleration structures. Any
// handle that did not come from recordCreateStructure, null included, fails the test.
void VKAPI_PTR recordDestroyStructure(VkDevice device, VkAccelerationStructureKHR structure,
                                      const VkAllocationCallbacks*) {
    EXPECT_EQ(device, recorder->device);
    EXPECT_EQ(recorder->createdStructures.count(structure), 1u);
    recorder->destroyedStructures.insert(structure);
}

// Notes the geometries and ranges of each build. ranges holds one pointer for each build info, and
// that pointer leads to as many entries as the info has geometries.
void VKAPI_PTR recordBuild(VkCommandBuffer, uint32_t infoCount, const VkAccelerationStructureBuildGeometryInfoKHR* infos,
                           const VkAccelerationStructureBuildRangeInfoKHR* const* ranges) {
    for (uint32_t i = 0; i < infoCount; i++) {
        recorder->buildCalls.push_back(
            {infos[i], geometriesOf(infos[i]), {ranges[i], ranges[i] + infos[i].geometryCount}});
    }
    // The command can carry several builds at once, but the renderer is expected to issue them one
    // at a time. The tests index buildCalls on that basis.
    EXPECT_EQ(infoCount, 1u);
}

void VKAPI_PTR recordTrace(VkCommandBuffer, const VkStridedDeviceAddressRegionKHR* rayGen,
                           const VkStridedDeviceAddressRegionKHR* miss, const VkStridedDeviceAddressRegionKHR* hit,
                           const VkStridedDeviceAddressRegionKHR* callable, uint32_t width, uint32_t height,
                           uint32_t depth) {
    // The four regions are copied out of the pointers, which may refer to locals of the caller.
    recorder->traceCalls.push_back({*rayGen, *miss, *hit, *callable, width, height, depth});
}

// A bind is kept back for either of two reasons: it uses the ray-tracing bind point, which the CPU
// driver lacks, or it names a simulated pipeline at some other bind point. In the second case the
// made-up handle stays away from the driver, and the recorded bind point lets a test see the
// mismatch.
void VKAPI_PTR recordBindPipeline(VkCommandBuffer commandBuffer, VkPipelineBindPoint bindPoint, VkPipeline pipeline) {
    if (bindPoint == VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR || recorder->createdPipelines.count(pipeline) != 0) {
        recorder->bindCalls.emplace_back(bindPoint, pipeline);
        return;
    }
    realBindPipeline(commandBuffer, bindPoint, pipeline);
}

// Answers with the address derived from the handle, but only for a structure that exists at this
// moment. Asking for one that was destroyed or not made here fails the test, so a stale entry in
// the renderer's lookup is noticed.
VkDeviceAddress VKAPI_PTR recordStructureAddress(VkDevice device, const VkAccelerationStructureDeviceAddressInfoKHR* info) {
    EXPECT_EQ(device, recorder->device);
    recorder->structureAddressCalls.push_back(*info);
    if (recorder->createdStructures.count(info->accelerationStructure) == 0 ||
        recorder->destroyedStructures.count(info->accelerationStructure) != 0) {
        ADD_FAILURE() << "address of a structure that does not exist";
        return 0;
    }
    return structureAddress(info->accelerationStructure);
}

// The CPU driver has no acceleration-structure descriptors: the stand-in
// driver declares them as storage buffers and keeps their writes itself.
VkResult VKAPI_PTR createSetLayoutWithStructures(VkDevice device, const VkDescriptorSetLayoutCreateInfo* info,
                                                 const VkAllocationCallbacks* callbacks, VkDescriptorSetLayout* layout) {
    // The caller's bindings are const, so the types are exchanged in a copy. Binding numbers and
    // descriptor counts stay as they are, which keeps the other writes and the binding of the set
    // valid on the CPU driver.
    std::vector<VkDescriptorSetLayoutBinding> bindings(info->pBindings, info->pBindings + info->bindingCount);
    for (VkDescriptorSetLayoutBinding& binding : bindings) {
        if (binding.descriptorType == VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR) {
            binding.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        }
    }
    // A shallow copy that differs only in the bindings pointer. The vector has to outlive the real
    // call below, as the driver reads through that pointer.
    VkDescriptorSetLayoutCreateInfo translated = *info;
    translated.pBindings = bindings.empty() ? nullptr : bindings.data();
    return realCreateSetLayout(device, &translated, callbacks, layout);
}

// The same exchange as for set layouts, and it has to match: a set whose layout now asks for
// storage buffers needs a pool that provides them. If the pool already lists storage buffers there
// are two entries of one type, and Vulkan adds these together.
VkResult VKAPI_PTR createPoolWithStructures(VkDevice device, const VkDescriptorPoolCreateInfo* info,
                                            const VkAllocationCallbacks* callbacks, VkDescriptorPool* pool) {
    std::vector<VkDescriptorPoolSize> sizes(info->pPoolSizes, info->pPoolSizes + info->poolSizeCount);
    for (VkDescriptorPoolSize& size : sizes) {
        if (size.type == VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR) size.type = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    }
    VkDescriptorPoolCreateInfo translated = *info;
    translated.pPoolSizes = sizes.empty() ? nullptr : sizes.data();
    return realCreatePool(device, &translated, callbacks, pool);
}

// Splits the writes in two: acceleration-structure writes are recorded and held back, everything
// else goes on to the driver in its original order. The copies in forwarded still point at the
// caller's buffer and image infos, which stay valid until this function returns.
void VKAPI_PTR recordStructureWrites(VkDevice device, uint32_t count, const VkWriteDescriptorSet* writes,
                                     uint32_t copyCount, const VkCopyDescriptorSet* copies) {
    std::vector<VkWriteDescriptorSet> forwarded;
    for (uint32_t i = 0; i < count; i++) {
        const VkWriteDescriptorSet& write = writes[i];
        if (write.descriptorType != VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR) {
            forwarded.push_back(write);
            continue;
        }
        StructureWrite recordedWrite{write.dstSet, write.dstBinding, write.dstArrayElement, write.descriptorCount,
                                     VkStructureType(0), {}};
        // Only the first structure in the chain is examined. One of another type leaves its type
        // in nextType and the list of structures empty, so a test can tell a wrong chain from a
        // missing one.
        if (const auto* next = static_cast<const VkBaseInStructure*>(write.pNext)) {
            recordedWrite.nextType = next->sType;
            if (next->sType == VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR) {
                const auto* structures = static_cast<const VkWriteDescriptorSetAccelerationStructureKHR*>(write.pNext);
                recordedWrite.structures.assign(structures->pAccelerationStructures,
                                                structures->pAccelerationStructures +
                                                    structures->accelerationStructureCount);
            }
        }
        recorder->structureWrites.push_back(recordedWrite);
    }
    // If only acceleration-structure writes came in, nothing is left to pass on and the driver is
    // not called. Descriptor copies go through unchanged, even when no write is left beside them.
    if (!forwarded.empty() || copyCount > 0) {
        realUpdateSets(device, uint32_t(forwarded.size()), forwarded.data(), copyCount, copies);
    }
}

// Push-constant ranges keep only the stages the CPU driver has.
VkResult VKAPI_PTR createLayoutWithoutRayTracingStages(VkDevice device, const VkPipelineLayoutCreateInfo* info,
                                                       const VkAllocationCallbacks* callbacks,
                                                       VkPipelineLayout* layout) {
    std::vector<VkPushConstantRange> ranges(info->pPushConstantRanges,
                                            info->pPushConstantRanges + info->pushConstantRangeCount);
    // Offset and size of each range are kept. Vulkan does not allow a range without stages, so a
    // range used with these recorders must name at least one ordinary stage beside the ray-tracing
    // ones, as the tests' ranges do.
    for (VkPushConstantRange& range : ranges) range.stageFlags &= ~RayTracingShaderStages;
    VkPipelineLayoutCreateInfo translated = *info;
    translated.pPushConstantRanges = ranges.empty() ? nullptr : ranges.data();
    return realCreatePipelineLayout(device, &translated, callbacks, layout);
}

// One ray-tracing stage in the mask is enough to hold the whole push back, even if ordinary stages
// are named with it. A push for ordinary stages alone reaches the CPU driver unchanged and is not
// recorded.
void VKAPI_PTR recordPushConstants(VkCommandBuffer commandBuffer, VkPipelineLayout layout, VkShaderStageFlags stages,
                                   uint32_t offset, uint32_t size, const void* values) {
    if ((stages & RayTracingShaderStages) == 0) {
        realPushConstants(commandBuffer, layout, stages, offset, size, values);
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(values);
    recorder->rayTracingPushes.push_back({layout, stages, offset, size, {bytes, bytes + size}});
}

// Sorts by bind point alone. Sets bound for compute or graphics are real work for the CPU driver
// and leave no record, so rayTracingDescriptorBinds holds nothing but ray-tracing binds.
void VKAPI_PTR recordBindDescriptorSets(VkCommandBuffer commandBuffer, VkPipelineBindPoint bindPoint,
                                        VkPipelineLayout layout, uint32_t firstSet, uint32_t setCount,
                                        const VkDescriptorSet* sets, uint32_t dynamicOffsetCount,
                                        const uint32_t* dynamicOffsets) {
    if (bindPoint != VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR) {
        realBindDescriptorSets(commandBuffer, bindPoint, layout, firstSet, setCount, sets, dynamicOffsetCount,
                               dynamicOffsets);
        return;
    }
    recorder->rayTracingDescriptorBinds.push_back({layout, firstSet, {sets, sets + setCount}, dynamicOffsetCount});
}

// The barrier reaches the CPU driver without the stages it lacks.
void VKAPI_PTR recordPipelineBarrier(VkCommandBuffer commandBuffer, VkPipelineStageFlags src, VkPipelineStageFlags dst,
                                     VkDependencyFlags dependencyFlags, uint32_t memoryCount,
                                     const VkMemoryBarrier* memory, uint32_t bufferCount,
                                     const VkBufferMemoryBarrier* buffers, uint32_t imageCount,
                                     const VkImageMemoryBarrier* images) {
    // The masks are noted first and stripped afterwards. The tests compare what the renderer asked
    // for, while the validation layer must not meet stages of an extension that the CPU driver
    // does not have.
    recorder->barrierCalls.push_back({src, dst});
    realPipelineBarrier(commandBuffer, src & ~RayTracingPipelineStages, dst & ~RayTracingPipelineStages,
                        dependencyFlags, memoryCount, memory, bufferCount, buffers, imageCount, images);
}

// Answers with the address a test chose for the buffer. Known, round addresses make the sums in
// the recorded calls easy to read: a buffer at 0x1000000000 used at offset 0x100 must appear as
// 0x1000000100.
VkDeviceAddress VKAPI_PTR fakeBufferAddress(VkDevice device, const VkBufferDeviceAddressInfo* info) {
    // Counted before the lookup, so even a query for an unknown buffer shows in callCount.
    recorder->addressCalls++;
    EXPECT_EQ(device, recorder->device);
    EXPECT_EQ(info->sType, VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO);
    const auto found = recorder->bufferAddresses.find(info->buffer);
    if (found == recorder->bufferAddresses.end()) {
        ADD_FAILURE() << "address of a buffer the test did not make";
        return 0;
    }
    return found->second;
}

// Puts the recorders in the loaded entry points' place for its lifetime.
class RecordedEntryPoints {
public:
    // The member initializer takes the snapshot before the body overwrites anything, which is what
    // makes the restore in the destructor possible. The entry points are global variables, so the
    // exchange affects every device used in the meantime. The target must outlive this object.
    explicit RecordedEntryPoints(Recorder& target) : saved_(current()) {
        recorder = &target;
        // These copies have to be taken before the assignments further down. Taken later,
        // realDestroyPipeline would hold the recorder itself, and passing a call on would recurse
        // without end.
        realDestroyPipeline = vkDestroyPipeline;
        realBindPipeline = vkCmdBindPipeline;
        realCreateSetLayout = vkCreateDescriptorSetLayout;
        realCreatePool = vkCreateDescriptorPool;
        realUpdateSets = vkUpdateDescriptorSets;
        realCreatePipelineLayout = vkCreatePipelineLayout;
        realPushConstants = vkCmdPushConstants;
        realBindDescriptorSets = vkCmdBindDescriptorSets;
        realPipelineBarrier = vkCmdPipelineBarrier;
        // Every function assigned from here on also has a field in Saved and a line in the
        // destructor. One that is added here only would leave its recorder installed after the
        // test, with recorder already null.
        vkCreateRayTracingPipelinesKHR = &recordCreatePipelines;
        vkDestroyPipeline = &recordDestroyPipeline;
        vkGetRayTracingShaderGroupHandlesKHR = &recordGroupHandles;
        vkGetAccelerationStructureBuildSizesKHR = &recordBuildSizes;
        vkCreateAccelerationStructureKHR = &recordCreateStructure;
        vkDestroyAccelerationStructureKHR = &recordDestroyStructure;
        vkCmdBuildAccelerationStructuresKHR = &recordBuild;
        vkCmdTraceRaysKHR = &recordTrace;
        vkCmdBindPipeline = &recordBindPipeline;
        // Replaced outright, with no real function kept: the simulated device's buffer addresses
        // all come from the test's own table.
        vkGetBufferDeviceAddress = &fakeBufferAddress;
        vkGetAccelerationStructureDeviceAddressKHR = &recordStructureAddress;
        vkCreateDescriptorSetLayout = &createSetLayoutWithStructures;
        vkCreateDescriptorPool = &createPoolWithStructures;
        vkUpdateDescriptorSets = &recordStructureWrites;
        vkCreatePipelineLayout = &createLayoutWithoutRayTracingStages;
        vkCmdPushConstants = &recordPushConstants;
        vkCmdBindDescriptorSets = &recordBindDescriptorSets;
        vkCmdPipelineBarrier = &recordPipelineBarrier;
    }
    // Puts back what the snapshot holds, whether or not an entry point was loaded for the CPU
    // driver. The global recorder is cleared last, when no entry point leads to a recorder any
    // more.
    ~RecordedEntryPoints() {
        vkCreateRayTracingPipelinesKHR = saved_.createPipelines;
        vkDestroyPipeline = saved_.destroyPipeline;
        vkGetRayTracingShaderGroupHandlesKHR = saved_.groupHandles;
        vkGetAccelerationStructureBuildSizesKHR = saved_.buildSizes;
        vkCreateAccelerationStructureKHR = saved_.createStructure;
        vkDestroyAccelerationStructureKHR = saved_.destroyStructure;
        vkCmdBuildAccelerationStructuresKHR = saved_.build;
        vkCmdTraceRaysKHR = saved_.trace;
        vkCmdBindPipeline = saved_.bindPipeline;
        vkGetBufferDeviceAddress = saved_.bufferAddress;
        vkGetAccelerationStructureDeviceAddressKHR = saved_.structureAddress;
        vkCreateDescriptorSetLayout = saved_.createSetLayout;
        vkCreateDescriptorPool = saved_.createPool;
        vkUpdateDescriptorSets = saved_.updateSets;
        vkCreatePipelineLayout = saved_.createPipelineLayout;
        vkCmdPushConstants = saved_.pushConstants;
        vkCmdBindDescriptorSets = saved_.bindDescriptorSets;
        vkCmdPipelineBarrier = saved_.pipelineBarrier;
        recorder = nullptr;
    }
    // A copy would restore the entry points a second time, perhaps while another object has its
    // recorders installed.
    RecordedEntryPoints(const RecordedEntryPoints&) = delete;
    RecordedEntryPoints& operator=(const RecordedEntryPoints&) = delete;

private:
    // One field for each replaced entry point. current() fills them by position, so the order here
    // and the order of its list must agree.
    struct Saved {
        PFN_vkCreateRayTracingPipelinesKHR createPipelines;
        PFN_vkDestroyPipeline destroyPipeline;
        PFN_vkGetRayTracingShaderGroupHandlesKHR groupHandles;
        PFN_vkGetAccelerationStructureBuildSizesKHR buildSizes;
        PFN_vkCreateAccelerationStructureKHR createStructure;
        PFN_vkDestroyAccelerationStructureKHR destroyStructure;
        PFN_vkCmdBuildAccelerationStructuresKHR build;
        PFN_vkCmdTraceRaysKHR trace;
        PFN_vkCmdBindPipeline bindPipeline;
        PFN_vkGetBufferDeviceAddress bufferAddress;
        PFN_vkGetAccelerationStructureDeviceAddressKHR structureAddress;
        PFN_vkCreateDescriptorSetLayout createSetLayout;
        PFN_vkCreateDescriptorPool createPool;
        PFN_vkUpdateDescriptorSets updateSets;
        PFN_vkCreatePipelineLayout createPipelineLayout;
        PFN_vkCmdPushConstants pushConstants;
        PFN_vkCmdBindDescriptorSets bindDescriptorSets;
        PFN_vkCmdPipelineBarrier pipelineBarrier;
    };
    // Reads the entry points as they are now. It is static because it runs while the object's only
    // member is still being initialized.
    static Saved current() {
        return {vkCreateRayTracingPipelinesKHR, vkDestroyPipeline, vkGetRayTracingShaderGroupHandlesKHR,
                vkGetAccelerationStructureBuildSizesKHR, vkCreateAccelerationStructureKHR,
                vkDestroyAccelerationStructureKHR, vkCmdBuildAccelerationStructuresKHR, vkCmdTraceRaysKHR,
                vkCmdBindPipeline, vkGetBufferDeviceAddress, vkGetAccelerationStructureDeviceAddressKHR,
                vkCreateDescriptorSetLayout, vkCreateDescriptorPool, vkUpdateDescriptorSets,
                vkCreatePipelineLayout, vkCmdPushConstants, vkCmdBindDescriptorSets, vkCmdPipelineBarrier};
    }
    Saved saved_;
};

// Runs its tests on a device that reports ray tracing, beside the ordinary device of GpuTest. Each
// test gets a fresh Recorder, so counts and handle numbers start at zero every time.
class RayTracingTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        // A failed ASSERT in the base class only leaves the base's own function. Without this
        // check the set-up would carry on with parts that were not made.
        if (HasFatalFailure()) return;
        // The device is made through the loaded entry points, before the recorders are in place,
        // so its creation is not recorded.
        simulated = gpu_test::createSimulatedRayTracingDevice(*renderInterface);
        ASSERT_NE(simulated.device, nullptr);
        rtDevice = static_cast<VulkanDevice*>(simulated.device.get());
        ASSERT_TRUE(rtDevice->getCapabilities().raytracing);
        // The handle has to be known before the recorders go in, as they compare their device
        // argument with it.
        recorded.device = rtDevice->vk;
        entryPoints = std::make_unique<RecordedEntryPoints>(recorded);
    }
    void TearDown() override {
        // The device goes first, while the recorders are still installed, so that nothing it
        // releases on the way can bring a made-up handle to the CPU driver. The real entry points
        // return next, and the base class then cleans up with them. After a set-up that stopped
        // early, both resets find null and do nothing.
        simulated.device.reset();
        entryPoints.reset();
        GpuTest::TearDown();
    }

    // A real buffer whose device address the simulated driver gives as `address`.
    std::unique_ptr<RenderBuffer> addressedBuffer(VkDeviceAddress address, RenderBufferFlags flags) {
        RenderBufferDesc desc;
        // Large enough for the offsets the tests use. The highest is the top-level structure at
        // 0x8000 with its 768 bytes.
        desc.size = 0x10000;
        desc.heapType = RenderHeapType::DEFAULT;
        desc.flags = flags;
        auto buffer = rtDevice->createBuffer(desc);
        // The address is filed under the Vulkan handle, since that is what the renderer passes to
        // vkGetBufferDeviceAddress. The entry stays after the buffer is gone.
        recorded.bufferAddresses[static_cast<VulkanBuffer*>(buffer.get())->vk] = address;
        return buffer;
    }

    gpu_test::SimulatedRayTracingDevice simulated;
    // The same device as in simulated, seen as its concrete type. It owns nothing and is not to be
    // used after TearDown has released the device.
    VulkanDevice* rtDevice = nullptr;
    // Declared before entryPoints, so it is also destroyed after it: the recorders never outlive
    // the object they write to.
    Recorder recorded;
    std::unique_ptr<RecordedEntryPoints> entryPoints;
};

// Two libraries, a symbol with specialization constants, an export name that
// differs from its import name, and two hit groups.
struct PipelineFixture {
    // Pairs of constant id and value. The ids are neither zero-based nor consecutive, so a
    // renderer that used the position in the list as the id would be caught.
    const RenderSpecConstant rayGenConstants[2] = {{5, 0xA1A1A1A1}, {9, 0xB2B2B2B2}};
    const RenderSpecConstant closestHitConstants[1] = {{2, 0xC3C3C3C3}};
    // Import name, kind, export name, specialization constants and their count. The first test
    // expects kinds 1 to 5 to become ray generation, miss, closest hit, any hit and intersection.
    // A null export name means the symbol goes by its import name.
    const RenderRaytracingPipelineLibrarySymbol firstSymbols[3] = {
        {"rayGenMain", 1, "RayGen", rayGenConstants, 2},
        {"missPrimary", 2, nullptr, nullptr, 0},
        {"closestHitMain", 3, nullptr, closestHitConstants, 1},
    };
    const RenderRaytracingPipelineLibrarySymbol secondSymbols[3] = {
        {"missShadow", 2, nullptr, nullptr, 0},
        {"anyHitMain", 4, "AnyHit", nullptr, 0},
        {"sphereIntersect", 5, nullptr, nullptr, 0},
    };
    // Group name, closest hit, any hit and intersection, each naming a symbol by its export name:
    // "AnyHit" and not "anyHitMain". Both groups share one closest-hit shader, which must not lead
    // to a second stage for it.
    const RenderRaytracingPipelineHitGroup hitGroups[2] = {
        {"Triangles", "closestHitMain", nullptr, nullptr},
        {"Spheres", "closestHitMain", "AnyHit", "sphereIntersect"},
    };
    // desc and libraries point into this same object, so a fixture must stay where it was built
    // and may not be copied. It also has to live until pipeline creation has read the description.
    RenderRaytracingPipelineLibrary libraries[2];
    RenderRaytracingPipelineDesc desc;

    PipelineFixture(const RenderShader* first, const RenderShader* second, const RenderPipelineLayout* layout) {
        // The same shader may be passed for both libraries, as most of the tests do. The libraries
        // then differ only in their symbols.
        libraries[0] = {first, firstSymbols, 3};
        libraries[1] = {second, secondSymbols, 3};
        desc.libraries = libraries;
        desc.librariesCount = 2;
        desc.hitGroups = hitGroups;
        desc.hitGroupsCount = 2;
        desc.pipelineLayout = layout;
        // Of these three limits only the recursion depth is looked for in the recorded call.
        // Payload and attribute sizes would travel in pLibraryInterface, which the first test
        // expects to be null.
        desc.maxPayloadSize = 48;
        desc.maxAttributeSize = 8;
        desc.maxRecursionDepth = 3;
    }
};

// Follows one pipeline from description to creation call and back to program indices. The modules
// are two different compute shaders, so that each stage can be matched with the library it came
// from. Their own entry point, "main", must not appear in any stage.
TEST_F(RayTracingTest, PipelineCreationCallAndProgramIndices) {
    auto firstShader = rtDevice->createShader(fill_comp, sizeof(fill_comp), "main", RenderShaderFormat::SPIRV);
    auto secondShader = rtDevice->createShader(store_comp, sizeof(store_comp), "main", RenderShaderFormat::SPIRV);
    auto layout = rtDevice->createPipelineLayout(RenderPipelineLayoutDesc{});
    const VkShaderModule firstModule = static_cast<VulkanShader*>(firstShader.get())->vk;
    const VkShaderModule secondModule = static_cast<VulkanShader*>(secondShader.get())->vk;
    {
        PipelineFixture fixture(firstShader.get(), secondShader.get(), layout.get());
        auto pipeline = rtDevice->createRaytracingPipeline(fixture.desc, nullptr);
        const auto& vulkanPipeline = *static_cast<VulkanRaytracingPipeline*>(pipeline.get());

        // ASSERT rather than EXPECT, because the next line takes the first entry by index. The
        // same holds for the other size checks that come before indexing.
        ASSERT_EQ(recorded.pipelineCalls.size(), 1u);
        const PipelineCall& call = recorded.pipelineCalls[0];
        EXPECT_EQ(call.device, rtDevice->vk);
        EXPECT_EQ(call.deferredOperation, VK_NULL_HANDLE);
        EXPECT_EQ(call.cache, VK_NULL_HANDLE);
        EXPECT_EQ(call.createInfoCount, 1u);
        EXPECT_EQ(call.info.sType, VK_STRUCTURE_TYPE_RAY_TRACING_PIPELINE_CREATE_INFO_KHR);
        EXPECT_EQ(call.info.pNext, nullptr);
        EXPECT_EQ(call.info.flags, 0u);
        EXPECT_EQ(call.info.maxPipelineRayRecursionDepth, 3u);
        EXPECT_EQ(call.info.pLibraryInfo, nullptr);
        EXPECT_EQ(call.info.pLibraryInterface, nullptr);
        EXPECT_EQ(call.info.pDynamicState, nullptr);
        EXPECT_EQ(call.info.layout, static_cast<VulkanPipelineLayout*>(layout.get())->vk);
        EXPECT_NE(call.info.layout, VK_NULL_HANDLE);
        EXPECT_EQ(call.info.basePipelineHandle, VK_NULL_HANDLE);

        // Stages in library and symbol order, entered through the import names.
        const struct {
            VkShaderStageFlagBits stage;
            VkShaderModule module;
            const char* entryPoint;
            // Id, offset and size of each constant, with the values packed in the same order. Id 5
            // takes bytes 0 to 3 and id 9 bytes 4 to 7, so data holds two words and the expected
            // size is 8 bytes.
            std::vector<VkSpecializationMapEntry> entries;
            std::vector<uint32_t> data;
        } stages[] = {
            {VK_SHADER_STAGE_RAYGEN_BIT_KHR, firstModule, "rayGenMain", {{5, 0, 4}, {9, 4, 4}}, {0xA1A1A1A1, 0xB2B2B2B2}},
            {VK_SHADER_STAGE_MISS_BIT_KHR, firstModule, "missPrimary", {}, {}},
            {VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR, firstModule, "closestHitMain", {{2, 0, 4}}, {0xC3C3C3C3}},
            {VK_SHADER_STAGE_MISS_BIT_KHR, secondModule, "missShadow", {}, {}},
            {VK_SHADER_STAGE_ANY_HIT_BIT_KHR, secondModule, "anyHitMain", {}, {}},
            {VK_SHADER_STAGE_INTERSECTION_BIT_KHR, secondModule, "sphereIntersect", {}, {}},
        };
        ASSERT_EQ(call.stages.size(), std::size(stages));
        for (size_t i = 0; i < std::size(stages); i++) {
            const StageCall& stage = call.stages[i];
            EXPECT_EQ(stage.sType, VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO) << i;
            EXPECT_EQ(stage.pNext, nullptr) << i;
            EXPECT_EQ(stage.flags, 0u) << i;
            EXPECT_EQ(stage.stage, stages[i].stage) << i;
            EXPECT_EQ(stage.module, stages[i].module) << i;
            EXPECT_EQ(stage.entryPoint, stages[i].entryPoint) << i;
            // A stage without constants must carry a null specialization pointer, not a pointer to
            // an empty one.
            EXPECT_EQ(stage.specialized, !stages[i].entries.empty()) << i;
            ASSERT_EQ(stage.specEntries.size(), stages[i].entries.size()) << i;
            for (size_t k = 0; k < stage.specEntries.size(); k++) {
                EXPECT_EQ(stage.specEntries[k].constantID, stages[i].entries[k].constantID) << i << "/" << k;
                EXPECT_EQ(stage.specEntries[k].offset, stages[i].entries[k].offset) << i << "/" << k;
                EXPECT_EQ(stage.specEntries[k].size, stages[i].entries[k].size) << i << "/" << k;
            }
            EXPECT_EQ(stage.specDataSize, stages[i].data.size() * 4) << i;
            EXPECT_EQ(stage.specData, stages[i].data) << i;
        }

        // General groups for ray generation and misses in library order, then
        // the hit groups; a group with an intersection shader is procedural.
        constexpr uint32_t U = VK_SHADER_UNUSED_KHR;
        // The numbers are stage indices in the order checked above: 0 rayGenMain, 1 missPrimary, 2
        // closestHitMain, 3 missShadow, 4 anyHitMain, 5 sphereIntersect. The general groups
        // therefore take stages 0, 1 and 3, and both hit groups take 2. Slots a group does not use
        // must hold U, since 0 would name the ray generation stage.
        const struct {
            VkRayTracingShaderGroupTypeKHR type;
            uint32_t general, closestHit, anyHit, intersection;
        } groups[] = {
            {VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR, 0, U, U, U},
            {VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR, 1, U, U, U},
            {VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR, 3, U, U, U},
            {VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR, U, 2, U, U},
            {VK_RAY_TRACING_SHADER_GROUP_TYPE_PROCEDURAL_HIT_GROUP_KHR, U, 2, 4, 5},
        };
        ASSERT_EQ(call.groups.size(), std::size(groups));
        for (size_t i = 0; i < std::size(groups); i++) {
            const VkRayTracingShaderGroupCreateInfoKHR& group = call.groups[i];
            EXPECT_EQ(group.sType, VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR) << i;
            EXPECT_EQ(group.pNext, nullptr) << i;
            EXPECT_EQ(group.type, groups[i].type) << i;
            EXPECT_EQ(group.generalShader, groups[i].general) << i;
            EXPECT_EQ(group.closestHitShader, groups[i].closestHit) << i;
            EXPECT_EQ(group.anyHitShader, groups[i].anyHit) << i;
            EXPECT_EQ(group.intersectionShader, groups[i].intersection) << i;
            EXPECT_EQ(group.pShaderGroupCaptureReplayHandle, nullptr) << i;
        }

        EXPECT_EQ(recorded.createdPipelines.count(vulkanPipeline.vk), 1u);
        // Three general groups and two hit groups. This number is also how many handles the
        // binding table asks the driver for.
        EXPECT_EQ(vulkanPipeline.groupCount, 5u);
        EXPECT_EQ(vulkanPipeline.type, RenderPipelineType::RAYTRACING);
        // A program index is the position of its group, not of its stage. missShadow is stage 3
        // but stands in group 2, because closestHitMain has no general group of its own.
        const struct {
            const char* name;
            uint32_t programIndex;
        } programs[] = {
            {"RayGen", 0}, {"missPrimary", 1}, {"missShadow", 2}, {"Triangles", 3}, {"Spheres", 4},
            // Import names of exported symbols and shaders reached only
            // through hit groups are no programs.
            {"rayGenMain", VulkanRaytracingPipeline::UnknownProgram},
            {"closestHitMain", VulkanRaytracingPipeline::UnknownProgram},
            {"AnyHit", VulkanRaytracingPipeline::UnknownProgram},
        };
        for (const auto& program : programs) {
            EXPECT_EQ(pipeline->getProgram(program.name).programIndex, program.programIndex) << program.name;
        }
        EXPECT_TRUE(recorded.destroyedPipelines.empty());
    }
    // Equal sets mean that the one pipeline made was destroyed and that no other simulated handle
    // was.
    EXPECT_EQ(recorded.destroyedPipelines, recorded.createdPipelines);
}

// Goes the whole way from program indices to handles in the table and on to the addresses given to
// vkCmdTraceRaysKHR. Since each group's handle bytes are known, the complete table can be
// compared, padding included.
TEST_F(RayTracingTest, BindingTableHoldsEachProgramsHandleAndTraceRaysTakesItsRegions) {
    auto shader = rtDevice->createShader(fill_comp, sizeof(fill_comp), "main", RenderShaderFormat::SPIRV);
    auto layout = rtDevice->createPipelineLayout(RenderPipelineLayoutDesc{});
    auto tableBuffer = addressedBuffer(0x6000000000, RenderBufferFlag::STORAGE);
    auto queue = rtDevice->createCommandQueue(RenderCommandListType::DIRECT);
    auto commandList = queue->createCommandList(RenderCommandListType::DIRECT);
    {
        PipelineFixture fixture(shader.get(), shader.get(), layout.get());
        auto pipeline = rtDevice->createRaytracingPipeline(fixture.desc, nullptr);
        const VkPipeline vkPipeline = static_cast<VulkanRaytracingPipeline*>(pipeline.get())->vk;

        // Hit groups listed against their group order, to show that entries
        // follow the program indices.
        const RenderPipelineProgram rayGen[] = {pipeline->getProgram("RayGen")};
        // Programs are looked up by export name, or by import name where there is none. The
        // results are 0 for RayGen, 1 and 2 for the misses, 3 for Triangles and 4 for Spheres.
        const RenderPipelineProgram misses[] = {pipeline->getProgram("missPrimary"), pipeline->getProgram("missShadow")};
        const RenderPipelineProgram hits[] = {pipeline->getProgram("Spheres"), pipeline->getProgram("Triangles")};
        // Callable shaders get no groups of their own: any group's handle may be an entry.
        const RenderPipelineProgram callables[] = {pipeline->getProgram("missShadow"), pipeline->getProgram("RayGen")};
        RenderShaderBindingGroups groups;
        groups.rayGen = {rayGen, 1};
        groups.miss = {misses, 2};
        groups.hitGroup = {hits, 2};
        groups.callable = {callables, 2};
        RenderShaderBindingTableInfo table;
        rtDevice->setShaderBindingTableInfo(table, groups, pipeline.get(), nullptr, 0);

        // A single query fetches the handles of all five groups, 5 times 32 or 160 bytes. The
        // table is then put together from that copy, however often an entry is repeated.
        ASSERT_EQ(recorded.handlesCalls.size(), 1u);
        EXPECT_EQ(recorded.handlesCalls[0].pipeline, vkPipeline);
        EXPECT_EQ(recorded.handlesCalls[0].firstGroup, 0u);
        EXPECT_EQ(recorded.handlesCalls[0].groupCount, 5u);
        EXPECT_EQ(recorded.handlesCalls[0].dataSize, 5u * 32);

        // Handles of 32 bytes aligned to 32 and a base alignment of 64: records
        // of 64 bytes, the groups one after another, the total raised to 256.
        const struct {
            // Each group starts where the one before it ends: 0 + 64 = 64, 64 + 128 = 192, 192 +
            // 128 = 320, and the end at 320 + 128 = 448 is raised to 512. handleGroups lists the
            // group whose handle each record must hold, so the hit groups read 4 and then 3, in
            // the order they were listed.
            const RenderShaderBindingGroupInfo& info;
            uint64_t offset, size;
            uint32_t stride;
            std::vector<uint32_t> handleGroups;
        } layouts[] = {
            {table.groups.rayGen, 0, 64, 64, {0}},
            {table.groups.miss, 64, 128, 64, {1, 2}},
            {table.groups.hitGroup, 192, 128, 64, {4, 3}},
            {table.groups.callable, 320, 128, 64, {2, 0}},
        };
        ASSERT_EQ(table.tableBufferData.size(), 512u);
        // Starts as zeros, so the comparison also demands zeros where no handle goes: the last 32
        // bytes of every 64-byte record and the tail from 448 to 511.
        std::vector<uint8_t> expected(512, 0);
        for (const auto& group : layouts) {
            EXPECT_EQ(group.info.offset, group.offset);
            EXPECT_EQ(group.info.size, group.size);
            EXPECT_EQ(group.info.stride, group.stride);
            EXPECT_EQ(group.info.startIndex, 0u);
            for (size_t i = 0; i < group.handleGroups.size(); i++) {
                for (uint32_t b = 0; b < 32; b++) {
                    // The first hit record, for example, starts at byte 192 and holds group 4,
                    // whose first byte is 0x11 + 4 * 32 = 0x91. With five groups the pattern ends
                    // at 0xB0, so no value wraps around and repeats.
                    expected[group.offset + 64 * i + b] = handleByte(group.handleGroups[i], b);
                }
            }
        }
        for (size_t i = 0; i < expected.size(); i++) {
            // Stops at the first wrong byte. A shifted table would otherwise report hundreds of
            // failures.
            ASSERT_EQ(table.tableBufferData[i], expected[i]) << "byte " << i;
        }

        // A region starts at its group's record startIndex; ray generation is one record.
        RenderShaderBindingGroupsInfo groupsInfo = table.groups;
        // Skipping one record moves the region by one stride. The miss group starts at 64, so its
        // region must start at 128, while its size stays the full 128 bytes of the group.
        groupsInfo.miss.startIndex = 1;
        groupsInfo.callable.startIndex = 1;
        const VkDeviceAddress base = 0x6000000000 + 0x300;
        commandList->begin();
        commandList->setPipeline(pipeline.get());
        // Width, height and depth differ from each other so that exchanged arguments would be
        // seen. The table is used from offset 0x300 of its buffer, which has to be added to each
        // region address.
        commandList->traceRays(640, 360, 2, {tableBuffer.get(), 0x300}, groupsInfo);
        commandList->end();

        ASSERT_EQ(recorded.bindCalls.size(), 1u);
        EXPECT_EQ(recorded.bindCalls[0].first, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR);
        EXPECT_EQ(recorded.bindCalls[0].second, vkPipeline);
        ASSERT_EQ(recorded.traceCalls.size(), 1u);
        const TraceCall& trace = recorded.traceCalls[0];
        // The expected address is the buffer's address, the table's offset, the group's offset and
        // startIndex times the stride. Callable gives 0x6000000300 + 320 + 64. For ray generation
        // the size equals the stride, as Vulkan requires of that region.
        const struct {
            const VkStridedDeviceAddressRegionKHR& region;
            VkDeviceAddress address;
            VkDeviceSize stride, size;
        } regions[] = {
            {trace.rayGen, base, 64, 64},
            {trace.miss, base + 64 + 64, 64, 128},
            {trace.hit, base + 192, 64, 128},
            {trace.callable, base + 320 + 64, 64, 128},
        };
        for (size_t i = 0; i < std::size(regions); i++) {
            EXPECT_EQ(regions[i].region.deviceAddress, regions[i].address) << i;
            EXPECT_EQ(regions[i].region.stride, regions[i].stride) << i;
            EXPECT_EQ(regions[i].region.size, regions[i].size) << i;
        }
        EXPECT_EQ(trace.width, 640u);
        EXPECT_EQ(trace.height, 360u);
        EXPECT_EQ(trace.depth, 2u);

        // Empty groups between take no room: the callable entries follow ray generation.
        RenderShaderBindingGroups sparse;
        // Miss and hit groups keep their defaults and have no entries.
        sparse.rayGen = {rayGen, 1};
        sparse.callable = {callables, 1};
        RenderShaderBindingTableInfo sparseTable;
        rtDevice->setShaderBindingTableInfo(sparseTable, sparse, pipeline.get(), nullptr, 0);
        // An empty group is reported as offset, size and stride 0 and does not move the next one,
        // so the single callable record lands at byte 64.
        const struct {
            const RenderShaderBindingGroupInfo& info;
            uint64_t offset, size;
            uint32_t stride;
        } sparseLayouts[] = {
            {sparseTable.groups.rayGen, 0, 64, 64},
            {sparseTable.groups.miss, 0, 0, 0},
            {sparseTable.groups.hitGroup, 0, 0, 0},
            {sparseTable.groups.callable, 64, 64, 64},
        };
        for (size_t i = 0; i < std::size(sparseLayouts); i++) {
            EXPECT_EQ(sparseLayouts[i].info.offset, sparseLayouts[i].offset) << i;
            EXPECT_EQ(sparseLayouts[i].info.size, sparseLayouts[i].size) << i;
            EXPECT_EQ(sparseLayouts[i].info.stride, sparseLayouts[i].stride) << i;
        }
        // Two records make 128 bytes, which are raised to 256. The callable entry is missShadow,
        // hence the handle of group 2 at byte 64.
        std::vector<uint8_t> sparseExpected(256, 0);
        for (uint32_t b = 0; b < 32; b++) {
            sparseExpected[b] = handleByte(0, b);
            sparseExpected[64 + b] = handleByte(2, b);
        }
        EXPECT_EQ(sparseTable.tableBufferData, sparseExpected);
    }
    // The list came from the queue and is released before it.
    commandList.reset();
    queue.reset();
    EXPECT_EQ(recorded.destroyedPipelines, recorded.createdPipelines);
}

// Raw words of a VkAccelerationStructureInstanceKHR: the 3x4 transform, then
// custom index | mask << 24, record offset | flags << 24, the reference.
TEST_F(RayTracingTest, BottomAndTopLevelBuildsRecordTheirGeometriesAddressesAndRanges) {
    // Every buffer gets a base address of its own with plenty of room between them. The leading
    // digit of an address in a recorded call thus tells which buffer it was computed from.
    auto vertices = addressedBuffer(0x1000000000, RenderBufferFlag::VERTEX);
    auto indices = addressedBuffer(0x2000000000, RenderBufferFlag::INDEX);
    // Scratch memory is used by address, so its memory must allow addresses.
    auto scratch = addressedBuffer(0x3000000000, RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH);
    auto instanceBuffer = addressedBuffer(0x4000000000, RenderBufferFlag::STORAGE);
    auto structures = addressedBuffer(0x5000000000, RenderBufferFlag::STORAGE);

    // Two meshes that differ in everything the geometry depends on. The first is indexed and
    // opaque. The second has neither index buffer nor opaque flag, so it shows that nothing leaks
    // over from the first.
    RenderBottomLevelASMesh meshes[2];
    meshes[0].indexBuffer = {indices.get(), 0x40};
    meshes[0].vertexBuffer = {vertices.get(), 0x100};
    meshes[0].indexFormat = RenderFormat::R16_UINT;
    meshes[0].vertexFormat = RenderFormat::R32G32B32_FLOAT;
    meshes[0].indexCount = 38;  // 12 triangles and two spare indices
    meshes[0].vertexCount = 24;
    meshes[0].vertexStride = 12;
    meshes[0].isOpaque = true;
    meshes[1].vertexBuffer = {vertices.get(), 0x800};
    meshes[1].vertexFormat = RenderFormat::R16G16B16A16_FLOAT;
    // Without indices the triangles come from the vertices: 10 of them make 3 triangles, and one
    // vertex is left over.
    meshes[1].vertexCount = 10;
    meshes[1].vertexStride = 8;
    RenderBottomLevelASBuildInfo bottom;
    // The last two arguments ask for fast build and fast trace, in that order, as the checks on
    // bottom show further down.
    rtDevice->setBottomLevelASBuildInfo(bottom, meshes, 2, false, true);

    // Addresses are buffer address plus offset. maxVertex is the highest vertex index and not the
    // count, so 24 vertices give 23 and 10 give 9. A mesh without indices must say
    // VK_INDEX_TYPE_NONE_KHR and leave the index address at 0.
    const struct {
        VkFormat vertexFormat;
        VkDeviceAddress vertexAddress;
        VkDeviceSize vertexStride;
        uint32_t maxVertex;
        VkIndexType indexType;
        VkDeviceAddress indexAddress;
        VkGeometryFlagsKHR flags;
    } expectedMeshes[] = {
        {VK_FORMAT_R32G32B32_SFLOAT, 0x1000000100, 12, 23, VK_INDEX_TYPE_UINT16, 0x2000000040,
         VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR | VK_GEOMETRY_OPAQUE_BIT_KHR},
        {VK_FORMAT_R16G16B16A16_SFLOAT, 0x1000000800, 8, 9, VK_INDEX_TYPE_NONE_KHR, 0,
         VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR},
    };
    // The same two geometries have to appear in three places: the size query, the stored build
    // data and the recorded build. where names the place in a failure message. The ASSERT leaves
    // only this lambda, so the test itself goes on.
    const auto expectMeshes = [&](const std::vector<VkAccelerationStructureGeometryKHR>& geometries, const char* where) {
        ASSERT_EQ(geometries.size(), 2u) << where;
        for (size_t i = 0; i < 2; i++) {
            const VkAccelerationStructureGeometryKHR& geometry = geometries[i];
            const VkAccelerationStructureGeometryTrianglesDataKHR& triangles = geometry.geometry.triangles;
            EXPECT_EQ(geometry.sType, VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR) << where << i;
            EXPECT_EQ(geometry.pNext, nullptr) << where << i;
            EXPECT_EQ(geometry.geometryType, VK_GEOMETRY_TYPE_TRIANGLES_KHR) << where << i;
            EXPECT_EQ(geometry.flags, expectedMeshes[i].flags) << where << i;
            EXPECT_EQ(triangles.sType, VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR) << where << i;
            EXPECT_EQ(triangles.pNext, nullptr) << where << i;
            EXPECT_EQ(triangles.vertexFormat, expectedMeshes[i].vertexFormat) << where << i;
            EXPECT_EQ(triangles.vertexData.deviceAddress, expectedMeshes[i].vertexAddress) << where << i;
            EXPECT_EQ(triangles.vertexStride, expectedMeshes[i].vertexStride) << where << i;
            EXPECT_EQ(triangles.maxVertex, expectedMeshes[i].maxVertex) << where << i;
            EXPECT_EQ(triangles.indexType, expectedMeshes[i].indexType) << where << i;
            EXPECT_EQ(triangles.indexData.deviceAddress, expectedMeshes[i].indexAddress) << where << i;
            EXPECT_EQ(triangles.transformData.deviceAddress, 0u) << where << i;
        }
    };

    ASSERT_EQ(recorded.sizesCalls.size(), 1u);
    {
        // The reference is confined to this block because the next size query adds to the vector
        // and may move its elements.
        const SizesCall& query = recorded.sizesCalls[0];
        EXPECT_EQ(query.buildType, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR);
        EXPECT_EQ(query.info.sType, VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR);
        EXPECT_EQ(query.info.type, VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR);
        EXPECT_EQ(query.info.flags, VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR);
        EXPECT_EQ(query.info.mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR);
        EXPECT_EQ(query.info.ppGeometries, nullptr);
        // Whole triangles only: 38 indices give 12 and 10 vertices give 3.
        EXPECT_EQ(query.maxPrimitiveCounts, (std::vector<uint32_t>{12, 3}));
        expectMeshes(query.geometries, "sizes query ");
    }
    EXPECT_EQ(bottom.meshCount, 2u);
    EXPECT_EQ(bottom.primitiveCount, 15u);
    EXPECT_FALSE(bottom.preferFastBuild);
    EXPECT_TRUE(bottom.preferFastTrace);
    // The driver's 1000 and 3001 bytes, each rounded up to the next multiple of 256: 4 * 256 =
    // 1024 and 12 * 256 = 3072.
    EXPECT_EQ(bottom.accelerationStructureSize, 1024u);
    EXPECT_EQ(bottom.scratchSize, 3072u);
    // The geometries stand at the front of buildData. Only a minimum size is asked for, so more
    // data may follow them.
    ASSERT_GE(bottom.buildData.size(), 2 * sizeof(VkAccelerationStructureGeometryKHR));
    {
        std::vector<VkAccelerationStructureGeometryKHR> stored(2);
        memcpy(stored.data(), bottom.buildData.data(), 2 * sizeof(VkAccelerationStructureGeometryKHR));
        expectMeshes(stored, "build data ");
    }

    // Instances name their bottom-level structures by buffer and offset; the
    // records must carry the structures' own addresses, which the driver
    // places apart from those ranges. Nothing was made at the third place.
    const auto bottomLevelAt = [&](uint64_t offset) {
        // Makes a bottom-level structure at the given offset of the shared buffer, with the size
        // that came out of the build info. The caller owns the result, and destroying it frees the
        // place again.
        RenderAccelerationStructureDesc structureDesc;
        structureDesc.type = RenderAccelerationStructureType::BOTTOM_LEVEL;
        structureDesc.buffer = {structures.get(), offset};
        structureDesc.size = bottom.accelerationStructureSize;
        return rtDevice->createAccelerationStructure(structureDesc);
    };
    auto bottomStructure = bottomLevelAt(0x1000);
    auto secondBottomStructure = bottomLevelAt(0x2000);
    // The handles are fetched while the objects exist, since a later check still needs the second
    // one after its object is gone.
    const VkAccelerationStructureKHR bottomHandle = static_cast<VulkanAccelerationStructure*>(bottomStructure.get())->vk;
    const VkAccelerationStructureKHR secondBottomHandle =
        static_cast<VulkanAccelerationStructure*>(secondBottomStructure.get())->vk;
    // Makes sure that the checks on references mean something. The structure's address is
    // 0xAD00000040 and its buffer range lies at 0x5000001000; if the two were equal, a record with
    // the wrong kind of address would pass.
    ASSERT_NE(structureAddress(bottomHandle), 0x5000001000u);

    RenderTopLevelASInstance instances[3];
    // Several of these values are too large for their fields, to show that extra bits are cut off
    // and do not spill into the neighbouring field. Id and record offset have 24 bits in the
    // record, mask and flags have 8.
    const uint32_t ids[] = {0x12345678, 0x00ABCDEF, 0xFF000001};
    const uint32_t masks[] = {0x1CD, 0xFF, 0x01};
    const uint32_t contributions[] = {0xFEDCBA98, 0x2, 0x00FFFFFF};
    const uint32_t flags[] = {0x105, 0x0F, 0x80};
    // Listed against the order of creation: instance 0 refers to the second structure and instance
    // 1 to the first, so references cannot be right merely by position.
    const uint64_t places[] = {0x2000, 0x1000, 0x3000};
    for (uint32_t i = 0; i < 3; i++) {
        instances[i].bottomLevelAS = {structures.get(), places[i]};
        instances[i].instanceID = ids[i];
        instances[i].instanceMask = masks[i];
        instances[i].instanceContributionToHitGroupIndex = contributions[i];
        instances[i].flags = flags[i];
        for (uint32_t r = 0; r < 3; r++) {
            // Every element gets its own value, for example 123.5 for instance 1, row 2, column 3.
            // All of them are exact as floats, so the comparison below needs no tolerance.
            for (uint32_t c = 0; c < 4; c++) instances[i].transform[r][c] = float(100 * i + 10 * r + c) + 0.5f;
        }
    }
    RenderTopLevelASBuildInfo top;
    rtDevice->setTopLevelASBuildInfo(top, instances, 3, true, false);

    ASSERT_EQ(top.instancesBufferData.size(), 3u * 64);
    // For instance 0 the id 0x12345678 is cut to 0x345678 and the mask 0x1CD to 0xCD, giving
    // 0xCD345678. The contribution 0xFEDCBA98 is cut to 0xDCBA98 and the flags 0x105 to 0x05,
    // giving 0x05DCBA98. Instance 2 points at a place without a structure and must carry the
    // reference 0.
    const struct {
        uint32_t word48, word52;
        uint64_t reference;
    } words[] = {
        {0xCD345678, 0x05DCBA98, structureAddress(secondBottomHandle)},
        {0xFFABCDEF, 0x0F000002, structureAddress(bottomHandle)},
        {0x01000001, 0x80FFFFFF, 0},
    };
    for (uint32_t i = 0; i < 3; i++) {
        // A record has 64 bytes: 12 floats, two words at 48 and 52, and the 8-byte reference at
        // 56. The values are copied out with memcpy, as the data is only a run of bytes.
        const uint8_t* record = top.instancesBufferData.data() + 64 * i;
        for (uint32_t k = 0; k < 12; k++) {
            float value;
            memcpy(&value, record + 4 * k, 4);
            // The floats are stored row by row, so k / 4 is the row and k % 4 the column.
            EXPECT_EQ(value, float(100 * i + 10 * (k / 4) + k % 4) + 0.5f) << i << "/" << k;
        }
        uint32_t word48, word52;
        uint64_t reference;
        memcpy(&word48, record + 48, 4);
        memcpy(&word52, record + 52, 4);
        memcpy(&reference, record + 56, 8);
        EXPECT_EQ(word48, words[i].word48) << i;
        EXPECT_EQ(word52, words[i].word52) << i;
        EXPECT_EQ(reference, words[i].reference) << i;
    }
    ASSERT_EQ(recorded.sizesCalls.size(), 2u);
    {
        const SizesCall& query = recorded.sizesCalls[1];
        EXPECT_EQ(query.buildType, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR);
        EXPECT_EQ(query.info.type, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR);
        EXPECT_EQ(query.info.flags, VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR);
        EXPECT_EQ(query.info.mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR);
        ASSERT_EQ(query.geometries.size(), 1u);
        EXPECT_EQ(query.geometries[0].geometryType, VK_GEOMETRY_TYPE_INSTANCES_KHR);
        EXPECT_EQ(query.geometries[0].geometry.instances.sType,
                  VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR);
        EXPECT_EQ(query.geometries[0].geometry.instances.arrayOfPointers, VK_FALSE);
        // For a top-level structure the primitives are the instances, all three in one geometry.
        EXPECT_EQ(query.maxPrimitiveCounts, (std::vector<uint32_t>{3}));
    }
    EXPECT_EQ(top.instanceCount, 3u);
    EXPECT_TRUE(top.preferFastBuild);
    EXPECT_FALSE(top.preferFastTrace);
    // 513 becomes 768 and 257 becomes 512, again rounded up to multiples of 256.
    EXPECT_EQ(top.accelerationStructureSize, 768u);
    EXPECT_EQ(top.scratchSize, 512u);

    RenderAccelerationStructureDesc topDesc;
    topDesc.type = RenderAccelerationStructureType::TOP_LEVEL;
    topDesc.buffer = {structures.get(), 0x8000};
    topDesc.size = top.accelerationStructureSize;
    auto topStructure = rtDevice->createAccelerationStructure(topDesc);
    const VkAccelerationStructureKHR topHandle = static_cast<VulkanAccelerationStructure*>(topStructure.get())->vk;
    ASSERT_EQ(recorded.structureCalls.size(), 3u);
    const VkBuffer structuresBuffer = static_cast<VulkanBuffer*>(structures.get())->vk;
    // In order of creation: the two bottom-level structures and then the top-level one. Each must
    // lie at the offset it was asked for, in the one shared buffer.
    const struct {
        VkAccelerationStructureTypeKHR type;
        VkDeviceSize offset, size;
    } created[] = {
        {VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR, 0x1000, 1024},
        {VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR, 0x2000, 1024},
        {VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR, 0x8000, 768},
    };
    for (size_t i = 0; i < std::size(created); i++) {
        EXPECT_EQ(recorded.structureCalls[i].createFlags, 0u) << i;
        EXPECT_EQ(recorded.structureCalls[i].buffer, structuresBuffer) << i;
        EXPECT_EQ(recorded.structureCalls[i].offset, created[i].offset) << i;
        EXPECT_EQ(recorded.structureCalls[i].size, created[i].size) << i;
        EXPECT_EQ(recorded.structureCalls[i].type, created[i].type) << i;
    }

    // A top-level structure is no instance's target, and a destroyed
    // bottom-level one is no longer found at its place.
    secondBottomStructure.reset();
    // Three places and what an instance finds there: the top-level structure counts as nothing,
    // the second bottom-level one was just destroyed, and the first is still in use.
    const struct {
        uint64_t place;
        uint64_t reference;
    } lookups[] = {{0x8000, 0}, {0x2000, 0}, {0x1000, structureAddress(bottomHandle)}};
    for (const auto& lookup : lookups) {
        RenderTopLevelASInstance single;
        single.bottomLevelAS = {structures.get(), lookup.place};
        RenderTopLevelASBuildInfo singleInfo;
        rtDevice->setTopLevelASBuildInfo(singleInfo, &single, 1, false, false);
        ASSERT_EQ(singleInfo.instancesBufferData.size(), 64u) << std::hex << lookup.place;
        uint64_t reference;
        memcpy(&reference, singleInfo.instancesBufferData.data() + 56, 8);
        EXPECT_EQ(reference, lookup.reference) << std::hex << lookup.place;
    }
    // Looks at every address query of the test so far, including those of the lookups above. That
    // no query named a dead structure is checked in recordStructureAddress itself.
    for (const VkAccelerationStructureDeviceAddressInfoKHR& call : recorded.structureAddressCalls) {
        EXPECT_EQ(call.sType, VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_DEVICE_ADDRESS_INFO_KHR);
        EXPECT_EQ(call.pNext, nullptr);
    }

    auto queue = rtDevice->createCommandQueue(RenderCommandListType::DIRECT);
    auto commandList = queue->createCommandList(RenderCommandListType::DIRECT);
    commandList->begin();
    // The scratch and instance offsets differ from each other and from zero, so each address below
    // shows both the buffer and the offset it was made from.
    commandList->buildBottomLevelAS(bottomStructure.get(), {scratch.get(), 0x1000}, bottom);
    commandList->buildTopLevelAS(topStructure.get(), {scratch.get(), 0x4000}, {instanceBuffer.get(), 0x80}, top);
    commandList->end();

    ASSERT_EQ(recorded.buildCalls.size(), 2u);
    const BuildCall& bottomBuild = recorded.buildCalls[0];
    EXPECT_EQ(bottomBuild.info.sType, VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR);
    EXPECT_EQ(bottomBuild.info.pNext, nullptr);
    EXPECT_EQ(bottomBuild.info.type, VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR);
    EXPECT_EQ(bottomBuild.info.flags, VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR);
    EXPECT_EQ(bottomBuild.info.mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR);
    // A fresh build has no source structure; a source belongs to updates, and the mode above says
    // build.
    EXPECT_EQ(bottomBuild.info.srcAccelerationStructure, VK_NULL_HANDLE);
    EXPECT_EQ(bottomBuild.info.dstAccelerationStructure, bottomHandle);
    EXPECT_EQ(bottomBuild.info.ppGeometries, nullptr);
    EXPECT_EQ(bottomBuild.info.scratchData.deviceAddress, 0x3000001000u);
    expectMeshes(bottomBuild.geometries, "bottom build ");
    // One range per geometry, each with its own mesh's triangles.
    ASSERT_EQ(bottomBuild.ranges.size(), 2u);
    // The per-mesh counts, not the total of 15 that the build info carries.
    const uint32_t meshPrimitives[] = {12, 3};
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(bottomBuild.ranges[i].primitiveCount, meshPrimitives[i]) << i;
        EXPECT_EQ(bottomBuild.ranges[i].primitiveOffset, 0u) << i;
        EXPECT_EQ(bottomBuild.ranges[i].firstVertex, 0u) << i;
        EXPECT_EQ(bottomBuild.ranges[i].transformOffset, 0u) << i;
    }

    const BuildCall& topBuild = recorded.buildCalls[1];
    EXPECT_EQ(topBuild.info.type, VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR);
    EXPECT_EQ(topBuild.info.flags, VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR);
    EXPECT_EQ(topBuild.info.mode, VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR);
    EXPECT_EQ(topBuild.info.srcAccelerationStructure, VK_NULL_HANDLE);
    EXPECT_EQ(topBuild.info.dstAccelerationStructure, topHandle);
    EXPECT_EQ(topBuild.info.scratchData.deviceAddress, 0x3000004000u);
    ASSERT_EQ(topBuild.geometries.size(), 1u);
    const VkAccelerationStructureGeometryKHR& instanceGeometry = topBuild.geometries[0];
    EXPECT_EQ(instanceGeometry.sType, VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR);
    EXPECT_EQ(instanceGeometry.geometryType, VK_GEOMETRY_TYPE_INSTANCES_KHR);
    EXPECT_EQ(instanceGeometry.geometry.instances.sType,
              VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR);
    EXPECT_EQ(instanceGeometry.geometry.instances.arrayOfPointers, VK_FALSE);
    // The instance data is read by the device from the buffer given to buildTopLevelAS, so this is
    // that buffer's address plus 0x80 and not the place of instancesBufferData in host memory.
    EXPECT_EQ(instanceGeometry.geometry.instances.data.deviceAddress, 0x4000000080u);
    ASSERT_EQ(topBuild.ranges.size(), 1u);
    EXPECT_EQ(topBuild.ranges[0].primitiveCount, 3u);
    EXPECT_EQ(topBuild.ranges[0].primitiveOffset, 0u);
    EXPECT_EQ(topBuild.ranges[0].firstVertex, 0u);
    EXPECT_EQ(topBuild.ranges[0].transformOffset, 0u);
    // Recording builds must not release anything: so far only the structure that the test itself
    // destroyed is gone.
    EXPECT_EQ(recorded.destroyedStructures, (std::set<VkAccelerationStructureKHR>{secondBottomHandle}));
    // The list and queue go before the structures that the recorded builds refer to.
    commandList.reset();
    queue.reset();
    bottomStructure.reset();
    topStructure.reset();
    EXPECT_EQ(recorded.destroyedStructures, recorded.createdStructures);
}

// A structure rebuilt into the same buffer range is made before the one it
// replaces is released: the earlier one's end must not take the later one
// out of the place.
TEST_F(RayTracingTest, ASecondStructureAtOnePlaceOutlivesTheEarlierOnesDestruction) {
    auto structures = addressedBuffer(0x5000000000, RenderBufferFlag::ACCELERATION_STRUCTURE);
    RenderAccelerationStructureDesc desc;
    desc.type = RenderAccelerationStructureType::BOTTOM_LEVEL;
    desc.buffer = {structures.get(), 0x3000};
    desc.size = 0x1000;
    // The same description twice, so both structures claim the same buffer, offset and size. The
    // second creation takes over the place while the first structure is still alive.
    auto earlier = rtDevice->createAccelerationStructure(desc);
    auto later = rtDevice->createAccelerationStructure(desc);
    // Taken now, because the handle of the earlier structure is still compared after its object is
    // gone.
    const VkAccelerationStructureKHR earlierHandle = static_cast<VulkanAccelerationStructure*>(earlier.get())->vk;
    const VkAccelerationStructureKHR laterHandle = static_cast<VulkanAccelerationStructure*>(later.get())->vk;
    ASSERT_NE(earlierHandle, laterHandle);

    // Asks what stands at a place the way an application would: it builds a single instance that
    // refers there and reads the reference at byte 56 of its record. A result of 0 means that no
    // bottom-level structure was found.
    const auto referenceAt = [&](uint64_t place) {
        RenderTopLevelASInstance instance;
        instance.bottomLevelAS = {structures.get(), place};
        RenderTopLevelASBuildInfo info;
        rtDevice->setTopLevelASBuildInfo(info, &instance, 1, false, false);
        uint64_t reference = 0;
        if (info.instancesBufferData.size() == 64) {
            memcpy(&reference, info.instancesBufferData.data() + 56, 8);
        }
        return reference;
    };
    EXPECT_EQ(referenceAt(0x3000), structureAddress(laterHandle)) << "the later structure holds the place";
    // The moment the test is about: removing an entry by place alone would also remove the later
    // structure's. The later handle is 0xA5000001, so its address, 0xAD00010040, must be found
    // before and after this line.
    earlier.reset();
    EXPECT_EQ(recorded.destroyedStructures, (std::set<VkAccelerationStructureKHR>{earlierHandle}));
    EXPECT_EQ(referenceAt(0x3000), structureAddress(laterHandle)) << "still, after the earlier one's end";
    later.reset();
    EXPECT_EQ(referenceAt(0x3000), 0u) << "nothing is left at the place";
}

// What a ray-tracing shader reads: acceleration-structure descriptors by their
// flat indices, push constants masked to the ray-tracing stages, sets bound at
// the ray-tracing bind point, and barriers that wait for ray-tracing shaders
// and structure builds wherever compute work is waited for.
TEST_F(RayTracingTest, StructureDescriptorsPushConstantsSetsAndBarriersReachTheRayTracingStages) {
    auto structures = addressedBuffer(0x5000000000, RenderBufferFlag::ACCELERATION_STRUCTURE);
    RenderAccelerationStructureDesc structureDesc;
    structureDesc.type = RenderAccelerationStructureType::TOP_LEVEL;
    structureDesc.buffer = {structures.get(), 0};
    structureDesc.size = 0x1000;
    auto topStructure = rtDevice->createAccelerationStructure(structureDesc);
    // The description is used again with another type and offset. The size of 0x1000 stays, so the
    // second range begins right where the first ends.
    structureDesc.type = RenderAccelerationStructureType::BOTTOM_LEVEL;
    structureDesc.buffer = {structures.get(), 0x1000};
    auto bottomStructure = rtDevice->createAccelerationStructure(structureDesc);
    const VkAccelerationStructureKHR topHandle = static_cast<VulkanAccelerationStructure*>(topStructure.get())->vk;
    const VkAccelerationStructureKHR bottomHandle = static_cast<VulkanAccelerationStructure*>(bottomStructure.get())->vk;

    // Type, count and binding of each range. The flat indices run through the ranges in order: 0
    // is the constant buffer, 1 and 2 are binding 3 with elements 0 and 1, and 3 is binding 5.
    // Counts and binding numbers are chosen so that the flat index matches neither binding nor
    // element.
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr},
                                            {RenderDescriptorRangeType::ACCELERATION_STRUCTURE, 2, 3, nullptr},
                                            {RenderDescriptorRangeType::ACCELERATION_STRUCTURE, 1, 5, nullptr}};
    const RenderDescriptorSetDesc setDesc{ranges, 3, false, 0};
    auto set = rtDevice->createDescriptorSet(setDesc);
    const VkDescriptorSet vkSet = static_cast<VulkanDescriptorSet*>(set.get())->vk;
    ASSERT_NE(vkSet, VK_NULL_HANDLE);
    // The order of the calls is mixed on purpose to make the mapping visible: index 2 must become
    // binding 3, element 1; index 3 must become binding 5, element 0; and index 1 must become
    // binding 3, element 0.
    set->setAccelerationStructure(2, bottomStructure.get());
    set->setAccelerationStructure(3, topStructure.get());
    set->setAccelerationStructure(1, topStructure.get());
    set->setAccelerationStructure(4, topStructure.get());  // past the last range: no write
    set->setAccelerationStructure(1, nullptr);             // no write
    const struct {
        uint32_t binding, element;
        VkAccelerationStructureKHR structure;
    } writes[] = {{3, 1, bottomHandle}, {5, 0, topHandle}, {3, 0, topHandle}};
    // Five calls but three writes. The index past the end and the null structure must not reach
    // the driver at all.
    ASSERT_EQ(recorded.structureWrites.size(), std::size(writes));
    for (size_t i = 0; i < std::size(writes); i++) {
        const StructureWrite& write = recorded.structureWrites[i];
        EXPECT_EQ(write.set, vkSet) << i;
        EXPECT_EQ(write.binding, writes[i].binding) << i;
        EXPECT_EQ(write.element, writes[i].element) << i;
        EXPECT_EQ(write.descriptorCount, 1u) << i;
        EXPECT_EQ(write.nextType, VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR) << i;
        EXPECT_EQ(write.structures, std::vector<VkAccelerationStructureKHR>{writes[i].structure}) << i;
    }

    // Each range names ray-tracing stages beside one of another bind point.
    const RenderPushConstantRange constants[] = {
        {0, 0, 0, 16, RenderShaderStage::VERTEX | RenderShaderStage::RAYGEN | RenderShaderStage::MISS},
        {1, 0, 16, 8, RenderShaderStage::COMPUTE | RenderShaderStage::CLOSEST_HIT | RenderShaderStage::CALLABLE},
    };
    RenderPipelineLayoutDesc layoutDesc;
    layoutDesc.pushConstantRanges = constants;
    layoutDesc.pushConstantRangesCount = 2;
    // The layout takes the same set description that the set was made from, which makes the two
    // compatible when the set is bound below.
    layoutDesc.descriptorSetDescs = &setDesc;
    layoutDesc.descriptorSetDescsCount = 1;
    auto layout = rtDevice->createPipelineLayout(layoutDesc);
    const VkPipelineLayout vkLayout = static_cast<VulkanPipelineLayout*>(layout.get())->vk;
    ASSERT_NE(vkLayout, VK_NULL_HANDLE);
    uint8_t values[16];
    // Each byte has its own value, so a push that starts at the wrong place in the source is seen.
    for (uint8_t i = 0; i < 16; i++) values[i] = uint8_t(0xC0 + i);

    auto buffer = addressedBuffer(0x7000000000, RenderBufferFlag::STORAGE);
    auto queue = rtDevice->createCommandQueue(RenderCommandListType::DIRECT);
    auto commandList = queue->createCommandList(RenderCommandListType::DIRECT);
    commandList->begin();
    commandList->setRaytracingPushConstants(0, values);  // no layout yet: nothing
    commandList->setRaytracingPipelineLayout(layout.get());
    // Range 1 is pushed before range 0, so the recorded order shows that each call is carried out
    // as it comes.
    commandList->setRaytracingPushConstants(1, values);
    commandList->setRaytracingPushConstants(0, values);
    commandList->setRaytracingPushConstants(2, values);  // no such range: nothing
    commandList->setRaytracingDescriptorSet(set.get(), 0);
    commandList->setComputePipelineLayout(layout.get());
    commandList->setComputeDescriptorSet(set.get(), 0);  // the compute bind point, not recorded here
    const RenderBufferBarrier barrier(buffer.get(), RenderBufferAccess::WRITE);
    // Moves one buffer through four stages of use. Compute comes first, alone, then again together
    // with graphics, so the ray-tracing stages are checked both as destination and as source.
    const RenderBarrierStages stageSequence[] = {RenderBarrierStage::COMPUTE, RenderBarrierStage::COPY,
                                                 RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE,
                                                 RenderBarrierStage::GRAPHICS};
    for (RenderBarrierStages stages : stageSequence) {
        commandList->barriers(stages, &barrier, 1, nullptr, 0);
    }
    commandList->end();

    // In calling order, so range 1 stands first. VERTEX and COMPUTE from the range descriptions
    // are gone, because a ray-tracing push must name only ray-tracing stages.
    const struct {
        VkShaderStageFlags stages;
        uint32_t offset, size;
    } pushes[] = {
        {VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR | VK_SHADER_STAGE_CALLABLE_BIT_KHR, 16, 8},
        {VK_SHADER_STAGE_RAYGEN_BIT_KHR | VK_SHADER_STAGE_MISS_BIT_KHR, 0, 16},
    };
    ASSERT_EQ(recorded.rayTracingPushes.size(), std::size(pushes));
    for (size_t i = 0; i < std::size(pushes); i++) {
        const PushCall& push = recorded.rayTracingPushes[i];
        EXPECT_EQ(push.layout, vkLayout) << i;
        EXPECT_EQ(push.stages, pushes[i].stages) << i;
        EXPECT_EQ(push.offset, pushes[i].offset) << i;
        EXPECT_EQ(push.size, pushes[i].size) << i;
        // The offset of a range is its place among the push constants, not in the caller's data.
        // Range 1 goes to offset 16 but still takes its 8 bytes from the start of values.
        EXPECT_EQ(push.bytes, std::vector<uint8_t>(values, values + pushes[i].size)) << i;
    }
    // The set was bound twice, but the compute bind went to the CPU driver, which leaves exactly
    // one record.
    ASSERT_EQ(recorded.rayTracingDescriptorBinds.size(), 1u);
    EXPECT_EQ(recorded.rayTracingDescriptorBinds[0].layout, vkLayout);
    EXPECT_EQ(recorded.rayTracingDescriptorBinds[0].firstSet, 0u);
    EXPECT_EQ(recorded.rayTracingDescriptorBinds[0].sets, std::vector<VkDescriptorSet>{vkSet});
    EXPECT_EQ(recorded.rayTracingDescriptorBinds[0].dynamicOffsetCount, 0u);

    // Each barrier waits for the stages the buffer was last prepared for.
    constexpr VkPipelineStageFlags Top = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    constexpr VkPipelineStageFlags Bottom = VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    // Compute is the compute shader stage 0x800 together with both bits of
    // RayTracingPipelineStages, 0x2200000. That addition is the point of the check. Neither Copy
    // nor Graphics contains a ray-tracing bit.
    constexpr VkPipelineStageFlags Compute = 0x2200800, Copy = 0x5000, Graphics = 0x7CE;
    // The stages in each destination return as the source of the next barrier: the second waits
    // for Compute because the first prepared the buffer for it. The top and bottom of the pipe are
    // in every mask, so no mask is empty after the ray-tracing stages have been stripped.
    const BarrierCall barriers[] = {
        {Top, Compute | Bottom},
        {Top | Compute, Copy | Bottom},
        {Top | Copy, Graphics | Compute | Bottom},
        {Top | Graphics | Compute, Graphics | Bottom},
    };
    ASSERT_EQ(recorded.barrierCalls.size(), std::size(barriers));
    for (size_t i = 0; i < std::size(barriers); i++) {
        EXPECT_EQ(recorded.barrierCalls[i].src, barriers[i].src) << std::hex << i;
        EXPECT_EQ(recorded.barrierCalls[i].dst, barriers[i].dst) << std::hex << i;
    }
}

// A refused creation leaves the pipeline without handle or groups; a refused
// handle query leaves the table as it was.
TEST_F(RayTracingTest, RefusedCallsPrintTheirFailure) {
    auto shader = rtDevice->createShader(fill_comp, sizeof(fill_comp), "main", RenderShaderFormat::SPIRV);
    auto layout = rtDevice->createPipelineLayout(RenderPipelineLayoutDesc{});
    // The one description serves both creations below, the one that succeeds and the one that is
    // refused.
    PipelineFixture fixture(shader.get(), shader.get(), layout.get());

    // Only the handle query is refused at first. The pipeline itself is made normally, so its
    // programs can be looked up.
    recorded.handlesResult = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    auto pipeline = rtDevice->createRaytracingPipeline(fixture.desc, nullptr);
    const RenderPipelineProgram rayGen[] = {pipeline->getProgram("RayGen")};
    RenderShaderBindingGroups groups;
    groups.rayGen = {rayGen, 1};
    RenderShaderBindingTableInfo table;
    // Marks that a real table would overwrite. If they are still there afterwards, the failure
    // left the caller's table alone.
    table.tableBufferData = {1, 2, 3};
    table.groups.miss.offset = 77;
    testing::internal::CaptureStderr();
    rtDevice->setShaderBindingTableInfo(table, groups, pipeline.get(), nullptr, 0);
    // Error codes are printed as unsigned 32-bit numbers. VK_ERROR_OUT_OF_DEVICE_MEMORY is -2,
    // which reads 0xFFFFFFFE.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vkGetRayTracingShaderGroupHandlesKHR failed with error code 0xFFFFFFFE.\n");
    EXPECT_EQ(table.tableBufferData, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(table.groups.miss.offset, 77u);
    EXPECT_EQ(table.groups.rayGen.size, 0u);

    // From here on creation is refused with VK_ERROR_OUT_OF_HOST_MEMORY, which is -1 and prints as
    // 0xFFFFFFFF. The first pipeline is not affected.
    recorded.pipelineResult = VK_ERROR_OUT_OF_HOST_MEMORY;
    testing::internal::CaptureStderr();
    auto refused = rtDevice->createRaytracingPipeline(fixture.desc, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vkCreateRayTracingPipelinesKHR failed with error code 0xFFFFFFFF.\n");
    const auto& refusedPipeline = *static_cast<VulkanRaytracingPipeline*>(refused.get());
    // The refusal still gives an object. It has to be recognizable as unmade by its null handle
    // and its group count of zero.
    EXPECT_EQ(refusedPipeline.vk, VK_NULL_HANDLE);
    EXPECT_EQ(refusedPipeline.groupCount, 0u);

    // A pipeline that was never made has no handles to ask the driver for.
    recorded.handlesResult = VK_SUCCESS;
    testing::internal::CaptureStderr();
    rtDevice->setShaderBindingTableInfo(table, groups, refused.get(), nullptr, 0);
    // This code is VK_ERROR_INITIALIZATION_FAILED, -3. It cannot come from the simulated driver,
    // which would now answer with success.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vkGetRayTracingShaderGroupHandlesKHR failed with error code 0xFFFFFFFD.\n");
    // Still the one query from the first part: for the refused pipeline the driver was not asked.
    EXPECT_EQ(recorded.handlesCalls.size(), 1u);
    EXPECT_EQ(table.tableBufferData, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(table.groups.miss.offset, 77u);
    EXPECT_EQ(table.groups.rayGen.size, 0u);
    refused.reset();
    pipeline.reset();
    // Two attempts, one pipeline. Releasing the refused object must not show up as the destruction
    // of a simulated pipeline, so the two sets are equal.
    EXPECT_EQ(recorded.pipelineCalls.size(), 2u);
    EXPECT_EQ(recorded.createdPipelines.size(), 1u);
    EXPECT_EQ(recorded.destroyedPipelines, recorded.createdPipelines);
}

// The CPU driver as it is: no ray tracing is offered and no ray-tracing entry
// point is reached, whatever the caller asks; the validation layer sees only
// ordinary calls.
TEST_F(GpuTest, WithoutRayTracingNothingOfItRuns) {
    // Everything below depends on this. On a driver that does offer ray tracing the expected
    // failures would not occur.
    ASSERT_FALSE(device->getCapabilities().raytracing);
    Recorder recorded;
    // No buffer address is registered with this recorder, so a single address query would fail the
    // test at once as well as being counted.
    recorded.device = vulkanDevice().vk;
    // Declared after the recorder and before the objects below. Locals are destroyed in reverse
    // order, so those objects go while the recorders are still installed, and the entry points are
    // restored before the recorder itself ends.
    RecordedEntryPoints entryPoints(recorded);

    auto shader = device->createShader(fill_comp, sizeof(fill_comp), "main", RenderShaderFormat::SPIRV);
    auto layout = device->createPipelineLayout(RenderPipelineLayoutDesc{});
    auto buffer = makeBuffer(0x1000, RenderHeapType::DEFAULT, RenderBufferFlag::STORAGE);
    PipelineFixture fixture(shader.get(), shader.get(), layout.get());
    testing::internal::CaptureStderr();
    auto pipeline = device->createRaytracingPipeline(fixture.desc, nullptr);
    // VK_ERROR_FEATURE_NOT_PRESENT is -8 and prints as 0xFFFFFFF8. The renderer produces it by
    // itself, since the recorder would have answered with success and counted the call.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vkCreateRayTracingPipelinesKHR failed with error code 0xFFFFFFF8.\n");
    EXPECT_EQ(static_cast<VulkanRaytracingPipeline*>(pipeline.get())->vk, VK_NULL_HANDLE);

    // Looking up a program in a pipeline that was not made has to work without a crash. Whatever
    // index comes back, the table below is refused because of the missing feature.
    const RenderPipelineProgram rayGen[] = {pipeline->getProgram("RayGen")};
    RenderShaderBindingGroups groups;
    groups.rayGen = {rayGen, 1};
    RenderShaderBindingTableInfo table;
    testing::internal::CaptureStderr();
    device->setShaderBindingTableInfo(table, groups, pipeline.get(), nullptr, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vkGetRayTracingShaderGroupHandlesKHR failed with error code 0xFFFFFFF8.\n");
    EXPECT_TRUE(table.tableBufferData.empty());

    RenderBottomLevelASMesh mesh;
    mesh.vertexBuffer = {buffer.get(), 0};
    mesh.vertexFormat = RenderFormat::R32G32B32_FLOAT;
    mesh.vertexCount = 3;
    mesh.vertexStride = 12;
    RenderBottomLevelASBuildInfo bottom;
    device->setBottomLevelASBuildInfo(bottom, &mesh, 1, true, false);
    // The build info still says how many meshes it was given, but its scratch size stays 0,
    // because there is no driver function to ask for it.
    EXPECT_EQ(bottom.meshCount, 1u);
    EXPECT_EQ(bottom.scratchSize, 0u);
    RenderTopLevelASInstance instance;
    instance.bottomLevelAS = {buffer.get(), 0};
    RenderTopLevelASBuildInfo top;
    device->setTopLevelASBuildInfo(top, &instance, 1, false, true);
    EXPECT_EQ(top.instanceCount, 1u);
    EXPECT_EQ(top.scratchSize, 0u);

    RenderAccelerationStructureDesc structureDesc;
    structureDesc.type = RenderAccelerationStructureType::BOTTOM_LEVEL;
    structureDesc.buffer = {buffer.get(), 0};
    structureDesc.size = 256;
    // The failed creation is reported like the others. The object it returns is still handed to
    // the build commands below, which must then do nothing with it.
    testing::internal::CaptureStderr();
    auto structure = device->createAccelerationStructure(structureDesc);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vkCreateAccelerationStructureKHR failed with error code 0xFFFFFFF8.\n");

    const RenderDescriptorRange constantRange{RenderDescriptorRangeType::CONSTANT_BUFFER, 1, 0, nullptr};
    const RenderDescriptorSetDesc setDesc{&constantRange, 1, false, 0};
    auto set = device->createDescriptorSet(setDesc);
    // RAYGEN stands beside COMPUTE so that the range keeps one ordinary stage.
    // createLayoutWithoutRayTracingStages takes the other out before the CPU driver and the
    // validation layer see the layout.
    const RenderPushConstantRange constants{0, 0, 0, 16, RenderShaderStage::COMPUTE | RenderShaderStage::RAYGEN};
    RenderPipelineLayoutDesc rayLayoutDesc;
    rayLayoutDesc.pushConstantRanges = &constants;
    rayLayoutDesc.pushConstantRangesCount = 1;
    rayLayoutDesc.descriptorSetDescs = &setDesc;
    rayLayoutDesc.descriptorSetDescsCount = 1;
    auto rayLayout = device->createPipelineLayout(rayLayoutDesc);
    const uint8_t values[16] = {};
    const RenderBufferBarrier barrier(buffer.get(), RenderBufferAccess::WRITE);
    // Each ray-tracing command is given arguments that look usable, so it is the missing
    // capability that has to stop them. The barrier is the one ordinary command among them and
    // does reach the driver.
    run([&](RenderCommandList& commands) {
        commands.setPipeline(pipeline.get());
        commands.setRaytracingPipelineLayout(rayLayout.get());
        commands.setRaytracingPushConstants(0, values);
        commands.setRaytracingDescriptorSet(set.get(), 0);
        commands.barriers(RenderBarrierStage::COMPUTE, &barrier, 1, nullptr, 0);
        commands.buildBottomLevelAS(structure.get(), {buffer.get(), 0}, bottom);
        commands.buildTopLevelAS(structure.get(), {buffer.get(), 0}, {buffer.get(), 0}, top);
        commands.traceRays(8, 8, 1, {buffer.get(), 0}, table.groups);
    });
    // Released before the counting, so that a destroy call for either of them would still be
    // included.
    structure.reset();
    pipeline.reset();
    ASSERT_EQ(recorded.barrierCalls.size(), 1u);
    // The compute shader stage 0x800 and the bottom of the pipe 0x2000. On the simulated device
    // the same request also names the two ray-tracing stages, giving 0x2202800.
    EXPECT_EQ(recorded.barrierCalls[0].dst, 0x2800u);
    // The barrier above is recorded but not counted, as it names no ray-tracing stage. Zero
    // therefore means that none of the commands, creations and releases in this test got through
    // to a ray-tracing entry point.
    EXPECT_EQ(recorded.callCount(), 0u);
}

}  // namespace
