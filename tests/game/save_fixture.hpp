#pragma once
// The game data the save, profile and result code reads (signature, default
// high-score rows, stage and step targets, bit masks, skill thresholds, guest
// names and the formatter's tables), a booted heap, a fixed console clock and
// host-side helpers that read save blocks byte by byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/format.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/profiles.hpp"
#include "game/save_data.hpp"
#include "hostos/timers.hpp"
#include "portrt/functions.hpp"
#include "portrt/memory.hpp"
#include "support/function_patch.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"

namespace save_test {

// Step k is reached at 100 (k + 1) points; stage s completes with its last step.
inline uint32_t step_target(uint32_t k) { return 100 * (k + 1); }
inline uint32_t stage_target(uint32_t s) { return step_target(7 * s + 6); }

inline std::string default_name(uint32_t t, uint32_t i) { return "T" + std::to_string(t) + "R" + std::to_string(i); }
inline uint32_t default_score(uint32_t t, uint32_t i) { return 5000 - 1000 * i + t; }
inline uint32_t default_seconds(uint32_t t, uint32_t i) { return 200 + 20 * i + t; }

inline constexpr uint8_t skill_threshold(uint32_t i) { return static_cast<uint8_t>(10 * (i + 1)); }
inline std::string guest_name(uint32_t theme, uint32_t i) {
    return std::string(1, static_cast<char>('A' + theme)) + "G" + std::to_string(i);
}
inline constexpr uint32_t guest_name_text = 0x800DB400;  // the guest names' texts, 8 bytes apart

// The fixed console clock the tests run on.
inline uint64_t& clock_count() {
    static uint64_t count = 0;
    return count;
}
inline void fixed_clock(uint8_t*, portrt::RegisterContext* ctx) { portrt::set_result64(ctx, clock_count()); }

inline void write_game_data(test_support::RomFixture& rom) {
    using namespace game::format_data;
    rom.text(space_run, std::string(32, ' '));
    rom.text(zero_run, std::string(32, '0'));
    rom.text(digits, "0123456789abcdef");
    rom.text(digits_upper, "0123456789ABCDEF");
    rom.string(qualifiers, "hlL");
    rom.string(flag_chars, " +-#0");
    const int32_t flags[] = {game::format_flag::space, game::format_flag::plus, game::format_flag::left,
                             game::format_flag::alt, game::format_flag::zero};
    for (uint32_t i = 0; i < 5; ++i) rom.u32(flag_bits + 4 * i, static_cast<uint32_t>(flags[i]));

    rom.text(game::save_data::signature, "0.0b");
    for (uint32_t t = 0; t < 3; ++t) {
        for (uint32_t i = 0; i < 5; ++i) {
            rom.string(game::save_data::default_name_formats[t][i], default_name(t, i));
            rom.u32(game::save_data::default_scores[t] + 4 * i, default_score(t, i));
            rom.u32(game::save_data::default_seconds[t] + 4 * i, default_seconds(t, i));
        }
    }
    for (uint32_t k = 0; k < 49; ++k) rom.u32(game::progress_data::step_targets + 4 * k, step_target(k));
    for (uint32_t s = 0; s < 7; ++s) rom.u32(game::progress_data::stage_targets + 4 * s, stage_target(s));
    for (uint32_t n = 0; n <= 32; ++n) {
        rom.u32(game::profile_data::bit_masks + 4 * n, n == 32 ? 0xFFFFFFFFu : (1u << n) - 1);
    }
    for (uint32_t i = 0; i < 30; ++i) rom.u8(game::profile_data::skill_thresholds + i, skill_threshold(i));
    rom.string(game::profile_data::guest_name_format, "~%s");
    for (uint32_t theme = 0; theme < 8; ++theme) {  // themes 0-7: the rows end at the bit masks
        for (uint32_t i = 0; i < 9; ++i) {
            const uint32_t text = guest_name_text + 8 * (9 * theme + i);
            rom.string(text, guest_name(theme, i));
            rom.u32(game::profile_data::guest_names + 36 * theme + 4 * i, text);
        }
    }
}

// The checksum of a block's bytes as they lie in SRAM or the save file.
inline uint32_t block_checksum(const uint8_t* bytes, uint32_t count = 6396) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; i += 4) {
        sum = sum + (bytes[i] ^ 0x10u) - bytes[i + 2] + (bytes[i + 1] ^ 0x20u) - 2u * bytes[i + 3];
    }
    return sum;
}

inline uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline void put_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline std::vector<uint8_t> guest_bytes(const uint8_t* rdram, uint32_t addr, std::size_t n) {
    std::vector<uint8_t> out(n);
    portrt::copy_from_guest(rdram, addr, out.data(), n);
    return out;
}

// A valid stored block: fresh-looking defaults with the given counter and
// music setting, its checksum computed here.
inline std::vector<uint8_t> valid_block(uint32_t counter, uint32_t music_setting) {
    std::vector<uint8_t> b(6400, 0);
    b[0x18F8] = '0';
    b[0x18F9] = '.';
    b[0x18FA] = '0';
    b[0x18FB] = 'b';
    put_be32(&b[0xF04], counter & 0xAAAAAAAA);
    put_be32(&b[0xF08], counter & 0x55555555);
    put_be32(&b[0x18E4], 11700);
    put_be32(&b[0x18E8], 4680);
    put_be32(&b[0x18F0], music_setting);
    put_be32(&b[0x18FC], block_checksum(b.data()));
    return b;
}

class SaveData : public ::testing::Test {
protected:
    SaveData() {
        test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
        clock_count() = 0x0000000312345678ull;
        write_game_data(rom);
        rom.load_boot_copy(h.rdram());
        h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
    }

    uint8_t* rdram() const { return h.rdram(); }
    uint32_t alloc(uint32_t size) { return h.call(game::heap_alloc, size).v0; }

    test_support::GuestHarness h;
    test_support::RomFixture rom{0x200000};
    test_support::FunctionPatch clock_patch{hostos::get_time_portrt, fixed_clock};
};

}  // namespace save_test
