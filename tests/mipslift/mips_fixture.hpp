#pragma once
// Compiled MIPS fixtures for the recompiler tests: the image linked at
// 0x80100000 recompiled live into host code, and the same object run under
// qemu-user as the reference, both called with the same o32 or n32 registers.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MipsLift/context.hpp"
#include "MipsLift/live_generator.hpp"
#include "support/guest_harness.hpp"

namespace mipslift_test {

inline constexpr uint32_t image_vram = 0x80100000;
inline constexpr uint32_t scratch_vram = test_support::GuestHarness::scratch;

struct CallRequest {
    std::string func;
    std::array<uint64_t, 4> a{};
    uint64_t f12 = 0;
    uint64_t f14 = 0;
    uint32_t fcsr = 0;
    bool mem = false;  // a0 points at the 64 bytes of `memory`
    std::array<uint8_t, 64> memory{};
};

struct CallResult {
    uint64_t v0 = 0, v1 = 0, f0 = 0;
    uint32_t rounding = 0;
    std::array<uint8_t, 64> memory{};
};

// One fixture object at one optimisation level, e.g. ("integer", "O2").
class MipsFixture {
public:
    MipsFixture(const std::string& name, const std::string& opt, bool n32 = false);

    // The image as a mod: symbol file and code image through parse_mod_symbols.
    MipsLift::Context& context() { return context_; }
    // Translates every function with a live generator; false when any fails.
    bool recompile(std::string* failure = nullptr);
    const MipsLift::LiveGeneratorOutput& output() const { return output_; }
    size_t function_index(const std::string& name) const;

    CallResult call_recompiled(const CallRequest& req);
    std::vector<CallResult> call_reference(const std::vector<CallRequest>& reqs) const;

    test_support::GuestHarness& harness() { return harness_; }
    const std::vector<uint8_t>& image() const { return image_; }
    size_t instruction_count() const;

private:
    std::string base_;
    bool n32_;
    std::vector<uint8_t> image_;
    std::map<std::string, uint32_t> exe_symbols_;
    MipsLift::Context context_;
    std::vector<uint32_t> section_addresses_{image_vram};
    MipsLift::LiveGeneratorOutput output_;
    test_support::GuestHarness harness_;
};

std::vector<uint8_t> read_file(const std::string& path);

}  // namespace mipslift_test
