// The menu widget on fixture pages: its start delay, browsing along the name
// ring with the holder bits, taking and leaving the widget, the new-name
// limits, the music list, the name entry with its grid and special names,
// and the fourteen message boxes drawn and answered as the table gives them.

#include <gtest/gtest.h>

#include <tuple>

#include "game/frame.hpp"
#include "widget_fixture.hpp"

namespace {

using namespace widget_test;

// One bit per key, in the layout of the N64 controller's button word, with UP to RIGHT on the
// D-pad. A test passes one of these to frame() as a key word.
constexpr uint32_t A = 0x8000, B = 0x4000, START = 0x1000, UP = 0x800, DOWN = 0x400, LEFT = 0x200, RIGHT = 0x100;

// Adds nothing to WidgetTest; it gives these tests a suite name of their own, next to NameEntry,
// which adds helpers for typing.
class MenuWidget : public WidgetTest {};

TEST_F(MenuWidget, FirstTwoCallsOnlyCountTheDelay) {
    widget(single_widget, 0xFD, 0, 255, head);
    // The other tests act on their first frame after widget(), so the delay byte has to be put
    // back to 0 here, after that call and not before it.
    write_u8(rdram(), single_widget + mw::delay, 0);
    // A is pressed on each of these calls, yet the widget stays idle (operator 255) and makes no
    // calls; just the delay byte moves, 0 to 1 to 2.
    for (uint8_t expected : {1, 2}) {
        frame(single_widget, 0, A);
        EXPECT_TRUE(calls().empty());
        EXPECT_EQ(byte(single_widget + mw::delay), expected);
        EXPECT_EQ(byte(single_widget + mw::op), 255);
    }
    frame(single_widget, 0, A);
    EXPECT_EQ(byte(single_widget + mw::op), 0);  // taken on the third call
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{4}));
}

// The ring: head, a free plain entry X, a name on controller 2's pak, a free
// cartridge name C, a cartridge name H that controller 2 holds, the new-name entry.
TEST_F(MenuWidget, WalkFollowsHolderBitsAndPakOwners) {
    // The upper half of a flags byte is a holder bit, 0x10 << controller: controller 1 turns 0x0D
    // into 0x2D, controller 2 into 0x4D, and controller 3 turns 0x03 into 0x83. The pak name p2
    // differs: its upper half is its owner's number, so 0x2C stays as it is when controller 2
    // walks onto it.
    const uint32_t x = plain_node(0x80470000, 3);
    const uint32_t p2 = stored_node(0x2C, 1, 1);
    const uint32_t c = stored_node(0x0D, 2, 2);
    const uint32_t held = stored_node(0x4D, 3, 3);
    // The order given here is the order of the walk: DOWN and RIGHT go forward through it, UP and
    // LEFT go back.
    link({head, x, p2, c, held, new_name});
    // One step of the walk: the operator leaves `start`, which carries `start_flags`, and must
    // stop on `reached`. `flags_after` names the entries whose holder bits are checked, the one
    // left as well as the one taken.
    struct Case {
        const char* what;
        uint8_t op;
        uint32_t start;
        uint8_t start_flags;
        uint32_t direction;
        uint32_t reached;
        std::vector<std::pair<uint32_t, uint8_t>> flags_after;
    };
    // The plain entry is judged by the way the operator comes to it: controller 1 going down from
    // the head leaves it at 0x03, but coming back up from the cartridge name it takes it as 0x23.
    // An entry that belongs to someone else is stepped over within the same key press.
    const std::vector<Case> cases = {
        {"from the head onto a plain entry: not held", 1, head, 0x0E, DOWN, x, {{x, 0x03}, {head, 0x0E}}},
        {"back past controller 2's pak name onto the plain entry: held", 1, c, 0x2D, UP, x, {{x, 0x23}, {c, 0x0D}}},
        {"controller 2 reaches its own pak name, unheld", 2, x, 0x43, RIGHT, p2, {{x, 0x03}, {p2, 0x2C}}},
        {"past the other pak's name a free cartridge name becomes held", 1, x, 0x23, DOWN, c,
         {{c, 0x2D}, {x, 0x03}, {p2, 0x2C}}},
        {"a held name is passed over", 1, c, 0x2D, DOWN, new_name, {{held, 0x4D}, {c, 0x0D}, {new_name, 0x0F}}},
        {"left walks backward onto the head", 3, x, 0x83, LEFT, head, {{head, 0x0E}, {x, 0x03}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The three entries are set free again before the start flags are written. The start entry
        // can be x or c itself, so its own write must come last or the reset would wipe its holder
        // bit.
        write_u8(rdram(), x + pn::flags, 0x03);
        write_u8(rdram(), c + pn::flags, 0x0D);
        write_u8(rdram(), p2 + pn::flags, 0x2C);
        write_u8(rdram(), k.start + pn::flags, k.start_flags);
        widget(multi_widget0, 0xFD, 0, k.op, k.start);
        set_page(multi_page);
        frame(multi_widget0, k.op, 0, k.direction);
        EXPECT_EQ(word(multi_widget0 + mw::node), k.reached);
        for (const auto& [node, flags] : k.flags_after) EXPECT_EQ(byte(node + pn::flags), flags) << std::hex << node;
        // Sound 1 is played once per key press, however many entries were passed over on the way.
        EXPECT_EQ(sounds(), (std::vector<uint32_t>{1}));
    }
}

// With the only other name held by controller 2 and no head or new-name entry to stop on, the walk
// can end only where it began. That works because the operator's own bit is dropped before the
// search; with it still set, a would be passed over like b.
TEST_F(MenuWidget, WalkRoundARingOfHeldNamesStaysPut) {
    const uint32_t a = stored_node(0x2D, 1, 1), b = stored_node(0x4D, 2, 2);
    link({a, b});
    widget(multi_widget0, 0xFD, 0, 1, a);
    frame(multi_widget0, 1, 0, DOWN);
    EXPECT_EQ(word(multi_widget0 + mw::node), a);
    EXPECT_EQ(byte(a + pn::flags), 0x2D);  // let go, then taken again as the walk comes round
    EXPECT_EQ(byte(b + pn::flags), 0x4D);
}

TEST_F(MenuWidget, AnotherControllerTakesAWidgetAndBLeavesTheListsByKind) {
    // Controller 2 takes an idle per-player widget on the head: its holder bit is cleared, not set.
    set_page(multi_page);
    // 0x4E is the head with controller 2's bit already set, so that the clearing to 0x0E can be
    // seen. The confirmed byte is set to 1 for the same reason.
    write_u8(rdram(), head + pn::flags, 0x4E);
    widget(multi_widget0, 0xFD, 0, 255, head);
    write_u8(rdram(), multi_widget0 + mw::confirmed, 1);
    frame(multi_widget0, 2, A);
    EXPECT_EQ(byte(multi_widget0 + mw::op), 2);
    EXPECT_EQ(byte(multi_widget0 + mw::confirmed), 0);
    EXPECT_EQ(byte(head + pn::flags), 0x0E);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{4}));
    // Only the operator's own calls browse.
    frame(multi_widget0, 1, 0, DOWN);
    EXPECT_TRUE(calls().empty());

    // B on the four list kinds closes the list onto the pak page item of the kind.
    set_page(pak_page);
    // Each pair is the list's kind and the cursor position expected once B has closed it.
    const std::vector<std::pair<uint8_t, uint32_t>> kinds = {{0xFF, 7}, {0xFE, 5}, {0xFB, 6}, {0xFA, 4}};
    for (const auto& [kind, item] : kinds) {
        SCOPED_TRACE(kind);
        // A new name is made in each round because closing the list takes the last one out of the
        // ring. 0x1D marks it as held by controller 0, the operator.
        const uint32_t n = stored_node(0x1D, 9, 9);
        link({head, n, new_name});
        widget(pak_widget, kind, 0, 0, n);
        write_u32(rdram(), cursor, 2);
        // Seeded with 0x405 so that the 8 written on closing shows up as a change.
        write_u16(rdram(), 0x800D4498, 0x405);
        frame(pak_widget, 0, 0, B);
        EXPECT_EQ(ring(head), (std::vector<uint32_t>{head, new_name}));  // the stored name is unloaded
        // Sub-state F6 lasts until the next frame, so it has to be checked before the extra frame
        // below turns it into 0.
        EXPECT_EQ(byte(pak_widget + mw::sub), 0xF6);
        EXPECT_EQ(byte(pak_widget + mw::op), 255);
        EXPECT_EQ(byte(pak_widget + mw::kind), 0xF8);
        EXPECT_EQ(read_u16(rdram(), 0x800D4498), 8);
        // The old cursor position, 2, is saved before the new item overwrites it.
        EXPECT_EQ(word(cursor_prev), 2u);
        EXPECT_EQ(word(cursor), item);
        // The closing frame after it walks the list and goes back to browsing.
        frame(pak_widget, 0);
        EXPECT_EQ(byte(pak_widget + mw::sub), 0);
    }
}

