// The mesh renderer: one instance's camera block, lights, model-view
// matrices, textures and batches as F3DEX2 commands, driven by the model's
// mesh command stream.

#include "engine_internal.hpp"
#include "game/engine.hpp"
#include "game/float_convert.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"
#include "game/math_float.hpp"

namespace game {

using engine_detail::emit;
using engine_detail::physical_of;

namespace {

inline constexpr int32_t max_lights = 8;

namespace command_kind {
inline constexpr uint32_t texture = 1, node = 2, animated_texture = 3, mesh = 4, batch = 5;
}
inline constexpr uint32_t texturing_off = 0xFF;

// The fixed set-up of a camera draw, before its three addressed commands.
constexpr uint32_t camera_setup[][2] = {
    {0xE2001E01, 0}, {0xE2001D00, 0}, {0xE3001A01, 0x00000020}, {0xE3001801, 0x00000080},
    {0xE3001700, 0}, {0xE3001402, 0x00000C00}, {0xE3001201, 0x00002000}, {0xE3000F00, 0x00010000},
    {0xE3001001, 0}, {0xE3000D01, 0}, {0xE3000C00, 0x00080000}, {0xE3000A01, 0},
    {0xE200001C, 0x00552078}, {0xFA000000, 0xFFFFFF80}, {0xFCFFFFFF, 0xFFFE793C}, {0xE3000800, 0},
};

// A negative value becomes 255 and any other keeps its low eight bits, so -1 gives 255, 200 gives
// 200 and 256 gives 0.
uint8_t light_byte(int32_t v) { return v < 0 ? 0xFF : static_cast<uint8_t>(v); }

// Fills the light blocks of the current slot; returns how many lights it processed.
int32_t prepare_lights(uint8_t* rdram, const EngineModel& model, uint32_t& cursor, uint32_t slot, uint32_t block[]) {
    const MeshRenderState st{rdram, MeshRenderState::address};
    const double k = read_f64(rdram, engine_globals::light_factor);
    // Mend: the F3DEX2 light table holds 8 lights; further ones are not drawn.
    const int32_t n = model.light_count() < max_lights ? model.light_count() : max_lights;
    int32_t i = 0;
    for (; i < n; ++i) {
        const uint32_t light_address = read_u32(rdram, model.lights() + 4 * static_cast<uint32_t>(i));
        // A light whose acquire failed at load ends the list here.
        if (light_address == 0) break;
        const EngineLight light{rdram, light_address};
        const EngineNode node{rdram, cursor};
        const uint32_t b = light.blocks() + 16 * slot;
        for (uint32_t a = 0; a < 3; ++a) {
            const float axis = read_f32(rdram, node.state() + node_state::world + float_matrix4::element(2, static_cast<int>(a)));
            // The third row of the node's world matrix serves as the direction, scaled to a signed
            // byte: -1.0 gives -90, stored as 0xA6.
            write_u8(rdram, b + 8 + a, static_cast<uint8_t>(trunc_to_word(90.0f * axis)));
        }
        for (uint32_t c = 0; c < 3; ++c) {
            float v = light.colour(c);
            if (v < 0.0f) v = 0.0f;
            if (v > 1.0f) v = 1.0f;
            const uint8_t byte = light_byte(trunc_to_word(static_cast<double>(v * light.intensity()) * k));
            write_u8(rdram, b + c, byte);
            write_u8(rdram, b + 4 + c, byte);
        }
        st.set_lights(static_cast<uint32_t>(i), light.addr());
        block[i] = b;
        cursor += EngineNode::record_size;
    }
    return i;
}

// Blocks load at byte offset 48 + 24 * i, written in units of eight: i = 0 gives 6 and i = 1 gives
// 9. The microcode takes the last block as ambient, so the count word is 24 * (n - 1). A single
// light goes to the second place as ambient, with the fixed light before it as the directional
// one, and the count is 24. With n = 0 nothing is emitted.
uint32_t emit_lights(uint8_t* rdram, uint32_t dl, int32_t n, const uint32_t block[]) {
    if (n == 1) {
        dl = emit(rdram, dl, 0xDC08090A, block[0]);
        dl = emit(rdram, dl, 0xDC08060A, engine_globals::fixed_light);
    } else {
        for (int32_t i = 0; i < n; ++i)
            dl = emit(rdram, dl, 0xDC080000 | static_cast<uint32_t>((48 + 24 * i) / 8) << 8 | 0x0A, block[i]);
    }
    if (n >= 1) dl = emit(rdram, dl, 0xDB020000, n == 1 ? 24u : static_cast<uint32_t>(24 * (n - 1)));
    return dl;
}

struct Vec {
    float x, y, z;
};

// Builds the render matrix of `node` and its fixed-point matrix of `slot`.
void build_node_matrix(uint8_t* rdram, portrt::RegisterContext* ctx, const EngineInstance& inst, const EngineNode& node,
                       uint32_t slot) {
    const MeshRenderState st{rdram, MeshRenderState::address};
    const uint32_t s = node.state();
    const uint32_t render = s + node_state::render;
    write_u32(rdram, engine_globals::render_matrix_building, render);
    if (!(node.flags() & node_flag::billboard)) {
        engine_detail::copy_words(rdram, render, s + node_state::world, 16);
    } else {
        GuestFrame frame(ctx, 36);
        // d points from the node to the eye, and up is the node's own second axis. Up cross d
        // gives the sideways axis x, and x cross up gives a z at right angles to both, so the node
        // turns about its up axis only.
        const uint32_t d = frame.addr(0), up = frame.addr(12), x = frame.addr(24);
        for (uint32_t k = 0; k < 3; ++k) {
            write_f32(rdram, d + 4 * k,
                      read_f32(rdram, inst.at(EngineInstance::eye + 4 * k)) -
                          read_f32(rdram, s + node_state::world_translation + 4 * k));
            write_u32(rdram, up + 4 * k, read_u32(rdram, s + node_state::world + float_matrix4::element(1, static_cast<int>(k))));
        }
        call(rdram, ctx, vec3_normalize_in_place, d, d + 4, d + 8);
        call(rdram, ctx, vec3_cross, x, up, d);
        call(rdram, ctx, vec3_normalize_in_place, x, x + 4, x + 8);
        // z := x cross up, into d (d is no longer needed).
        call(rdram, ctx, vec3_cross, d, x, up);
        const uint32_t rows[3] = {x, up, d};
        for (int r = 0; r < 3; ++r) {
            const float scale = node.scale(static_cast<uint32_t>(r));
            for (int c = 0; c < 3; ++c)
                write_f32(rdram, render + float_matrix4::element(r, c), read_f32(rdram, rows[r] + 4 * static_cast<uint32_t>(c)) * scale);
            write_f32(rdram, render + float_matrix4::element(r, 3), 0.0f);
        }
        for (int c = 0; c < 3; ++c)
            write_u32(rdram, render + float_matrix4::element(3, c), read_u32(rdram, s + node_state::world_translation + 4 * static_cast<uint32_t>(c)));
        write_f32(rdram, render + float_matrix4::element(3, 3), 1.0f);
    }
    // Mend: a stream that selects a node before any mesh scales by 1.0.
    const float vertex_scale = st.mesh() != 0 ? EngineMesh{rdram, st.mesh()}.vertex_scale() : 1.0f;
    // Only the 3x3 part takes the vertex scale; the translation row takes a constant 16. With a
    // vertex scale of 2.0, an axis element of 0.5 becomes 1.0, while a translation of 10.0 becomes
    // 160.0.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const uint32_t e = render + float_matrix4::element(r, c);
            write_f32(rdram, e, read_f32(rdram, e) * vertex_scale);
        }
    for (int c = 0; c < 3; ++c) {
        const uint32_t e = render + float_matrix4::element(3, c);
        write_f32(rdram, e, read_f32(rdram, e) * 16.0f);
    }
    call(rdram, ctx, mtx_float_to_fixed, render, s + 64 * slot);
    node.set_flags(node.flags() | node_flag::render_current);
}

// Keeps the render state and the display list in agreement about the current texture. Animated
// textures come through here too, so a computed index of 255 also switches texturing off.
uint32_t select_texture(uint8_t* rdram, portrt::RegisterContext* ctx, const EngineModel& model, uint32_t dl, uint32_t index) {
    const MeshRenderState st{rdram, MeshRenderState::address};
    if (index == texturing_off) {
        st.set_texture(0);
        return emit(rdram, dl, 0xD7000000, 0);
    }
    const uint32_t texture = read_u32(rdram, model.textures() + 4 * index);
    st.set_texture(texture);
    return call(rdram, ctx, engine_dl_resource_emit, dl, texture).v0;
}

uint32_t draw_batch(uint8_t* rdram, portrt::RegisterContext* ctx, const EngineInstance& inst, uint32_t dl, uint32_t arg,
                    uint32_t slot) {
    const MeshRenderState st{rdram, MeshRenderState::address};
    // Mend: a batch before any mesh has nothing to draw.
    if (st.mesh() == 0) return dl;
    const EngineMesh mesh{rdram, st.mesh()};
    const uint32_t batch = mesh.batches() + EngineMesh::batch_size * arg;
    st.set_batch(batch);
    // The comparisons are negated so that a transparency of 1.0 or more, and also NaN, skips the
    // batch and returns dl unchanged.
    if (batch == 0 || !(mesh.transparency() < 1.0f) || !(read_f32_unaligned(rdram, batch + 0x10) < 1.0f)) return dl;
    dl = call(rdram, ctx, mesh_batch_state_emit, dl).v0;
    if (read_u32_unaligned(rdram, batch) & 0x001) {
        // The look-at block takes 32 bytes per slot, in two halves loaded at offsets 0 and 24,
        // just below the lights at 48. The view runs from the eye to the current node, or to the
        // origin when no node is set. The 64-byte frame is scratch for the call and is not read
        // back.
        const uint32_t look_at = mesh.look_at_blocks() + 32 * slot;
        float target[3] = {0.0f, 0.0f, 0.0f};
        if (st.node() != 0) {
            const uint32_t s = EngineNode{rdram, st.node()}.state();
            for (uint32_t k = 0; k < 3; ++k) target[k] = read_f32(rdram, s + node_state::world_translation + 4 * k);
        }
        GuestFrame frame(ctx, 64);
        const uint32_t eye = inst.at(EngineInstance::eye);
        // Every float here follows integer arguments, so all travel as bit patterns in words.
        call(rdram, ctx, mtx_look_at_alt_fixed, frame.addr(0), look_at, read_u32(rdram, eye), read_u32(rdram, eye + 4),
             read_u32(rdram, eye + 8), float_bits(target[0]), float_bits(target[1]), float_bits(target[2]),
             float_bits(0.0f), float_bits(1.0f), float_bits(0.0f));
        dl = emit(rdram, dl, 0xDC08000A, look_at);
        dl = emit(rdram, dl, 0xDC08030A, look_at + 16);
    }
    return emit(rdram, dl, 0xDE000000, physical_of(rdram, ctx, read_u32(rdram, mesh.display_lists() + 4 * arg)));
}

}  // namespace

