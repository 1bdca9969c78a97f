/*
 * Builds the shader library and the shader cache that rendering tests use. The library has to be
 * complete first, because the cache's setup is handed a pointer to it, and setup then waits on the
 * uber shader's pipelines before it returns.
 */
#include "support/renderer_shaders.hpp"

namespace test_support {

void setupRendererShaders(Vidra::ShaderLibrary& library, Vidra::RenderInterface* renderInterface,
                          Vidra::RenderDevice* device, const Vidra::RenderMultisampling& multisampling) {
    library.setupCommonShaders(renderInterface, device);
    library.setupMultisamplingShaders(renderInterface, device, multisampling);
}

void setupShaderCache(Vidra::ShaderCache& cache, Vidra::RenderDevice* device, const Vidra::ShaderLibrary& library,
                      const Vidra::RenderMultisampling& multisampling) {
    cache.setup(device, Vidra::RenderShaderFormat::SPIRV, &library, multisampling);
    cache.getUberShader()->waitForPipelines();
}

void RendererShaders::setup(Vidra::RenderInterface* renderInterface, Vidra::RenderDevice* device,
                            uint32_t uberThreadCount, bool highPrecisionColor,
                            const Vidra::RenderMultisampling& multisampling) {
    library = std::make_unique<Vidra::ShaderLibrary>(highPrecisionColor, false);
    setupRendererShaders(*library, renderInterface, device, multisampling);
    cache = std::make_unique<Vidra::ShaderCache>(0, uberThreadCount);
    setupShaderCache(*cache, device, *library, multisampling);
}

void RendererShaders::reset() {
    // The cache was given a raw pointer to the library, so it is destroyed first; in the reverse
    // order it could hold a dangling pointer during its own teardown.
    cache.reset();
    library.reset();
}

}  // namespace test_support
