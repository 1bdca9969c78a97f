// A finished game of a profile player: its accumulators and totals, its
// personal best tables, the shared high-score table of its mode, and for a
// winner the points credit and the store of the save block. The port's
// leaderboard hook runs at this function's entry.

#include "game/game_results.hpp"
#include "game/kit.hpp"
#include "game/profiles.hpp"
#include "game/save_data.hpp"

namespace game {

namespace {

using namespace result_rules;

uint32_t capped(uint32_t total) { return total >= total_cap ? total_cap : total; }

// Personal tables: the first column of the mode's three (lines, score minus
// lines, seconds).
constexpr uint32_t mode0_columns = 0, mode2_columns = 3, mode1_columns = 6;
// Save tables, in the block's order.
constexpr uint32_t table_mode0 = 0, table_mode2 = 1, table_mode1 = 2;

struct Game {
    uint32_t score, lines, seconds;
};

void insert_personal(const PlayerProfile& p, uint32_t columns, const Game& g, bool by_time) {
    uint32_t rank = 0;
    for (; rank < PlayerProfile::best_ranks; ++rank) {
        if (by_time) {
            const uint32_t s = p.best(columns + 2, rank);
            if (s == 0 || s > g.seconds) break;
        } else if (p.best(columns, rank) + p.best(columns + 1, rank) < g.score) {
            break;
        }
    }
    if (rank == PlayerProfile::best_ranks) return;
    for (uint32_t k = PlayerProfile::best_ranks - 1; k > rank; --k) {
        for (uint32_t c = 0; c < 3; ++c) p.set_best(columns + c, k, p.best(columns + c, k - 1));
    }
    p.set_best(columns, rank, g.lines);
    p.set_best(columns + 1, rank, g.score - g.lines);
    p.set_best(columns + 2, rank, g.seconds);
}

void move_row(uint8_t* rdram, const HighScoreEntry& to, const HighScoreEntry& from) {
    for (uint32_t k = 0; k < HighScoreEntry::name_length; ++k) write_u8(rdram, to.at(k), read_u8(rdram, from.at(k)));
    to.set_terminator(0);
    to.set_identity_a(from.identity_a());
    to.set_identity_b(from.identity_b());
    to.set_score(from.score());
    to.set_seconds(from.seconds());
    to.set_time_total(from.time_total());
    to.set_score_total(from.score_total());
}

void insert_save_row(uint8_t* rdram, const SaveBlock& s, uint32_t table, const PlayerProfile& p, const Game& g) {
    uint32_t rank = 0;
    for (; rank < SaveBlock::high_score_rows; ++rank) {
        const HighScoreEntry row{rdram, s.high_score_row(table, rank)};
        if (table == table_mode2 ? row.seconds() > g.seconds : row.score() < g.score) break;
    }
    if (rank == SaveBlock::high_score_rows) return;
    for (uint32_t k = SaveBlock::high_score_rows - 1; k > rank; --k) {
        move_row(rdram, HighScoreEntry{rdram, s.high_score_row(table, k)},
                 HighScoreEntry{rdram, s.high_score_row(table, k - 1)});
    }
    const HighScoreEntry row{rdram, s.high_score_row(table, rank)};
    for (uint32_t k = 0; k < HighScoreEntry::name_length; ++k) write_u8(rdram, row.at(k), read_u8(rdram, p.at(k)));
    row.set_terminator(0);
    row.set_identity_a(p.identity_a());
    row.set_identity_b(p.identity_b());
    row.set_score(g.score);
    row.set_seconds(g.seconds);
    row.set_time_total(p.time_total());
    row.set_score_total(p.score_total());
}

}  // namespace

SKF_GAME_FUNCTION(game_result_record, 0x8007875C, 0xE7C) {
    const PlayerProfile p{rdram, arg_u32(ctx, 0)};
    const GameResult r{rdram, arg_u32(ctx, 1)};
    const uint32_t player = arg_u32(ctx, 2) & 0xFF;
    const SaveBlock s{rdram, read_u32(rdram, save_globals::save_block_ptr)};

    // 1. Accumulators, 16 bits each, wrapping.
    p.set_time_total(static_cast<uint16_t>(p.time_total() + r.seconds(player)));
    p.set_score_total(static_cast<uint16_t>(p.score_total() + r.score(player)));
    if (p.time_total() >= accumulator_limit) {
        p.set_time_total(static_cast<uint16_t>(p.time_total() / 3));
        p.set_score_total(static_cast<uint16_t>(p.score_total() / 3));
    }
    // 2. Totals. Kept: a total that would fall below zero wraps and is capped.
    p.set_lines_total(capped(p.lines_total() + r.lines(player)));
    p.set_rest_total(capped(p.rest_total() + (r.score(player) - r.lines(player))));

    // 3-6. Tables of the game's mode.
    switch (read_u8(rdram, result_globals::game_mode)) {
    case 0: {
        const Game g{r.score(player), r.lines(player), r.seconds(player)};
        insert_personal(p, mode0_columns, g, false);
        insert_save_row(rdram, s, table_mode0, p, g);
        break;
    }
    case 1: {
        if (r.seconds(player) > timed_cut) r.set_seconds(player, timed_length);
        if (r.seconds(player) < timed_length) break;
        const Game g{r.score(player), r.lines(player), r.seconds(player)};
        insert_personal(p, mode1_columns, g, false);
        insert_save_row(rdram, s, table_mode1, p, g);
        break;
    }
    case 2: {
        if (r.score(player) < line_goal_min_score) break;
        const Game g{r.score(player), r.lines(player), r.seconds(player)};
        insert_personal(p, mode2_columns, g, true);
        insert_save_row(rdram, s, table_mode2, p, g);
        break;
    }
    default:
        break;
    }

    // 7. Winner credit and store; a player who did not win stores nothing.
    if (r.winner(player) != 1) return;
    switch (p.kind() & 0x0F) {
    case profile_kind::stored:
        call(rdram, ctx, stage_points_record, p.addr(), s.addr(), r.shared_score());
        break;
    case profile_kind::unsaved: {
        const uint32_t total = p.points_total() + r.shared_score();
        p.set_points_total(total >= points_cap ? points_cap : total);
        break;
    }
    default:
        break;
    }
    call(rdram, ctx, save_block_store, s.addr());
}

}  // namespace game
