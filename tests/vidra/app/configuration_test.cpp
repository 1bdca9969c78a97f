// The renderer configuration: defaults, validation and the JSON file rules.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/core/configuration.hpp"

namespace {

using namespace Vidra;
using Config = UserConfiguration;

// Feeds JSON text and hand-set values through UserConfiguration and compares the results exactly.
// Text goes through a helper that wraps it in the "configuration" object and another that reads
// it, returning the success flag, the resulting settings and whatever was printed to stderr.
// Reading and range checking are separate steps: a successful read may leave a value out of range,
// and only a later validate() brings it back. Writing is checked against a golden file and by
// reading the output back.
struct ReadResult {
    bool ok;
    Config config;
    std::string printed;
};

ReadResult readText(const std::string& text) {
    // Start from non-default values so that a failed read shows it stored the defaults.
    Config config;
    config.refreshRateTarget = 999;
    config.developerMode = true;
    std::istringstream in(text);
    // The capture has to be open before the read and is closed by GetCapturedStderr() in the
    // return statement. Braced initialisers are evaluated left to right, so the text is fetched
    // after the read has finished. GoogleTest allows one stderr capture at a time, so each call
    // must end its own.
    testing::internal::CaptureStderr();
    const bool ok = Config::read(config, in);
    return {ok, config, testing::internal::GetCapturedStderr()};
}

// The entries are raw JSON member text, so the caller supplies the quotes and the commas between
// members.
std::string configurationWith(const std::string& entries) { return "{\"configuration\": {" + entries + "}}"; }

TEST(UserConfigurationTest, Defaults) {
    const Config c;
    EXPECT_EQ(c.graphicsAPI, Config::GraphicsAPI::Automatic);
    EXPECT_EQ(c.resolution, Config::Resolution::WindowIntegerScale);
    EXPECT_EQ(c.displayBuffering, 0);
    EXPECT_EQ(c.antialiasing, Config::Antialiasing::None);
    EXPECT_EQ(c.resolutionMultiplier, 2.0);
    EXPECT_EQ(c.downsampleMultiplier, 1);
    EXPECT_EQ(c.filtering, Config::Filtering::AntiAliasedPixelScaling);
    EXPECT_EQ(c.aspectRatio, Config::AspectRatio::Original);
    // This is 16 / 9 rounded to a float and widened to double. The comparison is exact, so a
    // default computed as 16.0 / 9.0 in double, 1.7777777777777777, would not match.
    EXPECT_EQ(c.aspectTarget, 1.7777777910232544);
    EXPECT_EQ(c.extAspectRatio, Config::AspectRatio::Original);
    EXPECT_EQ(c.extAspectTarget, 1.7777777910232544);
    EXPECT_EQ(c.upscale2D, Config::Upscale2D::ScaledOnly);
    EXPECT_TRUE(c.threePointFiltering);
    EXPECT_EQ(c.refreshRate, Config::RefreshRate::Original);
    EXPECT_EQ(c.refreshRateTarget, 60);
    EXPECT_EQ(c.internalColorFormat, Config::InternalColorFormat::Automatic);
    EXPECT_EQ(c.hardwareResolve, Config::HardwareResolve::Automatic);
    EXPECT_TRUE(c.idleWorkActive);
    EXPECT_FALSE(c.developerMode);

    const EmulatorConfiguration e;
    EXPECT_TRUE(e.ditherNoise);
    EXPECT_FALSE(e.ditherNoiseNegative);
    EXPECT_TRUE(e.framebufferRenderToRAM);
    EXPECT_TRUE(e.framebufferCopyWithGPU);
    const EnhancementConfiguration h;
    EXPECT_TRUE(h.framebufferReinterpretationFixULS);
    EXPECT_EQ(h.presentationMode, EnhancementConfiguration::PresentationMode::SkipBuffering);
    EXPECT_TRUE(h.rectFixLRWithScissor);
    EXPECT_FALSE(h.f3dexForceBranch);
    EXPECT_TRUE(h.s2dexFixBilerpMismatch);
    EXPECT_TRUE(h.framebufferFastPath);
    EXPECT_FALSE(h.texturesScaleLOD);
}

TEST(UserConfigurationTest, ReadCases) {
    {
        const ReadResult r = readText("{}");
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.config, Config());
        EXPECT_EQ(r.printed, "");
    }
    {
        // Unknown keys are skipped both beside the "configuration" object and inside it, whatever
        // the type of their value, and the read still succeeds.
        const ReadResult r = readText("{\"other\": 1, \"configuration\": {\"unknown\": [1, 2]}}");
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.config, Config());
    }
    {
        // Names are matched with their case. An unmatched name gives the first entry of the
        // enumeration, D3D12, and not the default, which is Automatic.
        const ReadResult r = readText(configurationWith("\"graphicsAPI\": \"vulkan\""));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.config.graphicsAPI, Config::GraphicsAPI::D3D12);
    }
    {
        // A number in place of an enumeration name is not taken as an index: 3 would be MSAA8X but
        // gives None. It does not fail the read either, and the key after it is still applied.
        const ReadResult r = readText(configurationWith("\"antialiasing\": 3, \"filtering\": \"Linear\""));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.config.antialiasing, Config::Antialiasing::None);
        EXPECT_EQ(r.config.filtering, Config::Filtering::Linear);
    }
    {
        // A boolean is accepted as 1 for these two integers, whereas displayBuffering rejects one
        // in the failing cases below. The 1 is kept by the read; validate() then lifts the refresh
        // rate to its minimum of 10.
        ReadResult r = readText(configurationWith("\"refreshRateTarget\": true, \"downsampleMultiplier\": true"));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.config.refreshRateTarget, 1);
        EXPECT_EQ(r.config.downsampleMultiplier, 1);
        r.config.validate();
        EXPECT_EQ(r.config.refreshRateTarget, 10);
    }
    {
        ReadResult r = readText(configurationWith("\"resolutionMultiplier\": 64"));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.config.resolutionMultiplier, 64.0);
        r.config.validate();
        EXPECT_EQ(r.config.resolutionMultiplier, 32.0);
    }
    {
        // Metal is a known name, so it is read as such. It is not a supported API here, so
        // validate() replaces it with Automatic.
        ReadResult r = readText(configurationWith("\"graphicsAPI\": \"Metal\""));
        EXPECT_EQ(r.config.graphicsAPI, Config::GraphicsAPI::Metal);
        r.config.validate();
        EXPECT_EQ(r.config.graphicsAPI, Config::GraphicsAPI::Automatic);
    }
    {
        // Fractions are cut toward zero, which shows on the negative side: -75.5 becomes -75 and
        // not -76.
        const ReadResult r = readText(configurationWith("\"displayBuffering\": 2.9, \"refreshRateTarget\": -75.5"));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.config.displayBuffering, 2);
        EXPECT_EQ(r.config.refreshRateTarget, -75);
    }
    {
        // Numbers beyond the int32_t range saturate at the nearer end instead of wrapping.
        // 18446744073709551615 is 2^64 - 1, which a plain narrowing cast would turn into -1.
        const ReadResult r = readText(configurationWith("\"refreshRateTarget\": 1e30, \"downsampleMultiplier\": "
                                                        "18446744073709551615, \"displayBuffering\": -1e300"));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.config.refreshRateTarget, INT32_MAX);
        EXPECT_EQ(r.config.downsampleMultiplier, INT32_MAX);
        EXPECT_EQ(r.config.displayBuffering, INT32_MIN);
    }
}

