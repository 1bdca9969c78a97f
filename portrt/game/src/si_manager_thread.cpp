// The serial manager thread. On every retrace of the game scheduler it reads
// all controllers into the input rings, then serves at most one pending
// request of each kind: controller query, rumble, EEPROM, memory pak and
// adapter pak, in that order.

#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "game/scheduler.hpp"
#include "game/si_internals.hpp"
#include "game/si_manager.hpp"
#include "hostos/controllers.hpp"
#include "hostos/messages.hpp"
#include "portrt/eep.hpp"

namespace game {
namespace {

// Runs serial port work on a single guest thread, so that accesses to controllers, paks and EEPROM
// follow one another. The entry function publishes the manager's address, joins the scheduler's
// clients and then sleeps on its queue; a retrace message sends Thread through its handlers. Other
// threads hand over work by queuing the address of a request record, which a handler polls for
// without waiting. The outcome goes into guest memory, and some kinds also post on one shared
// reply queue, so a requester must know whether its kind answers.
constexpr int32_t block = 1, no_block = 0;

namespace sched_kind {
inline constexpr int16_t retrace = 1;  // 4, a reset notice, asks nothing of the manager
}

// The thread's frame: words whose addresses the accessory calls receive.
namespace frame_layout {
inline constexpr uint32_t size = 0x40;
inline constexpr uint32_t message = 0x00, file = 0x04, max_files = 0x08, fill = 0x10;
inline constexpr uint32_t fill_size = 32;
}  // namespace frame_layout

// Adapter pak addresses.
namespace adapter {
inline constexpr uint32_t bank_select = 0x4000, bank_size = 0x2000, window = 0xA000;
inline constexpr uint32_t enable = 0x6000, enable_alt = 0x5000, power_up = 0x0000;
// 255 stands for an unknown bank: it differs from the bank of any 16-bit address, at most 0xFFFF
// >> 13 = 7, so the next select_bank writes the bank register.
inline constexpr uint8_t no_bank = 255;
}  // namespace adapter

// The four frame members are guest addresses, not values, because the calls write through them.
// One instance lasts as long as the thread, so the pattern fields carry over from one retrace to
// the next.
struct Thread {
    uint8_t* rdram;
    portrt::RegisterContext* ctx;
    uint32_t message, file, max_files, fill;
    // The last pattern request.
    uint32_t pattern_channel = 0, pattern_steps = 0, pattern = 0;

    uint32_t manager() const { return read_u32(rdram, si_globals::manager); }

    template <typename... Args>
    uint32_t os(portrt::GuestFunction* replacement, Args... args) {
        return call(rdram, ctx, replacement, args...).v0;
    }
    // Polls without blocking; a receive that returns 0 has stored the message at the shared
    // message word. A later take that succeeds overwrites that word, so a handler must read its
    // request address before it polls again.
    bool take(uint32_t queue) {
        return static_cast<int32_t>(call(rdram, ctx, hostos::receive_message_portrt, queue, message, no_block).v0) == 0;
    }
    // The completion lands in the manager's serial slots, not in the frame's message word, so a
    // request address held there survives the wait. Call this only after a start call that will
    // post a completion, or the thread sleeps on.
    void wait_serial(uint32_t m) {
        call(rdram, ctx, hostos::receive_message_portrt, m + si::serial_queue, m + si::serial_slots, block);
    }
    // The reply carries the value 0 and only wakes the requester, so results must be stored before
    // this is called.
    void reply(uint32_t m) { call(rdram, ctx, hostos::send_message_portrt, m + si::reply_queue, 0u, block); }

    void motor(uint32_t m, uint32_t channel, uint32_t on) {
        os(hostos::motor_start_stop_portrt, si::accessory_record(m, channel), on);
    }

    void retrace() {
        read_controllers();
        controller_request();
        rumble_request();
        rumble_tick();
        eeprom_request();
        pak_request();
        adapter_request();
    }

    void read_controllers() {
        const uint32_t m = manager();
        // A start that fails skips the wait, which would otherwise block on a completion that this
        // read did not cause.
        if (os(hostos::controller_start_read_portrt, m + si::serial_queue) != 0) return;
        wait_serial(m);
        const uint32_t table = read_u32(rdram, m + si::ring_table);
        for (uint32_t i = 0; i < read_u8(rdram, m + si::port_count); ++i) {
            os(hostos::controller_get_read_data_portrt, m + si::read_records);
            if (table != 0) {
                call(rdram, ctx, input_ring_push, read_u32(rdram, table + 4 * i),
                     m + si::read_records + si::read_record_size * i);
            }
        }
    }

