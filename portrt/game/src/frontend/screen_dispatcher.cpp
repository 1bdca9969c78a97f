// The screen-state dispatcher: once per frame it runs the handler of the
// state in `ScreenState`; state 17 is its own 30-frame return to the menus.

#include "game/end_screen.hpp"
#include "game/fe_scene.hpp"
#include "game/kit.hpp"
#include "game/menu_screen.hpp"
#include "game/pak_screen.hpp"
#include "game/screen_flow.hpp"
#include "game/stage_gallery.hpp"
#include "game/stage_scene.hpp"

namespace game {

namespace {
namespace sf = screen_flow;

void menu_return_countdown_step(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const int32_t left = read_s32(rdram, sf::menu_return_countdown) - 1;
    if (left != 0) {
        write_u32(rdram, sf::menu_return_countdown, static_cast<uint32_t>(left));
        return;
    }
    write_u32(rdram, sf::menu_return_countdown, sf::menu_return_frames);
    write_u8(rdram, sf::screen_state, sf::state::menus);
    call(rdram, ctx, fe_scene_open_main, 0u);
    write_u8(rdram, sf::frame_clear_flag, 1);
}
}  // namespace

SKF_GAME_FUNCTION(func_8006CF14, 0x8006CF14, 0x17C) {
    const uint8_t state = read_u8(rdram, sf::screen_state);
    // A state past the table idles, frame after frame, until someone writes a valid one.
    if (state >= sf::state_count) return;
    switch (state) {
        case 0: call(rdram, ctx, func_80061740); break;
        case 1: call(rdram, ctx, func_80080B50); break;
        case 2: call(rdram, ctx, model_screen_update); break;
        case 3: call(rdram, ctx, func_8007F344); break;
        case 4: call(rdram, ctx, menu_screen_update); break;
        // Both functions run even when the first has written another state.
        case 7:
            call(rdram, ctx, func_800444A4);
            call(rdram, ctx, func_80045968);
            break;
        case 8:
            call(rdram, ctx, func_80046A34);
            call(rdram, ctx, stage_gallery_draw);
            break;
        case 9: call(rdram, ctx, play_frame); break;
        case 10: call(rdram, ctx, end_screen_frame); break;
        case 11: call(rdram, ctx, pause_frame); break;
        case 12: call(rdram, ctx, demo_frame); break;
        case 13: call(rdram, ctx, backdrop_frame); break;
        case 14: call(rdram, ctx, func_8004AD7C); break;
        case 16: call(rdram, ctx, textpages_screen_update); break;
        case 17: menu_return_countdown_step(rdram, ctx); break;
        default: break;  // 5, 6 and 15 have no screen
    }
}

// The trace points between the steps of gameplay and menu code: one empty
// function under four addresses.
SKF_GAME_FUNCTION(debug_checkpoint, 0x8006CF08, 0xC) {}
SKF_TABLE_ENTRY(0x8006D1E0, 0xC, debug_checkpoint);
SKF_TABLE_ENTRY(0x8006D1EC, 0xC, debug_checkpoint);
SKF_TABLE_ENTRY(0x8007AA50, 0xC, debug_checkpoint);

}  // namespace game
