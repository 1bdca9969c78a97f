#include <string_view>

#include "audio_fixture.hpp"

using namespace game;

namespace {

// The reading side names the same 16 commands in opcode order.
TEST(AudioCommandList, OpcodesAreTheCommandsTheInterpreterReads) {
    struct Entry {
        AudioOpcode opcode;
        std::string_view interpreter_name;
    };
    const Entry table[] = {
        {AOP_NOP, "NOOP"},         {AOP_DECODE, "ADPCM"},      {AOP_ZERO, "CLEAR"},       {AOP_ENVELOPE, "ENVELOPE"},
        {AOP_FETCH, "LOAD"},       {AOP_PITCH, "RESAMPLE"},    {AOP_STORE, "SAVE"},       {AOP_SEGBASE, "SEGMENT"},
        {AOP_BUFFERS, "BUFFERS"},  {AOP_GAINS, "VOLUME"},      {AOP_MOVE, "MOVE"},        {AOP_CODEBOOK, "CODEBOOK"},
        {AOP_ACCUMULATE, "MIX"},   {AOP_WEAVE, "INTERLEAVE"},  {AOP_ONEPOLE, "POLE_FILTER"}, {AOP_LOOPSTATE, "LOOP"},
    };
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(table[i].opcode, i) << table[i].interpreter_name;
    // The opcode sits in bits 24-30 of w0; flags in 23-16, the parameter in 15-0.
    EXPECT_EQ(aop_word(AOP_ENVELOPE, 0x09, 0), 0x03090000u);
    EXPECT_EQ(aop_word(AOP_BUFFERS, aop_flags::aux, 0x580), 0x08080580u);
}

// The interpreter's flag bits: 16 init, 17 loop / left, 18 start volume, 19 aux.
TEST(AudioCommandList, FlagsAndGainRegistersAreTheInterpreterBits) {
    EXPECT_EQ(aop_flags::first_block << 16, 1u << 16);
    EXPECT_EQ(aop_flags::loop_start << 16, 1u << 17);
    EXPECT_EQ(aop_flags::aux << 16, 1u << 19);
    struct Gain {
        uint32_t flags;
        bool left, start, aux;
    };
    for (const Gain g : {Gain{aop_gains::left_start, true, true, false}, Gain{aop_gains::right_start, false, true, false},
                         Gain{aop_gains::left_target, true, false, false},
                         Gain{aop_gains::right_target, false, false, false},
                         Gain{aop_gains::dry_wet, false, false, true}}) {
        const uint32_t w0 = aop_word(AOP_GAINS, g.flags, 0);
        EXPECT_EQ((w0 >> 17 & 1) != 0, g.left) << g.flags;
        EXPECT_EQ((w0 >> 18 & 1) != 0, g.start) << g.flags;
        EXPECT_EQ((w0 >> 19 & 1) != 0, g.aux) << g.flags;
    }
}

// Workspace offsets are the interpreter's data-memory offsets less 0x5C0: every
// buffer the library names lies in data memory below the task copy at 0xFC0,
// and the named buffers do not overlap.
TEST(AudioCommandList, WorkspaceBuffersFitTheDataMemoryLayout) {
    namespace ws = workspace;
    EXPECT_EQ(ws::dmem_base, 0x5C0u);
    const uint32_t buffers[] = {ws::voice_out, ws::pitch_in, ws::chorus_in, ws::main_left,
                                ws::main_right, ws::send_left, ws::send_right};
    for (std::size_t i = 0; i < std::size(buffers); ++i) {
        EXPECT_LE(ws::dmem_base + buffers[i] + ws::buffer_bytes, 0xFC0u) << buffers[i];
        if (i + 1 < std::size(buffers)) {
            EXPECT_LE(buffers[i] + ws::buffer_bytes, buffers[i + 1]);
        }
    }
    // An offset the interpreter biases past 16 bits would wrap; none of ours does.
    EXPECT_LT(ws::send_right + ws::buffer_bytes, 0xFA40u);
}

}  // namespace