TEST(UserConfigurationTest, FailedReadsPrintTheErrorAndGiveDefaults) {
    // Each description is only a fragment to search for, because the rest of the message is worded
    // by the JSON parser. Wrong types, a wrong root, broken text, empty input and text after a
    // complete document all have to fail.
    const struct {
        std::string text;
        std::string description;
    } cases[] = {
        {configurationWith("\"developerMode\": 1"), "type must be boolean, but is number"},
        {configurationWith("\"displayBuffering\": true"), "type must be number, but is boolean"},
        {configurationWith("\"aspectTarget\": \"wide\""), "type must be number, but is string"},
        {configurationWith("\"idleWorkActive\": null"), "type must be boolean, but is null"},
        {"{\"configuration\": 5}", "type must be object, but is number"},
        {"[]", "type must be object, but is array"},
        {"not json", "parse_error"},
        {"", "parse_error"},
        {"{} trailing", "parse_error"},
    };
    for (const auto& c : cases) {
        const ReadResult r = readText(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.config, Config()) << c.text;
        // rfind with position 0 can match only at the start, so this tests that the message begins
        // with the prefix.
        EXPECT_EQ(r.printed.rfind("JSON parsing error: ", 0), 0u) << r.printed;
        EXPECT_NE(r.printed.find(c.description), std::string::npos) << r.printed;
        EXPECT_EQ(r.printed.back(), '\n');
    }
}

