// World-space positions, normals and velocities of a workload's vertices for
// frame matching: the current position at the current weight, the previous
// one with the previous frame's matrices at the previous weight.
#version 450

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPWorldCB {
    uint vertexStart;
    uint vertexCount;
    float prevFrameWeight;
    float curFrameWeight;
} cb;

layout(set = 0, binding = 1) uniform isamplerBuffer srcPos;
layout(set = 0, binding = 2) uniform isamplerBuffer srcVel;
layout(set = 0, binding = 3) uniform isamplerBuffer srcNorm;
layout(set = 0, binding = 4) uniform usamplerBuffer srcIndices;
layout(set = 0, binding = 5, std430) readonly buffer WorldMats { mat4 m[]; } worldMats;
layout(set = 0, binding = 6, std430) readonly buffer InvTWorldMats { mat4 m[]; } invTWorldMats;
layout(set = 0, binding = 7, std430) readonly buffer PrevWorldMats { mat4 m[]; } prevWorldMats;
layout(set = 0, binding = 8, std430) writeonly buffer DstPos { vec4 v[]; } dstPos;
layout(set = 0, binding = 9, std430) writeonly buffer DstNorm { vec4 v[]; } dstNorm;
layout(set = 0, binding = 10, std430) writeonly buffer DstVel { vec4 v[]; } dstVel;

vec3 fetch3(isamplerBuffer stream, uint first) {
    return vec3(texelFetch(stream, int(first)).r, texelFetch(stream, int(first + 1u)).r,
                texelFetch(stream, int(first + 2u)).r);
}

void main() {
    if (gl_GlobalInvocationID.x >= cb.vertexCount) return;
    uint v = cb.vertexStart + gl_GlobalInvocationID.x;
    uint matrix = texelFetch(srcIndices, int(v)).r;
    vec3 position = fetch3(srcPos, v * 3u);
    vec3 velocity = fetch3(srcVel, v * 3u);
    // Row-major matrices read as column-major apply as row-vector products.
    vec4 current = worldMats.m[matrix] * vec4(position - velocity * (1.0 - cb.curFrameWeight), 1.0);
    vec4 previous = prevWorldMats.m[matrix] * vec4(position - velocity * (1.0 - cb.prevFrameWeight), 1.0);
    vec3 normal = mat3(invTWorldMats.m[matrix]) * fetch3(srcNorm, v * 4u);
    dstPos.v[v] = vec4(current.xyz, 1.0);
    dstNorm.v[v] = vec4(dot(normal, normal) > 0.0 ? normalize(normal) : vec3(0.0), 0.0);
    dstVel.v[v] = vec4(current.xyz - previous.xyz, 0.0);
}
