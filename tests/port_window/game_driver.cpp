/*
 * Plays a running game from outside: it reads the program's guest memory, sends keys with
 * `xdotool` and waits for conditions to hold. `state` attaches to the guest memory on demand, and
 * until that succeeds the plain readers return fallback values. The waits go through `wait_for`,
 * which also keeps the frame count current by calling `built`. To follow a game to its end,
 * `note_play_state_seen` must be called first, since `game_set_up`, `player_record`, `player_end`
 * and `game_ended` build on the frame it records.
 */
#include "game_driver.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace game_driver {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string PlayerEnd::said() const {
    return "topped out " + std::to_string(topped_out) + ", end requested " + std::to_string(end_requested) +
           ", phase " + std::to_string(phase) + ", alive " + std::to_string(alive) + " at retrace " +
           std::to_string(retrace);
}

Driver::Driver(test_support::ChildProcess& child) : child_(child), started_(Clock::now()) {}

std::optional<uint8_t> Driver::state() {
    if (!guest_) {
        guest_.emplace(child_.pid());
        if (!guest_->attach()) {
            // A view that failed to attach is dropped, so the next call tries again from the
            // start.
            guest_.reset();
            return std::nullopt;
        }
    }
    return guest_->u8(screen_state);
}

// 0xFF stands for an unreadable byte and cannot be told apart from a real 0xFF, while `u32` falls
// back to 0.
uint8_t Driver::u8(uint32_t address) { return guest_ ? guest_->u8(address).value_or(0xFF) : 0xFF; }

uint16_t Driver::u16(uint32_t address) {
    const uint32_t word = u32(address & ~3u);
    // The upper half of a word lies at the lower address: for the word 0x12345678, offset 0 gives
    // 0x1234 and offset 2 gives 0x5678.
    return uint16_t((address & 2) ? word : word >> 16);
}

uint32_t Driver::u32(uint32_t address) { return guest_ ? guest_->u32(address).value_or(0) : 0; }

