// Sample counts and standard sample positions of multisampled render targets.
#include "render/render_records.hpp"

namespace Vidra {

namespace {

constexpr RenderSampleLocation twoSamples[] = {{2, 2}, {6, 6}};
constexpr RenderSampleLocation fourSamples[] = {{3, 1}, {7, 3}, {1, 5}, {5, 7}};
constexpr RenderSampleLocation eightSamples[] = {{4, 2}, {3, 5}, {6, 4}, {2, 1}, {1, 6}, {0, 3}, {5, 7}, {7, 0}};

} // namespace

// Without sample placement the request is dropped silently, so read sampleCount back instead of
// reusing the requested value.
RenderMultisampling::RenderMultisampling(uint32_t requestedCount, bool sampleLocationsSupported) {
    if (!sampleLocationsSupported) {
        sampleCount = 1;
        return;
    }
    sampleCount = requestedCount;
    // One sample needs no positions, so the flag keeps its in-class default of false.
    if (sampleCount < 2) return;
    sampleLocationsEnabled = true;
    const RenderSampleLocation* table = nullptr;
    uint32_t count = 0;
    switch (sampleCount) {
        case 2: table = twoSamples; count = 2; break;
        case 4: table = fourSamples; count = 4; break;
        case 8: table = eightSamples; count = 8; break;
        default: break;
    }
    // Entries past count keep their in-class zeros; for 4 samples only indices 0 to 3 are written.
    for (uint32_t i = 0; i < count; ++i) sampleLocations[i] = table[i];
}

} // namespace Vidra
