// The shader compiler: HLSL whole-shader profiles to SPIR-V with glslang.
#include "shaders/shader_compiler.hpp"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <cstring>
#include <stdexcept>

namespace Vidra {

namespace {

// Turns HLSL text into SPIR-V words: the profile prefix picks the glslang stage, the text is
// parsed and linked as a one-shader program, and the resulting words are copied into a byte blob.
// Failures raise std::runtime_error before the out parameter is assigned, so a blob the caller
// already held survives them. The constructor and destructor bracket glslang's process-wide state.
// Entry and profile names pass through narrow, which replaces characters from 0x80 up with a
// question mark.
std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

constexpr EShMessages hlslMessages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules);

} // namespace

ShaderCompiler::ShaderCompiler() { glslang::InitializeProcess(); }

ShaderCompiler::~ShaderCompiler() { glslang::FinalizeProcess(); }

void ShaderCompiler::compile(const std::string& text, const std::wstring& entry, const std::wstring& profile,
                             RenderShaderFormat format, std::unique_ptr<ShaderCompilerBlob>& out) {
    const std::string profileName = narrow(profile);
    if (format != RenderShaderFormat::SPIRV) {
        throw std::runtime_error("Shader compilation error: only SPIR-V can be compiled in this build (profile " +
                                 profileName + ")");
    }
    EShLanguage stage;
    // rfind with position 0 can match only at the start, so this is a prefix test: "vs_6_0" gives
    // the vertex stage and its version digits are ignored, while "lib_6_3" matches no branch and
    // raises.
    if (profileName.rfind("vs_", 0) == 0) {
        stage = EShLangVertex;
    } else if (profileName.rfind("ps_", 0) == 0) {
        stage = EShLangFragment;
    } else if (profileName.rfind("cs_", 0) == 0) {
        stage = EShLangCompute;
    } else if (profileName.rfind("gs_", 0) == 0) {
        stage = EShLangGeometry;
    } else {
        throw std::runtime_error("Shader compilation error: profile " + profileName +
                                 " has no SPIR-V counterpart");
    }

    // Taken after the format and profile checks, so a rejected request never waits for a running
    // compile, then held through parsing, linking and code generation.
    std::lock_guard lock(compileMutex);
    const std::string entryName = narrow(entry);
    glslang::TShader shader(stage);
    const char* source = text.data();
    const int length = static_cast<int>(text.size());
    shader.setStringsWithLengths(&source, &length, 1);
    shader.setEntryPoint(entryName.c_str());
    shader.setSourceEntryPoint(entryName.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    if (!shader.parse(GetDefaultResources(), 100, false, hlslMessages)) {
        throw std::runtime_error(std::string("Shader compilation error: ") + shader.getInfoLog());
    }
    // Declared after the shader so that it is destroyed first: glslang requires a program to go
    // before the shaders linked into it.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(hlslMessages)) {
        throw std::runtime_error(std::string("Shader compilation error: ") + program.getInfoLog());
    }
    std::vector<unsigned int> words;
    glslang::GlslangToSpv(*program.getIntermediate(stage), words);
    auto blob = std::make_unique<ShaderCompilerBlob>();
    blob->bytes.resize(words.size() * 4);
    std::memcpy(blob->bytes.data(), words.data(), blob->bytes.size());
    out = std::move(blob);
}

void ShaderCompiler::link(const std::wstring& entry, const std::wstring& profile, const ShaderCompilerBlob* const*,
                          const wchar_t* const*, uint32_t, std::unique_ptr<ShaderCompilerBlob>&) {
    throw std::runtime_error("Shader compilation error: linking " + narrow(entry) + " (" + narrow(profile) +
                             ") from DXIL libraries has no SPIR-V counterpart");
}

} // namespace Vidra
