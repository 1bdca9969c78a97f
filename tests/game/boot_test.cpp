// The game boots through the runtime's start with a recording renderer: its
// threads, one display list per retrace with at most two frames in flight,
// alternating framebuffers, and the reset path.

#include <gtest/gtest.h>

#include <xxhash.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "boot_fixture.hpp"
#include "game/error_report.hpp"
#include "game/game_audio.hpp"
#include "game/scheduler.hpp"
#include "hostos/messages.hpp"
#include "hostos/renderer.hpp"
#include "hostos/threads.hpp"
#include "portrt/game.hpp"
#include "portrt/start.hpp"
#include "support/audio_task.hpp"
#include "support/function_patch.hpp"
#include "support/isolated.hpp"
#include "support/recording_renderer.hpp"
#include "support/rom_image_files.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace game;
using portrt::read_u32;
using test_support::RecordingRenderer;
using Op = test_support::RendererCall::Op;
using Planter = test_support::GameDataPlanter;

constexpr const char* game_id = "stackfall.boot";
// run_boot spells this text out again as the value after --game, so a change here has to be made
// there too.
constexpr const char* mod_game_id = "skfboot";

// What the renderer saw of one display list, and the game's frame counters
// at that moment.
struct SeenList {
    hostos::OSTask task;
    // Commands are eight bytes long, so words 2k and 2k + 1 are the two halves of command k.
    std::vector<uint32_t> words;
    // Both are unsigned. If the completed count ran ahead of the submitted one, the difference
    // would wrap to a huge value and fail the limit of 2 as well.
    uint32_t in_flight, outstanding;  // submitted - completed
};

// State shared between the test and the callbacks of one run. The callbacks fill it in while the
// game runs, so lists, created_ids and sound_calls are touched under mutex. rdram is atomic
// instead, and stays null until on_game_init stores it.
struct BootRun {
    RecordingRenderer renderer;
    std::atomic<uint8_t*> rdram{nullptr};
    std::mutex mutex;
    std::vector<SeenList> lists;
    std::vector<int32_t> created_ids;                 // in creation order
    std::vector<std::string> sound_calls;             // the reset's calls into the audio code
    std::function<bool(BootRun&)> step;               // on the main thread each millisecond; true: quit
    std::chrono::steady_clock::time_point deadline;
    bool timed_out = false;
    // The default of 1024 bytes holds a whole idle frame of 232 bytes. A test that looks at the
    // end of longer lists has to raise it before run_boot, or the closing command is cut off.
    uint32_t capture_bytes = 0x400;  // of each display list

    // Takes the mutex itself, so a caller that already holds it would deadlock. The tests
    // therefore ask for the count before they lock.
    std::size_t list_count() {
        std::lock_guard lock(mutex);
        return lists.size();
    }
};
// The runtime's callbacks are plain functions with no argument for the test's state, so they reach
// the current run through this pointer. run_boot sets it before the start, and the BootRun must
// outlive the run.
BootRun* g_run = nullptr;

// The naming callback doubles as the record of thread creation: it copies the id out of the thread
// record and appends it before it returns the name. The expected id list in the first test rests
// on one call per created thread, in order.
std::string thread_name(const void* record) {
    int32_t id;
    std::memcpy(&id, static_cast<const uint8_t*>(record) + hostos::ThreadRecord::id_offset, 4);
    std::lock_guard lock(g_run->mutex);
    g_run->created_ids.push_back(id);
    return "Game Thread " + std::to_string(id);
}

// Stands in for the effect player's stop and notes the player's address together with the
// in-flight count at that moment. The reset test parses that last number to tell whether the stop
// came before the count was raised, so it must stay at the end of the text.
void fake_sfx_stop(uint8_t* rdram, portrt::RegisterContext* ctx) {
    std::lock_guard lock(g_run->mutex);
    g_run->sound_calls.push_back("sfx " + std::to_string(portrt::arg_u32(ctx, 0)) + " in flight " +
                                 std::to_string(read_u32(rdram, frame_counters::in_flight)));
}
void fake_music_stop(uint8_t*, portrt::RegisterContext* ctx) {
    std::lock_guard lock(g_run->mutex);
    g_run->sound_calls.push_back("music " + std::to_string(portrt::arg_u32(ctx, 0)));
}

