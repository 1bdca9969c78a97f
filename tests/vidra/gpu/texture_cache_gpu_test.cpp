// The texture cache on the machine's Vulkan device: TMEM built by replaying
// the loads of an RDRAM image goes through the texture thread and comes back
// as the texels a CPU decode of the image gives; DDS files made by ImageMagick
// load and their texels, fetched by the GPU, match ImageMagick's own decode.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/core/render_worker.hpp"
#include "fetch_level_comp.h"
#include "gbi/interpreter/state.hpp"
#include "gpu_fixture.hpp"
#include "shaders/descriptor_sets.hpp"
#include "shaders/shader_library.hpp"
#include "support/scratch_dir.hpp"
#include "textures/low_mip_cache.hpp"
#include "textures/texture_cache.hpp"

using namespace Vidra;

namespace {

// The image and the palette lie 0x40000 bytes apart. The largest image here, 16 x 12 at 32 bits,
// takes 768 bytes and a full palette 512, so neither can run into the other.
constexpr uint64_t RAMBytes = 0x100000;
constexpr uint32_t ImageAddress = 0x20000;
constexpr uint32_t PaletteAddress = 0x60000;

enum Fmt : uint8_t { RGBA = 0, CI = 2, IA = 3, I = 4 };

// One texture to load and decode. A texel has 4 << siz bits, so siz 0 is 4 bits and siz 3 is 32. A
// tlut of 0 means no palette load, 0xC000 reads palette entries as IA16 and other values read them
// as RGBA16. The palette field picks a bank of 16 entries and matters only to 4-bit indices.
struct Case {
    const char* name;
    uint8_t fmt;
    uint8_t siz;
    uint32_t width;
    uint32_t height;
    uint32_t tlut;
    uint8_t palette;
};

// The image as it lies in RDRAM, read texel by texel the way the console
// would show it.
uint32_t cpuTexel(const std::vector<uint8_t>& ram, const Case& c, uint32_t x, uint32_t y) {
    // RDRAM is kept as 32-bit words in host byte order, so a console byte address is flipped
    // within its word: 0x20001 reads ram[0x20002].
    auto byte = [&](uint32_t address) { return uint32_t(ram[address ^ 3]); };
    // Rows follow each other without padding, so one bit offset finds any texel. In a 48-wide I4
    // image a row is 192 bits, and texel (3, 1) is at bit 204, the low nibble of byte 25.
    const uint32_t rowBits = c.width * (4u << c.siz);
    const uint32_t bit = y * rowBits + x * (4u << c.siz);
    const uint32_t at = ImageAddress + bit / 8;
    uint32_t v = 0;
    switch (c.siz) {
        // Two texels share a byte and the left one is in the high nibble, so an offset divisible
        // by 8 takes the upper four bits.
        case 0: v = (bit % 8 == 0) ? byte(at) >> 4 : byte(at) & 15; break;
        case 1: v = byte(at); break;
        case 2: v = byte(at) << 8 | byte(at + 1); break;
        default: v = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3); break;
    }
    // Red goes in the lowest byte. On a little-endian host this equals the four bytes of an
    // R8G8B8A8 texel copied into a uint32_t, which is how the test reads them.
    auto rgba = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; };
    // The rasteriser widens channels by repeating their high bits.
    auto from5 = [](uint32_t five) { return (five << 3) | (five >> 2); };
    // Five bits each for red, green and blue, then one bit of alpha. 0x8421 has 16 in each colour,
    // which widens to 132, and its set low bit gives alpha 255.
    auto rgba16 = [&](uint32_t p) {
        return rgba(from5(p >> 11), from5((p >> 6) & 31), from5((p >> 1) & 31), (p & 1) * 255);
    };
    auto ia16 = [&](uint32_t p) { return rgba(p >> 8, p >> 8, p >> 8, p & 255); };
    if (c.fmt == CI) {
        // A 4-bit index is offset by its bank: palette 6 and value 5 give entry 101, read from
        // PaletteAddress + 202. An 8-bit index covers all 256 entries and ignores the bank.
        const uint32_t index = c.siz == 0 ? uint32_t(c.palette) * 16 + v : v;
        const uint32_t entry = byte(PaletteAddress + 2 * index) << 8 | byte(PaletteAddress + 2 * index + 1);
        return c.tlut == 0xC000 ? ia16(entry) : rgba16(entry);
    }
    if (c.fmt == RGBA) {
        return c.siz == 2 ? rgba16(v) : rgba(v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);
    }
    if (c.fmt == IA) {
        if (c.siz == 0) {
            // Three bits of intensity are repeated to fill eight, with the last bit as alpha. For
            // v = 11 the intensity is 5, giving 160 | 20 | 2 = 182, and alpha is 255.
            const uint32_t i = ((v >> 1) << 5) | ((v >> 1) << 2) | ((v >> 1) >> 1);
            return rgba(i, i, i, (v & 1) * 255);
        }
        if (c.siz == 1) {
            // Multiplying a nibble by 17 repeats it, so 0xA becomes 0xAA and 15 reaches exactly
            // 255.
            return rgba((v >> 4) * 17, (v >> 4) * 17, (v >> 4) * 17, (v & 15) * 17);
        }
        return ia16(v);
    }
    // Intensity textures have no alpha of their own: the intensity is returned in all four
    // channels.
    const uint32_t i = c.siz == 0 ? v * 17 : v;
    return rgba(i, i, i, i);
}

