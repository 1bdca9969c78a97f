// The RSP execution model: scalar core, delay slots, DMEM and DMA, vector
// loads and stores, the element selector, the multiply and add families and
// indirect jumps.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "portrt/memory.hpp"
#include "portrt/rsp.hpp"
#include "rsp/asp_main.hpp"
#include "rsp/executor.hpp"
#include "support/guest_space.hpp"
#include "support/rsp_program.hpp"

namespace {

using namespace test_support::rsp;
using portrt::rsp::State;
using portrt::rsp::TargetSet;

uint8_t dmem_byte(uint32_t a) { return portrt::dmem[(a & 0xFFF) ^ 3]; }
void set_dmem_byte(uint32_t a, uint8_t v) { portrt::dmem[(a & 0xFFF) ^ 3] = v; }
uint16_t dmem_half(uint32_t a) { return static_cast<uint16_t>((dmem_byte(a) << 8) | dmem_byte(a + 1)); }

class RspModel : public ::testing::Test {
protected:
    void SetUp() override { std::memset(portrt::dmem, 0, sizeof portrt::dmem); }

    // Runs the program from 0x1000 on a fresh state unless one is given.
    int32_t run(RspProgram& p, const TargetSet& targets = {}) {
        program_ = portrt::rsp::decode(p.words().data(), p.words().size());
        return portrt::rsp::run(*program_, targets, space_.rdram(), portrt::dmem, s_);
    }

