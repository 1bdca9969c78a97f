// The console-OS layer's guest records held to their byte layout: each record
// is written as raw bytes at its documented offsets and read by the code that
// uses it, and what the code writes is read back as raw bytes.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "hostos/callbacks.hpp"
#include "hostos/controllers.hpp"
#include "hostos/messages.hpp"
#include "hostos/os_task.hpp"
#include "hostos/threads.hpp"
#include "hostos/timers.hpp"
#include "hostos/vi.hpp"
#include "os_scenario.hpp"
#include "portrt/memory.hpp"
#include "support/guest_layout.hpp"
#include "support/guest_space.hpp"
#include "support/isolated.hpp"

using test_support::expect_layout;
using test_support::guest_byte;
using test_support::LayoutField;
using test_support::peek_be;
using test_support::peek_host64;
using test_support::poke_be;
using test_support::poke_host64;

namespace {

constexpr uint32_t record = 0x80400000;
constexpr uint32_t slots = 0x80400100;
constexpr uint32_t out_word = 0x80400200;

void fill(uint8_t* rdram, uint32_t addr, uint32_t size, uint8_t value) {
    for (uint32_t i = 0; i < size; ++i) guest_byte(rdram, addr + i) = value;
}

portrt::RegisterContext args(std::initializer_list<uint32_t> a) {
    portrt::RegisterContext ctx;
    portrt::reset_context(&ctx);
    int r = portrt::reg::a0;
    for (uint32_t v : a) ctx.gpr[r++] = portrt::sign_extend32(v);
    return ctx;
}

}  // namespace

TEST(OsRecords, MessageQueueRecordIsReadAndWrittenAtItsOffsets) {
    test_support::run_isolated([] {
        os_test::Scenario s;
        uint8_t* rdram = s.rdram();

        // create_message_queue_portrt: +0x00..+0x0C zero, +0x10 capacity,
        // +0x14 the message array.
        fill(rdram, record, 0x18, 0xEE);
        auto ctx = args({record, slots, 4});
        hostos::create_message_queue_portrt(rdram, &ctx);
        const std::array<uint32_t, 6> created = {0, 0, 0, 0, 4, slots};
        for (uint32_t i = 0; i < created.size(); ++i) EXPECT_EQ(peek_be(rdram, record + 4 * i, 4), created[i]) << "+" << 4 * i;

        // A ring of capacity 4 holding two messages from slot 3: the receive
        // takes slot 3, then first wraps to 0 and one message is left.
        poke_be(rdram, record + 0x08, 4, 2);  // valid
        poke_be(rdram, record + 0x0C, 4, 3);  // first
        for (uint32_t i = 0; i < 4; ++i) poke_be(rdram, slots + 4 * i, 4, 0x100 + i);
        ASSERT_EQ(hostos::receive_message(rdram, record, out_word, 0), 0);
        EXPECT_EQ(peek_be(rdram, out_word, 4), 0x103u);
        EXPECT_EQ(peek_be(rdram, record + 0x08, 4), 1u);
        EXPECT_EQ(peek_be(rdram, record + 0x0C, 4), 0u);

        // A send goes to slot (first + valid) mod capacity; a jam moves first
        // back by one and goes there.
        ASSERT_EQ(hostos::send_message(rdram, record, 0x200, 0), 0);
        EXPECT_EQ(peek_be(rdram, slots + 4 * 1, 4), 0x200u);
        EXPECT_EQ(peek_be(rdram, record + 0x08, 4), 2u);
        ASSERT_EQ(hostos::jam_message(rdram, record, 0x300, 0), 0);
        EXPECT_EQ(peek_be(rdram, record + 0x0C, 4), 3u);
        EXPECT_EQ(peek_be(rdram, slots + 4 * 3, 4), 0x300u);
        EXPECT_EQ(peek_be(rdram, record + 0x08, 4), 3u);

        // Full at valid == capacity: +0x10 is the capacity, not +0x08.
        poke_be(rdram, record + 0x08, 4, 4);
        EXPECT_EQ(hostos::send_message(rdram, record, 0x400, 0), -1);
        poke_be(rdram, record + 0x10, 4, 5);
        EXPECT_EQ(hostos::send_message(rdram, record, 0x400, 0), 0);
        EXPECT_EQ(peek_be(rdram, slots + 4 * ((3 + 4) % 5), 4), 0x400u);

        // External delivery uses the same fields.
        poke_be(rdram, record + 0x08, 4, 0);
        poke_be(rdram, record + 0x0C, 4, 2);
        poke_be(rdram, record + 0x10, 4, 4);
        hostos::enqueue_external_message(record, 0x500, false, hostos::MessageSource::pi_dma);
        hostos::dequeue_external_messages(rdram);
        EXPECT_EQ(peek_be(rdram, slots + 4 * 2, 4), 0x500u);
        EXPECT_EQ(peek_be(rdram, record + 0x08, 4), 1u);

        const auto q = [rdram](uint32_t r) { return hostos::MessageQueueRecord(rdram, r); };
        expect_layout(rdram, record, 0x18,
                      {
                          {"receivers", 0x00, 4, [&](uint32_t r) { return portrt::read_u32(rdram, q(r).receivers()); }, {}},
                          {"senders", 0x04, 4, [&](uint32_t r) { return portrt::read_u32(rdram, q(r).senders()); }, {}},
                          {"valid", 0x08, 4, [&](uint32_t r) { return static_cast<uint32_t>(q(r).valid()); },
                           [&](uint32_t r, uint64_t v) { q(r).set_valid(static_cast<int32_t>(v)); }},
                          {"first", 0x0C, 4, [&](uint32_t r) { return static_cast<uint32_t>(q(r).first()); },
                           [&](uint32_t r, uint64_t v) { q(r).set_first(static_cast<int32_t>(v)); }},
                          {"capacity", 0x10, 4, [&](uint32_t r) { return static_cast<uint32_t>(q(r).capacity()); }, {}},
                          {"messages", 0x14, 4, [&](uint32_t r) { return q(r).messages(); }, {}},
                      });
    });
}

