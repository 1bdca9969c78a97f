// The whole program on the synthetic cartridge, played through the port's
// own input path (X key events to its window) under an X server on the CPU
// Vulkan driver with the validation layer on and SDL's file-writing audio
// driver.
//
// Three runs share one data folder:
// 1. The first boot takes the ROM image, goes through the accessory check,
//    the boot picture, the intro and the main menu to the one-player page,
//    names a new player "ACE" in the name entry and starts a game; starting
//    stores the new profile. The run is ended once the save file holds the
//    block as the start stored it.
// 2. The test sets the save block's time stamp (the seed of the next game's
//    pieces) in all valid copies, so the pieces come in a known order. The
//    second boot picks the stored name, plays a planned game (pieces turned,
//    moved and dropped so that rows fill), lets the stack top out, dismisses
//    the end, passes the results screen and is back in the menus. The
//    leaderboard gains exactly this game's row, and the save block's endless
//    table holds it. From the intro on, the sound the program sent to the
//    audio driver is music, not silence.
// 3. A third boot loads the save and is ended; the table is still there.
//
// The runs are driven by the game's own state, not by a clock
// (game_driver.hpp): each press is held until the game's poll of controller
// 1 shows it down and released until it shows it up, and each press waits
// for the state it is meant for, read from the program's guest memory: the
// page fully shown and its name slot ready, the name entry open, the grid's
// cell and the typed letters, a new piece in play, the game's end, the
// results, the menus. A placement presses toward its turn and column as the
// falling piece's record shows them, one press at a time, so a press the
// game takes twice or not at all is corrected rather than carried into the
// next piece. Every wait is bounded and says what it waited for and what it
// last saw. A loaded machine slows the game and the run with it, but the
// game is given the same presses. The screens themselves are shown by the
// paced run of the build that draws them (paced_screens_test.cpp).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game_driver.hpp"
#include "support/running_program.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using game_driver::Driver;
using test_support::file_text;

constexpr const char* lavapipe_driver = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
constexpr const char* game_id = "skf.n64.us.1.0";

// --- What the driving reads of the game -----------------------------------

// The menu pages by their item arrays, and the current page's.
constexpr uint32_t current_page = 0x801291F4, main_page = 0x800D3FF8, one_player_page = 0x800D5850;
constexpr uint32_t menu_cursor = 0x800D3D00;         // s32: the item controller 1 is on
constexpr uint32_t name_entry_mask = 0x800D3D94;     // u8: bit c while controller c types a name
constexpr uint32_t start_allowed = 0x800D3D34;       // u8: 1 once the page's players are settled
constexpr uint32_t name_grid = 0x800D3DA0;           // u8[45]: the name entry's characters, row by row
constexpr uint32_t name_grid_cells = 45, name_end_cell = 44;
// The one-player page's name slot (its item 3) and its widget's fields.
constexpr int32_t name_slot_item = 3;
constexpr uint32_t slot_widget = 0x800D57A4;
constexpr uint32_t widget_cursor = 0x04, widget_cell = 0x05, widget_node = 0x08, widget_operator = 0x5C,
                   widget_sub_state = 0x5D, widget_delay = 0x62;
constexpr uint8_t nobody = 0xFF, browsing = 0, typing = 1, widget_ready = 2;
// A name node: its name, and its kind in the flags' low nibble.
constexpr uint32_t node_flags = 0x0B, name_length = 8;
constexpr uint8_t kind_stored = 0x0D, kind_list_head = 0x0E, kind_new_name = 0x0F;
// The save block the game holds, and its time stamp.
constexpr uint32_t save_block_pointer = 0x8011FCF0, save_block_stamp = 0x18F4;
// The player record's phase, its falling piece and that piece's fields, the
// bag's read index (one further for every piece the next queue takes from
// it) and the rows cleared in the game.
constexpr uint32_t player_piece = 0x830, player_bag_read = 0x6690, player_lines = 0x440;
constexpr uint8_t phase_piece = 2, piece_falling = 1;
constexpr uint32_t piece_state = 0, piece_rotation = 10, piece_turn_steps = 14, piece_column = 17, piece_row = 18,
                   piece_kind = 19, piece_drawn_x = 0x2E;
