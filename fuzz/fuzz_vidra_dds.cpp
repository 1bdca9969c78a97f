// Reads arbitrary bytes as a replacement image file: DDS headers and levels,
// or a PNG. No input may fault the host, and every copy the reader records
// must read inside its upload buffer and write inside its texture.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/upload_device.hpp"
#include "textures/dds.hpp"
#include "textures/texture_cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_support::UploadDevice device;
    fuzz_support::CheckingList list;
    Vidra::DDSDescriptor descriptor;
    Vidra::decodeDDSHeader(data, size, &descriptor);
    std::unique_ptr<Vidra::RenderBuffer> upload;
    const std::vector<uint8_t> bytes(data, data + size);
    std::unique_ptr<Vidra::CachedTexture> texture = Vidra::loadTextureFromBytes(&device, &list, bytes, &upload);
    if (texture != nullptr && (upload == nullptr || list.copies == 0)) {
        __builtin_trap();
    }
    return 0;
}