    void controller_request() {
        const uint32_t m = manager();
        if (!take(m + si::controller_queue)) return;
        const SiControllerRequest r{rdram, read_u32(rdram, message)};
        if (r.kind() != 0) return;
        os(hostos::controller_start_query_portrt, m + si::serial_queue);
        wait_serial(m);
        call(rdram, ctx, hostos::controller_get_query_stack_copy_portrt, r.status_array());
        reply(m);
    }

    void rumble_request() {
        const uint32_t m = manager();
        if (!take(m + si::rumble_queue)) return;
        const SiRumbleRequest r{rdram, read_u32(rdram, message)};
        switch (r.kind()) {
            // Start and stop post no reply. Start leaves the step and countdown alone, so a
            // pattern that was stopped goes on from where it stood.
            case rumble_kind::start:
                motor(m, r.channel(), 1);
                motor(m, r.channel(), 1);
                write_u8(rdram, si_globals::rumble_running, 1);
                break;
            case rumble_kind::stop:
                write_u8(rdram, si_globals::rumble_running, 0);
                motor(m, r.channel(), 0);
                motor(m, r.channel(), 0);
                break;
            case rumble_kind::init:
                // The steps field doubles as the result word for init, so it must be filled before
                // the reply lets the requester read it.
                r.set_steps(si_map_result(
                    os(hostos::motor_init_portrt, m + si::serial_queue, si::accessory_record(m, r.channel()), r.channel())));
                reply(m);
                break;
            case rumble_kind::pattern:
                pattern_channel = r.channel();
                pattern_steps = r.steps();
                pattern = r.pattern();
                write_u8(rdram, si_globals::rumble_running, 1);
                // A countdown of 0 makes rumble_tick, which runs next in the same retrace, load an
                // entry at once, and step 0 makes that the first one.
                write_u8(rdram, si_globals::rumble_step, 0);
                write_u8(rdram, si_globals::rumble_countdown, 0);
                break;
            default:
                break;
        }
    }

    // Entry 0 of a pattern is the first "on" time in retraces, entry 1 the
    // first "off" time, and so on. A counted pattern repeats after its count
    // of entries; an uncounted one repeats at a 0 and ends at two 0s in a row.
    // A start request also sets the motor running; with no pattern given yet
    // (or one outside guest memory) the motor stays as the requests set it.
    void rumble_tick() {
        if (read_u8(rdram, si_globals::rumble_running) == 0) return;
        constexpr uint32_t pattern_reach = 0x100;  // the step index is a byte
        // The entry reads below use a byte index, so they reach at most pattern + 255; checking
        // the whole 0x100 bytes here covers them.
        if (portrt::guest_offset(pattern) + pattern_reach >= portrt::guest_rw_size) return;
        const uint32_t m = manager();
        uint8_t countdown = read_u8(rdram, si_globals::rumble_countdown);
        // A new entry is loaded only when the countdown has run out. An entry of 3 is stored as 2
        // in the retrace that loads it, then as 1 and 0 in the next two, so the fourth retrace
        // moves on and the motor has held its state for three.
        if (countdown == 0) {
            uint8_t step = read_u8(rdram, si_globals::rumble_step);
            countdown = read_u8(rdram, pattern + step);
            ++step;
            bool restart = false;
            if (pattern_steps != 0) {
                // The step already counts the entry just read. With 2 counted steps it goes to 1
                // and then 2 without a restart; at 3 the test 2 < 3 holds, and the entry just read
                // is replaced by entry 0.
                restart = pattern_steps < step;
            } else if (countdown == 0) {
                if (read_u8(rdram, pattern + step) == 0) {
                    write_u8(rdram, si_globals::rumble_running, 0);
                    motor(m, SiRumbleRequest{rdram, m + si::rumble_request}.channel(), 0);
                }
                restart = true;
            }
            if (restart) {
                countdown = read_u8(rdram, pattern);
                step = 1;
            }
            write_u8(rdram, si_globals::rumble_step, step);
            // The end of an uncounted pattern clears this flag above but still sets step to 1, so
            // without this second look the motor would be switched on again. An odd step means on:
            // entry 0 leaves step at 1, entry 1 leaves it at 2.
            if (read_u8(rdram, si_globals::rumble_running) != 0) {
                motor(m, pattern_channel, step & 1);
                motor(m, pattern_channel, step & 1);
            }
        }
        write_u8(rdram, si_globals::rumble_countdown, static_cast<uint8_t>(countdown - 1));
    }

