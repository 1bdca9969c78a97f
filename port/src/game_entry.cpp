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
    entry.internal_name = "STACKFALL";
    entry.display_name = "Stackfall";
    entry.game_id = game_id;
    entry.mod_game_id = mod_game_id;
    entry.save_type = portrt::SaveType::All;
    entry.rom_name_flag = 1;
    entry.entry_address = static_cast<int64_t>(portrt::sign_extend32(entry_vram));
    entry.entry_func = game::game_rom_entry;
    entry.on_init_callback = on_game_init;
    return entry;
}

void on_game_init(uint8_t* rdram, portrt::RegisterContext*) {
    // The video interface starts with the game's own mode record.
    hostos::vi_set_mode(rdram, initial_vi_mode_vram);
}

std::optional<int> find_rom_argument(int argc, char** argv) {
    static constexpr std::string_view extensions[] = {".z64", ".Z64", ".n64", ".N64", ".v64", ".V64"};
    std::optional<int> found;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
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
        if (args[i] == "--game") return;
    }
    args.emplace_back("--game");
    args.emplace_back(mod_game_id);
}

std::string rom_rejection_reason(portrt::RomCheckResult result) {
    using R = portrt::RomCheckResult;
    switch (result) {
        case R::FileUnreadable: return "could not open the file";
        case R::NotAnN64Rom: return "not an N64 ROM";
        case R::WrongGame: return "this is not Stackfall (USA)";
        case R::UnsupportedRom: return "unsupported ROM";
        case R::WrongRevision:
            return std::string("wrong revision; the USA version is required (MD5 ") + required_rom_md5 + ")";
        case R::EmptyFile: return "the file is empty";
        case R::NotAFile: return "this is a folder, not a file";
        case R::NotARegularFile: return "this is not a regular file (a pipe, a socket or a device)";
        case R::TooLarge: return "the file is larger than 64 MiB, the largest cartridge";
        default: return "unknown error";
    }
}

}  // namespace skf
