// The game's last resort on internal errors, its fault thread and its crash
// screen. The runtime delivers no fault event, so the fault thread waits for
// ever and the crash screen is never shown; the error report ends the process
// with its texts.

#include "game/error_report.hpp"

#include <cstdio>
#include <string>

#include "game/float_convert.hpp"
#include "game/format.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "hostos/controllers.hpp"
#include "hostos/errors.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "hostos/timers.hpp"
#include "hostos/vi.hpp"

namespace game {

namespace {
// Guest globals.
namespace err {
inline constexpr uint32_t error_flag = 0x800D38F0;
inline constexpr uint32_t crash_text = 0x801209C8;           // 88 bytes
// The buffer ends at 0x80120A20, where retrace_slots_word begins. Two texts of at most 40
// characters and a terminator take 81 bytes, so the report format may add no more than 7
// characters of its own.
inline constexpr uint32_t crash_text_size = 88;
inline constexpr uint32_t geometry = 0x801209A0;             // CrashScreenGeometry
inline constexpr uint32_t retrace_queue = 0x801209B0;
inline constexpr uint32_t retrace_slots_word = 0x80120A20;
inline constexpr uint32_t fault_queue = 0x80120980;
inline constexpr uint32_t fault_queue_slot = 0x80120998;
// Guest address of a function that replaces the crash screen. The value 0 means none is set.
inline constexpr uint32_t fault_callback = 0x8012099C;
inline constexpr uint32_t fault_thread_record = 0x801203D0;
inline constexpr uint32_t fault_thread_stack_top = 0x80120600;
// Packed as crash_draw_text returns it, with x in the upper 16 bits and y below. crash_show_error
// continues from this position.
inline constexpr uint32_t last_line_end = 0x80120A28;
inline constexpr uint32_t found_faulted_thread = 0x80120A2C;
inline constexpr uint32_t fault_thread_started = 0x80120A30;
inline constexpr uint32_t faulted_thread = 0x800DB224;
// Each component is a float that lies directly before its step in guest memory, and one index
// selects the matching pair in both arrays.
inline constexpr uint32_t colour_components[3] = {0x800D38F8, 0x800D3900, 0x800D3908};
inline constexpr uint32_t colour_steps[3] = {0x800D38FC, 0x800D3904, 0x800D390C};
inline constexpr uint32_t main_thread_record = 0x8010BC50;
inline constexpr uint32_t tv_type = 0x80000300;
}  // namespace err

// CrashScreenGeometry.
namespace geometry {
inline constexpr uint32_t framebuffer = 0x0, framebuffer_end = 0x4, width = 0x8, height = 0xA;
}

// Game data of the image.
namespace err_data {
inline constexpr uint32_t report_format = 0x800DEDB4;
inline constexpr uint32_t report_debug_format = 0x800DEDBC;
inline constexpr uint32_t banner = 0x800DEDE4;
inline constexpr uint32_t font = 0x800D3718;  // 8 bytes per character from code 32
// Indexed directly by the word at tv_type, so the order of the entries matters.
inline constexpr uint32_t vi_modes[3] = {0x800D99D0, 0x800D9570, 0x800D9E30};
inline constexpr uint32_t thread_id_format = 0x800DEE00;
inline constexpr uint32_t word_11c_format = 0x800DEE18;
inline constexpr uint32_t flags_120_label = 0x800DEE28;
inline constexpr uint32_t flags_118_label = 0x800DEE30;
inline constexpr uint32_t word_124_format = 0x800DEE34;
// The first nine formats take three registers each and the tenth takes two. Every register fills
// two arguments, its high word and then its low word.
inline constexpr uint32_t register_formats[10] = {0x800DEE48, 0x800DEE70, 0x800DEE98, 0x800DEEC0, 0x800DEEE8,
                                                  0x800DEF10, 0x800DEF38, 0x800DEF60, 0x800DEF88, 0x800DEFB0};
inline constexpr uint32_t flags_12c_label = 0x800DEFCC;
// In the order in which crash_screen uses them: for the thread record's words 0x120, 0x118 and
// 0x12C.
inline constexpr uint32_t bit_tables[3] = {0x800D3340, 0x800D3490, 0x800D3604};
inline constexpr uint32_t line_formats[8] = {0x800DEFD4, 0x800DEFF8, 0x800DF000, 0x800DF008,
                                             0x800DF028, 0x800DF048, 0x800DF068, 0x800DF084};
// The limits are doubles while the components are floats, so animate_colour widens a component
// before it compares. The reset values are floats and are stored as they are.
inline constexpr uint32_t upper_limits[3] = {0x800DF0C8, 0x800DF0E8, 0x800DF108};  // doubles
inline constexpr uint32_t upper_resets[3] = {0x800DF0D0, 0x800DF0F0, 0x800DF110};  // floats
inline constexpr uint32_t lower_limits[3] = {0x800DF0D8, 0x800DF0F8, 0x800DF118};  // doubles
inline constexpr uint32_t lower_resets[3] = {0x800DF0E0, 0x800DF100, 0x800DF120};  // floats
inline constexpr uint32_t show_error_text_format = 0x800DF0A0;
inline constexpr uint32_t show_error_entry_format = 0x800DF0A4;
inline constexpr uint32_t flags_label_format = 0x800DF0A8;
inline constexpr uint32_t flags_open = 0x800DF0B4;
inline constexpr uint32_t flags_separator = 0x800DF0B8;
inline constexpr uint32_t flags_entry = 0x800DF0BC;
inline constexpr uint32_t flags_close = 0x800DF0C0;
}  // namespace err_data

// Bit-name table entry: {mask, value, text address}, ended by a mask of 0.
namespace bit_name {
// An entry matches when the tested word, masked, equals its value. With mask 0x30 and value 0x10,
// the word 0x1F matches. A value of 0 matches when all the masked bits are clear.
inline constexpr uint32_t size = 12, mask = 0x0, value = 0x4, text = 0x8;
}

// Must stay equal to the address under which fault_thread is defined below, since the thread is
// created from this number.
inline constexpr uint32_t fault_thread_vram = 0x8008457C;
inline constexpr int32_t fault_thread_id = 2;
inline constexpr int32_t fault_thread_priority = 50;
inline constexpr uint32_t fault_event = 12, fault_event_message = 16;
inline constexpr uint32_t serial_event = 5;
inline constexpr uint32_t crash_retrace_message = 666;
inline constexpr uint32_t screen_width = 320;
inline constexpr uint32_t screen_pixels = 320 * 240;
// A 16-bit pixel with 5 bits each of red, green and blue at their maximum and the lowest bit
// clear, which gives white. Glyph colours leave the lowest bit clear too.
inline constexpr uint16_t paper = 0xFFFE;
inline constexpr uint32_t text_limit = 40;
// The crash screen's line buffer. Its lines are short; a buffer of the game's
// 2,048 bytes would not fit the fault thread's stack, which starts 560 bytes
// above the thread's own record.
inline constexpr uint32_t line_buffer_size = 256;

uint32_t length_of(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t text) {
    return call(rdram, ctx, str_length, text).v0;
}

// Copies a guest string into host memory, without its terminator. max_len bounds the read even if
// no zero byte is found.
std::string guest_text(const uint8_t* rdram, uint32_t addr, std::size_t max_len) {
    std::string s;
    for (std::size_t i = 0; i < max_len; ++i) {
        auto c = static_cast<char>(read_u8(rdram, addr + static_cast<uint32_t>(i)));
        if (c == '\0') break;
        s.push_back(c);
    }
    return s;
}

}  // namespace

// Shortens both texts and changes the message's case in place, so both arguments must point to
// writable guest memory. The report is then built from the changed texts.
SKF_GAME_FUNCTION(fatal_error_report, 0x80083560, 0x13C) {
    uint32_t message = arg_u32(ctx, 0), detail = arg_u32(ctx, 1);
    // The terminator goes to index 40, so a text of 45 characters keeps its characters 0 to 39. A
    // text of exactly 40 is left alone.
    if (length_of(rdram, ctx, message) > text_limit) write_u8(rdram, message + text_limit, 0);
    if (length_of(rdram, ctx, detail) > text_limit) write_u8(rdram, detail + text_limit, 0);
    for (uint32_t i = 0; i < length_of(rdram, ctx, message); ++i) {
        uint8_t c = read_u8(rdram, message + i);
        // Codes 0x41 to 0x5F move up by 0x20, so 'A' (0x41) becomes 'a' (0x61) and '[' (0x5B)
        // becomes '{' (0x7B). No result is 0, so the length tested by the loop stays the same. The
        // detail keeps its case.
        if (c >= 0x41 && c <= 0x5F) write_u8(rdram, message + i, static_cast<uint8_t>(c + 0x20));
    }
    call(rdram, ctx, format_to_buffer, err::crash_text, err_data::report_format, message, detail);
    // The value 1 makes crash_show_error print crash_text instead of looking up a table entry, so
    // the text is formatted before the flag is set.
    write_u32(rdram, err::error_flag, 1);
    call(rdram, ctx, debug_printf, err_data::report_debug_format, message, detail, err::crash_text);
    // The game now stores through the word at 0x800D38F4, an address outside
    // the guest memory, so that the store faults and nothing of the game runs
    // again. Here the process ends in order instead, with the texts.
    std::string text = "The game stopped on an internal error.\nmessage: " +
                       guest_text(rdram, message, text_limit) + "\ndetail: " + guest_text(rdram, detail, text_limit) +
                       "\nreport: " + guest_text(rdram, err::crash_text, 4 * err::crash_text_size);
    hostos::fatal_message(text.c_str(), "portrt/game/src/error_report", __LINE__, "fatal_error_report");
}

SKF_GAME_FUNCTION(fault_thread_start, 0x80084630, 0xD0) {
    uint32_t callback = arg_u32(ctx, 0), framebuffer = arg_u32(ctx, 1), width = arg_u32(ctx, 2), height = arg_u32(ctx, 3);
    // The queue and the callback word must be ready before the thread starts, because fault_thread
    // registers the queue at once and reads the callback after its first message.
    call(rdram, ctx, hostos::create_message_queue_portrt, err::fault_queue, err::fault_queue_slot, 1);
    write_u32(rdram, err::fault_callback, callback);
    call(rdram, ctx, hostos::create_thread_portrt, err::fault_thread_record, fault_thread_id, fault_thread_vram, 0,
            err::fault_thread_stack_top, fault_thread_priority);
    call(rdram, ctx, hostos::start_thread_portrt, err::fault_thread_record);
    write_u32(rdram, err::geometry + geometry::framebuffer, framebuffer);
    // Two bytes per pixel: 320 by 240 gives an end 153,600 bytes after the start. The drawing
    // functions use the fixed screen_width for their rows, not the width stored here, so the
    // framebuffer must be 320 pixels wide.
    write_u32(rdram, err::geometry + geometry::framebuffer_end, framebuffer + width * height * 2);
    write_u16(rdram, err::geometry + geometry::width, static_cast<uint16_t>(width));
    write_u16(rdram, err::geometry + geometry::height, static_cast<uint16_t>(height));
}

SKF_GAME_FUNCTION(fault_thread, 0x8008457C, 0xB4) {
    call(rdram, ctx, hostos::set_event_message_portrt, fault_event, err::fault_queue, fault_event_message);
    write_u32(rdram, err::fault_thread_started, 0);
    // The received message needs an address in guest memory, so it gets a small frame on the guest
    // stack. Its value is not examined.
    GuestFrame frame(ctx, 8);
    uint32_t faulted = 0;
    while (faulted == 0) {
        call(rdram, ctx, hostos::receive_message_portrt, err::fault_queue, frame.addr(), 1);
        // Read after each message rather than once at the start, so a callback stored while the
        // thread is waiting still takes effect.
        uint32_t callback = read_u32(rdram, err::fault_callback);
        if (callback != 0) {
            call_at(rdram, ctx, callback);
            // Thread 0 means the calling thread. It gives up its priority of 50 before it idles,
            // since threads of lower priority could not run beside a busy loop at 50.
            call(rdram, ctx, hostos::set_thread_priority_portrt, 0, 1);
            hostos::idle_loop(rdram);
        }
        // A result of 0 means that no faulted thread is recorded. The loop then waits for another
        // message, so crash_screen never receives a null record from here.
        faulted = call(rdram, ctx, faulted_thread_get).v0;
        write_u32(rdram, err::found_faulted_thread, faulted);
    }
    call(rdram, ctx, crash_screen, faulted);
    hostos::idle_loop(rdram);
}

SKF_GAME_FUNCTION(faulted_thread_get, 0x800B84E0, 0x10) { set_result(ctx, read_u32(rdram, err::faulted_thread)); }

// Draws one 8 by 8 cell and writes all 64 pixels, paper included. New text therefore replaces old
// text in the same cell without a separate clear. There is no clipping, so the caller must keep
// the cell inside the framebuffer.
SKF_GAME_FUNCTION(crash_draw_glyph, 0x8008369C, 0x160) {
    uint32_t c = arg_u32(ctx, 0) & 0xFF;
    uint32_t x = arg_u32(ctx, 1), y = arg_u32(ctx, 2), framebuffer = arg_u32(ctx, 3);
    // Arguments from the fifth on come from the guest stack; the first four are in registers. Only
    // the low byte of each colour counts.
    uint32_t red = stack_arg_u32(rdram, ctx, 4) & 0xFF, green = stack_arg_u32(rdram, ctx, 5) & 0xFF;
    uint32_t blue = stack_arg_u32(rdram, ctx, 6) & 0xFF;
    // Lower-case letters share the upper-case glyphs: 'a' (0x61) becomes 'A' (0x41), whose rows
    // start at font + 33 * 8.
    if (c > 0x60) c -= 0x20;
    uint32_t glyph = err_data::font + (c - 32) * 8;
    // Keeps the top 5 bits of each component. Red 200 becomes 25 and, shifted by 11, gives 0xC800
    // when green and blue are 0.
    auto colour = static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 3) << 6) | ((blue >> 3) << 1));
    for (uint32_t r = 0; r < 8; ++r) {
        uint32_t bits = read_u8(rdram, glyph + r);
        for (uint32_t k = 0; k < 8; ++k) {
            // Column 1 shows bit 7 and column 7 shows bit 1, so a row byte of 0x80 sets only
            // column 1 and bit 0 is not drawn.
            bool set = ((bits >> (8 - k)) & 1) != 0;  // bit 8 of a byte: column 0 is always paper
            write_u16(rdram, framebuffer + 2 * ((y + r) * screen_width + (x + k)), set ? colour : paper);
        }
    }
}

