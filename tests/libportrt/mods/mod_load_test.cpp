// The mod load sequence over folder mods: selection, the version and
// dependency checks, the one ROM patch, the guard against a second load, and
// the undo of a failed one.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../mipslift/mips_asm.hpp"
#include "../../mipslift/mod_symbols_builder.hpp"
#include "mod_fixtures.hpp"
#include "portrt/functions.hpp"
#include "portrt/memory.hpp"
#include "portrt/game.hpp"
#include "portrt/mods/mod_context.hpp"
#include "portrt/mods/mod_hooks.hpp"
#include "portrt/rom.hpp"
#include "support/guest_harness.hpp"
#include "support/guest_space.hpp"
#include "support/isolated.hpp"
#include "support/scratch_dir.hpp"

using namespace portrt::mods;
using mod_fixtures::manifest;
using mod_fixtures::write_folder;

namespace {

// A patch of one TargetRead over a 16-byte source, with a zero footer.
std::string bps_replacing_with(const std::string& target, uint8_t source_size = 16) {
    std::string p = "BPS1";
    p.push_back(static_cast<char>(0x80 | source_size));
    p.push_back(static_cast<char>(0x80 | target.size()));
    p.push_back(static_cast<char>(0x80));
    p.push_back(static_cast<char>(0x80 | (((target.size() - 1) << 2) | 1)));
    p += target;
    p += std::string(12, '\0');
    return p;
}

class ModLoad : public testing::Test {
protected:
    void SetUp() override {
        previous_ = portrt::get_config_folder();
        portrt::set_config_folder(dir_.path());
        context_.register_game_id("skf");
        context_.set_mods_config_path(dir_.path() / "mods.json");
        entry_.mod_game_id = "skf";
        previous_version_ = portrt::get_project_version();
        portrt::Version v;
        ASSERT_TRUE(portrt::Version::from_string("0.1.0-dev", v));
        portrt::set_project_version(v);
        const auto before = portrt::get_rom();
        previous_rom_.assign(before.begin(), before.end());
        rom_ = std::vector<uint8_t>(16, 0x11);
        portrt::set_rom_contents(rom_);
    }
    void TearDown() override {
        portrt::set_config_folder(previous_);
        portrt::set_project_version(previous_version_);
        portrt::set_rom_contents(previous_rom_);
    }

    void open(const std::string& id, const std::string& extra, std::map<std::string, std::string> files = {}) {
        files["mod.json"] = manifest(id, extra);
        write_folder(dir_.path() / "mods" / id, files);
        std::string param;
        ASSERT_EQ(context_.open_mod_from_path(dir_.path() / "mods" / id, param, {}, true), ModOpenError::Good) << param;
        context_.enable_mod(id, true, false);
    }
    std::vector<ModLoadErrorDetails> load(int32_t& ram) {
        testing::internal::CaptureStdout();
        auto errors = context_.load_mods(entry_, "", space_.rdram(), static_cast<int32_t>(0x81000000), ram);
        stdout_ = testing::internal::GetCapturedStdout();
        return errors;
    }
    std::vector<uint8_t> rom() const {
        auto span = portrt::get_rom();
        return {span.begin(), span.end()};
    }

    test_support::ScratchDir dir_;
    test_support::GuestSpace space_;
    std::filesystem::path previous_;
    portrt::Version previous_version_;
    ModContext context_;
    portrt::GameEntry entry_;
    std::vector<uint8_t> rom_;
    std::vector<uint8_t> previous_rom_;
    std::string stdout_;
};

struct Expected {
    std::string id;
    ModLoadError error;
    std::string param;
};

void expect_errors(const std::vector<ModLoadErrorDetails>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].mod_id, want[i].id) << i;
        EXPECT_EQ(got[i].error, want[i].error) << i;
        EXPECT_EQ(got[i].error_param, want[i].param) << i;
    }
}

}  // namespace

TEST_F(ModLoad, UnknownGameIsTheOnlyError) {
    entry_.mod_game_id = "other";
    int32_t ram = 5;
    expect_errors(load(ram), {{"other", ModLoadError::InvalidGame, ""}});
    EXPECT_EQ(ram, 0);
}

