// Controllers and rumble over the port's input callbacks.

#include "hostos/controllers.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "hostos/callbacks.hpp"
#include "hostos/messages.hpp"
#include "portrt/guest_call.hpp"
#include "portrt/memory.hpp"

namespace hostos {

namespace {

constexpr uint16_t standard_controller_type = 5;
// The array has one record per port, and with_status_copy needs it to fit in scratch_below_stack
// bytes.
constexpr uint32_t status_array_size = controller_ports * ControllerStatus::record_size;
constexpr uint32_t scratch_below_stack = 64;

// Stays 0 until controller_init, so queries and reads before that visit no port.
std::atomic<int> g_port_count{0};

// Writes one port's status record; true when a controller answered.
bool write_port_status(uint8_t* rdram, uint32_t status_array, int port) {
    const ControllerStatus record{rdram, status_array + static_cast<uint32_t>(port) * ControllerStatus::record_size};
    auto info_of = input_callbacks().get_connected_device_info;
    // A port without this callback is treated as having nothing connected.
    const ConnectedDeviceInfo info = info_of != nullptr ? info_of(port) : ConnectedDeviceInfo{0, 0};
    if (info.connected_device == 0) {
        record.set_error(controller_no_response);  // type and status stay as they were
        return false;
    }
    // Only device kind 1 reports the standard type; any other connected device gets type 0 but
    // still counts as answering.
    record.set_type(info.connected_device == 1 ? standard_controller_type : 0);
    record.set_status(info.connected_pak != 0 ? 1 : 0);
    record.set_error(0);
    return true;
}

// Runs `replacement` with the status array argument (register `array_reg`)
// moved to a 4-byte aligned scratch block below the stack.
void with_status_copy(uint8_t* rdram, portrt::RegisterContext* ctx, int array_reg, portrt::GuestFunction* replacement) {
    // The whole 64-bit register is saved, so the caller gets back exactly the value it passed.
    const uint64_t array_arg = ctx->gpr[array_reg];
    const auto array = static_cast<uint32_t>(array_arg);
    // Rounds sp down to 8 bytes, then steps below it: sp 0x801FFFF4 gives 0x801FFFF0 - 0x40 =
    // 0x801FFFB0. sp itself is not moved.
    const uint32_t scratch = (static_cast<uint32_t>(ctx->gpr[portrt::reg::sp]) & ~7u) - scratch_below_stack;
    // Byte accesses work for an array at any alignment. Copying in first matters because a port
    // that does not answer keeps its old type and status; without it, the copy back would
    // overwrite them with stale stack bytes.
    for (uint32_t i = 0; i < status_array_size; ++i) portrt::write_u8(rdram, scratch + i, portrt::read_u8(rdram, array + i));
    ctx->gpr[array_reg] = portrt::sign_extend32(scratch);
    replacement(rdram, ctx);
    ctx->gpr[array_reg] = array_arg;
    for (uint32_t i = 0; i < status_array_size; ++i) portrt::write_u8(rdram, array + i, portrt::read_u8(rdram, scratch + i));
}

}  // namespace

// Turns a stick position into the console's range, whose outline is an octagon: full deflection
// reaches about 82 along an axis and about 69 on each axis at a diagonal, so the results fit in
// int8_t. Input longer than 1 is cut to the outline, and a centred stick gives 0, 0 through a
// magnitude of 0.
void map_stick(float x, float y, int8_t& stick_x, int8_t& stick_y) {
    const float magnitude = std::min(1.0f, std::sqrt(x * x + y * y));
    const float angle = std::atan2(y, x);
    // Fold every direction onto the first half of a quadrant.
    float c = std::fmod(angle + 6.2831855f, 1.5707964f);
    // The outline is symmetric about the diagonal, so the second half mirrors the first. For -30
    // degrees, adding a full turn gives 330, the remainder by 90 is 60, and mirroring gives 30.
    if (c > 0.7853982f) c = 1.5707964f - c;
    // Law of sines in the triangle formed by the centre, the axis corner and the point on the
    // edge. At c = 0 the sine is about 0.984 and 80.7239 / 0.984 is about 82; at 45 degrees it is
    // about 0.820, giving a radius near 98.4.
    const float d = std::sin(3.1415927f - c - 1.3941457f);
    const float scale = (80.7239f / d) * magnitude;
    // The cast through int truncates toward zero, so 69.58 becomes 69 and -69.58 becomes -69.
    stick_x = static_cast<int8_t>(static_cast<int>(std::cos(angle) * scale));
    stick_y = static_cast<int8_t>(static_cast<int>(std::sin(angle) * scale));
}

int controller_port_count() { return g_port_count.load(std::memory_order_relaxed); }

uint8_t controller_init(uint8_t* rdram, uint32_t /*queue*/, uint32_t status_array) {
    g_port_count.store(controller_ports, std::memory_order_relaxed);
    uint8_t pattern = 0;
    for (int port = 0; port < controller_ports; ++port) {
        // One bit per answering port: ports 0 and 2 give 1 | 4 = 5.
        if (write_port_status(rdram, status_array, port)) pattern |= static_cast<uint8_t>(1u << port);
    }
    return pattern;
}

void controller_get_query(uint8_t* rdram, uint32_t status_array) {
    for (int port = 0; port < controller_port_count(); ++port) write_port_status(rdram, status_array, port);
}

void controller_start_query() { send_si_complete(); }

void controller_start_read() {
    // Polled before completion is signalled, so a game that waits for the signal reads input from
    // this poll.
    if (auto poll = input_callbacks().poll_input) poll();
    send_si_complete();
}

std::array<ControllerData, controller_ports> controller_get_read_data() {
    std::array<ControllerData, controller_ports> pads{};
    auto get_input = input_callbacks().get_input;
    for (int port = 0; port < controller_port_count(); ++port) {
        uint16_t buttons = 0;
        float x = 0.0f, y = 0.0f;
        // A port that fails here keeps its initial entry, and the loop still tries the remaining
        // ports.
        if (get_input == nullptr || !get_input(port, &buttons, &x, &y)) continue;  // stays "no response"
        ControllerData& pad = pads[static_cast<std::size_t>(port)];
        map_stick(x, y, pad.stick_x, pad.stick_y);
        pad.buttons = buttons;
        pad.error = 0;
    }
    return pads;
}

int32_t motor_init(uint8_t* rdram, uint32_t queue, uint32_t record_address, uint32_t channel) {
    const AccessoryRecord record{rdram, record_address};
    // The record is filled in before any check, with status 0, so after a failed init
    // motor_start_stop refuses it. Only the last step sets motor_ready.
    record.set_queue(queue);
    record.set_channel(channel);
    record.set_marker(0xFF);
    record.set_status(0);
    auto info_of = input_callbacks().get_connected_device_info;
    if (info_of == nullptr) return motor_no_controller;
    const ConnectedDeviceInfo info = info_of(static_cast<int>(channel));
    if (info.connected_device != 1) return motor_no_controller;
    if (info.connected_pak == 0) return motor_no_accessory;
    if (info.connected_pak != 1) return motor_wrong_accessory;
    record.set_status(motor_ready);
    return motor_ok;
}

int32_t motor_start_stop(uint8_t* rdram, uint32_t record_address, bool on) {
    const AccessoryRecord record{rdram, record_address};
    // Only the low byte of the status counts. Once the record is ready, the call returns motor_ok
    // even when the port has no rumble callback.
    if ((record.status() & 0xFF & motor_ready) == 0) return motor_not_initialised;
    if (auto rumble = input_callbacks().set_rumble) rumble(static_cast<int>(record.channel()), on);
    return motor_ok;
}

// ---- Replacements ------------------------------------------------------------------

void controller_init_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint8_t pattern = controller_init(rdram, portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 2));
    // Argument 1 points to the byte that receives the port pattern; the function result itself is
    // 0.
    portrt::write_u8(rdram, portrt::arg_u32(ctx, 1), pattern);
    ctx->gpr[portrt::reg::v0] = 0;
}

