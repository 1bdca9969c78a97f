/*
 * Checks where submitted SP tasks go and what happens when one fails. Tasks enter through the
 * guest-style start call or straight through the task queue; graphics tasks come out as gfx
 * actions holding a copy, while others reach the registered callback on a task thread that the
 * test starts itself. The callback records its runs in a shared Runs object, and the test compares
 * that with the SP-done messages arriving on a guest queue. Callbacks must be set and the thread
 * reported ready before a task is submitted.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <variant>
#include <vector>

#include "hostos/callbacks.hpp"
#include "hostos/gfx_actions.hpp"
#include "hostos/messages.hpp"
#include "hostos/sp_task.hpp"
#include "os_scenario.hpp"
#include "portrt/memory.hpp"
#include "support/isolated.hpp"

using namespace hostos;
using os_test::queue_record;
using os_test::scratch;
using test_support::run_isolated;

namespace {

constexpr uint32_t task_at = 0x80140000;
constexpr uint32_t sp_done = 0x5D;

void write_task(uint8_t* rdram, uint32_t at, uint32_t type) {
    // Each word holds 0xA0000000 plus its own offset, so a field read from the wrong place shows
    // up: the word at 0x3C is 0xA000003C. The type is written afterwards because the fill covers
    // it too.
    for (uint32_t k = 0; k < sizeof(OSTask); k += 4) portrt::write_u32(rdram, at + k, 0xA0000000u + k);
    portrt::write_u32(rdram, at + task_type_offset, type);
}

void submit(uint8_t* rdram, uint32_t at) {
    portrt::RegisterContext ctx;
    portrt::reset_context(&ctx);
    ctx.gpr[portrt::reg::a0] = portrt::sign_extend32(at);
    sp_task_start_portrt(rdram, &ctx);
}

struct Runs {
    std::vector<const OSTask*> tasks;  // written by the SP Task Thread
    // Atomic because the test reads it while the task thread is still running; the vector is read
    // only after the join.
    std::atomic<int> returned{0};
};
// The callback gets no user argument, so it finds the current test's record here.
Runs* g_runs = nullptr;

bool slow_successful_task(uint8_t*, const OSTask* task) {
    g_runs->tasks.push_back(task);
    // The delay comes before the count goes up, so an SP-done posted too early would be received
    // while the count is still too low.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    g_runs->returned.fetch_add(1);
    return true;
}

TEST(SpTasks, GraphicsTasksGoToTheGfxThreadAsCopiesOthersToTheTaskThread) {
    run_isolated([] {
        os_test::Scenario s;
        uint8_t* rdram = s.rdram();
        s.make_queue(0, 8);
        set_event_message(4, queue_record(0), sp_done);
        Runs runs;
        g_runs = &runs;
        set_rsp_callbacks({nullptr, slow_successful_task});
        clear_gfx_actions();

        moodycamel::LightweightSemaphore ready;
        std::thread sp(task_thread_func, rdram, &ready);
        ASSERT_TRUE(ready.wait(10'000'000));

        // A graphics task is copied whole: the game may reuse its record at once.
        write_task(rdram, task_at, task_type_graphics);
        submit(rdram, task_at);
        // Overwrites the guest record before the action is taken. The copy must still show the old
        // data word, 0xA0000000 plus its offset.
        portrt::write_u32(rdram, task_at + task_data_offset, 0xDEAD);
        GfxAction action;
        ASSERT_TRUE(wait_gfx_action(action, std::chrono::seconds(1)));
        ASSERT_TRUE(std::holds_alternative<SpTaskAction>(action));
        const OSTask& copy = std::get<SpTaskAction>(action).task;
        EXPECT_EQ(copy.type, task_type_graphics);
        EXPECT_EQ(copy.data, 0xA0000000u + task_data_offset);
        EXPECT_EQ(copy.yield_buffer_size, 0xA000003Cu);

        // Audio and any other type run on the SP Task Thread, in order, from
        // the record in guest memory. Each SP-done arrives after its run returned.
        const uint32_t second = task_at + 0x40;
        write_task(rdram, task_at, task_type_audio);
        write_task(rdram, second, 7);
        submit(rdram, task_at);
        submit(rdram, second);
        for (int done = 1; done <= 2; ++done) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // The last argument 0 makes this a poll that returns at once on an empty queue, so the
            // deadline can be checked.
            while (receive_message(rdram, queue_record(0), scratch(1), 0) != 0) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no SP-done message for task " << done;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_EQ(portrt::read_u32(rdram, scratch(1)), sp_done);
            // At least, not exactly: the second task may have returned before the first message is
            // picked up.
            EXPECT_GE(runs.returned.load(), done) << "SP-done posted before the task's run returned";
        }
        // Neither the audio task nor type 7 may have left an action for the gfx side.
        EXPECT_FALSE(wait_gfx_action(action, std::chrono::microseconds(0)));

        enqueue_sp_task(nullptr);  // ends the thread
        sp.join();
        ASSERT_EQ(runs.tasks.size(), 2u);
        // Comparing addresses shows that the callback got the guest record itself and not a copy,
        // and that the tasks ran in submission order.
        EXPECT_EQ(runs.tasks[0], reinterpret_cast<const OSTask*>(portrt::guest_ptr(rdram, task_at)));
        EXPECT_EQ(runs.tasks[1], reinterpret_cast<const OSTask*>(portrt::guest_ptr(rdram, second)));
    });
}

bool failing_task(uint8_t*, const OSTask*) { return false; }

// Runs in the child process of the exit test. Codes 2 and 0 stand for a thread that never got
// ready and a failure that went unnoticed, so neither can pass for the expected 1.
void run_one_failing_task() {
    set_rsp_callbacks({nullptr, failing_task});
    // Static, so the record does not depend on this function's stack frame while the other thread
    // uses it.
    static OSTask task{};
    task.type = task_type_audio;
    moodycamel::LightweightSemaphore ready;
    std::thread sp(task_thread_func, nullptr, &ready);
    if (!ready.wait(10'000'000)) std::_Exit(2);  // the thread never reported ready
    enqueue_sp_task(&task);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::_Exit(0);  // the thread should have ended the process long before
}

TEST(SpTasks, AFailedTaskEndsTheProcess) {
    // Matching only the end of the error output allows other text to come before it.
    EXPECT_EXIT(run_one_failing_task(), ::testing::ExitedWithCode(1),
                ::testing::EndsWith("Failed to execute task type: 2\nExiting with exit status '1'. Function "
                                    "task_thread_func, at file hostos/src/events:293\n"));
}

}  // namespace
