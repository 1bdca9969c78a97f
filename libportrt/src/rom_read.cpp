/*
 * Copies cartridge bytes to guest memory, cut at the end of read-write space and zero-filled past
 * the image.
 */
#include <algorithm>

#include "portrt/memory.hpp"
#include "portrt/rom.hpp"

namespace portrt {

void do_rom_read(uint8_t* rdram, uint64_t guest_addr, uint32_t cart_addr, uint64_t size) {
    const uint64_t room = guest_rw_size - std::min<uint64_t>(guest_offset(guest_addr), guest_rw_size);
    size = std::min(size, room);

    const std::span<const uint8_t> rom = get_rom();
    // 0x10000040 gives offset 0x40; an address below the base wraps to 0xF0000000 or more, beyond
    // a smaller image.
    const uint64_t offset = static_cast<uint32_t>(cart_addr - 0x10000000u);
    const uint64_t available = offset < rom.size() ? std::min<uint64_t>(rom.size() - offset, size) : 0;
    if (available > 0) copy_to_guest(rdram, guest_addr, rom.data() + offset, available);
    if (available < size) fill_guest(rdram, guest_addr + available, 0, size - available);
}

}  // namespace portrt
