// The executor of decoded microcode: scalar core with delay slots, DMEM and
// DMA, vector loads and stores, and the vector unit with its 48-bit
// accumulator, element selector and flags.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "portrt/memory.hpp"
#include "rsp/executor.hpp"

namespace portrt::rsp {

namespace {

// Applied to each DMEM address before use, so accesses past 0xFFF wrap to the start rather than
// leave the 4 KiB array.
constexpr uint32_t dmem_mask = 0xFFF;
// Lanes are kept in 64-bit integers with the top 16 bits zero. Code that does arithmetic on a lane
// goes through sext48 and wrap48 to keep it so.
constexpr uint64_t acc_mask = (uint64_t{1} << 48) - 1;

// Lanes of vt that each result lane takes, per element field.
constexpr uint8_t selector[16][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 2, 2, 4, 4, 6, 6}, {1, 1, 3, 3, 5, 5, 7, 7},
    {0, 0, 0, 0, 4, 4, 4, 4}, {1, 1, 1, 1, 5, 5, 5, 5}, {2, 2, 2, 2, 6, 6, 6, 6}, {3, 3, 3, 3, 7, 7, 7, 7},
    {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3, 3},
    {4, 4, 4, 4, 4, 4, 4, 4}, {5, 5, 5, 5, 5, 5, 5, 5}, {6, 6, 6, 6, 6, 6, 6, 6}, {7, 7, 7, 7, 7, 7, 7, 7},
};

// Cop0 registers of the DMA engine.
constexpr uint32_t cop0_dma_dmem = 0, cop0_dma_dram = 1, cop0_dma_read = 2, cop0_dma_write = 3;
// Writing this register matters to the model in one bit alone: halt ends the run.
constexpr uint32_t cop0_status = 4;
constexpr uint32_t status_set_halt = 1u << 1;

// Memory is held as 32-bit words in the host's little-endian order, so big-endian byte a lies at a
// ^ 3: byte 0 of a word is at index 3. The mask comes first, and since the XOR changes just the
// two low bits the index stays below 4096.
inline uint8_t dmem_byte(const uint8_t* dmem, uint32_t a) { return dmem[(a & dmem_mask) ^ 3]; }
inline void set_dmem_byte(uint8_t* dmem, uint32_t a, uint8_t v) { dmem[(a & dmem_mask) ^ 3] = v; }

// An aligned word already has the host's byte order and is copied whole. An unaligned one is put
// together from single bytes, most significant first, and each byte address wraps on its own: a
// load at 0xFFE takes bytes 0xFFE, 0xFFF, 0x000 and 0x001.
inline uint32_t load_word(const uint8_t* dmem, uint32_t a) {
    if ((a & 3) == 0) {
        uint32_t v;
        std::memcpy(&v, dmem + (a & dmem_mask), 4);
        return v;
    }
    return (uint32_t{dmem_byte(dmem, a)} << 24) | (uint32_t{dmem_byte(dmem, a + 1)} << 16) |
           (uint32_t{dmem_byte(dmem, a + 2)} << 8) | dmem_byte(dmem, a + 3);
}

// The counterpart of load_word; both paths must leave the same byte layout, as a word stored one
// way may be read back the other way.
inline void store_word(uint8_t* dmem, uint32_t a, uint32_t v) {
    if ((a & 3) == 0) {
        std::memcpy(dmem + (a & dmem_mask), &v, 4);
        return;
    }
    for (uint32_t k = 0; k < 4; ++k) set_dmem_byte(dmem, a + k, static_cast<uint8_t>(v >> (24 - 8 * k)));
}

inline uint16_t load_half(const uint8_t* dmem, uint32_t a) {
    return static_cast<uint16_t>((dmem_byte(dmem, a) << 8) | dmem_byte(dmem, a + 1));
}

// Register byte b: element b / 2, the high byte when b is even.
inline uint8_t vreg_byte(const uint16_t* v, uint32_t b) {
    // The wrap matters to stores and to MFC2, which may run past register byte 15 and continue at
    // byte 0.
    b &= 15;
    return static_cast<uint8_t>((b & 1) ? v[b >> 1] : v[b >> 1] >> 8);
}
// Unlike vreg_byte this does not wrap, so b must be below 16; the callers check that before they
// call.
inline void set_vreg_byte(uint16_t* v, uint32_t b, uint8_t x) {
    uint16_t& e = v[b >> 1];
    e = (b & 1) ? static_cast<uint16_t>((e & 0xFF00) | x) : static_cast<uint16_t>((e & 0x00FF) | (x << 8));
}

// Moves bit 47 up to bit 63 and shifts back arithmetically, so 0xFFFFFFFFFFFF becomes -1. Sums are
// formed on this value and returned to 48 bits by wrap48, which drops any overflow.
inline int64_t sext48(uint64_t a) { return static_cast<int64_t>(a << 16) >> 16; }
inline uint64_t wrap48(int64_t a) { return static_cast<uint64_t>(a) & acc_mask; }

inline uint16_t clamp_signed(int64_t x) {
    return static_cast<uint16_t>(std::min<int64_t>(std::max<int64_t>(x, -32768), 32767));
}
// Bits 47-16 as a signed value, limited to 16 bits.
inline uint16_t clamp_mid(uint64_t acc) { return clamp_signed(sext48(acc) >> 16); }
// The low slice when bits 47-16 fit in 16 signed bits; otherwise the limit
// that the accumulator's sign points at.
inline uint16_t clamp_low(uint64_t acc) {
    // An accumulator of 0x000080001234 has 0x8000 = 32768 above its low slice, one too many, so
    // the result is 0xFFFF. With 0x000000011234 the upper part is 1 and the low slice 0x1234
    // passes unchanged.
    const int64_t upper = sext48(acc) >> 16;
    if (upper >= -32768 && upper <= 32767) return static_cast<uint16_t>(acc);
    return upper < 0 ? 0x0000 : 0xFFFF;
}
// Unsigned form of VMULU and VMACU.
inline uint16_t clamp_unsigned(uint64_t acc) {
    // The test is against 32767, not 65535: an upper part of 32768 already gives 0xFFFF, and a
    // negative one gives 0.
    const int64_t upper = sext48(acc) >> 16;
    if (upper < 0) return 0;
    if (upper > 32767) return 0xFFFF;
    return static_cast<uint16_t>(upper);
}

// Replaces bits 15-0 and keeps the other two slices. The add, compare and logical operations use
// it, so an accumulated product's upper part survives them.
inline void set_low(uint64_t& acc, uint16_t low) { acc = (acc & ~uint64_t{0xFFFF}) | low; }

// The length register holds the byte count minus one. The copy completes within the MTC0 that
// starts it, so microcode that polls for the end sees it at once. The guest address is cut to 24
// bits and a multiple of 8, while the DMEM address wraps at 4 KiB as the copy proceeds.
void dma_read(uint8_t* rdram, uint8_t* dmem, const State& s, uint32_t length_value) {
    const uint32_t n = length_value + 1;  // 0xFFFFFFFF moves nothing
    const uint32_t dram = s.dma_dram & 0xFFFFF8;
    // Only the last 4096 bytes stay in DMEM; the rest would be overwritten.
    const uint32_t first = n > dmem_mask + 1 ? n - (dmem_mask + 1) : 0;
    // Skipped bytes still count in both addresses. With n = 5000 the copy starts at i = 904, and
    // byte i goes to the same DMEM address as it would in a full copy.
    uint32_t i = first;
    // Word by word while both sides are word-aligned and inside their memories.
    if (((s.dma_dmem + i) & 3) == 0 && (i & 3) == 0) {
        for (; i + 4 <= n && dram + i + 4 <= rdram_size; i += 4) {
            std::memcpy(dmem + ((s.dma_dmem + i) & dmem_mask), rdram + dram + i, 4);
        }
    }
    // Finishes what the word loop left: an unaligned transfer, the last one to three bytes, or the
    // part beyond RDRAM. The XOR on the source and the one in set_dmem_byte keep the byte order
    // right when the two sides are aligned differently.
    for (; i < n; ++i) {
        const uint32_t p = dram + i;
        // Bytes outside the 8 MiB of RDRAM read as zero.
        const uint8_t b = p < rdram_size ? rdram[p ^ 3] : 0;
        set_dmem_byte(dmem, s.dma_dmem + i, b);
    }
}

// The mirror of dma_read, with DMEM as the wrapping source. Clipping the count beforehand keeps
// both loops inside RDRAM, so neither needs a test per byte.
void dma_write(uint8_t* rdram, const uint8_t* dmem, const State& s, uint32_t length_value) {
    const uint32_t n = length_value + 1;
    const uint32_t dram = s.dma_dram & 0xFFFFF8;
    // Bytes that would land outside RDRAM are dropped.
    const uint32_t inside = dram < rdram_size ? rdram_size - dram : 0;
    const uint32_t count = n < inside ? n : inside;
    uint32_t i = 0;
    if ((s.dma_dmem & 3) == 0) {
        for (; i + 4 <= count; i += 4) std::memcpy(rdram + dram + i, dmem + ((s.dma_dmem + i) & dmem_mask), 4);
    }
    for (; i < count; ++i) rdram[(dram + i) ^ 3] = dmem_byte(dmem, s.dma_dmem + i);
}

// `value` is the full register content, before it is folded into IMEM, while the jump's own
// address is printed in decimal: 0x10C0 appears as 4288. The dump shows the registers after the
// delay slot has run, since the target is checked only then.
void print_unknown_target(const char* name, uint32_t value, uint32_t jump_pc, const State& s) {
    std::printf("Unhandled jump target 0x%04X in microcode %s, coming from [%s:%d]\n", value, name, name,
                static_cast<int>(jump_pc));
    const uint32_t* r = s.r;
    std::printf(
        "Register dump: r0  = %08X r1  = %08X r2  = %08X r3  = %08X r4  = %08X r5  = %08X r6  = %08X r7  = %08X\n"
        "               r8  = %08X r9  = %08X r10 = %08X r11 = %08X r12 = %08X r13 = %08X r14 = %08X r15 = %08X\n"
        "               r16 = %08X r17 = %08X r18 = %08X r19 = %08X r20 = %08X r21 = %08X r22 = %08X r23 = %08X\n"
        "               r24 = %08X r25 = %08X r26 = %08X r27 = %08X r28 = %08X r29 = %08X r30 = %08X r31 = %08X\n",
        r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15], r[16],
        r[17], r[18], r[19], r[20], r[21], r[22], r[23], r[24], r[25], r[26], r[27], r[28], r[29], r[30], r[31]);
    std::fflush(stdout);
}

