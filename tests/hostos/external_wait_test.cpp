// The idle loop's wait for one external message: a message whose queue is
// full is pushed back for later when its source is kept, else dropped.

#include <gtest/gtest.h>

#include "hostos/messages.hpp"
#include "os_scenario.hpp"
#include "portrt/memory.hpp"
#include "support/guest_layout.hpp"
#include "support/isolated.hpp"

using hostos::MessageSource;
using test_support::peek_be;
using test_support::poke_be;

namespace {

// The valid count and the message in slot `i` of a queue made by the
// scenario (slots right behind the record at +0x20).
uint32_t valid(uint8_t* rdram, uint32_t queue) { return static_cast<uint32_t>(peek_be(rdram, queue + 0x08, 4)); }
uint32_t slot(uint8_t* rdram, uint32_t queue, uint32_t i) {
    return static_cast<uint32_t>(peek_be(rdram, queue + 0x20 + 4 * i, 4));
}

}  // namespace

TEST(ExternalWait, AMessageToAFullQueueIsKeptOnlyWhenItsSourceIsKept) {
    test_support::run_isolated([] {
        os_test::Scenario s;
        uint8_t* rdram = s.rdram();
        // The port's choice: timer, SP, SI and DP kept (mask 0x47).
        hostos::set_message_requeue_flags({true, true, true, false, false, false, true});
        s.make_queue(0, 1);
        s.make_queue(1, 8);
        const uint32_t full = os_test::queue_record(0), other = os_test::queue_record(1);

        const struct {
            MessageSource source;
            bool kept;
        } cases[] = {
            {MessageSource::timer, true},     {MessageSource::sp_task, true}, {MessageSource::si, true},
            {MessageSource::retrace, false},  {MessageSource::vi_event, false}, {MessageSource::pi_dma, false},
            {MessageSource::dp, true},
        };
        uint32_t marker = 0x1000;
        for (const auto& c : cases) {
            SCOPED_TRACE("source " + std::to_string(static_cast<uint32_t>(c.source)));
            poke_be(rdram, full + 0x08, 4, 1);  // full: one message of one slot
            poke_be(rdram, full + 0x0C, 4, 0);
            poke_be(rdram, full + 0x20, 4, 0xAAAA);
            const uint32_t message = 0x500 + static_cast<uint32_t>(c.source);
            hostos::enqueue_external_message(full, message, false, c.source);
            hostos::wait_for_external_message(rdram);
            EXPECT_EQ(valid(rdram, full), 1u);
            EXPECT_EQ(slot(rdram, full, 0), 0xAAAAu);

            // Room again. A marker to another queue follows; a kept message
            // is ahead of it and arrives first, a dropped one is gone and
            // the marker comes.
            poke_be(rdram, full + 0x08, 4, 0);
            hostos::enqueue_external_message(other, ++marker, false, MessageSource::vi_event);
            hostos::wait_for_external_message(rdram);
            if (c.kept) {
                EXPECT_EQ(valid(rdram, full), 1u) << "the kept message was lost";
                EXPECT_EQ(slot(rdram, full, 0), message);
                if (valid(rdram, full) == 1) hostos::wait_for_external_message(rdram);  // the marker
            } else {
                EXPECT_EQ(valid(rdram, full), 0u) << "the message should have been dropped";
            }
            // The marker has arrived either way, and nothing else is waiting.
            ASSERT_GE(valid(rdram, other), 1u);
            EXPECT_EQ(slot(rdram, other, (peek_be(rdram, other + 0x0C, 4) + valid(rdram, other) - 1) % 8), marker);
            poke_be(rdram, other + 0x08, 4, 0);
        }
    });
}
