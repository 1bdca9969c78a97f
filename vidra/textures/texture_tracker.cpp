// Texture tracking: one upload request per hash, and texture dumps (TMEM,
// the RDRAM the loads read, JSON descriptions of the tile and its loads).

#include "textures/texture_tracker.hpp"

// The streaming state lives on the stack, which needs its full declaration.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "gbi/interpreter/state.hpp"
#include "textures/texture_cache.hpp"
#include "textures/texture_hash.hpp"

namespace Vidra {

namespace {

// Turns draws' textures into 64-bit hashes, queues an upload for a hash not yet requested, and can
// write the data behind it to disk. Both TMEM upload paths hash first, consult requestedHashes,
// then call dumpTexture if a dump folder is set, and return the hash to the caller. Dumping keeps
// its own set, so it runs independently of whether an upload was queued. dumpTexture works
// backwards from the tile to the load operation recorded for its TMEM word, and from there to the
// guest memory that load read.
constexpr uint32_t TMEMBytes = 4096;
constexpr uint32_t PaletteWord = 256;
constexpr uint32_t PaletteWordsPer4BitPalette = 16;
constexpr uint32_t TlutIA16 = 0xC000;
constexpr uint32_t TlutRGBA16 = 0x8000;
constexpr uint32_t DumpHashVersion = 5;

// Written under a temporary name and moved into place, so a dump is never half a file.
void writeFile(const std::filesystem::path& path, const void* data, size_t size, bool text) {
    std::filesystem::path temporary = path;
    // Appending keeps the full name and the same folder, so the later rename is a replacement
    // within one directory.
    temporary += ".tmp";
    {
        std::ofstream out(temporary, text ? std::ios::out | std::ios::trunc
                                          : std::ios::out | std::ios::trunc | std::ios::binary);
        if (!out) {
            return;
        }
        out.write(static_cast<const char*>(data), std::streamsize(size));
        if (!out) {
            // The stream is closed first because some platforms refuse to delete an open file.
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return;
        }
    }
    std::error_code error;
    // The inner scope has ended, so the stream is flushed and closed before the move. The
    // error_code overload reports failure without throwing, and a failed move leaves no temporary
    // behind.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
    }
}

void writeJSON(const std::filesystem::path& path, const nlohmann::json& object) {
    const std::string text = object.dump(4) + "\n";
    writeFile(path, text.data(), text.size(), true);
}

// Guest bytes as guest memory stores them; nothing outside guest memory.
void writeGuestBytes(const State& state, const std::filesystem::path& path, int64_t start, uint64_t length) {
    // The sign test comes before the cast, since a negative start would turn into a huge unsigned
    // address.
    if (start < 0 || !state.rdramRange(uint64_t(start), length)) {
        return;
    }
    writeFile(path, state.rdram + start, size_t(length), false);
}

nlohmann::json tileObject(const LoadTile& tile) {
    return {{"fmt", tile.fmt},         {"siz", tile.siz},       {"line", tile.line},       {"tmem", tile.tmem},
            {"palette", tile.palette}, {"cms", tile.cms},       {"cmt", tile.cmt},         {"masks", tile.masks},
            {"maskt", tile.maskt},     {"shifts", tile.shifts}, {"shiftt", tile.shiftt},   {"uls", tile.uls},
            {"ult", tile.ult},         {"lrs", tile.lrs},       {"lrt", tile.lrt}};
}

nlohmann::json loadObject(const LoadOperation& load) {
    // Any type other than Block or TLUT is reported as a tile load.
    const char* type = "Tile";
    if (load.type == LoadOperationType::Block) {
        type = "Block";
    } else if (load.type == LoadOperationType::TLUT) {
        type = "TLUT";
    }
    return {{"tile", tileObject(load.tile)},
            {"type", type},
            {"texture",
             {{"address", load.texture.address},
              {"fmt", load.texture.fmt},
              {"siz", load.texture.siz},
              {"width", load.texture.width}}}};
}

// Bytes in one image row. A siz of 0 means half a byte per texel and each step doubles that: width
// 64 with siz 2 gives 64 << 2 >> 1 = 128.
int64_t imageStride(const TextureImage& image) { return (int64_t(image.width) << image.siz) >> 1; }

}  // namespace

