// The high-level audio interpreter: dispatch, segments and the log, the
// stateless commands case by case, the signal-processing commands with their
// state blocks, and the bounds kept on guest memory and the work area.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "portrt/memory.hpp"
#include "portrt/rsp.hpp"
#include "skf/hle_audio.hpp"
#include "support/audio_task.hpp"
#include "support/guest_space.hpp"
#include "support/isolated.hpp"

namespace {

using skf::HleAudioState;

// The tests expect this constant to be added to the work-area offset fields of the commands, in 16
// bits: field 0x0040 means work offset 0x600. Tests that want an absolute offset pass offset minus
// bias, while functions called below the command level, such as alist_resample, take absolute
// offsets as they are.
constexpr uint32_t bias = 0x5C0;

// The mask keeps a wider or sign-extended operand out of the opcode byte. Flags go in bits 16-23
// of low24, so cmd(8, 0x080010) is opcode 8, flags 8, field 0x0010.
uint32_t cmd(uint32_t op, uint32_t low24 = 0) { return (op << 24) | (low24 & 0xFFFFFF); }

// The work area as the test reads it: byte b at b ^ 3, sample at h ^ 2.
int16_t work_sample(const HleAudioState& s, uint32_t off) {
    // Guest words lie in host order, which swaps the two halfwords of a word: the sample at offset
    // 0x100 is read from byte 0x102. The mask makes 0x1000 wrap to 0. The offset must be even, and
    // memcpy keeps the read free of aliasing trouble.
    int16_t v;
    std::memcpy(&v, s.work + ((off & 0xFFF) ^ 2), 2);
    return v;
}
void set_work_sample(HleAudioState& s, uint32_t off, int16_t v) { std::memcpy(s.work + ((off & 0xFFF) ^ 2), &v, 2); }
uint8_t work_byte(const HleAudioState& s, uint32_t off) { return s.work[(off & 0xFFF) ^ 3]; }

// The comparison runs on 64 bits before narrowing: 40000 gives 32767, where a bare cast would give
// -25536.
int16_t clamp16(int64_t x) { return static_cast<int16_t>(x < -32768 ? -32768 : x > 32767 ? 32767 : x); }

// Tests either call a handler directly on st(), with fields set by hand, or go through run_list,
// which also covers opcode decoding and the list header. Both work on the same zeroed record, so
// fields left by one call are visible to the next unless a command or a new task resets them.
class HleAudio : public ::testing::Test {
protected:
    // The two pointers are set after the memset, which would otherwise wipe them. Tests rely on
    // the zeros, for instance for an all-zero codebook and for work bytes expected to stay
    // untouched.
    void SetUp() override {
        st_ = std::make_unique<HleAudioState>();
        std::memset(st_.get(), 0, sizeof(HleAudioState));
        st_->rdram = space_.rdram();
        st_->dmem = portrt::dmem;
    }
    uint8_t* rdram() const { return space_.rdram(); }
    HleAudioState& st() { return *st_; }

    // Runs words as a task's list through the state's own dispatch.
    void run_list(const std::vector<uint32_t>& list, uint32_t size = ~0u) {
        // The list goes through the guest write helper so that its words land in the order the
        // dispatcher reads.
        for (std::size_t k = 0; k < list.size(); ++k) portrt::write_u32(rdram(), list_addr + 4 * k, list[k]);
        // The default size of all ones stands for the whole list. Any other value is passed on as
        // given, so a test can announce fewer bytes than it wrote, or half a command.
        const uint32_t data = list_addr, bytes = size == ~0u ? static_cast<uint32_t>(4 * list.size()) : size;
        std::memcpy(portrt::dmem + skf::alist_dmem_data_ptr, &data, 4);
        std::memcpy(portrt::dmem + skf::alist_dmem_data_size, &bytes, 4);
        skf::alist_run_task(st_.get());
    }

    // This address is clear of the blocks the tests place from 0x200000 up. It carries the
    // 0x80000000 base that the guest access helpers take; log_scenario hands the dispatcher a list
    // address without that base.
    static constexpr uint32_t list_addr = 0x80110000;
    // The record keeps a raw pointer into this space, so it is declared before st_ and destroyed
    // after it.
    test_support::GuestSpace space_;
    std::unique_ptr<HleAudioState> st_;
};

// ---- Records and tables ------------------------------------------------------------

TEST(HleAudioTables, CommandTableIsInOpcodeOrder) {
    // The nullptr for slot 0 is a placeholder: the loop starts at 1, and slot 0 is merely required
    // to be filled.
    const skf::AlistHandler expected[16] = {
        nullptr,                 skf::alist_cmd_adpcm,    skf::alist_cmd_clear,      skf::alist_cmd_envelope,
        skf::alist_cmd_load,     skf::alist_cmd_resample, skf::alist_cmd_save,       skf::alist_cmd_segment,
        skf::alist_cmd_buffers,  skf::alist_cmd_volume,   skf::alist_cmd_move,       skf::alist_cmd_codebook,
        skf::alist_cmd_mix,      skf::alist_cmd_interleave, skf::alist_cmd_pole_filter, skf::alist_cmd_loop,
    };
    EXPECT_NE(skf::alist_command_table[0], nullptr);
    for (int k = 1; k < 16; ++k) EXPECT_EQ(skf::alist_command_table[k], expected[k]) << k;
}

// A row is picked by the top six bits of the 16-bit phase, so 64 rows divide one sample step. Half
// of them are typed out, and row 63 - r must be row r read backwards: row 1 is {2873, 26262, 3679,
// -40}, row 62 is {-40, 3679, 26262, 2873}. Coefficients are scaled by 32768; row 0 sums to 32779,
// a gain of about one.
TEST(HleAudioTables, ResampleTableIsTheFilterRowsAndTheirMirror) {
    const int16_t rows[32][4] = {
        {3129, 26285, 3398, -33},   {2873, 26262, 3679, -40},   {2628, 26217, 3971, -48},
        {2394, 26150, 4276, -56},   {2173, 26061, 4592, -65},   {1963, 25950, 4920, -74},
        {1764, 25817, 5260, -84},   {1576, 25663, 5611, -95},   {1399, 25487, 5974, -106},
        {1233, 25291, 6347, -118},  {1077, 25075, 6732, -130},  {932, 24838, 7127, -143},
        {796, 24583, 7532, -156},   {671, 24309, 7947, -170},   {554, 24016, 8371, -184},
        {446, 23706, 8804, -198},   {347, 23379, 9246, -212},   {257, 23036, 9696, -226},
        {174, 22678, 10153, -240},  {99, 22304, 10618, -254},   {31, 21917, 11088, -268},
        {-30, 21517, 11564, -280},  {-84, 21104, 12045, -293},  {-132, 20679, 12531, -304},
        {-173, 20244, 13020, -314}, {-210, 19799, 13512, -323}, {-241, 19345, 14006, -330},
        {-267, 18882, 14501, -336}, {-289, 18413, 14997, -340}, {-306, 17937, 15493, -341},
        {-320, 17456, 15988, -340}, {-330, 16970, 16480, -337},
    };
    for (int r = 0; r < 32; ++r) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(skf::alist_resample_table[r][k], rows[r][k]) << r << "," << k;
            EXPECT_EQ(skf::alist_resample_table[63 - r][k], rows[r][3 - k]) << 63 - r << "," << k;
        }
    }
    // Row 0 reversed, written as literals, checks the mirror once without the index arithmetic of
    // the loop above.
    EXPECT_EQ(skf::alist_resample_table[63], (std::array<int16_t, 4>{-33, 3398, 26285, 3129}));
}

// Only the order of the fields is pinned, not exact offsets, because the leading pointers have the
// host's size and padding may follow them. The work area's size is exact: the 0xFFF masks
// throughout assume 4096 bytes.
TEST(HleAudioTables, StateFieldsAreInOrder) {
    EXPECT_LT(offsetof(HleAudioState, rdram), offsetof(HleAudioState, dmem));
    EXPECT_LT(offsetof(HleAudioState, dmem), offsetof(HleAudioState, work));
    EXPECT_LT(offsetof(HleAudioState, work), offsetof(HleAudioState, segments));
    EXPECT_LT(offsetof(HleAudioState, segments), offsetof(HleAudioState, in_offset));
    EXPECT_LT(offsetof(HleAudioState, byte_count), offsetof(HleAudioState, dry_right_offset));
    EXPECT_LT(offsetof(HleAudioState, wet_right_offset), offsetof(HleAudioState, dry_gain));
    EXPECT_LT(offsetof(HleAudioState, wet_gain), offsetof(HleAudioState, volume));
    EXPECT_LT(offsetof(HleAudioState, volume_target), offsetof(HleAudioState, volume_rate));
    EXPECT_LT(offsetof(HleAudioState, volume_rate), offsetof(HleAudioState, loop_state));
    EXPECT_LT(offsetof(HleAudioState, loop_state), offsetof(HleAudioState, codebook));
    EXPECT_EQ(sizeof(HleAudioState::work), 4096u);
}

// ---- Dispatch --------------------------------------------------------------------

