/*
 * Maps the guest's 3D engine data, so that native code can reach the records at their fixed byte
 * offsets and the globals at their fixed addresses. A table slot leads to a loaded record; a model
 * record holds the counts and addresses of its nodes, lights, meshes and textures. An instance
 * refers to one model and heads a list of animations, whose bindings lead through tracks to keys
 * and back to their animation. Each node points to a separate state block with its matrices and
 * accumulators. The constants and accessors must agree with the guest's layout byte for byte; the
 * only logic here is three helpers for unaligned words.
 */
#pragma once
// The game's 3D engine: resource table and resource records, instances and
// their nodes, transforms, camera, animation, render state, mesh renderer,
// fixed-width text and the model holder.

#include <cstdint>
#include <cstring>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"
#include "portrt/memory.hpp"

namespace game {

// Constants the engine reads from game data whose addresses are not known
// here; their values are the natural ones for the units the data uses.
inline constexpr double engine_angle_factor = 3.14159265358979323846 / 180.0;  // degrees to radians
inline constexpr double engine_look_at_threshold = 1e-6;
// Matches the 400 x 300 frame that the screen fades cover: 400 / 300 = 4 / 3.
inline constexpr float engine_default_aspect = 4.0f / 3.0f;

// ---- resource table ----
namespace resource_table {
// Indexed by kind, four bytes per entry: the mesh entry (kind 2) is at 0x800D7B08 + 8 =
// 0x800D7B10. With 13 entries the table ends at 0x800D7B3C, exactly where attach_handlers begins,
// so a kind of 13 or more would read from the next table.
inline constexpr uint32_t fixup_handlers = 0x800D7B08;  // u32 per kind
inline constexpr uint32_t attach_handlers = 0x800D7B3C;
inline constexpr uint32_t header_sizes = 0x800D7B70;
inline constexpr uint32_t private_owner = 0xFFFFFFFF;
inline constexpr uint32_t kind_count = 13;              // 0x34 bytes per table
}  // namespace resource_table

namespace resource_kind {
// These values double as indexes into the per-kind tables, so they can't be renumbered. They are
// signed like the 16-bit kind of a directory entry, which widens to int32_t without changing
// value.
inline constexpr int32_t mesh = 2, camera = 3, model = 5, anim = 6;
}

// One directory entry, packed without gaps: two halfwords and three words make 2 + 2 + 4 + 4 + 4 =
// 16 bytes. Entry k therefore starts 16 * k bytes into the array.
struct ResourceDirEntry : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 16;
    GUEST_FIELD(int16_t, kind, 0x0)
    GUEST_FIELD(int16_t, storage, 0x2)
    GUEST_FIELD(uint32_t, stored_length, 0x4)
    GUEST_FIELD(uint32_t, unpacked_length, 0x8)
    GUEST_FIELD(uint32_t, data_offset, 0xC)
};

// A count paired with a record address. The count is signed, so a value below zero stays visible
// as such instead of turning into a huge number.
struct ResourceSlot : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 8;
    GUEST_FIELD(int32_t, count, 0x0)
    GUEST_FIELD(uint32_t, record, 0x4)
};

// Common header of every loaded record.
struct ResourceHeader : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    // These two words fill bytes 0 to 7, which is why the resource structs below declare their own
    // fields from 0x08 on. Records reached from inside a resource, such as nodes, bindings and
    // tracks, don't have this header and start at 0x00.
    GUEST_FIELD(uint32_t, owner, 0x0)
    GUEST_FIELD(uint32_t, zero, 0x4)
};

// Display-list resource (texture), header 8.
struct DlResource : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    // The 8 bytes are the common header alone, so format at 0x08 is the first field after it.
    // Kinds with a larger header_size keep further words of their own between the common header
    // and the rest of the record.
    static constexpr uint32_t header_size = 8;
    GUEST_FIELD(int16_t, format, 0x08)
    GUEST_FIELD(uint16_t, width, 0x0A)
    GUEST_FIELD(uint16_t, height, 0x0C)
    GUEST_FIELD(uint8_t, tex_flags, 0x0E)
    GUEST_FIELD(uint8_t, levels, 0x0F)
    GUEST_FIELD(uint32_t, display_list, 0x10)
    GUEST_FIELD(uint32_t, texels, 0x14)
};

