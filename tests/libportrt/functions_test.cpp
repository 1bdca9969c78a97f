#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "portrt/functions.hpp"

using namespace portrt;

namespace {

void fn_a(uint8_t*, RegisterContext* ctx) { ctx->gpr[reg::v0] = 1; }
void fn_b(uint8_t*, RegisterContext* ctx) { ctx->gpr[reg::v0] = 2; }
void fn_c(uint8_t*, RegisterContext* ctx) { ctx->gpr[reg::v0] = 3; }
void fn_d(uint8_t*, RegisterContext* ctx) { ctx->gpr[reg::v0] = 4; }
void fn_e(uint8_t*, RegisterContext* ctx) { ctx->gpr[reg::v0] = 5; }

constexpr uint32_t entry = 0x8003AD80;
const int32_t extra_word[1] = {-1};

// The program's own shape: one section at ROM 0x1000 for ram 0x8003AD80.
struct GameTable : ::testing::Test {
    std::array<FuncEntry, 3> funcs{{{fn_a, 0x0, 0x50}, {fn_b, 0x50, 0x13C}, {fn_c, 0x885D0, 0x10}}};
    std::array<SectionTableEntry, 1> sections{{{0x1000, entry, 0x885E0, funcs.data(), funcs.size(), nullptr, 0, 0}}};

