// Set-up of the shader library: layouts described with the descriptor-set
// classes, shaders taken from the embedded modules, the pipelines of each entry.
#include "shaders/shader_library.hpp"

#include "shaders/builtin_shaders.hpp"
#include "shaders/descriptor_sets.hpp"

#include <initializer_list>
#include <string_view>

namespace Vidra {

namespace {

// Builds the renderer's fixed pipelines from the embedded SPIR-V modules. For each entry or group
// of entries a layout is described from descriptor-set objects, a pipeline layout is created in
// the entry, and a compute or graphics pipeline is built against it, all through one EntryBuilder
// per set-up call. setupMultisamplingShaders creates no samplers itself but hands the library to
// some of its descriptor sets, so it belongs after setupCommonShaders or createSamplers. Finished
// entries can be reached by number, starting at 1.
struct Blob {
    const void* data = nullptr;
    uint64_t size = 0;
};

// Only SPIR-V modules are carried: without a DXIL compiler on this platform
// the Direct3D 12 format gets empty blobs, as does any unknown format.
Blob blobFor(RenderShaderFormat format, std::string_view module) {
    if (!ShaderLibrary::carriesShaderFormat(format)) return {};
    const BuiltinShader* shader = findBuiltinShader(module);
    // An unknown module name gives the same null, size 0 blob as an unsupported format. Nothing is
    // reported here, and createShader receives the blob as it is.
    if (shader == nullptr) return {};
    // The table counts 32-bit words while the device takes bytes: 100 words become 400.
    return {shader->words, shader->wordCount * 4};
}

// The part of a graphics pipeline that differs between entries; EntryBuilder::graphics fixes the
// rest. Callers initialise it by position, so the member order matters: {colorFormat(), true} sets
// the format and depthTarget. The multisampling pointer is borrowed and is read only while a
// pipeline description is being filled.
struct GraphicsState {
    RenderFormat colorFormat = RenderFormat::UNKNOWN;
    bool depthTarget = false;
    bool alphaBlend = false;
    // Null for one sample without custom positions.
    const RenderMultisampling* multisampling = nullptr;
};

// Carries the device, the shader format and the current layout description through one set-up
// call. The order of use is describe, then createLayout for each entry that shares the
// description, then compute or graphics for those entries.
class EntryBuilder {
public:
    EntryBuilder(RenderDevice* device, RenderShaderFormat format) : device(device), format(format) {}

    // The caller owns the result. Compute and pixel shaders live only for the call that builds
    // their pipeline, whereas the vertex shader is made once by the set-up method and lent to each
    // graphics call.
    std::unique_ptr<RenderShader> shader(std::string_view module, const char* entryPoint) {
        const Blob blob = blobFor(format, module);
        return device->createShader(blob.data, blob.size, entryPoint, format);
    }

    // Pipeline-layout description: one push-constant range (when size is not 0) and the sets in set order.
    void describe(uint32_t pushSize, RenderShaderStageFlags stage,
                  std::initializer_list<const RenderDescriptorSetBase*> sets) {
        layout.begin(false, false);
        if (pushSize != 0) layout.addPushConstant(0, 0, 0, pushSize, stage);
        for (const RenderDescriptorSetBase* set : sets) layout.addDescriptorSet(*set);
        layout.end();
    }

    // May be called several times after one describe: each entry then owns a separate layout
    // object with an equal description. It must precede compute and the shorter graphics overload,
    // which read entry.pipelineLayout. Calling it again for an entry releases the layout the entry
    // held before.
    void createLayout(LibraryPipeline& entry) { entry.pipelineLayout = device->createPipelineLayout(layout.layoutDesc); }

    void compute(LibraryPipeline& entry, std::string_view module) {
        const std::unique_ptr<RenderShader> computeShader = shader(module, "CSMain");
        RenderComputePipelineDesc desc;
        desc.pipelineLayout = entry.pipelineLayout.get();
        desc.computeShader = computeShader.get();
        entry.pipeline = device->createComputePipeline(desc);
    }

