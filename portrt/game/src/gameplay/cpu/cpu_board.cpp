// The computer player's board copy: taking it from the live grid, stamping
// trial pieces into it, scoring a stamped placement and ranking all of them
// with a randomised sort.

#include "game/board.hpp"
#include "game/cpu_player.hpp"
#include "game/cpu_plan.hpp"
#include "game/piece.hpp"
#include "game/random.hpp"
#include "game/slot_pool.hpp"
#include "portrt/execution.hpp"

namespace game {

namespace {
namespace cc = cpu_copy;
namespace cr = cpu_ranked;

uint32_t copy_of(const uint8_t* rdram) { return read_u32(rdram, cpu_player::board_copy_pointer); }

// Row and column are not checked here, so callers must keep both inside the copy before asking.
uint8_t cell_state(const uint8_t* rdram, uint32_t copy, int32_t row, int32_t column) {
    return read_u8(rdram, copy + cc::cell(row, column) + cc::state);
}

// The list is reached through two words: the global points at a small holder, and the holder's
// first word is the array's address. Either may be zero, so zero means there is nothing to rank
// into.
uint32_t ranked_array(const uint8_t* rdram) {
    const uint32_t holder = read_u32(rdram, cpu_player::ranked_pointer);
    return holder == 0 ? 0 : read_u32(rdram, holder);
}

// The sum is formed in 32 bits and cut back to 16 at every step, so a score wraps instead of
// saturating: 32767 plus 1 becomes -32768.
int16_t add16(int16_t score, int32_t delta) { return static_cast<int16_t>(score + delta); }

// The ranked array behind a holder passed to the sort routines.
uint32_t holder_array(const uint8_t* rdram, uint32_t holder) { return read_u32(rdram, holder); }

uint32_t entry_at(uint32_t array, uint32_t index) { return array + cr::size * index; }

int32_t key_of(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t entry, uint32_t key) {
    return call(rdram, ctx, cpu_ranked_key, entry, key).v0;
}

// Refines the ranks 0-2 runs whose entries agree on every earlier key.
void refine_runs(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t holder, uint32_t count, uint32_t key) {
    const uint32_t array = holder_array(rdram, holder);
    // Two entries share a run when every key before the current one matches. This depends on the
    // key constants rising in sorting order: score, depth, centre, turns. The left column is
    // compared raw, so entries at columns 3 and 7 form separate runs for the turns pass although
    // their centre keys are equal.
    auto same = [&](uint32_t a, uint32_t b) {
        const uint32_t ea = entry_at(array, a), eb = entry_at(array, b);
        if (read_s16(rdram, ea + cr::score) != read_s16(rdram, eb + cr::score)) return false;
        if (key >= cr::key_centre && read_u8(rdram, ea + cr::bottom) != read_u8(rdram, eb + cr::bottom)) return false;
        if (key >= cr::key_turns && read_u8(rdram, ea + cr::left) != read_u8(rdram, eb + cr::left)) return false;
        return true;
    };
    uint32_t i = 0;
    // Runs starting at ranks 0 to 2 are refined, but a run may reach further: scores 9, 9, 5, 5, 5
    // give runs 0-1 and 2-4. When i is the last entry or lies past it, u - 1 equals i and the
    // quicksort returns at once.
    while (i < 3) {
        uint32_t u = i + 1;
        while (u < count && same(i, u)) ++u;
        call(rdram, ctx, cpu_ranked_quicksort, holder, i, u - 1, key);
        i = u;
    }
}
}  // namespace

// Refreshes the copy cell by cell and returns how many cells are occupied. The row of the highest
// occupied cell goes to the address in the first argument, which is written without a null check.
SKF_GAME_FUNCTION(cpu_board_copy_take, 0x800412E0, 0xE0) {
    const uint32_t top = arg_u32(ctx, 0);
    const uint32_t copy = copy_of(rdram);
    if (copy == 0) {
        set_result(ctx, 0);
        return;
    }
    uint8_t count = 0;
    for (uint32_t c = 0; c < board::cells; ++c) {
        if (call(rdram, ctx, cpu_board_copy_cell, copy + cc::cell_size * c, c).v0 == 0) continue;
        // Cells are visited row by row from the top, so the first occupied one already lies in the
        // highest occupied row and later ones need no comparison.
        if (count == 0) write_u8(rdram, top, static_cast<uint8_t>(c / board::columns));
        ++count;
    }
    if (count == 0) write_u8(rdram, top, cc::no_top);
    const uint32_t grid = read_u32(rdram, board::current_grid);
    // The group pool has to follow the cells, because cpu_trial_stamp draws group ids from the
    // copy's own pool and should not hand out one already used by a copied block.
    if (grid != 0) call(rdram, ctx, slot_pool_copy, copy + cc::pool, grid + board::group_pool);
    set_result(ctx, count);
}

// Returns 1 for an occupied cell and 0 for an empty one, which is what cpu_board_copy_take counts.
// With no target or no grid it also returns 0, but leaves the target unwritten.
SKF_GAME_FUNCTION(cpu_board_copy_cell, 0x80041170, 0xF0) {
    const uint32_t to = arg_u32(ctx, 0);
    const uint32_t index = static_cast<uint8_t>(arg_u32(ctx, 1));
    const uint32_t grid = read_u32(rdram, board::current_grid);
    if (to == 0 || grid == 0) {
        set_result(ctx, 0);
        return;
    }
    // The grid keeps a table of 4-byte cell pointers, so the block is found through its table slot
    // and not by offset from the grid.
    const BlockCell cell{rdram, read_u32(rdram, grid + board::pointers + 4 * index)};
    if (cell.kind() == BlockCell::kind_empty) {
        write_u8(rdram, to + cc::state, cc::empty);
        write_u8(rdram, to + cc::kind, BlockCell::kind_empty);
        write_u8(rdram, to + cc::group, cell.group());
        set_result(ctx, 0);
        return;
    }
    write_u8(rdram, to + cc::state, cell.square() < cc::square_limit ? cc::square_block : cc::block);
    write_u8(rdram, to + cc::kind, cell.kind());
    write_u8(rdram, to + cc::group, cell.group());
    set_result(ctx, 1);
}

// Places or erases the current piece's four blocks in the copy. All four positions are tested
// before the first write, so a refused stamp changes nothing and returns 0. Erasing does not check
// what the cells hold, so it must follow a successful place with the same column, row and
// rotation, while the current piece's kind is unchanged.
SKF_GAME_FUNCTION(cpu_trial_stamp, 0x800413C0, 0x30C) {
    const uint8_t column = static_cast<uint8_t>(arg_u32(ctx, 0));
    const int8_t row = static_cast<int8_t>(arg_u32(ctx, 1));
    const uint8_t rotation = static_cast<uint8_t>(arg_u32(ctx, 2));
    const uint8_t mode = static_cast<uint8_t>(arg_u32(ctx, 3));
    const uint8_t kind = PieceRecord::current(rdram).kind();
    const uint32_t copy = copy_of(rdram);
    set_result(ctx, 0);
    if (kind >= piece::kind_count || copy == 0) return;

    const uint32_t shape = cpu_score::shape(kind, rotation);
    int8_t columns[4], rows[4];
    for (uint32_t b = 0; b < 4; ++b) {
        // The table holds four signed column offsets followed by four signed row offsets. The cast
        // back to 8 bits makes a negative origin work: column -1 arrives as 255, and with offset 1
        // the sum 256 becomes column 0.
        columns[b] = static_cast<int8_t>(column + read_s8(rdram, shape + b));
        rows[b] = static_cast<int8_t>(row + read_s8(rdram, shape + 4 + b));
        if (columns[b] < 0 || columns[b] >= cc::columns || rows[b] < 0 || rows[b] >= cc::rows) return;
        if (mode == cc::place && cell_state(rdram, copy, rows[b], columns[b]) != cc::empty) return;
    }

    const uint32_t pool = copy + cc::pool;
    uint8_t id = 0;
    if (mode == cc::place) {
        id = static_cast<uint8_t>(call(rdram, ctx, slot_pool_find_free, pool).v0);
        call(rdram, ctx, slot_pool_hold, pool, id);
    } else if (mode == cc::erase) {
        // The four blocks share one group id, so reading the first is enough. It must be read
        // before the loop below overwrites the group bytes with 0.
        call(rdram, ctx, slot_pool_drop, pool, read_u8(rdram, copy + cc::cell(rows[0], columns[0]) + cc::group));
    }
    for (uint32_t b = 0; b < 4; ++b) {
        const uint32_t cell = copy + cc::cell(rows[b], columns[b]);
        // The mode value is stored directly as the cell state. The place value must therefore
        // match the trial state that cpu_trial_bounds looks for, and the erase value must match
        // the empty state.
        write_u8(rdram, cell + cc::state, mode);
        write_u8(rdram, cell + cc::kind, mode == cc::place ? kind : piece::empty_kind);
        write_u8(rdram, cell + cc::group, id);
    }
    set_result(ctx, 1);
}

// Tests a placement by really stamping it and taking it back, so the collision rules live in
// cpu_trial_stamp alone. After a successful test the four cells are empty again and their group
// bytes read 0.
SKF_GAME_FUNCTION(cpu_trial_fits, 0x800416CC, 0x60) {
    const uint32_t column = arg_u32(ctx, 0), row = arg_u32(ctx, 1), rotation = arg_u32(ctx, 2);
    const uint32_t fits = call(rdram, ctx, cpu_trial_stamp, column, row, rotation, cc::place).v0;
    if (fits) call(rdram, ctx, cpu_trial_stamp, column, row, rotation, cc::erase);
    set_result(ctx, fits);
}

SKF_GAME_FUNCTION(cpu_trial_bounds, 0x80040784, 0x12C) {
    const uint32_t min_column = arg_u32(ctx, 0), max_column = arg_u32(ctx, 1);
    const uint32_t min_row = arg_u32(ctx, 2), max_row = arg_u32(ctx, 3);
    // The minimums start past the board and the maximums at 0. If no trial cell is found, or there
    // is no copy, these starting values are what the caller receives.
    uint8_t c0 = cc::columns, c1 = 0, r0 = cc::rows, r1 = 0;
    const uint32_t copy = copy_of(rdram);
    for (int32_t column = 0; copy != 0 && column < cc::columns; ++column) {
        for (int32_t row = 0; row < cc::rows; ++row) {
            if (cell_state(rdram, copy, row, column) != cc::trial) continue;
            c0 = std::min<uint8_t>(c0, static_cast<uint8_t>(column));
            c1 = std::max<uint8_t>(c1, static_cast<uint8_t>(column));
            r0 = std::min<uint8_t>(r0, static_cast<uint8_t>(row));
            r1 = std::max<uint8_t>(r1, static_cast<uint8_t>(row));
        }
    }
    // A zero address means the caller does not want that bound.
    if (min_column != 0) write_u8(rdram, min_column, c0);
    if (max_column != 0) write_u8(rdram, max_column, c1);
    if (min_row != 0) write_u8(rdram, min_row, r0);
    if (max_row != 0) write_u8(rdram, max_row, r1);
}

// Scores the piece currently stamped in the copy, so cpu_trial_stamp must have placed it first.
// Weights reward the cells' rows, full rows earn a bonus, and empty cells beneath the piece cost
// points. A hole column of 0xFF becomes -1 and matches no column.
SKF_GAME_FUNCTION(cpu_placement_score, 0x80040930, 0x66C) {
    const bool danger = static_cast<uint8_t>(arg_u32(ctx, 0)) != 0;
    const int8_t hole_column = static_cast<int8_t>(arg_u32(ctx, 1));
    const uint32_t copy = copy_of(rdram);
    if (copy == 0) {
        set_result(ctx, 0);
        return;
    }

    GuestFrame frame(ctx, 8);
    call(rdram, ctx, cpu_trial_bounds, frame.addr(0), frame.addr(1), 0, frame.addr(2));
    const int32_t c0 = read_u8(rdram, frame.addr(0)), c1 = read_u8(rdram, frame.addr(1));
    const int32_t r3 = read_u8(rdram, frame.addr(2));
    // The window is the four rows ending at the piece's lowest row, cut off at the top of the
    // board: a lowest row of 19 gives rows 16-19, and 2 gives rows 0-2.
    const int32_t r0 = r3 < 3 ? 0 : r3 - 3;

    auto state = [&](int32_t row, int32_t column) { return cell_state(rdram, copy, row, column); };
    // The window weight is looked up by distance from the window's first row, the board weight by
    // absolute row. The latter is signed, so it can also lower a score.
    auto window_weight = [&](int32_t row) { return read_u8(rdram, cpu_score::window_row_weight + (row - r0)); };
    auto board_weight = [&](int32_t row) { return read_s8(rdram, cpu_score::board_row_weight + row); };

    int16_t score = 0;
    bool full[4] = {false, false, false, false};
    int32_t full_rows = 0;
    bool hole = false;

    for (int32_t u = r0; u <= r3; ++u) {
        bool row_full = true;
        // Trial cells count as filled here, so a row that the piece itself completes is full.
        for (int32_t i = 0; i < cc::columns; ++i) row_full = row_full && state(u, i) != cc::empty;
        full[u - r0] = row_full;
        if (row_full) ++full_rows;
        for (int32_t i = c0; i <= c1; ++i) {
            if (state(u, i) != cc::trial) continue;
            score = add16(score, window_weight(u) + board_weight(u));
            // In danger the board weight is counted a second time, which strengthens the pull of
            // the row's height on the score.
            if (danger) score = add16(score, board_weight(u));
            // Cells in a full row keep their weight but are not charged for empty cells beneath
            // them.
            if (row_full) continue;
            // Each trial cell looks down its column to the window's end, so one empty cell can be
            // charged more than once. With trial cells in rows 16 and 17 and an empty cell in row
            // 18, row 18's weight is subtracted twice, and each charge doubles in the hole column.
            for (int32_t k = u + 1; k <= r3; ++k) {
                if (state(k, i) != cc::empty) continue;
                const int32_t penalty = window_weight(k);
                score = add16(score, -(i == hole_column ? 2 * penalty : penalty));
                hole = true;
            }
        }
    }

    // The bonus table is indexed by 0 to 4 full rows, and the entry for 0 is added too.
    score = add16(score, read_s8(rdram, cpu_score::full_row_bonus + full_rows));
    if (danger) score = add16(score, cpu_score::danger_row_bonus * full_rows);

    for (int32_t i = c0; i <= c1; ++i) {
        bool open_trial = false;
        // A column counts in this pass if it has a trial cell in a row that is not full.
        for (int32_t j = r0; j <= r3 && !open_trial; ++j) open_trial = state(j, i) == cc::trial && !full[j - r0];
        if (!open_trial) continue;
        // Empty cells under the window are charged one by one until the first occupied cell. With
        // the lowest row at 15 and a block at row 18, rows 16 and 17 cost below_hole each, or
        // twice that in the hole column.
        for (int32_t k = r3 + 1; k < cc::rows && state(k, i) == cc::empty; ++k) {
            score = add16(score, -(i == hole_column ? 2 * cpu_score::below_hole : cpu_score::below_hole));
            hole = true;
        }
    }

    // A single empty cell charged in either pass forfeits this bonus.
    if (!hole) score = add16(score, cpu_score::no_hole_bonus);
    set_result(ctx, static_cast<uint32_t>(static_cast<int32_t>(score)));
}

// Stamps, scores and erases each candidate of one slot in turn, filling the ranked array from the
// front, then sorts it.
SKF_GAME_FUNCTION(cpu_rank_placements, 0x80040F9C, 0x1D4) {
    const uint32_t danger = static_cast<uint8_t>(arg_u32(ctx, 0));
    const uint32_t slot = static_cast<uint8_t>(arg_u32(ctx, 1));
    const int32_t hole_column = static_cast<int8_t>(arg_u32(ctx, 2));
    // Clearing first matters when there are few candidates: entries past n keep the cleared score
    // and a zero placement, and cpu_ranked_top3 still reads three entries.
    call(rdram, ctx, cpu_ranked_clear);
    const uint32_t candidates = read_u32(rdram, cpu_player::candidates_pointer);
    const uint32_t array = ranked_array(rdram);
    const uint32_t record = read_u32(rdram, cpu_player::record_pointer);
    uint32_t n = 0;
    if (candidates != 0 && array != 0) {
        const uint32_t count = read_u8(rdram, candidates + cpu_candidates::counts + slot);
        for (uint32_t l = 0; l < count && n < cr::capacity; ++l) {
            const uint32_t candidate = candidates + cpu_candidates::entry(slot, l);
            const uint32_t column = read_u8(rdram, candidate);
            const int32_t row = read_s8(rdram, candidate + 1);
            const uint32_t rotation = read_u8(rdram, candidate + 2);
            // The result is not tested because cpu_collect_placements recorded placements that
            // passed cpu_trial_fits. The copy and the current piece must stay as they were at that
            // time.
            call(rdram, ctx, cpu_trial_stamp, column, row, rotation, cc::place);
            const uint32_t entry = entry_at(array, n);
            write_u8(rdram, entry + cr::column, static_cast<uint8_t>(column));
            write_u8(rdram, entry + cr::row, static_cast<uint8_t>(row));
            write_u8(rdram, entry + cr::rotation, static_cast<uint8_t>(rotation));
            int16_t score = static_cast<int16_t>(call(rdram, ctx, cpu_placement_score, danger, hole_column).v0);
            // The site test is made while the piece is still stamped, and is skipped in danger,
            // where survival outweighs keeping sites.
            if (danger == 0 && record != 0 &&
                call(rdram, ctx, square_sites_all_viable, record + cpu_player::sites).v0 == 0)
                score = add16(score, -cr::spoils_site);
            write_u16(rdram, entry + cr::score, static_cast<uint16_t>(score));
            // The left column and bottom row go straight into the entry as later sort keys. This
            // must happen before the erase, since without trial cells the bounds would be just
            // their starting values.
            call(rdram, ctx, cpu_trial_bounds, entry + cr::left, 0, 0, entry + cr::bottom);
            ++n;
            call(rdram, ctx, cpu_trial_stamp, column, row, rotation, cc::erase);
        }
    }
    call(rdram, ctx, cpu_ranked_sort, n);
}

// Left and bottom keep their old values. That does no harm to the sort, which compares entries
// below the count, where cpu_rank_placements has written both.
SKF_GAME_FUNCTION(cpu_ranked_clear, 0x80041E88, 0x68) {
    const uint32_t array = ranked_array(rdram);
    if (array == 0) return;
    for (uint32_t n = 0; n < cr::capacity; ++n) {
        const uint32_t entry = entry_at(array, n);
        write_u16(rdram, entry + cr::score, static_cast<uint16_t>(cr::cleared));
        write_u8(rdram, entry + cr::column, 0);
        write_u8(rdram, entry + cr::row, 0);
        write_u8(rdram, entry + cr::rotation, 0);
    }
}

SKF_GAME_FUNCTION(cpu_ranked_sort, 0x800423F0, 0x348) {
    const uint32_t count = static_cast<uint8_t>(arg_u32(ctx, 0));
    const uint32_t holder = read_u32(rdram, cpu_player::ranked_pointer);
    // The zero test also protects count - 1 below from wrapping to a huge index.
    if (count == 0 || count > cr::capacity || holder == 0) return;
    call(rdram, ctx, cpu_ranked_quicksort, holder, 0, count - 1, cr::key_score);
    // The order of the passes is fixed: each one rearranges entries inside runs that the earlier
    // keys left tied, so it never disturbs the earlier ordering.
    refine_runs(rdram, ctx, holder, count, cr::key_depth);
    refine_runs(rdram, ctx, holder, count, cr::key_centre);
    refine_runs(rdram, ctx, holder, count, cr::key_turns);
}

SKF_GAME_FUNCTION(cpu_ranked_quicksort, 0x80042368, 0x88) {
    const uint32_t holder = arg_u32(ctx, 0);
    const uint8_t low = static_cast<uint8_t>(arg_u32(ctx, 1)), high = static_cast<uint8_t>(arg_u32(ctx, 2));
    const uint32_t key = static_cast<uint8_t>(arg_u32(ctx, 3));
    if (low >= high) return;
    const uint8_t split = static_cast<uint8_t>(call(rdram, ctx, cpu_ranked_partition_random, holder, low, high, key).v0);
    // The split index belongs to the left half. The partition returns an index below high, so both
    // halves are smaller than the range and the recursion ends.
    call(rdram, ctx, cpu_ranked_quicksort, holder, low, split, key);
    call(rdram, ctx, cpu_ranked_quicksort, holder, static_cast<uint8_t>(split + 1), high, key);
}

SKF_GAME_FUNCTION(cpu_ranked_partition_random, 0x800422F4, 0x74) {
    const uint32_t holder = arg_u32(ctx, 0);
    const uint8_t low = static_cast<uint8_t>(arg_u32(ctx, 1)), high = static_cast<uint8_t>(arg_u32(ctx, 2));
    const uint32_t key = static_cast<uint8_t>(arg_u32(ctx, 3));
    const uint32_t r = static_cast<uint8_t>(call(rdram, ctx, rand_range, low, high).v0);
    const uint32_t array = holder_array(rdram, holder);
    // The partition takes its pivot from the low entry, so a random entry is swapped there first.
    // This also varies the order in which entries with equal keys come out.
    call(rdram, ctx, cpu_ranked_swap, entry_at(array, low), entry_at(array, r));
    set_result(ctx, call(rdram, ctx, cpu_ranked_partition, holder, low, high, key).v0);
}

// Arranges the range in descending order, so the best values end up at the lowest ranks. For keys
// 5, 9, 7 the pivot is 5: the first swap gives 7, 9, 5, then the indexes cross and 1 is returned,
// leaving 7, 9 on the left and 5 on the right.
SKF_GAME_FUNCTION(cpu_ranked_partition, 0x80042184, 0x170) {
    const uint32_t holder = arg_u32(ctx, 0);
    const uint8_t low = static_cast<uint8_t>(arg_u32(ctx, 1)), high = static_cast<uint8_t>(arg_u32(ctx, 2));
    const uint32_t key = static_cast<uint8_t>(arg_u32(ctx, 3));
    const uint32_t array = holder_array(rdram, holder);
    // The pivot's value is kept, not its index, because the swaps may move that entry.
    const int32_t pivot = key_of(rdram, ctx, entry_at(array, low), key);
    auto compare = [&](int16_t index) {
        const int32_t value = key_of(rdram, ctx, entry_at(array, static_cast<uint16_t>(index)), key);
        return static_cast<int32_t>(call(rdram, ctx, cpu_ranked_compare, value, pivot, key).v0);
    };
    // The indexes are signed and wider than a byte because i starts at -1 when low is 0.
    int16_t i = static_cast<int16_t>(low - 1), j = static_cast<int16_t>(high + 1);
    for (;;) {
        // Both scans step before they compare, so after a swap they move on even when the keys
        // equal the pivot. Without that, two equal entries would be swapped forever.
        do --j;
        while (compare(j) < 0);
        do ++i;
        while (compare(i) > 0);
        if (i >= j) {
            set_result(ctx, static_cast<uint8_t>(j));
            return;
        }
        call(rdram, ctx, cpu_ranked_swap, entry_at(array, static_cast<uint16_t>(i)),
             entry_at(array, static_cast<uint16_t>(j)));
    }
}

// Turns one entry field into a number to compare. An unknown key gives 0 for every entry, so all
// of them tie.
SKF_GAME_FUNCTION(cpu_ranked_key, 0x80041FCC, 0x10C) {
    const uint32_t entry = arg_u32(ctx, 0);
    const uint32_t key = static_cast<uint8_t>(arg_u32(ctx, 1));
    int32_t value = 0;
    if (key == cr::key_score) {
        value = read_s16(rdram, entry + cr::score);
    } else if (key == cr::key_depth) {
        value = read_u8(rdram, entry + cr::bottom);
    } else if (key == cr::key_centre) {
        const int32_t v = read_u8(rdram, entry + cr::left);
        // Folds the left column around 5 so that a larger value means nearer the centre: 4 gives
        // 4, 5 gives 5, 6 gives 4 and 9 gives 1.
        value = v < 5 ? v : 10 - v;
    } else if (key == cr::key_turns) {
        GuestFrame frame(ctx, 8);
        call(rdram, ctx, cpu_rotation_distances, read_s8(rdram, entry + cr::rotation), frame.addr(0), frame.addr(1));
        // The shorter way round counts, so three turns one way is one turn the other. The distance
        // is taken to the current piece's rotation at the time of sorting.
        value = std::min(read_u8(rdram, frame.addr(0)), read_u8(rdram, frame.addr(1)));
    }
    set_result(ctx, static_cast<uint32_t>(value));
}

SKF_GAME_FUNCTION(cpu_ranked_compare, 0x800420D8, 0xAC) {
    const int32_t value = arg_s32(ctx, 0), pivot = arg_s32(ctx, 1);
    const uint32_t key = static_cast<uint8_t>(arg_u32(ctx, 2));
    int32_t order = value < pivot ? -1 : (value == pivot ? 0 : 1);
    // The partition puts larger values first, but fewer turns are better, so this key's order is
    // reversed.
    if (key == cr::key_turns) order = -order;
    set_result(ctx, static_cast<uint32_t>(order));
}

SKF_GAME_FUNCTION(cpu_ranked_swap, 0x80041EF0, 0xDC) {
    const uint32_t a = arg_u32(ctx, 0), b = arg_u32(ctx, 1);
    const uint16_t score = read_u16(rdram, a + cr::score);
    write_u16(rdram, a + cr::score, read_u16(rdram, b + cr::score));
    write_u16(rdram, b + cr::score, score);
    // The loop swaps every byte from column to bottom, so the entry's byte fields must lie between
    // those two offsets. Swapping an entry with itself leaves it unchanged, which happens when the
    // random pivot is already the low entry.
    for (uint32_t off = cr::column; off <= cr::bottom; ++off) {
        const uint8_t v = read_u8(rdram, a + off);
        write_u8(rdram, a + off, read_u8(rdram, b + off));
        write_u8(rdram, b + off, v);
    }
}

}  // namespace game