struct EngineLight : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    // Only the common header counts as header here. The blocks word lies beyond it at 0x18, right
    // after the three colour floats (0x0C + 12).
    static constexpr uint32_t header_size = 8;
    GUEST_FIELD(float, intensity, 0x08)
    GUEST_ARRAY(float, colour, 0x0C, 3)
    GUEST_FIELD(uint32_t, blocks, 0x18)  // two 16-byte light blocks in the model's work buffer
};

struct EngineMesh : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    // The header takes in look_at_blocks and extra_block, so transparency at 0x10 is the first
    // field past it.
    static constexpr uint32_t header_size = 16;
    // Stride of the array that batches points to: batch 3 starts at batches + 60.
    static constexpr uint32_t batch_size = 20;
    GUEST_FIELD(uint32_t, look_at_blocks, 0x08)
    GUEST_FIELD(uint32_t, extra_block, 0x0C)
    GUEST_FIELD(float, transparency, 0x10)
    GUEST_FIELD(uint32_t, batch_count, 0x14)
    GUEST_FIELD(float, vertex_scale, 0x18)
    GUEST_FIELD(uint32_t, display_lists, 0x1C)
    GUEST_FIELD(uint32_t, vertices, 0x20)
    GUEST_FIELD(uint32_t, vertex_count_or_copy, 0x24)
    GUEST_FIELD(uint32_t, frame_table, 0x28)
    GUEST_FIELD(uint32_t, batches, 0x2C)
};

// The header ends at 0x10, and from there come the counts and then the array addresses.
// MeshRenderState::model_tables points at that same spot, so offsets taken from it are 0x10
// smaller than the ones here: the meshes word at 0x3C is at model_tables + 0x2C. The words at 0x0C
// and 0x20 have no accessor, so the counts are not one unbroken run.
struct EngineModel : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t header_size = 16;
    GUEST_FIELD(uint32_t, work_buffer, 0x08)
    GUEST_FIELD(int32_t, node_count, 0x10)
    GUEST_FIELD(int32_t, light_count, 0x14)
    GUEST_FIELD(int32_t, mesh_count, 0x18)
    GUEST_FIELD(int32_t, texture_count, 0x1C)
    GUEST_FIELD(int32_t, command_count, 0x24)
    GUEST_FIELD(uint32_t, nodes, 0x28)
    GUEST_FIELD(uint32_t, subtable, 0x2C)
    GUEST_FIELD(uint32_t, fog, 0x30)
    GUEST_FIELD(uint32_t, camera, 0x34)
    GUEST_FIELD(uint32_t, lights, 0x38)
    GUEST_FIELD(uint32_t, meshes, 0x3C)
    GUEST_FIELD(uint32_t, textures, 0x40)
    GUEST_FIELD(uint32_t, values, 0x44)
    GUEST_FIELD(uint32_t, commands, 0x48)
};

// Four counts followed by four array addresses in the same order, so each address lies 0x10 after
// its count. The sizes at the end are the strides of those arrays: pair 2 starts at pairs + 24.
// There is no resource header, so the offsets start at 0.
struct ModelSubTable : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(uint32_t, element_count, 0x00)
    GUEST_FIELD(uint32_t, attachment_count, 0x04)
    GUEST_FIELD(uint32_t, ref_list_count, 0x08)
    GUEST_FIELD(uint32_t, pair_count, 0x0C)
    GUEST_FIELD(uint32_t, elements, 0x10)
    GUEST_FIELD(uint32_t, attachments, 0x14)
    GUEST_FIELD(uint32_t, ref_lists, 0x18)
    GUEST_FIELD(uint32_t, pairs, 0x1C)
    static constexpr uint32_t element_size = 16, attachment_size = 8, ref_list_size = 24, pair_size = 12;
};

// The header of 32 bytes covers the list links, the instance, the flags and the weight; model at
// 0x20 is the first field after it. The links join animations into a list whose head is the anims
// word of the instance, so unlinking one must update its neighbours, and the head too if it was
// first.
struct EngineAnim : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t header_size = 32;
    GUEST_FIELD(uint32_t, prev, 0x08)
    GUEST_FIELD(uint32_t, next, 0x0C)
    GUEST_FIELD(uint32_t, instance, 0x10)
    GUEST_FIELD(uint32_t, flags, 0x14)
    GUEST_FIELD(float, weight, 0x18)
    GUEST_FIELD(uint32_t, model, 0x20)
    GUEST_FIELD(int32_t, binding_count, 0x24)
    GUEST_FIELD(uint32_t, bindings, 0x28)
    static constexpr uint32_t prepared = 0x1;
};

