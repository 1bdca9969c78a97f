/*
 * Checks how keyboard state, gamepad readings, an input script and a timed autopress pattern
 * become the button masks and stick values that skf::get_input returns for a port. The usual path
 * is to install a key map with set_key_map, push one synthetic sample through sample_input_from,
 * and read the ports back. The map and the sampled records are process-wide, so each test sets its
 * own before reading. The conversions apply_autopress and apply_gamepad are also called directly
 * on a local PadSample. Tests that depend on a choice made once per process run in death-test
 * children, which answer through their exit code.
 */
#include "skf/controls.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <unistd.h>

namespace {

// One port's answer from get_input, bundled so that connection, buttons and stick can be checked
// together.
struct Port {
    bool connected;
    uint16_t buttons;
    float x, y;
};

// The outputs start with values that no case expects, so an output that get_input leaves unwritten
// on a connected port shows up as 0xEEEE or 9.0 instead of passing as a plausible zero.
Port read_port(int port) {
    Port p{false, 0xEEEE, 9.0f, 9.0f};
    p.connected = skf::get_input(port, &p.buttons, &p.x, &p.y);
    return p;
}

// Builds a keyboard state in the layout of SDL_GetKeyboardState: one byte per scancode, indexed by
// the scancode, 1 for held. Keys that are not listed stay 0.
std::vector<uint8_t> keys_down(std::initializer_list<SDL_Scancode> down) {
    std::vector<uint8_t> keys(SDL_NUM_SCANCODES, 0);
    for (SDL_Scancode sc : down) keys[sc] = 1;
    return keys;
}

// Captures stdout around build_key_map, which prints a summary, and hands the text out if the
// caller asks for it. gtest allows one stdout capture at a time, so a caller must not be capturing
// already.
std::vector<skf::KeyMapEntry> quiet_map(const skf::Settings& s, std::string* printed = nullptr) {
    testing::internal::CaptureStdout();
    auto map = skf::build_key_map(s);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    if (printed) *printed = out;
    return map;
}

int16_t raw(float v) { return static_cast<int16_t>(v * 32767.0f); }

}  // namespace

TEST(Controls, LayoutsDrivePortZero) {
    struct Case {
        const char* layout;
        std::initializer_list<SDL_Scancode> down;
        uint16_t buttons;
        float x, y;
    };
    // Bits are ORed: X and Q in classic give 0x8000 | 0x0020 = 0x8020. Opposite stick keys do not
    // cancel; the entry later in the map wins, so A with D gives x = 1 and W with S gives y = -1.
    // In modern, Up and Space share one bit, while W, A, S, D and Q are bound to nothing.
    const Case cases[] = {
        {"classic", {SDL_SCANCODE_X, SDL_SCANCODE_Q}, 0x8020, 0, 0},
        {"classic", {SDL_SCANCODE_RETURN, SDL_SCANCODE_UP, SDL_SCANCODE_C}, 0x1000 | 0x0800 | 0x4000, 0, 0},
        {"classic", {SDL_SCANCODE_A, SDL_SCANCODE_D}, 0, 1.0f, 0},  // stick_right comes later in the map
        {"classic", {SDL_SCANCODE_W, SDL_SCANCODE_S}, 0, 0, -1.0f},
        {"classic", {SDL_SCANCODE_I, SDL_SCANCODE_K, SDL_SCANCODE_J, SDL_SCANCODE_L, SDL_SCANCODE_E}, 0x001F, 0, 0},
        {"modern", {SDL_SCANCODE_SPACE}, 0x0800, 0, 0},
        {"modern", {SDL_SCANCODE_UP}, 0x0800, 0, 0},
        {"modern", {SDL_SCANCODE_UP, SDL_SCANCODE_SPACE}, 0x0800, 0, 0},
        {"modern", {SDL_SCANCODE_LSHIFT}, 0x0020, 0, 0},
        {"modern", {SDL_SCANCODE_Z, SDL_SCANCODE_V, SDL_SCANCODE_P}, 0x4000 | 0x2000 | 0x1000, 0, 0},
        {"modern", {SDL_SCANCODE_W, SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D, SDL_SCANCODE_Q}, 0, 0, 0},
        {"anything", {SDL_SCANCODE_Q}, 0x0020, 0, 0},  // unknown layouts use the classic keys
    };
    for (const Case& c : cases) {
        skf::Settings s;
        s.layout = c.layout;
        // The map goes in before the sample, so that each case is translated by its own layout and
        // not by the one the previous case left behind.
        skf::set_key_map(quiet_map(s));
        skf::sample_input_from(keys_down(c.down), 0.0, {});
        const Port p = read_port(0);
        EXPECT_TRUE(p.connected);
        EXPECT_EQ(p.buttons, c.buttons) << c.layout;
        // Exact comparison works here because keys deflect the stick to -1, 0 or 1 only, which a
        // float holds exactly.
        EXPECT_EQ(p.x, c.x) << c.layout;
        EXPECT_EQ(p.y, c.y) << c.layout;
    }
    // The samples above passed no gamepads. The keyboard alone connects port 0 and leaves the
    // other ports empty.
    for (int port : {1, 2, 3}) EXPECT_FALSE(read_port(port).connected);
    // 4 and -1 lie outside the four ports, and get_input has to answer false for them too.
    EXPECT_FALSE(read_port(4).connected);
    EXPECT_FALSE(read_port(-1).connected);
}

