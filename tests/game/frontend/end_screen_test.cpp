// The end-of-game screen over recording doubles: the reveal and its skip,
// the quit path, the timeout, the level from the listed profile, the
// accessory-pak save with scripted pak answers (the note record checked as
// raw words) and its boxes, and the hand-over.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "game/end_screen.hpp"
#include "game/fe_pages.hpp"
#include "game/fe_scene.hpp"
#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/menu_screen.hpp"
#include "game/pause_menu.hpp"
#include "game/profiles.hpp"
#include "game/rom_archive.hpp"
#include "game/save_data.hpp"
#include "game/session.hpp"
#include "game/si_manager.hpp"
#include "screen_fixture.hpp"

// Drives the end-of-game screen one frame at a time on simulated game memory and checks both the
// calls it makes and the state it leaves. Doubles replace the calls listed below; they log their
// arguments, and a test scripts their answers through actions(). The fixture seeds a two-player
// result, then a test sets the frame counter, timeout, save bits or buttons, runs frame() and
// compares. The log covers just the latest frame while game memory carries over, so steps inside
// one test build on each other and their order matters.
SCREEN_FAKE(wait_frame)
SCREEN_FAKE(sfx_set_unload)
SCREEN_FAKE(sfx_set_load)
SCREEN_FAKE(session_teardown)
SCREEN_FAKE(fe_scene_create)
SCREEN_FAKE(fe_scene_load_assets)
SCREEN_FAKE(fe_scene_open)
SCREEN_FAKE(fe_scene_close)
SCREEN_FAKE(archive_entry_size)
SCREEN_FAKE(archive_load_entry)
SCREEN_FAKE(font_load)
SCREEN_FAKE(menu_driver)
SCREEN_FAKE(sprite_mode_begin)
SCREEN_FAKE(sprite_mode_end)
SCREEN_FAKE(text_draw)
SCREEN_FAKE(text_width)
SCREEN_FAKE(image_draw)
SCREEN_FAKE(time_draw_right)
SCREEN_FAKE(profile_list_find)
SCREEN_FAKE(profile_skill_level)
SCREEN_FAKE(profile_slot_matches)
SCREEN_FAKE(profile_noop)
SCREEN_FAKE(profile_pack)
SCREEN_FAKE(si_pak_request_type0)
SCREEN_FAKE(si_pak_request_type1)
SCREEN_FAKE(si_pak_request_type2)
SCREEN_FAKE(si_pak_request_type4)
SCREEN_FAKE(stage_progress_update)
SCREEN_FAKE(stage_scene_open)

