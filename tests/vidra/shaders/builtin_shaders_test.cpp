// The embedded built-in modules: each is whole SPIR-V that the validator
// accepts, names its entry point, and the specialisable ones parse.
#include <gtest/gtest.h>

#include <spirv-tools/libspirv.hpp>

#include <algorithm>
#include <vector>

#include "shaders/builtin_shaders.hpp"
#include "shaders/spirv_specializer.hpp"

namespace {

// The SpecIds of every OpDecorate (71) <target> SpecId (1) <id>, sorted.
std::vector<uint32_t> specIdsOf(std::span<const uint32_t> code) {
    std::vector<uint32_t> specIds;
    for (size_t i = 5; i < code.size();) {
        const uint32_t count = code[i] >> 16;
        if (count == 0) break;
        if ((code[i] & 0xFFFF) == 71 && count == 4 && code[i + 2] == 1) specIds.push_back(code[i + 3]);
        i += count;
    }
    std::sort(specIds.begin(), specIds.end());
    return specIds;
}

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

// The SpecIds each raster module declares: 0-4 carry the five description
// words (vertex modules take only 0, 1 and 4), 5 the texture-array length.
TEST(BuiltinShaders, RasterModulesDeclareTheirSpecializationConstants) {
    const struct {
        const char* name;
        std::vector<uint32_t> specIds;
        bool specializable;
    } rows[] = {
        {"raster_vs", {0, 1, 4}, true},
        {"raster_flat_vs", {0, 1, 4}, true},
        {"raster_ps", {0, 1, 2, 3, 4, 5}, true},
        {"raster_ms_ps", {0, 1, 2, 3, 4, 5}, true},
        {"raster_flat_ps", {0, 1, 2, 3, 4, 5}, true},
        {"raster_flat_ms_ps", {0, 1, 2, 3, 4, 5}, true},
        {"raster_uber_vs", {}, false},
        {"raster_uber_ps", {5}, false},
        {"raster_uber_ms_ps", {5}, false},
        {"post_blend_add_ps", {}, false},
        {"post_blend_subtract_ps", {}, false},
        {"post_blend_subtract_negative_ps", {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Vidra::BuiltinShader* shader = Vidra::findBuiltinShader(row.name);
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->specializable, row.specializable);
        std::span<const uint32_t> code = shader->code();
        EXPECT_EQ(specIdsOf(code), row.specIds);
    }
}

// Each specialisable module specialised on descriptions of every cycle type,
// filter and alpha-compare mode: the result is valid, keeps only the
// texture-array length as a constant to set, and is far smaller than the module.
TEST(BuiltinShaders, SpecialisedRasterModulesAreValidAndSmaller) {
    using namespace Vidra;
    struct Description {
        uint32_t omL, omH, ccL, ccH, flags;
    };
    const Description descriptions[] = {
        {0, 0, 0xFF2FFFFFu, 0x00FFFFFFu, 1u << 3},                        // one cycle, shade
        {0x0C184240u | 1u, 0x00100000u, 0x1F0C93FFu, 0x00262A04u, 1u << 17}, // two cycle, alpha compare
        {3u, 0x00202000u, 0, 0, (1u << 3) | (1u << 17)},                  // copy, dither compare
        {0, 0x00300000u, 0, 0, 0},                                         // fill
        {0xC8104B50u, 0x00002000u, 0xFFFFF3F8u, 0x00121824u, (1u << 17) | (1u << 18)}, // three-point filter
        {0x00504240u, 0x00002000u, 0xFFFFF3F8u, 0x00121824u, (1u << 4) | (1u << 17)},  // bilinear
    };
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    for (const char* name : {"raster_vs", "raster_flat_vs", "raster_ps", "raster_ms_ps", "raster_flat_ps",
                             "raster_flat_ms_ps"}) {
        SCOPED_TRACE(name);
        const BuiltinShader* shader = findBuiltinShader(name);
        ASSERT_NE(shader, nullptr);
        SpirvShader parsed;
        ASSERT_TRUE(parsed.parse(shader->words, shader->wordCount * 4));
        const bool pixel = std::string_view(name).ends_with("_ps");
        for (const Description& d : descriptions) {
            const SpecConstant constants[] = {{0, {d.omL}}, {1, {d.omH}}, {2, {d.ccL}}, {3, {d.ccH}}, {4, {d.flags}}};
            std::vector<uint32_t> words;
            ASSERT_TRUE(specialize(parsed, constants, 5, words, true)) << std::hex << d.omL << " " << d.omH;
            EXPECT_TRUE(tools.Validate(words.data(), words.size())) << std::hex << d.omL << " " << d.omH;
            EXPECT_EQ(specIdsOf(words), pixel ? std::vector<uint32_t>{5} : std::vector<uint32_t>{});
            // The pixel stage's decisions fold away: even two filtered tiles
            // leave well under three quarters of it.
            EXPECT_LT(words.size(), pixel ? shader->wordCount * 3 / 4 : shader->wordCount)
                << std::hex << d.omL << " " << d.omH;
        }
    }
}

} // namespace
