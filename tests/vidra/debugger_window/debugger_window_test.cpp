// The frame debugger's window and its draw-call detail view, drawn through
// the GUI harness over hand-built workloads: the lines it shows, the
// selections its popup and warnings make, the preset key and the dumps.

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/core/paths.hpp"
#include "app/frame/workload.hpp"
#include "framebuffers/framebuffers.hpp"
#include "gbi/interpreter/debugger_window.hpp"
#include "gbi/vi.hpp"
#include "presets/draw_call_presets.hpp"
#include "shaders/raster_shader.hpp"
#include "support/gui_harness.hpp"
#include "support/scratch_dir.hpp"
#include "textures/texture_cache.hpp"

namespace {

using namespace Vidra;
using test_support::describe;
using test_support::GuiHarness;
using test_support::GuiInput;
using test_support::ScratchDir;

constexpr int ScancodeF4 = 61;
// All sixteen hex digits differ and the first is zero, so a swapped, dropped or unpadded digit
// shows in the printed hash.
constexpr uint64_t FixtureHash = 0x0123456789ABCDEFull;
// The draw packs this word into the low half of its colorCombiner and W1 into the high half. The
// view prints both in decimal, as 4229038080 and 4026761216.
constexpr uint32_t FixtureCombineW0 = 0xFC120000;
constexpr uint32_t FixtureCombineW1 = 0xF0038000;

// The renderer's generator as its definition gives it, kept apart from the product's.
float nextRandomForTest(uint32_t& state) {
    // The product wraps modulo 2^32, which is defined for unsigned types and is part of the
    // sequence. The state is updated in place, so a second call gives the next number.
    state = state * 1664525u + 1013904223u;
    // The low 24 bits over 2^24 give a value from 0 up to but not including 1, and a float holds
    // each of them exactly.
    return float(state & 0xFFFFFF) / 16777216.0f;
}

// Binary mode keeps zero bytes and line ends as they are on disk. A file that cannot be opened
// reads as an empty string, the same as an empty file.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Answers the file dialogs with scripted paths and counts what was asked.
struct ScriptedDialogs {
    // Used up from the front, one for each dialog; a test must list them in the order of its
    // clicks.
    std::vector<std::filesystem::path> answers;
    // One entry for each dialog opened, holding the filters it was given.
    std::vector<std::vector<FileDialogFilter>> asked;

    ScriptedDialogs() {
        // The installed answer captures this object's address, so the object has to stay in place
        // and alive for as long as a dialog may open.
        FileDialog::setAnswer([this](FileDialog::Kind, const std::vector<FileDialogFilter>& filters) {
            // Recorded before the answer is chosen, so a cancelled dialog counts as asked too.
            asked.push_back(filters);
            // With no answers left the empty path plays the part of a user who cancels.
            if (answers.empty()) {
                return std::filesystem::path();
            }
            std::filesystem::path next = answers.front();
            answers.erase(answers.begin());
            return next;
        });
    }
    // Takes the answer out again, since it would otherwise point into a destroyed object when a
    // later test opens a dialog.
    ~ScriptedDialogs() { FileDialog::setAnswer({}); }
};

// Holds one debugger and the state it draws from. A test fills the workload by hand, runs frames
// through the harness, and then reads the recorded lines or the debugger's public fields. Each
// harness frame calls drawFrame, so a change to the workload or the debugger shows from the next
// frame on.
class DebuggerWindowTest : public ::testing::Test {
protected:
    void SetUp() override { gui.setFrame([this] { drawFrame(); }); }
    void TearDown() override { workload.reset(); }

    // The issue's fixture: one textured rectangle in one pair.
    DrawCall& addFixtureRectangle() {
        // A pair comes first, then its projection, then the draw, because addDraw appends to the
        // last projection of the last pair.
        addPair(FramebufferPair::ProcessedAllDisplayLists);
        workload.fbPairs.back().addProjection(0, ProjectionType::Rectangle);
        DrawCall draw;
        // Rectangle coordinates are in quarter pixels: 40 40 200 160 is the area from (10, 10) to
        // (50, 40), which the view prints next to the raw numbers.
        draw.rect = FixedRect(40, 40, 200, 160);
        draw.triangleCount = 2;
        // As a signed 16-bit number this is -1024, a step of -1.0 with 1024 standing for one. The
        // view prints the raw value as unsigned 32-bit, hence 4294966272 in the expected lines.
        draw.dsdx = int16_t(0xFC00);
        draw.dtdy = 0x0400;
        draw.colorCombiner = (uint64_t(FixtureCombineW1) << 32) | FixtureCombineW0;
        draw.otherModeH = 0x00002000;  // one cycle, bilinear
        draw.otherModeL = 0x00000030;
        draw.geometryMode = 0x00020004;
        draw.changedAttributes = DrawAttributeSet(0x180);
        // Taken before the tile is pushed below, so the size is the index the tile is about to
        // get.
        draw.tileIndex = uint32_t(workload.drawData.tileReferences.size());
        draw.tileCount = 1;
        DrawCallTile tile;
        tile.textureHash = FixtureHash;
        tile.valid = true;
        workload.drawData.tileReferences.push_back(tile);
        // The reference leads to the draw stored in the workload, so a test can edit it between
        // frames and see the change drawn.
        return addDraw(draw);
    }
    // Keeps fbPairCount equal to the number of stored pairs. The new pair has no projection yet,
    // and a caller that wants draws in it has to add one.
    FramebufferPair& addPair(uint32_t flushReason) {
        workload.fbPairs.emplace_back();
        workload.fbPairCount = uint32_t(workload.fbPairs.size());
        workload.fbPairs.back().flushReason = flushReason;
        return workload.fbPairs.back();
    }
    // Needs a pair with at least one projection, since both lookups take the count less one. They
    // go by projectionCount and drawCount, the pair's own counts, and the workload's total is
    // raised alongside.
    DrawCall& addDraw(const DrawCall& draw) {
        FramebufferPair& pair = workload.fbPairs.back();
        pair.addDrawCall(draw);
        workload.drawCallCount++;
        Projection& projection = pair.projections[pair.projectionCount - 1];
        return projection.drawCalls[projection.drawCount - 1];
    }
    // Valid once addFixtureRectangle has run on an empty workload: that draw is then the first
    // call of the first projection of the first pair.
    DrawCall& fixtureDraw() { return workload.fbPairs[0].projections[0].drawCalls[0]; }

