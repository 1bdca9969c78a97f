// The stage gallery screen: opening behind the front-end scene with its
// full-screen picture, the page of one entry with its model, browsing between
// the entries, and the hand-over to the stage scene or back where it came from.

#include "game/stage_gallery.hpp"

#include <cstdint>

#include "game/boot.hpp"
#include "game/copy_fill.hpp"
#include "game/display_list.hpp"
#include "game/engine.hpp"
#include "game/fe_scene.hpp"
#include "game/font.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/game_audio.hpp"
#include "game/heap.hpp"
#include "game/image_buffer.hpp"
#include "game/image_draw.hpp"
#include "game/input_ring.hpp"
#include "game/kit.hpp"
#include "game/rom_archive.hpp"
#include "game/save_data.hpp"
#include "game/session.hpp"
#include "game/sprite.hpp"
#include "game/stage_scene.hpp"

namespace game {

namespace {

namespace g = stage_gallery_globals;
namespace gd = stage_gallery_data;
namespace ph = stage_gallery_phase;
namespace pg = progress_globals;

// Runs a full-screen gallery as a chain of phases held in one heap record, whose address sits in
// g::current. stage_gallery_open loads the picture and starts the intro; func_80046A34 then
// advances at most one phase per call, through picture, load and create_model to waiting, where
// the pad is read. Input just records the next phase, and the switching or closing happens on the
// following call. stage_gallery_draw chooses what to draw from the same phase, so a phase must not
// be set before the resources its drawing uses are loaded.
constexpr uint32_t dl = frame_state::frame_dl_write_ptr;
constexpr uint32_t screen_state = 0x800CFEE8;       // u8
constexpr uint32_t screen_return = 0x801109F0;      // u8
constexpr uint32_t frame_clear_flag = 0x800CFD48;   // u8
constexpr uint32_t menu_exit_request = 0x800D3CF0;  // u8
constexpr uint32_t game_session = 0x80110A00;
constexpr uint8_t state_stage_scene = 7, state_menus = 4, state_play = 9;
constexpr uint32_t single_page = 0x800D5850, single_list = 0x800D5808;
constexpr uint32_t multi_page = 0x800D5D48, multi_list = 0x800D5CE8;

constexpr uint32_t button_a = 0x8000, button_b = 0x4000, button_left = 0x0200, button_right = 0x0100;
constexpr uint32_t font8_entry = 8, font9_entry = 9;
constexpr uint32_t header_image = 154, left_arrow_image = 28, right_arrow_image = 30, first_picture_image = 132;
constexpr int16_t header_x = 3, header_y = 28, left_arrow_x = 55, right_arrow_x = 300, arrow_y = 65;
constexpr int16_t picture_x = 35, picture_y = 150;
// Pages up to step 48 can show a points target; 49 is the step that the entry after the last stage
// opens in the stage scene.
constexpr int32_t last_step = 48, first_final = 49;
// Entries 0 to 6 are the stages. Browsing adds entry 7 once stages_complete is set.
constexpr int8_t last_stage = 6;
constexpr uint32_t done_picture = 7;
constexpr uint32_t model_resource_fog = 0x30;  // u32 of an engine model resource
constexpr uint32_t text_bytes = 128;
constexpr uint32_t pipe_sync = 0xE7000000, set_colour_image_rgba16 = 0xFF100000;
constexpr uint32_t framebuffers = 0x0038AD00, framebuffer_bytes = 240000;

StageGallery current(uint8_t* rdram) { return StageGallery{rdram, read_u32(rdram, g::current)}; }

uint32_t stage_of(uint8_t* rdram, portrt::RegisterContext* ctx, int32_t step) {
    return call(rdram, ctx, step_stage, step).v0;
}

uint32_t load_entry(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t entry) {
    // The size is asked first so that the block fits the entry. The caller owns the block;
    // stage_gallery_close frees the two loaded this way.
    const uint32_t size = call(rdram, ctx, archive_entry_size, gd::image_archive, entry).v0;
    const uint32_t block = call(rdram, ctx, heap_alloc, size).v0;
    call(rdram, ctx, archive_load_entry, gd::image_archive, block, entry);
    return block;
}

void draw_picture(uint8_t* rdram, portrt::RegisterContext* ctx) {
    call(rdram, ctx, image_draw, dl, read_u32(rdram, g::picture_image), read_u32(rdram, g::picture_palette), 0, 0,
         255u, 255u, 255u, 255u);
}

void set_position(uint8_t* rdram, uint32_t sprite, int16_t x, int16_t y) {
    const PalettedSprite s{rdram, sprite};
    s.set_x(x);
    s.set_y(y);
}

uint32_t width_of(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t font, uint32_t text) {
    return call(rdram, ctx, text_width, font, text).v0;
}

void draw_text(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t font, int32_t x, int32_t y, uint32_t text,
               uint32_t r, uint32_t gr, uint32_t b) {
    // Coordinates are cut to 16 bits and sign-extended again, so a position left of the screen
    // stays negative, while 40000 would become -25536.
    call(rdram, ctx, text_draw, dl, font, static_cast<int32_t>(static_cast<int16_t>(x)),
         static_cast<int32_t>(static_cast<int16_t>(y)), text, r, gr, b, 255u);
}

void draw_formatted_centred(uint8_t* rdram, portrt::RegisterContext* ctx, uint32_t font, int32_t centre, int32_t y,
                            uint32_t format, uint32_t value) {
    // The text lives in this guest stack frame, so it has to be measured and drawn before the
    // function returns. The value goes to the format as it is: a number for the points, the
    // address of a string for the stage name.
    GuestFrame frame(ctx, text_bytes);
    const uint32_t text = frame.addr(0);
    call(rdram, ctx, format_to_buffer, text, format, value);
    // A text 45 wide around centre 70 has a half of 22 and starts at 48.
    const int32_t half = static_cast<int32_t>(width_of(rdram, ctx, font, text)) / 2;
    draw_text(rdram, ctx, font, centre - half, y, text, 255, 255, 255);
}

// The step a page stands for: the step reached on the stage in progress,
// else the last step of the entry.
int32_t page_step(uint8_t* rdram, portrt::RegisterContext* ctx, int32_t shown) {
    const int32_t step_index = read_s8(rdram, pg::step_index);
    // Matching stage_index is not enough: step_index must also lie in that stage. If it belongs to
    // another one, the page falls back to the end step of the entry.
    if (shown == read_s8(rdram, pg::stage_index) && static_cast<int32_t>(stage_of(rdram, ctx, step_index)) == shown)
        return step_index;
    return static_cast<int8_t>(call(rdram, ctx, stage_end_step, shown).v0);
}

}  // namespace

SKF_GAME_FUNCTION(stage_gallery_open, 0x800472F0, 0x16C) {
    const int8_t shown = static_cast<int8_t>(arg_u32(ctx, 0));
    const uint8_t browse = static_cast<uint8_t>(arg_u32(ctx, 1));
    const uint8_t controller = static_cast<uint8_t>(arg_u32(ctx, 2));
    call(rdram, ctx, wait_frame);
    const uint32_t record = call(rdram, ctx, heap_alloc, StageGallery::record_size).v0;
    write_u32(rdram, g::current, record);
    const StageGallery gallery{rdram, record};
    gallery.set_controller(controller);
    // A model of 0 means there is none, and both stage_gallery_model_free and
    // stage_gallery_draw_model return at once on it. Heap memory need not start out as 0, so it is
    // written here.
    gallery.set_model(0);
    gallery.set_shown(shown);

    const uint32_t background = call(rdram, ctx, heap_alloc, gd::background_bytes).v0;
    write_u32(rdram, g::scene_background, background);
    // 120000 halfwords are 400 by 300 pixels of 16 bits. The clearing starts 4 bytes into the
    // block, so the block needs at least 240004 bytes.
    call(rdram, ctx, fill_halfwords, background + 4, 120000u, 0u);
    call(rdram, ctx, fe_scene_create, g::scene, -1, 400, 300, background);

    // Both blocks must be loaded before the intro phase begins, because the intro draws the
    // picture from its first frame on.
    write_u32(rdram, g::picture_image, load_entry(rdram, ctx, gd::picture_entry));
    write_u32(rdram, g::picture_palette, load_entry(rdram, ctx, gd::picture_palette_entry));

    call(rdram, ctx, fe_scene_layout, g::scene);
    gallery.set_phase(ph::intro);
    gallery.set_browse(browse);
}

SKF_GAME_FUNCTION(func_80046A34, 0x80046A34, 0xF4) {
    if (read_u32(rdram, g::current) == 0) return;
    const StageGallery gallery = current(rdram);
    const uint32_t a = gallery.addr();
    // The phase is read once, so a phase set inside a case takes effect on the next call. The
    // usual path is intro, picture, load, create_model, waiting; switch_entry leads back to
    // waiting, and to_scene and leave end in the close.
    switch (gallery.phase()) {
    case ph::waiting: call(rdram, ctx, stage_gallery_input, a); break;
    case ph::intro:
        if (read_u32(rdram, g::scene_done) != 0) {
            call(rdram, ctx, heap_free, read_u32(rdram, g::scene_background));
            // The scene keeps no pointer to a freed buffer that a later close
            // of the scene would free a second time.
            write_u32(rdram, g::scene_background, 0);
            call(rdram, ctx, fe_scene_view_free, g::scene);
            gallery.set_phase(ph::picture);
            call(rdram, ctx, wait_frame);
        }
        break;
    // This phase just lets a frame pass. The picture is drawn on its own in this phase and again
    // under load, so it has been queued for two frames before the loading starts.
    case ph::picture: gallery.set_phase(ph::load); break;
    case ph::load: call(rdram, ctx, stage_gallery_load, a); break;
    case ph::create_model: call(rdram, ctx, stage_gallery_model_create, a); break;
    case ph::switch_entry: call(rdram, ctx, stage_gallery_switch, a); break;
    case ph::to_scene:
    // The close clears g::current, so the stage_gallery_draw that follows in the same frame
    // returns at once.
    case ph::leave: call(rdram, ctx, stage_gallery_close); break;
    default: break;
    }
}

SKF_GAME_FUNCTION(stage_gallery_draw, 0x800471F8, 0xF8) {
    if (read_u32(rdram, g::current) == 0) return;
    switch (current(rdram).phase()) {
    case ph::waiting: call(rdram, ctx, stage_gallery_draw_model); break;
    case ph::intro: call(rdram, ctx, stage_gallery_draw_intro); break;
    // Fonts and sprites are not loaded yet in these two phases, so the page itself cannot be
    // drawn.
    case ph::picture:
    case ph::load:
        call(rdram, ctx, sprite_mode_begin, dl);
        draw_picture(rdram, ctx);
        call(rdram, ctx, sprite_mode_end, dl);
        break;
    // The remaining phases show the page without its model. For switch_entry, to_scene and leave
    // this keeps the model out of the frame just before the one that frees it.
    default: call(rdram, ctx, stage_gallery_draw_info); break;
    }
}

SKF_GAME_FUNCTION(stage_gallery_input, 0x80046400, 0x210) {
    const StageGallery gallery{rdram, arg_u32(ctx, 0)};
    const uint32_t pressed = read_u32(rdram, pad_record::of(gallery.controller()) + pad_record::new_buttons);
    const bool browse = gallery.browse() == 1;
    const int8_t s = gallery.shown();
    const int8_t stage_index = read_s8(rdram, pg::stage_index);
    const int8_t step_index = read_s8(rdram, pg::step_index);
    const bool all_done = read_u8(rdram, pg::stages_complete) != 0;
    if (browse && (pressed & button_a)) {
        // An entry can be viewed when it lies before the current stage, is entry 7, or is the
        // current stage with a step already reached in it. A step_index of -1 rules the current
        // stage out before stage_of is asked.
        const bool viewable =
            s >= 7 || s < stage_index ||
            (s == stage_index && step_index != -1 && static_cast<int32_t>(stage_of(rdram, ctx, step_index)) == s);
        if (viewable) {
            gallery.set_phase(ph::to_scene);
            return;
        }
    }
    // A press of A on an entry that cannot be viewed falls through to here, so B or a direction
    // pressed with it still counts. B wins over the directions, and left over right.
    if (pressed & button_b) {
        gallery.set_phase(ph::leave);
    } else if (browse && (pressed & button_left)) {
        // Left from entry 0 wraps to 7 when the stages are complete and to 6 otherwise; from 7 it
        // goes to 6.
        gallery.set_target(s == 0 ? (all_done ? 7 : last_stage) : static_cast<int8_t>(s - 1));
        gallery.set_phase(ph::switch_entry);
    } else if (browse && (pressed & button_right)) {
        int8_t target = static_cast<int8_t>(s + 1);
        // Right from entry 6 goes on to 7 or wraps to 0, and from 7 it wraps to 0. The next entry
        // waits in target, since shown must keep naming the page still being drawn this frame.
        if (s == last_stage) target = all_done ? 7 : 0;
        if (s >= 7) target = 0;
        gallery.set_target(target);
        gallery.set_phase(ph::switch_entry);
    }
}

SKF_GAME_FUNCTION(stage_gallery_model_create, 0x80046610, 0x188) {
    const StageGallery gallery{rdram, arg_u32(ctx, 0)};
    const int32_t s = gallery.shown();
    const int32_t stage_index = read_s8(rdram, pg::stage_index);
    uint32_t entry;
    // Past stages show their own model and later ones the not-started model. The current stage
    // shows the in-progress model until step 48 is reached, then its own.
    if (s >= 7) {
        entry = gd::all_stages;
    } else if (s < stage_index) {
        entry = static_cast<uint32_t>(s);
    } else if (s > stage_index) {
        entry = gd::not_started;
    } else {
        entry = read_s8(rdram, pg::step_index) == last_step ? static_cast<uint32_t>(s) : gd::in_progress;
    }
    const uint32_t model = read_u32(rdram, gd::models + 4 * entry);
    gallery.set_model(model);
    call(rdram, ctx, model_create, model, 1u);
    // The instance is looked up after model_create, and the fog word is cleared in the model
    // resource it points to, not in the instance.
    const EngineInstance instance{rdram, Model{rdram, model}.instance()};
    call(rdram, ctx, engine_obj_clear_flag80, instance.addr());
    write_u32(rdram, instance.model() + model_resource_fog, 0);
    call(rdram, ctx, model_anim_on, model);
    // Setting waiting here serves both callers, the create_model phase and stage_gallery_switch,
    // which therefore sets no phase itself.
    gallery.set_phase(ph::waiting);
}

SKF_GAME_FUNCTION(stage_gallery_model_free, 0x80046798, 0x60) {
    const StageGallery gallery{rdram, arg_u32(ctx, 0)};
    if (gallery.model() == 0) return;
    call(rdram, ctx, model_free, gallery.model());
    // Cleared so that a second call does not free the model again; both the switch and the close
    // come through here.
    gallery.set_model(0);
}

SKF_GAME_FUNCTION(stage_gallery_switch, 0x800467F8, 0x48) {
    const StageGallery gallery{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, stage_gallery_model_free, gallery.addr());
    // The old model must be freed first, because the creation overwrites its address. Shown must
    // change before the creation, which picks the new model from it.
    gallery.set_shown(gallery.target());
    call(rdram, ctx, stage_gallery_model_create, gallery.addr());
}

SKF_GAME_FUNCTION(stage_gallery_load, 0x80046840, 0x1F4) {
    const StageGallery gallery{rdram, arg_u32(ctx, 0)};
    call(rdram, ctx, font_load, gallery.font8(), font8_entry);
    call(rdram, ctx, font_load, gallery.font9(), font9_entry);
    call(rdram, ctx, paletted_sprite_load, gallery.header(), header_image, header_image + 1);
    // The arrows exist just for browsing. Drawing and closing test the same flag, so all three
    // places have to agree or a sprite would be used or freed without being loaded.
    if (gallery.browse() == 1) {
        call(rdram, ctx, paletted_sprite_load, gallery.left_arrow(), left_arrow_image, left_arrow_image + 1);
        call(rdram, ctx, paletted_sprite_load, gallery.right_arrow(), right_arrow_image, right_arrow_image + 1);
    }
    for (uint32_t i = 0; i < StageGallery::picture_count; ++i) {
        // Image and palette lie side by side in the archive: picture 0 uses entries 132 and 133,
        // picture 3 uses 138 and 139.
        const uint32_t image = first_picture_image + 2 * i;
        call(rdram, ctx, paletted_sprite_load, gallery.picture(i), image, image + 1);
    }
    set_position(rdram, gallery.left_arrow(), left_arrow_x, arrow_y);
    set_position(rdram, gallery.right_arrow(), right_arrow_x, arrow_y);
    for (uint32_t i = 0; i < StageGallery::picture_count; ++i) set_position(rdram, gallery.picture(i), picture_x, picture_y);
    set_position(rdram, gallery.header(), header_x, header_y);
    gallery.set_phase(ph::create_model);
}

SKF_GAME_FUNCTION(stage_gallery_draw_info, 0x80046B28, 0x4EC) {
    const StageGallery gallery = current(rdram);
    const bool browse = gallery.browse() == 1;
    const int32_t s = gallery.shown();
    call(rdram, ctx, sprite_mode_begin, dl);
    draw_picture(rdram, ctx);
    call(rdram, ctx, paletted_sprite_draw, gallery.header());

    const int32_t t = page_step(rdram, ctx, s);
    const int32_t step_index = read_s8(rdram, pg::step_index);
    uint32_t points = 0, picture = done_picture;
    // With step 48 reached, every page keeps 0 points and picture 7. The same holds for a page
    // whose step lies above 48.
    if (step_index != last_step && t <= last_step) {
        points = call(rdram, ctx, stage_points_needed, stage_of(rdram, ctx, t)).v0;
        // A page whose step is still ahead shows picture 0. Otherwise the step's place in a group
        // of seven picks 1 to 7: step 10 gives 10 % 7 + 1 = 4, and step 48 gives 7.
        picture = step_index < t ? 0u : static_cast<uint32_t>(t % 7 + 1);
    }
    call(rdram, ctx, paletted_sprite_draw, gallery.picture(picture));
    draw_formatted_centred(rdram, ctx, gallery.font8(), 70, 180, gd::points_format, points);
    if (browse) {
        call(rdram, ctx, paletted_sprite_draw, gallery.left_arrow());
        call(rdram, ctx, paletted_sprite_draw, gallery.right_arrow());
    }
    // The name table holds 4-byte string addresses indexed by entry, so it needs a name for entry
    // 7 as well.
    draw_formatted_centred(rdram, ctx, gallery.font8(), 200, 80, gd::name_format,
                           read_u32(rdram, gd::stage_names + 4 * static_cast<uint32_t>(s)));

    const int32_t c8 = Font{rdram, gallery.font8()}.cell_width() & 0xFFFF;
    int32_t x;
    if (browse) {
        draw_text(rdram, ctx, gallery.font8(), 130, 270, gd::a_letter, 127, 127, 255);
        draw_text(rdram, ctx, gallery.font9(), 130 + c8, 271, gd::a_word, 255, 255, 255);
        // With cells 12 wide and a word 60 wide, the word starts at 142 and the B prompt at 142 +
        // 60 + 12 = 214. The other branch reaches the same 214 as 130 + 60 + 24 when its word is
        // equally wide.
        x = 130 + c8 + static_cast<int32_t>(width_of(rdram, ctx, gallery.font9(), gd::a_word)) + c8;
    } else {
        // The B prompt keeps its place as if the A prompt were there.
        x = 130 + static_cast<int32_t>(width_of(rdram, ctx, gallery.font9(), gd::a_word_unused)) + 2 * c8;
    }
    draw_text(rdram, ctx, gallery.font8(), x, 270, gd::b_letter, 127, 255, 127);
    draw_text(rdram, ctx, gallery.font9(), x + c8, 271, gd::b_word, 255, 255, 255);
    call(rdram, ctx, sprite_mode_end, dl);
}

SKF_GAME_FUNCTION(stage_gallery_draw_model, 0x80047014, 0x50) {
    const StageGallery gallery = current(rdram);
    if (gallery.model() == 0) return;
    // The page goes first because it opens and closes sprite mode itself; the model is then drawn
    // outside that mode and over the page.
    call(rdram, ctx, stage_gallery_draw_info);
    call(rdram, ctx, model_draw, gallery.model());
}

SKF_GAME_FUNCTION(stage_gallery_draw_intro, 0x80047064, 0x194) {
    call(rdram, ctx, fe_scene_draw, g::scene);
    call(rdram, ctx, sprite_mode_begin, dl);
    const DisplayListWriter out{rdram, dl};
    // The low 12 bits hold the image width less one: a screen 400 wide gives 399, so the command
    // word is 0xFF10018F.
    const uint32_t colour_image =
        set_colour_image_rgba16 | ((static_cast<uint32_t>(read_s32(rdram, screen_width)) - 1) & 0xFFF);
    out.append(pipe_sync, 0);
    // Drawing is turned away from the screen into the background buffer of the scene, so the
    // picture lands there. Flipping the top bit makes the cached address a physical one, for
    // example 0x80123450 into 0x00123450.
    out.append(colour_image, read_u32(rdram, g::scene_background) ^ 0x80000000u);
    draw_picture(rdram, ctx);
    // The target goes back to the framebuffer of the current frame; otherwise later drawing would
    // also land in the background buffer. Index 1 gives 0x0038AD00 + 240000 = 0x003C5680.
    out.append(colour_image, framebuffers + framebuffer_bytes * uint32_t{read_u16(rdram, frame_state::frame_index)});
    call(rdram, ctx, sprite_mode_end, dl);
}

SKF_GAME_FUNCTION(stage_gallery_close, 0x8004745C, 0x294) {
    const StageGallery gallery = current(rdram);
    const bool browse = gallery.browse() == 1;
    // The background buffer of the scene is not among these frees, because the end of the intro
    // has already released it.
    call(rdram, ctx, stage_gallery_model_free, gallery.addr());
    call(rdram, ctx, image_free, gallery.font8());
    call(rdram, ctx, image_free, gallery.font9());
    call(rdram, ctx, paletted_sprite_free, gallery.header());
    if (browse) {
        call(rdram, ctx, paletted_sprite_free, gallery.left_arrow());
        call(rdram, ctx, paletted_sprite_free, gallery.right_arrow());
    }
    for (uint32_t i = 0; i < StageGallery::picture_count; ++i)
        call(rdram, ctx, paletted_sprite_free, gallery.picture(i));
    call(rdram, ctx, heap_free, read_u32(rdram, g::picture_image));
    call(rdram, ctx, heap_free, read_u32(rdram, g::picture_palette));

    // Phase and entry are copied out before the record is freed, since the choice of the next
    // screen below depends on both.
    const uint8_t phase = gallery.phase();
    const int32_t s = gallery.shown();
    call(rdram, ctx, heap_free, gallery.addr());
    write_u32(rdram, g::current, 0);
    call(rdram, ctx, wait_frame);
    write_u8(rdram, menu_exit_request, 0);

    if (phase == ph::to_scene) {
        const int32_t stage_index = read_s8(rdram, pg::stage_index);
        int32_t step;
        // A finished stage opens at its end step. The stage in progress opens at the step reached,
        // which the input test has already checked to belong to it.
        if (s < stage_index) {
            step = static_cast<int8_t>(call(rdram, ctx, stage_end_step, s).v0);
        } else if (s >= static_cast<int32_t>(gd::all_stages_entry)) {
            // The all-stages entry shows the final scenes, also when the game
            // data let the final scenes start before the last stage.
            step = first_final;
        } else {
            step = read_s8(rdram, pg::step_index);
        }
        call(rdram, ctx, stage_scene_open, step);
        write_u8(rdram, screen_state, state_stage_scene);
        return;
    }
    // The caller left its own screen number here, and 4, 5 and 6 reopen the matching menu page.
    // Other values take the default path; pause_frame writes play, so leaving the gallery from a
    // paused game resumes it.
    switch (read_u8(rdram, screen_return)) {
    case 5:
        call(rdram, ctx, fe_scene_open, single_page, single_list);
        write_u8(rdram, screen_state, state_menus);
        break;
    case 6:
        call(rdram, ctx, fe_scene_open, multi_page, multi_list);
        write_u8(rdram, screen_state, state_menus);
        break;
    case 4:
        call(rdram, ctx, fe_scene_open_main, 1u);
        write_u8(rdram, screen_state, state_menus);
        break;
    default:
        // The leave pick of the pause menu kept the menu effects loaded, so they are unloaded here
        // and the play effects follow once the session has resumed.
        call(rdram, ctx, sfx_set_unload);
        call(rdram, ctx, session_resume, game_session);
        call(rdram, ctx, sfx_set_load, game_audio::sfx_set_play);
        write_u8(rdram, screen_state, state_play);
        break;
    }
    write_u8(rdram, frame_clear_flag, 1);
}

}  // namespace game
