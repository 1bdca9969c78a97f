// The game session: set-up and tear-down of a game of one to four players,
// the per-frame order of work, pausing with the board fade, the session's
// pads and the selection of the current player.

#include "game/session.hpp"

#include <cmath>

#include "game/block_draw.hpp"
#include "game/cpu_plan.hpp"
#include "game/block_tiles.hpp"
#include "game/board.hpp"
#include "game/boot.hpp"
#include "game/font.hpp"
#include "game/player_setup.hpp"
#include "game/player_stats.hpp"
#include "game/squares.hpp"
#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/input_ring.hpp"
#include "game/key_repeat.hpp"
#include "game/player_loop.hpp"
#include "game/random.hpp"
#include "game/save_data.hpp"
#include "game/theme.hpp"
#include "game/versus.hpp"
#include "game/warp_object.hpp"
#include "game/wave_field.hpp"
#include "portrt/replacements.hpp"

namespace game {

namespace {

namespace s = session;
namespace pr = player_record;

// The game's own texts for these checks are not known; these name the check and this file.
// The report lowers 0x41-0x5F in its message, so the expressions keep to lower case and no "_" or "[".
constexpr const char* session_source = "session.c";

uint32_t count_of(const uint8_t* rdram, uint32_t session) { return read_u8(rdram, session + s::player_count); }
// Entry i of the table of player record addresses, four bytes apart. Nothing checks i, so callers
// keep it below the player count; session_teardown leaves the entries at zero.
uint32_t player_of(const uint8_t* rdram, uint32_t session, uint32_t i) {
    return read_u32(rdram, session + s::players + 4 * i);
}
// The fade, the play timer, the button repeats and the after-game countdown all advance by this
// amount, so they keep pace with one another within an update.
uint32_t frame_step(const uint8_t* rdram) { return read_u32(rdram, s::frame_step); }
bool in_demo(const uint8_t* rdram) { return read_u8(rdram, s::screen_state) == s::demo_screen; }

// The report ends the game; should it come back, an inactive session is left alone.
bool check_active(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t session, uint32_t line) {
    if (read_u8(rdram, session + s::active) != 0) return true;
    assert_report_with_texts(rdram, ctx, "session->active", session_source, line);
    return false;
}

// The fade aims at `target` and arrives in 16 steps.
void fade_to(uint8_t* rdram, uint32_t session, float target) {
    // The step is signed and starts from the present level, so a fade can be turned round half way
    // without a jump: at level 128 with target 0 it is (0 - 128) / 16 = -8.
    const float level = read_f32(rdram, session + s::fade_level);
    write_f32(rdram, session + s::fade_target, target);
    write_f32(rdram, session + s::fade_step, (target - level) / s::fade_steps);
    write_u8(rdram, session + s::fade_running, 1);
}

// Where the CurrentPlayerContext globals point, in the order they are set.
struct ContextGlobal {
    // `global` is a fixed address in game memory; `offset` is counted from the start of a player
    // record.
    uint32_t global, offset;
};
// A part of the player record that is reached through its own global needs an entry here, or that
// global keeps pointing into the player selected before.
constexpr ContextGlobal player_globals[] = {
    {0x8011FC10, pr::block_transform}, {0x8011FB90, pr::line_tracker}, {0x8011FBA0, pr::square_set},
    {0x8011FBC0, pr::board_anim},      {0x8011F260, pr::board_view},   {0x8011EF10, pr::stats},
    {0x8011FBF0, pr::display_pool},    {0x8011FC00, pr::falling_list}, {0x8011FBE0, pr::block_serial},
    {0x8011FBD0, pr::board_grid},      {0x8011FB70, pr::piece},        {0x8011FB80, pr::next_queue},
};

}  // namespace

// Makes player i current by repointing the globals, so code working through them acts on that
// player until the next call. The player's entry in the session table must already be filled,
// because the record address is taken from there.
SKF_GAME_FUNCTION(player_select, 0x80050520, 0xFC) {
    const uint32_t i = arg_u32(ctx, 0) & 0xFF;
    const uint32_t session = s::address;
    write_u8(rdram, s::current_player, static_cast<uint8_t>(i));
    const uint32_t p = player_of(rdram, session, i);
    write_u32(rdram, 0x8011F230, p);
    // These two belong to the session and come out the same whichever player is chosen.
    write_u32(rdram, 0x8011FCB0, session + s::tile_area);
    write_u32(rdram, 0x8011FC70, session + s::versus);
    // Here the address stored in the record is copied, whereas the entries of player_globals
    // receive the address of the field itself.
    write_u32(rdram, 0x8011FC80, read_u32(rdram, p + pr::versus_entry));
    write_u32(rdram, 0x8011F220, p + pr::phase);
    for (const ContextGlobal& g : player_globals) write_u32(rdram, g.global, p + g.offset);
}

// Moves only the pad pointer. It is separate from player_select, so loops that need both for a
// player call both with the same index.
SKF_GAME_FUNCTION(pad_select, 0x8005061C, 0x34) {
    write_u32(rdram, pad_record::current, pad_record::of(arg_u32(ctx, 0) & 0xFF));
}

// Takes the player count and the address of one handicap byte per player. Shared resources are
// made first, then one record is filled in and handed to player_setup for each player in turn.
SKF_GAME_FUNCTION(session_setup, 0x80052114, 0x45C) {
    const uint32_t count = arg_u32(ctx, 0) & 0xFF, handicaps = arg_u32(ctx, 1);
    const uint32_t session = s::address;
    // The set-up record lives on the game's own stack and is used again for each player; only the
    // handicap byte at offset 9 changes inside the loop below.
    GuestFrame frame(ctx, s::player_setup_size);
    const uint32_t setup = frame.addr(0);
    write_u8(rdram, session + s::active, 1);
    write_u8(rdram, s::pause_enable, 1);
    for (uint32_t i = 0; i < count; ++i)
        if (read_u8(rdram, handicaps + i) >= 10) assert_report_with_texts(rdram, ctx, "handicap < 10", session_source, s::line_setup);
    write_u8(rdram, session + s::player_count, static_cast<uint8_t>(count));
    call(rdram, ctx, func_80062788, uint32_t{read_u8(rdram, session + s::theme)});
    write_u32(rdram, session + s::play_timer, 0);
    write_u8(rdram, session + s::finish_count, 0);
    // Starts full, and session_check_pause runs it down only once no player is alive.
    write_u8(rdram, session + s::after_game_countdown, s::countdown_frames);
    // Mode 0 sets no limit, mode 1 stops at a number of frames and mode 2 at a line goal.
    // session_limit_reached does the comparing, and takes the goal from the player records rather
    // than from this field.
    switch (read_u8(rdram, session + s::game_mode)) {
        case 0: break;
        case 1: write_u32(rdram, session + s::frame_limit, s::time_limit_frames); break;
        case 2: write_u32(rdram, session + s::line_goal, s::line_goal_default); break;
        default: assert_report_with_texts(rdram, ctx, "game mode <= 2", session_source, s::line_mode); break;
    }
    write_u8(rdram, session + s::state, s::playing);
    write_u8(rdram, session + s::paused, 0);
    // A second copy of the count outside the session. session_count_alive and the finish order go
    // by this one, so it has to agree with player_count while a game runs.
    write_u8(rdram, s::global_player_count, static_cast<uint8_t>(count));
    call(rdram, ctx, block_tile_table_build, session + s::tile_area);
    call(rdram, ctx, warp_effect_create, session + s::warp);
    call(rdram, ctx, versus_setup, session + s::versus);
    call(rdram, ctx, wave_field_create);
    call(rdram, ctx, square_highlight_image_load, count);
    call(rdram, ctx, end_banner_images_load, count);
    call(rdram, ctx, font_load, session + s::font, s::font_entry);
    // A new game starts with the boards at level 0 and fades them in. The level is set outright,
    // since one left from an earlier game would give a wrong step.
    write_f32(rdram, session + s::fade_level, 0.0f);
    write_f32(rdram, session + s::fade_target, s::fade_full);
    write_f32(rdram, session + s::fade_step, (s::fade_full - 0.0f) / s::fade_steps);
    write_u8(rdram, session + s::fade_running, 1);

    const uint32_t block = read_u32(rdram, s::save_block_pointer);
    // The stamp is read before save_block_store is called below, so nothing that call does to the
    // block can alter the value used for this game.
    const uint32_t stamp = read_u32(rdram, block + s::save_stamp);
    // The product is formed in 64 bits because times 64 can pass 32 bits: 0x10000000 becomes
    // 0x400000000. Dividing by 3 drops the remainder, so a stamp of 100 gives 6400 / 3 = 2133.
    const uint64_t product = call(rdram, ctx, portrt::s64_multiply_portrt, uint64_t{stamp}, uint64_t{64}).v0v1();
    const uint64_t quotient = call(rdram, ctx, portrt::u64_divide_portrt, product, uint64_t{3}).v0v1();
    // Only the low 32 bits are kept. The value is worked out once, outside the loop, so all
    // players are given the same one.
    write_u32(rdram, setup + 0, static_cast<uint32_t>(quotient));
    call(rdram, ctx, save_block_store, block);
    write_u32(rdram, setup + 4, session + s::warp);
    write_u8(rdram, setup + 8, read_u8(rdram, session + s::theme));
    write_u8(rdram, setup + 0xA, read_u8(rdram, session + s::game_mode));

    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t p = call(rdram, ctx, heap_alloc, pr::size).v0;
        // The address goes into the table before player_select, which looks it up there; the other
        // way round the globals would be built on the old entry.
        write_u32(rdram, session + s::players + 4 * i, p);
        call(rdram, ctx, player_select, i);
        call(rdram, ctx, pad_select, i);
        const uint32_t pad = read_u32(rdram, pad_record::current);
        const uint32_t set = pad + pad_record::repeat_set;
        call(rdram, ctx, button_repeat_reset_all, set);
        // The direction buttons and the A/B pair have their own delay and rate, so each group is
        // configured by its own mask.
        call(rdram, ctx, button_repeat_configure, set, s::dpad_mask, s::dpad_delay, s::dpad_rate);
        call(rdram, ctx, button_repeat_configure, set, s::ab_mask, s::ab_delay, s::ab_rate);
        // Cleared so that a press left over from before the game is not taken for a new one.
        write_u32(rdram, pad + pad_record::new_buttons, 0);
        write_u32(rdram, pad + pad_record::last_buttons, 0);
        write_u8(rdram, setup + 9, read_u8(rdram, handicaps + i));
        call(rdram, ctx, player_setup, p, setup);
    }
    // Made once for the session, after all the player records exist; session_teardown destroys it
    // before it frees them.
    call(rdram, ctx, cpu_board_copy_create);
}

