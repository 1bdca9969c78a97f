// The post-blend noise pass: a small per-pixel noise, scaled by the frame's
// dither-noise strength, that the pipeline's blending adds to or takes from
// the target's colour (POST_BLEND_SUBTRACT picks the half it subtracts,
// POST_BLEND_NEGATIVE the other half). Only a colour is written.
#version 450

layout(set = 0, binding = 1) uniform FrameParams {
    uint frameCount;
    uint viewUbershaders;
    float ditherNoiseStrength;
} FrParams;

layout(push_constant) uniform RasterParams {
    uint renderIndex;
    float halfPixelOffsetX;
    float halfPixelOffsetY;
} gConstants;

layout(location = 0) out vec4 pixelColor;

void main() {
    uvec2 p = uvec2(gl_FragCoord.xy);
    uint h = p.x * 1973u + p.y * 9277u + FrParams.frameCount * 26699u + gConstants.renderIndex * 7919u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // One step of an 8-bit target either way, centred on 0.
    float noise = (float((h ^ (h >> 16)) & 255u) / 255.0 - 0.5) * (1.0 / 255.0) * FrParams.ditherNoiseStrength;
#if defined(POST_BLEND_NEGATIVE)
    float amount = max(noise, 0.0);
#elif defined(POST_BLEND_SUBTRACT)
    float amount = max(-noise, 0.0);
#else
    float amount = max(noise, 0.0);
#endif
    pixelColor = vec4(vec3(amount), 0.0);
}