TEST(UserConfigurationTest, DefaultsAreWrittenAsTheGoldenFileAndReadBackUnchanged) {
    // The data directory macro must expand to a string literal, since it is joined to the file
    // name by literal concatenation. The test stops if the file cannot be opened, so a wrong path
    // is not mistaken for a difference in content.
    std::ifstream golden(SKF_VIDRA_APP_TEST_DATA "/vidra_default.json");
    ASSERT_TRUE(golden.good());
    std::stringstream expected;
    expected << golden.rdbuf();

    std::ostringstream written;
    EXPECT_TRUE(Config::write(Config(), written));
    // The whole text is compared, so key order, indentation, number formatting and the final
    // newline are all part of the format. Changing a default or adding a key means updating the
    // golden file too.
    EXPECT_EQ(written.str(), expected.str());

    std::istringstream in(written.str());
    Config back;
    // A non-default value is set first, so equality at the end shows that the read really stored
    // the value from the text.
    back.developerMode = true;
    EXPECT_TRUE(Config::read(back, in));
    back.validate();
    EXPECT_EQ(back, Config());
    EXPECT_EQ(back.aspectTarget, 1.7777777910232544);
}

TEST(UserConfigurationTest, EveryEnumerationStringRoundTrips) {
    // The names stand in the numeric order of their enumeration, because the index in the list is
    // compared with the stored value. The getters are lambdas without captures, so they convert to
    // plain function pointers, and the cast to int32_t lets one table serve different enum types.
    const struct {
        const char* key;
        std::vector<const char*> names;
        int32_t (*get)(const Config&);
    } tables[] = {
        {"graphicsAPI", {"D3D12", "Vulkan", "Metal", "Automatic"}, [](const Config& c) { return int32_t(c.graphicsAPI); }},
        {"resolution", {"Original", "WindowIntegerScale", "Manual"}, [](const Config& c) { return int32_t(c.resolution); }},
        {"antialiasing", {"None", "MSAA2X", "MSAA4X", "MSAA8X"}, [](const Config& c) { return int32_t(c.antialiasing); }},
        {"filtering", {"Nearest", "Linear", "AntiAliasedPixelScaling"}, [](const Config& c) { return int32_t(c.filtering); }},
        {"aspectRatio", {"Original", "Expand", "Manual"}, [](const Config& c) { return int32_t(c.aspectRatio); }},
        {"extAspectRatio", {"Original", "Expand", "Manual"}, [](const Config& c) { return int32_t(c.extAspectRatio); }},
        {"upscale2D", {"Original", "ScaledOnly", "All"}, [](const Config& c) { return int32_t(c.upscale2D); }},
        {"refreshRate", {"Original", "Display", "Manual"}, [](const Config& c) { return int32_t(c.refreshRate); }},
        {"internalColorFormat", {"Standard", "High", "Automatic"},
         [](const Config& c) { return int32_t(c.internalColorFormat); }},
        {"hardwareResolve", {"Disabled", "Enabled", "Automatic"},
         [](const Config& c) { return int32_t(c.hardwareResolve); }},
    };
    for (const auto& table : tables) {
        for (size_t i = 0; i < table.names.size(); i++) {
            const ReadResult r =
                readText(configurationWith(std::string("\"") + table.key + "\": \"" + table.names[i] + "\""));
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(table.get(r.config), int32_t(i)) << table.key << " " << table.names[i];
            std::ostringstream written;
            Config::write(r.config, written);
            // The search text includes the single space after the colon, so it depends on the
            // writer's pretty-printed layout.
            EXPECT_NE(written.str().find(std::string("\"") + table.key + "\": \"" + table.names[i] + "\""),
                      std::string::npos)
                << written.str();
        }
    }
    // Writing without validate() must still produce a known name. Values past either end of the
    // enumeration fall back to its first name: 7 gives "None" and -1 gives "Disabled".
    Config outOfRange;
    outOfRange.antialiasing = Config::Antialiasing(7);
    outOfRange.hardwareResolve = Config::HardwareResolve(-1);
    std::ostringstream written;
    Config::write(outOfRange, written);
    EXPECT_NE(written.str().find("\"antialiasing\": \"None\""), std::string::npos);
    EXPECT_NE(written.str().find("\"hardwareResolve\": \"Disabled\""), std::string::npos);
}

