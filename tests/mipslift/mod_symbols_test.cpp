// The symbol-file reader: every record laid out as raw words, every message,
// and the corrupt forms the reader must refuse.

#include <gtest/gtest.h>

#include <string>

#include "MipsLift/context.hpp"
#include "mod_symbols_builder.hpp"

namespace {

using MipsLift::ModSymbolsError;
using mipslift_test::SymsBuilder;
using mipslift_test::SymsSection;

// Maps a section's vrom to its index in the game; a reloc against 0x20000 must come out as section
// 7.
const std::unordered_map<uint32_t, uint16_t> game_sections = {{0x1000, 0}, {0x20000, 7}};

struct Parsed {
    ModSymbolsError error;
    std::string output;
};

// The reader reports on standard output, so the capture has to surround the call. The error is
// kept in a local first, because fetching the text ends the capture.
Parsed parse(const std::vector<uint8_t>& syms, const std::vector<uint8_t>& binary, MipsLift::Context& ctx) {
    testing::internal::CaptureStdout();
    ModSymbolsError error = MipsLift::parse_mod_symbols(syms, binary, game_sections, ctx);
    return {error, testing::internal::GetCapturedStdout()};
}

// Several tests call this with a context that an earlier parse had filled, so it also shows that a
// refused file clears old contents.
void expect_empty(const MipsLift::Context& ctx) {
    EXPECT_TRUE(ctx.sections.empty());
    EXPECT_TRUE(ctx.functions.empty());
    EXPECT_TRUE(ctx.functions_at_vram.empty());
    EXPECT_TRUE(ctx.dependency_ids.empty());
    EXPECT_TRUE(ctx.imports.empty());
    EXPECT_TRUE(ctx.declared_events.empty());
    EXPECT_TRUE(ctx.named_symbols.empty());
    EXPECT_TRUE(ctx.hooks.empty());
    EXPECT_TRUE(ctx.replacements.empty());
    EXPECT_TRUE(ctx.export_functions.empty());
}

std::vector<uint8_t> binary_of(size_t bytes) {
    std::vector<uint8_t> b(bytes);
    // Neighbouring bytes differ, so a word read in the wrong order or from the wrong offset does
    // not match by chance.
    for (size_t i = 0; i < bytes; i++) b[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
}

TEST(ModSymbols, EmptyFileGivesEmptyContext) {
    SymsBuilder b;
    std::vector<uint8_t> syms = b.build();
    // Eight magic bytes and eleven header words: 8 + 44 = 52.
    ASSERT_EQ(syms.size(), 52u);
    MipsLift::Context ctx;
    Parsed p = parse(syms, {}, ctx);
    EXPECT_EQ(p.error, ModSymbolsError::Ok);
    EXPECT_EQ(p.output, "");
    expect_empty(ctx);
    EXPECT_TRUE(ctx.skip_jal_addend_check);
    // The reader leaves this off; whoever loads the mod turns it on, as the MIPS fixture does.
    EXPECT_FALSE(ctx.game_sections_relocatable);
    EXPECT_FALSE(ctx.force_call_lookup);
}

TEST(ModSymbols, EveryRecordReachesTheContext) {
    SymsBuilder b;
    auto dep_a = b.name("mod_a"), dep_b = b.name("mod_b");
    auto imp_f = b.name("func_f"), imp_g = b.name("func_g");
    auto ev_x = b.name("ev_x");
    auto exp_main = b.name("main_entry");
    auto own_ev = b.name("own_event");
    SymsSection s0;
    s0.flags = 3, s0.rom = 0x10, s0.vram = 0x80400000, s0.size = 0x20, s0.bss_size = 0x40;
    // The last function is empty and shares offset 8 with the one before it, so two indices must
    // be listed under one address.
    s0.funcs = {{0, 8}, {8, 4}, {8, 0}};
    // One reloc for each kind of target: 0xFFFFFFFE for an import, 0xFFFFFFFD for an event, the
    // top bit for a local section, and a plain vrom for a game section.
    s0.relocs = {{0x0, 5, 0x111, 0xFFFFFFFE},
                 {0x4, 6, 0x222, 0xFFFFFFFD},
                 {0x8, 4, 0x333, 0x80000001},
                 {0xC, 4, 0x444, 0x20000}};
    SymsSection s1;
    s1.rom = 0x30, s1.vram = 0x80500000, s1.size = 4;
    s1.funcs = {{0, 4}};
    b.sections = {s0, s1};
    b.dependencies = {dep_a, dep_b};
    b.imports = {{imp_f, 0}, {imp_g, 1}};
    b.dependency_events = {{ev_x, 1}};
    b.replacements = {{1, 0x1000, 0x80012340, 1}};
    b.exports = {{0, exp_main}};
    // Function indices run across the whole file: section 0 has three functions, so 3 is the first
    // function of section 1.
    b.callbacks = {{0, 3}};
    b.events = {own_ev};
    b.hooks = {{2, 0x20000, 0x80055550, 1}};
    // The second section starts at 0x30 and holds one 4-byte function, so it ends exactly at the
    // end of this image.
    std::vector<uint8_t> binary = binary_of(0x34);
    MipsLift::Context ctx;
    Parsed p = parse(b.build(), binary, ctx);
    ASSERT_EQ(p.error, ModSymbolsError::Ok) << p.output;

    ASSERT_EQ(ctx.sections.size(), 2u);
    const MipsLift::Section& sec = ctx.sections[0];
    EXPECT_EQ(sec.rom, 0x10u);
    EXPECT_EQ(sec.vram, 0x80400000u);
    EXPECT_EQ(sec.size, 0x20u);
    EXPECT_EQ(sec.bss_size, 0x40u);
    EXPECT_EQ(sec.name, "mod_section_0");
    EXPECT_EQ(ctx.sections[1].name, "mod_section_1");
    EXPECT_TRUE(sec.relocatable && sec.fixed_address && sec.globally_loaded);
    EXPECT_FALSE(sec.gp_value.has_value());

    ASSERT_EQ(sec.relocs.size(), 4u);
    struct RelocWant {
        uint32_t address, target_offset, symbol_index;
        uint16_t section;
        uint8_t type;
        bool is_reference;
    };
    // For the import and event relocs the third word of the record is a symbol index and the
    // offset becomes 0; for the other two it stays an offset. Addresses are the section's vram
    // plus the record's offset.
    const RelocWant want[] = {{0x80400000, 0, 0x111, 0xFFFD, 5, true},
                              {0x80400004, 0, 0x222, 0xFFFC, 6, true},
                              {0x80400008, 0x333, 0, 1, 4, false},
                              {0x8040000C, 0x444, 0, 7, 4, true}};
    for (size_t i = 0; i < 4; i++) {
        const MipsLift::Reloc& r = sec.relocs[i];
        EXPECT_EQ(r.address, want[i].address) << i;
        EXPECT_EQ(r.target_offset, want[i].target_offset) << i;
        EXPECT_EQ(r.symbol_index, want[i].symbol_index) << i;
        EXPECT_EQ(r.target_section, want[i].section) << i;
        EXPECT_EQ(r.type, want[i].type) << i;
        EXPECT_EQ(r.is_reference, want[i].is_reference) << i;
    }

    ASSERT_EQ(ctx.functions.size(), 4u);
    EXPECT_EQ(ctx.functions[0].vram, 0x80400000u);
    EXPECT_EQ(ctx.functions[0].rom, 0x10u);
    EXPECT_EQ(ctx.functions[0].name, "main_entry");
    ASSERT_EQ(ctx.functions[0].words.size(), 2u);
    // Each word is the little-endian read of the image bytes.
    EXPECT_EQ(ctx.functions[0].words[0], uint32_t(binary[0x10]) | uint32_t(binary[0x11]) << 8 |
                                             uint32_t(binary[0x12]) << 16 | uint32_t(binary[0x13]) << 24);
    EXPECT_TRUE(ctx.functions[2].words.empty());
    EXPECT_EQ(ctx.functions[3].section_index, 1u);
    EXPECT_EQ(ctx.functions[3].vram, 0x80500000u);
    EXPECT_EQ(ctx.functions_at_vram.at(0x80400008), (std::vector<size_t>{1, 2}));
    EXPECT_FALSE(ctx.functions[1].empty_body);

    EXPECT_EQ(ctx.dependency_ids, (std::vector<std::string>{"mod_a", "mod_b"}));
    EXPECT_EQ(ctx.dependency_index_by_id.at("mod_b"), 1u);
    ASSERT_EQ(ctx.imports.size(), 2u);
    EXPECT_EQ(ctx.imports[1].name, "func_g");
    EXPECT_EQ(ctx.imports[1].section, 0xFFFDu);
    EXPECT_EQ(ctx.imports[1].dependency_index, 1u);
    // The lookup is kept per dependency, but the value is an index into the single list of all
    // imports.
    EXPECT_EQ(ctx.import_index_by_dependency[1].at("func_g"), 1u);
    ASSERT_EQ(ctx.dependency_events.size(), 1u);
    EXPECT_EQ(ctx.dependency_events[0].event_name, "ev_x");
    EXPECT_EQ(ctx.event_index_by_dependency[1].at("ev_x"), 0u);
    ASSERT_EQ(ctx.replacements.size(), 1u);
    EXPECT_EQ(ctx.replacements[0].func_index, 1u);
    EXPECT_EQ(ctx.replacements[0].original_section_vrom, 0x1000u);
    EXPECT_EQ(ctx.replacements[0].original_vram, 0x80012340u);
    EXPECT_EQ(ctx.replacements[0].flags, 1u);
    EXPECT_EQ(ctx.export_functions, (std::vector<uint64_t>{0}));
    ASSERT_EQ(ctx.callbacks.size(), 1u);
    EXPECT_EQ(ctx.callbacks[0].function_index, 3u);
    EXPECT_EQ(ctx.callbacks[0].dependency_event_index, 0u);
    ASSERT_EQ(ctx.declared_events.size(), 1u);
    EXPECT_EQ(ctx.declared_events[0].name, "own_event");
    // The same section number that the event reloc above resolved to, which ties such relocs to
    // declared events.
    EXPECT_EQ(ctx.declared_events[0].section, 0xFFFCu);
    EXPECT_EQ(ctx.named_symbols.at("own_event").section_index, 0xFFFCu);
    ASSERT_EQ(ctx.hooks.size(), 1u);
    EXPECT_EQ(ctx.hooks[0].func_index, 2u);
    EXPECT_EQ(ctx.hooks[0].original_section_vrom, 0x20000u);
    EXPECT_EQ(ctx.hooks[0].original_vram, 0x80055550u);
    EXPECT_EQ(ctx.hooks[0].flags, 1u);
    EXPECT_EQ(ctx.code_image.size(), 0u);  // the mod system copies the image itself

    MipsLift::Context moved;
    // The standard leaves a moved-from map in an unspecified state, so the check that the source
    // ends up empty pins down the context's own behaviour.
    moved = std::move(ctx);
    EXPECT_EQ(moved.functions.size(), 4u);
    expect_empty(ctx);
}

TEST(ModSymbols, SectionFlags) {
    struct Case {
        uint32_t flags;
        ModSymbolsError error;
        const char* output;
    };
    // Bit 0 marks a fixed address and bit 1 a globally loaded section. Only both together or
    // neither is accepted, and each mismatch has its own message.
    const Case cases[] = {
        {0, ModSymbolsError::Ok, ""},
        {1, ModSymbolsError::BadBody, "Fixed address sections that aren't globally loaded aren't currently supported\n"},
        {2, ModSymbolsError::BadBody, "A globally loaded section must have a fixed address\n"},
        {3, ModSymbolsError::Ok, ""},
        {0xFFFFFFF0, ModSymbolsError::Ok, ""},  // other bits are not read
    };
    for (const Case& c : cases) {
        SymsBuilder b;
        SymsSection s;
        s.flags = c.flags;
        b.sections = {s};
        MipsLift::Context ctx;
        Parsed p = parse(b.build(), {}, ctx);
        EXPECT_EQ(p.error, c.error) << c.flags;
        EXPECT_EQ(p.output, c.output) << c.flags;
    }
}

TEST(ModSymbols, LocalSectionTargets) {
    auto file = [](size_t sections, uint32_t vrom) {
        SymsBuilder b;
        // The sections are otherwise all zero and have no functions, so an empty binary is enough.
        b.sections.resize(sections);
        b.sections[0].relocs = {{0, 4, 0x10, vrom}};
        return b.build();
    };
    MipsLift::Context ctx;
    // With the top bit set, the remaining bits are the local section index, so 2 is the last valid
    // one of three.
    Parsed p = parse(file(3, 0x80000002), {}, ctx);
    ASSERT_EQ(p.error, ModSymbolsError::Ok);
    EXPECT_EQ(ctx.sections[0].relocs[0].target_section, 2u);
    EXPECT_FALSE(ctx.sections[0].relocs[0].is_reference);
    EXPECT_EQ(ctx.sections[0].relocs[0].target_offset, 0x10u);

    // The same target with one section fewer is just past the end. The context still holds the
    // previous result, which must be gone afterwards.
    p = parse(file(2, 0x80000002), {}, ctx);
    EXPECT_EQ(p.error, ModSymbolsError::BadBody);
    EXPECT_EQ(p.output, "Reloc 0 in section 0 references local section 2, but only 2 exist\n");
    expect_empty(ctx);

    // Not one of the special values, so it is read as a local index, and the message shows only
    // its low 16 bits: 65535.
    p = parse(file(2, 0xFFFFFFFF), {}, ctx);
    EXPECT_EQ(p.output, "Reloc 0 in section 0 references local section 65535, but only 2 exist\n");

    // The top bit is clear and the vrom is not in game_sections, so there is no section to point
    // to.
    p = parse(file(1, 0x3000), {}, ctx);
    EXPECT_EQ(p.error, ModSymbolsError::BadBody);
    EXPECT_EQ(p.output,
              "Reloc 0 in section 0 has a target section vrom (00003000) that doesn't match any original section\n");
}

// A file cut one byte short inside each block names that block and its count.
TEST(ModSymbols, TruncatedBlocksAndTrailingBytes) {
    SymsBuilder b;
    auto n = b.name("dep");
    SymsSection s;
    s.funcs = {{0, 4}, {4, 4}};
    s.relocs = {{0, 4, 0, 0x80000000}};
    b.sections = {s};
    b.dependencies = {n};
    b.imports = {{n, 0}, {n, 0}};
    b.dependency_events = {{n, 0}};
    b.replacements = {{0, 0x1000, 0, 0}};
    b.exports = {{0, n}};
    b.callbacks = {{0, 1}};
    b.events = {n, n};
    b.hooks = {{0, 0x1000, 0, 0}, {1, 0x1000, 0, 0}};
    std::vector<uint8_t> full = b.build();
    std::vector<uint8_t> binary(8);
    MipsLift::Context ctx;
    // The whole file must parse, or the failures below would not be due to the cuts.
    ASSERT_EQ(parse(full, binary, ctx).error, ModSymbolsError::Ok);

    // The string data is the three letters of dep padded to four, and a section header is seven
    // words, so this starts at 84.
    size_t at = 52 + 4 + 28;  // after the header, string data and section header
    struct Cut {
        size_t block_end;
        const char* output;
    };
    std::vector<Cut> cuts;
    // Each step adds count times record size, here 2 * 8, so the funcs block ends at 100. The
    // steps have to follow the order in which build() writes the blocks.
    at += 16, cuts.push_back({at, "Failed to read funcs (count: 2)\n"});
    at += 16, cuts.push_back({at, "Failed to read relocs (count: 1)\n"});
    at += 12, cuts.push_back({at, "Failed to read dependencies (count: 1)\n"});
    at += 24, cuts.push_back({at, "Failed to read imports (count: 2)\n"});
    at += 12, cuts.push_back({at, "Failed to read dependency events (count: 1)\n"});
    at += 16, cuts.push_back({at, "Failed to read replacements (count: 1)\n"});
    at += 12, cuts.push_back({at, "Failed to read exports (count: 1)\n"});
    at += 8, cuts.push_back({at, "Failed to read callbacks (count: 1)\n"});
    at += 16, cuts.push_back({at, "Failed to read events (count: 2)\n"});
    at += 32, cuts.push_back({at, "Failed to read hooks (count: 2)\n"});
    // Shows that the sizes above cover the whole file, 248 bytes, with no block left out.
    ASSERT_EQ(at, full.size());
    for (const Cut& c : cuts) {
        // Only the last byte of the block is missing, so all the blocks before it are still read
        // in full.
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(c.block_end - 1));
        Parsed p = parse(cut, binary, ctx);
        EXPECT_EQ(p.error, ModSymbolsError::BadBody) << c.output;
        EXPECT_EQ(p.output, c.output);
        expect_empty(ctx);
    }
    // Cut inside the section header or the string data: no message.
    for (size_t size : {size_t{52 + 4 + 27}, size_t{52 + 3}, size_t{51}, size_t{12}}) {
        // The 12-byte case has a whole magic and version but no counts, which makes it a bad body
        // and not a bad magic.
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(size));
        Parsed p = parse(cut, binary, ctx);
        EXPECT_EQ(p.error, ModSymbolsError::BadBody) << size;
        EXPECT_EQ(p.output, "") << size;
    }
    std::vector<uint8_t> longer = full;
    // One byte too many is refused as well: the records must use up the file exactly.
    longer.push_back(0);
    Parsed p = parse(longer, binary, ctx);
    EXPECT_EQ(p.error, ModSymbolsError::BadBody);
    EXPECT_EQ(p.output, "");
    expect_empty(ctx);
}

