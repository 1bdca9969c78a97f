// A synthetic game run through the whole runtime: it programs the video
// interface, submits a graphics and an audio task, and counts retraces, while
// a recording renderer context and a test microcode watch from the other side.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <xxhash.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostos/messages.hpp"
#include "hostos/os_task.hpp"
#include "hostos/sp_task.hpp"
#include "hostos/threads.hpp"
#include "hostos/vi.hpp"
#include "portrt/functions.hpp"
#include "portrt/game.hpp"
#include "portrt/guest_call.hpp"
#include "portrt/memory.hpp"
#include "portrt/rom.hpp"
#include "portrt/rsp.hpp"
#include "portrt/start.hpp"
#include "support/isolated.hpp"
#include "support/recording_renderer.hpp"
#include "support/rom_image_files.hpp"
#include "support/rom_fixture.hpp"
#include "support/scratch_dir.hpp"

using namespace portrt;
using test_support::RecordingRenderer;
using Op = test_support::RendererCall::Op;

namespace {

// Base of the game's code: game_entry at +0, game_main at +0x100, game_idle at +0x200. The same
// offsets stand in g_functions and in the create_thread calls and must move together.
constexpr uint32_t entry_vram = test_support::RomFixture::boot_vram;

// Game data in the ROM's boot copy.
constexpr uint32_t mode_vram = 0x80050000;        // the game's VI mode record
constexpr uint32_t audio_image_vram = 0x80060000;  // the audio microcode's data image

// Guest records the game keeps in low memory.
constexpr uint32_t boot_stack_top = 0x80200000;
constexpr uint32_t framebuffer = 0x80280000;
constexpr uint32_t display_list = 0x80300000;
constexpr uint32_t command_list = 0x80310000;  // the audio task's output lands here
constexpr uint32_t gfx_ucode = 0x80070000, gfx_ucode_data = 0x80071000, audio_ucode = 0x80072000;
// Queues are 0x100 apart; a record with 8 slots of 4 bytes from +0x20 ends at +0x40.
constexpr uint32_t sp_queue = 0x80320000, dp_queue = 0x80320100, vi_queue = 0x80320200, park_queue = 0x80320300;
constexpr uint32_t sp_message = 0x5D, dp_message = 0xD9, vi_message = 0x7E;
constexpr uint32_t thread_record(int i) { return 0x80330000u + static_cast<uint32_t>(i) * 0x1B0u; }
// The top of the stack, which grows down: thread 0 starts at 0x80344000 and has 0x4000 bytes
// before it reaches its floor at 0x80340000.
constexpr uint32_t thread_stack(int i) { return 0x80340000u + static_cast<uint32_t>(i + 1) * 0x4000u; }
constexpr uint32_t audio_result = 0x600DF00D;

// Mode words, in record order from +0x04 (control) to +0x24 (v_current), then
// the first field {origin, y_scale, v_start, v_burst, v_intr}.
constexpr uint32_t mode_words[] = {0x0000324E, 0x00000280, 0x03E52239, 0x0000020C, 0x00000C15,
                                   0x0C150C15, 0x006C02EC, 0x00000400, 0x00000000};
// The origin 0x500 is added to the framebuffer's physical address: 0x80280000 becomes 0x00280000,
// and the renderer must see 0x00280500.
constexpr uint32_t mode_field[] = {0x00000500, 0x00000400, 0x002301FD, 0x000E0204, 0x00000002};

enum class AudioMode { succeeds, fails };

// What one run shares between the game's threads, the renderer's hook, the microcode and the
// port's callbacks. They reach it through g_run, apart from the hook, which holds a reference. The
// trace is guarded by the mutex and done is atomic; the test reads the plain fields after start
// has returned.
struct GameRun {
    AudioMode audio = AudioMode::succeeds;
    RecordingRenderer renderer;
    std::mutex mutex;
    std::vector<std::string> trace;  // the game's thread and the renderer's hook
    std::atomic<bool> done{false};
    // Both flags begin at the failing answer, so a hook that never ran fails the test.
    bool sp_before_dl = false;
    bool dp_during_dl = true;
    uint32_t ucode_text = 0;
    uint32_t dmem_type = 0, dmem_image_word = 0;
    std::size_t updates_in_window = 0;
    std::vector<uint8_t> rom;

    void log(const std::string& s) {
        std::lock_guard lock(mutex);
        trace.push_back(s);
    }
    bool logged(const std::string& s) {
        std::lock_guard lock(mutex);
        for (const auto& t : trace) {
            if (t == s) return true;
        }
        return false;
    }
};
GameRun* g_run = nullptr;

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}

