#pragma once
// The translated-function section table and the lookup from guest address to
// host function. Every indirect call, function pointer and thread entry of
// translated code resolves through get_function; the mod system and the live
// recompiler read the same tables.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "portrt/context.hpp"

namespace portrt {

// One translated function of a section.
struct FuncEntry {
    GuestFunction* function;  // host function
    uint32_t offset;          // offset of the MIPS function from the section's ram address
    uint32_t size;            // MIPS code size in bytes; 0 for runtime replacements
};

// One relocation of a section's code: the instruction at `offset` from the
// section's ram address refers to `target_section_offset` inside section
// `target_section`. `type` is a MIPS ELF relocation type.
struct RelocEntry {
    uint32_t offset;
    uint32_t target_section_offset;
    uint16_t target_section;
    uint8_t type;
};

// One code section.
struct SectionTableEntry {
    uint32_t rom_addr;
    uint32_t ram_addr;
    uint32_t size;
    FuncEntry* functions;
    uint64_t function_count;
    const RelocEntry* relocations;
    uint64_t relocation_count;
    uint64_t slot;  // index of the section's entry in the section-address array
};

struct SectionTableDesc {
    SectionTableEntry* sections;
    uint64_t section_count;
    uint64_t slot_count;
};

// The second registration block: kept with the table, read by nothing here.
struct SectionTableExtra {
    const int32_t* words;
    uint64_t count;
};

// A function of the runtime's own patch sections: {patch section index, function index}.
struct PatchReference {
    uint16_t section;
    uint64_t function;
};

// A guest function offered to mods that also receives the calling mod's index.
using GuestFunctionWithCaller = void(uint8_t* rdram, RegisterContext* ctx, uint64_t mod_index);

using SectionRomMap = std::unordered_map<uint32_t, uint16_t>;
using PatchedFunctionMap = std::unordered_map<GuestFunction*, PatchReference>;

// Section index that makes get_section_function_ptr read its offset as a
// guest address of the high-address map (0x8F000000-0x8FFFFFFF).
inline constexpr uint16_t high_address_section = 0xFFFE;

// ---- Registration and set-up -------------------------------------------------

// Stores the table (it must outlive the run; init_sections sorts it in place).
void register_section_table(const SectionTableDesc& desc, SectionTableExtra extra);

// Rebuilds the run-time tables from the registered table. Every boot.
void init_sections();

// Enters a section's functions at a load address.
void load_section(uint64_t section_index, uint32_t load_address);

// Loads every section lying wholly inside [rom, rom + size) at load + (section rom - rom).
void load_sections_in_rom_range(uint32_t rom, uint32_t load_address, uint32_t size);

// Inserts or replaces one entry of the function map.
void set_function_at_vram(uint32_t address, GuestFunction* function);

// ---- Lookup ------------------------------------------------------------------

// The host function at a guest address. A miss prints
// "Failed to find function at 0x%08X\n" to stderr and ends the process.
GuestFunction* get_function(uint32_t address);

// The host function of a section record starting exactly at `offset`, or null.
// With section high_address_section, `offset` is a guest address of the
// high-address map.
GuestFunction* get_section_function_ptr(uint16_t section_index, uint32_t offset);

// The host function at `address` of the section whose rom address is
// `section_rom`, or null.
GuestFunction* get_function_by_section_rom(uint32_t section_rom, uint32_t address);

// Copies the record of the section starting exactly at `offset` (below the
// section size) and returns true; false otherwise.
bool find_section_function(uint16_t section_index, uint32_t offset, FuncEntry& out);

// ---- Accessors for the mod system and the live recompiler --------------------

const SectionRomMap& get_section_rom_map();
// The index must be below the section count.
uint32_t get_section_vram(uint16_t section_index);
// Empty when the index is out of range.
std::span<const RelocEntry> get_section_relocs(uint16_t section_index);
uint64_t get_section_count();

// The current load address of each section, one per slot (allocated by init_sections).
int32_t* game_section_addresses();

void get_patched_base_functions(PatchedFunctionMap& out);
// Same kind as the section ROM map; nothing fills it in this program.
const SectionRomMap& get_base_patch_map();

// The runtime's own patch sections (none in this program).
uint32_t get_patch_section_vram(uint16_t index);  // 0xFFFFFFFF when out of range
uint32_t get_patch_section_rom(uint16_t index);   // 0xFFFFFFFF when out of range
const FuncEntry* get_patch_section_function(uint16_t index, uint64_t function_index);
bool find_patch_section_function(uint16_t index, uint32_t offset, FuncEntry& out);
std::span<const RelocEntry> get_patch_section_relocs(uint16_t index);
std::span<const uint8_t> get_patch_data();
// Copies the patch data block into guest memory at `guest_address`.
void copy_patch_data(uint8_t* rdram, uint32_t guest_address);

// ---- Exports offered to mods -------------------------------------------------

// A name already present keeps its first function.
void register_base_export(const std::string& name, GuestFunction* function);
void register_base_export_with_caller(const std::string& name, GuestFunctionWithCaller* function);
GuestFunction* get_base_export(const std::string& name);
GuestFunctionWithCaller* get_base_export_with_caller(const std::string& name);

// Base-game events: none in this program.
int32_t get_base_event_index(const std::string& name);  // -1 when absent
std::size_t num_base_events();

}  // namespace portrt