TEST(ModSymbols, MagicVersionAndStringData) {
    MipsLift::Context ctx;
    std::vector<uint8_t> good = SymsBuilder{}.build();
    // Eleven bytes hold the whole magic but not the whole version word, and that counts as a bad
    // magic.
    EXPECT_EQ(parse({good.begin(), good.begin() + 11}, {}, ctx).error, ModSymbolsError::BadMagic);
    EXPECT_EQ(parse({}, {}, ctx).error, ModSymbolsError::BadMagic);
    std::vector<uint8_t> bad_magic = good;
    bad_magic[7] = 'X';
    EXPECT_EQ(parse(bad_magic, {}, ctx).error, ModSymbolsError::BadMagic);
    SymsBuilder v2;
    v2.version = 2;
    Parsed p = parse(v2.build(), {}, ctx);
    EXPECT_EQ(p.error, ModSymbolsError::BadVersion);
    EXPECT_EQ(p.output, "");
    std::vector<uint8_t> odd_strings = good;
    // The string size is the last header word, at 8 + 10 * 4 = 48, and setting its low byte makes
    // it 6.
    odd_strings[48] = 6;
    // Leaves eight bytes after the header, so the six claimed are present and only the
    // multiple-of-4 rule can fail.
    odd_strings.resize(60);
    p = parse(odd_strings, {}, ctx);
    EXPECT_EQ(p.error, ModSymbolsError::BadBody);
    EXPECT_EQ(p.output, "String data size of 6 is not a multiple of 4\n");
}