// The last argument 1 makes the receive block until a message is there; it lands at the guest
// address into.
void receive_blocking(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t into) {
    call(rdram, ctx, hostos::receive_message_portrt, queue, into, 1);
}

// Clears the whole record before setting four fields, because game_main builds both tasks in the
// same place and the audio task must not inherit anything from the graphics one.
void write_task(uint8_t* rdram, uint32_t at, uint32_t type, uint32_t ucode, uint32_t ucode_data, uint32_t data) {
    fill_guest(rdram, at, 0, sizeof(hostos::OSTask));
    write_u32(rdram, at + hostos::task_type_offset, type);
    write_u32(rdram, at + hostos::task_microcode_offset, ucode);
    write_u32(rdram, at + hostos::task_microcode_data_offset, ucode_data);
    write_u32(rdram, at + hostos::task_data_offset, data);
}

// Runs at priority 1, below game_main's 10, so it gets its turn when game_main blocks. The idle
// loop waits for external messages, which is how the blocked receives get theirs.
[[gnu::noinline]] void game_idle(uint8_t* rdram, RegisterContext*) { hostos::idle_loop(rdram); }

// The game itself: queues first, then the idle thread, event registrations, video mode, a graphics
// task, an audio task and a timed count of retraces. The task steps wait for their messages and
// log them, so the trace shows the order in which the game received them.
[[gnu::noinline]] void game_main(uint8_t* rdram, RegisterContext* ctx) {
    GuestFrame frame(ctx, 0x100);
    const uint32_t message = frame.addr(0), task = frame.addr(0x40);
    call(rdram, ctx, hostos::create_message_queue_portrt, sp_queue, sp_queue + 0x20, 8);
    call(rdram, ctx, hostos::create_message_queue_portrt, dp_queue, dp_queue + 0x20, 8);
    call(rdram, ctx, hostos::create_message_queue_portrt, vi_queue, vi_queue + 0x20, 8);
    call(rdram, ctx, hostos::create_message_queue_portrt, park_queue, park_queue + 0x20, 1);
    call(rdram, ctx, hostos::create_thread_portrt, thread_record(1), 1u, entry_vram + 0x200, 0u, thread_stack(1), 1u);
    call(rdram, ctx, hostos::start_thread_portrt, thread_record(1));

    // Events 4 and 9 carry SP-done and DP-done. They have to be bound before the first task
    // starts, or its messages would have no queue to go to.
    call(rdram, ctx, hostos::set_event_message_portrt, 4u, sp_queue, sp_message);
    call(rdram, ctx, hostos::set_event_message_portrt, 9u, dp_queue, dp_message);
    // Called by guest address and not by pointer, so these calls depend on the replacements that
    // game_entry registered.
    call_at(rdram, ctx, 0x800B6A20, mode_vram);                  // vi_set_mode
    call_at(rdram, ctx, 0x800B64F0, framebuffer);                // vi_swap_buffer
    call_at(rdram, ctx, 0x800B65E0, vi_queue, vi_message, 1u);   // set_vi_event

    write_task(rdram, task, hostos::task_type_graphics, gfx_ucode, gfx_ucode_data, display_list);
    call_at(rdram, ctx, 0x800B692C, task);  // sp_task_start
    receive_blocking(rdram, ctx, sp_queue, message);
    // The renderer's hook waits inside send_dl for this very line, "sp 5d".
    g_run->log("sp " + hex(read_u32(rdram, message)));
    receive_blocking(rdram, ctx, dp_queue, message);
    g_run->log("dp " + hex(read_u32(rdram, message)));

    // Cleared so that the 600df00d logged below must come from the microcode.
    write_u32(rdram, command_list, 0);
    write_task(rdram, task, hostos::task_type_audio, audio_ucode, audio_image_vram, command_list);
    call_at(rdram, ctx, 0x800B692C, task);
    receive_blocking(rdram, ctx, sp_queue, message);
    g_run->log("audio sp " + hex(read_u32(rdram, message)) + " " + hex(read_u32(rdram, command_list)));

    // One second of retraces.
    const std::size_t updates_before = g_run->renderer.count(Op::update_screen);
    const auto begin = std::chrono::steady_clock::now();
    int retraces = 0;
    while (std::chrono::steady_clock::now() - begin < std::chrono::seconds(1)) {
        // The clock is looked at between messages, so the loop needs retraces to keep coming in
        // order to end.
        receive_blocking(rdram, ctx, vi_queue, message);
        if (read_u32(rdram, message) == vi_message) ++retraces;
    }
    g_run->updates_in_window = g_run->renderer.count(Op::update_screen) - updates_before;
    // Logged before done is set: once done is true update_gfx asks for the exit, and the trace has
    // to be complete by then.
    g_run->log("retraces " + std::to_string(retraces));
    g_run->done.store(true);
    // Nothing in the game posts to park_queue; the thread stays parked here while the port shuts
    // down.
    receive_blocking(rdram, ctx, park_queue, message);
}

