// The live generator on hand-made instruction sequences: guest memory byte
// order, the multiply and divide rules, relocations, call sites patched after
// finish, hooks, events, switches and the failures of a run.

#include <gtest/gtest.h>

#include <cfenv>
#include <sstream>

#include <fmt/format.h>
#include <unistd.h>

#include "MipsLift/live_generator.hpp"
#include "MipsLift/translate.hpp"
#include "mips_asm.hpp"
#include "portrt/execution.hpp"
#include "portrt/functions.hpp"
#include "portrt/memory.hpp"
#include "support/guest_harness.hpp"

namespace mipslift_test {
namespace {

using namespace mips;
using portrt::RegisterContext;

struct Compiled {
    bool translated = true;
    MipsLift::LiveGeneratorOutput out;
};

// Supplies the runtime callbacks the tests share. Hooks, the event trigger and the system call
// handler stay unset, so a test that needs them adds them itself.
MipsLift::LiveGeneratorInputs default_inputs() {
    MipsLift::LiveGeneratorInputs in;
    in.cop0_status_write = &portrt::cop0_status_write;
    in.cop0_status_read = &portrt::cop0_status_read;
    in.switch_error = &portrt::switch_error;
    in.do_break = &portrt::do_break;
    in.get_function = &portrt::get_function;
    return in;
}

// Takes a context through the whole generator: translate the functions in index order, then finish
// once. A translate_count below the number of functions leaves the later ones known to the
// generator but never started, which RunFailures uses.
Compiled compile(const MipsLift::Context& ctx, MipsLift::LiveGeneratorInputs in = default_inputs(),
                 size_t translate_count = SIZE_MAX) {
    // An earlier test may have left other decoder options, and translation has to start from the
    // same ones.
    MipsLift::reset_decoder_options();
    Compiled c;
    MipsLift::LiveGenerator gen(ctx.functions.size(), std::move(in));
    // One list per section, so the outer size must match the context before the first translation.
    std::vector<std::vector<uint32_t>> statics(ctx.sections.size());
    // GoogleTest allows one stdout capture at a time, so a caller must not hold its own while
    // calling this.
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < ctx.functions.size() && i < translate_count; i++) {
        std::ostringstream scratch;
        // A failure is noted and the loop goes on, so finish still runs and its verdict can be
        // checked too.
        if (!MipsLift::translate_function_live(gen, ctx, i, scratch, statics, true)) c.translated = false;
    }
    testing::internal::GetCapturedStdout();
    c.out = gen.finish();
    return c;
}

// GoogleTest builds a new fixture for each test, so registers and guest memory do not carry over
// between tests. Within one test they persist from run to run, which is why loops set their inputs
// again.
class Live : public ::testing::Test {
protected:
    test_support::GuestHarness guest;
    RegisterContext* ctx() { return guest.ctx(); }
    // at() throws on a missing index, as after a failed compile, instead of calling through a bad
    // pointer.
    void run(const Compiled& c, size_t index = 0) { c.out.functions.at(index)(guest.rdram(), ctx()); }
    uint64_t& r(int n) { return ctx()->gpr[n]; }
};

TEST_F(Live, ArithmeticOnRegisterZeroAndSignExtension) {
    // The first addu would put 5 + 7 = 12 into register zero if the write were not dropped, and
    // the second would then give 19 instead of 7. The sll by 0 keeps the low 32 bits and
    // sign-extends them.
    auto mctx = make_context({{{addu(zero, a0, a1), addu(v0, zero, a1), sll(a2, a3, 0), jr(ra), nop()}, "f"}});
    Compiled c = compile(mctx);
    ASSERT_TRUE(c.out.good);
    r(a0) = 5, r(a1) = 7, r(a3) = 0x0000000080000000ull;
    run(c);
    EXPECT_EQ(r(zero), 0u);
    EXPECT_EQ(r(v0), 7u);
    EXPECT_EQ(r(a2), 0xFFFFFFFF80000000ull);
}

TEST_F(Live, GuestMemoryByteOrder) {
    auto mctx = make_context({{{lb(v0, 0, a0), lh(v1, 2, a0), lw(t0, 4, a0), sw(t0, 8, a0), jr(ra), nop()}, "f"}});
    Compiled c = compile(mctx);
    ASSERT_TRUE(c.out.good);
    uint8_t* rdram = guest.rdram();
    // Guest words lie in host order, so a byte address is XORed with 3 and a halfword address with
    // 2: 0x1000 becomes 0x1003 and 0x1002 becomes 0x1000. The bytes 0x34, 0x92 then read as 0x9234
    // on a little-endian host. Words need no change.
    rdram[0x1003] = 0x80;                                   // guest 0x80001000
    rdram[0x1000] = 0x34, rdram[0x1001] = 0x92;             // guest 0x80001002 as a halfword
    const uint32_t word = 0x89ABCDEF;
    std::memcpy(rdram + 0x1004, &word, 4);                  // guest 0x80001004
    // A 32-bit guest address is held sign-extended in the 64-bit register.
    r(a0) = portrt::sign_extend32(0x80001000);
    run(c);
    EXPECT_EQ(r(v0), 0xFFFFFFFFFFFFFF80ull);
    EXPECT_EQ(r(v1), 0xFFFFFFFFFFFF9234ull);
    EXPECT_EQ(r(t0), 0xFFFFFFFF89ABCDEFull);
    EXPECT_EQ(portrt::read_u32(rdram, 0x80001008), word);
}

TEST_F(Live, MultiplyAndDivide) {
    // Each mflo and mfhi pair comes before the next division, which overwrites lo and hi.
    auto mctx = make_context({{{div(a0, a1), mflo(v0), mfhi(v1), divu(a2, a3), mflo(t0), mfhi(t1), ddiv(t2, t3),
                                mflo(t4), mfhi(t5), jr(ra), nop()},
                               "f"}});
    Compiled c = compile(mctx);
    ASSERT_TRUE(c.out.good);
    struct Case {
        int32_t dividend, divisor;
        int64_t lo, hi;
    };
    // Division by zero leaves the dividend in hi, and in lo -1 for 7 but 1 for -7. INT32_MIN / -1
    // overflows in C++ and can trap on the host, so the generated code must yield INT32_MIN and 0
    // itself.
    const Case signed_cases[] = {{7, 0, -1, 7}, {-7, 0, 1, -7}, {7, 2, 3, 1}, {-7, 2, -3, -1},
                                 {INT32_MIN, -1, INT32_MIN, 0}};
    for (const Case& k : signed_cases) {
        r(a0) = portrt::sign_extend32(static_cast<uint32_t>(k.dividend));
        r(a1) = portrt::sign_extend32(static_cast<uint32_t>(k.divisor));
        r(a2) = portrt::sign_extend32(0xFFFFFFF0), r(a3) = 0;
        r(t2) = 0x8000000000000000ull, r(t3) = ~0ull;
        run(c);
        EXPECT_EQ(static_cast<int64_t>(r(v0)), k.lo) << k.dividend << " / " << k.divisor;
        EXPECT_EQ(static_cast<int64_t>(r(v1)), k.hi) << k.dividend << " / " << k.divisor;
        EXPECT_EQ(r(t0), ~0ull);                      // divu by 0: lo all ones
        EXPECT_EQ(r(t1), 0xFFFFFFFFFFFFFFF0ull);      // and hi the dividend
        EXPECT_EQ(r(t4), 0x8000000000000000ull);      // -2^63 / -1 divides by 1
        EXPECT_EQ(r(t5), 0u);
    }
}

TEST_F(Live, FloatingPointControlAndConversions) {
    // The third argument is the source register and the fourth the destination. Separate
    // destinations let one run produce five results, with f0 feeding both cvt.w.s and round.w.s.
    uint32_t cvt_w_s = cop1(fmt_s, 0, 0, 2, 36), round_w_s = cop1(fmt_s, 0, 0, 4, 12),
             trunc_w_s = cop1(fmt_s, 0, 6, 8, 13), ceil_w_d = cop1(fmt_d, 0, 10, 12, 14),
             floor_w_d = cop1(fmt_d, 0, 10, 14, 15);
    auto mctx = make_context({{{cfc1(v0, 31), ctc1(a0, 31), cfc1(v1, 31), jr(ra), nop()}, "control"},
                              {{cvt_w_s, round_w_s, trunc_w_s, ceil_w_d, floor_w_d, jr(ra), nop()}, "convert"}});
    Compiled c = compile(mctx);
    ASSERT_TRUE(c.out.good);

    // The guest control register mirrors the host mode. Downward reads back as 3; writing
    // 0x1000001 selects mode 1, toward zero, and reads back as 1 because the high bit is not kept.
    // The host mode stays changed after the function returns.
    std::fesetround(FE_DOWNWARD);
    r(a0) = 0x1000001;
    run(c, 0);
    EXPECT_EQ(r(v0), 3u);
    EXPECT_EQ(r(v1), 1u);
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);

