// The port's renderer context over the Vidra application.

#include "skf/vidra_context.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/application/application.hpp"
#include "app/frame/shared_resources.hpp"
#include "gbi/interpreter/interpreter.hpp"
#include "gbi/interpreter/state.hpp"
#include "hostos/os_task.hpp"
#include "platform/window.hpp"
#include "skf/frontend.hpp"
#include "skf/known_microcode.hpp"
#include "skf/overlay.hpp"

namespace skf {

namespace {

using hostos::renderer::GraphicsApi;
using hostos::renderer::GraphicsConfig;
using Vidra::UserConfiguration;

// Used when the constructor gets no clock. steady_clock does not run backwards, so elapsed times
// in RateMeter stay correct when the system time is changed.
int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void do_nothing() {}

// update_config stops early when this returns true, so a new option has to be compared here or
// changing it alone will have no effect.
bool same_options(const GraphicsConfig& a, const GraphicsConfig& b) {
    return a.developer_mode == b.developer_mode && a.resolution_mode == b.resolution_mode &&
           a.window_mode == b.window_mode && a.extended_aspect_mode == b.extended_aspect_mode && a.api == b.api &&
           a.aspect_mode == b.aspect_mode && a.msaa_mode == b.msaa_mode && a.refresh_rate_mode == b.refresh_rate_mode &&
           a.high_precision_framebuffer_mode == b.high_precision_framebuffer_mode &&
           a.refresh_rate_value == b.refresh_rate_value && a.downsample_factor == b.downsample_factor;
}

}  // namespace

// Translates numeric option codes into renderer settings; an unknown code falls to the default
// case of its switch. This only fills in config, and a running renderer is told about it by the
// updateUserConfig call in update_config.
void apply_graphics_config(UserConfiguration& config, const GraphicsConfig& options) {
    // A factor below 2 means no downsampling. With a factor of 2, mode 0 gets multipliers 2 and 2
    // and mode 1 gets 4 and 2, so the ratio between them stays 1 or 2.
    const int32_t downsample = options.downsample_factor >= 2 ? options.downsample_factor : 1;
    switch (options.resolution_mode) {
    case 0:
        config.resolution = UserConfiguration::Resolution::Manual;
        config.resolutionMultiplier = double(downsample);
        config.downsampleMultiplier = downsample;
        break;
    case 1:
        config.resolution = UserConfiguration::Resolution::Manual;
        config.resolutionMultiplier = 2.0 * double(downsample);
        config.downsampleMultiplier = downsample;
        break;
    default:
        config.resolution = UserConfiguration::Resolution::WindowIntegerScale;
        config.downsampleMultiplier = 1;
        break;
    }

    switch (options.extended_aspect_mode) {
    case 1:
        config.extAspectRatio = UserConfiguration::AspectRatio::Manual;
        config.extAspectTarget = 16.0 / 9.0;
        break;
    case 2: config.extAspectRatio = UserConfiguration::AspectRatio::Expand; break;
    default: config.extAspectRatio = UserConfiguration::AspectRatio::Original; break;
    }

    switch (options.aspect_mode) {
    case 1: config.aspectRatio = UserConfiguration::AspectRatio::Expand; break;
    case 2: config.aspectRatio = UserConfiguration::AspectRatio::Manual; break;
    default: config.aspectRatio = UserConfiguration::AspectRatio::Original; break;
    }

    switch (options.msaa_mode) {
    case 1: config.antialiasing = UserConfiguration::Antialiasing::MSAA2X; break;
    case 2: config.antialiasing = UserConfiguration::Antialiasing::MSAA4X; break;
    case 3: config.antialiasing = UserConfiguration::Antialiasing::MSAA8X; break;
    default: config.antialiasing = UserConfiguration::Antialiasing::None; break;
    }

    switch (options.refresh_rate_mode) {
    case 1: config.refreshRate = UserConfiguration::RefreshRate::Display; break;
    case 2: config.refreshRate = UserConfiguration::RefreshRate::Manual; break;
    default: config.refreshRate = UserConfiguration::RefreshRate::Original; break;
    }
    config.refreshRateTarget = options.refresh_rate_value;

    switch (options.high_precision_framebuffer_mode) {
    case 1: config.internalColorFormat = UserConfiguration::InternalColorFormat::High; break;
    case 2: config.internalColorFormat = UserConfiguration::InternalColorFormat::Standard; break;
    default: config.internalColorFormat = UserConfiguration::InternalColorFormat::Automatic; break;
    }

    config.displayBuffering = 1;
}

// For window scaling the division rounds up: 720 lines give (720 + 239) / 240 = 3, and 721 lines
// give 4. A height of 0 gives 1.
float resolution_scale(const UserConfiguration& config, uint32_t swap_chain_height) {
    switch (config.resolution) {
    case UserConfiguration::Resolution::Manual: return float(config.resolutionMultiplier);
    case UserConfiguration::Resolution::WindowIntegerScale:
        // The number of 240-line steps that cover the swap chain.
        return swap_chain_height == 0 ? 1.0f : float(std::max(1u, (swap_chain_height + 239) / 240));
    default: return 1.0f;
    }
}

// Turns running totals into rates over a window of at least rate_window_ns. The first call only
// records a starting point. send_dl makes the calls, so when no display lists arrive the published
// rates keep their last values.
void RateMeter::measure(int64_t now_ns, uint64_t display_lists, RendererCounters& counters) {
    const uint64_t screen_updates = counters.screen_updates.load();
    if (!started) {
        started = true;
        time_ns = now_ns;
        display_lists_then = display_lists - 1;
        screen_updates_then = screen_updates;
        return;
    }
    if (now_ns - time_ns < rate_window_ns) {
        return;
    }
    // Divides by the time that really passed, not the nominal window: 15 screen updates in 0.5 s
    // give 30 per second.
    const double seconds = double(now_ns - time_ns) / 1e9;
    counters.display_list_rate = float(double(display_lists - display_lists_then) / seconds);
    counters.screen_update_rate = float(double(screen_updates - screen_updates_then) / seconds);
    time_ns = now_ns;
    display_lists_then = display_lists;
    screen_updates_then = screen_updates;
}

// Builds the renderer in a fixed order: memory and registers, then options, then setup, then the
// steps that need a working device. If setup fails the application is dropped and setup_result
// keeps the reason, so the other methods have to cope with a null application.
VidraContext::VidraContext(uint8_t* rdram, hostos::WindowHandle window, bool developer_mode, Clock clock)
    : rdram(rdram), clock(clock != nullptr ? clock : steady_now_ns) {
    const auto* native = static_cast<const platform::NativeWindow*>(window.window);
    if (native != nullptr && native->x11_window == 0) {
        // SDL runs without a window system (its dummy or offscreen video
        // driver): there is no surface to present to, so no renderer is built
        // and the context only keeps its counters.
        headless = true;
        return;
    }
    Vidra::Application::Core core;
    core.window = native;
    core.romHeader = rom_header;
    core.rdram = rdram;
    core.dmem = dmem;
    core.imem = imem;
    // Slot 0 serves as the MI interrupt word and slots 1 to 8 as the DP registers, so the array
    // needs nine entries.
    core.miIntrReg = &mi_and_dp_words[0];
    for (int i = 0; i < 8; i++) {
        core.dpRegs[i] = &mi_and_dp_words[1 + i];
    }
    // The core gets pointers to the host's own VI registers, so later changes are visible through
    // them without a copy step.
    uint32_t* vi = hostos::get_vi_registers();
    for (int i = 0; i < hostos::kViRegisterCount; i++) {
        core.viRegs[i] = &vi[i];
    }
    core.checkInterrupts = do_nothing;

    Vidra::ApplicationConfiguration configuration;
    configuration.appId = "vidra";
    configuration.useLocalAppData = true;
    configuration.useConfigurationFile = false;
    application = std::make_unique<Vidra::Application>(core, configuration);

    const GraphicsConfig options = hostos::renderer::copy_graphics_config();
    apply_graphics_config(application->userConfig, options);
    application->userConfig.developerMode = developer_mode;
    const int32_t api = int32_t(options.api);
    // The two enums are one apart: codes 1 to 3 become 0 to 2 here, and the created API is shifted
    // back after setup. Code 2 goes in as 1 and returns as 2; a code outside the range means
    // automatic.
    application->userConfig.graphicsAPI =
        api >= 1 && api <= 3 ? UserConfiguration::GraphicsAPI(api - 1) : UserConfiguration::GraphicsAPI::Automatic;

    // Codes above setup_no_device are reported as setup_no_device, so callers never see a larger
    // value.
    setup_result = std::min(int32_t(application->setup(window.thread_id)), int32_t(hostos::renderer::setup_no_device));
    const int32_t created = application->createdGraphicsAPI;
    chosen_api = created >= 0 && created <= 2 ? GraphicsApi(created + 1) : GraphicsApi::Auto;

    if (setup_result == hostos::renderer::setup_success) {
        application->setFullScreen(options.window_mode == 1);
        if (!known_microcode.empty()) {
            std::vector<Vidra::GBIRecord> records;
            for (const KnownMicrocode& m : known_microcode) {
                records.push_back({m.name, Vidra::GBIUcode::F3DEX2, {}, 0, m.text_size, m.text_xxh3, m.data_size,
                                   m.data_xxh3});
            }
            microcode_database = std::make_unique<Vidra::ExtendedGBIDatabase>(records);
            // The interpreter holds a raw pointer, so microcode_database has to stay alive as long
            // as the application does.
            application->interpreter->database = &microcode_database->database();
        }
    } else {
        application.reset();
    }
}

// The application goes first because its interpreter may still point into microcode_database.
VidraContext::~VidraContext() { application.reset(); }

// A headless context counts as valid although it has no application; its display lists and screen
// updates are still counted.
bool VidraContext::valid() { return application != nullptr || headless; }

int VidraContext::get_setup_result() { return setup_result; }

GraphicsApi VidraContext::get_chosen_api() { return chosen_api; }

// Returns whether an option differs, even when there is no application to apply it to. Window mode
// and multisampling have calls of their own, made only when that option changed.
bool VidraContext::update_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) {
    if (same_options(old_config, new_config)) {
        return false;
    }
    if (application == nullptr) {
        return true;
    }
    if (old_config.window_mode != new_config.window_mode) {
        application->setFullScreen(new_config.window_mode == 1);
    }
    apply_graphics_config(application->userConfig, new_config);
    application->updateUserConfig();
    if (old_config.msaa_mode != new_config.msaa_mode) {
        application->updateMultisampling();
    }
    return true;
}