// One entry of an animation's bindings array, with a stride of 36 bytes. It is also a link in a
// chain through next_on_node, headed by the bindings word of a node, so bindings of several
// animations can meet on one node; the anim word tells which animation each belongs to.
struct AnimBinding : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 36;
    GUEST_FIELD(uint32_t, target, 0x00)
    GUEST_FIELD(uint32_t, next_on_node, 0x04)
    GUEST_FIELD(uint32_t, unused_08, 0x08)
    GUEST_FIELD(int32_t, kind, 0x0C)
    GUEST_FIELD(uint32_t, value, 0x10)
    GUEST_FIELD(uint32_t, mask, 0x14)
    GUEST_FIELD(int32_t, track_count, 0x18)
    GUEST_FIELD(uint32_t, tracks, 0x1C)
    GUEST_FIELD(uint32_t, anim, 0x20)
};

// Playback state of one track: its current time, its current key and the first key to return to.
// The values word is an address, not a number; the value and three deltas there are the terms of
// forward differencing, which steps a cubic curve by additions alone. The deltas therefore depend
// on the step size they were built for.
struct AnimTrack : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 20;
    GUEST_FIELD(uint32_t, end_mode, 0x00)
    GUEST_FIELD(int16_t, end_time, 0x04)
    GUEST_FIELD(int16_t, time, 0x06)
    GUEST_FIELD(uint32_t, key, 0x08)
    GUEST_FIELD(uint32_t, first_key, 0x0C)
    GUEST_FIELD(uint32_t, values, 0x10)  // value, delta, delta2, delta3
};

// Times are signed 16-bit, the same type as the track's time and end_time, so they compare
// directly. The key's numbers are stored elsewhere, at the address in values, which keeps the
// stride at 8 bytes.
struct AnimKey : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 8;
    GUEST_FIELD(int16_t, time, 0x0)
    GUEST_FIELD(int16_t, mask, 0x2)
    GUEST_FIELD(uint32_t, values, 0x4)
};

// ---- instances ----
struct EngineInstance : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    // Equals 0x1E8, the end of the last field (fog_offset at 0x1E4 plus 4).
    static constexpr uint32_t record_size = 488;
    GUEST_FIELD(uint32_t, flags, 0x000)
    GUEST_FIELD(uint8_t, slot, 0x004)
    GUEST_FIELD(uint8_t, step, 0x005)
    GUEST_FIELD(uint16_t, frame, 0x006)
    GUEST_FIELD(uint32_t, model, 0x008)
    static constexpr uint32_t model_matrix = 0x00C;
    // The matrix constants are byte offsets to add to the instance address, not addresses. Each
    // matrix is 4 x 4 floats, 64 bytes, so the next one starts 0x40 later; its translation row
    // starts at 0x30, which puts eye at 0x4C + 0x30 = 0x7C. Writing the whole camera matrix
    // therefore overwrites eye as well.
    static constexpr uint32_t camera_matrix = 0x04C;
    static constexpr uint32_t eye = 0x07C;  // the camera matrix's translation
    static constexpr uint32_t view_matrix = 0x08C;
    static constexpr uint32_t render_view_matrix = 0x0CC;
    static constexpr uint32_t projection_matrix = 0x10C;
    GUEST_FIELD(uint32_t, anims, 0x1D0)
    GUEST_ARRAY(uint8_t, fog_colour, 0x1D4, 4)
    GUEST_FIELD(int32_t, fog_near, 0x1D8)
    GUEST_FIELD(int32_t, fog_far, 0x1DC)
    GUEST_FIELD(int32_t, fog_multiplier, 0x1E0)
    GUEST_FIELD(int32_t, fog_offset, 0x1E4)
};

namespace instance_flag {
// Single bits of EngineInstance::flags, to be set with OR and cleared with AND NOT so that the
// others survive.
inline constexpr uint32_t model_root = 0x0004, camera_with_node = 0x0008, camera_unrooted = 0x0010,
                          lights_unrooted = 0x0020, camera_off = 0x0040, lights_off = 0x0080,
                          billboard_alt = 0x0100, unused_200 = 0x0200, camera_rig = 0x0800, proj_only = 0x4000;
}

