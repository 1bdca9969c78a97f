#pragma once
// The game's colour routines: colours are four floats, RGBA {r, g, b, a} or
// HSL {h, l, s, a}.

#include "portrt/context.hpp"

namespace game {

portrt::GuestFunction unit_float_to_byte;  // f12 -> v0 0-255
portrt::GuestFunction rand_signed_unit;    // -> f0 in [-1, 1]
portrt::GuestFunction hue_channel_weight;  // f12 hue distance -> f0 weight
portrt::GuestFunction color_from_hsl;      // a0 HSL, a1 RGBA out
portrt::GuestFunction color_to_hsl;        // a0 RGBA (clamped in place), a1 HSL out
portrt::GuestFunction color_lerp;          // a0 out, a1 A, a2 B, a3 t (float bits)

}  // namespace game
