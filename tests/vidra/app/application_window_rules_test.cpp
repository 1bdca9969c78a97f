// The window's placement and refresh-rate rules, without a display.

#include <gtest/gtest.h>

#include "app/core/application_window.hpp"

namespace {

using Vidra::ApplicationWindow;

// Pins down the window rules that need no display: rounding a reported refresh rate, centring a
// window in an area, and the state of a new object. A rate ending in nine goes up by one (119 to
// 120), while 143 stays 143, so the last digit decides and not closeness to a common rate.
TEST(ApplicationWindowRulesTest, RefreshRatesEndingInNineRoundUp) {
    const struct {
        uint32_t reported;
        uint32_t used;
    } rates[] = {{59, 60}, {119, 120}, {60, 60}, {29, 30}, {143, 143}, {144, 144}, {0, 0}, {9, 10}};
    for (const auto& r : rates) {
        EXPECT_EQ(ApplicationWindow::roundedRefreshRate(r.reported), r.used) << r.reported;
    }
}

TEST(ApplicationWindowRulesTest, OwnWindowIsCentredAndMayStartOffScreen) {
    const SDL_Point large = ApplicationWindow::centeredOrigin(1920, 1080, 1280, 720);
    EXPECT_EQ(large.x, 320);
    EXPECT_EQ(large.y, 180);
    // A window larger than the area keeps its negative origin: (1024 - 1280) / 2 = -128 and (600 -
    // 720) / 2 = -60.
    const SDL_Point small = ApplicationWindow::centeredOrigin(1024, 600, 1280, 720);
    EXPECT_EQ(small.x, -128);
    EXPECT_EQ(small.y, -60);
    const SDL_Point odd = ApplicationWindow::centeredOrigin(1281, 719, 1280, 720);
    EXPECT_EQ(odd.x, 0);
    EXPECT_EQ(odd.y, 0);  // -1 / 2 truncates toward zero
}

TEST(ApplicationWindowRulesTest, FreshWindowState) {
    ApplicationWindow window;
    EXPECT_EQ(window.getRefreshRate(), 0u);
    EXPECT_EQ(window.lastX, INT_MAX);
    EXPECT_EQ(window.lastY, INT_MAX);
    EXPECT_FALSE(window.fullScreen);
    EXPECT_EQ(window.sdlWindow, nullptr);
    // Without a window the display queries fail and keep the rate.
    testing::internal::CaptureStderr();
    window.detectRefreshRate();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "GetMonitorInfo failed.\n");
    EXPECT_EQ(window.getRefreshRate(), 0u);
}

}  // namespace