// The shape of each kind, and the rotation its pieces spawn in.
constexpr uint32_t piece_shapes = 0x800D0110, shape_spawn_rotation = 30;

std::string hex(uint32_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << v;
    return s.str();
}

// The name a name node holds.
std::string node_name(Driver& game, uint32_t node) {
    std::string name;
    for (uint32_t k = 0; k < name_length && node != 0; ++k) {
        const char c = char(game.u8(node + k));
        if (c == '\0') break;
        name += c;
    }
    return name;
}

// The one-player page's name slot, as its widget holds it.
struct NameSlot {
    int cursor = 0, cell = 0, op = 0, sub_state = 0, delay = 0, node_kind = 0;
    uint32_t node = 0;
    std::string name;
    std::string said() const {
        return "name slot: node " + hex(node) + " of kind " + hex(uint32_t(node_kind)) + " named \"" + name +
               "\", operator " + std::to_string(op) + ", sub-state " + std::to_string(sub_state) + ", delay " +
               std::to_string(delay) + ", typing at " + std::to_string(cursor) + " on cell " + std::to_string(cell);
    }
};
NameSlot name_slot(Driver& game) {
    NameSlot s;
    s.cursor = game.u8(slot_widget + widget_cursor);
    s.cell = game.u8(slot_widget + widget_cell);
    s.node = game.u32(slot_widget + widget_node);
    s.op = game.u8(slot_widget + widget_operator);
    s.sub_state = game.u8(slot_widget + widget_sub_state);
    s.delay = game.u8(slot_widget + widget_delay);
    s.node_kind = s.node != 0 ? game.u8(s.node + node_flags) & 0x0F : 0;
    s.name = node_name(game, s.node);
    return s;
}

// What the menus show, for a wait that runs out.
std::string menus_seen(Driver& game) {
    std::ostringstream s;
    s << "page " << hex(game.u32(current_page)) << ", reveal " << game.f32(game_driver::menu_reveal)
      << ", view state " << game.u32(game_driver::scene_view_state) << ", cursor on item " << game.s32(menu_cursor)
      << ", name entry mask " << int(game.u8(name_entry_mask)) << ", start allowed " << int(game.u8(start_allowed))
      << "; " << name_slot(game).said();
    return s.str();
}

// The one player's falling piece, as the player record holds it.
struct Piece {
    bool falling = false;     // the record in its piece phase, with a piece in play
    uint32_t handed_out = 0;  // the bag's read index
    int kind = 0, rotation = 0, column = 0, row = 0;
    bool settled = false;  // not turning, and drawn at its column
    uint32_t lines = 0;
    bool same(const Piece& o) const { return falling && o.falling && handed_out == o.handed_out; }
    bool agrees(const Piece& o) const {
        return falling == o.falling && handed_out == o.handed_out && rotation == o.rotation && column == o.column &&
               settled == o.settled;
    }
    std::string said() const {
        return std::string(falling ? "a falling piece" : "no falling piece") + " of kind " + std::to_string(kind) +
               " (bag at " + std::to_string(handed_out) + ") at column " + std::to_string(column) + ", row " +
               std::to_string(row) + ", rotation " + std::to_string(rotation) + (settled ? "" : ", moving") + "; " +
               std::to_string(lines) + " rows cleared";
    }
};
// The rotation a piece of the kind spawns in, from the game's shape table.
int spawn_rotation(Driver& game, int kind) {
    return game.u8(game.u32(piece_shapes + 4 * uint32_t(kind)) + shape_spawn_rotation);
}
std::optional<Piece> falling_piece(Driver& game) {
    const uint32_t record = game.player_record();
    if (record == 0) return std::nullopt;
    const uint32_t piece = record + player_piece;
    Piece p;
    p.falling = game.u8(record + game_driver::player_phase) == phase_piece &&
                game.u8(piece + piece_state) == piece_falling;
    p.handed_out = game.u32(record + player_bag_read);
    p.kind = game.u8(piece + piece_kind);
    p.rotation = game.u8(piece + piece_rotation);
    p.column = int8_t(game.u8(piece + piece_column));
    p.row = int8_t(game.u8(piece + piece_row));
    p.settled = game.u8(piece + piece_turn_steps) == 0 && int16_t(game.u16(piece + piece_drawn_x)) == p.column * 256;
    p.lines = game.u32(record + player_lines);
    return p;
}