TEST_F(MenuWidget, BOnAnIdleWidgetLeavesThePage) {
    set_page(multi_page);
    widget(multi_widget0, 0xFC, 0, 255, head);
    frame(multi_widget0, 0, B);
    // The argument leaves sfx_play out of the list, so the order of the two page calls is checked
    // here and the sound by itself below.
    EXPECT_EQ(names({"sfx_play"}), (std::vector<std::string>{"menu_page_back", "player_slots_reset"}));
    EXPECT_EQ(calls_of("menu_page_back")[0].a[0], scene);
    EXPECT_EQ(byte(multi_widget0 + mw::sub), 0xFE);  // a new refresh
    EXPECT_EQ(byte(multi_widget0 + mw::kind), 0xFC);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{5}));

    // While a name is being typed, B and the cursor keys are refused.
    write_u8(rdram(), input_lock, 2);
    widget(multi_widget0, 0xFD, 0, 255, head);
    frame(multi_widget0, 0, B);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{3}));
    EXPECT_EQ(count("menu_page_back"), 0u);
}

// Controller 0 calling for a widget another controller operates moves the page cursor.
TEST_F(MenuWidget, ControllerZeroMovesTheCursorPastAnotherOperatorsWidget) {
    actions()["menu_cursor_prev"] = [](uint8_t*, portrt::RegisterContext*) { return 11u; };
    actions()["menu_cursor_next"] = [](uint8_t*, portrt::RegisterContext*) { return 12u; };
    struct Case {
        uint32_t page, key, cursor_before;
        uint8_t lock;
        const char* called;
        uint32_t cursor_after;
        std::vector<uint32_t> sounds;
    };
    // DOWN from position 3 depends on the page: the single page asks menu_cursor_next, while the
    // multi page goes to 7 without either helper. With the lock at 4 the cursor stays where it was
    // and sound 3 is played.
    const std::vector<Case> cases = {
        {multi_page, UP, 5, 0, "menu_cursor_prev", 11, {}},
        {single_page, DOWN, 3, 0, "menu_cursor_next", 12, {}},
        {multi_page, DOWN, 4, 0, "menu_cursor_next", 12, {}},
        {multi_page, DOWN, 3, 0, nullptr, 7, {}},
        {multi_page, UP, 5, 4, nullptr, 5, {3}},
        {multi_page, DOWN, 4, 4, nullptr, 4, {3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.key << " from " << k.cursor_before);
        set_page(k.page);
        write_u8(rdram(), input_lock, k.lock);
        write_u32(rdram(), cursor, k.cursor_before);
        // Widget records on this page are 100 bytes apart, so this is the second one. Controller 1
        // operates it while controller 0 makes the call, and the operator must still be 1
        // afterwards.
        widget(multi_widget0 + 100, 0xFD, 0, 1, head);
        frame(multi_widget0 + 100, 0, k.key);
        EXPECT_EQ(word(cursor), k.cursor_after);
        EXPECT_EQ(sounds(), k.sounds);
        EXPECT_EQ(byte(multi_widget0 + 100 + mw::op), 1);
        if (k.called != nullptr) {
            const auto c = calls_of(k.called);
            // The next check indexes c[0], so the test has to stop here if the helper was not
            // called exactly once.
            ASSERT_EQ(c.size(), 1u);
            // The helper gets the scene, the cursor position before the move and the address of
            // the previous-position word, not the value in it.
            EXPECT_EQ((std::vector<uint32_t>(c[0].a, c[0].a + 3)),
                      (std::vector<uint32_t>{scene, k.cursor_before, cursor_prev}));
        } else {
            EXPECT_EQ(count("menu_cursor_prev") + count("menu_cursor_next"), 0u);
        }
    }
    // B of controller 0 on a confirmed name takes the widget back instead of leaving the page.
    write_u8(rdram(), input_lock, 0);
    set_page(single_page);
    const uint32_t n = stored_node(0x2D, 1, 1);
    link({head, n, new_name});
    widget(single_widget, 0xFD, 0, 1, n);
    write_u8(rdram(), single_widget + mw::confirmed, 1);
    frame(single_widget, 0, B);
    EXPECT_EQ(byte(single_widget + mw::op), 0);
    EXPECT_EQ(byte(single_widget + mw::confirmed), 0);
    // The holder bit follows the change of operator: controller 1's 0x20 goes and controller 0's
    // 0x10 comes, which turns 0x2D into 0x1D.
    EXPECT_EQ(byte(n + pn::flags), 0x1D);
    EXPECT_EQ(count("menu_page_back"), 0u);
}

TEST_F(MenuWidget, NewNameLimitsOfTheTwoPages) {
    struct Case {
        uint32_t page, widget_at, stored;
        uint8_t sub_after, lock_after;
    };
    // Each page is tried on both sides of its limit: with 15 stored names the single page still
    // takes a new one and with 16 it shows message F3; the multi page does the same at 13 and 14.
    // Only the multi page's refusal also sets the dialog lock. The last case must stay last,
    // because the checks after the loop start from its lock, ring and open message.
    const std::vector<Case> cases = {
        {single_page, single_widget, 15, 1, 0},
        {single_page, single_widget, 16, 0xF3, 0},
        {multi_page, multi_widget0, 13, 1, 0},
        {multi_page, multi_widget0, 14, 0xF3, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        set_page(k.page);
        // An accepted case leaves its new name in the ring, so the ring is put back to two entries
        // each time.
        link({head, new_name});
        write_u8(rdram(), dialog_lock, 0);
        write_u8(rdram(), input_lock, 0);
        fill_slots(k.stored);
        widget(k.widget_at, 0xFD, 0, 0, new_name);
        write_u32(rdram(), cursor, 3);
        frame(k.widget_at, 0, 0, A);
        EXPECT_EQ(byte(k.widget_at + mw::sub), k.sub_after);
        EXPECT_EQ(byte(dialog_lock), k.lock_after);
        if (k.sub_after == 1) {
            const uint32_t n = word(k.widget_at + mw::node);
            // The new name goes in behind the new-name entry, which in the ring is the place just
            // before the head.
            EXPECT_EQ(ring(head), (std::vector<uint32_t>{head, new_name, n}));
            // Controller 0 holds the name from the moment it is made: 0x10 is its bit and 0x0B is
            // the rest of the flags.
            EXPECT_EQ(byte(n + pn::flags), 0x1B);
            EXPECT_EQ(byte(input_lock), 1);
            // Starting a name writes 8 into two neighbouring page elements, 4 and 5 on the single
            // page and 7 and 8 on the multi page. Cancelling the entry puts 0x405 back into them.
            const uint32_t first = k.page == single_page ? 4 : 7;
            EXPECT_EQ(read_u16(rdram(), element(k.page, first) + 0x24), 8);
            EXPECT_EQ(read_u16(rdram(), element(k.page, first + 1) + 0x24), 8);
            EXPECT_EQ(word(cursor), 3u);
            EXPECT_EQ(sounds(), (std::vector<uint32_t>{2}));
        }
    }
    // With the four-slot page's message up, another widget stands still until it is answered.
    const uint32_t w1 = multi_widget0 + 100;
    // The dialog lock is still 1 from the last case. The second widget can neither answer its own
    // message FA nor browse until the first widget's F3 is answered, which clears the lock.
    widget(w1, 0xFD, 0xFA, 1, head);
    frame(w1, 1, A);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(byte(w1 + mw::sub), 0xFA);
    widget(w1, 0xFD, 0, 1, head);
    frame(w1, 1, 0, DOWN);
    EXPECT_TRUE(calls().empty());
    frame(multi_widget0, 0, A);
    EXPECT_EQ(byte(multi_widget0 + mw::sub), 0);
    EXPECT_EQ(byte(dialog_lock), 0);
    frame(w1, 1, 0, DOWN);
    // The same key on the same widget now moves it from the head to the new-name entry, so the
    // lock alone was holding it back.
    EXPECT_EQ(word(w1 + mw::node), new_name);
}

TEST_F(MenuWidget, PickingANameHandsItToThePlayer) {
    set_page(single_page);
    const uint32_t n = stored_node(0x0D, 4, 4);
    link({head, n, new_name});
    widget(single_widget, 0xFD, 0, 0, n);
    write_u32(rdram(), cursor, 3);
    frame(single_widget, 0, 0, A);
    // Confirming releases the widget but not the name: the operator goes back to 255 while the
    // flags go from 0x0D to 0x1D, so controller 0's bit stays on the name.
    EXPECT_EQ(byte(n + pn::flags), 0x1D);
    EXPECT_EQ(byte(single_widget + mw::op), 255);
    EXPECT_EQ(byte(single_widget + mw::confirmed), 1);
    EXPECT_EQ(word(element(single_page, 3) + 0x10), 160u);  // the slot greyed
    EXPECT_EQ(word(element(single_page, 3) + 0x1C), 160u);
    EXPECT_EQ(word(cursor), 4u);
    EXPECT_EQ(word(cursor_prev), 3u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{2}));
    // An entry whose flags byte is exactly 4 refuses A.
    const uint32_t fixed = plain_node(0x80470040, 4);
    link({head, fixed, new_name});
    widget(single_widget, 0xFD, 0, 0, fixed);
    frame(single_widget, 0, 0, A);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(byte(single_widget + mw::confirmed), 0);
    // Kinds outside the A table do nothing.
    widget(single_widget, 0xF8, 0, 0, n);
    frame(single_widget, 0, 0, A);
    EXPECT_TRUE(calls().empty());
}

// Music lists: the head text, the track names up to their '.', and the walk back to the stored song.
TEST_F(MenuWidget, MusicListLengthsAndTheStoredSong) {
    // The head is expected to read "MUSIC", so the last three letters are there to prove that the
    // text is cut after five.
    put_text(0x80470100, "MUSICXYZ");
    // This pointer lies right after the fifteen track name pointers: 0x800D3D48 + 4 * 15 =
    // 0x800D3D84.
    write_u32(rdram(), 0x800D3D84, 0x80470100);
    for (uint32_t i = 0; i < 15; ++i) {
        const uint32_t t = 0x80470200 + 16 * i;
        // The tail must not appear in the list, which proves that the name is cut at the '.'.
        put_text(t, "SONG" + std::to_string(i + 1) + ".tail");
        write_u32(rdram(), 0x800D3D48 + 4 * i, t);
    }
    struct Case {
        int8_t step, stage;
        uint32_t tracks, song, back;  // steps walked back from the head
    };
    // At step 48 the list has its full 15 tracks. Below that the counts here come to 9 plus the
    // signed stage: 12 for 3, 14 for 5 and 6 for -3. The song number is used as an unsigned count
    // of steps: 15 steps round a ring of 14 tracks and a head end on the head again, and
    // 4000000003 steps round a ring of 7 come to 6.
    const std::vector<Case> cases = {
        {48, 0, 15, 2, 2}, {0, 3, 12, 0, 0}, {47, 5, 14, 15, 0}, {0, -3, 6, 4000000003u, 4000000003u % 7},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tracks);
        // The head is made anew and linked to itself alone, so the tracks of the case before don't
        // count in this one.
        plain_node(music_head, 0x09);
        link({music_head});
        write_u8(rdram(), 0x800CF830, static_cast<uint8_t>(k.step));
        // The cast stores -3 as 0xFD, so this case also shows that the byte is read as signed.
        write_u8(rdram(), 0x800CF838, static_cast<uint8_t>(k.stage));
        write_u32(rdram(), save_block + 0x18EC, k.song);
        widget(0x800D4CDC, 0xF9, 0xF7, 255, music_head);
        frame(0x800D4CDC, 0);
        EXPECT_EQ(name_at(music_head), "MUSIC");
        const std::vector<uint32_t> list = ring(music_head);
        ASSERT_EQ(list.size(), k.tracks + 1);
        // Each track goes in right after the head, so the last made comes first.
        for (uint32_t i = 0; i < k.tracks; ++i) {
            const uint32_t t = list[k.tracks - i];
            EXPECT_EQ(name_at(t), "SONG" + std::to_string(i + 1));
            EXPECT_EQ(byte(t + pn::id_a), i + 1);
            EXPECT_EQ(byte(t + pn::flags), 3);
            EXPECT_EQ(word(t + pn::profile), 0u);
        }
        // Track 1 sits just before the head, so n steps back from the head reach track n: song 2
        // is found after two steps.
        uint32_t expected = music_head;
        for (uint32_t s = 0; s < k.back; ++s) expected = word(expected + pn::prev);
        EXPECT_EQ(word(0x800D4CDC + mw::node), expected);
        EXPECT_EQ(byte(0x800D4CDC + mw::sub), 0);
    }
    // A on a track stores it as the song and asks for a reload.
    const uint32_t track = ring(music_head)[3];
    widget(0x800D4CDC, 0xF9, 0, 0, track);
    frame(0x800D4CDC, 0, 0, A);
    EXPECT_EQ(word(save_block + 0x18EC), byte(track + pn::id_a));
    EXPECT_EQ(calls_of("save_block_store").at(0).a[0], save_block);
    EXPECT_EQ(byte(reload_request), 1);
}