// Only the a row changes between cases; the other rows keep the defaults of Settings. Each case
// checks the exact printed text and the scancodes that end up on kButtonA, in the order they were
// listed.
TEST(Controls, KeyMapMessagesAndSummary) {
    struct Case {
        const char* a;
        bool escape_quits;
        std::string printed;
        std::vector<int32_t> a_keys;
    };
    // The end of the summary for the untouched rows. When a is left with no keys, its row is
    // omitted and the list starts directly with this text.
    const std::string rest =
        "b=C, hold=Q, start=Return, dpad_up=Up, dpad_down=Down, dpad_left=Left, dpad_right=Right, z=Z, r=E, c_up=I, "
        "c_down=K, c_left=J, c_right=L, stick_up=W, stick_down=S, stick_left=A, stick_right=D\n";
    // Names are split at commas, trimmed and matched without regard to case. A rejected name
    // prints its warning before the summary in the user's own spelling, as with f11, and drops
    // only itself: "f11, Space" still binds Space. An empty item, as in "Nope,,X", is skipped
    // without a message. Escape can be bound only when escape_quits is false.
    const std::vector<Case> cases = {
        {" x , shift ", true, "[input] keyboard layout custom: a=X/Left Shift, " + rest,
         {SDL_SCANCODE_X, SDL_SCANCODE_LSHIFT}},
        {"F3", true,
         "[input] [keyboard] a: F3 is reserved for the port's shortcuts, ignored\n[input] keyboard layout custom: " +
             rest,
         {}},
        {"f11, Space", true,
         "[input] [keyboard] a: f11 is reserved for the port's shortcuts, ignored\n"
         "[input] keyboard layout custom: a=Space, " + rest,
         {SDL_SCANCODE_SPACE}},
        {"Escape", true,
         "[input] [keyboard] a: Escape quits the game; set escape_quits = false to bind it\n"
         "[input] keyboard layout custom: " + rest,
         {}},
        {"esc", false, "[input] keyboard layout custom: a=Escape, " + rest, {SDL_SCANCODE_ESCAPE}},
        {"Nope,,X", true,
         "[input] [keyboard] a: unknown key 'Nope', ignored\n[input] keyboard layout custom: a=X, " + rest,
         {SDL_SCANCODE_X}},
        {"semicolon, GRAVE, backslash, hash, quote, Keypad 0, rctrl, RALT", true,
         "[input] keyboard layout custom: a=;/`/\\/#/'/Keypad 0/Right Ctrl/Right Alt, " + rest,
         {SDL_SCANCODE_SEMICOLON, SDL_SCANCODE_GRAVE, SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_NONUSHASH,
          SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_KP_0, SDL_SCANCODE_RCTRL, SDL_SCANCODE_RALT}},
    };
    for (const Case& c : cases) {
        skf::Settings s;
        s.layout = "custom";
        s.a = c.a;
        s.escape_quits = c.escape_quits;
        std::string printed;
        const auto map = quiet_map(s, &printed);
        EXPECT_EQ(printed, c.printed) << c.a;
        std::vector<int32_t> a_keys;
        // Several keys on one row become several map entries with the same button mask, so walking
        // the map in order gives back the row's key list.
        for (const auto& e : map) {
            if (e.buttons == skf::kButtonA) a_keys.push_back(e.scancode);
        }
        EXPECT_EQ(a_keys, c.a_keys) << c.a;
    }
}

