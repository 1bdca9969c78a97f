// The DXBC assembler checked against vkd3d's own shader compiler: containers it
// accepts, a checksum it verifies, signatures it reads back, and known MD5 answers.

#include <gtest/gtest.h>

#include <vkd3d_shader.h>

#include <cstring>
#include <string>

#include "support/dxbc_assembler.hpp"
#include "dxbc_shaders.hpp"

namespace {

// Copies the four bytes out because the offset need not be aligned for a direct uint32_t read. The
// value comes out in host byte order, and nothing checks bounds: offset + 4 must not exceed the
// size, so callers assert sizes first.
uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t value;
    memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// vkd3d's result of compiling the container to SPIR-V, with its messages.
int compileToSpirv(const std::vector<uint8_t>& bytes, std::string& messages) {
    vkd3d_shader_compile_info info = {};
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    info.source.code = bytes.data();
    info.source.size = bytes.size();
    info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
    info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
    info.log_level = VKD3D_SHADER_LOG_INFO;
    vkd3d_shader_code spirv = {};
    char* text = nullptr;
    const int result = vkd3d_shader_compile(&info, &spirv, &text);
    // The log text belongs to vkd3d and may be null, so it is copied into the string before being
    // freed. The SPIR-V blob is released only on success.
    messages = text != nullptr ? text : "";
    vkd3d_shader_free_messages(text);
    if (result == 0) vkd3d_shader_free_shader_code(&spirv);
    return result;
}

TEST(DxbcAssembler, Md5KnownAnswers) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // Lengths matter here: 62 bytes leave no room in a 64-byte block for the 0x80 marker and
    // 8-byte length, so padding spills into a second block, while 80 bytes already exceed one
    // block.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        const auto digest = dxbc::md5(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size());
        char hex[33];
        // Each call writes two digits and a terminator that the next call overwrites; the last
        // starts at index 30 and ends at 32, hence 33 bytes.
        for (int i = 0; i < 16; i++) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        EXPECT_STREQ(hex, c.digest) << '"' << c.input << '"';
    }
}

TEST(DxbcAssembler, ContainerLayoutInRawWords) {
    const auto bytes = dxbc_shaders::trianglePixel();
    // The fixed header takes 32 bytes: tag, 16-byte checksum at 4, version at 20, total size at
    // 24, chunk count at 28. Fatal assertions stop the test before later reads could run past the
    // end.
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ(memcmp(bytes.data(), "DXBC", 4), 0);
    EXPECT_EQ(wordAt(bytes, 20), 1u);
    EXPECT_EQ(wordAt(bytes, 24), bytes.size());
    ASSERT_EQ(wordAt(bytes, 28), 3u);
    const char* tags[] = {"ISGN", "OSGN", "SHEX"};
    for (uint32_t i = 0; i < 3; i++) {
        // Chunk offsets follow the header, at 32, 36 and 40. Each points to a tag and a data size,
        // 8 bytes before the chunk's data.
        const uint32_t offset = wordAt(bytes, 32 + 4 * i);
        ASSERT_LT(offset + 8, bytes.size());
        EXPECT_EQ(memcmp(bytes.data() + offset, tags[i], 4), 0) << i;
    }
    // OSGN: one element, its name at offset 32 of the chunk data.
    const uint32_t osgn = wordAt(bytes, 36) + 8;
    // The element record starts at data offset 8 and takes 24 bytes, so the name lands at 8 + 24 =
    // 32. Within it, the component type is at +12 and the mask at +20.
    EXPECT_EQ(wordAt(bytes, osgn), 1u);
    EXPECT_EQ(wordAt(bytes, osgn + 4), 8u);
    EXPECT_EQ(wordAt(bytes, osgn + 8), 32u);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + osgn + 32), "SV_Target");
    EXPECT_EQ(wordAt(bytes, osgn + 20), 3u);    // float
    EXPECT_EQ(bytes[osgn + 28], 0xF);           // mask
    // The program: pixel shader 5.0, its length in words, then mov o0, cb0[0] with its length in bits 24-30.
    const uint32_t shex = wordAt(bytes, 40) + 8;
    EXPECT_EQ(wordAt(bytes, shex), 0x00000050u);
    // The program counts words, including its own two leading ones, while the chunk header counts
    // bytes, hence the factor of 4.
    EXPECT_EQ(wordAt(bytes, shex + 4) * 4, wordAt(bytes, wordAt(bytes, 40) + 4));
    // The finished container already holds its checksum, so the values can agree only if the
    // stored checksum does not influence the computation.
    const auto checksum = dxbc::checksum(bytes.data(), bytes.size());
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(wordAt(bytes, 4 + 4 * i), checksum[i]);
}

