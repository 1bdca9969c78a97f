// The enclosed-piece sweep on real wells: the enclosure test, the flashes
// that run to a gap or to both walls, the waves and the cascade with their
// timing, the wave choice by piece height, the runs under frame steps and at
// the walls, and the calls that must not spin.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "board_fixture.hpp"
#include "game/block_draw.hpp"
#include "game/board_anim.hpp"
#include "game/error_report.hpp"
#include "game/game_audio.hpp"
#include "game/row_effects.hpp"
#include "support/function_patch.hpp"
#include "support/game_data_planter.hpp"

namespace {

using portrt::read_s16;
using portrt::read_s8;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

constexpr uint32_t anim = board_test::player + 0x768;
constexpr uint32_t flash_set = 0x800CFFFC;

std::vector<uint32_t> sounds;
void record_sound(uint8_t*, portrt::RegisterContext* ctx) { sounds.push_back(portrt::arg_u32(ctx, 2) & 0xFF); }
struct Fade {
    uint32_t sprite, colours, frames;
    bool operator==(const Fade&) const = default;
};
std::vector<Fade> fades;
void record_fade(uint8_t*, portrt::RegisterContext* ctx) {
    fades.push_back({portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2)});
}
std::vector<uint32_t> fatal_messages;
void record_fatal(uint8_t*, portrt::RegisterContext* ctx) { fatal_messages.push_back(portrt::arg_u32(ctx, 0)); }

using Cells = std::vector<std::pair<int8_t, int8_t>>;

class Sweep : public board_test::Board {
protected:
    Sweep()
        : Board([](test_support::RomFixture& rom) { test_support::GameDataPlanter(rom).versus_play(); }) {
        patches.add(game::sfx_play, record_sound);
        patches.add(game::fatal_error_report, record_fatal);
        patches.add(game::block_sprite_fade_colours, record_fade);
        write_u32(rdram(), game::board_anim::current, anim);
        fatal_messages.clear();
    }
    // Locks a piece of kind 5 at the cells (one group) and starts the animation.
    void lock_piece(const Cells& cells) {
        place(cells, 5);
        for (uint32_t i = 0; i < 4; ++i) {
            write_u8(rdram(), board_test::piece + 21 + 2 * i, static_cast<uint8_t>(cells[i].first));
            write_u8(rdram(), board_test::piece + 22 + 2 * i, static_cast<uint8_t>(cells[i].second));
        }
        write_u32(rdram(), anim + 4, board_test::piece);
        write_u8(rdram(), anim, 2);
        write_u8(rdram(), game::board_anim::pause_enable, 1);
        sounds.clear();
        fades.clear();
    }
    // Blocks of their own groups, one per cell.
    void blocks(const Cells& cells, uint8_t k = 1) {
        for (const auto& c : cells) place({c}, k);
    }
    uint32_t run(uint32_t frames = 1) { return h.call(game::func_8006CB10, anim, frames).v0; }
    std::string row_text(int32_t r) {
        std::string s;
        for (int32_t c = 0; c < 10; ++c) s += kind(c, r) == game::BlockCell::kind_empty ? '.' : char('0' + kind(c, r));
        return s;
    }
    uint32_t sprite(int32_t c, int32_t r) { return view(c, r).display() + 40; }
    test_support::FunctionPatches patches;
};

// A flat I-piece in row 17, columns 3-6, under an overhang and on blocks.
const Cells i_piece_row17 = {{3, 17}, {4, 17}, {5, 17}, {6, 17}};
const Cells overhang_and_floor = {{3, 16}, {4, 16}, {5, 16}, {6, 16}, {3, 18}, {4, 18}, {5, 18}, {6, 18}};

TEST_F(Sweep, PieceOnAnOpenSurfaceFinishesAtOnceQuietly) {
    blocks({{0, 19}, {1, 19}, {2, 19}, {3, 19}, {4, 19}, {5, 19}, {6, 19}});
    lock_piece({{2, 18}, {3, 18}, {4, 18}, {5, 18}});
    EXPECT_EQ(run(), 1u);
    EXPECT_EQ(read_u8(rdram(), anim), 0);
    EXPECT_EQ(read_u8(rdram(), anim + 2), 1);
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(fades.empty());
    EXPECT_EQ(read_u8(rdram(), game::board_anim::pause_enable), 1);
}

