// The menu screen (state 4): it carries out the request the menus posted or
// prepares the frame's menu input, and the menu driver every screen showing
// the front-end scene shares.

#include "game/boot.hpp"
#include "game/cpu_player.hpp"
#include "game/display_list.hpp"
#include "game/fe_pages.hpp"
#include "game/fe_scene.hpp"
#include "game/font.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/input_ring.hpp"
#include "game/key_repeat.hpp"
#include "game/kit.hpp"
#include "game/menu_page.hpp"
#include "game/menu_screen.hpp"
#include "game/play_clock.hpp"
#include "game/profiles.hpp"
#include "game/random.hpp"
#include "game/screen_flow.hpp"
#include "game/session.hpp"
#include "game/stage_scene.hpp"
#include "game/backdrop.hpp"
#include "game/theme.hpp"

namespace game {

namespace {
namespace mg = menu_globals;
namespace sf = screen_flow;
namespace mw = menu_widget;
// This is the address of the write pointer, not the pointer itself. The draw helpers and the
// DisplayListWriter below all get this same word, so their commands land in one list in the order
// of the calls.
constexpr uint32_t dl_word = frame_state::frame_dl_write_ptr;

// Each way out of the menus passes through here before screen_state changes. The frame wait comes
// before the close, as it does in reload before anything is freed.
void close_scene(uint8_t* rdram, portrt::RegisterContext* ctx) {
    call(rdram, ctx, wait_frame);
    call(rdram, ctx, fe_scene_close);
}

// The theme of a new game: 0 up to the stage reached, at most 7. A negative
// limit is passed on as it is.
uint8_t draw_theme(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // The byte is read as signed, so 0xFF becomes -1 and the range handed to rand_range is 0 to
    // -1. A stage index of 3 draws from 0 to 3, and one of 12 is capped at 7.
    const int32_t limit = static_cast<int8_t>(read_u8(rdram, mg::stage_index));
    const int32_t top = limit < mg::theme_max ? limit : mg::theme_max;
    const uint32_t theme = call(rdram, ctx, rand_range, 0, top).v0;
    write_u8(rdram, session::address + session::theme, static_cast<uint8_t>(theme));
    // The stored byte is what the callers hand to func_80061B18, so the session and that call
    // agree on the theme.
    return read_u8(rdram, session::address + session::theme);
}

// Leaves the menus for play. The theme is drawn and the play sounds are loaded before
// session_setup, and the request is cleared so that a later return to the menu screen doesn't
// start another game.
void start_game(uint8_t* rdram, portrt::RegisterContext* ctx) {
    close_scene(rdram, ctx);
    write_u8(rdram, sf::screen_state, sf::state::play);
    call(rdram, ctx, func_80061B18, static_cast<uint32_t>(draw_theme(rdram, ctx)));
    call(rdram, ctx, sfx_set_load, game_audio::sfx_set_play);
    const int32_t players = static_cast<int16_t>(read_u16(rdram, mg::pad_poll_count));
    call(rdram, ctx, session_setup, players, mg::player_setup_bytes);
    write_u8(rdram, mg::exit_request, mg::request_none);
    call(rdram, ctx, wait_frame);
}

// One draw from 0 to idle_draw_max decides what an idle menu turns into: values above
// idle_demo_max lead to the intro, the others start a demo game. The scene is closed in both
// cases.
void idle_timeout(uint8_t* rdram, portrt::RegisterContext* ctx) {
    close_scene(rdram, ctx);
    const int32_t r = static_cast<int32_t>(call(rdram, ctx, rand_range, 0, mg::idle_draw_max).v0);
    if (r > mg::idle_demo_max) {
        // The request stays: the intro's way back to the menus clears it.
        write_u8(rdram, sf::screen_state, sf::state::intro);
        write_u8(rdram, sf::frame_clear_flag, 1);
        return;
    }
    write_u8(rdram, sf::screen_state, sf::state::demo);
    write_u8(rdram, session::address + mg::session_versus_mode, 0);
    write_u8(rdram, session::address + session::game_mode, 0);
    call(rdram, ctx, func_80061B18, static_cast<uint32_t>(draw_theme(rdram, ctx)));
    call(rdram, ctx, sfx_set_load, game_audio::sfx_set_play);
    call(rdram, ctx, profile_pick, mg::profile_list_head, 0u);
    call(rdram, ctx, cpu_players_create, 1u, 0u, mg::demo_level_random);
    // The demo runs with one player, so the count that start_game would read is set to match the 1
    // given to session_setup.
    write_u16(rdram, mg::pad_poll_count, 1);
    call(rdram, ctx, session_setup, 1u, mg::player_setup_bytes);
    write_u8(rdram, mg::exit_request, mg::request_none);
}

// Called once per frame while the stage request stands, and menu_driver does not run meanwhile. A
// countdown of 3 takes three calls to reach 0; the fourth opens the stage scene. The menu scene is
// closed on the call that finds leave_close_at.
void leave_for_stage(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint8_t left = read_u8(rdram, mg::leave_countdown);
    if (left == mg::leave_close_at) close_scene(rdram, ctx);
    if (left != 0) {
        write_u8(rdram, mg::leave_countdown, static_cast<uint8_t>(left - 1));
        return;
    }
    // The countdown is refilled here, ready for the next time a stage is requested.
    write_u8(rdram, mg::leave_countdown, mg::leave_frames);
    const int32_t selection = static_cast<int8_t>(read_u8(rdram, mg::step_index));
    call(rdram, ctx, stage_scene_open, selection);
    write_u8(rdram, mg::screen_return, mg::route_main_menu);
    write_u8(rdram, sf::screen_state, sf::state::stage_scene);
    write_u8(rdram, mg::exit_request, mg::request_none);
}

uint32_t item_widget(uint8_t* rdram, uint32_t page, uint32_t index) {
    return MenuElement::of(rdram, page, index).second_list();
}
bool settled(const uint8_t* rdram, uint32_t widget) { return read_u8(rdram, widget + mw::operator_) == mw::nobody; }
// The flag sits on the list entry the widget points at, not on the widget, so the widget's node
// must be a valid entry.
bool held_by_first(const uint8_t* rdram, uint32_t widget) {
    const uint32_t node = read_u32(rdram, widget + mw::node);
    return (read_u8(rdram, node + mw::node_flags) & mw::held_by_first) != 0;
}

// Recomputes start_allowed every frame from the widgets' state. On pages other than the two tested
// here the byte keeps its last value.
void start_permission(uint8_t* rdram) {
    const uint32_t page = read_u32(rdram, mg::scene + mg::scene_page);
    if (page == mg::multi_page) {
        const uint32_t w1 = item_widget(rdram, page, 3), w2 = item_widget(rdram, page, 4);
        const uint32_t w3 = item_widget(rdram, page, 5), w4 = item_widget(rdram, page, 6);
        // Players 3 and 4 may only be settled in order.
        const bool allowed = read_u8(rdram, mg::input_lock) == 0 && settled(rdram, w1) && held_by_first(rdram, w1) &&
                             settled(rdram, w2) && !(!settled(rdram, w3) && settled(rdram, w4));
        // With the first two widgets settled, the last two may be both open, both settled, or
        // settled and open in that order. Only the third open with the fourth settled forbids the
        // start.
        write_u8(rdram, mg::start_allowed, allowed ? 1 : 0);
    }
    if (page == mg::single_page) {
        const uint32_t w = item_widget(rdram, page, 3);
        write_u8(rdram, mg::start_allowed, settled(rdram, w) && held_by_first(rdram, w) ? 1 : 0);
    }
}

// Feeds the repeat set of each of the four pads. It has to run before menu_driver, so that code
// reading the repeat words from there sees this frame's buttons.
void menu_key_repeat(uint8_t* rdram, portrt::RegisterContext* ctx) {
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t pad = pad_record::of(i);
        const ButtonRepeatSet set{rdram, pad + pad_record::repeat_set};
        // Two reads are needed: the pad record holds a pointer to the pad state, and the held
        // buttons are that state's first word.
        set.set_held_word(read_u32(rdram, read_u32(rdram, pad + pad_record::pad_state)));
        set.set_pad_word(read_u32(rdram, pad + pad_record::new_buttons));
        const uint32_t frames = call(rdram, ctx, play_clock_frames).v0;
        call(rdram, ctx, button_repeat_update, set.addr(), set.held_word(), frames);
    }
}

// The old assets are freed before the new ones are loaded, so both sets need not fit in memory
// together. The saved song is loaded in between but starts only once the assets and the three
// fonts are back.
void reload(uint8_t* rdram, portrt::RegisterContext* ctx) {
    call(rdram, ctx, wait_frame);
    call(rdram, ctx, fe_scene_free_assets, mg::scene);
    call(rdram, ctx, fe_scene_release, mg::scene);
    const uint32_t save_block = read_u32(rdram, mg::save_block_pointer);
    call(rdram, ctx, music_load_song, read_u32(rdram, save_block + mg::save_song), game_audio::music_player, 1u);
    call(rdram, ctx, wait_frame);
    call(rdram, ctx, fe_scene_load_assets, mg::scene, mg::reload_page, mg::reload_list);
    for (uint32_t k = 0; k < 3; ++k) call(rdram, ctx, font_load, mg::fonts[k], mg::font_entries[k]);
    call(rdram, ctx, wait_frame);
    call(rdram, ctx, music_play, game_audio::music_player);
    // Cleared last; while it is nonzero, each menu_driver call would reload everything again.
    write_u8(rdram, mg::reload_request, 0);
}

void draw_header(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t page) {
    const MenuElement header = MenuElement::of(rdram, page, 0);
    const auto draw = [&] {
        call(rdram, ctx, image_draw, dl_word, header.image(), header.palette(), header.x(), header.y(), header.red(),
             header.green(), header.blue(), header.alpha());
    };
    call(rdram, ctx, sprite_mode_begin, dl_word);
    if (read_u32(rdram, mg::scene + mg::scene_view_state) == 0) {
        // While the parts fly in, the header goes into the picture they show.
        const DisplayListWriter dl{rdram, dl_word};
        // The low 12 bits of the command hold the picture width minus one, so a width of 320 is
        // stored as 319 (0x13F).
        const uint32_t colour_image =
            mg::set_colour_image_rgba16 | ((static_cast<uint32_t>(read_s32(rdram, screen_width)) - 1) & 0xFFF);
        dl.append(mg::pipe_sync, 0);
        // Masking off the top bit turns a KSEG0 address into a physical one: 0x80123450 becomes
        // 0x00123450.
        dl.append(colour_image, read_u32(rdram, mg::scene + mg::scene_background) & 0x7FFFFFFF);
        draw();
        // Drawing must be pointed back at this frame's framebuffer, or the rest of the frame would
        // go into the background picture.
        dl.append(colour_image,
                  mg::framebuffer_base + mg::framebuffer_bytes * read_u16(rdram, frame_state::frame_index));
    } else {
        draw();
    }
    call(rdram, ctx, sprite_mode_end, dl_word);
}
}  // namespace