// The first moment the test learns where guest memory is. The patches are made here so that they
// are in place before the audio start-up, whose two effect stops the reset test expects to find
// recorded.
void on_game_init(uint8_t* rdram, portrt::RegisterContext*) {
    g_run->rdram.store(rdram);
    test_support::patch_for_process(game::sfx_player_stop_all, fake_sfx_stop);
    test_support::patch_for_process(game::music_stop, fake_music_stop);
}

void update_gfx(void*) {
    // The step is asked before the clock, so a run that reaches its goal just as the deadline
    // passes still counts as finished.
    if (g_run->step(*g_run)) {
        portrt::request_exit();
    } else if (std::chrono::steady_clock::now() > g_run->deadline) {
        g_run->timed_out = true;
        portrt::request_exit();
    }
}

// Registers a synthetic game, writes its ROM where the runtime will look for it, and runs it until
// update_gfx asks for the exit. The order matters: g_run, the config folder, the sections, the
// game entry, the ROM file and the renderer script must all be ready before the start.
void run_boot(BootRun& run, const std::filesystem::path& folder,
              const test_support::RomFixture& fixture = boot_test::boot_rom()) {
    g_run = &run;
    // Shorter than the 60 seconds given to run_isolated, so a stuck game ends through timed_out
    // and the test can still report how many display lists it saw.
    run.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    const std::vector<uint8_t> rom = fixture.image();
    portrt::set_config_folder(folder);
    const game::TranslatedSections sections = game::translated_sections();
    portrt::register_section_table(sections.desc, sections.extra);
    portrt::GameEntry entry;
    // The hash is taken over the same bytes that are written to the ROM file below, so the
    // registered game and the file match whatever the fixture contains.
    entry.rom_hash = XXH3_64bits(rom.data(), rom.size());
    entry.internal_name = "STACKFALL";
    entry.display_name = "Stackfall";
    entry.game_id = game_id;
    entry.mod_game_id = mod_game_id;
    entry.save_type = portrt::SaveType::Sram;
    // The address has its top bit set, so as a 64-bit value it is sign-extended to
    // 0xFFFFFFFF8003AD80.
    entry.entry_address = static_cast<int64_t>(portrt::sign_extend32(0x8003AD80));
    entry.entry_func = game::game_rom_entry;
    entry.on_init_callback = on_game_init;
    ASSERT_TRUE(portrt::register_game(entry));
    // The file is named after the game id, here stackfall.boot.z64, and lies in the config folder
    // set above.
    test_support::write_bytes(folder / (std::string(game_id) + ".z64"), rom);

    // Copies the list's words and the counters while the list is being sent. The game alternates
    // between two list buffers, so by the end of the run the early lists have long been
    // overwritten.
    run.renderer.script().on_send_dl = [&run](const hostos::OSTask& task) {
        const uint8_t* rdram = run.rdram.load();
        SeenList seen{task, {}, 0, 0};
        for (uint32_t k = 0; k < std::min(task.data_size, run.capture_bytes); k += 4) {
            seen.words.push_back(read_u32(rdram, task.data + k));
        }
        const uint32_t submitted = read_u32(rdram, frame_counters::submitted);
        seen.outstanding = submitted - read_u32(rdram, frame_counters::completed);
        seen.in_flight = read_u32(rdram, frame_counters::in_flight);
        // The lock covers just the append. The guest memory reads above work on the local copy, so
        // they need no lock.
        std::lock_guard lock(run.mutex);
        run.lists.push_back(std::move(seen));
    };
    run.renderer.install();

    // argv wants writable strings, which literals are not, and static storage keeps them valid
    // after this function returns. argc is 3 because the closing null is not counted.
    static char arg0[] = "skf", arg1[] = "--game", arg2[] = "skfboot";
    static char* argv[] = {arg0, arg1, arg2, nullptr};
    portrt::StartConfig config;
    config.argc = 3;
    config.argv = argv;
    config.renderer_callbacks = RecordingRenderer::callbacks();
    config.gfx_callbacks = {nullptr, nullptr, update_gfx};
    config.thread_callbacks = {thread_name};
    config.keep_when_full = {true, true, true, false, false, false, true};
    config.rsp_microcode_provider = test_support::recording_microcode_provider;
    // Blocks until update_gfx requests the exit, so whatever follows run_boot in a test sees a
    // finished run.
    portrt::start(config);
}

