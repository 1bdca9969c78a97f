// Functions the runtime offers to mods by name, and the base-game events.

#include <string>
#include <string_view>
#include <unordered_map>

#include "portrt/functions.hpp"

namespace portrt {

namespace {

// 64-bit FNV-1a over the name's bytes.
struct NameHash {
    // Takes a string_view, so hashing a std::string key copies nothing; an empty name hashes to
    // the starting constant.
    std::size_t operator()(std::string_view name) const {
        uint64_t h = 0xcbf29ce484222325ULL;
        // The unsigned type matters: as a signed char, byte 0xE9 would sign-extend and flip the
        // upper 56 bits of h too.
        for (unsigned char c : name) {
            h ^= c;
            h *= 0x100000001b3ULL;
        }
        return static_cast<std::size_t>(h);
    }
};

template <typename F>
using ExportMap = std::unordered_map<std::string, F*, NameHash>;

// Built on first call, so registration from another file's static initialiser finds a live map. No
// lock guards later changes.
ExportMap<GuestFunction>& base_exports() {
    static ExportMap<GuestFunction> m;
    return m;
}

ExportMap<GuestFunctionWithCaller>& base_exports_with_caller() {
    static ExportMap<GuestFunctionWithCaller> m;
    return m;
}

std::unordered_map<std::string, int32_t, NameHash>& base_events() {
    static std::unordered_map<std::string, int32_t, NameHash> m;
    return m;
}

template <typename F>
F* lookup(const ExportMap<F>& map, const std::string& name) {
    auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace

// emplace keeps the first entry: registering a name again leaves the earlier function in place.
void register_base_export(const std::string& name, GuestFunction* function) { base_exports().emplace(name, function); }

// Uses its own map, so a name registered here is not found by get_base_export.
void register_base_export_with_caller(const std::string& name, GuestFunctionWithCaller* function) {
    base_exports_with_caller().emplace(name, function);
}

GuestFunction* get_base_export(const std::string& name) { return lookup(base_exports(), name); }

GuestFunctionWithCaller* get_base_export_with_caller(const std::string& name) {
    return lookup(base_exports_with_caller(), name);
}

int32_t get_base_event_index(const std::string& name) {
    auto it = base_events().find(name);
    return it == base_events().end() ? -1 : it->second;
}

std::size_t num_base_events() { return base_events().size(); }

}  // namespace portrt
