// Writes a depth target as the 16-bit colour image the game reads back from
// its depth buffer. The multisampled form (SAMPLES set) copies sample for sample.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

#include "framebuffer_formats.glsl"

layout(location = 0) in vec2 iTexCoord;
layout(location = 0) out vec4 oColor;

#ifdef SAMPLES
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

void main() {
#ifdef SAMPLES
    float depth = texelFetch(gInput, ivec2(gl_FragCoord.xy), gl_SampleID).r;
#else
    float depth = texelFetch(gInput, ivec2(gl_FragCoord.xy), 0).r;
#endif
    oColor = rgba16ToFloat4(floatToDepth(depth));
}
