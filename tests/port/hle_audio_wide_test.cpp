// The wide forms of the interpreter's inner loops against the plain formulas:
// odd counts, offsets that are not word-aligned, and the extreme products.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../../port/src/hle_audio_work.hpp"
#include "portrt/memory.hpp"
#include "portrt/rsp.hpp"
#include "skf/hle_audio.hpp"
#include "support/guest_space.hpp"

namespace {

using skf::HleAudioState;

// The 64-bit parameter lets callers pass sums that are already out of range. A bus sample of 32767
// plus a mixed 32768 arrives as 65535 and comes back as 32767.
int16_t clamp16(int64_t x) { return static_cast<int16_t>(x < -32768 ? -32768 : x > 32767 ? 32767 : x); }

// A linear congruential generator in wrapping 32-bit arithmetic, so one seed gives the same
// samples on every run and a failure can be repeated. The upper half of the state is used because
// the low bits of such a generator repeat after short periods.
std::vector<int16_t> noise(std::size_t n, uint32_t seed) {
    std::vector<int16_t> v(n);
    for (auto& s : v) {
        seed = seed * 1103515245u + 12345u;
        s = static_cast<int16_t>(seed >> 16);
    }
    return v;
}

using MixGain = void (*)(uint8_t*, const int16_t*, uint32_t, int16_t);

TEST(HleAudioWide, BusMixMatchesTheFormulaForEveryCountAndGain) {
    struct Form {
        const char* name;
        MixGain mix;
        bool available;
    };
    // The AVX2 form is asked for at run time, since calling it on a processor without those
    // instructions would end the test program. SSE2 belongs to the x86-64 baseline and needs no
    // check.
    const Form forms[] = {{"sse2", skf::alist::mix_gain_sse2, true},
                          {"avx2", skf::alist::mix_gain_avx2, __builtin_cpu_supports("avx2") != 0}};
    for (const auto& form : forms) {
        if (!form.available) continue;
        // Eight samples fill a 128-bit register and sixteen a 256-bit one, so the counts sit on
        // and around those multiples to reach both the vector part and the leftovers.
        for (uint32_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 160u}) {
            for (int16_t gain :
                 {int16_t{-32768}, int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{12345}, int16_t{32767}}) {
                // Extremes first so that every lane position of the first
                // vector sees -32768 squared and the clamps.
                auto in = noise(n, n * 31u + static_cast<uint16_t>(gain));
                auto bus = noise(n, n * 17u + 3u);
                // Four neighbouring samples cover the four sign pairings: input alternates by one
                // and bus by two, giving (-32768, 32767), (32767, 32767), (-32768, -32768) and
                // (32767, -32768).
                for (uint32_t i = 0; i < n && i < 16; ++i) {
                    in[i] = i % 2 ? int16_t{32767} : int16_t{-32768};
                    bus[i] = i % 4 < 2 ? int16_t{32767} : int16_t{-32768};
                }
                std::vector<int16_t> expected(n);
                // The product is shifted but not clamped before the addition. With input and gain
                // both -32768 it is 2^30, shifted to 32768, which does not fit 16 bits; added to a
                // bus of -32768 the result must be 0, not -1.
                for (uint32_t i = 0; i < n; ++i) expected[i] = clamp16(bus[i] + ((in[i] * gain) >> 15));
                // One sample in, so the vector loads are not aligned.
                std::vector<uint8_t> bytes(2 * n + 2);
                for (uint32_t i = 0; i < n; ++i) std::memcpy(bytes.data() + 2 + 2 * i, &bus[i], 2);
                // The mix works in place: the bus is both an operand and the destination, which is
                // why expected was computed from the separate copy.
                form.mix(bytes.data() + 2, in.data(), n, gain);
                std::vector<int16_t> got(n);
                for (uint32_t i = 0; i < n; ++i) std::memcpy(&got[i], bytes.data() + 2 + 2 * i, 2);
                EXPECT_EQ(got, expected) << form.name << " n=" << n << " gain=" << gain;
            }
        }
    }
}

class HleAudioWideWork : public ::testing::Test {
protected:
    void SetUp() override {
        st_ = std::make_unique<HleAudioState>();
        // This has to come before the two pointers are set, or it would wipe them.
        std::memset(st_.get(), 0, sizeof(HleAudioState));
        st_->rdram = space_.rdram();
        st_->dmem = portrt::dmem;
    }
    HleAudioState& st() { return *st_; }
    uint8_t* rdram() const { return space_.rdram(); }
    // Work offsets wrap at 4 KB, and the XOR swaps the two samples within each 32-bit word: offset
    // 0x100 is stored at 0x102 and offset 0x102 at 0x100.
    int16_t work_sample(uint32_t off) const {
        int16_t v;
        std::memcpy(&v, st_->work + ((off & 0xFFF) ^ 2), 2);
        return v;
    }
    void set_work_sample(uint32_t off, int16_t v) { std::memcpy(st_->work + ((off & 0xFFF) ^ 2), &v, 2); }

