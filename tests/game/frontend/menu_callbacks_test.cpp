// The menu pages' callbacks on fixture pages: option stores checked in the
// save block's raw words, the two starts of play and the slot reset checked
// byte by byte, and the records pages' texts drawn word for word.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/menu_callbacks.hpp"
#include "game/pause_menu.hpp"
#include "game/profiles.hpp"
#include "game/save_data.hpp"
#include "screen_fixture.hpp"

// Calls the menu pages' callbacks directly and checks what they store, which helpers they call and
// what they draw. Doubles log helper calls in calls(), while drawn text goes to a list of its own,
// drawn(), so the two are checked apart. MenuCallbacks provides the common memory and doubles;
// Starts and MultiStart add player slots and profile nodes, and RecordsTables adds the layout of
// the table pages. Tests that loop over rows clear both logs where they use them and write the
// input again, because the callbacks change the memory they read.
SCREEN_FAKE(music_set_volume)
SCREEN_FAKE(sfx_set_volume)
SCREEN_FAKE(save_block_store)
SCREEN_FAKE(profile_pick)
SCREEN_FAKE(profile_list_drop_unpicked)
SCREEN_FAKE(cpu_players_create)
SCREEN_FAKE(gfx_clear_framebuffer)
SCREEN_FAKE(player_slots_reset)
SCREEN_FAKE(records_summary_page_draw)
SCREEN_FAKE(records_table_mode0_draw)
SCREEN_FAKE(records_table_mode1_draw)
SCREEN_FAKE(records_table_mode2_draw)
SCREEN_FAKE(time_draw_right)
SCREEN_FAKE(skill_level_of)
SCREEN_FAKE(profile_skill_level)
SCREEN_FAKE(points_counter_get)
SCREEN_FAKE(text_width)

