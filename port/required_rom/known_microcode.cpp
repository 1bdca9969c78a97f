// The shipping build recognises only the renderer's own microcode database.
// Kept apart from the port library, as the ROM digests are, so that the test
// build links its own list in place of this one.
#include "skf/known_microcode.hpp"

namespace skf {

const std::span<const KnownMicrocode> known_microcode;

}  // namespace skf
