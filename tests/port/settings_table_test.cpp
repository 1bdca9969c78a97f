// The settings key table checked whole, row by row: section, key, kind,
// range or words, default and help, and that each row reads into, clamps and
// writes out the record field it names.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "skf/settings.hpp"

namespace {

// These overloads turn a field into the text the settings file would hold, so the table can keep
// each default as a string. The bool one is needed because a bool would otherwise be promoted to
// an integer and print as 1 instead of true.
std::string show(bool v) { return v ? "true" : "false"; }
std::string show(int32_t v) { return std::to_string(v); }
std::string show(const std::string& v) { return v; }

using Kind = skf::SettingKind;

// One expected key. The default and the field's value are both kept as text, so one set of checks
// serves switches, integers and words alike.
struct Row {
    const char* section;
    const char* key;
    Kind kind;
    // Empty for switches, integers and text that takes free input such as key lists. The second
    // test tells free text from a word list by this alone.
    std::vector<std::string> words;  // text with allowed words
    // Both are 0 for rows that are not integers. The first test compares them for every row, so
    // the real table must report 0 there too.
    int32_t min, max;                // integers
    std::string default_value;
    std::string help;                // empty: none
    // Reads the record member the key should control. It is a function because the members differ
    // in type, which a single member pointer could not cover.
    std::function<std::string(const skf::Settings&)> field;
};

// Builds a lambda that reads one member. The member's own type picks the show overload, so a row
// needs no conversion of its own.
#define FIELD(name) [](const skf::Settings& s) { return show(s.name); }

// The order matters, since the first test matches these rows to setting_keys() by index. The table
// is built once and returned by reference, so a row keeps its address between calls; the second
// test relies on that when it compares row addresses.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"display", "renderer", Kind::Text, {"auto", "d3d12", "vulkan"}, 0, 0, "auto",
         "Graphics API. auto picks D3D12 on Windows. d3d12 cannot draw on this platform: the renderer's set-up "
         "stops with \"Unable to initialize graphics API.\"",
         FIELD(renderer)},
        {"display", "fullscreen", Kind::Switch, {}, 0, 0, "false",
         "Start in fullscreen. F11 or Alt+Enter toggles it while playing.", FIELD(fullscreen)},
        {"display", "window_width", Kind::Integer, {}, 320, 7680, "1280", "Window size in pixels.", FIELD(window_width)},
        {"display", "window_height", Kind::Integer, {}, 240, 4320, "960", "", FIELD(window_height)},
        {"display", "window_x", Kind::Integer, {}, -1, 16384, "-1", "Window position in pixels; -1 centres it.",
         FIELD(window_x)},
        {"display", "window_y", Kind::Integer, {}, -1, 16384, "-1", "", FIELD(window_y)},
        {"display", "resolution", Kind::Text, {"auto", "native", "2x"}, 0, 0, "auto",
         "auto renders at the window's resolution; native is the N64's 320x240; 2x is 640x480.", FIELD(resolution)},
        {"display", "antialiasing", Kind::Text, {"none", "2x", "4x", "8x"}, 0, 0, "none", "MSAA level.",
         FIELD(antialiasing)},
        {"display", "aspect_ratio", Kind::Text, {"original", "widescreen"}, 0, 0, "original",
         "widescreen extends the 3D scenes to fill the window (experimental).", FIELD(aspect_ratio)},
        {"display", "refresh_rate", Kind::Text, {"original", "display", "manual"}, 0, 0, "original",
         "original runs at the game's own rate; display matches your monitor; manual uses refresh_rate_value.",
         FIELD(refresh_rate)},
        {"display", "refresh_rate_value", Kind::Integer, {}, 20, 360, "60", "Target rate when refresh_rate = manual.",
         FIELD(refresh_rate_value)},
        {"display", "show_fps", Kind::Switch, {}, 0, 0, "true",
         "FPS and frame counter in the corner. F3 toggles it while playing.", FIELD(show_fps)},
        {"display", "show_timer", Kind::Switch, {}, 0, 0, "true",
         "How long the current game has been running, in the top-right corner (pauses with the game).",
         FIELD(show_timer)},
        {"display", "developer_mode", Kind::Switch, {}, 0, 0, "false", "Vidra's debugging overlay.",
         FIELD(developer_mode)},
        {"display", "dump_backgrounds", Kind::Switch, {}, 0, 0, "false",
         "Reserved: save each background the first time it's shown, as a .tga in the backgrounds folder next to "
         "this file (not built yet).",
         FIELD(dump_backgrounds)},
        {"audio", "volume", Kind::Integer, {}, 0, 100, "100", "Master volume, 0-100.", FIELD(volume)},
        {"audio", "audio_latency", Kind::Integer, {}, 1, 8, "2",
         "Frames of extra audio kept queued. Raise it if you hear crackling; lower means less delay.",
         FIELD(audio_latency)},
        {"audio", "audio_microcode", Kind::Text, {"auto", "recompiled", "hle"}, 0, 0, "auto",
         "How the N64's sound processor is run. recompiled is exact; hle is much faster. auto picks for you.",
         FIELD(audio_microcode)},
        {"controls", "rumble", Kind::Switch, {}, 0, 0, "false",
         "Report a Rumble Pak. The game then shows a Controller Pak prompt at boot (press B to skip).", FIELD(rumble)},
        {"keyboard", "layout", Kind::Text, {"classic", "modern", "custom"}, 0, 0, "classic",
         "classic: X/C rotate, Q hold, arrows move (Up = hard drop), Enter start. modern: arrows move, Up or Space "
         "hard drop, X/Z rotate, C or Shift hold, Enter or P start. custom: uses the keys listed below.",
         FIELD(layout)},
        {"keyboard", "escape_quits", Kind::Switch, {}, 0, 0, "true",
         "Esc closes the game. Set to false to free Esc so it can be bound below.", FIELD(escape_quits)},
        {"keyboard", "a", Kind::Text, {}, 0, 0, "X", "A button: rotate", FIELD(a)},
        {"keyboard", "b", Kind::Text, {}, 0, 0, "C", "B button: rotate the other way", FIELD(b)},
        {"keyboard", "hold", Kind::Text, {}, 0, 0, "Q", "L button: hold piece", FIELD(hold)},
        {"keyboard", "start", Kind::Text, {}, 0, 0, "Enter", "START: start / pause", FIELD(start)},
        {"keyboard", "dpad_up", Kind::Text, {}, 0, 0, "Up", "D-pad up: hard drop", FIELD(dpad_up)},
        {"keyboard", "dpad_down", Kind::Text, {}, 0, 0, "Down", "D-pad down: soft drop", FIELD(dpad_down)},
        {"keyboard", "dpad_left", Kind::Text, {}, 0, 0, "Left", "D-pad left / right: move", FIELD(dpad_left)},
        {"keyboard", "dpad_right", Kind::Text, {}, 0, 0, "Right", "", FIELD(dpad_right)},
        {"keyboard", "z", Kind::Text, {}, 0, 0, "Z", "Z button", FIELD(z)},
        {"keyboard", "r", Kind::Text, {}, 0, 0, "E", "R button", FIELD(r)},
        {"keyboard", "c_up", Kind::Text, {}, 0, 0, "I", "C buttons: pick who gets your garbage in multiplayer",
         FIELD(c_up)},
        {"keyboard", "c_down", Kind::Text, {}, 0, 0, "K", "", FIELD(c_down)},
        {"keyboard", "c_left", Kind::Text, {}, 0, 0, "J", "", FIELD(c_left)},
        {"keyboard", "c_right", Kind::Text, {}, 0, 0, "L", "", FIELD(c_right)},
        {"keyboard", "stick_up", Kind::Text, {}, 0, 0, "W", "Analogue stick", FIELD(stick_up)},
        {"keyboard", "stick_down", Kind::Text, {}, 0, 0, "S", "", FIELD(stick_down)},
        {"keyboard", "stick_left", Kind::Text, {}, 0, 0, "A", "", FIELD(stick_left)},
        {"keyboard", "stick_right", Kind::Text, {}, 0, 0, "D", "", FIELD(stick_right)},
        {"leaderboard", "after_game_panel", Kind::Switch, {}, 0, 0, "true",
         "Show the high-score table for the mode you played after each game.", FIELD(after_game_panel)},
        {"leaderboard", "panel_seconds", Kind::Integer, {}, 3, 600, "30",
         "How long the panel stays up if no button is pressed.", FIELD(panel_seconds)},
        {"launcher", "show_launcher", Kind::Switch, {}, 0, 0, "false",
         "Reserved: show a settings screen before the game starts (not built yet).", FIELD(show_launcher)},
    };
    return table;
}

