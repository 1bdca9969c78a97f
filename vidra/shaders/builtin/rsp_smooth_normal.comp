// Face normals of a range of triangles, written to their corners.
#version 450

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPSmoothNormalCB {
    uint indexStart;
    uint indexCount;
} cb;

layout(set = 0, binding = 1, std430) readonly buffer SrcWorldPos { vec4 v[]; } srcWorldPos;
layout(set = 0, binding = 2, std430) readonly buffer SrcCol { uint v[]; } srcCol;
layout(set = 0, binding = 3, std430) readonly buffer SrcFaceIndices { uint v[]; } srcFaceIndices;
layout(set = 0, binding = 4, std430) writeonly buffer DstWorldNorm { vec4 v[]; } dstWorldNorm;

void main() {
    uint corner = gl_GlobalInvocationID.x * 3u;
    if (corner + 3u > cb.indexCount) return;
    uint a = srcFaceIndices.v[cb.indexStart + corner];
    uint b = srcFaceIndices.v[cb.indexStart + corner + 1u];
    uint c = srcFaceIndices.v[cb.indexStart + corner + 2u];
    vec3 normal = cross(srcWorldPos.v[b].xyz - srcWorldPos.v[a].xyz, srcWorldPos.v[c].xyz - srcWorldPos.v[a].xyz);
    normal = dot(normal, normal) > 0.0 ? normalize(normal) : vec3(0.0);
    dstWorldNorm.v[a] = vec4(normal, 0.0);
    dstWorldNorm.v[b] = vec4(normal, 0.0);
    dstWorldNorm.v[c] = vec4(normal, 0.0);
}
