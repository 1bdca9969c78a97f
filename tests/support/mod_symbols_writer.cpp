// Reading a MIPS ELF and writing it out as a mod's symbol file and binary.

#include "support/mod_symbols_writer.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace test_support {

namespace {

constexpr uint32_t sht_symtab = 2;
constexpr uint32_t sht_nobits = 8;
constexpr uint32_t sht_rel = 9;
constexpr uint32_t shf_alloc = 2;
constexpr uint8_t stt_func = 2;
constexpr uint8_t r_mips_none = 0;
constexpr uint8_t r_mips_32 = 2;
constexpr uint8_t r_mips_26 = 4;
constexpr uint8_t r_mips_hi16 = 5;
constexpr uint8_t r_mips_lo16 = 6;

// Markers for the vrom field of a relocation. With the first two, the target is a position in the
// import or event list; vrom_local is combined with the index of a section of the mod, so section
// 2 is written as 0x80000002.
constexpr uint32_t vrom_import = 0xFFFFFFFE;
constexpr uint32_t vrom_event = 0xFFFFFFFD;
constexpr uint32_t vrom_local = 0x80000000;

// Repeats bit 15 through the upper half, so that adding the result can also subtract: 0xFFFC
// becomes 0xFFFFFFFC, which wraps around to minus 4.
uint32_t sign_extend16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

std::runtime_error failure(const std::string& what) { return std::runtime_error("mod symbols: " + what); }

// Little-endian words, as the symbol file stores them.
struct Out {
    std::vector<uint8_t> bytes;
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
};

}  // namespace

// Reads the whole file into memory and fills the section and symbol lists from it, throwing on
// anything it cannot accept. A path that cannot be opened reads as empty and fails the header
// check.
MipsElf::MipsElf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    file_.assign(std::istreambuf_iterator<char>(in), {});
    auto be16 = [&](std::size_t at) {
        if (at + 2 > file_.size()) throw std::runtime_error(path.string() + ": truncated ELF");
        return static_cast<uint16_t>(file_[at] << 8 | file_[at + 1]);
    };
    auto be32 = [&](std::size_t at) {
        if (at + 4 > file_.size()) throw std::runtime_error(path.string() + ": truncated ELF");
        return static_cast<uint32_t>(file_[at]) << 24 | static_cast<uint32_t>(file_[at + 1]) << 16 |
               static_cast<uint32_t>(file_[at + 2]) << 8 | file_[at + 3];
    };
    // 32-bit, big-endian, MIPS.
    if (file_.size() < 52 || file_[0] != 0x7F || file_[1] != 'E' || file_[2] != 'L' || file_[3] != 'F' ||
        file_[4] != 1 || file_[5] != 2 || be16(18) != 8) {
        throw std::runtime_error(path.string() + ": not a big-endian 32-bit MIPS ELF");
    }
    const uint32_t shoff = be32(32);
    const uint16_t shentsize = be16(46);
    const uint16_t shnum = be16(48);
    const uint16_t shstrndx = be16(50);
    // Section names live in a section themselves, so they can be resolved only after every header
    // has been read. Until then their offsets are kept here, at the same index as in sections_.
    std::vector<uint32_t> name_offsets;
    for (uint16_t i = 0; i < shnum; ++i) {
        const std::size_t at = shoff + static_cast<std::size_t>(i) * shentsize;
        Section s;
        name_offsets.push_back(be32(at));
        s.type = be32(at + 4);
        s.flags = be32(at + 8);
        s.address = be32(at + 12);
        s.offset = be32(at + 16);
        s.size = be32(at + 20);
        s.link = be32(at + 24);
        s.info = be32(at + 28);
        // Sections without file contents are exempt, because their size describes memory only. The
        // sum is taken in 64 bits, as a large offset plus a size could wrap in 32.
        if (s.type != sht_nobits && static_cast<uint64_t>(s.offset) + s.size > file_.size()) {
            throw std::runtime_error(path.string() + ": section past the end of the file");
        }
        sections_.push_back(s);
    }
    auto string_at = [&](const Section& table, uint32_t offset) {
        std::string text;
        // A name ends at its zero byte or at the end of the table, whichever comes first.
        for (std::size_t p = table.offset + offset; p < table.offset + table.size && file_[p] != 0; ++p) {
            text.push_back(static_cast<char>(file_[p]));
        }
        return text;
    };
    if (shstrndx < sections_.size()) {
        const Section names = sections_[shstrndx];
        for (std::size_t i = 0; i < sections_.size(); ++i) sections_[i].name = string_at(names, name_offsets[i]);
    }
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Section& table = sections_[i];
        if (table.type != sht_symtab || table.link >= sections_.size()) continue;
        // Kept so that relocations_of can tell which relocation sections number their symbols by
        // this table.
        symtab_ = static_cast<uint32_t>(i);
        // Entries are 16 bytes long; a shorter remainder at the end of the table is ignored.
        for (uint32_t at = table.offset; at + 16 <= table.offset + table.size; at += 16) {
            Symbol sym;
            sym.name = string_at(sections_[table.link], be32(at));
            sym.value = be32(at + 4);
            sym.size = be32(at + 8);
            // The low four bits hold the type; the upper four hold the binding, which is dropped.
            sym.type = file_[at + 12] & 0xF;
            sym.section = be16(at + 14);
            symbols_.push_back(sym);
        }
    }
}

