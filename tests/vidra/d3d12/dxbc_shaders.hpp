#pragma once
// The Direct3D 12 tests' shaders, assembled as DXBC: the same programs as the
// Vulkan tests' GLSL of the same names.

#include <cstdint>
#include <vector>

namespace dxbc_shaders {

// Position from a two-float POSITION input. Direct3D's clip space has y up,
// Vulkan's y down: y is negated so both backends draw the same image.
std::vector<uint8_t> triangleVertex();
// The colour from the first four push-constant words (b0).
std::vector<uint8_t> trianglePixel();
// One triangle over the whole target from SV_VertexID.
std::vector<uint8_t> fullscreenVertex();
// Texture t1 read at (0.5, 0.5) through sampler s0.
std::vector<uint8_t> staticSamplePixel();
// values[i] = i * b0.x + b0.z for i < b0.y into the structured view u1.
std::vector<uint8_t> storeCompute();

}  // namespace dxbc_shaders
