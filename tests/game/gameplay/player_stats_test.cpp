// Player stats and score: the raw words of the records, the unchecked sum
// settled once per update, the fall speed of new pieces against the same
// arithmetic on the console's CPU, the score text, and the end sequence with
// its sweep, hold, fades and bouncing banner.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../game_threads.hpp"
#include "game/font.hpp"
#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/pi_dma.hpp"
#include "game/boot.hpp"
#include "game/random.hpp"
#include "portrt/rom.hpp"
#include "rules_fixture.hpp"

namespace {

using namespace rules_test;
using portrt::read_f32;
using portrt::read_s16;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_f32;
using portrt::write_u32;
using portrt::write_u8;
using gamelib_test::bits;
namespace es = game::end_sequence;
// The routines the end sequence hands its fades to, logged by address.
namespace esc {
// Each address is used twice: the fixture passes it to log_calls_to, and the tests use it to pick
// out logged calls and to build the expected ones.
constexpr uint32_t block_sprite_fade_colours = 0x80070860, block_sprite_fade_alpha = 0x800709EC;
constexpr uint32_t falling_blocks_set_alpha = 0x8006F064;
}  // namespace esc

// Guest addresses, not host pointers: the end sequence sits inside the player record and the
// banner inside the sequence, so one player's addresses reach both.
constexpr uint32_t end = player + pr::end_sequence;
constexpr uint32_t banner = end + game::EndSequence::banner;

// Draw calls as the drawing routines make them.
struct Draw {
    // The tag names the routine and args holds its arguments in call order. The defaulted
    // comparison lets a test match a whole frame of draws, order included, with one EXPECT_EQ.
    std::string what;
    std::vector<uint32_t> args;
    bool operator==(const Draw&) const = default;
};
// The recorders are plain functions with nowhere to keep state of their own, so the log is a
// global. It outlives a test, which is why the Stats constructor empties it.
std::vector<Draw> draws;
void record_begin(uint8_t*, portrt::RegisterContext* ctx) { draws.push_back({"begin", {portrt::arg_u32(ctx, 0)}}); }
void record_end(uint8_t*, portrt::RegisterContext* ctx) { draws.push_back({"end", {portrt::arg_u32(ctx, 0)}}); }
// Nine arguments are kept: four from registers, then numbers 4 to 8 from the guest stack. In the
// banner test, entries 3 and 4 are x and y and the last four are the colour and alpha levels.
void record_image(uint8_t* rdram, portrt::RegisterContext* ctx) {
    std::vector<uint32_t> a{portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2),
                            portrt::arg_u32(ctx, 3)};
    for (uint32_t n = 4; n < 9; ++n) a.push_back(portrt::stack_arg_u32(rdram, ctx, n));
    draws.push_back({"image", a});
}
std::string drawn_text;
// Argument 4 is the string's address. It is left out of args, hence the loop from 5, and the
// characters are copied into drawn_text up to the zero byte while the call is still running. A
// second text call would replace the first one's string.
void record_text(uint8_t* rdram, portrt::RegisterContext* ctx) {
    std::vector<uint32_t> a{portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2),
                            portrt::arg_u32(ctx, 3)};
    for (uint32_t n = 5; n < 9; ++n) a.push_back(portrt::stack_arg_u32(rdram, ctx, n));
    drawn_text.clear();
    for (uint32_t at = portrt::stack_arg_u32(rdram, ctx, 4); read_u8(rdram, at) != 0; ++at)
        drawn_text += static_cast<char>(read_u8(rdram, at));
    draws.push_back({"text", a});
}
// Reports are appended flat, three words each, so a test expecting one report compares against
// exactly three entries. The recorder returns normally, and the code that raised the assert
// carries on after it.
std::vector<uint32_t> asserts;
void record_assert(uint8_t*, portrt::RegisterContext* ctx) {
    asserts.insert(asserts.end(), {portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2)});
}

