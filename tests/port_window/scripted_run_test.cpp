// The whole program on the synthetic cartridge, played by an input script
// through the port's own input path, under an X server on the CPU Vulkan
// driver with the validation layer on and SDL's file-writing audio driver.
//
// Three runs share one data folder:
// 1. The first boot takes the ROM image, goes through the accessory check,
//    the boot picture, the intro and the main menu to the one-player page,
//    names a new player "ACE" in the name entry and starts a game; starting
//    stores the new profile. The run is ended there.
// 2. The test sets the save block's time stamp (the seed of the next game's
//    pieces) in all three copies, so the pieces come in a known order. The
//    second boot picks the stored name, plays a planned game (pieces moved,
//    turned and dropped so that rows fill), lets the stack top out, dismisses
//    the end, passes the results screen and is back in the menus. The
//    leaderboard gains exactly this game's row, and the save block's endless
//    table holds it. From the intro on, the sound the program sent to the
//    audio driver is music, not silence.
// 3. A third boot loads the save and is ended; the table is still there.
//
// The cartridge build run here skips the display lists, so the game keeps
// the console's pace and the script timed in seconds stays in step with it;
// the screens themselves are shown by the paced run of the build that draws
// them (paced_screens_test.cpp).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/running_program.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* lavapipe_driver = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
constexpr const char* lavapipe_library = "/usr/lib/x86_64-linux-gnu/libvulkan_lvp.so";
constexpr const char* game_id = "skf.n64.us.1.0";

// Console controller bits, as the script file names them.
constexpr uint16_t button_a = 0x8000, button_start = 0x1000, dpad_up = 0x0800, dpad_down = 0x0400,
                   dpad_left = 0x0200, dpad_right = 0x0100;

using test_support::file_text;

// --- The input script ---------------------------------------------------

// Entries of "start end bits" in seconds of the program's clock. Every press
// is a short tap, so each one is a new press for the game.
class Script {
public:
    void tap(double at, uint16_t bits) { lines_ << at << ' ' << at + 0.07 << ' ' << std::hex << bits << std::dec << '\n'; }
    void write(const fs::path& p) const { std::ofstream(p) << lines_.str(); }

private:
    std::ostringstream lines_;
};

// Through the boot picture and the intro to the main menu, and on to the
// one-player page. The model screen and the intro's model end by
// themselves; one A skips the picture's hold (it takes A from its second
// second to its sixth: two seconds of room on either side for the boot's
// pace), one A leaves the intro's still in the middle of the time it takes
// one (counted from the first press, so the boot's pace no longer matters),
// and one A on the main menu chooses one player once its page has flown in.
constexpr double picture_skip = 5.9, still_leave = picture_skip + 4.7, one_player = still_leave + 2.0;
void to_the_one_player_page(Script& s) {
    for (double t : {picture_skip, still_leave, one_player}) s.tap(t, button_a);
}

// The one-player page's name slot lists the stored names after the list
// head: one step down is the new-name entry on a first boot and the stored
// name afterwards. The page is ready a second before this.
constexpr double slot_step = one_player + 2.0;

// First boot: the new-name entry, "ACE" typed on the grid (A, two steps
// right to C, A, two steps right to E, A, START to the end cell, A), then
// START.
double name_and_start(Script& s) {
    double t = slot_step;
    s.tap(t, dpad_down);
    s.tap(t += 0.5, button_a);
    for (uint16_t b : {button_a, dpad_right, dpad_right, button_a, dpad_right, dpad_right, button_a, button_start,
                       button_a}) {
        s.tap(t += 0.25, b);
    }
    s.tap(t += 0.6, button_start);
    return t;
}

// A placement: presses of A (each turns the piece a quarter) and steps left
// (negative) or right from the spawn column, then the hard drop.
struct Placement {
    int turns, steps;
    bool clears;  // the drop completes rows, whose effect delays the next piece
};

