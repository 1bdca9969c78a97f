// Versus play: the entries of the players sharing the screen, whom each one
// attacks, the rows an attack sends, and their delivery as garbage rows that
// rise from the bottom of the well, a few frames apart.

#include "game/versus.hpp"

#include "game/board.hpp"
#include "game/boot.hpp"
#include "game/heap.hpp"
#include "game/random.hpp"
#include "portrt/execution.hpp"

namespace game {

namespace {

// Moves rows between players through one entry per player, each holding a target, flags for
// permitted targets and a count of pending rows. versus_attack first cancels the current player's
// pending rows and adds the rest to the target's count. When an entry is current,
// garbage_phase_start opens its delivery, and garbage_phase_update, called once a frame, inserts
// the rows until it reports an outcome. Targets change through versus_set_target, driven by a
// search or by a rotation that aims everyone at one player. versus_setup has to come first, then
// versus_entry_alloc and versus_entry_init for each player.
VersusState state_of(uint8_t* rdram) { return {rdram, read_u32(rdram, versus::state)}; }
VersusEntry current_entry(uint8_t* rdram) { return {rdram, read_u32(rdram, versus::current_entry)}; }
VersusEntry entry_of(uint8_t* rdram, uint32_t player) { return state_of(rdram).entry(player); }
uint32_t player_count(const uint8_t* rdram) { return read_u8(rdram, versus::player_count); }
uint8_t u8_arg(portrt::RegisterContext* ctx, int n) { return static_cast<uint8_t>(arg_u32(ctx, n)); }

// Only the exact value 1 counts as permission; another nonzero flag does not.
bool allowed(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t player, uint32_t other) {
    return (call(rdram, ctx, versus_may_target, player, other).v0 & 0xFF) == 1;
}

}  // namespace

// The rule is read here, not set, so it has to be stored in the state beforehand. The entries get
// their starting values from versus_entry_init.
SKF_GAME_FUNCTION(versus_setup, 0x8007287C, 0x10C) {
    const VersusState v{rdram, arg_u32(ctx, 0)};
    v.set_handed_out(0);
    v.set_entries(call(rdram, ctx, heap_alloc, player_count(rdram) * VersusEntry::record_size).v0);
    switch (v.rule()) {
        case VersusState::rule_none:
            call(rdram, ctx, versus_image_load);
            call(rdram, ctx, indicator_set_create, v.at(VersusState::indicators));
            call(rdram, ctx, indicator_set_fill_all, v.at(VersusState::indicators), 0u);
            break;
        case VersusState::rule_common:
            call(rdram, ctx, versus_image_load);
            call(rdram, ctx, indicator_set_create, v.at(VersusState::indicators));
            call(rdram, ctx, rotation_init, v.at(VersusState::rotation));
            break;
        case VersusState::rule_chosen:
            call(rdram, ctx, versus_image_load);
            call(rdram, ctx, indicator_set_create, v.at(VersusState::indicators));
            break;
        default:
            call(rdram, ctx, assert_report, versus::setup_expr, versus::setup_file, versus::setup_line);
            break;
    }
}

SKF_GAME_FUNCTION(versus_teardown, 0x80072988, 0xFC) {
    const VersusState v{rdram, arg_u32(ctx, 0)};
    // Every value up to rule_chosen counts as a rule with indicators to free, so the comparison
    // depends on rule_chosen being the highest rule.
    if (v.rule() <= VersusState::rule_chosen) {
        call(rdram, ctx, indicator_set_free, v.at(VersusState::indicators));
        call(rdram, ctx, versus_image_free);
    } else {
        call(rdram, ctx, assert_report, versus::teardown_expr, versus::teardown_file, versus::teardown_line);
    }
    call(rdram, ctx, heap_free, v.entries());
    v.set_entries(0);
    v.set_handed_out(0);
    v.set_rule(0);
}

// Entries are handed out in array order while other methods index them by player number, so
// callers have to allocate in player order, and at most player_count times per setup.
SKF_GAME_FUNCTION(versus_entry_alloc, 0x8007283C, 0x40) {
    const VersusState v = state_of(rdram);
    const uint32_t entry = v.entry(v.handed_out()).addr();
    v.set_handed_out(static_cast<uint8_t>(v.handed_out() + 1));
    set_result(ctx, entry);
}

SKF_GAME_FUNCTION(versus_entry_init, 0x80072D38, 0xEC) {
    const VersusEntry e{rdram, arg_u32(ctx, 0)};
    const uint32_t seed = arg_u32(ctx, 1);
    e.set_phase_running(0);
    e.set_active(0);
    e.set_pending(0);
    e.set_received(0);
    e.set_reserved_word(0);
    e.set_burst(VersusEntry::default_burst);
    // While this player is current, a target equal to it makes versus_attack return without
    // sending.
    e.set_target(read_u8(rdram, versus::current_player));
    e.set_reserved_byte(0);
    e.set_topped_out(0);
    call(rdram, ctx, garbage_source_init, e.at(VersusEntry::source), read_u32(rdram, seed));
    // The argument is the address of a seed word. It is scrambled in place after use, so the next
    // entry initialised from the same address gets another seed.
    write_u32(rdram, seed, call(rdram, ctx, scramble_bits32, read_u32(rdram, seed)).v0);
    for (uint32_t k = 0; k < versus::max_players; ++k) call(rdram, ctx, versus_entry_set_may_target, e.addr(), k, 1u);
}

SKF_GAME_FUNCTION(versus_entry_set_active, 0x80072E2C, 0x8) {
    VersusEntry{rdram, arg_u32(ctx, 0)}.set_active(u8_arg(ctx, 1));
}

SKF_GAME_FUNCTION(versus_entry_end_garbage, 0x80072E24, 0x8) { VersusEntry{rdram, arg_u32(ctx, 0)}.set_phase_running(0); }

SKF_GAME_FUNCTION(versus_entry_set_target, 0x80072E34, 0x8) {
    VersusEntry{rdram, arg_u32(ctx, 0)}.set_target(u8_arg(ctx, 1));
}

SKF_GAME_FUNCTION(versus_entry_set_may_target, 0x80072CC8, 0x5C) {
    const VersusEntry e{rdram, arg_u32(ctx, 0)};
    const uint8_t other = u8_arg(ctx, 1);
    if (other >= versus::max_players) {
        call(rdram, ctx, assert_report, versus::may_target_expr, versus::may_target_file, versus::may_target_line);
        return;
    }
    e.set_may_target(other, u8_arg(ctx, 2));
}

SKF_GAME_FUNCTION(versus_entry_may_target, 0x80072D24, 0x14) {
    set_result(ctx, VersusEntry{rdram, arg_u32(ctx, 0)}.may_target(u8_arg(ctx, 1)));
}

SKF_GAME_FUNCTION(versus_entry_receive, 0x80073014, 0x1C) {
    const VersusEntry e{rdram, arg_u32(ctx, 0)};
    const uint32_t rows = arg_u32(ctx, 1);
    e.set_pending(static_cast<uint8_t>(e.pending() + rows));  // wraps at 256, as the game's byte does
    // The total counts everything received; cancelling later lowers pending but not this.
    e.set_received(e.received() + rows);
}

SKF_GAME_FUNCTION(versus_active_count, 0x8007232C, 0x74) {
    const VersusState v = state_of(rdram);
    uint32_t n = 0;
    for (uint32_t i = 0; i < player_count(rdram); ++i)
        if (v.entry(i).active() != 0) ++n;
    set_result(ctx, n);
}

SKF_GAME_FUNCTION(versus_set_may_target, 0x800723A0, 0x6C) {
    const uint8_t player = u8_arg(ctx, 0), other = u8_arg(ctx, 1), value = u8_arg(ctx, 2);
    const VersusState v = state_of(rdram);
    call(rdram, ctx, versus_entry_set_may_target, v.entry(player).addr(), uint32_t{other}, uint32_t{value});
    call(rdram, ctx, indicator_set_slot_of, v.at(VersusState::indicators), uint32_t{player}, uint32_t{other},
         uint32_t{value});
}

SKF_GAME_FUNCTION(versus_set_target, 0x8007240C, 0x88) {
    const uint8_t player = u8_arg(ctx, 0), target = u8_arg(ctx, 1);
    const VersusState v = state_of(rdram);
    const VersusEntry e = v.entry(player);
    // An inactive player keeps its old target. Permission is not tested here; the search methods
    // do that before the call.
    if (e.active() == 0) return;
    call(rdram, ctx, versus_entry_set_target, e.addr(), uint32_t{target});
    v.indicator_set().record(player).set_target(target);
}

SKF_GAME_FUNCTION(versus_get_target, 0x80072494, 0x2C) { set_result(ctx, entry_of(rdram, u8_arg(ctx, 0)).target()); }

SKF_GAME_FUNCTION(versus_may_target, 0x800724C0, 0x48) {
    const uint8_t player = u8_arg(ctx, 0), other = u8_arg(ctx, 1);
    set_result(ctx, call(rdram, ctx, versus_entry_may_target, entry_of(rdram, player).addr(), uint32_t{other}).v0);
}

SKF_GAME_FUNCTION(versus_target_prev, 0x80072508, 0x74) {
    const uint8_t player = u8_arg(ctx, 0);
    // A target outside the four players (255, none) starts the search at the
    // highest player rather than reading flags past the entry's four.
    int32_t i = static_cast<int32_t>(entry_of(rdram, player).target()) - 1;
    if (i >= static_cast<int32_t>(versus::max_players)) i = versus::max_players - 1;
    // Searches downwards and stops at 0 without wrapping. From target 3 with only 1 permitted, 2
    // is refused and 1 is set; if none is permitted, the target stays.
    for (; i >= 0; --i) {
        if (allowed(rdram, ctx, player, static_cast<uint32_t>(i))) {
            call(rdram, ctx, versus_set_target, uint32_t{player}, static_cast<uint32_t>(i));
            return;
        }
    }
}

SKF_GAME_FUNCTION(versus_target_next, 0x8007257C, 0x94) {
    const uint8_t player = u8_arg(ctx, 0);
    const int32_t last = static_cast<int32_t>(state_of(rdram).handed_out()) - 1;
    // The upward search ends at the last entry handed out. A target of 255 starts at 256, past the
    // end, so nothing changes.
    for (int32_t i = static_cast<int32_t>(entry_of(rdram, player).target()) + 1; i <= last; ++i) {
        if (allowed(rdram, ctx, player, static_cast<uint32_t>(i))) {
            call(rdram, ctx, versus_set_target, uint32_t{player}, static_cast<uint32_t>(i));
            return;
        }
    }
}

SKF_GAME_FUNCTION(versus_target_cycle, 0x80072610, 0x94) {
    const uint8_t player = u8_arg(ctx, 0);
    const uint32_t handed = state_of(rdram).handed_out();
    if (handed == 0) return;
    const uint32_t last = handed - 1;
    const uint32_t target = entry_of(rdram, player).target();
    uint32_t i = target;
    // One lap at most: a target beyond the handed-out entries would otherwise
    // never come round again and the search would not end.
    for (uint32_t step = 0; step < handed; ++step) {
        i = i + 1 > last ? 0 : i + 1;
        if (allowed(rdram, ctx, player, i) || i == target) break;
    }
    // The second test covers a lap that ran out on an entry that is not permitted; the target then
    // stays as it is.
    if (i != target && allowed(rdram, ctx, player, i)) call(rdram, ctx, versus_set_target, uint32_t{player}, i);
}

SKF_GAME_FUNCTION(versus_knock_out, 0x800726A4, 0x198) {
    const VersusState v{rdram, arg_u32(ctx, 0)};
    const uint8_t player = u8_arg(ctx, 1);
    call(rdram, ctx, versus_entry_set_active, v.entry(player).addr(), 0u);
    // Clears the player's flag in every entry handed out, so that later target searches pass over
    // it.
    for (uint32_t k = 0; k < v.handed_out(); ++k)
        call(rdram, ctx, versus_entry_set_may_target, v.entry(k).addr(), uint32_t{player}, 0u);
    call(rdram, ctx, indicator_set_close_slot, v.at(VersusState::indicators), uint32_t{player}, 0u);
    switch (v.rule()) {
        case VersusState::rule_chosen:
            // Those who aimed at the player move on to their next permitted target; with no one
            // left to choose, the target stays.
            for (uint32_t k = 0; k < v.handed_out(); ++k)
                if (v.entry(k).target() == player) call(rdram, ctx, versus_target_cycle, k);
            break;
        case VersusState::rule_common:
            // The common target is not replaced at once: the request is left for rotation_pick,
            // which clears it once it has chosen.
            if (v.target_rotation().target() == player) v.target_rotation().set_pick_request(1);
            break;
        default: break;
    }
}

SKF_GAME_FUNCTION(versus_attack, 0x80073030, 0x100) {
    uint32_t rows = arg_u32(ctx, 0);
    const VersusEntry e = current_entry(rdram);
    // With no target, or with itself as target, the player's pending rows are not cancelled
    // either.
    if (e.active() == 0 || e.target() == VersusEntry::no_target || rows == 0 ||
        e.target() == read_u8(rdram, versus::current_player))
        return;
    // The player's own pending rows are cancelled before anything is sent.
    if (rows < e.pending()) {
        e.set_pending(static_cast<uint8_t>(e.pending() - rows));
        rows = 0;
    } else {
        rows -= e.pending();
        e.set_pending(0);
    }
    if (rows != 0) call(rdram, ctx, versus_entry_receive, entry_of(rdram, e.target()).addr(), rows);
}

SKF_GAME_FUNCTION(versus_note_line_clear, 0x80072300, 0x2C) {
    const TargetRotation r = state_of(rdram).target_rotation();
    if (r.target() == u8_arg(ctx, 0)) r.set_pick_request(1);
}

SKF_GAME_FUNCTION(garbage_phase_start, 0x80072FC4, 0x50) {
    const VersusEntry e = current_entry(rdram);
    // versus_attack does not look at whether the target is active, so an inactive entry can have
    // collected rows; they are dropped here.
    if (e.active() == 0) e.set_pending(0);
    if (e.pending() == 0) {
        e.set_phase_running(0);
        return;
    }
    e.set_phase_running(1);
    e.set_delay(0);
    e.set_rows_this_phase(0);
}

SKF_GAME_FUNCTION(garbage_phase_update, 0x80072F1C, 0x94) {
    const VersusEntry e = current_entry(rdram);
    // Busy is set first because garbage_phase_step may replace it with delivered; the topped-out
    // test comes last and overrides either.
    e.set_result(VersusEntry::busy);
    if (e.phase_running() != 0 && e.active() != 0) {
        call(rdram, ctx, garbage_phase_step);
        if (e.topped_out() != 0) e.set_result(VersusEntry::topped_out_result);
    } else {
        e.set_result(VersusEntry::nothing_to_do);
    }
    set_result(ctx, e.result());
}

SKF_GAME_FUNCTION(garbage_phase_step, 0x80072E3C, 0xE0) {
    const VersusEntry e = current_entry(rdram);
    // Tested on every frame of the delivery, the waiting ones too.
    if (call(rdram, ctx, board_row_has_blocks, 0u).v0 != 0) {
        e.set_topped_out(1);
        return;
    }
    // A delay of 3 lets three calls pass without a row and puts the next row on the fourth.
    if (e.delay() > 0) {
        e.set_delay(static_cast<uint8_t>(e.delay() - 1));
        return;
    }
    call(rdram, ctx, garbage_row_insert, e.at(VersusEntry::source));
    e.set_pending(static_cast<uint8_t>(e.pending() - 1));
    e.set_rows_this_phase(static_cast<uint8_t>(e.rows_this_phase() + 1));
    e.set_delay(VersusEntry::row_delay);
    // The burst limits the rows of one phase: 9 pending with a burst of 4 delivers 4 and leaves 5
    // for a later phase. The running flag stays set here, so the caller has to end the phase;
    // another insertion at 0 pending would wrap the byte to 255.
    if (e.pending() == 0 || e.rows_this_phase() >= e.burst()) e.set_result(VersusEntry::delivered);
}

// Leaves the address in a0, the first argument register, instead of v0, so it can serve as the
// first argument of a following call. It is sign-extended, as MIPS keeps 32-bit values in 64-bit
// registers.
SKF_GAME_FUNCTION(versus_entry_current, 0x80072FB0, 0x14) {
    ctx->gpr[portrt::reg::a0] = portrt::sign_extend32(read_u32(rdram, versus::current_entry));
}

SKF_GAME_FUNCTION(garbage_source_init, 0x80072B30, 0x28) {
    const GarbageSource g{rdram, arg_u32(ctx, 0)};
    const uint32_t seed = arg_u32(ctx, 1);
    g.set_rows_per_hole(GarbageSource::default_rows_per_hole);
    g.set_rows_inserted(0);
    g.set_seed(seed);
    g.set_hole(static_cast<uint8_t>(seed % GarbageSource::columns));
}

// The hole sequence comes from the source's own seed and does not draw on rand_bits32, so it
// depends only on the starting seed.
SKF_GAME_FUNCTION(garbage_source_new_hole, 0x80072B58, 0x54) {
    const GarbageSource g{rdram, arg_u32(ctx, 0)};
    g.set_seed(call(rdram, ctx, scramble_bits32, g.seed()).v0);
    g.set_hole(static_cast<uint8_t>(g.seed() % GarbageSource::columns));
}

SKF_GAME_FUNCTION(garbage_row_insert, 0x80072BAC, 0x11C) {
    const GarbageSource g{rdram, arg_u32(ctx, 0)};
    // Every row moves up one; the empty top row comes round to the bottom.
    for (int32_t r = 0; r < board::rows - 1; ++r)
        for (int32_t c = 0; c < board::columns; ++c) call(rdram, ctx, board_cells_swap, c, r, c, r + 1);
    for (int32_t c = 0; c < board::columns; ++c) {
        // The hole needs no clearing: its cell came round from the empty top row.
        if (c == g.hole()) continue;
        const uint32_t kind = call(rdram, ctx, rand_bits32).v0 % 7;
        call(rdram, ctx, board_cell_put, c, board::rows - 1, kind);
    }
    // The counter is never reset: the hole moves after the 12th row and then
    // only each time the byte comes round to 12 again.
    g.set_rows_inserted(static_cast<uint8_t>(g.rows_inserted() + 1));
    if (g.rows_inserted() == g.rows_per_hole()) call(rdram, ctx, garbage_source_new_hole, g.addr());
}

SKF_GAME_FUNCTION(rotation_init, 0x800743F8, 0xC8) {
    const TargetRotation r{rdram, arg_u32(ctx, 0)};
    const uint32_t count = player_count(rdram);
    const uint32_t draw = call(rdram, ctx, rand_bits32).v0;
    if (count == 0) portrt::do_break(0x800743F8);
    // Only the rotation learns this target; the entries are aimed at it by rotation_pick.
    r.set_target(static_cast<uint8_t>(draw % count));
    r.set_pick_request(0);
    constexpr int16_t frame[4] = {255, 0, 0, 255}, fill[4] = {255, 255, 255, 32};
    for (uint32_t i = 0; i < 4; ++i) {
        r.set_frame_colour(i, frame[i]);
        r.set_fill_colour(i, fill[i]);
    }
    r.set_angle(0);
}

SKF_GAME_FUNCTION(rotation_advance, 0x80073BD0, 0x90) {
    const TargetRotation r{rdram, arg_u32(ctx, 0)};
    const uint32_t count = player_count(rdram);
    if (count == 0) portrt::do_break(0x80073BD0);
    const uint8_t start = r.target();
    // Moves on at least once, then past inactive players. With 4 players and target 3, an inactive
    // player 0 leads to 1; when no one else is active, it comes back to the start and stops.
    do {
        r.set_target(static_cast<uint8_t>((r.target() + 1u) % count));
    } while (entry_of(rdram, r.target()).active() == 0 && r.target() != start);
}

SKF_GAME_FUNCTION(rotation_pick, 0x80073C60, 0x110) {
    const TargetRotation r{rdram, arg_u32(ctx, 0)};
    const uint32_t active = call(rdram, ctx, versus_active_count).v0;
    if (active < 2) return;  // the request stays raised for the next drawing
    if (active == 2) {
        call(rdram, ctx, rotation_advance, r.addr());
    } else {
        const uint32_t draw = call(rdram, ctx, rand_bits32).v0;
        // The most steps are one fewer than the active players: with 4 active, 1 to 3 steps are
        // taken, so a present target who is still active is not picked again.
        const uint32_t steps = draw % (call(rdram, ctx, versus_active_count).v0 - 1) + 1;
        for (uint32_t i = 0; i < steps; ++i) call(rdram, ctx, rotation_advance, r.addr());
    }
    // Every active player is aimed at the pick, the picked player included; versus_attack then
    // sends nothing from that player, whose target is itself.
    for (uint32_t i = 0; i < player_count(rdram); ++i) call(rdram, ctx, versus_set_target, i, uint32_t{r.target()});
    r.set_pick_request(0);
}

}  // namespace game
