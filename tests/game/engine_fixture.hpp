#pragma once
// A booted guest for the 3D engine: the math library's game data, the
// engine's addressed game data, a resource directory built by the resource
// builder, the cartridge-transfer thread and the game heap. Bodies that load
// resources run on a game thread in a child process (run()).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/engine.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game_threads.hpp"
#include "gamelib_fixture.hpp"
#include "portrt/rom.hpp"
#include "support/resource_builder.hpp"

namespace engine_test {

using Command = std::pair<uint32_t, uint32_t>;
using Commands = std::vector<Command>;

// The commands from `from` up to `to`.
inline Commands read_commands(const uint8_t* rdram, uint32_t from, uint32_t to) {
    Commands out;
    for (uint32_t a = from; a < to; a += 8) out.emplace_back(portrt::read_u32(rdram, a), portrt::read_u32(rdram, a + 4));
    return out;
}

inline std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// Compares two command lists and names the first command that differs.
inline ::testing::AssertionResult same_commands(const Commands& got, const Commands& want) {
    const std::size_t n = std::min(got.size(), want.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (got[i] != want[i])
            return ::testing::AssertionFailure() << "command " << i << ": got {" << hex(got[i].first) << ", "
                                                 << hex(got[i].second) << "}, want {" << hex(want[i].first) << ", "
                                                 << hex(want[i].second) << "}";
    }
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " commands, want " << want.size();
    return ::testing::AssertionSuccess();
}

// Values of the engine's addressed game data.
namespace data {
inline constexpr float side_x = 1.0f;
inline constexpr double light_factor = 255.0;
}  // namespace data

class Engine : public gamelib_test::GameLibrary {
protected:
    static constexpr uint32_t dl_buffer = 0x80540000;
    static constexpr uint32_t scratch = 0x80520000;

    void SetUp() override { cart_doubles = game_test::install_cart_doubles(); }

    // Writes the resources and the engine's game data, then readies the heap.
    void boot() {
        res.write(rom);
        rom.f32(game::engine_globals::side_vector, data::side_x);
        rom.f32(game::engine_globals::side_vector + 4, 0.0f);
        rom.f32(game::engine_globals::side_vector + 8, 0.0f);
        for (uint32_t i = 0; i < 4; ++i) rom.u32(game::engine_globals::fixed_light + 4 * i, 0x40404000u + i);
        rom.f64(game::engine_globals::light_factor, data::light_factor);
        load();
        portrt::set_rom_contents(rom.image());
        h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
    }

    // Runs `body` on a game thread with the transfer thread and the resource table up.
    void run(const game_test::GameBody& body) {
        boot();
        game_test::run_game_thread(h.rdram(), [&](uint8_t* rdram, portrt::RegisterContext* ctx) {
            portrt::call(rdram, ctx, game::pi_dma_start, 20u, 5u);
            portrt::call(rdram, ctx, game::resource_table_init, test_support::ResourceBuilder::directory_rom,
                         test_support::ResourceBuilder::data_rom);
            body(rdram, ctx);
        });
    }

    test_support::ResourceBuilder res;
    test_support::FunctionPatches cart_doubles;
};

inline uint32_t free_total(uint8_t* rdram, portrt::RegisterContext* ctx) {
    return portrt::call(rdram, ctx, game::heap_free_total).v0;
}

inline uint32_t block_size(const uint8_t* rdram, uint32_t data) {
    return portrt::read_u32(rdram, data - 16 + 4);
}

}  // namespace engine_test
