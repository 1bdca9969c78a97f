// Engine transforms: the five node transform kinds, scale-column baking, the
// per-draw hierarchy update (camera, lights, object hierarchies) and the
// operations on an instance's model and camera matrices.

#include "engine_internal.hpp"
#include "game/engine.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"
#include "game/math_float.hpp"

namespace game {

using engine_detail::float_arg;
using engine_detail::Mat;

namespace {

// Turns the position, angles and scale stored in engine nodes into matrices, and updates an
// instance's nodes for a draw. engine_obj_update and engine_obj_update_under choose a root matrix,
// then engine_obj_update_core takes the camera node, the light nodes and the root-flagged nodes in
// that order, the last through the recursive engine_node_walk. Points are row vectors: row 3 holds
// the translation, and column 3 of rows 0 to 2 carries a scale per axis until mtx_bake_scale
// multiplies it in. The later operations edit the model and camera matrices inside the instance.
constexpr uint32_t mat_size = 64;
constexpr uint32_t row2_x = 0x20, row2_y = 0x24, row2_z = 0x28;

struct SinCos {
    float s, c;
};
SinCos sin_cos_of(uint8_t* rdram, portrt::RegisterContext* ctx, float stored) {
    // The angle is scaled in double and narrowed once; a float product could round differently and
    // shift the matrices slightly.
    const float a = static_cast<float>(static_cast<double>(stored) * engine_angle_factor);
    const float s = call(rdram, ctx, sin_float, a).f0;
    const float c = call(rdram, ctx, cos_float, a).f0;
    return {s, c};
}

// The five node kinds share this step. Those that multiply the scale into their rows pass ones;
// kind 2 passes the scale itself and leaves the multiplication for later.
void set_scale_column(Mat& m, float x, float y, float z) {
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    m(3, 3) = 1.0f;
}

// Angle kinds share the read of their three angles.
struct Angles {
    SinCos a, b, c;
};
Angles angles_of(uint8_t* rdram, portrt::RegisterContext* ctx, const EngineNode& node, float sign) {
    return {sin_cos_of(rdram, ctx, sign * node.angles(0)), sin_cos_of(rdram, ctx, sign * node.angles(1)),
            sin_cos_of(rdram, ctx, sign * node.angles(2))};
}

void mat_copy(uint8_t* rdram, uint32_t dst, uint32_t src) { engine_detail::copy_words(rdram, dst, src, 16); }

// The camera, light and hierarchy passes of the update.
void update_camera(uint8_t* rdram, portrt::RegisterContext* ctx, const EngineInstance& inst, const EngineModel& m,
                   uint32_t world_parent) {
    const uint32_t flags = inst.flags();
    const EngineNode node{rdram, m.nodes()};
    const EngineCamera cam{rdram, m.camera()};
    const uint32_t slot = inst.slot();
    GuestFrame frame(ctx, 4 * mat_size);
    const uint32_t local = frame.addr(0), combined = frame.addr(mat_size), unit = frame.addr(2 * mat_size),
                   projection = frame.addr(3 * mat_size);
    const bool with_node = flags & instance_flag::camera_with_node, unrooted = flags & instance_flag::camera_unrooted;
    // The two flags give four sources: the node under world_parent, the node alone, the camera
    // matrix under the node, or the camera matrix alone.
    if (!with_node && !unrooted) {
        call(rdram, ctx, func_800A5660, node.addr(), local);
        call(rdram, ctx, mtx_mul_affine_w, combined, world_parent, local);
    } else if (!with_node) {
        call(rdram, ctx, func_800A5660, node.addr(), combined);
    } else if (!unrooted) {
        call(rdram, ctx, func_800A5660, node.addr(), local);
        // The camera matrix stored by an earlier update was baked, which left zeros in column 3.
        // Without setting them back to 1, the bake below would multiply the axes by 0.
        call(rdram, ctx, mtx_copy_unit_scale, inst.at(EngineInstance::camera_matrix), unit);
        call(rdram, ctx, mtx_mul_affine_w, combined, local, unit);
    } else {
        call(rdram, ctx, mtx_copy_unit_scale, inst.at(EngineInstance::camera_matrix), combined);
    }
    const uint32_t state = node.state();
    call(rdram, ctx, mtx_bake_scale, combined, state + node_state::world);
    mat_copy(rdram, state + node_state::render, state + node_state::world);
    mat_copy(rdram, inst.at(EngineInstance::camera_matrix), state + node_state::world);
    call(rdram, ctx, mtx_invert_affine_orthogonal, state + node_state::world, inst.at(EngineInstance::view_matrix));
    // Render space is 16 times world space, so a translation of 2.5 becomes 40. The scaling comes
    // after the world matrix was copied and inverted, which keeps view_matrix in world units.
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t t = state + node_state::render_translation + 4 * k;
        write_f32(rdram, t, read_f32(rdram, t) * 16.0f);
    }
    call(rdram, ctx, mtx_invert_affine_orthogonal, state + node_state::render, inst.at(EngineInstance::render_view_matrix));
    node.set_flags(node.flags() | node_flag::render_current);

