// The front end's part of the cartridge: the start-up state that runs the
// accessory check and then the boot screens (their model and picture), the
// intro, the main menu and the one-player page with its name slot, choices
// and start button, the menu scene's constants, the effect sets of the menus
// and of play, the in-game themes, the results screen's texts and a stage
// progression that a first game does not reach. The start-up state
// overrides the title state the common boot data plants.
#include "front_end_data.hpp"

#include <array>
#include <stdexcept>
#include <string_view>

#include "art.hpp"
#include "bitmap_font.hpp"
#include "game/image_draw.hpp"
#include "support/game_data_planter.hpp"
#include "support/sound_files.hpp"

namespace cartridge {

namespace {

using test_support::GameDataPlanter;
using test_support::PlantedEntry;
using test_support::RomFixture;
using PageEntryDesc = GameDataPlanter::PageEntryDesc;

// Start-up: the accessory check runs over all four channels, then hands
// over to the model screen (state 15 until then, as the check leaves it).
constexpr uint32_t screen_state = 0x800CFEE8, pak_check_phase = 0x800CFE54, pak_check_mask = 0x800CFE5C;
constexpr uint32_t pad_poll_count = 0x800CFED4;
constexpr uint8_t idle_screen = 15, all_channels = 0x0F;

// The resources cartridge.cpp's resource builder adds, by id.
constexpr int32_t model_resource = 2, anim_resource = 3;

// Boot screens and intro.
constexpr uint32_t model_screen_model = 0x800D32E0, model_screen_end = 0x800D3310, model_screen_setup = 0x800D331C;
constexpr uint32_t picture_table = 0x800D32C0;
constexpr uint32_t intro_model = 0x800D31A0, intro_end_frame = 0x800D31D0, intro_cue = 0x800D31DC,
                   intro_enter_flag = 0x800D31E0;
constexpr uint32_t model_number_offset = 0x28, anim_number_offset = 0x2C;

// Image archive entries this file adds.
constexpr uint32_t intro_still_entry = 0, intro_still_palette_entry = 1;
constexpr uint32_t boot_picture_entry = 120, boot_picture_palette_entry = 121;
constexpr uint32_t main_header_entry = 122, main_header_palette_entry = 123;
constexpr uint32_t single_header_entry = 124, single_header_palette_entry = 125;
constexpr uint32_t slot_frame_entry = 126, winner_mark_entry = 85;
constexpr uint32_t name_cursor_entry = 153, badge_entries[3] = {156, 157, 158};

// Menu pages and records.
constexpr uint32_t main_page = 0x800D3FF8, main_pairs = 0x800D3FB0;
constexpr uint32_t single_page = 0x800D5850;
constexpr uint32_t single_widget = 0x800D57A4;
// The choice sets of the page's two cyclers (their current choice bytes are
// what the start reads) and their records.
constexpr uint32_t mode_choices = 0x800D567C, opponent_choices = 0x800D5794;
constexpr uint32_t mode_choice_records = 0x800CBE00, opponent_choice_records = 0x800CBE40;
constexpr uint32_t mode_choice_shown = 0x800CBE80, opponent_choice_shown = 0x800CBE84;
constexpr uint32_t option_game_mode_set = 0x800A286C;
// A cycler that is also a button needs a callback; the opponent has nothing
// to set while there is only one choice, so it names the empty trace point.
constexpr uint32_t no_action = 0x8006CF08;
constexpr uint32_t one_player_start = 0x800A2884;
constexpr uint32_t menu_font_table = 0x800D3D3C;
constexpr uint32_t fonts[3] = {0x80128EB0, 0x80128F28, 0x80128FA0};
constexpr uint32_t profile_list_head = 0x800D2D80, new_name_node = 0x800D2D98;
constexpr uint32_t menu_pulse_step = 0x800D3E28, menu_reveal_step = 0x800D3E30;
constexpr uint32_t menu_pulse_floor = 0x800E03D8, menu_pulse_restart = 0x800E03E0;
constexpr uint32_t confirm_green = 0x800E03E8, confirm_blue = 0x800E03F0;
constexpr uint32_t menu_leave_countdown = 0x800D3D9C, menu_return_countdown = 0x800D0554;
constexpr uint32_t guest_name_table = 0x800D2E20, guest_name_row = 36, guest_name_format = 0x800DDE04;
constexpr uint32_t player_handicaps = 0x800D3D98;
constexpr uint32_t end_screen_leave_frames = 0x800D0158;
constexpr uint32_t step_targets = 0x800CF864, stage_targets = 0x800CF928;
constexpr uint32_t step_index = 0x800CF830, step_index_seen = 0x800CF834, stage_index = 0x800CF838,
                   stage_index_seen = 0x800CF83C;
constexpr uint32_t save_signature = 0x800DDEE0, bit_masks = 0x800D2F40;
constexpr uint32_t name_rows[3] = {0x800D3DA0, 0x800D3DAF, 0x800D3DBE};

// The front-end scene's constants.
constexpr uint32_t tile_map = 0x800D3ED0, viewport = 0x800D3F10;
constexpr uint32_t arrive_speed = 0x800D3FA8, depart_target = 0x800D3FA4, depart_speed = 0x800D3FA0;
constexpr uint32_t camera_distance = 0x800D3FAC, far_plane = 0x800E0410;

// The in-game themes.
constexpr uint32_t theme_count = 8, theme_one_player_table = 0x800D0930, theme_one_player_bytes = 96;
constexpr uint32_t theme_models = 0x800D02B8, theme_model_count = 10;
constexpr uint32_t theme_anim_sets = 0x800D1030, theme_anim_set_count = 47, theme_anim_set_bytes = 156;

// Texts and the second list of the one-player page: in a stretch of the data
// image no table of the game uses.
constexpr uint32_t text_area = 0x800CB000;
constexpr uint32_t image_archive_rom = 0x273A00;
constexpr uint32_t single_pairs = 0x800D5808;

// Element flags of the menu pages.
constexpr uint16_t text = 0x0001, image = 0x0002, button = 0x0004, disabled = 0x0008, go = 0x0010,
                   centred = 0x0040, player_slot = 0x0200;
// A cycler item as the name entry enables it again: text, button and cycler.
constexpr uint16_t choice_item = 0x0405;

// MenuWidget and ProfileNode bytes.
constexpr uint32_t widget_node = 0x08, widget_x = 0x0C, widget_y = 0x10, widget_operator = 0x5C,
                   widget_kind = 0x60;
constexpr uint32_t widget_sub_state = 0x5D;
constexpr uint8_t nobody = 0xFF, per_player_choice = 0xFD, refresh = 0xFE;
constexpr uint32_t node_flags = 0x0B, node_next = 0x10, node_prev = 0x14;
constexpr uint8_t kind_list_head = 0x0E, kind_new_name = 0x0F;

// The element +0x20 font byte, +0x28 callback and +0x2C/+0x30 words, which
// the planter's page records leave for the caller.
constexpr uint32_t element_font = 0x20, element_callback = 0x28, element_page = 0x2C, element_data = 0x30;
constexpr uint32_t element_size = 56;

class TextArea {
public:
    explicit TextArea(RomFixture& rom) : rom_(rom) {}
    uint32_t add(std::string_view s) {
        const uint32_t at = next_;
        rom_.string(at, s);
        next_ += static_cast<uint32_t>((s.size() + 4) & ~3u);
        return at;
    }

private:
    RomFixture& rom_;
    uint32_t next_ = text_area;
};

void model(RomFixture& rom, uint32_t at) {
    for (uint32_t off = 0; off < 48; off += 4) rom.u32(at + off, 0);
    rom.u32(at + model_number_offset, model_resource);
    rom.u32(at + anim_number_offset, anim_resource);
}

// The texts of the results screen and the in-game figures.
void result_texts(RomFixture& rom) {
    rom.string(0x800DD210, "%d");  // skill level
    rom.string(0x800DD214, "%d");  // score
    rom.string(0x800DD218, "%d POINT");
    rom.string(0x800DD22C, "%d POINTS");
    rom.string(0x800DD244, "%s %d POINT");
    rom.string(0x800DD254, "%s %d PTS");
    for (uint32_t k = 0; k < 4; ++k) rom.string(0x800DD300 + 4 * k, "%d");
    rom.string(0x800DD310, "DANGER");
    rom.u8(end_screen_leave_frames, 2);
}

// Stage progression far out of a first game's reach: the results screen
// goes back to the menus rather than to the stage scene.
void progression(RomFixture& rom) {
    for (uint32_t k = 0; k < 49; ++k) rom.u32(step_targets + 4 * k, 100000 * (k + 1));
    for (uint32_t s = 0; s < 7; ++s) rom.u32(stage_targets + 4 * s, 700000 * (s + 1));
    rom.u8(step_index, 0xFF);
    rom.u8(step_index_seen, 0xFF);
    rom.u8(stage_index, 0);
    rom.u8(stage_index_seen, 0);
}

// What the save block's load compares and a fresh block's high-score rows
// start from: the signature a stored block must carry, and fifteen empty
// rows (their name formats give "-----"; scores and times 0).
void save_data(RomFixture& rom) {
    rom.string(save_signature, "0.0b");
    const uint32_t formats[15] = {0x800DDE60, 0x800DDE68, 0x800DDE70, 0x800DDE78, 0x800DDE80,
                                  0x800DDE88, 0x800DDE90, 0x800DDE98, 0x800DDEA4, 0x800DDEB0,
                                  0x800DDEB8, 0x800DDEC0, 0x800DDEC8, 0x800DDED0, 0x800DDED8};
    for (uint32_t f : formats) rom.string(f, "-----");
    for (uint32_t table : {0x800D2FC4u, 0x800D2FD8u, 0x800D2FECu, 0x800D3000u, 0x800D3014u, 0x800D3028u})
        for (uint32_t k = 0; k < 5; ++k) rom.u32(table + 4 * k, 0);
}

// The bit masks the profile packing keeps partial bytes with: entry n is
// 2^n - 1.
void profile_tables(RomFixture& rom) {
    for (uint32_t n = 0; n <= 32; ++n) rom.u32(bit_masks + 4 * n, n == 32 ? 0xFFFFFFFFu : (1u << n) - 1);
}

void start_up(RomFixture& rom) {
    rom.u8(screen_state, idle_screen);
    rom.u32(pak_check_phase, 1);
    rom.u8(pak_check_mask, all_channels);
    rom.u16(pad_poll_count, 1);
}

void boot_screens(RomFixture& rom) {
    model(rom, model_screen_model);
    rom.u32(model_screen_end, 50);
    rom.u32(model_screen_setup, 1);
    rom.u32(picture_table, boot_picture_entry);
    rom.u32(picture_table + 4, boot_picture_palette_entry);
    model(rom, intro_model);
    rom.u32(intro_end_frame, 50);
    rom.u32(intro_cue, 13);
    rom.u32(intro_enter_flag, 1);
    rom.u32(menu_return_countdown, 30);
}

// Every background theme alike: three pictures, the animation sets and the
// models of its one-player layout.
void themes(RomFixture& rom) {
    GameDataPlanter plant(rom);
    for (uint32_t t = 0; t < theme_count; ++t) {
        const uint32_t entry = theme_one_player_table + theme_one_player_bytes * t;
        plant.theme_image(entry + 0x00, {.image_entry = 104, .x = 12, .y = 16, .palette_entry = 105});
        plant.theme_image(entry + 0x20, {.image_entry = 106, .x = 324, .y = 16, .palette_entry = 107});
        plant.theme_image(entry + 0x40, {.image_entry = 108, .x = 12, .y = 252, .palette_entry = 109});
    }
    for (uint32_t k = 0; k < theme_model_count; ++k) model(rom, theme_models + 48 * k);
    for (uint32_t k = 0; k < theme_anim_set_count; ++k) {
        plant.anim_set(theme_anim_sets + theme_anim_set_bytes * k,
                       {.frame_ids = {2, 4}, .palette_ids = {0, 0}, .count = 2, .x = 330, .y = 200, .hold = 12});
    }
}

void scene_constants(RomFixture& rom) {
    // Part p of the fly-in takes the 2 x 2 block of tiles at row p / 4, column p % 4.
    for (uint32_t i = 0; i < 64; ++i) {
        const uint32_t r = i / 8, c = i % 8;
        rom.u8(tile_map + i, static_cast<uint8_t>(((r / 2) * 4 + c / 2) << 4 | (i & 0xF)));
    }
    const uint16_t vp[8] = {400 * 2, 300 * 2, 0x1FF, 0, 400 * 2, 300 * 2, 0x1FF, 0};
    for (uint32_t k = 0; k < 8; ++k) rom.u16(viewport + 2 * k, vp[k]);
    rom.f32(camera_distance, 800.0f);
    rom.f32(far_plane, 4096.0f);
    rom.f32(arrive_speed, 50.0f);
    rom.f32(depart_target, 1500.0f);
    rom.f32(depart_speed, 60.0f);
    rom.f32(menu_pulse_step, 0.04f);
    rom.f32(menu_reveal_step, 0.08f);
    rom.f64(menu_pulse_floor, 0.35);
    rom.f32(menu_pulse_restart, 0.35f);
    rom.f64(confirm_green, 120.0);
    rom.f64(confirm_blue, 60.0);
    rom.u8(menu_leave_countdown, 10);
    for (uint32_t k = 0; k < 3; ++k) rom.u32(menu_font_table + 4 * k, fonts[k]);
    // The last two cells are the delete and end cells.
    const std::string_view rows[3] = {"ABCDEFGHIJKLMNO", "PQRSTUVWXYZ0123", "456789!?:%+/ -."};
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t k = 0; k < 15; ++k) rom.u8(name_rows[r] + k, static_cast<uint8_t>(rows[r][k]));
}

void element_words(RomFixture& rom, uint32_t page, uint32_t index, uint8_t font, uint32_t callback, uint32_t target,
                   uint32_t data) {
    const uint32_t e = page + element_size * index;
    rom.u8(e + element_font, font);
    rom.u32(e + element_callback, callback);
    rom.u32(e + element_page, target);
    rom.u32(e + element_data, data);
}

PageEntryDesc header(int32_t x, int32_t y) {
    return {.x = x, .y = y, .red = 255, .green = 255, .blue = 255, .alpha = 255, .flags = image | disabled};
}
PageEntryDesc label(uint32_t at, int32_t y, uint16_t flags) {
    return {.image = at, .y = y, .red = 255, .green = 255, .blue = 255, .alpha = 160, .flags = flags};
}

void menu_pages(RomFixture& rom) {
    GameDataPlanter plant(rom);
    TextArea texts(rom);
    // The main page: a header, two captions, the one-player entry the
    // cursor starts on, the two-player entry (enabled only with a second
    // controller), and two entries this cartridge leaves closed.
    const PageEntryDesc main_entries[] = {
        header(136, 24),
        label(texts.add("STACKFALL"), 90, text | disabled | centred),
        label(texts.add("MAIN MENU"), 112, text | disabled | centred),
        label(texts.add("ONE PLAYER"), 150, text | go | centred),
        label(texts.add("TWO PLAYERS"), 175, text | go | centred | disabled),
        label(texts.add("OPTIONS"), 200, text | disabled | centred),
        label(texts.add("RECORDS"), 225, text | disabled | centred),
    };
    plant.page_list(main_page, main_entries, 3);
    const std::pair<uint32_t, uint32_t> main_images[] = {{main_header_entry, main_header_palette_entry}};
    plant.page_pairs(main_pairs, main_images);
    for (uint32_t k = 1; k < std::size(main_entries); ++k) element_words(rom, main_page, k, 0, 0, 0, 0);
    element_words(rom, main_page, 3, 0, 0, single_page, single_pairs);

    // The one-player page: B goes back to the main page; the name slot is
    // element 3 and the start button element 6.
    const PageEntryDesc single_entries[] = {
        header(136, 24),
        label(texts.add("ONE PLAYER GAME"), 90, text | disabled | centred),
        label(texts.add("CHOOSE A NAME"), 112, text | disabled | centred),
        {.x = 140, .y = 140, .red = 255, .green = 255, .blue = 255, .alpha = 160, .flags = player_slot},
        {.image = texts.add("MODE"), .x = 80, .y = 190, .red = 255, .green = 255, .blue = 255, .alpha = 160,
         .flags = choice_item},
        {.image = texts.add("VERSUS"), .x = 80, .y = 212, .red = 255, .green = 255, .blue = 255, .alpha = 160,
         .flags = choice_item},
        label(texts.add("START"), 250, text | button | centred | disabled),
    };
    plant.page_list(single_page, single_entries, 3);
    const std::pair<uint32_t, uint32_t> single_images[] = {{single_header_entry, single_header_palette_entry}};
    plant.page_pairs(single_pairs, single_images);
    element_words(rom, single_page, 0, 0, 0, main_page, main_pairs);
    for (uint32_t k = 1; k < std::size(single_entries); ++k) element_words(rom, single_page, k, 0, 0, 0, 0);
    element_words(rom, single_page, 3, 1, 0, 0, single_widget);
    element_words(rom, single_page, 6, 0, one_player_start, 0, single_widget);
    // The game mode and the opponent: one choice each, endless play alone.
    const auto choices = [&](uint32_t set, uint32_t records, uint32_t shown, std::string_view name, int32_t y) {
        rom.u8(set, 1);
        rom.u32(set + 0x04, records);
        rom.u32(set + 0x08, shown);
        rom.u8(set + 0x0C, 0);
        rom.u32(records + 0x00, texts.add(name));
        rom.u32(records + 0x08, 180);
        rom.u32(records + 0x0C, static_cast<uint32_t>(y));
        for (uint32_t c = 0; c < 3; ++c) rom.u32(records + 0x10 + 4 * c, 255);
        rom.u32(shown, 0);
    };
    choices(mode_choices, mode_choice_records, mode_choice_shown, "ENDLESS", 190);
    choices(opponent_choices, opponent_choice_records, opponent_choice_shown, "NO OPPONENT", 212);
    element_words(rom, single_page, 4, 0, option_game_mode_set, 0, mode_choices);
    element_words(rom, single_page, 5, 0, no_action, 0, opponent_choices);

    // The slot's widget: its frame image entry (the loader puts the image at
    // +0x14), the list head as the shown name, nobody operating it.
    for (uint32_t off = 0; off < 100; off += 4) rom.u32(single_widget + off, 0);
    rom.u32(single_widget, slot_frame_entry);
    rom.u32(single_widget + widget_node, profile_list_head);
    rom.u32(single_widget + widget_x, 140);
    rom.u32(single_widget + widget_y, 140);
    rom.u8(single_widget + widget_operator, nobody);
    rom.u8(single_widget + widget_kind, per_player_choice);
    // Its first call loads the names stored in the save block into the list.
    rom.u8(single_widget + widget_sub_state, refresh);

    // The fixed name nodes, a ring of two: the no-name entry and "new name".
    const auto node = [&](uint32_t at, std::string_view name, uint8_t kind, uint32_t other) {
        for (uint32_t off = 0; off < 24; off += 4) rom.u32(at + off, 0);
        rom.string(at, name);
        rom.u8(at + node_flags, kind);
        rom.u32(at + node_next, other);
        rom.u32(at + node_prev, other);
    };
    node(profile_list_head, "PLAYER", kind_list_head, new_name_node);
    // The names a guest player gets, a row of nine per theme, and their format.
    const uint32_t guest_names[9] = {texts.add("ROOK"), texts.add("WREN"), texts.add("FINCH"), texts.add("LARK"),
                                     texts.add("KITE"), texts.add("HERON"), texts.add("CRANE"), texts.add("SWIFT"),
                                     texts.add("TERN")};
    for (uint32_t t = 0; t < theme_count; ++t)
        for (uint32_t i = 0; i < 9; ++i) rom.u32(guest_name_table + guest_name_row * t + 4 * i, guest_names[i]);
    rom.string(guest_name_format, "%s");
    for (uint32_t p = 0; p < 4; ++p) rom.u8(player_handicaps + p, 0);
    node(new_name_node, "NEW", kind_new_name, profile_list_head);
}

std::map<uint32_t, PlantedEntry> images() {
    std::map<uint32_t, PlantedEntry> out;
    const auto ci8 = [](uint16_t w, uint16_t h, const std::vector<uint8_t>& texels) {
        return GameDataPlanter::image(w, h, game::image_format::ci8, texels);
    };
    const auto pair = [&](uint32_t image, uint32_t palette, uint16_t w, uint16_t h, std::string_view name,
                          const art::Look& look) {
        out[image] = {ci8(w, h, art::labelled(w, h, name, look, font_6x12)), true};
        out[palette] = {art::palette(), false};
    };
    const auto ia8 = [](uint16_t w, uint16_t h, std::string_view name) {
        return GameDataPlanter::image(w, h, game::image_format::ia8,
                                      art::labelled(w, h, name, {0x3F, 0xFF, 0x9F, 0xDF}, font_6x12));
    };
    pair(intro_still_entry, intro_still_palette_entry, 320, 240, "INTRO STILL", {0x52, 0xFF, 0x07, 0x3F});
    out[boot_picture_entry] = {ci8(art::test_card_width, art::test_card_height, art::test_card(font_6x12)), true};
    out[boot_picture_palette_entry] = {art::palette(), false};
    pair(main_header_entry, main_header_palette_entry, 128, 48, "MAIN HEADER", {0x89, 0xFF, 0x07, 0x3F});
    pair(single_header_entry, single_header_palette_entry, 128, 48, "ONE PLAYER", {0x4A, 0xFF, 0x07, 0x3F});
    out[slot_frame_entry] = {ia8(120, 24, "NAME SLOT"), true};
    out[winner_mark_entry] = {ia8(16, 16, ""), false};
    out[name_cursor_entry] = {ia8(16, 20, ""), false};
    for (uint32_t k = 0; k < 3; ++k) out[badge_entries[k]] = {ia8(16, 16, ""), false};
    return out;
}

}  // namespace

void plant_front_end(Cartridge& c) {
    start_up(c.rom);
    boot_screens(c.rom);
    scene_constants(c.rom);
    themes(c.rom);
    result_texts(c.rom);
    progression(c.rom);
    save_data(c.rom);
    profile_tables(c.rom);
    menu_pages(c.rom);
    std::map<uint32_t, PlantedEntry>& archive = c.archives[image_archive_rom];
    for (const auto& [index, entry] : images()) {
        if (!archive.emplace(index, entry).second) throw std::logic_error("two images claim one archive entry");
    }
}

}  // namespace cartridge
