// Scales a texture to another resolution with bicubic filtering: the
// interpolating cubic whose slope at each texel is half the difference of its
// two neighbours.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform BicubicCB {
    uvec2 InputResolution;
    uvec2 OutputResolution;
} cb;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform writeonly image2D gOutput;
layout(set = 0, binding = 3) uniform sampler gSampler;

vec4 cubicWeights(float t) {
    float t2 = t * t;
    float t3 = t2 * t;
    return vec4(-0.5 * t3 + t2 - 0.5 * t, 1.5 * t3 - 2.5 * t2 + 1.0, -1.5 * t3 + 2.0 * t2 + 0.5 * t, 0.5 * t3 - 0.5 * t2);
}

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, cb.OutputResolution))) return;
    vec2 position = (vec2(pixel) + 0.5) * vec2(cb.InputResolution) / vec2(max(cb.OutputResolution, uvec2(1u))) - 0.5;
    vec2 base = floor(position);
    vec4 wx = cubicWeights(position.x - base.x);
    vec4 wy = cubicWeights(position.y - base.y);
    ivec2 last = ivec2(max(cb.InputResolution, uvec2(1u))) - 1;
    vec4 sum = vec4(0.0);
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            ivec2 texel = clamp(ivec2(base) + ivec2(x - 1, y - 1), ivec2(0), last);
            sum += texelFetch(gInput, texel, 0) * wx[x] * wy[y];
        }
    }
    imageStore(gOutput, ivec2(pixel), sum);
}
