// The in-game background themes: loading a theme's image slots and, for one
// player, its animation sets, models and particles; freeing them again; and
// the pick of the in-game song.

#include <span>

#include "game/anim_set.hpp"
#include "game/engine.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/particles.hpp"
#include "game/random.hpp"
#include "game/rom_archive.hpp"
#include "game/theme.hpp"

namespace game {
namespace {

namespace th = theme;
namespace ts = theme_state;

// One step of a theme's one-player assets. A share gives sets first … last
// the frames of `source`, each right after the other.
enum class Op : uint8_t { set_load, set_share, set_free, model_create, model_free, particles_create, particles_free };
// A theme's extra one-player assets are described as lists of steps, which run carries out in
// order: func_80062788 runs the load list and func_800630EC the matching free list. The range
// first to last is inclusive and matters only for shares; the other set and model steps use first
// alone, and the particle steps use no index.
struct Step {
    Op op;
    uint8_t first = 0, last = 0, source = 0;
};
constexpr Step load_set(uint8_t k) { return {Op::set_load, k, k}; }
constexpr Step share(uint8_t first, uint8_t last, uint8_t source) { return {Op::set_share, first, last, source}; }
constexpr Step free_set(uint8_t k) { return {Op::set_free, k, k}; }
constexpr Step create_model(uint8_t k) { return {Op::model_create, k, k}; }
constexpr Step free_model(uint8_t k) { return {Op::model_free, k, k}; }

// Set 0 must be loaded before the share, because sets 1 to 7 take their frames from it.
constexpr Step load0[] = {load_set(0), share(1, 7, 0), create_model(0), {Op::particles_create}};
constexpr Step load1[] = {load_set(40), create_model(5), create_model(9)};
constexpr Step load2[] = {load_set(41), load_set(42), load_set(43)};
constexpr Step load3[] = {load_set(26), create_model(2), create_model(7)};
constexpr Step load4[] = {load_set(46), create_model(4)};
constexpr Step load5[] = {load_set(8), share(9, 12, 8), load_set(13), create_model(1), create_model(6)};
constexpr Step load6[] = {load_set(27), share(28, 39, 27), create_model(3), create_model(8)};
// Three loads, 14, 17 and 25, serve the twelve sets that one_player_layers draws for theme 7.
constexpr Step load7[] = {load_set(14), share(15, 16, 14), load_set(17), share(18, 24, 17), load_set(25)};
constexpr std::span<const Step> load_steps[th::count] = {load0, load1, load2, load3, load4, load5, load6, load7};

// Sharing sets only borrow their source's frames: nothing of theirs is freed.
constexpr Step free0[] = {free_model(0), free_set(0), {Op::particles_free}};
// Lists 1 to 7 undo their load list in reverse order, with the shares left out. A load added above
// needs its free here, or its memory stays taken after the theme is gone.
constexpr Step free1[] = {free_model(9), free_model(5), free_set(40)};
constexpr Step free2[] = {free_set(43), free_set(42), free_set(41)};
constexpr Step free3[] = {free_model(7), free_model(2), free_set(26)};
constexpr Step free4[] = {free_model(4), free_set(46)};
constexpr Step free5[] = {free_model(6), free_model(1), free_set(13), free_set(8)};
constexpr Step free6[] = {free_model(8), free_model(3), free_set(27)};
constexpr Step free7[] = {free_set(25), free_set(17), free_set(14)};
constexpr std::span<const Step> free_steps[th::count] = {free0, free1, free2, free3, free4, free5, free6, free7};

void create_particles(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // The parameter block is built in guest memory because the callee gets its address. Two bytes
    // and three halfwords at offsets 0, 1, 2, 4 and 6 fill the eight bytes exactly.
    GuestFrame frame(ctx, 8);
    const uint32_t params = frame.addr(0);
    call(rdram, ctx, mem_zero, params, 8u);
    write_u8(rdram, params + 0, th::particle_width);
    write_u8(rdram, params + 1, th::particle_height);
    write_u16(rdram, params + 2, th::particle_x);
    write_u16(rdram, params + 4, th::particle_y);
    write_u16(rdram, params + 6, th::particle_count);
    call(rdram, ctx, particle_system_create, ts::particles, params);
}

void run(uint8_t* rdram, portrt::RegisterContext* ctx, std::span<const Step> steps) {
    for (const Step& s : steps) {
        switch (s.op) {
            case Op::set_load: call(rdram, ctx, anim_set_load, th::anim_set(s.first)); break;
            case Op::set_share:
                for (uint32_t k = s.first; k <= s.last; ++k)
                    call(rdram, ctx, anim_set_share, th::anim_set(k), th::anim_set(s.source));
                break;
            case Op::set_free: call(rdram, ctx, anim_set_free, th::anim_set(s.first)); break;
            case Op::model_create: call(rdram, ctx, model_create, th::model(s.first), 1u); break;
            case Op::model_free: call(rdram, ctx, model_free, th::model(s.first)); break;
            case Op::particles_create: create_particles(rdram, ctx); break;
            case Op::particles_free: call(rdram, ctx, particle_system_free, ts::particles); break;
        }
    }
}

// The copied image word is still an archive entry number; theme_image_load then replaces it with a
// heap address.
void copy_descriptor(uint8_t* rdram, uint32_t slot, uint32_t descriptor) {
    for (uint32_t off = 0; off < ThemeImageSlot::record_size; off += 4)
        write_u32(rdram, slot + off, read_u32(rdram, descriptor + off));
}

// The parameter word is the address of the slot field that receives the block, which is where
// theme_image_free later finds it.
void load_entry_into(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t word, uint32_t entry) {
    const uint32_t size = call(rdram, ctx, archive_entry_size, th::image_archive, entry).v0;
    const uint32_t block = call(rdram, ctx, heap_alloc, size).v0;
    write_u32(rdram, word, block);
    call(rdram, ctx, archive_load_entry, th::image_archive, block, entry);
}

int16_t player_count(const uint8_t* rdram) { return static_cast<int16_t>(read_u16(rdram, th::player_count)); }

}  // namespace

SKF_GAME_FUNCTION(theme_image_load, 0x80061A3C, 0xDC) {
    const ThemeImageSlot slot{rdram, arg_u32(ctx, 0)};
    const ThemeImageSlot descriptor{rdram, arg_u32(ctx, 1)};
    // An image number of 0 means the descriptor has no image; nothing is allocated and the slot is
    // left as it was.
    if (descriptor.image() == 0) return;
    load_entry_into(rdram, ctx, slot.at(ThemeImageSlot::image_offset), descriptor.image());
    // The format is read from the loaded image, so the palette has to come second. For other
    // formats the slot keeps the copied palette word, which must then be 0, or theme_image_free
    // would hand an entry number to heap_free.
    if (read_u8(rdram, slot.image() + th::image_format_low_byte) == th::paletted_format)
        load_entry_into(rdram, ctx, slot.at(ThemeImageSlot::palette_offset), descriptor.palette());
}

SKF_GAME_FUNCTION(theme_image_free, 0x8006307C, 0x70) {
    const ThemeImageSlot slot{rdram, arg_u32(ctx, 0)};
    if (slot.image() != 0) {
        call(rdram, ctx, heap_free, slot.image());
        slot.set_image(0);
    }
    if (slot.palette() != 0) {
        call(rdram, ctx, heap_free, slot.palette());
        slot.set_palette(0);
    }
}

// Copies descriptors into the slots before loading, because the load writes heap addresses over
// the image words; the other order would overwrite those addresses with entry numbers. One player
// gets three images and the theme's steps, two players get two images, more players get one.
SKF_GAME_FUNCTION(func_80062788, 0x80062788, 0x8F4) {
    const uint32_t t = arg_u32(ctx, 0);
    call(rdram, ctx, wait_frame);
    const int16_t players = player_count(rdram);
    // The tables hold eight themes; a larger number loads no images rather
    // than reading past them (the front end never passes one).
    const bool known = t < th::count;
    if (players == 1) {
        const uint32_t entry = th::one_player_table + th::one_player_entry * t;
        // One run of words starting at slot_a fills the three slots, which relies on slot_b and
        // slot_c following it at the descriptors' 0x20 spacing.
        if (known)
            for (uint32_t off = 0; off < th::one_player_entry; off += 4)
                write_u32(rdram, ts::slot_a + off, read_u32(rdram, entry + off));
        call(rdram, ctx, wait_frame);
        if (known) {
            run(rdram, ctx, load_steps[t]);
            call(rdram, ctx, theme_image_load, ts::slot_a, entry + 0x00);
            call(rdram, ctx, theme_image_load, ts::slot_b, entry + 0x20);
            call(rdram, ctx, theme_image_load, ts::slot_c, entry + 0x40);
        }
    } else if (players == 2 && known) {
        const uint32_t entry = th::two_player_table + th::more_player_entry * t;
        copy_descriptor(rdram, ts::slot_a, entry);
        call(rdram, ctx, theme_image_load, ts::slot_a, entry);
        copy_descriptor(rdram, ts::slot_b, entry + 0x20);
        call(rdram, ctx, theme_image_load, ts::slot_b, entry + 0x20);
    } else if (players > 2 && known) {
        const uint32_t entry = th::more_player_table + th::more_player_entry * t;
        copy_descriptor(rdram, ts::slot_a, entry);
        call(rdram, ctx, theme_image_load, ts::slot_a, entry);
    }
    // The number is kept for func_800630EC, which picks its free list from this byte rather than
    // from the current selection.
    write_u8(rdram, ts::loaded_theme, static_cast<uint8_t>(t));
}

SKF_GAME_FUNCTION(func_800630EC, 0x800630EC, 0x240) {
    call(rdram, ctx, wait_frame);
    // The player count must still be the one used for the load, since it decides which slots and
    // steps are undone.
    const int16_t players = player_count(rdram);
    const uint8_t t = read_u8(rdram, ts::loaded_theme);
    if (players == 1) {
        if (t < th::count) run(rdram, ctx, free_steps[t]);
        for (uint32_t slot : {ts::slot_a, ts::slot_b, ts::slot_c}) call(rdram, ctx, theme_image_free, slot);
    } else if (players == 2) {
        call(rdram, ctx, theme_image_free, ts::slot_a);
        call(rdram, ctx, theme_image_free, ts::slot_b);
    } else if (players > 2) {
        call(rdram, ctx, theme_image_free, ts::slot_a);
    }
}

SKF_GAME_FUNCTION(func_80061B18, 0x80061B18, 0xC70) {
    const uint32_t t = arg_u32(ctx, 0);
    const uint32_t save_block = read_u32(rdram, th::save_block_pointer);
    const int32_t setting = static_cast<int32_t>(read_u32(rdram, save_block + th::save_music_setting));
    int32_t pick;
    // The upper bound grows with the theme: theme 0 passes 1 and 9, theme 3 passes 1 and 12. As a
    // lambda it draws a number only on the paths that call it.
    const auto random_song = [&] { return static_cast<int32_t>(call(rdram, ctx, rand_range, 1u, t + 9).v0); };
    if (read_u8(rdram, th::screen_state) == th::screen_demo || setting == 1) {
        pick = th::pick_none;
    } else if (setting == 0) {
        const int32_t r = static_cast<int32_t>(call(rdram, ctx, rand_range, 0u, 50u).v0);
        // Setting 0 mixes both sources: a draw from 0 to 29 takes the theme's own song, a higher
        // one a random song.
        pick = r < 30 ? static_cast<int32_t>(th::pick_theme_song) : random_song();
    } else {
        pick = random_song();
    }
    // This test follows the draws, so a draw moves the random sequence on even when no song
    // starts.
    if (player_count(rdram) < 1 || t >= th::count) return;
    uint32_t song;
    // Themes 0 to 6 have consecutive songs from first_theme_song; theme 7 has a separate number.
    if (pick == static_cast<int32_t>(th::pick_theme_song))
        song = t == 7 ? th::last_theme_song : th::first_theme_song + t;
    else if (pick < 16)
        song = static_cast<uint32_t>(pick);
    else
        return;
    call(rdram, ctx, music_load_song, song, th::music_player, 1u);
    call(rdram, ctx, music_play, th::music_player);
}

}  // namespace game