TEST(OsRecords, ThreadRecordIsReadAndWrittenAtItsOffsets) {
    test_support::GuestSpace space;
    uint8_t* rdram = space.rdram();
    const auto t = [rdram](uint32_t r) { return hostos::ThreadRecord(rdram, r); };
    expect_layout(rdram, record, 0x2C,
                  {
                      {"next", 0x00, 4, [&](uint32_t r) { return t(r).next(); },
                       [&](uint32_t r, uint64_t v) { t(r).set_next(static_cast<uint32_t>(v)); }},
                      {"priority", 0x04, 4, [&](uint32_t r) { return static_cast<uint32_t>(t(r).priority()); },
                       [&](uint32_t r, uint64_t v) { t(r).set_priority(static_cast<int32_t>(v)); }},
                      {"queue", 0x08, 4, [&](uint32_t r) { return t(r).queue(); },
                       [&](uint32_t r, uint64_t v) { t(r).set_queue(static_cast<uint32_t>(v)); }},
                      {"state", 0x10, 2, [&](uint32_t r) { return t(r).state(); },
                       [&](uint32_t r, uint64_t v) { t(r).set_state(static_cast<uint16_t>(v)); }},
                      {"id", 0x14, 4, [&](uint32_t r) { return static_cast<uint32_t>(t(r).id()); },
                       [&](uint32_t r, uint64_t v) { t(r).set_id(static_cast<int32_t>(v)); }},
                      {"context", 0x20, 8, [&](uint32_t r) { return reinterpret_cast<uintptr_t>(t(r).context()); },
                       [&](uint32_t r, uint64_t v) { t(r).set_context(reinterpret_cast<hostos::UltraThreadContext*>(v)); },
                       test_support::ByteOrder::host64},
                      {"stack", 0x28, 4, [&](uint32_t r) { return t(r).stack(); },
                       [&](uint32_t r, uint64_t v) { t(r).set_stack(static_cast<uint32_t>(v)); }},
                  });

    // Thread queues link through +0x00 by the priority at +0x04; each member's
    // +0x08 names the queue word, and a popped thread's +0x08 becomes 0.
    constexpr uint32_t queue_word = 0x80410000;
    constexpr uint32_t t1 = 0x80410100, t2 = 0x80410300, t3 = 0x80410500;
    for (uint32_t th : {t1, t2, t3}) fill(rdram, th, 0x1B0, 0);
    poke_be(rdram, t1 + 0x04, 4, 5);
    poke_be(rdram, t2 + 0x04, 4, 10);
    poke_be(rdram, t3 + 0x04, 4, 5);
    poke_be(rdram, queue_word, 4, 0);
    for (uint32_t th : {t1, t2, t3}) hostos::thread_queue_insert(rdram, queue_word, th);
    EXPECT_EQ(peek_be(rdram, queue_word, 4), t2);
    EXPECT_EQ(peek_be(rdram, t2 + 0x00, 4), t3);  // ahead of the equal priority already there
    EXPECT_EQ(peek_be(rdram, t3 + 0x00, 4), t1);
    EXPECT_EQ(peek_be(rdram, t1 + 0x00, 4), 0u);
    for (uint32_t th : {t1, t2, t3}) EXPECT_EQ(peek_be(rdram, th + 0x08, 4), queue_word);
    EXPECT_EQ(hostos::thread_queue_pop(rdram, queue_word), t2);
    EXPECT_EQ(peek_be(rdram, t2 + 0x08, 4), 0u);
    EXPECT_EQ(peek_be(rdram, queue_word, 4), t3);
}