// Adds to the common fixture the two steps the typing tests share: opening a new name, and placing
// the grid selection and the typing position directly without playing the keys.
class NameEntry : public WidgetTest {
protected:
    // Controller c starts a new name on the single-player page.
    uint32_t start(uint32_t c = 0) {
        set_page(single_page);
        widget(single_widget, 0xFD, 0, static_cast<uint8_t>(c), new_name);
        frame(single_widget, c, 0, A);
        EXPECT_EQ(byte(single_widget + mw::sub), 1);
        return word(single_widget + mw::node);
    }
    // g is the selected grid cell and c the position in the name, which is also the number of
    // characters typed so far. The name text is not touched, so a test sets that apart with
    // put_text.
    void cell(uint8_t g, uint8_t c) {
        write_u8(rdram(), single_widget + mw::grid, g);
        write_u8(rdram(), single_widget + mw::entry_cursor, c);
    }
};

// The 45 cells form three rows of 15. RIGHT from 14 goes back to 0 instead of on to 15, and DOWN
// from 33 goes to 3, the top of the same column.
TEST_F(NameEntry, GridMovesWrapWithinRowsAndColumns) {
    const uint32_t n = start();
    struct Case {
        uint32_t key;
        uint8_t from, to;
    };
    const std::vector<Case> cases = {
        {RIGHT, 14, 0}, {RIGHT, 29, 15}, {RIGHT, 44, 30}, {RIGHT, 3, 4},  {LEFT, 0, 14},  {LEFT, 15, 29},
        {LEFT, 30, 44}, {LEFT, 31, 30},  {UP, 3, 33},     {UP, 20, 5},    {DOWN, 33, 3},  {DOWN, 20, 35},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.key << " from " << int(k.from));
        cell(k.from, 8);  // a full name: the move puts the cursor back on the eighth character
        frame(single_widget, 0, 0, k.key);
        EXPECT_EQ(byte(single_widget + mw::grid), k.to);
        EXPECT_EQ(byte(single_widget + mw::entry_cursor), 7);
        // The newly selected cell's character is shown in the name at once, at the position of the
        // cursor, before it is typed.
        EXPECT_EQ(byte(n + 7), byte(name_grid + k.to));
        EXPECT_EQ(sounds(), (std::vector<uint32_t>{1}));
    }
}

