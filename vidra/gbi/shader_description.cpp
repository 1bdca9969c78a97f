// The shader description's identity and its text for generated shader sources.
#include "gbi/draw_records.hpp"

#include <xxhash.h>

namespace Vidra {

uint64_t ShaderDescription::hash() const { return XXH3_64bits(this, sizeof(ShaderDescription)); }

std::string ShaderDescription::toHLSL() const {
    // The statements run omL, omH, ccL, ccH, flags: not the struct's order.
    std::string text = "RenderParams rp;";
    text += "rp.omL = " + std::to_string(omL) + "U;";
    text += "rp.omH = " + std::to_string(omH) + "U;";
    text += "rp.ccL = " + std::to_string(ccL) + "U;";
    text += "rp.ccH = " + std::to_string(ccH) + "U;";
    text += "rp.flags = " + std::to_string(flags) + ";";
    return text;
}

} // namespace Vidra