namespace {

using namespace game;
using namespace screen_test;
namespace es = end_screen;
using Names = std::vector<std::string>;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using portrt::write_u8;

// Offsets used here: +0x00 the winners, +0x01 one win flag per player, +0x05 the player count,
// +0x08 seconds and +0x18 scores with one word per player, +0x38 the shared score, +0x3C one
// pointer per player to the profile copies.
constexpr uint32_t result = 0x8011EE9C;
// The copies are 216 bytes apart, so player 1's starts at copies + 216. The name is at the start,
// and bytes 9 and 10 are what the pak save hands to profile_slot_matches.
constexpr uint32_t copies = 0x8011EB3C;
// One word of pressed buttons per controller, 184 bytes apart: controller 1's is at pressed0 +
// 184. 0x8000 is A and 0x4000 is B.
constexpr uint32_t pressed0 = 0x8011EF54;
constexpr uint32_t box_image = 0x80600000, mark_image = 0x80610000;

class EndScreen : public ScreenTest {
protected:
    EndScreen() {
        // The real heap is set up because no double covers allocation.
        h.call(heap_init, game_heap_start, game_heap_size);
        fake(wait_frame, fake_wait_frame);
        fake(sfx_set_unload, fake_sfx_set_unload);
        fake(sfx_set_load, fake_sfx_set_load);
        fake(session_teardown, fake_session_teardown);
        fake(fe_scene_create, fake_fe_scene_create);
        fake(fe_scene_load_assets, fake_fe_scene_load_assets);
        fake(fe_scene_open, fake_fe_scene_open);
        fake(fe_scene_close, fake_fe_scene_close);
        fake(archive_entry_size, fake_archive_entry_size);
        fake(archive_load_entry, fake_archive_load_entry);
        fake(font_load, fake_font_load);
        fake(menu_driver, fake_menu_driver);
        fake(sprite_mode_begin, fake_sprite_mode_begin);
        fake(sprite_mode_end, fake_sprite_mode_end);
        fake(text_draw, fake_text_draw);
        fake(text_width, fake_text_width);
        fake(image_draw, fake_image_draw);
        fake(time_draw_right, fake_time_draw_right);
        fake(profile_list_find, fake_profile_list_find);
        fake(profile_skill_level, fake_profile_skill_level);
        fake(profile_slot_matches, fake_profile_slot_matches);
        fake(profile_noop, fake_profile_noop);
        fake(profile_pack, fake_profile_pack);
        fake(si_pak_request_type0, fake_si_pak_request_type0);
        fake(si_pak_request_type1, fake_si_pak_request_type1);
        fake(si_pak_request_type2, fake_si_pak_request_type2);
        fake(si_pak_request_type4, fake_si_pak_request_type4);
        fake(stage_progress_update, fake_stage_progress_update);
        // Installed by address, unlike the doubles above, which are installed by function.
        fake_at(0x80045BDC, fake_stage_scene_open);
        // Both archive entries that the setup frame asks about report a size of 64 bytes.
        actions()["archive_entry_size"] = [](uint8_t*, portrt::RegisterContext*) { return 64u; };
        // Two players, the second won; scores and seconds of each.
        write_u8(rdram(), result + 0x05, 2);
        // One winner, with the flags 0 and 1, so player 1 is the one whose row gets the mark.
        write_u8(rdram(), result + 0x00, 1);
        write_u8(rdram(), result + 0x01, 0);
        write_u8(rdram(), result + 0x02, 1);
        write_u32(rdram(), result + 0x18, 1200);
        write_u32(rdram(), result + 0x1C, 3400);
        write_u32(rdram(), result + 0x08, 75);
        write_u32(rdram(), result + 0x0C, 80);
        // The screen reaches the profile copies through these pointers, so they must be set before
        // a frame that draws names or levels.
        write_u32(rdram(), result + 0x3C, copies);
        write_u32(rdram(), result + 0x40, copies + 216);
        write_u32(rdram(), es::mark_image, mark_image);
        write_u32(rdram(), es::box_image, box_image);
        // The screen reads its formats from game memory, so the fixture has to put them there. The
        // nine %c fields build the name of the pak note.
        h.write_string(es::note_name_format, "%c%c%c%c%c%c%c%c%c");
        h.write_string(es::score_format, "%d");
        write_u32(rdram(), 0x800E20C0, 0x80560000);  // the frame's display list
    }
    // Runs exactly one frame. The log is cleared first, so names(), count() and calls_of()
    // afterwards speak of this frame alone.
    Names frame() {
        calls().clear();
        h.call(end_screen_frame);
        return names();
    }
    uint32_t frames() { return read_u32(rdram(), es::frames); }
    // The tests see 4 here after a return to the menus and 7 after the move to the stage scene.
    // Those that watch for a change write 10 beforehand.
    uint8_t state() { return read_u8(rdram(), 0x800CFEE8); }
};

// The entered flag makes the next frame a setup frame. Without quit it reloads sounds, scene,
// images and fonts; with quit it tears the session down and opens the menus in that same frame,
// loading nothing.
TEST_F(EndScreen, FirstFrameSetsUpAndQuitOpensTheMenusAtOnce) {
    write_u32(rdram(), es::entered, 1);
    // Stale values in the frame counter and the pak channel, so the zeros checked below prove that
    // setup resets both.
    write_u32(rdram(), es::frames, 77);
    write_u8(rdram(), es::pak_channel, 3);
    // The order is part of the check: two frames are waited for and the old sound set is unloaded
    // before the session goes, and the new assets load after that.
    EXPECT_EQ(frame(), (Names{"wait_frame", "wait_frame", "sfx_set_unload", "session_teardown", "sfx_set_load",
                              "fe_scene_create", "fe_scene_load_assets", "archive_entry_size", "archive_load_entry",
                              "archive_entry_size", "archive_load_entry", "font_load", "font_load", "font_load"}));
    EXPECT_EQ(calls_of("sfx_set_load")[0].a[0], 0x800D3988u);
    const Call create = calls_of("fe_scene_create")[0];
    const uint32_t background = read_u32(rdram(), es::background);
    // The first four arguments travel in registers and the fifth on the stack, which is why the
    // background is read from stack[0].
    EXPECT_EQ((std::vector<uint32_t>{create.a[0], create.a[1], create.a[2], create.a[3], create.stack[0]}),
              (std::vector<uint32_t>{0x801290D0, 0xFFFFFFFF, 400, 300, background}));
    const Call assets = calls_of("fe_scene_load_assets")[0];
    EXPECT_EQ((std::vector<uint32_t>{assets.a[1], assets.a[2]}), (std::vector<uint32_t>{0x800D6010, 0x800D5FE8}));
    EXPECT_EQ(calls_of("archive_load_entry")[0].a[2], 85u);
    EXPECT_EQ(calls_of("archive_load_entry")[1].a[2], 156u);
    // The screen itself stores the two image pointers during setup, replacing the fixture's
    // values, and each entry must be loaded to the address stored for it: 85 to the mark, 156 to
    // the box.
    EXPECT_EQ(calls_of("archive_load_entry")[0].a[1], read_u32(rdram(), es::mark_image));
    EXPECT_EQ(calls_of("archive_load_entry")[1].a[1], read_u32(rdram(), es::box_image));
    EXPECT_EQ(calls_of("font_load")[2].a[0], 0x80128FA0u);
    EXPECT_EQ(calls_of("font_load")[2].a[1], 9u);
    EXPECT_EQ(read_u32(rdram(), es::entered), 0u);
    EXPECT_EQ(frames(), 0u);
    EXPECT_EQ(read_u8(rdram(), es::pak_channel), 0u);

    // The quit path, with one player: the first lists.
    write_u8(rdram(), result + 0x05, 1);
    // Setup cleared this flag, so it has to be raised again for the second entry.
    write_u32(rdram(), es::entered, 1);
    write_u32(rdram(), es::quit, 1);
    // A left-over timeout must not survive the quit path, or a later visit would start partly
    // timed out.
    write_u32(rdram(), es::timeout, 55);
    EXPECT_EQ(frame(), (Names{"wait_frame", "session_teardown", "fe_scene_open"}));
    EXPECT_EQ(calls_of("fe_scene_open")[0].a[0], 0x800D5850u);
    EXPECT_EQ(calls_of("fe_scene_open")[0].a[1], 0x800D5808u);
    EXPECT_EQ(state(), 4u);
    EXPECT_EQ(read_u8(rdram(), 0x800CFD48), 1u);
    EXPECT_EQ(read_u32(rdram(), es::timeout), 0u);
    EXPECT_EQ(read_u32(rdram(), es::entered), 0u);
}

// A on controller 0 moves the counter to the next of 30, 60, 90 and 120, and the frame then adds
// its own 1: 10 and 29 both become 31, 30 becomes 61, 90 becomes 121. From 121 on the same button
// leaves instead, and the counter stays. A on controller 1 and B just let the frame count, as 121
// to 122 shows.
TEST_F(EndScreen, ASkipsTheRevealInStepsAndLeavesOnlyAfterFrame120) {
    // With no leaving frames left to draw, the hand-over happens in the very frame that decides to
    // leave.
    write_u8(rdram(), es::leave_frames, 0);
    const struct {
        uint32_t at, buttons0, buttons1, after;
        bool scores, leaves;
    } table[] = {
        {10, 0x8000, 0, 31, true, false},    {10, 0, 0x8000, 11, false, false}, {29, 0x8000, 0, 31, true, false},
        {30, 0x8000, 0, 61, true, false},    {89, 0x8000, 0, 91, true, false},  {90, 0x8000, 0, 121, true, false},
        {120, 0x8000, 0, 121, true, false},  {121, 0x8000, 0, 121, false, true}, {121, 0, 0x8000, 122, true, false},
        {121, 0x4000, 0, 122, true, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.at);
        write_u32(rdram(), es::frames, row.at);
        // Leaving drives the timeout to 3000, as the last test shows, so each row starts it from 0
        // to keep a leaving row from affecting the next one.
        write_u32(rdram(), es::timeout, 0);
        write_u8(rdram(), 0x800CFEE8, 10);
        write_u32(rdram(), pressed0, row.buttons0);
        write_u32(rdram(), pressed0 + 184, row.buttons1);
        frame();
        EXPECT_EQ(frames(), row.after);
        // The jump counts at once: from 10, A brings the scores up in the same frame, while a
        // plain step to 11 shows none.
        EXPECT_EQ(count("time_draw_right") != 0, row.scores);
        // A frame that leaves does not reach menu_driver, so its absence marks the hand-over.
        EXPECT_EQ(count("menu_driver") == 0, row.leaves);
        EXPECT_EQ(state() == 4, row.leaves);
    }
}

// Counter 121 is past the last reveal step, so the whole result is drawn in one frame and its
// order and positions can be checked together.
TEST_F(EndScreen, ResultsDrawNamesLevelsScoresMarksAndTheSharedScore) {
    write_u32(rdram(), es::frames, 121);
    write_u32(rdram(), result + 0x38, 7);
    // One fixed width for any text keeps positions that depend on a measured width predictable.
    actions()["text_width"] = [](uint8_t*, portrt::RegisterContext*) { return 21u; };
    frame();
    const auto texts = calls_of("text_draw");
    // Name, level of each player, then the scores, then the shared line.
    ASSERT_EQ(texts.size(), 7u);
    const uint32_t font8 = 0x80128F28;
    // The second player's row lies 25 below the first: 94 and 119 for name and level, 93 and 118
    // for the scores.
    const struct {
        uint32_t x, y;
    } where[] = {{46, 94}, {156, 94}, {46, 119}, {156, 119}, {230, 93}, {230, 118}, {62, 195}};
    for (uint32_t k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(texts[k].a[0], 0x800E20C0u);
        EXPECT_EQ(texts[k].a[1], font8);
        EXPECT_EQ(texts[k].a[2], where[k].x);
        EXPECT_EQ(texts[k].a[3], where[k].y);
    }
    // The name is drawn straight from the start of the profile copy, so the text pointer equals
    // the copy's address.
    EXPECT_EQ(texts[0].stack[0], copies);
    EXPECT_EQ(texts[2].stack[0], copies + 216);
    const auto times = calls_of("time_draw_right");
    ASSERT_EQ(times.size(), 2u);
    // Seconds are turned into frames at 60 a second before they are drawn: 80 seconds become 4800.
    EXPECT_EQ((std::vector<uint32_t>{times[1].a[0], times[1].a[1], times[1].a[2], times[1].a[3]}),
              (std::vector<uint32_t>{80 * 60, font8, 333, 118}));
    const auto marks = calls_of("image_draw");
    // Just one mark is expected, in the second player's row, since player 0's win flag is 0.
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ((std::vector<uint32_t>{marks[0].a[1], marks[0].a[2], marks[0].a[3], marks[0].stack[0]}),
              (std::vector<uint32_t>{mark_image, 0, 12, 115}));

    // One player: no mark even for the winner.
    write_u8(rdram(), result + 0x05, 1);
    write_u8(rdram(), result + 0x01, 1);
    frame();
    EXPECT_EQ(count("image_draw"), 0u);
}

// The level is first worked out from the profile copy and later from the profile found in the
// list, whose address is at +0xC of the node. The frame adds 1 before it draws, so a counter of 89
// draws frame 90 with the copy, and 90 draws frame 91 with the listed profile.
TEST_F(EndScreen, LevelComesFromTheListedProfileFromFrame91) {
    constexpr uint32_t node = 0x80540000, listed = 0x80540100;
    write_u32(rdram(), node + 0xC, listed);
    // Only player 0's copy is found. Player 1 gets 0, which must leave the level on that player's
    // own copy.
    actions()["profile_list_find"] = [](uint8_t*, portrt::RegisterContext* c) {
        return portrt::arg_u32(c, 1) == 0x8011EB3C ? node : 0u;
    };
    const struct {
        uint32_t at;
        uint32_t first, second;
    } table[] = {{89, copies, copies + 216}, {90, listed, copies + 216}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.at);
        write_u32(rdram(), es::frames, row.at);
        frame();
        const auto levels = calls_of("profile_skill_level");
        ASSERT_EQ(levels.size(), 2u);
        EXPECT_EQ(levels[0].a[0], row.first);
        EXPECT_EQ(levels[1].a[0], row.second);
    }
    EXPECT_EQ(calls_of("profile_list_find")[0].a[0], 0x800D2D98u);
    // A node without a profile keeps the copy.
    write_u32(rdram(), node + 0xC, 0);
    frame();
    EXPECT_EQ(calls_of("profile_skill_level")[0].a[0], copies);
}

