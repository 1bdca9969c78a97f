// End of game: the rules over a frame's players, the winner rule with the
// finish order, the limits of the timed and line-goal modes, and the
// GameResult that session_finish lays out, with the quit path.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../gamelib_fixture.hpp"
#include "game/boot.hpp"
#include "game/game_results.hpp"
#include "game/player_loop.hpp"
#include "game/player_stats.hpp"
#include "game/profiles.hpp"
#include "game/save_data.hpp"
#include "game/session.hpp"
#include "portrt/functions.hpp"
#include "support/function_patch.hpp"

namespace {

using namespace game;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;
namespace s = session;
namespace gr = game_result;

constexpr uint32_t S = s::address;
// The records lie 0x8000 bytes apart, so player(1) is 0x80408000. The highest field used here, at
// +0x6834, stays well inside its own record.
constexpr uint32_t player(uint32_t i) { return 0x80400000 + 0x8000 * i; }

std::vector<uint32_t> end_codes;  // player phase record, code
// Takes the place of end_sequence_start. The address passed in lies 0x18 into the player record,
// so subtracting 0x10 and 8 gives the record's base, which tests compare with player(i). No
// sequence runs behind it.
void record_end_start(uint8_t*, portrt::RegisterContext* ctx) {
    end_codes.push_back(portrt::arg_u32(ctx, 0) - 0x10 - 8);
    end_codes.push_back(portrt::arg_u32(ctx, 1));
}
std::vector<uint32_t> reports;
// Keeps the third argument and returns, so the routine that reported carries on after its failed
// check.
void record_assert(uint8_t*, portrt::RegisterContext* ctx) { reports.push_back(portrt::arg_u32(ctx, 2)); }

class EndOfGame : public gamelib_test::GameLibrary {
protected:
    EndOfGame() {
        load();
        patches.add(end_sequence_start, record_end_start);
        // The logs are globals that outlive a test, so each fixture starts them empty.
        end_codes.clear();
        reports.clear();
    }
    test_support::FunctionPatches patches;
    uint8_t* rdram() { return h.rdram(); }
    // n players in play and alive, mode m.
    void start(uint32_t n, uint8_t mode) {
        write_u8(rdram(), S + s::player_count, static_cast<uint8_t>(n));
        write_u8(rdram(), s::global_player_count, static_cast<uint8_t>(n));
        write_u8(rdram(), S + s::game_mode, mode);
        write_u8(rdram(), S + s::finish_count, 0);
        for (uint32_t i = 0; i < 4; ++i) {
            // Slots past n get a null pointer, and the loop then skips them because they have no
            // record to fill in.
            write_u32(rdram(), S + s::players + 4 * i, i < n ? player(i) : 0);
            if (i >= n) continue;
            write_u8(rdram(), player(i) + 0, 1);
            write_u8(rdram(), player(i) + 2, 1);
            write_u8(rdram(), player(i) + 0xB, 0);
            write_u8(rdram(), player(i) + 0x14, 0);  // end requested
        }
    }
    // Stores a score as two interleaved halves, the odd bits at +4 and the even bits at +8. For
    // 500 that is 160 and 340, and score_value joins them again with OR.
    void score(uint32_t i, uint32_t v) {
        write_u32(rdram(), player(i) + 0x681C + 4, v & 0xAAAAAAAA);
        write_u32(rdram(), player(i) + 0x681C + 8, v & 0x55555555);
    }
    uint32_t won(uint32_t i) { return h.call(session_player_won, S, i).v0; }
    std::vector<uint8_t> flags() {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < 4; ++i) out.push_back(read_u8(rdram(), gr::address + gr::flags + i));
        return out;
    }
    // Reads just as many entries as finish_count says, since start() resets the count but leaves
    // the old slots as they were.
    std::vector<uint8_t> order() {
        std::vector<uint8_t> out;
        for (uint32_t k = 0; k < read_u8(rdram(), S + s::finish_count); ++k)
            out.push_back(read_u8(rdram(), S + s::finish_order + k));
        return out;
    }
};

