// The engine's render-state cache: the default state put into the display
// list at the start of every model draw, and each batch's RDP state, emitted
// where it differs from what was last emitted.

#include "engine_internal.hpp"
#include "game/engine.hpp"
#include "game/float_convert.hpp"
#include "game/kit.hpp"

namespace game {

using engine_detail::emit;

namespace {

namespace geometry {
inline constexpr uint32_t zbuffer = 0x1, shade = 0x4, cull_back = 0x400, fog = 0x10000, lighting = 0x20000,
                          texgen = 0x40000, texgen_linear = 0x80000, smooth = 0x200000;
}
namespace batch_flag {
inline constexpr uint32_t reflection = 0x001, linear = 0x002, cull = 0x004, unlit = 0x008, smooth = 0x010,
                          keep_aa = 0x040, point = 0x080, decal = 0x100, no_z = 0x200, no_fog = 0x400;
}
namespace tex_flag {
inline constexpr uint8_t alpha = 0x20, lod_blend = 0x40;
}
namespace fog_record {
inline constexpr uint32_t start = 0x00, end = 0x04, colour = 0x08;  // four floats
}
inline constexpr uint32_t filter_bilinear = 0x2000, two_cycle = 0x100000;

// Makes the current record the one that the next batch is compared with, so it has to run after
// the commands are emitted.
void copy_to_emitted(uint8_t* rdram) {
    engine_detail::copy_words(rdram, MeshRenderState::emitted_address, MeshRenderState::address,
                              MeshRenderState::record_size / 4);
}

// Truncates and then clamps: 127.5 gives 127, negative values give 0 and values above 255 give
// 255.
uint8_t colour_byte(float v) {
    const int32_t t = trunc_to_word(v);
    return static_cast<uint8_t>(t < 0 ? 0 : t > 255 ? 255 : t);
}

uint32_t rgba_word(const uint8_t c[4]) {
    return uint32_t{c[0]} << 24 | uint32_t{c[1]} << 16 | uint32_t{c[2]} << 8 | c[3];
}

// A signed division as the guest's div gives it, without the host's traps.
int32_t guest_div(int32_t n, int32_t d) {
    if (d == 0) return 0;
    // Negation in unsigned arithmetic lets the most negative number wrap to itself, where the
    // host's division would overflow.
    if (d == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(n));
    return n / d;
}

struct RenderModes {
    uint32_t cycle1, cycle2;
};

// Picks the blender modes for both cycles. Primitive alpha is tested first, so at 254 even an
// opaque texture gets the same pair as a texture of format 1, 3 or 8 with the alpha flag. A
// missing texture counts as one without alpha.
RenderModes render_modes(uint8_t alpha, uint32_t flags, const DlResource* texture) {
    const bool decal = flags & batch_flag::decal;
    if (alpha < 0xFF) return decal ? RenderModes{0x00404DD8, 0x00104DD8} : RenderModes{0x004049F8, 0x001049F8};
    if (texture == nullptr || !(texture->tex_flags() & tex_flag::alpha))
        return decal ? RenderModes{0x00442D58, 0x00112D58} : RenderModes{0x00442078, 0x00112078};
    if (decal) return {0x00404DD8, 0x00104DD8};
    const int16_t format = texture->format();
    if (format == 1 || format == 3 || format == 8) return {0x004049F8, 0x001049F8};
    return {0x00443078, 0x00113078};
}

}  // namespace

// Emits the defaults without comparing, then copies them to the emitted record. The first batch
// afterwards is therefore compared with known values and sends only its differences for the cached
// states.
SKF_GAME_FUNCTION(mesh_state_reset, 0x800A7374, 0x168) {
    const MeshRenderState st{rdram, MeshRenderState::address};
    st.set_geometry_set(0x00220405);
    st.set_geometry_clear(0x000D0000);
    st.set_cycle_type(0);
    for (uint32_t i = 0; i < 4; ++i) st.set_prim_colour(i, 0);
    st.set_render_mode1(0x00442078);
    st.set_render_mode2(0x00112078);
    st.set_texture_filter(filter_bilinear);
    uint32_t dl = arg_u32(ctx, 0);
    // The low 24 bits of this command are an AND mask, so the bits to clear go in inverted:
    // 0x0D0000 becomes 0xF2FFFF. The next command keeps all bits and ORs in the set word.
    dl = emit(rdram, dl, 0xD9000000 | (~st.geometry_clear() & 0xFFFFFF), 0);
    dl = emit(rdram, dl, 0xD9FFFFFF, st.geometry_set());
    dl = emit(rdram, dl, 0xE3000A01, st.cycle_type());
    dl = emit(rdram, dl, 0xFA000000, 0);
    // One command carries both cycles, whose modes are merged by OR: 0x00442078 and 0x00112078
    // give 0x00552078.
    dl = emit(rdram, dl, 0xE200001C, st.render_mode1() | st.render_mode2());
    dl = emit(rdram, dl, 0xE3001201, st.texture_filter());
    copy_to_emitted(rdram);
    set_result(ctx, dl);
}

// Works out a batch's whole state from the mesh, batch, texture and model tables in the render
// state record, which have to be set before the call. Geometry mode, filter and primitive colour
// are compared with the emitted record; texture scale, fog, combiner, cycle type and render mode
// are sent without a comparison.
SKF_GAME_FUNCTION(mesh_batch_state_emit, 0x800A74DC, 0xA20) {
    const MeshRenderState st{rdram, MeshRenderState::address};
    const MeshRenderState last{rdram, MeshRenderState::emitted_address};
    const uint32_t batch = st.batch();
    // Batch records need not be word aligned, so their flags and floats go through unaligned
    // reads.
    const uint32_t flags = read_u32_unaligned(rdram, batch);
    const EngineMesh mesh{rdram, st.mesh()};
    // The stored table address points 0x10 bytes into the model record.
    const EngineModel model{rdram, st.model_tables() - 0x10};
    const DlResource texture_view{rdram, st.texture()};
    const DlResource* texture = st.texture() != 0 ? &texture_view : nullptr;
    uint32_t dl = arg_u32(ctx, 0);

    // 1. Texture scale and level.
    if (texture != nullptr) {
        const int32_t levels = texture->levels();
        if (!(flags & batch_flag::reflection)) {
            // The level goes into a three-bit field at bit 11. With 3 levels and lod_blend it is
            // 2, which gives 0xD7001002.
            const int32_t level = (texture->tex_flags() & tex_flag::lod_blend) ? levels - 1 : levels;
            dl = emit(rdram, dl, 0xD7000002 | (static_cast<uint32_t>(level) & 7) << 11, 0x80008000);
        } else {
            // Generated coordinates are scaled by the texture's size: each half of the word is the
            // size times 64, so 32 by 32 gives 0x08000800.
            dl = emit(rdram, dl, 0xD7000002 | (static_cast<uint32_t>(levels) & 7) << 11,
                      uint32_t{texture->width()} << 22 | (uint32_t{texture->height()} & 0x3FF) << 6);
        }
    }
    // 2.
    dl = emit(rdram, dl, 0xE7000000, 0);
    // 3. Geometry mode.
    uint32_t set = geometry::shade, clear = 0;
    // Each optional mode bit ends up in exactly one of set and clear, so the result does not
    // depend on the batch before. Flags 0x014 without fog give set 0x220405 and clear 0x0D0000,
    // which equal the defaults, so neither command is sent right after a reset.
    if (flags & batch_flag::no_z) clear = geometry::zbuffer;
    else set |= geometry::zbuffer;
    if (flags & batch_flag::smooth) set |= geometry::smooth;
    else clear |= geometry::smooth;
    if (flags & batch_flag::cull) set |= geometry::cull_back;
    else clear |= geometry::cull_back;
    if (flags & batch_flag::unlit) clear |= geometry::lighting;
    else set |= geometry::lighting;
    if (flags & batch_flag::reflection) {
        set |= geometry::texgen;
        if (flags & batch_flag::linear) set |= geometry::texgen_linear;
        else clear |= geometry::texgen_linear;
    } else {
        clear |= geometry::texgen | geometry::texgen_linear;
    }
    // 4. Fog.
    const uint32_t fog = model.fog();
    const bool fog_active = fog != 0 && !(flags & batch_flag::no_fog);
    if (!fog_active) {
        clear |= geometry::fog;
    } else {
        uint8_t c[4];
        for (uint32_t i = 0; i < 4; ++i) c[i] = colour_byte(read_f32(rdram, fog + fog_record::colour + 4 * i) * 255.0f);
        dl = emit(rdram, dl, 0xF8000000, rgba_word(c));
        const int32_t lo = trunc_to_word(read_f32(rdram, fog + fog_record::start));
        const int32_t hi = trunc_to_word(read_f32(rdram, fog + fog_record::end));
        // Equal limits would give a zero range, so the fog factor already in force stays.
        if (lo != hi) {
            const int32_t range = static_cast<int32_t>(static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo));
            const int32_t offset_base = static_cast<int32_t>((500u - static_cast<uint32_t>(lo)) * 256u);
            // Multiplier in the upper half, offset in the lower. Limits 900 and 1000 give 128000 /
            // 100 = 1280 and -400 * 256 / 100 = -1024, so the word is 0x0500FC00. The mask keeps a
            // negative offset out of the multiplier.
            dl = emit(rdram, dl, 0xDB080000,
                      static_cast<uint32_t>(guest_div(128000, range)) << 16 |
                          (static_cast<uint32_t>(guest_div(offset_base, range)) & 0xFFFF));
        }
        set |= geometry::fog;
    }
    st.set_geometry_set(set);
    st.set_geometry_clear(clear);
    // 5.
    if (clear != last.geometry_clear()) dl = emit(rdram, dl, 0xD9000000 | (~clear & 0xFFFFFF), 0);
    if (set != last.geometry_set()) dl = emit(rdram, dl, 0xD9FFFFFF, set);
    // 6. Texture filter.
    st.set_texture_filter((flags & batch_flag::point) ? 0 : filter_bilinear);
    if (st.texture_filter() != last.texture_filter()) dl = emit(rdram, dl, 0xE3001201, st.texture_filter());
    // 7. Primitive colour.
    uint8_t prim[4];
    for (uint32_t i = 0; i < 3; ++i) prim[i] = colour_byte(read_f32_unaligned(rdram, batch + 4 + 4 * i) * 255.0f);
    // The mesh's and the batch's transparency multiply: 0.5 and 0.5 leave 0.25 * 255, truncated to
    // 63. This byte also selects the render mode below.
    prim[3] = colour_byte((1.0f - mesh.transparency()) * (1.0f - read_f32_unaligned(rdram, batch + 0x10)) * 255.0f);
    bool prim_changed = false;
    // Runs through all four channels even after a difference, because it also stores them for the
    // next comparison.
    for (uint32_t i = 0; i < 4; ++i) {
        st.set_prim_colour(i, prim[i]);
        prim_changed |= prim[i] != last.prim_colour(i);
    }
    if (prim_changed) dl = emit(rdram, dl, 0xFA000000, rgba_word(prim));
    // 8. Render mode.
    RenderModes rm = render_modes(prim[3], flags, texture);
    // Removes the antialiasing bit, so 0x00442078 becomes 0x00442070. The depth bits go the same
    // way below, in step with the geometry mode's cleared depth bit.
    if (!(flags & batch_flag::keep_aa)) {
        rm.cycle1 &= ~0x8u;
        rm.cycle2 &= ~0x8u;
    }
    if (flags & batch_flag::no_z) {
        rm.cycle1 &= ~0x30u;
        rm.cycle2 &= ~0x30u;
    }
    // 9. Cycle type.
    uint32_t cycle = 0;
    const bool multi_level =
        texture != nullptr && (texture->levels() != 0 || (texture->tex_flags() & tex_flag::lod_blend));
    // In two-cycle mode the first blender cycle only passes the colour on and the second keeps the
    // surface mode. Fog comes after this and replaces the first cycle, so it wins when both apply.
    if (texture != nullptr && (multi_level || (flags & batch_flag::reflection))) {
        cycle = two_cycle;
        rm.cycle1 = 0x0C080000;
    }
    if (fog_active) {
        rm.cycle1 = 0xC8000000;
        cycle = two_cycle;
    }
    st.set_cycle_type(cycle);
    st.set_render_mode1(rm.cycle1);
    st.set_render_mode2(rm.cycle2);
    // 10. Combiner.
    uint32_t c0, c1;
    // The order of these tests is the priority: a reflection batch gets its combiner even with a
    // multi-level texture, and neither of those two looks at fog. The choice has to agree with the
    // cycle type picked in step 9.
    if (texture == nullptr) {
        if (fog_active) c0 = 0xFCFFFE64, c1 = 0xFF7071FF;
        else c0 = 0xFC323864, c1 = 0xFF73FFFF;
    } else if (flags & batch_flag::reflection) {
        c0 = 0xFCFFFE04, c1 = 0xFF0CF3FF;
    } else if (multi_level) {
        c0 = 0xFC26A004, c1 = 0x1F0C93FF;
    } else if (fog_active) {
        if (flags & batch_flag::decal) c0 = 0xFC1217FF, c1 = 0xFFFFFE3C;
        else c0 = 0xFC121604, c1 = 0xFF0FFFFF;
    } else if (flags & batch_flag::decal) {
        c0 = 0xFC121824, c1 = 0xFF33FFFF;
    } else {
        c0 = 0xFC121624, c1 = 0xFF2FFFFF;
    }
    dl = emit(rdram, dl, c0, c1);
    // 11.
    dl = emit(rdram, dl, 0xE3000A01, st.cycle_type());
    dl = emit(rdram, dl, 0xE200001C, st.render_mode1() | st.render_mode2());
    // 12.
    copy_to_emitted(rdram);
    set_result(ctx, dl);
}

}  // namespace game
