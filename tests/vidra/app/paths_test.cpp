// The data folder and its paths, UTF-8 conversion, library preloading and the
// file dialogs (over stand-in dialog tools on PATH).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/core/paths.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace Vidra;
using test_support::ScratchDir;

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    // Copies the old value before setenv runs, because setenv may invalidate the pointer that
    // getenv returned.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        // The optional tells a variable that was set but empty from one that was absent: the first
        // gets its empty value back, the second is unset.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept and the destructor reads it again, so the name must outlive this
    // object. The tests pass string literals.
    const char* name_;
    std::optional<std::string> old_;
};

// A file that can't be opened gives an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ApplicationPathsTest, EmptyDataPathLeavesEverythingEmpty) {
    ApplicationPaths paths;
    paths.set("");
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_TRUE(paths.gamesPath.empty());
    EXPECT_TRUE(paths.userConfigPath.empty());
    EXPECT_TRUE(paths.imguiPath.empty());
    EXPECT_TRUE(paths.logPath.empty());
}

TEST(ApplicationPathsTest, PathsInsideTheLocalDataFolder) {
    ScratchDir scratch;
    ScopedEnv xdg("XDG_DATA_HOME", scratch.path().string());
    // The environment is read during this call, so the override has to be in place first.
    const std::filesystem::path data = getLocalAppDataPath({"vidra", {}, true, false});
    EXPECT_EQ(data, scratch.path() / "vidra");
    ApplicationPaths paths;
    paths.set(data);
    EXPECT_FALSE(paths.isEmpty());
    EXPECT_EQ(paths.dataPath, data);
    EXPECT_EQ(paths.userConfigPath, data / "vidra.json");
    EXPECT_EQ(paths.imguiPath, data / "vidra-imgui.ini");
    EXPECT_EQ(paths.logPath, data / "vidra.log");
    EXPECT_EQ(paths.gamesPath, data / "games");
    // A later empty path keeps the derived ones.
    paths.set("");
    // On a fresh object an empty path leaves everything empty, but here only isEmpty changes. A
    // true isEmpty therefore doesn't mean that the derived paths are empty.
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_EQ(paths.logPath, data / "vidra.log");
}

TEST(ApplicationPathsTest, HomeFallbackWithoutXdgDataHome) {
    ScratchDir scratch;
    // The variable is set to an empty string here, not removed. Empty has to count as absent, or
    // the result would not start at HOME.
    ScopedEnv xdg("XDG_DATA_HOME", "");
    ScopedEnv home("HOME", scratch.path().string());
    EXPECT_EQ(getLocalAppDataPath({"vidra", {}, true, false}), scratch.path() / ".local" / "share" / "vidra");
}

TEST(Utf8ToUtf16Test, ConvertsValidText) {
    EXPECT_EQ(win32::Utf8ToUtf16(""), u"");
    EXPECT_EQ(win32::Utf8ToUtf16("Vidra Present"), u"Vidra Present");
    // Two and three byte forms: C3 A9 gives 0x03 << 6 | 0x29 = 0xE9, and E2 82 AC gives 0x2000 |
    // 0x80 | 0x2C = 0x20AC.
    EXPECT_EQ(win32::Utf8ToUtf16("\xC3\xA9\xE2\x82\xAC"), u"\u00E9\u20AC");
    // A code point above U+FFFF needs a surrogate pair. These bytes are U+1F600; less 0x10000 that
    // leaves 0xF600, whose upper ten bits are 0x3D (D83D) and lower ten bits 0x200 (DE00).
    EXPECT_EQ(win32::Utf8ToUtf16("\xF0\x9F\x98\x80"), std::u16string({char16_t(0xD83D), char16_t(0xDE00)}));
    // The highest code point, U+10FFFF, fills both halves of the pair with 0x3FF. The next value
    // up, F4 90 80 80, is among the refused sequences below.
    EXPECT_EQ(win32::Utf8ToUtf16("\xF4\x8F\xBF\xBF"), std::u16string({char16_t(0xDBFF), char16_t(0xDFFF)}));
}

TEST(Utf8ToUtf16Test, RefusesInvalidSequences) {
    // The surrogate entry decodes to 0xD800 and the one above the range to 0x110000. The last
    // entry starts with valid text, so a bad byte must refuse the whole string and not return the
    // part before it.
    const std::string invalid[] = {
        "\xC3\x28",          // continuation byte missing
        "\xC0\x80",          // overlong
        "\xE0\x80\xAF",      // overlong
        "\xED\xA0\x80",      // surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xE2\x82",          // cut short
        "\x80",              // lone continuation
        "\xFF",
        "ok\xF8\x88\x80\x80\x80",
    };
    for (const std::string& text : invalid) {
        try {
            win32::Utf8ToUtf16(text);
            // Reached only when nothing was thrown. It doesn't end the test, so the remaining
            // sequences are still tried.
            ADD_FAILURE() << "accepted " << testing::PrintToString(text);
        } catch (const win32::Utf8ConversionException& e) {
            EXPECT_STREQ(e.what(), "Invalid UTF-8 sequence found in input string.");
            EXPECT_EQ(e.errorCode, 1113u);
        }
    }
}

