// The fixture code mod as an offline library: the functions of code_mod.c
// written for the host, and the variables the runtime fills when it loads
// the library. Built three times: API version 1, version 2, and none.

#include <cstdint>

#include "fixture_mod.h"
#include "portrt/context.hpp"

using portrt::GuestFunction;
using portrt::RegisterContext;

extern "C" int32_t fixture_helper_scale(int32_t x);

extern "C" {

#ifdef FIXTURE_API_VERSION
[[gnu::used]] int32_t portrt_api_version = FIXTURE_API_VERSION;
#endif

GuestFunction* imported_funcs[FIXTURE_IMPORT_COUNT];
GuestFunction* reference_symbol_funcs[1];
uint32_t base_event_index;
void (*portrt_trigger_event)(uint8_t* rdram, RegisterContext* ctx, uint32_t event_index);
GuestFunction* (*get_function)(uint32_t vram);
void (*cop0_status_write)(RegisterContext* ctx, uint32_t value);
uint32_t (*cop0_status_read)(RegisterContext* ctx);
void (*switch_error)(const char* func, uint32_t vram, uint32_t jtbl);
void (*do_break)(uint32_t vram);
int32_t* reference_section_addresses;
int32_t section_addresses[1];

}  // extern "C"

namespace {

// Guest memory as the runtime keeps it: words in host order, bytes at the
// address XOR 3.
uint8_t* host(uint8_t* rdram, uint32_t address) {
    return rdram + static_cast<int64_t>(static_cast<int32_t>(address)) + 0x80000000ll;
}
void write_word(uint8_t* rdram, uint32_t address, uint32_t value) {
    *reinterpret_cast<uint32_t*>(host(rdram, address)) = value;
}
uint32_t read_word(uint8_t* rdram, uint32_t address) { return *reinterpret_cast<uint32_t*>(host(rdram, address)); }
uint64_t guest_pointer(uint32_t address) { return portrt::sign_extend32(address); }

void call_import(uint8_t* rdram, RegisterContext* ctx, int import) { imported_funcs[import](rdram, ctx); }

}  // namespace

extern "C" {

void mod_add_one(uint8_t*, RegisterContext* ctx) {
    ctx->gpr[portrt::reg::v0] = portrt::sign_extend32(
        static_cast<uint32_t>(fixture_helper_scale(static_cast<int32_t>(ctx->gpr[portrt::reg::a0]))));
}

void mod_scale_entered(uint8_t* rdram, RegisterContext* ctx) {
    write_word(rdram, FIXTURE_SEEN_ARGUMENT, static_cast<uint32_t>(ctx->gpr[portrt::reg::a0]));
}

void mod_scale_returned(uint8_t* rdram, RegisterContext* ctx) {
    call_import(rdram, ctx, FIXTURE_IMPORT_GET_RETURN_S32);
    write_word(rdram, FIXTURE_SEEN_RESULT, static_cast<uint32_t>(ctx->gpr[portrt::reg::v0]));
    portrt_trigger_event(rdram, ctx, base_event_index + 0);
}

// Function 3 has no export name in the symbol file.
void mod_func_3(uint8_t* rdram, RegisterContext* ctx) {
    const uint64_t sp = ctx->gpr[portrt::reg::sp];
    const uint32_t frame = static_cast<uint32_t>(sp) - 0x20;
    ctx->gpr[portrt::reg::sp] = guest_pointer(frame);
    const char option[] = "level";
    for (uint32_t i = 0; i < sizeof option; ++i) *host(rdram, (frame + i) ^ 3) = static_cast<uint8_t>(option[i]);
    ctx->gpr[portrt::reg::a0] = guest_pointer(frame);
    call_import(rdram, ctx, FIXTURE_IMPORT_GET_CONFIG_U32);
    write_word(rdram, FIXTURE_OPTION, static_cast<uint32_t>(ctx->gpr[portrt::reg::v0]));
    ctx->gpr[portrt::reg::a0] = guest_pointer(frame + 0x10);
    ctx->gpr[portrt::reg::a1] = guest_pointer(frame + 0x14);
    ctx->gpr[portrt::reg::a2] = guest_pointer(frame + 0x18);
    call_import(rdram, ctx, FIXTURE_IMPORT_GET_MOD_VERSION);
    for (uint32_t i = 0; i < 3; ++i) write_word(rdram, FIXTURE_VERSION + 4 * i, read_word(rdram, frame + 0x10 + 4 * i));
    write_word(rdram, FIXTURE_CALLBACK_COUNT, read_word(rdram, FIXTURE_CALLBACK_COUNT) + 1);
    // Function 0 sits at the start of section 0: its placed address.
    ctx->gpr[portrt::reg::a0] = 1;
    get_function(static_cast<uint32_t>(section_addresses[0]))(rdram, ctx);
    write_word(rdram, FIXTURE_THROUGH_LOOKUP, static_cast<uint32_t>(ctx->gpr[portrt::reg::v0]));
    ctx->gpr[portrt::reg::sp] = sp;
}

}  // extern "C"
