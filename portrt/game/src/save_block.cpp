// The SaveBlock in cartridge SRAM (load from the first good copy or make it
// afresh, store to all three copies), its checksum and points counter, the
// default high-score rows, and the EEPROM settings block with its flags.

#include <bit>

#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/save_data.hpp"
#include "game/si_manager.hpp"
#include "hostos/timers.hpp"
#include "portrt/replacements.hpp"

namespace game {

namespace {

constexpr uint32_t counter_odd_bits = 0xAAAAAAAA, counter_even_bits = 0x55555555;

uint32_t checksum_of(const uint8_t* rdram, uint32_t data, uint32_t count) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; i += 4) {
        const uint32_t b0 = read_u8(rdram, data + i), b1 = read_u8(rdram, data + i + 1);
        const uint32_t b2 = read_u8(rdram, data + i + 2), b3 = read_u8(rdram, data + i + 3);
        sum = sum + (b0 ^ 0x10) - b2 + (b1 ^ 0x20) - 2 * b3;
    }
    return sum;
}

uint32_t raw_clock_low(uint8_t* rdram, portrt::RegisterContext* ctx) {
    return call(rdram, ctx, hostos::get_time_portrt).v1;
}

void write_all_copies(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t block) {
    for (const uint32_t sram : save_copy_sram) {
        call(rdram, ctx, dma_sram_write_wait, block, sram, SaveBlock::record_size);
    }
}

// Fresh block A (stamp from the clock) or B (stamp from the clock plus the
// console's two boot words), written to all three copies.
void make_fresh_block(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t block, bool with_boot_words) {
    const SaveBlock b{rdram, block};
    call(rdram, ctx, mem_zero, block, SaveBlock::record_size);
    for (uint32_t k = 0; k < 4; ++k) write_u8(rdram, b.at(SaveBlock::signature_offset + k), save_signature[k]);
    b.set_music_volume(music_volume_default);
    b.set_effect_volume(effect_volume_default);
    b.set_song(0);
    int64_t offset = 0;
    if (with_boot_words) {
        offset = int64_t{read_s32(rdram, save_globals::boot_word_tv_type)} +
                 int64_t{read_s32(rdram, save_globals::boot_word_reset)};
    }
    b.set_time_stamp(static_cast<uint32_t>(clock_nanoseconds(rdram, ctx, offset)));
    call(rdram, ctx, high_score_defaults, block);
    b.set_checksum(call(rdram, ctx, save_block_checksum, block, SaveBlock::checked_bytes).v0);
    write_all_copies(rdram, ctx, block);
    call(rdram, ctx, sfx_set_volume, b.effect_volume());
    call(rdram, ctx, music_set_volume, b.music_volume(), save_globals::music_player);
}

bool checksum_matches(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t block) {
    const uint32_t sum = call(rdram, ctx, save_block_checksum, block, SaveBlock::checked_bytes).v0;
    return sum == SaveBlock{rdram, block}.checksum();
}

// The EEPROM image size, or 0 when it is too small to hold the settings
// block: the manager's set-up may not have run, and the offsets from the end
// would then reach before the buffer.
uint32_t eeprom_size(const uint8_t* rdram) {
    const uint32_t n = read_u32(rdram, si_globals::eeprom_capacity);
    return n < eeprom_block::smallest_image ? 0 : n;
}

// The manager thread clears the busy byte once it has moved the image, which
// it does on a retrace. Mend: the game polls the byte, but here only one game
// thread runs at a time and a thread that never waits keeps the processor, so
// the manager would never run. The wait takes the game loop's next message
// instead, as the frame wait does: the thread then waits in the OS layer,
// which lets the retrace reach the manager, and no frame message is lost.
void wait_until_clear(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t busy_byte) {
    while (read_u8(rdram, busy_byte) != 0) call(rdram, ctx, game_thread_pump_message);
}

void post_eeprom_write(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t buffer, uint32_t manager) {
    call(rdram, ctx, si_eeprom_write_request, manager, buffer);
    wait_until_clear(rdram, ctx, manager + si::eeprom_write_busy);
}