// Seconds spent on a save box must not eat into the time the results stay up. With a save pending
// the timeout stays at 2998 and the counter at 50; once the bit is clear both move by 1 a frame,
// and the frame that brings the timeout to 3000 leaves.
TEST_F(EndScreen, TimeoutCountsOnlyWithNoSavePendingAndThenLeaves) {
    write_u32(rdram(), es::frames, 50);
    write_u8(rdram(), es::leave_frames, 0);
    write_u32(rdram(), es::timeout, 2998);
    write_u8(rdram(), es::unsaved, 1);
    // A nonzero status means that a box is up, so this frame waits for an answer and sends no new
    // request.
    write_u8(rdram(), es::pak_status, 1);
    frame();
    EXPECT_EQ(read_u32(rdram(), es::timeout), 2998u);
    EXPECT_EQ(frames(), 50u);  // the reveal waits for the save
    write_u8(rdram(), es::unsaved, 0);
    frame();
    EXPECT_EQ(read_u32(rdram(), es::timeout), 2999u);
    EXPECT_EQ(frames(), 51u);
    frame();
    EXPECT_EQ(state(), 4u);
    EXPECT_EQ(count("menu_driver"), 0u);
}

// Each bit of unsaved belongs to one channel, so 0b10 is a save for channel 1, and controller 1
// has to answer for it.
TEST_F(EndScreen, FailingPakShowsTheFirstBoxUntilB) {
    write_u32(rdram(), es::frames, 40);
    write_u8(rdram(), es::unsaved, 0b10);
    write_u8(rdram(), es::pak_channel, 0);
    // Each kind of request fails, so the sequence must stop at the first one: status becomes 1 and
    // the note search of type 4 is not reached.
    for (const char* answer : {"si_pak_request_type0", "si_pak_request_type1", "si_pak_request_type2",
                               "si_pak_request_type4"})
        actions()[answer] = [](uint8_t*, portrt::RegisterContext*) { return 0x1Fu; };
    frame();  // channel 0 has nothing to save
    EXPECT_EQ(read_u8(rdram(), es::pak_channel), 1u);
    frame();
    EXPECT_EQ(calls_of("si_pak_request_type0")[0].a[1], 1u);
    EXPECT_EQ(read_u8(rdram(), es::pak_status), 1u);
    EXPECT_EQ(count("si_pak_request_type4"), 0u);
    for (int f = 0; f < 3; ++f) {
        frame();
        // While the box is up the pak is left alone; only A asks again.
        EXPECT_EQ(count("si_pak_request_type0"), 0u);
        ASSERT_EQ(count("image_draw"), 1u);
        EXPECT_EQ(calls_of("image_draw")[0].a[1], box_image);
        EXPECT_EQ(calls_of("image_draw")[0].a[3], 50u);
        EXPECT_EQ(calls_of("image_draw")[0].stack[0], 40u);
        EXPECT_EQ(count("text_draw"), 9u);
    }
    // Controller 0's B does not answer for controller 1.
    write_u32(rdram(), pressed0, 0x4000);
    frame();
    EXPECT_EQ(read_u8(rdram(), es::unsaved), 0b10);
    write_u32(rdram(), pressed0, 0);
    // A retries next frame.
    write_u32(rdram(), pressed0 + 184, 0x8000);
    // A just clears the status. The new request goes out in the frame after, where the failing pak
    // puts the status back to 1.
    frame();
    EXPECT_EQ(read_u8(rdram(), es::pak_status), 0u);
    frame();
    EXPECT_EQ(count("si_pak_request_type0"), 1u);
    write_u32(rdram(), pressed0 + 184, 0x4000);
    // B drops the save bit and the status together, so the next frame finds nothing pending and
    // the reveal can move on.
    frame();
    EXPECT_EQ(read_u8(rdram(), es::unsaved), 0u);
    EXPECT_EQ(read_u8(rdram(), es::pak_status), 0u);
    EXPECT_EQ(frames(), 40u);
    frame();
    EXPECT_EQ(frames(), 41u);  // the reveal goes on where it stopped
}