TEST(ModSymbols, FunctionAlignmentAndCodeBounds) {
    auto file = [](uint32_t section_rom, uint32_t offset, uint32_t size) {
        SymsBuilder b;
        SymsSection s;
        s.rom = section_rom;
        s.funcs = {{offset, size}};
        b.sections = {s};
        return b.build();
    };
    MipsLift::Context ctx;
    // The offset 4 is aligned by itself; it is the sum with the section's rom, 2 + 4 = 6, that is
    // not.
    Parsed p = parse(file(2, 4, 4), binary_of(16), ctx);
    EXPECT_EQ(p.error, ModSymbolsError::BadBody);
    EXPECT_EQ(p.output, "Function 0 in section 0 file offset is not a multiple of 4\n");
    p = parse(file(0, 4, 6), binary_of(16), ctx);
    EXPECT_EQ(p.output, "Function 0 in section 0 size is not a multiple of 4\n");

    // Section rom 4, offset 4 and size 8 add up to 16, the size of the image.
    p = parse(file(4, 4, 8), binary_of(16), ctx);  // ends exactly at the end
    EXPECT_EQ(p.error, ModSymbolsError::Ok);
    EXPECT_EQ(ctx.functions.at(0).words.size(), 2u);
    // One byte less and the same function runs past the end, which has its own error code and
    // prints nothing.
    p = parse(file(4, 4, 8), binary_of(15), ctx);
    EXPECT_EQ(p.error, ModSymbolsError::CodeOutOfRange);
    EXPECT_EQ(p.output, "");
    expect_empty(ctx);
    // A size no image could hold is refused the same way, without making it.
    p = parse(file(0, 0, 0xFFFFFFFC), binary_of(16), ctx);
    // The size is a multiple of 4, so it passes the alignment check and has to be caught by the
    // bounds check.
    EXPECT_EQ(p.error, ModSymbolsError::CodeOutOfRange);
}

