// Feeds arbitrary 6400-byte save blocks to the game's save-data load: the
// input becomes SRAM copy 1 with the signature set and its checksum made
// valid, so the load accepts it, applies its settings and derives the stage
// progress; then every slot the block's mask marks is unpacked into a new
// profile and added to the profile list, as the menus load them. No input may
// crash the host or write outside guest memory.

#include <concurrentqueue.h>
#include <lightweightsemaphore.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/profiles.hpp"
#include "game/save_data.hpp"
#include "hostos/messages.hpp"
#include "hostos/threads.hpp"
#include "platform/memory.hpp"
#include "portrt/functions.hpp"
#include "portrt/guest_call.hpp"
#include "portrt/memory.hpp"
#include "portrt/pi.hpp"
#include "support/function_patch.hpp"

namespace {

// Fixed guest addresses for the harness's two threads. The entries only need to be registered with
// the function table, because the bodies are host functions; the records and stacks are real guest
// memory, kept apart from one another.
constexpr uint32_t root_entry = 0x80010000, idle_entry = 0x80010020;
constexpr uint32_t root_record = 0x80300000, idle_record = 0x80300200;
constexpr uint32_t root_stack = 0x80318000, idle_stack = 0x80320000;
constexpr uint32_t block_bytes = game::SaveBlock::record_size;

struct World {
    uint8_t* rdram = nullptr;
    // The fuzzer's thread fills the SRAM before `go` and waits on `done`, so the two sides never
    // use it at the same time.
    moodycamel::LightweightSemaphore go, done;
    std::vector<uint8_t> sram = std::vector<uint8_t>(0x8000, 0);
};
// Global because guest-callable functions receive only guest memory and registers, with no room
// for a harness pointer.
World* g_world = nullptr;

// The PI handle transfer, on the fuzzed SRAM: a0 handle, a1 block {+4 queue,
// +8 RAM, +0xC device, +0x10 size}, a2 direction.
void sram_transfer(uint8_t* rdram, portrt::RegisterContext* ctx) {
    const uint32_t handle = portrt::arg_u32(ctx, 0), request = portrt::arg_u32(ctx, 1);
    // The mask strips the segment bits, so a base of 0xA8000000 becomes 0x08000000, which is
    // offset 0 in the SRAM.
    const uint32_t cart = (portrt::read_u32(rdram, request + 0xC) | portrt::read_u32(rdram, handle + 0xC)) & 0x1FFFFFFF;
    const uint32_t ram = portrt::read_u32(rdram, request + 8), size = portrt::read_u32(rdram, request + 0x10);
    const uint32_t offset = cart - 0x08000000;
    // A transfer running past the SRAM is cut short. An address below its base wraps to a huge
    // offset, fails the bound at once and copies nothing.
    for (uint32_t i = 0; i < size && offset + i < g_world->sram.size(); ++i) {
        if (portrt::arg_u32(ctx, 2) == 0) {
            portrt::write_u8(rdram, ram + i, g_world->sram[offset + i]);
        } else {
            g_world->sram[offset + i] = portrt::read_u8(rdram, ram + i);
        }
    }
    // Sent after the copy, and even when the copy was cut short, so whoever waits on the request's
    // queue wakes to finished data.
    hostos::enqueue_external_message(portrt::read_u32(rdram, request + 4), 0, false, hostos::MessageSource::pi_dma);
    portrt::set_result(ctx, 0);
}

void idle_body(uint8_t* rdram, portrt::RegisterContext*) { hostos::idle_loop(rdram); }

void load_and_unpack(uint8_t* rdram, portrt::RegisterContext* ctx) {
    // Starting the heap afresh for each input discards the profiles and nodes the previous one
    // left linked, which are not freed one by one.
    portrt::call(rdram, ctx, game::heap_init, game::game_heap_start, game::game_heap_size);
    portrt::write_u32(rdram, game::save_globals::save_block_ptr, 0);
    const game::ProfileNode head{rdram, game::profile_globals::profile_list_head};
    // An empty list is a head linked to itself in both directions; this also drops links to nodes
    // from the previous input.
    head.set_kind(15);
    head.set_next(head.addr());
    head.set_prev(head.addr());
    portrt::call(rdram, ctx, game::save_block_load, 0u);
    const game::SaveBlock block{rdram, portrt::read_u32(rdram, game::save_globals::save_block_ptr)};
    for (uint32_t j = 0; j < game::SaveBlock::slot_count; ++j) {
        // Bit j of the mask stands for slot j, so a mask of 0x2 skips slot 0 and unpacks slot 1.
        if ((block.slot_mask() & (1u << j)) == 0) continue;
        const uint32_t profile = portrt::call(rdram, ctx, game::heap_alloc, game::PlayerProfile::record_size).v0;
        const uint32_t node = portrt::call(rdram, ctx, game::heap_alloc, game::ProfileNode::record_size).v0;
        portrt::call(rdram, ctx, game::profile_unpack, profile, block.at(game::SaveBlock::slots_offset),
                     game::SaveBlock::slot_size * j);
        portrt::call(rdram, ctx, game::profile_node_init, profile, node, uint32_t{game::profile_kind::stored});
        // On a result of 1 the profile and node are both given back here; otherwise they stay
        // allocated for the list.
        if (portrt::call(rdram, ctx, game::profile_list_add, head.addr(), node).v0 == 1) {
            portrt::call(rdram, ctx, game::heap_free, profile);
            portrt::call(rdram, ctx, game::heap_free, node);
        }
    }
}

// One-time setup comes before the loop, as each load needs the PI side running and the SRAM handle
// in place. The same guest thread then serves all inputs, one per `go`.
void root_body(uint8_t* rdram, portrt::RegisterContext* ctx) {
    hostos::create_thread(rdram, idle_record, 99, idle_entry, 0, idle_stack, 0);
    hostos::start_thread(rdram, idle_record);
    portrt::call(rdram, ctx, game::pi_dma_start, 20u, 5u);
    portrt::call(rdram, ctx, game::pi_sram_handle_setup);
    for (;;) {
        g_world->go.wait();
        load_and_unpack(rdram, ctx);
        g_world->done.signal();
    }
}

// Built on the first input and kept for the whole process. `g_world` is set before the root thread
// starts, since that thread reads it at once.
World& world() {
    if (g_world == nullptr) {
        g_world = new World;
        g_world->rdram = static_cast<uint8_t*>(platform::reserve_address_space(portrt::guest_space_size));
        if (g_world->rdram == nullptr || !platform::make_read_write(g_world->rdram, portrt::guest_rw_size)) {
            std::abort();
        }
        const game::TranslatedSections sections = game::translated_sections();
        portrt::register_section_table(sections.desc, sections.extra);
        portrt::init_sections();
        portrt::load_sections_in_rom_range(0x1000, 0x8003AD80, 0x100000);
        // The same signature is put into each input's image, so the block and the game's copy
        // agree.
        for (uint32_t k = 0; k < 4; ++k) {
            portrt::write_u8(g_world->rdram, game::save_data::signature + k, game::save_signature[k]);
        }
        // Entry n holds the low n bits: entry 5 is 0x1F. Entry 32 is chosen separately because
        // shifting a 32-bit value by 32 is undefined.
        for (uint32_t n = 0; n <= 32; ++n) {
            portrt::write_u32(g_world->rdram, game::profile_data::bit_masks + 4 * n, n == 32 ? ~0u : (1u << n) - 1);
        }
        // The game reaches the runtime's PI handle transfer directly: it is
        // replaced in its code, as a mod would, for the life of the fuzzer.
        static test_support::FunctionPatch transfer(portrt::pi_handle_start_dma_portrt, sram_transfer);
        // Both entry points are registered before the root thread starts, because it starts the
        // idle thread in turn.
        portrt::set_function_at_vram(root_entry, root_body);
        portrt::set_function_at_vram(idle_entry, idle_body);
        hostos::set_is_game_thread();
        hostos::create_thread(g_world->rdram, root_record, 6, root_entry, 0, root_stack, 10);
        hostos::start_thread(g_world->rdram, root_record);
    }
    return *g_world;
}

// Sums groups of four bytes in unsigned arithmetic, so negative steps wrap modulo 2^32. Bytes 1,
// 2, 3, 4 give 17 - 3 + 34 - 8 = 40, and four zero bytes give 0x30.
uint32_t checksum(const uint8_t* b) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < game::SaveBlock::checked_bytes; i += 4) {
        sum = sum + (b[i] ^ 0x10u) - b[i + 2] + (b[i + 1] ^ 0x20u) - 2u * b[i + 3];
    }
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    std::vector<uint8_t> image(block_bytes, 0);
    // Short inputs keep zeros at the end and longer ones are cut to one block.
    std::copy(data, data + std::min<size_t>(size, block_bytes), image.begin());
    std::copy(std::begin(game::save_signature), std::end(game::save_signature),
              image.begin() + game::SaveBlock::signature_offset);
    // Taken after the signature is written, so that the sum covers the final bytes.
    const uint32_t sum = checksum(image.data());
    for (uint32_t k = 0; k < 4; ++k) {
        // Stored big-endian: 0x12345678 becomes 12 34 56 78.
        image[game::SaveBlock::checksum_offset + k] = static_cast<uint8_t>(sum >> (24 - 8 * k));
    }
    // Clears anything the previous load wrote back, so a result depends on this input alone.
    std::fill(w.sram.begin(), w.sram.end(), 0);
    std::copy(image.begin(), image.end(), w.sram.begin());
    w.go.signal();
    // Returning earlier would let the next input overwrite the SRAM during a load.
    w.done.wait();
    return 0;
}
