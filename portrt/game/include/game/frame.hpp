#pragma once
// The frame builder: two display-list buffers, two task records and two
// framebuffers that alternate; the frame counters; the frame set-up, the
// frame itself with its fixed display-list commands, the Z-buffer and
// framebuffer clears and the overflow check; and the waits on the game queue.

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

// `FrameState`: the frame builder's globals.
namespace frame_state {
inline constexpr uint32_t frame_index = 0x800E20B0;           // u16, 0 or 1
inline constexpr uint32_t frame_dl_buffers = 0x800E20B8;      // 2 x u32
inline constexpr uint32_t frame_dl_write_ptr = 0x800E20C0;    // u32: every builder appends here
inline constexpr uint32_t frame_dl_buffer_size = 0x800E20C4;  // u32, 0x20000
// A second pair of buffers of 16-byte entries; its size stays 0 in the game.
inline constexpr uint32_t second_buffers = 0x800E20C8;        // 2 x u32
inline constexpr uint32_t second_write_ptr = 0x800E20D0;
inline constexpr uint32_t second_buffer_size = 0x800E20D4;
inline constexpr uint32_t buffer_bytes = 0x20000;
}  // namespace frame_state

// Frame counters (words).
namespace frame_counters {
inline constexpr uint32_t in_flight = 0x800CFE38;   // built and not yet done
inline constexpr uint32_t completed = 0x800CFEEC;
inline constexpr uint32_t submitted = 0x800CFEF0;
inline constexpr uint32_t built = 0x800CFED8;
inline constexpr uint32_t on_reset = 999999;         // added on a reset: no frame is built again
// High-water marks of the two buffer pairs (commands, entries); nothing reads them.
inline constexpr uint32_t most_commands = 0x800CFD40;
inline constexpr uint32_t most_entries = 0x800CFD44;
}  // namespace frame_counters

// Words the performance meter reads, written by frame_build.
namespace perf_times {
inline constexpr uint32_t after_draw = 0x801295E0;
inline constexpr uint32_t after_screen = 0x801295E4;
inline constexpr uint32_t build_start = 0x801295E8;
inline constexpr uint32_t after_screen_copy = 0x801295EC;
inline constexpr uint32_t task_time_high = 0x801295F0;
inline constexpr uint32_t task_time_low = 0x801295F4;
}  // namespace perf_times

// Game data and bytes frame_build reads.
namespace frame_data {
inline constexpr uint32_t static_display_list = 0x800CFD70;
inline constexpr uint32_t perf_meter_enabled = 0x800CFEE0;  // byte
inline constexpr uint32_t pak_check_mask = 0x800CFE5C;      // byte: nonzero while the accessory watch runs
inline constexpr uint32_t pak_screen_byte = 0x800CFE24;     // cleared after polling all four
inline constexpr uint32_t pad_poll_count = 0x800CFED4;      // s16: controllers polled per frame
inline constexpr uint32_t boot_microcode = 0x800C3310;
inline constexpr uint32_t boot_microcode_size = 0xD0;
inline constexpr uint32_t microcode = 0x800C33E0;
inline constexpr uint32_t microcode_size = 0x1000;
inline constexpr uint32_t microcode_data = 0x800E1830;
inline constexpr uint32_t microcode_data_size = 0x800;
inline constexpr uint32_t overflow_format = 0x800DC020;
inline constexpr uint32_t overflow_message = 0x800DC030;
}  // namespace frame_data

// Physical addresses the display lists carry.
inline constexpr uint32_t physical(uint32_t address) { return address & 0x1FFFFFFF; }

portrt::GuestFunction game_thread_pump_message;  // handles one game-queue message
portrt::GuestFunction wait_frame;                // returns once every submitted frame completed
portrt::GuestFunction func_800484B4;             // frame set-up
portrt::GuestFunction frame_build;               // builds and submits one frame
portrt::GuestFunction gfx_clear_framebuffer;     // a0 display list, a1 framebuffer index -> v0
portrt::GuestFunction func_80048A6C;             // a0 display list -> v0, the Z-buffer clear
portrt::GuestFunction func_80048020;             // high-water marks of the buffer pairs
portrt::GuestFunction func_800480E0;             // overflow check of the display list
portrt::GuestFunction func_80048150;             // overflow check of the second pair
portrt::GuestFunction func_800481C0;             // a0 commands, a1 entries: new buffers for both pairs
portrt::GuestFunction func_8004831C;             // a0 commands: new display-list buffers
portrt::GuestFunction func_800483E8;             // a0 entries: new buffers of the second pair

}  // namespace game

namespace game {

// The game loop: the body of game_thread after its start-up. Never returns.
[[noreturn]] void game_loop(uint8_t* rdram, portrt::RegisterContext* ctx);

}  // namespace game
