// Piece colour sets: the three colour moves and the spawn and pivot anchors
// of a piece shape.

#include "game/piece_colours.hpp"

namespace game {

namespace {
// The game divides the product as an unsigned word: a negative product (a
// blend toward a darker target) gives a large quotient whose low 16 bits are
// stored as they come out.
uint16_t step(int32_t c, int32_t delta, uint32_t t) {
    const uint32_t product = static_cast<uint32_t>(delta) * t;
    return static_cast<uint16_t>(static_cast<uint32_t>(c) + product / 255u);
}

int32_t component(uint8_t* rdram, uint32_t set, uint32_t i) {
    return static_cast<int16_t>(read_u16(rdram, set + 2 * i));
}

void write_anchor(uint8_t* rdram, uint32_t out, int8_t column, int8_t row) {
    // Anchors sit at any byte address, so they go out a byte at a time.
    const uint16_t x = static_cast<uint16_t>(column * 256), y = static_cast<uint16_t>(row * 256);
    write_u8(rdram, out, static_cast<uint8_t>(x >> 8));
    write_u8(rdram, out + 1, static_cast<uint8_t>(x));
    write_u8(rdram, out + 2, static_cast<uint8_t>(y >> 8));
    write_u8(rdram, out + 3, static_cast<uint8_t>(y));
}
}  // namespace

// The ROM holds the kinds' colours in 0-255; scaling works in place, so it
// runs once, at start-up.
SKF_GAME_FUNCTION(piece_colours_scale, 0x80054F5C, 0xA4) {
    for (uint32_t kind = 0; kind < piece_colours::kind_count; ++kind) {
        const uint32_t set = read_u32(rdram, read_u32(rdram, piece_colours::shape_pointers + 4 * kind) + piece_colours::shape_colours);
        for (uint32_t i = 0; i < piece_colours::component_count; ++i)
            write_u16(rdram, set + 2 * i, static_cast<uint16_t>(read_u16(rdram, set + 2 * i) << 4));
    }
}

SKF_GAME_FUNCTION(colour_set_toward_white, 0x80054B80, 0x128) {
    const uint32_t set = arg_u32(ctx, 0), t = arg_u32(ctx, 1);
    for (uint32_t i = 0; i < piece_colours::component_count; ++i) {
        const int32_t c = component(rdram, set, i);
        write_u16(rdram, set + 2 * i, step(c, piece_colours::full - c, t));
    }
}

SKF_GAME_FUNCTION(colour_set_brighten, 0x80054CA8, 0xF8) {
    const uint32_t set = arg_u32(ctx, 0), t = arg_u32(ctx, 1);
    for (uint32_t i = 0; i < piece_colours::component_count; ++i) {
        const int32_t c = component(rdram, set, i);
        write_u16(rdram, set + 2 * i, step(c, c, t));
    }
}

SKF_GAME_FUNCTION(colour_set_blend, 0x80054DA0, 0x130) {
    const uint32_t set = arg_u32(ctx, 0), target = arg_u32(ctx, 1), t = arg_u32(ctx, 2);
    for (uint32_t i = 0; i < piece_colours::component_count; ++i) {
        const int32_t c = component(rdram, set, i);
        write_u16(rdram, set + 2 * i, step(c, component(rdram, target, i) - c, t));
    }
}

SKF_GAME_FUNCTION(shape_spawn_anchor, 0x80054ED0, 0x38) {
    const uint32_t out = arg_u32(ctx, 0), shape = arg_u32(ctx, 1);
    write_anchor(rdram, out, static_cast<int8_t>(read_u8(rdram, shape + 0x1C)),
                 static_cast<int8_t>(read_u8(rdram, shape + 0x1D)));
    set_result(ctx, out);
}

SKF_GAME_FUNCTION(shape_pivot_anchor, 0x80054F08, 0x54) {
    const uint32_t out = arg_u32(ctx, 0), shape = arg_u32(ctx, 1);
    const uint32_t r = read_u8(rdram, shape + 0x1E);
    write_anchor(rdram, out, static_cast<int8_t>(read_u8(rdram, shape + 0x0E + 2 * r)),
                 static_cast<int8_t>(read_u8(rdram, shape + 0x0F + 2 * r)));
    set_result(ctx, out);
}

}  // namespace game
