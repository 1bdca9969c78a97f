// The debugging performance meter: frame period, build time and graphics task
// time as bars along the bottom of the screen, and the list of timer records
// with their own bars, which the game never uses.

#include "game/perf_meter.hpp"

#include "game/float_convert.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/rect_draw.hpp"
#include "hostos/timers.hpp"

namespace game {

namespace {
// PerfSamples, written by the frame builder.
namespace samples {
// The period bar is build_end minus this word; the build bar uses build_start and build_end_copy.
inline constexpr uint32_t previous_end = 0x801295E0;
inline constexpr uint32_t build_end = 0x801295E4;
inline constexpr uint32_t build_start = 0x801295E8;
inline constexpr uint32_t build_end_copy = 0x801295EC;
inline constexpr uint32_t task_time = 0x801295F0;  // u64
}  // namespace samples

namespace meter_data {
inline constexpr uint32_t bar_image = 0x800D7430;    // 288 x 3
inline constexpr uint32_t scale_image = 0x800D6228;  // 288 x 8
inline constexpr uint32_t count_divisor = 0x800E0A60;  // double
inline constexpr uint32_t time_factor = 0x800E0A68;    // double
inline constexpr uint32_t list_head = 0x800D7AF0;
inline constexpr uint32_t list_tail = 0x800D7AF4;
}  // namespace meter_data

// PerfTimer (120 bytes).
namespace timer {
// The layout follows from two slots per ring: 0x08 plus 2 * 24 ends at 0x38, where the shown
// indices sit, and 0x40 plus 2 * 24 ends at 0x70, where the colours begin. Changing the slot size
// or count moves everything after it.
inline constexpr uint32_t size = 120;
inline constexpr uint32_t kind = 0x00;
inline constexpr uint32_t record_write = 0x04, record_read = 0x05;
inline constexpr uint32_t record_slots = 0x08;
inline constexpr uint32_t shown_write = 0x38, shown_read = 0x39;
inline constexpr uint32_t shown_slots = 0x40;
inline constexpr uint32_t slot_size = 24, slot_flags = 0x0, slot_start = 0x8, slot_end = 0x10;
inline constexpr uint32_t red = 0x70, green = 0x71, blue = 0x72;
inline constexpr uint32_t next = 0x74;
inline constexpr uint32_t kind_value = 0, kind_count = 1, kind_time = 2;
// complete is the two other bits together, so a start and a stop reach it between them, while the
// setters write it at once.
inline constexpr uint16_t start_written = 1, end_written = 2, complete = 3;
}  // namespace timer

inline constexpr uint32_t bar_width = 288;
inline constexpr uint32_t bar_x = 16;
inline constexpr uint32_t bar_alpha = 133;
// Counter ticks for one pixel of bar. 9765 * 64 / 3000 is about 208 microseconds, the divisor used
// for the task bar, so the bars share one scale.
inline constexpr uint32_t ticks_per_pixel = 9765;

// The slot that is now being filled. With the write index at 1 this is t + 0x08 + 24 = t + 0x20.
uint32_t recording_slot(const uint8_t* rdram, uint32_t t) {
    return t + timer::record_slots + timer::slot_size * read_u8(rdram, t + timer::record_write);
}
// The index byte's offset picks the side: shown_write for the latch, shown_read for drawing.
uint32_t shown_slot(const uint8_t* rdram, uint32_t t, uint32_t index_byte) {
    return t + timer::shown_slots + timer::slot_size * read_u8(rdram, t + index_byte);
}

// Adds bits without dropping those already there, which is how a stop completes the slot its start
// opened.
void add_flags(uint8_t* rdram, uint32_t slot, uint16_t bits) {
    write_u16(rdram, slot + timer::slot_flags, static_cast<uint16_t>(read_u16(rdram, slot + timer::slot_flags) | bits));
}

// Adds 1 to an index byte, back to 0 at 2.
void toggle(uint8_t* rdram, uint32_t index) {
    uint8_t v = static_cast<uint8_t>(read_u8(rdram, index) + 1);
    write_u8(rdram, index, v == 2 ? 0 : v);
}

// One bar (or the strip) through the rectangle drawer.
void draw_image(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t pointer_word, uint32_t image, uint32_t height,
                float x_scale, uint32_t x, uint32_t y, uint32_t r, uint32_t g, uint32_t b) {
    call(rdram, ctx, gfx_textured_rect_draw, pointer_word, 0u, image, bar_width, height, x_scale, 1.0f, x, y, r, g, b,
         bar_alpha);
}

// The bar image is 288 wide, so a width of 144 gives a scale of 0.5.
float bar_scale(float width) { return width / static_cast<float>(bar_width); }

}  // namespace

// Draws three bars stacked directly under one another, 3 rows each from y = 210, with the scale
// strip below them at 219.
SKF_GAME_FUNCTION(perf_meter_draw, 0x800A9010, 0x38C) {
    uint32_t pointer_word = arg_u32(ctx, 0);
    // The unsigned 32-bit subtraction stays right when the counter wraps between the two samples.
    uint32_t period = (read_u32(rdram, samples::build_end) - read_u32(rdram, samples::previous_end)) / ticks_per_pixel;
    uint32_t build = (read_u32(rdram, samples::build_end_copy) - read_u32(rdram, samples::build_start)) / ticks_per_pixel;
    // Ticks become microseconds first, then pixels: 781250 ticks are 16666 microseconds and 80
    // pixels. Multiplying in 64 bits keeps the product from overflowing.
    uint64_t task_us = read_u64(rdram, samples::task_time) * 64 / 3000;
    float task = static_cast<float>(task_us / 208);

    // Rounds up to the next 64-pixel step, so a period of 80 draws 128 wide; anything above 256
    // gets the full 288.
    uint32_t period_width = period <= 64 ? 64 : period <= 128 ? 128 : period <= 192 ? 192 : period <= 256 ? 256 : 288;
    // At least 2 pixels keep a very short build visible, and 288 is the full width of the image.
    uint32_t build_width = build <= 1 ? 2 : build >= 289 ? 288 : build;
    float task_width = task < 2.0f ? 2.0f : task > 288.0f ? 288.0f : task;

    draw_image(rdram, ctx, pointer_word, meter_data::bar_image, 3, bar_scale(static_cast<float>(period_width)), bar_x,
               210, 255, 255, 0);
    draw_image(rdram, ctx, pointer_word, meter_data::bar_image, 3, bar_scale(static_cast<float>(build_width)), bar_x,
               213, 255, 0, 0);
    draw_image(rdram, ctx, pointer_word, meter_data::bar_image, 3, bar_scale(task_width), bar_x, 216, 0, 255, 0);
    draw_image(rdram, ctx, pointer_word, meter_data::scale_image, 8, 1.0f, bar_x, 219, 255, 255, 255);
}

// Allocates a record, clears both slot rings and their four indices, and appends it to the list
// that latching and drawing walk. The result is its address, the handle for the other timer
// functions.
SKF_GAME_FUNCTION(perf_timer_create, 0x800A939C, 0x10C) {
    uint32_t kind = arg_u32(ctx, 0), r = arg_u32(ctx, 1), g = arg_u32(ctx, 2), b = arg_u32(ctx, 3);
    uint32_t t = call(rdram, ctx, heap_alloc, timer::size).v0;
    write_u32(rdram, t + timer::kind, kind);
    for (uint32_t base : {timer::record_slots, timer::shown_slots}) {
        for (uint32_t i = 0; i < 2; ++i) {
            uint32_t slot = t + base + timer::slot_size * i;
            write_u16(rdram, slot + timer::slot_flags, 0);
            write_u64(rdram, slot + timer::slot_start, 0);
            write_u64(rdram, slot + timer::slot_end, 0);
        }
    }
    for (uint32_t index : {timer::record_write, timer::record_read, timer::shown_write, timer::shown_read})
        write_u8(rdram, t + index, 0);
    write_u8(rdram, t + timer::red, static_cast<uint8_t>(r));
    write_u8(rdram, t + timer::green, static_cast<uint8_t>(g));
    write_u8(rdram, t + timer::blue, static_cast<uint8_t>(b));
    if (read_u32(rdram, meter_data::list_head) == 0) {
        write_u32(rdram, meter_data::list_head, t);
    } else {
        // The old tail must be linked before list_tail is replaced below, or the new record could
        // not be reached from the head.
        write_u32(rdram, read_u32(rdram, meter_data::list_tail) + timer::next, t);
    }
    write_u32(rdram, meter_data::list_tail, t);
    // The zero ends every walk of the list.
    write_u32(rdram, t + timer::next, 0);
    set_result(ctx, t);
}

// Opens a measurement in the current slot and leaves the index alone, so the matching stop writes
// to the same slot. A timer of another kind is ignored.
SKF_GAME_FUNCTION(perf_timer_start_count, 0x800A94A8, 0x70) {
    uint32_t t = arg_u32(ctx, 0);
    if (read_u32(rdram, t + timer::kind) != timer::kind_count) return;
    uint32_t count = call(rdram, ctx, hostos::get_count_portrt).v0;
    uint32_t slot = recording_slot(rdram, t);
    write_u64(rdram, slot + timer::slot_start, count);
    add_flags(rdram, slot, timer::start_written);
}

// Completes the slot and moves on to the other one. In a cleared slot, a stop without a start
// leaves only the end flag, and the latch does not take it, though the index still advances.
SKF_GAME_FUNCTION(perf_timer_stop_count, 0x800A9518, 0x74) {
    uint32_t t = arg_u32(ctx, 0);
    if (read_u32(rdram, t + timer::kind) != timer::kind_count) return;
    uint32_t count = call(rdram, ctx, hostos::get_count_portrt).v0;
    uint32_t slot = recording_slot(rdram, t);
    write_u64(rdram, slot + timer::slot_end, count);
    add_flags(rdram, slot, timer::end_written);
    call(rdram, ctx, perf_timer_next_slot, t);
}

SKF_GAME_FUNCTION(perf_timer_start_time, 0x800A958C, 0x6C) {
    uint32_t t = arg_u32(ctx, 0);
    if (read_u32(rdram, t + timer::kind) != timer::kind_time) return;
    // The time arrives as a 64-bit value in two registers, unlike the 32-bit counter used by the
    // count timers.
    uint64_t time = call(rdram, ctx, hostos::get_time_portrt).v0v1();
    uint32_t slot = recording_slot(rdram, t);
    write_u64(rdram, slot + timer::slot_start, time);
    add_flags(rdram, slot, timer::start_written);
}

SKF_GAME_FUNCTION(perf_timer_stop_time, 0x800A95F8, 0x70) {
    uint32_t t = arg_u32(ctx, 0);
    if (read_u32(rdram, t + timer::kind) != timer::kind_time) return;
    // Read before the slot is looked up, so the bookkeeping is not part of the measured time.
    uint64_t time = call(rdram, ctx, hostos::get_time_portrt).v0v1();
    uint32_t slot = recording_slot(rdram, t);
    write_u64(rdram, slot + timer::slot_end, time);
    add_flags(rdram, slot, timer::end_written);
    call(rdram, ctx, perf_timer_next_slot, t);
}

SKF_GAME_FUNCTION(perf_timer_set_times, 0x800A9668, 0x8C) {
    uint32_t t = arg_u32(ctx, 0);
    if (read_u32(rdram, t + timer::kind) != timer::kind_time) return;
    // Each 64-bit time takes two words, high word first. The pair starts at argument 2 because the
    // calling convention aligns it to an even register, which leaves argument 1 unused.
    uint64_t start = (uint64_t{arg_u32(ctx, 2)} << 32) | arg_u32(ctx, 3);
    uint64_t end = (uint64_t{stack_arg_u32(rdram, ctx, 4)} << 32) | stack_arg_u32(rdram, ctx, 5);
    uint32_t slot = recording_slot(rdram, t);
    write_u64(rdram, slot + timer::slot_start, start);
    write_u64(rdram, slot + timer::slot_end, end);
    add_flags(rdram, slot, timer::complete);
    call(rdram, ctx, perf_timer_next_slot, t);
}

// The value goes in the start field alone, the only one drawing uses for this kind. One call makes
// a complete sample, with no stop to follow.
SKF_GAME_FUNCTION(perf_timer_set_value, 0x800A96F4, 0x64) {
    uint32_t t = arg_u32(ctx, 0);
    if (read_u32(rdram, t + timer::kind) != timer::kind_value) return;
    uint32_t slot = recording_slot(rdram, t);
    write_u64(rdram, slot + timer::slot_start, arg_u32(ctx, 1));
    add_flags(rdram, slot, timer::complete);
    call(rdram, ctx, perf_timer_next_slot, t);
}

// Moves at most one finished sample per timer from the recording ring to the shown ring, so two
// finished slots take two calls.
SKF_GAME_FUNCTION(perf_timers_latch, 0x800A9758, 0xFC) {
    for (uint32_t t = read_u32(rdram, meter_data::list_head); t != 0; t = read_u32(rdram, t + timer::next)) {
        uint32_t rec = t + timer::record_slots + timer::slot_size * read_u8(rdram, t + timer::record_read);
        // An unfinished slot is left as it is and the read index stays, so the same slot is tried
        // again on the next call.
        if (read_u16(rdram, rec + timer::slot_flags) != timer::complete) continue;
        uint32_t shown = shown_slot(rdram, t, timer::shown_write);
        write_u64(rdram, shown + timer::slot_start, read_u64(rdram, rec + timer::slot_start));
        write_u64(rdram, shown + timer::slot_end, read_u64(rdram, rec + timer::slot_end));
        // Clearing the flags stops the sample from being latched twice and frees the slot for the
        // next measurement.
        write_u16(rdram, rec + timer::slot_flags, 0);
        // In the shown ring, bit 0 means a sample is waiting to be drawn.
        write_u16(rdram, shown + timer::slot_flags, 1);
        call(rdram, ctx, perf_timer_next_read, t);
        call(rdram, ctx, perf_timer_next_shown, t);
    }
}

// Each of the four indices has its own user: the recording calls move record_write, the latch
// moves record_read and shown_write, and drawing moves shown_read.
SKF_GAME_FUNCTION(perf_timer_next_slot, 0x800A9854, 0x24) { toggle(rdram, arg_u32(ctx, 0) + timer::record_write); }
SKF_GAME_FUNCTION(perf_timer_next_read, 0x800A9878, 0x24) { toggle(rdram, arg_u32(ctx, 0) + timer::record_read); }
SKF_GAME_FUNCTION(perf_timer_next_shown, 0x800A989C, 0x24) { toggle(rdram, arg_u32(ctx, 0) + timer::shown_write); }
SKF_GAME_FUNCTION(perf_timer_next_drawn, 0x800A98C0, 0x24) { toggle(rdram, arg_u32(ctx, 0) + timer::shown_read); }

// Keeps the display list pointer in a word of its own stack frame, passes that word's address to
// every draw, and returns what the word holds at the end.
SKF_GAME_FUNCTION(perf_timers_draw, 0x800A98E4, 0x46C) {
    GuestFrame frame(ctx, 8);
    uint32_t pointer_word = frame.addr();
    write_u32(rdram, pointer_word, arg_u32(ctx, 0));
    draw_image(rdram, ctx, pointer_word, meter_data::scale_image, 8, 1.0f, bar_x, 220, 255, 255, 255);

    auto shown_flags = [&](uint32_t t) { return read_u16(rdram, shown_slot(rdram, t, timer::shown_read) + timer::slot_flags); };
    // Starting from the largest value lets any real start replace it. With no time record to draw
    // it keeps that value, but then no offset is worked out from it either.
    uint64_t earliest = ~uint64_t{0};
    for (uint32_t t = read_u32(rdram, meter_data::list_head); t != 0; t = read_u32(rdram, t + timer::next)) {
        // The second walk works out offsets under these same two conditions, so no start there
        // lies before the earliest one.
        if (read_u32(rdram, t + timer::kind) != timer::kind_time || (shown_flags(t) & 1) == 0) continue;
        uint64_t start = read_u64(rdram, shown_slot(rdram, t, timer::shown_read) + timer::slot_start);
        if (start < earliest) earliest = start;
    }

    // The first bar ends just above the strip at 220, and each bar drawn moves the next one up 3
    // rows. A timer without a sample takes no row.
    uint32_t y = 217;
    // A record of another kind keeps the length and x of the row before it.
    double length = 0.0, offset = 0.0;
    for (uint32_t t = read_u32(rdram, meter_data::list_head); t != 0; t = read_u32(rdram, t + timer::next)) {
        if ((shown_flags(t) & 1) == 0) continue;
        uint32_t slot = shown_slot(rdram, t, timer::shown_read);
        uint64_t start = read_u64(rdram, slot + timer::slot_start), end = read_u64(rdram, slot + timer::slot_end);
        switch (read_u32(rdram, t + timer::kind)) {
            case timer::kind_value:
                // 64 pixels per unit: 2 draws 128 wide, and 5 gives 320, cut to 288 below.
                length = static_cast<double>(start) * 64.0;
                offset = 0.0;
                break;
            case timer::kind_count:
                length = static_cast<double>(static_cast<float>(end - start) * 64.0f * 60.0f) /
                         read_f64(rdram, meter_data::count_divisor);
                offset = 0.0;
                break;
            case timer::kind_time: {
                double factor = read_f64(rdram, meter_data::time_factor);
                // 46875 ticks make 1000 microseconds, which the factor from guest memory turns
                // into pixels. The offset uses the same factor, so position and length are to one
                // scale.
                length = static_cast<double>((end - start) * 64 / 3000) * factor;
                offset = static_cast<double>((start - earliest) * 64 / 3000) * factor;
                break;
            }
            default: break;
        }
        double width = length < 1.0 ? 1.0 : length > 288.0 ? 288.0 : length;
        auto x = static_cast<uint32_t>(trunc_to_word(16.0 + offset));
        draw_image(rdram, ctx, pointer_word, meter_data::bar_image, 3, bar_scale(static_cast<float>(width)), x, y,
                   read_u8(rdram, t + timer::red), read_u8(rdram, t + timer::green), read_u8(rdram, t + timer::blue));
        y -= 3;
        // Each latched sample is drawn once: its flag goes and the read index moves on, so a timer
        // with nothing newly latched drops out of the next drawing.
        write_u16(rdram, slot + timer::slot_flags, 0);
        call(rdram, ctx, perf_timer_next_drawn, t);
    }
    set_result(ctx, read_u32(rdram, pointer_word));
}

}  // namespace game
