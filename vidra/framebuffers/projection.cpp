// Projections of a framebuffer pair and their light estimate.

#include "framebuffers/framebuffers.hpp"

namespace Vidra {

namespace {

// Reserves twice the need, so a vector that grows one element at a time
// reallocates only when it doubles.
template <typename T>
void growTo(std::vector<T>& vector, size_t count) {
    if (vector.capacity() < count) {
        vector.reserve(2 * count);
    }
    if (vector.size() < count) {
        vector.resize(count);
    }
}

}  // namespace

void LightEstimate::reset() {
    samples.clear();
    ambientSum = {};
    ambientCount = 0;
}

void LightEstimate::addLight(const State*, uint32_t, bool) {}

void LightEstimate::addAmbientLight(const State*) {}

void Projection::reset() {
    type = ProjectionType::None;
    transformsIndex = 0;
    drawCount = 0;
    lightCount = 0;
    rect.reset();
    lightEstimate.reset();
}

void Projection::addDrawCall(const DrawCall& draw) {
    drawCount += 1;
    const size_t count = size_t(drawCount);
    growTo(drawCalls, count);
    drawCalls[count - 1] = draw;
    if (!draw.scissor.isNull()) {
        rect.merge(draw.scissor);
    }
}

void Projection::addLight(const SceneLight& light) {
    lightCount += 1;
    growTo(lights, lightCount);
    lights[lightCount - 1] = light;
}

bool Projection::usesViewport() const {
    return type == ProjectionType::Perspective || type == ProjectionType::Orthographic;
}

}  // namespace Vidra
