/*
 * Converts the game's 16-bit stereo buffers to the device's rate, scales them by the volume and
 * queues them on an SDL audio device. The free functions at the end forward to one process-wide
 * AudioOutput. Its init() opens the device, set_game_rate() rebuilds the converter,
 * queue_samples() converts and queues, and frames_remaining() turns the backlog into the count
 * reported to the game. The device, converter, rates and work buffers are used under mutex_, while
 * the gain and the counters are atomics. Without a device the calls still work, but buffers are
 * ignored and nothing is reported as pending.
 */
#include "skf/audio.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace skf {

namespace {

constexpr int kDeviceRate = 48000;
constexpr int kDeviceBufferFrames = 512;
constexpr double kStreamQueueLimitMs = 500.0;
constexpr double kOldQueueLimitMs = 150.0;
// Only volume 100 reaches this gain: 99 already gives 0.9801, so it is scaled.
constexpr float kFullGain = 0.999f;
// An empty queue is normal while playback starts, so the first 30 buffers never count as
// underruns.
constexpr uint64_t kUnderrunGraceBuffers = 30;

// The vector only ever grows, which spares an allocation per buffer. The pointer lasts until the
// next growth, and old contents stay beyond what the caller writes.
template <typename T>
T* grown(std::vector<T>& v, size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
}

void apply_gain(float* data, size_t n, float gain) {
    for (size_t i = 0; i < n; ++i) data[i] *= gain;
}

AudioOutput& global_output() {
    // Never destroyed: game threads may still queue audio while the process ends.
    static AudioOutput* output = new AudioOutput;
    return *output;
}

}  // namespace

// Converts the backlog to game-rate frames, holds back headroom sixtieths of a second and reports
// at most one sixtieth. With a 32000 Hz game, a 48000 Hz device and headroom 2, a tick is 533
// frames and the reserve 1066: 1600 pending device frames become 1066 and give 0, 1800 become 1200
// and give 134, and 4800 become 3200 and give 533.
size_t frames_remaining_for(uint64_t pending_device_frames, uint32_t game_rate, uint32_t device_rate,
                            uint64_t headroom) {
    const uint64_t pending = pending_device_frames * game_rate / (device_rate == 0 ? 1 : device_rate);
    const uint64_t per_tick = game_rate / 60;
    const uint64_t reserve = headroom * per_tick;
    if (pending <= reserve) return 0;
    return static_cast<size_t>(std::min(pending - reserve, per_tick));
}

AudioOutput::~AudioOutput() {
    if (stream_) SDL_FreeAudioStream(stream_);
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

void AudioOutput::init() {
    if (const char* mode = std::getenv("SKF_AUDIO")) stream_mode_ = std::strcmp(mode, "old") != 0;
    if (const char* headroom = std::getenv("SKF_AUDIO_HEADROOM")) {
        std::lock_guard lock(mutex_);
        headroom_ = std::strtoull(headroom, nullptr, 10);
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "[audio] SDL audio init failed: %s (continuing without sound)\n", SDL_GetError());
        return;
    }
    SDL_AudioSpec want{};
    want.freq = kDeviceRate;
    want.format = AUDIO_F32LSB;
    want.channels = 2;
    want.samples = kDeviceBufferFrames;
    SDL_AudioSpec have{};
    // No callback is set, so the device plays what SDL_QueueAudio supplies. Only the frequency may
    // differ from the request, so a device frame is always two floats, the 8 bytes that the queue
    // arithmetic divides by.
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev == 0) {
        std::fprintf(stderr, "[audio] no audio device: %s (continuing without sound)\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    std::printf("[audio] device %d Hz, %d-frame buffer, driver %s, %s resampler\n", have.freq, have.samples,
                SDL_GetCurrentAudioDriver(), stream_mode_ ? "stream" : "old");
    // The rate must be stored before build_converter() reads it. SDL opens a device paused, so it
    // is started last, once the converter has been set up.
    std::lock_guard lock(mutex_);
    device_ = dev;
    device_rate_ = static_cast<uint32_t>(have.freq);
    build_converter();
    SDL_PauseAudioDevice(dev, 0);
}

