// The port's renderer context: the mapping of the graphics options onto the
// renderer's configuration (the whole table), the reported output scale, the
// rate measurement on a test clock, and the contexts that come up without a
// renderer (no window system) or fail (Metal).

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/core/configuration.hpp"
#include "hostos/os_task.hpp"
#include "hostos/renderer.hpp"
#include "platform/window.hpp"
#include "skf/frontend.hpp"
#include "skf/vidra_context.hpp"
#include "support/isolated.hpp"
#include "support/scratch_dir.hpp"

namespace {

using hostos::renderer::GraphicsApi;
using hostos::renderer::GraphicsConfig;
using Vidra::UserConfiguration;
using Resolution = UserConfiguration::Resolution;
using Aspect = UserConfiguration::AspectRatio;
using AA = UserConfiguration::Antialiasing;
using Refresh = UserConfiguration::RefreshRate;
using Color = UserConfiguration::InternalColorFormat;

// One row of the mapping table: `option` edits the graphics options before the call, `check`
// inspects the configuration that came out. The text in `what` appears only in failure messages.
struct MappingCase {
    const char* what;
    std::function<void(GraphicsConfig&)> option;
    std::function<void(const UserConfiguration&)> check;
};

// Runs the rows one by one through `skf::apply_graphics_config`. A row names just the options it
// is about, so a new option value needs one new row and no change to the loop.
TEST(VidraContextMapping, EveryOptionAsTheTableGivesIt) {
    const std::vector<MappingCase> cases = {
        {"native, no downsampling", [](GraphicsConfig& c) { c.resolution_mode = 0; c.downsample_factor = 0; },
         [](const UserConfiguration& u) {
             EXPECT_EQ(u.resolution, Resolution::Manual);
             // Mode 0 has a base scale of 1 and a downsample factor of 0 counts as 1, so the
             // product is 1 * 1 = 1.0.
             EXPECT_EQ(u.resolutionMultiplier, 1.0);
             EXPECT_EQ(u.downsampleMultiplier, 1);
         }},
        {"native, downsample 3", [](GraphicsConfig& c) { c.resolution_mode = 0; c.downsample_factor = 3; },
         [](const UserConfiguration& u) {
             EXPECT_EQ(u.resolution, Resolution::Manual);
             // The downsample factor is multiplied into the render scale, 1 * 3 = 3.0, and is also
             // stored on its own, so the picture is drawn three times larger and reduced by the
             // same 3.
             EXPECT_EQ(u.resolutionMultiplier, 3.0);
             EXPECT_EQ(u.downsampleMultiplier, 3);
         }},
        {"2x, downsample 0", [](GraphicsConfig& c) { c.resolution_mode = 1; c.downsample_factor = 0; },
         [](const UserConfiguration& u) {
             EXPECT_EQ(u.resolution, Resolution::Manual);
             // Mode 1 has a base of 2. The factor 0 must not be multiplied in as it stands, since
             // that would give a scale of 0; it counts as 1, so 2 * 1 = 2.0.
             EXPECT_EQ(u.resolutionMultiplier, 2.0);
             EXPECT_EQ(u.downsampleMultiplier, 1);
         }},
        {"2x, downsample 3", [](GraphicsConfig& c) { c.resolution_mode = 1; c.downsample_factor = 3; },
         [](const UserConfiguration& u) {
             // Both parts are different from 1 here, which shows that they are multiplied: 2 * 3 =
             // 6.0, where adding them would give 5.
             EXPECT_EQ(u.resolutionMultiplier, 6.0);
             EXPECT_EQ(u.downsampleMultiplier, 3);
         }},
        {"auto keeps the multiplier", [](GraphicsConfig& c) { c.resolution_mode = 2; c.downsample_factor = 4; },
         [](const UserConfiguration& u) {
             EXPECT_EQ(u.resolution, Resolution::WindowIntegerScale);
             // In the window-scaled mode the requested factor 4 has no effect: the multiplier is
             // 2.0 and not 8.0, and the downsampling below is 1 and not 4.
             EXPECT_EQ(u.resolutionMultiplier, 2.0);
             EXPECT_EQ(u.downsampleMultiplier, 1);
         }},
        {"extended aspect 1", [](GraphicsConfig& c) { c.extended_aspect_mode = 1; },
         [](const UserConfiguration& u) {
             EXPECT_EQ(u.extAspectRatio, Aspect::Manual);
             // This is 16 / 9 written out as a double. The comparison is exact, so a target
             // computed in float precision would fail it.
             EXPECT_EQ(u.extAspectTarget, 1.7777777777777777);
         }},
        {"extended aspect 2", [](GraphicsConfig& c) { c.extended_aspect_mode = 2; },
         [](const UserConfiguration& u) { EXPECT_EQ(u.extAspectRatio, Aspect::Expand); }},
        {"extended aspect 7", [](GraphicsConfig& c) { c.extended_aspect_mode = 7; },
         [](const UserConfiguration& u) { EXPECT_EQ(u.extAspectRatio, Aspect::Original); }},
        {"aspect 1", [](GraphicsConfig& c) { c.aspect_mode = 1; },
         [](const UserConfiguration& u) { EXPECT_EQ(u.aspectRatio, Aspect::Expand); }},
        {"aspect 2 keeps the target", [](GraphicsConfig& c) { c.aspect_mode = 2; },
         [](const UserConfiguration& u) {
             EXPECT_EQ(u.aspectRatio, Aspect::Manual);
             // The manual mode is chosen without writing a target, so the default one stays. The
             // extended aspect differs: its mode 1 sets a target of its own.
             EXPECT_EQ(u.aspectTarget, UserConfiguration::DefaultAspectTarget);
         }},
        {"aspect 5", [](GraphicsConfig& c) { c.aspect_mode = 5; },
         [](const UserConfiguration& u) { EXPECT_EQ(u.aspectRatio, Aspect::Original); }},
        {"MSAA 1", [](GraphicsConfig& c) { c.msaa_mode = 1; },
         [](const UserConfiguration& u) { EXPECT_EQ(u.antialiasing, AA::MSAA2X); }},
        {"MSAA 2", [](GraphicsConfig& c) { c.msaa_mode = 2; },
         [](const UserConfiguration& u) { EXPECT_EQ(u.antialiasing, AA::MSAA4X); }},
        {"MSAA 3", [](GraphicsConfig& c) { c.msaa_mode = 3; },
         [](const UserConfiguration& u) { EXPECT_EQ(u.antialiasing, AA::MSAA8X); }},
        {"MSAA 4", [](GraphicsConfig& c) { c.msaa_mode = 4; },
         [](const UserConfiguration& u) { EXPECT_EQ(u.antialiasing, AA::None); }},
        {"refresh 1", [](GraphicsConfig& c) { c.refresh_rate_mode = 1; },
         [](const UserConfiguration& u) { EXPECT_EQ(u.refreshRate, Refresh::Display); }},
        {"refresh 2 with 144", [](GraphicsConfig& c) { c.refresh_rate_mode = 2; c.refresh_rate_value = 144; },
         [](const UserConfiguration& u) {
             EXPECT_EQ(u.refreshRate, Refresh::Manual);
             EXPECT_EQ(u.refreshRateTarget, 144);
         }},
        {"refresh 9 with -5", [](GraphicsConfig& c) { c.refresh_rate_mode = 9; c.refresh_rate_value = -5; },
         [](const UserConfiguration& u) {
             EXPECT_EQ(u.refreshRate, Refresh::Original);
             // An unknown mode falls back to the original rate, yet the value is still copied as
             // given. The -5 shows that it is neither clamped nor dropped when the mode does not
             // use it.
             EXPECT_EQ(u.refreshRateTarget, -5);
         }},
        {"high precision on", [](GraphicsConfig& c) { c.high_precision_framebuffer_mode = 1; },
         [](const UserConfiguration& u) { EXPECT_EQ(u.internalColorFormat, Color::High); }},
        {"high precision off", [](GraphicsConfig& c) { c.high_precision_framebuffer_mode = 2; },
         [](const UserConfiguration& u) { EXPECT_EQ(u.internalColorFormat, Color::Standard); }},
        {"high precision auto", [](GraphicsConfig& c) { c.high_precision_framebuffer_mode = 0; },
         [](const UserConfiguration& u) { EXPECT_EQ(u.internalColorFormat, Color::Automatic); }},
    };
    for (const MappingCase& c : cases) {
        // Options and configuration are built anew for each row, so no row can lean on what an
        // earlier one set.
        GraphicsConfig options;
        // Set before the row's own edit, so rows about resolution can override it while the others
        // run in mode 2.
        options.resolution_mode = 2;
        c.option(options);
        UserConfiguration config;
        // Starts from a value other than the expected 1, so that the check after the call proves
        // the mapping wrote the field.
        config.displayBuffering = 0;
        skf::apply_graphics_config(config, options);
        c.check(config);
        // Always three swap-chain textures; the rest is left alone.
        EXPECT_EQ(config.displayBuffering, 1) << c.what;
        // `config` also began with the defaults, and apart from `displayBuffering` nothing here
        // changed it before the call, so a difference in the fields below can only come from the
        // mapping.
        const UserConfiguration defaults;
        EXPECT_EQ(config.graphicsAPI, defaults.graphicsAPI) << c.what;
        EXPECT_EQ(config.developerMode, defaults.developerMode) << c.what;
        EXPECT_EQ(config.filtering, defaults.filtering) << c.what;
        EXPECT_EQ(config.upscale2D, defaults.upscale2D) << c.what;
        EXPECT_EQ(config.threePointFiltering, defaults.threePointFiltering) << c.what;
        EXPECT_EQ(config.hardwareResolve, defaults.hardwareResolve) << c.what;
        EXPECT_EQ(config.idleWorkActive, defaults.idleWorkActive) << c.what;
        // The checks inside the lambdas do not print the row's name. Stopping at the first failing
        // row adds it once and keeps later rows from being blamed, because `HasFailure` stays true
        // for the rest of the test.
        if (testing::Test::HasFailure()) {
            ADD_FAILURE() << "in case: " << c.what;
            return;
        }
    }
}

// With the window scale, the expected values fit the height divided by 240, rounded up, with 1 as
// the least: 720 gives 3, 721 already gives 4, and both 200 and 0 give 1. The manual mode returns
// its multiplier whatever the height, and the original mode returns 1 even with a multiplier of
// 4.0.
TEST(VidraContextMapping, ResolutionScale) {
    struct Row {
        Resolution resolution;
        double multiplier;
        uint32_t height;
        float scale;
    };
    const Row rows[] = {
        {Resolution::WindowIntegerScale, 2.0, 720, 3.0f}, {Resolution::WindowIntegerScale, 2.0, 721, 4.0f},
        {Resolution::WindowIntegerScale, 2.0, 200, 1.0f}, {Resolution::WindowIntegerScale, 2.0, 0, 1.0f},
        {Resolution::Manual, 6.0, 720, 6.0f},             {Resolution::Original, 4.0, 1080, 1.0f},
    };
    for (const Row& row : rows) {
        UserConfiguration config;
        config.resolution = row.resolution;
        config.resolutionMultiplier = row.multiplier;
        // Exact comparison of floats works here because the expected scales are small whole
        // numbers.
        EXPECT_EQ(skf::resolution_scale(config, row.height), row.scale) << row.height;
    }
}

TEST(VidraContextRates, MeasuredAgainOnlyAfterHalfASecond) {
    skf::RendererCounters counters;
    skf::RateMeter meter;
    // Times are in nanoseconds, so adding 500'000'000 means half a second. The clock is passed in,
    // which lets the test choose the intervals exactly instead of sleeping.
    const int64_t t0 = 1'000'000'000;
    meter.measure(t0, 1, counters);  // the first list starts the window
    counters.screen_updates = 2;
    // Only 0.4 s have passed, so the rates must keep their initial 0 although both counts have
    // moved on.
    meter.measure(t0 + 400'000'000, 2, counters);
    EXPECT_EQ(counters.display_list_rate.load(), 0.0f);
    EXPECT_EQ(counters.screen_update_rate.load(), 0.0f);

    counters.screen_updates = 3;
    // Exactly half a second is enough to measure; the limit itself belongs to the accepted range.
    meter.measure(t0 + 500'000'000, 3, counters);
    // The list that opened the window is counted too: 3 lists, not 2, over 0.5 s make 6 per
    // second.
    EXPECT_FLOAT_EQ(counters.display_list_rate.load(), 3 / 0.5f);
    EXPECT_FLOAT_EQ(counters.screen_update_rate.load(), 3 / 0.5f);

    // The next window starts at the last measurement.
    counters.screen_updates = 4;
    // The counts are taken relative to the last measurement as well: 5 - 3 = 2 lists and 4 - 3 = 1
    // update over 1.0 s, which gives 2.0 and 1.0.
    meter.measure(t0 + 1'500'000'000, 5, counters);
    EXPECT_FLOAT_EQ(counters.display_list_rate.load(), 2.0f);
    EXPECT_FLOAT_EQ(counters.screen_update_rate.load(), 1.0f);
}

TEST(VidraContext, WithoutAWindowSystemItCountsButBuildsNoRenderer) {
    platform::NativeWindow native;  // an SDL window of the dummy driver: no X11 window
    skf::VidraContext context(nullptr, hostos::WindowHandle{&native, 1}, false);
    // A context can be valid and still have no `application`, so code that uses the pointer must
    // check it separately.
    EXPECT_TRUE(context.valid());
    EXPECT_EQ(context.application, nullptr);
    EXPECT_EQ(context.get_setup_result(), hostos::renderer::setup_success);

    // The counters are shared by the whole process and other tests may have moved them, so the
    // test compares against their values from before the calls.
    const uint64_t lists = skf::renderer_counters().display_lists.load();
    const uint64_t updates = skf::renderer_counters().screen_updates.load();
    hostos::OSTask task{};
    context.send_dl(&task);
    context.update_screen();
    EXPECT_EQ(skf::renderer_counters().display_lists.load(), lists + 1);
    EXPECT_EQ(skf::renderer_counters().screen_updates.load(), updates + 1);

    GraphicsConfig a;
    GraphicsConfig b = a;
    // Equal configurations report no change; a single differing field, `window_mode`, is enough
    // for the result to become true.
    EXPECT_FALSE(context.update_config(a, b));
    b.window_mode = 1;
    EXPECT_TRUE(context.update_config(a, b));
    // With no renderer to ask, the queries answer with neutral values: a rate of 0 and a scale of
    // 1.
    EXPECT_EQ(context.get_display_framerate(), 0u);
    EXPECT_EQ(context.get_resolution_scale(), 1.0f);
    // Shutting down must also work when no renderer was ever built.
    context.shutdown();
}

TEST(VidraContext, MetalFailsWithResultTwoAndChosenApiMetal) {
    test_support::ScratchDir scratch;
    // The environment and the shared graphics configuration are changed below. Doing it in a child
    // process keeps the Metal choice away from the other tests.
    test_support::run_isolated([&] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
        {
            // The inner block releases the mutex before the context is created, so the creation
            // can lock the configuration itself without a deadlock.
            std::lock_guard<std::mutex> lock(hostos::renderer::graphics_config_mutex());
            hostos::renderer::get_graphics_config().api = GraphicsApi::Metal;
        }
        testing::internal::CaptureStderr();
        auto context = skf::create_vidra_context(nullptr, hostos::WindowHandle{}, false);
        const std::string printed = testing::internal::GetCapturedStderr();
        // Failure is reported through the object: creation still returns a context, whose result
        // and chosen API can be read afterwards.
        EXPECT_FALSE(context->valid());
        EXPECT_EQ(context->get_setup_result(), hostos::renderer::setup_api_not_supported);
        EXPECT_EQ(context->get_chosen_api(), GraphicsApi::Metal);
        EXPECT_NE(printed.find("Metal is not supported on this platform. Please select a different Graphics API.\n"),
                  std::string::npos)
            << printed;
    });
}

}  // namespace
