/*
 * Checks the tick clock and the guest timers against real time. The clock tests compare fixed
 * conversions, then set the time and sleep on the live clock. Each timer test sets up its guest
 * queues and starts the timer thread inside run_isolated before it arms anything, then polls a
 * queue through collect until the messages arrive. Timer records live in guest memory, so arming a
 * timer means filling its record and telling the thread about it, by set_timer or by a posted
 * action.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "hostos/messages.hpp"
#include "hostos/timers.hpp"
#include "os_scenario.hpp"
#include "portrt/memory.hpp"
#include "support/isolated.hpp"

using namespace os_test;
using hostos::TimerRecord;
using test_support::run_isolated;

namespace {

// Addresses of the timer records. Their ascending order matters: the tie test expects timer_b to
// fire before timer_c.
constexpr uint32_t timer_a = 0x80370000;
constexpr uint32_t timer_b = 0x80370100;
constexpr uint32_t timer_c = 0x80370200;
constexpr uint32_t guest_sp = 0x80390000;

constexpr uint64_t ms_ticks(uint64_t ms) { return hostos::ns_to_ticks(ms * 1000000); }

// Delivers external messages into the game queues and collects what reached
// `queue`, until `count` messages arrived or the timeout passed.
std::vector<uint32_t> collect(uint8_t* rdram, uint32_t queue, std::size_t count,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::vector<uint32_t> got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The count is checked only between sweeps, and a sweep empties the queue, so the result can
    // hold more than `count` messages. Exact comparisons by the callers therefore also catch
    // surplus messages that are already waiting.
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        while (hostos::receive_message(rdram, queue, scratch(0), 0) == 0) got.push_back(portrt::read_u32(rdram, scratch(0)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}

}  // namespace

TEST(Clock, TickConversionsUseWholeMicroseconds) {
    // A microsecond is 46.875 ticks, and both steps round down: 999 ns is 0 us and so 0 ticks,
    // while 1000 ns gives 46.
    const struct {
        uint64_t ns;
        uint64_t ticks;
    } to_ticks[] = {{999, 0}, {1000, 46}, {1000000, 46875}, {91625968000, 4294967250}, {91625969000, 0x100000000}};
    for (auto [ns, ticks] : to_ticks) EXPECT_EQ(hostos::ns_to_ticks(ns), ticks) << ns;
    // About 91.6 s after start the count's low 32 bits wrap to 0.
    EXPECT_EQ(static_cast<uint32_t>(hostos::ns_to_ticks(91625969000)), 0u);

    // The way back also drops the fraction: 47 ticks are 1.0027 us, which gives 1000 ns, and a
    // single tick gives 0.
    const struct {
        uint64_t ticks;
        uint64_t ns;
    } to_ns[] = {{1, 0}, {47, 1000}, {46875, 1000000}, {0x100000000, 91625968000}};
    for (auto [ticks, ns] : to_ns) EXPECT_EQ(hostos::ticks_to_ns(ticks), ns) << ticks;
}

TEST(Clock, SetTimeMovesTheTimeButNotTheCount) {
    portrt::RegisterContext ctx;
    portrt::reset_context(&ctx);
    const uint64_t count_before = hostos::get_count();
    const uint64_t t = 0x00000005F0000000ULL;
    // The 64-bit time travels as two words, high in a0 and low in a1. The low word has its top bit
    // set so that sign extension shows.
    ctx.gpr[portrt::reg::a0] = 5;
    ctx.gpr[portrt::reg::a1] = portrt::sign_extend32(0xF0000000);
    // A marker that set_time_portrt has to leave alone, as it returns nothing.
    ctx.gpr[portrt::reg::v0] = 0x77;
    hostos::set_time_portrt(nullptr, &ctx);
    EXPECT_EQ(ctx.gpr[portrt::reg::v0], 0x77u);
    hostos::get_time_portrt(nullptr, &ctx);
    EXPECT_EQ(ctx.gpr[portrt::reg::v0], 5u);
    EXPECT_EQ(ctx.gpr[portrt::reg::v1] >> 32, 0xFFFFFFFFu);  // the low word, sign-extended
    // The cast drops the sign extension of v1; without it the upper ones would overwrite the high
    // word.
    const uint64_t got = (ctx.gpr[portrt::reg::v0] << 32) | static_cast<uint32_t>(ctx.gpr[portrt::reg::v1]);
    EXPECT_GE(got, t);
    EXPECT_LT(got - t, ms_ticks(5000));

    hostos::get_count_portrt(nullptr, &ctx);
    EXPECT_GE(ctx.gpr[portrt::reg::v0], static_cast<uint32_t>(count_before));
    EXPECT_LT(ctx.gpr[portrt::reg::v0], t);
    // This test changes the clock in the shared process, so the time goes back to 0 for the tests
    // that follow.
    hostos::set_time(0);
}

TEST(Clock, SleepUntilRoundsUpToWholeMilliseconds) {
    const uint64_t start = hostos::now_ns();
    hostos::sleep_until(start - 1);
    // 1.5 ms ahead is slept as 2 ms, hence the bound of 2000000 ns below.
    hostos::sleep_until(start + 1500000);
    EXPECT_GE(hostos::now_ns() - start, 2000000u);
}

TEST(Timers, APeriodicTimerPostsEveryIntervalFromItsLastFiring) {
    run_isolated([] {
        Scenario s;
        uint8_t* rdram = s.rdram();
        s.make_queue(0, 50);
        hostos::start_timer_thread(rdram);

        // Countdown 0 and interval N, through the replacement's registers.
        const uint64_t interval = ms_ticks(20);
        portrt::RegisterContext ctx;
        portrt::reset_context(&ctx);
        // Only the timer goes in an argument register here; the countdown keeps what reset_context
        // left. The 64-bit interval, the queue and the message are read from the guest stack at sp
        // + 0x10, 0x18 and 0x1C.
        ctx.gpr[portrt::reg::a0] = portrt::sign_extend32(timer_a);
        ctx.gpr[portrt::reg::sp] = portrt::sign_extend32(guest_sp);
        portrt::write_u64(rdram, guest_sp + 0x10, interval);
        portrt::write_u32(rdram, guest_sp + 0x18, queue_record(0));
        portrt::write_u32(rdram, guest_sp + 0x1C, 0x55);
        // A nonzero value, so the 0 expected afterwards must come from the call.
        ctx.gpr[portrt::reg::v0] = 9;
        // Taken before arming, so that the measured time can't come out shorter than the real one.
        const auto armed = std::chrono::steady_clock::now();
        hostos::set_timer_portrt(rdram, &ctx);
        EXPECT_EQ(ctx.gpr[portrt::reg::v0], 0u);
        EXPECT_EQ(TimerRecord(rdram, timer_a).interval(), interval);
        EXPECT_EQ(TimerRecord(rdram, timer_a).queue(), queue_record(0));

        const auto got = collect(rdram, queue_record(0), 5);
        const auto elapsed = std::chrono::steady_clock::now() - armed;
        ASSERT_EQ(got, std::vector<uint32_t>(5, 0x55));
        // Each firing re-arms from the time it fired, so five firings take at
        // least five intervals (a little slack for the clock's rounding).
        EXPECT_GE(elapsed, std::chrono::milliseconds(95));
    });
}

TEST(Timers, OneShotsFireOnceAndTiesFireInAddressOrder) {
    run_isolated([] {
        Scenario s;
        uint8_t* rdram = s.rdram();
        s.make_queue(0, 8);
        s.make_queue(1, 8);
        hostos::start_timer_thread(rdram);

        // Countdown 0 and interval 0: at once, once.
        hostos::set_timer(rdram, timer_a, 0, 0, queue_record(0), 1);
        EXPECT_EQ(collect(rdram, queue_record(0), 1), std::vector<uint32_t>{1});

        // A timer armed again before it fired fires once, as armed last.
        hostos::set_timer(rdram, timer_b, ms_ticks(10000), 0, queue_record(0), 5);
        hostos::set_timer(rdram, timer_b, ms_ticks(10), 0, queue_record(0), 6);
        EXPECT_EQ(collect(rdram, queue_record(0), 1), std::vector<uint32_t>{6});

        // Two timers with the same expiry, armed higher address first; a
        // third, earlier one is removed before it fires.
        const uint64_t expiry = hostos::get_count() + ms_ticks(40);
        const struct {
            uint32_t timer;
            uint64_t expiry;
            uint32_t message;
        } timers[] = {{timer_c, expiry, 3}, {timer_b, expiry, 2}, {timer_a, expiry - ms_ticks(20), 9}};
        for (const auto& t : timers) {
            TimerRecord rec(rdram, t.timer);
            rec.set_interval(0);
            rec.set_expiry(t.expiry);
            rec.set_queue(queue_record(1));
            rec.set_message(t.message);
            hostos::post_timer_action(hostos::AddTimerAction{t.timer});
        }
        // Posted after the adds, with about 20 ms left before timer_a expires. Message 9 in the
        // result would mean that the removal had no effect.
        hostos::post_timer_action(hostos::RemoveTimerAction{timer_a});
        EXPECT_EQ(collect(rdram, queue_record(1), 2), (std::vector<uint32_t>{2, 3}));

        // Nothing more arrives on either queue.
        EXPECT_TRUE(collect(rdram, queue_record(0), 1, std::chrono::milliseconds(100)).empty());
        // A short wait is enough here, because the 100 ms spent on the other queue also gave this
        // one time to receive a stray message.
        EXPECT_TRUE(collect(rdram, queue_record(1), 1, std::chrono::milliseconds(1)).empty());
    });
}
