#pragma once
// A real guest space for tests: the 4 GiB reservation with its first 512 MiB
// read-write, released when the fixture ends.

#include <cstdint>

#include "portrt/context.hpp"
#include "portrt/memory.hpp"

namespace test_support {

class GuestSpace {
public:
    GuestSpace();
    ~GuestSpace();
    GuestSpace(const GuestSpace&) = delete;
    GuestSpace& operator=(const GuestSpace&) = delete;

    uint8_t* rdram() const { return rdram_; }

private:
    uint8_t* rdram_ = nullptr;
};

}  // namespace test_support
