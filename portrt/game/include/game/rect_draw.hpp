#pragma once
// The game's rectangle library: 16-bit textured rectangles with free float
// scaling, its mode, the described-texture drawer and the soft-spot texture.

#include <cstdint>

#include "portrt/context.hpp"

namespace game {

// Guest globals of the rectangle library.
namespace rect_lib {
inline constexpr uint32_t mode = 0x800D9190;          // u16, 1-4
inline constexpr uint32_t texel_format = 0x800D9194;  // u32, low 3 bits
inline constexpr uint32_t mode_lists = 0x800D9310;    // four static display lists, 0x80 apart
inline constexpr uint32_t mode_list_stride = 0x80;
inline constexpr uint32_t ia_format = 3, rgba_format = 0;
}  // namespace rect_lib

// `TextureDesc`: a texture descriptor (the 3D drawable pools read +0xA and +0xC).
namespace texture_desc {
inline constexpr uint32_t wrap_mask = 0xF;   // u8, low 4 bits: the mask on S and T
inline constexpr uint32_t load_list = 0x10;  // u32
inline constexpr uint32_t texels = 0x14;     // u32
}  // namespace texture_desc

// The soft spot: a round 16 x 16 8-bit intensity texture, generated once.
namespace soft_spot {
inline constexpr uint32_t descriptor = 0x800D91A0;  // TextureDesc
inline constexpr uint32_t load_list = 0x800D91B8;   // 7 commands
inline constexpr uint32_t pending = 0x800D9200;     // u32: non-zero until generated
inline constexpr uint32_t texels = 0x8012CB80;      // 16 x 16 bytes
inline constexpr uint32_t side = 16;
inline constexpr uint32_t peak = 0x800E1450;        // double K, the intensity at the centre
// The texels as segment 11 reaches them when it holds 0x800D91A8.
inline constexpr uint32_t segment_base = 0x800D91A8;
inline constexpr uint32_t segment_texels = 0x0B000000 + (texels - segment_base);
}  // namespace soft_spot

// a0 address of the display-list pointer word, a1 unused, a2 texels, a3 width;
// stack: height, x scale, y scale (floats), x, y, red, green, blue, alpha.
portrt::GuestFunction gfx_textured_rect_draw;
// v0: the static display list of the current rectangle mode.
portrt::GuestFunction rect_mode_list_get;
// a0 mode (low 16 bits): 1 IA texels, 2-4 RGBA; other modes are ignored.
portrt::GuestFunction rect_mode_set;
// The arguments of gfx_textured_rect_draw with a2 = a TextureDesc: one block load.
portrt::GuestFunction gfx_desc_rect_draw;
// The soft-spot texels, descriptor words and load list.
portrt::GuestFunction soft_spot_generate;
// v0: the soft-spot TextureDesc, generated at the first call.
portrt::GuestFunction soft_spot_texture_get;

}  // namespace game
