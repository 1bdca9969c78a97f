// Square building for the computer player: the 4 x 4 windows where a square
// can still be finished (sites), the pattern tables that judge a site's
// contents, the look-ahead for a site that lacks one piece, and the ranking
// of the placements that build on a site.

#include <algorithm>
#include <array>

#include "game/cpu_plan.hpp"
#include "game/error_report.hpp"
#include "game/next_queue.hpp"
#include "game/piece.hpp"

namespace game {

namespace {

namespace cp = cpu_copy;
namespace st = cpu_sites;
namespace sq = cpu_square_tables;

// The last positions keep the window inside the well: column 6 covers columns 6 to 9, and row 16
// covers rows 16 to 19.
constexpr uint32_t window = 4, max_groups = 4, last_window_column = 6, last_window_row = 16;
// Read back as a signed byte this is -1, which the pattern match accepts against any template
// cell.
constexpr uint32_t no_kind = 0xFF;
constexpr uint32_t pieces_in_square = 4;
// The mixed templates fill the space up to the trial shape table.
constexpr uint32_t mixed_template_end = cpu_score::trial_shapes;
// Number of whole templates that fit in the area, used to cap the template ranges read from the
// table.
constexpr uint32_t mixed_template_count = (mixed_template_end - sq::mixed) / sq::cells;
// Bytes the look-ahead tests a joining kind against: the five one-kind masks
// and the fourteen bytes after them, as the game reads them.
constexpr uint32_t join_mask_bytes = 19;
constexpr int16_t one_kind_points = 20, mixed_points = 10, next_kind_points = 20;

uint32_t board_copy(const uint8_t* rdram) { return read_u32(rdram, cpu_player::board_copy_pointer); }
// There is no bounds check here, so callers must have rejected columns and rows outside the well
// first.
uint8_t copy_state(const uint8_t* rdram, uint32_t column, uint32_t row) {
    const uint32_t cell = cp::cell(static_cast<int32_t>(row), static_cast<int32_t>(column));
    return read_u8(rdram, board_copy(rdram) + cell + cp::state);
}

// A site list has two layers: slots that hold the coordinates and stay put, and an order list of
// slot numbers that is packed from the front. Other functions name a site by its position in the
// order list, not by its slot.
uint32_t slot_at(uint32_t list, uint32_t s) { return list + st::slots + st::slot_size * s; }
uint8_t site_count(const uint8_t* rdram, uint32_t list) { return read_u8(rdram, list + st::count); }
uint8_t site_order(const uint8_t* rdram, uint32_t list, uint32_t i) { return read_u8(rdram, list + st::order + i); }

// The window's left column and top row.
struct Site {
    uint8_t x, y;
};
Site site_of_order(const uint8_t* rdram, uint32_t list, uint32_t i) {
    // The remainder keeps the lookup inside the slot table whatever byte the order list holds.
    const uint32_t slot = slot_at(list, site_order(rdram, list, i) % st::capacity);
    return {read_u8(rdram, slot + st::slot_x), read_u8(rdram, slot + st::slot_y)};
}

// square_window_check's three answers, read back from guest cells.
struct WindowAnswer {
    bool viable;
    uint8_t mixed, count, mask;
};
// The cells are cleared first because the check writes count and mask only for a viable window.
// For a rejected one both read 0, while mixed may already have been set, so callers must look at
// viable before the rest.
WindowAnswer check_window(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t x, uint32_t y) {
    GuestFrame frame(ctx, 8);
    const uint32_t mixed = frame.addr(0), count = frame.addr(1), mask = frame.addr(2);
    write_u8(rdram, mixed, 0);
    write_u8(rdram, count, 0);
    write_u8(rdram, mask, 0);
    const bool viable = call(rdram, ctx, square_window_check, x, y, mixed, count, mask).v0 != 0;
    return {viable, read_u8(rdram, mixed), read_u8(rdram, count), read_u8(rdram, mask)};
}

// Measures the empty region that contains the window's top left cell, and gives 0 if that cell is
// filled. Callers want a multiple of four, since pieces of four cells cannot fill anything else: 8
// or 0 passes, 6 does not.
uint32_t empty_region(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t x, uint32_t y) {
    GuestFrame frame(ctx, sq::cells);
    for (uint32_t i = 0; i < sq::cells; ++i) write_u8(rdram, frame.addr(i), 0);
    return call(rdram, ctx, square_empty_region_size, frame.addr(0), x, y, x, y).v0 & 0xFF;
}

// The window's kinds by cell (4 * dx + dy), 0xFF where the copy is empty.
void build_kind_grid(uint8_t* rdram, uint32_t grid, uint32_t x, uint32_t y) {
    const uint32_t copy = board_copy(rdram);
    // The grid runs down each column in turn, the same layout as the templates it is compared
    // with. The cell two columns right and one row down lands at byte 9.
    for (uint32_t dx = 0; dx < window; ++dx) {
        for (uint32_t dy = 0; dy < window; ++dy) {
            const uint32_t cell = copy + cp::cell(static_cast<int32_t>(y + dy), static_cast<int32_t>(x + dx));
            const uint8_t kind = read_u8(rdram, cell + cp::state) == cp::empty ? no_kind : read_u8(rdram, cell + cp::kind);
            write_u8(rdram, grid + window * dx + dy, kind);
        }
    }
}

// Gives 0 when either pointer on the way to the table is null, which makes rank_candidate skip the
// entry.
uint32_t ranked_entry(const uint8_t* rdram, uint32_t n) {
    const uint32_t holder = read_u32(rdram, cpu_player::ranked_pointer);
    if (holder == 0) return 0;
    const uint32_t array = read_u32(rdram, holder);
    return array == 0 ? 0 : array + cpu_ranked::size * n;
}

// Entry n := {score, the candidate, the trial piece's leftmost column and lowest row}.
void rank_candidate(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t n, int16_t score, uint32_t column,
                    uint32_t row, uint32_t rotation) {
    namespace rk = cpu_ranked;
    const uint32_t entry = ranked_entry(rdram, n);
    if (entry == 0) return;
    write_u16(rdram, entry + rk::score, static_cast<uint16_t>(score));
    write_u8(rdram, entry + rk::column, static_cast<uint8_t>(column));
    write_u8(rdram, entry + rk::row, static_cast<uint8_t>(row));
    write_u8(rdram, entry + rk::rotation, static_cast<uint8_t>(rotation));
    // The bounds are taken from the trial piece, so a candidate has to be ranked while its stamp
    // is still in the board copy, before the erase.
    call(rdram, ctx, cpu_trial_bounds, entry + rk::left, 0u, 0u, entry + rk::bottom);
}

// False means that nothing was stamped. The caller must then not erase, or it would empty cells
// that belong to real blocks.
bool stamp(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t column, uint32_t row, uint32_t rotation) {
    return call(rdram, ctx, cpu_trial_stamp, column, row, rotation, uint32_t{cp::trial}).v0 != 0;
}
void erase(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t column, uint32_t row, uint32_t rotation) {
    call(rdram, ctx, cpu_trial_stamp, column, row, rotation, uint32_t{cp::empty});
}

// Does a site's new content, after a look-ahead placement, match a pattern
// whose own look-ahead passes: one-kind patterns first when it is not mixed,
// then the mixed groups.
bool new_content_matches(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t site, const WindowAnswer& w,
                         uint32_t flag) {
    // The first pattern that matches decides: its look-ahead result is returned and later patterns
    // are not tried. This function and square_fill_possible call each other, but only one level
    // deep. The look-ahead gets here from a window of three pieces with a fourth added, and for a
    // count of four the inner call returns at once.
    GuestFrame frame(ctx, sq::cells + 8);
    const uint32_t grid = frame.addr(0), score = frame.addr(sq::cells);
    build_kind_grid(rdram, grid, read_u8(rdram, site), read_u8(rdram, site + 1));
    // The inner call gets a score cell of its own, so it cannot touch the caller's running score.
    write_u16(rdram, score, 0);
    if (w.mixed == 0) {
        for (uint32_t p = 0; p < sq::one_kind_count; ++p) {
            if (call(rdram, ctx, square_pattern_match, grid, 0u, uint32_t{w.mask}, p).v0 != 0)
                return call(rdram, ctx, square_fill_possible, site, 0u, uint32_t{w.count}, uint32_t{w.mask}, score,
                            flag)
                           .v0 != 0;
        }
    }
    for (uint32_t p = 0; p < sq::mixed_count; ++p) {
        if ((call(rdram, ctx, square_pattern_match, grid, 1u, uint32_t{w.mask}, p).v0 & 0xFF) != 0)
            return call(rdram, ctx, square_fill_possible, site, 1u, uint32_t{w.count}, uint32_t{w.mask}, score,
                        flag)
                       .v0 != 0;
    }
    return false;
}

bool kind_may_join(const uint8_t* rdram, uint8_t mask, uint32_t kind) {
    // The kind becomes one bit in a byte, so kinds must be below 8. Mask 0x04 joined by kind 4
    // gives 0x14. This is a coarse filter to skip hopeless kinds early; the trial placements do
    // the exact tests.
    const auto joined = static_cast<uint8_t>(mask | (1u << kind));
    for (uint32_t p = 0; p < sq::one_kind_count; ++p)
        if (joined == read_u8(rdram, sq::kind_mask + p)) return true;
    for (uint32_t i = 0; i < join_mask_bytes; ++i)
        if ((joined & read_u8(rdram, sq::kind_mask + i)) != 0) return true;
    return false;
}

}  // namespace

// A window is viable when it holds no block of a finished square, touches at most four pieces, and
// contains at least four cells of each piece it touches. Pieces are told apart by the group id in
// their cells. An empty window is viable, with count 0 and mask 0.
SKF_GAME_FUNCTION(square_window_check, 0x80041B48, 0x258) {
    const uint32_t x = arg_u32(ctx, 0) & 0xFF, y = arg_u32(ctx, 1) & 0xFF;
    const uint32_t mixed = arg_u32(ctx, 2), count = arg_u32(ctx, 3), mask_out = stack_arg_u32(rdram, ctx, 4);
    // The arguments are cut to bytes, so a coordinate of -1 arrives as 255 and is rejected here
    // before any cell is read.
    if (x > last_window_column || y > last_window_row) {
        set_result(ctx, 0);
        return;
    }
    write_u8(rdram, mixed, 0);
    std::array<uint8_t, max_groups> ids{}, cells{};
    uint32_t groups = 0;
    uint8_t mask = 0, last_kind = 0;
    const uint32_t copy = board_copy(rdram);
    for (uint32_t row = y; row < y + window; ++row) {
        for (uint32_t column = x; column < x + window; ++column) {
            const uint32_t cell = copy + cp::cell(static_cast<int32_t>(row), static_cast<int32_t>(column));
            const uint8_t state = read_u8(rdram, cell + cp::state);
            if (state == cp::square_block) {
                set_result(ctx, 0);
                return;
            }
            if (state == cp::empty) continue;
            const uint8_t kind = read_u8(rdram, cell + cp::kind), id = read_u8(rdram, cell + cp::group);
            // Each filled cell is compared with the kind of the piece found last. In a window of a
            // single kind they never differ; otherwise the first cell of another kind sets the
            // mark, and nothing in the scan clears it again.
            if (groups > 0 && kind != last_kind) write_u8(rdram, mixed, 1);
            uint32_t g = 0;
            while (g < groups && ids[g] != id) ++g;
            if (g < groups) {
                ++cells[g];
                continue;
            }
            // Four whole pieces already fill the 16 cells, so a fifth group means that some piece
            // reaches outside the window.
            if (groups == max_groups) {
                set_result(ctx, 0);
                return;
            }
            ids[groups] = id;
            cells[groups] = 1;
            ++groups;
            last_kind = kind;
            mask = static_cast<uint8_t>(mask | (1u << kind));
        }
    }
    // Every piece in the window must lie wholly inside it.
    for (uint32_t g = 0; g < groups; ++g) {
        // A piece with three cells inside and one outside counts 3 here, and the window is
        // rejected because the square could not be made of whole pieces.
        if (cells[g] < pieces_in_square) {
            set_result(ctx, 0);
            return;
        }
    }
    // Count and mask are written only once all tests have passed.
    write_u8(rdram, count, static_cast<uint8_t>(groups));
    write_u8(rdram, mask_out, mask);
    set_result(ctx, 1);
}

// Marks the slots as unused as well as the order entries as free. Both are needed, because adding
// looks for an unused slot while removal looks for the free marker to find the end of the order
// list.
SKF_GAME_FUNCTION(square_sites_init, 0x8003E1E0, 0x4C) {
    const uint32_t list = arg_u32(ctx, 0);
    write_u8(rdram, list + st::count, 0);
    for (uint32_t i = 0; i < st::capacity; ++i) {
        write_u8(rdram, list + st::order + i, st::free_slot);
        write_u8(rdram, slot_at(list, i) + st::slot_used, 0);
    }
}

// Takes the lowest unused slot and appends its number to the order list, so the newest site is the
// last in order. square_mode_rank relies on this to score the site it has just added. With no
// unused slot the call changes nothing.
SKF_GAME_FUNCTION(square_sites_add, 0x8003E22C, 0x9C) {
    const uint32_t list = arg_u32(ctx, 0);
    for (uint32_t s = 0; s < st::capacity; ++s) {
        const uint32_t slot = slot_at(list, s);
        if (read_u8(rdram, slot + st::slot_used) != 0) continue;
        write_u8(rdram, slot + st::slot_x, static_cast<uint8_t>(arg_u32(ctx, 1)));
        write_u8(rdram, slot + st::slot_y, static_cast<uint8_t>(arg_u32(ctx, 2)));
        write_u8(rdram, slot + st::slot_used, 1);
        const uint8_t count = site_count(rdram, list);
        // A count that disagrees with the slots never writes past the order list.
        if (count < st::capacity) write_u8(rdram, list + st::order + count, static_cast<uint8_t>(s));
        write_u8(rdram, list + st::count, static_cast<uint8_t>(count + 1));
        return;
    }
}

// The index is a position in the order list. Removing position 0 from the order 2, 0, 3 frees slot
// 2 and leaves 0, 3 and a free marker; the coordinates in the other slots do not move. Later sites
// drop one position, so a caller's loop index then names the next site.
SKF_GAME_FUNCTION(square_sites_remove, 0x8003E2C8, 0x84) {
    const uint32_t list = arg_u32(ctx, 0), i = arg_u32(ctx, 1) & 0xFF;
    if (i >= st::capacity) return;
    const uint8_t slot = site_order(rdram, list, i);
    if (slot < st::capacity) write_u8(rdram, slot_at(list, slot) + st::slot_used, 0);
    uint32_t j = i;
    // Stopping at the last entry but one keeps the read of entry j + 1 inside the order list.
    while (j < st::capacity - 1 && site_order(rdram, list, j + 1) != st::free_slot) {
        write_u8(rdram, list + st::order + j, site_order(rdram, list, j + 1));
        ++j;
    }
    write_u8(rdram, list + st::order + j, st::free_slot);
    write_u8(rdram, list + st::count, static_cast<uint8_t>(site_count(rdram, list) - 1));
}

// Two windows count as overlapping when the top left corner of either lies inside the other. For
// windows at (1, 12) and (3, 14), the second corner falls inside the first window, so the answer
// is 1.
SKF_GAME_FUNCTION(square_sites_overlap, 0x8003E34C, 0x10C) {
    const uint32_t list = arg_u32(ctx, 0);
    const uint32_t x = arg_u32(ctx, 1) & 0xFF, y = arg_u32(ctx, 2) & 0xFF;
    const auto inside = [](uint32_t px, uint32_t py, uint32_t wx, uint32_t wy) {
        return px >= wx && px < wx + window && py >= wy && py < wy + window;
    };
    // The stored count is capped at the capacity so that a wrong count cannot run the loop past
    // the order list.
    const uint32_t count = std::min<uint32_t>(site_count(rdram, list), st::capacity);
    for (uint32_t i = 0; i < count; ++i) {
        const Site s = site_of_order(rdram, list, i);
        if (inside(x, y, s.x, s.y) || inside(s.x, s.y, x, y)) {
            set_result(ctx, 1);
            return;
        }
    }
    set_result(ctx, 0);
}

// Stops at the first site that is no longer viable. An empty list counts as viable.
SKF_GAME_FUNCTION(square_sites_all_viable, 0x8003E55C, 0xAC) {
    const uint32_t list = arg_u32(ctx, 0);
    const uint32_t count = std::min<uint32_t>(site_count(rdram, list), st::capacity);
    for (uint32_t i = 0; i < count; ++i) {
        const Site s = site_of_order(rdram, list, i);
        if (!check_window(rdram, ctx, s.x, s.y).viable) {
            set_result(ctx, 0);
            return;
        }
    }
    set_result(ctx, 1);
}

SKF_GAME_FUNCTION(square_sites_shift_down, 0x8003E608, 0x84) {
    const uint32_t list = arg_u32(ctx, 0), row = arg_u32(ctx, 1) & 0xFF;
    const uint32_t count = std::min<uint32_t>(site_count(rdram, list), st::capacity);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t slot = slot_at(list, site_order(rdram, list, i) % st::capacity);
        const uint8_t y = read_u8(rdram, slot + st::slot_y);
        // The window's bottom row is y + 3. When row 18 is filled, a site at y 14 ends at row 17
        // and moves down one, while a site at y 15 contains row 18 and stays.
        if (y + 3u < row) write_u8(rdram, slot + st::slot_y, static_cast<uint8_t>(y + 1));
    }
}

