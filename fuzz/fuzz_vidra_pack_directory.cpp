// Arbitrary bytes as the files of a directory pack whose lengths lie: the
// first eight bytes give the length each file claims (a sparse file holds
// the rest of the input at its start). Each file is read the way pack
// loading and the stream workers read it, then handed to its reader. No
// input may fault the host or make it hold more than the file's limit.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/upload_device.hpp"
#include "textures/file_system.hpp"
#include "textures/low_mip_cache.hpp"
#include "textures/texture_cache.hpp"
#include "textures/texture_database.hpp"

namespace {

// Made for each input and removed after it, so no sparse file outlives a run.
const std::filesystem::path& packFolder() {
    static const std::filesystem::path folder = "/tmp/fuzz_vidra_pack_directory." + std::to_string(getpid());
    return folder;
}

void writeClaiming(const std::filesystem::path& path, const uint8_t* data, size_t size, uint64_t claimed) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    std::error_code ignored;
    if (claimed > size) {
        std::filesystem::resize_file(path, claimed, ignored);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint64_t claimed = 0;
    if (size >= 8) {
        std::memcpy(&claimed, data, 8);
        data += 8;
        size -= 8;
    }
    // Up to a terabyte: sparse files cost nothing on the disk.
    claimed &= (uint64_t(1) << 40) - 1;
    const std::filesystem::path& folder = packFolder();
    std::filesystem::create_directories(folder);
    for (const char* name : {"t.dds", "vidra.json", "vidra-low-mip-cache.bin"}) {
        writeClaiming(folder / name, data, size, claimed);
    }
    Vidra::FileSystemDirectory pack(folder);
    fuzz_support::UploadDevice device;
    std::vector<uint8_t> bytes;
    if (Vidra::readPackFile(pack, "t.dds", Vidra::PackFileKind::TextureImage, bytes)) {
        fuzz_support::CheckingList list;
        std::unique_ptr<Vidra::RenderBuffer> upload;
        Vidra::loadTextureFromBytes(&device, &list, bytes, &upload);
    }
    if (Vidra::readPackFile(pack, "vidra.json", Vidra::PackFileKind::Database, bytes)) {
        try {
            Vidra::TextureDatabase database(nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, true, false));
        } catch (const nlohmann::json::exception&) {
        }
    }
    if (Vidra::readPackFile(pack, "vidra-low-mip-cache.bin", Vidra::PackFileKind::LowMipCache, bytes)) {
        fuzz_support::CheckingList list;
        std::unique_ptr<Vidra::RenderBuffer> upload;
        Vidra::LowMipTextureMap textures;
        uint64_t total = 0;
        Vidra::LowMipCache::load(&device, &list, bytes.data(), bytes.size(), &upload, &textures, &total);
    }
    if (bytes.size() > Vidra::packFileLimit(Vidra::PackFileKind::LowMipCache)) {
        __builtin_trap();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
