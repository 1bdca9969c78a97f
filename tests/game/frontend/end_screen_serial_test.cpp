// The end-of-game save against the real serial manager, whose accessory-pak
// requests all fail: a pending save shows the first box until B.

#include <gtest/gtest.h>

#include "../game_threads.hpp"
#include "game/end_screen.hpp"
#include "game/font.hpp"
#include "game/image_draw.hpp"
#include "game/menu_screen.hpp"
#include "game/pause_menu.hpp"
#include "game/profiles.hpp"
#include "screen_fixture.hpp"

// Runs the end-of-game screen frame by frame on a game thread, next to a started serial manager,
// while doubles replace the drawing and profile calls and record them. The test seeds game memory,
// calls end_screen_frame and reads the outcome back from the same memory. The manager has to be
// started before the first frame, because the save's requests go through it.
SCREEN_FAKE(menu_driver)
SCREEN_FAKE(sprite_mode_begin)
SCREEN_FAKE(sprite_mode_end)
SCREEN_FAKE(text_draw)
SCREEN_FAKE(text_width)
SCREEN_FAKE(image_draw)
SCREEN_FAKE(time_draw_right)
SCREEN_FAKE(profile_skill_level)
SCREEN_FAKE(profile_list_find)

namespace {

using namespace game;
using namespace screen_test;
namespace es = end_screen;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u32;
using portrt::write_u8;

using EndScreenSerial = ScreenTest;

TEST_F(EndScreenSerial, PendingSaveShowsTheFirstBoxUntilB) {
    fake(menu_driver, fake_menu_driver);
    fake(sprite_mode_begin, fake_sprite_mode_begin);
    fake(sprite_mode_end, fake_sprite_mode_end);
    fake(text_draw, fake_text_draw);
    fake(text_width, fake_text_width);
    fake(image_draw, fake_image_draw);
    fake(time_draw_right, fake_time_draw_right);
    fake(profile_skill_level, fake_profile_skill_level);
    fake(profile_list_find, fake_profile_list_find);
    game_test::FakePads& p = game_test::install_fake_pads();
    p.ports[0] = {1, 1, true, 0, 0, 0};  // a controller with an accessory in
    game_test::run_game_thread(
        h.rdram(),
        [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
            game_test::start_serial_manager(rdram, ctx);
            write_u32(rdram, 0x800E20C0, 0x80560000);
            write_u32(rdram, es::box_image, 0x80600000);
            // Parks the reveal at 40, so the last check can show that no frame was counted while
            // the save was pending.
            write_u32(rdram, es::frames, 40);
            write_u8(rdram, es::unsaved, 0b1);
            write_u8(rdram, 0x8011EE9C + 0x05, 1);
            portrt::call(rdram, ctx, end_screen_frame);
            EXPECT_EQ(read_u8(rdram, es::pak_status), 1u);
            for (int f = 0; f < 3; ++f) {
                // Clearing the log here makes the count of one image_draw mean one box in this
                // frame, not a running total.
                calls().clear();
                portrt::call(rdram, ctx, end_screen_frame);
                ASSERT_EQ(count("image_draw"), 1u);
                EXPECT_EQ(calls_of("image_draw")[0].a[1], 0x80600000u);
                EXPECT_EQ(read_u8(rdram, es::unsaved), 1u);
            }
            // 0x4000 is B on controller 0, which answers for channel 0; the save bit is dropped in
            // that same frame, and the next one takes the reveal from 40 to 41.
            write_u32(rdram, 0x8011EF54, 0x4000);
            portrt::call(rdram, ctx, end_screen_frame);
            EXPECT_EQ(read_u8(rdram, es::unsaved), 0u);
            write_u32(rdram, 0x8011EF54, 0);
            portrt::call(rdram, ctx, end_screen_frame);
            EXPECT_EQ(read_u32(rdram, es::frames), 41u);
        },
        std::chrono::seconds(20), true);
}

}  // namespace
