// Temporary stand-ins for game functions the boot and the frame loop call
// that are not translated yet. Each does the least its callers rely on, and
// each gives way on its own as soon as the translated function with its
// address is linked in (SKF_GAME_STANDIN); delete it then. They are reached
// only through the lookup, never called directly.

#include <cstdint>

#include "game/board.hpp"
#include "game/format.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"

namespace game::standin {

namespace {
// Block layer records of the current player.
namespace block_layer {
constexpr uint32_t current_pool = 0x8011FBF0, current_falling = 0x8011FC00;
constexpr uint32_t object_size = 352;
}  // namespace block_layer
namespace versus {
constexpr uint32_t state = 0x8011FC70, entry_size = 36, entry_count = 4;
}  // namespace versus
namespace block_transform {
constexpr uint32_t current = 0x8011FC10, scale = 2;
constexpr uint32_t player_count = 0x8011EF20;
}  // namespace block_transform
namespace row_effect {
constexpr uint32_t state = 0, finished = 2, frame_done = 3, cells = 8;
constexpr uint32_t collapse = 3;
}  // namespace row_effect

}  // namespace

// The screens the dispatcher runs that are not translated yet. Each hands on
// at once where its screen leads on by itself, else draws nothing.
namespace screens {
constexpr uint32_t screen_state = 0x800CFEE8;  // u8
}
// Replaced by the logo pictures (state 1): on to the intro.
SKF_GAME_STANDIN(func_80080B50, 0x80080B50, 0x300) { write_u8(rdram, screens::screen_state, 3); }
// Replaced by the first screen after the accessory check (state 2): on to the logo pictures.
SKF_GAME_STANDIN(model_screen_update, 0x80083160, 0x1C0) { write_u8(rdram, screens::screen_state, 1); }
// Replaced by the front-end menus (state 4): draws nothing.
SKF_GAME_STANDIN(menu_screen_update, 0x80090E08, 0x638) {}
// Replaced by the text pages (state 16): draws nothing.
SKF_GAME_STANDIN(textpages_screen_update, 0x80083470, 0xF0) {}
// Replaced by the stage scene (state 7): draws nothing.
SKF_GAME_STANDIN(func_800444A4, 0x800444A4, 0x138) {}
SKF_GAME_STANDIN(func_80045968, 0x80045968, 0x274) {}
// Replaced by the stage gallery (state 8): draws nothing and opens nothing.
SKF_GAME_STANDIN(func_80046A34, 0x80046A34, 0xF4) {}
SKF_GAME_STANDIN(stage_gallery_draw, 0x800471F8, 0xF8) {}
SKF_GAME_STANDIN(stage_gallery_open, 0x800472F0, 0x16C) {}
// Replaced by the end-of-game screen (state 10): draws nothing.
SKF_GAME_STANDIN(end_screen_frame, 0x80055744, 0x193C) {}
// Replaced by the accessory-pak screen (state 14): on to the first screen after the check.
SKF_GAME_STANDIN(func_8004AD7C, 0x8004AD7C, 0x57A4) { write_u8(rdram, screens::screen_state, 2); }

// Replaced by the block drawing: the current player's display pool is a heap
// array of free objects handed out in order.
SKF_GAME_STANDIN(block_pool_create, 0x8006EE34, 0xA4) {
    const uint32_t pool = read_u32(rdram, block_layer::current_pool);
    const uint32_t capacity = arg_u32(ctx, 0) & 0xFF, transform = arg_u32(ctx, 1);
    const uint32_t objects = call(rdram, ctx, heap_alloc, capacity * block_layer::object_size).v0;
    call(rdram, ctx, mem_zero, objects, capacity * block_layer::object_size);
    write_u32(rdram, pool, objects);
    write_u8(rdram, pool + 4, static_cast<uint8_t>(capacity));
    write_u8(rdram, pool + 5, 0);
    write_u8(rdram, pool + 6, 255);
    write_u32(rdram, pool + 8, transform);
}

// Replaced by the block drawing: frees the current pool's array.
SKF_GAME_STANDIN(block_pool_free, 0x8006EED8, 0x68) {
    const uint32_t pool = read_u32(rdram, block_layer::current_pool);
    call(rdram, ctx, heap_free, read_u32(rdram, pool));
    write_u32(rdram, pool, 0);
    write_u8(rdram, pool + 4, 0);
    write_u8(rdram, pool + 5, 0);
}

// Replaced by the block drawing: the first free object of the current pool, marked in use (0 when none).
SKF_GAME_STANDIN(block_object_alloc, 0x8006ED94, 0x7C) {
    const uint32_t pool = read_u32(rdram, block_layer::current_pool);
    const uint32_t objects = read_u32(rdram, pool), capacity = read_u8(rdram, pool + 4);
    uint32_t found = 0;
    for (uint32_t i = 0; i < capacity && found == 0; ++i) {
        const uint32_t object = objects + i * block_layer::object_size;
        if (read_u8(rdram, object) == 0) {
            write_u8(rdram, object, 1);
            write_u8(rdram, pool + 5, static_cast<uint8_t>(read_u8(rdram, pool + 5) + 1));
            found = object;
        }
    }
    set_result(ctx, found);
}

// Replaced by the block drawing: the current falling list is a heap array of empty slots.
SKF_GAME_STANDIN(falling_list_create, 0x8006F198, 0x84) {
    const uint32_t list = read_u32(rdram, block_layer::current_falling);
    const uint32_t capacity = arg_u32(ctx, 0) & 0xFF;
    const uint32_t slots = call(rdram, ctx, heap_alloc, capacity * 4).v0;
    call(rdram, ctx, mem_zero, slots, capacity * 4);
    write_u32(rdram, list, slots);
    write_u8(rdram, list + 4, static_cast<uint8_t>(capacity));
    write_u8(rdram, list + 5, 0);
    write_u8(rdram, list + 6, 255);
}

// Replaced by the block drawing: frees the current falling list's slots.
SKF_GAME_STANDIN(falling_list_free, 0x8006F21C, 0x44) {
    const uint32_t list = read_u32(rdram, block_layer::current_falling);
    call(rdram, ctx, heap_free, read_u32(rdram, list));
    write_u32(rdram, list, 0);
    write_u8(rdram, list + 4, 0);
    write_u8(rdram, list + 5, 0);
}

// Replaced by the block drawing: the first empty slot of the current falling list, counted in use.
SKF_GAME_STANDIN(falling_block_slot_alloc, 0x8006F0E0, 0xB8) {
    const uint32_t list = read_u32(rdram, block_layer::current_falling);
    const uint32_t slots = read_u32(rdram, list), capacity = read_u8(rdram, list + 4);
    uint32_t found = 0;
    for (uint32_t i = 0; i < capacity && found == 0; ++i)
        if (read_u32(rdram, slots + 4 * i) == 0) found = slots + 4 * i;
    if (found == 0) found = slots;  // a full list lets the oldest block go
    write_u8(rdram, list + 5, static_cast<uint8_t>(read_u8(rdram, list + 5) + 1));
    set_result(ctx, found);
}

// Replaced by the block drawing: the display part shows nothing and has no place yet.
SKF_GAME_STANDIN(cell_display_reset, 0x8006E9C8, 0x50) {
    const uint32_t part = arg_u32(ctx, 0);
    write_u32(rdram, part + 4, 0);
    write_u8(rdram, part + 1, 0xFF);
    write_u8(rdram, part + 2, 0xFF);
}

// Replaced by the block sprites: colours, tile and sprite state are not kept.
SKF_GAME_STANDIN(block_sprite_set_colours, 0x80070820, 0x40) {}
SKF_GAME_STANDIN(block_sprite_init, 0x800702E4, 0xB4) {}
SKF_GAME_STANDIN(block_sprite_set_tile, 0x80070818, 0x8) {}

// Replaced by the next-piece queue: the queue stays empty.
SKF_GAME_STANDIN(next_queue_fill, 0x80068F10, 0xCC) {}


// The player's sub-records, not translated yet.
// Replaced by the next-piece queue: no slide starts.
SKF_GAME_STANDIN(next_queue_slide_start, 0x800688E0, 0x24) {}
// Replaced by the versus play: no garbage is pending.
SKF_GAME_STANDIN(garbage_phase_start, 0x80072FC4, 0x50) {}
// Replaced by the enclosed-piece sweep: the sweep ends at once without moving blocks.
SKF_GAME_STANDIN(func_8006CB10, 0x8006CB10, 0x170) {
    write_u8(rdram, arg_u32(ctx, 0), 0);
    set_result(ctx, 1);
}
// Replaced by the versus play: the garbage phase ends at once.
SKF_GAME_STANDIN(garbage_phase_update, 0x80072F1C, 0x94) {
    set_result(ctx, 1);
}
// Replaced by the computer player: nothing is noted.
SKF_GAME_STANDIN(cpu_note_garbage_hole, 0x8004376C, 0xA4) {}
// Replaced by the next-piece queue: the queue is ready at once.
SKF_GAME_STANDIN(next_queue_update, 0x80068904, 0x3C) {
    write_u8(rdram, read_u32(rdram, 0x8011FB80) + 1, 1);
}
// Replaced by the next-piece queue: always hands out kind 0.
SKF_GAME_STANDIN(next_queue_take, 0x80068B18, 0x64) {
    set_result(ctx, 0);
}
// Replaced by the hold box: nothing is held.
SKF_GAME_STANDIN(hold_box_unlock, 0x80066464, 0x5C) {}
// Replaced by the computer player: no plan is made.
SKF_GAME_STANDIN(cpu_request_plan, 0x8004370C, 0x60) {}
// Replaced by the hold box: nothing moves.
SKF_GAME_STANDIN(hold_box_update, 0x80066160, 0x40) {}
// Replaced by the block drawing: nothing falls.
SKF_GAME_STANDIN(falling_blocks_step_all, 0x8006EFEC, 0x78) {}
// Replaced by the block drawing: nothing glides.
SKF_GAME_STANDIN(block_objects_follow_all, 0x8006EC4C, 0x74) {}
// Replaced by the split-screen layout: no view is set.
SKF_GAME_STANDIN(board_view_apply, 0x8005FC78, 0x1F0) {}
// Replaced by the block drawing: draws nothing.
SKF_GAME_STANDIN(block_objects_draw_all, 0x8006ECC0, 0xD4) {}
// Replaced by the hold box: draws nothing.
SKF_GAME_STANDIN(hold_box_draw, 0x800661A0, 0x34) {}
// Replaced by the next-piece queue: draws nothing.
SKF_GAME_STANDIN(next_queue_draw, 0x80068940, 0x84) {}

// The falling piece's neighbours, not translated yet.
// Replaced by the piece graphic: keeps the placement, shape and alpha the
// piece control slides and turns (a2 position and a3 pivot packed x:y, the
// angle and alpha in stack words); no block sprites.
SKF_GAME_STANDIN(piece_graphic_init, 0x800653E4, 0xCC) {
    const uint32_t g = arg_u32(ctx, 0), position = arg_u32(ctx, 2), pivot = arg_u32(ctx, 3);
    write_u8(rdram, g + 0x00, static_cast<uint8_t>(stack_arg_u32(rdram, ctx, 5)));
    write_u32(rdram, g + 0x04, arg_u32(ctx, 1));
    write_u16(rdram, g + 0x08, static_cast<uint16_t>(stack_arg_u32(rdram, ctx, 4)));
    write_u16(rdram, g + 0x0A, static_cast<uint16_t>(pivot >> 16));
    write_u16(rdram, g + 0x0C, static_cast<uint16_t>(pivot));
    write_u16(rdram, g + 0x0E, static_cast<uint16_t>(position >> 16));
    write_u16(rdram, g + 0x10, static_cast<uint16_t>(position));
}
// Replaced by the piece graphic: the blocks neither change nor draw.
SKF_GAME_STANDIN(piece_graphic_step, 0x80064F54, 0x5C) {}
SKF_GAME_STANDIN(piece_graphic_draw, 0x80064FB0, 0x1A4) {}
// Replaced by the piece graphic: never fits, so the shadow's drop loop ends at once.
SKF_GAME_STANDIN(piece_graphic_fits, 0x800651C8, 0x70) { set_result(ctx, 0); }
// Replaced by the piece graphic: no block above the line.
SKF_GAME_STANDIN(piece_graphic_any_block_above, 0x80065154, 0x74) { set_result(ctx, 0); }
// Replaced by the piece glow: nothing glows.
SKF_GAME_STANDIN(piece_glow_init, 0x8006553C, 0x88) {}
SKF_GAME_STANDIN(piece_glow_step, 0x800655C4, 0x5C) {}
SKF_GAME_STANDIN(piece_glow_on, 0x80065620, 0x5C) {}
SKF_GAME_STANDIN(piece_glow_off, 0x8006567C, 0x50) {}
SKF_GAME_STANDIN(piece_glow_set_highlight, 0x800656CC, 0x44) {}
// Replaced by the landing-shadow hints: no hint.
SKF_GAME_STANDIN(hint_square_completion, 0x8003DDA8, 0x1F8) { set_result(ctx, 0); }
SKF_GAME_STANDIN(hint_tight_rotation, 0x8003DBC0, 0x1E8) { set_result(ctx, 0); }

// Replaced by versus play: nobody exchanges garbage.
SKF_GAME_STANDIN(versus_knock_out, 0x800726A4, 0x198) {}

// The session's neighbours, not translated yet.
// Replaced by the computer player: no computer player moves.
SKF_GAME_STANDIN(func_8004311C, 0x8004311C, 0x5F0) {}
// Replaced by the versus play: only the array of four zeroed entries, none handed out.
SKF_GAME_STANDIN(versus_setup, 0x8007287C, 0x10C) {
    const uint32_t state = arg_u32(ctx, 0);
    const uint32_t entries = call(rdram, ctx, heap_alloc, versus::entry_count * versus::entry_size).v0;
    call(rdram, ctx, mem_zero, entries, versus::entry_count * versus::entry_size);
    write_u32(rdram, state, entries);
    write_u8(rdram, state + 4, 0);
}
// Replaced by the versus play: frees the entry array.
SKF_GAME_STANDIN(versus_teardown, 0x80072988, 0xFC) {
    const uint32_t state = arg_u32(ctx, 0);
    if (read_u32(rdram, state) != 0) call(rdram, ctx, heap_free, read_u32(rdram, state));
    write_u32(rdram, state, 0);
    write_u8(rdram, state + 5, 0);
}
// Replaced by the versus indicators: draws nothing.
SKF_GAME_STANDIN(versus_draw, 0x80072A84, 0xAC) {}
// Replaced by the computer player: no board copy.
SKF_GAME_STANDIN(cpu_board_copy_create, 0x80041260, 0x3C) {}
// Replaced by the computer player: nothing to release.
SKF_GAME_STANDIN(cpu_board_copy_destroy, 0x8004129C, 0x44) {}
// Replaced by the computer player: nothing to release.
SKF_GAME_STANDIN(cpu_player_destroy, 0x80042B3C, 0x4C) {}
// Neighbours of the player set-up, the line clears, the squares and the end sequence.
// Replaced by the block drawing: the transform keeps no state.
SKF_GAME_STANDIN(block_transform_init, 0x80070D40, 0x180) {}
SKF_GAME_STANDIN(block_transform_set_size, 0x80070D00, 0x30) {}
// Replaced by the block drawing: the screen point is the board point.
SKF_GAME_STANDIN(block_grid_to_screen, 0x80071100, 0x6C) {
    const uint32_t out = arg_u32(ctx, 0), point = arg_u32(ctx, 1);
    write_u16(rdram, out, read_u16(rdram, point));
    write_u16(rdram, out + 2, read_u16(rdram, point + 2));
}
// Replaced by the block sprites: no fade runs.
SKF_GAME_STANDIN(block_sprite_fade_colours, 0x80070860, 0x178) {}
SKF_GAME_STANDIN(block_sprite_fade_alpha, 0x800709EC, 0x48) {}
// Replaced by the hold box: nothing is held or swapped.
SKF_GAME_STANDIN(hold_box_setup, 0x80066518, 0x190) {}
SKF_GAME_STANDIN(hold_box_swap, 0x800661D4, 0x290) {}
SKF_GAME_STANDIN(hold_box_reset, 0x800666A8, 0x28) {}
// Replaced by the split-screen layout: only the scale for the player count.
SKF_GAME_STANDIN(player_layout_setup, 0x80060598, 0xBC) {
    const uint32_t count = read_u8(rdram, block_transform::player_count);
    const uint16_t scale = count <= 1 ? 0xB00 : count == 2 ? 0xA00 : 0x800;
    write_u16(rdram, read_u32(rdram, block_transform::current) + block_transform::scale, scale);
}
// Replaced by the split-screen layout: the board sits at the origin.
SKF_GAME_STANDIN(board_view_origin, 0x8005FE68, 0x38) {
    const uint32_t out = arg_u32(ctx, 0);
    write_u16(rdram, out, 0);
    write_u16(rdram, out + 2, 0);
    set_result(ctx, out);
}
// Replaced by the row clear effects: a row keeps its ten cells until its
// one step removes them, so the rows above drop.
SKF_GAME_STANDIN(row_effect_reset, 0x80069668, 0x1C) {
    const uint32_t r = arg_u32(ctx, 0);
    write_u8(rdram, r + row_effect::state, 0);
    write_u8(rdram, r + 1, 0);
    write_u8(rdram, r + row_effect::finished, 1);
    write_u8(rdram, r + row_effect::frame_done, 1);
}
SKF_GAME_STANDIN(func_800696F4, 0x800696F4, 0x13C) {
    const uint32_t r = arg_u32(ctx, 0);
    const int32_t row = arg_s32(ctx, 1);
    const uint32_t grid = read_u32(rdram, 0x8011FBD0);
    for (uint32_t c = 0; c < 10; ++c)
        write_u32(rdram, r + row_effect::cells + 4 * c, read_u32(rdram, grid + 4 + static_cast<uint32_t>(row) * 40 + 4 * c));
    write_u8(rdram, r + 1, static_cast<uint8_t>(arg_u32(ctx, 2)));
    const bool busy = (arg_u32(ctx, 2) & 0xFF) != 0;
    write_u8(rdram, r + row_effect::state, busy ? row_effect::collapse : 0);
    write_u8(rdram, r + row_effect::finished, busy ? 0 : 1);
}
SKF_GAME_STANDIN(func_8006952C, 0x8006952C, 0x13C) {
    const uint32_t r = arg_u32(ctx, 0);
    if (read_u8(rdram, r + row_effect::state) != 0) {
        for (uint32_t c = 0; c < 10; ++c) call(rdram, ctx, board_cell_remove, read_u32(rdram, r + row_effect::cells + 4 * c));
        write_u8(rdram, r + row_effect::state, 0);
    }
    write_u8(rdram, r + row_effect::finished, 1);
    write_u8(rdram, r + row_effect::frame_done, 1);
    set_result(ctx, 1);
}
// Replaced by the versus play: the next zeroed entry of the array, none exchanges garbage.
SKF_GAME_STANDIN(versus_entry_alloc, 0x8007283C, 0x40) {
    const uint32_t state = read_u32(rdram, versus::state);
    const uint32_t entries = read_u32(rdram, state), handed = read_u8(rdram, state + 4);
    uint32_t entry = 0;
    if (entries != 0 && handed < versus::entry_count) {
        entry = entries + versus::entry_size * handed;
        call(rdram, ctx, mem_zero, entry, versus::entry_size);
        write_u8(rdram, state + 4, static_cast<uint8_t>(handed + 1));
    }
    set_result(ctx, entry);
}
SKF_GAME_STANDIN(versus_entry_init, 0x80072D38, 0xEC) {}
SKF_GAME_STANDIN(versus_entry_set_active, 0x80072E2C, 0x8) {}
SKF_GAME_STANDIN(versus_entry_end_garbage, 0x80072E24, 0x8) {}
SKF_GAME_STANDIN(versus_set_may_target, 0x800723A0, 0x6C) {}
SKF_GAME_STANDIN(versus_set_target, 0x8007240C, 0x88) {}
SKF_GAME_STANDIN(versus_target_prev, 0x80072508, 0x74) {}
SKF_GAME_STANDIN(versus_target_next, 0x8007257C, 0x94) {}
SKF_GAME_STANDIN(versus_attack, 0x80073030, 0x100) {}
SKF_GAME_STANDIN(versus_note_line_clear, 0x80072300, 0x2C) {}
// Replaced by the piece bag: the bag is left as it is and the seed unchanged.
SKF_GAME_STANDIN(piece_bag_init, 0x800713F0, 0x80) {}
// Replaced by the piece control: the piece stays where it is.
SKF_GAME_STANDIN(piece_hard_drop, 0x800676AC, 0x5C) {}
// Replaced by the piece shapes: the bounds of the four stored cells.
SKF_GAME_STANDIN(piece_cell_bounds, 0x80067C1C, 0x100) {
    const uint32_t piece = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    int32_t bounds[4] = {127, 127, -128, -128};
    for (uint32_t b = 0; b < 4; ++b) {
        const int32_t c = read_s8(rdram, piece + 21 + 2 * b), r = read_s8(rdram, piece + 22 + 2 * b);
        bounds[0] = c < bounds[0] ? c : bounds[0];
        bounds[1] = r < bounds[1] ? r : bounds[1];
        bounds[2] = c > bounds[2] ? c : bounds[2];
        bounds[3] = r > bounds[3] ? r : bounds[3];
    }
    for (uint32_t i = 0; i < 4; ++i) write_u16(rdram, out + 2 * i, static_cast<uint16_t>(bounds[i]));
}
// Replaced by the block drawing: the list's alpha only.
SKF_GAME_STANDIN(falling_blocks_set_alpha, 0x8006F064, 0x7C) {
    write_u8(rdram, arg_u32(ctx, 0) + 6, static_cast<uint8_t>(arg_u32(ctx, 1)));
}

}  // namespace game::standin
