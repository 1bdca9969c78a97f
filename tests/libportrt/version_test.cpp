/*
 * Checks Version::from_string against texts it must accept and texts it must refuse, including the
 * rule that a refused text leaves the output unchanged.
 */
#include <gtest/gtest.h>

#include "portrt/version.hpp"

using portrt::Version;

TEST(VersionFromString, AcceptedTexts) {
    struct Case {
        const char* text;
        uint32_t major, minor, patch;
        const char* label;
    };
    // A label keeps its leading '-' or '+', and a lone "-" is a label too. Leading zeroes are
    // allowed, and 65535 is the largest number accepted.
    const Case cases[] = {
        {"1.2.3", 1, 2, 3, ""},
        {"1.2.3-dev", 1, 2, 3, "-dev"},
        {"1.2.3+x.y", 1, 2, 3, "+x.y"},
        {"01.2.3", 1, 2, 3, ""},
        {"0.1.0-dev", 0, 1, 0, "-dev"},
        {"65535.0.65535", 65535, 0, 65535, ""},
        {"1.2.3-", 1, 2, 3, "-"},
    };
    for (const auto& c : cases) {
        Version v;
        ASSERT_TRUE(Version::from_string(c.text, v)) << c.text;
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.patch, c.patch) << c.text;
        EXPECT_EQ(v.label, c.label) << c.text;
    }
}

TEST(VersionFromString, RejectedTextsLeaveTheOutputAlone) {
    const char* texts[] = {"1.2", "1..3", "1.2.3x", "1.2.65536", "-1.2.3", "1.2.", "", "1", ".2.3", "1.2.3.4",
                           "1.+2.3", "1 .2.3", "1.2. 3", "99999999999999999999.0.0"};
    for (const char* text : texts) {
        // Filled beforehand so a partial write shows: "1.2.65536" fails only at its third number,
        // and major must still be 7.
        Version v{7, 8, 9, "-keep"};
        EXPECT_FALSE(Version::from_string(text, v)) << text;
        EXPECT_EQ(v.major, 7u) << text;
        EXPECT_EQ(v.minor, 8u) << text;
        EXPECT_EQ(v.patch, 9u) << text;
        EXPECT_EQ(v.label, "-keep") << text;
    }
}
