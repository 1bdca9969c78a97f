// Feeds arbitrary text to the settings reader, then writes and reads back the
// result: no input may crash either side or leave a value outside its range.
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
    const std::string text = skf::settings_text(s);
    skf::Settings back;
    skf::settings_parse_text(text, back, nullptr);
    return 0;
}
