// Live-recompiled mod code end to end: a mod replaces one game function and
// hooks the return of another, whose regenerated code runs the hook; the hook
// reads the return value through an import from "*".

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "../../mipslift/mips_asm.hpp"
#include "../../mipslift/mod_symbols_builder.hpp"
#include "mod_fixtures.hpp"
#include "portrt/functions.hpp"
#include "portrt/game.hpp"
#include "portrt/guest_call.hpp"
#include "portrt/memory.hpp"
#include "portrt/mods/mod_context.hpp"
#include "portrt/mods/mod_exports.hpp"
#include "portrt/rom.hpp"
#include "support/guest_harness.hpp"
#include "support/isolated.hpp"
#include "support/scratch_dir.hpp"

using namespace portrt;
using namespace portrt::mods;

namespace {

constexpr uint32_t section_rom = 0x1000;
constexpr uint32_t section_vram = 0x8003AD80;
constexpr uint32_t result_address = 0x80500000;

[[gnu::noinline]] void game_a(uint8_t*, RegisterContext* ctx) {
    ctx->gpr[reg::v0] = 1;
    asm volatile("" ::: "memory");
}
[[gnu::noinline]] void game_b(uint8_t*, RegisterContext* ctx) {
    ctx->gpr[reg::v0] = 2;
    asm volatile("nop\n nop\n nop" ::: "memory");
}

std::string bytes_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

void put_be(std::vector<uint8_t>& out, uint32_t word) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

}  // namespace

TEST(ModCode, ReplacementAndReturnHookRunThroughDirectCallsAndLookups) {
    test_support::run_isolated([] {
        test_support::ScratchDir dir;
        set_config_folder(dir.path());
        Version v;
        ASSERT_TRUE(Version::from_string("0.1.0-dev", v));
        set_project_version(v);
        register_hook_exports();

        // The game: two functions in one section, their MIPS in the ROM.
        std::vector<uint8_t> rom(section_rom + 0x10, 0);
        std::vector<uint8_t> code;
        using namespace mipslift_test;
        using namespace mipslift_test::mips;
        put_be(code, jr(31));
        put_be(code, addiu(2, 0, 1));
        put_be(code, jr(31));
        put_be(code, addiu(2, 0, 2));
        std::memcpy(rom.data() + section_rom, code.data(), code.size());
        set_rom_contents(rom);
        static FuncEntry funcs[] = {{game_a, 0, 8}, {game_b, 8, 8}};
        static SectionTableEntry section = {section_rom, section_vram, 0x10, funcs, 2, nullptr, 0, 0};
        test_support::GuestHarness guest;
        test_support::GuestHarness::boot_sections({&section, 1, 1}, {nullptr, 0});

        // The mod: function 0 returns 42 in place of game_a; function 1, the
        // return hook of game_b, stores the hooked function's result.
        SymsBuilder b;
        const auto star = b.name("*");
        const auto getter = b.name("portrthook_get_return_s32");
        std::vector<uint8_t> binary;
        put_be(binary, jr(31));
        put_be(binary, addiu(2, 0, 42));
        put_be(binary, addiu(29, 29, -24));
        put_be(binary, sw(31, 16, 29));
        put_be(binary, jal(0));
        put_be(binary, nop());
        put_be(binary, lui(8, 0x8050));
        put_be(binary, sw(2, 0, 8));
        put_be(binary, lw(31, 16, 29));
        put_be(binary, jr(31));
        put_be(binary, addiu(29, 29, 24));
        SymsSection s;
        s.rom = 0, s.vram = 0x80400000, s.size = static_cast<uint32_t>(binary.size());
        s.funcs = {{0, 8}, {8, static_cast<uint32_t>(binary.size() - 8)}};
        s.relocs = {{0x10, 4, 0, 0xFFFFFFFE}};
        b.sections = {s};
        b.dependencies = {star};
        b.imports = {{getter, 0}};
        b.replacements = {{0, section_rom, section_vram, 0}};
        b.hooks = {{1, section_rom, section_vram + 8, 1}};
        mod_fixtures::write_folder(dir.path() / "mods" / "code",
                                   {{"mod.json", mod_fixtures::manifest("code")},
                                    {"mod_syms.bin", bytes_of(b.build())},
                                    {"mod_binary.bin", bytes_of(binary)}});
        ModContext context;
        context.register_game_id("skf");
        context.set_mods_config_path(dir.path() / "mods.json");
        std::string param;
        ASSERT_EQ(context.open_mod_from_path(dir.path() / "mods" / "code", param, {}, true), ModOpenError::Good);
        context.enable_mod("code", true, false);
        GameEntry entry;
        entry.mod_game_id = "skf";
        int32_t ram = 0;
        std::array<uint8_t, 16> before{};
        std::memcpy(before.data(), reinterpret_cast<void*>(game_a), 16);
        const auto errors = context.load_mods(entry, "", guest.rdram(), static_cast<int32_t>(0x81000000), ram);
        ASSERT_TRUE(errors.empty()) << errors[0].error_param;

        // The entry of game_a is the absolute jump.
        const uint8_t* a_bytes = reinterpret_cast<const uint8_t*>(game_a);
        EXPECT_EQ(a_bytes[0], 0x48);
        EXPECT_EQ(a_bytes[1], 0xB8);
        EXPECT_EQ(a_bytes[10], 0xFF);
        EXPECT_EQ(a_bytes[11], 0xE0);

        EXPECT_EQ(static_cast<int64_t>(guest.call(game_a).v0), 42);
        EXPECT_EQ(static_cast<int64_t>(guest.call_at(section_vram).v0), 42);
        EXPECT_EQ(static_cast<int64_t>(guest.call(game_b).v0), 2);
        EXPECT_EQ(read_u32(guest.rdram(), result_address), 2u);
        write_u32(guest.rdram(), result_address, 0);
        EXPECT_EQ(static_cast<int64_t>(guest.call_at(section_vram + 8).v0), 2);
        EXPECT_EQ(read_u32(guest.rdram(), result_address), 2u);

        // The mod's functions are in the lookup at their placed addresses.
        EXPECT_EQ(static_cast<int64_t>(guest.call_at(0x81000000).v0), 42);

        testing::internal::CaptureStdout();
        EXPECT_TRUE(context.load_mods(entry, "", guest.rdram(), static_cast<int32_t>(0x81000000), ram).empty());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mods already loaded!\n");

        context.unload_mods();
        EXPECT_EQ(std::memcmp(before.data(), reinterpret_cast<void*>(game_a), 16), 0);
    });
}
