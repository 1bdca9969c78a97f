// The task scheduler: a frame's task through both processors and its swap,
// audio precedence and yields, the task types, and the thread's handling of
// its messages.

#include <gtest/gtest.h>

#include <atomic>
#include <variant>
#include <vector>

#include "boot_fixture.hpp"
#include "game/play_clock.hpp"
#include "game/scheduler.hpp"
#include "hostos/gfx_actions.hpp"
#include "hostos/messages.hpp"
#include "hostos/vi.hpp"
#include "support/isolated.hpp"

namespace {

using namespace game;
using portrt::read_u32;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

constexpr uint32_t sc_addr = GameScheduler::address;
constexpr uint32_t reply_queue = 0x80500000;    // 8 slots behind it
constexpr uint32_t client_queues[2] = {0x80500100, 0x80500200};
constexpr uint32_t client_records[2] = {0x80500300, 0x80500308};
constexpr uint32_t tasks = 0x80510000;          // task k at tasks + 0x80 * k
constexpr uint32_t framebuffers[2] = {0x8038AD00, 0x803C5680};

uint32_t task_at(uint32_t k) { return tasks + 0x80 * k; }

// A task record: a graphics task with `flags` and framebuffer `fb`, or an
// audio task (type word 2) needing the signal processor.
SchedulerTask make_task(uint8_t* rdram, uint32_t k, uint32_t type_word, uint32_t flags, uint32_t fb = 0) {
    SchedulerTask t{rdram, task_at(k)};
    portrt::fill_guest(rdram, t.addr(), 0, SchedulerTask::record_size);
    t.set_flags(flags);
    t.set_framebuffer(fb);
    t.set_task_type(type_word);
    t.set_data(0x80600000 + k);
    t.set_reply_queue(reply_queue);
    t.set_reply_message(0x1000 + k);
    return t;
}

// The scheduler record with its queues and two clients, without its thread:
// the test's own thread calls the steps as the thread would.
class Scheduler : public ::testing::Test {
protected:
    void set_up() {
        boot_test::boot_game_sections();
        hostos::set_is_game_thread();
        hostos::clear_gfx_actions();
        hostos::reset_vi_state();
        uint8_t* r = rdram();
        portrt::fill_guest(r, sc_addr, 0, GameScheduler::record_size);
        auto queue = [&](uint32_t q, uint32_t capacity) {
            h.call(hostos::create_message_queue_portrt, q, q + 0x20, capacity);
        };
        queue(sc.interrupt_queue(), 8);
        queue(sc.command_queue(), 8);
        queue(reply_queue, 8);
        queue(client_queues[0], 8);
        queue(client_queues[1], 1);
        h.call(sched_add_client, sc_addr, client_records[0], client_queues[0]);
        h.call(sched_add_client, sc_addr, client_records[1], client_queues[1]);
        write_u8(r, scheduler_active_address, 1);
    }
    uint8_t* rdram() { return h.rdram(); }
    void send(uint32_t task) { h.call(hostos::send_message_portrt, sc.command_queue(), task, 0); }
    void retrace() { h.call(func_8005EFC0, sc_addr); }
    void sp_done() { h.call(func_8005F118, sc_addr); }
    void dp_done() { h.call(func_8005F2D0, sc_addr); }
    std::vector<uint32_t> replies() {
        hostos::MessageQueueRecord q{rdram(), reply_queue};
        std::vector<uint32_t> v;
        for (int32_t i = 0; i < q.valid(); ++i) v.push_back(q.slot((q.first() + i) % q.capacity()));
        return v;
    }
    // The graphics tasks the runtime was handed, by display list.
    std::vector<uint32_t> started_graphics() {
        std::vector<uint32_t> v;
        hostos::GfxAction a;
        while (hostos::wait_gfx_action(a, std::chrono::microseconds(0))) {
            if (auto* t = std::get_if<hostos::SpTaskAction>(&a)) v.push_back(t->task.data);
        }
        return v;
    }

