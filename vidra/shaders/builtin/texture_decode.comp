// TMEM texture decode: the interface the texture thread binds (the decoder's
// body comes with the texture cache); this form writes transparent black.
#version 450

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform TextureDecodeCB {
    uvec2 Resolution;
    uint fmt;
    uint siz;
    uint address;
    uint stride;
    uint tlut;
    uint palette;
} cb;

layout(set = 0, binding = 1) uniform utexture1D TMEM;
layout(set = 0, binding = 2) uniform writeonly image2D RGBA32;

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(pixel, cb.Resolution))) return;
    imageStore(RGBA32, ivec2(pixel), vec4(0.0));
}