// Finds a place for a new site: a viable window with fewer than four pieces, resting on a full
// floor and not overlapping a listed site. The first hit wins and the outputs are written only
// then, so callers must check the result before reading them.
SKF_GAME_FUNCTION(square_site_find_new, 0x8003E458, 0x104) {
    const uint32_t list = arg_u32(ctx, 0), x_out = arg_u32(ctx, 1), y_out = arg_u32(ctx, 2);
    // The test comes before the decrement, so the body sees rows 16 down to 7. Going upward from
    // the bottom prefers the lowest window, and the leftmost within a row.
    for (uint32_t y = last_window_row + 1; y-- > 7;) {
        for (uint32_t x = 0; x <= last_window_column; ++x) {
            const WindowAnswer w = check_window(rdram, ctx, x, y);
            if (!w.viable || w.count >= pieces_in_square) continue;
            // Row y + 4 is the one just below the window; for y 16 that is row 20, below the last
            // row of the well.
            if (call(rdram, ctx, cpu_row_floor_under, x, y + window).v0 != 1) continue;
            if (call(rdram, ctx, square_sites_overlap, list, x, y).v0 != 0) continue;
            write_u8(rdram, x_out, static_cast<uint8_t>(x));
            write_u8(rdram, y_out, static_cast<uint8_t>(y));
            set_result(ctx, 1);
            return;
        }
    }
    set_result(ctx, 0);
}

