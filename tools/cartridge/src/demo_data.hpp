#pragma once
// The game data the computer player reads: what the menus' attract demo and a
// game against the computer need beyond the pieces and the versus tables.

#include "support/rom_fixture.hpp"

namespace cartridge {

void plant_demo_data(test_support::RomFixture& rom);

}  // namespace cartridge