void TextureTracker::requestUploadByHash(State&, TextureCache& cache, uint64_t frame, uint16_t width,
                                         uint16_t height, uint64_t hash) {
    if (!requestedHashes.insert(hash).second) {
        return;
    }
    cache.queueUpload(hash, frame, nullptr, 0, width, height, 0, LoadTile{}, false);
}

uint64_t TextureTracker::uploadTmemRange(State& state, const LoadTile& tile, TextureCache& cache, uint64_t frame,
                                         uint16_t tmemStart, uint16_t tmemSize, uint16_t width, uint16_t height,
                                         uint32_t tlut) {
    const uint8_t* tmem = state.rdp->tmem;
    // A range is hashed only as far as TMEM reaches.
    const uint32_t first = std::min<uint32_t>(tmemStart, TMEMBytes);
    // Start 4000 with size 200 hashes 96 bytes; a start past the end hashes none and still reads
    // nothing outside TMEM.
    const uint32_t size = std::min<uint32_t>(tmemSize, TMEMBytes - first);
    XXH3_state_t hashState;
    XXH3_64bits_reset(&hashState);
    XXH3_64bits_update(&hashState, tmem + first, size);
    // The requested start and size, before clamping, go into the hash low byte first, so equal
    // bytes at different places or lengths stay distinct. tlut is not hashed here; it only reaches
    // the dump.
    const uint8_t trailer[4] = {uint8_t(tmemStart), uint8_t(tmemStart >> 8), uint8_t(tmemSize),
                                uint8_t(tmemSize >> 8)};
    XXH3_64bits_update(&hashState, trailer, sizeof(trailer));
    const uint64_t hash = XXH3_64bits_digest(&hashState);
    if (requestedHashes.insert(hash).second) {
        // The whole of TMEM is handed over, not just the hashed range.
        cache.queueUpload(hash, frame, tmem, TMEMBytes, width, height, 0, LoadTile{}, false);
    }
    if (!state.dumpTexturesPath.empty() && width > 0 && width <= 4096 && height > 0 && height <= 4096) {
        dumpTexture(hash, state, tile, width, height, tlut);
    }
    return hash;
}

uint64_t TextureTracker::uploadTileTexture(State& state, const LoadTile& tile, TextureCache& cache, uint64_t frame,
                                           uint16_t width, uint16_t height, uint32_t tlut) {
    const uint8_t* tmem = state.rdp->tmem;
    const uint64_t hash = hashTmemTexture(tmem, tile, width, height, tlut, CurrentTextureHashVersion);
    if (requestedHashes.insert(hash).second) {
        cache.queueUpload(hash, frame, tmem, TMEMBytes, width, height, tlut, tile, true);
    }
    // Tested on every call, not only on a new upload, so textures uploaded before the folder was
    // set are still dumped when drawn again.
    if (!state.dumpTexturesPath.empty()) {
        dumpTexture(hash, state, tile, width, height, tlut);
    }
    return hash;
}

void TextureTracker::forgetHashes(const std::vector<uint64_t>& hashes) {
    for (uint64_t hash : hashes) {
        // The next draw with this hash queues a fresh upload. dumpedHashes is left alone, so
        // eviction does not cause a second dump.
        requestedHashes.erase(hash);
    }
}