// Both top-out bytes are set before a single call, so one pass has to rank the two. The order
// becomes 0, 1, and the last to enter it wins although it also got the losing code 1.
TEST_F(EndOfGame, TwoTopOutsInOneFrameLoseInIndexOrderAndTheLaterWins) {
    start(2, 0);
    write_u8(rdram(), player(0) + 0xB, 1);
    write_u8(rdram(), player(1) + 0xB, 1);
    h.call(session_apply_rules, S);
    EXPECT_EQ(end_codes, (std::vector<uint32_t>{player(0), 1, player(1), 1}));
    EXPECT_EQ(order(), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(read_u8(rdram(), S + s::last_ended), 1u);
    EXPECT_EQ(won(0), 0u);
    EXPECT_EQ(won(1), 1u);
    // The alive byte at +2 drops at once, while the in-play byte at +0 stays set for the end
    // sequence. That is why the session state is still 0 two lines on.
    EXPECT_EQ(read_u8(rdram(), player(0) + 2), 0u);
    EXPECT_EQ(read_u8(rdram(), player(0) + 8), 8u);  // phase 8: the end sequence
    EXPECT_EQ(read_u8(rdram(), S + s::state), 0u);   // still in play until the sequences end
    // Once nobody is in play the session is over.
    write_u8(rdram(), player(0), 0);
    write_u8(rdram(), player(1), 0);
    h.call(session_apply_rules, S);
    EXPECT_EQ(read_u8(rdram(), S + s::state), s::over);
    EXPECT_EQ(read_u8(rdram(), S + s::outcome), s::game_over);
}

// With a single player there is no rival to lose to: the code is 2 instead of 1, and the player
// wins although it is in the finish order.
TEST_F(EndOfGame, OnePlayerToppingOutEndsWithCodeTwoAsAWin) {
    start(1, 0);
    write_u8(rdram(), player(0) + 0xB, 1);
    h.call(session_apply_rules, S);
    EXPECT_EQ(end_codes, (std::vector<uint32_t>{player(0), 2}));
    EXPECT_EQ(order(), (std::vector<uint8_t>{0}));
    EXPECT_EQ(won(0), 1u);
}

TEST_F(EndOfGame, TheLastSurvivorOfSeveralWins) {
    start(3, 0);
    write_u8(rdram(), player(1) + 0xB, 1);
    h.call(session_apply_rules, S);
    EXPECT_EQ(end_codes, (std::vector<uint32_t>{player(1), 1}));
    // Emptied so that the next expectation sees the second call alone. The test leaves player 1's
    // top-out byte as it is, and the expected codes show that an ended player is not ended twice.
    end_codes.clear();
    write_u8(rdram(), player(0) + 0xB, 1);
    h.call(session_apply_rules, S);
    // Player 0's end leaves one player alive, so the same call also ends player 2, with the
    // winner's code 0 and without a top-out.
    EXPECT_EQ(end_codes, (std::vector<uint32_t>{player(0), 1, player(2), 0}));
    EXPECT_EQ(won(2), 1u);  // not in the order, mode 0
    EXPECT_EQ(won(0), 0u);
    EXPECT_EQ(won(1), 0u);
}

// One frame short of the limit does not end the game. Past it, at 10802, the timer is pulled back
// to 10800 and the higher score decides: 900 gets code 0, 500 gets code 1.
TEST_F(EndOfGame, TheTimedModeClampsItsTimerAndItsSeconds) {
    start(2, 1);
    write_u32(rdram(), S + s::frame_limit, 10800);
    write_u32(rdram(), S + s::play_timer, 10799);
    EXPECT_EQ(h.call(session_limit_reached, S).v0, 0u);
    write_u32(rdram(), S + s::play_timer, 10802);
    score(0, 500);
    score(1, 900);
    h.call(session_apply_rules, S);
    EXPECT_EQ(read_u32(rdram(), S + s::play_timer), 10800u);
    EXPECT_EQ(end_codes, (std::vector<uint32_t>{player(0), 1, player(1), 0}));

    const struct {
        uint32_t frames, seconds;
    } times[] = {{10800, 180}, {10740, 180}, {10739, 178}, {10680, 178}, {59, 0}};
    write_u16(rdram(), s::player_count_setting, 2);
    for (const auto& t : times) {
        write_u32(rdram(), player(0) + 0x6818, t.frames);
        // session_finish leaves the screen state at 10, so every pass has to put back the 9 of a
        // game that ended normally.
        write_u8(rdram(), s::screen_state, 9);
        h.call(session_finish);
        EXPECT_EQ(read_u32(rdram(), gr::address + gr::seconds), t.seconds) << t.frames;
    }
}

// Players are measured against their own goal at +0x6834. Player 1's 165 would pass player 0's 150
// but falls short of 170, so the limit is not reached until one of them meets its own goal.
TEST_F(EndOfGame, LineGoalsFollowEachPlayersHandicap) {
    start(2, 2);
    write_u32(rdram(), player(0) + 0x6834, 150);  // handicap 0
    write_u32(rdram(), player(1) + 0x6834, 170);  // handicap 2
    score(0, 149);
    score(1, 165);
    EXPECT_EQ(h.call(session_limit_reached, S).v0, 0u);
    score(1, 170);
    EXPECT_EQ(h.call(session_limit_reached, S).v0, 1u);
    score(0, 160);
    score(1, 165);
    EXPECT_EQ(h.call(session_limit_reached, S).v0, 1u);
    // Goal or best score, and the fewest frames.
    write_u32(rdram(), player(0) + 0x6818, 100);
    // Player 1 has the best score, 165 against 160, but took one frame more than player 0 and so
    // does not win. Once the frames are equal, it does.
    write_u32(rdram(), player(1) + 0x6818, 101);
    EXPECT_EQ(won(0), 1u);
    EXPECT_EQ(won(1), 0u);
    write_u32(rdram(), player(1) + 0x6818, 100);
    EXPECT_EQ(won(1), 1u);  // 165 is the best remaining score
}

// Mode 3 is known neither to the limit check nor to the winner rule, so both report. The third
// report comes from adding to a finish order that already holds as many entries as there are
// players; its count must stay 2.
TEST_F(EndOfGame, BadModesReachTheAssertions) {
    test_support::FunctionPatch a(assert_report, record_assert);
    start(2, 3);
    h.call(session_limit_reached, S);
    h.call(session_player_won, S, 0u);
    write_u8(rdram(), S + s::finish_count, 2);
    h.call(finish_order_add, S, 1u);
    EXPECT_EQ(reports, (std::vector<uint32_t>{405, 292, 63}));
    EXPECT_EQ(read_u8(rdram(), S + s::finish_count), 2u);
}

struct Recorded {
    uint32_t profile, result, index;
    bool operator==(const Recorded&) const = default;
};
std::vector<Recorded> recorded;
void fake_record(uint8_t*, portrt::RegisterContext* ctx) {
    recorded.push_back({portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2)});
}
constexpr uint32_t node_of(uint32_t i) { return 0x80380000 + 0x40 * i; }
// Works out the player index from where the profile entry lies in the session's array. Index 3
// gets a null node, which stands for a profile that is not in the list.
void fake_find(uint8_t*, portrt::RegisterContext* ctx) {
    const uint32_t i = (portrt::arg_u32(ctx, 1) - (S + s::profiles)) / s::profile_size;
    portrt::set_result(ctx, i == 3 ? 0 : node_of(i));
}
// Shared by the pack and store fakes, so its order also shows that the slot is packed before the
// save block is stored.
std::vector<uint32_t> packs;
// Slots are 120 bytes each and start 4 bytes into the save block. Slot 5 is at 0x80390000 + 4 +
// 600, and it is the one slot that matches.
void fake_matches(uint8_t*, portrt::RegisterContext* ctx) {
    portrt::set_result(ctx, (portrt::arg_u32(ctx, 0) - 4 - 0x80390000) / 120 == 5 ? 1 : 0);
}
void fake_pack(uint8_t*, portrt::RegisterContext* ctx) { packs.push_back(portrt::arg_u32(ctx, 2)); }
void fake_store(uint8_t*, portrt::RegisterContext* ctx) { packs.push_back(portrt::arg_u32(ctx, 0)); }

