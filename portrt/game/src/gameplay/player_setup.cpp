// A player's set-up in its fixed order, its tear-down, the handicap rows and
// line goal, and the human control scheme that turns the pad into the
// falling piece's requests.

#include "game/player_setup.hpp"

#include "game/block_draw.hpp"
#include "game/board.hpp"
#include "game/boot.hpp"
#include "game/game_audio.hpp"
#include "game/hold_box.hpp"
#include "game/input_ring.hpp"
#include "game/line_clears.hpp"
#include "game/pad_records.hpp"
#include "game/piece.hpp"
#include "game/session.hpp"
#include "game/player_loop.hpp"
#include "game/player_stats.hpp"
#include "game/squares.hpp"
#include "game/versus.hpp"
#include "portrt/replacements.hpp"

namespace game {

namespace {

namespace ps = player_setup_data;
namespace psr = player_setup_record;
namespace pk = player_controls;
namespace pr = player_record;

// Builds a player's record in guest memory, takes it down again, and turns the pad into requests
// on the falling piece. Set-up and tear-down get the record as an argument, whereas the control
// scheme and the versus join look up the current player through globals, so those globals must
// already name the same player. Set-up copies the seed to its stack frame, and the piece bag, the
// hold box and the versus entry receive the address of that one word rather than its value. The
// handicap step writes over freshly reset board state and therefore follows the resets.
void play_sound(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t effect) {
    call(rdram, ctx, sfx_play, board::sfx_player, board::play_sfx_set, effect);
}

// Joins the player to the versus state under its rule.
void join_versus(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t p, uint32_t seed) {
    const uint32_t entry = call(rdram, ctx, versus_entry_alloc).v0;
    // The entry is kept twice: the record's copy is the one player_teardown reads back, while the
    // global names the entry being joined now.
    write_u32(rdram, p + pr::versus_entry, entry);
    write_u32(rdram, ps::current_versus_entry, entry);
    call(rdram, ctx, versus_entry_init, entry, seed);
    const uint32_t state = read_u32(rdram, ps::versus_state);
    const uint32_t index = read_u8(rdram, ps::current_player_index);
    // Rule 0 leaves the entry inactive and sets no target, rule 1 gives the player the shared
    // target byte, and rule 2 starts each player on the next one round.
    switch (read_u8(rdram, state + ps::versus_rule)) {
        case 0: call(rdram, ctx, versus_entry_set_active, entry, 0u); break;
        case 1:
            call(rdram, ctx, versus_entry_set_active, entry, 1u);
            call(rdram, ctx, versus_set_target, index, read_u8(rdram, state + ps::versus_common_target));
            break;
        case 2: {
            call(rdram, ctx, versus_entry_set_active, entry, 1u);
            call(rdram, ctx, versus_set_may_target, index, index, 0u);
            const uint32_t count = read_u8(rdram, ps::player_count);
            // A count of zero would make the modulo below undefined in C++, so the trap is raised
            // explicitly first.
            if (count == 0) portrt::do_break(ps::target_modulo_trap);
            // The last player wraps to the first: with four players, index 3 gets (3 + 1) % 4 = 0.
            call(rdram, ctx, versus_set_target, index, (index + 1) % count);
            if (count == 2) {
                if (index == 1) call(rdram, ctx, versus_set_target, 1u, 0u);
                else call(rdram, ctx, versus_set_target, 0u, 1u);
            }
            break;
        }
        // By this point the entry is allocated, stored and initialised, but a rule above 2 gives
        // it neither an active flag nor a target.
        default: assert_report_with_texts(rdram, ctx, "versus rule <= 2", "player_setup.c", ps::versus_rule_assert_line); break;
    }
}

}  // namespace

SKF_GAME_FUNCTION(player_setup, 0x800547F0, 0x304) {
    const uint32_t p = arg_u32(ctx, 0), s = arg_u32(ctx, 1);
    // Eight bytes hold two words, the seed at 0 and the view origin at 4. Both are passed by
    // address to guest calls, so they have to live in guest memory and not in C++ locals.
    GuestFrame frame(ctx, 8);
    const uint32_t seed = frame.addr(0);
    write_u32(rdram, seed, read_u32(rdram, s + psr::seed));
    write_u8(rdram, p + pr::in_play, 1);
    write_u8(rdram, p + pr::alive, 1);
    write_u8(rdram, p + pr::paused, 0);
    // One makes the first player_controls_update count down to zero and return, so a button
    // already down at the start is not acted on in that call.
    write_u8(rdram, p + pr::input_hold_off, 1);
    call(rdram, ctx, piece_bag_init, p + ps::piece_bag, seed);
    // The transform must be ready before the board reset takes its address and before the cell
    // size is read from its scale below.
    call(rdram, ctx, block_transform_init, p + pr::block_transform, read_u32(rdram, s + psr::warp));
    const uint32_t theme = read_u8(rdram, s + psr::theme);
    call(rdram, ctx, player_layout_setup, theme);
    call(rdram, ctx, player_board_reset, p + pr::piece, p + ps::piece_bag, p + pr::block_transform);
    call(rdram, ctx, hold_box_setup, p + pr::hold_box, seed, 10u, 20u, theme);
    call(rdram, ctx, square_set_reset, p + pr::square_set);
    call(rdram, ctx, line_tracker_reset);
    // Fills board rows and moves the line tracker's last row, so it has to come after both resets
    // above.
    call(rdram, ctx, player_apply_handicap, p, s);
    // Finishes by writing a fall speed through the current-piece pointer, which must be valid by
    // now.
    call(rdram, ctx, player_stats_init, p + pr::stats);
    const uint32_t origin = frame.addr(4);
    call(rdram, ctx, board_view_origin, origin, p + pr::board_view);
    // The scale has eight fraction bits and the shift keeps the whole part: 0x0A80, which is 10.5,
    // gives a cell size of 10.
    const uint32_t cell_size = read_u16(rdram, p + pr::block_transform + squares::transform_scale) >> 8;
    call(rdram, ctx, board_rect_set, p + pr::board_rect, read_u32(rdram, origin), cell_size);
    call(rdram, ctx, player_phase_init, p + pr::phase, p + pr::hold_box, p + pr::countdown, p + pr::board_rect);
    join_versus(rdram, ctx, p, seed);
    write_u32(rdram, p + pr::frames_played, 0);
    // Entered last, once the phase record has been given the hold box, the countdown and the board
    // rectangle it refers to.
    call(rdram, ctx, player_phase_set, 1u);
}

// Takes the record's parts down one at a time, starting with the phase because it was given
// addresses of the others. The versus entry comes from the record and not from the global, which
// may name another player by then.
SKF_GAME_FUNCTION(player_teardown, 0x80054AF4, 0x8C) {
    const uint32_t p = arg_u32(ctx, 0);
    call(rdram, ctx, noop_store_arg, p + pr::countdown);
    call(rdram, ctx, player_phase_free, p + pr::phase);
    call(rdram, ctx, hold_box_reset, p + pr::hold_box);
    call(rdram, ctx, player_board_free, p + pr::piece);
    call(rdram, ctx, noop_store_arg, p + pr::block_transform);
    call(rdram, ctx, versus_entry_end_garbage, read_u32(rdram, p + pr::versus_entry));
    call(rdram, ctx, portrt::shared_empty_function);
    call(rdram, ctx, noop_store_arg, p + ps::piece_bag);
    call(rdram, ctx, noop_store_arg, p + pr::stats);
}

SKF_GAME_FUNCTION(player_apply_handicap, 0x80054760, 0x90) {
    const uint32_t p = arg_u32(ctx, 0), s = arg_u32(ctx, 1);
    // Modes 0 and 1 express the handicap as filled rows and mode 2 as a line goal; in other modes
    // the handicap byte has no effect.
    switch (read_u8(rdram, s + psr::game_mode)) {
        case 0:
        case 1: call(rdram, ctx, player_handicap_rows, p, s); break;
        case 2: call(rdram, ctx, player_handicap_goal, p, s); break;
        default: break;
    }
}

SKF_GAME_FUNCTION(player_handicap_rows, 0x80054588, 0xC4) {
    const uint32_t p = arg_u32(ctx, 0), s = arg_u32(ctx, 1);
    const int32_t n = read_u8(rdram, ps::handicap_rows + read_u8(rdram, s + psr::handicap));
    // A table entry of zero leaves the board, the tracker and the countdown as they were.
    if (n == 0) return;
    // The last tracked row is the one just above the filled band. With n = 3 it is rows - 4, and
    // rows - 3 to rows - 1 are filled across every column.
    call(rdram, ctx, line_tracker_set_last_row, static_cast<uint32_t>(board::rows - 1 - n));
    for (int32_t r = board::rows - n; r < board::rows; ++r)
        for (int32_t c = 0; c < board::columns; ++c) call(rdram, ctx, board_cell_put, c, r, ps::handicap_kind);
    write_u32(rdram, p + pr::countdown, 0);
}
SKF_TABLE_ENTRY(0x8005464C, 0xC4, player_handicap_rows);

SKF_GAME_FUNCTION(player_handicap_goal, 0x80054710, 0x50) {
    const uint32_t p = arg_u32(ctx, 0), s = arg_u32(ctx, 1);
    // The goal is linear in the handicap: 0 gives goal_base alone, 2 gives goal_base plus twice
    // goal_per_handicap.
    write_u32(rdram, p + pr::line_goal, ps::goal_base + ps::goal_per_handicap * read_u8(rdram, s + psr::handicap));
    write_u32(rdram, p + pr::countdown, 0);
}

SKF_GAME_FUNCTION(player_controls_update, 0x80053F50, 0x2D0) {
    const uint32_t p = read_u32(rdram, ps::current_player_record);
    const uint32_t pad = read_u32(rdram, pad_record::current);
    const uint32_t piece = p + pr::piece;
    const uint8_t hold_off = read_u8(rdram, p + pr::input_hold_off);
    // The hold-off counts calls and blocks the whole pad, versus targeting included, until it
    // reaches zero.
    if (hold_off != 0) {
        write_u8(rdram, p + pr::input_hold_off, static_cast<uint8_t>(hold_off - 1));
        return;
    }
    const auto pressed = [&](uint32_t b) { return (read_u32(rdram, pad + pk::pressed) & b) != 0; };
    const auto held = [&](uint32_t b) { return (read_u32(rdram, pad + pk::held) & b) != 0; };
    const auto fired = [&](uint32_t b) { return (read_u32(rdram, pad + pk::fired) & b) != 0; };
    // Piece input counts only while the piece's first byte is 1; the target buttons further down
    // work regardless of it.
    if (read_u8(rdram, piece) == 1) {
        if (pressed(pk::button_l)) {
            // The piece is addressed by its place in the player record, so the steps below act on
            // whatever that slot holds after the swap.
            call(rdram, ctx, hold_box_swap, p + pr::hold_box, piece);
            play_sound(rdram, ctx, pk::hold_sound);
        }
        struct Binding {
            uint32_t button;
            uint8_t request;
        };
        constexpr Binding bindings[] = {{pk::dpad_left, pk::move_left},
                                        {pk::dpad_right, pk::move_right},
                                        {pk::button_a, pk::rotate_one},
                                        {pk::button_b, pk::rotate_other}};
        const uint32_t requests = piece + pk::piece_requests;
        for (const Binding& b : bindings)
            if (fired(b.button)) write_u8(rdram, requests, static_cast<uint8_t>(read_u8(rdram, requests) | b.request));
        // Clearing follows setting, so a button that fired but is no longer held leaves no
        // request. While it stays held, this loop leaves the bit alone.
        for (const Binding& b : bindings)
            if (!held(b.button)) write_u8(rdram, requests, static_cast<uint8_t>(read_u8(rdram, requests) & ~b.request));
        if (pressed(pk::dpad_down)) {
            write_u16(rdram, piece + pk::piece_fall_speed, static_cast<uint16_t>(pk::fast_fall));
            play_sound(rdram, ctx, pk::drop_sound);
        }
        // The copy is made on every update without down held, so it both ends a fast fall and
        // brings a changed normal speed into effect.
        if (!held(pk::dpad_down))
            write_u16(rdram, piece + pk::piece_fall_speed, read_u16(rdram, piece + pk::piece_normal_speed));
        if (pressed(pk::dpad_up)) {
            call(rdram, ctx, piece_hard_drop, piece);
            play_sound(rdram, ctx, pk::drop_sound);
        }
    }
    const uint32_t state = read_u32(rdram, ps::versus_state);
    // Choosing a target by hand needs rule 2 and at least three players, since with two there is
    // only one opponent.
    if (read_u8(rdram, ps::player_count) > 2 && read_u8(rdram, state + ps::versus_rule) == 2) {
        const uint32_t index = read_u8(rdram, ps::current_player_index);
        if (pressed(pk::c_left)) call(rdram, ctx, versus_target_prev, index);
        if (pressed(pk::c_right)) call(rdram, ctx, versus_target_next, index);
    }
}

}  // namespace game
