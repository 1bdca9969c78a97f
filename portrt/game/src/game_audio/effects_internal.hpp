#pragma once
// The end of the effect set's data block while sfx_set_load parses its banks
// (0 outside a set load: the bank parse then checks nothing).

#include <cstdint>

namespace game::game_audio_detail {
extern uint32_t g_bank_block_end;
}