// Fixture for the score, the fall speed and the end sequence. Drawing and assert routines are
// replaced by recorders, so the tests check what the game asks for rather than any pixels.
class Stats : public Rules {
protected:
    Stats() {
        patches.add(game::sprite_mode_begin, record_begin);
        patches.add(game::sprite_mode_end, record_end);
        patches.add(game::image_draw, record_image);
        patches.add(game::text_draw, record_text);
        patches.add(game::assert_report, record_assert);
        // The second template argument is how many arguments are kept. The expected Call entries
        // therefore end in one zero for the three-argument fades and in two for
        // falling_blocks_set_alpha.
        log_calls_to<esc::block_sprite_fade_colours, 3>();
        log_calls_to<esc::block_sprite_fade_alpha, 3>();
        log_calls_to<esc::falling_blocks_set_alpha, 2>();
        // Banner images of kinds 0-2: widths 40, 50, 60 and heights 10, 12, 14.
        for (uint32_t k = 0; k < 3; ++k) {
            write_u32(rdram(), es::banner_images + 4 * k, image(k));
            portrt::write_u16(rdram(), image(k), static_cast<uint16_t>(40 + 10 * k));
            portrt::write_u16(rdram(), image(k) + 2, static_cast<uint16_t>(10 + 2 * k));
        }
        h.call(game::sin_table_build);
        // These globals survive from one test to the next, so leftovers have to go before the body
        // runs.
        draws.clear();
        asserts.clear();
    }
    // Images lie 0x100 bytes apart, so kind 2 is at 0x80370200. Only the width and height
    // halfwords are filled in, which is enough because image_draw itself is replaced.
    static uint32_t image(uint32_t kind) { return 0x80370000 + 0x100 * kind; }
    game::EndSequence seq() { return {rdram(), end}; }
    // Advances the sequence by n frames. The result is 0 while it runs, 1 once it is done and 2
    // when it is not started or has been stopped.
    uint32_t update(uint32_t n) { return h.call(game::end_sequence_update, end, n).v0; }
    // A board rectangle at (100, 20) with 11-pixel cells: the banner centre is (155, 130).
    void init() {
        // The rectangle packs x into the high half of its first word and y into the low half, with
        // the cell size in the next halfword. With ten columns and twenty rows the centre is 100 +
        // 5 * 11 = 155 and 20 + 10 * 11 = 130.
        constexpr uint32_t rect = player + pr::board_rect;
        write_u32(rdram(), rect, (100u << 16) | 20u);
        portrt::write_u16(rdram(), rect + 4, 11);
        // Init stores the centre in the banner record, and start places the image from it, so a
        // test has to call init() before end_sequence_start.
        h.call(game::end_sequence_init, end, rect);
    }
};

TEST_F(Stats, ScoreWordsSplitTheValueAndSettleThePendingPointsOnce) {
    // Filling the record with a non-zero pattern first shows which words the reset really writes.
    for (uint32_t k = 0; k < 24; k += 4) write_u32(rdram(), score + k, 0xDEADBEEF);
    h.call(game::score_reset, score);
    EXPECT_EQ(read_u32(rdram(), score + 0x00), 0xDEADBEEFu);  // the text position stays
    for (uint32_t k : {0x04u, 0x08u, 0x0Cu, 0x14u}) EXPECT_EQ(read_u32(rdram(), score + k), 0u) << k;
    EXPECT_EQ(read_u32(rdram(), score + 0x10), 1u);

    // The value is split by alternate bits: word 4 takes those under 0xAAAAAAAA and word 8 those
    // under 0x55555555. Bit 31 of 0x80000001 lands in the first and bit 0 in the second, and
    // OR-ing the words gives the value back.
    h.call(game::score_store, score, 0x80000001u);
    EXPECT_EQ(read_u32(rdram(), score + 4), 0x80000000u);
    EXPECT_EQ(read_u32(rdram(), score + 8), 0x00000001u);
    h.call(game::score_store, score, 0xFFFFFFFFu);
    EXPECT_EQ(read_u32(rdram(), score + 4), 0xAAAAAAAAu);
    EXPECT_EQ(read_u32(rdram(), score + 8), 0x55555555u);

    h.call(game::score_store, score, 100u);
    // This word adds up the frame counts passed to the update. It starts from zero here so that
    // the steps of 2 and 5 can be read back as 2 and then 7.
    write_u32(rdram(), stats + 0x10, 0);
    h.call(game::score_add, score, 1u);
    h.call(game::score_add, score, 10u);
    EXPECT_EQ(read_u32(rdram(), score + 0x0C), 11u);
    EXPECT_EQ(score_value(), 100u);  // nothing settles before the update
    // Word 0x10 multiplies the pending points: (1 + 10) * 3 = 33, and 100 + 33 = 133. Settling
    // clears the pending sum and puts the multiplier back to 1, so the next update adds nothing.
    write_u32(rdram(), score + 0x10, 3);
    h.call(game::player_stats_update, stats, 2u);
    EXPECT_EQ(score_value(), 133u);
    EXPECT_EQ(read_u32(rdram(), score + 0x0C), 0u);
    EXPECT_EQ(read_u32(rdram(), score + 0x10), 1u);
    EXPECT_EQ(read_u32(rdram(), stats + 0x10), 2u);
    h.call(game::player_stats_update, stats, 5u);
    EXPECT_EQ(score_value(), 133u);
    EXPECT_EQ(read_u32(rdram(), stats + 0x10), 7u);

    // The sum is not checked, as in the game: it wraps.
    h.call(game::score_store, score, 0xFFFFFFFEu);
    // 0xFFFFFFFE + 3 is 0x100000001, and the low 32 bits leave 1.
    h.call(game::score_add, score, 3u);
    h.call(game::player_stats_update, stats, 0u);
    EXPECT_EQ(score_value(), 1u);
}