// Draws a string with newlines and returns the position of its last character, not of the next
// free cell. Long lines are not wrapped. An empty string returns the x and y it was given.
SKF_GAME_FUNCTION(crash_draw_text, 0x800837FC, 0x114) {
    uint32_t text = arg_u32(ctx, 0), x = arg_u32(ctx, 1), y = arg_u32(ctx, 2), framebuffer = arg_u32(ctx, 3);
    uint32_t red = stack_arg_u32(rdram, ctx, 4), green = stack_arg_u32(rdram, ctx, 5), blue = stack_arg_u32(rdram, ctx, 6);
    // Only the low 8 bits of x are kept as the left margin, so a line must start at 255 or less.
    uint8_t start_x = static_cast<uint8_t>(x);
    uint8_t column = 0;
    // The index is 8 bits wide: it stops at 255 characters instead of
    // wrapping back to 0 and drawing for ever.
    for (uint8_t index = 0; index < length_of(rdram, ctx, text); ++index) {
        uint8_t ch = read_u8(rdram, text + index);
        if (ch == '\n') {
            // The increment at the end of the loop body wraps 255 to 0, so the next character
            // starts at the left margin. The new line is 9 pixels down, one more than the glyph
            // height.
            column = 255;
            y += 9;
            x = start_x;
        } else {
            x = start_x + column * 8u;
            call(rdram, ctx, crash_draw_glyph, static_cast<uint32_t>(ch), x, y, framebuffer, red, green, blue);
        }
        ++column;
        if (index == 255) break;
    }
    // For "AB" at x 30 and y 20, the last glyph is at x 38 and the result is 0x00260014.
    set_result(ctx, (x << 16) | y);
}