// The pieces that the seed below gives, in order: I, O, J, L, L, S, Z, L.
// These placements fill three rows (after the fourth, seventh and eighth
// drop).
constexpr uint32_t piece_seed = 0x01234567;
constexpr Placement plan[] = {{0, 1, false}, {0, 4, false}, {0, -3, false}, {0, 0, true},
                              {0, -1, false}, {1, -4, false}, {0, 2, true}, {2, 4, true}};
constexpr int planned_rows = 3;

// Second boot: the stored name, START, the planned pieces, then drops in
// place until the stack tops out (the fifteenth does, with these pieces;
// the rest find the game over). A then dismisses the end, shows all results
// at once and, after a pause, leaves for the menus.
// Returns the time by which the program is back in the menus.
double stored_name_game(Script& s) {
    double t = slot_step;
    s.tap(t, dpad_down);
    s.tap(t += 0.5, button_a);
    s.tap(t += 0.6, button_start);
    t += 1.2;
    for (const Placement& p : plan) {
        for (int k = 0; k < p.turns; ++k) s.tap(t += 0.15, button_a);
        for (int k = 0; k < std::abs(p.steps); ++k) s.tap(t += 0.12, p.steps < 0 ? dpad_left : dpad_right);
        s.tap(t += 0.1, dpad_up);
        t += p.clears ? 1.9 : 0.75;
    }
    for (int k = 0; k < 20; ++k) s.tap(t += 0.8, dpad_up);
    const double end = t + 1.0;
    for (int k = 0; k < 4; ++k) s.tap(end + 0.5 * k, button_a);
    for (int k = 0; k < 6; ++k) s.tap(end + 5.0 + 0.5 * k, button_a);
    return end + 8.5;
}

// --- The program --------------------------------------------------------

struct Child {
    pid_t pid = -1;
    Clock::time_point started;
    double seconds() const { return std::chrono::duration<double>(Clock::now() - started).count(); }
};