TEST_F(Sweep, EnclosureTest) {
    struct Case {
        const char* name;
        Cells walls, piece;
        uint32_t enclosed;
    };
    const Case cases[] = {
        {"boxed in by blocks", {{2, 17}, {7, 17}, {3, 16}, {4, 16}, {5, 16}, {6, 16}, {3, 18}, {4, 18}, {5, 18}, {6, 18}},
         i_piece_row17, 1},
        {"free to one side", {{7, 17}, {3, 16}, {4, 16}, {5, 16}, {6, 16}, {3, 18}, {4, 18}, {5, 18}, {6, 18}},
         i_piece_row17, 0},
        {"walls count, the sky above never blocks", {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {0, 4}},
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, 0},
        {"walls, floor and an overhang", {{1, 16}, {1, 17}, {1, 18}, {1, 19}, {0, 15}},
         {{0, 16}, {0, 17}, {0, 18}, {0, 19}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.call(game::board_grid_init, board_test::grid);
        blocks(c.walls);
        lock_piece(c.piece);
        EXPECT_EQ(h.call(game::piece_is_enclosed, anim).v0, c.enclosed);
    }
}

TEST_F(Sweep, RowsWithGapsFlashToTheGapAndFadeBack) {
    blocks({{2, 17}, {7, 17}});
    blocks(overhang_and_floor, 2);
    lock_piece(i_piece_row17);
    EXPECT_EQ(run(), 0u);
    EXPECT_EQ(sounds, (std::vector<uint32_t>{8, 20}));
    EXPECT_EQ(read_u8(rdram(), game::board_anim::pause_enable), 0);
    // The piece's own cells flash at once.
    EXPECT_EQ(fades, (std::vector<Fade>{{sprite(3, 17), flash_set, 8}, {sprite(4, 17), flash_set, 8},
                                        {sprite(5, 17), flash_set, 8}, {sprite(6, 17), flash_set, 8}}));
    fades.clear();
    // Left run: (-256 - 896) / 30 = -38 a frame, column 2 on frame 4 and the
    // gap in column 1 on frame 11; right run: 29 a frame, column 7 on frame 5.
    uint32_t call = 1, result = 0;
    std::vector<std::pair<uint32_t, Fade>> seen;
    while (result == 0 && call < 40) {
        ++call;
        result = run();
        for (const Fade& f : fades) seen.push_back({call, f});
        fades.clear();
    }
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(call, 11u);
    const uint32_t rest1 = board_test::colours(1), rest2 = board_test::colours(5);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, Fade>>{
                        {4, {sprite(2, 17), flash_set, 8}},
                        {5, {sprite(7, 17), flash_set, 8}},
                        {11, {sprite(2, 17), rest1, 16}},
                        {11, {sprite(3, 17), rest2, 16}},
                        {11, {sprite(4, 17), rest2, 16}},
                        {11, {sprite(5, 17), rest2, 16}},
                        {11, {sprite(6, 17), rest2, 16}},
                        {11, {sprite(7, 17), rest1, 16}},
                    }));
    EXPECT_EQ(sounds, (std::vector<uint32_t>{8, 20}));
    EXPECT_EQ(row_text(17), "..155551..");
}

TEST_F(Sweep, FullRowSendsTheWaveAndTheCascadeDropsTheRowAbove) {
    blocks({{0, 17}, {1, 17}, {2, 17}, {7, 17}, {8, 17}, {9, 17}});
    blocks(overhang_and_floor, 2);
    lock_piece(i_piece_row17);
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> heard;
    uint32_t call = 0, result = 0;
    while (result == 0 && call < 100) {
        ++call;
        sounds.clear();
        result = run();
        if (!sounds.empty()) heard.push_back({call, sounds});
    }
    // Runs: the left reaches -1 on frame 24, the right 10 on frame 31; the
    // wave starts on 32 and moves a row every 6 frames from row 17 to 22
    // (frame 61); the cascade starts on 62 and drops row 17 on 65, then ends
    // on 69.
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(call, 69u);
    EXPECT_EQ(heard, (std::vector<std::pair<uint32_t, std::vector<uint32_t>>>{{1, {8, 20}}, {32, {8, 21}}}));
    // Row 17's blocks beside the piece fell through the gaps to row 19.
    EXPECT_EQ(row_text(16), "...2222...");
    EXPECT_EQ(row_text(17), "...5555...");
    EXPECT_EQ(row_text(18), "...2222...");
    EXPECT_EQ(row_text(19), "111....111");
    // The waves and cascade records as the state machine left them.
    EXPECT_EQ(read_u8(rdram(), anim + 0x59), 0);                          // waves running
    EXPECT_EQ(read_s8(rdram(), anim + 0x59 + 2), 22);                     // down row
    EXPECT_EQ(read_u8(rdram(), anim + 0x59 + 3), 0);                      // up running
    EXPECT_EQ(read_u8(rdram(), anim + 0x59 + 8), 17);                     // down start
    EXPECT_EQ(read_s8(rdram(), anim + 0x66), 17);                         // last row
    EXPECT_EQ(read_s8(rdram(), anim + 0x67), 18);                         // start row
    EXPECT_EQ(read_u8(rdram(), anim + 0x62), 0);                          // cascade running
    EXPECT_EQ((std::vector<uint8_t>{read_u8(rdram(), anim), read_u8(rdram(), anim + 1), read_u8(rdram(), anim + 2)}),
              (std::vector<uint8_t>{0, 2, 1}));
}