    struct Mode {
        int host;
        int32_t cvt;
    };
    // Only cvt.w.s has an expectation per mode: 2.5 gives 3 upward and 2 otherwise, since nearest
    // picks the even neighbour. Truncation, ceiling and floor carry their own direction and must
    // ignore the host mode.
    for (Mode m : {Mode{FE_TONEAREST, 2}, Mode{FE_UPWARD, 3}, Mode{FE_DOWNWARD, 2}, Mode{FE_TOWARDZERO, 2}}) {
        std::fesetround(m.host);
        ctx()->fpr[0].fl = 2.5f;
        ctx()->fpr[6].fl = -2.5f;
        ctx()->fpr[10].d = -0.5;
        run(c, 1);
        EXPECT_EQ(ctx()->fpr[2].s32, m.cvt) << m.host;
        EXPECT_EQ(ctx()->fpr[4].s32, 3) << m.host;
        EXPECT_EQ(ctx()->fpr[8].s32, -2) << m.host;
        EXPECT_EQ(ctx()->fpr[12].s32, 0) << m.host;
        EXPECT_EQ(ctx()->fpr[14].s32, -1) << m.host;
    }
    // The rounding mode outlives the test, so later floating-point tests would inherit it.
    std::fesetround(FE_TONEAREST);
}