#undef FIELD

// The separator goes in front of each word once out holds something, so none leads or trails:
// none, 2x with " | " gives "none | 2x". The written file uses " | " between words and the problem
// messages use ", ".
std::string joined(const std::vector<std::string>& words, const char* sep) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : sep) + w;
    return out;
}

// Parses `text` into a default record and returns the problems.
std::vector<std::string> parse(const std::string& text, skf::Settings& out) {
    // The list starts empty on each call, so a returned problem belongs to this text alone.
    std::vector<std::string> problems;
    // Resetting the record first keeps a value from an earlier parse from making a later check
    // pass. It also means that a refused value must show up as the default.
    out = skf::Settings{};
    skf::settings_parse_text(text, out, &problems);
    return problems;
}

}  // namespace

// Compares the real table with rows() position by position, so a key that is added, dropped or
// moved has to be changed in both.
TEST(SettingsTable, EveryRowAsTheTableGivesIt) {
    const auto& keys = skf::setting_keys();
    // The fixed count catches a key lost from both tables at once. Both size checks are assertions
    // because the loop indexes keys by the row number and would run past its end if they differed.
    ASSERT_EQ(rows().size(), 42u);
    ASSERT_EQ(keys.size(), rows().size());
    const skf::Settings defaults;
    for (std::size_t i = 0; i < rows().size(); ++i) {
        const Row& row = rows()[i];
        const skf::SettingKey& k = keys[i];
        SCOPED_TRACE("row " + std::to_string(i + 1) + " " + row.key);
        EXPECT_EQ(k.section, row.section);
        EXPECT_EQ(k.key, row.key);
        EXPECT_EQ(k.kind(), row.kind);
        EXPECT_EQ(k.allowed, row.words);
        EXPECT_EQ(k.min, row.min);
        EXPECT_EQ(k.max, row.max);
        EXPECT_EQ(k.help, row.help);
        // The default is read from a freshly built record through the row's own reader, so it is
        // the record's initial value that is checked here.
        EXPECT_EQ(row.field(defaults), row.default_value) << "default";
    }
}

