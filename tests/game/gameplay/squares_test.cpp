// Squares: the set and its squares at their offsets, the test of a 4 x 4
// area, the check after a lock with its corners, types, recolouring, sounds
// and wait, the board scan after a clear, cells leaving squares, and the
// pulsing highlight.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/error_report.hpp"
#include "game/image_draw.hpp"
#include "game/math_fixed.hpp"
#include "rules_fixture.hpp"

namespace {

using namespace rules_test;
using portrt::read_s16;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;
using game::BoardSquare;
using game::SquareSet;
// The recolouring the squares hand their fades to, logged by address.
namespace sc {
// A compile-time constant because it is a template argument of logged as well as the address to
// replace.
constexpr uint32_t block_sprite_fade_colours = 0x80070860;
}  // namespace sc

std::vector<uint32_t> fatals;
// Adds a message and a detail address per report and returns, so a test can also check the value
// the failing routine gives back.
void record_fatal(uint8_t*, portrt::RegisterContext* ctx) {
    fatals.insert(fatals.end(), {portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1)});
}
// The colour set each recolouring is handed, read when it is handed.
std::vector<std::vector<int16_t>> faded_colours;
// Logs the call twice: its three arguments through logged, and the six signed halfwords that
// argument 1 points to.
void record_colour_fade(uint8_t* rdram, portrt::RegisterContext* ctx) {
    logged<sc::block_sprite_fade_colours, 3>(rdram, ctx);
    std::vector<int16_t> set;
    for (uint32_t i = 0; i < 6; ++i) set.push_back(read_s16(rdram, portrt::arg_u32(ctx, 1) + 2 * i));
    faded_colours.push_back(set);
}
std::vector<std::vector<uint32_t>> images;
// image_draw takes nine arguments: four in registers and five on the stack. Each entry of images
// thus has nine words, and the last is the alpha.
void record_image(uint8_t* rdram, portrt::RegisterContext* ctx) {
    std::vector<uint32_t> a{portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2),
                            portrt::arg_u32(ctx, 3)};
    for (uint32_t n = 4; n < 9; ++n) a.push_back(portrt::stack_arg_u32(rdram, ctx, n));
    images.push_back(a);
}
int brackets = 0;
// Serves both the begin and the end of sprite mode, so one complete draw adds 2.
void record_bracket(uint8_t*, portrt::RegisterContext*) { ++brackets; }

using Cells = std::vector<std::pair<int8_t, int8_t>>;
// The four cells of a 2 x 2 piece whose upper left cell is column c, row r.
Cells o_piece(int8_t c, int8_t r) { return {{c, r}, {static_cast<int8_t>(c + 1), r}, {c, static_cast<int8_t>(r + 1)},
                                            {static_cast<int8_t>(c + 1), static_cast<int8_t>(r + 1)}}; }

constexpr uint32_t highlight_image = 0x80371000;

class Squares : public Rules {
protected:
    Squares() {
        patches.add(game::fatal_error_report, record_fatal);
        patches.add(game::image_draw, record_image);
        patches.add(game::sprite_mode_begin, record_bracket);
        patches.add(game::sprite_mode_end, record_bracket);
        replace_at(sc::block_sprite_fade_colours, record_colour_fade);
        // The game reaches the image through this pointer. The image's first halfword is its
        // width, from which the highlight works out its margin.
        write_u32(rdram(), game::squares::highlight_image, highlight_image);
        write_u16(rdram(), highlight_image, 48);
        fatals.clear();
        faded_colours.clear();
        images.clear();
        brackets = 0;
    }
    SquareSet set() { return {rdram(), square_set}; }
    // Places a piece and makes it the current one, locked at its cells.
    void lock(const Cells& cells, uint8_t k) {
        // Puts the cells on the board, then copies them and the kind into the current piece's
        // record: column and row pairs from +21, the kind at +19. The scan test calls place alone,
        // since it does not start from a piece.
        place(cells, k);
        for (uint32_t b = 0; b < 4; ++b) {
            const auto& at = cells[b < cells.size() ? b : 0];  // a smaller group repeats its first cell
            write_u8(rdram(), board_test::piece + 21 + 2 * b, static_cast<uint8_t>(at.first));
            write_u8(rdram(), board_test::piece + 22 + 2 * b, static_cast<uint8_t>(at.second));
        }
        write_u8(rdram(), board_test::piece + 19, k);
    }
    uint8_t step() { return static_cast<uint8_t>(h.call(game::square_set_step).v0); }
};

