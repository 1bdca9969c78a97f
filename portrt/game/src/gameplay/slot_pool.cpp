// SlotPool: use counts per slot and the wrapping search for a free one.

#include "game/slot_pool.hpp"

#include "game/error_report.hpp"
#include "game/heap.hpp"
#include "portrt/execution.hpp"

namespace game {

// Keeps one byte of holds per slot in a guest heap array; a record in guest memory holds the
// array's address, the capacity and a cursor. A slot is free while its byte is 0. The search
// returns a slot without holding it, so the caller has to add a hold before the slot counts as
// taken. Releasing a slot moves the cursor back to it, so the next search tries it first.
SKF_GAME_FUNCTION(slot_pool_create, 0x80050650, 0x80) {
    const SlotPool pool{rdram, arg_u32(ctx, 0)};
    const uint32_t capacity = arg_u32(ctx, 1);
    pool.set_capacity(capacity);
    pool.set_cursor(0);
    pool.set_counts(call(rdram, ctx, heap_alloc, capacity).v0);
    for (uint32_t i = 0; i < capacity; ++i) pool.set_count(i, 0);
}

SKF_GAME_FUNCTION(slot_pool_free, 0x800506D0, 0x44) {
    const SlotPool pool{rdram, arg_u32(ctx, 0)};
    pool.set_capacity(0);
    pool.set_cursor(0);
    call(rdram, ctx, heap_free, pool.counts());
}

SKF_GAME_FUNCTION(slot_pool_find_free, 0x80050714, 0xD0) {
    const SlotPool pool{rdram, arg_u32(ctx, 0)};
    const uint32_t capacity = pool.capacity();
    // The game's search would walk past an empty array before its modulo
    // traps; trap before the first read instead.
    if (capacity == 0) portrt::do_break(slot_pool::find_free_vram);
    const uint32_t cursor = pool.cursor();
    uint32_t i = cursor;
    // With a capacity of 4 and the cursor at 2 the search visits 2, 3, 0 and 1; being back at 2
    // means that all are held. If the report returns, the cursor's own slot is the result.
    while (pool.count(i) != 0) {
        if (++i == capacity) i = 0;
        if (i == cursor) {
            call(rdram, ctx, fatal_error_report, slot_pool::full_message, slot_pool::full_detail);
            break;
        }
    }
    pool.set_cursor((i + 1) % capacity);
    set_result(ctx, i);
}

SKF_GAME_FUNCTION(slot_pool_release, 0x800507E4, 0x1C) {
    const SlotPool pool{rdram, arg_u32(ctx, 0)};
    const uint32_t slot = arg_u32(ctx, 1);
    pool.set_count(slot, 0);
    pool.set_cursor(slot);
}

SKF_GAME_FUNCTION(slot_pool_hold, 0x80050800, 0x20) {
    const SlotPool pool{rdram, arg_u32(ctx, 0)};
    const uint32_t slot = arg_u32(ctx, 1);
    // A slot carries at most 255 holds: the byte wraps, and 0 would read as free.
    pool.set_count(slot, static_cast<uint8_t>(pool.count(slot) + 1));
}

SKF_GAME_FUNCTION(slot_pool_hold_n, 0x80050820, 0x20) {
    const SlotPool pool{rdram, arg_u32(ctx, 0)};
    const uint32_t slot = arg_u32(ctx, 1);
    pool.set_count(slot, static_cast<uint8_t>(pool.count(slot) + static_cast<uint8_t>(arg_u32(ctx, 2))));
}

SKF_GAME_FUNCTION(slot_pool_drop, 0x80050840, 0x68) {
    const SlotPool pool{rdram, arg_u32(ctx, 0)};
    const uint32_t slot = arg_u32(ctx, 1);
    // The slot must be held: from 0 the byte would become 255.
    const uint8_t count = static_cast<uint8_t>(pool.count(slot) - 1);
    pool.set_count(slot, count);
    if (count == 0) call(rdram, ctx, slot_pool_release, pool.addr(), slot);
}

SKF_GAME_FUNCTION(slot_pool_drop_n, 0x800508A8, 0x44) {
    const SlotPool pool{rdram, arg_u32(ctx, 0)};
    const uint32_t slot = arg_u32(ctx, 1);
    const uint8_t n = static_cast<uint8_t>(arg_u32(ctx, 2));
    const uint8_t count = pool.count(slot);
    // Dropping more holds than there are ends at 0 instead of wrapping: 3 held and 5 dropped frees
    // the slot.
    if (n < count) {
        pool.set_count(slot, static_cast<uint8_t>(count - n));
    } else {
        pool.set_count(slot, 0);
        pool.set_cursor(slot);
    }
}

SKF_GAME_FUNCTION(slot_pool_copy, 0x800508EC, 0xD4) {
    const SlotPool d{rdram, arg_u32(ctx, 0)};
    const SlotPool s{rdram, arg_u32(ctx, 1)};
    // The array is replaced only when the capacities differ; otherwise d keeps its array and its
    // own cursor.
    if (d.capacity() != s.capacity()) {
        call(rdram, ctx, heap_free, d.counts());
        d.set_capacity(s.capacity());
        d.set_cursor(0);
        d.set_counts(call(rdram, ctx, heap_alloc, d.capacity()).v0);
    }
    for (uint32_t i = 0; i < s.capacity(); ++i) d.set_count(i, s.count(i));
}

}  // namespace game