// The four float triples run without gaps from 0x10 to 0x40, the end of the 64-byte record.
// Matrices are not stored here but in the block at state, laid out by node_state.
struct EngineNode : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 64;
    GUEST_FIELD(uint16_t, flags, 0x00)
    GUEST_FIELD(uint8_t, kind, 0x02)
    GUEST_FIELD(uint8_t, child_count, 0x03)
    GUEST_FIELD(uint32_t, children, 0x04)
    GUEST_FIELD(uint32_t, bindings, 0x08)
    GUEST_FIELD(uint32_t, state, 0x0C)
    GUEST_ARRAY(float, angles, 0x10, 3)
    GUEST_ARRAY(float, position, 0x1C, 3)
    GUEST_ARRAY(float, scale, 0x28, 3)
    GUEST_ARRAY(float, pivot, 0x34, 3)
};

namespace node_flag {
// The flags word is 16 bits wide and shares its first four bytes with kind and child_count, so a
// 32-bit write to change a flag would overwrite both.
inline constexpr uint16_t render_current = 0x0002, walked = 0x0010, root = 0x0100, billboard = 0x0200;
}

namespace node_state {
// 392 is 0x188, the end of the displacement triple (0x17C + 12). Offsets in this group count from
// the address in the node's state word.
inline constexpr uint32_t size = 392;
inline constexpr uint32_t fixed = 0x000;        // two 64-byte fixed-point matrices
inline constexpr uint32_t render = 0x080;
inline constexpr uint32_t world = 0x0C0;
// Row 3 of the world matrix, 0xC0 + 0x30, not separate storage; render_translation is the same row
// of the render matrix, 0x80 + 0x30.
inline constexpr uint32_t world_translation = 0x0F0;
inline constexpr uint32_t render_translation = 0x0B0;
// The 48 bytes are split into the four triples named next and end at 0x170, where reference
// begins. Clearing all 12 floats thus resets position and angle sums together and leaves reference
// and displacement alone.
inline constexpr uint32_t accumulators = 0x140;  // 12 floats:
inline constexpr uint32_t position_delta = 0x140, position_delta2 = 0x14C;  // 3 floats each
inline constexpr uint32_t angle_delta = 0x158, angle_delta2 = 0x164;        // 3 floats each
inline constexpr uint32_t reference = 0x170;
inline constexpr uint32_t displacement = 0x17C;
}  // namespace node_state

struct EngineCamera : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    // The header includes the two perspective_norm halfwords, and the camera's settings follow
    // from 0x10.
    static constexpr uint32_t header_size = 16;
    GUEST_ARRAY(uint16_t, perspective_norm, 0x08, 2)
    GUEST_FIELD(float, extra, 0x10)
    GUEST_FIELD(float, fov, 0x14)
    GUEST_FIELD(float, near, 0x18)
    GUEST_FIELD(float, far, 0x1C)
    GUEST_FIELD(float, extra2, 0x20)
    GUEST_FIELD(float, aspect, 0x24)
    GUEST_FIELD(uint32_t, viewport, 0x28)
    GUEST_FIELD(uint32_t, matrices, 0x2C)
};

// The offsets are those of the N64 viewport structure: four scale halfwords, then four translation
// halfwords, with x and y in quarter pixels. A view 320 wide that starts at the left edge has
// x_scale 160 * 4 = 640 and x_translation 640. The third and fourth halfwords of each group have
// no accessor.
struct Viewport : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    GUEST_FIELD(int16_t, x_scale, 0x0)
    GUEST_FIELD(int16_t, y_scale, 0x2)
    GUEST_FIELD(int16_t, x_translation, 0x8)
    GUEST_FIELD(int16_t, y_translation, 0xA)
};

namespace engine_globals {
inline constexpr uint32_t walk_scratch = 0x80129480;
// The two update roots are 0x40 bytes apart, room for exactly one 4 x 4 float matrix, so writing
// past the first would damage the second.
inline constexpr uint32_t update_root = 0x80129500;
inline constexpr uint32_t update_under_root = 0x80129540;
inline constexpr uint32_t side_vector = 0x800D61F0;  // 3 f32
inline constexpr uint32_t word_6200 = 0x800D6200;
inline constexpr uint32_t last_dl_resource = 0x800D6204;
inline constexpr uint32_t fixed_light = 0x800D6208;  // 16-byte light block of the game data
// A double, so it takes an 8-byte read; the neighbouring constants are addresses of other types.
inline constexpr uint32_t light_factor = 0x800E0A18;  // double K
inline constexpr uint32_t free_null_message = 0x800E0994;
inline constexpr uint32_t dump_label_format = 0x800E09B8;
inline constexpr uint32_t dump_word_format = 0x800E09BC;
inline constexpr uint32_t dump_row_format = 0x800E09C4;
inline constexpr uint32_t command_cursor = 0x801295DC;
inline constexpr uint32_t commands_left = 0x80129580;
inline constexpr uint32_t render_matrix_building = 0x801295D8;
}  // namespace engine_globals

