#pragma once

namespace skf {

// Installs the handlers that write a crash report when the process faults.
void install_crash_reporter();

}  // namespace skf
