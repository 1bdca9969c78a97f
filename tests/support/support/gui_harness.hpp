#pragma once
// Drives GUI frames without a window or a renderer backend and reads back what
// they drew.
//
// Input is scripted per frame (mouse, buttons, keys, text) into the GUI's IO
// before the frame starts. Keys are SDL scancodes, the indices the host's key
// mapping uses, so a product check of scancode 61 sees F4. After the frame the
// draw data is read back into text lines: each glyph quad is mapped back to its
// code point through the font atlas, and glyphs that one text call drew on one
// row become a line with its screen rectangle. Spaces are recovered from the
// pen's advance; two calls side by side (text, same line, text) stay two lines
// because the gap between them is no whole number of spaces. Glyphs clipped
// away, wholly or in part, are not read.
//
// Two ways to run frames:
//   - GuiHarness(): its own GUI context; frame(body) wraps body in the GUI's
//     NewFrame and Render, for widgets drawn directly by a test.
//   - GuiHarness(InspectorRig&) or GuiHarness(context, false): an existing
//     context whose frames the product opens and closes itself (for example
//     State::drawInspector); frame(body) runs body as the whole frame.

#include <imgui.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vidra {
class Inspector;
class RenderSwapChain;
}  // namespace Vidra

namespace test_support {

class RenderCallLog;
class RecordingRenderDevice;
class RecordingSwapChain;

// One run of text as it appears on screen.
struct GuiLine {
    std::string text;
    ImVec2 min;  // top-left of the first glyph's cell
    ImVec2 max;  // bottom-right of the last glyph's cell
    std::string window;  // name of the window whose draw list holds it
    ImU32 color = 0;     // vertex colour of the first glyph (alpha shows disabled text)

    ImVec2 center() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

// Input held during one frame. The mouse stays where it was unless moved.
struct GuiInput {
    std::optional<ImVec2> mouse;
    bool buttons[5] = {};
    std::vector<int> keys;  // SDL scancodes held down
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    std::string text;  // characters typed this frame (UTF-8)
    float wheel = 0.0f;
};

// The product's inspector host without a window or GPU: a recording device and
// a swap chain of the given size, so each GUI frame covers a large display.
class InspectorRig {
public:
    explicit InspectorRig(uint32_t width = 2560, uint32_t height = 1600);
    ~InspectorRig();
    InspectorRig(const InspectorRig&) = delete;
    InspectorRig& operator=(const InspectorRig&) = delete;

    std::unique_ptr<RenderCallLog> log;
    std::unique_ptr<RecordingRenderDevice> device;
    std::unique_ptr<RecordingSwapChain> swapChain;
    std::unique_ptr<Vidra::Inspector> inspector;
};

class GuiHarness {
public:
    // Own context, fonts built, a display of the given size.
    explicit GuiHarness(ImVec2 displaySize = ImVec2(2560, 1600));
    // The inspector's context; its frames are opened by the product.
    explicit GuiHarness(InspectorRig& rig);
    // Any existing context; ownsFrames says whether frame() wraps the body in
    // NewFrame and Render.
    GuiHarness(ImGuiContext* context, bool ownsFrames);
    ~GuiHarness();
    GuiHarness(const GuiHarness&) = delete;
    GuiHarness& operator=(const GuiHarness&) = delete;

    ImGuiContext* context() const { return ctx; }
    // The body every frame() without an argument runs.
    void setFrame(std::function<void()> body) { defaultBody = std::move(body); }

    // Runs one frame with this input; returns its lines.
    const std::vector<GuiLine>& frame(const GuiInput& input, const std::function<void()>& body = {});
    // Runs one frame with nothing pressed.
    const std::vector<GuiLine>& frame(const std::function<void()>& body = {});
    // Runs frames with nothing pressed.
    void frames(int count, const std::function<void()>& body = {});

    // Presses and releases a mouse button at a point over three frames (move,
    // press, release). Returns the release frame's lines.
    const std::vector<GuiLine>& clickAt(ImVec2 point, int button = 0, const std::function<void()>& body = {});
    // Clicks the centre of the last frame's line whose text equals label
    // (the first match, or the given window's when window is not empty).
    // Fails the test and returns false when no such line was drawn.
    bool click(std::string_view label, int button = 0, std::string_view window = {},
               const std::function<void()>& body = {});
    // Clicks a little left of a label: the frame of a combo box or an input
    // whose label is drawn to its right.
    bool clickLeftOf(std::string_view label, float distance = 12.0f, const std::function<void()>& body = {});
    // Sets the size (and position) of a window between frames, for layouts
    // whose labels would not fit the default size.
    bool placeWindow(std::string_view window, ImVec2 position, ImVec2 size);
    // Moves the mouse over a label for one frame.
    bool hover(std::string_view label, const std::function<void()>& body = {});
    // Clicks the close button in the title bar of the named window (as the
    // last frame placed it). False when no such window was drawn.
    bool clickCloseButton(std::string_view window, const std::function<void()>& body = {});
    // Holds a key (SDL scancode) for one frame, then releases it.
    void pressKey(int scancode, const std::function<void()>& body = {});
    // Types text into the focused field.
    void type(std::string_view text, const std::function<void()>& body = {});

    const std::vector<GuiLine>& lines() const { return lastLines; }
    // Texts of the last frame's lines, in reading order.
    std::vector<std::string> texts() const;
    // Texts of one window's lines (by the window's name as drawn).
    std::vector<std::string> textsOf(std::string_view window) const;
    const GuiLine* find(std::string_view text, std::string_view window = {}) const;
    const GuiLine* findPrefix(std::string_view prefix) const;
    bool has(std::string_view text) const { return find(text) != nullptr; }
    // Whether the given lines appear in this order, each exactly, among the
    // last frame's lines (others may lie between).
    bool hasInOrder(const std::vector<std::string>& expected) const;

    // Reads text lines from any draw data through this context's font.
    std::vector<GuiLine> readLines(const ImDrawData* drawData) const;

    // Installs the host's SDL-scancode key mapping into the GUI's IO.
    static void mapSdlKeys(ImGuiIO& io);

private:
    void setUp(ImVec2 displaySize);
    void applyInput(const GuiInput& input);

    ImGuiContext* ctx = nullptr;
    bool ownsContext = false;
    bool ownsFrames = false;
    ImVec2 mouse = ImVec2(-FLT_MAX, -FLT_MAX);
    std::function<void()> defaultBody;
    std::vector<GuiLine> lastLines;
};

// The lines as one string each "text @ (x, y)", for readable failure output.
std::string describe(const std::vector<GuiLine>& lines);

}  // namespace test_support