TEST_F(ModLoad, NothingEnabledLoadsAndASecondLoadIsRefused) {
    open("plain", "");
    context_.enable_mod("plain", false, false);
    int32_t ram = 5;
    EXPECT_TRUE(load(ram).empty());
    EXPECT_EQ(ram, 0);
    EXPECT_EQ(context_.loaded_game_index(), 0u);
    EXPECT_TRUE(load(ram).empty());
    EXPECT_EQ(stdout_, "Mods already loaded!\n");
}

TEST_F(ModLoad, VersionAndDependencyChecks) {
    open("new1", R"("minimum_portrt_version": "9.0.0-x")");
    open("new2", R"("minimum_portrt_version": "0.2.0")");
    int32_t ram = 0;
    expect_errors(load(ram), {{"new1", ModLoadError::MinimumVersionNotMet, "9.0.0-x"},
                              {"new2", ModLoadError::MinimumVersionNotMet, "0.2.0"}});
    EXPECT_EQ(stdout_, "Loading mod new1\nLoading mod new2\n");
    EXPECT_EQ(context_.loaded_game_index(), static_cast<std::size_t>(-1));
}

TEST_F(ModLoad, DependencyErrorsNameTheVersions) {
    open("x", R"("version": "1.1.9")");
    open("needs", R"("dependencies": ["x:1.2.0", "absent:1.0.0"], "optional_dependencies": ["gone:1.0.0"])");
    int32_t ram = 0;
    expect_errors(load(ram), {{"needs", ModLoadError::WrongDependencyVersion, "requires mod \"x\" 1.2.0, got 1.1.9"},
                              {"needs", ModLoadError::MissingDependency, "absent"}});
}

TEST_F(ModLoad, OneRomPatchAppliesAndConflictsAreReported) {
    open("patch", "", {{"patch.bps", bps_replacing_with("NEWROM")}});
    int32_t ram = 0;
    EXPECT_TRUE(load(ram).empty());
    EXPECT_EQ(rom(), (std::vector<uint8_t>{'N', 'E', 'W', 'R', 'O', 'M'}));
}

TEST_F(ModLoad, ThreePatchingModsConflictWithTheFirst) {
    open("p1", "", {{"patch.bps", bps_replacing_with("A")}});
    open("p2", "", {{"patch.bps", bps_replacing_with("B")}});
    open("p3", "", {{"patch.bps", bps_replacing_with("C")}});
    int32_t ram = 0;
    expect_errors(load(ram), {{"p2", ModLoadError::RomPatchConflict, "conflicts with Mod p1"},
                              {"p3", ModLoadError::RomPatchConflict, "conflicts with Mod p1"}});
    EXPECT_EQ(rom(), rom_);
}

TEST_F(ModLoad, BadPatchesLeaveTheRomAlone) {
    open("bad1", "", {{"patch.bps", "BPS1"}});
    int32_t ram = 0;
    expect_errors(load(ram), {{"bad1", ModLoadError::InvalidRomPatch, ""}});
    EXPECT_EQ(rom(), rom_);
    context_.enable_mod("bad1", false, false);
    open("bad2", "", {{"patch.bps", bps_replacing_with("A", 15)}});
    expect_errors(load(ram), {{"bad2", ModLoadError::InvalidRomPatch, ""}});
    EXPECT_EQ(rom(), rom_);
}

