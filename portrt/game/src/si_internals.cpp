// Routines of the console library's serial and cartridge layers that stayed
// in the game. Only the handle link and the adapter pak's header check are
// reached; the others have no caller.

#include "game/si_internals.hpp"

#include <algorithm>

#include "game/format.hpp"
#include "game/kit.hpp"
#include "game/si_manager.hpp"
#include "portrt/replacements.hpp"

namespace game {
namespace {

// The game's serial-bus command blocks.
namespace pif {
// Works straight on guest memory with routines that do not call one another. The packers build
// serial-bus command blocks at fixed addresses and set their status words, but do not send them.
// The header check reads an adapter pak into a temporary frame and hands the header over only
// after it has passed. The others link a handle, sum data, copy a task with physical addresses,
// take a 64-bit remainder or read a word. Blocks and the task copy are single shared buffers, so
// each new use overwrites the last.
inline constexpr uint32_t controller_block = 0x8012CD00;
inline constexpr uint32_t controller_status = 0x8012CD3C;
inline constexpr uint32_t controller_channels = 0x8012CD41;  // u8
inline constexpr uint32_t eeprom_block = 0x8012CE90;
// The status word is the last of the block's 64 bytes, at offset 0x3C.
inline constexpr uint32_t eeprom_status = 0x8012CECC;
inline constexpr uint32_t eeprom_request = 0x8012CE94;
// Twelve bytes after the request start: four request bytes, then room for eight bytes of data.
inline constexpr uint32_t eeprom_end = 0x8012CEA0;
inline constexpr uint8_t end_mark = 0xFE;
inline constexpr uint32_t controller_request_size = 8;
}  // namespace pif

namespace sp_task {
inline constexpr uint32_t copy = 0x8012CF10;
inline constexpr uint32_t size = 64;
// Offsets of the words that hold addresses; the other words of the task are copied unchanged.
inline constexpr uint32_t address_words[] = {0x10, 0x18, 0x20, 0x28, 0x2C, 0x30, 0x38};
}  // namespace sp_task

inline constexpr uint32_t word_800DB340 = 0x800DB340;

uint32_t query_status(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t record, uint32_t status) {
    return call(rdram, ctx, pak_os::status, record, status).v0;
}

}  // namespace

// Pushes the handle on the front of the list, using its first word as the link. The old head is
// stored before the head changes, or the rest of the list would be lost. A handle may be linked
// once only: linking the current head again would make it point to itself.
SKF_GAME_FUNCTION(pi_handle_link, 0x800BB2C0, 0x50) {
    const uint32_t handle = arg_u32(ctx, 0);
    write_u32(rdram, handle, read_u32(rdram, pi_handles::head));
    write_u32(rdram, pi_handles::head, handle);
    set_result(ctx, 0);
}

// Returns ok or the first error met. The caller's buffer and the record's two fields are written
// only after all checks have passed.
SKF_GAME_FUNCTION(pak_header_check, 0x800B5B30, 0x4E0) {
    const uint32_t record = arg_u32(ctx, 0), buffer = arg_u32(ctx, 1), status = arg_u32(ctx, 2);
    uint32_t r = query_status(rdram, ctx, record, status);
    // A changed pak gets one more query. If that reports a change again, the result is bad_header.
    if (r == pak_header::changed) r = query_status(rdram, ctx, record, status);
    if (r != 0) {
        set_result(ctx, r == pak_header::changed ? pak_header::bad_header : r);
        return;
    }
    // With bit 0 of the status byte clear, the pak is powered on before the read.
    if ((read_u8(rdram, status) & 1) == 0) {
        r = call(rdram, ctx, pak_os::power, record, 1u).v0;
        if (r != 0) {
            set_result(ctx, r);
            return;
        }
    }
    GuestFrame frame(ctx, pak_header::read_size);
    const uint32_t header = frame.addr();
    r = call(rdram, ctx, pak_os::read, record, pak_header::read_address, header, pak_header::read_size).v0;
    if (r != 0) {
        set_result(ctx, r);
        return;
    }
    // Queried again after the read, since the bytes are no use if the pak was changed meanwhile.
    // There is no second try here.
    r = query_status(rdram, ctx, record, status);
    if (r != 0) {
        set_result(ctx, r == pak_header::changed ? pak_header::bad_header : r);
        return;
    }
    if (call(rdram, ctx, mem_differs, header + pak_header::logo_offset, pak_header::reference, pak_header::logo_size).v0 !=
        0) {
        set_result(ctx, pak_header::bad_header);
        return;
    }
    uint8_t sum = 0;
    for (uint32_t i = 0; i < pak_header::sum_size; ++i) sum = static_cast<uint8_t>(sum + read_u8(rdram, header + pak_header::sum_offset + i));
    // The sum wraps at 256, so the bytes have to add up to 231: 231 + 25 = 256, which is 0 in a
    // byte.
    if (static_cast<uint8_t>(sum + 25) != 0) {
        set_result(ctx, pak_header::bad_header);
        return;
    }
    call(rdram, ctx, mem_move, header, buffer, pak_header::kept_size);
    const uint8_t type = read_u8(rdram, buffer + pak_header::type_offset);
    // A type past the table leaves the record's old value in place, and the check still succeeds.
    if (type < pak_header::type_limit) {
        write_u32(rdram, record + pak_header::record_type_value, read_u8(rdram, pak_header::type_table + type));
    }
    write_u32(rdram, record + pak_header::record_size_byte, read_u8(rdram, buffer + pak_header::size_offset));
    set_result(ctx, pak_header::ok);
}

// The request blocks hold 64 bytes; the channel count is a byte, so the
// requests stop where the block's status word begins.
SKF_GAME_FUNCTION(pif_pack_controller_read, 0x800B3E70, 0xD0) {
    for (uint32_t a = pif::controller_block; a < pif::controller_status; a += 4) write_u32(rdram, a, 0);
    write_u32(rdram, pif::controller_status, 1);
    // One byte is held back for the end mark: (60 - 1) / 8 = 7 requests, which fill 56 bytes and
    // put the mark at offset 56, below the status word at 60.
    const uint32_t room = (pif::controller_status - pif::controller_block - 1) / pif::controller_request_size;
    const uint32_t channels = std::min<uint32_t>(read_u8(rdram, pif::controller_channels), room);
    uint32_t a = pif::controller_block;
    static constexpr uint8_t request[pif::controller_request_size] = {0xFF, 0x01, 0x04, 0x01, 0xFF, 0xFF, 0xFF, 0xFF};
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint8_t b : request) write_u8(rdram, a++, b);
    }
    // The mark follows the last request directly; with no channels it is the block's first byte.
    write_u8(rdram, a, pif::end_mark);
}

