// The video-interface picture: the framebuffer's part of the source texture
// stretched over the output area, with the VI's gamma. PIXEL_SCALING keeps
// texels sharp and blends only across their edges.
#version 450

layout(location = 0) in vec2 iTexCoord;
layout(location = 0) out vec4 oColor;

layout(push_constant) uniform VideoInterfaceCB {
    vec2 videoResolution;
    vec2 textureResolution;
    float gamma;
} cb;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform sampler gSampler;

void main() {
    vec2 position = iTexCoord * cb.videoResolution;
#ifdef PIXEL_SCALING
    // Output pixels per texel; the blend region is one output pixel wide.
    vec2 scale = max(1.0 / max(fwidth(position), vec2(1e-6)), vec2(1.0));
    vec2 cell = floor(position);
    vec2 fromCentre = position - cell - 0.5;
    vec2 region = 0.5 - 0.5 / scale;
    position = cell + 0.5 + (fromCentre - clamp(fromCentre, -region, region)) * scale;
#endif
    vec3 c = texture(sampler2D(gInput, gSampler), position / cb.textureResolution).rgb;
    oColor = vec4(pow(max(c, vec3(0.0)), vec3(cb.gamma)), 1.0);
}
