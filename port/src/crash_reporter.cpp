#include "skf/crash_reporter.hpp"

namespace skf {

void install_crash_reporter() {}

}  // namespace skf
