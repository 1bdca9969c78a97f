#pragma once
// The one executable-memory runtime that holds all generated code.

#include <asmjit/core.h>

namespace MipsLift {

asmjit::JitRuntime& jit_runtime();

}  // namespace MipsLift