// Fills register bytes from the element on, and leaves the others as they were. LQV stops at the
// end of the 16-byte line, and LRV supplies the rest. From 0x104, LQV puts 0x104-0x10F in bytes
// 0-11; LRV at 0x114 then puts 0x110-0x113 in bytes 12-15. On a multiple of 16 LRV loads nothing.
void vector_load(const Instr& in, const uint8_t* dmem, State& s) {
    const uint32_t a = s.r[in.rs] + static_cast<uint32_t>(in.imm);
    uint16_t* v = s.vu.v[in.rt];
    const uint32_t e = in.element;
    uint32_t n = 0;
    switch (in.op) {
        case Op::lbv: n = 1; break;
        case Op::lsv: n = 2; break;
        case Op::llv: n = 4; break;
        case Op::ldv: n = 8; break;
        case Op::lqv: n = 16 - (a & 15); break;
        case Op::lrv: {
            // The bytes below the address within its line, ending at register byte 15.
            const uint32_t below = a & 15;
            const uint32_t line = a & ~15u;
            for (uint32_t k = 0; k < below; ++k) {
                const uint32_t b = e + (16 - below) + k;
                if (b < 16) set_vreg_byte(v, b, dmem_byte(dmem, line + k));
            }
            return;
        }
        default: return;
    }
    // Address, element and size must all be even, otherwise a halfword would straddle two elements
    // or two places in memory. LBV has an odd size and so takes the byte loop.
    if (((a | e | n) & 1) == 0) {
        // Whole elements from even addresses: one halfword each.
        for (uint32_t k = 0; k < n && e + k < 16; k += 2) {
            uint16_t h;
            // Within a host-order word the two halfwords are swapped, hence the XOR with 2; the
            // bytes inside each are already in host order.
            std::memcpy(&h, dmem + (((a + k) & dmem_mask) ^ 2), 2);
            v[(e + k) >> 1] = h;
        }
        return;
    }
    // A load that would pass register byte 15 is cut short there. It does not wrap to byte 0 as a
    // store does.
    for (uint32_t k = 0; k < n && e + k < 16; ++k) set_vreg_byte(v, e + k, dmem_byte(dmem, a + k));
}

