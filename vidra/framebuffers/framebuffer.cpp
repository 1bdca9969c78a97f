// One N64 framebuffer's record: its RDRAM rows converted into changes, its
// readbacks copied into RDRAM, its frame statistics.
#include "framebuffers/framebuffers.hpp"

#include <algorithm>
#include <cstring>

#include "shaders/shader_library.hpp"

namespace Vidra {

namespace {

// Reverses the four bytes of a word: 0x11223344 becomes 0x44332211. Applying it twice restores the
// word, so the same call serves both directions.
inline uint32_t swapped(uint32_t v) { return __builtin_bswap32(v); }

}  // namespace

// Eight words per step, which the compiler turns into vector shuffles.
void swapWordBytes(uint32_t* words, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (size_t j = 0; j < 8; j++) {
            words[i + j] = swapped(words[i + j]);
        }
    }
    // Handles the last words, up to seven, that don't fill a step of eight.
    for (; i < count; i++) {
        words[i] = swapped(words[i]);
    }
}

// The source may start at any byte address: words are fetched with memcpy, since reading them
// through a uint32_t pointer would require alignment.
void swapWordBytes(const uint8_t* source, uint32_t* destination, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint32_t block[8];
        std::memcpy(block, source + 4 * i, sizeof(block));
        for (size_t j = 0; j < 8; j++) {
            destination[i + j] = swapped(block[j]);
        }
    }
    for (; i < count; i++) {
        uint32_t word;
        std::memcpy(&word, source + 4 * i, 4);
        destination[i] = swapped(word);
    }
}

void Framebuffer::clearModified() {
    lastWriteType = 0;
    modifiedRect = FixedRect();
}

// FramebufferManager::get() recomputes the first two flags on each call, but leaves `overlapped`,
// which markOverlapped() raises, as it is.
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

// On a tie the lowest index wins: counts of 2, 5, 5, 1 give 1. With no counts at all the result is
// 0.
uint32_t Framebuffer::mostUsedDitherPattern() const {
    uint32_t best = 0;
    for (uint32_t i = 1; i < 4; i++) {
        if (ditherPatternCounts[i] > ditherPatternCounts[best]) {
            best = i;
        }
    }
    return best;
}

// Converts the rows to swapped words on the CPU and passes them to the transfer, which fills the
// change. The result is the count the transfer reports; 0 also stands for input that can't be
// uploaded, such as null pointers, no bytes, or a size beyond 32 bits.
uint32_t Framebuffer::copyRDRAMToChange(RenderWorker* worker, FramebufferChange* change, const uint8_t* rdramRows,
                                        uint32_t rowCount, uint8_t changeFmt, bool noCompare,
                                        ShaderLibrary* shaderLibrary) {
    const uint64_t bytes = uint64_t(rowCount) * imageRowBytes(width);
    if (change == nullptr || rdramRows == nullptr || bytes == 0 || bytes > UINT32_MAX) {
        return 0;
    }
    const size_t words = size_t(bytes / 4);
    // The upload copies every row byte; a tail short of a whole word stays zero.
    const size_t held = size_t((bytes + 3) / 4);
    // The buffer is kept between calls and only grows, so it may hold words from a larger upload.
    // That is why a partial last word has to be zeroed below.
    if (rdramWords.size() < held) {
        rdramWords.resize(held);
    }
    swapWordBytes(rdramRows, rdramWords.data(), words);
    if (held > words) {
        rdramWords[words] = 0;
    }
    return transfer.uploadRDRAM(worker, change, width, rowCount, siz, changeFmt, rdramWords.data(), noCompare,
                                shaderLibrary);
}

// Builds a change from rows that have nothing to be compared with, so the transfer is told to skip
// the comparison. Returns null when nothing was uploaded. shaderLibrary must not be null, as it is
// read before the upload.
FramebufferChange* Framebuffer::createChangeFromData(RenderWorker* worker, FramebufferChangePool& pool, uint32_t type,
                                                     uint8_t changeFmt, const uint8_t* rdramRows, uint32_t rowCount,
                                                     ShaderLibrary* shaderLibrary) {
    if (width == 0 || rowCount == 0) {
        return nullptr;
    }
    FramebufferChange* change = pool.use(worker, type == 2, width, rowCount, shaderLibrary->highPrecisionColor);
    const uint32_t count = copyRDRAMToChange(worker, change, rdramRows, rowCount, changeFmt, true, shaderLibrary);
    return count == 0 ? nullptr : change;
}