TEST(DynamicLibrariesTest, EmptyTableLoadsAndAMissingRequiredEntryFails) {
    // The table is shared state behind a reference: what a test puts in stays for later callers
    // until it is cleared. The check for an empty table relies on that.
    std::vector<DynamicLibraries::Entry>& table = DynamicLibraries::table();
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(DynamicLibraries::load());

    // The second field says whether the library is required. A missing optional one must not turn
    // the result false.
    table = {{"libvidra-missing-optional.so", false}};
    EXPECT_TRUE(DynamicLibraries::load());

    table = {{"libvidra-missing-first.so", true}, {"libvidra-missing-second.so", true}};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(DynamicLibraries::load());
    const std::string printed = testing::internal::GetCapturedStderr();
    // Emptied again so that no entries for missing libraries reach a later load in this process.
    table.clear();
    // Position 0 means the message opens the output, with nothing printed before it.
    EXPECT_EQ(printed.find("dlopen with path "), 0u) << printed;
    EXPECT_NE(printed.find("libvidra-missing-first.so failed: "), std::string::npos) << printed;
    // Loading stops at the first required entry that fails, so the second name must not appear.
    EXPECT_EQ(printed.find("libvidra-missing-second.so"), std::string::npos) << "the second entry was tried";
}

// A folder holding one stand-in dialog tool; PATH names only that folder.
class FileDialogTest : public testing::Test {
protected:
    // The tool writes its arguments, one per line, then prints `answer` and exits with `status`.
    void makeTool(const char* name, const std::string& answer, int status) {
        const std::filesystem::path tool = scratch.path() / name;
        // The stream is a temporary that closes at the end of this statement, so the script is
        // complete before it runs; Linux refuses to execute a file still open for writing. PATH
        // names only the scratch folder, so the script has to do with shell builtins. The answer
        // sits between single quotes and must not contain one.
        std::ofstream(tool) << "#!/bin/sh\n"
                            << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << argsFile().string() << "'\n"
                            << "printf '%s\\n' '" << answer << "'\n"
                            << "exit " << status << "\n";
        // A newly written file has no execute permission, and without it the tool could not be
        // started.
        chmod(tool.c_str(), 0755);
    }
    // Each run of the tool overwrites this file, so it holds the arguments of the latest dialog
    // only.
    std::filesystem::path argsFile() const { return scratch.path() / "args.txt"; }

    // Must stay declared before path, whose initializer uses it. Destruction runs in reverse, so
    // PATH is restored before the folder goes.
    ScratchDir scratch;
    ScopedEnv path{"PATH", scratch.path().string()};
};

TEST_F(FileDialogTest, ZenityDialogsWithFiltersAsPlainArguments) {
    makeTool("zenity", "/tmp/chosen file.png", 0);
    // The space after the comma must be dropped, giving *.png *.dds. The second filter is full of
    // shell syntax and has to reach the tool unchanged within one argument.
    const std::vector<FileDialogFilter> filters = {{"Images", "png, dds"}, {"Odd \"; touch x; $(id)", "a'b"}};
    // The tool ends its answer with a line break, which must be stripped, while the space inside
    // the name stays.
    EXPECT_EQ(FileDialog::openFile(filters), std::filesystem::path("/tmp/chosen file.png"));
    // The flag is static, so a value left true would outlast the call. The cancel and no-tool
    // tests check it for the same reason.
    EXPECT_FALSE(FileDialog::isOpen);
    EXPECT_EQ(readFile(argsFile()),
              "--file-selection\n--file-filter=Images | *.png *.dds\n--file-filter=Odd \"; touch x; $(id) | *.a'b\n");
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "x"));

    FileDialog::saveFile({{"Presets", "json"}});
    EXPECT_EQ(readFile(argsFile()), "--file-selection\n--save\n--confirm-overwrite\n--file-filter=Presets | *.json\n");
    FileDialog::pickFolder();
    EXPECT_EQ(readFile(argsFile()), "--file-selection\n--directory\n");
}

TEST_F(FileDialogTest, CancelGivesAnEmptyPath) {
    // The tool still prints a bare line break here, so neither that nor the exit status 1 may turn
    // into a path.
    makeTool("zenity", "", 1);
    EXPECT_TRUE(FileDialog::openFile({{"Images", "png"}}).empty());
    EXPECT_FALSE(FileDialog::isOpen);
}

TEST_F(FileDialogTest, KDialogWhenZenityIsMissing) {
    // With only this tool in the folder the lookup of zenity fails, which leads to the fallback.
    makeTool("kdialog", "/data/folder", 0);
    EXPECT_EQ(FileDialog::pickFolder(), std::filesystem::path("/data/folder"));
    EXPECT_EQ(readFile(argsFile()), "--getexistingdirectory\n");
    FileDialog::openFile({{"Images", "png,dds"}, {"All", "*"}});
    // Each extension gets *. in front, so a plain * becomes *.*. The tool writes one argument per
    // line, so a line break inside an argument looks the same here as the end of one.
    EXPECT_EQ(readFile(argsFile()), "--getopenfilename\n.\nImages (*.png *.dds)\nAll (*.*)\n");
}

TEST_F(FileDialogTest, NoToolReportsNotAvailable) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(FileDialog::pickFolder().empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("File dialog not available"), std::string::npos);
    EXPECT_FALSE(FileDialog::isOpen);
}

}  // namespace