    test_support::GuestSpace space_;
    State s_{};
    std::shared_ptr<const portrt::rsp::Program> program_;
};

// ---- Scalar core ----------------------------------------------------------------

TEST_F(RspModel, ScalarArithmeticLogicAndCompares) {
    RspProgram p;
    p.li(t0, 0x80000001);
    p.addiu(t1, t0, -2);          // wraps without a trap
    p.sra(t2, t0, 4);
    p.srl(t3, t0, 4);
    p.slt(t4, t0, zero);
    p.sltu(t5, t0, zero);
    p.sltiu(t6, zero, -1);        // the immediate is sign-extended, then compared unsigned
    p.nor(t7, zero, zero);
    p.andi(s0, t7, 0x8001);       // zero-extended
    p.addiu(zero, zero, 5);       // r0 stays 0
    p.addiu(s1, zero, 3);
    p.sllv(s2, t0, s1);
    p.break_();
    ASSERT_EQ(run(p), 1);
    EXPECT_EQ(s_.r[t1], 0x7FFFFFFFu);
    EXPECT_EQ(s_.r[t2], 0xF8000000u);
    EXPECT_EQ(s_.r[t3], 0x08000000u);
    EXPECT_EQ(s_.r[t4], 1u);
    EXPECT_EQ(s_.r[t5], 0u);
    EXPECT_EQ(s_.r[t6], 1u);
    EXPECT_EQ(s_.r[t7], 0xFFFFFFFFu);
    EXPECT_EQ(s_.r[s0], 0x8001u);
    EXPECT_EQ(s_.r[zero], 0u);
    EXPECT_EQ(s_.r[s2], 0x00000008u);
}

TEST_F(RspModel, DelaySlotRunsOnBothPathsAndJalLinksPastIt) {
    RspProgram p;
    auto taken = p.label(), sub = p.label(), after = p.label();
    p.beq(zero, zero, taken);
    p.addiu(t0, zero, 1);  // delay slot of a taken branch
    p.addiu(t9, zero, 99); // skipped
    p.bind(taken);
    p.bne(zero, zero, after);
    p.addiu(t1, zero, 2);  // delay slot of a branch not taken
    p.bind(after);
    p.jal(sub);
    p.addiu(t2, zero, 3);
    p.break_();
    p.bind(sub);
    p.or_(s0, ra, zero);
    p.jr(ra);
    p.addiu(t3, zero, 4);
    TargetSet targets;
    targets.set((0x101C - 0x1000) / 4);
    ASSERT_EQ(run(p, targets), 1);
    EXPECT_EQ(s_.r[t0], 1u);
    EXPECT_EQ(s_.r[t1], 2u);
    EXPECT_EQ(s_.r[t2], 3u);
    EXPECT_EQ(s_.r[t3], 4u);
    EXPECT_EQ(s_.r[t9], 0u);
    EXPECT_EQ(s_.r[s0], 0x101Cu);  // the address after the JAL's delay slot
}

TEST_F(RspModel, ScalarLoadsAndStoresAreBigEndianAndWrapAt4096) {
    for (uint32_t k = 0; k < 4; ++k) set_dmem_byte(0xFFE + k, static_cast<uint8_t>(0x81 + k));
    RspProgram p;
    p.lw(t0, 0xFFE, zero);   // bytes 0xFFE, 0xFFF, 0x000, 0x001
    p.lb(t1, 0xFFE, zero);
    p.lbu(t2, 0xFFE, zero);
    p.lh(t3, 0xFFF, zero);
    p.lhu(t4, 0xFFF, zero);
    p.li(t5, 0x11223344);
    p.sw(t5, 0x103, zero);   // unaligned store
    p.sh(t5, 0xFFF, zero);
    p.break_();
    ASSERT_EQ(run(p), 1);
    EXPECT_EQ(s_.r[t0], 0x81828384u);
    EXPECT_EQ(s_.r[t1], 0xFFFFFF81u);
    EXPECT_EQ(s_.r[t2], 0x81u);
    EXPECT_EQ(s_.r[t3], 0xFFFF8283u);
    EXPECT_EQ(s_.r[t4], 0x8283u);
    EXPECT_EQ(dmem_byte(0x103), 0x11);
    EXPECT_EQ(dmem_byte(0x106), 0x44);
    EXPECT_EQ(dmem_byte(0xFFF), 0x33);
    EXPECT_EQ(dmem_byte(0x000), 0x44);
}

// ---- DMA ----------------------------------------------------------------------

TEST_F(RspModel, DmaMovesWrittenValuePlusOneBytesFromAnEightByteAlignedDramAddress) {
    uint8_t* rdram = space_.rdram();
    for (uint32_t k = 0; k < 64; ++k) rdram[(0x12340 + k) ^ 3] = static_cast<uint8_t>(0xA0 + k);
    const struct {
        uint32_t dram, dmem, value;
        uint32_t first_source;  // DRAM byte that lands at the DMEM address
        uint32_t moved;
    } cases[] = {
        {0x12340, 0x100, 7, 0x12340, 8},
        {0x12340, 0x100, 0, 0x12340, 1},
        {0x12345, 0x100, 7, 0x12340, 8},
        {0x12340, 0xFFC, 7, 0x12340, 8},   // DMEM 0xFFC-0xFFF, then 0x000-0x003
        {0x12340, 0x100, 0xFFFFFFFF, 0, 0},
    };
    for (const auto& c : cases) {
        std::memset(portrt::dmem, 0xEE, sizeof portrt::dmem);
        RspProgram p;
        p.li(t0, c.dmem);
        p.li(t1, c.dram);
        p.li(t2, c.value);
        p.mtc0(t0, dma_dmem);
        p.mtc0(t1, dma_dram);
        p.mtc0(t2, dma_read);
        p.break_();
        s_ = {};
        ASSERT_EQ(run(p), 1);
        for (uint32_t k = 0; k < 16; ++k) {
            const uint8_t expected = k < c.moved ? static_cast<uint8_t>(0xA0 + (c.first_source - 0x12340) + k) : 0xEE;
            EXPECT_EQ(dmem_byte(c.dmem + k), expected) << std::hex << c.dram << " value " << c.value << " byte " << k;
        }
    }
}

TEST_F(RspModel, DmaWriteGoesToDramAndStaysInsideRdram) {
    uint8_t* rdram = space_.rdram();
    for (uint32_t k = 0; k < 16; ++k) set_dmem_byte(0xFF8 + k, static_cast<uint8_t>(k + 1));
    RspProgram p;
    p.li(t0, 0xFF8);
    p.li(t1, 0x200004);  // rounds down to 0x200000
    p.li(t2, 15);
    p.mtc0(t0, dma_dmem);
    p.mtc0(t1, dma_dram);
    p.mtc0(t2, dma_write);
    // A transfer that crosses the end of the 8 MiB writes only the bytes inside.
    p.li(t1, portrt::rdram_size - 8);
    p.mtc0(t1, dma_dram);
    p.mtc0(t2, dma_write);
    // A read from past the end gives zeros.
    p.li(t0, 0x200);
    p.li(t1, portrt::rdram_size + 0x100);
    p.mtc0(t0, dma_dmem);
    p.mtc0(t1, dma_dram);
    p.li(t2, 3);
    p.mtc0(t2, dma_read);
    p.break_();
    set_dmem_byte(0x200, 0x55);
    ASSERT_EQ(run(p), 1);
    for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(rdram[(0x200000 + k) ^ 3], k + 1) << k;
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(rdram[(portrt::rdram_size - 8 + k) ^ 3], k + 1) << k;
    EXPECT_EQ(rdram[portrt::rdram_size ^ 3], 0);  // the reservation past RDRAM is untouched
    EXPECT_EQ(dmem_byte(0x200), 0);
}

// ---- Vector loads and stores ----------------------------------------------------

TEST_F(RspModel, VectorLoadsFillNamedBytesOnly) {
    for (uint32_t k = 0; k < 32; ++k) set_dmem_byte(0x100 + k, static_cast<uint8_t>(0x10 + k));
    for (uint32_t k = 0; k < 8; ++k) set_dmem_byte(0xFFC + k, static_cast<uint8_t>(0xC0 + k));
    RspProgram p;
    p.addiu(t0, zero, 0x100);
    p.lv(short_, 1, 4, 1, t0);     // 2 bytes from 0x102 into bytes 4, 5
    p.lv(long_, 2, 8, 1, t0);      // 4 bytes from 0x104 into bytes 8-11
    p.lv(double_, 3, 12, 1, t0);   // 8 bytes from 0x108: bytes 12-15 only
    p.lv(quad, 4, 0, 0, t0);       // the whole line 0x100-0x10F
    p.addiu(t1, zero, 0x10A);
    p.lv(quad, 5, 2, 0, t1);       // 0x10A-0x10F into bytes 2-7
    p.addiu(t2, zero, 0xFFC);
    p.lv(double_, 6, 0, 0, t2);    // wraps to 0x000
    p.addiu(t3, zero, 0x114);
    p.lv(rest, 7, 0, 0, t3);       // 0x110-0x113 into bytes 12-15
    p.addiu(t4, zero, 0x1234);
    p.mtc2(t4, 8, 6);              // bytes 6, 7
    p.break_();
    ASSERT_EQ(run(p), 1);
    const auto& v = s_.vu.v;
    EXPECT_EQ(v[1][2], 0x1213);
    EXPECT_EQ(v[1][0], 0);
    EXPECT_EQ(v[2][4], 0x1415);
    EXPECT_EQ(v[2][5], 0x1617);
    EXPECT_EQ(v[3][6], 0x1819);
    EXPECT_EQ(v[3][7], 0x1A1B);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(v[4][i], ((0x10 + 2 * i) << 8) | (0x11 + 2 * i)) << i;
    EXPECT_EQ(v[5][0], 0);
    EXPECT_EQ(v[5][1], 0x1A1B);
    EXPECT_EQ(v[5][3], 0x1E1F);
    EXPECT_EQ(v[5][4], 0);
    EXPECT_EQ(v[6][0], 0xC0C1);
    EXPECT_EQ(v[6][3], 0xC6C7);
    EXPECT_EQ(v[7][5], 0);
    EXPECT_EQ(v[7][6], 0x2021);
    EXPECT_EQ(v[7][7], 0x2223);
    EXPECT_EQ(v[8][3], 0x1234);
}

TEST_F(RspModel, VectorStoresWriteRegisterBytesOut) {
    RspProgram p;
    p.addiu(t0, zero, 0x0102);
    for (uint32_t e = 0; e < 16; e += 2) p.mtc2(t0, 1, e);  // every element 0x0102
    p.addiu(t0, zero, 0x7788);
    p.mtc2(t0, 1, 14);
    p.addiu(t1, zero, 0x208);
    p.sv(quad, 1, 0, 0, t1);       // bytes 0-7 to 0x208-0x20F
    p.addiu(t2, zero, 0xFFE);
    p.sv(short_, 1, 14, 0, t2);    // 0x7788 at 0xFFE-0xFFF
    p.addiu(t3, zero, 0x304);
    p.sv(rest, 1, 0, 0, t3);       // bytes 12-15 to 0x300-0x303
    p.break_();
    ASSERT_EQ(run(p), 1);
    EXPECT_EQ(dmem_half(0x206), 0);
    for (uint32_t k = 0; k < 8; k += 2) EXPECT_EQ(dmem_half(0x208 + k), 0x0102) << k;
    EXPECT_EQ(dmem_half(0x210), 0);
    EXPECT_EQ(dmem_half(0xFFE), 0x7788);
    EXPECT_EQ(dmem_half(0x300), 0x0102);
    EXPECT_EQ(dmem_half(0x302), 0x7788);
    EXPECT_EQ(dmem_half(0x304), 0);
}

// ---- Vector unit ----------------------------------------------------------------

TEST_F(RspModel, ElementSelectorTakesTheLanesOfItsTable) {
    const uint8_t table[16][8] = {
        {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 2, 2, 4, 4, 6, 6}, {1, 1, 3, 3, 5, 5, 7, 7},
        {0, 0, 0, 0, 4, 4, 4, 4}, {1, 1, 1, 1, 5, 5, 5, 5}, {2, 2, 2, 2, 6, 6, 6, 6}, {3, 3, 3, 3, 7, 7, 7, 7},
        {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3, 3},
        {4, 4, 4, 4, 4, 4, 4, 4}, {5, 5, 5, 5, 5, 5, 5, 5}, {6, 6, 6, 6, 6, 6, 6, 6}, {7, 7, 7, 7, 7, 7, 7, 7},
    };
    for (int i = 0; i < 8; ++i) s_.vu.v[1][i] = static_cast<uint16_t>(0x100 + i);
    RspProgram p;
    for (uint32_t e = 0; e < 16; ++e) p.vop(vor, 10 + e, 0, 1, e);
    p.break_();
    program_ = portrt::rsp::decode(p.words().data(), p.words().size());
    ASSERT_EQ(portrt::rsp::run(*program_, {}, space_.rdram(), portrt::dmem, s_), 1);
    for (int e = 0; e < 16; ++e) {
        for (int i = 0; i < 8; ++i) EXPECT_EQ(s_.vu.v[10 + e][i], 0x100 + table[e][i]) << "e " << e << " lane " << i;
    }
}

struct MultiplyCase {
    VectorFunct op;
    uint16_t a, b;
    uint64_t acc_before;
    uint16_t result;
    uint64_t acc_after;
};

TEST_F(RspModel, MultiplyFamilyAccumulatesIn48BitsAndClamps) {
    const uint64_t minus1_hi = 0xFFFFFFFF0000ull;  // bits 47-16 = -1
    const MultiplyCase cases[] = {
        {vmulf, 0x8000, 0x8000, 0, 0x7FFF, 0x000080008000ull},
        {vmulf, 0x4000, 0x4000, 0, 0x2000, 0x000020008000ull},
        {vmulf, 0xC000, 0x4000, 0, 0xE000, 0xFFFFE0008000ull},
        {vmacf, 0x4000, 0x4000, 0x000010000000ull, 0x3000, 0x000030000000ull},
        {vmudl, 0xFFFF, 0xFFFF, 0x123456789ABCull, 0xFFFE, 0x00000000FFFEull},
        {vmudm, 0xFFFF, 0xFFFF, 0, 0xFFFF, 0xFFFFFFFF0001ull},  // -1 * 65535
        {vmudn, 0xFFFF, 0xFFFF, 0, 0x0001, 0xFFFFFFFF0001ull},
        {vmudh, 0x0100, 0x0100, 0, 0x7FFF, 0x000100000000ull},
        {vmudh, 0x0002, 0xFFFD, 0, 0xFFFA, 0xFFFFFFFA0000ull},
        {vmadm, 0x0001, 0x8000, 0x000000010000ull, 0x0001, 0x000000018000ull},
        {vmadh, 0x0001, 0x0001, 0x7FFFFFFF0000ull, 0x8000, 0x800000000000ull},  // wraps at 48 bits
        {vmadn, 0x0000, 0x0000, minus1_hi | 0x1234, 0x1234, minus1_hi | 0x1234},
        {vmadn, 0x0000, 0x0000, 0x000080000000ull | 0x1234, 0xFFFF, 0x000080001234ull},
        {vmadn, 0x0000, 0x0000, 0xFFFF7FFF1234ull, 0x0000, 0xFFFF7FFF1234ull},  // bits 47-16 = -32769
        {vmadl, 0x8000, 0x8000, 0x00000000C000ull, 0x0000, 0x000000010000ull},
    };
    for (const auto& c : cases) {
        s_ = {};
        for (int i = 0; i < 8; ++i) {
            s_.vu.v[1][i] = c.a;
            s_.vu.v[2][i] = c.b;
            s_.vu.acc[i] = c.acc_before;
        }
        RspProgram p;
        p.vop(c.op, 3, 1, 2);
        p.break_();
        program_ = portrt::rsp::decode(p.words().data(), p.words().size());
        ASSERT_EQ(portrt::rsp::run(*program_, {}, space_.rdram(), portrt::dmem, s_), 1);
        EXPECT_EQ(s_.vu.v[3][5], c.result) << "op " << int(c.op) << " " << c.a << "*" << c.b;
        EXPECT_EQ(s_.vu.acc[5], c.acc_after) << "op " << int(c.op) << " " << c.a << "*" << c.b;
    }
}

TEST_F(RspModel, AddFamilyCarriesAndClearsVco) {
    // Lanes: (a, b) pairs for VSUBC, then VSUB on the same registers.
    const uint16_t a[8] = {0, 5, 0x8000, 7, 0x7FFF, 1, 0, 0xFFFF};
    const uint16_t b[8] = {1, 5, 1, 3, 0xFFFF, 2, 0, 0x0001};
    for (int i = 0; i < 8; ++i) {
        s_.vu.v[1][i] = a[i];
        s_.vu.v[2][i] = b[i];
    }
    RspProgram p;
    p.vop(vsubc, 3, 1, 2);
    p.cfc2(t0, 0);
    p.vop(vsub, 4, 1, 2);   // borrow lanes subtract one more
    p.cfc2(t1, 0);
    p.vop(vadd, 5, 1, 2);
    p.vop(vaddc, 6, 1, 2);
    p.cfc2(t2, 0);
    p.break_();
    program_ = portrt::rsp::decode(p.words().data(), p.words().size());
    ASSERT_EQ(portrt::rsp::run(*program_, {}, space_.rdram(), portrt::dmem, s_), 1);
    uint32_t carry = 0, ne = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(s_.vu.v[3][i], static_cast<uint16_t>(a[i] - b[i])) << i;
        carry |= (a[i] < b[i]) << i;
        ne |= (a[i] != b[i]) << i;
        const int borrow = a[i] < b[i];
        const int r = int16_t(a[i]) - int16_t(b[i]) - borrow;
        EXPECT_EQ(s_.vu.v[4][i], static_cast<uint16_t>(r < -32768 ? -32768 : r > 32767 ? 32767 : r)) << i;
        const int sum = int16_t(a[i]) + int16_t(b[i]);
        EXPECT_EQ(s_.vu.v[5][i], static_cast<uint16_t>(sum < -32768 ? -32768 : sum > 32767 ? 32767 : sum)) << i;
    }
    EXPECT_EQ(s_.r[t0] & 0xFFFF, (ne << 8) | carry);
    EXPECT_EQ(s_.r[t1], 0u);
    EXPECT_EQ(s_.vu.v[6][7], 0x0000);
    EXPECT_EQ(s_.r[t2] & 0xFF, 0x90u);  // lanes 4 and 7 carry out of 16 bits
}

