// The wave field: rest positions, the random kicks, the straight-line steps
// between them, and the samples the board effects take.

#include "game/wave_field.hpp"

#include <algorithm>

#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/random.hpp"

namespace game {

namespace wf = wave_field;

namespace {

// Moves a grid of points about their rest positions. A kick picks a random target within 0x100000
// of rest for each coordinate and divides the distance by kick_period, so the point gets there,
// but for rounding, just as the next kick falls due. wave_field_advance adds the velocities and
// counts down to that kick. wave_field_create stores the field and one point in globals, which
// step and lookup then use; they may run only between create and free.
int32_t kick_velocity(uint8_t* rdram, portrt::RegisterContext* ctx, int32_t rest, int32_t position) {
    const int32_t jitter = static_cast<int32_t>(call(rdram, ctx, rand_bits32).v0 & 0x1FFFFF) - 0x100000;
    return (rest + jitter - position) / static_cast<int32_t>(wf::kick_period);
}

}  // namespace

SKF_GAME_FUNCTION(wave_point_clear, 0x80075FA0, 0xC) {
    const uint32_t point = arg_u32(ctx, 0);
    write_u16(rdram, point, 0);
    write_u16(rdram, point + 2, 0);
}

// Targets are measured from the rest position, not from where the point is, so the field does not
// drift away over time. Each point draws its x number before its y number; another order would
// change the motion for the same random sequence.
SKF_GAME_FUNCTION(wave_field_kick, 0x80075FAC, 0x148) {
    const uint32_t field = arg_u32(ctx, 0);
    for (uint32_t i = 0; i < wf::rows; ++i) {
        for (uint32_t j = 0; j < wf::columns; ++j) {
            const uint32_t e = wf::element(i, j);
            const auto row = static_cast<int32_t>(i), column = static_cast<int32_t>(j);
            const int32_t vx = kick_velocity(rdram, ctx, wf::x_rest(row, column), read_s32(rdram, field + wf::x_positions + e));
            write_u32(rdram, field + wf::x_velocities + e, static_cast<uint32_t>(vx));
            const int32_t vy = kick_velocity(rdram, ctx, wf::y_rest(row, column), read_s32(rdram, field + wf::y_positions + e));
            write_u32(rdram, field + wf::y_velocities + e, static_cast<uint32_t>(vy));
        }
    }
}

SKF_GAME_FUNCTION(wave_field_init, 0x800760F4, 0xDC) {
    const uint32_t field = arg_u32(ctx, 0);
    for (uint32_t i = 0; i < wf::rows; ++i) {
        for (uint32_t j = 0; j < wf::columns; ++j) {
            const uint32_t e = wf::element(i, j);
            const auto row = static_cast<int32_t>(i), column = static_cast<int32_t>(j);
            write_u32(rdram, field + wf::x_positions + e, static_cast<uint32_t>(wf::x_rest(row, column)));
            write_u32(rdram, field + wf::y_positions + e, static_cast<uint32_t>(wf::y_rest(row, column)));
        }
    }
    // The kick reads the positions, so they must be at rest by now.
    call(rdram, ctx, wave_field_kick, field);
    write_u8(rdram, field + wf::countdown, wf::kick_period);
}

// A step count of zero or below changes nothing.
SKF_GAME_FUNCTION(wave_field_advance, 0x800761D0, 0x11C) {
    const uint32_t field = arg_u32(ctx, 0);
    const int32_t steps = arg_s32(ctx, 1);
    for (int32_t n = 0; n < steps; ++n) {
        // Runs over the words of the grid by byte offset, as positions and velocities share the
        // same layout.
        for (uint32_t e = 0; e < wf::rows * wf::columns * 4; e += 4) {
            const uint32_t x = field + wf::x_positions + e, y = field + wf::y_positions + e;
            write_u32(rdram, x, read_u32(rdram, x) + read_u32(rdram, field + wf::x_velocities + e));
            write_u32(rdram, y, read_u32(rdram, y) + read_u32(rdram, field + wf::y_velocities + e));
        }
        // Counted after the move, so each velocity is applied kick_period times. The countdown
        // must start above 0, or the byte would wrap to 255; wave_field_init sees to that.
        const uint8_t left = static_cast<uint8_t>(read_u8(rdram, field + wf::countdown) - 1);
        write_u8(rdram, field + wf::countdown, left);
        if (left == 0) {
            // A kick replaces velocities alone, so positions carry on without a jump.
            call(rdram, ctx, wave_field_kick, field);
            write_u8(rdram, field + wf::countdown, wf::kick_period);
        }
    }
}

// Takes the grid point at or below the given one, without blending neighbours. The coordinates
// have 8 fraction bits and their origin at column 6, row 11: x = 256 gives column 7, and x = -1
// gives column 5, as the shift rounds down.
SKF_GAME_FUNCTION(wave_field_sample, 0x800762EC, 0x70) {
    const uint32_t field = arg_u32(ctx, 0), out = arg_u32(ctx, 3);
    const int32_t x = static_cast<int16_t>(arg_u32(ctx, 1)), y = static_cast<int16_t>(arg_u32(ctx, 2));
    // The game reads the grid unchecked and its callers keep inside it; a
    // point outside is clamped to the nearest grid point so that no read
    // leaves the field.
    const int32_t column = std::clamp((x >> 8) + 6, 0, static_cast<int32_t>(wf::columns) - 1);
    const int32_t row = std::clamp((y >> 8) + 11, 0, static_cast<int32_t>(wf::rows) - 1);
    const uint32_t e = wf::element(static_cast<uint32_t>(row), static_cast<uint32_t>(column));
    write_u32(rdram, out, read_u32(rdram, field + wf::x_positions + e));
    write_u32(rdram, out + 4, read_u32(rdram, field + wf::y_positions + e));
}

// The field is ready for use on return: at rest, with its first kick already chosen.
SKF_GAME_FUNCTION(wave_field_create, 0x8007635C, 0x58) {
    write_u32(rdram, wf::point_pointer, call(rdram, ctx, heap_alloc, wf::point_size).v0);
    call(rdram, ctx, wave_point_clear, read_u32(rdram, wf::point_pointer));
    write_u32(rdram, wf::field_pointer, call(rdram, ctx, heap_alloc, wf::size).v0);
    call(rdram, ctx, wave_field_init, read_u32(rdram, wf::field_pointer));
}

// The globals keep the old addresses, so nothing may step or look up the field until it is created
// again.
SKF_GAME_FUNCTION(wave_field_free, 0x800763B4, 0x38) {
    call(rdram, ctx, heap_free, read_u32(rdram, wf::point_pointer));
    call(rdram, ctx, heap_free, read_u32(rdram, wf::field_pointer));
}

SKF_GAME_FUNCTION(wave_field_step, 0x800763EC, 0x30) {
    call(rdram, ctx, wave_field_advance, read_u32(rdram, wf::field_pointer), arg_u32(ctx, 0));
}

// Gives the undisturbed counterpart of a lookup, straight from the point. One grid cell of 256
// units becomes 0xA0000, or 10.0 in 16.16, around a centre of 128.0: x = 256 gives 0x8A0000
// (138.0) and x = -256 gives 0x760000 (118.0).
SKF_GAME_FUNCTION(wave_field_point_to_fixed, 0x8007641C, 0x3C) {
    const uint32_t point = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    const auto x = static_cast<uint32_t>(static_cast<int32_t>(read_s16(rdram, point)));
    const auto y = static_cast<uint32_t>(static_cast<int32_t>(read_s16(rdram, point + 2)));
    write_u32(rdram, out, x * 2560 + 0x800000);
    write_u32(rdram, out + 4, y * 2560 + 0x800000);
}

// Reads the point as two signed 16-bit values and writes two words to the output, x first.
SKF_GAME_FUNCTION(wave_field_lookup, 0x80076458, 0x48) {
    const uint32_t point = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    call(rdram, ctx, wave_field_sample, read_u32(rdram, wf::field_pointer),
         static_cast<int32_t>(read_s16(rdram, point)), static_cast<int32_t>(read_s16(rdram, point + 2)), out);
}

}  // namespace game
