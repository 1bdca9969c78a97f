#pragma once
// skf::VidraContext: the renderer context the runtime's Gfx Thread drives. It
// owns the Vidra application, hands it every graphics task (then the port's
// overlay list) and every screen update, maps the port's graphics options onto
// the renderer's configuration and keeps the counters the title bar shows.

#include <cstdint>
#include <memory>

#include "hostos/renderer.hpp"

namespace Vidra {
class Application;
class ExtendedGBIDatabase;
struct UserConfiguration;
}

namespace skf {

// Where the overlay builder writes its display list.
inline constexpr uint32_t overlay_list_address = 0x7F0000;
// Display-list and microcode addresses are physical: the low 26 bits.
inline constexpr uint32_t physical_address_mask = 0x3FFFFFF;
// The rates are measured again once this much time has passed.
inline constexpr int64_t rate_window_ns = 500'000'000;

// Fills the renderer's configuration from the port's options; the fields the
// options do not cover keep their values.
void apply_graphics_config(Vidra::UserConfiguration& config, const hostos::renderer::GraphicsConfig& options);

// The output scale the port reports for a configuration and a swap-chain
// height (0 while the size is not known yet).
float resolution_scale(const Vidra::UserConfiguration& config, uint32_t swap_chain_height);

struct RendererCounters;

// The display-list and screen-update rates, measured again by each display
// list once at least rate_window_ns have passed since the last measurement.
class RateMeter {
public:
    // display_lists is the count including the list being sent.
    void measure(int64_t now_ns, uint64_t display_lists, RendererCounters& counters);

private:
    bool started = false;
    int64_t time_ns = 0;
    uint64_t display_lists_then = 0;
    uint64_t screen_updates_then = 0;
};

class VidraContext final : public hostos::renderer::RendererContext {
public:
    using Clock = int64_t (*)();

    int32_t setup_result = hostos::renderer::setup_success;
    hostos::renderer::GraphicsApi chosen_api = hostos::renderer::GraphicsApi::Auto;
    std::unique_ptr<Vidra::Application> application;
    // True when SDL has no window system to present to; see the constructor.
    bool headless = false;

    // clock: steady nanoseconds for the rate measurement.
    VidraContext(uint8_t* rdram, hostos::WindowHandle window, bool developer_mode, Clock clock = nullptr);
    ~VidraContext() override;
    VidraContext(const VidraContext&) = delete;
    VidraContext& operator=(const VidraContext&) = delete;

    bool valid() override;
    int get_setup_result() override;
    hostos::renderer::GraphicsApi get_chosen_api() override;
    bool update_config(const hostos::renderer::GraphicsConfig& old_config,
                       const hostos::renderer::GraphicsConfig& new_config) override;
    void enable_instant_present() override;
    void send_dl(const hostos::OSTask* task) override;
    void send_dummy_workload(uint32_t framebuffer) override;
    void update_screen() override;
    void shutdown() override;
    uint32_t get_display_framerate() override;
    float get_resolution_scale() override;

private:
    uint8_t* rdram;
    Clock clock;
    // Storage the renderer is pointed at but that this port never fills.
    uint8_t rom_header[64] = {};
    uint8_t dmem[4096] = {};
    uint8_t imem[4096] = {};
    uint32_t mi_and_dp_words[9] = {};
    RateMeter rates;
    // The renderer's database with the build's own microcode, when it has any;
    // the interpreter detects against it for the whole run.
    std::unique_ptr<Vidra::ExtendedGBIDatabase> microcode_database;
};

// The port's create operation of its renderer callbacks.
std::unique_ptr<hostos::renderer::RendererContext> create_vidra_context(uint8_t* rdram, hostos::WindowHandle window,
                                                                        bool developer_mode);

}  // namespace skf
