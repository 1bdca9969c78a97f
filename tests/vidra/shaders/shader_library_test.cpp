// The shader library on the recording device: the whole pipeline table (kind,
// module, layout, state), the build orders, the blobs each shader format gets,
// the thread-group sizes the compute modules declare, and reconfiguration.
#include "shaders/builtin_shaders.hpp"
#include "shaders/descriptor_sets.hpp"
#include "shaders/shader_library.hpp"

#include "support/recording_render_device.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace Vidra {
namespace {

using namespace test_support;

// Sets up shader libraries on a recording device and compares what they create with a hand-written
// table holding one row per library entry. The main test walks that table for each colour
// precision and sample count, and looks up the entry, its module, its layout and its state. The
// other tests read the shared call log, which has to be cleared before the step being measured, to
// check creation order, blob sizes and what a second multisampling setup replaces. Common shaders
// are always set up before the multisampling ones.
enum class Kind { Compute, Graphics };
// How a graphics entry's colour target is chosen: the library's colour
// format, the compose target, or the swap chain's.
enum class Target { None, Library, Float32, SwapChain };

// One expected library entry. Compute rows are checked for thread-group size and graphics rows for
// target, depth, blend and sample count; the fields of the other kind are filler.
struct Row {
    // The argument for ShaderLibrary::entry, counted from 1 and not from 0.
    uint32_t number;
    // Used only in the trace message, to name the entry when a check fails.
    const char* member;
    Kind kind;
    // The module, or for entries 29, 30 and 33 the stem before "_<N>x_ps".
    const char* module;
    // Push constant size in bytes; 0 means the layout must have no push constant range at all.
    uint32_t pushSize;
    // The set descriptions of the layout, in set order.
    std::function<std::vector<std::vector<RenderDescriptorRange>>(const ShaderLibrary&, bool raytracing)> sets;
    std::array<uint32_t, 3> group;  // compute entries
    // Read for graphics rows only. There, anything other than Library or Float32 is checked as the
    // swap chain format, so a graphics row must not be left at None.
    Target target;
    // Drives four checks at once: a D32_FLOAT target, depth test on, depth write on and an ALWAYS
    // comparison.
    bool depth;
    bool blend;
    // True if the pipeline renders at the configured sample count, false if it stays at one
    // sample. Entry 33 is false although its module is chosen by sample count.
    bool nSamples;
};

// Turns descriptor set objects into plain range lists. The ranges are copied, so the result stays
// valid after the temporary set objects passed in are gone.
template <typename... Sets>
std::vector<std::vector<RenderDescriptorRange>> rangesOf(const Sets&... sets) {
    // The pack expands from left to right, so the outer index of the result is the set number.
    return {std::vector<RenderDescriptorRange>(sets.setDesc.descriptorRanges,
                                               sets.setDesc.descriptorRanges + sets.setDesc.descriptorRangesCount)...};
}

// Wraps the set objects in a lambda so that they are built when a row is checked, not when the
// table is. Some sets need the samplers of the library under test, which do not exist when the
// static table is initialised. The void casts silence warnings in rows that use neither parameter.
#define SETS(...) [](const ShaderLibrary& lib, bool rt) { (void)lib; (void)rt; return rangesOf(__VA_ARGS__); }
// For the idle entry, whose layout must have no descriptor sets.
#define NO_SETS [](const ShaderLibrary&, bool) { return std::vector<std::vector<RenderDescriptorRange>>{}; }

// Thread-group sizes as the modules declare them. NoGroup fills the graphics rows, where no group
// size is compared.
constexpr std::array<uint32_t, 3> G8{8, 8, 1}, G1{1, 1, 1}, G64{64, 1, 1}, NoGroup{0, 0, 0};

// The pipeline table, row for row.
const std::vector<Row>& table() {
    // Built once, on the first call, and shared by all library configurations, so a row must not
    // hold anything taken from one particular library.
    static const std::vector<Row> rows = {
        {1, "bicubicScaling", Kind::Compute, "bicubic_cs", 16, SETS(TextureFilterDescriptorSet(lib)), G8, Target::None, false, false, false},
        {2, "boxFilter", Kind::Compute, "box_filter_cs", 24, SETS(TextureDecodeDescriptorSet()), G8, Target::None, false, false, false},
        {3, "compose", Kind::Graphics, "compose_ps", 0, SETS(ComposeDescriptorSet(lib)), NoGroup, Target::Float32, false, true, false},
        {4, "bufferVisualization", Kind::Graphics, "buffer_visualization_ps", 0,
         SETS(RasterCommonDescriptorSet(lib, rt), RasterTextureArrayDescriptorSet(0), RasterTextureArrayDescriptorSet(0),
              RasterFramebufferDescriptorSet()),
         NoGroup, Target::Library, false, true, true},
        {5, "uploadCountReset", Kind::Compute, "upload_count_reset_cs", 0, SETS(FramebufferUploadCountDescriptorSet()), G1, Target::None, false, false, false},
        {6, "changeDrawColor", Kind::Graphics, "change_draw_colour_ps", 8, SETS(FramebufferChangeDrawDescriptorSet()), NoGroup, Target::Library, false, false, true},
        {7, "changeDrawDepth", Kind::Graphics, "change_draw_depth_ps", 8, SETS(FramebufferChangeDrawDescriptorSet()), NoGroup, Target::Library, true, false, true},
        {8, "rdramChangeCompare", Kind::Compute, "rdram_change_with_comparison_cs", 36,
         SETS(FramebufferUploadDescriptorSet(), FramebufferChangeWriteDescriptorSet()), G8, Target::None, false, false, false},
        {9, "rdramChange", Kind::Compute, "rdram_change_cs", 36,
         SETS(FramebufferUploadDescriptorSet(), FramebufferChangeWriteDescriptorSet()), G8, Target::None, false, false, false},
        {10, "reinterpret", Kind::Compute, "reinterpret_cs", 60, SETS(FramebufferReinterpretDescriptorSet()), G8, Target::None, false, false, false},
        {11, "readbackColor", Kind::Compute, "readback_colour_cs", 36,
         SETS(FramebufferReadbackOutputDescriptorSet(), FramebufferReadbackInputDescriptorSet()), G8, Target::None, false, false, false},
        {12, "readbackDepth", Kind::Compute, "readback_depth_cs", 36,
         SETS(FramebufferReadbackOutputDescriptorSet(), FramebufferReadbackInputDescriptorSet()), G8, Target::None, false, false, false},
        {13, "readbackDepthMS", Kind::Compute, "readback_depth_multisampled_cs", 36,
         SETS(FramebufferReadbackOutputDescriptorSet(), FramebufferReadbackInputDescriptorSet()), G8, Target::None, false, false, false},
        {14, "textureFilter", Kind::Compute, "texture_filter_cs", 16, SETS(TextureFilterDescriptorSet(lib)), G8, Target::None, false, false, false},
        {15, "histogramAverage", Kind::Compute, "histogram_average_cs", 20, SETS(HistogramAverageDescriptorSet()), G8, Target::None, false, false, false},
        {16, "histogramClear", Kind::Compute, "histogram_clear_cs", 0, SETS(HistogramClearDescriptorSet()), G8, Target::None, false, false, false},
        {17, "histogramSet", Kind::Compute, "histogram_set_cs", 4, SETS(HistogramSetDescriptorSet()), G1, Target::None, false, false, false},
        {18, "idle", Kind::Compute, "idle_cs", 0, NO_SETS, G1, Target::None, false, false, false},
        {19, "luminanceHistogram", Kind::Compute, "luminance_histogram_cs", 16, SETS(LuminanceHistogramDescriptorSet()), G8, Target::None, false, false, false},
        {20, "postProcess", Kind::Graphics, "post_process_ps", 0, SETS(PostProcessDescriptorSet(lib)), NoGroup, Target::Library, false, true, true},
        {21, "rspModify", Kind::Compute, "rsp_modify_cs", 4, SETS(RSPModifyDescriptorSet()), G64, Target::None, false, false, false},
        {22, "rspProcess", Kind::Compute, "rsp_process_cs", 16, SETS(RSPProcessDescriptorSet()), G64, Target::None, false, false, false},
        {23, "rspSmoothNormal", Kind::Compute, "rsp_smooth_normal_cs", 8, SETS(RSPSmoothNormalDescriptorSet()), G64, Target::None, false, false, false},
        {24, "rspVertexTestZ", Kind::Compute, "rsp_vertex_test_z_cs", 24,
         SETS(RasterIndexDescriptorSet(), RasterFramebufferDescriptorSet()), G1, Target::None, false, false, false},
        {25, "rspVertexTestZMS", Kind::Compute, "rsp_vertex_test_z_multisampled_cs", 24,
         SETS(RasterIndexDescriptorSet(), RasterFramebufferDescriptorSet()), G1, Target::None, false, false, false},
        {26, "rspWorld", Kind::Compute, "rsp_world_cs", 16, SETS(RSPWorldDescriptorSet()), G64, Target::None, false, false, false},
        {27, "colorToDepth", Kind::Graphics, "colour_to_depth_ps", 4, SETS(TextureCopyDescriptorSet()), NoGroup, Target::Library, true, false, false},
        {28, "depthToColor", Kind::Graphics, "depth_to_colour_ps", 4, SETS(TextureCopyDescriptorSet()), NoGroup, Target::Library, false, false, false},
        {29, "colorToDepthMS", Kind::Graphics, "colour_to_depth_multisampled", 4, SETS(TextureCopyDescriptorSet()), NoGroup, Target::Library, true, false, true},
        {30, "depthToColorMS", Kind::Graphics, "depth_to_colour_multisampled", 4, SETS(TextureCopyDescriptorSet()), NoGroup, Target::Library, false, false, true},
        {31, "textureDecode", Kind::Compute, "texture_decode_cs", 32, SETS(TextureDecodeDescriptorSet()), G8, Target::None, false, false, false},
        {32, "textureCopy", Kind::Graphics, "texture_copy_ps", 16, SETS(TextureCopyDescriptorSet()), NoGroup, Target::Library, false, false, false},
        {33, "textureCopyMS", Kind::Graphics, "texture_copy_multisampled", 16, SETS(TextureCopyDescriptorSet()), NoGroup, Target::Library, false, false, false},
        {34, "videoInterfaceLinear", Kind::Graphics, "video_interface_ps", 20,
         SETS(VIDescriptorSet(lib.linearSamplers.borderBorder.get())), NoGroup, Target::SwapChain, false, false, false},
        {35, "videoInterfaceNearest", Kind::Graphics, "video_interface_ps", 20,
         SETS(VIDescriptorSet(lib.nearestSamplers.borderBorder.get())), NoGroup, Target::SwapChain, false, false, false},
        {36, "videoInterfacePixelScaling", Kind::Graphics, "video_interface_pixel_scaling_ps", 20,
         SETS(VIDescriptorSet(lib.linearSamplers.borderBorder.get())), NoGroup, Target::SwapChain, false, false, false},
    };
    return rows;
}

// Entries that stay empty when the library is set up for one sample, and whose module name carries
// the sample count.
bool multisampledOnly(uint32_t number) { return number == 29 || number == 30 || number == 33; }

// Entry 33 at 4 samples gives "texture_copy_multisampled_4x_ps"; entry 1 gives "bicubic_cs" at any
// count.
std::string moduleFor(const Row& row, uint32_t sampleCount) {
    if (!multisampledOnly(row.number)) return row.module;
    return std::string(row.module) + "_" + std::to_string(sampleCount) + "x_ps";
}

// Returns 0 for a name with no built-in module. The table test asserts against 0, so a misspelt
// name in a row fails there.
uint32_t moduleBytes(const std::string& module) {
    const BuiltinShader* shader = findBuiltinShader(module);
    return shader == nullptr ? 0u : uint32_t(shader->wordCount * 4);
}

// The LocalSize execution mode (OpExecutionMode 16, mode 17) of a compute module.
std::array<uint32_t, 3> localSize(const std::string& module) {
    const BuiltinShader* shader = findBuiltinShader(module);
    if (shader == nullptr) return {0, 0, 0};
    const std::span<const uint32_t> code = shader->code();
    // The instructions of a SPIR-V module begin after its five-word header.
    for (size_t i = 5; i < code.size();) {
        // An instruction's first word holds its length in words in the upper half and its opcode
        // in the lower. 0x00060010 is thus six words long with opcode 16.
        const uint32_t count = code[i] >> 16;
        // A length of zero would never advance the loop.
        if (count == 0) break;
        // The six words are the opcode word, the entry point, the mode and the sizes in x, y and
        // z, so the sizes start at offset 3.
        if ((code[i] & 0xFFFF) == 16 && count >= 6 && code[i + 2] == 17) return {code[i + 3], code[i + 4], code[i + 5]};
        i += count;
    }
    // No compute row expects zeros, so a module without the mode fails the comparison.
    return {0, 0, 0};
}

// Order matters: range i is compared with range i, so the same bindings in another order count as
// different.
bool sameRanges(const std::vector<RenderDescriptorRange>& a, const std::vector<RenderDescriptorRange>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // An immutable sampler is compared only as present or absent, not by which sampler it is.
        if (a[i].type != b[i].type || a[i].count != b[i].count || a[i].binding != b[i].binding ||
            (a[i].immutableSampler == nullptr) != (b[i].immutableSampler == nullptr)) {
            return false;
        }
    }
    return true;
}

