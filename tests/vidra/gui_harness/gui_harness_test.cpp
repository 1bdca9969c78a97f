// The GUI harness over the inspector host's own frames: text read back from
// the draw data, clicks by label, keys by SDL scancode and typed text.

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "inspector/inspector.hpp"
#include "support/gui_harness.hpp"

namespace {

using test_support::describe;
using test_support::GuiHarness;
using test_support::GuiInput;
using test_support::InspectorRig;

// The same number is used as a held key of the harness and as the index given to
// ImGui::IsKeyPressed, so these tests also rely on GUI key indices being SDL scancodes.
constexpr int ScancodeF4 = 61;

// Each test hands the harness a function that builds a host frame. The widgets keep their state in
// locals of the test, captured by reference, so the effect of a click or key can be checked as
// soon as the harness returns.
class GuiHarnessTest : public ::testing::Test {
protected:
    // One host frame holding a single window at a fixed place.
    void hostFrame(const std::function<void()>& widgets) {
        // The newFrame and endFrame calls must enclose all GUI calls, and End must follow Begin
        // whatever Begin returns. Position and size apply to the next Begin, so they come before
        // it. The window spans x 100 to 1000 and y 200 to 800, which the tests' coordinates depend
        // on.
        rig.inspector->newFrame();
        ImGui::SetNextWindowPos(ImVec2(100, 200));
        ImGui::SetNextWindowSize(ImVec2(900, 600));
        ImGui::Begin("Harness window");
        widgets();
        ImGui::End();
        rig.inspector->endFrame();
    }

    // Declared before the harness because members are initialised in declaration order and the
    // harness is constructed from the rig.
    InspectorRig rig;
    GuiHarness gui{rig};
};

TEST_F(GuiHarnessTest, HostFramesCoverTheLargeDisplay) {
    gui.frame([&] { hostFrame([] {}); });
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 2560.0f);
    EXPECT_EQ(ImGui::GetIO().DisplaySize.y, 1600.0f);
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
    // With a null name ImGui neither loads nor saves a layout, so one run cannot move the windows
    // of the next.
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
}

TEST_F(GuiHarnessTest, ReadsTextLinesWithTheirPositions) {
    gui.setFrame([&] {
        hostFrame([] {
            // Both values exceed 2147483647, so a signed conversion anywhere would show them as
            // negative.
            ImGui::Text("Combine: %u %u", 4229038080u, 4026761216u);
            ImGui::Text("Type:");
            ImGui::SameLine();
            ImGui::Text("BLANK");
            ImGui::Button("Load pack");
            ImGui::SameLine();
            ImGui::Button("Load directory");
            ImGui::TextUnformatted("two lines\nof one call");
            // The symbols are passed as an argument, not as the format, so the percent sign among
            // them is printed as it is.
            ImGui::Text("Symbols: %s", "()[]{}-+*/=#%_.,:;!?<>'\"~|@$&^`\\");
            // ImGui uses what follows the double hash for the ID alone, so only "Hidden" is
            // expected in the lines.
            ImGui::Button("Hidden##id");
        });
    });
    gui.frame();
    const std::vector<std::string> expected = {
        "Harness window", "Combine: 4229038080 4026761216", "Type:", "BLANK", "Load pack", "Load directory",
        "two lines", "of one call", "Symbols: ()[]{}-+*/=#%_.,:;!?<>'\"~|@$&^`\\", "Hidden"};
    EXPECT_EQ(gui.texts(), expected) << describe(gui.lines());

    const test_support::GuiLine* combine = gui.find("Combine: 4229038080 4026761216");
    ASSERT_NE(combine, nullptr);
    EXPECT_EQ(combine->window, "Harness window");
    // Inside the window, below its title bar, left-aligned with the padding.
    EXPECT_NEAR(combine->min.x, 100.0f + ImGui::GetStyle().WindowPadding.x, 0.5f);
    EXPECT_GT(combine->min.y, 200.0f);
    EXPECT_LT(combine->max.y, 260.0f);
    const test_support::GuiLine* pack = gui.find("Load pack");
    const test_support::GuiLine* directory = gui.find("Load directory");
    ASSERT_NE(pack, nullptr);
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(pack->min.y, directory->min.y);
    EXPECT_LT(pack->max.x, directory->min.x);
    // The order check allows gaps: "BLANK", both buttons and "two lines" lie between these two.
    // Reversing the pair must fail.
    EXPECT_TRUE(gui.hasInOrder({"Type:", "of one call"}));
    EXPECT_FALSE(gui.hasInOrder({"of one call", "Type:"}));
    const test_support::GuiLine* type = gui.find("Type:");
    const test_support::GuiLine* blank = gui.find("BLANK");
    ASSERT_NE(type, nullptr);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(type->min.y, blank->min.y);
}

TEST_F(GuiHarnessTest, TextOutsideItsClipIsNotRead) {
    gui.setFrame([&] {
        rig.inspector->newFrame();
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("Small");
        // The zero width takes the space left in the window, while the height is fixed at 40
        // pixels. Twenty rows need far more than that, so the first is visible and the last lies
        // well outside the clip.
        ImGui::BeginChild("##region", ImVec2(0, 40));
        for (int i = 0; i < 20; i++) {
            ImGui::Text("Row %d", i);
        }
        ImGui::EndChild();
        ImGui::End();
        rig.inspector->endFrame();
    });
    gui.frames(2);
    EXPECT_TRUE(gui.has("Row 0")) << describe(gui.lines());
    EXPECT_FALSE(gui.has("Row 19")) << describe(gui.lines());
}

