/*
 * Keeps one Settings object for the process and moves it between memory and an INI text file. One
 * table of rows ties each section and key name to a member of Settings, with its range or word
 * list, and the reader, the checks and the writer all work from it. At start-up
 * settings_load_or_create either parses the file over the defaults already in memory or writes
 * those defaults out, so a changed default has to be set before that call. A bad line yields a
 * message and parsing goes on.
 */
#include "skf/settings.hpp"

#include "skf/bounded_read.hpp"
#include "skf/data_folder.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

namespace skf {

namespace {

constexpr std::size_t settings_file_limit = 4u << 20;  // far beyond any settings file a person writes

// Why this build's audio_microcode default differs; empty in the game's own build.
std::string& audio_microcode_default_note() {
    static std::string note;
    return note;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// Changes ASCII letters only. Section names, keys and fixed words are compared after this step,
// which makes them case-insensitive in the file.
std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string join(const std::vector<std::string>& words, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i != 0) out += sep;
        out += words[i];
    }
    return out;
}

// Base-10 signed integer, the whole text consumed; saturates at the 32-bit limits.
bool parse_int(const std::string& s, int32_t& out) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return false;
    int64_t v = 0;
    // The negative limit is 2147483648, one more than the positive one, so it needs 64 bits until
    // the sign is put back.
    const int64_t limit = negative ? -int64_t(std::numeric_limits<int32_t>::min())
                                   : int64_t(std::numeric_limits<int32_t>::max());
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        // At the limit v stops growing, but the remaining characters are still checked:
        // "99999999999" ends as 2147483647, while "99999999999x" is refused. Below the limit v *
        // 10 + 9 fits easily in 64 bits.
        if (v < limit) v = std::min<int64_t>(v * 10 + (s[i] - '0'), limit);
    }
    out = static_cast<int32_t>(negative ? -v : v);
    return true;
}

// Cuts an inline comment: from the second character on, a ';' or '#' right
// after white space ends the value.
std::string_view cut_comment(std::string_view raw) {
    // Starting at 1 keeps a leading ';' or '#' as part of the value. "X ; note" is cut to "X ",
    // and the caller trims the blank that is left.
    for (size_t i = 1; i < raw.size(); ++i) {
        if ((raw[i] == ';' || raw[i] == '#') && is_space(raw[i - 1])) return raw.substr(0, i);
    }
    return raw;
}

// The type of the member pointer picks the alternative held in the row's field: 0 for bool, 1 for
// int32_t, 2 for std::string. store and settings_text read it back by that index, and std::get
// throws on a mismatch.
SettingKey switch_row(const char* section, const char* key, bool Settings::*field, const char* help) {
    return SettingKey{section, key, field, {}, 0, 0, help};
}
SettingKey int_row(const char* section, const char* key, int32_t Settings::*field, int32_t min, int32_t max,
                   const char* help) {
    return SettingKey{section, key, field, {}, min, max, help};
}
// An empty allowed list means free text. Words in the list have to be lower case, because store
// lowers the value from the file before comparing.
SettingKey text_row(const char* section, const char* key, std::string Settings::*field,
                    std::vector<std::string> allowed, const char* help) {
    return SettingKey{section, key, field, std::move(allowed), 0, 0, help};
}

