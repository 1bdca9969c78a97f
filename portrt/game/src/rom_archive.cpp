// ROM archive reader and the LZO1X glue. Every header field is one blocking
// ROM read through the cartridge transfer thread.

#include "game/rom_archive.hpp"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"

namespace game {
namespace {

// Bytes of [addr, addr + len) that lie in read-write guest memory.
uint32_t guest_room(uint32_t addr, uint32_t len) {
    const uint64_t offset = std::min<uint64_t>(portrt::guest_offset(addr), portrt::guest_rw_size);
    return static_cast<uint32_t>(std::min<uint64_t>(len, portrt::guest_rw_size - offset));
}

// The routine's frame: one word per field read.
namespace fields {
inline constexpr uint32_t size = 0x20;
inline constexpr uint32_t count = 0x00, offset = 0x04, next_offset = 0x08, unpacked = 0x0C, flags = 0x10,
                          length_word = 0x14;
}  // namespace fields

void read_rom(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t rom, uint32_t dest, uint32_t count) {
    call(rdram, ctx, dma_rom_read_wait, rom, dest, count);
}

// Tolerates an overlapping call for 30 passes, then takes the busy word.
void guard(uint8_t* rdram, uint32_t counter) {
    uint32_t passes = 0;
    write_u32(rdram, counter, passes);
    while (read_u32(rdram, rom_archive::busy) != 0 && passes != rom_archive::guard_passes) {
        write_u32(rdram, counter, ++passes);
    }
    write_u32(rdram, rom_archive::busy, 1);
}

// The count, then offsets[i] and offsets[i + 1]; returns offsets[i].
uint32_t read_offsets(uint8_t* rdram, portrt::RegisterContext* ctx, const GuestFrame& frame, uint32_t base,
                      uint32_t index) {
    read_rom(rdram, ctx, base + rom_archive::count_offset, frame.addr(fields::count), 2);
    read_rom(rdram, ctx, rom_archive::offset_position(base, index), frame.addr(fields::offset), 4);
    read_rom(rdram, ctx, rom_archive::offset_position(base, index + 1), frame.addr(fields::next_offset), 4);
    return read_u32(rdram, frame.addr(fields::offset));
}

uint32_t stored_length(const uint8_t* rdram, const GuestFrame& frame) {
    return read_u32(rdram, frame.addr(fields::next_offset)) - read_u32(rdram, frame.addr(fields::offset));
}

// Header word +4, then header word +0.
void read_header(uint8_t* rdram, portrt::RegisterContext* ctx, const GuestFrame& frame, uint32_t entry) {
    read_rom(rdram, ctx, entry + 4, frame.addr(fields::unpacked), 4);
    read_rom(rdram, ctx, entry, frame.addr(fields::flags), 4);
}

}  // namespace

SKF_GAME_FUNCTION(archive_entry_size, 0x80074888, 0x118) {
    const uint32_t base = arg_u32(ctx, 0), index = arg_u32(ctx, 1);
    GuestFrame frame(ctx, fields::size);
    guard(rdram, rom_archive::wait_size);
    const uint32_t offset = read_offsets(rdram, ctx, frame, base, index);
    read_header(rdram, ctx, frame, base + offset);
    write_u32(rdram, rom_archive::busy, 0);
    set_result(ctx, read_u32(rdram, frame.addr(fields::unpacked)));
}

SKF_GAME_FUNCTION(archive_load_entry, 0x800746C0, 0x1C8) {
    const uint32_t base = arg_u32(ctx, 0), dest = arg_u32(ctx, 1), index = arg_u32(ctx, 2);
    GuestFrame frame(ctx, fields::size);
    write_u8(rdram, rom_archive::load_done, 0);
    guard(rdram, rom_archive::wait_load);
    const uint32_t entry = base + read_offsets(rdram, ctx, frame, base, index);
    read_header(rdram, ctx, frame, entry);
    const uint32_t length = stored_length(rdram, frame);
    const uint32_t unpacked = read_u32(rdram, frame.addr(fields::unpacked));
    const bool packed = (read_u32(rdram, frame.addr(fields::flags)) & 0xFF) == ArchiveEntryHeader::packed_mark;
    // The packed entry goes whole into the scratch area below the code; one
    // that does not fit there would overwrite the game's code. An entry of
    // either kind shorter than its header has no data, and its length less
    // the header would wrap into a copy of nearly 4 GiB. Neither is loaded.
    if (length < ArchiveEntryHeader::record_size || (packed && length > rom_archive::scratch_size)) {
        std::fprintf(stderr, "[archive] entry %u of the archive at ROM 0x%X is %u bytes long; not loaded\n", index,
                     base, length);
    } else if (packed) {
        read_rom(rdram, ctx, entry, rom_archive::scratch, length);
        // The destination holds the unpacked size, and no more is written.
        const uint32_t length_word = frame.addr(fields::length_word);
        write_u32(rdram, length_word, unpacked);
        call(rdram, ctx, lzo_unpack, dest, length_word, rom_archive::scratch + ArchiveEntryHeader::record_size,
             length - ArchiveEntryHeader::record_size);
    } else {
        read_rom(rdram, ctx, entry + ArchiveEntryHeader::record_size, dest, length - ArchiveEntryHeader::record_size);
    }
    write_u32(rdram, rom_archive::busy, 0);
    call(rdram, ctx, wait_frame);
    write_u8(rdram, rom_archive::load_done, 1);
}

SKF_GAME_FUNCTION(archive_load_entry_raw, 0x800744D0, 0x10C) {
    const uint32_t base = arg_u32(ctx, 0), dest = arg_u32(ctx, 1), index = arg_u32(ctx, 2);
    GuestFrame frame(ctx, fields::size);
    guard(rdram, rom_archive::wait_raw);
    const uint32_t offset = read_offsets(rdram, ctx, frame, base, index);
    read_rom(rdram, ctx, base + offset, dest, stored_length(rdram, frame));
    write_u32(rdram, rom_archive::busy, 0);
}

SKF_GAME_FUNCTION(archive_entry_length, 0x800745DC, 0xE4) {
    const uint32_t base = arg_u32(ctx, 0), index = arg_u32(ctx, 1);
    GuestFrame frame(ctx, fields::size);
    guard(rdram, rom_archive::wait_length);
    read_offsets(rdram, ctx, frame, base, index);
    write_u32(rdram, rom_archive::busy, 0);
    set_result(ctx, stored_length(rdram, frame));
}

// The destination receives at most the length word's value (its capacity):
// the first bytes of the unpacked data, as many as fit. The bounded decoder
// works in host memory, in a buffer of the capacity that grows when the
// stream holds more, never beyond twice the console's memory. What it wrote
// before a failure stays in the destination.
SKF_GAME_FUNCTION(lzo_unpack, 0x80080EC8, 0x40) {
    constexpr std::size_t largest_output = 2 * portrt::rdram_size;
    const uint32_t dest = arg_u32(ctx, 0), length_word = arg_u32(ctx, 1);
    const uint32_t source = arg_u32(ctx, 2);
    const uint32_t source_length = guest_room(source, arg_u32(ctx, 3));
    const uint32_t capacity = guest_room(dest, read_u32(rdram, length_word));
    thread_local std::vector<uint8_t> in, out;
    if (in.size() < source_length) in.resize(source_length);  // the buffers only grow
    portrt::copy_from_guest(rdram, source, in.data(), source_length);
    std::size_t room = std::min<std::size_t>(std::max<std::size_t>(capacity, 64), largest_output);
    int status;
    lzo_uint written;
    for (;;) {
        if (out.size() < room) out.resize(room);
        written = room;
        status = lzo1x_decompress_safe(in.data(), source_length, out.data(), &written, nullptr);
        if (status != LZO_E_OUTPUT_OVERRUN || written >= capacity || room >= largest_output) break;
        room = std::min(room * 2, largest_output);
    }
    written = std::min<lzo_uint>(written, capacity);
    portrt::copy_to_guest(rdram, dest, out.data(), written);
    write_u32(rdram, length_word, static_cast<uint32_t>(written));
    set_result(ctx, static_cast<uint32_t>(status));
}

// The game passes the sizes of the console's types; they describe the types
// the decoder works with, which here are the host's.
SKF_GAME_FUNCTION(lzo_init_check, 0x80080E50, 0x64) {
    const int status = __lzo_init_v2(lzo_game_version, static_cast<int>(sizeof(short)), static_cast<int>(sizeof(int)),
                                     static_cast<int>(sizeof(long)), static_cast<int>(sizeof(lzo_uint32_t)),
                                     static_cast<int>(sizeof(lzo_uint)), static_cast<int>(lzo_sizeof_dict_t),
                                     static_cast<int>(sizeof(char*)), static_cast<int>(sizeof(lzo_voidp)),
                                     static_cast<int>(sizeof(lzo_callback_t)));
    set_result(ctx, static_cast<uint32_t>(status));
}

SKF_GAME_FUNCTION(lzo_alloc, 0x80080F08, 0x28) { set_result(ctx, call(rdram, ctx, heap_alloc, arg_u32(ctx, 0)).v0); }

SKF_GAME_FUNCTION(lzo_free, 0x80080F30, 0x21D0) { call(rdram, ctx, heap_free, arg_u32(ctx, 0)); }

SKF_GAME_FUNCTION(lzo_glue_noop, 0x80080EB4, 0x14) {}

}  // namespace game
