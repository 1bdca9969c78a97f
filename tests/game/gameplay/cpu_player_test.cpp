// The computer player's record, character, work areas, step list and hooks.

#include "cpu_fixture.hpp"
#include "game/error_report.hpp"
#include "game/input_ring.hpp"
#include "game/random.hpp"
#include "game/session.hpp"

namespace cpu_test {
namespace {

namespace cp = game::cpu_player;

// Follows the computer player's record from creation to release: which player and character it
// takes, how its steps share one block with the site list, how the hooks react to the current pad
// and how ranked placements are read back. cpu_players_create stores the addresses of the record
// and its work areas in fixed pointers, and cpu_player_destroy sets them to zero. The record's
// address therefore has to be fetched after creation, and the hooks do nothing once it is gone.
class CpuPlayer : public Cpu {
protected:
    uint32_t record() { return read_u32(m(), cp::record_pointer); }
};

struct CreateCase {
    const char* name;
    // The lowest set bit of mask gives the player: 2 is index 1, 0x0C is index 2. Mode 2 drops
    // flag 0x08, so level 2 yields 0x40 instead of 0x48.
    uint8_t mask, mode, level, use_custom;
    // Record bytes 0 to 3. The demo rows, mask 1, add 0x18 to the flags and force delay 5: custom
    // flags 0x0B become 0x1B, and the custom delay 7 becomes 5.
    uint8_t index, flags, crowding, delay;
};

TEST_F(CpuPlayer, CreateTakesCharacterFromLevelOrCustomTriple) {
    // Level 6 draws its level first; find the draw the generator will give.
    const uint32_t seed = read_u32(m(), game::random_state::lcg_state);
    // This call advances the generator, so each case puts the saved state back; creation with
    // level 6 then draws this same level.
    const uint32_t drawn = h.call(game::rand_range, 0, 4).v0;
    const CreateCase cases[] = {
        {"demo random level", 1, 0, 6, 0, 0, static_cast<uint8_t>(levels[drawn][0] | 0x18), levels[drawn][1], 5},
        {"player 1 line goal", 2, 2, 2, 0, 1, 0x40, 70, 6},
        {"player 1 squares kept", 2, 0, 2, 0, 1, 0x48, 70, 6},
        {"mask 0x0C takes player 2", 0x0C, 0, 3, 0, 2, 0x08, 80, 4},
        {"custom triple, line goal", 2, 2, 0, 1, 1, 0x03, 33, 7},
        {"custom triple, demo", 1, 0, 0, 1, 0, 0x1B, 33, 5},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_u32(m(), game::random_state::lcg_state, seed);
        write_u8(m(), cp::use_custom, c.use_custom);
        // Creation has to replace these leftovers with 0, 0 and -1.
        write_u8(m(), cp::delay_frames, 9);
        write_u8(m(), cp::unused_flag, 9);
        write_u8(m(), cp::hole_column, 3);
        h.call(game::cpu_players_create, c.mask, c.mode, c.level);
        const uint32_t r = record();
        ASSERT_NE(r, 0u);
        EXPECT_EQ(read_u8(m(), r + 0), c.index);
        EXPECT_EQ(read_u8(m(), r + 1), c.flags);
        EXPECT_EQ(read_u8(m(), r + 2), c.crowding);
        EXPECT_EQ(read_u8(m(), r + 3), c.delay);
        EXPECT_EQ(read_u8(m(), r + 4), 0);  // idle
        // One final step at index 0: {0, -1, 4, 6}.
        EXPECT_EQ(read_u8(m(), r + 5), 0);
        EXPECT_EQ(read_u8(m(), r + 6), 0);
        EXPECT_EQ(read_u8(m(), r + 7), 0xFF);
        EXPECT_EQ(read_u8(m(), r + 8), 4);
        EXPECT_EQ(read_u8(m(), r + 9), 6);
        EXPECT_EQ(read_u8(m(), r + 46), 0);  // no sites
        const uint32_t candidates = read_u32(m(), cp::candidates_pointer);
        ASSERT_NE(candidates, 0u);
        EXPECT_EQ(read_u8(m(), candidates), 0);
        EXPECT_EQ(read_u8(m(), candidates + 1), 0);
        EXPECT_NE(ranked(), 0u);
        EXPECT_EQ(read_u8(m(), cp::delay_frames), 0);
        EXPECT_EQ(read_u8(m(), cp::unused_flag), 0);
        EXPECT_EQ(read_u8(m(), cp::hole_column), 0xFF);
        h.call(game::cpu_player_destroy);
        EXPECT_EQ(record(), 0u);
        EXPECT_EQ(read_u32(m(), cp::candidates_pointer), 0u);
        EXPECT_EQ(read_u32(m(), cp::ranked_pointer), 0u);
    }
    // Destroying again finds nothing to release.
    h.call(game::cpu_player_destroy);
    // The board copy has its own release. The second call runs with the pointer already zero.
    h.call(game::cpu_board_copy_destroy);
    EXPECT_EQ(copy(), 0u);
    h.call(game::cpu_board_copy_destroy);
}

std::vector<std::pair<uint32_t, uint32_t>> reports;
void record_report(uint8_t*, portrt::RegisterContext* ctx) {
    reports.push_back({portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1)});
}

// Levels 0 to 4 select a character and 6 asks for a draw; 5 is neither and has to give exactly one
// report.
TEST_F(CpuPlayer, LevelAboveFourIsFatal) {
    reports.clear();
    patches.add(game::fatal_error_report, record_report);
    h.call(game::cpu_players_create, 2, 0, 5);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::make_pair(cp::level_message, cp::level_detail));
}

