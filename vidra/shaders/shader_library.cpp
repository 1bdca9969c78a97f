// Set-up of the shader library's sampler sets.
#include "shaders/shader_library.hpp"

namespace Vidra {

void ShaderLibrary::createSamplers(RenderDevice* device) {
    linearSamplers.create(device, true);
    nearestSamplers.create(device, false);
}

} // namespace Vidra