uint32_t flag_byte(uint32_t buffer, uint32_t n) { return buffer + n - eeprom_block::flags_from_end; }

}  // namespace

uint64_t clock_nanoseconds(uint8_t* rdram, portrt::RegisterContext* ctx, int64_t count_offset) {
    const uint64_t count = call(rdram, ctx, hostos::get_time_portrt).v0v1() + static_cast<uint64_t>(count_offset);
    const uint64_t scaled = call(rdram, ctx, portrt::s64_multiply_portrt, count, uint64_t{64}).v0v1();
    return call(rdram, ctx, portrt::u64_divide_portrt, scaled, uint64_t{3}).v0v1();
}

SKF_GAME_FUNCTION(eeprom_flag_first_clear, 0x8007A4A0, 0x68) {
    const uint32_t n = eeprom_size(rdram);
    if (n == 0) return set_result(ctx, 0);
    const uint32_t flags = read_u8(rdram, flag_byte(arg_u32(ctx, 0), n));
    uint32_t bit = 0;
    while (bit < 32 && (flags & (1u << bit)) != 0) ++bit;
    set_result(ctx, bit);
}

SKF_GAME_FUNCTION(eeprom_flag_clear, 0x8007A508, 0x30) {
    const uint32_t n = eeprom_size(rdram);
    if (n == 0) return;
    const uint32_t at = flag_byte(arg_u32(ctx, 0), n);
    write_u8(rdram, at, static_cast<uint8_t>(read_u8(rdram, at) & ~(1u << (arg_u32(ctx, 1) & 0xFF))));
}

SKF_GAME_FUNCTION(eeprom_flag_set, 0x8007A538, 0x2C) {
    const uint32_t n = eeprom_size(rdram);
    if (n == 0) return;
    const uint32_t at = flag_byte(arg_u32(ctx, 0), n);
    write_u8(rdram, at, static_cast<uint8_t>(read_u8(rdram, at) | (1u << (arg_u32(ctx, 1) & 0xFF))));
}

SKF_GAME_FUNCTION(eeprom_flag_count, 0x8007A564, 0x70) {
    const uint32_t n = eeprom_size(rdram);
    if (n == 0) return set_result(ctx, 0);
    set_result(ctx, static_cast<uint32_t>(std::popcount(read_u8(rdram, flag_byte(arg_u32(ctx, 0), n)))));
}

SKF_GAME_FUNCTION(eeprom_settings_load, 0x8007BA84, 0xD0) {
    const uint32_t buffer = arg_u32(ctx, 0), manager = arg_u32(ctx, 1);
    const uint32_t n = eeprom_size(rdram);
    if (n == 0) return;
    call(rdram, ctx, si_eeprom_read_request, manager, buffer);
    wait_until_clear(rdram, ctx, manager + si::eeprom_read_busy);
    if (read_u8(rdram, buffer + n - eeprom_block::marker_from_end) != eeprom_block::marker) {
        call(rdram, ctx, eeprom_settings_init, buffer, manager);
    }
    post_eeprom_write(rdram, ctx, buffer, manager);
}

SKF_GAME_FUNCTION(eeprom_settings_init, 0x8007BB54, 0x13C) {
    const uint32_t buffer = arg_u32(ctx, 0), manager = arg_u32(ctx, 1);
    const uint32_t n = eeprom_size(rdram);
    if (n == 0) return;
    for (uint32_t k = 0; k < n; ++k) write_u8(rdram, buffer + k, 0);
    // Every cached block then differs from the buffer, so every block is written.
    const uint32_t cache = read_u32(rdram, manager + si::eeprom_cache);
    for (uint32_t k = 0; k < n; ++k) write_u8(rdram, cache + k, 1);
    write_u8(rdram, buffer + n - 2, eeprom_block::marker);
    write_u8(rdram, buffer + n - 1, 0);
    for (uint32_t k = 3; k <= 6; ++k) write_u8(rdram, buffer + n - k, 0);
    post_eeprom_write(rdram, ctx, buffer, manager);
}

