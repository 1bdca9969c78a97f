#version 450
// Positions come from the vertex buffer; the colour from push constants.
layout(location = 0) in vec2 inPosition;

void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
}
