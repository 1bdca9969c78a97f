/*
 * Tests the path from the game's 16-bit stereo buffers through resampling, gain and channel swap
 * to the float frames queued on an SDL device. The fixture selects SDL's dummy driver and clears
 * the audio variables, then `open` starts an output and pauses its device, which makes queue sizes
 * exact. Tests either call `render` to look at converted samples directly or call `queue_samples`
 * and compare the SDL queue with the counters in `stats`. Several run once per resampler, because
 * "stream" and "old" differ in their queue limits and in how they handle a failed converter.
 */
#include "skf/audio.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Environment variables belong to the whole process, so they are cleared before and after each
// test to keep one test's mode or headroom out of the next.
class Audio : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SKF_AUDIO");
        unsetenv("SKF_AUDIO_HEADROOM");
    }
    void TearDown() override {
        unsetenv("SKF_AUDIO");
        unsetenv("SKF_AUDIO_HEADROOM");
    }

    // An open output with its device paused, so that the queue only changes
    // when the test changes it. Returns what init printed.
    std::unique_ptr<skf::AudioOutput> open(const char* mode, std::string* printed = nullptr) {
        // Set before the output is constructed and initialised, so the choice is in place whenever
        // it is read. A null mode leaves the variable alone, which means unset only if the caller
        // has not set it earlier.
        if (mode) setenv("SKF_AUDIO", mode, 1);
        auto out = std::make_unique<skf::AudioOutput>();
        testing::internal::CaptureStdout();
        out->init();
        // Flushes text still held in the stdio buffer, so that it lands in the capture and not in
        // later output.
        std::fflush(stdout);
        const std::string text = testing::internal::GetCapturedStdout();
        if (printed) *printed = text;
        EXPECT_NE(out->device(), 0u) << text;
        SDL_PauseAudioDevice(out->device(), 1);
        return out;
    }

    static void queue_device_frames(skf::AudioOutput& out, size_t frames) {
        // Two floats of 4 bytes make a frame, so a queued frame takes 8 bytes. Going straight to
        // SDL fills the queue without touching the output's own counters.
        std::vector<float> silence(frames * 2, 0.0f);
        ASSERT_EQ(SDL_QueueAudio(out.device(), silence.data(), static_cast<Uint32>(silence.size() * 4)), 0);
    }

    static void quiet_rate(skf::AudioOutput& out, uint32_t hz) {
        testing::internal::CaptureStdout();
        out.set_game_rate(hz);
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
    }
};

// The game's buffer as the host reads it: every stereo pair comes as (right, left).
const std::vector<int16_t> kKnownBuffer = {8192, 16384, -16384, 32767, 0, -32768, 4096, -8192};

}  // namespace

TEST_F(Audio, ModeComesFromTheEnvironment) {
    // The match is exact and case-sensitive: "OLD" and an empty value both fall back to the stream
    // resampler.
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "stream"}, {"old", "old"}, {"OLD", "stream"}, {"stream", "stream"}, {"", "stream"}};
    for (auto [mode, name] : cases) {
        std::string printed;
        auto out = open(mode, &printed);
        EXPECT_EQ(printed, std::string("[audio] device 48000 Hz, 512-frame buffer, driver dummy, ") + name +
                               " resampler\n");
        EXPECT_STREQ(out->stats().resampler, name);
        unsetenv("SKF_AUDIO");
    }
}

TEST_F(Audio, HeadroomAndVolume) {
    skf::AudioOutput out;
    // Settings are clamped to 0 through 16, so 40 becomes 16 and -3 becomes 0.
    const std::pair<int32_t, uint64_t> headroom[] = {{8, 8}, {2, 2}, {40, 16}, {-3, 0}};
    for (auto [in, want] : headroom) {
        out.set_headroom(in);
        EXPECT_EQ(out.headroom(), want) << in;
    }
    // The expected gain is the square of the volume fraction after clamping to 0 through 100: 50
    // gives 0.5 * 0.5 = 0.25, and 150 gives 1.
    const std::pair<int32_t, float> volume[] = {{50, 0.25f}, {0, 0.0f}, {100, 1.0f}, {150, 1.0f}, {-5, 0.0f}};
    for (auto [in, want] : volume) {
        out.set_volume(in);
        EXPECT_FLOAT_EQ(out.gain(), want) << in;
    }
    // The environment's headroom is taken as given, beyond the settings' limit.
    setenv("SKF_AUDIO_HEADROOM", "40", 1);
    auto env = open(nullptr);
    EXPECT_EQ(env->headroom(), 40u);
}

