// Byte-wise readers of the sound files' little- and big-endian numbers, the
// header and entry parsers, and the song stream's LZ unpacker.

#include "game/format.hpp"
#include "game/game_audio.hpp"

namespace game {

namespace {

// Numbers are put together one byte at a time, so a field may lie at an unaligned address, as the
// header's words at offsets 6 and 10 show. The parsers copy file fields into game records through
// the exported readers. The unpacker stands apart: snd_unpack_open prepares an UnpackState, then
// each snd_unpack_byte call yields one byte, with all progress kept in that state between calls.
uint32_t le32(const uint8_t* rdram, uint32_t a) {
    return read_u8(rdram, a) | (read_u8(rdram, a + 1) << 8) | (read_u8(rdram, a + 2) << 16) |
           (static_cast<uint32_t>(read_u8(rdram, a + 3)) << 24);
}

uint32_t be32(const uint8_t* rdram, uint32_t a) {
    return (static_cast<uint32_t>(read_u8(rdram, a)) << 24) | (read_u8(rdram, a + 1) << 16) |
           (read_u8(rdram, a + 2) << 8) | read_u8(rdram, a + 3);
}

uint16_t le16(const uint8_t* rdram, uint32_t a) {
    return static_cast<uint16_t>(read_u8(rdram, a) | (read_u8(rdram, a + 1) << 8));
}

}  // namespace

SKF_GAME_FUNCTION(snd_read_le16, 0x8008C0E0, 0x24) {
    // Sign-extends to 32 bits: the bytes FE FF give 0xFFFE, returned as 0xFFFFFFFE.
    // sound_entry_parse casts back to 16 bits to drop the extension.
    set_result(ctx, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(le16(rdram, arg_u32(ctx, 0))))));
}

SKF_GAME_FUNCTION(snd_read_le32, 0x8008C104, 0x2C) { set_result(ctx, le32(rdram, arg_u32(ctx, 0))); }

SKF_GAME_FUNCTION(snd_read_be32, 0x8008C130, 0x2C) { set_result(ctx, be32(rdram, arg_u32(ctx, 0))); }

// Its prints go to the empty debug_printf; nothing in the game calls it.
SKF_GAME_FUNCTION(snd_dump_entry, 0x8008C15C, 0x194) {
    const SoundFileEntry e{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, debug_printf, 0u, e.sample_count(), e.loop_start(), e.loop_end());
    for (uint32_t bit = 0; bit < 4; ++bit) call(rdram, ctx, debug_printf, 0u, (e.flags() >> bit) & 1u);
}

SKF_GAME_FUNCTION(sound_header_parse, 0x8008BF58, 0xBC) {
    const uint32_t f = arg_u32(ctx, 0);
    const SoundFileHeader h{rdram, arg_u32(ctx, 1)};
    // Only this word is big-endian; the later words are little-endian, and the fields are packed
    // over 14 bytes without padding.
    h.set_word_0(call(rdram, ctx, snd_read_be32, f).v0);
    h.set_kind(read_u8(rdram, f + 4));
    h.set_entry_count(read_u8(rdram, f + 5));
    h.set_data_length(call(rdram, ctx, snd_read_le32, f + 6).v0);
    h.set_word_c(call(rdram, ctx, snd_read_le32, f + 10).v0);
}

SKF_GAME_FUNCTION(sound_entry_parse, 0x8008C014, 0xCC) {
    const uint32_t f = arg_u32(ctx, 0);
    const SoundFileEntry e{rdram, arg_u32(ctx, 1)};
    e.set_sample_count(call(rdram, ctx, snd_read_le32, f).v0);
    e.set_loop_start(call(rdram, ctx, snd_read_le32, f + 4).v0);
    e.set_loop_end(call(rdram, ctx, snd_read_le32, f + 8).v0);
    e.set_flags(static_cast<uint16_t>(call(rdram, ctx, snd_read_le16, f + 12).v0));
    e.set_source(static_cast<uint16_t>(call(rdram, ctx, snd_read_le16, f + 14).v0));
}

SKF_GAME_FUNCTION(snd_unpack_open, 0x8008EFA0, 0x130) {
    const UnpackState st{rdram, arg_u32(ctx, 1)};
    st.set_read_offset(0);
    st.set_source(arg_u32(ctx, 0));
    st.set_write_position(0);
    // A copy may refer to window positions that no output has reached yet, so these four start
    // patterns affect the unpacked bytes and must stay exact.
    for (uint32_t i = 0; i < 256; ++i) write_u8(rdram, st.window(i), static_cast<uint8_t>(i));
    for (uint32_t i = 256; i < 512; ++i) write_u8(rdram, st.window(i), static_cast<uint8_t>(511 - i));
    for (uint32_t i = 512; i < 1536; ++i) write_u8(rdram, st.window(i), static_cast<uint8_t>((i - 512) >> 2));
    for (uint32_t i = 1536; i < UnpackState::window_bytes; ++i) write_u8(rdram, st.window(i), static_cast<uint8_t>(i));
    st.set_mode(0);
    st.set_copy_position(0);
}

SKF_GAME_FUNCTION(snd_unpack_byte, 0x8008F0D0, 0x110) {
    const UnpackState st{rdram, arg_u32(ctx, 0)};
    auto packed = [&] {
        const uint8_t b = read_u8(rdram, st.source() + st.read_offset());
        st.set_read_offset(st.read_offset() + 1);
        return b;
    };
    if (st.mode() == 0) {
        // A high nibble of 0 starts a literal run of t + 1 bytes (1 to 16). Otherwise it is a copy
        // of (t >> 4) + 2 bytes (3 to 17) from an absolute window position: 3A 5C copies 5 bytes
        // from 0xA5C.
        const uint8_t t = packed();
        if ((t & 0xF0) == 0) {
            st.set_mode(1);
            st.set_run_left(static_cast<uint8_t>(t + 1));
        } else {
            st.set_mode(2);
            st.set_copy_position(static_cast<uint16_t>(((t & 0x0F) << 8) | packed()));
            st.set_run_left(static_cast<uint8_t>((t >> 4) + 2));
        }
    }
    uint8_t b;
    if (st.mode() == 1) {
        b = packed();
    } else {
        // Reading one byte per call lets a copy overlap its own output: starting one position
        // behind the write position repeats the last byte.
        b = read_u8(rdram, st.window(st.copy_position()));
        st.set_copy_position(static_cast<uint16_t>((st.copy_position() + 1) & 0xFFF));
    }
    write_u8(rdram, st.window(st.write_position()), b);
    st.set_write_position((st.write_position() + 1) & 0xFFF);
    st.set_run_left(static_cast<uint8_t>(st.run_left() - 1));
    // The next call then reads a new control byte. No end marker is tested, so the caller decides
    // how many bytes to take.
    if (st.run_left() == 0) st.set_mode(0);
    set_result(ctx, b);
}

}  // namespace game
