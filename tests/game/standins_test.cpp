// Stand-ins give way to the translated function of their address; any other
// address claimed twice breaks the table loudly.

#include <gtest/gtest.h>

#include <vector>

#include "game/kit.hpp"

namespace {

using game::FunctionRecord;

// The bodies are empty because these functions serve only as distinct pointers to compare; the
// tests never call them.
void real_a(uint8_t*, portrt::RegisterContext*) {}
void real_b(uint8_t*, portrt::RegisterContext*) {}
void stand_a(uint8_t*, portrt::RegisterContext*) {}
void stand_b(uint8_t*, portrt::RegisterContext*) {}

FunctionRecord real(portrt::GuestFunction* f, uint32_t vram, const char* name) {
    return {f, vram, 0x40, name, true, false};
}
FunctionRecord standin(portrt::GuestFunction* f, uint32_t vram, const char* name) {
    return {f, vram, 0x40, name, true, true};
}

TEST(Standins, GiveWayToTheFunctionOfTheirAddress) {
    const struct {
        const char* what;
        // Records stand in registration order. The first case lists the higher address first, so
        // it also shows that the resolved table is sorted by address.
        std::vector<FunctionRecord> records;
        std::vector<portrt::GuestFunction*> kept;  // in address order
    } cases[] = {
        {"a stand-in alone holds its address", {standin(stand_a, 0x80050000, "sa"), real(real_b, 0x80040000, "rb")},
         {real_b, stand_a}},
        {"the real function wins, registered after",
         {standin(stand_a, 0x80050000, "sa"), real(real_a, 0x80050000, "ra")},
         {real_a}},
        {"and before", {real(real_a, 0x80050000, "ra"), standin(stand_a, 0x80050000, "sa")}, {real_a}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<FunctionRecord> table = game::resolve_function_records(c.records);
        // Asserted, not expected, because the loop below indexes kept by the table's length.
        ASSERT_EQ(table.size(), c.kept.size());
        for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].function, c.kept[i]);
    }
}

TEST(Standins, TwoClaimsOfOneAddressEndTheProgram) {
    // The call runs in a child process, which has to exit with code 1 and print the message to
    // stderr. The pattern r[ab] accepts either name, so the test leaves open which of the two
    // claims is reported.
    EXPECT_EXIT(game::resolve_function_records({real(real_a, 0x80050000, "ra"), real(real_b, 0x80050000, "rb")}),
                ::testing::ExitedWithCode(1), "address registered twice: r[ab] at 0x80050000");
    EXPECT_EXIT(game::resolve_function_records(
                    {standin(stand_a, 0x80050000, "sa"), standin(stand_b, 0x80050000, "sb")}),
                ::testing::ExitedWithCode(1), "address registered twice: s[ab] at 0x80050000");
    // So does one host function under two addresses.
    EXPECT_EXIT(game::resolve_function_records({real(real_a, 0x80050000, "ra"), real(real_a, 0x80060000, "ra2")}),
                ::testing::ExitedWithCode(1), "host function registered under two addresses");
}

}  // namespace
