// The CPU Vulkan driver that vkd3d's instance loads keeps one small buffer past
// the instance's end (tests/lsan.supp lets it through by the driver's name): the
// driver stays mapped so the leak checker can name it.
#include <dlfcn.h>

namespace {
const bool driverPinned = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE) != nullptr;
}
