// The after-game panel's timing and content, and the leaderboard page.

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <system_error>

#include "portrt/memory.hpp"
#include "skf/startup.hpp"
#include "skf/leaderboard.hpp"

namespace skf {

namespace {

// Answers the after-game panel's queries and builds leaderboard.html from the CSV rows and the
// high-score tables in guest memory. The panel has no timer: its age is worked out whenever it is
// queried or dismissed, and it closes at that point. An export reads the rows under the state
// mutex, builds a JSON document, puts it into the page template and replaces the old page through
// a temporary file under a second mutex. Opening the page runs an export first.
constexpr int64_t dismiss_after_ms = 1499;  // presses in the panel's first moments are ignored
constexpr std::string_view data_placeholder = "/*DATA*/null";

// Indexed by table number, not by mode: tables 1 and 2 are Ultra and Sprint, while modes 1 and 2
// are Sprint and Ultra.
const char* const table_mode_names[3] = {"Marathon", "Ultra", "Sprint"};

// Uses leaderboard_now, so a clock set through leaderboard_set_clock also drives the panel;
// fractions of a millisecond are dropped.
int64_t elapsed_ms(LeaderboardClock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(leaderboard_now() - since).count();
}

// Serialises whole exports: the temporary file is written and moved by one
// export at a time.
std::mutex& export_mutex() {
    static std::mutex m;
    return m;
}

// Succeeds only if the write, the flush and the close all do, since buffered data may fail late. A
// failure can leave a partial file, which write_page removes.
bool write_file(const std::filesystem::path& path, const std::string& data, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = std::fflush(f) == 0 && ok;
    // Kept before fclose, which may overwrite errno.
    int saved_errno = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) error = std::strerror(saved_errno != 0 ? saved_errno : errno);
    return ok;
}

// The old page stays untouched until the new one is completely written. The temporary file sits in
// the same folder, so the rename normally stays within one file system.
void write_page(const std::filesystem::path& path, const std::string& page) {
    std::lock_guard lock(export_mutex());
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    std::string error;
    std::error_code ec;
    if (!write_file(tmp, page, error)) {
        std::filesystem::remove(tmp, ec);
        std::printf("[leaderboard] couldn't write %s: %s\n", path.c_str(), error.c_str());
        std::fflush(stdout);
        return;
    }
    std::filesystem::rename(tmp, path, ec);
    if (!ec) return;
    std::error_code copy_ec;
    // If the rename fails, the contents are copied over the page instead; the temporary file is
    // removed whether or not that works.
    std::filesystem::copy_file(tmp, path, std::filesystem::copy_options::overwrite_existing, copy_ec);
    std::filesystem::remove(tmp, ec);
    if (copy_ec) {
        std::printf("[leaderboard] couldn't write %s: %s\n", path.c_str(), copy_ec.message().c_str());
        std::fflush(stdout);
    }
}

}  // namespace

// Swaps 1 and 2 to go from game mode to table number; everything else uses table 0.
uint32_t leaderboard_table_of_mode(uint32_t mode) {
    if (mode == 1) return 2;
    if (mode == 2) return 1;
    return 0;
}

// Follows the save block pointer in guest memory. A block outside RDRAM or a table above 2 returns
// false with out untouched. The names come out as printable ASCII.
bool leaderboard_read_game_table(const uint8_t* rdram, uint32_t table, PanelTableRow (&out)[5]) {
    uint32_t block = portrt::read_u32(rdram, guest::save_block_ptr_addr);
    if (!guest::in_rdram(block, guest::save_block_size) || table > 2) return false;
    uint32_t base = block + guest::high_score_tables + guest::high_score_table_stride * table;
    for (uint32_t k = 0; k < guest::high_score_entries; ++k) {
        uint32_t entry = base + guest::high_score_entry_stride * k;
        std::string name;
        for (uint32_t i = 0; i < 8; ++i) {
            uint8_t c = portrt::read_u8(rdram, entry + guest::high_score_name + i);
            if (c == 0) break;
            name += static_cast<char>(c);
        }
        out[k].name = leaderboard_sanitize(name);
        out[k].score = portrt::read_u32(rdram, entry + guest::high_score_value);
        out[k].seconds = portrt::read_u32(rdram, entry + guest::high_score_seconds);
    }
    return true;
}