TEST_F(EndOfGame, FinishLaysOutTheResultAndRecordsEachProfile) {
    // A local set that hides the fixture's member of the same name; the end_sequence_start fake
    // was added to that other set.
    test_support::FunctionPatches patches;
    patches.add(game_result_record, fake_record);
    patches.add(profile_list_find, fake_find);
    patches.add(profile_slot_matches, fake_matches);
    patches.add(profile_pack, fake_pack);
    patches.add(save_block_store, fake_store);
    recorded.clear();
    packs.clear();
    start(4, 0);
    write_u8(rdram(), S + s::player_count, 4);
    const uint32_t scores[] = {100, 300, 200, 7};
    for (uint32_t i = 0; i < 4; ++i) {
        score(i, scores[i]);
        // The extra 59 frames must be dropped by the division: player 0's 659 frames count as 10
        // seconds.
        write_u32(rdram(), player(i) + 0x6818, 600 * (i + 1) + 59);
        write_u32(rdram(), player(i) + 0x440, 10 + i);
    }
    // Players 0, 1 and 3 topped out in that order; player 2 survives.
    for (uint8_t who : {0, 1, 3}) h.call(finish_order_add, S, uint32_t{who});
    // Profiles: 0 none stored, 1 kind 12, 2 kind 13 (saved into slot 5), 3 not found.
    write_u32(rdram(), node_of(0) + 0xC, 0);
    const uint32_t prof1 = 0x80381000, prof2 = 0x80382000;
    write_u32(rdram(), node_of(1) + 0xC, prof1);
    // The low four bits of 0xFC are 12, the kind named above; the high bits are set as well and
    // must not change it.
    write_u8(rdram(), prof1 + 11, 0xFC);
    write_u32(rdram(), node_of(2) + 0xC, prof2);
    write_u8(rdram(), prof2 + 11, 0x0D);
    write_u32(rdram(), after_game::save_block_pointer, 0x80390000);
    // Bit 5 belongs to the slot that fake_matches accepts and bit 9 to one it refuses, so a single
    // pack at offset 600 is expected.
    write_u32(rdram(), 0x80390000, (1u << 5) | (1u << 9));
    write_u16(rdram(), s::player_count_setting, 4);
    write_u8(rdram(), s::screen_state, 9);
    // Set to a nonzero value so that the later check for 0 proves session_finish clears it.
    write_u32(rdram(), after_game::word_14c, 9);
    h.call(session_finish);

    const uint32_t R = gr::address;
    EXPECT_EQ(read_u8(rdram(), R + 0x00), 1u);  // player 2 is the one winner
    EXPECT_EQ(flags(), (std::vector<uint8_t>{0, 0, 1, 0}));
    EXPECT_EQ(read_u8(rdram(), R + 0x05), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(read_u32(rdram(), R + 0x08 + 4 * i), 10 * (i + 1)) << i;
        EXPECT_EQ(read_u32(rdram(), R + 0x18 + 4 * i), scores[i]) << i;
        EXPECT_EQ(read_u32(rdram(), R + 0x28 + 4 * i), 10 + i) << i;
    }
    // The sum of the four scores: 100 + 300 + 200 + 7.
    EXPECT_EQ(read_u32(rdram(), R + 0x38), 607u);
    // Player 0's node holds a null profile and player 3 has no node. Both end up as 0 here, and
    // neither is passed to game_result_record.
    EXPECT_EQ(read_u32(rdram(), R + 0x3C), 0u);
    EXPECT_EQ(read_u32(rdram(), R + 0x40), prof1);
    EXPECT_EQ(read_u32(rdram(), R + 0x44), prof2);
    EXPECT_EQ(read_u32(rdram(), R + 0x48), 0u);
    EXPECT_EQ(recorded, (std::vector<Recorded>{{prof1, R, 1}, {prof2, R, 2}}));
    EXPECT_EQ(packs, (std::vector<uint32_t>{5 * 120, 0x80390000}));
    EXPECT_EQ(read_u8(rdram(), after_game::kind_bits), 0x02u);
    EXPECT_EQ(read_u32(rdram(), after_game::word_14c), 0u);
    EXPECT_EQ(read_u32(rdram(), after_game::quit), 0u);
    EXPECT_EQ(read_u32(rdram(), after_game::shown), 1u);
    EXPECT_EQ(read_u8(rdram(), after_game::screen_change), 1u);
    EXPECT_EQ(read_u8(rdram(), s::screen_state), 10u);

    // With one player set, flag 0 is 1 whatever the rule says; absent players stay 255.
    start(1, 1);
    score(0, 0);
    write_u16(rdram(), s::player_count_setting, 1);
    write_u8(rdram(), s::screen_state, 9);
    h.call(session_finish);
    // The call before left 0, 0, 1, 0 in these bytes, so the 255s must have been written anew.
    EXPECT_EQ(flags(), (std::vector<uint8_t>{1, 255, 255, 255}));
}

