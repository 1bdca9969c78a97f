/*
 * Supplies a renderer context that draws nothing. It reports itself valid and successfully set up,
 * so a caller that checks those results can go on, and then it discards the display lists and
 * screen updates it is given.
 */
#include "skf/renderer_placeholder.hpp"

namespace skf {

namespace {

class PlaceholderRendererContext final : public hostos::renderer::RendererContext {
public:
    bool valid() override { return true; }
    int get_setup_result() override { return hostos::renderer::setup_success; }
    hostos::renderer::GraphicsApi get_chosen_api() override { return hostos::renderer::GraphicsApi::Auto; }
    // Reports that nothing was changed, whatever the two configurations hold.
    bool update_config(const hostos::renderer::GraphicsConfig&, const hostos::renderer::GraphicsConfig&) override {
        return false;
    }
    void enable_instant_present() override {}
    void send_dl(const hostos::OSTask*) override {}
    void send_dummy_workload(uint32_t) override {}
    void update_screen() override {}
    void shutdown() override {}
    uint32_t get_display_framerate() override { return 0; }
    float get_resolution_scale() override { return 1.0f; }
};

}  // namespace

std::unique_ptr<hostos::renderer::RendererContext> create_placeholder_renderer_context(uint8_t*, hostos::WindowHandle,
                                                                                       bool) {
    // The memory, window and flag arguments are ignored, since nothing is drawn.
    return std::make_unique<PlaceholderRendererContext>();
}

}  // namespace skf
