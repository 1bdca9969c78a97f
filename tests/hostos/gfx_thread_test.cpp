/*
 * Drives the graphics side of the runtime with a recording renderer that can be scripted to fail.
 * The first tests hand single actions to execute_gfx_action on the test's own thread. The next
 * ones start the Gfx Thread itself and follow it from the creation of the renderer to its end, and
 * the last check the start-up error texts and the exit they lead to. Callbacks, configuration and
 * the action queue are process-wide, so tests run isolated, use a child process for an expected
 * exit, or clear the callbacks themselves.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "hostos/callbacks.hpp"
#include "hostos/errors.hpp"
#include "hostos/events.hpp"
#include "hostos/gfx_actions.hpp"
#include "hostos/messages.hpp"
#include "hostos/renderer.hpp"
#include "os_scenario.hpp"
#include "portrt/start.hpp"
#include "support/isolated.hpp"
#include "support/recording_renderer.hpp"

using namespace hostos;
using hostos::renderer::GraphicsApi;
using hostos::renderer::GraphicsConfig;
using os_test::queue_record;
using os_test::scratch;
using test_support::RecordingRenderer;
using test_support::run_isolated;
using Op = test_support::RendererCall::Op;

namespace {

constexpr uint32_t sp_done = 0x5D, dp_done = 0xD9;

// A context that is created but reports itself invalid; the setup result and the API then decide
// the error text.
test_support::RendererScript failing_renderer(int result, GraphicsApi api) {
    test_support::RendererScript script;
    script.valid = false;
    script.setup_result = result;
    script.chosen_api = api;
    return script;
}

// Flag 0 makes the receive return at once instead of blocking. The message goes to scratch(1),
// which the next receive overwrites, so it has to be read before that.
bool receive_now(uint8_t* rdram, uint32_t queue) { return receive_message(rdram, queue, scratch(1), 0) == 0; }

GraphicsConfig config_with(int32_t msaa, int32_t window_mode = 0) {
    GraphicsConfig c;
    c.msaa_mode = msaa;
    c.window_mode = window_mode;
    return c;
}

TEST(GfxActions, AGraphicsTaskRunsBetweenItsSpAndDpDoneMessages) {
    run_isolated([] {
        os_test::Scenario s;
        uint8_t* rdram = s.rdram();
        s.make_queue(0, 4);
        s.make_queue(1, 4);
        set_event_message(4, queue_record(0), sp_done);
        set_event_message(9, queue_record(1), dp_done);

        RecordingRenderer r;
        // Both start at the failing answer in case the hook is not called.
        bool sp_seen_in_dl = false, dp_seen_in_dl = true;
        r.script().on_send_dl = [&](const OSTask&) {
            // Runs inside send_dl on this same thread. SP-done must already be receivable, and its
            // value is read before the next receive reuses scratch(1).
            sp_seen_in_dl = receive_now(rdram, queue_record(0)) && portrt::read_u32(rdram, scratch(1)) == sp_done;
            dp_seen_in_dl = receive_now(rdram, queue_record(1));
        };
        auto context = r.make_context(rdram, {}, false);
        GraphicsConfig reference;

        SpTaskAction task{};
        task.task.type = task_type_graphics;
        task.task.microcode = 0x80123000;
        task.task.microcode_data = 0x80124000;
        task.task.data = 0x80200000;
        GfxAction action = task;
        execute_gfx_action(*context, action, reference);

        EXPECT_TRUE(sp_seen_in_dl) << "the SP-done message was not posted before send_dl";
        EXPECT_FALSE(dp_seen_in_dl) << "the DP-done message was posted before send_dl returned";
        EXPECT_TRUE(receive_now(rdram, queue_record(1)));
        EXPECT_EQ(portrt::read_u32(rdram, scratch(1)), dp_done);
        // The hook took the one SP-done, so a message found here would be a second.
        EXPECT_FALSE(receive_now(rdram, queue_record(0)));  // one SP-done only
        const auto calls = r.calls();
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[1].op, Op::send_dl);
        EXPECT_EQ(calls[1].task.microcode, 0x80123000u);
        EXPECT_EQ(calls[1].task.microcode_data, 0x80124000u);
        EXPECT_EQ(calls[1].task.data, 0x80200000u);
    });
}

TEST(GfxActions, ScreenUpdatesDummyWorkloadsAndConfigurationChanges) {
    run_isolated([] {
        RecordingRenderer r;
        // Read back below through last_display_framerate and last_resolution_scale, which shows
        // that the statistics were fetched from the renderer.
        r.script().display_framerate = 144;
        r.script().resolution_scale = 3.0f;
        auto context = r.make_context(nullptr, {}, false);
        GraphicsConfig reference = config_with(0);

        // The VI block is filled before update_screen; the statistics after it.
        ScreenUpdateAction update{};
        // Each register holds 0x100 plus its own index, so a shifted copy would show: kViOrigin,
        // index 1, must read 0x101.
        for (int i = 0; i < kViRegisterCount; ++i) update.registers[static_cast<std::size_t>(i)] = 0x100u + i;
        GfxAction a = update;
        execute_gfx_action(*context, a, reference);
        ASSERT_EQ(r.ops(), (std::vector<Op>{Op::create, Op::update_screen, Op::get_display_framerate,
                                            Op::get_resolution_scale}));
        EXPECT_EQ(r.calls()[1].vi[0], 0x100u);
        EXPECT_EQ(r.calls()[1].vi[kViYScale], 0x100u + kViYScale);
        EXPECT_EQ(get_vi_registers()[kViOrigin], 0x101u);
        EXPECT_EQ(renderer::last_display_framerate(), 144u);
        EXPECT_EQ(renderer::last_resolution_scale(), 3.0f);

        a = DummyWorkloadAction{0x80725800};
        execute_gfx_action(*context, a, reference);
        EXPECT_EQ(r.calls().back().op, Op::send_dummy_workload);
        EXPECT_EQ(r.calls().back().framebuffer, 0x80725800u);

        // Setting the configuration queues exactly one change.
        clear_gfx_actions();
        renderer::set_graphics_config(config_with(1));
        GfxAction queued;
        ASSERT_TRUE(wait_gfx_action(queued, std::chrono::seconds(1)));
        EXPECT_TRUE(std::holds_alternative<UpdateConfigAction>(queued));
        EXPECT_FALSE(wait_gfx_action(queued, std::chrono::microseconds(0)));

        // A change the renderer does not apply leaves the reference copy as it
        // was; the next change is compared against that older copy again.
        const struct {
            int32_t msaa;
            bool applied;
            int32_t old_seen;
        } steps[] = {{1, false, 0}, {2, true, 0}, {3, true, 2}, {1, false, 3}, {2, true, 3}};
        // The reference starts at 0 and the refused 1 leaves it there; 2 and 3 are applied, the
        // next refused 1 leaves 3, and the last 2 is compared with that 3.
        for (const auto& st : steps) {
            // This also queues a change each time, but the loop runs its own action by hand; the
            // clear after the loop drops the queued ones.
            renderer::set_graphics_config(config_with(st.msaa));
            r.script().update_config_result = st.applied;
            a = UpdateConfigAction{};
            execute_gfx_action(*context, a, reference);
            const auto call = r.calls().back();
            ASSERT_EQ(call.op, Op::update_config);
            EXPECT_EQ(call.old_config.msaa_mode, st.old_seen) << st.msaa;
            EXPECT_EQ(call.new_config.msaa_mode, st.msaa);
            EXPECT_EQ(reference.msaa_mode, st.applied ? st.msaa : st.old_seen);
        }
        clear_gfx_actions();
    });
}

// ---- The Gfx Thread ------------------------------------------------------------

std::vector<std::string>* g_order = nullptr;

TEST(GfxThread, CreatesTheRendererRunsActionsAndShutsDownAfterTheExitSignal) {
    run_isolated([] {
        std::vector<std::string> order;
        // The callbacks are lambdas without captures, so they reach the vector through this
        // global. The Gfx Thread fills it before it signals ready, and the test reads it after the
        // wait.
        g_order = &order;
        RecordingRenderer r;
        r.install();
        renderer::set_callbacks(RecordingRenderer::callbacks());
        set_event_callbacks({nullptr, [] { g_order->push_back("gfx init"); }});
        set_rsp_callbacks({[] { g_order->push_back("rsp init"); }, nullptr});
        GraphicsConfig dev;
        dev.developer_mode = true;
        renderer::set_graphics_config(dev);
        // set_graphics_config queued a change; without the clear the thread would find it ahead of
        // the actions sent below.
        clear_gfx_actions();

        int window_marker = 0;
        moodycamel::LightweightSemaphore ready;
        // 0x1000 is a marker and not memory: the test compares it with what the renderer was
        // given. An action that reads or writes guest memory must not be sent here.
        std::thread gfx(gfx_thread_func, reinterpret_cast<uint8_t*>(0x1000), WindowHandle{&window_marker, 7}, &ready);
        ASSERT_TRUE(ready.wait(10'000'000)) << "the Gfx Thread never reported ready";
        EXPECT_EQ(order, (std::vector<std::string>{"gfx init", "rsp init"}));
        EXPECT_TRUE(renderer_status().ready);
        EXPECT_EQ(renderer_status().chosen_api, GraphicsApi::Vulkan);
        const auto first = r.calls();
        ASSERT_GE(first.size(), 3u);
        EXPECT_EQ(first[0].op, Op::create);
        EXPECT_TRUE(first[0].developer_mode);
        EXPECT_EQ(first[0].rdram, reinterpret_cast<uint8_t*>(0x1000));
        EXPECT_EQ(first[0].window.window, &window_marker);
        EXPECT_EQ(first[0].window.thread_id, 7u);
        EXPECT_EQ(first[1].op, Op::get_chosen_api);
        EXPECT_EQ(first[2].op, Op::valid);

        enqueue_gfx_action(DummyWorkloadAction{0x80700000});
        enqueue_gfx_action(ScreenUpdateAction{});
        // Waited for before the exit is requested, since the exit flag stops further actions.
        ASSERT_TRUE(r.wait_count(Op::update_screen, 1));
        ASSERT_TRUE(r.wait_count(Op::send_dummy_workload, 1));

        // The exit flag stops the actions; the renderer shuts down only after
        // the main thread's signal.
        portrt::request_exit();
        // Leaves time for a wrong early shutdown to happen, so that the count of 0 means
        // something.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(r.count(Op::shutdown), 0u);
        portrt::signal_exit_semaphore();
        ASSERT_TRUE(r.wait_count(Op::destroy, 1)) << "the Gfx Thread did not end";
        // After the join the call list is final, and shutdown and destroy must be its last two
        // entries.
        gfx.join();
        const auto ops = r.ops();
        ASSERT_GE(ops.size(), 2u);
        EXPECT_EQ(ops[ops.size() - 2], Op::shutdown);
        EXPECT_EQ(ops.back(), Op::destroy);
        EXPECT_EQ(r.count(Op::get_setup_result), 0u);
    });
}

// The failure path: ready must be signalled even here, or whoever started the thread would go on
// waiting. The exact call list shows that a failed context is destroyed without a shutdown, and
// the RSP callback is not run.
TEST(GfxThread, AFailedSetupIsPublishedAndTheContextDestroyed) {
    run_isolated([] {
        RecordingRenderer r(failing_renderer(3, GraphicsApi::D3D12));
        r.install();
        renderer::set_callbacks(RecordingRenderer::callbacks());
        static bool rsp_initialised = false;
        set_rsp_callbacks({[] { rsp_initialised = true; }, nullptr});
        moodycamel::LightweightSemaphore ready;
        std::thread gfx(gfx_thread_func, nullptr, WindowHandle{}, &ready);
        ASSERT_TRUE(ready.wait(10'000'000));
        ASSERT_TRUE(r.wait_count(Op::destroy, 1));
        gfx.join();
        EXPECT_EQ(r.ops(), (std::vector<Op>{Op::create, Op::get_chosen_api, Op::valid, Op::get_setup_result, Op::destroy}));
        const RendererStatus st = renderer_status();
        EXPECT_FALSE(st.ready);
        EXPECT_EQ(st.setup_result, 3);
        EXPECT_EQ(st.chosen_api, GraphicsApi::D3D12);
        EXPECT_FALSE(rsp_initialised);
    });
}

// ---- Start-up errors -------------------------------------------------------------

const char* const suffix = "\nPlease make sure your GPU drivers and your OS are up to date.";

// An empty text means that no error box is shown for that result.
struct SetupCase {
    int result;
    GraphicsApi api;
    std::string text;
};
// Results 1 to 4 have a text of their own, and the one for 3 carries the API's name. The values 0,
// 5 and -1 lie outside that range and have none.
std::vector<SetupCase> setup_cases() {
    const std::string head = "An error has been encountered on startup: ";
    return {
        {1, GraphicsApi::Vulkan,
         head + "Failed to load dynamic libraries. Make sure the DLLs are next to the portrt executable."},
        {2, GraphicsApi::Metal, head + "Metal is not supported on this platform. Please select a different graphics API."},
        {3, GraphicsApi::Vulkan, head + "Unable to initialize Vulkan." + suffix},
        {4, GraphicsApi::D3D12, head + "Unable to find compatible graphics device." + suffix},
        {0, GraphicsApi::Vulkan, ""},
        {5, GraphicsApi::Vulkan, ""},
        {-1, GraphicsApi::Vulkan, ""},
    };
}

TEST(StartupErrors, TextsForEachSetupResult) {
    renderer::set_callbacks({});
    for (const auto& c : setup_cases()) EXPECT_EQ(renderer_setup_error_text(c.result, c.api), c.text) << c.result;
    EXPECT_EQ(renderer_setup_error_text(3, static_cast<GraphicsApi>(9)),
              std::string("An error has been encountered on startup: Unable to initialize [Unknown graphics API].") +
                  suffix);
}

TEST(StartupErrors, GraphicsApiNames) {
    renderer::set_callbacks({});
    const struct {
        int32_t api;
        const char* name;
    } names[] = {{0, "Auto"}, {1, "D3D12"}, {2, "Vulkan"}, {3, "Metal"}, {4, "[Unknown graphics API]"},
                 {-1, "[Unknown graphics API]"}};
    for (const auto& n : names) EXPECT_EQ(renderer::get_graphics_api_name(static_cast<GraphicsApi>(n.api)), n.name);
    // The second slot replaces the built-in names, for known values too: Vulkan is 2 and becomes
    // api#2.
    renderer::set_callbacks({nullptr, [](GraphicsApi api) { return "api#" + std::to_string(static_cast<int>(api)); }});
    EXPECT_EQ(renderer::get_graphics_api_name(GraphicsApi::Vulkan), "api#2");
    // This test is not isolated, so the callback is taken out again for tests that follow in this
    // process.
    renderer::set_callbacks({});
}

// Brings the three threads up with a renderer that fails as `c` says.
void init_with_failing_renderer(const SetupCase& c) {
    // Static, since the started threads may still use it while the process exits.
    static RecordingRenderer r;
    r.script() = failing_renderer(c.result, c.api);
    r.install();
    renderer::set_callbacks(RecordingRenderer::callbacks());
    set_error_callbacks({[](const char* text) { std::fprintf(stderr, "[box]%s[/box]\n", text); }});
    std::thread([] {  // a start-up that neither fails nor returns fails the test
        std::this_thread::sleep_for(std::chrono::seconds(30));
        std::_Exit(3);
    }).detach();
    // Expected not to return: the failure ends the process with status 1, which is why callers sit
    // inside EXPECT_EXIT.
    init_events(nullptr, WindowHandle{});
}

TEST(StartupErrors, AFailedRendererEndsStartUpWithItsMessage) {
    for (const auto& c : setup_cases()) {
        const std::string box = c.text.empty() ? std::string("Failed to initialize the renderer\n")
                                               : "[box]" + c.text + "[/box]\nFailed to initialize the renderer\n";
        // Each case gets its own child process; result 1 must print the box and then the plain
        // line, result 0 the plain line alone.
        EXPECT_EXIT(init_with_failing_renderer(c), ::testing::ExitedWithCode(1), ::testing::EndsWith(box))
            << "result " << c.result;
        if (c.text.empty()) {
            // EndsWith would also accept a box printed earlier, so a second run checks that there
            // is none.
            EXPECT_EXIT(init_with_failing_renderer(c), ::testing::ExitedWithCode(1),
                        ::testing::Not(::testing::HasSubstr("[box]")));
        }
    }
}

TEST(StartupErrors, AMissingRenderCallbackIsFatal) {
    // The comma expression clears the callbacks in the child process, so those of the parent are
    // untouched.
    EXPECT_EXIT((renderer::set_callbacks({}), renderer::create_render_context(nullptr, WindowHandle{}, false)),
                ::testing::ExitedWithCode(1),
                ::testing::HasSubstr("[Error] The mandatory render callback `create_render_context` was not "
                                     "registered\nExiting with exit status '1'. Function create_render_context, at "
                                     "file hostos/src/renderer_context:17\n"));
}

}  // namespace
