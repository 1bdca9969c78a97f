// Snapshots of RDRAM ranges taken while a workload is recorded.

#include "framebuffers/framebuffers.hpp"

#include <cstring>

namespace Vidra {

void RDRAMCopyStore::reset() {
    usedBytes = 0;
    entries.clear();
}

// Bytes of all copies sit back to back in one array, and each entry keeps an offset, because a
// resize may move the storage.
void RDRAMCopyStore::add(uint32_t copyId, uint32_t address, const uint8_t* source, uint32_t size) {
    const uint32_t offset = usedBytes;
    usedBytes += size;
    if (bytes.size() < usedBytes) {
        // Grows to one and a half times the need: 100 used bytes give an array of 150, so small
        // adds that follow need no reallocation.
        bytes.resize(size_t(usedBytes) * 3 / 2);
    }
    if (size > 0) {
        std::memcpy(bytes.data() + offset, source, size);
    }
    entries.push_back({copyId, address, offset, size});
}

const RDRAMCopyStore::Entry* RDRAMCopyStore::find(uint32_t copyId, uint32_t address) const {
    // Searched from the newest entry back, so among copies of one address the last added whose id
    // is not above copyId wins.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->address == address && it->copyId <= copyId) {
            return &*it;
        }
    }
    return nullptr;
}

const uint8_t* RDRAMCopyStore::data(const Entry& entry) const { return bytes.data() + entry.offset; }

}  // namespace Vidra
