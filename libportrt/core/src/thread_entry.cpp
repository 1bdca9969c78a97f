// The body of every game thread.

#include <atomic>

#include "portrt/context.hpp"
#include "portrt/execution.hpp"
#include "portrt/functions.hpp"

namespace portrt {

namespace {
std::atomic<GuestFunction*> g_thread_init{nullptr};
}  // namespace

// Null turns the callback off; threads already past their start are unaffected.
void set_thread_init_callback(GuestFunction* callback) { g_thread_init.store(callback); }

void run_thread_entry(uint8_t* rdram, uint32_t entry, uint64_t sp, uint64_t arg) {
    RegisterContext ctx;
    reset_context(&ctx);
    ctx.gpr[reg::sp] = sp;
    ctx.gpr[reg::a0] = arg;

    // Runs before the entry function on the same context, so register changes made here carry over
    // into it.
    if (GuestFunction* init = g_thread_init.load()) init(rdram, &ctx);
    get_function(entry)(rdram, &ctx);
}

}  // namespace portrt
