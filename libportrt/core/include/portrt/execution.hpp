#pragma once
// Rules of translated execution: rounding mode, the Status register, and the
// fatal exits translated code takes.

#include <cstdint>

#include "portrt/context.hpp"

namespace portrt {

// Host rounding mode of the calling thread from the guest FCSR rounding field
// (mips_mode & 3): 0 nearest, 1 toward zero, 2 upward, 3 downward.
void set_fp_rounding_mode(uint32_t mips_mode);

// The FCSR rounding field that matches the calling thread's host mode.
uint32_t get_fp_rounding_mode();

// Fixed-rounding float-to-integer conversions: set the mode, convert, restore.
int32_t cvt_w_s_trunc(float v);
int32_t cvt_w_d_trunc(double v);
int32_t cvt_w_s_round(float v);
int32_t cvt_w_d_round(double v);
int32_t cvt_w_s_ceil(float v);
int32_t cvt_w_d_ceil(double v);
int32_t cvt_w_s_floor(float v);
int32_t cvt_w_d_floor(double v);

// Writes the guest Status register. Only the FR bit may change; any other
// changed bit is fatal.
void cop0_status_write(RegisterContext* ctx, uint32_t value);
uint32_t cop0_status_read(RegisterContext* ctx);

// A jump-table index out of range.
[[noreturn]] void switch_error(const char* func, uint32_t vram, uint32_t jtbl);

// A MIPS break instruction.
[[noreturn]] void do_break(uint32_t vram);

// The body of every game thread: a fresh context with sp and a0 set, the
// game's thread-init callback, then the entry function.
void run_thread_entry(uint8_t* rdram, uint32_t entry, uint64_t sp, uint64_t arg);

// The thread-init callback of the current game, or null when there is none.
// The game registry keeps it in step with the current game.
void set_thread_init_callback(GuestFunction* callback);

// Ends the process with status 1 after flushing stdout and stderr.
[[noreturn]] void fatal_exit();

}  // namespace portrt