TEST_F(Stats, InitTakesTheSpeedConstantsAndSetsTheFallSpeed) {
    // The speed is base plus gain times timer, capped by the second constant and scaled by 256.
    // Here 0.05 + 10000 * 0.00001 = 0.15, and 0.15 * 256 = 38.4 gives 38.
    write_u32(rdram(), game::player_stats::play_timer, 10000);
    h.call(game::player_stats_init, stats);
    EXPECT_EQ(read_u32(rdram(), stats + 0x00), bits(0.05f));
    EXPECT_EQ(read_u32(rdram(), stats + 0x04), bits(1.0f));
    EXPECT_EQ(read_u32(rdram(), stats + 0x08), bits(0.00001f));
    EXPECT_EQ(read_u32(rdram(), score + 0x10), 1u);
    EXPECT_EQ(read_s16(rdram(), board_test::piece + 8), 38);
    // 0.05 + 200000 * 0.00001 is about 2.05, above the cap of 1.0, so the stored speed is 256.
    write_u32(rdram(), game::player_stats::play_timer, 200000);
    h.call(game::player_fall_speed_update, stats);
    EXPECT_EQ(read_s16(rdram(), board_test::piece + 8), 256);
    EXPECT_EQ(read_s16(rdram(), board_test::piece + 6), 0);  // the current speed is the piece's own
}

// The cases of the reference program tests/game/mips/fall_speed.c.
struct FallCase {
    // The cap is not part of a case; the test writes 1.0 for each of them.
    float base, gain;
    uint32_t timer;
};
// The order matters, since the two outputs are compared as one string. A gain of 0.001953125 is
// 1/512, so timers 1, 3 and 5 give exactly 0.5, 1.5 and 2.5 and show how ties round. Timers above
// 2147483647 need an unsigned conversion, and 16777217 is the first whole number a float cannot
// hold.
const FallCase fall_cases[] = {
    {0.05f, 0.00001f, 10000u},      {0.05f, 0.00001f, 200000u},   {0.05f, 0.00001f, 0u},
    {0.0f, 0.001953125f, 1u},       {0.0f, 0.001953125f, 3u},     {0.0f, 0.001953125f, 5u},
    {0.05f, 0.00001f, 3000000000u}, {0.0f, 1e-10f, 4294967295u},  {0.01f, 0.0000003f, 123457u},
    {0.3f, 0.00000011f, 2000003u},  {-0.5f, 0.00001f, 10u},       {0.02f, 0.0000001f, 16777217u},
};

