// The computer player's placement search: trial moves, straight paths, the
// bounded walk under overhangs and the candidate lists.

#include "cpu_fixture.hpp"

namespace cpu_test {
namespace {

namespace cs = game::cpu_steps;

struct Step {
    int column, row, rotation, command;
    bool operator==(const Step&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Step& s) {
    return o << "{" << s.column << "," << s.row << "," << s.rotation << "," << s.command << "}";
}

class CpuSearch : public Cpu {
protected:
    static constexpr uint32_t list = scratch + 0x100;
    // A local list: index and the steps written raw.
    void write_list(int index, const std::vector<Step>& steps) {
        write_u8(m(), list, static_cast<uint8_t>(index));
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const Step& s = steps[k];
            const uint32_t at = list + 1 + 4 * static_cast<uint32_t>(k);
            write_u8(m(), at, static_cast<uint8_t>(s.column));
            write_u8(m(), at + 1, static_cast<uint8_t>(s.row));
            write_u8(m(), at + 2, static_cast<uint8_t>(s.rotation));
            write_u8(m(), at + 3, static_cast<uint8_t>(s.command));
        }
    }
    std::vector<Step> steps() {
        std::vector<Step> out;
        const int n = read_s8(m(), list);
        for (int k = 0; k <= n && k < 16; ++k) {
            const uint32_t at = list + 1 + 4 * static_cast<uint32_t>(k);
            out.push_back({read_u8(m(), at), read_s8(m(), at + 1), read_u8(m(), at + 2), read_u8(m(), at + 3)});
        }
        return out;
    }
    std::vector<Step> candidates(uint32_t slot) {
        const uint32_t c = read_u32(m(), game::cpu_player::candidates_pointer);
        std::vector<Step> out;
        for (uint32_t k = 0; k < read_u8(m(), c + slot); ++k) {
            const uint32_t e = c + 2 + 1200 * slot + 3 * k;
            out.push_back({read_u8(m(), e), read_s8(m(), e + 1), read_u8(m(), e + 2), 0});
        }
        return out;
    }
};

TEST_F(CpuSearch, TrialMovesStandInTheOpenZoneOrWhereTheyFit) {
    board({"##########"});
    for (int c = 0; c < 10; ++c) put(0, c);  // blocks in the top row do not stop the open zone
    set_piece(kind_square, 5, 1, 0);
    struct Case { const char* name; int dx, dy, turn; uint32_t stands; int column, row, rotation; };
    const Case cases[] = {
        {"lift into the open zone", 0, -1, 0, 1, 5, 0, 0},
        {"above the open zone", 0, -1, 0, 0, 5, 0, 0},
        {"turn wraps", 0, 0, -1, 1, 5, 0, 3},
        {"down", 0, 18, 0, 1, 5, 18, 3},
        {"into the floor", 0, 1, 0, 0, 5, 18, 3},
        {"through the wall", 4, 0, 0, 0, 5, 18, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(h.call(game::cpu_trial_move, c.dx, c.dy, c.turn).v0, c.stands);
        EXPECT_EQ(read_s8(m(), piece + 0x11), c.column);
        EXPECT_EQ(read_s8(m(), piece + 0x12), c.row);
        EXPECT_EQ(read_u8(m(), piece + 0x0A), c.rotation);
    }
}

TEST_F(CpuSearch, RotationDistancesAndTopTouch) {
    set_piece(kind_bar, 5, 0, 1);
    for (int from = 0; from < 4; ++from) {
        h.call(game::cpu_rotation_distances, from, scratch, scratch + 1);
        EXPECT_EQ(read_u8(m(), scratch), (1 - from) & 3);
        EXPECT_EQ(read_u8(m(), scratch + 1), (from - 1) & 3);
    }
    // A standing bar touches row 0 from rows 0 to 3; the row is taken as a byte.
    for (int row = -1; row < 6; ++row)
        EXPECT_EQ(h.call(game::cpu_trial_touches_top, row, 1, kind_bar).v0, row >= 0 && row <= 3 ? 1u : 0u) << row;
}

TEST_F(CpuSearch, StraightPaths) {
    struct Case { const char* name; uint8_t kind; Step target; std::vector<Step> plan; };
    const Case cases[] = {
        {"column 5 in the spawn rotation", kind_square, {5, 19, 0, 0}, {{0, -1, 4, 6}, {5, 19, 0, 6}, {5, 0, 0, 1}}},
        {"left and turned", kind_bar, {2, 19, 1, 0}, {{0, -1, 4, 6}, {2, 19, 1, 6}, {2, 0, 1, 2}, {5, 0, 1, 3}}},
        {"right", kind_square, {8, 19, 0, 0}, {{0, -1, 4, 6}, {8, 19, 0, 6}, {8, 0, 0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_piece(c.kind, 5, 0, 0);
        write_list(1, {{0, -1, 4, 6}, c.target});
        EXPECT_EQ(h.call(game::cpu_path_plan, list, 0).v0, 1u);
        EXPECT_EQ(steps(), c.plan);
    }
}

TEST_F(CpuSearch, WalkSlidesOutFromUnderAnOverhang) {
    board({"####......", "..........", "..........", "..........", ".........."});  // roof on row 15
    set_piece(kind_square, 5, 0, 0);
    write_list(0, {{0, 17, 0, 0}});
    EXPECT_EQ(h.call(game::cpu_path_plan, list, 0).v0, 1u);
    // Lift blocked, left blocked, so right to the wall, lift, left to column 5.
    EXPECT_EQ(steps(), (std::vector<Step>{{0, 17, 0, 2}, {8, 17, 0, 0}, {8, 0, 0, 1}}));
}

TEST_F(CpuSearch, WalkStopsAtRepeatsAndAtTheSixteenthPosition) {
    set_piece(kind_square, 5, 0, 0);
    // A position already recorded fails at once.
    write_list(1, {{3, 10, 0, 0}, {3, 10, 0, 0}});
    EXPECT_EQ(h.call(game::func_8003F7AC, list, 0, 0, 0).v0, 0u);
    EXPECT_EQ(read_u8(m(), list), 1);
    // A list already past step 15 is full.
    write_u8(m(), list, 16);
    EXPECT_EQ(h.call(game::func_8003F7AC, list, 0, 0, 0).v0, 0u);
    // From step 15 the lift would record a 17th position: it fails, keeping the index.
    std::vector<Step> fifteen;
    for (int k = 0; k < 16; ++k) fifteen.push_back({k % 8, 12 + (k / 8), 2, 0});
    write_list(15, fifteen);
    EXPECT_EQ(h.call(game::func_8003F7AC, list, 0, 0, 0).v0, 0u);
    EXPECT_EQ(read_u8(m(), list), 16);
}

TEST_F(CpuSearch, CollectListsReachablePlacements) {
    h.call(game::cpu_candidates_create);
    set_piece(kind_square, 5, 0, 0);
    // Empty board: one landing per column 0-8 and rotation, none in column 9.
    h.call(game::cpu_collect_placements, 0, 0);
    std::vector<Step> expected;
    for (int c = 0; c < 9; ++c)
        for (int r = 0; r < 4; ++r) expected.push_back({c, 19, r, 0});
    EXPECT_EQ(candidates(0), expected);

    // Column 0 sealed at the bottom: no candidate there, the next is above the seal.
    board({"##........", "..#.......", "..#......."});
    h.call(game::cpu_collect_placements, 1, 0);
    std::vector<Step> column0;
    for (const Step& s : candidates(1))
        if (s.column == 0 && s.rotation == 0) column0.push_back(s);
    EXPECT_EQ(column0, (std::vector<Step>{{0, 16, 0, 0}}));
    // The piece is where it was.
    EXPECT_EQ(read_s8(m(), piece + 0x11), 5);
    EXPECT_EQ(read_s8(m(), piece + 0x12), 0);

    // Under a roof, the walk finds the places below it as well as the ones above.
    board({"####......", "..........", "..........", "..........", ".........."});
    h.call(game::cpu_collect_placements, 0, 0);
    std::vector<Step> under;
    for (const Step& s : candidates(0))
        if (s.column == 0 && s.rotation == 0) under.push_back(s);
    EXPECT_EQ(under, (std::vector<Step>{{0, 19, 0, 0}, {0, 18, 0, 0}, {0, 17, 0, 0}, {0, 14, 0, 0}}));
}

}  // namespace
}  // namespace cpu_test
