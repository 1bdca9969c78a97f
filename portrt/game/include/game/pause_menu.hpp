#pragma once
// The in-game pause menu: a heap record with three text items linked in a
// ring, driven by the pausing player's pad; the item kit it is built from;
// and the right-aligned clock text of a frame count.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// `PauseMenu`: 140 bytes on the game heap.
struct PauseMenu : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 140;
    static constexpr uint32_t font_offset = 0x04;  // a Font
    GUEST_FIELD(uint8_t, mode, 0x00)               // 1 build on the next update, 0 run
    GUEST_FIELD(uint8_t, choice, 0x01)             // this frame's pick: 0 none, 1, 2, 4
    GUEST_FIELD(uint8_t, item_count, 0x7C)
    GUEST_FIELD(uint32_t, items, 0x80)             // PauseMenuItem array on the heap
    GUEST_FIELD(uint32_t, focused, 0x84)           // the focused PauseMenuItem
    GUEST_FIELD(uint8_t, shown, 0x88)
    GUEST_FIELD(uint8_t, player, 0x89)             // the pausing player: whose PadRecord drives it
    uint32_t font() const { return at(font_offset); }
};

// `PauseMenuItem`: one 52-byte text item with its four neighbours.
struct PauseMenuItem : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 52;
    GUEST_FIELD(int32_t, x, 0x00)
    GUEST_FIELD(int32_t, y, 0x04)
    GUEST_FIELD(uint8_t, red, 0x08)
    GUEST_FIELD(uint8_t, green, 0x09)
    GUEST_FIELD(uint8_t, blue, 0x0A)
    GUEST_FIELD(uint8_t, alpha, 0x0B)
    GUEST_FIELD(float, pulse, 0x0C)
    GUEST_FIELD(float, step, 0x10)
    GUEST_FIELD(uint8_t, focused, 0x14)
    GUEST_FIELD(uint32_t, text, 0x18)
    GUEST_FIELD(uint32_t, font, 0x1C)
    GUEST_FIELD(uint32_t, callback, 0x20)          // guest address called with a0 the PauseMenu, or 0
    GUEST_FIELD(uint32_t, up, 0x24)
    GUEST_FIELD(uint32_t, down, 0x28)
    GUEST_FIELD(uint32_t, left, 0x2C)
    GUEST_FIELD(uint32_t, right, 0x30)
};

namespace pause_menu {
inline constexpr uint32_t current = 0x800D05C0;  // u32 `pause_menu_current`, 0 when none
inline constexpr uint32_t item_texts[3] = {0x800DD990, 0x800DD99C, 0x800DD9A8};
inline constexpr int32_t item_baselines[3] = {130, 150, 170};
inline constexpr int32_t centre_x = 200;
inline constexpr uint32_t item_count = 3;
inline constexpr uint32_t font_entry = 7;
inline constexpr uint32_t pulse_step = 0x800DD9B0;  // f32
inline constexpr uint32_t pick_resume_vram = 0x80071B44, pick_leave_vram = 0x80071B88, pick_end_vram = 0x80071BBC;
inline constexpr uint8_t none = 0, resume = 1, leave = 2, end_game = 4;
inline constexpr uint8_t move_effect = 1, select_effect = 4;
}  // namespace pause_menu

namespace time_text {
inline constexpr uint32_t minutes_format = 0x800DD940;       // m:ss
inline constexpr uint32_t ten_minutes_format = 0x800DD954;   // mm:ss
inline constexpr uint32_t hours_format = 0x800DD96C;         // h:mm:ss
inline constexpr uint32_t buffer_bytes = 20;
inline constexpr uint32_t most_seconds = 35999;
inline constexpr uint32_t blank_first = 5184000, blank_last = 5399999;
}  // namespace time_text

portrt::GuestFunction pause_menu_open;    // a0 player -> v0 1 created, 0 not
portrt::GuestFunction pause_menu_update;  // -> v0 choice, -1 without a menu
portrt::GuestFunction pause_menu_draw, pause_menu_close;
// a0 PauseMenu.
portrt::GuestFunction pause_menu_build, pause_menu_run, pause_menu_navigate, pause_menu_dismantle,
    pause_menu_pick_resume, pause_menu_pick_leave, pause_menu_pick_end;
// a0 item, a1 Font, a2 text, a3 centre x, sp+0x10 baseline y.
portrt::GuestFunction menu_widget_init;
// a0 item.
portrt::GuestFunction menu_widget_update, menu_widget_draw, menu_widget_focus, menu_widget_unfocus;
// a0 frames, a1 Font, a2 right edge x, a3 y; sp+0x10.. red, green, blue, alpha.
portrt::GuestFunction time_draw_right;
portrt::GuestFunction noop_frame_stub;

}  // namespace game