TEST(ModSymbols, ExportsAndCallbacks) {
    SymsBuilder b;
    auto one = b.name("one"), two = b.name("two");
    SymsSection s;
    // One function of size 0, so the file is valid without any code and just the records under
    // test can fail.
    s.funcs = {{0, 0}};
    b.sections = {s};
    b.exports = {{0, one}, {0, two}};
    MipsLift::Context ctx;
    Parsed p = parse(b.build(), {}, ctx);
    EXPECT_EQ(p.error, ModSymbolsError::BadBody);
    EXPECT_EQ(p.output, "Function 0 is exported twice (one and two)\n");

    b.exports = {{1, one}};
    p = parse(b.build(), {}, ctx);
    EXPECT_EQ(p.output, "Export 0 has a function index of 1, but the symbol file only has 1 functions\n");
    // The two names take six bytes, padded to eight, and the limit is the padded size: 6 + 3 = 9
    // is past it.
    b.exports = {{0, {6, 3}}};
    p = parse(b.build(), {}, ctx);
    EXPECT_EQ(p.output,
              "Export 0 has a name start of 6 and size of 3, which extend beyond the string data's total size of 8\n");

    // The bad export must go, because it would be refused before the callbacks were reached.
    b.exports.clear();
    b.dependencies = {one};
    b.dependency_events = {{two, 0}};
    b.callbacks = {{1, 0}};
    p = parse(b.build(), {}, ctx);
    EXPECT_EQ(p.output,
              "Callback 0 is connected to dependency event 1, but only 1 dependency events were specified\n");
    // The event index is now valid, so the check of the function index is the one that fails.
    b.callbacks = {{0, 5}};
    p = parse(b.build(), {}, ctx);
    EXPECT_EQ(p.output, "Callback 0 uses function 5, but only 1 functions were specified\n");
}

