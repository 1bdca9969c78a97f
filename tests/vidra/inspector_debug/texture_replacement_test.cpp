// "Replace" of the debugger's texture section against a running texture
// cache on the recording device: which packs refuse it and with which popup,
// the path a chosen image gets inside a folder pack, the shift of the new
// entry, and the database that "Save directory" then writes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <deque>

#include <imgui.h>

#include "../textures/running_cache_fixture.hpp"
#include "inspector_debug/debugger.hpp"
#include "support/gui_harness.hpp"

namespace {

using namespace Vidra;
using namespace pack_fixtures;
namespace fs = std::filesystem;
using Outcome = ReplaceOutcome;
using test_support::describe;

// Exercises replacing a texture from its small helpers up to clicks in the drawn section. The
// helpers pick a new entry's shift from a tile's mode word and turn a chosen file into a path
// inside the pack. The first fixture scripts the file dialog, calls the replacement directly and
// compares the cache's database, its resolved records and the files on disk before and after. The
// second draws the section in a GUI harness with the same scripted dialog, so a click takes the
// route of the direct call. A replacement needs a pack loaded as one folder with a current hash
// version.
constexpr uint32_t CycleCopy = 2u << 20;
constexpr uint32_t CycleFill = 3u << 20;
constexpr uint32_t CycleTwo = 1u << 20;
// The filter occupies bits 12 and 13 and the cycle type bits 20 and 21, so the two can be combined
// freely in one mode word.
constexpr uint32_t FilterBilerp = 0x2000;
constexpr uint32_t FilterAverage = 0x3000;

TEST(NewEntryShiftTest, FilteredTilesOutsideCopyModeGetAuto) {
    struct Case {
        const char* what;
        uint32_t otherModeH;
        TextureShift shift;
    };
    // Auto needs at least one filter bit and a cycle type other than copy. In the last row
    // clearing bit 20 leaves the cycle bits at 2, which is copy, so None is expected although both
    // filter bits are set.
    const std::vector<Case> cases = {
        {"point sampled, one cycle", 0, TextureShift::None},
        {"bilinear, one cycle", FilterBilerp, TextureShift::Auto},
        {"average, two cycles", FilterAverage | CycleTwo, TextureShift::Auto},
        {"the lower filter bit alone", 0x1000, TextureShift::Auto},
        {"bilinear in fill mode", FilterBilerp | CycleFill, TextureShift::Auto},
        {"bilinear in copy mode", FilterBilerp | CycleCopy, TextureShift::None},
        {"point sampled in copy mode", CycleCopy, TextureShift::None},
        {"every other bit set, no filter", ~(FilterAverage | (3u << 20)), TextureShift::None},
        {"every bit set but copy's cycle bits", 0xFFFFFFFFu & ~(1u << 20), TextureShift::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Debugger::tileNewEntryShift(c.otherModeH), c.shift) << c.what;
    }
}

TEST(PackRelativePathTest, OnlyFilesInsideThePackFolderHaveAPath) {
    test_support::ScratchDir scratch;
    const fs::path pack = scratch.path() / "pack";
    fs::create_directories(pack / "sub");
    // The name begins with the pack's own name, so comparing paths as plain text prefixes would
    // take its files for files of the pack.
    fs::create_directories(scratch.path() / "pack2");
    fs::create_directories(scratch.path() / "real");
    writeFile(pack / "a.png", "a");
    writeFile(pack / "sub/b.png", "b");
    writeFile(scratch.path() / "outside.png", "o");
    writeFile(scratch.path() / "pack2/c.png", "c");
    writeFile(scratch.path() / "real/d.png", "d");
    // The first two links lie in the pack but lead out of it. The third is another name for the
    // pack itself. Together they show that the place a path leads to decides, not how it is
    // spelled.
    fs::create_symlink(scratch.path() / "outside.png", pack / "out.png");
    fs::create_directory_symlink(scratch.path() / "real", pack / "linked");
    fs::create_directory_symlink(pack, scratch.path() / "alias");
    struct Case {
        const char* what;
        fs::path directory;
        fs::path chosen;
        std::string relative;
    };
    // An empty result means the file is outside the pack. Both sides are resolved before the
    // comparison: "sub/../a.png" shortens to "a.png", and a pack or file reached through the alias
    // still gives a path relative to the real folder.
    const std::vector<Case> cases = {
        {"a file at the root", pack, pack / "a.png", "a.png"},
        {"a file in a subfolder", pack, pack / "sub/b.png", "sub/b.png"},
        {"dots that stay inside", pack, pack / "sub/../a.png", "a.png"},
        {"dots that climb out", pack, pack / "../outside.png", ""},
        {"a file beside the pack", pack, scratch.path() / "outside.png", ""},
        {"a folder whose name starts like the pack's", pack, scratch.path() / "pack2/c.png", ""},
        {"a link to a file outside", pack, pack / "out.png", ""},
        {"a file through a linked folder outside", pack, pack / "linked/d.png", ""},
        {"the pack reached through a link", scratch.path() / "alias", pack / "sub/b.png", "sub/b.png"},
        {"a file reached through a link to the pack", pack, scratch.path() / "alias/a.png", "a.png"},
        {"a relative chosen path that leaves", pack, fs::path("../../x.png"), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Debugger::packRelativePath(c.directory, c.chosen), c.relative) << c.what;
    }
}

// Shared tools for the replacement tests: a dialog that answers from a queue, a textual picture of
// the state that a refusal must leave alone, and lookups into the cache. The lookups take the
// table's mutex and return copies, so nothing read here refers to the table after the lock is
// released.
class TextureReplacementTest : public RunningCacheTest {
protected:
    // The leading zero digit makes a hash printed without padding to 16 digits stand out.
    static constexpr uint64_t Hash = 0x0123456789abcdefull;

