/*
 * Checks the audio calls from both ends: the guest side is entered with arguments in registers,
 * while fake device callbacks record what comes out. Both meet in the global device, which a test
 * resets before it installs callbacks and calls in. One test follows rate and buffer from guest to
 * device, the other the arithmetic for the bytes still to play.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hostos/audio.hpp"
#include "hostos/callbacks.hpp"
#include "portrt/memory.hpp"
#include "support/guest_space.hpp"

using namespace hostos;

namespace {

struct FakeDevice {
    std::vector<std::pair<int16_t*, std::size_t>> queued;
    std::vector<uint32_t> rates;
    std::size_t frames = 0;
};
FakeDevice device;

void queue_samples(int16_t* samples, std::size_t count) { device.queued.emplace_back(samples, count); }
std::size_t frames_remaining() { return device.frames; }
void set_frequency(uint32_t hz) { device.rates.push_back(hz); }

// Enters fn as the game would, on a fresh register context. v0 starts at 0x77, so an expected 0
// proves that the function wrote its result.
uint64_t call(portrt::GuestFunction* fn, uint8_t* rdram, uint32_t a0 = 0, uint32_t a1 = 0) {
    portrt::RegisterContext ctx;
    portrt::reset_context(&ctx);
    ctx.gpr[portrt::reg::a0] = portrt::sign_extend32(a0);
    ctx.gpr[portrt::reg::a1] = portrt::sign_extend32(a1);
    ctx.gpr[portrt::reg::v0] = 0x77;
    fn(rdram, &ctx);
    return ctx.gpr[portrt::reg::v0];
}

}  // namespace

TEST(AudioInterface, RateAndBufferHandOver) {
    test_support::GuestSpace space;
    uint8_t* rdram = space.rdram();
    device = FakeDevice{};
    set_audio_callbacks({queue_samples, frames_remaining, set_frequency});

    init_audio();
    EXPECT_EQ(get_output_frequency(), 48000u);
    EXPECT_EQ(call(audio_set_frequency_portrt, rdram, 32000), 32000u);
    EXPECT_EQ(get_output_frequency(), 32000u);
    EXPECT_EQ(device.rates, (std::vector<uint32_t>{48000, 32000}));

    EXPECT_EQ(call(audio_set_next_buffer_portrt, rdram, 0x80200000, 1), 0u);
    EXPECT_TRUE(device.queued.empty()) << "a single byte is no sample";
    EXPECT_EQ(call(audio_set_next_buffer_portrt, rdram, 0x80200000, 4000), 0u);
    ASSERT_EQ(device.queued.size(), 1u);
    EXPECT_EQ(device.queued[0].first, reinterpret_cast<int16_t*>(rdram + 0x200000)) << "passed in place";
    // Lengths arrive in bytes and leave in 16-bit samples: 4000 / 2 = 2000.
    EXPECT_EQ(device.queued[0].second, 2000u);
}

TEST(AudioInterface, RemainingBytesLeaveOutOneFrameOfOutput) {
    test_support::GuestSpace space;
    struct Case {
        bool slots;
        uint32_t rate;
        std::size_t frames;
        uint64_t bytes;
    };
    // Expected is frames * 4 minus rate / 60, floored at 0: 1200 * 4 = 4800, less 32000 / 60 =
    // 533, gives 4267. Without slots 100 takes the place of the frame bytes.
    const Case cases[] = {
        {true, 32000, 1200, 4267},  // 4800 - 533
        {true, 48000, 1000, 3200},  // 4000 - 800
        {true, 48000, 200, 0},      // less than a frame's worth: 0
        {true, 48000, 0, 0},
        {false, 48000, 0, 0},       // 100 - 800, floored
        {false, 3000, 0, 50},       // 100 - 50
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.frames << " frames");
        device = FakeDevice{};
        device.frames = c.frames;
        set_audio_callbacks(c.slots ? AudioCallbacks{queue_samples, frames_remaining, set_frequency}
                                    : AudioCallbacks{nullptr, nullptr, nullptr});
        set_audio_frequency(c.rate);
        EXPECT_EQ(get_remaining_audio_bytes(), c.bytes);
        EXPECT_EQ(call(audio_get_length_portrt, space.rdram()), c.bytes);
    }
    // Without slots the buffer is dropped and only the stored rate changes.
    call(audio_set_next_buffer_portrt, space.rdram(), 0x80200000, 400);
    // The last case reset device, so an empty queue here speaks for the call just above.
    EXPECT_TRUE(device.queued.empty());
    EXPECT_EQ(get_output_frequency(), 3000u);
}