namespace {

using namespace game;
using namespace screen_test;
using portrt::read_s16;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

// Stands for the save data. The callbacks find it through save_block_ptr, which the fixture sets,
// and not at a fixed address.
constexpr uint32_t save_block = 0x80500000;
// Two fixed profile nodes. In a node, byte 0xB holds one bit per player in its high half, 0x10 for
// player 0 up to 0x80 for player 3, and the kind in its low half. The word at 0xC points to the
// profile.
constexpr uint32_t head = 0x800D2D80, second_static = 0x800D2D98;
constexpr uint32_t game_mode = 0x8011EEEC, versus_style = 0x8011EAED, pad_poll_count = 0x800CFED4;
constexpr uint32_t exit_request = 0x800D3CF0, confirm_ready = 0x800D3D34, guest_name_used = 0x800D2E1C;
// Four profile copies, 216 bytes apart. Bytes 9 and 0xA are the identity that a start of play
// clears, and byte 0xD0 is set on the second copy when the opponent is the computer.
constexpr uint32_t copies = 0x8011EB3C;
// Four slots of 100 bytes for the multi-player page. The word at 8 of a slot points to the chosen
// node. The one-player page has a separate slot with the same offsets.
constexpr uint32_t slots = 0x800D5AC4;
constexpr uint32_t records_view = 0x800D5014;
// dl_word holds the current end of the display list. Callbacks that append to the list must store
// the new end back here.
constexpr uint32_t dl_word = 0x800E20C0, dl_start = 0x80600000;
constexpr uint32_t font9 = 0x80128FA0;

// The loop runs one step past the last character to write the terminating zero as well.
void put_text(uint8_t* rdram, uint32_t at, const std::string& s) {
    for (std::size_t i = 0; i <= s.size(); ++i) write_u8(rdram, at + static_cast<uint32_t>(i), i < s.size() ? s[i] : 0);
}
// Stops at the terminator or after 200 characters, so text with no end fails a comparison instead
// of running on through memory.
std::string get_text(uint8_t* rdram, uint32_t at) {
    std::string s;
    for (uint8_t c = read_u8(rdram, at); c != 0 && s.size() < 200; c = read_u8(rdram, ++at)) s += static_cast<char>(c);
    return s;
}

// One text_draw call with the text itself rather than its address. The defaulted comparison lets a
// test compare whole vectors of draws.
struct Draw {
    int32_t x, y;
    std::string text;
    uint32_t r, g, b, a;
    bool operator==(const Draw&) const = default;
};
// GoogleTest finds this by its argument type and uses it to print readable draws when a comparison
// fails.
void PrintTo(const Draw& d, std::ostream* os) {
    *os << "(" << d.x << ", " << d.y << ", \"" << d.text << "\", " << d.r << ", " << d.g << ", " << d.b << ", " << d.a
        << ")";
}
// Holds the draws in order. It outlives a single test, so the fixture empties it on the way in and
// on the way out.
std::vector<Draw>& drawn() {
    static std::vector<Draw> v;
    return v;
}
// The text is read while the caller's buffer is still live.
void fake_text_draw(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // text_draw takes the address of the display-list word and not the list end stored in it.
    EXPECT_EQ(portrt::arg_u32(ctx, 0), dl_word);
    EXPECT_EQ(portrt::arg_u32(ctx, 1), font9);
    // The first four arguments are in registers; text, colour and alpha are arguments 4 to 8 and
    // come from the stack.
    drawn().push_back({portrt::arg_s32(ctx, 2), portrt::arg_s32(ctx, 3),
                       get_text(rdram, portrt::stack_arg_u32(rdram, ctx, 4)), portrt::stack_arg_u32(rdram, ctx, 5),
                       portrt::stack_arg_u32(rdram, ctx, 6), portrt::stack_arg_u32(rdram, ctx, 7),
                       portrt::stack_arg_u32(rdram, ctx, 8)});
}

// Base of the fixtures in this file. The slot reset and the records pages are not replaced here,
// since several tests run the real ones; a test that only wants to see them called installs their
// doubles itself.
class MenuCallbacks : public ScreenTest {
protected:
    MenuCallbacks() {
        drawn().clear();
        fake(music_set_volume, fake_music_set_volume);
        fake(sfx_set_volume, fake_sfx_set_volume);
        fake(save_block_store, fake_save_block_store);
        fake(profile_pick, fake_profile_pick);
        fake(profile_list_drop_unpicked, fake_profile_list_drop_unpicked);
        fake_at(0x80042800, fake_cpu_players_create);
        fake(gfx_clear_framebuffer, fake_gfx_clear_framebuffer);
        fake(time_draw_right, fake_time_draw_right);
        fake(skill_level_of, fake_skill_level_of);
        fake(profile_skill_level, fake_profile_skill_level);
        fake(points_counter_get, fake_points_counter_get);
        fake(text_width, fake_text_width);
        fake(text_draw, fake_text_draw);
        // Each clear appends one command.
        actions()["gfx_clear_framebuffer"] = [](uint8_t*, portrt::RegisterContext* ctx) {
            return portrt::arg_u32(ctx, 0) + 8;
        };
        write_u32(rdram(), callback_globals::save_block_ptr, save_block);
        write_u32(rdram(), dl_word, dl_start);
        // The game data the formatter reads.
        put_text(rdram(), format_data::digits, "0123456789abcdef");
        put_text(rdram(), format_data::digits_upper, "0123456789ABCDEF");
        put_text(rdram(), format_data::qualifiers, "hlL");
        // The source of padding characters, 32 spaces and 32 zeros.
        for (uint32_t i = 0; i < 32; ++i) {
            write_u8(rdram(), format_data::space_run + i, ' ');
            write_u8(rdram(), format_data::zero_run + i, '0');
        }
    }
    ~MenuCallbacks() override { drawn().clear(); }
};

// ---- options

TEST_F(MenuCallbacks, VolumeSlidersStoreStepsOf2340InTheSaveBlockAndSaveIt) {
    // The slider's position is a byte at 0x3B0 of the slider. The stored volume is that position
    // times 2340: 3 gives 7020 and the top position 10 gives 23400.
    constexpr uint32_t slider = 0x80520000;
    struct Row {
        portrt::GuestFunction* callback;
        uint8_t value;
        uint32_t save_offset;
        const char* audio;
        uint32_t stored;
    };
    const Row rows[] = {
        {option_music_volume_set, 10, 0x18E4, "music_set_volume", 23400},
        {option_music_volume_set, 0, 0x18E4, "music_set_volume", 0},
        {option_music_volume_set, 3, 0x18E4, "music_set_volume", 7020},
        {option_effect_volume_set, 10, 0x18E8, "sfx_set_volume", 23400},
        {option_effect_volume_set, 0, 0x18E8, "sfx_set_volume", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.audio) + " " + std::to_string(row.value));
        calls().clear();
        // A junk value beforehand, so that the rows storing 0 prove that a store took place.
        write_u32(rdram(), save_block + row.save_offset, 0xDEADBEEF);
        write_u8(rdram(), slider + 0x3B0, row.value);
        h.call(row.callback, slider, 0u);
        EXPECT_EQ(read_u32(rdram(), save_block + row.save_offset), row.stored);
        // The new volume is applied first and the save block stored after it. The call and the
        // save word carry the same number.
        ASSERT_EQ(names(), (std::vector<std::string>{row.audio, "save_block_store"}));
        EXPECT_EQ(calls()[0].a[0], row.stored);
        // Only the music call has a second argument to check.
        if (std::string(row.audio) == "music_set_volume") {
            EXPECT_EQ(calls()[0].a[1], 0x80120A70u);
        }
        EXPECT_EQ(calls()[1].a[0], save_block);
    }
}

