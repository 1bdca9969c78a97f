#pragma once
// The serial-interface manager: the game's one owner of the controllers, the
// save EEPROM and the controller accessories. One record in guest memory, one
// thread that wakes on every retrace, and request functions other game code
// calls; requests of each kind share one request block inside the manager.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"
#include "portrt/replacements.hpp"

namespace game {

// Offsets inside the SiManager record.
namespace si {
inline constexpr uint32_t manager = 0x8010DE40;  // the game's one manager
inline constexpr uint32_t record_size = 0x2614;

inline constexpr uint32_t thread = 0x0000;
inline constexpr uint32_t client_queue = 0x01B0, client_slots = 0x0270;
inline constexpr uint32_t eeprom_queue = 0x01C8, eeprom_slots = 0x0290;
inline constexpr uint32_t rumble_queue = 0x01E0, rumble_slots = 0x02B0;
inline constexpr uint32_t pak_queue = 0x01F8, pak_slots = 0x02D0;
inline constexpr uint32_t controller_queue = 0x0210, controller_slots = 0x02F0;
inline constexpr uint32_t adapter_queue = 0x0228, adapter_slots = 0x0310;
inline constexpr uint32_t reply_queue = 0x0240, reply_slot = 0x0330;
inline constexpr uint32_t serial_queue = 0x0258, serial_slots = 0x0334;
inline constexpr int32_t request_capacity = 8;
inline constexpr uint32_t scheduler_client = 0x0354;
inline constexpr uint32_t stack_top = 0x2360;
inline constexpr uint32_t presence = 0x2360;      // u8: bit n = controller n present
inline constexpr uint32_t status_records = 0x2362;  // 4 x {u16 type, u8 status, u8 error}
inline constexpr uint32_t status_record_size = 4;
inline constexpr uint32_t read_records = 0x2372;    // 4 x {u16 buttons, s8 x, s8 y, u8 error}, 6 bytes apart
inline constexpr uint32_t read_record_size = 6;
inline constexpr uint32_t accessory_records = 0x238C;  // 4 x 104 bytes
inline constexpr uint32_t accessory_record_size = 104;
inline constexpr uint32_t init_marker = 0x252C;    // u16 := 5
inline constexpr uint32_t rumble_request = 0x254C;
inline constexpr uint32_t eeprom_request = 0x2560;  // u16 kind
inline constexpr uint32_t controller_request = 0x2564;
inline constexpr uint32_t pak_request = 0x2570;
inline constexpr uint32_t adapter_request = 0x2590;
inline constexpr uint32_t scheduler = 0x25A8;
inline constexpr uint32_t port_count = 0x25AC;     // u8
inline constexpr uint32_t status_bits = 0x25AE;    // u16
inline constexpr uint32_t eeprom_cache = 0x25B0;
inline constexpr uint32_t eeprom_dirty = 0x25B4;
inline constexpr uint32_t eeprom_read_busy = 0x25B8;   // u8
inline constexpr uint32_t eeprom_write_busy = 0x25B9;  // u8
inline constexpr uint32_t eeprom_buffer = 0x25BC;
inline constexpr uint32_t header_buffer = 0x25C0;  // 80 bytes for the adapter's header check
inline constexpr uint32_t ring_table = 0x2610;

inline constexpr uint16_t rumble_bits = 0x000F;  // status bits: motor ready on channels 0-3
inline constexpr uint16_t eeprom_bit = 0x0010;

inline constexpr uint32_t serial_event = 5;
inline constexpr uint32_t thread_entry = 0x8003BF90;

constexpr uint32_t accessory_record(uint32_t m, uint32_t channel) {
    return m + accessory_records + accessory_record_size * channel;
}
}  // namespace si

// Globals of the manager.
namespace si_globals {
inline constexpr uint32_t eeprom_capacity = 0x800E1F10;  // u32 bytes, 0 until set up
inline constexpr uint32_t adapter_bank = 0x800E1F14;     // u8[4]: selected bank per channel, 255 = none
inline constexpr uint32_t manager = 0x800E1F18;          // u32: written by the thread when it starts
inline constexpr uint32_t rumble_running = 0x800C5590;   // u8
inline constexpr uint32_t rumble_countdown = 0x800C5594;  // u8
inline constexpr uint32_t rumble_step = 0x800C5598;      // u8
}  // namespace si_globals

struct SiRumbleRequest : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint16_t, kind, 0x00)  // 0 stop, 1 start, 2 pattern, 3 init
    GUEST_FIELD(uint32_t, channel, 0x04)
    GUEST_FIELD(uint32_t, steps, 0x08)  // step count of a pattern; the result of an init
    GUEST_FIELD(uint32_t, pattern, 0x0C)
    GUEST_FIELD(uint32_t, reply_queue, 0x10)
};
namespace rumble_kind {
inline constexpr uint16_t stop = 0, start = 1, pattern = 2, init = 3;
}

