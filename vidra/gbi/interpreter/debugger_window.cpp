// The frame debugger's window: it draws nothing yet.

#include "inspector_debug/debugger.hpp"

namespace Vidra {

void Debugger::drawWindow(const VI&, Workload&, const FramebufferManager&, TextureCache*, DrawCallKey&,
                          bool& createDrawCallPreset) {
    createDrawCallPreset = false;
}

}  // namespace Vidra
