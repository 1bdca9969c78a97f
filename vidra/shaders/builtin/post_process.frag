// The post-process pass: the input scaled by the tone-mapping exposure over
// the adapted luminance.
#version 450
#extension GL_GOOGLE_include_directive : require

#include "raytracing_params.glsl"

layout(location = 0) in vec2 iTexCoord;
layout(location = 0) out vec4 oColor;

layout(set = 0, binding = 0, std140) uniform RtParamsBlock { RaytracingParams RtParams; };
layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform texture2D gFlow;
layout(set = 0, binding = 3) uniform texture2D gLumaAvg;
layout(set = 0, binding = 4) uniform sampler gSampler;

void main() {
    vec4 c = texture(sampler2D(gInput, gSampler), iTexCoord);
    float luminance = max(texture(sampler2D(gLumaAvg, gSampler), vec2(0.5)).r, 1e-4);
    oColor = vec4(c.rgb * RtParams.tonemapExposure / luminance, c.a);
}
