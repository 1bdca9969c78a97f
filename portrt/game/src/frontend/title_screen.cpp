// The title screen (state 0): the logo loads once per boot behind a blanked
// picture, then is drawn centred over the rotating 3D backdrop every frame.

#include "game/backdrop.hpp"
#include "game/boot.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/kit.hpp"
#include "game/rom_archive.hpp"
#include "game/screen_flow.hpp"
#include "game/video.hpp"

namespace game {

namespace {
namespace ts = title_screen;
constexpr uint32_t dl_word = frame_state::frame_dl_write_ptr;

uint32_t load_image_entry(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t entry, uint32_t pointer) {
    // The entry's size is asked for first, so the buffer matches what the archive will write into
    // it.
    const uint32_t size = call(rdram, ctx, archive_entry_size, rom_archive::images, entry).v0;
    const uint32_t buffer = call(rdram, ctx, heap_alloc, size).v0;
    write_u32(rdram, pointer, buffer);
    call(rdram, ctx, archive_load_entry, rom_archive::images, buffer, entry);
    return buffer;
}

// Once per boot: the buffers are never freed and a later entry reuses them.
void load(uint8_t* rdram, portrt::RegisterContext* ctx) {
    call(rdram, ctx, wait_frame);
    // The picture stays blank from here until the unblank step, so the loading and the clearing of
    // the framebuffers are not seen.
    call(rdram, ctx, video_set_blank, 1u);
    load_image_entry(rdram, ctx, ts::logo_entry, ts::logo_image);
    load_image_entry(rdram, ctx, ts::logo_palette_entry, ts::logo_palette);
    call(rdram, ctx, backdrop3d_create, 0u);
    call(rdram, ctx, music_set_volume, ts::music_volume, game_audio::music_player);
    call(rdram, ctx, framebuffers_clear, 400u, 300u);
}

void draw(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // This call takes the write pointer's value and returns the advanced one, while the calls
    // below take the word's address. The result has to be stored before them, or they would write
    // over the backdrop's commands.
    write_u32(rdram, dl_word, call(rdram, ctx, backdrop3d_draw, read_u32(rdram, dl_word)).v0);
    const uint32_t image = read_u32(rdram, ts::logo_image);
    const ImageHeader logo{rdram, image};
    // Half the screen minus half the logo: a width of 400 and a logo of 200 give 200 - 100 = 100.
    const int32_t x = (read_s32(rdram, screen_width) >> 1) - static_cast<int32_t>(logo.width() >> 1);
    const int32_t y = (read_s32(rdram, screen_height) >> 1) - static_cast<int32_t>(logo.height() >> 1);
    write_u32(rdram, ts::logo_x, static_cast<uint32_t>(x));
    write_u32(rdram, ts::logo_y, static_cast<uint32_t>(y));
    call(rdram, ctx, sprite_mode_begin, dl_word);
    call(rdram, ctx, image_draw, dl_word, image, read_u32(rdram, ts::logo_palette), read_s32(rdram, ts::logo_x),
         read_s32(rdram, ts::logo_y), 255u, 255u, 255u, 255u);
    call(rdram, ctx, sprite_mode_end, dl_word);
}
}  // namespace

SKF_GAME_FUNCTION(func_80061740, 0x80061740, 0x230) {
    const uint32_t step = read_u32(rdram, ts::step);
    // A step beyond the drawing one does nothing.
    if (step > ts::draw_step) return;
    if (step == 0) {
        load(rdram, ctx);
    } else if (step == ts::unblank_step) {
        call(rdram, ctx, video_set_blank, 0u);
    } else if (step == ts::draw_step) {
        draw(rdram, ctx);
        // Returning here keeps the step where it is, so the screen goes on drawing on each call;
        // the earlier steps run once and move on below.
        return;
    }
    write_u32(rdram, ts::step, step + 1);
}

}  // namespace game
