// Copies a rectangle of a texture into the viewport texel for texel; the
// multisampled form (SAMPLES set) resolves by averaging the samples.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(location = 0) in vec2 iTexCoord;
layout(location = 0) out vec4 oColor;

layout(push_constant) uniform TextureCopyCB {
    vec2 uvScroll;
    vec2 uvScale;
} cb;

#ifdef SAMPLES
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

void main() {
    ivec2 texel = ivec2(floor(cb.uvScroll + iTexCoord * cb.uvScale));
#ifdef SAMPLES
    vec4 sum = vec4(0.0);
    for (int s = 0; s < SAMPLES; s++) sum += texelFetch(gInput, texel, s);
    oColor = sum / float(SAMPLES);
#else
    oColor = texelFetch(gInput, texel, 0);
#endif
}
