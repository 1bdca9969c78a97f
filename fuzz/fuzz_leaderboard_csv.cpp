// Feeds arbitrary text to the leaderboard file reader and builds the page's data
// document from the rows and the game's high-score tables in guest memory: no
// input may crash the reader, and the document must stay valid JSON of
// printable ASCII that cannot end the page's script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/memory.hpp"
#include "portrt/memory.hpp"
#include "skf/leaderboard.hpp"

namespace {

// Guest memory holding a save block whose tables hold names that need
// escaping in the document.
uint8_t* guest_memory() {
    static uint8_t* rdram = [] {
        constexpr uint32_t block = 0x80400000;
        auto* base = static_cast<uint8_t*>(platform::reserve_address_space(portrt::guest_space_size));
        if (base == nullptr || !platform::make_read_write(base, portrt::guest_rw_size)) std::abort();
        portrt::write_u32(base, skf::guest::save_block_ptr_addr, block);
        const char name[] = "A\"</\\";
        for (uint32_t t = 0; t < 3; ++t) {
            for (uint32_t k = 0; k < skf::guest::high_score_entries; ++k) {
                const uint32_t entry = block + skf::guest::high_score_tables +
                                       skf::guest::high_score_table_stride * t + skf::guest::high_score_entry_stride * k;
                portrt::copy_to_guest(base, entry, reinterpret_cast<const uint8_t*>(name), sizeof name - 1);
            }
        }
        return base;
    }();
    return rdram;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<skf::LeaderboardEntry> rows =
        skf::leaderboard_parse_csv(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string doc = skf::leaderboard_json_document(rows, guest_memory(), "2024-01-01 00:00");
    for (char c : doc) {
        if (c < 0x20 || c > 0x7E || c == '<') std::abort();
    }
    nlohmann::json parsed = nlohmann::json::parse(doc, nullptr, false);
    if (parsed.is_discarded() || parsed["games"].size() != rows.size() || parsed["tables"].size() != 3) std::abort();
    // The writer's quoting is the reader's inverse for every name.
    for (skf::LeaderboardEntry row : rows) {
        row.date = "2024-01-01 00:00";
        std::vector<skf::LeaderboardEntry> back =
            skf::leaderboard_parse_csv("header\n" + skf::leaderboard_csv_row(row));
        if (back.size() != 1 || back[0].name != row.name) std::abort();
    }
    return 0;
}
