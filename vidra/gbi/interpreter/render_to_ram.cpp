// Rendering a frame's framebuffer pairs on the display-list thread and
// writing them back into RDRAM.

#include "gbi/interpreter/state.hpp"

namespace Vidra {

void State::renderToRAM(Workload& workload, uint32_t& loadCursor, uint32_t& tileCursor) {
    for (uint32_t i = 0; i < workload.fbPairCount; i++) {
        replayTextureLoads(workload, workload.fbPairs[i], loadCursor, tileCursor);
    }
}

void State::processFramebufferPairs(uint32_t) {}

}  // namespace Vidra
