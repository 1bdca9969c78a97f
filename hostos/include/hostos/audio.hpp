#pragma once
// The audio interface of the console-OS layer: the output rate, the hand-over
// of the game's mixed buffers to the port, and how much is still queued.

#include <cstdint>

#include "portrt/context.hpp"

namespace hostos {

// Sets the output rate to 48000 Hz and tells the port when it listens.
void init_audio();

// The stored output rate in Hz (0 before init_audio).
uint32_t get_output_frequency();

void set_audio_frequency(uint32_t hz);

// Hands `byte_count` bytes of 16-bit samples at a guest address to the port,
// in place and in guest memory's word order. Fewer than 2 bytes are ignored.
void queue_audio_buffer(uint8_t* rdram, uint32_t buffer, uint32_t byte_count);

// Bytes still queued on the device, less one 60th of a second at the output
// rate; 0 when less than that is queued. Without the port's count, 100 bytes
// are taken as queued.
uint32_t get_remaining_audio_bytes();

// Console-library replacements.
void audio_set_frequency_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);    // 0x800B8590: a0 Hz -> v0 a0
void audio_set_next_buffer_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);  // 0x800B8820: a0 buffer, a1 bytes
void audio_get_length_portrt(uint8_t* rdram, portrt::RegisterContext* ctx);       // 0x800B88D0: -> v0 bytes

}  // namespace hostos