TEST_F(RspModel, CompareAndClipSelectByTheirFlags) {
    // VGE: equal lanes lose only when both VCO bits are set.
    const uint16_t a[8] = {5, 5, 5, 0xFFFF, 3, 0, 0, 0};
    const uint16_t b[8] = {5, 5, 6, 1, 0xFFFD, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        s_.vu.v[1][i] = a[i];
        s_.vu.v[2][i] = b[i];
    }
    s_.vu.vco_carry = 0x02;
    s_.vu.vco_ne = 0x02;
    RspProgram p;
    p.vop(vge, 3, 1, 2);
    p.cfc2(t0, 1);
    p.cfc2(t1, 0);
    p.break_();
    program_ = portrt::rsp::decode(p.words().data(), p.words().size());
    ASSERT_EQ(portrt::rsp::run(*program_, {}, space_.rdram(), portrt::dmem, s_), 1);
    EXPECT_EQ(s_.vu.v[3][0], 5);
    EXPECT_EQ(s_.vu.v[3][2], 6);       // 5 < 6 takes vt
    EXPECT_EQ(s_.vu.v[3][3], 1);       // -1 < 1
    EXPECT_EQ(s_.vu.v[3][4], 3);       // 3 > -3
    EXPECT_EQ(s_.r[t0], 0b11110001u);  // VCC low = ge, VCC high = 0
    EXPECT_EQ(s_.r[t1], 0u);

    // VCL, carry clear, not-equal clear: VCC high = vs >= vt (unsigned) selects vt.
    // Carry set, not-equal clear: VCC low from eq/nc selects -vt.
    s_ = {};
    const uint16_t c[8] = {10, 3, 0x8000, 0xFFF0, 5, 0, 0, 0};
    const uint16_t d[8] = {4, 9, 0x8000, 0x0010, 0xFFFB, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        s_.vu.v[1][i] = c[i];
        s_.vu.v[2][i] = d[i];
    }
    s_.vu.vco_carry = 0b00011000;  // lanes 3 and 4 carry
    s_.vu.vce = 0b00010000;        // lane 4 takes (eq or nc)
    RspProgram q;
    q.vop(vcl, 3, 1, 2);
    q.cfc2(t0, 1);
    q.cfc2(t1, 0);
    q.cfc2(t2, 2);
    q.break_();
    program_ = portrt::rsp::decode(q.words().data(), q.words().size());
    ASSERT_EQ(portrt::rsp::run(*program_, {}, space_.rdram(), portrt::dmem, s_), 1);
    EXPECT_EQ(s_.vu.v[3][0], 4);       // 10 >= 4: vt
    EXPECT_EQ(s_.vu.v[3][1], 3);       // 3 < 9: vs
    EXPECT_EQ(s_.vu.v[3][2], 0x8000);  // equal: vt
    EXPECT_EQ(s_.vu.v[3][3], 0xFFF0);  // -16 == -(16): eq, 0xFFF0 + 0x10 = 0x10000 not < 65536: eq and nc false -> vs
    EXPECT_EQ(s_.vu.v[3][4], 5);       // n = 5, eq: with VCE, eq or nc -> -vt = 5
    const uint32_t vcc = s_.r[t0] & 0xFFFF;
    EXPECT_EQ(vcc >> 8, 0b11100101u) << std::hex << vcc;
    EXPECT_EQ(vcc & 0xFF, 0b00010000u) << std::hex << vcc;
    EXPECT_EQ(s_.r[t1], 0u);
    EXPECT_EQ(s_.r[t2], 0u);
}

