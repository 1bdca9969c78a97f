// Byte-level record layout checks for tests.

#include "support/guest_layout.hpp"

#include <gtest/gtest.h>

namespace test_support {

namespace {

// Shifting a 64-bit one by 64 is undefined, so widths from 8 up take the all-ones branch; width 2
// gives 0xFFFF.
uint64_t width_mask(unsigned width) { return width >= 8 ? ~0ULL : (1ULL << (8 * width)) - 1; }

// A value whose bytes all differ from each other, from zero and from the
// background, and differ between fields, so that a field read or written at
// a neighbour's offset or with the wrong width shows.
uint64_t field_pattern(std::size_t index, unsigned width) {
    uint64_t v = 0;
    // Each byte falls in 0x81 to 0xDD, which keeps it clear of 0 and 0xEE; field 1 with width 2
    // gives 0x8C8F.
    for (unsigned k = 0; k < width; ++k) v = (v << 8) | (0x81 + ((index * 11 + k * 3) % 0x5D));
    return v;
}

constexpr uint8_t background = 0xEE;

void fill(uint8_t* rdram, uint32_t record, uint32_t size, uint8_t value) {
    for (uint32_t i = 0; i < size; ++i) guest_byte(rdram, record + i) = value;
}

void poke(uint8_t* rdram, uint32_t addr, const LayoutField& f, uint64_t v) {
    if (f.order == ByteOrder::host64) poke_host64(rdram, addr, v);
    else poke_be(rdram, addr, f.width, v);
}

uint64_t peek(uint8_t* rdram, uint32_t addr, const LayoutField& f) {
    return f.order == ByteOrder::host64 ? peek_host64(rdram, addr) : peek_be(rdram, addr, f.width);
}

}  // namespace

// Guest bytes sit reversed within each 32-bit word, so 0x80000000 maps to rdram[3] and 0x80000003
// to rdram[0].
uint8_t& guest_byte(uint8_t* rdram, uint32_t addr) { return rdram[(addr - 0x80000000u) ^ 3u]; }

void poke_be(uint8_t* rdram, uint32_t addr, unsigned width, uint64_t value) {
    for (unsigned k = 0; k < width; ++k) guest_byte(rdram, addr + k) = static_cast<uint8_t>(value >> (8 * (width - 1 - k)));
}

uint64_t peek_be(uint8_t* rdram, uint32_t addr, unsigned width) {
    uint64_t v = 0;
    for (unsigned k = 0; k < width; ++k) v = (v << 8) | guest_byte(rdram, addr + k);
    return v;
}

void poke_host64(uint8_t* rdram, uint32_t addr, uint64_t value) {
    // The low word comes first: 0x1122334455667788 puts 0x55667788 at addr and 0x11223344 at addr
    // + 4.
    poke_be(rdram, addr, 4, value & 0xFFFFFFFFu);
    poke_be(rdram, addr + 4, 4, value >> 32);
}

uint64_t peek_host64(uint8_t* rdram, uint32_t addr) {
    return peek_be(rdram, addr, 4) | (peek_be(rdram, addr + 4, 4) << 32);
}

// Tests each field alone and in both directions, filling the whole record again before each access
// so that no earlier value can hide a mistake.
void expect_layout(uint8_t* rdram, uint32_t record, uint32_t size, const std::vector<LayoutField>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const LayoutField& f = fields[i];
        SCOPED_TRACE("field " + f.name);
        // A field that overruns the record ends the whole check here, before anything is poked
        // outside it.
        ASSERT_LE(f.offset + f.width, size);
        const uint64_t value = field_pattern(i, f.width);
        if (f.read) {
            // Pattern bytes are never zero, so a displaced read picks up a wrong byte. The mask
            // below drops bits above the width, such as those from sign extension.
            fill(rdram, record, size, 0);
            poke(rdram, record + f.offset, f, value);
            EXPECT_EQ(f.read(record) & width_mask(f.width), value) << "read through the code at +0x" << std::hex << f.offset;
        }
        if (f.write) {
            fill(rdram, record, size, background);
            f.write(record, value);
            EXPECT_EQ(peek(rdram, record + f.offset, f), value) << "written by the code, raw at +0x" << std::hex << f.offset;
            // Bytes outside the field must still hold the background; the first changed one is
            // reported and ends the scan.
            for (uint32_t b = 0; b < size; ++b) {
                if (b >= f.offset && b < f.offset + f.width) continue;
                if (guest_byte(rdram, record + b) != background) {
                    ADD_FAILURE() << "written by the code, also changed the byte at +0x" << std::hex << b;
                    break;
                }
            }
        }
    }
}

}  // namespace test_support
