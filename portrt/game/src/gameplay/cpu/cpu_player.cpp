// The computer player's record, work areas and character: creation and
// release, the step list writers, the ranked list readers and the two hooks
// the phase machine calls.

#include "game/cpu_player.hpp"
#include "game/cpu_plan.hpp"

#include "game/error_report.hpp"
#include "game/heap.hpp"
#include "game/input_ring.hpp"
#include "game/player_loop.hpp"
#include "game/random.hpp"
#include "game/session.hpp"
#include "game/slot_pool.hpp"
#include "game/versus.hpp"
#include "portrt/execution.hpp"

namespace game {

namespace {
namespace cp = cpu_player;

uint32_t record_of(const uint8_t* rdram) { return read_u32(rdram, cp::record_pointer); }

// True when the pad being worked on is the computer player's.
bool cpu_pad_is_current(const uint8_t* rdram, uint32_t record) {
    return read_u32(rdram, pad_record::current) == pad_record::of(read_u8(rdram, record + cp::player_index));
}

uint32_t ranked_array(const uint8_t* rdram) {
    const uint32_t holder = read_u32(rdram, cp::ranked_pointer);
    return holder == 0 ? 0 : read_u32(rdram, holder);
}

// The three bytes are column, row and rotation, so both places must store them side by side in
// that order.
void copy_three(uint8_t* rdram, uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < 3; ++i) write_u8(rdram, to + i, read_u8(rdram, from + i));
}
}  // namespace

// Allocates the record, picks the player and level settings, and creates the ranked and candidate
// lists. The board copy is not created here; it has its own create and destroy pair.
SKF_GAME_FUNCTION(cpu_players_create, 0x80042800, 0x33C) {
    const uint8_t mask = static_cast<uint8_t>(arg_u32(ctx, 0));
    const uint8_t mode = static_cast<uint8_t>(arg_u32(ctx, 1));
    uint32_t level = static_cast<uint8_t>(arg_u32(ctx, 2));

    const uint32_t record = call(rdram, ctx, heap_alloc, cp::allocation_size).v0;
    // The pointer is stored even when the allocation fails, so a zero there tells the other
    // functions that no computer player exists.
    write_u32(rdram, cp::record_pointer, record);
    if (record == 0) return;

    // The lowest set bit among the first four picks the player: mask 6 gives index 1. With none of
    // them set the index stays 0.
    uint8_t index = 0;
    for (uint8_t i = 0; i < 4; ++i) {
        if (mask & (1u << i)) {
            index = i;
            break;
        }
    }
    write_u8(rdram, record + cp::player_index, index);

    if (level == cp::random_level) level = call(rdram, ctx, rand_range, 0, 4).v0;
    // The check comes after the random choice and also applies when the custom settings will be
    // used in place of the level's entry.
    if (level >= cp::level_count) call(rdram, ctx, fatal_error_report, cp::level_message, cp::level_detail);

    // Both sources have the same layout: flags, then crowding, then input delay, one byte each.
    const uint32_t triple = read_u8(rdram, cp::use_custom) != 0 ? cp::custom_triple
                                                                 : cp::level_table + cp::level_entry * level;
    uint8_t flags = read_u8(rdram, triple);
    if (mode == cp::line_goal_mode) flags &= static_cast<uint8_t>(~cp::flag_squares);
    uint8_t delay = read_u8(rdram, triple + 2);
    // This comes after the line goal adjustment on purpose of order: a mask of exactly 1 switches
    // the squares flag back on even in that mode, and replaces the delay from the table with 5.
    if (mask == 1) {
        flags |= cp::flag_squares | cp::flag_hard_drop;
        delay = 5;
    }
    write_u8(rdram, record + cp::flags, flags);
    write_u8(rdram, record + cp::crowding, read_u8(rdram, triple + 1));
    write_u8(rdram, record + cp::input_delay, delay);

    write_u8(rdram, record + cp::plan_state, cp::idle);
    // Seeds the list with one placeholder step at row -1 and rotation 4. Real rotations are kept
    // within 0 to 3, so it equals no placement of a piece.
    call(rdram, ctx, cpu_steps_reset, record + cp::steps, 0, -1, 4, cpu_steps::final_step);

    if (flags & cp::flag_squares) {
        call(rdram, ctx, square_sites_init, record + cp::sites);
    } else {
        // The ranking reads the site list of every player; it must read as empty.
        write_u8(rdram, record + cp::sites + cpu_sites::count, 0);
    }

    call(rdram, ctx, cpu_ranked_create);
    call(rdram, ctx, cpu_candidates_create);

    write_u8(rdram, cp::delay_frames, 0);
    write_u8(rdram, cp::unused_flag, 0);
    // 0xFF stands for no hole column; cpu_placement_score sees it as -1, which matches no column.
    write_u8(rdram, cp::hole_column, 0xFF);
}