// Gives each test a fresh log, with a device and an interface that both write to it. The library
// is left to the test, since its constructor arguments vary.
class ShaderLibraryTest : public testing::Test {
protected:
    ShaderLibraryTest() : device(log), renderInterface(log) {}

    // Called by the tests themselves with their own library; it is not the SetUp hook of gtest,
    // which differs in case.
    void setUp(ShaderLibrary& lib, uint32_t sampleCount) {
        lib.setupCommonShaders(&renderInterface, &device);
        RenderMultisampling ms;
        // Only the count is set here. The test that checks sample locations builds its record with
        // the two-argument constructor instead.
        ms.sampleCount = sampleCount;
        lib.setupMultisamplingShaders(&renderInterface, &device, ms);
    }

    // The createShader records since the last clear, as "bytes format" (the
    // log shows the entry name's address; the Vulkan tests check the names).
    std::vector<std::string> shaderCalls() const {
        std::vector<std::string> out;
        for (const RenderCall& call : log.named("createShader")) {
            // The arguments read "bytes address format". Keeping the text before the first space
            // and from the last space on turns "1200 0x5f10 1" into "1200 1"; the second part
            // brings its own space.
            const size_t first = call.args.find(' ');
            const size_t last = call.args.rfind(' ');
            out.push_back(call.args.substr(0, first) + call.args.substr(last));
        }
        return out;
    }

