// The process-wide executable-memory runtime; its allocator is thread-safe.

#include "jit_runtime.hpp"

namespace MipsLift {

asmjit::JitRuntime& jit_runtime() {
    static asmjit::JitRuntime runtime;
    return runtime;
}

}  // namespace MipsLift
