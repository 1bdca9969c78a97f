/*
 * Records finished games through game_result_record and checks what changes in guest memory: the
 * save block's high-score tables, the profile's personal tables and totals, and the points
 * credited to a winner. The Results fixture prepares a save block, a profile and a result record,
 * its game helper fills in one player's result, and the tests then call the routine and read the
 * same memory back. Guest memory persists between calls in a test, so cases that need a fresh
 * start reset it themselves. Winners adds cartridge doubles and a game thread, because a win also
 * stores the block to SRAM.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/game_results.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/profiles.hpp"
#include "game/save_data.hpp"
#include "game_threads.hpp"
#include "save_fixture.hpp"

using namespace game;
using namespace save_test;
using portrt::read_u32;
using portrt::read_u8;

namespace {

constexpr uint32_t block = 0x80600000;
constexpr uint32_t profile_addr = 0x80610000;
constexpr uint32_t result = result_globals::game_result;
// Tables are 0x78 bytes apart, which is five rows of 24 bytes. The index is not the mode: mode 0
// uses table 0, mode 1 table 2 and mode 2 table 1.
constexpr uint32_t table_offset[3] = {0xF0C, 0xF84, 0xFFC};

// The setup is in the constructor, so the derived Winners fixture gets the same prepared memory
// before its own member is built.
class Results : public SaveData {
protected:
    Results() {
        // game_result_record is passed the profile, the result and the player, but not the save
        // block, so the block is made known through this global pointer.
        portrt::write_u32(rdram(), save_globals::save_block_ptr, block);
        portrt::fill_guest(rdram(), block, 0, 6400);
        h.call(high_score_defaults, block);
        portrt::fill_guest(rdram(), profile_addr, 0, 216);
        // Copies exactly eight characters without a terminator. The zero fill just before it
        // supplies the bytes that follow the name.
        portrt::copy_to_guest(rdram(), profile_addr, reinterpret_cast<const uint8_t*>("LONGNAME"), 8);
        PlayerProfile p{rdram(), profile_addr};
        p.set_identity_a(0x3C);
        p.set_identity_b(0x5E);
        p.set_kind(0x1D);
        portrt::fill_guest(rdram(), result, 0, 76);
    }
    // Fills one player's result, with four players and one winner fixed. Nothing is cleared, so
    // values set earlier for another player remain. A winner value of 0 makes the game a loss,
    // which keeps a test away from the SRAM store.
    void game(uint8_t mode, uint32_t player, uint32_t score, uint32_t lines, uint32_t seconds, uint8_t winner) {
        portrt::write_u8(rdram(), result_globals::game_mode, mode);
        const GameResult r{rdram(), result};
        r.set_players(4);
        r.set_winners(1);
        r.set_winner(player, winner);
        r.set_score(player, score);
        r.set_lines(player, lines);
        r.set_seconds(player, seconds);
        r.set_shared_score(score);
    }
    std::vector<uint8_t> row(uint32_t table, uint32_t rank) const {
        return guest_bytes(rdram(), block + table_offset[table] + 24 * rank, 24);
    }
    // Returns a view onto guest memory, not a snapshot, so a profile obtained before a recording
    // shows the updated values afterwards.
    PlayerProfile profile() const { return {rdram(), profile_addr}; }
};

// The row a recorded game writes, byte for byte.
std::vector<uint8_t> game_row(uint32_t score, uint32_t seconds, uint16_t time_total, uint16_t score_total) {
    // Starting from zeros matters, as bytes 8 and 9, between the name and the identity bytes, are
    // never set but are still compared.
    std::vector<uint8_t> r(24, 0);
    const std::string name = "LONGNAME";
    std::copy(name.begin(), name.end(), r.begin());
    r[0x0A] = 0x3C;
    r[0x0B] = 0x5E;
    put_be32(&r[0x0C], score);
    put_be32(&r[0x10], seconds);
    // The 16-bit totals are split by hand, high byte first, so 5000 (0x1388) becomes 0x13 then
    // 0x88.
    r[0x14] = static_cast<uint8_t>(time_total >> 8);
    r[0x15] = static_cast<uint8_t>(time_total);
    r[0x16] = static_cast<uint8_t>(score_total >> 8);
    r[0x17] = static_cast<uint8_t>(score_total);
    return r;
}

// A default row has no identity bytes or totals, so 0x0A, 0x0B and 0x14 to 0x17 stay zero, unlike
// in a recorded row.
std::vector<uint8_t> default_row(uint32_t t, uint32_t i) {
    std::vector<uint8_t> r(24, 0);
    const std::string name = default_name(t, i);
    std::copy(name.begin(), name.end(), r.begin());
    put_be32(&r[0x0C], default_score(t, i));
    put_be32(&r[0x10], default_seconds(t, i));
    return r;
}

TEST_F(Results, EachModeEntersItsTablesOrNone) {
    struct Case {
        const char* what;
        uint8_t mode;
        uint32_t score, lines, seconds;
        int table, rank;  // -1: no save table
        // The time expected after recording, which can differ from the time played: in mode 1, 179
        // s becomes 180 and 250 s is cut to 180.
        uint32_t recorded_seconds;
        bool personal;  // enters the profile's own table of the mode
    };
    const Case cases[] = {
        {"mode 0 tying rank 0 goes below it", 0, 5000, 40, 100, 0, 1, 100, true},
        {"mode 0 above every row", 0, 6000, 40, 100, 0, 0, 100, true},
        {"mode 0 not above rank 4", 0, 1000, 40, 100, -1, 0, 100, true},
        {"mode 1 of 179 s counts as 180", 1, 3500, 30, 179, 2, 2, 180, true},
        {"mode 1 above 180 s is cut to 180", 1, 9000, 30, 250, 2, 0, 180, true},
        {"mode 1 of 150 s enters nothing", 1, 9000, 30, 150, -1, 0, 150, false},
        {"mode 1 of 178 s enters nothing", 1, 9000, 30, 178, -1, 0, 178, false},
        {"mode 2 below 150 points enters nothing", 2, 149, 40, 10, -1, 0, 10, false},
        {"mode 2 at 150 points is placed by time", 2, 150, 40, 230, 1, 2, 230, true},
        {"mode 2 tying a time goes below it", 2, 150, 40, 221, 1, 2, 221, true},
        {"mode 2 faster than all", 2, 900, 40, 10, 1, 0, 10, true},
        {"an unknown mode enters nothing", 3, 9000, 40, 300, -1, 0, 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portrt::fill_guest(rdram(), block, 0, 6400);
        h.call(high_score_defaults, block);
        // Clears 0xC4 bytes of the profile, so the totals and personal tables start from zero. The
        // name and identity bytes survive, as the expected rows still need them.
        portrt::fill_guest(rdram(), profile_addr + 0x0C, 0, 0xD0 - 0x0C);
        game(c.mode, 2, c.score, c.lines, c.seconds, 0);
        h.call(game_result_record, profile_addr, result, 0x302u);  // only the low byte is the player
        // The adjusted time is written back into the result record itself, so the caller sees it
        // too.
        EXPECT_EQ(GameResult(rdram(), result).seconds(2), c.recorded_seconds);
        const PlayerProfile p = profile();
        // The profile total takes the time as played. In the 179 s case it grows by 179, although
        // the table row shows 180.
        EXPECT_EQ(p.time_total(), c.seconds);
        EXPECT_EQ(p.score_total(), c.score);
        EXPECT_EQ(p.lines_total(), c.lines);
        EXPECT_EQ(p.rest_total(), c.score - c.lines);
        for (uint32_t t = 0; t < 3; ++t) {
            for (uint32_t i = 0; i < 5; ++i) {
                std::vector<uint8_t> expected;
                // With table -1 this holds for every row, so all three tables must keep their
                // defaults. Otherwise, rows above the new rank stay put.
                if (static_cast<int>(t) != c.table || static_cast<int>(i) < c.rank) {
                    expected = default_row(t, i);
                } else if (static_cast<int>(i) == c.rank) {
                    expected = game_row(c.score, c.recorded_seconds, static_cast<uint16_t>(c.seconds),
                                        static_cast<uint16_t>(c.score));
                } else {
                    // Rows below the new one move down a place, so rank i holds the old rank i - 1
                    // and the old rank 4 drops out.
                    expected = default_row(t, i - 1);
                }
                EXPECT_EQ(row(t, i), expected) << "table " << t << " rank " << i;
            }
        }
        // The personal table of the mode: rank 0 of a fresh profile, or nothing.
        const uint32_t columns = c.mode == 0 ? 0 : c.mode == 1 ? 6 : 3;
        const bool entered = c.personal;
        // Each mode owns three columns: lines, score minus lines, and recorded seconds. The first
        // case gives 40, 4960 and 100.
        EXPECT_EQ(p.best(columns, 0), entered ? c.lines : 0) << c.what;
        EXPECT_EQ(p.best(columns + 1, 0), entered ? c.score - c.lines : 0);
        EXPECT_EQ(p.best(columns + 2, 0), entered ? c.recorded_seconds : 0);
    }
}

TEST_F(Results, PersonalTablesShiftAndTiesGoBelow) {
    const PlayerProfile p = profile();
    for (uint32_t r = 0; r < 5; ++r) {  // mode 0 keys 500, 400 ... 100
        p.set_best(0, r, 100 * (4 - r));
        p.set_best(1, r, 100);
        p.set_best(2, r, r + 1);
    }
    // The key is the first two columns added together. This game gives 50 + 350 = 400, which ties
    // with rank 1 (300 + 100), so it goes in at rank 2 and the row with key 100 falls off.
    game(0, 0, 400, 50, 77, 0);
    h.call(game_result_record, profile_addr, result, 0u);
    const uint32_t lines[5] = {400, 300, 50, 200, 100}, seconds[5] = {1, 2, 77, 3, 4};
    for (uint32_t r = 0; r < 5; ++r) {
        EXPECT_EQ(p.best(0, r), lines[r]) << r;
        EXPECT_EQ(p.best(1, r), r == 2 ? 350u : 100u) << r;
        EXPECT_EQ(p.best(2, r), seconds[r]) << r;
    }
    // Mode 2: the first row slower than the game or empty takes it.
    p.set_best(5, 0, 100);
    // With times 100 and 200 in place, a game of 150 s takes rank 1 and pushes the 200 down to
    // rank 2.
    p.set_best(5, 1, 200);
    game(2, 0, 500, 60, 150, 0);
    h.call(game_result_record, profile_addr, result, 0u);
    EXPECT_EQ(p.best(5, 0), 100u);
    EXPECT_EQ(p.best(5, 1), 150u);
    EXPECT_EQ(p.best(5, 2), 200u);
    EXPECT_EQ(p.best(3, 1), 60u);
    EXPECT_EQ(p.best(4, 1), 440u);
    game(2, 0, 500, 60, 900, 0);
    h.call(game_result_record, profile_addr, result, 0u);
    EXPECT_EQ(p.best(5, 3), 900u);  // the first empty row
    // A row of 0 seconds in the save table is never displaced.
    portrt::fill_guest(rdram(), block, 0, 6400);
    h.call(high_score_defaults, block);
    // Zeroes the time of the fastest default row. The next game lasts 1 s and still lands below
    // it, whereas in a personal table a time of 0 marks a free row.
    portrt::write_u32(rdram(), block + table_offset[1] + 0x10, 0);
    game(2, 0, 500, 60, 1, 0);
    h.call(game_result_record, profile_addr, result, 0u);
    std::vector<uint8_t> empty_time = default_row(1, 0);
    put_be32(&empty_time[0x10], 0);
    EXPECT_EQ(row(1, 0), empty_time);
    // The totals are read from the profile because the earlier games in this test have already
    // added to them.
    EXPECT_EQ(row(1, 1), game_row(500, 1, profile().time_total(), profile().score_total()));
}

TEST_F(Results, AccumulatorsAndTotals) {
    struct Case {
        const char* what;
        uint16_t time_before, score_before;
        uint32_t rest_before, lines_before;
        uint32_t seconds, score, lines;
        uint16_t time_after, score_after;
        uint32_t rest_after, lines_after;
    };
    // In the first case the sums 920 and 900 are both expected back as a third, 306 and 300. The
    // 16-bit case gives 65500 + 100 - 65536 = 64. In the fifth, 50 + 30 - 100 is -20, a huge
    // unsigned number, so the cap of 0x40000000 applies.
    const Case cases[] = {
        {"880 + 40 is 920, then 306", 880, 600, 0, 0, 40, 300, 10, 306, 300, 290, 10},
        {"just below the limit", 800, 7, 0, 0, 99, 1, 0, 899, 8, 1, 0},
        {"16-bit wrap before the test", 65500, 65500, 0, 0, 100, 100, 0, 64, 64, 100, 0},
        {"lines above the score lower the total", 0, 0, 1000, 0, 10, 30, 100, 10, 30, 930, 100},
        {"below zero wraps and is capped", 0, 0, 50, 0, 10, 30, 100, 10, 30, 0x40000000, 100},
        {"totals stop at 2^30", 0, 0, 0x3FFFFFF0, 0x3FFFFFF0, 10, 0x40, 0x20, 10, 0x40, 0x40000000, 0x40000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlayerProfile p = profile();
        p.set_time_total(c.time_before);
        p.set_score_total(c.score_before);
        p.set_rest_total(c.rest_before);
        p.set_lines_total(c.lines_before);
        // Mode 3 enters no table, which leaves the totals as the subject of this test. The player,
        // 1, must match the last argument of the call below.
        game(3, 1, c.score, c.lines, c.seconds, 0);
        h.call(game_result_record, profile_addr, result, 1u);
        EXPECT_EQ(p.time_total(), c.time_after);
        EXPECT_EQ(p.score_total(), c.score_after);
        EXPECT_EQ(p.rest_total(), c.rest_after);
        EXPECT_EQ(p.lines_total(), c.lines_after);
    }
}

// Keeps the cartridge doubles as a member, so they last as long as the fixture, and they are
// installed after the Results constructor has run.
class Winners : public Results {
protected:
    Winners() : cart_doubles(game_test::install_cart_doubles()) {}
    test_support::FunctionPatches cart_doubles;
};

TEST_F(Winners, OnlyWinnersCreditAndStore) {
    // The calls in here use the thread's own register context through portrt::call instead of the
    // harness, since the store involves the game's DMA thread.
    game_test::run_game_thread(rdram(), [&](uint8_t* rd, portrt::RegisterContext* ctx) {
        // The DMA side and the SRAM handle are set up before the first recording, because a
        // winning case transfers the block to the cartridge.
        portrt::call(rd, ctx, pi_dma_start, 20u, 5u);
        portrt::call(rd, ctx, pi_sram_handle_setup);
        portrt::write_u8(rd, progress_globals::stage_index, 0);
        const PlayerProfile p{rd, profile_addr};
        struct Case {
            const char* what;
            uint8_t kind, winner;
            uint32_t points_before, shared;
            uint32_t points_after, counter_after;
            bool stored;
        };
        // The block is not reset between cases, so the counter stays at 300 once the third case
        // has credited it. Only winner value 1 counts as a win. In the capped case 0xFFFF0 + 0x20
        // would be 0x100010.
        const Case cases[] = {
            {"a loser stores nothing", 0x1D, 0, 0, 300, 0, 0, false},
            {"an undecided flag is no win", 0x1D, 255, 0, 300, 0, 0, false},
            {"a stored winner's points go to the stages", 0x1D, 1, 0, 300, 0, 300, true},
            {"an unsaved winner's points go to the profile", 0x2C, 1, 0x80, 300, 0x80 + 300, 300, true},
            {"capped at 0x100000", 0x0C, 1, 0xFFFF0, 0x20, 0x100000, 300, true},
            {"a new profile gets nothing but the store", 0x0B, 1, 5, 300, 5, 300, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            p.set_kind(c.kind);
            p.set_points_total(c.points_before);
            portrt::write_u8(rd, result_globals::game_mode, 0);
            const GameResult r{rd, result};
            r.set_winner(0, c.winner);
            // The player's own score differs from the shared score on purpose: a credit of 300,
            // not 10, shows that the points come from the shared one.
            r.set_score(0, 10);
            r.set_shared_score(c.shared);
            // Cleared just before the call, so the count below belongs to this case alone: three
            // transfers for a win, none otherwise.
            game_test::transfers().clear();
            portrt::call(rd, ctx, game_result_record, profile_addr, result, 0u);
            EXPECT_EQ(p.points_total(), c.points_after);
            EXPECT_EQ(portrt::call(rd, ctx, points_counter_get, block).v0, c.counter_after);
            EXPECT_EQ(game_test::transfers().size(), c.stored ? 3u : 0u);
        }
        // What the store wrote is the block as it now stands.
        EXPECT_EQ(std::vector<uint8_t>(game_test::sram().begin(), game_test::sram().begin() + 0x1900),
                  guest_bytes(rd, block, 6400));
    });
}

}  // namespace
