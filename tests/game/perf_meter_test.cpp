/*
 * Checks the on-screen timing bars by catching the rectangle draws they make. The fixture plants
 * the constants the guest code reads, sets up the heap and hooks the rectangle drawer, so each
 * draw lands in one global list. Tests write clock samples or fill timers, call the drawing code
 * and compare that list with the expected bars, then check how far the display list grew. Timers
 * go through a fixed sequence: create, record, latch, draw. The global list has to be cleared
 * before each round that is compared.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/heap.hpp"
#include "game/perf_meter.hpp"
#include "game/rect_draw.hpp"
#include "gamelib_fixture.hpp"
#include "portrt/entry_hooks.hpp"

using namespace game;
using namespace gamelib_test;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u64;
using portrt::read_u8;
using portrt::write_u32;
using portrt::write_u64;

namespace {

// pointer_word holds the address where the next display list command goes; perf_meter_draw
// advances it, while perf_timers_draw takes the position and returns the new one.
constexpr uint32_t pointer_word = 0x80500000;
constexpr uint32_t dl = 0x80510000;
constexpr uint32_t bar_image = 0x800D7430, scale_image = 0x800D6228;

// One textured-rectangle draw as the drawer saw it at its entry.
struct Draw {
    // Floats are compared exactly, so expected scales have to be computed with the same division,
    // width / 288, as the drawn ones.
    uint32_t image, width, height;
    float x_scale, y_scale;
    uint32_t x, y, r, g, b, a;
    bool operator==(const Draw&) const = default;
};
std::vector<Draw> g_draws;

// The hook gets only memory and registers, so its results go to a global. Arguments 2 and 3 come
// from registers and 4 to 12 from the stack, where the two scales are stored as raw float bits.
void record_draw(uint8_t* rdram, portrt::RegisterContext* ctx) {
    auto s = [&](uint32_t slot) { return portrt::stack_arg_u32(rdram, ctx, slot); };
    g_draws.push_back({portrt::arg_u32(ctx, 2), portrt::arg_u32(ctx, 3), s(4), from_bits(s(5)), from_bits(s(6)), s(7),
                       s(8), s(9), s(10), s(11), s(12)});
}

class PerfMeter : public GameLibrary {
protected:
    PerfMeter() {
        rom.u16(0x800D9190, 2);  // rectangle mode 2
        rom.u32(0x800D9194, 0);  // RGBA texels
        rom.f64(0x800E0A60, 1000.0);
        rom.f64(0x800E0A68, 0.5);
        load();
        h.call(heap_init, game_heap_start, game_heap_size);
        write_u32(h.rdram(), pointer_word, dl);
        g_draws.clear();
        portrt::register_entry_hook(0x800B1BFC, record_draw);
    }
    // The hook is registered outside the fixture object and would otherwise stay active after the
    // test ends.
    ~PerfMeter() override { portrt::register_entry_hook(0x800B1BFC, nullptr); }

    void samples(uint32_t previous_end, uint32_t build_start, uint32_t build_end, uint64_t task) {
        write_u32(h.rdram(), 0x801295E0, previous_end);
        write_u32(h.rdram(), 0x801295E8, build_start);
        write_u32(h.rdram(), 0x801295E4, build_end);
        write_u32(h.rdram(), 0x801295EC, build_end);
        write_u64(h.rdram(), 0x801295F0, task);
    }
    // A bar is the 288 x 3 image stretched sideways to the wanted width.
    static Draw bar(float width, uint32_t y, uint32_t r, uint32_t g, uint32_t b, uint32_t x = 16) {
        return {bar_image, 288, 3, width / 288.0f, 1.0f, x, y, r, g, b, 133};
    }
};

TEST_F(PerfMeter, BarsFromTheSamples) {
    struct Case {
        const char* name;
        uint32_t period_ticks, build_ticks;
        uint64_t task_ticks;
        float period_width, build_width, task_width;
    };
    // One pixel stands for 9765 ticks, rounded down, and widths are held between 2 and 288. The
    // period is also rounded up to a multiple of 64: 781250 ticks are 80 pixels and give 128, and
    // 65 pixels give 128 too. The task's 1000000 ticks give 102.
    const Case cases[] = {
        {"one 60 Hz frame", 781250, 0, 1000000, 128, 2, 102},
        {"long", 3000000, 3000000, 100000000, 288, 288, 288},
        {"short", 9765 * 64, 9765 * 2, 0, 64, 2, 2},
        {"just over", 9765 * 65, 9765 * 200, 29000, 128, 200, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_draws.clear();
        // Tick differences wrap in 32 bits.
        samples(0xFFFFFF00u, 0xFFFFFFF0u, 0xFFFFFF00u + c.period_ticks, c.task_ticks);
        // Replaces the build start passed above, so that the build lasts exactly build_ticks up to
        // its end.
        write_u32(h.rdram(), 0x801295E8, 0xFFFFFF00u + c.period_ticks - c.build_ticks);
        h.call(perf_meter_draw, pointer_word);
        const std::vector<Draw> expected = {bar(c.period_width, 210, 255, 255, 0), bar(c.build_width, 213, 255, 0, 0),
                                            bar(c.task_width, 216, 0, 255, 0),
                                            {scale_image, 288, 8, 1.0f, 1.0f, 16, 219, 255, 255, 255, 133}};
        EXPECT_EQ(g_draws, expected);
    }
    // Each draw appended its commands: 2 + 11 per strip of 4096 / 576 = 7 rows.
    write_u32(h.rdram(), pointer_word, dl);
    h.call(perf_meter_draw, pointer_word);
    EXPECT_EQ(read_u32(h.rdram(), pointer_word), dl + 8 * (3 * 13 + (2 + 2 * 11)));
}

TEST_F(PerfMeter, TimerListRecordsLatchesAndDraws) {
    const uint32_t value_timer = h.call(perf_timer_create, 0u, 10u, 20u, 30u).v0;
    const uint32_t time_timer = h.call(perf_timer_create, 2u, 40u, 50u, 60u).v0;
    const uint32_t late_timer = h.call(perf_timer_create, 2u, 70u, 80u, 90u).v0;
    // The first word is the head of the list and the second its tail; new timers are appended,
    // linked through +0x74.
    EXPECT_EQ(read_u32(h.rdram(), 0x800D7AF0), value_timer);
    EXPECT_EQ(read_u32(h.rdram(), 0x800D7AF4), late_timer);
    EXPECT_EQ(read_u32(h.rdram(), value_timer + 0x74), time_timer);
    EXPECT_EQ(read_u32(h.rdram(), late_timer + 0x74), 0u);
    EXPECT_EQ(read_u8(h.rdram(), time_timer + 0x71), 50);

    // Writers of another kind leave a timer alone.
    h.call(perf_timer_set_value, time_timer, 5u);
    h.call(perf_timer_start_count, value_timer);
    EXPECT_EQ(read_u16(h.rdram(), time_timer + 0x08), 0);
    EXPECT_EQ(read_u16(h.rdram(), value_timer + 0x08), 0);

    h.call(perf_timer_set_value, value_timer, 3u);
    // The 0 after the timer only fills a register, as 64-bit arguments start on an even one. The
    // pairs that follow are start 30000 and end 105000.
    h.call(perf_timer_set_times, time_timer, 0u, 0u, 30000u, 0u, 30000u + 75000u);
    h.call(perf_timer_set_times, late_timer, 0u, 0u, 60000u, 0u, 61000u);
    EXPECT_EQ(read_u16(h.rdram(), value_timer + 0x08), 3);
    EXPECT_EQ(read_u64(h.rdram(), value_timer + 0x10), 3u);
    EXPECT_EQ(read_u8(h.rdram(), value_timer + 0x04), 1);  // next recording slot

    // Latching empties the recording at +0x08 and marks its copy at +0x40, so that new recordings
    // do not disturb what is drawn.
    h.call(perf_timers_latch);
    EXPECT_EQ(read_u16(h.rdram(), value_timer + 0x08), 0);
    EXPECT_EQ(read_u16(h.rdram(), value_timer + 0x40), 1);
    EXPECT_EQ(read_u64(h.rdram(), time_timer + 0x50), 105000u);
    EXPECT_EQ(read_u8(h.rdram(), value_timer + 0x05), 1);
    EXPECT_EQ(read_u8(h.rdram(), value_timer + 0x38), 1);

    const uint32_t end = h.call(perf_timers_draw, dl).v0;
    // Kind 0: value x 64. Kind 2: microseconds x 0.5, offset from the earliest start.
    const std::vector<Draw> expected = {
        {scale_image, 288, 8, 1.0f, 1.0f, 16, 220, 255, 255, 255, 133},
        {bar_image, 288, 3, 192.0f / 288.0f, 1.0f, 16, 217, 10, 20, 30, 133},
        {bar_image, 288, 3, 288.0f / 288.0f, 1.0f, 16, 214, 40, 50, 60, 133},          // 1600 us, clamped
        {bar_image, 288, 3, 10.5f / 288.0f, 1.0f, 16 + 320, 211, 70, 80, 90, 133},     // 21 us, 640 us later
    };
    EXPECT_EQ(g_draws, expected);
    EXPECT_EQ(end, dl + 8 * ((2 + 2 * 11) + 3 * 13));
    // Drawing uses up the latched data, so a second draw without a new latch shows no bars.
    EXPECT_EQ(read_u16(h.rdram(), value_timer + 0x40), 0);
    EXPECT_EQ(read_u8(h.rdram(), value_timer + 0x39), 1);
    EXPECT_EQ(h.sp(), test_support::GuestHarness::stack_top);

    // Nothing latched any more: only the strip.
    g_draws.clear();
    h.call(perf_timers_draw, dl);
    EXPECT_EQ(g_draws.size(), 1u);
}

TEST_F(PerfMeter, CountAndTimeTimersRecordTheClock) {
    const uint32_t count_timer = h.call(perf_timer_create, 1u, 0u, 0u, 0u).v0;
    const uint32_t time_timer = h.call(perf_timer_create, 2u, 0u, 0u, 0u).v0;
    for (uint32_t t : {count_timer, time_timer}) {
        const bool count = t == count_timer;
        // The calls must match the timer's kind, because others are ignored. Starting sets bit 0
        // and stopping adds bit 1, hence 1 and then 3.
        h.call(count ? perf_timer_start_count : perf_timer_start_time, t);
        EXPECT_EQ(read_u16(h.rdram(), t + 0x08), 1);
        h.call(count ? perf_timer_stop_count : perf_timer_stop_time, t);
        EXPECT_EQ(read_u16(h.rdram(), t + 0x08), 3);
        EXPECT_LE(read_u64(h.rdram(), t + 0x10), read_u64(h.rdram(), t + 0x18));
        if (count) {
            EXPECT_EQ(read_u32(h.rdram(), t + 0x10), 0u);  // a 32-bit count in the low word
        }
        EXPECT_EQ(read_u8(h.rdram(), t + 0x04), 1);
    }
}

}  // namespace
