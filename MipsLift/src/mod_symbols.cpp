// Reader of a mod's symbol file ("N64MSYMS" version 1) and its code image into
// a recompiler context, and the context's record adders.

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "MipsLift/context.hpp"

namespace MipsLift {

namespace {

// Decodes a little-endian binary symbol table into a Context and fills each function's words from
// a separate code image. The public entry checks magic and version, then a BodyReader walks the
// body with a single cursor: string data right after the header, then the sections with their
// functions and relocations, then the flat tables. Table order matters, because later records
// refer by index to functions, dependencies and dependency events stored earlier. Most tables go
// through the Context adders, which keep the name lookup maps in step with the vectors. Words are
// only sized while the body is read and are copied from the image after the whole body has been
// accepted, and a failure in the public entry hands back an empty Context.
constexpr char symbols_magic[8] = {'N', '6', '4', 'M', 'S', 'Y', 'M', 'S'};
// Eight magic bytes, the version word, nine record counts and the string data size: 8 + 11 * 4 =
// 52.
constexpr size_t header_size = 52;
constexpr size_t section_header_size = 28;
constexpr size_t func_record_size = 8;
constexpr size_t reloc_record_size = 16;
constexpr size_t dependency_record_size = 12;
constexpr size_t import_record_size = 12;
constexpr size_t dependency_event_record_size = 12;
constexpr size_t replacement_record_size = 16;
constexpr size_t export_record_size = 12;
constexpr size_t callback_record_size = 8;
constexpr size_t event_record_size = 8;
constexpr size_t hook_record_size = 16;

// Header field offsets.
constexpr size_t hdr_version = 8, hdr_num_sections = 12, hdr_num_dependencies = 16, hdr_num_imports = 20,
                 hdr_num_dependency_events = 24, hdr_num_replacements = 28, hdr_num_exports = 32,
                 hdr_num_callbacks = 36, hdr_num_events = 40, hdr_num_hooks = 44, hdr_string_data_size = 48;

// Marker values in a relocation's vrom word: the target is then a symbol index instead of an
// offset into a section. Both have the top bit set, which otherwise marks a section of the mod
// itself, so they must be tested before that bit.
constexpr uint32_t vrom_import = 0xFFFFFFFE;
constexpr uint32_t vrom_event = 0xFFFFFFFD;

// Assembles the value byte by byte, so neither host byte order nor alignment matters: bytes 34 12
// 00 00 give 0x1234. Each byte is widened before shifting, because shifting a promoted signed int
// by 24 could reach the sign bit. There is no bounds check here; callers establish the range
// first.
uint32_t read_u32(std::span<const uint8_t> data, size_t offset) {
    return static_cast<uint32_t>(data[offset]) | static_cast<uint32_t>(data[offset + 1]) << 8 |
           static_cast<uint32_t>(data[offset + 2]) << 16 | static_cast<uint32_t>(data[offset + 3]) << 24;
}

// Position in the symbol data. The cursor must never pass the end of data, or the subtraction in
// fits wraps to a huge remainder; read keeps this true by advancing only over ranges that have
// already been checked.
struct Reader {
    std::span<const uint8_t> data;
    size_t cursor;

    // The 64-bit count keeps the product from wrapping: 0xFFFFFFFF records of 16 bytes need about
    // 64 GiB, which 32-bit arithmetic would reduce to 0xFFFFFFF0.
    bool fits(uint64_t count, size_t record_size) const {
        return count * record_size <= data.size() - cursor;
    }
    // Both arguments are byte offsets from the cursor: record is the start of the record (index
    // times record size) and field is the position inside it.
    uint32_t at(size_t record, size_t field) const { return read_u32(data, cursor + record + field); }
};

// Holds the state of one pass over the body. It keeps a view of the symbol bytes and references to
// the section map and the context, so all of these must outlive it. It writes straight into the
// context and does not undo anything on failure; that is left to the caller.
class BodyReader {
public:
    BodyReader(std::span<const uint8_t> syms, const std::unordered_map<uint32_t, uint16_t>& game_sections,
               Context& ctx, size_t code_image_size)
        : syms_(syms), game_sections_(game_sections), ctx_(ctx), code_image_size_(code_image_size) {}