    // The scripted dialog: each call takes the next path (empty: cancelled).
    std::deque<fs::path> choices;
    // One element per opened dialog, holding its filters, so the size tells whether the dialog was
    // reached at all.
    std::vector<std::vector<FileDialogFilter>> dialogs;
    // An exhausted queue answers like a cancelled dialog, with an empty path. The lambda refers to
    // this fixture, so it must not be used after the fixture is gone.
    ReplacementFileChooser chooser = [this](const std::vector<FileDialogFilter>& filters) {
        dialogs.push_back(filters);
        fs::path chosen;
        if (!choices.empty()) {
            chosen = choices.front();
            choices.pop_front();
        }
        return chosen;
    };

    // Everything "change nothing" covers: the editable database, every
    // pack's records and the files of the scratch folder.
    std::string snapshot() {
        std::string out;
        {
            // The lock covers only the reading of the table; the inner block releases it before
            // the folder is walked.
            std::lock_guard<std::mutex> lock(cache->tableMutex);
            const TexturePacks& packs = cache->textureTable.packs;
            out += packs.database.toJson().dump() + "\n";
            // Covers each loaded pack's map, so a record added to any one of them changes the
            // text.
            for (const ResolvedReplacementMap& map : packs.resolvedMaps) {
                for (const auto& [hash, record] : map) {
                    out += TextureDatabase::hashToString(hash) + " " + record.relativePath + "\n";
                }
            }
        }
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch.path())) {
            // Only paths are listed, so a created or deleted file shows up here, whereas rewritten
            // contents do not.
            out += entry.path().string() + "\n";
        }
        return out;
    }

    // What the cache would use for a hash, as opposed to what the editable database says. Only the
    // first pack's map is consulted, which suits tests that load a single folder.
    std::optional<ResolvedReplacement> record(uint64_t hash) {
        std::lock_guard<std::mutex> lock(cache->tableMutex);
        const TexturePacks& packs = cache->textureTable.packs;
        if (packs.resolvedMaps.empty() || packs.resolvedMaps[0].count(hash) == 0) {
            return std::nullopt;
        }
        return packs.resolvedMaps[0].at(hash);
    }

    // The editable database's side of the same hash. Comparing it with record() shows whether both
    // were updated.
    TextureDatabaseEntry entry(uint64_t hash) {
        std::lock_guard<std::mutex> lock(cache->tableMutex);
        return cache->textureTable.packs.database.getEntry(hash);
    }
};