    // Declared ahead of st_ so that it is destroyed after it, as the state holds a pointer into
    // this memory.
    test_support::GuestSpace space_;
    std::unique_ptr<HleAudioState> st_;
};

// Every output of the command from the four-tap formula with the phase
// stepped one output at a time, and the state block it leaves.
TEST_F(HleAudioWideWork, OutputsAndStateMatchTheFormulaAtAnyOffsetAndCount) {
    constexpr uint32_t block = 0x200800;
    for (uint32_t in : {0x100u, 0x102u, 0x106u}) {
        for (uint32_t outputs : {1u, 7u, 8u, 9u, 17u, 83u, 160u}) {
            // Pitch is a step in 1/65536 of an input sample. Zero repeats one position, 0x10000
            // moves one sample per output, 0xB479 * 2 about 1.41, and 0x1FFFE just under two.
            for (uint32_t pitch : {0u, 0x2u, 0xB479u * 2, 0x10000u, 0x1FFFEu}) {
                for (uint32_t out : {0x800u, 0x802u}) {
                    const int16_t history[4] = {-1200, 3400, -32768, 32767};
                    // The top six bits pick the table row, so this starts in row 63, the last one.
                    // With pitch 0x1FFFE the first step gives 0x2FBFF: two samples forward and a
                    // phase of 0xFBFF, row 62.
                    const uint16_t phase0 = 0xFC01;
                    for (int k = 0; k < 4; ++k) {
                        portrt::write_u16(rdram(), 0x80000000 + block + 2 * k, static_cast<uint16_t>(history[k]));
                    }
                    portrt::write_u16(rdram(), 0x80000000 + block + 8, phase0);
                    // A step advances at most two samples, so 2 * outputs + 4 inputs behind the
                    // four history samples cover every tap and the four samples saved at the end.
                    const auto input = noise(2 * outputs + 4, in + outputs + pitch);
                    for (uint32_t k = 0; k < input.size(); ++k) set_work_sample(in + 2 * k, input[k]);
                    // The marker runs eight samples past the output, so a store beyond the
                    // requested count shows up.
                    for (uint32_t k = 0; k < outputs + 8; ++k) set_work_sample(out + 2 * k, 0x5555);

                    // History and input form one continuous line, so the first outputs filter
                    // across the join between the saved samples and the new ones.
                    std::vector<int16_t> line(history, history + 4);
                    line.insert(line.end(), input.begin(), input.end());
                    std::vector<int16_t> expected;
                    uint32_t pos = 0, phase = phase0;
                    for (uint32_t i = 0; i < outputs; ++i) {
                        const auto& c = skf::alist_resample_table[phase >> 10];
                        int64_t acc = 0;
                        for (int k = 0; k < 4; ++k) acc += int64_t{line[pos + k]} * c[k];
                        expected.push_back(clamp16(acc >> 15));
                        phase += pitch;
                        pos += phase >> 16;
                        phase &= 0xFFFF;
                    }

                    skf::alist_resample(&st(), false, false, out, in, 2 * outputs, pitch, block);
                    std::vector<int16_t> got(outputs);
                    for (uint32_t i = 0; i < outputs; ++i) got[i] = work_sample(out + 2 * i);
                    const auto where = ::testing::Message() << std::hex << "in=" << in << " out=" << out
                                                            << " pitch=" << pitch << std::dec << " outputs=" << outputs;
                    EXPECT_EQ(got, expected) << where;
                    EXPECT_EQ(work_sample(out + 2 * outputs), 0x5555) << where;
                    for (int k = 0; k < 4; ++k) {
                        // The block must hold the four samples at the final position, not the last
                        // four inputs, because a following call would start its taps there.
                        EXPECT_EQ(portrt::read_s16(rdram(), 0x80000000 + block + 2 * k), line[pos + k])
                            << where << " k=" << k;
                    }
                    EXPECT_EQ(portrt::read_u16(rdram(), 0x80000000 + block + 8), phase) << where;
                }
            }
        }
    }
}