TEST_F(NameEntry, TypingDeletingAndCancelling) {
    // Taken before the name exists, so that the end of the test can tell whether cancelling gave
    // back as much as starting took.
    const uint32_t free_bytes = heap_free_bytes();
    const uint32_t n = start();
    EXPECT_LT(heap_free_bytes(), free_bytes);
    put_text(n, "C");
    cell(2, 0);  // 'C'
    frame(single_widget, 0, A);
    EXPECT_EQ(byte(single_widget + mw::entry_cursor), 1);
    EXPECT_EQ(name_at(n), "CC");  // the next position shows the selected cell
    frame(single_widget, 0, A);
    EXPECT_EQ(name_at(n), "CCC");
    // Two letters were typed but one sound is expected: the record of calls covers the latest
    // frame only.
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{4}));
    // The delete cell takes one character back.
    cell(43, 2);
    frame(single_widget, 0, A);
    EXPECT_EQ(byte(single_widget + mw::entry_cursor), 1);
    EXPECT_EQ(name_at(n), "C<");
    // B deletes while there is something, then cancels and frees.
    frame(single_widget, 0, B);
    EXPECT_EQ(byte(single_widget + mw::entry_cursor), 0);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{3}));
    frame(single_widget, 0, B);
    // With nothing left to delete, B ends the entry: the widget returns to the head, the lock
    // opens, both page elements get 0x405 back and the node leaves the ring.
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{5, 2}));
    EXPECT_EQ(byte(single_widget + mw::sub), 0);
    EXPECT_EQ(word(single_widget + mw::node), head);
    EXPECT_EQ(byte(input_lock), 0);
    EXPECT_EQ(read_u16(rdram(), element(single_page, 4) + 0x24), 0x405);
    EXPECT_EQ(read_u16(rdram(), element(single_page, 5) + 0x24), 0x405);
    EXPECT_EQ(ring(head), (std::vector<uint32_t>{head, new_name}));
    EXPECT_EQ(heap_free_bytes(), free_bytes);
    EXPECT_EQ(count("profile_pick"), 0u);
}

