// The engine's draw entry and animation playback: tracks of keyed values
// integrated frame by frame and blended by weight into node fields and value
// arrays, then the transform update and the mesh renderer; and the wrappers
// that free instances and get and release engine resources.

#include <bit>

#include "game/engine.hpp"
#include "game/format.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"

namespace game {
namespace {

// A track's value block holds four floats: the value, then its first, second and third difference
// per frame.
constexpr uint32_t slot_count = 4;

AnimBinding binding_at(uint8_t* rdram, const EngineAnim& a, int32_t i) {
    return AnimBinding{rdram, a.bindings() + AnimBinding::record_size * static_cast<uint32_t>(i)};
}
AnimTrack track_at(uint8_t* rdram, const AnimBinding& b, int32_t i) {
    return AnimTrack{rdram, b.tracks() + AnimTrack::record_size * static_cast<uint32_t>(i)};
}

template <typename F>
void for_each_binding(uint8_t* rdram, uint32_t anim, F f) {
    const EngineAnim a{rdram, anim};
    for (int32_t i = 0; i < a.binding_count(); ++i) f(binding_at(rdram, a, i));
}

// Calls f(i) for each set bit i of `mask` from bit 0 while set bits remain.
template <typename F>
void for_each_bit(uint32_t mask, F f) {
    for (uint32_t i = 0; mask >> i != 0 && i < 32; ++i)
        if (mask & (1u << i)) f(i);
}

void add_f32(uint8_t* rdram, uint32_t a, float v) { write_f32(rdram, a, read_f32(rdram, a) + v); }

}  // namespace

// Rewinds a track to its first key. A key stores just the values its mask names, packed without
// gaps, so the read address moves on per set bit while the write address follows the bit number:
// with mask 0x5 the first word goes to slot 0 and the second to slot 2. Slots without a bit keep
// what they held, unlike in anim_attach, which zeroes them.
SKF_GAME_FUNCTION(anim_track_reset, 0x800A6AC8, 0x4C) {
    const AnimTrack t{rdram, arg_u32(ctx, 0)};
    t.set_time(1);
    t.set_key(t.first_key());
    const AnimKey key{rdram, t.first_key()};
    uint32_t v = key.values();
    for_each_bit(static_cast<uint32_t>(key.mask()) & 0xF, [&](uint32_t i) {
        write_u32(rdram, t.values() + 4 * i, read_u32(rdram, v));
        v += 4;
    });
}

SKF_GAME_FUNCTION(anim_binding_reset, 0x800A6D90, 0x48) {
    const AnimBinding b{rdram, arg_u32(ctx, 0)};
    for (int32_t i = 0; i < b.track_count(); ++i) call(rdram, ctx, anim_track_reset, track_at(rdram, b, i).addr());
}

SKF_GAME_FUNCTION(engine_instance_anim_reset, 0x800A6DD8, 0x70) {
    const EngineInstance inst{rdram, arg_u32(ctx, 0)};
    // The frame counter starts at 1, as track time does in anim_track_reset.
    inst.set_frame(1);
    for (uint32_t a = inst.anims(); a != 0; a = EngineAnim{rdram, a}.next())
        for_each_binding(rdram, a, [&](const AnimBinding& b) { call(rdram, ctx, anim_binding_reset, b.addr()); });
}

// Moves every track of the binding on by one frame: rewind or hold at the end, else take the next
// key if its time has come, then integrate.
SKF_GAME_FUNCTION(anim_binding_step, 0x800A6E48, 0x260) {
    const AnimBinding b{rdram, arg_u32(ctx, 0)};
    for (int32_t i = 0; i < b.track_count(); ++i) {
        const AnimTrack t = track_at(rdram, b, i);
        // At its end time a track spends the step on the rewind alone. Modes up to 2 start again
        // at time 1; a higher mode changes nothing, so the last value holds.
        if (t.time() == t.end_time()) {
            if (t.end_mode() <= 2) call(rdram, ctx, anim_track_reset, t.addr());
            continue;
        }
        const uint32_t next = t.key() + AnimKey::record_size;
        // Key times are matched by equality, so time has to move by exactly one per step. This is
        // why callers repeat this function instead of adding a step count to the time.
        if (AnimKey{rdram, next}.time() == t.time()) {
            t.set_key(next);
            const AnimKey key{rdram, next};
            const uint32_t mask = static_cast<uint32_t>(key.mask());
            uint32_t v = key.values();
            // Slots below the key's lowest set bit are left alone, and missing slots above it
            // become zero. With mask 0x6 the value in slot 0 carries on from where it is, slots 1
            // and 2 are loaded and slot 3 is cleared.
            bool started = false;
            for (uint32_t j = 0; j < slot_count; ++j) {
                const bool set = mask & (1u << j);
                started |= set;
                if (!started) continue;
                if (set) {
                    write_u32(rdram, t.values() + 4 * j, read_u32(rdram, v));
                    v += 4;
                } else {
                    write_f32(rdram, t.values() + 4 * j, 0.0f);
                }
            }
        }
        const uint32_t m = static_cast<uint32_t>(AnimKey{rdram, t.key()}.mask());
        const uint32_t vals = t.values();
        // Forward differencing, lowest order first, so each slot adds its neighbour before that
        // neighbour changes. With mask 0x7, the values 10, 2, 0.5 become 12, 2.5, 0.5 and then
        // 14.5, 3, 0.5. The tests are nested: without bit 1 the value stays constant, whatever the
        // higher bits say.
        if (m & 0x2) {
            add_f32(rdram, vals, read_f32(rdram, vals + 4));
            if (m & 0x4) {
                add_f32(rdram, vals + 4, read_f32(rdram, vals + 8));
                if (m & 0x8) add_f32(rdram, vals + 8, read_f32(rdram, vals + 12));
            }
        }
        t.set_time(static_cast<int16_t>(t.time() + 1));
    }
}

// Zeroes the targets that the accumulate functions add to. Only fields named by the mask are
// cleared, so a node keeps its own values in the others; the node's twelve difference accumulators
// are cleared whatever the mask.
SKF_GAME_FUNCTION(anim_binding_clear, 0x800A6D08, 0x88) {
    const AnimBinding b{rdram, arg_u32(ctx, 0)};
    uint32_t base = b.value();
    if (b.kind() == 1) {
        const uint32_t state = EngineNode{rdram, b.value()}.state();
        for (uint32_t w = 0; w < 12; ++w) write_f32(rdram, state + node_state::accumulators + 4 * w, 0.0f);
        base = b.value() + EngineNode::angles_offset;
    }
    // A binding left without an address by the binder has nothing to clear.
    if (base == 0) return;
    for_each_bit(b.mask(), [&](uint32_t i) { write_f32(rdram, base + 4 * i, 0.0f); });
}

SKF_GAME_FUNCTION(anim_binding_accumulate, 0x800A6B14, 0x4C) {
    const AnimBinding b{rdram, arg_u32(ctx, 0)};
    // The weight arrives as raw float bits in an integer argument, while both callees read it from
    // f12.
    ctx->fpr[12].fl = std::bit_cast<float>(arg_u32(ctx, 1));
    call(rdram, ctx, b.kind() == 1 ? anim_binding_accumulate_node : anim_binding_accumulate_values, b.addr());
}

SKF_GAME_FUNCTION(anim_binding_accumulate_node, 0x800A6BB0, 0x158) {
    const AnimBinding b{rdram, arg_u32(ctx, 0)};
    const float w = arg_f12(ctx);
    const EngineNode node{rdram, b.value()};
    const uint32_t state = node.state();
    uint32_t track = b.tracks();
    for (uint32_t i = 0; i < 9; ++i) {
        // Tracks are stored one per set mask bit, in bit order, so the track address moves on only
        // for set bits. With mask 0x9, the first track drives field 0 and the second drives field
        // 3.
        if (!(b.mask() & (1u << i))) continue;
        const uint32_t v = AnimTrack{rdram, track}.values();
        const float value = read_f32(rdram, v), delta = read_f32(rdram, v + 4), delta2 = read_f32(rdram, v + 8);
        add_f32(rdram, node.at(EngineNode::angles_offset + 4 * i), w * value);
        // Fields 0 to 2 and 3 to 5 also pass on their weighted first and second differences;
        // fields 6 to 8 have no accumulators for them.
        if (i < 3) {
            add_f32(rdram, state + node_state::angle_delta + 4 * i, w * delta);
            add_f32(rdram, state + node_state::angle_delta2 + 4 * i, w * delta2);
        } else if (i < 6) {
            add_f32(rdram, state + node_state::position_delta + 4 * (i - 3), w * delta);
            add_f32(rdram, state + node_state::position_delta2 + 4 * (i - 3), w * delta2);
        }
        track += AnimTrack::record_size;
    }
}

// Plain value arrays receive just slot 0 of each track, with the same pairing of mask bits and
// tracks as for nodes.
SKF_GAME_FUNCTION(anim_binding_accumulate_values, 0x800A6B60, 0x50) {
    const AnimBinding b{rdram, arg_u32(ctx, 0)};
    const float w = arg_f12(ctx);
    const uint32_t base = b.value();
    if (base == 0) return;  // no address, see anim_binding_clear
    uint32_t track = b.tracks();
    for_each_bit(b.mask(), [&](uint32_t i) {
        add_f32(rdram, base + 4 * i, read_f32(rdram, AnimTrack{rdram, track}.values()) * w);
        track += AnimTrack::record_size;
    });
}

SKF_GAME_FUNCTION(engine_instance_animate, 0x800A70A8, 0x134) {
    const EngineInstance inst{rdram, arg_u32(ctx, 0)};
    const uint32_t steps = inst.step();
    // With no steps nothing is cleared either, so the pose of the last call stays. Without
    // animations the frame counter does not move.
    if (steps == 0 || inst.anims() == 0) return;
    // Clearing has to finish for the whole list before any accumulation starts: animations can
    // share a target, and a later clear would wipe out an earlier contribution.
    for (uint32_t a = inst.anims(); a != 0; a = EngineAnim{rdram, a}.next())
        for_each_binding(rdram, a, [&](const AnimBinding& b) {
            for (uint32_t s = 0; s < steps; ++s) call(rdram, ctx, anim_binding_step, b.addr());
            call(rdram, ctx, anim_binding_clear, b.addr());
        });
    for (uint32_t a = inst.anims(); a != 0; a = EngineAnim{rdram, a}.next()) {
        const float weight = EngineAnim{rdram, a}.weight();
        // A zero weight skips only the blend; the tracks were stepped above and keep their time.
        // Weights are not normalised, so two animations at 0.5 average and two at 1.0 add up.
        if (weight == 0.0f) continue;
        for_each_binding(rdram, a, [&](const AnimBinding& b) { call(rdram, ctx, anim_binding_accumulate, b.addr(), weight); });
    }
    inst.set_frame(static_cast<uint16_t>(inst.frame() + steps));
}

// Steps an animation's tracks without touching its targets or a frame counter.
SKF_GAME_FUNCTION(anim_advance, 0x800A71DC, 0x70) {
    const uint32_t steps = arg_u32(ctx, 1);
    for_each_binding(rdram, arg_u32(ctx, 0), [&](const AnimBinding& b) {
        for (uint32_t s = 0; s < steps; ++s) call(rdram, ctx, anim_binding_step, b.addr());
    });
}

SKF_GAME_FUNCTION(engine_instance_draw, 0x800A724C, 0x3C) {
    const uint32_t dl = arg_u32(ctx, 0), inst = arg_u32(ctx, 1);
    call(rdram, ctx, engine_instance_animate, inst);
    call(rdram, ctx, engine_obj_update, inst);
    set_result(ctx, call(rdram, ctx, func_800A7EFC, dl, inst).v0);
}

// Animates and updates like engine_instance_draw but draws nothing, and records the instance in
// the render state first.
SKF_GAME_FUNCTION(engine_instance_update, 0x800A7288, 0x30) {
    const uint32_t inst = arg_u32(ctx, 0);
    MeshRenderState{rdram, MeshRenderState::address}.set_instance(inst);
    call(rdram, ctx, engine_instance_animate, inst);
    call(rdram, ctx, engine_obj_update, inst);
}

SKF_GAME_FUNCTION(engine_instance_free, 0x800A6A2C, 0x48) {
    const uint32_t inst = arg_u32(ctx, 0);
    if (inst == 0) {
        call(rdram, ctx, debug_printf, engine_globals::free_null_message);
        return;
    }
    // The model address is read from the instance, so this has to come before the instance is
    // freed. Animations still in its list are not released.
    call(rdram, ctx, model_release, EngineInstance{rdram, inst}.model());
    call(rdram, ctx, heap_free, inst);
}

SKF_GAME_FUNCTION(engine_resource_get, 0x800A6A74, 0x34) {
    call(rdram, ctx, resource_busy_set);
    // The record is kept in a local because the busy-clear call comes between the acquire and the
    // result.
    const uint32_t record = call(rdram, ctx, resource_acquire, arg_u32(ctx, 0)).v0;
    call(rdram, ctx, resource_busy_clear);
    set_result(ctx, record);
}

// Takes animations only: anim_release reads the argument's bindings and tracks to find the block
// it frees.
SKF_GAME_FUNCTION(engine_resource_release, 0x800A6AA8, 0x20) { call(rdram, ctx, anim_release, arg_u32(ctx, 0)); }

SKF_GAME_FUNCTION(engine_matrix_dump, 0x800A72B8, 0xBC) {
    const uint32_t words = arg_u32(ctx, 0);
    call(rdram, ctx, debug_printf, engine_globals::dump_label_format, arg_u32(ctx, 1));
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t col = 0; col < 4; ++col)
            call(rdram, ctx, debug_printf, engine_globals::dump_word_format, read_u32(rdram, words + 16 * row + 4 * col));
        call(rdram, ctx, debug_printf, engine_globals::dump_row_format);
    }
}

}  // namespace game