// Mask 2 makes player 1 the computer. With pad 0 current no plan is requested, yet noting the hole
// still overwrites the 3 with -1. With pad 1 the hole is read through the player and its entry,
// giving 7. Without a record the 3 stays.
TEST_F(CpuPlayer, HooksActOnlyForTheComputerPlayersPad) {
    h.call(game::cpu_players_create, 2, 0, 1);
    const uint32_t r = record();
    // Player 1's record, its versus entry and the garbage source's hole at +0x15.
    const uint32_t player = 0x80410000, entry = 0x80418000;
    write_u32(m(), game::session::address + game::session::players + 4, player);
    write_u32(m(), player + 0x674C, entry);
    write_u8(m(), entry + 0x15, 7);

    write_u32(m(), game::pad_record::current, game::pad_record::of(0));
    h.call(game::cpu_request_plan);
    EXPECT_EQ(read_u8(m(), r + 4), 0);
    write_u8(m(), cp::hole_column, 3);
    h.call(game::cpu_note_garbage_hole);
    EXPECT_EQ(read_u8(m(), cp::hole_column), 0xFF);

    write_u32(m(), game::pad_record::current, game::pad_record::of(1));
    h.call(game::cpu_request_plan);
    EXPECT_EQ(read_u8(m(), r + 4), 1);
    h.call(game::cpu_note_garbage_hole);
    EXPECT_EQ(read_u8(m(), cp::hole_column), 7);

    // Without a computer player both do nothing.
    h.call(game::cpu_player_destroy);
    write_u8(m(), cp::hole_column, 3);
    h.call(game::cpu_note_garbage_hole);
    h.call(game::cpu_request_plan);
    EXPECT_EQ(read_u8(m(), cp::hole_column), 3);
}

