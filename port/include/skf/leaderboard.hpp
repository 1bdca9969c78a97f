#pragma once
// The leaderboard: every finished game is appended to leaderboard.csv in the
// data folder by a hook at the entry of the game's result recorder, ranked
// against earlier games of the same kind, shown in the after-game panel and in
// the generated leaderboard.html page.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "portrt/context.hpp"

namespace skf {

// Guest records the leaderboard reads.
namespace guest {
inline constexpr uint32_t game_result_record_vram = 0x8007875C;  // the hooked game function
inline constexpr uint32_t game_mode_addr = 0x8011EEEC;           // u8 GameMode of the current game
inline constexpr uint32_t play_timer_addr = 0x8011EEE8;          // u32 play time of the running game, frames
inline constexpr uint32_t save_block_ptr_addr = 0x8011FCF0;      // u32 guest address of the SaveBlock, 0 before load

// GameResult, as session_finish fills it.
inline constexpr uint32_t game_result_size = 76;  // the whole record, 0x4C bytes
inline constexpr uint32_t game_result_players = 0x05;  // u8
inline constexpr uint32_t game_result_seconds = 0x08;  // u32[4]
inline constexpr uint32_t game_result_score = 0x18;    // u32[4]
inline constexpr uint32_t game_result_lines = 0x28;    // u32[4]

// SaveBlock and its three HighScoreEntry tables of five entries.
inline constexpr uint32_t save_block_size = 6400;
inline constexpr uint32_t high_score_tables = 0xF0C;
inline constexpr uint32_t high_score_table_stride = 120;
inline constexpr uint32_t high_score_entry_stride = 24;
inline constexpr uint32_t high_score_entries = 5;
inline constexpr uint32_t high_score_name = 0x00;    // up to 8 bytes, zero-ended when shorter
inline constexpr uint32_t high_score_value = 0x0C;   // u32
inline constexpr uint32_t high_score_seconds = 0x10; // u32

inline constexpr uint32_t kseg0_base = 0x80000000;
inline constexpr uint32_t rdram_end = 0x80800000;

// True when [addr, addr + size) lies inside the console's 8 MiB of KSEG0.
constexpr bool in_rdram(uint64_t addr, uint32_t size) {
    uint32_t a = static_cast<uint32_t>(addr);
    return a >= kseg0_base && static_cast<uint64_t>(a) + size <= rdram_end;
}
}  // namespace guest

// One finished game of one player.
struct LeaderboardEntry {
    std::string date;      // local time the game ended, "%Y-%m-%d %H:%M"
    uint32_t mode = 0;     // 0 Marathon, 1 Sprint, 2 Ultra
    int32_t players = 1;   // players in the game, 1 to 4
    int32_t player = 0;    // this player's index, 0 to 3 (1-based in the file)
    std::string name;      // at most 8 printable ASCII characters when written by the hook
    uint32_t score = 0;
    uint32_t lines = 0;
    uint32_t seconds = 0;

    bool operator==(const LeaderboardEntry&) const = default;
};

struct PanelRow {
    std::string name;
    uint32_t score = 0;
    uint32_t seconds = 0;

    bool operator==(const PanelRow&) const = default;
};

using LeaderboardClock = std::chrono::steady_clock;

// The module's state. Everything but the guest memory base is guarded by
// `mutex`; the base is exchanged atomically and read without the mutex.
struct LeaderboardState {
    std::atomic<uint8_t*> guest_memory{nullptr};

