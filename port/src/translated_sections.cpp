/*
 * Fetches the game's table of translated sections and registers it with the runtime library.
 */
#include "game/kit.hpp"
#include "portrt/functions.hpp"
#include "skf/startup.hpp"

namespace skf {

void register_translated_sections() {
    game::TranslatedSections table = game::translated_sections();
    portrt::register_section_table(table.desc, table.extra);
}

}  // namespace skf