TEST_F(TextureReplacementTest, EachRefusalOpensItsPopupAndChangesNothing) {
    const fs::path pack = folder("pack", "");
    png(pack / "sub/red.png", 16, 8, "red");
    // Has an accepted extension and lies inside the pack, so it passes the path check and fails
    // only when it is loaded as an image.
    writeFile(pack / "sub/text.png", "not an image");
    png(scratch.path() / "outside/blue.png", 8, 8, "blue");
    fs::create_symlink(scratch.path() / "outside/blue.png", pack / "link.png");
    const fs::path other = folder("other", "");
    // The databases saved by these tests carry hashVersion 5; this one is a version behind.
    const fs::path old = folder("old", R"({"configuration": {"hashVersion": 4}})");
    png(old / "red.png", 16, 8, "red");
    const fs::path zip = scratch.path() / "pack.vzp";
    ASSERT_TRUE(zipTool(pack, zip, "-0", "sub/red.png"));

    struct Case {
        const char* what;
        std::vector<ReplacementSource> sources;
        fs::path chosen;  // empty: the dialog is cancelled
        bool dialogOpens;
        Outcome outcome;
    };
    // The rows follow the order of the checks: one folder pack, hash version, dialog, location of
    // the file, loading the image. A refusal in the first two must come before the dialog opens,
    // so the user is not asked for a file that cannot be used.
    const std::vector<Case> cases = {
        {"nothing loaded", {}, pack / "sub/red.png", false, Outcome::DirectoryOnly},
        {"a zip pack", {{zip, ""}}, pack / "sub/red.png", false, Outcome::DirectoryOnly},
        {"two folders", {{pack, ""}, {other, ""}}, pack / "sub/red.png", false, Outcome::DirectoryOnly},
        {"hash version 4", {{old, ""}}, old / "red.png", false, Outcome::Outdated},
        {"the dialog cancelled", {{pack, ""}}, fs::path(), true, Outcome::Cancelled},
        {"a file outside the pack", {{pack, ""}}, scratch.path() / "outside/blue.png", true, Outcome::OutsidePack},
        {"a path climbing out", {{pack, ""}}, pack / "sub/../../outside/blue.png", true, Outcome::OutsidePack},
        {"a link out of the pack", {{pack, ""}}, pack / "link.png", true, Outcome::OutsidePack},
        {"a file that is no image", {{pack, ""}}, pack / "sub/text.png", true, Outcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.sources.empty()) {
            cache->unloadReplacements();
        } else {
            ASSERT_TRUE(cache->loadReplacementSources(c.sources));
        }
        // Taken after loading, because loading itself changes the packs that the snapshot covers.
        const std::string before = snapshot();
        // Set even for rows where no dialog may open; an unexpected dialog would then get a usable
        // file and show up in the counts. Assigning the whole queue also discards a path left over
        // from the previous row.
        choices = {c.chosen};
        dialogs.clear();
        testing::internal::CaptureStderr();
        EXPECT_EQ(Debugger::replaceTexture(*cache, chooser, Hash, TextureShift::Auto), c.outcome);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(dialogs.size(), c.dialogOpens ? 1u : 0u);
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(record(Hash).has_value());
        if (c.outcome == Outcome::Failed) {
            // Only this outcome has its message checked. The hash appears as 16 digits with its
            // leading zero.
            EXPECT_EQ(printed, "Failed to replace texture 0123456789abcdef with " + c.chosen.string() + ".\n");
        }
    }
}

