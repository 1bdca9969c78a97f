/*
 * Checks how settings are read, written, located and loaded at start-up, using real files in
 * temporary folders. Most tests build a record or a text, pass it through the parser or writer,
 * and compare the values, the exact problem messages and the files left on disk. The start-up
 * tests point SKF_SETTINGS at a file, capture standard output and look at the record that
 * skf::settings() shares across the process. That record and the environment variables outlive a
 * test, so each test clears the variables it sets, and these tests must not run at the same time
 * in one process.
 */
#include "skf/settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Owns a fresh folder for one scope and deletes it with all its contents at the end, so tests
// cannot see each other's files.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/skf_settings_XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() {
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor, which would end the whole test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void write_file(const fs::path& p, const std::string& text) {
    // Binary mode keeps line endings and odd bytes as given. The stream closes on return, so the
    // file is complete before the caller parses it.
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Returns the bytes as they are on disk. A file that is empty or cannot be opened gives an empty
// string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parses `text` into a default record.
skf::Settings parse_text(const std::string& text, std::vector<std::string>& problems) {
    // The folder lasts until the function returns, so the file is gone by the time the caller
    // looks at the record. The list of problems is not cleared here; a caller that reuses one has
    // to do that.
    TempDir dir;
    const fs::path p = dir.path() / "settings.ini";
    write_file(p, text);
    skf::Settings s;
    EXPECT_TRUE(skf::settings_parse(p, s, &problems));
    return s;
}

// Two records count as equal when they would be written as the same text. A field that has no key
// in the file would not be compared.
bool same_values(const skf::Settings& a, const skf::Settings& b) {
    return skf::settings_text(a) == skf::settings_text(b);
}

}  // namespace

TEST(Settings, KeyTableHasEverySectionInOrder) {
    const auto& keys = skf::setting_keys();
    ASSERT_EQ(keys.size(), 42u);
    std::vector<std::pair<std::string, int>> sections;
    for (const auto& k : keys) {
        // A new entry starts whenever the section changes, so a section split in two would appear
        // twice and not match the expected list. Keeping each section in one run lets the writer
        // give it a single header.
        if (sections.empty() || sections.back().first != k.section) sections.push_back({k.section, 0});
        ++sections.back().second;
    }
    // The counts add up to the 42 keys asserted above. The first three sections hold 19 keys, so
    // [keyboard] starts at index 19 and hold, its fifth key, is at 23.
    const std::vector<std::pair<std::string, int>> expected = {
        {"display", 15}, {"audio", 3}, {"controls", 1}, {"keyboard", 20}, {"leaderboard", 2}, {"launcher", 1}};
    EXPECT_EQ(sections, expected);
    EXPECT_EQ(keys[0].key, "renderer");
    EXPECT_EQ(keys[41].key, "show_launcher");
    EXPECT_EQ(keys[23].key, "hold");  // the table lists the key lists in play order, not button order
}

TEST(Settings, MissingFileIsWrittenWithDefaultsAndReadsBackIdentically) {
    TempDir dir;
    const fs::path p = dir.path() / "settings.ini";
    // Points the start-up code at a path in the temporary folder, where no file exists yet, so
    // that it takes the branch that writes defaults.
    setenv("SKF_SETTINGS", p.c_str(), 1);
    testing::internal::CaptureStdout();
    skf::settings_load_or_create();
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("SKF_SETTINGS");

    EXPECT_EQ(out, "[settings] wrote default settings to " + p.string() + "\n");
    EXPECT_TRUE(same_values(skf::settings(), skf::Settings{}));
    // The temporary name used while writing must be gone once the file is in place.
    EXPECT_FALSE(fs::exists(dir.path() / "settings.ini.tmp"));

    const std::string text = read_file(p);
    for (const auto& k : skf::setting_keys()) {
        // The line break in front makes the match start a line, so a short key such as z cannot be
        // found inside other text. Nothing is asked of the value, because it may be empty.
        EXPECT_NE(text.find("\n" + k.key + " ="), std::string::npos) << k.key;
    }
    std::vector<std::string> problems;
    skf::Settings back;
    back.volume = 7;  // must be overwritten by the file
    ASSERT_TRUE(skf::settings_parse(p, back, &problems));
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_TRUE(same_values(back, skf::Settings{}));

    // A second start finds the file and reads it.
    setenv("SKF_SETTINGS", p.c_str(), 1);
    testing::internal::CaptureStdout();
    skf::settings_load_or_create();
    std::fflush(stdout);
    // The message now says loaded instead of wrote, which shows that the existing file was read
    // and not replaced.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[settings] loaded " + p.string() + "\n");
    unsetenv("SKF_SETTINGS");
}

