// The mod API exports, called as a mod's code calls them: arguments in guest
// registers, strings in guest memory, results in v0 or f0.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mod_fixtures.hpp"
#include "portrt/functions.hpp"
#include "portrt/game.hpp"
#include "portrt/memory.hpp"
#include "portrt/mod_heap.hpp"
#include "portrt/mods/mod_context.hpp"
#include "portrt/mods/mod_exports.hpp"
#include "support/guest_harness.hpp"
#include "support/scratch_dir.hpp"

using namespace portrt;
using namespace portrt::mods;

namespace {

constexpr uint32_t id_string = test_support::GuestHarness::scratch;
constexpr uint32_t words = test_support::GuestHarness::scratch + 0x100;

class ModExports : public testing::Test {
protected:
    void SetUp() override {
        register_config_exports();
        previous_ = get_config_folder();
        set_config_folder(dir_.path());
        init_heap(guest_.rdram(), 0x81000000);
        const std::string text = mod_fixtures::manifest("api_mod", R"("version": "3.4.5-beta", "dependencies": ["dep:1.0.0"],
            "config_schema": {"options": [
            {"id": "num", "name": "N", "type": "Number", "precision": 1, "default": 2.9},
            {"id": "neg", "name": "M", "type": "Number", "precision": 1, "min": -10, "default": -2.9},
            {"id": "big", "name": "B", "type": "Number", "max": 1e12, "default": 1e11},
            {"id": "choice", "name": "C", "type": "Enum", "options": ["a", "b", "c", "d"], "default": "d"},
            {"id": "flag", "name": "F", "type": "Bool", "default": true},
            {"id": "t15", "name": "T", "type": "String", "default": "fifteen-chars.."},
            {"id": "t16", "name": "U", "type": "String", "default": "sixteen-chars..."}]})");
        mod_fixtures::write_folder(dir_.path() / "mods" / "api_mod", {{"mod.json", text}});
        std::string param;
        with_mod_context([&](ModContext& c) {
            c.register_game_id("skf");
            mod_index_ = c.opened_mod_count();
            EXPECT_EQ(c.open_mod_from_path(dir_.path() / "mods" / "api_mod", param, {}, true), ModOpenError::Good)
                << param;
        });
    }
    void TearDown() override {
        with_mod_context([](ModContext& c) { c.close_mods(); });
        set_config_folder(previous_);
    }

    RegisterContext& call(const char* name, const std::string& text = "") {
        guest_.reset_context();
        guest_.write_string(id_string, text);
        guest_.ctx()->gpr[reg::a0] = sign_extend32(id_string);
        if (GuestFunctionWithCaller* f = get_base_export_with_caller(name)) {
            f(guest_.rdram(), guest_.ctx(), mod_index_);
        } else {
            GuestFunction* plain = get_base_export(name);
            EXPECT_NE(plain, nullptr) << name;
            if (plain) plain(guest_.rdram(), guest_.ctx());
        }
        return *guest_.ctx();
    }

    test_support::ScratchDir dir_;
    test_support::GuestHarness guest_;
    std::filesystem::path previous_;
    std::size_t mod_index_ = 0;
};

}  // namespace

TEST_F(ModExports, TheTenExportsAreInTheirTables) {
    const char* with_caller[] = {"portrt_get_config_u32",  "portrt_get_config_double", "portrt_get_config_string",
                                 "portrt_get_mod_version", "portrt_change_save_file",  "portrt_get_mod_file_path",
                                 "portrt_is_dependency_met"};
    const char* plain[] = {"portrt_free_config_string", "portrt_get_save_file_path", "portrt_get_mod_folder_path"};
    for (const char* n : with_caller) {
        EXPECT_NE(get_base_export_with_caller(n), nullptr) << n;
        EXPECT_EQ(get_base_export(n), nullptr) << n;
    }
    for (const char* n : plain) {
        EXPECT_NE(get_base_export(n), nullptr) << n;
        EXPECT_EQ(get_base_export_with_caller(n), nullptr) << n;
    }
}

