// The pause menu and its items, the right-aligned clock text of a frame
// count, and the empty frame stub the logo screen calls.

#include "game/pause_menu.hpp"

#include "game/font.hpp"
#include "game/float_convert.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/image_draw.hpp"
#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "game/pad_records.hpp"
#include "game/session.hpp"

namespace game {

namespace {
namespace pm = pause_menu;

// Runs a vertical text menu kept in one heap record, whose address sits in pm::current, and also
// draws a clock string. pause_menu_open allocates the record in mode 1, the next pause_menu_update
// builds font and items and switches to mode 0, and later updates animate the items and read the
// pad. Picking an item calls the guest function stored in it, which dismantles the contents and
// leaves a choice that pause_menu_update returns. The record itself outlives the pick until
// pause_menu_close, so the caller can still read the player from it.
constexpr uint32_t dl_word = frame_state::frame_dl_write_ptr;
constexpr uint32_t effect_player = game_audio::effect_player;
constexpr uint32_t menu_effects = game_audio::sfx_set_menu;
constexpr uint32_t play_effects = game_audio::sfx_set_play;

PauseMenu current_menu(uint8_t* rdram) { return PauseMenu{rdram, read_u32(rdram, pm::current)}; }
PauseMenu menu_arg(uint8_t* rdram, portrt::RegisterContext* ctx) { return PauseMenu{rdram, arg_u32(ctx, 0)}; }
uint32_t item_at(const PauseMenu& menu, uint32_t i) { return menu.items() + PauseMenuItem::record_size * i; }

// Writes one 8-byte command and moves the shared write pointer past it. The pointer is read afresh
// on each call, since text_draw between two calls is handed the address of that same word, not a
// copy of its value.
void append_pipe_sync(uint8_t* rdram) {
    const uint32_t dl = read_u32(rdram, dl_word);
    write_u32(rdram, dl, 0xE7000000);
    write_u32(rdram, dl + 4, 0);
    write_u32(rdram, dl_word, dl + 8);
}

// Moves the focus along one link when there is one.
void follow(uint8_t* rdram, portrt::RegisterContext* ctx, PauseMenu& menu, uint32_t link_offset, bool with_sound) {
    const uint32_t from = menu.focused();
    const uint32_t to = read_u32(rdram, from + link_offset);
    // A link of 0 ends the move before anything is unfocused, so the focus stays put.
    // menu_widget_init clears the four links and pause_menu_build sets just up and down, so right
    // and left end here.
    if (to == 0) return;
    // The focus is kept twice, as a flag in the item and as an address in the menu, and both must
    // change together. An item left with its flag at 1 would keep pulsing.
    call(rdram, ctx, menu_widget_unfocus, from);
    menu.set_focused(to);
    call(rdram, ctx, menu_widget_focus, to);
    if (with_sound) call(rdram, ctx, sfx_play, effect_player, menu_effects, pm::move_effect);
}
}  // namespace

SKF_GAME_FUNCTION(pause_menu_open, 0x80072140, 0x64) {
    const uint8_t player = static_cast<uint8_t>(arg_u32(ctx, 0));
    const uint32_t record = call(rdram, ctx, heap_alloc, PauseMenu::record_size).v0;
    // Stored before the test, so after a failed allocation pm::current is 0 and both update and
    // draw treat the menu as absent.
    write_u32(rdram, pm::current, record);
    if (record == 0) {
        set_result(ctx, 0);
        return;
    }
    PauseMenu menu{rdram, record};
    // Item count, item array and font are still unset here. Shown at 0 keeps pause_menu_draw away
    // from them, and mode 1 makes the next update build them.
    menu.set_shown(0);
    menu.set_mode(1);
    menu.set_player(player);
    set_result(ctx, 1);
}

SKF_GAME_FUNCTION(pause_menu_update, 0x800721D8, 0x70) {
    if (read_u32(rdram, pm::current) == 0) {
        set_result(ctx, static_cast<uint32_t>(-1));
        return;
    }
    PauseMenu menu = current_menu(rdram);
    const uint8_t mode = menu.mode();
    // Cleared before the mode is acted on, because a pick inside pause_menu_run writes the choice
    // returned at the end. A frame without a pick thus returns pm::none and not an old value.
    menu.set_choice(pm::none);
    if (mode == 1) {
        call(rdram, ctx, pause_menu_build, menu.addr());
    } else if (mode == 0) {
        call(rdram, ctx, pause_menu_run, menu.addr());
    }
    set_result(ctx, menu.choice());
}

SKF_GAME_FUNCTION(pause_menu_draw, 0x80072248, 0x98) {
    if (read_u32(rdram, pm::current) == 0) return;
    const PauseMenu menu = current_menu(rdram);
    // Shown becomes 1 in pause_menu_run and 0 again in pause_menu_dismantle, so the loop below
    // does not walk an unbuilt or freed item array.
    if (menu.shown() != 1) return;
    call(rdram, ctx, sprite_mode_begin, dl_word);
    for (uint32_t i = 0; i < menu.item_count(); ++i) call(rdram, ctx, menu_widget_draw, item_at(menu, i));
    call(rdram, ctx, sprite_mode_end, dl_word);
}

SKF_GAME_FUNCTION(pause_menu_close, 0x800721A4, 0x34) {
    call(rdram, ctx, wait_frame);
    // This frees the record alone. Items and font must already be gone through
    // pause_menu_dismantle, since their addresses are lost with the record.
    call(rdram, ctx, heap_free, read_u32(rdram, pm::current));
    write_u32(rdram, pm::current, 0);
}

SKF_GAME_FUNCTION(pause_menu_build, 0x80071BF0, 0x1FC) {
    PauseMenu menu = menu_arg(rdram, ctx);
    call(rdram, ctx, sfx_set_load, menu_effects);
    call(rdram, ctx, font_load, menu.font(), pm::font_entry);
    menu.set_item_count(pm::item_count);
    menu.set_items(call(rdram, ctx, heap_alloc, menu.item_count() * PauseMenuItem::record_size).v0);
    for (uint32_t i = 0; i < pm::item_count; ++i) {
        call(rdram, ctx, menu_widget_init, item_at(menu, i), menu.font(), pm::item_texts[i], pm::centre_x,
             pm::item_baselines[i]);
    }
    // A ring: down from the last item is the first, up from the first the last.
    for (uint32_t i = 0; i < pm::item_count; ++i) {
        PauseMenuItem item{rdram, item_at(menu, i)};
        item.set_down(item_at(menu, (i + 1) % pm::item_count));
        // The count is added before 1 is taken off because i is unsigned: with three items, item 0
        // gives (0 + 3 - 1) % 3 = 2, while 0 - 1 would wrap to a huge number.
        item.set_up(item_at(menu, (i + pm::item_count - 1) % pm::item_count));
    }
    // These are guest addresses, which pause_menu_navigate hands to call_at. They must be set
    // after menu_widget_init, which clears the field.
    PauseMenuItem{rdram, item_at(menu, 0)}.set_callback(pm::pick_resume_vram);
    PauseMenuItem{rdram, item_at(menu, 1)}.set_callback(pm::pick_leave_vram);
    PauseMenuItem{rdram, item_at(menu, 2)}.set_callback(pm::pick_end_vram);
    menu.set_focused(item_at(menu, 0));
    call(rdram, ctx, menu_widget_focus, item_at(menu, 0));
    // The first controller's pad, whoever paused.
    call(rdram, ctx, pad_input_reset, pad_record::of(0));
    // Not drawn in the frame it is built.
    menu.set_shown(0);
    menu.set_mode(0);
}

SKF_GAME_FUNCTION(pause_menu_run, 0x800720C0, 0x80) {
    PauseMenu menu = menu_arg(rdram, ctx);
    menu.set_shown(1);
    for (uint32_t i = 0; i < menu.item_count(); ++i) call(rdram, ctx, menu_widget_update, item_at(menu, i));
    // Navigation comes after the loop because a pick frees the item array; nothing here touches an
    // item afterwards.
    call(rdram, ctx, pause_menu_navigate, menu.addr());
}

SKF_GAME_FUNCTION(pause_menu_navigate, 0x80071E58, 0x268) {
    PauseMenu menu = menu_arg(rdram, ctx);
    const uint32_t pressed = read_u32(rdram, pad_record::of(menu.player()) + pad_record::new_buttons);
    // Each test sees the focus as the one before left it.
    if (pressed & button::up) follow(rdram, ctx, menu, PauseMenuItem::up_offset, true);
    if (pressed & button::down) follow(rdram, ctx, menu, PauseMenuItem::down_offset, true);
    if (pressed & button::right) follow(rdram, ctx, menu, PauseMenuItem::right_offset, false);
    if (pressed & button::left) follow(rdram, ctx, menu, PauseMenuItem::left_offset, false);
    if (pressed & button::a) {
        // The focus is read after the four direction tests, so down and A pressed together on item
        // 0 pick item 1.
        const uint32_t callback = PauseMenuItem{rdram, menu.focused()}.callback();
        if (callback != 0) {
            call(rdram, ctx, sfx_play, effect_player, menu_effects, pm::select_effect);
            call_at(rdram, ctx, callback, menu.addr());
        }
    }
}

SKF_GAME_FUNCTION(pause_menu_dismantle, 0x80071DEC, 0x6C) {
    PauseMenu menu = menu_arg(rdram, ctx);
    call(rdram, ctx, wait_frame);
    // The count and the array pointer keep their values: the owner closes the menu this frame.
    call(rdram, ctx, heap_free, menu.items());
    call(rdram, ctx, image_free, menu.font());
    call(rdram, ctx, pad_input_reset, pad_record::of(0));
    // With shown at 0, the pause_menu_draw later in the same pause_frame returns before it reads
    // the freed array.
    menu.set_shown(0);
    menu.set_mode(0);
    call(rdram, ctx, wait_frame);
    call(rdram, ctx, wait_frame);
}

SKF_GAME_FUNCTION(pause_menu_pick_resume, 0x80071B44, 0x44) {
    PauseMenu menu = menu_arg(rdram, ctx);
    // The menu effects give way to the play effects around the dismantling. The leave pick does
    // not swap them; stage_gallery_close does so when it goes back to play.
    call(rdram, ctx, sfx_set_unload);
    call(rdram, ctx, pause_menu_dismantle, menu.addr());
    call(rdram, ctx, sfx_set_load, play_effects);
    menu.set_choice(pm::resume);
}

SKF_GAME_FUNCTION(pause_menu_pick_leave, 0x80071B88, 0x34) {
    PauseMenu menu = menu_arg(rdram, ctx);
    call(rdram, ctx, pause_menu_dismantle, menu.addr());
    menu.set_choice(pm::leave);
}

SKF_GAME_FUNCTION(pause_menu_pick_end, 0x80071BBC, 0x34) {
    PauseMenu menu = menu_arg(rdram, ctx);
    call(rdram, ctx, pause_menu_dismantle, menu.addr());
    menu.set_choice(pm::end_game);
}

SKF_GAME_FUNCTION(menu_widget_init, 0x80071730, 0x10C) {
    PauseMenuItem item{rdram, arg_u32(ctx, 0)};
    const uint32_t font = arg_u32(ctx, 1), text = arg_u32(ctx, 2);
    const int32_t centre_x = arg_s32(ctx, 3);
    const int32_t baseline = static_cast<int32_t>(stack_arg_u32(rdram, ctx, 4));
    item.set_font(font);
    item.set_text(text);
    const uint32_t width = call(rdram, ctx, text_width, font, text).v0;
    // Halving drops an odd pixel: a text 81 wide around centre 200 starts at 200 - 40 = 160.
    item.set_x(centre_x - static_cast<int32_t>(width >> 1));
    // The record keeps the top edge, so a baseline of 100 with cells 16 high gives 84.
    item.set_y(baseline - Font{rdram, font}.cell_height());
    item.set_red(255);
    item.set_green(255);
    item.set_blue(255);
    item.set_alpha(255);
    // Pulse and step keep what the memory held.
    item.set_callback(0);
    item.set_up(0);
    item.set_down(0);
    item.set_left(0);
    item.set_right(0);
    item.set_focused(0);
}

SKF_GAME_FUNCTION(menu_widget_update, 0x8007183C, 0x204) {
    PauseMenuItem item{rdram, arg_u32(ctx, 0)};
    // Unfocused items leave before pulse and step are read, which hold nothing defined until
    // menu_widget_focus sets them.
    if (item.focused() != 1) return;
    // Scaling by the frame step keeps the pulse speed the same when frames take longer.
    // pause_frame stores a new step after the menu has run, so this one comes from an earlier
    // frame.
    const float frames = static_cast<float>(read_u32(rdram, session::frame_step));
    float pulse = item.pulse() + item.step() * frames;
    item.set_pulse(pulse);
    // The pulse bounces between 0.5 and 1.0. From 0.52 with a step of -0.02 over 2 frames it
    // reaches 0.48, is set to 0.5, and the step turns to 0.02.
    if (pulse >= 1.0f) {
        item.set_pulse(1.0f);
        item.set_step(-item.step());
    }
    // Read again after the upper clamp, so a pulse just set to 1.0 fails the lower test and the
    // step is not turned twice in one call.
    pulse = item.pulse();
    if (pulse <= 0.5f) {
        item.set_pulse(0.5f);
        item.set_step(-item.step());
    }
    // Truncation gives 127 at a pulse of 0.5 and 255 at 1.0. Green and blue stay at 255, so the
    // item shifts between white and a more transparent cyan.
    const uint8_t level = static_cast<uint8_t>(trunc_to_word(255.0f * item.pulse()));
    item.set_red(level);
    item.set_alpha(level);
}

SKF_GAME_FUNCTION(menu_widget_draw, 0x80071A40, 0xC8) {
    const PauseMenuItem item{rdram, arg_u32(ctx, 0)};
    append_pipe_sync(rdram);
    call(rdram, ctx, text_draw, dl_word, item.font(), item.x(), item.y(), item.text(), uint32_t{item.red()},
         uint32_t{item.green()}, uint32_t{item.blue()}, uint32_t{item.alpha()});
    append_pipe_sync(rdram);
}

SKF_GAME_FUNCTION(menu_widget_focus, 0x80071B08, 0x24) {
    PauseMenuItem item{rdram, arg_u32(ctx, 0)};
    item.set_pulse(1.0f);
    // Reloaded on each focus, since earlier updates may have left the step with the opposite sign.
    item.set_step(read_f32(rdram, pm::pulse_step));
    item.set_focused(1);
}

SKF_GAME_FUNCTION(menu_widget_unfocus, 0x80071B2C, 0x18) {
    PauseMenuItem item{rdram, arg_u32(ctx, 0)};
    // Red and alpha are the two channels the update changes, so restoring them makes the item
    // plain white again.
    item.set_red(255);
    item.set_alpha(255);
    item.set_focused(0);
}

SKF_GAME_FUNCTION(time_draw_right, 0x80071480, 0x2B0) {
    namespace tt = time_text;
    const uint32_t frames = arg_u32(ctx, 0), font = arg_u32(ctx, 1);
    const int32_t right = arg_s32(ctx, 2), y = arg_s32(ctx, 3);
    const uint32_t red = stack_arg_u32(rdram, ctx, 4), green = stack_arg_u32(rdram, ctx, 5);
    const uint32_t blue = stack_arg_u32(rdram, ctx, 6), alpha = stack_arg_u32(rdram, ctx, 7);
    uint32_t s = frames / 60;
    // Kept: these 60 hours of seconds show as 0.
    if (s >= tt::blank_first && s <= tt::blank_last) s = 0;
    // The range test above sees the uncapped count, so a value inside that range shows as 0 and
    // not as the cap.
    if (s > tt::most_seconds) s = tt::most_seconds;
    GuestFrame frame(ctx, tt::buffer_bytes);
    const uint32_t buffer = frame.addr(0);
    const uint32_t minutes = s / 60, seconds = s % 60;
    // Digits are split here and passed one by one. 7530 frames are 125 seconds and give 2, 0, 5;
    // 754 seconds give 1, 2, 3, 4; 3725 seconds give 1, 0, 2, 0, 5.
    if (s < 600) {
        call(rdram, ctx, format_to_buffer, buffer, tt::minutes_format, minutes, seconds / 10, seconds % 10);
    } else if (s < 3600) {
        call(rdram, ctx, format_to_buffer, buffer, tt::ten_minutes_format, minutes / 10, minutes % 10, seconds / 10,
             seconds % 10);
    } else {
        const uint32_t in_hour = (s % 3600) / 60;
        call(rdram, ctx, format_to_buffer, buffer, tt::hours_format, s / 3600, in_hour / 10, in_hour % 10,
             seconds / 10, seconds % 10);
    }
    // The width is measured after formatting because the digit count varies. A text 40 wide with
    // its right edge at 300 starts at 260.
    const uint32_t width = call(rdram, ctx, text_width, font, buffer).v0;
    call(rdram, ctx, text_draw, dl_word, font, right - static_cast<int32_t>(width), y, buffer, red, green, blue,
         alpha);
}

SKF_GAME_FUNCTION(noop_frame_stub, 0x800722E0, 0x20) {}

}  // namespace game
