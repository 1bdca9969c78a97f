// The user configuration's validation and its JSON file form.

#include "app/core/configuration.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Vidra {

namespace {

using json = nlohmann::json;
using Config = UserConfiguration;

// Strings of an enumeration, by value from 0. Unknown strings read as the
// first; values outside the table are written as the first.
template <typename Enum, size_t N>
struct EnumStrings {
    // The position is the enumeration's value, so the order must follow the enumeration. Renaming
    // a string makes existing files read as the first entry.
    std::array<const char*, N> names;

    json toJson(Enum value) const {
        // Compared as a signed number first, so a negative value is caught before the cast to
        // size_t.
        const int32_t index = int32_t(value);
        return (index >= 0 && size_t(index) < N) ? names[size_t(index)] : names[0];
    }
    // The match is exact, including case. A value that is not a string also gives the first entry
    // and, unlike the number and boolean readers below, throws nothing.
    Enum fromJson(const json& value) const {
        if (value.is_string()) {
            const std::string& text = value.get_ref<const std::string&>();
            for (size_t i = 0; i < N; i++) {
                if (text == names[i]) {
                    return Enum(int32_t(i));
                }
            }
        }
        return Enum(0);
    }
};

// An unknown name reads as D3D12, not Automatic, because the first entry is the fallback. The
// number of entries in these tables has to agree with the upper bounds in validate: four entries
// here, 0 to 3 there.
constexpr EnumStrings<Config::GraphicsAPI, 4> GraphicsAPIStrings{{"D3D12", "Vulkan", "Metal", "Automatic"}};
constexpr EnumStrings<Config::Resolution, 3> ResolutionStrings{{"Original", "WindowIntegerScale", "Manual"}};
constexpr EnumStrings<Config::Antialiasing, 4> AntialiasingStrings{{"None", "MSAA2X", "MSAA4X", "MSAA8X"}};
constexpr EnumStrings<Config::Filtering, 3> FilteringStrings{{"Nearest", "Linear", "AntiAliasedPixelScaling"}};
constexpr EnumStrings<Config::AspectRatio, 3> AspectRatioStrings{{"Original", "Expand", "Manual"}};
constexpr EnumStrings<Config::Upscale2D, 3> Upscale2DStrings{{"Original", "ScaledOnly", "All"}};
constexpr EnumStrings<Config::RefreshRate, 3> RefreshRateStrings{{"Original", "Display", "Manual"}};
constexpr EnumStrings<Config::InternalColorFormat, 3> InternalColorFormatStrings{{"Standard", "High", "Automatic"}};
constexpr EnumStrings<Config::HardwareResolve, 3> HardwareResolveStrings{{"Disabled", "Enabled", "Automatic"}};

// Goes to the nearest end of the range, not to the first value: an antialiasing of 7 becomes 3,
// which is MSAA8X.
template <typename Enum>
Enum clampEnum(Enum value, int32_t low, int32_t high) {
    return Enum(std::clamp(int32_t(value), low, high));
}

// The library's own error for a value of the wrong JSON type.
[[noreturn]] void throwTypeError(const json& value, const char* expected) {
    // Using the library's exception type lets the single catch in read handle these errors along
    // with its parse errors.
    throw json::type_error::create(302, std::string("type must be ") + expected + ", but is " + value.type_name(),
                                   &value);
}

// Any JSON number, truncated toward zero and held inside the i32 range;
// validation clamps it further.
int32_t readInteger(const json& value, bool acceptBoolean) {
    // Only fields that ask for it take true and false as 1 and 0; for the others a boolean is a
    // type error.
    if (value.is_boolean() && acceptBoolean) {
        return value.get<bool>() ? 1 : 0;
    }
    if (!value.is_number()) {
        throwTypeError(value, "number");
    }
    // Tested before the signed case because is_number_integer is also true for unsigned values,
    // and a huge one read as signed would turn negative. Here 4294967296 becomes INT32_MAX.
    if (value.is_number_unsigned()) {
        return int32_t(std::min<json::number_unsigned_t>(value.get<json::number_unsigned_t>(), INT32_MAX));
    }
    if (value.is_number_integer()) {
        return int32_t(std::clamp<json::number_integer_t>(value.get<json::number_integer_t>(), INT32_MIN, INT32_MAX));
    }
    // Clamped while still a double, since converting a double outside the integer's range is
    // undefined. 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647.
    const double number = std::trunc(value.get<double>());
    return int32_t(std::clamp(number, double(INT32_MIN), double(INT32_MAX)));
}

// Whole numbers are accepted too, so 2 reads as 2.0.
double readNumber(const json& value) {
    if (!value.is_number()) {
        throwTypeError(value, "number");
    }
    return value.get<double>();
}

// Stricter than readInteger: 0 and 1 are not taken as booleans and throw.
bool readBoolean(const json& value) {
    if (!value.is_boolean()) {
        throwTypeError(value, "boolean");
    }
    return value.get<bool>();
}

// The keys must match those in fromJson letter for letter, or a saved setting is silently lost on
// the next read. The library keeps object keys sorted, so the file lists them alphabetically and
// not in the order of these lines.
json toJson(const Config& c) {
    json configuration = json::object();
    configuration["graphicsAPI"] = GraphicsAPIStrings.toJson(c.graphicsAPI);
    configuration["resolution"] = ResolutionStrings.toJson(c.resolution);
    configuration["displayBuffering"] = c.displayBuffering;
    configuration["antialiasing"] = AntialiasingStrings.toJson(c.antialiasing);
    configuration["resolutionMultiplier"] = c.resolutionMultiplier;
    configuration["downsampleMultiplier"] = c.downsampleMultiplier;
    configuration["filtering"] = FilteringStrings.toJson(c.filtering);
    configuration["aspectRatio"] = AspectRatioStrings.toJson(c.aspectRatio);
    configuration["aspectTarget"] = c.aspectTarget;
    configuration["extAspectRatio"] = AspectRatioStrings.toJson(c.extAspectRatio);
    configuration["extAspectTarget"] = c.extAspectTarget;
    configuration["upscale2D"] = Upscale2DStrings.toJson(c.upscale2D);
    configuration["threePointFiltering"] = c.threePointFiltering;
    configuration["refreshRate"] = RefreshRateStrings.toJson(c.refreshRate);
    configuration["refreshRateTarget"] = c.refreshRateTarget;
    configuration["internalColorFormat"] = InternalColorFormatStrings.toJson(c.internalColorFormat);
    configuration["hardwareResolve"] = HardwareResolveStrings.toJson(c.hardwareResolve);
    configuration["idleWorkActive"] = c.idleWorkActive;
    configuration["developerMode"] = c.developerMode;
    json root = json::object();
    root["configuration"] = std::move(configuration);
    return root;
}

// Throws the library's exceptions for a value of the wrong type.
Config fromJson(const json& root) {
    // Starts from the defaults, so a setting absent from the file keeps its default value.
    Config c;
    if (!root.is_object()) {
        throwTypeError(root, "object");
    }
    const auto found = root.find("configuration");
    // A file without this section is valid and gives a default configuration.
    if (found == root.end()) {
        return c;
    }
    const json& j = *found;
    if (!j.is_object()) {
        throwTypeError(j, "object");
    }
    // Calls the reader only for a key that is present. Keys in the file that no line below asks
    // for are ignored.
    auto with = [&j](const char* key, auto read) {
        if (const auto it = j.find(key); it != j.end()) {
            read(*it);
        }
    };
    with("graphicsAPI", [&](const json& v) { c.graphicsAPI = GraphicsAPIStrings.fromJson(v); });
    with("resolution", [&](const json& v) { c.resolution = ResolutionStrings.fromJson(v); });
    // A boolean is refused here, while downsampleMultiplier and refreshRateTarget accept one.
    with("displayBuffering", [&](const json& v) { c.displayBuffering = readInteger(v, false); });
    with("antialiasing", [&](const json& v) { c.antialiasing = AntialiasingStrings.fromJson(v); });
    with("resolutionMultiplier", [&](const json& v) { c.resolutionMultiplier = readNumber(v); });
    with("downsampleMultiplier", [&](const json& v) { c.downsampleMultiplier = readInteger(v, true); });
    with("filtering", [&](const json& v) { c.filtering = FilteringStrings.fromJson(v); });
    with("aspectRatio", [&](const json& v) { c.aspectRatio = AspectRatioStrings.fromJson(v); });
    with("aspectTarget", [&](const json& v) { c.aspectTarget = readNumber(v); });
    with("extAspectRatio", [&](const json& v) { c.extAspectRatio = AspectRatioStrings.fromJson(v); });
    with("extAspectTarget", [&](const json& v) { c.extAspectTarget = readNumber(v); });
    with("upscale2D", [&](const json& v) { c.upscale2D = Upscale2DStrings.fromJson(v); });
    with("threePointFiltering", [&](const json& v) { c.threePointFiltering = readBoolean(v); });
    with("refreshRate", [&](const json& v) { c.refreshRate = RefreshRateStrings.fromJson(v); });
    with("refreshRateTarget", [&](const json& v) { c.refreshRateTarget = readInteger(v, true); });
    with("internalColorFormat", [&](const json& v) { c.internalColorFormat = InternalColorFormatStrings.fromJson(v); });
    with("hardwareResolve", [&](const json& v) { c.hardwareResolve = HardwareResolveStrings.fromJson(v); });
    with("idleWorkActive", [&](const json& v) { c.idleWorkActive = readBoolean(v); });
    with("developerMode", [&](const json& v) { c.developerMode = readBoolean(v); });
    return c;
}

}  // namespace

