// The 3D resource directory in the ROM, the loader busy word, and the
// background loader thread that nothing starts.

#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/rom_archive.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"

namespace game {
namespace {

namespace storage {
// Values of the mode argument of resource_read_chunk; a chunk with some other mode is not read at
// all.
inline constexpr uint32_t plain = 0, packed = 1;
}

// Reads the directory header; true when `number` names one of its entries.
bool entry_exists(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t header, int32_t number) {
    // The header is read from ROM again on each call into the caller's buffer, so the test uses
    // the count found there and not the copy kept by resource_table_init. The count is taken as
    // signed, so a header count of zero or below rejects every number.
    call(rdram, ctx, dma_rom_read_wait, read_u32(rdram, resources::directory_rom), header, resources::header_size);
    return number >= 0 && number < portrt::read_s32(rdram, header);
}

// Records lie back to back after the header, so entry n starts at directory + header_size + n *
// record_size. The directory address comes from resource_table_init, which therefore has to run
// first.
uint32_t entry_rom(const uint8_t* rdram, int32_t number) {
    return read_u32(rdram, resources::directory_rom) + resources::header_size +
           ResourceEntry::record_size * static_cast<uint32_t>(number);
}

}  // namespace

// The busy word is a plain flag and not a counter: two sets are undone by a single
// resource_busy_clear.
SKF_GAME_FUNCTION(resource_busy_set, 0x800A9D50, 0x10) { write_u32(rdram, resources::busy, 1); }

SKF_GAME_FUNCTION(resource_busy_clear, 0x800A9D60, 0xC) { write_u32(rdram, resources::busy, 0); }

SKF_GAME_FUNCTION(resource_count, 0x800A9D6C, 0xC) { set_result(ctx, read_u32(rdram, resources::count)); }

// Stores both ROM addresses before anything else, then reads the header for the entry count and
// allocates a table whose entries all start as two zero words.
SKF_GAME_FUNCTION(resource_table_init, 0x800A9E44, 0xAC) {
    const uint32_t directory = arg_u32(ctx, 0), data_base = arg_u32(ctx, 1);
    write_u32(rdram, resources::directory_rom, directory);
    write_u32(rdram, resources::data_base_rom, data_base);
    GuestFrame frame(ctx, resources::header_size);
    call(rdram, ctx, dma_rom_read_wait, directory, frame.addr(), resources::header_size);
    const uint32_t count = read_u32(rdram, frame.addr());
    write_u32(rdram, resources::count, count);
    // A count too large for the 32-bit size wraps it; only the entries of the
    // block actually allocated are cleared.
    const uint32_t bytes = count * resources::table_entry_size;
    const uint32_t table = call(rdram, ctx, heap_alloc, bytes).v0;
    write_u32(rdram, resources::table, table);
    for (uint32_t i = 0; i < bytes / resources::table_entry_size; ++i) {
        write_u32(rdram, table + resources::table_entry_size * i, 0);
        write_u32(rdram, table + resources::table_entry_size * i + 4, 0);
    }
}
SKF_TABLE_ENTRY(0x800A9EF0, 0xAC, resource_table_init);

SKF_GAME_FUNCTION(resource_kind_of, 0x800AA038, 0x74) {
    const int32_t number = arg_s32(ctx, 0);
    // One frame holds both reads: the header first, then the entry record right behind it.
    GuestFrame frame(ctx, resources::header_size + ResourceEntry::record_size);
    if (!entry_exists(rdram, ctx, frame.addr(), number)) {
        set_result(ctx, static_cast<uint32_t>(-1));
        return;
    }
    const ResourceEntry entry{rdram, frame.addr(resources::header_size)};
    call(rdram, ctx, dma_rom_read_wait, entry_rom(rdram, number), entry.addr(), ResourceEntry::record_size);
    set_result(ctx, static_cast<uint32_t>(static_cast<int32_t>(entry.kind())));
}

// Copies the ROM record to the caller's buffer and returns its kind. For a number outside the
// directory it returns -1 and leaves the buffer untouched.
SKF_GAME_FUNCTION(resource_entry_read, 0x800AA0AC, 0x88) {
    const uint32_t dest = arg_u32(ctx, 0);
    const int32_t number = arg_s32(ctx, 1);
    GuestFrame frame(ctx, resources::header_size);
    if (!entry_exists(rdram, ctx, frame.addr(), number)) {
        set_result(ctx, static_cast<uint32_t>(-1));
        return;
    }
    call(rdram, ctx, dma_rom_read_wait, entry_rom(rdram, number), dest, ResourceEntry::record_size);
    // The kind is a big-endian signed 16-bit value, so only the high byte is sign-extended: bytes
    // 01 02 give 258, and FF FE give -2.
    const int32_t kind = (portrt::read_s8(rdram, dest) << 8) | portrt::read_u8(rdram, dest + 1);
    set_result(ctx, static_cast<uint32_t>(kind));
}

// A plain chunk goes straight from ROM to its destination. A packed one is first read into a
// temporary heap block of its stored size, unpacked from there, and the block is freed.
SKF_GAME_FUNCTION(resource_read_chunk, 0x800A9F9C, 0x9C) {
    const uint32_t rom = arg_u32(ctx, 0), stored = arg_u32(ctx, 1), dest = arg_u32(ctx, 2);
    const uint32_t unpacked = arg_u32(ctx, 3);
    const uint32_t mode = stack_arg_u32(rdram, ctx, 4);
    if (mode == storage::plain) {
        call(rdram, ctx, dma_rom_read_wait, rom, dest, stored);
    } else if (mode == storage::packed) {
        GuestFrame frame(ctx, 8);
        const uint32_t length_word = frame.addr();
        const uint32_t block = call(rdram, ctx, heap_alloc, stored).v0;
        call(rdram, ctx, dma_rom_read_wait, rom, block, stored);
        // The unpacker gets the length by address, so the word must hold the unpacked size before
        // the call.
        write_u32(rdram, length_word, unpacked);
        call(rdram, ctx, lzo_unpack, dest, length_word, block, stored);
        call(rdram, ctx, heap_free, block);
    }
}

SKF_GAME_FUNCTION(resource_loader_start, 0x800A9DD8, 0x6C) {
    call(rdram, ctx, hostos::create_thread_portrt, resources::loader_thread_record, resources::loader_thread_id,
         resources::loader_entry, 0u, resources::loader_stack_top, resources::loader_priority);
    // The queue is set up before the thread is started, because the first thing the loader does is
    // receive from it.
    call(rdram, ctx, hostos::create_message_queue_portrt, resources::loader_queue, resources::loader_slots,
         resources::loader_capacity);
    call(rdram, ctx, hostos::start_thread_portrt, resources::loader_thread_record);
}

// Takes messages off the queue without looking at them, and returns once a receive yields 0.
SKF_GAME_FUNCTION(resource_loader_thread, 0x800A9D78, 0x60) {
    GuestFrame frame(ctx, 8);
    while (static_cast<int32_t>(
               call(rdram, ctx, hostos::receive_message_portrt, resources::loader_queue, frame.addr(), 1).v0) != 0) {
    }
}

}  // namespace game
