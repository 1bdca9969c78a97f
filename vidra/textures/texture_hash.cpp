// Texture hashing: TMEM byte runs of the texels, the palette entries they use
// and a trailer of the tile's shape, streamed into XXH3-64 without copies.

#include "textures/texture_hash.hpp"

// The streaming state lives on the stack, which needs its full declaration.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>

namespace Vidra {

namespace {

constexpr uint32_t TMEMBytes = 4096;
constexpr uint32_t HalfBytes = 2048;
constexpr uint32_t PaletteEntryBytes = 8;

class TmemHasher {
public:
    TmemHasher(const uint8_t* tmem, const LoadTile& tile, uint32_t version, bool noteIndices, uint32_t regionSize)
        : tmem(tmem), tile(tile), version(version), noteIndices(noteIndices), regionSize(regionSize) {
        XXH3_64bits_reset(&state);
    }

    // Appends n bytes at TMEM address a; every caller keeps a + n within TMEM.
    void take(uint32_t address, uint32_t count) {
        if (count == 0) {
            return;
        }
        XXH3_64bits_update(&state, tmem + address, count);
        if (noteIndices) {
            // A byte per index rather than bits: the stores do not wait on each other.
            const uint8_t* bytes = tmem + address;
            if (tile.siz == 0) {
                for (uint32_t i = 0; i < count; i++) {
                    seen[bytes[i] & 15] = 1;
                    seen[bytes[i] >> 4] = 1;
                }
            } else {
                for (uint32_t i = 0; i < count; i++) {
                    seen[bytes[i]] = 1;
                }
            }
        }
    }

    // The used palette indices as four 64-bit words; index k is bit k mod 64 of word k / 64.
    void usedIndices(uint64_t used[4]) const {
        for (uint32_t k = 0; k < 256; k++) {
            used[k >> 6] |= uint64_t(seen[k]) << (k & 63);
        }
    }

    void hashRegion(uint32_t address, uint32_t half, uint32_t length, bool oddRow) {
        if (uint64_t(address) + length > regionSize) {
            const uint32_t head = regionSize - address;
            take(address | half, head);
            length = std::min(length - head, address);
            address = 0;
        }
        if (version >= 4 && oddRow) {
            if (length >= 8) {
                const uint32_t whole = length & ~7u;
                take(address | half, whole);
                address += whole;
                length -= whole;
            }
            if (length >= 5) {
                take(address | half, length - 4);
                take((address + 4) | half, 4);
            } else if (length >= 1) {
                take((address + 4) | half, length);
            }
            return;
        }
        take(address | half, length);
    }

    // Palette bytes are hashed, not read as indices.
    void stopNoting() { noteIndices = false; }
    void appendBytes(const void* data, size_t size) { XXH3_64bits_update(&state, data, size); }
    uint64_t digest() { return XXH3_64bits_digest(&state); }

private:
    uint8_t seen[256] = {};
    XXH3_state_t state;
    const uint8_t* tmem;
    const LoadTile& tile;
    uint32_t version;
    bool noteIndices;
    uint32_t regionSize;
};

template <typename T>
void appendLittleEndian(TmemHasher& hasher, T value) {
    uint8_t bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); i++) {
        bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
    }
    hasher.appendBytes(bytes, sizeof(T));
}

// Each used entry, lowest first. Neighbouring entries go in as one run: the
// streamed digest depends only on the bytes and their order.
void hashUsedEntries(TmemHasher& hasher, const uint64_t used[4], uint32_t paletteBase, uint32_t blocks) {
    for (uint32_t j = 0; j < blocks; j++) {
        const uint32_t blockBase = paletteBase + 512 * j;
        uint64_t bits = used[j];
        while (bits != 0) {
            const uint32_t first = uint32_t(__builtin_ctzll(bits));
            const uint64_t fromFirst = bits >> first;
            const uint32_t count = fromFirst == ~uint64_t(0) >> first ? 64 - first : uint32_t(__builtin_ctzll(~fromFirst));
            hasher.take(blockBase + PaletteEntryBytes * first, PaletteEntryBytes * count);
            bits = first + count >= 64 ? 0 : bits & (~uint64_t(0) << (first + count));
        }
    }
}

}  // namespace

uint64_t hashTmemTexture(const uint8_t* tmem, const LoadTile& tile, uint32_t width, uint32_t height, uint32_t tlut,
                         uint32_t version) {
    const uint16_t w16 = uint16_t(width);
    const uint16_t h16 = uint16_t(height);
    const bool rgba32 = tile.fmt == 0 && tile.siz == 3;
    const bool palettised = tlut != 0;
    const uint32_t regionSize = (rgba32 || (palettised && version >= 3)) ? HalfBytes : TMEMBytes;
    const uint32_t addressMask = regionSize - 1;
    const uint32_t texelShift = rgba32 ? 2 : tile.siz;
    const uint32_t rowBytes = std::max<uint32_t>((uint32_t(w16) << texelShift) >> 1, 1);
    const uint32_t stride = uint32_t(tile.line) * 8;
    const uint32_t start = (uint32_t(tile.tmem) * 8) & addressMask;

    TmemHasher hasher(tmem, tile, version, version >= 5 && palettised, regionSize);

    // A texture of no rows takes no texel bytes (the single run would count rows from -1).
    if (h16 > 0) {
        if (version < 2 || rowBytes >= stride) {
            const uint32_t length = rowBytes + stride * (uint32_t(h16) - 1);
            hasher.hashRegion(start, 0, length, false);
            if (rgba32) {
                hasher.hashRegion(start, HalfBytes, length, false);
            }
        } else {
            const uint32_t halves = rgba32 ? 2 : 1;
            for (uint32_t h = 0; h < halves; h++) {
                for (uint32_t r = 0; r < h16; r++) {
                    hasher.hashRegion((start + r * stride) & addressMask, h * HalfBytes, rowBytes, (r & 1) != 0);
                }
            }
        }
    }

    if (palettised) {
        hasher.stopNoting();
        const uint32_t paletteBase = tile.siz == 0 ? HalfBytes + uint32_t(tile.palette & 15) * 128 : HalfBytes;
        if (version < 5) {
            hasher.take(paletteBase, tile.siz == 0 ? 128 : 2048);
        } else {
            uint64_t used[4] = {};
            hasher.usedIndices(used);
            if (tile.siz == 0 && used[0] == 0xFFFF) {
                hasher.take(paletteBase, 128);
            } else {
                hashUsedEntries(hasher, used, paletteBase, tile.siz == 0 ? 1 : 4);
            }
        }
    }

    appendLittleEndian<uint16_t>(hasher, w16);
    appendLittleEndian<uint16_t>(hasher, h16);
    appendLittleEndian<uint32_t>(hasher, tlut);
    appendLittleEndian<uint16_t>(hasher, tile.line);
    appendLittleEndian<uint8_t>(hasher, tile.siz);
    appendLittleEndian<uint8_t>(hasher, tile.fmt);
    return hasher.digest();
}

}  // namespace Vidra
