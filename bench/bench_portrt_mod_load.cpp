// The whole mod load at game start for the fixture code mod built from C:
// symbols and placement, live recompilation, linking, the replacement's entry
// jump and the regeneration of the hooked game function; then the undo.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "portrt/functions.hpp"
#include "portrt/game.hpp"
#include "portrt/mods/mod_context.hpp"
#include "portrt/mods/mod_exports.hpp"
#include "portrt/rom.hpp"
#include "portrt/version.hpp"
#include "support/fixture_mod.hpp"
#include "support/guest_harness.hpp"
#include "support/scratch_dir.hpp"

namespace {

// Sets up a small game of three host functions and a mod directory on disk, then times loading and
// unloading that mod. The functions are registered at the guest addresses the fixture game
// reports, and the mod's symbols are linked against the same game. Setup has a fixed order:
// sections and ROM contents first, then the mod's files, then opening and enabling it. Opening is
// done once; the timed loop repeats only load_mods and unload_mods, with standard output
// redirected around it.
[[gnu::noinline]] void game_add_one(uint8_t*, portrt::RegisterContext* ctx) {
    ctx->gpr[portrt::reg::v0] = portrt::sign_extend32(static_cast<uint32_t>(ctx->gpr[portrt::reg::a0]) + 1);
    asm volatile("" ::: "memory");
}
[[gnu::noinline]] void game_scale(uint8_t*, portrt::RegisterContext* ctx) {
    // The arithmetic wraps at 32 bits and the result is sign extended, as a MIPS register holds
    // it: 10 gives 25, and 0x40000000 gives 0xFFFFFFFF80000005.
    ctx->gpr[portrt::reg::v0] = portrt::sign_extend32(static_cast<uint32_t>(ctx->gpr[portrt::reg::a0]) * 2 + 5);
    asm volatile("nop\n nop" ::: "memory");
}
[[gnu::noinline]] void game_boot(uint8_t*, portrt::RegisterContext*) { asm volatile("nop\n nop\n nop" ::: "memory"); }

void write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

void BM_LoadFixtureMod(benchmark::State& state) {
    test_support::ScratchDir dir;
    test_support::GuestHarness guest;
    portrt::set_config_folder(dir.path());
    portrt::set_project_version({0, 1, 0, "-dev"});
    portrt::mods::register_config_exports();
    portrt::mods::register_hook_exports();

    test_support::FixtureGame game = test_support::make_fixture_game(SKF_FIXTURE_MODS_DIR);
    // Static storage keeps the section and the array it points to valid after this function
    // returns; a repeated call by the library refills the same objects.
    static portrt::FuncEntry functions[3];
    static portrt::SectionTableEntry section;
    functions[0] = {game_boot, 0, 0x100};
    // Entries hold offsets from the section start, hence the subtraction of boot_vram.
    functions[1] = {game_add_one, game.add_one_vram - test_support::RomFixture::boot_vram, game.add_one_size};
    functions[2] = {game_scale, game.scale_vram - test_support::RomFixture::boot_vram, game.scale_size};
    section = {test_support::RomFixture::boot_rom, test_support::RomFixture::boot_vram, game.section_size, functions, 3,
               nullptr, 0, 0};
    test_support::GuestHarness::boot_sections({&section, 1, 1}, {nullptr, 0});
    portrt::set_rom_contents(game.rom.image());

    const test_support::MipsElf elf(std::string(SKF_FIXTURE_MODS_DIR) + "/code_mod.elf");
    const auto files = test_support::write_mod_symbols(elf, test_support::fixture_mod_links(game));
    const std::filesystem::path mod = dir.path() / "mods" / "code";
    std::filesystem::create_directories(mod);
    // The id must match the one given to enable_mod, and the game_id the one registered with the
    // context and set in the game entry.
    std::ofstream(mod / "mod.json") << R"({"game_id": "skf", "id": "code", "display_name": "Code", "version": "2.3.4",
        "authors": ["someone"], "minimum_portrt_version": "0.1.0"})";
    write(mod / "mod_syms.bin", files.syms);
    write(mod / "mod_binary.bin", files.binary);

    portrt::mods::ModContext context;
    context.register_game_id("skf");
    context.set_mods_config_path(dir.path() / "mods.json");
    std::string param;
    // A failed open returns before standard output is redirected, so there is nothing to restore
    // on this path.
    if (context.open_mod_from_path(mod, param, {}, true) != portrt::mods::ModOpenError::Good) {
        state.SkipWithError(("the fixture mod does not open: " + param).c_str());
        return;
    }
    context.enable_mod("code", true, false);
    portrt::GameEntry entry;
    entry.mod_game_id = "skf";

    // Each load prints its "Loading mod" line; it goes nowhere while timed.
    std::fflush(stdout);
    // The flush above sends text already buffered to the real output; descriptor 1 is then saved
    // so that it can be put back.
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (auto _ : state) {
        int32_t ram = 0;
        const auto errors = context.load_mods(entry, "", guest.rdram(), static_cast<int32_t>(0x81000000), ram);
        if (!errors.empty()) {
            // Leaves the loop with break instead of returning, so that the lines below still
            // restore standard output.
            state.SkipWithError(errors[0].error_param.c_str());
            break;
        }
        // Undoing the load is timed too, and lets the next iteration load at the same address
        // again.
        context.unload_mods();
    }
    // Flushing before the descriptor is restored sends the buffered load messages to /dev/null;
    // the other order would print them among the results.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
}
BENCHMARK(BM_LoadFixtureMod)->Unit(benchmark::kMicrosecond);

}  // namespace
