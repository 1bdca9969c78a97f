// The inspector end to end: a State runs a display list of one textured
// rectangle with a folder pack loaded; the game is paused from the Debugger
// tab, the rectangle is picked with a right click, its call opened and read,
// and its texture replaced with an image in the pack, saved, and refused in
// the three cases where replacing cannot work.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/core/render_worker.hpp"
#include "editor_fixture.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace Vidra;
using test_support::describe;
using test_support::GuiInput;
using vidra_test::EditorTest;

namespace fs = std::filesystem;

constexpr uint32_t ListAddress = 0x1000;
constexpr uint32_t ColorImage = 0x100000;
constexpr uint32_t TextureImage = 0x180000;
constexpr uint32_t CombineW0 = 0xFC120000;
constexpr uint32_t CombineW1 = 0xF0038000;
// The rectangle covers (40, 40) to (80, 80) of the 320 x 240 screen.
constexpr uint32_t RectLeft = 40, RectTop = 40, RectRight = 80, RectBottom = 80;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class InspectorScenarioTest : public EditorTest {
protected:
    void SetUp() override {
        // A texture cache with its threads on the recording device: replacing
        // loads the chosen image through its copy worker.
        library.setupCommonShaders(&frame.renderInterface, &frame.device);
        cache = std::make_unique<TextureCache>(&direct, &copy, 1, &library);
        cache->setPoolLimit(uint64_t(1) << 30);
        state().context.textureCache = cache.get();
        frame.user.developerMode = true;
        writeTexture();
        listEnd = writeDisplayList();
        // Frames are the display list's own: its full sync draws the inspector.
        gui.setFrame([this] { runFrame(); });
        // The editor beside the game image, so that the image takes the clicks.
        gui.placeWindow("Game editor", ImVec2(1560, 20), ImVec2(990, 1560));
        gui.frames(2);
    }

    // A 32 x 32 RGBA16 texture with a gradient, so that its hash is its own.
    void writeTexture() {
        for (uint32_t i = 0; i < 32 * 32; i++) {
            frame.ram.half(TextureImage + 2 * i, uint16_t(0x8001 + i * 37));
        }
    }
    uint32_t writeDisplayList() {
        uint32_t at = ListAddress;
        auto put = [&](uint32_t w0, uint32_t w1) {
            frame.ram.command(at, w0, w1);
            at += 8;
        };
        put(0xFF100000 | (320 - 1), ColorImage);
        put(0xED000000, ((320u * 4) << 12) | (240u * 4));
        // Two cycles, bilinear filtering: the first cycle samples the texture.
        put(0xEF102000, 0);
        put(CombineW0, CombineW1);
        put(0xFD100000 | (32 - 1), TextureImage);
        put(0xF5100000 | (8u << 9), 0x07000000);
        put(0xF3000000, 0x07000000 | ((32u * 32 - 1) << 12) | 256u);
        put(0xF5100000 | (8u << 9), 0);
        put(0xF2000000, ((31u * 4) << 12) | (31u * 4));
        // Texture rectangle, tile 0, starting at s = 31 and stepping back.
        put(0xE4000000 | ((RectRight * 4) << 12) | (RectBottom * 4), ((RectLeft * 4) << 12) | (RectTop * 4));
        put((31u << 5) << 16, (0xFC00u << 16) | 0x0400u);
        put(0xE9000000, 0);  // full sync
        return at;
    }
    void runFrame() {
        // No workload thread runs: its slot is freed and emptied by hand.
        Vidra::WorkloadQueue& queue = frame.workloadQueue;
        queue.readCursor = (queue.writeCursor + 3) & 3;
        queue.currentWorkload().reset();
        frame.runRaw(ListAddress, listEnd);
    }
    // The swap-chain point of a point of the 320 x 240 screen: the 640 x 480
    // image fitted into the 2560 x 1600 swap chain by height.
    static ImVec2 screenPoint(float x, float y) {
        const float scale = 1600.0f / 480.0f;
        const float left = 1280.0f - 320.0f * scale;
        return ImVec2(left + 2.0f * x * scale, 2.0f * y * scale);
    }
    // The only draw of the frame the display list handed on.
    const DrawCall& lastDraw() {
        const Workload& w = frame.submitted();
        EXPECT_EQ(w.fbPairCount, 1u);
        return w.fbPairs[0].projections[0].drawCalls[0];
    }

    void TearDown() override {
        state().context.textureCache = &frame.textureCache;
        cache.reset();
    }

    ShaderLibrary library{false, false};
    RenderWorker direct{&frame.device, "Texture Direct", RenderCommandListType::DIRECT};
    RenderWorker copy{&frame.device, "Texture Copy", RenderCommandListType::COPY};
    std::unique_ptr<TextureCache> cache;
    test_support::ScratchDir scratch;
    uint32_t listEnd = 0;
};