TEST_F(MenuCallbacks, MusicSettingAndChoiceCallbacksStoreTheirBytes) {
    // The setting is a byte with its top bit set, so a sign-extending load would store 0xFFFFFFB7.
    // Filling the word with ones first shows that all four bytes are written.
    write_u8(rdram(), 0x800D4DD0, 0xB7);
    write_u32(rdram(), save_block + 0x18F0, 0xFFFFFFFF);
    // The first argument points at nothing the test prepared: the setting comes from its fixed
    // address.
    h.call(option_music_setting_store, 0x12345678u, 0u);
    EXPECT_EQ(read_u32(rdram(), save_block + 0x18F0), 0xB7u);  // zero-extended
    ASSERT_EQ(names(), (std::vector<std::string>{"save_block_store"}));
    EXPECT_EQ(calls()[0].a[0], save_block);

    constexpr uint32_t choices = 0x80520000;
    // A choice list keeps the chosen entry as a byte at 0xC, and these two callbacks copy it to
    // their own global.
    write_u8(rdram(), choices + 0xC, 2);
    h.call(option_game_mode_set, choices, std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(read_u8(rdram(), game_mode), 2);
    write_u8(rdram(), choices + 0xC, 1);
    h.call(option_versus_style_set, choices, std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(read_u8(rdram(), versus_style), 1);
    // The versus callback must leave the mode alone, which still holds the 2 stored before.
    EXPECT_EQ(read_u8(rdram(), game_mode), 2);
}

// ---- starts of play

class Starts : public MenuCallbacks {
protected:
    static constexpr uint32_t single_slot = 0x800D57A4, named = 0x80540000;
    Starts() {
        // Known identity bytes in the four copies, so a start that clears them to 0xFF and 0 can
        // be told from one that is refused.
        for (uint32_t i = 0; i < 4; ++i) {
            write_u8(rdram(), copies + 216 * i + 9, 0x11);
            write_u8(rdram(), copies + 216 * i + 0xA, 0x22);
            write_u8(rdram(), copies + 216 * i + 0xD0, 0);
        }
        write_u16(rdram(), guest_name_used, 0x77);
        // The nines are values that no start below produces, so a byte that was not written stands
        // out.
        write_u16(rdram(), pad_poll_count, 9);
        write_u8(rdram(), versus_style, 9);
        write_u8(rdram(), game_mode, 9);
        // Both fixed nodes start with player 0's bit set. The reset after a start must bring them
        // to 14 and 15, the same kinds with no player bits.
        write_u8(rdram(), head + 0xB, 0x1E);
        write_u8(rdram(), second_static + 0xB, 0x1F);
        write_u8(rdram(), 0x800D5688, 1);  // mode choice of the one-slot page
        write_u8(rdram(), single_slot + 0x5D, 0);
        // Nonzero so that the clearing after a start can be seen.
        write_u8(rdram(), single_slot + 0x61, 1);
    }
};

// A refused start must leave everything as it was. 0x2D carries only player 1's bit, so player 0
// may not start with it. The new-name node is refused although 0x1F does carry player 0's bit.
TEST_F(Starts, OnePlayerStartRefusesANodeThatIsNotPlayerZeros) {
    struct Row {
        const char* what;
        uint32_t node;
        uint8_t kind_byte;
    };
    const Row rows[] = {{"new-name node", second_static, 0x1F}, {"node without player 0", named, 0x2D}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        calls().clear();
        write_u8(rdram(), row.node + 0xB, row.kind_byte);
        write_u32(rdram(), single_slot + 8, row.node);
        h.call(one_player_start, single_slot, 0u);
        EXPECT_TRUE(calls().empty());
        EXPECT_EQ(read_u8(rdram(), exit_request), 0);
        EXPECT_EQ(read_u16(rdram(), guest_name_used), 0x77);
        EXPECT_EQ(read_u8(rdram(), copies + 9), 0x11);
        EXPECT_EQ(read_u32(rdram(), single_slot + 8), row.node);
        // An unchanged list end shows that no clear command was added for a refused start.
        EXPECT_EQ(read_u32(rdram(), dl_word), dl_start);
    }
}

// Opponent choice 0 plays alone: one pick, one controller polled, versus style 0. Choice 3 adds
// the computer: the list head is picked for player 1, cpu_players_create gets 2, 1, 2, two are
// polled and the style is 2.
TEST_F(Starts, OnePlayerStartAloneAndAgainstAComputerOpponent) {
    struct Row {
        uint8_t opponent;
        std::vector<std::string> calls;
        int16_t polled;
        uint8_t versus;
        uint8_t second_picked;
    };
    const Row rows[] = {
        {0, {"profile_pick", "profile_list_drop_unpicked", "gfx_clear_framebuffer", "gfx_clear_framebuffer"}, 1, 0, 0},
        {3,
         {"profile_pick", "profile_pick", "cpu_players_create", "profile_list_drop_unpicked", "gfx_clear_framebuffer",
          "gfx_clear_framebuffer"},
         2, 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.opponent);
        calls().clear();
        write_u32(rdram(), dl_word, dl_start);
        // The previous row left the exit request at 1 and the slot on the list head, so request,
        // node byte and slot are set again for each row.
        write_u8(rdram(), exit_request, 0);
        write_u8(rdram(), 0x800D57A0, row.opponent);
        write_u8(rdram(), named + 0xB, 0x1D);
        write_u32(rdram(), single_slot + 8, named);
        h.call(one_player_start, single_slot, 0u);
        ASSERT_EQ(names(), row.calls);
        // Picking comes before profile_list_drop_unpicked, which would otherwise run while the
        // chosen node is not yet picked.
        EXPECT_EQ(calls_of("profile_pick")[0].a[0], named);
        EXPECT_EQ(calls_of("profile_pick")[0].a[1], 0u);
        if (row.opponent != 0) {
            EXPECT_EQ(calls_of("profile_pick")[1].a[0], head);
            EXPECT_EQ(calls_of("profile_pick")[1].a[1], 1u);
            const Call cpu = calls_of("cpu_players_create")[0];
            EXPECT_EQ(cpu.a[0], 2u);
            EXPECT_EQ(cpu.a[1], 1u);
            EXPECT_EQ(cpu.a[2], 2u);
        }
        EXPECT_EQ(calls_of("profile_list_drop_unpicked")[0].a[0], head);
        const auto clears = calls_of("gfx_clear_framebuffer");
        // Both framebuffers are cleared, 0 and then 1, and the second clear continues where the
        // first one ended.
        EXPECT_EQ(clears[0].a[0], dl_start);
        EXPECT_EQ(clears[0].a[1], 0u);
        EXPECT_EQ(clears[1].a[0], dl_start + 8);
        EXPECT_EQ(clears[1].a[1], 1u);
        // Two clears of 8 bytes each, so the end moves by 16. It would stay at dl_start if the
        // callback did not store the result.
        EXPECT_EQ(read_u32(rdram(), dl_word), dl_start + 16);
        EXPECT_EQ(read_s16(rdram(), pad_poll_count), row.polled);
        EXPECT_EQ(read_u8(rdram(), versus_style), row.versus);
        EXPECT_EQ(read_u8(rdram(), copies + 216 + 0xD0), row.second_picked);
        // The identities of all four copies are cleared, including those of players who take no
        // part.
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(read_u8(rdram(), copies + 216 * i + 9), 0xFF);
            EXPECT_EQ(read_u8(rdram(), copies + 216 * i + 0xA), 0);
        }
        EXPECT_EQ(read_u16(rdram(), guest_name_used), 0);
        EXPECT_EQ(read_u8(rdram(), exit_request), 1);
        EXPECT_EQ(read_u8(rdram(), single_slot + 0x5D), 0xFE);
        // The slot falls back to the list head, so the page does not keep pointing at a node that
        // may have been dropped from the list.
        EXPECT_EQ(read_u32(rdram(), single_slot + 8), head);
        EXPECT_EQ(read_u8(rdram(), second_static + 0xB), 15);
        EXPECT_EQ(read_u8(rdram(), head + 0xB), 14);
        // The mode comes from the page's choice byte at 0x800D5688, which the fixture set to 1.
        EXPECT_EQ(read_u8(rdram(), game_mode), 1);
        EXPECT_EQ(read_u8(rdram(), single_slot + 0x61), 0);
    }
}

// The head also ends up as 14 through the reset after a start, so checking at the end would prove
// nothing about the order. The byte is therefore read inside profile_pick, at the moment of the
// call.
TEST_F(Starts, OnePlayerStartOnTheListHeadMarksItAGuestBeforeThePick) {
    write_u8(rdram(), head + 0xB, 0x1D);
    write_u32(rdram(), single_slot + 8, head);
    write_u8(rdram(), 0x800D57A0, 0);
    uint8_t kind_at_pick = 0;
    actions()["profile_pick"] = [&](uint8_t* r, portrt::RegisterContext*) {
        kind_at_pick = read_u8(r, head + 0xB);
        return 0u;
    };
    h.call(one_player_start, single_slot, 0u);
    EXPECT_EQ(kind_at_pick, 14);
}

class MultiStart : public Starts {
protected:
    static constexpr uint32_t nodes[4] = {0x80540000, 0x80540100, 0x80540200, 0x80540300};
    MultiStart() {
        write_u8(rdram(), confirm_ready, 1);
        write_u8(rdram(), 0x800D5AC0, 2);  // mode choice of the four-slot page
        write_u8(rdram(), 0x800D5CE4, 1);  // versus choice
        // Each slot gets a node of its own with no player bits, so no slot is seated until a test
        // sets the bit that belongs to it.
        for (uint32_t k = 0; k < 4; ++k) {
            write_u32(rdram(), slots + 100 * k + 8, nodes[k]);
            write_u8(rdram(), nodes[k] + 0xB, 0x0D);
        }
        // Player-made junk for this byte: a start turns it into 0xFE, and an attempt that does not
        // start leaves the 3.
        write_u8(rdram(), slots + 0x5D, 3);
    }
};

// Two slots are properly seated here, which would be enough to start, so the missing confirm is
// the only thing holding it back.
TEST_F(MultiStart, WithoutConfirmNothingHappens) {
    write_u8(rdram(), confirm_ready, 0);
    write_u8(rdram(), nodes[0] + 0xB, 0x1D);
    write_u8(rdram(), nodes[1] + 0xB, 0x2D);
    h.call(multi_player_start, 0u);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(read_s16(rdram(), pad_poll_count), 9);
    EXPECT_EQ(read_u8(rdram(), exit_request), 0);
}

// A slot counts as seated when its node carries the bit of the slot's own index. Slot 2 with 0x4D
// does, while slot 1 with 0x1D does not, so one seat is found and at least two are needed.
TEST_F(MultiStart, OneSeatedSlotDoesNotStartAndPollsEveryController) {
    write_u8(rdram(), nodes[2] + 0xB, 0x4D);  // player 2's bit on slot 2
    write_u8(rdram(), nodes[1] + 0xB, 0x1D);  // player 0's bit on slot 1: not its own player
    h.call(multi_player_start, 0u);
    ASSERT_EQ(names(), (std::vector<std::string>{"profile_pick"}));
    // The seated node is picked even though the play does not start.
    EXPECT_EQ(calls()[0].a[0], nodes[2]);
    EXPECT_EQ(calls()[0].a[1], 2u);
    // The confirm is used up by the attempt, and the poll count goes to 4 so that all the
    // controllers are read again on the page.
    EXPECT_EQ(read_u8(rdram(), confirm_ready), 0);
    EXPECT_EQ(read_s16(rdram(), pad_poll_count), 4);
    EXPECT_EQ(read_u8(rdram(), exit_request), 0);
    EXPECT_EQ(read_u8(rdram(), slots + 0x5D), 3);
    EXPECT_EQ(read_u8(rdram(), game_mode), 9);
}

TEST_F(MultiStart, TwoSeatedSlotsStartThePlayWithThePagesChoices) {
    // Replaced here so that the call itself is recorded; the work of the reset has its own test
    // below.
    fake(player_slots_reset, fake_player_slots_reset);
    write_u8(rdram(), nodes[0] + 0xB, 0x1D);
    write_u8(rdram(), nodes[3] + 0x0B, 0x8D);
    h.call(multi_player_start, 0u);
    ASSERT_EQ(names(), (std::vector<std::string>{"profile_pick", "profile_pick", "player_slots_reset"}));
    EXPECT_EQ(calls()[0].a[0], nodes[0]);
    EXPECT_EQ(calls()[0].a[1], 0u);
    EXPECT_EQ(calls()[1].a[0], nodes[3]);
    EXPECT_EQ(calls()[1].a[1], 3u);
    EXPECT_EQ(read_u16(rdram(), guest_name_used), 0);
    // Two slots are seated, 0 and 3, and the count is 2.
    EXPECT_EQ(read_s16(rdram(), pad_poll_count), 2);
    EXPECT_EQ(read_u8(rdram(), slots + 0x5D), 0xFE);
    // Mode and versus style come from the page's two choice bytes, 2 and 1 in the fixture.
    EXPECT_EQ(read_u8(rdram(), game_mode), 2);
    EXPECT_EQ(read_u8(rdram(), versus_style), 1);
    EXPECT_EQ(read_u8(rdram(), exit_request), 1);
}

// The slots are filled with 0xAA first, so a byte that still reads 0xAA was not written. This
// separates the fields that the reset owns from those it must leave.
TEST_F(MenuCallbacks, PlayerSlotsResetWritesEverySlotsBytes) {
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t b = 0; b < 100; ++b) write_u8(rdram(), slots + 100 * k + b, 0xAA);
    }
    write_u8(rdram(), head + 0xB, 0x3D);
    write_u8(rdram(), second_static + 0xB, 0x2D);
    write_u8(rdram(), 0x800D3DD8, 1);
    h.call(player_slots_reset);
    // Slot 0 has no owner after the reset, while the others belong to the player of their index.
    const uint8_t owners[4] = {0xFF, 1, 2, 3};
    for (uint32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const uint32_t s = slots + 100 * k;
        EXPECT_EQ(read_u8(rdram(), s + 0x5C), owners[k]);
        // Only slot 0 has this byte set to 0xFE; in the other three it is left alone.
        EXPECT_EQ(read_u8(rdram(), s + 0x5D), k == 0 ? 0xFE : 0xAA);
        EXPECT_EQ(read_u8(rdram(), s + 0x61), 0);
        EXPECT_EQ(read_u8(rdram(), s + 0x62), 0);
        EXPECT_EQ(read_u32(rdram(), s + 8), head);
        EXPECT_EQ(read_u8(rdram(), s + 0x05), 0xAA);  // the name-entry grid stays
        EXPECT_EQ(read_u8(rdram(), s + 0x60), 0xAA);
    }
    EXPECT_EQ(read_u8(rdram(), second_static + 0xB), 15);
    EXPECT_EQ(read_u8(rdram(), head + 0xB), 14);
    EXPECT_EQ(read_u8(rdram(), 0x800D3DD8), 0);
    EXPECT_TRUE(calls().empty());
}

