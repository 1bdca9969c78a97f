/*
 * Gives the kernel's id of the calling thread, through gettid.
 */
#include "platform/window.hpp"

#include <unistd.h>

namespace platform {

uint32_t current_thread_id() { return static_cast<uint32_t>(gettid()); }

}  // namespace platform