TEST_F(TextureReplacementTest, AChosenImageInTheFolderPackBecomesItsEntry) {
    const fs::path pack = folder("pack", "");
    png(pack / "sub/red.png", 16, 8, "red");
    png(pack / "green.png", 4, 4, "green");
    ASSERT_TRUE(cache->loadReplacementSource({pack, ""}));
    struct Case {
        uint64_t hash;
        fs::path chosen;
        uint32_t otherModeH;
        std::string relativePath;
        std::string databasePath;
        TextureShift shift;
    };
    // The record keeps the file's extension while the database path drops it. The second row also
    // shows the path being shortened from "sub/../green.png", and copy mode turning the bilinear
    // tile's shift into None.
    const std::vector<Case> cases = {
        {0x11, pack / "sub/red.png", FilterBilerp, "sub/red.png", "sub/red", TextureShift::Auto},
        {0x22, pack / "sub/../green.png", FilterBilerp | CycleCopy, "green.png", "green", TextureShift::None},
    };
    for (const Case& c : cases) {
        choices = {c.chosen};
        dialogs.clear();
        ASSERT_EQ(Debugger::replaceTexture(*cache, chooser, c.hash, Debugger::tileNewEntryShift(c.otherModeH)),
                  Outcome::Replaced);
        ASSERT_EQ(dialogs.size(), 1u);
        ASSERT_EQ(dialogs[0].size(), 1u);
        EXPECT_EQ(dialogs[0][0].name, "Image Files");
        // The filter holds bare extensions separated by a comma, without dots or wildcards.
        EXPECT_EQ(dialogs[0][0].spec, "dds,png");
        const TextureDatabaseEntry made = entry(c.hash);
        EXPECT_EQ(made.path, c.databasePath);
        EXPECT_EQ(made.hashes.vidra, TextureDatabase::hashToString(c.hash));
        // A new entry leaves the operation on Auto; only the shift is derived from the tile.
        EXPECT_EQ(made.operation, TextureOperation::Auto);
        EXPECT_EQ(made.shift, c.shift);
        const std::optional<ResolvedReplacement> resolved = record(c.hash);
        ASSERT_TRUE(resolved.has_value());
        // Checked right after the replacement, without reloading the pack: the record must exist
        // at once beside the database entry.
        EXPECT_EQ(resolved->relativePath, c.relativePath);
        EXPECT_EQ(resolved->databaseShift, c.shift);
    }
}

TEST_F(TextureReplacementTest, TheSavedDatabaseIsWhatThePackLoaderReads) {
    const fs::path pack = folder("pack", "");
    png(pack / "sub/red.png", 16, 8, "red");
    png(pack / "green.png", 4, 4, "green");
    ASSERT_TRUE(cache->loadReplacementSource({pack, ""}));
    // Taken from the front, so the first call gets red and the second green.
    choices = {pack / "sub/red.png", pack / "green.png"};
    ASSERT_EQ(Debugger::replaceTexture(*cache, chooser, 0x0123456789abcdefull, TextureShift::Auto), Outcome::Replaced);
    ASSERT_EQ(Debugger::replaceTexture(*cache, chooser, 0xfedcba9876543210ull, TextureShift::None), Outcome::Replaced);
    ASSERT_TRUE(cache->saveDatabase());

    // Compared byte for byte, so the order of keys, the four-space indent and the final newline
    // matter. A setting left on Auto is not written: the first texture has no "shift" line and
    // neither has an "operation" line.
    const std::string expected = R"({
    "configuration": {
        "autoPath": "vidra",
        "configurationVersion": 3,
        "defaultOperation": "stream",
        "defaultShift": "half",
        "hashVersion": 5
    },
    "extraFiles": [],
    "operationFilters": [],
    "shiftFilters": [],
    "textures": [
        {
            "hashes": {
                "rice": "",
                "vidra": "0123456789abcdef"
            },
            "path": "sub/red"
        },
        {
            "hashes": {
                "rice": "",
                "vidra": "fedcba9876543210"
            },
            "path": "green",
            "shift": "none"
        }
    ]
}
)";
    EXPECT_EQ(readFile(pack / "vidra.json"), expected);
    // The database is written under this name and then moved into place, so a finished save leaves
    // no such file behind.
    EXPECT_FALSE(fs::exists(pack / "vidra.json.new"));

    // Read back by the loader, in a fresh cache: the entries resolve to the images.
    cache = std::make_unique<TextureCache>(&direct, &copy, 2, &library);
    ASSERT_TRUE(cache->loadReplacementSource({pack, ""}));
    const std::optional<ResolvedReplacement> red = record(0x0123456789abcdefull);
    const std::optional<ResolvedReplacement> green = record(0xfedcba9876543210ull);
    ASSERT_TRUE(red.has_value());
    ASSERT_TRUE(green.has_value());
    EXPECT_EQ(red->relativePath, "sub/red.png");
    EXPECT_EQ(red->databaseShift, TextureShift::Auto);
    // databaseShift keeps what the entry says, while shift is the value after defaults are
    // applied. Here Auto falls back to the database's "half".
    EXPECT_EQ(red->shift, TextureShift::Half) << "Auto follows the database's default";
    EXPECT_EQ(green->relativePath, "green.png");
    EXPECT_EQ(green->databaseShift, TextureShift::None);
}

