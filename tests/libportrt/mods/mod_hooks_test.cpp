// Hook slots, the register save stack, the hook return getters and the mod
// event table.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mod_fixtures.hpp"
#include "portrt/functions.hpp"
#include "portrt/memory.hpp"
#include "portrt/mods/mod_exports.hpp"
#include "portrt/mods/mod_hooks.hpp"
#include "support/guest_space.hpp"

using namespace portrt;
using namespace portrt::mods;

namespace {

std::vector<std::string> calls;
constexpr uint32_t mark_address = 0x80400000;

void hook_a(uint8_t* rdram, RegisterContext* ctx) {
    calls.push_back("a");
    ctx->gpr[reg::v0] = 5;
    write_u32(rdram, mark_address, 0x1234);
}
void hook_b(uint8_t*, RegisterContext* ctx) {
    calls.push_back("b");
    ctx->gpr[reg::v0] = 7;
    ctx->gpr[reg::sp] = 0;
}

GuestFunction* export_named(const char* name) {
    GuestFunction* f = get_base_export(name);
    EXPECT_NE(f, nullptr) << name;
    return f;
}

RegisterContext captured_in_hook;
std::string getter_name;
void getter_hook(uint8_t* rdram, RegisterContext* ctx) {
    export_named(getter_name.c_str())(rdram, ctx);
    captured_in_hook = *ctx;
}

}  // namespace

TEST(ModHooks, HooksRunOnRestoredRegistersAndKeepGuestMemory) {
    test_support::GuestSpace space;
    calls.clear();
    reset_hook_slots(2);
    add_hook(0, 0, hook_a);
    add_hook(0, 1, hook_b);
    RegisterContext ctx{};
    ctx.gpr[reg::v0] = 99;
    ctx.gpr[reg::sp] = 0x80700000;
    run_hook(space.rdram(), &ctx, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ctx.gpr[reg::v0], 99u);
    EXPECT_EQ(ctx.gpr[reg::sp], 0x80700000u);
    EXPECT_EQ(read_u32(space.rdram(), mark_address), 0x1234u);

    // An empty slot leaves the context as it was.
    const RegisterContext before = ctx;
    run_hook(space.rdram(), &ctx, 1);
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
    clear_hook_slots();
    EXPECT_EQ(num_hook_slots(), 0u);
}

TEST(ModHooks, ReturnGettersReadTheHookPointsRegisters) {
    test_support::GuestSpace space;
    register_hook_exports();
    struct Case {
        const char* name;
        uint64_t v0, v1;
        uint64_t want_v0, want_v1;
    };
    const Case cases[] = {
        {"portrthook_get_return_s32", sign_extend32(0xFFFFFFFE), 0, sign_extend32(0xFFFFFFFE), 0},
        {"portrthook_get_return_u32", 0x123456789ull, 0, 0x23456789, 0},
        {"portrthook_get_return_ptr", 0x80001000, 0, sign_extend32(0x80001000), 0},
        {"portrthook_get_return_s16", sign_extend32(0xFFFFFFFE), 0, static_cast<uint64_t>(-2), 0},
        {"portrthook_get_return_u16", sign_extend32(0xFFFFFFFE), 0, 65534, 0},
        {"portrthook_get_return_s8", sign_extend32(0xFFFFFFFE), 0, static_cast<uint64_t>(-2), 0},
        {"portrthook_get_return_u8", sign_extend32(0xFFFFFFFE), 0, 254, 0},
        {"portrthook_get_return_s64", 0x1'8000'0000ull, 0x2'0000'0001ull, sign_extend32(0x80000000), 1},
        {"portrthook_get_return_u64", 0x5, 0xFFFFFFFF, 5, static_cast<uint64_t>(-1)},
    };
    reset_hook_slots(1);
    add_hook(0, 0, getter_hook);
    for (const Case& c : cases) {
        getter_name = c.name;
        RegisterContext ctx{};
        ctx.gpr[reg::v0] = c.v0;
        ctx.gpr[reg::v1] = c.v1;
        run_hook(space.rdram(), &ctx, 0);
        EXPECT_EQ(captured_in_hook.gpr[reg::v0], c.want_v0) << c.name;
        if (std::string(c.name).find("64") != std::string::npos) {
            EXPECT_EQ(captured_in_hook.gpr[reg::v1], c.want_v1) << c.name;
        }
    }

    // Floats: the single's word, and the double in either register model.
    getter_name = "portrthook_get_return_float";
    RegisterContext ctx{};
    ctx.fpr[0].fl = 1.5f;
    run_hook(space.rdram(), &ctx, 0);
    EXPECT_EQ(captured_in_hook.fpr[0].fl, 1.5f);
    getter_name = "portrthook_get_return_double";
    ctx = RegisterContext{};
    ctx.fpr[0].d = -2.25;
    ctx.fpr[1].u32 = 0xABCD0123;
    run_hook(space.rdram(), &ctx, 0);
    EXPECT_EQ(captured_in_hook.fpr[0].d, -2.25);
    EXPECT_EQ(captured_in_hook.fpr[1].u32, 0xABCD0123u);
    clear_hook_slots();

    // Outside any hook the getters read the all-zero base context.
    RegisterContext outside{};
    outside.gpr[reg::v0] = 77;
    export_named("portrthook_get_return_s32")(space.rdram(), &outside);
    EXPECT_EQ(outside.gpr[reg::v0], 0u);
}

