/*
 * Runs one small synthetic game twice, each time in its own run_isolated call, so that only the
 * scratch folder carries data from the first run to the second. run_once registers the game and
 * starts the runtime, which enters saver_entry; that function moves 64 bytes between guest memory
 * and SRAM and reports through g_run. update_gfx polls the same object and asks for the exit once
 * the transfer is over. Between the runs the test checks the save file itself.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <xxhash.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "hostos/messages.hpp"
#include "portrt/functions.hpp"
#include "portrt/game.hpp"
#include "portrt/guest_call.hpp"
#include "portrt/memory.hpp"
#include "portrt/pi.hpp"
#include "portrt/start.hpp"
#include "support/isolated.hpp"
#include "support/recording_renderer.hpp"
#include "support/rom_fixture.hpp"
#include "support/rom_image_files.hpp"
#include "support/scratch_dir.hpp"

using namespace portrt;
using test_support::RomFixture;

namespace {

// A game that saves through its cartridge DMA: the first run writes its save
// block to SRAM, the next run reads it back.
constexpr const char* game_id = "synthetic.saver";
constexpr uint32_t entry_vram = RomFixture::boot_vram;
constexpr uint32_t boot_stack_top = 0x80200000;
constexpr uint32_t queue = 0x80300000;
constexpr uint32_t queue_slots = 0x80300020;
constexpr uint32_t block = 0x80300100;
constexpr uint32_t handle = 0x80300200;
constexpr uint32_t save_block = 0x80310000;
constexpr uint32_t save_size = 64;

// The input and result of one run. write must be set before start; seen is filled before done
// becomes true, so whoever reads done as true may also read seen. done is atomic because
// update_gfx polls it while the game runs.
struct SaverRun {
    bool write = false;
    std::vector<uint8_t> seen;
    std::atomic<bool> done{false};
};
SaverRun* g_run = nullptr;

// Byte i is 0xA0 xor the low 8 bits of i * 13: byte 1 is 0xAD, and byte 20 (260, low bits 4) is
// 0xA4. Both runs compute it afresh, so the reader needs nothing from the writer but the file.
std::vector<uint8_t> save_contents() {
    std::vector<uint8_t> v(save_size);
    for (uint32_t i = 0; i < save_size; ++i) v[i] = static_cast<uint8_t>(0xA0 ^ (i * 13));
    return v;
}

// One SRAM transfer through the replacement, waiting for its completion.
void sram_dma(uint8_t* rdram, RegisterContext* ctx, uint32_t direction) {
    // The base address selects SRAM and the device address is the offset inside it, which is why
    // the test later finds the block 0x100 bytes into the save file.
    PiHandle{rdram, handle}.set_base_address(0xA8000000);
    PiMessageBlock b{rdram, block};
    b.set_completion_queue(queue);
    b.set_dram_address(save_block);
    b.set_device_address(0x100);
    b.set_size(save_size);
    call(rdram, ctx, pi_handle_start_dma_portrt, handle, block, direction);
    // The frame gives the received message a place on the guest stack. The last argument makes the
    // receive block; without the wait, the reading run could copy save_block before the DMA has
    // filled it.
    GuestFrame frame(ctx, 8);
    call(rdram, ctx, hostos::receive_message_portrt, queue, frame.addr(0), 1);
}

[[gnu::noinline]] void saver_entry(uint8_t* rdram, RegisterContext* ctx) {
    // The stack pointer must be set first, because sram_dma takes its GuestFrame from this stack.
    ctx->gpr[reg::sp] = sign_extend32(boot_stack_top);
    call(rdram, ctx, hostos::create_message_queue_portrt, queue, queue_slots, 4);
    if (g_run->write) {
        const std::vector<uint8_t> data = save_contents();
        copy_to_guest(rdram, save_block, data.data(), data.size());
        sram_dma(rdram, ctx, 1);
    } else {
        sram_dma(rdram, ctx, 0);
        g_run->seen.resize(save_size);
        copy_from_guest(rdram, save_block, g_run->seen.data(), save_size);
    }
    g_run->done.store(true);
}

FuncEntry g_functions[] = {{saver_entry, 0, 0x100}};
SectionTableEntry g_sections[] = {{RomFixture::boot_rom, entry_vram, 0x100, g_functions, 1, nullptr, 0, 0}};

void install_game(const std::filesystem::path& folder) {
    RomFixture rom;
    set_config_folder(folder);
    register_section_table({g_sections, 1, 1}, {nullptr, 0});
    GameEntry entry;
    // The hash is taken from the same image that is written below as the game's ROM file, so the
    // stored file matches the registered entry.
    entry.rom_hash = XXH3_64bits(rom.image().data(), rom.image().size());
    entry.internal_name = "STACKFALL";
    entry.display_name = "Saver";
    entry.game_id = game_id;
    entry.mod_game_id = "saver";
    entry.save_type = SaveType::Sram;
    entry.entry_address = static_cast<int32_t>(entry_vram);
    entry.entry_func = saver_entry;
    register_game(entry);
    test_support::write_bytes(folder / (std::string(game_id) + ".z64"), rom.image());
}

// Quits as soon as the game has done its transfer: the shutdown must write
// the change the saving thread has not written yet.
void update_gfx(void*) {
    if (g_run->done.load()) request_exit();
}

void run_once(const std::filesystem::path& folder, SaverRun& run) {
    g_run = &run;
    install_game(folder);
    static test_support::RecordingRenderer renderer;
    renderer.install();
    std::vector<char*> argv = {const_cast<char*>("skf"), const_cast<char*>("--game"), const_cast<char*>("saver")};
    StartConfig config;
    config.argc = static_cast<int32_t>(argv.size());
    config.argv = argv.data();
    config.gfx_callbacks = {nullptr, nullptr, update_gfx};
    config.renderer_callbacks = test_support::RecordingRenderer::callbacks();
    std::fflush(stdout);
    // The flush before this keeps earlier buffered text out of the redirected file, and the one
    // after start sends the runtime's own text there. The duplicate descriptor then puts the real
    // stdout back.
    const int saved = dup(1);
    EXPECT_NE(std::freopen((folder / "stdout.txt").c_str(), "w", stdout), nullptr);
    start(config);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
}

}  // namespace

TEST(SaveRestart, ASaveWrittenInOneRunIsReadInTheNext) {
    test_support::ScratchDir dir;
    const std::filesystem::path save_file = dir.path() / "saves" / (std::string(game_id) + ".bin");
    test_support::run_isolated([&] {
        SaverRun run;
        run.write = true;
        run_once(dir.path(), run);
        EXPECT_TRUE(run.done.load());
    });
    ASSERT_TRUE(std::filesystem::exists(save_file));
    const std::vector<uint8_t> file = test_support::read_bytes(save_file);
    // The file holds the whole 32 KiB SRAM image although the game changed only 64 bytes of it.
    ASSERT_EQ(file.size(), 32768u);
    const std::vector<uint8_t> data = save_contents();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 0x100));

    test_support::run_isolated([&] {
        SaverRun run;
        run_once(dir.path(), run);
        EXPECT_TRUE(run.done.load());
        EXPECT_EQ(run.seen, save_contents());
    });
}
