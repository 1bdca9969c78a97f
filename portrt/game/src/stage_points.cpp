// Stage points: a winner's shared score fills the stage in progress up to its
// target, every completed stage keeps a ranking of its ten best contributors,
// and the rest flows on into the next stage. All points reach the counter.

#include <array>

#include "game/game_results.hpp"
#include "game/kit.hpp"
#include "game/profiles.hpp"
#include "game/save_data.hpp"

namespace game {

namespace {

using namespace result_globals;

// Splits a winner's points over the stages by way of the twenty current rows of a save block.
// stage_points_record starts at the stage index kept by the progress code, asks
// stage_points_needed for the gap, and credits the profile through find, then credit or insert.
// Completing a stage ranks the current rows and then clears them for the next one. The loop keeps
// its index, flag and need in game memory. The block passed in must be the one save_block_ptr
// names, because the gap is measured on that block's counter.
constexpr int32_t no_row = -1;
// Stages run 0-6, so a stage index of 7 means that all are complete and the record loop is
// skipped.
constexpr int32_t stages = 7;

// The name lies at offset 0 of both a profile and a row, so callers pass the plain record
// addresses.
void copy_name(uint8_t* rdram, uint32_t to, uint32_t from) {
    for (uint32_t k = 0; k < HighScoreEntry::name_length; ++k) write_u8(rdram, to + k, read_u8(rdram, from + k));
}

// Everything a row keeps except bytes +0x08 and +0x09.
void copy_row(uint8_t* rdram, const HighScoreEntry& to, const HighScoreEntry& from) {
    copy_name(rdram, to.addr(), from.addr());
    to.set_identity_a(from.identity_a());
    to.set_identity_b(from.identity_b());
    to.set_score(from.score());
    to.set_seconds(from.seconds());
    to.set_time_total(from.time_total());
    to.set_score_total(from.score_total());
}

void clear_row(const HighScoreEntry& row) {
    for (uint32_t k = 0; k < HighScoreEntry::name_length; ++k) write_u8(row.rdram(), row.at(k), 0);
    row.set_identity_a(0);
    row.set_identity_b(0);
    row.set_score(0);
    row.set_seconds(0);
    row.set_time_total(0);
    row.set_score_total(0);
}

void own_row(const HighScoreEntry& row, const PlayerProfile& p) {
    copy_name(row.rdram(), row.addr(), p.addr());
    row.set_identity_a(p.identity_a());
    row.set_identity_b(p.identity_b());
    row.set_time_total(p.time_total());
    row.set_score_total(p.score_total());
}

void add_to_counter(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t block, uint32_t amount) {
    const uint32_t counter = call(rdram, ctx, points_counter_get, block).v0;
    call(rdram, ctx, points_counter_set, block, counter + amount);
}

// Adds to the profile's row if it has one, so repeated wins gather in one place; otherwise it asks
// for a new row. The seconds are passed as 0, so these points leave the time alone.
void place(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t profile, uint32_t block, uint32_t amount) {
    const int32_t k = static_cast<int32_t>(call(rdram, ctx, stage_entry_find, profile, block).v0);
    if (k != no_row) {
        call(rdram, ctx, stage_entry_credit, profile, SaveBlock{rdram, block}.stage_row(static_cast<uint32_t>(k)),
             amount, 0u);
    } else {
        call(rdram, ctx, stage_entry_insert, profile, block, amount, 0u);
    }
}

// Ranks the twenty current rows of a completed stage into its ten ranking
// rows, greatest points first, the lower row first among equals.
void rank_stage(uint8_t* rdram, const SaveBlock& s, uint32_t stage) {
    std::array<uint32_t, SaveBlock::stage_row_count> candidates{};
    for (uint32_t k = 0; k < candidates.size(); ++k) candidates[k] = HighScoreEntry{rdram, s.stage_row(k)}.score();
    for (uint32_t r = 0; r < SaveBlock::ranking_rows; ++r) {
        int32_t best = no_row;
        for (uint32_t k = 0; k < candidates.size(); ++k) {
            // The strict comparison keeps the lower row on a tie: scores 50, 80, 80 rank as rows
            // 1, 2, 0. A candidate of 0 is either taken or without points and is never picked.
            if (candidates[k] > 0 && (best == no_row || candidates[k] > candidates[static_cast<uint32_t>(best)])) {
                best = static_cast<int32_t>(k);
            }
        }
        const HighScoreEntry rank{rdram, s.ranking_row(stage, r)};
        if (best == no_row) {
            // Mend: a rank nobody earned is an empty row, rather than a row
            // read from beyond the twenty current ones.
            for (uint32_t k = 0; k < HighScoreEntry::record_size; ++k) write_u8(rdram, rank.at(k), 0);
            continue;
        }
        copy_row(rdram, rank, HighScoreEntry{rdram, s.stage_row(static_cast<uint32_t>(best))});
        // Marks the row as taken in the local copy; the row itself keeps its score.
        candidates[static_cast<uint32_t>(best)] = 0;
    }
}

}  // namespace

// Name, identity and totals are refreshed from the profile, while score and seconds add up. A
// cleared row therefore works as a starting point without special handling.
SKF_GAME_FUNCTION(stage_entry_credit, 0x800795D8, 0x78) {
    const PlayerProfile p{rdram, arg_u32(ctx, 0)};
    const HighScoreEntry row{rdram, arg_u32(ctx, 1)};
    own_row(row, p);
    row.set_score(row.score() + arg_u32(ctx, 2));
    row.set_seconds(row.seconds() + arg_u32(ctx, 3));
}

// Both identity halves must match. A miss returns -1, which the caller has to read as signed.
SKF_GAME_FUNCTION(stage_entry_find, 0x80079650, 0x78) {
    const PlayerProfile p{rdram, arg_u32(ctx, 0)};
    const SaveBlock s{rdram, arg_u32(ctx, 1)};
    for (uint32_t k = 0; k < SaveBlock::stage_row_count; ++k) {
        const HighScoreEntry row{rdram, s.stage_row(k)};
        if (row.identity_a() == p.identity_a() && row.identity_b() == p.identity_b()) return set_result(ctx, k);
    }
    set_result(ctx, static_cast<uint32_t>(no_row));
}

SKF_GAME_FUNCTION(stage_entry_insert, 0x800796C8, 0x228) {
    const PlayerProfile p{rdram, arg_u32(ctx, 0)};
    const SaveBlock s{rdram, arg_u32(ctx, 1)};
    const uint32_t amount = arg_u32(ctx, 2), second = arg_u32(ctx, 3);
    for (uint32_t k = 0; k < SaveBlock::stage_row_count; ++k) {
        const HighScoreEntry row{rdram, s.stage_row(k)};
        // An identity pair of 0, 0 marks a free row.
        if (row.identity_a() == 0 && row.identity_b() == 0) {
            call(rdram, ctx, stage_entry_credit, p.addr(), row.addr(), amount, second);
            return;
        }
    }
    // With no free row, the first row holding fewer points than the amount gives way. If there is
    // none, the profile gets no row, though its points still count.
    for (uint32_t k = 0; k < SaveBlock::stage_row_count; ++k) {
        if (HighScoreEntry{rdram, s.stage_row(k)}.score() >= amount) continue;
        // Runs from the end so that no row is overwritten before it is copied. With k = 3, rows
        // 3-18 move to 4-19 and the old row 19 drops out.
        for (uint32_t j = SaveBlock::stage_row_count - 1; j > k; --j) {
            copy_row(rdram, HighScoreEntry{rdram, s.stage_row(j)}, HighScoreEntry{rdram, s.stage_row(j - 1)});
        }
        const HighScoreEntry row{rdram, s.stage_row(k)};
        own_row(row, p);
        // Set, not added: row k still holds the score of the entry just moved down.
        row.set_score(amount);
        row.set_seconds(second);
        return;
    }
}

// The stage index must be brought up to date between calls. With a stale one, the completed stage
// needs 0 points and would be ranked again from the new rows. Example: 500 points with 300 needed
// complete the stage, and the other 200 go to the next; if that needs 400, the loop ends there.
SKF_GAME_FUNCTION(stage_points_record, 0x800798F0, 0x684) {
    const uint32_t profile = arg_u32(ctx, 0), block = arg_u32(ctx, 1);
    const SaveBlock s{rdram, block};
    uint32_t points = arg_u32(ctx, 2);
    write_u32(rdram, stage_work_index, static_cast<uint32_t>(int32_t{read_s8(rdram, progress_globals::stage_index)}));
    write_u32(rdram, stage_work_flag, 1);
    while (read_s32(rdram, stage_work_index) < stages && read_u32(rdram, stage_work_flag) == 1) {
        const uint32_t stage = read_u32(rdram, stage_work_index);
        write_u32(rdram, stage_work_need, call(rdram, ctx, stage_points_needed, stage).v0);
        const uint32_t need = read_u32(rdram, stage_work_need);
        // An exact hit is not caught here: it completes the stage and goes round again with 0
        // points.
        if (need > points) {
            add_to_counter(rdram, ctx, block, points);
            place(rdram, ctx, profile, block, points);
            write_u32(rdram, stage_work_flag, 0);
            points = 0;
            continue;
        }
        points -= need;
        add_to_counter(rdram, ctx, block, need);
        place(rdram, ctx, profile, block, need);
        // Ranking must come before the clearing below, which wipes the scores it reads.
        rank_stage(rdram, s, stage);
        for (uint32_t k = 0; k < SaveBlock::stage_row_count; ++k) clear_row(HighScoreEntry{rdram, s.stage_row(k)});
        write_u32(rdram, stage_work_index, stage + 1);
    }
    // Adds what is left once the last stage is complete; after a partly filled stage this is 0.
    add_to_counter(rdram, ctx, block, points);
}

SKF_GAME_FUNCTION(stage_table_address, 0x80079F74, 0x1C) {
    set_result(ctx, SaveBlock{rdram, arg_u32(ctx, 0)}.ranking_row(arg_u32(ctx, 1), 0));
}

}  // namespace game