// The last VI register blocks the renderer was shown.
std::vector<test_support::RendererCall> screen_updates(const RecordingRenderer& r) {
    std::vector<test_support::RendererCall> v;
    for (auto& c : r.calls()) {
        // The order of the calls is kept, so the last element is the newest state of the display.
        if (c.op == Op::update_screen) v.push_back(c);
    }
    return v;
}

constexpr uint32_t list_bytes = 29 * 8;  // the frame's own commands; the idle screen state draws nothing

// The step waits for 120 display lists and then takes one snapshot of threads, flags and colours
// from live guest memory. The checks come after run_boot has returned and work on that snapshot
// and on the recorded lists.
TEST(Boot, TheGameRunsItsThreadsAndBuildsOneFramePerRetrace) {
    test_support::run_isolated(
        [] {
            BootRun run;
            constexpr std::size_t frames = 120;
            // The rows are not in creation order; that order is checked separately through
            // created_ids.
            const struct {
                uint32_t record;
                int32_t id, priority;
            } threads[] = {{0x80103370, 1, 0},  {0x80103520, 50, 127}, {0x8010BC50, 4, 13}, {0x801203D0, 2, 50},
                           {0x801031C0, 6, 10}, {0x8012A860, 20, 5},   {0x8010DE40, 5, 11}, {0x801267C0, 3, 12}};
            struct ThreadSeen {
                int32_t id, priority;
                uint16_t state;
                bool alive;
            } seen[std::size(threads)] = {};
            // This start value and the 0xFF below differ from the expected zeros, so a snapshot
            // that was not taken cannot pass for a good one.
            int32_t loader_id = -1;
            uint8_t reset_flag = 0xFF;
            std::vector<uint16_t> kind_colours;
            uint32_t retraces = 0;
            std::size_t lists = 0;
            run.step = [&](BootRun& r) {
                if (r.list_count() < frames) return false;
                // Count the display lists first: a retrace comes before the list it starts.
                lists = r.list_count();
                uint8_t* rdram = r.rdram.load();
                retraces = GameScheduler{rdram, GameScheduler::address}.retrace_count();
                for (std::size_t k = 0; k < std::size(threads); ++k) {
                    const hostos::ThreadRecord t{rdram, threads[k].record};
                    // The context is reduced to a flag here, while the thread is running, because
                    // the pointer itself would mean nothing after the run.
                    seen[k] = {t.id(), t.priority(), t.state(), t.context() != nullptr};
                }
                loader_id = hostos::ThreadRecord(rdram, 0x80129610).id();
                reset_flag = portrt::read_u8(rdram, reset_flag_address);
                for (uint32_t kind = 0; kind < 7; ++kind)
                    kind_colours.push_back(portrt::read_u16(rdram, Planter::piece_colours_address(kind)));
                return true;
            };
            test_support::ScratchDir dir;
            run_boot(run, dir.path());
            ASSERT_FALSE(run.timed_out) << run.list_count() << " display lists";

            // The threads, created in this order, with their ids and priorities;
            // the init thread is the idle thread now. The resource loader never starts.
            EXPECT_EQ(run.created_ids, (std::vector<int32_t>{1, 50, 4, 2, 6, 20, 5, 3}));
            for (std::size_t k = 0; k < std::size(threads); ++k) {
                SCOPED_TRACE(threads[k].id);
                EXPECT_EQ(seen[k].id, threads[k].id);
                EXPECT_EQ(seen[k].priority, threads[k].priority);
                EXPECT_EQ(seen[k].state, 1u);
                EXPECT_TRUE(seen[k].alive);
            }
            EXPECT_EQ(loader_id, 0);
            EXPECT_EQ(reset_flag, 0);  // the reset thread still waits for the reset button
            // The gameplay start-up scaled every kind's colours, once.
            ASSERT_EQ(kind_colours.size(), 7u);
            // A second scaling pass would multiply by 16 again and give 256 times the planted
            // colour, so equality shows that it ran exactly once.
            for (uint32_t kind = 0; kind < 7; ++kind) EXPECT_EQ(kind_colours[kind], Planter::piece_colour(kind, 0) * 16);

            // About one display list per retrace, never more.
            EXPECT_LE(lists, retraces);
            // Allows a quarter of the retraces, plus a small constant, to pass without a list.
            // With 120 lists, up to 162 retraces are accepted: 4 * 120 + 8 = 488 and 3 * 162 =
            // 486.
            EXPECT_GE(4 * lists + 8, 3 * retraces) << lists << " display lists in " << retraces << " retraces";
            std::lock_guard lock(run.mutex);
            // The first two lists give the two buffer addresses. From there on, even lists must
            // use the first and odd lists the second.
            const uint32_t buffers[2] = {run.lists[0].task.data, run.lists[1].task.data};
            EXPECT_NE(buffers[0], buffers[1]);
            for (std::size_t k = 0; k < run.lists.size(); ++k) {
                SCOPED_TRACE(k);
                const SeenList& s = run.lists[k];
                // Framebuffers alternate in step with the list buffers, starting with number 0 for
                // the first list.
                const uint32_t fb = physical(framebuffer::address[k % 2]);
                EXPECT_EQ(s.task.type, 1u);
                EXPECT_EQ(s.task.data, buffers[k % 2]);
                // Fatal, because the fixed word positions read below exist only in a list of the
                // full 58 words.
                ASSERT_EQ(s.task.data_size, list_bytes);
                ASSERT_EQ(s.words.size(), list_bytes / 4);
                // Six words are the first three commands. The fourth word is this frame's
                // framebuffer, which ties the list to the buffer expected for its number.
                EXPECT_EQ(std::vector<uint32_t>(s.words.begin(), s.words.begin() + 6),
                          (std::vector<uint32_t>{0xDB060000, 0, 0xDB060008, fb, 0xDB06000C, 0x400}));
                // Words 34 to 39 are commands 17 to 19, counted from 0. The framebuffer must
                // appear here again.
                EXPECT_EQ(std::vector<uint32_t>(s.words.begin() + 34, s.words.begin() + 40),
                          (std::vector<uint32_t>{0xFF10018F, fb, 0xED000000, 0x0063C4AC, 0xFE000000, 0x400}));
                EXPECT_EQ(s.words.back(), 0u);
                EXPECT_EQ(s.words[s.words.size() - 2], 0xDF000000u);
                EXPECT_LE(s.in_flight, 2u);
                EXPECT_LE(s.outstanding, 2u);
            }

            // The display shows the game's mode on both framebuffers in turn.
            std::set<uint32_t> origins;
            uint32_t changes = 0, last = 0;
            for (const auto& u : screen_updates(run.renderer)) {
                const uint32_t origin = u.vi[hostos::kViOrigin];
                // Updates with no origin are passed over, so the mode checks and the count of
                // changes cover just those that point at a picture.
                if (origin == 0) continue;
                EXPECT_EQ(u.vi[hostos::kViWidth], boot_test::video_words::ntsc_width);
                EXPECT_EQ(u.vi[hostos::kViXScale], boot_test::video_words::x_scale);
                EXPECT_EQ(u.vi[hostos::kViYScale], boot_test::video_words::ntsc_y_scale);
                origins.insert(origin);
                // Adds 1 when the origin differs from the previous one; the first origin seen does
                // not count. Origins A, A, B, A give 2 changes.
                changes += last != 0 && origin != last;
                last = origin;
            }
            const uint32_t field_origin = boot_test::video_words::ntsc_origin;
            EXPECT_EQ(origins, (std::set<uint32_t>{physical(framebuffer::address[0]) + field_origin,
                                                   physical(framebuffer::address[1]) + field_origin}));
            // The set of origins would be complete after a single switch. This bound of 60 changes
            // for 120 lists shows that the display keeps alternating.
            EXPECT_GE(changes, frames / 2);
        },
        std::chrono::seconds(60));
}