TEST_F(HleAudio, DataSizeDecidesHowManyCommandsRun) {
    // Each SEGMENT command sets segment k to k + 1; count the ones that ran.
    std::vector<uint32_t> list;
    // Each command leaves its own mark, so a skipped, repeated or misread one shows in a definite
    // segment. Segment 0 is not used, since its expected value could not be told from the reset.
    for (uint32_t k = 0; k < 8; ++k) {
        list.push_back(cmd(7));
        list.push_back(((k + 1) << 24) | (k + 1));
    }
    // The expected count is size / 8 rounded down. Twelve or fifteen bytes hold one whole command,
    // and the partial one after it must not run.
    const struct {
        uint32_t size, commands;
    } cases[] = {{0, 0}, {3, 0}, {4, 0}, {7, 0}, {8, 1}, {12, 1}, {15, 1}, {16, 2}, {20, 2}, {64, 8}};
    for (const auto& c : cases) {
        run_list(list, c.size);
        for (uint32_t k = 0; k < 8; ++k) {
            EXPECT_EQ(st().segments[k + 1], k < c.commands ? k + 1 : 0u) << "size " << c.size << " segment " << k + 1;
        }
    }
}

TEST_F(HleAudio, TopBitOfTheOpcodeIsIgnored) {
    const uint32_t block = 0x200000;
    // All ones beforehand, so the zeros can only come from the command's store. Opcode 0x81 AND
    // 0x7F is 1; had 0x81 been rejected as unknown, the block would keep 0xFFFFFFFF. The helper
    // takes the address with the 0x80000000 base, the command word without it.
    for (uint32_t k = 0; k < 8; ++k) portrt::write_u32(rdram(), 0x80000000 + block + 4 * k, 0xFFFFFFFF);
    run_list({cmd(8), 0x00000020, 0x81010000, block});  // ADPCM, init: the block takes 16 zeros
    for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(portrt::read_u32(rdram(), 0x80000000 + block + 4 * k), 0u) << k;
}

TEST_F(HleAudio, SegmentsTranslateAndReject) {
    // The top byte of the second word is the segment number. Segment 3 gets base 0x1000, segment
    // 16 lies beyond the table and is dropped, and the loop address 0x03000010 becomes 0x1000 +
    // 0x10 = 0x1010.
    run_list({cmd(7), 0x03001000, cmd(7), 0x10002000, cmd(15), 0x03000010});
    EXPECT_EQ(st().segments[3], 0x1000u);
    // Checking every other segment also rules out that 16 was masked down to 0, which would leave
    // 0x2000 in segment 0.
    for (int k = 0; k < 16; ++k) {
        if (k != 3) {
            EXPECT_EQ(st().segments[k], 0u) << k;
        }
    }
    EXPECT_EQ(st().loop_state, 0x1010u);
    EXPECT_EQ(skf::alist_translate_address(&st(), 0x10000040), 0x40u);  // segment 16: the bare offset
    EXPECT_EQ(skf::alist_translate_address(&st(), 0x00FFFFFF), 0xFFFFFFu);
    st().segments[15] = 0xFFFFFF;
    // 0xFFFFFF + 0xFFFFFF is kept whole instead of being cut to 24 bits. Such a sum can therefore
    // lie far past guest memory, and GuestRangesOutsideRdramSkipTheCommand relies on the commands
    // rejecting it.
    EXPECT_EQ(skf::alist_translate_address(&st(), 0x0FFFFFFF), 0x1FFFFFEu);  // a 32-bit sum
    // Every task starts with all segments at 0.
    run_list({cmd(15), 0x03000010});
    EXPECT_EQ(st().loop_state, 0x10u);
}

// Runs in the death test's child process, so it builds its own space and record and reports
// through the exit code and stderr.
void log_scenario() {
    test_support::GuestSpace space;
    auto st = std::make_unique<HleAudioState>();
    std::memset(st.get(), 0, sizeof(HleAudioState));
    st->rdram = space.rdram();
    st->dmem = portrt::dmem;
    const uint32_t list = 0x110000;
    // Four of these commands log a message: opcode 16, segment 16, opcode 0x7F and the resample
    // with flag 2. The valid SEGMENT command sits after the first bad opcode, so segment 1 holding
    // 0x123 proves that the dispatcher went on.
    const uint32_t words[] = {cmd(16), 0, cmd(7), 0x01000123, cmd(7), 0x10000000, cmd(0x7F), 0,
                              0x05020000, 0x00000100};
    for (uint32_t k = 0; k < 10; ++k) std::memcpy(space.rdram() + list + 4 * k, &words[k], 4);
    const uint32_t size = 40;
    // The dispatcher finds the list address at 0xFF0 of this memory and its byte count at 0xFF4.
    std::memcpy(portrt::dmem + 0xFF0, &list, 4);
    std::memcpy(portrt::dmem + 0xFF4, &size, 4);
    skf::alist_run_task(st.get());
    // 17 more messages appear, then nothing.
    for (int k = 0; k < 25; ++k) skf::hle_audio_log(nullptr, "message %d", k);
    std::fflush(stderr);
    // The list went on after the bad opcode.
    std::_Exit(st->segments[1] == 0x123 ? 0 : 1);
}

// The log counter is program-wide and never reset, so the messages are read
// in a fresh run of the test binary.
TEST(HleAudioLog, MessagesArePrefixedAndStopAfterTheTwentyFirst) {
    // The threadsafe style starts the binary again for the child. The fast style forks, and the
    // child would inherit a counter already advanced by earlier tests in the same process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string expected =
        "[hle audio] Invalid ABI command 16\n"
        "[hle audio] Invalid segment 16\n"
        "[hle audio] Invalid ABI command 127\n"
        "[hle audio] alist_resample: flag2 is not implemented\n";
    // The list uses up four of the 21 messages, which leaves 17 of the 25 in the child's loop.
    // Numbers 17 to 24 must be missing.
    for (int k = 0; k < 17; ++k) expected += "[hle audio] message " + std::to_string(k) + "\n";
    // StrEq compares the whole of stderr, so a stray message fails the test as surely as a missing
    // one. Exit code 0 carries the child's check of segment 1.
    EXPECT_EXIT(log_scenario(), testing::ExitedWithCode(0), testing::StrEq(expected));
}

// ---- Stateless commands ------------------------------------------------------------

TEST_F(HleAudio, BuffersAndVolumeSetTheirFields) {
    // The rows run in this order on one record, and each expects what the earlier ones left. Flag
    // 8 in the second row sets the dry-right and wet offsets and leaves input, output and count
    // alone; the third row does the reverse. There 0xFA40 + 0x5C0 is 0x10000, which wraps to 0.
    // The count gets no bias.
    const struct {
        uint32_t w0, w1;
        uint16_t in, out, count, dry_right, wet_left, wet_right;
    } buffers[] = {
        {cmd(8, 0x000000), 0x00400100, 0x5C0, 0x600, 0x100, 0, 0, 0},
        {cmd(8, 0x080010), 0x00200030, 0x5C0, 0x600, 0x100, 0x5D0, 0x5E0, 0x5F0},
        {cmd(8, 0x00FA40), 0xFA40FFFF, 0x000, 0x000, 0xFFFF, 0x5D0, 0x5E0, 0x5F0},
    };
    for (const auto& b : buffers) {
        skf::alist_cmd_buffers(&st(), b.w0, b.w1);
        EXPECT_EQ(st().in_offset, b.in);
        EXPECT_EQ(st().out_offset, b.out);
        EXPECT_EQ(st().byte_count, b.count);
        EXPECT_EQ(st().dry_right_offset, b.dry_right);
        EXPECT_EQ(st().wet_left_offset, b.wet_left);
        EXPECT_EQ(st().wet_right_offset, b.wet_right);
    }

    // The flag byte picks the field: 8 sets the gains; otherwise 4 means start volume instead of
    // target and rate, and 2 means left instead of right.
    skf::alist_cmd_volume(&st(), cmd(9, 0x068001), 0);           // left start
    skf::alist_cmd_volume(&st(), cmd(9, 0x047FFF), 0);           // right start
    skf::alist_cmd_volume(&st(), cmd(9, 0x021234), 0xFFFE8000);  // left target and rate
    skf::alist_cmd_volume(&st(), cmd(9, 0x00F000), 0x00010000);  // right target and rate
    skf::alist_cmd_volume(&st(), cmd(9, 0x08C000), 0x00004000);  // dry and wet
    // Volumes are signed 16-bit, so 0x8001 reads as -32767. Rates take all 32 bits of the second
    // word.
    EXPECT_EQ(st().volume[0], -32767);
    EXPECT_EQ(st().volume[1], 32767);
    EXPECT_EQ(st().volume_target[0], 0x1234);
    EXPECT_EQ(st().volume_rate[0], static_cast<int32_t>(0xFFFE8000));
    EXPECT_EQ(st().volume_target[1], static_cast<int16_t>(0xF000));
    EXPECT_EQ(st().volume_rate[1], 0x10000);
    EXPECT_EQ(st().dry_gain, static_cast<int16_t>(0xC000));
    EXPECT_EQ(st().wet_gain, 0x4000);
}

