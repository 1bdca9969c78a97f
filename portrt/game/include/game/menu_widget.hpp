#pragma once
// The menu widget: the list selector of the name and music pages with its
// Controller Pak storage, message boxes and name entry, all one game function
// that keeps its state in the MenuWidget record, the name list and globals.

#include <cstdint>

#include "portrt/context.hpp"
#include "game/pak_note.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct MenuWidget : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 100;
    GUEST_FIELD(uint8_t, entry_cursor, 0x04)  // name entry: 0..8
    GUEST_FIELD(uint8_t, grid_index, 0x05)    // name entry: 0..44
    GUEST_FIELD(uint32_t, node, 0x08)         // the ProfileNode shown
    GUEST_FIELD(int32_t, x, 0x0C)
    GUEST_FIELD(int32_t, y, 0x10)
    GUEST_FIELD(uint32_t, frame_image, 0x14)  // drawn behind an owned or closed slot
    GUEST_FIELD(uint8_t, operator_pad, 0x5C)  // 255 = nobody; also the pak channel
    GUEST_FIELD(uint8_t, sub_state, 0x5D)
    GUEST_FIELD(uint8_t, controller_status, 0x5E)
    GUEST_FIELD(uint8_t, pak_ready, 0x5F)
    GUEST_FIELD(uint8_t, kind, 0x60)
    GUEST_FIELD(uint8_t, confirmed, 0x61)
    GUEST_FIELD(uint8_t, start_delay, 0x62)
    static constexpr uint8_t nobody = 255;
};

namespace widget_kind {
inline constexpr uint8_t inert = 0xF8, music = 0xF9, browse = 0xFA, save_to_pak = 0xFB, pick = 0xFC,
                         per_player = 0xFD, move = 0xFE, erase = 0xFF;
}

namespace widget_state {
inline constexpr uint8_t browse = 0, name_entry = 1, closing = 0xF6, music_list = 0xF7, refresh = 0xFE;
// Message boxes.
inline constexpr uint8_t repair_error_11 = 0xE9, repair_error_2 = 0xEA, repair_failed = 0xEB, repaired = 0xEC,
                         repair_offer = 0xED, moved_to_cartridge = 0xEE, pak_full = 0xEF, no_pak = 0xF0,
                         deleted = 0xF1, points_banked = 0xF2, name_limit = 0xF3, moved_to_pak = 0xF4,
                         pak_error = 0xFA, delete_question = 0xFB;
}  // namespace widget_state

// Kinds in a ProfileNode's low nibble the widget knows.
namespace node_kind {
inline constexpr uint8_t music_track = 3, fixed_a = 4, fixed_b = 9, naming = 0xB, on_pak = 0xC, on_cartridge = 0xD,
                         head = 0xE, new_name = 0xF;
}


namespace widget_globals {
inline constexpr uint32_t menu_cursor = 0x800D3D00;             // s32[4]
inline constexpr uint32_t menu_cursor_prev_index = 0x800D3D10;  // s32[4]
inline constexpr uint32_t menu_input_lock = 0x800D3D94;         // u8
inline constexpr uint32_t menu_reload_request = 0x800D3D88;     // u8
inline constexpr uint32_t menu_exit_request = 0x800D3CF0;       // u8
inline constexpr uint32_t widget_dialog_lock = 0x800D3DD4;      // u8
inline constexpr uint32_t pak_scan_request = 0x800D3DD8;        // u8
inline constexpr uint32_t dialog_points = 0x800D3DD0;           // u32
inline constexpr uint32_t scan_letter_counter = 0x800D3DE8;     // u32
inline constexpr uint32_t scan_first_letter = 0x800D3DEC;       // u8, page data
inline constexpr uint32_t scan_error = 0x800D3DF0;              // u32
inline constexpr uint32_t points_text = 0x80129018;             // u32: heap text of the banked-points message
inline constexpr uint32_t message_box_image = 0x80129028;       // u32 ImageHeader
inline constexpr uint32_t step_index = 0x800CF830, step_index_seen = 0x800CF834;    // s8
inline constexpr uint32_t stage_index = 0x800CF838, stage_index_seen = 0x800CF83C;  // s8
inline constexpr uint32_t session_theme = 0x8011EEF8;           // u8
inline constexpr uint32_t special_speed_word = 0x800CFF60;      // u32
inline constexpr uint32_t custom_cpu_settings = 0x800E1F50;     // u8
inline constexpr uint32_t menu_pulse = 0x800D3E24;              // f32
}  // namespace widget_globals

namespace widget_data {
inline constexpr uint32_t list_head = 0x800D2D80;       // the no-name entry
inline constexpr uint32_t new_name_node = 0x800D2D98;   // the new-name entry
inline constexpr uint32_t music_head = 0x800D2DC8;
inline constexpr uint32_t music_head_text = 0x800D3D84;  // u32: a 5-character text
inline constexpr uint32_t music_names = 0x800D3D48;      // u32[15], each name ended by '.'
inline constexpr uint32_t music_tracks_all = 15;
inline constexpr uint32_t name_grid = 0x800D3DA0;        // u8[45]
inline constexpr uint32_t grid_delete_cell = 43, grid_end_cell = 44, grid_cells = 45, grid_row = 15;
inline constexpr uint32_t special_speed_value = 0x800E03D0;  // the float word pattern 2 stores
inline constexpr uint32_t points_format = 0x800DFEC0;
// Nine-character formats of the note name.
inline constexpr uint32_t scan_name_format = 0x800DFC58, save_name_format = 0x800E01E8,
                          move_to_pak_name_format = 0x800E01FC, move_to_cart_name_format = 0x800E0210,
                          delete_name_format = 0x800DFDD4;
// Pages, by their item arrays.
inline constexpr uint32_t single_page_items = 0x800D5850;  // N1
inline constexpr uint32_t multi_page_items = 0x800D5D48;   // N4
inline constexpr uint32_t pak_page_items = 0x800D42B4;
inline constexpr uint32_t pak_page_item8_flags = 0x800D4498;
inline constexpr uint32_t multi_page_widgets = 0x800D5AC4;  // 4 x MenuWidget
inline constexpr uint32_t font_messages = 0x80128F28, font_repair = 0x80128FA0;
}  // namespace widget_data

// One message box: its texts and where they go. A prompt row is drawn left
// to right, each text starting where the stored copy of the one before ends.
enum class PromptColour : uint8_t { yellow, a_label, b_label };
struct WidgetPromptText {
    uint32_t text;
    uint32_t measured;  // 0 for the last text of a row
    PromptColour colour;
};
struct WidgetPromptRow {
    WidgetPromptText texts[4];
    uint32_t count;
};
struct WidgetMessage {
    uint8_t sub_state;
    uint32_t open_word;  // 0 when the message has none
    int32_t box_y;
    int32_t first_y;
    uint32_t font;
    uint32_t lines[4];
    uint32_t line_count;
    int32_t prompt_gap;  // from the last plain line to the first prompt row; later rows are 15 apart
    WidgetPromptRow rows[3];
    uint32_t row_count;
};
inline constexpr uint32_t widget_message_count = 14;
extern const WidgetMessage widget_messages[widget_message_count];
// The message of sub-state s, or nullptr.
const WidgetMessage* widget_message_of(uint8_t sub_state);

portrt::GuestFunction func_80091D60;  // a0 MenuWidget, a1 FrontEndScene, a2 controller, a3 f32 pulse

}  // namespace game
