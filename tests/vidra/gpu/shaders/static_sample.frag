#version 450
// Reads the middle of the texture through the set's fixed sampler.
layout(set = 0, binding = 0) uniform sampler fixedSampler;
layout(set = 0, binding = 1) uniform texture2D image;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = texture(sampler2D(image, fixedSampler), vec2(0.5, 0.5));
}
