// The row-clear looks frame by frame: which cells empty when, the sounds,
// the frame each row reports finished, the rows above dropping once or pair
// by pair, the merge into one group with its flash levels, and the fatal
// reports on a bad code or state.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board_fixture.hpp"
#include "game/block_draw.hpp"
#include "game/error_report.hpp"
#include "game/game_audio.hpp"
#include "game/random.hpp"
#include "game/row_effects.hpp"
#include "portrt/entry_hooks.hpp"
#include "support/function_patch.hpp"

namespace {

using portrt::read_s16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u8;

// A record holds the state at +0, the code at +1, the finished and frame-done flags at +2 and +3,
// a counter at +4 and the pair index at +5. Ten cell addresses from +8 fill the rest, 8 + 10 * 4 =
// 48. Row 12's record is at 0x80398A40.
constexpr uint32_t records = 0x80398800;  // one 48-byte record per row
uint32_t record(int32_t row) { return records + 48 * static_cast<uint32_t>(row); }

std::vector<uint32_t> sounds;
// The first two arguments are the same for each sound, so they are checked here, and just the low
// byte of the third, the sound number, is logged.
void record_sound(uint8_t*, portrt::RegisterContext* ctx) {
    EXPECT_EQ(portrt::arg_u32(ctx, 0), 0x801235B0u);
    EXPECT_EQ(portrt::arg_u32(ctx, 1), 0x800D3A90u);
    sounds.push_back(portrt::arg_u32(ctx, 2) & 0xFF);
}
// The break sounds are drawn from 9-12; the fake answers 100 + the low bound
// so they are told apart from the fixed sounds.
void fake_range(uint8_t*, portrt::RegisterContext* ctx) {
    EXPECT_EQ(portrt::arg_s32(ctx, 0), 9);
    EXPECT_EQ(portrt::arg_s32(ctx, 1), 12);
    portrt::set_result(ctx, 109);
}
struct Fade {
    uint32_t sprite, colours, frames;
    bool operator==(const Fade&) const = default;
};
std::vector<Fade> fades;
void record_fade(uint8_t*, portrt::RegisterContext* ctx) {
    fades.push_back({portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2)});
}
// The recorder returns, so the code that reported the error continues. That lets the last test
// check that a bad state does not leave the step looping.
std::vector<uint32_t> fatal_messages;
void record_fatal(uint8_t*, portrt::RegisterContext* ctx) { fatal_messages.push_back(portrt::arg_u32(ctx, 0)); }

std::vector<int> removed_rows;
// Used as an entry hook, so the real removal still runs. The cell passed in holds its row as a
// signed byte at 0xA.
void note_removed_row(uint8_t* rdram, portrt::RegisterContext* ctx) {
    removed_rows.push_back(portrt::read_s8(rdram, portrt::arg_u32(ctx, 0) + 0xA));
}

// Fixture that puts recorders in place of sounds, random numbers, colour fades and fatal reports,
// while the board and the row effects run for real. removed_rows is not cleared here; the one test
// that uses it does so itself.
class RowEffects : public board_test::Board {
protected:
    RowEffects() {
        patches.add(game::sfx_play, record_sound);
        patches.add(game::rand_range, fake_range);
        patches.add(game::fatal_error_report, record_fatal);
        patches.add(game::block_sprite_fade_colours, record_fade);
        sounds.clear();
        fades.clear();
        fatal_messages.clear();
    }
    void fill_row(int32_t r) {
        // Each cell is placed by its own call and neighbours differ in kind, so the row starts as
        // separate blocks and a later merge can be seen.
        for (int8_t c = 0; c < 10; ++c) place({{c, static_cast<int8_t>(r)}}, static_cast<uint8_t>(c % 7));
    }
    // Steps the rows' records once, top row first, as the line tracker does;
    // returns the rows that report finished.
    std::vector<int32_t> step(const std::vector<int32_t>& rows) {
        std::vector<int32_t> finished;
        for (int32_t r : rows)
            if (h.call(game::func_8006952C, record(r), 1u).v0 == 1) finished.push_back(r);
        return finished;
    }
    // Draws a row as ten characters, column 0 first, with a dot for an empty cell, so a failed
    // comparison shows the row's shape.
    std::string empties(int32_t r) {
        std::string s;
        for (int32_t c = 0; c < 10; ++c) s += kind(c, r) == game::BlockCell::kind_empty ? '.' : '#';
        return s;
    }
    test_support::FunctionPatches patches;
};

