// A named queue, command list and fence that one thread records and submits.

#include "app/core/render_worker.hpp"

namespace Vidra {

RenderWorker::RenderWorker(RenderDevice* device, const std::string& name, RenderCommandListType type)
    : device(device), name(name) {
    commandQueue = device->createCommandQueue(type);
    commandList = commandQueue->createCommandList(type);
    commandFence = device->createCommandFence();
}

RenderWorker::~RenderWorker() {
    commandFence.reset();
    commandList.reset();
    commandQueue.reset();
}

void RenderWorker::execute() {
    const RenderCommandList* lists[] = {commandList.get()};
    commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, commandFence.get());
}

void RenderWorker::wait() { commandQueue->waitForCommandFence(commandFence.get()); }

RenderWorkerScope::RenderWorkerScope(RenderWorker* worker) : worker(worker) { worker->commandList->begin(); }

// noexcept: a failure here cannot be reported and ends the process.
RenderWorkerScope::~RenderWorkerScope() {
    worker->commandList->end();
    worker->execute();
    worker->wait();
}

}  // namespace Vidra