TEST(Settings, WrittenLayout) {
    skf::Settings s;
    // An empty key list must be written as "c_up =" with no space after the sign, as the check
    // further down expects.
    s.c_up = "";
    s.a = "X, Up";
    const std::string text = skf::settings_text(s);
    const std::string head =
        "; Stackfall settings\n"
        "; Edit with any text editor; changes apply the next time the game starts.\n"
        "; Delete this file to go back to the defaults.\n"
        "\n"
        "[display]\n"
        "; Graphics API. auto picks D3D12 on Windows. d3d12 cannot draw on this platform: the renderer's set-up "
        "stops with \"Unable to initialize graphics API.\"\n"
        "renderer = auto    ; auto | d3d12 | vulkan\n"
        "; Start in fullscreen. F11 or Alt+Enter toggles it while playing.\n"
        "fullscreen = false\n"
        "; Window size in pixels.\n"
        "window_width = 1280\n"
        "window_height = 960\n"
        "; Window position in pixels; -1 centres it.\n"
        "window_x = -1\n";
    // Compares the start of the text exactly, so the banner, the blank line, the first header and
    // the order of help and keys are all fixed.
    EXPECT_EQ(text.substr(0, head.size()), head);
    const std::string keyboard =
        "\n[keyboard]\n"
        "; Keyboard only; gamepads keep their own mapping.\n"
        "; The keys after escape_quits are used when layout = custom. Each is a list of key\n"
        "; names separated by commas, e.g.  a = X, Up\n"
        "; Names: A-Z, 0-9, Up, Down, Left, Right, Space, Enter, Shift, Right Shift, Ctrl,\n"
        "; Right Ctrl, Alt, Tab, Backspace, Escape, Keypad 0-9, Semicolon, Comma, Period, Slash.\n"
        "; Leave a line empty for no key. F3, F4 and F11 are kept for the port's own shortcuts.\n"
        "; classic: X/C rotate, Q hold, arrows move (Up = hard drop), Enter start. modern: arrows move, Up or "
        "Space hard drop, X/Z rotate, C or Shift hold, Enter or P start. custom: uses the keys listed below.\n"
        "layout = classic    ; classic | modern | custom\n";
    // The notes on key names stand between the section header and the help of its first key.
    EXPECT_NE(text.find(keyboard), std::string::npos);
    EXPECT_NE(text.find("\n; A button: rotate\na = X, Up\n"), std::string::npos);
    // A key without help follows the previous one directly, with no blank or comment line between
    // them.
    EXPECT_NE(text.find("\nc_up =\nc_down = K\n"), std::string::npos);
    EXPECT_NE(text.find("\n; How the N64's sound processor is run. recompiled is exact; hle is much faster. auto "
                        "picks for you.\naudio_microcode = auto    ; auto | recompiled | hle\n"),
              std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    const std::string tail =
        "\n[launcher]\n; Reserved: show a settings screen before the game starts (not built yet).\n"
        "show_launcher = false\n";
    // Together with the check before it, this fixes the end of the file: the last key, one line
    // break and nothing more.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// A build whose image carries no console audio microcode writes another
// default for audio_microcode, with its reason below the key's help; the file
// still parses back without a report.
TEST(Settings, ABuildsOwnAudioMicrocodeDefaultIsWrittenWithItsReason) {
    const std::string help =
        "\n; How the N64's sound processor is run. recompiled is exact; hle is much faster. auto picks for you.\n";
    // This changes the default for the whole process, and skf::settings() shows it at once without
    // a load.
    skf::settings_set_audio_microcode_default("hle", "no microcode here.");
    const std::string text = skf::settings_text(skf::settings());
    EXPECT_EQ(skf::settings().audio_microcode, "hle");
    // Puts the usual default back as soon as the text and value have been taken, so later tests
    // and the parse below start from auto. The hle read back there must then come from the text.
    skf::settings_set_audio_microcode_default("auto", "");
    EXPECT_NE(text.find(help + "; no microcode here.\naudio_microcode = hle    ; auto | recompiled | hle\n"),
              std::string::npos)
        << text;
    std::vector<std::string> problems;
    EXPECT_EQ(parse_text(text, problems).audio_microcode, "hle");
    EXPECT_TRUE(problems.empty());

    const std::string plain = skf::settings_text(skf::settings());
    EXPECT_NE(plain.find(help + "audio_microcode = auto    ; auto | recompiled | hle\n"), std::string::npos) << plain;
    // An empty reason has to remove the earlier one, not leave it behind or write an empty comment
    // line.
    EXPECT_EQ(plain.find("no microcode here."), std::string::npos);
}

TEST(Settings, ChangedValuesSurviveWriteAndParse) {
    TempDir dir;
    const fs::path p = dir.path() / "settings.ini";
    skf::Settings s;
    s.renderer = "vulkan";
    s.fullscreen = true;
    // The largest window_x, with the smallest volume and panel_seconds further down, shows that
    // values on a limit are neither clamped nor reported on the way back.
    s.window_x = 16384;
    s.volume = 0;
    s.layout = "custom";
    // Must come back empty. If a blank value were taken as missing, the key would fall back to its
    // default, I.
    s.c_up = "";
    s.hold = "Shift, Keypad 0";
    // Values that begin with a comment character, as a file may hold them.
    s.a = ";x";
    // The parser keeps ; or # directly after the equals sign but treats it as a comment after a
    // space, as the "a =;x" and "b = #y" case below shows. Such values therefore survive only if
    // they are written without that space.
    s.b = "#y, Up";
    s.panel_seconds = 3;
    ASSERT_TRUE(skf::settings_write(p, s));
    EXPECT_FALSE(fs::exists(dir.path() / "settings.ini.tmp"));
    std::vector<std::string> problems;
    skf::Settings back;
    ASSERT_TRUE(skf::settings_parse(p, back, &problems));
    EXPECT_TRUE(problems.empty());
    EXPECT_TRUE(same_values(back, s));
    EXPECT_EQ(back.a, ";x");
    EXPECT_EQ(back.b, "#y, Up");
    // Writing again replaces the existing file.
    s.volume = 55;
    ASSERT_TRUE(skf::settings_write(p, s));
    // back still holds volume 0 from the first read, so 55 can only come from the replaced file.
    ASSERT_TRUE(skf::settings_parse(p, back, nullptr));
    EXPECT_EQ(back.volume, 55);
}

// One file per case: what it reports and what it leaves in the record.
TEST(Settings, ParsingCases) {
    struct Case {
        const char* text;
        // Must match exactly and in order; an empty list means the text is accepted in silence.
        std::vector<std::string> problems;
        // May be null where only the messages matter, so the loop tests it before calling.
        std::function<bool(const skf::Settings&)> check;
    };
    // Some of the checks below hold a reference to this record, so it has to outlive the list of
    // cases.
    const skf::Settings d;
    // Section names, keys and words match in any case, and messages use the table's spelling.
    // Before any header, or after [], a key is found in whatever section it belongs to; under
    // [audio], renderer is unknown. A comment mark counts after a space or tab, so "80 ; quieter"
    // reads as 80 while "8;0" is refused. Numbers too large for 32 bits are clamped like others:
    // 99999999999999 becomes 4320 for window_height. A refused value leaves the earlier one, so
    // 10, 20, loud ends at 20.
    const std::vector<Case> cases = {
        {"[Display]\nWindow_Width = 100\n",
         {"settings.ini line 2: window_width = 100 is outside 320-7680, clamped"},
         [](const skf::Settings& s) { return s.window_width == 320; }},
        {"window_x = -5\nwindow_height = 99999999999999\n",
         {"settings.ini line 1: window_x = -5 is outside -1-16384, clamped",
          "settings.ini line 2: window_height = 99999999999999 is outside 240-4320, clamped"},
         [](const skf::Settings& s) { return s.window_x == -1 && s.window_height == 4320; }},
        {"volume = -99999999999\n", {"settings.ini line 1: volume = -99999999999 is outside 0-100, clamped"},
         [](const skf::Settings& s) { return s.volume == 0; }},
        {"renderer = VULKAN\n", {}, [](const skf::Settings& s) { return s.renderer == "vulkan"; }},
        {"renderer = OpenGL\n",
         {"settings.ini line 1: renderer should be one of: auto, d3d12, vulkan (not 'OpenGL')"},
         [&](const skf::Settings& s) { return s.renderer == d.renderer; }},
        {"fullscreen = maybe\n", {"settings.ini line 1: fullscreen should be true or false, not 'maybe'"},
         [](const skf::Settings& s) { return !s.fullscreen; }},
        {"fullscreen = YES\nshow_fps = off\n", {}, [](const skf::Settings& s) { return s.fullscreen && !s.show_fps; }},
        {"fullscreen = 2\n", {"settings.ini line 1: fullscreen should be true or false, not '2'"},
         [](const skf::Settings& s) { return !s.fullscreen; }},
        {"volume = 80 ; quieter\n", {}, [](const skf::Settings& s) { return s.volume == 80; }},
        {"volume = 80\t# quieter\n", {}, [](const skf::Settings& s) { return s.volume == 80; }},
        {"volume = 8;0\n", {"settings.ini line 1: volume should be a number, not '8;0'"},
         [](const skf::Settings& s) { return s.volume == 100; }},
        {"volume =\n", {"settings.ini line 1: volume should be a number, not ''"},
         [](const skf::Settings& s) { return s.volume == 100; }},
        {"volume = +40\n", {}, [](const skf::Settings& s) { return s.volume == 40; }},
        {"volume = 4 0\nvolume = 0x10\n",
         {"settings.ini line 1: volume should be a number, not '4 0'",
          "settings.ini line 2: volume should be a number, not '0x10'"},
         [](const skf::Settings& s) { return s.volume == 100; }},
        {"a = X, Up\nc_up =\n", {}, [](const skf::Settings& s) { return s.a == "X, Up" && s.c_up.empty(); }},
        {"a =;x\nb = #y\n", {}, [](const skf::Settings& s) { return s.a == ";x" && s.b.empty(); }},
        {"volume = 30\n", {}, [](const skf::Settings& s) { return s.volume == 30; }},
        {"[audio]\nrenderer = vulkan\n", {"settings.ini line 2: unknown setting [audio] renderer"},
         [&](const skf::Settings& s) { return s.renderer == d.renderer; }},
        {"[]\nrenderer = vulkan\n", {}, [](const skf::Settings& s) { return s.renderer == "vulkan"; }},
        {"[ Audio \nvolume = 5\n[audio] trailing\nvolume = 6\n", {},
         [](const skf::Settings& s) { return s.volume == 6; }},
        {"bogus = 1\n", {"settings.ini line 1: unknown setting [] bogus"}, nullptr},
        {"just words\n= value\n",
         {"settings.ini line 1: expected key = value", "settings.ini line 2: unknown setting [] "}, nullptr},
        {"; comment\n\n# comment\n   \nnope = 1\n", {"settings.ini line 5: unknown setting [] nope"}, nullptr},
        {"[display]\r\nrenderer = d3d12\r\nfullscreen = true ; on\r\n\r\nwindow_width = 800\r\n", {},
         [](const skf::Settings& s) { return s.renderer == "d3d12" && s.fullscreen && s.window_width == 800; }},
        {"volume = 10\nvolume = 20\nvolume = loud\n", {"settings.ini line 3: volume should be a number, not 'loud'"},
         [](const skf::Settings& s) { return s.volume == 20; }},
        {"  Layout  =  Modern  \nhold = c , SHIFT\n", {},
         [](const skf::Settings& s) { return s.layout == "modern" && s.hold == "c , SHIFT"; }},
        {"refresh_rate = manual\nrefresh_rate_value = 361\n",
         {"settings.ini line 2: refresh_rate_value = 361 is outside 20-360, clamped"},
         [](const skf::Settings& s) { return s.refresh_rate == "manual" && s.refresh_rate_value == 360; }},
    };
    for (const Case& c : cases) {
        // Each case gets its own list and a fresh record, so no case depends on the one before.
        std::vector<std::string> problems;
        const skf::Settings s = parse_text(c.text, problems);
        EXPECT_EQ(problems, c.problems) << c.text;
        if (c.check) {
            EXPECT_TRUE(c.check(s)) << c.text;
        }
    }
}

TEST(Settings, ProblemsAreOptionalAndUnopenableFilesLeaveTheRecord) {
    TempDir dir;
    skf::Settings s;
    // Differs from the default of 100, so a failed parse that reset the record would be noticed.
    s.volume = 42;
    EXPECT_FALSE(skf::settings_parse(dir.path() / "missing.ini", s, nullptr));
    EXPECT_FALSE(skf::settings_parse(dir.path(), s, nullptr));  // a folder
    EXPECT_EQ(s.volume, 42);
    std::vector<std::string> problems;
    // A null list is allowed and drops the message, which lets callers parse without collecting
    // problems.
    skf::settings_add_problem(nullptr, 3, "ignored");
    skf::settings_add_problem(&problems, 3, "kept");
    EXPECT_EQ(problems, std::vector<std::string>{"settings.ini line 3: kept"});
    write_file(dir.path() / "x.ini", "volume = oops\n");
    // The result says whether the file could be read, not whether its lines were good, so a bad
    // number still gives true.
    EXPECT_TRUE(skf::settings_parse(dir.path() / "x.ini", s, nullptr));
}

TEST(Settings, StartUpReportsProblemsAndFailures) {
    TempDir dir;
    const fs::path p = dir.path() / "custom.ini";
    // The second line is clamped to 100 and replaces the 50 from the first, so a clamped value
    // counts as a real assignment. The third line has no equals sign and is reported without
    // stopping the load.
    write_file(p, "volume = 50\nvolume = 500\nwhat\n");
    setenv("SKF_SETTINGS", p.c_str(), 1);
    testing::internal::CaptureStdout();
    skf::settings_load_or_create();
    std::fflush(stdout);
    // The messages name settings.ini even though the file is custom.ini; only the loaded line
    // shows the real path.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[settings] loaded " + p.string() +
                  "\n[settings] settings.ini line 2: volume = 500 is outside 0-100, clamped\n"
                  "[settings] settings.ini line 3: expected key = value\n");
    EXPECT_EQ(skf::settings().volume, 100);

    // A folder where the file should be cannot be read.
    setenv("SKF_SETTINGS", dir.path().c_str(), 1);
    testing::internal::CaptureStdout();
    skf::settings_load_or_create();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[settings] couldn't read " + dir.path().string() + ": it is a folder; using defaults\n");

    // A missing folder cannot be written into; nothing is left behind.
    const fs::path unwritable = dir.path() / "no" / "settings.ini";
    setenv("SKF_SETTINGS", unwritable.c_str(), 1);
    testing::internal::CaptureStdout();
    skf::settings_load_or_create();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[settings] couldn't write " + unwritable.string() + "; using defaults\n");
    unsetenv("SKF_SETTINGS");
}

// Files that are not settings text are refused, with the reason, before a
// read could block or fill memory; the record keeps its values.
TEST(Settings, OnlyRegularFilesOfBoundedSizeAreRead) {
    TempDir dir;
    const fs::path pipe = dir.path() / "pipe.ini";
    // Nothing ever writes to this pipe, so a plain open for reading would wait forever. The parser
    // has to find out the file's type before that.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path big = dir.path() / "big.ini";
    write_file(big, "volume = 5\n");
    // Grows the file with zero bytes to 4194305, one byte over the limit. Its first line is valid,
    // so reading it despite its size would change volume to 5.
    fs::resize_file(big, (4u << 20) + 1);
    const fs::path limit = dir.path() / "limit.ini";
    // "volume = 7" and its line break take 11 bytes, so the padding brings the file to exactly
    // 4194304 bytes. The padding is blank lines, which are skipped without a report.
    write_file(limit, "volume = 7\n" + std::string((4u << 20) - 11, '\n'));
    ASSERT_EQ(fs::file_size(limit), 4u << 20);
    struct Case {
        fs::path path;
        bool read;
        // Stays empty when the file is read; otherwise it is the reason that start-up prints after
        // the path.
        const char* why;
    };
    const Case cases[] = {
        {"/dev/zero", false, "it is not a regular file"},
        {pipe, false, "it is not a regular file"},
        {dir.path(), false, "it is a folder"},
        {dir.path() / "missing.ini", false, "No such file or directory"},
        {big, false, "it is larger than 4 MiB"},
        {limit, true, ""},
    };
    for (const Case& c : cases) {
        skf::Settings s;
        s.volume = 42;
        std::string why;
        EXPECT_EQ(skf::settings_parse(c.path, s, nullptr, why), c.read) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
        // 7 comes from the file at the limit. For the refused paths 42 must remain, which is
        // neither the default nor a value from any of the files.
        EXPECT_EQ(s.volume, c.read ? 7 : 42) << c.path;
    }

    // The same refusal seen from start-up: the device never reaches an end, so the load has to
    // give up before reading and carry on with defaults.
    setenv("SKF_SETTINGS", "/dev/zero", 1);
    testing::internal::CaptureStdout();
    skf::settings_load_or_create();
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[settings] couldn't read /dev/zero: it is not a regular file; using defaults\n");
    unsetenv("SKF_SETTINGS");
}

TEST(Settings, ByteOrderMarkIsSkippedAndEchoedBytesArePrintable) {
    std::vector<std::string> problems;
    // The three bytes EF BB BF are the UTF-8 byte order mark that some editors put at the start of
    // a file.
    skf::Settings s = parse_text("\xEF\xBB\xBFvolume = 12\n", problems);
    EXPECT_EQ(s.volume, 12);
    EXPECT_TRUE(problems.empty());

    // Only at the very start: elsewhere the bytes are part of the line.
    s = parse_text("volume = 12\n\xEF\xBB\xBFvolume = 13\n", problems);
    // The bytes become part of the key's name, so the key is unknown, and the message shows them
    // in escaped form.
    EXPECT_EQ(problems, std::vector<std::string>{"settings.ini line 2: unknown setting [] \\xef\\xbb\\xbfvolume"});

    // A terminal escape, a NUL, a DEL and a high byte from the file.
    problems.clear();
    // Kept as an array because the text holds a NUL in the middle, which would end an ordinary C
    // string.
    const char raw[] = "renderer = \x1b[2J\0x\x7f\xff\nfullscreen = a\rb\n";
    // Passing the length keeps the inner NUL, and the minus one drops the NUL that ends the
    // literal.
    parse_text(std::string(raw, sizeof raw - 1), problems);
    // Bytes that cannot be printed appear as \x and two hex digits, while the [2J and x between
    // them stay as they are. A carriage return inside a value is kept and shown this way; one at
    // the end of a line is dropped with the line ending, as the CRLF case above shows.
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "settings.ini line 1: renderer should be one of: auto, d3d12, vulkan "
                            "(not '\\x1b[2J\\x00x\\x7f\\xff')",
                            "settings.ini line 2: fullscreen should be true or false, not 'a\\x0db'",
                        }));
}

