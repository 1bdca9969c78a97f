#pragma once
// The game's save data: the 6400-byte SaveBlock kept three times in cartridge
// SRAM, the EEPROM settings block, and the stage progression that follows
// from the block's points counter.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

// One row of a high-score table, a stage ranking or the current-stage table.
struct HighScoreEntry : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 24;
    static constexpr uint32_t name_offset = 0x00;  // char[8], copied as it is
    static constexpr uint32_t name_length = 8;
    GUEST_FIELD(uint8_t, terminator, 0x08)
    GUEST_FIELD(uint8_t, spare, 0x09)
    GUEST_FIELD(uint8_t, identity_a, 0x0A)
    GUEST_FIELD(uint8_t, identity_b, 0x0B)
    GUEST_FIELD(uint32_t, score, 0x0C)  // points in the stage tables
    GUEST_FIELD(uint32_t, seconds, 0x10)
    GUEST_FIELD(uint16_t, time_total, 0x14)
    GUEST_FIELD(uint16_t, score_total, 0x16)
};

struct SaveBlock : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 0x1900;
    static constexpr uint32_t checked_bytes = 6396;  // everything before the checksum
    GUEST_FIELD(uint32_t, slot_mask, 0x0000)
    static constexpr uint32_t slots_offset = 0x0004;  // 32 packed profiles of 120 bytes
    static constexpr uint32_t slot_size = 120;
    static constexpr uint32_t slot_count = 32;
    GUEST_FIELD(uint32_t, counter_odd, 0x0F04)   // counter AND 0xAAAAAAAA
    GUEST_FIELD(uint32_t, counter_even, 0x0F08)  // counter AND 0x55555555
    static constexpr uint32_t high_scores_offset = 0x0F0C;  // tables of GameMode 0, 2, 1
    static constexpr uint32_t high_score_table_size = 120;
    static constexpr uint32_t high_score_rows = 5;
    static constexpr uint32_t rankings_offset = 0x1074;  // 7 stages of 10 rows
    static constexpr uint32_t ranking_size = 240;
    static constexpr uint32_t ranking_rows = 10;
    static constexpr uint32_t stage_rows_offset = 0x1704;  // 20 rows of the stage in progress
    static constexpr uint32_t stage_row_count = 20;
    GUEST_FIELD(uint32_t, music_volume, 0x18E4)
    GUEST_FIELD(uint32_t, effect_volume, 0x18E8)
    GUEST_FIELD(uint32_t, song, 0x18EC)
    GUEST_FIELD(uint32_t, music_setting, 0x18F0)
    GUEST_FIELD(uint32_t, time_stamp, 0x18F4)
    static constexpr uint32_t signature_offset = 0x18F8;
    GUEST_FIELD(uint32_t, checksum, 0x18FC)

    uint32_t slot(uint32_t j) const { return at(slots_offset + slot_size * j); }
    uint32_t high_score_row(uint32_t table, uint32_t rank) const {
        return at(high_scores_offset + high_score_table_size * table + HighScoreEntry::record_size * rank);
    }
    uint32_t ranking_row(uint32_t stage, uint32_t rank) const {
        return at(rankings_offset + ranking_size * stage + HighScoreEntry::record_size * rank);
    }
    uint32_t stage_row(uint32_t k) const { return at(stage_rows_offset + HighScoreEntry::record_size * k); }
};

inline constexpr uint32_t music_volume_default = 23400;
inline constexpr uint32_t effect_volume_default = 28672;
inline constexpr uint32_t volume_step_size = 2340;

// Cartridge SRAM addresses of the three copies.
inline constexpr uint32_t save_copy_sram[3] = {0x08000000, 0x08001900, 0x08003200};

namespace save_globals {
inline constexpr uint32_t save_block_ptr = 0x8011FCF0;      // u32
inline constexpr uint32_t music_volume_step = 0x800D4914;   // u8
inline constexpr uint32_t effect_volume_step = 0x800D4CD8;  // u8
inline constexpr uint32_t music_setting = 0x800D4DD0;       // u8
inline constexpr uint32_t theme = 0x8011EEF8;               // u8, the GameSession theme byte
inline constexpr uint32_t music_player = 0x80120A70;        // MusicPlayer
inline constexpr uint32_t boot_word_tv_type = 0x80000300;   // console boot words added to a fresh block B's stamp
inline constexpr uint32_t boot_word_reset = 0x8000030C;
}  // namespace save_globals