    // The near plane is in render units too and is held between 2 and 4: 0.1 gives 1.6 and becomes
    // 2, 0.2 gives 3.2 and stays, 1 gives 16 and becomes 4.
    float near = cam.near() * 16.0f;
    if (near < 2.0f) near = 2.0f;
    if (near > 4.0f) near = 4.0f;
    float far = cam.far() * 16.0f;
    // Written as a negated test, so a NaN also ends up as 32000. A far value of 2500 gives 40000
    // and is cut to 32000.
    if (!(far < 32000.0f)) far = 32000.0f;
    call(rdram, ctx, mtx_perspective_float, projection, cam.at(EngineCamera::perspective_norm_offset + 2 * slot),
         cam.fov(), cam.aspect(), near, far, 2.0f);
    mat_copy(rdram, inst.at(EngineInstance::projection_matrix), projection);
    call(rdram, ctx, mtx_mul_full, combined, projection, inst.at(EngineInstance::render_view_matrix));
    // Each slot has its own 64-byte fixed-point matrix, so slot 1 writes at + 64. With proj_only
    // the view is left out of it.
    call(rdram, ctx, mtx_float_to_fixed, (flags & instance_flag::proj_only) ? projection : combined,
         cam.matrices() + 64 * slot);
}

}  // namespace

// With row vectors this scales, then turns by angle 2 about z, angle 1 about x and angle 0 about
// y, then adds the position. The scale is already in the rows, so column 3 gets ones and a later
// bake leaves the axes unchanged.
SKF_GAME_FUNCTION(node_xform_kind0, 0x800A4CF0, 0x1D0) {
    const EngineNode node{rdram, arg_u32(ctx, 0)};
    const Angles t = angles_of(rdram, ctx, node, 1.0f);
    const float sa = t.a.s, ca = t.a.c, sb = t.b.s, cb = t.b.c, sc = t.c.s, cc = t.c.c;
    const float sx = node.scale(0), sy = node.scale(1), sz = node.scale(2);
    Mat m{};
    m(0, 0) = sx * (ca * cc + sa * sb * sc);
    m(0, 1) = sx * (cb * sc);
    m(0, 2) = sx * (ca * sb * sc - sa * cc);
    m(1, 0) = sy * (sa * sb * cc - ca * sc);
    m(1, 1) = sy * (cb * cc);
    m(1, 2) = sy * (sa * sc + ca * sb * cc);
    m(2, 0) = sz * (sa * cb);
    m(2, 1) = sz * -sb;
    m(2, 2) = sz * (ca * cb);
    for (int k = 0; k < 3; ++k) m(3, k) = node.position(static_cast<uint32_t>(k));
    set_scale_column(m, 1.0f, 1.0f, 1.0f);
    engine_detail::store_mat(rdram, arg_u32(ctx, 1), m);
}

