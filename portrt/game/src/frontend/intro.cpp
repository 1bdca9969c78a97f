// The timed intro (state 3): the intro model plays with twelve sound cues
// tied to its animation clock until it ends or is skipped, fades to white,
// a still fades in from white and is held, then five blank frames lead to
// the menus.

#include "game/engine.hpp"
#include "game/fe_scene.hpp"
#include "game/fade.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/image_draw.hpp"
#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "game/rom_archive.hpp"
#include "game/screen_flow.hpp"
#include "game/video.hpp"

namespace game {

namespace {
namespace in = intro;
namespace sf = screen_flow;
constexpr uint32_t dl_word = frame_state::frame_dl_write_ptr;
constexpr uint32_t skip_buttons = button::a | button::start;

// Signed access lets cue, phase and hold counts be compared as int32_t; the game's globals live in
// guest memory, so nothing is kept in C++ variables between frames.
int32_t get(const uint8_t* rdram, uint32_t global) { return read_s32(rdram, global); }
void put(uint8_t* rdram, uint32_t global, int32_t v) { write_u32(rdram, global, static_cast<uint32_t>(v)); }
// Only the record of pad 0 is read, so the other controllers cannot skip anything here.
uint32_t pressed(const uint8_t* rdram) { return read_u32(rdram, pad_record::of(0) + pad_record::new_buttons); }

// The model's animation frame. Mended: without a model instance (none built
// yet, or its resource missing) the clock reads 0 instead of reading through
// a null pointer outside guest memory.
int32_t clock(const uint8_t* rdram) {
    const uint32_t instance = read_u32(rdram, in::model);
    // The frame is an unsigned 16-bit field at offset 6 of the instance, so the clock lies between
    // 0 and 65535.
    return instance == 0 ? 0 : read_u16(rdram, instance + 6);
}

// Sprite mode has to be open around the image draw and closed after it. All three calls get the
// address of the display-list pointer's word, not its current value.
void draw_still(uint8_t* rdram, portrt::RegisterContext* ctx) {
    call(rdram, ctx, sprite_mode_begin, dl_word);
    call(rdram, ctx, image_draw, dl_word, read_u32(rdram, in::still_image), read_u32(rdram, in::still_palette), 0,
         0, 255u, 255u, 255u, 255u);
    call(rdram, ctx, sprite_mode_end, dl_word);
}

// Allocates exactly the entry's size and records the buffer in the global at pointer before
// loading into it. Both buffers loaded this way stay owned by those globals until leave() frees
// them.
void load_still_entry(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t entry, uint32_t pointer) {
    const uint32_t size = call(rdram, ctx, archive_entry_size, rom_archive::images, entry).v0;
    const uint32_t buffer = call(rdram, ctx, heap_alloc, size).v0;
    write_u32(rdram, pointer, buffer);
    call(rdram, ctx, archive_load_entry, rom_archive::images, buffer, entry);
}

// Plays at most one cue per call, so two cues due on the same frame sound on successive frames.
// Cues count from one but the tables from zero: cue 3 waits for cue_frames[2] and plays sound 2.
// Stepping past last_cue puts the value out of range, which ends the sequence.
void cue_step(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const int32_t cue = get(rdram, in::cue);
    if (cue < in::first_cue || cue > in::last_cue) return;
    if (clock(rdram) < in::cue_frames[cue - 1]) return;
    call(rdram, ctx, sfx_play, game_audio::effect_player, game_audio::sfx_set_intro, static_cast<uint32_t>(cue - 1));
    put(rdram, in::cue, cue + 1);
}

void model_phase(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // enter_flag marks the first frame of a phase. Setup must come before the clock test below,
    // which reads the instance it creates.
    if (get(rdram, in::enter_flag) != 0) {
        call(rdram, ctx, intro_setup);
        put(rdram, in::cue, in::first_cue);
        put(rdram, in::enter_flag, 0);
    }
    // Skipping and reaching the end take the same path. The flag and phase set here let
    // fade_out_phase run later in this same frame, and the raised flag tells it that the model has
    // been drawn already.
    if ((pressed(rdram) & skip_buttons) != 0 || get(rdram, in::end_frame) <= clock(rdram)) {
        call(rdram, ctx, fade_to_white_start, in::fade_frames);
        put(rdram, in::cue, in::no_cue);
        // The effects stop; the music plays on.
        call(rdram, ctx, sfx_player_stop_all, game_audio::effect_player);
        put(rdram, in::enter_flag, 1);
        put(rdram, in::phase, 1);
    }
    call(rdram, ctx, model_draw, in::model);
}

// True when the frame ends here.
bool fade_out_phase(uint8_t* rdram, portrt::RegisterContext* ctx) {
    if (get(rdram, in::enter_flag) != 0) {
        put(rdram, in::enter_flag, 0);  // the model phase drew it in this frame
    } else {
        call(rdram, ctx, model_draw, in::model);
    }
    // A result of 1 means the fade has finished. Until then the phase stays 1 and no later block
    // of the caller matches it.
    if (call(rdram, ctx, fade_to_white_draw).v0 != 1) return false;
    call(rdram, ctx, wait_frame);
    // The model is freed only after the wait, because this frame's drawing still refers to it.
    call(rdram, ctx, intro_teardown);
    put(rdram, in::enter_flag, 1);
    put(rdram, in::phase, 2);
    return true;
}

// Leaves enter_flag at 1. No later phase here clears it, so the next run of phase 0 performs its
// setup again.
void load_still_phase(uint8_t* rdram, portrt::RegisterContext* ctx) {
    call(rdram, ctx, wait_frame);
    load_still_entry(rdram, ctx, in::still_entry, in::still_image);
    load_still_entry(rdram, ctx, in::still_palette_entry, in::still_palette);
    put(rdram, in::phase, 3);
    call(rdram, ctx, fade_from_white_start, in::fade_frames);
    call(rdram, ctx, fade_from_white_draw);
}

void fade_in_phase(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // The still goes down first so that the white fade covers it.
    draw_still(rdram, ctx);
    if (call(rdram, ctx, fade_from_white_draw).v0 != 1) return;
    put(rdram, in::phase, 4);
    put(rdram, in::hold_frames, 0);
}

// Either button ends the hold once skip_after frames have been counted, and hold_limit ends it
// without a press. A press before skip_after is ignored and not remembered.
bool hold_over(const uint8_t* rdram) {
    const int32_t held = get(rdram, in::hold_frames);
    const uint32_t buttons = pressed(rdram);
    return ((buttons & button::a) != 0 && held >= in::skip_after) ||
           ((buttons & button::start) != 0 && held >= in::skip_after) || held >= in::hold_limit;
}

void leave(uint8_t* rdram, portrt::RegisterContext* ctx) {
    call(rdram, ctx, video_set_blank, 1u);
    // Blanking and waiting come before the frees, since the last frame shown was drawn from these
    // two buffers.
    call(rdram, ctx, wait_frame);
    call(rdram, ctx, heap_free, read_u32(rdram, in::still_image));
    call(rdram, ctx, heap_free, read_u32(rdram, in::still_palette));
    call(rdram, ctx, sfx_set_load, game_audio::sfx_set_menu);
    call(rdram, ctx, fe_scene_open_main, 0u);
    write_u8(rdram, sf::frame_clear_flag, 1);
    call(rdram, ctx, framebuffers_clear, 400u, 300u);
    put(rdram, in::phase, in::blank_first);
}
}  // namespace

SKF_GAME_FUNCTION(intro_setup, 0x8007F2C0, 0x60) {
    call(rdram, ctx, model_create, in::model, 1u);
    // Reads the pointer that model_create has just stored through in::model, so the two calls
    // cannot be swapped.
    call(rdram, ctx, engine_obj_clear_flag80, read_u32(rdram, in::model));
    call(rdram, ctx, music_play, game_audio::music_player);
    call(rdram, ctx, sfx_set_load, game_audio::sfx_set_intro);
    put(rdram, in::phase, 0);
}

SKF_GAME_FUNCTION(intro_teardown, 0x8007F320, 0x24) { call(rdram, ctx, model_free, in::model); }

// Each block sees the phase the blocks before it left.
SKF_GAME_FUNCTION(func_8007F344, 0x8007F344, 0x8D0) {
    // Cues run before the phase blocks, so a cue number set by model_phase is first tested on the
    // next call.
    cue_step(rdram, ctx);
    if (get(rdram, in::phase) == 0) model_phase(rdram, ctx);
    if (get(rdram, in::phase) == 1 && fade_out_phase(rdram, ctx)) return;
    if (get(rdram, in::phase) == 2 && get(rdram, in::enter_flag) != 0) {
        load_still_phase(rdram, ctx);
        return;
    }
    // When the fade completes, phase 4 follows in the same call with the hold count at 0.
    if (get(rdram, in::phase) == 3) fade_in_phase(rdram, ctx);
    if (get(rdram, in::phase) == 4) {
        if (!hold_over(rdram)) {
            draw_still(rdram, ctx);
            put(rdram, in::hold_frames, get(rdram, in::hold_frames) + 1);
            return;
        }
        leave(rdram, ctx);
        return;
    }
    // Read afresh because the blocks above may have changed it. Each call moves one blank frame
    // on; the call that finds hand_over unblanks the video, selects the menus and resets the phase
    // to 0 for the next intro.
    const int32_t phase = get(rdram, in::phase);
    if (phase >= in::blank_first && phase < in::hand_over) {
        put(rdram, in::phase, phase + 1);
    } else if (phase == in::hand_over) {
        put(rdram, in::hold_frames, 0);
        call(rdram, ctx, video_set_blank, 0u);
        write_u8(rdram, sf::screen_state, sf::state::menus);
        put(rdram, in::phase, 0);
    }
}

}  // namespace game