TEST_F(Stats, FallSpeedMatchesTheConsoleCpu) {
    std::string host;
    for (const FallCase& c : fall_cases) {
        write_f32(rdram(), stats + 0, c.base);
        write_f32(rdram(), stats + 4, 1.0f);
        write_f32(rdram(), stats + 8, c.gain);
        write_u32(rdram(), game::player_stats::play_timer, c.timer);
        h.call(game::player_fall_speed_update, stats);
        host += std::to_string(read_s16(rdram(), board_test::piece + 8)) + "\n";
    }
    // The first three results are ten characters long with their newlines. They are checked on the
    // host alone, so this much is tested even where the reference program is unavailable. Timer 0
    // gives 0.05 * 256 = 12.8, rounded to 13.
    EXPECT_EQ(host.substr(0, 10), "38\n256\n13\n");
#if defined(SKF_FALL_SPEED_MIPS) && defined(SKF_QEMU_MIPS)
    const std::string command = std::string(SKF_QEMU_MIPS) + " " + SKF_FALL_SPEED_MIPS;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string reference;
    char buffer[4096];
    // Reads until fread returns zero, so output longer than the buffer is still collected whole.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) reference.append(buffer, n);
    // The exit status is checked before the text, so a reference program that failed to run shows
    // up as its command line and not as a confusing difference in numbers.
    ASSERT_EQ(pclose(p), 0) << command;
    EXPECT_EQ(host, reference);
#else
    GTEST_SKIP() << "mips-linux-gnu-gcc or qemu-mips not found at configure time";
#endif
}

TEST_F(Stats, ScoreTextIsDrawnWithTheSessionFontInsideTheSpriteBracket) {
    // The first two halfwords of the score record are the text position, and they come back as the
    // third and fourth arguments of the text call.
    portrt::write_u16(rdram(), score + 0, 295);
    portrt::write_u16(rdram(), score + 2, 183);
    h.call(game::score_store, score, 40213u);
    h.call(game::player_stats_draw, stats);
    const std::vector<Draw> expected = {
        {"begin", {0x800E20C0}},
        {"text", {0x800E20C0, 0x80110A08, 295, 183, 255, 255, 255, 255}},
        {"end", {0x800E20C0}},
    };
    EXPECT_EQ(draws, expected);
    EXPECT_EQ(drawn_text, "40213");
}

TEST_F(Stats, StartSetsTheFadeTheBannerAndTheSweep) {
    init();
    // A sequence that is not running has a zero flag at 0x18, state 5 and the value 3 at 0x1C.
    // Stopping it restores the same three values.
    EXPECT_EQ(read_u8(rdram(), end + 0x18), 0);
    EXPECT_EQ(read_u8(rdram(), end + 0x00), 5);
    EXPECT_EQ(read_u32(rdram(), end + 0x1C), 3u);
    EXPECT_EQ(read_u32(rdram(), banner + 0x08), (155u << 16) | 130u);
    h.call(game::end_sequence_start, end, 1u, 0u);
    EXPECT_EQ(read_u8(rdram(), end + 0x00), 2);
    // The sweep begins at the bottom row, 19, with three frames until its first step. The fade
    // level starts at 255 and changes by -255 / 32 = -7.96875 per frame toward 0.
    EXPECT_EQ(read_u32(rdram(), end + 0x04), 19u);
    EXPECT_EQ(read_u32(rdram(), end + 0x08), 3u);
    EXPECT_EQ(read_u32(rdram(), end + 0x0C), bits(255.0f));
    EXPECT_EQ(read_u32(rdram(), end + 0x10), bits(-7.96875f));
    EXPECT_EQ(read_u32(rdram(), end + 0x14), bits(0.0f));
    EXPECT_EQ(read_u8(rdram(), end + 0x18), 1);
    EXPECT_EQ(read_u32(rdram(), end + 0x1C), 1u);
    EXPECT_EQ(read_u8(rdram(), end + 0x38), 0);
    // Kind 1's image is 50 x 12, centred on (155, 130).
    EXPECT_EQ(read_u32(rdram(), banner + 0x00), image(1));
    // Half the image size comes off the centre: 155 - 25 = 130 and 130 - 6 = 124.
    EXPECT_EQ(read_u32(rdram(), banner + 0x04), (130u << 16) | 124u);
    EXPECT_EQ(read_u32(rdram(), banner + 0x0C), 819u);                      // angle 0, step 819
    EXPECT_EQ(read_u32(rdram(), banner + 0x10), (15360u << 16) | 0xFF9Au);  // amplitude, step -102
    // The alpha is kept at sixteen times its drawn value, so twenty steps of 204 reach 4080, which
    // is 255 * 16.
    EXPECT_EQ(read_u32(rdram(), banner + 0x14), 204u);                      // alpha 0, step 204

    // Only kinds 0 to 2 have a banner image, so kind 3 has to raise a report.
    h.call(game::end_sequence_start, end, 3u, 1u);
    EXPECT_EQ(asserts, (std::vector<uint32_t>{0x800DCDA0, 0x800DCDB0, 127}));
}

