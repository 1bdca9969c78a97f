/*
 * Lets framebuffer tests record GPU work and read it back as text. The device and the worker's
 * command list report to one log, which args() searches by call name, while push constants are
 * kept as bytes on the list itself. SetUp() prepares the shaders and opens the list, then empties
 * both records, so a test sees only its own calls. A test that wants to look at a later step alone
 * has to clear both again.
 */
#pragma once
// A recording device with the shader library and an open worker list, for
// the framebuffer classes' command recording.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/render_worker.hpp"
#include "framebuffers/framebuffers.hpp"
#include "shaders/shader_library.hpp"
#include "support/recording_render_device.hpp"
#include "support/renderer_shaders.hpp"

namespace framebuffer_test {

using namespace Vidra;
using test_support::RecordingBuffer;
using test_support::RecordingCommandList;
using test_support::RecordingFramebuffer;
using test_support::RecordingTexture;
using test_support::RenderCall;

// Spells null out, since what a stream prints for a null pointer depends on the library.
inline std::string pointer(const void* p) {
    std::ostringstream out;
    if (p == nullptr) {
        out << "null";
    } else {
        out << p;
    }
    return out.str();
}

class FramebufferFixture : public testing::Test {
protected:
    void SetUp() override {
        test_support::setupRendererShaders(library, &renderInterface, &device);
        worker.commandList->begin();
        log.clear();
        listOf().pushConstants.clear();
    }

    // The cast is unchecked and holds because the worker's list comes from the recording device.
    RecordingCommandList& listOf() { return *static_cast<RecordingCommandList*>(worker.commandList.get()); }
    static RecordingTexture* recorded(const RenderTexture* texture) {
        return static_cast<RecordingTexture*>(const_cast<RenderTexture*>(texture));
    }
    static RecordingBuffer* recorded(const RenderBuffer* buffer) {
        return static_cast<RecordingBuffer*>(const_cast<RenderBuffer*>(buffer));
    }
    static const RecordingFramebuffer* recorded(const RenderFramebuffer* framebuffer) {
        return static_cast<const RecordingFramebuffer*>(framebuffer);
    }
    std::vector<std::string> args(const std::string& op) const {
        std::vector<std::string> out;
        for (const RenderCall& call : log.named(op)) {
            out.push_back(call.args);
        }
        return out;
    }
    // The u32 words of the index-th push constant recorded since SetUp.
    std::vector<uint32_t> pushedWords(size_t index) {
        // An index past the last recorded constant throws. A 60-byte block gives 15 words.
        const std::vector<uint8_t>& bytes = listOf().pushConstants.at(index).second;
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        return words;
    }
    static uint32_t floatBits(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits;
    }

    // Declared first because the device and interface refer to it; members are destroyed in
    // reverse order, so it also outlives them.
    test_support::RenderCallLog log;
    test_support::RecordingRenderInterface renderInterface{log};
    test_support::RecordingRenderDevice device{log};
    RenderWorker worker{&device, "Workload Graphics", RenderCommandListType::DIRECT};
    ShaderLibrary library{false, false};
};

}  // namespace framebuffer_test
