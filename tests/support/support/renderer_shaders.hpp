#pragma once
// The renderer's shaders set up on a device as the application does before it
// draws: the shader library's common and multisampling shaders, and the shader
// cache with its uber shader's pipelines built. Works on a real device and on
// the recording one alike. Kept apart from the rest of the test support so the
// backend-only tests do not link the shader modules.

#include <cstdint>
#include <memory>

#include "render/render_interface.hpp"
#include "shaders/shader_cache.hpp"
#include "shaders/shader_library.hpp"

namespace test_support {

void setupRendererShaders(Vidra::ShaderLibrary& library, Vidra::RenderInterface* renderInterface,
                          Vidra::RenderDevice* device,
                          const Vidra::RenderMultisampling& multisampling = Vidra::RenderMultisampling());

// Returns once the uber shader's pipelines exist, so a test's first draw never
// races their build.
void setupShaderCache(Vidra::ShaderCache& cache, Vidra::RenderDevice* device, const Vidra::ShaderLibrary& library,
                      const Vidra::RenderMultisampling& multisampling = Vidra::RenderMultisampling());

// Both, owned, for fixtures that make them after the device and must drop them
// before it: the cache goes before the library it points into.
struct RendererShaders {
    std::unique_ptr<Vidra::ShaderLibrary> library;
    std::unique_ptr<Vidra::ShaderCache> cache;

    // highPrecisionColor: the library's colour targets are 16 bits per channel.
    void setup(Vidra::RenderInterface* renderInterface, Vidra::RenderDevice* device, uint32_t uberThreadCount,
               bool highPrecisionColor = false,
               const Vidra::RenderMultisampling& multisampling = Vidra::RenderMultisampling());
    void reset();
};

}  // namespace test_support
