// The translated-code kit: argument placement, results, guest stack frames,
// entry hooks and the section table the game registers.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/screen_flow.hpp"
#include "support/guest_harness.hpp"

using namespace portrt;

namespace {

// What a called function saw.
struct Seen {
    // The registers are kept at their full 64 bits, so a test can tell a sign-extended word from a
    // zero-extended one.
    uint64_t gpr[32];
    // Registers 12 and 14 are each recorded twice, as single-precision bits here and as doubles
    // below, because probe cannot know which type the caller passed. A test reads the view that
    // matches its arguments.
    uint32_t f12, f14;
    double d12, d14;
    uint32_t stack[4];  // sp + 0x10 .. sp + 0x1C
    uint32_t sp;
};
// Global because probe is handed over as a plain function pointer and has nowhere else to leave
// its findings. Each probe call overwrites it, so a test must check it before the next call.
Seen seen;

// Takes the snapshot before it writes any result register; the other way round v0, v1 and f0 would
// be recorded with probe's own values. The four stack words are read whether or not the caller
// passed that many arguments, so a test should look just at those it filled.
void probe(uint8_t* rdram, RegisterContext* ctx) {
    std::copy(std::begin(ctx->gpr), std::end(ctx->gpr), std::begin(seen.gpr));
    seen.f12 = ctx->fpr[12].u32;
    seen.f14 = ctx->fpr[14].u32;
    seen.d12 = ctx->fpr[12].d;
    seen.d14 = ctx->fpr[14].d;
    seen.sp = static_cast<uint32_t>(ctx->gpr[reg::sp]);
    for (uint32_t i = 0; i < 4; ++i) seen.stack[i] = read_u32(rdram, seen.sp + 0x10 + 4 * i);
    // v0 and v1 differ and v0 has its top bit set, so swapped registers or a wrong extension show
    // up in the result checks.
    ctx->gpr[reg::v0] = sign_extend32(0xFFFFFFFE);
    ctx->gpr[reg::v1] = 7;
    ctx->fpr[0].d = 2.5;
}

// Copies the representation instead of converting the value: 1.5f gives 0x3FC00000, where a cast
// would give 1.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
uint64_t bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}
// Low word of argument register n, for n from 0 to 3. The upper half, which holds the sign
// extension, is dropped.
uint32_t a(int n) { return static_cast<uint32_t>(seen.gpr[reg::a0 + n]); }

class Kit : public ::testing::Test {
protected:
    void SetUp() override { std::memset(&seen, 0, sizeof(seen)); }
    test_support::GuestHarness h;
};

TEST_F(Kit, IntegersFillRegistersThenStackWords) {
    // Six integers: the first four take a0 to a3 and the last two the words at sp+0x10 and
    // sp+0x14. The int16_t -3 arrives as 0xFFFFFFFD, and the uint16_t 0xFFFF as 0x0000FFFF.
    h.call(probe, 1u, -2, uint8_t{0xFF}, int8_t{-1}, int16_t{-3}, uint16_t{0xFFFF});
    EXPECT_EQ(seen.gpr[reg::a0], 1u);
    EXPECT_EQ(seen.gpr[reg::a1], sign_extend32(0xFFFFFFFE));  // registers hold sign-extended words
    EXPECT_EQ(seen.gpr[reg::a2], 0xFFu);                      // unsigned narrow types zero-extend
    EXPECT_EQ(seen.gpr[reg::a3], sign_extend32(0xFFFFFFFF));  // signed ones sign-extend
    EXPECT_EQ(seen.stack[0], 0xFFFFFFFDu);
    EXPECT_EQ(seen.stack[1], 0x0000FFFFu);
}