// ---- render state ----
struct MeshRenderState : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t address = 0x801293F0;
    // A second record of the same layout directly before the first: 0x80129390 + 0x60 =
    // 0x801293F0. A larger record_size would make the two overlap.
    static constexpr uint32_t emitted_address = 0x80129390;
    static constexpr uint32_t record_size = 0x60;
    GUEST_FIELD(uint32_t, instance, 0x00)
    GUEST_FIELD(uint32_t, model_tables, 0x04)  // model + 0x10
    GUEST_FIELD(uint32_t, node, 0x08)
    GUEST_FIELD(uint32_t, mesh, 0x0C)
    GUEST_FIELD(uint32_t, texture, 0x10)
    GUEST_FIELD(uint32_t, batch, 0x14)
    GUEST_ARRAY(uint32_t, lights, 0x1C, 8)
    GUEST_FIELD(uint32_t, geometry_set, 0x3C)
    GUEST_FIELD(uint32_t, geometry_clear, 0x40)
    GUEST_FIELD(uint32_t, texture_filter, 0x44)
    GUEST_ARRAY(uint8_t, prim_colour, 0x48, 4)
    GUEST_FIELD(uint32_t, cycle_type, 0x4C)
    GUEST_FIELD(uint32_t, render_mode1, 0x50)
    GUEST_FIELD(uint32_t, render_mode2, 0x54)
};

// ---- fixed-width text ----
namespace mono_text {
// Margin and cursor are globals shared by the text routines, so a position set by one caller stays
// in force for the next.
inline constexpr uint32_t margin = 0x8012CAE0;
inline constexpr uint32_t cursor_x = 0x8012CAE8;
inline constexpr uint32_t cursor_y = 0x8012CAEC;
inline constexpr uint32_t colour = 0x800D90F8;  // three words
inline constexpr uint32_t font_image = 0x800D7B98;
inline constexpr uint32_t characters = 0x800D8B98;
inline constexpr uint32_t glyphs = 0x800D8BEC;  // 16 bytes per glyph
inline constexpr int32_t default_wrap = 304;
}  // namespace mono_text

// ---- model holder ----
struct Model : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    // This is the small holder around an instance and an animation, not the EngineModel resource.
    // Its 48 bytes end with anim_number at 0x2C.
    static constexpr uint32_t record_size = 48;
    GUEST_FIELD(uint32_t, instance, 0x00)
    GUEST_FIELD(uint32_t, anim, 0x04)
    GUEST_ARRAY(float, position, 0x08, 3)
    GUEST_ARRAY(float, rotation, 0x14, 3)
    GUEST_FIELD(uint8_t, flags, 0x20)
    GUEST_FIELD(int32_t, model_number, 0x28)
    GUEST_FIELD(int32_t, anim_number, 0x2C)
};
namespace model_flag {
// The defaults value is 0x01 + 0x02 + 0x08 + 0x10 = 0x1B, that is every flag here except
// double_step. Changing a bit means recomputing it, as it is written as a plain number.
inline constexpr uint8_t animate = 0x01, rewind = 0x02, double_step = 0x04, apply_position = 0x08,
                         apply_rotation = 0x10, defaults = 0x1B;
}

// Words the guest reads at any byte address, as lwl/lwr pairs do.
inline uint32_t read_u32_unaligned(const uint8_t* rdram, uint32_t a) {
    // Puts the bytes together in big-endian order, so 12 34 56 78 in hex gives 0x12345678 at any
    // alignment. Each byte is widened to uint32_t before its shift, because a plain uint8_t would
    // become a signed int and a top byte of 0x80 or more would reach the sign bit.
    return uint32_t{portrt::read_u8(rdram, a)} << 24 | uint32_t{portrt::read_u8(rdram, a + 1)} << 16 |
           uint32_t{portrt::read_u8(rdram, a + 2)} << 8 | portrt::read_u8(rdram, a + 3);
}
inline void write_u32_unaligned(uint8_t* rdram, uint32_t a, uint32_t v) {
    // Mirrors the read: i = 0 shifts by 24 and stores the top byte, i = 3 shifts by 0 and stores
    // the lowest. The cast drops the higher bits.
    for (uint32_t i = 0; i < 4; ++i) portrt::write_u8(rdram, a + i, static_cast<uint8_t>(v >> (24 - 8 * i)));
}
inline float read_f32_unaligned(const uint8_t* rdram, uint32_t a) {
    const uint32_t bits = read_u32_unaligned(rdram, a);
    float f;
    // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0f. A pointer
    // cast would break the aliasing rules of C++.
    std::memcpy(&f, &bits, 4);
    return f;
}

