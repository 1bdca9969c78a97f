// Mod code end to end through portrt::start: a fixture game whose two
// functions are MIPS in the ROM and host functions in the section table, and
// a mod built from C (for the console's CPU, recompiled live; or as an offline
// library) that replaces one function, hooks the other at entry and return,
// raises its own event and reads its option and version in the callback.

#include <gtest/gtest.h>

#include <unistd.h>

#include <xxhash.h>

#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fixture_mod.h"
#include "mod_fixtures.hpp"
#include "portrt/functions.hpp"
#include "portrt/game.hpp"
#include "portrt/game_status.hpp"
#include "portrt/guest_call.hpp"
#include "portrt/memory.hpp"
#include "portrt/mods/mod_context.hpp"
#include "portrt/start.hpp"
#include "support/fixture_mod.hpp"
#include "support/isolated.hpp"
#include "support/mod_symbols_writer.hpp"
#include "support/recording_renderer.hpp"
#include "support/rom_fixture.hpp"
#include "support/rom_image_files.hpp"
#include "support/scratch_dir.hpp"

using namespace portrt;
using test_support::RomFixture;

namespace {

constexpr const char* game_id = "fixture.game";
constexpr const char* mod_game_id = "skf";
constexpr uint32_t boot_stack_top = 0x80200000;
// The game's two functions follow the boot entry in the boot section.
constexpr uint32_t functions_vram = RomFixture::boot_vram + 0x100;

const std::string fixture_dir = SKF_FIXTURE_MODS_DIR;

// What the boot saw, filled on the game's thread and read after start returns.
struct Seen {
    int32_t add_direct = 0, add_lookup = 0, add_placed = 0;
    int32_t scale_direct = 0, scale_lookup = 0;
    uint32_t argument = 0, result = 0, option = 0, major = 0, minor = 0, patch = 0, callbacks = 0, through_lookup = 0;
    uint32_t argument_second = 0, callbacks_second = 0;
    bool booted = false;
    std::atomic<bool> done{false};
    std::string message;
};
Seen* g_seen = nullptr;

uint32_t g_add_vram = 0;
uint32_t g_scale_vram = 0;
uint32_t g_placed_vram = 0;

[[gnu::noinline]] void game_add_one(uint8_t*, RegisterContext* ctx) {
    ctx->gpr[reg::v0] = sign_extend32(static_cast<uint32_t>(ctx->gpr[reg::a0]) + 1);
    asm volatile("" ::: "memory");
}

[[gnu::noinline]] void game_scale(uint8_t*, RegisterContext* ctx) {
    ctx->gpr[reg::v0] = sign_extend32(static_cast<uint32_t>(ctx->gpr[reg::a0]) * 2 + 5);
    asm volatile("nop\n nop" ::: "memory");
}

[[gnu::noinline]] void game_boot(uint8_t* rdram, RegisterContext* ctx) {
    Seen& seen = *g_seen;
    seen.booted = true;
    ctx->gpr[reg::sp] = sign_extend32(boot_stack_top);
    seen.add_direct = static_cast<int32_t>(call(rdram, ctx, game_add_one, 5).v0);
    seen.add_lookup = static_cast<int32_t>(call_at(rdram, ctx, g_add_vram, 5).v0);
    seen.add_placed = static_cast<int32_t>(call_at(rdram, ctx, g_placed_vram, 5).v0);
    seen.scale_direct = static_cast<int32_t>(call(rdram, ctx, game_scale, 4).v0);
    seen.argument = read_u32(rdram, FIXTURE_SEEN_ARGUMENT);
    seen.result = read_u32(rdram, FIXTURE_SEEN_RESULT);
    seen.option = read_u32(rdram, FIXTURE_OPTION);
    seen.major = read_u32(rdram, FIXTURE_VERSION);
    seen.minor = read_u32(rdram, FIXTURE_VERSION + 4);
    seen.patch = read_u32(rdram, FIXTURE_VERSION + 8);
    seen.callbacks = read_u32(rdram, FIXTURE_CALLBACK_COUNT);
    seen.through_lookup = read_u32(rdram, FIXTURE_THROUGH_LOOKUP);
    seen.scale_lookup = static_cast<int32_t>(call_at(rdram, ctx, g_scale_vram, 10).v0);
    seen.argument_second = read_u32(rdram, FIXTURE_SEEN_ARGUMENT);
    seen.callbacks_second = read_u32(rdram, FIXTURE_CALLBACK_COUNT);
    seen.done.store(true);
}

FuncEntry g_functions[3];
SectionTableEntry g_sections[1];

std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Registers the game (its functions' MIPS in the ROM, their host entries in
// the section table), stores the ROM and writes the mod as `file_name` in the
// mods folder with a stored "level" of 9, after a mod of data alone.
void install(const std::filesystem::path& folder, const std::string& file_name) {
    test_support::FixtureGame game = test_support::make_fixture_game(fixture_dir);
    g_add_vram = game.add_one_vram;
    g_scale_vram = game.scale_vram;
    g_functions[0] = {game_boot, 0, 0x100};
    g_functions[1] = {game_add_one, game.add_one_vram - RomFixture::boot_vram, game.add_one_size};
    g_functions[2] = {game_scale, game.scale_vram - RomFixture::boot_vram, game.scale_size};
    g_sections[0] = {RomFixture::boot_rom, RomFixture::boot_vram, game.section_size, g_functions, 3, nullptr, 0, 0};
    const RomFixture& rom = game.rom;
    set_config_folder(folder);
    register_section_table({g_sections, 1, 1}, {nullptr, 0});
    GameEntry entry;
    entry.rom_hash = XXH3_64bits(rom.image().data(), rom.image().size());
    entry.internal_name = "STACKFALL";
    entry.display_name = "Fixture";
    entry.game_id = game_id;
    entry.mod_game_id = mod_game_id;
    entry.save_type = SaveType::Sram;
    entry.entry_address = static_cast<int32_t>(RomFixture::boot_vram);
    entry.entry_func = game_boot;
    register_game(entry);
    test_support::write_bytes(folder / (std::string(game_id) + ".z64"), rom.image());

    const test_support::MipsElf mod(fixture_dir + "/code_mod.elf");
    const test_support::ModSymbolFiles files = test_support::write_mod_symbols(mod, test_support::fixture_mod_links(game));
    // The offline library's mod_func_3 is the callback.
    ASSERT_EQ(files.function_names,
              (std::vector<std::string>{"mod_add_one", "mod_scale_entered", "mod_scale_returned", "mod_on_scaled"}));
    const std::string id = "code";
    mod_fixtures::write_zip(
        folder / "mods" / file_name,
        {{"mod.json", mod_fixtures::manifest(id, R"("version": "2.3.4", "config_schema": {"options": [
             {"id": "level", "name": "Level", "type": "Number", "min": 0, "max": 100, "precision": 0, "default": 7}]})")},
         {"mod_syms.bin", text_of(files.syms)},
         {"mod_binary.bin", text_of(files.binary)}});
    mod_fixtures::write_text(folder / "mod_config" / (id + ".json"), R"({"mod_id": "code", "storage": {"level": 9}})");
    // Opened first (the scan goes by name), so the code mod's index is 1 and
    // the runtime's exports must be told which mod calls them.
    mod_fixtures::write_folder(folder / "mods" / "aaa", {{"mod.json", mod_fixtures::manifest("aaa", R"("config_schema": {"options": [
             {"id": "level", "name": "Level", "type": "Number", "min": 0, "max": 100, "precision": 0, "default": 3}]})")}});
}

// Copies an offline library of the fixture and its helper into the mods folder.
void install_offline_library(const std::filesystem::path& folder, const std::string& variant) {
    std::filesystem::copy_file(fixture_dir + "/skf_fixture_offline_" + variant + ".so",
                               folder / "mods" / "code.offline.so");
    std::filesystem::copy_file(fixture_dir + "/libskf_fixture_mod_helper.so",
                               folder / "mods" / "libskf_fixture_mod_helper.so");
}

int g_gfx;
void* create_gfx() { return &g_gfx; }
hostos::WindowHandle create_window(void*) { return {&g_gfx, 1}; }
void update_gfx(void*) {
    if (g_seen->done.load() || !is_game_started()) request_exit();
}
void record_message(const char* text) { g_seen->message += text; }

test_support::RecordingRenderer& renderer() {
    static test_support::RecordingRenderer r;
    return r;
}

// Runs the runtime until the boot has run or a failed mod load sent it back
// to waiting; standard output goes to a file.
void run(const std::filesystem::path& folder) {
    std::vector<char*> argv = {const_cast<char*>("skf"), const_cast<char*>("--game"), const_cast<char*>(mod_game_id)};
    StartConfig config;
    config.argc = static_cast<int32_t>(argv.size());
    config.argv = argv.data();
    config.project_version = {0, 1, 0, "-dev"};
    config.gfx_callbacks = {create_gfx, create_window, update_gfx};
    renderer().install();
    config.renderer_callbacks = test_support::RecordingRenderer::callbacks();
    config.error_callbacks.message_box = record_message;
    mod_fixtures::capture_stdout(folder / "stdout.txt", [&] { portrt::start(config); });
}

void expect_the_mod_ran(const Seen& seen) {
    ASSERT_TRUE(seen.booted) << seen.message;
    // The replacement, reached directly, through the lookup of the game
    // function's address and at the mod function's placed address.
    EXPECT_EQ(seen.add_direct, 57);
    EXPECT_EQ(seen.add_lookup, 57);
    EXPECT_EQ(seen.add_placed, 57);
    // The hooked function keeps its result; the hooks saw its argument and
    // result, and the event's callback ran once per call.
    EXPECT_EQ(seen.scale_direct, 13);
    EXPECT_EQ(seen.argument, 4u);
    EXPECT_EQ(seen.result, 13u);
    EXPECT_EQ(seen.option, 9u);
    EXPECT_EQ(seen.major, 2u);
    EXPECT_EQ(seen.minor, 3u);
    EXPECT_EQ(seen.patch, 4u);
    EXPECT_EQ(seen.callbacks, 1u);
    EXPECT_EQ(seen.through_lookup, 45u);
    EXPECT_EQ(seen.scale_lookup, 25);
    EXPECT_EQ(seen.argument_second, 10u);
    EXPECT_EQ(seen.callbacks_second, 2u);
}

}  // namespace

TEST(ModCode, CompiledModRunsThroughTheRuntime) {
    test_support::run_isolated([] {
        Seen seen;
        g_seen = &seen;
        test_support::ScratchDir dir;
        install(dir.path(), "code.zqm");
        g_placed_vram = 0x81000000;  // function 0 at the start of the first placed section
        std::array<uint8_t, 16> before{};
        std::memcpy(before.data(), reinterpret_cast<const void*>(game_add_one), before.size());
        run(dir.path());
        EXPECT_EQ(seen.message, "");
        expect_the_mod_ran(seen);
        ASSERT_TRUE(seen.booted);
        // The entry of the replaced function is the absolute jump.
        const auto* entry = reinterpret_cast<const uint8_t*>(game_add_one);
        EXPECT_EQ(entry[0], 0x48);
        EXPECT_EQ(entry[1], 0xB8);
        EXPECT_EQ(entry[10], 0xFF);
        EXPECT_EQ(entry[11], 0xE0);

        // A second load is refused; the undo puts the entry back.
        GameEntry game;
        game.mod_game_id = mod_game_id;
        int32_t ram = 0;
        testing::internal::CaptureStdout();
        const auto errors = mods::with_mod_context([&](mods::ModContext& c) {
            return c.load_mods(game, "", nullptr, static_cast<int32_t>(mod_load_address), ram);
        });
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mods already loaded!\n");
        EXPECT_TRUE(errors.empty());
        mods::with_mod_context([](mods::ModContext& c) { c.unload_mods(); });
        EXPECT_EQ(std::memcmp(before.data(), reinterpret_cast<const void*>(game_add_one), before.size()), 0);
    });
}

TEST(ModCode, OfflineLibraryModRunsTheSame) {
    test_support::run_isolated([] {
        Seen seen;
        g_seen = &seen;
        test_support::ScratchDir dir;
        install(dir.path(), "code.offline.zqm");
        install_offline_library(dir.path(), "v1");
        g_placed_vram = 0x81000000;
        run(dir.path());
        EXPECT_EQ(seen.message, "");
        expect_the_mod_ran(seen);
    });
}

TEST(ModCode, OfflineLibraryApiVersionIsChecked) {
    const struct {
        const char* variant;
        std::string detail;
    } cases[] = {
        {"none", "Mod DLL does not specify an API version:"},
        {"v2", "Mod DLL has an unsupported API version:"},
    };
    for (const auto& c : cases) {
        test_support::run_isolated([&] {
            Seen seen;
            g_seen = &seen;
            test_support::ScratchDir dir;
            install(dir.path(), "code.offline.zqm");
            install_offline_library(dir.path(), c.variant);
            run(dir.path());
            EXPECT_FALSE(seen.booted) << c.variant;
            const std::string library = std::filesystem::absolute(dir.path() / "mods" / "code.offline.so").string();
            const std::string suffix = std::string(c.variant) == "v2" ? ":2" : "";
            EXPECT_EQ(seen.message, "Error loading mods:\n\nMod code: Failed to load mod code (" + c.detail + library +
                                        suffix + ")\n")
                << c.variant;
        });
    }
}