// Mended: a channel past the byte's eight bits counts as one with nothing to
// save instead of shifting out of range.
TEST_F(EndScreen, ChannelsOnlyMoveUpAndPastTheBitsCountAsClear) {
    write_u32(rdram(), es::frames, 40);
    // One frame moves the channel by at most 1. Channel 0 with 0b1000 goes to 1, 2 goes to 3, and
    // 3 stays because its bit is set and the save is tried. Channel 255 wraps to 0 because the
    // counter is a single byte.
    const struct {
        uint8_t channel, unsaved, after;
        bool tried;
    } table[] = {{0, 0b1000, 1, false}, {2, 0b1000, 3, false}, {3, 0b1000, 3, true}, {8, 0xFF, 9, false},
                 {200, 0xFF, 201, false}, {255, 0x80, 0, false}};
    for (const auto& row : table) {
        SCOPED_TRACE(int(row.channel));
        write_u8(rdram(), es::pak_channel, row.channel);
        write_u8(rdram(), es::unsaved, row.unsaved);
        // The tried row ends with an error status, which would make the following frame show a box
        // instead of looking at its channel.
        write_u8(rdram(), es::pak_status, 0);
        actions()["si_pak_request_type0"] = [](uint8_t*, portrt::RegisterContext*) { return 0x1Fu; };
        frame();
        EXPECT_EQ(read_u8(rdram(), es::pak_channel), row.after);
        EXPECT_EQ(count("si_pak_request_type0"), row.tried ? 1u : 0u);
        // The unsaved byte is nonzero in all of the rows, so the reveal stands still even when the
        // current channel has nothing to do.
        EXPECT_EQ(frames(), 40u);
    }
}

