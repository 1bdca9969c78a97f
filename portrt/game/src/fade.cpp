// Screen fades to and from black and white: a full-screen fill rectangle
// whose alpha follows the fade's level, one draw per frame.

#include <cstdint>

#include "game/display_list.hpp"
#include "game/fade.hpp"
#include "game/float_convert.hpp"
#include "game/frame.hpp"
#include "game/kit.hpp"
#include "game/play_clock.hpp"

namespace game {

namespace {

struct Fade {
    uint32_t step, level;
    bool towards_colour;   // the level runs from 0.0 up to 1.0, else down from 1.0 to 0.0
    uint32_t colour;       // primitive colour without its alpha byte
};

constexpr uint32_t black = 0x00000000, white = 0xFFFFFF00;
constexpr Fade to_black{fade_globals::to_black_step, fade_globals::to_black_level, true, black};
constexpr Fade from_black{fade_globals::from_black_step, fade_globals::from_black_level, false, black};
constexpr Fade to_white{fade_globals::to_white_step, fade_globals::to_white_level, true, white};
constexpr Fade from_white{fade_globals::from_white_step, fade_globals::from_white_level, false, white};

struct Command {
    uint32_t w0, w1;
};
constexpr Command pipe_sync{0xE7000000, 0};
constexpr Command rectangle_set_up[] = {
    pipe_sync,
    {0xE3000A01, 0x00000000},  // cycle type: one-cycle
    {0xD9C0F9FA, 0x00000000},  // geometry mode: clear z-buffer, shading, culling, fog, lighting, LOD
    {0xE200001C, 0x00504240},  // render mode: force blend, colour by alpha over the framebuffer
    {0xFCFFFFFF, 0xFFFDF6FB},  // combine: primitive colour and alpha
};
constexpr uint32_t set_primitive_colour = 0xFA000000;
constexpr Command full_screen_fill{0xF66404B0, 0x00000000};  // (0, 0) to (400, 300), 10.2

void start(const Fade& fade, uint8_t* rdram, portrt::RegisterContext* ctx) {
    const float duration = arg_f12(ctx);
    write_f32(rdram, fade.step, static_cast<float>(1.0 / static_cast<double>(duration)));
    write_f32(rdram, fade.level, fade.towards_colour ? 0.0f : 1.0f);
}

uint32_t draw(const Fade& fade, uint8_t* rdram, portrt::RegisterContext* ctx) {
    float level = read_f32(rdram, fade.level);
    if (fade.towards_colour ? level > 1.0f : level < 0.0f) return 1;

    const DisplayListWriter dl(rdram, frame_state::frame_dl_write_ptr);
    for (const Command& c : rectangle_set_up) dl.append(c.w0, c.w1);
    // The kit's conversion keeps a level that is no number (a zero duration
    // with a frame step of 0) a defined alpha.
    const uint32_t alpha = static_cast<uint32_t>(trunc_to_word(level * 255.0f)) & 0xFF;
    dl.append(set_primitive_colour, fade.colour | alpha);
    dl.append(full_screen_fill.w0, full_screen_fill.w1);
    dl.append(pipe_sync.w0, pipe_sync.w1);

    const int32_t frames = static_cast<int32_t>(call(rdram, ctx, play_clock_frames).v0);
    const float change = read_f32(rdram, fade.step) * static_cast<float>(frames);
    level = fade.towards_colour ? level + change : level - change;
    write_f32(rdram, fade.level, level);
    return (fade.towards_colour ? level >= 1.0f : level <= 0.0f) ? 1 : 0;
}

}  // namespace

SKF_GAME_FUNCTION(fade_to_black_draw, 0x8007E750, 0x2A8) { set_result(ctx, draw(to_black, rdram, ctx)); }
SKF_GAME_FUNCTION(fade_to_black_start, 0x8007E9F8, 0x34) { start(to_black, rdram, ctx); }
SKF_GAME_FUNCTION(fade_from_black_draw, 0x8007EA2C, 0x29C) { set_result(ctx, draw(from_black, rdram, ctx)); }
SKF_GAME_FUNCTION(fade_from_black_start, 0x8007ECC8, 0x38) { start(from_black, rdram, ctx); }
SKF_GAME_FUNCTION(fade_to_white_draw, 0x8007ED00, 0x2B0) { set_result(ctx, draw(to_white, rdram, ctx)); }
SKF_GAME_FUNCTION(fade_to_white_start, 0x8007EFB0, 0x34) { start(to_white, rdram, ctx); }
SKF_GAME_FUNCTION(fade_from_white_draw, 0x8007EFE4, 0x2A4) { set_result(ctx, draw(from_white, rdram, ctx)); }
SKF_GAME_FUNCTION(fade_from_white_start, 0x8007F288, 0x38) { start(from_white, rdram, ctx); }

}  // namespace game
