#pragma once
// Vidra::LowMipCache: a pack's file of small, ready-to-upload versions of its
// images, shown while the full images stream in.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "render/render_interface.hpp"

namespace Vidra {

struct CachedTexture;

struct LowMipTexture {
    std::unique_ptr<CachedTexture> texture;
    bool transitioned = false;  // moved to the shader-read layout once, when first bound
};

// Relative path in the pack ('/' separated) -> its low-mip image.
using LowMipTextureMap = std::unordered_map<std::string, LowMipTexture>;

struct LowMipCache {
    static constexpr uint32_t Magic = 0x434D4F4C;  // "LOMC"
    static constexpr uint32_t MaxVersion = 3;

    // Reads every entry of the file at data (size bytes) into textures, names
    // already present skipped; the whole file goes into one upload buffer
    // stored in *uploadBuffer and the copies are recorded on list. Refuses the
    // whole file, registering nothing and creating nothing that outlives the
    // call, on the first entry with a wrong magic or a version above 3, with
    // its arrays, name or mip data past the end of the file, a DXGI format
    // without a render format, or a size or pitch its mip data cannot hold.
    // *totalBytes grows by the registered images' sizes only on success.
    static bool load(RenderDevice* device, RenderCommandList* list, const uint8_t* data, uint64_t size,
                     std::unique_ptr<RenderBuffer>* uploadBuffer, LowMipTextureMap* textures, uint64_t* totalBytes);
};

}  // namespace Vidra