// Runs one frame: fade, timers, pads, pause check, players, then the end rules. The result is left
// in `outcome` for the caller, and an ended session returns before touching it.
SKF_GAME_FUNCTION(session_update, 0x80051CB0, 0x280) {
    const uint32_t session = arg_u32(ctx, 0);
    if (!check_active(rdram, ctx, session, s::line_update)) return;
    if (read_u8(rdram, session + s::state) == s::over) return;
    // Each update starts from "go on"; only a pause or the end of the game replaces it further
    // down.
    write_u8(rdram, session + s::outcome, s::go_on);
    // The fade comes before the return for a paused session, because the boards have to go on
    // fading out after the pause has stopped everything else.
    if (read_u8(rdram, session + s::fade_running) != 0) {
        call(rdram, ctx, motion_step_to_target, session + s::fade_level, static_cast<float>(frame_step(rdram)));
        const float level = read_f32(rdram, session + s::fade_level);
        // The fraction is cut off, so a level of 127.9 sets alpha 127.
        call(rdram, ctx, session_set_board_alpha, session, static_cast<uint32_t>(static_cast<int32_t>(level)) & 0xFF);
        // A step of zero is taken as arrival. It is tested after the alpha has been set, so the
        // final level still reaches the boards.
        if (read_f32(rdram, session + s::fade_step) == 0.0f) write_u8(rdram, session + s::fade_running, 0);
    }
    // Later updates of a paused session end here with the outcome at "go on"; a pause is reported
    // only in the update in which it begins.
    if (read_u8(rdram, session + s::paused) != 0) return;
    // Time stops counting when the last player is out, so the frames of the end sequences do not
    // lengthen the play timer.
    if (call(rdram, ctx, session_count_alive, session).v0 != 0)
        write_u32(rdram, session + s::play_timer, read_u32(rdram, session + s::play_timer) + frame_step(rdram));
    call(rdram, ctx, wave_field_step, frame_step(rdram));
    // Repeats are brought up to date before the players move, so player_update works with this
    // frame's input.
    call(rdram, ctx, session_pads_update, session);
    // The computer player's step works on whichever player was selected last.
    if (read_u8(rdram, session + s::state) == s::playing) call(rdram, ctx, func_8004311C);
    // In the demo Start cannot pause, and the after-game countdown in the same function does not
    // run either.
    if (!in_demo(rdram)) call(rdram, ctx, session_check_pause, session);
    call(rdram, ctx, session_note_pause, session);
    // In the frame of the pause neither the players nor the end rules advance, so the game stops
    // exactly where Start was pressed.
    if (read_u8(rdram, session + s::outcome) == s::pause_requested) return;
    // The state is read again here because the calls above may have changed it. The rules below
    // run even when it is not "playing".
    if (read_u8(rdram, session + s::state) == s::playing) call(rdram, ctx, session_players_update, session);
    call(rdram, ctx, session_apply_rules, session);
}