// ---- records pages

TEST_F(MenuCallbacks, RecordsPageDrawsTheChosenPageOnly) {
    // The page drawers are replaced so that only the choice between them is tested. The table
    // tests below run the real ones.
    fake(records_summary_page_draw, fake_records_summary_page_draw);
    fake(records_table_mode0_draw, fake_records_table_mode0_draw);
    fake(records_table_mode1_draw, fake_records_table_mode1_draw);
    fake(records_table_mode2_draw, fake_records_table_mode2_draw);
    constexpr uint32_t choices = 0x80520000;
    // Float arguments are passed as their bit pattern, and the drawer must receive the same bits.
    const uint32_t reveal = std::bit_cast<uint32_t>(0.25f);
    const std::vector<std::vector<std::string>> expected = {{"records_summary_page_draw"},
                                                            {"records_table_mode0_draw"},
                                                            {"records_table_mode1_draw"},
                                                            {"records_table_mode2_draw"},
                                                            {},
                                                            {}};
    // Choices 0 to 3 each have a page. 4 and 255 lie past the last one and must draw nothing.
    const uint8_t chosen[] = {0, 1, 2, 3, 4, 255};
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(static_cast<int>(chosen[i]));
        calls().clear();
        write_u8(rdram(), choices + 0xC, chosen[i]);
        h.call(records_page_draw, choices, reveal);
        ASSERT_EQ(names(), expected[i]);
        if (!expected[i].empty()) {
            // The drawer gets the records view and not the choice list that the callback was
            // called with.
            EXPECT_EQ(calls()[0].a[0], records_view);
            EXPECT_EQ(calls()[0].a[1], reveal);
        }
    }
}