namespace {
void never_started(uint8_t*, portrt::RegisterContext*) {}
}  // namespace

TEST(OsRecords, CreateThreadFillsTheRecordAtItsOffsets) {
    test_support::run_isolated([] {
        os_test::Scenario s;
        uint8_t* rdram = s.rdram();
        const uint32_t th = os_test::thread_record(0);
        fill(rdram, th, 0x1B0, 0xEE);
        s.create(0, 0x1234, never_started, 42);
        EXPECT_EQ(peek_be(rdram, th + 0x00, 4), 0u);
        EXPECT_EQ(peek_be(rdram, th + 0x04, 4), 42u);
        EXPECT_EQ(peek_be(rdram, th + 0x08, 4), 0u);
        EXPECT_EQ(peek_be(rdram, th + 0x10, 2), 0u);
        EXPECT_EQ(peek_be(rdram, th + 0x14, 4), 0x1234u);
        EXPECT_NE(peek_host64(rdram, th + 0x20), 0u);
        EXPECT_EQ(peek_be(rdram, th + 0x28, 4), os_test::stack_top(0) - 16);
        EXPECT_EQ(peek_be(rdram, th + 0x0C, 4), 0xEEEEEEEEu) << "a word the runtime does not own";
    });
}

TEST(OsRecords, TimerRecordIsWrittenAtItsOffsetsInHostOrder) {
    test_support::run_isolated([] {
        test_support::GuestSpace space;
        uint8_t* rdram = space.rdram();
        fill(rdram, record, 0x20, 0xEE);
        const uint64_t countdown = 0x0000000100000010ULL, interval = 0x0000000200000020ULL;
        const uint64_t before = hostos::get_count();
        hostos::set_timer(rdram, record, countdown, interval, 0x80123450, 0x77);
        const uint64_t after = hostos::get_count();
        EXPECT_EQ(peek_be(rdram, record + 0x00, 4), 0xEEEEEEEEu);
        EXPECT_EQ(peek_be(rdram, record + 0x04, 4), 0xEEEEEEEEu);
        // Low word first at +0x08 and +0x10.
        EXPECT_EQ(peek_be(rdram, record + 0x08, 4), 0x20u);
        EXPECT_EQ(peek_be(rdram, record + 0x0C, 4), 0x2u);
        const uint64_t expiry = peek_host64(rdram, record + 0x10);
        EXPECT_GE(expiry, countdown + before);
        EXPECT_LE(expiry, countdown + after);
        EXPECT_EQ(peek_be(rdram, record + 0x18, 4), 0x80123450u);
        EXPECT_EQ(peek_be(rdram, record + 0x1C, 4), 0x77u);

        const auto t = [rdram](uint32_t r) { return hostos::TimerRecord(rdram, r); };
        expect_layout(rdram, record, 0x20,
                      {
                          {"interval", 0x08, 8, [&](uint32_t r) { return t(r).interval(); },
                           [&](uint32_t r, uint64_t v) { t(r).set_interval(v); }, test_support::ByteOrder::host64},
                          {"expiry", 0x10, 8, [&](uint32_t r) { return t(r).expiry(); },
                           [&](uint32_t r, uint64_t v) { t(r).set_expiry(v); }, test_support::ByteOrder::host64},
                          {"queue", 0x18, 4, [&](uint32_t r) { return t(r).queue(); },
                           [&](uint32_t r, uint64_t v) { t(r).set_queue(static_cast<uint32_t>(v)); }},
                          {"message", 0x1C, 4, [&](uint32_t r) { return t(r).message(); },
                           [&](uint32_t r, uint64_t v) { t(r).set_message(static_cast<uint32_t>(v)); }},
                      });
    });
}

