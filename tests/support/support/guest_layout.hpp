#pragma once
// Record layouts checked byte for byte: guest bytes are reached here without
// the runtime's accessors, so a test can type a record's offsets as numbers
// and hold a record view (or the code that uses it) to them.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

// The guest byte at a KSEG0 address. Guest words are host words, so byte A
// of the console's big-endian view sits at A ^ 3 within its word.
uint8_t& guest_byte(uint8_t* rdram, uint32_t addr);

// A value of 1, 2, 4 or 8 bytes in the console's order (most significant byte
// at the lowest address).
void poke_be(uint8_t* rdram, uint32_t addr, unsigned width, uint64_t value);
uint64_t peek_be(uint8_t* rdram, uint32_t addr, unsigned width);

// A 64-bit value the runtime keeps in host order over two guest words: the
// low 32 bits in the word at `addr`, the high 32 bits in the next.
void poke_host64(uint8_t* rdram, uint32_t addr, uint64_t value);
uint64_t peek_host64(uint8_t* rdram, uint32_t addr);

enum class ByteOrder { guest, host64 };

// One field of a record, as the layout table gives it, and how the code under
// test reads and writes it (relative to the record's address). A missing
// reader or writer skips that direction.
struct LayoutField {
    std::string name;
    uint32_t offset;
    unsigned width;  // bytes
    std::function<uint64_t(uint32_t record)> read;
    std::function<void(uint32_t record, uint64_t value)> write;
    ByteOrder order = ByteOrder::guest;
};

// For every field: a value stored as raw bytes at the field's offset (all
// other bytes of the record zero) must read back through `read`; a value
// given to `write` must land in exactly the field's bytes, every other byte
// of the record's `size` bytes left as it was. Failures name the field.
void expect_layout(uint8_t* rdram, uint32_t record, uint32_t size, const std::vector<LayoutField>& fields);

}  // namespace test_support
