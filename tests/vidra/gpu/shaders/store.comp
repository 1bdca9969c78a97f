#version 450
// values[i] = i * multiplier + offset for i < count; all three are push constants.
layout(local_size_x = 64) in;

layout(push_constant) uniform Constants {
    uint multiplier;
    uint count;
    uint offset;
} constants;

layout(set = 0, binding = 1) buffer Values {
    uint values[];
};

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i < constants.count) {
        values[i] = i * constants.multiplier + constants.offset;
    }
}
