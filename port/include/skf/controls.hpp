#pragma once
// Keyboard and gamepads as the console's four controller ports.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hostos/callbacks.hpp"
#include "skf/settings.hpp"

namespace skf {

// Console button bits.
enum : uint16_t {
    kButtonA = 0x8000,
    kButtonB = 0x4000,
    kButtonZ = 0x2000,
    kButtonStart = 0x1000,
    kButtonDpadUp = 0x0800,
    kButtonDpadDown = 0x0400,
    kButtonDpadLeft = 0x0200,
    kButtonDpadRight = 0x0100,
    kButtonL = 0x0020,
    kButtonR = 0x0010,
    kButtonCUp = 0x0008,
    kButtonCDown = 0x0004,
    kButtonCLeft = 0x0002,
    kButtonCRight = 0x0001,
};

constexpr int kPortCount = 4;

// One controller port's state: stick axes in [-1, 1], y positive upwards.
struct PadSample {
    uint16_t buttons = 0;
    float x = 0.0f;
    float y = 0.0f;
    bool connected = false;
};

enum StickDirection : int32_t { kStickNone = 0, kStickUp = 1, kStickDown = 2, kStickLeft = 3, kStickRight = 4 };

// One row of the keyboard binding table.
struct KeyBinding {
    const char* action;            // also the settings key of its custom list
    uint16_t buttons;
    StickDirection stick;
    const char* classic;
    const char* modern;
    std::string Settings::*custom;
};

// The 18 rows, in map order.
std::span<const KeyBinding> key_bindings();

struct KeyMapEntry {
    int32_t scancode;
    uint16_t buttons;
    int32_t stick;
};

struct InputScriptEntry {
    double start;
    double end;
    uint16_t buttons;
};

// The key map for the settings' layout, escape_quits and key lists. Prints one
// line per rejected key name and the layout summary line.
std::vector<KeyMapEntry> build_key_map(const Settings& s);

// Installs the key map the keyboard sampling uses.
void set_key_map(std::vector<KeyMapEntry> map);

// Set at front-end set-up when SKF_AUTOPRESS is set.
extern bool autopress_enabled;

// The entries of the SKF_INPUT_SCRIPT file (empty without one).
std::vector<InputScriptEntry> load_input_script();

// One gamepad as read from SDL: button states by SDL game-controller button,
// raw axis values by SDL game-controller axis.
struct GamepadReading {
    bool buttons[21] = {};
    int16_t axes[6] = {};
};

// Keyboard into record 0: `keys` is indexed by scancode (nonzero = down).
void apply_keyboard(std::span<const KeyMapEntry> map, std::span<const uint8_t> keys, PadSample& pad);

// Script entries active at t seconds into record 0.
void apply_script(std::span<const InputScriptEntry> script, double t, PadSample& pad);

// The START/A test pattern at t seconds.
void apply_autopress(double t, PadSample& pad);

// One gamepad into its port's record, which becomes connected.
void apply_gamepad(const GamepadReading& pad_in, PadSample& pad);

// One sampling pass from the given key state, time and gamepad readings; the
// result replaces the shared records. The script is loaded on the first pass.
void sample_input_from(std::span<const uint8_t> keys, double t, std::span<const GamepadReading> gamepads);

// One sampling pass from SDL's keyboard state, tick count and open gamepads.
void sample_input();

// Reopens every game controller SDL knows, in joystick index order.
void open_gamepads();

// InputCallbacks.
void poll_input();
bool get_input(int port, uint16_t* buttons, float* x, float* y);
void set_rumble(int port, bool on);
hostos::ConnectedDeviceInfo get_connected_device_info(int port);

}  // namespace skf
