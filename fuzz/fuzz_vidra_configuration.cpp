// Feeds arbitrary text to the renderer configuration reader: no input may
// crash it, a failed read must leave the defaults, and whatever it read must
// write, read back and validate to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/core/configuration.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using Vidra::UserConfiguration;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    UserConfiguration config;
    config.developerMode = true;
    const bool ok = UserConfiguration::read(config, in);
    if (!ok && !(config == UserConfiguration())) {
        std::abort();
    }
    config.validate();
    std::ostringstream out;
    if (!UserConfiguration::write(config, out)) {
        std::abort();
    }
    std::istringstream back(out.str());
    UserConfiguration again;
    if (!UserConfiguration::read(again, back)) {
        std::abort();
    }
    again.validate();
    if (!(again == config)) {
        std::abort();
    }
    return 0;
}
