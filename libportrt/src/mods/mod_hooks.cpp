// Hook slots, run_hook with its per-thread register save stack, and the hook
// return getters mods import from "*".

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "hostos/errors.hpp"
#include "portrt/functions.hpp"
#include "portrt/mods/mod_context.hpp"
#include "portrt/mods/mod_exports.hpp"
#include "portrt/mods/mod_hooks.hpp"

namespace portrt::mods {

namespace {

// The slot table is shared by the whole process, while the save stack is per thread. An index into
// this vector is the slot number that run_hook receives.
std::vector<HookSlot>& hook_slots() {
    static std::vector<HookSlot> slots;
    return slots;
}

// The base entry is an all-zero context, so a getter outside any hook reads 0.
std::vector<RegisterContext>& save_stack() {
    thread_local std::vector<RegisterContext> stack(1, RegisterContext{});
    return stack;
}

// The innermost snapshot. run_hook pushes one on entry and pops it on exit, so a nested hook reads
// the registers of its own hook point.
const RegisterContext& snapshot() { return save_stack().back(); }

// Reads v0 from the snapshot, not from ctx, because calls made earlier in the hook may have
// overwritten it there. Sign extension keeps the 64-bit register form of a 32-bit value:
// 0x80000000 becomes 0xFFFFFFFF80000000.
void get_return_s32(uint8_t*, RegisterContext* ctx) {
    ctx->gpr[reg::v0] = sign_extend32(static_cast<uint32_t>(snapshot().gpr[reg::v0]));
}
// Only the low 16 bits count: a saved v0 of 0x0001FFFE gives -2 here, while the unsigned getter
// gives 0xFFFE.
void get_return_s16(uint8_t*, RegisterContext* ctx) {
    ctx->gpr[reg::v0] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(snapshot().gpr[reg::v0])));
}
void get_return_u16(uint8_t*, RegisterContext* ctx) { ctx->gpr[reg::v0] = static_cast<uint16_t>(snapshot().gpr[reg::v0]); }
void get_return_s8(uint8_t*, RegisterContext* ctx) {
    ctx->gpr[reg::v0] = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(snapshot().gpr[reg::v0])));
}
void get_return_u8(uint8_t*, RegisterContext* ctx) { ctx->gpr[reg::v0] = static_cast<uint8_t>(snapshot().gpr[reg::v0]); }
// A 64-bit result spans two registers, so both halves are handed over, each as a sign-extended
// 32-bit value.
void get_return_s64(uint8_t*, RegisterContext* ctx) {
    ctx->gpr[reg::v0] = sign_extend32(static_cast<uint32_t>(snapshot().gpr[reg::v0]));
    ctx->gpr[reg::v1] = sign_extend32(static_cast<uint32_t>(snapshot().gpr[reg::v1]));
}
void get_return_float(uint8_t*, RegisterContext* ctx) { ctx->fpr[0].u32 = snapshot().fpr[0].u32; }
// The whole f0 slot holds the double under FR 1 and its low half under FR 0,
// where f1's low word holds the high half: copying both hands it over in
// either mode.
void get_return_double(uint8_t*, RegisterContext* ctx) {
    ctx->fpr[0].u64 = snapshot().fpr[0].u64;
    ctx->fpr[1].u32 = snapshot().fpr[1].u32;
}

}  // namespace

// Calls the slot's hooks in stored order, each starting from the same registers. What a hook
// leaves in ctx is discarded, so the code around the hook point goes on with the registers it had.
void run_hook(uint8_t* rdram, RegisterContext* ctx, uint64_t slot) {
    auto& slots = hook_slots();
    if (slot >= slots.size()) {
        std::printf("Hook slot %zu triggered, but only %zu hook slots have been registered!\n",
                    static_cast<std::size_t>(slot), slots.size());
        std::fflush(stdout);
        hostos::message_box("Encountered an error with loaded mods: hook slot out of bounds");
        hostos::quick_exit("mod_hooks", 34, "run_hook", 1);
    }
    auto& stack = save_stack();
    stack.push_back(*ctx);
    for (const HookEntry& entry : slots[slot].hooks) {
        std::get<GuestFunction*>(entry.func)(rdram, ctx);
        // A hook may itself reach a hook point and grow the stack: index it
        // afresh rather than hold a reference.
        *ctx = save_stack().back();
    }
    // Popped only after the last hook, since the getters and the restore in the loop both read the
    // top entry.
    save_stack().pop_back();
}

// Must run before the two functions below: they index with at(), which throws for a slot that does
// not exist yet.
void reset_hook_slots(std::size_t count) { hook_slots().resize(count); }
void set_hook_slot_at_return(std::size_t slot, bool at_return) { hook_slots().at(slot).at_return = at_return; }
void add_hook(std::size_t slot, std::size_t mod_index, GenericFunction func) {
    hook_slots().at(slot).hooks.push_back(HookEntry{mod_index, func});
}
std::size_t num_hook_slots() { return hook_slots().size(); }

// Entry hooks run in mod order and return hooks in reverse, so mods nest: order 0, 1, 2 on entry
// becomes 2, 1, 0 on return. at_return must be set before this. std::sort is not stable, so two
// hooks of one mod in one slot have no guaranteed order.
void sort_hooks(const ModContext& context) {
    for (HookSlot& slot : hook_slots()) {
        const bool descending = slot.at_return;
        std::sort(slot.hooks.begin(), slot.hooks.end(), [&](const HookEntry& a, const HookEntry& b) {
            const std::size_t pa = context.get_mod_order_index(a.mod_index);
            const std::size_t pb = context.get_mod_order_index(b.mod_index);
            return descending ? pa > pb : pa < pb;
        });
    }
}

void clear_hook_slots() {
    for (HookSlot& slot : hook_slots()) slot.hooks.clear();
    hook_slots().clear();
}

void register_hook_exports() {
    register_base_export("portrthook_get_return_s32", get_return_s32);
    // Unsigned and pointer results share the signed getter, since 32-bit values sit sign extended
    // in the 64-bit registers whatever their type.
    register_base_export("portrthook_get_return_u32", get_return_s32);
    register_base_export("portrthook_get_return_ptr", get_return_s32);
    register_base_export("portrthook_get_return_s16", get_return_s16);
    register_base_export("portrthook_get_return_u16", get_return_u16);
    register_base_export("portrthook_get_return_s8", get_return_s8);
    register_base_export("portrthook_get_return_u8", get_return_u8);
    register_base_export("portrthook_get_return_s64", get_return_s64);
    register_base_export("portrthook_get_return_u64", get_return_s64);
    register_base_export("portrthook_get_return_float", get_return_float);
    register_base_export("portrthook_get_return_double", get_return_double);
}

}  // namespace portrt::mods
