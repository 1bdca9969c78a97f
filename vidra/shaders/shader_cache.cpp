// The shader cache's requests, its workers and the built raster shaders.
#include "shaders/shader_cache.hpp"
#include "shaders/builtin_shaders.hpp"

#include "app/core/timing.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace Vidra {

// Queues shader descriptions, builds them on idle-priority threads and hands out the results by
// hash. submit drops hashes already requested and queues the rest; a worker takes one, builds it
// without holding a lock and stores it where getRasterShader finds it. setup must come before the
// first submit, because workers use the device and the uber shader's layout. Before another setup,
// cancelAndWait has to idle the workers and clear should drop the old shaders.
void parseSpecializableModules(SpirvShader table[RasterShader::SpecializableModuleCount]) {
    for (uint32_t slot = 0; slot < RasterShader::SpecializableModuleCount; ++slot) {
        const char* name = RasterShader::specializableModuleName(slot);
        // Empty slots have no name, and their table entries are left untouched.
        const BuiltinShader* module = name != nullptr ? findBuiltinShader(name) : nullptr;
        if (module != nullptr) table[slot].parse(module->words, module->wordCount * 4);
    }
}

// Half the hardware threads and at least one: 8 gives 4, while 1 or an unknown count of 0 gives 1.
uint32_t ShaderCache::workerCountFor(uint32_t hardwareThreads) {
    return hardwareThreads >= 2 ? hardwareThreads / 2 : 1;
}

// Raising the count to 3 before subtracting keeps the unsigned result from wrapping: 8 gives 6,
// and 0 to 3 give 1.
uint32_t ShaderCache::uberThreadCountFor(uint32_t hardwareThreads) { return std::max(hardwareThreads, 3u) - 2; }

ShaderWorker::ShaderWorker(ShaderCache* cache) : cache(cache) {
    thread = std::thread(&ShaderWorker::threadLoop, this);
}

void ShaderWorker::threadLoop() {
    setCurrentThreadName("Vidra Shader");
    setCurrentThreadPriority(ThreadPriority::Idle);
    while (running) {
        ShaderDescription description;
        {
            std::unique_lock lock(cache->queueMutex);
            // Each pass starts by reporting idle, which also covers the build just finished, or
            // failed, in the previous pass. That is why busyWorkers starts at the number of
            // workers.
            cache->busyWorkers -= 1;
            cache->idleCondition.notify_all();
            cache->queueCondition.wait(lock, [&] { return !running || !cache->requestQueue.empty(); });
            cache->busyWorkers += 1;
            // An empty queue here means the worker was told to stop, and the loop condition then
            // ends it. If work is queued, a stopping worker still builds one more description.
            if (cache->requestQueue.empty()) continue;
            description = cache->requestQueue.front();
            cache->requestQueue.pop_front();
        }
        std::unique_ptr<RasterShader> shader;
        try {
            shader = std::make_unique<RasterShader>(cache->device, description,
                                                    cache->uberShader->pipelineLayout.get(), cache->shaderFormat,
                                                    cache->multisampling, cache->compiler.get(),
                                                    cache->specializableModules);
        } catch (const std::exception& e) {
            // The hash stays requested: the description is not built again before a clear.
            fprintf(stderr, "Shader build of %016llx failed: %s\n",
                    static_cast<unsigned long long>(description.hash()), e.what());
            continue;
        }
        std::lock_guard lock(cache->shadersMutex);
        // A shader whose pipeline is null is stored too, so finding an entry does not prove that
        // it can draw.
        cache->rasterShaders[description.hash()] = std::move(shader);
    }
}

ShaderCache::ShaderCache(uint32_t workerCount, uint32_t uberThreadCount)
    : workerCount(workerCount), uberThreadCount(uberThreadCount), compiler(std::make_unique<ShaderCompiler>()) {
    // Set before a worker starts, since each one subtracts itself on entering its loop. With 4
    // workers the count reaches 0 when all four are waiting.
    busyWorkers = static_cast<int32_t>(workerCount);
    for (uint32_t i = 0; i < workerCount; ++i) workers.push_back(std::make_unique<ShaderWorker>(this));
}

ShaderCache::~ShaderCache() {
    for (std::unique_ptr<ShaderWorker>& worker : workers) {
        {
            std::lock_guard lock(queueMutex);
            // Changed under the queue lock so that a worker about to sleep can't miss it. The
            // wake-up reaches all workers, and those still running go back to waiting if the queue
            // is empty.
            worker->running = false;
        }
        queueCondition.notify_all();
        worker->thread.join();
    }
    workers.clear();
    compiler.reset();
    // Raster shaders go before the uber shader, which owns the layout they were built with.
    rasterShaders.clear();
    uberShader.reset();
}

void ShaderCache::setup(RenderDevice* newDevice, RenderShaderFormat format, const ShaderLibrary* library,
                        const RenderMultisampling& newMultisampling) {
    device = newDevice;
    shaderFormat = format;
    multisampling = newMultisampling;
    // Joins the old builder threads and frees the old pipelines before the new ones are started.
    uberShader.reset();
    uberShader = std::make_unique<RasterShaderUber>(device, format, multisampling, library, uberThreadCount);
    if (format == RenderShaderFormat::SPIRV) parseSpecializableModules(specializableModules);
}

void ShaderCache::submit(const ShaderDescription& description) {
    const uint64_t hash = description.hash();
    {
        std::lock_guard lock(requestedMutex);
        // A new hash is inserted as false, so the first caller goes on and later ones return, even
        // while the build is still queued.
        bool& requested = requestedHashes[hash];
        if (requested) return;
        requested = true;
    }
    {
        std::lock_guard lock(queueMutex);
        requestQueue.push_back(description);
    }
    queueCondition.notify_all();
}

void ShaderCache::cancelAndWait() {
    std::unique_lock lock(queueMutex);
    // Dropped descriptions keep their requested mark, so they can't be submitted again until clear
    // has run.
    std::deque<ShaderDescription>().swap(requestQueue);
    // Mend: wait on a condition the workers signal when they go idle, not in a spin.
    idleCondition.wait(lock, [this] { return busyWorkers <= 0; });
}

// Call cancelAndWait first: a build still in progress would store its shader after the map was
// emptied.
void ShaderCache::clear() {
    {
        std::lock_guard lock(shadersMutex);
        rasterShaders.clear();
    }
    std::lock_guard lock(requestedMutex);
    requestedHashes.clear();
}

// Returns null until the build is stored. The pointer is used after the lock is released, so it
// must not be kept across clear.
RasterShader* ShaderCache::getRasterShader(const ShaderDescription& description) {
    const uint64_t hash = description.hash();
    std::lock_guard lock(shadersMutex);
    const auto it = rasterShaders.find(hash);
    return it != rasterShaders.end() ? it->second.get() : nullptr;
}

uint32_t ShaderCache::rasterShaderCount() {
    std::lock_guard lock(shadersMutex);
    return static_cast<uint32_t>(rasterShaders.size());
}

} // namespace Vidra
