// Raster shaders specialised for one shader description, the flags word of
// the description, and the pipeline state every raster pipeline shares.
#pragma once

#include "gbi/draw_records.hpp"
#include "render/render_interface.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Vidra {

class SpirvShader;
class ShaderCompiler;

// Bits of ShaderDescription::flags.
namespace RenderFlags {
inline constexpr uint32_t rectangle = 1u << 0;
inline constexpr uint32_t noDepthClip = 1u << 1;
inline constexpr uint32_t culling = 1u << 2;
inline constexpr uint32_t smoothShading = 1u << 3;
inline constexpr uint32_t linearFiltering = 1u << 4;
inline constexpr uint32_t blenderFastPathShift = 5;
inline constexpr uint32_t blenderFastPathMask = 0x3u << blenderFastPathShift;
inline constexpr uint32_t dynamicTiles = 1u << 7;
inline constexpr uint32_t tileBeyondTMEM = 1u << 8;
inline constexpr uint32_t tile0CmsShift = 9;
inline constexpr uint32_t tile0CmtShift = 11;
inline constexpr uint32_t tile1CmsShift = 13;
inline constexpr uint32_t tile1CmtShift = 15;
inline constexpr uint32_t usesTexel0 = 1u << 17;
inline constexpr uint32_t usesTexel1 = 1u << 18;
inline constexpr uint32_t tile0NativeSamplerShift = 19;
inline constexpr uint32_t tile1NativeSamplerShift = 23;
inline constexpr uint32_t upscale2D = 1u << 27;
inline constexpr uint32_t scaleLOD = 1u << 28;
inline constexpr uint32_t highPrecisionColor = 1u << 29;
inline constexpr uint32_t sampleCountLog2Shift = 30;
} // namespace RenderFlags

class RasterShader {
public:
    // The switches of a raster pipeline that a description decides.
    struct PipelineSwitches {
        bool blend = false;
        bool cullFront = false;
        bool noDepthClip = false;
        bool depthTest = false;
        bool depthWrite = false;
        bool coverageAdd = false;
        bool highPrecisionColor = false;
        friend bool operator==(const PipelineSwitches&, const PipelineSwitches&) = default;
    };

    struct PipelineCreation {
        RenderDevice* device = nullptr;
        const RenderPipelineLayout* pipelineLayout = nullptr;
        const RenderShader* vertexShader = nullptr;
        const RenderShader* pixelShader = nullptr;
        bool blend = false;
        bool cullFront = false;
        bool noDepthClip = false;
        bool depthTest = false;
        bool depthWrite = false;
        bool coverageAdd = false;
        bool highPrecisionColor = false;
        std::vector<RenderSpecConstant> specConstants;
        RenderMultisampling multisampling;

        void setSwitches(const PipelineSwitches& switches);
    };

    // The vertex input of every raster pipeline: position, texture coordinate, colour.
    struct InputLayout {
        RenderInputSlot slots[3];
        RenderInputElement elements[3];
    };
    static const InputLayout inputLayout;

    // Slots of the specialisable module table; 4-7 stay empty.
    enum SpecializableModule : uint32_t {
        VertexSmoothOnly = 0,       // smoothShading set: no flat-colour output
        VertexFlatColor = 1,        // smoothShading clear: COLOR1 is an output
        PixelSmooth = 2,            // single sample
        PixelSmoothMultisample = 3,
        PixelFlat = 8,              // flat colour input, single sample
        PixelFlatMultisample = 9,
        SpecializableModuleCount = 10,
    };
    // The built-in module of a filled slot, nullptr for an empty one.
    static const char* specializableModuleName(uint32_t slot);
    static SpecializableModule vertexModuleFor(const ShaderDescription& desc);
    static SpecializableModule pixelModuleFor(const ShaderDescription& desc, uint32_t sampleCount);

    ShaderDescription desc;
    RenderDevice* device = nullptr;
    std::unique_ptr<RenderPipeline> pipeline;

    // Builds the shader completely: on return the pipeline exists, or is null
    // when its modules could not be made (the draw then keeps the uber pipeline).
    RasterShader(RenderDevice* device, const ShaderDescription& desc, const RenderPipelineLayout* pipelineLayout,
                 RenderShaderFormat shaderFormat, const RenderMultisampling& multisampling,
                 ShaderCompiler* compiler, const SpirvShader* specializableModules);

    // Every raster module sizes the texture arrays of sets 1 and 2 by this
    // specialization constant (8192 unless the pipeline sets it).
    static constexpr uint32_t TextureArraySizeConstant = 5;
    // The pipeline specialization data a raster pipeline on this device takes:
    // the texture-array length where the device bounds its arrays, else none.
    static std::vector<RenderSpecConstant> textureArrayConstants(RenderDevice* device);

    static PipelineSwitches switchesFor(const ShaderDescription& desc);
    static std::pair<std::string, std::string> generateHLSL(const ShaderDescription& desc);
    static std::unique_ptr<RenderPipeline> createPipeline(const PipelineCreation& creation);
    static RenderGraphicsPipelineDesc describePipeline(const PipelineCreation& creation);
};

} // namespace Vidra
