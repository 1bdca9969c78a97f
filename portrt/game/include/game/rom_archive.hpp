#pragma once
// ROM archives: a u16 entry count and count + 1 u32 offsets from the base
// (the table starts at base + 2), then the entries. Each entry starts with an
// 8-byte header {flags word, unpacked size}; a flags word whose low byte is
// 'S' marks LZO1X-packed data.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct ArchiveEntryHeader : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 8;
    static constexpr uint8_t packed_mark = 0x53;
    GUEST_FIELD(uint32_t, flags, 0x0)
    GUEST_FIELD(uint32_t, unpacked_size, 0x4)
    bool packed() const { return (flags() & 0xFF) == packed_mark; }
};

namespace rom_archive {
inline constexpr uint32_t count_offset = 0;   // u16
inline constexpr uint32_t table_offset = 2;   // u32 offsets[count + 1]
constexpr uint32_t offset_position(uint32_t base, uint32_t index) { return base + table_offset + 4 * index; }

// The game's archives (ROM offsets).
inline constexpr uint32_t images = 0x273A00;
inline constexpr uint32_t animations = 0x5206B0;
inline constexpr uint32_t sound_banks = 0x5B9AB0;
inline constexpr uint32_t audio_data = 0x7C1960;

inline constexpr uint32_t busy = 0x800D0600;        // u32: 1 while an archive routine runs
inline constexpr uint32_t wait_raw = 0x8011FCA0;    // guard pass counters, one per routine
inline constexpr uint32_t wait_length = 0x8011FCA4;
inline constexpr uint32_t wait_load = 0x8011FCA8;
inline constexpr uint32_t wait_size = 0x8011FCAC;
inline constexpr uint32_t guard_passes = 30;
inline constexpr uint32_t load_done = 0x800CFD4C;   // u8: 0 while archive_load_entry runs, 1 after

// Packed entries are read whole, header included, into guest RAM below the
// game's code; an entry longer than this space is not loaded.
inline constexpr uint32_t scratch = 0x80000400;
inline constexpr uint32_t scratch_end = 0x8003AD80;
inline constexpr uint32_t scratch_size = scratch_end - scratch;
}  // namespace rom_archive

// The LZO1X initialisation check's version argument.
inline constexpr uint32_t lzo_game_version = 0x1040;

portrt::GuestFunction archive_entry_size;      // a0 base, a1 index -> v0 unpacked size
portrt::GuestFunction archive_load_entry;      // a0 base, a1 destination, a2 index
portrt::GuestFunction archive_load_entry_raw;  // a0 base, a1 destination, a2 index
portrt::GuestFunction archive_entry_length;    // a0 base, a1 index -> v0 stored length
// a0 destination, a1 address of the length word (in: the destination's
// capacity; out: the bytes written), a2 source, a3 source length -> v0 status.
portrt::GuestFunction lzo_unpack;
portrt::GuestFunction lzo_init_check;          // -> v0
portrt::GuestFunction lzo_alloc;               // a0 size -> v0 block
portrt::GuestFunction lzo_free;                // a0 block
portrt::GuestFunction lzo_glue_noop;

}  // namespace game