// A paused session is still drawn, which lets the fade be seen; only an inactive or ended one is
// skipped.
SKF_GAME_FUNCTION(session_draw, 0x80051F30, 0x160) {
    const uint32_t session = arg_u32(ctx, 0);
    if (!check_active(rdram, ctx, session, s::line_draw)) return;
    if (read_u8(rdram, session + s::state) == s::over) return;
    call(rdram, ctx, func_800636C0);
    // Set directly because versus_draw comes before the loop has selected a player.
    write_u32(rdram, 0x8011FC70, session + s::versus);
    call(rdram, ctx, versus_draw);
    // The last player and pad remain selected when the loop ends.
    for (uint32_t i = 0; i < count_of(rdram, session); ++i) {
        call(rdram, ctx, player_select, i);
        call(rdram, ctx, pad_select, i);
        call(rdram, ctx, player_draw, player_of(rdram, session, i));
    }
}

// `who` is the index of the player who pressed Start. The fade starts from the present level, so
// pausing during the opening fade-in simply reverses it.
SKF_GAME_FUNCTION(session_pause, 0x80051790, 0xF0) {
    const uint32_t session = arg_u32(ctx, 0), who = arg_u32(ctx, 1) & 0xFF;
    for (uint32_t i = 0; i < count_of(rdram, session); ++i)
        call(rdram, ctx, player_set_paused, player_of(rdram, session, i), 1u);
    write_u8(rdram, session + s::paused, 1);
    write_u8(rdram, session + s::pausing_player, static_cast<uint8_t>(who));
    write_u8(rdram, session + s::state, s::paused_state);
    fade_to(rdram, session, 0.0f);
}

