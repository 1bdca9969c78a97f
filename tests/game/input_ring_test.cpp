/*
 * Sends controller records through the input ring and checks the pad state that comes out. A push
 * copies the raw record into the next slot; a pop takes the oldest sample and works out held and
 * newly pressed buttons, hold counters and the cleaned stick. Stick and button results therefore
 * change at the pop, and the tests drain the ring before reading them. Every test starts with a
 * booted guest, a fresh heap and a new ring, created in that order.
 */
#include <gtest/gtest.h>

#include "game/heap.hpp"
#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"

using namespace game;
using portrt::read_s16;
using portrt::read_u32;

namespace {

constexpr uint32_t ring_addr = 0x80500000;
constexpr uint32_t read_record = 0x80500100;

class InputRings : public ::testing::Test {
protected:
    // The threshold must be set before the heap is initialised, because its boot copy overwrites
    // part of the heap.
    void SetUp() override {
        test_support::GuestHarness::boot_sections(translated_sections().desc, translated_sections().extra);
        set_threshold(298.5);
        h.call(heap_init, game_heap_start, game_heap_size);
        h.call(input_ring_create, ring_addr);
    }
    // Changing the ROM alone has no effect on the guest, which sees the value only after the boot
    // copy is loaded again.
    void set_threshold(double t) {
        rom.f64(ring_drop_threshold, t);
        rom.load_boot_copy(h.rdram());
    }
    InputRing ring() { return InputRing{h.rdram(), ring_addr}; }
    PadState pad() { return PadState{h.rdram(), ring().pad_state()}; }
    // One record is reused for every push, so the ring has to keep its own copy of each sample.
    void push(uint16_t buttons, int8_t x = 0, int8_t y = 0) {
        const ControllerSample rec{h.rdram(), read_record};
        rec.set_buttons(buttons);
        rec.set_stick_x(x);
        rec.set_stick_y(y);
        rec.set_error(0x77);
        h.call(input_ring_push, ring_addr, read_record);
    }
    int32_t count() { return static_cast<int32_t>(h.call(input_ring_count, ring_addr).v0); }
    // The pad state afterwards reflects the last sample, with the one before it as the previous.
    void drain() {
        while (count() != 0) h.call(input_ring_pop, ring_addr);
    }
    test_support::GuestHarness h;
    test_support::RomFixture rom;
};

TEST_F(InputRings, NewRingAndOnePushPop) {
    EXPECT_EQ(ring().sample_size(), 8);
    EXPECT_EQ(pad().dead_zone_x(), 8);
    EXPECT_EQ(pad().dead_zone_y(), 8);
    EXPECT_EQ(h.call(input_ring_pad_state, ring_addr).v0, ring().pad_state());
    EXPECT_EQ(count(), 0);
    h.call(input_ring_pop, ring_addr);  // nothing to take
    EXPECT_EQ(ring().read(), 0u);
    EXPECT_EQ(pad().buttons(), 0u);

    push(0x9001, -3, 100);
    EXPECT_EQ(count(), 1);
    // The slot still holds -3, inside the dead zone of 8: stick cleaning is left to the pop.
    const InputSample slot{h.rdram(), ring().buffer()};
    EXPECT_EQ(slot.buttons(), 0x9001u);
    EXPECT_EQ(slot.stick_x(), -3);
    EXPECT_EQ(slot.stick_y(), 100);
    h.call(input_ring_pop, ring_addr);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(pad().buttons(), 0x9001u);
    EXPECT_EQ(pad().pressed(), 0x9001u);
    EXPECT_EQ(pad().previous(), 0u);

    // 0x8000 was already down in 0x9001, so nothing counts as newly pressed.
    push(0x8000);
    drain();
    EXPECT_EQ(pad().pressed(), 0u);
    EXPECT_EQ(pad().previous(), 0x9001u);
}

// A counter grows by one for each popped sample that has its button down and falls to zero at the
// first without it.
TEST_F(InputRings, HoldCountersFollowTheirButtons) {
    for (int i = 0; i < 3; ++i) push(button::a | button::start);
    drain();
    EXPECT_EQ(pad().hold(13), 3u);  // A
    EXPECT_EQ(pad().hold(11), 3u);  // both START counters
    EXPECT_EQ(pad().hold(12), 3u);
    EXPECT_EQ(pad().hold(14), 0u);  // B
    push(button::b);
    drain();
    EXPECT_EQ(pad().hold(13), 0u);
    EXPECT_EQ(pad().hold(11), 0u);
    EXPECT_EQ(pad().hold(14), 1u);
    // Every counter and its button, in the record's order.
    for (uint32_t i = 0; i < PadState::hold_counters; ++i) {
        // Without the reset, a button held in the previous round would carry its count over.
        h.call(input_ring_reset, ring_addr);
        push(static_cast<uint16_t>(hold_buttons[i]));
        drain();
        for (uint32_t k = 0; k < PadState::hold_counters; ++k) {
            // Compares the buttons and not the indices, because START has two counters that must
            // rise together.
            EXPECT_EQ(pad().hold(k), hold_buttons[k] == hold_buttons[i] ? 1u : 0u) << i << " " << k;
        }
    }
}

TEST_F(InputRings, StickDeadZoneClampAndScale) {
    struct Case {
        int8_t in;
        int16_t clean, scaled;
    };
    // Below 8 the stick reads 0, and beyond 80 it is clamped. Scaling is value * 255 / 80 cut
    // towards zero: 8 gives 25.5, so 25, and -40 gives -127.
    const Case cases[] = {{5, 0, 0},      {-7, 0, 0},   {8, 8, 25},     {100, 80, 255}, {81, 80, 255},
                          {80, 80, 255},  {-128, -80, -255}, {-81, -80, -255}, {40, 40, 127}, {-40, -40, -127}};
    for (const Case& c : cases) {
        push(0, c.in, static_cast<int8_t>(-c.in));
        drain();
        EXPECT_EQ(pad().stick_x(), c.clean) << int{c.in};
        EXPECT_EQ(pad().scaled_x(), c.scaled) << int{c.in};
        // -128 has no positive counterpart in int8_t, so y is pushed as -128 too and the mirrored
        // expectation does not hold.
        if (c.in != -128) {
            EXPECT_EQ(pad().stick_y(), -c.clean) << int{c.in};
            EXPECT_EQ(pad().scaled_y(), -c.scaled) << int{c.in};
        }
    }
}

TEST_F(InputRings, FullRingDropsBelowTheThreshold) {
    // With the threshold at 298.5, the sample that would bring the count to 300 is refused,
    // leaving one of the 300 slots unused.
    for (int i = 0; i < 299; ++i) push(static_cast<uint16_t>(i));
    EXPECT_EQ(count(), 299);
    push(0xFFFF);  // the 300th: dropped
    EXPECT_EQ(ring().write_index(), 299);
    EXPECT_EQ(count(), 299);
    h.call(input_ring_pop, ring_addr);
    push(0xEEEE);  // room again: goes to slot 299 and wraps the write index
    EXPECT_EQ(ring().write_index(), 0);
    EXPECT_EQ(InputSample(h.rdram(), ring().buffer() + 8 * 299).buttons(), 0xEEEEu);

    // With the threshold at 299 or above nothing is dropped: the writer laps the reader.
    set_threshold(299.0);  // the boot copy reaches into the heap: start again
    h.call(heap_init, game_heap_start, game_heap_size);
    h.call(input_ring_create, ring_addr);
    for (int i = 0; i < 301; ++i) push(static_cast<uint16_t>(i));
    // The count runs on past the 300 slots, while the write index wraps: the last push landed in
    // slot 0.
    EXPECT_EQ(count(), 301);
    EXPECT_EQ(ring().write_index(), 1);
}

TEST_F(InputRings, ResetEmptiesTheRingAndItsState) {
    push(0x1234, 50, 50);
    push(0x0001);
    // Leaves one sample waiting and START (0x1000 in 0x1234) counted in the pad state, so the
    // reset has both to clear.
    h.call(input_ring_pop, ring_addr);
    pad().set_dead_zone_x(30);
    h.call(input_ring_reset, ring_addr);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(ring().write_index(), 0);
    EXPECT_EQ(ring().read_index(), 0);
    EXPECT_EQ(InputSample(h.rdram(), ring().buffer()).buttons(), 0u);      // the first slot is cleared
    EXPECT_EQ(InputSample(h.rdram(), ring().buffer() + 8).buttons(), 1u);  // the others stay
    EXPECT_EQ(pad().buttons(), 0u);
    EXPECT_EQ(pad().hold(11), 0u);
    EXPECT_EQ(pad().dead_zone_x(), 8);
}

}  // namespace