std::vector<MipsElf::Relocation> MipsElf::relocations_of(std::size_t index) const {
    std::vector<Relocation> out;
    for (const Section& s : sections_) {
        // For a relocation section, info names the section being patched and link the symbol table
        // its symbol numbers refer to. Both have to match, or the numbers would select entries of
        // the wrong table.
        if (s.type != sht_rel || s.info != index || s.link != symtab_) continue;
        for (uint32_t at = s.offset; at + 8 <= s.offset + s.size; at += 8) {
            Relocation r;
            r.offset = word_at_file(at);
            const uint32_t info = word_at_file(at + 4);
            // The low byte is the type and the upper 24 bits are the symbol number: 0x00000A05 is
            // symbol 10 with type 5, a HI16.
            r.type = static_cast<uint8_t>(info & 0xFF);
            r.symbol = info >> 8;
            out.push_back(r);
        }
    }
    return out;
}

// Assembles a big-endian word from a file offset, not an address. The checked access throws when
// the word runs past the end of the file.
uint32_t MipsElf::word_at_file(std::size_t at) const {
    return static_cast<uint32_t>(file_.at(at)) << 24 | static_cast<uint32_t>(file_.at(at + 1)) << 16 |
           static_cast<uint32_t>(file_.at(at + 2)) << 8 | file_.at(at + 3);
}

std::vector<uint8_t> MipsElf::bytes_of(std::size_t index) const {
    const Section& s = sections_.at(index);
    // Such a section has no bytes in the file, so its offset must not be used; its memory starts
    // out as zeros.
    if (s.type == sht_nobits) return std::vector<uint8_t>(s.size, 0);
    return {file_.begin() + s.offset, file_.begin() + s.offset + s.size};
}

// Gives the address and size of the first defined function with this name. Section 0 marks an
// undefined symbol, which is skipped because it has no address of its own.
std::pair<uint32_t, uint32_t> MipsElf::function(const std::string& name) const {
    for (const Symbol& sym : symbols_) {
        if (sym.name == name && sym.type == stt_func && sym.section != 0) return {sym.value, sym.size};
    }
    throw std::runtime_error("no function " + name + " in the ELF");
}

uint32_t MipsElf::word_at(uint32_t address) const {
    for (const Section& s : sections_) {
        if ((s.flags & shf_alloc) == 0 || s.type == sht_nobits) continue;
        // All four bytes have to lie inside the section: with 0x10 bytes at 0x1000, the word at
        // 0x100C is found and one at 0x100D is not.
        if (address >= s.address && address - s.address + 4 <= s.size) {
            return word_at_file(s.offset + (address - s.address));
        }
    }
    throw std::runtime_error("no loaded word at an address of the ELF");
}