// The title screen: eight frames load and unblank, the ninth draws the logo
// over the backdrop, centred at x 73.
TEST(Boot, TheTitleDrawsFromItsNinthFrame) {
    test_support::run_isolated(
        [] {
            BootRun run;
            // The title's lists are longer than an idle frame, and the last check reads their
            // closing command, so the whole buffer is captured.
            run.capture_bytes = frame_state::buffer_bytes;
            run.step = [](BootRun& r) { return r.list_count() >= 12; };
            test_support::ScratchDir dir;
            run_boot(run, dir.path(), boot_test::title_rom());
            ASSERT_FALSE(run.timed_out) << run.list_count() << " display lists";
            std::lock_guard lock(run.mutex);
            // The logo's first texture rectangle: x 73, y 150 - 10, in 10.2 fixed point.
            const auto logo_rectangles = [](const SeenList& s) {
                int n = 0;
                for (std::size_t k = 0; k + 1 < s.words.size(); k += 2) {
                    // The second word packs x from bit 12 upwards and y below it, both in quarter
                    // pixels: 73 * 4 is 0x124 and 140 * 4 is 0x230, which gives 0x00124230.
                    n += (s.words[k] >> 24) == 0xE4 && s.words[k + 1] == ((73u * 4) << 12 | (140u * 4));
                }
                return n;
            };
            for (std::size_t k = 0; k < 12; ++k) {
                SCOPED_TRACE(k + 1);
                const SeenList& s = run.lists[k];
                if (k < 8) {
                    // The same size as an idle frame, so the title has added no commands of its
                    // own yet.
                    EXPECT_EQ(s.task.data_size, list_bytes);
                } else {
                    EXPECT_GT(s.task.data_size, list_bytes);
                    EXPECT_EQ(logo_rectangles(s), 1);
                    EXPECT_EQ(s.words[s.words.size() - 2], 0xDF000000u);
                }
            }
        },
        std::chrono::seconds(60));
}

