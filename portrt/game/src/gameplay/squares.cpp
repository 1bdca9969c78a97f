// The squares of a player's well: the test of a 4 x 4 area, the check after
// a lock and the scan after a clear, the forming of a square with its
// recolouring and sounds, and the pulsing highlight of each square.

#include "game/squares.hpp"

#include <algorithm>

#include "game/block_draw.hpp"
#include "game/board.hpp"
#include "game/error_report.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/image_draw.hpp"
#include "game/math_fixed.hpp"
#include "game/piece.hpp"

namespace game {

namespace {

namespace sq = squares;

// Runs the squares as a state machine over a fixed set of records. square_set_step runs the
// handler of the current state once and returns the stored result. The piece check and the board
// scan both ask square_test about an area and pass a match to square_create, which claims a
// record, writes its index into the sixteen cells and starts the highlight. Cells later leave
// through square_release_cell, and the last one frees the record. square_set_reset has to number
// the records before a square is formed, because the cells refer to them by index.
SquareSet current_set(uint8_t* rdram) { return {rdram, read_u32(rdram, sq::current_set)}; }

uint32_t cell_at(uint8_t* rdram, portrt::RegisterContext* ctx, int32_t column, int32_t row) {
    return call(rdram, ctx, board_cell_get, column, row).v0;
}

void play_sound(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t effect) {
    call(rdram, ctx, sfx_play, board::sfx_player, board::play_sfx_set, effect);
}

// The square-forming passes over the corners of one area, looking for one type.
bool form_first(uint8_t* rdram, portrt::RegisterContext* ctx, const SquareSet& s, int32_t first_column,
                int32_t last_column, int32_t first_row, int32_t last_row, uint8_t kind, uint32_t wanted) {
    // Stops at the first match, so a call forms at most one square. Starting the wait also sets
    // the result to busy, which the caller then leaves as it is.
    for (int32_t r = first_row; r <= last_row; ++r) {
        for (int32_t c = first_column; c <= last_column; ++c) {
            if (call(rdram, ctx, square_test, c, r, kind).v0 == wanted) {
                call(rdram, ctx, square_create, c, r, wanted);
                call(rdram, ctx, square_set_wait_formed, s.addr());
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// A state without a handler, such as idle, leaves the stored result alone, so the last outcome is
// returned again.
SKF_GAME_FUNCTION(square_set_step, 0x8006AD0C, 0x98) {
    const SquareSet s = current_set(rdram);
    switch (s.state()) {
        case SquareSet::check_piece: call(rdram, ctx, square_set_state_check_piece, s.addr()); break;
        case SquareSet::wait_formed: call(rdram, ctx, square_set_state_wait_formed, s.addr()); break;
        case SquareSet::scan_board: call(rdram, ctx, square_set_state_scan_board, s.addr()); break;
        case SquareSet::wait_scanned: call(rdram, ctx, square_set_state_wait_scanned, s.addr()); break;
        default: break;
    }
    set_result(ctx, s.result());
}

SKF_GAME_FUNCTION(square_set_state_check_piece, 0x8006A740, 0x264) {
    const SquareSet s{rdram, arg_u32(ctx, 0)};
    const uint32_t piece = read_u32(rdram, sq::current_piece);
    GuestFrame frame(ctx, 8);
    const uint32_t bounds = frame.addr(0);
    call(rdram, ctx, piece_cell_bounds, piece, bounds);
    const int32_t min_column = read_s16(rdram, bounds), min_row = read_s16(rdram, bounds + 2);
    const int32_t max_column = read_s16(rdram, bounds + 4), max_row = read_s16(rdram, bounds + 6);
    // The corners are limited to areas that contain the whole piece. A piece over columns 4 to 6
    // gives corners from 6 - 3 = 3 up to 4; the outer limits keep the area inside the well.
    const int32_t first_column = std::max(max_column - (sq::side - 1), 0);
    const int32_t last_column = std::min(min_column, sq::last_column);
    const int32_t first_row = std::max(max_row - (sq::side - 1), 0);
    const int32_t last_row = std::min(min_row, sq::last_row);
    const uint8_t kind = read_u8(rdram, piece + sq::piece_kind);
    // All corners are tried for a square of one kind before any is tried for a mixed one, so a
    // mixed match at an earlier corner does not win.
    for (const uint32_t type : {BoardSquare::one_kind, BoardSquare::mixed})
        if (form_first(rdram, ctx, s, first_column, last_column, first_row, last_row, kind, type)) return;
    s.set_result(SquareSet::none_formed);
}

SKF_GAME_FUNCTION(square_set_state_wait_formed, 0x8006A708, 0x38) {
    const SquareSet s{rdram, arg_u32(ctx, 0)};
    // The wait is tested before it is lowered: a wait of 2 gives two busy steps, and the third
    // reports formed and goes idle.
    if (s.wait() > 0) {
        s.set_result(SquareSet::busy);
        s.set_wait(static_cast<uint8_t>(s.wait() - 1));
    } else {
        s.set_state(SquareSet::idle);
        s.set_result(SquareSet::formed);
    }
}

SKF_GAME_FUNCTION(square_set_state_scan_board, 0x8006A9F4, 0x190) {
    const SquareSet s{rdram, arg_u32(ctx, 0)};
    for (const uint32_t type : {BoardSquare::one_kind, BoardSquare::mixed}) {
        for (int32_t r = 0; r <= sq::last_row; ++r) {
            for (int32_t c = 0; c <= sq::last_column; ++c) {
                const BlockCell cell{rdram, cell_at(rdram, ctx, c, r)};
                // The cell is the area's corner, so one that is empty or already in a square rules
                // the area out. Squares made in the first pass are skipped this way in the second.
                if (cell.kind() == BlockCell::kind_empty || cell.square() != BlockCell::no_square) continue;
                // Unlike the piece check, the scan goes on after a match, so one step can form
                // several squares.
                if (call(rdram, ctx, square_test_at_cell, cell.addr()).v0 == type)
                    call(rdram, ctx, square_create, c, r, type);
            }
        }
    }
    s.set_result(SquareSet::scanned);
}

SKF_GAME_FUNCTION(square_set_state_wait_scanned, 0x8006A9BC, 0x38) {
    const SquareSet s{rdram, arg_u32(ctx, 0)};
    if (s.wait() > 0) {
        s.set_result(SquareSet::busy);
        s.set_wait(static_cast<uint8_t>(s.wait() - 1));
    } else {
        s.set_state(SquareSet::idle);
        s.set_result(SquareSet::scanned);
    }
}

SKF_GAME_FUNCTION(square_set_wait_formed, 0x8006A6F0, 0x18) {
    const SquareSet s{rdram, arg_u32(ctx, 0)};
    s.set_wait(SquareSet::wait_frames);
    s.set_state(SquareSet::wait_formed);
    s.set_result(SquareSet::busy);
}

SKF_GAME_FUNCTION(square_set_wait_scanned, 0x8006A9A4, 0x18) {
    const SquareSet s{rdram, arg_u32(ctx, 0)};
    s.set_wait(SquareSet::wait_frames);
    s.set_state(SquareSet::wait_scanned);
    s.set_result(SquareSet::busy);
}

// Returns 0 for no square, otherwise the type. The kind passed in only separates one_kind from
// mixed; it does not reject an area. square_test_at_cell passes the corner's own kind, so there
// one_kind means that all sixteen cells are alike.
SKF_GAME_FUNCTION(square_test, 0x8006A4EC, 0x1D0) {
    const int32_t x = arg_s32(ctx, 0), y = arg_s32(ctx, 1);
    const uint8_t kind = static_cast<uint8_t>(arg_u32(ctx, 2));
    if (x < 0 || x > sq::last_column || y < 0 || y > sq::last_row) {
        call(rdram, ctx, fatal_error_report, sq::corner_message, sq::corner_detail);
        set_result(ctx, 0);
        return;
    }
    uint8_t groups[4] = {0, 0, 0, 0};
    bool same = true;
    for (int32_t r = y; r < y + sq::side; ++r) {
        for (int32_t c = x; c < x + sq::side; ++c) {
            const BlockCell cell{rdram, cell_at(rdram, ctx, c, r)};
            // One flagged cell, or one that belongs to a square already, rejects the whole area,
            // so two squares cannot share a cell.
            if ((cell.flags() & (BlockCell::flag_mark | BlockCell::flag_free)) != 0 ||
                cell.square() != BlockCell::no_square) {
                set_result(ctx, 0);
                return;
            }
            if (cell.kind() != kind) same = false;
            const uint8_t group = cell.group();
            bool placed = false;
            // Collects the distinct group numbers, with 0 as an unused entry. Groups 7, 3, 9 and 5
            // fill the array; a cell of a fifth group finds no entry and the area fails. As long
            // as a group has at most four cells, sixteen cells in four groups are four complete
            // ones.
            for (uint8_t& slot : groups) {
                if (slot == group) {
                    placed = true;
                    break;
                }
                if (slot == 0) {
                    slot = group;
                    placed = true;
                    break;
                }
            }
            if (!placed) {
                set_result(ctx, 0);
                return;
            }
        }
    }
    set_result(ctx, same ? BoardSquare::one_kind : BoardSquare::mixed);
}

SKF_GAME_FUNCTION(square_test_at_cell, 0x8006A6BC, 0x34) {
    const BlockCell cell{rdram, arg_u32(ctx, 0)};
    set_result(ctx, call(rdram, ctx, square_test, cell.column(), cell.row(), cell.kind()).v0);
}

SKF_GAME_FUNCTION(square_create, 0x8006A050, 0x39C) {
    const int32_t x = arg_s32(ctx, 0), y = arg_s32(ctx, 1);
    const uint8_t type = static_cast<uint8_t>(arg_u32(ctx, 2));
    const SquareSet s = current_set(rdram);
    // The capacity doubles as the value for nothing found. On a full set the result is 0 and the
    // cells stay unchanged; otherwise it is the record's address.
    uint32_t found = SquareSet::capacity;
    for (uint32_t i = 0; i < SquareSet::capacity && found == SquareSet::capacity; ++i)
        if (s.square(i).type() == BoardSquare::free) found = i;
    if (found == SquareSet::capacity) {
        call(rdram, ctx, fatal_error_report, sq::full_message, sq::full_detail);
        set_result(ctx, 0);
        return;
    }
    const BoardSquare square = s.square(found);
    square.set_type(type);
    GuestFrame frame(ctx, 0x20);
    const uint32_t colours = frame.addr(0), point = frame.addr(0x10), screen = frame.addr(0x18);
    const uint32_t source = type == BoardSquare::mixed ? sq::mixed_colours : sq::one_kind_colours;
    for (uint32_t k = 0; k < sq::colour_set_size; k += 2) write_u16(rdram, colours + k, read_u16(rdram, source + k));
    // A cell is 256 units here and the point lies half a cell before the corner: x = 3 gives 640,
    // or 2.5 cells, and x = 0 gives -128, stored as a signed halfword.
    write_u16(rdram, point, static_cast<uint16_t>(x * 256 - 128));
    write_u16(rdram, point + 2, static_cast<uint16_t>(y * 256 - 128));
    write_u16(rdram, point + 4, 0);
    call(rdram, ctx, block_grid_to_screen, screen, point);
    // The scale has 8 fraction bits: 0x0A00 gives a cell size of 10, one of the three sizes that
    // square_highlight_start accepts.
    const uint32_t cell_size =
        read_u16(rdram, read_u32(rdram, sq::current_transform) + sq::transform_scale) >> 8;
    call(rdram, ctx, square_highlight_start, square.at(BoardSquare::highlight), read_u32(rdram, screen), cell_size);
    for (int32_t r = y; r < y + sq::side; ++r) {
        for (int32_t c = x; c < x + sq::side; ++c) {
            const BlockCell cell{rdram, cell_at(rdram, ctx, c, r)};
            cell.set_square(square.index());
            const uint32_t object = cell.display();
            const int32_t level = read_s16(rdram, object + sq::object_level);
            // The distance to 255 is cut into 16 steps, rounded towards zero: a level of 95 gives
            // 10, a level of 100 gives 9.
            write_u16(rdram, object + sq::object_fade, static_cast<uint16_t>((255 - level) / 16));
            call(rdram, ctx, block_sprite_fade_colours, object + sq::object_sprite, colours, sq::fade_frames);
        }
    }
    const uint32_t corner = cell_at(rdram, ctx, x, y);
    for (int32_t r = y; r < y + sq::side; ++r) {
        for (int32_t c = x; c < x + sq::side; ++c) {
            const BlockCell cell{rdram, cell_at(rdram, ctx, c, r)};
            call(rdram, ctx, group_merge, corner, cell.addr());
            call(rdram, ctx, board_cell_touch, cell.column(), cell.row());
        }
    }
    // Counts the cells still in the square; square_release_cell lowers it and frees the record at
    // 0.
    square.set_cells(16);
    s.set_live(static_cast<uint8_t>(s.live() + 1));
    play_sound(rdram, ctx, sq::sound_square);
    if (type == BoardSquare::one_kind) play_sound(rdram, ctx, sq::sound_one_kind);
    set_result(ctx, square.addr());
}

SKF_GAME_FUNCTION(square_highlight_start, 0x8006B050, 0x1F8) {
    const SquareHighlight hl{rdram, arg_u32(ctx, 0)};
    const uint32_t point = arg_u32(ctx, 1);
    const uint8_t size = static_cast<uint8_t>(arg_u32(ctx, 2));
    hl.set_active(1);
    hl.set_frames_left(sq::pulse_frames);
    hl.set_phase(0);
    hl.set_step(sq::pulse_step);
    hl.set_alpha_factor(255);
    const int32_t w = read_u16(rdram, read_u32(rdram, sq::highlight_image));
    // The point packs x into the upper half and y into the lower half. The casts restore the sign,
    // so a position left of or above the screen stays negative.
    const int32_t px = static_cast<int16_t>(point >> 16), py = static_cast<int16_t>(point & 0xFFFF);
    // The image's frame and the area it is centred on, by cell size.
    struct Placement {
        uint8_t size, frame;
        int32_t area, half;
    };
    // The area is four cells wide, for example 4 x 10 = 40. At that size an image 48 wide moves 4
    // pixels left and 4 up, which centres it; its height is taken to equal its width. The point
    // counts quarter pixels, hence the shift by 2.
    constexpr Placement placements[] = {{8, 2, 32, 16}, {11, 0, 44, 22}, {10, 1, 40, 20}};
    for (const Placement& p : placements) {
        if (p.size != size) continue;
        hl.set_frame(p.frame);
        hl.set_x(static_cast<int16_t>((px >> 2) - ((w - p.area) >> 1)));
        hl.set_y(static_cast<int16_t>((py >> 2) - (w / 2 - p.half)));
        return;
    }
    call(rdram, ctx, fatal_error_report, sq::size_message, sq::size_detail);
}

SKF_GAME_FUNCTION(square_highlight_step, 0x8006AF00, 0x70) {
    const SquareHighlight hl{rdram, arg_u32(ctx, 0)};
    const uint32_t n = arg_u32(ctx, 1);
    if (hl.active() == 0) return;
    // The advance is limited to the frames left: with 3 left and n = 5, k is 3. The byte cannot
    // wrap, and the phase ends at the same point however the frames are grouped.
    const uint32_t k = std::min<uint32_t>(n, hl.frames_left());
    hl.set_frames_left(static_cast<uint8_t>(hl.frames_left() - k));
    if (hl.frames_left() == 0) hl.set_active(0);
    hl.set_phase(static_cast<uint16_t>(hl.phase() + hl.step() * k));
}

SKF_GAME_FUNCTION(square_highlight_draw, 0x8006AF70, 0xE0) {
    const SquareHighlight hl{rdram, arg_u32(ctx, 0)};
    if (hl.active() == 0) return;
    const int32_t v = static_cast<int16_t>(call(rdram, ctx, sin_fixed, hl.phase()).v0);
    int32_t alpha = v * sq::pulse_peak >> 15;
    // 255 stands for full strength and skips the scaling, because 200 * 255 >> 8 would give 199. A
    // factor of 128 turns 100 into 50.
    if (hl.alpha_factor() != 255) alpha = alpha * hl.alpha_factor() >> 8;
    const uint32_t dl = frame_state::frame_dl_write_ptr;
    call(rdram, ctx, sprite_mode_begin, dl);
    call(rdram, ctx, image_draw, dl, read_u32(rdram, sq::highlight_image), 0u, static_cast<int32_t>(hl.x()),
         static_cast<int32_t>(hl.y()), 255u, 255u, 255u, alpha);
    call(rdram, ctx, sprite_mode_end, dl);
}

SKF_GAME_FUNCTION(square_set_update, 0x8006ADEC, 0x6C) {
    const SquareSet s{rdram, arg_u32(ctx, 0)};
    const uint32_t n = arg_u32(ctx, 1);
    for (uint32_t i = 0; i < SquareSet::capacity; ++i)
        if (s.square(i).type() != BoardSquare::free)
            call(rdram, ctx, square_highlight_step, s.square(i).at(BoardSquare::highlight), n);
}

SKF_GAME_FUNCTION(square_set_draw, 0x8006AE58, 0x64) {
    const SquareSet s{rdram, arg_u32(ctx, 0)};
    for (uint32_t i = 0; i < SquareSet::capacity; ++i)
        if (s.square(i).type() != BoardSquare::free)
            call(rdram, ctx, square_highlight_draw, s.square(i).at(BoardSquare::highlight));
}

// Reaches only the squares in use; one formed later starts at 255.
SKF_GAME_FUNCTION(square_set_alpha, 0x8006AEBC, 0x44) {
    const SquareSet s{rdram, arg_u32(ctx, 0)};
    const uint8_t alpha = static_cast<uint8_t>(arg_u32(ctx, 1));
    for (uint32_t i = 0; i < SquareSet::capacity; ++i)
        if (s.square(i).type() != BoardSquare::free)
            SquareHighlight{rdram, s.square(i).at(BoardSquare::highlight)}.set_alpha_factor(alpha);
}

SKF_GAME_FUNCTION(square_set_reset, 0x8006ADA4, 0x40) {
    const SquareSet s{rdram, arg_u32(ctx, 0)};
    s.set_live(0);
    for (uint32_t i = 0; i < SquareSet::capacity; ++i) {
        // square_create writes this index into the cells, so it has to match the record's place in
        // the array. The highlights need no reset: updating and drawing skip free records.
        s.square(i).set_index(static_cast<uint8_t>(i));
        s.square(i).set_type(BoardSquare::free);
    }
}

// Must run once per live square, as it lowers the live count without a test.
SKF_GAME_FUNCTION(square_free, 0x8006A3EC, 0x24) {
    BoardSquare{rdram, arg_u32(ctx, 0)}.set_type(BoardSquare::free);
    const SquareSet s = current_set(rdram);
    s.set_live(static_cast<uint8_t>(s.live() - 1));
}

SKF_GAME_FUNCTION(square_release_cell, 0x8006A410, 0x6C) {
    const BoardSquare square{rdram, arg_u32(ctx, 0)};
    // A record already freed is left alone; its cell count of 0 would otherwise wrap to 255.
    if (square.type() == BoardSquare::free) return;
    square.set_cells(static_cast<uint8_t>(square.cells() - 1));
    if (square.cells() == 0) call(rdram, ctx, square_free, square.addr());
}

SKF_GAME_FUNCTION(square_colour_set, 0x8006A47C, 0x70) {
    switch (BoardSquare{rdram, arg_u32(ctx, 0)}.type()) {
        case BoardSquare::one_kind: set_result(ctx, sq::one_kind_colours); break;
        case BoardSquare::mixed: set_result(ctx, sq::mixed_colours); break;
        default:
            call(rdram, ctx, fatal_error_report, sq::colour_message, sq::colour_detail);
            set_result(ctx, 0);
            break;
    }
}

// Only the low byte is tested: 0x105 is judged as 5.
SKF_GAME_FUNCTION(square_index_valid, 0x8006AB84, 0x20) {
    set_result(ctx, (arg_u32(ctx, 0) & 0xFF) < SquareSet::capacity ? 1 : 0);
}

SKF_GAME_FUNCTION(square_marks_clear, 0x8006ABF4, 0x38) {
    const SquareSet s = current_set(rdram);
    for (uint32_t i = 0; i < SquareSet::capacity; ++i) s.square(i).set_mark(0);
}

// A square marked more than once still counts once, which makes this a count of distinct squares
// marked since square_marks_clear last ran.
SKF_GAME_FUNCTION(square_marks_count, 0x8006ABA4, 0x50) {
    const SquareSet s = current_set(rdram);
    uint32_t count = 0;
    for (uint32_t i = 0; i < SquareSet::capacity; ++i)
        if (s.square(i).mark() != 0) ++count;
    set_result(ctx, count);
}

}  // namespace game
