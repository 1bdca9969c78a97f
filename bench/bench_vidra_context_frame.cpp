// One game frame through the port's renderer context on the CPU Vulkan driver
// under an X server: a synthetic F3DEX2 list of 1,000 triangles sent with
// send_dl, the screen update that shows it, and the wait until the present
// thread has presented it. Needs DISPLAY (Xvfb) and lavapipe.

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/application/application.hpp"
#include "app/frame/frame_queues.hpp"
#include "gbi/interpreter/gbi.hpp"
#include "gbi/interpreter/interpreter.hpp"
#include "gbi/interpreter/state.hpp"
#include "hostos/os_task.hpp"
#include "hostos/renderer.hpp"
#include "platform/window.hpp"
#include "skf/vidra_context.hpp"

// Last: the X11 headers it brings define names the headers above use.
#include <SDL_syswm.h>

namespace {

using namespace Vidra;

// Runs a whole frame through the renderer context from hand-made guest memory. Frame.open creates
// the window and context, then writes a made-up microcode with its own detection database, a
// display list and the video registers. Each run sends the same list, updates the screen and
// blocks until that present is done, so one iteration covers the full path across threads. The
// set-up order matters: the graphics API is chosen before the context exists, and the database is
// installed in the context's interpreter before the first list is sent.
constexpr uint64_t GuestBytes = State::DefaultRDRAMSize;
constexpr uint32_t ListAddress = 0x10000;
// The regions must not overlap. A 320 x 240 image of 16-bit pixels takes 0x25800 bytes, so colour
// ends at 0x125800, below the depth image, and depth ends at 0x165800, below the matrix.
constexpr uint32_t ColorImage = 0x100000;
constexpr uint32_t DepthImage = 0x140000;
constexpr uint32_t MatrixAddress = 0x1F0000;
constexpr uint32_t ViewportAddress = 0x1F0100;
constexpr uint32_t VertexAddress = 0x200000;
constexpr uint32_t TextAddress = 0x300000;
constexpr uint32_t DataAddress = 0x301000;
constexpr uint32_t SegmentBytes = 0x80;
constexpr uint32_t Batches = 50;
// Must be even, as each command draws two triangles, and at most 30, as the strip's highest index,
// i + 17, has to stay below the 32 loaded vertices.
constexpr uint32_t TrianglesPerBatch = 20;

// Keeps pointers into itself: the context is given the address of native, and the database spans
// refer to record, text and data. A Frame must therefore stay where it was built while the context
// lives.
struct Frame {
    // Elements of 64 bits give the guest memory 8-byte alignment. It starts zeroed, and buildList
    // relies on that for the matrix and vertex fields it leaves out.
    std::vector<uint64_t> storage = std::vector<uint64_t>(GuestBytes / 8);
    platform::NativeWindow native;
    SDL_Window* window = nullptr;
    std::unique_ptr<skf::VidraContext> context;
    uint32_t cursor = ListAddress;
    hostos::OSTask task{};

    GBI record{"synthetic F3DEX2", GBIUcode::F3DEX2, {}, 0};
    GBISegment text;
    GBISegment data;
    GBIDatabase database;

    uint8_t* rdram() { return reinterpret_cast<uint8_t*>(storage.data()); }
    void command(uint32_t w0, uint32_t w1) {
        std::memcpy(rdram() + cursor, &w0, 4);
        std::memcpy(rdram() + cursor + 4, &w1, 4);
        cursor += 8;
    }
    // Guest memory is held as 32-bit words in host order, so on a little-endian host the two
    // halves of a word trade places: the half at 0x1F0100 is stored at 0x1F0102.
    void half(uint32_t address, uint16_t value) { std::memcpy(rdram() + (address ^ 2), &value, 2); }

    bool open(std::string& error) {
        // The final 0 keeps a value already set in the environment. This has to come before the
        // context loads Vulkan.
        setenv("VK_DRIVER_FILES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
        if (std::getenv("DISPLAY") == nullptr || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = "needs an X display";
            return false;
        }
        window = SDL_CreateWindow("Vidra frame", 0, 0, 640, 480, SDL_WINDOW_SHOWN);
        SDL_SysWMinfo info;
        // SDL reads this version to know the layout of the structure, and the query fails if it is
        // not filled in.
        SDL_VERSION(&info.version);
        if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
            error = "no X11 window";
            return false;
        }
        native.sdl_window = window;
        native.x11_display = info.info.x11.display;
        native.x11_window = info.info.x11.window;
        {
            // The inner braces release the lock before the context is constructed.
            std::lock_guard<std::mutex> lock(hostos::renderer::graphics_config_mutex());
            hostos::renderer::get_graphics_config().api = hostos::renderer::GraphicsApi::Vulkan;
        }
        context = std::make_unique<skf::VidraContext>(rdram(), hostos::WindowHandle{&native, 0}, false);
        if (!context->valid() || context->application == nullptr) {
            error = "renderer set-up failed";
            return false;
        }
        buildMicrocode();
        buildList();
        buildScreen();
        return true;
    }