TEST_F(Squares, ResetAndRecordsLieAtTheirOffsets) {
    // The set is 796 bytes long, 4 of header and 44 squares of 18 bytes. The pattern shows which
    // bytes a reset leaves alone.
    for (uint32_t k = 0; k < 796; k += 4) write_u32(rdram(), square_set + k, 0x5A5A5A5A);
    h.call(game::square_set_reset, square_set);
    // Memory is big-endian, so the 00 is the header's fourth byte, the count of live squares.
    EXPECT_EQ(read_u32(rdram(), square_set), 0x5A5A5A00u);  // state, result and wait stay; no square lives
    for (uint32_t i = 0; i < 44; ++i) {
        EXPECT_EQ(read_u8(rdram(), square_set + 4 + 18 * i + 0), 0) << i;
        EXPECT_EQ(read_u8(rdram(), square_set + 4 + 18 * i + 2), i) << i;
    }
    write_u8(rdram(), square_set + 4 + 18 * 7, 1);
    write_u8(rdram(), square_set + 4 + 18 * 9, 2);
    // Squares 7 and 9 have a type and are live, so they alone take the alpha, at +16. The rest
    // keep the pattern byte.
    h.call(game::square_set_alpha, square_set, 99u);
    for (uint32_t i = 0; i < 44; ++i)
        EXPECT_EQ(read_u8(rdram(), square_set + 4 + 18 * i + 16), i == 7 || i == 9 ? 99 : 0x5A) << i;

    struct ColourCase {
        uint8_t type;
        uint32_t set;
        std::vector<uint32_t> fatal;
    };
    // The two colour sets lie 12 bytes apart, which is six halfwords each. A type without a set
    // gives a fatal report and the address 0.
    for (const ColourCase& c : {ColourCase{1, 0x800CFFE4, {}}, ColourCase{2, 0x800CFFF0, {}},
                                ColourCase{0, 0, {0x800DD694, 0x800DD6AC}}, ColourCase{3, 0, {0x800DD694, 0x800DD6AC}}}) {
        fatals.clear();
        write_u8(rdram(), square_set + 4, c.type);
        EXPECT_EQ(h.call(game::square_colour_set, square_set + 4).v0, c.set) << int(c.type);
        EXPECT_EQ(fatals, c.fatal);
    }
    // The index is taken as a byte, so 0x100 counts as 0 and is valid, while 44 is the first one
    // past the end.
    for (const auto& [index, valid] : {std::pair{0u, 1u}, {43u, 1u}, {44u, 0u}, {255u, 0u}, {0x100u, 1u}})
        EXPECT_EQ(h.call(game::square_index_valid, index).v0, valid) << index;
}

