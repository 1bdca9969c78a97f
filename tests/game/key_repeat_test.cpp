/*
 * Checks the auto-repeat of held buttons: a button fires when first seen down, again after a
 * delay, then at a steady rate. Configuring gives the buttons of a mask their delay and rate, and
 * each update takes the held buttons with the elapsed time and leaves the fired ones in the set.
 * The state lives in one guest record with a four-byte counter per button, so the results depend
 * on every update since the last reset or clear.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/key_repeat.hpp"
#include "game/kit.hpp"
#include "support/guest_harness.hpp"

using namespace game;
using portrt::read_u32;
using portrt::read_u8;

namespace {

constexpr uint32_t set_addr = 0x80500000;
// The D-pad is bits 8 to 11, and A and B are bits 15 and 14; a button's bit number is also its
// counter's index.
constexpr uint32_t dpad = 0x0F00, ab = 0xC000;

class KeyRepeat : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::GuestHarness::boot_sections(translated_sections().desc, translated_sections().extra);
        // The record starts as 0x5A bytes, so a field that the reset failed to set would show up.
        portrt::fill_guest(h.rdram(), set_addr, 0x5A, ButtonRepeatSet::record_size);
        h.call(button_repeat_reset_all, set_addr);
    }
    void configure(uint32_t mask, uint32_t delay, uint32_t rate) {
        h.call(button_repeat_configure, set_addr, mask, delay, rate);
    }
    uint32_t update(uint32_t held, uint32_t elapsed = 1) {
        h.call(button_repeat_update, set_addr, held, elapsed);
        return ButtonRepeatSet{h.rdram(), set_addr}.fired();
    }
    // The updates (1-based) of an uninterrupted hold of `button` that fire it.
    std::vector<int> fires(uint32_t button, int updates, uint32_t elapsed) {
        std::vector<int> out;
        for (int u = 1; u <= updates; ++u) {
            // Update numbers are collected, not times: with elapsed 2, a delay of 32 ends 16
            // updates after the first.
            if (update(button, elapsed) & button) out.push_back(u);
        }
        return out;
    }
    test_support::GuestHarness h;
};

TEST_F(KeyRepeat, FiresOnTheFirstFrameAfterTheDelayAndThenAtTheRate) {
    struct Case {
        uint32_t delay, rate, elapsed;
        std::vector<int> fired;
    };
    // In the last case the gaps after the delay go 6, 5, 5: 16 updates of 3 units make 48, exactly
    // three periods of 16. A delay of 0 still fires once at the press and then waits a full rate
    // period.
    const Case cases[] = {
        {32, 10, 1, {1, 33, 43, 53}},
        {8, 4, 1, {1, 9, 13, 17, 21, 25, 29, 33, 37, 41, 45, 49, 53}},
        {16, 16, 1, {1, 17, 33, 49}},
        {0, 4, 1, {1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 45, 49, 53}},
        {32, 10, 2, {1, 17, 22, 27, 32, 37, 42, 47, 52}},
        {16, 16, 3, {1, 6, 12, 17, 22, 28, 33, 38, 44, 49, 54}},  // the accumulator's remainder carries over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delay " << c.delay << " rate " << c.rate << " x" << c.elapsed);
        h.call(button_repeat_reset_all, set_addr);
        configure(dpad, c.delay, c.rate);
        EXPECT_EQ(fires(0x0100, 55, c.elapsed), c.fired);
    }
}

TEST_F(KeyRepeat, ReleaseRestartsAndOnlyEnabledButtonsFire) {
    configure(dpad, 8, 4);
    // A second configure adds its buttons to the enabled ones and leaves the D-pad's timing alone.
    configure(ab, 16, 16);
    EXPECT_EQ(update(0x0800 | 0x8000 | 0x0010), (0x0800u | 0x8000u));  // R (0x0010) is not enabled
    for (int i = 0; i < 4; ++i) EXPECT_EQ(update(0x0800 | 0x8000), 0u);
    EXPECT_EQ(update(0), 0u);  // released for one update: both counters start afresh
    EXPECT_EQ(read_u8(h.rdram(), set_addr + 4 * 11), 0u);
    EXPECT_EQ(update(0x0800), 0x0800u);
    // 0x0800 is in its second update and stays silent while 0x8000 is new and fires, since each
    // button keeps its own time.
    EXPECT_EQ(update(0x0800 | 0x8000), 0x8000u);

    // Rate 0 disables the masked buttons; their counters are cleared at every update.
    configure(ab, 5, 0);
    EXPECT_EQ(ButtonRepeatSet(h.rdram(), set_addr).enabled(), dpad);
    EXPECT_EQ(update(0x8000), 0u);
    EXPECT_EQ(read_u8(h.rdram(), set_addr + 4 * 15), 0u);
    EXPECT_EQ(read_u8(h.rdram(), set_addr + 4 * 15 + 2), 5u);  // the delay is kept
}

TEST_F(KeyRepeat, ConfigureAndClearTouchOnlyTheirFields) {
    // Only the low bytes survive: 0x132 becomes 0x32 and 0x10A becomes 0x0A, which gives the
    // counter word 0x0000320A with the running bytes at zero.
    configure(dpad, 0x132, 0x10A);  // delay and rate are bytes
    const ButtonRepeatSet set{h.rdram(), set_addr};
    for (uint32_t bit = 8; bit < 12; ++bit) {
        EXPECT_EQ(read_u32(h.rdram(), set.counter(bit)), 0x0000320Au) << bit;
    }
    EXPECT_EQ(read_u32(h.rdram(), set.counter(12)), 0u);
    update(0x0100);
    update(0x0100);
    // Gives both words a nonzero value, so that the zeros after the clear prove something.
    set.set_held_word(0x1234);
    set.set_pad_word(0x5678);
    h.call(button_repeat_clear, set_addr);
    EXPECT_EQ(read_u32(h.rdram(), set.counter(8)), 0x0000320Au);  // delay and rate stay
    EXPECT_EQ(set.enabled(), dpad);
    EXPECT_EQ(set.fired(), 0u);
    EXPECT_EQ(set.held_word(), 0u);
    EXPECT_EQ(set.pad_word(), 0u);
    // The button was never released, but the clear erased its running time, so it counts as a new
    // press.
    EXPECT_EQ(update(0x0100), 0x0100u);  // a clear set fires at once again
}

}  // namespace