struct SiControllerRequest : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint32_t, reply_queue, 0x00)
    GUEST_FIELD(uint16_t, kind, 0x04)  // 0 query
    GUEST_FIELD(uint32_t, status_array, 0x08)
};

struct SiPakRequest : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint8_t, channel, 0x00)
    GUEST_FIELD(uint8_t, file, 0x01)
    GUEST_FIELD(uint32_t, buffer, 0x04)
    GUEST_FIELD(uint16_t, type, 0x08)
    GUEST_FIELD(uint32_t, offset, 0x0C)
    GUEST_FIELD(uint32_t, result, 0x10)  // the size on entry
    GUEST_FIELD(uint32_t, reply_queue, 0x14)
    GUEST_FIELD(uint32_t, pointer, 0x18)
};

struct SiAdapterRequest : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint16_t, type, 0x00)
    GUEST_FIELD(uint8_t, channel, 0x02)
    GUEST_FIELD(uint32_t, result, 0x04)  // the size on entry
    GUEST_FIELD(uint32_t, address, 0x08)
    GUEST_FIELD(uint32_t, buffer, 0x0C)
    GUEST_FIELD(uint8_t, write, 0x10)  // also the status byte of the status call
    GUEST_FIELD(uint32_t, reply_queue, 0x14)
};

// The state record of the pak file calls: {u32 size, u32 game code, u16
// company code, 4-byte extension, 16-byte game name}.
namespace pak_file_state {
inline constexpr uint32_t size = 0x0, game_code = 0x4, company = 0x8, extension = 0xA, name = 0xE;
}

// A failed accessory call's code r reads back as ((r << 4) & 0xFF) | 0x0F.
constexpr uint32_t si_map_result(uint32_t r) { return r == 0 ? 0 : ((r << 4) & 0xFF) | 0x0F; }
// A request the manager never took (its queue was full) reads as a call
// that found no accessory.
inline constexpr uint32_t si_no_accessory = 1;