TEST_F(NameEntry, TheNameIsDrawnWithAPulsingCursor) {
    const uint32_t n = start();
    put_text(n, "AB");
    cell(1, 1);
    frame(single_widget, 0, 0, 0, 99, 0.7f);
    const auto draws = calls_of("char_draw");
    ASSERT_EQ(draws.size(), 2u);
    // The pulse value is widened to double, multiplied by 255 and cut to a whole number, so 0.7f
    // gives 178. The same steps are repeated here so that both sides agree on the last digit.
    const uint32_t k = static_cast<uint32_t>(static_cast<int32_t>(static_cast<double>(0.7f) * 255.0));
    // Characters are ten apart, starting at x 105. The typed 'A' is drawn at full 255, while 'B',
    // at the cursor, takes the pulse value in all four colour arguments.
    const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> expected = {{105, 'A', 255}, {115, 'B', k}};
    for (std::size_t i = 0; i < draws.size(); ++i) {
        EXPECT_EQ(draws[i].a[0], frame_state::frame_dl_write_ptr);
        EXPECT_EQ(draws[i].a[1], font8);
        EXPECT_EQ(draws[i].a[2], std::get<0>(expected[i]));
        EXPECT_EQ(draws[i].a[3], 38u);
        EXPECT_EQ(draws[i].stack[0], std::get<1>(expected[i]));
        for (uint32_t j = 1; j < 5; ++j) EXPECT_EQ(draws[i].stack[j], std::get<2>(expected[i]));
    }
}

TEST_F(NameEntry, EndingGivesTheNameToThePlayer) {
    const uint32_t n = start();
    put_text(n, "JO");
    cell(5, 2);
    // START doesn't end the name itself; it jumps to cell 44, the end cell, and the A that follows
    // does the ending.
    frame(single_widget, 0, START);
    EXPECT_EQ(byte(single_widget + mw::grid), 44);
    EXPECT_EQ(name_at(n), "JO.");  // the end cell shows at the cursor
    frame(single_widget, 0, A);
    EXPECT_EQ(name_at(n), "JO");
    // The node's profile word points to a record that begins with the name, so ending must have
    // copied the text there as well.
    EXPECT_EQ(name_at(word(n + pn::profile)), "JO");
    EXPECT_EQ(byte(single_widget + mw::sub), 0);
    EXPECT_EQ(byte(single_widget + mw::op), 255);
    EXPECT_EQ(byte(single_widget + mw::confirmed), 1);
    EXPECT_EQ(byte(input_lock), 0);
    ASSERT_EQ(count("profile_pick"), 1u);
    EXPECT_EQ(calls_of("profile_pick")[0].a[0], n);
    EXPECT_EQ(calls_of("profile_pick")[0].a[1], 0u);
    EXPECT_EQ(word(cursor), 4u);
    EXPECT_EQ(count("char_draw"), 0u);  // the frame ends without drawing
    // An empty name only refuses.
    const uint32_t m = start();
    cell(44, 0);
    frame(single_widget, 0, A);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{3}));
    EXPECT_EQ(byte(single_widget + mw::sub), 1);
    EXPECT_EQ(word(single_widget + mw::node), m);
}

