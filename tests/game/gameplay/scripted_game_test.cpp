// A one-player game through session_setup and session_update on a synthetic
// board: scripted pieces lock, four of them form a mixed square, the row
// through it clears and the rows above drop, the score settles, a top-out
// ends the game and session_finish reports score, lines and seconds. The
// falling piece is a script here (spawn takes the next piece, update locks it
// at its cells after two frames), so the rules and the loop around it run as
// they are.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../gamelib_fixture.hpp"
#include "game/block_tiles.hpp"
#include "game/board.hpp"
#include "game/font.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/input_ring.hpp"
#include "game/line_clears.hpp"
#include "game/piece.hpp"
#include "game/piece_graphic.hpp"
#include "game/player_loop.hpp"
#include "game/player_stats.hpp"
#include "game/save_data.hpp"
#include "game/session.hpp"
#include "game/squares.hpp"
#include "game/theme.hpp"
#include "game/versus.hpp"
#include "game/warp_object.hpp"
#include "portrt/functions.hpp"
#include "support/display_list.hpp"
#include "support/function_patch.hpp"
#include "support/game_data_planter.hpp"
#include "support/golden_file.hpp"

namespace {

using namespace game;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using portrt::write_u8;
namespace s = session;
namespace pr = player_record;

constexpr uint32_t piece_spawn_vram = 0x80067DD8, piece_update_vram = 0x800677B8;
constexpr uint32_t save_block = 0x80380000, handicaps = 0x80390000, images = 0x80391000;
constexpr uint32_t placement = 0x80392000;

struct ScriptedPiece {
    std::vector<std::pair<int8_t, int8_t>> cells;  // empty: the piece tops out
    uint8_t kind;
};
// One script per player (the current player's is played); a held player's
// piece keeps falling without locking.
std::vector<ScriptedPiece> scripts[2];
std::size_t next_pieces[2] = {0, 0};
int frames_falling_of[2] = {0, 0};
bool held[2] = {false, false};
std::vector<ScriptedPiece>& script = scripts[0];
std::size_t& next_piece = next_pieces[0];
uint32_t scripted_player(const uint8_t* rdram) { return read_u8(rdram, s::current_player) & 1; }
int top_out_frame = -1, frame_number = 0;
std::vector<uint32_t> sounds;

void scripted_spawn(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t who = scripted_player(rdram);
    const std::vector<ScriptedPiece>& mine = scripts[who];
    const uint32_t piece = read_u32(rdram, player_loop::current_piece);
    const uint8_t kind = next_pieces[who] < mine.size() ? mine[next_pieces[who]].kind : 0;
    write_u8(rdram, piece + 0, 1);
    write_u8(rdram, piece + 1, 0);
    write_u8(rdram, piece + 19, kind);
    // The piece is drawn from its graphic, on the kind's spawn point.
    GuestFrame frame(ctx, 8);
    portrt::call(rdram, ctx, piece_spawn_position, frame.addr(0), uint32_t{kind});
    portrt::call(rdram, ctx, piece_spawn_pivot, frame.addr(4), uint32_t{kind});
    portrt::call(rdram, ctx, piece_graphic_init, piece + PieceRecord::graphic, PieceShape::of_kind(rdram, kind),
                 read_u32(rdram, frame.addr(0)), read_u32(rdram, frame.addr(4)),
                 portrt::call(rdram, ctx, piece_spawn_angle, uint32_t{kind}).v0, 255u);
    frames_falling_of[who] = 0;
}
// Locks the current scripted piece as the piece's own lock does: its cells
// go into the board as one group and are stored at +21.
void scripted_update(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t piece = portrt::arg_u32(ctx, 0);
    const uint32_t who = scripted_player(rdram);
    const std::vector<ScriptedPiece>& mine = scripts[who];
    std::size_t& next = next_pieces[who];
    uint32_t result = 0;
    if (held[who]) {
        // falls on
    } else if (next >= mine.size() || mine[next].cells.empty()) {
        write_u8(rdram, piece + 0, 2);
        result = 2;
        if (top_out_frame < 0) top_out_frame = frame_number;
    } else if (++frames_falling_of[who] == 2) {
        const ScriptedPiece& p = mine[next++];
        for (uint32_t b = 0; b < 4; ++b) {
            write_u8(rdram, placement + 0x10 + 2 * b, static_cast<uint8_t>(p.cells[b].first));
            write_u8(rdram, placement + 0x11 + 2 * b, static_cast<uint8_t>(p.cells[b].second));
            write_u8(rdram, piece + 21 + 2 * b, static_cast<uint8_t>(p.cells[b].first));
            write_u8(rdram, piece + 22 + 2 * b, static_cast<uint8_t>(p.cells[b].second));
        }
        write_u32(rdram, placement, placement + 0x10);
        write_u8(rdram, placement + 4, p.kind);
        write_u8(rdram, placement + 5, 4);
        portrt::call(rdram, ctx, board_place_blocks, placement);
        write_u8(rdram, piece + 0, 0);
        result = 1;
    }
    write_u8(rdram, piece + 1, static_cast<uint8_t>(result));
    portrt::set_result(ctx, result);
}
void no_op(uint8_t*, portrt::RegisterContext*) {}
void fake_highlight_load(uint8_t* rdram, portrt::RegisterContext*) {
    write_u32(rdram, squares::highlight_image, images);
}
void fake_banner_load(uint8_t* rdram, portrt::RegisterContext*) {
    for (uint32_t k = 0; k < 3; ++k) write_u32(rdram, end_sequence::banner_images + 4 * k, images);
}
// The landing sounds of the block layer (5-7) are left out.
void record_sound(uint8_t*, portrt::RegisterContext* ctx) {
    const uint32_t effect = portrt::arg_u32(ctx, 2) & 0xFF;
    if (effect < 5 || effect > 7) sounds.push_back(effect);
}

std::vector<std::pair<int8_t, int8_t>> o_piece(int8_t c, int8_t r) {
    return {{c, r}, {static_cast<int8_t>(c + 1), r}, {c, static_cast<int8_t>(r + 1)},
            {static_cast<int8_t>(c + 1), static_cast<int8_t>(r + 1)}};
}

class ScriptedGame : public gamelib_test::GameLibrary {
protected:
    ScriptedGame() {
        test_support::GameDataPlanter planter(rom);
        planter.player_rules();
        planter.block_tile_shapes();
        // What the board, the queue, the hold box and their drawing read.
        planter.piece_data();
        planter.preview_starts();
        planter.hold_box_positions();
        planter.block_draw_data();
        planter.preview_tables();
        load();
        h.call(heap_init, game_heap_start, game_heap_size);
        // Loaders that read the ROM's archives by DMA on the game thread, and
        // the background theme with its models, are not part of this game.
        for (portrt::GuestFunction* loader : {&warp_effect_create, &font_load, &save_block_store, &versus_image_load,
                                              &func_80062788, &func_800630EC, &func_800636C0, &func_80061B18})
            patches.add(loader, no_op);
        patches.add(square_highlight_image_load, fake_highlight_load);
        patches.add(end_banner_images_load, fake_banner_load);
        patches.add(sfx_play, record_sound);
        // The piece's spawn and update, whichever function holds their addresses.
        patches.add(portrt::get_function(piece_spawn_vram), scripted_spawn);
        patches.add(portrt::get_function(piece_update_vram), scripted_update);
        portrt::write_u16(rdram(), images, 48);
        portrt::write_u16(rdram(), images + 2, 16);
        write_u32(rdram(), s::save_block_pointer, save_block);
        const uint32_t ring = pad_record::of(0) + pad_record::ring;
        h.call(input_ring_create, ring);
        write_u32(rdram(), pad_record::of(0) + pad_record::pad_state, InputRing{rdram(), ring}.pad_state());
        write_u8(rdram(), handicaps, 0);
        write_u32(rdram(), s::frame_step, 1);
        write_u8(rdram(), s::screen_state, 9);
        portrt::write_u16(rdram(), s::player_count_setting, 1);
        write_u8(rdram(), s::address + s::game_mode, 0);
        for (uint32_t w = 0; w < 2; ++w) {
            scripts[w].clear();
            next_pieces[w] = 0;
            held[w] = false;
        }
        top_out_frame = -1;
        frame_number = 0;
        sounds.clear();
    }
    uint8_t* rdram() { return h.rdram(); }
    void frame(uint32_t start = 0) {
        write_u32(rdram(), pad_record::of(0) + pad_record::new_buttons, start);
        ++frame_number;
        h.call(session_update, s::address);
    }
    uint8_t kind(int32_t c, int32_t r) { return BlockCell{rdram(), h.call(board_cell_get, c, r).v0}.kind(); }
    test_support::FunctionPatches patches;
};

TEST_F(ScriptedGame, SquareAndRowClearScoreAndATopOutEndsTheGame) {
    script = {{o_piece(0, 16), 1}, {o_piece(2, 16), 1}, {o_piece(0, 18), 2}, {o_piece(2, 18), 1}, {{}, 0}};
    h.call(session_setup, 1u, handicaps);
    const uint32_t p = read_u32(rdram(), s::address + s::players);
    h.call(player_select, 0u);
    // The rest of row 19 and a block above it are there from the start.
    for (int32_t c = 4; c < 10; ++c) h.call(board_cell_put, c, 19, 3u);
    h.call(board_cell_put, 5, 18, 4u);

    // Until the fourth piece locks no square forms and no row is full.
    while (next_piece < 4 && frame_number < 200) frame();
    ASSERT_EQ(next_piece, 4u);
    const SquareSet set{rdram(), p + pr::square_set};
    EXPECT_EQ(set.live(), 1);
    EXPECT_EQ(set.square(0).type(), BoardSquare::mixed);
    EXPECT_EQ(sounds, (std::vector<uint32_t>{3}));
    EXPECT_EQ(h.call(score_value, p + pr::score).v0, 0u);

    // 46 steps of the square's wait, then the clear of row 19.
    const int formed = frame_number;
    while (read_u32(rdram(), p + pr::lines_cleared) == 0 && frame_number < formed + 100) frame();
    EXPECT_EQ(frame_number - formed, 46);
    frame();  // the points settle in the next update
    EXPECT_EQ(h.call(score_value, p + pr::score).v0, 6u);  // 1 for the row, 5 for the mixed square in it
    EXPECT_EQ(sounds, (std::vector<uint32_t>{3, 15}));
    // The row held a square: from the frame after the scan it merges into
    // one bar and flashes; its sound comes 23 frames on, the collapse next.
    int flash_frames = 0;
    while (sounds.size() < 3 && flash_frames < 40) {
        frame();
        ++flash_frames;
    }
    EXPECT_EQ(flash_frames, 23);
    EXPECT_EQ(sounds, (std::vector<uint32_t>{3, 15, 16}));
    h.call(player_select, 0u);
    EXPECT_NE(kind(4, 19), 7);  // still there until the collapse
    frame();
    h.call(player_select, 0u);
    for (int32_t c = 0; c < 10; ++c) {
        // Rows 16-18 dropped by one: the square's upper cells and the block at (5, 18).
        EXPECT_EQ(kind(c, 19), c < 4 ? (c < 2 ? 2 : 1) : c == 5 ? 4 : 7) << c;
        EXPECT_EQ(kind(c, 16), 7) << c;
    }
    EXPECT_EQ(set.square(0).cells(), 12);

    // The fifth piece tops out: the player's game ends, the end sequence runs
    // and, once the after-game wait is over, START dismisses it.
    while (top_out_frame < 0 && frame_number < 400) frame();
    ASSERT_GE(top_out_frame, 0);
    EXPECT_EQ(read_u8(rdram(), p + pr::alive), 0);
    EXPECT_EQ(read_u8(rdram(), p + pr::end_sequence), EndSequence::sweep);
    for (int k = 0; k < 200; ++k) frame();
    EXPECT_EQ(read_u8(rdram(), s::address + s::state), s::playing);
    EXPECT_EQ(read_u8(rdram(), p + pr::end_sequence), EndSequence::hold);  // held until dismissed
    for (int k = 0; k < 5 && read_u8(rdram(), s::address + s::state) != s::over; ++k) frame(s::start_button);
    EXPECT_EQ(read_u8(rdram(), s::address + s::state), s::over);

    const uint32_t frames_played = read_u32(rdram(), p + pr::frames_played);
    EXPECT_EQ(frames_played, static_cast<uint32_t>(top_out_frame));
    h.call(session_finish);
    EXPECT_EQ(read_u32(rdram(), game_result::address + game_result::scores), 6u);
    EXPECT_EQ(read_u32(rdram(), game_result::address + game_result::lines), 1u);
    EXPECT_EQ(read_u32(rdram(), game_result::address + game_result::seconds), frames_played / 60);
    EXPECT_EQ(read_u8(rdram(), game_result::address + game_result::player_count), 1);
    h.call(session_teardown, s::address);
}

// Two players share the screen: player 0 clears two rows, player 1 receives
// one and takes it as a garbage row in its next garbage phase, its rows
// rising; a block in its top row during a later garbage phase ends its game
// and player 0 wins.
class VersusGame : public ScriptedGame, public ::testing::WithParamInterface<uint8_t> {
protected:
    uint32_t player(uint32_t i) { return read_u32(rdram(), s::address + s::players + 4 * i); }
    uint32_t entry(uint32_t i) { return read_u32(rdram(), player(i) + pr::versus_entry); }
    uint8_t pending(uint32_t i) { return read_u8(rdram(), entry(i) + 0x1C); }
    template <typename Done>
    int frames_until(Done done, int limit = 80) {
        int n = 0;
        while (!done() && n < limit) {
            frame();
            ++n;
        }
        return n;
    }
};

TEST_P(VersusGame, ClearedRowsRiseAsGarbageAndAToppedOutPlayerLosesToTheOther) {
    const uint8_t rule = GetParam();
    portrt::write_u16(rdram(), s::player_count_setting, 2);
    write_u8(rdram(), handicaps + 1, 0);
    const uint32_t ring = pad_record::of(1) + pad_record::ring;
    h.call(input_ring_create, ring);
    write_u32(rdram(), pad_record::of(1) + pad_record::pad_state, InputRing{rdram(), ring}.pad_state());
    write_u8(rdram(), s::address + s::versus + 5, rule);
    scripts[0] = {{o_piece(0, 18), 1}};
    scripts[1] = {{o_piece(8, 16), 3}, {o_piece(2, 14), 3}};
    held[1] = true;
    h.call(session_setup, 2u, handicaps);
    if (rule == 1) {
        // The common target drawn at set-up is player 1.
        write_u8(rdram(), s::address + s::versus + 0x30, 1);
        for (uint32_t i = 0; i < 2; ++i) h.call(versus_set_target, i, 1u);
    }
    EXPECT_EQ(read_u8(rdram(), entry(0) + 0x1D), 1);
    h.call(player_select, 0u);
    for (int32_t r = 18; r < 20; ++r)
        for (int32_t c = 2; c < 10; ++c) h.call(board_cell_put, c, r, 3u);
    h.call(player_select, 1u);
    h.call(board_cell_put, 5, 19, 4u);

    // Two rows cleared send one. The first pieces spawn in frame 21, once the
    // next-piece queue has slid in; the piece locks, its rows are scanned and
    // the clear that sends the row starts two frames later.
    EXPECT_EQ(frames_until([&] { return pending(1) != 0; }), 21 + 2);
    EXPECT_EQ(pending(1), 1);
    EXPECT_EQ(read_u32(rdram(), entry(1) + 0x08), 1u);
    EXPECT_EQ(pending(0), 0);
    held[0] = true;

    // Player 1's next piece locks; in its garbage phase the row arrives.
    held[1] = false;
    EXPECT_EQ(frames_until([&] { return pending(1) == 0; }), 2);
    EXPECT_EQ(pending(1), 0);
    h.call(player_select, 1u);
    const uint32_t hole = read_u8(rdram(), entry(1) + 0x15);
    EXPECT_EQ(hole, read_u32(rdram(), entry(1) + 0x18) % 10);
    for (int32_t c = 0; c < 10; ++c) EXPECT_EQ(kind(c, 19) == 7, static_cast<uint32_t>(c) == hole) << c;
    EXPECT_EQ(kind(5, 18), 4);  // risen by one
    for (int32_t c = 8; c < 10; ++c) {
        EXPECT_EQ(kind(c, 15), 3);
        EXPECT_EQ(kind(c, 16), 3);
        EXPECT_EQ(kind(c, 17), 7);
    }

    // A block in the top row when the next garbage phase runs: player 1 tops
    // out, the rules end its game and player 0, the last alive, wins.
    h.call(player_select, 1u);
    h.call(board_cell_put, 0, 0, 2u);
    write_u8(rdram(), entry(1) + 0x1C, 1);
    // Its next garbage phase comes with the next piece, after the queue's slide.
    EXPECT_EQ(frames_until([&] { return read_u8(rdram(), player(1) + pr::alive) == 0; }), 21);
    EXPECT_EQ(read_u8(rdram(), player(1) + pr::alive), 0);
    EXPECT_EQ(read_u8(rdram(), entry(1) + 0x04), 1);
    EXPECT_EQ(read_u8(rdram(), entry(1) + 0x00), 0);  // out of the exchange
    EXPECT_EQ(h.call(session_player_won, s::address, 0u).v0, 1u);
    EXPECT_EQ(h.call(session_player_won, s::address, 1u).v0, 0u);
    h.call(session_finish);
    EXPECT_EQ(read_u8(rdram(), game_result::address + game_result::player_count), 2);
    EXPECT_EQ(read_u8(rdram(), game_result::address + game_result::flags), 1);
    EXPECT_EQ(read_u8(rdram(), game_result::address + game_result::flags + 1), 0);
    EXPECT_EQ(read_u32(rdram(), game_result::address + game_result::lines), 2u);
    h.call(session_teardown, s::address);
}

INSTANTIATE_TEST_SUITE_P(ChosenAndCommonTargets, VersusGame, ::testing::Values(uint8_t{2}, uint8_t{1}));
// A frame of play drawn by the session, decoded to text and compared with
// its golden file (SKF_UPDATE_GOLDEN=1 rewrites it): the boards with their
// blocks, the previews sliding in and the hold box, for one and two players.
class ScriptedFrame : public ScriptedGame {
protected:
    void start(uint32_t players) {
        portrt::write_u16(rdram(), s::player_count_setting, static_cast<uint16_t>(players));
        for (uint32_t i = 0; i < 4; ++i) write_u8(rdram(), handicaps + i, 0);
        for (uint32_t i = 1; i < players; ++i) {  // pad 0's ring is the fixture's
            const uint32_t ring = pad_record::of(i) + pad_record::ring;
            h.call(input_ring_create, ring);
            write_u32(rdram(), pad_record::of(i) + pad_record::pad_state, InputRing{rdram(), ring}.pad_state());
        }
        h.call(session_setup, players, handicaps);
        // The warp effect over a patterned source, as its own set-up would load it.
        const uint32_t warp = s::address + s::warp;
        const uint32_t source = h.call(heap_alloc, 128u * 128u).v0;
        for (uint32_t k = 0; k < 128 * 128; ++k) write_u8(rdram(), source + k, static_cast<uint8_t>(k * 13 + 1));
        h.call(warp_grid_set, warp + warp_object::grid, 8u, 8u, 1u);
        h.call(warp_set_mode, warp, uint32_t{warp_object::mode_cell_8x8});
        h.call(warp_set_source, warp, source, 128u, 128u);
        // The gameplay sine table the start-up builds.
        for (uint32_t i = 0; i < 1024; ++i)
            portrt::write_u16(rdram(), 0x8011F270 + 2 * i,
                              static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::sin(i * M_PI / 512) * 16384))));
        portrt::write_u32(rdram(), 0x800CFD68, 400);
        portrt::write_u32(rdram(), 0x800CFD6C, 300);
    }
    std::string draw() {
        const test_support::DisplayListCapture capture(rdram(), frame_state::frame_dl_write_ptr, 0x80700000);
        h.call(session_draw, s::address);
        return test_support::display_list_text(capture.take());
    }
    void check(const char* name, const std::string& text) {
        const std::string path = std::string(SKF_GAME_GOLDEN_DIR) + "/" + name;
        test_support::expect_golden_text(path, text);
    }
};

TEST_F(ScriptedFrame, OnePlayerFrameMatchesItsGoldenText) {
    script = {{o_piece(0, 18), 1}, {o_piece(2, 18), 2}, {o_piece(4, 18), 3}, {{}, 0}};
    start(1);
    // Two pieces have locked and the third slides in from the queue.
    while (next_piece < 2 && frame_number < 200) frame();
    for (int k = 0; k < 8; ++k) frame();
    check("scripted_one_player.txt", draw());
}

TEST_F(ScriptedFrame, TwoPlayerFrameMatchesItsGoldenText) {
    script = {{o_piece(0, 18), 1}, {o_piece(4, 18), 5}, {o_piece(6, 18), 6}, {o_piece(2, 18), 2}, {{}, 0}};
    scripts[1] = script;
    start(2);
    while (next_piece < 2 && frame_number < 200) frame();
    for (int k = 0; k < 5; ++k) frame();
    check("scripted_two_players.txt", draw());
}

}  // namespace
