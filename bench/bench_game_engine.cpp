// Host time of one engine_instance_draw of a fixture model: a camera, two
// lights, three object nodes and a textured mesh of four batches, animated
// by one two-track animation. The model is loaded once on a game thread (the
// loader blocks on cartridge transfers); the draws then run on the
// benchmark's thread, as the frame builder's calls would.

#include <benchmark/benchmark.h>

#include <concurrentqueue.h>
#include <lightweightsemaphore.h>

#include <cstdio>
#include <cstdlib>

#include "game/engine.hpp"
#include "game/heap.hpp"
#include "game/kit.hpp"
#include "game/pi_dma.hpp"
#include "hostos/threads.hpp"
#include "portrt/functions.hpp"
#include "portrt/rom.hpp"
#include "support/guest_harness.hpp"
#include "support/resource_builder.hpp"
#include "support/rom_fixture.hpp"

namespace {

using test_support::ResourceBuilder;

constexpr uint32_t loader_entry = 0x80010000, idle_entry = 0x80010020;
constexpr uint32_t loader_record = 0x80400000, idle_record = 0x80400200;
constexpr uint32_t loader_stack = 0x80418000, idle_stack = 0x80420000;
constexpr uint32_t dl_buffer = 0x80540000;

// Resource numbers set by plant() before the loader thread starts, which is what lets that thread
// read them without a lock.
int32_t g_model = 0, g_anim = 0;
// Written by the loader thread and read elsewhere only after g_loaded has been signalled; 0 counts
// as a failed load.
uint32_t g_instance = 0;
moodycamel::LightweightSemaphore g_loaded;

void idle_thread(uint8_t* rdram, portrt::RegisterContext*) { hostos::idle_loop(rdram); }

// Does the blocking part of the setup in dependency order: an idle thread to run while this one
// waits, the transfer thread, the resource table, the model instance, then its animation. It never
// returns.
void loader_thread(uint8_t* rdram, portrt::RegisterContext* ctx) {
    portrt::set_function_at_vram(idle_entry, idle_thread);
    hostos::create_thread(rdram, idle_record, 99, idle_entry, 0, idle_stack, 0);
    hostos::start_thread(rdram, idle_record);
    portrt::call(rdram, ctx, game::pi_dma_start, 20u, 5u);
    portrt::call(rdram, ctx, game::resource_table_init, ResourceBuilder::directory_rom, ResourceBuilder::data_rom);
    g_instance = portrt::call(rdram, ctx, game::engine_instance_create, g_model).v0;
    const uint32_t anim = portrt::call(rdram, ctx, game::engine_resource_get, g_anim).v0;
    portrt::call(rdram, ctx, game::engine_instance_attach, g_instance, anim);
    // Signalled only after the animation is attached, so the benchmark's thread never draws a
    // partly built instance.
    g_loaded.signal();
    hostos::idle_loop(rdram);
}

// Resources are added from the leaves up, because add() returns the number by which a later
// resource refers to an earlier one: camera, lights, mesh and texture before the model, and the
// model before the animation.
void plant(test_support::RomFixture& rom) {
    ResourceBuilder res;
    ResourceBuilder::Model m;
    m.camera = res.add(ResourceBuilder::camera_kind, ResourceBuilder::camera(60.0f, 1.0f, 100.0f, 1.5f));
    m.nodes.resize(6);
    m.nodes[0].kind = 4;
    m.nodes[0].angles[2] = 10.0f;
    // Each pass adds one light node and one light, so nodes 1 and 2 and the two lights stay
    // matched in number.
    for (int i = 1; i <= 2; ++i) {
        m.nodes[static_cast<std::size_t>(i)].kind = 3;
        m.nodes[static_cast<std::size_t>(i)].angles[1] = 1.0f;
        m.lights.push_back(res.add_light(1.0f, 0.8f, 0.8f, 0.8f));
    }
    m.nodes[3].flags = game::node_flag::root;
    // Children are node indices: node 3 is the root, with nodes 4 and 5 under it.
    m.nodes[3].children = {4, 5};
    m.nodes[4].kind = 1;
    m.nodes[5].kind = 2;
    ResourceBuilder::Mesh mesh;
    // The second and third batches use other flags than the first and last, so the draw has to
    // change its settings between batches.
    mesh.batches = {ResourceBuilder::Batch{0x010}, ResourceBuilder::Batch{0x014, 0.5f, 0.5f, 0.5f, 0.25f},
                    ResourceBuilder::Batch{0x110}, ResourceBuilder::Batch{0x010}};
    m.meshes = {res.add(ResourceBuilder::mesh_kind, ResourceBuilder::mesh(mesh))};
    ResourceBuilder::Texture t;
    t.levels = 1;
    m.textures = {res.add(res.kinds().dl, ResourceBuilder::texture(t))};
    // The low bytes of 0x0500 to 0x0503 line up with the four batches, and those of 0x0203 to
    // 0x0205 with the object nodes 3 to 5. A change to either list has to be carried over here.
    m.commands = {0x0400, 0x0100, 0x0203, 0x0500, 0x0501, 0x0204, 0x0502, 0x01FF, 0x0205, 0x0503};
    g_model = res.add(ResourceBuilder::model_kind, ResourceBuilder::model(m));
    // Both tracks have keys at 1 and 120 with the value 0.0 at each end, so the motion closes on
    // itself when it repeats.
    ResourceBuilder::Binding b{0, 1, 3, 0x9,
                               {ResourceBuilder::Track{0, 120, {{1, 0x3, {0.0f, 3.0f}}, {120, 0x1, {0.0f}}}},
                                ResourceBuilder::Track{0, 120, {{1, 0x3, {0.0f, 0.01f}}, {120, 0x1, {0.0f}}}}}};
    g_anim = res.add(ResourceBuilder::anim_kind, ResourceBuilder::anim({g_model, {b}}));
    // Writes the collected resources into the ROM, so nothing may be added after it.
    res.write(rom);
    rom.f64(game::engine_globals::light_factor, 255.0);
}

void BM_EngineInstanceDraw(benchmark::State& state) {
    // Static because the instance lives in this guest memory and the loader thread goes on using
    // it between runs. It is declared before loaded, whose initialiser needs it.
    static test_support::GuestHarness h;
    // The initialiser runs once per process, so a failed load is remembered and every later run is
    // skipped as well.
    static bool loaded = [] {
        test_support::GuestHarness::boot_sections(game::translated_sections().desc, game::translated_sections().extra);
        test_support::RomFixture rom;
        plant(rom);
        rom.load_boot_copy(h.rdram());
        portrt::set_rom_contents(rom.image());
        h.call(game::heap_init, game::game_heap_start, game::game_heap_size);
        portrt::set_function_at_vram(loader_entry, loader_thread);
        hostos::set_is_game_thread();
        hostos::create_thread(h.rdram(), loader_record, 6, loader_entry, 0, loader_stack, 10);
        hostos::start_thread(h.rdram(), loader_record);
        // The timeout is in microseconds, so this waits up to ten seconds. On a timeout the &&
        // stops there and g_instance is not read while the loader may still be writing it.
        return g_loaded.wait(10'000'000) && g_instance != 0;
    }();
    if (!loaded) {
        state.SkipWithError("the fixture model did not load");
        return;
    }
    game::EngineInstance{h.rdram(), g_instance}.set_step(1);
    uint32_t end = 0;
    for (auto _ : state) {
        // Every draw writes its list from the start of the same buffer, so the list does not grow
        // with the iterations.
        end = h.call(game::engine_instance_draw, dl_buffer, g_instance).v0;
        benchmark::DoNotOptimize(end);
    }
    // A display list command takes 8 bytes: a list ending at 0x80540100 would hold 0x100 / 8 = 32
    // commands. The figure is that of the last draw.
    state.counters["commands"] = static_cast<double>(end - dl_buffer) / 8.0;
    state.counters["draws_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineInstanceDraw);

}  // namespace

