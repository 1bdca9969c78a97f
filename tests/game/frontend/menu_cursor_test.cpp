// The menu cursor's moves on fixture pages (wrap-around, skipped items,
// refused moves, a page with nothing to select) and the page return with
// each of its four selector resets checked as raw words and bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/fe_scene.hpp"
#include "game/game_audio.hpp"
#include "game/menu_callbacks.hpp"
#include "game/menu_screen.hpp"
#include "game/profiles.hpp"
#include "game/random.hpp"
#include "screen_fixture.hpp"

// Writes small menu pages into guest memory, runs the real cursor and page-return routines on
// them, then reads the outcome from that memory and from a log of the faked calls. Two fixtures
// share this pattern: one builds a page from a flag list and makes single moves, the other opens a
// page with a chosen parent and returns from it. Their helpers empty the call log before each run,
// so counts cover one run only. Values that should change are first filled with something else,
// which lets a test tell a write from no write.
SCREEN_FAKE(sfx_play)
SCREEN_FAKE(fe_scene_parts_clear)
SCREEN_FAKE(profile_list_prune)
SCREEN_FAKE(player_slots_reset)

namespace {

using namespace game;
using namespace screen_test;
namespace mg = menu_globals;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

constexpr uint32_t page = 0x80520000, previous_word = 0x80530000;
// The widget flags include the not_selectable bit, yet the cursor must stop on such an item;
// has_widget overrides the skip.
constexpr uint16_t sel = 0, skip = MenuElement::not_selectable, widget = MenuElement::not_selectable | MenuElement::has_widget;

class MenuCursor : public ScreenTest {
protected:
    MenuCursor() {
        fake(sfx_play, fake_sfx_play);
        fake(fe_scene_parts_clear, fake_fe_scene_parts_clear);
        write_u32(rdram(), mg::scene + mg::scene_page, page);
        // A default for the moves; the test of the parts' motion overwrites it with 0 and 1.
        write_u32(rdram(), mg::scene + mg::scene_view_state, 2);
    }
    // Items with these flags, then the terminator; every look starts dark.
    void items(const std::vector<uint16_t>& flags) {
        // The bound is inclusive on purpose: the extra pass at i == flags.size() writes the
        // terminator that ends the page.
        for (uint32_t i = 0; i <= flags.size(); ++i) {
            const MenuElement item = MenuElement::of(rdram(), page, i);
            item.set_flags(i < flags.size() ? flags[i] : MenuElement::terminator);
            item.set_red(9);
            item.set_green(9);
            item.set_blue(9);
            item.set_alpha(9);
        }
    }
    // The look a move writes: full white at alpha 160. Items start with 9 in all four channels, so
    // this is false until the code under test has touched the item.
    bool plain(uint32_t i) {
        const MenuElement item = MenuElement::of(rdram(), page, i);
        return item.red() == 255 && item.green() == 255 && item.blue() == 255 && item.alpha() == 160;
    }
    // Returns the effect numbers in the order played, checking player and set on the way. Because
    // move() empties the log, this covers the latest move only: 1 for an accepted move, 3 for a
    // refused one.
    std::vector<uint32_t> effects() {
        std::vector<uint32_t> v;
        for (const Call& c : calls_of("sfx_play")) {
            EXPECT_EQ(c.a[0], game_audio::effect_player);
            EXPECT_EQ(c.a[1], game_audio::sfx_set_menu);
            v.push_back(c.a[2]);
        }
        return v;
    }
    // Runs one move and returns the new index. The 0xDEAD mark survives only if the routine leaves
    // the previous-index word alone, which is how the locked case is recognised.
    int32_t move(portrt::GuestFunction* f, int32_t from) {
        calls().clear();
        write_u32(rdram(), previous_word, 0xDEAD);
        return static_cast<int32_t>(h.call(f, mg::scene, from, previous_word).v0);
    }
};

// The two directions wrap differently. Up from item 1 goes to the last item and leaves out item 0,
// while down turns back to item 0 before reaching the last. In "down never examines the last
// item", from 2 of 0..3, item 3 is passed over though selectable, 0 and 1 are skipped, and the
// search lands on 2 again; the effect still plays because an item was found.
TEST_F(MenuCursor, MovesWrapSkipAndStopAsThePageAllows) {
    const struct {
        const char* name;
        bool next;
        std::vector<uint16_t> flags;
        int32_t from, to;
        std::vector<uint32_t> effects;
    } table[] = {
        {"up one", false, {sel, sel, sel, sel}, 2, 1, {1}},
        {"up past unselectable", false, {sel, sel, skip, sel}, 3, 1, {1}},
        {"up from item 1 wraps to the last", false, {sel, sel, sel, sel}, 1, 3, {1}},
        {"up from item 1 wraps past unselectable", false, {sel, sel, sel, skip}, 1, 2, {1}},
        {"up never lands on the header", false, {sel, sel, skip, skip}, 1, 1, {1}},
        {"up from the header: nothing", false, {sel, sel, sel}, 0, 0, {}},
        {"up to a widget item", false, {sel, widget, skip}, 2, 1, {1}},
        {"down one", true, {sel, sel, sel, sel}, 1, 2, {1}},
        {"down past unselectable", true, {sel, sel, skip, sel, sel}, 1, 3, {1}},
        {"down from the last: nothing", true, {sel, sel, sel}, 2, 2, {}},
        {"down from the last-but-one wraps to item 0", true, {sel, sel, sel, sel}, 2, 0, {1}},
        {"down wraps past an unselectable item 0", true, {skip, sel, sel, sel}, 2, 1, {1}},
        {"down never examines the last item", true, {skip, skip, sel, sel}, 2, 2, {1}},
        {"down to a widget item", true, {sel, sel, widget, sel}, 1, 2, {1}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        items(row.flags);
        EXPECT_EQ(move(row.next ? menu_cursor_next : menu_cursor_prev, row.from), row.to);
        EXPECT_EQ(effects(), row.effects);
        // Holds for the silent rows too: a move that goes nowhere still stores the index it
        // started from.
        EXPECT_EQ(read_u32(rdram(), previous_word), static_cast<uint32_t>(row.from));
        for (uint32_t i = 0; i < row.flags.size(); ++i) {
            SCOPED_TRACE(i);
            // Selectable items get the plain look, and so does the item being left, even an
            // unselectable one. In "up to a widget item" the start, item 2, becomes plain, but the
            // widget item landed on keeps its 9s.
            EXPECT_EQ(plain(i), (row.flags[i] & MenuElement::not_selectable) == 0 || i == uint32_t(row.from));
        }
    }
}

// Mended: the game's search would never end here.
TEST_F(MenuCursor, APageWithNothingToSelectKeepsTheCursorSilently) {
    items({skip, skip, skip, skip});
    EXPECT_EQ(move(menu_cursor_prev, 2), 2);
    EXPECT_TRUE(effects().empty());
    EXPECT_EQ(move(menu_cursor_next, 1), 1);
    EXPECT_TRUE(effects().empty());
    // Item 0 is selectable here, but up doesn't accept it, so the search still finds nothing.
    items({sel, skip});
    EXPECT_EQ(move(menu_cursor_prev, 1), 1);
    EXPECT_TRUE(effects().empty());
}

TEST_F(MenuCursor, ALockedMenuRefusesTheMoveButTheGeneratorStillAdvances) {
    items({sel, sel, sel});
    write_u8(rdram(), mg::input_lock, 1);
    for (portrt::GuestFunction* f : {menu_cursor_prev, menu_cursor_next}) {
        const uint32_t before = read_u32(rdram(), random_state::lcg_state);
        EXPECT_EQ(move(f, 1), 1);
        EXPECT_EQ(effects(), (std::vector<uint32_t>{3}));
        EXPECT_NE(read_u32(rdram(), random_state::lcg_state), before);
        // A refusal writes neither the previous index nor any item's look, unlike an unlocked move
        // that stays in place.
        EXPECT_EQ(read_u32(rdram(), previous_word), 0xDEADu);
        for (uint32_t i = 0; i < 3; ++i) EXPECT_FALSE(plain(i));
    }
    // Unlocked, each move draws once too.
    write_u8(rdram(), mg::input_lock, 0);
    const uint32_t before = read_u32(rdram(), random_state::lcg_state);
    move(menu_cursor_next, 1);
    // Exactly one generator step; a second draw or none would shift every later random result.
    EXPECT_EQ(read_u32(rdram(), random_state::lcg_state), lcg_step(before));
}

TEST_F(MenuCursor, WhileThePartsFlyInAMoveResetsTheirMotion) {
    items({sel, sel, sel});
    write_u32(rdram(), mg::scene + mg::scene_view_state, 0);
    move(menu_cursor_next, 1);
    ASSERT_EQ(count("fe_scene_parts_clear"), 1u);
    EXPECT_EQ(calls_of("fe_scene_parts_clear")[0].a[0], mg::scene);
    write_u32(rdram(), mg::scene + mg::scene_view_state, 1);
    move(menu_cursor_prev, 2);
    EXPECT_EQ(count("fe_scene_parts_clear"), 0u);
}

class PageBack : public ScreenTest {
protected:
    PageBack() {
        fake(profile_list_prune, fake_profile_list_prune);
        fake(player_slots_reset, fake_player_slots_reset);
    }
    // Builds four items and a terminator. Item 0 carries the parent page and its list; a parent of
    // 0 means there is nowhere to return to. Colours are left alone, so an untouched item still
    // reads alpha 0.
    void open(uint32_t at, uint32_t parent, uint32_t parent_list) {
        write_u32(rdram(), mg::scene + mg::scene_page, at);
        for (uint32_t i = 0; i < 4; ++i) MenuElement::of(rdram(), at, i).set_flags(0);
        MenuElement::of(rdram(), at, 4).set_flags(MenuElement::terminator);
        MenuElement::of(rdram(), at, 0).set_page(parent);
        MenuElement::of(rdram(), at, 0).set_second_list(parent_list);
    }
    void back() {
        calls().clear();
        h.call(menu_page_back, mg::scene);
    }
};

TEST_F(PageBack, RequestsTheParentOnceAndGivesTheCursorItemsThePlainLook) {
    constexpr uint32_t some_page = 0x80540000;
    open(some_page, 0x80550000, 0x80551000);
    // Cursor and previous index differ, so the plain look must reach items 2 and 3 while item 1
    // stays as it was.
    write_u32(rdram(), mg::cursor, 2);
    write_u32(rdram(), mg::cursor_prev_index, 3);
    back();
    EXPECT_EQ(read_u32(rdram(), mg::page_request), 0x80550000u);
    EXPECT_EQ(read_u32(rdram(), mg::page_request_list), 0x80551000u);
    EXPECT_EQ(MenuElement::of(rdram(), some_page, 2).alpha(), 160u);
    EXPECT_EQ(MenuElement::of(rdram(), some_page, 3).red(), 255u);
    EXPECT_EQ(MenuElement::of(rdram(), some_page, 1).alpha(), 0u);
    // This page isn't one of the four selector pages, so neither faked reset routine may run.
    EXPECT_TRUE(calls().empty());
    // A request pending stays as it is.
    MenuElement::of(rdram(), some_page, 0).set_page(0x80560000);
    back();
    EXPECT_EQ(read_u32(rdram(), mg::page_request), 0x80550000u);
}

TEST_F(PageBack, TheFourSelectorPagesPutTheirWidgetsBackRequestOrNot) {
    const struct {
        uint32_t page;
        // Unused entries are zero and skipped by the loops below.
        uint32_t node_words[4];
        uint32_t list;
        // These bytes sit 0x55 and 0x58 past the first node word, e.g. 0x800D57AC + 0x55 =
        // 0x800D5801. On the page with four node words, only the first one's bytes are checked. A
        // delay_byte of 0 means the row has none.
        uint32_t sub_state_byte, kind_byte, delay_byte;
        uint8_t sub_state, kind;
        bool slots_reset;
    } table[] = {
        {0x800D5850, {0x800D57AC}, 0x800D2D80, 0x800D5801, 0x800D5804, 0x800D5806, 0xFE, 0xFD, false},
        {0x800D5D48, {0x800D5ACC, 0x800D5B30, 0x800D5B94, 0x800D5BF8}, 0x800D2D80, 0x800D5B21, 0x800D5B24, 0, 0xFE,
         0xFD, true},
        {0x800D5180, {0x800D501C}, 0x800D2DB0, 0x800D5071, 0x800D5074, 0, 0xFE, 0xFC, false},
        {0x800D4E1C, {0x800D4CE4}, 0x800D2DC8, 0x800D4D39, 0x800D4D3C, 0, 0xF7, 0xF9, false},
    };
    for (const auto& row : table) {
        for (const bool with_parent : {true, false}) {
            SCOPED_TRACE(::testing::Message() << std::hex << row.page << (with_parent ? " parent" : " no parent"));
            // A request left from the previous pass would be kept, hiding whether this return made
            // its own.
            write_u32(rdram(), mg::page_request, 0);
            open(row.page, with_parent ? 0x80550000 : 0, 0x80551000);
            // All node words get the same old list, distinct from row.list, so both the prune
            // argument and the reset can be recognised.
            for (const uint32_t word : row.node_words)
                if (word != 0) write_u32(rdram(), word, 0x80570000);
            write_u8(rdram(), row.sub_state_byte, 1);
            write_u8(rdram(), row.kind_byte, 1);
            if (row.delay_byte != 0) write_u8(rdram(), row.delay_byte, 9);
            back();
            // Without a parent no request is made, yet the resets checked below must still happen.
            EXPECT_EQ(read_u32(rdram(), mg::page_request), with_parent ? 0x80550000u : 0u);
            ASSERT_EQ(count("profile_list_prune"), 1u);
            // The prune receives the old list, so the node word has to be read before it is
            // overwritten. It runs once even on the page with four node words.
            EXPECT_EQ(calls_of("profile_list_prune")[0].a[0], 0x80570000u);
            for (const uint32_t word : row.node_words)
                if (word != 0) {
                    EXPECT_EQ(read_u32(rdram(), word), row.list);
                }
            EXPECT_EQ(read_u8(rdram(), row.sub_state_byte), row.sub_state);
            EXPECT_EQ(read_u8(rdram(), row.kind_byte), row.kind);
            if (row.delay_byte != 0) {
                EXPECT_EQ(read_u8(rdram(), row.delay_byte), 0);
            }
            EXPECT_EQ(count("player_slots_reset"), row.slots_reset ? 1u : 0u);
            if (row.slots_reset) {
                // The slots reset must come after the prune, as the last logged call.
                EXPECT_EQ(names().back(), "player_slots_reset");
            }
        }
    }
}

}  // namespace
