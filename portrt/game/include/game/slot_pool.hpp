#pragma once
// SlotPool: small ids handed out from a byte array of use counts, searched
// from a cursor that wraps at the capacity.

#include <cstdint>

#include "game/kit.hpp"
#include "portrt/guest_record.hpp"

namespace game {

struct SlotPool : portrt::GuestRecord {
    using GuestRecord::GuestRecord;
    static constexpr uint32_t record_size = 12;
    GUEST_FIELD(uint32_t, counts, 0x0)  // heap array of capacity u8 use counts
    GUEST_FIELD(uint32_t, capacity, 0x4)
    GUEST_FIELD(uint32_t, cursor, 0x8)
    uint8_t count(uint32_t slot) const { return portrt::read_u8(rdram(), counts() + slot); }
    void set_count(uint32_t slot, uint8_t v) const { portrt::write_u8(rdram(), counts() + slot, v); }
};

namespace slot_pool {
// Texts of the full-pool report.
inline constexpr uint32_t full_message = 0x800DCA60, full_detail = 0x800DCA68;
// Where the game's search divides by the capacity.
inline constexpr uint32_t find_free_vram = 0x80050714;
}  // namespace slot_pool

portrt::GuestFunction slot_pool_create;     // a0 pool, a1 capacity
portrt::GuestFunction slot_pool_free;       // a0 pool
portrt::GuestFunction slot_pool_find_free;  // a0 pool -> v0 free slot (not taken)
portrt::GuestFunction slot_pool_release;    // a0 pool, a1 slot
portrt::GuestFunction slot_pool_hold;       // a0 pool, a1 slot
portrt::GuestFunction slot_pool_hold_n;     // a0 pool, a1 slot, a2 n
portrt::GuestFunction slot_pool_drop;       // a0 pool, a1 slot
portrt::GuestFunction slot_pool_drop_n;     // a0 pool, a1 slot, a2 n
portrt::GuestFunction slot_pool_copy;       // a0 destination, a1 source

}  // namespace game