// --- The plan ---------------------------------------------------------------

// A placement: the piece's kind, quarter turns of A and steps left
// (negative) or right from the column the turns leave it in, then the hard
// drop.
struct Placement {
    int kind, turns, steps;
    bool clears;  // the drop completes a row
};

// The cartridge's piece kinds by their shapes.
constexpr int I = 0, O = 1, S = 3, Z = 4, J = 5, L = 6;
// The pieces that the seed below gives, in order, and placements that fill
// three rows (after the fourth, seventh and eighth drop).
constexpr uint32_t piece_seed = 0x01234567;
constexpr Placement plan[] = {{I, 0, 1, false}, {O, 0, 4, false},  {J, 0, -3, false}, {L, 0, 0, true},
                              {L, 0, -1, false}, {S, 1, -4, false}, {Z, 0, 2, true},   {L, 2, 4, true}};
constexpr int planned_rows = 3;
// After the plan, drops in place top the stack out (the fifteenth does,
// with these pieces); more than this many is a game that does not end.
constexpr int drops_to_top_out = 40;
// Presses one placement may take before it counts as stuck.
constexpr int placement_presses = 24;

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
GameResult game_result(pid_t pid) {
    GameResult g;
    test_support::GuestView guest(pid);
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

// --- The program --------------------------------------------------------

class ScriptedRun : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(fs::exists(lavapipe_driver)) << "the run needs the CPU Vulkan driver";
        ASSERT_EQ(std::system("command -v xdotool > /dev/null 2>&1"), 0) << "the run needs xdotool (scripts/setup.sh)";
        data_ = scratch_.path() / "data";
        // The game's own resolution: the CPU driver draws a quarter of the
        // window's pixels, and the picture is scaled up to the window.
        std::ofstream(settings_file()) << "[display]\nresolution = native\n[audio]\naudio_microcode = hle\n";
        std::ofstream(layer_settings()) << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                                        << "khronos_validation.log_filename = " << validation_log().string() << "\n"
                                        << "khronos_validation.report_flags = error,warn\n";
        fs::create_directories(SKF_RUN_ARTIFACTS);
    }

    void TearDown() override {
        // A run a failed wait left behind is ended, and its output kept.
        if (child_ && child_->running()) {
            game_.reset();
            child_->terminate();
            keep_output();
        }
    }

    fs::path settings_file() const { return scratch_.path() / "settings.ini"; }
    fs::path layer_settings() const { return scratch_.path() / "vk_layer_settings.txt"; }
    fs::path validation_log() const { return scratch_.path() / "validation.log"; }
    fs::path run_file(const std::string& ext) const { return scratch_.path() / (boot_ + ext); }
    fs::path save_file() const { return data_ / "saves" / (std::string(game_id) + ".bin"); }

    // Starts one boot of the program; the first hands it the ROM image.
    Driver& launch(const std::string& name, bool with_rom) {
        game_.reset();
        child_.emplace();
        boot_ = name;
        const std::vector<std::string> env = test_support::cpu_driver_environment(
            {"SKF_DATA_DIR=" + data_.string(), "SKF_SETTINGS=" + settings_file().string(), "SDL_AUDIODRIVER=disk",
             "SDL_DISKAUDIOFILE=" + run_file(".audio").string(), "SKF_WINDOW=0,0,640,480",
             "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation",
             "VK_LAYER_SETTINGS_PATH=" + layer_settings().string()});
        std::vector<std::string> args = {SKF_CARTRIDGE_EXE};
        if (with_rom) args.emplace_back(SKF_CARTRIDGE_ROM);
        EXPECT_TRUE(child_->start(args, env, run_file(".out"), run_file(".err"))) << name;
        game_.emplace(*child_);
        return *game_;
    }

    // Ends the program as closing its window does; what it printed on stderr
    // holds no sanitizer report, and its output is kept in the build tree.
    void finish() {
        std::printf("[ run      ] %-6s ended after %.2f s\n", boot_.c_str(), game_->seconds());
        std::fflush(stdout);
        game_.reset();
        const int status = child_->terminate();
        keep_output();
        const std::string err = file_text(run_file(".err"));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << boot_ << " ended with " << status << ":\n"
                                                                     << err.substr(0, 4000);
        EXPECT_THAT(err, testing::Not(testing::HasSubstr("AddressSanitizer"))) << boot_;
        EXPECT_THAT(err, testing::Not(testing::HasSubstr("runtime error:"))) << boot_;
        EXPECT_THAT(err, testing::Not(testing::HasSubstr("LeakSanitizer"))) << boot_;
        EXPECT_EQ(file_text(validation_log()), "") << boot_;
    }
    void keep_output() {
        for (const char* ext : {".out", ".err"}) {
            std::error_code ignored;
            fs::copy_file(run_file(ext), fs::path(SKF_RUN_ARTIFACTS) / (boot_ + ext),
                          fs::copy_options::overwrite_existing, ignored);
        }
    }

    // The rows of leaderboard.csv after its header.
    std::vector<std::string> leaderboard_rows() const {
        std::istringstream in(file_text(data_ / "leaderboard.csv"));
        std::vector<std::string> rows;
        std::string line;
        for (bool header = true; std::getline(in, line); header = false)
            if (!header && !line.empty()) rows.push_back(line);
        return rows;
    }

    // Seconds of sound the program has sent to the file-writing driver, in
    // the format the port opens the device with: 48000 Hz stereo 32-bit
    // floats.
    size_t sound_seconds_written() const {
        std::error_code ec;
        const uintmax_t bytes = fs::file_size(run_file(".audio"), ec);
        return ec ? 0 : size_t(bytes / (48000 * 2 * 4));
    }

    // Through the boot picture and the intro to the main menu, and on to the
    // one-player page with its name slot ready for controller 1; `intro` is
    // set to the seconds of sound written as the intro began.
    void to_the_one_player_page(size_t& intro) {
        Driver& game = *game_;
        const auto said = [&] { return "screen state " + std::to_string(int(game.state().value_or(0xFF))); };
        ASSERT_TRUE(game.await("the boot picture", [&] { return game.state() == game_driver::state_logos; }, said));
        // A skips the picture's hold; the intro's model then plays.
        ASSERT_TRUE(game.press_until("x", [&] { return game.state() != game_driver::state_logos; }))
            << "the boot picture was not left: " << said();
        ASSERT_TRUE(game.await("the intro", [&] { return game.state() == game_driver::state_intro; }, said));
        intro = sound_seconds_written();
        // The intro's still, once it is shown: A leaves it for the menus.
        ASSERT_TRUE(game.await("the intro's still", [&] { return game.s32(game_driver::intro_phase) == 4; }, [&] {
            return said() + ", intro phase " + std::to_string(game.s32(game_driver::intro_phase));
        }));
        ASSERT_TRUE(game.press_until("x", [&] { return game.state() == game_driver::state_menus; }))
            << "the intro was not left: " << said();
        const auto menus = [&] { return menus_seen(game); };
        ASSERT_TRUE(game.await("the main page fully shown",
                               [&] { return game.u32(current_page) == main_page && game.page_shown(); }, menus));
        // A chooses ONE PLAYER, the item the page opens on.
        game.press("x");
        // The slot's first call loads the stored names and gives the slot to
        // controller 1; it then counts its start delay.
        ASSERT_TRUE(game.await("the one-player page fully shown with its name slot ready", [&] {
            const NameSlot slot = name_slot(game);
            return game.u32(current_page) == one_player_page && game.page_shown() &&
                   game.s32(menu_cursor) == name_slot_item && slot.delay == widget_ready && slot.op == 0 &&
                   slot.sub_state == browsing && slot.node_kind == kind_list_head;
        }, menus));
    }

    // Steps the name slot on to the entry of the kind: after the list head
    // come the stored names, then the new-name entry.
    void slot_to(uint8_t kind, const std::string& what) {
        Driver& game = *game_;
        ASSERT_TRUE(game.press_until("Down", [&] { return name_slot(game).node_kind == kind; }, 10))
            << "the name slot never showed " << what << ": " << menus_seen(game);
    }

    // First boot: the new-name entry, the name typed on the grid, START to
    // the end cell and A, then START for the game.
    void name_and_start(const std::string& name) {
        Driver& game = *game_;
        const auto menus = [&] { return menus_seen(game); };
        ASSERT_NO_FATAL_FAILURE(slot_to(kind_new_name, "the new-name entry"));
        game.press("x");
        ASSERT_TRUE(game.await("the name entry open", [&] {
            return name_slot(game).sub_state == typing && (game.u8(name_entry_mask) & 1) != 0;
        }, menus));
        std::string grid;
        for (uint32_t k = 0; k < name_grid_cells; ++k) grid += char(game.u8(name_grid + k));
        for (size_t k = 0; k < name.size(); ++k) {
            const size_t cell = grid.find(name[k]);
            ASSERT_NE(cell, std::string::npos) << "no cell for " << name[k] << " in the grid \"" << grid << "\"";
            // Right steps along the row and wraps within it.
            ASSERT_LT(cell, 15u) << "the letters are on the grid's first row";
            ASSERT_TRUE(game.press_until("Right", [&] { return name_slot(game).cell == int(cell); }, 10))
                << "the grid's cursor never reached " << name[k] << ": " << menus();
            game.press("x");
            ASSERT_TRUE(game.await("\"" + name.substr(0, k + 1) + "\" typed", [&] {
                const NameSlot slot = name_slot(game);
                return slot.cursor == int(k + 1) && slot.name.substr(0, k + 1) == name.substr(0, k + 1);
            }, menus));
        }
        game.press("Return");
        ASSERT_TRUE(game.await("the grid's end cell", [&] { return name_slot(game).cell == int(name_end_cell); },
                               menus));
        game.press("x");
        ASSERT_TRUE(game.await("the name " + name + " taken and the start allowed", [&] {
            const NameSlot slot = name_slot(game);
            return slot.sub_state == browsing && slot.op == nobody && game.u8(name_entry_mask) == 0 &&
                   game.u8(start_allowed) == 1 && slot.name == name;
        }, menus));
        ASSERT_NO_FATAL_FAILURE(start_game());
    }

    // Second boot: the stored name, then START for the game.
    void stored_name_and_start(const std::string& name) {
        Driver& game = *game_;
        ASSERT_NO_FATAL_FAILURE(slot_to(kind_stored, "the stored name"));
        EXPECT_THAT(name_slot(game).name, testing::StartsWith(name)) << "the stored name";
        game.press("x");
        ASSERT_TRUE(game.await("the stored name taken and the start allowed", [&] {
            const NameSlot slot = name_slot(game);
            return slot.sub_state == browsing && slot.op == nobody && game.u8(start_allowed) == 1;
        }, [&] { return menus_seen(game); }));
        ASSERT_NO_FATAL_FAILURE(start_game());
    }

    // START on the page starts the game (START in play would pause it).
    void start_game() {
        Driver& game = *game_;
        ASSERT_TRUE(game.press_until("Return", [&] { return game.state() == game_driver::state_play; }, 240))
            << "the game did not start: " << menus_seen(game);
        game.note_play_state_seen();
        ASSERT_TRUE(game.await("the game set up", [&] { return game.game_set_up().has_value(); },
                               [&] { return "screen state " + std::to_string(int(game.state().value_or(0xFF))); }));
    }

    // The next piece in play after `last` (any piece when there is none), or
    // the game's end.
    struct Next {
        std::optional<Piece> piece;
        bool ended = false;
    };
    void next_piece(const std::optional<Piece>& last, const std::string& what, Next& n) {
        Driver& game = *game_;
        n = {};
        std::optional<Piece> seen;
        const bool came = game.await(what, [&] {
            seen = falling_piece(game);
            n.ended = game.game_ended().has_value();
            return n.ended || (seen && seen->falling && (!last || seen->handed_out != last->handed_out));
        }, [&] { return seen ? seen->said() : std::string("no player record"); });
        ASSERT_TRUE(came);
        if (!n.ended) n.piece = seen;
    }

    // The piece once it is not turning and drawn at its column, or once it
    // is no longer the falling piece, as two looks in a row agree: the game
    // tries a move by making it and taking it back, and a look may fall in
    // between.
    void settled(const Piece& piece, const std::string& what, Piece& now) {
        Driver& game = *game_;
        std::optional<Piece> previous;
        ASSERT_TRUE(game.await(what + " at rest sideways", [&] {
            const std::optional<Piece> p = falling_piece(game);
            const bool agreed = p && previous && p->agrees(*previous);
            previous = p;
            if (p) now = *p;
            return agreed && (!p->same(piece) || p->settled);
        }, [&] { return now.said(); }));
    }

    // One placement on its piece: A until the piece shows its turn, then
    // steps until it shows its column, each press once the piece has taken
    // the last, then the hard drop. False, with the failure, when the piece
    // locked first or would not go there; the game then goes on.
    void place(const Placement& p, const Piece& spawned, const std::string& what) {
        Driver& game = *game_;
        const int turn = (spawn_rotation(*game_, spawned.kind) + p.turns) & 3;
        Piece now = spawned;
        ASSERT_NO_FATAL_FAILURE(settled(spawned, what, now));
        int presses = 0;
        while (now.same(spawned) && now.rotation != turn && presses++ < placement_presses) {
            game.press("x");
            ASSERT_NO_FATAL_FAILURE(settled(spawned, what, now));
        }
        const int column = now.column + p.steps;
        while (now.same(spawned) && now.rotation == turn && now.column != column && presses++ < placement_presses) {
            game.press(now.column < column ? "Right" : "Left");
            ASSERT_NO_FATAL_FAILURE(settled(spawned, what, now));
        }
        if (now.same(spawned) && now.rotation == turn && now.column == column) {
            game.press("Up");
            return;
        }
        ADD_FAILURE() << what << " did not reach rotation " << turn << " and column " << column << " in " << presses
                      << " presses: it spawned as " << spawned.said() << ", and is now " << now.said();
    }

    test_support::ScratchDir scratch_;
    fs::path data_;
    std::string boot_;
    std::optional<test_support::ChildProcess> child_;
    std::optional<Driver> game_;
};

