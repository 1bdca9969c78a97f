/*
 * Merges keyboard, scripted, timed and gamepad input into one PadSample per port for the game to
 * read. build_key_map() turns the settings into a scancode table and set_key_map() installs it.
 * sample_input() then reads SDL's state and passes it to sample_input_from(), which builds a new
 * set of pads and publishes it in g_pads, where get_input() finds it. g_input_mutex guards g_pads
 * and the gamepad list, but not the key map, which must be installed before sampling starts or on
 * the sampling thread. A gamepad's place in the list filled by open_gamepads() is its port number
 * for input, rumble and device queries.
 */
#include "skf/controls.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace skf {

// While set, each sample adds the presses of apply_autopress() to port 0.
bool autopress_enabled = false;

namespace {

// sample_input() fills these arrays by SDL's enum values, so an SDL with a different number of
// buttons or axes must stop the build rather than run past their ends.
static_assert(sizeof(GamepadReading::buttons) / sizeof(bool) == SDL_CONTROLLER_BUTTON_MAX);
static_assert(sizeof(GamepadReading::axes) / sizeof(int16_t) == SDL_CONTROLLER_AXIS_MAX);

// Fraction of full travel treated as rest: raw 4915 reads as 0 and 4916 as about 0.15. Values
// beyond it are not rescaled.
constexpr float kDeadZone = 0.15f;

using S = Settings;
// Each row ties an action to button bits or a stick direction, with key lists for the two fixed
// layouts and the Settings member that a custom layout reads. An empty list leaves the action
// unbound. Row order also decides which of two opposite stick keys wins in apply_keyboard().
constexpr KeyBinding kBindings[] = {
    {"a", kButtonA, kStickNone, "X", "X", &S::a},
    {"b", kButtonB, kStickNone, "C", "Z", &S::b},
    {"hold", kButtonL, kStickNone, "Q", "C, Shift", &S::hold},
    {"start", kButtonStart, kStickNone, "Enter", "Enter, P", &S::start},
    {"dpad_up", kButtonDpadUp, kStickNone, "Up", "Up, Space", &S::dpad_up},
    {"dpad_down", kButtonDpadDown, kStickNone, "Down", "Down", &S::dpad_down},
    {"dpad_left", kButtonDpadLeft, kStickNone, "Left", "Left", &S::dpad_left},
    {"dpad_right", kButtonDpadRight, kStickNone, "Right", "Right", &S::dpad_right},
    {"z", kButtonZ, kStickNone, "Z", "V", &S::z},
    {"r", kButtonR, kStickNone, "E", "E", &S::r},
    {"c_up", kButtonCUp, kStickNone, "I", "I", &S::c_up},
    {"c_down", kButtonCDown, kStickNone, "K", "K", &S::c_down},
    {"c_left", kButtonCLeft, kStickNone, "J", "J", &S::c_left},
    {"c_right", kButtonCRight, kStickNone, "L", "L", &S::c_right},
    {"stick_up", 0, kStickUp, "W", "", &S::stick_up},
    {"stick_down", 0, kStickDown, "S", "", &S::stick_down},
    {"stick_left", 0, kStickLeft, "A", "", &S::stick_left},
    {"stick_right", 0, kStickRight, "D", "", &S::stick_right},
};

// alias must be in lower case, because lookup_key() lowers the name before comparing; key is a
// name SDL knows.
struct Alias {
    const char* alias;
    const char* key;
};
// Key lists are split at commas, so the comma key can only be bound through its alias.
constexpr Alias kAliases[] = {
    {"enter", "Return"},       {"esc", "Escape"},        {"shift", "Left Shift"},   {"lshift", "Left Shift"},
    {"rshift", "Right Shift"}, {"ctrl", "Left Ctrl"},    {"control", "Left Ctrl"},  {"lctrl", "Left Ctrl"},
    {"rctrl", "Right Ctrl"},   {"alt", "Left Alt"},      {"lalt", "Left Alt"},      {"ralt", "Right Alt"},
    {"grave", "`"},            {"semicolon", ";"},       {"comma", ","},            {"period", "."},
    {"dot", "."},              {"slash", "/"},           {"backslash", "\\"},       {"minus", "-"},
    {"equals", "="},           {"hash", "#"},            {"quote", "'"},            {"leftbracket", "["},
    {"rightbracket", "]"},     {"spacebar", "Space"},
};
static_assert(std::size(kAliases) == 26);

// Guards the shared records and the gamepad list.
std::mutex g_input_mutex;
PadSample g_pads[kPortCount];
std::vector<SDL_GameController*> g_gamepads;

std::vector<KeyMapEntry> g_key_map;
// The script is read once, at the first sample; later changes to the file or the environment have
// no effect.
std::once_flag g_script_once;
std::vector<InputScriptEntry> g_script;

std::string lower(std::string s) {
    // std::tolower is undefined for negative values, which a plain char can hold, hence the
    // unsigned step.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim_blanks(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Aliases are tried first, in any letter case. Other names go to SDL as written, and it returns
// SDL_SCANCODE_UNKNOWN for those it does not know.
SDL_Scancode lookup_key(const std::string& name) {
    const std::string l = lower(name);
    for (const Alias& a : kAliases) {
        if (l == a.alias) return SDL_GetScancodeFromName(a.key);
    }
    return SDL_GetScancodeFromName(name.c_str());
}

// Raw -32768 comes out slightly below -1, which is why apply_gamepad() clamps the stick.
float axis_value(int16_t raw) { return static_cast<float>(raw) / 32767.0f; }

float dead_zoned(int16_t raw) {
    const float v = axis_value(raw);
    return std::fabs(v) < kDeadZone ? 0.0f : v;
}

bool rumble_enabled() {
    // Decided at the first call and kept for the run. The variable only has to exist; its value is
    // not looked at, so even "0" turns rumble on.
    static const bool enabled = settings().rumble || std::getenv("SKF_RUMBLE") != nullptr;
    return enabled;
}

}  // namespace

std::span<const KeyBinding> key_bindings() { return kBindings; }

// A layout that is neither "custom" nor "modern" gets the classic keys. Each accepted key adds its
// own entry, so an action may have several keys and a key may serve several actions. Rejected
// names are reported and skipped without losing the rest of the list.
std::vector<KeyMapEntry> build_key_map(const Settings& s) {
    const bool custom = s.layout == "custom";
    const bool modern = s.layout == "modern";
    std::vector<KeyMapEntry> map;
    std::string summary;
    for (const KeyBinding& row : kBindings) {
        const std::string list = custom ? s.*row.custom : modern ? row.modern : row.classic;
        std::string keys;
        size_t pos = 0;
        // The last name ends at list.size(), which moves pos one past it and ends the loop. "C,
        // Shift" has 8 characters: "C" ends at 1, then " Shift" ends at 8 and is trimmed, and pos
        // becomes 9.
        while (pos <= list.size()) {
            size_t comma = list.find(',', pos);
            if (comma == std::string::npos) comma = list.size();
            const std::string name = trim_blanks(list.substr(pos, comma - pos));
            pos = comma + 1;
            if (name.empty()) continue;
            const SDL_Scancode sc = lookup_key(name);
            if (sc == SDL_SCANCODE_UNKNOWN) {
                std::printf("[input] [keyboard] %s: unknown key '%s', ignored\n", row.action, name.c_str());
                continue;
            }
            if (sc == SDL_SCANCODE_ESCAPE && s.escape_quits) {
                std::printf("[input] [keyboard] %s: Escape quits the game; set escape_quits = false to bind it\n",
                            row.action);
                continue;
            }
            if (sc == SDL_SCANCODE_F3 || sc == SDL_SCANCODE_F4 || sc == SDL_SCANCODE_F11) {
                std::printf("[input] [keyboard] %s: %s is reserved for the port's shortcuts, ignored\n", row.action,
                            name.c_str());
                continue;
            }
            map.push_back({static_cast<int32_t>(sc), row.buttons, row.stick});
            if (!keys.empty()) keys += "/";
            keys += SDL_GetScancodeName(sc);
        }
        if (!keys.empty()) {
            if (!summary.empty()) summary += ", ";
            summary += std::string(row.action) + "=" + keys;
        }
    }
    std::printf("[input] keyboard layout %s: %s\n", s.layout.c_str(), summary.c_str());
    return map;
}

void set_key_map(std::vector<KeyMapEntry> map) { g_key_map = std::move(map); }

// Each line holds a start and an end in seconds and the button bits in hexadecimal: "1.5 2.0 1000"
// holds 0x1000 from 1.5 s until just before 2.0 s. Lines that do not parse are skipped, and an
// unset variable or a file that cannot be opened gives an empty script.
std::vector<InputScriptEntry> load_input_script() {
    std::vector<InputScriptEntry> script;
    const char* path = std::getenv("SKF_INPUT_SCRIPT");
    if (!path) return script;
    std::FILE* f = std::fopen(path, "r");
    if (!f) return script;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        double start = 0, end = 0;
        unsigned int bits = 0;
        if (std::sscanf(line, "%lf %lf %x", &start, &end, &bits) == 3) {
            script.push_back({start, end, static_cast<uint16_t>(bits & 0xFFFF)});
        }
    }
    std::fclose(f);
    return script;
}

