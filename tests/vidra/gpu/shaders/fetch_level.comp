#version 450
// target(x, y) = source's texel (x, y) of mip `level`, for x, y inside `size`:
// the GPU's own decode of any sampled format, read back as RGBA8.
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 8, local_size_y = 8) in;

layout(push_constant) uniform Constants {
    uvec2 size;
    int level;
    int unused;
} constants;

layout(set = 0, binding = 1) uniform texture2D source;
layout(set = 0, binding = 2, rgba8) uniform writeonly image2D target;

void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(p, constants.size))) {
        return;
    }
    imageStore(target, ivec2(p), texelFetch(source, ivec2(p), constants.level));
}
