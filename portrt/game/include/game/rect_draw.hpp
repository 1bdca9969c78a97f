#pragma once
// The game's 16-bit textured-rectangle drawer.

#include "portrt/context.hpp"

namespace game {

// a0 address of the display-list pointer word, a1 unused, a2 texels, a3 width;
// stack: height, x scale, y scale (floats), x, y, red, green, blue, alpha.
portrt::GuestFunction gfx_textured_rect_draw;
// v0: the static display list of the current rectangle mode.
portrt::GuestFunction rect_mode_list_get;

}  // namespace game
