/*
 * Wraps mmap, mprotect and munmap: addresses are reserved first, ranges are opened afterwards, and
 * the release unmaps them.
 */
#include "platform/memory.hpp"

#include <sys/mman.h>

namespace platform {

uint8_t* reserve_address_space(std::size_t size) {
    // PROT_NONE with MAP_NORESERVE claims addresses only, so the size may far exceed physical
    // memory.
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    return static_cast<uint8_t*>(p);
}

bool make_read_write(uint8_t* base, std::size_t size) {
    return mprotect(base, size, PROT_READ | PROT_WRITE) == 0;
}

bool make_executable(uint8_t* base, std::size_t size) {
    return mprotect(base, size, PROT_READ | PROT_WRITE | PROT_EXEC) == 0;
}

bool release_address_space(uint8_t* base, std::size_t size) {
    return base == nullptr || munmap(base, size) == 0;
}

}  // namespace platform