TEST_F(RowEffects, EachCodeEntersItsState) {
    struct Case {
        uint8_t code;
        // An expected 0xAA means the field is not written on entry: it is the fill value put in
        // the record beforehand.
        uint8_t state, finished, frame_done, counter, pair;  // bytes +0, +2, +3, +4, +5
    };
    // Codes 0-4: nothing, sweep, merge for mixed and one-kind squares, sweep with drop.
    const Case cases[] = {{0, 0, 1, 1, 0xAA, 0xAA}, {1, 2, 0, 0, 0xAA, 0}, {2, 5, 0, 0, 0, 0xAA},
                          {3, 5, 0, 0, 0, 0xAA},    {4, 4, 0, 0, 0, 0}};
    fill_row(12);
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        // Refilled for each code, so that nothing written for the previous one can pass as this
        // one's result.
        for (uint32_t b = 0; b < 48; ++b) write_u8(rdram(), record(12) + b, 0xAA);
        h.call(game::func_800696F4, record(12), 12, uint32_t{c.code});
        const uint32_t r = record(12);
        EXPECT_EQ((std::vector<uint8_t>{read_u8(rdram(), r), read_u8(rdram(), r + 1), read_u8(rdram(), r + 2),
                                        read_u8(rdram(), r + 3), read_u8(rdram(), r + 4), read_u8(rdram(), r + 5)}),
                  (std::vector<uint8_t>{c.state, c.code, c.finished, c.frame_done, c.counter, c.pair}));
        // Whatever the code, even 0, entering captures the address of each cell in the row, column
        // 9's at +44.
        for (int32_t col = 0; col < 10; ++col) EXPECT_EQ(read_u32(rdram(), r + 8 + 4 * static_cast<uint32_t>(col)), cell(col, 12));
    }
    EXPECT_TRUE(fatal_messages.empty());
}

