// Jump-table analysis: the lui/addiu/addu/lw/jr pattern in its forms, spills
// through stack slots, table sizing and the stack-offset refusals.

#include <gtest/gtest.h>

#include "MipsLift/analysis.hpp"
#include "mips_asm.hpp"

namespace mipslift_test {
namespace {

using namespace mips;

struct Analysed {
    bool ok;
    std::vector<MipsLift::JumpTable> tables;
    std::string out, err;
};

// f at 0x80100000 followed by data words up to and past 0x80101230.
Analysed analyse(std::vector<uint32_t> code, std::vector<uint32_t> table_words = {0x80100000, 0x80100004, 0},
                 size_t table_at = 0x1230) {
    std::vector<uint32_t> data(table_at / 4 - code.size(), 0);
    data.insert(data.end(), table_words.begin(), table_words.end());
    auto ctx = make_context({{code, "f"}}, 0x80100000, data);
    MipsLift::reset_decoder_options();
    std::vector<MipsLift::Instruction> instrs;
    for (size_t i = 0; i < code.size(); i++) instrs.emplace_back(code[i], 0x80100000 + static_cast<uint32_t>(i * 4));
    Analysed a;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    a.ok = MipsLift::analyze_function(ctx, ctx.functions[0], instrs, a.tables);
    a.out = testing::internal::GetCapturedStdout();
    a.err = testing::internal::GetCapturedStderr();
    return a;
}

TEST(Analysis, TablePatterns) {
    // The plain pattern and the addiu form give the same table, indexed by v0.
    for (auto code : {std::vector<uint32_t>{lui(a0, 0x8010), addu(a0, a0, v0), lw(a1, 0x1230, a0), jr(a1), nop()},
                      std::vector<uint32_t>{lui(a0, 0x8010), addiu(a0, a0, 0x1230), addu(a0, v0, a0), lw(a1, 0, a0),
                                            jr(a1), nop()}}) {
        Analysed a = analyse(code);
        ASSERT_TRUE(a.ok) << a.out << a.err;
        ASSERT_EQ(a.tables.size(), 1u);
        const MipsLift::JumpTable& t = a.tables[0];
        EXPECT_EQ(t.vram, 0x80101230u);
        EXPECT_EQ(t.index_reg, static_cast<uint32_t>(v0));
        EXPECT_EQ(t.rom, 0x1230u);
        EXPECT_EQ(t.jr_vram, 0x80100000u + 4 * static_cast<uint32_t>(code.size() - 2));
        EXPECT_EQ(t.lw_vram, t.jr_vram - 4);
        EXPECT_EQ(t.addu_vram, t.jr_vram - 8);
        EXPECT_EQ(t.entries, (std::vector<uint32_t>{0x80100000, 0x80100004}));
    }
    // addiu and a non-zero lw offset: no table, and jr is a plain jump.
    Analysed a = analyse({lui(a0, 0x8010), addiu(a0, a0, 0x1000), addu(a0, a0, v0), lw(a1, 0x230, a0), jr(a1), nop()});
    ASSERT_TRUE(a.ok);
    EXPECT_TRUE(a.tables.empty());
    // A second addiu drops the address.
    a = analyse({lui(a0, 0x8010), addiu(a0, a0, 0x1000), addiu(a0, a0, 0x230), addu(a0, a0, v0), lw(a1, 0, a0),
                 jr(a1), nop()});
    EXPECT_TRUE(a.tables.empty());
    // jr ra never makes a table.
    a = analyse({lui(ra, 0x8010), addu(ra, ra, v0), lw(ra, 0x1230, ra), jr(ra), nop()});
    EXPECT_TRUE(a.tables.empty());
}

TEST(Analysis, CopiesAndSpills) {
    // or rd, rs, zero and addu rd, zero, rt copy; or with two registers clears.
    Analysed a = analyse({lui(t0, 0x8010), or_(a0, t0, zero), addu(a0, a0, v0), lw(t1, 0x1230, a0),
                          addu(a1, zero, t1), jr(a1), nop()});
    ASSERT_EQ(a.tables.size(), 1u);
    a = analyse({lui(t0, 0x8010), or_(a0, t0, v1), addu(a0, a0, v0), lw(a1, 0x1230, a0), jr(a1), nop()});
    EXPECT_TRUE(a.tables.empty());
    // Spilled to the stack and reloaded.
    a = analyse({lui(a0, 0x8010), sw(a0, 16, sp), lw(t2, 16, sp), addu(t2, t2, v0), lw(a1, 0x1230, t2), sw(a1, 20, sp),
                 lw(t3, 20, sp), jr(t3), nop()});
    ASSERT_EQ(a.tables.size(), 1u);
    EXPECT_EQ(a.tables[0].vram, 0x80101230u);
}

TEST(Analysis, StackOffsets) {
    struct Case {
        uint32_t word;
        const char* message;
    };
    const Case cases[] = {
        {sw(t0, 6, sp), "Invalid alignment on offset for sw to stack: 6\n"},
        {sw(t0, -8, sp), "Negative offset for sw to stack: -8\n"},
        {lw(t0, 6, sp), "Invalid alignment on offset for lw from stack: 6\n"},
        {lw(t0, -8, sp), "Negative offset for lw from stack: -8\n"},
    };
    for (const Case& c : cases) {
        Analysed a = analyse({c.word, jr(ra), nop()});
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.err, c.message);
    }
    EXPECT_TRUE(analyse({sw(t0, 6, a0), lw(t0, -8, a1), jr(ra), nop()}).ok);
}

TEST(Analysis, TableSizing) {
    // Two tables whose entries run into each other: the first stops at the
    // second's address.
    std::vector<uint32_t> code = {lui(a0, 0x8010), addu(a0, a0, v0), lw(a1, 0x1230, a0), jr(a1), nop(),
                                  lui(a2, 0x8010), addu(a2, a2, v1), lw(a3, 0x1238, a2), jr(a3), nop()};
    Analysed a = analyse(code, {0x80100000, 0x80100004, 0x80100008, 0x8010000C, 0x80100010, 0});
    ASSERT_TRUE(a.ok) << a.out;
    ASSERT_EQ(a.tables.size(), 2u);
    EXPECT_EQ(a.tables[0].entries.size(), 2u);
    EXPECT_EQ(a.tables[1].vram, 0x80101238u);
    EXPECT_EQ(a.tables[1].entries, (std::vector<uint32_t>{0x80100008, 0x8010000C, 0x80100010}));

    // A first word outside the function fails the analysis.
    a = analyse({lui(a0, 0x8010), addu(a0, a0, v0), lw(a1, 0x1230, a0), jr(a1), nop()}, {0x80200000});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.out, "Failed to determine size of jump table at 0x80101230 for instruction at 0x8010000C\n");
    // A table past the end of the code image is empty too.
    a = analyse({lui(a0, 0x8020), addu(a0, a0, v0), lw(a1, 0x1230, a0), jr(a1), nop()});
    EXPECT_FALSE(a.ok);
}

}  // namespace
}  // namespace mipslift_test
