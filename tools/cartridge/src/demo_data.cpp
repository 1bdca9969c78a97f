// The computer player's character and planning tables, and the effect set of
// play, whose effects the computer's moves, locks and clears start. The
// pieces keep the spawn column the piece data gives them: the planner's steps
// name absolute columns, so its moves still reach the placements it chose.
#include "demo_data.hpp"

#include "cartridge/cartridge.hpp"
#include "support/game_data_planter.hpp"
#include "support/sound_files.hpp"

namespace cartridge {

namespace {

// Play starts effects 0 to 21 (turn, move, lock, squares, landings, breaks,
// drops, the clear combinations and the board's animations). Their table
// lies in the data between the menus' set and the play set.
constexpr uint32_t play_effect_set = 0x800D3A90;
constexpr uint32_t play_effects = 0x800D399C;
constexpr uint8_t play_effect_count = 22;
constexpr uint8_t play_effect_priority = 60;
constexpr uint32_t play_set_reserve = 0x200;

}  // namespace

void plant_demo_data(test_support::RomFixture& rom) {
    test_support::GameDataPlanter::ComputerPlayerData data;
    data.spawn_at_planner_column = false;
    test_support::GameDataPlanter(rom).computer_player(data);

    test_support::plant_sfx_set(rom, play_effect_set,
                                {play_effects, 1, static_cast<uint16_t>(effect_bank_entry), 0, play_set_reserve});
    for (uint8_t e = 0; e < play_effect_count; ++e) test_support::plant_effect(rom, play_effects, e, play_effect_priority, {0});
}

}  // namespace cartridge
