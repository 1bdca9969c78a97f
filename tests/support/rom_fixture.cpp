/*
 * Builds a big-endian N64 cartridge image in memory for tests. Data can be placed by ROM offset or
 * by guest address; rom_offset translates the latter into the boot segment and rejects addresses
 * outside it. Writes grow the image as needed, and load_boot_copy finally puts the boot segment
 * into guest memory.
 */
#include "support/rom_fixture.hpp"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "portrt/memory.hpp"

namespace test_support {

RomFixture::RomFixture(std::size_t size) {
    reserve(size < 0x40 ? 0x40 : size);
    const uint8_t magic[4] = {0x80, 0x37, 0x12, 0x40};
    rom_bytes(0, magic);
    // The 20-byte header name, space padded.
    std::string name = "STACKFALL";
    name.resize(20, ' ');
    rom_bytes(0x20, std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
}

void RomFixture::reserve(std::size_t end) {
    // Rounds the end up to a whole word, so 0x41 becomes 0x44. The image only grows, and new bytes
    // are zero.
    std::size_t padded = (end + 3) & ~std::size_t{3};
    if (rom_.size() < padded) rom_.resize(padded, 0);
}

uint32_t RomFixture::rom_offset(uint32_t vram) {
    // The lower bound is tested first because the unsigned subtraction would wrap for a smaller
    // address.
    if (vram < boot_vram || vram - boot_vram >= boot_size) {
        throw std::out_of_range("guest address outside the boot copy: " + std::to_string(vram));
    }
    return boot_rom + (vram - boot_vram);
}

void RomFixture::rom_u8(uint32_t rom, uint8_t v) {
    reserve(std::size_t{rom} + 1);
    rom_[rom] = v;
}

void RomFixture::rom_u16(uint32_t rom, uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    rom_bytes(rom, b);
}

void RomFixture::rom_u32(uint32_t rom, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v)};
    rom_bytes(rom, b);
}

void RomFixture::rom_bytes(uint32_t rom, std::span<const uint8_t> bytes) {
    // Adding as size_t keeps the end from wrapping at 32 bits. The growth must come before data()
    // is taken, since a resize may move the buffer.
    reserve(std::size_t{rom} + bytes.size());
    if (!bytes.empty()) std::memcpy(rom_.data() + rom, bytes.data(), bytes.size());
}

void RomFixture::u64(uint32_t vram, uint64_t v) {
    u32(vram, static_cast<uint32_t>(v >> 32));
    u32(vram + 4, static_cast<uint32_t>(v));
}

void RomFixture::f32(uint32_t vram, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32(vram, bits);
}

void RomFixture::f64(uint32_t vram, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    u64(vram, bits);
}

void RomFixture::bytes(uint32_t vram, std::span<const uint8_t> b) {
    // Translating the last byte first makes a run that crosses the end of the segment throw before
    // a byte is written.
    if (!b.empty()) rom_offset(vram + static_cast<uint32_t>(b.size()) - 1);  // the whole run must fit
    rom_bytes(rom_offset(vram), b);
}

void RomFixture::text(uint32_t vram, std::string_view s) {
    bytes(vram, std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

void RomFixture::string(uint32_t vram, std::string_view s) {
    text(vram, s);
    u8(vram + static_cast<uint32_t>(s.size()), 0);
}

std::vector<uint8_t> RomFixture::lzo_pack(std::span<const uint8_t> data) {
    // The library is initialised once, on the first call; if that fails, every call throws.
    static const bool ready = lzo_init() == LZO_E_OK;
    if (!ready) throw std::runtime_error("lzo_init failed");
    std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
    // Room for LZO1X's worst case, where incompressible input grows: 1600 bytes need 1767.
    std::vector<uint8_t> out(data.size() + data.size() / 16 + 64 + 3);
    lzo_uint out_len = out.size();
    if (lzo1x_1_compress(data.data(), data.size(), out.data(), &out_len, work.data()) != LZO_E_OK) {
        throw std::runtime_error("lzo1x_1_compress failed");
    }
    out.resize(out_len);
    return out;
}

uint32_t RomFixture::archive(uint32_t base, const std::vector<ArchiveEntry>& entries) {
    const auto n = static_cast<uint32_t>(entries.size());
    rom_u16(base, static_cast<uint16_t>(n));
    // The table has one offset more than there are entries. With two entries it takes 12 bytes
    // after the 2-byte count, so the first entry is at 14.
    uint32_t offset = 2 + 4 * (n + 1);  // the first entry follows the offset table
    for (uint32_t i = 0; i < n; ++i) {
        const ArchiveEntry& e = entries[i];
        rom_u32(base + 2 + 4 * i, offset);
        std::vector<uint8_t> stored = e.packed ? lzo_pack(e.data) : e.data;
        // A packed entry has its low flag byte replaced: 0x1200 becomes 0x1253. The length written
        // next is the unpacked one in both cases.
        uint32_t flags = e.packed ? (e.flags & ~0xFFu) | 0x53 : e.flags;
        rom_u32(base + offset, flags);
        rom_u32(base + offset + 4, static_cast<uint32_t>(e.data.size()));
        rom_bytes(base + offset + 8, stored);
        offset += 8 + static_cast<uint32_t>(stored.size());
    }
    // The extra offset marks the end of the last entry, so each stored size is the difference of
    // two neighbours.
    rom_u32(base + 2 + 4 * n, offset);
    return base + offset;
}

void RomFixture::load_boot_copy(uint8_t* rdram) const {
    // Starts from zeros so that a short image still overwrites the whole segment in guest memory.
    std::vector<uint8_t> copy(boot_size, 0);
    if (rom_.size() > boot_rom) {
        std::size_t n = std::min<std::size_t>(boot_size, rom_.size() - boot_rom);
        std::memcpy(copy.data(), rom_.data() + boot_rom, n);
    }
    portrt::copy_to_guest(rdram, boot_vram, copy.data(), copy.size());
}

}  // namespace test_support