void controller_get_query_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    controller_get_query(rdram, portrt::arg_u32(ctx, 0));
}

void controller_start_query_portrt(uint8_t*, portrt::RegisterContext* ctx) {
    controller_start_query();
    ctx->gpr[portrt::reg::v0] = 0;
}

void controller_start_read_portrt(uint8_t*, portrt::RegisterContext* ctx) {
    controller_start_read();
    ctx->gpr[portrt::reg::v0] = 0;
}

void controller_get_read_data_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t array = portrt::arg_u32(ctx, 0);
    const auto pads = controller_get_read_data();
    for (int port = 0; port < controller_ports; ++port) {
        const ControllerData& pad = pads[static_cast<std::size_t>(port)];
        // Skipping leaves the whole record alone, its error field included.
        if (pad.error != 0) continue;  // the game keeps what it last saw
        const ControllerReadRecord record{rdram,
                                          array + static_cast<uint32_t>(port) * ControllerReadRecord::record_size};
        record.set_buttons(pad.buttons);
        record.set_stick_x(pad.stick_x);
        record.set_stick_y(pad.stick_y);
        record.set_error(0);
    }
}

void motor_init_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    portrt::set_result(ctx, static_cast<uint32_t>(motor_init(rdram, portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1),
                                                             portrt::arg_u32(ctx, 2))));
}

void motor_start_stop_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    portrt::set_result(ctx, static_cast<uint32_t>(motor_start_stop(rdram, portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1) != 0)));
}

void controller_init_stack_copy_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // Only the status array in a2 is redirected; the pattern byte is still written straight to the
    // address in a1.
    with_status_copy(rdram, ctx, portrt::reg::a2, controller_init_portrt);
}

void controller_get_query_stack_copy_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // Here the status array is the first argument, hence a0.
    with_status_copy(rdram, ctx, portrt::reg::a0, controller_get_query_portrt);
}

}  // namespace hostos
