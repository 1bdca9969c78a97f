/*
 * Runs the fixed-rounding double and float conversions over one table under each of the four
 * rounding modes, and checks that the results match and the mode survives.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cmath>

#include "portrt/execution.hpp"

using namespace portrt;

// The fixed-rounding conversions give the same result whatever rounding mode
// the thread is in.
TEST(FixedRoundingConversions, IgnoreTheCurrentMode) {
    struct Case {
        double value;
        int32_t trunc, round, ceil, floor;
    };
    // The halves show ties going to even: 2.5 gives 2 and 3.5 gives 4. NaN and values too large
    // for int32_t give INT32_MIN.
    const Case cases[] = {
        {2.5, 2, 2, 3, 2},
        {3.5, 3, 4, 4, 3},
        {-2.5, -2, -2, -2, -3},
        {-0.5, 0, 0, 0, -1},
        {-0.49999997, 0, 0, 0, -1},
        {1.7, 1, 2, 2, 1},
        {-1.7, -1, -2, -1, -2},
        {-1.2, -1, -1, -1, -2},
        {0.0, 0, 0, 0, 0},
        {2147483520.0, 2147483520, 2147483520, 2147483520, 2147483520},
        {-2147483648.0, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
        {4.0e9, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
        {NAN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
    };
    for (uint32_t mode = 0; mode < 4; ++mode) {
        set_fp_rounding_mode(mode);
        for (const auto& c : cases) {
            // This cast itself follows the current mode, so the last bit of f may vary; the
            // expected integers hold either way.
            float f = static_cast<float>(c.value);
            EXPECT_EQ(cvt_w_d_trunc(c.value), c.trunc) << c.value << " mode " << mode;
            EXPECT_EQ(cvt_w_d_round(c.value), c.round) << c.value << " mode " << mode;
            EXPECT_EQ(cvt_w_d_ceil(c.value), c.ceil) << c.value << " mode " << mode;
            EXPECT_EQ(cvt_w_d_floor(c.value), c.floor) << c.value << " mode " << mode;
            EXPECT_EQ(cvt_w_s_trunc(f), c.trunc) << c.value << " mode " << mode;
            EXPECT_EQ(cvt_w_s_round(f), c.round) << c.value << " mode " << mode;
            EXPECT_EQ(cvt_w_s_ceil(f), c.ceil) << c.value << " mode " << mode;
            EXPECT_EQ(cvt_w_s_floor(f), c.floor) << c.value << " mode " << mode;
        }
        // The conversions must leave the thread's mode as they found it.
        EXPECT_EQ(get_fp_rounding_mode(), mode);
    }
    // Later tests on this thread start from mode 0 again.
    set_fp_rounding_mode(0);
}