void TextureTracker::dumpTexture(uint64_t hash, State& state, const LoadTile& tile, uint16_t width, uint16_t height,
                                 uint32_t tlut) {
    // The hash is marked before anything is written, so a failed write is not retried while the
    // mark stands.
    if (!dumpedHashes.insert(hash).second) {
        return;
    }
    char name[32];
    std::snprintf(name, sizeof(name), "%016llx.v%u", static_cast<unsigned long long>(hash), DumpHashVersion);
    const std::filesystem::path folder(state.dumpTexturesPath);
    auto file = [&](const char* suffix) { return folder / (std::string(name) + suffix); };
    const RDP& rdp = *state.rdp;

    writeFile(file(".tmem"), rdp.tmem, TMEMBytes, false);

    // TMEM has 512 words of 8 bytes, and the mask keeps the index within them.
    const LoadOperation& load = rdp.tmemLoadOperations[tile.tmem & 511];
    const TextureImage& image = load.texture;
    const int64_t stride = imageStride(image);
    int64_t start = image.address;
    uint64_t loadBytes = 0;
    uint64_t rowBytes = uint64_t(stride);
    // Tile loads hold coordinates in quarter texels, hence the divisions by 4. With stride 128 and
    // siz 2, uls 32 and ult 16 skip 8 texels (16 bytes) and 4 rows (512 bytes), so start is
    // address + 528.
    if (load.type == LoadOperationType::Tile) {
        const int64_t rows = int64_t(load.tile.lrt / 4) - int64_t(load.tile.ult / 4) + 1;
        start = image.address + ((int64_t(load.tile.uls / 4) << image.siz) >> 1) + stride * (load.tile.ult / 4);
        loadBytes = uint64_t(std::max<int64_t>(stride * rows, 0));
    } else if (load.type == LoadOperationType::Block) {
        // Block loads hold uls in whole texels, so it is not divided.
        start = image.address + ((int64_t(load.tile.uls) << image.siz) >> 1) + stride * load.tile.ult;
        // A 64-bit word holds 16 >> siz texels. For siz 2, uls 0 and lrs 1023 give (1023 >> 2) + 1
        // = 256 words, or 2048 bytes.
        const int64_t words = ((int64_t(load.tile.lrs) - int64_t(load.tile.uls)) >> (4 - (load.tile.siz & 3))) + 1;
        loadBytes = uint64_t(std::max<int64_t>(8 * words, 0));
        // A block's image width need not match the drawn rows: width 1 at siz 2 is only 2 bytes,
        // while a tile line of 16 words spans 128.
        rowBytes = std::max<uint64_t>(uint64_t(stride), 8 * uint64_t(tile.line));
    }
    const uint64_t drawnRowBytes = (uint64_t(width) << tile.siz) >> 1;
    // Takes the larger of what the draw covers and what the load read, so neither is cut short.
    const uint64_t length = std::max(std::max(rowBytes, drawnRowBytes) * height, loadBytes);
    if (length != 0) {
        writeGuestBytes(state, file(".rice.rdram"), start, length);
        writeJSON(file(".rice.json"), loadObject(load));
    }

    if (tlut != 0) {
        // Palettes sit in the upper half of TMEM, from word 256. A 4-bit tile picks one of 16
        // there: palette 3 starts at 256 + 16 * 3 = 304.
        const uint32_t paletteWord =
            tile.siz != 0 ? PaletteWord : PaletteWord + PaletteWordsPer4BitPalette * (tile.palette & 15);
        const LoadOperation& palette = rdp.tmemLoadOperations[paletteWord];
        const TextureImage& paletteImage = palette.texture;
        const int64_t paletteStride = imageStride(paletteImage);
        const int64_t paletteStart = paletteImage.address +
                                     ((int64_t(palette.tile.uls / 4) << paletteImage.siz) >> 1) +
                                     paletteStride * (palette.tile.ult / 4);
        // Kept signed so that reversed coordinates come out negative and the test below can catch
        // them.
        const int64_t paletteLength =
            paletteStride * (int64_t(palette.tile.lrt / 4) - int64_t(palette.tile.ult / 4)) +
            8 * (int64_t(palette.tile.lrs / 4) - int64_t(palette.tile.uls / 4) + 1);
        // A backwards palette load has no bytes to write.
        if (paletteLength > 0) {
            writeGuestBytes(state, file(".rice.palette.rdram"), paletteStart, uint64_t(paletteLength));
        }
        writeJSON(file(".rice.palette.json"), loadObject(palette));
    }

    // Any other value, not just zero, is written as None.
    const char* tlutName = tlut == TlutIA16 ? "IA16" : (tlut == TlutRGBA16 ? "RGBA16" : "None");
    writeJSON(file(".tile.json"), {{"tile", tileObject(tile)}, {"width", width}, {"height", height}, {"tlut", tlutName}});
}

}  // namespace Vidra
