// The registry behind SKF_GAME_FUNCTION and the section table built from it.

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "game/kit.hpp"

namespace game {

namespace {

// Filled by static initialisers, in no particular order; constructed on first
// use so that registrations in any translation unit find it.
std::vector<FunctionRecord>& pending() {
    static std::vector<FunctionRecord> records;
    return records;
}

[[noreturn]] void broken_table(const char* what, const FunctionRecord& r) {
    std::fprintf(stderr, "Translated function table: %s: %s at 0x%08X\n", what, r.name, r.vram);
    portrt::fatal_exit();
}

struct Table {
    std::vector<FunctionRecord> records;
    std::vector<portrt::FuncEntry> entries;
    portrt::SectionTableEntry section{};
};

Table& table() {
    static Table t = [] {
        Table t;
        t.records = resolve_function_records(pending());
        t.entries.reserve(t.records.size());
        for (const FunctionRecord& r : t.records) t.entries.push_back({r.function, r.vram - code_vram, r.size});
        // A second address of a translated body: its hooks run where the body runs.
        std::unordered_map<portrt::GuestFunction*, uint32_t> owner_of;
        for (const FunctionRecord& r : t.records) {
            if (r.own_code) owner_of.emplace(r.function, r.vram);
        }
        for (const FunctionRecord& r : t.records) {
            if (r.own_code) continue;
            if (auto it = owner_of.find(r.function); it != owner_of.end()) portrt::register_entry_alias(r.vram, it->second);
        }
        return t;
    }();
    return t;
}

}  // namespace

FunctionRegistrar::FunctionRegistrar(portrt::GuestFunction* function, uint32_t vram, uint32_t size, const char* name,
                                     bool own_code, bool standin) {
    pending().push_back({function, vram, size, name, own_code, standin});
}

std::vector<FunctionRecord> resolve_function_records(std::vector<FunctionRecord> records) {
    // Stand-ins sort behind the other registrations of their address.
    std::sort(records.begin(), records.end(), [](const FunctionRecord& a, const FunctionRecord& b) {
        return a.vram != b.vram ? a.vram < b.vram : !a.standin && b.standin;
    });
    std::vector<FunctionRecord> kept;
    kept.reserve(records.size());
    for (const FunctionRecord& r : records) {
        if (!kept.empty() && kept.back().vram == r.vram) {
            if (r.standin && !kept.back().standin) continue;  // the real function is there
            broken_table("address registered twice", r);
        }
        kept.push_back(r);
    }
    std::unordered_map<portrt::GuestFunction*, const FunctionRecord*> owners;
    for (const FunctionRecord& r : kept) {
        if (r.vram < code_vram || uint64_t{r.vram} + r.size > uint64_t{code_vram} + code_size) {
            broken_table("outside the code section", r);
        }
        if (r.own_code && !owners.emplace(r.function, &r).second) {
            broken_table("host function registered under two addresses", r);
        }
    }
    if (kept.size() > final_function_count) broken_table("more functions than the game has", kept.back());
    return kept;
}

std::span<const FunctionRecord> registered_functions() { return table().records; }

TranslatedSections translated_sections() {
    // The runtime sorts the section array in place, so it lives here, mutable.
    static portrt::SectionTableEntry sections[1];
    static const int32_t second_block[1] = {-1};  // 0xFFFFFFFF
    static std::once_flag once;
    std::call_once(once, [] {
        Table& t = table();
        sections[0] = {code_rom,
                       code_vram,
                       code_size,
                       t.entries.data(),
                       t.entries.size(),
                       nullptr,
                       0,
                       0};
    });
    return {{sections, 1, 1}, {second_block, 1}};
}

}  // namespace game