// Builds a request that carries eight bytes from guest memory to one block.
SKF_GAME_FUNCTION(pif_pack_eeprom_write, 0x800B4168, 0x258) {
    const uint32_t block = arg_u32(ctx, 0), data = arg_u32(ctx, 1);
    write_u32(rdram, pif::eeprom_status, 1);
    for (uint32_t i = 0; i < 4; ++i) write_u8(rdram, pif::eeprom_block + i, 0);
    const uint32_t r = pif::eeprom_request;
    write_u8(rdram, r + 0, 0x0A);
    write_u8(rdram, r + 1, 0x01);
    write_u8(rdram, r + 2, 0x05);
    // Only the low byte of the block number fits, so block 256 would come out as 0.
    write_u8(rdram, r + 3, static_cast<uint8_t>(block));
    for (uint32_t i = 0; i < 8; ++i) write_u8(rdram, r + 4 + i, read_u8(rdram, data + i));
    write_u8(rdram, pif::eeprom_end, pif::end_mark);
}

// Uses the same layout as the write, with the end mark in the same place, but leaves the eight
// data bytes between as they were.
SKF_GAME_FUNCTION(pif_pack_eeprom_read, 0x800B4584, 0x4DC) {
    const uint32_t block = arg_u32(ctx, 0);
    write_u32(rdram, pif::eeprom_status, 1);
    for (uint32_t i = 0; i < 4; ++i) write_u8(rdram, pif::eeprom_block + i, 0);
    const uint32_t r = pif::eeprom_request;
    write_u8(rdram, r + 0, 0x02);
    write_u8(rdram, r + 1, 0x08);
    write_u8(rdram, r + 2, 0x04);
    write_u8(rdram, r + 3, static_cast<uint8_t>(block));
    write_u8(rdram, pif::eeprom_end, pif::end_mark);
}

// Sums 14 halfwords, and their inverses, modulo 65536. The two results always add up to 65522,
// which is -14: an all-zero id gives 0 and 0xFFF2.
SKF_GAME_FUNCTION(pak_id_checksum, 0x800BC624, 0x193C) {
    const uint32_t id = arg_u32(ctx, 0);
    uint16_t sum = 0, complement = 0;
    for (uint32_t off = 0; off <= 26; off += 2) {
        const uint16_t h = read_u16(rdram, id + off);
        sum = static_cast<uint16_t>(sum + h);
        complement = static_cast<uint16_t>(complement + static_cast<uint16_t>(~h));
    }
    write_u16(rdram, arg_u32(ctx, 1), sum);
    write_u16(rdram, arg_u32(ctx, 2), complement);
    set_result(ctx, 0);
}

// A zero or negative count gives 0. Cutting to 16 bits at the end equals wrapping at each step:
// 300 bytes of 255 make 76500, returned as 10964.
SKF_GAME_FUNCTION(byte_sum16, 0x800BC5B0, 0x74) {
    const uint32_t address = arg_u32(ctx, 0);
    const int32_t count = arg_s32(ctx, 1);
    uint32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += read_u8(rdram, address + static_cast<uint32_t>(i));
    set_result(ctx, sum & 0xFFFF);
}

// The caller's task stays as it is; the result is the shared copy, good until the next call. Zero
// words are not converted, so an absent address stays 0.
SKF_GAME_FUNCTION(sp_task_to_physical, 0x800B6680, 0x2AC) {
    call(rdram, ctx, mem_move, arg_u32(ctx, 0), sp_task::copy, sp_task::size);
    for (uint32_t off : sp_task::address_words) {
        const uint32_t v = read_u32(rdram, sp_task::copy + off);
        if (v != 0) write_u32(rdram, sp_task::copy + off, call(rdram, ctx, portrt::virtual_to_physical_portrt, v).v0);
    }
    set_result(ctx, sp_task::copy);
}

// A zero divisor gives the dividend, as the console's divider leaves it.
SKF_GAME_FUNCTION(func_800B75C0, 0x800B75C0, 0x3C) {
    // Each 64-bit value arrives as two words, high word first, and is unsigned. A dividend of 1
    // and 0 is 4294967296, which leaves 6 with a divisor of 10.
    const uint64_t dividend = (uint64_t{arg_u32(ctx, 0)} << 32) | arg_u32(ctx, 1);
    const uint64_t divisor = (uint64_t{arg_u32(ctx, 2)} << 32) | arg_u32(ctx, 3);
    set_result64(ctx, divisor == 0 ? dividend : dividend % divisor);
}

SKF_GAME_FUNCTION(func_800BFD30, 0x800BFD30, 0x320) { set_result(ctx, read_u32(rdram, word_800DB340)); }

}  // namespace game