    void drawFrame() {
        // The pick runs before the popup so that the popup drawn in this same frame can list what
        // was hit. Clearing pickAt makes it a single click and not one repeated on each frame.
        if (pickAt) {
            debugger.pickDrawCalls(workload, *pickAt);
            pickAt.reset();
        }
        // Overwritten by each frame, so a test has to read popupFocus directly after the frame
        // that made the selection.
        popupFocus = debugger.drawCallPopup(workload);
        // Fixed at the corner and nearly as large as the display, so the places the tests click do
        // not depend on ImGui's own window placement.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(2400, 3980));
        ImGui::Begin("Game editor");
        debugger.drawWindow(vi, workload, framebufferManager, &textureCache, key, createPreset);
        // Latched, because createPreset is true for one frame's window only and a click could
        // otherwise be missed by a test that looks later.
        presetAsked = presetAsked || createPreset;
        ImGui::End();
    }
    // Opens the given call's headers the way a popup selection does.
    void openCall(uint32_t pair, uint32_t projection, uint32_t call) {
        // Selects by index and raises the request that makes the window open the matching headers
        // and scroll to the call. A test that also wants a load operation or a tile opened sets
        // those fields before calling.
        debugger.selectedFramebufferPair = pair;
        debugger.selectedProjection = projection;
        debugger.selectedCall = call;
        debugger.focusRequested = true;
        // Two frames, because the first takes the request up and ImGui applies a new scroll
        // position in the frame after it was asked for.
        gui.frame();
        gui.frame();
    }
    bool hasLineContaining(const std::string& part) const {
        for (const std::string& line : gui.texts()) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // A tall display, so that a call's whole detail view fits in the window.
    GuiHarness gui{ImVec2(2560, 4000)};
    Workload workload;
    FramebufferManager framebufferManager;
    // Starts empty; the view looks textures up here by the tile's hash.
    TextureCache textureCache;
    VI vi;
    Debugger debugger;
    // Filled by drawWindow when the button for a draw call mod is pressed.
    DrawCallKey key;
    // Written by drawWindow on each frame; presetAsked remembers that it was once true.
    bool createPreset = false;
    bool presetAsked = false;
    bool popupFocus = false;
    // A point in the game's pixels where the next frame plays a right click; drawFrame empties it.
    std::optional<float2> pickAt;
};

TEST_F(DebuggerWindowTest, PauseTogglesByButtonAndByF4WithRepeat) {
    addFixtureRectangle();
    // The window has to be drawn before a click can find a label in the lines of the last frame.
    gui.frames(2);
    ASSERT_TRUE(gui.click("Pause (F4)")) << describe(gui.lines());
    gui.frame();
    EXPECT_TRUE(debugger.paused);
    EXPECT_TRUE(gui.has("Resume (F4)")) << describe(gui.lines());
    // The check follows directly, so the press has to reach the window within this call. It undoes
    // the pause made with the button, which shows that both act on the same flag.
    gui.pressKey(ScancodeF4);
    EXPECT_FALSE(debugger.paused);
    gui.frame();
    EXPECT_TRUE(gui.has("Pause (F4)"));

    // Held long enough to repeat, F4 toggles again.
    GuiInput held;
    // The key stays down for all sixty frames, with no release between them.
    held.keys = {ScancodeF4};
    int toggles = 0;
    bool last = debugger.paused;
    for (int i = 0; i < 60; i++) {
        gui.frame(held);
        // Counts changes of the flag from one frame to the next, not its value.
        toggles += debugger.paused != last;
        last = debugger.paused;
    }
    // The press itself accounts for one change; a second one can come only from the key repeating
    // while held.
    EXPECT_GT(toggles, 1);
}

TEST_F(DebuggerWindowTest, ARightClickOnTheRectangleOpensItsCallWithEveryDetail) {
    addFixtureRectangle();
    gui.frames(2);
    // Inside the rectangle, which covers x from 10 to 50 and y from 10 to 40 in pixels.
    pickAt = float2{20.0f, 20.0f};
    gui.frames(3);
    ASSERT_TRUE(gui.has("Framebuffers #0 - Rectangle #0 - Call #0")) << describe(gui.lines());
    // The popup names the call by its pair, the kind and number of its projection, and the call's
    // own number. A click on that line is the selection.
    ASSERT_TRUE(gui.click("Framebuffers #0 - Rectangle #0 - Call #0"));
    EXPECT_TRUE(popupFocus);
    gui.frame();
    // One frame is enough to take the request up. If it stayed raised, the window would jump back
    // to the call on each frame.
    EXPECT_FALSE(debugger.focusRequested);
    gui.frame();
    // The headers come before the details, so the ordered match also shows that the details belong
    // to the opened call.
    EXPECT_TRUE(gui.hasInOrder({"Framebuffers #0", "Rectangle #0", "Call #0", "Create draw call mod",
                                "Draw Attributes Changed", "Combine", "Texture",
                                "Rect: 40 40 200 160 (10.00 10.00 50.00 40.00)", "Dsdx: 4294966272 (-1.000000)",
                                "Dtdy: 1024 (1.000000)", "Triangle count: 2", "Texture tile #0:",
                                "Combine: 4229038080 4026761216"}))
        << describe(gui.lines());

    ASSERT_TRUE(gui.click("Combine: 4229038080 4026761216"));
    gui.frame();
    // The numbers in brackets are the raw selectors cut from the two combine words. The same raw 0
    // has a different name in each place of the alpha equation, so the lookup depends on the
    // operand as well as the number.
    EXPECT_TRUE(gui.hasInOrder({"Cycle #0:", "Color: (C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)",
                                "Alpha: (A_COMBINED(0) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_COMBINED(0)",
                                "Cycle #1:"}))
        << describe(gui.lines());

    ASSERT_TRUE(gui.click("Texture tile #0:"));
    gui.frame();
    const test_support::GuiLine* hash = gui.findPrefix("Hash: 0x");
    ASSERT_NE(hash, nullptr) << describe(gui.lines());
    // The prefix "Hash: 0x" is 8 characters long, and the 16 after it are the padded digits.
    const std::string digits = hash->text.substr(8, 16);
    EXPECT_EQ(digits, "0123456789abcdef");
    EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(DebuggerWindowTest, CreateDrawCallModBuildsTheKeyAsItsConstructorDoes) {
    DrawCall& draw = addFixtureRectangle();
    // A second tile samples a framebuffer: its place holds no hash.
    DrawCallTile framebufferTile;
    // Not zero, so that copying it into the key by mistake would be seen in tmemHashes[1].
    framebufferTile.textureHash = 0x55;
    framebufferTile.fromFramebuffer = true;
    // Pushed right behind the fixture's own tile: a draw's tiles are a run of neighbours, here
    // indices 0 and 1.
    workload.drawData.tileReferences.push_back(framebufferTile);
    draw.tileCount = 2;
    openCall(0, 0, 0);
    // Opening the call alone must not ask for a preset, so the true value below can come only from
    // the click.
    EXPECT_FALSE(presetAsked);
    ASSERT_TRUE(gui.click("Create draw call mod")) << describe(gui.lines());
    EXPECT_TRUE(presetAsked);
    // The expected key is built by the product's own constructor, so the checks after it compare
    // single fields with the fixture's numbers as well.
    EXPECT_EQ(key, DrawCallKey(draw, workload.drawData.tileReferences));
    EXPECT_EQ(key.tmemHashes[0], FixtureHash);
    EXPECT_EQ(key.tmemHashes[1], 0u);
    EXPECT_EQ(key.combineL, FixtureCombineW0);
    EXPECT_EQ(key.combineH, FixtureCombineW1);
    EXPECT_EQ(key.otherModeH, draw.otherModeH);
    EXPECT_EQ(key.geometryMode, draw.geometryMode);
    // The request is one frame's: the next window clears it.
    gui.frame();
    EXPECT_FALSE(createPreset);
}

TEST_F(DebuggerWindowTest, EveryFlushReasonHasItsText) {
    // Reasons 1 to 5 have a text each. 0 and 6 lie just outside that range on either side and have
    // to fall back to the same line.
    const std::vector<std::pair<uint32_t, std::string>> table = {
        {1, "The next framebuffer pair samples from this color image."},
        {2, "The next framebuffer pair samples from this depth image."},
        {3, "The color image was changed."},
        {4, "The depth image was changed."},
        {5, "All display lists were processed."},
        {0, "No valid reason provided."},
        {6, "No valid reason provided."},
    };
    for (const auto& [reason, text] : table) {
        addPair(reason);
    }
    // These pairs have no projection, so projection 0 and call 0 name nothing. The pair's own
    // header must open and show its lines all the same.
    for (uint32_t i = 0; i < table.size(); i++) {
        openCall(i, 0, 0);
        EXPECT_TRUE(gui.has("Flush Reason: " + table[i].second)) << i << "\n" << describe(gui.lines());
    }
}

TEST_F(DebuggerWindowTest, BlenderCycleCountsAndTheDivisionSuffix) {
    struct Case {
        const char* name;
        uint32_t otherModeH;
        uint32_t otherModeL;
        int used;
        int computed;
        int suffixes;  // lines of the cycle equations that end in the division
    };
    // The cycle type sits at bit 20 of the high word, and the force blender bit is 0x4000 of the
    // low word, the one difference between the two low words used here. With two cycles and no
    // forced blending, two are used but one is computed.
    const std::vector<Case> cases = {
        {"copy without force blender", 2u << 20, 0x0C110000, 0, 0, 0},
        {"two cycles without force blender", 1u << 20, 0x0C110000, 2, 1, 1},
        {"one cycle with force blender", 0u << 20, 0x0C114000, 1, 1, 1},
    };
    DrawCall& draw = addFixtureRectangle();
    for (const Case& c : cases) {
        // The draw is edited in place, so the three cases run in the same window with whatever
        // headers the case before left open.
        draw.otherModeH = c.otherModeH;
        draw.otherModeL = c.otherModeL;
        openCall(0, 0, 0);
        const std::string label = "Other mode low: " + std::to_string(c.otherModeL);
        // The first two cases share otherModeL and therefore the label. If its header is still
        // open from the case before, a click would close it, so the click is made only when the
        // line is not there.
        if (!gui.has("Blender cycles used: " + std::to_string(c.used))) {
            ASSERT_TRUE(gui.click(label)) << c.name << "\n" << describe(gui.lines());
            gui.frame();
        }
        EXPECT_TRUE(gui.has("Blender cycles used: " + std::to_string(c.used))) << c.name << "\n" << describe(gui.lines());
        EXPECT_TRUE(gui.has("Blender cycles computed: " + std::to_string(c.computed))) << c.name;
        int suffixes = 0;
        std::string firstEquation;
        for (const std::string& line : gui.texts()) {
            // Searching backwards from position 0 can match at the very start only, which makes
            // this a test for the prefix.
            if (line.rfind("Color = (", 0) == 0) {
                // Adds one for each equation that has the division; the comparison converts to 0
                // or 1.
                suffixes += line.find(") / (") != std::string::npos;
                if (firstEquation.empty()) {
                    firstEquation = line;
                }
            }
        }
        // The copy case expects no division at all, while the other two expect it in exactly one
        // equation.
        EXPECT_EQ(suffixes, c.suffixes) << c.name;
        if (c.suffixes == 1) {
            // Cycle 0 is the one divided.
            EXPECT_NE(firstEquation.find(" / ("), std::string::npos) << c.name << ": " << firstEquation;
        }
    }
}

TEST_F(DebuggerWindowTest, ATileCopyIsShownOnlyWhenTheManagerHoldsIt) {
    DrawCall& draw = addFixtureRectangle();
    // For a tile that comes from a framebuffer, the hash field is the id of a tile copy, so 77 is
    // looked up in the manager and not in the texture cache.
    workload.drawData.tileReferences[draw.tileIndex].fromFramebuffer = true;
    workload.drawData.tileReferences[draw.tileIndex].textureHash = 77;
    // Selecting the tile before openCall has its header opened along with the call, without a
    // click.
    debugger.selectedTextureTile = int32_t(draw.tileIndex);
    openCall(0, 0, 0);
    EXPECT_TRUE(gui.has("Texture tile #0:")) << describe(gui.lines());
    // With no copy 77 in the manager the tile shows neither a copy node nor a texture hash, and
    // the missing entry must not upset the rest of the view.
    EXPECT_EQ(gui.findPrefix("Tile Copy ID"), nullptr);
    EXPECT_EQ(gui.findPrefix("Hash: 0x"), nullptr);

    // Entered under the same 77 the tile carries, which is what makes the node appear on the next
    // frame. The other fields all differ, so exchanged lines would be noticed.
    TileCopy& copy = framebufferManager.tileCopies[77];
    copy.id = 77;
    copy.address = 0x1000;
    copy.left = 3;
    copy.top = 4;
    copy.width = 30;
    copy.height = 40;
    gui.frame();
    ASSERT_TRUE(gui.click("Tile Copy ID 77")) << describe(gui.lines());
    gui.frame();
    EXPECT_TRUE(gui.hasInOrder({"Tile Copy ID 77", "Address 4096 / 0x1000", "Left 3", "Top 4", "Width 30", "Height 40"}))
        << describe(gui.lines());
}

TEST_F(DebuggerWindowTest, ShaderDumpsWriteTheChosenTextThroughATemporaryName) {
    ScratchDir scratch;
    ScriptedDialogs dialogs;
    DrawCall& draw = addFixtureRectangle();
    // The description takes the two combine words first and then the mode words, low before high.
    draw.shaderDescription = {FixtureCombineW0, FixtureCombineW1, draw.otherModeL, draw.otherModeH, 0};
    // The texts to expect come straight from the generator, vertex first, and do not pass through
    // the window.
    const auto [vertexText, pixelText] = RasterShader::generateHLSL(draw.shaderDescription);
    openCall(0, 0, 0);

    // The pixel shader is dumped first, so its path stands first. Exchanged texts or paths would
    // fail the two comparisons.
    dialogs.answers = {scratch.path() / "pixel.hlsl", scratch.path() / "vertex.hlsl"};
    ASSERT_TRUE(gui.click("Dump Pixel Shader")) << describe(gui.lines());
    ASSERT_TRUE(gui.click("Dump Vertex Shader"));
    EXPECT_EQ(readFile(scratch.path() / "pixel.hlsl"), pixelText);
    EXPECT_EQ(readFile(scratch.path() / "vertex.hlsl"), vertexText);
    // One dialog for each click, so a dump must not ask twice.
    ASSERT_EQ(dialogs.asked.size(), 2u);
    ASSERT_EQ(dialogs.asked[0].size(), 1u);
    EXPECT_EQ(dialogs.asked[0][0].name, "HLSL");
    EXPECT_EQ(dialogs.asked[0][0].spec, "hlsl");

    // Cancelled: nothing written.
    ASSERT_TRUE(gui.click("Dump Pixel Shader"));
    // The two files of the successful dumps and nothing else, which also shows that their
    // temporary names are gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 2);

    // A folder that does not exist: the path and the reason are printed, nothing is left.
    const std::filesystem::path missing = scratch.path() / "missing" / "pixel.hlsl";
    dialogs.answers = {missing};
    // Capture has to start before the click, because the message is printed while the click is
    // handled.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(gui.click("Dump Pixel Shader"));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find(missing.string()), std::string::npos) << printed;
    EXPECT_NE(printed.find("No such file or directory"), std::string::npos) << printed;
    EXPECT_FALSE(std::filesystem::exists(missing));

    // A rename that cannot happen (the name is a folder): no half file, no temporary left.
    const std::filesystem::path folder = scratch.path() / "taken.hlsl";
    // The child keeps the folder from being empty, so neither a rename onto it nor a plain remove
    // can put a file in its place.
    std::filesystem::create_directories(folder / "inside");
    dialogs.answers = {folder};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(gui.click("Dump Pixel Shader"));
    const std::string refused = testing::internal::GetCapturedStderr();
    EXPECT_NE(refused.find(folder.string()), std::string::npos) << refused;
    // The folder has to survive the failed dump as it was.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The temporary name is the whole target name with .tmp added, in the same folder. The text
    // had been written there before the rename was refused, so it has to be cleared away.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "taken.hlsl.tmp"));
}

TEST_F(DebuggerWindowTest, DumpTMEMWritesTheCachedTextureBytes) {
    ScratchDir scratch;
    ScriptedDialogs dialogs;
    DrawCall& draw = addFixtureRectangle();
    // Has openCall open the tile's header as well, where the TMEM button is.
    debugger.selectedTextureTile = int32_t(draw.tileIndex);
    openCall(0, 0, 0);

    // No texture for the hash: no dialog, nothing written.
    ASSERT_TRUE(gui.click("Dump TMEM")) << describe(gui.lines());
    EXPECT_TRUE(dialogs.asked.empty());

    auto* cached = new CachedTexture();
    // The zero in the middle would cut the dump short if it were handled as text.
    cached->bytes = {0xDE, 0xAD, 0x00, 0xBE, 0xEF};
    // Entered under the hash the fixture's tile carries, so the same click now finds a texture.
    textureCache.textureTable.add(FixtureHash, 0, cached);
    dialogs.answers = {scratch.path() / "tmem.bin"};
    ASSERT_TRUE(gui.click("Dump TMEM"));
    // Still one in total: the first click, without a texture, added none.
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0][0].name, "BIN Files");
    EXPECT_EQ(dialogs.asked[0][0].spec, "bin");
    // The length is given because a string built from the literal alone would end at its zero
    // byte.
    EXPECT_EQ(readFile(scratch.path() / "tmem.bin"), std::string("\xDE\xAD\x00\xBE\xEF", 5));
}

TEST_F(DebuggerWindowTest, WarningsSelectTheDrawTheyName) {
    addPair(FramebufferPair::ProcessedAllDisplayLists);
    workload.fbPairs.back().addProjection(0, ProjectionType::Rectangle);
    DrawCall first;
    // This draw covers load operations 0 to 2 and tiles 0 and 1. The second covers loads 2 to 5
    // and tile 2.
    first.loadOperationIndex = 0;
    first.loadOperationCount = 3;
    first.tileIndex = 0;
    first.tileCount = 2;
    addDraw(first);
    DrawCall second;
    second.loadOperationIndex = 2;  // overlaps the first: the last draw holding the index wins
    second.loadOperationCount = 4;
    second.tileIndex = 2;
    second.tileCount = 1;
    addDraw(second);
    // The number after the text is an index into the frame's load operations. Operation 2 lies in
    // both draws' ranges, so the call has to be found by search, and the 0 at the end is not the
    // call that gets selected.
    workload.debuggerMessages.push_back({0, "load warning", 2, 0, 0, 0});
    // Here the number is a tile index: tile 1 falls in the first draw's range of 0 and 1, so call
    // 0 is expected.
    workload.debuggerMessages.push_back({1, "tile warning", 1, 0, 0, 0});
    // A draw warning carries its place directly as pair, projection and call, here 0, 0 and 1.
    workload.debuggerMessages.push_back({2, "draw warning", 0, 0, 0, 1});
    gui.frames(2);
    ASSERT_TRUE(gui.click("Warnings")) << describe(gui.lines());
    gui.frame();

    struct Case {
        const char* label;
        uint32_t call;
        int32_t load, tile;
    };
    const std::vector<Case> cases = {
        {"load warning", 1, 2, -1},
        {"tile warning", 0, -1, 1},
        {"draw warning", 1, -1, -1},
    };
    for (const Case& c : cases) {
        // A call that does not exist, so a click that left the selection alone could not pass for
        // one that chose call 0 or 1.
        debugger.selectedCall = 99;
        debugger.selectedLoadOperation = -1;
        debugger.selectedTextureTile = -1;
        // This warning names neither a load nor a tile, so it has to clear both fields. Starting
        // them at 5 makes the expected -1 mean something.
        if (std::string(c.label) == "draw warning") {
            debugger.selectedLoadOperation = 5;
            debugger.selectedTextureTile = 5;
        }
        std::vector<std::string> before = gui.texts();
        ASSERT_TRUE(gui.click(c.label)) << c.label << "\n" << describe(gui.lines());
        EXPECT_EQ(debugger.selectedCall, c.call) << c.label;
        EXPECT_EQ(debugger.selectedLoadOperation, c.load) << c.label;
        EXPECT_EQ(debugger.selectedTextureTile, c.tile) << c.label;
        gui.frame();
        // The click raised the request, and the frame after it must have taken it up.
        EXPECT_FALSE(debugger.focusRequested) << c.label;
    }
}

TEST_F(DebuggerWindowTest, ViewControlsStayInsideTheFrame) {
    // No pairs: the framebuffer slider stays at -1 and depth viewing is disabled.
    debugger.viewFramebuffer = 3;
    gui.frames(2);
    EXPECT_EQ(debugger.viewFramebuffer, -1);
    const test_support::GuiLine* depth = gui.find("View Depth Buffer");
    const test_support::GuiLine* draws = gui.find("View Draw Call");
    ASSERT_NE(depth, nullptr) << describe(gui.lines());
    ASSERT_NE(draws, nullptr);
    // ImGui draws a disabled control with reduced alpha. Comparing with the enabled control beside
    // it avoids tying the test to the exact alpha of the style.
    EXPECT_LT(depth->color >> IM_COL32_A_SHIFT, draws->color >> IM_COL32_A_SHIFT);

    addFixtureRectangle();
    // Depth and colour get different addresses, so the address being viewed tells which of the two
    // was chosen.
    addPair(FramebufferPair::ColorImageChanged).depthAddress = 0x200000;
    workload.fbPairs[1].colorAddress = 0x300000;
    // Both selections lie past the end. With two pairs the framebuffer is held at index 1, and
    // with one draw the draw call is held at 1, which is the number of draws and not the last
    // index.
    debugger.viewFramebuffer = 7;
    debugger.viewDrawCall = 9;
    debugger.viewDepthBuffer = true;
    gui.frame();
    EXPECT_EQ(debugger.viewFramebuffer, 1);
    EXPECT_EQ(debugger.viewDrawCall, 1);
    // The depth flag switches the viewed address to the pair's depth image; clearing it below
    // brings the colour address back.
    EXPECT_EQ(debugger.viewFramebufferAddress, 0x200000u);
    debugger.viewDepthBuffer = false;
    gui.frame();
    EXPECT_EQ(debugger.viewFramebufferAddress, 0x300000u);
    // The totals cover both pairs: the draw and its two triangles come from the first, and the
    // second adds none.
    EXPECT_TRUE(gui.hasInOrder({"Frame stats", "Draw calls: 1", "Triangles: 2", "Framebuffer Pairs: 2",
                                "RDRAM Synchronizations: 1"}))
        << describe(gui.lines());
}

TEST_F(DebuggerWindowTest, HighlightsByNativeSamplersAndTransformGroups) {
    addPair(FramebufferPair::ProcessedAllDisplayLists);
    workload.fbPairs.back().addProjection(0, ProjectionType::Perspective);
    DrawData& data = workload.drawData;
    // Tiles 0-1 native, 2 not, 3 native.
    data.rdpTiles.resize(4);
    // The flags are per tile, and a draw is judged over its whole run of tiles.
    data.rdpTiles[0].nativeSampler = 1;
    data.rdpTiles[1].nativeSampler = 1;
    data.rdpTiles[3].nativeSampler = 1;
    // World transforms 0: group 0; 1: no group; 2: group 9.
    data.transformGroups = {MatrixGroup{}, MatrixGroup{}, MatrixGroup{}};
    data.transformGroups[0].id = 0;
    data.transformGroups[2].id = 9;
    // Maps each world transform to an entry of transformGroups. It has three entries, so world
    // index 5 below lies past its end.
    data.worldTransformGroups = {0, 1, 2};
    struct Case {
        uint32_t tileIndex, tileCount;
        uint16_t world;
    };
    // Tile runs in order: none; 0 and 1, both native; 1 and 2, mixed; 2 alone, not native. The
    // world indices in order: group 0, no group, group 9, and one the frame does not hold.
    const std::vector<Case> draws = {{0, 0, 0}, {0, 2, 1}, {1, 2, 2}, {2, 1, 5}};
    for (const Case& c : draws) {
        DrawCall d;
        d.tileIndex = c.tileIndex;
        d.tileCount = c.tileCount;
        d.minWorldIndex = c.world;
        addDraw(d);
    }
    const DebuggerHighlights& h = DebuggerHighlights::get();
    // Reads the colours back in draw order after a frame, since drawWindow writes them into the
    // draws themselves.
    auto colors = [&] {
        std::vector<uint32_t> out;
        for (const DrawCall& d : workload.fbPairs[0].projections[0].drawCalls) {
            out.push_back(d.highlightColor);
        }
        return out;
    };
    debugger.viewNativeSamplers = true;
    gui.frame();
    EXPECT_EQ(colors(), (std::vector<uint32_t>{h.noTextures, h.allNativeSamplers, h.someNativeSamplers,
                                               h.noNativeSamplers}));

    // The seed is a copy, so each call starts the sequence afresh. r1 and r2 are drawn in separate
    // statements because their order matters: the grouped colour takes red from the second number,
    // the other takes blue from the first.
    auto randomColor = [](uint32_t state, bool grouped) {
        const float r1 = nextRandomForTest(state);
        const float r2 = nextRandomForTest(state);
        // With both numbers in 0 to 1, grouped draws get a red from 0.25 to 1 and a green of at
        // most 0.25. Draws without a group use blue in place of red, so the two kinds cannot be
        // mistaken.
        return grouped ? float4ToRgba32({0.25f + 0.75f * r2, 0.25f * r1, 0.0f, 0.5f})
                       : float4ToRgba32({0.0f, 0.25f * r2, 0.25f + 0.75f * r1, 0.5f});
    };
    debugger.viewNativeSamplers = false;
    debugger.viewTransformGroups = true;
    gui.frame();
    // A draw with a group is seeded with the group's id, 9 here, so draws of one group share a
    // colour. Without a group the seed is the world index: 1, and also 5, which has no entry to
    // look up.
    EXPECT_EQ(colors(), (std::vector<uint32_t>{h.transformGroupZero, randomColor(1, false), randomColor(9, true),
                                               randomColor(5, false)}));

    // The hovered draw keeps the colour the popup gave it; the first draw of
    // the frame is highlighted like any other when nothing is hovered.
    debugger.hoveredCall = 1;
    // hoveredCall counts only while this is set. The pair and projection keep their defaults, as
    // the draw is in the first of each.
    debugger.callHovered = true;
    // Stands in for the popup, which colours the hovered draw before the window is drawn.
    workload.fbPairs[0].projections[0].drawCalls[1].highlightColor = h.hovered;
    debugger.viewTransformGroups = false;
    // This frame draws the window alone and leaves out drawFrame's popup, so the hover state set
    // above reaches drawWindow unchanged.
    gui.frame([&] {
        ImGui::Begin("Game editor");
        debugger.drawWindow(vi, workload, framebufferManager, &textureCache, key, createPreset);
        ImGui::End();
    });
    // With both views off the other draws go back to 0, so the colours of the transform groups do
    // not linger.
    EXPECT_EQ(colors(), (std::vector<uint32_t>{0, h.hovered, 0, 0}));
}

}  // namespace