    // Builds the expected text in the shape shaderCalls returns, so that the two can be compared
    // directly.
    static std::string shaderCall(const std::string& module, RenderShaderFormat format) {
        // For formats other than SPIR-V the library still creates each shader, but with an empty
        // blob, so the expected size is 0.
        const uint32_t bytes = format == RenderShaderFormat::SPIRV ? moduleBytes(module) : 0u;
        return std::to_string(bytes) + " " + std::to_string(uint32_t(format));
    }

    // Has to come before the device and the interface: members are constructed in declaration
    // order, and both take the log in their constructors.
    RenderCallLog log;
    RecordingRenderDevice device;
    RecordingRenderInterface renderInterface;
};

TEST_F(ShaderLibraryTest, EveryEntryHasTheKindModuleLayoutAndStateOfTheTable) {
    for (const bool highPrecision : {false, true}) {
        for (const uint32_t samples : {1u, 4u}) {
            SCOPED_TRACE(testing::Message() << "highPrecisionColor " << highPrecision << ", N " << samples);
            // A new library for each combination, so no pipeline from the previous sample count
            // can satisfy a check.
            ShaderLibrary lib(highPrecision, false);
            setUp(lib, samples);
            const RenderFormat libraryFormat =
                highPrecision ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
            // Together with the lookup of each row by number, this catches an entry added to the
            // library without a row here.
            ASSERT_EQ(table().size(), ShaderLibrary::EntryCount);
            for (const Row& row : table()) {
                SCOPED_TRACE(testing::Message() << "entry " << row.number << " " << row.member);
                const LibraryPipeline* e = lib.entry(row.number);
                ASSERT_NE(e, nullptr);
                // With one sample, entries 29, 30 and 33 can still be looked up but own neither
                // pipeline nor layout. They have to be skipped before the casts below, which would
                // give null.
                if (samples == 1 && multisampledOnly(row.number)) {
                    EXPECT_EQ(e->pipeline, nullptr);
                    EXPECT_EQ(e->pipelineLayout, nullptr);
                    continue;
                }
                // Checked first so that a wrong module name is reported as such, and not as a
                // mismatch in group size.
                ASSERT_NE(moduleBytes(moduleFor(row, samples)), 0u) << moduleFor(row, samples);
                auto* pipeline = dynamic_cast<const RecordingPipeline*>(e->pipeline.get());
                auto* layout = dynamic_cast<const RecordingPipelineLayout*>(e->pipelineLayout.get());
                ASSERT_NE(pipeline, nullptr);
                ASSERT_NE(layout, nullptr);

                EXPECT_FALSE(layout->isLocal);
                EXPECT_FALSE(layout->allowInputLayout);
                // Graphics entries expose their push constants to the pixel stage only, unlike the
                // uber shader's layout, which names the vertex stage too.
                const RenderShaderStageFlags stage =
                    row.kind == Kind::Compute ? RenderShaderStage::COMPUTE : RenderShaderStage::PIXEL;
                if (row.pushSize == 0) {
                    EXPECT_TRUE(layout->pushConstantRanges.empty());
                } else {
                    ASSERT_EQ(layout->pushConstantRanges.size(), 1u);
                    const RenderPushConstantRange& range = layout->pushConstantRanges[0];
                    EXPECT_EQ(range.binding, 0u);
                    EXPECT_EQ(range.set, 0u);
                    EXPECT_EQ(range.offset, 0u);
                    EXPECT_EQ(range.size, row.pushSize);
                    EXPECT_EQ(range.stageFlags, stage);
                }
                // Built with ray tracing off; the wider layout of entry 4 has a test of its own.
                const auto expectedSets = row.sets(lib, false);
                ASSERT_EQ(layout->setRanges.size(), expectedSets.size());
                // The counts were asserted equal just above, so both lists can be indexed by s.
                for (size_t s = 0; s < expectedSets.size(); ++s) {
                    EXPECT_TRUE(sameRanges(layout->setRanges[s], expectedSets[s])) << "set " << s;
                }

                if (row.kind == Kind::Compute) {
                    EXPECT_EQ(pipeline->type, RenderPipelineType::COMPUTE);
                    EXPECT_EQ(pipeline->layout, e->pipelineLayout.get());
                    // Read from the module's own code, so changing the group size in a shader
                    // means changing its row as well.
                    EXPECT_EQ(localSize(row.module), row.group) << row.module;
                    continue;
                }
                EXPECT_EQ(pipeline->type, RenderPipelineType::GRAPHICS);
                // Entries 29 and 30 are made with the layouts of 27 and 28.
                const LibraryPipeline* layoutOwner =
                    row.number == 29 ? &lib.colorToDepth : row.number == 30 ? &lib.depthToColor : e;
                EXPECT_EQ(pipeline->layout, layoutOwner->pipelineLayout.get());
                const RenderGraphicsPipelineDesc& d = pipeline->graphicsDesc;
                // The vertex shader and the pixel shader.
                EXPECT_EQ(pipeline->shaders.size(), 2u);
                EXPECT_EQ(d.geometryShader, nullptr);
                EXPECT_EQ(d.primitiveTopology, RenderPrimitiveTopology::TRIANGLE_LIST);
                EXPECT_EQ(d.cullMode, RenderCullMode::NONE);
                EXPECT_EQ(d.renderTargetCount, 1u);
                const RenderFormat target = row.target == Target::Library    ? libraryFormat
                                            : row.target == Target::Float32  ? RenderFormat::R32G32B32A32_FLOAT
                                                                             : RenderFormat::B8G8R8A8_UNORM;
                EXPECT_EQ(d.renderTargetFormat[0], target);
                // No vertex buffers: the vertex shader gets no input elements, which is also why
                // the layout disallows an input layout.
                EXPECT_EQ(d.inputSlotsCount, 0u);
                EXPECT_EQ(d.inputElementsCount, 0u);
                EXPECT_EQ(d.specConstantsCount, 0u);
                EXPECT_FALSE(d.depthClipEnabled);
                EXPECT_FALSE(d.logicOpEnabled);
                EXPECT_FALSE(d.alphaToCoverageEnabled);
                EXPECT_EQ(d.depthTargetFormat, row.depth ? RenderFormat::D32_FLOAT : RenderFormat::UNKNOWN);
                EXPECT_EQ(d.depthEnabled, row.depth);
                EXPECT_EQ(d.depthWriteEnabled, row.depth);
                // With ALWAYS, the passes that write depth replace the old value at each covered
                // pixel whatever it was.
                EXPECT_EQ(d.depthFunction, row.depth ? RenderComparisonFunction::ALWAYS : RenderComparisonFunction::NEVER);
                const RenderBlendDesc& b = d.renderTargetBlend[0];
                EXPECT_EQ(b.blendEnabled, row.blend);
                // With blending on, colour is src * a + dst * (1 - a): 1.0 at alpha 0.25 over 0.4
                // gives 0.25 + 0.3 = 0.55. With blending off, the factors must be ONE and ZERO,
                // which pass the source through.
                EXPECT_EQ(b.srcBlend, row.blend ? RenderBlend::SRC_ALPHA : RenderBlend::ONE);
                EXPECT_EQ(b.dstBlend, row.blend ? RenderBlend::INV_SRC_ALPHA : RenderBlend::ZERO);
                EXPECT_EQ(b.blendOp, RenderBlendOperation::ADD);
                // Alpha takes the source unscaled in both cases. When blending, 0.25 over 0.5
                // gives 0.25 + 0.5 * 0.75 = 0.625.
                EXPECT_EQ(b.srcBlendAlpha, RenderBlend::ONE);
                EXPECT_EQ(b.dstBlendAlpha, row.blend ? RenderBlend::INV_SRC_ALPHA : RenderBlend::ZERO);
                EXPECT_EQ(b.blendOpAlpha, RenderBlendOperation::ADD);
                EXPECT_EQ(b.renderTargetWriteMask, RenderColorWriteEnable::ALL);
                // At N = 4, entry 29 expects 4 samples, while entries 27 and 33 expect 1.
                EXPECT_EQ(d.multisampling.sampleCount, row.nSamples ? samples : 1u);
            }
        }
    }
}

