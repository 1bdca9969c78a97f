// The two boot screens after the accessory check: a 3D model over a fade
// (state 2), then one full-screen picture held for up to 300 frames (state 1).

#include "game/engine.hpp"
#include "game/fade.hpp"
#include "game/frame.hpp"
#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "game/menu_screen.hpp"
#include "game/rom_archive.hpp"
#include "game/screen_flow.hpp"

namespace game {

namespace {
namespace ms = model_screen;
namespace lp = logo_pictures;
namespace sf = screen_flow;
constexpr uint32_t dl_word = frame_state::frame_dl_write_ptr;

// The screens keep their state in guest memory as signed words, so counters and limits are
// compared with their sign.
int32_t get(const uint8_t* rdram, uint32_t global) { return read_s32(rdram, global); }
void put(uint8_t* rdram, uint32_t global, int32_t v) { write_u32(rdram, global, static_cast<uint32_t>(v)); }
bool a_pressed(const uint8_t* rdram) {
    return (read_u32(rdram, pad_record::of(0) + pad_record::new_buttons) & button::a) != 0;
}

// Mended as in the intro: without an instance (its resource missing) the
// model's clock reads 0 instead of reading through a null pointer.
int32_t model_clock(const uint8_t* rdram) {
    const uint32_t instance = read_u32(rdram, ms::model);
    return instance == 0 ? 0 : read_u16(rdram, instance + 6);
}

// The first call only opens the model and starts the fade-in; the model is drawn from the next
// call on. Later calls first decide whether to leave, then draw the model, and the fade after it
// so that it covers the model.
void model_showing(uint8_t* rdram, portrt::RegisterContext* ctx) {
    if (get(rdram, ms::setup) != 0) {
        call(rdram, ctx, model_screen_open);
        put(rdram, ms::setup, 0);
        call(rdram, ctx, fade_from_black_start, ms::fade_in_frames);
        put(rdram, ms::fading_in, 1);
        call(rdram, ctx, fade_from_black_draw);
        put(rdram, ms::frames, 0);
        return;
    }
    // Neither A nor the end of the model's clock counts until more than skip_after frames have
    // been shown, a count that the set-up restarts.
    if ((a_pressed(rdram) || model_clock(rdram) >= get(rdram, ms::end_value)) &&
        get(rdram, ms::frames) > ms::skip_after) {
        call(rdram, ctx, fade_to_black_start, ms::fade_out_frames);
        // The set-up flag marks this frame, whose model is drawn just below.
        put(rdram, ms::setup, 1);
        put(rdram, ms::leaving, 1);
        // Leaving can begin in the middle of the fade-in; clearing this keeps both fades from
        // running in one frame.
        put(rdram, ms::fading_in, 0);
    }
    call(rdram, ctx, model_draw, ms::model);
    put(rdram, ms::frames, get(rdram, ms::frames) + 1);
    if (get(rdram, ms::fading_in) != 0 && call(rdram, ctx, fade_from_black_draw).v0 == 1) put(rdram, ms::fading_in, 0);
}

void model_leaving(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // Here the flag means that model_showing has already drawn the model in this frame, so drawing
    // it again is skipped once.
    if (get(rdram, ms::setup) != 0) {
        put(rdram, ms::setup, 0);
    } else {
        call(rdram, ctx, model_draw, ms::model);
    }
    if (call(rdram, ctx, fade_to_black_draw).v0 != 1) return;
    // Frames already submitted may still use the model, so they finish before it is freed. Setting
    // the flag afterwards makes the next visit open the model again.
    call(rdram, ctx, wait_frame);
    call(rdram, ctx, model_screen_close);
    put(rdram, ms::setup, 1);
    // Mended: the game leaves the flag set, so a later visit would never show
    // the model; cleared here, every visit plays from the start.
    put(rdram, ms::leaving, 0);
    write_u8(rdram, sf::screen_state, sf::state::logo_pictures);
}

// Allocates a buffer of the entry's size and leaves its address in the word at `pointer`. That
// word is the only record of the block, and picture_fade_out frees it from there.
void load_entry(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t entry, uint32_t pointer) {
    const uint32_t size = call(rdram, ctx, archive_entry_size, rom_archive::images, entry).v0;
    const uint32_t buffer = call(rdram, ctx, heap_alloc, size).v0;
    write_u32(rdram, pointer, buffer);
    call(rdram, ctx, archive_load_entry, rom_archive::images, buffer, entry);
}

void picture_load(uint8_t* rdram, portrt::RegisterContext* ctx) {
    call(rdram, ctx, wait_frame);
    const uint32_t n = read_u32(rdram, lp::shown);
    load_entry(rdram, ctx, read_u32(rdram, lp::entries + 4 * n), lp::picture);
    // The palette's entry follows the picture's: with none shown yet they are the words at offsets
    // 0 and 4. An entry of 0 means there is no palette, and image_draw is then handed 0.
    const uint32_t palette_entry = read_u32(rdram, lp::entries + 4 * n + 4);
    if (palette_entry != 0) {
        load_entry(rdram, ctx, palette_entry, lp::palette);
    } else {
        write_u32(rdram, lp::palette, 0);
    }
    call(rdram, ctx, fade_from_black_start, lp::fade_frames);
    put(rdram, lp::step, 1);
}

void picture_fade_out(uint8_t* rdram, portrt::RegisterContext* ctx) {
    if (call(rdram, ctx, fade_to_black_draw).v0 != 1) return;
    call(rdram, ctx, wait_frame);
    call(rdram, ctx, heap_free, read_u32(rdram, lp::palette));
    call(rdram, ctx, heap_free, read_u32(rdram, lp::picture));
    const int32_t shown = get(rdram, lp::shown) + 1;
    put(rdram, lp::shown, shown);
    // The count is 1 after the first picture, which leads on to step 4; another value goes back to
    // step 0 for a further load.
    if (shown != 1) {
        put(rdram, lp::step, 0);
        return;
    }
    put(rdram, lp::step, 4);
    call(rdram, ctx, fade_to_black_draw);
}
}  // namespace

SKF_GAME_FUNCTION(model_screen_open, 0x80083100, 0x3C) {
    call(rdram, ctx, model_create, ms::model, 1u);
    // The instance is read back from the word whose address model_create was given, so this line
    // depends on the one before.
    call(rdram, ctx, engine_obj_clear_flag80, read_u32(rdram, ms::model));
    put(rdram, ms::leaving, 0);
}

SKF_GAME_FUNCTION(model_screen_close, 0x8008313C, 0x24) { call(rdram, ctx, model_free, ms::model); }

// The two tests are separate on purpose: when model_showing sets the leaving flag, model_leaving
// runs in the same frame and the fade-out starts at once.
SKF_GAME_FUNCTION(model_screen_update, 0x80083160, 0x1C0) {
    if (get(rdram, ms::leaving) == 0) model_showing(rdram, ctx);
    if (get(rdram, ms::leaving) == 1) model_leaving(rdram, ctx);
}

// Runs one step per frame: 0 loads, 1 fades in, 2 holds, 3 fades out and 4 hands over to the
// intro. The step is read once at the top, so a change made below takes effect in the next frame.
// The picture is drawn only in steps 1 to 3, when it is loaded, and before the fade that covers
// it.
SKF_GAME_FUNCTION(func_80080B50, 0x80080B50, 0x300) {
    const int32_t step = get(rdram, lp::step);
    if (step >= 1 && step <= 3) {
        call(rdram, ctx, sprite_mode_begin, dl_word);
        call(rdram, ctx, image_draw, dl_word, read_u32(rdram, lp::picture), read_u32(rdram, lp::palette), 0, 0, 255u,
             255u, 255u, 255u);
        call(rdram, ctx, sprite_mode_end, dl_word);
    }
    switch (step) {
        case 0: picture_load(rdram, ctx); break;
        case 1:
            if (call(rdram, ctx, fade_from_black_draw).v0 == 1) {
                put(rdram, lp::step, 2);
                put(rdram, lp::hold, lp::hold_frames);
            }
            break;
        case 2: {
            const int32_t hold = get(rdram, lp::hold) - 1;
            put(rdram, lp::hold, hold);
            // The count is lowered before the test, so a hold of 300 ends on the 300th frame of
            // this step. A press of A is ignored until the remaining count has fallen below
            // skip_below.
            if (hold <= 0 || (a_pressed(rdram) && hold < lp::skip_below)) {
                call(rdram, ctx, fade_to_black_start, lp::fade_frames);
                put(rdram, lp::step, 3);
            }
            break;
        }
        case 3: picture_fade_out(rdram, ctx); break;
        case 4:
            write_u8(rdram, sf::frame_clear_flag, 1);
            write_u8(rdram, sf::screen_state, sf::state::intro);
            // Mended: the game keeps step 4 and one picture shown, so a later
            // visit would pass straight on; reset, every visit shows it again.
            put(rdram, lp::step, 0);
            put(rdram, lp::shown, 0);
            break;
        default: break;
    }
}

}  // namespace game