SKF_GAME_FUNCTION(cpu_row_floor_under, 0x80041AB4, 0x94) {
    const uint32_t x = arg_u32(ctx, 0) & 0xFF, row = arg_u32(ctx, 1) & 0xFF;
    // The bottom of the well is a floor by itself. It has to be answered before any cell is read,
    // since the board copy has no such row.
    if (row == uint32_t{cp::rows}) {
        set_result(ctx, 1);
        return;
    }
    // Rows past the well and windows past its right edge are never a floor.
    if (row > uint32_t{cp::rows} || x + window > uint32_t{cp::columns}) {
        set_result(ctx, 0);
        return;
    }
    for (uint32_t column = x; column < x + window; ++column) {
        if (copy_state(rdram, column, row) == cp::empty) {
            set_result(ctx, 0);
            return;
        }
    }
    set_result(ctx, 1);
}

// Flood fill over the four direct neighbours that stays inside the window at (wx, wy). The caller
// passes a zeroed map of one byte per window cell. Cells that are outside, already visited or
// filled add 0, so the result is at most 16.
SKF_GAME_FUNCTION(square_empty_region_size, 0x8003F300, 0x1F4) {
    const uint32_t visited = arg_u32(ctx, 0);
    const uint32_t x = arg_u32(ctx, 1) & 0xFF, y = arg_u32(ctx, 2) & 0xFF;
    const uint32_t wx = arg_u32(ctx, 3) & 0xFF, wy = stack_arg_u32(rdram, ctx, 4) & 0xFF;
    if (x < wx || x >= wx + window || y < wy || y >= wy + window || x >= uint32_t{cp::columns} || y >= uint32_t{cp::rows}) {
        set_result(ctx, 0);
        return;
    }
    const uint32_t mark = visited + window * (x - wx) + (y - wy);
    if (read_u8(rdram, mark) != 0 || copy_state(rdram, x, y) != cp::empty) {
        set_result(ctx, 0);
        return;
    }
    // The mark must be set before the recursion; otherwise two neighbouring empty cells would keep
    // calling each other without end.
    write_u8(rdram, mark, 1);
    uint32_t size = 1;
    // A step up from row 0 wraps to 255, which lies outside the window and so adds 0. The step
    // left from column 0 works the same way.
    size += call(rdram, ctx, square_empty_region_size, visited, x, (y - 1) & 0xFF, wx, wy).v0;
    size += call(rdram, ctx, square_empty_region_size, visited, x + 1, y, wx, wy).v0;
    size += call(rdram, ctx, square_empty_region_size, visited, (x - 1) & 0xFF, y, wx, wy).v0;
    size += call(rdram, ctx, square_empty_region_size, visited, x, y + 1, wx, wy).v0;
    set_result(ctx, size & 0xFF);
}

