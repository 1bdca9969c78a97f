// The front-end scene's draw: the camera and projection, each part's five
// matrices and its four textured tiles, the motion step and the assembled test.

#include "game/display_list.hpp"
#include "game/fe_scene.hpp"
#include "game/frame.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"

namespace game {
namespace {

namespace fd = fe_draw;
constexpr uint32_t matrix_bytes = 64;

// Selects the copy of each matrix that belongs to the frame being built, so that writing it leaves
// the copies of other slots alone.
uint32_t slot(const uint8_t* rdram) { return read_u16(rdram, frame_state::frame_index); }

DisplayListWriter frame_list(uint8_t* rdram) { return DisplayListWriter{rdram, frame_state::frame_dl_write_ptr}; }

// Packs a tile corner as two 12-bit fields in quarter texels, s above t: (50, 37) gives 200 and
// 148, or 0x0C8094. A coordinate of 1024 wraps to 0.
constexpr uint32_t texel_corner(int32_t s, int32_t t, uint32_t s_mask) {
    return (static_cast<uint32_t>(4 * s) & s_mask) << 12 | (static_cast<uint32_t>(4 * t) & 0xFFC);
}

}  // namespace

SKF_GAME_FUNCTION(fe_scene_tile_draw, 0x8009E44C, 0xA88) {
    const FrontEndScene s{rdram, arg_u32(ctx, 0)};
    const uint32_t t = arg_u32(ctx, 1);
    const int32_t w = static_cast<int32_t>(read_u32(rdram, fe_scene::tile_width));
    const int32_t h = static_cast<int32_t>(read_u32(rdram, fe_scene::tile_height));
    const int32_t r = static_cast<int32_t>(t / 8), c = static_cast<int32_t>(t % 8);
    const int32_t uls = w * c, ult = h * r, lrs = uls + w, lrt = ult + h;
    // Texture memory row length in 64-bit words, rounded up. The lower right corner is inclusive,
    // so a row holds one texel more than the width: 50 gives (100 + 9) >> 3 = 13 words, enough for
    // 51 texels of two bytes.
    const uint32_t line = static_cast<uint32_t>(((lrs - uls) * 2 + 9) >> 3) & 0x1FF;
    const uint32_t tile = s.tiles() + FrontEndTile::record_size * t;
    const DisplayListWriter dl = frame_list(rdram);

    // Sent again for each tile, so no tile depends on state an earlier draw left. The leading pipe
    // sync keeps these changes off primitives still being drawn; the first 0xD9 word clears
    // geometry bits, the second only adds some.
    static constexpr uint32_t render_state[18][2] = {
        {0xE7000000, 0},          {0xD9C0F9FA, 0},          {0xD9FFFFFF, 0x00240004}, {0xE3000A01, 0},
        {0xD7000002, 0x80008000}, {0xFCFFFFFF, 0xFFFCF279}, {0xE3001201, 0x00002000}, {0xE200001C, 0x00504240},
        {0xE3000800, 0},          {0xE3000A01, 0},          {0xE2001E01, 1},          {0xE3000C00, 0x00080000},
        {0xE3001201, 0x00002000}, {0xE3001402, 0x00000C00}, {0xE3000D01, 0},          {0xE3000F00, 0},
        {0xF9000000, 0x00000010}, {0xE3001801, 0x00000040}};
    for (const auto& command : render_state) dl.append(command[0], command[1]);

    for (uint32_t k = 0; k < 4; ++k)
        write_u32(rdram, tile + FrontEndTile::vertex_size * k + FrontEndTile::vertex_colour, 0x000000FF);

    const uint32_t width_field = static_cast<uint32_t>(s.width() - 1) & 0xFFF;
    dl.append(0xFD100000 | width_field, s.page_image() + fd::image_header_bytes);
    // Tile 7 is the load descriptor and tile 0 the one drawn from. The load sync and pipe sync
    // between them keep the order: load, then describe again, then draw.
    dl.append(0xF5100000 | line << 9, 0x07080200);
    dl.append(0xE6000000, 0);
    dl.append(0xF4000000 | texel_corner(uls, ult, 0xFFF), 0x07000000 | texel_corner(lrs, lrt, 0xFFC));
    dl.append(0xE7000000, 0);
    dl.append(0xF5100000 | line << 9, 0x00080200);
    dl.append(0xF2000000 | texel_corner(uls, ult, 0xFFF), texel_corner(lrs, lrt, 0xFFC));
    dl.append(0x01004008, tile);
    dl.append(0x05000204, 0);
    dl.append(0x05000406, 0);
    dl.append(0xE7000000, 0);
}

SKF_GAME_FUNCTION(fe_scene_part_draw, 0x8009EED4, 0x408) {
    const FrontEndScene s{rdram, arg_u32(ctx, 0)};
    const FrontEndPart part{rdram, s.parts() + FrontEndPart::record_size * (arg_u32(ctx, 1) & 0xFF)};
    const uint32_t m = matrix_bytes * slot(rdram);
    const float cx = part.centre(0), cy = part.centre(1), cz = part.centre(2), d = part.offset();
    const uint32_t to_centre = part.at(FrontEndPart::to_centre + m);
    const uint32_t rotate = part.at(FrontEndPart::rotate + m);
    const uint32_t back = part.at(FrontEndPart::back + m);
    call(rdram, ctx, mtx_translate_fixed, to_centre, cx, cy, cz);
    call(rdram, ctx, mtx_rotate_euler_fixed, rotate, part.angles(0), part.angles(1), part.angles(2));
    switch (part.axis()) {
        // The travel offset goes onto one axis of the matrix applied before the turn. With zero
        // angles the centre cancels in x and y: a y offset of -900 makes back -900 - cy, and
        // to_centre adds cy again.
        case fe_motion::axis_x: call(rdram, ctx, mtx_translate_fixed, back, d - cx, -cy, cz); break;
        case fe_motion::axis_y: call(rdram, ctx, mtx_translate_fixed, back, -cx, d - cy, cz); break;
        case fe_motion::axis_z: call(rdram, ctx, mtx_translate_fixed, back, -cx, -cy, cz + d); break;
        default: call(rdram, ctx, mtx_translate_fixed, back, -cx, -cy, cz); break;
    }
    const uint32_t scene_move = s.at(FrontEndScene::translation + m), scene_turn = s.at(FrontEndScene::rotation + m);
    call(rdram, ctx, mtx_translate_fixed, scene_move, 8.0f, -5.0f, 0.0f);
    call(rdram, ctx, mtx_rotate_euler_fixed, scene_turn, 0.0f, 0.0f, 0.0f);

    const DisplayListWriter dl = frame_list(rdram);
    // The first matrix is loaded and the rest are multiplied in, and the last one multiplied acts
    // on a vertex first. A vertex is thus moved with the scene, shifted by back, turned, and then
    // moved out to the part's centre.
    dl.append(0xDA380003, to_centre);
    dl.append(0xDA380001, rotate);
    dl.append(0xDA380001, back);
    dl.append(0xDA380001, scene_move);
    dl.append(0xDA380001, scene_turn);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint8_t t = part.tile(k);
        // A slot left free by the tile map names no tile: nothing past the 64 is drawn.
        if (t >= FrontEndScene::tile_count) continue;
        call(rdram, ctx, fe_scene_tile_draw, s.addr(), uint32_t{t}, 0u);
    }
}

