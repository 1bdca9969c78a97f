/*
 * Checks that a player profile packs into a 120-byte slot of unaligned bit fields and unpacks
 * again, and tests the checksum, bit writer and bit reader on their own. The fixture fills a
 * profile in guest memory, packs it into one slot and copies the slot's bytes out. Expected
 * positions come from layout(), and slot_bits() extracts values with its own loop, so the packer
 * is not compared with itself. Some values are too wide for their field and must lose their top
 * bits.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/kit.hpp"
#include "game/profiles.hpp"
#include "save_fixture.hpp"

using namespace game;
using namespace save_test;
using portrt::read_u8;

namespace {

constexpr uint32_t profile_addr = 0x80500000, back_addr = 0x80500100, base = 0x80510000;
constexpr uint32_t slot_offset = 120 * 3;

// The slot layout: first bit, width, and where the value sits in the profile.
struct Field {
    uint32_t first_bit, bits, offset, size;  // size 1, 2 or 4 bytes
};
// The fields follow each other without gaps. Eight 6-bit characters fill bits 0 to 47, and the 9
// by 5 table of 17-bit values takes 765 bits from bit 69, so the next field starts at 834. The
// last field ends at 955, leaving five of the slot's 960 bits unused.
std::vector<Field> layout() {
    std::vector<Field> f;
    for (uint32_t k = 0; k < 8; ++k) f.push_back({6 * k, 6, k, 1});
    f.push_back({48, 8, 0x09, 1});
    f.push_back({56, 8, 0x0A, 1});
    f.push_back({64, 5, 0x0B, 1});
    const uint32_t columns[9] = {0x0C, 0x20, 0x34, 0x48, 0x5C, 0x70, 0x84, 0x98, 0xAC};
    for (uint32_t c = 0; c < 9; ++c) {
        for (uint32_t r = 0; r < 5; ++r) f.push_back({69 + 85 * c + 17 * r, 17, columns[c] + 4 * r, 4});
    }
    f.push_back({834, 10, 0xC0, 2});
    f.push_back({844, 14, 0xC2, 2});
    f.push_back({858, 20, 0xC4, 4});
    f.push_back({878, 30, 0xC8, 4});
    f.push_back({908, 30, 0xCC, 4});
    f.push_back({938, 1, 0xD0, 1});
    f.push_back({939, 16, 0xD2, 2});
    return f;
}

uint32_t slot_bits(const std::vector<uint8_t>& slot, uint32_t first, uint32_t n) {
    uint32_t v = 0;
    // Bit 0 is the top bit of byte 0. Bit 69, for example, is in byte 8 at shift 2.
    for (uint32_t b = first; b < first + n; ++b) v = v << 1 | ((slot[b / 8] >> (7 - b % 8)) & 1);
    return v;
}

uint32_t profile_value(const uint8_t* rdram, uint32_t p, const Field& f) {
    if (f.size == 1) return read_u8(rdram, p + f.offset);
    if (f.size == 2) return portrt::read_u16(rdram, p + f.offset);
    return portrt::read_u32(rdram, p + f.offset);
}

class ProfilePack : public SaveData {
protected:
    // Slot 0 starts four bytes into the save block, so the block pointer lies just before base.
    ProfilePack() { portrt::write_u32(rdram(), save_globals::save_block_ptr, base - 4); }
    void name(const std::string& n) {
        for (uint32_t k = 0; k < 9; ++k) portrt::write_u8(rdram(), profile_addr + k, k < n.size() ? n[k] : 0);
    }
    // A profile with a different value in every field.
    void fill_profile() {
        name("Zq_ 1~x");
        const PlayerProfile p{rdram(), profile_addr};
        p.set_identity_a(0x5A);
        p.set_identity_b(0xC3);
        p.set_extra_bits(0x15);
        for (uint32_t c = 0; c < 9; ++c) {
            for (uint32_t r = 0; r < 5; ++r) p.set_best(c, r, 1000 * c + 37 * r + 11);
        }
        p.set_best(4, 2, 131072 + 5);  // 18 bits: loses its top bit
        p.set_time_total(700);
        p.set_score_total(9000);
        p.set_points_total(0x100000);  // the cap does not fit in 20 bits
        p.set_lines_total(0x3FFFFFFF);
        // This is 2^30, one more than 30 bits can hold, so it packs as 0; the value set just above
        // is the largest that fits.
        p.set_rest_total(0x40000000);
        p.set_picked(1);
    }
    std::vector<uint8_t> slot() const { return guest_bytes(rdram(), base + slot_offset, 120); }
    void pack() { h.call(profile_pack, profile_addr, base, slot_offset); }
};

TEST_F(ProfilePack, EveryFieldSitsAtItsBitsMostSignificantFirst) {
    fill_profile();
    // The fill covers the slot and eight bytes on each side, so a write past either end shows.
    portrt::fill_guest(rdram(), base + slot_offset - 8, 0xEE, 136);
    pack();
    const std::vector<uint8_t> s = slot();
    const PlayerProfile p{rdram(), profile_addr};
    // Packing also stores the checksum in the source profile, taken over its first 11 bytes: nine
    // name bytes and two identity bytes.
    EXPECT_EQ(p.checksum(), h.call(profile_checksum, profile_addr, 11u).v0);
    for (const Field& f : layout()) {
        const uint32_t mask = f.bits == 32 ? 0xFFFFFFFF : (1u << f.bits) - 1;
        uint32_t expected = profile_value(rdram(), profile_addr, f);
        // A character is stored as its code minus 0x20, cut to six bits, and a zero byte as 0. So
        // 'q' (0x71) gives 0x51 and packs as 0x11, the same as '1', and a space packs like the end
        // of the name.
        if (f.first_bit < 48) expected = expected == 0 ? 0 : expected - 0x20;
        EXPECT_EQ(slot_bits(s, f.first_bit, f.bits), expected & mask) << "bit " << f.first_bit;
    }
    EXPECT_EQ(s[6], 0x5A);
    EXPECT_EQ(s[7], 0xC3);
    EXPECT_EQ(s[119] & 0x1F, 0);
    // Nothing outside the slot.
    EXPECT_EQ(guest_bytes(rdram(), base + slot_offset - 8, 8), std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(guest_bytes(rdram(), base + slot_offset + 120, 8), std::vector<uint8_t>(8, 0xEE));
    pack();
    EXPECT_EQ(slot(), s);
    // The low byte of each identity argument is what counts: 0x15A matches 0x5A.
    EXPECT_EQ(h.call(profile_slot_matches, base + slot_offset, 0x15Au, 0x2C3u).v0, 1u);
    EXPECT_EQ(h.call(profile_slot_matches, base + slot_offset, 0x5Au, 0xC2u).v0, 0u);
}

TEST_F(ProfilePack, UnpackKeepsWhatFitsAndCutsTheRest) {
    fill_profile();
    name("ABC");
    // 1100 needs 11 bits, so the 10-bit field keeps 1100 - 1024 = 76.
    PlayerProfile{rdram(), profile_addr}.set_time_total(1100);
    pack();
    const std::vector<uint8_t> packed = slot();
    EXPECT_EQ((std::vector<uint8_t>(packed.begin(), packed.begin() + 6)),
              (std::vector<uint8_t>{0x21 << 2 | 0x22 >> 4, (0x22 & 0xF) << 4 | 0x23 >> 2, (0x23 & 3) << 6, 0, 0, 0}));
    portrt::fill_guest(rdram(), back_addr, 0xEE, 216);
    h.call(profile_unpack, back_addr, base, slot_offset);
    const PlayerProfile b{rdram(), back_addr};
    // Zero codes unpack as spaces, so a short name comes back padded to eight characters.
    EXPECT_EQ(guest_bytes(rdram(), back_addr, 9), (std::vector<uint8_t>{'A', 'B', 'C', ' ', ' ', ' ', ' ', ' ', 0}));
    EXPECT_EQ(b.identity_a(), 0x5A);
    EXPECT_EQ(b.identity_b(), 0xC3);
    EXPECT_EQ(b.extra_bits(), 0x15);
    EXPECT_EQ(b.best(0, 0), 11u);
    EXPECT_EQ(b.best(4, 2), 5u);
    EXPECT_EQ(b.best(8, 4), 8000u + 37 * 4 + 11);
    EXPECT_EQ(b.time_total(), 76);
    EXPECT_EQ(b.score_total(), 9000);
    EXPECT_EQ(b.points_total(), 0u);
    EXPECT_EQ(b.lines_total(), 0x3FFFFFFFu);
    EXPECT_EQ(b.rest_total(), 0u);
    EXPECT_EQ(b.picked(), 0);  // stored as 1, not kept
    EXPECT_EQ(b.checksum(), PlayerProfile(rdram(), profile_addr).checksum());
    EXPECT_EQ(b.kind(), 0xEE);  // the loader sets the kind

    // A damaged slot loads as it is: the checksum is not compared.
    portrt::write_u8(rdram(), base + slot_offset + 6, 0x11);
    h.call(profile_unpack, back_addr, base, slot_offset);
    EXPECT_EQ(b.identity_a(), 0x11);
}

TEST_F(ProfilePack, ProfileChecksumExample) {
    const std::vector<uint8_t> bytes = {0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x99};
    portrt::copy_to_guest(rdram(), profile_addr, bytes.data(), bytes.size());
    // The 0x99 at index 12 is beyond the length of 11 and must not count.
    EXPECT_EQ(h.call(profile_checksum, profile_addr, 11u).v0, 0xD1u);
    const std::vector<uint8_t> other = {0x00, 0x00, 0xFF, 0xFF};
    portrt::copy_to_guest(rdram(), profile_addr, other.data(), other.size());
    EXPECT_EQ(h.call(profile_checksum, profile_addr, 4u).v0, (0x10u + 0x20u - 0xFFu + 2u * 0xFFu) & 0xFFFF);
}

TEST_F(ProfilePack, BitWriterAndReaderAcrossBytes) {
    const BitWriter w{rdram(), profile_addr};
    w.set_pending(0);
    w.set_free_bits(8);
    w.set_offset(2);
    w.set_base(base);
    h.call(bits_write, w.addr(), 0xFFu, 3u);          // 111
    h.call(bits_write, w.addr(), 0x12345678u, 32u);  // a whole word across five bytes
    h.call(bits_write, w.addr(), 0x0u, 1u);
    // So far 36 bits were written, so the flush adds four zero bits to complete the fifth byte: E2
    // 46 8A CF 00.
    h.call(bits_flush, w.addr());
    EXPECT_EQ(w.offset(), 2u + 5u);
    EXPECT_EQ(w.free_bits(), 8u);
    const uint64_t stream = (uint64_t{0x7} << 37) | (uint64_t{0x12345678} << 5);  // 40 bits
    std::vector<uint8_t> expected;
    for (int k = 4; k >= 0; --k) expected.push_back(static_cast<uint8_t>(stream >> (8 * k)));
    EXPECT_EQ(guest_bytes(rdram(), base + 2, 5), expected);

    const BitReader r{rdram(), back_addr};
    r.set_offset(2);
    r.set_base(base);
    r.set_bits_left(0);
    r.set_remaining(0);
    EXPECT_EQ(h.call(bits_read, r.addr(), 3u).v0, 7u);
    EXPECT_EQ(h.call(bits_read, r.addr(), 32u).v0, 0x12345678u);
    // These are the last written bit and the four padding bits, which bring the reader to the
    // writer's final offset.
    EXPECT_EQ(h.call(bits_read, r.addr(), 5u).v0, 0u);
    EXPECT_EQ(r.offset(), 7u);
}

}  // namespace
