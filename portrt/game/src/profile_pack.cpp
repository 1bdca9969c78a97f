// Packing a PlayerProfile into its 120-byte save slot and back: 955 bits,
// field by field, most significant bit first, through a heap BitWriter or
// BitReader; the slot identity test and the profile's 16-bit checksum.

#include "game/format.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/profiles.hpp"
#include "game/save_data.hpp"

namespace game {

namespace {

// Bit widths of the slot layout, after the eight 6-bit name characters.
constexpr uint32_t name_chars = 8, name_bits = 6;
// profile_pack and profile_unpack share these widths and must handle the fields in the same order,
// since the slot has no markers between them. Changing a width shifts every later field and makes
// existing slots unreadable.
constexpr uint32_t identity_bits = 8, extra_bits = 5, best_bits = 17;
constexpr uint32_t time_total_bits = 10, score_total_bits = 14, points_total_bits = 20, lines_total_bits = 30,
                   rest_total_bits = 30, picked_bits = 1, checksum_bits = 16;
constexpr uint32_t checksum_span = 11;  // the name, both identity bytes and +0x0B

// Shifting a 32-bit value by 32 is undefined in C++, hence the separate case for full width.
// low_bits(5) is 31.
constexpr uint32_t low_bits(uint32_t n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1; }

// The masks come from a table in the game's memory, one 32-bit word per bit count.
uint32_t bit_mask(const uint8_t* rdram, uint32_t n) { return read_u32(rdram, profile_data::bit_masks + 4 * n); }

// The console's variable shifts use the low five bits of the amount.
uint32_t shift_left(uint32_t v, uint32_t n) { return v << (n & 31); }
uint32_t shift_right(uint32_t v, uint32_t n) { return v >> (n & 31); }

struct Packer {
    uint8_t* rdram;
    portrt::RegisterContext* ctx;
    uint32_t writer;
    void put(uint32_t value, uint32_t bits) const { call(rdram, ctx, bits_write, writer, value, bits); }
};

struct Unpacker {
    uint8_t* rdram;
    portrt::RegisterContext* ctx;
    uint32_t reader;
    uint32_t take(uint32_t bits) const { return call(rdram, ctx, bits_read, reader, bits).v0; }
};

}  // namespace

// Writes the profile at base + offset through a temporary heap writer. It also changes its source:
// the new checksum is stored in the profile before the fields go out, so that the last field
// carries it.
SKF_GAME_FUNCTION(profile_pack, 0x8007AF88, 0x404) {
    const PlayerProfile p{rdram, arg_u32(ctx, 0)};
    const uint32_t base = arg_u32(ctx, 1), offset = arg_u32(ctx, 2);
    const BitWriter w{rdram, call(rdram, ctx, heap_alloc, BitWriter::record_size).v0};
    w.set_pending(0);
    // Eight free bits and nothing pending mean the writer stands at the start of a byte.
    w.set_free_bits(8);
    w.set_offset(offset);
    w.set_base(base);
    p.set_checksum(static_cast<uint16_t>(call(rdram, ctx, profile_checksum, p.addr(), checksum_span).v0));
    const uint32_t block = read_u32(rdram, save_globals::save_block_ptr);
    call(rdram, ctx, debug_printf, read_u32(rdram, block));
    const Packer out{rdram, ctx, w.addr()};
    for (uint32_t k = 0; k < name_chars; ++k) {
        const uint8_t c = read_u8(rdram, p.addr() + k);
        // Codes are the character minus 0x20, so 'A' (0x41) becomes 33. Six bits cover 0x20 to
        // 0x5F; a zero byte shares code 0 with the space.
        out.put(c == 0 ? 0u : c - 0x20u, name_bits);
    }
    out.put(p.identity_a(), identity_bits);
    out.put(p.identity_b(), identity_bits);
    out.put(p.extra_bits(), extra_bits);
    for (uint32_t column = 0; column < PlayerProfile::best_columns; ++column) {
        for (uint32_t rank = 0; rank < PlayerProfile::best_ranks; ++rank) out.put(p.best(column, rank), best_bits);
    }
    out.put(p.time_total(), time_total_bits);
    out.put(p.score_total(), score_total_bits);
    out.put(p.points_total(), points_total_bits);
    out.put(p.lines_total(), lines_total_bits);
    out.put(p.rest_total(), rest_total_bits);
    out.put(p.picked(), picked_bits);
    out.put(p.checksum(), checksum_bits);
    // 955 bits fill 119 bytes and leave 3 bits over, so without the flush the end of the checksum
    // would never reach the slot.
    call(rdram, ctx, bits_flush, w.addr());
    call(rdram, ctx, heap_free, w.addr());
}

SKF_GAME_FUNCTION(profile_unpack, 0x8007B430, 0x478) {
    const PlayerProfile p{rdram, arg_u32(ctx, 0)};
    const BitReader r{rdram, call(rdram, ctx, heap_alloc, BitReader::record_size).v0};
    r.set_offset(arg_u32(ctx, 2));
    r.set_base(arg_u32(ctx, 1));
    // No bits left makes the first take load a byte, so reading starts exactly at base + offset.
    r.set_bits_left(0);
    r.set_remaining(0);
    const Unpacker in{rdram, ctx, r.addr()};
    for (uint32_t k = 0; k < name_chars; ++k) {
        // Code 0 always turns into a space, so a name shorter than eight characters comes back
        // padded with spaces instead of zeros.
        write_u8(rdram, p.addr() + k, static_cast<uint8_t>((in.take(name_bits) & 0x3F) + 0x20));
    }
    write_u8(rdram, p.addr() + 8, 0);
    p.set_identity_a(static_cast<uint8_t>(in.take(identity_bits)));
    p.set_identity_b(static_cast<uint8_t>(in.take(identity_bits)));
    p.set_extra_bits(static_cast<uint8_t>(in.take(extra_bits) & 0x1F));
    for (uint32_t column = 0; column < PlayerProfile::best_columns; ++column) {
        for (uint32_t rank = 0; rank < PlayerProfile::best_ranks; ++rank) {
            p.set_best(column, rank, in.take(best_bits) & 0x1FFFF);
        }
    }
    p.set_time_total(static_cast<uint16_t>(in.take(time_total_bits) & 0x3FF));
    p.set_score_total(static_cast<uint16_t>(in.take(score_total_bits) & 0x3FFF));
    p.set_points_total(in.take(points_total_bits) & 0xFFFFF);
    p.set_lines_total(in.take(lines_total_bits) & 0x3FFFFFFF);
    p.set_rest_total(in.take(rest_total_bits) & 0x3FFFFFFF);
    p.set_picked(static_cast<uint8_t>(in.take(picked_bits)));
    // Kept: the stored checksum comes back unchecked, so a damaged slot loads as it is.
    p.set_checksum(static_cast<uint16_t>(in.take(checksum_bits)));
    // The stored bit has to be read to keep the later fields in place, but a freshly loaded
    // profile always starts as not picked.
    p.set_picked(0);
    call(rdram, ctx, heap_free, r.addr());
}

// The name takes 8 * 6 = 48 bits, exactly 6 bytes, so both identity bytes sit whole at +6 and +7
// and can be compared without unpacking the slot.
SKF_GAME_FUNCTION(profile_slot_matches, 0x8007AADC, 0x34) {
    const uint32_t slot = arg_u32(ctx, 0);
    const bool match = read_u8(rdram, slot + 6) == (arg_u32(ctx, 1) & 0xFF) &&
                       read_u8(rdram, slot + 7) == (arg_u32(ctx, 2) & 0xFF);
    set_result(ctx, match ? 1 : 0);
}

// Appends the low n bits of the value. After a 6-bit 33, 2 bits are free; a 6-bit 34 then
// completes the byte as 33 << 2 | 34 >> 4 = 0x86 and leaves 4 bits pending.
SKF_GAME_FUNCTION(bits_write, 0x8007B8A8, 0xBC) {
    const BitWriter w{rdram, arg_u32(ctx, 0)};
    uint32_t n = arg_u32(ctx, 2);
    uint32_t v = arg_u32(ctx, 1) & low_bits(n);
    uint32_t f = w.free_bits(), pending = w.pending();
    // A value that exactly fills the byte is written out here as well, so the stored free count
    // stays between 1 and 8.
    while (n >= f) {
        write_u8(rdram, w.base() + w.offset(), static_cast<uint8_t>(shift_left(pending, f) | shift_right(v, n - f)));
        w.set_offset(w.offset() + 1);
        n -= f;
        v &= bit_mask(rdram, n);
        f = 8;
        pending = 0;
    }
    if (n > 0) {
        pending = shift_left(pending, n) | v;
        f -= n;
    }
    w.set_pending(pending);
    w.set_free_bits(f);
}

// Mirror of bits_write: the bits left in the current byte form the top of the result and following
// bytes supply the rest. From 0x86 a 6-bit read gives 0x86 >> 2 = 33 and keeps 2 bits for the next
// call.
SKF_GAME_FUNCTION(bits_read, 0x8007B964, 0xD4) {
    const BitReader r{rdram, arg_u32(ctx, 0)};
    uint32_t n = arg_u32(ctx, 1);
    uint32_t b = r.bits_left(), remaining = r.remaining(), result = 0;
    // A new byte is loaded only when more bits are needed than are left, so a read ending on a
    // byte boundary does not touch the byte after it.
    while (n > b) {
        result |= shift_left(remaining, n - b);
        remaining = read_u8(rdram, r.base() + r.offset());
        r.set_offset(r.offset() + 1);
        n -= b;
        b = 8;
    }
    if (n > 0) {
        result |= shift_right(remaining, b - n);
        remaining &= bit_mask(rdram, b - n);
        b -= n;
    }
    r.set_bits_left(b);
    r.set_remaining(remaining);
    set_result(ctx, result);
}

SKF_GAME_FUNCTION(bits_flush, 0x8007BA38, 0x4C) {
    const BitWriter w{rdram, arg_u32(ctx, 0)};
    // On a byte boundary nothing is pending, and writing would add a stray byte.
    if (w.free_bits() == 8) return;
    // The pending bits move to the top and zeros fill the rest: 101 with 5 free bits is written as
    // 0xA0.
    write_u8(rdram, w.base() + w.offset(), static_cast<uint8_t>(shift_left(w.pending(), w.free_bits())));
    w.set_offset(w.offset() + 1);
    w.set_pending(0);
    w.set_free_bits(8);
}

// Works in groups of four bytes, so the count is in effect rounded up: a span of 11 reads 12
// bytes. The bytes 41 00 00 00 add 0x51 + 0x20 = 0x71, and the sum wraps at 16 bits. With the span
// profile_pack uses, scores and totals do not affect it.
SKF_GAME_FUNCTION(profile_checksum, 0x8007BD48, 0x90) {
    const uint32_t data = arg_u32(ctx, 0), count = arg_u32(ctx, 1);
    uint16_t sum = 0;
    for (uint32_t i = 0; i < count; i += 4) {
        const uint32_t b0 = read_u8(rdram, data + i), b1 = read_u8(rdram, data + i + 1);
        const uint32_t b2 = read_u8(rdram, data + i + 2), b3 = read_u8(rdram, data + i + 3);
        sum = static_cast<uint16_t>(sum + (b0 ^ 0x10) - b2 + (b1 ^ 0x20) + 2 * b3);
    }
    set_result(ctx, sum);
}

}  // namespace game
