// The engine's resource table: numbers to loaded records, private copies or
// shared counted records, the per-kind fix-up and attach dispatch, releases
// and the handlers of the simple kinds.

#include "game/engine.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"

namespace game {
namespace {

// Turns resource numbers into loaded records in game memory and gives them back. An acquire reads
// the number's directory entry from ROM, then builds a new record through load_record or hands out
// the one already in the table slot. The owner word in the record's header later decides the
// release: a private copy goes straight back to the heap, while a shared one is counted down
// through its slot and freed at zero.
ResourceSlot slot_of(uint8_t* rdram, uint32_t number) {
    return ResourceSlot{rdram, read_u32(rdram, resources::table) + ResourceSlot::record_size * number};
}

uint32_t kind_table(const uint8_t* rdram, uint32_t table, int32_t kind) {
    return read_u32(rdram, table + 4 * static_cast<uint32_t>(kind));
}

// Allocates, reads and unpacks entry `entry` and runs its kind's handlers.
uint32_t load_record(uint8_t* rdram, portrt::RegisterContext* ctx, const ResourceDirEntry& entry) {
    const int32_t kind = entry.kind();
    const uint32_t header = kind_table(rdram, resource_table::header_sizes, kind);
    // Header and unpacked data share one block, with the data starting at record + header, so a
    // single heap_free releases both.
    const uint32_t record = call(rdram, ctx, heap_alloc, header + entry.unpacked_length()).v0;
    call(rdram, ctx, resource_read_chunk, read_u32(rdram, resources::data_base_rom) + entry.data_offset(),
         entry.stored_length(), record + header, entry.unpacked_length(), static_cast<int32_t>(entry.storage()));
    // Fix-up comes before attach, so an attach handler sees the record after its fix-up. A zero
    // word in either table means the kind has no such handler.
    const uint32_t fixup = kind_table(rdram, resource_table::fixup_handlers, kind);
    if (fixup != 0) call_at(rdram, ctx, fixup, record);
    const uint32_t attach = kind_table(rdram, resource_table::attach_handlers, kind);
    if (attach != 0) call_at(rdram, ctx, attach, record);
    return record;
}

}  // namespace

SKF_GAME_FUNCTION(resource_acquire, 0x800AA14C, 0x290) {
    const int32_t number = arg_s32(ctx, 0);
    if (number < 0 || number >= read_s32(rdram, resources::count)) {
        set_result(ctx, 0u);
        return;
    }
    GuestFrame frame(ctx, ResourceDirEntry::record_size);
    const ResourceDirEntry entry{rdram, frame.addr()};
    call(rdram, ctx, dma_rom_read_wait,
         read_u32(rdram, resources::directory_rom) + resources::header_size +
             ResourceDirEntry::record_size * static_cast<uint32_t>(number),
         entry.addr(), ResourceDirEntry::record_size);
    const ResourceSlot slot = slot_of(rdram, static_cast<uint32_t>(number));
    // While busy is nonzero, an acquire loads a fresh copy and leaves the slot's count alone. The
    // private owner value tells resource_release_plain to free the copy without touching the
    // table.
    if (read_u32(rdram, resources::busy) != 0) {
        const uint32_t record = load_record(rdram, ctx, entry);
        const ResourceHeader head{rdram, record};
        head.set_owner(resource_table::private_owner);
        head.set_zero(0);
        slot.set_record(record);
        set_result(ctx, record);
        return;
    }
    // A nonzero count means the record is live: a count of 2 becomes 3 and the same address is
    // returned, so this holder owes a release of its own.
    if (slot.count() != 0) {
        // Mend: the attach handlers are written for a freshly loaded record,
        // so a shared re-acquire only counts up and does not attach again.
        slot.set_count(slot.count() + 1);
        set_result(ctx, slot.record());
        return;
    }
    const uint32_t record = load_record(rdram, ctx, entry);
    const ResourceHeader head{rdram, record};
    head.set_zero(0);
    // The number in the owner word leads resource_release_plain from a bare record address back to
    // the slot.
    head.set_owner(static_cast<uint32_t>(number));
    slot.set_count(1);
    slot.set_record(record);
    set_result(ctx, record);
}

SKF_GAME_FUNCTION(resource_record_of, 0x800AA134, 0x18) {
    set_result(ctx, slot_of(rdram, arg_u32(ctx, 0)).record());
}

SKF_GAME_FUNCTION(resource_refcount, 0x800AA3DC, 0x18) {
    set_result(ctx, static_cast<uint32_t>(slot_of(rdram, arg_u32(ctx, 0)).count()));
}

// Returns 1 when the last holder let go and the record was freed, else 0. The count must be at
// least 1 on entry: from 0 it would become -1 and the free would be skipped.
SKF_GAME_FUNCTION(resource_unref, 0x800AA3F4, 0x7C) {
    const ResourceSlot slot = slot_of(rdram, arg_u32(ctx, 0));
    const int32_t count = slot.count() - 1;
    slot.set_count(count);
    if (count != 0) {
        set_result(ctx, 0u);
        return;
    }
    call(rdram, ctx, heap_free, slot.record());
    slot.set_record(0);
    set_result(ctx, 1u);
}

SKF_GAME_FUNCTION(func_800AA470, 0x800AA470, 0xA4) {
    const uint32_t number = arg_u32(ctx, 0);
    const ResourceSlot slot = slot_of(rdram, number);
    if (slot.count() == 0) return;
    const int32_t kind = static_cast<int32_t>(call(rdram, ctx, resource_kind_of, number).v0);
    switch (kind) {
    case resource_kind::mesh: call(rdram, ctx, mesh_release, slot.record()); break;
    case resource_kind::model: call(rdram, ctx, model_release, slot.record()); break;
    case resource_kind::anim: call(rdram, ctx, anim_release, slot.record()); break;
    case 0: case 1: case 3: case 4: call(rdram, ctx, resource_unref, number); break;
    default: break;
    }
}

SKF_GAME_FUNCTION(resource_release_plain, 0x800AA5C8, 0x40) {
    const ResourceHeader head{rdram, arg_u32(ctx, 0)};
    if (head.owner() == resource_table::private_owner) {
        call(rdram, ctx, heap_free, head.addr());
    } else {
        call(rdram, ctx, resource_unref, head.owner());
    }
}
SKF_TABLE_ENTRY(0x800AA638, 0x40, resource_release_plain);
SKF_TABLE_ENTRY(0x800AA8DC, 0x40, resource_release_plain);
SKF_TABLE_ENTRY(0x800AA940, 0x40, resource_release_plain);

// Frees a counted record however many holders remain, so none may use it afterwards. A slot with
// count 0 is skipped even if a private load left a record there, since that copy belongs to its
// holder.
SKF_GAME_FUNCTION(resource_table_purge, 0x800AA514, 0x94) {
    const int32_t count = read_s32(rdram, resources::count);
    for (int32_t n = 0; n < count; ++n) {
        const ResourceSlot slot = slot_of(rdram, static_cast<uint32_t>(n));
        if (slot.count() == 0) continue;
        call(rdram, ctx, heap_free, slot.record());
        slot.set_count(0);
        slot.set_record(0);
    }
}

SKF_GAME_FUNCTION(blob_acquire_data, 0x800ABDDC, 0x24) {
    const uint32_t record = call(rdram, ctx, resource_acquire, arg_u32(ctx, 0)).v0;
    set_result(ctx, read_u32(rdram, record + 0xC));
}

SKF_GAME_FUNCTION(blob_fixup, 0x800AA5A8, 0x14) {
    const uint32_t record = arg_u32(ctx, 0);
    // The stored word is an offset from the end of the 8-byte header: 0x10 in a record at
    // 0x80200000 becomes 0x80200018. A second run would add the base again, so this must run once
    // per load.
    const uint32_t address = record + 8 + read_u32(rdram, record + 0xC);
    write_u32(rdram, record + 0xC, address);
    set_result(ctx, address);
}

SKF_GAME_FUNCTION(dl_resource_fixup, 0x800AA608, 0x24) {
    const DlResource r{rdram, arg_u32(ctx, 0)};
    r.set_display_list(r.addr() + DlResource::header_size + r.display_list());
    r.set_texels(r.addr() + DlResource::header_size + r.texels());
}

SKF_GAME_FUNCTION(camera_fixup, 0x800AA91C, 0x18) {
    const EngineCamera cam{rdram, arg_u32(ctx, 0)};
    // The matrix address starts at 0 and must be given real storage before update_camera writes
    // its result there.
    cam.set_matrices(0);
    cam.set_viewport(cam.addr() + EngineCamera::header_size + cam.viewport());
}

SKF_GAME_FUNCTION(resource_attach_none, 0x800AA5BC, 0xC) { set_result(ctx, 0u); }
SKF_TABLE_ENTRY(0x800AA62C, 0xC, resource_attach_none);
SKF_TABLE_ENTRY(0x800AA8D0, 0xC, resource_attach_none);
SKF_TABLE_ENTRY(0x800AA934, 0xC, resource_attach_none);

}  // namespace game
