#pragma once
// The stage scene screen (screen state 7): the 3D scene of one step of the
// stage progression, a stage's construction, a completed stage or the final
// scenes, with its phase machine, opening, closing and model sets.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct StageScene : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 252;
    GUEST_FIELD(uint8_t, phase, 0x00)
    GUEST_FIELD(int8_t, step, 0x01)           // 0-48, 49-55 the final scenes
    GUEST_FIELD(uint16_t, frames, 0x02)       // play-clock frames since the scene was built, saturating
    GUEST_FIELD(uint32_t, timing_list, 0x04)  // per model: {u16 start, u16 end}
    GUEST_FIELD(uint32_t, model_set, 0x08)    // null-terminated Model pointers, 0 when none is built
    static constexpr uint32_t font8_offset = 0x0C, font9_offset = 0x84;
    uint32_t font8() const { return at(font8_offset); }
    uint32_t font9() const { return at(font9_offset); }
};

namespace stage_scene_phase {
inline constexpr uint8_t waiting = 0, opened = 1, hold_step = 2, flash_out = 3, stage_fade_in = 4, rebuild_stage = 5,
                         stage_text = 6, stage_fade_out = 7, complete_fade_in = 8, rebuild_after_stage = 9,
                         last_stage = 10, to_finals = 11, final_fade_in = 12, next_final = 13, to_gallery = 14,
                         leave = 15;
}

namespace stage_scene_globals {
inline constexpr uint32_t current = 0x800C5E10;          // u32 StageScene, 0 when closed
inline constexpr uint32_t extra_resource = 0x800E1F68;   // u32
inline constexpr uint32_t build_index = 0x800E1F70;      // u8: the model being set up
inline constexpr uint32_t stage_length = 0x800E1F6C;     // u16 frames of the construction scene
inline constexpr uint32_t caption_alpha = 0x800E1F6E;    // u8
inline constexpr uint32_t caption_rising = 0x800E1F6F;   // u8: 0 falling, 0xFF rising
inline constexpr uint32_t screen_state = 0x800CFEE8;     // u8
inline constexpr uint32_t screen_return = 0x801109F0;    // u8
inline constexpr uint32_t frame_clear_flag = 0x800CFD48;  // u8
inline constexpr uint32_t menu_exit_request = 0x800D3CF0;  // u8
inline constexpr uint32_t first_pad_new_buttons = 0x8011EF30 + 0x24;  // u32
inline constexpr uint32_t session = 0x80110A00;
}  // namespace stage_scene_globals

namespace stage_scene_data {
inline constexpr uint32_t step_sets = 0x800CF4D8, step_timings = 0x800CF70C;          // u32[49]
inline constexpr uint32_t stage_sets = 0x800CF59C, stage_timings = 0x800CF7D0;        // u32[7]
inline constexpr uint32_t complete_sets = 0x800CF5B8, complete_timings = 0x800CF7EC;  // u32[7]
inline constexpr uint32_t final_sets = 0x800CF5D4, final_timings = 0x800CF808;        // u32[7]
inline constexpr uint32_t stage_text_lines = 0x800CFB60;                              // u8 by stage
inline constexpr uint32_t single_page = 0x800D5850, single_list = 0x800D5808;
inline constexpr uint32_t multi_page = 0x800D5D48, multi_list = 0x800D5CE8;
inline constexpr int32_t first_final = 49;
inline constexpr uint32_t stage0_blend = 0x574, stage6_blend = 0x578;
}  // namespace stage_scene_data

portrt::GuestFunction stage_scene_open;  // a0 s8 step, or -1 for the gallery
portrt::GuestFunction func_800444A4;     // logic of state 7
portrt::GuestFunction func_80045968;     // drawing of state 7
portrt::GuestFunction stage_scene_close;
// a0 StageScene.
portrt::GuestFunction stage_scene_input, stage_scene_build, stage_scene_build_step, stage_scene_build_stage,
    stage_scene_build_complete, stage_scene_build_final, stage_scene_free_models, stage_scene_enter_stage,
    stage_scene_enter_final;
portrt::GuestFunction engine_instance_park;  // a0 EngineInstance

// ---- the scene drawers ----
namespace stage_scene_draw_data {
inline constexpr uint32_t retired_instance = 0x800E1F60;  // u32, while a decoration is retired
inline constexpr uint32_t retired_anim = 0x800E1F64;      // u32
inline constexpr uint32_t finishing_model = 0x800CF5F0;   // u8[49] by step: the model that completes it
inline constexpr uint32_t final_names = 0x800CF780;       // u32 by step 49-55: stage_names[step - 49]
inline constexpr uint32_t step_reached = 0x800DB4A0, step_one_left = 0x800DB4B0, step_points_left = 0x800DB4C0;
inline constexpr uint32_t step_prompt[4] = {0x800DB4D0, 0x800DB4D4, 0x800DB4DC, 0x800DB4E0};
inline constexpr uint32_t stage_caption = 0x800DB4E8;
inline constexpr uint32_t complete_prompt[4] = {0x800DB4F8, 0x800DB504, 0x800DB50C, 0x800DB510};
inline constexpr uint32_t complete_prompt_last_stage = 0x800DB4FC;  // the second piece in phase 10
inline constexpr uint32_t final_caption = 0x800DB518;
inline constexpr uint32_t final_prompt[4] = {0x800DB51C, 0x800DB520, 0x800DB528, 0x800DB52C};
inline constexpr uint32_t decoration_anim = 0x3EF;  // its parked stand-in is 0x421, any other 0x42A
inline constexpr uint32_t parked_for_decoration = 0x421, parked_other = 0x42A;
}  // namespace stage_scene_draw_data

// No arguments: they draw the scene of stage_scene_current.
portrt::GuestFunction stage_scene_draw_step, stage_scene_draw_stage, stage_scene_draw_complete, stage_scene_draw_final;
portrt::GuestFunction text_alpha_pulse;        // a0 u8 frames
portrt::GuestFunction stage_scene_swap_model;  // a0 Model

}  // namespace game