// Scales, then turns by angle 1 about x, angle 0 about y and angle 2 about z. Unlike kind 0 it
// also has a pivot.
SKF_GAME_FUNCTION(node_xform_kind1, 0x800A4EC0, 0x254) {
    const EngineNode node{rdram, arg_u32(ctx, 0)};
    const Angles t = angles_of(rdram, ctx, node, 1.0f);
    const float sa = t.a.s, ca = t.a.c, sb = t.b.s, cb = t.b.c, sc = t.c.s, cc = t.c.c;
    const float sx = node.scale(0), sy = node.scale(1), sz = node.scale(2);
    Mat m{};
    m(0, 0) = sx * (ca * cc);
    m(0, 1) = sx * (ca * sc);
    m(0, 2) = sx * -sa;
    m(1, 0) = sy * (sa * sb * cc - cb * sc);
    m(1, 1) = sy * (sa * sb * sc + cb * cc);
    m(1, 2) = sy * (ca * sb);
    m(2, 0) = sz * (sa * cb * cc + sb * sc);
    m(2, 1) = sz * (sa * cb * sc - sb * cc);
    m(2, 2) = sz * (ca * cb);
    const float qx = node.pivot(0), qy = node.pivot(1), qz = node.pivot(2);
    // The translation is the position less the transformed pivot, so the pivot point lands on the
    // position. With no rotation, unit scale, position x 10 and pivot x 2, the translation is 8
    // and the point at 2 ends at 10.
    for (int k = 0; k < 3; ++k)
        m(3, k) = node.position(static_cast<uint32_t>(k)) - (qx * m(0, k) + qy * m(1, k) + qz * m(2, k));
    set_scale_column(m, 1.0f, 1.0f, 1.0f);
    engine_detail::store_mat(rdram, arg_u32(ctx, 1), m);
}

// Gives the same rotation as kind 1: the angles are read negated, and the changed signs in the
// formulas cancel that. The differences are that it has no pivot and that the scale stays in
// column 3 until it is baked.
SKF_GAME_FUNCTION(node_xform_kind2, 0x800A5114, 0x1D0) {
    const EngineNode node{rdram, arg_u32(ctx, 0)};
    const Angles t = angles_of(rdram, ctx, node, -1.0f);
    const float sa = t.a.s, ca = t.a.c, sb = t.b.s, cb = t.b.c, sc = t.c.s, cc = t.c.c;
    Mat m{};
    m(0, 0) = ca * cc;
    m(0, 1) = -ca * sc;
    m(0, 2) = sa;
    m(1, 0) = sa * sb * cc + cb * sc;
    m(1, 1) = cb * cc - sa * sb * sc;
    m(1, 2) = -ca * sb;
    m(2, 0) = sb * sc - sa * cb * cc;
    m(2, 1) = sb * cc + sa * cb * sc;
    m(2, 2) = ca * cb;
    for (int k = 0; k < 3; ++k) m(3, k) = node.position(static_cast<uint32_t>(k));
    set_scale_column(m, node.scale(0), node.scale(1), node.scale(2));
    engine_detail::store_mat(rdram, arg_u32(ctx, 1), m);
}

SKF_GAME_FUNCTION(node_xform_kind3, 0x800A52E4, 0xFC) {
    const EngineNode node{rdram, arg_u32(ctx, 0)};
    const uint32_t out = arg_u32(ctx, 1);
    float d[3] = {node.angles(0), node.angles(1), node.angles(2)};
    // This kind keeps a direction in its angle fields. An all-zero one becomes (0, 1, 0), because
    // it has no length to normalise by. Rows 0 and 1 and the translation stay 0, so just row 2 has
    // meaning.
    if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) d[1] = 1.0f;
    Mat m{};
    m(2, 0) = d[0];
    m(2, 1) = d[1];
    m(2, 2) = d[2];
    set_scale_column(m, 1.0f, 1.0f, 1.0f);
    engine_detail::store_mat(rdram, out, m);
    // Zero-length directions stay unguarded, as in the game; the all-zero one was replaced above.
    call(rdram, ctx, vec3_normalize_in_place, out + row2_x, out + row2_y, out + row2_z);
}

