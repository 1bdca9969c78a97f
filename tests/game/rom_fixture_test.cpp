// The ROM fixture builder: the image it makes, where guest addresses land,
// and archives whose packed entries the LZO library itself unpacks.

#include <gtest/gtest.h>

#include <lzo/lzo1x.h>

#include <stdexcept>
#include <string>

#include "portrt/memory.hpp"
#include "support/guest_space.hpp"
#include "support/rom_fixture.hpp"

namespace {

using test_support::RomFixture;

uint32_t be32(const std::vector<uint8_t>& rom, uint32_t at) {
    return (uint32_t{rom[at]} << 24) | (uint32_t{rom[at + 1]} << 16) | (uint32_t{rom[at + 2]} << 8) | rom[at + 3];
}

TEST(RomFixture, HeaderAndBootCopyPlacement) {
    RomFixture rom;
    rom.u32(0x800DB290, 0x11223344);
    rom.string(0x800E1670, "hlL");
    rom.f64(0x800E1828, 1e8);
    const std::vector<uint8_t>& image = rom.image();
    ASSERT_GE(image.size(), 0x101000u);
    EXPECT_EQ(image.size() % 4, 0u);
    EXPECT_EQ(be32(image, 0), 0x80371240u);
    EXPECT_EQ(std::string(image.begin() + 0x20, image.begin() + 0x29), "STACKFALL");
    const uint32_t at = 0x1000 + (0x800DB290 - 0x8003AD80);
    EXPECT_EQ(RomFixture::rom_offset(0x800DB290), at);
    EXPECT_EQ(be32(image, at), 0x11223344u);

    test_support::GuestSpace space;
    rom.load_boot_copy(space.rdram());
    EXPECT_EQ(portrt::read_u32(space.rdram(), 0x800DB290), 0x11223344u);
    EXPECT_EQ(portrt::read_u8(space.rdram(), 0x800E1671), 'l');
    EXPECT_EQ(portrt::read_f64(space.rdram(), 0x800E1828), 1e8);

    EXPECT_THROW(rom.u32(0x8003AD7C, 1), std::out_of_range);
    EXPECT_THROW(rom.text(0x8013AD7E, "abc"), std::out_of_range);  // runs past the copy's end
    rom.rom_u8(0x800001, 0xAB);  // ROM offsets beyond grow the image
    EXPECT_GE(rom.image().size(), 0x800004u);
}

TEST(RomFixture, ArchivesWithRawAndPackedEntries) {
    std::vector<uint8_t> pattern(3000);
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>((i * 7) % 13);
    RomFixture rom;
    constexpr uint32_t base = 0x273A00;
    const uint32_t end = rom.archive(base, {{{1, 2, 3, 4, 5}, false, 0x73}, {pattern, true, 0}});
    const std::vector<uint8_t>& image = rom.image();

    EXPECT_EQ((image[base] << 8) | image[base + 1], 2);
    const uint32_t off0 = be32(image, base + 2), off1 = be32(image, base + 6), off2 = be32(image, base + 10);
    EXPECT_EQ(off0, 14u);  // the table ends at base + 6 + 4n
    EXPECT_EQ(off1 - off0, 8u + 5);
    EXPECT_EQ(base + off2, end);

    // Raw entry: its flags as given, its data after the 8-byte header.
    EXPECT_EQ(be32(image, base + off0), 0x73u);
    EXPECT_EQ(be32(image, base + off0 + 4), 5u);
    EXPECT_EQ(image[base + off0 + 8 + 4], 5);

    // Packed entry: byte +3 is 'S', word +4 the unpacked size.
    EXPECT_EQ(image[base + off1 + 3], 0x53);
    EXPECT_EQ(be32(image, base + off1 + 4), pattern.size());
    ASSERT_EQ(lzo_init(), LZO_E_OK);
    std::vector<uint8_t> out(pattern.size());
    lzo_uint out_len = out.size();
    ASSERT_EQ(lzo1x_decompress_safe(image.data() + base + off1 + 8, off2 - off1 - 8, out.data(), &out_len, nullptr),
              LZO_E_OK);
    EXPECT_EQ(out_len, pattern.size());
    EXPECT_EQ(out, pattern);
    EXPECT_LT(off2 - off1, pattern.size());  // it really is packed
}

}  // namespace
