#pragma once
// Player profiles: the 216-byte PlayerProfile, the circular list of
// ProfileNodes, the players' copies, skill levels, the 32-bit slot-mask
// operations and the bit-packing of a profile into a 120-byte save slot.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct PlayerProfile : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 216;
    static constexpr uint32_t name_offset = 0x00;  // char[9]
    GUEST_FIELD(uint8_t, identity_a, 0x09)
    GUEST_FIELD(uint8_t, identity_b, 0x0A)
    GUEST_FIELD(uint8_t, extra_bits, 0x0B)  // a 5-bit value kept with the profile
    // The nine personal-best columns, five ranks each: mode 0 lines, score
    // minus lines, seconds, then the same for mode 2 and for mode 1.
    static constexpr uint32_t bests_offset = 0x0C;
    static constexpr uint32_t best_columns = 9;
    static constexpr uint32_t best_ranks = 5;
    GUEST_FIELD(uint16_t, time_total, 0xC0)
    GUEST_FIELD(uint16_t, score_total, 0xC2)
    GUEST_FIELD(uint32_t, points_total, 0xC4)
    GUEST_FIELD(uint32_t, lines_total, 0xC8)
    GUEST_FIELD(uint32_t, rest_total, 0xCC)  // total of score minus lines
    GUEST_FIELD(uint8_t, picked, 0xD0)
    GUEST_FIELD(uint16_t, checksum, 0xD2)
    GUEST_FIELD(uint8_t, kind, 0xD4)

    // Column c (0-8), rank r of the best tables.
    uint32_t best_addr(uint32_t column, uint32_t rank) const { return at(bests_offset + 20 * column + 4 * rank); }
    uint32_t best(uint32_t column, uint32_t rank) const { return get<uint32_t>(bests_offset + 20 * column + 4 * rank); }
    void set_best(uint32_t column, uint32_t rank, uint32_t v) const {
        set<uint32_t>(bests_offset + 20 * column + 4 * rank, v);
    }
};

struct ProfileNode : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 24;
    static constexpr uint32_t name_offset = 0x00;  // char[8]
    GUEST_FIELD(uint8_t, terminator, 0x08)
    GUEST_FIELD(uint8_t, identity_a, 0x09)
    GUEST_FIELD(uint8_t, identity_b, 0x0A)
    GUEST_FIELD(uint8_t, kind, 0x0B)  // low four bits the kind, bit 4 + p for player p
    GUEST_FIELD(uint32_t, profile, 0x0C)
    GUEST_FIELD(uint32_t, next, 0x10)
    GUEST_FIELD(uint32_t, prev, 0x14)
};

namespace profile_kind {
inline constexpr uint8_t fresh = 11;     // created, not stored yet
inline constexpr uint8_t unsaved = 12;   // kept in RAM (and on the player's accessory pak)
inline constexpr uint8_t stored = 13;    // owns a packed save slot
inline constexpr uint8_t guest = 14;     // random name, no profile
}  // namespace profile_kind

namespace profile_globals {
inline constexpr uint32_t profile_list_head = 0x800D2D80;  // static ProfileNode
inline constexpr uint32_t second_static = 0x800D2D98;  // the other static node
inline constexpr uint32_t player_profile_copies = 0x8011EB3C;  // PlayerProfile[4]
inline constexpr uint32_t guest_name_used = 0x800D2E1C;     // u16
inline constexpr uint32_t guest_name_retries = 0x8011FD00;  // u8
}  // namespace profile_globals

namespace profile_data {
inline constexpr uint32_t guest_names = 0x800D2E20;  // u32[9] per theme
inline constexpr uint32_t guest_name_row = 36;
inline constexpr uint32_t skill_thresholds = 0x800D2DFC;  // u8[30]
inline constexpr uint32_t skill_levels = 30;
inline constexpr uint32_t guest_name_format = 0x800DDE04;
inline constexpr uint32_t bit_masks = 0x800D2F40;  // u32[33]: entry n is 2^n - 1
}  // namespace profile_data

constexpr uint32_t player_copy(uint32_t player) {
    return profile_globals::player_profile_copies + PlayerProfile::record_size * player;
}

// BitWriter and BitReader, heap records of 24 bytes.
struct BitWriter : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 24;
    GUEST_FIELD(uint32_t, pending, 0x0)
    GUEST_FIELD(uint32_t, free_bits, 0x4)
    GUEST_FIELD(uint32_t, offset, 0x8)
    GUEST_FIELD(uint32_t, base, 0xC)
};

struct BitReader : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 24;
    GUEST_FIELD(uint32_t, offset, 0x08)
    GUEST_FIELD(uint32_t, base, 0x0C)
    GUEST_FIELD(uint32_t, bits_left, 0x10)
    GUEST_FIELD(uint32_t, remaining, 0x14)
};

portrt::GuestFunction profile_create;              // a0 list head, a1 player -> v0 node
portrt::GuestFunction profile_list_add;            // a0 head, a1 node -> v0 1 duplicate, 0 added
portrt::GuestFunction profile_list_find;           // a0 head, a1 profile -> v0 node or 0
portrt::GuestFunction profile_node_init;           // a0 profile, a1 node, a2 kind
portrt::GuestFunction profile_node_remove;         // a0 node -> v0 previous node, or a0 when kept
portrt::GuestFunction profile_list_remove_kind;    // a0 head, a1 kind -> v0 head
portrt::GuestFunction profile_list_drop_unpicked;  // a0 start node
portrt::GuestFunction profile_list_prune;          // a0 start node -> v0 stop node
portrt::GuestFunction profile_pick;                // a0 node, a1 player
portrt::GuestFunction player_profile_assign;       // a0 player, a1 node
portrt::GuestFunction profile_noop;                // a0 profile
portrt::GuestFunction profile_node_dump;           // a0 node
portrt::GuestFunction profile_skill_level;         // a0 profile -> v0 0-29
portrt::GuestFunction skill_level_of;              // a0 seconds, a1 score -> v0 0-29
portrt::GuestFunction mask_first_clear;            // a0 mask address -> v0 bit or -1
portrt::GuestFunction mask_set_bit;                // a0 mask address, a1 bit
portrt::GuestFunction mask_clear_bit;              // a0 mask address, a1 bit
portrt::GuestFunction mask_count_bits;             // a0 mask address -> v0

portrt::GuestFunction profile_pack;          // a0 profile, a1 base, a2 offset
portrt::GuestFunction profile_unpack;        // a0 profile, a1 base, a2 offset
portrt::GuestFunction profile_slot_matches;  // a0 slot, a1 identity A, a2 identity B -> v0
portrt::GuestFunction profile_checksum;      // a0 data, a1 count -> v0 u16
portrt::GuestFunction bits_write;            // a0 BitWriter, a1 value, a2 bit count
portrt::GuestFunction bits_flush;            // a0 BitWriter
portrt::GuestFunction bits_read;             // a0 BitReader, a1 bit count -> v0

}  // namespace game