// The step is a small state machine: after 30 lists it sends the reset, after 20 more screen
// updates it takes a snapshot and sends the button message, and after another 20 updates with the
// reset flag raised it quits.
TEST(Boot, AResetEndsFrameBuildingAndTheResetButtonBlanksThePicture) {
    test_support::run_isolated(
        [] {
            BootRun run;
            enum { running, reset_sent, button_sent } phase = running;
            const uint32_t ntsc = video_data::vi_modes[tv_type::ntsc];
            std::size_t lists_at_reset = 0, lists_settled = 0, updates_mark = 0;
            uint32_t in_flight = 0, saved_width = 0, saved_x_scale = 0;
            uint8_t active = 1;
            run.step = [&](BootRun& r) {
                // May still be null in the first calls. It is not read from until 30 lists have
                // arrived, and by then on_game_init has stored it.
                uint8_t* rdram = r.rdram.load();
                switch (phase) {
                    case running:
                        if (r.list_count() < 30) return false;
                        // The scheduler's reset message, which nothing sends in this system.
                        hostos::enqueue_external_message(GameScheduler::address + GameScheduler::interrupt_queue_offset,
                                                         scheduler_event::reset, false, hostos::MessageSource::timer);
                        lists_at_reset = r.list_count();
                        updates_mark = r.renderer.count(Op::update_screen);
                        phase = reset_sent;
                        return false;
                    case reset_sent:
                        // Progress is measured in screen updates because display lists stop after
                        // the reset; waiting for more of them would run into the deadline.
                        if (r.renderer.count(Op::update_screen) < updates_mark + 20) return false;
                        lists_settled = r.list_count();
                        in_flight = read_u32(rdram, frame_counters::in_flight);
                        active = portrt::read_u8(rdram, scheduler_active_address);
                        saved_width = read_u32(rdram, video_reset_save::address);
                        saved_x_scale = read_u32(rdram, video_reset_save::address + 4);
                        // Then the reset button: the reset thread puts the saved
                        // fields back and blanks the picture.
                        portrt::write_u32(rdram, ntsc + vi_mode::width, 0x1234);
                        // The mode's width was just overwritten with 0x1234, so the proper width
                        // seen at the end shows that the reset thread put the saved one back.
                        hostos::enqueue_external_message(boot_memory::boot_queue, reset_button_message, false,
                                                         hostos::MessageSource::timer);
                        updates_mark = r.renderer.count(Op::update_screen);
                        phase = button_sent;
                        return false;
                    default:
                        // Both are needed: the flag shows that the reset thread ran, and the
                        // further updates give the display time to show its result.
                        return r.renderer.count(Op::update_screen) >= updates_mark + 20 &&
                               portrt::read_u8(rdram, reset_flag_address) == 1;
                }
            };
            test_support::ScratchDir dir;
            run_boot(run, dir.path());
            ASSERT_FALSE(run.timed_out);

            // A frame that was already under way may still arrive, then none.
            EXPECT_LE(lists_settled, lists_at_reset + 2);
            // The count at the end of the run equals the one taken before the button message, so
            // no list was built in the whole second wait.
            EXPECT_EQ(run.list_count(), lists_settled);
            // A minimum rather than an exact value, so frames still counted as in flight do not
            // fail the check.
            EXPECT_GE(in_flight, frame_counters::on_reset);
            EXPECT_EQ(active, 0);
            // The reset saved the VI fields as they stood.
            EXPECT_EQ(saved_width, boot_test::video_words::ntsc_width);
            EXPECT_EQ(saved_x_scale, boot_test::video_words::x_scale);
            // The game loop stopped the sound before it raised the count.
            {
                std::lock_guard lock(run.mutex);
                // The audio start-up stops the effect player twice as it
                // loads its first effect set; then come the reset's three.
                ASSERT_EQ(run.sound_calls.size(), 5u);
                // In flight 0 means the audio start-up runs before the first frame is submitted.
                const std::string start_up = "sfx " + std::to_string(0x801235B0) + " in flight 0";
                EXPECT_EQ(run.sound_calls[0], start_up);
                EXPECT_EQ(run.sound_calls[1], start_up);
                const std::string& sfx = run.sound_calls[2];
                // A search from the end limited to position 0 matches just a prefix. The number
                // after it depends on how many frames were under way, so it is left out here.
                EXPECT_EQ(sfx.rfind("sfx " + std::to_string(0x801235B0) + " in flight ", 0), 0u) << sfx;
                // Takes the number after the last space: a text ending in "in flight 1" gives 1. A
                // stop made after the count was raised would read at least on_reset.
                EXPECT_LT(std::stoul(sfx.substr(sfx.rfind(' ') + 1)), frame_counters::on_reset);
                EXPECT_EQ(run.sound_calls[3], "music " + std::to_string(0x80122010));
                EXPECT_EQ(run.sound_calls[4], "music " + std::to_string(0x80120A70));
            }
            // After the button: the saved width is back and the picture is black.
            const auto updates = screen_updates(run.renderer);
            ASSERT_FALSE(updates.empty());
            const auto& vi = updates.back().vi;
            // A horizontal scale of 0 is what blanks the picture; the vertical scale keeps its
            // normal value.
            EXPECT_EQ(vi[hostos::kViXScale], 0u);
            EXPECT_EQ(vi[hostos::kViWidth], boot_test::video_words::ntsc_width);
            EXPECT_EQ(vi[hostos::kViYScale], boot_test::video_words::ntsc_y_scale);
        },
        std::chrono::seconds(60));
}

