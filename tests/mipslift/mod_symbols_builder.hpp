/*
 * Collects records in public vectors and writes them out as one byte buffer. Tests fill or change
 * the vectors directly, call name() for the text that records refer to, and call build() last.
 * Nothing is checked on the way, so indices, ranges and flags that a reader must refuse can be
 * written as easily as good ones. The counts in the header are always taken from the vectors, so a
 * wrong count has to be patched into the finished bytes.
 */
#pragma once
// Builds "N64MSYMS" version-1 symbol files record by record, with raw
// little-endian words at the format's offsets, for the reader's tests.

#include <cstdint>
#include <string>
#include <vector>

namespace mipslift_test {

struct SymsSection {
    uint32_t flags = 0, rom = 0, vram = 0, size = 0, bss_size = 0;
    struct Func {
        uint32_t offset, size;
    };
    struct Reloc {
        uint32_t offset;
        uint8_t type;
        uint32_t target_offset;
        uint32_t target_vrom;
    };
    std::vector<Func> funcs;
    std::vector<Reloc> relocs;
};

// A byte range in the string data, counted from its start; there is no terminating zero, so the
// size is needed to read the name.
struct NameRef {
    uint32_t start, size;
};

class SymsBuilder {
public:
    // Adds a name to the string data and returns its range.
    NameRef name(const std::string& text) {
        // The start is taken before the text is appended. Equal texts are stored again, each with
        // its own range.
        NameRef ref{static_cast<uint32_t>(strings_.size()), static_cast<uint32_t>(text.size())};
        strings_.insert(strings_.end(), text.begin(), text.end());
        return ref;
    }

    std::vector<SymsSection> sections;
    std::vector<NameRef> dependencies;
    struct Import {
        NameRef name;
        uint32_t dependency;
    };
    std::vector<Import> imports;
    std::vector<Import> dependency_events;
    struct Replacement {
        uint32_t func, vrom, vram, flags;
    };
    std::vector<Replacement> replacements;
    struct Export {
        uint32_t func;
        NameRef name;
    };
    std::vector<Export> exports;
    struct CallbackRec {
        uint32_t event, func;
    };
    std::vector<CallbackRec> callbacks;
    std::vector<NameRef> events;
    std::vector<Replacement> hooks;
    uint32_t version = 1;

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> out;
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        // Padding goes into a copy, so build() can be called repeatedly and names added in between
        // still follow the last one directly.
        std::vector<uint8_t> strings = strings_;
        while (strings.size() % 4) strings.push_back(0);
        const char magic[] = "N64MSYMS";
        // Copies eight characters and leaves out the terminating zero. With the eleven words that
        // follow, the header is 52 bytes.
        out.insert(out.end(), magic, magic + 8);
        u32(version);
        u32(static_cast<uint32_t>(sections.size()));
        u32(static_cast<uint32_t>(dependencies.size()));
        u32(static_cast<uint32_t>(imports.size()));
        u32(static_cast<uint32_t>(dependency_events.size()));
        u32(static_cast<uint32_t>(replacements.size()));
        u32(static_cast<uint32_t>(exports.size()));
        u32(static_cast<uint32_t>(callbacks.size()));
        u32(static_cast<uint32_t>(events.size()));
        u32(static_cast<uint32_t>(hooks.size()));
        u32(static_cast<uint32_t>(strings.size()));
        out.insert(out.end(), strings.begin(), strings.end());
        for (const SymsSection& s : sections) {
            u32(s.flags), u32(s.rom), u32(s.vram), u32(s.size), u32(s.bss_size);
            u32(static_cast<uint32_t>(s.funcs.size()));
            u32(static_cast<uint32_t>(s.relocs.size()));
            for (const auto& f : s.funcs) u32(f.offset), u32(f.size);
            for (const auto& r : s.relocs) {
                u32(r.offset);
                // The one-byte type is padded to a full word, which makes a reloc record 16 bytes.
                out.push_back(r.type), out.push_back(0), out.push_back(0), out.push_back(0);
                u32(r.target_offset), u32(r.target_vrom);
            }
        }
        // A dependency record starts with a zero word, so it takes 12 bytes where an event takes
        // 8.
        for (const NameRef& d : dependencies) u32(0), u32(d.start), u32(d.size);
        for (const Import& i : imports) u32(i.name.start), u32(i.name.size), u32(i.dependency);
        for (const Import& e : dependency_events) u32(e.name.start), u32(e.name.size), u32(e.dependency);
        for (const Replacement& r : replacements) u32(r.func), u32(r.vrom), u32(r.vram), u32(r.flags);
        for (const Export& e : exports) u32(e.func), u32(e.name.start), u32(e.name.size);
        for (const CallbackRec& c : callbacks) u32(c.event), u32(c.func);
        for (const NameRef& e : events) u32(e.start), u32(e.size);
        for (const Replacement& h : hooks) u32(h.func), u32(h.vrom), u32(h.vram), u32(h.flags);
        return out;
    }

private:
    std::vector<uint8_t> strings_;
};

}  // namespace mipslift_test