TEST_F(TextureReplacementTest, AFailedSaveNamesTheFileAndTheReasonAndKeepsTheDatabase) {
    const std::string original = R"({"textures": [{"path": "red", "hashes": {"vidra": "11"}}]})";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> fault;
        std::string reason;
    };
    // Both faults strike the temporary file. A directory under its name makes the opening fail,
    // and a link to /dev/full lets the file open but refuses the data, so an error that appears
    // only on writing or flushing has to be noticed too.
    const std::vector<Case> cases = {
        {"the new file cannot be made",
         [](const fs::path& pack) { fs::create_directories(pack / "vidra.json.new"); }, "Is a directory"},
        {"the device is full",
         [](const fs::path& pack) { fs::create_symlink("/dev/full", pack / "vidra.json.new"); },
         "No space left on device"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own folder, so the obstacle placed for one cannot disturb the next.
        const fs::path pack = folder("pack" + std::to_string(n++), original);
        png(pack / "red.png", 4, 4, "red");
        ASSERT_TRUE(cache->loadReplacementSource({pack, ""}));
        // Makes the database in memory differ from the one on disk. Otherwise a save that
        // overwrote the file could go unnoticed.
        cache->setTextureShift(0x11, TextureShift::None);
        // Placed after loading, so that only the save meets the obstacle.
        c.fault(pack);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(cache->saveDatabase());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Failed to write " + (pack / "vidra.json.new").string() + ": " + c.reason + "\n");
        // The old contents must survive to the byte, since the file is replaced only once the new
        // one is complete.
        EXPECT_EQ(readFile(pack / "vidra.json"), original);
        EXPECT_FALSE(fs::exists(pack / "vidra.json.old"));
    }
}

TEST_F(TextureReplacementTest, WithoutADialogProgramReplaceActsAsCancelled) {
    const fs::path pack = folder("pack", "");
    png(pack / "red.png", 4, 4, "red");
    ASSERT_TRUE(cache->loadReplacementSource({pack, ""}));
    // An empty folder as the whole search path means that no dialog program can be found, whatever
    // is installed on the machine.
    const fs::path empty = scratch.path() / "no-programs";
    fs::create_directories(empty);
    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the variable.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", empty.c_str(), 1);
    const std::string before = snapshot();
    testing::internal::CaptureStderr();
    // Uses the real file dialog instead of the scripted one, so a failed program start has to come
    // back as an empty choice.
    const Outcome outcome = Debugger::replaceTexture(
        *cache, [](const std::vector<FileDialogFilter>& filters) { return FileDialog::openFile(filters); }, Hash,
        TextureShift::Auto);
    // Ends the capture and drops the text, whose wording is not part of this test.
    testing::internal::GetCapturedStderr();
    // Restored before the expectations, since the environment is shared by all tests in the
    // process.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(outcome, Outcome::Cancelled);
    EXPECT_EQ(snapshot(), before);
}

// The section drawn in the GUI harness's frames, a few ID scopes below the
// window where the debugger makes the context, as inside a draw call's tree.
class ReplacementSectionTest : public TextureReplacementTest {
protected:
    test_support::GuiHarness gui;
    // One section is drawn per element, and a test may change the list between frames.
    std::vector<uint64_t> hashes = {Hash};
    TextureShift newEntryShift = TextureShift::Auto;

