// The game editor's Textures tab: loading packs and folders through the file
// dialogs, the pack properties, saving, unloading and texture dumping.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "editor_fixture.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace Vidra;
using test_support::describe;
using vidra_test::EditorTest;

namespace fs = std::filesystem;

// Compared as a whole text, so it must match the tab's wording exactly.
constexpr const char* ReadOnlyNotice =
    "Properties can only be edited when loading a texture pack as a single directory.";

// Each test starts with the Textures tab open. File dialogs take their results from dialogAnswers
// in order, and one that finds no answer left counts as cancelled; dialogCalls records what was
// asked for.
class TexturesTabTest : public EditorTest {
protected:
    void SetUp() override {
        openTab("Textures");
        ASSERT_TRUE(gui.has("Load pack")) << describe(gui.lines());
    }
    // A zipped pack made by the zip tool, holding one file.
    fs::path zipPack(const char* name) {
        // Content folder and archive both get their names from the argument, so tests that need
        // several packs pass different names.
        const fs::path folder = scratch.path() / (std::string(name) + "_content");
        fs::create_directories(folder);
        std::ofstream(folder / "note.txt") << "pack " << name << "\n";
        const fs::path pack = scratch.path() / (std::string(name) + ".vzp");
        // Changing into the folder first keeps its path out of the archive, leaving note.txt at
        // the root. The quotes keep a path with spaces in one piece.
        const std::string command = "cd '" + folder.string() + "' && zip -q '" + pack.string() + "' note.txt";
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return pack;
    }
    fs::path folderPack(const char* name) {
        const fs::path folder = scratch.path() / name;
        // An existing folder is no error here, so the same name can be asked for again, as the
        // dumping test does with "dumps".
        fs::create_directories(folder);
        return folder;
    }
    // Lists the paths in the order the cache holds them, and checks on the way that each source
    // was loaded from its root, without a subdirectory.
    std::vector<fs::path> loadedSources() {
        std::vector<fs::path> paths;
        for (const ReplacementSource& source : frame.textureCache.textureTable.packs.sources) {
            paths.push_back(source.path);
            EXPECT_EQ(source.packSubdirectory, "");
        }
        return paths;
    }

    test_support::ScratchDir scratch;
};

TEST_F(TexturesTabTest, LoadingManyAsksUntilCancelledAndLoadsThemInOneCall) {
    struct Case {
        const char* button;
        FileDialog::Kind kind;
        int chosen;
    };
    const std::vector<Case> cases = {
        {"Load packs", FileDialog::Kind::Open, 0},
        {"Load packs", FileDialog::Kind::Open, 2},
        {"Load directories", FileDialog::Kind::Folder, 0},
        {"Load directories", FileDialog::Kind::Folder, 2},
    };
    for (const Case& c : cases) {
        frame.textureCache.unloadReplacements();
        // The source list is emptied by hand as well, because a case that cancels at once expects
        // no sources and may follow one that loaded two.
        frame.textureCache.textureTable.packs.sources.clear();
        dialogCalls.clear();
        std::vector<fs::path> expected;
        for (int i = 0; i < c.chosen; i++) {
            const std::string name = std::string(c.kind == FileDialog::Kind::Open ? "zip" : "dir") + std::to_string(i);
            expected.push_back(c.kind == FileDialog::Kind::Open ? zipPack(name.c_str()) : folderPack(name.c_str()));
            // Queued in the same order as expected, so the final comparison also checks that the
            // choices keep their order.
            dialogAnswers.push_back(expected.back());
        }
        gui.frame();
        ASSERT_TRUE(gui.click(c.button)) << c.button;
        // One dialog per choice and the cancelled one.
        ASSERT_EQ(dialogCalls.size(), size_t(c.chosen + 1)) << c.button;
        for (const vidra_test::DialogCall& call : dialogCalls) {
            EXPECT_EQ(call.kind, c.kind) << c.button;
            if (c.kind == FileDialog::Kind::Open) {
                EXPECT_EQ(call.filters, std::vector<std::string>{"VZP Files|vzp"}) << c.button;
            }
        }
        // A second load would have replaced the first: both in order means one call.
        EXPECT_EQ(loadedSources(), expected) << c.button << " choosing " << c.chosen;
    }
}