TEST_F(Live, OddSingleRegistersFollowTheFrBit) {
    auto mctx = make_context({{{mtc1(a0, 1), mfc1(v0, 1), jr(ra), nop()}, "f"}});
    Compiled c = compile(mctx);
    ASSERT_TRUE(c.out.good);
    r(a0) = 0x12345678;
    run(c);
    EXPECT_EQ(ctx()->fpr[0].u64 >> 32, 0x12345678u);  // FR 0: the upper half of f0
    EXPECT_EQ(r(v0), 0x12345678u);
    // The same compiled code runs again, so the register layout must be looked up at run time, not
    // fixed during compilation. The new value has its top bit set and also shows that mfc1
    // sign-extends.
    portrt::set_fr_layout(ctx(), true);
    r(a0) = 0x9ABCDEF0;
    run(c);
    EXPECT_EQ(ctx()->fpr[1].u32, 0x9ABCDEF0u);
    EXPECT_EQ(r(v0), 0xFFFFFFFF9ABCDEF0ull);
}

TEST_F(Live, SectionRelocations) {
    // lui/addiu of a local section's address, a load through a game
    // section's address.
    auto mctx = make_context({{{lui(v0, 0), addiu(v0, v0, 0), lui(a0, 0), lw(v1, 0, a0), jr(ra), nop()}, "f"}});
    // The second field is the offset in the target section and the fourth that section's index.
    // The last flag picks the address array: false reads the local one, true the game one.
    mctx.sections[0].relocs = {{0x80400000, 0x9000, 0, 1, 5, false},
                               {0x80400004, 0x9000, 0, 1, 6, false},
                               {0x80400008, 0x20, 0, 3, 5, true},
                               {0x8040000C, 0x20, 0, 3, 6, true}};
    mctx.sections.push_back(mctx.sections[0]);  // section 1, relocatable
    // Section 1 lies at 0x80417000, chosen so that adding 0x9000 carries out of the low half:
    // 0x7000 + 0x9000 = 0x10000. The upper half must therefore come from the full sum, 0x8042, not
    // from the section address alone.
    std::vector<uint32_t> local = {0x80400000, 0x80417000};
    std::vector<uint32_t> game = {0, 0, 0, 0x80200000};
    auto in = default_inputs();
    in.local_section_addresses = local;
    in.game_section_addresses = game;
    Compiled c = compile(mctx, in);
    ASSERT_TRUE(c.out.good);
    portrt::write_u32(guest.rdram(), 0x80200020, 0xCAFEF00D);
    run(c);
    EXPECT_EQ(r(v0), 0xFFFFFFFF80420000ull);  // 0x80417000 + 0x9000
    EXPECT_EQ(r(v1), 0xFFFFFFFFCAFEF00Dull);

    // An address array too short for the section fails the run.
    in.game_section_addresses = std::span<const uint32_t>(game.data(), 2);
    EXPECT_FALSE(compile(mctx, in).out.good);
}

