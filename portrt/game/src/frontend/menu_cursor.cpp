// The menu cursor's moves through the selectable items of the current page,
// with wrap-around and sounds, and the return to the parent page, which puts
// the name-list selectors of the page being left back to their start.

#include "game/fe_scene.hpp"
#include "game/game_audio.hpp"
#include "game/kit.hpp"
#include "game/menu_callbacks.hpp"
#include "game/menu_screen.hpp"
#include "game/profiles.hpp"
#include "game/random.hpp"

namespace game {

namespace {
namespace mg = menu_globals;
namespace mw = menu_widget;

bool is_terminator(const MenuElement& item) { return (item.flags() & MenuElement::terminator) != 0; }
bool selectable(const MenuElement& item) {
    return (item.flags() & MenuElement::not_selectable) == 0 || (item.flags() & MenuElement::has_widget) != 0;
}
void plain_look(const MenuElement& item) {
    item.set_red(MenuElement::plain_colour);
    item.set_green(MenuElement::plain_colour);
    item.set_blue(MenuElement::plain_colour);
    item.set_alpha(MenuElement::plain_alpha);
}
void effect(uint8_t* rdram, portrt::RegisterContext* ctx, uint8_t number) {
    call(rdram, ctx, sfx_play, game_audio::effect_player, game_audio::sfx_set_menu, static_cast<uint32_t>(number));
}

// The start both moves share. Returns false when the move is refused; else
// the page and its item count (items before the terminator).
bool move_start(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t scene, uint32_t& page, int32_t& count) {
    call(rdram, ctx, rand_range, 0, 255);  // only advances the generator
    if (read_u8(rdram, mg::input_lock) != 0) {
        effect(rdram, ctx, mg::effect_refused);
        return false;
    }
    if (read_u32(rdram, scene + mg::scene_view_state) == 0) call(rdram, ctx, fe_scene_parts_clear, scene);
    page = read_u32(rdram, scene + mg::scene_page);
    count = 0;
    for (MenuElement item = MenuElement::of(rdram, page, 0); !is_terminator(item);
         item = MenuElement::of(rdram, page, static_cast<uint32_t>(++count))) {
        if ((item.flags() & MenuElement::not_selectable) == 0) plain_look(item);
    }
    return true;
}


int32_t cursor_prev(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t scene, int32_t cursor, uint32_t previous) {
    uint32_t page = 0;
    int32_t count = 0;
    if (!move_start(rdram, ctx, scene, page, count)) return cursor;
    plain_look(MenuElement::of(rdram, page, static_cast<uint32_t>(cursor)));
    write_u32(rdram, previous, static_cast<uint32_t>(cursor));
    int32_t i = cursor - 1;
    // The header is never examined: the search wraps from item 1 to the last.
    // Mended: a page with nothing to select keeps the cursor, silently,
    // instead of searching for ever.
    for (int32_t tries = 0; i >= 0 && tries <= count; ++tries) {
        if (i == 0) i = count - 1;
        if (i < 0) break;
        if (selectable(MenuElement::of(rdram, page, static_cast<uint32_t>(i)))) {
            effect(rdram, ctx, mg::effect_move);
            return i;
        }
        --i;
    }
    return cursor;
}

int32_t cursor_next(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t scene, int32_t cursor, uint32_t previous) {
    uint32_t page = 0;
    int32_t count = 0;
    if (!move_start(rdram, ctx, scene, page, count)) return cursor;
    write_u32(rdram, previous, static_cast<uint32_t>(cursor));
    plain_look(MenuElement::of(rdram, page, static_cast<uint32_t>(cursor)));
    const auto item = [&](int32_t k) { return MenuElement::of(rdram, page, static_cast<uint32_t>(k)); };
    int32_t i = cursor + 1;
    // The last item is never examined: the search wraps from the one before it
    // to item 0. Mended as above: nothing selectable keeps the cursor.
    for (int32_t tries = 0; !is_terminator(item(i)) && tries <= count; ++tries) {
        if (is_terminator(item(i + 1))) i = 0;
        if (selectable(item(i))) {
            effect(rdram, ctx, mg::effect_move);
            return i;
        }
        ++i;
    }
    return cursor;
}
}  // namespace

SKF_GAME_FUNCTION(menu_cursor_prev, 0x80091440, 0x304) {
    const int32_t to = cursor_prev(rdram, ctx, arg_u32(ctx, 0), arg_s32(ctx, 1), arg_u32(ctx, 2));
    set_result(ctx, static_cast<uint32_t>(to));
}

SKF_GAME_FUNCTION(menu_cursor_next, 0x80091744, 0x348) {
    const int32_t to = cursor_next(rdram, ctx, arg_u32(ctx, 0), arg_s32(ctx, 1), arg_u32(ctx, 2));
    set_result(ctx, static_cast<uint32_t>(to));
}

SKF_GAME_FUNCTION(menu_page_back, 0x80091A8C, 0x2D4) {
    namespace pb = page_back;
    const uint32_t scene = arg_u32(ctx, 0);
    const uint32_t page = read_u32(rdram, scene + mg::scene_page);
    const MenuElement header = MenuElement::of(rdram, page, 0);
    if (header.page() != 0 && read_u32(rdram, mg::page_request) == 0) {
        plain_look(MenuElement::of(rdram, page, read_u32(rdram, mg::cursor)));
        plain_look(MenuElement::of(rdram, page, read_u32(rdram, mg::cursor_prev_index)));
        write_u32(rdram, mg::page_request, header.page());
        write_u32(rdram, mg::page_request_list, header.second_list());
    }
    // The selectors of the page being left go back, request or not.
    for (uint32_t k = 0; k < 4; ++k) {
        const pb::Reset& r = pb::resets[k];
        if (page != r.page) continue;
        call(rdram, ctx, profile_list_prune, read_u32(rdram, r.widget + mw::node));
        write_u32(rdram, r.widget + mw::node, r.list);
        if (r.page == mg::multi_page) {
            for (uint32_t w = 1; w < pb::multi_widgets; ++w)
                write_u32(rdram, r.widget + pb::multi_widget_stride * w + mw::node, r.list);
        }
        write_u8(rdram, r.widget + mw::sub_state, r.sub_state);
        write_u8(rdram, r.widget + mw::kind, r.kind);
        if (r.page == mg::single_page) write_u8(rdram, r.widget + mw::delay, 0);
        if (r.page == mg::multi_page) call(rdram, ctx, player_slots_reset);
    }
}

}  // namespace game