SKF_GAME_FUNCTION(session_resume, 0x80051618, 0x178) {
    const uint32_t session = arg_u32(ctx, 0);
    for (uint32_t i = 0; i < count_of(rdram, session); ++i)
        call(rdram, ctx, player_set_paused, player_of(rdram, session, i), 0u);
    write_u8(rdram, session + s::paused, 0);
    write_u8(rdram, session + s::state, s::playing);
    // Only set here, never cleared in this function.
    write_u8(rdram, session + s::resumed, 1);
    for (uint32_t i = 0; i < count_of(rdram, session); ++i) {
        const uint32_t pad = pad_record::of(i);
        const ButtonRepeatSet set{rdram, pad + pad_record::repeat_set};
        // The held and pad words, the repeat timers and the input ring are all emptied, so buttons
        // used while paused do not act on the boards once play goes on.
        set.set_held_word(0);
        set.set_pad_word(0);
        call(rdram, ctx, button_repeat_clear, set.addr());
        call(rdram, ctx, input_ring_reset, pad + pad_record::ring);
    }
    fade_to(rdram, session, s::fade_full);
}

SKF_GAME_FUNCTION(session_note_pause, 0x800515F8, 0x20) {
    const uint32_t session = arg_u32(ctx, 0);
    if (read_u8(rdram, session + s::paused) != 0) write_u8(rdram, session + s::outcome, s::pause_requested);
}

