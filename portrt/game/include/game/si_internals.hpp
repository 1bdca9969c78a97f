#pragma once
// Routines of the console library's serial and cartridge layers that stayed
// in the game: the PI handle list, the adapter pak's header check, request
// packers, checksums and an SP task address converter.

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

namespace pi_handles {
inline constexpr uint32_t head = 0x800DA77C;  // u32: the most recently linked handle, 0 when none
}

// The adapter pak's cartridge header, as the check reads it.
namespace pak_header {
inline constexpr uint32_t read_address = 0x100;  // cartridge address of the bytes read
inline constexpr uint32_t read_size = 0x60;
inline constexpr uint32_t kept_size = 80;         // copied to the caller's buffer
inline constexpr uint32_t logo_offset = 0x04;     // 48 bytes that must match the reference block
inline constexpr uint32_t logo_size = 48;
inline constexpr uint32_t sum_offset = 0x34;      // 26 bytes whose sum + 25 is 0 mod 256
inline constexpr uint32_t sum_size = 26;
inline constexpr uint32_t type_offset = 0x47;
inline constexpr uint32_t size_offset = 0x49;
inline constexpr uint32_t reference = 0x800D9520;  // game data
inline constexpr uint32_t type_table = 0x800D9550;  // game data, indexed by types below 20
inline constexpr uint32_t type_limit = 20;
// Fields of the channel's accessory record.
inline constexpr uint32_t record_type_value = 0x4C;
inline constexpr uint32_t record_size_byte = 0x50;
// Results.
inline constexpr uint32_t ok = 0, changed = 13, bad_header = 4;
}  // namespace pak_header

portrt::GuestFunction pi_handle_link;            // a0 handle -> v0 0
portrt::GuestFunction pak_header_check;          // a0 accessory record, a1 80-byte buffer, a2 status byte -> v0
portrt::GuestFunction pif_pack_controller_read;
portrt::GuestFunction pif_pack_eeprom_write;     // a0 block, a1 8 data bytes
portrt::GuestFunction pif_pack_eeprom_read;      // a0 block
portrt::GuestFunction pak_id_checksum;           // a0 ID block, a1 out sum (u16), a2 out complement sum (u16) -> v0 0
portrt::GuestFunction byte_sum16;                // a0 address, a1 count -> v0
portrt::GuestFunction sp_task_to_physical;       // a0 task record -> v0 its copy
portrt::GuestFunction func_800B75C0;             // a0:a1 % a2:a3 unsigned -> v0:v1
portrt::GuestFunction func_800BFD30;             // -> v0

}  // namespace game
