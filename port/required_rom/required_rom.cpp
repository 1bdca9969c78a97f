// The ROM image this build of skf accepts. Kept apart from the port library so
// that a build of skf for another image (the test build's fixture) links its
// own definitions in place of these.
#include "skf/required_rom.hpp"

namespace skf {

const uint64_t required_rom_xxh3 = SKF_ROM_XXH3;
const char* const required_rom_md5 = SKF_ROM_MD5;

}  // namespace skf
