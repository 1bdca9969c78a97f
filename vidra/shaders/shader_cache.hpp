// The shader cache: raster shaders specialised per shader description by
// background "Vidra Shader" workers, and the uber shader used until then.
#pragma once

#include "shaders/raster_shader.hpp"
#include "shaders/raster_shader_uber.hpp"
#include "shaders/shader_compiler.hpp"
#include "shaders/spirv_specializer.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace Vidra {

struct ShaderLibrary;
class ShaderCache;

// Parses the built-in specialisable modules into slots 0, 1, 2, 3, 8 and 9;
// the other slots stay empty.
void parseSpecializableModules(SpirvShader table[RasterShader::SpecializableModuleCount]);

class ShaderWorker {
public:
    ShaderCache* cache;
    std::thread thread;
    std::atomic<bool> running{true};

    explicit ShaderWorker(ShaderCache* cache);
    void threadLoop();
};

class ShaderCache {
public:
    RenderDevice* device = nullptr;
    std::unique_ptr<RasterShaderUber> uberShader;
    SpirvShader specializableModules[RasterShader::SpecializableModuleCount];
    std::mutex requestedMutex;
    std::deque<ShaderDescription> requestQueue;
    std::mutex queueMutex;
    int32_t busyWorkers = 0;
    std::condition_variable queueCondition;
    std::unordered_map<uint64_t, bool> requestedHashes;
    std::unordered_map<uint64_t, std::unique_ptr<RasterShader>> rasterShaders;
    std::mutex shadersMutex;
    std::list<std::unique_ptr<ShaderWorker>> workers;
    uint32_t workerCount = 0;
    uint32_t uberThreadCount = 0;
    RenderShaderFormat shaderFormat = RenderShaderFormat::UNKNOWN;
    std::unique_ptr<ShaderCompiler> compiler;
    RenderMultisampling multisampling;

    // Worker and uber-builder counts for a machine with this many hardware threads.
    static uint32_t workerCountFor(uint32_t hardwareThreads);
    static uint32_t uberThreadCountFor(uint32_t hardwareThreads);

    ShaderCache(uint32_t workerCount, uint32_t uberThreadCount);
    ~ShaderCache();
    ShaderCache(const ShaderCache&) = delete;
    ShaderCache& operator=(const ShaderCache&) = delete;

    void setup(RenderDevice* device, RenderShaderFormat format, const ShaderLibrary* library,
               const RenderMultisampling& multisampling);
    void submit(const ShaderDescription& description);
    void cancelAndWait();
    void clear();
    RasterShader* getRasterShader(const ShaderDescription& description);
    RasterShaderUber* getUberShader() const { return uberShader.get(); }
    uint32_t rasterShaderCount();

private:
    friend class ShaderWorker;
    // Signalled whenever a worker goes idle, so cancelAndWait sleeps instead of spinning.
    std::condition_variable idleCondition;
};

} // namespace Vidra