TEST_F(Sweep, WaveChoiceByPieceHeight) {
    struct Case {
        const char* name;
        Cells piece;  // top row 10
        bool full[4];
        uint8_t up_on, up_row, down_on, down_row;
        int8_t last_row, start_row;  // with blocks only in rows 8 and 15
    };
    const Case cases[] = {
        {"height 1: only the down wave from its row", {{3, 10}, {4, 10}, {5, 10}, {6, 10}}, {1, 0, 0, 0}, 0, 10, 1, 10, 10, 15},
        {"height 2, top full", {{3, 10}, {4, 10}, {4, 11}, {5, 11}}, {1, 0, 0, 0}, 1, 10, 0, 11, 8, 10},
        {"height 2, both full", {{3, 10}, {4, 10}, {4, 11}, {5, 11}}, {1, 1, 0, 0}, 1, 10, 1, 11, 8, 15},
        {"height 3, middle full", {{4, 10}, {4, 11}, {4, 12}, {5, 12}}, {0, 1, 0, 0}, 0, 10, 1, 11, 11, 15},
        {"height 3, bottom full", {{4, 10}, {4, 11}, {4, 12}, {5, 12}}, {0, 0, 1, 0}, 0, 10, 1, 12, 12, 15},
        {"height 4, second full", {{4, 10}, {4, 11}, {4, 12}, {4, 13}}, {0, 1, 0, 0}, 1, 11, 0, 13, 8, 11},
        {"height 4, first and last full", {{4, 10}, {4, 11}, {4, 12}, {4, 13}}, {1, 0, 0, 1}, 1, 10, 1, 13, 8, 15},
        {"height 4, third full", {{4, 10}, {4, 11}, {4, 12}, {4, 13}}, {0, 0, 1, 0}, 0, 10, 1, 12, 12, 15},
    };
    blocks({{0, 8}, {0, 15}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t i = 0; i < 4; ++i) {
            write_u8(rdram(), board_test::piece + 21 + 2 * i, static_cast<uint8_t>(c.piece[i].first));
            write_u8(rdram(), board_test::piece + 22 + 2 * i, static_cast<uint8_t>(c.piece[i].second));
            write_u8(rdram(), anim + 8 + 20 * i + 1, c.full[i]);
        }
        write_u32(rdram(), anim + 4, board_test::piece);
        h.call(game::board_anim_start_waves, anim);
        const uint32_t w = anim + 0x59;
        EXPECT_EQ(read_u8(rdram(), w + 0), 1);
        EXPECT_EQ(read_u8(rdram(), w + 3), c.up_on);
        EXPECT_EQ(read_u8(rdram(), w + 4), c.down_on);
        if (c.up_on) {
            EXPECT_EQ(read_u8(rdram(), w + 7), c.up_row);
        }
        if (c.down_on) {
            EXPECT_EQ(read_u8(rdram(), w + 8), c.down_row);
        }
        EXPECT_EQ(read_u8(rdram(), w + 5), 6);
        EXPECT_EQ(read_u8(rdram(), w + 6), 6);
        EXPECT_EQ(read_s8(rdram(), anim + 0x66), c.last_row);
        EXPECT_EQ(read_s8(rdram(), anim + 0x67), c.start_row);
        EXPECT_EQ((std::vector<uint8_t>{read_u8(rdram(), anim), read_u8(rdram(), anim + 1), read_u8(rdram(), anim + 2)}),
                  (std::vector<uint8_t>{6, 0, 0}));
    }
    // A height outside 1-4 is a fatal report.
    write_u8(rdram(), board_test::piece + 22 + 6, 16);
    h.call(game::board_anim_start_waves, anim);
    EXPECT_EQ(fatal_messages, (std::vector<uint32_t>{0x800DD780}));
}