// Takes the display list pointer and the instance, and returns the pointer after the last command.
// In the command stream, texture, mesh and node commands set the current state and batch commands
// draw with it. Matrices, light blocks and look-at blocks exist in two copies chosen by slot, and
// the slot flips at the end so that the next draw leaves this one's copies alone.
SKF_GAME_FUNCTION(func_800A7EFC, 0x800A7EFC, 0x10A4) {
    const EngineInstance inst{rdram, arg_u32(ctx, 1)};
    const EngineModel model{rdram, inst.model()};
    const MeshRenderState st{rdram, MeshRenderState::address};
    const uint32_t slot = inst.slot() & 1;
    uint32_t dl = arg_u32(ctx, 0);

    // 1.
    st.set_instance(inst.addr());
    st.set_model_tables(model.addr() + 0x10);
    st.set_mesh(0);
    st.set_texture(0);
    st.set_batch(0);
    dl = emit(rdram, dl, 0xE7000000, 0);

    // 2. Camera.
    uint32_t cursor = model.nodes();
    const uint32_t cam_address = model.camera();
    if (cam_address != 0) {
        // The camera owns the first node record, so the cursor steps over it even when the camera
        // commands are switched off; otherwise the first light would take its direction from the
        // camera's node.
        cursor += EngineNode::record_size;
        if (!(inst.flags() & instance_flag::camera_off)) {
            const EngineCamera cam{rdram, cam_address};
            for (const auto& c : camera_setup) dl = emit(rdram, dl, c[0], c[1]);
            dl = emit(rdram, dl, 0xDA380007, cam.matrices() + 64 * slot);
            dl = emit(rdram, dl, 0xDB0E0000, cam.perspective_norm(slot));
            dl = emit(rdram, dl, 0xDC080008, cam.viewport());
        }
    }

    // 3. and 4. Lights.
    int32_t processed = 0;
    if (model.lights() != 0 && !(inst.flags() & instance_flag::lights_off)) {
        uint32_t blocks[max_lights];
        processed = prepare_lights(rdram, model, cursor, slot, blocks);
        dl = emit_lights(rdram, dl, processed, blocks);
    }
    // Clears the remaining entries so that no light of an earlier draw stays listed; with lights
    // off, this covers the full eight.
    for (int32_t i = processed; i < max_lights; ++i) st.set_lights(static_cast<uint32_t>(i), 0);

    // 5.
    dl = call(rdram, ctx, mesh_state_reset, dl).v0;

    // 6. The command stream.
    const int32_t count = model.command_count();
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t at = model.commands() + 2 * static_cast<uint32_t>(i);
        write_u32(rdram, engine_globals::command_cursor, at + 2);
        write_u32(rdram, engine_globals::commands_left, static_cast<uint32_t>(count - i - 1));
        const uint16_t cmd = read_u16(rdram, at);
        // The high byte is the kind and the low byte its argument: 0x0403 selects mesh 3.
        const uint32_t kind = cmd >> 8, arg = cmd & 0xFF;
        switch (kind) {
        case command_kind::texture: dl = select_texture(rdram, ctx, model, dl, arg); break;
        case command_kind::animated_texture: {
            // An entry holds a float step, a 16-bit base index and a 16-bit highest step. With
            // base 10 and highest 3, a step of 2.7 gives texture 12 and a step of 5.0 gives 13.
            const uint32_t entry = model.values() + 8 * arg;
            int32_t step = trunc_to_word(read_f32(rdram, entry));
            const int16_t highest = read_s16(rdram, entry + 6);
            if (highest < step) step = highest;
            const int32_t index = read_s16(rdram, entry + 4) + step;
            dl = select_texture(rdram, ctx, model, dl, static_cast<uint32_t>(index));
            break;
        }
        case command_kind::node: {
            // The argument counts from the start of the node table, so camera and light nodes are
            // part of the numbering.
            const EngineNode node{rdram, model.nodes() + EngineNode::record_size * arg};
            st.set_node(node.addr());
            // The command holds only the matrix address, so it can be emitted before the matrix is
            // built, as long as the build is done before the list runs.
            dl = emit(rdram, dl, 0xDA380003, node.state() + 64 * slot);
            if (!(node.flags() & node_flag::render_current)) build_node_matrix(rdram, ctx, inst, node, slot);
            break;
        }
        case command_kind::mesh: {
            const EngineMesh mesh{rdram, read_u32(rdram, model.meshes() + 4 * arg)};
            st.set_mesh(mesh.addr());
            dl = emit(rdram, dl, 0xDB060028, physical_of(rdram, ctx, mesh.vertices()));
            break;
        }
        case command_kind::batch: dl = draw_batch(rdram, ctx, inst, dl, arg, slot); break;
        default: break;
        }
    }

    // 7.
    inst.set_slot(static_cast<uint8_t>(inst.slot() ^ 1));
    st.set_model_tables(0);
    set_result(ctx, dl);
}

}  // namespace game