float Driver::f32(uint32_t address) {
    const uint32_t bits = u32(address);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double Driver::seconds() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

// The count a build stores as it starts changes once per frame, and a frame
// takes far longer than the driver's poll.
uint64_t Driver::built() {
    if (guest_) {
        // A failed read repeats the last count, so it is not taken for a new frame.
        const uint32_t count = guest_->u32(build_start_count).value_or(last_build_count_);
        // Any change adds one, however large it is, so frames are counted correctly only while
        // this is polled more often than the game builds them.
        if (count != last_build_count_) ++built_;
        last_build_count_ = count;
    }
    return built_;
}

bool Driver::wait_for(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    // The limit is tested between polls, so a condition that itself waits can run past it. Once
    // the program has ended the result is false.
    while (Clock::now() < until && child_.running()) {
        built();
        if (condition()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

bool Driver::wait_frames(uint32_t n) {
    const uint64_t from = built();
    return wait_for([&] { return built() - from >= n; }, 300s);
}

testing::AssertionResult Driver::await(const std::string& what, const std::function<bool()>& holds,
                                       const std::function<std::string()>& seen, std::chrono::seconds limit) {
    const double from = seconds();
    if (wait_for(holds, limit)) return testing::AssertionSuccess();
    // Taken before the message is put together, to tell a program that ended from a wait that ran
    // out.
    const bool ended = !child_.running();
    return testing::AssertionFailure() << (ended ? "the program ended" : "the wait ran out") << " after "
                                       << int(seconds() - from) << " s of waiting for " << what << " (screen state "
                                       << int(state().value_or(0xFF)) << ", " << built()
                                       << " frames built in all); last seen: " << seen();
}

// The pointer is moved into the window first, which gives it the keyboard
// without a window manager.
void Driver::press(const std::string& key) {
    const uint32_t bit = button_of(key);
    if (!guest_) {
        ADD_FAILURE() << "a press of " << key << " before the program's guest memory was found";
        return;
    }
    const auto held = [&] { return (guest_->u32(pad1_record + pad_held).value_or(0) & bit) != 0; };
    const double at = seconds();
    std::system("xdotool mousemove 100 100");
    std::system(("xdotool keydown " + key).c_str());
    // The key stays down until the game's own pad record shows the button; a quick tap could fall
    // between two of its reads.
    const bool seen = wait_for(held, 60s);
    std::system(("xdotool keyup " + key).c_str());
    // Waiting for the release makes the next press of the same key a new one for the game.
    const bool released = wait_for([&] { return !held(); }, 60s);
    std::printf("[ press    ] %8.2f s %-6s in state %d%s\n", at, key.c_str(), int(state().value_or(0xFF)),
                seen && released ? "" : seen ? " (release not seen)" : " (not seen)");
    std::fflush(stdout);
}

uint32_t Driver::button_of(const std::string& key) {
    if (key == "x") return 0x8000;       // A
    if (key == "Return") return 0x1000;  // START
    if (key == "Up") return 0x0800;
    if (key == "Down") return 0x0400;
    if (key == "Left") return 0x0200;
    if (key == "Right") return 0x0100;
    ADD_FAILURE() << "no button for the key " << key;
    return 0;
}

bool Driver::press_until(const std::string& key, const std::function<bool()>& condition, uint32_t patience) {
    return wait_for(
        [&] {
            if (condition()) return true;
            press(key);
            const uint64_t from = built();
            // The wait ends when the condition holds or `patience` frames have passed; the last
            // check tells these apart, and false makes the outer loop press again.
            return wait_for([&] { return condition() || built() - from >= patience; }, 300s) && condition();
        },
        300s);
}

bool Driver::page_shown() {
    return state() == state_menus && f32(menu_reveal) == 1.0f && u32(scene_view_state) == 2;
}

void Driver::note_play_state_seen() {
    // Remembers the frame count at this moment, so that `game_set_up` can tell when a later frame
    // has been built.
    play_seen_at_ = guest_ ? guest_->u32(frames_built) : std::nullopt;
    play_set_up_reported_ = false;
    end_seen_.reset();
}

std::optional<uint32_t> Driver::game_set_up() {
    if (!play_seen_at_ || !guest_) return std::nullopt;
    const std::optional<uint32_t> now = guest_->u32(frames_built);
    // The records are not read in the frame where the play state was noticed. If it was seen at
    // frame 500, the result stays empty at 500 and becomes 501 with the next one.
    if (!now || *now == *play_seen_at_) return std::nullopt;
    if (!play_set_up_reported_) {
        play_set_up_reported_ = true;
        std::printf("[ game     ] %8.2f s set up, %u frames built since the play state, at retrace %u\n", seconds(),
                    *now - *play_seen_at_, guest_->u32(retrace_count).value_or(0));
        std::fflush(stdout);
    }
    return now;
}

uint32_t Driver::player_record() {
    // 0 means there is no record to read yet, so callers must test for it before adding offsets.
    if (state() != state_play || !game_set_up()) return 0;
    return u32(first_player_record);
}

std::optional<PlayerEnd> Driver::player_end() {
    if (!guest_ || state() != state_play) return std::nullopt;
    const std::optional<uint32_t> built_now = game_set_up();
    const uint32_t record = u32(first_player_record);
    if (!built_now || record == 0) return std::nullopt;
    PlayerEnd e;
    e.built = *built_now;
    e.retrace = u32(retrace_count);
    e.alive = u8(record + player_alive);
    e.topped_out = u8(record + player_topped_out);
    e.end_requested = u8(record + player_end_requested);
    e.phase = u8(record + player_phase);
    return e;
}

std::optional<std::pair<PlayerEnd, PlayerEnd>> Driver::game_ended() {
    const std::optional<PlayerEnd> now = player_end();
    if (!now || !now->ended()) {
        // If the end no longer shows, the earlier sighting is discarded and the count starts over.
        end_seen_.reset();
        return std::nullopt;
    }
    if (!end_seen_) end_seen_ = now;
    // The end must be seen in two different frames. First seen at frame 812, it gives nothing
    // while the count is still 812; at 813 both snapshots are returned, the first sighting and the
    // current one.
    if (end_seen_->built == now->built) return std::nullopt;
    return std::pair{*end_seen_, *now};
}

}  // namespace game_driver
