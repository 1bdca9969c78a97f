// Feeds arbitrary text to the leaderboard file reader and builds the page's data
// document from the rows: no input may crash the reader, and the document must
// stay valid JSON of printable ASCII that cannot end the page's script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "skf/leaderboard.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<skf::LeaderboardEntry> rows =
        skf::leaderboard_parse_csv(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string doc = skf::leaderboard_json_document(rows, nullptr, "2024-01-01 00:00");
    for (char c : doc) {
        if (c < 0x20 || c > 0x7E || c == '<') std::abort();
    }
    nlohmann::json parsed = nlohmann::json::parse(doc, nullptr, false);
    if (parsed.is_discarded() || parsed["games"].size() != rows.size()) std::abort();
    // The writer's quoting is the reader's inverse for every name.
    for (skf::LeaderboardEntry row : rows) {
        row.date = "2024-01-01 00:00";
        std::vector<skf::LeaderboardEntry> back =
            skf::leaderboard_parse_csv("header\n" + skf::leaderboard_csv_row(row));
        if (back.size() != 1 || back[0].name != row.name) std::abort();
    }
    return 0;
}
