#pragma once
// Sprites: an image from the image archive tied to a screen position and a
// tint (Sprite), or an image with its palette and a scale (PalettedSprite).

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// `Sprite`: 12 bytes.
struct Sprite : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 12;
    GUEST_FIELD(uint32_t, image, 0x0)  // ImageHeader on the game heap, 0 = none
    GUEST_FIELD(int16_t, x, 0x4)
    GUEST_FIELD(int16_t, y, 0x6)
    GUEST_FIELD(uint8_t, red, 0x8)
    GUEST_FIELD(uint8_t, green, 0x9)
    GUEST_FIELD(uint8_t, blue, 0xA)
    GUEST_FIELD(uint8_t, alpha, 0xB)
};

// `PalettedSprite`: 20 bytes.
struct PalettedSprite : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 20;
    static constexpr int16_t unit_scale = 1024;
    GUEST_FIELD(uint32_t, image, 0x0)
    GUEST_FIELD(uint32_t, palette, 0x4)  // the loaded palette entry: 256 RGBA 16-bit colours from its start
    GUEST_FIELD(int16_t, x, 0x8)
    GUEST_FIELD(int16_t, y, 0xA)
    GUEST_FIELD(int16_t, scale_x, 0xC)   // texel step, 1024 = 1.0
    GUEST_FIELD(int16_t, scale_y, 0xE)
    GUEST_FIELD(uint8_t, red, 0x10)
    GUEST_FIELD(uint8_t, green, 0x11)
    GUEST_FIELD(uint8_t, blue, 0x12)
    GUEST_FIELD(uint8_t, alpha, 0x13)
};

portrt::GuestFunction sprite_init;           // a0 Sprite
portrt::GuestFunction sprite_load;           // a0 Sprite, a1 image archive entry
portrt::GuestFunction func_8007FBB0;         // the game's second copy of sprite_load
portrt::GuestFunction sprite_free;           // a0 Sprite
portrt::GuestFunction sprite_draw;           // a0 Sprite
portrt::GuestFunction paletted_sprite_load;  // a0 PalettedSprite, a1 image entry, a2 palette entry
portrt::GuestFunction paletted_sprite_free;  // a0 PalettedSprite
portrt::GuestFunction paletted_sprite_draw;  // a0 PalettedSprite

}  // namespace game
