// The front-end scene's lifecycle: opening it on a page (or on the main
// menu), the page change once a page has settled, and its release and close.

#include "game/copy_fill.hpp"
#include "game/fe_pages.hpp"
#include "game/fe_scene.hpp"
#include "game/font.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/input_ring.hpp"
#include "game/key_repeat.hpp"
#include "game/kit.hpp"
#include "game/pad_records.hpp"
#include "game/random.hpp"
#include "game/rom_archive.hpp"

namespace game {
namespace {

namespace fl = fe_life;
namespace fp = fe_pages;
constexpr uint32_t scene_address = FrontEndScene::address;

// Both openers start the pads afresh: the two button masks each get their own delay and rate, and
// clearing new_buttons drops a press that was waiting from before the menus.
void menu_key_repeat(uint8_t* rdram, portrt::RegisterContext* ctx) {
    for (uint32_t i = 0; i < pad_records::count; ++i) {
        const uint32_t record = pad_record::of(i);
        const uint32_t set = record + pad_record::repeat_set;
        call(rdram, ctx, button_repeat_reset_all, set);
        call(rdram, ctx, button_repeat_configure, set, fl::dpad_mask, fl::dpad_delay, fl::dpad_rate);
        call(rdram, ctx, button_repeat_configure, set, fl::ab_mask, fl::ab_delay, fl::ab_rate);
        write_u32(rdram, record + pad_record::new_buttons, 0);
    }
    write_u32(rdram, pad_record::of(0) + pad_record::last_buttons, 0);
}

// The scene holds the block through its page image field until fe_scene_release frees it. An
// earlier image must be released first, because the field is simply overwritten.
void new_page_image_and_scene(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t scene) {
    const uint32_t block = call(rdram, ctx, heap_alloc, fl::page_image_bytes).v0;
    call(rdram, ctx, fill_halfwords, block, fl::page_image_halfwords, 0u);
    FrontEndScene{rdram, scene}.set_page_image(block);
    call(rdram, ctx, fe_scene_create, scene, -1, 400, 300, block);
}

// The block is sized from the archive entry. It outlives page changes: fe_scene_switch leaves it
// alone and fe_scene_close frees it.
void load_menu_image(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t size = call(rdram, ctx, archive_entry_size, fp::image_archive, fl::menu_image_entry).v0;
    const uint32_t block = call(rdram, ctx, heap_alloc, size).v0;
    write_u32(rdram, fl::menu_image, block);
    call(rdram, ctx, archive_load_entry, fp::image_archive, block, fl::menu_image_entry);
}

void load_fonts(uint8_t* rdram, portrt::RegisterContext* ctx) {
    for (uint32_t k = 0; k < 3; ++k) call(rdram, ctx, font_load, fl::fonts[k], fl::font_entries[k]);
}

void light_main_menu_entries(uint8_t* rdram) {
    for (uint32_t k = 3; k <= 6; ++k) {
        const PageEntry e{rdram, fl::main_list_a + PageEntry::record_size * k};
        e.set_red(255);
        e.set_green(255);
        e.set_blue(255);
        e.set_alpha(PageEntry::default_alpha);
    }
}

void enter_menus(uint8_t* rdram) {
    write_u16(rdram, fl::pad_poll_count, 4);
    write_u8(rdram, fl::menu_action, 0);
}

// The way back from screens 7 and 8 opens the scene over an open one; the
// menu image word, set only by the openers and cleared only by the close,
// tells, and the earlier page's blocks are released instead of lost.
void close_if_open(uint8_t* rdram, portrt::RegisterContext* ctx) {
    if (read_u32(rdram, fl::menu_image) != 0) call(rdram, ctx, fe_scene_close);
}

}  // namespace

SKF_GAME_FUNCTION(fe_scene_open, 0x8009035C, 0x28C) {
    const uint32_t list_a = arg_u32(ctx, 0), list_b = arg_u32(ctx, 1);
    close_if_open(rdram, ctx);
    menu_key_repeat(rdram, ctx);
    enter_menus(rdram);
    call(rdram, ctx, fe_scene_load_assets, scene_address, list_a, list_b);
    new_page_image_and_scene(rdram, ctx, scene_address);
    load_menu_image(rdram, ctx);
    load_fonts(rdram, ctx);
    // Launches the parts, which puts the scene in state 0; fe_scene_draw sets it to 1 when they
    // have landed.
    call(rdram, ctx, fe_scene_layout, scene_address);
    // A request left from an earlier page would make fe_scene_switch change away as soon as the
    // parts land.
    write_u32(rdram, fl::requested_list_a, 0);
    call(rdram, ctx, sfx_set_load, fl::menu_effects);
    light_main_menu_entries(rdram);
}

// Opens on the main lists and, unlike fe_scene_open, sets the page and tile sizes and the cursors
// itself. Only the low byte of the argument counts, and a nonzero value leaves the cursors as they
// were.
SKF_GAME_FUNCTION(fe_scene_open_main, 0x800905E8, 0x3A4) {
    const bool keep_cursor = (arg_u32(ctx, 0) & 0xFF) != 0;
    close_if_open(rdram, ctx);
    menu_key_repeat(rdram, ctx);
    call(rdram, ctx, rand_seed_from_time);
    enter_menus(rdram);
    write_u32(rdram, fe_scene::page_width, 400);
    write_u32(rdram, fe_scene::page_height, 300);
    // An 8 x 8 cut of the 400 x 300 page. 300 / 8 is 37.5, cut to 37, so eight rows step over 296
    // lines.
    write_u32(rdram, fe_scene::tile_width, 50);
    write_u32(rdram, fe_scene::tile_height, 37);
    call(rdram, ctx, fe_scene_load_assets, scene_address, fl::main_list_a, fl::main_list_b);
    new_page_image_and_scene(rdram, ctx, scene_address);
    call(rdram, ctx, sfx_set_load, fl::menu_effects);
    write_u32(rdram, fe_scene::scene_table, scene_address);
    if (!keep_cursor) {
        for (uint32_t k = 0; k < 4; ++k) {
            write_u32(rdram, fp::cursor + 4 * k, k == 0 ? 3 : 0);
            write_u32(rdram, fp::previous_cursor + 4 * k, k == 0 ? 3 : 0);
        }
    }
    write_u32(rdram, fl::scene_index, 0);
    load_menu_image(rdram, ctx);
    light_main_menu_entries(rdram);
    load_fonts(rdram, ctx);
    call(rdram, ctx, fe_scene_layout, scene_address);
    write_u32(rdram, fl::requested_list_a, 0);
}

// Can be called repeatedly: it does nothing until the parts have settled and a list has been
// requested.
SKF_GAME_FUNCTION(fe_scene_switch, 0x80090AC0, 0x348) {
    const FrontEndScene s{rdram, arg_u32(ctx, 0)};
    if (s.state() == 0 || read_u32(rdram, fl::requested_list_a) == 0) return;
    // The x field of a page's terminator entry holds the cursor while the page is away, and the
    // end of this function reads it back. It is saved here, before the load puts another list in
    // the scene.
    const uint32_t old_end = fe_pages_detail::terminator_after_first(rdram, s.page_list());
    if (old_end != 0) {
        PageEntry{rdram, old_end}.set_x(static_cast<int32_t>(read_u32(rdram, fp::cursor)));
        write_u32(rdram, fp::previous_cursor, read_u32(rdram, fp::cursor));
    }
    // The last frame's display list points into the page image, so the frame is waited for before
    // anything is freed.
    call(rdram, ctx, wait_frame);
    call(rdram, ctx, fe_scene_free_assets, s.addr());
    call(rdram, ctx, fe_scene_release, s.addr());
    call(rdram, ctx, fe_scene_load_assets, s.addr(), read_u32(rdram, fl::requested_list_a),
         read_u32(rdram, fl::requested_list_b));
    new_page_image_and_scene(rdram, ctx, s.addr());
    load_fonts(rdram, ctx);
    write_u32(rdram, fl::scene_index, 0);
    write_u32(rdram, fl::requested_list_a, 0);
    // The skip applies to one change only. Without it the parts fly in, except on the two screens
    // tested here.
    if (read_u32(rdram, fl::skip_fly_in) != 0) {
        write_u32(rdram, fl::skip_fly_in, 0);
    } else {
        const uint8_t screen = read_u8(rdram, fl::screen_state);
        if (screen != fl::screen_after_game && screen != fl::screen_pause) call(rdram, ctx, fe_scene_layout, s.addr());
    }
    const uint32_t page = s.page_list();
    if (page == fp::page_d5850 || page == fp::page_d5d48) {
        write_u32(rdram, fp::cursor, 3);
    } else {
        const uint32_t end = fe_pages_detail::terminator_after_first(rdram, page);
        // A page without a terminator entry has no saved cursor, so both cursor words keep their
        // values.
        if (end == 0) return;
        write_u32(rdram, fp::cursor, static_cast<uint32_t>(PageEntry{rdram, end}.x()));
    }
    write_u32(rdram, fp::previous_cursor, read_u32(rdram, fp::cursor));
}

// Frees what a page change replaces and leaves the menu image. Each font word is tested for zero,
// though image_free takes the word's address. The page image field is zeroed after the free, so a
// second release skips it.
SKF_GAME_FUNCTION(fe_scene_release, 0x8009098C, 0xB8) {
    const FrontEndScene s{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, wait_frame);
    for (uint32_t font : fl::fonts)
        if (read_u32(rdram, font) != 0) call(rdram, ctx, image_free, font);
    if (s.page_image() != 0) {
        call(rdram, ctx, heap_free, s.page_image());
        s.set_page_image(0);
    }
    call(rdram, ctx, fe_scene_view_free, s.addr());
}

// Frees the menu image as well as the page's own blocks; zeroing its word tells close_if_open that
// no scene is open.
SKF_GAME_FUNCTION(fe_scene_close, 0x80090A44, 0x7C) {
    call(rdram, ctx, wait_frame);
    if (read_u32(rdram, fl::menu_image) != 0) {
        call(rdram, ctx, heap_free, read_u32(rdram, fl::menu_image));
        write_u32(rdram, fl::menu_image, 0);
    }
    call(rdram, ctx, fe_scene_free_assets, scene_address);
    call(rdram, ctx, fe_scene_release, scene_address);
    write_u32(rdram, fl::requested_list_a, 0);
}

}  // namespace game