class TextureCacheGpuTest : public gpu_test::GpuTest {
protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(RAMBytes);
    uint32_t miInterrupt = 0;

    // TMEM after a load tile of the image (and a TLUT load of its palette).
    std::vector<uint8_t> loadTMEM(const Case& c, LoadTile* drawTile) {
        // A new State for each call keeps the recorded loads and the TMEM of one case out of the
        // next.
        State state(ram.data(), &miInterrupt, [] {}, RAMBytes);
        RDP& rdp = *state.rdp;
        // Shifting by siz counts half bytes, hence the division: 24 texels of 16 bits give 48
        // bytes.
        const uint32_t rowBytes = (c.width << c.siz) / 2;
        // The line is counted in 8-byte TMEM words. 32-bit texels are split between the two halves
        // of TMEM, so each half holds only half the row: 16 texels are 64 bytes, but the line is
        // 4, not 8. Every case has rows of whole words, so the division loses nothing.
        const auto line = uint16_t((c.siz == 3 ? rowBytes / 2 : rowBytes) / 8);
        rdp.setTextureImage(c.fmt, c.siz, uint16_t(c.width), ImageAddress);
        rdp.setTile(7, c.fmt, c.siz, line, 0, 0, 0, 0, 0, 0, 0, 0);
        // Tile corners are inclusive and carry two fraction bits, so a width of 24 is passed as 23
        // << 2 = 92.
        rdp.loadTile(7, 0, 0, uint16_t((c.width - 1) << 2), uint16_t((c.height - 1) << 2));
        if (c.tlut != 0) {
            const uint32_t entries = c.siz == 0 ? 16 : 256;
            // A 4-bit case loads just its own bank of 16 two-byte entries, so palette 6 starts 192
            // bytes into the palette.
            rdp.setTextureImage(RGBA, 2, uint16_t(entries), PaletteAddress + (c.siz == 0 ? 32u * c.palette : 0u));
            // Palettes live in the upper half of TMEM, from word 256, and each entry fills a whole
            // word. Bank 6 therefore goes to word 256 + 96 = 352, where the decoder looks for it.
            rdp.setTile(6, RGBA, 0, 0, uint16_t(256 + (c.siz == 0 ? 16 * c.palette : 0)), 0, 0, 0, 0, 0, 0, 0);
            rdp.loadTLUT(6, 0, 0, uint16_t((entries - 1) << 2), 0);
        }
        // The loads are replayed in the order they were recorded, and TMEM is read only after the
        // last one.
        for (const LoadOperation& load : state.currentWorkload().drawData.loadOperations) {
            rdp.replayLoadOperation(load);
        }
        *drawTile = LoadTile{};
        // Only the fields that describe the texel layout are set. The rest keep their defaults,
        // including the TMEM address, which matches the image load at word 0.
        drawTile->fmt = c.fmt;
        drawTile->siz = c.siz;
        drawTile->line = line;
        drawTile->palette = c.palette;
        // TMEM is copied out in full because state, and rdp with it, ends with this call.
        return std::vector<uint8_t>(rdp.tmem, rdp.tmem + 4096);
    }
};

