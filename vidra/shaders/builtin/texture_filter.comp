// Resamples a texture at the centres of another texel grid through the
// nearest clamp sampler.
#version 450

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform TextureCB {
    uvec2 TextureSize;
    vec2 TexelSize;
} cb;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform writeonly image2D gOutput;
layout(set = 0, binding = 3) uniform sampler gSampler;

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, cb.TextureSize))) return;
    vec2 uv = (vec2(pixel) + 0.5) * cb.TexelSize;
    imageStore(gOutput, ivec2(pixel), textureLod(sampler2D(gInput, gSampler), uv, 0.0));
}
