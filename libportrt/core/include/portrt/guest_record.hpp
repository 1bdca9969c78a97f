#pragma once
// Typed views of records in guest memory. A record type derives from
// GuestRecord and names its fields with GUEST_FIELD / GUEST_ARRAY, so code
// reads like the record's table of offsets:
//
//   struct HeapBlockHeader : portrt::GuestRecord {
//       using GuestRecord::GuestRecord;
//       static constexpr uint32_t record_size = 16;
//       GUEST_FIELD(uint32_t, owner, 0x0)
//       GUEST_FIELD(uint32_t, size, 0x4)
//   };
//   HeapBlockHeader b{rdram, addr};
//   if (b.owner() == 0) b.set_size(32);
//
// A view is a guest memory base and a guest address; it owns nothing and is
// cheap to copy. Every access goes through the guest memory accessors.

#include <cstdint>
#include <type_traits>

#include "portrt/memory.hpp"

namespace portrt {

// Loads and stores by value type.
template <typename T>
T load(const uint8_t* rdram, uint32_t addr) {
    if constexpr (std::is_same_v<T, uint8_t>) return read_u8(rdram, addr);
    else if constexpr (std::is_same_v<T, int8_t>) return read_s8(rdram, addr);
    else if constexpr (std::is_same_v<T, uint16_t>) return read_u16(rdram, addr);
    else if constexpr (std::is_same_v<T, int16_t>) return read_s16(rdram, addr);
    else if constexpr (std::is_same_v<T, uint32_t>) return read_u32(rdram, addr);
    else if constexpr (std::is_same_v<T, int32_t>) return read_s32(rdram, addr);
    else if constexpr (std::is_same_v<T, uint64_t>) return read_u64(rdram, addr);
    else if constexpr (std::is_same_v<T, int64_t>) return read_s64(rdram, addr);
    else if constexpr (std::is_same_v<T, float>) return read_f32(rdram, addr);
    else if constexpr (std::is_same_v<T, double>) return read_f64(rdram, addr);
    else static_assert(sizeof(T) == 0, "no guest access for this type");
}

template <typename T>
void store(uint8_t* rdram, uint32_t addr, T v) {
    if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int8_t>) write_u8(rdram, addr, static_cast<uint8_t>(v));
    else if constexpr (std::is_same_v<T, uint16_t> || std::is_same_v<T, int16_t>) write_u16(rdram, addr, static_cast<uint16_t>(v));
    else if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t>) write_u32(rdram, addr, static_cast<uint32_t>(v));
    else if constexpr (std::is_same_v<T, uint64_t> || std::is_same_v<T, int64_t>) write_u64(rdram, addr, static_cast<uint64_t>(v));
    else if constexpr (std::is_same_v<T, float>) write_f32(rdram, addr, v);
    else if constexpr (std::is_same_v<T, double>) write_f64(rdram, addr, v);
    else static_assert(sizeof(T) == 0, "no guest access for this type");
}

class GuestRecord {
public:
    GuestRecord(uint8_t* rdram, uint32_t addr) : rdram_(rdram), addr_(addr) {}

    uint32_t addr() const { return addr_; }
    uint8_t* rdram() const { return rdram_; }
    // Guest address of the byte at `offset`.
    uint32_t at(uint32_t offset) const { return addr_ + offset; }

    template <typename T>
    T get(uint32_t offset) const {
        return load<T>(rdram_, addr_ + offset);
    }
    template <typename T>
    void set(uint32_t offset, T v) const {
        store<T>(rdram_, addr_ + offset, v);
    }

private:
    uint8_t* rdram_;
    uint32_t addr_;
};

}  // namespace portrt

// A field: name() reads it, set_name(v) writes it, name_offset is its offset.
#define GUEST_FIELD(type, name, offset)                                        \
    static constexpr uint32_t name##_offset = (offset);                        \
    type name() const { return this->template get<type>(name##_offset); }      \
    void set_##name(type v) const { this->template set<type>(name##_offset, v); }

// An array field of `count` elements of `type`, packed: name(i), set_name(i, v).
#define GUEST_ARRAY(type, name, offset, count)                                                        \
    static constexpr uint32_t name##_offset = (offset);                                               \
    static constexpr uint32_t name##_count = (count);                                                 \
    type name(uint32_t i) const { return this->template get<type>(name##_offset + i * sizeof(type)); } \
    void set_##name(uint32_t i, type v) const { this->template set<type>(name##_offset + i * sizeof(type), v); }