// Stores write the full count whatever the element is, taking register bytes modulo 16: SDV from
// element 12 writes bytes 12-15 and then 0-3. SQV and SRV share an unaligned quadword between them
// as LQV and LRV do.
void vector_store(const Instr& in, uint8_t* dmem, const State& s) {
    const uint32_t a = s.r[in.rs] + static_cast<uint32_t>(in.imm);
    const uint16_t* v = s.vu.v[in.rt];
    const uint32_t e = in.element;
    uint32_t n = 0;
    switch (in.op) {
        case Op::sbv: n = 1; break;
        case Op::ssv: n = 2; break;
        case Op::slv: n = 4; break;
        case Op::sdv: n = 8; break;
        case Op::sqv: n = 16 - (a & 15); break;
        case Op::srv: {
            const uint32_t below = a & 15;
            const uint32_t line = a & ~15u;
            // With an address ending in 4 and element 0, register bytes 12-15 go to the first four
            // bytes of the line. An element above 0 makes the index pass 15, and vreg_byte wraps
            // it.
            for (uint32_t k = 0; k < below; ++k) set_dmem_byte(dmem, line + k, vreg_byte(v, e + (16 - below) + k));
            return;
        }
        default: return;
    }
    if (((a | e | n) & 1) == 0) {
        for (uint32_t k = 0; k < n; k += 2) {
            const uint16_t h = v[((e + k) & 15) >> 1];
            std::memcpy(dmem + (((a + k) & dmem_mask) ^ 2), &h, 2);
        }
        return;
    }
    for (uint32_t k = 0; k < n; ++k) set_dmem_byte(dmem, a + k, vreg_byte(v, e + k));
}

