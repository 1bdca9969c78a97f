// The port's leaderboard hook and the game's own result recorder together:
// finished games reach game_result_record through the function lookup, as
// session_finish calls it, and the hook runs first at its entry.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/game_results.hpp"
#include "game/kit.hpp"
#include "game/profiles.hpp"
#include "game/save_data.hpp"
#include "leaderboard_fixture.hpp"
#include "portrt/entry_hooks.hpp"
#include "portrt/memory.hpp"
#include "skf/leaderboard.hpp"
#include "support/guest_harness.hpp"

namespace {

// The save block takes 6400 bytes from here, well short of the profiles at 0x80610000.
constexpr uint32_t block = 0x80600000;
constexpr uint32_t profiles = 0x80610000;  // 216 bytes apart

// Adds the translated game code and the registered hook to the base fixture. Tests take their
// memory from h, which also makes the calls, and not from the base class's rdram().
class LeaderboardWithGame : public board_test::LeaderboardTest {
protected:
    void SetUp() override {
        LeaderboardTest::SetUp();
        test_support::GuestHarness::boot_sections(game::translated_sections().desc,
                                                  game::translated_sections().extra);
        skf::register_leaderboard_hook();
    }
    void TearDown() override {
        // The hook registration is not tied to this object, so it is taken out by hand before the
        // base class resets the leaderboard and deletes the folder.
        portrt::register_entry_hook(skf::guest::game_result_record_vram, nullptr);
        LeaderboardTest::TearDown();
    }
    test_support::GuestHarness h;
};

// The player in the middle has an empty name, so the hook must add two rows while the game still
// records three results.
TEST_F(LeaderboardWithGame, EveryNamedProfilePlayerAddsARowAndTheGameStillRecords) {
    uint8_t* rd = h.rdram();
    portrt::write_u32(rd, game::save_globals::save_block_ptr, block);
    portrt::fill_guest(rd, block, 0, 6400);
    portrt::write_u8(rd, game::result_globals::game_mode, 1);
    // GameResult as session_finish leaves it: three players, nobody a winner yet.
    const game::GameResult r{rd, game::result_globals::game_result};
    portrt::fill_guest(rd, r.addr(), 0, game::GameResult::record_size);
    r.set_players(3);
    r.set_winners(1);
    const std::string names[3] = {"ARCH", "", "BO"};
    // One time lies below 180 and two above, so finding 180 in all three afterwards shows that the
    // game rewrote them. The scores fall with the player index, so rank and index agree in the
    // checks below.
    const uint32_t scores[3] = {900, 800, 700}, lines[3] = {30, 20, 10}, seconds[3] = {179, 200, 190};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t p = profiles + 216 * i;
        portrt::fill_guest(rd, p, 0, 216);
        // The name sits at the start of the profile, which is why the profile's address also
        // serves the hook as its name pointer.
        portrt::copy_to_guest(rd, p, reinterpret_cast<const uint8_t*>(names[i].data()), names[i].size());
        game::PlayerProfile{rd, p}.set_kind(12);
        // The identity i + 1 tells the high-score rows apart even where the name is empty.
        game::PlayerProfile{rd, p}.set_identity_a(static_cast<uint8_t>(i + 1));
        r.set_winner(i, 0);
        r.set_score(i, scores[i]);
        r.set_lines(i, lines[i]);
        r.set_seconds(i, seconds[i]);
        r.set_profile(i, p);
    }
    r.set_shared_score(800);

    testing::internal::CaptureStdout();
    for (uint32_t i = 0; i < 3; ++i) h.call_at(skf::guest::game_result_record_vram, profiles + 216 * i, r.addr(), i);
    testing::internal::GetCapturedStdout();

    std::vector<skf::LeaderboardEntry> rows;
    {
        std::lock_guard lock(skf::leaderboard_state().mutex);
        rows = skf::leaderboard_read_csv();
    }
    ASSERT_EQ(rows.size(), 2u);
    // Row 0 belongs to player 0 and row 1 to player 2, because player 1 left no row.
    const uint32_t named[2] = {0, 2};
    for (uint32_t k = 0; k < 2; ++k) {
        const uint32_t i = named[k];
        EXPECT_EQ(rows[k].name, names[i]);
        EXPECT_EQ(rows[k].mode, 1u);
        EXPECT_EQ(rows[k].players, 3);
        EXPECT_EQ(rows[k].player, static_cast<int32_t>(i));
        EXPECT_EQ(rows[k].score, scores[i]);
        EXPECT_EQ(rows[k].lines, lines[i]);
        EXPECT_EQ(rows[k].seconds, seconds[i]);  // as the hook saw them, before the game cut them to 180
    }
    // The game's recording followed each hook: timed games are stored as 180 s, highest score first.
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.seconds(i), 180u);
        // The profile was zeroed beforehand, so its total equals the lines of this one game.
        EXPECT_EQ(game::PlayerProfile(rd, profiles + 216 * i).lines_total(), lines[i]);
    }
    const game::SaveBlock s{rd, block};
    for (uint32_t rank = 0; rank < 3; ++rank) {
        // Mode 1 is kept in the game's table 2: the tables do not follow the mode numbers.
        const game::HighScoreEntry row{rd, s.high_score_row(2, rank)};
        EXPECT_EQ(row.score(), scores[rank]);
        EXPECT_EQ(row.seconds(), 180u);
        EXPECT_EQ(row.identity_a(), rank + 1);
        EXPECT_EQ(h.read_string(row.addr(), 8), names[rank]);
    }
}

}  // namespace
