#pragma once
// Version numbers of the project and of mods.

#include <cstdint>
#include <string>

namespace portrt {

struct Version {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
    std::string label;  // empty, or starting with '-' or '+'

    // Parses "major.minor.patch" with an optional label starting with '-' or
    // '+'. Each number is one or more decimal digits of value at most 65535.
    // On failure returns false and leaves `out` unchanged.
    static bool from_string(const std::string& text, Version& out);
};

}  // namespace portrt