TEST(UserConfigurationTest, ValidationClampsEveryField) {
    Config low;
    low.graphicsAPI = Config::GraphicsAPI(-4);
    low.resolution = Config::Resolution(-1);
    low.displayBuffering = -3;
    low.antialiasing = Config::Antialiasing(-1);
    low.resolutionMultiplier = -1.0;
    low.downsampleMultiplier = 0;
    low.filtering = Config::Filtering(-1);
    low.aspectRatio = Config::AspectRatio(-1);
    low.aspectTarget = 0.0;
    low.extAspectRatio = Config::AspectRatio(-1);
    low.extAspectTarget = 0.1;
    low.upscale2D = Config::Upscale2D(-1);
    low.refreshRate = Config::RefreshRate(-1);
    low.refreshRateTarget = 9;
    low.internalColorFormat = Config::InternalColorFormat(-1);
    low.hardwareResolve = Config::HardwareResolve(-1);
    // A boolean has no range, so validate() must leave this non-default value alone.
    low.threePointFiltering = false;
    low.validate();
    EXPECT_EQ(low.graphicsAPI, Config::GraphicsAPI::D3D12);
    EXPECT_EQ(int32_t(low.resolution), 0);
    EXPECT_EQ(low.displayBuffering, 0);
    EXPECT_EQ(int32_t(low.antialiasing), 0);
    EXPECT_EQ(low.resolutionMultiplier, 0.0);
    EXPECT_EQ(low.downsampleMultiplier, 1);
    EXPECT_EQ(int32_t(low.filtering), 0);
    EXPECT_EQ(int32_t(low.aspectRatio), 0);
    // The lower limit is the float 0.1 widened to double, slightly above the double 0.1. That is
    // why extAspectTarget, set to exactly 0.1, is also raised.
    EXPECT_EQ(low.aspectTarget, 0.10000000149011612);
    EXPECT_EQ(int32_t(low.extAspectRatio), 0);
    EXPECT_EQ(low.extAspectTarget, 0.10000000149011612);
    EXPECT_EQ(int32_t(low.upscale2D), 0);
    EXPECT_EQ(int32_t(low.refreshRate), 0);
    EXPECT_EQ(low.refreshRateTarget, 10);
    EXPECT_EQ(int32_t(low.internalColorFormat), 0);
    EXPECT_EQ(int32_t(low.hardwareResolve), 0);
    EXPECT_FALSE(low.threePointFiltering);

    Config high;
    high.graphicsAPI = Config::GraphicsAPI(9);
    high.resolution = Config::Resolution(5);
    high.displayBuffering = 7;
    high.antialiasing = Config::Antialiasing(7);
    high.resolutionMultiplier = 64.0;
    high.downsampleMultiplier = 33;
    high.filtering = Config::Filtering(3);
    high.aspectRatio = Config::AspectRatio(3);
    high.aspectTarget = 101.0;
    high.extAspectRatio = Config::AspectRatio(3);
    high.extAspectTarget = 1e9;
    high.upscale2D = Config::Upscale2D(3);
    high.refreshRate = Config::RefreshRate(3);
    high.refreshRateTarget = 1001;
    high.internalColorFormat = Config::InternalColorFormat(3);
    high.hardwareResolve = Config::HardwareResolve(3);
    // The sample count is asked for before validate() on purpose. The raw value 7 is unknown and
    // counts as one sample, but validation clamps it to MSAA8X, which means eight, so the order of
    // the two calls changes the result.
    EXPECT_EQ(high.msaaSampleCount(), 1u);
    high.validate();
    EXPECT_EQ(high.graphicsAPI, Config::GraphicsAPI::Automatic);
    EXPECT_EQ(int32_t(high.resolution), 2);
    EXPECT_EQ(high.displayBuffering, 1);
    EXPECT_EQ(high.antialiasing, Config::Antialiasing::MSAA8X);
    EXPECT_EQ(high.resolutionMultiplier, 32.0);
    EXPECT_EQ(high.downsampleMultiplier, 32);
    EXPECT_EQ(int32_t(high.filtering), 2);
    EXPECT_EQ(int32_t(high.aspectRatio), 2);
    EXPECT_EQ(high.aspectTarget, 100.0);
    EXPECT_EQ(int32_t(high.extAspectRatio), 2);
    EXPECT_EQ(high.extAspectTarget, 100.0);
    EXPECT_EQ(int32_t(high.upscale2D), 2);
    EXPECT_EQ(int32_t(high.refreshRate), 2);
    EXPECT_EQ(high.refreshRateTarget, 1000);
    EXPECT_EQ(int32_t(high.internalColorFormat), 2);
    EXPECT_EQ(int32_t(high.hardwareResolve), 2);
}

