// The audio arena, a bump allocator that never frees, and the doubly linked
// lists the synthesizer keeps its hard voices in.

#include "audio_internal.hpp"

namespace game {

SKF_GAME_FUNCTION(alArenaInit, 0x800B84F0, 0x40) {
    const AudioArena arena{rdram, arg_u32(ctx, 0)};
    const uint32_t base = (arg_u32(ctx, 1) + 15) & ~15u;
    arena.set_base(base);
    arena.set_cursor(base);
    arena.set_length(arg_u32(ctx, 2));
    arena.set_count(0);
}

SKF_GAME_FUNCTION(alArenaTake, 0x800B8530, 0x60) {
    const AudioArena arena{rdram, arg_u32(ctx, 2)};
    const uint32_t count = arg_u32(ctx, 3), element_size = stack_arg_u32(rdram, ctx, 4);
    // Rounded per request, not per element.
    const uint32_t size = (count * element_size + 15) & ~15u;
    const uint32_t cursor = arena.cursor();
    if (cursor + size <= arena.base() + arena.length()) {
        arena.set_cursor(cursor + size);
        set_result(ctx, cursor);
    } else {
        set_result(ctx, 0);
    }
}

SKF_GAME_FUNCTION(alLinkRemove, 0x800B86E0, 0x30) {
    const AudioLink element{rdram, arg_u32(ctx, 0)};
    const uint32_t next = element.next(), prev = element.prev();
    if (next != 0) AudioLink{rdram, next}.set_prev(prev);
    if (prev != 0) AudioLink{rdram, prev}.set_next(next);
}

SKF_GAME_FUNCTION(alLinkInsertAfter, 0x800B8710, 0x24) {
    const AudioLink element{rdram, arg_u32(ctx, 0)};
    const AudioLink after{rdram, arg_u32(ctx, 1)};
    element.set_prev(after.addr());
    element.set_next(after.next());
    if (after.next() != 0) AudioLink{rdram, after.next()}.set_prev(element.addr());
    after.set_next(element.addr());
}

}  // namespace game
