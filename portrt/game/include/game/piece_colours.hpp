#pragma once
// Piece colour sets (six s16 components, two RGB triples) and the anchors of
// a piece shape's spawn cell and initial pivot in 1/256-cell steps.

#include <cstdint>

#include "game/kit.hpp"

namespace game {

namespace piece_colours {
// Seven words: the shape of each piece kind.
inline constexpr uint32_t shape_pointers = 0x800D0110;
// A shape's pointer to its kind's colour set.
inline constexpr uint32_t shape_colours = 0x18;
inline constexpr uint32_t kind_count = 7, component_count = 6;
// Full intensity once scaled (255 in 1/16 steps).
inline constexpr int32_t full = 4080;
}  // namespace piece_colours

portrt::GuestFunction piece_colours_scale;      // every kind's set x16, once
portrt::GuestFunction colour_set_toward_white;  // a0 set, a1 t
portrt::GuestFunction colour_set_brighten;      // a0 set, a1 t
portrt::GuestFunction colour_set_blend;         // a0 set, a1 target set, a2 t
portrt::GuestFunction shape_spawn_anchor;       // a0 out, a1 shape -> v0 out
portrt::GuestFunction shape_pivot_anchor;       // a0 out, a1 shape -> v0 out

}  // namespace game
