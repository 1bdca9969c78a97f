// The screens of a first boot and one-player games, drawn by the real
// renderer on the CPU Vulkan driver under an X server, captured from the
// program's window and compared with their references in
// tests/port_window/reference/ (SKF_UPDATE_REFERENCES=1 writes them from the
// captures instead, never from a blank one).
//
// The run follows the game's own state and the frames it builds instead of a
// clock (game_driver.hpp): the CPU driver compiles shader variants while it
// draws and the game waits for it at the end of each frame, so a slow stretch
// changes how long the run takes but not what it shows. Presses are X key
// events to the program's window, each held until the game's poll has seen
// it down and released until it has seen it up. A screen is captured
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

#include "game_driver.hpp"
#include "screen_image.hpp"
#include "screen_regions.hpp"
#include "support/running_program.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using namespace game_driver;

constexpr uint32_t play_clock_total = 0x80129370;   // u32: the retrace count as the last frame's build started
constexpr uint32_t screen_width = 0x800CFD50;       // s32: the width the pages centre their texts in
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
        ASSERT_TRUE(child_.start({SKF_CARTRIDGE_DRAWN_EXE, SKF_CARTRIDGE_DRAWN_ROM}, env, out(), err()));
        game_.emplace(child_);
    }

    fs::path out() const { return scratch_.path() / "out.txt"; }
    fs::path err() const { return scratch_.path() / "err.txt"; }
    fs::path validation_log() const { return scratch_.path() / "validation.log"; }
    fs::path layer_settings() const { return scratch_.path() / "vk_layer_settings.txt"; }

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
        std::printf("[ floor    ] %8.2f s %s\n", game_->seconds(), seen.c_str());
        std::fflush(stdout);
    }
    std::optional<std::pair<int, int>> resting_floor_block() {
        const auto none = [this](const std::string& why) -> std::optional<std::pair<int, int>> {
            note_floor(why);
            return std::nullopt;
        };
        const uint32_t grid = uint32_t(game_->s32(grid_pointer));
        if (grid == 0) return none("no well grid");
        for (int column = 0; column < well_columns; ++column) {
            const uint32_t cell = uint32_t(game_->s32(grid + grid_cells + 4u * uint32_t(well_floor_row * well_columns + column)));
            if (cell == 0 || (game_->u8(cell + cell_flags) & 2) != 0) continue;
            const std::string at = "the floor block at column " + std::to_string(column);
            const int kind = game_->u8(cell + cell_kind);
            const uint32_t object = uint32_t(game_->s32(cell + cell_object));
            if (kind > 6 || object == 0) return none(at + " has kind " + std::to_string(kind) + " and no object");
            for (uint32_t off = 0; off < pose_bytes; off += 2) {
                if (game_->u16(object + object_pose + off) != game_->u16(object + object_target + off))
                    return none(at + " is still moving to its pose");
            }
            if (game_->u16(object + object_pose + 6) != column << 8 || game_->u16(object + object_pose + 8) != well_floor_row << 8)
                return none(at + " rests away from its cell");
            const uint32_t sprite = object + object_sprite;
            const int fade = game_->u8(sprite + sprite_fade_frames), alpha = game_->u8(sprite + sprite_alpha);
            const int blend = game_->u16(sprite + sprite_blend);
            if (fade != 0 || alpha != 255 || blend != 0 || game_->s32(sprite + sprite_target_tile) != 0)
                return none(at + " is fading (" + std::to_string(fade) + " frames), blended (" + std::to_string(blend) +
                            "), at alpha " + std::to_string(alpha) + " or changing its tile");
            const std::array<int, 6>& colours = screen_regions::cartridge().piece_colours[std::size_t(kind)];
            for (uint32_t c = 0; c < 6; ++c)
                if (game_->u16(sprite + sprite_colours + 2 * c) != colours[c] * 16)
                    return none(at + " does not show its kind's colours");
            note_floor("the floor block at column " + std::to_string(column) + " of kind " + std::to_string(kind) +
                       " at rest");
            return std::pair{column, kind};
        }
        return none("no block on the floor row");
    }
    // The game's records and its well are read only once the game has set
    // them up (see Driver::game_set_up): until then the well's grid pointer,
    // too, may lead into what the last game left in freed memory.
    void note_play_state_seen() {
        game_->note_play_state_seen();
        floor_block_wait_ = "the game not yet set up";
    }
    // Once the game has ended (the well topped out) it holds its end, every
    // block faded out, until a press dismisses it: no block can come to rest
    // any more.
    std::optional<std::string> game_lost() {
        const std::optional<std::pair<PlayerEnd, PlayerEnd>> end = game_->game_ended();
        if (!end) return std::nullopt;
        return "the game ended first: its player record held " + end->first.said() + ", and " +
               std::to_string(end->second.built - end->first.built) + " frames later " + end->second.said() +
               " (last seen: " + floor_block_wait_ + ")";
    }
    Still page_shown() {
        return {"the page fully revealed and flat", [this] { return game_->page_shown(); }};
    }
    static Still picture_only() {
        return {"nothing of the game's state (the picture alone)", [] { return true; }};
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
            std::printf("[ capture  ] %8.2f s %-12s failed\n", game_->seconds(), screen.c_str());
            std::fflush(stdout);
            ADD_FAILURE() << screen << ": " << why;
        };
        std::optional<std::string> lost;
        if (!game_->wait_for([&] { return still.holds() || (lost = still.lost()).has_value(); }, 300s) || lost) {
            fail("the game never showed its still picture: waited " +
                 std::to_string(int(std::chrono::duration<double>(Clock::now() - asked).count())) + " s for " +
                 still.what + " (screen state " + std::to_string(int(game_->state().value_or(0xFF))) + ")" +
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
            game_->wait_frames(8);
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
        std::printf("[ capture  ] %8.2f s %-12s after %d captures\n", game_->seconds(), screen.c_str(), captures);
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
        return (game_->s32(screen_width) >> 1) - (screen_regions::text_width(font, text) >> 1);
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
        if (game_) game_->detach();
        if (child_.pid() > 0 && child_.running()) child_.terminate();
        std::error_code ignored;
        fs::create_directories(SKF_SCREEN_ARTIFACTS, ignored);
        for (const fs::path& f : {out(), err(), validation_log()})
            fs::copy_file(f, fs::path(SKF_SCREEN_ARTIFACTS) / f.filename(), fs::copy_options::overwrite_existing, ignored);
        check_screens();
    }

    test_support::ScratchDir scratch_;
    test_support::ChildProcess child_;
    std::optional<game_driver::Driver> game_;
    std::string window_;
    std::vector<std::pair<std::string, screen_image::Image>> captures_;
    screen_image::Image last_native_;
};

