// The vertex depth test: when the tested vertex lies behind the depth already
// drawn, the draws it guards get degenerate face indices; otherwise their
// indices are copied through. MULTISAMPLED reads sample 0 of the depth.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPVertexTestZCB {
    vec2 resolutionScale;
    uint vertexIndex;
    uint srcIndexStart;
    uint dstIndexStart;
    uint indexCount;
} cb;

layout(set = 0, binding = 1, std430) readonly buffer ScreenPos { vec4 v[]; } screenPos;
layout(set = 0, binding = 2, std430) readonly buffer SrcFaceIndices { uint v[]; } srcFaceIndices;
layout(set = 0, binding = 3, std430) writeonly buffer DstFaceIndices { uint v[]; } dstFaceIndices;
#ifdef MULTISAMPLED
layout(set = 1, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 1, binding = 2) uniform texture2D gBackgroundDepth;
#endif

void main() {
    vec4 position = screenPos.v[cb.vertexIndex];
#ifdef MULTISAMPLED
    ivec2 size = textureSize(gBackgroundDepth);
#else
    ivec2 size = textureSize(gBackgroundDepth, 0);
#endif
    ivec2 texel = clamp(ivec2(position.xy * cb.resolutionScale), ivec2(0), size - 1);
    // Sample 0 of a multisampled depth, level 0 of a single-sample one.
    float depth = texelFetch(gBackgroundDepth, texel, 0).r;
    bool visible = position.z <= depth;
    for (uint i = 0u; i < cb.indexCount; i++) {
        dstFaceIndices.v[cb.dstIndexStart + i] = visible ? srcFaceIndices.v[cb.srcIndexStart + i] : 0u;
    }
}
