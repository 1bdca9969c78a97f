#pragma once
// Controllers and rumble: the console-library serial routines, answered from
// the port's input callbacks. Every serial request completes at once and posts
// the SI-done message.

#include <array>
#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace hostos {

inline constexpr int controller_ports = 4;

// Error byte of a port that did not answer.
inline constexpr uint8_t controller_no_response = 8;

// Controller status record, one per port, four in a row.
struct ControllerStatus : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 4;
    GUEST_FIELD(uint16_t, type, 0x0)   // 5: standard controller
    GUEST_FIELD(uint8_t, status, 0x2)  // 1: an accessory is plugged in
    GUEST_FIELD(uint8_t, error, 0x3)
};

// Controller read record, one per port, four in a row.
struct ControllerReadRecord : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 6;
    GUEST_FIELD(uint16_t, buttons, 0x0)
    GUEST_FIELD(int8_t, stick_x, 0x2)  // right positive
    GUEST_FIELD(int8_t, stick_y, 0x3)  // up positive
    GUEST_FIELD(uint8_t, error, 0x4)
};

// The game's accessory record, as motor init fills it.
struct AccessoryRecord : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint32_t, status, 0x0)  // bit 3 (8): rumble motor ready
    GUEST_FIELD(uint32_t, queue, 0x4)
    GUEST_FIELD(uint32_t, channel, 0x8)
    GUEST_FIELD(uint8_t, marker, 0x65)
};
inline constexpr uint32_t motor_ready = 8;

// Results of the motor calls: the console library's codes.
inline constexpr int32_t motor_ok = 0;
inline constexpr int32_t motor_no_accessory = 1;
inline constexpr int32_t motor_no_controller = 4;
inline constexpr int32_t motor_not_initialised = 5;
inline constexpr int32_t motor_wrong_accessory = 11;

// One port's answer to a read.
struct ControllerData {
    uint16_t buttons = 0;
    int8_t stick_x = 0;
    int8_t stick_y = 0;
    uint8_t error = controller_no_response;  // 0 answered
};

// Maps the port's stick position (x, y in [-1, 1], y up) onto the console
// stick's octagonal gate: full deflection gives 82 along an axis and (69, 69)
// on a diagonal.
void map_stick(float x, float y, int8_t& stick_x, int8_t& stick_y);

// Ports covered by query and read: 0 until controller init has run, then 4.
int controller_port_count();

// Writes the status records of all four ports and returns the bit pattern of
// the ports that hold a controller. The queue is not used.
uint8_t controller_init(uint8_t* rdram, uint32_t queue, uint32_t status_array);
void controller_get_query(uint8_t* rdram, uint32_t status_array);
void controller_start_query();
void controller_start_read();
std::array<ControllerData, controller_ports> controller_get_read_data();
int32_t motor_init(uint8_t* rdram, uint32_t queue, uint32_t record, uint32_t channel);
int32_t motor_start_stop(uint8_t* rdram, uint32_t record, bool on);

// Console-library replacements.
void controller_init_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);            // a0 queue, a1 pattern, a2 status
void controller_get_query_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);       // a0 status array
void controller_start_query_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);     // 0x800B3F40
void controller_start_read_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);      // 0x800B3D60
void controller_get_read_data_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);   // 0x800B3DE4
void motor_init_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);                 // 0x800B3A84
void motor_start_stop_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);           // 0x800B3810

// The game keeps its status array at a 2-byte aligned address; the game calls
// these in place of controller init and query. Each copies the 16-byte array
// to a scratch block 64 bytes below its (8-byte aligned) stack pointer, runs
// the replacement on the copy and copies it back.
void controller_init_stack_copy_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);
void controller_get_query_stack_copy_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);

}  // namespace hostos
