// The frame builder: the exact display list of a frame, the controller
// polling, the overflow check, and the game loop's and wait_frame's handling
// of the game queue.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "boot_fixture.hpp"
#include "game/error_report.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/input_ring.hpp"
#include "game/play_clock.hpp"
#include "game/scheduler.hpp"
#include "game/screen_flow.hpp"
#include "hostos/messages.hpp"
#include "hostos/vi.hpp"
#include "support/function_patch.hpp"
#include "support/isolated.hpp"

namespace {

using namespace game;
using portrt::read_s16;
using portrt::read_u16;
using portrt::read_u32;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

constexpr uint32_t fatal_error_report_vram = 0x80083560;
constexpr uint32_t pad_poll_frame_vram = 0x8004A5F0;
// Written as one eight-byte display-list command, so the place where the screen drew can be found
// in the middle of the expected list.
constexpr uint32_t marker[2] = {0x01020304, 0x05060708};

std::vector<uint32_t> g_polled;        // current PadRecord at each pad_poll_frame
int16_t g_pads_after_poll = -1;        // >= 0: the count in use becomes this as pad_poll_frame starts
std::vector<std::string> g_reports;    // fatal_error_report: message and detail texts
std::vector<uint32_t> g_in_flight_at_stop;  // frames in flight when the sound is stopped

// Runs at the entry of pad_poll_frame.
void pad_poll_hook(uint8_t* rdram, portrt::RegisterContext*) {
    g_polled.push_back(read_u32(rdram, pad_record::current));
    // The hook runs before the body of the poll, so the new count is in memory before frame_build
    // compares its channel index again. With 3 in use and 1 written here, pad 0 is polled and the
    // loop ends at index 1.
    if (g_pads_after_poll >= 0) write_u16(rdram, frame_data::pad_poll_count, static_cast<uint16_t>(g_pads_after_poll));
}

// A screen that draws one recognisable command through the write pointer.
void fake_screen(uint8_t* rdram, portrt::RegisterContext*) {
    // The double follows the contract of a real screen: it appends at the write pointer and moves
    // the pointer on. Without the step of 8 the closing commands of the frame would land on top of
    // the marker.
    const uint32_t dl = read_u32(rdram, frame_state::frame_dl_write_ptr);
    write_u32(rdram, dl, marker[0]);
    write_u32(rdram, dl + 4, marker[1]);
    write_u32(rdram, frame_state::frame_dl_write_ptr, dl + 8);
}

std::string guest_string(const uint8_t* rdram, uint32_t at) {
    std::string s;
    // Stops at the zero byte or after 64 characters, whichever comes first, so text without a
    // terminator cannot run on through guest memory.
    for (char c; (c = static_cast<char>(portrt::read_u8(rdram, at))) != 0 && s.size() < 64; ++at) s += c;
    return s;
}

// Each report adds exactly two entries, message first and detail second, so comparing g_reports
// with a two-element list also checks that the report was made just once.
void fake_report(uint8_t* rdram, portrt::RegisterContext* ctx) {
    g_reports.push_back(guest_string(rdram, portrt::arg_u32(ctx, 0)));
    g_reports.push_back(guest_string(rdram, portrt::arg_u32(ctx, 1)));
}

// The players have no audio thread here to answer their stop commands.
void fake_music_stop(uint8_t*, portrt::RegisterContext*) {}
// Keeps the in-flight count as it stands when the stop is called. The game loop tests use it to
// tell whether the count was raised before or after the sound was stopped.
void fake_sfx_stop(uint8_t* rdram, portrt::RegisterContext*) {
    g_in_flight_at_stop.push_back(read_u32(rdram, frame_counters::in_flight));
}

// Sets up what system_init leaves for the frame builder, without its threads:
// the screen geometry, the heap, the display-list buffers and task records,
// the game queue and the scheduler's command queue.
void frame_setup(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // The boot copy is loaded first and the zeroed range cleared after it; the words, heap and
    // queues set below must come later, or the clearing could wipe those that lie in that range.
    boot_test::boot_rom().load_boot_copy(rdram);
    portrt::fill_guest(rdram, boot_memory::zeroed_start, 0, boot_memory::zeroed_end - boot_memory::zeroed_start);
    write_u32(rdram, screen_width, 400);
    write_u32(rdram, screen_height, 300);
    write_u32(rdram, screen_rect::right, 400);
    write_u32(rdram, screen_rect::bottom, 300);
    portrt::call(rdram, ctx, heap_init, boot_memory::heap_start, boot_memory::heap_size);
    portrt::call(rdram, ctx, func_800484B4);
    portrt::call(rdram, ctx, hostos::create_message_queue_portrt, boot_memory::game_queue,
                 boot_memory::game_queue_messages, boot_memory::game_queue_capacity);
    // No scheduler thread takes from this queue, so each frame_build leaves its task message
    // there. The tests can count and read the messages, but must empty the queue themselves if
    // they build many frames.
    GameScheduler sc{rdram, GameScheduler::address};
    portrt::call(rdram, ctx, hostos::create_message_queue_portrt, sc.command_queue(),
                 sc.at(GameScheduler::command_slots_offset), GameScheduler::queue_capacity);
    write_u32(rdram, tv_type::address, tv_type::ntsc);
    for (uint32_t c = 0; c < pad_channels; ++c) {
        portrt::call(rdram, ctx, input_ring_create, pad_record::of(c) + pad_record::ring);
    }
    // The entry hook only observes and the real poll still runs, while the four patches below
    // replace their functions for the whole process. That is why the tests that call this set-up
    // run inside run_isolated.
    portrt::register_entry_hook(pad_poll_frame_vram, pad_poll_hook);
    test_support::patch_for_process(func_8006CF14, fake_screen);
    test_support::patch_for_process(fatal_error_report, fake_report);
    test_support::patch_for_process(sfx_player_stop_all, fake_sfx_stop);
    test_support::patch_for_process(music_stop, fake_music_stop);
}

// Reads whole words, so the byte count should be a multiple of 4: 0x38 bytes give 14 words.
std::vector<uint32_t> words(const uint8_t* rdram, uint32_t at, uint32_t bytes) {
    std::vector<uint32_t> w;
    for (uint32_t k = 0; k < bytes; k += 4) w.push_back(read_u32(rdram, at + k));
    return w;
}

// The display list of one frame, word for word: framebuffer `fb` (physical),
// colour image width word, scissor words; the screen's marker in the middle.
std::vector<uint32_t> expected_list(uint32_t fb, uint32_t width_word, uint32_t scissor0, uint32_t scissor1,
                                    uint32_t z_width_word) {
    // Each pair of words is one command, 30 in all, which makes 60 words or 240 bytes. The
    // Z-buffer clear points the colour image at 0x400 and the next clear points it at the
    // framebuffer. Both fill rectangles and the width in the framebuffer clear are literals, since
    // they stay at 400 x 300 even when the geometry words change; only the Z width, the set-up
    // width and its scissor follow those words.
    return {
        0xDB060000, 0x00000000, 0xDB060008, fb,         0xDB06000C, 0x00000400,  // segments 0, 2, 3
        0xE3000A01, 0x00300000, 0xE200001C, 0x00000000, 0xF7000000, 0xFFFCFFFC,  // Z-buffer clear
        z_width_word, 0x00000400, 0xF663C4AC, 0x00000000, 0xE7000000, 0x00000000,
        0xE3000A01, 0x00300000, 0xE200001C, 0x00000000, 0xED000000, 0x0063C4AC,  // framebuffer clear
        0xF7000000, 0x00010001, 0xFF10018F, fb,         0xF663C4AC, 0x00000000,
        0xE7000000, 0x00000000,
        0xE7000000, 0x00000000, width_word, fb,         scissor0,   scissor1,    // frame set-up
        0xFE000000, 0x00000400, 0xDB040004, 0x00000003, 0xDB04000C, 0x00000003,
        0xDB040014, 0x0000FFFD, 0xDB04001C, 0x0000FFFD, 0xD9D0F9FA, 0x00000000,
        0xD9FFFFFF, 0x00220005, 0xDE000000, 0x800CFD70,
        marker[0],  marker[1],                                                   // the screen
        0xE9000000, 0x00000000, 0xDF000000, 0x00000000,                          // end
    };
}

TEST(FrameBuild, WritesItsDisplayListWordForWordAndSubmitsTheTask) {
    test_support::run_isolated([] {
        test_support::GuestHarness h;
        boot_test::boot_game_sections();
        // frame_build is called straight from this thread, with no start_world to provide a game
        // thread, so the thread has to be marked as one first.
        hostos::set_is_game_thread();
        uint8_t* rdram = h.rdram();
        frame_setup(rdram, h.ctx());
        // A value other than zero, so that the check on total_frames shows the clock really took
        // the scheduler's count. It is not changed between the two frames, so the total is 5 after
        // both.
        GameScheduler{rdram, GameScheduler::address}.set_retrace_count(5);

        // Widths are stored less one and scissor edges in quarter pixels, with right and bottom
        // less one pixel. Frame 1: 320 gives 0x13F; left 10 and top 20 give 0x028 and 0x050; right
        // 300 gives 299 * 4 = 0x4AC and bottom 200 gives 199 * 4 = 0x31C, hence 0xED028050 and
        // 0x004AC31C.
        const struct {
            const char* what;
            uint32_t index, width, left, top, right, bottom;
            uint32_t width_word, scissor0, scissor1, z_width_word;
        } frames[] = {
            {"frame 0 at 400 x 300", 0, 400, 0, 0, 400, 300, 0xFF10018F, 0xED000000, 0x0063C4AC, 0xFF10018F},
            {"frame 1 with other geometry words", 1, 320, 10, 20, 300, 200, 0xFF10013F, 0xED028050, 0x004AC31C,
             0xFF10013F},
        };
        // Frames built so far. The command queue and the counters are not reset between the two
        // rows, so their expected values grow with it.
        uint32_t n = 0;
        for (const auto& f : frames) {
            SCOPED_TRACE(f.what);
            write_u16(rdram, frame_state::frame_index, static_cast<uint16_t>(f.index));
            write_u32(rdram, screen_width, f.width);
            write_u32(rdram, screen_rect::left, f.left);
            write_u32(rdram, screen_rect::top, f.top);
            write_u32(rdram, screen_rect::right, f.right);
            write_u32(rdram, screen_rect::bottom, f.bottom);
            SchedulerTask task{rdram, boot_memory::frame_tasks + SchedulerTask::record_size * f.index};
            // Leaves the record as if used before. The build must save the old time to perf_times,
            // high word 1 and low word 2, before it clears the time, the state and the link; with
            // zeros here neither step would show.
            task.set_total_time(0x0000000100000002ull);
            task.set_state(3);
            task.set_next(0x80001234);
            h.call(frame_build);
            ++n;

            const uint32_t base = read_u32(rdram, frame_state::frame_dl_buffers + 4 * f.index);
            // The display list holds physical addresses, so the top three bits of the guest
            // address are dropped; the task record further down keeps the full address.
            const uint32_t fb = framebuffer::address[f.index] & 0x1FFFFFFF;
            const auto expected = expected_list(fb, f.width_word, f.scissor0, f.scissor1, f.z_width_word);
            EXPECT_EQ(words(rdram, base, 4 * static_cast<uint32_t>(expected.size())), expected);
            EXPECT_EQ(read_u32(rdram, frame_state::frame_dl_write_ptr), base + 4 * expected.size());

            EXPECT_EQ(task.data(), base);
            EXPECT_EQ(task.data_size(), 4 * expected.size());
            EXPECT_EQ(task.state(), 0u);
            EXPECT_EQ(task.next(), 0u);
            EXPECT_EQ(task.total_time(), 0u);
            EXPECT_EQ(read_u32(rdram, perf_times::task_time_high), 1u);  // the time of its previous use
            EXPECT_EQ(read_u32(rdram, perf_times::task_time_low), 2u);
            EXPECT_EQ(read_u32(rdram, perf_times::after_draw), read_u32(rdram, perf_times::after_screen));
            const uint32_t command_queue = GameScheduler::address + GameScheduler::command_queue_offset;
            const hostos::MessageQueueRecord commands{rdram, command_queue};
            // An assertion, because the slot read next is only meaningful if exactly n messages
            // are waiting. The message is the address of the task record itself.
            ASSERT_EQ(commands.valid(), static_cast<int32_t>(n));
            EXPECT_EQ(commands.slot(static_cast<int32_t>(n - 1)), task.addr());
            EXPECT_EQ(read_u32(rdram, frame_counters::submitted), n);
            EXPECT_EQ(read_u32(rdram, frame_counters::built), n);
            EXPECT_EQ(read_u32(rdram, frame_counters::most_commands), expected.size() / 2);
            // The frame's clock advance reached the scheduler's retrace count.
            EXPECT_EQ(PlayClock{rdram}.total_frames(), 5u);
        }

        // The task records as the frame set-up filled them.
        for (uint32_t i = 0; i < 2; ++i) {
            SchedulerTask t{rdram, boot_memory::frame_tasks + SchedulerTask::record_size * i};
            const uint32_t done = boot_memory::frame_done_messages + 32 * i;
            EXPECT_EQ(t.flags(), 0x63u);
            EXPECT_EQ(t.framebuffer(), framebuffer::address[i]);
            EXPECT_EQ(t.task_type(), 1u);
            // Fourteen words of pointer and size pairs, except that the fifth pair is the start
            // and end of the output buffer, 0x20000 bytes apart. The list address and size come
            // from the record because they differ from frame to frame.
            EXPECT_EQ(words(rdram, t.at(0x18), 0x38),
                      (std::vector<uint32_t>{0x800C3310, 0xD0, 0x800C33E0, 0x1000, 0x800E1830, 0x800, 0x800E21C0,
                                             0x400, 0x800E31C0, 0x801031C0, t.data(), t.data_size(), 0x800E25C0,
                                             0xC00}));
            EXPECT_EQ(t.reply_queue(), boot_memory::game_queue);
            EXPECT_EQ(t.reply_message(), done);
            EXPECT_EQ(read_s16(rdram, done), game_loop_kind::frame_done);
        }
        EXPECT_EQ(hostos::vi_pending_state().framebuffer, framebuffer::address[0]);
    });
}

TEST(FrameBuild, PollsTheControllersInUseOrAllFourForTheAccessoryWatch) {
    test_support::run_isolated([] {
        test_support::GuestHarness h;
        boot_test::boot_game_sections();
        hostos::set_is_game_thread();
        uint8_t* rdram = h.rdram();
        frame_setup(rdram, h.ctx());
        auto pad = [](uint32_t channel) { return pad_record::base + pad_record::size * channel; };
        // The flag byte overrides the count: set to 1 it polls four pads even with 0 in use. The
        // count is signed, so -1 means no polls rather than 65535. An after_poll of -1 leaves the
        // count alone.
        const struct {
            const char* what;
            uint8_t all_channels;
            int16_t in_use, after_poll;
            std::vector<uint32_t> polled;
            bool pak_byte_cleared;
        } cases[] = {
            {"the accessory watch polls all four", 1, 0, -1, {pad(0), pad(1), pad(2), pad(3)}, true},
            {"two controllers in use", 0, 2, -1, {pad(0), pad(1)}, false},
            {"none in use", 0, 0, -1, {}, false},
            {"a negative count", 0, -1, -1, {}, false},
            {"the count is read again after each poll", 0, 3, 1, {pad(0)}, false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // Nothing drains the scheduler's command queue here: empty it.
            write_u32(rdram, GameScheduler{rdram, GameScheduler::address}.command_queue() + 8, 0);
            write_u8(rdram, frame_data::pak_check_mask, c.all_channels);
            write_u16(rdram, frame_data::pad_poll_count, static_cast<uint16_t>(c.in_use));
            // Any value but 0 would do: it shows whether the build cleared the byte, which it does
            // only when all four channels are polled.
            write_u8(rdram, frame_data::pak_screen_byte, 9);
            g_pads_after_poll = c.after_poll;
            g_polled.clear();
            h.call(frame_build);
            EXPECT_EQ(g_polled, c.polled);
            EXPECT_EQ(portrt::read_u8(rdram, frame_data::pak_screen_byte), c.pak_byte_cleared ? 0 : 9);
        }
    });
}

TEST(FrameBuild, AWritePointerPastTheBufferEndsInTheFatalReport) {
    test_support::GuestHarness h;
    boot_test::boot_game_sections();
    uint8_t* rdram = h.rdram();
    boot_test::boot_rom().load_boot_copy(rdram);
    const test_support::FunctionPatch report(fatal_error_report, fake_report);
    const uint32_t base = 0x80200000;
    write_u32(rdram, frame_state::frame_dl_buffers, base);
    write_u32(rdram, frame_state::frame_dl_buffer_size, frame_state::buffer_bytes);
    write_u16(rdram, frame_state::frame_index, 0);
    // The buffer may be filled to its last byte, so a pointer at base + 0x20000 passes. One byte
    // more is already fatal, which shows that the check compares bytes and does not round down to
    // whole commands.
    const struct {
        uint32_t pointer;
        bool fatal;
    } cases[] = {{base, false}, {base + 0x20000, false}, {base + 0x20008, true}, {base + 0x20001, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pointer - base);
        g_reports.clear();
        write_u32(rdram, frame_state::frame_dl_write_ptr, c.pointer);
        h.call(func_800480E0);
        if (c.fatal) {
            // The detail is the capacity in commands, 0x20000 / 8 = 16384, and not the amount
            // used, so both fatal rows expect the same text.
            EXPECT_EQ(g_reports, (std::vector<std::string>{boot_test::overflow_message, "16384"}));
        } else {
            EXPECT_TRUE(g_reports.empty());
        }
    }
    // The second pair keeps its size at 0 and never reports.
    g_reports.clear();
    h.call(func_80048150);
    EXPECT_TRUE(g_reports.empty());
}

// ---- the game queue ----------------------------------------------------------

uint32_t retrace_message() { return GameScheduler::address + GameScheduler::retrace_message_offset; }
uint32_t reset_message() { return GameScheduler::address + GameScheduler::reset_message_offset; }
uint32_t frame_done_message(uint32_t i) { return boot_memory::frame_done_messages + 32 * i; }

void send(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t message) {
    portrt::call(rdram, ctx, hostos::send_message_portrt, boot_memory::game_queue, message, 0);
}

// Messages are addresses of records whose first halfword is the kind. Only these two need writing:
// the frame-done records already carry theirs after frame_setup.
void write_kinds(uint8_t* rdram) {
    write_u16(rdram, retrace_message(), static_cast<uint16_t>(game_loop_kind::retrace));
    write_u16(rdram, reset_message(), static_cast<uint16_t>(game_loop_kind::reset));
}

TEST(GameLoop, BuildsOnRetracesWithFewerThanTwoFramesInFlightUntilAReset) {
    test_support::run_isolated([] {
        test_support::GuestHarness h;
        boot_test::boot_game_sections();
        uint8_t* rdram = h.rdram();
        std::atomic<bool> looping{false};
        boot_test::start_world(rdram, [&](uint8_t* r, portrt::RegisterContext* ctx) {
            frame_setup(r, ctx);
            write_kinds(r);
            // All five are queued before the loop starts, so their order is fixed. In flight goes
            // 1, 2, stays 2 for the third retrace, drops to 1 on the frame-done and returns to 2
            // with the third build.
            for (uint32_t m : {retrace_message(), retrace_message(), retrace_message(), frame_done_message(0),
                               retrace_message()}) {
                send(r, ctx, m);
            }
            looping.store(true);
            game_loop(r, ctx);
        });
        ASSERT_TRUE(boot_test::wait_for([&] { return looping.load() && read_u32(rdram, frame_counters::built) == 3; }));
        ASSERT_TRUE(boot_test::wait_for(
            [&] { return hostos::MessageQueueRecord(rdram, boot_memory::game_queue).valid() == 0; }));
        // Two retraces built two frames, the third found two in flight; the
        // frame-done let the fourth build.
        EXPECT_EQ(read_u32(rdram, frame_counters::in_flight), 2u);
        EXPECT_EQ(read_u32(rdram, frame_counters::completed), 1u);
        EXPECT_EQ(read_u32(rdram, frame_counters::submitted), 3u);
        // The index alternates between 0 and 1 with each build, so three builds starting from 0
        // leave it at 1.
        EXPECT_EQ(read_u16(rdram, frame_state::frame_index), 1u);

        // A reset from outside: the sound stops before the count goes up, and
        // no frame is built after it.
        hostos::enqueue_external_message(boot_memory::game_queue, reset_message(), false, hostos::MessageSource::timer);
        // The reset adds 999999 to the 2 frames in flight. The count then stays far above the
        // limit of two, which is what keeps later retraces from building.
        ASSERT_TRUE(boot_test::wait_for([&] { return read_u32(rdram, frame_counters::in_flight) == 1000001; }));
        EXPECT_EQ(g_in_flight_at_stop, std::vector<uint32_t>{2});
        // The frame-done still counts as completed after a reset, but it only brings the huge
        // in-flight count down by one, so the retrace that follows finds no room to build.
        hostos::enqueue_external_message(boot_memory::game_queue, frame_done_message(1), false,
                                         hostos::MessageSource::timer);
        hostos::enqueue_external_message(boot_memory::game_queue, retrace_message(), false,
                                         hostos::MessageSource::timer);
        ASSERT_TRUE(boot_test::wait_for([&] { return read_u32(rdram, frame_counters::completed) == 2; }));
        ASSERT_TRUE(boot_test::wait_for(
            [&] { return hostos::MessageQueueRecord(rdram, boot_memory::game_queue).valid() == 0; }));
        EXPECT_EQ(read_u32(rdram, frame_counters::built), 3u);
    });
}

TEST(GameLoop, WaitFrameDrainsFrameDonesAndDropsRetraces) {
    test_support::run_isolated([] {
        test_support::GuestHarness h;
        boot_test::boot_game_sections();
        uint8_t* rdram = h.rdram();
        std::atomic<int> step{0};
        boot_test::start_world(rdram, [&](uint8_t* r, portrt::RegisterContext* ctx) {
            frame_setup(r, ctx);
            write_kinds(r);
            // Stands for two frames submitted and not yet completed, without building any, so
            // wait_frame has to take two frame-dones before it may return.
            write_u32(r, frame_counters::submitted, 2);
            write_u32(r, frame_counters::in_flight, 2);
            // In flight runs 2, 1 after the first frame-done, 1000000 after the reset and 999999
            // after the second frame-done. The retrace is taken and dropped, so nothing is built.
            for (uint32_t m : {retrace_message(), frame_done_message(0), reset_message(), frame_done_message(1)}) {
                send(r, ctx, m);
            }
            portrt::call(r, ctx, wait_frame);
            step.store(1);
            // Nothing outstanding: it returns without taking a message.
            send(r, ctx, retrace_message());
            // In flight is still 999999 at this point, yet the call returns at once: the wait goes
            // by submitted against completed, both 2, and not by the in-flight count.
            portrt::call(r, ctx, wait_frame);
            step.store(2);
        });
        ASSERT_TRUE(boot_test::wait_for([&] { return step.load() == 2; }));
        EXPECT_EQ(read_u32(rdram, frame_counters::completed), 2u);
        EXPECT_EQ(read_u32(rdram, frame_counters::in_flight), 999999u);
        EXPECT_EQ(read_u32(rdram, frame_counters::built), 0u);
        // The pump raised the count before it stopped the sound.
        EXPECT_EQ(g_in_flight_at_stop, std::vector<uint32_t>{1000000});
        // The one message left is the retrace sent before the second call, which proves that call
        // took nothing from the queue.
        EXPECT_EQ(hostos::MessageQueueRecord(rdram, boot_memory::game_queue).valid(), 1);
    });
}

}  // namespace
