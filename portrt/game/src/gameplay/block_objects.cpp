// The current player's board block objects: the display pool the well's
// cells borrow from, the glide toward each object's target pose, the
// falling list of blocks that left the well, and the block serial.

#include <cstdint>

#include "game/block_draw.hpp"
#include "game/error_report.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"

namespace game {

namespace {
namespace bo = block_objects;

// Works on the pool and falling list that two global pointers currently select, so those must be
// set for the right player before any call. An object taken from the pool glides toward its target
// pose and is drawn while its in-use byte is set. When a falling slot takes it over, it stays in
// use and is still drawn with the rest, until falling_block_step sees it pass the limit and
// releases it. Counts kept beside both arrays let the walks stop early, so each change of
// occupancy must adjust its count too.
uint32_t pool(uint8_t* rdram) { return read_u32(rdram, bo::current_pool); }
uint32_t falling(uint8_t* rdram) { return read_u32(rdram, bo::current_falling); }
uint32_t object_at(uint8_t* rdram, uint32_t p, uint32_t i) { return read_u32(rdram, p + bo::pool_array) + i * bo::object_size; }
// Arithmetic is modulo 256: a delta of -1 turns 3 into 2, but 0 into 255. Callers must keep
// increments and decrements paired.
void add_u8(uint8_t* rdram, uint32_t at, int32_t delta) {
    write_u8(rdram, at, static_cast<uint8_t>(read_u8(rdram, at) + delta));
}

// Visits the objects in use from index 0 until as many as the pool counts
// were seen. The walk also stops at the array's end, so a count that does
// not match the in-use bytes cannot run past the array.
template <typename Visit>
void each_object_in_use(uint8_t* rdram, Visit visit) {
    const uint32_t p = pool(rdram);
    const uint32_t capacity = read_u8(rdram, p + bo::pool_capacity), count = read_u8(rdram, p + bo::pool_count);
    for (uint32_t i = 0, seen = 0; seen < count && i < capacity; ++i) {
        const uint32_t object = object_at(rdram, p, i);
        // Releases leave gaps between objects in use, so a free one is skipped without counting it
        // as seen.
        if (read_u8(rdram, object + bo::in_use) == 0) continue;
        visit(object);
        ++seen;
    }
}

// The same over the occupied falling slots, bounded by the count at the start.
template <typename Visit>
void each_falling_slot(uint8_t* rdram, uint32_t list, Visit visit) {
    const uint32_t slots = read_u32(rdram, list + bo::list_slots);
    const uint32_t capacity = read_u8(rdram, list + bo::list_capacity), count = read_u8(rdram, list + bo::list_count);
    for (uint32_t i = 0, seen = 0; seen < count && i < capacity; ++i) {
        const uint32_t slot = slots + 4 * i;
        if (read_u32(rdram, slot) == 0) continue;
        visit(slot);
        ++seen;
    }
}
}  // namespace

SKF_GAME_FUNCTION(block_pool_create, 0x8006EE34, 0xA4) {
    const uint32_t p = pool(rdram);
    // The capacity is stored in one byte, so the request is cut to 0 to 255 first and the
    // allocation uses the same value.
    const uint32_t capacity = arg_u32(ctx, 0) & 0xFF;
    write_u8(rdram, p + bo::pool_alpha, 255);
    write_u8(rdram, p + bo::pool_count, 0);
    write_u32(rdram, p + bo::pool_transform, arg_u32(ctx, 1));
    write_u8(rdram, p + bo::pool_capacity, static_cast<uint8_t>(capacity));
    write_u32(rdram, p + bo::pool_array, call(rdram, ctx, heap_alloc, capacity * bo::object_size).v0);
    // The in-use bytes are cleared explicitly because block_object_alloc depends on them and the
    // fresh memory is not assumed to be zero.
    for (uint32_t i = 0; i < capacity; ++i) write_u8(rdram, object_at(rdram, p, i) + bo::in_use, 0);
}

SKF_GAME_FUNCTION(block_pool_free, 0x8006EED8, 0x68) {
    const uint32_t p = pool(rdram);
    call(rdram, ctx, heap_free, read_u32(rdram, p + bo::pool_array));
    write_u32(rdram, p + bo::pool_array, 0);
    // With capacity and count at 0, the walks visit nothing and do not touch the freed array.
    write_u8(rdram, p + bo::pool_capacity, 0);
    write_u8(rdram, p + bo::pool_count, 0);
}

SKF_GAME_FUNCTION(block_object_alloc, 0x8006ED94, 0x7C) {
    const uint32_t p = pool(rdram);
    const uint32_t capacity = read_u8(rdram, p + bo::pool_capacity);
    // Takes the free object with the lowest index. Only the in-use byte and the count are set;
    // pose, target and sprite keep their earlier contents for the caller to fill.
    for (uint32_t i = 0; i < capacity; ++i) {
        const uint32_t object = object_at(rdram, p, i);
        if (read_u8(rdram, object + bo::in_use) != 0) continue;
        write_u8(rdram, object + bo::in_use, 1);
        add_u8(rdram, p + bo::pool_count, 1);
        set_result(ctx, object);
        return;
    }
    // A full pool: the game would run past the array. Take back the object of
    // the first occupied falling slot instead (it is leaving the board
    // anyway); it stays counted in use.
    const uint32_t list = falling(rdram);
    const uint32_t slots = read_u32(rdram, list + bo::list_slots), slot_count = read_u8(rdram, list + bo::list_capacity);
    for (uint32_t i = 0; i < slot_count; ++i) {
        const uint32_t object = read_u32(rdram, slots + 4 * i);
        if (object == 0) continue;
        // Emptying the slot matters as much as returning the object: otherwise falling_block_step
        // would go on moving, and later release, an object that has a new user. The pool count
        // stays, since the object never became free.
        write_u32(rdram, slots + 4 * i, 0);
        add_u8(rdram, list + bo::list_count, -1);
        set_result(ctx, object);
        return;
    }
    call(rdram, ctx, fatal_error_report, bo::full_message, bo::full_detail);
}

SKF_GAME_FUNCTION(block_object_release, 0x8006EE10, 0x24) {
    // Call once per allocation, as the count drops without a look at the old in-use byte. A
    // falling slot that refers to the object is not cleared here; falling_block_step does that
    // itself.
    write_u8(rdram, arg_u32(ctx, 0) + bo::in_use, 0);
    add_u8(rdram, pool(rdram) + bo::pool_count, -1);
}

SKF_GAME_FUNCTION(block_object_follow, 0x8006EA40, 0x20C) {
    const uint32_t object = arg_u32(ctx, 0);
    uint8_t moving = 0;
    // Offset x, x, offset y, y: the angle and the other pose words stay.
    for (const uint32_t field : {0x0u, 0x6u, 0x2u, 0x8u}) {
        const uint32_t current = object + bo::pose + field, target = object + bo::target + field;
        const int16_t now = read_s16(rdram, current), goal = read_s16(rdram, target);
        // The difference wraps to 16 bits, so the glide takes the shorter way round: from 32000 to
        // -32000 it is -1536 and not 64000.
        const int16_t d = static_cast<int16_t>(now - goal);
        // Within one step, the exact distance included, the value lands on the goal without
        // overshooting. A distance of follow_step + 1 moves one step and sets moving; the next
        // call closes the last unit and leaves moving at 0, if the other fields have arrived too.
        if (d < -bo::follow_step || d > bo::follow_step)
            moving = 1;
        else
            write_u16(rdram, current, static_cast<uint16_t>(goal));
        if (d > bo::follow_step) write_u16(rdram, current, static_cast<uint16_t>(now - bo::follow_step));
        if (d < -bo::follow_step) write_u16(rdram, current, static_cast<uint16_t>(now + bo::follow_step));
    }
    write_u8(rdram, object + bo::moving, moving);
}

SKF_GAME_FUNCTION(block_objects_follow_all, 0x8006EC4C, 0x74) {
    each_object_in_use(rdram, [&](uint32_t object) { call(rdram, ctx, block_object_follow, object); });
}

SKF_GAME_FUNCTION(block_objects_draw_all, 0x8006ECC0, 0xD4) {
    const uint32_t p = pool(rdram);
    const uint32_t transform = read_u32(rdram, p + bo::pool_transform);
    // Size, alpha and place mode are shared by the whole batch and are set before the first sprite
    // is drawn.
    call(rdram, ctx, block_transform_set_size, 256u);
    call(rdram, ctx, block_set_alpha, uint32_t{read_u8(rdram, p + bo::pool_alpha)});
    call(rdram, ctx, block_batch_begin, transform);
    call(rdram, ctx, block_place_mode_set, 0u);
    each_object_in_use(rdram, [&](uint32_t object) {
        const uint32_t sprite = object + bo::sprite;
        // The moving byte comes from block_object_follow. The rebuild flag has to be set before
        // block_sprite_update is called for the same sprite.
        if (read_u8(rdram, object + bo::moving) != 0)
            write_u8(rdram, sprite + 1, static_cast<uint8_t>(read_u8(rdram, sprite + 1) | BlockSprite::flag_rebuild));
        call(rdram, ctx, block_sprite_update, sprite);
        call(rdram, ctx, block_sprite_draw, sprite, object + bo::pose);
    });
    call(rdram, ctx, block_batch_end, transform);
}

SKF_GAME_FUNCTION(falling_list_create, 0x8006F198, 0x84) {
    const uint32_t list = falling(rdram);
    const uint32_t capacity = arg_u32(ctx, 0) & 0xFF;
    write_u8(rdram, list + bo::list_alpha, 255);
    write_u8(rdram, list + bo::list_count, 0);
    write_u8(rdram, list + bo::list_capacity, static_cast<uint8_t>(capacity));
    const uint32_t slots = call(rdram, ctx, heap_alloc, capacity * 4).v0;
    write_u32(rdram, list + bo::list_slots, slots);
    // A zero word means an empty slot, so the new array must be cleared before the first search.
    for (uint32_t i = 0; i < capacity; ++i) write_u32(rdram, slots + 4 * i, 0);
}

SKF_GAME_FUNCTION(falling_list_free, 0x8006F21C, 0x44) {
    const uint32_t list = falling(rdram);
    // Frees only the array of slots; the objects they point to are part of the pool's memory.
    call(rdram, ctx, heap_free, read_u32(rdram, list + bo::list_slots));
    write_u32(rdram, list + bo::list_slots, 0);
    write_u8(rdram, list + bo::list_capacity, 0);
    write_u8(rdram, list + bo::list_count, 0);
}

SKF_GAME_FUNCTION(falling_block_slot_alloc, 0x8006F0E0, 0xB8) {
    const uint32_t list = falling(rdram);
    const uint32_t slots = read_u32(rdram, list + bo::list_slots), capacity = read_u8(rdram, list + bo::list_capacity);
    for (uint32_t i = 0; i < capacity; ++i) {
        if (read_u32(rdram, slots + 4 * i) != 0) continue;
        // The slot is counted while it still holds 0, so the caller must store an object address
        // in it straight away, as cell_clear does. Until then another request would be given the
        // same slot.
        add_u8(rdram, list + bo::list_count, 1);
        set_result(ctx, slots + 4 * i);
        return;
    }
    call(rdram, ctx, fatal_error_report, bo::full_message, bo::full_detail);
}

SKF_GAME_FUNCTION(falling_block_step, 0x8006EF40, 0xAC) {
    const uint32_t slot = arg_u32(ctx, 0);
    const uint32_t object = read_u32(rdram, slot);
    BlockPose now{rdram, object + bo::pose}, goal{rdram, object + bo::target};
    now.set_y(static_cast<int16_t>(now.y() + bo::fall_step));
    // The target is moved along with the pose; otherwise block_object_follow would pull the block
    // back toward its old place in the well.
    goal.set_x(now.x());
    goal.set_y(now.y());
    goal.set_word_10(now.word_10());
    if (now.y() > bo::fall_limit) {
        // Past the limit the object returns to the pool, and the slot and the list count are
        // cleared in the same step so that the two keep agreeing.
        call(rdram, ctx, block_object_release, object);
        write_u32(rdram, slot, 0);
        add_u8(rdram, falling(rdram) + bo::list_count, -1);
    }
}

SKF_GAME_FUNCTION(falling_blocks_step_all, 0x8006EFEC, 0x78) {
    const uint32_t list = falling(rdram);
    const uint32_t alpha = read_u8(rdram, list + bo::list_alpha);
    // A step may empty its slot and lower the count in memory. The walk keeps the count it started
    // with, so if the first of three blocks drops out, the other two are still visited.
    each_falling_slot(rdram, list, [&](uint32_t slot) {
        // Set before the step, since the step may release the object. Blocks that joined the list
        // after the last alpha change pick up the list's value here.
        call(rdram, ctx, block_sprite_set_alpha, read_u32(rdram, slot) + bo::sprite, alpha);
        call(rdram, ctx, falling_block_step, slot);
    });
}

SKF_GAME_FUNCTION(falling_blocks_set_alpha, 0x8006F064, 0x7C) {
    const uint32_t list = arg_u32(ctx, 0);
    const uint32_t alpha = arg_u32(ctx, 1) & 0xFF;
    // Stored in the list as well as applied now, because falling_blocks_step_all sets the sprites
    // from this byte on each pass.
    write_u8(rdram, list + bo::list_alpha, static_cast<uint8_t>(alpha));
    each_falling_slot(rdram, list, [&](uint32_t slot) {
        call(rdram, ctx, block_sprite_set_alpha, read_u32(rdram, slot) + bo::sprite, alpha);
    });
}

SKF_GAME_FUNCTION(cell_display_reset, 0x8006E9C8, 0x50) {
    const uint32_t part = arg_u32(ctx, 0);
    // Each reset uses up one serial number, so the order in which cells are reset decides which
    // number they get.
    write_u8(rdram, part + 0, static_cast<uint8_t>(call(rdram, ctx, block_serial_next).v0));
    write_u32(rdram, part + 4, 0);
    write_u8(rdram, part + 1, 255);
    write_u8(rdram, part + 2, 255);
}

SKF_GAME_FUNCTION(block_serial_next, 0x8006EA18, 0x28) {
    const uint32_t serial = read_u32(rdram, bo::current_serial);
    const uint8_t value = read_u8(rdram, serial);
    // Returns the value from before the increment. The byte wraps from 255 to 0, so serials repeat
    // after 256 calls and are unique only within such a span.
    write_u8(rdram, serial, static_cast<uint8_t>(value + 1));
    set_result(ctx, value);
}

}  // namespace game
