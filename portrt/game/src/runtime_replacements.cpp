// The console-library routines the runtime replaces, and the game's empty
// functions that share the runtime's empty function, enter the section table
// from the runtime's catalogue.

#include "game/kit.hpp"
#include "portrt/replacements.hpp"

namespace game {

namespace {

const bool catalogue_registered = [] {
    for (const portrt::ReplacementEntry& e : portrt::replacement_catalogue()) {
        FunctionRegistrar(e.function, e.address, e.size, e.name, false);
    }
    return true;
}();

}  // namespace

}  // namespace game
