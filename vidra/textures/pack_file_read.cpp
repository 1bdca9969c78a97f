// Whole-file reads of a texture pack, bounded by what each kind of file is.

#include <cstdio>
#include <new>

#include "file_system.hpp"

namespace Vidra {

namespace {

constexpr uint64_t MiB = uint64_t(1) << 20;

const char* kindName(PackFileKind kind) {
    switch (kind) {
        case PackFileKind::TextureImage:
            return "texture image";
        case PackFileKind::Database:
            return "texture database";
        case PackFileKind::LowMipCache:
            return "low mip cache";
    }
    return "pack file";
}

}  // namespace

uint64_t packFileLimit(PackFileKind kind) {
    switch (kind) {
        case PackFileKind::TextureImage:
            return 128 * MiB;
        case PackFileKind::Database:
            return 64 * MiB;
        case PackFileKind::LowMipCache:
            // Read whole and copied whole into one upload buffer: twice this at once.
            return 128 * MiB;
    }
    return 0;
}

bool readPackFile(FileSystem& fileSystem, const std::string& path, PackFileKind kind, std::vector<uint8_t>& bytes) {
    // The size is what a directory entry or a zip record claims: a sparse
    // file or a forged zip64 record claims terabytes for a few bytes.
    const uint64_t size = fileSystem.getSize(path);
    if (size == 0) {
        return false;
    }
    const uint64_t limit = packFileLimit(kind);
    if (size > limit) {
        std::fprintf(stderr, "Texture pack file %s is %llu bytes, over the %llu-byte limit for a %s; it is not read.\n",
                     path.c_str(), static_cast<unsigned long long>(size), static_cast<unsigned long long>(limit),
                     kindName(kind));
        return false;
    }
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return fileSystem.load(path, bytes.data(), size);
}

}  // namespace Vidra