TEST_F(Kit, FloatsAndWideValuesFollowO32) {
    struct Case {
        const char* what;
        void (*run)(test_support::GuestHarness&);
        void (*check)();
    };
    // The lambdas capture nothing, so they convert to the plain function pointers of Case; what
    // run causes reaches check through seen.
    const Case cases[] = {
        {"float, float: f12 and f14", [](auto& g) { g.call(probe, 1.5f, -2.0f); },
         [] {
             EXPECT_EQ(seen.f12, bits(1.5f));
             EXPECT_EQ(seen.f14, bits(-2.0f));
         }},
        {"float, int: f12 and a1", [](auto& g) { g.call(probe, 1.5f, 9); },
         [] {
             EXPECT_EQ(seen.f12, bits(1.5f));
             EXPECT_EQ(a(1), 9u);
         }},
        {"int, float: the float's bits in a1", [](auto& g) { g.call(probe, 0x80001000u, 1.5f); },
         [] {
             EXPECT_EQ(a(0), 0x80001000u);
             EXPECT_EQ(a(1), bits(1.5f));
             // Once an integer has come first, a float no longer goes to a float register. The
             // zero expected here depends on the context being reset before each case.
             EXPECT_EQ(seen.f12, 0u);
         }},
        {"float, float, float: the third in a2", [](auto& g) { g.call(probe, 1.0f, 2.0f, 3.0f); },
         [] {
             EXPECT_EQ(seen.f14, bits(2.0f));
             EXPECT_EQ(a(2), bits(3.0f));
         }},
        {"double, double: f12 and f14", [](auto& g) { g.call(probe, 0.25, -8.0); },
         [] {
             EXPECT_EQ(seen.d12, 0.25);
             EXPECT_EQ(seen.d14, -8.0);
         }},
        {"float, double: f12, and f14 for the double", [](auto& g) { g.call(probe, 1.0f, 3.0); },
         [] {
             EXPECT_EQ(seen.f12, bits(1.0f));
             EXPECT_EQ(seen.d14, 3.0);
         }},
        {"int, double: the double in a2:a3, high word first", [](auto& g) { g.call(probe, 1, 3.0); },
         [] {
             // A double needs an even register pair, so a1 is skipped. 3.0 is 0x4008000000000000,
             // which puts 0x40080000 in a2 and 0 in a3.
             EXPECT_EQ(a(2), static_cast<uint32_t>(bits(3.0) >> 32));
             EXPECT_EQ(a(3), static_cast<uint32_t>(bits(3.0)));
         }},
        {"int, u64: an aligned pair", [](auto& g) { g.call(probe, 1, uint64_t{0x0123456789ABCDEF}); },
         [] {
             EXPECT_EQ(a(2), 0x01234567u);
             EXPECT_EQ(a(3), 0x89ABCDEFu);
         }},
        {"three ints, double: the double at sp+0x10", [](auto& g) { g.call(probe, 1, 2, 3, -1.0); },
         [] {
             // Three integers leave a3 free, but a double is not split between a3 and the stack:
             // it starts at sp+0x10, with 0xBFF00000 first and then 0.
             EXPECT_EQ(seen.stack[0], static_cast<uint32_t>(bits(-1.0) >> 32));
             EXPECT_EQ(seen.stack[1], static_cast<uint32_t>(bits(-1.0)));
         }},
        {"int, int, int, int, float: the float's bits on the stack", [](auto& g) { g.call(probe, 1, 2, 3, 4, 0.5f); },
         [] { EXPECT_EQ(seen.stack[0], bits(0.5f)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both resets are needed: values left in the registers or in seen by the previous case
        // could satisfy a check that this case should fail.
        h.reset_context();
        std::memset(&seen, 0, sizeof(seen));
        c.run(h);
        c.check();
    }
}

TEST_F(Kit, ResultsAndTheStackPointer) {
    const uint32_t sp = h.sp();
    CallResult r = h.call(probe, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(r.v0, 0xFFFFFFFEu);
    EXPECT_EQ(r.v1, 7u);
    EXPECT_EQ(r.f0d, 2.5);
    // v0 forms the high word and v1 the low one, the same order as a 64-bit value in a register
    // pair.
    EXPECT_EQ(r.v0v1(), 0xFFFFFFFE00000007ull);
    // The callee got an 8-aligned sp with the argument area and both stack words below the caller's.
    EXPECT_EQ(seen.sp % 8, 0u);
    // 0x18 is the 0x10-byte argument area plus two words, for the fifth and sixth arguments.
    EXPECT_LE(seen.sp + 0x18, sp);
    EXPECT_EQ(seen.stack[0], 5u);
    EXPECT_EQ(h.sp(), sp);
    // No arguments: still a fresh argument area, nothing else touched.
    h.ctx()->gpr[reg::a2] = 0x55;
    h.call(probe);
    // With no stack words the drop is exactly the argument area, and a2 keeps the 0x55 because a
    // call writes just the argument registers it uses.
    EXPECT_EQ(seen.sp, sp - 0x10);
    EXPECT_EQ(seen.gpr[reg::a2], 0x55u);
}

TEST_F(Kit, FramesNestBelowSpAndUnwind) {
    const uint32_t sp = h.sp();
    {
        // 13 is deliberately no multiple of 8, so the address check below shows that the frame
        // rounds its placement and still holds all 13 bytes.
        GuestFrame outer(h.ctx(), 13);
        EXPECT_EQ(outer.addr() % 8, 0u);
        EXPECT_LE(outer.addr() + 13, sp);
        // A live frame leaves sp 0x10 below its own bytes, so a callee that stores into its
        // caller's argument area does not overwrite the frame.
        EXPECT_EQ(h.sp(), outer.addr() - 0x10);
        {
            GuestFrame inner(h.ctx(), 0x40);
            EXPECT_LE(inner.addr() + 0x40, outer.addr() - 0x10);  // below the outer argument area
        }
        EXPECT_EQ(h.sp(), outer.addr() - 0x10);
    }
    EXPECT_EQ(h.sp(), sp);

    // A destroyed game thread unwinds its host stack with an exception.
    auto thrower = [](uint8_t*, RegisterContext* ctx) {
        // Two adjustments of sp are open when the throw happens, this frame and the fifth
        // argument's stack word. Both must be undone during unwinding for sp to match at the end.
        GuestFrame f(ctx, 0x100);
        throw std::runtime_error("thread destroyed");
    };
    // The unary plus turns the lambda into a plain function pointer, the form in which probe is
    // passed too.
    EXPECT_THROW(h.call(+thrower, 1, 2, 3, 4, 5), std::runtime_error);
    EXPECT_EQ(h.sp(), sp);
}

TEST_F(Kit, CallsThroughTheFunctionLookup) {
    set_function_at_vram(0x80001230, probe);
    EXPECT_EQ(h.call_at(0x80001230, 42).v0, 0xFFFFFFFEu);
    EXPECT_EQ(a(0), 42u);
    // The lookup failure ends the process, so the call runs in a death-test child, and both the
    // exit code and the message are matched there.
    EXPECT_EXIT(h.call_at(0x80001234), ::testing::ExitedWithCode(1), "Failed to find function at 0x80001234");
}

// ---- entry hooks -----------------------------------------------------------

uint32_t hook_runs;
uint64_t hook_a0;
void hook(uint8_t*, RegisterContext* ctx) {
    ++hook_runs;
    hook_a0 = ctx->gpr[reg::a0];
}

TEST_F(Kit, EntryHooksRunOnDirectAndLookedUpCalls) {
    test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
    constexpr uint32_t vram = 0x8007E740;  // heap_request_total
    // A known return value of 96 shows on each call that the body still ran after the hook and was
    // not replaced by it.
    write_u32(h.rdram(), game::heap_globals::request_total, 96);
    hook_runs = 0;
    EXPECT_EQ(h.call(game::heap_request_total, 5).v0, 96u);
    EXPECT_EQ(hook_runs, 0u);

    register_entry_hook(vram, hook);
    EXPECT_EQ(h.call(game::heap_request_total, 11).v0, 96u);
    EXPECT_EQ(h.call_at(vram, 12).v0, 96u);
    EXPECT_EQ(hook_runs, 2u);
    EXPECT_EQ(hook_a0, 12u);  // the hook sees the arguments as the function does
    h.call(game::heap_reset_request_total);  // hooks are per address
    EXPECT_EQ(hook_runs, 2u);

    // An address that shares the function's filter bit does not hook it.
    register_entry_hook(vram, nullptr);
    // The two addresses are 4096 instruction words, or 0x4000 bytes, apart: 0x8007E740 and
    // 0x80082740. The coarse filter lets the call through, and the exact address must then reject
    // it.
    register_entry_hook(vram + 4 * 4096, hook);
    h.call(game::heap_request_total);
    EXPECT_EQ(hook_runs, 2u);
    // Registering a null pointer removes a hook. Without this the hook would stay registered for
    // whatever runs next in the process.
    register_entry_hook(vram + 4 * 4096, nullptr);
    EXPECT_EQ(entry_hook_at(vram), nullptr);
}

// Holds one number for each hook run, in order, so a test can check the sequence as well as the
// count.
std::vector<int> alias_hook_runs;
void owner_hook(uint8_t*, RegisterContext*) { alias_hook_runs.push_back(0); }
void second_entry_hook(uint8_t*, RegisterContext*) { alias_hook_runs.push_back(1); }
void third_entry_hook(uint8_t*, RegisterContext*) { alias_hook_runs.push_back(2); }

// One body entered at several addresses runs the hooks of every one of them,
// by whichever address or direct call it is reached: the host cannot tell them apart.
TEST_F(Kit, HooksAtASharedBodysOtherAddressesRunWithIt) {
    test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
    constexpr uint32_t owner = 0x8006CF08, second = 0x8006D1E0, third = 0x8007AA50;  // debug_checkpoint
    register_entry_hook(second, second_entry_hook);
    struct Case {
        const char* how;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"direct", [&] { h.call(game::debug_checkpoint); }},
        {"owner", [&] { h.call_at(owner); }},
        {"second", [&] { h.call_at(second); }},
        {"third", [&] { h.call_at(third); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        alias_hook_runs.clear();
        c.call();
        // Exactly one entry, although the hook sits at the second address and the body is entered
        // in four ways.
        EXPECT_EQ(alias_hook_runs, (std::vector<int>{1}));
    }
    register_entry_hook(owner, owner_hook);
    register_entry_hook(third, third_entry_hook);
    alias_hook_runs.clear();
    h.call_at(second);
    // The hooks were registered as second, owner, third, so the expected 0, 1, 2 shows that
    // registration order does not decide the running order.
    EXPECT_EQ(alias_hook_runs, (std::vector<int>{0, 1, 2}));  // the owner's first, then the table's order

    register_entry_hook(owner, nullptr);
    register_entry_hook(second, nullptr);
    alias_hook_runs.clear();
    h.call(game::debug_checkpoint);
    EXPECT_EQ(alias_hook_runs, (std::vector<int>{2}));
    register_entry_hook(third, nullptr);
    alias_hook_runs.clear();
    h.call(game::debug_checkpoint);
    h.call(game::heap_request_total);  // another body is untouched throughout
    EXPECT_TRUE(alias_hook_runs.empty());
}

// ---- the section table -----------------------------------------------------

// Host code size of every function symbol of this executable, by address.
std::map<uintptr_t, uint64_t> symbol_sizes() {
    // Stays empty when nm cannot be run or prints nothing usable; the caller asserts that it is
    // not empty.
    std::map<uintptr_t, uint64_t> sizes;
    // Through our pid: in the shell, /proc/self would be nm itself.
    const std::string command = "nm -S --defined-only /proc/" + std::to_string(getpid()) + "/exe 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return sizes;
    char line[4096];
    while (std::fgets(line, sizeof(line), p) != nullptr) {
        unsigned long long addr = 0, size = 0;
        char type = 0;
        // Lines without a size field normally fail to give three values and are dropped.
        // Lower-case t marks a local code symbol and upper-case T a global one.
        if (std::sscanf(line, "%llx %llx %c", &addr, &size, &type) == 3 && (type == 't' || type == 'T')) {
            sizes[static_cast<uintptr_t>(addr)] = size;
        }
    }
    pclose(p);
    return sizes;
}

TEST(TranslatedSections, OneSectionOfDistinctFunctionsEachWithRoomForAJump) {
    const game::TranslatedSections t = game::translated_sections();
    ASSERT_EQ(t.desc.section_count, 1u);
    EXPECT_EQ(t.desc.slot_count, 1u);
    const SectionTableEntry& s = t.desc.sections[0];
    EXPECT_EQ(s.rom_addr, 0x1000u);
    EXPECT_EQ(s.ram_addr, 0x8003AD80u);
    EXPECT_EQ(s.size, 0x885E0u);
    EXPECT_EQ(s.slot, 0u);
    EXPECT_EQ(s.relocation_count, 0u);
    ASSERT_EQ(t.extra.count, 1u);
    EXPECT_EQ(static_cast<uint32_t>(t.extra.words[0]), 0xFFFFFFFFu);
    ASSERT_GT(s.function_count, 0u);
    EXPECT_LE(s.function_count, game::final_function_count);

    const auto records = game::registered_functions();
    // An assertion that stops the test, because the loop below indexes the records and the
    // section's functions with the same i.
    ASSERT_EQ(records.size(), s.function_count);
    const std::map<uintptr_t, uint64_t> sizes = symbol_sizes();
    ASSERT_FALSE(sizes.empty()) << "nm gave no symbols";
    std::set<GuestFunction*> own;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const game::FunctionRecord& r = records[i];
        SCOPED_TRACE(r.name);
        // Offsets count from the section's RAM address: heap_alloc at 0x8007E03C has offset
        // 0x432BC.
        EXPECT_EQ(s.functions[i].offset, r.vram - 0x8003AD80u);
        EXPECT_EQ(s.functions[i].function, r.function);
        EXPECT_EQ(s.functions[i].size, r.size);
        if (i > 0) {
            // Strictly ascending addresses also rule out two records for one guest address.
            EXPECT_LT(records[i - 1].vram, r.vram);
        }
        // Records not marked as having their own code may share a host body, so the uniqueness and
        // size checks do not apply to them.
        if (!r.own_code) continue;
        EXPECT_TRUE(own.insert(r.function).second) << "shares its host code";
        Dl_info info{};
        ASSERT_NE(dladdr(reinterpret_cast<void*>(r.function), &info), 0);
        // nm lists addresses as linked while the function pointer is a loaded address; subtracting
        // the load base makes the two comparable.
        const auto offset = reinterpret_cast<uintptr_t>(r.function) - reinterpret_cast<uintptr_t>(info.dli_fbase);
        auto it = sizes.find(offset);
        ASSERT_NE(it, sizes.end()) << "no symbol at the function's address";
        EXPECT_GE(it->second, 16u);
    }

    test_support::GuestHarness::boot_sections(t.desc, t.extra);
    EXPECT_EQ(get_function(0x8007E03C), &game::heap_alloc);
    EXPECT_EQ(get_function(0x8007E328), &game::heap_free);
}

}  // namespace