TEST_F(RspModel, LogicAndAccumulatorReads) {
    for (int i = 0; i < 8; ++i) {
        s_.vu.v[1][i] = 0xF0F0;
        s_.vu.v[2][i] = 0xFF00;
        s_.vu.acc[i] = 0x123456789ABCull;
    }
    RspProgram p;
    p.vop(vand, 3, 1, 2);
    p.vop(vxor, 4, 1, 1);  // how the microcode clears a register
    p.vop(vsar, 5, 0, 0, 8);
    p.vop(vsar, 6, 0, 0, 9);
    p.vop(vsar, 7, 0, 0, 10);
    p.break_();
    program_ = portrt::rsp::decode(p.words().data(), p.words().size());
    ASSERT_EQ(portrt::rsp::run(*program_, {}, space_.rdram(), portrt::dmem, s_), 1);
    EXPECT_EQ(s_.vu.v[3][0], 0xF000);
    EXPECT_EQ(s_.vu.v[4][0], 0);
    EXPECT_EQ(s_.vu.acc[0] & 0xFFFF, 0u);  // the logic ops write the low slice
    EXPECT_EQ(s_.vu.v[5][0], 0x1234);
    EXPECT_EQ(s_.vu.v[6][0], 0x5678);
    EXPECT_EQ(s_.vu.v[7][0], 0);
}