// Does two jobs: while someone is alive it looks for Start, and once everyone is out it runs the
// wait after which a button may dismiss the end sequences.
SKF_GAME_FUNCTION(session_check_pause, 0x800519B4, 0x1F4) {
    const uint32_t session = arg_u32(ctx, 0);
    const uint32_t count = count_of(rdram, session);
    int32_t pauser = -1;
    for (uint32_t i = 0; i < count; ++i) {
        // Only a player still alive can pause, though the index used for the pad is the same as
        // the player's.
        if (read_u8(rdram, player_of(rdram, session, i) + pr::alive) == 0) continue;
        if ((read_u32(rdram, pad_record::of(i) + pad_record::new_buttons) & s::start_button) != 0 &&
            read_u8(rdram, s::pause_enable) != 0)
            pauser = static_cast<int32_t>(i);
    }
    // The loop does not stop at the first press, so if players 0 and 2 press Start in the same
    // frame, player 2 becomes the pausing player.
    if (pauser >= 0) {
        call(rdram, ctx, session_pause, session, static_cast<uint32_t>(pauser));
        return;
    }
    if (call(rdram, ctx, session_count_alive, session).v0 != 0) return;
    const uint32_t step = frame_step(rdram);
    const uint8_t countdown = read_u8(rdram, session + s::after_game_countdown);
    // The strict test keeps the byte from wrapping below zero. With a step of 2, a countdown of 5
    // becomes 3, while a countdown of 2 goes straight on to the buttons.
    if (step < countdown) {
        write_u8(rdram, session + s::after_game_countdown, static_cast<uint8_t>(countdown - step));
        return;
    }
    // One press on any pad in the session is enough, and it ends the sequences of all the players
    // together.
    for (uint32_t i = 0; i < count; ++i) {
        if ((read_u32(rdram, pad_record::of(i) + pad_record::new_buttons) & s::dismiss_buttons) != 0) {
            call(rdram, ctx, session_dismiss_end_sequences, session);
            break;
        }
    }
    // Held at zero, so each later call goes directly to the button test.
    write_u8(rdram, session + s::after_game_countdown, 0);
}

SKF_GAME_FUNCTION(session_dismiss_end_sequences, 0x80051880, 0x70) {
    const uint32_t session = arg_u32(ctx, 0);
    for (uint32_t i = 0; i < count_of(rdram, session); ++i)
        call(rdram, ctx, end_sequence_enter_done, player_of(rdram, session, i) + pr::end_sequence);
}