TEST_F(HleAudio, ClearRoundsUpToSixteenAndWraps) {
    // The count is cut to 12 bits and then rounded up to 16: 0x10011 becomes 0x011, or 17, and
    // clears 32 bytes. In the last row the start is 0xFC0 and 0xFFF rounds to 4096, so the clear
    // goes once round the whole area and any value of first describes it.
    const struct {
        uint32_t w0, w1;
        uint32_t first, cleared;  // work offsets
    } cases[] = {
        {cmd(2, 0x0000), 0, 0, 0},
        {cmd(2, 0x0000), 1, bias, 16},
        {cmd(2, 0x0010), 0x10011, bias + 0x10, 32},  // only bits 0-11 count
        {cmd(2, 0x0A00), 0xFFF, 0, 4096},
    };
    for (const auto& c : cases) {
        std::memset(st().work, 0xAA, sizeof st().work);
        skf::alist_cmd_clear(&st(), c.w0, c.w1);
        for (uint32_t b = 0; b < 4096; ++b) {
            // The distance from the start is taken modulo 4096, so the test holds for ranges that
            // wrap. With first at 0x5D0, byte 0x5CF is 0xFFF away and counts as outside.
            const bool inside = ((b - c.first) & 0xFFF) < c.cleared;
            ASSERT_EQ(work_byte(st(), b), inside ? 0 : 0xAA) << "count " << c.w1 << " byte " << b;
        }
    }
}

TEST_F(HleAudio, MoveCopiesBytesUpwardsAndRepeatsOnOverlap) {
    for (uint32_t b = 0; b < 64; ++b) st().work[(bias + b) ^ 3] = static_cast<uint8_t>(b + 1);
    // The destination is one byte above the source. Copying upwards byte by byte spreads the first
    // byte, 1, over all 16 destinations, where a memmove would give 1 to 16.
    skf::alist_cmd_move(&st(), cmd(10, 0), 0x00010010);
    for (uint32_t b = 1; b <= 16; ++b) EXPECT_EQ(work_byte(st(), bias + b), 1) << b;
    EXPECT_EQ(work_byte(st(), bias + 17), 18);
    // A field of 0xFFF1 or more rounds to 0 in 16 bits.
    skf::alist_cmd_move(&st(), cmd(10, 0x20), 0x0000FFF1);
    EXPECT_EQ(work_byte(st(), bias), 1);
    // Wrapping past the end of the area.
    skf::alist_cmd_move(&st(), cmd(10, 0x20), 0x0A300008);  // to 0xFF0
    // Count 8 rounds up to 16, so source bytes 0x20 to 0x2F, holding 0x21 to 0x30, land at 0xFF0
    // to 0xFFF.
    for (uint32_t b = 0; b < 16; ++b) EXPECT_EQ(work_byte(st(), 0xFF0 + b), 0x21 + b) << b;
}

TEST_F(HleAudio, MixAddsScaledSourceWithSaturation) {
    // The product is shifted right by 15 with rounding towards minus infinity: 0x4000 * -3 gives
    // -1.5, stored as -2. It is added before any clamp: -32768 * -32768 gives 32768, and -100 +
    // 32768 is 32668, where clamping the product first would give 32667.
    const struct {
        int16_t gain, src, dst, result;
    } cases[] = {
        {0x7FFF, 32767, 0, 32766},   {0x7FFF, 32767, 10, 32767},  {-32768, -32768, -100, 32668},
        {-32768, -32768, 100, 32767}, {0x4000, -3, 0, -2},         {-32768, 32767, -32768, -32768},
        {0, 1234, 55, 55},
    };
    st().byte_count = 2;  // rounds up to 32 bytes
    for (const auto& c : cases) {
        // The seventeenth sample lies just past the 32 rounded bytes and must keep its value.
        for (uint32_t i = 0; i < 17; ++i) {
            set_work_sample(st(), 0x100 + 2 * i, c.src);
            set_work_sample(st(), 0x200 + 2 * i, c.dst);
        }
        // The command adds bias back in 16 bits: 0x100 - 0x5C0 is 0xFB40 as a field, and 0xFB40 +
        // 0x5C0 wraps to 0x100.
        skf::alist_cmd_mix(&st(), cmd(12, static_cast<uint16_t>(c.gain)), ((0x100 - bias) << 16) | ((0x200 - bias) & 0xFFFF));
        for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(work_sample(st(), 0x200 + 2 * i), c.result) << c.gain << " " << i;
        EXPECT_EQ(work_sample(st(), 0x200 + 32), c.dst);
    }
    // A zero count stays zero when rounded. The source still holds 1234 from the last case, so a
    // single mixed sample would turn the 7 into 1240.
    st().byte_count = 0;
    set_work_sample(st(), 0x200, 7);
    skf::alist_cmd_mix(&st(), cmd(12, 0x7FFF), ((0x100 - bias) << 16) | ((0x200 - bias) & 0xFFFF));
    EXPECT_EQ(work_sample(st(), 0x200), 7);
}

TEST_F(HleAudio, LoadAndSaveMoveWholeEightByteBlocks) {
    for (uint32_t k = 0; k < 8; ++k) portrt::write_u32(rdram(), 0x80200000 + 4 * k, 0x01020304 * (k + 1));
    // Counts round up to a multiple of 8, and the low three bits of the guest address are dropped,
    // so 0x200005 reads from 0x200000.
    const struct {
        uint16_t count;
        uint32_t guest, moved;
    } cases[] = {{1, 0x200000, 8}, {9, 0x200000, 16}, {8, 0x200005, 8}, {0, 0x200000, 0}};
    for (const auto& c : cases) {
        std::memset(st().work, 0, sizeof st().work);
        // The field is set directly here, so no bias is added to it.
        st().in_offset = 0x102;  // taken down to 0x100
        st().byte_count = c.count;
        skf::alist_cmd_load(&st(), cmd(4), c.guest);
        for (uint32_t k = 0; k < 8; ++k) {
            uint32_t w;
            std::memcpy(&w, st().work + 0x100 + 4 * k, 4);
            EXPECT_EQ(w, 4 * k < c.moved ? 0x01020304 * (k + 1) : 0u) << c.count << " word " << k;
        }
    }
    // SAVE rounds the same way: work offset 0x301 goes down to 0x300, guest address 0x210003 to
    // 0x210000, and 9 bytes become 16. Words 0 to 3 arrive and the two after them stay 0.
    for (uint32_t k = 0; k < 8; ++k) std::memcpy(st().work + 0x300 + 4 * k, &k, 4);
    st().out_offset = 0x301;
    st().byte_count = 9;
    skf::alist_cmd_save(&st(), cmd(6), 0x210003);
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(portrt::read_u32(rdram(), 0x80210000 + 4 * k), k < 4 ? k : 0u) << k;
    }
}

TEST_F(HleAudio, CodebookAndInterleave) {
    for (uint32_t k = 0; k < 160; ++k) portrt::write_u16(rdram(), 0x80200000 + 2 * k, static_cast<uint16_t>(k + 1));
    skf::alist_cmd_codebook(&st(), cmd(11, 9), 0x200000);  // 9 bytes: 16 rounded, 8 values
    for (int k = 0; k < 8; ++k) EXPECT_EQ(st().codebook[k], k + 1);
    EXPECT_EQ(st().codebook[8], 0);
    // More than the codebook holds stops at its 128 values.
    std::memset(st().codebook, 0, sizeof st().codebook);
    // 0x140 bytes would be 160 values. The limit of 128 is eight predictor entries of 16 values
    // each.
    skf::alist_cmd_codebook(&st(), cmd(11, 0x140), 0x200000);
    EXPECT_EQ(st().codebook[127], 128);  // and no further: the codebook ends the record

    for (uint32_t i = 0; i < 16; ++i) {
        set_work_sample(st(), 0x100 + 2 * i, static_cast<int16_t>(100 + i));
        set_work_sample(st(), 0x200 + 2 * i, static_cast<int16_t>(-100 - int(i)));
    }
    st().out_offset = 0x400;
    st().byte_count = 10;  // rounds to 16 bytes: 8 samples per side
    skf::alist_cmd_interleave(&st(), cmd(13), ((0x100 - bias) << 16) | ((0x200 - bias) & 0xFFFF));
    // Left and right samples alternate, four bytes to a pair.
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(work_sample(st(), 0x400 + 4 * i), 100 + int(i)) << i;
        EXPECT_EQ(work_sample(st(), 0x402 + 4 * i), -100 - int(i)) << i;
    }
    // The count is per side, so 16 bytes of each input make 32 bytes of output, and the sample
    // after them is untouched.
    EXPECT_EQ(work_sample(st(), 0x400 + 32), 0);
}

// ---- Signal-processing commands ---------------------------------------------------------

