// Draws the marked pixels of a framebuffer change: its colours, or with DEPTH
// its depths (the colour output then goes to the depth target's dummy).
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(location = 0) in vec2 iTexCoord;
layout(location = 0) out vec4 oColor;

layout(push_constant) uniform FbChangesDrawCommonCB {
    uvec2 Resolution;
} cb;

#ifdef DEPTH
layout(set = 0, binding = 2) uniform texture2D gDepth;
#else
layout(set = 0, binding = 1) uniform texture2D gColor;
#endif
layout(set = 0, binding = 3) uniform utexture2D gBoolean;

void main() {
    ivec2 texel = ivec2(min(uvec2(iTexCoord * vec2(cb.Resolution)), max(cb.Resolution, uvec2(1u)) - 1u));
    if (texelFetch(gBoolean, texel, 0).r == 0u) discard;
#ifdef DEPTH
    gl_FragDepth = texelFetch(gDepth, texel, 0).r;
    oColor = vec4(0.0);
#else
    oColor = texelFetch(gColor, texel, 0);
#endif
}