// ---- Indirect jumps ------------------------------------------------------------------

TEST_F(RspModel, JumpRegisterUsesTheLowTwelveBitsAgainstTheKnownTargets) {
    RspProgram p;
    p.li(t0, 0xABCD0118);
    p.jr(t0);
    p.addiu(t1, zero, 1);
    p.break_();
    p.org(0x1118);
    p.addiu(t2, zero, 7);
    p.break_();
    // The fixed addresses of the game's microcode include 0x1118.
    const auto prog = portrt::rsp::decode(p.words().data(), p.words().size());
    const TargetSet targets = portrt::rsp::asp_known_targets(*prog, portrt::dmem);
    ASSERT_EQ(portrt::rsp::run(*prog, targets, space_.rdram(), portrt::dmem, s_), 1);
    EXPECT_EQ(s_.r[t1], 1u);
    EXPECT_EQ(s_.r[t2], 7u);
}

TEST_F(RspModel, UnknownTargetPrintsTheJumpAndTheRegistersAndEndsWithThree) {
    RspProgram p;
    p.li(t0, 0x00001234);
    for (int r = 1; r < 32; ++r) {
        if (r != t0) p.addiu(static_cast<Reg>(r), zero, r);
    }
    p.jr(t0);
    p.nop();
    p.break_();
    testing::internal::CaptureStdout();
    const int32_t exit = run(p);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(exit, 3);
    char expected[1024];
    std::snprintf(expected, sizeof expected,
                  "Unhandled jump target 0x1234 in microcode aspMain, coming from [aspMain:%d]\n"
                  "Register dump: r0  = 00000000 r1  = 00000001 r2  = 00000002 r3  = 00000003 r4  = 00000004 "
                  "r5  = 00000005 r6  = 00000006 r7  = 00000007\n"
                  "               r8  = 00001234 r9  = 00000009 r10 = 0000000A r11 = 0000000B r12 = 0000000C "
                  "r13 = 0000000D r14 = 0000000E r15 = 0000000F\n"
                  "               r16 = 00000010 r17 = 00000011 r18 = 00000012 r19 = 00000013 r20 = 00000014 "
                  "r21 = 00000015 r22 = 00000016 r23 = 00000017\n"
                  "               r24 = 00000018 r25 = 00000019 r26 = 0000001A r27 = 0000001B r28 = 0000001C "
                  "r29 = 0000001D r30 = 0000001E r31 = 0000001F\n",
                  0x1000 + 4 * 32);
    EXPECT_EQ(out, expected);
}