    // The runtime's EEPROM calls complete at once and post no serial
    // message, so a block's completion is taken only when one is there.
    void eeprom_request() {
        const uint32_t m = manager();
        if (!take(m + si::eeprom_queue)) return;
        const uint32_t request = read_u32(rdram, message);
        const uint16_t kind = read_u16(rdram, request);
        const uint32_t capacity = read_u32(rdram, si_globals::eeprom_capacity);
        const uint32_t buffer = read_u32(rdram, m + si::eeprom_buffer);
        if (kind == 2) {
            // The calls count in blocks of 8 bytes while capacity is in bytes: 512 bytes give 64
            // blocks, and block 3 goes to buffer + 24. A block that fails ends the loop, but the
            // busy flag is still cleared, so a thread watching it is not held up.
            for (uint32_t i = 0; i < capacity / 8; ++i) {
                if (os(portrt::osEepromRead_portrt, m + si::serial_queue, i, buffer + 8 * i) != 0) break;
                take(m + si::serial_queue);
            }
            const uint32_t cache = read_u32(rdram, m + si::eeprom_cache);
            for (uint32_t k = 0; k < capacity; ++k) write_u8(rdram, cache + k, read_u8(rdram, buffer + k));
            write_u8(rdram, m + si::eeprom_read_busy, 0);
        } else if (kind == 1) {
            const uint32_t dirty = read_u32(rdram, m + si::eeprom_dirty);
            for (uint32_t i = 0; i < capacity / 8; ++i) {
                if (read_u8(rdram, dirty + i) != 1) continue;
                // The mark is cleared before the write, so one set again after this point stays
                // for the next write request.
                write_u8(rdram, dirty + i, 0);
                if (os(portrt::osEepromWrite_portrt, m + si::serial_queue, i, buffer + 8 * i) != 0) break;
                take(m + si::serial_queue);
            }
            write_u8(rdram, m + si::eeprom_write_busy, 0);
        }
    }

    void pak_request() {
        const uint32_t m = manager();
        if (!take(m + si::pak_queue)) return;
        const SiPakRequest r{rdram, read_u32(rdram, message)};
        const uint16_t type = r.type();
        if (type > 9) return;
        const uint32_t record = si::accessory_record(m, r.channel());
        const uint32_t p = r.pointer();
        uint32_t result = 0;
        switch (type) {
            case 0:
                result = os(pak_os::init, m + si::serial_queue, record, uint32_t{r.channel()});
                break;
            case 1:
            // One call serves both directions, with flag 0 for type 1 and 1 for type 2. The result
            // field comes in as the byte count and is overwritten with the outcome below.
            case 2:
                result = os(pak_os::file_transfer, record, uint32_t{r.file()}, type == 1 ? 0u : 1u, r.offset(),
                            r.result(), r.buffer());
                break;
            case 3:
                result = os(pak_os::create_file, record, uint32_t{read_u16(rdram, p + pak_file_state::company)},
                            read_u32(rdram, p + pak_file_state::game_code), p + pak_file_state::name,
                            p + pak_file_state::extension, read_u32(rdram, p + pak_file_state::size), file);
                break;
            case 4:
                result = os(pak_os::find_file, record, uint32_t{read_u16(rdram, p + pak_file_state::company)},
                            read_u32(rdram, p + pak_file_state::game_code), p + pak_file_state::name,
                            p + pak_file_state::extension, file);
                break;
            case 5:
                result = os(pak_os::delete_file, record, uint32_t{read_u16(rdram, p + pak_file_state::company)},
                            read_u32(rdram, p + pak_file_state::game_code), p + pak_file_state::name,
                            p + pak_file_state::extension);
                break;
            case 6:
                result = os(pak_os::count_files, record, max_files, file);
                break;
            case 7:
                result = os(pak_os::file_state, record, uint32_t{r.file()}, p);
                break;
            case 8:
                result = os(pak_os::check, record);
                break;
            case 9:
                // The result word holds whatever the call wrote there.
                os(pak_os::free_space, record, r.at(SiPakRequest::result_offset));
                // Returning here keeps the shared ending from replacing what the call stored with
                // the file word.
                reply(m);
                return;
        }
        // Create, find and count hand the file word to their call, and what it then holds is the
        // result on success; init reports 0 and a count keeps its low byte. A nonzero call result
        // goes through si_map_result instead.
        uint32_t success = read_u32(rdram, file);
        if (type == 0) success = 0;
        if (type == 6) success &= 0xFF;
        r.set_result(result != 0 ? si_map_result(result) : success);
        reply(m);
    }

    // A raw write of 32 bytes of one value.
    uint32_t raw_write(uint32_t record, uint32_t address, uint8_t value) {
        portrt::fill_guest(rdram, fill, value, frame_layout::fill_size);
        return os(pak_os::raw_write, record, 1u, address, fill, frame_layout::fill_size);
    }

