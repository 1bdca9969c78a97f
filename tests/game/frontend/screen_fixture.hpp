#pragma once
// Recording doubles for the screens' neighbours: each double notes its name,
// a0-a3, f12 and the stack words from sp+0x10, and answers with a scripted
// action or v0. A fixture patches them over the functions the screens call.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/kit.hpp"
#include "portrt/functions.hpp"
#include "support/function_patch.hpp"
#include "support/guest_harness.hpp"

namespace screen_test {

struct Call {
    std::string name;
    uint32_t a[4];
    float f12;
    uint32_t stack[8];  // sp+0x10 ..
};

inline std::vector<Call>& calls() {
    static std::vector<Call> log;
    return log;
}
// What a double does beyond noting the call; its result goes to v0.
using Action = std::function<uint32_t(uint8_t* rdram, portrt::RegisterContext* ctx)>;
inline std::map<std::string, Action>& actions() {
    static std::map<std::string, Action> a;
    return a;
}

inline void record(const char* name, uint8_t* rdram, portrt::RegisterContext* ctx) {
    Call c{name, {}, 0.0f, {}};
    for (uint32_t i = 0; i < 4; ++i) c.a[i] = portrt::arg_u32(ctx, i);
    c.f12 = portrt::arg_f12(ctx);
    for (uint32_t i = 0; i < 8; ++i) c.stack[i] = portrt::stack_arg_u32(rdram, ctx, 4 + i);
    calls().push_back(c);
    const auto it = actions().find(name);
    portrt::set_result(ctx, it == actions().end() ? 0u : it->second(rdram, ctx));
}

// The names of the calls noted, in order, leaving out those in `skip`.
inline std::vector<std::string> names(const std::vector<std::string>& skip = {}) {
    std::vector<std::string> v;
    for (const Call& c : calls()) {
        bool skipped = false;
        for (const auto& s : skip) skipped = skipped || s == c.name;
        if (!skipped) v.push_back(c.name);
    }
    return v;
}
inline std::vector<Call> calls_of(const std::string& name) {
    std::vector<Call> v;
    for (const Call& c : calls()) {
        if (c.name == name) v.push_back(c);
    }
    return v;
}
inline std::size_t count(const std::string& name) { return calls_of(name).size(); }

// Results handed out in turn; 0 once they run out.
inline Action results(std::deque<uint32_t> values) {
    auto queue = std::make_shared<std::deque<uint32_t>>(std::move(values));
    return [queue](uint8_t*, portrt::RegisterContext*) -> uint32_t {
        if (queue->empty()) return 0;
        const uint32_t v = queue->front();
        queue->pop_front();
        return v;
    };
}

}  // namespace screen_test

// Defines screen_test::fake_<name>, a double that notes the call as "name".
#define SCREEN_FAKE(name)                                                                  \
    namespace screen_test {                                                                \
    inline void fake_##name(uint8_t* rdram, portrt::RegisterContext* ctx) { record(#name, rdram, ctx); } \
    }

namespace screen_test {

// A harness with the game's section table booted and the doubles' log empty.
class ScreenTest : public ::testing::Test {
protected:
    ScreenTest() {
        test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
        calls().clear();
        actions().clear();
    }
    ~ScreenTest() override {
        calls().clear();
        actions().clear();
    }
    // Patches the host function at a guest address, translated or stand-in,
    // so direct calls and calls through the lookup both reach the double.
    void fake_at(uint32_t vram, portrt::GuestFunction* fake) { patches.add(portrt::get_function(vram), fake); }
    void fake(portrt::GuestFunction* target, portrt::GuestFunction* fake) { patches.add(target, fake); }
    uint8_t* rdram() { return h.rdram(); }

    test_support::GuestHarness h;
    test_support::FunctionPatches patches;
};

}  // namespace screen_test
