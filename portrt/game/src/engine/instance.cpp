// Engine instances: creation, the flag switches, node access, per-mesh
// values and colours, fog, motion tracking and the two display-list emitters
// for display-list resources and meshes.

#include "engine_internal.hpp"
#include "game/engine.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"
#include "game/float_convert.hpp"
#include "game/pi_dma.hpp"

namespace game {
namespace {

EngineNode node_of(uint8_t* rdram, const EngineModel& m, int32_t i) {
    return EngineNode{rdram, m.nodes() + EngineNode::record_size * static_cast<uint32_t>(i)};
}

// The instance is read from argument 0 of the calling game function, so the wrappers below pass
// only their bit. Other bits keep their values.
void set_flag(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t bit) {
    const EngineInstance inst{rdram, arg_u32(ctx, 0)};
    inst.set_flags(inst.flags() | bit);
}
void clear_flag(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t bit) {
    const EngineInstance inst{rdram, arg_u32(ctx, 0)};
    inst.set_flags(inst.flags() & ~bit);
}

uint8_t clamp_byte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

// Returns the new instance, or 0 when the block or the model can't be had; on the second failure
// the block is given back first. The model is acquired between resource_busy_set and
// resource_busy_clear, and the clear comes before the result is tested, so both outcomes pass
// through it.
SKF_GAME_FUNCTION(engine_instance_create, 0x800A6990, 0x9C) {
    const uint32_t number = arg_u32(ctx, 0);
    const uint32_t address = call(rdram, ctx, heap_alloc, EngineInstance::record_size).v0;
    if (address == 0) {
        set_result(ctx, 0u);
        return;
    }
    const EngineInstance inst{rdram, address};
    call(rdram, ctx, resource_busy_set);
    inst.set_model(call(rdram, ctx, resource_acquire, number).v0);
    call(rdram, ctx, resource_busy_clear);
    if (inst.model() == 0) {
        call(rdram, ctx, heap_free, address);
        set_result(ctx, 0u);
        return;
    }
    inst.set_flags(0);
    inst.set_slot(0);
    inst.set_frame(1);
    inst.set_step(0);
    inst.set_anims(0);
    call(rdram, ctx, mtx_identity_float, inst.at(EngineInstance::model_matrix));
    call(rdram, ctx, mtx_identity_float, inst.at(EngineInstance::camera_matrix));
    set_result(ctx, address);
}

SKF_GAME_FUNCTION(engine_obj_set_flag04, 0x800A4590, 0x10) { set_flag(rdram, ctx, instance_flag::model_root); }
SKF_GAME_FUNCTION(engine_obj_clear_flag04, 0x800A45A0, 0x14) { clear_flag(rdram, ctx, instance_flag::model_root); }
SKF_GAME_FUNCTION(engine_obj_set_flag08, 0x800A45B4, 0x10) { set_flag(rdram, ctx, instance_flag::camera_with_node); }
SKF_GAME_FUNCTION(engine_obj_clear_flag08, 0x800A45C4, 0x14) { clear_flag(rdram, ctx, instance_flag::camera_with_node); }
SKF_GAME_FUNCTION(engine_obj_set_flag10, 0x800A45D8, 0x10) { set_flag(rdram, ctx, instance_flag::camera_unrooted); }
SKF_GAME_FUNCTION(engine_obj_clear_flag10, 0x800A45E8, 0x14) { clear_flag(rdram, ctx, instance_flag::camera_unrooted); }
SKF_GAME_FUNCTION(engine_obj_set_flag20, 0x800A45FC, 0x10) { set_flag(rdram, ctx, instance_flag::lights_unrooted); }
SKF_GAME_FUNCTION(engine_obj_clear_flag20, 0x800A460C, 0x14) { clear_flag(rdram, ctx, instance_flag::lights_unrooted); }
// The bit means off, so the off function sets it and the on function clears it. The table entry
// gives a second address, of the same length, for the same function.
SKF_GAME_FUNCTION(engine_obj_camera_off, 0x800A4090, 0x10) { set_flag(rdram, ctx, instance_flag::camera_off); }
SKF_TABLE_ENTRY(0x800A4620, 0x10, engine_obj_camera_off);
SKF_GAME_FUNCTION(engine_obj_camera_on, 0x800A40A0, 0x14) { clear_flag(rdram, ctx, instance_flag::camera_off); }
SKF_TABLE_ENTRY(0x800A4630, 0x14, engine_obj_camera_on);
SKF_GAME_FUNCTION(engine_obj_set_flag80, 0x800A40B4, 0x10) { set_flag(rdram, ctx, instance_flag::lights_off); }
SKF_TABLE_ENTRY(0x800A4644, 0x10, engine_obj_set_flag80);
SKF_GAME_FUNCTION(engine_obj_clear_flag80, 0x800A40C4, 0x14) { clear_flag(rdram, ctx, instance_flag::lights_off); }
SKF_TABLE_ENTRY(0x800A4654, 0x14, engine_obj_clear_flag80);
SKF_GAME_FUNCTION(engine_obj_set_flag100, 0x800A4908, 0x10) { set_flag(rdram, ctx, instance_flag::billboard_alt); }
SKF_GAME_FUNCTION(engine_obj_clear_flag100, 0x800A4918, 0x14) { clear_flag(rdram, ctx, instance_flag::billboard_alt); }
SKF_GAME_FUNCTION(engine_obj_set_flag200, 0x800A4668, 0x10) { set_flag(rdram, ctx, instance_flag::unused_200); }
SKF_GAME_FUNCTION(engine_obj_clear_flag200, 0x800A4678, 0x14) { clear_flag(rdram, ctx, instance_flag::unused_200); }
SKF_GAME_FUNCTION(engine_obj_set_proj_only, 0x800A4B58, 0x10) { set_flag(rdram, ctx, instance_flag::proj_only); }
SKF_GAME_FUNCTION(engine_obj_clear_proj_only, 0x800A4B68, 0x18) { clear_flag(rdram, ctx, instance_flag::proj_only); }

// Keeps the low bit, so 2 selects slot 0 and 3 slot 1. engine_obj_nodes_to_fixed writes the
// matrices of this slot.
SKF_GAME_FUNCTION(engine_obj_set_slot, 0x800A468C, 0xC) {
    EngineInstance{rdram, arg_u32(ctx, 0)}.set_slot(static_cast<uint8_t>(arg_u32(ctx, 1) & 1));
}

SKF_GAME_FUNCTION(engine_node_get, 0x800A46C8, 0x14) {
    const EngineModel m{rdram, EngineInstance{rdram, arg_u32(ctx, 0)}.model()};
    set_result(ctx, m.nodes() + EngineNode::record_size * arg_u32(ctx, 1));
}

// Copies the three words unconverted from the node's state. They are as recent as the last write
// to that state; nothing is recomputed here.
SKF_GAME_FUNCTION(engine_node_get_world_position, 0x800A46DC, 0x38) {
    const EngineModel m{rdram, EngineInstance{rdram, arg_u32(ctx, 0)}.model()};
    const uint32_t out = arg_u32(ctx, 1);
    const uint32_t state = node_of(rdram, m, arg_s32(ctx, 2)).state();
    for (uint32_t i = 0; i < 3; ++i) write_u32(rdram, out + 4 * i, read_u32(rdram, state + node_state::world_translation + 4 * i));
}

// Writes the position in the node record, not the world translation in its state, so
// engine_node_get_world_position does not show the change by itself.
SKF_GAME_FUNCTION(engine_node_set_position, 0x800A4714, 0x2C) {
    const EngineModel m{rdram, EngineInstance{rdram, arg_u32(ctx, 0)}.model()};
    const uint32_t in = arg_u32(ctx, 1);
    const EngineNode node = node_of(rdram, m, arg_s32(ctx, 2));
    for (uint32_t i = 0; i < 3; ++i) node.set_position(i, read_f32(rdram, in + 4 * i));
}

// An index outside the mesh table is ignored. The table holds addresses, so an entry is read to
// reach its mesh.
SKF_GAME_FUNCTION(engine_mesh_set_value, 0x800A48CC, 0x3C) {
    const EngineModel m{rdram, EngineInstance{rdram, arg_u32(ctx, 0)}.model()};
    const int32_t index = arg_s32(ctx, 1);
    if (index < 0 || index >= m.mesh_count()) return;
    EngineMesh{rdram, read_u32(rdram, m.meshes() + 4 * static_cast<uint32_t>(index))}.set_transparency(
        engine_detail::float_arg(ctx, 2));
}

// Mesh and batch indexes must be in range, as neither is tested. The colour is four floats, and
// the fourth is stored turned round as transparency: 0.25 becomes 0.75.
SKF_GAME_FUNCTION(engine_mesh_set_color, 0x800A4A88, 0xD0) {
    const EngineModel m{rdram, EngineInstance{rdram, arg_u32(ctx, 0)}.model()};
    const EngineMesh mesh{rdram, read_u32(rdram, m.meshes() + 4 * arg_u32(ctx, 1))};
    const uint32_t batch = mesh.batches() + EngineMesh::batch_size * arg_u32(ctx, 2);
    const uint32_t colour = arg_u32(ctx, 3);
    for (uint32_t i = 0; i < 3; ++i) write_u32_unaligned(rdram, batch + 4 + 4 * i, read_u32(rdram, colour + 4 * i));
    const float transparency = static_cast<float>(1.0 - static_cast<double>(read_f32(rdram, colour + 12)));
    write_u32_unaligned(rdram, batch + 0x10, float_bits(transparency));
}

SKF_GAME_FUNCTION(engine_obj_set_fog_color, 0x800A492C, 0x84) {
    const EngineInstance inst{rdram, arg_u32(ctx, 0)};
    inst.set_fog_colour(0, clamp_byte(arg_s32(ctx, 1)));
    inst.set_fog_colour(1, clamp_byte(arg_s32(ctx, 2)));
    inst.set_fog_colour(2, clamp_byte(arg_s32(ctx, 3)));
    inst.set_fog_colour(3, clamp_byte(static_cast<int32_t>(stack_arg_u32(rdram, ctx, 4))));
}

// Both ends are clamped to 0 to 1000, then turned into a multiplier and an offset: 900 and 1000
// give 128000 / 100 = 1280 and (128000 - 230400) / 100 = -1024. A near end above the far one is
// kept, and makes the divisor negative.
SKF_GAME_FUNCTION(engine_obj_set_fog_range, 0x800A49B0, 0xD8) {
    const EngineInstance inst{rdram, arg_u32(ctx, 0)};
    auto clamp = [](int32_t v) { return v < 0 ? 0 : v > 1000 ? 1000 : v; };
    int32_t near = clamp(arg_s32(ctx, 1)), far = clamp(arg_s32(ctx, 2));
    // Equal ends would divide by zero. 1000 and 1000 become 999 and 1000; 0 and 0 can't go lower,
    // so they become 0 and 1.
    if (near == far) {
        near -= 1;
        if (near < 0) {
            near = 0;
            far = 1;
        }
    }
    inst.set_fog_near(near);
    inst.set_fog_far(far);
    inst.set_fog_multiplier(128000 / (far - near));
    inst.set_fog_offset((128000 - 256 * near) / (far - near));
}

// Converts a node's float render matrix into one of the two fixed-point matrices at the start of
// its state. The other slot's matrix stays as it was, so a display list that still names it is
// undisturbed.
SKF_GAME_FUNCTION(engine_obj_nodes_to_fixed, 0x800A5E80, 0x80) {
    const EngineInstance inst{rdram, arg_u32(ctx, 0)};
    const EngineModel m{rdram, inst.model()};
    const uint32_t slot = inst.slot();
    for (int32_t i = 0; i < m.node_count(); ++i) {
        const EngineNode node = node_of(rdram, m, i);
        if (!(node.flags() & node_flag::render_current)) continue;
        call(rdram, ctx, mtx_float_to_fixed, node.state() + node_state::render, node.state() + 64 * slot);
    }
}

// Shifts nodes whose matrices are already worked out, without computing them anew. Call it before
// engine_obj_nodes_to_fixed, or the shift misses this slot's fixed matrices.
SKF_GAME_FUNCTION(engine_obj_offset_nodes, 0x800A5F00, 0x1FC) {
    const EngineModel m{rdram, EngineInstance{rdram, arg_u32(ctx, 0)}.model()};
    const uint32_t v = arg_u32(ctx, 1);
    for (int32_t i = 0; i < m.node_count(); ++i) {
        const EngineNode node = node_of(rdram, m, i);
        if (!(node.flags() & node_flag::render_current)) continue;
        for (uint32_t k = 0; k < 3; ++k) {
            const float d = read_f32(rdram, v + 4 * k);
            const uint32_t w = node.state() + node_state::world_translation + 4 * k;
            const uint32_t r = node.state() + node_state::render_translation + 4 * k;
            write_f32(rdram, w, read_f32(rdram, w) + d);
            // The render translation is held at 16 times world scale: a shift of 0.5 adds 8 here.
            write_f32(rdram, r, read_f32(rdram, r) + 16.0f * d);
        }
    }
}

// Measures from the reference that engine_obj_track_reset stored, not from the last call: with
// reference 10, world positions 13 and then 14 give 3 and then 4. All nodes are measured, whatever
// their flags.
SKF_GAME_FUNCTION(engine_obj_track_displacement, 0x800A60FC, 0x264) {
    const EngineModel m{rdram, EngineInstance{rdram, arg_u32(ctx, 0)}.model()};
    for (int32_t i = 0; i < m.node_count(); ++i) {
        const uint32_t s = node_of(rdram, m, i).state();
        for (uint32_t k = 0; k < 3; ++k)
            write_f32(rdram, s + node_state::displacement + 4 * k,
                      read_f32(rdram, s + node_state::world_translation + 4 * k) -
                          read_f32(rdram, s + node_state::reference + 4 * k));
    }
}

// Makes the present world position the new zero point. Clearing the displacement too keeps it in
// step with the reference until the next tracking call.
SKF_GAME_FUNCTION(engine_obj_track_reset, 0x800A6360, 0x1CC) {
    const EngineModel m{rdram, EngineInstance{rdram, arg_u32(ctx, 0)}.model()};
    for (int32_t i = 0; i < m.node_count(); ++i) {
        const uint32_t s = node_of(rdram, m, i).state();
        for (uint32_t k = 0; k < 3; ++k) {
            write_u32(rdram, s + node_state::reference + 4 * k, read_u32(rdram, s + node_state::world_translation + 4 * k));
            write_f32(rdram, s + node_state::displacement + 4 * k, 0.0f);
        }
    }
}

// The first command points segment 11 at the data after the header, and must come before the call
// of the list, whose addresses may go through that segment. Two commands of 8 bytes make the
// returned address dl + 16.
SKF_GAME_FUNCTION(engine_dl_resource_emit, 0x800A4B98, 0x88) {
    const uint32_t dl = arg_u32(ctx, 0);
    const DlResource r{rdram, arg_u32(ctx, 1)};
    engine_detail::emit(rdram, dl, 0xDB06002C, engine_detail::physical_of(rdram, ctx, r.addr() + DlResource::header_size));
    engine_detail::emit(rdram, dl + 8, 0xDE000000, engine_detail::physical_of(rdram, ctx, r.display_list()));
    write_u32(rdram, engine_globals::last_dl_resource, r.addr());
    set_result(ctx, dl + 16);
}

// Points segment 10 at a vertex buffer, then calls one display list per batch. With a frame table,
// argument 2 picks the buffer; without one the first is used and the argument is ignored. A mesh
// with no batches adds just the segment command.
SKF_GAME_FUNCTION(engine_mesh_emit, 0x800A4C20, 0xD0) {
    uint32_t dl = arg_u32(ctx, 0);
    const EngineMesh mesh{rdram, arg_u32(ctx, 1)};
    const uint32_t buffer_word =
        mesh.frame_table() != 0 ? mesh.at(EngineMesh::vertices_offset + 4 * arg_u32(ctx, 2)) : mesh.at(EngineMesh::vertices_offset);
    dl = engine_detail::emit(rdram, dl, 0xDB060028, engine_detail::physical_of(rdram, ctx, read_u32(rdram, buffer_word)));
    for (uint32_t i = 0; i < mesh.batch_count(); ++i)
        dl = engine_detail::emit(rdram, dl, 0xDE000000,
                                 engine_detail::physical_of(rdram, ctx, read_u32(rdram, mesh.display_lists() + 4 * i)));
    set_result(ctx, dl);
}

// Forgets the resource that engine_dl_resource_emit recorded last.
SKF_GAME_FUNCTION(engine_dl_last_clear, 0x800A4B80, 0xC) { write_u32(rdram, engine_globals::last_dl_resource, 0); }

SKF_GAME_FUNCTION(engine_set_word_6200, 0x800A4B8C, 0xC) { write_u32(rdram, engine_globals::word_6200, arg_u32(ctx, 0)); }

}  // namespace game