TEST_F(Stats, InScreenStateTwelveTheSequenceIsDoneAfterTheSweepAndTheHold) {
    init();
    h.call(game::end_sequence_start, end, 0u, 0u);
    int frames = 0;
    uint32_t result = 0;
    while (result == 0 && frames < 1000) result = update(1), ++frames;
    EXPECT_EQ(result, 1u);
    // The sweep takes 25 steps of three frames: one for each of the twenty rows and five more
    // until the top row, whose fade lags by five steps, has had its turn. That makes 75.
    EXPECT_EQ(frames, 75 + 180 + 1);  // the hold lets its last frame pass before it ends
    EXPECT_EQ(seq().state(), 4);
    EXPECT_EQ(update(1), 1u);

    // Held forever, as outside screen state 12: never done by itself.
    h.call(game::end_sequence_start, end, 0u, 1u);
    for (int k = 0; k < 2000; ++k) ASSERT_EQ(update(1), 0u) << k;
    EXPECT_EQ(seq().state(), 3);
    // Clearing the hold lets the normal countdown apply, and one step of 1000 frames is more than
    // its 180.
    h.call(game::end_sequence_clear_hold, end);
    EXPECT_EQ(update(1000), 1u);
}

TEST_F(Stats, SweepRecoloursEachRowAndFadesItFiveStepsLater) {
    place({{0, 19}, {9, 19}, {3, 18}, {4, 18}}, 2);
    init();
    h.call(game::end_sequence_start, end, 2u, 0u);
    // The fade routines are given the address 40 bytes into a block's display object, so the
    // expected arguments are worked out from the cells.
    const uint32_t sprite19 = view(0, 19).display() + 40, sprite18 = view(3, 18).display() + 40;
    calls.clear();
    update(3);  // step at row 19
    EXPECT_EQ(calls_to(esc::block_sprite_fade_colours),
              (std::vector<Call>{{esc::block_sprite_fade_colours, sprite19, 0x800CFF70, 16, 0},
                                 {esc::block_sprite_fade_colours, view(9, 19).display() + 40, 0x800CFF70, 16, 0}}));
    EXPECT_TRUE(calls_to(esc::block_sprite_fade_alpha).empty());
    calls.clear();
    update(12);  // rows 18 to 15
    // Four rows were stepped, but only row 18 holds blocks, so its two cells account for both
    // calls.
    EXPECT_EQ(calls_to(esc::block_sprite_fade_colours).size(), 2u);
    EXPECT_EQ(calls_to(esc::block_sprite_fade_colours)[0].a0, sprite18);
    EXPECT_TRUE(calls_to(esc::block_sprite_fade_alpha).empty());
    EXPECT_EQ(seq().row(), 14);
    calls.clear();
    update(3);  // row 14: row 19 fades and leaves its group
    EXPECT_EQ(calls_to(esc::block_sprite_fade_alpha),
              (std::vector<Call>{{esc::block_sprite_fade_alpha, sprite19, 0, 16, 0},
                                 {esc::block_sprite_fade_alpha, view(9, 19).display() + 40, 0, 16, 0}}));
    EXPECT_EQ(kind(0, 19), 2);  // the blocks stay in the grid
    EXPECT_NE(view(0, 19).flags() & game::BlockCell::flag_mark, 0);
    // A long frame step runs several steps: 7 frames from counter 3 run two.
    h.call(game::end_sequence_start, end, 2u, 0u);
    update(7);
    EXPECT_EQ(seq().row(), 17);
    // The counter keeps what is left over. After the first seven frames it goes 3 - 7 = -4, then
    // -1, then 2. Now 2 - 7 = -5 takes two steps and leaves 1, and the third call's 1 - 7 = -6
    // takes three, since reaching exactly 0 also counts as a step.
    update(7);
    EXPECT_EQ(seq().row(), 15);
    update(7);
    EXPECT_EQ(seq().row(), 12);
}