TEST(Controls, EmptyListsBindNothingAndKeysMayDriveSeveralRows) {
    skf::Settings s;
    s.layout = "custom";
    s.c_up = "";
    s.z = "X";  // shares X with A
    std::string printed;
    skf::set_key_map(quiet_map(s, &printed));
    EXPECT_EQ(printed.find("c_up="), std::string::npos);
    skf::sample_input_from(keys_down({SDL_SCANCODE_X, SDL_SCANCODE_I}), 0.0, {});
    EXPECT_EQ(read_port(0).buttons, skf::kButtonA | skf::kButtonZ);

    skf::Settings m;
    m.layout = "modern";
    quiet_map(m, &printed);
    // rfind with position 0 can match only at the start of the string, which makes this a prefix
    // check.
    EXPECT_EQ(printed.rfind("[input] keyboard layout modern: a=X, b=Z, hold=C/Left Shift, start=Return/P, "
                            "dpad_up=Up/Space, ",
                            0),
              0u);
}

namespace {

// Answers through the exit code: 0 if each check held, 1 if one failed, 2 if the script file could
// not be written. Results are gathered in ok instead of leaving early, so that the temporary file
// is removed first.
[[noreturn]] void script_child() {
        char path[] = "/tmp/skf_script_XXXXXX";
        const int fd = mkstemp(path);
        // A line holds a start time, an end time and a hexadecimal mask. "3 4" lacks the mask and
        // "not a line" has no numbers, so both are dropped. 18000 does not fit 16 bits and keeps
        // its low part, 0x8000. Text after the third field is ignored. Five lines therefore give
        // three entries.
        const std::string text = "1.5 2.0 1000\n3 4\nnot a line\n0 10 18000\n2.5 2.75 0020 trailing\n";
        if (write(fd, text.data(), text.size()) != ssize_t(text.size())) std::exit(2);
        close(fd);
        setenv("SKF_INPUT_SCRIPT", path, 1);
        // This direct call checks the parsing. The sampling below is not handed the result; it has
        // to find the script through the same variable.
        const auto script = skf::load_input_script();
        // 1.5 and 2.0 have exact binary values, so comparing the parsed doubles with == is sound.
        bool ok = script.size() == 3 && script[0].start == 1.5 && script[0].end == 2.0 &&
                  script[0].buttons == 0x1000 && script[1].buttons == 0x8000 && script[2].buttons == 0x0020;
        // With an empty key map and no gamepads, the script is the only source of buttons.
        skf::set_key_map({});
        // An entry includes its start and excludes its end, and overlapping entries are ORed. At
        // 1.5 the first entry joins the one that runs from 0 to 10, 0x1000 | 0x8000 = 0x9000, and
        // at 2.0 it is gone again. At 10.0 nothing is active.
        const std::pair<double, uint16_t> at[] = {
            {1.49, 0x8000}, {1.5, 0x9000}, {1.99, 0x9000}, {2.0, 0x8000}, {2.6, 0x8020}, {10.0, 0}};
        for (auto [t, bits] : at) {
            skf::sample_input_from(keys_down({}), t, {});
            uint16_t b = 0;
            float x = 0, y = 0;
            ok = ok && skf::get_input(0, &b, &x, &y) && b == bits;
        }
        unlink(path);
        std::exit(ok ? 0 : 1);
}

}  // namespace

