#include "portrt/version.hpp"

namespace portrt {

namespace {

constexpr uint32_t max_component = 65535;

// Reads the decimal number that starts at `pos` and stops at the first
// non-digit. Fails when there is no digit or the value is too large.
bool parse_component(const std::string& text, std::size_t& pos, uint32_t& value) {
    std::size_t start = pos;
    uint32_t v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        v = v * 10 + static_cast<uint32_t>(text[pos] - '0');
        if (v > max_component) return false;
        ++pos;
    }
    value = v;
    return pos > start;
}

}  // namespace

bool Version::from_string(const std::string& text, Version& out) {
    std::size_t first_dot = text.find('.');
    if (first_dot == std::string::npos) return false;
    std::size_t second_dot = text.find('.', first_dot + 1);
    if (second_dot == std::string::npos) return false;

    uint32_t numbers[3];
    std::size_t pos = 0;
    if (!parse_component(text, pos, numbers[0]) || pos != first_dot) return false;
    pos = first_dot + 1;
    if (!parse_component(text, pos, numbers[1]) || pos != second_dot) return false;
    pos = second_dot + 1;
    if (!parse_component(text, pos, numbers[2])) return false;

    std::string label;
    if (pos < text.size()) {
        if (text[pos] != '-' && text[pos] != '+') return false;
        label = text.substr(pos);
    }
    out.major = numbers[0];
    out.minor = numbers[1];
    out.patch = numbers[2];
    out.label = std::move(label);
    return true;
}

}  // namespace portrt