// The caller holds mutex_. Replacing the stream discards any samples still inside it. The old path
// starts from floats because render_locked() converts the integers itself.
void AudioOutput::build_converter() {
    if (stream_mode_) {
        if (stream_) SDL_FreeAudioStream(stream_);
        stream_ = SDL_NewAudioStream(AUDIO_S16LSB, 2, static_cast<int>(game_rate_), AUDIO_F32LSB, 2,
                                     static_cast<int>(device_rate_));
        if (!stream_) std::fprintf(stderr, "[audio] SDL_NewAudioStream failed: %s\n", SDL_GetError());
    } else {
        cvt_ = SDL_AudioCVT{};
        // SDL returns 0 when no conversion is needed and 1 when one is; only a negative result is
        // an error.
        cvt_ok_ = SDL_BuildAudioCVT(&cvt_, AUDIO_F32LSB, 2, static_cast<int>(game_rate_), AUDIO_F32LSB, 2,
                                    static_cast<int>(device_rate_)) >= 0;
        if (!cvt_ok_) std::fprintf(stderr, "[audio] SDL_BuildAudioCVT failed: %s\n", SDL_GetError());
    }
}

void AudioOutput::set_headroom(int32_t sixtieths) {
    std::lock_guard lock(mutex_);
    headroom_ = static_cast<uint64_t>(std::clamp(sixtieths, 0, 16));
}

uint64_t AudioOutput::headroom() {
    std::lock_guard lock(mutex_);
    return headroom_;
}

// Squaring makes the low end of the scale finer: 50 gives a gain of 0.25, not 0.5. The next
// rendered buffer picks it up; audio already queued keeps its old gain.
void AudioOutput::set_volume(int32_t volume) {
    const float v = static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f;
    gain_.store(v * v);
}

// Before the device is open only the rate is kept, and init() then builds the converter from it.
void AudioOutput::set_game_rate(uint32_t hz) {
    std::lock_guard lock(mutex_);
    game_rate_ = hz;
    std::printf("[audio] game output rate %u Hz\n", hz);
    if (device_ != 0) build_converter();
}

// Takes no lock itself, so the caller must hold mutex_.
double AudioOutput::queued_ms() const {
    if (device_ == 0) return 0.0;
    const double frames = static_cast<double>(SDL_GetQueuedAudioSize(device_)) / 8.0;
    return frames * 1000.0 / static_cast<double>(device_rate_ == 0 ? 1 : device_rate_);
}

// The converter must exist (checked by the callers).
std::span<const float> AudioOutput::render_locked(const int16_t* samples, size_t count) {
    // count is in samples, two to a frame. The returned span points into a work buffer and is
    // overwritten by the next render, so it must be used or copied before mutex_ is released.
    const size_t frames = count / 2;
    const float gain = gain_.load();
    if (stream_mode_) {
        int16_t* pairs = grown(work16_, frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            // Each pair arrives with its second channel first, while SDL expects left, then right.
            pairs[2 * i] = samples[2 * i + 1];
            pairs[2 * i + 1] = samples[2 * i];
        }
        if (SDL_AudioStreamPut(stream_, pairs, static_cast<int>(frames * 4)) != 0) return {};
        // The stream may hold samples back for resampling, so a buffer can yield less than its
        // share, or nothing, without an error.
        const int available = SDL_AudioStreamAvailable(stream_);
        if (available <= 0) return {};
        float* out = grown(work_stream_, static_cast<size_t>(available) / sizeof(float) + 1);
        const int got = SDL_AudioStreamGet(stream_, out, available);
        if (got <= 0) return {};
        const size_t n = static_cast<size_t>(got) / sizeof(float);
        if (gain < kFullGain) apply_gain(out, n, gain);
        return {out, n};
    }
    const double ratio = std::max(cvt_.len_ratio, 1.0);
    const size_t mult = static_cast<size_t>(std::max(cvt_.len_mult, 1));
    // SDL_ConvertAudio works in place, so the buffer must hold the largest intermediate size, not
    // just the result. The ratio is kept at 1 or more because the input has to fit even when the
    // rate goes down.
    float* out = grown(work_old_, (static_cast<size_t>(ratio * static_cast<double>(count)) + 64) * mult);
    for (size_t i = 0; i < frames; ++i) {
        out[2 * i] = static_cast<float>(samples[2 * i + 1]) / 32768.0f;
        out[2 * i + 1] = static_cast<float>(samples[2 * i]) / 32768.0f;
    }
    // Four bytes per float, rounded down to whole 8-byte frames: a count of 5 gives 20, then 16
    // bytes, leaving out the odd sample.
    int len = static_cast<int>((count * 4) & ~size_t{7});
    if (cvt_.needed) {
        cvt_.buf = reinterpret_cast<Uint8*>(out);
        cvt_.len = len;
        const int r = SDL_ConvertAudio(&cvt_);
        len = r == 0 ? cvt_.len_cvt : 0;
    }
    const size_t n = static_cast<size_t>(len) / sizeof(float);
    if (len >= 4 && gain < kFullGain) apply_gain(out, n, gain);
    return {out, n};
}

