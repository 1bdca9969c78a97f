/*
 * Resets a guest CPU context and gives it a stack, registers and loads code sections, and copies
 * strings between the host and guest memory.
 */
#include "support/guest_harness.hpp"

namespace test_support {

GuestHarness::GuestHarness() { reset_context(); }

void GuestHarness::reset_context() {
    portrt::reset_context(&ctx_);
    // Set after the reset, so that the reset cannot overwrite it.
    ctx_.gpr[portrt::reg::sp] = portrt::sign_extend32(stack_top);
}

void GuestHarness::boot_sections(const portrt::SectionTableDesc& desc, portrt::SectionTableExtra extra) {
    portrt::register_section_table(desc, extra);
    portrt::init_sections();
    portrt::load_sections_in_rom_range(0x1000, 0x8003AD80, 0x100000);
}

void GuestHarness::write_string(uint32_t addr, std::string_view text) {
    portrt::copy_to_guest(rdram(), addr, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // The terminator goes just past the text, so the guest buffer needs text.size() + 1 bytes.
    portrt::write_u8(rdram(), addr + static_cast<uint32_t>(text.size()), 0);
}

std::string GuestHarness::read_string(uint32_t addr, std::size_t max_len) const {
    std::string s(portrt::guest_strlen(rdram(), addr, max_len), '\0');
    portrt::copy_from_guest(rdram(), addr, reinterpret_cast<uint8_t*>(s.data()), s.size());
    return s;
}

}  // namespace test_support