// A whole save in one frame: look up a note by name, read its start, compare the identity bytes,
// and on a mismatch try the next name. On a match the profile is packed into the buffer and
// written to that note.
TEST_F(EndScreen, MatchingNoteGetsThePackedProfile) {
    write_u32(rdram(), es::frames, 40);
    write_u8(rdram(), es::unsaved, 0b1);
    write_u8(rdram(), copies + 9, 0x12);
    write_u8(rdram(), copies + 10, 0x34);
    struct Seen {
        uint32_t words[8];
    };
    // Static so that the lambda can use it without a capture, and therefore cleared by hand before
    // use.
    static std::vector<Seen> seen;
    seen.clear();
    // Try 0 finds no note, try 1 another game's note, try 2 ours as note 15.
    actions()["si_pak_request_type4"] = [](uint8_t* r, portrt::RegisterContext* c) {
        Seen s{};
        // The record is copied during the call because the tries differ in one byte, and a saved
        // pointer would later show only what was left there last.
        for (uint32_t k = 0; k < 8; ++k) s.words[k] = portrt::read_u32(r, portrt::arg_u32(c, 1) + 4 * k);
        seen.push_back(s);
        // Picks the answer by the number of the try. There are exactly three, matching the three
        // tries asserted below.
        return std::deque<uint32_t>{0x5F, 4, 0x0F}[seen.size() - 1];
    };
    actions()["profile_slot_matches"] = results({0, 1});
    frame();
    ASSERT_EQ(seen.size(), 3u);
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(seen[k].words[0], 128u);
        EXPECT_EQ(seen[k].words[1], 0x58534B46u);
        // The only part that changes from try to try is this byte: 0x1A, 0x1B, then 0x1C.
        EXPECT_EQ(seen[k].words[2], 0x4B370000u | (0x1Au + k) << 8);
        EXPECT_EQ(seen[k].words[3], 0x00002C2Du);
        EXPECT_EQ(seen[k].words[4], 0x1A1C241Fu);
        EXPECT_EQ(seen[k].words[5], 0x1A252500u);
        EXPECT_EQ(seen[k].words[6], 0u);
        EXPECT_EQ(seen[k].words[7], 0u);
    }
    const auto reads = calls_of("si_pak_request_type1");
    // Two reads for three tries, because the first try found no note to read. Each successful
    // lookup costs one read.
    ASSERT_EQ(reads.size(), 2u);
    const uint32_t b = reads[0].stack[0];
    // The read takes 32 bytes from offset 0 of note 15, enough for the comparison, while the write
    // below sends the full 128.
    EXPECT_EQ((std::vector<uint32_t>{reads[1].a[0], reads[1].a[1], reads[1].a[2], reads[1].a[3], reads[1].stack[1]}),
              (std::vector<uint32_t>{0x8010DE40, 15, 32, 0, 0}));
    // The second comparison is the one that matches; it gets the buffer just read and the identity
    // bytes 0x12 and 0x34 of player 0's copy.
    const Call match = calls_of("profile_slot_matches")[1];
    EXPECT_EQ((std::vector<uint32_t>{match.a[0], match.a[1], match.a[2]}), (std::vector<uint32_t>{b, 0x12, 0x34}));
    EXPECT_EQ(calls_of("profile_pack")[0].a[0], copies);
    EXPECT_EQ(calls_of("profile_pack")[0].a[1], b);
    EXPECT_EQ(calls_of("profile_pack")[0].a[2], 0u);
    const auto writes = calls_of("si_pak_request_type2");
    ASSERT_EQ(writes.size(), 1u);
    // The buffer that was read and packed is also the one written, to the same note 15 and from
    // its start.
    EXPECT_EQ((std::vector<uint32_t>{writes[0].a[1], writes[0].a[2], writes[0].a[3], writes[0].stack[0],
                                     writes[0].stack[1]}),
              (std::vector<uint32_t>{15, 128, 0, b, 0}));
    EXPECT_EQ(read_u8(rdram(), es::unsaved), 0u);
    EXPECT_EQ(read_u8(rdram(), es::pak_status), 0u);
}