TEST(OsRecords, ViModeRecordFeedsTheRegisterBlockFromItsOffsets) {
    test_support::GuestSpace space;
    uint8_t* rdram = space.rdram();
    fill(rdram, record, 0x50, 0);
    // Every word distinct: +0x04 control ... +0x20 x_scale, +0x24 unused,
    // first field at +0x28, second field at +0x3C (never used).
    for (uint32_t off = 0; off < 0x50; off += 4) poke_be(rdram, record + off, 4, 0x01000000u + off);
    poke_be(rdram, record + 0x28, 4, 0x280);  // first field's origin, small enough to add
    const uint32_t framebuffer = 0x80123000;
    const hostos::ViRegisterBlock regs =
        hostos::compute_vi_registers(portrt::guest_ptr(rdram, record), 0xC0C0, framebuffer);
    // Order: control, origin, width, intr, current, burst, v_sync, h_sync,
    // leap, h_start, v_start, v_burst, x_scale, y_scale.
    const hostos::ViRegisterBlock expected = {
        0xC0C0,      0x00123000 + 0x280, 0x01000008, 0x01000000 + 0x28 + 0x10, 0,
        0x0100000C, 0x01000010,         0x01000014, 0x01000018,              0x0100001C,
        0x01000030, 0x01000034,         0x01000020, 0x0100002C,
    };
    EXPECT_EQ(regs, expected);

    // vi_set_mode takes the pending control word from +0x04.
    hostos::reset_vi_state();
    hostos::vi_set_mode(rdram, record);
    EXPECT_EQ(hostos::vi_pending_state().control, 0x01000004u);
    EXPECT_EQ(hostos::ViModeRecord(portrt::guest_ptr(rdram, record)).type(), guest_byte(rdram, record + 0));
    hostos::reset_vi_state();
}

namespace {
std::array<hostos::ConnectedDeviceInfo, 4> g_devices{};
hostos::ConnectedDeviceInfo device_info(int p) { return g_devices[static_cast<std::size_t>(p)]; }
bool get_input(int p, uint16_t* buttons, float* x, float* y) {
    if (p != 0 && p != 2) return false;
    *buttons = p == 0 ? 0x9234 : 0x0001;
    *x = p == 0 ? 1.0f : 0.0f;   // full right: 82
    *y = p == 0 ? 0.0f : -1.0f;  // full down: -82
    return true;
}
}  // namespace

