// The buffer uploader on the CPU Vulkan device: bytes written by the "Vidra
// Buffer" thread reach the default-heap buffer through the recorded copies.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "app/core/render_worker.hpp"
#include "gpu_fixture.hpp"

namespace {

using namespace Vidra;

class BufferUploaderGpuTest : public gpu_test::GpuTest {
protected:
    // One frame as the clients run it: submit, record, wait for the thread, execute.
    void uploadFrame(RenderWorker& worker, BufferUploader& uploader, const std::vector<BufferUpload>& requests) {
        // The requests hold pointers, so the caller's elements must stay alive and unchanged until
        // waitForIdle() returns.
        uploader.submit(&worker, requests);
        worker.commandList->begin();
        uploader.recordPreCopyBarriers(&worker);
        uploader.recordCopies(&worker);
        uploader.recordPostCopyBarriers(&worker);
        worker.commandList->end();
        // The copies may be recorded while the thread is still writing, but not executed: the GPU
        // would read bytes not yet there.
        uploader.waitForIdle();
        worker.execute();
        // Waiting here lets the next frame record into the same command list and lets the test
        // read the buffers back.
        worker.wait();
    }
    std::vector<uint8_t> readGpuBuffer(BufferPair& pair, uint64_t size) {
        auto readback = makeBuffer(size, RenderHeapType::READBACK);
        // The buffer has to be made readable for the copy stage before it can be the source of the
        // readback.
        const RenderBufferBarrier toCopy(pair.gpuBuffer.get(), RenderBufferAccess::READ);
        run([&](RenderCommandList& commands) {
            commands.barriers(RenderBarrierStage::COPY, &toCopy, 1, nullptr, 0);
            commands.copyBufferRegion({readback.get(), 0}, {pair.gpuBuffer.get(), 0}, size);
        });
        return readBuffer(readback.get(), size);
    }
};

// Three frames over one pair: a first upload, an append that fits and a growth. Each readback
// starts at element 0, so elements sent by earlier frames are checked again.
TEST_F(BufferUploaderGpuTest, RoundTripAndGrowth) {
    RenderWorker worker(device.get(), "Workload Graphics", RenderCommandListType::DIRECT);
    BufferUploader uploader(device.get());
    std::vector<uint32_t> words(1000);
    std::iota(words.begin(), words.end(), 0x5000);
    std::vector<uint16_t> halves(300);
    std::iota(halves.begin(), halves.end(), 7);
    BufferPair wordPair;
    BufferPair halfPair;
    uploadFrame(worker, uploader,
                {{words.data(), 0, 100, 4, RenderBufferFlag::STORAGE, {}, &wordPair},
                 {halves.data(), 0, 300, 2, RenderBufferFlag::FORMATTED, {RenderFormat::R16_UINT}, &halfPair}});
    // The first 100 words need 400 bytes; the spare room lets the next frame's 600 fit.
    EXPECT_EQ(wordPair.allocatedSize, 768u);
    std::vector<uint8_t> got = readGpuBuffer(wordPair, 400);
    EXPECT_EQ(std::memcmp(got.data(), words.data(), 400), 0);
    got = readGpuBuffer(halfPair, 600);
    EXPECT_EQ(std::memcmp(got.data(), halves.data(), 600), 0);

    // Appended elements only; then a growth that recopies everything from element 0.
    words[100] = 0xDEADBEEF;
    // The two numbers are a first element and an end, not a count: 100 to 150 sends 50 words and
    // makes 600 bytes valid.
    uploadFrame(worker, uploader, {{words.data(), 100, 150, 4, RenderBufferFlag::STORAGE, {}, &wordPair}});
    got = readGpuBuffer(wordPair, 600);
    EXPECT_EQ(std::memcmp(got.data(), words.data(), 600), 0);
    // Elements 150 to 899 were never sent and lie outside this range. Comparing all 4000 bytes
    // therefore fails unless the growth copies from element 0.
    uploadFrame(worker, uploader, {{words.data(), 900, 1000, 4, RenderBufferFlag::STORAGE, {}, &wordPair}});
    EXPECT_EQ(wordPair.allocatedSize, 6144u);
    got = readGpuBuffer(wordPair, 4000);
    EXPECT_EQ(std::memcmp(got.data(), words.data(), 4000), 0);
    EXPECT_EQ(gpu_test::takeValidationLog(), "");
}

}  // namespace