TEST(UserConfigurationTest, SampleCountsAndGraphicsApis) {
    // Known values give 1, 2, 4 and 8 samples, doubling with each step from 0 to 3. Values outside
    // that range give 1, so a renderer never receives a count of zero.
    const struct {
        int32_t antialiasing;
        uint32_t samples;
    } counts[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {7, 1}, {-1, 1}};
    for (const auto& c : counts) {
        Config config;
        config.antialiasing = Config::Antialiasing(c.antialiasing);
        EXPECT_EQ(config.msaaSampleCount(), c.samples) << c.antialiasing;
        EXPECT_EQ(Config::sampleCountFromAntialiasing(config.antialiasing), c.samples);
    }
    using API = Config::GraphicsAPI;
    EXPECT_TRUE(Config::isGraphicsAPISupported(API::D3D12));
    EXPECT_TRUE(Config::isGraphicsAPISupported(API::Vulkan));
    EXPECT_FALSE(Config::isGraphicsAPISupported(API::Metal));
    EXPECT_TRUE(Config::isGraphicsAPISupported(API::Automatic));
    // Only Automatic is replaced, by Vulkan. Metal comes back unchanged although it is
    // unsupported, so resolving is no substitute for the support check.
    EXPECT_EQ(Config::resolveGraphicsAPI(API::Automatic), API::Vulkan);
    EXPECT_EQ(Config::resolveGraphicsAPI(API::D3D12), API::D3D12);
    EXPECT_EQ(Config::resolveGraphicsAPI(API::Vulkan), API::Vulkan);
    EXPECT_EQ(Config::resolveGraphicsAPI(API::Metal), API::Metal);
}

TEST(UserConfigurationTest, BadStreamsAreReportedThroughTheResult) {
    std::ostringstream out;
    // With badbit set the stream refuses output, which stands in for a failed write such as a full
    // disk.
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(Config::write(Config(), out));
}

}  // namespace