class RecordsTables : public MenuCallbacks {
protected:
    static constexpr uint32_t node = 0x80540000, profile = 0x80541000;
    // save_table is an offset in the save block, where each table has five rows of 24 bytes.
    // lines, rest and seconds are offsets in a profile, each of five words. The formats are for
    // name, level and score in that order; x1 and x2 place level and score, and x3 the time.
    struct Page {
        portrt::GuestFunction* draw;
        uint32_t save_table;
        uint32_t lines, rest, seconds;
        uint32_t shared_formats[3], profile_formats[3];
        int32_t x1, x2, x3;
    };
    // The three table pages as the game lays them out.
    static constexpr Page pages[3] = {
        {records_table_mode0_draw, 0xF0C, 0x0C, 0x20, 0x34, {0x800E04F0, 0x800E04F4, 0x800E04F8},
         {0x800E04FC, 0x800E0500, 0x800E0504}, 136, 206, 326},
        {records_table_mode1_draw, 0xFFC, 0x84, 0x98, 0xAC, {0x800E0508, 0x800E050C, 0x800E0510},
         {0x800E0514, 0x800E0518, 0x800E051C}, 136, 206, 326},
        {records_table_mode2_draw, 0xF84, 0x48, 0x5C, 0x70, {0x800E0520, 0x800E0524, 0x800E0528},
         {0x800E052C, 0x800E0530, 0x800E0534}, 146, 216, 336},
    };
    RecordsTables() {
        // The view's word at 8 points to the node whose kind decides between the shared tables and
        // a profile's own.
        write_u32(rdram(), records_view + 8, node);
        // Every format names its page and kind of node (the formats are 4
        // bytes apart), so a wrong one shows.
        for (uint32_t p = 0; p < 3; ++p) {
            for (uint32_t c = 0; c < 3; ++c) {
                put_text(rdram(), pages[p].shared_formats[c], shared_tag(p) + (c == 0 ? "%s" : "%d"));
                put_text(rdram(), pages[p].profile_formats[c], profile_tag(p) + (c == 0 ? "%s" : "%d"));
            }
        }
        // Depends on both arguments, so a wrong one changes the level. The pages draw the answer
        // plus 1: totals of 3 and 4 give 7, drawn as 8.
        actions()["skill_level_of"] = [](uint8_t*, portrt::RegisterContext* ctx) {
            return (portrt::arg_u32(ctx, 0) + portrt::arg_u32(ctx, 1)) % 30;
        };
    }
    // A tag must stay one character long: with the two-character conversion and the terminator it
    // fills the 4 bytes between formats exactly. Digits mark the shared formats, letters those of
    // a profile.
    static std::string shared_tag(uint32_t p) { return std::string(1, static_cast<char>('0' + p)); }
    static std::string profile_tag(uint32_t p) { return std::string(1, static_cast<char>('a' + p)); }
    // Writes one row of 24 bytes: name at the start, score at 0xC, seconds at 0x10, then two
    // halfwords that go to skill_level_of, time total first.
    void shared_row(const Page& page, uint32_t k, const std::string& name, uint32_t score, uint32_t seconds,
                    uint16_t time_total, uint16_t score_total) {
        const uint32_t row = save_block + page.save_table + 24 * k;
        put_text(rdram(), row, name);
        write_u32(rdram(), row + 0xC, score);
        write_u32(rdram(), row + 0x10, seconds);
        write_u16(rdram(), row + 0x14, time_total);
        write_u16(rdram(), row + 0x16, score_total);
    }
};

