// No exports until the mod system's API is built. Replace this file with the
// configuration and hook exports.

#include "portrt/mods/mod_exports.hpp"

namespace portrt::mods {

void register_config_exports() {}

void register_hook_exports() {}

}  // namespace portrt::mods