FramebufferChange* Framebuffer::createChangeFromRDRAMCopy(RenderWorker* worker, RDRAMCopyStore& store,
                                                          FramebufferChangePool& pool, uint32_t type,
                                                          uint8_t changeFmt, uint32_t copyId, uint32_t rowStart,
                                                          uint32_t rowCount, ShaderLibrary* shaderLibrary) {
    const uint32_t rowBytes = imageRowBytes(width);
    if (rowBytes == 0) {
        return nullptr;
    }
    // Computed in 64 bits so that a row start beyond the 32-bit address range is noticed instead
    // of wrapping to a low address.
    const uint64_t address = addressStart + uint64_t(rowStart) * rowBytes;
    if (address > UINT32_MAX) {
        return nullptr;
    }
    const RDRAMCopyStore::Entry* entry = store.find(copyId, uint32_t(address));
    if (entry == nullptr) {
        return nullptr;
    }
    // A snapshot shorter than the rows asked for gives only the rows it holds.
    const uint32_t rows = std::min(rowCount, entry->size / rowBytes);
    return createChangeFromData(worker, pool, type, changeFmt, store.data(*entry), rows, shaderLibrary);
}

// Each readback recorded here is consumed by one copyReadbackToRDRAM() call, in the same order.
// The dither pattern comes from the counts gathered so far, so record before resetFrameTracking()
// clears them.
void Framebuffer::recordReadback(RenderWorker* worker, RenderTarget* target, uint32_t readWidth, uint32_t rowStart,
                                 uint32_t rowEnd, uint8_t readFmt, uint32_t ditherRandomSeed,
                                 ShaderLibrary* shaderLibrary) {
    transfer.recordReadback(worker, target, readWidth, rowStart, rowEnd, siz, readFmt, mostUsedDitherPattern(),
                            ditherRandomSeed, shaderLibrary);
}

void Framebuffer::copyReadbackToRDRAM(uint8_t* rdram, uint64_t bytesAvailable, uint32_t readWidth,
                                      uint32_t rowStart, uint32_t rowEnd) {
    // The shift by siz counts half bytes, hence the division: 320 pixels take 160 bytes at siz 0
    // and 640 at siz 2.
    const uint64_t rowBytes = (uint64_t(readWidth) << siz) / 2;
    // A copy that writes nothing still consumes its readback, keeping the later ones paired.
    auto skip = [&] {
        if (transfer.readbackCursor < transfer.readbackSlotsUsed) {
            transfer.readbackCursor++;
        }
    };
    if (rdram == nullptr || rowBytes == 0) {
        skip();
        return;
    }
    // Rows that would pass the end of guest memory are not written.
    const uint64_t rowsInside = bytesAvailable / rowBytes;
    const uint32_t end = uint32_t(std::min<uint64_t>(rowEnd, rowsInside));
    if (end <= rowStart) {
        skip();
        return;
    }
    uint8_t* first = rdram + rowStart * rowBytes;
    // On failure nothing may be swapped: the memory still holds the game's own words, and
    // reversing them would corrupt them.
    if (!transfer.copyReadback(rowStart, end, readWidth, siz, first)) {
        return;
    }
    const uint64_t bytes = (end - rowStart) * rowBytes;
    // The readback holds console-order bytes; RDRAM keeps the game's words in host order.
    if (reinterpret_cast<uintptr_t>(first) % alignof(uint32_t) == 0) {
        swapWordBytes(reinterpret_cast<uint32_t*>(first), size_t(bytes / 4));
    } else {
        for (uint64_t i = 0; i + 4 <= bytes; i += 4) {
            uint32_t word;
            std::memcpy(&word, first + i, 4);
            word = swapped(word);
            std::memcpy(first + i, &word, 4);
        }
    }
}

}  // namespace Vidra