SKF_GAME_FUNCTION(crash_print_flags, 0x80084490, 0xEC) {
    uint32_t value = arg_u32(ctx, 0), label = arg_u32(ctx, 1), table = arg_u32(ctx, 2);
    call(rdram, ctx, debug_printf, err_data::flags_label_format, label, value);
    call(rdram, ctx, debug_printf, err_data::flags_open);
    // Keeps the separator between names only: none comes before the first match, and none appears
    // if nothing matches.
    bool first = true;
    for (uint32_t e = table; read_u32(rdram, e + bit_name::mask) != 0; e += bit_name::size) {
        if ((value & read_u32(rdram, e + bit_name::mask)) != read_u32(rdram, e + bit_name::value)) continue;
        if (!first) call(rdram, ctx, debug_printf, err_data::flags_separator);
        call(rdram, ctx, debug_printf, err_data::flags_entry, read_u32(rdram, e + bit_name::text));
        first = false;
    }
    call(rdram, ctx, debug_printf, err_data::flags_close);
}

// Draws one red line after the last drawn position and records the new end, so repeated calls
// continue from each other. The text is the stored report if error_flag is 1; value and table are
// then ignored.
SKF_GAME_FUNCTION(crash_show_error, 0x80084390, 0x100) {
    uint32_t value = arg_u32(ctx, 0), table = arg_u32(ctx, 1);
    GuestFrame frame(ctx, line_buffer_size);
    uint32_t buffer = frame.addr();
    // Without a matching entry the buffer stays an empty string. Nothing is drawn then, but the
    // recorded y still moves down by 2.
    write_u8(rdram, buffer, 0);
    if (read_u32(rdram, err::error_flag) == 1) {
        call(rdram, ctx, format_to_buffer, buffer, err_data::show_error_text_format, err::crash_text);
    } else {
        for (uint32_t e = table; read_u32(rdram, e + bit_name::mask) != 0; e += bit_name::size) {
            if ((value & read_u32(rdram, e + bit_name::mask)) != read_u32(rdram, e + bit_name::value)) continue;
            // Each match formats into the start of the same buffer, so with several matches the
            // last one in the table is shown.
            call(rdram, ctx, format_to_buffer, buffer, err_data::show_error_entry_format,
                 read_u32(rdram, e + bit_name::text));
        }
    }
    uint32_t last = read_u32(rdram, err::last_line_end);
    uint32_t end = call(rdram, ctx, crash_draw_text, buffer, last >> 16, (last & 0xFF) + 2,
                        read_u32(rdram, err::geometry + geometry::framebuffer), 200u, 0u, 0u)
                       .v0;
    write_u32(rdram, err::last_line_end, end);
    set_result(ctx, end);
}

