// The front-end scene's part motion: launches, the two layouts, the landing
// step and its sound, the depart test and the spin's stop at a whole turn.

#include <gtest/gtest.h>

#include <vector>

#include "engine_fixture.hpp"
#include "game/fe_scene.hpp"
#include "game/game_audio.hpp"
#include "support/function_patch.hpp"

using namespace game;
using portrt::read_f32;
using portrt::read_u32;
using portrt::write_f32;

namespace {

constexpr uint32_t scene = FrontEndScene::address;
struct Played { uint32_t player, set, effect; };
std::vector<Played> played;
void record_play(uint8_t*, portrt::RegisterContext* ctx) {
    // Keeps the first three arguments of each sound call, so a test can check both how often a
    // part sounds and which effect it asks for.
    played.push_back({portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1), portrt::arg_u32(ctx, 2)});
}

// Drives single parts through fe_scene_part_step without drawing, so every step is one frame of
// motion for one part. The tests read offset, speed, delay and done flag from the part record
// after each step. The three ROM floats are planted before boot and supply the speeds and the
// target the layouts use.
class FeMotion : public engine_test::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        rom.f32(fe_motion::arrive_speed, 50.0f);
        rom.f32(fe_motion::depart_target, 0.0f);
        rom.f32(fe_motion::depart_speed, 20.0f);
        boot();
        h.call(fe_scene_create, scene, -1, 400, 300, 0x80480000u);
        parts = read_u32(h.rdram(), scene + 0x130);
        played.clear();
    }
    uint32_t part(uint32_t p) const { return parts + 464 * p; }
    // The extra 0x100 makes every step also check that only the low byte selects the part.
    void step(uint32_t p) { h.call(fe_scene_part_step, scene, p | 0x100); }
    uint32_t parts = 0;
    test_support::FunctionPatch sound{game::sfx_play, record_play};
};

TEST_F(FeMotion, ArrivingPartLandsAfter18StepsAndReportsDoneWithOneSoundOnThe19th) {
    uint8_t* m = h.rdram();
    // 900 / 50 is 18 steps to reach 0. The last argument, 0x202, is cut to its low byte, axis 2.
    h.call(fe_scene_part_launch, scene, 3u, 0u, 0.0f, 0.0f, 0.0f, 0.0f, -900.0f, 50.0f, 0x202u);
    EXPECT_EQ(read_u32(m, scene + 0x114), 0u);
    EXPECT_EQ(read_u32(m, part(3) + 0x1C4), 0u);
    EXPECT_EQ(portrt::read_u8(m, part(3) + 0x1C8), 2u);
    for (int i = 1; i <= 18; ++i) {
        step(3);
        // Exact comparison is fine, as multiples of 50 in this range have no rounding error in a
        // float.
        EXPECT_EQ(read_f32(m, part(3) + 0x1B8), -900.0f + 50.0f * float(i)) << i;
        EXPECT_EQ(read_u32(m, part(3) + 0x1C4), 0u) << i;
    }
    EXPECT_TRUE(played.empty());
    // Step 18 puts the offset on 0 but does not finish. Only the next step finds the part there,
    // clears its speed, sets the done flag and plays the sound.
    step(3);
    EXPECT_EQ(read_u32(m, part(3) + 0x1C4), 1u);
    EXPECT_EQ(read_f32(m, part(3) + 0x1BC), 0.0f);
    EXPECT_EQ(read_f32(m, part(3) + 0x1B8), 0.0f);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].player, 0x801235B0u);
    EXPECT_EQ(played[0].set, 0x800D3988u);
    EXPECT_EQ(played[0].effect, 0u);
    step(3);  // at rest: nothing more
    EXPECT_EQ(played.size(), 1u);
}

