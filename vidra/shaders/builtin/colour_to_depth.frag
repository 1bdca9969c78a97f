// Reads a colour target as the 16-bit image the game wrote into its depth
// buffer and writes the depth it stands for. The multisampled form (SAMPLES
// set) copies sample for sample.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

#include "framebuffer_formats.glsl"

layout(location = 0) in vec2 iTexCoord;
layout(location = 0) out vec4 oColor;

layout(push_constant) uniform RenderTargetCopyCB {
    uint usesHDR;
} cb;

#ifdef SAMPLES
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

void main() {
#ifdef SAMPLES
    vec4 c = texelFetch(gInput, ivec2(gl_FragCoord.xy), gl_SampleID);
#else
    vec4 c = texelFetch(gInput, ivec2(gl_FragCoord.xy), 0);
#endif
    uint raw;
    if (cb.usesHDR != 0u) {
        // A 16-bit target holds the 5-bit channels more finely than 8 bits would.
        uvec3 c5 = uvec3(clamp(round(c.rgb * 31.0), 0.0, 31.0));
        raw = (c5.r << 11) | (c5.g << 6) | (c5.b << 1) | (c.a >= 0.5 ? 1u : 0u);
    } else {
        raw = encodePixel(c, 2u, FmtRGBA, 0u);
    }
    gl_FragDepth = depthToFloat(raw);
    oColor = c;
}
