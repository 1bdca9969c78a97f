// The RSP's vertex work for every vertex of a workload: world and
// view-projection transforms (matrices applied to row vectors), viewport,
// lighting, fog and texture-coordinate generation. Writes screen positions
// (x, y and z after the viewport, w the clip w), texel coordinates and colours.
#version 450

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPProcessCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
} cb;

struct RSPViewport { float scale[3]; float translate[3]; };
struct RSPFog { float mul; float offset; };
struct RSPLight { float posDir[3]; float col[3]; float colc[3]; uint kc; uint kl; uint kq; };
struct RSPLookAt { float x[3]; float y[3]; };

layout(set = 0, binding = 1) uniform isamplerBuffer srcPos;
layout(set = 0, binding = 2) uniform isamplerBuffer srcVel;
layout(set = 0, binding = 3) uniform samplerBuffer srcTc;
layout(set = 0, binding = 4) uniform usamplerBuffer srcCol;
layout(set = 0, binding = 5) uniform isamplerBuffer srcNorm;
layout(set = 0, binding = 6) uniform usamplerBuffer srcViewProjIndices;
layout(set = 0, binding = 7) uniform usamplerBuffer srcWorldIndices;
layout(set = 0, binding = 8) uniform usamplerBuffer srcFogIndices;
layout(set = 0, binding = 9) uniform usamplerBuffer srcLightIndices;
layout(set = 0, binding = 10) uniform usamplerBuffer srcLightCounts;
layout(set = 0, binding = 11) uniform usamplerBuffer srcLookAtIndices;
layout(set = 0, binding = 12, std430) readonly buffer Viewports { RSPViewport v[]; } rspViewportVector;
layout(set = 0, binding = 13, std430) readonly buffer Fogs { RSPFog v[]; } rspFogVector;
layout(set = 0, binding = 14, std430) readonly buffer Lights { RSPLight v[]; } rspLightVector;
layout(set = 0, binding = 15, std430) readonly buffer LookAts { RSPLookAt v[]; } rspLookAtVector;
layout(set = 0, binding = 16, std430) readonly buffer ViewProj { mat4 m[]; } viewProjTransforms;
layout(set = 0, binding = 17, std430) readonly buffer World { mat4 m[]; } worldTransforms;
layout(set = 0, binding = 18, std430) writeonly buffer DstPos { vec4 v[]; } dstPos;
layout(set = 0, binding = 19, std430) writeonly buffer DstTc { vec2 v[]; } dstTc;
layout(set = 0, binding = 20, std430) writeonly buffer DstCol { vec4 v[]; } dstCol;

vec3 vec3Of(float v[3]) { return vec3(v[0], v[1], v[2]); }

vec3 fetch3(isamplerBuffer stream, uint first) {
    return vec3(texelFetch(stream, int(first)).r, texelFetch(stream, int(first + 1u)).r,
                texelFetch(stream, int(first + 2u)).r);
}

void main() {
    if (gl_GlobalInvocationID.x >= cb.vertexCount) return;
    uint v = cb.vertexStart + gl_GlobalInvocationID.x;

    // The stored matrices are row-major; read as column-major they are the
    // transposes, which applied to column vectors give the row-vector product.
    vec3 position = fetch3(srcPos, v * 3u) - fetch3(srcVel, v * 3u) * (1.0 - cb.curFrameWeight);
    uint viewProjIndex = texelFetch(srcViewProjIndices, int(v)).r;
    mat4 world = worldTransforms.m[texelFetch(srcWorldIndices, int(v)).r];
    vec4 worldPosition = world * vec4(position, 1.0);
    vec4 clip = viewProjTransforms.m[viewProjIndex] * worldPosition;

    RSPViewport viewport = rspViewportVector.v[viewProjIndex];
    vec3 ndc = clip.xyz / clip.w;
    dstPos.v[v] = vec4(ndc.x * viewport.scale[0] + viewport.translate[0],
                       -ndc.y * viewport.scale[1] + viewport.translate[1],
                       ndc.z * viewport.scale[2] + viewport.translate[2], clip.w);

    vec4 color = vec4(texelFetch(srcCol, int(v * 4u)).r, texelFetch(srcCol, int(v * 4u + 1u)).r,
                      texelFetch(srcCol, int(v * 4u + 2u)).r, texelFetch(srcCol, int(v * 4u + 3u)).r) / 255.0;
    vec3 normal = fetch3(srcNorm, v * 4u);
    vec3 worldNormal = mat3(world) * normal;
    worldNormal = dot(worldNormal, worldNormal) > 0.0 ? normalize(worldNormal) : vec3(0.0);

    uint lightCount = texelFetch(srcLightCounts, int(v)).r;
    if (lightCount > 0u) {
        // The last light of a record is the ambient one.
        uint first = texelFetch(srcLightIndices, int(v)).r;
        vec3 lit = vec3Of(rspLightVector.v[first + lightCount - 1u].col);
        for (uint i = 0u; i + 1u < lightCount; i++) {
            RSPLight light = rspLightVector.v[first + i];
            vec3 direction = vec3Of(light.posDir);
            float attenuation = 1.0;
            if (light.kc != 0u) {
                direction -= worldPosition.xyz;
                float distance = length(direction);
                attenuation = 1.0 / max(float(light.kc) / 8.0 + float(light.kl) * distance / 64.0 +
                                            float(light.kq) * distance * distance / 4096.0, 1.0);
            }
            if (dot(direction, direction) > 0.0) direction = normalize(direction);
            lit += vec3Of(light.col) * max(dot(worldNormal, direction), 0.0) * attenuation;
        }
        color.rgb = min(lit, vec3(1.0));
    }

    uint fogIndex = texelFetch(srcFogIndices, int(v)).r;
    if (fogIndex != 0u) {
        RSPFog fog = rspFogVector.v[fogIndex - 1u];
        color.a = clamp(ndc.z * fog.mul + fog.offset, 0.0, 255.0) / 255.0;
    }

    vec2 texCoord = vec2(texelFetch(srcTc, int(v * 2u)).r, texelFetch(srcTc, int(v * 2u + 1u)).r);
    uint lookAtIndex = texelFetch(srcLookAtIndices, int(v)).r;
    if (lookAtIndex != 0u) {
        // Generated coordinates: the stored pair is the texture scales (0.16).
        RSPLookAt lookAt = rspLookAtVector.v[(lookAtIndex - 1u) >> 2];
        vec2 facing = vec2(dot(worldNormal, vec3Of(lookAt.x)), dot(worldNormal, vec3Of(lookAt.y)));
        vec2 st = ((lookAtIndex - 1u) & 2u) != 0u ? acos(clamp(-facing, -1.0, 1.0)) / 3.14159265
                                                  : facing * 0.5 + 0.5;
        texCoord = st * texCoord / 64.0;
    }
    dstTc.v[v] = texCoord;
    dstCol.v[v] = color;
}
