// The records of N64 framebuffers shared by the workload and present threads.

#include "framebuffers/framebuffers.hpp"

namespace Vidra {

FramebufferManager::FramebufferManager() = default;

FramebufferManager::~FramebufferManager() = default;

}  // namespace Vidra
