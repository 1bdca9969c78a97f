// Feeds arbitrary bytes to the mod manifest reader with a configuration to
// fill: no input may crash it, a refused manifest must name a known error, and
// every option it keeps must start at a value of its own type.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "portrt/mods/mod_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> bytes(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    portrt::mods::ModManifest manifest;
    portrt::config::Config config;
    std::string param;
    const portrt::mods::ModOpenError error = portrt::mods::parse_manifest(manifest, bytes, param, &config);
    const int32_t code = static_cast<int32_t>(error);
    if (code < 0 || code > 20) std::abort();
    if (error != portrt::mods::ModOpenError::Good) return 0;
    if (manifest.game_ids.size() != 1) std::abort();
    if (manifest.id == "." || manifest.id == ".." || manifest.id.find_first_of("/\\") != std::string::npos) std::abort();
    for (const auto& [id, index] : manifest.dependencies_by_id) {
        if (index >= manifest.dependencies.size() || manifest.dependencies[index].mod_id != id) std::abort();
    }
    const auto& schema = config.get_config_schema();
    for (std::size_t i = 0; i < schema.options.size(); ++i) {
        const auto value = config.get_option_value(schema.options[i].id);
        if (value.index() == 0) std::abort();
        config.update_option_dependencies(i);
    }
    return 0;
}
