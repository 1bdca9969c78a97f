// DDS headers, the DXGI tables and the DDS reader's upload layout, checked on
// the recording device: raw header words written at their file offsets, the
// upload buffer's bytes and the copies recorded per mip level.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/recording_render_device.hpp"
#include "textures/dds.hpp"
#include "textures/texture_cache.hpp"

using namespace Vidra;

namespace {

// Builds small DDS files in memory and checks how they are decoded and uploaded. Header::bytes()
// lays out its fields through put32, and code() packs four characters with the first in the lowest
// byte, as a little-endian file stores them. The DDSHeaderTest cases on headers use
// decodeDDSHeader, which returns true when it refuses one; the DDSTest cases append texel data and
// use loadDDS, which returns true when it succeeds, so the two are asserted in opposite senses. A
// header can decode and still be refused by the loader, for instance when its DXGI number has no
// render format.
constexpr uint32_t code(const char (&c)[5]) {
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

// The lowest byte goes first whatever the host's byte order. A write past the end grows the vector
// and fills any gap with zeros.
void put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    if (bytes.size() < offset + 4) {
        bytes.resize(offset + 4);
    }
    for (int i = 0; i < 4; i++) {
        bytes[offset + i] = uint8_t(value >> (8 * i));
    }
}

// A header of 128 bytes (148 with the extension) with the given fields.
struct Header {
    // The defaults make a valid 4 x 4 BC1 image with one level, so a test sets just the fields it
    // is about.
    uint32_t width = 4, height = 4, depth = 0, mips = 1, flags = 0x1007;
    uint32_t pixelFlags = 0x4, fourCC = code("DXT1"), bits = 0, r = 0, g = 0, b = 0, a = 0, caps2 = 0;
    bool dx10 = false;
    // These are written only when dx10 is set. Dimensions 2, 3 and 4 decode as 1D, 2D and 3D, and
    // a misc value of 2 marks a cube map.
    uint32_t dxgi = 0, dimension = 3, misc = 0, arraySize = 1;