// Status 3 means that no note matched, status 2 that the write failed. The two differ in box as
// well: 3 uses its own placement and ten texts, while 2 is drawn where the first box goes.
TEST_F(EndScreen, MissingNoteShowsTheThirdBoxAndFailedWriteTakesAOrB) {
    write_u32(rdram(), es::frames, 40);
    write_u8(rdram(), es::unsaved, 0b1);
    actions()["si_pak_request_type4"] = [](uint8_t*, portrt::RegisterContext*) { return 0x5Fu; };
    frame();
    // The search gives up after 16 names, all within one frame.
    EXPECT_EQ(count("si_pak_request_type4"), 16u);
    EXPECT_EQ(read_u8(rdram(), es::pak_status), 3u);
    frame();
    ASSERT_EQ(count("image_draw"), 1u);
    EXPECT_EQ(calls_of("image_draw")[0].a[3], 52u);
    EXPECT_EQ(calls_of("image_draw")[0].stack[0], 41u);
    EXPECT_EQ(count("text_draw"), 10u);
    // A returns the status to 0, so the next frame searches again, this time with the answers
    // scripted below.
    write_u32(rdram(), pressed0, 0x8000);
    frame();
    EXPECT_EQ(read_u8(rdram(), es::pak_status), 0u);
    write_u32(rdram(), pressed0, 0);

    // Mended: a failed write shows the first box and B gives up.
    actions()["si_pak_request_type4"] = [](uint8_t*, portrt::RegisterContext*) { return 2u; };
    actions()["profile_slot_matches"] = [](uint8_t*, portrt::RegisterContext*) { return 1u; };
    actions()["si_pak_request_type2"] = [](uint8_t*, portrt::RegisterContext*) { return 0xBFu; };
    frame();
    EXPECT_EQ(read_u8(rdram(), es::pak_status), 2u);
    frame();
    ASSERT_EQ(count("image_draw"), 1u);
    EXPECT_EQ(calls_of("image_draw")[0].a[3], 50u);
    write_u32(rdram(), pressed0, 0x4000);
    frame();
    EXPECT_EQ(read_u8(rdram(), es::unsaved), 0u);
}