// Builds a look-at matrix from reused fields: the angles are the eye, the position is the target
// and scale 0 is the roll angle. Row 2 points from the target to the eye, and the eye becomes the
// translation.
SKF_GAME_FUNCTION(node_xform_kind4, 0x800A53E0, 0x280) {
    const EngineNode node{rdram, arg_u32(ctx, 0)};
    const uint32_t out = arg_u32(ctx, 1);
    GuestFrame frame(ctx, 24);
    const uint32_t dv = frame.addr(0), sv = frame.addr(12);
    float e[3], d[3];
    for (uint32_t k = 0; k < 3; ++k) {
        e[k] = node.angles(k);
        d[k] = e[k] - node.position(k);
    }
    if (d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f) d[2] = -1.0f;
    for (uint32_t k = 0; k < 3; ++k) write_f32(rdram, dv + 4 * k, d[k]);
    call(rdram, ctx, vec3_normalize_in_place, dv, dv + 4, dv + 8);
    for (uint32_t k = 0; k < 3; ++k) d[k] = read_f32(rdram, dv + 4 * k);
    // The side axis s is the cross product of the y axis and d, and u is that of d and s. An eye
    // at (0, 0, 10) with its target at the origin gives d = (0, 0, 1), s = (1, 0, 0) and u = (0,
    // 1, 0).
    write_f32(rdram, sv, d[2]);
    write_f32(rdram, sv + 4, 0.0f);
    write_f32(rdram, sv + 8, -d[0]);
    call(rdram, ctx, vec3_normalize_in_place, sv, sv + 4, sv + 8);
    const float s[3] = {read_f32(rdram, sv), read_f32(rdram, sv + 4), read_f32(rdram, sv + 8)};
    const float u[3] = {d[1] * s[2] - d[2] * s[1], d[2] * s[0] - d[0] * s[2], d[0] * s[1] - d[1] * s[0]};
    const SinCos r = sin_cos_of(rdram, ctx, node.scale(0));
    Mat m{};
    for (int k = 0; k < 3; ++k) {
        m(0, k) = s[k] * r.c + u[k] * r.s;
        m(1, k) = u[k] * r.c - s[k] * r.s;
        m(2, k) = d[k];
        m(3, k) = e[k];
    }
    set_scale_column(m, 1.0f, 1.0f, 1.0f);
    engine_detail::store_mat(rdram, out, m);
}

SKF_GAME_FUNCTION(func_800A5660, 0x800A5660, 0x84) {
    const uint32_t node = arg_u32(ctx, 0), out = arg_u32(ctx, 1);
    switch (EngineNode{rdram, node}.kind()) {
    case 0: call(rdram, ctx, node_xform_kind0, node, out); break;
    case 1: call(rdram, ctx, node_xform_kind1, node, out); break;
    case 2: call(rdram, ctx, node_xform_kind2, node, out); break;
    case 3: call(rdram, ctx, node_xform_kind3, node, out); break;
    case 4: call(rdram, ctx, node_xform_kind4, node, out); break;
    default: break;
    }
}

// The matrix is loaded whole and stored at the end, so source and destination may be the same.
// Bake a matrix once: column 3 is 0 afterwards, and a second bake would wipe out its axes.
SKF_GAME_FUNCTION(mtx_bake_scale, 0x800A56E4, 0xC0) {
    Mat m = engine_detail::load_mat(rdram, arg_u32(ctx, 0));
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m(r, c) = m(r, c) * m(r, 3);
        m(r, 3) = 0.0f;
    }
    m(3, 3) = 1.0f;
    engine_detail::store_mat(rdram, arg_u32(ctx, 1), m);
}

SKF_GAME_FUNCTION(mtx_copy_unit_scale, 0x800A57A4, 0x58) {
    const uint32_t src = arg_u32(ctx, 0), dst = arg_u32(ctx, 1);
    if (src != dst) mat_copy(rdram, dst, src);
    for (uint32_t r = 0; r < 3; ++r) write_f32(rdram, dst + float_matrix4::element(static_cast<int>(r), 3), 1.0f);
}

