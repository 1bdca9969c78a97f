#pragma once
// The fixture game and code mod of tests/fixture_mods: the game's two
// functions as the ROM holds them, and how the mod links to them.

#include <cstdint>
#include <filesystem>

#include "support/mod_symbols_writer.hpp"
#include "support/rom_fixture.hpp"

namespace test_support {

struct FixtureGame {
    uint32_t add_one_vram = 0, add_one_size = 0;
    uint32_t scale_vram = 0, scale_size = 0;
    uint32_t section_size = 0;  // of the boot section, from its start to the end of game_scale
    RomFixture rom;             // the boot section holds the two functions' MIPS at their vram
};

// Reads game.elf of the fixture folder; the functions follow a boot entry of
// 0x100 bytes.
FixtureGame make_fixture_game(const std::filesystem::path& fixture_dir);

// The code mod replaces game_add_one, hooks game_scale at entry and return,
// raises "scaled" and calls back on it; its imports are the runtime's.
ModLinks fixture_mod_links(const FixtureGame& game);

}  // namespace test_support