TEST_F(ScriptedRun, AOnePlayerGameFromBootToResultsIsRecordedAndKept) {
    // 1. First boot: a new name and the start of a game, which stores it.
    size_t intro = 0;
    Driver& one = launch("first", true);
    ASSERT_NO_FATAL_FAILURE(to_the_one_player_page(intro));
    ASSERT_NO_FATAL_FAILURE(name_and_start("ACE"));
    // The start stamps the save block and writes all three copies.
    std::string stored_stamps;
    ASSERT_TRUE(one.await("the save file to hold the block as the game's start stored it", [&] {
        const uint32_t block = one.u32(save_block_pointer), stamp = one.u32(block + save_block_stamp);
        const std::string image = file_text(save_file());
        const std::vector<size_t> copies = valid_copies(image);
        std::ostringstream s;
        s << "the game's block at " << hex(block) << " stamped " << hex(stamp) << ", the file's valid copies";
        bool all = copies.size() == std::size(save_copies);
        for (size_t c : copies) {
            s << ' ' << hex(word_at(image, c + stamp_at));
            all &= word_at(image, c + stamp_at) == stamp;
        }
        stored_stamps = s.str();
        return block != 0 && all;
    }, [&] { return stored_stamps; }));
    finish();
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

    // 2. Second boot: the planned game, each placement on its own piece.
    Driver& two = launch("second", false);
    ASSERT_NO_FATAL_FAILURE(to_the_one_player_page(intro));
    ASSERT_NO_FATAL_FAILURE(stored_name_and_start("ACE"));
    Next next;
    std::optional<Piece> last;
    uint32_t rows_planned = 0;
    for (size_t k = 0; k < std::size(plan); ++k) {
        const std::string what = "placement " + std::to_string(k + 1);
        ASSERT_NO_FATAL_FAILURE(next_piece(last, "the piece of " + what, next));
        ASSERT_FALSE(next.ended) << "the game ended before " << what;
        const Piece& piece = *next.piece;
        std::printf("[ piece    ] %8.2f s %s: %s\n", two.seconds(), what.c_str(), piece.said().c_str());
        std::fflush(stdout);
        EXPECT_EQ(piece.kind, plan[k].kind) << what << " meets " << piece.said();
        EXPECT_EQ(piece.lines, rows_planned) << "rows cleared before " << what;
        ASSERT_NO_FATAL_FAILURE(place(plan[k], piece, what));
        rows_planned += plan[k].clears;
        last = piece;
    }
    // Drops in place until the stack tops out and the game ends.
    for (int drops = 0;; ++drops) {
        ASSERT_LT(drops, drops_to_top_out) << "the stack never topped out";
        ASSERT_NO_FATAL_FAILURE(next_piece(last, "the next piece or the game's end", next));
        if (next.ended) break;
        if (drops == 0) {
            EXPECT_EQ(next.piece->lines, rows_planned) << "rows cleared by the plan";
        }
        two.press("Up");
        last = next.piece;
    }
    // A dismisses the end; on the results it shows them all at once and,
    // after a pause, leaves for the menus.
    const auto state_said = [&] { return "screen state " + std::to_string(int(two.state().value_or(0xFF))); };
    ASSERT_TRUE(two.press_until("x", [&] { return two.state() == game_driver::state_end; }))
        << "the end was not dismissed: " << state_said();
    ASSERT_TRUE(two.press_until("x", [&] { return two.state() == game_driver::state_menus; }, 60))
        << "the results were not left: " << state_said();
    ASSERT_TRUE(two.await("the menus again", [&] { return two.page_shown(); }, [&] { return menus_seen(two); }));
    // The row is written when the end is dismissed.
    std::vector<std::string> rows;
    ASSERT_TRUE(two.await("the game's leaderboard row", [&] { return !(rows = leaderboard_rows()).empty(); },
                          [&] { return "leaderboard.csv: \"" + file_text(data_ / "leaderboard.csv") + "\""; }));
    // The game's own result, which the end of the game wrote before it
    // handed it to the recorder that wrote the row.
    const GameResult result = game_result(child_->pid());
    finish();
    rows = leaderboard_rows();

    // Music plays from the intro on, through the menus, the game and the
    // results: after the intro's start nearly every second of the sound the
    // program sent out stands clear of silence (1% of full scale).
    const std::vector<float> peaks = peak_per_second(scratch_.path() / "second.audio");
    intro += 2;
    ASSERT_GT(peaks.size(), intro + 20) << "seconds of sound written";
    const auto sounding = std::count_if(peaks.begin() + intro, peaks.end(), [](float p) { return p > 0.01f; });
    std::ostringstream listed;
    for (float p : peaks) listed << ' ' << p;
    EXPECT_GE(static_cast<size_t>(sounding), (peaks.size() - intro) * 9 / 10) << "peaks by second:" << listed.str();

    // Exactly one row, this game's: one player, the name, and the score,
    // rows and seconds the game's result holds; the rows are the plan's.
    ASSERT_EQ(rows.size(), 1u) << file_text(data_ / "leaderboard.csv");
    ASSERT_TRUE(result.read) << "the game's result could not be read";
    EXPECT_EQ(result.players, 1u);
    EXPECT_EQ(result.lines, uint32_t(planned_rows));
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

    // 3. Third boot: the save is read before the first screen, and the
    // table is still there.
    Driver& three = launch("third", false);
    ASSERT_TRUE(three.await("the boot picture", [&] { return three.state() == game_driver::state_logos; },
                            [&] { return "screen state " + std::to_string(int(three.state().value_or(0xFF))); }));
    finish();
    image = file_text(save_file());
    const std::vector<size_t> after = valid_copies(image);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(image.substr(after[0] + endless_table, row_size * table_rows), kept);
    EXPECT_EQ(leaderboard_rows().size(), 1u);
}

}  // namespace
