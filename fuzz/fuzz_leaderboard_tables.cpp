// Feeds an arbitrary save block to the leaderboard page: the first four input
// bytes choose the save-block pointer (valid or not), the rest is the block the
// game loaded from its save image, holding the three high-score tables. The
// tables and the page's data document are built from real guest memory. No
// input may crash the readers; the document must stay valid JSON of printable
// ASCII that cannot end the page's script, and hold the tables exactly when
// the pointer is a valid block address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/memory.hpp"
#include "portrt/memory.hpp"
#include "skf/leaderboard.hpp"

namespace {

constexpr uint32_t block_at = 0x80400000;

uint8_t* guest_memory() {
    static uint8_t* rdram = [] {
        auto* base = static_cast<uint8_t*>(platform::reserve_address_space(portrt::guest_space_size));
        if (base == nullptr || !platform::make_read_write(base, portrt::guest_rw_size)) std::abort();
        return base;
    }();
    return rdram;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint8_t* rdram = guest_memory();
    const uint32_t pointer = uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3];
    // Most inputs point at the block; the rest try the pointer check.
    const uint32_t block = (pointer & 0x80000000u) != 0 ? pointer : block_at;
    portrt::write_u32(rdram, skf::guest::save_block_ptr_addr, block);
    const std::size_t block_bytes = std::min<std::size_t>(size - 4, skf::guest::save_block_size);
    portrt::fill_guest(rdram, block_at, 0, skf::guest::save_block_size);
    portrt::copy_to_guest(rdram, block_at, data + 4, block_bytes);

    const bool valid = skf::guest::in_rdram(block, skf::guest::save_block_size);
    for (uint32_t t = 0; t < 3; ++t) {
        skf::PanelTableRow rows[5];
        if (skf::leaderboard_read_game_table(rdram, t, rows) != valid) std::abort();
        for (const skf::PanelTableRow& row : rows) {
            if (row.name.size() > 8) std::abort();
            for (char c : row.name) {
                if (c < 0x20 || c > 0x7E) std::abort();
            }
        }
    }
    const std::vector<skf::LeaderboardEntry> games = {{"2024-01-01 00:00", 0, 1, 0, "ARCH", 100, 1, 60}};
    const std::string doc = skf::leaderboard_json_document(games, rdram, "2024-01-01 00:00");
    for (char c : doc) {
        if (c < 0x20 || c > 0x7E || c == '<') std::abort();
    }
    nlohmann::json parsed = nlohmann::json::parse(doc, nullptr, false);
    if (parsed.is_discarded() || parsed["games"].size() != 1) std::abort();
    if (parsed["tables"].size() != (valid ? 3u : 0u)) std::abort();
    return 0;
}