TEST_F(GuiHarnessTest, ClicksWidgetsByTheirLabels) {
    int presses = 0;
    bool checked = false;
    int item = 0;
    int selected = -1;
    bool secondTab = false;
    gui.setFrame([&] {
        hostFrame([&] {
            if (ImGui::BeginTabBar("##tabs")) {
                if (ImGui::BeginTabItem("First")) {
                    ImGui::EndTabItem();
                }
                // Cleared on each pass because BeginTabItem returns true only for the tab being
                // shown. Without this the flag would stay true after going back to "First".
                secondTab = false;
                if (ImGui::BeginTabItem("Second")) {
                    secondTab = true;
                    ImGui::EndTabItem();
                }
                ImGui::EndTabBar();
            }
            if (ImGui::Button("Press me")) {
                presses++;
            }
            ImGui::Checkbox("Check me", &checked);
            // The items are separated by null characters and the list ends at an empty item, made
            // here by the last \0 and the literal's own terminator. "Pixel Scaling" is therefore
            // index 2.
            ImGui::Combo("Pick one", &item, "Nearest\0Linear\0Pixel Scaling\0");
            for (int i = 0; i < 3; i++) {
                const std::string label = "Entry #" + std::to_string(i);
                if (ImGui::Selectable(label.c_str(), selected == i)) {
                    selected = i;
                }
            }
        });
    });
    // The labels need to have been drawn once before a click can be aimed at them.
    gui.frame();
    ASSERT_TRUE(gui.click("Press me"));
    EXPECT_EQ(presses, 1);
    ASSERT_TRUE(gui.click("Check me"));
    EXPECT_TRUE(checked);
    ASSERT_TRUE(gui.click("Entry #2"));
    EXPECT_EQ(selected, 2);
    ASSERT_TRUE(gui.click("Second"));
    // One more frame lets the tab bar show the newly selected tab before the flag is read.
    gui.frame();
    EXPECT_TRUE(secondTab);
    ASSERT_TRUE(gui.click("First"));
    gui.frame();
    EXPECT_FALSE(secondTab);

    // A combo opens from its frame, left of its label; the list is a window of its own.
    ASSERT_TRUE(gui.clickLeftOf("Pick one"));
    gui.frame();
    ASSERT_TRUE(gui.has("Pixel Scaling")) << describe(gui.lines());
    ASSERT_TRUE(gui.click("Pixel Scaling"));
    EXPECT_EQ(item, 2);
}

TEST_F(GuiHarnessTest, KeysAreSdlScancodesAndTextIsTyped) {
    int f4Presses = 0;
    char buffer[64] = "";
    gui.setFrame([&] {
        hostFrame([&] {
            // With repeat on, this counts the first press and also the repeats of a held key.
            if (ImGui::IsKeyPressed(ScancodeF4, true)) {
                f4Presses++;
            }
            ImGui::InputText("Name", buffer, sizeof(buffer));
        });
    });
    gui.frame();
    gui.pressKey(ScancodeF4);
    EXPECT_EQ(f4Presses, 1);

    // Held past the repeat delay, the key repeats.
    GuiInput held;
    held.keys = {ScancodeF4};
    for (int i = 0; i < 60; i++) {
        gui.frame(held);
    }
    // A frame without the key in its input releases it again.
    gui.frame();
    // The single press gave 1 and the start of the hold gives 2, so only a repeat can take the
    // count past 2.
    EXPECT_GT(f4Presses, 2);

    // ImGui draws the label to the right of its field, so the click has to land left of the text
    // to focus the field before typing.
    ASSERT_TRUE(gui.clickLeftOf("Name", 40.0f));
    gui.type("stack fall");
    gui.frame();
    EXPECT_STREQ(buffer, "stack fall");
    EXPECT_TRUE(gui.has("stack fall")) << describe(gui.lines());
    // Enter goes through the host's key mapping and ends the edit.
    EXPECT_TRUE(ImGui::GetIO().WantTextInput);
    gui.pressKey(40 /* SDL return */);
    // ImGui refreshes WantTextInput when a frame starts, so the end of the edit shows one frame
    // later.
    gui.frame();
    EXPECT_FALSE(ImGui::GetIO().WantTextInput);
}

TEST_F(GuiHarnessTest, RightClicksReachTheGameOnlyOutsideWindows) {
    struct Case {
        const char* name;
        ImVec2 point;
        bool wantsMouse;
    };
    // The first point lies within the window's 100 to 1000 by 200 to 800; the second is outside it
    // but still on the 2560 by 1600 display.
    const std::vector<Case> cases = {
        {"inside the window", ImVec2(300, 400), true},
        {"over the game image", ImVec2(2000, 1200), false},
    };
    for (const Case& c : cases) {
        bool rightClicked = false;
        bool guiWanted = false;
        gui.setFrame([&] {
            hostFrame([&] {
                // The capture flag is sampled in the frame that sees the click, as later frames
                // may change it.
                if (ImGui::IsMouseClicked(ImGuiMouseButton_Right, false)) {
                    rightClicked = true;
                    guiWanted = ImGui::GetIO().WantCaptureMouse;
                }
            });
        });
        gui.clickAt(c.point, 1);
        // ImGui sees the click in both cases; only the capture flag tells whether the GUI claims
        // it.
        EXPECT_TRUE(rightClicked) << c.name;
        EXPECT_EQ(guiWanted, c.wantsMouse) << c.name;
    }
}

}  // namespace
