#version 450
// Positions with their depth come from the vertex buffer.
layout(location = 0) in vec3 inPosition;

void main() {
    gl_Position = vec4(inPosition, 1.0);
}