TEST_F(HleAudio, AdpcmInitDecodesOneFrameAfterSixteenZeros) {
    // Codebook entry 1: book1 = 2048 at [0], book2 all zero. Entry 0 all zero.
    st().codebook[16] = 2048;
    const uint32_t in = 0x100, out = 0x200, block = 0x200100;
    const uint8_t frame[9] = {0x21, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};  // scale 2, index 1
    for (uint32_t k = 0; k < 9; ++k) st().work[(in + k) ^ 3] = frame[k];
    // A nonzero filler, so the 16 zeros checked below must have been written by the decoder.
    for (uint32_t i = 0; i < 16; ++i) set_work_sample(st(), out + 2 * i, 0x5555);
    // The 32 bytes asked for are one decoded frame. The 16 samples of the preceding frame are
    // written first, so the output takes up 64 bytes and the new samples start at out + 32.
    skf::alist_adpcm_decode(&st(), true, false, out, in, 32, st().codebook, 0, block);
    int16_t expected[16];
    for (int j = 0; j < 8; ++j) {
        for (int h = 0; h < 2; ++h) {
            // The high nibble comes first and is signed. With scale 2 the shift is 12 - 2 = 10, so
            // each unit is worth 4: byte 0x12 gives 4 and 8, and nibble 9 gives -28.
            const int nib = h == 0 ? frame[1 + j] >> 4 : frame[1 + j] & 0xF;
            expected[2 * j + h] = static_cast<int16_t>(((nib >= 8 ? nib - 16 : nib) * 4096) >> 10);
        }
    }
    // The first sample of each half also takes book1[0] times the last sample of the history.
    expected[0] = clamp16(((expected[0] << 11) + 2048 * 0) >> 11);
    // Sample 8 is kept unpredicted because the next line overwrites it. It is -28, sample 6 is 28,
    // and 2048 means 1.0 with 11 fraction bits, so the prediction brings sample 8 to 0.
    const int16_t r8 = expected[8];
    expected[8] = clamp16(((r8 * 2048) + 2048 * expected[6]) >> 11);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(work_sample(st(), out + 2 * i), 0) << i;
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(work_sample(st(), out + 32 + 2 * i), expected[i]) << i;
    // The block receives the newest 16 samples, from which a later call without the init flag
    // continues.
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(portrt::read_s16(rdram(), 0x80000000 + block + 2 * i), expected[i]) << i;
    }
}

TEST_F(HleAudio, AdpcmScaleTwelveAndAboveKeepsNibblesWholeAndIndexWraps) {
    int16_t r[16];
    const uint32_t in = 0x100;
    for (uint32_t k = 0; k < 8; ++k) st().work[(in + k) ^ 3] = 0x7F;
    for (unsigned scale : {12u, 13u, 15u}) {
        // The shift is 12 - scale, which would go negative from 13 on, so these scales must leave
        // the nibbles times 4096 as they are.
        skf::alist_adpcm_unpack(&st(), in, scale, r);
        EXPECT_EQ(r[0], 7 * 4096);
        EXPECT_EQ(r[1], -4096);
    }
    // Scale 11 is the first that shifts, by one bit.
    skf::alist_adpcm_unpack(&st(), in, 11, r);
    EXPECT_EQ(r[0], 7 * 2048);

    // Header index 9 uses entry 1 (index AND 7), never values past the codebook.
    st().codebook[16] = 4096;
    // Without the mask, index 9 would start at value 144 of a 128-value codebook.
    st().work[0x200 ^ 3] = 0xC9;  // scale 12, index 9
    // Each byte 0x10 unpacks to 4096 and 0, so even samples are 4096 and odd ones 0, and sample 6
    // has the value the last check needs.
    for (uint32_t k = 1; k < 9; ++k) st().work[(0x200 + k) ^ 3] = 0x10;
    skf::alist_adpcm_decode(&st(), true, false, 0x400, 0x200, 32, st().codebook, 0, 0x200200);
    EXPECT_EQ(work_sample(st(), 0x400 + 32), 4096);
    // Sample 8 takes book1[0] = 2.0 of entry 1 times sample 6.
    EXPECT_EQ(work_sample(st(), 0x400 + 32 + 16), 4096 + 2 * 4096);
}

TEST_F(HleAudio, ResampleAtUnityAndAtPitchZero) {
    const uint32_t in = 0x200, out = 0x400, block = 0x200300;
    for (uint32_t i = 0; i < 24; ++i) set_work_sample(st(), in + 2 * i, static_cast<int16_t>(1000 * i));
    // The function takes the step per output in 1/65536 of a sample, which is twice the command's
    // field. 0x10000 therefore advances exactly one sample and keeps the phase at 0.
    skf::alist_resample(&st(), true, false, out, in, 16, 0x8000 * 2, block);
    // Phase 0 uses row 0 throughout; history zeros, then the ramp one by one.
    const auto& c = skf::alist_resample_table[0];
    auto s = [&](int q) { return q < 0 ? 0 : 1000 * q; };
    for (int i = 0; i < 8; ++i) {
        // The four-sample window starts in the history, which lies just below the input. Output i
        // therefore uses inputs i - 4 to i - 1, and the first output sees nothing but history.
        const int32_t acc = s(i - 4) * c[0] + s(i - 3) * c[1] + s(i - 2) * c[2] + s(i - 1) * c[3];
        EXPECT_EQ(work_sample(st(), out + 2 * i), clamp16(acc >> 15)) << i;
    }
    // After eight steps the window starts at input 4, so inputs 4 to 7 are stored as the next
    // history. The phase follows at byte 8 of the block.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(portrt::read_s16(rdram(), 0x80000000 + block + 2 * k), 1000 * (4 + k)) << k;
    EXPECT_EQ(portrt::read_u16(rdram(), 0x80000000 + block + 8), 0);

    // Pitch 0: the same filtered value every time, and the history stored back unchanged.
    const int16_t hist[5] = {100, -200, 300, -400, 0x0400};  // phase 0x0400: row 1
    for (int k = 0; k < 5; ++k) portrt::write_u16(rdram(), 0x80000000 + block + 2 * k, static_cast<uint16_t>(hist[k]));
    skf::alist_resample(&st(), false, false, out, in, 16, 0, block);
    const auto& c1 = skf::alist_resample_table[1];
    // Here the sum is -3845400, and shifting right by 15 gives -118. No step is ever taken, so all
    // eight outputs repeat it.
    const int16_t value = clamp16((100 * c1[0] - 200 * c1[1] + 300 * c1[2] - 400 * c1[3]) >> 15);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(work_sample(st(), out + 2 * i), value) << i;
    for (int k = 0; k < 5; ++k) EXPECT_EQ(portrt::read_s16(rdram(), 0x80000000 + block + 2 * k), hist[k]) << k;
}

// An odd output offset O writes from sample O/2 on, on the line path (input
// and output apart) and on the sample-by-sample path (output inside the input
// window) alike, and leaves the bytes around the output as they were.
TEST_F(HleAudio, ResampleToAnOddOutputOffsetStartsAtTheSampleBelowIt) {
    struct Case {
        const char* path;
        uint32_t in, out;
    };
    const Case cases[] = {{"line", 0x200, 0x601}, {"sample by sample", 0x200, 0x251}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The bytes vary with their offset, so a stray write is very likely to change the byte it
        // lands on.
        for (uint32_t b = 0; b < 0x1000; ++b) st().work[b ^ 3] = static_cast<uint8_t>(0xA5 ^ b);
        std::vector<int16_t> input(32);
        for (uint32_t i = 0; i < input.size(); ++i) {
            input[i] = static_cast<int16_t>(1300 * static_cast<int>(i) - 9000 + static_cast<int>(i * i));
            set_work_sample(st(), c.in + 2 * i, input[i]);
        }
        // The snapshot is taken after the input is in place, so the comparison at the end also
        // shows that the input was left alone.
        std::vector<uint8_t> before(st().work, st().work + 0x1000);
        const uint32_t block = 0x200800;
        const int16_t hist[5] = {-700, 1500, -2500, 3500, 0x2C00};
        for (int k = 0; k < 5; ++k) portrt::write_u16(rdram(), 0x80000000 + block + 2 * k, static_cast<uint16_t>(hist[k]));
        const uint32_t pitch = 0x5A3C * 2, outputs = 24;
        skf::alist_resample(&st(), false, false, c.out, c.in, 2 * outputs, pitch, block);

        // The reference works on a copy of the untouched input. That is right for both cases: 24
        // steps end 17 samples on, so the last sample needed is input 16 at 0x220, below the
        // outputs that start at 0x250.
        std::vector<int16_t> s(hist, hist + 4);
        s.insert(s.end(), input.begin(), input.end());
        uint32_t phase = static_cast<uint16_t>(hist[4]), pos = 0;
        // 0x601 starts at 0x600 and 0x251 at 0x250.
        const uint32_t first = c.out & ~1u;
        for (uint32_t i = 0; i < outputs; ++i) {
            const auto& co = skf::alist_resample_table[phase >> 10];
            const int32_t acc = s[pos] * co[0] + s[pos + 1] * co[1] + s[pos + 2] * co[2] + s[pos + 3] * co[3];
            EXPECT_EQ(work_sample(st(), first + 2 * i), clamp16(acc >> 15)) << i;
            // The carry out of the 16-bit phase is the number of whole samples to advance. From
            // 0x2C00 a step of 0xB478 gives 0xE078 and no advance; the next gives 0x194F0, which
            // advances one sample and leaves 0x94F0.
            phase += pitch;
            pos += phase >> 16;
            phase &= 0xFFFF;
        }
        for (int k = 0; k < 4; ++k) EXPECT_EQ(portrt::read_s16(rdram(), 0x80000000 + block + 2 * k), s[pos + k]) << k;
        EXPECT_EQ(portrt::read_u16(rdram(), 0x80000000 + block + 8), phase);
        // Only the outputs' bytes changed (the history below the input was loaded there).
        for (uint32_t b = 0; b < 0x1000; ++b) {
            const bool output = b >= first && b < first + 2 * outputs;
            // These eight bytes are exempt because the call loads its history into the work area
            // there.
            const bool history = b >= c.in - 8 && b < c.in;
            if (!output && !history) {
                ASSERT_EQ(st().work[b ^ 3], before[b ^ 3]) << "byte 0x" << std::hex << b;
            }
        }
    }
}