TEST_F(ModLoad, OutsizedPatchAndCodeFilesAreRefusedByName) {
    constexpr uintmax_t sparse_size = uintmax_t{64} << 30;
    open("bigpatch", "", {{"patch.bps", bps_replacing_with("A")}});
    std::filesystem::resize_file(dir_.path() / "mods" / "bigpatch" / "patch.bps", sparse_size);
    int32_t ram = 0;
    expect_errors(load(ram), {{"bigpatch", ModLoadError::InvalidRomPatch,
                               "patch.bps is 68719476736 bytes, over the 167772160-byte limit for a ROM patch"}});
    EXPECT_EQ(rom(), rom_);
    context_.enable_mod("bigpatch", false, false);

    open("bigsyms", "", {{"mod_syms.bin", "syms"}, {"mod_binary.bin", "bin"}});
    std::filesystem::resize_file(dir_.path() / "mods" / "bigsyms" / "mod_syms.bin", sparse_size);
    testing::internal::CaptureStderr();
    const std::vector<ModLoadErrorDetails> errors = load(ram);
    const std::string err = testing::internal::GetCapturedStderr();
    expect_errors(errors, {{"bigsyms", ModLoadError::FailedToLoadCode,
                            code_load_error_to_string(CodeModLoadError::FailedToParseSyms)}});
    EXPECT_NE(err.find("bigsyms: mod_syms.bin is 68719476736 bytes, over the 67108864-byte limit for a code file\n"),
              std::string::npos)
        << err;
}

TEST_F(ModLoad, APatchIsUndoneWhenALaterStepFails) {
    open("patch", R"("dependencies": ["absent:1.0.0"])", {{"patch.bps", bps_replacing_with("NEW")}});
    int32_t ram = 0;
    expect_errors(load(ram), {{"patch", ModLoadError::MissingDependency, "absent"}});
    EXPECT_EQ(rom(), rom_);
    // The failed load left nothing behind: the next one runs.
    context_.enable_mod("patch", false, false);
    EXPECT_TRUE(load(ram).empty());
    EXPECT_EQ(num_events(), 0u);
}

// ---- placement of code mods ------------------------------------------------------

namespace {

std::string bytes_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A code mod of data sections only: each {size, bss}, the binary counting up.
std::map<std::string, std::string> code_mod_files(const std::vector<std::pair<uint32_t, uint32_t>>& sections,
                                                  std::vector<mipslift_test::SymsSection::Reloc> relocs_of_last = {}) {
    mipslift_test::SymsBuilder b;
    std::vector<uint8_t> binary;
    uint32_t vram = 0x80400000;
    for (const auto& [size, bss] : sections) {
        mipslift_test::SymsSection s;
        s.rom = static_cast<uint32_t>(binary.size());
        s.vram = vram;
        s.size = size;
        s.bss_size = bss;
        for (uint32_t i = 0; i < size; ++i) binary.push_back(static_cast<uint8_t>(i + 1));
        vram += 0x10000;
        b.sections.push_back(s);
    }
    b.sections.back().relocs = std::move(relocs_of_last);
    return {{"mod_syms.bin", bytes_of(b.build())}, {"mod_binary.bin", bytes_of(binary)}};
}

}  // namespace

TEST_F(ModLoad, SectionsArePlacedOnSixteenWithAGapAndRelocated) {
    // Section 1 starts with the word 0x80400004: section 0's vram plus 4.
    auto files = code_mod_files({{0x10, 0x8}, {0x100, 0}}, {{0, 2, 4, 0x80000000}});
    std::string& binary = files["mod_binary.bin"];
    binary[0x10] = '\x80', binary[0x11] = '\x40', binary[0x12] = '\x00', binary[0x13] = '\x04';
    open("code", "", files);
    for (uint32_t i = 0; i < 0x18; ++i) portrt::write_u8(space_.rdram(), 0x81000000 + i, 0xCC);
    int32_t ram = 0;
    const auto errors = load(ram);
    ASSERT_TRUE(errors.empty()) << errors[0].error_param;
    EXPECT_EQ(ram, 0x920);
    const uint8_t* rdram = space_.rdram();
    EXPECT_EQ(portrt::read_u8(rdram, 0x81000000), 1);
    EXPECT_EQ(portrt::read_u8(rdram, 0x8100000F), 0x10);
    EXPECT_EQ(portrt::read_u8(rdram, 0x81000010), 0);  // bss zeroed
    EXPECT_EQ(portrt::read_u8(rdram, 0x81000017), 0);
    EXPECT_EQ(portrt::read_u32(rdram, 0x81000420), 0x81000004u);
    EXPECT_EQ(portrt::read_u8(rdram, 0x81000424), 5);
}

