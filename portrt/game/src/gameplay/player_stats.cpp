// A player's stats and score, the fall speed of new pieces, and the end
// sequence that recolours and fades the well and drops in the banner.

#include "game/player_stats.hpp"

#include <bit>
#include <cstdint>

#include "game/block_draw.hpp"
#include "game/board.hpp"
#include "game/boot.hpp"
#include "game/copy_fill.hpp"
#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/random.hpp"
#include "game/session.hpp"
#include "game/sprite.hpp"

namespace game {

namespace {

namespace st = player_stats;
namespace es = end_sequence;

// Keeps a player's score and fall speed, and runs the animation that ends a game. Points collect
// as pending and enter the stored score when the stats are updated, while the fall speed is worked
// out from the play timer and written to the current piece. The end sequence is a state machine:
// starting it enters the sweep, the sweep leads to the hold, and the hold leads to done. Each
// update passes an elapsed count to the fade, the current state and the banner. The banner needs
// its images loaded and its centre set before a start.
constexpr uint32_t dl = frame_state::frame_dl_write_ptr;


// Every block of one row, with its display object's sprite.
template <typename F>
void for_blocks_of_row(uint8_t* rdram, portrt::RegisterContext* ctx, int32_t row, F&& f) {
    for (int32_t c = 0; c < board::columns; ++c) {
        const BlockCell cell{rdram, call(rdram, ctx, board_cell_get, c, row).v0};
        // Empty cells are skipped, so f may not run at all for a row. The row goes to
        // board_cell_get as given, and callers check its range first.
        if (cell.kind() != BlockCell::kind_empty) f(cell, cell.display() + board::object_sprite);
    }
}

}  // namespace

SKF_GAME_FUNCTION(player_stats_init, 0x80052A28, 0x68) {
    const PlayerStats p{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, score_reset, p.at(PlayerStats::score));
    p.set_base_speed(read_f32(rdram, st::base_speed_word));
    // A speed of 1.0 is the cap and becomes 256 in the units the piece stores.
    p.set_max_speed(1.0f);
    p.set_speed_gain(read_f32(rdram, st::speed_gain_word));
    // Gives the current piece a speed at once, so the base, cap and gain must all be set before
    // it.
    call(rdram, ctx, player_fall_speed_update, p.addr());
}

SKF_GAME_FUNCTION(player_stats_update, 0x800529BC, 0x44) {
    const PlayerStats p{rdram, arg_u32(ctx, 0)};
    const uint32_t n = arg_u32(ctx, 1);
    // Points passed to score_add since the last update reach the stored score here.
    call(rdram, ctx, score_settle, p.at(PlayerStats::score));
    p.set_frames(p.frames() + n);
}

SKF_GAME_FUNCTION(player_stats_draw, 0x80052A00, 0x28) {
    call(rdram, ctx, score_draw, arg_u32(ctx, 0) + PlayerStats::score);
}

SKF_GAME_FUNCTION(player_fall_speed_update, 0x80052904, 0xA4) {
    const PlayerStats p{rdram, arg_u32(ctx, 0)};
    const float t = static_cast<float>(read_u32(rdram, st::play_timer));
    // Speed grows in a straight line with the timer until the cap holds it. The piece stores it in
    // 1/256 steps, so 0.5 is written as 128.
    float speed = p.base_speed() + p.speed_gain() * t;
    if (p.max_speed() < speed) speed = p.max_speed();
    // Uses the rounding mode in force instead of C++ truncation: under round-to-nearest 255.7
    // becomes 256, where a cast would give 255.
    const uint32_t units = call(rdram, ctx, float_to_int_current_rounding, speed * 256.0f).v0;
    write_u16(rdram, read_u32(rdram, st::current_piece) + st::piece_normal_speed, static_cast<uint16_t>(units));
}

SKF_GAME_FUNCTION(score_reset, 0x80052790, 0x1C) {
    const ScoreRecord s{rdram, arg_u32(ctx, 0)};
    s.set_odd_bits(0);
    s.set_even_bits(0);
    s.set_pending(0);
    // One is the neutral multiplier; a zero here would wipe out the first points settled.
    s.set_multiplier(1);
    s.set_spare(0);
}

// The sum is not checked for overflow, as in the game.
SKF_GAME_FUNCTION(score_add, 0x800529A8, 0x14) {
    const ScoreRecord s{rdram, arg_u32(ctx, 0)};
    // Only the pending sum moves; the score drawn on screen stays the same until score_settle
    // runs.
    s.set_pending(s.pending() + arg_u32(ctx, 1));
}

SKF_GAME_FUNCTION(score_settle, 0x800527AC, 0x80) {
    const ScoreRecord s{rdram, arg_u32(ctx, 0)};
    // With nothing pending the multiplier is left alone too, so one set early waits for the points
    // it applies to.
    if (s.pending() == 0) return;
    // A stored score of 1000 with 40 pending at multiplier 3 becomes 1120, after which the
    // multiplier returns to 1 and pending to 0.
    const uint32_t value = call(rdram, ctx, score_value, s.addr()).v0 + s.pending() * s.multiplier();
    call(rdram, ctx, score_store, s.addr(), value);
    s.set_multiplier(1);
    s.set_pending(0);
}

// Splits the score over two words by bit mask, so neither word reads as the score by itself. Code
// that needs the number goes through score_value, as settling and drawing do.
SKF_GAME_FUNCTION(score_store, 0x8005283C, 0x24) {
    const ScoreRecord s{rdram, arg_u32(ctx, 0)};
    const uint32_t v = arg_u32(ctx, 1);
    s.set_odd_bits(v & ScoreRecord::odd_mask);
    s.set_even_bits(v & ScoreRecord::even_mask);
}

SKF_GAME_FUNCTION(score_draw, 0x80052860, 0xA4) {
    const ScoreRecord s{rdram, arg_u32(ctx, 0)};
    // The 32 bytes are the text buffer and must take the formatted score with its terminator; a
    // longer score_format needs a larger frame.
    GuestFrame frame(ctx, 0x20);
    const uint32_t text = frame.addr(0);
    call(rdram, ctx, format_to_buffer, text, st::score_format, call(rdram, ctx, score_value, s.addr()).v0);
    call(rdram, ctx, sprite_mode_begin, dl);
    call(rdram, ctx, text_draw, dl, st::session_font, static_cast<int32_t>(s.x()), static_cast<int32_t>(s.y()), text,
         255u, 255u, 255u, 255u);
    call(rdram, ctx, sprite_mode_end, dl);
}

SKF_GAME_FUNCTION(end_sequence_start, 0x800532E4, 0xAC) {
    const EndSequence e{rdram, arg_u32(ctx, 0)};
    const uint32_t kind = arg_u32(ctx, 1);
    const uint8_t hold = static_cast<uint8_t>(arg_u32(ctx, 2));
    call(rdram, ctx, end_banner_start, e.at(EndSequence::banner), kind);
    e.set_level(es::level_full);
    e.set_target(0.0f);
    // The constant is a factor, so it sets the share of the whole distance covered per elapsed
    // unit. The step comes out negative because the level falls to zero; it must be worked out
    // after level and target are set.
    e.set_step((e.target() - e.level()) * es::level_steps);
    e.set_kind(kind);
    e.set_running(1);
    e.set_hold_forever(hold);
    call(rdram, ctx, end_sequence_enter_sweep, e.addr());
}

// Returns 2 when the sequence is not running, 0 while it is under way and 1 once it is done.
SKF_GAME_FUNCTION(end_sequence_update, 0x80053040, 0x240) {
    const EndSequence e{rdram, arg_u32(ctx, 0)};
    const uint32_t n = arg_u32(ctx, 1);
    if (e.running() == 0) {
        set_result(ctx, 2);
        return;
    }
    // Cleared before the state runs, so a hold that ends during this call can set it to 1 and have
    // it returned at once.
    e.set_result(0);
    // The elapsed count is handed over as the bit pattern of a float, since call arguments are
    // passed as plain words.
    call(rdram, ctx, motion_step_to_target, e.at(EndSequence::fade), std::bit_cast<uint32_t>(static_cast<float>(n)));
    const uint8_t alpha = static_cast<uint8_t>(static_cast<int32_t>(e.level()));
    const uint32_t p = read_u32(rdram, es::current_player);
    // The falling piece, the queue and the other loose blocks all take the same alpha from the
    // level. Blocks settled in the well are faded row by row by the sweep instead.
    write_u8(rdram, read_u32(rdram, st::current_piece) + es::piece_alpha, alpha);
    write_u8(rdram, read_u32(rdram, es::current_next_queue) + es::queue_alpha, alpha);
    for (const uint32_t offset : es::flying_alpha) write_u8(rdram, p + offset, alpha);
    for (const uint32_t offset : es::destination_alpha) write_u8(rdram, p + offset, alpha);
    call(rdram, ctx, falling_blocks_set_alpha, read_u32(rdram, es::current_falling), alpha);
    switch (e.state()) {
        case EndSequence::hold: call(rdram, ctx, end_sequence_state_hold, e.addr(), n); break;
        case EndSequence::sweep: call(rdram, ctx, end_sequence_state_sweep, e.addr(), n); break;
        case EndSequence::wait: call(rdram, ctx, end_sequence_state_wait, e.addr(), n); break;
        case EndSequence::done: e.set_result(1); break;
        default: call(rdram, ctx, assert_report, es::state_expression, es::state_file, es::state_assert_line); break;
    }
    // Runs in whatever state the sequence is, so the banner keeps moving during a hold.
    call(rdram, ctx, end_banner_step, e.at(EndSequence::banner), n);
    set_result(ctx, e.result());
}

SKF_GAME_FUNCTION(end_sequence_draw, 0x80053280, 0x5C) {
    const EndSequence e{rdram, arg_u32(ctx, 0)};
    // Done hides the banner even though the running flag is still set.
    if (e.running() != 0 && e.state() != EndSequence::done)
        call(rdram, ctx, end_banner_draw, e.at(EndSequence::banner), dl);
}

SKF_GAME_FUNCTION(end_sequence_init, 0x80053390, 0x70) {
    const EndSequence e{rdram, arg_u32(ctx, 0)};
    GuestFrame frame(ctx, 8);
    const uint32_t centre = frame.addr(0);
    call(rdram, ctx, board_rect_centre, centre, arg_u32(ctx, 1));
    call(rdram, ctx, end_banner_set_centre, e.at(EndSequence::banner), read_u32(rdram, centre));
    e.set_running(0);
    e.set_state(EndSequence::stopped);
    // Kind 3 lies outside the 0 to 2 that end_banner_start accepts, so it stands for no banner.
    e.set_kind(3);
}

// Leaves the banner's centre alone, so the sequence can be started again without another init.
SKF_GAME_FUNCTION(end_sequence_stop, 0x80053400, 0x4C) {
    const EndSequence e{rdram, arg_u32(ctx, 0)};
    e.set_running(0);
    e.set_state(EndSequence::stopped);
    e.set_kind(3);
}

SKF_GAME_FUNCTION(end_sequence_enter_wait, 0x80052D8C, 0x14) {
    const EndSequence e{rdram, arg_u32(ctx, 0)};
    e.set_state(EndSequence::wait);
    e.set_counter(es::wait_frames);
}

SKF_GAME_FUNCTION(end_sequence_enter_sweep, 0x80052D70, 0x1C) {
    const EndSequence e{rdram, arg_u32(ctx, 0)};
    e.set_state(EndSequence::sweep);
    e.set_row(es::sweep_first_row);
    // The period must be positive, because the sweep loop adds it until the counter rises above
    // zero.
    e.set_counter(es::sweep_period);
}

SKF_GAME_FUNCTION(end_sequence_enter_hold, 0x80052D5C, 0x14) {
    const EndSequence e{rdram, arg_u32(ctx, 0)};
    e.set_state(EndSequence::hold);
    e.set_counter(es::hold_frames);
}

SKF_GAME_FUNCTION(end_sequence_enter_done, 0x80052D48, 0x14) {
    const EndSequence e{rdram, arg_u32(ctx, 0)};
    e.set_state(EndSequence::done);
    e.set_result(1);
}

SKF_GAME_FUNCTION(end_sequence_state_wait, 0x80052DA0, 0xC) { EndSequence{rdram, arg_u32(ctx, 0)}.set_result(0); }

SKF_GAME_FUNCTION(end_sequence_state_sweep, 0x80052F3C, 0x8C) {
    const EndSequence e{rdram, arg_u32(ctx, 0)};
    e.set_counter(e.counter() - arg_s32(ctx, 1));
    // A large elapsed count sweeps several rows in one call: with period 4, counter 1 and a count
    // of 6, the counter goes to -5, then -1, then 3, and two rows are swept.
    while (e.counter() <= 0) {
        // Added before the call because the last row enters the hold, which loads its own counter;
        // adding afterwards would lengthen the hold.
        e.set_counter(e.counter() + es::sweep_period);
        call(rdram, ctx, end_sequence_sweep_row, e.addr());
    }
}

SKF_GAME_FUNCTION(end_sequence_sweep_row, 0x80052DAC, 0x190) {
    const EndSequence e{rdram, arg_u32(ctx, 0)};
    const int32_t r = e.row();
    // The row index runs on below zero so that the trailing fade can still reach the top rows.
    if (r >= 0) {
        for_blocks_of_row(rdram, ctx, r, [&](const BlockCell&, uint32_t sprite) {
            call(rdram, ctx, block_sprite_fade_colours, sprite, es::sweep_colours, es::fade_frames);
        });
    }
    // Each step recolours one row and fades out the row recoloured sweep_fade_lag steps before.
    // With a lag of 3, row 10 changes colour while row 13 fades.
    const int32_t faded = r + es::sweep_fade_lag;
    if (faded >= 0 && faded < board::rows) {
        for_blocks_of_row(rdram, ctx, faded, [&](const BlockCell& cell, uint32_t sprite) {
            call(rdram, ctx, block_sprite_fade_alpha, sprite, 0u, es::fade_frames);
            // Detached only after the fade has been started on the sprite taken from this cell.
            call(rdram, ctx, cell_detach, cell.addr());
        });
    }
    // True once the top row has been faded: with a lag of 3 that is r = -3, where the faded row is
    // 0.
    if (r < -(es::sweep_fade_lag - 1)) call(rdram, ctx, end_sequence_enter_hold, e.addr());
    else e.set_row(r - 1);
}

// Held forever (every screen but the demo's) the hold never ends by itself,
// as in the game: the session's dismissal ends it.
SKF_GAME_FUNCTION(end_sequence_state_hold, 0x80052FC8, 0x78) {
    const EndSequence e{rdram, arg_u32(ctx, 0)};
    const uint32_t n = arg_u32(ctx, 1);
    if (e.hold_forever() != 0) return;
    // Done comes when the count left is smaller than the elapsed count: 5 with steps of 2 goes to
    // 3, then 1, then done.
    if (static_cast<uint32_t>(e.counter()) < n) call(rdram, ctx, end_sequence_enter_done, e.addr());
    else e.set_counter(e.counter() - static_cast<int32_t>(n));
}

// The counter stands still while held forever, so after this call the hold still runs its full
// length before it ends.
SKF_GAME_FUNCTION(end_sequence_clear_hold, 0x800532DC, 0x8) {
    EndSequence{rdram, arg_u32(ctx, 0)}.set_hold_forever(0);
}

SKF_GAME_FUNCTION(end_banner_start, 0x80052BE4, 0x140) {
    const EndBanner b{rdram, arg_u32(ctx, 0)};
    const uint32_t kind = arg_u32(ctx, 1);
    if (kind > 2) {
        call(rdram, ctx, assert_report, es::kind_expression, es::kind_file, es::kind_assert_line);
        return;
    }
    b.set_image(read_u32(rdram, es::banner_images + 4 * kind));
    // The image begins with its width and height as 16-bit values. Halving drops the odd pixel: a
    // width of 101 centred on 160 starts at x = 110.
    const int32_t width = read_u16(rdram, b.image()), height = read_u16(rdram, b.image() + 2);
    b.set_x(static_cast<int16_t>(b.centre_x() - width / 2));
    b.set_y(static_cast<int16_t>(b.centre_y() - height / 2));
    b.set_amplitude(es::amplitude_start);
    b.set_amplitude_step(es::amplitude_step);
    b.set_angle(0);
    b.set_angle_step(es::angle_step);
    b.set_alpha(0);
    b.set_alpha_step(es::alpha_step);
}

SKF_GAME_FUNCTION(end_banner_step, 0x80052AA0, 0x90) {
    const EndBanner b{rdram, arg_u32(ctx, 0)};
    const int32_t n = arg_s32(ctx, 1);
    b.set_amplitude(static_cast<int16_t>(b.amplitude() + b.amplitude_step() * n));
    // Zeroing the step along with the clamp keeps the swing at its smallest size from then on;
    // alpha is stopped in the same way at its full value.
    if (b.amplitude() < es::amplitude_floor) {
        b.set_amplitude(es::amplitude_floor);
        b.set_amplitude_step(0);
    }
    // The cast wraps the angle at 65536, so the swing can go on without end.
    b.set_angle(static_cast<uint16_t>(b.angle() + b.angle_step() * n));
    b.set_alpha(static_cast<int16_t>(b.alpha() + b.alpha_step() * n));
    if (b.alpha() >= es::alpha_full) {
        b.set_alpha(es::alpha_full);
        b.set_alpha_step(0);
    }
}

SKF_GAME_FUNCTION(end_banner_draw, 0x80052B30, 0xB4) {
    const EndBanner b{rdram, arg_u32(ctx, 0)};
    const uint32_t d = arg_u32(ctx, 1);
    const int32_t cosine = static_cast<int16_t>(call(rdram, ctx, cos_table_lookup, b.angle()).v0);
    // The shift removes the fraction bits of amplitude and cosine together: amplitude 2560 with
    // cosine 16384 gives 10, so the banner is drawn 10 above its resting place.
    const int32_t y = b.y() - ((b.amplitude() * cosine) >> 22);
    call(rdram, ctx, sprite_mode_begin, d);
    // Alpha has four fraction bits, so a stored 2048 is drawn as 128.
    call(rdram, ctx, image_draw, d, b.image(), 0u, static_cast<int32_t>(b.x()), y, 255u, 255u, 255u,
         static_cast<int32_t>(b.alpha() >> 4));
    call(rdram, ctx, sprite_mode_end, d);
}

SKF_GAME_FUNCTION(end_banner_set_centre, 0x80052D24, 0x1C) {
    const EndBanner b{rdram, arg_u32(ctx, 0)};
    const uint32_t centre = arg_u32(ctx, 1);
    // The centre arrives as one word with x in the upper half and y in the lower: 0x00A00078 is
    // 160, 120.
    b.set_centre_x(static_cast<int16_t>(centre >> 16));
    b.set_centre_y(static_cast<int16_t>(centre & 0xFFFF));
}

SKF_GAME_FUNCTION(end_banner_images_load, 0x8005344C, 0x58) {
    write_u8(rdram, es::banner_player_count, static_cast<uint8_t>(arg_u32(ctx, 0)));
    call(rdram, ctx, sprite_load, es::banner_images + 8, es::banner_entries[2]);
    call(rdram, ctx, sprite_load, es::banner_images + 0, es::banner_entries[0]);
    call(rdram, ctx, sprite_load, es::banner_images + 4, es::banner_entries[1]);
}

SKF_GAME_FUNCTION(end_banner_images_free, 0x800534A4, 0x5C) {
    // A started banner holds the image address itself, so it must not be drawn after this. Zeroing
    // the slots keeps a freed address out of the table.
    for (const uint32_t slot : {es::banner_images + 8, es::banner_images + 0, es::banner_images + 4}) {
        call(rdram, ctx, heap_free, read_u32(rdram, slot));
        write_u32(rdram, slot, 0);
    }
}

}  // namespace game