SKF_GAME_FUNCTION(fe_scene_draw, 0x800A0228, 0x258) {
    const FrontEndScene s{rdram, arg_u32(ctx, 0)};
    GuestFrame frame(ctx, matrix_bytes);
    const uint32_t view = frame.addr(0);
    // The up vector points to -y, so y grows downward on the screen.
    call(rdram, ctx, mtx_look_at_fixed, view, 0.0f, 0.0f, read_f32(rdram, fd::camera_distance), 0.0f, 0.0f, 0.0f, 0.0f,
         -1.0f, 0.0f);
    const DisplayListWriter dl = frame_list(rdram);
    dl.append(0xDB0E0000, read_u16(rdram, fe_scene::perspective_norm));
    const uint32_t projection = fe_scene::projection + matrix_bytes * slot(rdram);
    call(rdram, ctx, mtx_perspective_fixed, projection, fe_scene::perspective_norm, 59.0f, 1.0f, 1.0f,
         read_f32(rdram, fd::far_plane), 1.0f);
    // View and projection share the projection matrix, which leaves the modelview matrix to the
    // parts. The view is used up here, so it can live in the stack frame.
    call(rdram, ctx, mtx_concat_fixed, view, projection, projection);
    dl.append(0xDC080008, fd::viewport);
    dl.append(0xDA380007, projection);
    for (uint32_t p = 0; p < FrontEndScene::part_count; ++p) {
        call(rdram, ctx, fe_scene_part_draw, s.addr(), p);
        call(rdram, ctx, fe_scene_part_step, s.addr(), p);
    }
    // Each part's flag is 1 once it has stopped. When all 16 are set the scene counts as settled;
    // until then fe_scene_switch refuses a page change.
    if (s.state() == 0) {
        int32_t done = 0;
        for (uint32_t p = 0; p < FrontEndScene::part_count; ++p)
            done += FrontEndPart{rdram, s.parts() + FrontEndPart::record_size * p}.done();
        if (done == 16) s.set_state(1);
    }
}

}  // namespace game
