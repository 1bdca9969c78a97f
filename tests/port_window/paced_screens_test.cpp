// The screens of a first boot and one-player games, drawn by the real
// renderer on the CPU Vulkan driver under an X server, captured from the
// program's window and compared with their references in
// tests/port_window/reference/ (SKF_UPDATE_REFERENCES=1 writes them from the
// captures instead, never from a blank one).
//
// The run follows the game's own state and the frames it builds instead of a
// clock: the CPU driver compiles shader variants while it draws and the game
// waits for it at the end of each frame, so a slow stretch changes how long
// the run takes but not what it shows. Presses are X key events to the
// program's window (the keyboard path of the port's input, in its classic
// layout: X is A, Return is START), each held for a few built frames and
// released for a few more, so the game samples both. A screen is captured
// once the game's own state says its picture is meant to be still (a page
// fully revealed and flat, the results fully shown) and two captures in a
// row agree; the wait is bounded by time, and a screen that does not settle
// says what it waited for and how its last captures differed. Named regions
// of some screens are then checked pixel by pixel against what the game's
// layout and the cartridge's data say must be there. Every capture is kept
// with the run's output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "screen_image.hpp"
#include "screen_regions.hpp"
#include "support/running_program.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint32_t screen_state = 0x800CFEE8;       // u8: the screen the game runs
constexpr uint32_t build_start_count = 0x801295E8;  // u32: the console count as a frame's build starts
constexpr uint32_t frames_built = 0x800CFED8;       // u32: frames built, counted as each build ends
constexpr uint32_t retrace_count = 0x8010BE1C;      // u32: the scheduler's count of display retraces
constexpr uint32_t play_clock_total = 0x80129370;   // u32: that count as the last frame's build started
constexpr uint32_t intro_phase = 0x800D31D8;        // s32: 4 while the still is held
constexpr uint32_t intro_hold_frames = 0x800D31E4;  // s32
constexpr uint32_t pad1_record = 0x8011EF30;        // controller 1's record
constexpr uint32_t pad_held = 0x20;                 // u32: its buttons as of the last poll
constexpr uint32_t screen_width = 0x800CFD50;       // s32: the width the pages centre their texts in
constexpr uint32_t menu_reveal = 0x800D3E2C;        // f32: 1.0 once a page's items are fully shown
constexpr uint32_t scene_view_state = 0x801291E4;   // u32: 2 once the page's tiles have flown in and it is flat
constexpr uint32_t end_screen_frames = 0x800D0150;  // u32: frames of the results screen so far
constexpr uint32_t end_screen_reveal_frames = 120;  // the results are all shown after these
constexpr uint32_t in_game_step_bound = 30;         // retraces: the most one frame of the second game steps
// The one player's well: the grid's address, its 200 cell pointers (row by
// row, ten to a row) and the fields of a cell, of its block display object
// and of the object's block sprite that say the block lies still.
constexpr uint32_t grid_pointer = 0x8011FBD0, grid_cells = 0x04;
constexpr uint32_t cell_flags = 0x00, cell_kind = 0x01, cell_object = 0x0C;
constexpr uint32_t object_pose = 0x02, object_target = 0x14, pose_bytes = 18;
constexpr uint32_t object_sprite = 40, sprite_fade_frames = 0x02, sprite_colours = 0x04, sprite_alpha = 0x1C,
                   sprite_blend = 0x20, sprite_target_tile = 0x130;
constexpr int well_columns = 10, well_floor_row = 19;
// The one player's record (the session's first record pointer) and the
// fields that say how its game stands: alive stays 1 until the rules end the
// game, which they do by requesting the end (phase 8) and clearing it.
constexpr uint32_t first_player_record = 0x8011EB2C;
constexpr uint32_t player_alive = 0x02, player_phase = 0x08, player_topped_out = 0x0B, player_end_requested = 0x14;
constexpr uint8_t state_logos = 1, state_menus = 4, state_play = 9, state_end = 10;
// The cartridge's image entries the checked regions show.
constexpr uint32_t menu_font = 7, results_font = 8;
constexpr uint32_t main_header = 122, main_header_palette = 123;
constexpr uint32_t theme_corner_picture = 108, theme_corner_palette = 109;
// What the cartridge's pages place: the main page's header and caption, the
// in-game theme's bottom-left picture, the results' first name.
constexpr int main_header_x = 136, main_header_y = 24, main_caption_y = 112;
constexpr int theme_corner_x = 12, theme_corner_y = 252;
constexpr int results_name_x = 46, results_name_y = 90 + 4;
constexpr std::array<int, 4> plain_item = {255, 255, 255, 160}, opaque_white = {255, 255, 255, 255};