    void SetUp() override {
        register_section_table({sections.data(), sections.size(), 1}, {extra_word, 1});
        init_sections();
    }
    void boot() { load_sections_in_rom_range(0x1000, entry, 0x100000); }
};

TEST_F(GameTable, BootLoadsTheSectionAndLookupFindsRecordStarts) {
    boot();
    EXPECT_EQ(get_function(entry), &fn_a);
    EXPECT_EQ(get_function(entry + 0x50), &fn_b);
    EXPECT_EQ(get_function(entry + 0x885D0), &fn_c);
    EXPECT_EQ(game_section_addresses()[0], static_cast<int32_t>(entry));
    EXPECT_EQ(get_section_rom_map().at(0x1000), 0);
    EXPECT_EQ(get_section_vram(0), entry);
    EXPECT_EXIT(get_function(entry + 0x54), ::testing::ExitedWithCode(1), "^Failed to find function at 0x8003ADD4\n$");
}

TEST_F(GameTable, RangeThatEndsInsideTheSectionLoadsNothing) {
    load_sections_in_rom_range(0x1000, entry, 0x80000);  // section end 0x895E0 lies beyond 0x81000
    EXPECT_EXIT(get_function(entry), ::testing::ExitedWithCode(1), "Failed to find function at 0x8003AD80");
    // A range that would wrap past 4 GiB loads nothing either.
    load_sections_in_rom_range(0xFFFFF000, entry, 0x2000);
    EXPECT_EXIT(get_function(entry), ::testing::ExitedWithCode(1), "Failed to find function at 0x8003AD80");
}

TEST_F(GameTable, SectionQueries) {
    FuncEntry out{};
    struct Case {
        uint16_t section;
        uint32_t offset;
        GuestFunction* expected;
    };
    const Case cases[] = {
        {0, 0x0, fn_a},       {0, 0x50, fn_b},    {0, 0x885D0, fn_c},
        {0, 0x4, nullptr},    // inside a function, not its start
        {0, 0x885E0, nullptr},  // offset equal to the size
        {1, 0x0, nullptr},      // one section only
        {high_address_section, 0x8F001000, nullptr},  // high-address map is empty
        {high_address_section, 0x80001000, nullptr},  // outside the high range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.section << ":" << std::hex << c.offset);
        EXPECT_EQ(get_section_function_ptr(c.section, c.offset), c.expected);
        out = {};
        EXPECT_EQ(find_section_function(c.section, c.offset, out), c.expected != nullptr);
        if (c.expected != nullptr) {
            EXPECT_EQ(out.function, c.expected);
            EXPECT_EQ(out.offset, c.offset);
        }
    }
    EXPECT_EQ(get_function_by_section_rom(0x1000, entry + 0x50), &fn_b);
    EXPECT_EQ(get_function_by_section_rom(0x1000, entry + 0x51), nullptr);
    EXPECT_EQ(get_function_by_section_rom(0x2000, entry), nullptr);
    EXPECT_TRUE(get_section_relocs(0).empty());
    EXPECT_TRUE(get_section_relocs(1).empty());
}

TEST_F(GameTable, ReplacementsAndAFreshBoot) {
    boot();
    set_function_at_vram(entry + 0x50, fn_d);   // replace
    set_function_at_vram(0x81000000, fn_e);     // insert
    EXPECT_EQ(get_function(entry + 0x50), &fn_d);
    EXPECT_EQ(get_function(0x81000000), &fn_e);
    // The section records are untouched by the replacement.
    EXPECT_EQ(get_section_function_ptr(0, 0x50), &fn_b);

    init_sections();  // a second boot starts from a clean map
    EXPECT_EQ(game_section_addresses()[0], static_cast<int32_t>(entry));
    boot();
    EXPECT_EQ(get_function(entry + 0x50), &fn_b);
    EXPECT_EXIT(get_function(0x81000000), ::testing::ExitedWithCode(1), "Failed to find function at 0x81000000");
}

TEST(SectionTable, SortedByRomAndLoadedAtTheirRangeOffsets) {
    std::array<FuncEntry, 1> fa{{{fn_a, 0, 8}}};
    std::array<FuncEntry, 1> fb{{{fn_b, 4, 8}}};
    std::array<FuncEntry, 1> fc{{{fn_c, 0, 8}}};
    // Registered out of order; slots name each section's address entry.
    std::array<SectionTableEntry, 3> s{{
        {0x3000, 0x80300000, 0x100, fc.data(), 1, nullptr, 0, 2},
        {0x1000, 0x80100000, 0x100, fa.data(), 1, nullptr, 0, 0},
        {0x2000, 0x80200000, 0x100, fb.data(), 1, nullptr, 0, 1},
    }};
    register_section_table({s.data(), s.size(), 3}, {nullptr, 0});
    init_sections();
    EXPECT_EQ(s[0].rom_addr, 0x1000u);
    EXPECT_EQ(s[2].rom_addr, 0x3000u);
    EXPECT_EQ(get_section_rom_map().at(0x3000), 2);
    EXPECT_EQ(game_section_addresses()[1], 0x80200000);

    // [0x2000, 0x3100) holds the second and third section; they land relative to 0x80600000.
    load_sections_in_rom_range(0x2000, 0x80600000, 0x1100);
    EXPECT_EQ(get_function(0x80600004), &fn_b);
    EXPECT_EQ(get_function(0x80601000), &fn_c);
    EXPECT_EQ(game_section_addresses()[0], static_cast<int32_t>(0x80100000));
    EXPECT_EQ(game_section_addresses()[1], static_cast<int32_t>(0x80600000));
    EXPECT_EQ(game_section_addresses()[2], static_cast<int32_t>(0x80601000));
    EXPECT_EXIT(get_function(0x80100000), ::testing::ExitedWithCode(1), "Failed to find function at 0x80100000");
}

TEST(FunctionMap, ManyEntriesStayReachableAcrossGrowth) {
    register_section_table({nullptr, 0, 0}, {nullptr, 0});
    init_sections();
    GuestFunction* fns[] = {fn_a, fn_b, fn_c, fn_d, fn_e};
    // Word-aligned neighbours, like real function starts, well past the initial capacity.
    for (uint32_t i = 0; i < 20000; ++i) set_function_at_vram(0x80000000 + i * 4, fns[i % 5]);
    for (uint32_t i = 0; i < 20000; ++i) ASSERT_EQ(get_function(0x80000000 + i * 4), fns[i % 5]) << i;
    EXPECT_EQ(game_section_addresses(), nullptr);
}

TEST(PatchSections, EmptyInThisProgram) {
    FuncEntry out{};
    EXPECT_EQ(get_patch_section_vram(0), 0xFFFFFFFFu);
    EXPECT_EQ(get_patch_section_rom(0), 0xFFFFFFFFu);
    EXPECT_EQ(get_patch_section_function(0, 0), nullptr);
    EXPECT_FALSE(find_patch_section_function(0, 0, out));
    EXPECT_TRUE(get_patch_section_relocs(0).empty());
    EXPECT_TRUE(get_patch_data().empty());
    EXPECT_TRUE(get_base_patch_map().empty());
    PatchedFunctionMap patched;
    get_patched_base_functions(patched);
    EXPECT_TRUE(patched.empty());
}

void caller_fn_a(uint8_t*, RegisterContext*, uint64_t) {}
void caller_fn_b(uint8_t*, RegisterContext*, uint64_t) {}

// The tables live for the process: names of the runtime's own exports would
// stay taken by the doubles and hide the real ones from the tests after this.
TEST(BaseExports, FirstRegistrationWins) {
    register_base_export("test_first_export", fn_a);
    register_base_export("test_first_export", fn_b);
    EXPECT_EQ(get_base_export("test_first_export"), &fn_a);
    EXPECT_EQ(get_base_export("test_missing_export"), nullptr);
    register_base_export_with_caller("test_first_caller_export", caller_fn_a);
    register_base_export_with_caller("test_first_caller_export", caller_fn_b);
    EXPECT_EQ(get_base_export_with_caller("test_first_caller_export"), &caller_fn_a);
    EXPECT_EQ(get_base_export_with_caller("test_first_export"), nullptr);  // the two tables are apart
    EXPECT_EQ(get_base_event_index("any"), -1);
    EXPECT_EQ(num_base_events(), 0u);
}

}  // namespace
