// Feeds arbitrary text to the reader of a mod's stored configuration values,
// for a schema with one option of each type: no input may crash it, and every
// value it keeps must be of its option's type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "portrt/mods/mod_manifest.hpp"

namespace {

// Builds a fresh configuration on each call, so values kept from one input cannot reach the next.
// The manifest text is fixed, so a refusal means the harness itself no longer fits the parser, and
// it aborts.
portrt::config::Config make_config() {
    static const std::string manifest = R"({"game_id": "g", "id": "fuzz", "display_name": "F", "version": "1.0.0",
        "authors": [], "minimum_portrt_version": "0.1.0", "config_schema": {"options": [
        {"id": "e", "name": "E", "type": "Enum", "options": ["a", "B"]},
        {"id": "n", "name": "N", "type": "Number", "precision": 0},
        {"id": "s", "name": "S", "type": "String"},
        {"id": "b", "name": "B", "type": "Bool", "disabled_from": {"id": "e", "matches": ["b"]}}]}})";
    std::vector<char> bytes(manifest.begin(), manifest.end());
    portrt::mods::ModManifest m;
    portrt::config::Config config;
    std::string param;
    if (portrt::mods::parse_manifest(m, bytes, param, &config) != portrt::mods::ModOpenError::Good) std::abort();
    // The same id is passed to the storage check in the fuzz entry point.
    config.set_id("fuzz");
    return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first false turns exceptions off, so malformed text comes back as a discarded value; the
    // second keeps comments a syntax error.
    const auto document =
        nlohmann::json::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, nullptr,
                              false, false);
    if (document.is_discarded()) return 0;
    portrt::config::Config config = make_config();
    config.apply_storage_document(document, [](const nlohmann::json& d) {
        return portrt::mods::mod_config_storage_valid("fuzz", d);
    });
    // The numbers are positions in the option value's variant: 1 for Enum, then 2, 3 and 4 for
    // Number, String and Bool. The position is tested before std::get, which would throw on
    // another type. The enum has two options, so its value may only be 0 or 1.
    if (config.get_option_value("e").index() != 1 || std::get<uint32_t>(config.get_option_value("e")) > 1) std::abort();
    if (config.get_option_value("n").index() != 2) std::abort();
    if (config.get_option_value("s").index() != 3) std::abort();
    if (config.get_option_value("b").index() != 4) std::abort();
    // Writing the values back exercises the serialiser too; the replace handler substitutes
    // invalid UTF-8 where dump would otherwise throw.
    const nlohmann::json written = config.to_json();
    (void)written.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