TEST_F(RowEffects, EachLookFinishesOnItsFrameWithItsSounds) {
    struct Case {
        uint8_t code;
        // Frames count from 0, the first step after entry. Code 1 empties a pair on each of frames
        // 0 to 4 and finishes on 6. Code 4 empties one every fourth frame, so 5 * 4 = 20. Codes 2
        // and 3 merge on frame 0, wait 24 frames and finish on 24.
        int finished_frame;
        std::vector<std::pair<int, std::vector<uint32_t>>> sounds_by_frame;
    };
    const Case cases[] = {
        {1, 6, {{0, {109}}, {1, {109}}, {2, {109}}, {3, {109}}, {4, {109}}}},
        {4, 20, {{0, {109, 8}}, {4, {109, 8}}, {8, {109, 8}}, {12, {109, 8}}, {16, {109, 8}}}},
        {2, 24, {{23, {16}}}},
        {3, 24, {{23, {16}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        fill_row(19);
        // All cases share one record, so it is reset before the next code is entered.
        h.call(game::row_effect_reset, record(19));
        h.call(game::func_800696F4, record(19), 19, uint32_t{c.code});
        sounds.clear();
        std::vector<std::pair<int, std::vector<uint32_t>>> heard;
        int finished = -1;
        // The limit of 30 is beyond the slowest look, 24, so an effect that never finishes fails
        // the check below and does not hang the test.
        for (int frame = 0; frame <= 30 && finished < 0; ++frame) {
            sounds.clear();
            if (!step({19}).empty()) finished = frame;
            if (!sounds.empty()) heard.push_back({frame, sounds});
        }
        EXPECT_EQ(finished, c.finished_frame);
        EXPECT_EQ(heard, c.sounds_by_frame);
        EXPECT_EQ(empties(19), "..........");
        EXPECT_EQ(read_u8(rdram(), record(19)), 0);  // idle again
        EXPECT_EQ(read_u8(rdram(), record(19) + 1), c.code);
    }
}

TEST_F(RowEffects, SweepEmptiesFromTheMiddleOutwardThenCollapsesOnce) {
    fill_row(19);
    place({{0, 18}}, 3);
    h.call(game::func_800696F4, record(19), 19, 1u);
    // On frame f the cells in columns 4 - f and 5 + f go, so frame 2 clears columns 2 and 7. The
    // row is empty from frame 4, yet the row above stays until the collapse on frame 6.
    const std::vector<std::string> expected = {"####..####", "###....###", "##......##", "#........#",
                                               "..........", "..........", ".........."};
    for (std::size_t frame = 0; frame < expected.size(); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        step({19});
        if (frame < 6) {
            EXPECT_EQ(empties(19), expected[frame]);
            EXPECT_EQ(kind(0, 18), 3);
        }
    }
    EXPECT_EQ(kind(0, 19), 3);  // the collapse let the row above drop
    EXPECT_EQ(empties(18), "..........");
}

TEST_F(RowEffects, TwoSweptRowsCollapseInOneFrame) {
    fill_row(18);
    fill_row(19);
    place({{2, 17}}, 4);
    for (int32_t r : {18, 19}) h.call(game::func_800696F4, record(r), r, 1u);
    for (int frame = 0; frame < 6; ++frame) EXPECT_TRUE(step({18, 19}).empty()) << "frame " << frame;
    EXPECT_EQ(kind(2, 17), 4);
    // The upper row's record goes first: its cells leave from row 18 while
    // row 19's are still in place.
    removed_rows.clear();
    // The hook is taken off again after the one step it observes, so it does not carry over into
    // other tests.
    portrt::register_entry_hook(0x8006E288, note_removed_row);  // board_cell_remove
    EXPECT_EQ(step({18, 19}), (std::vector<int32_t>{18, 19}));
    portrt::register_entry_hook(0x8006E288, nullptr);
    std::vector<int> expected_rows(10, 18);
    expected_rows.insert(expected_rows.end(), 10, 19);
    EXPECT_EQ(removed_rows, expected_rows);
    // Both rows below it are gone, so the block falls two rows, from 17 to 19.
    EXPECT_EQ(kind(2, 19), 4);
    EXPECT_EQ(empties(19), "..#.......");
    EXPECT_EQ(empties(17), "..........");
}

TEST_F(RowEffects, FourDropRowsLowerTheBlocksAbovePairByPair) {
    // The rows are entered together and keep the same pace, so a pair of columns leaves all four
    // of them in one frame.
    for (int32_t r = 16; r < 20; ++r) fill_row(r);
    place({{5, 15}}, 1);
    place({{0, 15}}, 2);
    for (int32_t r = 16; r < 20; ++r) h.call(game::func_800696F4, record(r), r, 4u);
    std::vector<int32_t> finished;
    int frame = 0;
    for (; frame <= 20 && finished.empty(); ++frame) {
        finished = step({16, 17, 18, 19});
        if (frame == 0) {
            // The entry frame's pair has dropped columns 4 and 5 by four rows.
            EXPECT_EQ(kind(5, 19), 1);
            for (int32_t r = 16; r < 20; ++r) EXPECT_EQ(kind(4, r), game::BlockCell::kind_empty);
            EXPECT_EQ(kind(0, 15), 2);
        }
        // Pair p goes on frame 4 * p, so the outermost, columns 0 and 9, goes on frame 16, and
        // only then does the block in column 0 fall.
        if (frame == 16) {
            EXPECT_EQ(kind(0, 19), 2);
        }
    }
    // The loop adds one to frame after the step that finishes, before its condition ends it, so
    // the finishing frame is frame - 1.
    EXPECT_EQ(frame - 1, 20);
    EXPECT_EQ(finished, (std::vector<int32_t>{16, 17, 18, 19}));
    EXPECT_EQ(empties(19), "#....#....");
    EXPECT_EQ(empties(16), "..........");
}

TEST_F(RowEffects, MergeMakesOneGroupAndSetsEachBlocksFlashStep) {
    fill_row(19);
    // Levels chosen to show the division truncating toward zero.
    const int16_t levels[10] = {15, -9, 300, 0, 255, 254, 231, 232, 600, -24};
    // Each step is (255 - level) / 24, the change per frame that brings the level to about 255
    // over the wait. Level 300 gives -45 / 24 = -1 and 600 gives -345 / 24 = -14, where rounding
    // down would give -2 and -15. Level 232 gives 23 / 24 = 0.
    const int16_t steps[10] = {10, 11, -1, 10, 0, 0, 1, 0, -14, 11};
    std::vector<uint32_t> objects;
    for (int32_t c = 0; c < 10; ++c) {
        // The display objects are noted before the merge, so the checks afterwards look at the
        // same objects whatever happens to the cells. The level is the halfword at 0x48 and the
        // step is written beside it at 0x4A.
        objects.push_back(view(c, 19).display());
        write_u16(rdram(), objects.back() + 0x48, static_cast<uint16_t>(levels[c]));
    }
    h.call(game::func_800696F4, record(19), 19, 2u);
    fades.clear();
    EXPECT_TRUE(step({19}).empty());
    EXPECT_EQ(read_u8(rdram(), record(19)), 6);
    EXPECT_EQ(read_u8(rdram(), record(19) + 4), 23);  // the wait ran once in the merge frame
    const uint8_t group = view(0, 19).group();
    for (int32_t c = 1; c < 10; ++c) EXPECT_EQ(view(c, 19).group(), group) << "column " << c;
    // A shared group number alone would not prove the blocks are linked; following the links from
    // column 0 has to reach all ten.
    EXPECT_EQ(circle(cell(0, 19)).size(), 10u);
    std::vector<Fade> expected;
    for (int32_t c = 0; c < 10; ++c) {
        EXPECT_EQ(read_s16(rdram(), objects[c] + 0x4A), steps[c]) << "column " << c;
        expected.push_back({objects[c] + 40, 0x800D0020, 24});
    }
    EXPECT_EQ(fades, expected);
}

TEST_F(RowEffects, BadCodeOrStateIsAFatalReport) {
    fill_row(19);
    h.call(game::func_800696F4, record(19), 19, 5u);
    EXPECT_EQ(fatal_messages, (std::vector<uint32_t>{0x800DD5D4}));
    EXPECT_EQ(read_u32(rdram(), record(19) + 8), cell(0, 19));  // the cells were captured first
    // State 8 is not one the step knows. The frame-done byte is cleared as well, so the step has
    // work to do and looks at the state.
    write_u8(rdram(), record(19), 8);
    write_u8(rdram(), record(19) + 3, 0);
    h.call(game::func_8006952C, record(19), 1u);  // returns instead of spinning
    EXPECT_EQ(fatal_messages, (std::vector<uint32_t>{0x800DD5D4, 0x800DD5A0}));
}

}  // namespace
