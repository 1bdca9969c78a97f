// The full-screen triangle: three vertices from the vertex index cover the
// target; TEXCOORD0 runs 0..1 over it, top-left at 0.
#version 450

layout(location = 0) out vec2 oTexCoord;

void main() {
    vec2 uv = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    oTexCoord = uv;
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