// The counter tells how many calls arrived, and v0 which targets they reached: two imports and one
// game call give 1 + 100 + 1 = 102.
int64_t patched_calls = 0;
void import_target(uint8_t*, RegisterContext* ctx) { ctx->gpr[2] += 1; patched_calls += 1; }
void game_target(uint8_t*, RegisterContext* ctx) { ctx->gpr[2] += 100; patched_calls += 1; }

TEST_F(Live, SymbolCallSitesArePatchedAfterFinish) {
    auto mctx = make_context({{{jal(0), nop(), jal(0), nop(), jal(0), nop(), jr(ra), nop()}, "f"}});
    // The first and third calls share import symbol 4, so one populate call must patch both sites.
    // The middle one names offset 0x1230 in section 6 and is reported with the section in the low
    // 32 bits and the offset in the high 32.
    mctx.sections[0].relocs = {{0x80400000, 0, 4, MipsLift::section_import, 4, true},
                               {0x80400008, 0x1230, 0, 6, 4, true},
                               {0x80400010, 0, 4, MipsLift::section_import, 4, true}};
    Compiled c = compile(mctx);
    ASSERT_TRUE(c.out.good);
    ASSERT_EQ(c.out.num_reference_symbol_jumps(), 1u);
    EXPECT_EQ(c.out.get_reference_symbol(0), 6u | (uint64_t{0x1230} << 32));
    EXPECT_EQ(c.out.import_calls.count(4), 2u);
    EXPECT_EQ(c.out.executable_offset, 0);
    // Both kinds of site must be patched before run, since their targets were not known to
    // compile.
    c.out.set_reference_symbol_jump(0, reinterpret_cast<const void*>(&game_target));
    c.out.populate_import_symbol_jumps(4, reinterpret_cast<const void*>(&import_target));
    r(v0) = 0;
    patched_calls = 0;
    run(c);
    EXPECT_EQ(r(v0), 102u);
    EXPECT_EQ(patched_calls, 3);
}

// The three recorders share one log, so the test checks the order across hooks, events and system
// calls and not just their number.
std::vector<std::string> hook_log;
void record_hook(uint8_t*, RegisterContext* ctx, uint64_t slot) {
    hook_log.push_back("hook " + std::to_string(slot) + " v0=" + std::to_string(ctx->gpr[2]));
}
void record_event(uint8_t*, RegisterContext*, uint32_t index) { hook_log.push_back("event " + std::to_string(index)); }
void record_syscall(uint8_t*, RegisterContext*, uint32_t vram) { hook_log.push_back(fmt::format("syscall {:08X}", vram)); }

TEST_F(Live, HooksEventsAndSystemCalls) {
    // The return hook sees v0=9, not 5, because the delay slot of jr runs before it. The function
    // f has five instructions, which puts the syscall of g at 0x80400000 + 20 = 0x80400014.
    auto mctx = make_context({{{addiu(v0, zero, 5), jal(0), nop(), jr(ra), addiu(v0, zero, 9)}, "f"},
                              {{syscall(), nop()}, "g"}});
    mctx.sections[0].relocs = {{0x80400004, 0, 2, MipsLift::section_event, 4, true}};
    auto in = default_inputs();
    in.run_hook = &record_hook;
    in.trigger_event = &record_event;
    // Added to the event number in the relocation: 10 + 2 = 12.
    in.base_event_index = 10;
    // The pair is a function index and the slot number handed to the hook.
    in.entry_hooks = {{0, 7}};
    in.return_hooks = {{0, 8}};
    EXPECT_FALSE(compile(mctx, in).out.good);  // syscall without a handler
    in.syscall_handler = &record_syscall;
    Compiled c = compile(mctx, in);
    ASSERT_TRUE(c.out.good);
    hook_log.clear();
    run(c, 0);
    run(c, 1);
    EXPECT_EQ(hook_log, (std::vector<std::string>{"hook 7 v0=0", "event 12", "hook 8 v0=9", "syscall 80400014"}));
}