TEST_F(TextureCacheGpuTest, RequestsDecodedByTheTextureThreadMatchACPUDecode) {
    // The product alone repeats every 256 bytes. The shifted terms vary it over longer distances,
    // so a texel taken from a wrong row or address is likely to differ.
    for (size_t a = 0; a < ram.size(); a++) {
        ram[a] = uint8_t((a * 97 + 31) ^ (a >> 6) ^ (a >> 11));
    }
    const Case cases[] = {
        {"RGBA16", RGBA, 2, 24, 13, 0, 0},
        {"RGBA32", RGBA, 3, 16, 12, 0, 0},
        {"IA4", IA, 0, 32, 10, 0, 0},
        {"IA8", IA, 1, 16, 9, 0, 0},
        {"IA16", IA, 2, 16, 11, 0, 0},
        {"I4", I, 0, 48, 7, 0, 0},
        {"I8", I, 1, 24, 10, 0, 0},
        {"CI4 through an RGBA16 palette", CI, 0, 32, 9, 0x8000, 6},
        {"CI8 through an IA16 palette", CI, 1, 24, 10, 0xC000, 0},
    };
    RenderWorker direct(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
    RenderWorker copy(device.get(), "Texture Copy", RenderCommandListType::COPY);
    ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface.get(), device.get());
    {
        // The cache uses the workers and the library, so it sits in an inner scope and is
        // destroyed before them.
        TextureCache cache(&direct, &copy, 1, &library);
        // Two rounds: the second reuses the upload buffers and descriptor sets of the first.
        for (int round = 0; round < 2; round++) {
            // Keys are simply numbered, 100 to 108 and then 200 to 208. As the second round shares
            // no key with the first, its lookups cannot be answered by textures already made.
            uint64_t hash = 100 * (round + 1);
            for (const Case& c : cases) {
                LoadTile tile;
                const std::vector<uint8_t> tmem = loadTMEM(c, &tile);
                cache.queueUpload(hash++, 0, tmem.data(), uint32_t(tmem.size()), c.width, c.height, c.tlut, tile,
                                  true);
            }
            // Decoding happens on another thread, so the queue has to drain before any key is
            // looked up.
            cache.waitForUploadQueueEmpty();
            // Restarting the count pairs each case with the key it was queued under, which works
            // because both loops walk the cases in the same order.
            hash = 100 * (round + 1);
            for (const Case& c : cases) {
                uint32_t slot = 0;
                ASSERT_TRUE(cache.touchTextureIndex(hash++, 0, &slot)) << c.name;
                CachedTexture* texture = cache.textureAt(slot);
                ASSERT_NE(texture, nullptr);
                ASSERT_NE(texture->texture, nullptr);
                const std::vector<uint8_t> texels =
                    readTexture(texture->texture.get(), c.width, c.height, RenderFormat::R8G8B8A8_UNORM);
                uint32_t mismatches = 0;
                for (uint32_t y = 0; y < c.height; y++) {
                    for (uint32_t x = 0; x < c.width; x++) {
                        uint32_t got;
                        std::memcpy(&got, &texels[(size_t(y) * c.width + x) * 4], 4);
                        const uint32_t expected = cpuTexel(ram, c, x, y);
                        // The counter rises only for texels that differ, and the first three are
                        // printed. A wholly wrong texture thus gives a short log while the total
                        // is still reported below.
                        if (got != expected && mismatches++ < 3) {
                            ADD_FAILURE() << c.name << " at " << x << "," << y << ": " << std::hex << got
                                          << " instead of " << expected;
                        }
                    }
                }
                EXPECT_EQ(mismatches, 0u) << c.name;
            }
        }
        // Grown to the largest batch, never one per request of both rounds.
        EXPECT_LE(cache.uploadBuffers.size(), std::size(cases));
        EXPECT_EQ(cache.decodeDescriptorSets.size(), cache.uploadBuffers.size());
    }
}