TEST_F(PacedScreens, AFirstBootAndAGameShowEachScreen) {
    start();
    Driver& game = *game_;
    const auto said = [&] { return "state " + std::to_string(game.state().value_or(0xFF)) + "\n" + file_text(err()); };
    ASSERT_TRUE(game.wait_for([&] { return game.state() == state_logos; }, 300s)) << said();
    ASSERT_TRUE(game.wait_frames(90));
    capture("boot_picture");
    // A skips the picture's hold and, on the intro, its still.
    ASSERT_TRUE(game.press_until("x", [&] { return game.state() != state_logos; })) << said();
    // The intro's still, once it has faded in.
    ASSERT_TRUE(game.wait_for([&] { return game.s32(intro_phase) == 4 && game.s32(intro_hold_frames) >= 20; }, 300s))
        << said();
    capture("intro");
    ASSERT_TRUE(game.press_until("x", [&] { return game.state() == state_menus; })) << said();
    capture("main_menu", page_shown());
    check_regions("main_menu",
                  {screen_regions::text("the caption MAIN MENU", menu_font, "MAIN MENU", centred(menu_font, "MAIN MENU"),
                                        main_caption_y, plain_item),
                   screen_regions::picture("the header's corner mark and first letter", main_header,
                                           main_header_palette, main_header_x, main_header_y, 0, 0, 16, 16)});
    // One player; its page flies in.
    game.press("x");
    ASSERT_TRUE(game.wait_frames(30));
    capture("one_player", page_shown());
    // The name slot's first step down is the new-name entry on a first boot.
    game.press("Down");
    game.press("x");
    ASSERT_TRUE(game.wait_frames(60));
    capture("name_entry", page_shown());
    // "ACE" on the grid (A, two steps right to C, A, two right to E, A), START
    // to the end cell and A.
    for (const char* key : {"x", "Right", "Right", "x", "Right", "Right", "x", "Return", "x"}) game.press(key);
    // START on the page starts the game (START in play would pause it).
    ASSERT_TRUE(game.press_until("Return", [&] { return game.state() == state_play; }, 240)) << said();
    // Hard drops until the stack tops out and the end shows.
    for (int k = 0; k < 25; ++k) {
        game.press("Up");
        game.wait_frames(20);
    }
    capture("game_over");
    ASSERT_TRUE(game.press_until("x", [&] { return game.state() == state_end; })) << said();
    capture("results", {"the results fully shown", [&] {
                            return game.state() == state_end &&
                                   uint32_t(game.s32(end_screen_frames)) > end_screen_reveal_frames;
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
    ASSERT_TRUE(game.press_until("x", [&] { return game.state() == state_menus; })) << said();
    ASSERT_TRUE(game.wait_frames(120));
    game.press("Down");
    game.press("x");
    ASSERT_TRUE(game.wait_frames(30));
    std::optional<FrameStepBound> bounded_steps(std::in_place, child_.pid(), in_game_step_bound);
    ASSERT_TRUE(game.press_until("Return", [&] { return game.state() == state_play; }, 240)) << said();
    note_play_state_seen();
    std::optional<std::pair<int, int>> floor_block;
    capture("in_game", {"a block of the first piece at rest on the well's floor",
                        [&] {
                            floor_block = game.state() == state_play && game.game_set_up() ? resting_floor_block()
                                                                                              : std::nullopt;
                            return floor_block.has_value();
                        },
                        [&] { return game_lost(); }});
    std::printf("[ game     ] %8.2f s %llu retraces held back from the frames' steps\n", game.seconds(),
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
    game.detach();
    const int status = child_.terminate();
    const std::string errors = file_text(err());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << errors.substr(0, 4000);
    EXPECT_THAT(errors, testing::Not(testing::HasSubstr("AddressSanitizer")));
    EXPECT_THAT(errors, testing::Not(testing::HasSubstr("runtime error:")));
    EXPECT_THAT(errors, testing::Not(testing::HasSubstr("LeakSanitizer")));
    EXPECT_EQ(file_text(validation_log()), "");
}

}  // namespace