// What a screen waits for before its picture counts as still, and, for a
// state that can be lost for good, what says it can no longer come.
struct Still {
    std::string what;
    std::function<bool()> holds;
    std::function<std::optional<std::string>()> lost = [] { return std::optional<std::string>(); };
};

using test_support::file_text;

// Holds each frame of the play screen to a bounded step of the game's clock:
// while this runs, the play clock's count is kept at most `bound` retraces
// behind the scheduler's, as though the display had retraced no more often
// while the frame was drawn, so the game moves on at most that far in any
// frame however slowly it is drawn. The game reads the count once, as a
// frame's build starts; a write that meets that read is taken or not, and the
// step is off by the retraces of one poll at most.
class FrameStepBound {
public:
    FrameStepBound(pid_t pid, uint32_t bound) : guest_(pid), bound_(bound) {}
    uint64_t retraces_held_back() const { return held_back_; }

private:
    void run(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            if (guest_.attach() && guest_.u8(screen_state) == state_play) {
                const std::optional<uint32_t> now = guest_.u32(retrace_count), counted = guest_.u32(play_clock_total);
                if (now && counted && *now - *counted > bound_ && guest_.write_u32(play_clock_total, *now - bound_))
                    held_back_ += *now - bound_ - *counted;
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    test_support::GuestView guest_;
    const uint32_t bound_;
    std::atomic<uint64_t> held_back_{0};
    // Last, so that it stops before the rest goes.
    std::jthread poller_{[this](const std::stop_token& stop) { run(stop); }};
};

class PacedScreens : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        ASSERT_EQ(std::system("command -v xdotool > /dev/null 2>&1"), 0) << "the run needs xdotool (scripts/setup.sh)";
    }

    void start() {
        const fs::path settings = scratch_.path() / "settings.ini";
        // The port's panel of high scores shows over the results from the
        // game's end for a span of wall time, while the results reveal
        // themselves over a count of frames: at a few frames a second the
        // panel would be gone before they are all shown. At its longest the
        // panel stays until the press that leaves the results.
        std::ofstream(settings) << "[display]\nrenderer = vulkan\nresolution = native\n[audio]\naudio_microcode = hle\n"
                                << "[leaderboard]\npanel_seconds = 600\n";
        std::ofstream(layer_settings()) << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                                        << "khronos_validation.log_filename = " << validation_log().string() << "\n"
                                        << "khronos_validation.report_flags = error,warn\n";
        // A 4:3 window at the screen's corner, three times the game's width:
        // the picture fills it, each of the framebuffer's texels covers about
        // three pixels each way, so the one at its centre shows it unmixed for
        // the region checks, and the captures shrink evenly to the compared
        // size.
        const std::vector<std::string> env = test_support::cpu_driver_environment(
            {"SDL_AUDIODRIVER=dummy", "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation",
             "VK_LAYER_SETTINGS_PATH=" + layer_settings().string(), "SKF_WINDOW=0,0,1200,900",
             "SKF_DATA_DIR=" + (scratch_.path() / "data").string(), "SKF_SETTINGS=" + settings.string()});
        started_ = Clock::now();
        ASSERT_TRUE(child_.start({SKF_CARTRIDGE_DRAWN_EXE, SKF_CARTRIDGE_DRAWN_ROM}, env, out(), err()));
    }

    fs::path out() const { return scratch_.path() / "out.txt"; }
    fs::path err() const { return scratch_.path() / "err.txt"; }
    fs::path validation_log() const { return scratch_.path() / "validation.log"; }
    fs::path layer_settings() const { return scratch_.path() / "vk_layer_settings.txt"; }

