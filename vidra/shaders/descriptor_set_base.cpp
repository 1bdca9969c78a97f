// The common part of the descriptor-set classes and the pipeline-layout
// builder that copies their descriptions into layouts.
#include "shaders/descriptor_sets.hpp"

namespace Vidra {

// Builds the flat descriptions of descriptor sets and pipeline layouts from growing vectors. A set
// is described by begin(), a run of range calls and end(), which also creates the set when it gets
// a device. The layout builder keeps the same begin, add, end order and copies the ranges and
// sampler pointers of each set, so its result does not depend on the set objects. In both, the
// pointers to range and set arrays are final only after end(), because an earlier push_back may
// move the storage.
RenderDescriptorSetBase::~RenderDescriptorSetBase() = default;

void RenderDescriptorSetBase::begin() {
    descriptorRanges.clear();
    samplerArrays.clear();
    setDesc = RenderDescriptorSetDesc{};
    descriptorCount = 0;
}

// The returned index counts descriptors, not ranges or bindings. After one range of count 1, the
// next range gets index 1 whatever its binding is; after a range of count 8192 it would get 8192.
uint32_t RenderDescriptorSetBase::addRange(RenderDescriptorRangeType type, uint32_t count, uint32_t binding) {
    descriptorRanges.push_back({type, count, binding, nullptr});
    const uint32_t index = descriptorCount;
    descriptorCount += count;
    return index;
}

// Copies the array of pointers but not the samplers, so a caller may pass the address of a local
// while the sampler objects must stay alive. Samplers take up index space like other ranges.
uint32_t RenderDescriptorSetBase::addImmutableSamplerRange(uint32_t binding, const RenderSampler* const* samplers,
                                                           uint32_t count) {
    // List nodes never move, so the range can point into the copy.
    samplerArrays.emplace_back(samplers, samplers + count);
    descriptorRanges.push_back({RenderDescriptorRangeType::SAMPLER, count, binding, samplerArrays.back().data()});
    const uint32_t index = descriptorCount;
    descriptorCount += count;
    return index;
}

void RenderDescriptorSetBase::end(RenderDevice* device, bool lastRangeIsBoundless, uint32_t boundlessRangeSize) {
    setDesc.descriptorRanges = descriptorRanges.data();
    setDesc.descriptorRangesCount = static_cast<uint32_t>(descriptorRanges.size());
    setDesc.lastRangeIsBoundless = lastRangeIsBoundless;
    setDesc.boundlessRangeSize = boundlessRangeSize;
    // Without a device get() stays null, yet setDesc is complete and can be given to a layout
    // builder.
    if (device != nullptr) descriptorSet = device->createDescriptorSet(setDesc);
}

void RenderPipelineLayoutBuilder::begin(bool isLocal, bool allowInputLayout) {
    layoutDesc = RenderPipelineLayoutDesc{};
    pushConstantRanges.clear();
    samplerArrays.clear();
    descriptorRanges.clear();
    descriptorSetDescs.clear();
    descriptorRangeIndexPerSet.clear();
    layoutDesc.isLocal = isLocal;
    layoutDesc.allowInputLayout = allowInputLayout;
}

void RenderPipelineLayoutBuilder::addPushConstant(uint32_t binding, uint32_t set, uint32_t offset, uint32_t size,
                                                  RenderShaderStageFlags stageFlags) {
    pushConstantRanges.push_back({binding, set, offset, size, stageFlags});
    layoutDesc.pushConstantRangesCount = static_cast<uint32_t>(pushConstantRanges.size());
}

uint32_t RenderPipelineLayoutBuilder::addDescriptorSet(const RenderDescriptorSetDesc& desc) {
    const uint32_t setIndex = static_cast<uint32_t>(descriptorSetDescs.size());
    // Kept as an offset because later sets can still reallocate descriptorRanges. Sets with 2 and
    // 3 ranges start at offsets 0 and 2.
    descriptorRangeIndexPerSet.push_back(static_cast<uint32_t>(descriptorRanges.size()));
    // This copy still points at the caller's ranges until end() redirects it.
    descriptorSetDescs.push_back(desc);
    for (uint32_t i = 0; i < desc.descriptorRangesCount; ++i) {
        RenderDescriptorRange range = desc.descriptorRanges[i];
        if (range.immutableSampler != nullptr) {
            // The set object that owned these pointers may be gone before the layout is made.
            samplerArrays.emplace_back(range.immutableSampler, range.immutableSampler + range.count);
            range.immutableSampler = samplerArrays.back().data();
        }
        descriptorRanges.push_back(range);
    }
    layoutDesc.descriptorSetDescsCount = static_cast<uint32_t>(descriptorSetDescs.size());
    return setIndex;
}

void RenderPipelineLayoutBuilder::end() {
    layoutDesc.pushConstantRanges = pushConstantRanges.empty() ? nullptr : pushConstantRanges.data();
    layoutDesc.pushConstantRangesCount = static_cast<uint32_t>(pushConstantRanges.size());
    for (size_t i = 0; i < descriptorSetDescs.size(); ++i) {
        // Nothing may be added after this step, since growth would leave these pointers dangling.
        descriptorSetDescs[i].descriptorRanges =
            descriptorSetDescs[i].descriptorRangesCount > 0 ? descriptorRanges.data() + descriptorRangeIndexPerSet[i]
                                                            : nullptr;
    }
    layoutDesc.descriptorSetDescs = descriptorSetDescs.empty() ? nullptr : descriptorSetDescs.data();
    layoutDesc.descriptorSetDescsCount = static_cast<uint32_t>(descriptorSetDescs.size());
}

} // namespace Vidra