namespace {

// One frame of the crash screen's colour animation.
void animate_colour(uint8_t* rdram) {
    // All three components advance before any limit is tested.
    for (int i = 0; i < 3; ++i) {
        write_f32(rdram, err::colour_components[i],
                  read_f32(rdram, err::colour_components[i]) + read_f32(rdram, err::colour_steps[i]));
    }
    for (int i = 0; i < 3; ++i) {
        // Reversing the step makes the component run back and forth between its limits. If the
        // upper limit were 1.0, a component of 0.95 with a step of 0.1 would pass it, take the
        // reset value and then fall by 0.1 a frame.
        auto flip_step = [&] { write_f32(rdram, err::colour_steps[i], -read_f32(rdram, err::colour_steps[i])); };
        if (static_cast<double>(read_f32(rdram, err::colour_components[i])) >= read_f64(rdram, err_data::upper_limits[i])) {
            write_f32(rdram, err::colour_components[i], read_f32(rdram, err_data::upper_resets[i]));
            flip_step();
        }
        if (static_cast<double>(read_f32(rdram, err::colour_components[i])) <= read_f64(rdram, err_data::lower_limits[i])) {
            write_f32(rdram, err::colour_components[i], read_f32(rdram, err_data::lower_resets[i]));
            flip_step();
        }
    }
}

// A component times 255, truncated to an unsigned byte value the way the
// game converts it (all ones for a negative product).
uint32_t colour_byte(float component) {
    float p = component * 255.0f;
    // crash_draw_glyph masks the colour to its low byte, so a negative component is drawn as 255.
    // A component of 0.5 gives 127.5, which truncates to 127.
    if (p < 0.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(trunc_to_word(p));
}

}  // namespace

// Takes over the display from the main thread, prints the faulted thread's saved state to the
// debug output, and then redraws its lines for ever. It does not return, and thread must be the
// address of a valid guest thread record.
SKF_GAME_FUNCTION(crash_screen, 0x80083910, 0xA80) {
    uint32_t thread = arg_u32(ctx, 0);
    // Locals: the serial queue and its slot, a message, the controller data
    // and the line buffer.
    constexpr uint32_t queue_off = 0, slot_off = 24, message_off = 28, pads_off = 32, line_off = 56;
    // The frame holds the queue in bytes 0 to 23, its slot at 24, the message at 28, the
    // controller data from 32 to 55 and the line buffer from 56, 312 bytes in all. Changing one
    // size means moving every later offset.
    GuestFrame frame(ctx, line_off + line_buffer_size);
    uint32_t queue = frame.addr(queue_off), line = frame.addr(line_off);
    call(rdram, ctx, hostos::create_message_queue_portrt, queue, frame.addr(slot_off), 1);
    call(rdram, ctx, hostos::set_event_message_portrt, serial_event, queue, 0);
    call(rdram, ctx, heap_dump);
    call(rdram, ctx, debug_printf, err_data::banner);
    call(rdram, ctx, hostos::create_message_queue_portrt, err::retrace_queue, read_u32(rdram, err::retrace_slots_word), 8);
    // The main thread must not run on while this thread uses the framebuffer and reads the
    // controllers.
    call(rdram, ctx, hostos::stop_thread_portrt, err::main_thread_record);

    uint32_t tv = read_u32(rdram, err::tv_type);
    // Any value above 2 has no entry in vi_modes, and the current mode is then kept.
    if (tv < 3) call(rdram, ctx, hostos::vi_set_mode_portrt, err_data::vi_modes[tv]);
    call(rdram, ctx, hostos::vi_set_special_features_portrt, 0x42);
    uint32_t framebuffer = read_u32(rdram, err::geometry + geometry::framebuffer);
    call(rdram, ctx, hostos::vi_swap_buffer_portrt, framebuffer);
    call(rdram, ctx, hostos::set_vi_event_portrt, err::retrace_queue, crash_retrace_message, 1);

    // The offsets follow libultra's thread record: 0x14 is the id, 0x118 the status register,
    // 0x11C the program counter, 0x120 the cause, 0x124 the bad address and 0x12C the
    // floating-point status.
    auto word = [&](uint32_t off) { return read_u32(rdram, thread + off); };
    call(rdram, ctx, debug_printf, err_data::thread_id_format, word(0x14));
    call(rdram, ctx, debug_printf, err_data::word_11c_format, word(0x11C));
    call(rdram, ctx, crash_print_flags, word(0x120), err_data::flags_120_label, err_data::bit_tables[0]);
    call(rdram, ctx, crash_print_flags, word(0x118), err_data::flags_118_label, err_data::bit_tables[1]);
    call(rdram, ctx, debug_printf, err_data::word_124_format, word(0x124));
    // Registers are saved as 64-bit values with the high word first: n = 2 reads 0x30 for the high
    // word and 0x34 for the low. n counts saved slots, not CPU register numbers, because the
    // record leaves out registers such as zero, k0 and k1.
    auto reg = [&](uint32_t n, bool high) { return word(0x20 + 8 * n + (high ? 0 : 4)); };
    for (uint32_t l = 0; l < 9; ++l) {
        uint32_t n = 3 * l;
        call(rdram, ctx, debug_printf, err_data::register_formats[l], reg(n, true), reg(n, false), reg(n + 1, true),
             reg(n + 1, false), reg(n + 2, true), reg(n + 2, false));
    }
    // The nine lines above cover slots 0 to 26, which leaves 27 and 28 for this shorter line.
    call(rdram, ctx, debug_printf, err_data::register_formats[9], reg(27, true), reg(27, false), reg(28, true),
         reg(28, false));
    call(rdram, ctx, crash_print_flags, word(0x12C), err_data::flags_12c_label, err_data::bit_tables[2]);

    // The whole screen is cleared only once. Later frames rely on each glyph cell overwriting its
    // own background.
    for (uint32_t i = 0; i < screen_pixels; ++i) write_u16(rdram, framebuffer + 2 * i, paper);

    struct Line {
        uint32_t x, y;
        bool animated;
    };
    // The third entry continues the second on the same row. Six 8-pixel cells from x 30 end at 78,
    // just before it starts at 80. It is the only one in the animated colour; the others are
    // black.
    constexpr Line lines[8] = {{30, 20, false}, {30, 30, false}, {80, 30, true},  {30, 40, false},
                               {30, 50, false}, {30, 80, false}, {30, 90, false}, {30, 100, false}};
    for (;;) {
        animate_colour(rdram);
        for (int i = 0; i < 8; ++i) {
            call(rdram, ctx, format_to_buffer, line, err_data::line_formats[i]);
            uint32_t r = 0, g = 0, b = 0;
            if (lines[i].animated) {
                r = colour_byte(read_f32(rdram, err::colour_components[0]));
                g = colour_byte(read_f32(rdram, err::colour_components[1]));
                b = colour_byte(read_f32(rdram, err::colour_components[2]));
            }
            uint32_t end = call(rdram, ctx, crash_draw_text, line, lines[i].x, lines[i].y,
                                read_u32(rdram, err::geometry + geometry::framebuffer), r, g, b)
                               .v0;
            // Each line overwrites the word, so after a pass it holds the end of the eighth line,
            // where crash_show_error would continue.
            write_u32(rdram, err::last_line_end, end);
        }
        call(rdram, ctx, hostos::set_time_portrt, uint64_t{0});
        call(rdram, ctx, hostos::controller_start_read_portrt, queue);
        // Blocks until the serial event reports that the read has finished, and only then is the
        // data fetched. Taking the message also empties the queue's single slot before the next
        // read starts.
        call(rdram, ctx, hostos::receive_message_portrt, queue, frame.addr(message_off), 1);
        call(rdram, ctx, hostos::controller_get_read_data_portrt, frame.addr(pads_off));
    }
}

}  // namespace game