TEST_F(RecordsTables, SharedTablesSkipEmptyRowsWithoutLeavingAGap) {
    // A low half of 9 in the kind byte selects the shared tables.
    write_u8(rdram(), node + 0xB, 0x19);
    for (uint32_t p = 0; p < 3; ++p) {
        const Page& page = pages[p];
        SCOPED_TRACE(p);
        calls().clear();
        drawn().clear();
        const std::string tag = shared_tag(p);
        shared_row(page, 0, "ANT", 500, 61, 3, 4);
        shared_row(page, 1, "GAP", 700, 0, 1, 1);  // no seconds: not drawn
        shared_row(page, 2, "BOX", 400, 70, 5, 6);
        shared_row(page, 3, "CY", 300, 80, 10, 10);
        shared_row(page, 4, "DEE", 0, 90, 1, 1);  // no score: not drawn
        h.call(page.draw, records_view, std::bit_cast<uint32_t>(0.5f));
        const std::vector<Draw> want = {
            {56, 152, tag + "ANT", 255, 255, 255, 127}, {page.x1, 152, tag + "8", 255, 255, 255, 127},
            {page.x2, 152, tag + "500", 255, 255, 255, 127}, {56, 170, tag + "BOX", 255, 255, 255, 127},
            {page.x1, 170, tag + "12", 255, 255, 255, 127}, {page.x2, 170, tag + "400", 255, 255, 255, 127},
            {56, 188, tag + "CY", 255, 255, 255, 127},  {page.x1, 188, tag + "21", 255, 255, 255, 127},
            {page.x2, 188, tag + "300", 255, 255, 255, 127},
        };
        EXPECT_EQ(drawn(), want);
        const auto times = calls_of("time_draw_right");
        ASSERT_EQ(times.size(), 3u);
        // The drawer wants frames, so the stored seconds are multiplied by 60: 61 becomes 3660.
        const uint32_t frames[3] = {61 * 60, 70 * 60, 80 * 60};
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(times[i].a[0], frames[i]);
            EXPECT_EQ(times[i].a[1], font9);
            EXPECT_EQ(times[i].a[2], static_cast<uint32_t>(page.x3));
            // Times share the line of their row: 152, 170 and 188.
            EXPECT_EQ(times[i].a[3], 152u + 18 * i);
            EXPECT_EQ(times[i].stack[0], 255u);
            EXPECT_EQ(times[i].stack[3], 127u);
        }
        const auto levels = calls_of("skill_level_of");
        ASSERT_EQ(levels.size(), 3u);
        EXPECT_EQ(levels[0].a[0], 3u);
        EXPECT_EQ(levels[0].a[1], 4u);
    }
}

