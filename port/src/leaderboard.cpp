// The end-of-game hook, the CSV file and the module state.

#include "skf/leaderboard.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <sstream>
#include <system_error>

#include "portrt/entry_hooks.hpp"
#include "portrt/memory.hpp"
#include "skf/bounded_read.hpp"
#include "skf/startup.hpp"

namespace skf {

namespace {

// Turns a game result reported by the guest into a row of leaderboard.csv, a console line and a
// row of the after-game panel, and reads the file back for ranking and export.
// leaderboard_game_end_hook stores the guest memory pointer, then record_result appends the row
// before it rereads the file, so a new game counts in its own ranking. The mutex in
// LeaderboardState guards the result and panel fields, while guest_memory is atomic.
// leaderboard_read_csv changes that state without locking, so its callers hold the mutex; it must
// be free again before leaderboard_export_html, which takes it.
LeaderboardClock::time_point (*clock_now)() = nullptr;

constexpr uint32_t ultra_finish_score = 150;  // a line-goal game counts as finished at this score
constexpr std::size_t message_capacity = 200;  // 199 characters and the terminator
// About 300,000 games, as mods.json and the mods' storage are bounded.
constexpr std::size_t leaderboard_file_limit = 16u << 20;

// Reads the leading decimal digits and ignores what follows, so "12x" gives 12. An empty field, a
// sign or a value above 4294967295 gives 0.
uint32_t parse_u32(std::string_view field) {
    uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    (void)ptr;
    return ec == std::errc() ? v : 0;
}

// Same rules as parse_u32, except that a leading minus is accepted.
int64_t parse_i64(std::string_view field) {
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    (void)ptr;
    return ec == std::errc() ? v : 0;
}

// Splits one line into fields: quotes protect commas, a doubled quote inside
// quotes is one quote, line-end characters outside quotes are dropped.
std::vector<std::string> split_csv_line(std::string_view line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '\r' || c == '\n') {
            continue;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            // A moved-from string has an unspecified value, so it is emptied before the next field
            // is collected.
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it and is pushed here. An empty line therefore gives one
    // empty field, and "a,,b" gives three.
    fields.push_back(std::move(field));
    return fields;
}

// Appends header (when asked) and row in one write. A failed write is undone,
// so the file never keeps a partial row: a file this call created is removed
// (an empty file would make the next row read as the header), an existing one
// is cut back to its old length. A last line without its line end gets one
// first, so the row starts a line of its own.
bool append_row(const std::filesystem::path& path, bool write_header, const LeaderboardEntry& entry,
                std::string& error) {
    std::string text;
    if (write_header) {
        text.append(leaderboard_csv_header);
        text += '\n';
    }
    text += leaderboard_csv_row(entry);
    text += '\n';

    // Mode a+ creates a missing file, allows the last byte to be read and puts writes at the end.
    std::FILE* f = std::fopen(path.c_str(), "a+");
    if (f == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    // The old length is what a failed write is cut back to; -1 means it is unknown, and then no
    // cut is tried.
    long before = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    if (before > 0 && std::fseek(f, -1, SEEK_END) == 0 && std::fgetc(f) != '\n') text.insert(0, 1, '\n');
    std::fseek(f, 0, SEEK_END);  // a read must be followed by a seek before a write
    // Cleared so that a nonzero saved_errno comes from the write or the flush, not from the seeks
    // and the read above.
    errno = 0;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fflush stands first so that it runs even after a short write; fclose below follows the same
    // pattern, so the file is closed on every path from here.
    ok = std::fflush(f) == 0 && ok;
    int saved_errno = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        // An error from the write or flush wins over one from fclose, and EIO is used when neither
        // left a code.
        const int reason = saved_errno != 0 ? saved_errno : errno;
        error = std::strerror(reason != 0 ? reason : EIO);
        std::error_code ec;
        if (write_header) {
            std::filesystem::remove(path, ec);
        } else if (before >= 0) {
            std::filesystem::resize_file(path, static_cast<std::uintmax_t>(before), ec);
        }
        return false;
    }
    return true;
}

// Expects rows to hold the result already. The rank is one more than the number of comparable rows
// strictly before it, so its own row never pushes it down and equal results share a rank: with
// equal times, scores 900, 700, 700 give a 700 the text "#2 of 3". snprintf cuts longer text to
// fit the buffer.
std::string compose_message(const LeaderboardEntry& result, const std::vector<LeaderboardEntry>& rows) {
    char text[message_capacity];
    const char* mode_name = leaderboard_mode_name(static_cast<int32_t>(result.mode));
    std::string time = leaderboard_format_time(result.seconds);
    // An Ultra game below 150 has no finishing time to compare, so it gets a message without a
    // rank.
    if (result.mode == 2 && result.score < ultra_finish_score) {
        std::snprintf(text, sizeof text, "%s: %s %u/150 in %s (not finished)", result.name.c_str(), mode_name,
                      result.score, time.c_str());
        return text;
    }
    uint32_t count = 0;
    uint32_t rank = 1;
    for (const LeaderboardEntry& row : rows) {
        // Only games of the same mode and the same number of players are compared; the next line
        // also drops unfinished Ultra games.
        if (row.mode != result.mode || row.players != result.players) continue;
        if (result.mode == 2 && row.score < ultra_finish_score) continue;
        ++count;
        if (leaderboard_entry_before(row, result)) ++rank;
    }
    // A first game ranks 1 of 1 and gets no suffix, as there was nothing to beat.
    const char* suffix = rank == 1 && count >= 2 ? " - new best!" : "";
    if (result.mode == 2) {
        std::snprintf(text, sizeof text, "%s: %s in %s, #%u of %u%s", result.name.c_str(), mode_name, time.c_str(),
                      rank, count, suffix);
    } else {
        std::snprintf(text, sizeof text, "%s: %s %u pts (%u lines), #%u of %u%s", result.name.c_str(), mode_name,
                      result.score, result.lines, rank, count, suffix);
    }
    return text;
}

void print_line(const std::string& text) {
    std::printf("[leaderboard] %s\n", text.c_str());
    std::fflush(stdout);
}

// Steps after the argument checks. Returns without effect on an empty name,
// and prints an error line instead of recording when the file cannot be used.
void record_result(uint8_t* rdram, const portrt::RegisterContext* ctx) {
    uint32_t name_addr = static_cast<uint32_t>(ctx->gpr[portrt::reg::a0]);
    uint32_t result_addr = static_cast<uint32_t>(ctx->gpr[portrt::reg::a1]);
    uint8_t player = static_cast<uint8_t>(ctx->gpr[portrt::reg::a2]);
    // Checked before anything is read through result_addr. A player of at most 3 also keeps the 4
    // * player offsets below between 0 and 12.
    if (!guest::in_rdram(result_addr, guest::game_result_size) || player > 3) return;

    LeaderboardEntry entry;
    uint8_t mode = portrt::read_u8(rdram, guest::game_mode_addr);
    // A mode of 3 or more is stored as 0, Marathon, so the entry holds 0 to 2; the player count is
    // likewise brought into 1 to 4.
    entry.mode = mode >= 3 ? 0 : mode;
    uint8_t players = portrt::read_u8(rdram, result_addr + guest::game_result_players);
    entry.players = players == 0 ? 1 : (players > 4 ? 4 : players);
    entry.player = player;
    // The name ends at a zero byte or after eight characters. An address outside RDRAM leaves it
    // empty, and the result is then dropped below.
    if (guest::in_rdram(name_addr, 8)) {
        for (uint32_t i = 0; i < 8; ++i) {
            uint8_t c = portrt::read_u8(rdram, name_addr + i);
            if (c == 0) break;
            entry.name += static_cast<char>(c);
        }
        entry.name = leaderboard_sanitize(entry.name);
    }
    entry.seconds = portrt::read_u32(rdram, result_addr + guest::game_result_seconds + 4 * player);
    entry.score = portrt::read_u32(rdram, result_addr + guest::game_result_score + 4 * player);
    entry.lines = portrt::read_u32(rdram, result_addr + guest::game_result_lines + 4 * player);
    entry.date = leaderboard_local_date();
    if (entry.name.empty()) return;

    LeaderboardState& state = leaderboard_state();
    const std::filesystem::path path = leaderboard_csv_path();
    std::string message;
    {
        // Held over the append, the reread and the panel update, so another thread cannot slip a
        // result between the row and its ranking.
        std::lock_guard lock(state.mutex);
        std::error_code ec;
        bool existed = std::filesystem::exists(path, ec);
        // exists returns false on an error too, so ec is tested first; otherwise a header could be
        // written into the middle of an existing file.
        if (ec) {
            print_line("couldn't check " + path.string() + ": " + ec.message() + "; the result of " + entry.name +
                       " was not recorded");
            return;
        }
        std::string error;
        if (!append_row(path, !existed, entry, error)) {
            print_line("couldn't append to " + path.string() + ": " + error + "; the result of " + entry.name +
                       " was not recorded");
            return;
        }
        message = compose_message(entry, leaderboard_read_csv());

        LeaderboardClock::time_point now = leaderboard_now();
        state.last_result_text = message;
        state.last_result_time = now;
        // A result of the same mode within 3000 ms of the previous one joins the panel on show;
        // others start a new one. panel_start moves with each result, so results at 0, 2000 and
        // 4000 ms share one panel.
        bool same_panel = state.panel_showing && state.panel_mode == entry.mode &&
                          now - state.panel_start <= std::chrono::milliseconds(3000);
        if (!same_panel) state.panel_rows.clear();
        state.panel_rows.push_back(PanelRow{entry.name, entry.score, entry.seconds});
        state.panel_mode = entry.mode;
        // With the panel disabled this stays false, so the next result clears the rows again.
        state.panel_showing = state.panel_enabled;
        state.panel_start = now;
    }
    print_line(message);
    // Runs after the block above has released the mutex, because the export locks it again and
    // would otherwise deadlock.
    leaderboard_export_html();
}

}  // namespace

LeaderboardState& leaderboard_state() {
    static LeaderboardState state;
    return state;
}

// Returns the module to its defaults: panel enabled for 30 seconds, no last result, the real
// clock, and the unreadable-file message allowed once more. With guest_memory null, the export and
// the panel have no game tables until the hook runs again.
void leaderboard_reset() {
    LeaderboardState& state = leaderboard_state();
    state.guest_memory.store(nullptr);
    std::lock_guard lock(state.mutex);
    state.last_result_text.clear();
    state.last_result_time = {};
    state.panel_enabled = true;
    state.panel_duration_ms = 30000;
    state.panel_showing = false;
    state.panel_start = {};
    state.panel_mode = 0;
    state.panel_rows.clear();
    state.unreadable_reported = false;
    clock_now = nullptr;
}

// Passing null brings back LeaderboardClock::now().
void leaderboard_set_clock(LeaderboardClock::time_point (*now)()) { clock_now = now; }

LeaderboardClock::time_point leaderboard_now() { return clock_now != nullptr ? clock_now() : LeaderboardClock::now(); }

// The pointer is stored before recording, so the game's own tables can be read even when this
// result is rejected. Exceptions end here and do not reach the caller of the hook.
void leaderboard_game_end_hook(uint8_t* rdram, portrt::RegisterContext* ctx) {
    leaderboard_state().guest_memory.exchange(rdram);
    try {
        record_result(rdram, ctx);
    } catch (const std::exception& e) {
        print_line(std::string("error: ") + e.what() + "; the result was not recorded");
    } catch (...) {
        print_line("error; the result was not recorded");
    }
}

void register_leaderboard_hook() {
    portrt::register_entry_hook(guest::game_result_record_vram, &leaderboard_game_end_hook);
}

std::filesystem::path leaderboard_csv_path() { return data_folder() / "leaderboard.csv"; }

// The caller must hold the state mutex, because unreadable_reported is read and set here without a
// lock. A missing file and a refused one both give an empty list, but only the refused one is
// reported.
std::vector<LeaderboardEntry> leaderboard_read_csv() {
    const std::filesystem::path path = leaderboard_csv_path();
    std::string text, why;
    switch (read_bounded_file(path, leaderboard_file_limit, text, why)) {
        case BoundedRead::read:
            return leaderboard_parse_csv(text);
        case BoundedRead::missing:
            return {};
        case BoundedRead::refused:
            break;
    }
    // Read again at every result and export: said once a run.
    LeaderboardState& state = leaderboard_state();
    if (!state.unreadable_reported) {
        state.unreadable_reported = true;
        print_line("couldn't read " + path.string() + ": " + why +
                   "; the leaderboard shows no earlier games, and the file is left as it is");
    }
    return {};
}

// Skips the first line as the header, and lines with fewer than eight fields, which includes blank
// ones; extra fields are ignored. Lines are cut at the line end before quotes are looked at, so a
// quoted field cannot span lines.
std::vector<LeaderboardEntry> leaderboard_parse_csv(std::string_view text) {
    std::vector<LeaderboardEntry> rows;
    bool first = true;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (first) {
            first = false;
            continue;
        }
        std::vector<std::string> f = split_csv_line(line);
        if (f.size() < 8) continue;
        LeaderboardEntry e;
        e.date = std::move(f[0]);
        // The reverse of leaderboard_mode_name; an unknown word becomes 0, Marathon.
        e.mode = f[1] == "Ultra" ? 2 : (f[1] == "Sprint" ? 1 : 0);
        e.players = static_cast<int32_t>(parse_i64(f[2]));
        // The file counts players from 1 and the entry from 0, so an unreadable number ends up as
        // -1.
        e.player = static_cast<int32_t>(parse_i64(f[3]) - 1);
        e.name = std::move(f[4]);
        e.score = parse_u32(f[5]);
        e.lines = parse_u32(f[6]);
        e.seconds = parse_u32(f[7]);
        rows.push_back(std::move(e));
    }
    return rows;
}