TEST_F(Stats, TheFadeLevelGoesToEveryAlphaOfThePlayer) {
    init();
    h.call(game::end_sequence_start, end, 0u, 1u);
    calls.clear();
    update(1);
    const uint8_t a = 247;  // 255 - 7.96875, truncated
    EXPECT_EQ(read_u8(rdram(), board_test::piece + 20), a);
    EXPECT_EQ(read_u8(rdram(), queue + 0x291A), a);
    for (uint32_t off : {0x5210u, 0x5C58u, 0x5729u, 0x6171u}) EXPECT_EQ(read_u8(rdram(), player + off), a) << off;
    EXPECT_EQ(calls_to(esc::falling_blocks_set_alpha),
              (std::vector<Call>{{esc::falling_blocks_set_alpha, player + 0x3BCC, a, 0, 0}}));
    // 32 frames have now run, and 32 * 7.96875 is exactly 255, so the level is 0 with nothing to
    // round.
    update(31);
    EXPECT_EQ(read_u8(rdram(), board_test::piece + 20), 0);
    update(1);  // past the target the fade stops there
    EXPECT_EQ(read_u32(rdram(), end + 0x0C), bits(0.0f));
    EXPECT_EQ(read_u32(rdram(), end + 0x10), bits(0.0f));
}

TEST_F(Stats, StoppedSequenceChangesNothingAndBadStatesAreAsserted) {
    init();
    // An arbitrary alpha that would be overwritten if a stopped sequence still passed its fade
    // level on.
    write_u8(rdram(), board_test::piece + 20, 77);
    const uint32_t before = read_u32(rdram(), end);
    EXPECT_EQ(update(5), 2u);
    EXPECT_EQ(read_u32(rdram(), end), before);
    EXPECT_EQ(read_u8(rdram(), board_test::piece + 20), 77);
    EXPECT_TRUE(calls.empty());

    h.call(game::end_sequence_start, end, 0u, 1u);
    // The running flag is still set, so the update reaches the unknown state. It reports it and
    // returns 0, the same result as a sequence in progress.
    write_u8(rdram(), end, 9);
    EXPECT_EQ(update(1), 0u);
    EXPECT_EQ(asserts, (std::vector<uint32_t>{0x800DCDC0, 0x800DCDD0, 383}));
    h.call(game::end_sequence_stop, end);
    EXPECT_EQ(read_u8(rdram(), end + 0x18), 0);
    EXPECT_EQ(read_u8(rdram(), end), 5);
    EXPECT_EQ(read_u32(rdram(), end + 0x1C), 3u);
    EXPECT_EQ(read_u32(rdram(), banner), image(0));  // the banner stays
}

