// Saves until the cartridge save image and its thread are built: only the
// running save type is kept. Replace this file with the save image, the save
// file and the saving thread.

#include <atomic>

#include "portrt/saving.hpp"

namespace portrt {

namespace {
std::atomic<SaveType> g_save_type{SaveType::None};
}

void set_running_save_type(SaveType type) { g_save_type.store(type); }

SaveType get_save_type() { return g_save_type.load(); }

void init_saving(uint8_t*) {}

void join_saving_thread() {}

}  // namespace portrt
