// Placeholders until the audio microcode, the high-level audio interpreter
// and the settings file exist: each audio task completes at once without
// producing sound, and the setting reads as unset.

#include "skf/rsp_provider.hpp"

int32_t aspMain(uint8_t*, uint32_t) { return portrt::rsp_exit_completed; }

namespace skf {

int32_t hle_audio_microcode(uint8_t*, uint32_t) { return portrt::rsp_exit_completed; }

std::string audio_microcode_setting() { return ""; }

}  // namespace skf
