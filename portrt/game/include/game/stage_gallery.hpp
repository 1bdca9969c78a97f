#pragma once
// The stage gallery screen (screen state 8): one entry of the stage
// progression at a time, with its model, progress picture, points still
// needed and name; browsing moves between the entries.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct StageGallery : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 472;
    GUEST_FIELD(uint8_t, phase, 0x00)
    GUEST_FIELD(uint8_t, controller, 0x01)  // whose PadRecord is read
    GUEST_FIELD(uint8_t, browse, 0x02)      // 1 allows A and the D-pad
    GUEST_FIELD(int8_t, shown, 0x03)        // entry 0-7
    GUEST_FIELD(int8_t, target, 0x04)       // entry to switch to
    GUEST_FIELD(uint32_t, model, 0x08)      // Model of the entry shown, 0 when none
    static constexpr uint32_t left_arrow_offset = 0x0C, right_arrow_offset = 0x20;  // PalettedSprite
    static constexpr uint32_t pictures_offset = 0x34, picture_count = 8;            // 8 PalettedSprite
    static constexpr uint32_t header_offset = 0xD4;                                  // PalettedSprite
    static constexpr uint32_t font8_offset = 0xE8, font9_offset = 0x160;
    uint32_t left_arrow() const { return at(left_arrow_offset); }
    uint32_t right_arrow() const { return at(right_arrow_offset); }
    uint32_t picture(uint32_t i) const { return at(pictures_offset + 20 * i); }
    uint32_t header() const { return at(header_offset); }
    uint32_t font8() const { return at(font8_offset); }
    uint32_t font9() const { return at(font9_offset); }
};

namespace stage_gallery_phase {
inline constexpr uint8_t waiting = 0, intro = 1, picture = 2, load = 3, create_model = 4, switch_entry = 5,
                         to_scene = 6, leave = 7;
}

namespace stage_gallery_globals {
inline constexpr uint32_t current = 0x800CFB5C;         // u32 StageGallery, 0 when closed
inline constexpr uint32_t picture_image = 0x800E1F80;   // u32 image archive entry 3
inline constexpr uint32_t picture_palette = 0x800E1F84; // u32 image archive entry 4
inline constexpr uint32_t scene = 0x801290D0;           // FrontEndScene
inline constexpr uint32_t scene_background = 0x801291DC;  // u32
inline constexpr uint32_t scene_done = 0x801291E4;        // u32
}  // namespace stage_gallery_globals

namespace stage_gallery_data {
inline constexpr uint32_t models = 0x800CFB30;  // u32[10] Model: 0-6 complete, 7 not started, 8 in progress, 9 all
inline constexpr uint32_t not_started = 7, in_progress = 8, all_stages = 9;
inline constexpr uint32_t stage_names = 0x800CF844;  // u32[8]
inline constexpr uint32_t points_format = 0x800DB620, name_format = 0x800DB624;
inline constexpr uint32_t a_letter = 0x800DB628, a_word = 0x800DB62C, a_word_unused = 0x800DB634;
inline constexpr uint32_t b_letter = 0x800DB63C, b_word = 0x800DB640;
inline constexpr uint32_t picture_entry = 3, picture_palette_entry = 4;
inline constexpr uint32_t image_archive = 0x273A00;
inline constexpr uint32_t background_bytes = 240008;
inline constexpr uint32_t all_stages_entry = 7;
}  // namespace stage_gallery_data

portrt::GuestFunction stage_gallery_open;  // a0 s8 entry, a1 u8 browse, a2 u8 controller
portrt::GuestFunction func_80046A34;       // logic of state 8
portrt::GuestFunction stage_gallery_draw;  // drawing of state 8
portrt::GuestFunction stage_gallery_close;
// a0 StageGallery.
portrt::GuestFunction stage_gallery_input, stage_gallery_model_create, stage_gallery_model_free, stage_gallery_switch,
    stage_gallery_load;
portrt::GuestFunction stage_gallery_draw_info, stage_gallery_draw_model, stage_gallery_draw_intro;

}  // namespace game