void leaderboard_panel_configure(bool enabled, int32_t seconds) {
    LeaderboardState& state = leaderboard_state();
    std::lock_guard lock(state.mutex);
    // Anything below 2 counts as 1 second, including zero and negative values. The product is made
    // in 64 bits and then capped: 3000000 seconds would be 3000000000 ms, above the int32_t limit
    // of 2147483647.
    int64_t ms = 1000 * static_cast<int64_t>(seconds < 2 ? 1 : seconds);
    // Affects the next result only: a panel already on show stays until it expires or is
    // dismissed. The duration, in contrast, applies to it at once.
    state.panel_enabled = enabled;
    state.panel_duration_ms = static_cast<int32_t>(std::min<int64_t>(ms, std::numeric_limits<int32_t>::max()));
}

// Returns false with out untouched when no panel is showing. The game table is read afresh on each
// successful call, and table_rows may be used only if table_valid is true.
bool leaderboard_panel_get(PanelSnapshot& out) {
    LeaderboardState& state = leaderboard_state();
    std::lock_guard lock(state.mutex);
    if (!state.panel_showing) return false;
    // The panel is still shown at exactly its duration and closes at the first query after it.
    if (elapsed_ms(state.panel_start) > state.panel_duration_ms) {
        state.panel_showing = false;
        return false;
    }
    out.mode = state.panel_mode;
    out.rows = state.panel_rows;
    out.table_valid = false;
    if (const uint8_t* rdram = state.guest_memory.load(); rdram != nullptr) {
        out.table_valid = leaderboard_read_game_table(rdram, leaderboard_table_of_mode(out.mode), out.table_rows);
    }
    return true;
}

void leaderboard_panel_dismiss() {
    LeaderboardState& state = leaderboard_state();
    std::lock_guard lock(state.mutex);
    // A press at 1499 ms is still ignored; one at 1500 ms closes the panel.
    if (state.panel_showing && elapsed_ms(state.panel_start) > dismiss_after_ms) state.panel_showing = false;
}

std::string leaderboard_last_result(int64_t& age_ms) {
    LeaderboardState& state = leaderboard_state();
    std::lock_guard lock(state.mutex);
    // An age of -1 tells the caller that there is no result yet.
    age_ms = state.last_result_text.empty() ? -1 : elapsed_ms(state.last_result_time);
    return state.last_result_text;
}

