#pragma once
// The front-end scene: a menu page cut into 64 tiles in 16 parts that fly
// into place before the page is drawn flat.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct FrontEndScene : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t address = 0x801290D0;
    static constexpr uint32_t translation = 0x000;  // two fixed-point matrices
    static constexpr uint32_t rotation = 0x080;     // two fixed-point matrices
    GUEST_FIELD(uint32_t, page_image, 0x10C)
    GUEST_FIELD(uint32_t, state, 0x114)
    GUEST_FIELD(int32_t, width, 0x118)
    GUEST_FIELD(int32_t, height, 0x11C)
    GUEST_FIELD(uint32_t, unused_120, 0x120)
    GUEST_FIELD(uint32_t, page_list, 0x124)
    GUEST_FIELD(float, target, 0x128)
    GUEST_FIELD(uint32_t, tiles, 0x12C)
    GUEST_FIELD(uint32_t, parts, 0x130)
    GUEST_FIELD(uint32_t, unused_134, 0x134)
    static constexpr uint32_t tile_count = 64, part_count = 16;
    static constexpr uint32_t tiles_size = 0x2000, parts_size = 0x1D00;
};

struct FrontEndTile : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 128;
    static constexpr uint32_t vertex_size = 16;
    static constexpr uint32_t vertex_colour = 12;  // u8 red, green, blue, alpha
};

struct FrontEndPart : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 464;
    static constexpr uint8_t free_slot = 0xFF;
    GUEST_ARRAY(uint8_t, tile, 0x000, 4)
    GUEST_ARRAY(float, centre, 0x004, 3)
    GUEST_ARRAY(float, motion, 0x010, 3)
    GUEST_ARRAY(float, angles, 0x01C, 3)
    static constexpr uint32_t to_centre = 0x028, rotate = 0x0A8, back = 0x128;  // two fixed-point matrices each
    GUEST_FIELD(uint8_t, group, 0x1A8)
    GUEST_ARRAY(float, spin, 0x1AC, 3)
    GUEST_FIELD(float, offset, 0x1B8)
    GUEST_FIELD(float, speed, 0x1BC)
    GUEST_FIELD(int32_t, delay, 0x1C0)
    GUEST_FIELD(int32_t, done, 0x1C4)
    GUEST_FIELD(uint8_t, axis, 0x1C8)
};

namespace fe_scene {
inline constexpr uint32_t scene_table = 0x8012902C;
inline constexpr uint32_t page_width = 0x80129030, page_height = 0x80129034;
inline constexpr uint32_t tile_width = 0x80129038, tile_height = 0x8012903C;
inline constexpr uint32_t projection = 0x80129040;  // two fixed-point matrices
inline constexpr uint32_t perspective_norm = 0x801290C0;
inline constexpr uint32_t tile_map = 0x800D3ED0;  // 64 bytes
inline constexpr uint32_t image_archive = 0x273A00;
}  // namespace fe_scene

portrt::GuestFunction fe_scene_create, fe_scene_view_create, fe_scene_view_free, fe_scene_tiles_build,
    fe_scene_parts_assign, fe_scene_part_centre, fe_scene_part_reset, fe_scene_parts_clear;

}  // namespace game

namespace game {

namespace fe_motion {
inline constexpr uint32_t arrive_speed = 0x800D3FA8;  // f32
inline constexpr uint32_t depart_target = 0x800D3FA4;
inline constexpr uint32_t depart_speed = 0x800D3FA0;
inline constexpr uint32_t effect_player = 0x801235B0;
inline constexpr uint32_t menu_effects = 0x800D3988;  // SfxSetDesc
inline constexpr uint8_t axis_x = 1, axis_y = 2, axis_z = 3;
}  // namespace fe_motion

portrt::GuestFunction fe_scene_part_launch, fe_scene_layout, fe_scene_layout_depart, fe_scene_part_step;

}  // namespace game

namespace game {

namespace fe_draw {
inline constexpr uint32_t camera_distance = 0x800D3FAC;  // f32
inline constexpr uint32_t far_plane = 0x800E0410;        // f32
inline constexpr uint32_t viewport = 0x800D3F10;         // 16-byte viewport record
inline constexpr uint32_t image_header_bytes = 8;        // the page image's pixels follow its header
}  // namespace fe_draw

portrt::GuestFunction fe_scene_draw;       // a0 scene
portrt::GuestFunction fe_scene_part_draw;  // a0 scene, a1 part index (low byte)
portrt::GuestFunction fe_scene_tile_draw;  // a0 scene, a1 tile index, a2 0

}  // namespace game

namespace game {

namespace fe_life {
inline constexpr uint32_t requested_list_a = 0x800D3CF8, requested_list_b = 0x800D3CFC;  // u32
inline constexpr uint32_t scene_index = 0x800D3CF4;
inline constexpr uint32_t skip_fly_in = 0x800D3D90;
inline constexpr uint32_t menu_action = 0x800D3CF0;   // u8
inline constexpr uint32_t pad_poll_count = 0x800CFED4;  // u16
inline constexpr uint32_t screen_state = 0x800CFEE8;  // u8
inline constexpr uint8_t screen_after_game = 10, screen_pause = 11;
inline constexpr uint32_t fonts[3] = {0x80128EB0, 0x80128F28, 0x80128FA0};
inline constexpr uint32_t font_entries[3] = {7, 8, 9};
inline constexpr uint32_t menu_image = 0x8012901C, menu_image_entry = 153;
inline constexpr uint32_t main_list_a = 0x800D3FF8, main_list_b = 0x800D3FB0;
inline constexpr uint32_t page_image_bytes = 0x3A988, page_image_halfwords = 0x1D4C4;
inline constexpr uint32_t menu_effects = 0x800D3988;
// Menu key repeat: the D-pad and the A and B buttons.
inline constexpr uint32_t dpad_mask = 0x0F00, dpad_delay = 32, dpad_rate = 10;
inline constexpr uint32_t ab_mask = 0xC000, ab_delay = 16, ab_rate = 16;
}  // namespace fe_life

portrt::GuestFunction fe_scene_open;       // a0 list A, a1 list B
portrt::GuestFunction fe_scene_open_main;  // a0 keep-cursor flag (low byte)
portrt::GuestFunction fe_scene_switch;     // a0 scene
portrt::GuestFunction fe_scene_release;    // a0 scene
portrt::GuestFunction fe_scene_close;

}  // namespace game
