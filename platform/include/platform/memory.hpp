#pragma once
// Address-space reservations: reserve with no access, then open ranges.

#include <cstddef>
#include <cstdint>

namespace platform {

// Reserves `size` bytes of address space with no access and without backing
// store. Returns null when the reservation fails.
uint8_t* reserve_address_space(std::size_t size);

// Makes [base, base + size) readable and writable (zero-filled on first use).
bool make_read_write(uint8_t* base, std::size_t size);

// Makes [base, base + size) readable, writable and executable.
bool make_executable(uint8_t* base, std::size_t size);

// Releases a reservation made by reserve_address_space; false when the host
// refused.
bool release_address_space(uint8_t* base, std::size_t size);

}  // namespace platform
