// The descriptor-set classes: each constructor adds its ranges in binding order.
#include "shaders/descriptor_sets.hpp"
#include "shaders/shader_library.hpp"

namespace Vidra {

namespace {
using T = RenderDescriptorRangeType;
} // namespace

// Fills in the ranges of each set between begin() and end() and stores the returned descriptor
// index under the member's name. Binding numbers and descriptor indices run separately: where the
// first binding is 1, its index is still 0, so in such a set without gaps the index is one less
// than the binding. Constructors that take a sampler or the shader library bake samplers in as
// immutable ranges. The device goes through to end(), where null leaves just the description.
TextureFilterDescriptorSet::TextureFilterDescriptorSet(const ShaderLibrary& library, RenderDevice* device) {
    begin();
    gInput = addRange(T::TEXTURE, 1, 1);
    gOutput = addRange(T::READ_WRITE_TEXTURE, 1, 2);
    // A local is enough here because the base copies the pointer out of it. The sampler itself
    // stays with the library and has to outlive the use of this description.
    const RenderSampler* sampler = library.nearestSamplers.clampClamp.get();
    gSampler = addImmutableSamplerRange(3, &sampler, 1);
    end(device);
}

TextureDecodeDescriptorSet::TextureDecodeDescriptorSet(RenderDevice* device) {
    begin();
    input = addRange(T::TEXTURE, 1, 1);
    output = addRange(T::READ_WRITE_TEXTURE, 1, 2);
    end(device);
}

ComposeDescriptorSet::ComposeDescriptorSet(const ShaderLibrary& library, RenderDevice* device) {
    begin();
    const RenderSampler* sampler = library.linearSamplers.clampClamp.get();
    // Bindings start at 0 in this set, so index and binding are equal throughout, up to
    // gTransparent at 7.
    gSampler = addImmutableSamplerRange(0, &sampler, 1);
    binding1 = addRange(T::TEXTURE, 1, 1);
    gDiffuse = addRange(T::TEXTURE, 1, 2);
    gDirectLight = addRange(T::TEXTURE, 1, 3);
    gIndirectLight = addRange(T::TEXTURE, 1, 4);
    gReflection = addRange(T::TEXTURE, 1, 5);
    gRefraction = addRange(T::TEXTURE, 1, 6);
    gTransparent = addRange(T::TEXTURE, 1, 7);
    end(device);
}

FramebufferUploadCountDescriptorSet::FramebufferUploadCountDescriptorSet(RenderDevice* device) {
    begin();
    // The single range sits at binding 0 and gets index 0.
    gOutputCount = addRange(T::READ_WRITE_STRUCTURED_BUFFER, 1, 0);
    end(device);
}

FramebufferUploadDescriptorSet::FramebufferUploadDescriptorSet(RenderDevice* device) {
    begin();
    gNewInput = addRange(T::FORMATTED_BUFFER, 1, 1);
    gCurInput = addRange(T::FORMATTED_BUFFER, 1, 2);
    // Shares its name with the member of the count set but not its place: here it is binding 3
    // with index 2, there binding 0 with index 0. An index must be used with the set type it came
    // from.
    gOutputCount = addRange(T::READ_WRITE_STRUCTURED_BUFFER, 1, 3);
    end(device);
}

FramebufferChangeWriteDescriptorSet::FramebufferChangeWriteDescriptorSet(RenderDevice* device) {
    begin();
    gOutputChangeColor = addRange(T::READ_WRITE_TEXTURE, 1, 0);
    gOutputChangeDepth = addRange(T::READ_WRITE_TEXTURE, 1, 1);
    gOutputChangeBoolean = addRange(T::READ_WRITE_TEXTURE, 1, 2);
    end(device);
}

FramebufferReinterpretDescriptorSet::FramebufferReinterpretDescriptorSet(RenderDevice* device) {
    begin();
    gInputColor = addRange(T::TEXTURE, 1, 1);
    gInputTLUT = addRange(T::TEXTURE, 1, 2);
    // The written texture follows the two that are read, at binding 3 with index 2.
    gOutput = addRange(T::READ_WRITE_TEXTURE, 1, 3);
    end(device);
}

FramebufferReadbackOutputDescriptorSet::FramebufferReadbackOutputDescriptorSet(RenderDevice* device) {
    begin();
    // A typed buffer is written here, while the input set of the readback declares a texture. They
    // are separate sets, so both ranges have index 0.
    gOutput = addRange(T::READ_WRITE_FORMATTED_BUFFER, 1, 1);
    end(device);
}

FramebufferReadbackInputDescriptorSet::FramebufferReadbackInputDescriptorSet(RenderDevice* device) {
    begin();
    gInput = addRange(T::TEXTURE, 1, 0);
    end(device);
}

HistogramAverageDescriptorSet::HistogramAverageDescriptorSet(RenderDevice* device) {
    begin();
    // Declared read-only, since this set only consumes the histogram. The clearing set and the one
    // that reads HDRTexture declare it read-write, at bindings 0 and 2.
    LuminanceHistogram = addRange(T::BYTE_ADDRESS_BUFFER, 1, 1);
    LuminanceOutput = addRange(T::READ_WRITE_TEXTURE, 1, 2);
    end(device);
}

HistogramClearDescriptorSet::HistogramClearDescriptorSet(RenderDevice* device) {
    begin();
    LuminanceHistogram = addRange(T::READ_WRITE_BYTE_ADDRESS_BUFFER, 1, 0);
    end(device);
}

HistogramSetDescriptorSet::HistogramSetDescriptorSet(RenderDevice* device) {
    begin();
    // Index 0 here, but index 1 in the averaging set, where the histogram comes first.
    LuminanceOutput = addRange(T::READ_WRITE_TEXTURE, 1, 1);
    end(device);
}

LuminanceHistogramDescriptorSet::LuminanceHistogramDescriptorSet(RenderDevice* device) {
    begin();
    HDRTexture = addRange(T::TEXTURE, 1, 1);
    // Binding 2, index 1: the shader interface leaves binding 0 out of this set.
    LuminanceHistogram = addRange(T::READ_WRITE_BYTE_ADDRESS_BUFFER, 1, 2);
    end(device);
}

RSPModifyDescriptorSet::RSPModifyDescriptorSet(RenderDevice* device) {
    begin();
    srcModifyPos = addRange(T::FORMATTED_BUFFER, 1, 1);
    screenPos = addRange(T::READ_WRITE_STRUCTURED_BUFFER, 1, 2);
    end(device);
}

RSPProcessDescriptorSet::RSPProcessDescriptorSet(RenderDevice* device) {
    begin();
    // The order within these three arrays is the binding order, so moving an entry changes which
    // shader resource it stands for. The pointers let one loop fill many members.
    uint32_t* formatted[] = {&srcPos, &srcVel, &srcTc, &srcCol, &srcNorm, &srcViewProjIndices,
                             &srcWorldIndices, &srcFogIndices, &srcLightIndices, &srcLightCounts,
                             &srcLookAtIndices};
    // One counter runs through all three loops: the 11 formatted buffers take bindings 1 to 11,
    // the 6 structured ones 12 to 17 and the 3 written ones 18 to 20.
    uint32_t binding = 1;
    // The post-increment hands out the current binding. srcTc, third in the array, gets binding 3
    // and index 2.
    for (uint32_t* index : formatted) *index = addRange(T::FORMATTED_BUFFER, 1, binding++);
    uint32_t* structured[] = {&rspViewportVector, &rspFogVector, &rspLightVector, &rspLookAtVector,
                              &viewProjTransforms, &worldTransforms};
    for (uint32_t* index : structured) *index = addRange(T::STRUCTURED_BUFFER, 1, binding++);
    uint32_t* written[] = {&dstPos, &dstTc, &dstCol};
    // Ends with dstCol at binding 20 and index 19. An entry added to an earlier array would shift
    // all of these.
    for (uint32_t* index : written) *index = addRange(T::READ_WRITE_STRUCTURED_BUFFER, 1, binding++);
    end(device);
}

RSPSmoothNormalDescriptorSet::RSPSmoothNormalDescriptorSet(RenderDevice* device) {
    begin();
    srcWorldPos = addRange(T::STRUCTURED_BUFFER, 1, 1);
    srcCol = addRange(T::STRUCTURED_BUFFER, 1, 2);
    srcFaceIndices = addRange(T::STRUCTURED_BUFFER, 1, 3);
    // The output is the last of four structured buffers and the only one declared writable.
    dstWorldNorm = addRange(T::READ_WRITE_STRUCTURED_BUFFER, 1, 4);
    end(device);
}

RSPWorldDescriptorSet::RSPWorldDescriptorSet(RenderDevice* device) {
    begin();
    srcPos = addRange(T::FORMATTED_BUFFER, 1, 1);
    srcVel = addRange(T::FORMATTED_BUFFER, 1, 2);
    srcNorm = addRange(T::FORMATTED_BUFFER, 1, 3);
    srcIndices = addRange(T::FORMATTED_BUFFER, 1, 4);
    worldMats = addRange(T::STRUCTURED_BUFFER, 1, 5);
    invTWorldMats = addRange(T::STRUCTURED_BUFFER, 1, 6);
    prevWorldMats = addRange(T::STRUCTURED_BUFFER, 1, 7);
    // The three outputs take bindings 8 to 10, thus indices 7 to 9.
    dstPos = addRange(T::READ_WRITE_STRUCTURED_BUFFER, 1, 8);
    dstNorm = addRange(T::READ_WRITE_STRUCTURED_BUFFER, 1, 9);
    dstVel = addRange(T::READ_WRITE_STRUCTURED_BUFFER, 1, 10);
    end(device);
}

TextureCopyDescriptorSet::TextureCopyDescriptorSet(RenderDevice* device) {
    begin();
    gInput = addRange(T::TEXTURE, 1, 1);
    end(device);
}

VIDescriptorSet::VIDescriptorSet(const RenderSampler* sampler, RenderDevice* device) {
    begin();
    gInput = addRange(T::TEXTURE, 1, 1);
    // The address is that of the constructor's own parameter and is valid only during this call;
    // the copy made by the base is what the range keeps.
    gSampler = addImmutableSamplerRange(2, &sampler, 1);
    end(device);
}

FramebufferChangeDrawDescriptorSet::FramebufferChangeDrawDescriptorSet(RenderDevice* device) {
    begin();
    gColor = addRange(T::TEXTURE, 1, 1);
    gDepth = addRange(T::TEXTURE, 1, 2);
    gBoolean = addRange(T::TEXTURE, 1, 3);
    end(device);
}

PostProcessDescriptorSet::PostProcessDescriptorSet(const ShaderLibrary& library, RenderDevice* device) {
    begin();
    // With the constant buffer at binding 0, index and binding agree here, up to the sampler at 4.
    RtParams = addRange(T::CONSTANT_BUFFER, 1, 0);
    gInput = addRange(T::TEXTURE, 1, 1);
    gFlow = addRange(T::TEXTURE, 1, 2);
    gLumaAvg = addRange(T::TEXTURE, 1, 3);
    const RenderSampler* sampler = library.linearSamplers.clampClamp.get();
    gSampler = addImmutableSamplerRange(4, &sampler, 1);
    end(device);
}

RasterCommonDescriptorSet::RasterCommonDescriptorSet(const ShaderLibrary& library, bool rtSupport,
                                                     RenderDevice* device) {
    begin();
    // Slot 0 of bindingIndex is never written, because the bindings start at 1. Up to binding 25
    // the index is the binding minus one.
    bindingIndex[1] = addRange(T::CONSTANT_BUFFER, 1, 1);
    for (uint32_t b = 2; b <= 6; ++b) bindingIndex[b] = addRange(T::STRUCTURED_BUFFER, 1, b);
    for (uint32_t s = 0; s < 9; ++s) {
        // The loop counter is both the position in the library's sampler group and the offset from
        // the first binding: s = 8 gives binding 15 here and 24 in the next loop. The order of
        // at() must therefore match the sampler order in the shaders.
        const RenderSampler* sampler = library.linearSamplers.at(s);
        bindingIndex[7 + s] = addImmutableSamplerRange(7 + s, &sampler, 1);
    }
    for (uint32_t s = 0; s < 9; ++s) {
        const RenderSampler* sampler = library.nearestSamplers.at(s);
        bindingIndex[16 + s] = addImmutableSamplerRange(16 + s, &sampler, 1);
    }
    bindingIndex[25] = addRange(T::CONSTANT_BUFFER, 1, 25);
    // Leaving this range out moves the later indices but not their bindings. Binding 27 has index
    // 26 with ray tracing and 25 without, and binding 67 has 66 or 65. Code that writes
    // descriptors should thus go through bindingIndex and not compute the index from the binding.
    if (rtSupport) bindingIndex[26] = addRange(T::ACCELERATION_STRUCTURE, 1, 26);
    for (uint32_t b = 27; b <= 35; ++b) bindingIndex[b] = addRange(T::BYTE_ADDRESS_BUFFER, 1, b);
    for (uint32_t b = 36; b <= 40; ++b) bindingIndex[b] = addRange(T::STRUCTURED_BUFFER, 1, b);
    for (uint32_t b = 41; b <= 44; ++b) bindingIndex[b] = addRange(T::READ_WRITE_FORMATTED_BUFFER, 1, b);
    // The largest block, 22 writable textures at bindings 45 to 66.
    for (uint32_t b = 45; b <= 66; ++b) bindingIndex[b] = addRange(T::READ_WRITE_TEXTURE, 1, b);
    bindingIndex[67] = addRange(T::TEXTURE, 1, 67);
    end(device);
}

RasterTextureArrayDescriptorSet::RasterTextureArrayDescriptorSet(uint32_t boundlessSize, RenderDevice* device)
    : boundlessSize(boundlessSize) {
    begin();
    // The range declares the fixed count, while the size asked for goes to end() apart from it.
    // descriptorCount is therefore 8192 whatever boundlessSize is.
    gTextures = addRange(T::TEXTURE, DeclaredCount, 0);
    // Both names share one range, so descriptor i is reached as gTextures + i or gTMEM + i and a
    // write through one replaces what the other sees.
    gTMEM = gTextures;
    // Only the last range of a set can be boundless, which holds here as there is just one.
    end(device, true, boundlessSize);
}

RasterFramebufferDescriptorSet::RasterFramebufferDescriptorSet(RenderDevice* device) {
    begin();
    FbParams = addRange(T::CONSTANT_BUFFER, 1, 0);
    binding1 = addRange(T::TEXTURE, 1, 1);
    gBackgroundDepth = addRange(T::TEXTURE, 1, 2);
    end(device);
}

RasterIndexDescriptorSet::RasterIndexDescriptorSet(RenderDevice* device) {
    begin();
    screenPos = addRange(T::STRUCTURED_BUFFER, 1, 1);
    srcFaceIndices = addRange(T::STRUCTURED_BUFFER, 1, 2);
    // Binding 3, index 2: the faces are read from one buffer and written to another.
    dstFaceIndices = addRange(T::READ_WRITE_STRUCTURED_BUFFER, 1, 3);
    end(device);
}

} // namespace Vidra
