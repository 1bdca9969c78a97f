// The records of N64 framebuffers shared by the workload and present threads.

#include "framebuffers/framebuffers.hpp"

namespace Vidra {

FramebufferManager::FramebufferManager() = default;

FramebufferManager::~FramebufferManager() = default;

void FramebufferManager::storeRDRAMCopies(RDRAMCopyStore&, const uint8_t*, uint32_t) {}

void FramebufferManager::findModifiedFramebuffers(const uint8_t*, std::vector<Framebuffer*>&, bool) {}

void FramebufferManager::uploadRDRAMChanges(RenderWorker*, Framebuffer* const*, size_t, FramebufferChangePool&,
                                            const uint8_t*, bool, std::vector<FramebufferOperation>&,
                                            std::vector<uint32_t>&, ShaderLibrary*) {}

void FramebufferManager::discardFramebuffers(std::vector<uint32_t>&) {}

FramebufferRenderer::FramebufferRenderer(RenderWorker*, bool, uint32_t, ShaderLibrary*) {}

RenderFramebufferCache::RenderFramebufferCache(RenderDevice*) {}

void RenderFramebufferCache::reset() {}

RSPProcessor::RSPProcessor(RenderDevice*) {}

}  // namespace Vidra
