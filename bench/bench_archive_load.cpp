// ROM archive entry loads the way the game makes them: archive_load_entry on
// the game thread, five header reads and the data read through the cartridge
// transfer thread and the runtime's PI replacement, LZO1X unpacking for
// packed entries, and the frame wait (with no frame outstanding).
//
// Throughput counts the unpacked bytes that reach the destination.

#include <benchmark/benchmark.h>

#include <concurrentqueue.h>
#include <lightweightsemaphore.h>

#include <random>
#include <vector>

#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "game/rom_archive.hpp"
#include "hostos/threads.hpp"
#include "portrt/functions.hpp"
#include "portrt/rom.hpp"
#include "support/guest_harness.hpp"
#include "support/rom_fixture.hpp"

namespace {

// Guest addresses shared by both benchmarks: dest receives every unpacked entry, and each record
// or entry address belongs to one of the two guest threads. They must stay clear of one another
// because all of them lie in one guest memory.
constexpr uint32_t archive_base = game::rom_archive::images;
constexpr uint32_t dest = 0x80500000;
constexpr uint32_t root_entry = 0x80010000, idle_entry = 0x80010020;
constexpr uint32_t root_record = 0x80400000, idle_record = 0x80400200;
// The order fixes the archive layout: world() adds one packed and then one raw entry per size, so
// a raw entry sits 3 places after its packed twin. Adding a size also means changing the 3 in
// run() and both DenseRange bounds.
constexpr uint32_t sizes[] = {4 << 10, 64 << 10, 200 << 10};

// Text-like data that packs about as well as the game's images do.
std::vector<uint8_t> packable(std::size_t n) {
    static const char* const w[] = {"block ", "line ", "clear ", "stack ", "fall ", "piece ", "drop ", "row "};
    // A fixed seed gives the same bytes on every run, so the packed size and the timings stay
    // comparable.
    std::mt19937 rng(1);
    std::vector<uint8_t> out;
    while (out.size() < n) {
        for (const char* p = w[rng() % 8]; *p && out.size() < n; ++p) out.push_back(static_cast<uint8_t>(*p));
        // After about one word in five a random byte breaks up the repeats, so the packer finds no
        // endless run of matches.
        if (rng() % 5 == 0) out.push_back(static_cast<uint8_t>(rng()));
    }
    // When a word ends exactly at n, the random byte after it makes n + 1 bytes; this cuts it off.
    out.resize(n);
    return out;
}

std::vector<uint8_t> noise(std::size_t n) {
    std::mt19937 rng(2);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// Hand-over point between the benchmark's thread and the guest root thread. The fields state and
// index are written before go is signalled and read after the wait on it, so the semaphores are
// their only synchronisation.
struct World {
    test_support::GuestHarness h;
    moodycamel::LightweightSemaphore go, done;
    benchmark::State* state = nullptr;
    uint32_t index = 0;
    uint32_t bytes = 0;
};
World* g_world = nullptr;

void idle_body(uint8_t* rdram, portrt::RegisterContext*) { hostos::idle_loop(rdram); }

// Runs as a guest thread because the load blocks on cartridge transfers. The idle thread and the
// transfer thread are started first, then each pass of the endless loop serves one run() call.
void root_body(uint8_t* rdram, portrt::RegisterContext* ctx) {
    hostos::create_thread(rdram, idle_record, 99, idle_entry, 0, 0x80420000, 0);
    hostos::start_thread(rdram, idle_record);
    portrt::call(rdram, ctx, game::pi_dma_start, 20u, 5u);
    for (;;) {
        g_world->go.wait();
        // The iteration loop, and with it the timer, runs here while run() sleeps on done, so only
        // one thread uses the benchmark state at a time.
        for (auto _ : *g_world->state) {
            portrt::call(rdram, ctx, game::archive_load_entry, archive_base, dest, g_world->index);
        }
        g_world->done.signal();
    }
}

// Entries: packed 4 KiB, 64 KiB, 200 KiB, then the same sizes raw.
World& world() {
    // Built on first use and kept for the whole process, since the root thread never returns and
    // keeps using it.
    if (g_world == nullptr) {
        g_world = new World;
        uint8_t* rdram = g_world->h.rdram();
        test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
        test_support::RomFixture rom(0x800000);
        std::vector<test_support::RomFixture::ArchiveEntry> entries;
        for (uint32_t n : sizes) entries.push_back({packable(n), true});
        for (uint32_t n : sizes) entries.push_back({noise(n), false});
        rom.archive(archive_base, entries);
        rom.load_boot_copy(rdram);
        portrt::set_rom_contents(rom.image());
        g_world->h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
        // Both entry addresses need a host function before start_thread, because a guest thread
        // begins at its address.
        portrt::set_function_at_vram(root_entry, root_body);
        portrt::set_function_at_vram(idle_entry, idle_body);
        hostos::set_is_game_thread();
        hostos::create_thread(rdram, root_record, 6, root_entry, 0, 0x80418000, 10);
        hostos::start_thread(rdram, root_record);
    }
    return *g_world;
}

void run(benchmark::State& state, bool packed) {
    World& w = world();
    const auto size_index = static_cast<uint32_t>(state.range(0));
    w.state = &state;
    // For example, range 1 is entry 1 when packed and entry 4 when raw, both 64 KiB.
    w.index = size_index + (packed ? 0 : 3);
    w.go.signal();
    w.done.wait();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * sizes[size_index]);
    state.SetLabel(std::to_string(sizes[size_index] >> 10) + " KiB");
}

void BM_ArchiveLoadPacked(benchmark::State& state) { run(state, true); }
// The root thread's CPU time would leave out the transfer thread's work and the waiting, so wall
// time is used.
BENCHMARK(BM_ArchiveLoadPacked)->DenseRange(0, 2)->UseRealTime();

void BM_ArchiveLoadRaw(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_ArchiveLoadRaw)->DenseRange(0, 2)->UseRealTime();

// The unpack alone, in guest memory, without the transfer thread.
void BM_LzoUnpack64K(benchmark::State& state) {
    test_support::GuestHarness h;
    const std::vector<uint8_t> data = packable(64 << 10);
    const std::vector<uint8_t> packed = test_support::RomFixture::lzo_pack(data);
    // The packed bytes start at 0x805C0000, well past the 64 KiB written from 0x80500000, so
    // unpacking cannot overwrite its own input.
    constexpr uint32_t source = 0x80600000 - 0x40000, length = 0x80200000;
    portrt::copy_to_guest(h.rdram(), source, packed.data(), packed.size());
    for (auto _ : state) {
        // The length is passed by address, so it is set again before each pass; every unpack then
        // starts from 65536 whatever the last one left there.
        portrt::write_u32(h.rdram(), length, static_cast<uint32_t>(data.size()));
        h.call(game::lzo_unpack, dest, length, source, static_cast<uint32_t>(packed.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_LzoUnpack64K);

}  // namespace