// The stage scene follows only if there was a winner and stage_progress_update answers nonzero;
// otherwise the menus open, with the list at 0x800D5850 for one player and 0x800D5D48 for two. On
// the way to the stage, the return screen is 6 for two players when the second copy's byte 0xD0 is
// 0, and 5 otherwise.
TEST_F(EndScreen, HandOverGoesToTheStageSceneOnlyWhenWinnersMovedTheProgressOn) {
    const struct {
        uint8_t winners, players, picked;
        uint32_t progress;
        uint8_t state, screen_return;
        uint32_t list_a;
    } table[] = {
        {1, 2, 0, 1, 7, 6, 0}, {1, 1, 0, 1, 7, 5, 0}, {1, 2, 1, 1, 7, 5, 0},
        {0, 2, 0, 1, 4, 0, 0x800D5D48}, {1, 2, 0, 0, 4, 0, 0x800D5D48}, {1, 1, 0, 0, 4, 0, 0x800D5850},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << int(row.winners) << int(row.players) << int(row.picked) << row.progress);
        write_u8(rdram(), result + 0x00, row.winners);
        write_u8(rdram(), result + 0x05, row.players);
        write_u8(rdram(), copies + 216 + 0xD0, row.picked);
        write_u8(rdram(), 0x801109F0, 0);
        write_u8(rdram(), 0x800CFEE8, 10);
        // Read as a signed byte: 0xFE must reach stage_scene_open as 0xFFFFFFFE, which is -2.
        write_u8(rdram(), 0x800CF830, 0xFE);
        write_u8(rdram(), 0x800CF838, 3);
        write_u8(rdram(), 0x800D3CF0, 1);
        // An expired timeout makes the frame leave without a button, and zero leaving frames make
        // it hand over at once.
        write_u32(rdram(), es::timeout, 3000);
        write_u8(rdram(), es::leave_frames, 0);
        actions()["stage_progress_update"] = [&](uint8_t*, portrt::RegisterContext*) { return row.progress; };
        frame();
        EXPECT_EQ(state(), row.state);
        EXPECT_EQ(read_u8(rdram(), 0x801109F0), row.screen_return);
        // The hand-over sets the count back to 2, ready for the next time the screen leaves.
        EXPECT_EQ(read_u8(rdram(), es::leave_frames), 2u);
        EXPECT_EQ(count("fe_scene_close"), 1u);
        if (row.state == 7) {
            ASSERT_EQ(count("stage_scene_open"), 1u);
            EXPECT_EQ(calls_of("stage_scene_open")[0].a[0], 0xFFFFFFFEu);
            EXPECT_EQ(read_u8(rdram(), 0x8011EEF8), 3u);
            EXPECT_EQ(read_u8(rdram(), 0x800D3CF0), 0u);
            EXPECT_EQ(count("fe_scene_open"), 0u);
        } else {
            EXPECT_EQ(count("stage_scene_open"), 0u);
            ASSERT_EQ(count("fe_scene_open"), 1u);
            EXPECT_EQ(calls_of("fe_scene_open")[0].a[0], row.list_a);
            EXPECT_EQ(read_u8(rdram(), 0x800CFD48), 1u);
        }
    }
}

