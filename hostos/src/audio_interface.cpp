// The audio interface over the port's audio callbacks.

#include <algorithm>
#include <atomic>

#include "hostos/audio.hpp"
#include "hostos/callbacks.hpp"
#include "portrt/guest_call.hpp"
#include "portrt/memory.hpp"

namespace hostos {

namespace {

constexpr uint32_t default_rate = 48000;
constexpr uint64_t bytes_per_frame = 4;           // stereo 16-bit
// Stands in for a queue length when the port has no get_frames_remaining callback. At 48000 Hz it
// is below the 800 that get_remaining_audio_bytes subtracts, so the game is told 0.
constexpr uint64_t queued_bytes_without_port = 100;
constexpr uint32_t frames_per_second = 60;

std::atomic<uint32_t> g_output_frequency{0};

}  // namespace

void init_audio() { set_audio_frequency(default_rate); }

uint32_t get_output_frequency() { return g_output_frequency.load(std::memory_order_relaxed); }

// The callback gets the new rate before it is stored, and what is stored is the rate asked for:
// nothing is read back from the port.
void set_audio_frequency(uint32_t hz) {
    if (auto set = audio_callbacks().set_frequency) set(hz);
    g_output_frequency.store(hz, std::memory_order_relaxed);
}

void queue_audio_buffer(uint8_t* rdram, uint32_t buffer, uint32_t byte_count) {
    // Fewer than two bytes hold no 16-bit sample. The callback counts samples over both channels,
    // so 3200 bytes become 1600, and an odd last byte is dropped.
    if (byte_count < 2) return;
    if (auto queue = audio_callbacks().queue_samples) {
        queue(reinterpret_cast<int16_t*>(portrt::guest_ptr(rdram, buffer)), byte_count / 2);
    }
}

uint32_t get_remaining_audio_bytes() {
    auto frames = audio_callbacks().get_frames_remaining;
    const uint64_t queued = frames != nullptr ? uint64_t{frames()} * bytes_per_frame : queued_bytes_without_port;
    const uint64_t frame_bytes = get_output_frequency() / frames_per_second;
    // Compared before subtracting because both values are unsigned and would wrap. With 1000
    // frames queued at 48000 Hz: 4000 - 800 = 3200.
    return queued > frame_bytes ? static_cast<uint32_t>(std::min<uint64_t>(queued - frame_bytes, UINT32_MAX)) : 0;
}

void audio_set_frequency_portrt(uint8_t*, portrt::RegisterContext* ctx) {
    set_audio_frequency(portrt::arg_u32(ctx, 0));
    ctx->gpr[portrt::reg::v0] = ctx->gpr[portrt::reg::a0];
}

void audio_set_next_buffer_portrt(uint8_t* rdram, portrt::RegisterContext* ctx) {
    queue_audio_buffer(rdram, portrt::arg_u32(ctx, 0), portrt::arg_u32(ctx, 1));
    ctx->gpr[portrt::reg::v0] = 0;
}

void audio_get_length_portrt(uint8_t*, portrt::RegisterContext* ctx) {
    portrt::set_result(ctx, get_remaining_audio_bytes());
}

}  // namespace hostos
