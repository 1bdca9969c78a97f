// Feeds arbitrary bytes as a song file to the music player's song parse, then
// decodes the stream through the ring as the ticks would consume it. No input
// may crash the host, and nothing may be written past the song area (guarded
// by a probe behind it) or past the player record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game/game_audio.hpp"
#include "game/kit.hpp"
#include "platform/memory.hpp"
#include "portrt/context.hpp"
#include "portrt/functions.hpp"
#include "portrt/guest_call.hpp"
#include "portrt/memory.hpp"

namespace {

constexpr uint32_t file = 0x80600000;
constexpr uint32_t file_limit = 1u << 16;
constexpr uint32_t area = 0x80700000;
constexpr uint32_t probe = area + game::MusicPlayer::song_area_bytes;
constexpr uint32_t probe_size = 0x100;
constexpr uint32_t player = game::game_audio::music_player;
constexpr uint32_t player_probe = player + game::MusicPlayer::record_size;

uint8_t* rdram() {
    static uint8_t* r = [] {
        auto* m = static_cast<uint8_t*>(platform::reserve_address_space(portrt::guest_space_size));
        if (m == nullptr || !platform::make_read_write(m, portrt::guest_rw_size)) std::abort();
        const game::TranslatedSections sections = game::translated_sections();
        portrt::register_section_table(sections.desc, sections.extra);
        portrt::init_sections();
        return m;
    }();
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > file_limit) return 0;
    uint8_t* r = rdram();
    portrt::RegisterContext ctx{};
    ctx.gpr[portrt::reg::sp] = portrt::sign_extend32(0x80340000);
    portrt::fill_guest(r, file, 0, file_limit);
    for (size_t k = 0; k < size; ++k) portrt::write_u8(r, file + static_cast<uint32_t>(k), data[k]);
    portrt::fill_guest(r, probe, 0xC3, probe_size);
    portrt::fill_guest(r, player_probe, 0xC3, 16);
    game::MusicPlayer p{r, player};
    p.set_song_area(area);
    portrt::call(r, &ctx, game::music_song_parse, player, file, 0u, 0u);
    for (int tick = 0; tick < 8; ++tick) {
        p.set_ring_read(static_cast<uint16_t>(p.ring_read() + 200));
        portrt::call(r, &ctx, game::music_ring_topup, player);
    }
    for (uint32_t k = 0; k < probe_size; ++k) {
        if (portrt::read_u8(r, probe + k) != 0xC3) std::abort();
    }
    for (uint32_t k = 0; k < 16; ++k) {
        if (portrt::read_u8(r, player_probe + k) != 0xC3) std::abort();
    }
    return 0;
}
