// The camera rig: a resource-less instance holding a camera and up to eight
// direction lights, and the setters that only touch rigs.

#include "engine_internal.hpp"
#include "game/camera_rig.hpp"
#include "game/engine.hpp"
#include "game/float_convert.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"

namespace game {
namespace {

using engine_detail::float_arg;
using engine_detail::float_stack_arg;

// Gate for the functions below that take an existing instance: they do nothing unless this flag is
// set, because they rely on the node, light and work buffer layout that camera_rig_create lays
// out.
bool is_rig(uint8_t* rdram, uint32_t inst) {
    return (EngineInstance{rdram, inst}.flags() & instance_flag::camera_rig) != 0;
}

EngineModel rig_model(uint8_t* rdram, uint32_t inst) { return EngineModel{rdram, EngineInstance{rdram, inst}.model()}; }

// The scale and translation pairs of 800 and 600 equal what camera_rig_set_viewport computes for
// the edges 0, 0, 400, 300.
void write_viewport(uint8_t* rdram, uint32_t vp) {
    const int16_t words[8] = {800, 600, 1023, 0, 800, 600, 0, 0};
    for (uint32_t i = 0; i < 8; ++i) write_u16(rdram, vp + 2 * i, static_cast<uint16_t>(words[i]));
}

}  // namespace

// Allocates one block and places the instance, model, nodes, camera, viewports and lights in it at
// fixed offsets, so every pointer set here leads back into that block. The result is the address
// of the instance part, or 0 with nothing written if the allocation fails.
SKF_GAME_FUNCTION(camera_rig_create, 0x800AC9C0, 0x31C) {
    namespace r = camera_rig;
    const uint32_t b = call(rdram, ctx, heap_alloc, r::block_size).v0;
    if (b == 0) {
        set_result(ctx, 0u);
        return;
    }
    const EngineInstance inst{rdram, b + r::instance};
    inst.set_flags(r::rig_flags);
    inst.set_slot(0);
    inst.set_step(0);
    inst.set_frame(1);
    inst.set_model(b + r::model);
    call(rdram, ctx, mtx_identity_float, inst.at(EngineInstance::model_matrix));
    call(rdram, ctx, mtx_identity_float, inst.at(EngineInstance::camera_matrix));
    const uint8_t fog[4] = {0, 0, 0, 1};
    for (uint32_t i = 0; i < 4; ++i) inst.set_fog_colour(i, fog[i]);
    inst.set_fog_near(800);
    inst.set_fog_far(1000);
    inst.set_anims(0);

    const EngineModel m{rdram, b + r::model};
    write_u32(rdram, m.addr(), 0xFFFFFFFF);
    write_u32(rdram, m.addr() + 4, 0);
    // The start of the block is remembered here because callers hold only the instance address;
    // camera_rig_free passes this value to heap_free.
    m.set_work_buffer(b);
    // Node 0 belongs to the camera and each light has a node after it, so the node count stays one
    // above the light count: 2 and 1 at the start.
    m.set_node_count(2);
    m.set_light_count(1);
    m.set_mesh_count(0);
    m.set_texture_count(0);
    m.set_command_count(0);
    m.set_subtable(0);
    m.set_commands(0);
    m.set_nodes(b + r::nodes);
    m.set_camera(b + r::camera);
    m.set_lights(b + r::light_table);

    // The bound is inclusive: one camera node plus max_lights light nodes. All are prepared
    // although only two count as present, so camera_rig_set_light_count can raise the count
    // without initialising anything.
    for (uint32_t i = 0; i <= r::max_lights; ++i) {
        const EngineNode n{rdram, b + r::nodes + EngineNode::record_size * i};
        n.set_flags(node_flag::root);
        n.set_kind(i == 0 ? 1 : 3);
        n.set_child_count(0);
        n.set_children(0);
        n.set_bindings(0);
        n.set_state(b + r::node_states + node_state::size * i);
        for (uint32_t k = 0; k < 3; ++k) {
            n.set_angles(k, 0.0f);
            n.set_position(k, 0.0f);
            n.set_scale(k, i == 0 ? 1.0f : 0.0f);
        }
    }

    const EngineCamera cam{rdram, b + r::camera};
    write_u32(rdram, cam.addr(), 0xFFFFFFFF);
    write_u32(rdram, cam.addr() + 4, 0);
    cam.set_extra(0.0f);
    cam.set_fov(45.0f);
    cam.set_near(1.0f);
    cam.set_far(4096.0f);
    cam.set_extra2(1.0f);
    cam.set_aspect(read_f32(rdram, r::aspect));
    cam.set_viewport(b + r::viewports);
    cam.set_matrices(b + r::projections);
    write_viewport(rdram, b + r::viewports);
    // The second record lies 16 bytes on, the size of eight 16-bit words. The camera points at the
    // first, so camera_rig_set_viewport leaves this one at its defaults.
    write_viewport(rdram, b + r::viewports + 16);

    for (uint32_t i = 0; i < r::max_lights; ++i) {
        const EngineLight l{rdram, b + r::lights + r::light_record_size * i};
        write_u32(rdram, l.addr(), 0xFFFFFFFF);
        write_u32(rdram, l.addr() + 4, 0);
        l.set_intensity(0.75f);
        for (uint32_t c = 0; c < 3; ++c) l.set_colour(c, 0.75f);
        l.set_blocks(b + r::light_blocks + 32 * i);
        // The model reaches its lights through this table of addresses, which
        // camera_rig_set_light_color indexes.
        write_u32(rdram, b + r::light_table + 4 * i, l.addr());
    }
    set_result(ctx, b + r::instance);
}

// Frees the whole rig in one call, since camera, nodes and lights share its block; the instance
// address is invalid afterwards.
SKF_GAME_FUNCTION(camera_rig_free, 0x800ACCDC, 0x34) {
    const uint32_t inst = arg_u32(ctx, 0);
    if (!is_rig(rdram, inst)) return;
    call(rdram, ctx, heap_free, rig_model(rdram, inst).work_buffer());
}

SKF_GAME_FUNCTION(camera_rig_set_light_count, 0x800ACD10, 0x3C) {
    const uint32_t inst = arg_u32(ctx, 0);
    const int32_t n = arg_s32(ctx, 1);
    if (!is_rig(rdram, inst)) return;
    const EngineModel m = rig_model(rdram, inst);
    // A request for 3 lights gives 4 nodes and 3 lights; a request for 12 is cut to 9 and 8, the
    // number of records the block holds.
    if (n < 9) {
        m.set_node_count(n + 1);
        m.set_light_count(n);
    } else {
        m.set_node_count(9);
        m.set_light_count(8);
    }
}

SKF_GAME_FUNCTION(camera_rig_set_light_direction, 0x800ACD4C, 0x48) {
    const uint32_t inst = arg_u32(ctx, 0);
    if (!is_rig(rdram, inst)) return;
    // The mask keeps the light index within 0 to 7, so 8 wraps to light 0. Adding 1 skips the
    // camera's node: light 3 is turned through node 4.
    const uint32_t index = (arg_u32(ctx, 1) & 7) + 1;
    const EngineNode n{rdram, rig_model(rdram, inst).nodes() + EngineNode::record_size * index};
    n.set_angles(0, float_arg(ctx, 2));
    n.set_angles(1, float_arg(ctx, 3));
    n.set_angles(2, float_stack_arg(rdram, ctx, 4));
}

SKF_GAME_FUNCTION(camera_rig_set_light_color, 0x800ACD94, 0x50) {
    const uint32_t inst = arg_u32(ctx, 0);
    if (!is_rig(rdram, inst)) return;
    const EngineModel m = rig_model(rdram, inst);
    // The table holds lights only, so the masked index is used without the extra 1 that the
    // direction setter needs.
    const EngineLight l{rdram, read_u32(rdram, m.lights() + 4 * (arg_u32(ctx, 1) & 7))};
    l.set_colour(0, float_arg(ctx, 2));
    l.set_colour(1, float_arg(ctx, 3));
    l.set_colour(2, float_stack_arg(rdram, ctx, 4));
    l.set_intensity(float_stack_arg(rdram, ctx, 5));
}

SKF_GAME_FUNCTION(camera_rig_set_viewport, 0x800ACDE4, 0xBC) {
    const uint32_t inst = arg_u32(ctx, 0);
    if (!is_rig(rdram, inst)) return;
    // The edges are widened to double before they are added or subtracted, so the sums are not
    // rounded to float first as they are in engine_cam_set_viewport_rect.
    const double x0 = float_arg(ctx, 1), y0 = float_arg(ctx, 2), x1 = float_arg(ctx, 3);
    const double y1 = float_stack_arg(rdram, ctx, 4);
    auto quarter = [](double v) { return static_cast<int16_t>(trunc_to_word(v * 2.0)); };
    const Viewport vp{rdram, EngineCamera{rdram, rig_model(rdram, inst).camera()}.viewport()};
    vp.set_x_scale(quarter(x1 - x0));
    vp.set_y_scale(quarter(y1 - y0));
    vp.set_x_translation(quarter(x1 + x0));
    vp.set_y_translation(quarter(y1 + y0));
}

}  // namespace game