TEST_F(ShaderLibraryTest, BuildOrdersAndBlobsFollowTheShaderFormat) {
    // The lists are compared whole, so order and repeats count. video_interface_ps stands twice
    // because the linear and the nearest entry each create their own shader. These 25 names and
    // the 11 below make up the 36 entries of the table.
    const std::vector<std::string> commonOrder = {
        "bicubic_cs", "box_filter_cs", "compose_ps", "idle_cs", "upload_count_reset_cs",
        "rdram_change_with_comparison_cs", "rdram_change_cs", "reinterpret_cs", "readback_colour_cs",
        "readback_depth_cs", "readback_depth_multisampled_cs", "texture_filter_cs", "histogram_average_cs",
        "histogram_clear_cs", "histogram_set_cs", "luminance_histogram_cs", "rsp_modify_cs", "rsp_process_cs",
        "rsp_smooth_normal_cs", "rsp_world_cs", "texture_copy_ps", "texture_decode_cs", "video_interface_ps",
        "video_interface_ps", "video_interface_pixel_scaling_ps"};
    // Built for 2 samples, hence the 2x in three of the names. Those three are the ones left out
    // when the count is 1.
    const std::vector<std::string> multisamplingOrder = {
        "change_draw_colour_ps", "change_draw_depth_ps", "depth_to_colour_ps", "colour_to_depth_ps",
        "depth_to_colour_multisampled_2x_ps", "colour_to_depth_multisampled_2x_ps", "post_process_ps",
        "buffer_visualization_ps", "rsp_vertex_test_z_cs", "rsp_vertex_test_z_multisampled_cs",
        "texture_copy_multisampled_2x_ps"};
    for (const RenderShaderFormat format : {RenderShaderFormat::SPIRV, RenderShaderFormat::DXIL,
                                            RenderShaderFormat::UNKNOWN}) {
        SCOPED_TRACE(uint32_t(format));
        // Has to be set before the setup call, which picks the blobs by this format.
        renderInterface.capabilities.shaderFormat = format;
        ShaderLibrary lib(false, false);
        // The log is shared by all three formats, so the previous round's calls have to go first.
        log.clear();
        lib.setupCommonShaders(&renderInterface, &device);
        // The shared vertex shader is created once, ahead of the pipelines. Outside SPIR-V all
        // sizes are 0, so there the comparison comes down to the number of calls and their format.
        std::vector<std::string> expected = {shaderCall("fullscreen_vs", format)};
        for (const std::string& m : commonOrder) expected.push_back(shaderCall(m, format));
        EXPECT_EQ(shaderCalls(), expected);
        // Nearest samplers first, then linear, each in index order.
        const std::vector<RenderCall> samplers = log.named("createSampler");
        // Ten samplers for each of the two filters: indices 0 to 9, then 10 to 19. The checks take
        // the first and last of each group.
        ASSERT_EQ(samplers.size(), 20u);
        EXPECT_EQ(samplers[0].args, "1 1 1 1");
        EXPECT_EQ(samplers[9].args, "1 1 4 4");
        EXPECT_EQ(samplers[10].args, "2 2 1 1");
        EXPECT_EQ(samplers[19].args, "2 2 4 4");

        // From here on the log holds the multisampling setup alone.
        log.clear();
        RenderMultisampling two;
        two.sampleCount = 2;
        lib.setupMultisamplingShaders(&renderInterface, &device, two);
        // The second setup creates the vertex shader again instead of keeping the one from the
        // common setup.
        expected = {shaderCall("fullscreen_vs", format)};
        for (const std::string& m : multisamplingOrder) expected.push_back(shaderCall(m, format));
        EXPECT_EQ(shaderCalls(), expected);
    }
}