// ---- the entry and the assertion report ---------------------------------------

struct EntrySeen {
    uint64_t a0, ra, sp;
    int calls = 0;
} g_entry;
void fake_game_boot(uint8_t*, portrt::RegisterContext* ctx) {
    // The right side is evaluated before the assignment, so the count continues from the old value
    // while the registers are replaced.
    g_entry = {ctx->gpr[portrt::reg::a0], ctx->gpr[portrt::reg::ra], ctx->gpr[portrt::reg::sp], g_entry.calls + 1};
}

// Runs the entry code by itself, with the boot function replaced by one that records the registers
// it is entered with.
TEST(Boot, TheEntryZeroesItsDataUpToTheHeapAndJumpsToTheBoot) {
    test_support::GuestHarness h;
    boot_test::boot_game_sections();
    const test_support::FunctionPatch jump(game_boot, fake_game_boot);
    uint8_t* rdram = h.rdram();
    const uint32_t zeroed = boot_memory::zeroed_end - boot_memory::zeroed_start;
    // Fills the range and 8 bytes on either side with a nonzero pattern. The entry must clear what
    // lies inside, and the margins show if it goes too far.
    portrt::fill_guest(rdram, boot_memory::zeroed_start - 8, 0xA5, zeroed + 16);
    h.ctx()->gpr[portrt::reg::a0] = 0x1234;
    h.ctx()->gpr[portrt::reg::ra] = 0x80001000;
    h.call(game_rom_entry);

    uint32_t nonzero = 0;
    // Counts the leftover words instead of checking them one by one, so a failure gives one number
    // rather than a flood of messages.
    for (uint32_t a = boot_memory::zeroed_start; a < boot_memory::zeroed_end; a += 4) {
        nonzero += read_u32(rdram, a) != 0;
    }
    EXPECT_EQ(nonzero, 0u);
    EXPECT_EQ(portrt::read_u8(rdram, boot_memory::zeroed_start - 1), 0xA5);
    // zeroed_end is exclusive: the byte at that address must still hold the pattern.
    EXPECT_EQ(portrt::read_u8(rdram, boot_memory::zeroed_end), 0xA5);
    EXPECT_EQ(g_entry.calls, 1);
    EXPECT_EQ(g_entry.a0, 0x1234u);
    // The test set ra without sign extension and the entry must leave it alone, so it is compared
    // in that form. The stack pointer is set by the entry and is expected sign-extended.
    EXPECT_EQ(g_entry.ra, 0x80001000u);
    EXPECT_EQ(g_entry.sp, portrt::sign_extend32(boot_memory::boot_stack_top));
}