    std::vector<uint8_t> bytes() const {
        // Words not set below stay zero. The 128 bytes are a 4-byte signature and a 124-byte
        // header; the extension adds five words, the last of which is left at zero.
        std::vector<uint8_t> out(dx10 ? 148 : 128);
        // Stored lowest byte first, this reads as the characters D, D, S and a space.
        put32(out, 0, 0x20534444);
        put32(out, 4, 124);
        put32(out, 8, flags);
        put32(out, 12, height);
        put32(out, 16, width);
        put32(out, 24, depth);
        put32(out, 28, mips);
        put32(out, 76, 32);
        put32(out, 80, pixelFlags);
        // This code announces the extension, so fourCC has no effect when dx10 is set and the
        // format comes from dxgi.
        put32(out, 84, dx10 ? code("DX10") : fourCC);
        put32(out, 88, bits);
        put32(out, 92, r);
        put32(out, 96, g);
        put32(out, 100, b);
        put32(out, 104, a);
        put32(out, 112, caps2);
        if (dx10) {
            put32(out, 128, dxgi);
            put32(out, 132, dimension);
            put32(out, 136, misc);
            put32(out, 140, arraySize);
        }
        return out;
    }
};

// Gives an address the text it has in the log, so expected log lines can be put together from live
// objects.
std::string pointer(const void* p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

// The log comes first because the device and the list are built from it. The upload buffer is a
// member because the recorded copies refer to it after load() has returned.
class DDSTest : public testing::Test {
protected:
    test_support::RenderCallLog log;
    test_support::RecordingRenderDevice device{log};
    test_support::RecordingCommandList list{log, RenderCommandListType::COPY};
    std::unique_ptr<RenderBuffer> upload;
    CachedTexture texture;

    bool load(const std::vector<uint8_t>& file) {
        return loadDDS(&texture, &device, &list, file.data(), file.size(), &upload);
    }
};

TEST(DDSHeaderTest, FourCCTableGivesEachFormat) {
    // Keys are four characters or plain numbers such as 23 in the same field. DXT2 shares a format
    // with DXT3, and DXT4 with DXT5. The last two rows are unknown codes: the header is still
    // accepted, with format 0.
    const struct {
        uint32_t fourCC;
        uint32_t format;
    } table[] = {
        {code("DXT1"), 71}, {code("DXT2"), 74}, {code("DXT3"), 74}, {code("DXT4"), 77}, {code("DXT5"), 77},
        {code("ATI1"), 80}, {code("BC4U"), 80}, {code("BC4S"), 81}, {code("ATI2"), 83}, {code("BC5U"), 83},
        {code("BC5S"), 84}, {code("RGBG"), 68}, {code("GRGB"), 69}, {code("YUY2"), 107}, {23, 85},
        {25, 86},           {26, 115},          {28, 61},           {31, 24},           {36, 11},
        {110, 13},          {111, 54},          {112, 34},          {113, 10},          {114, 41},
        {115, 16},          {116, 2},           {code("DXT9"), 0},  {117, 0},
    };
    for (const auto& row : table) {
        Header h;
        h.fourCC = row.fourCC;
        // Masks are ignored once a four-character code is there.
        h.pixelFlags = 0x4 | 0x40;
        // With the RGB flag alone these masks give format 28, as the mask table shows. Unknown
        // codes coming out as 0 therefore prove that the masks are no fallback.
        h.bits = 32;
        h.r = 0xFF;
        h.g = 0xFF00;
        h.b = 0xFF0000;
        h.a = 0xFF000000;
        const auto bytes = h.bytes();
        DDSDescriptor d;
        ASSERT_FALSE(decodeDDSHeader(bytes.data(), bytes.size(), &d)) << row.fourCC;
        EXPECT_EQ(d.format, row.format) << std::hex << row.fourCC;
        EXPECT_EQ(d.headerSize, 128u);
    }
}

TEST(DDSHeaderTest, MaskTableGivesEachFormat) {
    constexpr uint32_t RGB = 0x40, L = 0x20000, A = 0x2, UV = 0x80000;
    // Some masks don't count: at 24 bits the alpha mask is ignored, and an 8-bit alpha-only image
    // matches whatever its masks are. Once a flag has picked a group there is no falling through
    // to the next: 16 bits with mask 0xFFFF is 56 as luminance, but 0 when the RGB bit is set as
    // well.
    const struct {
        uint32_t flags, bits, r, g, b, a, format;
    } table[] = {
        {RGB, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, 86},
        {RGB, 16, 0xF800, 0x7E0, 0x1F, 0, 85},
        {RGB, 16, 0xF00, 0xF0, 0xF, 0xF000, 115},
        {RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0, 88},
        {RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0x1234, 88},
        {RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 28},
        {RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 87},
        {RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0, 88},
        {RGB, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 24},
        {RGB, 32, 0xFFFF, 0xFFFF0000, 0, 0, 35},
        {RGB, 32, 0xFFFFFFFF, 0, 0, 0, 41},
        {L, 8, 0xFF, 0, 0, 0, 61},
        {L, 8, 0xFF, 0, 0, 0xFF00, 49},
        {L, 16, 0xFF, 0, 0, 0xFF00, 49},
        {L, 16, 0xFFFF, 0, 0, 0, 56},
        {A, 8, 0, 0, 0, 0xFF, 65},
        {A, 8, 0x12, 0x34, 0x56, 0x78, 65},
        {UV, 16, 0xFF, 0xFF00, 0, 0, 51},
        {UV, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 31},
        {UV, 32, 0xFFFF, 0xFFFF0000, 0, 0, 37},
        // Not listed: no format.
        {RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0, 0},
        {RGB, 16, 0xF800, 0x7E0, 0x1F, 0x1, 0},
        {A, 16, 0, 0, 0, 0xFFFF, 0},
        {L, 32, 0xFF, 0, 0, 0, 0},
        {0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0},
        // RGB decides before luminance, luminance before alpha.
        {RGB | L, 16, 0xFFFF, 0, 0, 0, 0},
        {L | A, 8, 0xFF, 0, 0, 0, 61},
    };
    for (const auto& row : table) {
        Header h;
        h.pixelFlags = row.flags;
        h.bits = row.bits;
        h.r = row.r;
        h.g = row.g;
        h.b = row.b;
        h.a = row.a;
        const auto bytes = h.bytes();
        DDSDescriptor d;
        ASSERT_FALSE(decodeDDSHeader(bytes.data(), bytes.size(), &d));
        EXPECT_EQ(d.format, row.format) << row.flags << " " << row.bits << " " << std::hex << row.r;
    }
}

TEST(DDSHeaderTest, DXGIFormatsMapToTheRenderFormatOfTheSameName) {
    // The ranges leave out numbers that the header tables can produce, such as 65, 85, 86, 88 and
    // 115. Such a file decodes but has no render format to load into.
    std::set<uint32_t> mapped;
    for (uint32_t f = 1; f <= 18; f++) mapped.insert(f);
    for (uint32_t f : {27u, 28u}) mapped.insert(f);
    for (uint32_t f = 30; f <= 43; f++) mapped.insert(f);
    for (uint32_t f = 48; f <= 64; f++) mapped.insert(f);
    for (uint32_t f = 70; f <= 84; f++) mapped.insert(f);
    mapped.insert(87);
    for (uint32_t f = 94; f <= 99; f++) mapped.insert(f);
    for (uint32_t f = 0; f < 200; f++) {
        const RenderFormat r = dxgiFormatToRenderFormat(f);
        if (mapped.count(f) != 0) {
            ASSERT_NE(r, RenderFormat::UNKNOWN) << f;
            // The way back also shows that no two numbers share a render format.
            EXPECT_EQ(renderFormatToDXGI(r), f);
        } else {
            EXPECT_EQ(r, RenderFormat::UNKNOWN) << f;
        }
    }
    EXPECT_EQ(dxgiFormatToRenderFormat(0xFFFFFFFF), RenderFormat::UNKNOWN);
    // The round trip would hold even if both directions were shifted alike, so a few pairs are
    // pinned by name.
    EXPECT_EQ(dxgiFormatToRenderFormat(28), RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(dxgiFormatToRenderFormat(71), RenderFormat::BC1_UNORM);
    EXPECT_EQ(dxgiFormatToRenderFormat(87), RenderFormat::B8G8R8A8_UNORM);
    EXPECT_EQ(dxgiFormatToRenderFormat(98), RenderFormat::BC7_UNORM);
}

// For block-compressed formats the bits are those of a whole 4 x 4 block, despite the function's
// name: BC1 has 64, so 8 bytes per block. With side 1 they are bits per texel.
TEST(DDSHeaderTest, BlockSizesAndBits) {
    const struct {
        uint32_t format, bits, side;
    } table[] = {{71, 64, 4}, {80, 64, 4}, {74, 128, 4}, {77, 128, 4}, {83, 128, 4}, {95, 128, 4}, {98, 128, 4},
                 {70, 64, 4}, {28, 32, 1}, {87, 32, 1}, {2, 128, 1},  {10, 64, 1},  {61, 8, 1},   {49, 16, 1},
                 {85, 16, 1}, {0, 0, 1}};
    for (const auto& row : table) {
        // Starting from zero shows that the sides are written even for format 0, which gets 1 x 1
        // with 0 bits.
        uint32_t w = 0, h = 0;
        dxgiFormatBlockSize(row.format, &w, &h);
        EXPECT_EQ(dxgiFormatBitsPerTexel(row.format), row.bits) << row.format;
        EXPECT_EQ(w, row.side) << row.format;
        EXPECT_EQ(h, row.side) << row.format;
    }
}

TEST(DDSHeaderTest, SizesTypesAndRefusals) {
    DDSDescriptor d;
    Header zero;
    // Zero sizes and a zero level count are read as 1, not refused.
    zero.width = 0;
    zero.height = 0;
    zero.mips = 0;
    auto bytes = zero.bytes();
    ASSERT_FALSE(decodeDDSHeader(bytes.data(), bytes.size(), &d));
    EXPECT_EQ(d.width, 1u);
    EXPECT_EQ(d.height, 1u);
    EXPECT_EQ(d.depth, 1u);
    EXPECT_EQ(d.mipCount, 1u);
    EXPECT_EQ(d.type, DDSDescriptor::Type2D);

    Header dx10;
    dx10.dx10 = true;
    dx10.dxgi = 98;
    // The depth counts for a 3D image: here it comes out as 1, and as 6 once the dimension becomes
    // 4.
    dx10.depth = 6;
    bytes = dx10.bytes();
    ASSERT_FALSE(decodeDDSHeader(bytes.data(), bytes.size(), &d));
    EXPECT_EQ(d.headerSize, 148u);
    EXPECT_EQ(d.format, 98u);
    EXPECT_EQ(d.depth, 1u);
    EXPECT_EQ(d.type, DDSDescriptor::Type2D);
    dx10.misc = 2;
    bytes = dx10.bytes();
    ASSERT_FALSE(decodeDDSHeader(bytes.data(), bytes.size(), &d));
    EXPECT_EQ(d.type, DDSDescriptor::TypeCube);
    // The cube value in misc stays set from the step before, so this and the 1D case below show
    // that the dimension decides first.
    dx10.dimension = 4;
    bytes = dx10.bytes();
    ASSERT_FALSE(decodeDDSHeader(bytes.data(), bytes.size(), &d));
    EXPECT_EQ(d.type, DDSDescriptor::Type3D);
    EXPECT_EQ(d.depth, 6u);
    dx10.dimension = 2;
    bytes = dx10.bytes();
    ASSERT_FALSE(decodeDDSHeader(bytes.data(), bytes.size(), &d));
    EXPECT_EQ(d.type, DDSDescriptor::Type1D);
    // The extension header must be there in full.
    EXPECT_TRUE(decodeDDSHeader(bytes.data(), 147, &d));

    Header volume;
    volume.flags |= 0x800000;
    bytes = volume.bytes();
    ASSERT_FALSE(decodeDDSHeader(bytes.data(), bytes.size(), &d));
    EXPECT_EQ(d.type, DDSDescriptor::Type3D);
    // The flags go back to their default so that caps2 is the sole sign of a volume. Either sign
    // is enough.
    volume.flags = 0x1007;
    volume.caps2 = 0x200000;
    bytes = volume.bytes();
    ASSERT_FALSE(decodeDDSHeader(bytes.data(), bytes.size(), &d));
    EXPECT_EQ(d.type, DDSDescriptor::Type3D);

    Header cube;
    // 0xFE00 already contains the cube bit 0x200; its other six bits stand for the faces. The
    // value 0x7E00 below lacks one of them, and a partial cube is refused.
    cube.caps2 = 0x200 | 0xFE00;
    bytes = cube.bytes();
    ASSERT_FALSE(decodeDDSHeader(bytes.data(), bytes.size(), &d));
    EXPECT_EQ(d.type, DDSDescriptor::TypeCube);
    cube.caps2 = 0x200 | 0x7E00;
    bytes = cube.bytes();
    EXPECT_TRUE(decodeDDSHeader(bytes.data(), bytes.size(), &d));

    Header plain;
    bytes = plain.bytes();
    EXPECT_TRUE(decodeDDSHeader(bytes.data(), 127, &d));
    bytes[0] = 'X';
    EXPECT_TRUE(decodeDDSHeader(bytes.data(), bytes.size(), &d));
    // The length has to be checked before the first read, or this would dereference null.
    EXPECT_TRUE(decodeDDSHeader(nullptr, 0, &d));
}

// BC1 stores 4 x 4 blocks of 8 bytes, so 6 x 6 becomes 8 x 8, two rows of two blocks. In the
// upload buffer rows start at multiples of 256 and levels at multiples of 512: level 0 fills 0 to
// 511, level 1 fills 512 to 767, and level 2 starts at 1024 rather than 768. The total is 1024 +
// 256 = 1280.
TEST_F(DDSTest, SixBySixBC1WithThreeLevelsPadsRowsAndLevels) {
    Header h;
    h.width = 6;
    h.height = 6;
    h.mips = 3;
    std::vector<uint8_t> file = h.bytes();
    // Levels of 32, 8 and 8 bytes at file offsets 128, 160 and 168.
    for (uint32_t i = 0; i < 48; i++) {
        // The values are distinct and never zero, so a misplaced byte can't pass for another or
        // for padding.
        file.push_back(uint8_t(0x40 + i));
    }
    ASSERT_TRUE(load(file));

    auto* image = dynamic_cast<test_support::RecordingTexture*>(texture.texture.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->desc.dimension, RenderTextureDimension::TEXTURE_2D);
    EXPECT_EQ(image->desc.width, 8u);
    EXPECT_EQ(image->desc.height, 8u);
    EXPECT_EQ(image->desc.mipLevels, 3);
    EXPECT_EQ(image->desc.format, RenderFormat::BC1_UNORM);
    EXPECT_EQ(texture.width, 8u);
    EXPECT_EQ(texture.height, 8u);
    EXPECT_EQ(texture.mipLevels, 3u);
    EXPECT_EQ(texture.format, RenderFormat::BC1_UNORM);
    // This counts the padded upload size, not the 48 bytes of data in the file.
    EXPECT_EQ(texture.memorySize, 1280u);

    auto* buffer = dynamic_cast<test_support::RecordingBuffer*>(upload.get());
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->memory.size(), 1280u);
    EXPECT_EQ(buffer->desc.heapType, RenderHeapType::UPLOAD);
    // Starting from zeros makes the comparison cover the padding too.
    std::vector<uint8_t> expected(1280, 0);
    // Level 0: two rows of 16 bytes, each padded to 256.
    std::memcpy(&expected[0], &file[128], 16);
    std::memcpy(&expected[256], &file[144], 16);
    std::memcpy(&expected[512], &file[160], 8);
    std::memcpy(&expected[1024], &file[168], 8);
    EXPECT_EQ(buffer->memory, expected);

    const std::string tex = pointer(image), buf = pointer(buffer);
    // The number before the offset is the row length in texels: 256 bytes hold 32 blocks of 8
    // bytes, and 32 * 4 = 128.
    const std::vector<std::string> copies = {
        tex + " subresource 0 <- " + buf + " footprint 54 8 8 1 128 0 at 0 0 0",
        tex + " subresource 1 <- " + buf + " footprint 54 4 4 1 128 512 at 0 0 0",
        tex + " subresource 2 <- " + buf + " footprint 54 2 2 1 128 1024 at 0 0 0",
    };
    std::vector<std::string> recorded;
    for (const auto& call : log.named("copyTextureRegion")) {
        recorded.push_back(call.args);
    }
    EXPECT_EQ(recorded, copies);
    const auto ops = log.ops();
    std::vector<std::string> listOps;
    for (const auto& call : log.calls()) {
        if (call.object == &list) {
            listOps.push_back(call.op);
        }
    }
    // A single barrier call has to come before the first copy, and nothing follows the copies on
    // the list.
    EXPECT_EQ(listOps, (std::vector<std::string>{"barriers", "copyTextureRegion", "copyTextureRegion",
                                                 "copyTextureRegion"}));
    EXPECT_EQ(log.named("barriers")[0].args, "4 buffers textures " + tex + ":7");
}

// A row of 64 texels at 4 bytes is exactly 256 bytes, so no padding is needed and the upload
// equals the file's data byte for byte. Reading from offset 128 would pick up the extension header
// first.
TEST_F(DDSTest, ExtensionHeaderDataStartsAt148AndWholeRowsAreCopiedAtOnce) {
    Header h;
    h.dx10 = true;
    h.dxgi = 28;
    h.width = 64;
    h.height = 2;
    std::vector<uint8_t> file = h.bytes();
    for (uint32_t i = 0; i < 512; i++) {
        file.push_back(uint8_t(i * 7));
    }
    ASSERT_TRUE(load(file));
    auto* buffer = dynamic_cast<test_support::RecordingBuffer*>(upload.get());
    ASSERT_EQ(buffer->memory.size(), 512u);
    EXPECT_TRUE(std::equal(buffer->memory.begin(), buffer->memory.end(), file.begin() + 148));
    EXPECT_EQ(texture.format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_NE(log.named("copyTextureRegion")[0].args.find("footprint 20 64 2 1 64 0"), std::string::npos);
}

TEST_F(DDSTest, RefusedFilesCreateNothing) {
    // Appends filler, so that a file refused for its header isn't short of data as well.
    auto withData = [](Header h, size_t dataBytes) {
        std::vector<uint8_t> file = h.bytes();
        file.resize(file.size() + dataBytes, 0x5A);
        return file;
    };
    Header bc1;  // 4 x 4 BC1: 8 bytes of data
    Header rgb24;
    rgb24.pixelFlags = 0x40;
    rgb24.bits = 24;
    rgb24.r = 0xFF0000;
    rgb24.g = 0xFF00;
    rgb24.b = 0xFF;
    Header volume;
    volume.caps2 = 0x200000;
    Header cube;
    cube.caps2 = 0x200 | 0xFE00;
    Header cubeDX10;
    cubeDX10.dx10 = true;
    cubeDX10.dxgi = 71;
    cubeDX10.misc = 2;
    Header tooManyMips;
    tooManyMips.mips = 4;  // a 4 x 4 image has three levels
    Header tooWide;
    // 16388 texels are 4097 blocks, and the table below supplies them all, so the width is the
    // reason for the refusal.
    tooWide.width = 16388;
    tooWide.height = 4;
    Header tall1D;
    tall1D.dx10 = true;
    tall1D.dxgi = 71;
    tall1D.dimension = 2;
    Header huge;
    // Rounding this up to a multiple of 4 wraps round in 32 bits, so a size worked out that way
    // could seem to fit the 64 bytes given.
    huge.width = 0xFFFFFFFF;
    huge.height = 0xFFFFFFFF;
    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"short header", [&] {
             std::vector<uint8_t> bytes = bc1.bytes();
             bytes.resize(100);
             return bytes;
         }()},
        {"data one byte short", withData(bc1, 7)},
        {"24-bit RGB has no render format", withData(rgb24, 48)},
        {"volume", withData(volume, 8)},
        {"cube map", withData(cube, 48)},
        {"cube map by extension header", withData(cubeDX10, 48)},
        {"more levels than the size allows", withData(tooManyMips, 64)},
        {"wider than the largest replacement", withData(tooWide, 4097 * 8)},
        {"1D image with rows", withData(tall1D, 8)},
        {"huge sizes without data", withData(huge, 64)},
    };
    for (const auto& c : cases) {
        // The texture and upload members are shared by the cases, so the null checks below also
        // rely on earlier refusals having left them alone.
        log.clear();
        EXPECT_FALSE(load(c.file)) << c.name;
        EXPECT_EQ(texture.texture, nullptr) << c.name;
        EXPECT_EQ(upload, nullptr) << c.name;
        EXPECT_EQ(log.count("copyTextureRegion"), 0u) << c.name;
    }
    // The same header with its full 8 bytes loads, which ties the refusal at 7 bytes to the one
    // byte short.
    EXPECT_TRUE(load(withData(bc1, 8)));
}

}  // namespace
