// Placeholders until the audio microcode and the high-level audio interpreter
// exist: each audio task completes at once without producing sound.

#include "skf/rsp_provider.hpp"

int32_t aspMain(uint8_t*, uint32_t) { return portrt::rsp_exit_completed; }

namespace skf {

int32_t hle_audio_microcode(uint8_t*, uint32_t) { return portrt::rsp_exit_completed; }

}  // namespace skf