namespace {

TEST_F(DebuggerWindowTest, TheVIRegistersDecodedByField) {
    // Set and clear bits alternate through the flags, so a field read one bit off would change its
    // line. The type takes the lowest two bits, the anti-aliasing mode starts at bit 8 and the
    // pixel advance at bit 12.
    vi.status = 3u | 1u << 2 | 1u << 4 | 1u << 6 | 1u << 8 | 1u << 10 | 3u << 12 | 1u << 16;
    // The top byte is not part of the address: the line shows 0x123456, which is 1193046.
    vi.origin = 0xFF123456;
    vi.width = 0xF140;  // 320 in the low 12 bits
    vi.intr = 2;
    vi.current = 0xFE01;
    // Four fields at bits 0, 8, 16 and 20, each with its own value so that exchanged fields would
    // show.
    vi.burst = 57u | 34u << 8 | 5u << 16 | 62u << 20;
    vi.vSync = 525;
    // The line length is in the low half and the leap in the high half, printed as two lines.
    vi.hSync = 3093u | 21u << 16;
    // Leap A is the upper half and Leap B the lower. They differ by one so that the halves cannot
    // be exchanged unnoticed.
    vi.leap = 3093u << 16 | 3094u;
    // The start is in the upper half and the end in the lower, for this register and for vStart.
    vi.hStart = 108u << 16 | 748u;
    vi.vStart = 37u << 16 | 511u;
    // Laid out like the burst register. Nothing is set from bit 20 up, so the colour start reads
    // 0.
    vi.vBurst = 4u | 2u << 8 | 14u << 16;
    // Scales have ten fraction bits: 0x200 / 1024 is 0.5.
    vi.xScale = 0x00000200;
    // The low half is the scale, 0x400 / 1024 = 1.0, and the high half the offset, 0x100 / 1024 =
    // 0.25.
    vi.yScale = 0x01000400;
    gui.frames(2);
    ASSERT_TRUE(gui.click("VI")) << describe(gui.lines());
    gui.frame();
    EXPECT_TRUE(gui.hasInOrder({
        "Status:", "Type: TYPE_32_BIT", "Gamma Dither Enable: 1", "Gamma Correction Enable: 0", "Divot Enable: 1",
        "V Bus Clock Enable: 0", "Serrate: 1", "Test Mode: 0", "Anti-Aliasing Mode: RESAMP_FETCH_IF_NEEDED",
        "Reserved: 1", "Diagnostics: 0", "Pixel Advance: 3", "Dither Filter: 1", "Origin: 1193046 / 0x123456",
        "Width: 320", "Intr: 2", "V Current Line: 513", "Burst:", "H Sync Width: 57", "Color Width: 34",
        "V Sync Width: 5", "Color Start: 62", "V Sync: 525", "H Sync:", "H Sync: 3093", "Leap: 21", "Leap:",
        "Leap A: 3093", "Leap B: 3094", "H Region:", "H Start: 108", "H End: 748", "V Region:", "V Start: 37",
        "V End: 511", "V Burst:", "H Sync Width: 4", "Color Width: 2", "V Sync Width: 14", "Color Start: 0",
        "X Transform:", "X Scale: 0.500000", "X Offset: 0.000000", "Y Transform:", "Y Scale: 1.000000",
        "Y Offset: 0.250000"}))
        << describe(gui.lines());
}

TEST_F(DebuggerWindowTest, OtherModeHighAndGeometryModeByBits) {
    struct Case {
        uint32_t otherModeH;
        std::vector<std::string> lines;
    };
    // The cases run the two-bit fields through their four values. Filtering and LUT have no name
    // for the value 1, so the last case expects Unknown for them, while a texture detail of 3 is
    // shown as both of its flags joined.
    const std::vector<Case> cases = {
        {0x00000000,
         {"Cycle type: G_CYC_1CYCLE", "Texture filtering: G_TF_POINT", "Texture detail: G_TD_CLAMP",
          "Texture LUT: G_TT_NONE", "Alpha Dither: G_AD_PATTERN", "RGB Dither: G_CD_MAGICSQ", "Combiner key: G_CK_NONE",
          "Texture LOD: G_TL_TILE", "Texture perspective: G_TP_NONE"}},
        {1u << 20 | 0x2000 | 1u << 17 | 0x8000 | 1u << 4 | 1u << 6 | 1u << 8 | 1u << 16 | 1u << 19,
         {"Cycle type: G_CYC_2CYCLE", "Texture filtering: G_TF_BILERP", "Texture detail: G_TD_SHARPEN",
          "Texture LUT: G_TT_RGBA16", "Alpha Dither: G_AD_NOTPATTERN", "RGB Dither: G_CD_BAYER",
          "Combiner key: G_CK_KEY", "Texture LOD: G_TL_LOD", "Texture perspective: G_TP_PERSP"}},
        {2u << 20 | 0x3000 | 2u << 17 | 0xC000 | 2u << 4 | 2u << 6,
         {"Cycle type: G_CYC_COPY", "Texture filtering: G_TF_AVERAGE", "Texture detail: G_TD_DETAIL",
          "Texture LUT: G_TT_IA16", "Alpha Dither: G_AD_NOISE", "RGB Dither: G_CD_NOISE"}},
        {3u << 20 | 0x1000 | 3u << 17 | 0x4000 | 3u << 4 | 3u << 6,
         {"Cycle type: G_CYC_FILL", "Texture filtering: Unknown", "Texture detail: G_TD_SHARPEN | G_TD_DETAIL",
          "Texture LUT: Unknown", "Alpha Dither: G_AD_DISABLE", "RGB Dither: G_CD_DISABLE"}},
    };
    DrawCall& draw = addFixtureRectangle();
    // Lighting, linear texture generation, shading, both cull bits and smooth shading are set;
    // point lighting, plain texture generation and fog stay clear.
    draw.geometryMode = 1u << 17 | 1u << 19 | 1u << 2 | 0x3000 | 0x200;
    // The cull and smooth bits are read through masks kept in the draw, not at fixed places. The
    // cull line prints the masked value itself: 0x3000 is 12288.
    draw.cullBothMask = 0x3000;
    draw.shadingSmoothMask = 0x200;
    openCall(0, 0, 0);
    ASSERT_TRUE(gui.click("Geometry mode: " + std::to_string(draw.geometryMode))) << describe(gui.lines());
    gui.frame();
    EXPECT_TRUE(gui.hasInOrder({"Lighting: 1", "Point lighting: 0", "Texture gen: 0", "Texture gen linear: 1", "Fog: 0",
                                "Cull flags: 12288", "Shading: 1", "Shading smooth: 1"}))
        << describe(gui.lines());
    bool opened = false;
    for (const Case& c : cases) {
        draw.otherModeH = c.otherModeH;
        // The label contains the number, so the new value has to be drawn before the click below
        // can find it.
        gui.frame();
        // Clicked once only. The header stays open when the number in its label changes, and a
        // second click would close it.
        if (!opened) {
            ASSERT_TRUE(gui.click("Other mode high: " + std::to_string(c.otherModeH))) << describe(gui.lines());
            opened = true;
        }
        gui.frame();
        EXPECT_TRUE(gui.hasInOrder(c.lines)) << c.otherModeH << "\n" << describe(gui.lines());
    }
}

TEST_F(DebuggerWindowTest, VertexLinesReadOnlyWhatTheFrameHolds) {
    addPair(FramebufferPair::ProcessedAllDisplayLists);
    workload.fbPairs.back().addProjection(0, ProjectionType::Perspective);
    DrawData& data = workload.drawData;
    // One vertex in each array. The index columns get the values 1 to 6, so a column read from the
    // wrong array would show.
    data.vertexPositions = {1, 2, 3};
    data.vertexTexcoords = {0.5f, 0.25f};
    data.vertexColors = {10, 20, 30, 40};
    data.viewProjIndices = {1};
    data.worldIndices = {2};
    data.fogIndices = {3};
    data.lightIndices = {4};
    data.lightCounts = {5};
    data.lookAtIndices = {6};
    data.transformedPositions = {{1, 2, 3, 4}};
    data.screenPositions = {{10, 20, 0.5f, 0}};
    // The second index names a vertex the frame does not hold; the draw's
    // third index lies past the index buffer.
    data.faceIndices = {0, 999999};
    DrawCall draw;
    // One triangle asks for three indices, one more than faceIndices holds.
    draw.triangleCount = 1;
    addDraw(draw);
    openCall(0, 0, 0);
    ASSERT_TRUE(gui.click("Vertex contents")) << describe(gui.lines());
    gui.frame();
    // The vertex that is not there keeps its index in the line and prints zeros for the rest, so a
    // bad index can be seen without reading past the arrays.
    EXPECT_TRUE(gui.hasInOrder(
        {"Face Indices Start: 0", "Vertex contents",
         "#0: INDEX 0 POS 1 2 3 TC 0.50 0.25 NORM/COL 10 20 30 40 VIEWPROJ 1 WORLD 2 FOG 3 LIGHT 4/5 LOOKAT 6 POS_TF "
         "1.00 2.00 3.00 4.00 POS_SCR 10.00 20.00 0.5000",
         "#1: INDEX 999999 POS 0 0 0 TC 0.00 0.00 NORM/COL 0 0 0 0 VIEWPROJ 0 WORLD 0 FOG 0 LIGHT 0/0 LOOKAT 0 POS_TF "
         "0.00 0.00 0.00 0.00 POS_SCR 0.00 0.00 0.0000",
         "Min/Max model matrix: 0/0"}))
        << describe(gui.lines());
    // The list ends with the index buffer, not with the triangle count.
    EXPECT_EQ(gui.findPrefix("#2:"), nullptr);
}

TEST_F(DebuggerWindowTest, PairLinesAndItsFramebufferOperations) {
    FramebufferPair& pair = addPair(FramebufferPair::ColorImageChanged);
    pair.displayListAddress = 0x80123450;
    pair.displayListCounter = 42;
    pair.colorAddress = 0x100000;
    pair.colorFmt = 0;
    pair.colorSiz = 2;
    pair.colorWidth = 320;
    pair.depthAddress = 0x200000;
    // depthWrite is left alone, so the two lines must differ: Read 1 and Write 0.
    pair.depthRead = true;
    pair.drawRect = FixedRect(0, 4, 1280, 960);
    pair.depthRect = FixedRect(8, 12, 16, 20);
    FramebufferOperation copy;
    copy.type = FramebufferOperationType::CreateTileCopy;
    copy.createTileCopy.address = 0x100000;
    copy.createTileCopy.tileCopyId = 7;
    // The region's address differs from the operation's, 0x100400 against 0x100000, because the
    // view prints both. Size and format follow it, then left, top, right and bottom.
    copy.createTileCopy.region = {0x100400, 2, 0, 1, 2, 33, 44, 320, 0};
    pair.startOperations.push_back(copy);
    FramebufferOperation reinterpret;
    reinterpret.type = FramebufferOperationType::ReinterpretTile;
    reinterpret.reinterpretTile.srcTileCopyId = 7;
    reinterpret.reinterpretTile.srcSiz = 2;
    reinterpret.reinterpretTile.srcFmt = 0;
    reinterpret.reinterpretTile.dstTileCopyId = 8;
    reinterpret.reinterpretTile.dstSiz = 1;
    reinterpret.reinterpretTile.dstFmt = 2;
    reinterpret.reinterpretTile.ulScaleS = 1;
    reinterpret.reinterpretTile.texelShift = {1, 2};
    reinterpret.reinterpretTile.texelMask = {0xFF, 0x7F};
    reinterpret.reinterpretTile.tlutHash = 0xABCDEF;
    FramebufferOperation write;
    write.type = FramebufferOperationType::WriteChanges;
    write.writeChanges.address = 0x100000;
    // The view prints this number under the label Tile ID, hence the expected Tile ID: 3.
    write.writeChanges.changeId = 3;
    // The last one is left as constructed, with no type the view has a name for, and gives the
    // line Unknown.
    pair.endOperations = {reinterpret, write, FramebufferOperation{}};
    pair.addProjection(0, ProjectionType::Orthographic);
    // Scale and then translate, in pixels. The rectangle runs from translate - scale to translate
    // + scale in quarter pixels: (160 + 160) * 4 = 1280 and (120 + 120) * 4 = 960, starting at 0
    // 0.
    workload.drawData.viewports = {{{160, 120, 511}, {160, 120, 512}}};
    openCall(0, 0, 0);
    EXPECT_TRUE(gui.hasInOrder({"Framebuffers #0", "Display List Address: 0x80123450", "Display List Counter: 42",
                                "Flush Reason: The color image was changed.", "Color:", "Address: 1048576 / 0x100000",
                                "Color format: G_IM_FMT_RGBA", "Pixel size: G_IM_SIZ_16b", "Width: 320", "Depth:",
                                "Address: 2097152 / 0x200000", "Read: 1", "Write: 0", "Draw Color Area: 0 4 1280 960",
                                "Draw Depth Area: 8 12 16 20", "Framebuffer Operations(Start)",
                                "Framebuffer Operations(End)", "Orthographic #0", "Viewport Scale: 160.000000 120.000000 511.000000",
                                "Viewport Translate: 160.000000 120.000000 512.000000", "Viewport Rect: 0 0 1280 960",
                                "View (estimate):"}))
        << describe(gui.lines());

    // The end list is still closed here, so the label Operation #0 can mean only the start list's
    // entry.
    ASSERT_TRUE(gui.click("Framebuffer Operations(Start)"));
    ASSERT_TRUE(gui.click("Operation #0"));
    gui.frame();
    EXPECT_TRUE(gui.hasInOrder({"CreateTileCopy", "Address (Operation): 0x00100000", "Tile ID: 7",
                                "Address (Tile): 0x00100400", "Left: 1", "Top: 2", "Right: 33", "Bottom: 44",
                                "Pixel Size: G_IM_SIZ_16b", "Pixel Format: G_IM_FMT_RGBA"}))
        << describe(gui.lines());

    ASSERT_TRUE(gui.click("Framebuffer Operations(End)"));
    gui.frame();
    // The end list's operations follow the start list's one.
    std::vector<ImVec2> operations;
    // Both lists number their operations from 0, so a click by label would be ambiguous. The
    // places are collected instead, all from the same frame.
    for (const test_support::GuiLine& line : gui.lines()) {
        if (line.text.rfind("Operation #", 0) == 0) {
            operations.push_back(line.center());
        }
    }
    // One from the start list and three from the end list.
    ASSERT_EQ(operations.size(), 4u) << describe(gui.lines());
    // From the bottom up, so that opening one moves none still to be clicked.
    for (size_t i = operations.size() - 1; i >= 1; i--) {
        gui.clickAt(operations[i]);
    }
    gui.frame();
    EXPECT_TRUE(gui.hasInOrder({"ReinterpretTile", "Source Tile ID: 7", "Source Pixel Size: G_IM_SIZ_16b",
                                "Source Pixel Format: G_IM_FMT_RGBA", "Destination Tile ID: 8",
                                "Destination Pixel Size: G_IM_SIZ_8b", "Destination Pixel Format: G_IM_FMT_CI",
                                "UL Scale S: 1", "UL Scale T: 0", "Texel Shift: 1 2", "Texel Mask: 0xFF 0x7F",
                                "TLUT Hash: 0x0000000000abcdef", "WriteChanges", "Address: 0x00100000", "Tile ID: 3",
                                "Unknown"}))
        << describe(gui.lines());
}

TEST_F(DebuggerWindowTest, TheFreeCameraComesFromTheLastPairWithAPerspective) {
    DrawData& data = workload.drawData;
    for (int i = 0; i < 3; i++) {
        float4x4 view = float4x4::identity();
        // Each view is marked by its x translation, 1, 2 and 3 for transforms 0, 1 and 2, so the
        // matrix the camera took can be recognised.
        view.m[3][0] = float(i + 1);
        data.viewTransforms.push_back(view);
        data.projTransforms.push_back(float4x4::identity());
    }
    addPair(0).addProjection(0, ProjectionType::Perspective);
    FramebufferPair& second = addPair(0);
    // A rectangle stands before the two perspectives, so taking simply the pair's first projection
    // would give 1, and taking its last would give 3.
    second.addProjection(0, ProjectionType::Rectangle);
    second.addProjection(1, ProjectionType::Perspective);
    second.addProjection(2, ProjectionType::Perspective);
    // The frame's last pair has no perspective and has to be passed over.
    addPair(0).addProjection(0, ProjectionType::Rectangle);
    gui.frames(2);
    ASSERT_TRUE(gui.click("Free Camera Enabled")) << describe(gui.lines());
    EXPECT_TRUE(debugger.camera.enabled);
    // The second pair's first perspective projection, at transform 1.
    EXPECT_EQ(debugger.camera.viewMatrix.m[3][0], 2.0f);
    // Switching it off keeps the matrices.
    ASSERT_TRUE(gui.click("Free Camera Enabled"));
    EXPECT_FALSE(debugger.camera.enabled);
    EXPECT_EQ(debugger.camera.viewMatrix.m[3][0], 2.0f);
}

TEST_F(DebuggerWindowTest, RSPListsAndS2DCommandsWithTheirHighlights) {
    addFixtureRectangle();
    // A copy, taken before the next draw is added to the same projection.
    DrawCall second = fixtureDraw();
    addDraw(second);
    DrawData& data = workload.drawData;
    data.fogs = {{2.5f, -1.0f}};
    data.lights = {{{1, 2, 3}, {0.5f, 0.5f, 0.5f}, {1, 1, 1}, 4, 5, 6}};
    data.lookAts = {{{1, 0, 0}, {0, 1, 0}}};
    // Two words for each entry: the vertex number doubled, with the low bit telling Z from XY, and
    // then the raw value. 2 * 3 is XY of vertex 3, 2 * 4 + 1 is Z of vertex 4, and 0x00100020
    // prints as 1048608.
    data.modifyEntries = {2 * 3, 0x00100020, 2 * 4 + 1, 77};
    // The command covers the second draw and not the first, which the highlight check below
    // depends on.
    workload.s2dCommands = {{0, 0, 1, 1, 0xFEEDull}};
    gui.frames(2);
    for (const char* header : {"Fog", "Lights", "LookAt", "Modify"}) {
        ASSERT_TRUE(gui.click(header)) << header << "\n" << describe(gui.lines());
    }
    gui.frame();
    EXPECT_TRUE(gui.hasInOrder({"Fog #0: Mul 2.500000 Offset -1.000000",
                                "Light #0: DirPos 1.000000 2.000000 3.000000 COL 0.500000 0.500000 0.500000 COLC "
                                "1.000000 1.000000 1.000000 KC 4 KL 5 KQ 6",
                                "LookAt #0: X 1.000000 0.000000 0.000000 Y 0.000000 1.000000 0.000000",
                                "Modify XY #3: 1048608 (Raw value)", "Modify Z #4: 77 (Raw value)"}))
        << describe(gui.lines());

    // Hovering the list's header highlights the command's draws, and only those.
    ASSERT_TRUE(gui.hover("S2D Commands"));
    const DebuggerHighlights& h = DebuggerHighlights::get();
    EXPECT_EQ(workload.fbPairs[0].projections[0].drawCalls[0].highlightColor, 0u);
    EXPECT_EQ(workload.fbPairs[0].projections[0].drawCalls[1].highlightColor, h.hovered);
    ASSERT_TRUE(gui.click("S2D Commands"));
    ASSERT_TRUE(gui.click("Command #0")) << describe(gui.lines());
    gui.frame();
    const test_support::GuiLine* hash = gui.findPrefix("Hash: 0x");
    ASSERT_NE(hash, nullptr) << describe(gui.lines());
    // A short hash is padded with zeros to the full 16 digits.
    EXPECT_EQ(hash->text.substr(8, 16), "000000000000feed");
}

}  // namespace

