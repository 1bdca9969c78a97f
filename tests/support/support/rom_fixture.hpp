#pragma once
// Synthetic ROM images of the game. Tests write the values a piece of game
// code reads at the guest addresses and ROM offsets it reads them from; the
// fixture keeps a big-endian cartridge image with a valid header.
//
// Guest addresses are those of the boot copy: the 1 MiB from ROM 0x1000 lands
// at 0x8003AD80, so guest address A is ROM offset 0x1000 + (A - 0x8003AD80).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace test_support {

class RomFixture {
public:
    static constexpr uint32_t boot_rom = 0x1000;
    static constexpr uint32_t boot_vram = 0x8003AD80;
    static constexpr uint32_t boot_size = 0x100000;

    // An image of at least `size` bytes (it grows as data is written beyond),
    // starting 80 37 12 40 with "STACKFALL" as the header name at 0x20.
    explicit RomFixture(std::size_t size = boot_rom + boot_size);

    // ROM offset of a guest address of the boot copy; throws std::out_of_range
    // for an address outside it.
    static uint32_t rom_offset(uint32_t vram);

    // Big-endian writes at ROM offsets.
    void rom_u8(uint32_t rom, uint8_t v);
    void rom_u16(uint32_t rom, uint16_t v);
    void rom_u32(uint32_t rom, uint32_t v);
    void rom_bytes(uint32_t rom, std::span<const uint8_t> bytes);

    // The same at guest addresses of the boot copy.
    void u8(uint32_t vram, uint8_t v) { rom_u8(rom_offset(vram), v); }
    void u16(uint32_t vram, uint16_t v) { rom_u16(rom_offset(vram), v); }
    void u32(uint32_t vram, uint32_t v) { rom_u32(rom_offset(vram), v); }
    void u64(uint32_t vram, uint64_t v);
    void f32(uint32_t vram, float v);
    void f64(uint32_t vram, double v);
    void bytes(uint32_t vram, std::span<const uint8_t> b);
    // Text without a terminator, and a NUL-terminated string.
    void text(uint32_t vram, std::string_view s);
    void string(uint32_t vram, std::string_view s);

    // One entry of a ROM archive.
    struct ArchiveEntry {
        std::vector<uint8_t> data;  // the unpacked data
        bool packed = false;        // stored LZO1X-compressed
        uint32_t flags = 0;         // header word +0 (its low byte is set to 0x53 for a packed entry)
    };
    // Writes an archive at ROM offset `base`: the u16 count, count + 1 u32
    // offsets from base + 2, then each entry's 8-byte header {flags, unpacked
    // size} and its data. Returns the ROM offset just past the archive.
    uint32_t archive(uint32_t base, const std::vector<ArchiveEntry>& entries);

    // LZO1X-1 compression of `data`, by the LZO library.
    static std::vector<uint8_t> lzo_pack(std::span<const uint8_t> data);

    // The image in big-endian (.z64) byte order, a multiple of 4 bytes long.
    const std::vector<uint8_t>& image() const { return rom_; }

    // What the boot's copy puts in guest memory: ROM 0x1000-0x101000 at 0x8003AD80.
    void load_boot_copy(uint8_t* rdram) const;

private:
    void reserve(std::size_t end);
    std::vector<uint8_t> rom_;
};

}  // namespace test_support
