#include "MipsLift/decoder.hpp"

namespace MipsLift {

void reset_decoder_options() {
    // The decoder has no pseudo-instruction options yet; nothing to reset.
}

}  // namespace MipsLift
