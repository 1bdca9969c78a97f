// The RSP task runner until it is built: the provider is kept, the tables are
// not filled and no task runs. Replace this file with the task runner.

#include <atomic>

#include "portrt/rsp.hpp"

namespace portrt {

namespace {
std::atomic<RspMicrocodeProvider> g_provider{nullptr};
}

void set_rsp_microcode_provider(RspMicrocodeProvider provider) { g_provider.store(provider); }

RspMicrocodeProvider get_rsp_microcode_provider() { return g_provider.load(); }

void rsp_init() {}

bool run_rsp_task(uint8_t*, const hostos::OSTask*) { return false; }

}  // namespace portrt
