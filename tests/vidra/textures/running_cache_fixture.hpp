#pragma once
// A texture cache running on the recording device, with its direct and copy
// workers, the common shaders and a pool large enough for any test, over a
// scratch folder that holds the test's packs.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/render_worker.hpp"
#include "pack_fixtures.hpp"
#include "shaders/shader_library.hpp"
#include "support/recording_render_device.hpp"
#include "support/scratch_dir.hpp"
#include "textures/texture_cache.hpp"

namespace pack_fixtures {

// A PNG of one colour written by ImageMagick.
inline void png(const std::filesystem::path& path, uint32_t width, uint32_t height, const char* colour = "red") {
    std::filesystem::create_directories(path.parent_path());
    const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:" +
                                colour + " 'PNG32:" + path.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class RunningCacheTest : public testing::Test {
protected:
    test_support::RenderCallLog log;
    test_support::RecordingRenderInterface renderInterface{log};
    std::unique_ptr<Vidra::RenderDevice> device = renderInterface.createDevice();
    Vidra::ShaderLibrary library{false, false};
    Vidra::RenderWorker direct{device.get(), "Texture Direct", Vidra::RenderCommandListType::DIRECT};
    Vidra::RenderWorker copy{device.get(), "Texture Copy", Vidra::RenderCommandListType::COPY};
    test_support::ScratchDir scratch;
    std::unique_ptr<Vidra::TextureCache> cache;

    void SetUp() override {
        library.setupCommonShaders(&renderInterface, device.get());
        cache = std::make_unique<Vidra::TextureCache>(&direct, &copy, 2, &library);
        cache->setPoolLimit(uint64_t(1) << 30);
    }
    void TearDown() override { cache.reset(); }

    // A folder in the scratch folder, with the database text when one is given.
    std::filesystem::path folder(const std::string& name, const std::string& database) {
        const std::filesystem::path path = scratch.path() / name;
        std::filesystem::create_directories(path);
        if (!database.empty()) {
            writeFile(path / "vidra.json", database);
        }
        return path;
    }
};

}  // namespace pack_fixtures