// Works in three steps: all lanes into `out`, then the flags, then the copy into vd. The order
// matters because vd may be the same register as vs or vt, and the flag step reads `vs` again.
void vector_compute(const Instr& in, VectorState& vu) {
    const uint16_t* vs = vu.v[in.rd];
    uint16_t vt[8];
    // The selected lanes are copied out first, so later steps need not know about the element
    // field. Element 8 fills every lane with lane 0, for instance.
    for (int i = 0; i < 8; ++i) vt[i] = vu.v[in.rt][selector[in.element][i]];
    uint16_t out[8];
    auto s16 = [](uint16_t x) { return static_cast<int64_t>(static_cast<int16_t>(x)); };
    auto u16 = [](uint16_t x) { return static_cast<int64_t>(x); };
    // Copies of the flags as they were on entry. Every lane, and the flag step below, must see
    // these and not values changed on the way.
    const uint8_t carry = vu.vco_carry, ne = vu.vco_ne;
    for (int i = 0; i < 8; ++i) {
        const uint16_t a = vs[i], b = vt[i];
        uint64_t& acc = vu.acc[i];
        const bool c = (carry >> i) & 1, n = (ne >> i) & 1;
        switch (in.op) {
            // The product is doubled, since both operands are signed fractions, and 0x8000 rounds
            // the middle slice. Doubling -32768 * -32768 gives 0x80000000, whose upper part 32768
            // is clamped to 32767. The accumulating form VMACF adds no rounding of its own.
            case Op::vmulf: acc = wrap48(2 * s16(a) * s16(b) + 0x8000); out[i] = clamp_mid(acc); break;
            case Op::vmulu: acc = wrap48(2 * s16(a) * s16(b) + 0x8000); out[i] = clamp_unsigned(acc); break;
            case Op::vmacf: acc = wrap48(sext48(acc) + 2 * s16(a) * s16(b)); out[i] = clamp_mid(acc); break;
            case Op::vmacu: acc = wrap48(sext48(acc) + 2 * s16(a) * s16(b)); out[i] = clamp_unsigned(acc); break;
            // The four partial products differ in which operand is signed and where the product
            // lands. Here both are unsigned low halves and just the product's upper 16 bits are
            // kept. VMUDM and VMUDN mix a signed half with an unsigned one, and VMUDH multiplies
            // by 65536 to place its product in bits 47-16. A first VMUD sets the accumulator and
            // VMAD forms add to it, which builds a 32-bit product.
            case Op::vmudl: acc = wrap48((u16(a) * u16(b)) >> 16); out[i] = clamp_low(acc); break;
            case Op::vmudm: acc = wrap48(s16(a) * u16(b)); out[i] = clamp_mid(acc); break;
            case Op::vmudn: acc = wrap48(u16(a) * s16(b)); out[i] = clamp_low(acc); break;
            case Op::vmudh: acc = wrap48(s16(a) * s16(b) * 65536); out[i] = clamp_mid(acc); break;
            case Op::vmadl: acc = wrap48(sext48(acc) + ((u16(a) * u16(b)) >> 16)); out[i] = clamp_low(acc); break;
            case Op::vmadm: acc = wrap48(sext48(acc) + s16(a) * u16(b)); out[i] = clamp_mid(acc); break;
            case Op::vmadn: acc = wrap48(sext48(acc) + u16(a) * s16(b)); out[i] = clamp_low(acc); break;
            case Op::vmadh: acc = wrap48(sext48(acc) + s16(a) * s16(b) * 65536); out[i] = clamp_mid(acc); break;
            case Op::vadd: {
                const int64_t r = s16(a) + s16(b) + c;
                // The accumulator gets the wrapped sum and the register the clamped one. 0x7FFF +
                // 1 leaves 0x8000 in the low slice and 0x7FFF in the lane.
                set_low(acc, static_cast<uint16_t>(r));
                out[i] = clamp_signed(r);
                break;
            }
            case Op::vsub: {
                const int64_t r = s16(a) - s16(b) - c;
                set_low(acc, static_cast<uint16_t>(r));
                out[i] = clamp_signed(r);
                break;
            }
            // Wraps instead of clamping, because this is the low half of a 32-bit addition. For
            // 0x0001FFFF + 1 the low lanes give 0 and a carry, and a following VADD on the high
            // lanes gives 1 + 0 + 1 = 2.
            case Op::vaddc: out[i] = static_cast<uint16_t>(a + b); set_low(acc, out[i]); break;
            case Op::vsubc: out[i] = static_cast<uint16_t>(a - b); set_low(acc, out[i]); break;
            case Op::vsar:
                // Reads a slice without changing the accumulator. The element field is a slice
                // number here, not a lane selector, and other values give 0.
                out[i] = in.element == 8 ? acc_high(vu, i) : in.element == 9 ? acc_mid(vu, i)
                       : in.element == 10 ? acc_low(vu, i) : 0;
                break;
            case Op::vlt:
            case Op::veq:
            case Op::vne:
            case Op::vge: {
                bool pick;
                // On equal operands the flags of an earlier VSUBC on the low halves decide: carry
                // and not-equal both set mean that the low half was smaller. The flag step repeats
                // these four conditions, so a change to one must be made in both.
                if (in.op == Op::vlt) pick = s16(a) < s16(b) || (a == b && c && n);
                else if (in.op == Op::veq) pick = a == b && !n;
                else if (in.op == Op::vne) pick = a != b || n;
                else pick = s16(a) > s16(b) || (a == b && !(c && n));
                out[i] = pick ? a : b;
                set_low(acc, out[i]);
                break;
            }
            case Op::vcl: {
                // Clamps vs against vt, or against its negative where the carry flag is set. The
                // comparison result stays in VCC for later use.
                const uint16_t neg = c ? static_cast<uint16_t>(-b) : b;
                bool select;
                if (!c) {
                    // When the not-equal flag is set, the bit already in VCC decides and is left
                    // alone; otherwise an unsigned comparison replaces it. Changing VCC inside the
                    // loop is harmless because a lane touches just its own bit.
                    if (!n) vu.vcc_hi = static_cast<uint8_t>((vu.vcc_hi & ~(1u << i)) | ((a >= b) << i));
                    select = (vu.vcc_hi >> i) & 1;
                } else {
                    if (!n) {
                        const bool eq = a == neg;
                        const bool nc = u16(a) + u16(b) < 65536;
                        // `eq` means that a + b is zero in 16 bits, `nc` that the sum does not
                        // carry. With the VCE bit clear both must hold, which needs a and b to be
                        // zero; with it set, either is enough.
                        const bool lo = ((vu.vce >> i) & 1) ? (eq || nc) : (eq && nc);
                        vu.vcc_lo = static_cast<uint8_t>((vu.vcc_lo & ~(1u << i)) | (lo << i));
                    }
                    select = (vu.vcc_lo >> i) & 1;
                }
                out[i] = select ? neg : a;
                set_low(acc, out[i]);
                break;
            }
            case Op::vand: out[i] = a & b; set_low(acc, out[i]); break;
            case Op::vnand: out[i] = static_cast<uint16_t>(~(a & b)); set_low(acc, out[i]); break;
            case Op::vor: out[i] = a | b; set_low(acc, out[i]); break;
            case Op::vnor: out[i] = static_cast<uint16_t>(~(a | b)); set_low(acc, out[i]); break;
            case Op::vxor: out[i] = a ^ b; set_low(acc, out[i]); break;
            case Op::vnxor: out[i] = static_cast<uint16_t>(~(a ^ b)); set_low(acc, out[i]); break;
            // Reached by VNOP. The old destination value keeps `out` defined, and the copy at the
            // end is skipped for that op.
            default: out[i] = vu.v[in.sa][i]; break;
        }
    }

    // Flags, from the operands of every lane.
    switch (in.op) {
        case Op::vadd:
        case Op::vsub:
            // The carry and borrow have been used up by this addition or subtraction; left set,
            // they would leak into the next one.
            vu.vco_carry = vu.vco_ne = 0;
            break;
        case Op::vaddc:
        case Op::vsubc: {
            uint8_t cm = 0, nm = 0;
            for (int i = 0; i < 8; ++i) {
                if (in.op == Op::vaddc) {
                    // Tested in 32 bits, as the 16-bit result has lost the carry. VADDC leaves the
                    // not-equal mask at 0, while VSUBC sets it per lane for a comparison that may
                    // follow.
                    cm |= static_cast<uint8_t>((uint32_t{vs[i]} + vt[i] > 0xFFFF) << i);
                } else {
                    cm |= static_cast<uint8_t>((vs[i] < vt[i]) << i);
                    nm |= static_cast<uint8_t>((vs[i] != vt[i]) << i);
                }
            }
            vu.vco_carry = cm;
            vu.vco_ne = nm;
            break;
        }
        case Op::vlt:
        case Op::veq:
        case Op::vne:
        case Op::vge: {
            uint8_t lo = 0;
            for (int i = 0; i < 8; ++i) {
                const int16_t a = static_cast<int16_t>(vs[i]), b = static_cast<int16_t>(vt[i]);
                const bool c = (carry >> i) & 1, n = (ne >> i) & 1;
                bool f;
                if (in.op == Op::vlt) f = a < b || (a == b && c && n);
                else if (in.op == Op::veq) f = a == b && !n;
                else if (in.op == Op::vne) f = a != b || n;
                else f = a > b || (a == b && !(c && n));
                lo |= static_cast<uint8_t>(f << i);
            }
            // The low byte has a bit for each lane that took vs. VCO is cleared so that the
            // low-half result is not applied to a second comparison.
            vu.vcc_lo = lo;
            vu.vcc_hi = 0;
            vu.vco_carry = vu.vco_ne = 0;
            break;
        }
        case Op::vcl:
            vu.vco_carry = vu.vco_ne = 0;
            vu.vce = 0;
            break;
        default: break;
    }
    // Must stay after the flags, since writing vd earlier could replace the vs they are computed
    // from.
    if (in.op != Op::vnop) std::memcpy(vu.v[in.sa], out, sizeof out);
}

