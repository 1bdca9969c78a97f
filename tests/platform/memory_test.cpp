// Address-space reservations: no access until a range is opened, zero-filled
// pages, executable ranges and release.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/memory.hpp"

namespace {

const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// Whether the process may read `p`: a pipe write from it fails with EFAULT
// on an inaccessible page instead of faulting.
bool readable(const uint8_t* p) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const bool ok = write(fds[1], p, 1) == 1;
    close(fds[0]);
    close(fds[1]);
    return ok;
}

}  // namespace

TEST(PlatformMemory, ReservationHasNoAccessUntilOpened) {
    constexpr std::size_t size = std::size_t{4} << 30;  // the size of the guest space, without backing store
    uint8_t* base = platform::reserve_address_space(size);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % page, 0u);
    EXPECT_FALSE(readable(base));
    EXPECT_FALSE(readable(base + size - 1));

    ASSERT_TRUE(platform::make_read_write(base + page, 2 * page));
    EXPECT_FALSE(readable(base)) << "only the opened range becomes accessible";
    EXPECT_FALSE(readable(base + 3 * page));
    for (std::size_t i = 0; i < 2 * page; ++i) ASSERT_EQ(base[page + i], 0) << "byte " << i << " not zero-filled";
    std::memset(base + page, 0xA5, 2 * page);
    EXPECT_EQ(base[page], 0xA5);
    EXPECT_EQ(base[3 * page - 1], 0xA5);

    EXPECT_TRUE(platform::release_address_space(base, size));
}

TEST(PlatformMemory, TouchingAReservedPageFaults) {
    uint8_t* base = platform::reserve_address_space(16 * page);
    ASSERT_NE(base, nullptr);
    EXPECT_DEATH({ *reinterpret_cast<volatile uint8_t*>(base + 5 * page) = 1; }, "");
    platform::release_address_space(base, 16 * page);
}

TEST(PlatformMemory, ExecutableRangeRunsCode) {
    uint8_t* base = platform::reserve_address_space(page);
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(platform::make_executable(base, page));
    // mov eax, 0x2A ; ret
    const uint8_t code[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};
    std::memcpy(base, code, sizeof code);
    __builtin___clear_cache(reinterpret_cast<char*>(base), reinterpret_cast<char*>(base + sizeof code));
    auto* fn = reinterpret_cast<int (*)()>(base);
    EXPECT_EQ(fn(), 42);
    EXPECT_TRUE(platform::release_address_space(base, page));
}

TEST(PlatformMemory, RefusalsAreReportedNotHidden) {
    // More address space than x86-64 user space holds.
    EXPECT_EQ(platform::reserve_address_space(std::size_t{1} << 62), nullptr);

    uint8_t* base = platform::reserve_address_space(4 * page);
    ASSERT_NE(base, nullptr);
    // mprotect and munmap take page-aligned starts only.
    EXPECT_FALSE(platform::make_read_write(base + 1, page));
    EXPECT_FALSE(platform::make_executable(base + 1, page));
    EXPECT_FALSE(platform::release_address_space(base + 1, page));
    EXPECT_TRUE(platform::release_address_space(base, 4 * page));
    // Nothing reserved, nothing to release.
    EXPECT_TRUE(platform::release_address_space(nullptr, page));
}