SKF_GAME_FUNCTION(engine_node_walk, 0x800A57FC, 0xA8) {
    const EngineNode node{rdram, arg_u32(ctx, 0)};
    const uint32_t parent = arg_u32(ctx, 1);
    GuestFrame frame(ctx, mat_size);
    const uint32_t combined = frame.addr(0);
    // The global walk_scratch is shared by the whole recursion, so its value must be used up
    // before the children are visited; combined is in this call's own frame and survives them.
    call(rdram, ctx, func_800A5660, node.addr(), engine_globals::walk_scratch);
    call(rdram, ctx, mtx_mul_affine_w, combined, parent, engine_globals::walk_scratch);
    call(rdram, ctx, mtx_bake_scale, combined, node.state() + node_state::world);
    // Just the world matrix is new here, so the render matrix no longer matches and its flag is
    // cleared.
    node.set_flags(static_cast<uint16_t>((node.flags() & ~node_flag::render_current) | node_flag::walked));
    // Children get combined with its scale column unbaked, not the baked world matrix stored
    // above.
    for (uint32_t c = 0; c < node.child_count(); ++c)
        call(rdram, ctx, engine_node_walk, read_u32(rdram, node.children() + 4 * c), combined);
}

SKF_GAME_FUNCTION(engine_obj_update, 0x800A58A4, 0x8C) {
    const EngineInstance inst{rdram, arg_u32(ctx, 0)};
    if (inst.flags() & instance_flag::model_root) {
        mat_copy(rdram, engine_globals::update_root, inst.at(EngineInstance::model_matrix));
    } else {
        call(rdram, ctx, mtx_identity_float, engine_globals::update_root);
    }
    call(rdram, ctx, engine_obj_update_core, inst.addr(), engine_globals::update_root);
}

SKF_GAME_FUNCTION(engine_obj_update_under, 0x800A5930, 0x90) {
    const EngineInstance inst{rdram, arg_u32(ctx, 0)};
    const uint32_t parent = arg_u32(ctx, 1);
    if (inst.flags() & instance_flag::model_root) {
        call(rdram, ctx, mtx_mul_affine, engine_globals::update_under_root, parent, inst.at(EngineInstance::model_matrix));
    } else {
        mat_copy(rdram, engine_globals::update_under_root, parent);
    }
    call(rdram, ctx, engine_obj_update_core, inst.addr(), engine_globals::update_under_root);
}

SKF_GAME_FUNCTION(engine_obj_update_core, 0x800A59C0, 0x4C0) {
    const EngineInstance inst{rdram, arg_u32(ctx, 0)};
    const EngineModel m{rdram, inst.model()};
    GuestFrame frame(ctx, 2 * mat_size);
    const uint32_t world_parent = frame.addr(0), scratch = frame.addr(mat_size);
    call(rdram, ctx, mtx_copy_unit_scale, arg_u32(ctx, 1), world_parent);
    uint32_t cursor = m.nodes();
    int32_t counter = m.node_count();
    if (m.camera() != 0) {
        if (!(inst.flags() & instance_flag::camera_off)) update_camera(rdram, ctx, inst, m, world_parent);
        // The camera is the first node in the table. It is stepped over even when camera_off skips
        // its update, or the passes below would take it for a light or an object node.
        cursor += EngineNode::record_size;
        counter -= 1;
    }
    // The count is one more than the light nodes visited: a light_count of 3 takes two nodes.
    const int32_t lights = m.light_count();
    // Mend: the light pass stops at the end of the node table, so a light
    // count larger than the nodes never reads past it.
    for (int32_t i = 0; i + 1 < lights && counter > 0; ++i) {
        const EngineNode node{rdram, cursor};
        if (inst.flags() & instance_flag::lights_unrooted) {
            call(rdram, ctx, func_800A5660, node.addr(), scratch);
            call(rdram, ctx, mtx_bake_scale, scratch, node.state() + node_state::render);
        } else {
            GuestFrame local(ctx, mat_size);
            call(rdram, ctx, func_800A5660, node.addr(), local.addr());
            call(rdram, ctx, mtx_mul_affine_w, scratch, world_parent, local.addr());
            call(rdram, ctx, mtx_bake_scale, scratch, node.state() + node_state::render);
        }
        mat_copy(rdram, node.state() + node_state::world, node.state() + node_state::render);
        node.set_flags(node.flags() | node_flag::render_current);
        cursor += EngineNode::record_size;
        counter -= 1;
    }
    for (; counter > 0; --counter, cursor += EngineNode::record_size) {
        // Nodes without the root flag are passed over here, as the walk reaches nodes below a root
        // through the child lists.
        if (EngineNode{rdram, cursor}.flags() & node_flag::root) call(rdram, ctx, engine_node_walk, cursor, world_parent);
    }
}

