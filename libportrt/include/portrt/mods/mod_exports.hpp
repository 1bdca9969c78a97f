#pragma once
// The mod system's exports offered to mods by name.

namespace portrt::mods {

// The configuration exports ("portrt_get_config_u32" and its siblings).
void register_config_exports();
// The hook exports (hook return accessors).
void register_hook_exports();

}  // namespace portrt::mods
