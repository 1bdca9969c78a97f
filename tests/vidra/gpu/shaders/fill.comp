#version 450
// values[i] = i * multiplier + offset, with the offset a specialization constant.
layout(local_size_x = 64) in;

layout(constant_id = 3) const uint offset = 0;

layout(push_constant) uniform Constants {
    uint multiplier;
    uint count;
} constants;

layout(set = 0, binding = 1) buffer Values {
    uint values[];
};

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i < constants.count) {
        values[i] = i * constants.multiplier + offset;
    }
}
