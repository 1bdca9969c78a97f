#pragma once
// The game's formatted output into guest buffers, its debug print (silent),
// and its memory and string routines.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// One conversion in progress; lives in format_core's guest frame.
struct FormatField : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x38;
    GUEST_FIELD(uint64_t, value, 0x00)       // 64-bit integer, or a double's bits
    GUEST_FIELD(uint32_t, text, 0x08)        // converted characters
    GUEST_FIELD(int32_t, prefix_count, 0x0C) // prefix characters at the start of the text buffer
    GUEST_FIELD(int32_t, zeros1, 0x10)       // '0's after the prefix
    GUEST_FIELD(int32_t, text_count, 0x14)   // characters from text
    GUEST_FIELD(int32_t, zeros2, 0x18)       // '0's after them
    GUEST_FIELD(int32_t, tail_count, 0x1C)   // characters from text + text count
    GUEST_FIELD(int32_t, zeros3, 0x20)       // '0's after the tail
    GUEST_FIELD(int32_t, precision, 0x24)    // -1 when none was given
    GUEST_FIELD(int32_t, width, 0x28)
    GUEST_FIELD(int32_t, output_count, 0x2C) // characters handed out so far
    GUEST_FIELD(int32_t, flags, 0x30)        // format_flag bits
    GUEST_FIELD(uint8_t, qualifier, 0x34)    // 0, 'h', 'l' or 'L' (64-bit)
};

namespace format_flag {
inline constexpr int32_t space = 1;   // ' ' before a non-negative signed number
inline constexpr int32_t plus = 2;    // '+' before it
inline constexpr int32_t left = 4;    // left-justify
inline constexpr int32_t alt = 8;     // alternate form
inline constexpr int32_t zero = 16;   // pad with zeros
}  // namespace format_flag

// Game data the formatter reads.
namespace format_data {
inline constexpr uint32_t space_run = 0x800DB290;      // 32 spaces
inline constexpr uint32_t zero_run = 0x800DB2B4;       // 32 zeros
inline constexpr uint32_t digits = 0x800DB370;         // digit characters 0-15
inline constexpr uint32_t digits_upper = 0x800DB384;   // the same for 'X'
inline constexpr uint32_t qualifiers = 0x800E1670;     // NUL-terminated qualifier characters
inline constexpr uint32_t flag_chars = 0x800E1674;     // NUL-terminated flag characters
inline constexpr uint32_t flag_bits = 0x800E167C;      // one u32 bit per flag character
inline constexpr uint32_t powers_of_ten = 0x800E17D0;  // doubles: entry i is 10^(2^i)
inline constexpr uint32_t nan_text = 0x800E1818;       // 3 characters
inline constexpr uint32_t inf_text = 0x800E181C;       // 3 characters
inline constexpr uint32_t zero_digits = 0x800E1820;    // digits of a number without significant digits
inline constexpr uint32_t group_factor = 0x800E1828;   // double: next eight digits above the point
}  // namespace format_data

inline constexpr uint32_t format_buffer_out_vram = 0x800B62B0;

portrt::GuestFunction format_to_buffer;     // a0 buffer, a1 format, a2.. values -> v0 characters
portrt::GuestFunction format_core;          // a0 output routine, a1 cursor, a2 format, a3 argument pointer -> v0
portrt::GuestFunction format_buffer_out;    // a0 cursor, a1 text, a2 count -> v0 next cursor
portrt::GuestFunction xprintf_text_0000;    // s0 FormatField, a1 conversion, a2 argument cell, a3 text buffer
portrt::GuestFunction format_integer;       // a0 FormatField, a1 conversion
portrt::GuestFunction format_float;         // a0 FormatField, a1 conversion
portrt::GuestFunction format_float_layout;  // s0 FormatField, s1 digits, s2 exponent, s3 digit count, s4 conversion
portrt::GuestFunction div_rem32;            // a0 result, a1 numerator, a2 divisor -> v0 = a0
portrt::GuestFunction div_rem64;            // a0 result, a2:a3 numerator, stack +0x10 divisor -> v0 = a0
portrt::GuestFunction debug_printf;         // prints nothing
portrt::GuestFunction mem_zero;             // a0 address, a1 count
portrt::GuestFunction mem_differs;          // a0, a1, a2 count -> v0 0 equal, 1 different
portrt::GuestFunction mem_move;             // a0 source, a1 destination, a2 count -> v0 destination
portrt::GuestFunction mem_copy;             // a0 destination, a1 source, a2 count -> v0 destination
portrt::GuestFunction str_length;           // a0 string -> v0
portrt::GuestFunction str_find_char;        // a0 string, a1 character -> v0 address or 0

}  // namespace game
