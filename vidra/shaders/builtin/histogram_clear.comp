// Zeroes the 64 bins of the luminance histogram.
#version 450

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0, std430) buffer Histogram { uint bins[]; } LuminanceHistogram;

void main() {
    if (gl_LocalInvocationIndex < 64u) LuminanceHistogram.bins[gl_LocalInvocationIndex] = 0u;
}
