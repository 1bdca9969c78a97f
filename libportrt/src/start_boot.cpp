// The Game Start Thread and the boot of a started game.

#include <cstring>
#include <string>
#include <vector>

#include "hostos/errors.hpp"
#include "hostos/init.hpp"
#include "hostos/threads.hpp"
#include "platform/signal_stack.hpp"
#include "portrt/functions.hpp"
#include "portrt/game.hpp"
#include "portrt/game_status.hpp"
#include "portrt/memory.hpp"
#include "portrt/mod_heap.hpp"
#include "portrt/mods/mod_context.hpp"
#include "portrt/rom.hpp"
#include "portrt/saving.hpp"
#include "portrt/start.hpp"

namespace portrt {

namespace {

// The boot parameters the console's boot code leaves in low memory.
void write_boot_parameters(uint8_t* rdram) {
    write_u32(rdram, boot_tv_type_address, 1);                       // NTSC
    write_u64(rdram, boot_rom_base_address, 0xB000000000000000ULL);  // ROM base, then reset type 0
    write_u32(rdram, boot_memory_size_address, rdram_size);
}

std::string mod_load_error_text(const std::vector<mods::ModLoadErrorDetails>& errors) {
    std::string text = "Error loading mods:\n\n";
    for (const auto& e : errors) {
        const auto details = mods::get_details_for_mod(e.mod_id);
        text += details ? details->display_name : e.mod_id;
        text += ": ";
        text += mods::load_error_to_string(e.error);
        if (!e.error_param.empty()) text += " (" + e.error_param + ")";
        text += "\n";
    }
    return text;
}

// The boot did not happen: wait for the next game start. A request to exit
// that came during the boot ends the thread instead, since nothing would
// wake it again.
bool back_to_waiting() {
    set_game_status(GameStatus::Waiting);
    return exit_requested();
}

}  // namespace

void game_start_thread_func(uint8_t* rdram, hostos::WindowHandle window) {
    platform::give_thread_signal_stack();
    hostos::set_native_thread_name("Game Start Thread");
    hostos::init(rdram, window);
    RegisterContext ctx;
    std::memset(&ctx, 0, sizeof(ctx));
    while (!wait_for_game_start(rdram, ctx)) {
    }
}

bool wait_for_game_start(uint8_t* rdram, RegisterContext& ctx) {
    if (wait_for_game_status_change(GameStatus::Waiting) != GameStatus::Running) return true;

    const std::string game_id = get_current_game_id();
    const GameEntry* entry = find_game(game_id);
    if (entry == nullptr) return true;  // the run was ended before the boot began
    if (!load_stored_rom(game_id)) {
        hostos::message_box("Error opening stored ROM! Please restart this program.");
        if (get_rom().empty()) {
            // No image of an earlier load to boot with: wait for the player to quit.
            return back_to_waiting();
        }
    }

    const uint32_t entry_address = static_cast<uint32_t>(entry->entry_address);
    init_sections();
    load_sections_in_rom_range(boot_rom_offset, entry_address, boot_copy_size);
    do_rom_read(rdram, entry_address, boot_cart_address, boot_copy_size);
    copy_patch_data(rdram, boot_patch_address);

    set_fr_layout(&ctx, false);
    write_boot_parameters(rdram);
    if (entry->on_init_callback != nullptr) entry->on_init_callback(rdram, &ctx);

    int32_t mod_ram_used = 0;
    if (!entry->mod_game_id.empty()) {
        std::vector<mods::ModLoadErrorDetails> errors = mods::with_mod_context([&](mods::ModContext& context) {
            return context.load_mods(*entry, get_current_game_mode_id(), rdram, static_cast<int32_t>(mod_load_address),
                                     mod_ram_used);
        });
        if (!errors.empty()) {
            hostos::message_box(mod_load_error_text(errors).c_str());
            return back_to_waiting();
        }
    }
    init_heap(rdram, mod_load_address + static_cast<uint32_t>(mod_ram_used));

    set_running_save_type(entry->save_type);
    init_saving(rdram);

    try {
        entry->entry_func(rdram, &ctx);
    } catch (const hostos::thread_terminated&) {
        // the boot code destroyed its own thread
    }
    return true;
}

}  // namespace portrt
