// The game editor's Render tab and the draw-call library window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fixture.hpp"
#include "presets/draw_call_presets.hpp"

namespace {

using namespace Vidra;
using test_support::describe;
using vidra_test::EditorTest;

// Counts whole texts equal to the given one, so counting "ms" finds the plot labels and passes
// over lines such as "Average Workload: 0.000000ms (inf FPS)".
size_t countOf(const std::vector<std::string>& texts, const std::string& text) {
    return size_t(std::count(texts.begin(), texts.end(), text));
}

TEST_F(EditorTest, RenderTabShowsTimersPoolAndDevice) {
    // The limit is set in bytes: 512 << 20 is 536870912, which the tab must show as 512 MB.
    frame.textureCache.setPoolLimit(512ull << 20);
    // Both ids have leading zeros, so the expected text also fixes the padding: eight hex digits
    // for the vendor, sixteen for the driver version, in lower case.
    frame.device.description.vendorId = 0x10DE;
    frame.device.description.driverVersion = 0x0001000200030004ull;
    // Just two capabilities are switched on and the other lines must read 0, so a value printed
    // beside the wrong label shows up.
    frame.device.capabilities.sampleLocations = true;
    frame.device.capabilities.displayTiming = true;
    rig.swapChain->refreshRate = 144;
    openTab("Render");

    EXPECT_TRUE(gui.hasInOrder({"Frametimes", "Present", "Renderer", "Matching", "Workload", "Display List (API)",
                                "Display List (CPU)", "Update Screen (API)", "Update Screen (VI Changed)",
                                "Update Screen (CPU)"}))
        << describe(gui.lines());
    // No timing has been recorded, so the averages are zero, and a frame rate worked out from a
    // zero time prints as "inf".
    const std::vector<std::string> lines = {
        "Average Present (OS): 0.000000ms (inf FPS)",
        "Average Renderer: 0.000000ms (inf FPS)",
        "Average Matching (CPU): 0.000000ms (inf FPS)",
        "Average Workload: 0.000000ms (inf FPS)",
        "Average Display List (API): 0.000000ms (inf FPS)",
        "Average Display List (CPU): 0.000000ms (inf FPS)",
        "Average Update Screen (API): 0.000000ms (inf FPS)",
        "Average Update Screen (VI Changed): 0.000000ms (inf FPS)",
        "Average Update Screen (CPU): 0.000000ms (inf FPS)",
        "Texture Pool Used: 0.0 MB",
        "Texture Pool Cached: 0.0 MB",
        "Texture Pool Limit: 512 MB",
        "Average Texture Stream: 0.000000ms",
        "Specialized Shaders: 0",
        "Ubershaders Only",
        "Ubershaders Visible",
        "Graphics API: Vulkan",
        "Display Refresh Rate (RHI): 144",
        "Vendor ID: 0x000010de",
        "Driver Version: 0x0001000200030004",
        "Raytracing: 0",
        "Raytracing State Update: 0",
        "Sample Locations: 1",
        "Descriptor Indexing: 0",
        "Scalar Block Layout: 0",
        "Present Wait: 0",
        "Display Timing: 1",
        "Prefer HDR: 0",
    };
    EXPECT_TRUE(gui.hasInOrder(lines)) << describe(gui.lines());

    // Eight plots in "ms"; the screen update's own is in a node, closed at first.
    EXPECT_EQ(countOf(gui.texts(), "ms"), 8u) << describe(gui.lines());
    // The click only opens the node; its plot is among the texts once another frame has been
    // drawn, which takes the count from 8 to 9.
    ASSERT_TRUE(gui.click("Update Screen (API)"));
    gui.frame();
    EXPECT_EQ(countOf(gui.texts(), "ms"), 9u) << describe(gui.lines());
}

// No frame is run between a click and the check after it, so the click itself must have stored the
// flag in the queue. The last click shows that the switch also turns its flag off again.
TEST_F(EditorTest, UbershaderSwitchesGoToTheWorkloadQueueAtOnce) {
    openTab("Render");
    ASSERT_TRUE(gui.click("Ubershaders Only"));
    EXPECT_TRUE(frame.workloadQueue.ubershadersOnly.load());
    EXPECT_FALSE(frame.workloadQueue.ubershadersVisible.load());
    ASSERT_TRUE(gui.click("Ubershaders Visible"));
    EXPECT_TRUE(frame.workloadQueue.ubershadersVisible.load());
    ASSERT_TRUE(gui.click("Ubershaders Only"));
    EXPECT_FALSE(frame.workloadQueue.ubershadersOnly.load());
}

TEST_F(EditorTest, DrawCallLibraryWindowShowsTheEditedKeyUntilClosed) {
    EXPECT_FALSE(gui.has("Draw call library"));
    DrawCallKey key;
    // Hash 0 alone is filled, so hash 7 must show the key's zero default. Hex digits are upper
    // case in this window, unlike in the Render tab.
    key.tmemHashes[0] = 0x0123456789ABCDEFull;
    key.combineL = 0xFC120000;
    key.combineH = 0xF0038000;
    key.otherModeL = 0x00552048;
    key.otherModeH = 0xEF082C10;
    key.geometryMode = 0x00220405;
    state().drawCallLibraryEditor.openWithKey(key);
    gui.frames(2);
    const std::vector<std::string> lines = {
        "Draw call library",
        "Key",
        "TMEM Hash #0: 0x0123456789ABCDEF",
        "TMEM Hash #7: 0x0000000000000000",
        "Combine: 0xFC120000 0xF0038000",
        "Other Mode: 0x00552048 0xEF082C10",
        "Geometry Mode: 0x00220405",
        "Mask",
        "Other Mode: 0xFFFFFFFF 0xFFFFFFFF",
        "Geometry Mode: 0xFFFFFFFF",
        "Attribute: 0xFFFFFFFFFFFFFFFF",
    };
    // The title, two headings, eight hashes and six words.
    EXPECT_EQ(gui.textsOf("Draw call library").size(), 17u) << describe(gui.lines());
    // The list names 11 of the 17 texts: gaps are allowed, the order is not free. "Other Mode" and
    // "Geometry Mode" come twice, first with the key's values and then with the mask's, where all
    // bits are set.
    EXPECT_TRUE(gui.hasInOrder(lines)) << describe(gui.lines());

    // Closing clears the open flag at once, but the texts of the last frame stay until the next
    // one is drawn.
    ASSERT_TRUE(gui.clickCloseButton("Draw call library"));
    EXPECT_FALSE(state().drawCallLibraryEditor.open);
    gui.frame();
    EXPECT_TRUE(gui.textsOf("Draw call library").empty()) << describe(gui.lines());
}

}  // namespace
