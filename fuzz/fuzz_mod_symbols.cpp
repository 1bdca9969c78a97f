// Feeds arbitrary bytes to the mod symbol-file reader, as both the symbol file
// and the code image: no input may crash it, and a refused file must leave the
// context empty.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "MipsLift/context.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::unordered_map<uint32_t, uint16_t> game_sections = {{0x1000, 0}, {0x20000, 1}};
    std::span<const uint8_t> bytes(data, size);
    MipsLift::Context ctx;
    MipsLift::ModSymbolsError error = MipsLift::parse_mod_symbols(bytes, bytes, game_sections, ctx);
    if (error != MipsLift::ModSymbolsError::Ok && (!ctx.functions.empty() || !ctx.sections.empty())) std::abort();
    for (const MipsLift::Function& f : ctx.functions) {
        if (static_cast<uint64_t>(f.rom) + f.words.size() * 4 > size) std::abort();
    }
    return 0;
}