TEST_F(HleAudio, PoleFilterCopiesAtUnityAndScalesTheSecondHalfAgainEachRun) {
    const uint32_t in = 0x200, out = 0x400, block = 0x200400;
    st().byte_count = 16;
    st().in_offset = in;
    st().out_offset = out;
    for (uint32_t i = 0; i < 8; ++i) set_work_sample(st(), in + 2 * i, static_cast<int16_t>(-3000 + 777 * i));
    // The gain has 14 fraction bits, so 0x4000 is 1.0. With a zero codebook and cleared history
    // each output equals its input.
    skf::alist_cmd_pole_filter(&st(), cmd(14, 0x014000), block);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(work_sample(st(), out + 2 * i), -3000 + 777 * int(i)) << i;
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(portrt::read_s16(rdram(), 0x80000000 + block + 2 * k), -3000 + 777 * int(4 + k)) << k;
    }

    // Entries 8 to 15 are the coefficients that the filter multiplies by the gain and writes back
    // into the codebook.
    for (int i = 0; i < 8; ++i) st().codebook[8 + i] = static_cast<int16_t>(1000 * (i + 1));
    // 0x8000 is 2.0 as an unsigned field. Read as signed it would be -2.0 and the entries would
    // change sign.
    skf::alist_cmd_pole_filter(&st(), cmd(14, 0x018000), block);  // g = 2.0
    for (int i = 0; i < 8; ++i) EXPECT_EQ(st().codebook[8 + i], 2000 * (i + 1));
    // The scaling builds up over commands, so a list that wants the original coefficients has to
    // load the codebook again.
    skf::alist_cmd_pole_filter(&st(), cmd(14, 0x018000), block);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(st().codebook[8 + i], 4000 * (i + 1));
}

TEST_F(HleAudio, EnvelopeWithTargetAtTheStartHoldsItsVolume) {
    const uint32_t block = 0x200500;
    // Recognisable words show which parts of the block the command writes and which it leaves.
    for (uint32_t k = 0; k < 20; ++k) portrt::write_u32(rdram(), 0x80000000 + block + 4 * k, 0xCAFE0000 + k);
    st().in_offset = 0x200;
    st().out_offset = 0x300;
    st().dry_right_offset = 0x400;
    st().byte_count = 8;  // one whole block of 8 samples
    st().dry_gain = 0x4000;
    st().wet_gain = 0x2000;
    // A start equal to its target makes the step zero, so the volume holds although a rate is set.
    st().volume[0] = st().volume_target[0] = 0x4000;
    st().volume[1] = st().volume_target[1] = -0x8000;
    st().volume_rate[0] = st().volume_rate[1] = 0x10000;
    // Ten samples are filled but eight are processed; the check of sample 8 on the left bus would
    // show an overrun.
    for (uint32_t i = 0; i < 10; ++i) set_work_sample(st(), 0x200 + 2 * i, 16000);
    skf::alist_cmd_envelope(&st(), cmd(3, 0x010000), block);
    // Gains: left (0x4000 * 0x4000 + 0x4000) >> 15 = 0x2000; right -0x4000.
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(work_sample(st(), 0x300 + 2 * i), (16000 * 0x2000) >> 15) << i;
        EXPECT_EQ(work_sample(st(), 0x400 + 2 * i), (16000 * -0x4000) >> 15) << i;
    }
    EXPECT_EQ(work_sample(st(), 0x300 + 16), 0);
    const auto word = [&](uint32_t k) { return portrt::read_u32(rdram(), 0x80000000 + block + 4 * k); };
    // The gains are stored as halfwords in the low half of their words, so the 0xCAFE above each
    // survives. Wet is at byte 2 and dry at byte 6.
    EXPECT_EQ(word(0), 0xCAFE2000u);
    EXPECT_EQ(word(1), 0xCAFE4000u);
    // Words 2 and 3 are the left and right targets with 16 fraction bits, word 4 is the left rate,
    // word 6 the left start volume times its rate, and words 8 and 9 the current volumes.
    EXPECT_EQ(word(2), 0x40000000u);
    EXPECT_EQ(word(3), 0x80000000u);
    EXPECT_EQ(word(4), 0x10000u);
    EXPECT_EQ(word(6), 0x4000u * 0x10000u);
    EXPECT_EQ(word(8), 0x40000000u);
    EXPECT_EQ(word(9), 0x80000000u);
    for (uint32_t k = 10; k < 20; ++k) EXPECT_EQ(word(k), 0xCAFE0000u + k) << k;
}

// Buffers that share samples: every sample is read after the writes before
// it, in the order input, dry left, dry right, as a plain array shows.
TEST_F(HleAudio, OverlappingBuffersKeepSampleOrder) {
    // One entry per sample of the whole work area. The comparisons cover all of it, so they catch
    // misplaced writes as well as wrong sums.
    int16_t plain[2048];
    // The product wraps in 32 bits and the shift keeps its top 14, which gives scattered values
    // from 0 to 16383 that are the same in every run.
    for (int q = 0; q < 2048; ++q) plain[q] = static_cast<int16_t>((q * 2654435761u) >> 18);
    for (int q = 0; q < 2048; ++q) set_work_sample(st(), 2 * q, plain[q]);

    // Envelope at constant volume: gains 0x2000 (left) and -0x4000 (right);
    // dry right two bytes past dry left, the input inside dry left.
    const uint32_t in = 0x304, dl = 0x300, dr = 0x302;
    st().in_offset = in;
    st().out_offset = dl;
    st().dry_right_offset = dr;
    st().byte_count = 32;
    st().dry_gain = 0x4000;
    st().volume[0] = st().volume_target[0] = 0x4000;
    st().volume[1] = st().volume_target[1] = -0x8000;
    skf::alist_cmd_envelope(&st(), cmd(3, 0x010000), 0x200600);
    // Sample 0x302 takes the right share of input 0 and then the left share of input 1. Each
    // addition saturates on its own, so an implementation working on blocks must keep this order
    // when buffers overlap.
    for (int i = 0; i < 16; ++i) {
        const int s = plain[in / 2 + i];
        plain[dl / 2 + i] = clamp16(plain[dl / 2 + i] + ((s * 0x2000) >> 15));
        plain[dr / 2 + i] = clamp16(plain[dr / 2 + i] + ((s * -0x4000) >> 15));
    }
    for (int q = 0; q < 2048; ++q) ASSERT_EQ(work_sample(st(), 2 * q), plain[q]) << "sample " << q;

    // Resampling into its own input, one sample ahead: outputs feed later reads.
    const uint32_t rin = 0x800, rout = 0x800 + 2 * 3;
    skf::alist_resample(&st(), true, false, rout, rin, 32, 0x8000 * 2, 0x200700);
    // The history goes into the four samples below the input, so base is both the window of output
    // 0 and the place that the init flag clears.
    const int base = rin / 2 - 4;
    for (int k = 0; k < 4; ++k) plain[base + k] = 0;
    const auto& c = skf::alist_resample_table[0];
    for (int i = 0; i < 16; ++i) {
        const int32_t acc = plain[base + i] * c[0] + plain[base + i + 1] * c[1] + plain[base + i + 2] * c[2] +
                            plain[base + i + 3] * c[3];
        // Output 0 lands seven samples above base, and the window of output 4 ends there. From
        // output 4 on, each result depends on earlier ones, which reading all the input in advance
        // would miss.
        plain[rout / 2 + i] = clamp16(acc >> 15);
    }
    for (int q = 0; q < 2048; ++q) ASSERT_EQ(work_sample(st(), 2 * q), plain[q]) << "sample " << q;
}

// ---- Bounds ---------------------------------------------------------------------------

