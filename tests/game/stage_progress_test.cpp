/*
 * Checks how the points counter of a save block turns into a step, a stage and a percentage. The
 * tests store a counter, let stage_progress_init or stage_progress_update derive the progress
 * bytes in guest memory, then read those bytes or query the points and percent functions. The
 * counter therefore has to be set before the derivation, and the derivation run before a query.
 * The conversions between step and stage need none of this state: seven steps make a stage, so
 * stage s ends at step 7s + 6.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "game/kit.hpp"
#include "game/save_data.hpp"
#include "save_fixture.hpp"

using namespace game;
using namespace save_test;
using portrt::read_s8;
using portrt::read_u8;

namespace {

constexpr uint32_t block = 0x80500000;

class StageProgress : public SaveData {
protected:
    StageProgress() { portrt::write_u32(rdram(), save_globals::save_block_ptr, block); }
    void set_counter(uint32_t v) { h.call(points_counter_set, block, v); }
    int8_t global(uint32_t addr) const { return read_s8(rdram(), addr); }
};

TEST_F(StageProgress, InitDerivesStepAndStageFromTheCounter) {
    using namespace progress_globals;
    struct Case {
        uint32_t counter;
        // step is the last step reached, -1 before the first; stage is the one in progress, 7 once
        // all seven are done. At 699 the step is still 5; 700 reaches step 6 and opens stage 1.
        int8_t step, stage;
        uint8_t complete;
    };
    const Case cases[] = {
        {0, -1, 0, 0},
        {99, -1, 0, 0},
        {100, 0, 0, 0},                     // exactly step target 0
        {699, 5, 0, 0},
        {700, 6, 1, 0},                     // exactly stage target 0
        {1400, 13, 2, 0},
        {stage_target(5), 41, 6, 0},
        {stage_target(6) - 1, 47, 6, 0},
        {stage_target(6), 48, 7, 1},
        {0xFFFFFFFF, 48, 7, 1},
    };
    for (const Case& c : cases) {
        // A leftover 9 shows that init writes this byte in both cases, 0 as well as 1.
        portrt::write_u8(rdram(), stages_complete, 9);
        set_counter(c.counter);
        h.call(stage_progress_init);
        EXPECT_EQ(global(step_index), c.step) << c.counter;
        EXPECT_EQ(global(step_index_seen), c.step) << c.counter;
        EXPECT_EQ(global(stage_index), c.stage) << c.counter;
        EXPECT_EQ(global(stage_index_seen), c.stage) << c.counter;
        EXPECT_EQ(read_u8(rdram(), stages_complete), c.complete) << c.counter;
    }
}

TEST_F(StageProgress, UpdateReportsAChangedStepOnce) {
    using namespace progress_globals;
    set_counter(650);
    h.call(stage_progress_init);
    // One jump crosses steps 6 to 13 and two stage ends, yet it is a single change: the seen
    // values hold what was current before it.
    set_counter(1420);
    portrt::write_u8(rdram(), stages_complete, 0);
    EXPECT_EQ(h.call(stage_progress_update).v0, 1u);
    EXPECT_EQ(global(step_index), 13);
    EXPECT_EQ(global(step_index_seen), 5);
    EXPECT_EQ(global(stage_index), 2);
    EXPECT_EQ(global(stage_index_seen), 0);
    EXPECT_EQ(h.call(stage_progress_update).v0, 0u);
    EXPECT_EQ(global(step_index_seen), 13);
    EXPECT_EQ(global(stage_index_seen), 0);  // only a change moves the seen stage

    // At step 48 nothing changes any more, even the seen step.
    set_counter(stage_target(6));
    EXPECT_EQ(h.call(stage_progress_update).v0, 1u);
    EXPECT_EQ(global(stage_index), 7);
    EXPECT_EQ(read_u8(rdram(), stages_complete), 0);  // left to the stage scene
    set_counter(0);
    // 3 differs from step 48, so an update that still copied the step would show here.
    portrt::write_u8(rdram(), step_index_seen, 3);
    EXPECT_EQ(h.call(stage_progress_update).v0, 0u);
    EXPECT_EQ(global(step_index), 48);
    EXPECT_EQ(global(step_index_seen), 3);
}

TEST_F(StageProgress, StepAndStageConversions) {
    struct Case {
        portrt::GuestFunction* f;
        uint32_t arg, expected;
    };
    // Steps count as a signed low byte: 0xFF is -1 and belongs to stage 0. 55 fits 7s + 6 but lies
    // past the last step, so it ends no stage. Stage 20 gives 146, which wraps to -110 in a signed
    // byte and comes back sign-extended.
    const Case cases[] = {
        {step_stage, 0xFFu, 0},  {step_stage, 6, 0},   {step_stage, 7, 1},  {step_stage, 48, 6},
        {step_stage, 0x131, 7},  // the low byte, 49
        {step_is_stage_end, 6, 1},  {step_is_stage_end, 13, 1}, {step_is_stage_end, 48, 1},
        {step_is_stage_end, 0, 0},  {step_is_stage_end, 7, 0},  {step_is_stage_end, 55, 0},
        {step_is_stage_end, 0xFFu, 0},
        {stage_end_step, 0, 6},  {stage_end_step, 6, 48}, {stage_end_step, 20, static_cast<uint32_t>(-110)},
    };
    for (const Case& c : cases) EXPECT_EQ(h.call(c.f, c.arg).v0, c.expected) << c.arg;
}

TEST_F(StageProgress, PointsNeededAndPercent) {
    using namespace progress_globals;
    set_counter(1000);
    h.call(stage_progress_init);  // stage 1 in progress: 700 reached, 1400 next
    // 1400 - 1000 = 400. A stage already passed needs 0, not a wrapped negative number.
    EXPECT_EQ(h.call(stage_points_needed, 1u).v0, 400u);
    EXPECT_EQ(h.call(stage_points_needed, 0u).v0, 0u);
    EXPECT_EQ(h.call(stage_points_needed, 2u).v0, 1100u);
    EXPECT_EQ(h.call(stage_percent, 0u).v0, 100u);
    EXPECT_EQ(h.call(stage_percent, 1u).v0, 42u);  // 300 of 700
    EXPECT_EQ(h.call(stage_percent, 2u).v0, 0u);
    set_counter(350);
    h.call(stage_progress_init);
    EXPECT_EQ(h.call(stage_percent, 0u).v0, 50u);

    // Two equal targets in the data: no span, 0 percent instead of a division by zero.
    rom.u32(progress_data::stage_targets + 4, stage_target(0));
    // The changed target reaches guest memory with a fresh boot copy; the save block pointer is
    // stored again after it.
    rom.load_boot_copy(rdram());
    portrt::write_u32(rdram(), save_globals::save_block_ptr, block);
    set_counter(stage_target(0));
    portrt::write_u8(rdram(), stage_index, 1);
    EXPECT_EQ(h.call(stage_percent, 1u).v0, 0u);
}

}  // namespace