// The order here is the order in the written file. Rows of one section have to stay together, or
// settings_text would print that section's header again. Help has to stay on one line, since only
// its start gets a comment sign; a row with empty help sits right under the previous one, as
// window_height does. Key names are unique across sections, so find_key can resolve a line that
// has no section.
std::vector<SettingKey> build_keys() {
    using S = Settings;
    std::vector<SettingKey> k;
    k.reserve(42);
    k.push_back(text_row("display", "renderer", &S::renderer, {"auto", "d3d12", "vulkan"},
                         "Graphics API. auto picks D3D12 on Windows. d3d12 cannot draw on this platform: the "
                         "renderer's set-up stops with \"Unable to initialize graphics API.\""));
    k.push_back(switch_row("display", "fullscreen", &S::fullscreen,
                           "Start in fullscreen. F11 or Alt+Enter toggles it while playing."));
    k.push_back(int_row("display", "window_width", &S::window_width, 320, 7680, "Window size in pixels."));
    k.push_back(int_row("display", "window_height", &S::window_height, 240, 4320, ""));
    // The minimum has to include -1, otherwise store would clamp the centring value away.
    k.push_back(int_row("display", "window_x", &S::window_x, -1, 16384, "Window position in pixels; -1 centres it."));
    k.push_back(int_row("display", "window_y", &S::window_y, -1, 16384, ""));
    k.push_back(text_row("display", "resolution", &S::resolution, {"auto", "native", "2x"},
                         "auto renders at the window's resolution; native is the N64's 320x240; 2x is 640x480."));
    k.push_back(text_row("display", "antialiasing", &S::antialiasing, {"none", "2x", "4x", "8x"}, "MSAA level."));
    k.push_back(text_row("display", "aspect_ratio", &S::aspect_ratio, {"original", "widescreen"},
                         "widescreen extends the 3D scenes to fill the window (experimental)."));
    k.push_back(text_row("display", "refresh_rate", &S::refresh_rate, {"original", "display", "manual"},
                         "original runs at the game's own rate; display matches your monitor; manual uses "
                         "refresh_rate_value."));
    k.push_back(int_row("display", "refresh_rate_value", &S::refresh_rate_value, 20, 360,
                        "Target rate when refresh_rate = manual."));
    k.push_back(switch_row("display", "show_fps", &S::show_fps,
                           "FPS and frame counter in the corner. F3 toggles it while playing."));
    k.push_back(switch_row("display", "show_timer", &S::show_timer,
                           "How long the current game has been running, in the top-right corner (pauses with the "
                           "game)."));
    k.push_back(switch_row("display", "developer_mode", &S::developer_mode, "Vidra's debugging overlay."));
    k.push_back(switch_row("display", "dump_backgrounds", &S::dump_backgrounds,
                           "Reserved: save each background the first time it's shown, as a .tga in the "
                           "backgrounds folder next to this file (not built yet)."));
    k.push_back(int_row("audio", "volume", &S::volume, 0, 100, "Master volume, 0-100."));
    k.push_back(int_row("audio", "audio_latency", &S::audio_latency, 1, 8,
                        "Frames of extra audio kept queued. Raise it if you hear crackling; lower means less "
                        "delay."));
    k.push_back(text_row("audio", "audio_microcode", &S::audio_microcode, {"auto", "recompiled", "hle"},
                         "How the N64's sound processor is run. recompiled is exact; hle is much faster. auto picks "
                         "for you."));
    k.push_back(switch_row("controls", "rumble", &S::rumble,
                           "Report a Rumble Pak. The game then shows a Controller Pak prompt at boot (press B to "
                           "skip)."));
    k.push_back(text_row("keyboard", "layout", &S::layout, {"classic", "modern", "custom"},
                         "classic: X/C rotate, Q hold, arrows move (Up = hard drop), Enter start. modern: arrows "
                         "move, Up or Space hard drop, X/Z rotate, C or Shift hold, Enter or P start. custom: uses "
                         "the keys listed below."));
    k.push_back(switch_row("keyboard", "escape_quits", &S::escape_quits,
                           "Esc closes the game. Set to false to free Esc so it can be bound below."));
    // The button rows from here take free text: the value is a list of key names, kept as typed,
    // and no name is checked while parsing.
    k.push_back(text_row("keyboard", "a", &S::a, {}, "A button: rotate"));
    k.push_back(text_row("keyboard", "b", &S::b, {}, "B button: rotate the other way"));
    k.push_back(text_row("keyboard", "hold", &S::hold, {}, "L button: hold piece"));
    k.push_back(text_row("keyboard", "start", &S::start, {}, "START: start / pause"));
    k.push_back(text_row("keyboard", "dpad_up", &S::dpad_up, {}, "D-pad up: hard drop"));
    k.push_back(text_row("keyboard", "dpad_down", &S::dpad_down, {}, "D-pad down: soft drop"));
    k.push_back(text_row("keyboard", "dpad_left", &S::dpad_left, {}, "D-pad left / right: move"));
    k.push_back(text_row("keyboard", "dpad_right", &S::dpad_right, {}, ""));
    k.push_back(text_row("keyboard", "z", &S::z, {}, "Z button"));
    k.push_back(text_row("keyboard", "r", &S::r, {}, "R button"));
    k.push_back(text_row("keyboard", "c_up", &S::c_up, {}, "C buttons: pick who gets your garbage in multiplayer"));
    k.push_back(text_row("keyboard", "c_down", &S::c_down, {}, ""));
    k.push_back(text_row("keyboard", "c_left", &S::c_left, {}, ""));
    k.push_back(text_row("keyboard", "c_right", &S::c_right, {}, ""));
    k.push_back(text_row("keyboard", "stick_up", &S::stick_up, {}, "Analogue stick"));
    k.push_back(text_row("keyboard", "stick_down", &S::stick_down, {}, ""));
    k.push_back(text_row("keyboard", "stick_left", &S::stick_left, {}, ""));
    k.push_back(text_row("keyboard", "stick_right", &S::stick_right, {}, ""));
    k.push_back(switch_row("leaderboard", "after_game_panel", &S::after_game_panel,
                           "Show the high-score table for the mode you played after each game."));
    k.push_back(int_row("leaderboard", "panel_seconds", &S::panel_seconds, 3, 600,
                        "How long the panel stays up if no button is pressed."));
    k.push_back(switch_row("launcher", "show_launcher", &S::show_launcher,
                           "Reserved: show a settings screen before the game starts (not built yet)."));
    return k;
}

