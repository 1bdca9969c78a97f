#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <variant>
#include <vector>

#include "hostos/callbacks.hpp"
#include "hostos/gfx_actions.hpp"
#include "hostos/messages.hpp"
#include "hostos/sp_task.hpp"
#include "hostos/vi.hpp"
#include "os_scenario.hpp"
#include "portrt/functions.hpp"
#include "portrt/game_status.hpp"
#include "portrt/memory.hpp"
#include "portrt/start.hpp"
#include "support/isolated.hpp"

using namespace hostos;
using os_test::queue_record;
using os_test::scratch;
using test_support::run_isolated;

namespace {

constexpr uint32_t mode_address = 0x80120000;

// A mode record whose every word differs, so a field read from the wrong
// place shows.
void write_mode(uint8_t* rdram, uint32_t at) {
    for (uint32_t k = 0; k < ViModeRecord::size; k += 4) portrt::write_u32(rdram, at + k, 0x1000u * (k / 4 + 1) + k);
    portrt::write_u8(rdram, at + ViModeRecord::type_offset, 7);
}
uint32_t mode_word(uint32_t offset) { return 0x1000u * (offset / 4 + 1) + offset; }

std::vector<GfxAction> take_actions() {
    std::vector<GfxAction> out;
    GfxAction a;
    while (wait_gfx_action(a, std::chrono::microseconds(0))) out.push_back(a);
    return out;
}

std::vector<uint32_t> drain(uint8_t* rdram, uint32_t queue) {
    std::vector<uint32_t> got;
    while (receive_message(rdram, queue, scratch(1), 0) == 0) got.push_back(portrt::read_u32(rdram, scratch(1)));
    return got;
}

int64_t call(portrt::GuestFunction* fn, uint8_t* rdram, std::initializer_list<uint32_t> args) {
    portrt::RegisterContext ctx;
    portrt::reset_context(&ctx);
    int r = portrt::reg::a0;
    for (uint32_t v : args) ctx.gpr[r++] = portrt::sign_extend32(v);
    fn(rdram, &ctx);
    return static_cast<int64_t>(ctx.gpr[portrt::reg::v0]);
}

TEST(ViRegisters, ComeFromTheModeItsFirstFieldAndThePhysicalFramebuffer) {
    // The waiting mode, as the renderer sees it before any game runs.
    const ViRegisterBlock waiting = compute_vi_registers(waiting_vi_mode(), waiting_vi_control, 0x80700000);
    const ViRegisterBlock expected = {0x0000311E, 0x00700280, 0x00000140, 0x00000002, 0,          0x03E52239,
                                      0x0000020D, 0x00000C15, 0x0C150C15, 0x006C02EC, 0x002501FF, 0x000E0204,
                                      0x00000200, 0x00000400};
    EXPECT_EQ(waiting, expected);
    const ViModeRecord wm(waiting_vi_mode());
    EXPECT_EQ(wm.type(), 2);
    for (uint32_t f = 0; f < 0x14; f += 4) {
        EXPECT_EQ(wm.word(ViModeRecord::second_field_offset + f), wm.word(ViModeRecord::first_field_offset + f)) << f;
    }

    // A game's mode in guest memory; the second field is never used.
    test_support::GuestSpace space;
    write_mode(space.rdram(), mode_address);
    const uint8_t* mode = portrt::guest_ptr(space.rdram(), mode_address);
    const uint32_t origin = mode_word(ViModeRecord::first_field_offset + ViModeRecord::field_origin_offset);
    const ViRegisterBlock r = compute_vi_registers(mode, 0xABCD, 0x80200000);
    const ViRegisterBlock game = {0xABCD,
                                  0x00200000 + origin,
                                  mode_word(ViModeRecord::width_offset),
                                  mode_word(0x28 + ViModeRecord::field_v_intr_offset),
                                  0,
                                  mode_word(ViModeRecord::burst_offset),
                                  mode_word(ViModeRecord::v_sync_offset),
                                  mode_word(ViModeRecord::h_sync_offset),
                                  mode_word(ViModeRecord::leap_offset),
                                  mode_word(ViModeRecord::h_start_offset),
                                  mode_word(0x28 + ViModeRecord::field_v_start_offset),
                                  mode_word(0x28 + ViModeRecord::field_v_burst_offset),
                                  mode_word(ViModeRecord::x_scale_offset),
                                  mode_word(0x28 + ViModeRecord::field_y_scale_offset)};
    EXPECT_EQ(r, game);

    // Only the cached and uncached segments lose their segment bits.
    const struct {
        uint32_t framebuffer, origin;
    } origins[] = {{0x80123400, 0x00123400}, {0xA0123400, 0x00123400}, {0xBFFFFFF0, 0x1FFFFFF0},
                   {0x00123400, 0x00123400}, {0xC0000000, 0xC0000000}, {0x7FFFFFF0, 0x7FFFFFF0}};
    for (const auto& o : origins) {
        EXPECT_EQ(compute_vi_registers(mode, 0, o.framebuffer)[kViOrigin], o.origin + origin) << std::hex << o.framebuffer;
    }
}

TEST(ViSpecialFeatures, ApplyTheirBitsInOrder) {
    const struct {
        uint32_t control, mode_control, bits, result;
    } cases[] = {
        {0x0000, 0, 0x01, 0x0008},      {0x0008, 0, 0x02, 0x0000},      {0x0000, 0, 0x03, 0x0000},  // set, then clear
        {0x0000, 0, 0x04, 0x0004},      {0x0004, 0, 0x08, 0x0000},      {0x0000, 0, 0x0C, 0x0000},
        {0x0000, 0, 0x10, 0x0010},      {0x0010, 0, 0x20, 0x0000},      {0x0000, 0, 0x30, 0x0000},
        {0x0301, 0, 0x40, 0x10001},     {0x10001, 0x0200, 0x80, 0x0201},  {0x10101, 0x0000, 0x80, 0x0001},
        {0x0000, 0x0300, 0xC0, 0x0300}, {0x0000, 0, 0x15, 0x001C},      {0xFFFF, 0, 0x00, 0xFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(apply_vi_special_features(c.control, c.mode_control, c.bits), c.result)
            << std::hex << c.control << " bits " << c.bits;
    }

    // Through the replacement, on the pending state of a game's mode.
    run_isolated([] {
        test_support::GuestSpace space;
        uint8_t* rdram = space.rdram();
        write_mode(rdram, mode_address);
        portrt::write_u32(rdram, mode_address + ViModeRecord::control_offset, 0x3200);
        call(vi_set_mode_portrt, rdram, {mode_address});
        EXPECT_EQ(vi_pending_state().control, 0x3200u);
        EXPECT_EQ(vi_pending_state().mode, portrt::guest_ptr(rdram, mode_address));
        call(vi_set_special_features_portrt, rdram, {0x43});  // bits 0, 1 and 6
        EXPECT_EQ(vi_pending_state().control, 0x13000u);
        call(vi_set_special_features_portrt, rdram, {0x80});  // bits 8 and 9 back from the mode
        EXPECT_EQ(vi_pending_state().control, 0x3200u);
    });
}

TEST(ViThreadTicks, BeforeAGameTheWaitingModeAlternatesItsFramebuffers) {
    run_isolated([] {
        os_test::Scenario s;
        uint8_t* rdram = s.rdram();
        s.make_queue(0, 8);
        set_event_message(6, queue_record(0), 0x66);
        call(set_vi_event_portrt, rdram, {queue_record(0), 0x77, 1});
        int callbacks = 0;
        static int* counter = &callbacks;
        set_event_callbacks({[] { ++*counter; }, nullptr});
        clear_gfx_actions();

        ViTicker ticker;
        std::vector<uint32_t> dummies;
        std::vector<uint32_t> origins;
        std::vector<uint32_t> currents;
        for (int t = 0; t < 4; ++t) {
            vi_tick(ticker);
            const std::vector<GfxAction> actions = take_actions();
            ASSERT_EQ(actions.size(), 2u) << "tick " << t;
            ASSERT_TRUE(std::holds_alternative<DummyWorkloadAction>(actions[0]));
            ASSERT_TRUE(std::holds_alternative<ScreenUpdateAction>(actions[1]));
            dummies.push_back(std::get<DummyWorkloadAction>(actions[0]).framebuffer);
            origins.push_back(std::get<ScreenUpdateAction>(actions[1]).registers[kViOrigin]);
            currents.push_back(vi_get_current_framebuffer());
        }
        EXPECT_EQ(dummies, (std::vector<uint32_t>{0x80700000, 0x80725800, 0x80700000, 0x80725800}));
        // Each screen update carries the block of the tick before.
        EXPECT_EQ(origins, (std::vector<uint32_t>{0, 0x00700280, 0x00725A80, 0x00700280}));
        EXPECT_EQ(currents, dummies);
        EXPECT_EQ(vi_current_state().mode, waiting_vi_mode());
        EXPECT_EQ(vi_current_state().control, waiting_vi_control);
        // No retrace messages while no game runs; the port's callback every tick.
        EXPECT_TRUE(drain(rdram, queue_record(0)).empty());
        EXPECT_EQ(callbacks, 4);
        set_event_callbacks({});
    });
}

TEST(ViThreadTicks, WhileAGameRunsTheStateSwapsAndTheRetraceMessagesArrive) {
    run_isolated([] {
        os_test::Scenario s;
        uint8_t* rdram = s.rdram();
        s.make_queue(0, 16);  // VI event
        s.make_queue(1, 16);  // event 6
        portrt::set_game_status(portrt::GameStatus::Running);
        write_mode(rdram, mode_address);
        clear_gfx_actions();
        ViTicker ticker;

        // No mode yet: nothing is computed and the states do not swap.
        call(vi_swap_buffer_portrt, rdram, {0x80100000});
        vi_tick(ticker);
        EXPECT_EQ(vi_get_current_framebuffer(), 0u);

        call(vi_set_mode_portrt, rdram, {mode_address});
        call(set_vi_event_portrt, rdram, {queue_record(0), 0xE1, 2});
        set_event_message(6, queue_record(1), 0x66);
        vi_tick(ticker);
        EXPECT_EQ(vi_get_current_framebuffer(), 0x80100000u);

        // A swap shows on the next tick: until then the current framebuffer stays.
        call(vi_swap_buffer_portrt, rdram, {0x80200000});
        EXPECT_EQ(static_cast<uint32_t>(call(vi_get_current_framebuffer_portrt, rdram, {})), 0x80100000u);
        EXPECT_EQ(call(vi_get_next_framebuffer_portrt, rdram, {}), static_cast<int64_t>(int32_t(0x80200000)));
        EXPECT_EQ(call(vi_get_current_framebuffer_portrt, rdram, {}), static_cast<int64_t>(int32_t(0x80100000)));
        vi_tick(ticker);
        EXPECT_EQ(vi_get_current_framebuffer(), 0x80200000u);
        EXPECT_EQ(vi_get_next_framebuffer(), 0x80200000u);  // the new pending record copies the current one

        for (int t = 0; t < 3; ++t) vi_tick(ticker);

        // Ticks 2-6 had the event with retrace count 2: posted on ticks 2, 4 and 6
        // (the countdown starts at 1). Event 6 on every tick since it was set.
        EXPECT_EQ(drain(rdram, queue_record(0)), (std::vector<uint32_t>{0xE1, 0xE1, 0xE1}));
        EXPECT_EQ(drain(rdram, queue_record(1)).size(), 5u);

        // Screen updates only, one per tick, each a tick behind.
        const std::vector<GfxAction> actions = take_actions();
        ASSERT_EQ(actions.size(), 6u);
        for (const auto& a : actions) ASSERT_TRUE(std::holds_alternative<ScreenUpdateAction>(a));
        const uint32_t origin = mode_word(ViModeRecord::first_field_offset);
        EXPECT_EQ(std::get<ScreenUpdateAction>(actions[1]).registers[kViOrigin], 0u);
        EXPECT_EQ(std::get<ScreenUpdateAction>(actions[2]).registers[kViOrigin], 0x00100000 + origin);
        EXPECT_EQ(std::get<ScreenUpdateAction>(actions[3]).registers[kViOrigin], 0x00200000 + origin);
    });
}

// A game that asks for retraces before it has set any mode gets them at once,
// as the console's retrace interrupt runs from power-on; nothing swaps.
TEST(ViThreadTicks, AnEventSetBeforeAnyModeArrivesFromTheNextRetrace) {
    run_isolated([] {
        os_test::Scenario s;
        uint8_t* rdram = s.rdram();
        s.make_queue(0, 16);
        portrt::set_game_status(portrt::GameStatus::Running);
        clear_gfx_actions();
        ViTicker ticker;
        call(set_vi_event_portrt, rdram, {queue_record(0), 0xE2, 1});
        vi_tick(ticker);
        vi_tick(ticker);
        EXPECT_EQ(drain(rdram, queue_record(0)), (std::vector<uint32_t>{0xE2, 0xE2}));
        EXPECT_EQ(vi_current_state().mode, nullptr);
        EXPECT_EQ(vi_pending_state().event_queue, queue_record(0));
    });
}

TEST(ViThreadTicks, StayOnTheSixtyHertzGridWithoutCatchingUp) {
    const uint64_t start = 1'000'000'000'000;
    const struct {
        uint64_t n, now, deadline;
    } deadlines[] = {
        {0, start, start},
        {1, start, start + 16'666'000},
        {60, start + 500'000'000, start + 1'000'000'000},
        {2, start + 40'000'000, start + 40'000'000},            // in the past: now
        {180, start, start},                                    // 3 s ahead: now
        {120, start, start},                                    // exactly 2 s ahead: now
        {119, start, start + 1'983'333'000},                    // just under 2 s: kept
    };
    for (const auto& d : deadlines) EXPECT_EQ(vi_tick_deadline(d.n, start, d.now), d.deadline) << d.n;

    const struct {
        uint64_t elapsed, next;
    } ticks[] = {{0, 1}, {16'666'666, 1}, {16'666'667, 2}, {1'000'000'000, 61}, {5'000'000'001, 301}};
    for (const auto& t : ticks) EXPECT_EQ(vi_next_tick(t.elapsed), t.next) << t.elapsed;

    // After a stall of 5 s the next tick is the one after the current time:
    // it lies a fraction of a tick ahead, so it is slept for, not made up.
    const uint64_t now = start + 5'000'000'001;
    const uint64_t next = vi_tick_deadline(vi_next_tick(now - start), start, now);
    EXPECT_GT(next, now);
    EXPECT_LE(next - now, 16'666'667u);
}

TEST(ViThread, PacesAboutSixtyRetracesASecond) {
    run_isolated([] {
        portrt::set_game_status(portrt::GameStatus::Waiting);
        clear_gfx_actions();
        std::thread vi(vi_thread_func);
        const auto begin = std::chrono::steady_clock::now();
        std::vector<GfxAction> actions;
        while (std::chrono::steady_clock::now() - begin < std::chrono::seconds(1)) {
            GfxAction a;
            if (wait_gfx_action(a, std::chrono::milliseconds(100))) actions.push_back(a);
        }
        portrt::request_exit();
        vi.join();
        for (const auto& a : take_actions()) actions.push_back(a);  // a tick may have been half queued
        int updates = 0;
        std::vector<uint32_t> framebuffers;
        for (const auto& a : actions) {
            if (std::holds_alternative<ScreenUpdateAction>(a)) ++updates;
            if (const auto* d = std::get_if<DummyWorkloadAction>(&a)) framebuffers.push_back(d->framebuffer);
        }
        EXPECT_GE(updates, 30);
        EXPECT_LE(updates, 80);
        // One dummy workload per update; the exit may leave a last tick that
        // no longer sees the waiting state (leaving ends the waiting status).
        EXPECT_GE(framebuffers.size() + 1, static_cast<std::size_t>(updates));
        EXPECT_LE(framebuffers.size(), static_cast<std::size_t>(updates));
        for (std::size_t k = 0; k < framebuffers.size(); ++k) {
            ASSERT_EQ(framebuffers[k], waiting_framebuffers[k % 2]) << k;
        }
    });
}

TEST(ViReplacements, StandAtTheirGuestAddresses) {
    register_vi_sp_replacements();
    const struct {
        uint32_t address;
        portrt::GuestFunction* function;
    } expected[] = {
        {0x800B692C, sp_task_start_portrt}, {0x800B65E0, set_vi_event_portrt},
        {0x800B6330, vi_set_special_features_portrt},  {0x800B7830, vi_get_current_framebuffer_portrt},
        {0x800B7870, vi_get_next_framebuffer_portrt},  {0x800B64F0, vi_swap_buffer_portrt},
        {0x800B6A20, vi_set_mode_portrt},
    };
    for (const auto& e : expected) EXPECT_EQ(portrt::get_function(e.address), e.function) << std::hex << e.address;
    EXPECT_EQ(vi_sp_replacements().size(), 7u);
}

}  // namespace
