#pragma once

#include <type_traits>

#include <volk.h>

namespace Vidra {

// A zeroed Vulkan structure with its type set.
template <typename T>
T vulkanStruct(VkStructureType type) {
    T value{};
    value.sType = type;
    return value;
}

}  // namespace Vidra