// Expects both names in lower case already. An empty section, as on lines before the first header,
// matches rows of every section, and the first match in table order wins. The pointer leads into
// the static table, so the caller does not own it.
const SettingKey* find_key(const std::string& section, const std::string& key) {
    for (const SettingKey& row : setting_keys()) {
        if (row.key == key && (section.empty() || row.section == section)) return &row;
    }
    return nullptr;
}

// Converts one value and writes it through the row's member pointer. A value that cannot be
// converted or is not an allowed word leaves the member as it was, so the default or an earlier
// line's value stands.
void store(const SettingKey& row, const std::string& value, Settings& out, std::vector<std::string>* problems,
           int line) {
    switch (row.kind()) {
    case SettingKind::Switch: {
        const std::string v = lower(value);
        bool Settings::*field = std::get<0>(row.field);
        if (v == "1" || v == "on" || v == "yes" || v == "true") {
            out.*field = true;
        } else if (v == "0" || v == "no" || v == "off" || v == "false") {
            out.*field = false;
        } else {
            settings_add_problem(problems, line, row.key + " should be true or false, not '" + value + "'");
        }
        break;
    }
    case SettingKind::Integer: {
        int32_t Settings::*field = std::get<1>(row.field);
        int32_t v = 0;
        if (!parse_int(value, v)) {
            settings_add_problem(problems, line, row.key + " should be a number, not '" + value + "'");
        } else if (v < row.min || v > row.max) {
            // With window_width = 100 the member becomes 320 and the message reads "window_width =
            // 100 is outside 320-7680, clamped". A number too big for 32 bits was saturated by
            // parse_int and is clamped here too.
            out.*field = v < row.min ? row.min : row.max;
            settings_add_problem(problems, line,
                                 row.key + " = " + value + " is outside " + std::to_string(row.min) + "-" +
                                     std::to_string(row.max) + ", clamped");
        } else {
            out.*field = v;
        }
        break;
    }
    case SettingKind::Text: {
        std::string Settings::*field = std::get<2>(row.field);
        if (row.allowed.empty()) {
            out.*field = value;
            break;
        }
        const std::string v = lower(value);
        for (const std::string& word : row.allowed) {
            if (v == word) {
                out.*field = v;
                // A break would leave only the loop and fall into the message below, reporting a
                // good value as bad.
                return;
            }
        }
        settings_add_problem(problems, line,
                             row.key + " should be one of: " + join(row.allowed, ", ") + " (not '" + value + "')");
        break;
    }
    }
}