    // Selects `bank` on the channel when it is not the selected one; the
    // call's result (0 when nothing had to be written).
    uint32_t select_bank(uint32_t record, uint32_t channel, uint32_t bank) {
        const uint32_t slot = si_globals::adapter_bank + channel;
        if (bank == read_u8(rdram, slot)) return 0;
        const uint32_t result = raw_write(record, adapter::bank_select, static_cast<uint8_t>(bank));
        // Only a write that succeeded is remembered; after a failure the old value stays, so
        // asking for the same bank again repeats the write.
        if (result == 0) write_u8(rdram, slot, static_cast<uint8_t>(bank));
        return result;
    }

    void adapter_request() {
        const uint32_t m = manager();
        if (!take(m + si::adapter_queue)) return;
        const SiAdapterRequest r{rdram, read_u32(rdram, message)};
        const uint16_t type = r.type();
        if (type > 4) return;
        const uint32_t channel = r.channel();
        const uint32_t record = si::accessory_record(m, channel);
        const uint32_t status = r.at(SiAdapterRequest::write_offset);
        // Each step's result goes to the result word; the first failure ends
        // the request.
        auto step = [&](uint32_t result) {
            r.set_result(result);
            if (result == 0) return true;
            r.set_result(si_map_result(result));
            return false;
        };
        switch (type) {
            case 0:
                step(os(pak_os::adapter_init, m + si::serial_queue, record, channel));
                break;
            case 1:
                os(pak_os::power, record, 1u);
                step(call(rdram, ctx, pak_header_check, record, m + si::header_buffer, status).v0);
                break;
            case 2:
            case 4: {
                os(pak_os::power, record, 1u);
                if (!step(os(pak_os::status, record, status))) break;
                const bool ok = type == 2 ? step(raw_write(record, adapter::enable, 0x01))
                                          : step(raw_write(record, adapter::enable_alt, 0x00));
                if (!ok) break;
                if (!step(raw_write(record, adapter::power_up, 0x0A))) break;
                write_u8(rdram, si_globals::adapter_bank + channel, adapter::no_bank);
                step(os(pak_os::status, record, status));
                break;
            }
            case 3: {
                // These fields must be read before the first step: the status call is given the
                // address of the write field, and step stores its outcome in the result field,
                // which holds the transfer size on entry.
                const uint32_t write = r.write();
                uint32_t address = r.address(), buffer = r.buffer(), size = r.result();
                if (!step(os(pak_os::status, record, status))) break;
                // The adapter shows one bank of 0x2000 bytes at a time at 0xA000. A transfer of
                // 0x300 bytes from 0x3F00 starts in bank 1 at offset 0x1F00: 0x100 bytes go
                // through 0xBF00, then bank 2 is selected and the other 0x200 go through 0xA000.
                uint32_t bank = address >> 13;
                if (!step(select_bank(record, channel, bank))) break;
                address &= adapter::bank_size - 1;
                bool ok = true;
                while (ok && address + size > adapter::bank_size) {
                    const uint32_t part = adapter::bank_size - address;
                    ok = step(os(pak_os::transfer, record, write, adapter::window + address, buffer, part));
                    if (!ok) break;
                    buffer += part;
                    size -= part;
                    address = 0;
                    ok = step(select_bank(record, channel, ++bank));
                }
                if (ok) step(os(pak_os::transfer, record, write, adapter::window + address, buffer, size));
                break;
            }
        }
        // Failed requests come here too, since a failing step only breaks out of the switch; a
        // type above 4 is dropped without a reply.
        reply(m);
    }
};

}  // namespace

SKF_GAME_FUNCTION(func_8003BF90, 0x8003BF90, 0x1BD0) {
    const uint32_t m = arg_u32(ctx, 0);
    write_u32(rdram, si_globals::manager, m);
    call(rdram, ctx, sched_add_client, read_u32(rdram, m + si::scheduler), m + si::scheduler_client,
            m + si::client_queue);
    GuestFrame frame(ctx, frame_layout::size);
    Thread t{rdram, ctx, frame.addr(frame_layout::message), frame.addr(frame_layout::file),
             frame.addr(frame_layout::max_files), frame.addr(frame_layout::fill)};
    for (;;) {
        call(rdram, ctx, hostos::receive_message_portrt, m + si::client_queue, t.message, block);
        const int16_t kind = read_s16(rdram, read_u32(rdram, t.message));
        if (kind == sched_kind::retrace) t.retrace();
    }
}

}  // namespace game