TEST_F(ModLoad, ModsFollowOneAnother) {
    open("m1", "", code_mod_files({{0x1000, 0}}));
    open("m2", "", code_mod_files({{0x400, 0}}));
    int32_t ram = 0;
    const auto errors = load(ram);
    ASSERT_TRUE(errors.empty()) << errors[0].error_param;
    EXPECT_EQ(ram, 0x1C00);
    EXPECT_EQ(portrt::read_u8(space_.rdram(), 0x81001400), 1);
    EXPECT_EQ(portrt::read_u8(space_.rdram(), 0x810017FF), 0);  // 0x400th byte of the pattern wraps to 0
}

TEST_F(ModLoad, BrokenCodeModsFailWithTheirCodeError) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::string param;
    };
    auto syms_only = code_mod_files({{0x10, 0}});
    syms_only.erase("mod_binary.bin");
    auto binary_only = code_mod_files({{0x10, 0}});
    binary_only["patch_only_marker"] = "";
    binary_only.erase("mod_syms.bin");
    auto reloc_outside = code_mod_files({{0x10, 0}}, {{0x10, 2, 0, 0x80000000}});
    auto past_binary = code_mod_files({{0x10, 0}});
    past_binary["mod_binary.bin"].resize(8);
    const Case cases[] = {
        {"no binary", syms_only, "Mod has a symbol file but no binary file"},
        {"relocation outside its section", reloc_outside, "Failed to parse mod symbol file"},
        {"section past the binary", past_binary, "Failed to parse mod symbol file"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = "broken" + std::to_string(n++);
        open(id, "", c.files);
        int32_t ram = 0;
        expect_errors(load(ram), {{id, ModLoadError::FailedToLoadCode, c.param}});
        context_.enable_mod(id, false, false);
    }
}

// ---- code errors against a booted game ------------------------------------------

namespace {

constexpr uint32_t game_rom = 0x1000;
constexpr uint32_t game_vram = 0x8003AD80;
constexpr uint32_t second_rom = 0x2000;
constexpr uint32_t second_vram = 0x8003BD80;

[[gnu::noinline]] void game_function(uint8_t*, portrt::RegisterContext* ctx) {
    ctx->gpr[portrt::reg::v0] = 1;
    asm volatile("nop\n nop\n nop" ::: "memory");
}
[[gnu::noinline]] void second_function(uint8_t*, portrt::RegisterContext* ctx) {
    ctx->gpr[portrt::reg::v0] = 2;
    asm volatile("nop\n nop\n nop\n nop" ::: "memory");
}

// Two game sections of one function each, the second at ROM 0x2000.
void boot_game() {
    static portrt::FuncEntry first[] = {{game_function, 0, 8}};
    static portrt::FuncEntry second[] = {{second_function, 0, 8}};
    static portrt::SectionTableEntry sections[] = {{game_rom, game_vram, 0x10, first, 1, nullptr, 0, 0},
                                                   {second_rom, second_vram, 0x10, second, 1, nullptr, 0, 1}};
    test_support::GuestHarness::boot_sections({sections, 2, 2}, {nullptr, 0});
}

void put_be(std::vector<uint8_t>& out, uint32_t word) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
}

// A code mod whose function 0 (jal; nop; jr ra; nop) calls function 1
// (jr ra; nop) or what its relocation says; `edit` adds its links.
std::map<std::string, std::string> one_function_mod(
    const std::function<void(mipslift_test::SymsBuilder&, mipslift_test::SymsSection&)>& edit) {
    using namespace mipslift_test::mips;
    std::vector<uint8_t> binary;
    for (uint32_t w : {jal(0x80400010), nop(), jr(31), nop(), jr(31), nop()}) put_be(binary, w);
    mipslift_test::SymsBuilder b;
    mipslift_test::SymsSection s;
    s.vram = 0x80400000;
    s.size = static_cast<uint32_t>(binary.size());
    s.funcs = {{0, 16}, {16, 8}};
    edit(b, s);
    b.sections = {s};
    return {{"mod_syms.bin", bytes_of(b.build())}, {"mod_binary.bin", bytes_of(binary)}};
}

