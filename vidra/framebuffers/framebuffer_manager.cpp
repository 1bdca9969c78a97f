// The records of N64 framebuffers one side of the renderer has seen: CPU-write
// detection by hashing, snapshots, uploads of the changed rows, write order.
#include "framebuffers/framebuffers.hpp"

#include <algorithm>
#include <xxhash.h>

#include "shaders/shader_library.hpp"

namespace Vidra {

namespace {

// Without a shader library the change falls back to standard colour precision.
bool shaderLibraryHighPrecision(const ShaderLibrary* library) {
    return library != nullptr && library->highPrecisionColor;
}

}  // namespace

const char* framebufferOperationTypeName(FramebufferOperationType type) {
    switch (type) {
    case FramebufferOperationType::WriteChanges: return "WriteChanges";
    case FramebufferOperationType::CreateTileCopy: return "CreateTileCopy";
    case FramebufferOperationType::ReinterpretTile: return "ReinterpretTile";
    default: return "";
    }
}

FramebufferManager::FramebufferManager() = default;

FramebufferManager::~FramebufferManager() = default;

// Clips a span to guest memory. With 1000 bytes of memory, a span of 640 at address 900 gives 100,
// and one starting at 1000 or later gives 0. Testing the address first keeps the subtraction from
// wrapping.
uint32_t FramebufferManager::bytesInside(uint32_t address, uint64_t size) const {
    if (address >= rdramSize) {
        return 0;
    }
    return uint32_t(std::min<uint64_t>(size, rdramSize - address));
}

// Finds or creates the record for an address and brings it up to date. With an unchanged width and
// siz the height can only grow: 240 followed by 200 stays 240. A change of either starts again
// from the height passed in, because the old rows no longer describe the same memory.
Framebuffer& FramebufferManager::get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    Framebuffer& fb = framebuffers[address];
    // Both comparisons need the old values, so they come before siz and width are overwritten.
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

// Ranks by lastWriteTimestamp; on equal timestamps the record visited later wins. Returns null
// when nothing overlaps the range.
Framebuffer* FramebufferManager::findMostRecentOverlapping(uint32_t start, uint32_t end) {
    Framebuffer* found = nullptr;
    for (auto& [address, fb] : framebuffers) {
        if (fb.overlaps(start, end) && (found == nullptr || fb.lastWriteTimestamp >= found->lastWriteTimestamp)) {
            found = &fb;
        }
    }
    return found;
}

void FramebufferManager::markOverlapped(const Framebuffer& writer, uint32_t start, uint32_t end) {
    for (auto& [address, fb] : framebuffers) {
        // The writer is recognised by its address, so it must be the manager's own record and not
        // a copy.
        if (&fb != &writer && fb.overlaps(start, end)) {
            fb.overlapped = true;
        }
    }
}

// Stores the hashes that findModifiedFramebuffers() later compares with, so a difference means
// memory was written in between. Records whose height has been zero since resetFrameTracking()
// keep their earlier hash.
void FramebufferManager::hashFramebuffers(const uint8_t* rdram) {
    if (rdram == nullptr) {
        return;
    }
    for (auto& [address, fb] : framebuffers) {
        if (fb.maxHeight != 0 && fb.maxBytes != 0) {
            fb.rdramHash = XXH3_64bits(rdram + fb.addressStart, bytesInside(fb.addressStart, fb.maxBytes));
        }
    }
}

// Both functions must hash the same span, maxBytes clipped to guest memory, or an untouched
// framebuffer would show up as modified. Without updateHashes the stored hash stays, and the same
// write is reported again by the next call.
void FramebufferManager::findModifiedFramebuffers(const uint8_t* rdram, std::vector<Framebuffer*>& modified,
                                                  bool updateHashes) {
    modified.clear();
    if (rdram == nullptr) {
        return;
    }
    for (auto& [address, fb] : framebuffers) {
        const uint32_t bytes = bytesInside(fb.addressStart, fb.maxBytes);
        // An empty span may start beyond guest memory, so the hash is given the valid base pointer
        // with a length of zero.
        const uint64_t h = XXH3_64bits(bytes != 0 ? rdram + fb.addressStart : rdram, bytes);
        if (h != fb.rdramHash) {
            modified.push_back(&fb);
            if (updateHashes) {
                fb.rdramHash = h;
            }
        }
    }
}

// Compares each listed framebuffer with guest memory and either queues its changed rows as an
// operation or names it for discarding. `operations` is cleared first, while `discarded` is
// appended to, so its caller decides when to empty it.
void FramebufferManager::uploadRDRAMChanges(RenderWorker* worker, Framebuffer* const* list, size_t count,
                                            FramebufferChangePool& pool, const uint8_t* rdram, bool allowDiscard,
                                            std::vector<FramebufferOperation>& operations,
                                            std::vector<uint32_t>& discarded, ShaderLibrary* shaderLibrary) {
    operations.clear();
    if (list == nullptr || rdram == nullptr) {
        return;
    }
    for (size_t i = 0; i < count; i++) {
        Framebuffer* fb = list[i];
        if (fb == nullptr) {
            continue;
        }
        // Rows past the end of guest memory are not read; a framebuffer with no
        // row inside it has nothing to upload and nothing to patch.
        const uint32_t rowBytes = fb->imageRowBytes(fb->width);
        const uint32_t rows =
            rowBytes == 0 ? 0
                          : std::min<uint32_t>(fb->height, bytesInside(fb->addressStart, uint64_t(rowBytes) * fb->height) /
                                                               rowBytes);
        if (rows == 0) {
            continue;
        }
        FramebufferChange* change = pool.use(worker, fb->fmt == Framebuffer::DepthFormat, fb->width, fb->height,
                                             shaderLibraryHighPrecision(shaderLibrary));
        const uint32_t changed =
            fb->copyRDRAMToChange(worker, change, rdram + fb->addressStart, rows, fb->fmt, false, shaderLibrary);
        // Converts the changed pixels to bytes and adds them to a running total: 1000 pixels at
        // siz 2 add 2000.
        fb->cpuWrittenBytes += (changed << fb->siz) / 2;
        // Once the CPU has written a quarter of the framebuffer, it is given up instead of
        // patched. For maxBytes of 153600 that happens at 38400. The address is only recorded
        // here, so the pointers in `list` stay valid until discardFramebuffers() runs.
        if (allowDiscard && fb->cpuWrittenBytes >= fb->maxBytes / 4) {
            discarded.push_back(fb->addressStart);
        } else {
            FramebufferOperation operation;
            operation.type = FramebufferOperationType::WriteChanges;
            operation.writeChanges.address = fb->addressStart;
            // The operation refers to the change by id, so the change must not be released or the
            // pool reset before the operation has been carried out.
            operation.writeChanges.changeId = change->id;
            operations.push_back(operation);
        }
    }
}

// Saves the current bytes of each framebuffer under copyId, the id createChangeFromRDRAMCopy()
// later searches with. One that lies outside guest memory is added with a null pointer and size 0.
void FramebufferManager::storeRDRAMCopies(RDRAMCopyStore& store, const uint8_t* rdram, uint32_t copyId) {
    if (rdram == nullptr) {
        return;
    }
    for (auto& [address, fb] : framebuffers) {
        const uint32_t bytes = bytesInside(fb.addressStart, fb.maxBytes);
        store.add(copyId, fb.addressStart, bytes != 0 ? rdram + fb.addressStart : nullptr, bytes);
    }
}

// Erasing a record invalidates any pointer to it from get() or find(). Addresses without a record
// are ignored.
void FramebufferManager::discardFramebuffers(const std::vector<uint32_t>& addresses) {
    for (uint32_t address : addresses) {
        framebuffers.erase(address);
    }
}

// The next get() starts from the height it is passed, since a maximum of zero no longer holds it
// up. Until then hashFramebuffers() passes the record over.
void FramebufferManager::resetFrameTracking() {
    for (auto& [address, fb] : framebuffers) {
        fb.maxHeight = 0;
        std::fill(std::begin(fb.ditherPatternCounts), std::end(fb.ditherPatternCounts), 0u);
    }
}

}  // namespace Vidra