SKF_GAME_FUNCTION(points_counter_set, 0x8007BC90, 0x24) {
    const SaveBlock b{rdram, arg_u32(ctx, 0)};
    const uint32_t value = arg_u32(ctx, 1);
    b.set_counter_odd(value & counter_odd_bits);
    b.set_counter_even(value & counter_even_bits);
}

SKF_GAME_FUNCTION(points_counter_get, 0x8007BCB4, 0x10) {
    const SaveBlock b{rdram, arg_u32(ctx, 0)};
    set_result(ctx, b.counter_odd() | b.counter_even());
}

SKF_GAME_FUNCTION(save_block_checksum, 0x8007BCC4, 0x84) {
    set_result(ctx, checksum_of(rdram, arg_u32(ctx, 0), arg_u32(ctx, 1)));
}

SKF_GAME_FUNCTION(high_score_defaults, 0x8007BDD8, 0x314) {
    const SaveBlock b{rdram, arg_u32(ctx, 0)};
    for (uint32_t t = 0; t < 3; ++t) {
        for (uint32_t i = 0; i < 5; ++i) {
            call(rdram, ctx, format_to_buffer, b.high_score_row(t, i), save_data::default_name_formats[t][i]);
        }
    }
    for (uint32_t t = 0; t < 3; ++t) {
        for (uint32_t i = 0; i < 5; ++i) {
            const HighScoreEntry row{rdram, b.high_score_row(t, i)};
            row.set_identity_a(0);
            row.set_identity_b(0);
            row.set_score(read_u32(rdram, save_data::default_scores[t] + 4 * i));
            row.set_seconds(read_u32(rdram, save_data::default_seconds[t] + 4 * i));
        }
    }
}

SKF_GAME_FUNCTION(save_block_load, 0x8007C0EC, 0x4E0) {
    const uint8_t request = static_cast<uint8_t>(arg_u32(ctx, 0));
    if (request == 0) {
        const uint32_t allocated = call(rdram, ctx, heap_alloc, SaveBlock::record_size).v0;
        write_u32(rdram, save_globals::save_block_ptr, allocated);
        call(rdram, ctx, dma_sram_read_wait, allocated, save_copy_sram[0], SaveBlock::record_size);
    }
    const uint32_t block = read_u32(rdram, save_globals::save_block_ptr);
    const SaveBlock b{rdram, block};
    const bool foreign =
        call(rdram, ctx, mem_differs, b.at(SaveBlock::signature_offset), save_data::signature, 4u).v0 != 0;
    if (foreign || request == 1) {
        make_fresh_block(rdram, ctx, block, false);
    } else {
        bool good = checksum_matches(rdram, ctx, block);
        for (uint32_t copy = 1; copy < 3 && !good; ++copy) {
            call(rdram, ctx, dma_sram_read_wait, block, save_copy_sram[copy], SaveBlock::record_size);
            good = checksum_matches(rdram, ctx, block);
        }
        if (!good) make_fresh_block(rdram, ctx, block, true);
        call(rdram, ctx, music_set_volume, b.music_volume(), save_globals::music_player);
        call(rdram, ctx, sfx_set_volume, b.effect_volume());
        write_u8(rdram, save_globals::music_setting, static_cast<uint8_t>(b.music_setting()));
        call(rdram, ctx, stage_progress_init);
    }
    write_u8(rdram, save_globals::music_volume_step, static_cast<uint8_t>(b.music_volume() / volume_step_size));
    write_u8(rdram, save_globals::effect_volume_step, static_cast<uint8_t>(b.effect_volume() / volume_step_size));
    write_u8(rdram, save_globals::theme, read_u8(rdram, progress_globals::stage_index));
}

SKF_GAME_FUNCTION(save_block_store, 0x8007C5CC, 0x84) {
    const uint32_t block = arg_u32(ctx, 0);
    const SaveBlock b{rdram, block};
    // The raw count, not nanoseconds: the session set-up reads it back as stored.
    b.set_time_stamp(raw_clock_low(rdram, ctx));
    b.set_checksum(call(rdram, ctx, save_block_checksum, block, SaveBlock::checked_bytes).v0);
    write_all_copies(rdram, ctx, block);
}

}  // namespace game