// ---- model and camera matrix operations ----
namespace {

// Argument 0 is the instance, and the offset picks its model or camera matrix, which lets both
// groups share the op_ functions.
uint32_t matrix_of(portrt::RegisterContext* ctx, uint32_t offset) { return arg_u32(ctx, 0) + offset; }

void op_set_position(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t mat) {
    for (int k = 0; k < 3; ++k) write_f32(rdram, mat + float_matrix4::element(3, k), float_arg(ctx, 1 + k));
}
void op_translate(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t mat) {
    for (int k = 0; k < 3; ++k) {
        const uint32_t e = mat + float_matrix4::element(3, k);
        write_f32(rdram, e, read_f32(rdram, e) + float_arg(ctx, 1 + k));
    }
}
void op_move_local(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t mat) {
    const float x = float_arg(ctx, 1), y = float_arg(ctx, 2), z = float_arg(ctx, 3);
    const Mat m = engine_detail::load_mat(rdram, mat);
    for (int k = 0; k < 3; ++k) {
        // Moves along the matrix's own axes, so their length counts: with row 2 at (0, 0, 2), a z
        // of 3 moves the position by 6.
        const float delta = x * m(0, k) + y * m(1, k) + z * m(2, k);
        write_f32(rdram, mat + float_matrix4::element(3, k), m(3, k) + delta);
    }
}
void op_set_rotation(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t mat) {
    call(rdram, ctx, mtx_rotation_euler_3x3, mat, arg_u32(ctx, 1), arg_u32(ctx, 2), arg_u32(ctx, 3));
}
// Needs a separate product matrix because mat is also an input. The sixteen words are copied back,
// so the position is replaced along with the axes; engine_obj_rotate_axis copies back just the 3
// by 3 part.
void op_rotate(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t mat) {
    GuestFrame frame(ctx, 2 * mat_size);
    const uint32_t rotation = frame.addr(0), product = frame.addr(mat_size);
    call(rdram, ctx, mtx_rotation_euler, rotation, arg_u32(ctx, 1), arg_u32(ctx, 2), arg_u32(ctx, 3));
    call(rdram, ctx, mtx_mul_full, product, rotation, mat);
    mat_copy(rdram, mat, product);
}
void copy_3x3(uint8_t* rdram, uint32_t dst, uint32_t src) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            write_u32(rdram, dst + float_matrix4::element(r, c), read_u32(rdram, src + float_matrix4::element(r, c)));
}

}  // namespace

// These model matrix edits show in engine_obj_update and engine_obj_update_under only when the
// instance has model_root set.
SKF_GAME_FUNCTION(engine_obj_set_position, 0x800A3B00, 0x20) { op_set_position(rdram, ctx, matrix_of(ctx, EngineInstance::model_matrix)); }
SKF_GAME_FUNCTION(engine_obj_translate, 0x800A3B20, 0x38) { op_translate(rdram, ctx, matrix_of(ctx, EngineInstance::model_matrix)); }
SKF_GAME_FUNCTION(engine_obj_move_local, 0x800A3B58, 0xA0) { op_move_local(rdram, ctx, matrix_of(ctx, EngineInstance::model_matrix)); }
SKF_GAME_FUNCTION(engine_obj_set_rotation, 0x800A3BF8, 0x38) { op_set_rotation(rdram, ctx, matrix_of(ctx, EngineInstance::model_matrix)); }
SKF_GAME_FUNCTION(engine_obj_rotate, 0x800A3C30, 0x84) { op_rotate(rdram, ctx, matrix_of(ctx, EngineInstance::model_matrix)); }