TEST(OsRecords, ControllerAndAccessoryRecordsAreWrittenAtTheirOffsets) {
    test_support::GuestSpace space;
    uint8_t* rdram = space.rdram();
    g_devices = {{{1, 1}, {0, 0}, {2, 0}, {1, 5}}};
    hostos::set_input_callbacks({nullptr, get_input, nullptr, device_info});

    // Status records, 4 bytes per port: u16 type at +0, u8 status +2, u8 error +3.
    constexpr uint32_t status = 0x80400002;  // 2-byte aligned, as the game keeps it
    fill(rdram, status, 16, 0xEE);
    const uint8_t pattern = hostos::controller_init(rdram, 0, status);
    EXPECT_EQ(pattern, 0b1101);
    const std::array<uint8_t, 16> expected_status = {
        0x00, 0x05, 0x01, 0x00,  // standard controller with an accessory
        0xEE, 0xEE, 0xEE, 0x08,  // nothing: only the error byte
        0x00, 0x00, 0x00, 0x00,  // a device that is not a standard controller
        0x00, 0x05, 0x01, 0x00,
    };
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(guest_byte(rdram, status + i), expected_status[i]) << "byte " << i;

    // Read records, 6 bytes per port: u16 buttons, s8 x, s8 y, u8 error, one
    // byte not written; ports that did not answer are not written at all.
    constexpr uint32_t reads = 0x80400100;
    fill(rdram, reads, 24, 0xEE);
    auto ctx = args({reads});
    hostos::controller_get_read_data_portrt(rdram, &ctx);
    const std::array<uint8_t, 24> expected_reads = {
        0x92, 0x34, 0x52, 0x00, 0x00, 0xEE,  // port 0
        0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,  // port 1 did not answer
        0x00, 0x01, 0x00, 0xAE, 0x00, 0xEE,  // port 2
        0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
    };
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(guest_byte(rdram, reads + i), expected_reads[i]) << "byte " << i;

    // Accessory record: +0 status (8 when the motor is ready), +4 queue,
    // +8 channel, byte +0x65 0xFF.
    constexpr uint32_t accessory = 0x80400200;
    fill(rdram, accessory, 104, 0xEE);
    EXPECT_EQ(hostos::motor_init(rdram, 0x80111110, accessory, 0), hostos::motor_ok);
    EXPECT_EQ(peek_be(rdram, accessory + 0x0, 4), 8u);
    EXPECT_EQ(peek_be(rdram, accessory + 0x4, 4), 0x80111110u);
    EXPECT_EQ(peek_be(rdram, accessory + 0x8, 4), 0u);
    EXPECT_EQ(guest_byte(rdram, accessory + 0x65), 0xFF);
    EXPECT_EQ(guest_byte(rdram, accessory + 0x64), 0xEE);
    EXPECT_EQ(guest_byte(rdram, accessory + 0x66), 0xEE);
    EXPECT_EQ(peek_be(rdram, accessory + 0xC, 4), 0xEEEEEEEEu);

    // Motor start and stop read the ready bit from the low byte of +0 and the
    // channel from +8.
    poke_be(rdram, accessory + 0x0, 4, 0xFFFFFF00);
    EXPECT_EQ(hostos::motor_start_stop(rdram, accessory, true), hostos::motor_not_initialised);
    poke_be(rdram, accessory + 0x0, 4, 0x00000008);
    EXPECT_EQ(hostos::motor_start_stop(rdram, accessory, true), hostos::motor_ok);

    hostos::set_input_callbacks({nullptr, nullptr, nullptr, nullptr});
}

TEST(OsRecords, TaskRecordIsReadAtItsWordOffsets) {
    test_support::GuestSpace space;
    uint8_t* rdram = space.rdram();
    for (uint32_t i = 0; i < 16; ++i) poke_be(rdram, record + 4 * i, 4, 0xA0000000u + i);
    // The runtime reads the task through a host pointer into guest memory.
    const auto* task = reinterpret_cast<const hostos::OSTask*>(portrt::guest_ptr(rdram, record));
    EXPECT_EQ(task->type, 0xA0000000u + 0x00 / 4);
    EXPECT_EQ(task->microcode, 0xA0000000u + 0x10 / 4);
    EXPECT_EQ(task->microcode_data, 0xA0000000u + 0x18 / 4);
    EXPECT_EQ(task->data, 0xA0000000u + 0x30 / 4);
    EXPECT_EQ(task->data_size, 0xA0000000u + 0x34 / 4);
}