// Death tests here re-run the test in a fresh process, so that the parent's
// once-only state (the loaded script, the rumble choice) is not inherited.
TEST(Controls, InputScriptDrivesPortZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(script_child(), testing::ExitedWithCode(0), "");
}

// A path that cannot be opened and an unset variable give the same result, an empty script.
TEST(Controls, MissingScriptIsEmpty) {
    setenv("SKF_INPUT_SCRIPT", "/nonexistent/script.txt", 1);
    EXPECT_TRUE(skf::load_input_script().empty());
    unsetenv("SKF_INPUT_SCRIPT");
    EXPECT_TRUE(skf::load_input_script().empty());
}

TEST(Controls, AutopressPattern) {
    // The cases follow a two-second cycle: 0x1000 for the first 0.2 s of an even second, 0x8000
    // for the first 0.2 s of an odd one, and nothing in between. 2.1 is 0.1 s into second 2, so
    // 0x1000 is back. The end of a press is exclusive, as 0.2 and 1.2 show.
    const std::pair<double, uint16_t> cases[] = {
        {0.0, 0x1000}, {0.19, 0x1000}, {0.2, 0}, {0.99, 0}, {1.0, 0x8000}, {1.19, 0x8000},
        {1.2, 0},      {2.1, 0x1000},  {3.1, 0x8000},
    };
    for (auto [t, bits] : cases) {
        skf::PadSample p;
        skf::apply_autopress(t, p);
        EXPECT_EQ(p.buttons, bits) << t;
    }
}

TEST(Controls, GamepadMapping) {
    struct Case {
        const char* name;
        std::initializer_list<SDL_GameControllerButton> buttons;
        std::initializer_list<std::pair<SDL_GameControllerAxis, float>> axes;
        uint16_t expect_buttons;
        float x, y;
    };
    // B and X share 0x4000, and Back and Start share 0x1000. A trigger counts as pressed from a
    // point between 0.25 and 0.4, and the right stick sets direction bits from a point between
    // 0.45 and 0.6. SDL's Y axes grow downwards, so the left one is negated: -0.6 gives y = 0.6. A
    // left stick value of 0.1 falls in the dead zone and gives 0.
    const Case cases[] = {
        {"face buttons",
         {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_BACK,
          SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
         {}, 0x8000 | 0x4000 | 0x1000 | 0x0020 | 0x0010, 0, 0},
        {"d-pad",
         {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
          SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_START},
         {}, 0x0F00 | 0x4000 | 0x1000, 0, 0},
        {"unmapped", {SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_GUIDE, SDL_CONTROLLER_BUTTON_LEFTSTICK}, {}, 0, 0,
         0},
        {"trigger 0.25", {}, {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.25f}}, 0, 0, 0},
        {"trigger 0.4", {}, {{SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.4f}}, 0x2000, 0, 0},
        {"right stick up-left", {}, {{SDL_CONTROLLER_AXIS_RIGHTX, -0.6f}, {SDL_CONTROLLER_AXIS_RIGHTY, -0.6f}},
         0x0008 | 0x0002, 0, 0},
        {"right stick down-right", {}, {{SDL_CONTROLLER_AXIS_RIGHTX, 0.9f}, {SDL_CONTROLLER_AXIS_RIGHTY, 0.9f}},
         0x0004 | 0x0001, 0, 0},
        {"right stick half way", {}, {{SDL_CONTROLLER_AXIS_RIGHTX, 0.45f}, {SDL_CONTROLLER_AXIS_RIGHTY, -0.45f}}, 0,
         0, 0},
        {"left stick dead zone", {}, {{SDL_CONTROLLER_AXIS_LEFTX, 0.1f}, {SDL_CONTROLLER_AXIS_LEFTY, -0.6f}}, 0, 0,
         0.6f},
        {"left stick full", {}, {{SDL_CONTROLLER_AXIS_LEFTX, -1.0f}, {SDL_CONTROLLER_AXIS_LEFTY, 1.0f}}, 0, -1.0f,
         -1.0f},
    };
    for (const Case& c : cases) {
        skf::GamepadReading r;
        for (auto b : c.buttons) r.buttons[b] = true;
        for (auto [a, v] : c.axes) r.axes[a] = raw(v);
        skf::PadSample p;
        skf::apply_gamepad(r, p);
        // The record counts as connected even when nothing in the reading maps to a button.
        EXPECT_TRUE(p.connected) << c.name;
        EXPECT_EQ(p.buttons, c.expect_buttons) << c.name;
        // raw cuts to steps of 1/32767, about 0.00003, so the value can miss the written decimal
        // by that much.
        EXPECT_NEAR(p.x, c.x, 1e-4) << c.name;
        EXPECT_NEAR(p.y, c.y, 1e-4) << c.name;
    }
    // The most negative raw value stays within [-1, 1].
    skf::GamepadReading r;
    // Divided by 32767, the scale raw uses, this would come to about -1.00003, just outside the
    // range.
    r.axes[SDL_CONTROLLER_AXIS_LEFTX] = -32768;
    skf::PadSample p;
    skf::apply_gamepad(r, p);
    EXPECT_EQ(p.x, -1.0f);
}