TEST(Settings, FailedRenameRemovesTheTemporaryFile) {
    TempDir dir;
    const fs::path p = dir.path() / "settings.ini";
    fs::create_directories(p / "occupied");  // a non-empty folder cannot be replaced by a file
    // The failure is reported through the result, and the folder in the way must be left as it
    // was.
    EXPECT_FALSE(skf::settings_write(p, skf::Settings{}));
    EXPECT_FALSE(fs::exists(dir.path() / "settings.ini.tmp"));
    EXPECT_TRUE(fs::is_directory(p));
}

TEST(Settings, PathBesideOrInsideTheDataFolder) {
    // Cleared first so that a value from the caller's environment cannot decide the path in the
    // cases below.
    unsetenv("SKF_SETTINGS");
    struct Case {
        const char* data_dir;
        fs::path expected;
    };
    // The file goes beside the data folder, not in it. The root has no parent, so there the file
    // lands in the root itself. None of these folders needs to exist, since only the path is
    // worked out.
    const std::vector<Case> cases = {
        {"/games/skf_data", "/games/settings.ini"},
        // A trailing separator names the same folder, so the same file.
        {"/games/skf_data/", "/games/settings.ini"},
        {"/games/skf_data//", "/games/settings.ini"},
        {"relative/data", "relative/settings.ini"},
        {"relative/data/", "relative/settings.ini"},
        {"/", "/settings.ini"},
    };
    for (const Case& c : cases) {
        setenv("SKF_DATA_DIR", c.data_dir, 1);
        EXPECT_EQ(skf::settings_path(), c.expected) << c.data_dir;
    }
    unsetenv("SKF_DATA_DIR");
    EXPECT_EQ(skf::settings_path(), fs::current_path() / "settings.ini");
    setenv("SKF_DATA_DIR", "", 1);
    // An empty variable counts as unset and gives the current folder, the same as the check above.
    EXPECT_EQ(skf::settings_path(), fs::current_path() / "settings.ini");
    unsetenv("SKF_DATA_DIR");
    setenv("SKF_SETTINGS", "elsewhere/my settings.ini", 1);
    // A path given this way is returned unchanged: it stays relative and keeps its space.
    EXPECT_EQ(skf::settings_path(), fs::path("elsewhere/my settings.ini"));
    unsetenv("SKF_SETTINGS");
}

TEST(Settings, AnExistenceTestThatFailsStopsTheStart) {
    TempDir dir;
    const fs::path loop = dir.path() / "settings.ini";
    fs::create_symlink(loop, loop);  // checking it fails with "too many levels of symbolic links"
    setenv("SKF_SETTINGS", loop.c_str(), 1);
    // An error while checking is not the same as a missing file. Taking it as missing would lead
    // to writing defaults over a path whose state is unknown, so the exception is let through to
    // the caller.
    EXPECT_THROW(skf::settings_load_or_create(), fs::filesystem_error);
    unsetenv("SKF_SETTINGS");
}