// Bytes echoed from the file are shown as printable text: a control byte
// could drive the terminal, and a NUL would end the line early.
std::string printable(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Unsigned first, since a negative char shifted right would index before the start of hex.
        // Byte 0x1B comes out as "\x1b", and the bytes of non-ASCII characters are escaped too.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return out;
}

}  // namespace

Settings& settings() {
    // Holds its defaults at the first use, from whichever thread or static initialiser.
    static Settings s;
    return s;
}

// Built once on first use. find_key returns pointers into the table, so it must not change
// afterwards.
const std::vector<SettingKey>& setting_keys() {
    static const std::vector<SettingKey> keys = build_keys();
    return keys;
}

// The file goes beside the data folder, not inside it: "/x/d" and "/x/d/" both give
// "/x/settings.ini". A bare root has no relative path, which ends the loop there.
std::filesystem::path settings_path_for(const std::filesystem::path& data_folder) {
    // "/x/d/" names the same folder as "/x/d": trailing separators do not
    // move the file into it.
    std::filesystem::path folder = data_folder;
    while (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    return folder.parent_path() / "settings.ini";
}

std::filesystem::path settings_path() {
    // The variable names the file itself, not a folder, and nothing is appended to it. When it is
    // set, data_folder is not called.
    if (const char* env = std::getenv("SKF_SETTINGS")) return std::filesystem::path(env);
    return settings_path_for(data_folder());
}

// A null list means the caller wants no messages. The text says settings.ini even when the file
// has another name.
void settings_add_problem(std::vector<std::string>* problems, int line, const std::string& message) {
    if (problems) problems->push_back("settings.ini line " + std::to_string(line) + ": " + printable(message));
}

// Goes line by line and changes only members whose keys appear, so out should hold defaults or
// earlier values on entry. When a key appears twice, the later usable line wins. The last line
// needs no newline.
void settings_parse_text(std::string_view text, Settings& out, std::vector<std::string>* problems) {
    // A byte-order mark some editors put at the start is not part of the first line.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::string section;
    int number = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        // Counted before blank lines and comments are skipped, so the number matches the one a
        // text editor shows, starting at 1.
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::string line = trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // For "[display]" close is 8, so 7 characters from index 1 give "display". Without a
            // closing bracket the rest of the line is the name.
            section = lower(trim(std::string_view(line).substr(1, close == std::string::npos ? std::string::npos
                                                                                             : close - 1)));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            settings_add_problem(problems, number, "expected key = value");
            continue;
        }
        const std::string key = lower(trim(std::string_view(line).substr(0, eq)));
        // The blank after '=' is still there when cut_comment runs, so "z = ; none" gives an empty
        // value. Trimming first would move the ';' to the front, where it counts as part of the
        // value.
        const std::string value = trim(cut_comment(std::string_view(line).substr(eq + 1)));
        const SettingKey* row = find_key(section, key);
        if (!row) {
            settings_add_problem(problems, number, "unknown setting [" + section + "] " + key);
            continue;
        }
        store(*row, value, out, problems, number);
    }
}

bool settings_parse(const std::filesystem::path& path, Settings& out, std::vector<std::string>* problems) {
    std::string why;
    return settings_parse(path, out, problems, why);
}

// On false, out is untouched and why comes from read_bounded_file. Bad lines in a file that was
// read still give true and show up only in problems.
bool settings_parse(const std::filesystem::path& path, Settings& out, std::vector<std::string>* problems,
                    std::string& why) {
    std::string text;
    if (read_bounded_file(path, settings_file_limit, text, why) != BoundedRead::read) return false;
    settings_parse_text(text, out, problems);
    return true;
}

