// Piece spawn, the landing shadow and drawing: a kind becomes the current
// falling piece, the shadow follows it down to where it would land and glows
// as a hint, and both are drawn, the shadow first.

#include "game/piece.hpp"

#include "game/block_draw.hpp"
#include "game/cpu_plan.hpp"
#include "game/piece_colours.hpp"
#include "game/piece_graphic.hpp"

namespace game {

namespace {


constexpr uint32_t colour_set_size = 12;
// The shadow is drawn at three eighths of the piece's alpha.
constexpr uint32_t shadow_alpha_times = 3, shadow_alpha_shift = 3;

uint32_t shape_of(const uint8_t* rdram, uint32_t kind) { return PieceShape::of_kind(rdram, kind); }

// A pair the game returns through a pointer, read back as its two s16.
struct Pair {
    int16_t x, y;
};
Pair read_pair(const uint8_t* rdram, uint32_t at) { return {read_s16(rdram, at), read_s16(rdram, at + 2)}; }

// The shadow's placement from the piece: its drawn x and pivot x, but whole
// rows, so a piece that only falls leaves the shadow as it is.
void place_shadow(uint8_t* rdram, portrt::RegisterContext* ctx, const PieceRecord& p) {
    call(rdram, ctx, ghost_piece_place, p.at(PieceRecord::ghost), piece::pack(p.drawn_x(), p.row() * piece::cell),
         piece::pack(p.drawn_pivot_x(), p.pivot_row() * piece::cell + piece::half_cell),
         static_cast<uint32_t>(static_cast<uint16_t>(p.rotation() * piece::quarter_turn)));
}

// Either hint on the shadow's place: the square question first, the slot
// question only when that says no.
bool shadow_hint(uint8_t* rdram, portrt::RegisterContext* ctx, const PieceRecord& p) {
    const GhostPiece g{rdram, p.at(PieceRecord::ghost)};
    const uint32_t column = static_cast<uint32_t>(g.x() >> 8) & 0xFF;
    const uint32_t row = static_cast<uint32_t>(g.y() >> 8) & 0xFF;
    const uint32_t rotation = g.angle() >> 14;
    if (call(rdram, ctx, hint_square_completion, column, row, rotation).v0 != 0) return true;
    return call(rdram, ctx, hint_tight_rotation, column, row, rotation).v0 != 0;
}

}  // namespace

SKF_GAME_FUNCTION(piece_spawn, 0x80067DD8, 0x2B8) {
    const uint32_t kind = arg_u32(ctx, 0) & 0xFF;
    const PieceRecord p = PieceRecord::current(rdram);
    const uint32_t shape = shape_of(rdram, kind);
    GuestFrame frame(ctx, 0x20);
    const uint32_t position = frame.addr(0), pivot = frame.addr(4), colours = frame.addr(8);
    p.set_kind(static_cast<uint8_t>(kind));
    call(rdram, ctx, piece_spawn_position, position, kind);
    const Pair spawn = read_pair(rdram, position);
    p.set_column(static_cast<int8_t>(spawn.x >> 8));
    p.set_row(static_cast<int8_t>(spawn.y >> 8));
    call(rdram, ctx, piece_spawn_pivot, pivot, kind);
    const Pair centre = read_pair(rdram, pivot);
    p.set_pivot_column(static_cast<int8_t>(centre.x >> 8));
    p.set_pivot_row(static_cast<int8_t>(centre.y >> 8));
    p.set_alpha(piece::full_alpha);
    p.set_rotation(static_cast<uint8_t>(call(rdram, ctx, piece_spawn_rotation, kind).v0));
    p.set_turn_step(0);
    p.set_turn_count(0);
    p.set_lock_delay(piece::lock_delay);
    p.set_requests(0);
    p.set_reaches(0);
    p.set_state(piece::falling);
    p.set_result(piece::nothing);
    p.set_fall_speed(p.normal_speed());

    // The graphic starts on the spawn point with its pivot already on target.
    call(rdram, ctx, piece_spawn_position, position, kind);
    call(rdram, ctx, piece_spawn_pivot, pivot, kind);
    const uint32_t angle = call(rdram, ctx, piece_spawn_angle, kind).v0 & 0xFFFF;
    const Pair at = read_pair(rdram, position), around = read_pair(rdram, pivot);
    call(rdram, ctx, piece_graphic_init, p.at(PieceRecord::graphic), shape, piece::pack(at.x, at.y),
            piece::pack(around.x, around.y), angle, uint32_t{piece::full_alpha});
    call(rdram, ctx, piece_glow_init, p.at(PieceRecord::glow), p.at(PieceRecord::graphic));

    const uint32_t base = PieceShape{rdram, shape}.colours();
    for (uint32_t i = 0; i < colour_set_size; i += 2) write_u16(rdram, colours + i, read_u16(rdram, base + i));
    call(rdram, ctx, colour_set_blend, colours, piece::glow_blend_target, piece::glow_blend_amount);
    call(rdram, ctx, piece_glow_set_highlight, p.at(PieceRecord::glow), colours);

    call(rdram, ctx, ghost_piece_init, p.at(PieceRecord::ghost), shape, uint32_t{p.ghost_enabled()});
    place_shadow(rdram, ctx, p);
    // The shadow's glow was just set up off; only a yes turns it on here.
    if (shadow_hint(rdram, ctx, p)) call(rdram, ctx, piece_glow_on, p.at(PieceRecord::ghost + GhostPiece::glow));
}

SKF_GAME_FUNCTION(piece_spawn_position, 0x80066AA8, 0x94) {
    const uint32_t out = arg_u32(ctx, 0), kind = arg_u32(ctx, 1) & 0xFF;
    call(rdram, ctx, shape_spawn_anchor, out, shape_of(rdram, kind));
    write_u16(rdram, out, static_cast<uint16_t>(read_s16(rdram, out) + read_s16(rdram, piece::spawn_offset)));
    write_u16(rdram, out + 2, static_cast<uint16_t>(read_s16(rdram, out + 2) + read_s16(rdram, piece::spawn_offset + 2)));
    set_result(ctx, out);
}

SKF_GAME_FUNCTION(piece_spawn_pivot, 0x80066B3C, 0x78) {
    const uint32_t out = arg_u32(ctx, 0), kind = arg_u32(ctx, 1) & 0xFF;
    call(rdram, ctx, shape_pivot_anchor, out, shape_of(rdram, kind));
    write_u16(rdram, out, static_cast<uint16_t>(read_s16(rdram, out) + piece::half_cell));
    write_u16(rdram, out + 2, static_cast<uint16_t>(read_s16(rdram, out + 2) + piece::half_cell));
    set_result(ctx, out);
}

SKF_GAME_FUNCTION(piece_spawn_angle, 0x80066BB4, 0x34) {
    const PieceShape shape{rdram, shape_of(rdram, arg_u32(ctx, 0) & 0xFF)};
    set_result(ctx, static_cast<uint16_t>(shape.initial_rotation() * piece::quarter_turn));
}

SKF_GAME_FUNCTION(piece_spawn_rotation, 0x80066BE8, 0x28) {
    set_result(ctx, PieceShape{rdram, shape_of(rdram, arg_u32(ctx, 0) & 0xFF)}.initial_rotation());
}

SKF_GAME_FUNCTION(piece_update_ghost, 0x80066920, 0x188) {
    const PieceRecord p{rdram, arg_u32(ctx, 0)};
    const uint32_t frames = arg_u32(ctx, 1);
    const GhostPiece g{rdram, p.at(PieceRecord::ghost)};
    place_shadow(rdram, ctx, p);
    if (g.changed() != 0) {
        const uint32_t glow = g.at(GhostPiece::glow);
        call(rdram, ctx, shadow_hint(rdram, ctx, p) ? piece_glow_on : piece_glow_off, glow);
    }
    // A landing at the shadow's place would lock the piece out.
    const bool above = call(rdram, ctx, piece_graphic_any_block_above, g.at(GhostPiece::graphic), 0u).v0 == 1;
    call(rdram, ctx, above ? piece_glow_on : piece_glow_off, p.at(PieceRecord::glow));
    call(rdram, ctx, ghost_piece_step, g.addr(), frames);
}

SKF_GAME_FUNCTION(ghost_piece_init, 0x800668EC, 0x34) {
    const GhostPiece g{rdram, arg_u32(ctx, 0)};
    g.set_shape(arg_u32(ctx, 1));
    g.set_cached_pivot_x(-1);
    g.set_cached_x(-1);
    g.set_cached_angle(0xFFFF);
    g.set_enabled(static_cast<uint8_t>(arg_u32(ctx, 2)));
    g.set_changed(0);
}

SKF_GAME_FUNCTION(ghost_piece_place, 0x800667DC, 0x110) {
    const GhostPiece g{rdram, arg_u32(ctx, 0)};
    const uint32_t position = arg_u32(ctx, 1), pivot = arg_u32(ctx, 2);
    const uint16_t angle = static_cast<uint16_t>(arg_u32(ctx, 3));
    const int16_t x = static_cast<int16_t>(position >> 16), pivot_x = static_cast<int16_t>(pivot >> 16);
    g.set_changed(0);
    if (angle == g.cached_angle() && pivot_x == g.cached_pivot_x() && x == g.cached_x()) return;
    g.set_changed(1);
    g.set_cached_angle(angle);
    g.set_cached_pivot_x(pivot_x);
    g.set_cached_x(x);
    call(rdram, ctx, piece_graphic_init, g.at(GhostPiece::graphic), g.shape(), position, pivot, uint32_t{angle},
            uint32_t{piece::full_alpha});
    call(rdram, ctx, piece_glow_init, g.at(GhostPiece::glow), g.at(GhostPiece::graphic));
    call(rdram, ctx, ghost_piece_drop, g.addr());
}

SKF_GAME_FUNCTION(ghost_piece_drop, 0x8006677C, 0x60) {
    const GhostPiece g{rdram, arg_u32(ctx, 0)};
    do {
        g.set_y(static_cast<int16_t>(g.y() + piece::cell));
    } while (call(rdram, ctx, piece_graphic_fits, g.at(GhostPiece::graphic)).v0 == 1);
    g.set_y(static_cast<int16_t>(g.y() - piece::cell));
}

SKF_GAME_FUNCTION(ghost_piece_step, 0x800666D0, 0x60) {
    const GhostPiece g{rdram, arg_u32(ctx, 0)};
    // The glow's step may use a1 for its own calls: the frame count is taken first.
    uint32_t frames = arg_u32(ctx, 1);
    call(rdram, ctx, piece_glow_step, g.at(GhostPiece::glow));
    for (; frames != 0; --frames) call(rdram, ctx, piece_graphic_step, g.at(GhostPiece::graphic));
}

SKF_GAME_FUNCTION(ghost_piece_draw, 0x80066730, 0x4C) {
    const GhostPiece g{rdram, arg_u32(ctx, 0)};
    if (g.enabled() == 0) return;
    if (call(rdram, ctx, piece_graphic_fits, g.at(GhostPiece::graphic)).v0 != 1) return;
    call(rdram, ctx, piece_graphic_draw, g.at(GhostPiece::graphic));
}

SKF_GAME_FUNCTION(piece_draw, 0x80067D50, 0x88) {
    const PieceRecord p{rdram, arg_u32(ctx, 0)};
    if (p.state() != piece::falling) return;
    call(rdram, ctx, block_transform_set_size, static_cast<uint32_t>(piece::cell));
    const GhostPiece g{rdram, p.at(PieceRecord::ghost)};
    g.set_alpha(static_cast<uint8_t>((p.alpha() * shadow_alpha_times) >> shadow_alpha_shift));
    call(rdram, ctx, ghost_piece_draw, g.addr());
    p.set_drawn_alpha(p.alpha());
    call(rdram, ctx, piece_graphic_draw, p.at(PieceRecord::graphic));
}

}  // namespace game
