// The serial-interface manager's set-up, queries and request functions, and
// the accessory checks of the front end's menus.

#include "game/si_manager.hpp"

#include "game/heap.hpp"
#include "game/kit.hpp"
#include "hostos/controllers.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "portrt/eep.hpp"

namespace game {
namespace {

// Sets up the manager's record, queues and thread, and turns the game's calls into requests for
// it. A request function fills a block inside the record and posts the block's address, so one of
// the same kind reuses the same memory. Blocking requests then wait on a single reply queue and
// read their result from the block; rumble start, stop and pattern and the EEPROM requests return
// straight after posting. si_manager_init has to run first, since probes and requests use its
// queues. The menu checks at the end are built from these requests.
constexpr int32_t block = 1, no_block = 0;

// Both queue and slots are offsets into the manager record, turned into addresses here.
void create_queue(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t m, uint32_t queue, uint32_t slots,
                  int32_t capacity) {
    call(rdram, ctx, hostos::create_message_queue_portrt, m + queue, m + slots, capacity);
}

// Posts a request block to its queue without blocking; false when the queue
// was full and the request is lost.
bool post(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t queue, uint32_t request) {
    return static_cast<int32_t>(call(rdram, ctx, hostos::send_message_portrt, queue, request, no_block).v0) == 0;
}

// Posts a blocking request and waits for the manager's reply. A request that
// could not be posted is never served, so it is not waited for: its result
// word then reads as a call that found no accessory.
void post_and_wait(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t m, uint32_t queue, uint32_t request,
                   uint32_t result_word) {
    if (!post(rdram, ctx, m + queue, request)) {
        // A result word of 0 means the caller has no result to fill in, so a lost request then
        // leaves no trace.
        if (result_word != 0) write_u32(rdram, result_word, si_map_result(si_no_accessory));
        return;
    }
    // The reply only wakes the caller. Its message is not stored, because the result is in the
    // request block.
    call(rdram, ctx, hostos::receive_message_portrt, m + si::reply_queue, 0u, block);
}

bool any_rumble(const uint8_t* rdram, uint32_t m) { return (read_u16(rdram, m + si::status_bits) & si::rumble_bits) != 0; }

// Shared by the stop, start and pattern requests, which do not wait. The queue gets the block's
// address and no copy, so the fields must be complete before the post.
void post_rumble(uint8_t* rdram, portrt::RegisterContext* ctx, uint16_t kind, uint32_t steps, uint32_t pattern,
                 bool with_pattern) {
    const uint32_t m = arg_u32(ctx, 0);
    // This asks whether any channel has rumble, not whether the addressed one has. With none,
    // nothing is written or posted.
    if (!any_rumble(rdram, m)) return;
    const SiRumbleRequest r{rdram, m + si::rumble_request};
    r.set_kind(kind);
    r.set_channel(arg_u32(ctx, 1));
    r.set_steps(steps);
    // For stop and start the block keeps the pattern of an earlier request.
    if (with_pattern) r.set_pattern(pattern);
    post(rdram, ctx, m + si::rumble_queue, r.addr());
}

// The memory-pak requests: type and channel, the arguments, then the wait.
SiPakRequest pak_block(uint8_t* rdram, uint32_t m, uint16_t type, uint32_t channel) {
    const SiPakRequest r{rdram, m + si::pak_request};
    r.set_type(type);
    // Only the low byte of the channel is stored.
    r.set_channel(static_cast<uint8_t>(channel));
    if (type != 0) r.set_reply_queue(m + si::reply_queue);
    return r;
}

// Passes the block's own result field as the result word, so a request that could not be posted
// returns the no-accessory code through the same read as a served one.
void pak_wait(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t m, const SiPakRequest& r) {
    post_and_wait(rdram, ctx, m, si::pak_queue, r.addr(), r.at(SiPakRequest::result_offset));
    set_result(ctx, r.result());
}

// Types 3, 4 and 5: a1 the file state record, a2 the channel.
void pak_file_request(uint8_t* rdram, portrt::RegisterContext* ctx, uint16_t type) {
    const uint32_t m = arg_u32(ctx, 0);
    const SiPakRequest r = pak_block(rdram, m, type, arg_u32(ctx, 2));
    r.set_pointer(arg_u32(ctx, 1));
    pak_wait(rdram, ctx, m, r);
}

// Types 1 and 2: a1 file, a2 size, a3 offset, +0x10 buffer, +0x14 channel.
void pak_transfer_request(uint8_t* rdram, portrt::RegisterContext* ctx, uint16_t type) {
    const uint32_t m = arg_u32(ctx, 0);
    const SiPakRequest r = pak_block(rdram, m, type, stack_arg_u32(rdram, ctx, 5));
    r.set_file(static_cast<uint8_t>(arg_u32(ctx, 1)));
    // The result field carries the size on the way in, and pak_wait reads the same field back as
    // the result. It must therefore be set before the post and not be relied on as the size
    // afterwards.
    r.set_result(arg_u32(ctx, 2));
    r.set_offset(arg_u32(ctx, 3));
    r.set_buffer(stack_arg_u32(rdram, ctx, 4));
    pak_wait(rdram, ctx, m, r);
}

// Starts the shared adapter block with the fields that all adapter requests have. The reply queue
// is set for each type, as adapter_wait always waits after a successful post.
SiAdapterRequest adapter_block(uint8_t* rdram, uint32_t m, uint16_t type, uint32_t channel) {
    const SiAdapterRequest r{rdram, m + si::adapter_request};
    r.set_type(type);
    r.set_channel(static_cast<uint8_t>(channel));
    r.set_reply_queue(m + si::reply_queue);
    return r;
}

void adapter_wait(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t m, const SiAdapterRequest& r) {
    post_and_wait(rdram, ctx, m, si::adapter_queue, r.addr(), r.at(SiAdapterRequest::result_offset));
    set_result(ctx, r.result());
}

// For requests that need nothing beyond a type and a channel, which is in a1.
void adapter_simple_request(uint8_t* rdram, portrt::RegisterContext* ctx, uint16_t type) {
    const uint32_t m = arg_u32(ctx, 0);
    adapter_wait(rdram, ctx, m, adapter_block(rdram, m, type, arg_u32(ctx, 1)));
}

// a1 channel, a2 address, a3 buffer, +0x10 size.
void adapter_transfer_request(uint8_t* rdram, portrt::RegisterContext* ctx, uint8_t write) {
    const uint32_t m = arg_u32(ctx, 0);
    // Reads and writes are both type 3 and differ in the write field alone.
    const SiAdapterRequest r = adapter_block(rdram, m, 3, arg_u32(ctx, 1));
    r.set_address(arg_u32(ctx, 2));
    r.set_buffer(arg_u32(ctx, 3));
    // As with the pak transfers, the size goes in through the field that later holds the result.
    r.set_result(stack_arg_u32(rdram, ctx, 4));
    r.set_write(write);
    adapter_wait(rdram, ctx, m, r);
}

// Masks the channel to a byte, so 0x102 selects record 2. There is no check against the number of
// ports.
uint32_t controller_record(uint32_t m, uint32_t channel) {
    return m + si::status_records + si::status_record_size * (channel & 0xFF);
}

}  // namespace

// ---- Set-up -----------------------------------------------------------------

SKF_GAME_FUNCTION(si_manager_init, 0x8003ADD0, 0x13C) {
    const uint32_t m = arg_u32(ctx, 0);
    write_u32(rdram, m + si::scheduler, arg_u32(ctx, 1));
    write_u16(rdram, m + si::init_marker, 5);
    write_u32(rdram, m + si::ring_table, arg_u32(ctx, 2));
    write_u8(rdram, m + si::port_count, static_cast<uint8_t>(arg_u32(ctx, 3)));
    // With no bits set, the EEPROM requests and the rumble start, stop and pattern requests post
    // nothing. si_rumble_probe and si_eeprom_setup set the bits for what they find.
    write_u16(rdram, m + si::status_bits, 0);
    create_queue(rdram, ctx, m, si::client_queue, si::client_slots, si::request_capacity);
    create_queue(rdram, ctx, m, si::rumble_queue, si::rumble_slots, si::request_capacity);
    create_queue(rdram, ctx, m, si::eeprom_queue, si::eeprom_slots, si::request_capacity);
    create_queue(rdram, ctx, m, si::pak_queue, si::pak_slots, si::request_capacity);
    create_queue(rdram, ctx, m, si::controller_queue, si::controller_slots, si::request_capacity);
    create_queue(rdram, ctx, m, si::adapter_queue, si::adapter_slots, si::request_capacity);
    // One slot is enough because a blocking request waits for its reply before it returns.
    create_queue(rdram, ctx, m, si::reply_queue, si::reply_slot, 1);
    create_queue(rdram, ctx, m, si::serial_queue, si::serial_slots, si::request_capacity);
    // The serial event is tied to the queue before the controller set-up, which is given that same
    // queue to wait on.
    call(rdram, ctx, hostos::set_event_message_portrt, si::serial_event, m + si::serial_queue, m + si::serial_slots);
    // Fills the presence mask and the status records that si_rumble_probe reads, so the probe has
    // to come after this.
    call(rdram, ctx, hostos::controller_init_stack_copy_portrt, m + si::serial_queue, m + si::presence,
         m + si::status_records);
}

// Finds the channels with a working rumble accessory and adds their bits to the status word. It
// talks to the hardware through the serial queue itself instead of posting requests. A channel
// that fails a test is skipped and does not end the search.
SKF_GAME_FUNCTION(si_rumble_probe, 0x8003B29C, 0x148) {
    const uint32_t m = arg_u32(ctx, 0);
    for (uint32_t channel = 0; channel < 4; ++channel) {
        // Bit n of the mask stands for channel n: a mask of 5 means channels 0 and 2 are present.
        if (((read_u8(rdram, m + si::presence) >> channel) & 1) == 0) continue;
        if ((read_u16(rdram, controller_record(m, channel)) & 0x0004) == 0) continue;
        const uint32_t record = si::accessory_record(m, channel);
        const int32_t pak = static_cast<int32_t>(call(rdram, ctx, pak_os::init, m + si::serial_queue, record, channel).v0);
        // Only these two results of the pak set-up go on to the motor test.
        if (pak != 10 && pak != 11) continue;
        if (call(rdram, ctx, hostos::motor_init_portrt, m + si::serial_queue, record, channel).v0 == 0) {
            // Channel 2 sets 0x0004. The bits already there are kept, the EEPROM bit among them.
            write_u16(rdram, m + si::status_bits, static_cast<uint16_t>(read_u16(rdram, m + si::status_bits) | (1u << channel)));
        }
    }
}

// Starts the manager thread with the id from a1 and the priority from a2. The stack is part of the
// manager record, and the thread gets the record as its argument, so the record must outlive it.
SKF_GAME_FUNCTION(si_manager_start, 0x8003DB60, 0x60) {
    const uint32_t m = arg_u32(ctx, 0);
    call(rdram, ctx, hostos::create_thread_portrt, m + si::thread, arg_s32(ctx, 1), si::thread_entry, m,
         m + si::stack_top, arg_s32(ctx, 2));
    call(rdram, ctx, hostos::start_thread_portrt, m + si::thread);
}

// Probes for an EEPROM and sets up its cache and block marks. When none answers it returns before
// the status bit is set, which keeps later requests from being posted.
SKF_GAME_FUNCTION(si_eeprom_setup, 0x8003AF0C, 0x19C) {
    const uint32_t m = arg_u32(ctx, 0);
    const uint32_t probe = call(rdram, ctx, portrt::eeprom_probe_portrt, m + si::serial_queue).v0;
    if (probe == 0) return;
    // The capacity is in bytes: 512 is 64 blocks of eight, and 2048 is 256 blocks. Any other
    // non-zero probe result keeps the capacity already stored.
    if (probe == 1) write_u32(rdram, si_globals::eeprom_capacity, 512);
    if (probe == 2) write_u32(rdram, si_globals::eeprom_capacity, 2048);
    const uint32_t capacity = read_u32(rdram, si_globals::eeprom_capacity);
    const uint32_t cache = call(rdram, ctx, heap_alloc, capacity).v0;
    write_u32(rdram, m + si::eeprom_cache, cache);
    // One mark byte per eight-byte block, so 512 bytes of EEPROM need 64 marks.
    const uint32_t dirty = call(rdram, ctx, heap_alloc, capacity / 8).v0;
    write_u32(rdram, m + si::eeprom_dirty, dirty);
    write_u16(rdram, m + si::status_bits, static_cast<uint16_t>(read_u16(rdram, m + si::status_bits) | si::eeprom_bit));
    // The cache starts as zeroes with no block marked, so the first write request marks exactly
    // the blocks that hold a non-zero byte.
    portrt::fill_guest(rdram, cache, 0, capacity);
    portrt::fill_guest(rdram, dirty, 0, capacity / 8);
}

// ---- Queries ----------------------------------------------------------------

SKF_GAME_FUNCTION(si_controller_type, 0x8003B63C, 0x18) {
    // The type is the first halfword of a channel's record; status and errno are the two bytes
    // after it. These three getters return what the last query stored and do not ask the hardware.
    set_result(ctx, read_u16(rdram, controller_record(arg_u32(ctx, 0), arg_u32(ctx, 1))));
}

SKF_GAME_FUNCTION(si_controller_status, 0x8003B654, 0x18) {
    set_result(ctx, read_u8(rdram, controller_record(arg_u32(ctx, 0), arg_u32(ctx, 1)) + 2));
}

SKF_GAME_FUNCTION(si_controller_errno, 0x8003B66C, 0x18) {
    set_result(ctx, read_u8(rdram, controller_record(arg_u32(ctx, 0), arg_u32(ctx, 1)) + 3));
}

// Has the manager refresh the status records and waits until it is done. No result word is passed,
// so if the request cannot be posted the old records stay and the caller is not told.
SKF_GAME_FUNCTION(si_controllers_query, 0x8003B5D0, 0x6C) {
    const uint32_t m = arg_u32(ctx, 0);
    const SiControllerRequest r{rdram, m + si::controller_request};
    r.set_kind(0);
    r.set_reply_queue(m + si::reply_queue);
    r.set_status_array(m + si::status_records);
    post_and_wait(rdram, ctx, m, si::controller_queue, r.addr(), 0);
}

// ---- EEPROM -----------------------------------------------------------------

SKF_GAME_FUNCTION(si_eeprom_write_request, 0x8003B0A8, 0x184) {
    const uint32_t m = arg_u32(ctx, 0), buffer = arg_u32(ctx, 1);
    const uint32_t capacity = read_u32(rdram, si_globals::eeprom_capacity);
    const uint32_t cache = read_u32(rdram, m + si::eeprom_cache);
    const uint32_t dirty = read_u32(rdram, m + si::eeprom_dirty);
    // Compares the new data with the cache block by block. One differing byte is enough to mark a
    // block: a change at byte 20 marks block 2, since 20 / 8 = 2. Blocks that match keep any mark
    // they had from before.
    for (uint32_t i = 0; i < capacity / 8; ++i) {
        for (uint32_t k = 0; k < 8; ++k) {
            if (read_u8(rdram, buffer + 8 * i + k) != read_u8(rdram, cache + 8 * i + k)) {
                write_u8(rdram, dirty + i, 1);
                break;
            }
        }
    }
    // The cache takes the new data after the comparison; done earlier, nothing would ever differ.
    for (uint32_t k = 0; k < capacity; ++k) write_u8(rdram, cache + k, read_u8(rdram, buffer + k));
    if ((read_u16(rdram, m + si::status_bits) & si::eeprom_bit) == 0) return;
    write_u32(rdram, m + si::eeprom_buffer, buffer);
    write_u16(rdram, m + si::eeprom_request, 1);
    // Set before the post, so the flag is already up when the manager thread gets the request.
    write_u8(rdram, m + si::eeprom_write_busy, 1);
    post(rdram, ctx, m + si::eeprom_queue, m + si::eeprom_request);
}

// Starts a read into the buffer in a1 and returns at once, so the buffer must stay valid until the
// manager has served it. Reads and writes share one request block and one buffer word, and the
// value 2 instead of 1 marks a read.
SKF_GAME_FUNCTION(si_eeprom_read_request, 0x8003B22C, 0x70) {
    const uint32_t m = arg_u32(ctx, 0);
    if ((read_u16(rdram, m + si::status_bits) & si::eeprom_bit) == 0) return;
    write_u32(rdram, m + si::eeprom_buffer, arg_u32(ctx, 1));
    write_u16(rdram, m + si::eeprom_request, 2);
    write_u8(rdram, m + si::eeprom_read_busy, 1);
    post(rdram, ctx, m + si::eeprom_queue, m + si::eeprom_request);
}

// ---- Rumble -----------------------------------------------------------------

SKF_GAME_FUNCTION(si_rumble_stop_request, 0x8003B468, 0x6C) { post_rumble(rdram, ctx, rumble_kind::stop, 0, 0, false); }

SKF_GAME_FUNCTION(si_rumble_start_request, 0x8003B4D4, 0x70) { post_rumble(rdram, ctx, rumble_kind::start, 0, 0, false); }

// The steps are in a2 and the pattern in a3.
SKF_GAME_FUNCTION(si_rumble_pattern_request, 0x8003B544, 0x8C) {
    post_rumble(rdram, ctx, rumble_kind::pattern, arg_u32(ctx, 2), arg_u32(ctx, 3), true);
}

// Unlike the other rumble requests, this one waits for an answer and does not depend on the rumble
// bits, so it can be used on a channel where none was found before.
SKF_GAME_FUNCTION(si_rumble_init_request, 0x8003B3E4, 0x84) {
    const uint32_t m = arg_u32(ctx, 0);
    const SiRumbleRequest r{rdram, m + si::rumble_request};
    r.set_kind(rumble_kind::init);
    r.set_channel(arg_u32(ctx, 1));
    r.set_steps(0);
    r.set_reply_queue(m + si::reply_queue);
    // The steps field doubles as the result word, so a failed post also shows up in the value
    // returned below.
    post_and_wait(rdram, ctx, m, si::rumble_queue, r.addr(), r.at(SiRumbleRequest::steps_offset));
    set_result(ctx, r.steps());
}

// ---- Memory pak -------------------------------------------------------------

SKF_GAME_FUNCTION(si_pak_request_type0, 0x8003B684, 0x64) {
    const uint32_t m = arg_u32(ctx, 0);
    pak_wait(rdram, ctx, m, pak_block(rdram, m, 0, arg_u32(ctx, 1)));
}

// Types 1 and 2 take the same arguments, and the type alone tells the manager which transfer to
// do.
SKF_GAME_FUNCTION(si_pak_request_type1, 0x8003B6E8, 0xC0) { pak_transfer_request(rdram, ctx, 1); }

SKF_GAME_FUNCTION(si_pak_request_type2, 0x8003B7A8, 0xC0) { pak_transfer_request(rdram, ctx, 2); }

// Types 3, 4, 5, 8 and 9 share one argument layout, so they differ only in the number passed on.
SKF_GAME_FUNCTION(si_pak_request_type3, 0x8003B868, 0x8C) { pak_file_request(rdram, ctx, 3); }

SKF_GAME_FUNCTION(si_pak_request_type4, 0x8003B8F4, 0x8C) { pak_file_request(rdram, ctx, 4); }

SKF_GAME_FUNCTION(si_pak_request_type5, 0x8003B980, 0x8C) { pak_file_request(rdram, ctx, 5); }

SKF_GAME_FUNCTION(si_pak_request_type6, 0x8003BA0C, 0x78) {
    const uint32_t m = arg_u32(ctx, 0);
    pak_wait(rdram, ctx, m, pak_block(rdram, m, 6, arg_u32(ctx, 1)));
}

// Here the channel is in a3, because a2 holds the file number, which is cut to a byte.
SKF_GAME_FUNCTION(si_pak_request_type7, 0x8003BA84, 0xA0) {
    const uint32_t m = arg_u32(ctx, 0);
    const SiPakRequest r = pak_block(rdram, m, 7, arg_u32(ctx, 3));
    r.set_pointer(arg_u32(ctx, 1));
    r.set_file(static_cast<uint8_t>(arg_u32(ctx, 2)));
    pak_wait(rdram, ctx, m, r);
}

SKF_GAME_FUNCTION(si_pak_request_type8, 0x8003BB24, 0x8C) { pak_file_request(rdram, ctx, 8); }

SKF_GAME_FUNCTION(si_pak_request_type9, 0x8003BBB0, 0x8C) { pak_file_request(rdram, ctx, 9); }

// ---- Adapter pak ------------------------------------------------------------

SKF_GAME_FUNCTION(si_adapter_init_request, 0x8003BC3C, 0x74) { adapter_simple_request(rdram, ctx, 0); }

SKF_GAME_FUNCTION(si_adapter_request_type1, 0x8003BCB0, 0x78) { adapter_simple_request(rdram, ctx, 1); }

SKF_GAME_FUNCTION(si_adapter_request_type2, 0x8003BD28, 0x78) { adapter_simple_request(rdram, ctx, 2); }

SKF_GAME_FUNCTION(si_adapter_request_type4, 0x8003BDA0, 0x78) { adapter_simple_request(rdram, ctx, 4); }

// The last argument is the write field: 0 for this read, 1 for the write below.
SKF_GAME_FUNCTION(si_adapter_read_request, 0x8003BE18, 0xBC) { adapter_transfer_request(rdram, ctx, 0); }

SKF_GAME_FUNCTION(si_adapter_write_request, 0x8003BED4, 0xBC) { adapter_transfer_request(rdram, ctx, 1); }

// ---- Accessory checks of the menus ------------------------------------------

namespace {

namespace menu {
inline constexpr uint32_t action = 0x800D3CF0;         // u8
inline constexpr uint32_t page = 0x800D3D00;           // u32
inline constexpr uint32_t return_page = 0x800D3D10;    // u32
inline constexpr uint32_t transition = 0x800D4498;     // u16
inline constexpr uint32_t item_icon = 0x5D;            // u8 of the menu item
inline constexpr uint32_t item_next = 0x60;            // u8 of the menu item
inline constexpr uint16_t transition_value = 0x0201;
inline constexpr uint32_t check_page = 8;
}  // namespace menu

// Prepares a menu item and moves to the check page. The current page is saved before it is
// overwritten: from page 5, return_page becomes 5 and page becomes 8.
void item_reset(uint8_t* rdram, uint32_t item, uint8_t next, uint8_t icon) {
    write_u8(rdram, item + menu::item_next, next);
    write_u8(rdram, item + menu::item_icon, icon);
    write_u32(rdram, menu::return_page, read_u32(rdram, menu::page));
    write_u16(rdram, menu::transition, menu::transition_value);
    write_u32(rdram, menu::page, menu::check_page);
}

// Does not save the current page. A caller that wants it kept must store it in return_page first,
// because page is overwritten here.
void finish_check(uint8_t* rdram, uint32_t item, uint8_t next) {
    write_u8(rdram, item + menu::item_next, next);
    write_u16(rdram, menu::transition, menu::transition_value);
    write_u32(rdram, menu::page, menu::check_page);
}

// The checks of channel 0: no accessory (icon 240), an accessory that is
// neither a memory pak nor one of the rumble-capable kinds (254), or the
// rumble and adapter test (240 with rumble, 237 with an adapter). `early`
// finishes the item before the rumble test, as the second form does.
void accessory_check(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t item, uint8_t next, bool early) {
    const uint32_t m = si::manager;
    // The status getter reads a stored record, so the records are refreshed first.
    call(rdram, ctx, si_controllers_query, m);
    if ((call(rdram, ctx, si_controller_status, m, 0u).v0 & 1) == 0) {
        write_u8(rdram, item + menu::item_icon, 240);
        finish_check(rdram, item, next);
        return;
    }
    // The code is the upper half of the result's low byte: 0xA3 gives 10 and 0xB0 gives 11.
    const uint8_t code = static_cast<uint8_t>(static_cast<uint8_t>(call(rdram, ctx, si_pak_request_type0, m, 0u).v0) >> 4);
    if (code != 1 && code != 4 && code != 10 && code != 11) {
        write_u32(rdram, menu::return_page, read_u32(rdram, menu::page));
        write_u8(rdram, item + menu::item_icon, 254);
        finish_check(rdram, item, next);
        return;
    }
    // The requests below block, so the early form changes the page before them and writes the icon
    // afterwards.
    if (early) {
        write_u32(rdram, menu::return_page, read_u32(rdram, menu::page));
        finish_check(rdram, item, next);
    }
    call(rdram, ctx, si_controllers_query, m);
    // Zero means the rumble set-up worked. The adapter is tried only when it did not, and a
    // non-zero answer from it selects icon 237.
    if (call(rdram, ctx, si_rumble_init_request, m, 0u).v0 == 0) {
        write_u8(rdram, item + menu::item_icon, 240);
    } else {
        write_u8(rdram, item + menu::item_icon, call(rdram, ctx, si_adapter_init_request, m, 0u).v0 != 0 ? 237 : 240);
    }
    // The other form changes the page only now, when the icon is already known.
    if (!early) {
        write_u32(rdram, menu::return_page, read_u32(rdram, menu::page));
        finish_check(rdram, item, next);
    }
}

}  // namespace

SKF_GAME_FUNCTION(accessory_menu_action_2, 0x800A0480, 0x14) { write_u8(rdram, menu::action, 2); }

SKF_GAME_FUNCTION(accessory_menu_action_5, 0x800A0494, 0x14) { write_u8(rdram, menu::action, 5); }

// The two resets differ only in their values: next 250 and icon 253 here, 255 and 254 in the
// other.
SKF_GAME_FUNCTION(accessory_item_reset_a, 0x800A04A8, 0x4C) { item_reset(rdram, arg_u32(ctx, 0), 250, 253); }

SKF_GAME_FUNCTION(accessory_item_reset_b, 0x800A08A0, 0x4C) { item_reset(rdram, arg_u32(ctx, 0), 255, 254); }

SKF_GAME_FUNCTION(accessory_menu_check, 0x800A04F4, 0x1DC) { accessory_check(rdram, ctx, arg_u32(ctx, 0), 254, false); }

// Makes the same checks as accessory_menu_check, but with 251 as the item's next value and the
// page change ahead of the rumble test.
SKF_GAME_FUNCTION(accessory_menu_check_alt, 0x800A06D0, 0x1D0) {
    accessory_check(rdram, ctx, arg_u32(ctx, 0), 251, true);
}

}  // namespace game
