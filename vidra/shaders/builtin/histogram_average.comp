// Averages the luminance histogram (the dark bin left out) and moves the
// adapted luminance toward it with time constant tau.
#version 450

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform HistogramAverageCB {
    uint pixelCount;
    float minLuminance;
    float luminanceRange;
    float timeDelta;
    float tau;
} cb;

layout(set = 0, binding = 1, std430) readonly buffer Histogram { uint bins[]; } LuminanceHistogram;
layout(set = 0, binding = 2, r32f) uniform image2D LuminanceOutput;

shared float HistogramShared[64];

void main() {
    uint index = gl_LocalInvocationIndex;
    float count = float(LuminanceHistogram.bins[index]);
    HistogramShared[index] = count * float(index);
    barrier();
    for (uint stride = 32u; stride > 0u; stride >>= 1) {
        if (index < stride) HistogramShared[index] += HistogramShared[index + stride];
        barrier();
    }
    if (index == 0u) {
        float measured = max(float(cb.pixelCount) - count, 1.0);
        float averageBin = HistogramShared[0] / measured - 1.0;
        float luminance = exp2(averageBin / 62.0 * cb.luminanceRange + cb.minLuminance);
        float previous = imageLoad(LuminanceOutput, ivec2(0)).r;
        float adapted = previous + (luminance - previous) * (1.0 - exp(-cb.timeDelta * cb.tau));
        imageStore(LuminanceOutput, ivec2(0), vec4(adapted));
    }
}