TEST_F(ShaderLibraryTest, ReconfiguringKeepsTheMultisampledEntriesForOtherCountsAndReplacesThemFor8) {
    ShaderLibrary lib(false, false);
    setUp(lib, 4);
    // Plain pointers to pipelines the library owns. They serve only for comparing identity and
    // must not be dereferenced once the entries are replaced.
    const RenderPipeline* kept[3] = {lib.colorToDepthMS.pipeline.get(), lib.depthToColorMS.pipeline.get(),
                                     lib.textureCopyMS.pipeline.get()};
    // None of these counts makes the library rebuild the three entries, so they stay as built for
    // 4 samples.
    for (const uint32_t other : {1u, 3u, 16u}) {
        log.clear();
        RenderMultisampling ms;
        ms.sampleCount = other;
        lib.setupMultisamplingShaders(&renderInterface, &device, ms);
        EXPECT_EQ(lib.colorToDepthMS.pipeline.get(), kept[0]) << other;
        EXPECT_EQ(lib.depthToColorMS.pipeline.get(), kept[1]) << other;
        EXPECT_EQ(lib.textureCopyMS.pipeline.get(), kept[2]) << other;
        const auto* changeDraw = dynamic_cast<const RecordingPipeline*>(lib.changeDrawColor.pipeline.get());
        // The remaining entries do follow the new count, so after this setup the library holds
        // pipelines for two different counts.
        EXPECT_EQ(changeDraw->graphicsDesc.multisampling.sampleCount, other);
        // One vertex shader and eight pixel or compute shaders: the eleven of a full setup less
        // the three kept entries.
        EXPECT_EQ(log.count("createShader"), 9u) << other;
    }
    log.clear();
    RenderMultisampling eight;
    eight.sampleCount = 8;
    lib.setupMultisamplingShaders(&renderInterface, &device, eight);
    const std::vector<std::string> calls = shaderCalls();
    for (const char* module : {"depth_to_colour_multisampled_8x_ps", "colour_to_depth_multisampled_8x_ps",
                               "texture_copy_multisampled_8x_ps"}) {
        // Searched for anywhere in the list, since the build order has its own test. A module is
        // recognised by its byte size.
        EXPECT_NE(std::find(calls.begin(), calls.end(), shaderCall(module, RenderShaderFormat::SPIRV)),
                  calls.end())
            << module;
    }
    const auto* colorToDepth = dynamic_cast<const RecordingPipeline*>(lib.colorToDepthMS.pipeline.get());
    const auto* textureCopy = dynamic_cast<const RecordingPipeline*>(lib.textureCopyMS.pipeline.get());
    ASSERT_NE(colorToDepth, nullptr);
    EXPECT_EQ(colorToDepth->graphicsDesc.multisampling.sampleCount, 8u);
    // The copy reads a multisampled source but writes to a target with one sample, so 8 must not
    // show up here.
    EXPECT_EQ(textureCopy->graphicsDesc.multisampling.sampleCount, 1u);
}