// Takes each row through reading, writing and, by its kind, clamping or word matching. The written
// text has to be checked before those last two blocks, as they parse again into the same record.
TEST(SettingsTable, EveryRowReadsClampsAndWritesItsOwnField) {
    const skf::Settings defaults;
    for (std::size_t i = 0; i < rows().size(); ++i) {
        const Row& row = rows()[i];
        SCOPED_TRACE(std::string("[") + row.section + "] " + row.key);
        const std::string head = std::string("[") + row.section + "]\n";
        const std::string key = row.key;
        skf::Settings s;

        // A value other than the default goes into this row's field and no
        // other: every other row still shows its default.
        std::string value;
        switch (row.kind) {
            // A switch has two values, so the opposite of its default is the one that shows a
            // change.
            case Kind::Switch: value = row.default_value == "true" ? "false" : "true"; break;
            // Takes the maximum unless that is the default. window_width is tried with 7680, but
            // volume defaults to its maximum of 100 and is tried with 0.
            case Kind::Integer: value = std::to_string(row.default_value == std::to_string(row.max) ? row.min : row.max); break;
            // The last word differs from the default in each word list above. Free text gets a
            // list of two key names, which also shows that a comma and a space survive.
            case Kind::Text: value = row.words.empty() ? "Space, 0" : row.words.back(); break;
        }
        // With a value equal to the default, the field checks below could not tell a working row
        // from one that stores nothing.
        ASSERT_NE(value, row.default_value);
        EXPECT_EQ(parse(head + key + " = " + value + "\n", s), std::vector<std::string>{});
        for (const Row& other : rows()) {
            // The address comparison picks out the row under test. That row must show the new
            // value and the others their defaults, which exposes a key wired to another key's
            // field.
            EXPECT_EQ(other.field(s), &other == &row ? value : other.field(defaults)) << "field of " << other.key;
        }

        // Its line in the written file, allowed words as a comment tail.
        std::string line = "\n" + key + " = " + value;
        // With the line break in front, the match has to start at the beginning of a line, as in
        // "renderer = vulkan    ; auto | d3d12 | vulkan".
        if (!row.words.empty()) line += "    ; " + joined(row.words, " | ");
        EXPECT_NE(skf::settings_text(s).find(line + "\n"), std::string::npos) << line;
        // line already begins with a line break, so this text demands the help directly above its
        // key with nothing between. Rows without help are covered by the help comparison in the
        // first test.
        if (!row.help.empty()) {
            EXPECT_NE(skf::settings_text(s).find("\n; " + row.help + line + "\n"), std::string::npos) << "help above the key";
        }

        if (row.kind == Kind::Integer) {
            // Both limits hold, inclusive; beyond them the value is clamped.
            for (int32_t ok : {row.min, row.max}) {
                EXPECT_EQ(parse(head + key + " = " + std::to_string(ok) + "\n", s), std::vector<std::string>{});
                EXPECT_EQ(row.field(s), std::to_string(ok));
            }
            // The minus sign of a negative limit stays in the message, so window_x gives
            // "-1-16384".
            const std::string range = std::to_string(row.min) + "-" + std::to_string(row.max);
            const struct {
                // Held in 64 bits and widened before the step past the limit, so the sum cannot
                // overflow whatever limits a row has. For volume the pairs are 101 stored as 100
                // and -1 stored as 0.
                int64_t given;
                int32_t stored;
            } outside[] = {{int64_t{row.max} + 1, row.max}, {int64_t{row.min} - 1, row.min}};
            for (const auto& o : outside) {
                const std::string given = std::to_string(o.given);
                EXPECT_EQ(parse(head + key + " = " + given + "\n", s),
                          std::vector<std::string>{"settings.ini line 2: " + key + " = " + given + " is outside " + range +
                                                   ", clamped"});
                EXPECT_EQ(row.field(s), std::to_string(o.stored));
            }
        }
        if (row.kind == Kind::Text && !row.words.empty()) {
            // The words are the only values, in any case; anything else is
            // refused with the list and the field keeps its default.
            for (const std::string& w : row.words) {
                std::string upper = w;
                // The cast to unsigned char is required because toupper is undefined for negative
                // values other than EOF.
                for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                EXPECT_EQ(parse(head + key + " = " + upper + "\n", s), std::vector<std::string>{});
                // The field takes the table's spelling, not the file's: D3D12 is stored as d3d12.
                EXPECT_EQ(row.field(s), w);
            }
            EXPECT_EQ(parse(head + key + " = Other\n", s),
                      std::vector<std::string>{"settings.ini line 2: " + key + " should be one of: " +
                                               joined(row.words, ", ") + " (not 'Other')"});
            // parse began from a fresh record, so this is the default left untouched and not the
            // last word accepted in the loop above.
            EXPECT_EQ(row.field(s), row.default_value);
        }
    }
}