TEST_F(Squares, LockedPieceFormsTheSquareThatHoldsIt) {
    struct Case {
        const char* name;
        std::vector<Cells> pieces;  // the last one locks
        std::vector<uint8_t> kinds;
        uint8_t type;
        std::vector<uint32_t> sounds;
        int32_t corner_column, corner_row;
    };
    // A square of one kind has type 2 and plays sounds 3 and 4; a mixed one has type 1 and plays 3
    // alone. The last piece locks in a different part of the area from case to case, so the check
    // has to find the corner itself.
    const Case cases[] = {
        {"four O pieces of one kind", {o_piece(2, 16), o_piece(4, 16), o_piece(2, 18), o_piece(4, 18)}, {3, 3, 3, 3},
         2, {3, 4}, 2, 16},
        {"one piece of another kind", {o_piece(2, 16), o_piece(4, 16), o_piece(2, 18), o_piece(4, 18)}, {3, 4, 3, 3},
         1, {3}, 2, 16},
        {"in rows 17-19 and columns 7-9", {o_piece(6, 16), o_piece(8, 16), o_piece(6, 18), o_piece(8, 18)},
         {1, 1, 1, 1}, 2, {3, 4}, 6, 16},
        {"bars high on the board",
         {{{0, 2}, {1, 2}, {2, 2}, {3, 2}}, {{0, 3}, {1, 3}, {2, 3}, {3, 3}}, {{0, 4}, {1, 4}, {2, 4}, {3, 4}},
          {{0, 5}, {1, 5}, {2, 5}, {3, 5}}},
         {0, 0, 0, 6}, 1, {3}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_well();
        h.call(game::square_set_reset, square_set);
        effects.clear();
        faded_colours.clear();
        // All the pieces go through lock, but the record keeps the last, and that is the piece the
        // check starts from.
        for (std::size_t i = 0; i < c.pieces.size(); ++i) lock(c.pieces[i], c.kinds[i]);
        // The recolouring reads each display object's level (here 100, one of them 300).
        for (int32_t r = c.corner_row; r < c.corner_row + 4; ++r)
            for (int32_t col = c.corner_column; col < c.corner_column + 4; ++col)
                write_u16(rdram(), view(col, r).display() + 0x48, static_cast<uint16_t>(col == c.corner_column ? 300 : 100));
        effects.clear();
        set().set_state(SquareSet::check_piece);
        // One step finds the square, recolours it and starts the wait. It still answers busy, as
        // the result is held back until the wait is over.
        EXPECT_EQ(step(), SquareSet::busy);
        EXPECT_EQ(set().state(), SquareSet::wait_formed);
        EXPECT_EQ(set().wait(), 45);
        EXPECT_EQ(effects, c.sounds);
        EXPECT_EQ(set().live(), 1);
        const BoardSquare sq = set().square(0);
        EXPECT_EQ(sq.type(), c.type);
        EXPECT_EQ(sq.cells(), 16);
        const uint8_t group = view(c.corner_column, c.corner_row).group();
        // One recolouring for each of the 16 cells, all with the colours of the square's type and
        // not of the pieces' kinds.
        ASSERT_EQ(faded_colours.size(), 16u);
        std::vector<int16_t> colours;
        for (uint32_t i = 0; i < 6; ++i) colours.push_back(square_colour(c.type, i));
        for (const auto& f : faded_colours) EXPECT_EQ(f, colours);
        for (int32_t r = c.corner_row; r < c.corner_row + 4; ++r) {
            for (int32_t col = c.corner_column; col < c.corner_column + 4; ++col) {
                EXPECT_EQ(view(col, r).square(), 0) << col << "," << r;
                // The four pieces are merged: the cells now share one group, the one found at the
                // corner.
                EXPECT_EQ(view(col, r).group(), group) << col << "," << r;
                // A level of 300 gives a negative value and 100 a positive one, so the halfword
                // has to be read as signed.
                EXPECT_EQ(read_s16(rdram(), view(col, r).display() + 0x4A), col == c.corner_column ? -2 : 9);
            }
        }
        // The highlight, centred on the area: its corner (c * 256 - 128, r * 256 - 128)
        // goes through the player's transform (scale 0xB00, pivot and screen
        // pivot 0) to quarter pixels, and the highlight stands in whole pixels.
        const auto on_screen = [](int32_t g) { return static_cast<int16_t>((((g * 0xB00) >> 14) >> 2) - 2); };
        // Square 0 begins after the 4 header bytes, and its highlight record 4 bytes into the
        // square.
        const uint32_t hl = square_set + 4 + 4;
        EXPECT_EQ(read_u32(rdram(), hl + 0), 0x01000000u);  // active, frame 0 (11-pixel cells), phase 0
        // The phase advances 512 a frame, so 64 frames cover 32768, half a turn of the sine.
        EXPECT_EQ(read_u16(rdram(), hl + 4), 512);
        EXPECT_EQ(read_u8(rdram(), hl + 6), 64);
        // For column 2: 2 * 256 - 128 = 384, times 0xB00 and shifted by 14 gives 66 quarter
        // pixels, 16 whole pixels, and less the margin of 2 it is 14. For column 0 the shifts
        // round down: -22 becomes -6, then -8.
        EXPECT_EQ(read_s16(rdram(), hl + 8), on_screen(c.corner_column * 256 - 128));
        EXPECT_EQ(read_s16(rdram(), hl + 10), on_screen(c.corner_row * 256 - 128));
        EXPECT_EQ(read_u8(rdram(), hl + 12), 255);
        // 45 more steps wait; the 46th reports the square.
        for (int k = 0; k < 45; ++k) ASSERT_EQ(step(), SquareSet::busy) << k;
        EXPECT_EQ(step(), SquareSet::formed);
        EXPECT_EQ(set().state(), SquareSet::idle);
        EXPECT_EQ(step(), SquareSet::formed);  // idle keeps the result
    }
}

TEST_F(Squares, AreasThatCannotFormReportNoSquare) {
    // Five pieces fill the area: no square.
    lock({{2, 16}, {3, 16}, {4, 16}, {5, 16}}, 2);
    lock({{2, 17}, {3, 17}, {2, 18}, {3, 18}}, 2);
    lock({{4, 17}, {5, 17}, {4, 18}, {5, 18}}, 2);
    lock({{2, 19}, {3, 19}}, 2);
    // This bar has two cells inside the area and two outside. All 16 cells of the area are taken,
    // but by five pieces, two of them only in part.
    lock({{4, 19}, {5, 19}, {6, 19}, {7, 19}}, 2);
    effects.clear();  // the locks' own sounds: only the check's count here
    set().set_state(SquareSet::check_piece);
    EXPECT_EQ(step(), SquareSet::none_formed);
    // With no square there is no wait and no move to idle: the state stays at the check, so
    // another step would check again.
    EXPECT_EQ(set().state(), SquareSet::check_piece);
    EXPECT_EQ(set().live(), 0);
    EXPECT_TRUE(effects.empty());
    EXPECT_EQ(h.call(game::square_test, 2, 16, 2u).v0, 0u);

    // Four pieces, but a broken group's mark, a free flag or a taken cell keeps them apart.
    fresh_well();
    for (const Cells& p : {o_piece(0, 0), o_piece(2, 0), o_piece(0, 2), o_piece(2, 2)}) lock(p, 1);
    // The third argument is the kind the pieces are compared with. Four pieces of kind 1 give 2,
    // one kind, against kind 1, and 1, mixed, against kind 2.
    EXPECT_EQ(h.call(game::square_test, 0, 0, 1u).v0, 2u);
    EXPECT_EQ(h.call(game::square_test, 0, 0, 2u).v0, 1u);
    for (uint8_t flag : {game::BlockCell::flag_mark, game::BlockCell::flag_free}) {
        // The flags are put back after each try, so that each flag is tested by itself.
        const uint8_t before = view(3, 3).flags();
        view(3, 3).set_flags(static_cast<uint8_t>(before | flag));
        EXPECT_EQ(h.call(game::square_test, 0, 0, 1u).v0, 0u) << int(flag);
        view(3, 3).set_flags(before);
    }
    // A single cell that already belongs to another square is enough to refuse the area.
    view(1, 2).set_square(5);
    EXPECT_EQ(h.call(game::square_test_at_cell, cell(0, 0)).v0, 0u);
    // The refusals so far are ordinary answers. Only a corner outside the board, as below, is
    // reported as fatal.
    EXPECT_TRUE(fatals.empty());

    // The area needs four columns and four rows from its corner, so 6 and 16 are the last valid
    // ones: the forming test builds a square there, while 7 and 17 are refused.
    for (const auto& [x, y] : {std::pair{7, 0}, {-1, 0}, {0, 17}, {0, -1}}) {
        fatals.clear();
        EXPECT_EQ(h.call(game::square_test, x, y, 1u).v0, 0u);
        EXPECT_EQ(fatals, (std::vector<uint32_t>{0x800DD6C8, 0x800DD6E8})) << x << "," << y;
    }
}

TEST_F(Squares, BoardScanMakesEverySquareOneKindFirst) {
    // The higher area is mixed: one of its pieces has kind 2.
    place(o_piece(0, 8), 1);
    place(o_piece(2, 8), 2);
    place(o_piece(0, 10), 1);
    place(o_piece(2, 10), 1);
    for (const Cells& p : {o_piece(4, 16), o_piece(6, 16), o_piece(4, 18), o_piece(6, 18)}) place(p, 5);
    effects.clear();
    set().set_state(SquareSet::scan_board);
    // One step finds both squares and answers at once, without the wait that follows a locked
    // piece.
    EXPECT_EQ(step(), SquareSet::scanned);
    EXPECT_EQ(set().state(), SquareSet::scan_board);
    EXPECT_EQ(set().live(), 2);
    // The one-kind square gets index 0 although its area is the lower one, so squares are numbered
    // by type first and not by their place on the board. The sounds follow the same order: 3 and
    // 4, then 3.
    EXPECT_EQ(set().square(0).type(), BoardSquare::one_kind);
    EXPECT_EQ(set().square(1).type(), BoardSquare::mixed);
    EXPECT_EQ(view(4, 16).square(), 0);
    EXPECT_EQ(view(0, 8).square(), 1);
    EXPECT_EQ(effects, (std::vector<uint32_t>{3, 4, 3}));
}

TEST_F(Squares, CellsLeaveTheirSquareUntilItIsFreeAgain) {
    for (const Cells& p : {o_piece(0, 16), o_piece(2, 16), o_piece(0, 18), o_piece(2, 18)}) lock(p, 3);
    set().set_state(SquareSet::check_piece);
    step();
    const BoardSquare sq = set().square(0);
    // Fifteen of the 16 cells leave; the square stays live while one remains.
    for (int k = 0; k < 15; ++k) h.call(game::square_release_cell, sq.addr(), 0u);
    EXPECT_EQ(sq.cells(), 1);
    EXPECT_EQ(set().live(), 1);
    // The last cell frees the square and takes it off the live count in the same call.
    h.call(game::square_release_cell, sq.addr(), 0u);
    EXPECT_EQ(sq.type(), BoardSquare::free);
    EXPECT_EQ(set().live(), 0);
    // Without this rule a further release would wrap the cell count below 0 and lower the live
    // count a second time.
    h.call(game::square_release_cell, sq.addr(), 0u);  // a free square is left alone
    EXPECT_EQ(sq.cells(), 0);
    EXPECT_EQ(set().live(), 0);
    // The next square takes index 0 again.
    const uint32_t next = h.call(game::square_create, 0, 16, 1u).v0;
    EXPECT_EQ(next, sq.addr());

    // With all 44 taken, forming one more is a fatal report.
    for (uint32_t i = 0; i < 44; ++i) set().square(i).set_type(1);
    // Only the type bytes were set and not the live count, so a free square is looked for by its
    // type. With none left the call returns 0 after its report.
    EXPECT_EQ(h.call(game::square_create, 0, 0, 1u).v0, 0u);
    EXPECT_EQ(fatals, (std::vector<uint32_t>{0x800DD670, 0x800DD680}));
}

TEST_F(Squares, HighlightPulsesOverSixtyFourFramesAndIsDrawnWithItsAlpha) {
    const uint32_t hl = 0x80372000;
    struct Size {
        uint8_t size, frame;
        int16_t x, y;  // for the point (400, 800) and an image 48 wide
    };
    // The point is in quarter pixels, so 400 and 800 become 100 and 200. The margin is half of
    // what the image has beyond four cells: (48 - 4 * 8) / 2 = 8 for 8-pixel cells, 4 for 10 and 2
    // for 11.
    for (const Size& s : {Size{8, 2, 100 - 8, 200 - 8}, Size{10, 1, 100 - 4, 200 - 4}, Size{11, 0, 100 - 2, 200 - 2}}) {
        // Both coordinates travel in one word, x in the high half and y in the low half.
        h.call(game::square_highlight_start, hl, (400u << 16) | 800u, uint32_t{s.size});
        EXPECT_EQ(read_u8(rdram(), hl + 1), s.frame);
        EXPECT_EQ(read_s16(rdram(), hl + 8), s.x);
        EXPECT_EQ(read_s16(rdram(), hl + 10), s.y);
    }
    EXPECT_TRUE(fatals.empty());
    // No frame exists for 9-pixel cells, so this size is a fatal report.
    h.call(game::square_highlight_start, hl, 0u, 9u);
    EXPECT_EQ(fatals, (std::vector<uint32_t>{0x800DD6F0, 0x800DD714}));

    h.call(game::square_highlight_start, hl, (400u << 16) | 800u, 11u);
    h.call(game::square_highlight_step, hl, 10u);
    // Ten frames on, 64 - 10 = 54 remain and the phase is 10 * 512 = 5120.
    EXPECT_EQ(read_u8(rdram(), hl + 6), 54);
    EXPECT_EQ(read_u16(rdram(), hl + 2), 5120);
    const auto alpha_at = [&](uint16_t phase) {
        // The sine comes back in a register, so its low half is taken as a signed value. A sine of
        // 0x4000 would give an alpha of 98.
        const int32_t v = static_cast<int16_t>(h.call(game::sin_fixed, uint32_t{phase}).v0);
        return v * 196 >> 15;
    };
    h.call(game::square_highlight_draw, hl);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0], (std::vector<uint32_t>{0x800E20C0, highlight_image, 0, 98, 198, 255, 255, 255,
                                                static_cast<uint32_t>(alpha_at(5120))}));
    EXPECT_EQ(brackets, 2);
    // The highlight's own alpha scales the pulse, here by 128 / 256. At 255, as in the first draw,
    // the pulse is used unscaled; multiplying by 255 and shifting by 8 would have made it one
    // less.
    write_u8(rdram(), hl + 12, 128);
    h.call(game::square_highlight_draw, hl);
    EXPECT_EQ(images[1][8], static_cast<uint32_t>(alpha_at(5120) * 128 >> 8));
    // Past its frames the pulse ends at half a turn and draws no more.
    h.call(game::square_highlight_step, hl, 100u);
    EXPECT_EQ(read_u8(rdram(), hl + 0), 0);
    // 100 frames are more than the 54 left. The count stops at 0 and the phase is set to its end,
    // where plain adding would give 5120 + 100 * 512 = 56320.
    EXPECT_EQ(read_u8(rdram(), hl + 6), 0);
    EXPECT_EQ(read_u16(rdram(), hl + 2), 0x8000);
    h.call(game::square_highlight_draw, hl);
    // A finished highlight ignores further steps, so its phase stays at the end.
    h.call(game::square_highlight_step, hl, 5u);
    EXPECT_EQ(images.size(), 2u);
    EXPECT_EQ(read_u16(rdram(), hl + 2), 0x8000);

    // The set steps and draws its live squares only.
    images.clear();
    h.call(game::square_set_reset, square_set);
    // Both highlights are started by hand, but only square 3 gets a type. Square 5 shows that an
    // active highlight in a free square is neither stepped nor drawn.
    h.call(game::square_highlight_start, square_set + 4 + 18 * 3 + 4, 0u, 11u);
    h.call(game::square_highlight_start, square_set + 4 + 18 * 5 + 4, 0u, 11u);
    set().square(3).set_type(1);
    h.call(game::square_set_update, square_set, 4u);
    EXPECT_EQ(read_u8(rdram(), square_set + 4 + 18 * 3 + 4 + 6), 60);
    EXPECT_EQ(read_u8(rdram(), square_set + 4 + 18 * 5 + 4 + 6), 64);
    h.call(game::square_set_draw, square_set);
    EXPECT_EQ(images.size(), 1u);
}

}  // namespace