// The two tables answer differently. Table 0 needs the exact kind mask of pattern p and gives 0 or
// 1. Any other table needs one kind in common with group p and gives the number of templates in
// the group that match, which square_site_score multiplies into points.
SKF_GAME_FUNCTION(square_pattern_match, 0x8003F4F4, 0x22C) {
    const uint32_t grid = arg_u32(ctx, 0), table = arg_u32(ctx, 1) & 0xFF;
    const uint8_t mask = static_cast<uint8_t>(arg_u32(ctx, 2));
    const uint32_t p = arg_u32(ctx, 3) & 0xFF;
    const auto matches = [&](uint32_t templ) {
        for (uint32_t i = 0; i < sq::cells; ++i) {
            // Empty cells hold 0xFF, read here as -1, and fit any template, so only cells that are
            // already filled can rule a template out. An entirely empty grid would match them all.
            const int8_t have = read_s8(rdram, grid + i);
            if (have != -1 && have != read_s8(rdram, templ + i)) return false;
        }
        return true;
    };
    uint32_t result = 0;
    if (table == 0) {
        if (p < sq::one_kind_count && mask == read_u8(rdram, sq::kind_mask + p))
            result = matches(sq::one_kind + sq::cells * p) ? 1 : 0;
    } else if (p < sq::mixed_count && (mask & read_u8(rdram, sq::mixed_mask + p)) != 0) {
        // Two bytes per group give its first and last template, both included: 5 and 8 would test
        // four templates.
        const uint32_t first = read_u8(rdram, sq::mixed_range + 2 * p);
        const uint32_t last = read_u8(rdram, sq::mixed_range + 2 * p + 1);
        // A range past the template area ends with the last template.
        for (uint32_t i = first; i <= last && i < mixed_template_count; ++i)
            if (matches(sq::mixed + sq::cells * i)) ++result;
    }
    set_result(ctx, result & 0xFF);
}

