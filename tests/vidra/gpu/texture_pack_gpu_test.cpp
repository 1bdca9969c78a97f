// A streamed texture pack on the machine's Vulkan device: the slot first shows
// the pack's low-mip image, then, once a stream worker has read it, the full
// image, both with the texels their files hold.

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/render_worker.hpp"
#include "gpu_fixture.hpp"
#include "shaders/shader_library.hpp"
#include "support/scratch_dir.hpp"
#include "textures/texture_cache.hpp"

using namespace Vidra;
namespace fs = std::filesystem;

namespace {

// Holds the only stream worker in its read until the test lets it go, so the
// test sees the slot while the full image is still on its way.
class GateFileSystem : public FileSystem {
public:
    // The mutex guards both flags. The one condition variable serves both directions: the worker
    // announces `entered`, the test announces `open`.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    FileSystemIterator begin() override { return {}; }
    FileSystemIterator end() override { return {}; }
    bool load(const std::string&, uint8_t*, uint64_t) override { return false; }
    // Asking for the size is where the reader gets held. It reports its arrival, then sleeps until
    // `open` is set; if that is already so, it passes straight through. The 0 it returns and the
    // failing load mean that no image comes from this request.
    uint64_t getSize(const std::string&) override {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        return 0;
    }
    bool exists(const std::string&) override { return false; }
    std::string makeCanonical(const std::string&) override { return {}; }
};

// Writes the lowest byte first whatever the host's order: 1024 becomes 00 04 00 00.
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out += char(v >> (8 * i));
}

class TexturePackGpuTest : public gpu_test::GpuTest {};

TEST_F(TexturePackGpuTest, AStreamedPackShowsItsLowMipImageThenTheFullOne) {
    test_support::ScratchDir scratch;
    const fs::path pack = scratch.path() / "pack";
    fs::create_directories(pack);
    {
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before the cache reads it. The hash must equal the 0xa5 queued below.
        std::ofstream(pack / "vidra.json") << R"({"textures": [{"path": "s", "hashes": {"vidra": "00000000000000a5"}}]})";
    }
    // Needs ImageMagick's convert on the path. PNG32 forces an alpha channel, hence the 255 in the
    // expected texels.
    const std::string command = "convert -size 16x16 xc:'rgb(10,200,30)' 'PNG32:" + (pack / "s.png").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The low-mip image: 4 x 4 RGBA8, rows 256 bytes apart.
    std::string lowMip;
    // Nine words make 36 bytes and the name adds 5, padded to 512 where the rows start. The 5
    // matches the name's length, 1024 the four rows of 256 bytes.
    for (uint32_t v : {0x434D4F4Cu, 3u, 4u, 4u, 28u, 1u, 5u, 1024u, 256u}) {
        put32(lowMip, v);
    }
    lowMip += "s.png";
    lowMip.resize(512, '\0');
    std::vector<uint8_t> lowTexels;
    for (uint32_t row = 0; row < 4; row++) {
        std::string line;
        for (uint32_t i = 0; i < 16; i++) {
            // The largest value is 3 * 40 + 15 * 3 = 165, so no byte overflows. lowTexels gets the
            // same bytes without the row padding, as readTexture returns them.
            line += char(row * 40 + i * 3);
            lowTexels.push_back(uint8_t(row * 40 + i * 3));
        }
        line.resize(256, '\0');
        lowMip += line;
    }
    {
        std::ofstream(pack / "vidra-low-mip-cache.bin", std::ios::binary) << lowMip;
    }

    // The workers and the library are declared outside the cache's block, so the cache, which
    // holds pointers to them, is destroyed first.
    RenderWorker direct(device.get(), "Texture Direct", RenderCommandListType::DIRECT);
    RenderWorker copy(device.get(), "Texture Copy", RenderCommandListType::COPY);
    ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface.get(), device.get());
    {
        TextureCache cache(&direct, &copy, 1, &library);
        cache.setPoolLimit(uint64_t(1) << 30);
        ASSERT_TRUE(cache.loadReplacementSource({pack, ""}));

        auto gate = std::make_shared<GateFileSystem>();
        {
            std::lock_guard<std::mutex> lock(cache.streamMutex);
            // The gate request must enter the queue before the real texture is asked for;
            // otherwise the worker could read the full image first and the low-mip stage might be
            // missed.
            cache.streamRequests.push_back({0, "gate", false, gate});
        }
        cache.streamCondition.notify_all();
        {
            std::unique_lock<std::mutex> lock(gate->mutex);
            // From here on the worker is known to be blocked inside getSize, not merely about to
            // take the request.
            gate->changed.wait(lock, [&] { return gate->entered; });
        }

        cache.queueUpload(0xa5, 1, nullptr, 0, 8, 8, 0, LoadTile(), false);
        cache.waitForUploadQueueEmpty();
        // Looks the slot up afresh under the table's lock, because a stream worker may replace the
        // texture at any time once the gate opens. An unknown hash makes at() throw.
        auto bound = [&]() -> CachedTexture* {
            std::lock_guard<std::mutex> lock(cache.tableMutex);
            return cache.textureTable.replacements[cache.textureTable.slotByHash.at(0xa5)];
        };
        CachedTexture* first = bound();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->width, 4u) << "the low-mip image while the full one streams";
        EXPECT_EQ(readTexture(first->texture.get(), 4, 4, RenderFormat::R8G8B8A8_UNORM), lowTexels);

        {
            // Setting the flag under the mutex closes the gap between the worker's check and its
            // sleep, in which a notification would be lost.
            std::lock_guard<std::mutex> lock(gate->mutex);
            gate->open = true;
        }
        gate->changed.notify_all();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The swap shows as a different pointer in the slot. If it has not come within 30 seconds
        // the loop ends and the ASSERT_NE below fails, so the test does not hang here.
        while (bound() == first && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        CachedTexture* full = bound();
        ASSERT_NE(full, first);
        EXPECT_EQ(full->width, 16u);
        const std::vector<uint8_t> texels = readTexture(full->texture.get(), 16, 16, RenderFormat::R8G8B8A8_UNORM);
        std::vector<uint8_t> expected;
        for (int i = 0; i < 16 * 16; i++) {
            expected.insert(expected.end(), {10, 200, 30, 255});
        }
        EXPECT_EQ(texels, expected);
        // `first` and `full` are not used past this point, as the replacements they point to are
        // released here.
        cache.unloadReplacements();
    }
}

}  // namespace
