// Shader descriptions as text and keys, the pipeline switches a description
// decides, the shared raster pipeline state, and building on the SPIR-V road.
#include "shaders/raster_shader.hpp"
#include "shaders/shader_cache.hpp"
#include "shaders/spirv_specializer.hpp"

#include "support/recording_render_device.hpp"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace Vidra {
namespace {

using namespace test_support;

// The text puts omL and omH before ccL and ccH, while the record is initialised with the cc words
// first, so the generator cannot simply walk the fields in order.
TEST(ShaderDescriptionText, StatementsInTheirOrderWithUnsignedNumbers) {
    EXPECT_EQ(ShaderDescription{}.toHLSL(),
              "RenderParams rp;rp.omL = 0U;rp.omH = 0U;rp.ccL = 0U;rp.ccH = 0U;rp.flags = 0;");
    // Five different values show any swap. The two large ones would print as -1 and -2147483648 if
    // they passed through a signed type. The flags carry no U suffix, unlike the other four.
    const ShaderDescription d{1, 2, 3, 4294967295u, 2147483648u};
    EXPECT_EQ(d.toHLSL(),
              "RenderParams rp;rp.omL = 3U;rp.omH = 4294967295U;rp.ccL = 1U;rp.ccH = 2U;rp.flags = 2147483648;");
}

// The key depends on the exact memory layout of the record, so adding, moving or padding a field
// changes the hashes.
TEST(ShaderDescriptionKey, HashIsXxh3OfTheTwentyRawBytes) {
    const ShaderDescription d{0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u, 0x55555555u};
    // The record's words at their offsets 0, 4, 8, 12, 16, written raw.
    uint8_t raw[20];
    // The four bytes within a word are equal, so the machine's byte order does not affect the raw
    // bytes, while the order of the words does.
    const uint32_t words[5] = {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u, 0x55555555u};
    std::memcpy(raw, words, sizeof(raw));
    EXPECT_EQ(d.hash(), XXH3_64bits(raw, sizeof(raw)));
    ShaderDescription other = d;
    // Flipping the highest bit of the last word shows that the hash reaches the end of the record.
    other.flags ^= 1u << 31;
    EXPECT_NE(other.hash(), d.hash());
    EXPECT_EQ(ShaderDescription(d).hash(), d.hash());
}

// Vertex and pixel text must agree on COLOR1: flat shading passes it between the stages, and
// smooth shading has to leave it out of both.
TEST(RasterShaderText, SmoothShadingDecidesTheFlatColourInterface) {
    ShaderDescription flat{};
    ShaderDescription smooth{};
    smooth.flags = RenderFlags::smoothShading;
    const auto [flatVs, flatPs] = RasterShader::generateHLSL(flat);
    const auto [smoothVs, smoothPs] = RasterShader::generateHLSL(smooth);

    const std::string prelude =
        "uint select_uint(bool cond, uint val1, uint val2) {\n    return select(cond, val1, val2);\n}\nint "
        "select_int(bool cond, int val1, int val2) {\n    return select(cond, val1, val2);\n}\n typedef uint "
        "RenderFlags;\n    struct RenderParams {\n        uint ccL;\n        uint ccH;\n        uint omL;\n        "
        "uint omH;\n        RenderFlags flags;\n    };\n\n";
    // Guards the literal typed in this test, so that a slip here is not taken for an error in the
    // generator.
    ASSERT_EQ(prelude.size(), 338u);
    for (const std::string* text : {&flatVs, &flatPs, &smoothVs, &smoothPs}) {
        // With a start position of 0, rfind can match only at the beginning, which makes this a
        // prefix test.
        EXPECT_EQ(text->rfind(prelude, 0), 0u);
    }
    // The doubled semicolon is expected: the description's text ends with one and the surrounding
    // function adds its own.
    EXPECT_NE(flatVs.find("RenderParams getRenderParams() {RenderParams rp;rp.omL = 0U;rp.omH = 0U;rp.ccL = "
                          "0U;rp.ccH = 0U;rp.flags = 0;; return rp; }"),
              std::string::npos);
    EXPECT_NE(flatVs.find(", out float4 oFlatColor : COLOR1) {   RasterVS("), std::string::npos);
    // The flat colour turns into a local variable, so the RasterVS call can still name it although
    // nothing is passed on.
    EXPECT_NE(smoothVs.find("out float4 oSmoothColor : COLOR0) { float4 oFlatColor;   RasterVS("), std::string::npos);
    EXPECT_EQ(smoothVs.find("COLOR1"), std::string::npos);

    EXPECT_NE(flatPs.find("in float4 vertexSmoothColor : COLOR0, nointerpolation in float4 vertexFlatColor : "
                          "COLOR1, out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {   "
                          "float4 resultColor;"),
              std::string::npos);
    // With no flat input, the pixel shader fills vertexFlatColor from the smooth colour, and the
    // rest of its body can stay the same.
    EXPECT_NE(smoothPs.find("in float4 vertexSmoothColor : COLOR0, out float4 pixelColor : SV_TARGET0, out float4 "
                            "pixelAlpha : SV_TARGET1) {float4 vertexFlatColor = vertexSmoothColor;   float4 "
                            "resultColor;"),
              std::string::npos);
    EXPECT_EQ(smoothPs.find("COLOR1"), std::string::npos);
    const std::string psTail =
        "   float4 resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), vertexPosition, vertexUV, "
        "vertexSmoothColor, vertexFlatColor, false, resultColor, resultAlpha)) discard;   pixelColor = resultColor;   "
        "pixelAlpha = resultAlpha;}";
    // If the text were shorter than the tail, the subtraction would wrap and substr would throw,
    // which also fails the test.
    EXPECT_EQ(flatPs.substr(flatPs.size() - psTail.size()), psTail);
}

// omL blender selectors: first cycle P 30-31, A 26-27, M 22-23, B 18-19;
// second cycle P 28-29, A 24-25, M 20-21, B 16-17.
constexpr uint32_t blender(uint32_t p1, uint32_t a1, uint32_t m1, uint32_t b1, uint32_t p2, uint32_t a2, uint32_t m2,
                           uint32_t b2) {
    // Each selector has two bits, so arguments must be 0 to 3; a larger one would spill into its
    // neighbour. For example, blender(1, 3, 0, 0, 0, 0, 0, 0) is 0x40000000 | 0x0C000000 =
    // 0x4C000000.
    return (p1 << 30) | (p2 << 28) | (a1 << 26) | (a2 << 24) | (m1 << 22) | (m2 << 20) | (b1 << 18) | (b2 << 16);
}
// Belongs in omH. As the table's rows use it, 0 is one-cycle, 1 two-cycle, 2 copy and 3 fill.
constexpr uint32_t cycle(uint32_t type) { return type << 20; }
// These bits belong in omL, next to the blender selectors, and do not overlap them or the z mode.
constexpr uint32_t FORCE_BL = 1u << 14, Z_CMP = 1u << 4, Z_UPD = 1u << 5, CVG_ADD = 1u << 8;
// Two bits, 10 and 11 of omL, so zmode(3) is 0xC00.
constexpr uint32_t zmode(uint32_t m) { return m << 10; }

// Many rows differ from a neighbour in one input, so that a changed result points at the rule
// behind it. P=1 with A=3 blends without FORCE_BL and stops blending with it; M=1 under FORCE_BL
// blends with B=0 and not with B=3.
TEST(RasterShaderSwitches, DecisionRulesByTable) {
    using S = RasterShader::PipelineSwitches;
    struct Case {
        const char* what;
        uint32_t omL, omH, flags;
        // Filled by position, so a new or moved field in the switches shifts the meaning of each
        // row's list.
        S expected; // blend, cullFront, noDepthClip, depthTest, depthWrite, coverageAdd, highPrecisionColor
    };
    // The three flags with a switch of their own. In copy mode the culling flag is ignored, while
    // the other two still take effect.
    const uint32_t everything = RenderFlags::culling | RenderFlags::noDepthClip | RenderFlags::highPrecisionColor;
    const Case cases[] = {
        {"copy ignores blend, cull and depth", blender(1, 0, 0, 0, 1, 0, 0, 0) | FORCE_BL | Z_CMP | Z_UPD | CVG_ADD,
         cycle(2), everything, {false, false, true, false, false, true, true}},
        {"one-cycle, P=1 A=3, no FORCE_BL: P decides", blender(1, 3, 0, 0, 0, 0, 0, 0), cycle(0), 0,
         {true, false, false, false, false, false, false}},
        {"one-cycle, P=1 A=3, FORCE_BL: no memory read", blender(1, 3, 0, 0, 0, 0, 0, 0) | FORCE_BL, cycle(0), 0,
         {false, false, false, false, false, false, false}},
        {"one-cycle, FORCE_BL, M=1 B=0 reads memory", blender(0, 0, 1, 0, 0, 0, 0, 0) | FORCE_BL, cycle(0), 0,
         {true, false, false, false, false, false, false}},
        {"one-cycle, FORCE_BL, M=1 B=3", blender(0, 0, 1, 3, 0, 0, 0, 0) | FORCE_BL, cycle(0), 0,
         {false, false, false, false, false, false, false}},
        {"two-cycle, second P=1 without FORCE_BL", blender(0, 0, 0, 0, 1, 3, 0, 0), cycle(1), 0,
         {true, false, false, false, false, false, false}},
        {"two-cycle, FORCE_BL, second reads memory", blender(0, 0, 0, 0, 0, 0, 1, 1) | FORCE_BL, cycle(1), 0,
         {true, false, false, false, false, false, false}},
        {"two-cycle, FORCE_BL, second P=1 A=3 only", blender(0, 0, 0, 0, 1, 3, 0, 0) | FORCE_BL, cycle(1), 0,
         {false, false, false, false, false, false, false}},
        {"two-cycle, first cycle reads memory", blender(1, 0, 0, 0, 0, 0, 0, 0), cycle(1), 0,
         {true, false, false, false, false, false, false}},
        {"fill never blends", blender(1, 0, 1, 0, 1, 0, 1, 0), cycle(3), RenderFlags::culling,
         {false, true, false, false, false, false, false}},
        {"depth compare and update", Z_CMP | Z_UPD | zmode(2), cycle(0), 0,
         {false, false, false, true, true, false, false}},
        {"z mode 3 drops the test, keeps writes", Z_CMP | Z_UPD | zmode(3), cycle(0), 0,
         {false, false, false, false, true, false, false}},
        {"coverage add, culling, no depth clip, high precision", CVG_ADD, cycle(0), everything,
         {false, true, true, false, false, true, true}},
    };
    for (const Case& c : cases) {
        // The combiner words stay 0, as the table varies only omL, omH and the flags.
        const S got = RasterShader::switchesFor(ShaderDescription{0, 0, c.omL, c.omH, c.flags});
        EXPECT_EQ(got.blend, c.expected.blend) << c.what;
        EXPECT_EQ(got.cullFront, c.expected.cullFront) << c.what;
        EXPECT_EQ(got.noDepthClip, c.expected.noDepthClip) << c.what;
        EXPECT_EQ(got.depthTest, c.expected.depthTest) << c.what;
        EXPECT_EQ(got.depthWrite, c.expected.depthWrite) << c.what;
        EXPECT_EQ(got.coverageAdd, c.expected.coverageAdd) << c.what;
        EXPECT_EQ(got.highPrecisionColor, c.expected.highPrecisionColor) << c.what;
    }
}

// describePipeline needs no device, so the state can be checked as plain data. Three sets of
// switches are tried: all off, all but depth writes on, and coverage add with depth writes alone.
TEST(RasterPipelineState, SwitchesBecomeFixedFunctionState) {
    RasterShader::PipelineCreation c;
    RenderGraphicsPipelineDesc d = RasterShader::describePipeline(c);
    EXPECT_EQ(d.renderTargetCount, 1u);
    EXPECT_EQ(d.renderTargetFormat[0], RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(d.depthTargetFormat, RenderFormat::D32_FLOAT);
    EXPECT_EQ(d.depthFunction, RenderComparisonFunction::ALWAYS);
    EXPECT_FALSE(d.depthEnabled);
    EXPECT_TRUE(d.depthClipEnabled);
    EXPECT_EQ(d.cullMode, RenderCullMode::NONE);
    EXPECT_FALSE(d.renderTargetBlend[0].blendEnabled);
    EXPECT_EQ(d.renderTargetBlend[0].srcBlend, RenderBlend::ONE);
    EXPECT_EQ(d.renderTargetBlend[0].dstBlend, RenderBlend::ZERO);
    EXPECT_EQ(d.renderTargetBlend[0].renderTargetWriteMask, RenderColorWriteEnable::ALL);
    EXPECT_EQ(d.logicOp, RenderLogicOperation::NOOP);
    EXPECT_FALSE(d.logicOpEnabled);
    EXPECT_FALSE(d.alphaToCoverageEnabled);
    EXPECT_EQ(d.specConstantsCount, 0u);
    EXPECT_EQ(d.geometryShader, nullptr);
    EXPECT_EQ(d.primitiveTopology, RenderPrimitiveTopology::TRIANGLE_LIST);

    // depthWrite stays off on purpose, to show that testing depth does not turn on writing it.
    c.blend = c.coverageAdd = c.depthTest = c.cullFront = c.noDepthClip = c.highPrecisionColor = true;
    d = RasterShader::describePipeline(c);
    EXPECT_EQ(d.renderTargetFormat[0], RenderFormat::R16G16B16A16_UNORM);
    EXPECT_EQ(d.depthFunction, RenderComparisonFunction::LESS);
    EXPECT_TRUE(d.depthEnabled);
    EXPECT_FALSE(d.depthWriteEnabled);
    EXPECT_FALSE(d.depthClipEnabled);
    EXPECT_EQ(d.cullMode, RenderCullMode::FRONT);
    // Colour is weighted by the alpha of the second pixel output: with 0.25 there, the result is a
    // quarter new colour and three quarters old. The alpha channel ignores that weight and adds
    // source and target, because coverage add is on too.
    const RenderBlendDesc& b = d.renderTargetBlend[0];
    EXPECT_TRUE(b.blendEnabled);
    EXPECT_EQ(b.srcBlend, RenderBlend::SRC1_ALPHA);
    EXPECT_EQ(b.dstBlend, RenderBlend::INV_SRC1_ALPHA);
    EXPECT_EQ(b.blendOp, RenderBlendOperation::ADD);
    EXPECT_EQ(b.srcBlendAlpha, RenderBlend::ONE);
    EXPECT_EQ(b.dstBlendAlpha, RenderBlend::ONE);

    // Starts from the defaults again, so no switch of the previous step is left on.
    c = {};
    c.coverageAdd = true;
    c.depthWrite = true;
    d = RasterShader::describePipeline(c);
    // Adding coverage needs the blend unit even when colour is not blended. The factors ONE and
    // ZERO then let the new colour replace the old one while alpha adds up.
    EXPECT_TRUE(d.renderTargetBlend[0].blendEnabled);
    EXPECT_EQ(d.renderTargetBlend[0].srcBlend, RenderBlend::ONE);
    EXPECT_EQ(d.renderTargetBlend[0].dstBlend, RenderBlend::ZERO);
    EXPECT_EQ(d.renderTargetBlend[0].dstBlendAlpha, RenderBlend::ONE);
    // Depth writes have no effect while the depth test is disabled, so writing alone still enables
    // it, and ALWAYS lets each fragment pass.
    EXPECT_TRUE(d.depthEnabled);
    EXPECT_TRUE(d.depthWriteEnabled);
    EXPECT_EQ(d.depthFunction, RenderComparisonFunction::ALWAYS);
}

// Each attribute comes from a vertex buffer slot of its own, which is why the element offsets are
// all 0 and the slot index equals the row.
TEST(RasterPipelineState, InputLayoutTable) {
    const RasterShader::InputLayout& l = RasterShader::inputLayout;
    // The stride is the size of one attribute: four floats are 16 bytes and two are 8.
    const struct {
        uint32_t stride;
        const char* semantic;
        uint32_t location;
        RenderFormat format;
    } rows[] = {{16, "POSITION", 0, RenderFormat::R32G32B32A32_FLOAT},
                {8, "TEXCOORD", 1, RenderFormat::R32G32_FLOAT},
                {16, "COLOR", 2, RenderFormat::R32G32B32A32_FLOAT}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(l.slots[i].index, i);
        EXPECT_EQ(l.slots[i].stride, rows[i].stride);
        EXPECT_EQ(l.slots[i].classification, RenderInputSlotClassification::PER_VERTEX_DATA);
        EXPECT_STREQ(l.elements[i].semanticName, rows[i].semantic);
        EXPECT_EQ(l.elements[i].semanticIndex, 0u);
        EXPECT_EQ(l.elements[i].location, rows[i].location);
        EXPECT_EQ(l.elements[i].format, rows[i].format);
        EXPECT_EQ(l.elements[i].slotIndex, i);
        EXPECT_EQ(l.elements[i].alignedByteOffset, 0u);
    }
    // Pins the numeric values of the enumerators, so inserting a format ahead of them fails here.
    EXPECT_EQ(static_cast<uint32_t>(RenderFormat::R32G32B32A32_FLOAT), 2u);
    EXPECT_EQ(static_cast<uint32_t>(RenderFormat::R32G32_FLOAT), 16u);
}

TEST(RasterShaderModules, ChosenBySmoothShadingAndSampleCount) {
    ShaderDescription flat{}, smooth{};
    smooth.flags = RenderFlags::smoothShading;
    EXPECT_EQ(RasterShader::vertexModuleFor(flat), RasterShader::VertexFlatColor);
    EXPECT_EQ(RasterShader::vertexModuleFor(smooth), RasterShader::VertexSmoothOnly);
    for (uint32_t samples : {1u, 2u, 4u, 8u}) {
        // One sample uses the plain module; 2, 4 and 8 share a single multisample module.
        const bool ms = samples >= 2;
        EXPECT_EQ(RasterShader::pixelModuleFor(flat, samples),
                  ms ? RasterShader::PixelFlatMultisample : RasterShader::PixelFlat);
        EXPECT_EQ(RasterShader::pixelModuleFor(smooth, samples),
                  ms ? RasterShader::PixelSmoothMultisample : RasterShader::PixelSmooth);
    }
}

// A file that cannot be opened raises no error here and gives an empty vector, so callers have to
// check what they do with the words.
std::vector<uint32_t> loadFixture(const char* name) {
    std::ifstream file(std::string(SKF_SPIRV_FIXTURE_DIR) + "/" + name + ".spv", std::ios::binary);
    // The extra parentheses around the first argument keep the line from being parsed as a
    // function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Rounds down, so up to three stray bytes at the end are dropped.
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

TEST(RasterShaderBuild, SpirvRoadSpecialisesOrMakesNoPipeline) {
    // Stand-in modules: the fixture declares SpecIds 0 (omL) and 1 (omH).
    const std::vector<uint32_t> module = loadFixture("branches");
    SpirvShader modules[RasterShader::SpecializableModuleCount];
    // Each slot gets the same module, so this part of the test does not depend on which slots the
    // description selects.
    for (SpirvShader& m : modules) ASSERT_TRUE(m.parse(module.data(), module.size() * 4));

    RenderCallLog log;
    RecordingRenderDevice device(log);
    RenderMultisampling ms;
    // The smooth flag selects VertexSmoothOnly and PixelSmooth, and the failing half below breaks
    // exactly that pixel slot.
    const ShaderDescription desc{0, 0, 1u, 2u, RenderFlags::smoothShading};
    RasterShader built(&device, desc, nullptr, RenderShaderFormat::SPIRV, ms, nullptr, modules);
    ASSERT_NE(built.pipeline, nullptr);
    EXPECT_EQ(built.desc, desc);
    const std::vector<RenderCall> shaders = log.named("createShader");
    ASSERT_EQ(shaders.size(), 2u);
    // Both are the module specialised on omL (SpecId 0) and omH (SpecId 1).
    const SpecConstant constants[] = {{0, {1u}}, {1, {2u}}, {2, {0}}, {3, {0}}, {4, {RenderFlags::smoothShading}}};
    std::vector<uint32_t> expected;
    ASSERT_TRUE(specialize(modules[0], constants, 5, expected, true));
    const std::string size = std::to_string(expected.size() * 4);
    // The recorded arguments begin with the byte size. The added space keeps a size such as 120
    // from matching 1204. Only the size is compared here, not the words.
    EXPECT_EQ(shaders[0].args.rfind(size + " ", 0), 0u) << shaders[0].args;
    EXPECT_EQ(shaders[1].args.rfind(size + " ", 0), 0u) << shaders[1].args;
    EXPECT_EQ(log.count("createGraphicsPipeline"), 1u);

    // A module the specializer refuses: no shader, no pipeline.
    SpirvShader unparsed;
    ::testing::internal::CaptureStderr();
    // Eight bytes are two words, fewer than the five of a SPIR-V header, so this object never gets
    // a usable module.
    unparsed.parse(module.data(), 8);
    SpirvShader broken[RasterShader::SpecializableModuleCount];
    for (SpirvShader& m : broken) ASSERT_TRUE(m.parse(module.data(), module.size() * 4));
    // The vertex module remains good. The expected count of zero shaders therefore means that both
    // stages must be specialised before the first shader is created.
    broken[RasterShader::PixelSmooth] = unparsed;
    // Drops the calls of the successful build, which would otherwise be counted below.
    log.clear();
    RasterShader failed(&device, desc, nullptr, RenderShaderFormat::SPIRV, ms, nullptr, broken);
    const std::string messages = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed.pipeline, nullptr);
    EXPECT_EQ(log.count("createShader"), 0u);
    EXPECT_NE(messages.find("could not be specialised"), std::string::npos);
}

// A recording device that keeps the words of every shader made, which the
// raster shader lets go once its pipeline exists.
class ShaderKeepingDevice : public RecordingRenderDevice {
public:
    using RecordingRenderDevice::RecordingRenderDevice;
    // In order of creation; the test below reads entry 1 as the pixel shader.
    std::vector<std::vector<uint32_t>> shaders;
    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format) override {
        // The size is in bytes. The new entry starts as that many zeroed words and is then
        // overwritten, with an incomplete last word left out.
        shaders.emplace_back(size / 4);
        std::memcpy(shaders.back().data(), data, size / 4 * 4);
        // Passing the call on keeps the log and the returned shader the same as with the plain
        // recording device.
        return RecordingRenderDevice::createShader(data, size, entryPointName, format);
    }
};

// The combiner the raster shaders receive: the set-combine command's first
// word as the low combiner constant (SpecId 2, the selectors A and C) and its
// second word as the high one (SpecId 3), specialised into the built-in
// modules themselves.
TEST(RasterShaderBuild, TheCombinerReachesTheModulesAsTheSetCombineWordsInOrder) {
    SpirvShader modules[RasterShader::SpecializableModuleCount];
    parseSpecializableModules(modules);

    // Texel 0 times primitive in both cycles, colour and alpha: every selector differs.
    const uint32_t first = 0xFC000000 | (1u << 20) | (3u << 15) | (1u << 12) | (3u << 9) | (1u << 5) | 3u;
    // The value is 0xFFEFFFFF and the first word is 0xFC119623, so exchanging the two gives a
    // different pair of constants.
    const uint32_t second = (15u << 28) | (15u << 24) | (7u << 21) | (3u << 18) | (7u << 15) | (7u << 12) |
                            (7u << 9) | (7u << 6) | (7u << 3) | 7u;
    const ShaderDescription desc{first, second, 0x00000C00u, 0x00102000u, RenderFlags::smoothShading | RenderFlags::usesTexel0};
    RenderCallLog log;
    ShaderKeepingDevice device(log);
    RenderMultisampling ms;
    RasterShader built(&device, desc, nullptr, RenderShaderFormat::SPIRV, ms, nullptr, modules);
    ASSERT_NE(built.pipeline, nullptr);
    ASSERT_EQ(device.shaders.size(), 2u);

    // Specialises the expected pixel module by hand. Only the two combiner constants vary, so any
    // difference between two results comes from them.
    const auto specialised = [&](uint32_t low, uint32_t high) {
        const SpecConstant constants[] = {{0, {desc.omL}}, {1, {desc.omH}}, {2, {low}}, {3, {high}}, {4, {desc.flags}}};
        std::vector<uint32_t> words;
        // ASSERT macros need a function that returns void, so inside this lambda a failure can
        // only be reported with EXPECT.
        EXPECT_TRUE(specialize(modules[RasterShader::PixelSmooth], constants, 5, words, true));
        return words;
    };
    const std::vector<uint32_t> inOrder = specialised(first, second), swapped = specialised(second, first);
    // If both orders gave the same words, the comparison at the end would pass for swapped
    // constants too and prove nothing.
    ASSERT_NE(inOrder, swapped);
    // Confirms that the module used for the expected words is the one chosen for this description
    // at one sample.
    EXPECT_EQ(RasterShader::pixelModuleFor(desc, 1), RasterShader::PixelSmooth);
    // Compares with == inside EXPECT_TRUE, so a mismatch prints the message and not the contents
    // of two long word lists.
    EXPECT_TRUE(device.shaders[1] == inOrder) << "the pixel shader was not specialised on (first word, second word)";
}

} // namespace
} // namespace Vidra
