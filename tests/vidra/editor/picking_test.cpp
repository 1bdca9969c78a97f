// The right-click picker as the game editor drives it: the mouse point mapped
// from the swap chain into the 320 x 240 screen, and no pick where the GUI
// takes the click or where there is no game image.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fixture.hpp"

namespace {

using namespace Vidra;
using test_support::describe;
using vidra_test::EditorTest;

// The swap-chain point of a point of the 320 x 240 screen: the 640 x 480
// image fitted into the 2560 x 1600 swap chain by height.
ImVec2 screenPoint(float x, float y) {
    const float scale = 1600.0f / 480.0f;
    const float left = 1280.0f - 320.0f * scale;
    return ImVec2(left + 2.0f * x * scale, 2.0f * y * scale);
}

TEST_F(EditorTest, RightClicksPickOnTheGameImageOnly) {
    // One rectangle from (60, 100) to (140, 180) of the screen, in quarter pixels.
    frame.pair();
    DrawCall rectangle;
    rectangle.rect = FixedRect(60 * 4, 100 * 4, 140 * 4, 180 * 4);
    frame.draw(ProjectionType::Rectangle, rectangle);
    frame.workload().drawCallCount = 1;

    struct Case {
        const char* name;
        ImVec2 point;
        bool windowOver;
        uint32_t swapWidth;
        bool picked;
    };
    const std::vector<Case> cases = {
        {"the rectangle's middle", screenPoint(100, 140), false, 2560, true},
        {"its upper-left corner", screenPoint(60, 100), false, 2560, true},
        {"its lower-right corner", screenPoint(140, 180), false, 2560, true},
        {"beside it", screenPoint(145, 140), false, 2560, false},
        {"the editor window over it", screenPoint(100, 140), true, 2560, false},
        {"a game image of no width", screenPoint(100, 140), false, 0, false},
    };
    for (const Case& c : cases) {
        // The editor either right of the game image or over the rectangle.
        if (c.windowOver) {
            gui.placeWindow("Game editor", ImVec2(400, 400), ImVec2(1000, 1000));
        } else {
            gui.placeWindow("Game editor", ImVec2(1400, 20), ImVec2(1100, 1500));
        }
        gui.frame();
        rig.swapChain->width = c.swapWidth;
        state().debugger.popupCalls.clear();
        gui.clickAt(c.point, 1);
        gui.frame();
        EXPECT_EQ(!state().debugger.popupCalls.empty(), c.picked) << c.name;
        EXPECT_EQ(gui.has("Framebuffers #0 - Rectangle #0 - Call #0"), c.picked) << c.name << "\n"
                                                                                 << describe(gui.lines());
        // A click on nothing closes the popup: while it is open the GUI takes every click.
        gui.clickAt(ImVec2(2540, 1590));
        gui.frame();
        rig.swapChain->width = 2560;
    }
}

}  // namespace