// Port 0 merges the keyboard with the first pad: Q's 0x0020 and the pad's 0x8000 give 0x8020, and
// each stick axis takes the source with the larger deflection. The second pad goes to port 1
// alone.
TEST(Controls, KeyboardAndFirstGamepadShareRecordZero) {
    skf::Settings s;
    skf::set_key_map(quiet_map(s));
    skf::GamepadReading pads[2];
    pads[0].axes[SDL_CONTROLLER_AXIS_LEFTY] = raw(-0.5f);  // half way up
    pads[0].axes[SDL_CONTROLLER_AXIS_LEFTX] = raw(0.7f);
    pads[0].buttons[SDL_CONTROLLER_BUTTON_A] = true;
    pads[1].buttons[SDL_CONTROLLER_BUTTON_START] = true;
    skf::sample_input_from(keys_down({SDL_SCANCODE_W, SDL_SCANCODE_Q}), 0.0, pads);
    Port p0 = read_port(0);
    EXPECT_EQ(p0.buttons, 0x8020);
    EXPECT_EQ(p0.y, 1.0f);  // the keyboard is deflected more
    EXPECT_NEAR(p0.x, 0.7f, 1e-4);
    Port p1 = read_port(1);
    EXPECT_TRUE(p1.connected);
    EXPECT_EQ(p1.buttons, 0x1000);
    EXPECT_FALSE(read_port(2).connected);

    // A later pass without gamepads replaces the records.
    skf::sample_input_from(keys_down({}), 0.0, {});
    EXPECT_FALSE(read_port(1).connected);
    p0 = read_port(0);
    EXPECT_EQ(p0.buttons, 0);
    EXPECT_EQ(p0.y, 0.0f);
}

