// BlockSprite: a block's colours, alpha, blend and morphing tile image, its
// two textures rendered through the board's warp object, and its draw.

#include <cstdint>

#include "game/block_draw.hpp"
#include "game/copy_fill.hpp"
#include "game/display_list.hpp"
#include "game/frame.hpp"
#include "game/kit.hpp"
#include "game/warp_object.hpp"
#include "game/wave_field.hpp"
#include "portrt/execution.hpp"

namespace game {

namespace {
namespace bd = block_draw;

// The table base is read through the pointer at each call, so a relocated tile area is picked up.
// mask counts 4-byte entries and is not range-checked here.
uint32_t tile_table_entry(uint8_t* rdram, uint32_t mask) {
    return read_u32(rdram, read_u32(rdram, bd::tile_area_pointer) + bd::tile_table + 4 * mask);
}

// Colours are kept x16; a colour word takes the low 8 bits of each >> 4.
uint32_t colour_word(const BlockSprite& s, uint32_t first, uint32_t alpha) {
    // The low four bits are a fraction: 0x0808 becomes 0x80. Slow fades can thus advance by less
    // than one visible level per frame. The mask wraps rather than clamps, so colours must stay
    // within 0 to 0x0FFF.
    const auto c = [&](uint32_t k) { return static_cast<uint32_t>(s.colours(first + k) >> 4) & 0xFF; };
    return c(0) << 24 | c(1) << 16 | c(2) << 8 | (alpha & 0xFF);
}

// Both textures go through one shared warp object, so its input, output and corners are rewritten
// before each run of the cell routine.
void render(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t sprite, bool waved) {
    const uint32_t w = read_u32(rdram, bd::warp);
    // The displacement is the sprite's own tile image, which block_sprite_morph_step edits in
    // place; a morph shows up once the texture is rendered again.
    write_u32(rdram, w + warp_object::displacement, sprite + BlockSprite::tile_offset);
    write_u32(rdram, w + warp_object::output,
              sprite + (waved ? BlockSprite::texture_b_offset : BlockSprite::texture_a_offset));
    for (uint32_t k = 0; k < 4; ++k) {
        // The grid corners come from the placement routine, so placement has to run before
        // rendering.
        const uint32_t point = bd::corner(k) + bd::corner_grid, out = w + warp_object::corner(static_cast<int>(k), 0);
        if (waved)
            call(rdram, ctx, wave_field_lookup, point, out);
        else
            call(rdram, ctx, wave_field_point_to_fixed, point, out);
    }
    call_at(rdram, ctx, read_u32(rdram, w + warp_object::cell_routine), w);
}
}  // namespace

// Colours and the fade count are left as they were; block_sprite_set_colours or block_sprite_copy
// supplies them.
SKF_GAME_FUNCTION(block_sprite_init, 0x800702E4, 0xB4) {
    BlockSprite s{rdram, arg_u32(ctx, 0)};
    const uint32_t tile = tile_table_entry(rdram, 0);
    s.set_target_tile(tile);
    call(rdram, ctx, copy_64_halfwords, s.at(BlockSprite::tile_offset), tile);
    s.set_alpha(255);
    s.set_alpha_target(255);
    s.set_alpha_step(0);
    s.set_blend(0);
    s.set_blend_step(0);
    s.set_shown(1);
    // No texture has been rendered from this tile yet, so the flag stops the first draw from
    // loading an old texture A.
    s.set_flags(s.flags() | BlockSprite::flag_rebuild);
}

SKF_GAME_FUNCTION(block_sprite_set_colours, 0x80070820, 0x40) {
    BlockSprite s{rdram, arg_u32(ctx, 0)};
    const uint32_t set = arg_u32(ctx, 1);
    // Without this, a fade still running would add its steps to the new colours at the next
    // update.
    s.set_fade_frames(0);
    for (uint32_t k = 0; k < 6; ++k) s.set_colours(k, read_s16(rdram, set + 2 * k));
}

// Sets up a linear fade that block_sprite_update carries out, one step per call, until the frame
// count reaches zero.
SKF_GAME_FUNCTION(block_sprite_fade_colours, 0x80070860, 0x178) {
    BlockSprite s{rdram, arg_u32(ctx, 0)};
    const uint32_t set = arg_u32(ctx, 1);
    const int32_t frames = arg_s32(ctx, 2);
    if (frames == 0) portrt::do_break(0x80070860);
    for (uint32_t k = 0; k < 6; ++k) {
        // The division truncates toward zero. Going from 0 to 100 in 8 frames gives a step of 12
        // and ends at 96, a quarter of a visible level from the set.
        const int32_t difference = read_s16(rdram, set + 2 * k) - s.colours(k);
        s.set_steps(k, static_cast<int16_t>(difference / frames));
    }
    // The count is stored in one byte, so frames must be 1 to 255; 256 would store 0 and no step
    // would run.
    s.set_fade_frames(static_cast<uint8_t>(frames));
}

SKF_GAME_FUNCTION(block_sprite_set_alpha, 0x800709D8, 0x14) {
    BlockSprite s{rdram, arg_u32(ctx, 0)};
    const uint8_t alpha = static_cast<uint8_t>(arg_u32(ctx, 1));
    s.set_alpha(alpha);
    // With target and alpha equal, block_sprite_update skips its alpha branch, which ends a fade
    // in progress.
    s.set_alpha_target(alpha);
    s.set_alpha_step(0);
}

SKF_GAME_FUNCTION(block_sprite_fade_alpha, 0x800709EC, 0x48) {
    BlockSprite s{rdram, arg_u32(ctx, 0)};
    const uint8_t target = static_cast<uint8_t>(arg_u32(ctx, 1));
    const int32_t frames = arg_s32(ctx, 2);
    if (frames == 0) portrt::do_break(0x800709EC);
    s.set_alpha_target(target);
    // The quotient must fit a signed byte, so a full fade between 0 and 255 needs at least two
    // frames (255 / 2 = 127).
    s.set_alpha_step(static_cast<int8_t>((static_cast<int32_t>(target) - s.alpha()) / frames));
}

// A nonzero tile starts a morph toward it at the next update; zero leaves the current image
// standing.
SKF_GAME_FUNCTION(block_sprite_set_tile, 0x80070818, 0x8) {
    BlockSprite{rdram, arg_u32(ctx, 0)}.set_target_tile(arg_u32(ctx, 1));
}

SKF_GAME_FUNCTION(block_sprite_copy, 0x80070398, 0x148) {
    BlockSprite d{rdram, arg_u32(ctx, 0)};
    const BlockSprite s{rdram, arg_u32(ctx, 1)};
    d.set_shown(s.shown());
    d.set_flags(s.flags());
    d.set_blend(s.blend());
    d.set_blend_step(s.blend_step());
    d.set_target_tile(s.target_tile());
    d.set_alpha(s.alpha());
    d.set_fade_frames(s.fade_frames());
    for (uint32_t k = 0; k < 6; ++k) {
        d.set_colours(k, s.colours(k));
        d.set_steps(k, s.steps(k));
    }
    // The half-morphed image travels together with target_tile, so the copy resumes the morph from
    // the same point.
    call(rdram, ctx, copy_64_halfwords, d.at(BlockSprite::tile_offset), s.at(BlockSprite::tile_offset));
}

SKF_GAME_FUNCTION(block_sprite_morph_step, 0x800704E0, 0x48) {
    BlockSprite s{rdram, arg_u32(ctx, 0)};
    // A zero result is taken as arrival. Clearing the target stops block_sprite_update from asking
    // for a new texture at each call.
    if (call(rdram, ctx, step_bytes_toward, s.target_tile(), s.at(BlockSprite::tile_offset)).v0 == 0)
        s.set_target_tile(0);
}

SKF_GAME_FUNCTION(block_sprite_update, 0x80070528, 0x2F0) {
    BlockSprite s{rdram, arg_u32(ctx, 0)};
    if (const uint32_t tile = s.target_tile(); tile != 0) {
        // An address outside guest memory is replaced in the sprite itself before the morph step
        // reads through it.
        if (tile < bd::guest_ram_first || tile > bd::guest_ram_last)
            s.set_target_tile(tile_table_entry(rdram, bd::tile_fallback_entry));
        call(rdram, ctx, block_sprite_morph_step, s.addr());
        s.set_flags(s.flags() | BlockSprite::flag_rebuild);
    }
    if (s.fade_frames() > 0) {
        for (uint32_t k = 0; k < 6; ++k) s.set_colours(k, static_cast<int16_t>(s.colours(k) + s.steps(k)));
        s.set_fade_frames(static_cast<uint8_t>(s.fade_frames() - 1));
    }
    if (s.alpha() != s.alpha_target()) {
        int32_t step = s.alpha_step();
        const int32_t target = s.alpha_target();
        // The last step lands on the target instead of passing it: from 250 with step 10 and
        // target 255, 260 is not below 255, so alpha becomes 255 and the step 0.
        if (step > 0) {
            if (s.alpha() + step < target) {
                s.set_alpha(static_cast<uint8_t>(s.alpha() + step));
            } else {
                s.set_alpha(static_cast<uint8_t>(target));
                step = 0;
            }
        }
        if (step < 0) {
            if (target < s.alpha() + step) {
                s.set_alpha(static_cast<uint8_t>(s.alpha() + step));
            } else {
                s.set_alpha(static_cast<uint8_t>(target));
                step = 0;
            }
        }
        s.set_alpha_step(static_cast<int8_t>(step));
    }
    if (s.blend_step() != 0) {
        // The sum is taken in 32 bits so an overshoot is seen before storing. Reaching exactly 255
        // keeps the step; the next update then clamps and clears it.
        const int32_t level = s.blend() + s.blend_step();
        if (level < 0) {
            s.set_blend(0);
            s.set_blend_step(0);
        } else if (level > 255) {
            s.set_blend(255);
            s.set_blend_step(0);
        } else {
            s.set_blend(static_cast<int16_t>(level));
        }
    }
}

SKF_GAME_FUNCTION(block_sprite_render_plain, 0x8006F260, 0xA0) { render(rdram, ctx, arg_u32(ctx, 0), false); }

SKF_GAME_FUNCTION(block_sprite_render_waved, 0x8006F300, 0x9C) { render(rdram, ctx, arg_u32(ctx, 0), true); }

SKF_GAME_FUNCTION(block_sprite_draw, 0x8006FE38, 0x4AC) {
    BlockSprite s{rdram, arg_u32(ctx, 0)};
    const uint32_t pose = arg_u32(ctx, 1);
    const uint32_t sprite_alpha = s.alpha(), batch_alpha = read_u8(rdram, bd::alpha);
    // 255 counts as full strength and passes the other value through. The product alone would turn
    // 255 and 255 into 254 and lose the opaque case.
    const uint32_t alpha = sprite_alpha == 255   ? batch_alpha
                           : batch_alpha == 255 ? sprite_alpha
                                                : (sprite_alpha * batch_alpha) >> 8;
    // Leaving here skips placement and rendering, so a pending flag_rebuild survives until the
    // block is visible.
    if (alpha == 0) return;

    // Placement comes first because rendering reads the grid corners and the switch below reads
    // quad_mode.
    call_at(rdram, ctx, read_u32(rdram, bd::place_fn), pose);

    const uint32_t blend = s.blend_byte();
    const uint32_t texture_a = s.at(BlockSprite::texture_a_offset), texture_b = s.at(BlockSprite::texture_b_offset);
    // A plain, unchanged tile reuses the texture from an earlier draw. With blend above 0 the
    // waved texture is rendered again at each visible draw.
    if ((s.flags() & BlockSprite::flag_rebuild) == 0 && blend == 0) {
        call(rdram, ctx, block_texture_load_one, texture_a);
    } else {
        if (blend < 255) call(rdram, ctx, block_sprite_render_plain, s.addr());
        if (blend > 0) call(rdram, ctx, block_sprite_render_waved, s.addr());
        s.set_flags(s.flags() & ~BlockSprite::flag_rebuild);
        if (blend == 0)
            call(rdram, ctx, block_texture_load_one, texture_a);
        else if (blend == 255)
            call(rdram, ctx, block_texture_load_one, texture_b);
        else
            call(rdram, ctx, block_texture_load_two, texture_a, texture_b);
    }
    // Two textures are mixed only strictly between the blend limits, matching the loads chosen
    // above.
    call(rdram, ctx, block_render_state_set, (blend > 0 && blend < 255) ? 2u : 1u, alpha != 255 ? 1u : 0u);

    const DisplayListWriter dl{rdram, frame_state::frame_dl_write_ptr};
    dl.append(0xFA000000, colour_word(s, 0, alpha));
    // The low byte of this second colour word carries the blend level, not an opacity.
    dl.append(0xFB000000, colour_word(s, 3, blend));
    dl.append(0xE7000000, 0);

    const auto corner_word = [&](uint32_t k) {
        return static_cast<uint32_t>(read_u16(rdram, bd::corner(k) + bd::corner_screen)) << 16 |
               read_u16(rdram, bd::corner(k) + bd::corner_screen + 2);
    };
    switch (read_u8(rdram, bd::quad_mode)) {
        case bd::quad_rect: {
            // An upright rectangle needs two opposite corners, the same two whose screen positions
            // block_place_rect writes.
            const uint32_t ul = corner_word(0), lr = corner_word(3);
            const uint32_t ulx = (ul >> 16) & 0xFFF, uly = ul & 0xFFF, lrx = (lr >> 16) & 0xFFF, lry = lr & 0xFFF;
            // The load has already advanced tile_next, so tile_used names the descriptor that
            // holds this block's texture.
            const uint32_t tile = read_u8(rdram, bd::tile_used) & 7;
            dl.append(0xE4000000 | lrx << 12 | lry, tile << 24 | ulx << 12 | uly);
            dl.append(0xE1000000, 0);
            dl.append(0xF1000000, static_cast<uint32_t>(read_u16(rdram, bd::rect_step_x)) << 16 |
                                      read_u16(rdram, bd::rect_step_y));
            break;
        }
        case bd::quad_rotated:
            // A turned block cannot be described by two corners, so all four positions are sent.
            for (uint32_t k = 0; k < 4; ++k) dl.append(0x02180000 | 2 * k, corner_word(k));
            dl.append(0x06000204, 0x00020604);
            break;
        default:
            break;
    }
}

}  // namespace game