class ReplacementImageGpuTest : public gpu_test::GpuTest {
protected:
    test_support::ScratchDir scratch;

    // Runs ImageMagick and returns the bytes of the file it wrote. The format prefix goes inside
    // the quotes with the path, as in 'rgba:/dir/dxt1.dds.rgba', while the arguments reach the
    // shell as given and must bring their own quotes.
    std::vector<uint8_t> convert(const std::string& arguments, const std::string& output,
                                 const std::string& format = "") {
        const std::string path = (scratch.path() / output).string();
        const std::string command = "convert " + arguments + " '" + format + path + "' 2>&1";
        // An ASSERT cannot be used in a function that returns a value. After a failed command the
        // test goes on, and a file that was not written reads as an empty vector.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<uint8_t> imageMagickDecode(const std::string& file) {
        // The [0] selects the first image of the file, which is the full-size level when there are
        // mipmaps. The raw output has no header, just four bytes per texel, so it compares
        // directly with what fetch returns.
        return convert("'" + (scratch.path() / file).string() + "[0]' -depth 8", file + ".rgba", "rgba:");
    }

    // The uploaded texture moved to shader reads, as the texture thread does after a load.
    std::unique_ptr<CachedTexture> upload(const std::vector<uint8_t>& bytes) {
        // The upload buffer is declared outside the lambda because the recorded commands still
        // need it after recording ends; it lasts until run has returned.
        std::unique_ptr<RenderBuffer> buffer;
        std::unique_ptr<CachedTexture> texture;
        run([&](RenderCommandList& commands) {
            texture = loadTextureFromBytes(device.get(), &commands, bytes, &buffer);
            // A failed load gives null, which is passed on for the caller to assert, and no
            // barrier is recorded for it.
            if (texture != nullptr) {
                const RenderTextureBarrier toRead(texture->texture.get(), RenderTextureLayout::SHADER_READ);
                commands.barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
            }
        });
        return texture;
    }