    // Takes the layout separately from the entry, so a pipeline can be built against a layout that
    // another entry owns. One colour target is always set, even for the states that add a depth
    // target.
    void graphics(LibraryPipeline& entry, const RenderPipelineLayout* pipelineLayout, const RenderShader* vertexShader,
                  std::string_view module, const GraphicsState& state) {
        const std::unique_ptr<RenderShader> pixelShader = shader(module, "PSMain");
        RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = pipelineLayout;
        desc.vertexShader = vertexShader;
        desc.pixelShader = pixelShader.get();
        desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
        desc.cullMode = RenderCullMode::NONE;
        desc.renderTargetCount = 1;
        desc.renderTargetFormat[0] = state.colorFormat;
        // Colour is blended as source times its alpha plus target times one minus that alpha.
        // Alpha uses ONE for the source so that coverage accumulates: 0.5 over 0.5 gives 0.5 + 0.5
        // * 0.5 = 0.75, where SRC_ALPHA would give only 0.5.
        if (state.alphaBlend) {
            RenderBlendDesc& blend = desc.renderTargetBlend[0];
            blend.blendEnabled = true;
            blend.srcBlend = RenderBlend::SRC_ALPHA;
            blend.dstBlend = RenderBlend::INV_SRC_ALPHA;
            blend.blendOp = RenderBlendOperation::ADD;
            blend.srcBlendAlpha = RenderBlend::ONE;
            blend.dstBlendAlpha = RenderBlend::INV_SRC_ALPHA;
            blend.blendOpAlpha = RenderBlendOperation::ADD;
        }
        if (state.depthTarget) {
            desc.depthTargetFormat = RenderFormat::D32_FLOAT;
            // The depth test stays enabled although ALWAYS lets every fragment through, because
            // disabling the test would also stop depth writes. Together these settings make each
            // drawn fragment replace the stored depth.
            desc.depthEnabled = true;
            desc.depthWriteEnabled = true;
            desc.depthFunction = RenderComparisonFunction::ALWAYS;
        }
        if (state.multisampling != nullptr) desc.multisampling = *state.multisampling;
        entry.pipeline = device->createGraphicsPipeline(desc);
    }

    void graphics(LibraryPipeline& entry, const RenderShader* vertexShader, std::string_view module,
                  const GraphicsState& state) {
        graphics(entry, entry.pipelineLayout.get(), vertexShader, module, state);
    }

