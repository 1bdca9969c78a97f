#include <array>
#include <vector>

#include "portrt/functions.hpp"
#include "skf/startup.hpp"

namespace skf {

namespace {

constexpr uint32_t code_rom = 0x1000;
constexpr uint32_t code_size = 0x885E0;

// The game's translated functions, {host function, offset from the section's
// ram address, MIPS size}, in address order; records join as the game's
// functions are translated.
std::vector<portrt::FuncEntry>& code_functions() {
    static std::vector<portrt::FuncEntry> functions;
    return functions;
}

std::array<portrt::SectionTableEntry, 1>& sections() {
    static std::array<portrt::SectionTableEntry, 1> table{};
    return table;
}

constexpr int32_t extra_words[1] = {-1};  // 0xFFFFFFFF

}  // namespace

void register_translated_sections() {
    auto& functions = code_functions();
    sections()[0] = portrt::SectionTableEntry{
        code_rom, entry_vram, code_size, functions.data(), functions.size(), nullptr, 0, 0,
    };
    portrt::register_section_table({sections().data(), sections().size(), 1}, {extra_words, 1});
}

}  // namespace skf