void no_links(mipslift_test::SymsBuilder&, mipslift_test::SymsSection& s) {
    s.relocs = {{0, 4, 0x10, 0x80000000}};  // the jal calls function 1
}

}  // namespace

TEST_F(ModLoad, CodeErrorsNameWhatIsMissing) {
    test_support::run_isolated([&] {
        boot_game();
        struct Case {
            const char* id;
            std::function<void(mipslift_test::SymsBuilder&, mipslift_test::SymsSection&)> edit;
            std::string param;
        };
        const Case cases[] = {
            {"reference",
             [](auto&, auto& s) { s.relocs = {{0, 4, 0x2A0, second_rom}}; },
             "Reference symbol does not exist:section: 1 func offset: 0x2a0"},
            {"undeclared",
             [](auto& b, auto& s) {
                 no_links(b, s);
                 b.dependencies = {b.name("*"), b.name("."), b.name("other")};
             },
             "Dependency is present in mod symbols but not in the manifest"},
            {"bad_import",
             [](auto& b, auto& s) {
                 s.relocs = {{0, 4, 0, 0xFFFFFFFE}};
                 b.dependencies = {b.name("*")};
                 b.imports = {{b.name("portrt_no_such_export"), 0}};
             },
             "Imported function not found:*:portrt_no_such_export"},
            {"bad_replacement",
             [](auto& b, auto& s) {
                 no_links(b, s);
                 b.replacements = {{0, game_rom, game_vram + 8, 0}};
             },
             "Function to be replaced does not exist:section: 0x1000 func: 0x8003ad88"},
        };
        for (const Case& c : cases) {
            open(c.id, "", one_function_mod(c.edit));
            int32_t ram = 0;
            expect_errors(load(ram), {{c.id, ModLoadError::FailedToLoadCode, c.param}});
            context_.enable_mod(c.id, false, false);
        }
    });
}

TEST_F(ModLoad, RuntimeAndSelfDependenciesNeedNoManifestEntry) {
    test_support::run_isolated([&] {
        boot_game();
        open("selfish", "", one_function_mod([](auto& b, auto& s) {
                 no_links(b, s);
                 b.dependencies = {b.name("*"), b.name(".")};
             }));
        int32_t ram = 0;
        const auto errors = load(ram);
        EXPECT_TRUE(errors.empty()) << errors[0].error_param;
    });
}

TEST_F(ModLoad, HooksNeedTheGameCodeImage) {
    test_support::run_isolated([&] {
        boot_game();
        open("hooker", "", one_function_mod([](auto& b, auto& s) {
                 no_links(b, s);
                 b.hooks = {{0, game_rom, game_vram, 0}};
             }));
        entry_.use_code_image_callback = true;  // and no callback: an empty image
        int32_t ram = 0;
        expect_errors(load(ram), {{"hooker", ModLoadError::FailedToLoadCode,
                                   "Function hooks are currently unavailable in this project"}});
    });
}

TEST_F(ModLoad, TwoModsReplacingOneFunctionConflict) {
    test_support::run_isolated([&] {
        boot_game();
        auto replacing = [](auto& b, auto& s) {
            no_links(b, s);
            b.replacements = {{0, game_rom, game_vram, 0}};
        };
        open("first", "", one_function_mod(replacing));
        open("second", "", one_function_mod(replacing));
        std::array<uint8_t, 16> before{};
        std::memcpy(before.data(), reinterpret_cast<const void*>(game_function), before.size());
        int32_t ram = 0;
        expect_errors(load(ram), {{"second", ModLoadError::FailedToLoadCode, "Conflicts with other mod:first"}});
        // The failed load put the first mod's overwrite back.
        EXPECT_EQ(std::memcmp(before.data(), reinterpret_cast<const void*>(game_function), before.size()), 0);
    });
}