TEST_F(Live, StatusRegister) {
    // The read comes first, so v0 shows the status before the write. The write must update the
    // stored status and the register layout together.
    auto mctx = make_context({{{mfc0(v0, 12), mtc0(a0, 12), jr(ra), nop()}, "f"}});
    Compiled c = compile(mctx);
    ASSERT_TRUE(c.out.good);
    r(a0) = 1u << 26;  // FR on
    run(c);
    EXPECT_EQ(r(v0), 0u);
    EXPECT_EQ(ctx()->status, 1u << 26);
    EXPECT_EQ(ctx()->fr_mode, 1);
}

TEST_F(Live, RunFailures) {
    // A call to a function of the run that was never started.
    auto mctx = make_context({{{jal(0x80400010), nop(), jr(ra), nop()}, "f"}, {{jr(ra), nop()}, "g"}});
    // Only f is translated. Its call to g, four instructions further on at 0x80400010, is accepted
    // at that point, and the failure appears in finish, which then returns no functions and no
    // code.
    Compiled c = compile(mctx, default_inputs(), 1);
    EXPECT_TRUE(c.translated);
    EXPECT_FALSE(c.out.good);
    EXPECT_TRUE(c.out.functions.empty());
    EXPECT_EQ(c.out.code, nullptr);
    // A jump to a label that is never placed (a branch past the function's end).
    mctx = make_context({{{beq(a0, a1, 8), nop(), jr(ra), nop()}, "f"}});
    // The helper captures stdout only, so the message on stderr is captured here.
    testing::internal::CaptureStderr();
    c = compile(mctx);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(c.translated);
    EXPECT_FALSE(c.out.good);
    // A static call cannot be emitted live.
    mctx = make_context({{{jal(0x80400008), nop(), jr(ra), nop()}, "f"}});
    // The target 0x80400008 is inside f and not the start of a function in the context.
    EXPECT_FALSE(compile(mctx).out.good);
}

TEST_F(Live, SwitchPastTheEndReportsTheTable) {
    // The load address is 0x80100000 + a1 + 0x40, so a1 is a byte offset into a table at
    // 0x80100040. Its two entries point at the sixth and eighth instructions, each a return whose
    // delay slot sets v0.
    std::vector<uint32_t> code = {lui(a0, 0x8010), addu(a0, a0, a1), lw(a2, 0x40, a0), jr(a2), nop(),
                                  jr(ra), addiu(v0, zero, 1), jr(ra), addiu(v0, zero, 2)};
    // Fills the gap between code and table: 16 words to offset 0x40 less 9 of code leaves 7.
    // Changing the code length keeps the table in place.
    std::vector<uint32_t> data(0x40 / 4 - code.size(), 0);
    data.insert(data.end(), {0x80100014, 0x8010001C, 0});
    auto mctx = make_context({{code, "switcher"}}, 0x80100000, data);
    std::vector<uint32_t> local = {0x80100000};
    auto in = default_inputs();
    in.local_section_addresses = local;
    Compiled c = compile(mctx, in);
    ASSERT_TRUE(c.out.good);
    for (uint32_t k : {0u, 1u}) {
        r(a1) = 4 * k;
        run(c);
        EXPECT_EQ(r(v0), k + 1);
    }
    // Selects the third word, the zero just past the two cases.
    r(a1) = 8;
    // The runtime prints the report on stdout; the death test reads stderr.
    EXPECT_EXIT((dup2(2, 1), run(c)), ::testing::ExitedWithCode(1),
                "Switch-case out of bounds in switcher at 0x8010000C for jump table at 0x80100040");
}

void shim_target(uint8_t* rdram, RegisterContext* ctx, uint64_t k) {
    ctx->gpr[2] = k;
    ctx->gpr[3] = reinterpret_cast<uint64_t>(rdram);
}

TEST_F(Live, ShimPassesItsConstant) {
    // The entry has the two-argument shape of a guest function; the shim adds the 7 as third
    // argument and must pass rdram and the context through unchanged.
    MipsLift::ShimFunction shim(&shim_target, 7);
    ASSERT_NE(shim.entry, nullptr);
    shim.entry(guest.rdram(), ctx());
    EXPECT_EQ(r(v0), 7u);
    EXPECT_EQ(r(v1), reinterpret_cast<uint64_t>(guest.rdram()));
}

}  // namespace
}  // namespace mipslift_test
