// The texture decode shader on the machine's Vulkan device: TMEM is built by
// replaying loads of an RDRAM image, decoded on the GPU, and every texel is
// compared with a reference that reads the image straight from RDRAM.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gbi/interpreter/state.hpp"
#include "gpu_fixture.hpp"
#include "shaders/builtin_shaders.hpp"
#include "shaders/descriptor_sets.hpp"

using namespace Vidra;

namespace {

// The image and the palette lie far apart in the 1 MiB RAM. The largest case image, 24 x 10 at 32
// bits, is 960 bytes, so it ends long before PaletteAddress.
constexpr uint64_t RAMBytes = 0x100000;
constexpr uint32_t ImageAddress = 0x10000;
constexpr uint32_t PaletteAddress = 0x40000;
constexpr uint32_t TlutRGBA16 = 0x8000;
constexpr uint32_t TlutIA16 = 0xC000;

// These numbers go unchanged into the RDP calls and the shader's push constants, so they cannot be
// renumbered.
enum Fmt : uint8_t { RGBA = 0, CI = 2, IA = 3, I = 4 };

// A texel takes 4 << siz bits, so siz 0 is 4 bits and siz 3 is 32. A tlut of 0 means no palette is
// loaded. Rows must fill whole 8-byte TMEM words, because buildTMEM divides the row size by 8 with
// no rounding.
struct Case {
    const char* name;
    uint8_t fmt;
    uint8_t siz;
    uint32_t width;
    uint32_t height;
    uint32_t tlut;
    uint8_t palette;
    bool block;  // loaded with load block instead of load tile
};

// The texture as the game drew it into RDRAM: texel (x, y) of a siz-bit image.
struct Reference {
    // Both members are references, so the RAM vector and the case must outlive this object.
    const std::vector<uint8_t>& ram;
    const Case& c;

    // RDRAM holds each 32-bit word in host order, so guest byte 0 of a word is at index 3 and
    // guest byte 1 at index 2.
    uint8_t guest(uint32_t a) const { return ram[a ^ 3]; }
    // Four-bit texels need their own branch, since siz - 1 would be a negative shift. A 32-wide
    // row is 16 bytes at siz 0 and 128 at siz 3.
    uint32_t rowBytes() const { return c.siz == 0 ? c.width / 2 : c.width << (c.siz - 1); }
    // Gives the raw texel, assembled big-endian from guest bytes. Two 4-bit texels share a byte,
    // the even x in the high nibble.
    uint32_t bits(uint32_t x, uint32_t y) const {
        const uint32_t row = ImageAddress + y * rowBytes();
        switch (c.siz) {
            case 0: {
                const uint8_t b = guest(row + x / 2);
                return (x % 2 == 0) ? b >> 4 : b & 0xF;
            }
            case 1: return guest(row + x);
            case 2: return (uint32_t(guest(row + 2 * x)) << 8) | guest(row + 2 * x + 1);
            default:
                return (uint32_t(guest(row + 4 * x)) << 24) | (uint32_t(guest(row + 4 * x + 1)) << 16) |
                       (uint32_t(guest(row + 4 * x + 2)) << 8) | guest(row + 4 * x + 3);
        }
    }
    // Red goes in the lowest byte, so on a little-endian host the value equals the four R, G, B, A
    // bytes the test copies out of the readback.
    static uint32_t pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
    // Repeating the top bits at the bottom spreads 0..31 over 0..255: 31 gives 248 | 7 = 255, and
    // 16 gives 128 | 4 = 132.
    static uint32_t five(uint32_t v) { return (v << 3) | (v >> 2); }
    static uint32_t rgba16(uint32_t v) {
        return pack(five((v >> 11) & 31), five((v >> 6) & 31), five((v >> 1) & 31), (v & 1) ? 255 : 0);
    }
    static uint32_t ia16(uint32_t v) { return pack(v >> 8, v >> 8, v >> 8, v & 0xFF); }
    // Entries are two bytes each, big-endian. The tlut mode alone picks how they are read; the
    // image's own format plays no part.
    uint32_t paletteEntry(uint32_t index) const {
        const uint32_t at = PaletteAddress + 2 * index;
        const uint32_t v = (uint32_t(guest(at)) << 8) | guest(at + 1);
        return c.tlut == TlutIA16 ? ia16(v) : rgba16(v);
    }
    uint32_t texel(uint32_t x, uint32_t y) const {
        const uint32_t v = bits(x, y);
        if (c.fmt == CI) {
            // A 4-bit index picks within one of sixteen 16-entry palettes: palette 5 with index 3
            // reads entry 83. An 8-bit index spans all 256 entries, so c.palette is ignored.
            return paletteEntry(c.siz == 0 ? (uint32_t(c.palette) << 4) | v : v);
        }
        if (c.fmt == RGBA) {
            return c.siz == 2 ? rgba16(v) : pack(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        }
        if (c.fmt == IA) {
            if (c.siz == 0) {
                const uint32_t i = v >> 1;
                // Three intensity bits are repeated to fill eight: i = 5 gives 160 | 20 | 2 = 182,
                // and 7 gives 255. The lowest bit of the texel is a one-bit alpha.
                const uint32_t grey = (i << 5) | (i << 2) | (i >> 1);
                return pack(grey, grey, grey, (v & 1) ? 255 : 0);
            }
            if (c.siz == 1) {
                // Multiplying a nibble by 17 repeats it in both halves of the byte, so 0xA becomes
                // 0xAA and 15 becomes 255.
                return pack((v >> 4) * 17, (v >> 4) * 17, (v >> 4) * 17, (v & 15) * 17);
            }
            return ia16(v);
        }
        // What remains is format I, where alpha takes the intensity too instead of being opaque.
        const uint32_t grey = c.siz == 0 ? v * 17 : v;
        return pack(grey, grey, grey, grey);
    }
};

class TextureDecodeTest : public gpu_test::GpuTest {
protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(RAMBytes);
    uint32_t miInterrupt = 0;