    RenderDevice* device;
    RenderShaderFormat format;
    // Holds the latest description only. An entry that needs an earlier one has to get its layout
    // before the next describe.
    RenderPipelineLayoutBuilder layout;
};

constexpr RenderShaderStageFlags Compute = RenderShaderStage::COMPUTE;
constexpr RenderShaderStageFlags Pixel = RenderShaderStage::PIXEL;

// The multisampled blobs of entries 29, 30 and 33 for N samples, or null for a count without them.
struct MultisampledModules {
    const char* colorToDepth;
    const char* depthToColor;
    const char* textureCopy;
};

// The result points to static storage, so it stays valid after the call. Null, as for 1 or 16
// samples, tells setupMultisamplingShaders to skip the three entries that need these modules.
const MultisampledModules* multisampledModules(uint32_t sampleCount) {
    static constexpr MultisampledModules two{"colour_to_depth_multisampled_2x_ps", "depth_to_colour_multisampled_2x_ps",
                                             "texture_copy_multisampled_2x_ps"};
    static constexpr MultisampledModules four{"colour_to_depth_multisampled_4x_ps",
                                              "depth_to_colour_multisampled_4x_ps", "texture_copy_multisampled_4x_ps"};
    static constexpr MultisampledModules eight{"colour_to_depth_multisampled_8x_ps",
                                               "depth_to_colour_multisampled_8x_ps", "texture_copy_multisampled_8x_ps"};
    switch (sampleCount) {
    case 2: return &two;
    case 4: return &four;
    case 8: return &eight;
    default: return nullptr;
    }
}

} // namespace

// The format becomes part of the pipelines built by both set-up methods, so highPrecisionColor has
// to keep its value once they have run; changing it later would leave those pipelines with the old
// format.
RenderFormat ShaderLibrary::colorFormat() const {
    return highPrecisionColor ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
}

void ShaderLibrary::createSamplers(RenderDevice* device) {
    nearestSamplers.create(device, false);
    linearSamplers.create(device, true);
}

void ShaderLibrary::setupCommonShaders(RenderInterface* renderInterface, RenderDevice* device) {
    EntryBuilder b(device, renderInterface->getCapabilities().shaderFormat);
    // Shared by the graphics entries below, so it has to live until the last of them is built.
    const std::unique_ptr<RenderShader> fullscreen = b.shader("fullscreen_vs", "VSMain");
    // Comes before any descriptor set is constructed, because the sets take samplers from the
    // library: the video-interface blocks read borderBorder directly, and it has to exist by then.
    createSamplers(device);
    const GraphicsState colorTarget{colorFormat()};
    // The three video-interface pipelines use this fixed format whatever highPrecisionColor says,
    // unlike colorTarget.
    const GraphicsState swapChainTarget{RenderFormat::B8G8R8A8_UNORM};

    {
        const TextureFilterDescriptorSet set(*this);
        // The first argument is the size of the push constants in bytes. It has to cover the block
        // that the shader declares, so a change to that block must be matched here; 16 bytes hold
        // four 32-bit values.
        b.describe(16, Compute, {&set});
        b.createLayout(bicubicScaling);
        b.compute(bicubicScaling, "bicubic_cs");
    }
    {
        const TextureDecodeDescriptorSet set;
        b.describe(24, Compute, {&set});
        b.createLayout(boxFilter);
        b.compute(boxFilter, "box_filter_cs");
    }
    {
        const ComposeDescriptorSet set(*this);
        b.describe(0, Pixel, {&set});
        b.createLayout(compose);
        // The positional state means no depth target and alpha blending on. The target is 32-bit
        // float per channel, independent of colorFormat().
        b.graphics(compose, fullscreen.get(), "compose_ps", {RenderFormat::R32G32B32A32_FLOAT, false, true});
    }
    // With no push constants and no sets the layout is empty, but a compute pipeline still needs
    // one.
    b.describe(0, Compute, {});
    b.createLayout(idle);
    b.compute(idle, "idle_cs");
    {
        const FramebufferUploadCountDescriptorSet set;
        b.describe(0, Compute, {&set});
        b.createLayout(uploadCountReset);
        b.compute(uploadCountReset, "upload_count_reset_cs");
    }
    {
        const FramebufferUploadDescriptorSet upload;
        const FramebufferChangeWriteDescriptorSet changes;
        // The list order gives the set numbers the shaders see: upload is set 0 and changes is set
        // 1. Both entries use this description, each through its own layout.
        b.describe(36, Compute, {&upload, &changes});
        b.createLayout(rdramChangeCompare);
        b.createLayout(rdramChange);
        b.compute(rdramChangeCompare, "rdram_change_with_comparison_cs");
        b.compute(rdramChange, "rdram_change_cs");
    }
    {
        const FramebufferReinterpretDescriptorSet set;
        b.describe(60, Compute, {&set});  // FbReinterpretCB
        b.createLayout(reinterpret);
        b.compute(reinterpret, "reinterpret_cs");
    }
    {
        const FramebufferReadbackOutputDescriptorSet output;
        const FramebufferReadbackInputDescriptorSet input;
        // The output comes first here, as set 0, and the input is set 1. Swapping them would bind
        // the wrong resources for all three readback shaders.
        b.describe(36, Compute, {&output, &input});
        b.createLayout(readbackColor);
        b.createLayout(readbackDepth);
        b.createLayout(readbackDepthMS);
        b.compute(readbackColor, "readback_colour_cs");
        b.compute(readbackDepth, "readback_depth_cs");
        b.compute(readbackDepthMS, "readback_depth_multisampled_cs");
    }
    {
        const TextureFilterDescriptorSet set(*this);
        b.describe(16, Compute, {&set});
        b.createLayout(textureFilter);
        b.compute(textureFilter, "texture_filter_cs");
    }
    {
        const HistogramAverageDescriptorSet set;
        b.describe(20, Compute, {&set});
        b.createLayout(histogramAverage);
        b.compute(histogramAverage, "histogram_average_cs");
    }
    {
        const HistogramClearDescriptorSet set;
        b.describe(0, Compute, {&set});
        b.createLayout(histogramClear);
        b.compute(histogramClear, "histogram_clear_cs");
    }
    {
        const HistogramSetDescriptorSet set;
        b.describe(4, Compute, {&set});
        b.createLayout(histogramSet);
        b.compute(histogramSet, "histogram_set_cs");
    }
    {
        const LuminanceHistogramDescriptorSet set;
        b.describe(16, Compute, {&set});
        b.createLayout(luminanceHistogram);
        b.compute(luminanceHistogram, "luminance_histogram_cs");
    }
    {
        const RSPModifyDescriptorSet set;
        b.describe(4, Compute, {&set});
        b.createLayout(rspModify);
        b.compute(rspModify, "rsp_modify_cs");
    }
    {
        const RSPProcessDescriptorSet set;
        b.describe(16, Compute, {&set});
        b.createLayout(rspProcess);
        b.compute(rspProcess, "rsp_process_cs");
    }
    {
        const RSPSmoothNormalDescriptorSet set;
        b.describe(8, Compute, {&set});
        b.createLayout(rspSmoothNormal);
        b.compute(rspSmoothNormal, "rsp_smooth_normal_cs");
    }
    {
        const RSPWorldDescriptorSet set;
        b.describe(16, Compute, {&set});
        b.createLayout(rspWorld);
        b.compute(rspWorld, "rsp_world_cs");
    }
    {
        const TextureCopyDescriptorSet set;
        b.describe(16, Pixel, {&set});
        b.createLayout(textureCopy);
        b.graphics(textureCopy, fullscreen.get(), "texture_copy_ps", colorTarget);
    }
    {
        const TextureDecodeDescriptorSet set;
        // The same set class as boxFilter, but with 32 bytes of push constants instead of 24, so
        // it needs a description of its own.
        b.describe(32, Compute, {&set});
        b.createLayout(textureDecode);
        b.compute(textureDecode, "texture_decode_cs");
    }
    {
        // The sampler is handed over when the set is constructed, so nearest and linear need
        // separate descriptions although both pipelines use video_interface_ps.
        const VIDescriptorSet set(nearestSamplers.borderBorder.get());
        b.describe(20, Pixel, {&set});
        b.createLayout(videoInterfaceNearest);
        b.graphics(videoInterfaceNearest, fullscreen.get(), "video_interface_ps", swapChainTarget);
    }
    {
        const VIDescriptorSet set(linearSamplers.borderBorder.get());
        b.describe(20, Pixel, {&set});
        b.createLayout(videoInterfaceLinear);
        // Pixel scaling shares the linear description and differs only in its pixel shader.
        b.createLayout(videoInterfacePixelScaling);
        b.graphics(videoInterfaceLinear, fullscreen.get(), "video_interface_ps", swapChainTarget);
        b.graphics(videoInterfacePixelScaling, fullscreen.get(), "video_interface_pixel_scaling_ps", swapChainTarget);
    }
}

// On a repeated call the assignments release the previous pipelines and layouts, so the GPU must
// have finished with them. For a sample count without modules of its own, colorToDepthMS,
// depthToColorMS and textureCopyMS are not touched, and they stay empty if they were never built.
void ShaderLibrary::setupMultisamplingShaders(RenderInterface* renderInterface, RenderDevice* device,
                                              const RenderMultisampling& multisampling) {
    EntryBuilder b(device, renderInterface->getCapabilities().shaderFormat);
    const std::unique_ptr<RenderShader> fullscreen = b.shader("fullscreen_vs", "VSMain");
    const bool raytracing = device->getCapabilities().raytracing;
    const MultisampledModules* msModules = multisampledModules(multisampling.sampleCount);
    // These three states point at the caller's multisampling, whatever its sample count, and do
    // not outlive this call.
    const GraphicsState multisampledColor{colorFormat(), false, false, &multisampling};
    const GraphicsState multisampledDepth{colorFormat(), true, false, &multisampling};
    const GraphicsState multisampledBlend{colorFormat(), false, true, &multisampling};

    {
        const FramebufferChangeDrawDescriptorSet set;
        b.describe(8, Pixel, {&set});
        b.createLayout(changeDrawColor);
        b.graphics(changeDrawColor, fullscreen.get(), "change_draw_colour_ps", multisampledColor);
        b.createLayout(changeDrawDepth);
        b.graphics(changeDrawDepth, fullscreen.get(), "change_draw_depth_ps", multisampledDepth);
    }
    {
        const TextureCopyDescriptorSet set;
        // Four bytes of push constants serve both conversion directions and their multisampled
        // forms, against 16 for the texture copies that use the same set class.
        b.describe(4, Pixel, {&set});
        b.createLayout(depthToColor);
        b.createLayout(colorToDepth);
        if (msModules != nullptr) {
            b.createLayout(depthToColorMS);
            b.createLayout(colorToDepthMS);
        }
        // Leaving out the multisampling pointer keeps these two pipelines single-sampled even when
        // sampleCount is 4; the pair below covers the multisampled targets.
        b.graphics(depthToColor, fullscreen.get(), "depth_to_colour_ps", {colorFormat()});
        b.graphics(colorToDepth, fullscreen.get(), "colour_to_depth_ps", {colorFormat(), true});
        if (msModules != nullptr) {
            // Made with the single-sample entries' layouts: the same description,
            // while users bind the entries' own.
            b.graphics(depthToColorMS, depthToColor.pipelineLayout.get(), fullscreen.get(), msModules->depthToColor,
                       multisampledColor);
            b.graphics(colorToDepthMS, colorToDepth.pipelineLayout.get(), fullscreen.get(), msModules->colorToDepth,
                       multisampledDepth);
        }
    }
    {
        const PostProcessDescriptorSet set(*this);
        b.describe(0, Pixel, {&set});
        b.createLayout(postProcess);
        b.graphics(postProcess, fullscreen.get(), "post_process_ps", multisampledBlend);
    }
    {
        const RasterCommonDescriptorSet common(*this, raytracing);
        const RasterTextureArrayDescriptorSet textures(0);
        const RasterFramebufferDescriptorSet framebuffer;
        // Gives sets 0 to 3: common, the texture array twice as sets 1 and 2, then the
        // framebuffer. One object can stand for both arrays because only its description is used.
        b.describe(0, Pixel, {&common, &textures, &textures, &framebuffer});
        b.createLayout(bufferVisualization);
        b.graphics(bufferVisualization, fullscreen.get(), "buffer_visualization_ps", multisampledBlend);
    }
    {
        const RasterIndexDescriptorSet indices;
        const RasterFramebufferDescriptorSet framebuffer;
        b.describe(24, Compute, {&indices, &framebuffer});
        b.createLayout(rspVertexTestZ);
        b.compute(rspVertexTestZ, "rsp_vertex_test_z_cs");
        // Unlike the entries guarded by msModules, this one has a single module for any sample
        // count, so it is built even when multisampling is off.
        b.createLayout(rspVertexTestZMS);
        b.compute(rspVertexTestZMS, "rsp_vertex_test_z_multisampled_cs");
    }
    if (msModules != nullptr) {
        const TextureCopyDescriptorSet set;
        // Described afresh because the builder now holds the compute description of the vertex
        // test.
        b.describe(16, Pixel, {&set});
        b.createLayout(textureCopyMS);
        // One sample: it reads a multisampled texture into a single-sample target.
        b.graphics(textureCopyMS, fullscreen.get(), msModules->textureCopy, {colorFormat()});
    }
}

LibraryPipeline* ShaderLibrary::entry(uint32_t number) {
    // Casting const away is valid because the object was reached through a non-const this; the
    // table itself is kept only in the const overload.
    return const_cast<LibraryPipeline*>(static_cast<const ShaderLibrary*>(this)->entry(number));
}

const LibraryPipeline* ShaderLibrary::entry(uint32_t number) const {
    // The position in this list is the entry's number, so it must follow the member order in the
    // header and agree with EntryCount. One pointer too many does not compile, but a missing one
    // compiles and leaves a null at the end.
    const LibraryPipeline* entries[EntryCount] = {
        &bicubicScaling,  &boxFilter,          &compose,        &bufferVisualization, &uploadCountReset,
        &changeDrawColor, &changeDrawDepth,    &rdramChangeCompare, &rdramChange,     &reinterpret,
        &readbackColor,   &readbackDepth,      &readbackDepthMS, &textureFilter,      &histogramAverage,
        &histogramClear,  &histogramSet,       &idle,           &luminanceHistogram,  &postProcess,
        &rspModify,       &rspProcess,         &rspSmoothNormal, &rspVertexTestZ,     &rspVertexTestZMS,
        &rspWorld,        &colorToDepth,       &depthToColor,   &colorToDepthMS,      &depthToColorMS,
        &textureDecode,   &textureCopy,        &textureCopyMS,  &videoInterfaceLinear, &videoInterfaceNearest,
        &videoInterfacePixelScaling,
    };
    // Entry 1 is entries[0], bicubicScaling, and entry 36 is entries[35],
    // videoInterfacePixelScaling. Zero fails the first test, so the unsigned subtraction cannot
    // wrap.
    return number >= 1 && number <= EntryCount ? entries[number - 1] : nullptr;
}

bool ShaderLibrary::carriesShaderFormat(RenderShaderFormat format) { return format == RenderShaderFormat::SPIRV; }

} // namespace Vidra
