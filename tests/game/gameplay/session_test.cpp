// The game session: set-up in its order with the shared seed, the current
// player globals, the board fade, pausing, the after-game countdown, the
// demo abort, tear-down and the assertions on bad input.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../gamelib_fixture.hpp"
#include "game/block_tiles.hpp"
#include "game/board.hpp"
#include "game/boot.hpp"
#include "game/font.hpp"
#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/input_ring.hpp"
#include "game/key_repeat.hpp"
#include "game/player_loop.hpp"
#include "game/player_setup.hpp"
#include "game/player_stats.hpp"
#include "game/save_data.hpp"
#include "game/session.hpp"
#include "game/warp_object.hpp"
#include "game/wave_field.hpp"
#include "portrt/functions.hpp"
#include "support/function_patch.hpp"

namespace {

using namespace game;
using portrt::read_f32;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using portrt::write_u8;
namespace s = session;
// Names added to S are offsets into the session record, while names used alone, such as
// s::pause_enable or s::frame_step, are full addresses of globals.
constexpr uint32_t S = s::address;

// These logs are globals that outlive a single test, so the fixture's constructor has to empty
// them before each one.
std::vector<std::string> steps;
std::vector<uint32_t> seeds, handicaps, alphas, asserts;
// Makes a stub that logs its own name and leaves the registers as they were: a test sees the order
// of the calls while the patched routine's own work is left out.
#define SKF_STEP(name) \
    void step_##name(uint8_t*, portrt::RegisterContext*) { steps.push_back(#name); }
SKF_STEP(tiles)
SKF_STEP(warp)
SKF_STEP(wave)
SKF_STEP(highlight)
SKF_STEP(font)
SKF_STEP(store)
SKF_STEP(warp_free)
SKF_STEP(wave_free)
SKF_STEP(highlight_free)
SKF_STEP(image_free)
SKF_STEP(wave_step)
void untraced(uint8_t*, portrt::RegisterContext*) {}
// Stands in for player_setup and checks what the session hands over. The setup record holds the
// seed at +0, the warp effect's address at +4 and the handicap byte at +9.
void fake_player_setup(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t p = portrt::arg_u32(ctx, 0), setup = portrt::arg_u32(ctx, 1);
    steps.push_back("player");
    seeds.push_back(read_u32(rdram, setup));
    handicaps.push_back(read_u8(rdram, setup + 9));
    EXPECT_EQ(read_u32(rdram, setup + 4), S + s::warp);
    // The handicap was pushed just above, so size() - 1 is this player's index: on the first call
    // the size is 1 and player 0 must already be selected.
    EXPECT_EQ(read_u8(rdram, 0x8011EF21), handicaps.size() - 1);  // the player is selected
    // Clears the 0x6848 bytes of the record a word at a time, so that flags the tests read later
    // start at 0, then sets bytes 0 and 2. The dismissal test clears byte 2 again to end a
    // player's game.
    for (uint32_t k = 0; k < 0x6848; k += 4) write_u32(rdram, p + k, 0);
    write_u8(rdram, p + 0, 1);
    write_u8(rdram, p + 2, 1);
}
void record_alpha(uint8_t*, portrt::RegisterContext* ctx) { alphas.push_back(portrt::arg_u32(ctx, 1)); }
// Keeps argument 2, the number that tells one assertion from another. The stub returns, so the
// code after a failed assertion still runs and can reach the next one.
void record_assert(uint8_t*, portrt::RegisterContext* ctx) { asserts.push_back(portrt::arg_u32(ctx, 2)); }

// Loads the game, starts its heap and puts the stubs in place before a test calls session_setup.
// The patches belong to the fixture and last as long as it does; a stub needed in one test is a
// local FunctionPatch or is added there.
class Session : public gamelib_test::GameLibrary {
protected:
    Session() {
        load();
        h.call(heap_init, game_heap_start, game_heap_size);
        patches.add(block_tile_table_build, step_tiles);
        patches.add(warp_effect_create, step_warp);
        patches.add(wave_field_create, step_wave);
        patches.add(square_highlight_image_load, step_highlight);
        patches.add(font_load, step_font);
        patches.add(save_block_store, step_store);
        patches.add(warp_effect_free, step_warp_free);
        patches.add(wave_field_free, step_wave_free);
        patches.add(square_highlight_image_free, step_highlight_free);
        patches.add(image_free, step_image_free);
        patches.add(wave_field_step, step_wave_step);
        patches.add(assert_report, record_assert);
        patches.add(player_setup, fake_player_setup);
        // The players' own set-up and tear-down and the banner images are
        // tested with the end sequence; here they only take their turn.
        patches.add(player_teardown, untraced);
        patches.add(end_banner_images_load, untraced);
        patches.add(end_banner_images_free, untraced);
        write_u32(rdram(), s::save_block_pointer, save_block);
        // The stamp from which the expected seed of the set-up test is worked out.
        write_u32(rdram(), save_block + s::save_stamp, 0x12345679);
        for (uint32_t i = 0; i < 4; ++i) {
            // The ring has to be created first, because the pad record then stores the state
            // address that the ring gives.
            const uint32_t ring = pad_record::of(i) + pad_record::ring;
            h.call(input_ring_create, ring);
            write_u32(rdram(), pad_record::of(i) + pad_record::pad_state, InputRing{rdram(), ring}.pad_state());
        }
        write_u32(rdram(), s::frame_step, 1);
        // A value other than 12, which the demo test uses to make the session a demo.
        write_u8(rdram(), s::screen_state, 9);
        steps.clear();
        seeds.clear();
        handicaps.clear();
        alphas.clear();
        asserts.clear();
    }
    uint8_t* rdram() { return h.rdram(); }
    // Writes the mode and handicaps to memory before the call, as session_setup reads them from
    // there. Four handicaps are copied whatever n is, so hc needs at least four entries.
    void setup(uint32_t n, std::vector<uint8_t> hc = {0, 0, 0, 0}, uint8_t mode = 0) {
        write_u8(rdram(), S + s::game_mode, mode);
        for (uint32_t i = 0; i < 4; ++i) write_u8(rdram(), handicap_list + i, hc[i]);
        h.call(session_setup, n, handicap_list);
    }
    // Writes the pad's word of new presses directly, without going through its input ring.
    void press(uint32_t pad, uint32_t buttons) {
        write_u32(rdram(), pad_record::of(pad) + pad_record::new_buttons, buttons);
    }
    // Address of player i's record from the session's table of four pointers; 0 where there is no
    // such player.
    uint32_t player(uint32_t i) { return read_u32(rdram(), S + s::players + 4 * i); }
    test_support::FunctionPatches patches;
    static constexpr uint32_t save_block = 0x80380000, handicap_list = 0x80390000;
};

TEST_F(Session, SetUpRunsInOrderAndGivesEveryPlayerTheSameSeed) {
    setup(3, {1, 0, 9, 0}, 1);
    // The shared resources come first and the save block is stored before the first player; then
    // one "player" follows for each of the three.
    EXPECT_EQ(steps, (std::vector<std::string>{"tiles", "warp", "wave", "highlight", "font", "store", "player",
                                               "player", "player"}));
    // The product needs 64 bits: 305419897 * 64 = 19546873408, a third of that is 6515624469, and
    // its low 32 bits are 2220657173.
    const uint32_t seed = static_cast<uint32_t>((uint64_t{0x12345679} * 64) / 3);
    EXPECT_EQ(seeds, (std::vector<uint32_t>{seed, seed, seed}));
    // The fourth handicap is not used, as there are three players.
    EXPECT_EQ(handicaps, (std::vector<uint32_t>{1, 0, 9}));
    EXPECT_EQ(read_u8(rdram(), S + s::active), 1u);
    EXPECT_EQ(read_u8(rdram(), S + s::player_count), 3u);
    EXPECT_EQ(read_u8(rdram(), s::global_player_count), 3u);
    EXPECT_EQ(read_u8(rdram(), S + s::after_game_countdown), 120u);
    EXPECT_EQ(read_u32(rdram(), S + s::frame_limit), 10800u);
    EXPECT_EQ(read_u8(rdram(), s::pause_enable), 1u);
    // 255 / 16 = 15.9375, which a float holds exactly, so sixteen steps land on the target of 255
    // without rounding.
    EXPECT_EQ(read_f32(rdram(), S + s::fade_step), 15.9375f);
    EXPECT_EQ(read_f32(rdram(), S + s::fade_target), 255.0f);
    EXPECT_EQ(read_u8(rdram(), S + s::fade_running), 1u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_NE(player(i), 0u);
    EXPECT_EQ(player(3), 0u);
    // Each pad's key repeat: D-pad 8/4, A and B 16/16.
    const ButtonRepeatSet set{rdram(), pad_record::of(1) + pad_record::repeat_set};
    // Bits 15 and 14 are A and B, bits 11 to 8 the D-pad. Z and START, bits 13 and 12, do not
    // repeat.
    EXPECT_EQ(set.enabled(), 0xCF00u);
    // Counters are indexed by button bit: 8 is a D-pad direction and 15 is A.
    EXPECT_EQ(read_u8(rdram(), set.counter(8) + 2), 8u);
    EXPECT_EQ(read_u8(rdram(), set.counter(8) + 3), 4u);
    EXPECT_EQ(read_u8(rdram(), set.counter(15) + 2), 16u);
    EXPECT_EQ(read_u8(rdram(), set.counter(15) + 3), 16u);
    EXPECT_TRUE(asserts.empty());
}

TEST_F(Session, SelectingAPlayerPointsTheContextAtItsRecords) {
    setup(2);
    const uint32_t p = player(1);
    // One global must receive a pointer loaded from the record, not an address inside it, so a
    // recognisable value is planted at +0x674C.
    write_u32(rdram(), p + 0x674C, 0x80123450);
    h.call(player_select, 1u);
    h.call(pad_select, 1u);
    // The last row is the work of pad_select: pad 1's record lies 184 bytes after pad 0's. The
    // other rows follow from player_select.
    const struct {
        uint32_t global, value;
    } table[] = {{0x8011F230, p},          {0x8011FCB0, S + 0x80},   {0x8011FC70, S + 0xE0E8},
                 {0x8011FC80, 0x80123450}, {0x8011F220, p + 0x8},    {0x8011FC10, p + 0x7D0},
                 {0x8011FB90, p + 0x54},   {0x8011FBA0, p + 0x44C},  {0x8011FBC0, p + 0x768},
                 {0x8011F260, p + 0x6750}, {0x8011EF10, p + 0x6808}, {0x8011FBF0, p + 0x3BC0},
                 {0x8011FC00, p + 0x3BCC}, {0x8011FBE0, p + 0x3BD4}, {0x8011FBD0, p + 0x3BD8},
                 {0x8011FB70, p + 0x830},  {0x8011FB80, p + 0x12A0}, {0x8011F210, 0x8011EF30 + 184}};
    for (const auto& t : table) EXPECT_EQ(read_u32(rdram(), t.global), t.value) << std::hex << t.global;
    EXPECT_EQ(read_u8(rdram(), 0x8011EF21), 1u);
}

TEST_F(Session, TheBoardFadeArrivesInSixteenFramesAndStopsInTheSeventeenth) {
    test_support::FunctionPatch alpha(session_set_board_alpha, record_alpha);
    setup(1);
    // Eighteen updates give seventeen alphas: sixteen steps cut to whole numbers (15, 31, 47 and
    // so on up to 255), then 255 once more in the update that clears fade_running, and nothing in
    // the last.
    for (int f = 0; f < 18; ++f) h.call(session_update, S);
    std::vector<uint32_t> want;
    for (int f = 1; f <= 16; ++f) want.push_back(static_cast<uint32_t>(15.9375 * f));
    want.push_back(255);
    EXPECT_EQ(alphas, want);
    EXPECT_EQ(read_u8(rdram(), S + s::fade_running), 0u);

    // A frame step of 2 moves fade and timer twice as far.
    h.call(session_pause, S, 0u);
    h.call(session_resume, S);
    alphas.clear();
    // Starting from 0 lets the timer show the frame step itself.
    write_u32(rdram(), S + s::play_timer, 0);
    write_u32(rdram(), s::frame_step, 2);
    h.call(session_update, S);
    EXPECT_EQ(read_u32(rdram(), S + s::play_timer), 2u);
    ASSERT_EQ(alphas.size(), 1u);
}

TEST_F(Session, StartPausesAtOnceAndTheLaterPlayerWins) {
    setup(3);
    press(0, 0x1000);
    // 0x1000 is START. Both pads press in the same frame, so a single update has to choose, and
    // player 2 is the one recorded.
    press(2, 0x1000);
    write_u8(rdram(), player(1) + 0, 1);
    h.call(session_update, S);
    EXPECT_EQ(read_u8(rdram(), S + s::outcome), s::pause_requested);
    EXPECT_EQ(read_u8(rdram(), S + s::pausing_player), 2u);
    EXPECT_EQ(read_u8(rdram(), S + s::state), s::paused_state);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(read_u8(rdram(), player(i) + 3), 1u);
    // Pausing turns the fade round, so the boards fade out towards 0.
    EXPECT_EQ(read_f32(rdram(), S + s::fade_target), 0.0f);
    // Later paused frames leave the outcome at 0 until resumed... and the update skips the players.
    h.call(session_update, S);
    EXPECT_EQ(read_u8(rdram(), S + s::outcome), 0u);
    h.call(session_resume, S);
    EXPECT_EQ(read_u8(rdram(), S + s::state), s::playing);
    EXPECT_EQ(read_u8(rdram(), S + s::resumed), 1u);
    // Resuming marks the players in byte 4, where pausing marked them in byte 3.
    EXPECT_EQ(read_u8(rdram(), player(0) + 4), 1u);
    // Without PauseEnable START does nothing.
    write_u8(rdram(), s::pause_enable, 0);
    press(0, 0x1000);
    press(2, 0);
    h.call(session_update, S);
    EXPECT_EQ(read_u8(rdram(), S + s::outcome), 0u);
}

uint32_t dismissed = 0;
void count_dismiss(uint8_t*, portrt::RegisterContext*) { ++dismissed; }

TEST_F(Session, DismissalWaitsOneHundredTwentyFramesAfterTheLastGame) {
    patches.add(end_sequence_enter_done, count_dismiss);
    dismissed = 0;
    setup(2);
    for (uint32_t i = 0; i < 2; ++i) write_u8(rdram(), player(i) + 2, 0);  // both games ended
    // START is down from the first call, so the countdown alone holds the dismissal back.
    press(0, 0x1000);
    // 119 calls bring the countdown from 120 to 1. The next takes it to 0 and acts on the press in
    // the same call.
    for (int f = 0; f < 119; ++f) h.call(session_check_pause, S);
    EXPECT_EQ(dismissed, 0u);
    EXPECT_EQ(read_u8(rdram(), S + s::after_game_countdown), 1u);
    h.call(session_check_pause, S);
    EXPECT_EQ(dismissed, 2u);  // frame 120: both end sequences
    press(0, 0);
    // 0x8000 is A on the second pad, so neither START nor pad 0 is required.
    press(1, 0x8000);
    h.call(session_check_pause, S);
    EXPECT_EQ(dismissed, 4u);
    // The countdown stays at 0 and does not wrap to 255, which would start the wait again.
    EXPECT_EQ(read_u8(rdram(), S + s::after_game_countdown), 0u);
}

TEST_F(Session, TheDemoEndsOnAnyPressOfPadZero) {
    setup(1);
    write_u8(rdram(), s::screen_state, 12);
    write_u32(rdram(), s::demo_counter, 5);
    h.call(session_players_update, S);
    // Without a press the counter keeps its 5.
    EXPECT_EQ(read_u32(rdram(), s::demo_counter), 5u);
    // One low bit is enough, and it goes to the global s::pad0_pressed, not to the pad record that
    // press() writes.
    write_u32(rdram(), s::pad0_pressed, 0x0001);
    h.call(session_players_update, S);
    EXPECT_EQ(read_u32(rdram(), s::demo_counter), 4000u);
}

TEST_F(Session, TeardownReleasesEverythingAndLeavesNoPointer) {
    setup(4);
    steps.clear();
    h.call(session_teardown);
    // The warp, wave and highlight are released in the reverse of the order they were made in.
    // Players are absent from the log because their tear-down stub records nothing.
    EXPECT_EQ(steps, (std::vector<std::string>{"highlight_free", "wave_free", "image_free", "warp_free"}));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(player(i), 0u);
    EXPECT_EQ(read_u8(rdram(), s::global_player_count), 0u);
    EXPECT_EQ(read_u8(rdram(), S + s::state), s::torn_down);
    EXPECT_EQ(read_u8(rdram(), S + s::active), 0u);
}

TEST_F(Session, BadInputReachesTheAssertions) {
    // Handicap 9 and mode 1 passed without an assertion in the first test; handicap 10 and mode 3
    // raise two here, and set-up still finishes.
    setup(2, {10, 3, 0, 0}, 3);
    EXPECT_EQ(asserts, (std::vector<uint32_t>{991, 1049}));
    asserts.clear();
    h.call(session_teardown);
    EXPECT_EQ(asserts, (std::vector<uint32_t>{}));
    // On a session already torn down, update, draw and tear-down each raise one assertion, in the
    // order of the calls.
    h.call(session_update, S);
    h.call(session_draw, S);
    h.call(session_teardown);
    EXPECT_EQ(asserts, (std::vector<uint32_t>{782, 850, 1165}));
}

std::vector<uint32_t> drawn;
// Logs three words per call: the player drawn, the selected player's index and the current pad
// record. This shows that both selections were made before the draw.
void record_draw(uint8_t* rdram, portrt::RegisterContext* ctx) {
    drawn.push_back(portrt::arg_u32(ctx, 0));
    drawn.push_back(read_u8(rdram, 0x8011EF21));
    drawn.push_back(read_u32(rdram, pad_record::current));
}

TEST_F(Session, DrawSelectsEachPlayerAndDrawsNothingOnceOver) {
    setup(2);
    test_support::FunctionPatch draw(player_draw, record_draw);
    drawn.clear();
    // Cleared so that the value found afterwards must have been written by session_draw.
    write_u32(rdram(), 0x8011FC70, 0);
    h.call(session_draw, S);
    EXPECT_EQ(drawn, (std::vector<uint32_t>{player(0), 0, pad_record::of(0), player(1), 1, pad_record::of(1)}));
    EXPECT_EQ(read_u32(rdram(), 0x8011FC70), S + 0xE0E8);
    drawn.clear();
    write_u8(rdram(), S + s::state, s::over);
    h.call(session_draw, S);
    EXPECT_TRUE(drawn.empty());
}

TEST_F(Session, BoardAlphaReachesEveryDrawable) {
    setup(2);
    // The offsets below are the alpha bytes in one player's record, and each must take the new
    // value for both players.
    h.call(session_set_board_alpha, S, 0x7Fu);
    for (uint32_t i = 0; i < 2; ++i)
        for (uint32_t off : {0x844u, 0x3BC6u, 0x3BBAu, 0x3BD2u, 0x5210u, 0x5C58u, 0x5729u, 0x6171u})
            EXPECT_EQ(read_u8(rdram(), player(i) + off), 0x7Fu) << i << " +" << std::hex << off;
    // The near-top test leaves the last player tested selected.
    patches.add(board_rows_occupied, [](uint8_t*, portrt::RegisterContext* ctx) { portrt::set_result(ctx, 0); });
    // With no rows reported as occupied, the test goes on to the last board and answers 0. It does
    // not put back the earlier selection, so code after it must select its own player.
    EXPECT_EQ(h.call(session_any_board_near_top).v0, 0u);
    EXPECT_EQ(read_u8(rdram(), 0x8011EF21), 1u);
}

}  // namespace
