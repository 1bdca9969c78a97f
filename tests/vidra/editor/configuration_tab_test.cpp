// The game editor's Configuration tab through the GUI: notices, the
// antialiasing list, and which shared copies each group of controls hands on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fixture.hpp"

namespace {

using namespace Vidra;
using test_support::describe;
using vidra_test::EditorTest;

// Drives the Configuration tab through real clicks and reads back the drawn text, the editor's own
// records and the shared copies. The fixture draws the window several times before each test body,
// so the editor has already seen the default values. A test then sets a record or clicks a
// control, draws a frame if the result shows only later, and checks both what is drawn and what
// was stored. The records live in the frame fixture, while the shared resources hold the copies
// that the editor hands on once a control changes.
constexpr const char* RestartNotice = "You must restart the application for this change to be applied.";
constexpr const char* UnavailableNotice = "This API is not available on this platform!";

// Framebuffer and Textures each occur twice on screen, so only the order of the list ties an
// occurrence to its tab or section.
TEST_F(EditorTest, DrawsTheWindowWithItsFourTabsAndTheConfigurationSections) {
    EXPECT_TRUE(gui.hasInOrder({"Game editor", "Configuration", "Textures", "Debugger", "Render"}))
        << describe(gui.lines());
    EXPECT_TRUE(gui.hasInOrder({"User Configuration (persistent)", "Graphics API", "Resolution Mode",
                                "Downsample Multiplier", "Antialiasing", "Filtering", "Aspect Ratio Mode",
                                "Extended GBI Aspect Ratio Mode", "Upscale 2D Mode", "Refresh Rate Mode",
                                "Color Format", "Hardware Resolve", "Three-Point Filtering", "High Performance State",
                                "Emulator Configuration (not persistent)", "Dither", "Post Blend Noise",
                                "Post Blend Noise Negative", "Framebuffer", "Render to RAM", "Copy with GPU",
                                "Enhancement Configuration (not persistent)", "Framebuffer",
                                "Reinterpretation Fix ULS", "Presentation", "Mode", "Rect", "Fix LR with Scissor",
                                "F3DEX", "Force Branch", "S2DEX", "Fix Bilerp Mismatch", "Framebuffer Fast Path",
                                "Textures", "Scale LOD"}))
        << describe(gui.lines());
    // The defaults: window integer scale, Automatic (Vulkan here, as the
    // inspector runs), so no manual fields and no notices.
    EXPECT_FALSE(gui.has("Resolution Multiplier"));
    EXPECT_FALSE(gui.has(RestartNotice));
    EXPECT_FALSE(gui.has(UnavailableNotice));
    EXPECT_TRUE(gui.has("Window Integer Scale"));
}

TEST_F(EditorTest, MetalShowsItsNoticeAndIsStoredAsAutomatic) {
    // Starts from Vulkan because the default is already Automatic; otherwise finding Automatic at
    // the end would not show that validation had stored it.
    frame.user.graphicsAPI = UserConfiguration::GraphicsAPI::Vulkan;
    gui.frame();
    choose("Graphics API", "Metal");
    // The frame of the choice shows the notice; validation after the window
    // then stores Automatic, in the record and in the shared copy.
    EXPECT_TRUE(gui.has(UnavailableNotice)) << describe(gui.lines());
    EXPECT_EQ(frame.user.graphicsAPI, UserConfiguration::GraphicsAPI::Automatic);
    EXPECT_EQ(shared.userConfig.graphicsAPI, UserConfiguration::GraphicsAPI::Automatic);
    EXPECT_TRUE(shared.userConfigChanged);
    EXPECT_TRUE(state().configSaveRequested);
    // This frame is drawn from the corrected record, so the notice lasts only for the frame in
    // which Metal was chosen.
    gui.frame();
    EXPECT_FALSE(gui.has(UnavailableNotice));

    // D3D12 is not what the inspector runs on: it asks for a restart.
    choose("Graphics API", "D3D12");
    gui.frame();
    EXPECT_TRUE(gui.has(RestartNotice)) << describe(gui.lines());
    // Choosing the API the inspector already runs on clears the notice, although the stored value
    // is now Vulkan and no longer Automatic.
    choose("Graphics API", "Vulkan");
    gui.frame();
    EXPECT_FALSE(gui.has(RestartNotice));
}

TEST_F(EditorTest, ColorFormatNoticeComesAndGoesWithTheFirstSeenValue) {
    // The frames drawn by the fixture made Automatic the first seen value, and the rest of the
    // test is measured against it.
    ASSERT_EQ(frame.user.internalColorFormat, UserConfiguration::InternalColorFormat::Automatic);
    choose("Color Format", "High");
    gui.frame();
    EXPECT_TRUE(gui.has(RestartNotice)) << describe(gui.lines());
    EXPECT_EQ(frame.user.internalColorFormat, UserConfiguration::InternalColorFormat::High);
    // A step between two values that both differ from the first one must keep the notice; only the
    // return to Automatic below removes it.
    choose("Color Format", "Standard");
    gui.frame();
    EXPECT_TRUE(gui.has(RestartNotice));
    choose("Color Format", "Automatic");
    gui.frame();
    EXPECT_FALSE(gui.has(RestartNotice)) << describe(gui.lines());
}

TEST_F(EditorTest, AntialiasingListsTheCountsBothFormatsSupport) {
    struct Case {
        const char* name;
        bool sampleLocations;
        // One bit per sample count: 1, 2, 4 and 8 from the lowest bit up. An entry needs its bit
        // in both masks, so colour 0xD (1101) with depth 0xF leaves 1, 4 and 8, listed as None,
        // MSAA 4X and MSAA 8X.
        RenderSampleCounts color, depth;
        std::vector<std::string> listed;
    };
    const std::vector<Case> cases = {
        {"no sample locations", false, 0xF, 0xF, {}},
        {"all counts", true, 0xF, 0xF, {"None", "MSAA 2X", "MSAA 4X", "MSAA 8X"}},
        {"depth lacks 8", true, 0xF, 0x7, {"None", "MSAA 2X", "MSAA 4X"}},
        {"colour lacks 2", true, 0xD, 0xF, {"None", "MSAA 4X", "MSAA 8X"}},
    };
    for (const Case& c : cases) {
        frame.device.capabilities.sampleLocations = c.sampleLocations;
        frame.device.colorSampleCounts = c.color;
        frame.device.depthSampleCounts = c.depth;
        gui.frame();
        ASSERT_TRUE(gui.clickLeftOf("Antialiasing")) << c.name;
        // The open list is a window of its own and its texts can be read only after another frame.
        gui.frame();
        EXPECT_EQ(gui.textsOf(comboWindow()), c.listed) << c.name << "\n" << describe(gui.lines());
        // Away from the list: it closes.
        gui.clickAt(ImVec2(2400, 1500));
        gui.frame();
    }
}

TEST_F(EditorTest, ChoosingAnAntialiasingEntryUpdatesMultisamplingOnce) {
    // Without sample locations the list has no entries, as the test above shows, and there would
    // be nothing to choose.
    frame.device.capabilities.sampleLocations = true;
    gui.frame();
    choose("Antialiasing", "MSAA 4X");
    EXPECT_EQ(frame.user.antialiasing, UserConfiguration::Antialiasing::MSAA4X);
    EXPECT_EQ(shared.userConfig.antialiasing, UserConfiguration::Antialiasing::MSAA4X);
    EXPECT_EQ(multisamplingUpdates, 1);
    // Idle frames must not repeat the callback: it answers the change, not the value. The fixture
    // resets this static counter for each test.
    gui.frames(2);
    EXPECT_EQ(multisamplingUpdates, 1);
    EXPECT_TRUE(gui.has("MSAA 4X"));
}

// What each control hands on after the window: the groups' shared copies
// and flags, and nothing of the other groups.
TEST_F(EditorTest, EachGroupSetsExactlyItsSharedFlags) {
    // Resolution is the part of the user configuration that also discards render targets. None
    // marks controls that change a record but hand nothing on.
    enum Group { None, User, Resolution, Emulator, Enhancement };
    enum Action { Click, Combo, StepUp };
    struct Case {
        const char* label;
        Action action;
        const char* entry;
        Group group;
    };
    const std::vector<Case> cases = {
        {"Three-Point Filtering", Click, nullptr, User},
        {"High Performance State", Click, nullptr, User},
        {"Downsample Multiplier", StepUp, nullptr, User},
        {"Filtering", Combo, "Linear", User},
        {"Upscale 2D Mode", Combo, "All", User},
        {"Hardware Resolve", Combo, "Disabled", User},
        {"Resolution Mode", Combo, "Original", Resolution},
        {"Aspect Ratio Mode", Combo, "Expand", Resolution},
        {"Post Blend Noise", Click, nullptr, Emulator},
        {"Post Blend Noise Negative", Click, nullptr, Emulator},
        {"Render to RAM", Click, nullptr, Emulator},
        {"Copy with GPU", Click, nullptr, Emulator},
        {"Mode", Combo, "Console", Enhancement},
        {"Fix LR with Scissor", Click, nullptr, Enhancement},
        {"Scale LOD", Click, nullptr, Enhancement},
        {"Reinterpretation Fix ULS", Click, nullptr, None},
        {"Force Branch", Click, nullptr, None},
        {"Fix Bilerp Mismatch", Click, nullptr, None},
        {"Framebuffer Fast Path", Click, nullptr, None},
    };
    // The records are not reset between rows, so each row starts from what the earlier ones left,
    // and a combo entry must differ from the value current at that point.
    for (const Case& c : cases) {
        // Copies that differ from the records, and flags all at rest.
        shared.userConfig = frame.user;
        // Makes the copy unequal to the record, so that equality after the click can come only
        // from a fresh copy.
        shared.userConfig.refreshRateTarget = 999;
        shared.emulatorConfig = frame.emulator;
        shared.emulatorConfig.ditherNoise = !frame.emulator.ditherNoise;
        shared.enhancementConfig = frame.enhancement;
        shared.enhancementConfig.f3dexForceBranch = !frame.enhancement.f3dexForceBranch;
        const EmulatorConfiguration staleEmulator = shared.emulatorConfig;
        const EnhancementConfiguration staleEnhancement = shared.enhancementConfig;
        shared.userConfigChanged = false;
        shared.discardRenderTargets = false;
        // This flag rests at true, unlike the others, because a user change is expected to clear
        // it.
        shared.userConfigApplied = true;
        state().configSaveRequested = false;
        const UserConfiguration userBefore = frame.user;
        const EmulatorConfiguration emulatorBefore = frame.emulator;
        const EnhancementConfiguration enhancementBefore = frame.enhancement;

        // An idle frame before the click: if merely drawing the tab handed a copy on, the rows of
        // the other groups would fail.
        gui.frame();
        switch (c.action) {
        case Click:
            ASSERT_TRUE(gui.click(c.label, 0, "Game editor")) << c.label;
            break;
        case Combo:
            // A failed assertion inside choose leaves only choose, not this loop; the record check
            // below then still names the row.
            choose(c.label, c.entry);
            break;
        case StepUp:
            // The "+" button sits just left of the label.
            ASSERT_TRUE(gui.clickLeftOf(c.label, 12.0f)) << c.label;
            break;
        }

        const bool user = c.group == User || c.group == Resolution;
        // Guards the rows that expect no flags, which would otherwise pass even if the click had
        // missed its control.
        EXPECT_EQ(!(frame.user == userBefore) || !(frame.emulator == emulatorBefore) ||
                      !(frame.enhancement == enhancementBefore),
                  true)
            << c.label << ": the control changed no record";
        EXPECT_EQ(shared.userConfig == frame.user, user) << c.label;
        EXPECT_EQ(shared.userConfigChanged, user) << c.label;
        EXPECT_EQ(shared.userConfigApplied, !user) << c.label;
        EXPECT_EQ(state().configSaveRequested, user) << c.label;
        EXPECT_EQ(shared.discardRenderTargets, c.group == Resolution) << c.label;
        if (c.group == Emulator) {
            EXPECT_EQ(shared.emulatorConfig, frame.emulator) << c.label;
        } else {
            EXPECT_EQ(shared.emulatorConfig, staleEmulator) << c.label;
        }
        if (c.group == Enhancement) {
            EXPECT_EQ(shared.enhancementConfig, frame.enhancement) << c.label;
        } else {
            // Compared with the saved stale copy instead of being tested for inequality with the
            // record: a click that flips f3dexForceBranch makes the record equal to the untouched
            // copy.
            EXPECT_EQ(shared.enhancementConfig, staleEnhancement) << c.label;
        }
    }
    // Hardware Resolve set to Disabled switched the library's resolves at once.
    EXPECT_FALSE(frame.shaderLibrary.hardwareResolve);
}

TEST_F(EditorTest, ManualModesShowTheirFields) {
    struct Case {
        const char* combo;
        const char* field;
    };
    const std::vector<Case> cases = {
        {"Resolution Mode", "Resolution Multiplier"},
        {"Aspect Ratio Mode", "Aspect Ratio"},
        {"Extended GBI Aspect Ratio Mode", "Extended GBI Aspect Ratio"},
        {"Refresh Rate Mode", "Refresh Rate Target"},
    };
    for (const Case& c : cases) {
        // Holds only because has matches a whole text: Aspect Ratio must count as absent while the
        // label Aspect Ratio Mode is on screen.
        EXPECT_FALSE(gui.has(c.field)) << c.field;
        choose(c.combo, "Manual");
        gui.frame();
        EXPECT_TRUE(gui.has(c.field)) << c.field << "\n" << describe(gui.lines());
    }
    // Written straight into the record; the field, visible since the loop chose Manual, must show
    // it with six decimals.
    frame.user.resolutionMultiplier = 2.5;
    gui.frame();
    EXPECT_TRUE(gui.has("2.500000")) << describe(gui.lines());
}

TEST_F(EditorTest, OpeningTheInspectorSwitchesTheFreeCameraOff) {
    state().debugger.camera.enabled = true;
    // The fixture gave the editor a pointer to this flag. Drawing a frame consumes it, setting it
    // back to false and turning the camera off.
    inspectorOpened = true;
    gui.frame();
    EXPECT_FALSE(inspectorOpened);
    EXPECT_FALSE(state().debugger.camera.enabled);
}

TEST_F(EditorTest, NothingIsDrawnWithoutAnInspector) {
    Vidra::Inspector* inspector = frame.presentQueue.inspector.get();
    ASSERT_NE(inspector, nullptr);
    // ImGui raises this count with every new frame, so an unchanged count means that drawInspector
    // returned before starting one.
    const int before = ImGui::GetFrameCount();
    auto kept = std::move(frame.presentQueue.inspector);
    state().drawInspector();
    EXPECT_EQ(ImGui::GetFrameCount(), before);
    // Gives ownership back to the present queue; otherwise the inspector would be destroyed at the
    // end of this body, ahead of the fixture's members.
    frame.presentQueue.inspector = std::move(kept);
}

}  // namespace