    void SetUp() override {
        // The base fixture goes first, because the frame function below uses its cache.
        TextureReplacementTest::SetUp();
        gui.setFrame([this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1800, 1000));
            ImGui::Begin("Debugger");
            // Made at window level, outside the IDs pushed below. A popup's identity depends on
            // the ID stack, so opening it from a nested section and drawing it have to refer to
            // this one scope.
            ReplacementContext replacement = ReplacementContext::inCurrentScope(cache.get());
            replacement.chooseFile = chooser;
            for (size_t i = 0; i < hashes.size(); i++) {
                // The sections repeat the same button labels, and the pushed index is what keeps
                // their IDs apart.
                ImGui::PushID(int(i));
                ImGui::PushID("Texture tile");
                Debugger::drawReplacementPopup(replacement, hashes[i], newEntryShift);
                ImGui::PopID();
                ImGui::PopID();
            }
            ImGui::End();
        });
    }

    std::vector<std::string> textsOf(const char* window) const { return gui.textsOf(window); }
};

TEST_F(ReplacementSectionTest, ReplaceOpensTheRefusalsPopupOrShowsTheNewReplacement) {
    const fs::path pack = folder("pack", "");
    png(pack / "sub/red.png", 16, 8, "red");
    png(scratch.path() / "outside/blue.png", 8, 8, "blue");
    fs::create_symlink(scratch.path() / "outside/blue.png", pack / "link.png");
    const fs::path old = folder("old", R"({"configuration": {"hashVersion": 4}})");
    const fs::path zip = scratch.path() / "pack.vzp";
    ASSERT_TRUE(zipTool(pack, zip, "-0", "sub/red.png"));

    struct Case {
        const char* what;
        std::vector<ReplacementSource> sources;
        fs::path chosen;
        const char* popup;  // null: none opens
        std::vector<std::string> popupLines;
        const char* replacement;  // the "Replacement: " line afterwards, or null
    };
    // A refusal is expected to open its popup with exactly these lines and to leave the state as
    // it was. A cancelled dialog opens nothing, and a success opens no popup either but adds the
    // replacement's own lines to the section.
    const std::vector<Case> cases = {
        {"a zip pack",
         {{zip, ""}},
         pack / "sub/red.png",
         "Replace directory only",
         {"Replace directory only", "Textures can only be replaced when loading a texture pack as a single directory.",
          "Close"},
         nullptr},
        {"hash version 4",
         {{old, ""}},
         old / "red.png",
         "Replace outdated",
         {"Replace outdated",
          "The texture database must be upgraded before being able to do manual replacements (use the texture "
          "hasher tool).",
          "Close"},
         nullptr},
        {"a file outside the pack",
         {{pack, ""}},
         scratch.path() / "outside/blue.png",
         "Replace error",
         {"Replace error", "The texture must be relative to the current texture pack's directory.", "Close"},
         nullptr},
        {"a link out of the pack",
         {{pack, ""}},
         pack / "link.png",
         "Replace error",
         {"Replace error", "The texture must be relative to the current texture pack's directory.", "Close"},
         nullptr},
        {"the dialog cancelled", {{pack, ""}}, fs::path(), nullptr, {}, nullptr},
        {"the png in the folder pack", {{pack, ""}}, pack / "sub/red.png", nullptr, {}, "Replacement: sub/red.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(cache->loadReplacementSources(c.sources));
        // A drawn frame shows the state at the time it was built, so new frames are needed after
        // loading before the texts are read.
        gui.frames(2);
        const std::string before = snapshot();
        // The hash has no replacement in the packs as loaded, so the section starts without the
        // path, shift and operation lines.
        const std::vector<std::string> section = {"Debugger", "Hash: 0x0123456789abcdef", "Replace", "Copy hash"};
        EXPECT_EQ(gui.texts(), section) << describe(gui.lines());
        choices = {c.chosen};
        ASSERT_TRUE(gui.click("Replace"));
        gui.frames(2);
        if (c.popup != nullptr) {
            EXPECT_EQ(textsOf(c.popup), c.popupLines) << describe(gui.lines());
            EXPECT_EQ(snapshot(), before);
            // The window is named so that the click goes to the popup's own button.
            ASSERT_TRUE(gui.click("Close", 0, c.popup));
            gui.frames(2);
        }
        // Runs for every row, which catches both a popup that outlives its Close button and one
        // opened for the wrong reason.
        for (const char* popup : {"Replace directory only", "Replace outdated", "Replace error"}) {
            EXPECT_TRUE(textsOf(popup).empty()) << popup << "\n" << describe(gui.lines());
        }
        if (c.replacement != nullptr) {
            EXPECT_TRUE(gui.hasInOrder({"Hash: 0x0123456789abcdef", c.replacement, "Shift", "Operation"}))
                << describe(gui.lines());
            // The click must have reached the database as well as the drawn text.
            EXPECT_EQ(entry(Hash).path, "sub/red");
        } else {
            EXPECT_EQ(gui.findPrefix("Replacement: "), nullptr) << describe(gui.lines());
            EXPECT_EQ(snapshot(), before);
        }
    }
}

// Both packs replace the same hash with different images and settings, so the texts tell which
// pack the section reads. The later one wins, and with two packs loaded its settings are shown but
// locked.
TEST_F(ReplacementSectionTest, TheSectionShowsThePackLoadedLastAndItsOwnSettings) {
    const fs::path a = folder("a", R"({"textures": [{"path": "first", "hashes": {"vidra": "0123456789abcdef"},
        "shift": "none", "operation": "stall"}]})");
    const fs::path b = folder("b", R"({"textures": [{"path": "second", "hashes": {"vidra": "0123456789abcdef"},
        "operation": "preload"}]})");
    png(a / "first.png", 4, 4, "red");
    png(b / "second.png", 4, 4, "blue");
    const std::string notice = "Properties can only be edited when loading a texture pack as a single directory.";
    ASSERT_TRUE(cache->loadReplacementSources({{a, ""}, {b, ""}}));
    gui.frames(2);
    // A combo box draws its value before its label, so "Auto" belongs to "Shift" and "Preload" to
    // "Operation". The second pack names no shift, hence Auto.
    EXPECT_TRUE(gui.hasInOrder({"Hash: 0x0123456789abcdef", "Replace", "Copy hash", "Replacement: second.png", "Auto",
                                "Shift", "Preload", "Operation", notice}))
        << describe(gui.lines());
    // Disabled: drawn faded, and a click changes nothing.
    const test_support::GuiLine* path = gui.find("Replacement: second.png");
    ASSERT_NE(path, nullptr);
    // Disabled items are drawn with reduced alpha, so the colour's alpha byte has to be below
    // full.
    EXPECT_LT(path->color >> IM_COL32_A_SHIFT, 0xFFu);
    // The box lies to the left of its label. "Half" is not the current value, so it could appear
    // only if the list had opened.
    ASSERT_TRUE(gui.clickLeftOf("Shift"));
    gui.frame();
    EXPECT_FALSE(gui.has("Half")) << describe(gui.lines());

    ASSERT_TRUE(cache->loadReplacementSource({a, ""}));
    gui.frames(2);
    EXPECT_TRUE(gui.hasInOrder({"Replacement: first.png", "None", "Shift", "Stall", "Operation"}))
        << describe(gui.lines());
    EXPECT_FALSE(gui.has(notice));
    // Back to one folder pack: full alpha goes together with the missing notice.
    EXPECT_EQ(gui.find("Replacement: first.png")->color >> IM_COL32_A_SHIFT, 0xFFu);
}

