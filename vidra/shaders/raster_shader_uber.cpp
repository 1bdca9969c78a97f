// The uber raster shader's layout, its background pipeline builders and the
// post-blend pipelines.
#include "shaders/raster_shader_uber.hpp"
#include "shaders/builtin_shaders.hpp"
#include "shaders/descriptor_sets.hpp"
#include "shaders/shader_library.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Vidra {

namespace {

// The build embeds every one of these; a missing one is a broken build.
const BuiltinShader& builtin(const char* name) {
    const BuiltinShader* shader = findBuiltinShader(name);
    // Callers get a reference and have no way to see a failure, so a missing module ends the
    // process here with its name printed.
    if (shader == nullptr) {
        fprintf(stderr, "Built-in shader %s is missing.\n", name);
        abort();
    }
    return *shader;
}

} // namespace

const BuiltinShader& RasterShaderUber::vertexModule() { return builtin("raster_uber_vs"); }
const BuiltinShader& RasterShaderUber::pixelModule(uint32_t sampleCount) {
    // A count of 1 takes the plain module, and 2 or more the multisample one.
    return builtin(sampleCount >= 2 ? "raster_uber_ms_ps" : "raster_uber_ps");
}
const BuiltinShader& RasterShaderUber::postBlendAddModule() { return builtin("post_blend_add_ps"); }
const BuiltinShader& RasterShaderUber::postBlendSubtractModule() { return builtin("post_blend_subtract_ps"); }
const BuiltinShader& RasterShaderUber::postBlendSubtractNegativeModule() {
    return builtin("post_blend_subtract_negative_ps");
}

// Deals the pipeline indices out in turn. Three threads give {0, 3, 6}, {1, 4, 7} and {2, 5}; a
// request for 20 is cut to 8 lists of one index each. Index 0 is always the first entry of list 0,
// and buildPipelines depends on that.
std::vector<std::vector<uint32_t>> RasterShaderUber::jobPlan(uint32_t threadCount) {
    // A thread count of 0 would leave no list to take the jobs.
    const uint32_t lists = std::clamp(threadCount, 1u, MaxBuilderThreads);
    std::vector<std::vector<uint32_t>> plan(lists);
    for (uint32_t i = 0; i < PipelineCount; ++i) plan[i % lists].push_back(i);
    return plan;
}

