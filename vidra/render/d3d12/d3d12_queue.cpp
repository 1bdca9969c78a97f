// Command queues, fences and semaphores: every one a native fence with its
// value counted on the CPU side.

#include <vector>

#include "render/d3d12/d3d12_backend.hpp"

namespace Vidra {

// Submits command lists to a native queue and ties submissions together with fences. A submission
// waits on its semaphores, runs its lists, then signals semaphores and the optional fence, all in
// queue order on the GPU. Semaphores order GPU work, whereas a fence also carries an event on
// which the CPU can block. The counters are plain members changed at submission, so calls that
// share one of these objects need ordering by the caller.
D3D12CommandQueue::D3D12CommandQueue(D3D12Device* device, RenderCommandListType type) : device(device), type(type) {
    D3D12_COMMAND_QUEUE_DESC desc = {};
    switch (type) {
    case RenderCommandListType::DIRECT: desc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT; break;
    case RenderCommandListType::COMPUTE: desc.Type = D3D12_COMMAND_LIST_TYPE_COMPUTE; break;
    case RenderCommandListType::COPY: desc.Type = D3D12_COMMAND_LIST_TYPE_COPY; break;
    default: return;
    }
    desc.Priority = D3D12_COMMAND_QUEUE_PRIORITY_NORMAL;
    desc.Flags = D3D12_COMMAND_QUEUE_FLAG_NONE;
    desc.NodeMask = 0;
    const HRESULT hr =
        device->d3d->CreateCommandQueue(&desc, d3d12Iid<ID3D12CommandQueue>(), reinterpret_cast<void**>(&d3d));
    if (FAILED(hr)) {
        d3d = nullptr;
        d3d12ReportFailure("CreateCommandQueue", hr);
    }
}

D3D12CommandQueue::~D3D12CommandQueue() {
    if (d3d != nullptr) d3d->Release();
}

std::unique_ptr<RenderCommandList> D3D12CommandQueue::createCommandList(RenderCommandListType listType) {
    return std::make_unique<D3D12CommandList>(this, listType);
}

void D3D12CommandQueue::executeCommandLists(const RenderCommandList** commandLists, uint32_t commandListCount,
                                            RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount,
                                            RenderCommandSemaphore** signalSemaphores,
                                            uint32_t signalSemaphoreCount, RenderCommandFence* signalFence) {
    thread_local std::vector<ID3D12CommandList*> nativeLists;
    // Each wait is for the value last signalled through the semaphore, so the signalling
    // submission has to be made first. A semaphore never signalled has value 0, which its fence
    // already holds, and the wait passes at once.
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        auto* semaphore = static_cast<D3D12CommandSemaphore*>(waitSemaphores[i]);
        d3d->Wait(semaphore->d3d, semaphore->semaphoreValue);
    }
    nativeLists.clear();
    for (uint32_t i = 0; i < commandListCount; i++) {
        nativeLists.push_back(static_cast<const D3D12CommandList*>(commandLists[i])->d3d);
    }
    // A submission without lists still performs its waits and signals.
    if (!nativeLists.empty()) d3d->ExecuteCommandLists(UINT(nativeLists.size()), nativeLists.data());
    for (uint32_t i = 0; i < signalSemaphoreCount; i++) {
        auto* semaphore = static_cast<D3D12CommandSemaphore*>(signalSemaphores[i]);
        // Raised before signalling, so the value stays equal to the latest signal: the first
        // submission signals 1 and a later wait asks for 1.
        semaphore->semaphoreValue++;
        d3d->Signal(semaphore->d3d, semaphore->semaphoreValue);
    }
    if (signalFence != nullptr) {
        auto* fence = static_cast<D3D12CommandFence*>(signalFence);
        // Here the counter holds the next value to signal, the reverse of a semaphore: it starts
        // at 1, this signals 1, arms the event for 1 and leaves 2 for the next submission.
        d3d->Signal(fence->d3d, fence->fenceValue);
        fence->d3d->SetEventOnCompletion(fence->fenceValue, fence->fenceEvent);
        fence->fenceValue++;
    }
}

// vkd3d has no timed event wait: the event is waited on without a time-out.
void D3D12CommandQueue::waitForCommandFence(RenderCommandFence* fence) {
    // Relies on executeCommandLists having armed the event for this fence; without such a
    // submission the call does not return.
    vkd3d_wait_event(static_cast<D3D12CommandFence*>(fence)->fenceEvent, VKD3D_INFINITE);
}

D3D12CommandFence::D3D12CommandFence(D3D12Device* device) : device(device) {
    const HRESULT hr =
        device->d3d->CreateFence(0, D3D12_FENCE_FLAG_NONE, d3d12Iid<ID3D12Fence>(), reinterpret_cast<void**>(&d3d));
    if (FAILED(hr)) {
        d3d = nullptr;
        d3d12ReportFailure("CreateFence", hr);
        return;
    }
    // Reached only when the native fence exists. The value starts at 1 because the fence is
    // created at 0, and waiting for 0 would complete immediately.
    fenceEvent = vkd3d_create_event();
    fenceValue = 1;
}

D3D12CommandFence::~D3D12CommandFence() {
    if (d3d != nullptr) d3d->Release();
    // Checked apart from the fence, since a failed fence creation leaves no event.
    if (fenceEvent != nullptr) vkd3d_destroy_event(fenceEvent);
}

D3D12CommandSemaphore::D3D12CommandSemaphore(D3D12Device* device) : device(device) {
    const HRESULT hr =
        device->d3d->CreateFence(0, D3D12_FENCE_FLAG_NONE, d3d12Iid<ID3D12Fence>(), reinterpret_cast<void**>(&d3d));
    if (FAILED(hr)) {
        d3d = nullptr;
        d3d12ReportFailure("CreateFence", hr);
    }
}

D3D12CommandSemaphore::~D3D12CommandSemaphore() {
    if (d3d != nullptr) d3d->Release();
}

}  // namespace Vidra