SKF_GAME_FUNCTION(session_pads_update, 0x800518F0, 0xC4) {
    const uint32_t session = arg_u32(ctx, 0);
    for (uint32_t i = 0; i < count_of(rdram, session); ++i) {
        const uint32_t pad = pad_record::of(i);
        const ButtonRepeatSet set{rdram, pad + pad_record::repeat_set};
        // Two reads: the pad record holds the address of its state, and the held buttons are the
        // first word there.
        set.set_held_word(read_u32(rdram, read_u32(rdram, pad + pad_record::pad_state)));
        set.set_pad_word(read_u32(rdram, pad + pad_record::new_buttons));
        call(rdram, ctx, button_repeat_update, set.addr(), set.held_word(), frame_step(rdram));
    }
}

// Player and pad are selected before each player_update, so the globals match the record passed to
// it.
SKF_GAME_FUNCTION(session_players_update, 0x80051BA8, 0x108) {
    const uint32_t session = arg_u32(ctx, 0);
    for (uint32_t i = 0; i < count_of(rdram, session); ++i) {
        call(rdram, ctx, player_select, i);
        call(rdram, ctx, pad_select, i);
        // The first pad is tested whichever player is being updated; a press sets the counter to
        // its end value, which cuts the demo short.
        if (in_demo(rdram) && read_u32(rdram, s::pad0_pressed) != 0) write_u32(rdram, s::demo_counter, s::demo_end_count);
        call(rdram, ctx, player_update, player_of(rdram, session, i));
    }
}

SKF_GAME_FUNCTION(session_set_board_alpha, 0x80050B54, 0x154) {
    const uint32_t session = arg_u32(ctx, 0);
    const uint8_t alpha = static_cast<uint8_t>(arg_u32(ctx, 1));
    for (uint32_t i = 0; i < count_of(rdram, session); ++i) {
        const uint32_t p = player_of(rdram, session, i);
        // The bare offsets are alpha bytes inside the player record and must follow any change in
        // its layout. Falling blocks and squares are set through their own routines.
        write_u8(rdram, p + 0x844, alpha);
        write_u8(rdram, p + 0x3BC6, alpha);
        write_u8(rdram, p + 0x3BBA, alpha);
        call(rdram, ctx, falling_blocks_set_alpha, p + pr::falling_list, uint32_t{alpha});
        write_u8(rdram, p + 0x5210, alpha);
        write_u8(rdram, p + 0x5C58, alpha);
        write_u8(rdram, p + 0x5729, alpha);
        write_u8(rdram, p + 0x6171, alpha);
        call(rdram, ctx, square_set_alpha, p + pr::square_set, uint32_t{alpha});
    }
}

// Returns 1 or 0, and 0 with no players. As a side effect it changes the selection: the search
// stops at the first hit and leaves that player and pad current.
SKF_GAME_FUNCTION(session_any_board_near_top, 0x80050AC4, 0x90) {
    const uint32_t session = s::address;
    uint32_t hit = 0;
    for (uint32_t i = 0; i < count_of(rdram, session) && hit == 0; ++i) {
        call(rdram, ctx, player_select, i);
        call(rdram, ctx, pad_select, i);
        hit = call(rdram, ctx, board_rows_occupied, 7).v0 != 0 ? 1 : 0;
    }
    set_result(ctx, hit);
}