// Releases what cpu_players_create allocated. Zeroing the pointer at the end makes a second call
// return early.
SKF_GAME_FUNCTION(cpu_player_destroy, 0x80042B3C, 0x4C) {
    const uint32_t record = record_of(rdram);
    if (record == 0) return;
    call(rdram, ctx, cpu_candidates_destroy);
    call(rdram, ctx, cpu_ranked_destroy);
    call(rdram, ctx, heap_free, record);
    write_u32(rdram, cp::record_pointer, 0);
}

SKF_GAME_FUNCTION(cpu_candidates_create, 0x8003DFA0, 0x64) {
    const uint32_t area = call(rdram, ctx, heap_alloc, cpu_candidates::size).v0;
    write_u32(rdram, cp::candidates_pointer, area);
    // Both slots start with no candidates, so a ranking requested before any collection finds
    // nothing to stamp.
    write_u8(rdram, area + cpu_candidates::counts, 0);
    write_u8(rdram, area + cpu_candidates::counts + 1, 0);
}

SKF_GAME_FUNCTION(cpu_candidates_destroy, 0x8003E004, 0x34) {
    const uint32_t area = read_u32(rdram, cp::candidates_pointer);
    if (area == 0) return;
    call(rdram, ctx, heap_free, area);
    write_u32(rdram, cp::candidates_pointer, 0);
}

// Sets up the pool inside the copy but writes no cells, so cpu_board_copy_take must run before
// placements are tried.
SKF_GAME_FUNCTION(cpu_board_copy_create, 0x80041260, 0x3C) {
    const uint32_t copy = call(rdram, ctx, heap_alloc, cpu_copy::size).v0;
    write_u32(rdram, cp::board_copy_pointer, copy);
    call(rdram, ctx, slot_pool_create, copy + cpu_copy::pool, cpu_copy::pool_capacity);
}

SKF_GAME_FUNCTION(cpu_board_copy_destroy, 0x8004129C, 0x44) {
    const uint32_t copy = read_u32(rdram, cp::board_copy_pointer);
    if (copy == 0) return;
    // The pool lies inside the copy's block, so it has to be released before that block is freed.
    call(rdram, ctx, slot_pool_free, copy + cpu_copy::pool);
    call(rdram, ctx, heap_free, copy);
    write_u32(rdram, cp::board_copy_pointer, 0);
}

SKF_GAME_FUNCTION(cpu_ranked_create, 0x80041DD0, 0x54) {
    const uint32_t holder = call(rdram, ctx, heap_alloc, 4).v0;
    write_u32(rdram, cp::ranked_pointer, holder);
    // If this second allocation fails the holder contains zero, which ranked_array passes on as no
    // array.
    if (holder != 0) write_u32(rdram, holder, call(rdram, ctx, heap_alloc, cpu_ranked::array_size).v0);
}

SKF_GAME_FUNCTION(cpu_ranked_destroy, 0x80041E24, 0x64) {
    const uint32_t holder = read_u32(rdram, cp::ranked_pointer);
    if (holder == 0) return;
    // The array's address is stored in the holder, so it must be read and freed before the holder
    // goes.
    const uint32_t array = read_u32(rdram, holder);
    if (array != 0) {
        call(rdram, ctx, heap_free, array);
        write_u32(rdram, holder, 0);
    }
    call(rdram, ctx, heap_free, holder);
    write_u32(rdram, cp::ranked_pointer, 0);
}