// Special name 1 opens the 3D backdrop on one draw of three; the name is never kept.
TEST_F(NameEntry, FirstSpecialNameOpensTheBackdropOnOneDrawOfThree) {
    for (uint32_t draw : {1u, 2u, 3u}) {
        SCOPED_TRACE(draw);
        // Draw 2 leaves a 4 here, so without this reset draw 3 would seem to open the backdrop
        // too.
        write_u8(rdram(), exit_request, 0);
        link({head, new_name});
        const uint32_t n = start();
        put_text(n, "ORBITSXY");
        cell(44, 8);
        actions()["rand_range"] = [draw](uint8_t*, portrt::RegisterContext*) { return draw; };
        frame(single_widget, 0, A);
        EXPECT_EQ(calls_of("rand_range").at(0).a[0], 1u);
        EXPECT_EQ(calls_of("rand_range").at(0).a[1], 3u);
        EXPECT_EQ(byte(exit_request), draw == 2 ? 4 : 0);
        EXPECT_EQ(sounds(), draw == 2 ? (std::vector<uint32_t>{2, 1, 4, 2, 2}) : (std::vector<uint32_t>{2, 2}));
        EXPECT_EQ(count("profile_pick"), 0u);
        EXPECT_EQ(word(single_widget + mw::node), head);
        // The typed node is gone from the ring on the losing draws too, so the name counts as
        // special whether or not the backdrop opens.
        EXPECT_EQ(ring(head), (std::vector<uint32_t>{head, new_name}));
        EXPECT_EQ(word(cursor), 3u);  // no jump after a special name
    }
}