    // Level `level` of the texture as the GPU decodes it, RGBA8 per texel.
    std::vector<uint8_t> fetch(RenderTexture* texture, uint32_t width, uint32_t height, int32_t level) {
        auto shader = device->createShader(fetch_level_comp, sizeof(fetch_level_comp), "main",
                                           RenderShaderFormat::SPIRV);
        TextureDecodeDescriptorSet set(device.get());
        RenderPipelineLayoutBuilder builder;
        builder.begin();
        // The 16 bytes are the four int32_t constants below: width, height, level and a zero that
        // fills the block.
        builder.addPushConstant(0, 0, 0, 16, RenderShaderStage::COMPUTE);
        builder.addDescriptorSet(set);
        builder.end();
        auto layout = device->createPipelineLayout(builder.layoutDesc);
        auto pipeline = device->createComputePipeline({layout.get(), shader.get(), nullptr, 0});
        auto output = makeTexture(width, height, RenderFormat::R8G8B8A8_UNORM,
                                  RenderTextureFlag::STORAGE | RenderTextureFlag::UNORDERED_ACCESS);
        set.get()->setTexture(set.input, texture, RenderTextureLayout::SHADER_READ, nullptr);
        set.get()->setTexture(set.output, output.get(), RenderTextureLayout::GENERAL, nullptr);
        const int32_t constants[4] = {int32_t(width), int32_t(height), level, 0};
        run([&](RenderCommandList& commands) {
            // The output is new, so it must be moved to the layout its descriptor names before the
            // shader writes to it.
            const RenderTextureBarrier toWrite(output.get(), RenderTextureLayout::GENERAL);
            commands.barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &toWrite, 1);
            commands.setPipeline(pipeline.get());
            commands.setComputePipelineLayout(layout.get());
            commands.setComputePushConstants(0, constants);
            commands.setComputeDescriptorSet(set.get(), 0);
            // One group covers 8 x 8 texels and partial groups are rounded up: 10 x 6 needs 2 x 1
            // groups.
            commands.dispatch((width + 7) / 8, (height + 7) / 8, 1);
        });
        return readTexture(output.get(), width, height, RenderFormat::R8G8B8A8_UNORM);
    }

    // Every channel within `tolerance`: block decoders may round their
    // interpolated colours differently.
    static void expectClose(const std::vector<uint8_t>& got, const std::vector<uint8_t>& expected, int tolerance,
                            const std::string& what) {
        // Sizes are compared first, and a mismatch returns at once, because the loop indexes both
        // vectors by the length of got.
        ASSERT_EQ(got.size(), expected.size()) << what;
        int worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < got.size(); i++) {
            const int difference = std::abs(int(got[i]) - int(expected[i]));
            // The strict comparison keeps the first byte with the largest difference, so a failure
            // names one position instead of flooding the log.
            if (difference > worst) {
                worst = difference;
                at = i;
            }
        }
        EXPECT_LE(worst, tolerance) << what << ": byte " << at << " is " << int(got[at]) << ", ImageMagick "
                                    << int(expected[at]);
    }
};

TEST_F(ReplacementImageGpuTest, ImageMagickDDSFilesShowImageMagicksPixels) {
    // DXT1 of a size that is not a whole number of blocks: the texture is padded to 12 x 8.
    const auto dxt1 = convert("-seed 3 -size 10x6 plasma:fractal -define dds:compression=dxt1 "
                              "-define dds:mipmaps=0",
                              "dxt1.dds");
    // The alpha ramp runs down the image, row 3 of 12 being a quarter opaque, so the separate
    // alpha blocks of DXT5 hold varying values too.
    const auto dxt5 = convert("-seed 5 -size 16x12 plasma:fractal -alpha set -channel A -fx 'j/h' +channel "
                              "-define dds:compression=dxt5 -define dds:mipmaps=0",
                              "dxt5.dds");
    auto texture = upload(dxt1);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, RenderFormat::BC1_UNORM);
    EXPECT_EQ(texture->width, 12u);
    EXPECT_EQ(texture->height, 8u);
    // Only the 10 x 6 texels of the picture are fetched, which leaves the padding out of the
    // comparison.
    expectClose(fetch(texture->texture.get(), 10, 6, 0), imageMagickDecode("dxt1.dds"), 3, "DXT1");

    texture = upload(dxt5);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, RenderFormat::BC3_UNORM);
    expectClose(fetch(texture->texture.get(), 16, 12, 0), imageMagickDecode("dxt5.dds"), 3, "DXT5");
}