TEST_F(FeMotion, LayoutsLaunchEveryPartWithItsDelay) {
    uint8_t* m = h.rdram();
    h.call(fe_scene_layout, scene);
    // Counted in steps. Part 4 waits longest, so it decides when the whole scene is assembled: 21
    // + 18 + 1 = 40.
    const int32_t arrive[16] = {17, 20, 13, 16, 21, 19, 17, 14, 3, 11, 1, 8, 5, 2, 11, 10};
    for (uint32_t p = 0; p < 16; ++p) {
        EXPECT_EQ(int32_t(read_u32(m, part(p) + 0x1C0)), arrive[p]) << p;
        EXPECT_EQ(read_f32(m, part(p) + 0x1B8), -900.0f) << p;
        EXPECT_EQ(read_f32(m, part(p) + 0x1BC), 50.0f) << p;
        EXPECT_EQ(portrt::read_u8(m, part(p) + 0x1C8), 2u) << p;
    }
    // Delay 1: the first step only counts down.
    step(10);
    EXPECT_EQ(read_f32(m, part(10) + 0x1B8), -900.0f);
    step(10);
    EXPECT_EQ(read_f32(m, part(10) + 0x1B8), -850.0f);

    // Launches over the parts still arriving, so delay, speed and axis must all be replaced.
    h.call(fe_scene_layout_depart, scene);
    // Each delay from 1 to 16 occurs once: part 14 leaves first and part 5 last.
    const int32_t depart[16] = {12, 11, 13, 14, 15, 16, 9, 10, 7, 8, 3, 4, 5, 6, 1, 2};
    for (uint32_t p = 0; p < 16; ++p) {
        EXPECT_EQ(int32_t(read_u32(m, part(p) + 0x1C0)), depart[p]) << p;
        EXPECT_EQ(read_f32(m, part(p) + 0x1BC), p == 9 ? 15.0f : 20.0f) << p;
        EXPECT_EQ(portrt::read_u8(m, part(p) + 0x1C8), 3u) << p;
    }
    // Target 0.0: done in the first step after the delay, unmoved and silent.
    for (int i = 0; i < 2; ++i) step(15);
    EXPECT_EQ(read_u32(m, part(15) + 0x1C4), 0u);
    step(15);
    EXPECT_EQ(read_u32(m, part(15) + 0x1C4), 1u);
    EXPECT_EQ(read_f32(m, part(15) + 0x1B8), 0.0f);
    EXPECT_TRUE(played.empty());
}

TEST_F(FeMotion, SpeedZeroNeverMovesAndSpinStopsAtAWholeTurn) {
    uint8_t* m = h.rdram();
    // A speed of 0 halts the spin too: after five steps the angle is still 0 despite a spin of 5,
    // and the part never reports done.
    h.call(fe_scene_part_launch, scene, 0u, 0u, 5.0f, 0.0f, 0.0f, 0.0f, -900.0f, 0.0f, 2u);
    for (int i = 0; i < 5; ++i) step(0);
    EXPECT_EQ(read_f32(m, part(0) + 0x1B8), -900.0f);
    EXPECT_EQ(read_f32(m, part(0) + 0x1C), 0.0f);
    EXPECT_EQ(read_u32(m, part(0) + 0x1C4), 0u);

    // Speed 1 from -900 keeps the part far from landing, so whatever stops a spin here is the
    // angle test alone.
    h.call(fe_scene_part_launch, scene, 1u, 0u, 119.9f, 0.5f, -2.0f, 0.0f, -900.0f, 1.0f, 2u);
    write_f32(m, part(1) + 0x1C, 240.0f);
    step(1);
    EXPECT_EQ(read_f32(m, part(1) + 0x1AC), 119.9f);  // 359.9 keeps spinning
    EXPECT_EQ(read_f32(m, part(1) + 0x1B0), 0.0f);    // 0.5 truncates to 0: stops
    EXPECT_EQ(read_f32(m, part(1) + 0x1B4), -2.0f);
    // 240.3 + 119.9 is 360.2, which truncates to 360, a whole turn, so this spin stops. The angle
    // stays at 360.2 and is not wrapped to 0.
    write_f32(m, part(1) + 0x1C, 240.3f);
    step(1);
    EXPECT_EQ(read_f32(m, part(1) + 0x1AC), 0.0f);
    EXPECT_EQ(read_f32(m, part(1) + 0x1C), 240.3f + 119.9f);
}

}  // namespace
