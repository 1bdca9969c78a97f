// When a periodic timer fires late (its Timer Thread stalled), its next expiry
// counts from the moment it fired, not from the expiry it missed.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "hostos/messages.hpp"
#include "hostos/timers.hpp"
#include "os_scenario.hpp"
#include "portrt/memory.hpp"
#include "support/guest_layout.hpp"
#include "support/isolated.hpp"

using test_support::peek_host64;
using test_support::poke_be;
using test_support::poke_host64;

namespace {

constexpr uint32_t timer = 0x80370000;

std::vector<uint32_t> receive_all(uint8_t* rdram, uint32_t queue) {
    std::vector<uint32_t> got;
    while (hostos::receive_message(rdram, queue, os_test::scratch(0), 0) == 0)
        got.push_back(portrt::read_u32(rdram, os_test::scratch(0)));
    return got;
}

template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST(TimerRearm, ALateTimerIsReArmedFromWhenItFired) {
    test_support::run_isolated([] {
        os_test::Scenario s;
        uint8_t* rdram = s.rdram();
        s.make_queue(0, 50);
        const uint32_t queue = os_test::queue_record(0);
        const uint64_t interval = hostos::ns_to_ticks(2'000'000'000);  // 2 s

        // The record as the game's timer: interval and expiry as host-order
        // 64-bit values at +0x08 and +0x10, queue at +0x18, message at +0x1C.
        // Its expiry is tick 1, long past, as if the Timer Thread had been
        // stalled since then.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const uint64_t armed_at = hostos::get_count();
        const uint64_t missed_expiry = 1;
        poke_host64(rdram, timer + 0x08, interval);
        poke_host64(rdram, timer + 0x10, missed_expiry);
        poke_be(rdram, timer + 0x18, 4, queue);
        poke_be(rdram, timer + 0x1C, 4, 0x66);
        hostos::start_timer_thread(rdram);
        hostos::post_timer_action(hostos::AddTimerAction{timer});

        // It fires at once, and the Timer Thread writes the new expiry after
        // posting the message.
        ASSERT_TRUE(wait_until([&] { return peek_host64(rdram, timer + 0x10) != missed_expiry; },
                               std::chrono::seconds(10)));
        const uint64_t seen_at = hostos::get_count();
        const uint64_t next = peek_host64(rdram, timer + 0x10);
        EXPECT_GE(next, armed_at + interval) << "re-armed from the missed expiry";
        EXPECT_LE(next, seen_at + interval);

        // Counted from the firing, nothing more comes for a whole interval.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        hostos::dequeue_external_messages(rdram);
        EXPECT_EQ(receive_all(rdram, queue), std::vector<uint32_t>{0x66});
    });
}