// Game data the save code reads.
namespace save_data {
inline constexpr uint32_t signature = 0x800DDEE0;  // 4 bytes
// Default name formats, table-major (table 0 ranks 0-4, then tables 1 and 2).
inline constexpr uint32_t default_name_formats[3][5] = {
    {0x800DDE60, 0x800DDE68, 0x800DDE70, 0x800DDE78, 0x800DDE80},
    {0x800DDE88, 0x800DDE90, 0x800DDE98, 0x800DDEA4, 0x800DDEB0},
    {0x800DDEB8, 0x800DDEC0, 0x800DDEC8, 0x800DDED0, 0x800DDED8}};
inline constexpr uint32_t default_scores[3] = {0x800D2FC4, 0x800D2FD8, 0x800D2FEC};   // u32[5] each
inline constexpr uint32_t default_seconds[3] = {0x800D3000, 0x800D3014, 0x800D3028};  // u32[5] each
}  // namespace save_data

// The signature a stored block carries, "0.0b".
inline constexpr uint8_t save_signature[4] = {0x30, 0x2E, 0x30, 0x62};

// Offsets from the end of the EEPROM image.
namespace eeprom_block {
inline constexpr uint32_t marker_from_end = 2;  // 'i' once set up
inline constexpr uint32_t flags_from_end = 1;
inline constexpr uint8_t marker = 'i';
inline constexpr uint32_t smallest_image = 8;  // below this the operations leave the buffer alone
}  // namespace eeprom_block

// Stage progression.
namespace progress_globals {
inline constexpr uint32_t step_index = 0x800CF830;        // s8
inline constexpr uint32_t step_index_seen = 0x800CF834;   // s8
inline constexpr uint32_t stage_index = 0x800CF838;       // s8
inline constexpr uint32_t stage_index_seen = 0x800CF83C;  // s8
inline constexpr uint32_t stages_complete = 0x800CF840;   // u8
}  // namespace progress_globals
namespace progress_data {
inline constexpr uint32_t step_targets = 0x800CF864;   // u32[49]
inline constexpr uint32_t stage_targets = 0x800CF928;  // u32[7]
inline constexpr int32_t step_count = 49;
inline constexpr int32_t stage_count = 7;
}  // namespace progress_data

portrt::GuestFunction save_block_load;          // a0 request: 0 start-up, 1 reset
portrt::GuestFunction save_block_store;         // a0 SaveBlock
portrt::GuestFunction save_block_checksum;      // a0 data, a1 count -> v0
portrt::GuestFunction high_score_defaults;      // a0 SaveBlock
portrt::GuestFunction points_counter_get;       // a0 SaveBlock -> v0
portrt::GuestFunction points_counter_set;       // a0 SaveBlock, a1 value
portrt::GuestFunction eeprom_settings_load;     // a0 EEPROM image buffer, a1 SiManager
portrt::GuestFunction eeprom_settings_init;     // a0 EEPROM image buffer, a1 SiManager
portrt::GuestFunction eeprom_flag_first_clear;  // a0 buffer -> v0 0-8
portrt::GuestFunction eeprom_flag_clear;        // a0 buffer, a1 flag
portrt::GuestFunction eeprom_flag_set;          // a0 buffer, a1 flag
portrt::GuestFunction eeprom_flag_count;        // a0 buffer -> v0

portrt::GuestFunction stage_progress_init;
portrt::GuestFunction stage_progress_update;  // -> v0 1 when the step changed
portrt::GuestFunction step_stage;             // a0 step -> v0 stage
portrt::GuestFunction step_is_stage_end;      // a0 step -> v0 0/1
portrt::GuestFunction stage_end_step;         // a0 stage -> v0 step
portrt::GuestFunction stage_points_needed;    // a0 stage -> v0 points
portrt::GuestFunction stage_percent;          // a0 stage -> v0 0-100

// The console clock converted to nanoseconds (count x 64 / 3), through the
// runtime's clock and 64-bit arithmetic replacements.
uint64_t clock_nanoseconds(uint8_t* rdram, portrt::RegisterContext* ctx, int64_t count_offset = 0);

}  // namespace game
