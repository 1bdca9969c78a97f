#pragma once
// Plays the game's 16-bit stereo buffers on the default SDL output device.

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace skf {

struct AudioStats {
    uint32_t game_rate;
    uint32_t device_rate;
    uint64_t frames_in;
    uint64_t buffers;
    uint64_t dropped;
    uint64_t underruns;
    double queued_ms;
    const char* resampler;  // "stream" or "old"
};

// One output device with its converter and counters. The process uses one
// (behind the free functions below); tests make their own.
class AudioOutput {
public:
    // Buffers of this many 16-bit values or more are dropped unplayed.
    static constexpr size_t kMaxSamples = 131069;

    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    void init();
    void set_headroom(int32_t sixtieths);
    void set_volume(int32_t volume);
    void set_game_rate(uint32_t hz);
    void queue_samples(const int16_t* samples, size_t count);
    size_t frames_remaining();
    AudioStats stats();

    SDL_AudioDeviceID device() const { return device_; }
    uint64_t headroom();
    float gain() const { return gain_.load(); }

    // One game buffer converted to device floats with the gain applied, as
    // queue_samples would queue it; nothing is queued or counted.
    std::vector<float> render(const int16_t* samples, size_t count);

private:
    void build_converter();
    std::span<const float> render_locked(const int16_t* samples, size_t count);
    double queued_ms() const;

    std::mutex mutex_;
    SDL_AudioDeviceID device_ = 0;
    bool stream_mode_ = true;
    uint64_t headroom_ = 2;
    uint32_t device_rate_ = 48000;
    uint32_t game_rate_ = 48000;
    std::atomic<float> gain_{1.0f};
    SDL_AudioStream* stream_ = nullptr;
    SDL_AudioCVT cvt_{};
    bool cvt_ok_ = false;
    std::atomic<uint64_t> frames_in_{0}, buffers_{0}, dropped_{0}, underruns_{0};
    std::vector<int16_t> work16_;
    std::vector<float> work_stream_;
    std::vector<float> work_old_;
};

// The process's audio output.
void audio_init();
void audio_set_headroom(int32_t sixtieths);
void audio_set_volume(int32_t volume);
void audio_set_game_rate(uint32_t hz);                              // AudioCallbacks set_frequency
void audio_queue_samples(int16_t* samples, size_t count);          // AudioCallbacks queue_samples
size_t audio_frames_remaining();                                    // AudioCallbacks get_frames_remaining
AudioStats audio_get_stats();

// The frames the game may still mix: pending device frames in game frames,
// less the headroom, within [0, one sixtieth of a second].
size_t frames_remaining_for(uint64_t pending_device_frames, uint32_t game_rate, uint32_t device_rate,
                            uint64_t headroom);

}  // namespace skf