TEST_F(ModExports, ConfigGettersConvertByKind) {
    struct Case {
        const char* option;
        uint64_t u32;
        double d;
    };
    const Case cases[] = {
        {"num", 2, 2.9},
        {"neg", sign_extend32(static_cast<uint32_t>(-2)), -2.9},
        {"big", 0x7FFFFFFF, 1e11},
        {"choice", 3, 3.0},
        {"flag", 1, 1.0},
        {"t15", 0, 0.0},
        {"missing", 0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(call("portrt_get_config_u32", c.option).gpr[reg::v0], c.u32) << c.option;
        EXPECT_EQ(call("portrt_get_config_double", c.option).fpr[0].d, c.d) << c.option;
    }
    EXPECT_EQ(call("portrt_get_config_string", "flag").gpr[reg::v0], 0u);
    // Freeing that 0 does nothing.
    guest_.ctx()->gpr[reg::a0] = 0;
    get_base_export("portrt_free_config_string")(guest_.rdram(), guest_.ctx());
}

TEST_F(ModExports, StringsAreCopiedIntoHeapBlocksOfTheirRoundedSize) {
    // The heap keeps the largest size ever requested of it.
    auto largest_request = [&] {
        uint32_t v = 0;
        std::memcpy(&v, static_cast<uint8_t*>(mod_heap(guest_.rdram())) + mod_heap_layout::largest_request, 4);
        return v;
    };
    const uint64_t a = call("portrt_get_config_string", "t15").gpr[reg::v0];
    EXPECT_EQ(largest_request(), 16u);
    const uint64_t c = call("portrt_get_config_string", "t16").gpr[reg::v0];
    EXPECT_EQ(largest_request(), 32u);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(a >> 32, 0xFFFFFFFFu);  // sign-extended 0x8xxxxxxx
    EXPECT_EQ(guest_.read_string(static_cast<uint32_t>(a)), "fifteen-chars..");
    EXPECT_EQ(guest_.read_string(static_cast<uint32_t>(c)), "sixteen-chars...");
    guest_.ctx()->gpr[reg::a0] = a;
    get_base_export("portrt_free_config_string")(guest_.rdram(), guest_.ctx());
}

TEST_F(ModExports, VersionPathsAndDependencies) {
    guest_.reset_context();
    guest_.ctx()->gpr[reg::a0] = sign_extend32(words);
    guest_.ctx()->gpr[reg::a1] = sign_extend32(words + 4);
    guest_.ctx()->gpr[reg::a2] = sign_extend32(words + 8);
    get_base_export_with_caller("portrt_get_mod_version")(guest_.rdram(), guest_.ctx(), mod_index_);
    EXPECT_EQ(read_u32(guest_.rdram(), words), 3u);
    EXPECT_EQ(read_u32(guest_.rdram(), words + 4), 4u);
    EXPECT_EQ(read_u32(guest_.rdram(), words + 8), 5u);

    const uint64_t path = call("portrt_get_mod_file_path").gpr[reg::v0];
    EXPECT_EQ(guest_.read_string(static_cast<uint32_t>(path)),
              std::filesystem::absolute(dir_.path() / "mods" / "api_mod").string());
    const uint64_t folder = call("portrt_get_mod_folder_path").gpr[reg::v0];
    EXPECT_EQ(guest_.read_string(static_cast<uint32_t>(folder)),
              std::filesystem::absolute(dir_.path() / "mods").string());

    EXPECT_EQ(call("portrt_is_dependency_met", "undeclared").gpr[reg::v0], 1u);
    EXPECT_EQ(call("portrt_is_dependency_met", "dep").gpr[reg::v0], 2u);
}

TEST_F(ModExports, ArgumentsOutsideGuestMemoryGiveNothing) {
    guest_.reset_context();
    guest_.ctx()->gpr[reg::a0] = 0x40000000;  // not backed guest memory
    guest_.ctx()->gpr[reg::v0] = 9;
    get_base_export_with_caller("portrt_get_config_u32")(guest_.rdram(), guest_.ctx(), mod_index_);
    EXPECT_EQ(guest_.ctx()->gpr[reg::v0], 0u);
    guest_.ctx()->gpr[reg::v0] = 9;
    get_base_export_with_caller("portrt_get_config_string")(guest_.rdram(), guest_.ctx(), mod_index_);
    EXPECT_EQ(guest_.ctx()->gpr[reg::v0], 0u);
}