// Escapes quotes and backslashes, and writes < as a Unicode escape so that text such as </script>
// cannot end the script element around it. Control characters pass through unchanged, so text from
// outside goes through leaderboard_sanitize first.
std::string leaderboard_json_string(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '<') {
            out += "\\u003c";
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string leaderboard_json_document(const std::vector<LeaderboardEntry>& games, const uint8_t* rdram,
                                      const std::string& generated) {
    // Strings from the file are made printable ASCII first, so whatever the
    // file holds, the document stays valid JSON and valid script text.
    std::string out = "{\"generated\":" + leaderboard_json_string(leaderboard_sanitize(generated)) + ",\"games\":[";
    bool first = true;
    for (const LeaderboardEntry& g : games) {
        if (!first) out += ',';
        first = false;
        out += "{\"date\":" + leaderboard_json_string(leaderboard_sanitize(g.date));
        out += ",\"mode\":" + leaderboard_json_string(leaderboard_mode_name(static_cast<int32_t>(g.mode)));
        out += ",\"players\":" + std::to_string(g.players);
        // Counted from 1 as in the CSV; the sum is made in 64 bits so the largest int32_t does not
        // overflow.
        out += ",\"player\":" + std::to_string(static_cast<int64_t>(g.player) + 1);
        out += ",\"name\":" + leaderboard_json_string(leaderboard_sanitize(g.name));
        out += ",\"score\":" + std::to_string(g.score);
        out += ",\"lines\":" + std::to_string(g.lines);
        out += ",\"seconds\":" + std::to_string(g.seconds) + "}";
    }
    out += "],\"tables\":[";
    if (rdram != nullptr) {
        PanelTableRow rows[3][5];
        bool valid = true;
        // All three tables are read before any is written, so one failure leaves "tables" an empty
        // array rather than a partial list.
        for (uint32_t t = 0; t < 3 && valid; ++t) valid = leaderboard_read_game_table(rdram, t, rows[t]);
        for (uint32_t t = 0; t < 3 && valid; ++t) {
            if (t != 0) out += ',';
            out += "{\"mode\":" + leaderboard_json_string(table_mode_names[t]) + ",\"entries\":[";
            for (uint32_t k = 0; k < 5; ++k) {
                if (k != 0) out += ',';
                // Already sanitized by leaderboard_read_game_table.
                out += "{\"name\":" + leaderboard_json_string(rows[t][k].name);
                out += ",\"score\":" + std::to_string(rows[t][k].score);
                out += ",\"seconds\":" + std::to_string(rows[t][k].seconds) + "}";
            }
            out += "]}";
        }
    }
    out += "]}";
    return out;
}

// Replaces the first placeholder, including its null, with the document; a template without one is
// returned unchanged.
std::string leaderboard_page_html(const std::string& json) {
    std::string page(leaderboard_page_template());
    if (std::size_t at = page.find(data_placeholder); at != std::string::npos) {
        page.replace(at, data_placeholder.size(), json);
    }
    return page;
}

std::filesystem::path leaderboard_export_html() {
    LeaderboardState& state = leaderboard_state();
    std::vector<LeaderboardEntry> games;
    {
        // Locked only for the read, which needs it for unreadable_reported; building and writing
        // the page do not hold up panel queries.
        std::lock_guard lock(state.mutex);
        games = leaderboard_read_csv();
    }
    std::string page =
        leaderboard_page_html(leaderboard_json_document(games, state.guest_memory.load(), leaderboard_local_date()));
    std::filesystem::path path = data_folder() / "leaderboard.html";
    write_page(path, page);
    // The path is returned even if the write failed, which write_page has then reported.
    return path;
}

// Expects an absolute path. Its leading slash is dropped because the prefix already ends in one.
// Bytes outside the kept set become percent and two hex digits, so a space turns into %20 and a
// UTF-8 character is encoded byte by byte.
std::string leaderboard_page_url(const std::filesystem::path& absolute_path) {
    std::string path = absolute_path.string();
    if (!path.empty() && path[0] == '/') path.erase(0, 1);
    std::string url = "file:///";
    for (char ch : path) {
        auto c = static_cast<unsigned char>(ch);
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    std::strchr("/-_.~:", c) != nullptr;
        // strchr also finds the terminating zero of its string, so a zero byte has to be excluded
        // separately.
        if (keep && c != 0) {
            url += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            url += hex;
        }
    }
    return url;
}

// Exports first so the browser gets current data. If no absolute path can be formed, nothing is
// opened.
void leaderboard_open_page() {
    try {
        std::filesystem::path path = leaderboard_export_html();
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        if (ec) return;
        std::string url = leaderboard_page_url(absolute);
        std::printf("[leaderboard] opening %s\n", url.c_str());
        std::fflush(stdout);
        // SDL starts the desktop's opener directly with the URL as one
        // argument; no shell sees it.
        if (SDL_OpenURL(url.c_str()) != 0) {
            std::printf("[leaderboard] couldn't open a browser: %s\n", SDL_GetError());
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::printf("[leaderboard] couldn't open the page: %s\n", e.what());
        std::fflush(stdout);
    }
}

}  // namespace skf
