// Shows one of the ray-tracing buffers, chosen by the visualization mode. The
// images are declared with the formats of full-precision buffers: formatless
// loads are not on every device.
#version 450
#extension GL_GOOGLE_include_directive : require

#include "raytracing_params.glsl"

layout(location = 0) in vec2 iTexCoord;
layout(location = 0) out vec4 oColor;

layout(set = 0, binding = 25, std140) uniform RtParamsBlock { RaytracingParams RtParams; };
layout(set = 0, binding = 46, rgba32f) uniform readonly image2D gShadingPosition;
layout(set = 0, binding = 47, rgba32f) uniform readonly image2D gShadingNormal;
layout(set = 0, binding = 48, rgba32f) uniform readonly image2D gShadingSpecular;
layout(set = 0, binding = 49, rgba32f) uniform readonly image2D gDiffuse;
layout(set = 0, binding = 50, r32i) uniform readonly iimage2D gInstanceId;
layout(set = 0, binding = 51, rgba32f) uniform readonly image2D gDirectLightAccum;
layout(set = 0, binding = 52, rgba32f) uniform readonly image2D gIndirectLightAccum;
layout(set = 0, binding = 53, rgba32f) uniform readonly image2D gReflection;
layout(set = 0, binding = 54, rgba32f) uniform readonly image2D gRefraction;
layout(set = 0, binding = 55, rgba32f) uniform readonly image2D gTransparent;
layout(set = 0, binding = 56, rg32f) uniform readonly image2D gFlow;
layout(set = 0, binding = 57, r32f) uniform readonly image2D gReactiveMask;
layout(set = 0, binding = 58, r32f) uniform readonly image2D gLockMask;
layout(set = 0, binding = 60, r32f) uniform readonly image2D gDepth;
layout(set = 0, binding = 65, rgba32f) uniform readonly image2D gFilteredDirectLight;
layout(set = 0, binding = 66, rgba32f) uniform readonly image2D gFilteredIndirectLight;

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 c;
    switch (RtParams.visualizationMode) {
    case 1: c = imageLoad(gShadingPosition, p); break;
    case 2: c = vec4(imageLoad(gShadingNormal, p).xyz * 0.5 + 0.5, 1.0); break;
    case 3: c = imageLoad(gShadingSpecular, p); break;
    case 4: c = imageLoad(gDiffuse, p); break;
    case 5: c = vec4(vec3(float(imageLoad(gInstanceId, p).r & 255) / 255.0), 1.0); break;
    case 6: c = imageLoad(gDirectLightAccum, p); break;
    case 7: c = imageLoad(gIndirectLightAccum, p); break;
    case 8: c = imageLoad(gReflection, p); break;
    case 9: c = imageLoad(gRefraction, p); break;
    case 10: c = imageLoad(gTransparent, p); break;
    case 11: c = vec4(abs(imageLoad(gFlow, p).xy), 0.0, 1.0); break;
    case 12: c = vec4(imageLoad(gReactiveMask, p).rrr, 1.0); break;
    case 13: c = vec4(imageLoad(gLockMask, p).rrr, 1.0); break;
    case 14: c = vec4(imageLoad(gDepth, p).rrr, 1.0); break;
    case 15: c = imageLoad(gFilteredDirectLight, p); break;
    case 16: c = imageLoad(gFilteredIndirectLight, p); break;
    default: c = vec4(0.0); break;
    }
    oColor = vec4(c.rgb, 1.0);
}
