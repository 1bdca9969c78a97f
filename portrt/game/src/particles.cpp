// Particle systems: spawning, moving and plotting the sparks, smoothing the
// previous frame's map upward into the current one, and drawing the map.

#include "game/particles.hpp"

#include "game/display_list.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"
#include "game/random.hpp"

namespace game {

namespace {

// The map being built this frame is map[index], the one read is the other.
uint32_t frame_map_index(const uint8_t* rdram) {
    // The index is 0 or 1; only its low bit picks a map, so no other value
    // reaches past the record's two map words.
    return read_u16(rdram, frame_state::frame_index) & 1;
}

uint32_t next_random(uint8_t* rdram, portrt::RegisterContext* ctx) { return call(rdram, ctx, rand_bits32).v0; }

// The map extent as the RDP commands carry it: (4(W - 1), 4(H - 1)) in 10.2.
uint32_t map_extent(uint32_t w, uint32_t h) {
    // A map 64 wide and 35 high gives 252 and 136, packed as 0x000FC088. Each half is cut to its
    // 12-bit field.
    return ((4 * (w - 1) & 0xFFC) << 12) | (4 * (h - 1) & 0xFFC);
}

}  // namespace

// Fills a spark record in place, for a new system and for a spark whose life has run out.
// Position, intensity and amplitude carry 8 fraction bits, and each step is the distance to go
// divided by the life, rounded toward zero, so a fading value stops just short of 0 and does not
// pass it.
SKF_GAME_FUNCTION(particle_spawn, 0x800749A0, 0x1E0) {
    const Particle p{rdram, arg_u32(ctx, 0)};
    const uint32_t w = arg_u32(ctx, 1), h = arg_u32(ctx, 2);

    // Gives 15 to 134 frames, never 0, so the divisions by life below always have a divisor.
    const int32_t life = static_cast<int32_t>(next_random(rdram, ctx) % 120 + 15);
    p.set_life(static_cast<uint16_t>(life));

    // Starts on the bottom row: for h = 32 that is 31 * 256 = 7936. The field is a signed 16-bit
    // value, so it can hold rows up to 127.
    const int32_t y = static_cast<int32_t>((h - 1) << 8);
    p.set_y(static_cast<int16_t>(y));
    // A map height that wrapped to 0 in its byte makes this remainder's
    // divisor 0: the target is then row 0 instead of a host trap.
    const uint32_t target_range = h * 32;
    // Drawn before the range is tested, so a spark uses up the same number of random values
    // whatever the map size.
    const uint32_t r_target = next_random(rdram, ctx);
    const int32_t target = target_range == 0 ? 0 : static_cast<int32_t>(r_target % target_range);
    // The target lies in the top eighth of the map. For h = 32 the range is 1024, rows 0 to 3; a
    // target of 512 with life 100 gives (512 - 7936) / 100 = -74 per frame.
    p.set_y_step(static_cast<int16_t>((target - y) / life));

    // The random byte sits in the upper half. 255 becomes 65280, and with life 100 the step is
    // -652, which leaves 80 after 100 steps, a plotted value of 0.
    const int32_t intensity = static_cast<int32_t>((next_random(rdram, ctx) & 0xFF) << 8);
    p.set_intensity(static_cast<uint16_t>(intensity));
    p.set_intensity_step(static_cast<int16_t>(-intensity / life));

    p.set_phase(static_cast<uint16_t>(next_random(rdram, ctx) & 0xFFFF));
    // Ranges from -512 to 511, so sparks sway in both directions and at different speeds.
    p.set_phase_step(static_cast<int16_t>(static_cast<int32_t>(next_random(rdram, ctx) & 0x3FF) - 512));

    // A map of width 0 is accepted by the create call and makes this
    // divisor 0: the spark then has no sway instead of a host trap.
    const uint32_t amplitude_range = w * 120;
    const uint32_t r_amplitude = next_random(rdram, ctx);
    const int32_t amplitude = amplitude_range == 0 ? 0 : static_cast<int32_t>(r_amplitude % amplitude_range);
    // The range of 120 per column keeps the sway inside the map. For w = 64 the largest amplitude
    // is 7679, which particles_plot turns into at most 29 columns right or 30 left of column 32.
    p.set_amplitude(static_cast<int16_t>(amplitude));
    p.set_amplitude_step(static_cast<int16_t>(-amplitude / life));

    p.set_spare(static_cast<int16_t>(static_cast<int32_t>(next_random(rdram, ctx) & 0x3F) - 31));
}

// Advances each spark by one frame. Life is counted down last, and a spark reaching 0 is respawned
// in the same record at once, so particles_plot never meets one with life 0.
SKF_GAME_FUNCTION(particles_move, 0x80074B80, 0x100) {
    const uint32_t first = arg_u32(ctx, 0), count = arg_u32(ctx, 1) & 0xFFFF;
    const uint32_t w = arg_u32(ctx, 2), h = arg_u32(ctx, 3);
    for (uint32_t i = 0; i < count; ++i) {
        const Particle p{rdram, first + i * Particle::record_size};
        p.set_intensity(static_cast<uint16_t>(p.intensity() + p.intensity_step()));
        p.set_amplitude(static_cast<int16_t>(p.amplitude() + p.amplitude_step()));
        p.set_y(static_cast<int16_t>(p.y() + p.y_step()));
        // The phase wraps in 16 bits, which is simply the sine starting its next turn.
        p.set_phase(static_cast<uint16_t>(p.phase() + p.phase_step()));
        p.set_life(static_cast<uint16_t>(p.life() - 1));
        if (p.life() == 0) call(rdram, ctx, particle_spawn, p.addr(), w, h);
    }
}

// Writes each spark as a single byte into the map. Sparks landing on the same cell overwrite each
// other, so the later record wins.
SKF_GAME_FUNCTION(particles_plot, 0x80074C80, 0xFC) {
    const uint32_t first = arg_u32(ctx, 0), count = arg_u32(ctx, 1) & 0xFFFF;
    const int32_t w = arg_s32(ctx, 2), h = arg_s32(ctx, 3);
    const uint32_t map = stack_arg_u32(rdram, ctx, 4);
    for (uint32_t i = 0; i < count; ++i) {
        const Particle p{rdram, first + i * Particle::record_size};
        const int32_t sine = static_cast<int16_t>(call(rdram, ctx, sin_fixed, static_cast<uint32_t>(p.phase())).v0);
        // The shift by 23 drops 15 bits of sine scale and the amplitude's 8 fraction bits in one
        // go; half the width then centres the sway.
        const int32_t sx = ((sine * p.amplitude()) >> 23) + (w >> 1);
        const int32_t row = p.y() >> 8;
        // The first spark outside the map ends the plotting for this frame.
        if (sx < 0 || sx >= w || row < 0 || row >= h) return;
        write_u8(rdram, map + static_cast<uint32_t>(row * w + sx), static_cast<uint8_t>(p.intensity() >> 8));
    }
}

// Builds the current map from the other one, each cell taking the cell at its own place and the
// three beneath it, so the picture drifts up and spreads as it fades. The last row and the two
// edge columns are not written, which keeps the neighbour reads inside the map.
SKF_GAME_FUNCTION(particle_map_diffuse, 0x80074D7C, 0xC0) {
    const ParticleSystem sys{rdram, arg_u32(ctx, 0)};
    const uint32_t index = frame_map_index(rdram);
    const uint32_t current = sys.maps(index), other = sys.maps(index ^ 1);
    const int32_t w = sys.width(), h = sys.height();
    for (int32_t r = 0; r <= h - 2; ++r) {
        for (int32_t c = 1; c <= w - 2; ++c) {
            const uint32_t above = other + static_cast<uint32_t>(r * w + c), below = above + static_cast<uint32_t>(w);
            const int32_t s = read_u8(rdram, above) + read_u8(rdram, below - 1) + read_u8(rdram, below) +
                              read_u8(rdram, below + 1);
            // Neighbours of 40, 60, 80 and 20 add up to 200, average 50 and store 46. Sums below
            // 16 are caught because 3 - 4 would wrap to 255 and turn a dark cell bright; 16 itself
            // gives 0.
            write_u8(rdram, current + static_cast<uint32_t>(r * w + c), static_cast<uint8_t>(s < 16 ? 0 : (s >> 2) - 4));
        }
    }
}

// Puts random bytes in the last row of the map that diffuse reads, a row diffuse itself never
// writes. It must run before the frame's update for the new row to reach the current map in that
// frame.
SKF_GAME_FUNCTION(particle_map_seed, 0x80074E3C, 0x88) {
    const ParticleSystem sys{rdram, arg_u32(ctx, 0)};
    const uint32_t other = sys.maps(frame_map_index(rdram) ^ 1);
    const int32_t w = sys.width(), h = sys.height();
    const uint32_t last_row = other + static_cast<uint32_t>((h - 1) * w);
    for (int32_t c = 1; c <= w - 2; ++c)
        write_u8(rdram, last_row + static_cast<uint32_t>(c), static_cast<uint8_t>(next_random(rdram, ctx)));
}

// Diffuse has to come first, since it overwrites the inside of the current map and would erase
// sparks already plotted there.
SKF_GAME_FUNCTION(particle_system_update, 0x80074EC4, 0x78) {
    const ParticleSystem sys{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, particle_map_diffuse, sys.addr());
    const uint32_t w = sys.width(), h = sys.height();
    call(rdram, ctx, particles_move, sys.particles(), static_cast<uint32_t>(sys.count()), w, h);
    call(rdram, ctx, particles_plot, sys.particles(), static_cast<uint32_t>(sys.count()), w, h,
         sys.maps(frame_map_index(rdram)));
}

// Loads the current map as an 8-bit intensity texture through tile 7, then draws it through tile 0
// as one screen rectangle. The commands are appended to the frame's display list, so the map must
// stay allocated until that list has been run.
SKF_GAME_FUNCTION(particle_system_draw, 0x80074F3C, 0x244) {
    const ParticleSystem sys{rdram, arg_u32(ctx, 0)};
    const uint32_t map = sys.maps(frame_map_index(rdram));
    const uint32_t w = sys.width(), h = sys.height();
    const uint32_t x = static_cast<uint32_t>(static_cast<int32_t>(sys.x()));
    const uint32_t y = static_cast<uint32_t>(static_cast<int32_t>(sys.y()));
    // The line length counts 64-bit words, rounded up: a width of 64 gives 8, and 65 gives 9.
    const uint32_t tile = 0xF5880000 | (((w + 7) >> 3) << 9);

    const DisplayListWriter dl(rdram, frame_state::frame_dl_write_ptr);
    dl.append(0xFD880000 | ((w - 1) & 0xFFF), map);
    dl.append(tile, 0x07000000);
    dl.append(0xE6000000, 0);
    dl.append(0xF4000000, 0x07000000 | map_extent(w, h));
    dl.append(0xE7000000, 0);
    dl.append(tile, 0);
    dl.append(0xF2000000, map_extent(w, h));
    // The lower right corner comes first, in 10.2 coordinates. Leaving out hidden_rows keeps the
    // bottom rows, where the random seed is, off the screen.
    dl.append(0xE4000000 | ((4 * (x + w) & 0xFFF) << 12) | (4 * (y + h - particle_data::hidden_rows) & 0xFFF),
              ((4 * x & 0xFFF) << 12) | (4 * y & 0xFFF));
    dl.append(0xE1000000, 0);
    // 0x0400 is 1.0 in the step format, so one texel covers one pixel both ways.
    dl.append(0xF1000000, 0x04000400);
}

SKF_GAME_FUNCTION(particle_mode_begin, 0x80075180, 0x40) {
    const DisplayListWriter dl(rdram, frame_state::frame_dl_write_ptr);
    dl.append(0xDE000000, particle_data::mode_list);
}

SKF_GAME_FUNCTION(particle_mode_end, 0x800751C0, 0x58) {
    const DisplayListWriter dl(rdram, frame_state::frame_dl_write_ptr);
    dl.append(0xE7000000, 0);
    dl.append(0xE3000A01, 0);
}

// Takes the bottom centre of the visible picture. For x = 160 and width 64 the left edge is 128;
// adding the visible height back to the stored y gives the y passed in.
SKF_GAME_FUNCTION(particle_system_set_origin, 0x80075218, 0x24) {
    const ParticleSystem sys{rdram, arg_u32(ctx, 0)};
    const int32_t x = arg_s32(ctx, 1), y = arg_s32(ctx, 2);
    sys.set_x(static_cast<int16_t>(x - (sys.width() >> 1)));
    sys.set_y(static_cast<int16_t>(y - sys.height() + static_cast<int32_t>(particle_data::hidden_rows)));
}

SKF_GAME_FUNCTION(particle_system_create, 0x8007523C, 0x1C4) {
    const ParticleSystem sys{rdram, arg_u32(ctx, 0)};
    const ParticleParams params{rdram, arg_u32(ctx, 1)};

    // The enlarged height is written back into the caller's parameters, so a record used for a
    // second create must have its height set again first.
    params.set_height(static_cast<uint8_t>(params.height() + particle_data::hidden_rows));
    const uint32_t w = params.width(), h = params.height();
    sys.set_width(static_cast<uint8_t>(w));
    sys.set_height(static_cast<uint8_t>(h));
    sys.set_map_size(static_cast<uint16_t>(w * h));
    sys.set_map_bytes(sys.map_size());
    // Compares the full product, not the 16-bit copy stored in the record. On refusal the sizes
    // are already written, but no memory has been allocated and neither maps, particles nor count
    // have been set.
    if (w * h >= particle_data::max_map_bytes) {
        set_result(ctx, 0);
        return;
    }

    for (uint32_t i = 0; i < 2; ++i) {
        sys.set_maps(i, call(rdram, ctx, heap_alloc, w * h).v0);
        // Both maps need clearing, because the first diffuse reads the one that has not been built
        // yet.
        call(rdram, ctx, mem_zero, sys.maps(i), w * h);
    }

    const uint32_t count = params.count();
    sys.set_count(static_cast<uint16_t>(count));
    sys.set_particles(call(rdram, ctx, heap_alloc, count * Particle::record_size).v0);
    for (uint32_t i = 0; i < count; ++i)
        call(rdram, ctx, particle_spawn, sys.particles() + i * Particle::record_size, w, h);

    // Runs last because the origin is worked out from the width and height stored above.
    call(rdram, ctx, particle_system_set_origin, sys.addr(), static_cast<int32_t>(params.x()),
         static_cast<int32_t>(params.y()));
    set_result(ctx, 1);
}

// Releases the particles and both maps and zeroes their pointers. The system record itself is not
// freed, and its sizes and count keep their values.
SKF_GAME_FUNCTION(particle_system_free, 0x80075400, 0x80) {
    const ParticleSystem sys{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, heap_free, sys.particles());
    sys.set_particles(0);
    call(rdram, ctx, heap_free, sys.maps(0));
    call(rdram, ctx, heap_free, sys.maps(1));
    sys.set_maps(0, 0);
    sys.set_maps(1, 0);
}

}  // namespace game