// Packs two masks of eight lanes into one 16-bit value, lane 0 in bit 0 of each byte. VCO has
// not-equal in the upper byte, VCC its high mask. Register numbers 2 and 3 both give VCE.
uint16_t control_value(const VectorState& vu, uint32_t reg) {
    switch (reg & 3) {
        case 0: return static_cast<uint16_t>((vu.vco_ne << 8) | vu.vco_carry);
        case 1: return static_cast<uint16_t>((vu.vcc_hi << 8) | vu.vcc_lo);
        default: return vu.vce;
    }
}

void set_control(VectorState& vu, uint32_t reg, uint32_t value) {
    switch (reg & 3) {
        case 0: vu.vco_carry = static_cast<uint8_t>(value); vu.vco_ne = static_cast<uint8_t>(value >> 8); break;
        case 1: vu.vcc_lo = static_cast<uint8_t>(value); vu.vcc_hi = static_cast<uint8_t>(value >> 8); break;
        default: vu.vce = static_cast<uint8_t>(value); break;
    }
}

}  // namespace

// A jump takes effect one instruction late: it records its target in `delay`, and the next pass
// runs the delay slot and then moves pc. BREAK, a halt through the status register and an
// unsupported instruction return at once, even from a delay slot.
int32_t run(const Program& program, const TargetSet& targets, uint8_t* rdram, uint8_t* dmem, State& s, uint32_t pc,
            const char* name, uint64_t budget) {
    uint32_t* r = s.r;
    bool delay = false;          // the next instruction is a delay slot
    uint32_t delay_target = 0;
    bool indirect = false;       // the pending jump came from a register
    uint32_t indirect_value = 0, indirect_pc = 0;

    for (uint64_t carried_out = 0;; ++carried_out) {
        // A microcode that never ends would hold the SP Task Thread, and with
        // it every later task, for ever.
        if (carried_out == budget) {
            std::printf("Microcode %s carried out %llu instructions without finishing\n", name,
                        static_cast<unsigned long long>(budget));
            std::fflush(stdout);
            return exit_budget_spent;
        }
        // A translation ends with its last instruction: control that runs on
        // past it (a text of no command loop, such as an image without the
        // microcode) would spin here for ever, so the run ends as a failure.
        if (pc == imem_base + imem_size) {
            std::printf("Microcode %s ran past the end of IMEM\n", name);
            std::fflush(stdout);
            return exit_unknown_jump;
        }
        pc = indirect_target(pc) & ~3u;
        const Instr& in = program.code[(pc - imem_base) / 4];
        // The pending jump is taken over and cleared before the instruction runs, so a jump that
        // itself sits in a delay slot can record a new one without losing the first.
        const bool in_delay_slot = delay;
        const uint32_t taken_target = delay_target;
        const bool taken_indirect = indirect;
        delay = false;
        indirect = false;
        auto branch = [&](bool cond) {
            delay = true;
            // An untaken branch also goes through the delayed path, with the word after its slot
            // as the target. Its slot is therefore executed either way.
            delay_target = cond ? in.target : pc + 8;
        };
        auto jump_register = [&](uint32_t value) {
            delay = true;
            delay_target = indirect_target(value);
            indirect = true;
            indirect_value = value;
            indirect_pc = pc;
        };
        // Both operands are read before any result is written, so an instruction whose destination
        // is also a source, such as JALR with rd equal to rs, uses the old value.
        const uint32_t rs = r[in.rs], rt = r[in.rt];
        const uint32_t addr = rs + static_cast<uint32_t>(in.imm);
        switch (in.op) {
            case Op::unsupported:
                std::printf("Unsupported instruction 0x%08X at 0x%04X in microcode %s\n", in.word, pc, name);
                std::fflush(stdout);
                return exit_unsupported_instruction;
            case Op::sll: r[in.rd] = rt << in.sa; break;
            case Op::srl: r[in.rd] = rt >> in.sa; break;
            case Op::sra: r[in.rd] = static_cast<uint32_t>(static_cast<int32_t>(rt) >> in.sa); break;
            case Op::sllv: r[in.rd] = rt << (rs & 31); break;
            case Op::srlv: r[in.rd] = rt >> (rs & 31); break;
            case Op::srav: r[in.rd] = static_cast<uint32_t>(static_cast<int32_t>(rt) >> (rs & 31)); break;
            case Op::jr: jump_register(rs); break;
            case Op::jalr: r[in.rd] = indirect_target(pc + 8); jump_register(rs); break;
            case Op::brk: return exit_completed;
            case Op::add: r[in.rd] = rs + rt; break;
            case Op::sub: r[in.rd] = rs - rt; break;
            case Op::and_: r[in.rd] = rs & rt; break;
            case Op::or_: r[in.rd] = rs | rt; break;
            case Op::xor_: r[in.rd] = rs ^ rt; break;
            case Op::nor: r[in.rd] = ~(rs | rt); break;
            case Op::slt: r[in.rd] = static_cast<int32_t>(rs) < static_cast<int32_t>(rt); break;
            case Op::sltu: r[in.rd] = rs < rt; break;
            case Op::bltz: branch(static_cast<int32_t>(rs) < 0); break;
            case Op::bgez: branch(static_cast<int32_t>(rs) >= 0); break;
            // The link is written whether or not the branch is taken.
            case Op::bltzal: r[31] = indirect_target(pc + 8); branch(static_cast<int32_t>(rs) < 0); break;
            case Op::bgezal: r[31] = indirect_target(pc + 8); branch(static_cast<int32_t>(rs) >= 0); break;
            case Op::j: branch(true); break;
            case Op::jal: r[31] = indirect_target(pc + 8); branch(true); break;
            case Op::beq: branch(rs == rt); break;
            case Op::bne: branch(rs != rt); break;
            case Op::blez: branch(static_cast<int32_t>(rs) <= 0); break;
            case Op::bgtz: branch(static_cast<int32_t>(rs) > 0); break;
            case Op::addi: r[in.rt] = rs + static_cast<uint32_t>(in.imm); break;
            case Op::slti: r[in.rt] = static_cast<int32_t>(rs) < in.imm; break;
            // The immediate is sign-extended first and then compared as unsigned, so 0xFFFF stands
            // for 0xFFFFFFFF.
            case Op::sltiu: r[in.rt] = rs < static_cast<uint32_t>(in.imm); break;
            case Op::andi: r[in.rt] = rs & static_cast<uint32_t>(in.imm); break;
            case Op::ori: r[in.rt] = rs | static_cast<uint32_t>(in.imm); break;
            case Op::xori: r[in.rt] = rs ^ static_cast<uint32_t>(in.imm); break;
            case Op::lui: r[in.rt] = static_cast<uint32_t>(in.imm); break;
            case Op::mfc0:
                switch (in.rd) {
                    case cop0_dma_dmem: r[in.rt] = s.dma_dmem & dmem_mask; break;
                    case cop0_dma_dram: r[in.rt] = s.dma_dram & 0xFFFFF8; break;
                    // Transfers finish at once: never busy, full or held.
                    default: r[in.rt] = 0; break;
                }
                break;
            case Op::mtc0:
                switch (in.rd) {
                    case cop0_dma_dmem: s.dma_dmem = rt; break;
                    case cop0_dma_dram: s.dma_dram = rt; break;
                    // The two address registers must have been written before this, as the length
                    // write starts the copy with whatever they hold.
                    case cop0_dma_read: dma_read(rdram, dmem, s, rt); break;
                    case cop0_dma_write: dma_write(rdram, dmem, s, rt); break;
                    case cop0_status:
                        if (rt & status_set_halt) return exit_completed;
                        break;
                    default: break;
                }
                break;
            case Op::mfc2: {
                const uint16_t* v = s.vu.v[in.rd];
                // Element 15 joins register byte 15 with byte 0, as vreg_byte wraps. The 16-bit
                // value is sign-extended into the scalar register.
                r[in.rt] = static_cast<uint32_t>(static_cast<int16_t>(
                    (vreg_byte(v, in.element) << 8) | vreg_byte(v, in.element + 1u)));
                break;
            }
            case Op::mtc2: {
                uint16_t* v = s.vu.v[in.rd];
                set_vreg_byte(v, in.element, static_cast<uint8_t>(rt >> 8));
                // A move into element 15 writes the high byte alone; the low byte is dropped and
                // does not wrap to byte 0.
                if (in.element < 15) set_vreg_byte(v, in.element + 1u, static_cast<uint8_t>(rt));
                break;
            }
            // The sign extension takes in the upper mask: a not-equal flag on lane 7 makes the VCO
            // read 0xFFFF8000 or more.
            case Op::cfc2: r[in.rt] = static_cast<uint32_t>(static_cast<int16_t>(control_value(s.vu, in.rd))); break;
            case Op::ctc2: set_control(s.vu, in.rd, rt); break;
            case Op::lb: r[in.rt] = static_cast<uint32_t>(static_cast<int8_t>(dmem_byte(dmem, addr))); break;
            case Op::lbu: r[in.rt] = dmem_byte(dmem, addr); break;
            case Op::lh: r[in.rt] = static_cast<uint32_t>(static_cast<int16_t>(load_half(dmem, addr))); break;
            case Op::lhu: r[in.rt] = load_half(dmem, addr); break;
            case Op::lw: r[in.rt] = load_word(dmem, addr); break;
            case Op::sb: set_dmem_byte(dmem, addr, static_cast<uint8_t>(rt)); break;
            case Op::sh:
                set_dmem_byte(dmem, addr, static_cast<uint8_t>(rt >> 8));
                set_dmem_byte(dmem, addr + 1, static_cast<uint8_t>(rt));
                break;
            case Op::sw: store_word(dmem, addr, rt); break;
            case Op::lbv:
            case Op::lsv:
            case Op::llv:
            case Op::ldv:
            case Op::lqv:
            case Op::lrv: vector_load(in, dmem, s); break;
            case Op::sbv:
            case Op::ssv:
            case Op::slv:
            case Op::sdv:
            case Op::sqv:
            case Op::srv: vector_store(in, dmem, s); break;
            // Every op without a case above is vector arithmetic. A new scalar op or memory op
            // needs its own case, or it would be run as a vector operation.
            default: vector_compute(in, s.vu); break;
        }
        // Lets the cases write their destination without testing for register 0, whose value must
        // read as zero in the next instruction.
        r[0] = 0;

        if (in_delay_slot) {
            // Only targets from registers are checked; direct ones were folded into IMEM at
            // decode. The alignment test comes first because the division would otherwise map
            // 0x10C2 to the entry of 0x10C0.
            if (taken_indirect && ((taken_target & 3) != 0 || !targets.test((taken_target - imem_base) / 4))) {
                print_unknown_target(name, indirect_value, indirect_pc, s);
                return exit_unknown_jump;
            }
            pc = taken_target;
        } else {
            pc += 4;
        }
    }
}

}  // namespace portrt::rsp