// At most one request is carried out per call, and such a call ends without menu input or drawing.
// Any other value of the request byte, request_none included, runs a normal menu frame.
SKF_GAME_FUNCTION(menu_screen_update, 0x80090E08, 0x638) {
    switch (read_u8(rdram, mg::exit_request)) {
        case mg::request_start: start_game(rdram, ctx); return;
        case mg::request_idle: idle_timeout(rdram, ctx); return;
        case mg::request_stage: leave_for_stage(rdram, ctx); return;
        case mg::request_backdrop:
            close_scene(rdram, ctx);
            write_u8(rdram, sf::screen_state, sf::state::backdrop);
            call(rdram, ctx, backdrop3d_create, 1u);
            write_u8(rdram, mg::exit_request, mg::request_none);
            return;
        case mg::request_text_pages:
            close_scene(rdram, ctx);
            write_u8(rdram, sf::screen_state, sf::state::text_pages);
            write_u8(rdram, mg::exit_request, mg::request_none);
            return;
        default: break;
    }
    start_permission(rdram);
    menu_key_repeat(rdram, ctx);
    call(rdram, ctx, menu_driver);
}

SKF_GAME_FUNCTION(menu_driver, 0x8009D5E4, 0x35C) {
    // The header is the one of the page current at entry, even when the switch below changes pages.
    const uint32_t page = read_u32(rdram, mg::scene + mg::scene_page);
    if (read_u8(rdram, mg::reload_request) != 0) reload(rdram, ctx);
    if (read_u32(rdram, mg::scene + mg::scene_view_state) == 0) call(rdram, ctx, fe_scene_draw, mg::scene);
    // The state is read again after the draw, so a view that reached 1 during fe_scene_draw is
    // torn down in the same frame. Moving on to 2 makes the frees happen once, and draw_header
    // then draws straight to the screen.
    if (read_u32(rdram, mg::scene + mg::scene_view_state) == 1) {
        call(rdram, ctx, heap_free, read_u32(rdram, mg::scene + mg::scene_background));
        write_u32(rdram, mg::scene + mg::scene_background, 0);
        call(rdram, ctx, fe_scene_view_free, mg::scene);
        write_u32(rdram, mg::scene + mg::scene_view_state, 2);
    }
    const uint32_t index = read_u32(rdram, mg::scene_index);
    // The table holds 4-byte scene pointers, so index 3 reads the word at offset 12.
    call(rdram, ctx, fe_scene_switch, read_u32(rdram, mg::scene_table + 4 * index));
    draw_header(rdram, ctx, page);
    call(rdram, ctx, menu_page_frame, mg::scene);
}

}  // namespace game