SKF_GAME_FUNCTION(square_fill_possible, 0x8003E68C, 0x6B4) {
    const uint32_t site = arg_u32(ctx, 0), table = arg_u32(ctx, 1) & 0xFF;
    const uint8_t count = static_cast<uint8_t>(arg_u32(ctx, 2)), mask = static_cast<uint8_t>(arg_u32(ctx, 3));
    const uint32_t score = stack_arg_u32(rdram, ctx, 4), flag = stack_arg_u32(rdram, ctx, 5) & 0xFF;
    // The look-ahead is made only for a window that lacks exactly one piece. With any other count
    // the answer is yes and the score is left alone.
    if (count != pieces_in_square - 1) {
        set_result(ctx, 1);
        return;
    }
    const uint32_t x = read_u8(rdram, site), y = read_u8(rdram, site + 1);
    std::array<uint32_t, next_queue::slots> next{};
    const NextQueue queue = NextQueue::current(rdram);
    for (uint32_t n = 0; n < next.size(); ++n) {
        // Masking with 0x1F keeps the shift below 32, where it is defined, whatever byte the
        // preview holds.
        const uint32_t kind = PreviewPiece{rdram, queue.slot(n)}.kind() & 0x1F;
        next[n] = 1u << kind;
    }
    // This is whatever kind the caller had spawned, possibly the held one. It is spawned again on
    // both ways out of the search, because the caller's own erase must match the piece it stamped.
    const uint32_t kind0 = PieceRecord::current(rdram).kind();
    GuestFrame frame(ctx, 8);
    const uint32_t row_cell = frame.addr(0);
    for (uint32_t m = 0; m < piece::kind_count; ++m) {
        if (!kind_may_join(rdram, mask, m)) continue;
        call(rdram, ctx, piece_spawn, m);
        for (uint32_t v = x; v < x + window; ++v) {
            for (uint32_t r = 0; r < 4; ++r) {
                // The cell is both input and output: the search starts from the window's bottom
                // row, and the callee replaces it with the row it reached. If the trial there
                // fails, the row above is written back and the search goes on until it leaves the
                // top of the window.
                write_u8(rdram, row_cell, static_cast<uint8_t>(y + 3));
                for (;;) {
                    if (call(rdram, ctx, cpu_lowest_reachable_row, v, row_cell, r, flag).v0 == 0) break;
                    const int32_t row = read_s8(rdram, row_cell);
                    if (row < static_cast<int32_t>(y)) break;
                    const auto urow = static_cast<uint32_t>(row);
                    const bool stamped = stamp(rdram, ctx, v, urow, r);
                    bool accepted = false;
                    if (stamped) {
                        const WindowAnswer w = check_window(rdram, ctx, x, y);
                        accepted = w.viable && w.mixed == table && w.count != count && w.mask != mask &&
                                   empty_region(rdram, ctx, x, y) % 4 == 0 &&
                                   new_content_matches(rdram, ctx, site, w, flag);
                    }
                    if (accepted) {
                        // A joining kind that is already in the preview queue earns 20 extra
                        // points. The break grants them once, even if two previews show that kind.
                        for (const uint32_t k : next) {
                            if (k == (1u << m)) {
                                write_u16(rdram, score, static_cast<uint16_t>(read_s16(rdram, score) + next_kind_points));
                                break;
                            }
                        }
                        // The stamp call is given no kind, so the erase has to come while kind m
                        // is still spawned. Restoring kind0 first would erase the wrong shape.
                        erase(rdram, ctx, v, urow, r);
                        call(rdram, ctx, piece_spawn, kind0);
                        set_result(ctx, 1);
                        return;
                    }
                    if (stamped) erase(rdram, ctx, v, urow, r);
                    // At row 0 the search ends, since one row further up would wrap to 255 in the
                    // byte cell.
                    if (row == 0 || call(rdram, ctx, cpu_column_open_above, v, urow).v0 == 1) break;
                    write_u8(rdram, row_cell, static_cast<uint8_t>(row - 1));
                }
            }
        }
    }
    // Failure clears the caller's score cell, including points that earlier patterns had added for
    // the same candidate. In square_site_score only what is added after the last failure therefore
    // counts.
    write_u16(rdram, score, 0);
    call(rdram, ctx, piece_spawn, kind0);
    set_result(ctx, 0);
}

