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

#ifdef PIXEL_SCALING
// While magnifying, the bilinear blend is made here from the four texels
// around the sample, black outside the texture as the border sampler gives
// it: the linear sampler's anisotropic filtering lets a driver mix in texels
// from further away even while magnifying (the CPU driver does), which would
// soften the plateaus this filter keeps sharp and can shift a texel by a
// place.
vec3 fetchTexel(ivec2 p, ivec2 size) {
    if (any(lessThan(p, ivec2(0))) || any(greaterThanEqual(p, size))) {
        return vec3(0.0);
    }
    return texelFetch(sampler2D(gInput, gSampler), p, 0).rgb;
}

vec3 sampleBilinear(vec2 uv) {
    ivec2 size = textureSize(sampler2D(gInput, gSampler), 0);
    vec2 p = uv * vec2(size) - 0.5;
    ivec2 i = ivec2(floor(p));
    vec2 f = p - floor(p);
    vec3 top = mix(fetchTexel(i, size), fetchTexel(i + ivec2(1, 0), size), f.x);
    vec3 bottom = mix(fetchTexel(i + ivec2(0, 1), size), fetchTexel(i + ivec2(1, 1), size), f.x);
    return mix(top, bottom, f.y);
}
#endif

void main() {
    vec2 position = iTexCoord * cb.videoResolution;
#ifdef PIXEL_SCALING
    // Output pixels per texel; the blend region is one output pixel wide.
    vec2 footprint = fwidth(position);
    vec2 uvDx = dFdx(position) / cb.textureResolution;
    vec2 uvDy = dFdy(position) / cb.textureResolution;
    vec2 scale = max(1.0 / max(footprint, vec2(1e-6)), vec2(1.0));
    vec2 cell = floor(position);
    vec2 fromCentre = position - cell - 0.5;
    vec2 region = 0.5 - 0.5 / scale;
    position = cell + 0.5 + (fromCentre - clamp(fromCentre, -region, region)) * scale;
    // Magnified, the blend is made here; shrunk, where the remap leaves the
    // coordinate as it is, the sampler filters over the pixel's footprint.
    vec2 uv = position / cb.textureResolution;
    vec3 c = all(lessThanEqual(footprint, vec2(1.0))) ? sampleBilinear(uv)
                                                     : textureGrad(sampler2D(gInput, gSampler), uv, uvDx, uvDy).rgb;
#else
    vec3 c = texture(sampler2D(gInput, gSampler), position / cb.textureResolution).rgb;
#endif
    oColor = vec4(pow(max(c, vec3(0.0)), vec3(cb.gamma)), 1.0);
}