TEST_F(ReplacementSectionTest, ShiftAndOperationEditTheEntryOfTheFolderPack) {
    const fs::path pack = folder("pack", R"({"textures": [{"path": "red", "hashes": {"vidra": "0123456789abcdef"}}]})");
    png(pack / "red.png", 4, 4, "red");
    ASSERT_TRUE(cache->loadReplacementSource({pack, ""}));
    gui.frames(2);
    struct Case {
        const char* combo;
        const char* item;
        TextureShift shift;
        TextureOperation operation;
    };
    // The rows build on each other, since nothing is reloaded between them. The second expects
    // Half to survive the change of operation, and the third expects Stall to survive the change
    // of shift.
    const std::vector<Case> cases = {
        {"Shift", "Half", TextureShift::Half, TextureOperation::Auto},
        {"Operation", "Stall", TextureShift::Half, TextureOperation::Stall},
        {"Shift", "None", TextureShift::None, TextureOperation::Stall},
        {"Operation", "Auto", TextureShift::None, TextureOperation::Auto},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.combo) + " " + c.item);
        ASSERT_TRUE(gui.clickLeftOf(c.combo));
        gui.frame();
        std::vector<std::string> items;
        for (const test_support::GuiLine& line : gui.lines()) {
            // The opened list is a window of its own whose name starts with this prefix, which
            // separates its items from the value shown in the closed box.
            if (line.window.rfind("##Combo", 0) == 0) {
                items.push_back(line.text);
            }
        }
        const std::vector<std::string> shifts = {"None", "Half", "Auto"};
        const std::vector<std::string> operations = {"Preload", "Stream", "Stall", "Auto"};
        // The whole list is compared, so an item that is missing, extra or out of order fails here
        // before anything is chosen.
        EXPECT_EQ(items, std::string(c.combo) == "Shift" ? shifts : operations) << describe(gui.lines());
        ASSERT_TRUE(gui.click(c.item));
        gui.frames(2);
        const TextureDatabaseEntry made = entry(Hash);
        EXPECT_EQ(made.shift, c.shift);
        EXPECT_EQ(made.operation, c.operation);
        // Editing a setting must not disturb where the image is found.
        EXPECT_EQ(made.path, "red");
        const std::optional<ResolvedReplacement> resolved = record(Hash);
        ASSERT_TRUE(resolved.has_value());
        // The edit has to reach the record the cache uses, not just the editable database.
        EXPECT_EQ(resolved->databaseShift, c.shift);
        EXPECT_EQ(resolved->databaseOperation, c.operation);
    }
}

