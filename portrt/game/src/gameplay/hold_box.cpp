// The hold box: set-up with a random first piece, the swap that sends the
// boxed piece to the well and the falling piece into the box, the straight
// flights of both, and the faded copies that show where a piece rests.

#include "game/hold_box.hpp"

#include "game/block_draw.hpp"
#include "game/board.hpp"
#include "game/error_report.hpp"
#include "game/piece.hpp"
#include "game/piece_colours.hpp"
#include "game/piece_graphic.hpp"
#include "game/random.hpp"

namespace game {

namespace {

namespace hb = hold_box_data;

// Gives the guest address of the shape record, not a view of it, so callers either wrap it in
// PieceShape or hand it on to piece_graphic_init.
uint32_t shape_of(const uint8_t* rdram, uint32_t kind) { return PieceShape::of_kind(rdram, kind); }

// Packed like a position: x in the high half, y in the low half, which is how flying_piece_init
// and flying_piece_tween_start unpack it.
uint32_t box_pivot(uint8_t* rdram, uint32_t kind) {
    const PieceShape shape{rdram, shape_of(rdram, kind)};
    return piece::pack(shape.box_pivot_x(), shape.box_pivot_y());
}

// The shape stores its starting rotation as a count of quarter turns; the product is cut to 16
// bits, the width in which angles are kept.
uint32_t initial_angle(uint8_t* rdram, uint32_t kind) {
    return static_cast<uint16_t>(PieceShape{rdram, shape_of(rdram, kind)}.initial_rotation() * piece::quarter_turn);
}

// Reads two signed halfwords, x at the address and y two bytes on, and joins them into one word
// that high and low take apart again.
uint32_t pair_word(const uint8_t* rdram, uint32_t at) { return piece::pack(read_s16(rdram, at), read_s16(rdram, at + 2)); }

int16_t high(uint32_t word) { return static_cast<int16_t>(word >> 16); }
int16_t low(uint32_t word) { return static_cast<int16_t>(word); }

// The game divides by a flight length with a trap on zero; every caller
// passes the box's 16, so only a broken caller reaches the trap.
int32_t per_frame(int32_t delta, uint32_t frames, uint32_t vram) {
    // The address passed in is that of the guest function doing the division, so the break is
    // reported there. The return that follows keeps the host from dividing by zero itself.
    if (frames == 0) {
        portrt::do_break(vram);
        return 0;
    }
    // The cast to signed matters: without it a negative delta would be divided as a huge unsigned
    // number. The quotient drops its remainder towards zero, so 100 over 16 frames gives 6 and
    // -100 gives -6; sixteen steps of 6 cover 96.
    return delta / static_cast<int32_t>(frames);
}

}  // namespace

// The order matters. The position must be written before it is read back for the first piece, the
// boxed index must be set before hold_box_unlock picks a slot by it, and flying_piece_init must
// run before destination_image_start because it switches the image off.
SKF_GAME_FUNCTION(hold_box_setup, 0x80066518, 0x190) {
    const HoldBox h{rdram, arg_u32(ctx, 0)};
    const uint32_t seed = arg_u32(ctx, 1);
    const uint32_t width = arg_u32(ctx, 2) & 0xFF, height = arg_u32(ctx, 3) & 0xFF;
    const uint32_t theme = stack_arg_u32(rdram, ctx, 4) & 0xFF;
    call(rdram, ctx, piece_entry_init, h.at(HoldBox::entry), width, height);
    h.set_flight_frames(static_cast<uint8_t>(hb::flight_frames));
    call(rdram, ctx, hold_box_position, h.at(HoldBox::position), uint32_t{read_u8(rdram, hb::player_count)},
         uint32_t{read_u8(rdram, hb::player_index)}, theme);
    h.set_boxed(0);
    // Both slots start idle, and slot 0 is then filled below. Slot 1 stays idle, and so undrawn,
    // until the first swap puts the falling piece there.
    call(rdram, ctx, flying_piece_clear, h.flying(0));
    call(rdram, ctx, flying_piece_clear, h.flying(1));
    // The seed argument is an address. The scrambled value is stored back before use, so the next
    // draw from the same seed continues from it; the unsigned remainder gives a kind from 0 to
    // kind_count - 1.
    write_u32(rdram, seed, call(rdram, ctx, scramble_bits32, read_u32(rdram, seed)).v0);
    const uint32_t kind = read_u32(rdram, seed) % piece::kind_count;
    const uint32_t position = pair_word(rdram, h.at(HoldBox::position));
    const uint32_t pivot = box_pivot(rdram, kind), angle = initial_angle(rdram, kind);
    // The first piece does not fly in: it is placed at rest at the box position and box scale,
    // while its faded copy fades in over the flight length.
    call(rdram, ctx, flying_piece_init, h.flying(0), kind, position, pivot, angle,
         static_cast<uint32_t>(hb::box_scale));
    call(rdram, ctx, destination_image_start, h.flying(0) + FlyingPiece::destination, kind, position, pivot, angle,
         static_cast<uint32_t>(hb::box_scale), hb::flight_frames);
    call(rdram, ctx, hold_box_unlock, h.addr());
}

// Writes x and y as two halfwords at the output address. Three or four players share one fixed
// spot, stored as it is without the screen transform, and a count outside 1 to 4 leaves the output
// untouched.
SKF_GAME_FUNCTION(hold_box_position, 0x80066048, 0x118) {
    const uint32_t out = arg_u32(ctx, 0);
    const uint32_t count = arg_u32(ctx, 1) & 0xFF, index = arg_u32(ctx, 2) & 0xFF;
    uint32_t theme = arg_u32(ctx, 3) & 0xFF;
    // The tables hold eight themes; a larger byte (only from broken progress
    // data) would read past them, so it takes theme 0's place.
    if (theme >= hb::theme_count) theme = 0;
    // Each table entry is an x, y pair of four bytes. With two players a theme takes two entries,
    // so theme 3 and player 1 read at 8 * 3 + 4 = 28 bytes in; the index must be 0 or 1 to stay
    // within its theme.
    uint32_t entry;
    switch (count) {
        case 1: entry = hb::one_player_positions + 4 * theme; break;
        case 2: entry = hb::two_player_positions + 8 * theme + 4 * index; break;
        case 3:
        case 4:
            write_u16(rdram, out, static_cast<uint16_t>(hb::crowded_x));
            write_u16(rdram, out + 2, static_cast<uint16_t>(hb::crowded_y));
            return;
        default: return;
    }
    // The tables hold screen pixels; the transform works in quarter pixels.
    const int32_t x = read_s16(rdram, entry) * 4, y = read_s16(rdram, entry + 2) * 4;
    // A table value of 30 pixels goes in as 120; the grid position is written straight to the
    // caller's output.
    call(rdram, ctx, block_screen_xy_to_grid, out, x, y);
}

// Works on two slots that trade roles: the boxed one starts its flight to the board, the other
// takes over the falling piece and flies to the box. Both flights and both fades use the same
// frame count, so they run side by side.
SKF_GAME_FUNCTION(hold_box_swap, 0x800661D4, 0x290) {
    const HoldBox h{rdram, arg_u32(ctx, 0)};
    const PieceRecord p{rdram, arg_u32(ctx, 1)};
    // While the box is locked the call changes nothing, neither the slots nor the falling piece.
    if (h.swap_allowed() == 0) return;
    // Both views are taken before the boxed index flips at the end, so their names keep the roles
    // from before the swap throughout.
    const FlyingPiece boxed{rdram, h.flying(h.boxed())}, other{rdram, h.flying(1u - h.boxed())};
    const uint32_t frames = h.flight_frames();

    GuestFrame frame(ctx, 8);
    const uint32_t entry = h.at(HoldBox::entry);
    // The entry record must hold the boxed kind before it is asked for position and pivot, since
    // the flight has to end where that kind enters the board.
    call(rdram, ctx, piece_entry_set_kind, entry, uint32_t{boxed.kind()});
    call(rdram, ctx, piece_entry_position, frame.addr(0), entry);
    const uint32_t entry_position = pair_word(rdram, frame.addr(0));
    call(rdram, ctx, piece_entry_pivot, frame.addr(4), entry);
    const uint32_t entry_pivot = pair_word(rdram, frame.addr(4));
    call(rdram, ctx, flying_piece_tween_start, boxed.addr(), entry_position, entry_pivot,
         initial_angle(rdram, boxed.kind()), static_cast<uint32_t>(hb::board_scale), frames);
    // This state makes flying_piece_update check for arrival after each step, and arrival is what
    // spawns the piece on the board.
    boxed.set_state(hb::to_board);
    call(rdram, ctx, destination_image_fade_out, boxed.at(FlyingPiece::destination), frames);

    // The falling piece leaves the board from where it was drawn.
    const uint32_t kind = p.kind();
    // The slot must be set to the drawn position, pivot, angle and scale before the tween starts,
    // because the tween works out its steps from the values the slot holds at that moment.
    call(rdram, ctx, flying_piece_init, other.addr(), kind, piece::pack(p.drawn_x(), p.drawn_y()),
         piece::pack(p.drawn_pivot_x(), p.drawn_pivot_y()), uint32_t{p.drawn_angle()},
         static_cast<uint32_t>(hb::board_scale));
    const uint32_t box_position = pair_word(rdram, h.at(HoldBox::position));
    const uint32_t pivot = box_pivot(rdram, kind), angle = initial_angle(rdram, kind);
    call(rdram, ctx, flying_piece_tween_start, other.addr(), box_position, pivot, angle,
         static_cast<uint32_t>(hb::box_scale), frames);
    // This state covers the flight as well as the rest in the box: the tween still runs, but no
    // arrival check follows it, so nothing is spawned.
    other.set_state(hb::in_box);
    // The falling piece is taken off the board only after its kind and drawn values have been
    // read. No piece is put in its place until the boxed one arrives.
    p.set_state(piece::no_piece);
    // Must follow flying_piece_init, which resets this image. The copy appears at the end of the
    // flight, in the box, and fades in as the piece approaches.
    call(rdram, ctx, destination_image_start, other.at(FlyingPiece::destination), kind, box_position, pivot, angle,
         static_cast<uint32_t>(hb::box_scale), frames);
    // Flips 0 to 1 or 1 to 0. It has to come before the lock, so that the glow goes on the piece
    // now heading for the box and not on the one leaving it.
    h.set_boxed(static_cast<uint8_t>(1u - h.boxed()));
    call(rdram, ctx, hold_box_lock, h.addr());
}

// Refuses further swaps until hold_box_unlock runs, and marks the boxed slot with the glow for as
// long.
SKF_GAME_FUNCTION(hold_box_lock, 0x800664C0, 0x58) {
    const HoldBox h{rdram, arg_u32(ctx, 0)};
    h.set_swap_allowed(0);
    call(rdram, ctx, flying_piece_glow_on, h.flying(h.boxed()));
}

SKF_GAME_FUNCTION(hold_box_unlock, 0x80066464, 0x5C) {
    const HoldBox h{rdram, arg_u32(ctx, 0)};
    h.set_swap_allowed(1);
    call(rdram, ctx, flying_piece_glow_off, h.flying(h.boxed()));
}

// Both slots are stepped because after a swap one piece flies each way; an idle slot drops out
// inside flying_piece_update.
SKF_GAME_FUNCTION(hold_box_update, 0x80066160, 0x40) {
    const HoldBox h{rdram, arg_u32(ctx, 0)};
    const uint32_t frames = arg_u32(ctx, 1);
    call(rdram, ctx, flying_piece_update, h.flying(0), frames);
    call(rdram, ctx, flying_piece_update, h.flying(1), frames);
}

SKF_GAME_FUNCTION(hold_box_draw, 0x800661A0, 0x34) {
    const HoldBox h{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, flying_piece_draw, h.flying(0));
    call(rdram, ctx, flying_piece_draw, h.flying(1));
}

// Clears the entry record alone; the two slots, the boxed index and the lock keep their values.
SKF_GAME_FUNCTION(hold_box_reset, 0x800666A8, 0x28) {
    call(rdram, ctx, piece_entry_clear, HoldBox{rdram, arg_u32(ctx, 0)}.at(HoldBox::entry));
}

// Puts a piece at rest: steps and frames left are zero, so flying_piece_tween_step leaves it where
// it is until flying_piece_tween_start gives it a flight.
SKF_GAME_FUNCTION(flying_piece_init, 0x80065C74, 0x1AC) {
    const FlyingPiece f{rdram, arg_u32(ctx, 0)};
    const uint32_t kind = arg_u32(ctx, 1) & 0xFF, position = arg_u32(ctx, 2), pivot = arg_u32(ctx, 3);
    const uint16_t angle = static_cast<uint16_t>(stack_arg_u32(rdram, ctx, 4));
    const int16_t scale = static_cast<int16_t>(stack_arg_u32(rdram, ctx, 5));
    f.set_x(high(position));
    f.set_y(low(position));
    f.set_dx(0);
    f.set_dy(0);
    f.set_pivot_x(high(pivot));
    f.set_pivot_y(low(pivot));
    f.set_pivot_dx(0);
    f.set_pivot_dy(0);
    f.set_angle(angle);
    f.set_angle_step(0);
    f.set_scale(scale);
    f.set_scale_step(0);
    f.set_kind(static_cast<uint8_t>(kind));
    f.set_frames_left(0);
    f.set_state(hb::in_box);
    const uint32_t shape = shape_of(rdram, kind);
    call(rdram, ctx, piece_graphic_init, f.at(FlyingPiece::graphic), shape, position, pivot, uint32_t{angle},
         uint32_t{piece::full_alpha});
    // The glow is given the address of the graphic, which has therefore been set up first.
    call(rdram, ctx, piece_glow_init, f.at(FlyingPiece::glow), f.at(FlyingPiece::graphic));
    GuestFrame frame(ctx, 0x10);
    const uint32_t highlight = frame.addr(0), base = PieceShape{rdram, shape}.colours();
    // The blend works on a scratch copy, so the colours held by the shape stay as they are for
    // other pieces of that kind. The set size is in bytes and must fit the 16 reserved here.
    for (uint32_t i = 0; i < piece_graphic_data::colour_set_size; i += 2)
        write_u16(rdram, highlight + i, read_u16(rdram, base + i));
    call(rdram, ctx, colour_set_blend, highlight, hb::glow_blend_target, hb::glow_blend_amount);
    call(rdram, ctx, piece_glow_set_highlight, f.at(FlyingPiece::glow), highlight);
    call(rdram, ctx, destination_image_reset, f.at(FlyingPiece::destination));
}

// Turns a target into steps per frame, measured from the slot's present values, so it can start
// from wherever the piece is.
SKF_GAME_FUNCTION(flying_piece_tween_start, 0x80065E20, 0x19C) {
    constexpr uint32_t vram = 0x80065E20;
    const FlyingPiece f{rdram, arg_u32(ctx, 0)};
    const uint32_t position = arg_u32(ctx, 1), pivot = arg_u32(ctx, 2);
    const int32_t angle = static_cast<uint16_t>(arg_u32(ctx, 3));
    const int32_t scale = static_cast<int16_t>(stack_arg_u32(rdram, ctx, 4));
    // The count is cut to a byte, so 256 becomes 0 and ends in the trap of per_frame.
    const uint32_t n = stack_arg_u32(rdram, ctx, 5) & 0xFF;
    f.set_frames_left(static_cast<uint8_t>(n));
    f.set_dx(static_cast<int16_t>(per_frame(high(position) - f.x(), n, vram)));
    f.set_dy(static_cast<int16_t>(per_frame(low(position) - f.y(), n, vram)));
    f.set_pivot_dx(static_cast<int16_t>(per_frame(high(pivot) - f.pivot_x(), n, vram)));
    f.set_pivot_dy(static_cast<int16_t>(per_frame(low(pivot) - f.pivot_y(), n, vram)));
    f.set_scale_step(static_cast<int16_t>(per_frame(scale - f.scale(), n, vram)));
    // Angles are subtracted as plain numbers, with no choice of the shorter way round: from 0 to
    // 49152 over 16 frames turns by 3072 a frame.
    f.set_angle_step(static_cast<int16_t>(per_frame(angle - int32_t{f.angle()}, n, vram)));
}

SKF_GAME_FUNCTION(flying_piece_tween_step, 0x80065A0C, 0xD0) {
    const FlyingPiece f{rdram, arg_u32(ctx, 0)};
    uint32_t n = arg_u32(ctx, 1);
    if (f.frames_left() == 0) return;
    // Without this limit a late update would overshoot and the count would wrap below zero. With 3
    // frames left and 5 passed, the piece moves by 3 steps.
    if (n > f.frames_left()) n = f.frames_left();
    const int32_t k = static_cast<int32_t>(n);
    f.set_x(static_cast<int16_t>(f.x() + k * f.dx()));
    f.set_y(static_cast<int16_t>(f.y() + k * f.dy()));
    f.set_pivot_x(static_cast<int16_t>(f.pivot_x() + k * f.pivot_dx()));
    f.set_pivot_y(static_cast<int16_t>(f.pivot_y() + k * f.pivot_dy()));
    f.set_scale(static_cast<int16_t>(f.scale() + k * f.scale_step()));
    // The cast wraps the angle within 16 bits, so a turn past the top of the range carries on from
    // zero.
    f.set_angle(static_cast<uint16_t>(f.angle() + k * f.angle_step()));
    f.set_frames_left(static_cast<uint8_t>(f.frames_left() - n));
}

SKF_GAME_FUNCTION(flying_piece_update, 0x80065ADC, 0xF8) {
    const FlyingPiece f{rdram, arg_u32(ctx, 0)};
    const uint32_t frames = arg_u32(ctx, 1);
    // Runs ahead of the state check, so the faded copy is stepped even when the slot is idle.
    call(rdram, ctx, destination_image_step, f.at(FlyingPiece::destination), frames);
    switch (f.state()) {
        case hb::idle: return;
        case hb::in_box:
        case hb::to_board:
            call(rdram, ctx, piece_glow_step, f.at(FlyingPiece::glow));
            call(rdram, ctx, piece_graphic_step, f.at(FlyingPiece::graphic), frames);
            call(rdram, ctx, flying_piece_tween_step, f.addr(), frames);
            // Checked after the tween step, so the piece spawns in the same update that makes its
            // last move.
            if (f.state() == hb::to_board) call(rdram, ctx, flying_piece_arrive, f.addr());
            return;
        default: call(rdram, ctx, fatal_error_report, hb::state_message, hb::state_detail); return;
    }
}

// Does nothing until the flight has run out of frames. Going idle after the spawn stops the next
// update from spawning the piece again and stops the slot from being drawn.
SKF_GAME_FUNCTION(flying_piece_arrive, 0x800659C0, 0x4C) {
    const FlyingPiece f{rdram, arg_u32(ctx, 0)};
    if (f.frames_left() != 0) return;
    call(rdram, ctx, piece_spawn, uint32_t{f.kind()});
    f.set_state(hb::idle);
}

SKF_GAME_FUNCTION(flying_piece_draw, 0x80065BD4, 0xA0) {
    const FlyingPiece f{rdram, arg_u32(ctx, 0)};
    if (f.state() == hb::idle) return;
    call(rdram, ctx, destination_image_draw, f.at(FlyingPiece::destination));
    // The block size is shared by whatever is drawn next, and destination_image_draw sets it for
    // the copy, so the piece's own size must be set after that call.
    call(rdram, ctx, block_transform_set_size, static_cast<uint32_t>(static_cast<uint16_t>(f.scale())));
    const PieceGraphic g{rdram, f.at(FlyingPiece::graphic)};
    // The tween changes the slot's fields and not the graphic's, so they are carried over before
    // each draw.
    g.set_pivot_x(f.pivot_x());
    g.set_pivot_y(f.pivot_y());
    g.set_x(f.x());
    g.set_y(f.y());
    g.set_angle(f.angle());
    call(rdram, ctx, piece_graphic_draw, g.addr());
}

// Changes the state alone; position, steps and graphic stay until flying_piece_init overwrites
// them.
SKF_GAME_FUNCTION(flying_piece_clear, 0x80065FF0, 0x8) { FlyingPiece{rdram, arg_u32(ctx, 0)}.set_state(hb::idle); }

SKF_GAME_FUNCTION(flying_piece_glow_on, 0x80065FF8, 0x28) {
    call(rdram, ctx, piece_glow_on, arg_u32(ctx, 0) + FlyingPiece::glow);
}

SKF_GAME_FUNCTION(flying_piece_glow_off, 0x80066020, 0x28) {
    call(rdram, ctx, piece_glow_off, arg_u32(ctx, 0) + FlyingPiece::glow);
}

SKF_GAME_FUNCTION(flying_piece_copy_graphic, 0x80065FBC, 0x34) {
    call(rdram, ctx, piece_graphic_copy, arg_u32(ctx, 0) + FlyingPiece::graphic, arg_u32(ctx, 1) + FlyingPiece::graphic);
}

// Starts the copy invisible and lets its level climb to full over the given frames. The alpha
// factor is not set here but comes from destination_image_reset, which flying_piece_init calls.
SKF_GAME_FUNCTION(destination_image_start, 0x8006576C, 0x128) {
    const DestinationImage d{rdram, arg_u32(ctx, 0)};
    const uint32_t kind = arg_u32(ctx, 1) & 0xFF, position = arg_u32(ctx, 2), pivot = arg_u32(ctx, 3);
    const uint32_t angle = stack_arg_u32(rdram, ctx, 4) & 0xFFFF;
    const int16_t scale = static_cast<int16_t>(stack_arg_u32(rdram, ctx, 5));
    const uint32_t n = stack_arg_u32(rdram, ctx, 6) & 0xFF;
    const uint32_t graphic = d.at(DestinationImage::graphic);
    // The copy's blocks sit half a block down and right of the piece's.
    call(rdram, ctx, piece_graphic_init, graphic, shape_of(rdram, kind),
         piece::pack(high(position) + piece::half_cell, low(position) + piece::half_cell), pivot, angle,
         uint32_t{piece::full_alpha});
    call(rdram, ctx, piece_graphic_set_colours, graphic, hb::destination_colours);
    d.set_level(0);
    d.set_target(hb::level_full);
    d.set_step(static_cast<int16_t>(per_frame(hb::level_full, n, 0x8006576C)));
    d.set_scale(scale);
    d.set_on(1);
}

// The step is taken from the present level, so a copy still fading in turns back from where it is:
// level 1600 over 16 frames gives -100 a frame.
SKF_GAME_FUNCTION(destination_image_fade_out, 0x80065720, 0x4C) {
    const DestinationImage d{rdram, arg_u32(ctx, 0)};
    const uint32_t n = arg_u32(ctx, 1) & 0xFF;
    d.set_target(0);
    d.set_step(static_cast<int16_t>(per_frame(-d.level(), n, 0x80065720)));
}

SKF_GAME_FUNCTION(destination_image_step, 0x8006593C, 0x84) {
    const DestinationImage d{rdram, arg_u32(ctx, 0)};
    const int32_t n = arg_s32(ctx, 1);
    if (d.on() == 0) return;
    d.set_level(static_cast<int16_t>(d.level() + d.step() * n));
    const int16_t step = d.step(), level = d.level(), target = d.target();
    // The sign of the step tells on which side the target is passed, and the level then snaps to
    // it. For a target of 1000 over 16 frames the step is 62: the sixteenth step reaches 992, the
    // seventeenth 1054, which becomes 1000.
    if ((step <= 0 && level <= target) || (step > 0 && level >= target)) {
        d.set_step(0);
        d.set_level(target);
    }
}

SKF_GAME_FUNCTION(destination_image_draw, 0x80065894, 0xA8) {
    const DestinationImage d{rdram, arg_u32(ctx, 0)};
    if (d.on() == 0) return;
    const PieceGraphic g{rdram, d.at(DestinationImage::graphic)};
    const int32_t level = d.level();
    // At full factor the level is just scaled down by 16, so 1600 gives alpha 100. Otherwise the
    // factor dims it further: 128 * 1600 >> 12 gives 50.
    g.set_alpha(static_cast<uint8_t>(d.alpha_factor() == hb::alpha_factor_full ? level >> 4
                                                                                  : (d.alpha_factor() * level) >> 12));
    call(rdram, ctx, block_transform_set_size, static_cast<uint32_t>(static_cast<uint16_t>(d.scale())));
    call(rdram, ctx, piece_graphic_draw, g.addr());
}

// Level, target and step are left alone, since destination_image_start sets them before it
// switches the copy on.
SKF_GAME_FUNCTION(destination_image_reset, 0x80065710, 0x10) {
    const DestinationImage d{rdram, arg_u32(ctx, 0)};
    d.set_on(0);
    d.set_alpha_factor(hb::alpha_factor_full);
}

}  // namespace game