std::vector<std::string> g_report;
std::string text_at(const uint8_t* rdram, uint32_t at) {
    std::string t;
    // Stops at the terminating zero or after 80 characters, so a text without a terminator cannot
    // run on through guest memory.
    for (char c; (c = static_cast<char>(portrt::read_u8(rdram, at))) != 0 && t.size() < 80; ++at) t += c;
    return t;
}
// Keeps the first argument as an address but reads the second as text during the call, since the
// buffer that holds it may not last beyond it.
void fake_report(uint8_t* rdram, portrt::RegisterContext* ctx) {
    g_report = {std::to_string(portrt::arg_u32(ctx, 0)), text_at(rdram, portrt::arg_u32(ctx, 1))};
}

TEST(Boot, AFailedCheckReportsItsExpressionAndWhere) {
    test_support::GuestHarness h;
    boot_test::boot_game_sections();
    boot_test::boot_rom().load_boot_copy(h.rdram());
    const test_support::FunctionPatch report(fatal_error_report, fake_report);
    // The two strings lie 0x100 bytes apart, far more than the 9 bytes the expression takes with
    // its terminator.
    const uint32_t expression = test_support::GuestHarness::scratch, file = expression + 0x100;
    h.write_string(expression, "row < 20");
    h.write_string(file, "board.c");
    h.call(assert_report, expression, file, 42u);
    // The expression is handed on as the same address, while file and line are formatted into the
    // second text.
    EXPECT_EQ(g_report, (std::vector<std::string>{std::to_string(expression), "board.c line 42"}));
}

}  // namespace