namespace {

TEST_F(DebuggerWindowTest, LoadOperationsByTypeAndTheOneAWarningPicks) {
    DrawCall& draw = addFixtureRectangle();
    DrawData& data = workload.drawData;
    LoadOperation tile;
    tile.type = LoadOperationType::Tile;
    // Address, format, size and width. The format and size differ from those of the tile below,
    // because the view prints both sets under the same labels.
    tile.texture = {0x00200000, 0, 2, 64};
    tile.tile.cms = 1;
    // One value with a name and one without, so the second has to be shown as Unknown with its
    // number.
    tile.tile.cmt = 7;
    tile.tile.masks = 5;
    tile.tile.maskt = 6;
    tile.tile.shifts = 1;
    tile.tile.shiftt = 2;
    // Texture coordinates are in quarter texels: 4 is 1.00, 252 is 63.00 and 126 is 31.50.
    tile.tile.uls = 4;
    tile.tile.ult = 8;
    tile.tile.lrs = 252;
    tile.tile.lrt = 126;
    tile.tile.fmt = 3;
    tile.tile.siz = 1;
    tile.tile.line = 8;
    tile.tile.tmem = 256;
    tile.tile.palette = 2;
    tile.tileIndex = 7;
    // The operation has corners of its own apart from the tile's, and the Operation lines must
    // show these.
    tile.uls = 0;
    tile.ult = 2;
    tile.lrs = 254;
    tile.lrt = 126;
    LoadOperation block = tile;
    block.type = LoadOperationType::Block;
    // For a block load this field is printed as DXT and not as a lower right T.
    block.lrt = 32;
    LoadOperation tlut = tile;
    tlut.type = LoadOperationType::TLUT;
    // The unused entry in front makes the draw's loads start at index 1, so their numbers in the
    // view and their indices in the frame differ.
    data.loadOperations = {LoadOperation{}, tile, block, tlut};
    draw.loadOperationIndex = 1;
    draw.loadOperationCount = 3;
    // The block load, the draw's second, is the one a warning names.
    debugger.selectedLoadOperation = 2;
    openCall(0, 0, 0);
    EXPECT_TRUE(gui.hasInOrder({"Load operation #0:", "Load operation #1:", "Texture", "Address: 0x00200000",
                                "Format: G_IM_FMT_RGBA", "Size: G_IM_SIZ_16b", "Width: 64", "Tile",
                                "Addressing S: G_TX_MIRROR", "Addressing T: Unknown (7)", "Mask S 5", "Mask T 6",
                                "Shift S 1", "Shift T 2", "Upper left S 4 (1.00)", "Upper left T 8 (2.00)",
                                "Lower right S 252 (63.00)", "Lower right T 126 (31.50)", "Format: G_IM_FMT_IA",
                                "Size: G_IM_SIZ_8b", "Line 8", "TMEM 256", "Palette 2", "Operation", "Type: Block",
                                "Tile #7", "Upper left S 0 (0.00)", "Upper left T 2 (0.50)", "Lower right S 254 (63.50)",
                                "DXT 32", "Load operation #2:", "Texture tile #0:"}))
        << describe(gui.lines());
    // The tile load is listed but stays closed, so its type must not be seen.
    EXPECT_FALSE(gui.has("Type: Tile"));

    // The lower one first, so that opening it moves nothing still to be clicked.
    ASSERT_TRUE(gui.click("Load operation #2:")) << describe(gui.lines());
    ASSERT_TRUE(gui.click("Load operation #0:"));
    gui.frame();
    // The block load opened by the selection is still open between the two now clicked. The tile
    // and TLUT loads end with a lower right T, where the block has its DXT.
    EXPECT_TRUE(gui.hasInOrder({"Type: Tile", "Tile #7", "Lower right T 126 (31.50)", "Type: Block", "DXT 32",
                                "Type: TLUT", "Tile #7", "Lower right T 126 (31.50)"}))
        << describe(gui.lines());
}

TEST_F(DebuggerWindowTest, ASelectionOpensItsHeadersAndScrollsItsCallToTheTop) {
    addFixtureRectangle();
    const DrawCall copy = fixtureDraw();
    // Makes 480 calls in one projection, far more than fit on the display, so the call can be seen
    // only if the window scrolls to it.
    for (int i = 0; i < 479; i++) {
        addDraw(copy);
    }
    addPair(FramebufferPair::ProcessedAllDisplayLists);
    workload.fbPairs.back().addProjection(0, ProjectionType::Rectangle);
    addDraw(DrawCall{});
    gui.frames(2);
    // Nothing is selected yet, so the pairs are closed and their projections are not drawn.
    EXPECT_FALSE(gui.has("Rectangle #0"));

    openCall(0, 0, 50);
    const test_support::GuiLine* call = gui.find("Call #50");
    ASSERT_NE(call, nullptr) << describe(gui.lines());
    // The call's header sits at the top of the debugger's region, its details below it.
    const test_support::GuiLine* pause = gui.find("Pause (F4)");
    // The button is above the calls in the same window and has to be scrolled out of sight too.
    EXPECT_EQ(pause, nullptr);
    // A bound near the top of the window and not an exact place, so that padding and font size do
    // not matter.
    EXPECT_LT(call->min.y, 120.0f);
    EXPECT_TRUE(gui.hasInOrder({"Call #50", "Create draw call mod", "Dsdx: 4294966272 (-1.000000)"}));
    // Everything above it is scrolled out of view.
    EXPECT_FALSE(gui.has("Call #0"));
    EXPECT_FALSE(gui.has("Call #49"));

    // Another selection closes the headers of the first.
    openCall(1, 0, 0);
    gui.frame();
    // With 480 calls in it, the first projection would fill the window if it stayed open.
    EXPECT_FALSE(gui.has("Call #50")) << describe(gui.lines());
    EXPECT_TRUE(gui.has("Framebuffers #1"));
    // This is the second pair's only call, as the first pair's headers are closed.
    EXPECT_TRUE(gui.has("Call #0"));
}

}  // namespace

