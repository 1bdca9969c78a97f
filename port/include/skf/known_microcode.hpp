#pragma once
// Graphics microcode this build recognises beyond the renderer's own
// database. The shipping build knows none: the game's microcode comes from
// the player's image and is in the database already. The test build of the
// synthetic cartridge links its own definition, naming the cartridge's
// stand-in bytes, in place of the empty one.

#include <cstdint>
#include <span>

namespace skf {

// A microcode taken as the F3DEX2 display-list format the game's lists are
// written in. Digests are XXH3-64 of the first `size` bytes of each segment
// as guest memory holds them (every word byte-reversed).
struct KnownMicrocode {
    const char* name;
    uint32_t text_size;
    uint64_t text_xxh3;
    uint32_t data_size;
    uint64_t data_xxh3;
};

extern const std::span<const KnownMicrocode> known_microcode;

}  // namespace skf