TEST_F(HleAudio, GuestRangesOutsideRdramSkipTheCommand) {
    uint8_t* const past = rdram() + portrt::rdram_size;
    // Guard bytes directly after guest memory; a store running over its end would change them.
    std::memset(past, 0x77, 64);
    st().byte_count = 64;
    st().out_offset = 0x100;
    // The start is inside guest memory but the 64 bytes are not. The second call starts exactly at
    // the end.
    skf::alist_cmd_save(&st(), cmd(6), portrt::rdram_size - 32);
    skf::alist_cmd_save(&st(), cmd(6), portrt::rdram_size);
    st().segments[1] = 0xFFFFFF;
    skf::alist_cmd_save(&st(), cmd(6), 0x01FFFFFF);  // a segment sum far past the end
    skf::alist_cmd_load(&st(), cmd(4), portrt::rdram_size - 8);
    // The ADPCM block is 32 bytes and starts 16 before the end. The resampler and the pole filter
    // below get blocks with just 4 bytes left, fewer than the history they keep.
    skf::alist_cmd_adpcm(&st(), cmd(1, 0x010000), portrt::rdram_size - 16);
    skf::alist_cmd_envelope(&st(), cmd(3, 0x010000), portrt::rdram_size - 40);
    skf::alist_cmd_resample(&st(), cmd(5, 0x018000), portrt::rdram_size - 4);
    skf::alist_cmd_pole_filter(&st(), cmd(14, 0x014000), portrt::rdram_size - 4);
    for (int k = 0; k < 64; ++k) ASSERT_EQ(past[k], 0x77) << k;
    EXPECT_EQ(portrt::read_u32(rdram(), 0x80000000 + portrt::rdram_size - 32), 0u);

    // A list running off the end stops there.
    const uint32_t start = portrt::rdram_size - 8;
    portrt::write_u32(rdram(), 0x80000000 + start, cmd(7));
    portrt::write_u32(rdram(), 0x80000000 + start + 4, 0x02000042);
    std::memcpy(portrt::dmem + 0xFF0, &start, 4);
    // The header announces eight commands where one fits. The dispatcher must run that one and
    // then stop by the size of guest memory, not by the count.
    const uint32_t size = 64;
    std::memcpy(portrt::dmem + 0xFF4, &size, 4);
    skf::alist_run_task(&st());
    EXPECT_EQ(st().segments[2], 0x42u);
}

TEST_F(HleAudio, DirectCommandsWrapAtTheEndOfTheWorkArea) {
    st().byte_count = 8;
    st().out_offset = 0xFFC;
    // The eight bytes to save lie four at the end of the area and four at its start, and must come
    // out as one continuous run in guest memory.
    for (uint32_t k = 0; k < 4; ++k) st().work[(0xFFC + k) ^ 3] = static_cast<uint8_t>(0x10 + k);
    for (uint32_t k = 0; k < 4; ++k) st().work[k ^ 3] = static_cast<uint8_t>(0x20 + k);
    skf::alist_cmd_save(&st(), cmd(6), 0x200000);
    EXPECT_EQ(portrt::read_u32(rdram(), 0x80200000), 0x10111213u);
    EXPECT_EQ(portrt::read_u32(rdram(), 0x80200004), 0x20212223u);

    set_work_sample(st(), 0xFFE, 100);
    set_work_sample(st(), 0x000, 200);
    set_work_sample(st(), 0x100, 1);
    set_work_sample(st(), 0x102, 2);
    st().byte_count = 4;
    skf::alist_mix_scaled(&st(), 0xFFE, 0x100, 4, 0x7FFF);
    EXPECT_EQ(work_sample(st(), 0xFFE), 100);  // 1 * 0x7FFF >> 15 = 0
    // The second destination sample wraps to offset 0: 2 * 0x7FFF >> 15 is 1, added to 200.
    EXPECT_EQ(work_sample(st(), 0x000), 201);
}

// ---- Known answers, through the entry, from a scalar reference -----------------------------

// The formulas, on plain arrays.
struct Reference {
    // The result begins with the 16 carried samples, as the command's output does. Each frame is a
    // header byte and eight data bytes; a tail shorter than nine bytes, such as padding, is
    // ignored.
    static std::vector<int16_t> adpcm(const std::vector<uint8_t>& frames, const int16_t* book, const int16_t last_in[16]) {
        std::vector<int16_t> out(last_in, last_in + 16);
        int16_t last[16];
        std::memcpy(last, last_in, sizeof last);
        for (std::size_t f = 0; f + 9 <= frames.size(); f += 9) {
            const int scale = frames[f] >> 4, index = frames[f] & 7;
            const int16_t* b1 = book + 16 * index;
            const int16_t* b2 = b1 + 8;
            int16_t r[16];
            for (int j = 0; j < 16; ++j) {
                const int nib = (j & 1) ? frames[f + 1 + j / 2] & 0xF : frames[f + 1 + j / 2] >> 4;
                int v = (nib >= 8 ? nib - 16 : nib) * 4096;
                if (scale < 12) v >>= 12 - scale;
                r[j] = static_cast<int16_t>(v);
            }
            for (int half = 0; half < 2; ++half) {
                // The first half is predicted from the end of the frame before, the second from
                // the half just decoded. This is why each half is copied into last before the next
                // begins.
                const int16_t p1 = half ? last[6] : last[14], p2 = half ? last[7] : last[15];
                int16_t res[8];
                for (int i = 0; i < 8; ++i) {
                    int32_t acc = r[8 * half + i] * 2048 + b1[i] * p1 + b2[i] * p2;
                    // The sum runs over the unpacked values of the same half, not over finished
                    // outputs, newest first: for i = 2 it adds b2[0] * r[1] and b2[1] * r[0].
                    for (int j = 0; j < i; ++j) acc += b2[j] * r[8 * half + i - 1 - j];
                    res[i] = clamp16(acc >> 11);
                }
                std::memcpy(last + 8 * half, res, sizeof res);
            }
            out.insert(out.end(), last, last + 16);
        }
        return out;
    }

    // history: the four samples before input[0].
    static std::vector<int16_t> resample(const int16_t history[4], const std::vector<int16_t>& input, uint32_t pitch,
                                         uint32_t phase, std::size_t outputs) {
        // History and input form one array, so position 0 is the oldest history sample and no
        // window needs a special case. The caller must give enough input for the last window.
        std::vector<int16_t> s(history, history + 4);
        s.insert(s.end(), input.begin(), input.end());
        std::vector<int16_t> out;
        std::size_t pos = 0;
        for (std::size_t i = 0; i < outputs; ++i) {
            const auto& c = skf::alist_resample_table[phase >> 10];
            const int32_t acc = s[pos] * c[0] + s[pos + 1] * c[1] + s[pos + 2] * c[2] + s[pos + 3] * c[3];
            out.push_back(clamp16(acc >> 15));
            phase += pitch;
            pos += phase >> 16;
            phase &= 0xFFFF;
        }
        return out;
    }

    struct Env {
        std::vector<int16_t> dl, dr, wl, wr;
    };
    // Volumes move in blocks of eight samples: the step is worked out once per block and applied
    // per sample. The input must cover count_bytes rounded up to whole blocks of 16 bytes.
    static Env envelope(const std::vector<int16_t>& in, int16_t dry, int16_t wet, const int16_t vol[2],
                        const int16_t tgt[2], const int32_t rate[2], bool aux, std::size_t count_bytes) {
        Env e{std::vector<int16_t>(in.size()), std::vector<int16_t>(in.size()), std::vector<int16_t>(in.size()),
              std::vector<int16_t>(in.size())};
        // 64 bits, so that volumes with 16 fraction bits and their differences cannot overflow.
        int64_t value[2], target[2], step[2];
        int32_t term[2];
        for (int c = 0; c < 2; ++c) {
            value[c] = int64_t{vol[c]} * 65536;
            target[c] = int64_t{tgt[c]} * 65536;
            term[c] = vol[c] * rate[c];
            // The size of this first step is not used; being nonzero, it marks that the target is
            // still ahead, and the first block replaces it.
            step[c] = target[c] - value[c];
        }
        for (std::size_t b = 0; 16 * b < count_bytes; ++b) {
            for (int c = 0; c < 2; ++c) {
                if (step[c] == 0) continue;
                // The curve is exponential between blocks and linear within one. With volume
                // 0x1000 and rate 1.125 the term starts at 0x12000000 and becomes 0x14400000 here,
                // so the step is 0x4400000 >> 3 = 0x880000 and the volume after eight samples is
                // 0x1440.
                term[c] = static_cast<int32_t>((int64_t{term[c]} * rate[c]) >> 16);
                step[c] = (int64_t{term[c]} - value[c]) >> 3;
            }
            for (std::size_t i = 8 * b; i < 8 * b + 8; ++i) {
                int v[2];
                for (int c = 0; c < 2; ++c) {
                    value[c] += step[c];
                    // Reaching or passing the target in the direction of travel pins the volume to
                    // it. The zero step then makes later blocks skip the channel, so the rate no
                    // longer matters.
                    if ((step[c] <= 0 && value[c] <= target[c]) || (step[c] > 0 && value[c] >= target[c])) {
                        value[c] = target[c];
                        step[c] = 0;
                    }
                    v[c] = static_cast<int16_t>(value[c] >> 16);
                }
                const int s = in[i];
                auto gain = [](int vol, int g) { return clamp16((vol * g + 0x4000) >> 15); };
                // A plain store is enough because the list clears the buses first; the command
                // itself adds to what is there.
                e.dl[i] = clamp16((s * gain(v[0], dry)) >> 15);
                e.dr[i] = clamp16((s * gain(v[1], dry)) >> 15);
                if (aux) {
                    e.wl[i] = clamp16((s * gain(v[0], wet)) >> 15);
                    e.wr[i] = clamp16((s * gain(v[1], wet)) >> 15);
                }
            }
        }
        return e;
    }