// The console library's accessory-pak entry points, named for the call the
// game means. The runtime answers all seven addresses with one host
// function, portrt::pak_stub_portrt (no pak), and the game calls it directly.
namespace pak_os {
inline constexpr portrt::GuestFunction* init = portrt::pak_stub_portrt;  // 0x800B3620: a0 queue, a1 record, a2 channel
inline constexpr portrt::GuestFunction* file_transfer = portrt::pak_stub_portrt;  // 0x800B4A60: a0 record, a1 file, a2 0 read / 1 write, a3 offset, +0x10 size, +0x14 buffer
inline constexpr portrt::GuestFunction* create_file = portrt::pak_stub_portrt;  // 0x800B4EE0: a0 record, a1 company, a2 game code, a3 name, +0x10 extension, +0x14 size, +0x18 file out
inline constexpr portrt::GuestFunction* find_file = portrt::pak_stub_portrt;  // 0x800B5090: a0 record, a1 company, a2 game code, a3 name, +0x10 extension, +0x14 file out
inline constexpr portrt::GuestFunction* delete_file = portrt::pak_stub_portrt;  // 0x800B5300: a0 record, a1 company, a2 game code, a3 name, +0x10 extension
inline constexpr portrt::GuestFunction* count_files = portrt::pak_stub_portrt;  // 0x800B5420: a0 record, a1 maximum out, a2 used out
inline constexpr portrt::GuestFunction* file_state = portrt::pak_stub_portrt;  // 0x800B5660: a0 record, a1 file, a2 state buffer
inline constexpr portrt::GuestFunction* check = portrt::pak_stub_portrt;  // 0x800B3620: a0 record
inline constexpr portrt::GuestFunction* free_space = portrt::pak_stub_portrt;  // 0x800B4A60: a0 record, a1 bytes out
// The adapter pak.
inline constexpr portrt::GuestFunction* adapter_init = portrt::pak_stub_portrt;  // 0x800B3620: a0 queue, a1 record, a2 channel
inline constexpr portrt::GuestFunction* power = portrt::pak_stub_portrt;  // 0x800B4EE0: a0 record, a1 on
inline constexpr portrt::GuestFunction* status = portrt::pak_stub_portrt;  // 0x800B5090: a0 record, a1 status byte out
inline constexpr portrt::GuestFunction* raw_write = portrt::pak_stub_portrt;  // 0x800B5300: a0 record, a1 1, a2 address, a3 32-byte block, +0x10 size
inline constexpr portrt::GuestFunction* transfer = portrt::pak_stub_portrt;  // 0x800B5420: a0 record, a1 write, a2 address, a3 buffer, +0x10 size
inline constexpr portrt::GuestFunction* read = portrt::pak_stub_portrt;  // 0x800B5660: a0 record, a1 address, a2 buffer, a3 size
}  // namespace pak_os

// Set-up.
portrt::GuestFunction si_manager_init;     // a0 manager, a1 scheduler, a2 ring table, a3 port count
portrt::GuestFunction si_rumble_probe;     // a0 manager
portrt::GuestFunction si_manager_start;    // a0 manager, a1 thread id, a2 priority
portrt::GuestFunction si_eeprom_setup;     // a0 manager
portrt::GuestFunction func_8003BF90;       // the manager thread: a0 manager

// Queries (a1 channel) and the status refresh.
portrt::GuestFunction si_controller_type;
portrt::GuestFunction si_controller_status;
portrt::GuestFunction si_controller_errno;
portrt::GuestFunction si_controllers_query;

// EEPROM, rumble, memory pak, adapter pak.
portrt::GuestFunction si_eeprom_write_request;    // a0 manager, a1 buffer
portrt::GuestFunction si_eeprom_read_request;     // a0 manager, a1 buffer
portrt::GuestFunction si_rumble_stop_request;     // a0 manager, a1 channel
portrt::GuestFunction si_rumble_start_request;    // a0 manager, a1 channel
portrt::GuestFunction si_rumble_pattern_request;  // a0 manager, a1 channel, a2 step count, a3 pattern
portrt::GuestFunction si_rumble_init_request;     // a0 manager, a1 channel -> v0
portrt::GuestFunction si_pak_request_type0, si_pak_request_type1, si_pak_request_type2, si_pak_request_type3,
    si_pak_request_type4, si_pak_request_type5, si_pak_request_type6, si_pak_request_type7, si_pak_request_type8,
    si_pak_request_type9;
portrt::GuestFunction si_adapter_init_request, si_adapter_request_type1, si_adapter_request_type2,
    si_adapter_request_type4, si_adapter_read_request, si_adapter_write_request;

// Accessory check callbacks of the front end's menus (a0 the menu item).
portrt::GuestFunction accessory_menu_action_2, accessory_menu_action_5, accessory_item_reset_a, accessory_item_reset_b,
    accessory_menu_check, accessory_menu_check_alt;

// The frame builder's per-controller poll of the current PadRecord.
portrt::GuestFunction pad_poll_frame;

}  // namespace game