TEST_F(InspectorScenarioTest, PauseThenPickOpenReadAndReplaceTheRectangle) {
    // The pack: a folder holding an image ImageMagick wrote, and a file outside it.
    const fs::path pack = scratch.path() / "pack";
    fs::create_directories(pack / "textures");
    const fs::path image = pack / "textures" / "rectangle.png";
    const fs::path outside = scratch.path() / "outside.png";
    for (const fs::path& png : {image, outside}) {
        const std::string command = "convert -size 32x32 gradient:red-blue '" + png.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    dialogAnswers.push_back(pack);
    openTab("Textures");
    ASSERT_TRUE(gui.click("Load directory"));
    ASSERT_TRUE(cache->textureTable.packs.editable);

    // Pause from the Debugger tab; the held frame carries the flag.
    openTab("Debugger");
    ASSERT_TRUE(gui.click("Pause (F4)")) << describe(gui.lines());
    EXPECT_TRUE(state().debugger.paused);
    gui.frame([this] { state().updateScreen(state().vi, false); });
    EXPECT_TRUE(frame.workloadQueue.workloads[frame.workloadQueue.lastWorkloadIndex()].paused);
    gui.frame();
    EXPECT_TRUE(gui.has("Resume (F4)")) << describe(gui.lines());

    // Back to another tab, then a right click on the rectangle's middle.
    openTab("Render");
    gui.clickAt(screenPoint(60, 60), 1);
    gui.frame();
    const std::string entry = "Framebuffers #0 - Rectangle #0 - Call #0";
    ASSERT_TRUE(gui.has(entry)) << describe(gui.lines());
    ASSERT_TRUE(gui.click(entry));
    gui.frames(2);

    // The Debugger tab is selected and the call open with its details.
    ASSERT_TRUE(gui.has("Pause (F4)") || gui.has("Resume (F4)")) << describe(gui.lines());
    EXPECT_TRUE(gui.has("Dsdx: 4294966272 (-1.000000)")) << describe(gui.lines());
    // The combiner's equations and the texture's section open from their trees.
    ASSERT_TRUE(gui.click("Combine: 4229038080 4026761216")) << describe(gui.lines());
    gui.frame();
    const std::vector<std::string> cycle0 = {
        "Cycle #0:",
        "Color: (C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)",
        "Alpha: (A_COMBINED(0) - A_COMBINED(0)) * A_LOD_FRACTION(0) + A_COMBINED(0)",
    };
    EXPECT_TRUE(gui.hasInOrder(cycle0)) << describe(gui.lines());
    ASSERT_TRUE(gui.click("Texture tile #0:")) << describe(gui.lines());
    gui.frame();
    const test_support::GuiLine* hashLine = gui.findPrefix("Hash: 0x");
    ASSERT_NE(hashLine, nullptr) << describe(gui.lines());
    const std::string digits = hashLine->text.substr(8);
    EXPECT_EQ(digits.size(), 16u) << hashLine->text;
    EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << hashLine->text;
    const uint64_t hash = std::stoull(hashLine->text.substr(8), nullptr, 16);
    const DrawCall& draw = lastDraw();
    EXPECT_EQ(uint32_t(draw.colorCombiner), CombineW0);
    EXPECT_EQ(uint32_t(draw.colorCombiner >> 32), CombineW1);

    // Replace with the image in the pack: a new entry by its path inside the
    // pack, its shift Auto for a filtered two-cycle draw.
    dialogAnswers.push_back(image);
    ASSERT_TRUE(gui.click("Replace"));
    gui.frame();
    const TexturePacks& packs = cache->textureTable.packs;
    const auto found = packs.database.hashMap.find(hash);
    ASSERT_NE(found, packs.database.hashMap.end());
    const TextureDatabaseEntry& added = packs.database.textures[found->second];
    // The database names images without their extension.
    EXPECT_EQ(added.path, "textures/rectangle");
    EXPECT_EQ(added.shift, TextureShift::Auto);
    EXPECT_TRUE(gui.has("Replacement: textures/rectangle.png")) << describe(gui.lines());

    // "Save directory" writes the entry into the pack's database.
    openTab("Textures");
    ASSERT_TRUE(gui.click("Save directory"));
    const std::string saved = readFile(pack / TextureDatabase::FileName);
    EXPECT_NE(saved.find("\"path\": \"textures/rectangle\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"vidra\": \"" + digits + "\""), std::string::npos) << saved;

    // Three refusals, each with its popup, each changing nothing.
    struct Refusal {
        const char* name;
        std::function<void()> prepare;
        const char* text;
        const char* close;
    };
    const fs::path zipPack = scratch.path() / "pack.vzp";
    const fs::path oldPack = scratch.path() / "old";
    fs::create_directories(oldPack);
    std::ofstream(oldPack / TextureDatabase::FileName)
        << R"({"configuration": {"configurationVersion": 3, "hashVersion": 4}, "textures": []})";
    {
        const std::string command = "cd '" + pack.string() + "' && zip -qr '" + zipPack.string() + "' .";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const std::vector<Refusal> refusals = {
        {"zipped pack", [&] { cache->loadReplacementSource(ReplacementSource{zipPack, ""}); },
         "Textures can only be replaced when loading a texture pack as a single directory.",
         "Close##replaceDirectoryOnly"},
        {"hash version 4", [&] { cache->loadReplacementSource(ReplacementSource{oldPack, ""}); },
         "The texture database must be upgraded before being able to do manual replacements (use the texture hasher "
         "tool).",
         "Close##replaceOutdated"},
        {"file outside the pack",
         [&] {
             cache->loadReplacementSource(ReplacementSource{pack, ""});
             dialogAnswers.push_back(outside);
         },
         "The texture must be relative to the current texture pack's directory.", "Close##replaceError"},
    };
    for (const Refusal& r : refusals) {
        r.prepare();
        const size_t entries = packs.database.textures.size();
        const std::string databaseBefore = readFile(pack / TextureDatabase::FileName);
        openTab("Debugger");
        ASSERT_TRUE(gui.click("Replace")) << r.name << "\n" << describe(gui.lines());
        gui.frames(2);
        EXPECT_TRUE(gui.has(r.text)) << r.name << "\n" << describe(gui.lines());
        EXPECT_EQ(packs.database.textures.size(), entries) << r.name;
        EXPECT_EQ(readFile(pack / TextureDatabase::FileName), databaseBefore) << r.name;
        ASSERT_TRUE(gui.click("Close")) << r.name;
        gui.frame();
        EXPECT_FALSE(gui.has(r.text)) << r.name;
    }
}

}  // namespace
