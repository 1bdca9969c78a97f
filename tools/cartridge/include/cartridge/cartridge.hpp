#pragma once
// The synthetic Stackfall cartridge: an image laid out as the game expects its
// ROM (header, boot area, the data section the boot copies to 0x8003AD80, the
// engine's resource directory and the four archives), filled with made-up but
// well-formed content. The same build always gives the same bytes.

#include <cstdint>
#include <map>
#include <vector>

#include "support/game_data_planter.hpp"
#include "support/rom_fixture.hpp"

namespace cartridge {

// The image is padded to this size, a whole number of megabytes as a
// cartridge is.
inline constexpr uint32_t image_size = 0x800000;

// Header fields beyond the magic word and the internal name.
inline constexpr uint32_t header_clock_rate = 0x0000000F;
inline constexpr uint32_t header_entry_point = test_support::RomFixture::boot_vram;
inline constexpr char header_game_code[] = "NSFE";  // media, two-letter id, region
// The console's boot code occupies 0x40-0x1000 on a real cartridge. None is
// shipped: the runtime copies the data section itself and never runs it.
inline constexpr uint32_t boot_area_start = 0x40, boot_area_end = test_support::RomFixture::boot_rom;

// The graphics microcode the game's tasks name is the console's own and is
// not shipped either. In its place the cartridge carries stand-in bytes at
// the text and data addresses the tasks give: no code, only an identity the
// test build's renderer recognises as the display-list format the game's
// lists are written in. These are the lengths taken for that identity.
inline constexpr uint32_t microcode_text_identity = 0x1000;
inline constexpr uint32_t microcode_data_identity = 0x420;
// The name the stand-in data begins with, as a microcode's data names it.
inline constexpr char microcode_name[] = "RSP Gfx stand-in for the synthetic cartridge";

// Where the stand-in lies in the image, for the build's digests of it.
struct MicrocodeIdentity {
    uint32_t text_rom, text_size, data_rom, data_size;
};
MicrocodeIdentity microcode_identity();

// The image and the archive entries it holds, by archive base, so a reader
// can check every entry it loads.
struct Cartridge {
    test_support::RomFixture rom;
    std::map<uint32_t, std::map<uint32_t, test_support::PlantedEntry>> archives;
};

// The cartridge comes in two variants. The one whose frames are drawn
// carries the console's video mode, so the VI shows what the display lists
// draw; the other keeps the boot data's marker records there, which give the
// VI no picture, for the builds that recognise no microcode and draw
// nothing. Everything else is the same.
enum class Frames { skipped, drawn };
Cartridge build(Frames frames = Frames::skipped);

}  // namespace cartridge