TEST_F(NameEntry, TheOtherSpecialNames) {
    // The source of the speed word: 0x3FC00000 is 1.5 as a float. It differs from the 0 that each
    // case starts with, so a copy can be told from no change.
    write_u32(rdram(), 0x800E03D0, 0x3FC00000);
    struct Case {
        const char* name;
        uint32_t speed_word, cpu_byte;
        bool progress_bytes_cleared, total_cleared, reloaded;
    };
    // Each special name changes its own set of values. "XERYSE" clears the totals and stores the
    // block, while "RESXTYRT" leaves the totals alone and loads the block again. "GO FAST" matches
    // none of them and is picked like an ordinary name.
    const std::vector<Case> cases = {
        {"GO FAST", 0, 0, false, false, false},  // an open position refuses a space
        {"GOXFAST", 0x3FC00000, 0, false, false, false},
        {"XERYSE", 0, 0, true, true, false},
        {"RESXTYRT", 0, 0, true, false, true},
        {"CPUASBET", 0, 1, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        write_u32(rdram(), 0x800CFF60, 0);
        // The byte starts at 7 but 0 is expected for the names that don't turn it on, so it must
        // be written in each case and not only by "CPUASBET".
        write_u8(rdram(), 0x800E1F50, 7);
        for (uint32_t a : {0x800CF830u, 0x800CF834u, 0x800CF838u, 0x800CF83Cu}) write_u8(rdram(), a, 5);
        write_u8(rdram(), 0x8011EEF8, 9);
        write_u32(rdram(), save_block + 0xF04, 0xAA);
        write_u32(rdram(), save_block + 0xF08, 0x55);
        link({head, new_name});
        // The seeds above have to be in place before this call, since it already runs a frame of
        // the widget.
        const uint32_t n = start();
        put_text(n, k.name);
        cell(44, static_cast<uint8_t>(std::string(k.name).size()));
        frame(single_widget, 0, A);
        // An ordinary name is the one that leaves no mark on these three columns; it goes to
        // profile_pick, and a special one never does.
        const bool special = k.speed_word != 0 || k.cpu_byte != 0 || k.progress_bytes_cleared;
        EXPECT_EQ(word(0x800CFF60), k.speed_word);
        EXPECT_EQ(byte(0x800E1F50), k.cpu_byte);
        for (uint32_t a : {0x800CF830u, 0x800CF834u, 0x800CF838u, 0x800CF83Cu}) {
            EXPECT_EQ(byte(a), k.progress_bytes_cleared ? 0 : 5);
        }
        EXPECT_EQ(byte(0x8011EEF8), k.progress_bytes_cleared ? 0 : 9);  // the theme follows the cleared limit
        EXPECT_EQ(word(save_block + 0xF04), k.total_cleared ? 0u : 0xAAu);
        EXPECT_EQ(word(save_block + 0xF08), k.total_cleared ? 0u : 0x55u);
        EXPECT_EQ(count("save_block_store"), k.total_cleared ? 1u : 0u);
        EXPECT_EQ(count("save_block_load"), k.reloaded ? 1u : 0u);
        if (k.reloaded) {
            EXPECT_EQ(calls_of("save_block_load")[0].a[0], 1u);
        }
        EXPECT_EQ(count("stage_progress_init"), k.progress_bytes_cleared ? 1u : 0u);
        EXPECT_EQ(count("profile_pick"), special ? 0u : 1u);
        if (special) {
            EXPECT_EQ(sounds(), (std::vector<uint32_t>{2, 1, 4, 2, 2}));
            EXPECT_EQ(word(single_widget + mw::node), head);
            EXPECT_EQ(ring(head), (std::vector<uint32_t>{head, new_name}));
        }
    }
}

// ---- The fourteen message boxes --------------------------------------------

enum Colour { W, Y, AL, BL };
// One piece of a key row. `measured` is the address whose width moves x on to the next piece; it
// is not the same as `text`, and it is 0 for the last piece, after which nothing follows.
struct Text {
    uint32_t text, measured;
    Colour colour;
};
// What one message must draw and how it is answered. `gap` is the distance from the last text line
// to the first key row. `open_word` is the address of the message's own word, 0 where it has none,
// which is cleared when the message is answered.
struct Message {
    uint8_t sub;
    uint32_t box_y, first_y, font;
    std::vector<uint32_t> lines;
    int32_t gap;
    std::vector<std::vector<Text>> rows;
    uint32_t open_word;
    // After the key: sub-state, sound (0 none), cursor[0] (99 unchanged), kind, operator.
    uint32_t key;
    uint8_t sub_after;
    uint32_t sound, cursor_after;
    uint8_t kind_after, op_after;
};
// Builds the usual key row, two yellow pieces with the key's own colour between them.
std::vector<Text> ok(uint32_t t0, uint32_t m0, uint32_t t1, uint32_t m1, uint32_t t2) {
    return {{t0, m0, Y}, {t1, m1, AL}, {t2, 0, Y}};
}

const std::vector<Message>& messages() {
    // Messages FB and ED are answered with B, the others with A. F3 is the only one that goes
    // straight back to sub-state 0 and leaves the cursor alone; the others pass through F6.
    static const std::vector<Message> table = {
        {0xEF, 40, 50, font8, {0x800DFC6C, 0x800DFC84, 0x800DFC9C, 0x800DFCB4}, 20,
         {ok(0x800DFCD0, 0x800DFCD8, 0x800DFCE0, 0x800DFCE4, 0x800DFCE8)}, 0, A, 0xF6, 0, 5, 0xF8, 1},
        {0xF3, 41, 50, font8, {0x800DFCF8, 0x800DFD0C, 0x800DFD24, 0x800DFD3C}, 20,
         {ok(0x800DFD54, 0x800DFD5C, 0x800DFD64, 0x800DFD68, 0x800DFD6C)}, 0, A, 0, 0, 99, 0xFE, 1},
        {0xFB, 40, 50, font8, {0x800DFD7C, 0x800DFD98}, 25,
         {{{0x800DFDAC, 0x800DFDB0, AL}, {0x800DFDB4, 0x800DFDBC, Y}, {0x800DFDC4, 0x800DFDC8, BL}, {0x800DFDCC, 0, Y}}},
         0x800D3DF4, B, 0xF6, 0, 7, 0xF8, 255},
        {0xF1, 40, 60, font8, {0x800DFDE8}, 20, {ok(0x800DFDFC, 0x800DFE04, 0x800DFE0C, 0x800DFE10, 0x800DFE14)},
         0x800D3DF8, A, 0xF6, 4, 7, 0xF8, 255},
        {0xF4, 40, 60, font8, {0x800DFE24, 0x800DFE3C}, 20,
         {ok(0x800DFE4C, 0x800DFE54, 0x800DFE5C, 0x800DFE60, 0x800DFE64)}, 0x800D3DFC, A, 0xF6, 4, 5, 0xF8, 255},
        {0xEE, 40, 60, font8, {0x800DFE74, 0x800DFE88}, 20,
         {ok(0x800DFE98, 0x800DFEA0, 0x800DFEA8, 0x800DFEAC, 0x800DFEB0)}, 0x800D3E00, A, 0xF6, 4, 5, 0xF8, 255},
        {0xF2, 40, 60, font8, {0x800DFEC4, 0x800DFED4}, 20,
         {ok(0x800DFEE8, 0x800DFEF0, 0x800DFEF8, 0x800DFEFC, 0x800DFF00)}, 0x800D3E04, A, 0xF6, 0, 6, 0xFE, 255},
        {0xFA, 40, 50, font8, {0x800DFF10, 0x800DFF20, 0x800DFF30, 0x800DFF4C}, 25,
         {ok(0x800DFF60, 0x800DFF68, 0x800DFF70, 0x800DFF74, 0x800DFF78)}, 0x800D3E08, A, 0xF6, 3, 5, 0xF8, 255},
        {0xEB, 40, 50, font8, {0x800DFF88, 0x800DFF90}, 15,
         {ok(0x800DFFA8, 0x800DFFB0, 0x800DFFB8, 0x800DFFBC, 0x800DFFC0)}, 0x800D3E0C, A, 0xF6, 3, 5, 0xF8, 255},
        {0xEA, 40, 50, font8, {0x800DFFD0, 0x800DFFD8}, 15,
         {ok(0x800DFFF4, 0x800DFFFC, 0x800E0004, 0x800E0008, 0x800E000C)}, 0x800D3E10, A, 0xF6, 3, 5, 0xF8, 255},
        {0xE9, 40, 50, font8, {0x800E001C, 0x800E0024}, 15,
         {ok(0x800E0034, 0x800E003C, 0x800E0044, 0x800E0048, 0x800E004C)}, 0x800D3E14, A, 0xF6, 3, 5, 0xF8, 255},
        {0xED, 40, 47, font9, {0x800E005C, 0x800E0080, 0x800E00A4}, 15,
         {{{0x800E00BC, 0x800E00C4, Y}, {0x800E00CC, 0x800E00D0, Y}, {0x800E00D4, 0, Y}},
          {{0x800E00E0, 0x800E00E8, Y}, {0x800E00F0, 0x800E00F4, Y}, {0x800E00F8, 0, Y}},
          {{0x800E010C, 0, Y}}},
         0x800D3E18, B, 0xF6, 3, 5, 0xF8, 255},
        {0xEC, 40, 50, font8, {0x800E012C, 0x800E013C}, 25,
         {ok(0x800E0154, 0x800E015C, 0x800E0164, 0x800E0168, 0x800E016C)}, 0x800D3E1C, A, 0xF6, 3, 5, 0xF8, 255},
        {0xF0, 40, 50, font8, {0x800E017C, 0x800E0190, 0x800E01AC}, 25,
         {ok(0x800E01C0, 0x800E01C8, 0x800E01D0, 0x800E01D4, 0x800E01D8)}, 0x800D3E20, A, 0xF6, 3, 5, 0xF8, 255},
    };
    return table;
}

std::vector<uint32_t> rgba(Colour c) {
    switch (c) {
    case W: return {255, 255, 255, 255};
    case Y: return {255, 255, 0, 255};
    case AL: return {90, 80, 185, 255};
    case BL: return {112, 195, 116, 255};
    }
    // Reached only for a value outside the enum. The empty list can't equal a drawn colour, which
    // has four parts.
    return {};
}

TEST_F(MenuWidget, TheFourteenMessagesAsTheTableGivesThem) {
    ASSERT_EQ(messages().size(), 14u);
    set_page(pak_page);
    for (const Message& m : messages()) {
        SCOPED_TRACE(testing::Message() << std::hex << int(m.sub));
        write_u8(rdram(), dialog_lock, 0);
        link({head, new_name});
        // The operator is controller 1, so controller 0's cursor and the operator's own can be
        // told apart where a message moves both.
        widget(pak_widget, 0xFE, m.sub, 1, head);
        write_u8(rdram(), pak_widget + mw::entry_cursor, 3);
        write_u32(rdram(), cursor, 2);
        write_u32(rdram(), cursor + 4, 2);
        write_u16(rdram(), 0x800D4498, 0x405);
        write_u32(rdram(), 0x800D3DD0, 1234);
        // A 1 here means that the message has already been up for a frame, so the key will be
        // taken. F2 is started at 0 instead, because its first frame is the one that makes the
        // points text.
        if (m.sub != 0xF2 && m.open_word != 0) write_u32(rdram(), m.open_word, 1);
        if (m.sub == 0xF2) write_u32(rdram(), m.open_word, 0);

        // A frame with the other key waits and draws.
        frame(pak_widget, 1, m.key == A ? B : 0);
        EXPECT_EQ(byte(pak_widget + mw::sub), m.sub);
        const auto boxes = calls_of("image_draw");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].a[0], frame_state::frame_dl_write_ptr);
        EXPECT_EQ(boxes[0].a[1], box_image);
        EXPECT_EQ(boxes[0].a[2], 0u);
        EXPECT_EQ(boxes[0].a[3], 50u);
        EXPECT_EQ((std::vector<uint32_t>(boxes[0].stack, boxes[0].stack + 5)),
                  (std::vector<uint32_t>{m.box_y, 255, 255, 255, 255}));

        struct Drawn {
            uint32_t text, x, y;
            std::vector<uint32_t> colour;
            bool operator==(const Drawn&) const = default;
        };
        std::vector<Drawn> expected;
        // The expected layout is worked out from the table. For EF the four lines lie at y 50, 65,
        // 80 and 95, and the gap of 20 puts its key row at 115.
        uint32_t y = m.first_y;
        for (std::size_t i = 0; i < m.lines.size(); ++i) {
            if (i > 0) y += 15;
            expected.push_back({m.lines[i], 60, y, rgba(W)});
            // The points message draws the number itself as a second text on its first line, at x
            // 60 + 0xCC = 264.
            if (m.sub == 0xF2 && i == 0) expected.push_back({word(0x80129018), 60 + 0xCC, y, rgba(W)});
        }
        y += static_cast<uint32_t>(m.gap);
        for (std::size_t r = 0; r < m.rows.size(); ++r) {
            if (r > 0) y += 15;
            uint32_t x = 60;
            for (const Text& t : m.rows[r]) {
                expected.push_back({t.text, x, y, rgba(t.colour)});
                // The width expected for a text is the low byte of its address. For EF the pieces
                // start at 60, at 60 + 0xD8 = 276 and at 276 + 0xE4 = 504.
                x += t.measured & 0xFF;
            }
        }
        std::vector<Drawn> drawn;
        for (const Call& c : calls_of("text_draw")) {
            EXPECT_EQ(c.a[0], frame_state::frame_dl_write_ptr);
            EXPECT_EQ(c.a[1], m.font);
            drawn.push_back({c.stack[0], c.a[2], c.a[3], {c.stack[1], c.stack[2], c.stack[3], c.stack[4]}});
        }
        // The loop below indexes both lists together, so unequal lengths must stop the test here.
        ASSERT_EQ(drawn.size(), expected.size());
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].text, expected[i].text) << i;
            EXPECT_EQ(drawn[i].x, expected[i].x) << i;
            EXPECT_EQ(drawn[i].y, expected[i].y) << i;
            EXPECT_EQ(drawn[i].colour, expected[i].colour) << i;
        }

        // The key answers it.
        frame(pak_widget, 1, m.key);
        EXPECT_EQ(byte(pak_widget + mw::sub), m.sub_after);
        EXPECT_EQ(sounds(), m.sound ? std::vector<uint32_t>{m.sound} : std::vector<uint32_t>{});
        EXPECT_EQ(word(cursor), m.cursor_after == 99 ? 2u : m.cursor_after);
        if (m.cursor_after != 99) {
            EXPECT_EQ(word(cursor_prev), 2u);
        }
        EXPECT_EQ(byte(pak_widget + mw::kind), m.kind_after);
        EXPECT_EQ(byte(pak_widget + mw::op), m.op_after);
        if (m.open_word != 0) {
            // Answering sets the word back to 0, the state in which the next opening of the
            // message expects to find it.
            EXPECT_EQ(word(m.open_word), 0u);
        }
        if (m.sub_after == 0xF6) {
            EXPECT_EQ(read_u16(rdram(), 0x800D4498), 8);
            EXPECT_EQ(byte(pak_widget + mw::entry_cursor), 0);
        }
        if (m.sub == 0xFB) {  // the operator's cursor too
            // The operator's own cursor was seeded with 2 but ends at 5 with 7 as its previous
            // position, so it is moved twice: first to 7 like controller 0's, then on to 5.
            EXPECT_EQ(word(cursor + 4), 5u);
            EXPECT_EQ(word(cursor_prev + 4), 7u);
        }
    }
}

TEST_F(MenuWidget, PointsMessageOutlivesThePressThatOpenedIt) {
    set_page(pak_page);
    widget(pak_widget, 0xFB, 0xF2, 1, head);
    // With the word at 0 the message counts as just opened. The first frame then makes the number
    // text and clears the pressed key instead of taking A as the answer, or the press that opened
    // the message would also close it.
    write_u32(rdram(), 0x800D3E04, 0);
    write_u32(rdram(), 0x800D3DD0, 4321);
    frame(pak_widget, 1, A);
    EXPECT_EQ(byte(pak_widget + mw::sub), 0xF2);
    EXPECT_EQ(word(pressed_word(1)), 0u);
    EXPECT_EQ(word(0x800D3E04), 1u);
    EXPECT_EQ(name_at(word(0x80129018)), "4321");
    // Measured while the number text is still allocated, so the answer must leave more free than
    // this.
    const uint32_t free_bytes = heap_free_bytes();
    frame(pak_widget, 1, A);
    EXPECT_EQ(byte(pak_widget + mw::sub), 0xF6);
    EXPECT_GT(heap_free_bytes(), free_bytes);  // the points text is freed
}

}  // namespace
