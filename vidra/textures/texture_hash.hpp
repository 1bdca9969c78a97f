#pragma once
// Vidra::hashTmemTexture: the 64-bit identity of a texture drawn from TMEM,
// in the hash versions 0 to 5 that texture packs are made with.

#include <cstdint>

#include "gbi/draw_records.hpp"

namespace Vidra {

constexpr uint32_t CurrentTextureHashVersion = 5;

// tmem: the 4096 TMEM bytes. Only the low 16 bits of width and height count;
// tlut 0 means no palette. A height of 0 takes no texel bytes.
uint64_t hashTmemTexture(const uint8_t* tmem, const LoadTile& tile, uint32_t width, uint32_t height, uint32_t tlut,
                         uint32_t version);

}  // namespace Vidra
