// The records of N64 framebuffers shared by the workload and present threads.

#include "framebuffers/framebuffers.hpp"

#include <algorithm>

namespace Vidra {

FramebufferManager::FramebufferManager() = default;

FramebufferManager::~FramebufferManager() = default;

void FramebufferManager::storeRDRAMCopies(RDRAMCopyStore&, const uint8_t*, uint32_t) {}

void FramebufferManager::findModifiedFramebuffers(const uint8_t*, std::vector<Framebuffer*>&, bool) {}

void FramebufferManager::uploadRDRAMChanges(RenderWorker*, Framebuffer* const*, size_t, FramebufferChangePool&,
                                            const uint8_t*, bool, std::vector<FramebufferOperation>&,
                                            std::vector<uint32_t>&, ShaderLibrary*) {}

void FramebufferManager::discardFramebuffers(std::vector<uint32_t>&) {}

void Framebuffer::clearFormatChangeFlags() {
    widthChanged = false;
    sizChanged = false;
    overlapped = false;
}

void Framebuffer::addDitherPatternCounts(const uint32_t counts[4]) {
    for (uint32_t i = 0; i < 4; i++) {
        ditherPatternCounts[i] += counts[i];
    }
}

Framebuffer& FramebufferManager::get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    Framebuffer& fb = framebuffers[address];
    fb.sizChanged = siz != fb.siz;
    fb.widthChanged = width != fb.width;
    if (fb.sizChanged || fb.widthChanged) {
        fb.maxHeight = height;
        fb.rowsFromRDRAM = 0;
    } else {
        fb.maxHeight = std::max(fb.maxHeight, height);
    }
    fb.height = fb.maxHeight;
    fb.siz = siz;
    fb.width = width;
    fb.addressStart = address;
    fb.addressEnd = uint32_t(address + uint64_t(fb.imageRowBytes(width)) * fb.height);
    return fb;
}

Framebuffer* FramebufferManager::find(uint32_t address) {
    auto it = framebuffers.find(address);
    return it == framebuffers.end() ? nullptr : &it->second;
}

FramebufferTMEMRegion FramebufferManager::findTMEMRegion(uint16_t, uint16_t, uint8_t, uint8_t) const { return {}; }

void FramebufferManager::markOverlapped(const Framebuffer& writer, uint32_t start, uint32_t end) {
    for (auto& [address, fb] : framebuffers) {
        if (&fb != &writer && fb.overlaps(start, end)) {
            fb.overlapped = true;
        }
    }
}

Framebuffer* FramebufferManager::findMostRecentOverlapping(uint32_t, uint32_t) { return nullptr; }

bool FramebufferManager::computeTileRegion(const Framebuffer&, uint32_t, uint32_t, uint32_t, uint32_t,
                                           FramebufferTileRegion*) {
    return false;
}

void FramebufferManager::insertTMEMRegions(uint32_t, uint32_t, uint32_t, uint32_t, bool, bool,
                                           std::vector<FramebufferTMEMRegionNode*>* newRegions) {
    if (newRegions != nullptr) {
        newRegions->clear();
    }
}

void FramebufferManager::discardTMEMRegions(uint32_t, uint32_t, uint32_t) {}

uint64_t FramebufferManager::allocateTileCopyId(uint32_t, uint32_t) { return ++largestTileCopyId; }

FramebufferOperation FramebufferManager::makeCreateTileCopy(uint64_t id, const FramebufferTileRegion& region) {
    FramebufferOperation operation;
    operation.type = FramebufferOperationType::CreateTileCopy;
    operation.createTileCopy.address = region.address;
    operation.createTileCopy.tileCopyId = id;
    operation.createTileCopy.region = region;
    return operation;
}

FramebufferRenderer::FramebufferRenderer(RenderWorker*, bool, uint32_t, ShaderLibrary*) {}

RenderFramebufferCache::RenderFramebufferCache(RenderDevice*) {}

void RenderFramebufferCache::reset() {}

RSPProcessor::RSPProcessor(RenderDevice*) {}

}  // namespace Vidra
