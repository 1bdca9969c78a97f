#pragma once
// The audio interface of the console-OS layer.

#include <cstdint>

namespace hostos {

// Sets the output rate to 48000 Hz and tells the port when it listens.
void init_audio();

// The stored output rate in Hz (0 before init_audio).
uint32_t get_output_frequency();

}  // namespace hostos
