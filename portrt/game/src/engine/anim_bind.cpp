// Animation binding: preparing an animation for an instance (its bindings'
// targets become guest addresses), the instance's list of attached
// animations, the step controls and two queries on a node's animated values.

#include "game/engine.hpp"
#include "game/format.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"

namespace game {
namespace {

// The index is not checked against binding_count(), so the caller keeps it in range.
AnimBinding binding_at(uint8_t* rdram, const EngineAnim& a, int32_t i) {
    return AnimBinding{rdram, a.bindings() + AnimBinding::record_size * static_cast<uint32_t>(i)};
}

// Header size of a record of `kind`, or 0 for a kind without records.
uint32_t header_size_of(int32_t kind) {
    switch (kind) {
    case 0: case 1: case 4: return 8;
    case 2: case 3: case 5: return 16;
    case 6: return 32;
    default: return 0;
    }
}

}  // namespace

// Turns the offsets and indexes stored in the bindings into guest addresses, in place. The
// prepared flag keeps this to one run, because a second pass would treat finished addresses as
// offsets and add the bases again.
SKF_GAME_FUNCTION(func_800A652C, 0x800A652C, 0x208) {
    const EngineInstance inst{rdram, arg_u32(ctx, 0)};
    const EngineAnim a{rdram, arg_u32(ctx, 1)};
    if (a.addr() == 0 || (a.flags() & EngineAnim::prepared)) return;
    a.set_instance(inst.addr());
    const EngineModel m{rdram, inst.model()};
    a.set_model(m.addr());
    for (int32_t i = 0; i < a.binding_count(); ++i) {
        const AnimBinding b = binding_at(rdram, a, i);
        // Before preparation the target is a resource number. It is read once up front because the
        // cases below overwrite the field.
        const uint32_t number = b.target();
        // The slot array holds only the directory's numbers; others name no record.
        const uint32_t record = number < read_u32(rdram, resources::count)
                                    ? call(rdram, ctx, resource_record_of, number).v0
                                    : 0u;
        switch (b.kind()) {
        case 0: {
            // The value is a byte offset counted from the end of the record's header, and the kind
            // gives the header's size. For kind 2 an offset of 0x20 becomes record + 0x20 + 16.
            const int32_t kind = static_cast<int32_t>(call(rdram, ctx, resource_kind_of, number).v0);
            const uint32_t header = header_size_of(kind);
            // Mend: without a loaded record the binding gets no address
            // (value 0), which the value routines skip.
            if (record == 0) b.set_value(0);
            else if (header != 0) b.set_value(record + b.value() + header);
            b.set_target(record);
            break;
        }
        case 1:
            // The value starts as a node index and becomes that node's address. The target is set
            // afterwards from the updated value, so it receives the address and not the index.
            b.set_value(m.nodes() + EngineNode::record_size * b.value());
            b.set_target(b.value());
            break;
        case 2:
            b.set_target(record);
            // The value is a batch index and becomes an address 4 bytes into that batch. Without a
            // record it becomes 0, as no batch array can be reached.
            b.set_value(record == 0 ? 0u : EngineMesh{rdram, record}.batches() + EngineMesh::batch_size * b.value() + 4);
            break;
        case 3:
            b.set_target(record);
            // Entries in the model's value array are 8 bytes apart, so index 3 becomes values() +
            // 24.
            b.set_value(m.values() + 8 * b.value());
            break;
        default: break;
        }
    }
    a.set_flags(a.flags() | EngineAnim::prepared);
}

// Pushes the animation onto the front of the instance's doubly linked list.
SKF_GAME_FUNCTION(engine_instance_attach, 0x800A678C, 0x60) {
    const EngineInstance inst{rdram, arg_u32(ctx, 0)};
    const EngineAnim a{rdram, arg_u32(ctx, 1)};
    // Preparing also stores the instance in the animation, which engine_instance_detach later
    // needs to find the list head.
    if (!(a.flags() & EngineAnim::prepared)) call(rdram, ctx, func_800A652C, inst.addr(), a.addr());
    const uint32_t head = inst.anims();
    // With an empty list neither link is written, so the animation must arrive with both links at
    // 0; detaching leaves them that way.
    if (head != 0) {
        a.set_next(head);
        EngineAnim{rdram, head}.set_prev(a.addr());
    }
    inst.set_anims(a.addr());
}

SKF_GAME_FUNCTION(engine_instance_detach, 0x800A67EC, 0xB0) {
    const EngineAnim a{rdram, arg_u32(ctx, 0)};
    if (a.addr() == 0) {
        call(rdram, ctx, debug_printf, 0u);
        return;
    }
    if (a.instance() == 0) {
        call(rdram, ctx, debug_printf, 0u);
        call(rdram, ctx, debug_printf, 0u);
        return;
    }
    if (a.prev() != 0) EngineAnim{rdram, a.prev()}.set_next(a.next());
    if (a.next() != 0) EngineAnim{rdram, a.next()}.set_prev(a.prev());
    const EngineInstance owner{rdram, a.instance()};
    // The head has no predecessor to relink, so the instance's own pointer must move on. Detaching
    // A from A, B sets B's prev to 0 and makes B the head. The links are cleared only after this,
    // since next() is still needed here.
    if (owner.anims() == a.addr()) owner.set_anims(a.next());
    a.set_next(0);
    a.set_prev(0);
}

SKF_GAME_FUNCTION(engine_instance_dump, 0x800A6734, 0x58) {
    for (uint32_t a = EngineInstance{rdram, arg_u32(ctx, 0)}.anims(); a != 0; a = EngineAnim{rdram, a}.next())
        call(rdram, ctx, debug_printf, 0u, a);
}

SKF_GAME_FUNCTION(engine_anim_rewind, 0x800A4698, 0x28) {
    const EngineInstance inst{rdram, arg_u32(ctx, 0)};
    // Frame and step are stored first so that they are in place when the reset runs.
    inst.set_frame(1);
    inst.set_step(0);
    call(rdram, ctx, engine_instance_anim_reset, inst.addr());
}

SKF_GAME_FUNCTION(engine_anim_set_step, 0x800A46C0, 0x8) {
    // Only the low byte is kept, so a step of 256 is stored as 0.
    EngineInstance{rdram, arg_u32(ctx, 0)}.set_step(static_cast<uint8_t>(arg_u32(ctx, 1)));
}

// Sums the first three floats of up to three tracks over all bindings on the node, each scaled by
// its animation's weight. Track k fills component k of every output vector, so its three floats
// are spread over the three outputs. A node without bindings yields nine zeros.
SKF_GAME_FUNCTION(engine_node_track_sum, 0x800A4740, 0x10C) {
    const EngineNode node{rdram, arg_u32(ctx, 0)};
    const uint32_t out[3] = {arg_u32(ctx, 1), arg_u32(ctx, 2), arg_u32(ctx, 3)};
    float sum[3][3] = {};
    for (uint32_t b = node.bindings(); b != 0; b = AnimBinding{rdram, b}.next_on_node()) {
        const AnimBinding binding{rdram, b};
        const float w = EngineAnim{rdram, binding.anim()}.weight();
        const uint32_t mask = binding.mask() & 0xFFFF;
        uint32_t track = binding.tracks();
        // Tracks are packed: only a set mask bit has a record, in bit order. The records for bits
        // 0 to 2 are skipped to reach those for bits 3 to 5. With mask 0x2A one record is skipped,
        // the second feeds k = 0, k = 1 is absent and the third feeds k = 2.
        for (uint32_t bit = 0; bit < 3; ++bit)
            if (mask & (1u << bit)) track += AnimTrack::record_size;
        for (uint32_t k = 0; k < 3; ++k) {
            if (!(mask & (1u << (3 + k)))) continue;
            const uint32_t v = AnimTrack{rdram, track}.values();
            for (uint32_t r = 0; r < 3; ++r) sum[r][k] += read_f32(rdram, v + 4 * r) * w;
            track += AnimTrack::record_size;
        }
    }
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t k = 0; k < 3; ++k) write_f32(rdram, out[r] + 4 * k, sum[r][k]);
}

