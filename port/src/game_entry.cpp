/*
 * Describes the game to the runtime and helps start-up find and judge its ROM image. game_entry
 * fills the record with the expected digest and header values, the entry point and the init
 * callback; without a configured digest, the image is identified by its header. The argument
 * helpers look for a ROM path and supply a default game id, and the remaining functions produce
 * the texts shown to the user.
 */
#include <string_view>

#include "game/boot.hpp"
#include "hostos/vi.hpp"
#include "skf/required_rom.hpp"
#include "skf/startup.hpp"

namespace skf {

const portrt::Version project_version{0, 1, 0, "-dev"};

portrt::GameEntry game_entry() {
    portrt::GameEntry entry;
    entry.rom_hash = required_rom_xxh3;
    entry.identify_by_header = !rom_digest_configured();
    entry.header_region = header_region_usa;
    entry.header_revision = header_revision_1_0;
    entry.internal_name = "STACKFALL";
    entry.display_name = "Stackfall";
    entry.game_id = game_id;
    entry.mod_game_id = mod_game_id;
    entry.save_type = portrt::SaveType::All;
    entry.rom_name_flag = 1;
    // Guest addresses are kept sign-extended to 64 bits: 0x80001000 becomes 0xFFFFFFFF80001000.
    entry.entry_address = static_cast<int64_t>(portrt::sign_extend32(entry_vram));
    entry.entry_func = game::game_rom_entry;
    entry.on_init_callback = on_game_init;
    return entry;
}

void on_game_init(uint8_t* rdram, portrt::RegisterContext*) {
    // The video interface starts with the game's own mode record.
    hostos::vi_set_mode(rdram, initial_vi_mode_vram);
}

// Returns the index of the last argument with a ROM extension, since the break leaves only the
// inner loop. Neither the file's existence nor its content is looked at.
std::optional<int> find_rom_argument(int argc, char** argv) {
    static constexpr std::string_view extensions[] = {".z64", ".Z64", ".n64", ".N64", ".v64", ".V64"};
    std::optional<int> found;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Without this test, size() - 4 would wrap for a short argument and substr would throw.
        if (arg.size() < 4) continue;
        std::string_view tail = arg.substr(arg.size() - 4);
        for (auto ext : extensions) {
            if (tail == ext) {
                found = i;
                break;
            }
        }
    }
    return found;
}

void add_default_game_argument(std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Only the exact word counts, so an existing choice is kept and the default is not added
        // after it.
        if (args[i] == "--game") return;
    }
    args.emplace_back("--game");
    args.emplace_back(mod_game_id);
}

bool rom_digest_configured() { return required_rom_xxh3 != 0; }

bool rom_md5_configured() {
    // Building a string_view from a null pointer is undefined, so null is turned into empty text
    // first.
    const std::string_view md5 = required_rom_md5 != nullptr ? required_rom_md5 : "";
    return md5.find_first_not_of('0') != std::string_view::npos;
}

std::string rom_identified_by_header_notice() {
    return "[rom] This build has no ROM digest configured, so the image was taken on its header alone (STACKFALL, "
           "region E (USA), revision 1.0), not checked byte for byte. To check the exact image, configure the build "
           "with -DSKF_ROM_XXH3=0x<digest> -DSKF_ROM_MD5=<md5> (xxhsum -H3 and md5sum of the required image give "
           "them).\n";
}

std::string rom_rejection_reason(portrt::RomCheckResult result) {
    using R = portrt::RomCheckResult;
    switch (result) {
        case R::FileUnreadable: return "could not open the file";
        case R::NotAnN64Rom: return "not an N64 ROM";
        case R::WrongGame: return "this is not Stackfall (USA)";
        case R::UnsupportedRom: return "unsupported ROM";
        case R::WrongRevision:
            // Returning here also keeps a null required_rom_md5 out of the string concatenation
            // below.
            if (!rom_md5_configured()) return "wrong revision; the USA version is required";
            return std::string("wrong revision; the USA version is required (MD5 ") + required_rom_md5 + ")";
        case R::EmptyFile: return "the file is empty";
        case R::NotAFile: return "this is a folder, not a file";
        case R::NotARegularFile: return "this is not a regular file (a pipe, a socket or a device)";
        case R::TooLarge: return "the file is larger than 64 MiB, the largest cartridge";
        default: return "unknown error";
    }
}

}  // namespace skf