    // One two-pole filter command over whole blocks of eight: l1 and l2 are
    // the samples it carries in, h2 the codebook's second half as the command
    // finds it, left scaled by the gain as the command leaves it.
    static std::vector<int16_t> pole(const std::vector<int16_t>& x, uint16_t gain, const int16_t h1[8], int16_t h2[8],
                                     int16_t l1, int16_t l2) {
        // Both versions are needed: the carried samples are multiplied by the coefficients as they
        // were, the block's own inputs by the scaled ones.
        int16_t h2old[8];
        std::memcpy(h2old, h2, sizeof h2old);
        // The gain is unsigned, so 0x9E00 is about 2.47 and turns 2330 into 5752. The result is
        // cut to 16 bits, not clamped.
        for (int i = 0; i < 8; ++i) h2[i] = static_cast<int16_t>((h2[i] * gain) >> 14);
        std::vector<int16_t> y(x.size());
        for (std::size_t b = 0; b < x.size(); b += 8) {
            for (std::size_t i = 0; i < 8; ++i) {
                // Sums wrap in 32 bits.
                uint32_t acc = static_cast<uint32_t>(x[b + i] * gain) + static_cast<uint32_t>(h1[i] * l1) +
                               static_cast<uint32_t>(h2old[i] * l2);
                for (std::size_t j = 0; j < i; ++j) acc += static_cast<uint32_t>(h2[j] * x[b + i - 1 - j]);
                y[b + i] = clamp16(static_cast<int32_t>(acc) >> 14);
            }
            // The last two outputs of a block, after clamping, feed the next block, so blocks have
            // to be computed in order.
            l1 = y[b + 6];
            l2 = y[b + 7];
        }
        return y;
    }
};

// These tests see nothing but guest memory: inputs go in there, a whole list runs, and SAVE
// commands bring the results back for comparison with Reference.
class HleKnownAnswers : public HleAudio {
protected:
    // Runs the list through skf::hle_audio_microcode, the runner's way.
    void run_task(const std::vector<uint32_t>& list) {
        // A failed ASSERT leaves this helper, not the test that called it, so the comparisons
        // after it still run.
        ASSERT_TRUE(test_support::run_audio_list(rdram(), skf::hle_audio_microcode, list));
    }
    std::vector<int16_t> saved(uint32_t addr, std::size_t n) const {
        std::vector<int16_t> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = portrt::read_s16(rdram(), 0x80000000 + addr + 2 * i);
        return v;
    }
    void put_samples(uint32_t addr, const std::vector<int16_t>& v) {
        for (std::size_t i = 0; i < v.size(); ++i) portrt::write_u16(rdram(), 0x80000000 + addr + 2 * i, static_cast<uint16_t>(v[i]));
    }
    // The regions are 4 KiB apart, as large as the whole work area, so no single save into one
    // reaches the next.
    static constexpr uint32_t src = 0x200000, book = 0x201000, state = 0x202000, out = 0x203000;
};

TEST_F(HleKnownAnswers, AdpcmFramesAcrossTwoLists) {
    std::vector<uint8_t> frames;
    uint32_t seed = 12345;
    // A fixed seed gives the same frames and codebook in every run. The shift drops the low bits,
    // which repeat soonest in a generator of this kind.
    auto rnd = [&] { return (seed = seed * 1103515245 + 12345) >> 16; };
    for (int f = 0; f < 5; ++f) {
        // The scales are 0, 3, 6, 9 and 12, which ends at the first scale without a shift, and the
        // frames take codebook entries 0 and 1 in turn.
        frames.push_back(static_cast<uint8_t>(((f * 3) % 13) << 4 | (f % 2)));
        for (int k = 0; k < 8; ++k) frames.push_back(static_cast<uint8_t>(rnd()));
    }
    while (frames.size() % 8) frames.push_back(0);
    int16_t codebook[32];
    // Values from -2048 to 2047 are coefficients between -1.0 and just under 1.0.
    for (int k = 0; k < 32; ++k) codebook[k] = static_cast<int16_t>((static_cast<int>(rnd() % 4096)) - 2048);
    std::vector<int16_t> cb(codebook, codebook + 32);
    put_samples(book, cb);
    portrt::copy_to_guest(rdram(), 0x80000000 + src, frames.data(), frames.size());

    // Input at offset 0 (0x5C0), output at 0x100 (0x6C0): 32 + 160 bytes.
    const std::vector<uint32_t> list = {
        cmd(11, 64),    book,
        cmd(8, 0x0000), 0x0000002D,  // 45 bytes of frames
        cmd(4),         src,
        cmd(8, 0x0000), 0x010000A0,  // output 0x100, 160 bytes of samples
        cmd(1, 0x010000), state,
        cmd(8, 0x0000), 0x010000C0,  // save 32 + 160 bytes
        cmd(6),         out,
    };
    // BUFFERS is sent again before each step because the one count field means something else each
    // time: bytes of frames to load, bytes of samples to decode, then those plus 32 bytes of
    // carried samples to save.
    run_task(list);
    const int16_t zero16[16] = {};
    const auto expected = Reference::adpcm(frames, codebook, zero16);
    EXPECT_EQ(saved(out, 96), std::vector<int16_t>(expected.begin(), expected.begin() + 96));
    EXPECT_EQ(saved(state, 16), std::vector<int16_t>(expected.end() - 16, expected.end()));

    // A second list continues from the block.
    int16_t last[16];
    for (int i = 0; i < 16; ++i) last[i] = expected[expected.size() - 16 + i];
    std::vector<uint32_t> again = list;
    // Indices 8 and 9 are the two words of the ADPCM command, so they must follow any change to
    // the list above.
    again[8] = cmd(1, 0);  // the same ADPCM without the init flag
    again[9] = state;
    run_task(again);
    const auto expected2 = Reference::adpcm(frames, codebook, last);
    EXPECT_EQ(saved(out, 96), std::vector<int16_t>(expected2.begin(), expected2.begin() + 96));
}

TEST_F(HleKnownAnswers, ResampleAtSeveralPitches) {
    // At the highest field, 0xFFFF, the step is just under two samples. The 80th window then ends
    // at input 157, well within the 200.
    std::vector<int16_t> input(200);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<int16_t>((i * 7919) % 30000 - 15000);
    put_samples(src, input);
    for (uint32_t pitch_field : {0x8000u, 0x5A3Cu, 0xC123u, 0x0100u, 0xFFFFu}) {
        const int16_t history[4] = {-1200, 3400, -5600, 7800};
        const uint16_t phase = 0x1234;
        // The command writes its final history and phase back to this block, so it is filled anew
        // for each pitch. Phase 0x1234 starts in table row 4, between two samples.
        put_samples(state, {history[0], history[1], history[2], history[3], static_cast<int16_t>(phase)});
        // Input at 0x40 (history sits in the 8 bytes below it), output at 0x400.
        const std::vector<uint32_t> list = {
            cmd(8, 0x0040), 0x00000190, cmd(4), src,                   // 400 bytes of input
            cmd(8, 0x0040), 0x040000A0, cmd(5, pitch_field), state,    // 80 outputs
            cmd(8, 0x0000), 0x040000A0, cmd(6), out,
        };
        run_task(list);
        const auto expected = Reference::resample(history, input, pitch_field * 2, phase, 80);
        EXPECT_EQ(saved(out, 80), expected) << std::hex << pitch_field;
        // Guards against a match of two silent buffers.
        EXPECT_NE(expected[79], 0);
    }
}

TEST_F(HleKnownAnswers, EnvelopeRampsIntoDryAndWetBuses) {
    std::vector<int16_t> input(160);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<int16_t>(20000 - 250 * static_cast<int>(i));
    put_samples(src, input);
    // Left rises and right falls, so both directions of the target test are used. The rates are
    // 1.125 and 0.75 per block of eight samples.
    const int16_t vol[2] = {0x1000, 0x7000}, tgt[2] = {0x6000, 0x0800};
    const int32_t rate[2] = {0x00012000, 0x0000C000};
    const int16_t dry = 0x5000, wet = -0x3000;
    // Input 0x000, dry L 0x200, dry R 0x340, wet L 0x480, wet R 0x5C0; 320 bytes each.
    const std::vector<uint32_t> list = {
        cmd(2, 0x200), 0x500,
        cmd(8, 0x0000), 0x00000140, cmd(4), src,
        cmd(8, 0x080340), 0x048005C0, cmd(8, 0x0000), 0x02000140,
        cmd(9, 0x060000 | static_cast<uint16_t>(vol[0])), 0, cmd(9, 0x040000 | static_cast<uint16_t>(vol[1])), 0,
        cmd(9, 0x020000 | static_cast<uint16_t>(tgt[0])), static_cast<uint32_t>(rate[0]),
        cmd(9, 0x000000 | static_cast<uint16_t>(tgt[1])), static_cast<uint32_t>(rate[1]),
        cmd(9, 0x080000 | static_cast<uint16_t>(dry)), static_cast<uint16_t>(wet),
        cmd(3, 0x090000), state,
        cmd(8, 0x0000), 0x02000500, cmd(6), out,  // the four buses, one after the other
    };
    run_task(list);
    // The list clears 0x500 bytes, four buses of 320, before the command adds into them. Flags 9
    // are init and wet output together, hence the true passed here.
    const auto e = Reference::envelope(input, dry, wet, vol, tgt, rate, true, 320);
    const auto got = saved(out, 640);
    auto bus = [&](int k) { return std::vector<int16_t>(got.begin() + 160 * k, got.begin() + 160 * (k + 1)); };
    EXPECT_EQ(bus(0), e.dl);
    EXPECT_EQ(bus(1), e.dr);
    EXPECT_EQ(bus(2), e.wl);
    EXPECT_EQ(bus(3), e.wr);
    EXPECT_NE(e.wr[150], 0);
    EXPECT_NE(e.dl[3], e.dl[150]);  // the volume ramps
}