TEST_F(RspModel, AnInstructionOutsideTheModelEndsTheRunWithAMessage) {
    RspProgram p;
    p.emit(0x4A00003F);  // a vector function the model does not carry out
    testing::internal::CaptureStdout();
    const int32_t exit = run(p);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(exit, portrt::rsp::exit_unsupported_instruction);
    EXPECT_EQ(out, "Unsupported instruction 0x4A00003F at 0x1000 in microcode aspMain\n");
}

// Control that runs on past the last word, straight on or after a branch
// not taken, ends the run as a failed one instead of going round IMEM for
// ever; a jump back into IMEM from the last pair is no such case. Each text
// starts with a guard that ends the run once t1 is set, and sets t1 last.
TEST_F(RspModel, RunningPastTheEndOfImemEndsTheRunWithAMessage) {
    constexpr const char* past_the_end = "Microcode aspMain ran past the end of IMEM\n";
    struct Case {
        const char* name;
        void (*tail)(RspProgram&, RspProgram::Label top);
        int32_t exit;
        const char* out;
    };
    const Case cases[] = {
        {"straight on from the last word",
         [](RspProgram& p, RspProgram::Label) {
             p.org(0x1FFC);
             p.addiu(t1, zero, 5);
         },
         3, past_the_end},
        {"a branch not taken in the last pair",
         [](RspProgram& p, RspProgram::Label top) {
             p.org(0x1FF8);
             p.bne(zero, zero, top);
             p.addiu(t1, zero, 5);
         },
         3, past_the_end},
        {"a jump back from the last pair",
         [](RspProgram& p, RspProgram::Label) {
             p.org(0x1FF8);
             p.j_abs(0x1000);
             p.addiu(t1, zero, 5);
         },
         1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RspProgram p;
        const auto top = p.label(), on = p.label();
        p.bind(top);
        p.beq(t1, zero, on);
        p.nop();
        p.break_();
        p.bind(on);
        c.tail(p, top);
        s_ = State{};
        testing::internal::CaptureStdout();
        const int32_t exit = run(p);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(exit, c.exit);
        EXPECT_EQ(s_.r[t1], 5u);
    }
    // A text of nothing but zero words: what a cartridge without the
    // microcode leaves at the task's text address.
    RspProgram empty;
    s_ = State{};
    testing::internal::CaptureStdout();
    EXPECT_EQ(run(empty), 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), past_the_end);
}