TEST(ModHooksDeathTest, SlotOutOfRangeEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            reset_hook_slots(2);
            RegisterContext ctx{};
            run_hook(nullptr, &ctx, 2);
        },
        testing::ExitedWithCode(1), "Encountered an error with loaded mods: hook slot out of bounds");
    EXPECT_EXIT(
        {
            reset_hook_slots(2);
            RegisterContext ctx{};
            run_hook(nullptr, &ctx, 2);
        },
        testing::ExitedWithCode(1), "Exiting with exit status '1'. Function run_hook, at file mod_hooks:34");
}

namespace {
void event_cb_a(uint8_t* rdram, RegisterContext* ctx) {
    calls.push_back("A");
    ctx->gpr[reg::v0] = 7;
    write_u32(rdram, mark_address + 4, 0xBEEF);
}
void event_cb_b(uint8_t*, RegisterContext* ctx) {
    calls.push_back("B");
    ctx->gpr[reg::a0] = 1;
}
}  // namespace

TEST(ModEvents, CallbacksRestoreRegistersAndKeepMemory) {
    test_support::GuestSpace space;
    calls.clear();
    reset_events(5);
    EXPECT_EQ(num_events(), 5u);
    register_event_callback(3, 0, event_cb_a);
    register_event_callback(3, 1, event_cb_b);
    RegisterContext ctx{};
    ctx.gpr[reg::v0] = 42;
    portrt_trigger_event(space.rdram(), &ctx, 4);  // no callbacks
    EXPECT_TRUE(calls.empty());
    portrt_trigger_event(space.rdram(), &ctx, 3);
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(ctx.gpr[reg::v0], 42u);
    EXPECT_EQ(ctx.gpr[reg::a0], 0u);
    EXPECT_EQ(read_u32(space.rdram(), mark_address + 4), 0xBEEFu);
    clear_events();
    EXPECT_EQ(num_events(), 0u);
}

TEST(ModEventsDeathTest, IndexOutOfRangeEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            reset_events(5);
            RegisterContext ctx{};
            portrt_trigger_event(nullptr, &ctx, 5);
        },
        testing::ExitedWithCode(1), "Encountered an error with loaded mods: event index out of bounds");
    EXPECT_EXIT(
        {
            clear_events();
            RegisterContext ctx{};
            portrt_trigger_event(nullptr, &ctx, 0);
        },
        testing::ExitedWithCode(1), "Function portrt_trigger_event, at file mod_events:30");
}

namespace {
void cb_mod0(uint8_t*, RegisterContext*) { calls.push_back("mod0"); }
void cb_mod1(uint8_t*, RegisterContext*) { calls.push_back("mod1"); }
}  // namespace

// Mod 1 before mod 0 in the mod order, whatever order they registered in.
TEST(ModHooks, HooksAndCallbacksFollowTheModOrder) {
    test_support::GuestSpace space;
    ModContext context;
    ModContextTestAccess::set_order_positions(context, {1, 0});
    reset_hook_slots(2);
    add_hook(0, 0, cb_mod0);
    add_hook(0, 1, cb_mod1);
    add_hook(1, 0, cb_mod0);
    add_hook(1, 1, cb_mod1);
    set_hook_slot_at_return(1, true);
    reset_events(1);
    register_event_callback(0, 0, cb_mod0);
    register_event_callback(0, 1, cb_mod1);
    sort_hooks(context);
    sort_event_callbacks(context);
    RegisterContext ctx{};
    calls.clear();
    run_hook(space.rdram(), &ctx, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"mod1", "mod0"}));
    calls.clear();
    run_hook(space.rdram(), &ctx, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"mod0", "mod1"}));
    calls.clear();
    portrt_trigger_event(space.rdram(), &ctx, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"mod1", "mod0"}));
    clear_hook_slots();
    clear_events();
}