[[gnu::noinline]] void game_entry(uint8_t* rdram, RegisterContext* ctx) {
    // The stack pointer comes first, as GuestFrame takes its space from it.
    ctx->gpr[reg::sp] = sign_extend32(boot_stack_top);
    hostos::register_vi_sp_replacements();
    GuestFrame frame(ctx, 0x20);
    call(rdram, ctx, hostos::create_thread_portrt, thread_record(0), 6u, entry_vram + 0x100, 0u, thread_stack(0), 10u);
    call(rdram, ctx, hostos::start_thread_portrt, thread_record(0));
}

FuncEntry g_functions[] = {{game_entry, 0x000, 0x100}, {game_main, 0x100, 0x100}, {game_idle, 0x200, 0x100}};
SectionTableEntry g_sections[] = {{0x1000, entry_vram, 0x300, g_functions, 3, nullptr, 0, 0}};

// ---- The microcode -------------------------------------------------------------

int32_t test_audio_microcode(uint8_t* rdram, uint32_t text) {
    g_run->ucode_text = text;
    std::memcpy(&g_run->dmem_type, dmem + dmem_task_offset, 4);
    // The word at 0x10 of the data image; run_game stores 0xA0D10000 plus the offset there, so
    // 0xA0D10010 is expected.
    std::memcpy(&g_run->dmem_image_word, dmem + 0x10, 4);
    // Long enough that an SP-done sent before the return would be seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    write_u32(rdram, command_list, audio_result);
    return rsp_exit_completed;
}

// The 4 comes back in the expected exit text as exit_reason.
int32_t failing_audio_microcode(uint8_t*, uint32_t) { return 4; }

RspMicrocodeFunction provide_microcode(const hostos::OSTask* task) {
    // Graphics tasks get no microcode function here; they go to the renderer's send_dl.
    if (task->type != hostos::task_type_audio) return nullptr;
    return g_run->audio == AudioMode::succeeds ? test_audio_microcode : failing_audio_microcode;
}

// ---- The port's side -------------------------------------------------------------

void update_gfx(void*) {
    // The run ends from the port's side: a call after the game has set done requests the exit.
    if (g_run->done.load()) request_exit();
}

// Builds the ROM, registers the game and runs it until exit. g_run has to be set before start,
// since the game's threads and the callbacks use it without a check.
void run_game(GameRun& run, const std::filesystem::path& folder) {
    g_run = &run;
    test_support::RomFixture rom;
    for (uint32_t k = 0; k < 9; ++k) rom.u32(mode_vram + 4 + 4 * k, mode_words[k]);
    for (uint32_t k = 0; k < 5; ++k) {
        rom.u32(mode_vram + hostos::ViModeRecord::first_field_offset + 4 * k, mode_field[k]);
        // The second field gets other values, so using the wrong field would show in the origin,
        // scale and interrupt checks.
        rom.u32(mode_vram + hostos::ViModeRecord::second_field_offset + 4 * k, 0xBAD0000u + k);
    }
    for (uint32_t k = 0; k < 0x1000; k += 4) rom.u32(audio_image_vram + k, 0xA0D10000u + k);
    // Taken after the last write: the registered hash and the file on disk must come from the same
    // bytes.
    run.rom = rom.image();

    set_config_folder(folder);
    register_section_table({g_sections, 1, 1}, {nullptr, 0});
    GameEntry entry;
    entry.rom_hash = XXH3_64bits(run.rom.data(), run.rom.size());
    entry.internal_name = "STACKFALL";
    entry.display_name = "Synthetic";
    entry.game_id = "synthetic.gfx";
    entry.mod_game_id = "syngfx";
    entry.save_type = SaveType::Sram;
    entry.entry_address = static_cast<int32_t>(entry_vram);
    entry.entry_func = game_entry;
    register_game(entry);
    // The file is named after game_id, while the command line below picks the game by mod_game_id.
    test_support::write_bytes(folder / "synthetic.gfx.z64", run.rom);

    run.renderer.script().on_send_dl = [&run](const hostos::OSTask&) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // If SP-done were sent after send_dl, game_main could not log it yet; the wait would run
        // out after 10 seconds and leave sp_before_dl false.
        while (!run.logged("sp 5d") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        run.sp_before_dl = run.logged("sp 5d");
        // Gives an early DP-done 30 ms to reach the trace before the flag is taken.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        run.dp_during_dl = run.logged("dp d9");
    };
    run.renderer.install();

    static char arg0[] = "skf", arg1[] = "--game", arg2[] = "syngfx";
    static char* argv[] = {arg0, arg1, arg2, nullptr};
    StartConfig config;
    config.argc = 3;
    config.argv = argv;
    config.rsp_microcode_provider = provide_microcode;
    config.renderer_callbacks = RecordingRenderer::callbacks();
    config.gfx_callbacks = {nullptr, nullptr, update_gfx};
    // With these flags timer, SP, SI and DP messages are kept when their queue is full, while
    // retrace messages are dropped.
    config.keep_when_full = {true, true, true, false, false, false, true};
    start(config);
}