TEST(ModSymbols, NameRangesAndDependencyIndices) {
    SymsBuilder b;
    auto a = b.name("abcd");
    // The text is exactly four bytes long and gets no padding, so 1 + 4 = 5 is one past the end.
    b.dependencies = {{1, 4}};
    MipsLift::Context ctx;
    Parsed p = parse(b.build(), {}, ctx);
    EXPECT_EQ(p.output, "Dependency 0 has a name start of 1 and size of 4, which extend beyond the string data's total "
                        "size of 4\n");
    // In 32 bits the sum would wrap to 1 and look as if it lay within the four bytes.
    b.dependencies = {{0xFFFFFFFF, 2}};  // the sum overflows 32 bits
    p = parse(b.build(), {}, ctx);
    EXPECT_EQ(p.error, ModSymbolsError::BadBody);
    // Each step repairs the record that failed before it, so that the next kind of record is
    // reached.
    b.dependencies = {a};
    b.imports = {{{3, 2}, 0}};
    p = parse(b.build(), {}, ctx);
    EXPECT_EQ(p.output,
              "Import 0 has a name start of 3 and size of 2, which extend beyond the string data's total size of 4\n");
    // The name is good now; with one dependency the only valid index is 0.
    b.imports = {{a, 1}};
    p = parse(b.build(), {}, ctx);
    EXPECT_EQ(p.output, "Import 0 belongs to dependency 1, but only 1 dependencies were specified\n");
    b.imports.clear();
    b.dependency_events = {{{2, 3}, 0}};
    p = parse(b.build(), {}, ctx);
    EXPECT_EQ(p.output, "Dependency event 0 has a name start of 2 and size of 3, which extend beyond the string "
                        "data's total size of 4\n");
    b.dependency_events = {{a, 1}};
    p = parse(b.build(), {}, ctx);
    EXPECT_EQ(p.error, ModSymbolsError::BadBody);
    b.dependency_events.clear();
    // The range starts right at the end of the string data, so even one byte is too many.
    b.events = {{4, 1}};
    p = parse(b.build(), {}, ctx);
    EXPECT_EQ(p.output,
              "Event 0 has a name start of 4 and size of 1, which extend beyond the string data's total size of 4\n");
}