    std::optional<uint8_t> state() {
        if (!guest_) {
            guest_.emplace(child_.pid());
            if (!guest_->attach()) {
                guest_.reset();
                return std::nullopt;
            }
        }
        return guest_->u8(screen_state);
    }
    int32_t guest_s32(uint32_t address) { return guest_ ? int32_t(guest_->u32(address).value_or(0)) : 0; }
    float guest_f32(uint32_t address) {
        const uint32_t bits = guest_ ? guest_->u32(address).value_or(0) : 0;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    uint16_t guest_u16(uint32_t address) {
        const uint32_t word = guest_ ? guest_->u32(address & ~3u).value_or(0) : 0;
        return uint16_t((address & 2) ? word : word >> 16);
    }
    uint8_t guest_u8(uint32_t address) { return guest_ ? guest_->u8(address).value_or(0xFF) : 0xFF; }
    // The first block on the well's floor row, from the left, once it lies
    // at its cell with its kind's colours, opaque, unblended and its tile
    // settled: its column and kind, or nothing while there is none.
    // What kept the last look from finding one, for the failure message.
    std::string floor_block_wait_;
    // Each change of what the look finds is printed, so a wait that runs out
    // shows how the well went.
    void note_floor(const std::string& seen) {
        if (seen == floor_block_wait_) return;
        floor_block_wait_ = seen;
        std::printf("[ floor    ] %8.2f s %s\n", seconds(), seen.c_str());
        std::fflush(stdout);
    }
    std::optional<std::pair<int, int>> resting_floor_block() {
        const auto none = [this](const std::string& why) -> std::optional<std::pair<int, int>> {
            note_floor(why);
            return std::nullopt;
        };
        const uint32_t grid = uint32_t(guest_s32(grid_pointer));
        if (grid == 0) return none("no well grid");
        for (int column = 0; column < well_columns; ++column) {
            const uint32_t cell = uint32_t(guest_s32(grid + grid_cells + 4u * uint32_t(well_floor_row * well_columns + column)));
            if (cell == 0 || (guest_u8(cell + cell_flags) & 2) != 0) continue;
            const std::string at = "the floor block at column " + std::to_string(column);
            const int kind = guest_u8(cell + cell_kind);
            const uint32_t object = uint32_t(guest_s32(cell + cell_object));
            if (kind > 6 || object == 0) return none(at + " has kind " + std::to_string(kind) + " and no object");
            for (uint32_t off = 0; off < pose_bytes; off += 2) {
                if (guest_u16(object + object_pose + off) != guest_u16(object + object_target + off))
                    return none(at + " is still moving to its pose");
            }
            if (guest_u16(object + object_pose + 6) != column << 8 || guest_u16(object + object_pose + 8) != well_floor_row << 8)
                return none(at + " rests away from its cell");
            const uint32_t sprite = object + object_sprite;
            const int fade = guest_u8(sprite + sprite_fade_frames), alpha = guest_u8(sprite + sprite_alpha);
            const int blend = guest_u16(sprite + sprite_blend);
            if (fade != 0 || alpha != 255 || blend != 0 || guest_s32(sprite + sprite_target_tile) != 0)
                return none(at + " is fading (" + std::to_string(fade) + " frames), blended (" + std::to_string(blend) +
                            "), at alpha " + std::to_string(alpha) + " or changing its tile");
            const std::array<int, 6>& colours = screen_regions::cartridge().piece_colours[std::size_t(kind)];
            for (uint32_t c = 0; c < 6; ++c)
                if (guest_u16(sprite + sprite_colours + 2 * c) != colours[c] * 16)
                    return none(at + " does not show its kind's colours");
            note_floor("the floor block at column " + std::to_string(column) + " of kind " + std::to_string(kind) +
                       " at rest");
            return std::pair{column, kind};
        }
        return none("no block on the floor row");
    }
    // A game's records and its well are read only once the game has written
    // them. The build in which the menus store the play state sets the new
    // session up before it ends, and until then the record pointer and the
    // well's grid pointer may lead into what the last game left in freed
    // memory: its record at the same address, its well topped out. So the
    // frames built are noted when the play state is first seen, and the
    // records count from the first build that ends after that.
    std::optional<uint32_t> play_seen_at_;
    bool play_set_up_reported_ = false;
    void note_play_state_seen() {
        play_seen_at_ = guest_ ? guest_->u32(frames_built) : std::nullopt;
        play_set_up_reported_ = false;
        game_end_seen_.reset();
        floor_block_wait_ = "the game not yet set up";
    }
    // The frames built so far once the game is set up, nothing before.
    std::optional<uint32_t> game_set_up() {
        if (!play_seen_at_ || !guest_) return std::nullopt;
        const std::optional<uint32_t> now = guest_->u32(frames_built);
        if (!now || *now == *play_seen_at_) return std::nullopt;
        if (!play_set_up_reported_) {
            play_set_up_reported_ = true;
            std::printf("[ game     ] %8.2f s set up, %u frames built since the play state, at retrace %u\n", seconds(),
                        *now - *play_seen_at_, guest_->u32(retrace_count).value_or(0));
            std::fflush(stdout);
        }
        return now;
    }
    // How the one player's game stands, as its record says.
    struct PlayerEnd {
        uint32_t built = 0, retrace = 0;
        int alive = 0, topped_out = 0, end_requested = 0, phase = 0;
        bool ended() const { return alive == 0 && end_requested == 1; }
        std::string said() const {
            return "topped out " + std::to_string(topped_out) + ", end requested " + std::to_string(end_requested) +
                   ", phase " + std::to_string(phase) + ", alive " + std::to_string(alive) + " at retrace " +
                   std::to_string(retrace);
        }
    };
    std::optional<PlayerEnd> player_end() {
        if (!guest_ || state() != state_play) return std::nullopt;
        const std::optional<uint32_t> built_now = game_set_up();
        const uint32_t record = uint32_t(guest_s32(first_player_record));
        if (!built_now || record == 0) return std::nullopt;
        PlayerEnd e;
        e.built = *built_now;
        e.retrace = guest_->u32(retrace_count).value_or(0);
        e.alive = guest_u8(record + player_alive);
        e.topped_out = guest_u8(record + player_topped_out);
        e.end_requested = guest_u8(record + player_end_requested);
        e.phase = guest_u8(record + player_phase);
        return e;
    }
    // Once the game has ended (the well topped out) it holds its end, every
    // block faded out, until a press dismisses it: no block can come to rest
    // any more. The game's own end counts only when its record says so in
    // two different frames.
    std::optional<PlayerEnd> game_end_seen_;
    std::optional<std::string> game_lost() {
        const std::optional<PlayerEnd> now = player_end();
        if (!now || !now->ended()) {
            game_end_seen_.reset();
            return std::nullopt;
        }
        if (!game_end_seen_) game_end_seen_ = now;
        if (game_end_seen_->built == now->built) return std::nullopt;
        return "the game ended first: its player record held " + game_end_seen_->said() + ", and " +
               std::to_string(now->built - game_end_seen_->built) + " frames later " + now->said() +
               " (last seen: " + floor_block_wait_ + ")";
    }
    // A menu page whose items are fully shown and whose tiles have landed.
    Still page_shown() {
        return {"the page fully revealed and flat", [this] {
                    return state() == state_menus && guest_f32(menu_reveal) == 1.0f && guest_s32(scene_view_state) == 2;
                }};
    }
    static Still picture_only() {
        return {"nothing of the game's state (the picture alone)", [] { return true; }};
    }

    // The frames the game has built, as far as the test has seen them: the
    // count a build stores as it starts changes once per frame, and a frame
    // takes far longer than the test's poll.
    uint64_t built() {
        if (guest_) {
            const uint32_t count = guest_->u32(build_start_count).value_or(last_build_count_);
            if (count != last_build_count_) ++built_;
            last_build_count_ = count;
        }
        return built_;
    }

    // Waits until the condition holds, at most `limit` of wall time.
    bool wait_for(const std::function<bool()>& condition, std::chrono::seconds limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until && child_.running()) {
            built();
            if (condition()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    bool wait_for_state(uint8_t s) {
        return wait_for([&] { return state() == s; }, 300s);
    }
    // Lets the game build `n` more frames.
    bool wait_frames(uint32_t n) {
        const uint64_t from = built();
        return wait_for([&] { return built() - from >= n; }, 300s);
    }

    // One press of a key, held until the game's poll of controller 1 has seen
    // the button down and released until it has seen it up, so the game
    // takes it as one new press at any frame rate. The pointer is moved into
    // the window first, which gives it the keyboard without a window manager.
    void press(const std::string& key) {
        const uint32_t bit = button_of(key);
        if (!guest_) {
            ADD_FAILURE() << "a press of " << key << " before the program's guest memory was found";
            return;
        }
        const auto held = [&] { return (guest_->u32(pad1_record + pad_held).value_or(0) & bit) != 0; };
        const double at = seconds();
        std::system("xdotool mousemove 100 100");
        std::system(("xdotool keydown " + key).c_str());
        const bool seen = wait_for(held, 60s);
        std::system(("xdotool keyup " + key).c_str());
        const bool released = wait_for([&] { return !held(); }, 60s);
        std::printf("[ press    ] %8.2f s %-6s in state %d%s\n", at, key.c_str(), int(state().value_or(0xFF)),
                    seen && released ? "" : seen ? " (release not seen)" : " (not seen)");
        std::fflush(stdout);
    }
    double seconds() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }
    static uint32_t button_of(const std::string& key) {
        if (key == "x") return 0x8000;       // A
        if (key == "Return") return 0x1000;  // START
        if (key == "Up") return 0x0800;
        if (key == "Down") return 0x0400;
        if (key == "Left") return 0x0200;
        if (key == "Right") return 0x0100;
        ADD_FAILURE() << "no button for the key " << key;
        return 0;
    }
    // Presses the key until the condition holds, giving the game `patience`
    // built frames after each press to act on it (a screen may fade out
    // before it changes, and a press in that time would reach the next one).
    bool press_until(const std::string& key, const std::function<bool()>& condition, uint32_t patience = 30) {
        return wait_for(
            [&] {
                if (condition()) return true;
                press(key);
                const uint64_t from = built();
                return wait_for([&] { return condition() || built() - from >= patience; }, 300s) && condition();
            },
            300s);
    }

    // The window once the game's state says the picture is meant to be still
    // and two captures some frames apart differ by little more than the
    // overlay's figures, neither blank. That passes over the black the window
    // may show while the driver compiles a shader variant. Both waits are
    // bounded by wall time, not by a count of tries: under load the frames
    // come slower, not differently.
    void capture(const std::string& screen, const Still& still = picture_only()) {
        last_native_ = {};
        const auto asked = Clock::now();
        const auto fail = [&](const std::string& why) {
            std::printf("[ capture  ] %8.2f s %-12s failed\n", seconds(), screen.c_str());
            std::fflush(stdout);
            ADD_FAILURE() << screen << ": " << why;
        };
        std::optional<std::string> lost;
        if (!wait_for([&] { return still.holds() || (lost = still.lost()).has_value(); }, 300s) || lost) {
            fail("the game never showed its still picture: waited " +
                 std::to_string(int(std::chrono::duration<double>(Clock::now() - asked).count())) + " s for " +
                 still.what + " (screen state " + std::to_string(int(state().value_or(0xFF))) + ")" +
                 (lost ? "; it can no longer come: " + *lost : ""));
            return;
        }
        screen_image::Tolerance settled;
        settled.mean_difference = 5.0;
        screen_image::Image picture, previous, previous_full;
        std::string error, last_difference = "no two captures to compare";
        int captures = 0;
        // What the pairs showed, for a wait that runs out.
        int blank = 0, differed = 0, no_longer_still = 0;
        double least_difference = 0, most_difference = 0;
        const auto pairs_seen = [&] {
            std::ostringstream pairs;
            pairs.precision(3);
            pairs << captures << " captures: " << blank << " blank, " << differed << " pairs differed";
            if (differed > 0) pairs << " (mean difference " << least_difference << " to " << most_difference << ")";
            pairs << ", " << no_longer_still << " agreed once the game no longer showed it";
            return pairs.str();
        };
        const auto until = Clock::now() + 300s;
        while (Clock::now() < until && child_.running()) {
            // A game that has ended holds its end: its still cannot come back.
            if ((lost = still.lost())) {
                fail("the game stopped showing " + still.what + " after " + pairs_seen() +
                     "; it can no longer come: " + *lost);
                return;
            }
            if (window_.empty()) window_ = screen_image::program_window();
            picture = screen_image::capture_window(window_, scratch_.path() / (screen + ".ppm"), error);
            ++captures;
            if (picture.empty()) {
                fail(error);
                return;
            }
            screen_image::Image small =
                screen_image::downscale(picture, screen_image::compared_width, screen_image::compared_height);
            if (screen_image::blank(small)) {
                last_difference = "the last capture was blank";
                ++blank;
            } else if (!previous.empty()) {
                const screen_image::Verdict v = screen_image::compare(small, previous, settled);
                // The state must still say still after the second capture,
                // or the pair may show it changing.
                if (v.matches && still.holds()) break;
                last_difference = v.matches ? "the last two agree but the game no longer shows " + still.what
                                            : "the last two differ: " + v.why;
                if (v.matches) {
                    ++no_longer_still;
                } else {
                    least_difference = differed == 0 ? v.mean_difference : std::min(least_difference, v.mean_difference);
                    most_difference = std::max(most_difference, v.mean_difference);
                    ++differed;
                }
            }
            previous = std::move(small);
            previous_full = std::move(picture);
            picture = {};
            wait_frames(8);
        }
        if (picture.empty()) {
            // The last capture shows what kept changing.
            std::error_code ignored;
            fs::create_directories(SKF_SCREEN_ARTIFACTS, ignored);
            const fs::path kept = fs::path(SKF_SCREEN_ARTIFACTS) / (screen + ".unsettled.png");
            if (!previous_full.empty()) screen_image::write_png(kept, previous_full);
            fail("the picture did not settle within 300 s after " + still.what + ", over " + pairs_seen() + "; " +
                 last_difference + "; the last capture is kept as " + kept.string());
            return;
        }
        std::printf("[ capture  ] %8.2f s %-12s after %d captures\n", seconds(), screen.c_str(), captures);
        std::fflush(stdout);
        last_native_ = screen_regions::native(picture);
        captures_.push_back({screen, std::move(picture)});
    }

    // The named regions of the last capture, each checked pixel by pixel.
    void check_regions(const std::string& screen, const std::vector<screen_regions::Region>& regions) {
        if (last_native_.empty()) {
            ADD_FAILURE() << screen << ": no settled capture large enough (800 x 608 or more) to check its regions in";
            return;
        }
        for (const screen_regions::Region& r : regions) {
            const std::string failure = screen_regions::check(last_native_, r);
            if (!failure.empty()) ADD_FAILURE() << screen << ": " << failure;
        }
    }
    int centred(uint32_t font, const std::string& text) {
        return (guest_s32(screen_width) >> 1) - (screen_regions::text_width(font, text) >> 1);
    }

    void check_screens() {
        const bool update = screen_image::updating_references();
        for (const auto& [screen, picture] : captures_) {
            const std::string failure =
                screen_image::check_screen(screen, picture, SKF_SCREEN_ARTIFACTS, SKF_SCREEN_REFERENCES, update);
            if (!failure.empty()) ADD_FAILURE() << failure;
        }
        captures_.clear();
    }

    void TearDown() override {
        guest_.reset();
        if (child_.pid() > 0 && child_.running()) child_.terminate();
        std::error_code ignored;
        fs::create_directories(SKF_SCREEN_ARTIFACTS, ignored);
        for (const fs::path& f : {out(), err(), validation_log()})
            fs::copy_file(f, fs::path(SKF_SCREEN_ARTIFACTS) / f.filename(), fs::copy_options::overwrite_existing, ignored);
        check_screens();
    }

    test_support::ScratchDir scratch_;
    test_support::ChildProcess child_;
    std::optional<test_support::GuestView> guest_;
    std::string window_;
    Clock::time_point started_;
    uint32_t last_build_count_ = 0;
    uint64_t built_ = 0;
    std::vector<std::pair<std::string, screen_image::Image>> captures_;
    screen_image::Image last_native_;
};

TEST_F(PacedScreens, AFirstBootAndAGameShowEachScreen) {
    start();
    const auto said = [&] { return "state " + std::to_string(state().value_or(0xFF)) + "\n" + file_text(err()); };
    ASSERT_TRUE(wait_for_state(state_logos)) << said();
    ASSERT_TRUE(wait_frames(90));
    capture("boot_picture");
    // A skips the picture's hold and, on the intro, its still.
    ASSERT_TRUE(press_until("x", [&] { return state() != state_logos; })) << said();
    // The intro's still, once it has faded in.
    ASSERT_TRUE(wait_for([&] { return guest_s32(intro_phase) == 4 && guest_s32(intro_hold_frames) >= 20; }, 300s))
        << said();
    capture("intro");
    ASSERT_TRUE(press_until("x", [&] { return state() == state_menus; })) << said();
    capture("main_menu", page_shown());
    check_regions("main_menu",
                  {screen_regions::text("the caption MAIN MENU", menu_font, "MAIN MENU", centred(menu_font, "MAIN MENU"),
                                        main_caption_y, plain_item),
                   screen_regions::picture("the header's corner mark and first letter", main_header,
                                           main_header_palette, main_header_x, main_header_y, 0, 0, 16, 16)});
    // One player; its page flies in.
    press("x");
    ASSERT_TRUE(wait_frames(30));
    capture("one_player", page_shown());
    // The name slot's first step down is the new-name entry on a first boot.
    press("Down");
    press("x");
    ASSERT_TRUE(wait_frames(60));
    capture("name_entry", page_shown());
    // "ACE" on the grid (A, two steps right to C, A, two right to E, A), START
    // to the end cell and A.
    for (const char* key : {"x", "Right", "Right", "x", "Right", "Right", "x", "Return", "x"}) press(key);
    // START on the page starts the game (START in play would pause it).
    ASSERT_TRUE(press_until("Return", [&] { return state() == state_play; }, 240)) << said();
    // Hard drops until the stack tops out and the end shows.
    for (int k = 0; k < 25; ++k) {
        press("Up");
        wait_frames(20);
    }
    capture("game_over");
    ASSERT_TRUE(press_until("x", [&] { return state() == state_end; })) << said();
    capture("results", {"the results fully shown", [&] {
                            return state() == state_end &&
                                   uint32_t(guest_s32(end_screen_frames)) > end_screen_reveal_frames;
                        }});
    check_regions("results", {screen_regions::text("the first row's name ACE", results_font, "ACE", results_name_x,
                                                   results_name_y, opaque_white)});

    // A second game from the page the results lead back to, for a picture of
    // a game under way: its first piece at rest on the well's floor. The
    // game's clock runs by the display's retraces, not by the frames it
    // builds: a frame's logic steps by all the retraces since the last one,
    // and each piece that comes and goes within that frame takes the whole
    // step. So one frame the renderer keeps for seconds (the driver compiles
    // shader variants as it draws, for seconds at a time under load) can
    // drop the first piece and pile the next ones onto it until the well
    // tops out, while the window still shows the black the game started
    // from; from then on the game holds its end, every block faded out,
    // until a press dismisses it. This game therefore runs, from the press
    // that starts it to its capture, with each frame's step held to half a
    // second (FrameStepBound): its first piece takes some fifteen frames to
    // reach the floor however slowly they are drawn, and the eight frames
    // between two captures move the game on by four seconds at most, far
    // from the half minute its well takes to fill. The look for the resting
    // block starts with this game, with no press and no count of frames
    // before it, and the wait still ends if the game's own record shows it
    // ended. Neither look reads the new game's record or well before the
    // build that set them up has ended: the set-up may come seconds after the
    // play state under load, and until then both lead into the first game's
    // freed memory.
    // The one-player page again: one step down is now the stored name.
    ASSERT_TRUE(press_until("x", [&] { return state() == state_menus; })) << said();
    ASSERT_TRUE(wait_frames(120));
    press("Down");
    press("x");
    ASSERT_TRUE(wait_frames(30));
    std::optional<FrameStepBound> bounded_steps(std::in_place, child_.pid(), in_game_step_bound);
    ASSERT_TRUE(press_until("Return", [&] { return state() == state_play; }, 240)) << said();
    note_play_state_seen();
    std::optional<std::pair<int, int>> floor_block;
    capture("in_game", {"a block of the first piece at rest on the well's floor",
                        [&] {
                            floor_block = state() == state_play && game_set_up() ? resting_floor_block() : std::nullopt;
                            return floor_block.has_value();
                        },
                        [&] { return game_lost(); }});
    std::printf("[ game     ] %8.2f s %llu retraces held back from the frames' steps\n", seconds(),
                static_cast<unsigned long long>(bounded_steps->retraces_held_back()));
    std::fflush(stdout);
    bounded_steps.reset();
    ASSERT_TRUE(floor_block.has_value()) << "last seen: " << floor_block_wait_;
    const auto [floor_column, floor_kind] = *floor_block;
    check_regions("in_game",
                  {screen_regions::picture("the theme's bottom-left picture's corner", theme_corner_picture,
                                           theme_corner_palette, theme_corner_x, theme_corner_y, 0, 0, 16, 16),
                   screen_regions::block("the block of kind " + std::to_string(floor_kind) + " at column " +
                                             std::to_string(floor_column) + " of the floor row",
                                         floor_kind, floor_column, well_floor_row)});

    // The program ends as closing its window does, cleanly.
    guest_.reset();
    const int status = child_.terminate();
    const std::string errors = file_text(err());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << errors.substr(0, 4000);
    EXPECT_THAT(errors, testing::Not(testing::HasSubstr("AddressSanitizer")));
    EXPECT_THAT(errors, testing::Not(testing::HasSubstr("runtime error:")));
    EXPECT_THAT(errors, testing::Not(testing::HasSubstr("LeakSanitizer")));
    EXPECT_EQ(file_text(validation_log()), "");
}

}  // namespace