    std::mutex mutex;
    std::string last_result_text;
    LeaderboardClock::time_point last_result_time{};
    bool panel_enabled = true;
    int32_t panel_duration_ms = 30000;
    bool panel_showing = false;
    LeaderboardClock::time_point panel_start{};
    uint32_t panel_mode = 0;
    std::vector<PanelRow> panel_rows;
    bool unreadable_reported = false;  // a file that cannot be read is named once a run
};

LeaderboardState& leaderboard_state();

// Puts the state back as it is at program start and the clock back to the
// steady clock. For tests.
void leaderboard_reset();

// The clock the panel and the last-result age are measured with. Tests pass a
// fake one; null restores the steady clock.
void leaderboard_set_clock(LeaderboardClock::time_point (*now)());
LeaderboardClock::time_point leaderboard_now();

// --- End-of-game hook and CSV file -------------------------------------------

// Runs at the entry of game_result_record with its registers: a0 the guest
// address of the player's name, a1 the GameResult, a2 the player index. Records
// the result; changes neither registers nor guest memory, and never lets an
// error reach the game.
void leaderboard_game_end_hook(uint8_t* rdram, portrt::RegisterContext* ctx);

// Registers the hook with the runtime at the entry of game_result_record.
void register_leaderboard_hook();

std::filesystem::path leaderboard_csv_path();

inline constexpr std::string_view leaderboard_csv_header = "date,mode,players,player,name,score,lines,seconds";

// Every row of the file in file order; an absent or unreadable file gives an
// empty list. A file that is there but cannot be read (larger than 16 MiB, not
// a regular file) is named on stdout once a run, with the reason, and left
// untouched. The caller holds the leaderboard mutex.
std::vector<LeaderboardEntry> leaderboard_read_csv();

// The rows of a whole file's text; the first line is skipped whatever it holds.
std::vector<LeaderboardEntry> leaderboard_parse_csv(std::string_view text);

// One CSV row without its line end.
std::string leaderboard_csv_row(const LeaderboardEntry& entry);

// Ranking order: true when a ranks before b.
bool leaderboard_entry_before(const LeaderboardEntry& a, const LeaderboardEntry& b);

// "%u:%02u" with whole minutes and the remaining seconds.
std::string leaderboard_format_time(uint32_t seconds);

// The current local time as "%Y-%m-%d %H:%M".
std::string leaderboard_local_date();

// 0 "Marathon", 1 "Sprint", 2 "Ultra"; below 0 "Marathon", above 2 "Ultra".
const char* leaderboard_mode_name(int32_t mode);

// Every byte outside 0x20-0x7E becomes '?'.
std::string leaderboard_sanitize(std::string_view text);

// --- After-game panel ---------------------------------------------------------

struct PanelTableRow {
    std::string name;
    uint32_t score = 0;
    uint32_t seconds = 0;
};

// What the overlay draws for one frame.
struct PanelSnapshot {
    uint32_t mode = 0;
    std::vector<PanelRow> rows;          // results of the game just ended, in hook order
    PanelTableRow table_rows[5];         // the game's high-score table of that mode
    bool table_valid = false;
};

// The game's high-score table index of a mode (0 -> 0, 1 -> 2, 2 -> 1).
uint32_t leaderboard_table_of_mode(uint32_t mode);

// Reads the five entries of one of the game's high-score tables through the
// save-block pointer. False when the pointer is not a valid block address.
bool leaderboard_read_game_table(const uint8_t* rdram, uint32_t table, PanelTableRow (&out)[5]);

// after_game_panel and panel_seconds of the settings; below 2 s counts as 1 s.
void leaderboard_panel_configure(bool enabled, int32_t seconds);
// The panel's content while it is up (it hides once older than its duration).
bool leaderboard_panel_get(PanelSnapshot& out);
// A key or button press: hides the panel unless it came up less than 1.5 s ago.
void leaderboard_panel_dismiss();

// The last result text, and its age in milliseconds (-1 when there is none).
std::string leaderboard_last_result(int64_t& age_ms);

// --- The page -----------------------------------------------------------------

// A JSON string literal: '"' and '\' get a backslash, '<' becomes \u003c.
std::string leaderboard_json_string(std::string_view text);

// The page's data document for these rows; tables come from guest memory when
// rdram is not null and the save block is valid.
std::string leaderboard_json_document(const std::vector<LeaderboardEntry>& games, const uint8_t* rdram,
                                      const std::string& generated);

// The built-in page, holding the placeholder "/*DATA*/null".
std::string_view leaderboard_page_template();

// The built-in page with a data document in place of the placeholder.
std::string leaderboard_page_html(const std::string& json);

// Writes leaderboard.html into the data folder and returns its path. A page
// that cannot be written leaves the previous one and prints a line.
std::filesystem::path leaderboard_export_html();

// The file:/// URL of a page path (made absolute by the caller).
std::string leaderboard_page_url(const std::filesystem::path& absolute_path);

// Exports the page and opens it in the default browser (the F4 key).
void leaderboard_open_page();

}  // namespace skf