TEST_F(RecordsTables, ATamperedNameIsCutAtEightCharacters) {
    write_u8(rdram(), node + 0xB, 0x09);
    const Page& page = pages[0];
    const uint32_t row = save_block + page.save_table;
    put_text(rdram(), row, "ABCDEFGHIJKLMNOP");  // runs over its terminator, spare and identity bytes
    // Written after the name, whose 16 characters and terminator reach into the score and the
    // first byte of the seconds.
    write_u32(rdram(), row + 0xC, 10);
    write_u32(rdram(), row + 0x10, 20);
    h.call(page.draw, records_view, std::bit_cast<uint32_t>(1.0f));
    ASSERT_FALSE(drawn().empty());
    // One character of tag, then the first eight of the name. Without the cut the rest of the row
    // would be drawn as text.
    EXPECT_EQ(drawn()[0], (Draw{56, 152, "0ABCDEFGH", 255, 255, 255, 255}));
}

TEST_F(RecordsTables, ProfileBestsAddLinesAndRestAndSkipEmptyRows) {
    // A low half of 0xD selects the profile's own bests, so the profile pointer at 0xC is needed
    // as well.
    write_u8(rdram(), node + 0xB, 0x2D);
    write_u32(rdram(), node + 0xC, profile);
    put_text(rdram(), profile, "PAT");
    for (uint32_t p = 0; p < 3; ++p) {
        const Page& page = pages[p];
        SCOPED_TRACE(p);
        calls().clear();
        drawn().clear();
        const std::string tag = profile_tag(p);
        // The score is lines plus rest. Row 0 gives 100 and row 3 gives 1, so these two are drawn.
        // Rows 1 and 4 have a score of 0, and row 2 has 20 but no seconds.
        const uint32_t lines[5] = {10, 0, 5, 1, 0}, rest[5] = {90, 0, 15, 0, 0}, seconds[5] = {100, 50, 0, 7, 9};
        for (uint32_t k = 0; k < 5; ++k) {
            write_u32(rdram(), profile + page.lines + 4 * k, lines[k]);
            write_u32(rdram(), profile + page.rest + 4 * k, rest[k]);
            write_u32(rdram(), profile + page.seconds + 4 * k, seconds[k]);
        }
        h.call(page.draw, records_view, std::bit_cast<uint32_t>(0.0f));
        // The profile's name is repeated on both lines. A reveal of 0 gives alpha 0, yet the texts
        // are still issued.
        const std::vector<Draw> want = {
            {56, 152, tag + "PAT", 255, 255, 255, 0}, {page.x1, 152, tag + "21", 255, 255, 255, 0},
            {page.x2, 152, tag + "100", 255, 255, 255, 0}, {56, 170, tag + "PAT", 255, 255, 255, 0},
            {page.x1, 170, tag + "9", 255, 255, 255, 0}, {page.x2, 170, tag + "1", 255, 255, 255, 0},
        };
        EXPECT_EQ(drawn(), want);
        const auto levels = calls_of("skill_level_of");
        ASSERT_EQ(levels.size(), 2u);
        EXPECT_EQ(levels[0].a[0], 100u);  // seconds first, then the score
        EXPECT_EQ(levels[0].a[1], 100u);
        EXPECT_EQ(levels[1].a[0], 7u);
        EXPECT_EQ(levels[1].a[1], 1u);
        ASSERT_EQ(count("time_draw_right"), 2u);
        EXPECT_EQ(calls_of("time_draw_right")[1].a[0], 7u * 60);
    }
}

// The node is of the profile kind but its pointer is 0. The three tables, the summary and the
// prompt must all return before they draw or call a helper.
TEST_F(RecordsTables, NoProfileDrawsNothing) {
    write_u8(rdram(), node + 0xB, 0x1D);
    write_u32(rdram(), node + 0xC, 0);
    for (const Page& page : pages) h.call(page.draw, records_view, std::bit_cast<uint32_t>(1.0f));
    h.call(records_summary_page_draw, records_view, std::bit_cast<uint32_t>(1.0f));
    h.call(records_prompt_draw, records_view, 0u);
    EXPECT_TRUE(drawn().empty());
    EXPECT_TRUE(calls().empty());
}