// Tries each collected candidate of one piece slot on one site and appends those that score to the
// ranked table. The count behind n_out is read at the start and written back at the end, so
// several sites can fill the same table. The result is 1 only when a candidate finishes the
// square.
SKF_GAME_FUNCTION(square_site_score, 0x8003ED40, 0x5C0) {
    const uint32_t list = arg_u32(ctx, 0), f = arg_u32(ctx, 1) & 0xFF, n_out = arg_u32(ctx, 2);
    const uint32_t slot = arg_u32(ctx, 3) & 1, flag = stack_arg_u32(rdram, ctx, 4) & 0xFF;
    const Site s = site_of_order(rdram, list, f);
    GuestFrame frame(ctx, sq::cells + 8);
    const uint32_t grid = frame.addr(0), score = frame.addr(sq::cells), site = frame.addr(sq::cells + 2);
    // The coordinates are copied into guest memory because the look-ahead takes the site by
    // address, x first and y in the next byte.
    write_u8(rdram, site, s.x);
    write_u8(rdram, site + 1, s.y);
    namespace cd = cpu_candidates;
    const uint32_t cands = read_u32(rdram, cpu_player::candidates_pointer);
    const uint32_t total = read_u8(rdram, cands + cd::counts + slot);
    uint32_t n = read_u8(rdram, n_out);
    for (uint32_t l = 0; l < total; ++l) {
        // Testing before each candidate guarantees that entry n exists when something is ranked
        // further down. On overflow the count is left at the capacity, so the entries already
        // ranked can still be used.
        if (n >= cpu_ranked::capacity) {
            call(rdram, ctx, fatal_error_report, sq::overflow_message, sq::overflow_detail);
            write_u8(rdram, n_out, cpu_ranked::capacity);
            set_result(ctx, 0);
            return;
        }
        const uint32_t cand = cands + cd::entry(slot, l);
        const uint32_t column = read_u8(rdram, cand), rotation = read_u8(rdram, cand + 2);
        const int32_t row = read_s8(rdram, cand + 1);
        // Only the candidate's own column and row are tested here; whether the rest of the piece
        // fits the window is left to the window check. The row is compared signed, so a row above
        // the well is skipped.
        if (column < s.x || column >= s.x + window || row < s.y || row >= s.y + static_cast<int32_t>(window))
            continue;
        const auto urow = static_cast<uint32_t>(row);
        if (!stamp(rdram, ctx, column, urow, rotation)) continue;
        write_u16(rdram, score, 0);
        const WindowAnswer w = check_window(rdram, ctx, s.x, s.y);
        if (w.viable) {
            // Finishing the square ends the search at once, without looking at the remaining
            // candidates. The bounds are recorded before the erase, and the count is stored here
            // because the normal end of the function is not reached.
            if (w.count == pieces_in_square) {
                rank_candidate(rdram, ctx, n, cpu_ranked::square_completion, column, urow, rotation);
                erase(rdram, ctx, column, urow, rotation);
                write_u8(rdram, n_out, static_cast<uint8_t>(n + 1));
                set_result(ctx, 1);
                return;
            }
            if (empty_region(rdram, ctx, s.x, s.y) % 4 == 0) {
                build_kind_grid(rdram, grid, s.x, s.y);
                // The running score lives in guest memory, and the look-ahead both raises and
                // clears it there. Each addition therefore reads it afresh and does not keep a
                // local copy.
                const auto add = [&](int32_t points) {
                    write_u16(rdram, score, static_cast<uint16_t>(read_s16(rdram, score) + points));
                };
                if (w.mixed == 0) {
                    for (uint32_t p = 0; p < sq::one_kind_count; ++p) {
                        if (call(rdram, ctx, square_pattern_match, grid, 0u, uint32_t{w.mask}, p).v0 != 0 &&
                            call(rdram, ctx, square_fill_possible, site, 0u, uint32_t{w.count}, uint32_t{w.mask},
                                 score, flag)
                                    .v0 != 0)
                            add(one_kind_points);
                    }
                }
                // The mixed groups are tried for unmixed windows too, since a few pieces of one
                // kind can still become part of a mixed square. Three matching templates add 30
                // points.
                for (uint32_t p = 0; p < sq::mixed_count; ++p) {
                    const uint32_t m = call(rdram, ctx, square_pattern_match, grid, 1u, uint32_t{w.mask}, p).v0 & 0xFF;
                    if (m > 0 && call(rdram, ctx, square_fill_possible, site, 1u, uint32_t{w.count}, uint32_t{w.mask},
                                      score, flag)
                                         .v0 != 0)
                        add(mixed_points * static_cast<int32_t>(m));
                }
                // The bonus depends on how many pieces the window now holds, and goes only to
                // candidates that already have points, so it cannot lift a rejected one into the
                // ranking. The mask keeps the index within four entries.
                if (read_s16(rdram, score) != 0) add(read_u8(rdram, sq::fill_bonus + (w.count & 3)));
            }
        }
        const int16_t points = read_s16(rdram, score);
        // A score of 0 covers windows that are not viable, regions that cannot be filled and
        // contents without a match; none of them takes up an entry.
        if (points != 0) {
            rank_candidate(rdram, ctx, n, points, column, urow, rotation);
            ++n;
        }
        // The board copy has to be back to its former state before the next candidate is stamped,
        // or this trial piece would be counted as part of the stack.
        erase(rdram, ctx, column, urow, rotation);
    }
    write_u8(rdram, n_out, static_cast<uint8_t>(n));
    set_result(ctx, 0);
}

