// Reads arbitrary bytes as a pack's low-mip cache. No input may fault the
// host; every recorded copy must read inside the file's upload buffer and
// write inside its texture; a refused file registers nothing.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/upload_device.hpp"
#include "textures/low_mip_cache.hpp"
#include "textures/texture_cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::UploadDevice device;
    fuzz_support::CheckingList list;
    std::unique_ptr<Vidra::RenderBuffer> upload;
    Vidra::LowMipTextureMap textures;
    uint64_t total = 0;
    const bool loaded = Vidra::LowMipCache::load(&device, &list, data, size, &upload, &textures, &total);
    if (!loaded && (!textures.empty() || total != 0 || list.copies != 0)) {
        __builtin_trap();
    }
    return 0;
}
