// Composes the lighting buffers: diffuse times the direct and indirect light,
// plus reflection and refraction, under the transparent layer.
#version 450

layout(location = 0) in vec2 iTexCoord;
layout(location = 0) out vec4 oColor;

layout(set = 0, binding = 0) uniform sampler gSampler;
layout(set = 0, binding = 2) uniform texture2D gDiffuse;
layout(set = 0, binding = 3) uniform texture2D gDirectLight;
layout(set = 0, binding = 4) uniform texture2D gIndirectLight;
layout(set = 0, binding = 5) uniform texture2D gReflection;
layout(set = 0, binding = 6) uniform texture2D gRefraction;
layout(set = 0, binding = 7) uniform texture2D gTransparent;

vec4 fetch(texture2D t) { return texture(sampler2D(t, gSampler), iTexCoord); }

void main() {
    vec4 diffuse = fetch(gDiffuse);
    vec3 lit = diffuse.rgb * (fetch(gDirectLight).rgb + fetch(gIndirectLight).rgb) + fetch(gReflection).rgb +
               fetch(gRefraction).rgb;
    vec4 transparent = fetch(gTransparent);
    oColor = vec4(mix(lit, transparent.rgb, transparent.a), diffuse.a);
}
