// The embedded built-in modules: each is whole SPIR-V that the validator
// accepts, names its entry point, and the specialisable ones parse.
#include <gtest/gtest.h>

#include <spirv-tools/libspirv.hpp>

#include "shaders/builtin_shaders.hpp"
#include "shaders/spirv_specializer.hpp"

namespace {

TEST(BuiltinShaders, EveryModuleIsValidSpirvWithItsEntryPoint) {
    ASSERT_FALSE(Vidra::builtinShaders().empty());
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    for (const Vidra::BuiltinShader& shader : Vidra::builtinShaders()) {
        SCOPED_TRACE(shader.name);
        std::span<const uint32_t> code = shader.code();
        ASSERT_GE(code.size(), 5u);
        EXPECT_EQ(code[0], 0x07230203u);
        EXPECT_TRUE(tools.Validate(code.data(), code.size()));
        // The entry's name sits in an OpEntryPoint (opcode 15) as a literal string.
        bool found = false;
        for (size_t i = 5; i < code.size();) {
            uint32_t count = code[i] >> 16;
            ASSERT_GT(count, 0u);
            if ((code[i] & 0xFFFF) == 15 && count > 3) {
                found |= std::string_view(reinterpret_cast<const char*>(&code[i + 3])) == shader.entryPoint;
            }
            i += count;
        }
        EXPECT_TRUE(found);
        if (shader.specializable) {
            Vidra::SpirvShader parsed;
            EXPECT_TRUE(parsed.parse(code.data(), code.size() * 4));
        }
        EXPECT_EQ(Vidra::findBuiltinShader(shader.name), &shader);
    }
    EXPECT_EQ(Vidra::findBuiltinShader("no such module"), nullptr);
}

} // namespace
