#pragma once
// One value of a mod's configuration option.

#include <cstdint>
#include <string>
#include <variant>

namespace portrt::config {

// Empty (no value), an enumeration index, a number, a string or a flag.
using ConfigValueVariant = std::variant<std::monostate, uint32_t, double, std::string, bool>;

}  // namespace portrt::config
