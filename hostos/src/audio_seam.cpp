// The audio-interface start-up until the controller and audio replacements
// exist: only the output rate. Replace this file with the audio interface.

#include <atomic>

#include "hostos/audio.hpp"
#include "hostos/callbacks.hpp"

namespace hostos {

namespace {
std::atomic<uint32_t> g_output_frequency{0};
}

void init_audio() {
    constexpr uint32_t rate = 48000;
    if (auto cb = audio_callbacks().set_frequency) cb(rate);
    g_output_frequency.store(rate);
}

uint32_t get_output_frequency() { return g_output_frequency.load(); }

}  // namespace hostos