TEST(GfxGame, TasksAndRetracesReachTheRendererAndTheGame) {
    test_support::run_isolated([] {
        GameRun run;
        test_support::ScratchDir dir;
        run_game(run, dir.path());

        ASSERT_EQ(run.trace.size(), 4u) << testing::PrintToString(run.trace);
        EXPECT_EQ(run.trace[0], "sp 5d");
        EXPECT_EQ(run.trace[1], "dp d9");
        // The audio task's SP-done came after its microcode wrote its output.
        EXPECT_EQ(run.trace[2], "audio sp 5d 600df00d");
        int retraces = 0;
        ASSERT_EQ(std::sscanf(run.trace[3].c_str(), "retraces %d", &retraces), 1);
        // The count spans one second of real time, hence the wide range.
        EXPECT_GE(retraces, 30);
        EXPECT_LE(retraces, 80);
        EXPECT_GE(run.updates_in_window, 30u);
        EXPECT_LE(run.updates_in_window, 80u);

        // The graphics task: SP-done before send_dl, DP-done only after it returned.
        EXPECT_TRUE(run.sp_before_dl);
        EXPECT_FALSE(run.dp_during_dl);
        const auto calls = run.renderer.calls();
        std::vector<test_support::RendererCall> dls;
        for (const auto& c : calls) {
            if (c.op == Op::send_dl) dls.push_back(c);
        }
        // One send_dl for two tasks: the audio task must not reach the renderer.
        ASSERT_EQ(dls.size(), 1u);
        EXPECT_EQ(dls[0].task.type, hostos::task_type_graphics);
        EXPECT_EQ(dls[0].task.microcode, gfx_ucode);
        EXPECT_EQ(dls[0].task.microcode_data, gfx_ucode_data);
        EXPECT_EQ(dls[0].task.data, display_list);

        // The audio microcode ran with its text address and a filled DMEM.
        EXPECT_EQ(run.ucode_text, audio_ucode);
        EXPECT_EQ(run.dmem_type, hostos::task_type_audio);
        EXPECT_EQ(run.dmem_image_word, 0xA0D10010u);

        // The last screen updates show the game's mode on its framebuffer.
        const test_support::RendererCall* last = nullptr;
        for (const auto& c : calls) {
            if (c.op == Op::update_screen) last = &c;
        }
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->vi[hostos::kViControl], mode_words[0]);
        EXPECT_EQ(last->vi[hostos::kViOrigin], (framebuffer & 0x1FFFFFFF) + mode_field[0]);
        EXPECT_EQ(last->vi[hostos::kViWidth], mode_words[1]);
        EXPECT_EQ(last->vi[hostos::kViYScale], mode_field[1]);
        EXPECT_EQ(last->vi[hostos::kViIntr], mode_field[4]);

        // Shutdown: the renderer is shut down, then destroyed, last of all.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[calls.size() - 2].op, Op::shutdown);
        EXPECT_EQ(calls.back().op, Op::destroy);
    });
}

TEST(GfxGame, AFailingAudioMicrocodeEndsTheRunWithItsText) {
    // Runs in a child process, so the globals set by this run do not touch the other test.
    EXPECT_EXIT(
        {
            // A run that fails to end fails the test instead of hanging it.
            std::thread([] {
                // Status 3 differs from the expected 1, so a hang is reported as a failure after
                // 30 seconds.
                std::this_thread::sleep_for(std::chrono::seconds(30));
                std::_Exit(3);
            }).detach();
            static GameRun run;
            run.audio = AudioMode::fails;
            test_support::ScratchDir dir;
            run_game(run, dir.path());
        },
        ::testing::ExitedWithCode(1),
        ::testing::EndsWith("RSP ucode 2 exited unexpectedly. exit_reason: 4\nFailed to execute task type: 2\n"
                            "Exiting with exit status '1'. Function task_thread_func, at file hostos/src/events:293\n"));
}

}  // namespace