// The site list occupies bytes 46 to 70, between the steps: 0 to 9 fill bytes 6 to 45, and 10 to
// 16 continue at 71 to 98. Written straight on, step 10 would start at byte 46 and overwrite the
// sites.
TEST_F(CpuPlayer, LongPlansKeepTheSiteListIntact) {
    write_u8(m(), cp::use_custom, 1);  // custom flags 0x0B build squares
    h.call(game::cpu_players_create, 2, 0, 0);
    const uint32_t r = record();
    const uint32_t list = r + 5;
    for (uint32_t i = 0; i < 25; ++i) write_u8(m(), r + 46 + i, static_cast<uint8_t>(0xA0 + i));
    for (uint32_t k = 0; k <= 16; ++k) {
        // cpu_steps_set gets no step number; it writes the step that the index byte selects.
        write_u8(m(), list, static_cast<uint8_t>(k));
        h.call(game::cpu_steps_set, list, k, static_cast<uint32_t>(-static_cast<int32_t>(k)), k & 3, 0x10 + k);
    }
    for (uint32_t k = 0; k <= 16; ++k) {
        SCOPED_TRACE(k);
        const uint32_t at = k < 10 ? list + 1 + 4 * k : r + 71 + 4 * (k - 10);
        EXPECT_EQ(read_u8(m(), at), k);
        EXPECT_EQ(read_s8(m(), at + 1), -static_cast<int>(k));
        EXPECT_EQ(read_u8(m(), at + 2), k & 3);
        EXPECT_EQ(read_u8(m(), at + 3), 0x10 + k);
    }
    for (uint32_t i = 0; i < 25; ++i) EXPECT_EQ(read_u8(m(), r + 46 + i), 0xA0 + i);
    // Any other list is one run of steps.
    const uint32_t local = scratch;
    // Index 12 is past the record's split, yet here the step lies at 1 + 4 * 12 = 49, without a
    // gap.
    write_u8(m(), local, 12);
    h.call(game::cpu_steps_set, local, 1, 2, 3, 4);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u8(m(), local + 1 + 48 + i), i + 1);
    h.call(game::cpu_steps_reset, local, 9, 8, 7, 6);
    EXPECT_EQ(read_u8(m(), local), 0);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(read_u8(m(), local + 1 + i), 9 - i);
}

TEST_F(CpuPlayer, RankedReadersCopyColumnRowRotation) {
    create_ranked();
    // One word holds score 0x7FFF, column n and row 0x10 * n, highest byte first: entry 3 is 7F FF
    // 03 30.
    for (uint32_t n = 0; n < 4; ++n) write_u32(m(), ranked() + 8 * n, 0x7FFF0000u | (n << 8) | 0x10 * n);
    for (uint32_t n = 0; n < 4; ++n) write_u8(m(), ranked() + 8 * n + 4, static_cast<uint8_t>(n + 1));
    h.call(game::cpu_ranked_top3, scratch);
    // Three packed triples without scores: the entries lie eight bytes apart, the copies three.
    const uint8_t expected[9] = {0, 0, 1, 1, 0x10, 2, 2, 0x20, 3};
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(read_u8(m(), scratch + i), expected[i]) << i;
    h.call(game::cpu_ranked_get, 3, scratch + 16);
    EXPECT_EQ(read_u8(m(), scratch + 16), 3);
    EXPECT_EQ(read_u8(m(), scratch + 17), 0x30);
    EXPECT_EQ(read_u8(m(), scratch + 18), 4);
    h.call(game::cpu_copy_placement, scratch + 32, scratch + 16);
    EXPECT_EQ(read_u8(m(), scratch + 34), 4);
    // A cleared entry reads as score -32768 at {0, 0, 0}.
    h.call(game::cpu_ranked_clear);
    // The upper half, 0x8000, is the score -32768; column and row below it are zero.
    EXPECT_EQ(read_u32(m(), ranked() + 8 * 3), 0x80000000u);
    EXPECT_EQ(read_u8(m(), ranked() + 8 * 3 + 4), 0);
    h.call(game::cpu_ranked_destroy);
    h.call(game::cpu_ranked_get, 0, scratch + 48);  // no list: nothing read
}

}  // namespace
}  // namespace cpu_test
