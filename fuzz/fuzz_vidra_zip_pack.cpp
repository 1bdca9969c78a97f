// Opens arbitrary bytes as a zipped texture pack, walks it and reads every
// entry the way the stream workers do: through the bounded pack read, then
// into the image readers. No input may fault the host, make a load write
// past the size it was given, or make the harness hold more than one entry
// of the image limit at a time.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/upload_device.hpp"
#include "textures/file_system.hpp"
#include "textures/texture_cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_vidra_zip_pack." + std::to_string(getpid()) + ".vzp";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const uint64_t limit = Vidra::packFileLimit(Vidra::PackFileKind::TextureImage);
    for (const char* subdirectory : {"", "textures"}) {
        std::unique_ptr<Vidra::FileSystemZip> zip = Vidra::FileSystemZip::create(path, subdirectory);
        if (zip == nullptr) {
            continue;
        }
        std::vector<std::string> names;
        for (auto it = zip->begin(), end = zip->end(); it != end; ++it) {
            names.push_back(*it);
        }
        for (const std::string& name : names) {
            const uint64_t entrySize = zip->getSize(name);
            std::vector<uint8_t> bytes;
            const bool read = Vidra::readPackFile(*zip, name, Vidra::PackFileKind::TextureImage, bytes);
            // A claimed size over the limit is refused before any buffer exists.
            if (entrySize > limit && (read || !bytes.empty())) {
                __builtin_trap();
            }
            if (!zip->exists(name) || entrySize > limit) {
                continue;
            }
            // Exactly the recorded size: the sanitizer catches any byte written past it.
            std::vector<uint8_t> buffer(entrySize);
            zip->load(name, buffer.data(), entrySize);
            if (entrySize > 0) {
                zip->load(name, buffer.data(), entrySize - 1);
            }
            if (read) {
                fuzz_support::UploadDevice device;
                fuzz_support::CheckingList list;
                std::unique_ptr<Vidra::RenderBuffer> upload;
                Vidra::loadTextureFromBytes(&device, &list, bytes, &upload);
            }
        }
    }
    std::remove(path.c_str());
    return 0;
}
