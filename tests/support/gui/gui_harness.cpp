/*
 * Drives ImGui frame by frame with scripted input and turns the draw data back into lines of text
 * that tests can search and click. A frame sets the IO state, runs the body and stores what
 * readLines finds in lastLines. The lookups, and the clicks and hovers built on them, work from
 * that stored result, so a frame showing the text must have run first. Each further frame replaces
 * lastLines, which makes GuiLine pointers found earlier stale. With ownsFrames set the harness
 * calls NewFrame and Render itself; otherwise the body has to produce the frame.
 */
#include "support/gui_harness.hpp"

#include <SDL_scancode.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "inspector/inspector.hpp"
#include "support/recording_render_device.hpp"

namespace test_support {

namespace {

// A fixed step keeps ImGui's timing, such as double clicks and key repeat, independent of how fast
// the test runs.
constexpr float FrameTime = 1.0f / 60.0f;
// More spaces than this in a row start a new line even within one call.
constexpr int MaxJoinedSpaces = 8;

// Encodes one code point in one to four bytes; the lead byte tells the length and each later byte
// carries six bits. U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, unsigned int c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// One glyph found in the draw data, at its pen position.
struct Glyph {
    size_t sequence = 0;  // order of drawing within its list
    size_t run = 0;       // glyphs of one run were drawn with nothing else between
    float x = 0, y = 0;   // pen position (top of the line)
    float advance = 0;
    unsigned int codepoint = 0;
    ImU32 color = 0;
};

// Map key made of a glyph's top left and bottom right atlas corners. The floats are compared
// exactly, so a quad is recognised only if its vertices carry the very same coordinates as the
// font's glyph.
struct UvKey {
    float u0, v0, u1, v1;
    bool operator<(const UvKey& o) const {
        return std::tie(u0, v0, u1, v1) < std::tie(o.u0, o.v0, o.u1, o.v1);
    }
};

}  // namespace

InspectorRig::InspectorRig(uint32_t width, uint32_t height)
    : log(std::make_unique<RenderCallLog>()),
      device(std::make_unique<RecordingRenderDevice>(*log)),
      swapChain(std::make_unique<RecordingSwapChain>(*log, Vidra::RenderWindow{}, 2,
                                                     Vidra::RenderFormat::B8G8R8A8_UNORM)) {
    swapChain->windowWidth = width;
    swapChain->windowHeight = height;
    // Called once the window size is set, since GuiHarness later takes its display size from the
    // swap chain's own width and height.
    swapChain->resize();
    // Vulkan as the API: the recording device is no Vulkan device, so the host
    // sets up no renderer backend, and without an SDL window no platform one.
    inspector = std::make_unique<Vidra::Inspector>(device.get(), swapChain.get(), 1, nullptr);
}

InspectorRig::~InspectorRig() {
    // The inspector was given raw pointers to the device and swap chain, so it goes while both are
    // still alive.
    inspector.reset();
}

GuiHarness::GuiHarness(ImVec2 displaySize) : ownsContext(true), ownsFrames(true) {
    ctx = ImGui::CreateContext();
    setUp(displaySize);
}

// Borrows whichever context is current, so the rig's context must be current at this point. The
// body passed to frame has to run the ImGui frame itself.
GuiHarness::GuiHarness(InspectorRig& rig) : ownsContext(false), ownsFrames(false) {
    ctx = ImGui::GetCurrentContext();
    setUp(ImVec2(float(rig.swapChain->width), float(rig.swapChain->height)));
}

// The context stays the caller's, but setUp still changes its IO settings, including the display
// size.
GuiHarness::GuiHarness(ImGuiContext* context, bool ownsFrames) : ctx(context), ownsContext(false), ownsFrames(ownsFrames) {
    setUp(ImVec2(2560, 1600));
}

GuiHarness::~GuiHarness() {
    if (ownsContext) {
        ImGui::DestroyContext(ctx);
    }
}

void GuiHarness::setUp(ImVec2 displaySize) {
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ImGui::GetIO();
    // No settings file is read or left behind by a test.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = displaySize;
    io.DeltaTime = FrameTime;
    // Done before any input, because ImGui looks up its own keys through this map.
    mapSdlKeys(io);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // The pixels are not used; the call makes ImGui build the font atlas, which NewFrame requires
    // when no renderer backend has done it.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

// Makes SDL scancodes the indices into KeysDown, which is why GuiInput::keys and pressKey take
// scancodes and not ImGuiKey values.
void GuiHarness::mapSdlKeys(ImGuiIO& io) {
    io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = SDL_SCANCODE_PAGEUP;
    io.KeyMap[ImGuiKey_PageDown] = SDL_SCANCODE_PAGEDOWN;
    io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
    io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
    io.KeyMap[ImGuiKey_Insert] = SDL_SCANCODE_INSERT;
    io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
    io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
    io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
    io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
    io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
    io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
}

void GuiHarness::applyInput(const GuiInput& input) {
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ImGui::GetIO();
    // The position outlasts the frame: input without a mouse point leaves the pointer where it
    // was, which the press and release steps of clickAt rely on.
    if (input.mouse) {
        mouse = *input.mouse;
    }
    io.MousePos = mouse;
    for (int i = 0; i < 5; i++) {
        io.MouseDown[i] = input.buttons[i];
    }
    // Keys do not carry over. One that is absent from this input counts as released, so holding a
    // key means listing it in each frame.
    std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
    for (int key : input.keys) {
        // Scancodes outside the array are ignored without a failure.
        if (key >= 0 && key < int(std::size(io.KeysDown))) {
            io.KeysDown[key] = true;
        }
    }
    // A modifier shows up both as a key and as a flag. Listing its scancode in keys sets only the
    // key, while input.ctrl, shift and alt set both.
    io.KeysDown[SDL_SCANCODE_LCTRL] = io.KeysDown[SDL_SCANCODE_LCTRL] || input.ctrl;
    io.KeysDown[SDL_SCANCODE_LSHIFT] = io.KeysDown[SDL_SCANCODE_LSHIFT] || input.shift;
    io.KeysDown[SDL_SCANCODE_LALT] = io.KeysDown[SDL_SCANCODE_LALT] || input.alt;
    io.KeyCtrl = input.ctrl;
    io.KeyShift = input.shift;
    io.KeyAlt = input.alt;
    io.KeySuper = false;
    io.MouseWheel = input.wheel;
    io.DeltaTime = FrameTime;
    if (!input.text.empty()) {
        io.AddInputCharactersUTF8(input.text.c_str());
    }
}

// Returns a reference to lastLines, so the result changes with the next frame; copy it to compare
// two frames.
const std::vector<GuiLine>& GuiHarness::frame(const GuiInput& input, const std::function<void()>& body) {
    applyInput(input);
    // An empty body falls back to defaultBody; if that is empty too, an owned frame is still run
    // without a body.
    const std::function<void()>& run = body ? body : defaultBody;
    if (ownsFrames) {
        ImGui::SetCurrentContext(ctx);
        ImGui::NewFrame();
        if (run) {
            run();
        }
        ImGui::Render();
    } else if (run) {
        run();
    }
    // The body may have switched contexts, and GetDrawData reads from the current one.
    ImGui::SetCurrentContext(ctx);
    lastLines = readLines(ImGui::GetDrawData());
    return lastLines;
}

const std::vector<GuiLine>& GuiHarness::frame(const std::function<void()>& body) { return frame(GuiInput{}, body); }

void GuiHarness::frames(int count, const std::function<void()>& body) {
    for (int i = 0; i < count; i++) {
        frame(body);
    }
}

// Takes three frames: move, press, release. ImGui works out the hovered window from the previous
// frame's layout, so the pointer must arrive before the button goes down, and ordinary buttons
// fire on release. The lines returned are those of the release frame.
const std::vector<GuiLine>& GuiHarness::clickAt(ImVec2 point, int button, const std::function<void()>& body) {
    GuiInput move;
    move.mouse = point;
    frame(move, body);
    GuiInput press;
    press.buttons[button] = true;
    frame(press, body);
    return frame(GuiInput{}, body);
}

bool GuiHarness::click(std::string_view label, int button, std::string_view window,
                       const std::function<void()>& body) {
    // Takes the first match in draw order; an empty window name matches in any window.
    const GuiLine* line = find(label, window);
    if (line == nullptr) {
        ADD_FAILURE() << "no line \"" << label << "\" to click among:\n" << describe(lastLines);
        return false;
    }
    // The centre is computed before clickAt runs its frames, which replace lastLines and leave
    // line dangling.
    clickAt(line->center(), button, body);
    return true;
}

// Reaches a widget that has no text of its own but stands left of its label: with the label
// starting at x = 100 and a distance of 10, the click lands at x = 90, halfway down the row.
bool GuiHarness::clickLeftOf(std::string_view label, float distance, const std::function<void()>& body) {
    const GuiLine* line = find(label);
    if (line == nullptr) {
        ADD_FAILURE() << "no line \"" << label << "\" to click beside among:\n" << describe(lastLines);
        return false;
    }
    clickAt(ImVec2(line->min.x - distance, line->center().y), 0, body);
    return true;
}

// Runs one frame with the pointer on the label and leaves it there, so later frames without a
// mouse point go on hovering.
bool GuiHarness::hover(std::string_view label, const std::function<void()>& body) {
    const GuiLine* line = find(label);
    if (line == nullptr) {
        ADD_FAILURE() << "no line \"" << label << "\" to hover among:\n" << describe(lastLines);
        return false;
    }
    GuiInput move;
    move.mouse = line->center();
    frame(move, body);
    return true;
}

// Works only on a window ImGui already knows, so one frame must have created it. No frame is run
// here, so lastLines keeps the old positions until the next one.
bool GuiHarness::placeWindow(std::string_view window, ImVec2 position, ImVec2 size) {
    ImGui::SetCurrentContext(ctx);
    // ImGui wants a terminated string, which a string_view does not promise.
    const std::string name(window);
    ImGuiWindow* found = ImGui::FindWindowByName(name.c_str());
    if (found == nullptr) {
        ADD_FAILURE() << "no window \"" << window << "\" to place";
        return false;
    }
    ImGui::SetWindowPos(name.c_str(), position);
    ImGui::SetWindowSize(name.c_str(), size);
    return true;
}

bool GuiHarness::clickCloseButton(std::string_view window, const std::function<void()>& body) {
    ImGui::SetCurrentContext(ctx);
    const std::string name(window);
    const ImGuiWindow* found = ImGui::FindWindowByName(name.c_str());
    // ImGui remembers windows that are no longer shown, so finding the name is not enough;
    // WasActive tells whether it was active in the previous frame.
    if (found == nullptr || !found->WasActive) {
        ADD_FAILURE() << "no window \"" << window << "\" to close";
        return false;
    }
    // The close button is the square at the right end of the title bar.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float size = ImGui::GetFontSize();
    // Aims at the middle of that square: for a window at x = 100, 300 wide, with padding 4 and
    // font size 13, x is 100 + 300 - 4 - 6.5 = 389.5.
    const ImVec2 point(found->Pos.x + found->Size.x - style.FramePadding.x - size * 0.5f,
                       found->Pos.y + style.FramePadding.y + size * 0.5f);
    clickAt(point, 0, body);
    return true;
}

void GuiHarness::pressKey(int scancode, const std::function<void()>& body) {
    GuiInput down;
    down.keys.push_back(scancode);
    frame(down, body);
    // The second frame lets the key go, so pressing the same key again counts as a new press.
    frame(GuiInput{}, body);
}

// Sends the whole text in one frame, and it reaches only a widget that already has the keyboard
// focus.
void GuiHarness::type(std::string_view text, const std::function<void()>& body) {
    GuiInput input;
    input.text = std::string(text);
    frame(input, body);
}

std::vector<std::string> GuiHarness::texts() const {
    std::vector<std::string> out;
    for (const GuiLine& line : lastLines) {
        out.push_back(line.text);
    }
    return out;
}

std::vector<std::string> GuiHarness::textsOf(std::string_view window) const {
    std::vector<std::string> out;
    for (const GuiLine& line : lastLines) {
        if (line.window == window) {
            out.push_back(line.text);
        }
    }
    return out;
}

// Needs the whole text to match. The pointer leads into lastLines and is good only until the next
// frame.
const GuiLine* GuiHarness::find(std::string_view text, std::string_view window) const {
    for (const GuiLine& line : lastLines) {
        if (line.text == text && (window.empty() || line.window == window)) {
            return &line;
        }
    }
    return nullptr;
}

const GuiLine* GuiHarness::findPrefix(std::string_view prefix) const {
    for (const GuiLine& line : lastLines) {
        if (line.text.starts_with(prefix)) {
            return &line;
        }
    }
    return nullptr;
}

// Matches a subsequence: other lines may lie between, so A, C is found in A, B, C. A repeated
// entry needs as many lines, and an empty list passes.
bool GuiHarness::hasInOrder(const std::vector<std::string>& expected) const {
    size_t next = 0;
    for (const GuiLine& line : lastLines) {
        if (next < expected.size() && line.text == expected[next]) {
            next++;
        }
    }
    return next == expected.size();
}

// Recovers text from triangles: quads whose atlas rectangle belongs to a font glyph become glyphs
// with a pen position, which are then sorted into rows and joined into lines, one draw list at a
// time.
std::vector<GuiLine> GuiHarness::readLines(const ImDrawData* drawData) const {
    std::vector<GuiLine> out;
    if (drawData == nullptr || !drawData->Valid) {
        return out;
    }
    // The context is switched only to reach this harness's atlas, and the caller's is restored at
    // once.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(ctx);
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImGui::SetCurrentContext(previous);

    // Each glyph's atlas rectangle names its code point. Invisible glyphs
    // (space) draw nothing; their advance fills the gaps between glyphs.
    std::map<UvKey, const ImFontGlyph*> byUv;
    float spaceAdvance = 0.0f;
    for (const ImFont* font : atlas->Fonts) {
        for (const ImFontGlyph& glyph : font->Glyphs) {
            if (glyph.Visible) {
                // If two glyphs share a rectangle, emplace keeps the first one.
                byUv.emplace(UvKey{glyph.U0, glyph.V0, glyph.U1, glyph.V1}, &glyph);
            }
        }
        // The first font that has a space sets the width used for all the gaps below.
        if (spaceAdvance == 0.0f) {
            if (const ImFontGlyph* space = font->FindGlyphNoFallback(' ')) {
                spaceAdvance = space->AdvanceX;
            }
        }
    }
    // Gaps are divided by this width later, so it must not stay zero.
    if (spaceAdvance <= 0.0f) {
        spaceAdvance = 7.0f;
    }

    for (int l = 0; l < drawData->CmdListsCount; l++) {
        const ImDrawList* list = drawData->CmdLists[l];
        std::vector<Glyph> glyphs;
        size_t run = 0;
        bool inRun = false;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // Callback entries are not triangles to be read as text.
            if (cmd.UserCallback != nullptr) {
                continue;
            }
            const ImVec4 clip = cmd.ClipRect;
            const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
            const unsigned int count = cmd.ElemCount;
            unsigned int i = 0;
            while (i + 3 <= count) {
                bool matched = false;
                if (i + 6 <= count) {
                    const unsigned int k = idx[i];
                    // ImGui draws a glyph as two triangles over four consecutive vertices, indexed
                    // k, k+1, k+2, k, k+2, k+3. The bounds check comes before the vertices are
                    // touched, and VtxOffset is added because indices count from the command's own
                    // base.
                    if (idx[i + 1] == k + 1 && idx[i + 2] == k + 2 && idx[i + 3] == k && idx[i + 4] == k + 2 &&
                        idx[i + 5] == k + 3 && k + 3 + cmd.VtxOffset < unsigned(list->VtxBuffer.Size)) {
                        const ImDrawVert* v = list->VtxBuffer.Data + cmd.VtxOffset + k;
                        // Vertices 0 and 2 are opposite corners, the same two that UvKey holds.
                        auto found = byUv.find(UvKey{v[0].uv.x, v[0].uv.y, v[2].uv.x, v[2].uv.y});
                        if (found != byUv.end() && v[1].pos.y == v[0].pos.y && v[3].pos.x == v[0].pos.x) {
                            const ImFontGlyph* g = found->second;
                            const float width = g->X1 - g->X0;
                            // Text may be drawn at another size than the font's: a glyph 6 wide in
                            // the font and 12 on screen gives scale 2, which then applies to its
                            // offsets and advance.
                            const float scale = width > 0.0f ? (v[2].pos.x - v[0].pos.x) / width : 1.0f;
                            const bool visible = v[2].pos.x > clip.x && v[0].pos.x < clip.z &&
                                                 v[2].pos.y > clip.y && v[0].pos.y < clip.w;
                            matched = true;
                            // Counted before the visibility test, so a glyph outside the clip
                            // rectangle keeps the run going although it is not stored.
                            if (!inRun) {
                                run++;
                                inRun = true;
                            }
                            if (visible) {
                                Glyph glyph;
                                glyph.sequence = glyphs.size();
                                glyph.run = run;
                                // Taking off the glyph's own offset turns the quad's corner into
                                // the pen position. Tall and short letters of one line thus get
                                // the same y, which the row tests below depend on.
                                glyph.x = v[0].pos.x - g->X0 * scale;
                                glyph.y = v[0].pos.y - g->Y0 * scale;
                                glyph.advance = g->AdvanceX * scale;
                                glyph.codepoint = g->Codepoint;
                                glyph.color = v[0].col;
                                glyphs.push_back(glyph);
                            }
                        }
                    }
                }
                if (matched) {
                    i += 6;
                } else {
                    // Any other shape, such as a frame or a background, ends the run, so texts on
                    // either side of it are not joined. Only one triangle is skipped, since a
                    // glyph quad may start right after it.
                    inRun = false;
                    i += 3;
                }
            }
            // A new command (new clip rectangle) ends a run too.
            inRun = false;
        }

        float lineHeight = 13.0f;
        if (!atlas->Fonts.empty()) {
            lineHeight = atlas->Fonts[0]->FontSize;
        }
        // Reading order within the list: by row, then across.
        std::stable_sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) {
            // Differences under half a pixel count as the same row, so rounding does not split a
            // line.
            if (std::fabs(a.y - b.y) >= 0.5f) {
                return a.y < b.y;
            }
            if (a.x != b.x) {
                return a.x < b.x;
            }
            return a.sequence < b.sequence;
        });
        const char* owner = list->_OwnerName != nullptr ? list->_OwnerName : "";
        // Points into out, whose growth can move the elements; it is set anew right after each
        // push_back, so it never outlives one.
        GuiLine* current = nullptr;
        const Glyph* previous = nullptr;
        for (const Glyph& g : glyphs) {
            bool join = false;
            int spaces = 0;
            if (current != nullptr && previous != nullptr && std::fabs(g.y - previous->y) < 0.5f) {
                const float gap = g.x - (previous->x + previous->advance);
                // Within one call the pen moves by whole glyph and space
                // advances; a gap of any other width lies between two calls.
                const float spacesWide = gap / spaceAdvance;
                // With a space of 7, a gap of 14 is two spaces and joins; a gap of 10 rounds to
                // one space but is 3 off, so a new line starts.
                const int gapSpaces = int(std::lround(spacesWide));
                // A glyph that steps back over its neighbour by half a pixel or more also starts a
                // new line.
                if (g.run == previous->run && gap > -0.5f && gapSpaces <= MaxJoinedSpaces &&
                    std::fabs(gap - float(gapSpaces) * spaceAdvance) < 0.05f) {
                    join = true;
                    spaces = gapSpaces;
                }
            }
            if (!join) {
                out.push_back(GuiLine{});
                current = &out.back();
                current->min = ImVec2(g.x, g.y);
                current->window = owner;
                // The line takes the colour of its first glyph, even if later ones differ.
                current->color = g.color;
            }
            current->text.append(size_t(std::max(spaces, 0)), ' ');
            appendUtf8(current->text, g.codepoint);
            // Grows the box with each glyph, so that center() lies in the middle of the whole
            // text. The height is the first font's size, whatever the drawn scale.
            current->max = ImVec2(g.x + g.advance, g.y + lineHeight);
            previous = &g;
        }
    }
    return out;
}

// Lists each line with its position and window, so that a failed lookup shows what was on screen
// instead.
std::string describe(const std::vector<GuiLine>& lines) {
    std::ostringstream out;
    for (const GuiLine& line : lines) {
        out << "  \"" << line.text << "\" @ (" << line.min.x << ", " << line.min.y << ") in \"" << line.window
            << "\"\n";
    }
    return out.str();
}

}  // namespace test_support