TEST_F(EndOfGame, QuittingFromThePauseMenuWritesOnlyThePlayerCount) {
    start(3, 0);
    // Fills the result with a pattern so that any stray write shows. The player count is the byte
    // at +5, the second of the big-endian word at offset 4, hence 0xA503A5A5 for three players.
    for (uint32_t off = 0; off < 0x4C; off += 4) write_u32(rdram(), gr::address + off, 0xA5A5A5A5);
    // State 11 in place of 9 selects the quit path; both paths leave the state at 10.
    write_u8(rdram(), s::screen_state, 11);
    h.call(session_finish);
    for (uint32_t off = 0; off < 0x4C; off += 4)
        EXPECT_EQ(read_u32(rdram(), gr::address + off), off == 4 ? 0xA503A5A5u : 0xA5A5A5A5u) << off;
    EXPECT_EQ(read_u32(rdram(), after_game::quit), 1u);
    EXPECT_EQ(read_u8(rdram(), s::screen_state), 10u);
}

// The two words share no set bits, so their union keeps both: 0xAAAA0000 | 0x5555. The score()
// helper above relies on this.
TEST_F(EndOfGame, ScoreIsTheUnionOfItsTwoHalves) {
    write_u32(rdram(), 0x80380004, 0xAAAA0000);
    write_u32(rdram(), 0x80380008, 0x00005555);
    EXPECT_EQ(h.call(score_value, 0x80380000u).v0, 0xAAAA5555u);
}

}  // namespace