TEST_F(Sweep, RunsUnderFrameStepsAndAtTheWalls) {
    struct Case {
        const char* name;
        bool left;
        int16_t position, step;
        int8_t current;
        uint32_t frames;
        int16_t position_after;
        int8_t current_after;
        uint8_t running_after, at_wall_after;
        int32_t examined;  // the column whose block flashes, -99 for none
    };
    const Case cases[] = {
        {"two steps land two columns on; only that one is looked at", true, 1152, -200, 4, 2, 752, 2, 1, 0, 2},
        {"a step inside the column looks at nothing", true, 1152, -50, 4, 1, 1102, 4, 1, 0, -99},
        {"left lands on column -1: the wall", true, 100, -150, 0, 2, -200, -1, 0, 1, -99},
        {"left jumps past the wall: ends there too", true, 100, -200, 0, 2, -300, -1, 0, 1, -99},
        {"right lands on column 10: the wall", false, 2400, 100, 9, 2, 2600, 10, 0, 1, -99},
        {"right jumps past the wall: ends there too", false, 2400, 200, 9, 3, 3000, 10, 0, 1, -99},
        {"right lands on a gap: ends short of the wall", false, 1700, 100, 6, 1, 1800, 7, 0, 0, -99},
        {"right lands on a gap two columns on", false, 1700, 200, 6, 2, 2100, 8, 0, 0, -99},
        // A frame that took over a thousand retraces: the sum passes what the
        // 16-bit position holds, whose stored low half would name a column
        // inside the row.
        {"right jumps past the wall farther than a position holds", false, 896, 55, 3, 1180, 260, 10, 0, 1, -99},
        {"left jumps past the wall farther than a position holds", true, 2432, -89, 9, 740, 2108, -1, 0, 1, -99},
    };
    blocks({{0, 12}, {1, 12}, {2, 12}, {3, 12}, {4, 12}, {9, 12}});
    const uint32_t s = 0x80398A00;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t b = 0; b < 20; ++b) write_u8(rdram(), s + b, 0);
        write_u8(rdram(), s + 2, 12);
        const uint32_t position = c.left ? 6 : 8, step = c.left ? 10 : 12, current = c.left ? 14 : 15;
        const uint32_t running = c.left ? 16 : 17, wall = c.left ? 18 : 19;
        write_u16(rdram(), s + position, static_cast<uint16_t>(c.position));
        write_u16(rdram(), s + step, static_cast<uint16_t>(c.step));
        write_u8(rdram(), s + current, static_cast<uint8_t>(c.current));
        write_u8(rdram(), s + running, 1);
        fades.clear();
        h.call(c.left ? game::row_sweep_step_left : game::row_sweep_step_right, s, c.frames);
        EXPECT_EQ(read_s16(rdram(), s + position), c.position_after);
        EXPECT_EQ(read_s8(rdram(), s + current), c.current_after);
        EXPECT_EQ(read_u8(rdram(), s + running), c.running_after);
        EXPECT_EQ(read_u8(rdram(), s + wall), c.at_wall_after);
        const std::vector<Fade> flashed =
            c.examined == -99 ? std::vector<Fade>{} : std::vector<Fade>{{sprite(c.examined, 12), flash_set, 8}};
        EXPECT_EQ(fades, flashed);
    }
}

