// Opens arbitrary bytes as a zipped texture pack, walks it and loads every
// entry. No input may fault the host or make a load write past the size it
// was given.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "textures/file_system.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_vidra_zip_pack." + std::to_string(getpid()) + ".vzp";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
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
            if (!zip->exists(name) || entrySize > (uint64_t(64) << 20)) {
                continue;
            }
            // Exactly the recorded size: the sanitizer catches any byte written past it.
            std::vector<uint8_t> buffer(entrySize);
            zip->load(name, buffer.data(), entrySize);
            if (entrySize > 0) {
                zip->load(name, buffer.data(), entrySize - 1);
            }
        }
    }
    std::remove(path.c_str());
    return 0;
}
