// The Direct3D 12 interface: the DXGI factory and device creation.

#include <cstdio>

#include "render/d3d12/d3d12_backend.hpp"

namespace Vidra {

namespace {
// vkd3d compiles shader-model 4 and 5 bytecode only; it cannot take DXIL.
constexpr RenderShaderFormat ConsumedShaderFormat = RenderShaderFormat::DXBC;
}  // namespace

// Holds the DXGI factory that device creation enumerates adapters from, and turns a failed start
// into a null pointer for the caller. The constructors signal failure through a null member, so
// CreateD3D12Interface checks dxgiFactory and createDevice checks d3d. Two helpers report a failed
// call and ask an object for an interface.
void d3d12ReportFailure(const char* call, HRESULT result) {
    fprintf(stderr, "%s failed with error code 0x%lX.\n", call, static_cast<unsigned long>(uint32_t(result)));
}

// Asks whether the object has the interface without keeping it: the reference QueryInterface adds
// is released at once.
HRESULT d3d12InterfaceAnswer(IUnknown* object, const IID& iid) {
    if (object == nullptr) return E_POINTER;
    IUnknown* answered = nullptr;
    const HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&answered));
    if (SUCCEEDED(hr) && answered != nullptr) answered->Release();
    return hr;
}

D3D12Interface::D3D12Interface() {
    const HRESULT hr = dxgi::CreateDXGIFactory2(0, &dxgiFactory);
    if (FAILED(hr)) {
        dxgiFactory = nullptr;
        d3d12ReportFailure("CreateDXGIFactory2", hr);
        return;
    }
    capabilities.shaderFormat = ConsumedShaderFormat;
}

// Takes over the caller's reference, which the destructor releases. A null factory leaves the
// shader format at its default.
D3D12Interface::D3D12Interface(dxgi::Factory* factory) : dxgiFactory(factory) {
    if (dxgiFactory != nullptr) capabilities.shaderFormat = ConsumedShaderFormat;
}

D3D12Interface::~D3D12Interface() {
    if (dxgiFactory != nullptr) dxgiFactory->Release();
}

std::unique_ptr<RenderDevice> D3D12Interface::createDevice() {
    auto device = std::make_unique<D3D12Device>(this);
    if (device->d3d == nullptr) return nullptr;
    return device;
}

const RenderInterfaceCapabilities& D3D12Interface::getCapabilities() const { return capabilities; }

std::unique_ptr<RenderInterface> CreateD3D12Interface() {
    auto renderInterface = std::make_unique<D3D12Interface>();
    if (renderInterface->dxgiFactory == nullptr) return nullptr;
    return renderInterface;
}

}  // namespace Vidra
