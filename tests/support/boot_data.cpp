/*
 * Fills a ROM fixture with the data that the game's start-up reads. One function writes the screen
 * state, video modes and scales, a static display list, report texts and the formatter's tables at
 * addresses taken from the game headers, then hands the same fixture to two helpers for the sound
 * and piece data.
 */
#include "support/boot_data.hpp"

#include <string>

#include "game/boot.hpp"
#include "game/format.hpp"
#include "game/frame.hpp"
#include "game/screen_flow.hpp"
#include "game/video.hpp"
#include "support/game_data_planter.hpp"
#include "support/sound_files.hpp"

namespace test_support {

void plant_boot_data(RomFixture& rom, uint8_t screen_state) {
    rom.u8(game::screen_flow::screen_state, screen_state);
    for (uint32_t t = 0; t < 3; ++t) {
        // The mode size is in bytes and is written as 32-bit words. The filler takes the mode's
        // address as well as the word index, so it can give each mode its own values.
        for (uint32_t k = 0; k < game::vi_mode::size / 4; ++k) {
            rom.u32(game::video_data::vi_modes[t] + 4 * k, boot_mode_word(game::video_data::vi_modes[t], k));
            rom.u32(game::video_data::initial_modes[t] + 4 * k, boot_mode_word(game::video_data::initial_modes[t], k));
        }
    }
    rom.u32(game::video_data::ntsc_y_scale, boot_video_words::ntsc_y_scale);
    rom.u32(game::video_data::x_scale, boot_video_words::x_scale);
    rom.u32(game::video_data::ntsc_width, boot_video_words::ntsc_width);
    rom.u32(game::video_data::ntsc_origin, boot_video_words::ntsc_origin);
    // Opcode 0xDF ends a display list, so this list is empty but well formed.
    rom.u32(game::frame_data::static_display_list, 0xDF000000);
    rom.u32(game::frame_data::static_display_list + 4, 0);
    rom.string(game::assert_detail_format, boot_assert_format);
    rom.string(game::frame_data::overflow_format, boot_overflow_format);
    rom.string(game::frame_data::overflow_message, boot_overflow_message);
    // The formatter's tables, for the texts of the two reports.
    using namespace game::format_data;
    rom.text(space_run, std::string(32, ' '));
    rom.text(zero_run, std::string(32, '0'));
    rom.text(digits, "0123456789abcdef");
    rom.text(digits_upper, "0123456789ABCDEF");
    rom.string(qualifiers, "hlL");
    rom.string(flag_chars, " +-#0");
    // Same order as flag_chars above, because the two tables are matched by index: '-' at index 2
    // goes with left. Reordering one means reordering the other.
    const int32_t flags[] = {game::format_flag::space, game::format_flag::plus, game::format_flag::left,
                             game::format_flag::alt, game::format_flag::zero};
    for (uint32_t i = 0; i < 5; ++i) rom.u32(flag_bits + 4 * i, static_cast<uint32_t>(flags[i]));
    // The audio start-up's song, effect set and the audio code's constants.
    plant_boot_sound(rom);
    // The piece shapes, whose colour sets the gameplay start-up scales.
    GameDataPlanter(rom).piece_data();
}

}  // namespace test_support