    // TMEM after the loads a game would issue for this texture.
    void buildTMEM(State& state, const Case& c, LoadTile& drawTile) {
        RDP& rdp = *state.rdp;
        const uint32_t rowBytes = c.siz == 0 ? c.width / 2 : c.width << (c.siz - 1);
        // A 32-bit RGBA row takes half its bytes in each TMEM half.
        const uint16_t line = uint16_t((c.fmt == RGBA && c.siz == 3 ? rowBytes / 2 : rowBytes) / 8);
        if (c.block) {
            // The usual block load: the image as 16-bit texels, one row per `line` words.
            const uint32_t words = rowBytes * c.height / 8;
            rdp.setTextureImage(c.fmt, 2, 1, ImageAddress);
            rdp.setTile(7, c.fmt, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
            rdp.loadBlock(7, 0, 0, uint16_t(words * 4 - 1), uint16_t((2048 + line - 1) / line));
        } else {
            rdp.setTextureImage(c.fmt, c.siz, uint16_t(c.width), ImageAddress);
            rdp.setTile(7, c.fmt, c.siz, line, 0, 0, 0, 0, 0, 0, 0, 0);
            // Tile corners are inclusive and carry two fraction bits: a width of 20 gives 19 << 2
            // = 76.
            rdp.loadTile(7, 0, 0, uint16_t((c.width - 1) << 2), uint16_t((c.height - 1) << 2));
        }
        if (c.tlut != 0) {
            const uint32_t entries = c.siz == 0 ? 16 : 256;
            // Palettes go in the upper half of TMEM, from word 256, with one whole word per entry.
            // Palette 5 of a 4-bit image therefore starts at word 336, and its source is 160 bytes
            // into the palette image. The colour-index images stay below word 256, so neither load
            // overwrites the other.
            const uint16_t paletteWord = uint16_t(256 + (c.siz == 0 ? 16 * c.palette : 0));
            // A 4-bit palette p is entries 16p..16p+15 of the palette image.
            const uint32_t paletteImage = PaletteAddress + (c.siz == 0 ? 32u * c.palette : 0u);
            rdp.setTextureImage(RGBA, 2, uint16_t(entries), paletteImage);
            rdp.setTile(6, RGBA, 0, 0, paletteWord, 0, 0, 0, 0, 0, 0, 0);
            rdp.loadTLUT(6, 0, 0, uint16_t((entries - 1) << 2), 0);
        }
        // The loads recorded by the calls above are replayed in their recorded order to build the
        // TMEM that the test hands to decode.
        for (const LoadOperation& load : state.currentWorkload().drawData.loadOperations) {
            rdp.replayLoadOperation(load);
        }
        drawTile = LoadTile{};
        drawTile.fmt = c.fmt;
        drawTile.siz = c.siz;
        drawTile.line = line;
        drawTile.tmem = 0;
        drawTile.palette = c.palette;
    }

    // Runs the compute shader once over a width x height output and returns its RGBA8 bytes. A
    // shader that is not found gives an empty vector, which the caller's size check turns into a
    // fatal failure. ASSERT macros cannot be used here because the function returns a value.
    std::vector<uint8_t> decode(const uint8_t* tmem, const LoadTile& tile, uint32_t width, uint32_t height,
                                uint32_t tlut) {
        const BuiltinShader* builtin = findBuiltinShader("texture_decode_cs");
        EXPECT_NE(builtin, nullptr);
        if (builtin == nullptr) {
            return {};
        }
        auto shader = device->createShader(builtin->words, builtin->wordCount * 4, builtin->entryPoint,
                                           RenderShaderFormat::SPIRV);
        TextureDecodeDescriptorSet set(device.get());
        RenderPipelineLayoutBuilder builder;
        builder.begin();
        // The 32 bytes are the eight 32-bit values of `constants` below; the two must change
        // together.
        builder.addPushConstant(0, 0, 0, 32, RenderShaderStage::COMPUTE);
        builder.addDescriptorSet(set);
        builder.end();
        auto layout = device->createPipelineLayout(builder.layoutDesc);
        auto pipeline = device->createComputePipeline({layout.get(), shader.get(), nullptr, 0});

        // TMEM is bound as a 4096-texel line of unsigned bytes, so the shader reads raw bytes
        // without filtering or normalising.
        RenderTextureDesc tmemDesc;
        tmemDesc.dimension = RenderTextureDimension::TEXTURE_1D;
        tmemDesc.width = 4096;
        tmemDesc.height = 1;
        tmemDesc.depth = 1;
        tmemDesc.mipLevels = 1;
        tmemDesc.format = RenderFormat::R8_UINT;
        auto tmemTexture = device->createTexture(tmemDesc);
        auto output = makeTexture(width, height, RenderFormat::R8G8B8A8_UNORM,
                                  RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS);
        auto upload = makeBuffer(4096, RenderHeapType::UPLOAD);
        std::memcpy(upload->map(0, nullptr), tmem, 4096);
        upload->unmap(0, nullptr);
        // The layouts named here must match those the barriers in the command list leave the
        // textures in at the dispatch.
        set.get()->setTexture(set.input, tmemTexture.get(), RenderTextureLayout::SHADER_READ, nullptr);
        set.get()->setTexture(set.output, output.get(), RenderTextureLayout::GENERAL, nullptr);

        // The order is the shader's push constant order. tmem and line are kept in 8-byte words
        // and passed as bytes, so a line of 5 becomes 40.
        const uint32_t constants[8] = {width, height, tile.fmt, tile.siz, uint32_t(tile.tmem) * 8,
                                       uint32_t(tile.line) * 8, tlut, tile.palette};
        run([&](RenderCommandList& commands) {
            const RenderTextureBarrier toCopy(tmemTexture.get(), RenderTextureLayout::COPY_DEST);
            commands.barriers(RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
            commands.copyTextureRegion(RenderTextureCopyLocation::Subresource(tmemTexture.get()),
                                       RenderTextureCopyLocation::PlacedFootprint(upload.get(), RenderFormat::R8_UINT,
                                                                                  4096, 1, 1, 4096));
            // The copy must finish before the shader reads TMEM, and the output must be in GENERAL
            // layout before it is written as a storage image.
            const RenderTextureBarrier toDecode[] = {{tmemTexture.get(), RenderTextureLayout::SHADER_READ},
                                                     {output.get(), RenderTextureLayout::GENERAL}};
            commands.barriers(RenderBarrierStage::COMPUTE, nullptr, 0, toDecode, 2);
            commands.setPipeline(pipeline.get());
            commands.setComputePipelineLayout(layout.get());
            commands.setComputePushConstants(0, constants);
            commands.setComputeDescriptorSet(set.get(), 0);
            // Rounding up covers sizes that are not multiples of 8: 20 x 11 dispatches 3 x 2
            // groups.
            commands.dispatch((width + 7) / 8, (height + 7) / 8, 1);
        });
        return readTexture(output.get(), width, height, RenderFormat::R8G8B8A8_UNORM);
    }
};

TEST_F(TextureDecodeTest, EveryFormatAndBothPalettesMatchTheImageInRDRAM) {
    // The bytes depend on their address, and the two shifts break the 256-byte period of the
    // product, so reading a wrong row or palette entry is likely to show as a wrong colour.
    for (size_t a = 0; a < ram.size(); a++) {
        ram[a] = uint8_t((a * 151 + 17) ^ (a >> 7) ^ (a >> 13));
    }
    const Case cases[] = {
        {"RGBA16", RGBA, 2, 20, 11, 0, 0, false},
        {"RGBA16 by block", RGBA, 2, 32, 12, 0, 0, true},
        {"RGBA32", RGBA, 3, 24, 10, 0, 0, false},
        {"IA4", IA, 0, 32, 9, 0, 0, false},
        {"IA8", IA, 1, 24, 10, 0, 0, false},
        {"IA16", IA, 2, 16, 12, 0, 0, false},
        {"I4", I, 0, 48, 8, 0, 0, false},
        {"I8", I, 1, 16, 14, 0, 0, false},
        {"CI4 with RGBA16 palette", CI, 0, 32, 10, TlutRGBA16, 5, false},
        {"CI4 with IA16 palette", CI, 0, 16, 10, TlutIA16, 11, false},
        {"CI8 with RGBA16 palette", CI, 1, 24, 9, TlutRGBA16, 0, false},
        {"CI8 with IA16 palette", CI, 1, 32, 8, TlutIA16, 0, false},
    };
    for (const Case& c : cases) {
        // A fresh State for each case keeps one case's load operations and TMEM out of the next.
        State state(ram.data(), &miInterrupt, [] {}, RAMBytes);
        LoadTile tile;
        buildTMEM(state, c, tile);
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<uint8_t> texels = decode(state.rdp->tmem, tile, c.width, c.height, c.tlut);
        // This must be fatal, since the loop below indexes texels by the case's size.
        ASSERT_EQ(texels.size(), size_t(c.width) * c.height * 4) << c.name;
        const Reference reference{ram, c};
        uint32_t mismatches = 0;
        for (uint32_t y = 0; y < c.height; y++) {
            for (uint32_t x = 0; x < c.width; x++) {
                uint32_t got;
                std::memcpy(&got, texels.data() + (size_t(y) * c.width + x) * 4, 4);
                const uint32_t expected = reference.texel(x, y);
                // The count rises on each mismatch, but the first four alone are printed.
                // Coordinates come out in decimal because std::hex is set after them.
                if (got != expected && mismatches++ < 4) {
                    ADD_FAILURE() << c.name << " texel " << x << "," << y << ": got " << std::hex << got
                                  << " expected " << expected;
                }
            }
        }
        EXPECT_EQ(mismatches, 0u) << c.name;
    }
}

}  // namespace