// Looks at the node's first binding only. The fourth argument is a mask value, not a bit number,
// and an absent track gives 0 as its result.
SKF_GAME_FUNCTION(engine_node_track_frame, 0x800A484C, 0x80) {
    const EngineModel m{rdram, EngineInstance{rdram, arg_u32(ctx, 0)}.model()};
    const uint32_t out = arg_u32(ctx, 1);
    const EngineNode node{rdram, m.nodes() + EngineNode::record_size * arg_u32(ctx, 2)};
    const uint32_t bit = arg_u32(ctx, 3);
    const uint32_t b = node.bindings();
    if (b == 0 || (AnimBinding{rdram, b}.mask() & bit) == 0) {
        write_u32(rdram, out, 0);
        return;
    }
    const AnimBinding binding{rdram, b};
    uint32_t track = binding.tracks();
    // Isolates the lowest set bit, which the mask test above has shown to exist. Each mask bit
    // below it stands for one record to skip: with mask 0x0D and bit 0x08, bits 0 and 2 are
    // counted and the third record is used.
    const uint32_t lowest = bit & (0u - bit);
    for (uint32_t p = 1; p < lowest; p <<= 1)
        if (binding.mask() & p) track += AnimTrack::record_size;
    // The time is cut toward zero to a whole number, so 12.9 is stored as 12.
    write_u32(rdram, out, static_cast<uint32_t>(static_cast<int32_t>(AnimTrack{rdram, track}.time())));
}

}  // namespace game
