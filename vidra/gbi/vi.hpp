#pragma once
// Vidra::VI: the fourteen video-interface registers of one screen update, as
// the screen update and the present slots carry them.

#include <cstdint>

namespace Vidra {

struct VI {
    static constexpr uint32_t RegisterCount = 14;
    uint32_t registers[RegisterCount] = {};
    friend bool operator==(const VI&, const VI&) = default;
};

}  // namespace Vidra
