// The play clock: advances from the scheduler's retrace count, the running
// clock's carries and wraps, and negative advances.

#include <gtest/gtest.h>

#include <vector>

#include "game/play_clock.hpp"
#include "support/guest_harness.hpp"

namespace {

// Holds the six clock values in the order the case tables list them, so moving a field silently
// changes what the int32_t columns mean. A value-initialised Clock is the state expected after a
// plain reset.
struct Clock {
    uint32_t total;
    int32_t last, frames, seconds, minutes, hours;
    bool operator==(const Clock&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Clock& c) {
    return os << "{total " << c.total << ", last " << c.last << ", " << c.hours << ":" << c.minutes << ":"
              << c.seconds << " +" << c.frames << "}";
}

// 1, 2, ..., n: one retrace per frame.
std::vector<uint32_t> counting_to(uint32_t n) {
    std::vector<uint32_t> v;
    for (uint32_t k = 1; k <= n; ++k) v.push_back(k);
    return v;
}

class PlayClockTest : public ::testing::Test {
protected:
    Clock read() const {
        game::PlayClock c{h.rdram()};
        return {c.total_frames(), c.last_frames(), c.frame_in_second(), c.seconds(), c.minutes(), c.hours()};
    }
    void write(const Clock& v) {
        game::PlayClock c{h.rdram()};
        c.set_total_frames(v.total);
        c.set_last_frames(v.last);
        c.set_frame_in_second(v.frames);
        c.set_seconds(v.seconds);
        c.set_minutes(v.minutes);
        c.set_hours(v.hours);
    }
    test_support::GuestHarness h;
};

TEST_F(PlayClockTest, AdvancesFromTheRetraceCount) {
    // Each count is an absolute retrace number, and the advance is its difference from the stored
    // total. From total 100, count 90 gives -10: frame 5 becomes -5 and the seconds stay at 3.
    // From 0xFFFFFFFE, count 1 gives 3 in 32-bit arithmetic. An advance of 150 carries two seconds
    // and leaves 30 frames.
    const struct {
        const char* what;
        Clock start;
        std::vector<uint32_t> counts;  // successive play_clock_advance arguments
        Clock end;
    } cases[] = {
        {"one retrace after a reset", {}, {1}, {1, 1, 1, 0, 0, 0}},
        {"sixty single frames make a second", {}, counting_to(60), {60, 1, 0, 1, 0, 0}},
        {"150 frames in one call", {}, {150}, {150, 150, 30, 2, 0, 0}},
        {"the same count twice: no frames passed", {}, {7, 7}, {7, 0, 7, 0, 0, 0}},
        {"23:59:59 and 59 frames, one frame on", {1000, 1, 59, 59, 59, 23}, {1001}, {1001, 1, 0, 0, 0, 0}},
        {"seconds carry into minutes", {10, 0, 59, 59, 5, 2}, {12}, {12, 2, 1, 0, 6, 2}},
        {"a count below the total goes back without borrowing", {100, 1, 40, 3, 0, 0}, {90}, {90, -10, 30, 3, 0, 0}},
        {"and below zero within the second", {100, 1, 5, 3, 0, 0}, {90}, {90, -10, -5, 3, 0, 0}},
        {"the total wraps at 2^32", {0xFFFFFFFE, 0, 0, 0, 0, 0}, {1}, {1, 3, 3, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Writing all six fields first keeps the cases independent, since they share one harness
        // and its memory.
        write(c.start);
        for (uint32_t count : c.counts) h.call(game::play_clock_advance, count);
        EXPECT_EQ(read(), c.end);
    }
}

TEST_F(PlayClockTest, ResetsAndGetters) {
    // The six values differ, so a getter that reads a neighbouring field is caught.
    write({500, 4, 12, 34, 56, 7});
    const struct {
        portrt::GuestFunction* getter;
        uint32_t value;
    } getters[] = {{game::play_clock_total_frames, 500}, {game::play_clock_frames, 4},
                   {game::play_clock_frame_in_second, 12}, {game::play_clock_seconds, 34},
                   {game::play_clock_minutes, 56},       {game::play_clock_hours, 7}};
    for (const auto& g : getters) EXPECT_EQ(h.call(g.getter).v0, g.value);

    h.call(game::play_clock_reset);
    EXPECT_EQ(read(), Clock{});
    // The fields are made nonzero again, so the next reset has to clear five of them while it sets
    // the total.
    write({500, 4, 12, 34, 56, 7});
    h.call(game::play_clock_reset_to, 321u);
    EXPECT_EQ(read(), (Clock{321, 0, 0, 0, 0, 0}));
    // A negative last advance reads back as its 32-bit pattern.
    h.call(game::play_clock_advance, 300u);
    // Count 300 against the total of 321 left by the reset gives -21, which v0 carries as
    // 0xFFFFFFEB.
    EXPECT_EQ(h.call(game::play_clock_frames).v0, static_cast<uint32_t>(-21));
}

}  // namespace
