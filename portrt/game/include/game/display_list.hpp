#pragma once
// Appending F3DEX2/RDP commands through a display-list pointer word: every
// builder is handed the guest address of the word that holds the write
// position (the game passes FrameState's write pointer).

#include <cstdint>

#include "portrt/memory.hpp"

namespace game {

class DisplayListWriter {
public:
    DisplayListWriter(uint8_t* rdram, uint32_t pointer_word) : rdram_(rdram), word_(pointer_word) {}

    // The word is read again for every command, as the game does, so a
    // pointer moved between two appends is followed.
    void append(uint32_t w0, uint32_t w1) const {
        const uint32_t at = portrt::read_u32(rdram_, word_);
        portrt::write_u32(rdram_, at, w0);
        portrt::write_u32(rdram_, at + 4, w1);
        portrt::write_u32(rdram_, word_, at + 8);
    }

    uint8_t* rdram() const { return rdram_; }
    uint32_t pointer_word() const { return word_; }

private:
    uint8_t* rdram_;
    uint32_t word_;
};

}  // namespace game
