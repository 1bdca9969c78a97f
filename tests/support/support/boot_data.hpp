#pragma once
// The game data the boot, video and frame code read before any screen draws:
// the video mode records and words, the frame builder's static list and
// overflow texts, the formatter's tables, the audio start-up's sounds and the
// piece shapes the gameplay start-up scales.

#include <cstdint>

#include "support/rom_fixture.hpp"

namespace test_support {

// Word k of the synthetic mode record at `record`: recognisable per record.
inline uint32_t boot_mode_word(uint32_t record, uint32_t k) { return ((record & 0xFFFF) << 16) | (k * 4); }

// Values of the video words the mode change applies.
namespace boot_video_words {
inline constexpr uint32_t ntsc_y_scale = 0x00000400;
inline constexpr uint32_t x_scale = 0x00000280;
inline constexpr uint32_t ntsc_width = 0x00000190;
inline constexpr uint32_t ntsc_origin = 0x00000320;
}  // namespace boot_video_words

inline constexpr char boot_assert_format[] = "%s line %d";
inline constexpr char boot_overflow_format[] = "%d";
inline constexpr char boot_overflow_message[] = "DL OVERFLOW";

// Plants the boot data, with the screen state the first frame dispatches.
void plant_boot_data(RomFixture& rom, uint8_t screen_state);

}  // namespace test_support