// Writes the eight fields in the order leaderboard_parse_csv reads them, without a line end. The
// name is quoted and its quotes doubled, so commas and quotes in it survive the round trip.
std::string leaderboard_csv_row(const LeaderboardEntry& e) {
    std::string quoted;
    for (char c : e.name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    std::ostringstream row;
    row << e.date << ',' << leaderboard_mode_name(static_cast<int32_t>(e.mode)) << ',' << e.players << ','
        << (static_cast<int64_t>(e.player) + 1) << ",\"" << quoted << "\"," << e.score << ',' << e.lines << ','
        << e.seconds;
    return row.str();
}

// Ultra ranks by shorter time, then higher score; the other modes by higher score, then shorter
// time. The order is strict: two equal entries are not before each other, which lets ties share a
// rank.
bool leaderboard_entry_before(const LeaderboardEntry& a, const LeaderboardEntry& b) {
    if (a.mode == 2) return a.seconds < b.seconds || (a.seconds == b.seconds && a.score > b.score);
    return a.score > b.score || (a.score == b.score && a.seconds < b.seconds);
}

// Minutes are not split into hours: 125 gives "2:05" and 3725 gives "62:05".
std::string leaderboard_format_time(uint32_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
    return text;
}

// Returns an empty string when the local time cannot be worked out.
std::string leaderboard_local_date() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return {};
    char text[32];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return std::string(text, n);
}

// Values of 2 and above give Ultra, and 0 or a negative value gives Marathon, so there is a name
// for any input.
const char* leaderboard_mode_name(int32_t mode) {
    if (mode == 1) return "Sprint";
    if (mode >= 2) return "Ultra";
    return "Marathon";
}

std::string leaderboard_sanitize(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E) c = '?';
    }
    return out;
}

}  // namespace skf
