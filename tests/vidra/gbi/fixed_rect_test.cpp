// Quarter-pixel rectangles: null and empty rules, merging, edges and scaling.

#include <gtest/gtest.h>

#include "gbi/fixed_rect.hpp"

namespace {

using Vidra::FixedRect;

// Checks rectangles whose edges are in quarter pixels, from the null value through merging,
// containment and intersection to rounding and scaling. The null value has its low edges at the
// maximum and its high edges at the minimum, so merging by minimum and maximum lets the other
// rectangle win without a special case.
const FixedRect Null{0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN};

TEST(FixedRectTest, NullRectangleIsNullAndEmptyAndMergesAway) {
    FixedRect r;
    EXPECT_EQ(r, Null);
    EXPECT_TRUE(r.isNull());
    EXPECT_TRUE(r.isEmpty());
    r.merge({0, 0, 4, 4});
    EXPECT_EQ(r, FixedRect(0, 0, 4, 4));
    r.merge(Null);
    EXPECT_EQ(r, FixedRect(0, 0, 4, 4));
    EXPECT_EQ(r.reset(), Null);
    EXPECT_EQ(r, Null);
}

// Empty and null differ: a rectangle with equal edges is empty but not null, and since both edges
// are inclusive it still contains its own corner.
TEST(FixedRectTest, EmptyNullAndContainment) {
    const FixedRect zero{0, 0, 0, 0};
    EXPECT_TRUE(zero.isEmpty());
    EXPECT_FALSE(zero.isNull());
    EXPECT_TRUE(zero.contains(0, 0));
    EXPECT_FALSE(Null.contains(0, 0));
    const FixedRect r{0, 0, 8, 8};
    EXPECT_TRUE(r.contains(8, 8));
    EXPECT_FALSE(r.contains(9, 8));
    EXPECT_TRUE(r.fullyContains({0, 0, 8, 8}));
    EXPECT_FALSE(r.fullyContains({0, 0, 9, 8}));
    EXPECT_FALSE(r.isEmpty());
}

TEST(FixedRectTest, Intersection) {
    const FixedRect apart = FixedRect(0, 0, 8, 8).intersection({16, 16, 24, 24});
    // Low edges take the maximum and high edges the minimum, so disjoint inputs give crossed
    // edges: max(0, 16) = 16 and min(8, 24) = 8. Such a result counts as null without equalling
    // the default value, so callers need isNull and not a comparison.
    EXPECT_EQ(apart, FixedRect(16, 16, 8, 8));
    EXPECT_TRUE(apart.isNull());
    EXPECT_EQ(FixedRect(0, 0, 8, 8).intersection(Null), Null);
    EXPECT_EQ(Null.intersection({0, 0, 8, 8}), Null);
    EXPECT_EQ(FixedRect(0, 0, 8, 8).intersection({4, 2, 12, 6}), FixedRect(4, 2, 8, 6));
}

// Rounding up adds 3 before shifting by 2: 5 gives 8 >> 2 = 2, and -1 gives 2 >> 2 = 0. For
// 0x7FFFFFFF that sum does not fit a signed 32-bit integer, yet the result must stay positive.
TEST(FixedRectTest, EdgesRoundWithAnArithmeticShift) {
    struct Case {
        int32_t coordinate;
        bool roundUp;
        int32_t pixels;
    };
    const Case cases[] = {
        {5, true, 2}, {5, false, 1}, {-1, false, -1}, {-1, true, 0}, {4, true, 1}, {0x7FFFFFFF, true, 0x20000000},
    };
    for (const Case& c : cases) {
        const FixedRect r{c.coordinate, c.coordinate, c.coordinate, c.coordinate};
        EXPECT_EQ(r.left(c.roundUp), c.pixels) << c.coordinate;
        EXPECT_EQ(r.top(c.roundUp), c.pixels) << c.coordinate;
        EXPECT_EQ(r.right(c.roundUp), c.pixels) << c.coordinate;
        EXPECT_EQ(r.bottom(c.roundUp), c.pixels) << c.coordinate;
    }
    const FixedRect r{1, 2, 13, 22};
    // The first flag rounds the left edge and the second the right: 1 goes down to 0 and 13 goes
    // up to 4.
    EXPECT_EQ(r.width(false, true), 4 - 0);
    EXPECT_EQ(r.width(true, false), 3 - 1);
    EXPECT_EQ(r.height(true, true), 6 - 1);
}

// Edges grow outwards to whole pixels before scaling and again after it. In the first case 5
// becomes 2 pixels, then 4, then 16 quarters; in the second 12 is 3 pixels, scales to 4.5 and ends
// at 5 pixels, or 20.
TEST(FixedRectTest, Scaled) {
    EXPECT_EQ(FixedRect(1, 1, 5, 5).scaled(2.0f, 2.0f), FixedRect(0, 0, 16, 16));
    EXPECT_EQ(FixedRect(8, 4, 12, 20).scaled(1.5f, 1.0f), FixedRect(12, 4, 20, 20));
    EXPECT_EQ(FixedRect(-8, -8, 0, 0).scaled(1.5f, 1.5f), FixedRect(-12, -12, 0, 0));
}

}  // namespace