std::string settings_text(const Settings& values) {
    std::string t;
    t += "; Stackfall settings\n";
    t += "; Edit with any text editor; changes apply the next time the game starts.\n";
    t += "; Delete this file to go back to the defaults.\n";
    // Points into the static table, so it stays valid from row to row; it is null only before the
    // first one.
    const std::string* previous = nullptr;
    for (const SettingKey& row : setting_keys()) {
        if (!previous || *previous != row.section) {
            t += "\n[" + row.section + "]\n";
            if (row.section == "keyboard") {
                t += "; Keyboard only; gamepads keep their own mapping.\n"
                     "; The keys after escape_quits are used when layout = custom. Each is a list of key\n"
                     "; names separated by commas, e.g.  a = X, Up\n"
                     "; Names: A-Z, 0-9, Up, Down, Left, Right, Space, Enter, Shift, Right Shift, Ctrl,\n"
                     "; Right Ctrl, Alt, Tab, Backspace, Escape, Keypad 0-9, Semicolon, Comma, Period, Slash.\n"
                     "; Leave a line empty for no key. F3, F4 and F11 are kept for the port's own shortcuts.\n";
            }
        }
        previous = &row.section;
        if (!row.help.empty()) t += "; " + row.help + "\n";
        if (row.key == "audio_microcode" && !audio_microcode_default_note().empty()) {
            t += "; " + audio_microcode_default_note() + "\n";
        }
        switch (row.kind()) {
        case SettingKind::Switch:
            t += row.key + " = " + (values.*std::get<0>(row.field) ? "true" : "false");
            break;
        case SettingKind::Integer:
            t += row.key + " = " + std::to_string(values.*std::get<1>(row.field));
            break;
        case SettingKind::Text: {
            const std::string& v = values.*std::get<2>(row.field);
            // A value that starts with a comment character stays a value only
            // right after the '=': after a blank it would start a comment.
            const bool comment_start = !v.empty() && (v[0] == ';' || v[0] == '#');
            t += v.empty() ? row.key + " =" : row.key + (comment_start ? " =" : " = ") + v;
            // The word list is dropped again on reading, because blanks stand before its ';' and
            // cut_comment ends the value there.
            if (!row.allowed.empty()) t += "    ; " + join(row.allowed, " | ");
            break;
        }
        }
        t += "\n";
    }
    return t;
}

// The text goes to a sibling file that is then renamed over the target, so a failed write leaves
// the old file as it was. The folder has to exist already, as none is created here.
bool settings_write(const std::filesystem::path& path, const Settings& values) {
    const std::string text = settings_text(values);
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    std::error_code ec;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the buffered bytes, so a full disk shows up in the check below and not
        // after the rename.
        out.close();
        if (!out) {
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

// Has to run before settings_load_or_create: it overwrites the live value, so a later call would
// replace what the file said. The value is not checked against the allowed words, and the note
// matters only when the file is written.
void settings_set_audio_microcode_default(const std::string& value, const std::string& why) {
    settings().audio_microcode = value;
    audio_microcode_default_note() = why;
}

// Fills settings() from the file, or creates the file from the defaults when there is none. A file
// that exists but cannot be read is left alone, not overwritten. Failures to read or write are
// printed and the values in memory stay in use, while a failed existence check throws.
void settings_load_or_create() {
    const std::filesystem::path path = settings_path();
    std::error_code ec;
    // A plain missing file gives false with ec clear, so ec is set only for other errors, such as
    // a folder that may not be searched.
    bool exists = std::filesystem::exists(path, ec);
    // A name the host cannot hold counts as missing, like a missing file or folder.
    if (ec == std::errc::filename_too_long) {
        exists = false;
        ec.clear();
    }
    if (ec) throw std::filesystem::filesystem_error("exists", path, ec);
    if (exists) {
        std::vector<std::string> problems;
        std::string why;
        if (settings_parse(path, settings(), &problems, why)) {
            std::printf("[settings] loaded %s\n", path.c_str());
        } else {
            std::printf("[settings] couldn't read %s: %s; using defaults\n", path.c_str(), why.c_str());
        }
        for (const std::string& p : problems) std::printf("[settings] %s\n", p.c_str());
    } else if (settings_write(path, settings())) {
        std::printf("[settings] wrote default settings to %s\n", path.c_str());
    } else {
        std::printf("[settings] couldn't write %s; using defaults\n", path.c_str());
    }
}

}  // namespace skf
