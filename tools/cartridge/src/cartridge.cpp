// The cartridge's content: the named data sets of the game-data planter, the
// engine's resources and the archives with their images, fonts, animation
// frames, songs, effect bank and samples.
#include "cartridge/cartridge.hpp"
#include "front_end_data.hpp"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/boot_data.hpp"
#include "support/resource_builder.hpp"
#include "cartridge/sound_data.hpp"

#include "art.hpp"
#include "bitmap_font.hpp"
#include "demo_data.hpp"
#include "game/block_tiles.hpp"
#include "game/font.hpp"
#include "game/frame.hpp"
#include "game/image_draw.hpp"
#include "game/video.hpp"
#include "game/warp_object.hpp"

namespace cartridge {

namespace {

using test_support::GameDataPlanter;
using test_support::PlantedEntry;
using test_support::ResourceBuilder;
using test_support::RomFixture;

constexpr uint32_t image_archive_rom = 0x273A00;
constexpr uint32_t animation_archive_rom = 0x5206B0;
constexpr uint8_t title_screen_state = 0;
constexpr uint32_t title_step = 0x800D02A0;
constexpr uint32_t title_logo_entry = 75, title_logo_palette_entry = 76, versus_mark_entry = 80;
constexpr uint32_t end_banner_first_entry = 150;

void header(RomFixture& rom) {
    rom.rom_u32(0x04, header_clock_rate);
    rom.rom_u32(0x08, header_entry_point);
    const std::string_view code = header_game_code;
    rom.rom_bytes(0x3B, std::span(reinterpret_cast<const uint8_t*>(code.data()), code.size()));
    for (uint32_t at = boot_area_start; at < boot_area_end; at += 4) rom.rom_u32(at, 0);
}

void merge(std::map<uint32_t, PlantedEntry>& into, const std::map<uint32_t, PlantedEntry>& from) {
    for (const auto& [index, entry] : from) {
        if (!into.emplace(index, entry).second) throw std::logic_error("two images claim one archive entry");
    }
}

// The character-to-glyph map: letters, digits and a few signs of the fonts'
// 46 glyphs; every other code shows glyph 0, the blank.
std::array<uint8_t, 160> glyph_map() {
    std::array<uint8_t, 160> map{};
    for (uint8_t c = 'A'; c <= 'Z'; ++c) map[c] = static_cast<uint8_t>(1 + (c - 'A'));
    for (uint8_t c = 'a'; c <= 'z'; ++c) map[c] = static_cast<uint8_t>(1 + (c - 'a'));
    for (uint8_t c = '0'; c <= '9'; ++c) map[c] = static_cast<uint8_t>(27 + (c - '0'));
    const std::string_view signs = ".,!?:-/%+";
    for (std::size_t i = 0; i < signs.size(); ++i) map[static_cast<uint8_t>(signs[i])] = static_cast<uint8_t>(37 + i);
    return map;
}

// A paletted picture with its name written in it, and the cartridge's one
// palette, whose entries are all distinct colours.
std::map<uint32_t, PlantedEntry> labelled_pair(uint32_t image_entry, uint32_t palette_entry, uint16_t width,
                                               uint16_t height, std::string_view name, const art::Look& look) {
    const std::vector<uint8_t> texels = art::labelled(width, height, name, look, font_6x12);
    return {{image_entry, {GameDataPlanter::image(width, height, game::image_format::ci8, texels), true}},
            {palette_entry, {art::palette(), false}}};
}

// An IA 8-bit picture with its name written in it: grey on a darker grey, a
// white border and a mid-grey corner mark, all opaque.
std::vector<uint8_t> labelled_ia(uint16_t width, uint16_t height, std::string_view name) {
    return GameDataPlanter::image(width, height, game::image_format::ia8,
                                  art::labelled(width, height, name, {0x3F, 0xFF, 0x9F, 0xDF}, font_6x12));
}

std::map<uint32_t, PlantedEntry> images() {
    std::map<uint32_t, PlantedEntry> out;
    // The fonts: entries 7, 8 and 9 of 46 glyphs and 10 of 51, each from its
    // own bitmap font, and the warp effect's source before them.
    const auto map = glyph_map();
    const auto font = [&](const BitmapFont& f, uint32_t glyphs) {
        const std::vector<uint8_t> strip = art::font_strip(f, map, glyphs);
        return GameDataPlanter::image(static_cast<uint16_t>(f.width + 1), static_cast<uint16_t>((f.height + 1) * glyphs),
                                      game::image_format::ia8, strip);
    };
    out[game::warp_object::effect_source_entry] = {art::block_source(), false};
    out[game::font_data::entry_first] = {font(font_6x12, game::font_data::glyphs_small), true};
    out[game::font_data::entry_first + 1] = {font(font_7x13, game::font_data::glyphs_small), false};
    out[game::font_data::entry_first + 2] = {font(font_8x13, game::font_data::glyphs_small), false};
    out[game::font_data::entry_large] = {font(font_9x15, game::font_data::glyphs_large), true};
    merge(out, GameDataPlanter::text_page_backdrop());
    merge(out, labelled_pair(title_logo_entry, title_logo_palette_entry, 255, 20, "STACKFALL LOGO", {0x09, 0xFF, 0x07, 0x3F}));
    out[versus_mark_entry] = {labelled_ia(40, 17, "VS"), false};
    for (uint32_t kind = 0; kind < 3; ++kind) {
        out[end_banner_first_entry + kind] = {labelled_ia(GameDataPlanter::end_banner_width(kind),
                                                          GameDataPlanter::end_banner_height(kind),
                                                          "END " + std::to_string(kind)),
                                              kind == 1};
    }
    // Menu and theme pictures: paletted pairs at the entries the pages use,
    // each in its own colours.
    for (uint32_t k = 0; k < 8; ++k) {
        const art::Look look = {static_cast<uint8_t>(0x40 + 9 * k), 0xFF, static_cast<uint8_t>(0x07 + 8 * k), 0x3F};
        merge(out, labelled_pair(100 + 2 * k, 101 + 2 * k, 64, 32, "PIC " + std::to_string(100 + 2 * k), look));
    }
    return out;
}

std::map<uint32_t, PlantedEntry> animation_frames() { return GameDataPlanter::anim_frames(0, 8, 8, 32, 32); }

// A model of one mesh under its own camera, and an animation turning it.
void resources(RomFixture& rom) {
    ResourceBuilder rb;
    const int32_t camera = rb.add(ResourceBuilder::camera_kind, ResourceBuilder::camera(45.0f, 10.0f, 2000.0f, 4.0f / 3.0f));
    ResourceBuilder::Mesh mesh;
    mesh.vertex_count = 8;
    const int32_t mesh_id = rb.add(ResourceBuilder::mesh_kind, ResourceBuilder::mesh(mesh), true);
    ResourceBuilder::Model model;
    ResourceBuilder::Node root;
    root.kind = 1;
    model.nodes = {root};
    model.camera = camera;
    model.meshes = {mesh_id};
    const int32_t model_id = rb.add(ResourceBuilder::model_kind, ResourceBuilder::model(model));
    ResourceBuilder::Anim anim;
    anim.model = model_id;
    ResourceBuilder::Binding turn;
    turn.tracks = {ResourceBuilder::Track{.end_mode = 0, .end_time = 60, .keys = {{0, 1, {0.0f}}, {60, 1, {6.2831853f}}}}};
    anim.bindings = {turn};
    rb.add(ResourceBuilder::anim_kind, ResourceBuilder::anim(anim), true);
    rb.add_light(1.0f, 1.0f, 0.9f, 0.8f);
    rb.write(rom);
}

// The stand-in microcode: the data begins with its name, the rest of both
// segments is a fixed pattern of words, so the identity is not one of
// zeros that any blank image would share.
void stand_in_microcode(RomFixture& rom) {
    namespace fd = game::frame_data;
    for (uint32_t at = 0; at < microcode_text_identity; at += 4) rom.u32(fd::microcode + at, 0x51F00000u ^ (at * 0x9E3779B1u));
    for (uint32_t at = 0; at < microcode_data_identity; at += 4) rom.u32(fd::microcode_data + at, 0x0D470000u ^ (at * 0x85EBCA77u));
    rom.string(fd::microcode_data, microcode_name);
}

// The video-mode records: the console's non-interlaced 16-bit NTSC mode with
// its resampling and dither filter, 640 dots across and 237 lines in each
// field. The mode change sets 400 dots of width scaled to the 640 (x scale
// 0x280) and a y scale that fits the game's 300 lines into the field
// (300 / 237, in 2.10 fixed point). Only the variant whose frames are drawn
// plants them: the boot data's records are markers that show which word a
// test read, and a VI given those has no picture type and shows nothing.
// Without drawing there is nothing to show but the cleared framebuffers, and
// converting those for every present under the sanitizers on the CPU driver
// takes longer than a frame, which would slow the game.
// Each piece kind in its own colour: the low colour (where the block's
// texture is dark) a darker shade of the high one. The I, O, T, S, Z, J and L
// kinds are cyan, yellow, purple, green, red, blue and orange.
void piece_colours(RomFixture& rom) {
    constexpr uint8_t high[7][3] = {{40, 220, 230}, {235, 215, 40}, {170, 60, 220}, {60, 210, 70},
                                    {225, 50, 50},  {50, 80, 230},  {240, 140, 30}};
    for (uint32_t kind = 0; kind < 7; ++kind) {
        const uint32_t at = GameDataPlanter::piece_colours_address(kind);
        for (uint32_t c = 0; c < 3; ++c) {
            rom.u16(at + 2 * c, static_cast<uint16_t>(high[kind][c] / 3));
            rom.u16(at + 6 + 2 * c, high[kind][c]);
        }
    }
}

// The connected-block tiles: one quadrant shape for each of the four
// quadrants, whatever the neighbours (every pattern of a quadrant names it),
// so every tile shows the block picture; the other shape slots stay empty.
void block_tiles(RomFixture& rom) {
    namespace bt = game::block_tiles;
    for (uint32_t at = bt::shapes_begin; at < bt::shapes_end; at += 4) rom.u32(at, 0);
    for (uint32_t q = 0; q < 4; ++q) {
        const uint32_t shape = bt::shapes_begin + bt::shape_bytes * q;
        rom.bytes(shape, art::block_quadrant(int(q & 1), int(q >> 1)));
        for (uint32_t p = 0; p < 16; ++p) rom.u32(bt::quadrant_pointer(q & 1, q >> 1, p), shape);
    }
}

constexpr uint32_t vi_y_scale = 0x510;
void video_modes(RomFixture& rom) {
    namespace vd = game::video_data;
    constexpr uint32_t field[5] = {0x00000280, 0x00000400, 0x002501FF, 0x000E0204, 0x00000002};
    constexpr uint32_t words[game::vi_mode::size / 4] = {
        0x02000000, 0x0000311E, 0x00000140, 0x03E52239, 0x0000020D, 0x00000C15, 0x0C150C15, 0x006C02EC,
        0x00000200, 0x00000000, field[0],   field[1],   field[2],   field[3],   field[4],   field[0],
        field[1],   field[2],   field[3],   field[4]};
    for (uint32_t t = 0; t < 3; ++t) {
        for (uint32_t k = 0; k < game::vi_mode::size / 4; ++k) {
            rom.u32(vd::vi_modes[t] + 4 * k, words[k]);
            rom.u32(vd::initial_modes[t] + 4 * k, words[k]);
        }
    }
    rom.u32(vd::ntsc_y_scale, vi_y_scale);
}

}  // namespace

MicrocodeIdentity microcode_identity() {
    namespace fd = game::frame_data;
    return {RomFixture::rom_offset(fd::microcode), microcode_text_identity, RomFixture::rom_offset(fd::microcode_data),
            microcode_data_identity};
}

Cartridge build(Frames frames) {
    Cartridge c{RomFixture(image_size), {}};
    RomFixture& rom = c.rom;
    header(rom);

    // The data section: what the boot, the frame builder and the screens read
    // at fixed addresses. The first screen the start-up hands to is the title.
    test_support::plant_boot_data(rom, title_screen_state);
    piece_colours(rom);
    if (frames == Frames::drawn) video_modes(rom);
    rom.u32(title_step, 0);
    GameDataPlanter planter(rom);
    planter.text_maps(glyph_map(), 256);
    planter.tex_state_cache({});
    planter.player_rules();
    planter.format_tables();
    planter.block_tile_shapes();
    block_tiles(rom);
    planter.particle_mode_list();
    planter.rect_library({});
    planter.preview_starts();
    planter.hold_box_positions();
    planter.block_draw_data();
    planter.preview_tables();
    planter.versus_play();
    plant_demo_data(rom);

    c.archives[image_archive_rom] = images();
    c.archives[animation_archive_rom] = animation_frames();
    plant_front_end(c);
    planter.image_archive(c.archives[image_archive_rom]);
    planter.animation_archive(c.archives[animation_archive_rom]);
    plant_sound_data(c);
    resources(rom);
    stand_in_microcode(rom);
    if (rom.image().size() != image_size) throw std::length_error("the cartridge outgrew its image size");
    return c;
}

}  // namespace cartridge
