#pragma once
// Text checked against its golden file. With SKF_UPDATE_GOLDEN=1 the file is
// rewritten instead and the test is marked skipped, so a rewrite never passes
// unseen.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

inline void expect_golden_text(const std::string& path, const std::string& text) {
    if (const char* update = std::getenv("SKF_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
        std::ofstream(path) << text;
        GTEST_SKIP() << "rewrote " << path;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "missing golden file " << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(golden.str(), text);
}

}  // namespace test_support