// Creates the layout first, then the shared shaders, then starts the builder threads, and makes
// the post-blend pipelines on the calling thread while the builders run. The eight main pipelines
// may still be unfinished on return, so waitForPipelines has to run before they are read.
RasterShaderUber::RasterShaderUber(RenderDevice* device, RenderShaderFormat shaderFormat,
                                   const RenderMultisampling& multisampling, const ShaderLibrary* library,
                                   uint32_t threadCount) {
    // For other formats the object stays empty: no layout, no threads, and getPipeline returns
    // null.
    if (shaderFormat != RenderShaderFormat::DXIL && shaderFormat != RenderShaderFormat::SPIRV) return;

    RenderPipelineLayoutBuilder builder;
    builder.begin(false, true);
    builder.addPushConstant(0, 0, 0, 12, RenderShaderStage::VERTEX | RenderShaderStage::PIXEL);
    {
        const RasterCommonDescriptorSet common(*library, device->getCapabilities().raytracing);
        const RasterTextureArrayDescriptorSet textures(0);
        const RasterFramebufferDescriptorSet framebuffer;
        builder.addDescriptorSet(common);
        // The same description is added twice because the texture arrays occupy sets 1 and 2. The
        // order of these calls fixes the set numbers that the modules expect.
        builder.addDescriptorSet(textures);
        builder.addDescriptorSet(textures);
        builder.addDescriptorSet(framebuffer);
    }
    builder.end();
    pipelineLayout = device->createPipelineLayout(builder.layoutDesc);

    if (shaderFormat != RenderShaderFormat::SPIRV) {
        // The DXIL uber shaders are built with the DXIL tool chain, which this
        // build does not carry: the layout exists, no pipeline does.
        fprintf(stderr, "Uber raster shaders for DXIL are not available in this build.\n");
        return;
    }
    const BuiltinShader& vertex = vertexModule();
    const BuiltinShader& pixel = pixelModule(multisampling.sampleCount);
    vertexShader = device->createShader(vertex.words, vertex.wordCount * 4, "VSMain", shaderFormat);
    pixelShader = device->createShader(pixel.words, pixel.wordCount * 4, "PSMain", shaderFormat);
    // Copied into each job, but the post-blend descriptions point straight into this vector, so it
    // has to live until the last of them is created.
    const std::vector<RenderSpecConstant> specConstants = RasterShader::textureArrayConstants(device);

    const std::vector<std::vector<uint32_t>> plan = jobPlan(threadCount);
    // The lists are filled completely before a thread starts. Builders read them without a lock,
    // so nothing may change them until the threads are joined.
    jobLists.resize(plan.size());
    for (size_t list = 0; list < plan.size(); ++list) {
        for (uint32_t i : plan[list]) {
            RasterShader::PipelineCreation job;
            job.device = device;
            job.pipelineLayout = pipelineLayout.get();
            job.vertexShader = vertexShader.get();
            job.pixelShader = pixelShader.get();
            job.blend = true;
            job.cullFront = false;
            job.noDepthClip = true;
            // The bits of i follow the weights in pipelineIndex, so job i ends up in slot i. For i
            // = 5 depth test and coverage add are on and depth write is off, and pipelineIndex
            // gives 1 + 0 + 4 = 5.
            job.depthTest = (i & 1u) != 0;
            job.depthWrite = (i & 2u) != 0;
            job.coverageAdd = (i & 4u) != 0;
            job.highPrecisionColor = library->highPrecisionColor;
            job.specConstants = specConstants;
            job.multisampling = multisampling;
            jobLists[list].push_back(job);
        }
    }
    for (uint32_t list = 0; list < jobLists.size(); ++list) {
        builderThreads.emplace_back(&RasterShaderUber::buildPipelines, this, list);
    }

    struct PostBlend {
        const BuiltinShader& module;
        RenderBlendOperation op;
        std::unique_ptr<RenderPipeline>* out;
    };
    const PostBlend postBlends[] = {
        {postBlendAddModule(), RenderBlendOperation::ADD, &postBlendNoiseAddPipeline},
        {postBlendSubtractModule(), RenderBlendOperation::REV_SUBTRACT, &postBlendNoiseSubtractPipeline},
        {postBlendSubtractNegativeModule(), RenderBlendOperation::REV_SUBTRACT,
         &postBlendNoiseSubtractNegativePipeline},
    };
    for (const PostBlend& p : postBlends) {
        // Needed just while its pipeline is being created, and released at the end of each pass.
        const std::unique_ptr<RenderShader> shader =
            device->createShader(p.module.words, p.module.wordCount * 4, "PSMain", shaderFormat);
        RenderGraphicsPipelineDesc d;
        d.pipelineLayout = pipelineLayout.get();
        // Shared with the running builder threads; it stays valid because waitForPipelines joins
        // them before releasing it.
        d.vertexShader = vertexShader.get();
        d.pixelShader = shader.get();
        d.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
        d.cullMode = RenderCullMode::NONE;
        d.depthEnabled = false;
        d.depthWriteEnabled = false;
        d.depthClipEnabled = false;
        d.depthFunction = RenderComparisonFunction::ALWAYS;
        // The target format follows the same library setting as the main pipelines, since both
        // kinds have to suit the same colour target.
        d.renderTargetCount = 1;
        d.renderTargetFormat[0] =
            library->highPrecisionColor ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
        d.depthTargetFormat = RenderFormat::D32_FLOAT;
        d.inputSlots = RasterShader::inputLayout.slots;
        d.inputSlotsCount = 3;
        d.inputElements = RasterShader::inputLayout.elements;
        d.inputElementsCount = 3;
        d.multisampling = multisampling;
        d.specConstants = specConstants.empty() ? nullptr : specConstants.data();
        d.specConstantsCount = static_cast<uint32_t>(specConstants.size());
        RenderBlendDesc& b = d.renderTargetBlend[0];
        b.blendEnabled = true;
        // Source and target colour both count in full, so the operation decides the result. Over a
        // target of 0.5, a source of 0.1 gives 0.6 with ADD and 0.4 with REV_SUBTRACT, which takes
        // the source from the target.
        b.srcBlend = RenderBlend::ONE;
        b.dstBlend = RenderBlend::ONE;
        b.blendOp = p.op;
        // Zero times the source plus one times the target leaves the stored alpha as it was.
        b.srcBlendAlpha = RenderBlend::ZERO;
        b.dstBlendAlpha = RenderBlend::ONE;
        b.blendOpAlpha = RenderBlendOperation::ADD;
        b.renderTargetWriteMask = RenderColorWriteEnable::ALL;
        *p.out = device->createGraphicsPipeline(d);
        // An object that exists but was not created is dropped, so null is the one sign of failure
        // that waitForPipelines counts and users test.
        if (*p.out != nullptr && !(*p.out)->created()) {
            p.out->reset();
        }
    }
}