TEST_F(Stats, BannerBouncesFadesInAndIsDrawnUntilDone) {
    init();
    h.call(game::end_sequence_start, end, 2u, 0u);
    const game::EndBanner b{rdram(), banner};
    h.call(game::end_banner_step, banner, 1u);
    EXPECT_EQ(b.amplitude(), 15360 - 102);
    EXPECT_EQ(b.angle(), 819);
    EXPECT_EQ(b.alpha(), 204);
    // Twenty frames in all bring the alpha to 20 * 204 = 4080, where its step becomes 0.
    h.call(game::end_banner_step, banner, 19u);
    EXPECT_EQ(b.alpha(), 4080);
    EXPECT_EQ(b.alpha_step(), 0);
    // 15360 - 138 * 102 = 1284. One more step would give 1182, so the amplitude stops at its floor
    // of 1280 and its step is cleared, while the angle keeps turning and wraps at 16 bits.
    h.call(game::end_banner_step, banner, 118u);  // 138 frames in
    EXPECT_EQ(b.amplitude(), 1284);
    EXPECT_EQ(b.amplitude_step(), -102);
    h.call(game::end_banner_step, banner, 1u);
    EXPECT_EQ(b.amplitude(), 1280);
    EXPECT_EQ(b.amplitude_step(), 0);
    EXPECT_EQ(b.angle(), static_cast<uint16_t>(819 * 139));

    // At angle 0 the full amplitude lifts the image: 15360 * 16384 >> 22 = 60.
    b.set_angle(0);
    b.set_amplitude(15360);
    b.set_alpha(4080);
    draws.clear();
    h.call(game::end_sequence_draw, end);
    // Kind 2's image is 60 x 14, so half of that comes off the centre (155, 130); the lift of 60
    // is then taken from y.
    const int32_t x = 155 - 30, y = 130 - 7;
    const std::vector<Draw> expected = {
        {"begin", {0x800E20C0}},
        {"image", {0x800E20C0, image(2), 0, static_cast<uint32_t>(x), static_cast<uint32_t>(y - 60), 255, 255, 255, 255}},
        {"end", {0x800E20C0}},
    };
    EXPECT_EQ(draws, expected);
    draws.clear();
    h.call(game::end_sequence_enter_done, end);
    // Once this byte is set the draw does nothing at all, not even opening the sprite bracket.
    EXPECT_EQ(read_u8(rdram(), end + 1), 1);
    h.call(game::end_sequence_draw, end);
    EXPECT_TRUE(draws.empty());
}

// A separate fixture, because loading real banners needs the boot sections, a cartridge image and
// a working heap instead of the hand-written image headers of Stats.
class BannerImages : public ::testing::Test {
protected:
    BannerImages() : rom(0x600000) {}
    void SetUp() override {
        test_support::GuestHarness::boot_sections(game::translated_sections().desc,
                                                  game::translated_sections().extra);
        cart_doubles = game_test::install_cart_doubles();
        wait_frame_double = game_test::install_wait_frame_double();
    }
    // Keeping the returned patches in members makes them last through the test body and not just
    // through SetUp.
    test_support::FunctionPatches cart_doubles, wait_frame_double;
    test_support::GuestHarness h;
    test_support::RomFixture rom;
};

TEST_F(BannerImages, LoadPutsTheThreeBannersOnTheHeapAndFreeReleasesThem) {
    test_support::GameDataPlanter plant{rom};
    // The archive has to be planted before the boot copy is loaded and the image handed to the
    // runtime, as both are taken from the finished fixture.
    plant.image_archive(test_support::GameDataPlanter::end_banner_entries());
    rom.load_boot_copy(h.rdram());
    portrt::set_rom_contents(rom.image());
    h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
    game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
        portrt::call(rdram, ctx, game::pi_dma_start, 20u, 5u);
        // Measured after pi_dma_start, so anything that call may allocate does not count against
        // the banners.
        const uint32_t free_at_start = portrt::call(rdram, ctx, game::heap_free_total).v0;
        portrt::call(rdram, ctx, game::end_banner_images_load, 3u);
        EXPECT_EQ(read_u8(rdram, 0x800CFF7C), 3);
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t image = read_u32(rdram, es::banner_images + 4 * k);
            // A zero pointer would make the header reads below meaningless. The ASSERT leaves only
            // this lambda, not the whole test function.
            ASSERT_NE(image, 0u) << k;
            EXPECT_EQ(read_u16(rdram, image), test_support::GameDataPlanter::end_banner_width(k));
            EXPECT_EQ(read_u16(rdram, image + 2), test_support::GameDataPlanter::end_banner_height(k));
        }
        // The game loads kind 2 first.
        EXPECT_LT(read_u32(rdram, es::banner_images + 8), read_u32(rdram, es::banner_images));
        // Freeing has to clear the three table entries as well as return the memory; the total is
        // compared with the one taken before loading.
        portrt::call(rdram, ctx, game::end_banner_images_free);
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(read_u32(rdram, es::banner_images + 4 * k), 0u);
        EXPECT_EQ(portrt::call(rdram, ctx, game::heap_free_total).v0, free_at_start);
    });
}

}  // namespace
