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

int16_t clamp16(int64_t x) { return static_cast<int16_t>(x < -32768 ? -32768 : x > 32767 ? 32767 : x); }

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
    const Form forms[] = {{"sse2", skf::alist::mix_gain_sse2, true},
                          {"avx2", skf::alist::mix_gain_avx2, __builtin_cpu_supports("avx2") != 0}};
    for (const auto& form : forms) {
        if (!form.available) continue;
        for (uint32_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u, 160u}) {
            for (int16_t gain : {int16_t{-32768}, int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{12345}, int16_t{32767}}) {
                // Extremes first so that every lane position of the first
                // vector sees -32768 squared and the clamps.
                auto in = noise(n, n * 31u + static_cast<uint16_t>(gain));
                auto bus = noise(n, n * 17u + 3u);
                for (uint32_t i = 0; i < n && i < 16; ++i) {
                    in[i] = i % 2 ? int16_t{32767} : int16_t{-32768};
                    bus[i] = i % 4 < 2 ? int16_t{32767} : int16_t{-32768};
                }
                std::vector<int16_t> expected(n);
                for (uint32_t i = 0; i < n; ++i) expected[i] = clamp16(bus[i] + ((in[i] * gain) >> 15));
                // One sample in, so the vector loads are not aligned.
                std::vector<uint8_t> bytes(2 * n + 2);
                for (uint32_t i = 0; i < n; ++i) std::memcpy(bytes.data() + 2 + 2 * i, &bus[i], 2);
                form.mix(bytes.data() + 2, in.data(), n, gain);
                std::vector<int16_t> got(n);
                for (uint32_t i = 0; i < n; ++i) std::memcpy(&got[i], bytes.data() + 2 + 2 * i, 2);
                EXPECT_EQ(got, expected) << form.name << " n=" << n << " gain=" << gain;
            }
        }
    }
}

class HleAudioWideResample : public ::testing::Test {
protected:
    void SetUp() override {
        st_ = std::make_unique<HleAudioState>();
        std::memset(st_.get(), 0, sizeof(HleAudioState));
        st_->rdram = space_.rdram();
        st_->dmem = portrt::dmem;
    }
    HleAudioState& st() { return *st_; }
    uint8_t* rdram() const { return space_.rdram(); }
    int16_t work_sample(uint32_t off) const {
        int16_t v;
        std::memcpy(&v, st_->work + ((off & 0xFFF) ^ 2), 2);
        return v;
    }
    void set_work_sample(uint32_t off, int16_t v) { std::memcpy(st_->work + ((off & 0xFFF) ^ 2), &v, 2); }

    test_support::GuestSpace space_;
    std::unique_ptr<HleAudioState> st_;
};

// Every output of the command from the four-tap formula with the phase
// stepped one output at a time, and the state block it leaves.
TEST_F(HleAudioWideResample, OutputsAndStateMatchTheFormulaAtAnyOffsetAndCount) {
    constexpr uint32_t block = 0x200800;
    for (uint32_t in : {0x100u, 0x102u, 0x106u}) {
        for (uint32_t outputs : {1u, 7u, 8u, 9u, 17u, 83u, 160u}) {
            for (uint32_t pitch : {0u, 0x2u, 0xB479u * 2, 0x10000u, 0x1FFFEu}) {
                for (uint32_t out : {0x800u, 0x802u}) {
                    const int16_t history[4] = {-1200, 3400, -32768, 32767};
                    const uint16_t phase0 = 0xFC01;
                    for (int k = 0; k < 4; ++k) portrt::write_u16(rdram(), 0x80000000 + block + 2 * k, static_cast<uint16_t>(history[k]));
                    portrt::write_u16(rdram(), 0x80000000 + block + 8, phase0);
                    const auto input = noise(2 * outputs + 4, in + outputs + pitch);
                    for (std::size_t k = 0; k < input.size(); ++k) set_work_sample(in + 2 * static_cast<uint32_t>(k), input[k]);
                    for (uint32_t k = 0; k < outputs + 8; ++k) set_work_sample(out + 2 * k, 0x5555);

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
                        EXPECT_EQ(portrt::read_s16(rdram(), 0x80000000 + block + 2 * k), line[pos + k]) << where << " k=" << k;
                    }
                    EXPECT_EQ(portrt::read_u16(rdram(), 0x80000000 + block + 8), phase) << where;
                }
            }
        }
    }
}

}  // namespace