// First gathers sections, functions, dependencies, relocations and names, then writes them in one
// pass. The header holds counts and the strings precede the records, so all lists must be complete
// before the first word is written. Records refer to each other by position, which makes the order
// of each list part of the output.
ModSymbolFiles write_mod_symbols(const MipsElf& elf, const ModLinks& links) {
    // The mod's sections: every allocated section with bytes, in header order.
    struct ModSection {
        std::size_t elf_index;
        // rom is the section's offset in the binary. One of size and bss is always zero: size
        // counts bytes stored in the binary, bss counts memory that is not stored.
        uint32_t rom, vram, size, bss;
    };
    std::vector<ModSection> sections;
    std::vector<uint8_t> binary;
    for (std::size_t i = 0; i < elf.sections().size(); ++i) {
        const MipsElf::Section& s = elf.sections()[i];
        // Each section that is kept starts on a 16-byte boundary of the binary: after 0x1A bytes,
        // the next one begins at 0x20. A section without stored bytes still gets such an offset.
        if ((s.flags & shf_alloc) == 0 || s.size == 0) continue;
        while (binary.size() % 16 != 0) binary.push_back(0);
        if (s.type == sht_nobits) {
            sections.push_back({i, static_cast<uint32_t>(binary.size()), s.address, 0, s.size});
        } else {
            sections.push_back({i, static_cast<uint32_t>(binary.size()), s.address, s.size, 0});
            const auto bytes = elf.bytes_of(i);
            binary.insert(binary.end(), bytes.begin(), bytes.end());
        }
    }
    // Translates an ELF section number into a position in sections. The result is -1 for a section
    // that was not kept, and callers treat its symbols as lying outside the mod.
    auto mod_section_of_elf = [&](uint16_t elf_index) -> std::ptrdiff_t {
        for (std::size_t m = 0; m < sections.size(); ++m) {
            if (sections[m].elf_index == elf_index) return static_cast<std::ptrdiff_t>(m);
        }
        return -1;
    };
    // Finds the section by address, counting bss as part of its range. The fallback covers an
    // address that no section contains, such as one just past the end of an array.
    auto mod_section_holding = [&](uint32_t address, std::ptrdiff_t fallback) {
        for (std::size_t m = 0; m < sections.size(); ++m) {
            if (address >= sections[m].vram && address - sections[m].vram < sections[m].size + sections[m].bss) {
                return static_cast<std::ptrdiff_t>(m);
            }
        }
        return fallback;
    };

    // Functions: sized function symbols, by section and address.
    struct Func {
        std::size_t section;
        uint32_t address, size;
        std::string name;
    };
    std::vector<Func> funcs;
    for (const MipsElf::Symbol& sym : elf.symbols()) {
        if (sym.type != stt_func || sym.size == 0) continue;
        const std::ptrdiff_t m = mod_section_of_elf(sym.section);
        if (m < 0) continue;
        // Only the first symbol at an address gets a record, so function_index throws when asked
        // for another name of the same function.
        const bool alias = std::any_of(funcs.begin(), funcs.end(), [&](const Func& f) { return f.address == sym.value; });
        if (!alias) funcs.push_back({static_cast<std::size_t>(m), sym.value, sym.size, sym.name});
    }
    // Functions are later written section by section, so this order makes a position in funcs
    // equal to the position in the file. If section 0 has three functions, the first one of
    // section 1 has index 3.
    std::sort(funcs.begin(), funcs.end(), [](const Func& a, const Func& b) {
        return a.section != b.section ? a.section < b.section : a.address < b.address;
    });
    ModSymbolFiles files;
    for (const Func& f : funcs) files.function_names.push_back(f.name);
    auto function_index = [&](const std::string& name) {
        for (std::size_t i = 0; i < funcs.size(); ++i) {
            if (funcs[i].name == name) return static_cast<uint32_t>(i);
        }
        throw failure("no function " + name);
    };

    // Names go into the string data; dependencies in first-seen order.
    std::vector<uint8_t> strings;
    // Appends the text without a terminator and returns its offset and length. With empty string
    // data, "ab" gives (0, 2) and a following "cde" gives (2, 3).
    auto name = [&](const std::string& text) {
        const auto start = static_cast<uint32_t>(strings.size());
        strings.insert(strings.end(), text.begin(), text.end());
        return std::make_pair(start, static_cast<uint32_t>(text.size()));
    };
    std::vector<std::string> dependencies;
    // Returns the position of the dependency and adds it when it is new. The loops below register
    // every import and callback dependency, so the calls made while writing only look up and
    // cannot change the count already in the header.
    auto dependency_index = [&](const std::string& id) {
        auto it = std::find(dependencies.begin(), dependencies.end(), id);
        if (it != dependencies.end()) return static_cast<uint32_t>(it - dependencies.begin());
        dependencies.push_back(id);
        return static_cast<uint32_t>(dependencies.size() - 1);
    };
    for (const auto& [symbol, dependency] : links.imports) dependency_index(dependency);
    // Distinct pairs of dependency and event. Several callbacks on the same event share one entry,
    // and each refers to it by position.
    std::vector<std::pair<std::string, std::string>> dependency_events;
    for (const ModLinks::Callback& c : links.callbacks) {
        dependency_index(c.dependency);
        const auto key = std::make_pair(c.dependency, c.event);
        if (std::find(dependency_events.begin(), dependency_events.end(), key) == dependency_events.end()) {
            dependency_events.push_back(key);
        }
    }

    // Relocations, each as {offset from the section's vram, type, target, target vrom}.
    struct Reloc {
        uint32_t offset;
        uint8_t type;
        // What target means depends on vrom: a list position for imports and events, an offset
        // from the section's start for the mod's own sections, and the value supplied by the link
        // for game functions.
        uint32_t target, vrom;
    };
    std::vector<std::vector<Reloc>> relocs(sections.size());
    for (std::size_t m = 0; m < sections.size(); ++m) {
        const auto elf_relocs = elf.relocations_of(sections[m].elf_index);
        std::map<uint32_t, uint32_t> last_hi;  // symbol -> high half of its last HI16
        for (std::size_t i = 0; i < elf_relocs.size(); ++i) {
            const MipsElf::Relocation& r = elf_relocs[i];
            if (r.type == r_mips_none) continue;
            if (r.symbol >= elf.symbols().size()) throw failure("relocation with a bad symbol");
            const MipsElf::Symbol& sym = elf.symbols()[r.symbol];
            // The offset in the ELF is an address here, so the section's start is taken off.
            const uint32_t offset = r.offset - sections[m].vram;
            // Undefined symbols and symbols in sections that were not kept both give -1 and have
            // to be resolved by name through the links.
            const std::ptrdiff_t local = sym.section == 0 ? -1 : mod_section_of_elf(sym.section);
            if (local < 0) {
                auto import = std::find_if(links.imports.begin(), links.imports.end(),
                                           [&](const auto& i) { return i.first == sym.name; });
                auto event = std::find(links.events.begin(), links.events.end(), sym.name);
                auto game = std::find_if(links.game_functions.begin(), links.game_functions.end(),
                                         [&](const auto& g) { return g.first == sym.name; });
                // An import wins over an event of the same name, and both win over a game
                // function.
                if (import != links.imports.end() || event != links.events.end()) {
                    // Only a 26-bit jump or call can refer to these; a data word or a HI16/LO16
                    // pair would take the address of the function, and that is refused.
                    if (r.type != r_mips_26) throw failure(sym.name + " is only called, never addressed");
                    if (import != links.imports.end()) {
                        relocs[m].push_back({offset, r.type, static_cast<uint32_t>(import - links.imports.begin()),
                                             vrom_import});
                    } else {
                        relocs[m].push_back(
                            {offset, r.type, static_cast<uint32_t>(event - links.events.begin()), vrom_event});
                    }
                } else if (game != links.game_functions.end()) {
                    // The link's pair is stored the other way round: its second value is the
                    // target and its first is the vrom.
                    relocs[m].push_back({offset, r.type, game->second.second, game->second.first});
                } else {
                    throw failure("undefined symbol " + sym.name + " has no link");
                }
                continue;
            }
            // A target inside the mod: the address the linked word already holds.
            const uint32_t word = elf.word_at(r.offset);
            uint32_t address = 0;
            switch (r.type) {
            case r_mips_32: address = word; break;
            // The instruction holds only a word index; the top four bits come from the address
            // after the jump. At 0x80001000, the word 0x0C000410 gives 0x80000000 | (0x410 << 2),
            // which is 0x80001040.
            case r_mips_26: address = ((r.offset + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2); break;
            case r_mips_hi16: {
                // The low half is signed, so the upper half alone does not determine the address
                // and the next LO16 of the same symbol is needed. Halves 0x8001 and 0x8010 give
                // 0x80010000 - 0x7FF0 = 0x80008010, not 0x80018010.
                auto lo = std::find_if(elf_relocs.begin() + static_cast<std::ptrdiff_t>(i) + 1, elf_relocs.end(),
                                       [&](const MipsElf::Relocation& n) {
                                           return n.type == r_mips_lo16 && n.symbol == r.symbol;
                                       });
                if (lo == elf_relocs.end()) throw failure("HI16 without its LO16");
                // Stays in the map after use, because several LO16 entries may share one HI16. A
                // later HI16 of the same symbol replaces it.
                last_hi[r.symbol] = word & 0xFFFF;
                address = ((word & 0xFFFF) << 16) + sign_extend16(elf.word_at(lo->offset) & 0xFFFF);
                break;
            }
            case r_mips_lo16: {
                auto hi = last_hi.find(r.symbol);
                if (hi == last_hi.end()) throw failure("LO16 without a HI16 before it");
                address = (hi->second << 16) + sign_extend16(word & 0xFFFF);
                break;
            }
            // Failing here keeps an unsupported relocation from being dropped silently from the
            // output.
            default: throw failure("relocation type " + std::to_string(r.type) + " is not carried");
            }
            // The section is chosen by the final address, since a symbol plus an addend can land
            // in a different section from the symbol itself. The symbol's own section is the
            // fallback, and it is not negative here, so the index is valid.
            const std::ptrdiff_t target = mod_section_holding(address, local);
            relocs[m].push_back({offset, r.type, address - sections[static_cast<std::size_t>(target)].vram,
                                 vrom_local | static_cast<uint32_t>(target)});
        }
    }

    // Every name, then the records in file order.
    std::vector<std::pair<uint32_t, uint32_t>> dependency_names, import_names, dependency_event_names, export_names,
        event_names;
    // Each name list is filled in the order of its source list, so that entry i of both belongs
    // together when the records are written.
    for (const std::string& d : dependencies) dependency_names.push_back(name(d));
    for (const auto& [symbol, dependency] : links.imports) import_names.push_back(name(symbol));
    for (const auto& [dependency, event] : dependency_events) dependency_event_names.push_back(name(event));
    for (const std::string& e : links.exports) export_names.push_back(name(e));
    // These are the last names. The padding that follows keeps the records on a word boundary and
    // is not part of a recorded length.
    for (const std::string& e : links.events) event_names.push_back(name(e));
    while (strings.size() % 4 != 0) strings.push_back(0);

    Out out;
    const char magic[] = "N64MSYMS";
    // Copies eight characters and leaves out the terminating zero.
    out.bytes.insert(out.bytes.end(), magic, magic + 8);
    out.u32(1);
    // The counts stand in the same order as the record groups below. The last one is the size of
    // the string data in bytes, padding included, and the strings themselves come before the first
    // group.
    out.u32(static_cast<uint32_t>(sections.size()));
    out.u32(static_cast<uint32_t>(dependencies.size()));
    out.u32(static_cast<uint32_t>(links.imports.size()));
    out.u32(static_cast<uint32_t>(dependency_events.size()));
    out.u32(static_cast<uint32_t>(links.replacements.size()));
    out.u32(static_cast<uint32_t>(links.exports.size()));
    out.u32(static_cast<uint32_t>(links.callbacks.size()));
    out.u32(static_cast<uint32_t>(links.events.size()));
    out.u32(static_cast<uint32_t>(links.hooks.size()));
    out.u32(static_cast<uint32_t>(strings.size()));
    out.bytes.insert(out.bytes.end(), strings.begin(), strings.end());
    for (std::size_t m = 0; m < sections.size(); ++m) {
        const ModSection& s = sections[m];
        // Collecting from the sorted list keeps the functions in address order, as function_index
        // assumes.
        std::vector<const Func*> own;
        for (const Func& f : funcs) {
            if (f.section == m) own.push_back(&f);
        }
        out.u32(0);
        out.u32(s.rom);
        out.u32(s.vram);
        out.u32(s.size);
        out.u32(s.bss);
        out.u32(static_cast<uint32_t>(own.size()));
        out.u32(static_cast<uint32_t>(relocs[m].size()));
        for (const Func* f : own) {
            // Stored relative to the section: a function at 0x80001040 in a section at 0x80001000
            // is written as 0x40.
            out.u32(f->address - s.vram);
            out.u32(f->size);
        }
        for (const Reloc& r : relocs[m]) {
            out.u32(r.offset);
            // The type takes one byte and three zeros fill up the word, which makes each
            // relocation 16 bytes long.
            out.bytes.insert(out.bytes.end(), {r.type, 0, 0, 0});
            out.u32(r.target);
            out.u32(r.vrom);
        }
    }
    for (const auto& [start, size] : dependency_names) out.u32(0), out.u32(start), out.u32(size);
    for (std::size_t i = 0; i < links.imports.size(); ++i) {
        out.u32(import_names[i].first), out.u32(import_names[i].second);
        out.u32(dependency_index(links.imports[i].second));
    }
    for (std::size_t i = 0; i < dependency_events.size(); ++i) {
        // The name comes first, then the position of the dependency the event belongs to.
        out.u32(dependency_event_names[i].first), out.u32(dependency_event_names[i].second);
        out.u32(dependency_index(dependency_events[i].first));
    }
    for (const ModLinks::GameFunction& r : links.replacements) {
        // Throws when the mod has no sized function of that name, so no result is returned with a
        // dangling index.
        out.u32(function_index(r.function)), out.u32(r.section_rom), out.u32(r.vram), out.u32(r.flags);
    }
    for (std::size_t i = 0; i < links.exports.size(); ++i) {
        out.u32(function_index(links.exports[i])), out.u32(export_names[i].first), out.u32(export_names[i].second);
    }
    for (const ModLinks::Callback& c : links.callbacks) {
        const auto key = std::make_pair(c.dependency, c.event);
        // The pair is always found, as every callback's pair was collected from this same list
        // earlier; the difference is its position.
        out.u32(static_cast<uint32_t>(std::find(dependency_events.begin(), dependency_events.end(), key) -
                                      dependency_events.begin()));
        out.u32(function_index(c.function));
    }
    // Must follow the order of links.events, because relocations marked vrom_event hold positions
    // in that list.
    for (const auto& [start, size] : event_names) out.u32(start), out.u32(size);
    for (const ModLinks::GameFunction& h : links.hooks) {
        out.u32(function_index(h.function)), out.u32(h.section_rom), out.u32(h.vram), out.u32(h.flags);
    }
    files.syms = std::move(out.bytes);
    files.binary = std::move(binary);
    return files;
}

}  // namespace test_support
