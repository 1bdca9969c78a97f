#pragma once
// The game's 2D drawing core: the sprite-mode bracket, the shared texture-state
// cache, the in-memory image format and the drawers of whole images, image
// regions, scaled images and regions and images with texel steps.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// `ImageHeader`: an image in guest memory, pixel rows from +8.
struct ImageHeader : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t header_size = 8;
    GUEST_FIELD(uint16_t, width, 0x0)
    GUEST_FIELD(uint16_t, height, 0x2)
    GUEST_FIELD(uint16_t, format, 0x4)
    GUEST_FIELD(uint16_t, reserved, 0x6)  // not read by the drawers
    uint32_t pixels() const { return at(header_size); }
};

// Format codes of ImageHeader.
namespace image_format {
inline constexpr uint32_t rgba16 = 0;
inline constexpr uint32_t i4 = 1;
inline constexpr uint32_t ia8 = 2;
inline constexpr uint32_t ci8 = 3;  // with a 256-colour RGBA 16-bit palette
inline constexpr uint32_t count = 4;
inline constexpr uint32_t palette_colours = 256;
inline constexpr uint32_t palette_bytes = 2 * palette_colours;
}  // namespace image_format

// `TexStateCache`: the RDP state the image drawers last set up, shared by all
// of them between sprite_mode_begin and sprite_mode_end.
struct TexStateCache : portrt::GuestRecord {
    static constexpr uint32_t address = 0x800D0160;
    static constexpr uint32_t record_size = 24;
    static constexpr int16_t no_format = -1;
    explicit TexStateCache(uint8_t* rdram) : GuestRecord(rdram, address) {}
    GUEST_FIELD(int32_t, budget, 0x0)   // texels one load may hold for the format set up
    GUEST_FIELD(int16_t, format, 0x4)   // format code set up, -1 for none
    GUEST_FIELD(uint8_t, red, 0x8)
    GUEST_FIELD(uint8_t, green, 0xC)
    GUEST_FIELD(uint8_t, blue, 0x10)
    GUEST_FIELD(uint8_t, alpha, 0x14)
};

// Addresses of the break instructions of the drawers' size divisions.
namespace image_draw_traps {
// image_draw_scaled: the game has no trap for a zero sx; it ends at the function's address.
inline constexpr uint32_t scaled_zero_sx = 0x8005DB90;
inline constexpr uint32_t scaled_width_overflow = 0x8005EA28;
inline constexpr uint32_t scaled_zero_sy = 0x8005EA48;
inline constexpr uint32_t scaled_height_overflow = 0x8005EA60;
inline constexpr uint32_t region_scaled_zero_sx = 0x8005AB00;
inline constexpr uint32_t region_scaled_width_overflow = 0x8005AB18;
inline constexpr uint32_t region_scaled_zero_sy = 0x8005AB4C;
inline constexpr uint32_t region_scaled_height_overflow = 0x8005AB64;
inline constexpr uint32_t stepped_zero_sx = 0x8005BF44;
inline constexpr uint32_t stepped_sx_overflow = 0x8005BF5C;
inline constexpr uint32_t stepped_zero_sy = 0x8005BF90;
inline constexpr uint32_t stepped_sy_overflow = 0x8005BFA8;
}  // namespace image_draw_traps

// All take a0 = the address of the display-list pointer word.
portrt::GuestFunction sprite_mode_begin;  // appends the 2D set-up block, forgets the cached format
portrt::GuestFunction sprite_mode_end;    // appends the 2D tear-down block
// a1 image, a2 palette, a3 x; stack: y, red, green, blue, alpha.
portrt::GuestFunction image_draw;
// a1 image, a2 s0, a3 t0; stack: s1, t1, x, y, red, green, blue, alpha.
portrt::GuestFunction image_region_draw;
// The arguments of image_draw, then stack: sx, sy (texel steps, 5.10).
portrt::GuestFunction image_draw_scaled;
// a1 image, a2 palette, a3 uls; stack: ult, lrs, lrt, x, y (10.2), red, green,
// blue, alpha, sx, sy.
portrt::GuestFunction image_region_draw_scaled;
// The arguments of image_region_draw_scaled; draws the whole image at whole-pixel x, y.
portrt::GuestFunction image_draw_stepped;

}  // namespace game