TEST_F(ReplacementImageGpuTest, UncompressedDDSWithMipsShowsEveryLevel) {
    const auto file = convert("-seed 4 -size 16x16 plasma:fractal -alpha set -channel A -fx 'i/w' +channel "
                              "-define dds:compression=none -define dds:mipmaps=2",
                              "mips.dds");
    auto texture = upload(file);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, RenderFormat::B8G8R8A8_UNORM);
    // Two mipmaps were requested besides the full-size level, hence three levels.
    EXPECT_EQ(texture->mipLevels, 3u);
    // Nothing is compressed here, so no rounding is allowed for and the bytes must match exactly.
    expectClose(fetch(texture->texture.get(), 16, 16, 0), imageMagickDecode("mips.dds"), 0, "level 0");
    // The smaller levels as the file holds them, blue-green-red-alpha, right after level 0.
    size_t offset = 128 + 16 * 16 * 4;
    // A DDS file starts with a 4-byte magic and a 124-byte header. Level 1 is therefore at 128 +
    // 1024 = 1152 with 8 x 8 texels, and level 2 at 1152 + 256 = 1408 with 4 x 4.
    for (int32_t level = 1; level < 3; level++) {
        const uint32_t side = 16u >> level;
        std::vector<uint8_t> expected;
        for (uint32_t i = 0; i < side * side; i++) {
            const uint8_t* bgra = &file[offset + 4 * i];
            // Red and blue change places because fetch returns RGBA.
            expected.insert(expected.end(), {bgra[2], bgra[1], bgra[0], bgra[3]});
        }
        offset += side * side * 4;
        expectClose(fetch(texture->texture.get(), side, side, level), expected, 0,
                    "level " + std::to_string(level));
    }
}

TEST_F(ReplacementImageGpuTest, LowMipEntriesShowTheirLevels) {
    // One RGBA8 entry of 4 x 2 with two levels, rows at a 256-byte pitch.
    std::vector<uint8_t> file;
    // Writes the lowest byte first, so 512 becomes 00 02 00 00.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) file.push_back(uint8_t(v >> (8 * i)));
    };
    // The name is stored with a backslash but looked up below as a/b.png, so the loader has to
    // turn the separator round.
    const std::string name = "a\\b.png";
    put32(0x434D4F4C);
    put32(2);
    put32(4);
    put32(2);
    put32(28);
    put32(2);
    put32(uint32_t(name.size()));
    put32(512);
    put32(256);
    put32(256);
    put32(256);
    file.insert(file.end(), name.begin(), name.end());
    // The eleven words and the 7-byte name end at byte 51. Zeros fill up to 512, where the first
    // row of level 0 begins.
    file.resize(512, 0);
    std::vector<uint8_t> level0, level1;
    for (uint32_t row = 0; row < 2; row++) {
        for (uint32_t i = 0; i < 16; i++) level0.push_back(uint8_t(row * 100 + i * 5));
        file.insert(file.end(), level0.end() - 16, level0.end());
        // Each row is 16 bytes of texels filled up to 256. The filler 0xEE occurs in neither
        // level, whose values stop at 175 and 207, so a loader that ignored the pitch would show
        // it.
        file.resize(512 + 256 * (row + 1), 0xEE);
    }
    for (uint32_t i = 0; i < 8; i++) level1.push_back(uint8_t(200 + i));
    file.insert(file.end(), level1.begin(), level1.end());
    file.resize(1024 + 256, 0xEE);

    LowMipTextureMap textures;
    uint64_t total = 0;
    std::unique_ptr<RenderBuffer> buffer;
    bool loaded = false;
    run([&](RenderCommandList& commands) {
        // The result is kept in a variable and asserted after run, since an ASSERT inside the
        // lambda would leave only the lambda and not the test.
        loaded = LowMipCache::load(device.get(), &commands, file.data(), file.size(), &buffer, &textures, &total);
        if (loaded) {
            const RenderTextureBarrier toRead(textures["a/b.png"].texture->texture.get(),
                                              RenderTextureLayout::SHADER_READ);
            commands.barriers(RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
        }
    });
    ASSERT_TRUE(loaded);
    // Two rows of level 0 and one of level 1, each at the 256-byte pitch, make 768. The first 512
    // bytes of the file are not counted.
    EXPECT_EQ(total, 768u);
    RenderTexture* texture = textures["a/b.png"].texture->texture.get();
    EXPECT_EQ(fetch(texture, 4, 2, 0), level0);
    EXPECT_EQ(fetch(texture, 2, 1, 1), level1);
}

}  // namespace