// Only a file whose name ends in ".offline.zqm" and is longer than 11
// characters pairs with a library; the library is the same name with ".so".
TEST_F(ModLoad, OfflineModsAreNamedByTheirFile) {
    test_support::run_isolated([&] {
        boot_game();
        const struct {
            const char* file;
            bool zipped;
            bool offline;
        } cases[] = {
            {".offline.zqm", true, true},
            {"a.offline.zqm", true, true},
            {"offline.zqm", true, false},
            {"b.offline", false, false},
        };
        int n = 0;
        for (const auto& c : cases) {
            const std::string id = "named" + std::to_string(n++);
            auto files = one_function_mod(no_links);
            files["mod.json"] = manifest(id, "");
            const std::filesystem::path path = dir_.path() / "mods" / c.file;
            if (c.zipped) {
                mod_fixtures::write_zip(path, files);
            } else {
                write_folder(path, files);
            }
            std::string param;
            ASSERT_EQ(context_.open_mod_from_path(path, param, {}, true), ModOpenError::Good) << param;
            context_.enable_mod(id, true, false);
            int32_t ram = 0;
            const auto errors = load(ram);
            if (c.offline) {
                std::filesystem::path library = path;
                library.replace_extension(".so");
                expect_errors(errors, {{id, ModLoadError::FailedToLoadCode,
                                        "Failed to load offline mod library:" + library.string()}});
            } else {
                EXPECT_TRUE(errors.empty()) << c.file << ": " << errors[0].error_param;
                context_.unload_mods();
            }
            context_.enable_mod(id, false, false);
        }
    });
}

TEST_F(ModLoad, EventsAreNumberedInBlocksPerMod) {
    test_support::run_isolated([&] {
        boot_game();
        open("two", "", one_function_mod([](auto& b, auto& s) {
                 no_links(b, s);
                 b.events = {b.name("e0"), b.name("e1")};
             }));
        open("three", "", one_function_mod([](auto& b, auto& s) {
                 no_links(b, s);
                 b.events = {b.name("e0"), b.name("e1"), b.name("e2")};
             }));
        int32_t ram = 0;
        const auto errors = load(ram);
        ASSERT_TRUE(errors.empty()) << errors[0].error_param;
        EXPECT_EQ(num_events(), 5u);
        EXPECT_EQ(ModContextTestAccess::code_handle(context_, 0)->get_base_event_index(), 0u);
        EXPECT_EQ(ModContextTestAccess::code_handle(context_, 1)->get_base_event_index(), 2u);
        context_.unload_mods();
        EXPECT_EQ(num_events(), 0u);
    });
}

TEST(ModLoadDeathTest, CallingIntoAnAbsentOptionalDependencyNamesModFunctionAndDependency) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            test_support::ScratchDir dir;
            test_support::GuestHarness guest;
            boot_game();
            portrt::set_project_version({0, 1, 0, "-dev"});
            write_folder(dir.path() / "mods" / "foo",
                         one_function_mod([](auto& b, auto& s) {
                             s.relocs = {{0, 4, 0, 0xFFFFFFFE}};
                             b.dependencies = {b.name("baz")};
                             b.imports = {{b.name("bar"), 0}};
                         }));
            write_folder(dir.path() / "mods" / "foo",
                         {{"mod.json", manifest("foo", R"("optional_dependencies": ["baz:1.0.0"])")}});
            portrt::GameEntry entry;
            entry.mod_game_id = "skf";
            const auto errors = with_mod_context([&](ModContext& c) {
                c.register_game_id("skf");
                c.set_mods_config_path(dir.path() / "mods.json");
                std::string param;
                const ModOpenError opened = c.open_mod_from_path(dir.path() / "mods" / "foo", param, {}, true);
                if (opened != ModOpenError::Good) std::fprintf(stderr, "open error: %s\n", param.c_str());
                c.enable_mod("foo", true, false);
                int32_t ram = 0;
                return c.load_mods(entry, "", guest.rdram(), static_cast<int32_t>(0x81000000), ram);
            });
            for (const auto& e : errors) std::fprintf(stderr, "load error: %s\n", e.error_param.c_str());
            if (errors.empty()) guest.call_at(0x81000000);
        },
        testing::ExitedWithCode(1),
        "Fatal error in mod \"Mod foo\": Called function \"bar\" in unmet optional dependency \"baz\"\\.");
}
