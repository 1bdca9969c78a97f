// The shader compiler: HLSL whole-shader profiles become valid SPIR-V; errors
// and the DXIL-only operations raise "Shader compilation error: ".
#include "shaders/shader_compiler.hpp"

#include <gtest/gtest.h>
#include <spirv-tools/libspirv.hpp>

#include <cstring>
#include <functional>
#include <stdexcept>

namespace Vidra {
namespace {

// Feeds short HLSL texts to the compiler and checks the blob on success and the exception message
// on failure. Failing calls run through errorOf, which yields the message of a std::runtime_error,
// or an empty string if nothing was thrown, so an unexpected success fails the text checks.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(ShaderCompiler, CompilesHlslForWholeShaderProfiles) {
    ShaderCompiler compiler;
    const std::string text = "float4 PSMain(float4 c : COLOR0) : SV_TARGET0 { return c * 0.5; }";
    std::unique_ptr<ShaderCompilerBlob> out;
    compiler.compile(text, L"PSMain", L"ps_6_3", RenderShaderFormat::SPIRV, out);
    ASSERT_NE(out, nullptr);
    // A SPIR-V module starts with a five-word header, hence at least 20 bytes.
    ASSERT_GE(out->size(), 20u);
    uint32_t magic;
    // Copied rather than cast, so the blob's alignment does not matter.
    std::memcpy(&magic, out->data(), 4);
    EXPECT_EQ(magic, 0x07230203u);
    std::vector<uint32_t> words(out->size() / 4);
    std::memcpy(words.data(), out->data(), words.size() * 4);
    EXPECT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_0).Validate(words));
}

TEST(ShaderCompiler, FailuresRaiseTheCompilationError) {
    ShaderCompiler compiler;
    // Shared by all three failing calls, so the final null check covers each of them.
    std::unique_ptr<ShaderCompilerBlob> out;
    const std::string broken = errorOf([&] {
        compiler.compile("float4 PSMain( : SV_TARGET0 { }", L"PSMain", L"ps_6_3", RenderShaderFormat::SPIRV, out);
    });
    EXPECT_EQ(broken.rfind("Shader compilation error: ", 0), 0u) << broken;
    EXPECT_GT(broken.size(), std::strlen("Shader compilation error: "));

    const std::string library = errorOf([&] {
        compiler.compile("void f() {}", L"VSMain", L"lib_6_3", RenderShaderFormat::SPIRV, out);
    });
    // Matched in full because the compiler words this message itself; the syntax error above is
    // checked by prefix only.
    EXPECT_EQ(library, "Shader compilation error: profile lib_6_3 has no SPIR-V counterpart");

    const std::string linked = errorOf([&] { compiler.link(L"VSMain", L"vs_6_3", nullptr, nullptr, 0, out); });
    EXPECT_EQ(linked.rfind("Shader compilation error: ", 0), 0u);
    EXPECT_NE(linked.find("no SPIR-V counterpart"), std::string::npos);
    EXPECT_EQ(out, nullptr) << "nothing is handed out on failure";
}

} // namespace
} // namespace Vidra