// A microcode that never finishes ends after its instruction budget, with a
// message and a failed run; one that finishes on its last allowed
// instruction completes. Each round of the loop is three instructions.
TEST_F(RspModel, AnEndlessLoopEndsTheRunWhenItsBudgetIsSpent) {
    RspProgram p;
    const auto top = p.label(), done = p.label();
    p.bind(top);
    p.addiu(t0, t0, 1);
    p.bne(t0, t1, top);
    p.nop();
    p.bind(done);
    p.break_();
    program_ = portrt::rsp::decode(p.words().data(), p.words().size());
    struct Case {
        const char* name;
        uint32_t rounds;   // t1: the round the loop stops at, 0 for never
        uint64_t budget;
        int32_t exit;
        uint32_t t0;
        const char* out;
    };
    const Case cases[] = {
        {"endless", 0, 300, portrt::rsp::exit_budget_spent, 100,
         "Microcode aspMain carried out 300 instructions without finishing\n"},
        {"endless, a budget mid-round", 0, 301, portrt::rsp::exit_budget_spent, 101,
         "Microcode aspMain carried out 301 instructions without finishing\n"},
        {"ends on the last allowed instruction", 7, 3 * 7 + 1, portrt::rsp::exit_completed, 7, ""},
        {"one short of the end", 7, 3 * 7, portrt::rsp::exit_budget_spent, 7,
         "Microcode aspMain carried out 21 instructions without finishing\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_ = State{};
        s_.r[t1] = c.rounds;
        testing::internal::CaptureStdout();
        const int32_t exit =
            portrt::rsp::run(*program_, {}, space_.rdram(), portrt::dmem, s_, 0x1000, "aspMain", c.budget);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(exit, c.exit);
        EXPECT_EQ(s_.r[t0], c.t0);
    }
}

}  // namespace