// A zipped pack and a folder must differ in exactly two ways: the notice shows only for the zip,
// and the button that removes entries only for the folder. Everything else in the loop holds for
// both.
TEST_F(TexturesTabTest, OnePackOrFolderAndWhatCanBeEditedWithIt) {
    struct Case {
        const char* button;
        bool zipped;
        bool editable;
    };
    const std::vector<Case> cases = {
        {"Load pack", true, false},
        {"Load directory", false, true},
    };
    for (const Case& c : cases) {
        // The same name does not collide, since the zip becomes single.vzp and the folder plain
        // single.
        const fs::path source = c.zipped ? zipPack("single") : folderPack("single");
        dialogAnswers.push_back(source);
        gui.frame();
        ASSERT_TRUE(gui.click(c.button)) << c.button;
        gui.frame();
        EXPECT_EQ(loadedSources(), std::vector<fs::path>{source}) << c.button;
        EXPECT_TRUE(gui.has("Texture replacement path: " + source.string())) << describe(gui.lines());
        EXPECT_EQ(gui.has(ReadOnlyNotice), !c.editable) << c.button;
        EXPECT_EQ(gui.has("Remove unused entries"), c.editable) << c.button;
        EXPECT_TRUE(gui.hasInOrder({"Default Shift", "Default Operation"})) << describe(gui.lines());
        ASSERT_TRUE(gui.has("Unload textures"));

        ASSERT_TRUE(gui.click("Unload textures"));
        gui.frame();
        EXPECT_TRUE(frame.textureCache.textureTable.packs.fileSystems.empty()) << c.button;
        // The tab is checked for its unloaded look only with the file systems and the source list
        // both empty.
        frame.textureCache.textureTable.packs.sources.clear();
        gui.frame();
        EXPECT_FALSE(gui.has("Unload textures")) << c.button;
        EXPECT_FALSE(gui.has("Default Shift")) << c.button;
    }
    // A cancelled dialog loads nothing.
    gui.frame();
    // No answer is queued, so the dialog comes back cancelled and the list emptied above must stay
    // empty.
    ASSERT_TRUE(gui.click("Load pack"));
    EXPECT_TRUE(loadedSources().empty());
}

TEST_F(TexturesTabTest, AnUnreadableChoiceIsReportedAndTheEditorCarriesOn) {
    // A link to itself: the kind of file cannot be told.
    const fs::path loop = scratch.path() / "loop.vzp";
    // The target is the bare file name, which is resolved in the link's own folder and so leads
    // back to the link.
    fs::create_symlink(loop.filename(), loop);
    // The plural button asks once more after the unreadable choice and then finds the queue empty,
    // so its loop ends there too.
    for (const char* button : {"Load pack", "Load directory", "Load packs"}) {
        dialogAnswers.push_back(loop);
        gui.frame();
        ASSERT_TRUE(gui.click(button)) << button;
        EXPECT_TRUE(frame.textureCache.textureTable.packs.fileSystems.empty()) << button;
        gui.frame();
        // Finding the button in a new frame shows that the tab is still drawn after the failed
        // load.
        EXPECT_TRUE(gui.has("Load pack")) << button;
    }
}

TEST_F(TexturesTabTest, FolderPackPropertiesAreStoredAndSaved) {
    const fs::path folder = folderPack("editable");
    dialogAnswers.push_back(folder);
    gui.frame();
    ASSERT_TRUE(gui.click("Load directory"));
    gui.frame();
    // A reference, so the checks below read the values the tab has just changed, not a copy from
    // before.
    const TextureDatabaseConfiguration& config = frame.textureCache.textureTable.packs.database.config;
    // The warning must be absent for Stream and appear for another mode, so the test has to start
    // from Stream.
    ASSERT_EQ(config.defaultOperation, TextureOperation::Stream);
    EXPECT_FALSE(gui.has("Operation modes other than 'Stream' are not good for performance."));

    choose("Default Operation", "Stall");
    gui.frame();
    EXPECT_EQ(config.defaultOperation, TextureOperation::Stall);
    EXPECT_TRUE(gui.hasInOrder({"Operation modes other than 'Stream' are not good for performance.",
                                "Only set this if you know what you're doing!"}))
        << describe(gui.lines());
    choose("Default Shift", "None");
    EXPECT_EQ(config.defaultShift, TextureShift::None);

    ASSERT_TRUE(gui.click("Save directory"));
    // The folder was created empty, so the database being there depends on what the tab wrote.
    std::ifstream saved(folder / TextureDatabase::FileName);
    ASSERT_TRUE(saved.good());
    // The extra parentheses round the first iterator keep this line from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"defaultOperation\": \"stall\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"defaultShift\": \"none\""), std::string::npos) << text;
}

TEST_F(TexturesTabTest, DumpingStartsAfreshAndStops) {
    struct Case {
        const char* name;
        bool chosen;
    };
    for (const Case& c : {Case{"chosen folder", true}, Case{"cancelled", false}}) {
        state().dumpTexturesPath.clear();
        // Hashes left from an earlier dump: starting must forget them, or textures already seen
        // would not count as new for the next folder.
        state().textureTracker.dumpedHashes = {0x1111, 0x2222};
        const fs::path folder = folderPack("dumps");
        if (c.chosen) {
            dialogAnswers.push_back(folder);
        }
        gui.frame();
        ASSERT_TRUE(gui.click("Start dumping textures")) << c.name;
        // Checked for both cases: the hashes are dropped by the click even if the dialog is then
        // cancelled, while the path is set only by a real choice.
        EXPECT_TRUE(state().textureTracker.dumpedHashes.empty()) << c.name;
        EXPECT_EQ(state().dumpTexturesPath, c.chosen ? folder.string() : std::string()) << c.name;
        gui.frame();
        EXPECT_EQ(gui.has("Stop dumping textures"), c.chosen) << c.name;
        if (c.chosen) {
            // An empty path is what marks dumping as stopped, and the button's label follows it in
            // the next frame.
            ASSERT_TRUE(gui.click("Stop dumping textures"));
            EXPECT_TRUE(state().dumpTexturesPath.empty());
            gui.frame();
            EXPECT_TRUE(gui.has("Start dumping textures"));
        }
    }
}

}  // namespace
