#pragma once
// The renderer's three configuration records. The user configuration can be
// read from and written to a JSON file and is validated after reading; the
// emulator and enhancement switches always start from their defaults.

#include <cstdint>
#include <istream>
#include <ostream>

namespace Vidra {

struct UserConfiguration {
    enum class GraphicsAPI : int32_t { D3D12 = 0, Vulkan = 1, Metal = 2, Automatic = 3 };
    enum class Resolution : int32_t { Original = 0, WindowIntegerScale = 1, Manual = 2 };
    enum class Antialiasing : int32_t { None = 0, MSAA2X = 1, MSAA4X = 2, MSAA8X = 3 };
    enum class Filtering : int32_t { Nearest = 0, Linear = 1, AntiAliasedPixelScaling = 2 };
    enum class AspectRatio : int32_t { Original = 0, Expand = 1, Manual = 2 };
    enum class Upscale2D : int32_t { Original = 0, ScaledOnly = 1, All = 2 };
    enum class RefreshRate : int32_t { Original = 0, Display = 1, Manual = 2 };
    enum class InternalColorFormat : int32_t { Standard = 0, High = 1, Automatic = 2 };
    enum class HardwareResolve : int32_t { Disabled = 0, Enabled = 1, Automatic = 2 };

    // 16/9 in single precision, widened.
    static constexpr double DefaultAspectTarget = double(16.0f / 9.0f);
    // The single-precision 0.1, widened.
    static constexpr double MinimumAspectTarget = double(0.1f);

    GraphicsAPI graphicsAPI = GraphicsAPI::Automatic;
    Resolution resolution = Resolution::WindowIntegerScale;
    int32_t displayBuffering = 0;
    Antialiasing antialiasing = Antialiasing::None;
    double resolutionMultiplier = 2.0;
    int32_t downsampleMultiplier = 1;
    Filtering filtering = Filtering::AntiAliasedPixelScaling;
    AspectRatio aspectRatio = AspectRatio::Original;
    double aspectTarget = DefaultAspectTarget;
    AspectRatio extAspectRatio = AspectRatio::Original;
    double extAspectTarget = DefaultAspectTarget;
    Upscale2D upscale2D = Upscale2D::ScaledOnly;
    bool threePointFiltering = true;
    RefreshRate refreshRate = RefreshRate::Original;
    int32_t refreshRateTarget = 60;
    InternalColorFormat internalColorFormat = InternalColorFormat::Automatic;
    HardwareResolve hardwareResolve = HardwareResolve::Automatic;
    bool idleWorkActive = true;
    bool developerMode = false;

    // Clamps every field into its range; Metal then becomes Automatic.
    void validate();
    // 2, 4 or 8 for the MSAA values; 1 for None and anything out of range.
    uint32_t msaaSampleCount() const;
    static uint32_t sampleCountFromAntialiasing(Antialiasing antialiasing);
    static bool isGraphicsAPISupported(GraphicsAPI graphicsAPI);
    // Every value but Automatic is returned unchanged. Automatic is Vulkan:
    // Vulkan is the only backend on this platform.
    static GraphicsAPI resolveGraphicsAPI(GraphicsAPI graphicsAPI);

    // A failed read prints "JSON parsing error: " with the library's text and
    // stores all defaults. Both report a bad stream through their result.
    static bool read(UserConfiguration& out, std::istream& in);
    static bool write(const UserConfiguration& config, std::ostream& out);

    friend bool operator==(const UserConfiguration&, const UserConfiguration&) = default;
};

struct EmulatorConfiguration {
    bool ditherNoise = true;             // "Post Blend Noise"
    bool ditherNoiseNegative = false;    // "Post Blend Noise Negative"
    bool framebufferRenderToRAM = true;  // "Render to RAM"
    bool framebufferCopyWithGPU = true;  // "Copy with GPU"

    friend bool operator==(const EmulatorConfiguration&, const EmulatorConfiguration&) = default;
};

struct EnhancementConfiguration {
    enum class PresentationMode : int32_t { Console = 0, SkipBuffering = 1, PresentEarly = 2 };

    bool framebufferReinterpretationFixULS = true;  // "Reinterpretation Fix ULS"
    PresentationMode presentationMode = PresentationMode::SkipBuffering;
    bool rectFixLRWithScissor = true;    // "Fix LR with Scissor"
    bool f3dexForceBranch = false;       // "Force Branch"
    bool s2dexFixBilerpMismatch = true;  // "Fix Bilerp Mismatch"
    bool framebufferFastPath = true;     // "Framebuffer Fast Path"
    bool texturesScaleLOD = false;       // "Scale LOD"

    friend bool operator==(const EnhancementConfiguration&, const EnhancementConfiguration&) = default;
};

}  // namespace Vidra
