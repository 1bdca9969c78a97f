#pragma once
// Versus play on the board fixture's well: the GameSession's VersusState at
// its own address, the versus game data and mark image in the ROM, players
// joined one by one as the player set-up joins them, and fakes for the frame
// wait and the assertion report.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board_fixture.hpp"
#include "game/boot.hpp"
#include "game/error_report.hpp"
#include "game/frame.hpp"
#include "game/rom_archive.hpp"
#include "game/versus.hpp"
#include "support/function_patch.hpp"
#include "support/game_data_planter.hpp"

namespace versus_test {

using portrt::read_s16;
using portrt::read_u16;
using portrt::read_u32;
using portrt::read_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u8;

inline constexpr uint32_t V = game::versus::state_address;
// VersusState, VersusEntry and GarbageSource offsets as raw numbers, so the
// records are checked independently of the views under test.
inline constexpr uint32_t entry_size = 36;
inline std::vector<uint32_t> asserted_lines;
inline std::vector<uint32_t> fatal_messages;
inline void record_assert(uint8_t*, portrt::RegisterContext* ctx) { asserted_lines.push_back(portrt::arg_u32(ctx, 2)); }
inline void record_fatal(uint8_t*, portrt::RegisterContext* ctx) { fatal_messages.push_back(portrt::arg_u32(ctx, 0)); }
inline int frames_waited = 0;
inline void no_wait(uint8_t*, portrt::RegisterContext*) { ++frames_waited; }
// The image archive is read by DMA on the game thread; here its entry 80
// (the planter's mark image) comes straight from memory.
struct ArchiveRead {
    uint32_t base, destination, entry;
    bool operator==(const ArchiveRead&) const = default;
};
inline std::vector<ArchiveRead> archive_reads;
inline const std::vector<uint8_t>& mark_bytes() {
    static const std::vector<uint8_t> bytes = test_support::GameDataPlanter::versus_mark_entry().at(80).data;
    return bytes;
}
inline void fake_entry_size(uint8_t*, portrt::RegisterContext* ctx) {
    archive_reads.push_back({portrt::arg_u32(ctx, 0), 0, portrt::arg_u32(ctx, 1)});
    portrt::set_result(ctx, portrt::arg_u32(ctx, 1) == 80 ? static_cast<uint32_t>(mark_bytes().size()) : 0u);
}
inline void fake_load_entry(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t destination = portrt::arg_u32(ctx, 1);
    archive_reads.push_back({portrt::arg_u32(ctx, 0), destination, portrt::arg_u32(ctx, 2)});
    for (uint32_t k = 0; k < mark_bytes().size(); ++k) write_u8(rdram, destination + k, mark_bytes()[k]);
}

class Versus : public board_test::Board {
protected:
    Versus()
        : Board([](test_support::RomFixture& rom) {
              test_support::GameDataPlanter planter(rom);
              planter.versus_play();
          }) {
        patches.add(game::wait_frame, no_wait);
        patches.add(game::archive_entry_size, fake_entry_size);
        patches.add(game::archive_load_entry, fake_load_entry);
        frames_waited = 0;
        archive_reads.clear();
        patches.add(game::assert_report, record_assert);
        patches.add(game::fatal_error_report, record_fatal);
        write_u32(rdram(), game::versus::state, V);
        asserted_lines.clear();
        fatal_messages.clear();
    }

    // The session's set-up of the versus record, then each player's entry in
    // the order of the player set-up.
    void start(uint8_t players, uint8_t rule, uint32_t seed = 1234567) {
        write_u8(rdram(), game::versus::player_count, players);
        write_u8(rdram(), V + 5, rule);
        h.call(game::versus_setup, V);
        for (uint32_t p = 0; p < players; ++p) join(p, seed);
    }
    void join(uint32_t p, uint32_t seed) {
        const uint32_t seed_word = 0x80398000;
        write_u32(rdram(), seed_word, seed);
        select(p);
        const uint32_t e = h.call(game::versus_entry_alloc).v0;
        write_u32(rdram(), game::versus::current_entry, e);
        h.call(game::versus_entry_init, e, seed_word);
        const uint8_t rule = read_u8(rdram(), V + 5);
        const uint32_t count = read_u8(rdram(), game::versus::player_count);
        if (rule == 0) {
            h.call(game::versus_entry_set_active, e, 0u);
        } else if (rule == 1) {
            h.call(game::versus_entry_set_active, e, 1u);
            h.call(game::versus_set_target, p, uint32_t{read_u8(rdram(), V + 0x30)});
        } else {
            h.call(game::versus_entry_set_active, e, 1u);
            h.call(game::versus_set_may_target, p, p, 0u);
            h.call(game::versus_set_target, p, (p + 1) % count);
        }
    }
    // Makes player p current, as player_select does for versus play.
    void select(uint32_t p) {
        write_u8(rdram(), game::versus::current_player, static_cast<uint8_t>(p));
        const uint32_t entries = read_u32(rdram(), V);
        if (entries != 0) write_u32(rdram(), game::versus::current_entry, entries + entry_size * p);
    }

    uint32_t entry(uint32_t p) { return read_u32(rdram(), V) + entry_size * p; }
    uint8_t entry_byte(uint32_t p, uint32_t offset) { return read_u8(rdram(), entry(p) + offset); }
    uint8_t pending(uint32_t p) { return entry_byte(p, 0x1C); }
    uint8_t target(uint32_t p) { return entry_byte(p, 0x1D); }
    uint32_t received(uint32_t p) { return read_u32(rdram(), entry(p) + 0x08); }
    uint32_t indicator(uint32_t i) { return read_u32(rdram(), V + 8) + 12 * i; }
    // Indicator record i as {shown, slot 0, slot 1, slot 2, slot 3, target}.
    std::vector<uint8_t> indicator_bytes(uint32_t i) {
        const uint32_t r = indicator(i);
        return {read_u8(rdram(), r), read_u8(rdram(), r + 1), read_u8(rdram(), r + 2), read_u8(rdram(), r + 3),
                read_u8(rdram(), r + 4), read_u8(rdram(), r + 10)};
    }

    test_support::FunctionPatches patches;
};

}  // namespace versus_test
