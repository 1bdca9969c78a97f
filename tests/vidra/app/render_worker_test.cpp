// Render workers and the buffer uploader on the recording device: what they ask
// of the GPU, the growth rule of the buffers and the bytes the thread copies.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "app/core/render_worker.hpp"
#include "support/recording_render_device.hpp"

namespace {

using namespace Vidra;
using test_support::RecordingBuffer;
using test_support::RecordingRenderDevice;
using test_support::RenderCallLog;

// Formats an address as a stream prints a void pointer, to build the argument text expected in the
// call log.
std::string pointer(const void* p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

class UploaderTest : public testing::Test {
protected:
    // The cast holds because the buffers come from the recording device. The pair must already
    // have its buffers, as the pointer is dereferenced unchecked.
    RecordingBuffer& gpu(BufferPair& pair) { return *static_cast<RecordingBuffer*>(pair.gpuBuffer.get()); }
    RecordingBuffer& upload(BufferPair& pair) { return *static_cast<RecordingBuffer*>(pair.uploadBuffer.get()); }

    // Submits, records the three passes on the worker's list and waits, as every client does.
    void uploadAndRecord(BufferUploader& uploader, const std::vector<BufferUpload>& requests) {
        // The requests carry raw pointers to the data and the pairs, which must stay valid until
        // waitForIdle returns. That wait also has to come before a test reads the upload memory,
        // since the copy is made on the uploader's thread.
        uploader.submit(&worker, requests);
        worker.commandList->begin();
        uploader.recordPreCopyBarriers(&worker);
        uploader.recordCopies(&worker);
        uploader.recordPostCopyBarriers(&worker);
        uploader.waitForIdle();
        worker.commandList->end();
    }
    std::vector<std::string> listOps() {
        std::vector<std::string> ops;
        for (const auto& call : log.calls()) {
            // Keeps calls on the worker's list alone and drops begin and end, so an empty result
            // means that the three passes recorded nothing.
            if (call.object == worker.commandList.get() && call.op != "begin" && call.op != "end") {
                ops.push_back(call.op + " " + call.args);
            }
        }
        return ops;
    }

    // Declaration order matters: the device uses the log and the worker uses the device, so each
    // must be built after, and destroyed before, what it refers to.
    RenderCallLog log;
    RecordingRenderDevice device{log};
    RenderWorker worker{&device, "Workload Graphics", RenderCommandListType::DIRECT};
};

TEST(RenderWorkerTest, MakesQueueListAndFenceAndSubmitsWithTheFence) {
    RenderCallLog log;
    RecordingRenderDevice device(log);
    {
        RenderWorker worker(&device, "Texture Copy", RenderCommandListType::COPY);
        EXPECT_EQ(worker.name, "Texture Copy");
        EXPECT_EQ(worker.device, &device);
        // The whole log is compared, so one more device call in the constructor, or another order,
        // fails here.
        EXPECT_EQ(log.ops(), (std::vector<std::string>{"createCommandQueue", "createCommandList", "createCommandFence"}));
        log.clear();
        { RenderWorkerScope scope(&worker); }
        // The scope's block is empty, so these four calls come from its constructor and destructor
        // alone. The wait comes last: when the scope ends, the submitted work has finished.
        EXPECT_EQ(log.ops(), (std::vector<std::string>{"begin", "end", "executeCommandLists", "waitForCommandFence"}));
        const auto execute = log.named("executeCommandLists");
        // One list, no semaphores to wait on or signal, and the worker's own fence, which is the
        // one waited for below.
        EXPECT_EQ(execute[0].args, "1 " + pointer(worker.commandList.get()) + " wait 0 signal 0 fence " +
                                       pointer(worker.commandFence.get()));
        EXPECT_EQ(log.named("waitForCommandFence")[0].args, pointer(worker.commandFence.get()));
    }
}

TEST_F(UploaderTest, CapacityIsHalfAgainRoundedTo256) {
    // Capacity is the size plus half, rounded up to a multiple of 256, and at least 256. So 171 +
    // 85 = 256 just fits, 172 + 86 = 258 goes to 512, 1000 gives 1500 and then 1536, and 4096
    // gives 6144, already a multiple.
    const struct {
        uint64_t bytes;
        uint64_t capacity;
    } cases[] = {{0, 256}, {100, 256}, {171, 256}, {172, 512}, {1000, 1536}, {4096, 6144}};
    BufferUploader uploader(&device);
    for (const auto& c : cases) {
        // A new pair for each case, so that the capacity comes from a first allocation and not
        // from buffers kept from the case before.
        BufferPair pair;
        // The extra byte keeps data() from being null in the zero case, since null data is a
        // request of its own kind, tested further down.
        std::vector<uint8_t> data(c.bytes + 1, 7);
        // The range runs from the first element up to, but not including, the second, here with
        // elements of 1 byte.
        uploadAndRecord(uploader, {{data.data(), 0, c.bytes, 1, RenderBufferFlag::STORAGE, {}, &pair}});
        EXPECT_EQ(pair.allocatedSize, c.capacity) << c.bytes;
        EXPECT_EQ(gpu(pair).desc.size, c.capacity);
        EXPECT_EQ(gpu(pair).desc.heapType, RenderHeapType::DEFAULT);
        EXPECT_EQ(gpu(pair).desc.flags, RenderBufferFlag::STORAGE);
        EXPECT_EQ(upload(pair).desc.size, c.capacity);
        EXPECT_EQ(upload(pair).desc.heapType, RenderHeapType::UPLOAD);
        EXPECT_EQ(upload(pair).desc.flags, RenderBufferFlag::NONE);
    }
}

TEST_F(UploaderTest, CopiesTheRangeAndRecordsBarriersAndCopiesWordForWord) {
    BufferUploader uploader(&device);
    std::vector<uint32_t> words(40);
    // Each word is different and non-zero, so bytes copied from or to a wrong offset can't match
    // by chance.
    for (uint32_t i = 0; i < words.size(); i++) {
        words[i] = 0xA0000000 | i;
    }
    BufferPair a;
    BufferPair b;
    // The pairs need 40 and 160 bytes, and both get a capacity of 256. The later uploads therefore
    // fit without growth.
    uploadAndRecord(uploader, {{words.data(), 0, 10, 4, RenderBufferFlag::FORMATTED, {RenderFormat::R32_UINT}, &a},
                               {words.data(), 0, 40, 4, RenderBufferFlag::STORAGE, {}, &b}});
    ASSERT_EQ(a.formattedViews.size(), 1u);
    EXPECT_EQ(std::memcmp(upload(a).memory.data(), words.data(), 40), 0);
    EXPECT_EQ(std::memcmp(upload(b).memory.data(), words.data(), 160), 0);
    // The bytes have arrived and the count is back at zero, so no mapping is left open.
    EXPECT_EQ(upload(a).mapCount, 0);

    // Later frames copy only the appended elements, at their own offsets.
    log.clear();
    words[12] = 0x12121212;
    // Clearing the upload memory makes the bytes written by the next upload stand out from those
    // of the first.
    upload(b).memory.assign(upload(b).memory.size(), 0);
    // The range 10 to 10 is empty, so the first pair must not appear in the list at all. The
    // second covers elements 12 and 13, which is 8 bytes from offset 12 * 4 = 48.
    uploadAndRecord(uploader, {{words.data(), 10, 10, 4, RenderBufferFlag::FORMATTED, {RenderFormat::R32_UINT}, &a},
                               {words.data(), 12, 14, 4, RenderBufferFlag::STORAGE, {}, &b}});
    // Bytes 47 and 56 are the neighbours of the copied range 48 to 55 and must still be zero.
    EXPECT_EQ(upload(b).memory[47], 0);
    EXPECT_EQ(std::memcmp(upload(b).memory.data() + 48, words.data() + 12, 8), 0);
    EXPECT_EQ(upload(b).memory[56], 0);
    const std::string gpuB = pointer(b.gpuBuffer.get());
    EXPECT_EQ(listOps(), (std::vector<std::string>{
                             "barriers 4 buffers " + gpuB + ":2 textures",
                             "copyBufferRegion " + gpuB + "+48 " + pointer(b.uploadBuffer.get()) + "+48 8",
                             "barriers 7 buffers " + gpuB + ":1 textures",
                         }));
}

TEST_F(UploaderTest, NullDataMakesBuffersButCopiesNothing) {
    BufferUploader uploader(&device);
    BufferPair pair;
    // The new buffers are sized for 8 * 16 = 128 bytes, so 192 and then 256. The given start of 3
    // is reset to 0 because newly made buffers hold nothing yet.
    uploadAndRecord(uploader, {{nullptr, 3, 8, 16, RenderBufferFlag::VERTEX, {RenderFormat::R32_FLOAT}, &pair}});
    ASSERT_NE(pair.gpuBuffer, nullptr);
    EXPECT_EQ(pair.allocatedSize, 256u);
    EXPECT_EQ(pair.formattedViews.size(), 1u);
    EXPECT_EQ(uploader.submitted()[0].begin, 0u);
    EXPECT_TRUE(listOps().empty());
    // Without data the upload buffer must not even be mapped.
    EXPECT_EQ(log.count("map"), 0u);

    // An existing pair with nothing to copy keeps its buffers and records nothing.
    const RenderBuffer* before = pair.gpuBuffer.get();
    std::vector<uint8_t> data(512);
    // An empty range whose 128 bytes fit the existing 256. The log was not cleared, so the check
    // below covers both uploads.
    uploadAndRecord(uploader, {{data.data(), 8, 8, 16, RenderBufferFlag::VERTEX, {}, &pair}});
    EXPECT_EQ(pair.gpuBuffer.get(), before);
    EXPECT_TRUE(listOps().empty());
}

TEST_F(UploaderTest, GrowthRecopiesFromElementZero) {
    BufferUploader uploader(&device);
    BufferPair pair;
    std::vector<uint32_t> words(200);
    for (uint32_t i = 0; i < words.size(); i++) {
        words[i] = i * 3;
    }
    // 64 * 4 = 256 bytes, and half again is 384, which rounds up to 512.
    uploadAndRecord(uploader, {{words.data(), 0, 64, 4, RenderBufferFlag::STORAGE, {}, &pair}});
    EXPECT_EQ(pair.allocatedSize, 512u);
    log.clear();
    // 200 * 4 = 800 bytes no longer fit in 512, so the pair grows to 1200 rounded up to 1280. The
    // replaced buffers lack elements 0 to 149, so the copy has to start at 0 although the request
    // starts at 150; otherwise the front would be lost.
    uploadAndRecord(uploader, {{words.data(), 150, 200, 4, RenderBufferFlag::STORAGE, {}, &pair}});
    EXPECT_EQ(pair.allocatedSize, 1280u);
    EXPECT_EQ(uploader.submitted()[0].begin, 0u);
    EXPECT_EQ(std::memcmp(upload(pair).memory.data(), words.data(), 800), 0);
    const std::vector<std::string> ops = listOps();
    // Barriers, one copy, barriers. It is an ASSERT because ops[1] is read next.
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1], "copyBufferRegion " + pointer(pair.gpuBuffer.get()) + "+0 " +
                          pointer(pair.uploadBuffer.get()) + "+0 800");
}

TEST_F(UploaderTest, IdleUploaderWaitsAndStopsPromptly) {
    auto uploader = std::make_unique<BufferUploader>(&device);
    // Nothing was submitted, so there is no finished work to wait for. If this call or the
    // destructor blocked, the test would hang instead of reporting a failure.
    uploader->waitForIdle();
    uploader.reset();
    SUCCEED();
}

}  // namespace
