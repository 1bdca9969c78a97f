#pragma once
// The running game's save type and the saving thread.

#include <cstdint>

#include "portrt/game.hpp"

namespace portrt {

// Set by the boot from the game's entry.
void set_running_save_type(SaveType type);
SaveType get_save_type();

// Called once by the boot: sizes the save image, reads the save file and
// starts the saving thread.
void init_saving(uint8_t* rdram);

// Waits for the saving thread, when it was started. Called at shutdown.
void join_saving_thread();

}  // namespace portrt