void VidraContext::enable_instant_present() {
    if (application == nullptr) {
        return;
    }
    application->enhancementConfig.presentationMode = Vidra::EnhancementConfiguration::PresentationMode::PresentEarly;
    application->updateEnhancementConfig();
}

// Counts and times the list before checking for a renderer, so the rates also work headless. Then
// it resets the RSP state, loads the task's microcode, runs the game's list and, when
// overlay_build returns true, the overlay's list.
void VidraContext::send_dl(const hostos::OSTask* task) {
    RendererCounters& counters = renderer_counters();
    const uint64_t count = counters.display_lists.fetch_add(1) + 1;
    rates.measure(clock(), count, counters);
    if (application == nullptr || application->state == nullptr) {
        return;
    }

    application->state->rsp->reset();
    // Loaded before the list runs, because the microcode decides how the list's commands are read.
    // The mask reduces the task's addresses to physical ones.
    application->interpreter->loadUCode(task->microcode & physical_address_mask,
                                        task->microcode_data & physical_address_mask, true);
    const uint32_t list = task->data & physical_address_mask;
    application->processDisplayLists(rdram, list, 0, true);
    // The overlay's list comes second so that it draws over the game's picture.
    if (overlay_build(rdram, list, count)) {
        application->processDisplayLists(rdram, overlay_list_address, 0, true);
    }
}

void VidraContext::send_dummy_workload(uint32_t) {}

void VidraContext::update_screen() {
    renderer_counters().screen_updates.fetch_add(1);
    if (application != nullptr && application->state != nullptr) {
        application->updateScreen();
    }
}

// Ends the renderer but keeps the object, which the destructor frees.
void VidraContext::shutdown() {
    if (application != nullptr) {
        application->end();
    }
}

uint32_t VidraContext::get_display_framerate() {
    if (application == nullptr || application->sharedResources == nullptr) {
        return 0;
    }
    return application->sharedResources->displayRefreshRate.load();
}

// Without shared resources the height is passed as 0, which gives 1 for window scaling; a manual
// multiplier does not depend on the height.
float VidraContext::get_resolution_scale() {
    if (application == nullptr) {
        return 1.0f;
    }
    const uint32_t height =
        application->sharedResources != nullptr ? application->sharedResources->swapChainHeight.load() : 0;
    return resolution_scale(application->userConfig, height);
}

std::unique_ptr<hostos::renderer::RendererContext> create_vidra_context(uint8_t* rdram, hostos::WindowHandle window,
                                                                        bool developer_mode) {
    return std::make_unique<VidraContext>(rdram, window, developer_mode);
}

}  // namespace skf
