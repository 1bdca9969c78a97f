// Bounded whole-file reads: what a file holds, not what its size says, is
// held to the limit, and a refusal names the limit exactly.
#include "skf/bounded_read.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/scratch_dir.hpp"

namespace {

// Files under /proc report a size of 0 and hold more: /proc/self/cmdline
// holds this process's arguments, the same on every read.
TEST(BoundedRead, AFileHoldingMoreThanItsSizeIsHeldToTheLimit) {
    const std::string whole = test_support::file_text("/proc/self/cmdline");
    ASSERT_GE(whole.size(), 2u);
    struct Case {
        std::size_t limit;
        skf::BoundedRead result;
    };
    const Case cases[] = {
        {whole.size() - 1, skf::BoundedRead::refused},  // one byte past the limit
        {whole.size() / 2, skf::BoundedRead::refused},
        {whole.size(), skf::BoundedRead::read},  // exactly at the limit
        {whole.size() + 1, skf::BoundedRead::read},
    };
    for (const Case& c : cases) {
        std::string text = "left over", why;
        EXPECT_EQ(skf::read_bounded_file("/proc/self/cmdline", c.limit, text, why), c.result) << c.limit;
        if (c.result == skf::BoundedRead::read) {
            EXPECT_EQ(text, whole) << c.limit;
            EXPECT_EQ(why, "") << c.limit;
        } else {
            EXPECT_EQ(text, "") << c.limit;
            EXPECT_EQ(why, "it is larger than " + std::to_string(c.limit) + " bytes") << c.limit;
        }
    }
}

// The size check names the limit as the growth guard does.
TEST(BoundedRead, ARefusalNamesItsLimitExactly) {
    struct Case {
        std::size_t limit;
        const char* why;
    };
    const Case cases[] = {
        {1, "it is larger than 1 byte"},
        {1000, "it is larger than 1000 bytes"},
        {(1u << 20) - 1, "it is larger than 1048575 bytes"},
        {1u << 20, "it is larger than 1 MiB"},
        {(1u << 20) + 1, "it is larger than 1048577 bytes"},
        {(3u << 20) / 2, "it is larger than 1572864 bytes"},
        {4u << 20, "it is larger than 4 MiB"},
    };
    test_support::ScratchDir dir;
    for (const Case& c : cases) {
        const std::filesystem::path path = dir.path() / ("limit_" + std::to_string(c.limit));
        std::ofstream(path, std::ios::binary) << std::string(c.limit + 1, 'x');
        std::string text = "left over", why;
        EXPECT_EQ(skf::read_bounded_file(path, c.limit, text, why), skf::BoundedRead::refused) << c.limit;
        EXPECT_EQ(text, "") << c.limit;
        EXPECT_EQ(why, c.why) << c.limit;
    }
}

}  // namespace
