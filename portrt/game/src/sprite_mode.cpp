// The 2D bracket: the set-up block that puts the RDP into the state every
// image drawer assumes, and the tear-down block that hands it back to 3D.

#include "game/display_list.hpp"
#include "game/image_draw.hpp"
#include "game/kit.hpp"

namespace game {

namespace {
struct Command {
    uint32_t w0, w1;
};

constexpr Command set_up_block[] = {
    {0xE7000000, 0x00000000},  // pipe sync
    {0xE3000A01, 0x00000000},  // cycle type: one-cycle
    {0xD7000002, 0x80008000},  // texture on, tile 0, scales 0x8000
    {0xE2001E01, 0x00000001},  // alpha compare: threshold
    {0xE3000C00, 0x00000000},  // texture perspective off
    {0xE3001201, 0x00003000},  // texture filter: average
    {0xE3001402, 0x00000C00},  // texture convert: filter
    {0xE3000D01, 0x00000000},  // texture detail: clamp
    {0xE3000F00, 0x00000000},  // texture LOD: tile
    {0xD9C0F9FA, 0x00000000},  // geometry mode: clear z-buffer, shading, culling, fog, lighting, LOD
    {0xE200001C, 0x00504240},  // render mode: translucent surface, both cycles
};

constexpr Command tear_down_block[] = {
    {0xE7000000, 0x00000000},  // pipe sync
    {0xFCFFFFFF, 0xFFFE793C},  // combine: shade colour and alpha
    {0xE3000C00, 0x00080000},  // texture perspective on
};
}  // namespace

SKF_GAME_FUNCTION(sprite_mode_begin, 0x8005BBFC, 0x244) {
    const DisplayListWriter dl(rdram, arg_u32(ctx, 0));
    for (const Command& c : set_up_block) dl.append(c.w0, c.w1);
    // The colour bytes stay: a format of -1 alone makes the next drawer set
    // up its combiner again.
    TexStateCache(rdram).set_format(TexStateCache::no_format);
}

SKF_GAME_FUNCTION(sprite_mode_end, 0x8005BE40, 0xA0) {
    const DisplayListWriter dl(rdram, arg_u32(ctx, 0));
    for (const Command& c : tear_down_block) dl.append(c.w0, c.w1);
}

}  // namespace game
