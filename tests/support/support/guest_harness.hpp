#pragma once
// A guest to run guest functions in: the guest space, a register context whose
// sp points at a guest stack, and calls through the same helper game code
// uses.

#include <cstdint>
#include <string>
#include <string_view>

#include "portrt/context.hpp"
#include "portrt/functions.hpp"
#include "portrt/guest_call.hpp"
#include "portrt/memory.hpp"
#include "support/guest_space.hpp"

namespace test_support {

class GuestHarness {
public:
    // The stack grows down from here; nothing of the game lives in
    // 0x80600000-0x80700000.
    static constexpr uint32_t stack_top = 0x80700000;
    static constexpr uint32_t stack_bottom = 0x80600000;
    // Free guest memory for a test's own records and strings.
    static constexpr uint32_t scratch = 0x80500000;

    GuestHarness();

    uint8_t* rdram() const { return space_.rdram(); }
    portrt::RegisterContext* ctx() { return &ctx_; }
    uint32_t sp() const { return static_cast<uint32_t>(ctx_.gpr[portrt::reg::sp]); }

    // A fresh context again (zeros, FR = 0) with sp at the stack top.
    void reset_context();

    template <typename... Args>
    portrt::CallResult call(portrt::GuestFunction* function, Args... args) {
        return portrt::call(rdram(), &ctx_, function, args...);
    }
    // Through portrt::get_function, as an indirect call of the game would go.
    template <typename... Args>
    portrt::CallResult call_at(uint32_t vram, Args... args) {
        return portrt::call_at(rdram(), &ctx_, vram, args...);
    }

    // Registers a section table with the runtime and boots it as the Game
    // Start Thread does: init_sections, then the sections of ROM
    // 0x1000-0x101000 at 0x8003AD80.
    static void boot_sections(const portrt::SectionTableDesc& desc, portrt::SectionTableExtra extra);

    // NUL-terminated strings in guest memory.
    void write_string(uint32_t addr, std::string_view text);
    std::string read_string(uint32_t addr, std::size_t max_len = 4096) const;

private:
    GuestSpace space_;
    portrt::RegisterContext ctx_{};
};

}  // namespace test_support
