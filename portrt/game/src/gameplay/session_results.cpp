// The end-of-game rules run after each frame's players, the winner rule and
// finish order, and session_finish, which fills the GameResult, records each
// player's result and profile and moves to the after-game screen.

#include "game/boot.hpp"
#include "game/game_results.hpp"
#include "game/player_loop.hpp"
#include "game/profiles.hpp"
#include "game/save_data.hpp"
#include "game/session.hpp"
#include "game/versus.hpp"

namespace game {

namespace {

namespace s = session;
namespace pr = player_record;

// The game's own texts for these checks are not known; these name the check and this file.
// The report lowers 0x41-0x5F in its message, so the expressions keep to lower case and no "_" or "[".
constexpr const char* results_source = "results.c";
constexpr uint32_t assert_line_finish_order = 63, assert_line_won_mode = 292, assert_line_limit_mode = 405;
// The slot count matches the 32 bits of the word at the start of the save block, one bit per slot.
// The slots follow that word, 120 bytes apart.
constexpr uint32_t save_slots = 32, save_slot_size = 120;
// Compared with the low four bits of byte 11 of a profile in session_finish.
constexpr uint8_t profile_kind_saved = 13, profile_kind_flagged = 12;

uint32_t player_of(const uint8_t* rdram, uint32_t session, uint32_t i) {
    return read_u32(rdram, session + s::players + 4 * i);
}
// Read from the session, while global_count reads the copy outside it. session_setup gives both
// the same value, but session_teardown clears only the global one.
uint32_t session_count(const uint8_t* rdram, uint32_t session) { return read_u8(rdram, session + s::player_count); }
uint32_t global_count(const uint8_t* rdram) { return read_u8(rdram, s::global_player_count); }
uint32_t score_of(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t p) {
    return call(rdram, ctx, score_value, p + pr::score).v0;
}
// finish_order_position answers 0xFF for a player who is not in the order.
bool in_finish_order(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t session, uint32_t i) {
    return (call(rdram, ctx, finish_order_position, session, i).v0 & 0xFF) != 0xFF;
}

}  // namespace

// The order matters: players who topped out leave first, so the last-alive test counts only
// survivors, and the limit is then applied to whoever is left.
SKF_GAME_FUNCTION(session_apply_rules, 0x80051464, 0x194) {
    const uint32_t session = arg_u32(ctx, 0);
    // Only living players are tested. Nothing here clears topped_out, so without the alive test a
    // player would be ended and entered in the finish order again on each frame.
    for (uint32_t i = 0; i < session_count(rdram, session); ++i)
        if (read_u8(rdram, player_of(rdram, session, i) + pr::alive) != 0)
            call(rdram, ctx, session_check_topped_out, session, i);
    if (session_count(rdram, session) > 1) call(rdram, ctx, session_check_last_alive, session);
    if (call(rdram, ctx, session_limit_reached, session).v0 != 0) {
        for (uint32_t i = 0; i < session_count(rdram, session); ++i) {
            if (read_u8(rdram, player_of(rdram, session, i) + pr::alive) == 0) continue;
            // Players ended by the limit are not entered in the finish order, so each of them is
            // judged against the same group, whatever the loop has already done.
            const bool won = call(rdram, ctx, session_player_won, session, i).v0 == 1;
            call(rdram, ctx, session_end_player, session, i, uint32_t{won ? s::code_won : s::code_lost});
        }
    }
    // This tests in_play, not alive: a player who is out can still be in play, and the session
    // stays open until no such player remains.
    if (call(rdram, ctx, session_count_in_play, session).v0 == 0) {
        write_u8(rdram, session + s::state, s::over);
        write_u8(rdram, session + s::outcome, s::game_over);
    }
}

SKF_GAME_FUNCTION(session_check_topped_out, 0x80051320, 0x9C) {
    const uint32_t session = arg_u32(ctx, 0), i = arg_u32(ctx, 1) & 0xFF;
    if (read_u8(rdram, player_of(rdram, session, i) + pr::topped_out) == 0) return;
    // A player alone has nobody to lose to, so the game is closed with the "ended" code instead of
    // "lost".
    const uint32_t code = global_count(rdram) == 1 ? s::code_ended : s::code_lost;
    call(rdram, ctx, session_end_player, session, i, code);
    // Entries are added as players go out, so the first one out gets position 0.
    call(rdram, ctx, finish_order_add, session, i);
}

SKF_GAME_FUNCTION(session_check_last_alive, 0x800513BC, 0xA8) {
    const uint32_t session = arg_u32(ctx, 0);
    if (global_count(rdram) == 1) return;
    // Exactly one must be left. If the last two top out in the same frame the count is 0 and no
    // one is given the winning code here.
    if (call(rdram, ctx, session_count_alive, session).v0 != 1) return;
    for (uint32_t i = 0; i < global_count(rdram); ++i) {
        if (read_u8(rdram, player_of(rdram, session, i) + pr::alive) != 0) {
            // The survivor is not put into the finish order, which is how session_player_won can
            // still tell them apart afterwards.
            call(rdram, ctx, session_end_player, session, i, uint32_t{s::code_won});
            return;
        }
    }
}

// Returns 1 when the mode's limit has been met. Mode 0 has none, so such a game ends only through
// the players going out.
SKF_GAME_FUNCTION(session_limit_reached, 0x800511EC, 0x134) {
    const uint32_t session = arg_u32(ctx, 0);
    uint32_t reached = 0;
    switch (read_u8(rdram, session + s::game_mode)) {
        case 0: break;
        case 1:
            if (read_u32(rdram, session + s::play_timer) >= read_u32(rdram, session + s::frame_limit)) {
                // The timer is pulled back to the limit because a step can overshoot it: with a
                // limit of 1000, going from 998 by 3 gives 1001, which is stored as 1000.
                write_u32(rdram, session + s::play_timer, read_u32(rdram, session + s::frame_limit));
                reached = 1;
            }
            break;
        case 2:
            for (uint32_t i = 0; i < global_count(rdram) && reached == 0; ++i) {
                const uint32_t p = player_of(rdram, session, i);
                // The test is "at least", since a score may pass the goal without landing on it.
                // One player reaching it is enough for the whole session.
                if (score_of(rdram, ctx, p) >= read_u32(rdram, p + pr::line_goal)) reached = 1;
            }
            break;
        default: assert_report_with_texts(rdram, ctx, "game mode <= 2", results_source, assert_line_limit_mode); break;
    }
    set_result(ctx, reached);
}

// Ends player i with the given code. It does not check whether the player is already out, so
// callers make sure of that first.
SKF_GAME_FUNCTION(session_end_player, 0x80051164, 0x88) {
    const uint32_t session = arg_u32(ctx, 0), i = arg_u32(ctx, 1) & 0xFF, code = arg_u32(ctx, 2) & 0xFF;
    const uint32_t p = player_of(rdram, session, i);
    call(rdram, ctx, player_request_end, p + pr::phase, code);
    write_u8(rdram, p + pr::alive, 0);
    call(rdram, ctx, versus_knock_out, session + s::versus, i);
    // If several players end in one frame, the last one handled stays here.
    write_u8(rdram, session + s::last_ended, static_cast<uint8_t>(i));
}

// Judges from the finish order first and from the mode only for players not in it. More than one
// player can win when they are level.
SKF_GAME_FUNCTION(session_player_won, 0x80050E60, 0x1CC) {
    const uint32_t session = arg_u32(ctx, 0), i = arg_u32(ctx, 1) & 0xFF;
    const uint32_t pos = call(rdram, ctx, finish_order_position, session, i).v0 & 0xFF;
    uint32_t won = 0;
    // The last place in a full order wins: with three players that is position 2. A player not
    // found has 0xFF, and 0xFF + 1 = 256 matches no count held in a byte.
    if (pos + 1 == session_count(rdram, session)) {
        won = 1;
    } else if (pos == 0xFF) {
        const uint32_t p = player_of(rdram, session, i);
        switch (read_u8(rdram, session + s::game_mode)) {
            case 0: won = 1; break;
            // Equality with the best score lets a tie stand: with scores 40, 40 and 25, the first
            // two both win.
            case 1: won = score_of(rdram, ctx, p) == call(rdram, ctx, session_best_score_remaining, session).v0; break;
            case 2: {
                const uint32_t score = score_of(rdram, ctx, p);
                // Being ahead is not enough; the player must also have the fewest frames of those
                // remaining. With a goal of 50 and equal frames, scores of 50 and 48 give one
                // winner, as 48 is below both the goal and the best.
                const bool ahead = score >= read_u32(rdram, p + pr::line_goal) ||
                                   score >= call(rdram, ctx, session_best_score_remaining, session).v0;
                won = ahead && read_u32(rdram, p + pr::frames_played) ==
                                   call(rdram, ctx, session_least_frames_remaining, session).v0;
                break;
            }
            default: assert_report_with_texts(rdram, ctx, "game mode <= 2", results_source, assert_line_won_mode); break;
        }
    }
    set_result(ctx, won);
}

// Works the rule out afresh for each player, so the number depends on the finish order, scores and
// frames at the time of the call.
SKF_GAME_FUNCTION(session_count_winners, 0x8005102C, 0x78) {
    const uint32_t session = arg_u32(ctx, 0);
    uint32_t n = 0;
    for (uint32_t i = 0; i < session_count(rdram, session); ++i)
        if (call(rdram, ctx, session_player_won, session, i).v0 == 1) ++n;
    set_result(ctx, n);
}

SKF_GAME_FUNCTION(session_count_in_play, 0x800510A4, 0x60) {
    const uint32_t session = arg_u32(ctx, 0);
    uint32_t n = 0;
    for (uint32_t i = 0; i < session_count(rdram, session); ++i)
        if (read_u8(rdram, player_of(rdram, session, i) + pr::in_play) != 0) ++n;
    set_result(ctx, n);
}

// Counts by the global player count, unlike session_count_in_play, which uses the session's own.
SKF_GAME_FUNCTION(session_count_alive, 0x80051104, 0x60) {
    const uint32_t session = arg_u32(ctx, 0);
    uint32_t n = 0;
    for (uint32_t i = 0; i < global_count(rdram); ++i)
        if (read_u8(rdram, player_of(rdram, session, i) + pr::alive) != 0) ++n;
    set_result(ctx, n);
}

// The best score among players not in the finish order; those already out are left aside however
// high they scored. Returns 0 if no one remains.
SKF_GAME_FUNCTION(session_best_score_remaining, 0x80050D08, 0xAC) {
    const uint32_t session = arg_u32(ctx, 0);
    uint32_t best = 0;
    for (uint32_t i = 0; i < session_count(rdram, session); ++i) {
        if (in_finish_order(rdram, ctx, session, i)) continue;
        const uint32_t score = score_of(rdram, ctx, player_of(rdram, session, i));
        if (score > best) best = score;
    }
    set_result(ctx, best);
}

SKF_GAME_FUNCTION(session_least_frames_remaining, 0x80050DB4, 0xAC) {
    const uint32_t session = arg_u32(ctx, 0);
    // Starting from the largest value lets any real frame count replace it; it is also the result
    // when no one remains.
    uint32_t least = 0xFFFFFFFF;
    for (uint32_t i = 0; i < session_count(rdram, session); ++i) {
        if (in_finish_order(rdram, ctx, session, i)) continue;
        const uint32_t frames = read_u32(rdram, player_of(rdram, session, i) + pr::frames_played);
        if (frames < least) least = frames;
    }
    set_result(ctx, least);
}

SKF_GAME_FUNCTION(score_value, 0x8005282C, 0x10) {
    const uint32_t record = arg_u32(ctx, 0);
    // The two words are joined bit by bit, not added: 0x30 and 0x05 give 0x35, but 1 and 1 give 1.
    set_result(ctx, read_u32(rdram, record + 4) | read_u32(rdram, record + 8));
}

// Does not look for an earlier entry of the same player, so the caller must add each one only
// once.
SKF_GAME_FUNCTION(finish_order_add, 0x800509C0, 0xA4) {
    const uint32_t session = arg_u32(ctx, 0), i = arg_u32(ctx, 1) & 0xFF;
    const uint8_t count = read_u8(rdram, session + s::finish_count);
    if (count >= global_count(rdram)) {
        assert_report_with_texts(rdram, ctx, "finish count < players", results_source, assert_line_finish_order);
        return;  // the order stays within its four entries
    }
    // The count is both the index of the free entry and the new entry's position, so it is raised
    // after the write.
    write_u8(rdram, session + s::finish_order + count, static_cast<uint8_t>(i));
    write_u8(rdram, session + s::finish_count, static_cast<uint8_t>(count + 1));
}

// Stops at the first match. Only the entries below finish_count are looked at, so bytes left from
// an earlier game do not matter.
SKF_GAME_FUNCTION(finish_order_position, 0x80050CA8, 0x60) {
    const uint32_t session = arg_u32(ctx, 0), i = arg_u32(ctx, 1) & 0xFF;
    uint32_t pos = 0xFF;
    const uint32_t count = read_u8(rdram, session + s::finish_count);
    for (uint32_t k = 0; k < count && pos == 0xFF; ++k)
        if (read_u8(rdram, session + s::finish_order + k) == i) pos = k;
    set_result(ctx, pos);
}

// The same search as finish_order_position, answered as 1 or 0.
SKF_GAME_FUNCTION(finish_order_contains, 0x80050A64, 0x60) {
    const uint32_t session = arg_u32(ctx, 0), i = arg_u32(ctx, 1) & 0xFF;
    uint32_t found = 0;
    const uint32_t count = read_u8(rdram, session + s::finish_count);
    for (uint32_t k = 0; k < count && found == 0; ++k)
        if (read_u8(rdram, session + s::finish_order + k) == i) found = 1;
    set_result(ctx, found);
}

// Has to run before session_teardown, because it reads the player records and the global player
// count, and teardown frees the one and clears the other.
SKF_GAME_FUNCTION(session_finish, 0x80055000, 0x524) {
    namespace gr = game_result;
    namespace ag = after_game;
    const uint32_t session = s::address, result = gr::address;
    write_u32(rdram, ag::word_14c, 0);
    write_u8(rdram, ag::kind_bits, 0);
    write_u8(rdram, ag::byte_148, 0);
    // Leaving from the pause screen counts as quitting: just the player count and the quit mark
    // are written, and no profile or save is updated.
    if (read_u8(rdram, s::screen_state) == s::pause_screen) {
        write_u8(rdram, result + gr::player_count, static_cast<uint8_t>(global_count(rdram)));
        write_u32(rdram, ag::quit, 1);
    } else {
        for (uint32_t i = 0; i < 4; ++i) {
            write_u32(rdram, result + gr::seconds + 4 * i, 0);
            write_u32(rdram, result + gr::scores + 4 * i, 0);
            // All four places are reset whatever the player count. 0xFF marks a place without a
            // player, distinct from the 0 for lost and 1 for won.
            write_u8(rdram, result + gr::flags + i, 0xFF);
            write_u32(rdram, result + gr::profiles + 4 * i, 0);
        }
        uint32_t total = 0;
        const uint32_t count = global_count(rdram);
        write_u8(rdram, result + gr::player_count, static_cast<uint8_t>(count));
        uint32_t winners = call(rdram, ctx, session_count_winners, session).v0 & 0xFF;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t p = player_of(rdram, session, i);
            // Whole seconds at 60 frames each, rounded down: 3599 frames give 59.
            uint32_t seconds = read_u32(rdram, p + pr::frames_played) / 60;
            const uint32_t score = score_of(rdram, ctx, p);
            total += score;
            write_u32(rdram, result + gr::scores + 4 * i, score);
            write_u32(rdram, result + gr::lines + 4 * i, read_u32(rdram, p + pr::lines_cleared));
            // In the timed mode a game that ends just short of three minutes is shown as the full
            // time: 10740 frames give 179 and become 180, while 10739 give 178 and stay.
            if (read_u8(rdram, session + s::game_mode) == 1 && seconds > 178) seconds = 180;
            write_u32(rdram, result + gr::seconds + 4 * i, seconds);
        }
        // Keeps the division below from dividing by zero when nobody won.
        if (winners == 0) winners = 1;
        write_u8(rdram, result + gr::winners, static_cast<uint8_t>(winners));
        // The sum of all scores is divided by the number of winners, not of players: 30 and 50
        // give 80 with one winner and 40 with two.
        write_u32(rdram, result + gr::average, total / winners);
        // The choice follows the player count setting, read as a signed number, and not the
        // session's count. Below two, the first place is simply marked as won.
        if (static_cast<int16_t>(read_u16(rdram, s::player_count_setting)) >= 2) {
            for (uint32_t i = 0; i < count; ++i)
                write_u8(rdram, result + gr::flags + i,
                         static_cast<uint8_t>(call(rdram, ctx, session_player_won, session, i).v0));
        } else {
            write_u8(rdram, result + gr::flags, 1);
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t node =
                call(rdram, ctx, profile_list_find, ag::profile_list, session + s::profiles + s::profile_size * i).v0;
            // A player whose profile is not in the list keeps the zero written above, and nothing
            // is recorded for them.
            if (node == 0) continue;
            const uint32_t profile = read_u32(rdram, node + 0xC);
            write_u32(rdram, result + gr::profiles + 4 * i, profile);
            if (profile == 0) continue;
            // The result goes into the profile before it is packed below, so the saved copy
            // includes this game.
            call(rdram, ctx, game_result_record, profile, result, i);
            call(rdram, ctx, profile_noop, profile);
            const uint8_t kind = read_u8(rdram, profile + 11) & 0xF;
            if (kind == profile_kind_saved) {
                const uint32_t block = read_u32(rdram, ag::save_block_pointer);
                for (uint32_t slot = 0; slot < save_slots; ++slot) {
                    // Bit n of the first word says whether slot n is in use, and unused slots are
                    // passed over; the shift is done before the mask.
                    if ((read_u32(rdram, block) >> slot & 1) == 0) continue;
                    // Slot 2, for example, lies at 4 + 120 * 2 = 244 bytes into the block. Bytes 9
                    // and 10 of the profile are what it is matched by.
                    const uint32_t matches = call(rdram, ctx, profile_slot_matches, block + 4 + save_slot_size * slot,
                                                  uint32_t{read_u8(rdram, profile + 9)},
                                                  uint32_t{read_u8(rdram, profile + 10)})
                                                 .v0;
                    // The slot is given as a base and an offset here, unlike the single address
                    // above. The loop goes on after a match, so each matching slot is rewritten.
                    if (matches == 1) call(rdram, ctx, profile_pack, profile, block + 4, save_slot_size * slot);
                }
                // Stored once after all slots have been looked at, and also when none matched.
                call(rdram, ctx, save_block_store, block);
            } else if (kind == profile_kind_flagged) {
                // One bit per player is added to those already set, so player 2 contributes 4. The
                // byte was cleared at the start of the function.
                write_u8(rdram, ag::kind_bits, static_cast<uint8_t>(read_u8(rdram, ag::kind_bits) | (1u << i)));
            }
        }
        write_u32(rdram, ag::quit, 0);
    }
    // Reached after a quit as well as after a finished game; the quit word tells the two apart.
    write_u8(rdram, s::screen_state, s::after_game_screen);
    write_u8(rdram, ag::screen_change, 1);
    write_u32(rdram, ag::shown, 1);
}

}  // namespace game
