// Square building and the landing-shadow hints on a board copy written as
// raw cells: the window test, the site list's bytes, the floor and region
// tests, pattern matching, site scoring and the two hints.

#include <set>
#include <tuple>

#include "cpu_plan_fixture.hpp"
#include "game/error_report.hpp"

namespace {

using namespace cpu_test;
namespace st = game::cpu_sites;
namespace sq = game::cpu_square_tables;

// Each case reads the window's four result fields: accepted, mixed, piece count and a mask with
// bit 1 << kind set for each kind present. Kinds 3 and 5 give 0x08 | 0x20 = 0x28.
TEST_F(CpuPlan, WindowCheckTellsWholePiecesKindsAndMixing) {
    struct Case {
        const char* what;
        // A plain function pointer, so the setup lambdas cannot capture; they reach the board
        // through the fixture passed to them.
        void (*setup)(CpuPlan&);
        uint32_t x, y;
        Window expected;
    };
    static const Case cases[] = {
        {"empty window", [](CpuPlan&) {}, 0, 16, {1, 0, 0, 0}},
        {"one whole piece", [](CpuPlan& f) { f.block2(0, 18, 3, 1); }, 0, 16, {1, 0, 1, 0x08}},
        {"a piece sticking out", [](CpuPlan& f) { f.block2(3, 18, 3, 1); }, 0, 16, {0, 0, 0xEE, 0xEE}},
        {"a block of a square", [](CpuPlan& f) { f.block2(0, 18, 3, 1, cp::square_block); }, 0, 16, {0, 0, 0xEE, 0xEE}},
        {"a fifth piece",
         [](CpuPlan& f) {
             // Puts ids 1 to 4 along row 16 and id 5 at (0,17), one cell each, so the window holds
             // five different pieces, one more than a finished square has.
             for (uint8_t g = 0; g < 5; ++g) f.set_cell(g % 4, 16 + g / 4, cp::block, 2, static_cast<uint8_t>(g + 1));
         },
         0, 16, {0, 0, 0xEE, 0xEE}},
        {"two kinds mix",
         [](CpuPlan& f) {
             f.block2(0, 18, 3, 1);
             f.block2(2, 18, 5, 2);
         },
         0, 16, {1, 1, 2, 0x28}},
        {"finished square",
         [](CpuPlan& f) {
             // Four 2x2 pieces fill columns 6-9 and rows 16-19, the last window that fits the 10 x
             // 20 board in both directions.
             f.block2(6, 16, 1, 1);
             f.block2(8, 16, 1, 2);
             f.block2(6, 18, 1, 3);
             f.block2(8, 18, 1, 4);
         },
         6, 16, {1, 0, 4, 0x02}},
        {"column past 6", [](CpuPlan&) {}, 7, 0, {0, 0xEE, 0xEE, 0xEE}},
        {"row past 16", [](CpuPlan&) {}, 0, 17, {0, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears all 200 cells, since the cases share one board and cells left by an earlier case
        // would change the next result.
        for (uint32_t i = 0; i < 200; ++i) set_cell(i % 10, i / 10, cp::empty, cp::empty, 0);
        c.setup(*this);
        EXPECT_EQ(window(c.x, c.y), c.expected);
    }
}

// The list is 25 bytes: the count, six order bytes holding slot numbers (0xFF when unused), then
// six slots of column, row and an in-use flag.
TEST_F(CpuPlan, SiteListBytesFollowAddRemoveAndShift) {
    h.call(game::square_sites_init, sites_at);
    const auto bytes = [&] {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < st::size; ++i) out.push_back(portrt::read_u8(m(), sites_at + i));
        return out;
    };
    EXPECT_EQ(bytes(), (std::vector<uint32_t>{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The first three adds take slots 0, 1 and 2. Removing the first closes the order up to 1, 2,
    // and the reused slot 0 then goes to the end, giving 1, 2, 0.
    h.call(game::square_sites_add, sites_at, 0u, 16u);
    h.call(game::square_sites_add, sites_at, 4u, 16u);
    h.call(game::square_sites_add, sites_at, 0u, 12u);
    h.call(game::square_sites_remove, sites_at, 0u);
    h.call(game::square_sites_add, sites_at, 6u, 8u);  // the lowest free slot: 0
    EXPECT_EQ(bytes(), (std::vector<uint32_t>{3, 1, 2, 0, 0xFF, 0xFF, 0xFF, 6, 8, 1, 4, 16, 1, 0, 12, 1, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0}));
    // Three sites are already in, so (0,0), (1,0) and (2,0) fill slots 3 to 5 and (3,0) finds no
    // room. These windows overlap one another, so adding does not itself test for overlap.
    for (uint32_t i = 0; i < 4; ++i) h.call(game::square_sites_add, sites_at, i, 0u);
    EXPECT_EQ(portrt::read_u8(m(), sites_at + st::count), 6u);  // the seventh was not added
    EXPECT_EQ(portrt::read_u8(m(), sites_at + st::order + 5), 5u);
    // Sites lying wholly above row 16 move down; (4,16) holds the row and stays.
    h.call(game::square_sites_shift_down, sites_at, 16u);
    // Rows are read by slot number, not by place in the order: slot 0 holds (6,8) although it is
    // last in the order. Its rows 8-11 end above row 16, so it moves to 9.
    EXPECT_EQ(portrt::read_u8(m(), sites_at + st::slots + 3 * 0 + 1), 9u);   // (6,8)
    EXPECT_EQ(portrt::read_u8(m(), sites_at + st::slots + 3 * 1 + 1), 16u);  // (4,16)
    EXPECT_EQ(portrt::read_u8(m(), sites_at + st::slots + 3 * 2 + 1), 13u);  // (0,12)
    EXPECT_EQ(portrt::read_u8(m(), sites_at + st::slots + 3 * 3 + 1), 1u);
}

TEST_F(CpuPlan, OverlapFloorAndFirstSite) {
    h.call(game::square_sites_init, sites_at);
    uint8_t x = 0, y = 0;
    const auto find = [&] {
        // The search writes its column and row through two guest addresses, so both bytes are
        // copied out while the frame that holds them still exists.
        game::GuestFrame frame(h.ctx(), 8);
        const uint32_t found = h.call(game::square_site_find_new, sites_at, frame.addr(0), frame.addr(1)).v0;
        x = portrt::read_u8(m(), frame.addr(0));
        y = portrt::read_u8(m(), frame.addr(1));
        return found;
    };
    ASSERT_EQ(find(), 1u);
    EXPECT_EQ(std::tie(x, y), std::make_tuple(uint8_t{0}, uint8_t{16}));
    // With (0,16) taken, windows starting at columns 1 to 3 would share cells with it, so the next
    // one found on the empty board starts at column 4.
    h.call(game::square_sites_add, sites_at, 0u, 16u);
    ASSERT_EQ(find(), 1u);
    EXPECT_EQ(std::tie(x, y), std::make_tuple(uint8_t{4}, uint8_t{16}));

    struct O {
        uint32_t x, y, overlap;
    };
    // The listed site covers columns 0-3 and rows 16-19. A window at (3,19) shares one corner
    // cell; one at (0,12) ends at row 15 and only touches it, while (0,13) reaches row 16. The 0
    // for (4,16) also shows that finding a window does not add it.
    for (const O& o : {O{0, 16, 1}, O{3, 19, 1}, O{4, 16, 0}, O{0, 12, 0}, O{0, 13, 1}, O{6, 20, 0}}) {
        SCOPED_TRACE(testing::Message() << o.x << "," << o.y);
        EXPECT_EQ(h.call(game::square_sites_overlap, sites_at, o.x, o.y).v0, o.overlap);
    }
    // The floor: the bottom of the well, or four occupied cells.
    EXPECT_EQ(h.call(game::cpu_row_floor_under, 0u, 20u).v0, 1u);
    EXPECT_EQ(h.call(game::cpu_row_floor_under, 0u, 19u).v0, 0u);
    // Fills columns 1-4 of row 12. All four cells under a window at column 1 are then occupied,
    // but a window at column 0 has a gap under its first column.
    for (uint32_t c = 1; c < 5; ++c) set_cell(c, 12, cp::block, 2, 9);
    EXPECT_EQ(h.call(game::cpu_row_floor_under, 1u, 12u).v0, 1u);
    EXPECT_EQ(h.call(game::cpu_row_floor_under, 0u, 12u).v0, 0u);
}

TEST_F(CpuPlan, EmptyRegionAndPatternMatch) {
    block2(0, 18, 3, 1);
    set_cell(3, 16, cp::block, 3, 2);
    {
        game::GuestFrame frame(h.ctx(), 16);
        // One visited byte for each of the window's 16 cells; they must start at zero, because a
        // marked cell is not counted.
        for (uint32_t i = 0; i < 16; ++i) portrt::write_u8(m(), frame.addr(i), 0);
        // Of 16 cells the 2x2 piece takes four and the single cell one, and the 11 left are all
        // connected.
        EXPECT_EQ(h.call(game::square_empty_region_size, frame.addr(0), 0u, 16u, 0u, 16u).v0, 11u);
        EXPECT_EQ(h.call(game::square_empty_region_size, frame.addr(0), 0u, 16u, 0u, 16u).v0, 0u);  // visited
    }
    // One-kind pattern 2 is kind 3 everywhere; mixed group 1 spans templates 0-1.
    portrt::write_u8(m(), sq::kind_mask + 2, 0x08);
    // A template is 16 bytes, one per window cell, so pattern 2 starts 32 bytes into the table.
    for (uint32_t i = 0; i < 16; ++i) portrt::write_u8(m(), sq::one_kind + 16 * 2 + i, static_cast<uint8_t>(3));
    portrt::write_u8(m(), sq::mixed_mask + 1, 0x08);
    // Each group has two range bytes, its first and last template, so group 1 is at offsets 2 and
    // 3.
    portrt::write_u8(m(), sq::mixed_range + 2, 0);
    portrt::write_u8(m(), sq::mixed_range + 3, 1);
    for (uint32_t i = 0; i < 16; ++i) {
        portrt::write_u8(m(), sq::mixed + i, static_cast<uint8_t>(3));
        // Template 1 wants kind 3 in the upper two rows and kind 5 below. The kind 3 at cell 10
        // fails it, so group 1 matches through template 0 alone: one fitting template is enough.
        portrt::write_u8(m(), sq::mixed + 16 + i, static_cast<uint8_t>(static_cast<int8_t>(i < 8 ? 3 : 5)));
    }
    game::GuestFrame frame(h.ctx(), 16);
    // Cells of -1 are empty and put no demand on the template; only the two filled cells are
    // compared.
    for (uint32_t i = 0; i < 16; ++i) portrt::write_u8(m(), frame.addr(i), static_cast<uint8_t>(-1));
    portrt::write_u8(m(), frame.addr(0), 3);  // (0,0) and (2,2)
    portrt::write_u8(m(), frame.addr(10), static_cast<uint8_t>(3));
    struct C {
        uint32_t table, mask, pattern, matches;
    };
    // Table 0 is the one-kind patterns, table 1 the mixed groups. Mask 0x18 adds kind 4, which
    // pattern 2's mask 0x08 lacks, so it fails although the cells themselves fit.
    for (const C& c : {C{0, 0x08, 2, 1}, C{0, 0x18, 2, 0}, C{1, 0x08, 1, 1}, C{1, 0x01, 1, 0}, C{1, 0x08, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.table << " " << c.mask << " " << c.pattern);
        EXPECT_EQ(h.call(game::square_pattern_match, frame.addr(0), c.table, c.mask, c.pattern).v0, c.matches);
    }
}

// Three whole pieces in the site at (0,16); the falling piece of their kind.
class SiteScoring : public CpuPlan {
protected:
    // Leaves only columns 2-3 of rows 18-19 open in the window, so one 2x2 piece of kind 1 there
    // makes a one-kind square.
    SiteScoring() {
        block2(0, 16, 1, 1);
        block2(2, 16, 1, 2);
        block2(0, 18, 1, 3);
        game::PieceRecord::current(m()).set_kind(1);
        h.call(game::square_sites_init, sites_at);
        h.call(game::square_sites_add, sites_at, 0u, 16u);
    }
    // Ranked entries are 8 bytes apart: a signed 16-bit score first, then the column at 2 and the
    // row at 3.
    uint32_t entry(uint32_t n, uint32_t field) { return ranked_at + 8 * n + field; }
};

TEST_F(SiteScoring, CompletionRanksTopAndRemovesTheSite) {
    add_candidate(0, 6, 18, 0);  // outside the site
    add_candidate(0, 2, 18, 0);  // completes it
    ASSERT_EQ(h.call(game::square_mode_rank, 0u, 0u).v0, 1u);
    // The largest signed 16-bit value, so no other score can rank above a completed square.
    EXPECT_EQ(portrt::read_s16(m(), entry(0, 0)), 32767);
    EXPECT_EQ(portrt::read_u8(m(), entry(0, 2)), 2u);
    EXPECT_EQ(portrt::read_s8(m(), entry(0, 3)), 18);
    EXPECT_EQ(portrt::read_u8(m(), entry(0, 4)), 0u);
    // The completed site leaves the list, and since an entry was ranked no new window is added in
    // its place.
    EXPECT_EQ(portrt::read_u8(m(), sites_at + st::count), 0u);
    EXPECT_EQ(portrt::read_u8(m(), sites_at + st::order), 0xFFu);
    ASSERT_EQ(of(cc::cpu_ranked_sort).size(), 1u);
    EXPECT_EQ(of(cc::cpu_ranked_sort)[0].args[0], 1u);
    ASSERT_EQ(of(cc::cpu_trial_bounds).size(), 1u);
    EXPECT_EQ(of(cc::cpu_trial_bounds)[0].args, (std::vector<uint32_t>{entry(0, 5), 0, 0, entry(0, 6)}));
    // Scoring writes the candidate into the board copy; if it stayed there, later candidates would
    // be judged against a filled window.
    EXPECT_EQ(portrt::read_u8(m(), copy_at + cell_at(2, 18)), cp::empty);  // the stamp is gone
}

inline std::vector<uint32_t> fatal_calls;
inline void record_fatal(uint8_t*, portrt::RegisterContext* ctx) { fatal_calls.push_back(portrt::arg_u32(ctx, 0)); }

TEST_F(SiteScoring, TheTwoHundredAndFirstEntryIsFatal) {
    fatal_calls.clear();
    // The recorder returns to its caller, so the scoring has to stop by itself after the report;
    // the unchanged count of 200 shows that it does.
    patches.add(game::fatal_error_report, record_fatal);
    add_candidate(0, 2, 18, 0);
    game::GuestFrame frame(h.ctx(), 8);
    portrt::write_u8(m(), frame.addr(0), 200);
    EXPECT_EQ(h.call(game::square_site_score, sites_at, 0u, frame.addr(0), 0u, 0u).v0, 0u);
    EXPECT_EQ(fatal_calls, (std::vector<uint32_t>{sq::overflow_message}));
    EXPECT_EQ(portrt::read_u8(m(), frame.addr(0)), 200u);
}

TEST_F(SiteScoring, SpoiledSitesAreDroppedBeforeScoring) {
    // One square block at (3,19) makes the window check reject the site, though the candidate's
    // place was free before.
    set_cell(3, 19, cp::square_block, 1, 50);
    add_candidate(0, 2, 18, 0);
    EXPECT_EQ(h.call(game::square_sites_all_viable, sites_at).v0, 0u);
    h.call(game::square_mode_rank, 0u, 0u);
    // The site went, and with nothing ranked the first free window became the new one.
    EXPECT_EQ(portrt::read_u8(m(), sites_at + st::count), 1u);
    // Every window at row 16 starting in columns 0 to 3 contains the spoiled cell in column 3, so
    // the first usable one starts at column 4. It takes the freed slot 0.
    EXPECT_EQ(portrt::read_u8(m(), sites_at + st::slots + 0), 4u);
    EXPECT_EQ(portrt::read_u8(m(), sites_at + st::slots + 1), 16u);
}

TEST_F(SiteScoring, ShadowGlowsOnASquareCompletingLanding) {
    struct C {
        const char* what;
        uint8_t square_state;
        int row;
        uint32_t glows;
    };
    for (const C& c : {C{"completes", cp::block, 18, 1}, C{"one row up is tried too", cp::block, 19, 1},
                       C{"too high", cp::block, 14, 0}, C{"part of an old square", cp::square_block, 18, 0}}) {
        SCOPED_TRACE(c.what);
        // Rewrites the first piece for each case, so the square state of one case does not carry
        // into another.
        block2(0, 16, 1, 1, c.square_state);
        EXPECT_EQ(h.call(game::hint_square_completion, 2u, static_cast<uint32_t>(c.row), 0u).v0, c.glows);
        // The hint must leave the board copy as it found it. Rows 16-17 are skipped because the
        // second piece stands in those columns.
        for (uint32_t r = 14; r < 20; ++r)
            for (uint32_t col = 2; col < 4; ++col)
                if (r >= 18 || r < 16) {
                    EXPECT_EQ(portrt::read_u8(m(), copy_at + cell_at(col, r)), cp::empty);
                }
    }
}

// piece_can_move answered from a set of allowed moves.
inline std::set<std::tuple<int, int, int>> allowed;
// Only the exact (dx, dy, turn) triples in the set are possible; every other move is refused, so a
// case lists just what its piece can do.
inline void can_move_model(uint8_t*, portrt::RegisterContext* ctx) {
    const int dx = portrt::arg_s32(ctx, 1), dy = portrt::arg_s32(ctx, 2), t = portrt::arg_s32(ctx, 3);
    portrt::set_result(ctx, allowed.count({dx, dy, t}) ? 1 : 0);
}

// The hint needs the unturned piece to fit at the landing row or one above, and a turned one to
// fit there with no way sideways, up or down. From row 5 to row 9 the drop is 4, so {0,4,-1} is
// the turned piece at the landing and {0,3,-1} its way up.
TEST_F(CpuPlan, TightRotationNeedsATurnThatCannotLeave) {
    patches.add(game::piece_can_move, can_move_model);
    const game::PieceRecord p = game::PieceRecord::current(m());
    p.set_row(5);
    struct C {
        const char* what;
        uint8_t state;
        std::set<std::tuple<int, int, int>> moves;
        uint32_t tight;
    };
    // Landing row 9: d = 4.
    const C cases[] = {
        {"turned piece locked in", 1, {{0, 4, 0}, {0, 4, -1}}, 1},
        {"one row higher", 1, {{0, 3, 0}, {0, 3, 1}}, 1},
        {"not falling", 0, {{0, 4, 0}, {0, 4, -1}}, 0},
        {"locked out", 2, {{0, 4, 0}, {0, 4, -1}}, 0},
        {"leaves sideways", 1, {{0, 4, 0}, {0, 4, -1}, {1, 4, -1}}, 0},
        {"leaves upward", 1, {{0, 4, 0}, {0, 4, -1}, {0, 3, -1}}, 0},
        {"leaves downward", 1, {{0, 4, 0}, {0, 4, -2}, {0, 5, -2}}, 0},
        {"no place unturned", 1, {{0, 4, -1}}, 0},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.what);
        p.set_state(c.state);
        allowed = c.moves;
        EXPECT_EQ(h.call(game::hint_tight_rotation, 0u, 9u, 0u).v0, c.tight);
    }
}

}  // namespace

namespace {

using namespace cpu_test;
namespace st = game::cpu_sites;
namespace sq = game::cpu_square_tables;

// One piece of kind 3 in the site at (0,16); a second one beside it keeps the
// one-kind pattern, so it scores the pattern's 20 and the bonus for two pieces.
TEST_F(CpuPlan, APlacementThatKeepsAPatternScoresItsPoints) {
    block2(0, 18, 3, 1);
    game::PieceRecord::current(m()).set_kind(3);
    portrt::write_u8(m(), sq::kind_mask + 2, 0x08);
    for (uint32_t i = 0; i < 16; ++i) portrt::write_u8(m(), sq::one_kind + 16 * 2 + i, 3);
    // Zeroes all the mixed groups' masks, so the score can come only from the one-kind pattern.
    for (uint32_t i = 0; i < 19; ++i) portrt::write_u8(m(), sq::mixed_mask + i, 0);
    // The bonus is indexed by the pieces in the window after the placement: two here, giving 20 +
    // 5 = 25.
    portrt::write_u8(m(), sq::fill_bonus + 2, 5);
    portrt::write_u32(m(), record_at + 46, 0);
    h.call(game::square_sites_init, sites_at);
    h.call(game::square_sites_add, sites_at, 0u, 16u);
    add_candidate(0, 2, 18, 0);  // beside it, the pattern kept
    // Covers rows 15-16, and row 15 lies above the window, so this candidate adds no entry.
    add_candidate(0, 2, 15, 0);  // sticks out of the window
    ASSERT_EQ(h.call(game::square_mode_rank, 0u, 0u).v0, 1u);
    EXPECT_EQ(portrt::read_s16(m(), ranked_at), 25);
    EXPECT_EQ(portrt::read_u8(m(), ranked_at + 2), 2u);
    EXPECT_EQ(portrt::read_s8(m(), ranked_at + 3), 18);
    ASSERT_EQ(of(cc::cpu_ranked_sort).size(), 1u);
    EXPECT_EQ(of(cc::cpu_ranked_sort)[0].args[0], 1u);
    EXPECT_EQ(portrt::read_u8(m(), sites_at + st::count), 1u);  // not completed: the site stays

    // Another kind in the window mixes it: no one-kind points, no mixed group, no entry.
    calls_seen.clear();
    game::PieceRecord::current(m()).set_kind(5);
    EXPECT_EQ(h.call(game::square_mode_rank, 0u, 0u).v0, 0u);
    EXPECT_TRUE(of(cc::cpu_ranked_sort).empty());
}

}  // namespace
