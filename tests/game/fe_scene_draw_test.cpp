// The front-end scene's draw: a tile's 29 commands word for word, a part's
// five matrices and its skipped free slots, the camera header, the
// perspective value of the previous frame and the assembled test.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "game/fe_scene.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "support/display_list.hpp"
#include "support/function_patch.hpp"

using namespace game;
using portrt::read_u16;
using portrt::read_u32;
using portrt::write_u32;
using test_support::DlCommand;
using test_support::DlCommands;

namespace {

constexpr uint32_t scene = FrontEndScene::address;
// Stands in for the page image. The image command in the tile test points at page + 8, and its
// width field 0x18F is 399, one less than the 400 passed to fe_scene_create.
constexpr uint32_t page = 0x80480000;
// A part with four tiles sends its five matrices first, so 5 + 4 * 29 = 121 commands, and a full
// scene draw sends 3 + 16 * 121 = 1939.
constexpr uint32_t tile_commands = 29, part_commands = 5 + 4 * tile_commands;

void no_sound(uint8_t*, portrt::RegisterContext*) {}

// Element (r, c) of a fixed-point matrix: integer halves first, fractions after.
double fixed_element(const uint8_t* m, uint32_t matrix, uint32_t r, uint32_t c) {
    // The two halves of element k lie 32 bytes apart. The integer half is signed and rounded down,
    // the fraction is unsigned and added on top: -1.5 is stored as -2 and 0x8000, and (-2 * 65536
    // + 32768) / 65536 gives -1.5 again.
    const uint32_t k = 4 * r + c;
    const int32_t whole = static_cast<int16_t>(read_u16(m, matrix + 2 * k));
    const uint32_t frac = read_u16(m, matrix + 32 + 2 * k);
    return static_cast<double>(whole * 65536 + static_cast<int32_t>(frac)) / 65536.0;
}

// Builds one scene through fe_scene_create and lets each test call a draw function on it directly.
// Every draw appends to the list that capture reads back, and the matrices a draw builds are read
// straight from the part and scene records. Sound is patched out, since a part that lands during a
// draw would play one.
class FeDraw : public engine_test::Engine {
protected:
    static uint8_t block_map(uint32_t i) {
        const uint32_t r = i / 8, c = i % 8;
        // The high nibble is the part, one for each 2x2 block of the 8x8 grid, and the low nibble
        // is the tile number's low four bits. Tile 9 is row 1, column 1, so part 0 and the byte
        // 0x09; tile 18 is row 2, column 2, so part 5 and 0x52.
        return static_cast<uint8_t>(((r / 2) * 4 + c / 2) << 4 | (i & 0xF));
    }
    void SetUp() override {
        Engine::SetUp();
        // The map and the floats go into the ROM, so they have to be planted before boot() copies
        // the data to memory. The tile size is written to memory instead and must come after
        // boot().
        for (uint32_t i = 0; i < 64; ++i) rom.u8(fe_scene::tile_map + i, block_map(i));
        rom.f32(fe_draw::camera_distance, 800.0f);
        rom.f32(fe_draw::far_plane, 4096.0f);
        rom.f32(fe_motion::arrive_speed, 50.0f);
        boot();
        // An eighth of the 400x300 page: 300 / 8 is 37.5 and drops to 37, so eight rows cover 296
        // of the 300 lines.
        write_u32(h.rdram(), fe_scene::tile_width, 50);
        write_u32(h.rdram(), fe_scene::tile_height, 37);
        h.call(fe_scene_create, scene, -1, 400, 300, page);
        // Both arrays exist only after fe_scene_create. A tile record is 128 bytes, eight vertices
        // of 16; a part record is 464 bytes.
        tiles = read_u32(h.rdram(), scene + 0x12C);
        parts = read_u32(h.rdram(), scene + 0x130);
        capture.restart();  // the boot copy cleared the pointer word
    }
    uint32_t tiles = 0, parts = 0;
    test_support::DisplayListCapture capture{h.rdram(), frame_state::frame_dl_write_ptr, dl_buffer};
    test_support::FunctionPatch sound{game::sfx_play, no_sound};
};

TEST_F(FeDraw, TileNineIsTheTwentyNineCommandsWordForWord) {
    uint8_t* m = h.rdram();
    // Marks the colour word of all eight vertices, so the checks at the end can tell the four the
    // draw rewrites from the four it must leave alone.
    for (uint32_t k = 0; k < 8; ++k) write_u32(m, tiles + 128 * 9 + 16 * k + 12, 0x11223344);
    h.call(fe_scene_tile_draw, scene, 9u, 0u);
    const uint32_t f = tiles + 128 * 9;
    // The tile-dependent words follow from row 1, column 1. The rectangle starts at texel (50, 37)
    // and ends at (100, 74), held in quarter texels: 200 = 0xC8, 148 = 0x94, 400 = 0x190 and 296 =
    // 0x128. The vertex command loads four vertices from f, and the two triangles use 0, 1, 2 and
    // 0, 2, 3, with each index doubled in the command.
    const DlCommands want = {
        {0xE7000000, 0},          {0xD9C0F9FA, 0},          {0xD9FFFFFF, 0x00240004}, {0xE3000A01, 0},
        {0xD7000002, 0x80008000}, {0xFCFFFFFF, 0xFFFCF279}, {0xE3001201, 0x00002000}, {0xE200001C, 0x00504240},
        {0xE3000800, 0},          {0xE3000A01, 0},          {0xE2001E01, 1},          {0xE3000C00, 0x00080000},
        {0xE3001201, 0x00002000}, {0xE3001402, 0x00000C00}, {0xE3000D01, 0},          {0xE3000F00, 0},
        {0xF9000000, 0x00000010}, {0xE3001801, 0x00000040}, {0xFD10018F, page + 8},   {0xF5101A00, 0x07080200},
        {0xE6000000, 0},          {0xF40C8094, 0x07190128}, {0xE7000000, 0},          {0xF5101A00, 0x00080200},
        {0xF20C8094, 0x00190128}, {0x01004008, f},          {0x05000204, 0},          {0x05000406, 0},
        {0xE7000000, 0}};
    EXPECT_TRUE(test_support::same_display_list(want, capture.take()));
    // Line 13 sits at bit 9 of commands 20 and 24.
    EXPECT_EQ((want[19].w0 >> 9) & 0x1FF, 13u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(read_u32(m, f + 16 * k + 12), 0x000000FFu) << k;
    for (uint32_t k = 4; k < 8; ++k) EXPECT_EQ(read_u32(m, f + 16 * k + 12), 0x11223344u) << k;
}

TEST_F(FeDraw, TileTexelRectanglesFollowTheTileSizeWords) {
    struct Case {
        uint32_t tile, w, h, line;
    };
    // The line value counts 8-byte words for w + 1 texels of two bytes, rounded up: 50 gives 102
    // bytes and 13 words, 64 gives 130 bytes and 17, and 0 still gives 1.
    const Case cases[] = {
        {0, 50, 37, 13},  // the top-left corner
        {63, 50, 37, 13},
        {9, 0, 0, 1},  // before the first open the sizes are zero
        {9, 64, 32, 17},
    };
    uint8_t* m = h.rdram();
    for (const Case& c : cases) {
        write_u32(m, fe_scene::tile_width, c.w);
        write_u32(m, fe_scene::tile_height, c.h);
        h.call(fe_scene_tile_draw, scene, c.tile, 0u);
        const DlCommands got = capture.take();
        // Stops the test on a short list, because the checks below index up to command 24.
        ASSERT_EQ(got.size(), tile_commands);
        const int32_t r = int32_t(c.tile / 8), col = int32_t(c.tile % 8);
        const uint32_t uls = c.w * col, ult = c.h * r, lrs = uls + c.w, lrt = ult + c.h;
        // For tile 9 at 64x32 the corners are (64, 32) and (128, 64), so w0 is 0xF4100080 and w1
        // is 0x07200100. The masks 0xFFF and 0xFFC agree here, as four times a whole texel has its
        // low two bits clear.
        const uint32_t w0 = 0xF4000000 | ((4 * uls) & 0xFFF) << 12 | ((4 * ult) & 0xFFC);
        const uint32_t w1 = 0x07000000 | ((4 * lrs) & 0xFFC) << 12 | ((4 * lrt) & 0xFFC);
        EXPECT_EQ(got[21], (DlCommand{w0, w1})) << c.tile;
        // The same rectangle is set again for tile descriptor 0, so the 7 in the top byte of w1 is
        // masked away.
        EXPECT_EQ(got[24], (DlCommand{0xF2000000 | (w0 & 0xFFFFFF), w1 & 0xFFFFFF})) << c.tile;
        EXPECT_EQ((got[19].w0 >> 9) & 0x1FF, c.line) << c.tile;
        EXPECT_EQ(got[23].w0, got[19].w0) << c.tile;
    }
}

TEST_F(FeDraw, PartDrawsFiveMatricesThenItsTilesAndSkipsAFreeSlot) {
    uint8_t* m = h.rdram();
    const uint32_t p0 = parts;  // tiles 0, 1, 8, 9; centre (-300, -350, 0)
    portrt::write_f32(m, p0 + 0x1B8, -900.0f);
    // Axis 2 sends the -900 offset into y, which is why only that element of the third matrix
    // differs from the plain centre.
    portrt::write_u8(m, p0 + 0x1C8, 2);
    for (uint16_t s : {uint16_t{0}, uint16_t{1}}) {
        portrt::write_u16(m, frame_state::frame_index, s);
        // Index 0x100 still draws part 0: only the low byte selects the part.
        h.call(fe_scene_part_draw, scene, 0x100u);
        const DlCommands got = capture.take();
        ASSERT_EQ(got.size(), part_commands);
        // Each matrix has two 64-byte copies, one per frame index, so a draw for frame 1 must
        // build and reference the second copy.
        const uint32_t o = 64 * s;
        // The first command loads the modelview matrix, replacing what the previous part left
        // there; the other four multiply onto it. The order matters: to the centre, turn, back
        // with the offset, then the two matrices all parts share.
        const DlCommands matrices = {{0xDA380003, p0 + 0x28 + o},
                                     {0xDA380001, p0 + 0xA8 + o},
                                     {0xDA380001, p0 + 0x128 + o},
                                     {0xDA380001, scene + 0x000 + o},
                                     {0xDA380001, scene + 0x080 + o}};
        EXPECT_TRUE(test_support::same_display_list(matrices, DlCommands(got.begin(), got.begin() + 5)));
        const uint32_t tiles_in_order[4] = {0, 1, 8, 9};
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(got[5 + tile_commands * k + 25], (DlCommand{0x01004008, tiles + 128 * tiles_in_order[k]}));
        // The three translations, read raw from the fixed-point blocks.
        const uint32_t to_centre = p0 + 0x28 + o, back = p0 + 0x128 + o, move = scene + o;
        EXPECT_EQ(fixed_element(m, to_centre, 3, 0), -300.0);
        EXPECT_EQ(fixed_element(m, to_centre, 3, 1), -350.0);
        EXPECT_EQ(fixed_element(m, back, 3, 0), 300.0);
        EXPECT_EQ(fixed_element(m, back, 3, 1), -900.0 + 350.0);
        EXPECT_EQ(fixed_element(m, back, 3, 2), 0.0);
        EXPECT_EQ(fixed_element(m, move, 3, 0), 8.0);
        EXPECT_EQ(fixed_element(m, move, 3, 1), -5.0);
        EXPECT_EQ(fixed_element(m, scene + 0x80 + o, 0, 0), 1.0);
        EXPECT_EQ(fixed_element(m, scene + 0x80 + o, 1, 1), 1.0);
    }
    // 0xFF marks a slot as free. Its tile's 29 commands drop out but the five matrices stay,
    // leaving 5 + 87 = 92.
    portrt::write_u8(m, p0 + 2, 0xFF);
    h.call(fe_scene_part_draw, scene, 0u);
    EXPECT_EQ(capture.take().size(), 5 + 3 * tile_commands);
}

TEST_F(FeDraw, AxisChoosesWhereTheOffsetGoes) {
    struct Case {
        uint8_t axis;
        double x, y, z;
    };
    // Part 0's centre is (-300, -350, 0); the offset is 40.
    const Case cases[] = {{1, 340.0, 350.0, 0.0},
                          {2, 300.0, 390.0, 0.0},
                          {3, 300.0, 350.0, 40.0},
                          {0, 300.0, 350.0, 0.0},
                          {7, 300.0, 350.0, 0.0}};
    uint8_t* m = h.rdram();
    portrt::write_f32(m, parts + 0x1B8, 40.0f);
    for (const Case& c : cases) {
        portrt::write_u8(m, parts + 0x1C8, c.axis);
        h.call(fe_scene_part_draw, scene, 0u);
        // Only the matrices matter here, so the commands are dropped. The reads below use the
        // first matrix copy, which relies on the frame index still being 0.
        capture.restart();
        EXPECT_EQ(fixed_element(m, parts + 0x128, 3, 0), c.x) << int(c.axis);
        EXPECT_EQ(fixed_element(m, parts + 0x128, 3, 1), c.y) << int(c.axis);
        EXPECT_EQ(fixed_element(m, parts + 0x128, 3, 2), c.z) << int(c.axis);
    }
}

TEST_F(FeDraw, SceneDrawSendsTheCameraHeaderWithLastFramesPerspectiveValue) {
    uint8_t* m = h.rdram();
    // Fixes the value that counts as the previous frame's, so the first header must carry 0 even
    // though this draw computes a new one.
    portrt::write_u16(m, fe_scene::perspective_norm, 0);
    h.call(fe_scene_draw, scene);
    DlCommands got = capture.take();
    ASSERT_EQ(got.size(), 3 + 16 * part_commands);
    EXPECT_EQ(got[0], (DlCommand{0xDB0E0000, 0}));
    EXPECT_EQ(got[1], (DlCommand{0xDC080008, 0x800D3F10}));
    EXPECT_EQ(got[2], (DlCommand{0xDA380007, 0x80129040}));
    for (uint32_t p = 0; p < 16; ++p)
        EXPECT_EQ(got[3 + part_commands * p], (DlCommand{0xDA380003, parts + 464 * p + 0x28}));
    // Read before the second draw, which computes the value again and would overwrite what its own
    // header has to match.
    const uint16_t norm = read_u16(m, fe_scene::perspective_norm);
    EXPECT_NE(norm, 0);  // what the projection builder computed this frame
    portrt::write_u16(m, frame_state::frame_index, 1);
    h.call(fe_scene_draw, scene);
    got = capture.take();
    EXPECT_EQ(got[0], (DlCommand{0xDB0E0000, norm}));
    EXPECT_EQ(got[2], (DlCommand{0xDA380007, 0x80129080}));
}

TEST_F(FeDraw, SceneTurnsAssembledInTheDrawWhereTheLastPartReportsDone) {
    uint8_t* m = h.rdram();
    h.call(fe_scene_layout, scene);
    // The last part waits 21 frames, moves 18 and reports done in the 40th draw.
    for (int frame = 1; frame < 40; ++frame) {
        h.call(fe_scene_draw, scene);
        // Rewinds the list after each draw; otherwise forty draws of 1939 commands would pile up
        // in one buffer.
        capture.restart();
        ASSERT_EQ(read_u32(m, scene + 0x114), 0u) << frame;
    }
    h.call(fe_scene_draw, scene);
    capture.restart();
    EXPECT_EQ(read_u32(m, scene + 0x114), 1u);
    write_u32(m, scene + 0x114, 2);  // never lowered, never raised past what it is
    h.call(fe_scene_draw, scene);
    EXPECT_EQ(read_u32(m, scene + 0x114), 2u);
}

TEST_F(FeDraw, AtRestEveryPartIsDrawnInPlaceAndTheSceneAssemblesAtOnce) {
    uint8_t* m = h.rdram();
    // No layout has run, so no part has a launch to finish, and the first draw already raises the
    // state word at scene + 0x114 to 1.
    h.call(fe_scene_draw, scene);
    EXPECT_EQ(read_u32(m, scene + 0x114), 1u);
    // Offset 0 and axis 2: M3 undoes the centre exactly, so v' = v + (8, -5, 0).
    for (uint32_t p = 0; p < 16; ++p) {
        const uint32_t a = parts + 464 * p;
        // Comparing the first and third translation with each other checks all 16 parts without
        // listing their centres.
        EXPECT_EQ(fixed_element(m, a + 0x28, 3, 0), -fixed_element(m, a + 0x128, 3, 0)) << p;
        EXPECT_EQ(fixed_element(m, a + 0x28, 3, 1), -fixed_element(m, a + 0x128, 3, 1)) << p;
    }
}

}  // namespace
