#pragma once
// The high-level audio-list interpreter: the 16 commands of the game's audio
// lists carried out in host code, with a 4 KB work area of its own in place of
// the signal processor's data memory.

#include <array>
#include <cstddef>
#include <cstdint>

namespace skf {

// Work-area size, and the work offset that a command's offset 0 names.
inline constexpr uint32_t alist_work_size = 0x1000;
inline constexpr uint32_t alist_offset_bias = 0x5C0;

// Where the task runner left the list's data pointer and size in DMEM.
inline constexpr uint32_t alist_dmem_data_ptr = 0xFF0;
inline constexpr uint32_t alist_dmem_data_size = 0xFF4;

inline constexpr int alist_command_count = 16;
inline constexpr int alist_codebook_size = 128;

// The interpreter's one program-wide record. Fields in this order.
struct HleAudioState {
    uint8_t* rdram;
    uint8_t* dmem;
    // Word-swapped like guest memory: byte b at work[b ^ 3].
    alignas(16) uint8_t work[alist_work_size];
    uint32_t segments[16];
    uint16_t in_offset;
    uint16_t out_offset;
    uint16_t byte_count;
    uint16_t dry_right_offset;
    uint16_t wet_left_offset;
    uint16_t wet_right_offset;
    int16_t dry_gain;
    int16_t wet_gain;
    int16_t volume[2];
    int16_t volume_target[2];
    int32_t volume_rate[2];
    uint32_t loop_state;
    int16_t codebook[alist_codebook_size];
};

using AlistHandler = void (*)(HleAudioState* state, uint32_t w0, uint32_t w1);

extern const AlistHandler alist_command_table[alist_command_count];
extern const std::array<std::array<int16_t, 4>, 64> alist_resample_table;

// Callable as a microcode: runs the task's list and returns 1.
int32_t hle_audio_microcode(uint8_t* rdram, uint32_t ucode_addr);

void alist_run_task(HleAudioState* state);
void alist_run_commands(HleAudioState* state, const AlistHandler* table, int entries);
uint32_t alist_translate_address(HleAudioState* state, uint32_t word);
void alist_store_segment(HleAudioState* state, uint32_t word);

// "[hle audio] " and the message on stderr; silent after the 21st call of the run.
void hle_audio_log(void* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Command handlers.
void alist_cmd_adpcm(HleAudioState* state, uint32_t w0, uint32_t w1);
void alist_cmd_clear(HleAudioState* state, uint32_t w0, uint32_t w1);
void alist_cmd_envelope(HleAudioState* state, uint32_t w0, uint32_t w1);
void alist_cmd_load(HleAudioState* state, uint32_t w0, uint32_t w1);
void alist_cmd_resample(HleAudioState* state, uint32_t w0, uint32_t w1);
void alist_cmd_save(HleAudioState* state, uint32_t w0, uint32_t w1);
void alist_cmd_segment(HleAudioState* state, uint32_t w0, uint32_t w1);
void alist_cmd_buffers(HleAudioState* state, uint32_t w0, uint32_t w1);
void alist_cmd_volume(HleAudioState* state, uint32_t w0, uint32_t w1);
void alist_cmd_move(HleAudioState* state, uint32_t w0, uint32_t w1);
void alist_cmd_codebook(HleAudioState* state, uint32_t w0, uint32_t w1);
void alist_cmd_mix(HleAudioState* state, uint32_t w0, uint32_t w1);
void alist_cmd_interleave(HleAudioState* state, uint32_t w0, uint32_t w1);
void alist_cmd_pole_filter(HleAudioState* state, uint32_t w0, uint32_t w1);
void alist_cmd_loop(HleAudioState* state, uint32_t w0, uint32_t w1);

// Workers. Work offsets are taken modulo 4096; guest addresses are physical.
void alist_zero_area(HleAudioState* state, uint32_t offset, uint32_t count);
void alist_copy_area(HleAudioState* state, uint32_t dst, uint32_t src, uint32_t count);
void alist_load_from_rdram(HleAudioState* state, uint32_t offset, uint32_t addr, uint32_t count);
void alist_save_to_rdram(HleAudioState* state, uint32_t offset, uint32_t addr, uint32_t count);
void alist_mix_scaled(HleAudioState* state, uint32_t dst, uint32_t src, uint32_t count, int16_t gain);
void alist_interleave_channels(HleAudioState* state, uint32_t out, uint32_t left, uint32_t right, uint32_t count);
void alist_read_halfwords(int16_t* dst, const uint8_t* rdram, uint32_t addr, std::size_t n);
void alist_write_halfwords(uint8_t* rdram, uint32_t addr, const int16_t* src, std::size_t n);
void alist_write_words(uint8_t* rdram, uint32_t addr, const uint32_t* src, std::size_t n);
inline int32_t alist_reverse_dot(std::size_t n, const int16_t* a, const int16_t* b) {
    uint32_t sum = 0;
    for (std::size_t j = 0; j < n; ++j) sum += static_cast<uint32_t>(int32_t{a[j]} * b[n - 1 - j]);
    return static_cast<int32_t>(sum);
}

void alist_adpcm_decode(HleAudioState* state, bool init, bool loop, uint32_t out, uint32_t in, uint32_t count,
                        const int16_t* codebook, uint32_t loop_state, uint32_t block);
void alist_adpcm_unpack(const HleAudioState* state, uint32_t in, unsigned scale, int16_t residuals[16]);
void alist_adpcm_predict(const int16_t book1[8], const int16_t book2[8], int16_t p1, int16_t p2,
                         const int16_t residuals[8], int16_t out[8]);
void alist_resample(HleAudioState* state, bool init, bool second, uint32_t out, uint32_t in, uint32_t count,
                    uint32_t pitch, uint32_t block);
struct AlistEnvelopeArgs {
    bool init, aux;
    uint32_t in, dry_left, dry_right, wet_left, wet_right;
    uint32_t count;
    int16_t dry_gain, wet_gain;
    int16_t volume[2], volume_target[2];
    int32_t volume_rate[2];
    uint32_t block;
};
void alist_envelope_mix(HleAudioState* state, const AlistEnvelopeArgs& args);
void alist_pole_filter(HleAudioState* state, bool init, uint32_t out, uint32_t in, uint32_t count, uint16_t gain,
                       int16_t* codebook, uint32_t block);

// Guest ranges every command stays inside: the console's 8 MiB.
bool alist_guest_range_ok(uint32_t addr, uint32_t size);

}  // namespace skf
