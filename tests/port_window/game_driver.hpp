#pragma once
// The whole program under X, driven as a player drives it and followed
// through the game's own state instead of a clock: the screen it runs, the
// frames it builds, its controller record and its player record, read from
// its guest memory. Presses are X key events to its window (the keyboard path
// of the port's input, in its classic layout: X is A, Return is START), each
// held until the game's poll of controller 1 shows the button down and
// released until it shows it up, so the game takes it as one new press at
// any frame rate. A loaded machine then changes how long a run takes, not
// what the game is given.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "support/running_program.hpp"

namespace game_driver {

constexpr uint32_t screen_state = 0x800CFEE8;       // u8: the screen the game runs
constexpr uint32_t build_start_count = 0x801295E8;  // u32: the console count as a frame's build starts
constexpr uint32_t frames_built = 0x800CFED8;       // u32: frames built, counted as each build ends
constexpr uint32_t retrace_count = 0x8010BE1C;      // u32: the scheduler's count of display retraces
constexpr uint32_t pad1_record = 0x8011EF30;        // controller 1's record
constexpr uint32_t pad_held = 0x20;                 // u32: its buttons as of the last poll
constexpr uint32_t intro_phase = 0x800D31D8;        // s32: 4 while the still is held
constexpr uint32_t intro_hold_frames = 0x800D31E4;  // s32
constexpr uint32_t menu_reveal = 0x800D3E2C;        // f32: 1.0 once a page's items are fully shown
constexpr uint32_t scene_view_state = 0x801291E4;   // u32: 2 once the page's tiles have flown in and it is flat
// The one player's record (the session's first record pointer) and the
// fields that say how its game stands: alive stays 1 until the rules end the
// game, which they do by requesting the end (phase 8) and clearing it.
constexpr uint32_t first_player_record = 0x8011EB2C;
constexpr uint32_t player_alive = 0x02, player_phase = 0x08, player_topped_out = 0x0B, player_end_requested = 0x14;
constexpr uint8_t state_logos = 1, state_intro = 3, state_menus = 4, state_play = 9, state_end = 10;

// How the one player's game stands, as its record says.
struct PlayerEnd {
    uint32_t built = 0, retrace = 0;
    int alive = 0, topped_out = 0, end_requested = 0, phase = 0;
    bool ended() const { return alive == 0 && end_requested == 1; }
    std::string said() const;
};

class Driver {
public:
    // The child must have been started; the run's seconds count from here.
    explicit Driver(test_support::ChildProcess& child);

    // The screen state, nothing until the program has reserved its guest
    // space (the first look for it attaches).
    std::optional<uint8_t> state();
    // Guest values; 0 (0xFF for a byte) while nothing can be read.
    uint8_t u8(uint32_t address);
    uint16_t u16(uint32_t address);
    uint32_t u32(uint32_t address);
    int32_t s32(uint32_t address) { return int32_t(u32(address)); }
    float f32(uint32_t address);
    // Lets go of the guest memory, as before the program is ended.
    void detach() { guest_.reset(); }
    double seconds() const;

    // The frames the game has built, as far as the driver has seen them.
    uint64_t built();
    // Waits until the condition holds, at most `limit` of wall time; false
    // also once the program has ended.
    bool wait_for(const std::function<bool()>& condition, std::chrono::seconds limit);
    // Lets the game build `n` more frames.
    bool wait_frames(uint32_t n);
    // As wait_for, for a state the run cannot go on without: when the wait
    // runs out the result says what it waited for, for how long, and what
    // `seen` last said.
    testing::AssertionResult await(const std::string& what, const std::function<bool()>& holds,
                                   const std::function<std::string()>& seen,
                                   std::chrono::seconds limit = std::chrono::seconds(300));

    // One press of a key, taken by the game as one new press.
    void press(const std::string& key);
    // Presses the key until the condition holds, giving the game `patience`
    // built frames after each press to act on it (a screen may fade out
    // before it changes, and a press in that time would reach the next one).
    bool press_until(const std::string& key, const std::function<bool()>& condition, uint32_t patience = 30);

    // A menu page whose items are fully shown and whose tiles have landed.
    bool page_shown();

    // A game's records are read only once the game has written them. The
    // build in which the menus store the play state sets the new session up
    // before it ends, and until then the record pointer may lead into what
    // the last game left in freed memory: its record at the same address,
    // its well topped out. So the frames built are noted when the play state
    // is first seen, and the records count from the first build that ends
    // after that.
    void note_play_state_seen();
    // The frames built so far once the game is set up, nothing before.
    std::optional<uint32_t> game_set_up();
    // The one player's record once the game is set up, 0 before.
    uint32_t player_record();
    std::optional<PlayerEnd> player_end();
    // The game's end, counted only once its record has shown it in two
    // different frames: the first look that showed it and the latest.
    std::optional<std::pair<PlayerEnd, PlayerEnd>> game_ended();

private:
    static uint32_t button_of(const std::string& key);

    test_support::ChildProcess& child_;
    std::optional<test_support::GuestView> guest_;
    std::chrono::steady_clock::time_point started_;
    uint32_t last_build_count_ = 0;
    uint64_t built_ = 0;
    std::optional<uint32_t> play_seen_at_;
    bool play_set_up_reported_ = false;
    std::optional<PlayerEnd> end_seen_;
};

}  // namespace game_driver