    bool read();
    // Meaningful once read has run. It is kept apart from read's result so that a well-formed body
    // with code past the image can be told from a malformed body.
    bool code_out_of_range() const { return code_out_of_range_; }

private:
    bool read_sections(uint32_t num_sections);
    // The sum is made in 64 bits: a start of 0xFFFFFFFC with a size of 8 would wrap to 4 in 32
    // bits and pass. A name ending exactly at the end of the string data is accepted.
    bool name_in_range(uint32_t start, uint32_t size) const {
        return static_cast<uint64_t>(start) + size <= string_data_size_;
    }
    // Requires name_in_range to have passed. Name offsets count from the byte after the header,
    // and the length is explicit because the strings need no terminator.
    std::string name_at(uint32_t start, uint32_t size) const {
        return std::string(reinterpret_cast<const char*>(syms_.data() + header_size + start), size);
    }

    std::span<const uint8_t> syms_;
    const std::unordered_map<uint32_t, uint16_t>& game_sections_;
    Context& ctx_;
    size_t code_image_size_;
    size_t string_data_size_ = 0;
    Reader r_{};
    bool code_out_of_range_ = false;
};

// Sections vary in length: each header is followed by its own function records and then its
// relocation records, so the next header is found only by moving the cursor past both. The caller
// must have placed the cursor on the first header.
bool BodyReader::read_sections(uint32_t num_sections) {
    // Only as many sections as the file can hold are made up front; a larger
    // count fails in the loop below anyway.
    ctx_.sections.resize(std::min<size_t>(num_sections, (syms_.size() - r_.cursor) / section_header_size + 1));
    for (size_t i = 0; i < num_sections; i++) {
        if (!r_.fits(1, section_header_size)) return false;
        if (i >= ctx_.sections.size()) ctx_.sections.resize(i + 1);
        uint32_t flags = r_.at(0, 0);
        Section& section = ctx_.sections[i];
        section.rom = r_.at(0, 4);
        section.vram = r_.at(0, 8);
        section.size = r_.at(0, 12);
        section.bss_size = r_.at(0, 16);
        uint32_t num_funcs = r_.at(0, 20);
        uint32_t num_relocs = r_.at(0, 24);
        section.name = "mod_section_" + std::to_string(i);
        section.relocatable = true;
        // Bit 0 marks a fixed address and bit 1 global loading. The two checks below accept them
        // only together, so the low two bits must be 0 or 3; higher bits are ignored.
        section.fixed_address = (flags & 1) != 0;
        section.globally_loaded = (flags & 2) != 0;
        if (section.fixed_address && !section.globally_loaded) {
            std::puts("Fixed address sections that aren't globally loaded aren't currently supported");
            return false;
        }
        if (section.globally_loaded && !section.fixed_address) {
            std::puts("A globally loaded section must have a fixed address");
            return false;
        }
        r_.cursor += section_header_size;
        if (!r_.fits(num_funcs, func_record_size)) {
            std::printf("Failed to read funcs (count: %d)\n", static_cast<int>(num_funcs));
            return false;
        }
        // The start of each record array is remembered because the cursor moves on to check the
        // relocation count before any function is decoded. The loops therefore read from these
        // offsets and not through the cursor.
        size_t funcs_at = r_.cursor;
        r_.cursor += static_cast<size_t>(num_funcs) * func_record_size;
        if (!r_.fits(num_relocs, reloc_record_size)) {
            std::printf("Failed to read relocs (count: %d)\n", static_cast<int>(num_relocs));
            return false;
        }
        size_t relocs_at = r_.cursor;
        for (size_t j = 0; j < num_funcs; j++) {
            uint32_t offset = read_u32(syms_, funcs_at + j * func_record_size);
            uint32_t size = read_u32(syms_, funcs_at + j * func_record_size + 4);
            // Function offsets are relative to the section and apply to both the image position
            // and the address. With a section rom of 0x1000 and vram of 0x80400000, an offset of
            // 0x20 gives rom 0x1020 and vram 0x80400020.
            uint32_t rom = section.rom + offset;
            // Code is stored as 4-byte words, so both the start and the size must be whole words.
            // The start is tested after adding the section's rom, which means the sum has to be
            // aligned, not the offset alone.
            if (rom % 4 != 0) {
                std::printf("Function %zu in section %zu file offset is not a multiple of 4\n", j, i);
                return false;
            }
            if (size % 4 != 0) {
                std::printf("Function %zu in section %zu size is not a multiple of 4\n", j, i);
                return false;
            }
            Function func;
            func.vram = section.vram + offset;
            func.rom = rom;
            func.section_index = static_cast<uint16_t>(i);
            // Code beyond the image is reported as CodeOutOfRange once the body
            // is accepted; its words are never made, so a bogus size costs
            // nothing.
            if (static_cast<uint64_t>(rom) + size > code_image_size_) {
                code_out_of_range_ = true;
            } else {
                // Only reserves the place; a size of 0x10 makes four words, which
                // parse_mod_symbols later overwrites from the image.
                func.words.resize(size / 4);
            }
            // The size before the push is the index the function is about to get, so this line
            // must stay ahead of the push. Each address maps to a list because several functions
            // may share one vram.
            ctx_.functions_at_vram[func.vram].push_back(ctx_.functions.size());
            ctx_.functions.push_back(std::move(func));
        }
        section.relocs.reserve(num_relocs);
        for (size_t k = 0; k < num_relocs; k++) {
            size_t at = relocs_at + k * reloc_record_size;
            Reloc reloc;
            reloc.address = section.vram + read_u32(syms_, at);
            // The type is the single byte at offset 4 of the record; the three bytes after it are
            // not read.
            reloc.type = syms_[at + 4];
            uint32_t target = read_u32(syms_, at + 8);
            uint32_t vrom = read_u32(syms_, at + 12);
            if (vrom == vrom_event) {
                reloc.target_section = section_event;
                reloc.symbol_index = target;
                reloc.is_reference = true;
            } else if (vrom == vrom_import) {
                reloc.target_section = section_import;
                reloc.symbol_index = target;
                reloc.is_reference = true;
            } else if (vrom & 0x80000000u) {
                uint32_t index = vrom & 0xFFFF;
                if (index >= num_sections) {
                    std::printf("Reloc %zu in section %zu references local section %u, but only %zu exist\n", k, i,
                                index, static_cast<size_t>(num_sections));
                    return false;
                }
                reloc.target_section = static_cast<uint16_t>(index);
                reloc.target_offset = target;
            } else {
                // Without the top bit the value is a section vrom of the original game, translated
                // to a section index through the caller's map. Only exact matches count; a vrom
                // inside a section is not resolved.
                auto found = game_sections_.find(vrom);
                if (found == game_sections_.end()) {
                    std::printf("Reloc %zu in section %zu has a target section vrom (%08X) that doesn't match any "
                                "original section\n",
                                k, i, vrom);
                    return false;
                }
                reloc.target_section = found->second;
                reloc.target_offset = target;
                reloc.is_reference = true;
            }
            section.relocs.push_back(reloc);
        }
        r_.cursor = relocs_at + static_cast<size_t>(num_relocs) * reloc_record_size;
    }
    return true;
}

// Returns false at the first malformed record and leaves what was read so far in the context. Each
// flat table follows the same steps: check that all its records fit, decode them relative to the
// cursor, then advance the cursor past them.
bool BodyReader::read() {
    if (syms_.size() < header_size) return false;
    uint32_t num_sections = read_u32(syms_, hdr_num_sections);
    uint32_t num_dependencies = read_u32(syms_, hdr_num_dependencies);
    uint32_t num_imports = read_u32(syms_, hdr_num_imports);
    uint32_t num_dependency_events = read_u32(syms_, hdr_num_dependency_events);
    uint32_t num_replacements = read_u32(syms_, hdr_num_replacements);
    uint32_t num_exports = read_u32(syms_, hdr_num_exports);
    uint32_t num_callbacks = read_u32(syms_, hdr_num_callbacks);
    uint32_t num_events = read_u32(syms_, hdr_num_events);
    uint32_t num_hooks = read_u32(syms_, hdr_num_hooks);
    string_data_size_ = read_u32(syms_, hdr_string_data_size);
    if (string_data_size_ % 4 != 0) {
        std::printf("String data size of %zu is not a multiple of 4\n", string_data_size_);
        return false;
    }
    // Also guarantees that the cursor set on the next line lies within the data, which fits
    // depends on.
    if (header_size + string_data_size_ > syms_.size()) return false;
    r_ = Reader{syms_, header_size + string_data_size_};

    if (!read_sections(num_sections)) return false;

    if (!r_.fits(num_dependencies, dependency_record_size)) {
        std::printf("Failed to read dependencies (count: %zu)\n", static_cast<size_t>(num_dependencies));
        return false;
    }
    for (size_t n = 0; n < num_dependencies; n++) {
        // The name's start and size are the second and third words of a dependency record; the
        // first word is not read.
        uint32_t start = r_.at(n * dependency_record_size, 4), size = r_.at(n * dependency_record_size, 8);
        if (!name_in_range(start, size)) {
            std::printf("Dependency %zu has a name start of %u and size of %u, which extend beyond the string data's "
                        "total size of %zu\n",
                        n, start, size, string_data_size_);
            return false;
        }
        ctx_.add_dependency(name_at(start, size));
    }
    r_.cursor += static_cast<size_t>(num_dependencies) * dependency_record_size;

    if (!r_.fits(num_imports, import_record_size)) {
        std::printf("Failed to read imports (count: %zu)\n", static_cast<size_t>(num_imports));
        return false;
    }
    for (size_t n = 0; n < num_imports; n++) {
        uint32_t start = r_.at(n * import_record_size, 0), size = r_.at(n * import_record_size, 4);
        uint32_t dependency = r_.at(n * import_record_size, 8);
        if (!name_in_range(start, size)) {
            std::printf("Import %zu has a name start of %u and size of %u, which extend beyond the string data's "
                        "total size of %zu\n",
                        n, start, size, string_data_size_);
            return false;
        }
        // A repeated dependency name leaves fewer stored dependencies than the
        // header counts; an index between the two is as corrupt as one past both.
        size_t known = std::min<size_t>(num_dependencies, ctx_.dependency_ids.size());
        // With a header count of 3 but one name repeated, two dependencies are stored, known is 2
        // and index 2 is refused. This check must come before add_import, which indexes its
        // per-dependency table without one.
        if (dependency >= known) {
            std::printf("Import %zu belongs to dependency %u, but only %zu dependencies were specified\n", n,
                        dependency, known);
            return false;
        }
        ctx_.add_import(name_at(start, size), dependency);
    }
    r_.cursor += static_cast<size_t>(num_imports) * import_record_size;

    if (!r_.fits(num_dependency_events, dependency_event_record_size)) {
        std::printf("Failed to read dependency events (count: %zu)\n", static_cast<size_t>(num_dependency_events));
        return false;
    }
    for (size_t n = 0; n < num_dependency_events; n++) {
        uint32_t start = r_.at(n * dependency_event_record_size, 0);
        uint32_t size = r_.at(n * dependency_event_record_size, 4);
        uint32_t dependency = r_.at(n * dependency_event_record_size, 8);
        if (!name_in_range(start, size)) {
            std::printf("Dependency event %zu has a name start of %u and size of %u, which extend beyond the string "
                        "data's total size of %zu\n",
                        n, start, size, string_data_size_);
            return false;
        }
        size_t index = 0;
        // The adder does its own check of the dependency index and fails without a message. The
        // returned index is not needed here, since callbacks later name events by position in the
        // stored list.
        if (!ctx_.add_dependency_event(name_at(start, size), dependency, index)) return false;
    }
    r_.cursor += static_cast<size_t>(num_dependency_events) * dependency_event_record_size;

    if (!r_.fits(num_replacements, replacement_record_size)) {
        std::printf("Failed to read replacements (count: %zu)\n", static_cast<size_t>(num_replacements));
        return false;
    }
    // The count has just been checked against the bytes left in the file, so this allocation is
    // bounded by the size of the input.
    ctx_.replacements.resize(num_replacements);
    for (size_t n = 0; n < num_replacements; n++) {
        FunctionReplacement& rep = ctx_.replacements[n];
        rep.func_index = r_.at(n * replacement_record_size, 0);
        rep.original_section_vrom = r_.at(n * replacement_record_size, 4);
        rep.original_vram = r_.at(n * replacement_record_size, 8);
        rep.flags = r_.at(n * replacement_record_size, 12);
    }
    r_.cursor += static_cast<size_t>(num_replacements) * replacement_record_size;

    if (!r_.fits(num_exports, export_record_size)) {
        std::printf("Failed to read exports (count: %zu)\n", static_cast<size_t>(num_exports));
        return false;
    }
    ctx_.export_functions.resize(num_exports);
    for (size_t n = 0; n < num_exports; n++) {
        uint32_t func_index = r_.at(n * export_record_size, 0);
        uint32_t start = r_.at(n * export_record_size, 4), size = r_.at(n * export_record_size, 8);
        if (func_index >= ctx_.functions.size()) {
            std::printf("Export %zu has a function index of %u, but the symbol file only has %zu functions\n", n,
                        func_index, ctx_.functions.size());
            return false;
        }
        if (!name_in_range(start, size)) {
            std::printf("Export %zu has a name start of %u and size of %u, which extend beyond the string data's "
                        "total size of %zu\n",
                        n, start, size, string_data_size_);
            return false;
        }
        std::string name = name_at(start, size);
        Function& func = ctx_.functions[func_index];
        // Functions are created without a name and receive one only here, so a name already
        // present means an earlier export claimed the same function. One function can thus carry
        // only one exported name.
        if (!func.name.empty()) {
            std::printf("Function %u is exported twice (%s and %s)\n", func_index, func.name.c_str(), name.c_str());
            return false;
        }
        ctx_.export_functions[n] = func_index;
        func.name = std::move(name);
    }
    r_.cursor += static_cast<size_t>(num_exports) * export_record_size;

    if (!r_.fits(num_callbacks, callback_record_size)) {
        std::printf("Failed to read callbacks (count: %zu)\n", static_cast<size_t>(num_callbacks));
        return false;
    }
    // Callbacks come after both tables they link, so the event and the function index can be
    // checked against what has actually been stored.
    for (size_t n = 0; n < num_callbacks; n++) {
        uint32_t event = r_.at(n * callback_record_size, 0);
        uint32_t func_index = r_.at(n * callback_record_size, 4);
        // As for imports: repeated event names store fewer events than counted.
        size_t known = std::min<size_t>(num_dependency_events, ctx_.dependency_events.size());
        if (event >= known) {
            std::printf("Callback %zu is connected to dependency event %u, but only %zu dependency events were "
                        "specified\n",
                        n, event, known);
            return false;
        }
        if (func_index >= ctx_.functions.size()) {
            std::printf("Callback %zu uses function %u, but only %zu functions were specified\n", n, func_index,
                        ctx_.functions.size());
            return false;
        }
        ctx_.add_callback(event, func_index);
    }
    r_.cursor += static_cast<size_t>(num_callbacks) * callback_record_size;

    if (!r_.fits(num_events, event_record_size)) {
        std::printf("Failed to read events (count: %zu)\n", static_cast<size_t>(num_events));
        return false;
    }
    for (size_t n = 0; n < num_events; n++) {
        uint32_t start = r_.at(n * event_record_size, 0), size = r_.at(n * event_record_size, 4);
        if (!name_in_range(start, size)) {
            std::printf("Event %zu has a name start of %u and size of %u, which extend beyond the string data's "
                        "total size of %zu\n",
                        n, start, size, string_data_size_);
            return false;
        }
        ctx_.add_event(name_at(start, size));
    }
    r_.cursor += static_cast<size_t>(num_events) * event_record_size;

    if (!r_.fits(num_hooks, hook_record_size)) {
        std::printf("Failed to read hooks (count: %zu)\n", static_cast<size_t>(num_hooks));
        return false;
    }
    for (size_t n = 0; n < num_hooks; n++) {
        FunctionHook hook;
        hook.func_index = r_.at(n * hook_record_size, 0);
        hook.original_section_vrom = r_.at(n * hook_record_size, 4);
        hook.original_vram = r_.at(n * hook_record_size, 8);
        hook.flags = r_.at(n * hook_record_size, 12);
        ctx_.hooks.push_back(hook);
    }
    r_.cursor += static_cast<size_t>(num_hooks) * hook_record_size;

    // The tables must use up the input exactly. Leftover bytes after the last hook mean the counts
    // and the file disagree, and the body is rejected.
    return r_.cursor == syms_.size();
}

}  // namespace

// Moves the fields as one base object and then resets the source to default fields. A plain
// member-wise move would leave scalars unchanged and containers in an unspecified state; here the
// source is a fresh, empty context.
Context::Context(Context&& other) noexcept : ContextFields(std::move(static_cast<ContextFields&>(other))) {
    static_cast<ContextFields&>(other) = ContextFields{};
}

Context& Context::operator=(Context&& other) noexcept {
    // Without this test, moving a context onto itself would end with the reset below wiping its
    // contents.
    if (this != &other) {
        static_cast<ContextFields&>(*this) = std::move(static_cast<ContextFields&>(other));
        static_cast<ContextFields&>(other) = ContextFields{};
    }
    return *this;
}

// A known id is ignored, so the first occurrence keeps its index and the stored list can be
// shorter than the number of calls. The two per-dependency lookup tables are grown to the same
// length as dependency_ids, which the import and event adders rely on when they index them.
void Context::add_dependency(const std::string& id) {
    if (dependency_index_by_id.contains(id)) return;
    dependency_index_by_id.emplace(id, dependency_ids.size());
    dependency_ids.push_back(id);
    event_index_by_dependency.resize(dependency_ids.size());
    import_index_by_dependency.resize(dependency_ids.size());
}

// dependency_index must refer to a dependency already added. Repeating a name under one dependency
// still appends a new import, so positions in imports follow the order of the calls, while the
// lookup map then points to the latest one.
void Context::add_import(const std::string& name, uint64_t dependency_index) {
    import_index_by_dependency[dependency_index][name] = imports.size();
    ImportSymbol symbol;
    symbol.name = name;
    symbol.section = section_import;
    symbol.offset = 0;
    symbol.is_function = true;
    symbol.dependency_index = dependency_index;
    imports.push_back(std::move(symbol));
}

// Finds or creates the event and reports its index either way; adding the same name twice under
// one dependency yields the same index and stores one entry. On a bad dependency index it returns
// false and leaves out_index untouched.
bool Context::add_dependency_event(const std::string& name, uint64_t dependency_index, size_t& out_index) {
    if (dependency_index >= dependency_ids.size()) return false;
    auto& by_name = event_index_by_dependency[dependency_index];
    if (auto found = by_name.find(name); found != by_name.end()) {
        out_index = found->second;
        return true;
    }
    out_index = dependency_events.size();
    dependency_events.push_back({dependency_index, name});
    by_name.emplace(name, out_index);
    return true;
}

void Context::add_callback(uint64_t dependency_event_index, uint64_t function_index) {
    // The stored pair has the function first, the reverse of the parameter order.
    callbacks.push_back({function_index, dependency_event_index});
}

// The symbol's value is the index the event gets from the push below, so the map entry has to be
// written first. A repeated name appends another event, and the map entry then refers to the newer
// one.
void Context::add_event(const std::string& name) {
    named_symbols[name] = {section_event, declared_events.size()};
    declared_events.push_back({name, section_event, 0, true});
}

// Shared by both public entries, which differ in the image size they pass as the limit for
// function code. The flag is copied out even when reading fails.
static bool parse_v1(std::span<const uint8_t> syms, const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom,
                     Context& out, size_t code_image_size, bool& code_out_of_range) {
    BodyReader reader(syms, sections_by_vrom, out, code_image_size);
    bool ok = reader.read();
    code_out_of_range = reader.code_out_of_range();
    return ok;
}

// Parses only the body: magic and version are not examined, and there is no code image. The
// largest size_t serves as the image limit, so with 64-bit sizes no function counts as out of
// range, and words are sized but not filled from code. The context is not cleared first and may be
// partly filled on failure; pass an empty one, because the file's function and section indices are
// used directly as positions in it.
bool parse_mod_symbols_v1(std::span<const uint8_t> syms,
                          const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom, Context& out) {
    bool unused = false;
    return parse_v1(syms, sections_by_vrom, out, std::numeric_limits<size_t>::max(), unused);
}

// Any earlier contents of out are discarded, even when parsing fails. A malformed body takes
// precedence over code lying beyond the image, since the range flag is looked at only after the
// body has been accepted.
ModSymbolsError parse_mod_symbols(std::span<const uint8_t> syms, std::span<const uint8_t> binary,
                                  const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom, Context& out) {
    out = Context{};
    // Twelve bytes cover the magic and the version word, so the version can be read without
    // another check. The size test must come first, or the comparison could read past a short
    // input. The magic has no terminator, hence a comparison by size.
    if (syms.size() < 12 || std::memcmp(syms.data(), symbols_magic, sizeof symbols_magic) != 0) {
        return ModSymbolsError::BadMagic;
    }
    if (read_u32(syms, hdr_version) != 1) return ModSymbolsError::BadVersion;
    bool code_out_of_range = false;
    if (!parse_v1(syms, sections_by_vrom, out, binary.size(), code_out_of_range)) {
        out = Context{};
        return ModSymbolsError::BadBody;
    }
    if (code_out_of_range) {
        out = Context{};
        return ModSymbolsError::CodeOutOfRange;
    }
    for (Function& func : out.functions) {
        // The range check made while reading guarantees that rom plus the byte count lies inside
        // the image, since any function failing it has already led to a return. Words receive the
        // image's bytes in their original order, without swapping. Empty functions are skipped
        // because the pointers of an empty vector or image may be null, which memcpy does not
        // allow even for zero bytes.
        if (!func.words.empty()) std::memcpy(func.words.data(), binary.data() + func.rom, func.words.size() * 4);
    }
    return ModSymbolsError::Ok;
}

}  // namespace MipsLift
