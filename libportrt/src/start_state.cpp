#include <atomic>

#include "portrt/start.hpp"

namespace portrt {

namespace {
std::atomic<bool> g_exit_flag{false};
}

bool exit_requested() { return g_exit_flag.load(); }

}  // namespace portrt
