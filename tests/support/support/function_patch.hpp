#pragma once
// Replaces a host function the way a mod does: its first bytes become a jump
// to another function, so direct calls and calls through the lookup both
// reach the replacement. The original bytes come back when the patch ends.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "portrt/context.hpp"

namespace test_support {

class FunctionPatch {
public:
    FunctionPatch(portrt::GuestFunction* target, portrt::GuestFunction* replacement);
    ~FunctionPatch();
    FunctionPatch(const FunctionPatch&) = delete;
    FunctionPatch& operator=(const FunctionPatch&) = delete;

    // movabs rax, imm64; jmp rax
    static constexpr std::size_t jump_size = 12;

private:
    uint8_t* code_;
    std::array<uint8_t, jump_size> saved_{};
};

// Several patches that end together, newest first (a function patched twice
// gets its code back whole).
class FunctionPatches {
public:
    FunctionPatches() = default;
    FunctionPatches(FunctionPatches&&) = default;
    FunctionPatches& operator=(FunctionPatches&& other) {
        clear();
        list_ = std::move(other.list_);
        return *this;
    }
    ~FunctionPatches() { clear(); }

    void add(portrt::GuestFunction* target, portrt::GuestFunction* replacement) {
        list_.push_back(std::make_unique<FunctionPatch>(target, replacement));
    }
    void clear() {
        while (!list_.empty()) list_.pop_back();
    }

private:
    std::vector<std::unique_ptr<FunctionPatch>> list_;
};

// A patch that lasts until the process ends, for set-ups inside an isolated
// child process (run_isolated) that have no scope to end it in. Refused in
// the test program's own process, where it would reach later tests.
void patch_for_process(portrt::GuestFunction* target, portrt::GuestFunction* replacement);

}  // namespace test_support