void RasterShaderUber::buildPipelines(uint32_t listIndex) {
    // List 0 must not wait, because its own first job is the one that sets the flag; waiting there
    // would block every builder.
    if (listIndex != 0) {
        std::unique_lock lock(firstPipelineMutex);
        firstPipelineChanged.wait(lock, [this] { return firstPipelineAttempted; });
    }
    for (const RasterShader::PipelineCreation& job : jobLists[listIndex]) {
        // The slot is worked out from the job's switches, not from its place in the list, so jobs
        // can be dealt out differently without changing where a pipeline lands.
        const uint32_t index = pipelineIndex(job.depthTest, job.depthWrite, job.coverageAdd);
        if (index == 0) {
            {
                // Held throughout the creation, and the flag changes under the same lock, so a
                // waiting builder can't check the flag and then miss the wake-up. The flag is set
                // even when the result is null.
                std::lock_guard lock(firstPipelineMutex);
                pipelines[0] = RasterShader::createPipeline(job);
                firstPipelineAttempted = true;
            }
            firstPipelineChanged.notify_all();
        } else {
            // No lock is needed: each index occurs in one list, so no two threads write the same
            // slot.
            pipelines[index] = RasterShader::createPipeline(job);
        }
    }
}

void RasterShaderUber::waitForPipelines() {
    // Makes repeated calls cheap, including the one from the destructor.
    if (joined) return;
    // Read before the thread list is cleared. It is false when the constructor returned early,
    // which keeps null pipelines that were never attempted out of the report.
    const bool built = !builderThreads.empty();
    for (std::thread& t : builderThreads) {
        if (t.joinable()) t.join();
    }
    if (built) {
        uint32_t refused = 0;
        for (const std::unique_ptr<RenderPipeline>& pipeline : pipelines) {
            refused += pipeline == nullptr ? 1 : 0;
        }
        for (const RenderPipeline* pipeline : {postBlendNoiseAddPipeline.get(), postBlendNoiseSubtractPipeline.get(),
                                               postBlendNoiseSubtractNegativePipeline.get()}) {
            refused += pipeline == nullptr ? 1 : 0;
        }
        // Once per build, not per frame: the draws themselves skip quietly.
        if (refused > 0) {
            fprintf(stderr, "%u of the %u uber raster pipelines could not be created; the draws that need them are "
                            "skipped.\n",
                    refused, PipelineCount + 3);
        }
    }
    // The jobs hold raw pointers to these shaders, so they go together once no builder is left.
    // The layout stays, because raster shaders are built against it as well.
    builderThreads.clear();
    jobLists.clear();
    vertexShader.reset();
    pixelShader.reset();
    joined = true;
}

// The threads use this object's members, and destroying a std::thread that is still joinable
// terminates the program, so they are joined first.
RasterShaderUber::~RasterShaderUber() { waitForPipelines(); }

} // namespace Vidra