// Buttons add up, but a stick direction overwrites its axis. With the order of kBindings, down
// therefore beats up and right beats left when both are held.
void apply_keyboard(std::span<const KeyMapEntry> map, std::span<const uint8_t> keys, PadSample& pad) {
    for (const KeyMapEntry& e : map) {
        if (e.scancode < 0 || static_cast<size_t>(e.scancode) >= keys.size() || !keys[e.scancode]) continue;
        pad.buttons |= e.buttons;
        switch (e.stick) {
        case kStickUp: pad.y = 1.0f; break;
        case kStickDown: pad.y = -1.0f; break;
        case kStickLeft: pad.x = -1.0f; break;
        case kStickRight: pad.x = 1.0f; break;
        default: break;
        }
    }
}

void apply_script(std::span<const InputScriptEntry> script, double t, PadSample& pad) {
    for (const InputScriptEntry& e : script) {
        // The end is exclusive, so entries that meet at one instant do not overlap. Entries that
        // do overlap combine their buttons.
        if (e.start <= t && t < e.end) pad.buttons |= e.buttons;
    }
}

// Repeats every 2 seconds, with each press held for 0.2 s so that the game can also see a release.
// At t = 4.1 the remainder is 0.1 and Start is down; at 5.1 it is 1.1 and A is down.
void apply_autopress(double t, PadSample& pad) {
    const double f = std::fmod(t, 2.0);
    if (f < 0.2) pad.buttons |= kButtonStart;
    if (f >= 1.0 && f < 1.2) pad.buttons |= kButtonA;
}

