// The fixture game's image and the fixture mod's links.

#include "support/fixture_mod.hpp"

#include <tuple>

namespace test_support {

// Takes the addresses and sizes of both functions from the ELF file and copies the code into the
// ROM image at the same addresses.
FixtureGame make_fixture_game(const std::filesystem::path& fixture_dir) {
    const MipsElf elf(fixture_dir / "game.elf");
    FixtureGame game;
    std::tie(game.add_one_vram, game.add_one_size) = elf.function("game_add_one");
    std::tie(game.scale_vram, game.scale_size) = elf.function("game_scale");
    // Copies word by word up to the end of game_scale, so game_add_one must lie before it to be
    // included.
    for (uint32_t a = RomFixture::boot_vram + 0x100; a < game.scale_vram + game.scale_size; a += 4) {
        game.rom.u32(a, elf.word_at(a));
    }
    game.section_size = game.scale_vram + game.scale_size - RomFixture::boot_vram;
    return game;
}

// Hooks and replacement use the addresses make_fixture_game found. Both hooks name the same
// function and differ in their last field; the callback's "scaled" has to match the event.
ModLinks fixture_mod_links(const FixtureGame& game) {
    ModLinks links;
    links.imports = {{"portrt_get_config_u32", "*"}, {"portrt_get_mod_version", "*"}, {"portrthook_get_return_s32", "*"}};
    links.events = {"scaled"};
    links.replacements = {{"mod_add_one", RomFixture::boot_rom, game.add_one_vram, 0}};
    links.hooks = {{"mod_scale_entered", RomFixture::boot_rom, game.scale_vram, 0},
                   {"mod_scale_returned", RomFixture::boot_rom, game.scale_vram, 1}};
    links.exports = {"mod_add_one", "mod_scale_entered", "mod_scale_returned"};
    links.callbacks = {{".", "scaled", "mod_on_scaled"}};
    return links;
}

}  // namespace test_support
