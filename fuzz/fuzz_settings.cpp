// Feeds arbitrary text to the settings reader, then writes the result and reads
// it back: no input may crash either side or leave a value outside its range,
// the written file must read back without a problem, and what it reads back to
// must be what the first read gave.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "skf/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    skf::Settings s;
    std::vector<std::string> problems;
    skf::settings_parse_text(std::string_view(reinterpret_cast<const char*>(data), size), s, &problems);
    for (const skf::SettingKey& row : skf::setting_keys()) {
        if (row.kind() == skf::SettingKind::Integer) {
            const int32_t v = s.*std::get<1>(row.field);
            if (v < row.min || v > row.max) std::abort();
        }
    }
    for (const std::string& p : problems) {
        for (char c : p) {
            if (c < 0x20 || c > 0x7E) std::abort();  // echoed bytes are shown printably
        }
    }
    const std::string text = skf::settings_text(s);
    skf::Settings back;
    std::vector<std::string> back_problems;
    skf::settings_parse_text(text, back, &back_problems);
    if (!back_problems.empty()) std::abort();
    if (skf::settings_text(back) != text) std::abort();
    return 0;
}