// The first update of a sweep runs with the frame step of the frame the
// piece locked in; after a stall of the host (a shader compiled while the
// display's retraces ran on) that is hundreds of frames, and the right run
// from column 3 passes the wall by more than its 16-bit position holds.
TEST_F(Sweep, ALongFrameCarriesTheRunsToTheWallsAndLooksAtNoOtherCell) {
    struct Case {
        const char* name;
        int8_t row;
    };
    // 896 + 600 x 55 wraps to column -124: in row 15 that is the empty cell
    // (6, 2); in row 1 the word 456 bytes before the well's cell table,
    // planted here with a block cell of kind 1 that no run may flash.
    const Case cases[] = {{"row 15: the wrapped column names a cell of row 2", 15},
                          {"row 1: the wrapped column names a word before the well's table", 1}};
    const uint32_t decoy_cell = 0x80398000, decoy_object = 0x80398100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_well();
        const int8_t r = c.row;
        const int32_t wrapped = r * 10 - 124;
        if (wrapped < 0) {
            write_u32(rdram(), board_test::grid + game::board::pointers + 4 * static_cast<uint32_t>(wrapped), decoy_cell);
            for (uint32_t b = 0; b < 16; ++b) write_u8(rdram(), decoy_cell + b, 0);
            write_u8(rdram(), decoy_cell + 1, 1);
            write_u32(rdram(), decoy_cell + 12, decoy_object);
        }
        // An I-piece in columns 0-3 that fills the row, under an overhang and on blocks.
        blocks({{4, r}, {5, r}, {6, r}, {7, r}, {8, r}, {9, r}});
        const int8_t above = static_cast<int8_t>(r - 1), below = static_cast<int8_t>(r + 1);
        blocks({{0, above}, {1, above}, {2, above}, {3, above}, {0, below}, {1, below}, {2, below}, {3, below}}, 2);
        lock_piece({{0, r}, {1, r}, {2, r}, {3, r}});
        // The piece's cells flash; both runs reach their walls in this one
        // update, so the row is full and the waves come next.
        EXPECT_EQ(run(600), 0u);
        EXPECT_EQ(fades, (std::vector<Fade>{{sprite(0, r), flash_set, 8}, {sprite(1, r), flash_set, 8},
                                            {sprite(2, r), flash_set, 8}, {sprite(3, r), flash_set, 8}}));
        const uint32_t row = anim + 8;
        EXPECT_EQ(read_s8(rdram(), row + 14), -1);  // left current
        EXPECT_EQ(read_s8(rdram(), row + 15), 10);  // right current
        EXPECT_EQ((std::vector<uint8_t>{read_u8(rdram(), row), read_u8(rdram(), row + 1), read_u8(rdram(), row + 16),
                                        read_u8(rdram(), row + 17), read_u8(rdram(), row + 18),
                                        read_u8(rdram(), row + 19)}),
                  (std::vector<uint8_t>{1, 1, 0, 0, 1, 1}));  // done, full, both stopped at their walls
        EXPECT_EQ(read_u8(rdram(), anim), game::BoardAnim::start_waves);
    }
}

TEST_F(Sweep, FlashDetachesTheRowAndSetsTheLevelStep) {
    place({{2, 5}, {3, 5}, {4, 5}}, 3);
    const int16_t levels[3] = {100, -20, 7};
    const int16_t steps[3] = {-12, 2, 0};
    for (int32_t c = 0; c < 3; ++c) write_u16(rdram(), view(2 + c, 5).display() + 0x48, static_cast<uint16_t>(levels[c]));
    fades.clear();
    h.call(game::row_flash, anim + 0x59, 5);
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(read_s16(rdram(), view(2 + c, 5).display() + 0x4A), steps[c]);
        EXPECT_EQ(circle(cell(2 + c, 5)).size(), 1u);
    }
    EXPECT_EQ(fades, (std::vector<Fade>{{sprite(2, 5), flash_set, 8}, {sprite(3, 5), flash_set, 8},
                                        {sprite(4, 5), flash_set, 8}}));
}

TEST_F(Sweep, OccupiedRowsOfAnEmptyBoard) {
    EXPECT_EQ(h.call(game::board_top_occupied_row).v0, 19u);
    EXPECT_EQ(h.call(game::board_bottom_occupied_row).v0, 0u);
    blocks({{4, 0}});
    EXPECT_EQ(h.call(game::board_bottom_occupied_row).v0, 0u);
    blocks({{4, 19}, {4, 7}});
    EXPECT_EQ(h.call(game::board_top_occupied_row).v0, 0u);
    EXPECT_EQ(h.call(game::board_bottom_occupied_row).v0, 19u);
}

TEST_F(Sweep, StatesNothingHandlesReturnTheResultInsteadOfSpinning) {
    for (uint8_t state : {0, 1, 9, 200}) {
        write_u8(rdram(), anim, state);
        write_u8(rdram(), anim + 1, 7);
        write_u8(rdram(), anim + 2, 0);
        EXPECT_EQ(run(), 7u) << "state " << int{state};
    }
}

}  // namespace