// Brings every setting into its range. Reading a file does not do this, so call it before relying
// on values that came from one.
void UserConfiguration::validate() {
    graphicsAPI = clampEnum(graphicsAPI, 0, 3);
    resolution = clampEnum(resolution, 0, 2);
    // Any positive number counts as 1; zero and negative numbers become 0.
    displayBuffering = displayBuffering > 0 ? 1 : 0;
    antialiasing = clampEnum(antialiasing, 0, 3);
    aspectRatio = clampEnum(aspectRatio, 0, 2);
    extAspectRatio = clampEnum(extAspectRatio, 0, 2);
    upscale2D = clampEnum(upscale2D, 0, 2);
    resolutionMultiplier = std::clamp(resolutionMultiplier, 0.0, 32.0);
    downsampleMultiplier = std::clamp(downsampleMultiplier, 1, 32);
    filtering = clampEnum(filtering, 0, 2);
    aspectTarget = std::clamp(aspectTarget, MinimumAspectTarget, 100.0);
    extAspectTarget = std::clamp(extAspectTarget, MinimumAspectTarget, 100.0);
    refreshRate = clampEnum(refreshRate, 0, 2);
    refreshRateTarget = std::clamp(refreshRateTarget, 10, 1000);
    internalColorFormat = clampEnum(internalColorFormat, 0, 2);
    hardwareResolve = clampEnum(hardwareResolve, 0, 2);
    // Comes after the clamp, so only real enumeration values are compared. The replacement,
    // Automatic, later resolves to Vulkan.
    if (graphicsAPI == GraphicsAPI::Metal) {
        graphicsAPI = GraphicsAPI::Automatic;
    }
}

