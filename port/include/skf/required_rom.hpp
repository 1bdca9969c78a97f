#pragma once
// The ROM image the game entry expects.

#include <cstdint>

namespace skf {

// XXH3-64 (seed 0) of the image in big-endian byte order.
extern const uint64_t required_rom_xxh3;
// Its MD5 digest as 32 lower-case hexadecimal digits.
extern const char* const required_rom_md5;

// A build made without the image's digests carries zeros in their place; it
// knows the image by its header instead.
bool rom_digest_configured();
bool rom_md5_configured();

}  // namespace skf
