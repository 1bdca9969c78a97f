// The split-screen layout: where each player's board stands for one to four
// players, its transform, previews and score text, and the BoardView's
// matrices and scissor emitted before the board is drawn.

#include <cstdint>

#include "game/block_draw.hpp"
#include "game/next_queue.hpp"
#include "game/display_list.hpp"
#include "game/error_report.hpp"
#include "game/frame.hpp"
#include "game/kit.hpp"
#include "game/math_fixed.hpp"

namespace game {

namespace {
namespace bv = board_view;

// The unit depends on the table: quarter pixels in board_origins, pixels in the preview entries,
// grid coordinates in many_player_previews.
struct Point {
    int16_t x, y;
};

// Board origins in quarter pixels by player count (rows 1-4) and index.
constexpr Point board_origins[4][4] = {
    {{332, 144}, {0, 0}, {0, 0}, {0, 0}},
    {{228, 172}, {988, 172}, {0, 0}, {0, 0}},
    {{136, 272}, {472, 272}, {808, 272}, {0, 0}},
    {{136, 272}, {472, 272}, {808, 272}, {1144, 272}},
};
// How many entries of each board_origins row are real. board_view_place checks against this, so
// the {0, 0} fillers are never used as an origin.
constexpr uint32_t origins_in_row[4] = {1, 2, 3, 4};

// Settings for one player count. The scores field says how many entries of score are filled, and
// finish_layout will not read past it.
struct LayoutRow {
    uint16_t scale;
    uint8_t far_alpha, near_alpha;
    uint16_t far_scale, near_scale;
    Point score[4];
    uint32_t scores;
};
// Indexed by player count minus one.
constexpr LayoutRow layouts[4] = {
    {0xB00, 255, 255, 192, 192, {{295, 183}}, 1},
    {0xA00, 255, 255, 192, 192, {{169, 186}, {169, 217}}, 2},
    {0x800, 128, 255, 128, 216, {{39, 248}, {123, 248}, {207, 248}}, 3},
    {0x800, 192, 255, 128, 216, {{39, 248}, {123, 248}, {207, 248}, {292, 248}}, 4},
};
// Shared by the three- and four-player layouts whatever the theme. The last two points are equal,
// just as previews_from_entry repeats its end point.
constexpr Point many_player_previews[4] = {{256, -1280}, {1152, -1280}, {2048, -1280}, {2048, -1280}};

uint32_t view(uint8_t* rdram) { return read_u32(rdram, bv::current_view); }
uint8_t player_index(uint8_t* rdram) { return read_u8(rdram, bv::player_index); }

// The transform steps every layout begins with.
void place_transform(uint8_t* rdram, portrt::RegisterContext* ctx, uint16_t scale) {
    const uint32_t v = view(rdram);
    call(rdram, ctx, block_transform_set_scale, uint32_t{scale});
    call(rdram, ctx, block_transform_set_origin, int32_t{bv::grid_origin_x}, int32_t{bv::grid_origin_y});
    // Reads the origin that board_view_place stored in the view, so that call has to come first;
    // otherwise the board is drawn with the previous origin.
    call(rdram, ctx, block_transform_set_offset, int32_t{read_s16(rdram, v + bv::origin_x)},
         int32_t{read_s16(rdram, v + bv::origin_y)});
    // Called once, after scale, origin and offset have all been set.
    call(rdram, ctx, block_transform_update);
}

// Preview positions from a table entry of two screen points A and C in
// pixels: A, their midpoint B, C and C again, each as a grid point.
void previews_from_entry(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t layout, uint32_t entry) {
    const Point a{read_s16(rdram, entry), read_s16(rdram, entry + 2)};
    const Point c{read_s16(rdram, entry + 4), read_s16(rdram, entry + 6)};
    // The sum is cut to 16 bits before halving, and the shift rounds down: 10 and 13 give 11, -1
    // and -2 give -2.
    const Point b{static_cast<int16_t>(static_cast<int16_t>(a.x + c.x) >> 1),
                  static_cast<int16_t>(static_cast<int16_t>(a.y + c.y) >> 1)};
    const Point points[4] = {a, b, c, c};
    // Multiplying by 4 turns pixels into quarter pixels, the unit of the board origins. Each
    // result fills one 4-byte slot at the start of the layout record.
    for (uint32_t i = 0; i < 4; ++i)
        call(rdram, ctx, block_screen_xy_to_grid, layout + 4 * i, int32_t{points[i].x} * 4, int32_t{points[i].y} * 4);
}

// Corrupted progress data could hold a theme of 8 or more; the tables hold
// eight themes, so such a theme reads theme 0's entries.
uint32_t theme_of(uint32_t a0) {
    // Only the low byte counts: 0x103 is theme 3, while 0x108 becomes 8 and falls back to 0.
    const uint32_t theme = a0 & 0xFF;
    return theme < bv::theme_count ? theme : 0;
}

void finish_layout(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t layout, const LayoutRow& row) {
    write_u8(rdram, layout + bv::layout_far_alpha, row.far_alpha);
    write_u8(rdram, layout + bv::layout_near_alpha, row.near_alpha);
    write_u16(rdram, layout + bv::layout_far_scale, row.far_scale);
    write_u16(rdram, layout + bv::layout_near_scale, row.near_scale);
    // The record must be complete by now: the callers have filled the four preview points, and the
    // lines above add the alphas and scales.
    call(rdram, ctx, next_queue_set_layout, layout);
    const uint32_t index = player_index(rdram);
    // An index without a score entry leaves the stored score position as it was; the layout has
    // already been handed over.
    if (index >= row.scores) return;
    const uint32_t stats = read_u32(rdram, bv::current_stats);
    write_u16(rdram, stats + bv::score_x, static_cast<uint16_t>(row.score[index].x));
    write_u16(rdram, stats + bv::score_y, static_cast<uint16_t>(row.score[index].y));
}

void layout_from_table(uint8_t* rdram, portrt::RegisterContext* ctx, const LayoutRow& row, uint32_t entry) {
    place_transform(rdram, ctx, row.scale);
    // Borrows 0x18 bytes of guest stack for the layout record, because the called functions take
    // guest addresses and could not use a host variable.
    GuestFrame frame(ctx, 0x18);
    const uint32_t layout = frame.addr(0);
    previews_from_entry(rdram, ctx, layout, entry);
    finish_layout(rdram, ctx, layout, row);
}

// Counterpart of layout_from_table for constant previews. They are already grid points, so they
// are written directly without the screen conversion.
void layout_fixed(uint8_t* rdram, portrt::RegisterContext* ctx, const LayoutRow& row) {
    place_transform(rdram, ctx, row.scale);
    GuestFrame frame(ctx, 0x18);
    const uint32_t layout = frame.addr(0);
    for (uint32_t i = 0; i < 4; ++i) {
        write_u16(rdram, layout + 4 * i, static_cast<uint16_t>(many_player_previews[i].x));
        write_u16(rdram, layout + 4 * i + 2, static_cast<uint16_t>(many_player_previews[i].y));
    }
    finish_layout(rdram, ctx, layout, row);
}

// The console's truncating float-to-word conversion, out of range giving the
// invalid-operation result.
int32_t truncate_word(float value) {
    // Written as a negated range test so that NaN also lands here. The upper bound is strict
    // because 2147483648 does not fit in int32_t, and casting such a value would be undefined.
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return 0x7FFFFFFF;
    return static_cast<int32_t>(value);
}
uint32_t scissor_coordinate(int64_t pixels) {
    // Gives quarter pixels in 12 bits: 319 becomes 1276, or 0x4FC. The mask keeps a large or
    // negative value out of the neighbouring bits of the command word, so 1024 wraps to 0 and -1
    // becomes 0xFFC.
    return static_cast<uint32_t>(truncate_word(static_cast<float>(pixels) * 4.0f)) & 0xFFF;
}
}  // namespace

SKF_GAME_FUNCTION(player_layout_setup, 0x80060598, 0xBC) {
    const uint32_t theme = arg_u32(ctx, 0) & 0xFF;
    // Has to precede the layout call, since place_transform reads the origin this stores. For a
    // count outside 1 to 4 it changes nothing, and the switch below reports the error.
    call(rdram, ctx, board_view_place);
    switch (read_u8(rdram, bv::player_count)) {
        case 1: call(rdram, ctx, layout_one_player, theme); break;
        case 2: call(rdram, ctx, layout_two_players, theme); break;
        case 3: call(rdram, ctx, layout_three_players, theme); break;
        case 4: call(rdram, ctx, layout_four_players, theme); break;
        default: call(rdram, ctx, fatal_error_report, bv::bad_count_message, bv::bad_count_detail); break;
    }
}

SKF_GAME_FUNCTION(board_view_place, 0x8005FAE0, 0x190) {
    const uint32_t count = read_u8(rdram, bv::player_count);
    uint32_t index = player_index(rdram);
    if (count < 1 || count > 4) return;
    if (count == 1) index = 0;  // one board stands in the middle whatever its index
    // An index beyond the players in the game keeps the view's old origin, for example index 2
    // with two players.
    if (index >= origins_in_row[count - 1]) return;
    const Point origin = board_origins[count - 1][index];
    const uint32_t v = view(rdram);
    write_u16(rdram, v + bv::origin_x, static_cast<uint16_t>(origin.x));
    write_u16(rdram, v + bv::origin_y, static_cast<uint16_t>(origin.y));
}

SKF_GAME_FUNCTION(layout_one_player, 0x8005FEA0, 0x1BC) {
    // A theme's entry is 8 bytes: two points of two 16-bit coordinates.
    layout_from_table(rdram, ctx, layouts[0], bv::preview_one + 8 * theme_of(arg_u32(ctx, 0)));
}

SKF_GAME_FUNCTION(layout_two_players, 0x8006005C, 0x228) {
    // Each theme has two 8-byte entries, one per player: theme 2 with player 1 reads at offset 2 *
    // 16 + 8 = 40.
    layout_from_table(rdram, ctx, layouts[1],
                      bv::preview_two + 16 * theme_of(arg_u32(ctx, 0)) + 8 * uint32_t{player_index(rdram)});
}

// The theme passed by player_layout_setup is not read here or in the four-player layout.
SKF_GAME_FUNCTION(layout_three_players, 0x80060284, 0x174) { layout_fixed(rdram, ctx, layouts[2]); }

SKF_GAME_FUNCTION(layout_four_players, 0x800603F8, 0x1A0) { layout_fixed(rdram, ctx, layouts[3]); }

SKF_GAME_FUNCTION(board_view_apply, 0x8005FC78, 0x1F0) {
    const uint32_t v = view(rdram);
    // Both matrices are rebuilt on every call, so anything stored in them earlier is lost.
    call(rdram, ctx, mtx_identity_fixed, v + bv::projection);
    call(rdram, ctx, mtx_identity_fixed, v + bv::modelview);
    write_u16(rdram, v + bv::normaliser, 0xFFFF);
    const DisplayListWriter dl{rdram, frame_state::frame_dl_write_ptr};
    // The list receives the matrices' addresses, not their contents. They must stay unchanged in
    // the view until the list has been processed.
    dl.append(0xDA380007, v + bv::projection);
    dl.append(0xDB0E0000, read_u16(rdram, v + bv::normaliser));
    dl.append(0xDA380003, v + bv::modelview);
    // Widened to 64 bits so that subtracting 1 from the right or bottom edge cannot overflow, even
    // for the smallest 32-bit value.
    const int64_t left = read_s32(rdram, bv::screen_rect), top = read_s32(rdram, bv::screen_rect + 4);
    const int64_t right = read_s32(rdram, bv::screen_rect + 8), bottom = read_s32(rdram, bv::screen_rect + 12);
    // The horizontal coordinate sits in bits 12 to 23 and the vertical in bits 0 to 11. Right and
    // bottom are one past the last pixel, hence the - 1: an edge of 320 is sent as 319, or 0x4FC.
    dl.append(0xED000000 | scissor_coordinate(left) << 12 | scissor_coordinate(top),
              scissor_coordinate(right - 1) << 12 | scissor_coordinate(bottom - 1));
}

SKF_GAME_FUNCTION(board_view_origin, 0x8005FE68, 0x38) {
    const uint32_t out = arg_u32(ctx, 0), v = arg_u32(ctx, 1);
    // Converts quarter pixels to whole pixels, rounding down: 332 gives 83. The view comes from
    // the second argument and need not be the current one.
    const int16_t x = static_cast<int16_t>(read_s16(rdram, v + bv::origin_x) >> 2);
    const int16_t y = static_cast<int16_t>(read_s16(rdram, v + bv::origin_y) >> 2);
    // Byte by byte: the caller's record need not be aligned.
    write_u8(rdram, out + 0, static_cast<uint8_t>(static_cast<uint16_t>(x) >> 8));
    write_u8(rdram, out + 1, static_cast<uint8_t>(x));
    write_u8(rdram, out + 2, static_cast<uint8_t>(static_cast<uint16_t>(y) >> 8));
    write_u8(rdram, out + 3, static_cast<uint8_t>(y));
    set_result(ctx, out);
}

SKF_GAME_FUNCTION(board_view_reset_projection, 0x8005FA80, 0x38) {
    const uint32_t v = view(rdram);
    call(rdram, ctx, mtx_identity_fixed, v + bv::projection);
    // Reset along with the matrix, because board_view_apply sends the two together. Nothing is
    // added to the display list here.
    write_u16(rdram, v + bv::normaliser, 0xFFFF);
}

SKF_GAME_FUNCTION(board_view_reset_modelview, 0x8005FAB8, 0x28) {
    // Changes only the matrix in the view; the projection and normaliser stay as they are.
    call(rdram, ctx, mtx_identity_fixed, view(rdram) + bv::modelview);
}

}  // namespace game
