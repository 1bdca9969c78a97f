/*
 * Plays the game's side of the controller, rumble and serial calls against a fake port. A fixture
 * test starts with a fresh port and register context, sets the port's answers, calls in through
 * registers, then reads the records left in guest memory. Most blocks are filled with a pattern
 * first, so a field left alone can be told from a written one. SetUp does not reset the library's
 * own port count, so a test that depends on it runs controller init itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "hostos/callbacks.hpp"
#include "hostos/controllers.hpp"
#include "hostos/messages.hpp"
#include "portrt/memory.hpp"
#include "support/guest_space.hpp"

using namespace hostos;
using portrt::reg::a0;
using portrt::reg::a1;
using portrt::reg::a2;
using portrt::reg::v0;

namespace {

constexpr uint32_t status_array = 0x80400002;  // 2-byte aligned, as the game keeps it
constexpr uint32_t pattern_byte = 0x80400101;
constexpr uint32_t read_array = 0x80400200;
constexpr uint32_t accessory = 0x80400300;
// Makes the stack copy align down: 0x80410004 & ~7 is 0x80410000, and 64 below that is 0x8040FFC0.
constexpr uint32_t stack = 0x80410004;  // not 8-byte aligned
constexpr uint32_t si_queue = 0x80420000;

// What the fake port answers.
struct FakePort {
    std::array<ConnectedDeviceInfo, 4> devices{};
    std::array<bool, 4> answers{};
    std::array<uint16_t, 4> buttons{};
    std::array<float, 4> x{}, y{};
    std::vector<std::string> calls;
};
FakePort port;

ConnectedDeviceInfo device_info(int p) { return port.devices[static_cast<std::size_t>(p)]; }
// False leaves the out values untouched, the case of a port that gives no input.
bool get_input(int p, uint16_t* buttons, float* x, float* y) {
    auto i = static_cast<std::size_t>(p);
    if (!port.answers[i]) return false;
    *buttons = port.buttons[i];
    *x = port.x[i];
    *y = port.y[i];
    return true;
}
void poll_input() { port.calls.push_back("poll"); }
void set_rumble(int p, bool on) { port.calls.push_back("rumble " + std::to_string(p) + (on ? " on" : " off")); }

class Controllers : public ::testing::Test {
protected:
    test_support::GuestSpace space;
    uint8_t* rdram = space.rdram();
    portrt::RegisterContext ctx{};

    void SetUp() override {
        port = FakePort{};
        set_input_callbacks({poll_input, get_input, set_rumble, device_info});
        portrt::reset_context(&ctx);
        ctx.gpr[portrt::reg::sp] = portrt::sign_extend32(stack);
    }

    // The context lives as long as the test, so v0 is set to 0x77 each time; a result left by the
    // call before can't pass for a new one.
    void call(portrt::GuestFunction* fn, uint32_t arg0 = 0, uint32_t arg1 = 0, uint32_t arg2 = 0) {
        ctx.gpr[a0] = portrt::sign_extend32(arg0);
        ctx.gpr[a1] = portrt::sign_extend32(arg1);
        ctx.gpr[a2] = portrt::sign_extend32(arg2);
        ctx.gpr[v0] = 0x77;
        fn(rdram, &ctx);
    }
    // Status records are 4 bytes apart, read records 6: port 2 sits at +8 here and at +12 below.
    ControllerStatus status(int p) const { return {rdram, status_array + 4u * static_cast<uint32_t>(p)}; }
    ControllerReadRecord read_record(int p) const { return {rdram, read_array + 6u * static_cast<uint32_t>(p)}; }
};

}  // namespace

TEST_F(Controllers, InitThroughTheStackCopyReportsEachPort) {
    port.devices = {ConnectedDeviceInfo{1, 0}, ConnectedDeviceInfo{1, 1}, ConnectedDeviceInfo{0, 0},
                    ConnectedDeviceInfo{2, 3}};
    // 20 bytes: 2 of guard, 4 records of 4, 2 of guard.
    portrt::fill_guest(rdram, status_array - 2, 0xAB, 20);
    call(controller_init_stack_copy_portrt, 0x80500000, pattern_byte, status_array);
    EXPECT_EQ(ctx.gpr[v0], 0u);
    EXPECT_EQ(ctx.gpr[a2], portrt::sign_extend32(status_array)) << "the argument register is given back";
    // Bit p stands for port p: 1 + 2 + 8 = 0x0B.
    EXPECT_EQ(portrt::read_u8(rdram, pattern_byte), 0x0B);  // ports 0, 1 and 3 answered
    EXPECT_EQ(controller_port_count(), 4);

    struct Expect {
        uint16_t type;
        uint8_t status, error;
    };
    // Port 2 is absent and gets just error 8; its other bytes keep the fill. Port 3 answers with
    // device 2, so its type is 0, and its accessory 3 still gives status 1.
    const Expect expected[] = {{5, 0, 0}, {5, 1, 0}, {0xABAB, 0xAB, 8}, {0, 1, 0}};
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(status(p).type(), expected[p].type);
        EXPECT_EQ(status(p).status(), expected[p].status);
        EXPECT_EQ(status(p).error(), expected[p].error);
    }
    // Nothing around the array changed; the scratch copy lies below the stack.
    EXPECT_EQ(portrt::read_u16(rdram, status_array - 2), 0xABAB);
    EXPECT_EQ(portrt::read_u16(rdram, status_array + 16), 0xABAB);
    const uint32_t scratch = (stack & ~7u) - 64;
    // Offset 4 is port 1's record in the scratch copy, whose type must be 5.
    EXPECT_EQ(portrt::read_u16(rdram, scratch + 4), 5);
}

TEST_F(Controllers, QueryCoversThePortsOfTheLastInit) {
    port.devices[0] = {1, 0};
    portrt::fill_guest(rdram, status_array, 0xAB, 16);
    call(controller_get_query_stack_copy_portrt, status_array);
    // An earlier test in the same process may have run init, so the check applies only while the
    // count is still 0.
    if (controller_port_count() == 0) {
        EXPECT_EQ(status(0).type(), 0xABAB) << "before the first init a query writes nothing";
    }
    call(controller_init_portrt, 0, pattern_byte, status_array);
    // Port 0 goes away and port 2 appears after init; the query must ask again and not reuse what
    // init found.
    port.devices[0] = {0, 0};
    port.devices[2] = {1, 1};
    call(controller_get_query_stack_copy_portrt, status_array);
    EXPECT_EQ(status(0).error(), 8);
    EXPECT_EQ(status(0).type(), 5) << "an absent port keeps its type";
    EXPECT_EQ(status(2).type(), 5);
    EXPECT_EQ(status(2).status(), 1);
    EXPECT_EQ(status(2).error(), 0);
}

TEST_F(Controllers, ReadsMapTheStickAndKeepRecordsOfSilentPorts) {
    portrt::fill_guest(rdram, read_array, 0xCD, 24);
    call(controller_get_read_data_portrt, read_array);
    EXPECT_EQ(read_record(0).buttons(), 0xCDCD) << "before controller init no port is read";

    call(controller_init_portrt, 0, pattern_byte, status_array);
    // Reading rests on get_input's answer and not on the device list, which this test leaves at
    // its defaults.
    port.answers = {true, false, true, false};
    port.buttons = {0x8000, 0x1234, 0x0020, 0};
    port.x = {1.0f, 0.5f, 0.5f, 0.0f};
    port.y = {0.0f, 0.5f, -0.5f, 0.0f};
    call(controller_get_read_data_portrt, read_array);
    EXPECT_EQ(read_record(0).buttons(), 0x8000);
    EXPECT_EQ(read_record(0).stick_x(), 82);
    EXPECT_EQ(read_record(0).stick_y(), 0);
    EXPECT_EQ(read_record(0).error(), 0);
    EXPECT_EQ(portrt::read_u8(rdram, read_array + 5), 0xCD) << "byte 5 is not written";
    EXPECT_EQ(read_record(1).buttons(), 0xCDCD) << "a port that did not answer keeps its record";
    EXPECT_EQ(read_record(2).stick_x(), 49);
    EXPECT_EQ(read_record(2).stick_y(), -49);
    EXPECT_EQ(read_record(3).error(), 0xCD);
}

// On an axis full tilt gives 82, and 0.25 * 82 = 20.5 is cut to 20. Diagonals reach further per
// unit, 0.5 giving 49, and input beyond the circle is pulled back: (1, 1) ends at 69 like (0.7071,
// 0.7071).
TEST(ControllerStick, MapsTheUnitCircleOntoTheOctagonalGate) {
    struct Case {
        float x, y;
        int sx, sy;
    };
    const Case cases[] = {
        {1, 0, 82, 0},     {-1, 0, -82, 0},  {0, 1, 0, 82},      {0, -1, 0, -82},
        {0.5f, 0.5f, 49, 49}, {0, 0, 0, 0},  {1, 1, 69, 69},     {0.7071f, 0.7071f, 69, 69},
        {-1, -1, -69, -69},   {0.25f, 0, 20, 0},
    };
    for (const Case& c : cases) {
        int8_t sx = 0, sy = 0;
        map_stick(c.x, c.y, sx, sy);
        EXPECT_EQ(sx, c.sx) << c.x << "," << c.y;
        EXPECT_EQ(sy, c.sy) << c.x << "," << c.y;
    }
}

TEST_F(Controllers, MotorInitCodesAndRumble) {
    struct Case {
        ConnectedDeviceInfo info;
        int32_t result;
        uint32_t status;
    };
    // The codes: 4 without a controller, 1 without an accessory, 11 for accessory 2, 0 for
    // success. The successful case must stay last, because the rumble calls below use the record
    // it leaves.
    const Case cases[] = {
        {{0, 0}, 4, 0}, {{2, 1}, 4, 0}, {{1, 0}, 1, 0}, {{1, 2}, 11, 0}, {{1, 1}, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        port.devices[2] = c.info;
        portrt::fill_guest(rdram, accessory, 0x5A, 0x70);
        call(motor_init_portrt, si_queue, accessory, 2);
        EXPECT_EQ(ctx.gpr[v0], static_cast<uint64_t>(c.result));
        const AccessoryRecord r{rdram, accessory};
        EXPECT_EQ(r.status(), c.status);
        // Queue, channel and marker are filled in on failure too.
        EXPECT_EQ(r.queue(), si_queue);
        EXPECT_EQ(r.channel(), 2u);
        EXPECT_EQ(r.marker(), 0xFF);
    }

    // Rumble only after a successful init.
    call(motor_start_stop_portrt, accessory, 1);
    call(motor_start_stop_portrt, accessory, 0);
    EXPECT_EQ(ctx.gpr[v0], 0u);
    EXPECT_EQ(port.calls, (std::vector<std::string>{"rumble 2 on", "rumble 2 off"}));
    port.devices[2] = {1, 0};
    call(motor_init_portrt, si_queue, accessory, 2);
    call(motor_start_stop_portrt, accessory, 1);
    // After the failed init a start is refused with 5, and the call count stays at 2.
    EXPECT_EQ(ctx.gpr[v0], 5u);
    EXPECT_EQ(port.calls.size(), 2u);
}

TEST_F(Controllers, WithoutInputSlotsEveryPortIsAbsent) {
    set_input_callbacks({nullptr, nullptr, nullptr, nullptr});
    portrt::fill_guest(rdram, status_array, 0, 16);
    portrt::fill_guest(rdram, read_array, 0xCD, 24);
    call(controller_init_portrt, 0, pattern_byte, status_array);
    EXPECT_EQ(portrt::read_u8(rdram, pattern_byte), 0);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(status(p).error(), 8);
    call(controller_get_read_data_portrt, read_array);
    EXPECT_EQ(portrt::read_u16(rdram, read_array), 0xCDCD);
    call(motor_init_portrt, si_queue, accessory, 0);
    EXPECT_EQ(ctx.gpr[v0], 4u);
}

TEST_F(Controllers, SerialRequestsPostTheSiDoneMessage) {
    // Queue at a0, its slots right behind the record at +0x20, room for 8.
    ctx.gpr[a0] = portrt::sign_extend32(si_queue);
    ctx.gpr[a1] = portrt::sign_extend32(si_queue + 0x20);
    ctx.gpr[a2] = 8;
    create_message_queue_portrt(rdram, &ctx);
    set_event_message(5, si_queue, 0x55);
    const MessageQueueRecord q(rdram, si_queue);

    call(controller_start_read_portrt, si_queue);
    EXPECT_EQ(ctx.gpr[v0], 0u);
    EXPECT_EQ(port.calls, std::vector<std::string>{"poll"}) << "the port polls before the request completes";
    call(controller_start_query_portrt, si_queue);
    EXPECT_EQ(ctx.gpr[v0], 0u);
    // Both done messages wait outside the queue until this call moves them in; one comes from the
    // read, one from the query.
    dequeue_external_messages(rdram);
    ASSERT_EQ(q.valid(), 2);
    EXPECT_EQ(q.slot(0), 0x55u);
    EXPECT_EQ(q.slot(1), 0x55u);
}
