// Downsamples a render target by averaging each block of ResolutionScale
// texels, the blocks shifted right by the target's misalignment.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform BoxFilterCB {
    ivec2 Resolution;
    ivec2 ResolutionScale;
    ivec2 Misalignment;
} cb;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform writeonly image2D gOutput;

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, imageSize(gOutput)))) return;
    ivec2 scale = max(cb.ResolutionScale, ivec2(1));
    ivec2 last = max(cb.Resolution, ivec2(1)) - 1;
    vec4 sum = vec4(0.0);
    for (int y = 0; y < scale.y; y++) {
        for (int x = 0; x < scale.x; x++) {
            ivec2 texel = clamp(pixel * scale + cb.Misalignment + ivec2(x, y), ivec2(0), last);
            sum += texelFetch(gInput, texel, 0);
        }
    }
    imageStore(gOutput, pixel, sum / float(scale.x * scale.y));
}
