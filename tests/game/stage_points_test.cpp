#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/game_results.hpp"
#include "game/kit.hpp"
#include "game/profiles.hpp"
#include "game/save_data.hpp"
#include "save_fixture.hpp"

using namespace game;
using namespace save_test;
using portrt::read_u32;

namespace {

constexpr uint32_t block = 0x80600000;
constexpr uint32_t profiles = 0x80610000;  // 216 bytes apart

class StagePoints : public SaveData {
protected:
    StagePoints() {
        portrt::write_u32(rdram(), save_globals::save_block_ptr, block);
        portrt::fill_guest(rdram(), block, 0, 6400);
    }
    // Profile k: name "Pk", identity (k, 0x80 + k), accumulators 10k and 20k.
    uint32_t profile(uint32_t k) {
        const PlayerProfile p{rdram(), profiles + 216 * k};
        portrt::fill_guest(rdram(), p.addr(), 0, 216);
        const std::string name = "P" + std::to_string(k);
        portrt::copy_to_guest(rdram(), p.addr(), reinterpret_cast<const uint8_t*>(name.data()), name.size());
        p.set_identity_a(static_cast<uint8_t>(k));
        p.set_identity_b(static_cast<uint8_t>(0x80 + k));
        p.set_time_total(static_cast<uint16_t>(10 * k));
        p.set_score_total(static_cast<uint16_t>(20 * k));
        return p.addr();
    }
    void at_stage(int8_t stage, uint32_t counter) {
        portrt::write_u8(rdram(), progress_globals::stage_index, static_cast<uint8_t>(stage));
        h.call(points_counter_set, block, counter);
    }
    uint32_t counter() { return h.call(points_counter_get, block).v0; }
    std::vector<uint8_t> current(uint32_t k) const { return guest_bytes(rdram(), block + 0x1704 + 24 * k, 24); }
    std::vector<uint8_t> ranked(uint32_t s, uint32_t r) const {
        return guest_bytes(rdram(), block + 0x1074 + 240 * s + 24 * r, 24);
    }
    // Profile k's row holding `points`, as the Part lays it out.
    static std::vector<uint8_t> row_of(uint32_t k, uint32_t points) {
        std::vector<uint8_t> r(24, 0);
        const std::string name = "P" + std::to_string(k);
        std::copy(name.begin(), name.end(), r.begin());
        r[0x0A] = static_cast<uint8_t>(k);
        r[0x0B] = static_cast<uint8_t>(0x80 + k);
        put_be32(&r[0x0C], points);
        r[0x14] = static_cast<uint8_t>(10 * k >> 8);
        r[0x15] = static_cast<uint8_t>(10 * k);
        r[0x16] = static_cast<uint8_t>(20 * k >> 8);
        r[0x17] = static_cast<uint8_t>(20 * k);
        return r;
    }
    void fill_current(uint32_t rows, uint32_t first_profile, uint32_t (*points)(uint32_t)) {
        for (uint32_t k = 0; k < rows; ++k) {
            const std::vector<uint8_t> r = row_of(first_profile + k, points(k));
            portrt::copy_to_guest(rdram(), block + 0x1704 + 24 * k, r.data(), r.size());
        }
    }
};

// Stage 2 completes at 2100 points; 1600 leaves it 500 short.
TEST_F(StagePoints, PointsFillTheStageInProgress) {
    struct Case {
        const char* what;
        uint32_t points;
        uint32_t row_points;      // the winner's row in the current table after the game
        uint32_t work_index, need;
        bool ranked;              // stage 2 completed and ranked
    };
    const Case cases[] = {
        {"300 of 500 keep the stage open", 300, 300, 2, 500, false},
        {"500 of 500 complete it; stage 3 gets a row of 0", 500, 0, 3, 900, true},
        {"1200 on 500 needed: 700 into stage 3", 1200, 700, 3, 900, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        portrt::fill_guest(rdram(), block, 0, 6400);
        at_stage(2, 1600);
        portrt::write_u32(rdram(), progress_data::stage_targets + 12, 3000);  // stage 3 needs 900 after stage 2
        const uint32_t p = profile(3);
        h.call(stage_points_record, p, block, c.points);
        EXPECT_EQ(counter(), 1600 + c.points);
        EXPECT_EQ(current(0), row_of(3, c.row_points));
        EXPECT_EQ(current(1), std::vector<uint8_t>(24, 0));
        EXPECT_EQ(read_u32(rdram(), result_globals::stage_work_index), c.work_index);
        EXPECT_EQ(read_u32(rdram(), result_globals::stage_work_flag), 0u);
        EXPECT_EQ(read_u32(rdram(), result_globals::stage_work_need), c.need);
        EXPECT_EQ(ranked(2, 0), c.ranked ? row_of(3, 500) : std::vector<uint8_t>(24, 0));
        for (uint32_t r = 1; r < 10; ++r) EXPECT_EQ(ranked(2, r), std::vector<uint8_t>(24, 0)) << r;
        EXPECT_EQ(ranked(3, 0), std::vector<uint8_t>(24, 0));
    }
}

TEST_F(StagePoints, RankingTakesTheTenBestInRowOrderAndEmptiesTheRest) {
    at_stage(0, 690);  // 10 short of stage 0
    // Eight owners; equal points rank by row; zero points never rank.
    fill_current(8, 10, [](uint32_t k) { return std::vector<uint32_t>{50, 80, 50, 0, 90, 80, 10, 50}[k]; });
    portrt::fill_guest(rdram(), block + 0x1074, 0xEE, 240);
    const uint32_t p = profile(10 + 8);
    h.call(stage_points_record, p, block, 10u);  // a newcomer completes the stage with 10
    const std::vector<std::pair<uint32_t, uint32_t>> order = {{14, 90}, {11, 80}, {15, 80}, {10, 50},
                                                              {12, 50}, {17, 50}, {16, 10}, {18, 10}};
    for (uint32_t r = 0; r < order.size(); ++r) {
        std::vector<uint8_t> expected = row_of(order[r].first, order[r].second);
        expected[8] = expected[9] = 0xEE;  // bytes 8 and 9 of a ranking row are left as they were
        EXPECT_EQ(ranked(0, r), expected) << r;
    }
    // Mend: ranks nobody earned get empty rows; nothing past the twentieth row is read.
    EXPECT_EQ(ranked(0, 8), std::vector<uint8_t>(24, 0));
    EXPECT_EQ(ranked(0, 9), std::vector<uint8_t>(24, 0));
    // The rows start over; the loop places the 0 points left for stage 1 too.
    EXPECT_EQ(current(0), row_of(18, 0));
    for (uint32_t k = 1; k < 20; ++k) EXPECT_EQ(current(k), std::vector<uint8_t>(24, 0)) << k;
    EXPECT_EQ(counter(), 700u);
}

TEST_F(StagePoints, AStageAlreadyPassedCompletesWithZeroPoints) {
    at_stage(1, 1500);  // stage 1's 1400 passed already
    const uint32_t p = profile(4);
    h.call(stage_points_record, p, block, 30u);
    // Stage 1 completes with a credit of 0, which does not rank; the 30 go into stage 2.
    EXPECT_EQ(ranked(1, 0), std::vector<uint8_t>(24, 0));
    EXPECT_EQ(current(0), row_of(4, 30));
    EXPECT_EQ(counter(), 1530u);
    EXPECT_EQ(read_u32(rdram(), result_globals::stage_work_index), 2u);

    // With every stage complete the points only go to the counter.
    at_stage(7, 5000);
    h.call(stage_points_record, p, block, 123u);
    EXPECT_EQ(counter(), 5123u);
    EXPECT_EQ(current(0), row_of(4, 30));
}

TEST_F(StagePoints, AFullTableTakesANewcomerAtTheFirstSmallerRow) {
    at_stage(0, 0);
    fill_current(20, 20, [](uint32_t k) { return 200 - 10 * k; });  // 200 down to 10
    const uint32_t p = profile(50);
    h.call(stage_entry_insert, p, block, 40u, 7u);
    // 40 ties row 16, so it goes in at row 17, the first holding fewer.
    for (uint32_t k = 0; k < 17; ++k) EXPECT_EQ(current(k), row_of(20 + k, 200 - 10 * k)) << k;
    std::vector<uint8_t> newcomer = row_of(50, 40);
    put_be32(&newcomer[0x10], 7);
    EXPECT_EQ(current(17), newcomer);
    EXPECT_EQ(current(18), row_of(37, 30));
    EXPECT_EQ(current(19), row_of(38, 20));  // 10 dropped out

    // No more points than any row: nothing is entered.
    const std::vector<uint8_t> before = guest_bytes(rdram(), block + 0x1704, 480);
    h.call(stage_entry_insert, profile(51), block, 20u, 0u);
    EXPECT_EQ(guest_bytes(rdram(), block + 0x1704, 480), before);

    // An owner is found by identity and credited in place.
    EXPECT_EQ(h.call(stage_entry_find, profile(25), block).v0, 5u);
    EXPECT_EQ(h.call(stage_entry_find, profile(51), block).v0, 0xFFFFFFFFu);
    h.call(stage_entry_credit, profile(25), block + 0x1704 + 24 * 5, 5u, 2u);
    std::vector<uint8_t> credited = row_of(25, 155);
    put_be32(&credited[0x10], 2);
    EXPECT_EQ(current(5), credited);

    EXPECT_EQ(h.call(stage_table_address, block, 3u).v0, block + 0x1074 + 720);
}

}  // namespace