// With leave_frames at 2 the screen draws two more frames showing one image and hands over in the
// third. The normal result and menu drawing is skipped in those two.
TEST_F(EndScreen, LeavingFramesDrawThePagesFirstElementBeforeTheHandOver) {
    constexpr uint32_t element = 0x80550000;
    write_u32(rdram(), 0x801291F4, element);
    // Eight different words, so a swapped or missing image_draw argument shows up. The first three
    // go to registers after the display list, the other five to the stack.
    for (uint32_t k = 0; k < 8; ++k) write_u32(rdram(), element + 4 * k, 0x100 + k);
    write_u8(rdram(), es::leave_frames, 2);
    write_u32(rdram(), es::frames, 130);
    write_u32(rdram(), pressed0, 0x8000);
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(frame(), (Names{"sprite_mode_begin", "image_draw", "sprite_mode_end"}));
        const Call d = calls_of("image_draw")[0];
        EXPECT_EQ((std::vector<uint32_t>{d.a[1], d.a[2], d.a[3], d.stack[0], d.stack[1], d.stack[2], d.stack[3],
                                         d.stack[4]}),
                  (std::vector<uint32_t>{0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107}));
        write_u32(rdram(), pressed0, 0);  // the timeout keeps it leaving
    }
    // The A press set the timeout to 3000 and it stays there, so the screen goes on leaving after
    // the button is released.
    EXPECT_EQ(read_u32(rdram(), es::timeout), 3000u);
    frame();
    EXPECT_EQ(state(), 4u);
}

}  // namespace