// First drops sites that can no longer be finished, then scores the rest, and opens a new site
// only if none of them gave a placement. It works on the falling piece as currently spawned, so
// the caller must spawn the kind whose slot it passes. The record pointer must be set;
// cpu_plan_move returns early when it is null.
SKF_GAME_FUNCTION(square_mode_rank, 0x80040500, 0x1B0) {
    const uint32_t slot = arg_u32(ctx, 0) & 0xFF, flag = arg_u32(ctx, 1) & 0xFF;
    const uint32_t list = read_u32(rdram, cpu_player::record_pointer) + cpu_player::sites;
    call(rdram, ctx, cpu_ranked_clear);
    // A removal moves the next site into this position; it is tested at the next plan.
    for (uint32_t i = 0; i < std::min<uint32_t>(site_count(rdram, list), st::capacity); ++i) {
        const Site s = site_of_order(rdram, list, i);
        if (!check_window(rdram, ctx, s.x, s.y).viable) call(rdram, ctx, square_sites_remove, list, i);
    }
    GuestFrame frame(ctx, 8);
    const uint32_t n = frame.addr(0), nx = frame.addr(1), ny = frame.addr(2);
    write_u8(rdram, n, 0);
    for (uint32_t f = 0; f < std::min<uint32_t>(site_count(rdram, list), st::capacity); ++f) {
        if (call(rdram, ctx, square_site_score, list, f, n, slot, flag).v0 == 1) {
            // The finished site leaves the list, and the loop stops because later sites have moved
            // down one position. Entries ranked for earlier sites stay in the table and are sorted
            // along with the completion.
            call(rdram, ctx, square_sites_remove, list, f);
            break;
        }
    }
    // Testing for room first means that the add below finds a place in the order list, so the new
    // site is the last one when its position is worked out.
    if (read_u8(rdram, n) == 0 && site_count(rdram, list) < st::capacity &&
        call(rdram, ctx, square_site_find_new, list, nx, ny).v0 == 1) {
        call(rdram, ctx, square_sites_add, list, uint32_t{read_u8(rdram, nx)}, uint32_t{read_u8(rdram, ny)});
        // The result is not looked at; whatever was ranked shows in the count read next.
        call(rdram, ctx, square_site_score, list, uint32_t{site_count(rdram, list)} - 1, n, slot, flag);
    }
    const uint32_t ranked = read_u8(rdram, n);
    if (ranked > 0) {
        // Sorting puts the entry the caller wants at rank 0, the only rank cpu_plan_move reads
        // after a square ranking.
        call(rdram, ctx, cpu_ranked_sort, ranked);
        set_result(ctx, 1);
        return;
    }
    set_result(ctx, 0);
}

}  // namespace game
