#pragma once
// A Controller Pak note as the console library describes it, and the codes
// of this game's notes: every pak operation of the menus builds one on its
// stack and hands its address to the serial manager.

#include <cstdint>

#include "portrt/guest_record.hpp"

namespace game {

// The console library's description of a pak note, built on the stack.
struct PakNoteState : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 32;
    GUEST_FIELD(uint32_t, size, 0x00)
    GUEST_FIELD(uint32_t, game_code, 0x04)
    GUEST_FIELD(uint16_t, company, 0x08)
    static constexpr uint32_t extension_offset = 0x0A;  // 4 codes
    static constexpr uint32_t name_offset = 0x0E;       // 16 codes
    static constexpr uint32_t name_bytes = 16;
};

namespace pak_note {
inline constexpr uint32_t note_size = 128;
inline constexpr uint32_t game_code = 0x58534B46;  // "XSKF"
inline constexpr uint16_t company = 0x4B37;        // "K7"
inline constexpr uint8_t letter_a = 0x1A;          // note character codes run 'A' = 0x1A .. 'Z' = 0x33
inline constexpr uint32_t letters = 16;
inline constexpr char game_name[] = "STACKFALL";
inline constexpr uint32_t identify_bytes = 32;
// Request results: the low nibble 0xF marks a failure, the next one its code.
inline constexpr uint32_t err_no_pak = 1, err_new_pak = 2, err_controller = 4, err_no_note = 5, err_data_full = 7,
                          err_directory_full = 8, err_device = 11;
constexpr bool failed(uint32_t r) { return (r & 0xF) == 0xF; }
constexpr uint32_t error_of(uint32_t r) { return (r >> 4) & 0xF; }
}  // namespace pak_note

}  // namespace game
