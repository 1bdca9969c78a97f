#pragma once
// Runtime start-up, the Game Start Thread and shutdown.

#include <array>
#include <cstdint>
#include <filesystem>

#include "hostos/callbacks.hpp"
#include "hostos/messages.hpp"
#include "portrt/context.hpp"
#include "portrt/exit_flag.hpp"
#include "portrt/game_status.hpp"
#include "portrt/rsp.hpp"
#include "portrt/version.hpp"

namespace portrt {

// What the port hands to start.
struct StartConfig {
    int32_t argc = 0;
    char** argv = nullptr;
    Version project_version;
    hostos::WindowHandle window_handle;  // {null, 0xFFFFFFFF}: no window yet
    RspMicrocodeProvider rsp_microcode_provider = nullptr;
    hostos::renderer::RendererCallbacks renderer_callbacks{};
    hostos::AudioCallbacks audio_callbacks{};
    hostos::InputCallbacks input_callbacks{};
    hostos::GfxCallbacks gfx_callbacks{};
    hostos::EventCallbacks event_callbacks{};
    hostos::ErrorHandlingCallbacks error_callbacks{};
    hostos::ThreadCallbacks thread_callbacks{};
    // Indexed by hostos::MessageSource: keep a message whose queue is full.
    std::array<bool, hostos::message_source_count> keep_when_full{};
};

// The runtime's main: hands the callbacks over, prepares the mods, reserves
// guest memory, starts the Game Start Thread, handles the game arguments and
// runs the main loop until request_exit; then shuts everything down.
void start(const StartConfig& config);

// Asks the whole runtime to stop. Any thread.
void request_exit();

// Mods: the folders, the scan of the mods folder and of "mods.json".
void init_mod_folders();
void scan_mods();
std::filesystem::path get_mods_folder();

// The Game Start Thread: brings the console-OS layer up, then boots the game
// once one is started.
void game_start_thread_func(uint8_t* rdram, hostos::WindowHandle window);

// One wait-and-boot step; true when the thread should end.
bool wait_for_game_start(uint8_t* rdram, RegisterContext& ctx);

// Guest addresses and sizes of the boot.
inline constexpr uint32_t boot_rom_offset = 0x1000;
inline constexpr uint32_t boot_cart_address = 0x10001000;
inline constexpr uint32_t boot_copy_size = 0x100000;
inline constexpr uint32_t boot_patch_address = 0x80801000;
inline constexpr uint32_t mod_load_address = 0x81000000;
inline constexpr uint32_t boot_tv_type_address = 0x80000300;
inline constexpr uint32_t boot_rom_base_address = 0x80000308;
inline constexpr uint32_t boot_reset_type_address = 0x8000030C;
inline constexpr uint32_t boot_memory_size_address = 0x80000318;

}  // namespace portrt
