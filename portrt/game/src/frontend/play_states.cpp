// The handlers of the play states: play (9), play paused under the pause
// menu (11), the demonstration game (12) and the 3D backdrop alone (13).

#include "game/backdrop.hpp"
#include "game/frame.hpp"
#include "game/kit.hpp"
#include "game/pause_menu.hpp"
#include "game/play_clock.hpp"
#include "game/screen_flow.hpp"
#include "game/session.hpp"
#include "game/stage_gallery.hpp"

namespace game {

namespace {
namespace sf = screen_flow;

// Runs one frame of play, paused play, demonstration play or the bare backdrop, and moves the
// screen state on when that frame ends its mode. The three handlers with a session store the
// elapsed frame count before they update and draw it. Play and demonstration frames then act on
// the outcome byte of the session, while a paused frame acts on the choice the pause menu
// returned.
void store_frame_step(uint8_t* rdram, portrt::RegisterContext* ctx) {
    write_u32(rdram, session::frame_step, call(rdram, ctx, play_clock_frames).v0);
}

void session_frame(uint8_t* rdram, portrt::RegisterContext* ctx) {
    call(rdram, ctx, session_update, session::address);
    call(rdram, ctx, session_draw, session::address);
}

uint8_t session_request(const uint8_t* rdram) { return read_u8(rdram, session::address + session::outcome); }
}  // namespace

SKF_GAME_FUNCTION(pause_frame, 0x8006CC80, 0x118) {
    // The menu runs before the session, so a pick of this frame is acted on below.
    const int32_t choice = static_cast<int32_t>(call(rdram, ctx, pause_menu_update).v0);
    store_frame_step(rdram, ctx);
    session_frame(rdram, ctx);
    // Drawn after the session, so the menu's commands come later in the display list and land on
    // top. After a pick the menu is already hidden and adds nothing.
    call(rdram, ctx, pause_menu_draw);
    switch (choice) {
        case pause_menu::leave: {
            // Read before the close frees the record.
            const uint8_t player = PauseMenu{rdram, read_u32(rdram, pause_menu::current)}.player();
            call(rdram, ctx, pause_menu_close);
            // stage_gallery_close looks at this value; play reaches its default branch, which
            // resumes the session.
            write_u8(rdram, sf::screen_return, sf::state::play);
            write_u8(rdram, sf::screen_state, sf::state::stage_gallery);
            write_u8(rdram, sf::frame_clear_flag, 1);
            // The 0 turns browsing off, so the gallery ignores A, left and right and stays on the
            // current stage. Input comes from the pad of the player who paused.
            call(rdram, ctx, stage_gallery_open, static_cast<int32_t>(read_s8(rdram, sf::stage_index)),
                    0u, player);
            break;
        }
        case pause_menu::resume:
            call(rdram, ctx, pause_menu_close);
            call(rdram, ctx, session_resume, session::address);
            write_u8(rdram, sf::screen_state, sf::state::play);
            write_u8(rdram, sf::frame_clear_flag, 1);
            break;
        case pause_menu::end_game:
            call(rdram, ctx, pause_menu_close);
            call(rdram, ctx, session_finish);
            break;
        default: break;
    }
}

SKF_GAME_FUNCTION(play_frame, 0x8006CD98, 0x98) {
    store_frame_step(rdram, ctx);
    session_frame(rdram, ctx);
    switch (session_request(rdram)) {
        case session::game_over: call(rdram, ctx, session_finish); break;
        case session::pause_requested: {
            const uint8_t player = read_u8(rdram, session::address + session::pausing_player);
            // Without a menu play goes on; the paused session asks again next frame.
            if (call(rdram, ctx, pause_menu_open, player).v0 != 0) {
                write_u8(rdram, sf::screen_state, sf::state::paused);
                // Cleared while the menu is up; the leave and resume cases of pause_frame set it
                // back to 1.
                write_u8(rdram, sf::frame_clear_flag, 0);
            }
            break;
        }
        default: break;
    }
}

SKF_GAME_FUNCTION(demo_frame, 0x8006CE30, 0xAC) {
    write_u32(rdram, sf::demo_frame_count, static_cast<uint32_t>(read_s32(rdram, sf::demo_frame_count) + 1));
    store_frame_step(rdram, ctx);
    session_frame(rdram, ctx);
    // A finished game raises the counter to the limit, so it leaves through the same teardown as a
    // demonstration that ran its full time, and in this same frame.
    if (session_request(rdram) == session::game_over) write_u32(rdram, sf::demo_frame_count, sf::demo_frames);
    if (read_s32(rdram, sf::demo_frame_count) >= sf::demo_frames) {
        call(rdram, ctx, wait_frame);
        call(rdram, ctx, session_teardown);
        write_u8(rdram, sf::screen_state, sf::state::menu_return);
        // Back to 0 so that the next demonstration gets its full length.
        write_u32(rdram, sf::demo_frame_count, 0);
    }
}

SKF_GAME_FUNCTION(backdrop_frame, 0x8006CEDC, 0x2C) {
    const uint32_t dl = read_u32(rdram, frame_state::frame_dl_write_ptr);
    // backdrop3d_draw takes the write pointer by value and returns the new one. Without storing
    // it, the next commands would overwrite those of the backdrop.
    write_u32(rdram, frame_state::frame_dl_write_ptr, call(rdram, ctx, backdrop3d_draw, dl).v0);
}

}  // namespace game