// The engine's game functions.
portrt::GuestFunction
    // resource table
    resource_acquire, resource_record_of, resource_refcount, resource_unref, func_800AA470, resource_release_plain,
    resource_table_purge, blob_acquire_data, blob_fixup, dl_resource_fixup, camera_fixup, resource_attach_none,
    // composite resources
    mesh_fixup, mesh_attach, mesh_release, model_fixup, model_subtable_fixup, model_element_fixup, model_attach,
    model_subtable_acquire, model_release, anim_fixup, anim_attach, anim_release,
    // instances
    engine_instance_create, engine_obj_set_slot, engine_node_get, engine_node_get_world_position,
    engine_node_set_position, engine_mesh_set_value, engine_mesh_set_color, engine_obj_set_fog_color,
    engine_obj_set_fog_range, engine_obj_nodes_to_fixed, engine_obj_offset_nodes, engine_obj_track_displacement,
    engine_obj_track_reset, engine_dl_resource_emit, engine_mesh_emit, engine_dl_last_clear, engine_set_word_6200,
    engine_obj_set_flag04, engine_obj_clear_flag04, engine_obj_set_flag08, engine_obj_clear_flag08,
    engine_obj_set_flag10, engine_obj_clear_flag10, engine_obj_set_flag20, engine_obj_clear_flag20,
    engine_obj_camera_off, engine_obj_camera_on, engine_obj_set_flag80, engine_obj_clear_flag80,
    engine_obj_set_flag100, engine_obj_clear_flag100, engine_obj_set_flag200, engine_obj_clear_flag200,
    engine_obj_set_proj_only, engine_obj_clear_proj_only,
    // transforms
    func_800A5660, node_xform_kind0, node_xform_kind1, node_xform_kind2, node_xform_kind3, node_xform_kind4,
    mtx_bake_scale, mtx_copy_unit_scale, engine_node_walk, engine_obj_update, engine_obj_update_under,
    engine_obj_update_core, engine_obj_set_position, engine_obj_translate, engine_obj_move_local,
    engine_obj_set_rotation, engine_obj_rotate, engine_obj_set_rotation_axis, engine_obj_rotate_axis,
    engine_obj_set_scale, engine_obj_scale, engine_obj_set_rotation_axis_xyz, engine_cam_set_position,
    engine_cam_translate, engine_cam_move_local, engine_cam_set_rotation, engine_cam_rotate, engine_cam_set_matrix,
    // camera
    engine_cam_node, engine_cam_look_at, engine_cam_look_at_y_up, engine_cam_set_fov, engine_cam_get_fov,
    engine_cam_set_clip, engine_cam_get_near, engine_cam_get_far, engine_cam_set_extra, engine_cam_get_extra,
    engine_cam_set_extra2, engine_cam_set_aspect, engine_cam_get_aspect, engine_cam_set_viewport_rect,
    engine_cam_set_viewport_half, engine_cam_set_viewport,
    // render state and renderer
    mesh_state_reset, mesh_batch_state_emit, func_800A7EFC,
    // fixed-width text
    mono_text_char_index, mono_text_set_position, mono_text_set_color, mono_text_begin, mono_text_draw,
    mono_text_draw_limited, mono_text_draw_number,
    // animation binding
    func_800A652C, engine_instance_attach, engine_instance_detach, engine_instance_dump, engine_anim_rewind,
    engine_anim_set_step, engine_node_track_sum, engine_node_track_frame,
    // draw entry and playback
    engine_instance_draw, engine_instance_update, engine_instance_animate, anim_advance, engine_instance_anim_reset,
    anim_binding_reset, anim_track_reset, anim_binding_step, anim_binding_clear, anim_binding_accumulate,
    anim_binding_accumulate_node, anim_binding_accumulate_values, engine_instance_free, engine_resource_get,
    engine_resource_release, engine_matrix_dump,
    // model holder
    model_create, model_init, model_free, model_draw, model_anim_on, model_anim_off, model_holder_noop;

}  // namespace game