// Repeated names store fewer dependencies and dependency events than the
// header counts; indices into the gap are refused rather than used.
TEST(ModSymbols, RepeatedNamesShortenTheStoredLists) {
    SymsBuilder b;
    auto a = b.name("same");
    auto ev = b.name("evnt");
    // Both records use the same text, so the header counts two dependencies while the context
    // stores one.
    b.dependencies = {a, a};
    b.imports = {{ev, 0}};
    b.dependency_events = {{ev, 0}, {ev, 0}};
    MipsLift::Context ctx;
    Parsed p = parse(b.build(), {}, ctx);
    ASSERT_EQ(p.error, ModSymbolsError::Ok);
    EXPECT_EQ(ctx.dependency_ids.size(), 1u);
    EXPECT_EQ(ctx.dependency_index_by_id.at("same"), 0u);
    EXPECT_EQ(ctx.dependency_events.size(), 1u);

    b.imports = {{ev, 1}};  // below the header's two, past the one stored
    p = parse(b.build(), {}, ctx);
    EXPECT_EQ(p.error, ModSymbolsError::BadBody);
    EXPECT_EQ(p.output, "Import 0 belongs to dependency 1, but only 1 dependencies were specified\n");
    expect_empty(ctx);

    // The bad import is removed to reach the callbacks. The header still counts two dependency
    // events, but one is stored, so event 1 is refused.
    b.imports.clear();
    SymsSection s;
    s.funcs = {{0, 0}};
    b.sections = {s};
    b.callbacks = {{1, 0}};
    p = parse(b.build(), {}, ctx);
    EXPECT_EQ(p.error, ModSymbolsError::BadBody);
    EXPECT_EQ(p.output,
              "Callback 0 is connected to dependency event 1, but only 1 dependency events were specified\n");
}

