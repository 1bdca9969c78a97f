#pragma once
// The game's video layer: its VI mode records per TV type, the requested and
// applied mode change, blanking, clearing both framebuffers, and the VI
// fields kept across a reset.

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

// The TV type word the console's boot leaves in low memory.
namespace tv_type {
inline constexpr uint32_t address = 0x80000300;
inline constexpr uint32_t pal = 0;
inline constexpr uint32_t ntsc = 1;
inline constexpr uint32_t mpal = 2;
}  // namespace tv_type

// Reset type word: 0 after power-on, 1 after a warm reset.
inline constexpr uint32_t reset_type_address = 0x8000030C;
// Reset flag byte: 1 once the reset thread received the reset-button message.
inline constexpr uint32_t reset_flag_address = 0x800CFE34;

// Field offsets of the console's 80-byte VI mode record that the game touches.
namespace vi_mode {
inline constexpr uint32_t size = 0x50;
inline constexpr uint32_t width = 0x08;
inline constexpr uint32_t x_scale = 0x20;
inline constexpr uint32_t field0_origin = 0x28;
inline constexpr uint32_t field0_y_scale = 0x2C;
inline constexpr uint32_t field0_v_start = 0x30;
inline constexpr uint32_t field1_origin = 0x3C;
inline constexpr uint32_t field1_y_scale = 0x40;
inline constexpr uint32_t field1_v_start = 0x44;
}  // namespace vi_mode

// The mode records (game data), indexed by TV type (PAL, NTSC, MPAL).
namespace video_data {
inline constexpr uint32_t vi_modes[3] = {0x800D9A70, 0x800D9610, 0x800D9ED0};       // what the VI reads
inline constexpr uint32_t initial_modes[3] = {0x800DA7E0, 0x800DA6F0, 0x800DA790};  // handed to func_80060D10
inline constexpr uint32_t ntsc_y_scale = 0x800D0280;   // word: field-0 y scale to apply
inline constexpr uint32_t x_scale = 0x800D0284;        // word: x scale to apply and to unblank with
inline constexpr uint32_t ntsc_width = 0x800D028C;     // word
inline constexpr uint32_t ntsc_origin = 0x800D0294;    // word: field-0 origin to apply
}  // namespace video_data

// Video globals.
namespace video_globals {
inline constexpr uint32_t mode_pending = 0x800D0288;   // word: 1 requested, 0 applied
inline constexpr uint32_t last_mode_copy = 0x8011FA80;  // 80 bytes: the last record handed to func_80060D10
}  // namespace video_globals

// `VideoResetSave`: eight words of the reset-surviving buffer, each the copy
// of one mode record field (offsets in the record, in buffer order).
namespace video_reset_save {
inline constexpr uint32_t address = 0x8000031C;
inline constexpr uint32_t fields[8] = {vi_mode::width,          vi_mode::x_scale,       vi_mode::field0_v_start,
                                       vi_mode::field1_v_start, vi_mode::field0_origin, vi_mode::field1_origin,
                                       vi_mode::field0_y_scale, vi_mode::field1_y_scale};
}  // namespace video_reset_save

// The two 400 x 300 16-bit framebuffers.
namespace framebuffer {
inline constexpr uint32_t width = 400;
inline constexpr uint32_t height = 300;
inline constexpr uint32_t bytes = width * height * 2;
inline constexpr uint32_t address[2] = {0x8038AD00, 0x803C5680};
}  // namespace framebuffer

portrt::GuestFunction func_80060D10;          // an 80-byte mode record by value (a0-a3, sp+0x10..)
portrt::GuestFunction func_8006110C;          // a0 width, a1 height: requests a mode change
portrt::GuestFunction func_80061124;          // requests a mode change
portrt::GuestFunction video_set_mode;         // applies a requested change
portrt::GuestFunction video_set_blank;        // a0 low byte 1 blanks, else unblanks
portrt::GuestFunction framebuffers_clear;     // a0 width, a1 height
portrt::GuestFunction reset_request_handler;  // the game's reaction to a reset request
portrt::GuestFunction func_800614A8;          // VI fields from VideoResetSave
portrt::GuestFunction func_800611E0;          // VI fields into VideoResetSave

}  // namespace game
