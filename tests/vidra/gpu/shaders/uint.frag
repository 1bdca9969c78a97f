#version 450
// Writes the push-constant words to an unsigned-integer target.
layout(push_constant) uniform Constants {
    uvec4 value;
} constants;

layout(location = 0) out uvec4 outValue;

void main() {
    outValue = constants.value;
}
