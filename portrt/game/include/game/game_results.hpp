#pragma once
// The record of a finished game, how a game is folded into a player's profile
// and the save block's high-score tables, and the stage points a winner earns
// with the rankings of completed stages.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// Filled by session_finish before game_result_record runs.
struct GameResult : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 76;
    GUEST_FIELD(uint8_t, winners, 0x00)
    GUEST_ARRAY(uint8_t, winner, 0x01, 4)  // 1 winner, 0 not, 255 undecided
    GUEST_FIELD(uint8_t, players, 0x05)
    GUEST_ARRAY(uint32_t, seconds, 0x08, 4)
    GUEST_ARRAY(uint32_t, score, 0x18, 4)
    GUEST_ARRAY(uint32_t, lines, 0x28, 4)
    GUEST_FIELD(uint32_t, shared_score, 0x38)
    GUEST_ARRAY(uint32_t, profile, 0x3C, 4)
};

namespace result_globals {
inline constexpr uint32_t game_result = 0x8011EE9C;
inline constexpr uint32_t game_mode = 0x8011EEEC;  // u8: 0 no limit, 1 timed, 2 line goal
inline constexpr uint32_t stage_work_index = 0x8011FCFC;  // u32
inline constexpr uint32_t stage_work_flag = 0x8011FCF8;   // u32
inline constexpr uint32_t stage_work_need = 0x8011FCF4;   // u32
}  // namespace result_globals

namespace result_rules {
inline constexpr uint32_t timed_cut = 178;       // timed games above this are recorded as 180 s
inline constexpr uint32_t timed_length = 180;
inline constexpr uint32_t line_goal_min_score = 150;
inline constexpr uint16_t accumulator_limit = 900;  // both accumulators are divided by 3 from here
inline constexpr uint32_t total_cap = 0x40000000;
inline constexpr uint32_t points_cap = 0x100000;
}  // namespace result_rules

portrt::GuestFunction game_result_record;   // a0 PlayerProfile, a1 GameResult, a2 player
portrt::GuestFunction stage_points_record;  // a0 PlayerProfile, a1 SaveBlock, a2 points
portrt::GuestFunction stage_entry_find;     // a0 PlayerProfile, a1 SaveBlock -> v0 row 0-19 or -1
portrt::GuestFunction stage_entry_insert;   // a0 PlayerProfile, a1 SaveBlock, a2 points, a3 second value
portrt::GuestFunction stage_entry_credit;   // a0 PlayerProfile, a1 row, a2 points, a3 second value
portrt::GuestFunction stage_table_address;  // a0 SaveBlock, a1 stage -> v0 ranking

}  // namespace game