// The filter over several lists in a row, each taking its input from guest
// memory and saving its output there. A command without the init flag starts
// from the samples at A+4 and A+6 of the block the one before it stored; the
// block holds the last four outputs, oldest first, as two guest words.
TEST_F(HleKnownAnswers, PoleFilterCarriesItsLastOutputsFromListToList) {
    // One filter command, run in a list of its own so that anything it needs from the one before
    // must have survived between tasks.
    struct Command {
        uint16_t gain;  // 2.14, unsigned
        bool init;
        bool codebook;  // the list loads the coefficients again first
    };
    struct Case {
        const char* name;
        uint32_t in, out;  // BUFFERS fields
        uint16_t count;
        std::array<int16_t, 4> block;  // the halfwords at A .. A+6 before the first list
        std::vector<Command> commands;
    };
    // The starting blocks are nonzero even where the first command has the init flag, so wrongly
    // reading them would change the output. The counts 40 and 17 cover rounding, to 48 and 32
    // bytes.
    const Case cases[] = {
        {"in place, coefficients each list, as the reverb's low-pass emits it",
         0x100, 0x100, 32, {-7001, 6007, -5003, 4001},
         {{0x2C00, true, true}, {0x2C00, false, true}, {0x2C00, false, true}}},
        {"coefficients once, the second half scaled again by each gain; count rounded up",
         0x000, 0x200, 40, {1234, -2345, 3456, -4567},
         {{0x4123, true, true}, {0x3A7C, false, false}, {0x47D1, false, false}}},
        {"from a block already in memory, with a gain above 0x7FFF",
         0x080, 0x380, 17, {-2221, 3313, -4447, 5581},
         {{0x9E00, false, true}, {0x5B40, false, true}}},
    };
    const int16_t h1[8] = {5210, -3370, 2890, -1460, 4120, -2750, 1830, -990};
    const int16_t h2_loaded[8] = {2330, -1870, 1410, -2620, 960, -1190, 2070, -640};
    std::vector<int16_t> coefficients(h1, h1 + 8);
    coefficients.insert(coefficients.end(), h2_loaded, h2_loaded + 8);
    put_samples(book, coefficients);

    const uint32_t block = state;
    const auto word = [&](uint32_t a) { return portrt::read_u32(rdram(), 0x80000000 + a); };
    // The halfword at the lower guest address is the high half of the word.
    const auto pair = [](int16_t high, int16_t low) {
        return (uint32_t{static_cast<uint16_t>(high)} << 16) | static_cast<uint16_t>(low);
    };
    int case_index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++case_index;
        const uint16_t rounded = static_cast<uint16_t>((c.count + 15) & 0xFFF0);
        const std::size_t samples = rounded / 2;
        // Marker words on both sides of the eight-byte block reveal a store that is too long or
        // misplaced.
        portrt::write_u32(rdram(), 0x80000000 + block - 4, 0xA1B2C3D4);
        portrt::write_u32(rdram(), 0x80000000 + block + 8, 0x5E6F7081);
        portrt::write_u32(rdram(), 0x80000000 + block, pair(c.block[0], c.block[1]));
        portrt::write_u32(rdram(), 0x80000000 + block + 4, pair(c.block[2], c.block[3]));

        std::array<int16_t, 4> carried = c.block;
        // Each case loads its coefficients in its first list.
        ASSERT_TRUE(c.commands.front().codebook);
        // This lives across the lists of a case, as the program's codebook does: Reference::pole
        // leaves it scaled, and a command without a reload starts from those values.
        int16_t h2[8] = {};
        for (std::size_t k = 0; k < c.commands.size(); ++k) {
            const Command& f = c.commands[k];
            SCOPED_TRACE("list " + std::to_string(k));
            // Every input sample of the case differs from every other.
            std::vector<int16_t> x(samples);
            for (std::size_t i = 0; i < samples; ++i) {
                const uint32_t n = static_cast<uint32_t>(1000 * case_index + 64 * k + i);
                // 8191 is prime and the values of n within a case are distinct and lie less than
                // 8191 apart, so their remainders differ too. A sample taken from a wrong position
                // therefore shows.
                x[i] = static_cast<int16_t>(static_cast<int>((n * 7919) % 8191) - 4096);
            }
            put_samples(src, x);

            const uint32_t buffers = c.out << 16;
            std::vector<uint32_t> list = {cmd(8, c.in), buffers | rounded, cmd(4), src};
            if (f.codebook) list.insert(list.end(), {cmd(11, 32), book});
            // The filter gets the unrounded count, while the load before it and the save after it
            // use the rounded one, so the save shows whether the filter really completed the last
            // block.
            list.insert(list.end(), {cmd(8, c.in), buffers | c.count,
                                     cmd(14, (f.init ? 0x010000u : 0u) | f.gain), block,
                                     cmd(8, c.in), buffers | rounded, cmd(6), out});
            run_task(list);

            // Must come before the reference call: a reload undoes the scaling of earlier lists.
            if (f.codebook) std::memcpy(h2, h2_loaded, sizeof h2);
            const int16_t l1 = f.init ? int16_t{0} : carried[2], l2 = f.init ? int16_t{0} : carried[3];
            // The two carried samples differ, so taking them in the other order shows.
            if (!f.init) {
                ASSERT_NE(l1, l2);
            }
            // The call changes h2, so it has to run exactly once per list.
            const auto y = Reference::pole(x, f.gain, h1, h2, l1, l2);
            EXPECT_EQ(saved(out, samples), y);

            // The expected history is taken from the reference, not read back from guest memory,
            // so an error in one list cannot hide in the next.
            for (int q = 0; q < 4; ++q) carried[q] = y[samples - 4 + q];
            EXPECT_EQ(word(block), pair(carried[0], carried[1]))
                << std::hex << "0x" << word(block) << " for 0x" << pair(carried[0], carried[1]);
            EXPECT_EQ(word(block + 4), pair(carried[2], carried[3]))
                << std::hex << "0x" << word(block + 4) << " for 0x" << pair(carried[2], carried[3]);
            EXPECT_EQ(word(block - 4), 0xA1B2C3D4u);
            EXPECT_EQ(word(block + 8), 0x5E6F7081u);
        }
    }
}

TEST_F(HleKnownAnswers, MixOfTwoBuffersThenInterleaveAndSave) {
    std::vector<int16_t> a(160), b(160);
    // Both ramps stay within 16 bits: a ends at 31759 and b at -31123.
    for (int i = 0; i < 160; ++i) {
        a[i] = static_cast<int16_t>(i * 401 - 32000);
        b[i] = static_cast<int16_t>(32000 - i * 397);
    }
    put_samples(src, a);
    put_samples(src + 0x200, b);
    // -0.75 with 15 fraction bits; as a field it is 0xA000, which MIX has to read as signed.
    const int16_t gain = -0x6000;
    const std::vector<uint32_t> list = {
        cmd(8, 0x0000), 0x00000140, cmd(4), src,           // a at 0x000
        cmd(8, 0x0140), 0x00000140, cmd(4), src + 0x200,   // b at 0x140
        cmd(8, 0x0000), 0x00000140,
        cmd(12, static_cast<uint16_t>(gain)), 0x00000140,  // a scaled into b
        cmd(8, 0x0000), 0x02800140, cmd(13), 0x00000140,   // interleave a, b at 0x280
        cmd(8, 0x0000), 0x02800280, cmd(6), out,
    };
    run_task(list);
    // 160 samples per side, interleaved, are 320 samples or 0x280 bytes, which is why the save
    // uses twice the count of the interleave.
    const auto got = saved(out, 320);
    for (int i = 0; i < 160; ++i) {
        // For i = 0 the scaled sample is -0.75 * -32000 = 24000; added to 32000 it exceeds the
        // range and saturates at 32767. The left channel is compared with a itself, since MIX must
        // leave its source unchanged.
        const int16_t mixed = clamp16(b[i] + ((gain * a[i]) >> 15));
        ASSERT_EQ(got[2 * i], a[i]) << i;
        ASSERT_EQ(got[2 * i + 1], mixed) << i;
    }
}

}  // namespace
