#pragma once
// A mod's "mod_syms.bin" and "mod_binary.bin" written from a MIPS ELF linked
// with its relocations kept (--emit-relocs): the allocated sections become the
// mod's sections, sized function symbols its functions, and the relocations its
// relocation records. What an ELF cannot say (which undefined symbol is an
// import, an event or a game function; replacements, hooks, exports and
// callbacks) comes with the call.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// The parts of a big-endian 32-bit MIPS ELF the writer and the tests read.
class MipsElf {
public:
    struct Section {
        std::string name;
        uint32_t type = 0, flags = 0, address = 0, offset = 0, size = 0, link = 0, info = 0;
    };
    struct Symbol {
        std::string name;
        uint32_t value = 0, size = 0;
        uint8_t type = 0;      // STT_*
        uint16_t section = 0;  // section header index; 0 undefined
    };
    struct Relocation {
        uint32_t offset = 0;  // the address of the relocated word
        uint8_t type = 0;     // R_MIPS_*
        uint32_t symbol = 0;  // index into symbols()
    };

    // Throws std::runtime_error naming the file when it is not such an ELF.
    explicit MipsElf(const std::filesystem::path& path);

    const std::vector<Section>& sections() const { return sections_; }
    const std::vector<Symbol>& symbols() const { return symbols_; }
    // The SHT_REL records that apply to section `index`, in file order.
    std::vector<Relocation> relocations_of(std::size_t index) const;
    // The bytes of a section as stored (instructions big-endian).
    std::vector<uint8_t> bytes_of(std::size_t index) const;
    // Address and size of the sized function symbol `name`; throws when absent.
    std::pair<uint32_t, uint32_t> function(const std::string& name) const;
    // The words of the file at [address, address + 4), big-endian.
    uint32_t word_at(uint32_t address) const;

private:
    uint32_t word_at_file(std::size_t at) const;

    std::vector<uint8_t> file_;
    std::vector<Section> sections_;
    std::vector<Symbol> symbols_;
    uint32_t symtab_ = 0;
};

// How the mod meets the game, the runtime and other mods.
struct ModLinks {
    // Undefined symbols that are functions of a dependency, in import order:
    // {symbol name, dependency id}; "*" is the runtime, "." the mod itself.
    std::vector<std::pair<std::string, std::string>> imports;
    // Undefined symbols that raise one of the mod's own events when called, in
    // declaration order; the event has the symbol's name.
    std::vector<std::string> events;
    struct GameFunction {
        std::string function;  // the mod's function
        uint32_t section_rom = 0, vram = 0, flags = 0;
    };
    std::vector<GameFunction> replacements;
    std::vector<GameFunction> hooks;  // flags bit 0: at return
    std::vector<std::string> exports;  // function names, in export order
    struct Callback {
        std::string dependency, event, function;
    };
    std::vector<Callback> callbacks;
    // Undefined symbols that are game functions: {name, {section ROM address, offset}}.
    std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> game_functions;
};

struct ModSymbolFiles {
    std::vector<uint8_t> syms;    // "mod_syms.bin"
    std::vector<uint8_t> binary;  // "mod_binary.bin"
    // The functions in function-index order, by ELF symbol name.
    std::vector<std::string> function_names;
};

// Throws std::runtime_error for what the format cannot carry (an unknown
// undefined symbol, a relocation type the loader does not know, a LO16 with
// no HI16 before it).
ModSymbolFiles write_mod_symbols(const MipsElf& elf, const ModLinks& links);

}  // namespace test_support
