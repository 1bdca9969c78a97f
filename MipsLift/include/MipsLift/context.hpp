#pragma once
// The recompiler context: a mod's sections, functions, relocations and links
// to other mods and to the game, and the reader of a mod's symbol file.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace MipsLift {

// Section indices with a meaning of their own.
inline constexpr uint16_t section_import = 0xFFFD;
inline constexpr uint16_t section_event = 0xFFFC;
inline constexpr uint16_t section_absolute = 0xFFFE;

// MIPS ELF relocation types that translation acts on.
inline constexpr uint8_t reloc_mips_26 = 4;
inline constexpr uint8_t reloc_mips_hi16 = 5;
inline constexpr uint8_t reloc_mips_lo16 = 6;

struct Reloc {
    uint32_t address = 0;
    uint32_t target_offset = 0;
    uint32_t symbol_index = 0;
    uint16_t target_section = 0;
    uint8_t type = 0;
    bool is_reference = false;
};

struct Section {
    uint32_t rom = 0;
    uint32_t vram = 0;
    uint32_t size = 0;
    uint32_t bss_size = 0;
    std::vector<Reloc> relocs;
    std::string name;
    bool relocatable = false;
    bool fixed_address = false;
    bool globally_loaded = false;
    std::optional<uint32_t> gp_value;
};

struct Function {
    uint32_t vram = 0;
    uint32_t rom = 0;
    std::vector<uint32_t> words;
    std::string name;
    uint16_t section_index = 0;
    bool empty_body = false;
    std::map<int32_t, std::string> text_inserts;
};

struct GameSection {
    bool relocatable = false;
};

struct SymbolRecord {
    std::string name;
    uint16_t section = 0;
    uint32_t offset = 0;
    bool is_function = true;
};

struct ImportSymbol : SymbolRecord {
    uint64_t dependency_index = 0;
};

struct DependencyEvent {
    uint64_t dependency_index = 0;
    std::string event_name;
};

struct FunctionReplacement {
    uint32_t func_index = 0;
    uint32_t original_section_vrom = 0;
    uint32_t original_vram = 0;
    uint32_t flags = 0;
};

struct FunctionHook {
    uint32_t func_index = 0;
    uint32_t original_section_vrom = 0;
    uint32_t original_vram = 0;
    uint32_t flags = 0;
};

struct Callback {
    uint64_t function_index = 0;
    uint64_t dependency_event_index = 0;
};

struct NamedSymbol {
    uint16_t section_index = 0;
    uint64_t symbol_index = 0;
};

// Every member of a context, in declaration order; Context adds the moves
// that leave the source empty and the record adders.
struct ContextFields {
    std::vector<GameSection> game_sections;
    std::vector<SymbolRecord> game_symbols;
    std::unordered_map<std::string, NamedSymbol> named_symbols;
    bool game_sections_relocatable = false;
    std::vector<Section> sections;
    std::vector<Function> functions;
    std::vector<std::vector<size_t>> functions_of_section;
    std::unordered_map<uint32_t, std::vector<size_t>> functions_at_vram;
    std::unordered_map<uint16_t, uint16_t> section_index_aliases;
    std::vector<uint8_t> code_image;
    bool skip_jal_addend_check = true;
    bool force_call_lookup = false;
    std::vector<std::string> dependency_ids;
    std::unordered_map<std::string, size_t> dependency_index_by_id;
    std::vector<ImportSymbol> imports;
    std::vector<DependencyEvent> dependency_events;
    std::vector<std::unordered_map<std::string, size_t>> event_index_by_dependency;
    std::vector<std::unordered_map<std::string, size_t>> import_index_by_dependency;
    std::vector<FunctionReplacement> replacements;
    std::vector<uint64_t> export_functions;
    std::vector<Callback> callbacks;
    std::vector<SymbolRecord> declared_events;
    std::vector<FunctionHook> hooks;
    bool emit_trace_entries = false;
};

struct Context : ContextFields {
    Context() = default;
    Context(Context&&) noexcept;
    Context& operator=(Context&&) noexcept;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    void add_dependency(const std::string& id);
    void add_import(const std::string& name, uint64_t dependency_index);
    bool add_dependency_event(const std::string& name, uint64_t dependency_index, size_t& out_index);
    void add_callback(uint64_t dependency_event_index, uint64_t function_index);
    void add_event(const std::string& name);
};

enum class ModSymbolsError {
    Ok = 0,
    BadMagic = 1,
    BadVersion = 2,
    BadBody = 3,
    CodeOutOfRange = 4,
};

// Reads a symbol file and its code image into `out`. On any failure `out` is
// left empty.
ModSymbolsError parse_mod_symbols(std::span<const uint8_t> syms, std::span<const uint8_t> binary,
                                  const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom, Context& out);

// The version-1 body; only parse_mod_symbols calls it.
bool parse_mod_symbols_v1(std::span<const uint8_t> syms,
                          const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom, Context& out);

}  // namespace MipsLift