// For the shared tables the summary is a single line with the points counter of the save block.
// For a profile it is the name, the level and four lines of counts.
TEST_F(RecordsTables, SummaryPageOfTheSharedTablesAndOfAProfile) {
    put_text(rdram(), 0x800E0538, "pts %d");
    put_text(rdram(), 0x800E0550, "%d");  // 4 bytes before the next
    put_text(rdram(), 0x800E0554, "P %d");
    put_text(rdram(), 0x800E0568, "L %d");
    put_text(rdram(), 0x800E0584, "R %d");
    put_text(rdram(), 0x800E059C, "T %d");
    actions()["points_counter_get"] = [](uint8_t*, portrt::RegisterContext*) { return 4321u; };
    // 29 is drawn as 30, since the level is shown one higher than the helper's answer.
    actions()["profile_skill_level"] = [](uint8_t*, portrt::RegisterContext*) { return 29u; };

    write_u8(rdram(), node + 0xB, 0x39);
    h.call(records_summary_page_draw, records_view, std::bit_cast<uint32_t>(0.5f));
    EXPECT_EQ(drawn(), (std::vector<Draw>{{56, 150, "pts 4321", 255, 255, 255, 127}}));
    EXPECT_EQ(calls_of("points_counter_get").at(0).a[0], save_block);

    // The first page's draws are dropped, so the comparison below sees only the profile page.
    drawn().clear();
    write_u8(rdram(), node + 0xB, 0x1D);
    write_u32(rdram(), node + 0xC, profile);
    put_text(rdram(), profile, "PAT");
    write_u32(rdram(), profile + 0xC4, 77);
    // The last line is not stored anywhere in the profile: 120 and 3000 are added to give the 3120
    // that is expected.
    write_u32(rdram(), profile + 0xC8, 120);
    write_u32(rdram(), profile + 0xCC, 3000);
    h.call(records_summary_page_draw, records_view, std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(drawn(), (std::vector<Draw>{{56, 150, "PAT", 255, 255, 255, 255},
                                          {136, 150, "30", 255, 255, 255, 255},
                                          {56, 169, "P 77", 255, 255, 255, 255},
                                          {56, 184, "L 120", 255, 255, 255, 255},
                                          {56, 199, "R 3000", 255, 255, 255, 255},
                                          {56, 214, "T 3120", 255, 255, 255, 255}}));
    EXPECT_EQ(calls_of("profile_skill_level").at(0).a[0], profile);
}

TEST_F(RecordsTables, PromptLinesForBothKindsOfNode) {
    struct Texts {
        uint32_t line1[3], measure1[2], line2, line3, line4[3], measure4[2];
    };
    const Texts shared{{0x800E05AC, 0x800E05BC, 0x800E05C4}, {0x800E05B4, 0x800E05C0}, 0x800E05E0, 0x800E0600,
                       {0x800E0614, 0x800E062C, 0x800E0634}, {0x800E0620, 0x800E0630}};
    const Texts personal{{0x800E0648, 0x800E0658, 0x800E0660}, {0x800E0650, 0x800E065C}, 0x800E067C, 0x800E069C,
                         {0x800E06B0, 0x800E06C8, 0x800E06D0}, {0x800E06BC, 0x800E06CC}};
    // Each measuring text is as wide as its address's low byte.
    actions()["text_width"] = [](uint8_t*, portrt::RegisterContext* ctx) { return portrt::arg_u32(ctx, 1) & 0xFF; };
    const Texts* kinds[2] = {&shared, &personal};
    for (uint32_t kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        const Texts& t = *kinds[kind];
        const std::string tag = kind == 0 ? "s" : "p";
        for (uint32_t i = 0; i < 3; ++i) {
            // Three characters and a terminator fit the narrowest gap between these texts, which
            // is 4 bytes, so no text runs into the next.
            put_text(rdram(), t.line1[i], tag + "1" + std::to_string(i));
            put_text(rdram(), t.line4[i], tag + "4" + std::to_string(i));
        }
        put_text(rdram(), t.line2, tag + "2");
        put_text(rdram(), t.line3, tag + "3");
        write_u8(rdram(), node + 0xB, kind == 0 ? 0x09 : 0x1D);
        // The personal prompt needs a profile, since a null pointer draws nothing at all.
        write_u32(rdram(), node + 0xC, kind == 0 ? 0 : profile);
        calls().clear();
        drawn().clear();
        h.call(records_prompt_draw, records_view, std::bit_cast<uint32_t>(0.1f));
        const int32_t a1 = 60 + static_cast<int32_t>(t.measure1[0] & 0xFF);
        const int32_t a2 = a1 + static_cast<int32_t>(t.measure1[1] & 0xFF);
        const int32_t b1 = 60 + static_cast<int32_t>(t.measure4[0] & 0xFF);
        const int32_t b2 = b1 + static_cast<int32_t>(t.measure4[1] & 0xFF);
        // Alpha is 255 although the reveal is only 0.1, so the prompt does not fade in as the
        // tables do.
        const std::vector<Draw> want = {
            {60, 152, tag + "10", 255, 255, 255, 255}, {a1, 152, tag + "11", 90, 80, 185, 255},
            {a2, 152, tag + "12", 255, 255, 255, 255}, {60, 167, tag + "2", 255, 255, 255, 255},
            {60, 182, tag + "3", 255, 255, 255, 255},  {60, 197, tag + "40", 255, 255, 255, 255},
            {b1, 197, tag + "41", 90, 80, 185, 255},   {b2, 197, tag + "42", 255, 255, 255, 255},
        };
        EXPECT_EQ(drawn(), want);
        const auto widths = calls_of("text_width");
        ASSERT_EQ(widths.size(), 4u);
        EXPECT_EQ(widths[0].a[0], font9);
        EXPECT_EQ(widths[0].a[1], t.measure1[0]);
        EXPECT_EQ(widths[3].a[1], t.measure4[1]);
    }
}

}  // namespace
