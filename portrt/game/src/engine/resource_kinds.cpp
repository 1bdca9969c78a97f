// The composite resource kinds: meshes, models and animations, with their
// offset fix-ups, the attaches that acquire sub-resources and carve a model's
// work buffer, and their releases.

#include "game/engine.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"

namespace game {
namespace {

// word := data start + word.
void fix(uint8_t* rdram, uint32_t word, uint32_t data) { write_u32(rdram, word, data + read_u32(rdram, word)); }
// A zero offset means that the block is absent and has to stay zero, or later null tests would
// take the data start for a real block.
void fix_nonzero(uint8_t* rdram, uint32_t word, uint32_t data) {
    if (read_u32(rdram, word) != 0) fix(rdram, word, data);
}

// Rounds up to a multiple of 8: 13 gives 16, and 16 stays 16.
constexpr uint32_t round8(uint32_t v) { return (v + 7) & ~7u; }

namespace frame_table {
inline constexpr uint32_t count = 0x0, second = 0x4, entries = 0x8, entry_size = 8;
}
namespace sub_element {
inline constexpr uint32_t type = 0x2, target = 0x4, second = 0x8, third = 0xC;
}
namespace ref_list {
inline constexpr uint32_t count = 0x10, numbers = 0x14;
}
// Covers the batch flags that render_state.cpp calls reflection and linear.
inline constexpr uint32_t texgen_flags = 0x3;

bool texture_generating(const uint8_t* rdram, const EngineMesh& mesh) {
    for (uint32_t i = 0; i < mesh.batch_count(); ++i) {
        if ((read_u32_unaligned(rdram, mesh.batches() + EngineMesh::batch_size * i) & texgen_flags) != 0) return true;
    }
    return false;
}

// Calls `f(entry address)` for each of `count` words of a resource list.
template <typename F>
void for_list(uint32_t list, int32_t count, F f) {
    // A count of zero is enough to skip the list, so its address may then be null or an offset
    // that was never fixed.
    if (list == 0 || count == 0) return;
    for (int32_t i = 0; i < count; ++i) f(list + 4 * static_cast<uint32_t>(i));
}

}  // namespace

// Turns the offsets stored in a mesh into addresses, counted from the end of its header. It may
// run only once per record, since a second pass would add the data start again. Outer pointers are
// fixed first because the inner tables are reached through them.
SKF_GAME_FUNCTION(mesh_fixup, 0x800AA678, 0x1EC) {
    const EngineMesh mesh{rdram, arg_u32(ctx, 0)};
    const uint32_t data = mesh.addr() + EngineMesh::header_size;
    fix(rdram, mesh.at(EngineMesh::display_lists_offset), data);
    fix(rdram, mesh.at(EngineMesh::vertices_offset), data);
    fix(rdram, mesh.at(EngineMesh::batches_offset), data);
    // The table has one display list word per batch.
    for (uint32_t i = 0; i < mesh.batch_count(); ++i) fix(rdram, mesh.display_lists() + 4 * i, data);
    if (mesh.frame_table() == 0) return;
    fix(rdram, mesh.at(EngineMesh::frame_table_offset), data);
    const uint32_t table = mesh.frame_table();
    fix(rdram, table + frame_table::second, data);
    fix(rdram, table + frame_table::entries, data);
    const uint32_t entries = read_u32(rdram, table + frame_table::entries);
    for (uint32_t i = 0; i < read_u32(rdram, table + frame_table::count); ++i) {
        const uint32_t entry = entries + frame_table::entry_size * i;
        // An entry's second word is an offset only when its first word is above 1; otherwise it is
        // left as stored.
        if (read_s32(rdram, entry) > 1) fix(rdram, entry + 4, data);
    }
}

// Zero means that the mesh has no blocks; model_attach overwrites both fields when it takes the
// mesh into a model.
SKF_GAME_FUNCTION(mesh_attach, 0x800AA864, 0x10) {
    const EngineMesh mesh{rdram, arg_u32(ctx, 0)};
    mesh.set_look_at_blocks(0);
    mesh.set_extra_block(0);
    set_result(ctx, 0u);
}

SKF_GAME_FUNCTION(mesh_release, 0x800AA874, 0x54) {
    const ResourceHeader head{rdram, arg_u32(ctx, 0)};
    // A privately owned record is a heap block of its own and is freed directly. A shared one
    // gives up a reference through its owner.
    if (head.owner() == resource_table::private_owner) {
        call(rdram, ctx, heap_free, head.addr());
        return;
    }
    call(rdram, ctx, resource_refcount, head.owner());  // read and not used, as the game does
    call(rdram, ctx, resource_unref, head.owner());
}

// Fixes a model's offsets once, before model_attach uses them. The light, mesh and texture lists
// still hold resource numbers afterwards; only the addresses of the lists change here.
SKF_GAME_FUNCTION(model_fixup, 0x800AA980, 0x18C) {
    const EngineModel m{rdram, arg_u32(ctx, 0)};
    const uint32_t data = m.addr() + EngineModel::header_size;
    if (m.nodes() != 0) {
        fix(rdram, m.at(EngineModel::nodes_offset), data);
        // The children offset is fixed even for a node without children, so child_count tells
        // whether there are any, not the pointer.
        for (int32_t i = 0; i < m.node_count(); ++i)
            fix(rdram, m.nodes() + EngineNode::record_size * static_cast<uint32_t>(i) + EngineNode::children_offset, data);
    }
    fix_nonzero(rdram, m.at(EngineModel::fog_offset), data);
    if (m.subtable() != 0) {
        fix(rdram, m.at(EngineModel::subtable_offset), data);
        // The sub-table's offsets count from the model's data start too, so that address is passed
        // along.
        call(rdram, ctx, model_subtable_fixup, m.subtable(), data);
    }
    for (uint32_t off : {EngineModel::lights_offset, EngineModel::meshes_offset, EngineModel::textures_offset,
                         EngineModel::values_offset})
        fix_nonzero(rdram, m.at(off), data);
    write_u32(rdram, m.at(0x04), 0);
    fix(rdram, m.at(EngineModel::commands_offset), data);
}

SKF_GAME_FUNCTION(model_subtable_fixup, 0x800ABAB8, 0x2AC) {
    const ModelSubTable t{rdram, arg_u32(ctx, 0)};
    const uint32_t data = arg_u32(ctx, 1);
    for (uint32_t off : {ModelSubTable::elements_offset, ModelSubTable::attachments_offset,
                         ModelSubTable::ref_lists_offset, ModelSubTable::pairs_offset})
        fix_nonzero(rdram, t.at(off), data);
    // Only the second word of an attachment is an offset. The first is a node index, which
    // model_attach resolves.
    for (uint32_t i = 0; i < t.attachment_count(); ++i)
        fix(rdram, t.attachments() + ModelSubTable::attachment_size * i + 4, data);
    for (uint32_t i = 0; i < t.element_count(); ++i)
        call(rdram, ctx, model_element_fixup, t.elements() + ModelSubTable::element_size * i, data);
    // An empty list keeps its raw offset, so readers have to test the count before following the
    // numbers pointer.
    for (uint32_t i = 0; i < t.ref_list_count(); ++i) {
        const uint32_t list = t.ref_lists() + ModelSubTable::ref_list_size * i;
        if (read_u32(rdram, list + ref_list::count) != 0) fix(rdram, list + ref_list::numbers, data);
    }
    for (uint32_t i = 0; i < t.pair_count(); ++i) {
        const uint32_t pair = t.pairs() + ModelSubTable::pair_size * i;
        fix(rdram, pair, data);
        fix(rdram, pair + 4, data);
        // The third word of a pair is not an offset and starts at zero.
        write_u32(rdram, pair + 8, 0);
    }
}

SKF_GAME_FUNCTION(model_element_fixup, 0x800AB9B4, 0x104) {
    const uint32_t element = arg_u32(ctx, 0), data = arg_u32(ctx, 1);
    // The target has to be fixed before the switch, which reads and writes through it.
    fix(rdram, element + sub_element::target, data);
    fix_nonzero(rdram, element + sub_element::second, data);
    fix_nonzero(rdram, element + sub_element::third, data);
    const uint32_t target = read_u32(rdram, element + sub_element::target);
    // The type decides which words of the target are offsets: type 0 has one optional word, type 1
    // has three required and four optional ones, and other types have none to fix.
    switch (read_s16(rdram, element + sub_element::type)) {
    case 0: fix_nonzero(rdram, target + 0x10, data); break;
    case 1:
        for (uint32_t off : {0x0u, 0x4u, 0x8u}) fix(rdram, target + off, data);
        for (uint32_t off : {0xCu, 0x10u, 0x14u, 0x24u}) fix_nonzero(rdram, target + off, data);
        break;
    default: break;
    }
}

// Replaces each resource number in the reference lists by the address of the acquired record, in
// the same word. A second run would take addresses for numbers. An acquire that fails leaves 0,
// which model_release skips.
SKF_GAME_FUNCTION(model_subtable_acquire, 0x800ABD64, 0x78) {
    const ModelSubTable t{rdram, arg_u32(ctx, 0)};
    for (uint32_t i = 0; i < t.ref_list_count(); ++i) {
        const uint32_t list = t.ref_lists() + ModelSubTable::ref_list_size * i;
        const uint32_t numbers = read_u32(rdram, list + ref_list::numbers);
        for (uint32_t k = 0; k < read_u32(rdram, list + ref_list::count); ++k)
            write_u32(rdram, numbers + 4 * k, call(rdram, ctx, resource_acquire, read_u32(rdram, numbers + 4 * k)).v0);
    }
}

// Acquires what a model refers to and carves one heap block into its per-model storage. The first
// pass acquires and adds up sizes, the second hands out addresses in the same order: node states,
// camera, lights, then meshes. A size changed in one pass has to change in the other, or the
// layout runs past the block.
SKF_GAME_FUNCTION(model_attach, 0x800AAB0C, 0xAD4) {
    const EngineModel m{rdram, arg_u32(ctx, 0)};
    const uint32_t nodes = m.nodes();
    auto node_at = [&](uint32_t index) { return nodes + EngineNode::record_size * index; };

    // Sizing pass.
    uint32_t size = 0;
    for (int32_t i = 0; i < m.node_count(); ++i) {
        const EngineNode node{rdram, node_at(static_cast<uint32_t>(i))};
        size += node_state::size;
        // Child words hold node indices and become node addresses in place: index 2 becomes nodes
        // plus two record sizes.
        for (uint32_t c = 0; c < node.child_count(); ++c) {
            const uint32_t word = node.children() + 4 * c;
            write_u32(rdram, word, node_at(read_u32(rdram, word)));
        }
    }
    // All ones means that the model has no camera, and 0 is what the rest of the code tests for.
    if (m.camera() == 0xFFFFFFFF) {
        m.set_camera(0);
    } else {
        m.set_camera(call(rdram, ctx, resource_acquire, m.camera()).v0);
        size += 128;  // counted even when the acquire gave 0
    }
    // Mend (here and below): a list entry whose acquire gave 0 is skipped
    // when sizing, laying out and releasing, instead of being used as a record.
    for_list(m.lights(), m.light_count(), [&](uint32_t entry) {
        const uint32_t light = call(rdram, ctx, resource_acquire, read_u32(rdram, entry)).v0;
        write_u32(rdram, entry, light);
        if (light != 0) size += 32;
    });
    for_list(m.meshes(), m.mesh_count(), [&](uint32_t entry) {
        const uint32_t address = call(rdram, ctx, resource_acquire, read_u32(rdram, entry)).v0;
        write_u32(rdram, entry, address);
        if (address == 0) return;
        const EngineMesh mesh{rdram, address};
        // Animated meshes get their own copy of the vertices, 16 bytes each. The rounding mirrors
        // the one in the layout pass: at size 100, ten vertices give 104 + 160 = 264.
        if (mesh.frame_table() != 0) size = round8(size) + 16 * mesh.vertex_count_or_copy();
        if (texture_generating(rdram, mesh)) {
            // All ones is only a mark that tells the layout pass to give this mesh its blocks; the
            // real addresses replace it there. The 96 bytes are 64 for the look-at blocks and 32
            // for the extra block.
            mesh.set_look_at_blocks(0xFFFFFFFF);
            mesh.set_extra_block(0xFFFFFFFF);
            size += 96;
        } else {
            mesh.set_look_at_blocks(0);
            mesh.set_extra_block(0);
        }
    });
    // Textures are acquired but take no space in the work buffer.
    for_list(m.textures(), m.texture_count(), [&](uint32_t entry) {
        write_u32(rdram, entry, call(rdram, ctx, resource_acquire, read_u32(rdram, entry)).v0);
    });
    const uint32_t buffer = call(rdram, ctx, heap_alloc, size).v0;
    m.set_work_buffer(buffer);

    // Layout pass.
    uint32_t p = buffer;
    for (int32_t i = 0; i < m.node_count(); ++i) {
        const EngineNode node{rdram, node_at(static_cast<uint32_t>(i))};
        node.set_state(p);
        // anim_binding_clear zeroes these only for nodes that an animation drives, so the others
        // need their zeros from here.
        for (uint32_t w = 0; w < 12; ++w) write_f32(rdram, p + node_state::accumulators + 4 * w, 0.0f);
        p += node_state::size;
    }
    if (m.camera() != 0) {
        EngineCamera{rdram, m.camera()}.set_matrices(p);
        p += 128;
    }
    for_list(m.lights(), m.light_count(), [&](uint32_t entry) {
        const uint32_t light = read_u32(rdram, entry);
        if (light == 0) return;
        EngineLight{rdram, light}.set_blocks(p);
        p += 32;
    });
    for_list(m.meshes(), m.mesh_count(), [&](uint32_t entry) {
        if (read_u32(rdram, entry) == 0) return;
        const EngineMesh mesh{rdram, read_u32(rdram, entry)};
        if (mesh.frame_table() != 0) {
            p = round8(p);
            // The count has to be read first, because the next line reuses its field for the
            // address of the copy. From then on the field no longer tells how many vertices there
            // are.
            const uint32_t n = mesh.vertex_count_or_copy();
            mesh.set_vertex_count_or_copy(p);
            // Four words per vertex; the copy starts out as the stored vertices.
            for (uint32_t w = 0; w < 4 * n; ++w) write_u32(rdram, p + 4 * w, read_u32(rdram, mesh.vertices() + 4 * w));
            p += 16 * n;
        }
        // Nonzero here is the mark from the sizing pass, which is now replaced by an address. The
        // same holds for the extra block.
        if (mesh.look_at_blocks() != 0) {
            mesh.set_look_at_blocks(p);
            p += 64;
        }
        if (mesh.extra_block() != 0) {
            mesh.set_extra_block(p);
            p += 32;
        }
    });
    if (m.subtable() != 0) {
        const ModelSubTable t{rdram, m.subtable()};
        // Reference lists are acquired last and need no room in the work buffer.
        call(rdram, ctx, model_subtable_acquire, t.addr());
        for (uint32_t i = 0; i < t.attachment_count(); ++i) {
            const uint32_t att = t.attachments() + ModelSubTable::attachment_size * i;
            const int32_t index = read_s32(rdram, att);
            // An index of -1 stands for no node and becomes a null address.
            write_u32(rdram, att, index == -1 ? 0 : node_at(static_cast<uint32_t>(index)));
        }
    }
    set_result(ctx, 0u);
}

// Undoes model_attach: first the acquired resources, then the work buffer and the model record.
// Zero entries come from failed acquires and are skipped.
SKF_GAME_FUNCTION(model_release, 0x800AB5E0, 0x120) {
    const EngineModel m{rdram, arg_u32(ctx, 0)};
    auto release_plain = [&](uint32_t entry) {
        if (read_u32(rdram, entry) != 0) call(rdram, ctx, resource_release_plain, read_u32(rdram, entry));
    };
    if (m.camera() != 0) call(rdram, ctx, resource_release_plain, m.camera());
    for_list(m.lights(), m.light_count(), release_plain);
    for_list(m.meshes(), m.mesh_count(), [&](uint32_t entry) {
        if (read_u32(rdram, entry) != 0) call(rdram, ctx, mesh_release, read_u32(rdram, entry));
    });
    for_list(m.textures(), m.texture_count(), release_plain);
    // Mend: the sub-table's reference lists acquired private copies too;
    // they go with the model instead of staying allocated.
    if (m.subtable() != 0) {
        const ModelSubTable t{rdram, m.subtable()};
        for (uint32_t i = 0; i < t.ref_list_count(); ++i) {
            const uint32_t list = t.ref_lists() + ModelSubTable::ref_list_size * i;
            for_list(read_u32(rdram, list + ref_list::numbers), static_cast<int32_t>(read_u32(rdram, list + ref_list::count)),
                     release_plain);
        }
    }
    const ResourceHeader head{rdram, m.addr()};
    if (head.owner() == resource_table::private_owner) {
        // The buffer's address is stored in the model record, so the record is freed second.
        call(rdram, ctx, heap_free, m.work_buffer());
        call(rdram, ctx, heap_free, m.addr());
        return;
    }
    // The work buffer goes only with the last reference. The count has to be read before the
    // unref, which changes it and may end the record's life.
    if (call(rdram, ctx, resource_refcount, head.owner()).v0 == 1) call(rdram, ctx, heap_free, m.work_buffer());
    call(rdram, ctx, resource_unref, head.owner());
}

// Fixes an animation's offsets from the outside in: bindings, their tracks, each track's keys and
// each key's values. As with the other fix-ups, it may run only once per record.
SKF_GAME_FUNCTION(anim_fixup, 0x800AB700, 0x94) {
    const EngineAnim a{rdram, arg_u32(ctx, 0)};
    const uint32_t data = a.addr() + EngineAnim::header_size;
    // Mend: a key list without its end key would walk on through memory;
    // the walk stops at the end of the record's heap block.
    const uint32_t record_end = a.addr() + HeapBlockHeader{rdram, a.addr() - HeapBlockHeader::record_size}.size();
    fix(rdram, a.at(EngineAnim::bindings_offset), data);
    for (int32_t b = 0; b < a.binding_count(); ++b) {
        const AnimBinding binding{rdram, a.bindings() + AnimBinding::record_size * static_cast<uint32_t>(b)};
        binding.set_anim(a.addr());
        fix(rdram, binding.at(AnimBinding::tracks_offset), data);
        for (int32_t t = 0; t < binding.track_count(); ++t) {
            const AnimTrack track{rdram, binding.tracks() + AnimTrack::record_size * static_cast<uint32_t>(t)};
            fix(rdram, track.at(AnimTrack::first_key_offset), data);
            // Keys have no count; the list ends at the key whose time equals the track's end time.
            // The bound admits only keys that lie wholly inside the block.
            for (uint32_t key = track.first_key(); key + AnimKey::record_size <= record_end; key += AnimKey::record_size) {
                fix(rdram, key + AnimKey::values_offset, data);
                // The test comes after the fix, so the end key's own values pointer is fixed too.
                if (AnimKey{rdram, key}.time() == track.end_time()) break;
            }
        }
    }
}

// Gives each track its running values and puts it at its first key, ready for anim_binding_step.
// Full weight is the default, and the animation starts out unlinked from any instance list.
SKF_GAME_FUNCTION(anim_attach, 0x800AB794, 0x1A0) {
    const EngineAnim a{rdram, arg_u32(ctx, 0)};
    a.set_flags(0);
    a.set_weight(1.0f);
    auto binding_at = [&](int32_t b) {
        return AnimBinding{rdram, a.bindings() + AnimBinding::record_size * static_cast<uint32_t>(b)};
    };
    auto track_at = [&](const AnimBinding& b, int32_t t) {
        return AnimTrack{rdram, b.tracks() + AnimTrack::record_size * static_cast<uint32_t>(t)};
    };
    uint32_t bytes = 0;
    for (int32_t b = 0; b < a.binding_count(); ++b) {
        const AnimBinding binding = binding_at(b);
        binding.set_anim(a.addr());
        for (int32_t t = 0; t < binding.track_count(); ++t) {
            const AnimTrack track = track_at(binding, t);
            track.set_time(1);
            track.set_key(track.first_key());
            // Sixteen bytes are the four floats of one track, so an animation with 2 bindings of 3
            // tracks needs 96.
            bytes += 16;
        }
        binding.set_next_on_node(0);
        binding.set_unused_08(0);
    }
    // All tracks share this one block, and the first track of the first binding gets its start.
    // anim_release depends on that to find the block again, so the order of the slots has to stay.
    const uint32_t state = call(rdram, ctx, heap_alloc, bytes).v0;
    uint32_t slot = state;
    for (int32_t b = 0; b < a.binding_count(); ++b) {
        const AnimBinding binding = binding_at(b);
        for (int32_t t = 0; t < binding.track_count(); ++t, slot += 16) {
            const AnimTrack track = track_at(binding, t);
            track.set_values(slot);
            const AnimKey key{rdram, track.first_key()};
            const uint32_t mask = static_cast<uint16_t>(key.mask());
            uint32_t v = key.values();
            // The slots are new memory, so those the first key does not name are set to zero. With
            // mask 0x3, slots 0 and 1 are loaded and slots 2 and 3 become 0.
            for (uint32_t j = 0; j < 4; ++j) {
                if (mask & (1u << j)) {
                    write_u32(rdram, slot + 4 * j, read_u32(rdram, v));
                    v += 4;
                } else {
                    write_f32(rdram, slot + 4 * j, 0.0f);
                }
            }
        }
    }
    a.set_prev(0);
    a.set_next(0);
    set_result(ctx, 0u);
}

SKF_GAME_FUNCTION(anim_release, 0x800AB934, 0x80) {
    const EngineAnim a{rdram, arg_u32(ctx, 0)};
    const AnimBinding first{rdram, a.bindings()};
    // The start of the shared value block is not stored by itself; it is the first track's values
    // pointer. The animation therefore needs at least one binding with a track, and the address
    // has to be read before the record is freed.
    const uint32_t state = AnimTrack{rdram, first.tracks()}.values();
    const ResourceHeader head{rdram, a.addr()};
    if (head.owner() == resource_table::private_owner) {
        call(rdram, ctx, heap_free, state);
        call(rdram, ctx, heap_free, a.addr());
        return;
    }
    // As in model_release, the count is read before the unref, and 1 means that nobody else still
    // uses the value block.
    if (call(rdram, ctx, resource_refcount, head.owner()).v0 == 1) call(rdram, ctx, heap_free, state);
    call(rdram, ctx, resource_unref, head.owner());
}

}  // namespace game
