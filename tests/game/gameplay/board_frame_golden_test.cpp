// Whole frames of the boards decoded to text and compared with their golden
// files: a one-player game and a two-player game drawn by the session, each
// board with its view, scissor and batch of resting blocks.
// SKF_UPDATE_GOLDEN=1 rewrites the files instead.

#include <gtest/gtest.h>

#include <string>

#include "../gamelib_fixture.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/session.hpp"
#include "game/theme.hpp"
#include "support/board_scene.hpp"
#include "support/display_list.hpp"
#include "support/function_patch.hpp"
#include "support/golden_file.hpp"

namespace {

using namespace game;

void no_theme(uint8_t*, portrt::RegisterContext*) {}

class BoardFrame : public gamelib_test::GameLibrary {
protected:
    BoardFrame() {
        test_support::GameDataPlanter planter(rom);
        test_support::BoardScene::plant(planter);
        load();
        h.call(heap_init, game_heap_start, game_heap_size);
        // The play background is drawn by its own code, not part of these frames.
        patches.add(func_800636C0, no_theme);
        portrt::write_u32(h.rdram(), 0x800CFD68, 400);
        portrt::write_u32(h.rdram(), 0x800CFD6C, 300);
    }
    std::string frame() {
        const test_support::DisplayListCapture capture(h.rdram(), frame_state::frame_dl_write_ptr, 0x80700000);
        h.call(session_draw, session::address);
        return test_support::display_list_text(capture.take());
    }
    void check(const char* name, const std::string& text) {
        const std::string path = std::string(SKF_GAME_GOLDEN_DIR) + "/" + name;
        test_support::expect_golden_text(path, text);
    }
    test_support::FunctionPatches patches;
};

TEST_F(BoardFrame, OnePlayerGameMatchesItsGoldenText) {
    test_support::BoardScene::build(h, 1, 2, 3);
    frame();  // the first frame renders every new block's texture
    check("board_one_player.txt", frame());
}

TEST_F(BoardFrame, TwoPlayerGameMatchesItsGoldenText) {
    test_support::BoardScene::build(h, 2, 5, 2);
    frame();
    check("board_two_players.txt", frame());
}

}  // namespace
