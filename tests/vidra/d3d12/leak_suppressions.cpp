// The CPU Vulkan driver that vkd3d's instance loads keeps one small buffer
// past the instance's end. The driver is kept mapped so that the leak check
// can name it, and that buffer is then let through.
#include <dlfcn.h>

extern "C" const char* __lsan_default_suppressions() { return "leak:libvulkan_lvp.so\n"; }

namespace {
const bool driverPinned = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE) != nullptr;
}
