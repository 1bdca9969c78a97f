#pragma once
// settings.ini: the player's choices, one record for the whole process.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace skf {

// Every value the settings file holds. The defaults are in place from process
// start (the record is constant-initialised).
struct Settings {
    // [display]
    std::string renderer = "auto";
    bool fullscreen = false;
    int32_t window_width = 1280;
    int32_t window_height = 960;
    int32_t window_x = -1;
    int32_t window_y = -1;
    std::string resolution = "auto";
    std::string antialiasing = "none";
    std::string aspect_ratio = "original";
    std::string refresh_rate = "original";
    int32_t refresh_rate_value = 60;
    bool show_fps = true;
    bool show_timer = true;
    bool developer_mode = false;
    bool dump_backgrounds = false;
    // [audio]
    int32_t volume = 100;
    int32_t audio_latency = 2;
    std::string audio_microcode = "auto";
    // [controls]
    bool rumble = false;
    // [keyboard]: key lists in the controller's button order
    std::string layout = "classic";
    bool escape_quits = true;
    std::string a = "X";
    std::string b = "C";
    std::string z = "Z";
    std::string start = "Enter";
    std::string hold = "Q";
    std::string r = "E";
    std::string dpad_up = "Up";
    std::string dpad_down = "Down";
    std::string dpad_left = "Left";
    std::string dpad_right = "Right";
    std::string c_up = "I";
    std::string c_down = "K";
    std::string c_left = "J";
    std::string c_right = "L";
    std::string stick_up = "W";
    std::string stick_down = "S";
    std::string stick_left = "A";
    std::string stick_right = "D";
    // [leaderboard]
    bool after_game_panel = true;
    int32_t panel_seconds = 30;
    // [launcher]
    bool show_launcher = false;
};

enum class SettingKind : int { Switch = 0, Integer = 1, Text = 2 };

// The record field a key sets; the alternative index equals its SettingKind.
using SettingField = std::variant<bool Settings::*, int32_t Settings::*, std::string Settings::*>;

// One row of the key table.
struct SettingKey {
    std::string section;                // lower case
    std::string key;                    // lower case
    SettingField field;
    std::vector<std::string> allowed;   // text only; empty: any text
    int32_t min = 0;                    // integer only, inclusive
    int32_t max = 0;
    std::string help;                   // empty: shares the help of the row above

    SettingKind kind() const { return static_cast<SettingKind>(field.index()); }
};

// The one global record. Only the reader changes it.
Settings& settings();

// The 42 rows in file order, built on first use.
const std::vector<SettingKey>& setting_keys();

// SKF_SETTINGS when set, else "settings.ini" in the data folder's parent.
std::filesystem::path settings_path();

// The same, for a given data folder (the parent is taken lexically).
std::filesystem::path settings_path_for(const std::filesystem::path& data_folder);

// Reads the file into `out`; one message per bad line goes to `problems` when
// given. False only when the file cannot be read (then `out` is untouched):
// it cannot be opened, or it is not a regular file, or it is larger than
// 4 MiB. `why` then says which.
bool settings_parse(const std::filesystem::path& path, Settings& out, std::vector<std::string>* problems);
bool settings_parse(const std::filesystem::path& path, Settings& out, std::vector<std::string>* problems,
                    std::string& why);

// The same for the file's text. A UTF-8 byte-order mark at its start is skipped.
void settings_parse_text(std::string_view text, Settings& out, std::vector<std::string>* problems);

// Appends "settings.ini line <n>: <message>" when `problems` is given; bytes
// of the message outside printable ASCII appear as \xNN.
void settings_add_problem(std::vector<std::string>* problems, int line, const std::string& message);

// The file text for `values`, in the layout the writer uses.
std::string settings_text(const Settings& values);

// Writes the file through "<path>.tmp" and a rename. True on success.
bool settings_write(const std::filesystem::path& path, const Settings& values);

// A build whose image carries no console audio microcode (the synthetic
// cartridge's test builds) gives audio_microcode another default: settings()
// takes `value`, and a written file says `why` on a comment line after the
// key's help. Called before settings_load_or_create; an empty `why` writes no
// line.
void settings_set_audio_microcode_default(const std::string& value, const std::string& why);

// Start-up: reads the settings file into settings(), or writes the defaults
// when it is missing. Throws std::filesystem::filesystem_error when the
// file's existence cannot be determined.
void settings_load_or_create();

}  // namespace skf
