#version 450
// Reads texel (x, y) of textures[index] with a sampler; index is a push constant.
layout(push_constant) uniform Constants {
    uint index;
} constants;

layout(set = 0, binding = 0) uniform sampler pointSampler;
layout(set = 0, binding = 1) uniform texture2D textures[4];

layout(location = 0) out vec4 outColor;

void main() {
    outColor = texture(sampler2D(textures[constants.index], pointSampler), vec2(0.5, 0.5));
}
