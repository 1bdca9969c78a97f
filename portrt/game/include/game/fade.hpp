#pragma once
// Screen fades: four independent fades to and from black and white, each a
// step and a level in guest memory, drawn as one translucent rectangle over
// the 400 x 300 frame and advanced by the play clock's frame step.

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

// f32 globals, zero at boot: each fade's step, then its level.
namespace fade_globals {
inline constexpr uint32_t to_black_step = 0x801201E0, to_black_level = 0x801201E4;
inline constexpr uint32_t from_black_step = 0x801201E8, from_black_level = 0x801201EC;
inline constexpr uint32_t to_white_step = 0x801201F0, to_white_level = 0x801201F4;
inline constexpr uint32_t from_white_step = 0x801201F8, from_white_level = 0x801201FC;
}  // namespace fade_globals

// Start: f12 duration in video frames. Draw: -> v0 1 when the fade is complete.
portrt::GuestFunction fade_to_black_start;
portrt::GuestFunction fade_to_black_draw;
portrt::GuestFunction fade_from_black_start;
portrt::GuestFunction fade_from_black_draw;
portrt::GuestFunction fade_to_white_start;
portrt::GuestFunction fade_to_white_draw;
portrt::GuestFunction fade_from_white_start;
portrt::GuestFunction fade_from_white_draw;

}  // namespace game
