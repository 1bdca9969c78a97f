// The computer player's character and planning tables. The pieces keep the
// spawn column the piece data gives them: the planner's steps name absolute
// columns, so its moves still reach the placements it chose. (The effect set
// of play, whose effects its moves, locks and clears start, is the sound
// data's.)
#include "demo_data.hpp"

#include "cartridge/cartridge.hpp"
#include "support/game_data_planter.hpp"

namespace cartridge {

void plant_demo_data(test_support::RomFixture& rom) {
    test_support::GameDataPlanter::ComputerPlayerData data;
    data.spawn_at_planner_column = false;
    test_support::GameDataPlanter(rom).computer_player(data);
}

}  // namespace cartridge