TEST(ModSymbols, RecordAdders) {
    MipsLift::Context ctx;
    ctx.add_dependency("x");
    ctx.add_dependency("y");
    // Adding a known dependency again changes nothing; the per-dependency event table has one
    // entry for each distinct id.
    ctx.add_dependency("x");
    EXPECT_EQ(ctx.dependency_ids.size(), 2u);
    EXPECT_EQ(ctx.event_index_by_dependency.size(), 2u);
    ctx.add_import("f", 1);
    // Unlike dependencies, a repeated import is stored again, and the lookup by name moves to the
    // new entry.
    ctx.add_import("f", 1);
    EXPECT_EQ(ctx.imports.size(), 2u);
    EXPECT_EQ(ctx.import_index_by_dependency[1].at("f"), 1u);  // the later one
    // A value no call here would return, so the checks of index show that the calls write it.
    size_t index = 99;
    // Two dependencies exist, so index 2 is out of range and the call reports false.
    EXPECT_FALSE(ctx.add_dependency_event("e", 2, index));
    EXPECT_TRUE(ctx.add_dependency_event("e", 0, index));
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(ctx.add_dependency_event("e2", 0, index));
    EXPECT_EQ(index, 1u);
    // A repeated event is not stored again; the call succeeds and hands back the index of the
    // first one.
    EXPECT_TRUE(ctx.add_dependency_event("e", 0, index));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(ctx.dependency_events.size(), 2u);
    ctx.add_event("own");
    // The mod's own events are not merged: both are stored and the name leads to the second.
    ctx.add_event("own");
    EXPECT_EQ(ctx.declared_events.size(), 2u);
    EXPECT_EQ(ctx.named_symbols.at("own").symbol_index, 1u);  // the last of that name
}

}  // namespace
