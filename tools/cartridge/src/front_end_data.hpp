#pragma once
// The front end's share of the cartridge's data section and image archive.

#include "cartridge/cartridge.hpp"

namespace cartridge {

// Plants the start-up state, the boot screens, the intro and the menu pages
// into the data section, and adds their pictures to the image archive's
// entries (before the archive is written).
void plant_front_end(Cartridge& c);

}  // namespace cartridge
