#pragma once
// A test audio microcode for the RSP execution model: a command loop like the
// game's (320-byte chunks at DMEM 0x380, dispatch through the table at DMEM
// 0x010) and vector-unit handlers for the twelve commands that keep no state in
// guest memory. The four signal-processing commands act as NOOP here.

#include <cstdint>
#include <vector>

namespace test_support {

struct TestMicrocode {
    std::vector<uint32_t> text;  // IMEM 0x1000 onwards
    std::vector<uint8_t> data;   // the 0xF80-byte data image, big-endian bytes
    uint32_t command_loop;       // IMEM address the handlers return to
};

const TestMicrocode& test_audio_microcode();

// Its DMEM map.
namespace test_ucode {
inline constexpr uint32_t command_table = 0x010;
inline constexpr uint32_t ones_vector = 0x030;
inline constexpr uint32_t segment_table = 0x320;
inline constexpr uint32_t in_offset = 0x360, out_offset = 0x362, byte_count = 0x364;
inline constexpr uint32_t dry_gain = 0x366, wet_gain = 0x368;
inline constexpr uint32_t dry_right = 0x36A, wet_left = 0x36C, wet_right = 0x36E;
inline constexpr uint32_t loop_state = 0x370;
inline constexpr uint32_t volume = 0x374, volume_target = 0x378, volume_rate = 0x300;
inline constexpr uint32_t list_chunk = 0x380;
inline constexpr uint32_t codebook = 0x4C0;
}  // namespace test_ucode

}  // namespace test_support