namespace {

struct RumbleLog {
    std::vector<std::pair<uint16_t, uint16_t>> calls;
};
RumbleLog g_rumble[2];

// The descriptor's userdata is left null, so each virtual pad gets a function of its own that
// knows its log. Returning 0 tells SDL that the rumble succeeded.
int rumble0(void*, Uint16 lo, Uint16 hi) {
    g_rumble[0].calls.push_back({lo, hi});
    return 0;
}
int rumble1(void*, Uint16 lo, Uint16 hi) {
    g_rumble[1].calls.push_back({lo, hi});
    return 0;
}

// Adds a software-only controller and returns its device index, or a negative value on failure.
// With the full axis and button counts, the indices match SDL's controller enums, which
// gamepad_child relies on when it sets inputs by enum value.
int attach_virtual_pad(int (*rumble)(void*, Uint16, Uint16)) {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.Rumble = rumble;
    return SDL_JoystickAttachVirtualEx(&d);
}

std::string open_quietly() {
    testing::internal::CaptureStdout();
    skf::open_gamepads();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

bool same(hostos::ConnectedDeviceInfo a, hostos::ConnectedDeviceInfo b) {
    return a.connected_device == b.connected_device && a.connected_pak == b.connected_pak;
}

}  // namespace

namespace {

// Goes through one run in order: no pads, two pads, rumble, then real sampling. The && chains skip
// their remaining calls once a check has failed, including open_quietly; the exit code is settled
// as 1 by then.
[[noreturn]] void gamepad_child() {
        // This has to come before the first device query, because the rumble choice is made once
        // and would otherwise change the second number reported below.
        unsetenv("SKF_RUMBLE");
        bool ok = SDL_Init(SDL_INIT_GAMECONTROLLER) == 0;
        ok = ok && open_quietly() == "[sdl] 0 gamepad(s) connected\n";
        ok = ok && same(skf::get_connected_device_info(0), {1, 0});  // the keyboard
        ok = ok && same(skf::get_connected_device_info(1), {0, 0});
        skf::set_rumble(0, true);  // no gamepad: nothing happens

        const int j0 = attach_virtual_pad(rumble0);
        attach_virtual_pad(rumble1);
        ok = ok && open_quietly() == "[sdl] 2 gamepad(s) connected\n";
        for (int port = 0; port < 4; ++port) {
            // Two pads fill ports 0 and 1. The keyboard shares port 0 and takes up no port of its
            // own.
            ok = ok && same(skf::get_connected_device_info(port), port < 2 ? hostos::ConnectedDeviceInfo{1, 0}
                                                                           : hostos::ConnectedDeviceInfo{0, 0});
        }
        skf::set_rumble(1, true);
        skf::set_rumble(1, false);
        skf::set_rumble(2, true);
        skf::set_rumble(-1, true);
        using Calls = std::vector<std::pair<uint16_t, uint16_t>>;
        // Switching on drives both motors at 0xC000 and switching off sends zeros. The calls for
        // ports 2 and -1 must leave no trace in either log.
        ok = ok && g_rumble[0].calls.empty() && g_rumble[1].calls == Calls{{0xC000, 0xC000}, {0, 0}};

        // Real sampling reads the open controllers.
        SDL_Joystick* js = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(j0));
        // SDL_JoystickFromInstanceID finds only joysticks that are already open, so js depends on
        // open_gamepads having run.
        SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, -20000);
        SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 30000);
        SDL_JoystickSetVirtualButton(js, SDL_CONTROLLER_BUTTON_A, 1);
        // SDL applies virtual inputs at its next update, so this has to come before the sampling.
        SDL_GameControllerUpdate();
        skf::set_key_map({});
        skf::sample_input();
        uint16_t b = 0;
        float x = 0, y = 0;
        // -20000 / 32767 is about -0.61, which explains the bound of -0.6. The trigger at 30000 is
        // about 0.92, well past its press point, and adds 0x2000 to the A button's 0x8000.
        ok = ok && skf::get_input(0, &b, &x, &y) && b == (0x8000 | 0x2000) && x < -0.6f && y == 0.0f;
        ok = ok && skf::get_input(1, &b, &x, &y) && b == 0 && !skf::get_input(2, &b, &x, &y);
        SDL_Quit();  // releases what SDL's helpers hold, so the leak check stays quiet
        std::exit(ok ? 0 : 1);
}

}  // namespace

// Gamepads are SDL virtual game controllers; the child process keeps each
// run's controller list and once-made choices apart.
TEST(Controls, GamepadsDevicesAndRumble) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(gamepad_child(), testing::ExitedWithCode(0), "");
}

TEST(Controls, RumblePakReportedWhenEnabled) {
    // Turns rumble on in one of two ways, by the setting or by the variable. Each way needs its
    // own process, because the first query fixes the answer.
    const auto child = [](bool from_settings) {
        if (from_settings) {
            skf::settings().rumble = true;
            // Removed so that only the setting can account for the result.
            unsetenv("SKF_RUMBLE");
        } else {
            setenv("SKF_RUMBLE", "", 1);  // any value, even empty
        }
        const bool ok = same(skf::get_connected_device_info(0), {1, 1});
        skf::settings().rumble = false;
        unsetenv("SKF_RUMBLE");
        // Decided once: later changes do not matter.
        std::exit(ok && same(skf::get_connected_device_info(0), {1, 1}) ? 0 : 1);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(child(true), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(child(false), testing::ExitedWithCode(0), "");
}
