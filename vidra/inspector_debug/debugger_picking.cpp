// The right-click picker and the call popup of the frame debugger: nothing
// is picked or listed yet.

#include "inspector_debug/debugger.hpp"

namespace Vidra {

void Debugger::pickDrawCalls(const Workload&, float2) {}

bool Debugger::drawCallPopup(Workload&) { return focusRequested; }

}  // namespace Vidra
