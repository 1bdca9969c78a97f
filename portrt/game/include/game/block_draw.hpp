#pragma once
// Block drawing: the BlockSprite every shown block is, the player's
// BlockTransform from grid to screen, the board's display objects and falling
// blocks, and the split-screen BoardView the boards are drawn through.

#include <cstdint>

#include "game/kit.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// BlockSprite (312 bytes, 8-byte aligned: its textures are loaded by address).
struct BlockSprite : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 312;
    static constexpr uint8_t flag_rebuild = 1;
    static constexpr uint32_t tile_bytes = 128, texture_bytes = 64;
    static constexpr uint32_t tile_offset = 0x24, texture_a_offset = 0xB0, texture_b_offset = 0xF0;
    GUEST_FIELD(uint8_t, shown, 0x00)
    GUEST_FIELD(uint8_t, flags, 0x01)
    GUEST_FIELD(uint8_t, fade_frames, 0x02)
    GUEST_ARRAY(int16_t, colours, 0x04, 6)  // low r, g, b, high r, g, b (x16)
    GUEST_ARRAY(int16_t, steps, 0x10, 6)
    GUEST_FIELD(uint8_t, alpha, 0x1C)
    GUEST_FIELD(int8_t, alpha_step, 0x1D)
    GUEST_FIELD(uint8_t, alpha_target, 0x1E)
    GUEST_FIELD(int16_t, blend, 0x20)
    GUEST_FIELD(uint8_t, blend_byte, 0x21)
    GUEST_FIELD(int16_t, blend_step, 0x22)
    GUEST_FIELD(uint32_t, target_tile, 0x130)
};

// BlockPose (18 bytes, nine s16).
struct BlockPose : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 18;
    GUEST_FIELD(int16_t, offset_x, 0x0)
    GUEST_FIELD(int16_t, offset_y, 0x2)
    GUEST_FIELD(int16_t, x, 0x6)
    GUEST_FIELD(int16_t, y, 0x8)
    GUEST_FIELD(int16_t, word_10, 0xA)
    GUEST_FIELD(uint16_t, angle, 0x10)
};

// BlockTransform (96 bytes at PlayerRecord+0x7D0).
struct BlockTransform : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 96;
    static constexpr uint8_t dirty_scale = 1, dirty_size = 2, dirty_position = 4, dirty_pivot = 8;
    static constexpr uint32_t vertices_offset = 0x20, vertex_size = 16, vertex_s = 8, vertex_t = 10;
    GUEST_FIELD(uint8_t, dirty, 0x00)
    GUEST_FIELD(uint16_t, scale, 0x02)
    GUEST_FIELD(uint16_t, inverse_scale, 0x04)
    GUEST_FIELD(uint16_t, block_size, 0x06)
    GUEST_FIELD(uint16_t, half_size, 0x08)
    GUEST_FIELD(int16_t, step_x, 0x0A)
    GUEST_FIELD(int16_t, step_y, 0x0C)
    GUEST_FIELD(int16_t, pivot_x, 0x0E)
    GUEST_FIELD(int16_t, pivot_y, 0x10)
    GUEST_FIELD(int16_t, screen_pivot_x, 0x12)
    GUEST_FIELD(int16_t, screen_pivot_y, 0x14)
    GUEST_FIELD(int16_t, pending_pivot_x, 0x16)
    GUEST_FIELD(int16_t, pending_pivot_y, 0x18)
    GUEST_FIELD(int16_t, position_x, 0x1A)
    GUEST_FIELD(int16_t, position_y, 0x1C)
    GUEST_FIELD(uint8_t, place_mode, 0x1E)
};

namespace block_draw {
// Draw-state globals.
inline constexpr uint32_t current_transform = 0x8011FC10;  // u32: the current player's BlockTransform
inline constexpr uint32_t quad = 0x8011FC18;               // BlockQuad: four 10-byte corners
inline constexpr uint32_t quad_corner_size = 10, corner_grid = 0, corner_screen = 6;
inline constexpr uint32_t warp = 0x8011FC40;               // u32 WarpObject
inline constexpr uint32_t quad_mode = 0x8011FC44;          // u8: 1 rectangle, 2 rotated quad
inline constexpr uint32_t rect_step_x = 0x8011FC46, rect_step_y = 0x8011FC48;
inline constexpr uint32_t place_fn = 0x8011FC4C;           // u32 game address of the placement routine
inline constexpr uint32_t state_textures = 0x8011FC50;     // u8
inline constexpr uint32_t state_blend = 0x8011FC51;        // u8
inline constexpr uint32_t alpha = 0x8011FC52;              // u8
inline constexpr uint32_t tile_used = 0x8011FC54;          // u8
inline constexpr uint32_t tile_next = 0x800D0560;          // u8 game data
inline constexpr uint32_t setup_list = 0x800D0568;         // static display list called by every batch
inline constexpr uint32_t tile_area_pointer = 0x8011FCB0, tile_table = 0xDC00;
inline constexpr uint32_t tile_fallback_entry = 15;
inline constexpr uint8_t quad_rect = 1, quad_rotated = 2;
// Placement routines by mode; any other mode gets the registered empty
// routine that follows block_place_rotated, so the lookup always finds one.
inline constexpr uint32_t place_rect_address = 0x8006F39C, place_rotated_address = 0x8006F4B4;
inline constexpr uint32_t place_none_address = 0x8006F7E8;
inline constexpr uint32_t guest_ram_first = 0x80000001, guest_ram_last = 0x803FFFFF;
constexpr uint32_t corner(uint32_t k) { return quad + quad_corner_size * k; }
}  // namespace block_draw