namespace {

TEST_F(DebuggerWindowTest, RawTriangleLinesStopAtTheEndOfTheFrameArrays) {
    addPair(FramebufferPair::ProcessedAllDisplayLists);
    workload.fbPairs.back().addProjection(0, ProjectionType::Triangle);
    DrawData& data = workload.drawData;
    // Four numbers a vertex, which makes three vertices. Texture coordinates take two and colours
    // four.
    data.rdpTrianglePositions = {1, 2, 0.5f, 1, 3, 4, 0.25f, 1, 5, 6, 0.125f, 1};
    data.rdpTriangleTexcoords = {0.5f, 1.5f};  // only the first vertex has texture coordinates
    data.rdpTriangleColors = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    DrawCall draw;
    // The count is still printed as it stands, but the list has to be bounded by the arrays. Three
    // vertices for each triangle would also overflow 32 bits here.
    draw.triangleCount = 0xFFFFFFFFu;  // far more than the frame holds
    addDraw(draw);
    openCall(0, 0, 0);
    ASSERT_TRUE(gui.click("Triangle contents")) << describe(gui.lines());
    gui.frame();
    // The projection is of raw triangles, so the list is named Triangle contents and has no index
    // column. The vertices without texture coordinates print zeros and keep their own position and
    // colour.
    EXPECT_TRUE(gui.hasInOrder(
        {"Triangle count: 4294967295", "Triangle contents",
         "#0: POS 1.000 2.000 0.500 1.000 TC 0.500 1.500 COL 1.000 0.000 0.000 1.000",
         "#1: POS 3.000 4.000 0.250 1.000 TC 0.000 0.000 COL 0.000 1.000 0.000 1.000",
         "#2: POS 5.000 6.000 0.125 1.000 TC 0.000 0.000 COL 0.000 0.000 1.000 1.000"}))
        << describe(gui.lines());
    // The positions end after three vertices, and so must the list.
    EXPECT_EQ(gui.findPrefix("#3:"), nullptr);
}

}  // namespace
