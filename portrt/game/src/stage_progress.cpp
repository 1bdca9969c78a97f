// Stage progression: the step (0-48) and stage (0-7) the save block's points
// counter has reached, their "seen" copies for the stage scene, and the small
// conversions between steps, stages and points.

#include "game/kit.hpp"
#include "game/save_data.hpp"

namespace game {

namespace {

using namespace progress_globals;

// Turns the points counter of the current save block into a step and a stage by comparing it with
// two ascending target tables. stage_progress_init sets the current and seen indices alike and
// must run before the update, which moves the current values into the seen ones and reports
// whether the step changed. The remaining functions convert between steps and stages at seven
// steps a stage, or measure the counter against one stage's target.
uint32_t counter(uint8_t* rdram, portrt::RegisterContext* ctx) {
    return call(rdram, ctx, points_counter_get, read_u32(rdram, save_globals::save_block_ptr)).v0;
}

uint32_t step_target(const uint8_t* rdram, int32_t k) { return read_u32(rdram, progress_data::step_targets + 4 * k); }
uint32_t stage_target(const uint8_t* rdram, int32_t s) {
    return read_u32(rdram, progress_data::stage_targets + 4 * s);
}

// Returns the last step whose target is reached, or -1 below the first. With targets 100, 250 and
// 400, a counter of 99 gives -1, 100 gives 0 and 250 gives 1.
int8_t step_of(const uint8_t* rdram, uint32_t v) {
    if (v < step_target(rdram, 0)) return -1;
    for (int32_t i = 0; i < progress_data::step_count - 1; ++i) {
        if (v < step_target(rdram, i + 1)) return static_cast<int8_t>(i);
    }
    return 48;
}

// Counts the stage targets reached, so a counter equal to the first target is already in stage 1,
// and one at the seventh gives 7.
int8_t stage_of(const uint8_t* rdram, uint32_t v) {
    for (int32_t i = 0; i < 6; ++i) {
        if (v < stage_target(rdram, i)) return static_cast<int8_t>(i);
    }
    return v >= stage_target(rdram, 6) ? 7 : 6;
}

void set_s8(uint8_t* rdram, uint32_t addr, int8_t v) { write_u8(rdram, addr, static_cast<uint8_t>(v)); }

}  // namespace

SKF_GAME_FUNCTION(stage_progress_init, 0x80045E50, 0x18C) {
    const uint32_t v = counter(rdram, ctx);
    const int8_t step = step_of(rdram, v);
    set_s8(rdram, step_index, step);
    set_s8(rdram, step_index_seen, step);
    const int8_t stage = stage_of(rdram, v);
    set_s8(rdram, stage_index, stage);
    set_s8(rdram, stage_index_seen, stage);
    write_u8(rdram, stages_complete, stage == 7 ? 1 : 0);
}

SKF_GAME_FUNCTION(stage_progress_update, 0x80045FDC, 0x1C0) {
    // At the last step nothing can change any more, so the seen copies stay as the previous update
    // left them.
    if (read_s8(rdram, step_index) == 48) return set_result(ctx, 0);
    const uint32_t v = counter(rdram, ctx);
    set_s8(rdram, step_index_seen, read_s8(rdram, step_index));
    set_s8(rdram, step_index, step_of(rdram, v));
    // The stage is worked out again only after a step change, so a stage target has to coincide
    // with a step target to be noticed at once.
    if (read_s8(rdram, step_index) == read_s8(rdram, step_index_seen)) return set_result(ctx, 0);
    set_s8(rdram, stage_index_seen, read_s8(rdram, stage_index));
    set_s8(rdram, stage_index, stage_of(rdram, v));
    set_result(ctx, 1);
}

SKF_GAME_FUNCTION(step_is_stage_end, 0x8004619C, 0x7C) {
    const int8_t step = static_cast<int8_t>(arg_u32(ctx, 0));
    set_result(ctx, step >= 0 && step <= 48 && step % 7 == 6 ? 1 : 0);
}

// Steps 7-13 give 1. The division truncates towards zero, so step -1 also gives stage 0.
SKF_GAME_FUNCTION(step_stage, 0x80046218, 0x34) {
    const int8_t step = static_cast<int8_t>(arg_u32(ctx, 0));
    set_result(ctx, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(step / 7))));
}

// Stage 1 ends at step 13 and stage 6 at step 48.
SKF_GAME_FUNCTION(stage_end_step, 0x8004624C, 0x34) {
    const int8_t stage = static_cast<int8_t>(arg_u32(ctx, 0));
    set_result(ctx, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(stage * 7 + 6))));
}

// Expects a stage of 0-6 and a stage index in keeping with the counter. With targets 100 and 300
// around stage 1, a counter of 150 gives 50 * 100 / 200 = 25.
SKF_GAME_FUNCTION(stage_percent, 0x80046280, 0x108) {
    const int8_t g = static_cast<int8_t>(arg_u32(ctx, 0));
    const int8_t reached = read_s8(rdram, stage_index);
    if (reached < g) return set_result(ctx, 0);
    if (reached > g) return set_result(ctx, 100);
    const uint32_t v = counter(rdram, ctx);
    const uint32_t base = g == 0 ? 0 : stage_target(rdram, g - 1);
    const uint32_t span = stage_target(rdram, g) - base;
    // Mend: equal consecutive targets in the data would divide by zero.
    if (span == 0) return set_result(ctx, 0);
    set_result(ctx, ((v - base) * 100 / span) & 0xFF);
}

SKF_GAME_FUNCTION(stage_points_needed, 0x80046388, 0x78) {
    const int8_t stage = static_cast<int8_t>(arg_u32(ctx, 0));
    const uint32_t v = counter(rdram, ctx);
    const uint32_t target = stage_target(rdram, stage);
    // The comparison keeps the unsigned difference from wrapping once the target is passed.
    set_result(ctx, v < target ? target - v : 0);
}

}  // namespace game