// Adds to what the pad already holds instead of replacing it, so the keyboard and the first
// gamepad can be used together on port 0.
void apply_gamepad(const GamepadReading& in, PadSample& pad) {
    pad.connected = true;
    const auto down = [&](SDL_GameControllerButton b) { return in.buttons[b]; };
    uint16_t bits = 0;
    if (down(SDL_CONTROLLER_BUTTON_A)) bits |= kButtonA;
    if (down(SDL_CONTROLLER_BUTTON_B) || down(SDL_CONTROLLER_BUTTON_X)) bits |= kButtonB;
    if (down(SDL_CONTROLLER_BUTTON_START) || down(SDL_CONTROLLER_BUTTON_BACK)) bits |= kButtonStart;
    if (down(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)) bits |= kButtonL;
    if (down(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)) bits |= kButtonR;
    if (down(SDL_CONTROLLER_BUTTON_DPAD_UP)) bits |= kButtonDpadUp;
    if (down(SDL_CONTROLLER_BUTTON_DPAD_DOWN)) bits |= kButtonDpadDown;
    if (down(SDL_CONTROLLER_BUTTON_DPAD_LEFT)) bits |= kButtonDpadLeft;
    if (down(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) bits |= kButtonDpadRight;

    const float lt = dead_zoned(in.axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT]);
    const float rt = dead_zoned(in.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT]);
    // Either trigger works as Z once it passes 0.3 of its travel, a raw value of 9831 or more.
    if (lt > 0.3f || rt > 0.3f) bits |= kButtonZ;

    const float rx = dead_zoned(in.axes[SDL_CONTROLLER_AXIS_RIGHTX]);
    const float ry = dead_zoned(in.axes[SDL_CONTROLLER_AXIS_RIGHTY]);
    // SDL's vertical axes grow downwards, so a negative value means up. The left stick is negated
    // below for the same reason, since the pad's y is positive upwards.
    if (ry < -0.5f) bits |= kButtonCUp;
    if (ry > 0.5f) bits |= kButtonCDown;
    if (rx < -0.5f) bits |= kButtonCLeft;
    if (rx > 0.5f) bits |= kButtonCRight;
    pad.buttons |= bits;

    const float lx = std::clamp(dead_zoned(in.axes[SDL_CONTROLLER_AXIS_LEFTX]), -1.0f, 1.0f);
    const float ly = -std::clamp(dead_zoned(in.axes[SDL_CONTROLLER_AXIS_LEFTY]), -1.0f, 1.0f);
    // On each axis the larger deflection wins. A held stick key gives 1.0, which the clamped
    // gamepad value cannot exceed, so a drifting stick never weakens it.
    if (std::fabs(lx) > std::fabs(pad.x)) pad.x = lx;
    if (std::fabs(ly) > std::fabs(pad.y)) pad.y = ly;
}

