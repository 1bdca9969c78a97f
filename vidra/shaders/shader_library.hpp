// The shader library: the renderer's fixed pipelines and the two sampler sets
// their layouts bake in.
#pragma once

#include "shaders/sampler_set.hpp"

namespace Vidra {

struct ShaderLibrary {
    SamplerSet linearSamplers;
    SamplerSet nearestSamplers;
    bool highPrecisionColor = false;
    bool hardwareResolve = false;

    ShaderLibrary(bool highPrecisionColor, bool hardwareResolve)
        : highPrecisionColor(highPrecisionColor), hardwareResolve(hardwareResolve) {}
    // Creates both sampler sets on the device.
    void createSamplers(RenderDevice* device);
};

} // namespace Vidra
