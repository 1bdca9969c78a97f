// Projections of a framebuffer pair and their light estimate.

#include "framebuffers/framebuffers.hpp"

#include <cmath>
#include <cstring>

// Only the State's data members are read here (its RSP's light slots), never its code.
#include "gbi/interpreter/state.hpp"

namespace Vidra {

namespace {

// Reserves twice the need, so a vector that grows one element at a time
// reallocates only when it doubles.
template <typename T>
void growTo(std::vector<T>& vector, size_t count) {
    // Only grows, so a vector can stay longer than count and the caller must track how many
    // elements are live. With capacity 4 and count 5 it reserves 10, and counts 6 to 10 then need
    // no reallocation.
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

namespace {

// The light slot's bytes in the game's order, or null past the RSP's table.
const uint8_t* lightSlot(const State& state, uint8_t lightIndex) {
    // Both checks come before the table is indexed; callers take null as "add nothing".
    if (state.rsp == nullptr || lightIndex >= RSP::LightCount) {
        return nullptr;
    }
    return state.rsp->lights[lightIndex];
}

// Guest memory keeps each word byte-swapped: N64 byte k lies at host byte k ^ 3.
uint8_t lightByte(const uint8_t* light, uint32_t offset) {
    return light[offset ^ 3];
}

// Offsets are in N64 byte order and must go through lightByte: color bytes 0, 1, 2 are read from
// host bytes 3, 2, 1, and direction bytes 8, 9, 10 from 11, 10, 9.
constexpr uint32_t LightColorOffset = 0;
constexpr uint32_t LightAttenuationOffset = 3;
constexpr uint32_t LightDirectionOffset = 8;

}  // namespace

const char* projectionTypeName(ProjectionType type) {
    switch (type) {
    case ProjectionType::Perspective: return "Perspective";
    case ProjectionType::Orthographic: return "Orthographic";
    case ProjectionType::Rectangle: return "Rectangle";
    case ProjectionType::Triangle: return "Triangle";
    default: return "Unknown";
    }
}

// Lights with the same direction merge into one sample, so several weaker lights from one side can
// together outweigh a single stronger one.
void LightEstimate::addDirectionalLight(const State& state, uint8_t lightIndex) {
    const uint8_t* light = lightSlot(state, lightIndex);
    if (light == nullptr) {
        return;
    }
    const float r = float(lightByte(light, LightColorOffset + 0)) / 255.0f;
    const float g = float(lightByte(light, LightColorOffset + 1)) / 255.0f;
    const float b = float(lightByte(light, LightColorOffset + 2)) / 255.0f;
    // The weight is the squared length of the color: white gives 3, half-intensity white about
    // 0.75, and black 0.
    const float w = b * b + (r * r + g * g);
    float4 d;
    // The cast to int8_t restores the sign: byte 0x81 is -127 and gives -1.0. The vector is not
    // normalized here.
    d.x = float(int8_t(lightByte(light, LightDirectionOffset + 0))) / 127.0f;
    d.y = float(int8_t(lightByte(light, LightDirectionOffset + 1))) / 127.0f;
    d.z = float(int8_t(lightByte(light, LightDirectionOffset + 2))) / 127.0f;
    for (Sample& sample : samples) {
        // Exact float comparison works because equal direction bytes always yield equal floats.
        if (sample.direction.x == d.x && sample.direction.y == d.y && sample.direction.z == d.z) {
            sample.colorSum.x += r * w;
            sample.colorSum.y += g * w;
            sample.colorSum.z += b * w;
            sample.weight += w;
            return;
        }
    }
    Sample sample;
    sample.direction = d;
    sample.colorSum = {r * w, g * w, b * w, 0.0f};
    sample.weight = w;
    samples.push_back(sample);
}

void LightEstimate::addLight(const State& state, uint8_t lightIndex, bool skipPointLights) {
    const uint8_t* light = lightSlot(state, lightIndex);
    if (light == nullptr) {
        return;
    }
    // A nonzero attenuation byte marks a point light here; without skipPointLights such a light is
    // added as if it were directional.
    if (skipPointLights && lightByte(light, LightAttenuationOffset) != 0) {
        return;
    }
    addDirectionalLight(state, lightIndex);
}

void LightEstimate::addAmbientLight(const State& state, uint8_t lightIndex) {
    const uint8_t* light = lightSlot(state, lightIndex);
    if (light == nullptr) {
        return;
    }
    // The sum is neither clamped nor averaged, so it can exceed 1; ambientCount records how many
    // lights went into it.
    ambientSum.x += float(lightByte(light, LightColorOffset + 0)) / 255.0f;
    ambientSum.y += float(lightByte(light, LightColorOffset + 1)) / 255.0f;
    ambientSum.z += float(lightByte(light, LightColorOffset + 2)) / 255.0f;
    ambientCount += 1;
}

SceneLight LightEstimate::estimateSunLight(float intensity, float distance) const {
    // These defaults stand when there is no sample or when every sample is black.
    float3 c{0.8f, 0.7f, 0.6f};
    float3 d{0.5f, 1.0f, 0.0f};
    const Sample* best = nullptr;
    float maxWeight = 0.0f;
    for (const Sample& sample : samples) {
        // The strict comparison keeps the earliest of equal samples and never picks one of weight
        // 0, so the division by best->weight below cannot be by zero.
        if (sample.weight > maxWeight) {
            best = &sample;
            maxWeight = sample.weight;
        }
    }
    if (best != nullptr) {
        // Yields the weighted mean color: reds of 1.0 and 0.5 weigh 1 and 0.25, so 1.125 / 1.25
        // gives 0.9.
        c = {best->colorSum.x / best->weight, best->colorSum.y / best->weight, best->colorSum.z / best->weight};
        // A light without a direction cannot place the sun; it keeps the default direction.
        if (best->direction.x != 0.0f || best->direction.y != 0.0f || best->direction.z != 0.0f) {
            d = {best->direction.x, best->direction.y, best->direction.z};
        }
    }
    // Never zero, since d is either the nonzero default or a direction checked above.
    const float len = sqrtf(d.z * d.z + (d.y * d.y + d.x * d.x));
    SceneLight sun;
    sun.position = {d.x / len * distance, d.y / len * distance, d.z / len * distance};
    // Stays unnormalized, unlike the vector used for the position.
    sun.direction = d;
    sun.diffuseColor = {c.x * intensity, c.y * intensity, c.z * intensity};
    // Copying the bits with memcpy sets the exact float without breaking the aliasing rules.
    uint32_t radiusBits = 0x51BA43B7u;
    std::memcpy(&sun.attenuationRadius, &radiusBits, sizeof(float));
    sun.pointRadius = distance * 0.01f;
    sun.spotFalloffCosine = 1.0f;
    sun.spotMaxCosine = 1.0f;
    sun.specularColor = {sun.diffuseColor.x * 0.5f, sun.diffuseColor.y * 0.5f, sun.diffuseColor.z * 0.5f};
    sun.shadowOffset = 0.0f;
    sun.attenuationExponent = 1.0f;
    sun.flickerIntensity = 0.0f;
    sun.groupBits = 1;
    return sun;
}

// Leaves drawCalls and lights allocated with their old elements, so only the first drawCount and
// lightCount entries are valid afterwards.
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
    // A draw with a null scissor is still stored and counted but does not widen rect.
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
