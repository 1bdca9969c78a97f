#pragma once
// The callbacks the menu pages name by address: the option stores, the
// starts of a one-player and a multi-player game, the player-slot reset and
// the records pages.

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

namespace callback_globals {
inline constexpr uint32_t save_block_ptr = 0x8011FCF0;     // u32 SaveBlock
inline constexpr uint32_t music_setting = 0x800D4DD0;      // u8
inline constexpr uint32_t music_player = 0x80120A70;       // MusicPlayer
inline constexpr uint32_t game_mode = 0x8011EEEC;          // u8 `GameMode`
inline constexpr uint32_t versus_style = 0x8011EAED;       // u8, byte +5 of the session's versus record
inline constexpr uint32_t pad_poll_count = 0x800CFED4;     // s16
inline constexpr uint32_t exit_request = 0x800D3CF0;       // u8 `menu_exit_request`
inline constexpr uint32_t confirm_ready = 0x800D3D34;      // u8: the four-slot page may be confirmed
inline constexpr uint32_t guest_name_used = 0x800D2E1C;    // u16
inline constexpr uint32_t pak_scan_request = 0x800D3DD8;   // u8
inline constexpr uint32_t dl_write_ptr = 0x800E20C0;       // u32
inline constexpr uint32_t profile_copies = 0x8011EB3C;     // PlayerProfile[4]
inline constexpr uint32_t profile_list_head = 0x800D2D80;  // ProfileNode
inline constexpr uint32_t second_static = 0x800D2D98;      // ProfileNode
inline constexpr uint32_t font9 = 0x80128FA0;
}  // namespace callback_globals

// Page data the callbacks read: cycler choices and the records view.
namespace callback_data {
inline constexpr uint32_t opponent_choice = 0x800D57A0;  // u8: 0 none, n a computer player of skill n - 1
inline constexpr uint32_t single_mode_choice = 0x800D5688;
inline constexpr uint32_t multi_mode_choice = 0x800D5AC0;
inline constexpr uint32_t versus_choice = 0x800D5CE4;
inline constexpr uint32_t multi_slots = 0x800D5AC4;  // 4 slot records of 100 bytes
inline constexpr uint32_t slot_size = 100;
inline constexpr uint32_t records_view = 0x800D5014;  // word +8: the ProfileNode shown
}  // namespace callback_data

namespace callback_layout {
inline constexpr uint32_t slider_value = 0x3B0;  // u8 of a MenuSlider
inline constexpr uint32_t choice_current = 0x0C;  // u8 of a MenuChoiceSet
inline constexpr uint32_t view_node = 0x08;       // u32 of the records view and the prompt record
// Slot record bytes.
inline constexpr uint32_t slot_node = 0x08, slot_owner = 0x5C, slot_sub_state = 0x5D, slot_confirmed = 0x61,
                          slot_delay = 0x62;
// ProfileNode and PlayerProfile bytes.
inline constexpr uint32_t node_kind = 0x0B, node_profile = 0x0C;
inline constexpr uint32_t copy_identity_a = 0x09, copy_identity_b = 0x0A, copy_picked = 0xD0, copy_size = 216;
inline constexpr uint8_t kind_shared = 9, kind_guest = 14, kind_new_name = 15;
inline constexpr uint8_t sub_state_refresh = 0xFE, nobody = 0xFF;
}  // namespace callback_layout

// Option callbacks: a0 MenuSlider (volumes) or MenuChoiceSet (mode, versus).
portrt::GuestFunction option_music_volume_set, option_effect_volume_set, option_music_setting_store,
    option_game_mode_set, option_versus_style_set;
portrt::GuestFunction one_player_start;    // a0 the one-slot page's slot record
portrt::GuestFunction multi_player_start;  // no argument
portrt::GuestFunction player_slots_reset;  // no argument
// a0 MenuChoiceSet, a1 the reveal's float bits.
portrt::GuestFunction records_page_draw;
// a0 records view, a1 the reveal's float bits.
portrt::GuestFunction records_summary_page_draw, records_table_mode0_draw, records_table_mode1_draw,
    records_table_mode2_draw;
portrt::GuestFunction records_prompt_draw;  // a0 a record whose word +8 is a ProfileNode

}  // namespace game