// Writes the step at the list's current index and does not advance it. Callers that append must
// raise the index first, or they overwrite the previous step. The command is the fifth argument
// and comes from the stack.
SKF_GAME_FUNCTION(cpu_steps_set, 0x8003F720, 0x40) {
    const uint32_t list = arg_u32(ctx, 0);
    const int8_t index = read_s8(rdram, list + cpu_steps::index);
    // A negative index would write before the list; no plan produces one.
    if (index < 0 || static_cast<uint32_t>(index) >= cpu_steps::record_capacity) return;
    const uint32_t step = cpu_steps::step_address(rdram, list, static_cast<uint32_t>(index));
    write_u8(rdram, step + cpu_steps::column, static_cast<uint8_t>(arg_u32(ctx, 1)));
    write_u8(rdram, step + cpu_steps::row, static_cast<uint8_t>(arg_u32(ctx, 2)));
    write_u8(rdram, step + cpu_steps::rotation, static_cast<uint8_t>(arg_u32(ctx, 3)));
    write_u8(rdram, step + cpu_steps::command, static_cast<uint8_t>(stack_arg_u32(rdram, ctx, 4)));
}

// Sets the index to 0 before writing, so the new step becomes the first. Older steps further on
// stay in memory.
SKF_GAME_FUNCTION(cpu_steps_reset, 0x8003F760, 0x4C) {
    const uint32_t list = arg_u32(ctx, 0);
    write_u8(rdram, list + cpu_steps::index, 0);
    call(rdram, ctx, cpu_steps_set, list, arg_u32(ctx, 1), arg_u32(ctx, 2), arg_u32(ctx, 3),
         stack_arg_u32(rdram, ctx, 4));
}

SKF_GAME_FUNCTION(cpu_copy_placement, 0x80041DA0, 0x30) { copy_three(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)); }

// The rank is not checked against the capacity, so callers must keep it in range. Without an array
// the destination is left as it was.
SKF_GAME_FUNCTION(cpu_ranked_get, 0x800427B8, 0x48) {
    const uint32_t rank = static_cast<uint8_t>(arg_u32(ctx, 0));
    const uint32_t array = ranked_array(rdram);
    if (array == 0) return;
    copy_three(rdram, arg_u32(ctx, 1), array + cpu_ranked::size * rank + cpu_ranked::column);
}

// Fills nine bytes, three per rank, best first. Ranks beyond the number of real placements yield
// the zeros left by cpu_ranked_clear.
SKF_GAME_FUNCTION(cpu_ranked_top3, 0x80042738, 0x80) {
    const uint32_t to = arg_u32(ctx, 0);
    const uint32_t array = ranked_array(rdram);
    if (array == 0) return;
    for (uint32_t rank = 0; rank < 3; ++rank)
        copy_three(rdram, to + 3 * rank, array + cpu_ranked::size * rank + cpu_ranked::column);
}

SKF_GAME_FUNCTION(cpu_request_plan, 0x8004370C, 0x60) {
    const uint32_t record = record_of(rdram);
    // The request counts only when the pad being worked on belongs to the computer player, so
    // other players' pieces do not trigger a new plan.
    if (record == 0 || !cpu_pad_is_current(rdram, record)) return;
    write_u8(rdram, record + cp::plan_state, cp::plan_requested);
}

SKF_GAME_FUNCTION(cpu_note_garbage_hole, 0x8004376C, 0xA4) {
    const uint32_t record = record_of(rdram);
    if (record == 0) return;
    // A call made for another player's pad also stores 0xFF, which discards any hole column noted
    // before.
    uint8_t hole = 0xFF;
    if (cpu_pad_is_current(rdram, record)) {
        const uint32_t index = read_u8(rdram, record + cp::player_index);
        // The hole is reached in three steps: the session's player table gives the player record,
        // that gives the versus entry, and the entry holds the garbage.
        const uint32_t player = read_u32(rdram, session::address + session::players + 4 * index);
        const VersusEntry entry{rdram, read_u32(rdram, player + player_record::versus_entry)};
        hole = entry.garbage().hole();
    }
    write_u8(rdram, cp::hole_column, hole);
}

}  // namespace game