void sample_input_from(std::span<const uint8_t> keys, double t, std::span<const GamepadReading> gamepads) {
    std::call_once(g_script_once, [] { g_script = load_input_script(); });
    // Starting from new records lets released buttons disappear. Port 0 is always connected, so
    // the game can be played from the keyboard alone.
    PadSample pads[kPortCount];
    pads[0].connected = true;
    apply_keyboard(g_key_map, keys, pads[0]);
    apply_script(g_script, t, pads[0]);
    if (autopress_enabled) apply_autopress(t, pads[0]);
    for (size_t i = 0; i < gamepads.size() && i < kPortCount; ++i) apply_gamepad(gamepads[i], pads[i]);
    // Locked only for the copy, so a reader gets either the whole previous sample or the whole new
    // one.
    std::lock_guard lock(g_input_mutex);
    std::copy(std::begin(pads), std::end(pads), g_pads);
}

// SDL updates the keyboard array when events are pumped, so that must happen before each sample.
void sample_input() {
    int count = 0;
    const uint8_t* state = SDL_GetKeyboardState(&count);
    GamepadReading readings[kPortCount];
    size_t n = 0;
    {
        // This scope has to end before sample_input_from() runs: it locks the same mutex, which is
        // not recursive, and would deadlock.
        std::lock_guard lock(g_input_mutex);
        for (; n < g_gamepads.size() && n < kPortCount; ++n) {
            SDL_GameController* gc = g_gamepads[n];
            for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
                readings[n].buttons[b] = SDL_GameControllerGetButton(gc, static_cast<SDL_GameControllerButton>(b));
            }
            for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
                readings[n].axes[a] = SDL_GameControllerGetAxis(gc, static_cast<SDL_GameControllerAxis>(a));
            }
        }
    }
    const double t = static_cast<double>(SDL_GetTicks64()) / 1000.0;
    sample_input_from(std::span<const uint8_t>(state, state ? static_cast<size_t>(count) : 0), t,
                      std::span<const GamepadReading>(readings, n));
}

// Closes and reopens everything, so after a device comes or goes the ports follow SDL's current
// order. The lock keeps other threads from using a handle that is being closed.
void open_gamepads() {
    std::lock_guard lock(g_input_mutex);
    for (SDL_GameController* gc : g_gamepads) SDL_GameControllerClose(gc);
    g_gamepads.clear();
    const int joysticks = SDL_NumJoysticks();
    for (int i = 0; i < joysticks; ++i) {
        // Joysticks without a controller mapping in SDL are passed over and take up no port.
        if (!SDL_IsGameController(i)) continue;
        if (SDL_GameController* gc = SDL_GameControllerOpen(i)) g_gamepads.push_back(gc);
    }
    std::printf("[sdl] %u gamepad(s) connected\n", static_cast<unsigned>(g_gamepads.size()));
}

// Does nothing, as the state is collected by sample_input(); get_input() returns the last
// published sample.
void poll_input() {}

bool get_input(int port, uint16_t* buttons, float* x, float* y) {
    if (port < 0 || port >= kPortCount) return false;
    std::lock_guard lock(g_input_mutex);
    const PadSample& p = g_pads[port];
    // The outputs are written only for a connected port; on false they keep the caller's values.
    if (p.connected) {
        *buttons = p.buttons;
        *x = p.x;
        *y = p.y;
    }
    return p.connected;
}

void set_rumble(int port, bool on) {
    std::lock_guard lock(g_input_mutex);
    if (port < 0 || static_cast<size_t>(port) >= g_gamepads.size()) return;
    if (on) {
        // Both motors run at 0xC000 of 0xFFFF, about 75%, for 1000 ms. A longer rumble needs
        // another call before that time is up.
        SDL_GameControllerRumble(g_gamepads[port], 0xC000, 0xC000, 1000);
    } else {
        SDL_GameControllerRumble(g_gamepads[port], 0, 0, 0);
    }
}

hostos::ConnectedDeviceInfo get_connected_device_info(int port) {
    // Read before locking, so the first call's settings lookup does not run under the input mutex.
    const bool rumble = rumble_enabled();
    std::lock_guard lock(g_input_mutex);
    // Port 0 counts as present even without a gamepad, to match the sampling. It may then report
    // rumble too, in which case set_rumble() simply returns.
    if (port != 0 && (port < 0 || static_cast<size_t>(port) >= g_gamepads.size())) return {0, 0};
    return {1, rumble ? 1u : 0u};
}

}  // namespace skf
