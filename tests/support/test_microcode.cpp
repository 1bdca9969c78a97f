// The test audio microcode, built with the RSP program builder.

#include "support/test_microcode.hpp"

#include "support/rsp_program.hpp"

namespace test_support {

namespace {

using namespace test_support::rsp;
namespace m = test_ucode;

// Added to the 16-bit buffer offsets in commands to make DMEM addresses: offset 0x100 becomes
// 0x6C0. It leaves 256 bytes for the codebook at 0x4C0.
constexpr uint32_t bias = 0x5C0;
// v_ones is loaded once, ahead of the loops, so no handler may write register 30.
constexpr uint32_t v_zero = 0, v_a = 1, v_b = 2, v_gain = 3, v_ones = 30;

// Opcodes of the list.
enum : int { op_noop, op_adpcm, op_clear, op_envelope, op_load, op_resample, op_save, op_segment,
             // The position is the opcode, which is the top byte of a command's first word and the
             // index into entry[] and the command table.
             op_buffers, op_volume, op_move, op_codebook, op_mix, op_interleave, op_pole, op_loop };

TestMicrocode build() {
    RspProgram p;
    auto chunk_loop = p.label(), have_chunk = p.label(), cmd_loop = p.label(), done = p.label();
    auto wait_dma = p.label(), translate = p.label();

    // Registers: s0 list address, s1 bytes left, s2 command pointer, s3 chunk
    // end, k0/k1 the command words, t8 a translated address.
    p.lw(s0, 0xFF0, zero);
    p.lw(s1, 0xFF4, zero);
    // Segment 0 gets base 0, so addresses with a zero top byte work before any SEGMENT command.
    p.sw(zero, m::segment_table, zero);
    p.lv(quad, v_ones, 0, m::ones_vector / 16, zero);

    p.bind(chunk_loop);
    p.blez(s1, done);
    p.nop();
    // t0 becomes the smaller of the bytes left and 320: a 400-byte list is fetched as 320 and then
    // 80.
    p.addiu(t0, zero, 320);
    p.slt(t1, s1, t0);
    p.beq(t1, zero, have_chunk);
    p.nop();
    p.addu(t0, s1, zero);
    p.bind(have_chunk);
    p.addiu(t1, zero, m::list_chunk);
    p.mtc0(t1, dma_dmem);
    p.mtc0(s0, dma_dram);
    // The length register takes the count minus one, and writing it starts the transfer, so both
    // addresses must be set first.
    p.addiu(t2, t0, -1);
    p.mtc0(t2, dma_read);
    p.jal(wait_dma);
    p.nop();
    p.addu(s0, s0, t0);
    p.subu(s1, s1, t0);
    p.addiu(s2, zero, m::list_chunk);
    p.addu(s3, s2, t0);

    // Whole commands only, so a trailing half command ends the chunk.
    p.bind(cmd_loop);
    p.subu(t0, s3, s2);
    p.slti(t0, t0, 8);
    p.bne(t0, zero, chunk_loop);
    p.nop();
    p.lw(k0, 0, s2);
    p.lw(k1, 4, s2);
    p.addiu(s2, s2, 8);
    // Gives the opcode times two, the byte offset of its 16-bit table entry: opcode 12 gives 24,
    // read from DMEM 0x028.
    p.srl(t0, k0, 23);
    p.andi(t0, t0, 0xFE);
    p.lh(t1, m::command_table, t0);
    p.jr(t1);
    p.nop();

    p.bind(done);
    p.break_();

    p.bind(wait_dma);
    p.mfc0(t9, dma_busy);
    p.bne(t9, zero, wait_dma);
    p.nop();
    p.jr(ra);
    p.nop();

    // t8 = segment base + offset of k1.
    p.bind(translate);
    p.srl(t8, k1, 24);
    p.sll(t8, t8, 2);
    p.lw(t8, m::segment_table, t8);
    // The two shifts clear the top byte, as andi can mask only 16 bits: 0x02001000 means offset
    // 0x1000 from the base at 0x328.
    p.sll(t9, k1, 8);
    p.srl(t9, t9, 8);
    p.jr(ra);
    p.addu(t8, t8, t9);

    // Zero marks an opcode without a handler; it cannot be a real entry, since IMEM addresses
    // start at 0x1000.
    uint32_t entry[16] = {};

    // CLEAR: 16-byte stores of a zero register.
    {
        auto loop = p.label();
        entry[op_clear] = p.here();
        p.andi(t0, k0, 0xFFFF);
        p.addiu(t0, t0, bias);
        p.andi(t1, k1, 0xFFFF);
        p.vop(vxor, v_zero, v_zero, v_zero);
        p.bind(loop);
        // The test comes before each 16-byte block, so the count rounds up: 20 clears 32 bytes and
        // 0 clears nothing.
        p.blez(t1, cmd_loop);
        p.nop();
        // Two 8-byte stores work at any alignment, where a quad store would stop at the next
        // 16-byte boundary.
        p.sv(double_, v_zero, 0, 0, t0);
        p.sv(double_, v_zero, 0, 1, t0);
        p.addiu(t1, t1, -16);
        p.j(loop);
        p.addiu(t0, t0, 16);
    }

    // LOAD and SAVE: one transfer of the count rounded up to 8.
    for (int op : {op_load, op_save}) {
        entry[op] = p.here();
        p.jal(translate);
        p.nop();
        p.lhu(t1, m::byte_count, zero);
        p.addiu(t1, t1, 7);
        p.andi(t1, t1, 0xFFF8);
        // A count of 20 has become 24 here. Zero has to leave now, because the length register
        // would otherwise receive -1.
        p.beq(t1, zero, cmd_loop);
        p.nop();
        // Both offsets already include the bias, added when BUFFERS stored them.
        p.lhu(t0, op == op_load ? m::in_offset : m::out_offset, zero);
        p.addiu(t2, zero, -4);
        p.and_(t0, t0, t2);
        p.mtc0(t0, dma_dmem);
        p.mtc0(t8, dma_dram);
        p.addiu(t1, t1, -1);
        p.mtc0(t1, op == op_load ? dma_read : dma_write);
        p.jal(wait_dma);
        p.nop();
        p.j(cmd_loop);
        p.nop();
    }

    // SEGMENT: k1 = 0x02100000 stores 0x100000 at 0x328, the word translate reads for segment 2.
    // The store runs in the delay slot.
    entry[op_segment] = p.here();
    p.srl(t0, k1, 24);
    p.sll(t0, t0, 2);
    p.sll(t1, k1, 8);
    p.srl(t1, t1, 8);
    p.j(cmd_loop);
    p.sw(t1, m::segment_table, t0);

    {
        auto aux = p.label();
        entry[op_buffers] = p.here();
        p.lui(t0, 0x0008);
        p.and_(t0, k0, t0);
        p.bne(t0, zero, aux);
        p.nop();
        // The halfword store keeps only the low 16 bits of the sum, so the opcode and flag bits of
        // k0 fall away.
        p.addiu(t1, k0, bias);
        p.sh(t1, m::in_offset, zero);
        p.srl(t1, k1, 16);
        p.addiu(t1, t1, bias);
        p.sh(t1, m::out_offset, zero);
        p.j(cmd_loop);
        p.sh(k1, m::byte_count, zero);
        p.bind(aux);
        p.addiu(t1, k0, bias);
        p.sh(t1, m::dry_right, zero);
        p.srl(t1, k1, 16);
        p.addiu(t1, t1, bias);
        p.sh(t1, m::wet_left, zero);
        p.andi(t1, k1, 0xFFFF);
        p.addiu(t1, t1, bias);
        p.j(cmd_loop);
        p.sh(t1, m::wet_right, zero);
    }

    {
        auto aux = p.label(), target = p.label();
        entry[op_volume] = p.here();
        p.lui(t0, 0x0008);
        p.and_(t0, k0, t0);
        p.bne(t0, zero, aux);
        // This delay slot also runs on the way to aux, which does not read t0.
        p.lui(t0, 0x0004);
        p.and_(t0, k0, t0);
        p.lui(t1, 0x0002);
        p.and_(t1, k0, t1);
        p.sltiu(t1, t1, 1);  // 1 for the right channel
        p.beq(t0, zero, target);
        // Doubled in the delay slot, so on both paths: byte offset 0 for left, 2 for right. The
        // target path doubles it again, because the rates are words.
        p.sll(t1, t1, 1);
        p.j(cmd_loop);
        p.sh(k0, m::volume, t1);
        p.bind(target);
        p.sh(k0, m::volume_target, t1);
        p.sll(t1, t1, 1);
        p.j(cmd_loop);
        p.sw(k1, m::volume_rate, t1);
        p.bind(aux);
        p.sh(k0, m::dry_gain, zero);
        p.j(cmd_loop);
        p.sh(k1, m::wet_gain, zero);
    }

    entry[op_loop] = p.here();
    p.jal(translate);
    p.nop();
    p.j(cmd_loop);
    p.sw(t8, m::loop_state, zero);

    // MOVE: each 16-byte block loaded whole before it is stored.
    {
        auto loop = p.label();
        entry[op_move] = p.here();
        p.andi(t0, k0, 0xFFFF);
        p.addiu(t0, t0, bias);
        p.srl(t1, k1, 16);
        p.addiu(t1, t1, bias);
        p.andi(t2, k1, 0xFFFF);
        p.bind(loop);
        p.blez(t2, cmd_loop);
        p.nop();
        // A destination 16 bytes above the source repeats the first block, since the second is
        // overwritten before it is loaded.
        p.lv(double_, v_a, 0, 0, t0);
        p.lv(double_, v_a, 8, 1, t0);
        p.sv(double_, v_a, 0, 0, t1);
        p.sv(double_, v_a, 8, 1, t1);
        p.addiu(t0, t0, 16);
        p.addiu(t1, t1, 16);
        p.j(loop);
        p.addiu(t2, t2, -16);
    }

    entry[op_codebook] = p.here();
    p.jal(translate);
    p.nop();
    p.andi(t1, k0, 0xFFFF);
    p.addiu(t1, t1, 7);
    // Halving, masking and the doubling in the delay slot round the count up to 8: 20 goes through
    // 27, 13 and 12 to 24.
    p.srl(t1, t1, 1);
    p.addiu(t2, zero, -4);
    p.and_(t1, t1, t2);
    p.beq(t1, zero, cmd_loop);
    p.sll(t1, t1, 1);
    p.addiu(t0, zero, m::codebook);
    p.mtc0(t0, dma_dmem);
    p.mtc0(t8, dma_dram);
    p.addiu(t1, t1, -1);
    p.mtc0(t1, dma_read);
    p.jal(wait_dma);
    p.nop();
    p.j(cmd_loop);
    p.nop();

    // MIX: acc = D << 16, then acc += 2 * S * gain, result clamped.
    {
        auto loop = p.label();
        entry[op_mix] = p.here();
        p.lhu(t2, m::byte_count, zero);
        // Rounds up to 32 although a pass handles 16, so passes come in pairs: 40 bytes take four.
        p.addiu(t2, t2, 31);
        p.andi(t2, t2, 0xFFE0);
        p.srl(t0, k1, 16);
        p.addiu(t0, t0, bias);
        p.andi(t1, k1, 0xFFFF);
        p.addiu(t1, t1, bias);
        p.mtc2(k0, v_gain, 0);
        p.bind(loop);
        p.blez(t2, cmd_loop);
        p.nop();
        p.lv(double_, v_a, 0, 0, t1);
        p.lv(double_, v_a, 8, 1, t1);
        p.lv(double_, v_b, 0, 0, t0);
        p.lv(double_, v_b, 8, 1, t0);
        p.vop(vmudh, v_a, v_a, v_ones);
        // Element 8 applies lane 0 of v_gain, the low half of k0, to all eight samples: D = 100, S
        // = 1000 and gain 0x4000 give 100 + 500 = 600.
        p.vop(vmacf, v_a, v_b, v_gain, 8);
        p.sv(double_, v_a, 0, 0, t1);
        p.sv(double_, v_a, 8, 1, t1);
        p.addiu(t0, t0, 16);
        p.addiu(t1, t1, 16);
        p.j(loop);
        p.addiu(t2, t2, -16);
    }

    // INTERLEAVE: eight samples of each side, stored element by element.
    {
        auto loop = p.label();
        entry[op_interleave] = p.here();
        // The count measures one input side, so the output is twice as long as the rounded count.
        p.lhu(t2, m::byte_count, zero);
        p.addiu(t2, t2, 15);
        p.andi(t2, t2, 0xFFF0);
        p.srl(t0, k1, 16);
        p.addiu(t0, t0, bias);
        p.andi(t1, k1, 0xFFFF);
        p.addiu(t1, t1, bias);
        p.lhu(t3, m::out_offset, zero);
        p.bind(loop);
        p.blez(t2, cmd_loop);
        p.nop();
        p.lv(double_, v_a, 0, 0, t0);
        p.lv(double_, v_a, 8, 1, t0);
        p.lv(double_, v_b, 0, 0, t1);
        p.lv(double_, v_b, 8, 1, t1);
        for (int i = 0; i < 8; ++i) {
            // Offsets count halfwords: i = 3 puts lane 3 of v_a at byte 12 and lane 3 of v_b at
            // byte 14.
            p.sv(short_, v_a, static_cast<uint32_t>(2 * i), 2 * i, t3);
            p.sv(short_, v_b, static_cast<uint32_t>(2 * i), 2 * i + 1, t3);
        }
        p.addiu(t0, t0, 16);
        p.addiu(t1, t1, 16);
        p.addiu(t3, t3, 32);
        p.j(loop);
        p.addiu(t2, t2, -16);
    }

    TestMicrocode u;
    u.command_loop = p.address_of(cmd_loop);
    for (uint32_t& e : entry) {
        if (e == 0) e = u.command_loop;
    }
    u.text = p.words();

    u.data.assign(0xF80, 0);
    for (int k = 0; k < 16; ++k) {
        // High byte first, as lh reads it. The 16 entries end at 0x030, exactly where the ones
        // vector begins.
        u.data[m::command_table + 2 * k] = static_cast<uint8_t>(entry[k] >> 8);
        u.data[m::command_table + 2 * k + 1] = static_cast<uint8_t>(entry[k]);
    }
    for (int k = 0; k < 8; ++k) u.data[m::ones_vector + 2 * k + 1] = 1;
    return u;
}

}  // namespace

const TestMicrocode& test_audio_microcode() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const TestMicrocode u = build();
    return u;
}

}  // namespace test_support
