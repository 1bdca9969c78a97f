#pragma once
// A player's well with the records of the player's rules in place: the
// current-player globals at the scratch PlayerRecord (line tracker, squares,
// stats, transform at 11-pixel cells, piece, next queue, player), the rules'
// game data, a log of the calls handed to routines of other groups, and the
// sounds played.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board_fixture.hpp"
#include "game/game_audio.hpp"
#include "game/line_clears.hpp"
#include "game/player_loop.hpp"
#include "game/player_stats.hpp"
#include "game/session.hpp"
#include "game/squares.hpp"
#include "portrt/functions.hpp"
#include "support/function_patch.hpp"
#include "support/game_data_planter.hpp"

namespace rules_test {

using board_test::player;
namespace pr = game::player_record;

// One call to a routine of another group: its address and a0-a3.
struct Call {
    uint32_t vram, a0, a1, a2, a3;
    bool operator==(const Call&) const = default;
};
inline std::vector<Call> calls;
inline std::vector<uint32_t> effects;  // sound effect numbers, in order
// Only the routine's own `Args` argument registers are kept; the others are 0.
template <uint32_t Vram, int Args>
void logged(uint8_t*, portrt::RegisterContext* ctx) {
    const auto arg = [&](int n) { return n < Args ? portrt::arg_u32(ctx, n) : 0u; };
    calls.push_back({Vram, arg(0), arg(1), arg(2), arg(3)});
}
inline void record_effect(uint8_t*, portrt::RegisterContext* ctx) {
    EXPECT_EQ(portrt::arg_u32(ctx, 0), 0x801235B0u);
    EXPECT_EQ(portrt::arg_u32(ctx, 1), 0x800D3A90u);
    effects.push_back(portrt::arg_u32(ctx, 2) & 0xFF);
}
inline std::vector<Call> calls_to(uint32_t vram) {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.vram == vram) out.push_back(c);
    return out;
}

inline constexpr uint32_t tracker = player + pr::line_tracker;
inline constexpr uint32_t square_set = player + pr::square_set;
inline constexpr uint32_t stats = player + pr::stats;
inline constexpr uint32_t score = player + pr::score;
inline constexpr uint32_t transform = player + pr::block_transform;
inline constexpr uint32_t queue = player + pr::next_queue;
// Distinct components of the two square colour sets.
inline int16_t square_colour(uint32_t type, uint32_t i) { return static_cast<int16_t>(900 + 100 * type + 7 * i); }

class Rules : public board_test::Board {
protected:
    Rules()
        : Board([](test_support::RomFixture& rom) {
              test_support::GameDataPlanter planter(rom);
              planter.player_rules();
              planter.format_tables();
              for (uint32_t type = 1; type <= 2; ++type)
                  for (uint32_t i = 0; i < 6; ++i)
                      rom.u16((type == 1 ? 0x800CFFE4 : 0x800CFFF0) + 2 * i,
                              static_cast<uint16_t>(square_colour(type, i)));
          }) {
        uint8_t* m = rdram();
        portrt::write_u32(m, game::line_clears::current_tracker, tracker);
        portrt::write_u32(m, game::line_clears::current_piece, board_test::piece);
        portrt::write_u32(m, game::line_clears::current_stats, stats);
        portrt::write_u32(m, game::squares::current_transform, transform);
        portrt::write_u32(m, game::end_sequence::current_player, player);
        portrt::write_u32(m, game::end_sequence::current_next_queue, queue);
        portrt::write_u16(m, transform + 2, 0xB00);
        h.call(game::square_set_reset, square_set);
        h.call(game::line_tracker_reset);
        h.call(game::score_reset, score);
        patches.add(game::sfx_play, record_effect);
        calls.clear();
        effects.clear();
    }
    // Replaces the function at a guest address (a stand-in now, the
    // translated function once it lands) the way a mod does, so direct calls
    // and calls through the lookup both reach the fake.
    void replace_at(uint32_t vram, portrt::GuestFunction* fake) { patches.add(portrt::get_function(vram), fake); }
    // Routes a routine of another group to the log.
    template <uint32_t Vram, int Args>
    void log_calls_to() {
        replace_at(Vram, logged<Vram, Args>);
    }
    uint32_t score_value() { return h.call(game::score_value, score).v0; }
    test_support::FunctionPatches patches;
};

}  // namespace rules_test
