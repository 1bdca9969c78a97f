#pragma once
// A booted guest with the synthetic game data the library routines read:
// trigonometry coefficients, thresholds, divisors and small tables, written
// into a ROM image at their guest addresses and copied in as the boot does.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/kit.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"

namespace gamelib_test {

inline uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
inline float from_bits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// The synthetic data. The sine pair uses a least-squares fit of sin x on
// [0, pi/2] (relative error below 2^-25, so that the sine of a quarter turn
// rounds to 1) and a two-part pi: results are close to the real functions but
// depend on every constant.
namespace data {
inline constexpr double poly[4] = {-0.16666660955127208, 0.008333104664973884, -0.00019812540682103978,
                                   2.6124826843370237e-06};
inline constexpr double pi_high = 3.1415926218032837;
inline constexpr double pi_low = 3.141592653589793 - 3.1415926218032837;
inline constexpr float sin_huge = 0.25f, cos_huge = 0.75f;
inline constexpr uint32_t quiet_nan = 0x7FBFFFFF;
inline constexpr int16_t quarter_table(uint32_t i) { return static_cast<int16_t>(i * 32 + 1); }
}  // namespace data

class GameLibrary : public ::testing::Test {
protected:
    GameLibrary() {
        test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
        write_trig_data();
        write_library_data();
    }

    // Copies the ROM fixture in as the boot does; call after changing `rom`.
    void load() { rom.load_boot_copy(h.rdram()); }

    void write_trig_data() {
        for (uint32_t i = 0; i < 1024; ++i) rom.u16(0x800DA850 + 2 * i, static_cast<uint16_t>(data::quarter_table(i)));
        for (int k = 0; k < 4; ++k) {
            rom.f64(0x800E14E8 + 8 * k, data::poly[k]);
            rom.f64(0x800E1538 + 8 * k, data::poly[k]);
        }
        for (uint32_t base : {0x800E1508u, 0x800E1558u}) {
            rom.f64(base, 1.0 / 3.141592653589793);
            rom.f64(base + 8, data::pi_high);
            rom.f64(base + 16, data::pi_low);
        }
        rom.f32(0x800E1520, data::sin_huge);
        rom.f32(0x800E1570, data::cos_huge);
        rom.u32(0x800E1790, data::quiet_nan);
        rom.f32(0x800E15E0, static_cast<float>(3.141592653589793 / 180.0));
        rom.f64(0x800E15F0, 3.141592653589793 / 180.0);
        rom.f32(0x800E1600, static_cast<float>(3.141592653589793 / 180.0));
    }

    void write_library_data() {
        rom.f32(0x800DD2C0, 3.14159265f);  // sine table angle numerator
        rom.f32(0x800E0910, 100001.0f);    // fraction divisors
        rom.f32(0x800E0914, 50000.0f);
        rom.u32(0x800DB200, 0);            // quadratic seed
        rom.f64(0x800E12B8, 1e-6);         // smallest determinant
        rom.f64(0x800E12C0, 1e-4);         // normalise thresholds
        rom.f64(0x800E12C8, 1e-5);
        rom.f64(0x800E12D0, 3.141592653589793 / 180.0);
        rom.f64(0x800E12E0, 0.0);          // hue jitter
        rom.f64(0x800E12E8, 1e-4);         // smallest hue spread
    }

    test_support::GuestHarness h;
    test_support::RomFixture rom;
};

}  // namespace gamelib_test