// BlockDisplayObject (352 bytes), BlockDisplayPool, FallingBlockList.
namespace block_objects {
inline constexpr uint32_t current_pool = 0x8011FBF0, current_falling = 0x8011FC00, current_serial = 0x8011FBE0;
inline constexpr uint32_t object_size = 352;
inline constexpr uint32_t in_use = 0x00, pose = 0x02, target = 0x14, moving = 0x26, sprite = 0x28;
// Pool offsets.
inline constexpr uint32_t pool_array = 0, pool_capacity = 4, pool_count = 5, pool_alpha = 6, pool_transform = 8;
// Falling list offsets.
inline constexpr uint32_t list_slots = 0, list_capacity = 4, list_count = 5, list_alpha = 6;
inline constexpr int16_t follow_step = 64, fall_step = 128, fall_limit = 5632;
inline constexpr uint32_t full_message = 0x800DD900, full_detail = 0x800DD918;
}  // namespace block_objects

// BoardView (0xB8 bytes at PlayerRecord+0x6750) and the split-screen layout.
namespace board_view {
inline constexpr uint32_t current_view = 0x8011F260;
inline constexpr uint32_t modelview = 0x10, projection = 0x50, normaliser = 0x90, origin_x = 0xB0, origin_y = 0xB2;
inline constexpr uint32_t player_count = 0x8011EF20, player_index = 0x8011EF21;
inline constexpr uint32_t screen_rect = 0x800CFD60;  // s32 left, top, right, bottom
inline constexpr uint32_t current_stats = 0x8011EF10, score_x = 0x14, score_y = 0x16;
inline constexpr uint32_t preview_one = 0x800D01A0, preview_two = 0x800D01E0, theme_count = 8;
inline constexpr uint32_t bad_count_message = 0x800DD290, bad_count_detail = 0x800DD2B4;
inline constexpr int16_t grid_origin_x = 0x500, grid_origin_y = 0xA00;
// PreviewLayout (22 bytes).
inline constexpr uint32_t layout_size = 22, layout_far_alpha = 0x10, layout_near_alpha = 0x11;
inline constexpr uint32_t layout_far_scale = 0x12, layout_near_scale = 0x14;
}  // namespace board_view

// Block sprites and transforms.
portrt::GuestFunction block_transform_init, block_transform_set_scale, block_transform_set_origin,
    block_transform_set_offset, block_transform_set_size, block_transform_update, block_place_mode_set,
    block_set_alpha, block_place_rect, block_place_rotated, block_screen_to_grid, block_screen_xy_to_grid,
    block_grid_to_screen, block_batch_begin, block_batch_end, block_sprite_init, block_sprite_set_colours,
    block_sprite_fade_colours, block_sprite_set_alpha, block_sprite_fade_alpha, block_sprite_set_tile,
    block_sprite_copy, block_sprite_update, block_sprite_morph_step, block_sprite_draw, block_sprite_render_plain,
    block_sprite_render_waved, block_texture_load_one, block_texture_load_two, block_render_state_set;

// Board block objects and falling blocks.
portrt::GuestFunction block_pool_create, block_pool_free, block_object_alloc, block_object_release,
    block_object_follow, block_objects_follow_all, block_objects_draw_all, falling_list_create, falling_list_free,
    falling_block_slot_alloc, falling_block_step, falling_blocks_step_all, falling_blocks_set_alpha,
    cell_display_reset, block_serial_next;

// Split-screen layout.
portrt::GuestFunction player_layout_setup, board_view_place, layout_one_player, layout_two_players,
    layout_three_players, layout_four_players, board_view_apply, board_view_origin, board_view_reset_projection,
    board_view_reset_modelview;

}  // namespace game