// Returns a copy, as the work buffer is reused once the lock is gone. It feeds the same stream as
// queue_samples(), so calling it advances the resampler's state.
std::vector<float> AudioOutput::render(const int16_t* samples, size_t count) {
    std::lock_guard lock(mutex_);
    if (stream_mode_ ? stream_ == nullptr : !cvt_ok_) return {};
    const std::span<const float> out = render_locked(samples, count);
    return {out.begin(), out.end()};
}

void AudioOutput::queue_samples(const int16_t* samples, size_t count) {
    std::lock_guard lock(mutex_);
    if (device_ == 0) return;
    if (count >= kMaxSamples) {
        ++dropped_;
        return;
    }
    frames_in_ += count / 2;
    ++buffers_;
    // An empty queue when a new buffer arrives means that the device has used up everything queued
    // before.
    if (SDL_GetQueuedAudioSize(device_) == 0 && buffers_.load() > kUnderrunGraceBuffers) ++underruns_;
    if (stream_mode_ && !stream_) return;
    if (!stream_mode_ && !cvt_ok_) {
        // Without a converter the buffer would play at the wrong rate.
        ++dropped_;
        return;
    }
    // Rendering comes before the limit check, so the stream sees unbroken input and is emptied
    // even when the result is dropped. The check looks at the queue before this buffer is added,
    // so the queue can pass the limit by one buffer.
    const std::span<const float> out = render_locked(samples, count);
    if (queued_ms() > (stream_mode_ ? kStreamQueueLimitMs : kOldQueueLimitMs)) {
        ++dropped_;
        return;
    }
    if (!out.empty()) SDL_QueueAudio(device_, out.data(), static_cast<Uint32>(out.size_bytes()));
}

size_t AudioOutput::frames_remaining() {
    std::lock_guard lock(mutex_);
    if (device_ == 0) return 0;
    uint64_t pending = SDL_GetQueuedAudioSize(device_) / 8;
    // Converted samples still waiting in the stream will be played too. They are already at the
    // device rate, so they add up with the queue.
    if (stream_mode_ && stream_) pending += static_cast<uint64_t>(std::max(SDL_AudioStreamAvailable(stream_), 0)) / 8;
    return frames_remaining_for(pending, game_rate_, device_rate_, headroom_);
}

AudioStats AudioOutput::stats() {
    std::lock_guard lock(mutex_);
    return AudioStats{game_rate_,         device_rate_,       frames_in_.load(), buffers_.load(),
                      dropped_.load(),    underruns_.load(),  queued_ms(),       stream_mode_ ? "stream" : "old"};
}

void audio_init() { global_output().init(); }
void audio_set_headroom(int32_t sixtieths) { global_output().set_headroom(sixtieths); }
void audio_set_volume(int32_t volume) { global_output().set_volume(volume); }
void audio_set_game_rate(uint32_t hz) { global_output().set_game_rate(hz); }
void audio_queue_samples(int16_t* samples, size_t count) { global_output().queue_samples(samples, count); }
size_t audio_frames_remaining() { return global_output().frames_remaining(); }
AudioStats audio_get_stats() { return global_output().stats(); }

}  // namespace skf