    // A microcode whose two segments only a database of this benchmark knows.
    void buildMicrocode() {
        for (uint32_t i = 0; i < SegmentBytes; i++) {
            rdram()[TextAddress + i] = uint8_t(i * 7 + 1);
            rdram()[DataAddress + i] = uint8_t(i * 13 + 5);
        }
        text.size = SegmentBytes;
        // Hashed after the fill and over the bytes as they lie in memory, so a changed pattern or
        // size carries through to the database entry.
        text.hash = XXH3_64bits(rdram() + TextAddress, SegmentBytes);
        text.gbis[0] = &record;
        text.gbiCount = 1;
        // The copy keeps the size and the link to the same record, so that both segments point to
        // one microcode; the hash alone is replaced.
        data = text;
        data.hash = XXH3_64bits(rdram() + DataAddress, SegmentBytes);
        database.records = std::span<const GBI>(&record, 1);
        database.textSegments = std::span<const GBISegment>(&text, 1);
        database.dataSegments = std::span<const GBISegment>(&data, 1);
        context->application->interpreter->database = &database;
        task.type = hostos::task_type_graphics;
        task.microcode = TextAddress;
        task.microcode_data = DataAddress;
        task.data = ListAddress;
    }

    // 50 loads of 32 vertices, each drawn as 20 triangles over a strip.
    void buildList() {
        for (uint32_t i = 0; i < 4; i++) {
            // Sets the integer halves of the diagonal to 1, at byte offsets 0, 10, 20 and 30. With
            // the fraction halves left at zero, this is the identity in the console's fixed-point
            // format.
            half(MatrixAddress + (i * 4 + i) * 2, 1);
        }
        // Scale and centre are in quarter pixels: 640 and 480 mean 160 and 120, a viewport
        // covering 320 x 240.
        const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
        for (uint32_t i = 0; i < 8; i++) {
            half(ViewportAddress + 2 * i, uint16_t(viewport[i]));
        }
        for (uint32_t v = 0; v < 32; v++) {
            const uint32_t at = VertexAddress + 16 * v;
            half(at, uint16_t(int16_t((v % 16) * 8 - 64)));
            half(at + 2, uint16_t(int16_t((v / 16) * 16 - 8)));
            half(at + 8, uint16_t(v * 32));
        }
        command(0xFF100000 | (320 - 1), ColorImage);
        command(0xFE000000, DepthImage);
        command(0xED000000, (320u * 4 << 12) | (240u * 4));
        // The same identity matrix is loaded twice, first as projection and then as modelview.
        command(0xDA380007, MatrixAddress);
        command(0xDA380003, MatrixAddress);
        command(0xDC080008, ViewportAddress);
        // Vertex indices are stored doubled, one per byte, hence shifts of 17, 9 and 1 in place of
        // 16, 8 and 0.
        auto tri = [](uint32_t a, uint32_t b, uint32_t c) { return (a << 17) | (b << 9) | (c << 1); };
        for (uint32_t b = 0; b < Batches; b++) {
            command(0x01000000 | (32u << 12) | (32u << 1), VertexAddress);
            for (uint32_t t = 0; t < TrianglesPerBatch; t += 2) {
                const uint32_t i = t / 2;
                // Two triangles make one cell between the rows of 16 vertices: t = 4 gives i = 2
                // and the triangles 2, 3, 18 and 3, 19, 18.
                command(0x06000000 | tri(i, i + 1, i + 16), tri(i + 1, i + 17, i + 16));
            }
        }
        // The full sync marks the end of the drawing and has to come before the command that ends
        // the list.
        command(0xE9000000, 0);
        command(0xDF000000, 0);
    }

    // A 320x240 16-bit picture of the colour image.
    void buildScreen() {
        uint32_t* vi = hostos::get_vi_registers();
        vi[hostos::kViControl] = 0x3202;
        vi[hostos::kViOrigin] = ColorImage + 320 * 2;  // the VI starts one row in
        vi[hostos::kViWidth] = 320;
        vi[hostos::kViIntr] = 2;
        vi[hostos::kViVSync] = 525;
        vi[hostos::kViHSync] = 3093;
        vi[hostos::kViLeap] = 0x0C150C15;
        // The span from 108 to 748 is 640 wide, and the horizontal scale of 0x200, one half in
        // 2.10 fixed point, maps it to 320 source pixels.
        vi[hostos::kViHStart] = (108 << 16) | 748;
        vi[hostos::kViVStart] = (37 << 16) | 511;
        vi[hostos::kViVBurst] = 0x000E0204;
        vi[hostos::kViXScale] = 0x200;
        vi[hostos::kViYScale] = 0x400;
    }

    void run() {
        context->send_dl(&task);
        context->update_screen();
        Application& application = *context->application;
        // The id is read after update_screen so that the wait covers this frame; without the wait,
        // the loop could run ahead of the present thread.
        application.presentQueue->waitForPresentId(application.state->presentId);
    }

    // The context goes before the window it presents to. The null checks cover an open that
    // stopped early.
    ~Frame() {
        if (context != nullptr) {
            context->shutdown();
            context.reset();
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
    }
};

void BM_ContextFrame1000Triangles(benchmark::State& s) {
    Frame frame;
    std::string error;
    if (!frame.open(error)) {
        s.SkipWithError(error.c_str());
        return;
    }
    frame.run();  // detection, pipelines and targets are made by the first frame
    for (auto _ : s) {
        frame.run();
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * Batches * TrianglesPerBatch);
    s.counters["frames_per_second"] = benchmark::Counter(double(s.iterations()), benchmark::Counter::kIsRate);
}
// Wall time is used because part of the frame is done on other threads, which the calling thread's
// CPU time would miss.
BENCHMARK(BM_ContextFrame1000Triangles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
