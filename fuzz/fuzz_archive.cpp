// Feeds arbitrary ROM bytes to the archive entry reader: the first input byte
// picks the entry, the rest is the archive. The four archive routines run on
// a game thread of a booted section table, with the cartridge transfer thread
// and the runtime's PI replacement reading the fuzzed image. No input may
// crash the host or write outside guest memory, and the game's code (just
// above the scratch area packed entries go through) must stay untouched.
//
// Entries longer than the 16 MiB destination window are skipped here: the
// reader copies raw entries as stored, so such an entry only makes a long copy
// that stays in guest memory.

#include <concurrentqueue.h>
#include <lightweightsemaphore.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/rom_archive.hpp"
#include "hostos/threads.hpp"
#include "platform/memory.hpp"
#include "portrt/functions.hpp"
#include "portrt/guest_call.hpp"
#include "portrt/memory.hpp"
#include "portrt/rom.hpp"

namespace {

constexpr uint32_t base = 0x100;               // ROM offset of the fuzzed archive
constexpr uint32_t dest = 0x81000000;          // 16 MiB destination window
constexpr uint32_t window = 16u << 20;
constexpr uint32_t root_entry = 0x80010000, idle_entry = 0x80010020;
constexpr uint32_t root_record = 0x80300000, idle_record = 0x80300200;
constexpr uint32_t root_stack = 0x80318000, idle_stack = 0x80320000;
constexpr uint32_t code_probe = game::rom_archive::scratch_end;
constexpr uint32_t code_probe_size = 0x1000;

struct World {
    uint8_t* rdram = nullptr;
    moodycamel::LightweightSemaphore go, done;
    uint32_t index = 0;
};
World* g_world = nullptr;

void idle_body(uint8_t* rdram, portrt::RegisterContext*) { hostos::idle_loop(rdram); }

void root_body(uint8_t* rdram, portrt::RegisterContext* ctx) {
    hostos::create_thread(rdram, idle_record, 99, idle_entry, 0, idle_stack, 0);
    hostos::start_thread(rdram, idle_record);
    portrt::call(rdram, ctx, game::pi_dma_start, 20u, 5u);
    for (;;) {
        g_world->go.wait();
        const uint32_t i = g_world->index;
        portrt::call(rdram, ctx, game::archive_entry_size, base, i);
        portrt::call(rdram, ctx, game::archive_entry_length, base, i);
        portrt::call(rdram, ctx, game::archive_load_entry, base, dest, i);
        portrt::call(rdram, ctx, game::archive_load_entry_raw, base, dest, i);
        g_world->done.signal();
    }
}

World& world() {
    if (g_world == nullptr) {
        g_world = new World;
        g_world->rdram = static_cast<uint8_t*>(platform::reserve_address_space(portrt::guest_space_size));
        if (g_world->rdram == nullptr || !platform::make_read_write(g_world->rdram, portrt::guest_rw_size)) std::abort();
        const game::TranslatedSections sections = game::translated_sections();
        portrt::register_section_table(sections.desc, sections.extra);
        portrt::init_sections();
        portrt::load_sections_in_rom_range(0x1000, 0x8003AD80, 0x100000);
        portrt::fill_guest(g_world->rdram, code_probe, 0xC3, code_probe_size);
        portrt::set_function_at_vram(root_entry, root_body);
        portrt::set_function_at_vram(idle_entry, idle_body);
        hostos::set_is_game_thread();
        hostos::create_thread(g_world->rdram, root_record, 6, root_entry, 0, root_stack, 10);
        hostos::start_thread(g_world->rdram, root_record);
    }
    return *g_world;
}

uint32_t be32(const std::vector<uint8_t>& rom, uint32_t at) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < 4; ++k) v = v << 8 | (at + k < rom.size() ? rom[at + k] : 0);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    World& w = world();
    std::vector<uint8_t> rom(base, 0);
    rom.insert(rom.end(), data + 1, data + size);
    const uint32_t index = data[0];
    const uint32_t entry = base + be32(rom, base + 2 + 4 * index);
    const uint32_t length = be32(rom, base + 6 + 4 * index) - (entry - base);
    if (length > window) return 0;
    portrt::set_rom_contents(std::move(rom));
    w.index = index;
    w.go.signal();
    w.done.wait();
    for (uint32_t k = 0; k < code_probe_size; ++k) {
        if (portrt::read_u8(w.rdram, code_probe + k) != 0xC3) std::abort();
    }
    return 0;
}