uint32_t UserConfiguration::msaaSampleCount() const { return sampleCountFromAntialiasing(antialiasing); }

uint32_t UserConfiguration::sampleCountFromAntialiasing(Antialiasing value) {
    switch (value) {
    case Antialiasing::MSAA2X:
        return 2;
    case Antialiasing::MSAA4X:
        return 4;
    case Antialiasing::MSAA8X:
        return 8;
    // Covers None and any value outside the enumeration, so the count is never 0.
    default:
        return 1;
    }
}

bool UserConfiguration::isGraphicsAPISupported(GraphicsAPI value) { return value != GraphicsAPI::Metal; }

// Only Automatic is mapped. Any other value, Metal included, comes back unchanged, so validate has
// to replace Metal beforehand.
UserConfiguration::GraphicsAPI UserConfiguration::resolveGraphicsAPI(GraphicsAPI value) {
    return value == GraphicsAPI::Automatic ? GraphicsAPI::Vulkan : value;
}

// All or nothing: malformed JSON or a single value of the wrong type resets every setting to its
// default and returns false. An unknown enumeration name is not an error.
bool UserConfiguration::read(UserConfiguration& out, std::istream& in) {
    try {
        out = fromJson(json::parse(in));
    } catch (const json::exception& e) {
        fprintf(stderr, "JSON parsing error: %s\n", e.what());
        out = UserConfiguration();
        return false;
    }
    // Parsing runs to the end of the stream and can set its end flag, which bad() does not count
    // as a failure.
    return !in.bad();
}

bool UserConfiguration::write(const UserConfiguration& config, std::ostream& out) {
    // The text is indented by four spaces. std::endl also flushes, so an error in writing the
    // buffered text shows before bad() is tested.
    out << toJson(config).dump(4) << std::endl;
    return !out.bad();
}

}  // namespace Vidra
