#pragma once
// The kit every translated game function is written with. See
// portrt/game/README.md for a walk-through.
//
//   SKF_GAME_FUNCTION(heap_free, 0x8007E328, 0x134) {
//       uint32_t ptr = arg_u32(ctx, 0);
//       ...
//   }
//
// defines `void game::heap_free(uint8_t* rdram, portrt::RegisterContext* ctx)`
// and enters it in the translated-function section table under its guest
// address with its MIPS size. Other files declare it as
// `portrt::GuestFunction heap_free;` and call it with portrt::call.

#include <cstdint>
#include <span>
#include <vector>

#include "portrt/context.hpp"
#include "portrt/entry_hooks.hpp"
#include "portrt/execution.hpp"
#include "portrt/functions.hpp"
#include "portrt/guest_call.hpp"
#include "portrt/guest_record.hpp"
#include "portrt/memory.hpp"

namespace game {

// The game's one code section, loaded at boot from ROM 0x1000.
inline constexpr uint32_t code_rom = 0x1000;
inline constexpr uint32_t code_vram = 0x8003AD80;
inline constexpr uint32_t code_size = 0x885E0;
// Functions of the finished table (translated ones and runtime replacements).
inline constexpr uint64_t final_function_count = 1491;

// One registration: a function of the section table.
struct FunctionRecord {
    portrt::GuestFunction* function;
    uint32_t vram;
    uint32_t size;      // MIPS code size; 0 for a runtime replacement
    const char* name;
    bool own_code;      // defined by SKF_GAME_FUNCTION: its host code belongs to this address alone
    bool standin;       // defined by SKF_GAME_STANDIN: gives way to a function of the same address
};

// Made by the macros below from static initialisers.
class FunctionRegistrar {
public:
    FunctionRegistrar(portrt::GuestFunction* function, uint32_t vram, uint32_t size, const char* name, bool own_code,
                      bool standin = false);
};

// Every registration, sorted by guest address. The first call checks the
// table (addresses inside the code section, none registered twice, no host
// function registered under two addresses by SKF_GAME_FUNCTION) and ends the
// process with a message when it is broken.
std::span<const FunctionRecord> registered_functions();

// The checks and the order behind registered_functions(), on any list: sorted
// by address; a stand-in is dropped when another function has its address;
// any other address met twice, an address outside the code section or a host
// function of SKF_GAME_FUNCTION under two addresses ends the process with a
// message naming the function.
std::vector<FunctionRecord> resolve_function_records(std::vector<FunctionRecord> records);

// The table `main` registers with portrt::register_section_table: one section
// {ROM 0x1000, ram 0x8003AD80, size 0x885E0, slot 0}, one slot, and the
// second block of one word 0xFFFFFFFF. Built once; stays valid for the run.
struct TranslatedSections {
    portrt::SectionTableDesc desc;
    portrt::SectionTableExtra extra;
};
TranslatedSections translated_sections();

using portrt::arg_d12;
using portrt::arg_d14;
using portrt::arg_f12;
using portrt::arg_f14;
using portrt::arg_s32;
using portrt::arg_u32;
using portrt::call;
using portrt::call_at;
using portrt::CallResult;
using portrt::GuestFrame;
using portrt::GuestRecord;
using portrt::read_u8;
using portrt::read_s8;
using portrt::read_u16;
using portrt::read_s16;
using portrt::read_u32;
using portrt::read_s32;
using portrt::read_u64;
using portrt::read_s64;
using portrt::read_f32;
using portrt::read_f64;
using portrt::write_u8;
using portrt::write_u16;
using portrt::write_u32;
using portrt::write_u64;
using portrt::write_f32;
using portrt::write_f64;
using portrt::set_result;
using portrt::set_result64;
using portrt::set_result_double;
using portrt::set_result_float;
using portrt::stack_arg_u32;

}  // namespace game

#define SKF_KIT_CONCAT_(a, b) a##b
#define SKF_KIT_CONCAT(a, b) SKF_KIT_CONCAT_(a, b)

// Defines the game function `name` at guest address `vram` with `size` bytes
// of MIPS code; the braced body follows and sees `rdram` and `ctx`. The
// function is never inlined, kept when unreferenced, and first runs the entry
// hook registered for its address, if any. Use inside namespace game.
#define SKF_GAME_FUNCTION(name, vram, size) SKF_KIT_DEFINE_(name, vram, size, false)

// The same for a temporary stand-in of a function that is not translated yet:
// it takes the address only while no SKF_GAME_FUNCTION claims it, so the real
// function replaces it as soon as it is linked in. Give it a name of its own
// namespace (the real function's name is taken by the real function), and
// call it only through the lookup (call_at).
#define SKF_GAME_STANDIN(name, vram, size) SKF_KIT_DEFINE_(name, vram, size, true)

#define SKF_KIT_DEFINE_(name, vram, size, standin)                                                         \
    static void SKF_KIT_CONCAT(name, _body)(uint8_t * rdram, ::portrt::RegisterContext * ctx);              \
    [[gnu::noinline, gnu::used]] void name(uint8_t* rdram, ::portrt::RegisterContext* ctx) {                \
        ::portrt::run_entry_hooks((vram), rdram, ctx);                                                      \
        SKF_KIT_CONCAT(name, _body)(rdram, ctx);                                                            \
    }                                                                                                       \
    static const ::game::FunctionRegistrar SKF_KIT_CONCAT(name, _registration){name, (vram), (size), #name, \
                                                                               true, (standin)};            \
    static void SKF_KIT_CONCAT(name, _body)([[maybe_unused]] uint8_t * rdram,                               \
                                            [[maybe_unused]] ::portrt::RegisterContext * ctx)

// Enters an existing host function at another address: a runtime replacement
// of a console-library function (size 0), or a translated function whose
// code several addresses share (for instance the common empty function).
#define SKF_TABLE_ENTRY(vram, size, function)                                                               \
    static const ::game::FunctionRegistrar SKF_KIT_CONCAT(skf_table_entry_, __COUNTER__){                   \
        (function), (vram), (size), #function, false}