    test_support::GuestHarness h;
    GameScheduler sc{h.rdram(), sc_addr};
};

TEST_F(Scheduler, AFrameHoldsBothProcessorsAndTheNextWaitsForItsSwap) {
    test_support::run_isolated([this] {
        set_up();
        SchedulerTask g1 = make_task(rdram(), 1, 1, 0x63, framebuffers[0]);
        SchedulerTask g2 = make_task(rdram(), 2, 1, 0x63, framebuffers[1]);
        send(g1.addr());
        send(g2.addr());
        retrace();
        EXPECT_EQ(sc.retrace_count(), 1u);
        EXPECT_EQ(sc.sp_task(), g1.addr());
        EXPECT_EQ(sc.dp_task(), g1.addr());
        EXPECT_EQ(g1.state(), 3u);
        EXPECT_EQ(sc.graphics_head(), g2.addr());
        EXPECT_EQ(started_graphics(), std::vector<uint32_t>{g1.data()});
        // Every client got the retrace message; a full client queue lost the second.
        retrace();
        EXPECT_EQ(hostos::MessageQueueRecord(rdram(), client_queues[0]).valid(), 2);
        EXPECT_EQ(hostos::MessageQueueRecord(rdram(), client_queues[1]).valid(), 1);
        EXPECT_EQ(hostos::MessageQueueRecord(rdram(), client_queues[0]).slot(0), sc_addr);

        // The runtime reports the signal processor first: nothing is complete yet.
        sp_done();
        EXPECT_EQ(g1.state(), processor::dp);
        EXPECT_EQ(sc.sp_task(), 0u);
        EXPECT_EQ(sc.dp_task(), g1.addr());
        EXPECT_TRUE(replies().empty());
        EXPECT_TRUE(started_graphics().empty());

        // Then the display processor: the reply goes out and the display swaps.
        dp_done();
        EXPECT_EQ(g1.state(), 0u);
        EXPECT_EQ(replies(), std::vector<uint32_t>{g1.reply_message()});
        EXPECT_EQ(hostos::vi_pending_state().framebuffer, framebuffers[0]);
        EXPECT_LT(g1.total_time(), 46875000ull);  // under a second of OS time
        // The swap has not taken effect: the second frame waits, at retraces too.
        retrace();
        EXPECT_EQ(sc.sp_task(), 0u);
        EXPECT_EQ(sc.graphics_head(), g2.addr());
        EXPECT_TRUE(started_graphics().empty());

        // Once the display shows the new framebuffer, it starts.
        hostos::reset_vi_state();
        retrace();
        EXPECT_EQ(sc.sp_task(), g2.addr());
        EXPECT_EQ(sc.dp_task(), g2.addr());
        EXPECT_EQ(sc.graphics_head(), 0u);
        EXPECT_EQ(sc.graphics_tail(), 0u);
        EXPECT_EQ(started_graphics(), std::vector<uint32_t>{g2.data()});
    });
}

TEST_F(Scheduler, AudioGoesFirstAndAYieldRequestLetsTheFrameFinish) {
    test_support::run_isolated([this] {
        set_up();
        // Both arrive together: the audio task takes the signal processor and
        // the frame waits for both processors.
        SchedulerTask a1 = make_task(rdram(), 1, 2, 0x02);
        SchedulerTask g = make_task(rdram(), 2, 1, 0x63, framebuffers[0]);
        send(g.addr());
        send(a1.addr());
        retrace();
        EXPECT_EQ(sc.sp_task(), a1.addr());
        EXPECT_EQ(sc.dp_task(), 0u);
        EXPECT_EQ(sc.audio_pending(), 0);
        EXPECT_EQ(sc.audio_head(), 0u);
        EXPECT_TRUE(started_graphics().empty());
        sp_done();
        EXPECT_EQ(replies(), std::vector<uint32_t>{a1.reply_message()});
        EXPECT_EQ(sc.sp_task(), g.addr());
        EXPECT_EQ(sc.dp_task(), g.addr());
        EXPECT_EQ(started_graphics(), std::vector<uint32_t>{g.data()});

        // Audio arriving while the frame holds the signal processor: only a
        // yield request; the frame completes as usual, then the audio runs.
        SchedulerTask a2 = make_task(rdram(), 3, 2, 0x02);
        send(a2.addr());
        retrace();
        EXPECT_EQ(g.state(), 3u | SchedulerTask::state_yield_requested);
        EXPECT_EQ(sc.sp_task(), g.addr());
        EXPECT_EQ(sc.audio_pending(), 1);
        sp_done();
        EXPECT_EQ(sc.sp_task(), a2.addr());
        EXPECT_EQ(sc.dp_task(), g.addr());
        dp_done();
        EXPECT_EQ(replies(), (std::vector<uint32_t>{a1.reply_message(), g.reply_message()}));
        sp_done();
        EXPECT_EQ(replies(), (std::vector<uint32_t>{a1.reply_message(), g.reply_message(), a2.reply_message()}));
        EXPECT_EQ(sc.free_set(), processor::sp | processor::dp);
    });
}

TEST_F(Scheduler, TaskTypesDecideWhichProcessorsATaskTakes) {
    test_support::run_isolated([this] {
        set_up();
        const struct {
            uint32_t type;
            uint32_t first_sp, first_dp;  // 1: the task holds it after the first dispatch
            bool head_stays;
        } cases[] = {
            {3, 1, 1, false}, {7, 1, 0, true}, {6, 1, 0, true}, {2, 1, 0, true},
            {0, 0, 0, true},  {1, 0, 0, true}, {4, 0, 0, true}, {5, 0, 0, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.type);
            set_up();
            SchedulerTask t = make_task(rdram(), 1, 1, c.type);
            SchedulerTask behind = make_task(rdram(), 2, 1, 3);
            send(t.addr());
            send(behind.addr());
            retrace();
            EXPECT_EQ(sc.sp_task(), c.first_sp ? t.addr() : 0u);
            EXPECT_EQ(sc.dp_task(), c.first_dp ? t.addr() : 0u);
            EXPECT_EQ(sc.graphics_head(), c.head_stays ? t.addr() : behind.addr());
        }

        // Type 7: the signal processor, then the display processor as a second step.
        set_up();
        SchedulerTask t = make_task(rdram(), 1, 1, 7);
        send(t.addr());
        retrace();
        sp_done();
        EXPECT_EQ(sc.sp_task(), 0u);
        EXPECT_EQ(sc.dp_task(), t.addr());
        EXPECT_EQ(sc.graphics_head(), 0u);
        EXPECT_TRUE(replies().empty());
        dp_done();
        EXPECT_EQ(replies(), std::vector<uint32_t>{t.reply_message()});
    });
}

TEST_F(Scheduler, ClientsAreUnlinkedFromAnywhereInTheList) {
    uint8_t* r = rdram();
    const uint32_t c[3] = {0x80500400, 0x80500408, 0x80500410};
    auto order = [&] {
        std::vector<uint32_t> v;
        for (uint32_t p = sc.clients(); p != 0; p = SchedulerClient{r, p}.next()) v.push_back(p);
        return v;
    };
    for (uint32_t k : c) h.call(sched_add_client, sc_addr, k, 0x80500500u + k % 0x100);
    EXPECT_EQ(order(), (std::vector<uint32_t>{c[2], c[1], c[0]}));  // most recent first
    EXPECT_EQ(SchedulerClient(r, c[1]).queue(), 0x80500508u);
    h.call(func_8005EDC4, sc_addr, c[1]);
    EXPECT_EQ(order(), (std::vector<uint32_t>{c[2], c[0]}));
    h.call(func_8005EDC4, sc_addr, 0x80500418u);  // not in the list
    EXPECT_EQ(order(), (std::vector<uint32_t>{c[2], c[0]}));
    h.call(func_8005EDC4, sc_addr, c[2]);
    EXPECT_EQ(order(), std::vector<uint32_t>{c[0]});
    EXPECT_EQ(h.call(sched_command_queue, sc_addr).v0, sc_addr + 0x78);
}

TEST(SchedulerThread, IgnoresMessagesWhileInactiveAndStopsAfterAReset) {
    test_support::run_isolated([] {
        test_support::GuestHarness h;
        boot_test::boot_game_sections();
        uint8_t* rdram = h.rdram();
        boot_test::boot_rom().load_boot_copy(rdram);
        hostos::reset_vi_state();
        std::atomic<bool> done{false};
        boot_test::start_world(rdram, [&](uint8_t* r, portrt::RegisterContext* ctx) {
            GameScheduler sc{r, sc_addr};
            write_u32(r, tv_type::address, tv_type::ntsc);
            PlayClock{r}.set_total_frames(77);
            sc.set_audio_pending(1);  // kept by the creation
            portrt::call(r, ctx, hostos::create_message_queue_portrt, client_queues[0], client_queues[0] + 0x20, 8u);
            portrt::call(r, ctx, sched_create, sc_addr, boot_memory::scheduler_stack_top, 13u, 0u, 0x301u);
            // The scheduler outranks this thread: it ran up to its first wait.
            EXPECT_EQ(hostos::ThreadRecord(r, sc.at(GameScheduler::thread_offset)).id(), 4);
            EXPECT_EQ(hostos::ThreadRecord(r, sc.at(GameScheduler::thread_offset)).priority(), 13);
            EXPECT_EQ(hostos::MessageQueueRecord(r, sc.interrupt_queue()).valid(), 0);
            EXPECT_EQ(portrt::read_s16(r, sc_addr), 1);
            EXPECT_EQ(portrt::read_s16(r, sc.at(GameScheduler::reset_message_offset)), 4);
            EXPECT_EQ(PlayClock{r}.total_frames(), 0u);
            EXPECT_EQ(sc.audio_pending(), 1);
            EXPECT_EQ(portrt::read_u8(r, scheduler_active_address), 1);
            const hostos::ViState vi = hostos::vi_pending_state();
            EXPECT_EQ(vi.event_queue, sc.interrupt_queue());
            EXPECT_EQ(vi.event_message, scheduler_event::retrace);
            EXPECT_EQ(vi.retrace_count, 1u);  // the low byte of the stack word
            sc.set_audio_pending(0);
            portrt::call(r, ctx, sched_add_client, sc_addr, client_records[0], client_queues[0]);

            auto event = [&](uint32_t message) {
                portrt::call(r, ctx, hostos::send_message_portrt, sc.interrupt_queue(), message, 0);
            };
            const hostos::MessageQueueRecord client{r, client_queues[0]};
            write_u8(r, scheduler_active_address, 0);
            event(scheduler_event::retrace);
            EXPECT_EQ(sc.retrace_count(), 0u);
            write_u8(r, scheduler_active_address, 1);
            event(scheduler_event::retrace);
            event(12345);
            EXPECT_EQ(sc.retrace_count(), 1u);
            EXPECT_EQ(client.valid(), 1);

            write_u32(r, reset_type_address, 1);
            event(scheduler_event::reset);
            EXPECT_EQ(portrt::read_u32(r, reset_type_address), 0u);  // the reset handler ran
            EXPECT_EQ(client.valid(), 2);
            EXPECT_EQ(client.slot(1), sc.at(GameScheduler::reset_message_offset));
            EXPECT_EQ(portrt::read_u8(r, scheduler_active_address), 0);
            event(scheduler_event::retrace);
            EXPECT_EQ(sc.retrace_count(), 1u);
            EXPECT_EQ(client.valid(), 2);
            done.store(true);
        });
        ASSERT_TRUE(boot_test::wait_for([&] { return done.load(); }));
    });
}

}  // namespace
