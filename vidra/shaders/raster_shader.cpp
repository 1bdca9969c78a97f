// Building a raster shader for one description: SPIR-V modules specialised
// on its five words, or generated HLSL for the DXIL road.
#include "shaders/raster_shader.hpp"
#include "shaders/spirv_specializer.hpp"

#include <cstdio>

namespace Vidra {

namespace {

// Turns one shader description into a pipeline whose SPIR-V modules have the description's five
// words patched in as specialization constants. The constructor picks a vertex and a pixel module,
// specialises both into buffers kept per thread, wraps the words in device shaders and passes them
// to createPipeline. When a step fails it returns early and leaves the pipeline null, which
// callers must test for. generateHLSL stands apart: it writes the same smooth or flat colour
// choice as HLSL source, with the description's own text as the body of getRenderParams.
constexpr char hlslPrelude[] =
    "uint select_uint(bool cond, uint val1, uint val2) {\n    return select(cond, val1, val2);\n}\n"
    "int select_int(bool cond, int val1, int val2) {\n    return select(cond, val1, val2);\n}\n"
    " typedef uint RenderFlags;\n    struct RenderParams {\n        uint ccL;\n        uint ccH;\n"
    "        uint omL;\n        uint omH;\n        RenderFlags flags;\n    };\n\n";
// Pins the prelude's length without its terminating zero, so an edit to the text fails the build
// until the number is updated with it.
static_assert(sizeof(hlslPrelude) - 1 == 338);

// Made on a worker's first build and reused by every later one on that thread.
struct WorkerBuffers {
    std::vector<SpecConstant> constants;
    // Output of the specialisation, overwritten by the next build on the same thread. Device
    // shaders must therefore be created from it before this thread builds again.
    std::vector<uint32_t> vertexWords;
    std::vector<uint32_t> pixelWords;
};

} // namespace

std::pair<std::string, std::string> RasterShader::generateHLSL(const ShaderDescription& desc) {
    const bool smooth = (desc.flags & RenderFlags::smoothShading) != 0;
    // The text from toHLSL has to declare a variable named rp and leave off its last semicolon,
    // because both the semicolon and the return are added here.
    const std::string common = std::string(hlslPrelude) + "RenderParams getRenderParams() {" + desc.toHLSL() +
                               "; return rp; }";

    std::string vs = common;
    // RasterVS is declared without a body, so the text compiles to a library that still has to be
    // linked with one that defines it.
    vs += "void RasterVS(const RenderParams, in float4, in float2, in float4, out float4, out float2, out float4, "
          "out float4);[shader(\"vertex\")]void VSMain(   in float4 iPosition : POSITION,   in float2 iUV : "
          "TEXCOORD,   in float4 iColor : COLOR,   out float4 oPosition : SV_POSITION,   out float2 oUV : "
          "TEXCOORD,   out float4 oSmoothColor : COLOR0";
    // With smooth shading the flat colour becomes a local that goes nowhere; otherwise it is the
    // extra output COLOR1. The pixel input below must branch the same way or the two stages no
    // longer match.
    vs += smooth ? ") { float4 oFlatColor;" : ", out float4 oFlatColor : COLOR1) {";
    vs += "   RasterVS(getRenderParams(), iPosition, iUV, iColor, oPosition, oUV, oSmoothColor, oFlatColor);}";

    std::string ps = common;
    ps += "bool RasterPS(const RenderParams, float4, float2, float4, float4, bool, out float4, out float4);"
          "[shader(\"pixel\")]void PSMain(  in float4 vertexPosition : SV_POSITION, in float2 vertexUV : TEXCOORD, "
          "in float4 vertexSmoothColor : COLOR0";
    if (!smooth) ps += ", nointerpolation in float4 vertexFlatColor : COLOR1";
    ps += ", out float4 pixelColor : SV_TARGET0, out float4 pixelAlpha : SV_TARGET1) {";
    // RasterPS takes a flat colour in both cases, so the smooth variant passes the interpolated
    // one twice.
    if (smooth) ps += "float4 vertexFlatColor = vertexSmoothColor;";
    ps += "   float4 resultColor;   float4 resultAlpha;   if (!RasterPS(getRenderParams(), vertexPosition, vertexUV, "
          "vertexSmoothColor, vertexFlatColor, false, resultColor, resultAlpha)) discard;   pixelColor = "
          "resultColor;   pixelAlpha = resultAlpha;}";
    return {vs, ps};
}

RasterShader::RasterShader(RenderDevice* device, const ShaderDescription& desc,
                           const RenderPipelineLayout* pipelineLayout, RenderShaderFormat shaderFormat,
                           const RenderMultisampling& multisampling, ShaderCompiler* /*compiler*/,
                           const SpirvShader* specializableModules)
    : desc(desc), device(device) {
    if (shaderFormat != RenderShaderFormat::SPIRV) {
        // The DXIL road links generated HLSL against prebuilt raster libraries,
        // which this build does not carry.
        fprintf(stderr, "Raster shaders for DXIL are not available in this build.\n");
        return;
    }
    thread_local WorkerBuffers buffers;
    // The ids 0 to 4 are written once per thread; later builds replace just the values.
    if (buffers.constants.empty()) {
        buffers.constants.resize(5);
        for (uint32_t id = 0; id < 5; ++id) buffers.constants[id] = {id, {0}};
    }
    // The ids start with the om words, while RenderParams in the HLSL prelude starts with the cc
    // words. Swapping these lines would feed the wrong word to the modules without any error.
    buffers.constants[0].values[0] = desc.omL;
    buffers.constants[1].values[0] = desc.omH;
    buffers.constants[2].values[0] = desc.ccL;
    buffers.constants[3].values[0] = desc.ccH;
    buffers.constants[4].values[0] = desc.flags;

    const SpirvShader& vertexModule = specializableModules[vertexModuleFor(desc)];
    // Chosen by the same sample count that the pipeline receives below, so module and pipeline
    // agree on multisampling.
    const SpirvShader& pixelModule = specializableModules[pixelModuleFor(desc, multisampling.sampleCount)];
    // Mend: a module left half-patched by a failed specialisation is not
    // handed to the driver; the draw keeps the uber pipeline.
    if (!specialize(vertexModule, buffers.constants.data(), 5, buffers.vertexWords, true) ||
        !specialize(pixelModule, buffers.constants.data(), 5, buffers.pixelWords, true)) {
        fprintf(stderr, "Raster shader %016llx was not built: its modules could not be specialised.\n",
                static_cast<unsigned long long>(desc.hash()));
        return;
    }
    // The buffers count 32-bit words and createShader takes bytes, hence the factor of 4.
    const std::unique_ptr<RenderShader> vertexShader = device->createShader(
        buffers.vertexWords.data(), buffers.vertexWords.size() * 4, "VSMain", RenderShaderFormat::SPIRV);
    const std::unique_ptr<RenderShader> pixelShader = device->createShader(
        buffers.pixelWords.data(), buffers.pixelWords.size() * 4, "PSMain", RenderShaderFormat::SPIRV);
    if (vertexShader == nullptr || pixelShader == nullptr) return;

    // Holds raw pointers to the two local shaders, so it must not outlive this constructor.
    PipelineCreation creation;
    creation.device = device;
    creation.pipelineLayout = pipelineLayout;
    creation.vertexShader = vertexShader.get();
    creation.pixelShader = pixelShader.get();
    creation.setSwitches(switchesFor(desc));
    // This is a separate constant, id 5, given to the pipeline instead of being patched into the
    // words like ids 0 to 4.
    creation.specConstants = textureArrayConstants(device);
    creation.multisampling = multisampling;
    pipeline = createPipeline(creation);
}

} // namespace Vidra
