/*
 * Calls a guest function by address in a fresh register context that holds its stack pointer and
 * first argument.
 */
#include "portrt/context.hpp"
#include "portrt/execution.hpp"
#include "portrt/functions.hpp"
#include "portrt/game.hpp"

namespace portrt {

void run_thread_entry(uint8_t* rdram, uint32_t entry, uint64_t sp, uint64_t arg) {
    RegisterContext ctx;
    reset_context(&ctx);
    ctx.gpr[reg::sp] = sp;
    ctx.gpr[reg::a0] = arg;

    // The callback runs after sp and a0 are set, so it can still change them.
    if (const GameEntry* game = find_game(get_current_game_id()); game != nullptr && game->thread_init_callback) {
        game->thread_init_callback(rdram, &ctx);
    }
    get_function(entry)(rdram, &ctx);
}

}  // namespace portrt