TEST(DxbcAssembler, VkdThreeDCompilesEveryTestShaderAndRejectsABadChecksum) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"triangle vertex", dxbc_shaders::triangleVertex()},
        {"triangle pixel", dxbc_shaders::trianglePixel()},
        {"full-screen vertex", dxbc_shaders::fullscreenVertex()},
        {"static-sampler pixel", dxbc_shaders::staticSamplePixel()},
        {"store compute", dxbc_shaders::storeCompute()},
    };
    for (const Case& c : cases) {
        std::string messages;
        EXPECT_EQ(compileToSpirv(c.bytes, messages), 0) << c.name << ": " << messages;
        // Data lengths on both sides of the checksum's 56-byte boundary are covered by the five.
        auto corrupted = c.bytes;
        // Byte 4 is the first checksum byte. Flipping one bit there leaves the chunks intact, so a
        // refusal must come from the checksum comparison.
        corrupted[4] ^= 0x01;
        EXPECT_NE(compileToSpirv(corrupted, messages), 0) << c.name;
    }
}

TEST(DxbcAssembler, VkdThreeDReadsTheSignaturesBack) {
    const auto bytes = dxbc_shaders::fullscreenVertex();
    // The code descriptor only borrows the pointer, so bytes must stay alive while it is parsed.
    vkd3d_shader_code code = {bytes.data(), bytes.size()};
    vkd3d_shader_signature signature = {};
    char* messages = nullptr;
    ASSERT_EQ(vkd3d_shader_parse_input_signature(&code, &signature, &messages), 0);
    vkd3d_shader_free_messages(messages);
    ASSERT_EQ(signature.element_count, 1u);
    const vkd3d_shader_signature_element& element = signature.elements[0];
    EXPECT_STREQ(element.semantic_name, "SV_VertexID");
    EXPECT_EQ(element.semantic_index, 0u);
    EXPECT_EQ(element.sysval_semantic, VKD3D_SHADER_SV_VERTEX_ID);
    EXPECT_EQ(element.component_type, VKD3D_SHADER_COMPONENT_UINT);
    EXPECT_EQ(element.register_index, 0u);
    // A vertex ID is a single scalar, so only the x bit is set; bits above the low byte are
    // ignored.
    EXPECT_EQ(element.mask & 0xFF, 0x1u);
    vkd3d_shader_free_shader_signature(&signature);
}

TEST(DxbcAssembler, TokensOfOperandsAndInstructions) {
    using namespace dxbc;
    // add r1.xy, v0.yxww, l(1.0): components, selection, file, index count, immediates.
    Program program(Stage::Vertex);
    program.emit(op::Add, {dst(File::Temp, {1}, "xy"), src(File::Input, {0}, "yxw"), imm(0x3F800000)});
    // The add takes 1 + 2 + 2 + 2 = 7 words, stored in bits 24-30, and the two program words bring
    // the total to 9. The swizzle puts two bits per component from bit 4: y, x, w, w gives 1 + 0 +
    // 48 + 192 = 0xF1. The three-letter "yxw" is filled up by repeating its last letter.
    const std::vector<uint32_t> expected = {
        0x00010050, 9,
        0x07000000,
        0x00100032, 1,   // 4 components, mask xy, temp, one index
        0x00101F16, 0,   // swizzle y x w w, input, one index
        0x00004001, 0x3F800000,
    };
    EXPECT_EQ(program.tokens(), expected);
    // Selecting one component stores its index in bits 4-5, so z gives 0x20; two indices set the
    // count at bit 20 to 2, and both follow as words.
    EXPECT_EQ(scalar(File::ConstantBuffer, {0, 2}, 'z').tokens, (std::vector<uint32_t>{0x0020802A, 0, 2}));
    EXPECT_THROW(swizzle("xyzwx"), std::invalid_argument);
    EXPECT_THROW(mask("q"), std::invalid_argument);
}

}  // namespace