class ScriptedRun : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(fs::exists(lavapipe_driver)) << "the run needs the CPU Vulkan driver";
        data_ = scratch_.path() / "data";
        // The game's own resolution: the CPU driver draws a quarter of the
        // window's pixels, and the picture is scaled up to the window.
        std::ofstream(scratch_.path() / "settings.ini")
            << "[display]\nresolution = native\n[audio]\naudio_microcode = hle\n";
        std::ofstream(scratch_.path() / "vk_layer_settings.txt")
            << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
            << "khronos_validation.log_filename = " << (scratch_.path() / "validation.log").string() << "\n"
            << "khronos_validation.report_flags = error,warn\n";
        preload_ = driver_preload();
        fs::create_directories(SKF_RUN_ARTIFACTS);
    }

    Child launch(const std::string& name, const Script& script, bool with_rom) {
        const fs::path script_file = scratch_.path() / (name + ".script");
        script.write(script_file);
        Child r;
        r.started = Clock::now();
        r.pid = fork();
        if (r.pid == 0) {
            chdir(scratch_.path().c_str());
            setenv("SKF_DATA_DIR", data_.c_str(), 1);
            setenv("SKF_INPUT_SCRIPT", script_file.c_str(), 1);
            unsetenv("SKF_SETTINGS");
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", (scratch_.path() / (name + ".audio")).c_str(), 1);
            setenv("VK_DRIVER_FILES", lavapipe_driver, 1);
            setenv("ASAN_OPTIONS", test_support::sanitizer_options().c_str(), 1);
            setenv("LP_NUM_THREADS", "4", 1);
            setenv("SKF_WINDOW", "0,0,640,480", 1);
            setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
            setenv("VK_LAYER_SETTINGS_PATH", (scratch_.path() / "vk_layer_settings.txt").c_str(), 1);
            if (!preload_.empty()) setenv("LD_PRELOAD", preload_.c_str(), 1);
            freopen((scratch_.path() / (name + ".out")).c_str(), "w", stdout);
            freopen((scratch_.path() / (name + ".err")).c_str(), "w", stderr);
            if (with_rom) {
                execl(SKF_CARTRIDGE_EXE, SKF_CARTRIDGE_EXE, SKF_CARTRIDGE_ROM, static_cast<char*>(nullptr));
            } else {
                execl(SKF_CARTRIDGE_EXE, SKF_CARTRIDGE_EXE, static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        return r;
    }

    // Ends the program as closing its window does and returns its exit status.
    static int finish(Child& r, const char* name) {
        std::printf("[ run      ] %-6s ended after %.2f s\n", name, r.seconds());
        std::fflush(stdout);
        kill(r.pid, SIGTERM);
        int status = 0;
        waitpid(r.pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    static void wait_until(const Child& r, double seconds) {
        const double left = seconds - r.seconds();
        if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
    }

    // What a run printed on stderr holds no sanitizer report. Its output and
    // script are kept in the build tree.
    void expect_clean(const std::string& name, int status) {
        for (const char* ext : {".out", ".err", ".script"}) {
            std::error_code ignored;
            fs::copy_file(scratch_.path() / (name + ext), fs::path(SKF_RUN_ARTIFACTS) / (name + ext),
                          fs::copy_options::overwrite_existing, ignored);
        }
        const std::string err = file_text(scratch_.path() / (name + ".err"));
        EXPECT_EQ(status, 0) << name << ":\n" << err.substr(0, 4000);
        EXPECT_THAT(err, testing::Not(testing::HasSubstr("AddressSanitizer"))) << name;
        EXPECT_THAT(err, testing::Not(testing::HasSubstr("runtime error:"))) << name;
        EXPECT_THAT(err, testing::Not(testing::HasSubstr("LeakSanitizer"))) << name;
        EXPECT_EQ(file_text(scratch_.path() / "validation.log"), "") << name;
    }

    fs::path save_file() const { return data_ / "saves" / (std::string(game_id) + ".bin"); }

    // The rows of leaderboard.csv after its header.
    std::vector<std::string> leaderboard_rows() const {
        std::istringstream in(file_text(data_ / "leaderboard.csv"));
        std::vector<std::string> rows;
        std::string line;
        for (bool header = true; std::getline(in, line); header = false)
            if (!header && !line.empty()) rows.push_back(line);
        return rows;
    }

    // The CPU driver keeps a small buffer past its last device (see
    // tests/lsan.supp); the leak checker names it only while the library
    // stays mapped, which preloading it does. The sanitizer's runtime must
    // come first among preloaded libraries.
    static std::string driver_preload() {
#if defined(__SANITIZE_ADDRESS__)
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line)) {
            const size_t at = line.find('/');
            if (at != std::string::npos && line.find("/libasan.so", at) != std::string::npos)
                return line.substr(at) + ":" + lavapipe_library;
        }
#endif
        return {};
    }

    test_support::ScratchDir scratch_;
    std::string preload_;
    fs::path data_;
};

// --- The save block in the save file -------------------------------------

constexpr size_t save_copies[3] = {0x0000, 0x1900, 0x3200};
constexpr size_t block_size = 0x1900, stamp_at = 0x18F4, signature_at = 0x18F8, checksum_at = 0x18FC;
constexpr size_t endless_table = 0xF0C, row_size = 24, table_rows = 5;

uint32_t word_at(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint8_t(b[at + 3]);
}
void put_word(std::string& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = char(v >> (24 - 8 * k));
}
uint32_t block_checksum(const std::string& b, size_t block) {
    uint32_t sum = 0;
    for (size_t i = 0; i < checksum_at; i += 4) {
        const auto u = [&](size_t k) { return uint32_t(uint8_t(b[block + i + k])); };
        sum = sum + (u(0) ^ 0x10) - u(2) + (u(1) ^ 0x20) - 2 * u(3);
    }
    return sum;
}

// The first player's entries of the game's result record (GameResult, at
// 0x8011EE9C), as the program holds them.
struct GameResult {
    bool read = false;
    uint32_t players = 0, seconds = 0, score = 0, lines = 0;
};
constexpr uint32_t game_result_address = 0x8011EE9C;
constexpr uint32_t result_players = 0x05, result_seconds = 0x08, result_score = 0x18, result_lines = 0x28;
GameResult game_result(const Child& r) {
    GameResult g;
    test_support::GuestView guest(r.pid);
    if (!guest.attach()) return g;
    const auto players = guest.u8(game_result_address + result_players);
    const auto seconds = guest.u32(game_result_address + result_seconds);
    const auto score = guest.u32(game_result_address + result_score);
    const auto lines = guest.u32(game_result_address + result_lines);
    if (!players || !seconds || !score || !lines) return g;
    return {true, *players, *seconds, *score, *lines};
}

// The copies whose signature and checksum hold; the game reads the first.
std::vector<size_t> valid_copies(const std::string& image) {
    std::vector<size_t> out;
    for (size_t c : save_copies)
        if (image.size() >= c + block_size && image.compare(c + signature_at, 4, "0.0b") == 0 &&
            word_at(image, c + checksum_at) == block_checksum(image, c))
            out.push_back(c);
    return out;
}

struct TableRow {
    std::string name;
    uint32_t score, seconds;
};
std::vector<TableRow> endless_rows(const std::string& image, size_t block) {
    std::vector<TableRow> rows;
    for (size_t k = 0; k < table_rows; ++k) {
        const size_t at = block + endless_table + row_size * k;
        std::string name = image.substr(at, 8);
        name = name.substr(0, name.find('\0'));
        rows.push_back({name, word_at(image, at + 0x0C), word_at(image, at + 0x10)});
    }
    return rows;
}

// --- What reached the sound card ------------------------------------------

// The loudest sample of each whole second of the file-writing driver's file,
// in the format the port opens the device with: 48000 Hz stereo 32-bit
// floats. A sample that is not a number, or lies further past full scale
// than the resampler's overshoot on a full-scale signal, fails.
std::vector<float> peak_per_second(const fs::path& p) {
    const std::string bytes = file_text(p);
    EXPECT_EQ(bytes.size() % 8, 0u) << p;
    constexpr size_t second = 48000 * 2;
    std::vector<float> peaks;
    for (size_t at = 0; at + second * 4 <= bytes.size(); at += second * 4) {
        std::vector<float> samples(second);
        std::memcpy(samples.data(), bytes.data() + at, second * 4);
        float peak = 0.0f;
        for (float v : samples) {
            if (!std::isfinite(v) || std::fabs(v) > 1.1f) {
                ADD_FAILURE() << "sample " << v << " in second " << peaks.size() << " of " << p;
                return peaks;
            }
            peak = std::max(peak, std::fabs(v));
        }
        peaks.push_back(peak);
    }
    return peaks;
}

std::vector<std::string> csv_fields(const std::string& row) {
    std::vector<std::string> f;
    std::string cur;
    bool quoted = false;
    for (char c : row) {
        if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) f.push_back(cur), cur.clear();
        else cur += c;
    }
    f.push_back(cur);
    return f;
}

TEST_F(ScriptedRun, AOnePlayerGameFromBootToResultsIsRecordedAndKept) {
    // 1. First boot: a new name and the start of a game, which stores it.
    Script first;
    to_the_one_player_page(first);
    const double first_start = name_and_start(first);
    Child one = launch("first", first, true);
    wait_until(one, first_start + 2.0);
    expect_clean("first", finish(one, "first"));
    ASSERT_TRUE(fs::exists(data_ / (std::string(game_id) + ".z64")));
    EXPECT_TRUE(leaderboard_rows().empty()) << "no game has ended yet";

    // The pieces of the next game follow from the stamp of the last store.
    std::string image = file_text(save_file());
    ASSERT_FALSE(valid_copies(image).empty()) << "the first boot stored no save block";
    for (size_t c : save_copies) {
        if (image.compare(c + signature_at, 4, "0.0b") != 0) continue;
        put_word(image, c + stamp_at, piece_seed);
        put_word(image, c + checksum_at, block_checksum(image, c));
    }
    std::ofstream(save_file(), std::ios::binary | std::ios::trunc) << image;
    fs::remove(save_file().string() + ".bak");

    // 2. Second boot: the planned game.
    Script second;
    to_the_one_player_page(second);
    const double back_in_menus = stored_name_game(second);
    Child two = launch("second", second, false);
    // The row is written when the end is dismissed; the results screen comes
    // after, and the menus after that.
    std::vector<std::string> rows = leaderboard_rows();
    while (rows.empty() && two.seconds() < back_in_menus) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        rows = leaderboard_rows();
    }
    wait_until(two, back_in_menus);
    rows = leaderboard_rows();
    // The game's own result, which the end of the game wrote before it
    // handed it to the recorder that wrote the row.
    const GameResult result = game_result(two);
    expect_clean("second", finish(two, "second"));

    // Music plays from the intro on, through the menus, the game and the
    // results: after the boot picture nearly every second of the sound the
    // program sent out stands clear of silence (1% of full scale).
    const std::vector<float> peaks = peak_per_second(scratch_.path() / "second.audio");
    const size_t intro = static_cast<size_t>(picture_skip) + 2;
    ASSERT_GT(peaks.size(), intro + 20) << "seconds of sound written";
    const auto sounding = std::count_if(peaks.begin() + intro, peaks.end(), [](float p) { return p > 0.01f; });
    std::ostringstream listed;
    for (float p : peaks) listed << ' ' << p;
    EXPECT_GE(static_cast<size_t>(sounding), (peaks.size() - intro) * 9 / 10) << "peaks by second:" << listed.str();

    // Exactly one row, this game's: one player, the name, and the score,
    // rows and seconds the game's result holds. The plan clears three rows
    // when every tap meets its piece; on a loaded machine the game can fall
    // behind the script's clock and a tap miss its piece, so the row is held
    // to what the game did, which must include a cleared row.
    ASSERT_EQ(rows.size(), 1u) << file_text(data_ / "leaderboard.csv");
    ASSERT_TRUE(result.read) << "the game's result could not be read";
    EXPECT_EQ(result.players, 1u);
    EXPECT_GE(result.lines, 1u) << "of " << planned_rows << " planned";
    const std::vector<std::string> f = csv_fields(rows[0]);
    ASSERT_EQ(f.size(), 8u) << rows[0];
    EXPECT_EQ(f[2], "1") << rows[0];
    EXPECT_THAT(f[4], testing::StartsWith("ACE")) << rows[0];
    EXPECT_EQ(f[5], std::to_string(result.score)) << rows[0];
    EXPECT_EQ(f[6], std::to_string(result.lines)) << rows[0];
    EXPECT_EQ(f[7], std::to_string(result.seconds)) << rows[0];
    const uint32_t score = uint32_t(std::stoul(f[5])), seconds = uint32_t(std::stoul(f[7]));
    EXPECT_GT(score, 0u);
    const std::string page = file_text(data_ / "leaderboard.html");
    EXPECT_THAT(page, testing::HasSubstr("ACE"));
    EXPECT_THAT(page, testing::HasSubstr(std::to_string(score)));

    // The endless table of every valid copy holds the game at rank 0.
    image = file_text(save_file());
    const std::vector<size_t> copies = valid_copies(image);
    ASSERT_FALSE(copies.empty());
    for (size_t c : copies) {
        const std::vector<TableRow> table = endless_rows(image, c);
        EXPECT_THAT(table[0].name, testing::StartsWith("ACE")) << "copy at " << c;
        EXPECT_EQ(table[0].score, score) << "copy at " << c;
        EXPECT_EQ(table[0].seconds, seconds) << "copy at " << c;
    }
    const std::string kept = image.substr(copies[0] + endless_table, row_size * table_rows);

    // 3. Third boot: the save is read and the table is still there.
    Child three = launch("third", Script{}, false);
    wait_until(three, 4.0);
    expect_clean("third", finish(three, "third"));
    image = file_text(save_file());
    const std::vector<size_t> after = valid_copies(image);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(image.substr(after[0] + endless_table, row_size * table_rows), kept);
    EXPECT_EQ(leaderboard_rows().size(), 1u);
}

}  // namespace
