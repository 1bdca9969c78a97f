// Counts the texels of an HDR image into 64 log-luminance bins; bin 0 takes
// the texels too dark to measure.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform LuminanceHistogramCB {
    uint inputWidth;
    uint inputHeight;
    float minLuminance;
    float oneOverLuminanceRange;
} cb;

layout(set = 0, binding = 1) uniform texture2D HDRTexture;
layout(set = 0, binding = 2, std430) buffer Histogram { uint bins[]; } LuminanceHistogram;

shared uint HistogramShared[64];

void main() {
    HistogramShared[gl_LocalInvocationIndex] = 0u;
    barrier();
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x < cb.inputWidth && pixel.y < cb.inputHeight) {
        vec3 c = texelFetch(HDRTexture, ivec2(pixel), 0).rgb;
        float luminance = dot(c, vec3(0.2126, 0.7152, 0.0722));
        uint bin = 0u;
        if (luminance > 0.005) {
            float position = clamp((log2(luminance) - cb.minLuminance) * cb.oneOverLuminanceRange, 0.0, 1.0);
            bin = uint(position * 62.0 + 1.0);
        }
        atomicAdd(HistogramShared[bin], 1u);
    }
    barrier();
    atomicAdd(LuminanceHistogram.bins[gl_LocalInvocationIndex], HistogramShared[gl_LocalInvocationIndex]);
}