SKF_GAME_FUNCTION(session_teardown, 0x80052570, 0x220) {
    const uint32_t session = s::address;
    if (!check_active(rdram, ctx, session, s::line_teardown)) return;
    // Cleared first, so an update, a draw or a second teardown from now on is caught by
    // check_active.
    write_u8(rdram, session + s::active, 0);
    call(rdram, ctx, func_800630EC, 0u);
    call(rdram, ctx, cpu_player_destroy);
    call(rdram, ctx, cpu_board_copy_destroy);
    for (uint32_t i = 0; i < count_of(rdram, session); ++i) {
        // The globals keep the last record's addresses after it is freed, so another player_select
        // has to come before they are used again.
        call(rdram, ctx, player_select, i);
        const uint32_t p = player_of(rdram, session, i);
        call(rdram, ctx, player_teardown, p);
        call(rdram, ctx, heap_free, p);
        // Zeroing the entry keeps the table from holding the address of freed memory.
        write_u32(rdram, session + s::players + 4 * i, 0);
    }
    call(rdram, ctx, end_banner_images_free);
    call(rdram, ctx, square_highlight_image_free);
    call(rdram, ctx, wave_field_free);
    call(rdram, ctx, image_free, session + s::font);
    call(rdram, ctx, versus_teardown, session + s::versus);
    // The tile area owns no memory, so its release is the empty routine; the call keeps the
    // pairing with block_tile_table_build.
    call(rdram, ctx, noop_store_arg, session + s::tile_area);
    call(rdram, ctx, warp_effect_free, session + s::warp);
    // With the global count at zero, session_count_alive returns 0 without reading the emptied
    // table.
    write_u8(rdram, s::global_player_count, 0);
    write_u8(rdram, session + s::state, s::torn_down);
}

// Makes just the highlight image, warp effect and tile table, without touching the players. The
// global count must already be set, as it is passed to the image loader.
SKF_GAME_FUNCTION(session_shared_create, 0x800520D0, 0x44) {
    const uint32_t session = s::address;
    call(rdram, ctx, square_highlight_image_load, uint32_t{read_u8(rdram, s::global_player_count)});
    call(rdram, ctx, warp_effect_create, session + s::warp);
    call(rdram, ctx, block_tile_table_build, session + s::tile_area);
}

// Undoes session_shared_create in reverse order.
SKF_GAME_FUNCTION(session_shared_free, 0x80052090, 0x40) {
    const uint32_t session = s::address;
    call(rdram, ctx, warp_effect_free, session + s::warp);
    call(rdram, ctx, noop_store_arg, session + s::tile_area);
    call(rdram, ctx, square_highlight_image_free);
}

// Release routines of records that own nothing; one body at seventeen addresses.
SKF_GAME_FUNCTION(noop_store_arg, 0x80052A90, 0x10) { write_u32(rdram, static_cast<uint32_t>(ctx->gpr[29]), arg_u32(ctx, 0)); }

namespace {
// A second name for the same routine, used by one of the table entries below.
constexpr portrt::GuestFunction* text_line_release = &noop_store_arg;
}
// These sixteen entries and the definition above make up the seventeen addresses. A call to any of
// them ends up in the same body.
SKF_TABLE_ENTRY(0x80052D40, 0x8, noop_store_arg);
SKF_TABLE_ENTRY(0x80053F48, 0x8, noop_store_arg);
SKF_TABLE_ENTRY(0x8006D1F8, 0x8, noop_store_arg);
SKF_TABLE_ENTRY(0x8006F7E8, 0x8, noop_store_arg);
SKF_TABLE_ENTRY(0x80070EC0, 0x8, noop_store_arg);
SKF_TABLE_ENTRY(0x80071470, 0x10, noop_store_arg);
SKF_TABLE_ENTRY(0x80073170, 0x8, noop_store_arg);
SKF_TABLE_ENTRY(0x80073688, 0x8, noop_store_arg);
SKF_TABLE_ENTRY(0x800744C0, 0x10, noop_store_arg);
SKF_TABLE_ENTRY(0x80075DB4, 0x8, noop_store_arg);
SKF_TABLE_ENTRY(0x80076EA0, 0x8, noop_store_arg);
SKF_TABLE_ENTRY(0x8007FFB0, 0x8, text_line_release);
SKF_TABLE_ENTRY(0x800875E4, 0x8, noop_store_arg);
SKF_TABLE_ENTRY(0x8009D940, 0x8, noop_store_arg);
SKF_TABLE_ENTRY(0x800A287C, 0x8, noop_store_arg);
SKF_TABLE_ENTRY(0x800AA8C8, 0x8, noop_store_arg);

}  // namespace game