TEST_F(ShaderLibraryTest, MultisampledEntriesTakeTheWholeRecordAndRayTracingWidensEntry4) {
    // This constructor fills in the sample locations along with the count, so the test can tell a
    // copy of the whole record from a copy of the count alone.
    RenderMultisampling ms(4, true);
    ASSERT_TRUE(ms.sampleLocationsEnabled);
    for (const bool raytracing : {false, true}) {
        // Set before the library is set up, because the layout of entry 4 is fixed at that moment.
        device.capabilities.raytracing = raytracing;
        ShaderLibrary lib(false, false);
        lib.setupCommonShaders(&renderInterface, &device);
        lib.setupMultisamplingShaders(&renderInterface, &device, ms);
        const auto* layout = dynamic_cast<const RecordingPipelineLayout*>(lib.bufferVisualization.pipelineLayout.get());
        ASSERT_NE(layout, nullptr);
        // Ray tracing adds one range to set 0; without it the size equals that of set 0 in the
        // uber shader's layout.
        EXPECT_EQ(layout->setRanges[0].size(), raytracing ? 67u : 66u);
        for (const LibraryPipeline* e : {&lib.bufferVisualization, &lib.changeDrawColor, &lib.changeDrawDepth,
                                         &lib.postProcess, &lib.colorToDepthMS, &lib.depthToColorMS}) {
            const auto& d = dynamic_cast<const RecordingPipeline*>(e->pipeline.get())->graphicsDesc;
            EXPECT_EQ(d.multisampling.sampleCount, 4u);
            EXPECT_TRUE(d.multisampling.sampleLocationsEnabled);
            // Entry 1 is {7, 3} for four samples, so a record whose locations were left at zero
            // would be noticed.
            EXPECT_EQ(d.multisampling.sampleLocations[1].x, ms.sampleLocations[1].x);
            EXPECT_EQ(d.multisampling.sampleLocations[1].y, ms.sampleLocations[1].y);
        }
        // These render to a single sample even when the library is set up for four, so they must
        // not pick up the locations either.
        for (const LibraryPipeline* e : {&lib.textureCopy, &lib.textureCopyMS, &lib.colorToDepth}) {
            const auto& d = dynamic_cast<const RecordingPipeline*>(e->pipeline.get())->graphicsDesc;
            EXPECT_EQ(d.multisampling.sampleCount, 1u);
            EXPECT_FALSE(d.multisampling.sampleLocationsEnabled);
        }
    }
}

TEST_F(ShaderLibraryTest, HardwareResolveChangesNoPipeline) {
    // Indexed by the hardwareResolve flag: 0 for off, 1 for on.
    std::vector<std::string> calls[2];
    for (const bool hardwareResolve : {false, true}) {
        log.clear();
        ShaderLibrary lib(false, hardwareResolve);
        setUp(lib, 4);
        for (const RenderCall& call : log.calls()) {
            // Object addresses differ between runs; operations and sizes must not.
            if (call.op == "createShader" || call.op == "createSampler") calls[hardwareResolve].push_back(call.args);
            calls[hardwareResolve].push_back(call.op);
        }
    }
    // Compares the full sequence, so an extra, missing or reordered call fails as well as a
    // changed size.
    EXPECT_EQ(calls[0], calls[1]);
    // Valid numbers run from 1 to 36; those just outside give null. The lookup needs no setup, so
    // a bare library will do.
    EXPECT_EQ(ShaderLibrary(false, false).entry(0), nullptr);
    EXPECT_EQ(ShaderLibrary(false, false).entry(37), nullptr);
}

} // namespace
} // namespace Vidra