// The decoder's frames in both forms against the prediction formula in 32-bit
// wrapping sums, with a codebook of extremes, every scale and header indices
// above 7, from an odd work offset into one that is not word-aligned.
TEST_F(HleAudioWideWork, AdpcmFramesMatchTheFormulaInBothForms) {
    using Frames = void (*)(HleAudioState*, uint32_t, uint32_t, uint32_t, const int16_t*, int16_t*);
    struct Form {
        const char* name;
        Frames frames;
        bool available;
    };
    const Form forms[] = {{"sse2", skf::alist::adpcm_frames_sse2, true},
                          {"avx2", skf::alist::adpcm_frames_avx2, __builtin_cpu_supports("avx2") != 0}};
    // Eight predictors of sixteen coefficients: eight for the older of the two previous samples,
    // then eight for the newer.
    int16_t book[128];
    const auto values = noise(128, 77);
    for (int k = 0; k < 128; ++k) book[k] = k % 5 == 0 ? int16_t{-32768} : k % 7 == 0 ? int16_t{32767} : values[k];
    constexpr uint32_t frames = 16;
    std::vector<uint8_t> stream(9 * frames);
    const auto bytes = noise(stream.size(), 99);
    for (uint32_t f = 0; f < frames; ++f) {
        // Multiplying by 5 modulo 16 visits every value once, so all header indices occur; frame 3
        // gets 0x3F, scale 3 and index 15, which selects predictor 7.
        stream[9 * f] = static_cast<uint8_t>((f << 4) | (f * 5 % 16));  // scale f, index above 7 for half
        // Every third frame is filled with nibble 8, the most negative residual, -8.
        for (int j = 1; j < 9; ++j) stream[9 * f + j] = static_cast<uint8_t>(f % 3 == 0 ? 0x88 : bytes[9 * f + j]);
    }
    const int16_t start[16] = {-32768, 32767, -32768, 32767, 1, -1, 1000, -1000,
                               0,      5,     -32768, -32768, 32767, 32767, -32768, -32768};

    // The formula, sample by sample.
    std::vector<int16_t> expected;
    int16_t last[16];
    std::memcpy(last, start, sizeof last);
    for (uint32_t f = 0; f < frames; ++f) {
        const int scale = stream[9 * f] >> 4, index = stream[9 * f] & 7;
        const int16_t* b1 = book + 16 * index;
        const int16_t* b2 = b1 + 8;
        int32_t r[16];
        for (int j = 0; j < 16; ++j) {
            const int byte = stream[9 * f + 1 + j / 2], nib = (j & 1) ? byte & 0xF : byte >> 4;
            // Nibbles 8 to 15 stand for -8 to -1. Scales above 12 act as 12, so the lowest
            // residual is -8 * 4096 = -32768. Multiplying avoids shifting a negative number left.
            r[j] = (nib >= 8 ? nib - 16 : nib) * (1 << (scale < 12 ? scale : 12));
        }
        for (int half = 0; half < 2; ++half) {
            // The first half predicts from the end of the previous frame, the second from samples
            // 6 and 7 of this frame, so the first half must be copied into last before the second
            // begins.
            const int32_t p1 = half ? last[6] : last[14], p2 = half ? last[7] : last[15];
            int16_t res[8];
            for (int i = 0; i < 8; ++i) {
                // Unsigned terms make the wrap well defined. Two products of -32768 squared add up
                // to 2^31, which turns into -2^31 as a signed value and clamps to -32768 instead
                // of 32767.
                uint32_t acc = static_cast<uint32_t>(r[8 * half + i]) * 2048u + static_cast<uint32_t>(b1[i] * p1) +
                               static_cast<uint32_t>(b2[i] * p2);
                // Within a half the feedback runs over the scaled residuals, not the clamped
                // results: sample 2 adds b2[1] * r[0] and b2[0] * r[1].
                for (int j = 0; j < i; ++j) acc += static_cast<uint32_t>(b2[i - 1 - j] * r[8 * half + j]);
                res[i] = clamp16(static_cast<int32_t>(acc) >> 11);
            }
            std::memcpy(last + 8 * half, res, sizeof res);
        }
        expected.insert(expected.end(), last, last + 16);
    }

    constexpr uint32_t in = 0x101, out = 0x402;
    for (const auto& form : forms) {
        if (!form.available) continue;
        // Clearing the work area keeps the second form from passing on output left by the first.
        std::memset(st().work, 0, sizeof st().work);
        // Bytes are reversed within each word, the byte-sized counterpart of the sample swap:
        // offset 0x101 is stored at 0x102.
        for (uint32_t k = 0; k < stream.size(); ++k) st().work[((in + k) & 0xFFF) ^ 3] = stream[k];
        int16_t state[16];
        std::memcpy(state, start, sizeof state);
        form.frames(&st(), out, in, 32 * frames, book, state);
        std::vector<int16_t> got(16 * frames);
        // Decoded samples begin 32 bytes, one frame, after out. What lies in those first 32 bytes
        // is not compared.
        for (uint32_t i = 0; i < got.size(); ++i) got[i] = work_sample(out + 32 + 2 * i);
        EXPECT_EQ(got, expected) << form.name;
        // The state must end as the last decoded frame, whose final two samples the next
        // prediction needs.
        EXPECT_EQ(std::vector<int16_t>(state, state + 16), std::vector<int16_t>(expected.end() - 16, expected.end()))
            << form.name;
    }
}

}  // namespace
