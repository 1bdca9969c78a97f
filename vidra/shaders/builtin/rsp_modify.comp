// Applies the display lists' vertex modifications to the screen positions:
// each command is {vertex x 2 + (0 for x and y, 1 for z), raw value}.
#version 450

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPModifyCB {
    uint modifyCount;
} cb;

layout(set = 0, binding = 1) uniform usamplerBuffer srcModifyPos;
layout(set = 0, binding = 2, std430) buffer ScreenPos { vec4 v[]; } screenPos;

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= cb.modifyCount) return;
    uint key = texelFetch(srcModifyPos, int(i * 2u)).r;
    uint value = texelFetch(srcModifyPos, int(i * 2u + 1u)).r;
    uint vertex = key >> 1;
    if ((key & 1u) != 0u) {
        screenPos.v[vertex].z = float(int(value)) / 65536.0;
    } else {
        // Two signed 10.2 halves, x in the high one.
        screenPos.v[vertex].x = float(int(value) >> 16) / 4.0;
        screenPos.v[vertex].y = float(int(value << 16) >> 16) / 4.0;
    }
}