TEST_F(Audio, GainAndChannelSwapOnAKnownBuffer) {
    for (const char* mode : {"stream", "old"}) {
        auto out = open(mode);
        for (int32_t volume : {100, 50, 0}) {
            out->set_volume(volume);
            const float g = out->gain();
            const std::vector<float> got = out->render(kKnownBuffer.data(), kKnownBuffer.size());
            // Each value is divided by 32768 and each pair is swapped. The first pair (8192,
            // 16384) becomes 0.5, 0.25 before gain, and -32768 maps to exactly -1.
            const std::vector<float> want = {0.5f * g,  0.25f * g, 32767.0f / 32768.0f * g, -0.5f * g,
                                             -1.0f * g, 0.0f * g,  -0.25f * g,              0.125f * g};
            ASSERT_EQ(got.size(), want.size()) << mode;
            for (size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << mode << " " << i;
        }
        // An odd trailing value is left out.
        out->set_volume(100);
        // Five values hold two whole pairs, so four floats come out.
        EXPECT_EQ(out->render(kKnownBuffer.data(), 5).size(), 4u) << mode;
    }
}

TEST_F(Audio, QueuedSamplesAndCounters) {
    for (const char* mode : {"stream", "old"}) {
        auto out = open(mode);
        std::vector<int16_t> buffer(1600, 1000);  // 800 frames
        out->queue_samples(buffer.data(), buffer.size());
        // Game and device both run at 48000 Hz here, so 800 frames go in and 800 come out, at 8
        // bytes each.
        EXPECT_EQ(SDL_GetQueuedAudioSize(out->device()), 800u * 8) << mode;
        skf::AudioStats s = out->stats();
        EXPECT_EQ(s.frames_in, 800u);
        EXPECT_EQ(s.buffers, 1u);
        EXPECT_EQ(s.dropped, 0u);
        EXPECT_NEAR(s.queued_ms, 800.0 * 1000.0 / 48000.0, 1e-9);
        EXPECT_EQ(s.game_rate, 48000u);
        EXPECT_EQ(s.device_rate, 48000u);

        // Too large for any game buffer: counted as dropped and nothing else.
        std::vector<int16_t> huge(skf::AudioOutput::kMaxSamples, 0);
        out->queue_samples(huge.data(), huge.size());
        s = out->stats();
        EXPECT_EQ(s.dropped, 1u);
        EXPECT_EQ(s.buffers, 1u);
        EXPECT_EQ(s.frames_in, 800u);
    }
}

TEST_F(Audio, FullQueueDropsBuffers) {
    struct Case {
        const char* mode;
        size_t queued_frames;
        bool dropped;
    };
    // The rows bracket each mode's limit, which lies between 450 and 600 ms for "stream" and
    // between 100 and 200 ms for "old".
    const Case cases[] = {
        {"stream", 28800, true},   // 600 ms
        {"stream", 21600, false},  // 450 ms
        {"old", 9600, true},       // 200 ms
        {"old", 4800, false},      // 100 ms
    };
    for (const Case& c : cases) {
        auto out = open(c.mode);
        queue_device_frames(*out, c.queued_frames);
        std::vector<int16_t> buffer(512, 7);
        out->queue_samples(buffer.data(), buffer.size());
        EXPECT_EQ(out->stats().dropped, c.dropped ? 1u : 0u) << c.mode << " " << c.queued_frames;
        // The 512 values are 256 frames. A dropped buffer must leave the queue at its earlier
        // size, with no part of it added, yet it still counts in `buffers` below.
        EXPECT_EQ(SDL_GetQueuedAudioSize(out->device()), (c.queued_frames + (c.dropped ? 0 : 256)) * 8);
        EXPECT_EQ(out->stats().buffers, 1u);
    }
}

TEST_F(Audio, UnderrunsCountAfterThirtyBuffers) {
    auto out = open(nullptr);
    std::vector<int16_t> buffer(64, 1);
    // An empty queue is normal while playback starts, so the first 30 buffers find it empty
    // without counting an underrun; the 31st, queued after the loop, is the first that counts.
    for (int i = 0; i < 30; ++i) {
        SDL_ClearQueuedAudio(out->device());
        out->queue_samples(buffer.data(), buffer.size());
    }
    EXPECT_EQ(out->stats().underruns, 0u);
    SDL_ClearQueuedAudio(out->device());
    out->queue_samples(buffer.data(), buffer.size());
    EXPECT_EQ(out->stats().underruns, 1u);
    out->queue_samples(buffer.data(), buffer.size());  // the queue holds the previous buffer
    EXPECT_EQ(out->stats().underruns, 1u);
}

TEST_F(Audio, FramesRemaining) {
    struct Case {
        uint64_t pending;
        uint32_t game_rate, device_rate;
        uint64_t headroom;
        size_t want;
    };
    // `pending` is in device frames, the result in game frames, and headroom in sixtieths of a
    // second. For 1700 pending, 1700 * 32000 / 48000 gives 1133, and two headroom steps of 533
    // leave 67. For 3200 pending, 2133 - 1066 = 1067 is capped at one step, 533. Too little
    // pending gives 0 and does not wrap below zero, and a zero rate on either side must not divide
    // by zero.
    const Case cases[] = {
        {3200, 32000, 48000, 2, 533}, {1200, 32000, 48000, 2, 0},   {1700, 32000, 48000, 2, 67},
        {0, 48000, 48000, 0, 0},      {500, 48000, 48000, 0, 500},  {5000, 48000, 0, 0, 800},
        {100, 48000, 48000, 40, 0},   {99999, 0, 48000, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(skf::frames_remaining_for(c.pending, c.game_rate, c.device_rate, c.headroom), c.want) << c.pending;
    }

    skf::AudioOutput none;
    EXPECT_EQ(none.frames_remaining(), 0u);

    auto out = open(nullptr);
    quiet_rate(*out, 32000);
    out->set_headroom(2);
    // The queue already holds device-rate frames, so 3200 and 1200 repeat the first two table rows
    // through a real device queue.
    queue_device_frames(*out, 3200);
    EXPECT_EQ(out->frames_remaining(), 533u);
    SDL_ClearQueuedAudio(out->device());
    queue_device_frames(*out, 1200);
    EXPECT_EQ(out->frames_remaining(), 0u);
}

TEST_F(Audio, GameRateChangeRebuildsTheConverter) {
    for (const char* mode : {"stream", "old"}) {
        auto out = open(mode);
        testing::internal::CaptureStdout();
        out->set_game_rate(32000);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "[audio] game output rate 32000 Hz\n");
        EXPECT_EQ(out->stats().game_rate, 32000u);
        // 3200 frames at 32 kHz come out as about 4800 frames at 48 kHz (the
        // resampler may hold a few back).
        std::vector<int16_t> buffer(6400, 100);
        // Two renders in a row let frames held back by the first come out in the second. The ideal
        // total is 9600; a converter left at 48000 Hz would give only 6400 and fail the lower
        // bound.
        size_t frames = out->render(buffer.data(), buffer.size()).size() / 2;
        frames += out->render(buffer.data(), buffer.size()).size() / 2;
        EXPECT_GT(frames, 8000u) << mode;
        EXPECT_LE(frames, 9700u) << mode;
    }
}

TEST_F(Audio, ConverterFailure) {
    // A rate SDL cannot convert from: the stream path ignores buffers, the old
    // path drops them instead of playing them at the wrong rate.
    for (const char* mode : {"stream", "old"}) {
        auto out = open(mode);
        testing::internal::CaptureStderr();
        // This call captures stdout while stderr is being captured too, which works because gtest
        // keeps a separate capture for each stream.
        quiet_rate(*out, 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string(mode) == "stream" ? "[audio] SDL_NewAudioStream failed: "
                                                          : "[audio] SDL_BuildAudioCVT failed: "),
                  std::string::npos)
            << err;
        std::vector<int16_t> buffer(256, 5);
        out->queue_samples(buffer.data(), buffer.size());
        const skf::AudioStats s = out->stats();
        // Nothing may reach the queue in either mode. The buffer still counts as received, but
        // only "old" reports it as dropped.
        EXPECT_EQ(SDL_GetQueuedAudioSize(out->device()), 0u) << mode;
        EXPECT_EQ(s.buffers, 1u);
        EXPECT_EQ(s.dropped, std::string(mode) == "old" ? 1u : 0u) << mode;
        EXPECT_EQ(out->frames_remaining(), 0u);
    }
}

TEST_F(Audio, WithoutADeviceEverythingIsHarmless) {
    // Replaces the fixture's driver for this test only, since `SetUp` selects "dummy" again for
    // the next one. The output is built by hand because `open` expects a working device.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    skf::AudioOutput out;
    testing::internal::CaptureStderr();
    out.init();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("(continuing without sound)\n"), std::string::npos) << err;
    EXPECT_EQ(out.device(), 0u);
    std::vector<int16_t> buffer(256, 5);
    out.queue_samples(buffer.data(), buffer.size());
    const skf::AudioStats s = out.stats();
    // With no device the buffer is not even counted as received, unlike a buffer that meets a
    // failed converter.
    EXPECT_EQ(s.buffers, 0u);
    EXPECT_EQ(s.queued_ms, 0.0);
    EXPECT_EQ(out.frames_remaining(), 0u);
    testing::internal::CaptureStdout();
    out.set_game_rate(44100);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[audio] game output rate 44100 Hz\n");
}
