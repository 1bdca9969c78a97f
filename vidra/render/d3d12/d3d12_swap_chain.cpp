// Swap chains: a flip-model DXGI chain over the window, paced by its
// frame-latency waitable object, with one texture per buffer.

#include "render/d3d12/d3d12_backend.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>

namespace Vidra {

std::unique_ptr<RenderSwapChain> D3D12CommandQueue::createSwapChain(RenderWindow renderWindow, uint32_t textureCount,
                                                                    RenderFormat format) {
    return std::make_unique<D3D12SwapChain>(this, renderWindow, textureCount, format);
}

// Resolves the native window, creates the chain, sets up frame pacing and wraps each buffer in a
// texture, in that order. Each step needs the one before it, so a reported failure ends
// construction early.
D3D12SwapChain::D3D12SwapChain(D3D12CommandQueue* commandQueue, RenderWindow window, uint32_t textureCount,
                               RenderFormat format)
    : commandQueue(commandQueue), renderWindow(window), textureCount(textureCount), format(format),
      nativeFormat(renderFormatToDXGI(format)) {
    if ((renderWindow.display == nullptr || renderWindow.window == 0) && renderWindow.sdlWindow != nullptr) {
        SDL_SysWMinfo info;
        // SDL checks this version field to know the struct layout the caller was built with, so it
        // must be set before SDL_GetWindowWMInfo.
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(renderWindow.sdlWindow, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
            renderWindow.display = info.info.x11.display;
            renderWindow.window = info.info.x11.window;
        }
    }
    // Fills the width and height members, which the chain description, the texture description and
    // later needsResize comparisons all use.
    clientSize(width, height);

    dxgi::SwapChainDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = nativeFormat;
    desc.bufferCount = textureCount;
    desc.flags = dxgi::SwapChainFlagFrameLatencyWaitableObject;
    dxgi::Factory* factory = commandQueue->device->renderInterface->dxgiFactory;
    const dxgi::NativeWindow native{renderWindow.display, renderWindow.window};
    HRESULT hr = factory->CreateSwapChainForHwnd(commandQueue->d3d, native, desc, &d3d);
    if (FAILED(hr)) {
        d3d = nullptr;
        d3d12ReportFailure("CreateSwapChainForHwnd", hr);
        return;
    }
    hr = factory->MakeWindowAssociation(native, dxgi::WindowAssociationNoAltEnter);
    if (FAILED(hr)) {
        d3d12ReportFailure("MakeWindowAssociation", hr);
        return;
    }
    // Allowed only on a chain created with the waitable-object flag. A latency of 1 keeps at most
    // one frame queued, and wait() paces the caller on the object fetched next.
    d3d->SetMaximumFrameLatency(1);
    waitableObject = d3d->GetFrameLatencyWaitableObject();

    RenderTextureDesc textureDesc;
    textureDesc.dimension = RenderTextureDimension::TEXTURE_2D;
    textureDesc.width = width;
    textureDesc.height = height;
    textureDesc.depth = 1;
    textureDesc.mipLevels = 1;
    textureDesc.multisampling.sampleCount = 1;
    textureDesc.format = format;
    textureDesc.flags = RenderTextureFlag::RENDER_TARGET;
    for (uint32_t i = 0; i < textureCount; i++) {
        ID3D12Resource* buffer = nullptr;
        if (FAILED(d3d->GetBuffer(i, d3d12Iid<ID3D12Resource>(), reinterpret_cast<void**>(&buffer)))) buffer = nullptr;
        auto texture = std::make_unique<D3D12Texture>(commandQueue->device, buffer, textureDesc);
        // COMMON and PRESENT are the same state value in D3D12, so this agrees with the PRESENT
        // layout set below.
        texture->resourceState = D3D12_RESOURCE_STATE_COMMON;
        texture->textureLayout = RenderTextureLayout::PRESENT;
        textures.push_back(std::move(texture));
    }
}

// Each buffer reference is dropped and nulled here, so the texture destructors run by clear() find
// nothing left to release. The buffers go before the chain that owns them.
D3D12SwapChain::~D3D12SwapChain() {
    for (auto& texture : textures) {
        texture->releaseTargetHeap();
        if (texture->resource != nullptr) texture->resource->Release();
        texture->resource = nullptr;
    }
    if (d3d != nullptr) d3d->Release();
    textures.clear();
}

// Reports 0 by 0 when there is no SDL window or it is minimized, and clamps negative sizes to 0.
void D3D12SwapChain::clientSize(uint32_t& clientWidth, uint32_t& clientHeight) const {
    int w = 0, h = 0;
    if (renderWindow.sdlWindow != nullptr && (SDL_GetWindowFlags(renderWindow.sdlWindow) & SDL_WINDOW_MINIMIZED) == 0) {
        SDL_GetWindowSizeInPixels(renderWindow.sdlWindow, &w, &h);
    }
    clientWidth = uint32_t(w > 0 ? w : 0);
    clientHeight = uint32_t(h > 0 ? h : 0);
}

// Refills the existing texture objects in place, so pointers handed out by getTexture stay valid
// across a resize. resize() must have released the old buffers and descriptors first, since both
// are overwritten here.
void D3D12SwapChain::takeBuffers() {
    for (uint32_t i = 0; i < textures.size(); i++) {
        D3D12Texture& texture = *textures[i];
        ID3D12Resource* buffer = nullptr;
        if (FAILED(d3d->GetBuffer(i, d3d12Iid<ID3D12Resource>(), reinterpret_cast<void**>(&buffer)))) buffer = nullptr;
        texture.resource = buffer;
        texture.desc.width = width;
        texture.desc.height = height;
        texture.resourceState = D3D12_RESOURCE_STATE_COMMON;
        texture.textureLayout = RenderTextureLayout::PRESENT;
        if (buffer != nullptr) texture.createRenderTargetHeap();
    }
}

// The sync interval is 1 with vsync, waiting for a vertical blank, and 0 without. The semaphore
// arguments are unused.
bool D3D12SwapChain::present(uint32_t, RenderCommandSemaphore**, uint32_t) {
    if (d3d == nullptr) return false;
    return SUCCEEDED(d3d->Present(vsyncEnabled ? 1 : 0, 0));
}

// Busy-waits, polling until the chain can accept another frame. Returns at once without a waitable
// object.
void D3D12SwapChain::wait() {
    if (waitableObject == nullptr) return;
    while (!waitableObject->poll()) {
    }
}

// A minimized window stores 0 by 0 and returns false with the old buffers kept. needsResize then
// sees equal sizes until the window is restored to, say, 1280 by 720, which differs from 0 by 0
// and asks for a resize again.
bool D3D12SwapChain::resize() {
    clientSize(width, height);
    if (width == 0 || height == 0) return false;
    // DXGI fails ResizeBuffers while references to the old buffers remain, so they are all dropped
    // first.
    for (auto& texture : textures) {
        texture->releaseTargetHeap();
        if (texture->resource != nullptr) texture->resource->Release();
        texture->resource = nullptr;
    }
    if (d3d == nullptr) return false;
    // Zero width and height make DXGI take the window's client size. The waitable flag must be
    // repeated, as it cannot be added or removed by a resize.
    const HRESULT hr = d3d->ResizeBuffers(textureCount, 0, 0, nativeFormat,
                                          dxgi::SwapChainFlagFrameLatencyWaitableObject);
    if (FAILED(hr)) {
        d3d12ReportFailure("ResizeBuffers", hr);
        return false;
    }
    takeBuffers();
    return true;
}

bool D3D12SwapChain::needsResize() const {
    if (d3d == nullptr) return true;
    uint32_t clientWidth = 0, clientHeight = 0;
    clientSize(clientWidth, clientHeight);
    return clientWidth != width || clientHeight != height;
}

void D3D12SwapChain::setVsyncEnabled(bool enabled) { vsyncEnabled = enabled; }
bool D3D12SwapChain::isVsyncEnabled() const { return vsyncEnabled; }
uint32_t D3D12SwapChain::getWidth() const { return width; }
uint32_t D3D12SwapChain::getHeight() const { return height; }
// The swap chain keeps ownership, and the index is not checked, so it must be below the number of
// textures.
RenderTexture* D3D12SwapChain::getTexture(uint32_t textureIndex) { return textures[textureIndex].get(); }
uint32_t D3D12SwapChain::getTextureCount() const { return textureCount; }

// The index comes from DXGI, which picks the current back buffer, and is 0 without a chain. The
// semaphore is not signalled; pacing is left to wait().
bool D3D12SwapChain::acquireTexture(RenderCommandSemaphore*, uint32_t* textureIndex) {
    *textureIndex = d3d != nullptr ? d3d->GetCurrentBackBufferIndex() : 0;
    return true;
}

RenderWindow D3D12SwapChain::getWindow() const { return renderWindow; }
bool D3D12SwapChain::isEmpty() const { return d3d == nullptr || width == 0 || height == 0; }
uint32_t D3D12SwapChain::getRefreshRate() const { return 0; }

}  // namespace Vidra