TEST_F(ReplacementSectionTest, CopyHashPutsTheSixteenDigitsOnTheClipboard) {
    gui.frames(2);
    ASSERT_TRUE(gui.click("Copy hash"));
    // The pointer may be null when nothing was copied, and the text comparison is only useful with
    // a real string.
    ASSERT_NE(ImGui::GetClipboardText(), nullptr);
    // The clipboard gets the bare digits, without the 0x that the section displays. No pack is
    // loaded, so copying does not depend on a replacement.
    EXPECT_STREQ(ImGui::GetClipboardText(), "0123456789abcdef");
}

TEST_F(ReplacementSectionTest, SectionsOfOneFrameShareOnePopup) {
    const fs::path zip = scratch.path() / "pack.vzp";
    // The content is no real image. That does not matter, because a zip pack is refused before any
    // file is chosen.
    writeFile(scratch.path() / "tree/x.png", "x");
    ASSERT_TRUE(zipTool(scratch.path() / "tree", zip, "-0", "x.png"));
    ASSERT_TRUE(cache->loadReplacementSource({zip, ""}));
    hashes = {0x11, 0x22, 0x33};
    gui.frames(2);
    EXPECT_EQ(gui.texts(), (std::vector<std::string>{"Debugger", "Hash: 0x0000000000000011", "Replace", "Copy hash",
                                                     "Hash: 0x0000000000000022", "Replace", "Copy hash",
                                                     "Hash: 0x0000000000000033", "Replace", "Copy hash"}))
        << describe(gui.lines());
    // The last section's button, deepest in the frame's order.
    const test_support::GuiLine* third = gui.find("Hash: 0x0000000000000033");
    ASSERT_NE(third, nullptr);
    const test_support::GuiLine* button = nullptr;
    for (const test_support::GuiLine& line : gui.lines()) {
        // "Replace" is drawn three times, so the right one is found by its height: the button on
        // the same line as the third hash, within four pixels.
        if (line.text == "Replace" && std::abs(line.center().y - third->center().y) < 4.0f) {
            button = &line;
        }
    }
    ASSERT_NE(button, nullptr);
    gui.clickAt(button->center());
    gui.frames(2);
    const std::vector<std::string> popup = {
        "Replace directory only", "Textures can only be replaced when loading a texture pack as a single directory.",
        "Close"};
    // Exactly one set of lines: the three sections share one context, so a popup drawn once per
    // section would repeat its text here.
    EXPECT_EQ(textsOf("Replace directory only"), popup) << describe(gui.lines());
}

}  // namespace