SKF_GAME_FUNCTION(engine_obj_set_rotation_axis, 0x800A3CB4, 0x28) {
    call(rdram, ctx, mtx_rotation_axis_angle, matrix_of(ctx, EngineInstance::model_matrix), arg_u32(ctx, 1), arg_u32(ctx, 2));
}

SKF_GAME_FUNCTION(engine_obj_rotate_axis, 0x800A3CDC, 0x78) {
    const uint32_t mat = matrix_of(ctx, EngineInstance::model_matrix);
    GuestFrame frame(ctx, 2 * mat_size);
    const uint32_t rotation = frame.addr(0), product = frame.addr(mat_size);
    call(rdram, ctx, mtx_rotation_axis_angle, rotation, arg_u32(ctx, 1), arg_u32(ctx, 2));
    call(rdram, ctx, mtx_mul_rotation, product, rotation, mat);
    copy_3x3(rdram, mat, product);
}

SKF_GAME_FUNCTION(engine_obj_set_scale, 0x800A3D54, 0x80) {
    const uint32_t mat = matrix_of(ctx, EngineInstance::model_matrix);
    const uint32_t sx = arg_u32(ctx, 1), sy = arg_u32(ctx, 2), sz = arg_u32(ctx, 3);
    // Normalising first makes the new scale replace the old one; engine_obj_scale leaves that out,
    // so its factors build up.
    call(rdram, ctx, mtx_normalize_rows, mat);
    call(rdram, ctx, mtx_scale_rows, mat, sx, sy, sz);
}

SKF_GAME_FUNCTION(engine_obj_scale, 0x800A3DD4, 0x38) {
    call(rdram, ctx, mtx_scale_rows, matrix_of(ctx, EngineInstance::model_matrix), arg_u32(ctx, 1), arg_u32(ctx, 2),
         arg_u32(ctx, 3));
}

SKF_GAME_FUNCTION(engine_obj_set_rotation_axis_xyz, 0x800A3E0C, 0x94) {
    const uint32_t mat = matrix_of(ctx, EngineInstance::model_matrix);
    const uint32_t angle = stack_arg_u32(rdram, ctx, 4);
    GuestFrame frame(ctx, mat_size);
    call(rdram, ctx, mtx_rotate_axis_float, frame.addr(0), angle, arg_u32(ctx, 1), arg_u32(ctx, 2), arg_u32(ctx, 3));
    copy_3x3(rdram, mat, frame.addr(0));
}

// For the camera, update_camera reads this matrix only with camera_with_node set; otherwise it
// builds the camera from the node and overwrites these edits.
SKF_GAME_FUNCTION(engine_cam_set_position, 0x800A3EA0, 0x20) { op_set_position(rdram, ctx, matrix_of(ctx, EngineInstance::camera_matrix)); }
SKF_GAME_FUNCTION(engine_cam_translate, 0x800A3EC0, 0x38) { op_translate(rdram, ctx, matrix_of(ctx, EngineInstance::camera_matrix)); }
SKF_GAME_FUNCTION(engine_cam_move_local, 0x800A3EF8, 0xA0) { op_move_local(rdram, ctx, matrix_of(ctx, EngineInstance::camera_matrix)); }
SKF_GAME_FUNCTION(engine_cam_set_rotation, 0x800A3F98, 0x38) { op_set_rotation(rdram, ctx, matrix_of(ctx, EngineInstance::camera_matrix)); }
SKF_GAME_FUNCTION(engine_cam_rotate, 0x800A3FD0, 0x84) { op_rotate(rdram, ctx, matrix_of(ctx, EngineInstance::camera_matrix)); }

SKF_GAME_FUNCTION(engine_cam_set_matrix, 0x800A4054, 0x3C) {
    mat_copy(rdram, matrix_of(ctx, EngineInstance::camera_matrix), arg_u32(ctx, 1));
}

}  // namespace game
