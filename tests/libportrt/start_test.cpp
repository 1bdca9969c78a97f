/*
 * Boots a synthetic game through portrt::start with stub port callbacks, then checks what the run
 * left behind. A Start test points g_run at a fresh GameRun, sets the configuration folder and
 * hands a StartConfig to start_capturing. The runtime calls game_on_init and game_entry. The entry
 * starts an init thread, which starts the others, and their log calls build a trace whose order
 * shows the scheduling. Once game_done is set, or when no game runs, stub_update_gfx requests the
 * exit that lets start return. The last test checks the ROM copy on its own, without a run.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <xxhash.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "hostos/timers.hpp"
#include "portrt/functions.hpp"
#include "portrt/guest_call.hpp"
#include "portrt/game.hpp"
#include "portrt/game_status.hpp"
#include "portrt/memory.hpp"
#include "portrt/mods/mod_context.hpp"
#include "portrt/start.hpp"
#include "portrt/rom.hpp"
#include "support/guest_space.hpp"
#include "support/isolated.hpp"
#include "support/recording_renderer.hpp"
#include "support/rom_fixture.hpp"
#include "support/rom_image_files.hpp"
#include "support/scratch_dir.hpp"

using namespace portrt;
using test_support::RomFixture;
using test_support::run_isolated;

namespace {

// ---- A synthetic game --------------------------------------------------------
//
// Code and data live in ROM from 0x1000 and reach guest memory through the
// boot's copy. The functions call the console-library replacements the way
// translated code does, through the o32 call helper and guest stack frames.

constexpr uint32_t entry_vram = RomFixture::boot_vram;
constexpr const char* game_id = "synthetic.game";
constexpr const char* mod_game_id = "syn";

// Game data in the ROM: the thread priorities and the message the init thread
// sends, read from guest memory after the boot copy.
constexpr uint32_t priority_table = 0x800C0000;  // s32 per thread index
constexpr uint32_t message_value = 0x800C0040;
// Marks the end of the boot copy. install_game stores 0xC0FFEE here and 0xBAD in the next ROM
// word, so a copy of the right length shows "c0ffee 0" in the boot trace and a longer one would
// show "bad".
constexpr uint32_t last_copied_word = RomFixture::boot_vram + RomFixture::boot_size - 4;

// Guest records of the game (zeroed memory outside the boot copy).
constexpr uint32_t boot_stack_top = 0x80200000;
constexpr uint32_t queue_q = 0x80300000;  // the threads' message queue
constexpr uint32_t queue_slots = 0x80300020;
constexpr uint32_t queue_park = 0x80300100;  // never receives anything
constexpr uint32_t park_slots = 0x80300120;
// Thread records sit 0x1B0 bytes apart, so record(1) is 0x801001B0 and record(2) is 0x80100360.
// Neighbouring records would overlap with a smaller step if a thread record fills that size.
constexpr uint32_t record(int i) { return 0x80100000u + static_cast<uint32_t>(i) * 0x1B0u; }
// Gives the top of a stack, as stacks grow down. Thread 1 starts at 0x80214000 and has the 0x2000
// bytes down to 0x80212000, which is where stack(0) would begin.
constexpr uint32_t stack(int i) { return 0x80210000u + static_cast<uint32_t>(i + 1) * 0x2000u; }

// Thread indexes; the thread id is the index.
enum : int { init_thread = 1, high = 2, low = 3, equal_a = 4, equal_b = 5 };
// Indexed by the thread enum: init 10, high 20, low 5 and both equal threads 10. Entry 0 only
// fills the unused index. The threads get these values through the ROM and the boot copy, not from
// this array.
constexpr int32_t priorities[] = {0, 10, 20, 5, 10, 10};

// Shared by the game threads, the port callbacks and the test body. The atomic members cross
// between host threads during the run, while the tests read the plain ones after start has
// returned.
struct GameRun {
    std::vector<std::string> trace;  // appended by the running game thread only
    std::atomic<bool> game_done{false};
    std::atomic<int> update_calls{0};
    std::atomic<uint32_t> frequency{0};
    void* gfx_data_seen = nullptr;
    bool window_created = false;
    bool entry_called = false;
    bool entry_destroys_itself = false;
};
// The callbacks have no parameter for test state, so they reach it through this pointer. It must
// be set before start is called, and the GameRun must outlive the run.
GameRun* g_run = nullptr;

void log(const std::string& s) { g_run->trace.push_back(s); }

// A thread's index also picks its function, one per 0x100 bytes: index 2 gives entry_vram + 0x200,
// which is game_high in g_functions. Index 0 is the entry itself. Enum, table and step must change
// together.
uint32_t func_vram(int index) { return entry_vram + static_cast<uint32_t>(index) * 0x100u; }

// Reads the priority from guest memory, so a failed boot copy would disturb the thread order and
// show up in the trace. The index doubles as the thread id, and the thread's argument is 0.
void create(uint8_t* rdram, RegisterContext* ctx, int index) {
    const int32_t priority = read_s32(rdram, priority_table + 4 * static_cast<uint32_t>(index));
    call(rdram, ctx, hostos::create_thread_portrt, record(index), index, func_vram(index), 0u, stack(index), priority);
}
void start(uint8_t* rdram, RegisterContext* ctx, int index) { call(rdram, ctx, hostos::start_thread_portrt, record(index)); }
// Blocks the caller for good, since nothing sends to queue_park. game_init_thread must have
// created that queue first.
void park(uint8_t* rdram, RegisterContext* ctx) { call(rdram, ctx, hostos::receive_message_portrt, queue_park, 0u, 1); }

// Logs H1, then waits on queue_q. The single message, 7, is written to the guest stack slot at
// frame.addr(0) and logged as "H2:7". The next receive finds the queue empty and keeps the thread
// blocked to the end.
[[gnu::noinline]] void game_high(uint8_t* rdram, RegisterContext* ctx) {
    GuestFrame frame(ctx, 8);
    log("H1");
    for (;;) {
        call(rdram, ctx, hostos::receive_message_portrt, queue_q, frame.addr(0), 1);
        log("H2:" + std::to_string(read_u32(rdram, frame.addr(0))));
    }
}

[[gnu::noinline]] void game_equal_b(uint8_t* rdram, RegisterContext* ctx) {
    log("E-b");
    // Thread 0 means the calling thread here. The stop does not come back, and if it did, "never"
    // would turn up in the trace and fail the comparison.
    call(rdram, ctx, hostos::stop_thread_portrt, 0u);
    log("never");
}

[[gnu::noinline]] void game_equal_a(uint8_t*, RegisterContext*) {
    log("E-a");  // returns: the thread ends and hands the processor on
}

[[gnu::noinline]] void game_low(uint8_t* rdram, RegisterContext* ctx) {
    // Asks for its own priority, again by passing 0. The expected "L:5" shows that the value from
    // the ROM table reached the scheduler.
    log("L:" + std::to_string(static_cast<int32_t>(call(rdram, ctx, hostos::get_thread_priority_portrt, 0u).v0)));
    park(rdram, ctx);
}

// Drives the whole interleaving from priority 10. The expected trace is H1, I1, H2:7, I2, E-b,
// E-a, L:5, I3, and moving any create, start or log call here changes it.
[[gnu::noinline]] void game_init_thread(uint8_t* rdram, RegisterContext* ctx) {
    // Both queues must exist before any thread starts, because game_high receives from queue_q as
    // soon as it runs.
    call(rdram, ctx, hostos::create_message_queue_portrt, queue_q, queue_slots, 4);
    call(rdram, ctx, hostos::create_message_queue_portrt, queue_park, park_slots, 1);
    create(rdram, ctx, high);
    start(rdram, ctx, high);  // outranks us: runs at once until it blocks
    create(rdram, ctx, low);
    start(rdram, ctx, low);
    create(rdram, ctx, equal_a);
    start(rdram, ctx, equal_a);
    create(rdram, ctx, equal_b);
    start(rdram, ctx, equal_b);  // equal priority: both wait, the later one first
    log("I1");
    // The last argument, 0, asks for a send that does not wait. The queue has four slots and is
    // empty, so there is room. The receiver has priority 20 against 10 here, hence H2:7 comes
    // before I2.
    call(rdram, ctx, hostos::send_message_portrt, queue_q, read_u32(rdram, message_value), 0);  // wakes H
    log("I2");
    // Priority 0 lies below the low thread's 5, so I3 is logged only after both equal threads and
    // the low thread have stopped, ended or blocked.
    call(rdram, ctx, hostos::set_thread_priority_portrt, 0u, 0);  // everyone else runs first
    log("I3");
    // Set last, because stub_update_gfx requests the exit as soon as it sees the flag. Setting it
    // earlier could end the run before the trace is complete.
    g_run->game_done.store(true);
    hostos::idle_loop(rdram);
}

// Runs on the boot thread. It logs the boot words and the end of the copied image, then either
// destroys its own thread or starts the init thread, depending on entry_destroys_itself.
[[gnu::noinline]] void game_entry(uint8_t* rdram, RegisterContext* ctx) {
    g_run->entry_called = true;
    // Registers are 64 bits wide and hold 32-bit addresses sign-extended, so 0x80200000 is stored
    // as 0xFFFFFFFF80200000. The stack pointer must be set before GuestFrame or a call uses it.
    ctx->gpr[reg::sp] = sign_extend32(boot_stack_top);
    std::ostringstream boot;
    boot << std::hex << read_u32(rdram, 0x80000300) << ' ' << read_u32(rdram, 0x80000308) << ' '
         << read_u32(rdram, 0x8000030C) << ' ' << read_u32(rdram, 0x80000318) << ' '
         << read_u32(rdram, last_copied_word) << ' ' << read_u32(rdram, last_copied_word + 4);
    log("boot " + boot.str());
    if (g_run->entry_destroys_itself) {
        // Must come before the destroy call, which does not return. Without it stub_update_gfx
        // would not see the game as done and would not ask for the exit.
        g_run->game_done.store(true);
        GuestFrame frame(ctx, 0x20);
        call(rdram, ctx, hostos::destroy_thread_portrt, 0u);  // unwinds out of the boot
        log("never");
    }
    create(rdram, ctx, init_thread);
    start(rdram, ctx, init_thread);  // from the boot thread: runs at once
}

[[gnu::noinline]] void game_on_init(uint8_t* rdram, RegisterContext* ctx) {
    // Expects fpr_odd to point 4 bytes into fpr[0], so that an odd single register is the second
    // half of the even register before it. That layout belongs with fr_mode 0.
    const bool fr0 = ctx->fpr_odd == reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&ctx->fpr[0]) + 4);
    // A failed check adds a suffix to the entry, so the trace comparison fails and names the
    // cause. The plain "on-init" means the register layout was right and the boot words were in
    // place before game_entry ran.
    log(std::string("on-init") + (fr0 && ctx->fr_mode == 0 ? "" : " bad-fr") +
        (read_u32(rdram, 0x80000300) == 1 ? "" : " no-boot-words"));
}

// The offsets follow func_vram, index times 0x100. Six functions of 0x100 bytes give the 0x600
// section size in g_sections, so a new function needs both changed, along with the count.
FuncEntry g_functions[] = {
    {game_entry, 0x000, 0x100},       {game_init_thread, 0x100, 0x100}, {game_high, 0x200, 0x100},
    {game_low, 0x300, 0x100},         {game_equal_a, 0x400, 0x100},     {game_equal_b, 0x500, 0x100},
};
SectionTableEntry g_sections[] = {{RomFixture::boot_rom, entry_vram, 0x600, g_functions, 6, nullptr, 0, 0}};

// Registers the game and stores its ROM image in the configuration folder.
void install_game(const std::filesystem::path& folder) {
    RomFixture rom;
    // Writes the table by guest address, at the place where create reads it back after the boot
    // copy.
    for (int i = 0; i < 6; ++i) rom.u32(priority_table + 4 * static_cast<uint32_t>(i), static_cast<uint32_t>(priorities[i]));
    rom.u32(message_value, 7);
    rom.u32(last_copied_word, 0xC0FFEE);
    rom.rom_u32(RomFixture::boot_rom + RomFixture::boot_size, 0xBAD);  // just past the copy

    set_config_folder(folder);
    register_section_table({g_sections, 1, 1}, {nullptr, 0});
    GameEntry entry;
    // The hash must be taken after the last write to the image, and the file stored below holds
    // the same bytes. A word changed between the two would leave a stored ROM that does not match
    // its registered hash.
    entry.rom_hash = XXH3_64bits(rom.image().data(), rom.image().size());
    entry.internal_name = "STACKFALL";
    entry.display_name = "Synthetic";
    entry.game_id = game_id;
    entry.mod_game_id = mod_game_id;
    entry.save_type = SaveType::Sram;
    entry.entry_address = static_cast<int32_t>(entry_vram);
    entry.entry_func = game_entry;
    entry.on_init_callback = game_on_init;
    register_game(entry);
    // The stored ROM is named after game_id, not mod_game_id.
    // AGameWithoutAValidStoredRomNeverBoots removes this same path.
    test_support::write_bytes(folder / (std::string(game_id) + ".z64"), rom.image());
}

// Port callbacks.
int g_gfx_marker;
void* stub_create_gfx() { return &g_gfx_marker; }
// Records true only if the pointer from stub_create_gfx arrives here. The returned handle, the
// marker and thread id 1, is what the renderer test expects to see again.
hostos::WindowHandle stub_create_window(void* gfx) {
    g_run->window_created = gfx == &g_gfx_marker;
    return {&g_gfx_marker, 1};
}
void stub_update_gfx(void* gfx) {
    g_run->gfx_data_seen = gfx;
    // Quit once the game reached its idle thread, or at once when no game runs.
    if (g_run->game_done.load() || !is_game_started()) request_exit();
    ++g_run->update_calls;
}
void stub_set_frequency(uint32_t hz) { g_run->frequency.store(hz); }

// One recorder serves the whole process. stub_config installs it, and the renderer test reads the
// calls back from the same object.
test_support::RecordingRenderer& renderer() {
    static test_support::RecordingRenderer r;
    return r;
}

// The config keeps a pointer into argv, so the caller's vector must stay alive and must not grow
// until start has returned.
StartConfig stub_config(std::vector<char*>& argv) {
    StartConfig config;
    config.argc = static_cast<int32_t>(argv.size());
    config.argv = argv.data();
    config.project_version = {1, 2, 3, "-test"};
    config.gfx_callbacks = {stub_create_gfx, stub_create_window, stub_update_gfx};
    renderer().install();
    config.renderer_callbacks = test_support::RecordingRenderer::callbacks();
    config.audio_callbacks.set_frequency = stub_set_frequency;
    config.keep_when_full = {true, true, true, false, false, false, true};
    return config;
}

// Linux lists one entry per thread in /proc/self/task, so the count includes the calling thread.
int host_thread_count() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)e;
        ++n;
    }
    return n;
}

// Polls for the exact count, since an ending thread can stay listed for a moment. Gives up after
// 10 seconds and returns false if the count is still too high or too low.
bool wait_host_threads(int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (host_thread_count() != n) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs portrt::start with stdout captured into a file; returns the output.
std::string start_capturing(const StartConfig& config, const std::filesystem::path& out) {
    // Flushed first so that text already buffered goes to the old target and not into the capture
    // file.
    std::fflush(stdout);
    const int saved = dup(1);
    EXPECT_NE(std::freopen(out.c_str(), "w", stdout), nullptr);
    portrt::start(config);
    // The runtime's buffered output must reach the file before descriptor 1 is switched back, or
    // it would be missing from the returned text.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Start, BootsTheGameAndItsThreadsInterleaveByPriority) {
    run_isolated([] {
        GameRun run;
        g_run = &run;
        test_support::ScratchDir dir;
        install_game(dir.path());
        // The game is chosen by its mod_game_id, "syn", and not by the longer game_id.
        std::vector<char*> argv = {const_cast<char*>("skf"), const_cast<char*>("--game"),
                                   const_cast<char*>(mod_game_id)};
        const int threads_before = host_thread_count();

        const std::string out = start_capturing(stub_config(argv), dir.path() / "stdout.txt");

        // Comparing printed vectors shows the full order on failure. H1 precedes I1 and H2:7
        // precedes I2 because 20 outranks 10, and the last four entries follow once the init
        // thread drops to 0.
        EXPECT_EQ(testing::PrintToString(run.trace),
                  testing::PrintToString(std::vector<std::string>{
                      "on-init", "boot 1 b0000000 0 800000 c0ffee 0", "H1", "I1", "H2:7", "I2", "E-b", "E-a", "L:5", "I3"}));
        EXPECT_TRUE(run.entry_called);
        EXPECT_EQ(get_game_status(), GameStatus::Running);
        EXPECT_TRUE(exit_requested());
        // The exit request clears the current game, while the status above stays Running.
        EXPECT_EQ(get_current_game_id(), "");
        EXPECT_EQ(get_project_version().label, "-test");
        EXPECT_TRUE(run.window_created);
        EXPECT_EQ(run.gfx_data_seen, &g_gfx_marker);
        // No function of the synthetic game sets a frequency, so this value comes from the runtime
        // itself.
        EXPECT_EQ(run.frequency.load(), 48000u);
        // The heap fills the space up to the end of guest memory: 0x01000000 + 0x1F000000 =
        // 0x20000000 bytes.
        EXPECT_NE(out.find("Initializing portrt heap at offset 0x01000000 with size 0x1F000000"), std::string::npos)
            << out;
        EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "mods"));
        EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "mod_config"));
        // The runtime's own threads are all joined. Left parked for good: the
        // idle init thread, the high and low threads and the stopped one.
        EXPECT_TRUE(wait_host_threads(threads_before + 4)) << host_thread_count() << " host threads";
    });
}

TEST(Start, ABootThatDestroysItsOwnThreadEndsTheGameStartThread) {
    run_isolated([] {
        GameRun run;
        g_run = &run;
        run.entry_destroys_itself = true;
        test_support::ScratchDir dir;
        install_game(dir.path());
        std::vector<char*> argv = {const_cast<char*>("skf"), const_cast<char*>("--game"),
                                   const_cast<char*>(mod_game_id)};
        const int threads_before = host_thread_count();
        start_capturing(stub_config(argv), dir.path() / "stdout.txt");
        // The boot line must be the last entry, so neither "never" nor anything from the init
        // thread followed it.
        EXPECT_EQ(run.trace.back(), "boot 1 b0000000 0 800000 c0ffee 0");
        EXPECT_TRUE(wait_host_threads(threads_before)) << host_thread_count() << " host threads";
    });
}

TEST(Start, QuittingBeforeAGameStartsEndsTheRun) {
    const struct {
        std::vector<std::string> args;
        const char* label;
    } cases[] = {{{"skf"}, "no game argument"}, {{"skf", "--game", "unknown"}, "a game that is not registered"}};
    for (const auto& c : cases) {
        run_isolated([&] {
            GameRun run;
            g_run = &run;
            test_support::ScratchDir dir;
            install_game(dir.path());
            // argv needs writable characters and the case table is const, so the strings are
            // copied. The pointers stay valid because args is not changed afterwards.
            std::vector<std::string> args = c.args;
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            const int threads_before = host_thread_count();
            start_capturing(stub_config(argv), dir.path() / "stdout.txt");
            EXPECT_EQ(get_game_status(), GameStatus::Quit) << c.label;
            EXPECT_FALSE(run.entry_called) << c.label;
            // The exit comes from stub_update_gfx, which asks for it on its first call when no
            // game is started, so at least one update must have run.
            EXPECT_GT(run.update_calls.load(), 0) << c.label;
            EXPECT_TRUE(wait_host_threads(threads_before)) << c.label;
        });
    }
}

TEST(Start, TheRendererGetsTheConfiguredOrCreatedWindow) {
    const struct {
        bool create_window;
        hostos::WindowHandle configured;
        hostos::WindowHandle expected;
    } cases[] = {
        {false, {}, {}},                                           // none at all: {null, 0xFFFFFFFF}
        {true, {}, {&g_gfx_marker, 1}},                            // made by the port's callback
        {true, {&g_run, 7}, {&g_run, 7}},                          // given in the configuration
    };
    for (const auto& c : cases) {
        run_isolated([&] {
            GameRun run;
            g_run = &run;
            test_support::ScratchDir dir;
            set_config_folder(dir.path());
            std::vector<char*> argv = {const_cast<char*>("skf")};
            StartConfig config = stub_config(argv);
            config.window_handle = c.configured;
            if (!c.create_window) config.gfx_callbacks.create_window = nullptr;
            start_capturing(config, dir.path() / "stdout.txt");
            // Stops the test here if nothing was recorded, because front() on an empty list below
            // would be undefined.
            ASSERT_GE(renderer().count(test_support::RendererCall::Op::create), 1u);
            const hostos::WindowHandle got = renderer().calls().front().window;
            EXPECT_EQ(got.window, c.expected.window);
            EXPECT_EQ(got.thread_id, c.expected.thread_id);
            // The port's callback must be skipped when the configuration already has a window, so
            // only the second case expects true.
            EXPECT_EQ(run.window_created, c.create_window && c.configured.is_none());
        });
    }
}

TEST(Start, AGameWithoutAValidStoredRomNeverBoots) {
    run_isolated([] {
        GameRun run;
        g_run = &run;
        test_support::ScratchDir dir;
        install_game(dir.path());
        // The game stays registered and is named on the command line. Only its ROM file is gone,
        // which separates this case from an unknown game id.
        std::filesystem::remove(dir.path() / (std::string(game_id) + ".z64"));
        std::vector<char*> argv = {const_cast<char*>("skf"), const_cast<char*>("--game"),
                                   const_cast<char*>(mod_game_id)};
        start_capturing(stub_config(argv), dir.path() / "stdout.txt");
        EXPECT_FALSE(run.entry_called);
        EXPECT_EQ(get_game_status(), GameStatus::Quit);
    });
}

TEST(Start, ModsOfTheDataFolderAreOpenedEnabledAndTheirListRewritten) {
    run_isolated([] {
        GameRun run;
        g_run = &run;
        test_support::ScratchDir dir;
        install_game(dir.path());
        // Fields both manifests share. The game_id has to be the mod_game_id the game was
        // registered with.
        const std::string common = R"("game_id": "syn", "version": "1.0.0", "authors": [], "minimum_portrt_version": "0.1.0")";
        std::filesystem::create_directories(dir.path() / "mods" / "endless");
        std::ofstream(dir.path() / "mods" / "endless" / "mod.json")
            << R"({"id": "endless", "display_name": "Endless", "custom_gamemode": true, "enabled_by_default": false,
                  "dependencies": ["helper:1.0.0"], )"
            << common << "}";
        // The helper is packed from a folder outside mods, so its loose manifest is not found
        // there as a second mod.
        std::filesystem::create_directories(dir.path() / "staging");
        std::ofstream(dir.path() / "staging" / "mod.json")
            << R"({"id": "helper", "display_name": "Helper", "enabled_by_default": false, )" << common << "}";
        // Changing into the folder first puts mod.json at the root of the archive instead of under
        // a path.
        const std::string zip = "cd '" + (dir.path() / "staging").string() + "' && zip -q -X '" +
                                (dir.path() / "mods" / "helper.zqm").string() + "' mod.json";
        ASSERT_EQ(std::system(zip.c_str()), 0);
        // Starts with only endless enabled and a stale game mode, so the rewritten list must
        // differ from this one.
        std::ofstream(dir.path() / "mods.json") << R"({"enabled_mods": ["endless"], "latest_game_mode": "old"})";
        std::vector<char*> argv = {const_cast<char*>("skf"), const_cast<char*>("--game"), const_cast<char*>(mod_game_id),
                                   const_cast<char*>("--game-mode"), const_cast<char*>("endless")};

        const std::string out = start_capturing(stub_config(argv), dir.path() / "stdout.txt");

        EXPECT_NE(out.find("Opening mod endless\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Opening mod helper\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("Error opening mod"), std::string::npos) << out;
        EXPECT_TRUE(run.entry_called);
        EXPECT_TRUE(mods::is_mod_enabled("endless"));
        // The helper is off by default and absent from the list. It is active only because endless
        // depends on it, which counts as auto-enabled and not as enabled.
        EXPECT_FALSE(mods::is_mod_enabled("helper"));
        EXPECT_TRUE(mods::is_mod_auto_enabled("helper"));
        EXPECT_EQ(get_current_game_mode_id(), "endless");
        // The save thread rewrites the list a quiet second after the start.
        std::string list;
        // Waits up to 500 times 10 ms, about 5 seconds, and stops as soon as the new game mode
        // appears in the file.
        for (int i = 0; i < 500 && list.find("\"latest_game_mode\": \"endless\"") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::ifstream in(dir.path() / "mods.json");
            list.assign(std::istreambuf_iterator<char>(in), {});
        }
        EXPECT_NE(list.find("\"latest_game_mode\": \"endless\""), std::string::npos) << list;
        EXPECT_NE(list.find("\"enabled_mods\": [\n        \"endless\"\n    ]"), std::string::npos) << list;
        // The order lists both mods, while the enabled list above leaves out the auto-enabled
        // helper.
        EXPECT_NE(list.find("\"mod_order\": [\n        \"endless\",\n        \"helper\"\n    ]"), std::string::npos)
            << list;
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "mods.json.bak"));
    });
}

TEST(RomRead, CopiesWithTheByteSwizzleAndZeroesPastTheImage) {
    run_isolated([] {
        test_support::GuestSpace space;
        uint8_t* rdram = space.rdram();
        const std::vector<uint8_t> rom = test_support::synthetic_rom(0x100800, "SYNTHETIC");  // ends inside the copy
        set_rom_contents(rom);
        // The 0xAA fill tells zeroes written by the copy from memory it did not touch. The 4 extra
        // bytes catch a copy that runs too far.
        fill_guest(rdram, entry_vram, 0xAA, boot_copy_size + 4);
        do_rom_read(rdram, entry_vram, boot_cart_address, boot_copy_size);
        // Bytes of the copy that the image can supply: 0x100800 less the 0x1000 before the boot
        // code, or 0xFF800. From there to the end of the copy, zeroes are expected.
        const uint32_t in_image = 0x100800 - boot_rom_offset;
        // Offsets 0 to 3 cover each byte position in a word, where a wrong swizzle would show. The
        // last one is the final byte of the image.
        for (uint32_t k : {0u, 1u, 2u, 3u, 0x1234u, in_image - 1}) EXPECT_EQ(read_u8(rdram, entry_vram + k), rom[0x1000 + k]) << k;
        for (uint32_t k : {in_image, boot_copy_size - 1}) EXPECT_EQ(read_u8(rdram, entry_vram + k), 0) << k;
        EXPECT_EQ(read_u8(rdram, entry_vram + boot_copy_size), 0xAA);
        // A copy that would run past the read-write guest space stops at its end.
        do_rom_read(rdram, 0x9FFFFFFE, boot_cart_address, 16);
        // Of the 16 bytes asked for, only those at 0x9FFFFFFE and 0x9FFFFFFF fit. The second must
        // hold the second ROM byte.
        EXPECT_EQ(read_u8(rdram, 0x9FFFFFFF), rom[0x1001]);
    });
}
